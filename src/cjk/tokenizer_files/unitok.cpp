/*
 * Tokenizes UTF-8 text by giving runs of ASCII bytes to an inner tokenizer and returning other
 * characters one at a time, and loads and saves the counted holder that keeps the inner tokenizer.
 * The first and next token slots share one scanner, whose place in the text lives in the work
 * record hung on the state, so a first call must come before any next call. That record also owns
 * a state of the inner tokenizer, so states have to be freed while the tokenizer still has its
 * holder. The same holder, with a universal tokenizer inside, is what the u_htagger reader and
 * writer deal in.
 */
#include "cjk/tokenizer_files/unitok.h"

#include <string.h>

#include "cjk/chinese/c_mdic.h"
#include "cjk/j_mdic/j_mdic.h"
#include "cjk/japanese/j_utkzo.h"
#include "cjk/tokenizer_files/u_tokenizer_loader.h"
#include "tokenizers/loader/tokenizer_o_2.h"
#include "memory/mem/mem.h"
#include "base/dstring/d_string.h"
#include "base/error/error.h"
#include "base/runtime/wrappers.h"
#include "base/stream/stream.h"
#include "tokenizers/tokenizer_o/tkzo_state.h"
#include "tokenizers/tokenizer_o/tokenizer_ops.h"
#include "unicode/u_tokenizer_o/tokenizer_o.h"

namespace {

constexpr uint32_t NONE = QB_ABSENT;
constexpr uint32_t RUN_CAPACITY = 1024;

// The inner tokenizer as a byte tokenizer: the mixed-script kind's holders
// keep one (a u_htagger's holder keeps a universal tokenizer instead).
tokenizer_o* as_tokenizer(void* t) { return (tokenizer_o*)t; }

// Releases a holder's tokenizer, of either record, through its own free slot.
void drop_tokenizer(void* t, uint32_t owner) {
  // The universal record is tested first because it can be recognised. The cast in as_tokenizer
  // succeeds for any non-null pointer, so it can only be the fallback.
  if (u_tokenizer_o* u = as_u_tokenizer_o(t)) {
    if (u->free) u->free(u, owner);
    else free_mem(u);
  } else if (tokenizer_o* o = as_tokenizer(t)) {
    if (o->free) o->free(o, owner);
    else free_mem(o);
  }
}

unitok* holder_of(tokenizer_o* t) { return t ? (unitok*)t->data : nullptr; }

// The byte tokenizer the mixed-script kind hands ASCII runs to; null when the
// holder keeps none (a universal tokenizer does not tokenize bytes).
tokenizer_o* byte_inner(const unitok* h) { return h && !as_u_tokenizer_o(h->inner) ? as_tokenizer(h->inner) : nullptr; }

// Byte length of the character a lead byte begins.
uint32_t character_bytes(uint8_t lead) {
  // Called for bytes from 0x80 up. 0xC3 gives 2, 0xE4 gives 3 and 0xF0 gives 4; a stray
  // continuation byte such as 0x80 falls through to 3.
  if (lead >= 0xC0 && lead <= 0xDF) return 2;
  if (lead >= 0xF0 && lead <= 0xF7) return 4;
  return 3;
}

void close_run(unitok_work* w) { w->run_start = w->run_end = NONE; }

// The next token from w's position: the inner tokenizer's over ASCII runs,
// every other character by itself.
tkzo_state* scan(tokenizer_o* inner, tkzo_state* state, unitok_work* w, const char* text) {
  const uint8_t* bytes = (const uint8_t*)text;
  while (true) {
    // While a run is open, position stays at its first byte, so later calls come back to this
    // branch and continue the run.
    if (w->position < w->length && bytes[w->position] < 0x80 && inner) {
      tkzo_state* got;
      if (w->run_start == NONE) {
        w->run_start = w->position;
        uint32_t k = w->position;
        while (k < w->length && bytes[k] < 0x80) k++;
        w->run_end = k - 1;
        // The inner tokenizer gets a copy holding just the run, so it cannot read on into the
        // bytes that follow, and its positions count from 0.
        set_n_d_string(w->run, text + w->run_start, k - w->run_start);
        // One inner state serves all runs of the text; the first_token call below starts it afresh
        // for a new run.
        if (!w->inner_state) w->inner_state = inner->new_state ? inner->new_state(inner) : nullptr;
        got = w->inner_state ? first_token_tokenizer_o(inner, w->inner_state, w->run->buf) : nullptr;
      } else {
        // An open run implies an inner state: had none been made, got would have been null and the
        // run closed at once.
        got = next_token_tokenizer_o(inner, w->inner_state, w->run->buf);
      }
      if (got) {
        const uint32_t run_length = w->run_end - w->run_start + 1;
        // A token whose positions do not fit the run is dropped and the inner tokenizer is asked
        // for its next one.
        if (got->start > got->end || got->end >= run_length) continue;
        // Shifts run positions to text positions. In "ab", a two-byte character, "cd", the second
        // run starts at 4, so the inner token 0 to 1 becomes 4 to 5.
        state->start = w->run_start + got->start;
        state->end = w->run_start + got->end;
        set_n_d_string(state->text, text + state->start, state->end - state->start + 1);
        return state;
      }
      // The inner tokenizer is done, possibly without having given a token; the scan goes on
      // behind the run.
      w->position = w->run_end + 1;
      close_run(w);
      continue;
    }
    if (w->position >= w->length) return nullptr;
    if (bytes[w->position] < 0x80) {
      // No inner tokenizer: an ASCII run gives nothing.
      while (w->position < w->length && bytes[w->position] < 0x80) w->position++;
      continue;
    }
    const uint32_t start = w->position;
    // For a three-byte lead at 2 in a text of 4 bytes, end is first 4 and is then cut to 3.
    uint32_t end = start + character_bytes(bytes[start]) - 1;
    // A character cut short by the end of the text ends at its last byte.
    if (end >= w->length) end = w->length - 1;
    state->start = start;
    state->end = end;
    set_n_d_string(state->text, text + start, end - start + 1);
    w->position = end + 1;
    close_run(w);
    return state;
  }
}

tkzo_state* first_token_slot(tokenizer_o* t, tkzo_state* state, const char* text) {
  unitok* h = holder_of(t);
  if (!h || !state || !state->kind_work || !text || !text[0]) return nullptr;
  unitok_work* w = (unitok_work*)state->kind_work;
  w->position = 0;
  // Forgets a run left open by an earlier text. The inner state is kept for reuse.
  close_run(w);
  clear_d_string(w->run);
  w->length = (uint32_t)strlen(text);
  return scan(byte_inner(h), state, w, text);
}

tkzo_state* next_token_slot(tokenizer_o* t, tkzo_state* state, const char* text) {
  unitok* h = holder_of(t);
  if (!h || !state || !state->kind_work || !text || !text[0]) return nullptr;
  unitok_work* w = (unitok_work*)state->kind_work;
  // The caller passes the text again on each call. One whose length differs from that measured by
  // first_token_slot gives no token.
  if (w->length != (uint32_t)strlen(text)) return nullptr;
  return scan(byte_inner(h), state, w, text);
}

// Writes the kind word twice, and write_unitok then begins with it a third time. Without a holder
// the two words are all there is.
void write_slot(tokenizer_o* t, FILE* f) {
  write_uint32_stream(f, UNITOK_KIND);
  write_uint32_stream(f, t->kind);
  if (holder_of(t)) write_unitok(f, holder_of(t));
}

// Expects the first of the kind words from write_slot to have been consumed already. It reads the
// second without comparing it, and read_unitok checks the third. The old holder is replaced even
// when reading fails, which leaves the tokenizer without data.
void read_slot(tokenizer_o* t, FILE* f) {
  uint32_t kind = 0;
  unitok* h = nullptr;
  if (read_uint32_checked_stream(f, &kind))
    h = read_unitok(f);
  else
    REPORT_ERROR(ERR_ERROR, "Incorrect file type");
  free_unitok(holder_of(t), t->owner);
  t->data = h;
  t->kind = UNITOK_KIND;
}

void free_slot(tokenizer_o* t, uint32_t owner) {
  if (!t || !last_reference_tokenizer_o(t, owner)) return;
  free_unitok(holder_of(t), owner);
  free_mem(t);
}

void free_work(unitok_work* w, tokenizer_o* inner) {
  // Freeing the inner state needs the inner tokenizer's own slot, so the holder must still be
  // there at this point.
  if (!w) return;
  // An inner state still open goes with the outer one.
  if (w->inner_state && inner && inner->free_state) inner->free_state(inner, w->inner_state, 0);
  free_d_string(w->run);
  free_mem(w);
}

tkzo_state* new_state_slot(tokenizer_o*) {
  tkzo_state* s = new_tkzo_state();
  if (!s) return nullptr;
  unitok_work* w = (unitok_work*)alloc_zeroed_mem(sizeof(unitok_work));
  // Both allocations must succeed; otherwise the work record and the state are given back and the
  // caller gets null.
  if (w && (w->run = new_d_string(RUN_CAPACITY))) {
    w->run_start = w->run_end = NONE;
    s->kind_work = w;
    return s;
  }
  free_mem(w);
  free_tkzo_state(s, 0);
  return nullptr;
}

void free_state_slot(tokenizer_o* t, tkzo_state* s, uint32_t owner) {
  if (!s) return;
  unitok* h = holder_of(t);
  free_work((unitok_work*)s->kind_work, byte_inner(h));
  // Cleared before the general release so that the state no longer points at freed work.
  s->kind_work = nullptr;
  free_tkzo_state(s, owner);
}

case_semantic* no_case_semantic(tokenizer_o*) { return nullptr; }
case_mapping* no_case_map(tokenizer_o*) { return nullptr; }

constexpr tokenizer_o make_slots() {
  tokenizer_o s{};
  s.kind = UNITOK_KIND;
  s.first_token = first_token_slot;
  s.next_token = next_token_slot;
  s.write = write_slot;
  s.read = read_slot;
  s.free = free_slot;
  s.new_state = new_state_slot;
  s.free_state = free_state_slot;
  s.copy_state = copy_plain_state_tokenizer_o;
  s.get_case_semantic = no_case_semantic;
  s.get_case_map = no_case_map;
  return s;
}

const tokenizer_o SLOTS = make_slots();

// The universal tokenizer of a u_htagger body of version; null after a report.
u_tokenizer_o* read_u_htagger_tokenizer(FILE* f, uint32_t version) {
  if (version == 1) {
    j_mdic* d = read_j_mdic(f);
    if (!d) return nullptr;
    u_tokenizer_o* t = new_from_j_mdic_u_tokenizer_o(d);
    // The tokenizer holds the dictionary now; the reader's hold goes.
    release_j_mdic(d);
    return t;
  }
  if (version != U_HTAGGER_VERSION) {
    REPORT_ERROR(ERR_ERROR, "Unknown version\n");
    return nullptr;
  }
  uint32_t kind = 0;
  if (!read_uint32_checked_stream(f, &kind) || (kind != J_MDIC_TAG && kind != C_MDIC_KIND)) {
    REPORT_ERROR(ERR_ERROR, "utkzo type not supported.\n");
    return nullptr;
  }
  // The kind word is already consumed, so it is passed along and the reader starts at the body.
  return read_embedded_u_tokenizer_o(f, kind);
}

}  // namespace

unitok* new_unitok(void* tokenizer) {
  unitok* h = (unitok*)alloc_zeroed_mem(sizeof(unitok));
  if (!h) return nullptr;
  h->inner = tokenizer;
  // Takes the holder's own reference. A tokenizer that arrives with count 0 then has count 1 and
  // belongs to the holder alone.
  if (u_tokenizer_o* u = as_u_tokenizer_o(tokenizer)) u->ref_count++;
  else if (tokenizer) as_tokenizer(tokenizer)->ref_count++;
  return h;
}

void free_unitok(unitok* h, uint32_t owner) {
  if (!h || h->owner != owner) return;
  // Counts 0 and 1 both mean the last reference, since new_unitok leaves 0 and read_unitok sets 1.
  if (h->ref_count > 1) {
    h->ref_count--;
    return;
  }
  drop_tokenizer(h->inner, owner);
  free_mem(h);
}

unitok* read_unitok(FILE* f) {
  uint32_t tag = 0, version = 0, flags = 0;
  if (!read_uint32_checked_stream(f, &tag) || tag != UNITOK_KIND) {
    REPORT_ERROR(ERR_ERROR, "Incorrect file type (%u)\n", tag);
    return nullptr;
  }
  if (!read_uint32_checked_stream(f, &version) || version != UNITOK_VERSION) {
    REPORT_ERROR(ERR_ERROR, "Unknown version (%u)\n", version);
    return nullptr;
  }
  if (!read_uint32_checked_stream(f, &flags)) {
    REPORT_ERROR(ERR_ERROR, "Incorrect file type");
    return nullptr;
  }
  tokenizer_o* inner = read_tokenizer_o(f);
  if (!inner) return nullptr;
  unitok* h = new_unitok(inner);
  if (!h) {
    // No holder means no reference was taken, so the tokenizer just read is released here under
    // its own key.
    drop_tokenizer(inner, inner->owner);
    return nullptr;
  }
  h->ref_count = 1;
  h->flags = flags;
  return h;
}

void write_unitok(FILE* f, const unitok* h) {
  if (!f || !h) return;
  write_header_stream(f, UNITOK_KIND, UNITOK_VERSION);
  write_uint32_stream(f, h->flags);
  // The inner object is treated as a byte tokenizer, so a holder of a universal one must go to
  // write_u_htagger instead.
  if (h->inner) write_body_tokenizer_o(as_tokenizer(h->inner), f);
}

void write_u_htagger(FILE* f, unitok* h) {
  if (!f || !h || !h->inner) return;
  u_tokenizer_o* t = (u_tokenizer_o*)h->inner;
  write_header_stream(f, U_HTAGGER_TAG, U_HTAGGER_VERSION);
  write_uint32_stream(f, t->kind);
  if (t->write) t->write(t, f);
}

unitok* load_u_htagger(const char* path) {
  FILE* f = path ? open_stream(path, "rb") : nullptr;
  if (!f) {
    REPORT_ERROR(ERR_ERROR, "Unable to open %s.\n", path ? path : "");
    return nullptr;
  }
  uint32_t first = 0, type = 0, tag = 0, version = 0;
  u_tokenizer_o* t = nullptr;
  // The first word is read but not compared. The tag has to appear twice, once as the file's type
  // and once at the start of the body.
  if (!read_uint32_checked_stream(f, &first) || !read_uint32_checked_stream(f, &type) || type != U_HTAGGER_TAG) {
    REPORT_ERROR(ERR_ERROR, "Incorrect file type in %s.\n", path);
  } else if (!read_uint32_checked_stream(f, &tag) || tag != U_HTAGGER_TAG) {
    REPORT_ERROR(ERR_ERROR, "Incorrect file type\n");
  } else if (!read_uint32_checked_stream(f, &version)) {
    REPORT_ERROR(ERR_ERROR, "Unknown version\n");
  } else {
    t = read_u_htagger_tokenizer(f, version);
  }
  // All branches above meet here, so the stream is closed once whether reading worked or not.
  close_file_cookies(f);
  if (!t) return nullptr;
  unitok* h = new_unitok(t);
  if (!h) drop_tokenizer(t, t->owner);
  return h;
}

// Starts without a holder: until read_slot or the caller sets data, the token slots return null.
tokenizer_o* new_unitok_tokenizer_o(void) { return new_from_slots_tokenizer_o(&SLOTS, nullptr); }

extern const tokenizer_kind unitok_tokenizer_kind;
const tokenizer_kind unitok_tokenizer_kind = {UNITOK_KIND, new_unitok_tokenizer_o, nullptr};
