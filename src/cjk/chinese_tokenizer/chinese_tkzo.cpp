/*
 * Lets a tokenizer that works on 16-bit units serve callers that hold byte texts. The first-token
 * call converts the whole text and records a byte offset for each unit; each later call asks the
 * inner tokenizer for a token and maps its unit range back to bytes through that table. The
 * converted text, the offsets and the open inner state live in a work record hung on the caller's
 * state, so next-token calls must follow a first-token call on the same state and text. The record
 * with the inner tokenizer, map and encoding is reference counted, and the stream's cookies let
 * several tokenizers in one stream share it.
 */
#include "cjk/chinese_tokenizer/chinese_tkzo.h"

#include <string.h>

#include "cjk/c_seg_dic/c_seg_dic.h"
#include "cjk/universal_tagger/uhtagger.h"
#include "cjk/tokenizer_files/u_tokenizer_loader.h"
#include "encoding/chmap/chmap.h"
#include "encoding/chmap/chmap_convert.h"
#include "memory/mem/mem.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_ustring.h"
#include "base/encoding/encoding.h"
#include "base/error/error.h"
#include "base/stream/stream.h"
#include "tokenizers/tokenizer_o/tkzo_state.h"
#include "tokenizers/tokenizer_o/tokenizer_ops.h"
#include "unicode/u_tokenizer_o/tokenizer_o.h"
#include "unicode/u_tokenizer_o/u_tkzo_state.h"
#include "unicode/utf8/utf8.h"

namespace {

// A tokenizer without a free slot is released as a bare memory block.
void drop_inner(u_tokenizer_o* t, uint32_t owner) {
  if (!t) return;
  if (t->free)
    t->free(t, owner);
  else
    free_mem(t);
}

// Null both for a null tokenizer and for one not yet filled, so the slots test this one result to
// cover the two cases.
chinese_tkzo* record_of(tokenizer_o* t) { return t ? (chinese_tkzo*)t->data : nullptr; }

// r may be null, as when new_state_slot gives up halfway; no inner state can be open then.
void free_work(chinese_tkzo_work* w, chinese_tkzo* r) {
  if (!w) return;
  // An inner state left open by a caller that stopped early goes with the work.
  if (w->inner_state && r && r->inner && r->inner->free_state) r->inner->free_state(r->inner, w->inner_state, 0);
  free_d_ustring(w->text16);
  free_array(w->positions);
  free_d_string(w->tag_text);
  free_mem(w);
}

// Clearing the pointer is what makes later next_token_slot calls return null instead of using a
// released state. An open inner state implies that r and its inner tokenizer exist.
void close_inner_state(chinese_tkzo_work* w, chinese_tkzo* r) {
  if (w->inner_state && r->inner->free_state) r->inner->free_state(r->inner, w->inner_state, 0);
  w->inner_state = nullptr;
}

// Puts the inner token of w into state as byte offsets of text.
tkzo_state* report(tkzo_state* state, chinese_tkzo_work* w, const char* text, uint32_t length) {
  const u_tkzo_state* in = w->inner_state;
  const uint32_t units = w->text16->length;
  // The inner end is inclusive, so end + 1 below is at most units, the last entry of positions.
  if (in->start > in->end || in->end >= units) return nullptr;
  // For 人民丁 in UTF-8 the positions are 0, 3, 6, 9. An inner token over units 0 to 1 starts at byte
  // 0 and ends at 6 - 1 = 5, so six bytes are copied.
  const uint32_t start = (uint32_t)get_int_array(w->positions, in->start);
  // Entry units holds the text's length, so a token ending the text ends at
  // its last byte.
  const int64_t end = (int64_t)get_int_array(w->positions, in->end + 1) - 1;
  // The end is computed in 64 bits so that an offset of 0 gives -1 and is refused here rather than
  // wrapping to a huge value.
  if (end < (int64_t)start || end >= (int64_t)length) return nullptr;
  state->start = start;
  state->end = (uint32_t)end;
  set_n_d_string(state->text, text + start, (uint64_t)(end - start + 1));
  // Cleared for each token, so one without a tag does not keep the tag of the token before it.
  clear_d_string(w->tag_text);
  if (in->tag_text && in->tag_text->length) utf16_to_utf8_d_string(w->tag_text, in->tag_text->units);
  return state;
}

// The next inner token that maps onto the bytes; closes the inner state at the end.
tkzo_state* advance(tkzo_state* state, chinese_tkzo_work* w, chinese_tkzo* r, const char* text, uint32_t length,
                    bool first) {
  u_tkzo_state* got = first ? r->inner->first_token(r->inner, w->inner_state, w->text16->units)
                            : r->inner->next_token(r->inner, w->inner_state, w->text16->units);
  // A token that cannot be placed in the bytes is skipped, not taken for the end of the text; only
  // a null from the inner tokenizer ends the loop.
  while (got) {
    if (report(state, w, text, length)) return state;
    got = r->inner->next_token(r->inner, w->inner_state, w->text16->units);
  }
  close_inner_state(w, r);
  return nullptr;
}

// A state this kind did not make has no work record: said, since a caller
// would otherwise take the missing tokens for an empty text.
bool has_work(const tkzo_state* state) {
  if (state && state->kind_work) return true;
  REPORT_ERROR(ERR_WARNING, "No state for the Chinese tokenizer: make one with its new state operation");
  return false;
}

tkzo_state* first_token_slot(tokenizer_o* t, tkzo_state* state, const char* text) {
  chinese_tkzo* r = record_of(t);
  if (!r || !r->inner || !has_work(state) || !text || !text[0]) return nullptr;
  chinese_tkzo_work* w = (chinese_tkzo_work*)state->kind_work;
  // A state may be reused for another text before the last one was finished. The old inner state
  // is closed before text16, which it was cutting, is overwritten.
  close_inner_state(w, r);
  clear_d_ustring(w->text16);
  w->positions->size = 0;
  clear_d_string(w->tag_text);
  const uint32_t length = (uint32_t)strlen(text);
  const uint32_t encoding = r->encoding ? r->encoding : ENCODING_UTF8;
  if (!touni_map_chmap(w->text16, w->positions, text, length, encoding, r->map)) return nullptr;
  // Without a byte offset for every unit no token can be placed in the text
  // (the decoder has said why).
  if (w->positions->size < w->text16->length + 1) return nullptr;
  if (!r->inner->new_state || !r->inner->first_token) return nullptr;
  w->inner_state = r->inner->new_state(r->inner);
  if (!w->inner_state) return nullptr;
  return advance(state, w, r, text, length, true);
}

tkzo_state* next_token_slot(tokenizer_o* t, tkzo_state* state, const char* text) {
  chinese_tkzo* r = record_of(t);
  if (!r || !has_work(state) || !text || !text[0]) return nullptr;
  chinese_tkzo_work* w = (chinese_tkzo_work*)state->kind_work;
  // Null before any first token and after the last one, so calling again past the end keeps
  // returning null.
  if (!w->inner_state) return nullptr;
  return advance(state, w, r, text, (uint32_t)strlen(text), false);
}

// Two kind words precede the body: the first is consumed by the reader that picks the kind, the
// second by read_slot.
void write_slot(tokenizer_o* t, FILE* f) {
  write_uint32_stream(f, CHINESE_TKZO_KIND);
  write_uint32_stream(f, t->kind);
  write_chinese_tkzo(f, record_of(t));
}

// The new record is read before the old one is released. After a failed read the data is null, and
// the tokenizer then cuts nothing.
void read_slot(tokenizer_o* t, FILE* f) {
  uint32_t kind = 0;
  chinese_tkzo* r = nullptr;
  if (read_uint32_checked_stream(f, &kind))
    r = read_chinese_tkzo(f);
  else
    REPORT_ERROR(ERR_ERROR, "Incorrect file type");
  free_chinese_tkzo(record_of(t), t->owner);
  t->data = r;
  t->kind = CHINESE_TKZO_KIND;
}

void free_slot(tokenizer_o* t, uint32_t owner) {
  if (!t || !last_reference_tokenizer_o(t, owner)) return;
  free_chinese_tkzo(record_of(t), owner);
  free_mem(t);
}

tkzo_state* new_state_slot(tokenizer_o*) {
  tkzo_state* s = new_tkzo_state();
  if (!s) return nullptr;
  chinese_tkzo_work* w = (chinese_tkzo_work*)alloc_zeroed_mem(sizeof(chinese_tkzo_work));
  // The chain stops at the first failed allocation; as the record was zeroed, the members not
  // reached are still null when free_work runs.
  if (w && (w->text16 = new_d_ustring(100)) && (w->positions = new_int_array(100)) &&
      (w->tag_text = new_d_string(100))) {
    s->kind_work = w;
    return s;
  }
  free_work(w, nullptr);
  free_tkzo_state(s, 0);
  return nullptr;
}

// An open inner state is released through the record of t, so free the state while t still holds
// the inner tokenizer that opened it.
void free_state_slot(tokenizer_o* t, tkzo_state* s, uint32_t owner) {
  if (!s) return;
  free_work((chinese_tkzo_work*)s->kind_work, record_of(t));
  s->kind_work = nullptr;
  free_tkzo_state(s, owner);
}

case_semantic* no_case_semantic(tokenizer_o*) { return nullptr; }
case_mapping* no_case_map(tokenizer_o*) { return nullptr; }
tkzo_state* same_case_class(tokenizer_o*, tkzo_state* s) { return s; }

constexpr tokenizer_o make_slots() {
  tokenizer_o s{};
  s.kind = CHINESE_TKZO_KIND;
  s.first_token = first_token_slot;
  s.next_token = next_token_slot;
  s.write = write_slot;
  s.read = read_slot;
  s.free = free_slot;
  s.new_state = new_state_slot;
  s.free_state = free_state_slot;
  s.get_case_semantic = no_case_semantic;
  s.get_case_map = no_case_map;
  s.set_case_class = same_case_class;
  s.copy_state = copy_plain_state_tokenizer_o;
  return s;
}

// Built from a constexpr function, the table is initialized at compile time and is ready before
// any dynamic initializer runs.
const tokenizer_o SLOTS = make_slots();

// The body after the cookie record: a new record, count 1, or null after a report.
chinese_tkzo* read_definition(FILE* f) {
  // Compared again after a failure: an unchanged count means the bytes were at fault and earns the
  // file type report, while a higher count means memory ran out, which is not blamed on the file.
  const uint64_t failed = failed_allocations_mem();
  uint32_t encoding = 0, kind = 0;
  if (!read_uint32_checked_stream(f, &encoding) || !read_uint32_checked_stream(f, &kind)) {
    REPORT_ERROR(ERR_ERROR, "Incorrect file type");
    return nullptr;
  }
  if (!is_embeddable_u_tokenizer_kind(kind)) {
    REPORT_ERROR(ERR_ERROR, "utkzo file is not supported\n");
    return nullptr;
  }
  u_tokenizer_o* inner = read_embedded_u_tokenizer_o(f, kind);
  // The map is read only after the inner tokenizer succeeds, and the record is made only with
  // both, so every failure reaches the one cleanup below.
  chmap* map = inner ? read_chmap(f) : nullptr;
  chinese_tkzo* r = map ? new_chinese_tkzo(inner, map, encoding) : nullptr;
  if (r) return r;
  if (failed_allocations_mem() == failed) REPORT_ERROR(ERR_ERROR, "Incorrect file type");
  release_chmap(map, 0);
  drop_inner(inner, 0);
  return nullptr;
}

// The caller has already consumed the encoding as the body's first word. The old layout stores no
// inner kind, so it is fixed here.
chinese_tkzo* read_old_body(FILE* f, uint32_t encoding) {
  const uint64_t failed = failed_allocations_mem();
  u_tokenizer_o* inner = read_embedded_u_tokenizer_o(f, C_SEG_DIC_KIND);
  chmap* map = inner ? read_chmap(f) : nullptr;
  chinese_tkzo* r = map ? new_chinese_tkzo(inner, map, encoding) : nullptr;
  if (r) return r;
  if (failed_allocations_mem() == failed) REPORT_ERROR(ERR_ERROR, "Incorrect file type");
  release_chmap(map, 0);
  drop_inner(inner, 0);
  return nullptr;
}

// Writes the map, or an empty map in its place (which reads back as one).
void write_map(FILE* f, const chmap* map) {
  if (map) {
    write_chmap(f, map);
    return;
  }
  chmap* empty = (chmap*)alloc_zeroed_mem(sizeof(chmap));
  if (!empty) return;
  write_chmap(f, empty);
  free_mem(empty);
}

}  // namespace

tokenizer_o* new_chinese_tkzo_tokenizer_o(void) { return new_from_slots_tokenizer_o(&SLOTS, nullptr); }

chinese_tkzo* new_chinese_tkzo(u_tokenizer_o* inner, chmap* map, uint32_t encoding) {
  chinese_tkzo* r = (chinese_tkzo*)alloc_zeroed_mem(sizeof(chinese_tkzo));
  if (!r) return nullptr;
  r->ref_count = 1;
  r->inner = inner;
  r->map = map;
  r->encoding = encoding;
  // Counted only once the record exists, so a failed allocation leaves inner and map as the caller
  // had them.
  if (inner) inner->ref_count++;
  return r;
}

// The tokenizer takes over the caller's reference without raising the count; on null the record
// still belongs to the caller.
tokenizer_o* wrap_chinese_tkzo_tokenizer_o(chinese_tkzo* record) {
  tokenizer_o* t = new_chinese_tkzo_tokenizer_o();
  if (t) t->data = record;
  return t;
}

void set_chmap_chinese_tkzo(chinese_tkzo* record, chmap* map) {
  // Without the same-map test, the release below could free the map the record goes on using.
  if (!record || record->map == map) return;
  // The record holds one reference to its map: the one it replaces goes back
  // the way the record's own release gives it back.
  chmap* old = record->map;
  record->map = map;
  release_chmap(old, record->owner);
}

void free_chinese_tkzo(chinese_tkzo* r, uint32_t owner) {
  if (!r || r->owner != owner) return;
  // Counts of 0 and 1 both mean the last holder; a count of 2 drops to 1 and the record stays.
  if (r->ref_count > 1) {
    r->ref_count--;
    return;
  }
  drop_inner(r->inner, owner);
  release_chmap(r->map, owner);
  free_mem(r);
}

void write_chinese_tkzo(FILE* f, chinese_tkzo* r) {
  if (!f || !r || !r->inner || !r->inner->write) return;
  // The old layout has no kind word, so its first word is the encoding; read_chinese_tkzo tells
  // the layouts apart by that word.
  if (wants_layout_before(CHINESE_TKZO_COOKIE_DATE)) {
    write_uint32_stream(f, r->encoding);
    r->inner->write(r->inner, f);
    write_map(f, r->map);
    return;
  }
  write_uint32_stream(f, CHINESE_TKZO_KIND);
  write_uint32_stream(f, CHINESE_TKZO_VERSION);
  uint32_t cookie = 0;
  // A record met a second time in the same stream is stored as its cookie alone, so reading gives
  // back one shared record, not two copies.
  if (find_cookie_file_cookies(f, r, &cookie)) {
    write_reference_file_cookies(f, cookie);
    return;
  }
  write_definition_file_cookies(f, add_object_file_cookies(f, r));
  write_uint32_stream(f, r->encoding);
  write_uint32_stream(f, r->inner->kind);
  r->inner->write(r->inner, f);
  write_map(f, r->map);
}

chinese_tkzo* read_chinese_tkzo(FILE* f) {
  uint32_t w = 0;
  if (!read_uint32_checked_stream(f, &w)) {
    REPORT_ERROR(ERR_ERROR, "Incorrect file type");
    return nullptr;
  }
  if (w != CHINESE_TKZO_KIND) {
    // Any first word other than the kind must be an encoding id to be an old body; "xx" is the
    // name returned for an id that has none.
    if (strcmp(get_name_kind_encoding(w), "xx") == 0) {
      REPORT_ERROR(ERR_ERROR, "Incorrect file type (%u)\n", w);
      return nullptr;
    }
    return read_old_body(f, w);
  }
  uint32_t version = 0;
  if (!read_uint32_checked_stream(f, &version) || version != CHINESE_TKZO_VERSION) {
    REPORT_ERROR(ERR_ERROR, "Unknown version (%u)\n", version);
    return nullptr;
  }
  uint32_t flag_word = 0, cookie = 0;
  if (!read_uint32_checked_stream(f, &flag_word) || !read_uint32_checked_stream(f, &cookie)) {
    REPORT_ERROR(ERR_ERROR, "Incorrect file type");
    return nullptr;
  }
  if (flag_word == 0) {
    chinese_tkzo* shared = (chinese_tkzo*)get_kind_object_from_file_cookies(cookie, CHINESE_TKZO_KIND, f);
    // Each tokenizer that reads the shared record holds a reference of its own, to match the one
    // its release gives back.
    if (shared) shared->ref_count++;
    return shared;
  }
  chinese_tkzo* r = read_definition(f);
  // Registered under its cookie so that later references in this stream can find it.
  if (r) set_kind_object_file_cookies(cookie, r, CHINESE_TKZO_KIND, f);
  return r;
}

void write_chinese_tkzo_tokenizer_o(tokenizer_o* t, FILE* f) {
  write_uint32_stream(f, CHINESE_TKZO_KIND);
  write_chinese_tkzo(f, record_of(t));
}

// On success the new record holds its own reference to u, beside the caller's.
tokenizer_o* new_from_u_tokenizer_o_tokenizer_o(u_tokenizer_o* u) {
  if (!u) return nullptr;
  // UTF-8 texts need no character map.
  chinese_tkzo* r = new_chinese_tkzo(u, nullptr, ENCODING_UTF8);
  if (!r) return nullptr;
  tokenizer_o* t = wrap_chinese_tkzo_tokenizer_o(r);
  if (!t) {
    // The caller keeps its tokenizer.
    u->ref_count--;
    // Only the record's memory is freed: free_chinese_tkzo would also release u.
    free_mem(r);
  }
  return t;
}

// A const object at namespace scope has internal linkage in C++; this extern declaration makes the
// kind row visible to other translation units.
extern const tokenizer_kind chinese_tkzo_tokenizer_kind;
const tokenizer_kind chinese_tkzo_tokenizer_kind = {CHINESE_TKZO_KIND, new_chinese_tkzo_tokenizer_o, nullptr};
