// The greedy and lattice tokenizer kinds over a j_mdic, the lattice kind's
// per-state record and the chunking of the text.
#include "cjk/japanese/j_utkzo.h"

#include "cjk/chinese/classifier_holder.h"
#include "cjk/chinese/cjk_seg_workspace.h"
#include "cjk/j_mdic/j_mdic.h"
#include "cjk/japanese/j_mdic_seg.h"
#include "automata/fsobject/fsobject.h"
#include "memory/mem/mem.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_ustring.h"
#include "base/error/error.h"
#include "base/runtime/wrappers.h"
#include "base/stream/stream.h"
#include "tokenizers/tokenizer_o/tkzo_state.h"
#include "tokenizers/tokenizer_o/tokenizer_ops.h"
#include "unicode/u_tokenizer_o/tokenizer_o.h"
#include "unicode/u_tokenizer_o/u_tkzo_state.h"

namespace {

// A chunk takes 900 units outright, then up to 100 more while it looks for a break, so 1000 is its
// longest, the limit segment_with_j_mdic works to. The room of 1010 is the first capacity of a
// chunk's string, a little above that limit. A change to one of the three has to keep CHUNK_MIN <=
// CHUNK_MAX < CHUNK_ROOM.
constexpr uint32_t CHUNK_ROOM = 1010;
constexpr uint32_t CHUNK_MIN = 900;
constexpr uint32_t CHUNK_MAX = 1000;
constexpr uint32_t CHUNKS = 100;
constexpr uint32_t TYPE_SIMPLE_WORD = 2;
constexpr uint32_t TYPE_COMPOUND = 3;
constexpr uint32_t TYPE_PUNCT = 5;

inline bool in(uint16_t u, uint16_t lo, uint16_t hi) { return u >= lo && u <= hi; }
inline bool cjk_symbol(uint16_t u) { return in(u, 0x3000, 0x303F); }
inline bool ascii_letter(uint16_t u) { return in(u, 'A', 'Z') || in(u, 'a', 'z'); }
inline bool ascii_digit(uint16_t u) { return in(u, '0', '9'); }

// ---- chunks

bool chunk_ends_before(uint16_t u) { return u == 0x000A || u == 0x0020 || cjk_symbol(u); }

}  // namespace

// The struct starts zeroed, so when one of the arrays cannot be made release_text_chunks frees
// just those that exist.
text_chunks* new_text_chunks(uint32_t n) {
  text_chunks* c = (text_chunks*)alloc_zeroed_mem(sizeof(text_chunks));
  if (!c) return nullptr;
  c->texts = new_ptr_array(n);
  c->starts = new_int_array(n);
  c->ends = new_int_array(n);
  if (!c->texts || !c->starts || !c->ends) {
    release_text_chunks(c, 0);
    return nullptr;
  }
  return c;
}

// A count of 0 or 1 means a single holder: only a count above 1 is lowered, and otherwise the
// strings go first, since texts holds the pointers to them. A call with another owner does
// nothing.
void release_text_chunks(text_chunks* c, uint32_t owner) {
  if (!c || owner != c->owner) return;
  if (c->ref_count > 1) {
    c->ref_count--;
    return;
  }
  if (c->texts) {
    for (uint32_t i = 0; i < c->texts->size; i++) free_d_ustring((d_ustring*)get_ptr_array(c->texts, i));
    free_array(c->texts);
  }
  if (c->starts) free_array(c->starts);
  if (c->ends) free_array(c->ends);
  free_mem(c);
}

// Cuts text into consecutive chunks that leave no unit out. The unit that ends a chunk opens the
// next one: with a space at 950 the first chunk is 0..949 and the second starts at 950. With no
// break at all, 2500 units give chunks starting at 0, 1000 and 2000. An empty text gives no chunk.
uint32_t split_text_chunks(text_chunks* c, const uint16_t* text) {
  if (!c) return 0;
  // The count stays 0 until every chunk is stored, so a memory failure halfway leaves no chunk to
  // read rather than part of the text.
  c->count = 0;
  if (!text) return 0;
  uint32_t at = 0, i = 0;
  while (text[at]) {
    // Strings left from an earlier text are filled again. Therefore texts may hold more strings
    // than count says, and count alone tells which are current.
    d_ustring* s = i < c->texts->size ? (d_ustring*)get_ptr_array(c->texts, i) : nullptr;
    if (!s) {
      s = new_d_ustring(CHUNK_ROOM);
      if (!s) return 0;
      if (!set_ptr_array(c->texts, i, s)) {
        free_d_ustring(s);
        return 0;
      }
    }
    const uint32_t start = at;
    uint32_t n = 0;
    while (text[at] && n < CHUNK_MIN) at++, n++;
    while (text[at] && !chunk_ends_before(text[at]) && n < CHUNK_MAX) at++, n++;
    if (!set_n_d_ustring(s, text + start, n) || !set_int_array(c->starts, i, (int32_t)start) ||
        !set_int_array(c->ends, i, (int32_t)at))
      return 0;
    i++;
  }
  c->count = i;
  return i;
}

// The pointer belongs to the chunk set and holds its text until the next split. Both outputs
// receive the same start, an index into the whole text; null is returned past the last chunk.
const uint16_t* get_text_chunks(uint32_t* start, uint32_t* start2, text_chunks* c, uint32_t i) {
  if (!c || i >= c->count) return nullptr;
  const uint32_t s = (uint32_t)c->starts->items[i];
  if (start) *start = s;
  if (start2) *start2 = s;
  return ((d_ustring*)get_ptr_array(c->texts, i))->units;
}

// ---- the greedy kind

namespace {

// A unit that starts a numeral run of the greedy kind.
bool numeral_start(uint16_t u) { return ascii_digit(u) || is_numeral_char_j_mdic(u); }

// Separators count as members but not as starts, so 1,200 is one run of five units while a leading
// comma opens none.
bool numeral_member(uint16_t u) {
  return numeral_start(u) || u == ',' || u == '-' || u == '.' || u == '/' || u == 0x2015 || u == 0x30FB ||
         u == 0xFF0E || u == 0xFF65;
}

// The greedy numeral run from i: 分の continues it when a numeral follows.
uint32_t numeral_run(const uint16_t* text, uint32_t i) {
  uint32_t p = i;
  for (;;) {
    // For 3分の1 the digit is taken here, 分の is taken as a pair because 1 follows, and then 1
    // itself, four units in all. In 3分のお the run stops after 3. The tests go left to right, so
    // nothing beyond the closing zero is read.
    if (text[p] && numeral_member(text[p])) {
      p++;
    } else if (text[p] == 0x5206 && text[p + 1] == 0x306E && text[p + 2] && numeral_start(text[p + 2])) {
      p += 2;
    } else {
      break;
    }
  }
  return p - i;
}

uint32_t plain_run(const uint16_t* text, uint32_t i, bool (*member)(uint16_t)) {
  uint32_t p = i;
  while (text[p] && member(text[p])) p++;
  return p - i;
}

// The middle dot U+30FB is left out, so it parts two katakana words; the long vowel mark U+30FC is
// inside the range and stays in the run.
bool katakana_member(uint16_t u) { return in(u, 0x30A1, 0x30FE) && u != 0x30FB; }
bool fullwidth_member(uint16_t u) { return in(u, 0xFF21, 0xFF3A) || in(u, 0xFF41, 0xFF5A); }
bool alnum_member(uint16_t u) { return ascii_letter(u) || ascii_digit(u); }

// The longest dictionary word from text[i] (0 when none).
uint32_t longest_word(const uint16_t* text, uint32_t i, j_mdic* d) {
  // Walks the word automaton from state 0, one unit per transition, and remembers the last final
  // state passed. With 食 and 食べた listed, 食べ物 walks two units, fails on 物 and gives 1.
  if (!d || !d->words) return 0;
  fsobject* a = d->words;
  fso_iter* it = a->getTransX(a);
  if (!it) return 0;
  uint32_t s = 0, best = 0;
  for (uint32_t p = i; text[p]; p++) {
    fso_iter* t = a->firstTransLetX ? a->firstTransLetX(a, it, s, text[p], 0) : nullptr;
    // An automaton without the by-letter lookup is searched by going through the transitions of
    // the state one after another.
    if (!a->firstTransLetX)
      for (t = a->firstTransX(a, it, s); t && a->labelX(a, t, 0) != text[p]; t = a->nextTransX(a, t)) {
      }
    if (!t) break;
    s = a->arrStateX(a, t);
    if (a->stateType(a, s)) best = p - i + 1;
  }
  a->freeTransX(a, it);
  return best;
}

}  // namespace

// Takes one token from the cursor on: an ASCII letter opens an alphanumeric run without a
// dictionary lookup; elsewhere the longest dictionary word competes with the run its first unit
// opens. The tag stays empty for such ASCII runs, for katakana and full-width runs and for single
// unmatched units.
u_tkzo_state* next_token_greedy_j_mdic(u_tkzo_state* state, j_mdic* d, const uint16_t* text) {
  if (!state || !text) return nullptr;
  const uint32_t from = state->cursor;
  uint32_t i = from;
  while (text[i] && text[i] < 256 && !alnum_member(text[i])) i++;
  if (!text[i]) return nullptr;
  const uint16_t u = text[i];
  uint32_t length;
  bool word = false, numeral = false;
  if (ascii_letter(u)) {
    length = plain_run(text, i, alnum_member);
  } else {
    const uint32_t w = longest_word(text, i, d);
    length = w;
    word = w > 0;
    uint32_t r;
    if (katakana_member(u)) {
      r = plain_run(text, i, katakana_member);
      // A word as long as the run wins, since it brings dictionary analyses: with アイ listed, アイ
      // keeps its entry, while アイウ becomes a run of three.
      if (r > w) length = r, word = false;
    } else if (numeral_start(u)) {
      r = numeral_run(text, i);
      // Here a tie goes to the run, unlike the other two: a listed 三 is still tagged as a numeral.
      // A longer word such as 三日月 wins with 3 against 1.
      if (r >= w) length = r, word = false, numeral = true;
    } else if (fullwidth_member(u)) {
      r = plain_run(text, i, fullwidth_member);
      if (r > w) length = r, word = false;
    }
    // A unit that neither a word nor a run covers is a token by itself, which also guarantees that
    // the cursor advances.
    if (length == 0) length = 1;
  }
  set_n_d_ustring(state->token_text, text + i, length);
  clear_d_ustring(state->tag_text);
  if (numeral) {
    set_n_d_ustring(state->tag_text, text + i, length);
    append_chars_d_ustring(state->tag_text, ";NUM");
  } else if (word) {
    expand_entry_j_mdic(state->tag_text, state->token_text->units, d);
  }
  // The start is the cursor the call began at, so units skipped before the token lie within
  // start..end: two spaces and then ab give 0..3, with only ab in token_text.
  state->start = from;
  state->end = i + length - 1;
  state->cursor = state->end + 1;
  state->counter++;
  state->counter2++;
  return state;
}

// ---- the lattice kind's states

namespace {

// Clears the place within a chunk. The chunk index and the word count are set by
// first_token_j_mdic, and the sub-tokenizer's state is kept for reuse.
void reset_seg_state(j_mdic_seg_state* s) {
  s->in_run = 0;
  s->current = 0;
  s->run_start = 0;
  s->run_end = 0;
  s->run_length = 0;
  s->token_count = 0;
}

j_mdic_seg_state* new_seg_state() {
  j_mdic_seg_state* s = (j_mdic_seg_state*)alloc_zeroed_mem(sizeof(j_mdic_seg_state));
  if (!s) return nullptr;
  s->ends = new_int_array(10000);
  s->tags = new_int_array(10000);
  s->run = new_d_string(1000);
  s->workspace = new_cjk_seg_workspace();
  s->chunks = new_text_chunks(CHUNKS);
  s->katakana = new_j_katakana_work();
  if (!s->ends || !s->tags || !s->run || !s->workspace || !s->chunks || !s->katakana) {
    release_j_mdic_seg_state(s, 0);
    return nullptr;
  }
  return s;
}

}  // namespace

// The sub-tokenizer is called through its pointer here, so a state has to be released while the
// dictionary that holds that sub-tokenizer still exists.
void release_j_mdic_seg_state(j_mdic_seg_state* s, uint32_t owner) {
  if (!s || owner != s->owner) return;
  if (s->ref_count > 1) {
    s->ref_count--;
    return;
  }
  release_text_chunks(s->chunks, 0);
  if (s->ends) free_array(s->ends);
  if (s->tags) free_array(s->tags);
  free_d_string(s->run);
  // The sub-tokenizer is the dictionary's: the state only gives its state back.
  if (s->sub_state && s->sub_tokenizer && s->sub_tokenizer->free_state)
    s->sub_tokenizer->free_state(s->sub_tokenizer, s->sub_state, owner);
  release_cjk_seg_workspace(s->workspace, owner);
  free_j_katakana_work(s->katakana);
  free_mem(s);
}

u_tkzo_state* new_state_j_mdic(u_tokenizer_o*) {
  u_tkzo_state* state = new_u_tkzo_state();
  if (!state) return nullptr;
  j_mdic_seg_state* ext = new_seg_state();
  if (!ext) {
    release_u_tkzo_state(state, 0);
    return nullptr;
  }
  state->kind_ext = ext;
  return state;
}

// The extension is released first because its pointer is read from the state, which may be gone
// after the second release.
void free_state_j_mdic(u_tokenizer_o*, u_tkzo_state* state, uint32_t owner) {
  if (!state) return;
  // The extension goes with the state's last reference.
  if (state->ref_count <= 1) release_j_mdic_seg_state((j_mdic_seg_state*)state->kind_ext, owner);
  release_u_tkzo_state(state, owner);
}

namespace {

// The token count, ends and tags and the state's fields; the chunks stay.
void copy_state_slot(u_tokenizer_o*, u_tkzo_state* to, u_tkzo_state* from) {
  j_mdic_seg_state* a = (j_mdic_seg_state*)to->kind_ext;
  j_mdic_seg_state* b = (j_mdic_seg_state*)from->kind_ext;
  if (a && b) {
    const uint32_t n = b->token_count;
    // Both arrays get their room before any value is copied, so on failure the target keeps its
    // old token list and count together.
    if (reserve_int_array(a->ends, n) && reserve_int_array(a->tags, n)) {
      for (uint32_t k = 0; k < n; k++) {
        a->ends->items[k] = b->ends->items[k];
        a->tags->items[k] = b->tags->items[k];
      }
      a->token_count = n;
      a->current = b->current;
      // The sub-tokenizer's place is not copied, so a copy taken inside an ASCII run goes on with
      // the token after that run.
      a->in_run = 0;
    }
  }
  copy_u_tkzo_state(to, from);
}

// ---- the lattice kind's tokens

void set_bytes(d_ustring* out, const d_string* bytes) {
  clear_d_ustring(out);
  // The cast keeps bytes from 0x80 up from being sign-extended: 0xE9 becomes the unit 0x00E9, not
  // 0xFFE9.
  for (uint64_t k = 0; k < bytes->len; k++) append_char_d_ustring(out, (uint8_t)bytes->buf[k]);
}

bool sub_state_ready(j_mdic_seg_state* ext, tokenizer_o* sub) {
  // The state is made at the first ASCII run and kept as long as the dictionary names the same
  // sub-tokenizer. On a change the old state has to go back through the old tokenizer, hence
  // before the pointer is replaced. When no state can be made, produce gives the whole run as one
  // token.
  if (ext->sub_state && ext->sub_tokenizer == sub) return true;
  if (ext->sub_state && ext->sub_tokenizer && ext->sub_tokenizer->free_state)
    ext->sub_tokenizer->free_state(ext->sub_tokenizer, ext->sub_state, ext->owner);
  ext->sub_state = nullptr;
  ext->sub_tokenizer = sub;
  ext->sub_state = sub->new_state ? sub->new_state(sub) : nullptr;
  if (ext->sub_state) ext->sub_state->ref_count++;
  return ext->sub_state != nullptr;
}

void set_sub_token(u_tkzo_state* state, j_mdic_seg_state* ext, uint32_t chunk_start) {
  // Three offsets add up: the chunk in the text, the run in the chunk, the token in the run. This
  // works because the run has one byte per unit. Chunk 900, run 12 and sub-token 1..3 give
  // 913..915.
  state->start = chunk_start + ext->run_start + ext->sub_state->start;
  state->end = chunk_start + ext->run_start + ext->sub_state->end;
  state->length = state->end - state->start + 1;
  set_bytes(state->token_text, ext->sub_state->text);
  clear_d_ustring(state->tag_text);
  append_chars_d_ustring(state->tag_text, "ASCII");
  state->token_type = ext->sub_state->token_type;
}

// Overwrites the ends and tags of the chunk before. Past the last chunk there is no text, so the
// count becomes 0.
uint32_t segment_chunk(j_mdic_seg_state* ext, j_mdic* d) {
  const uint16_t* chunk = get_text_chunks(nullptr, nullptr, ext->chunks, ext->chunk);
  ext->token_count = chunk ? segment_with_j_mdic(ext->ends, ext->tags, chunk, d, ext->workspace, ext->katakana) : 0;
  return ext->token_count;
}

// The token at index j of the current chunk, or the first after it, moving
// through the chunks; null when none is left. first: the text's first token.
u_tkzo_state* produce(u_tokenizer_o* t, u_tkzo_state* state, const uint16_t* text, uint32_t j, bool first) {
  j_mdic* d = (j_mdic*)t->data;
  j_mdic_seg_state* ext = (j_mdic_seg_state*)state->kind_ext;
  while (ext->chunk < ext->chunks->count) {
    const uint32_t a = (uint32_t)ext->chunks->starts->items[ext->chunk];
    for (; j < ext->token_count; j++) {
      const int32_t* ends = ext->ends->items;
      // Stored ends are exclusive and relative to the chunk; e is inclusive. Ends of 2 and 5 make
      // the second token 2..4, three units long.
      const uint32_t s = j == 0 ? 0 : (uint32_t)ends[j - 1];
      const uint32_t e = (uint32_t)ends[j] - 1;
      const uint32_t tag = (uint32_t)ext->tags->items[j];
      if (tag == ASCII_RUN_TAG && d->sub_tokenizer && sub_state_ready(ext, d->sub_tokenizer)) {
        ext->run_start = s;
        ext->run_end = e;
        ext->run_length = e - s + 1;
        clear_d_string(ext->run);
        // The bytes stay in the extension because next_token_j_mdic hands the same buffer to the
        // sub-tokenizer for the rest of the run.
        for (uint32_t p = s; p <= e; p++) append_char_d_string(ext->run, (char)(text[a + p] & 0xFF));
        // A run in which the sub-tokenizer finds no token is passed over and gives nothing.
        if (!first_token_tokenizer_o(d->sub_tokenizer, ext->sub_state, ext->run->buf)) {
          ext->in_run = 0;
          continue;
        }
        ext->in_run = 1;
        if (first) {
          state->counter = state->counter2 = 0;
          ext->words = 0;
        } else {
          state->counter = state->counter2 = ext->words + 1;
          ext->words++;
        }
        set_sub_token(state, ext, a);
        ext->current = j;
        return state;
      }
      state->counter = state->counter2 = ext->words;
      state->start = a + s;
      state->end = a + e;
      state->length = e - s + 1;
      // Token text comes from the caller's text, not from the chunk copies, so each call has to be
      // given the text that first_token_j_mdic split.
      set_n_d_ustring(state->token_text, text + a + s, state->length);
      // Punctuation does not raise the word count, so a following token that is not from an ASCII
      // run gets the same counter.
      if (cjk_symbol(text[a + s])) {
        state->token_type = TYPE_PUNCT;
      } else {
        state->token_type = TYPE_SIMPLE_WORD;
        ext->words++;
      }
      tag_name_j_mdic(state->tag_text, state->token_text->units, tag, d);
      state->extra_flag = 0;
      // A hit in the compound classifier replaces the type chosen above and leaves its information
      // in extra_text.
      if (d->compound && get_info_classifier_holder(state->extra_text, state->token_text->units, 0, d->compound)) {
        state->extra_flag = 1;
        state->token_type = TYPE_COMPOUND;
      }
      ext->current = j;
      return state;
    }
    ext->chunk++;
    j = 0;
    segment_chunk(ext, d);
  }
  return nullptr;
}

bool lattice_ready(u_tokenizer_o* t, u_tkzo_state* state) {
  // The first_token pointer tells the lattice kind from the greedy one, since both carry the same
  // kind number.
  if (!t || !t->data || t->first_token != first_token_j_mdic) return false;
  if (state && state->kind_ext) return true;
  // Said, since a caller would otherwise take the missing tokens for an empty text.
  REPORT_ERROR(ERR_WARNING, "No state for the Japanese tokenizer: make one with its new state operation");
  return false;
}

}  // namespace

// The chunks have to be split before the first is segmented, because segment_chunk reads the chunk
// at the current index. Later chunks are segmented only when produce reaches them.
u_tkzo_state* first_token_j_mdic(u_tokenizer_o* t, u_tkzo_state* state, const uint16_t* text) {
  if (!lattice_ready(t, state) || !text) return nullptr;
  j_mdic_seg_state* ext = (j_mdic_seg_state*)state->kind_ext;
  reset_seg_state(ext);
  // Counters restart with each text.
  ext->words = 0;
  state->extra_flag = 0;
  split_text_chunks(ext->chunks, text);
  ext->chunk = 0;
  segment_chunk(ext, (j_mdic*)t->data);
  return produce(t, state, text, 0, true);
}

u_tkzo_state* next_token_j_mdic(u_tokenizer_o* t, u_tkzo_state* state, const uint16_t* text) {
  if (!lattice_ready(t, state) || !text) return nullptr;
  j_mdic_seg_state* ext = (j_mdic_seg_state*)state->kind_ext;
  // Tokens from the sub-tokenizer do not set this flag, so without clearing it they would keep
  // that of an earlier compound.
  state->extra_flag = 0;
  if (ext->chunk >= ext->chunks->count) return nullptr;
  // Inside a run the index stays on the run's own token until the sub-tokenizer is exhausted;
  // otherwise it moves to the next one.
  uint32_t j = ext->current + (ext->in_run ? 0 : 1);
  if (ext->in_run) {
    if (next_token_tokenizer_o(ext->sub_tokenizer, ext->sub_state, ext->run->buf)) {
      const uint32_t previous = state->counter;
      set_sub_token(state, ext, (uint32_t)ext->chunks->starts->items[ext->chunk]);
      state->counter = state->counter2 = previous + 1;
      ext->words++;
      return state;
    }
    ext->in_run = 0;
    j++;
  }
  return produce(t, state, text, j, false);
}

// ---- the kinds

namespace {

void write_slot(u_tokenizer_o* t, FILE* f) {
  // The kind word alone would leave a body no reader takes: nothing is written.
  if (!storable_j_mdic((j_mdic*)t->data)) return;
  write_uint32_stream(f, J_MDIC_TAG);
  write_j_mdic(f, (j_mdic*)t->data);
}

// A dictionary read from a stream has one holder (count 0): the object.
void take(u_tokenizer_o* t, j_mdic* d) {
  // The old dictionary is released even when the new one is null, so after a failed read the
  // object has no data and its token calls return null.
  release_j_mdic((j_mdic*)t->data);
  t->data = d;
  t->kind = J_MDIC_TAG;
}

void read_greedy_slot(u_tokenizer_o* t, FILE* f) { take(t, read_j_mdic(f)); }

// Reads the kind word that write_slot puts before the body. The greedy reader starts at the body
// itself, so its caller must already have consumed that word.
void read_lattice_slot(u_tokenizer_o* t, FILE* f) {
  uint32_t kind;
  if (!read_uint32_checked_stream(f, &kind)) {
    REPORT_ERROR(ERR_ERROR, "Incorrect file type");
    take(t, nullptr);
    return;
  }
  take(t, read_j_mdic(f));
}

// The greedy kind's first token: a state starts over at position 0.
// A greedy call without a state is said, as the lattice kind's is.
bool greedy_ready(u_tokenizer_o* t, u_tkzo_state* state) {
  if (!t || !t->data) return false;
  if (state) return true;
  REPORT_ERROR(ERR_WARNING, "No state for the Japanese tokenizer: make one with its new state operation");
  return false;
}

u_tkzo_state* first_token_greedy(u_tokenizer_o* t, u_tkzo_state* state, const uint16_t* text) {
  if (!greedy_ready(t, state)) return nullptr;
  state->cursor = 0;
  state->counter = state->counter2 = 0;
  return next_token_greedy_j_mdic(state, (j_mdic*)t->data, text);
}

u_tkzo_state* next_token_greedy_slot(u_tokenizer_o* t, u_tkzo_state* state, const uint16_t* text) {
  if (!greedy_ready(t, state)) return nullptr;
  return next_token_greedy_j_mdic(state, (j_mdic*)t->data, text);
}

u_tkzo_state* new_plain_state(u_tokenizer_o*) { return new_u_tkzo_state(); }
void free_plain_state(u_tokenizer_o*, u_tkzo_state* s, uint32_t owner) { release_u_tkzo_state(s, owner); }
void copy_plain_state(u_tokenizer_o*, u_tkzo_state* to, u_tkzo_state* from) { copy_u_tkzo_state(to, from); }

// The state operations go with the token operations: a state made by the greedy kind has no
// extension from new_state_j_mdic, which the lattice kind needs.
u_tokenizer_o* new_kind(bool lattice) {
  u_tokenizer_o* t = new_u_tokenizer_o();
  if (!t) return nullptr;
  t->kind = J_MDIC_TAG;
  t->write = write_slot;
  t->free = free_j_mdic_u_tokenizer_o;
  if (lattice) {
    t->first_token = first_token_j_mdic;
    t->next_token = next_token_j_mdic;
    t->read = read_lattice_slot;
    t->new_state = new_state_j_mdic;
    t->free_state = free_state_j_mdic;
    t->copy_state = copy_state_slot;
  } else {
    t->first_token = first_token_greedy;
    t->next_token = next_token_greedy_slot;
    t->read = read_greedy_slot;
    t->new_state = new_plain_state;
    t->free_state = free_plain_state;
    t->copy_state = copy_plain_state;
  }
  return t;
}

}  // namespace

u_tokenizer_o* new_j_mdic_greedy_u_tokenizer_o(void) { return new_kind(false); }
u_tokenizer_o* new_j_mdic_u_tokenizer_o(void) { return new_kind(true); }

u_tokenizer_o* new_from_j_mdic_u_tokenizer_o(j_mdic* d) {
  u_tokenizer_o* t = new_kind(true);
  if (t && d) {
    // The object holds its own reference, given back by free_j_mdic_u_tokenizer_o. With a null d
    // it is made without data and gives no tokens until a dictionary is read into it.
    d->ref_count++;
    t->data = d;
  }
  return t;
}

void free_j_mdic_u_tokenizer_o(u_tokenizer_o* t, uint32_t owner) {
  if (!t || owner != t->owner) return;
  if (t->ref_count >= 2) {
    t->ref_count--;
    return;
  }
  release_j_mdic((j_mdic*)t->data);
  free_mem(t);
}

// The result is 1 when a dictionary was read and 0 when not; in both cases the one held before is
// released.
int32_t read_greedy_body_j_mdic(u_tokenizer_o* t, FILE* f) {
  read_greedy_slot(t, f);
  return t->data ? 1 : 0;
}
