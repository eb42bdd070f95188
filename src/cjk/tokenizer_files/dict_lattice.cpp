/*
 * Cuts byte text into dictionary tokens by finding, for each sentence-like chunk, the path with
 * the fewest edges through the automaton's matches. The first-token call segments the whole text
 * into a list kept in the state's kind_work; later calls only hand out the next item, so they need
 * the same state and the same text. The dictionary data is reference counted and only read while
 * segmenting, while the scratch arrays belong to the state. A state must therefore come from this
 * kind's new-state slot, which attaches the list.
 */
#include "cjk/tokenizer_files/dict_lattice.h"

#include <string.h>

#include "containers/hash/hash_string.h"
#include "automata/fsobject/fso_match.h"
#include "automata/fsobject/fso_registry.h"
#include "automata/fsobject/fsobject.h"
#include "tokenizers/loader/tokenizer_o_2.h"
#include "memory/mem/mem.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "base/error/error.h"
#include "base/stream/stream.h"
#include "tokenizers/tokenizer_o/tkzo_state.h"
#include "tokenizers/tokenizer_o/tokenizer_ops.h"
#include "unicode/u_tokenizer_o/tokenizer_o.h"

namespace {

constexpr uint32_t DATA_VERSION = 1;
constexpr uint32_t BODY_WORD = 1;
// A starting size only: the lists grow as tokens are appended.
constexpr uint32_t LIST_CAPACITY = 100;
// Positions and lengths stay below this.
constexpr uint32_t LIMIT = 100000000;

void incorrect() { REPORT_ERROR(ERR_ERROR, "Incorrect file type"); }

}  // namespace

// ---- the data

dict_lattice_data* read_dict_lattice_data(FILE* f) {
  uint32_t version = 0;
  if (!read_uint32_checked_stream(f, &version)) {
    incorrect();
    return nullptr;
  }
  if (version != DATA_VERSION) {
    REPORT_ERROR(ERR_ERROR, "Unknown version");
    return nullptr;
  }
  // Compared again on failure: if the count has risen, memory ran out and the file is not blamed.
  const uint64_t failed = failed_allocations_mem();
  dict_lattice_data* d = (dict_lattice_data*)alloc_zeroed_mem(sizeof(dict_lattice_data));
  if (!d) return nullptr;
  d->ref_count = 1;
  bool ok = false, reported = false;
  // The reading order is that of write_dict_lattice_data. The flag reported means a member reader
  // has already given its own message, so a second one is held back.
  if (read_uint32_checked_stream(f, &d->stored_word)) {
    if (!(d->entries = read_into_d_strings(nullptr, f))) {
      reported = true;
    } else if (!(d->words = read_internal_fsobject(f))) {
      reported = true;
    } else {
      // The reference this record holds, given back in release_dict_lattice_data.
      d->words->refcount++;
      if (d->words->spaceDim(d->words) != 1 || d->words->nb_states < 1) {
        // Not a one-band automaton: the matcher cannot walk it.
      } else if (!(d->tags = read_hash_string(f))) {
        reported = true;
      } else {
        ok = true;
      }
    }
  }
  if (ok) return d;
  if (!reported && failed_allocations_mem() == failed) incorrect();
  // The zeroed record has owner 0, so this call passes the owner test and frees whichever members
  // were read.
  d->ref_count = 0;
  release_dict_lattice_data(d, 0);
  return nullptr;
}

void write_dict_lattice_data(FILE* f, dict_lattice_data* d) {
  if (!f || !d) return;
  write_uint32_stream(f, DATA_VERSION);
  write_uint32_stream(f, d->stored_word);
  write_d_strings(f, d->entries);
  FSO_write(d->words, f);
  write_hash_string(f, d->tags);
}

void release_dict_lattice_data(dict_lattice_data* d, uint32_t owner) {
  // Another owner changes nothing, not even the count. Members are tested for null below because a
  // failed read releases a half-filled record.
  if (!d || owner != d->owner) return;
  if (d->ref_count > 1) {
    d->ref_count--;
    return;
  }
  if (d->words) release_fso_for_owner(d->words, (int32_t)owner);
  if (d->tags) release_hash_string(d->tags, (int32_t)owner);
  if (d->entries) free_d_strings(d->entries, (int32_t)owner);
  free_mem(d);
}

// ---- the token list

namespace {

void free_tokens(dict_lattice_tokens* w) {
  if (!w) return;
  int_array* arrays[] = {w->starts, w->ends,  w->types, w->matches,    w->values,
                         w->covered, w->dist, w->pred,  w->pred_value, w->path};
  for (int_array* a : arrays)
    if (a) free_array(a);
  free_d_string(w->chunk);
  free_d_string(w->tag);
  free_mem(w);
}

dict_lattice_tokens* new_tokens() {
  dict_lattice_tokens* w = (dict_lattice_tokens*)alloc_zeroed_mem(sizeof(dict_lattice_tokens));
  if (!w) return nullptr;
  int_array** arrays[] = {&w->starts, &w->ends,  &w->types, &w->matches,    &w->values,
                          &w->covered, &w->dist, &w->pred,  &w->pred_value, &w->path};
  bool ok = true;
  // After the first failure nothing more is allocated; the remaining pointers stay null from the
  // zeroed block, which free_tokens relies on for the arrays.
  for (int_array** a : arrays) ok = ok && (*a = new_int_array(LIST_CAPACITY)) != nullptr;
  ok = ok && (w->chunk = new_d_string(LIST_CAPACITY)) && (w->tag = new_d_string(20));
  if (ok) return w;
  free_tokens(w);
  return nullptr;
}

inline dict_lattice_data* data_of(tokenizer_o* t) { return (dict_lattice_data*)t->data; }

inline bool is_blank(uint8_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// Appends a token; false when the list cannot grow.
bool add(dict_lattice_tokens* w, uint32_t start, uint32_t end, uint32_t type) {
  // The count rises only after all three columns are stored, so a failed append leaves the list as
  // it was.
  const uint32_t i = w->count;
  if (!set_int_array(w->starts, i, (int32_t)start) || !set_int_array(w->ends, i, (int32_t)end) ||
      !set_int_array(w->types, i, (int32_t)type))
    return false;
  w->count++;
  return true;
}

// A split entry's numbers and tags: true with the parts when the entry is one;
// false (after its diagnostic when it is malformed) for a plain entry.
struct split_parse {
  const char* text;
  uint32_t count;       // numbers
  const char* tags;     // behind the bar
};

bool parse_split(const char* e, split_parse* out) {
  // A leading digit alone marks a split entry. "2/3|N/V" gives count 2 and tags "N/V"; "2/3|N" has
  // two numbers but one tag and is refused. After a refusal the caller treats the entry as a plain
  // one, so the match still gives a token.
  if (!(e[0] >= '0' && e[0] <= '9')) return false;
  uint32_t numbers = 0;
  const char* p = e;
  // Each round takes one number and its separator. A slash must lead to another digit, so "2/|N"
  // stops at the test below.
  for (;;) {
    if (!(*p >= '0' && *p <= '9')) {
      REPORT_ERROR(ERR_ERROR, "wrong format, miss / or |");
      return false;
    }
    while (*p >= '0' && *p <= '9') p++;
    numbers++;
    if (*p == '/') {
      p++;
      continue;
    }
    if (*p == '|') break;
    if (*p == 0) {
      REPORT_ERROR(ERR_ERROR, "wrong format, miss ,");
    } else {
      REPORT_ERROR(ERR_ERROR, "wrong format, miss / or |");
    }
    return false;
  }
  const char* tags = p + 1;
  uint32_t tag_count = 1;
  for (const char* q = tags; *q; q++)
    if (*q == '/') tag_count++;
  if (tag_count != numbers) {
    REPORT_ERROR(ERR_ERROR, "nb not match");
    return false;
  }
  out->text = e;
  out->count = numbers;
  out->tags = tags;
  return true;
}

// Adds the sub-tokens of a split entry over bytes [from, to) (absolute),
// each clamped to the match.
bool add_split(dict_lattice_tokens* w, dict_lattice_data* d, const split_parse& sp, uint32_t from, uint32_t to) {
  const char* n = sp.text;
  const char* tag = sp.tags;
  uint32_t at = from;
  for (uint32_t i = 0; i < sp.count; i++) {
    uint32_t len = 0;
    while (*n >= '0' && *n <= '9') {
      // Stops growing at LIMIT: the product is formed only from values below 100000000, so it
      // stays under 1000000000 and fits 32 bits.
      len = len < LIMIT ? len * 10 + (uint32_t)(*n - '0') : LIMIT;
      n++;
    }
    n++;  // '/' or '|'
    const char* tag_end = strchr(tag, '/');
    const uint32_t tag_len = tag_end ? (uint32_t)(tag_end - tag) : (uint32_t)strlen(tag);
    set_n_d_string(w->tag, tag, tag_len);
    tag = tag_end ? tag_end + 1 : tag + tag_len;
    // The number and tag are already consumed here, so skipping keeps later pairs aligned. With
    // "2/0/9|A/B/C" over bytes 10 to 14, A gets 10-11, B nothing and C, clamped, 12-14.
    if (len == 0 || at >= to) continue;
    const uint32_t end = len > to - at ? to : at + len;
    const uint32_t type = d->tags ? find_hash_string(w->tag->buf, d->tags) : DICT_LATTICE_NO_TYPE;
    if (!add(w, at, end - 1, type)) return false;
    at = end;
  }
  return true;
}

// Segments the chunk held in w->chunk (absolute offset s) into the list.
bool segment_chunk(dict_lattice_tokens* w, dict_lattice_data* d, uint32_t s) {
  const uint32_t n = (uint32_t)w->chunk->len;
  const uint8_t* c = (const uint8_t*)w->chunk->buf;
  // Each match is a pair in w->matches, first and last byte inclusive, with its value at the same
  // index in w->values. A value is an entry index plus 1, leaving 0 for no entry.
  const uint32_t m = find_matches_with_values_fso(w->matches, w->values, w->chunk->buf, d->words, FSO_MATCH_ALL);
  // The lattice nodes are the gaps between bytes, 0 to n, hence n + 1 slots. The raw pointers are
  // taken only after every reserve has succeeded.
  if (!reserve_int_array(w->covered, n + 1) || !reserve_int_array(w->dist, n + 1) ||
      !reserve_int_array(w->pred, n + 1) || !reserve_int_array(w->pred_value, n + 1) ||
      !reserve_int_array(w->path, n + 1))
    return false;
  int32_t* covered = w->covered->items;
  int32_t* dist = w->dist->items;
  int32_t* pred = w->pred->items;
  int32_t* pred_value = w->pred_value->items;
  // Marks bytes inside any match, chosen or not; the path reading below uses this to decide
  // whether a loose byte continues a run.
  memset(covered, 0, sizeof(int32_t) * (n + 1));
  for (uint32_t k = 0; k < m; k++) {
    const uint32_t first = (uint32_t)get_int_array(w->matches, 2 * k);
    const uint32_t last = (uint32_t)get_int_array(w->matches, 2 * k + 1);
    for (uint32_t b = first; b <= last && b < n; b++) covered[b] = 1;
  }
  // LIMIT serves as infinity. The plain edge from each byte to the next makes every node
  // reachable, so no -1 predecessor is met on the way back.
  for (uint32_t p = 0; p <= n; p++) dist[p] = (int32_t)LIMIT, pred[p] = -1, pred_value[p] = 0;
  dist[0] = 0;
  // Every edge costs 1 and leads forward, so taking the positions in order
  // settles them as a least-distance-first search with ties to the lowest
  // position would; each position relaxes its plain edge, then its matches.
  uint32_t k = 0;
  // For "abcd" with matches "ab" and "bcd", node 4 is reached from node 1 at distance 2, giving
  // "a" and "bcd"; taking "ab" first would cost 3. The cursor k only moves forward, which needs
  // matches ordered by start.
  for (uint32_t p = 0; p < n; p++) {
    while (k < m && (uint32_t)get_int_array(w->matches, 2 * k) < p) k++;
    // A one-byte match spans the same nodes as the plain edge, so it lends that edge its value
    // instead of becoming an edge of its own.
    int32_t plain_value = 0;
    for (uint32_t j = k; j < m && (uint32_t)get_int_array(w->matches, 2 * j) == p; j++)
      if ((uint32_t)get_int_array(w->matches, 2 * j + 1) == p) plain_value = get_int_array(w->values, j);
    const int32_t next = dist[p] + 1;
    // The strict comparison keeps the first predecessor on a tie. In "abcd" with "ab", "abc" and
    // "cd", node 4 costs 2 from both 2 and 3 and stays with 2: "ab", "cd".
    if (next < dist[p + 1]) dist[p + 1] = next, pred[p + 1] = (int32_t)p, pred_value[p + 1] = plain_value;
    for (uint32_t j = k; j < m && (uint32_t)get_int_array(w->matches, 2 * j) == p; j++) {
      const uint32_t last = (uint32_t)get_int_array(w->matches, 2 * j + 1);
      if (last <= p || last >= n) continue;
      if (next < dist[last + 1])
        dist[last + 1] = next, pred[last + 1] = (int32_t)p, pred_value[last + 1] = get_int_array(w->values, j);
    }
  }
  // The path from 0 to n, read backwards.
  uint32_t steps = 0;
  int32_t* path = w->path->items;
  // Every predecessor is smaller than its node, so the walk ends at 0 after at most n steps and
  // fits the reserved path.
  for (uint32_t q = n; q > 0; q = (uint32_t)pred[q]) path[steps++] = (int32_t)q;
  uint32_t p = 0;
  for (uint32_t i = steps; i-- > 0;) {
    const uint32_t q = (uint32_t)path[i];
    const uint32_t v = (uint32_t)pred_value[q];
    bool ok = true;
    if (v == 0) {
      // An uncovered previous byte was itself a loose byte, so the last token ends right before p
      // and can be stretched. With only "ab" listed, "xyab" gives "xy" and "ab". The test p > 0
      // keeps a run from reaching into the previous chunk.
      if (w->count > 0 && p > 0 && !covered[p - 1])
        set_int_array(w->ends, w->count - 1, (int32_t)(s + q - 1));
      else
        ok = add(w, s + p, s + q - 1, DICT_LATTICE_NO_TYPE);
    } else {
      const char* entry = get_d_strings(nullptr, d->entries, v - 1);
      split_parse sp;
      if (parse_split(entry, &sp))
        ok = add_split(w, d, sp, s + p, s + q);
      else if (!(q - p == 1 && is_blank(c[p])))
        ok = add(w, s + p, s + q - 1, v - 1);
    }
    if (!ok) return false;
    p = q;
  }
  return true;
}

void segment(dict_lattice_tokens* w, dict_lattice_data* d, const char* text) {
  w->count = 0;
  w->cursor = 0;
  const uint8_t* t = (const uint8_t*)text;
  const size_t len = strlen(text);
  // Offsets are kept as int32_t and compared with LIMIT, so a longer text leaves the list empty
  // and the first-token call returns null.
  if (len >= LIMIT) return;
  uint32_t pos = 0;
  while (pos < len) {
    uint32_t end = pos;
    while (end < len) {
      const uint8_t b = t[end++];
      // The mark stays in its chunk and the blank opens the next one. "3.14 is pi. Yes" is cut
      // once, after "pi.", because the first dot is followed by a digit.
      if ((b == '!' || b == '.' || b == '?') && (end == len || is_blank(t[end]))) break;
    }
    // Running out of memory ends the segmentation, but the tokens already listed are still handed
    // out.
    if (!set_n_d_string(w->chunk, text + pos, end - pos)) return;
    if (!segment_chunk(w, d, pos)) return;
    pos = end;
  }
}

tkzo_state* take(tkzo_state* state, dict_lattice_tokens* w, const char* text) {
  if (w->cursor >= w->count) return nullptr;
  const uint32_t i = w->cursor++;
  state->start = (uint32_t)get_int_array(w->starts, i);
  state->end = (uint32_t)get_int_array(w->ends, i);
  state->token_type = (uint32_t)get_int_array(w->types, i);
  // The stored end is inclusive, hence the + 1. Offsets count from the start of the whole text,
  // not of a chunk.
  set_bytes_d_string(state->text, text + state->start, state->end - state->start + 1);
  return state;
}

tkzo_state* first_token_slot(tokenizer_o* t, tkzo_state* state, const char* text) {
  dict_lattice_tokens* w = state ? (dict_lattice_tokens*)state->kind_work : nullptr;
  if (!w || !text) return nullptr;
  // Cleared before the data test, so that a tokenizer without data cannot hand out tokens of an
  // earlier text through next_token_slot.
  w->count = w->cursor = 0;
  if (!data_of(t)) return nullptr;
  segment(w, data_of(t), text);
  return take(state, w, text);
}

tkzo_state* next_token_slot(tokenizer_o*, tkzo_state* state, const char* text) {
  dict_lattice_tokens* w = state ? (dict_lattice_tokens*)state->kind_work : nullptr;
  if (!w || !text) return nullptr;
  return take(state, w, text);
}

void write_slot(tokenizer_o* t, FILE* f) {
  // The kind words alone would be a body the reader refuses: nothing is
  // written and the reason reported.
  if (!data_of(t)) {
    REPORT_ERROR(ERR_ERROR, "Dictionary lattice tokenizer without a dictionary cannot be written.");
    return;
  }
  write_uint32_stream(f, DICT_LATTICE_KIND);
  write_uint32_stream(f, BODY_WORD);
  write_dict_lattice_data(f, data_of(t));
}

void read_slot(tokenizer_o* t, FILE* f) {
  // Old data goes first, so after a failed read the tokenizer has none and first_token_slot
  // returns null. Reading starts at the body word; the kind word that write_slot puts before it
  // must already be consumed.
  if (data_of(t)) release_dict_lattice_data(data_of(t), data_of(t)->owner);
  t->data = nullptr;
  t->kind = DICT_LATTICE_KIND;
  uint32_t word = 0;
  if (!read_uint32_checked_stream(f, &word)) {
    incorrect();
    return;
  }
  if (word == BODY_WORD) t->data = read_dict_lattice_data(f);
}

uint32_t ready_slot(tokenizer_o*) { return 0; }

void free_slot(tokenizer_o* t, uint32_t) {
  if (t->ref_count >= 2) {
    t->ref_count--;
    return;
  }
  // The tokenizer holds the data's reference: it gives it back under the
  // data's own key, so a holder with another key frees nothing short.
  if (data_of(t)) release_dict_lattice_data(data_of(t), data_of(t)->owner);
  free_mem(t);
}

tkzo_state* new_state_slot(tokenizer_o*) {
  tkzo_state* state = new_tkzo_state();
  if (!state) return nullptr;
  if (!(state->kind_work = new_tokens())) {
    free_tkzo_state(state, 0);
    return nullptr;
  }
  return state;
}

void free_state_slot(tokenizer_o*, tkzo_state* state, uint32_t owner) {
  if (!state) return;
  // The list goes only with the last reference, and before free_tkzo_state, after which the state
  // may no longer exist.
  if (state->ref_count < 2) {
    free_tokens((dict_lattice_tokens*)state->kind_work);
    state->kind_work = nullptr;
  }
  free_tkzo_state(state, owner);
}

void copy_state_slot(tokenizer_o*, tkzo_state* dst, tkzo_state* src) {
  if (!dst || !src) return;
  copy_tkzo_state(dst, src);
  dict_lattice_tokens* to = (dict_lattice_tokens*)dst->kind_work;
  dict_lattice_tokens* from = (dict_lattice_tokens*)src->kind_work;
  // Copying a state onto itself must stop here, since resetting the count would empty the source
  // too. Only the token columns and cursor are copied; the scratch arrays are refilled for each
  // chunk.
  if (!to || !from || to == from) return;
  to->count = to->cursor = 0;
  for (uint32_t i = 0; i < from->count; i++)
    if (!add(to, (uint32_t)get_int_array(from->starts, i), (uint32_t)get_int_array(from->ends, i),
             (uint32_t)get_int_array(from->types, i)))
      return;
  to->cursor = from->cursor;
}

case_semantic* no_case_semantic(tokenizer_o*) { return nullptr; }
case_mapping* no_case_map(tokenizer_o*) { return nullptr; }

tokenizer_o make_slots() {
  tokenizer_o s;
  // Zeroed first, so that any operation not assigned below is null.
  memset(&s, 0, sizeof s);
  s.kind = DICT_LATTICE_KIND;
  s.first_token = first_token_slot;
  s.next_token = next_token_slot;
  s.write = write_slot;
  s.read = read_slot;
  s.ready = ready_slot;
  s.free = free_slot;
  s.new_state = new_state_slot;
  s.free_state = free_state_slot;
  s.copy_state = copy_state_slot;
  s.get_case_semantic = no_case_semantic;
  s.get_case_map = no_case_map;
  return s;
}

const tokenizer_o SLOTS = make_slots();

}  // namespace

tokenizer_o* new_dictionary_lattice_tokenizer_o(void) { return new_from_slots_tokenizer_o(&SLOTS, nullptr); }

const char* entry_of_type_dict_lattice(tokenizer_o* t, uint32_t type) {
  dict_lattice_data* d = t && t->kind == DICT_LATTICE_KIND ? data_of(t) : nullptr;
  // An unusable type gives an empty string instead of null, which lets tag_of_type_dict_lattice
  // search the result without a test.
  if (!d || type == DICT_LATTICE_NO_TYPE || !d->entries || type >= d->entries->count) return "";
  return get_d_strings(nullptr, d->entries, type);
}

const char* tag_of_type_dict_lattice(d_string* out, tokenizer_o* t, uint32_t type) {
  const char* e = entry_of_type_dict_lattice(t, type);
  // The tag is what precedes the first comma: "N,x" gives "N", and an entry without a comma is
  // taken whole. The returned pointer is out's buffer and lasts only until out changes.
  const char* comma = strchr(e, ',');
  set_n_d_string(out, e, comma ? (uint64_t)(comma - e) : strlen(e));
  return out->buf;
}

// A const object at namespace scope is local to its file in C++; this declaration gives it
// external linkage so that other files can refer to it.
extern const tokenizer_kind dictionary_lattice_tokenizer_kind;
const tokenizer_kind dictionary_lattice_tokenizer_kind = {DICT_LATTICE_KIND, new_dictionary_lattice_tokenizer_o,
                                                          nullptr};
