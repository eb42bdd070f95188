/*
 * Keeps a segmentation dictionary in memory, moves it to and from a stream, and plugs it into the
 * universal tokenizer through function slots. Reading checks the parts as they arrive and then
 * makes the lookup index; freeing gives back the references that reading took. For tokenizing, a
 * state carries a token record: the first-token call segments the whole text into it, and later
 * calls just move a cursor. The caller must therefore make the state through the kind's own slot
 * and pass the same text to each call.
 */
#include "cjk/c_seg_dic/c_seg_dic.h"

#include "automata/fsobject/fso_label_index.h"
#include "automata/fsobject/fso_registry.h"
#include "automata/fsobject/fsobject.h"
#include "tokenizers/loader/tokenizer_o_2.h"
#include "memory/mem/mem.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "base/dstrings/d_ustring.h"
#include "base/error/error.h"
#include "base/runtime/wrappers.h"
#include "base/stream/stream.h"
#include "tokenizers/tokenizer_o/tkzo_state.h"
#include "tokenizers/tokenizer_o/tokenizer_ops.h"
#include "unicode/u_tokenizer_o/tokenizer_o.h"
#include "unicode/u_tokenizer_o/u_tkzo_state.h"
#include "unicode/utf8/utf8.h"

namespace {

constexpr uint32_t TAG_CAPACITY = 100;
constexpr uint32_t TOKEN_CAPACITY = 100;

void incorrect() { REPORT_ERROR(ERR_ERROR, "Incorrect file type"); }

}  // namespace

// ---- the record

c_seg_dic* new_c_seg_dic(void) {
  c_seg_dic* d = (c_seg_dic*)alloc_zeroed_mem(sizeof(c_seg_dic));
  if (!d) return nullptr;
  d->tags = new_d_strings(TAG_CAPACITY);
  if (!d->tags) {
    free_mem(d);
    return nullptr;
  }
  return d;
}

c_seg_dic* read_c_seg_dic(FILE* f) {
  uint32_t version = 0;
  if (!read_uint32_checked_stream(f, &version)) {
    incorrect();
    return nullptr;
  }
  if (version != C_SEG_DIC_VERSION) return nullptr;
  // Snapshot of the failure counter, compared at the end to tell a lack of memory from a malformed
  // file.
  const uint64_t failed = failed_allocations_mem();
  c_seg_dic* d = (c_seg_dic*)alloc_zeroed_mem(sizeof(c_seg_dic));
  if (!d) return nullptr;
  bool ok = false, reported = false;
  d->automaton = read_internal_fsobject(f);
  if (d->automaton) {
    // The record's own reference, taken at once so that the failure exit below can release it like
    // a finished record's.
    d->automaton->refcount++;
  } else {
    reported = true;
  }
  // An automaton without a dimension or a state is refused before the rest of the body is read.
  if (d->automaton && d->automaton->spaceDim(d->automaton) >= 1 && d->automaton->nb_states >= 1 &&
      read_uint32_checked_stream(f, &d->tag_count)) {
    d->tags = read_into_d_strings(nullptr, f);
    if (!d->tags) {
      // A null from a part's reader counts as already reported, so no second message follows.
      reported = true;
    } else if (d->tag_count <= d->tags->count) {
      d->sub_tokenizer = read_tokenizer_o(f);
      if (!d->sub_tokenizer) {
        reported = true;
      } else {
        d->sub_tokenizer->ref_count++;
        ok = read_uint32_checked_stream(f, &d->split);
      }
    }
  }
  if (ok) {
    index_c_seg_dic(d);
    return d;
  }
  // The general message is for what nobody else has explained: no part failed by itself and no
  // allocation failed since the snapshot.
  if (!reported && failed_allocations_mem() == failed) incorrect();
  free_c_seg_dic(d, 0);
  return nullptr;
}

// Must be called again whenever d's automaton is replaced, because the index is made from that one
// automaton.
void index_c_seg_dic(c_seg_dic* d) {
  free_fso_label_index(d->index);
  // Without memory for it the dictionary walks its automaton as it is.
  d->index = new_fso_label_index(d->automaton);
}

// The order of the fields is the order read_c_seg_dic takes them in, so a change here needs the
// same change there. The index is left out and made anew on reading.
void write_c_seg_dic(FILE* f, c_seg_dic* d) {
  if (!f || !d) return;
  write_uint32_stream(f, C_SEG_DIC_VERSION);
  FSO_write(d->automaton, f);
  write_uint32_stream(f, d->tag_count);
  write_d_strings(f, d->tags);
  write_body_tokenizer_o(d->sub_tokenizer, f);
  write_uint32_stream(f, d->split);
}

void free_c_seg_dic(c_seg_dic* d, uint32_t owner) {
  if (!d) return;
  if (d->automaton) release_fso_for_owner(d->automaton, (int32_t)owner);
  free_d_strings(d->tags, (int32_t)owner);
  if (d->sub_tokenizer && d->sub_tokenizer->free) d->sub_tokenizer->free(d->sub_tokenizer, owner);
  free_fso_label_index(d->index);
  free_mem(d);
}

int32_t save_c_seg_dic(const char* path, c_seg_dic* d) {
  // Both arguments are checked before the open, as opening for writing would empty an existing
  // file even with no dictionary to save.
  FILE* f = path && d ? open_stream(path, "wb") : nullptr;
  if (!f) {
    REPORT_ERROR(ERR_ERROR, "Unable to open %s.", path ? path : "");
    return -1;
  }
  write_uint32_stream(f, C_SEG_DIC_KIND);
  write_c_seg_dic(f, d);
  return close_file_cookies(f);
}

void set_split_c_seg_dic(u_tokenizer_o* t, uint32_t value) {
  // The kind is compared before the cast, since data of another kind has another layout.
  if (t && t->kind == C_SEG_DIC_KIND && t->data) ((c_seg_dic*)t->data)->split = value;
}

const char* tag_of_value_c_seg_dic(c_seg_dic* d, uint32_t value) {
  // Value 0 stands for no tag. With a tag_count of 3, values 1 to 3 give entries 0 to 2, and 4
  // gives the empty text.
  if (!d || value == 0 || value > d->tag_count) return "";
  return get_d_strings(nullptr, d->tags, value - 1);
}

// ---- per-state tokens

c_seg_tokens* new_c_seg_tokens(void) {
  c_seg_tokens* k = (c_seg_tokens*)alloc_zeroed_mem(sizeof(c_seg_tokens));
  if (!k) return nullptr;
  // Addresses of the fields, so one loop can fill them. A new array must be added both here and to
  // the list in free_c_seg_tokens.
  int_array** arrays[] = {&k->starts,   &k->ends,      &k->types,     &k->byte_unit, &k->matches,
                          &k->values,   &k->covered,   &k->first_edge, &k->edge_end, &k->edge_cost,
                          &k->edge_value, &k->distance, &k->previous,  &k->in_value, &k->settled,
                          &k->pieces,   &k->path,      &k->lengths};
  bool ok = true;
  // After the first failure the && skips the remaining allocations, and their fields stay null
  // from the zeroed record.
  for (int_array** a : arrays) ok = ok && (*a = new_int_array(TOKEN_CAPACITY)) != nullptr;
  ok = ok && (k->tags = new_d_strings(TOKEN_CAPACITY)) != nullptr;
  ok = ok && (k->subtags = new_d_strings(10)) != nullptr;
  ok = ok && (k->sentence = new_d_ustring(TOKEN_CAPACITY)) != nullptr;
  ok = ok && (k->utf8 = new_d_string(TOKEN_CAPACITY)) != nullptr;
  ok = ok && (k->run = new_d_string(TOKEN_CAPACITY)) != nullptr;
  ok = ok && (k->tag = new_d_string(TOKEN_CAPACITY)) != nullptr;
  if (ok) return k;
  free_c_seg_tokens(k);
  return nullptr;
}

void free_c_seg_tokens(c_seg_tokens* k) {
  if (!k) return;
  int_array* arrays[] = {k->starts,   k->ends,     k->types,    k->byte_unit, k->matches, k->values,
                         k->covered,  k->first_edge, k->edge_end, k->edge_cost, k->edge_value, k->distance,
                         k->previous, k->in_value, k->settled,  k->pieces,    k->path,
                         k->lengths};
  for (int_array* a : arrays) free_array(a);
  free_d_strings(k->tags, 0);
  free_d_strings(k->subtags, 0);
  free_d_ustring(k->sentence);
  free_d_string(k->utf8);
  free_d_string(k->run);
  free_d_string(k->tag);
  // The sub-state goes back through the tokenizer that made it. No reference to that tokenizer is
  // released here, so it must still be alive when the tokens are freed.
  if (k->sub_state && k->sub_owner && k->sub_owner->free_state)
    k->sub_owner->free_state(k->sub_owner, k->sub_state, 0);
  free_mem(k);
}

// ---- the kind

namespace {

void write_slot(u_tokenizer_o* t, FILE* f) { write_c_seg_dic(f, (c_seg_dic*)t->data); }

void read_slot(u_tokenizer_o* t, FILE* f) {
  // The old dictionary is replaced even when reading fails: data is then null, and ready() refuses
  // the tokenizer.
  c_seg_dic* d = read_c_seg_dic(f);
  if (t->data) free_c_seg_dic((c_seg_dic*)t->data, 0);
  t->data = d;
  t->kind = C_SEG_DIC_KIND;
}

void free_slot(u_tokenizer_o* t, uint32_t owner) {
  // A call with another owner changes nothing. Otherwise a count of 2 drops to 1, and the next
  // call frees the dictionary and the object.
  if (!t || owner != t->owner) return;
  if (t->ref_count > 1) {
    t->ref_count--;
    return;
  }
  free_c_seg_dic((c_seg_dic*)t->data, owner);
  free_mem(t);
}

// Hands out the token at the cursor.
u_tkzo_state* hand_out(u_tkzo_state* state, c_seg_tokens* k, const uint16_t* text) {
  // The cursor stays at count once the tokens run out, so further calls keep returning null.
  if (k->cursor >= k->count) return nullptr;
  const uint32_t i = k->cursor;
  state->start = (uint32_t)get_int_array(k->starts, i);
  state->end = (uint32_t)get_int_array(k->ends, i);
  // The end is inclusive: units 3 to 5 give a length of 3.
  state->length = state->end - state->start + 1;
  state->token_type = (uint32_t)get_int_array(k->types, i);
  set_n_d_ustring(state->token_text, text + state->start, state->length);
  const char* tag = get_d_strings(nullptr, k->tags, i);
  utf8_to_d_ustring(state->tag_text, tag);
  // Overrides the type set above for a tag text beginning with W, whatever follows that letter.
  if (tag[0] == 'W') state->token_type = TOKEN_TYPE_PUNCT;
  k->cursor = i + 1;
  return state;
}

// A missing dictionary or a wrong kind is refused silently, a missing state with a warning.
bool ready(u_tokenizer_o* t, u_tkzo_state* state) {
  if (!t || !t->data || t->kind != C_SEG_DIC_KIND) return false;
  if (state && state->kind_ext) return true;
  // Said, since a caller would otherwise take the missing tokens for an empty text.
  REPORT_ERROR(ERR_WARNING, "No state for the Chinese tokenizer: make one with its new state operation");
  return false;
}

}  // namespace

u_tokenizer_o* new_c_seg_dic_u_tokenizer_o(void) {
  u_tokenizer_o* t = new_u_tokenizer_o();
  if (!t) return nullptr;
  t->kind = C_SEG_DIC_KIND;
  t->first_token = first_token_c_seg_dic;
  t->next_token = next_token_c_seg_dic;
  t->write = write_slot;
  t->read = read_slot;
  t->free = free_slot;
  t->new_state = new_state_c_seg_dic;
  t->free_state = free_state_c_seg_dic;
  return t;
}

// If the object cannot be made, d is not freed and stays with the caller.
u_tokenizer_o* wrap_c_seg_dic_u_tokenizer_o(c_seg_dic* d) {
  u_tokenizer_o* t = new_c_seg_dic_u_tokenizer_o();
  if (t) t->data = d;
  return t;
}

u_tkzo_state* new_state_c_seg_dic(u_tokenizer_o*) {
  u_tkzo_state* s = new_u_tkzo_state();
  if (!s) return nullptr;
  s->kind_ext = new_c_seg_tokens();
  if (!s->kind_ext) {
    release_u_tkzo_state(s, 0);
    return nullptr;
  }
  return s;
}

void free_state_c_seg_dic(u_tokenizer_o*, u_tkzo_state* state, uint32_t owner) {
  if (!state) return;
  free_c_seg_tokens((c_seg_tokens*)state->kind_ext);
  // Cleared so that the general release below does not see a pointer to freed tokens.
  state->kind_ext = nullptr;
  release_u_tkzo_state(state, owner);
}

u_tkzo_state* first_token_c_seg_dic(u_tokenizer_o* t, u_tkzo_state* state, const uint16_t* text) {
  if (!ready(t, state) || !text) return nullptr;
  c_seg_tokens* k = (c_seg_tokens*)state->kind_ext;
  // All the work happens here, replacing the tokens of the state's previous text. A text that
  // yields no token returns null, as the end of a text does.
  if (segment_c_seg_dic((c_seg_dic*)t->data, k, text) == 0) return nullptr;
  return hand_out(state, k, text);
}

u_tkzo_state* next_token_c_seg_dic(u_tokenizer_o* t, u_tkzo_state* state, const uint16_t* text) {
  if (!ready(t, state) || !text) return nullptr;
  // The stored positions are offsets into the text given to the first call, so a different text
  // here would give wrong units.
  return hand_out(state, (c_seg_tokens*)state->kind_ext, text);
}
