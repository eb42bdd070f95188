// The dispatch table over the variants, and the tokenizer protocol object
// that hands out a tagger's items as tokens.
#include <string.h>

#include "cjk/cjk_tagger/cjk_tagger_ops.h"
#include "memory/mem/mem.h"
#include "base/dstring/d_string.h"
#include "base/stream/stream.h"
#include "tokenizers/tokenizer_o/tkzo_state.h"
#include "tokenizers/tokenizer_o/tokenizer_ops.h"

namespace {

// Stands in for a missing tag or chunk operation, so callers can call through the table without a
// null test and get a count of 0.
uint32_t tags_nothing(void*, const char*, cjk_tagger*) { return 0; }

// Rows 5 and 6 share reader, writer and release and differ only in their tag and chunk operations.
// The readers and writers work on the stream after the variant word.
struct variant_ops {
  cjk_tagger* (*read)(FILE*);
  void (*write)(FILE*, cjk_tagger*);
  void (*release)(cjk_tagger*, uint32_t);
  uint32_t (*tag)(void*, const char*, cjk_tagger*);
  uint32_t (*chunks)(void*, const char*, cjk_tagger*);
  char layout;  // of the results: 'A', 'B', 'C', or 0 for none
};

// One row per variant; a word outside 1-7 takes row 0.
const variant_ops VARIANTS[8] = {
    {read_v0_cjk_tagger, write_v0_cjk_tagger, release_v0_cjk_tagger, tags_nothing, tags_nothing, 0},
    {read_v1_cjk_tagger, write_v1_cjk_tagger, release_v1_cjk_tagger, tag_v1_cjk_tagger, tags_nothing, 'A'},
    {read_v2_cjk_tagger, write_v2_cjk_tagger, release_v2_cjk_tagger, tag_v2_cjk_tagger, chunks_v2_cjk_tagger, 'C'},
    {read_v3_cjk_tagger, write_v3_cjk_tagger, release_v3_cjk_tagger, tag_v3_cjk_tagger, chunks_v3_cjk_tagger, 'B'},
    {read_v4_cjk_tagger, write_v4_cjk_tagger, release_v4_cjk_tagger, tag_v4_cjk_tagger, chunks_v4_cjk_tagger, 'B'},
    {read_v5_cjk_tagger, write_v5_cjk_tagger, release_v5_cjk_tagger, tag_v5_cjk_tagger, chunks_v5_cjk_tagger, 'B'},
    {read_v5_cjk_tagger, write_v5_cjk_tagger, release_v5_cjk_tagger, tag_v6_cjk_tagger, chunks_v6_cjk_tagger, 'B'},
    {read_v7_cjk_tagger, write_v7_cjk_tagger, release_v7_cjk_tagger, tag_v7_cjk_tagger, tags_nothing, 'C'},
};

// Word 9, for example, gives row 0, whose layout 0 makes result_fits refuse every result, so
// tagging with such a tagger returns 0.
const variant_ops& ops_of(uint32_t variant) { return VARIANTS[variant <= 7 ? variant : 0]; }

// The variant's operations write only into a result of its own layout.
bool result_fits(const void* result, const cjk_tagger* t) {
  // A result made for variant 3 fits a tagger of variant 5, since both rows say 'B'; one made for
  // variant 2 fits variant 7 but not variant 5.
  if (!result) return false;
  char layout = ops_of(t->variant).layout;
  // Both result records begin with the variant word, so it can be read before the record type is
  // known.
  uint32_t made_for = *(const uint32_t*)result;
  return layout != 0 && made_for <= 7 && ops_of(made_for).layout == layout;
}

}  // namespace

// Variant 4 keeps its count elsewhere in the record, so shared code must reach the count through
// here, and only once t->variant is set.
uint32_t* ref_count_of_cjk_tagger(cjk_tagger* t) {
  return t->variant == 4 ? &((cjk_tagger_v4*)t)->ref_count : &t->ref_count;
}

// The reference taken here belongs to the caller. A new record goes from count 0 to 1; a record
// found again under a cookie goes, say, from 1 to 2, so each holder can release it once.
cjk_tagger* read_cjk_tagger(FILE* stream) {
  uint32_t variant;
  if (!read_uint32_checked_stream(stream, &variant)) return nullptr;
  cjk_tagger* t = ops_of(variant).read(stream);
  if (!t) return nullptr;
  // The count sits where the variant read keeps it; the word read then stays.
  t->variant = variant <= 7 ? variant : 0;
  (*ref_count_of_cjk_tagger(t))++;
  // Keeping the raw word lets write_cjk_tagger send it out again: 9 is handled by row 0 but still
  // written as 9.
  t->variant = variant;
  return t;
}

void write_cjk_tagger(FILE* stream, cjk_tagger* t) {
  write_uint32_stream(stream, t->variant);
  ops_of(t->variant).write(stream, t);
}

void free_cjk_tagger(cjk_tagger* t, uint32_t owner) {
  if (t) ops_of(t->variant).release(t, owner);
}

// The reset comes before the checks, so a refused call leaves no items of an earlier text behind
// in a result of variants 1 to 7.
uint32_t tag_text_cjk_tagger(void* result, const char* text, cjk_tagger* t) {
  reset_cjk_tagger_result(result);
  // t is tested before result_fits, which reads t->variant.
  if (!t || !text || !result_fits(result, t)) return 0;
  return ops_of(t->variant).tag(result, text, t);
}

// Variants 0, 1 and 7 have no chunk operation and give 0. The reset also drops the items of an
// earlier tag call on the same result.
uint32_t find_chunks_cjk_tagger(void* result, const char* text, cjk_tagger* t) {
  reset_cjk_tagger_result(result);
  if (!t || !text || !result_fits(result, t)) return 0;
  return ops_of(t->variant).chunks(result, text, t);
}

// ---- tokenizer protocol object

namespace {

// The extra part of a tokenizing state.
struct tagger_cursor {
  void* result;      // a result of the tagger's variant; null for variant 0
  uint32_t cursor;   // the next item
  uint32_t pad;
};

cjk_tagger* tagger_of(tokenizer_o* t) { return (cjk_tagger*)t->data; }

// Makes item i the state's token.
tkzo_state* take_item(tkzo_state* state, tagger_cursor* c, uint32_t i) {
  state->start = get_start_cjk_tagger_result(c->result, i);
  state->end = get_end_cjk_tagger_result(c->result, i);
  const char* word = get_word_cjk_tagger_result(c->result, i);
  set_d_string(state->text, word ? word : "");
  c->cursor = i + 1;
  return state;
}

// Tags the whole text at once; the later tokens are read from the stored result. With three items
// this returns item 0 and sets the cursor to 1, next_token_slot then returns items 1 and 2, and at
// cursor 3 it returns null.
tkzo_state* first_token_slot(tokenizer_o* t, tkzo_state* state, const char* text) {
  tagger_cursor* c = state ? (tagger_cursor*)state->kind_work : nullptr;
  if (!c || !c->result || !t->data) return nullptr;
  c->cursor = 0;
  tag_text_cjk_tagger(c->result, text, tagger_of(t));
  if (get_count_cjk_tagger_result(c->result) == 0) return nullptr;
  return take_item(state, c, 0);
}

// Relies on an earlier first_token_slot call on the same state, and ignores the text. At the end
// the cursor stays put, so further calls keep returning null.
tkzo_state* next_token_slot(tokenizer_o*, tkzo_state* state, const char*) {
  tagger_cursor* c = state ? (tagger_cursor*)state->kind_work : nullptr;
  if (!c || !c->result || c->cursor >= get_count_cjk_tagger_result(c->result)) return nullptr;
  return take_item(state, c, c->cursor);
}

// read_slot does not read the kind word back: it starts at the variant word that write_cjk_tagger
// puts out next.
void write_slot(tokenizer_o* t, FILE* stream) {
  write_uint32_stream(stream, CJK_TAGGER_TOKENIZER_KIND);
  if (t->data) write_cjk_tagger(stream, tagger_of(t));
}

void read_slot(tokenizer_o* t, FILE* stream) {
  // The old tagger's reference is given up before the pointer is replaced. If the read then fails,
  // data is null and first_token_slot returns null.
  if (t->data) free_cjk_tagger(tagger_of(t), t->owner);
  t->kind = CJK_TAGGER_TOKENIZER_KIND;
  t->data = read_cjk_tagger(stream);
}

// At count 2 this only lowers the count to 1; the next call gives up the tagger and frees the
// object. The tagger itself lives on while others hold references to it.
void free_slot(tokenizer_o* t, uint32_t owner) {
  if (owner != t->owner) return;
  if (t->ref_count >= 2) {
    t->ref_count--;
    return;
  }
  if (t->data) free_cjk_tagger(tagger_of(t), owner);
  free_mem(t);
}

// The result is made for the variant the tagger has now, so the tagger must be in place before
// states are created.
tkzo_state* new_state_slot(tokenizer_o* t) {
  tkzo_state* state = new_tkzo_state();
  if (!state) return nullptr;
  tagger_cursor* c = (tagger_cursor*)alloc_zeroed_mem(sizeof(tagger_cursor));
  if (!c) {
    free_tkzo_state(state, 0);
    return nullptr;
  }
  if (t->data) {
    uint32_t variant = tagger_of(t)->variant;
    // Other variants have no result type; c->result stays null and both token slots then return
    // null.
    if (variant >= 1 && variant <= 7) {
      c->result = new_cjk_tagger_result(variant);
      if (!c->result) {
        free_mem(c);
        free_tkzo_state(state, 0);
        return nullptr;
      }
    }
  }
  // The work is attached last, so the failure paths above free each piece themselves.
  state->kind_work = c;
  return state;
}

void free_state_slot(tokenizer_o*, tkzo_state* state, uint32_t owner) {
  if (!state) return;
  tagger_cursor* c = (tagger_cursor*)state->kind_work;
  if (c) {
    free_cjk_tagger_result(c->result);
    free_mem(c);
    // Cleared so that the state does not carry a freed pointer into free_tkzo_state.
    state->kind_work = nullptr;
  }
  free_tkzo_state(state, owner);
}

void copy_state_slot(tokenizer_o*, tkzo_state* dst, tkzo_state* src) { copy_tkzo_state(dst, src); }

case_semantic* no_case_semantic(tokenizer_o*) { return nullptr; }
case_mapping* no_case_map(tokenizer_o*) { return nullptr; }
tkzo_state* keep_case_class(tokenizer_o*, tkzo_state* state) { return state; }

tokenizer_o make_slots() {
  tokenizer_o s;
  // Slots not assigned below stay null.
  memset(&s, 0, sizeof s);
  s.kind = CJK_TAGGER_TOKENIZER_KIND;
  s.first_token = first_token_slot;
  s.next_token = next_token_slot;
  s.write = write_slot;
  s.read = read_slot;
  s.free = free_slot;
  s.new_state = new_state_slot;
  s.free_state = free_state_slot;
  s.copy_state = copy_state_slot;
  s.get_case_semantic = no_case_semantic;
  s.get_case_map = no_case_map;
  s.set_case_class = keep_case_class;
  return s;
}

// Filled by a function call during start-up, so static initializers in other files must not create
// these tokenizers.
const tokenizer_o SLOTS = make_slots();

}  // namespace

tokenizer_o* new_tagger_dispatch_tokenizer_o(void) { return new_from_slots_tokenizer_o(&SLOTS, nullptr); }

// The tokenizer takes a reference of its own, and the caller keeps and later releases the one it
// had. When creation fails, the count is untouched.
tokenizer_o* wrap_cjk_tagger_tokenizer_o(cjk_tagger* t) {
  tokenizer_o* o = new_tagger_dispatch_tokenizer_o();
  if (!o) return nullptr;
  o->data = t;
  if (t) (*ref_count_of_cjk_tagger(t))++;
  return o;
}

// A const at namespace scope is local to its file in C++; this declaration gives it external
// linkage.
extern const tokenizer_kind cjk_tagger_tokenizer_kind;
const tokenizer_kind cjk_tagger_tokenizer_kind = {CJK_TAGGER_TOKENIZER_KIND, new_tagger_dispatch_tokenizer_o, nullptr};
