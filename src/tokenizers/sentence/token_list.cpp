/*
 * Keeps the tokens of one text as an indexed array of tkzo_state records that survive a refill.
 * Filling runs the tokenizer with one work state and copies each token it yields into the slot at
 * count. Two numbers steer everything: count says how many slots are valid now, allocated how many
 * exist. Joins, sentence numbering and the automaton path read tokens through
 * get_token_token_list, which checks the index against count. The pool keeps its lists and their
 * tokenizers in two arrays that share an index.
 */
#include "tokenizers/sentence/token_list.h"

#include <string.h>

#include "containers/alphabet/alph_o.h"
#include "automata/fsobject/fsobject.h"
#include "memory/mem/mem.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/stream/stream.h"
#include "tokenizers/case/accentuated_char.h"
#include "tokenizers/case/case_semantic.h"
#include "tokenizers/tokenizer_o/tkzo_state.h"
#include "tokenizers/tokenizer_o/tokenizer_ops.h"
#include "unicode/u_tokenizer_o/tokenizer_o.h"

namespace {

constexpr uint32_t NONE = QB_ABSENT;
// Final value of the path's last state.
constexpr uint32_t PATH_FINAL_VALUE = 5;

// Frees a stored state: t's free_state when given, else the state's own parts.
void release_state(tkzo_state* s, tokenizer_o* t) {
  if (!s) return;
  if (t && t->free_state) {
    t->free_state(t, s, s->owner);
    return;
  }
  // free_tkzo_state frees text and extras but not second_text, so it goes first. The pointer is
  // cleared because the state survives when its count is 2 or more.
  free_d_string(s->second_text);
  s->second_text = nullptr;
  free_tkzo_state(s, s->owner);
}

// The stored state at index count, made when the list has none there yet; null when no memory.
tkzo_state* next_slot(token_list* list) {
  // A slot below allocated comes back with its former contents. The caller overwrites them and
  // then raises count itself.
  if (list->count < list->allocated) return (tkzo_state*)get_ptr_array(list->tokens, list->count);
  tkzo_state* s = new_tkzo_state();
  if (!s) return nullptr;
  // A slot gets a second text only if the work state has one when the slot is made.
  if (list->work && list->work->second_text) s->second_text = new_d_string(10);
  if (!set_ptr_array(list->tokens, list->allocated, s)) {
    // The array did not take the state, so nothing else would free it.
    release_state(s, nullptr);
    return nullptr;
  }
  list->allocated++;
  return s;
}

}  // namespace

token_list* new_token_list(void) {
  token_list* list = (token_list*)alloc_zeroed_mem(sizeof(token_list));
  if (!list) return nullptr;
  list->tokens = new_ptr_array(100);
  if (!list->tokens) {
    free_mem(list);
    return nullptr;
  }
  return list;
}

void free_token_list(token_list* list, tokenizer_o* t, uint32_t owner) {
  if (!list || !owner_last_reference(list, owner)) return;
  // Runs to allocated, not count: after a fill of 3 tokens and one of 1, slots 1 and 2 still own
  // states.
  for (uint32_t i = 0; i < list->allocated; i++) release_state((tkzo_state*)get_ptr_array(list->tokens, i), t);
  release_state(list->work, t);
  free_array(list->tokens);
  free_mem(list);
}

uint32_t add_token_token_list(token_list* list, tkzo_state* state, tokenizer_o* t) {
  tkzo_state* s = next_slot(list);
  if (!s) return 0;
  if (t && t->copy_state)
    t->copy_state(t, s, state);
  else
    copy_tkzo_state(s, state);
  // Count goes up only after the copy, so a successful add returns at least 1 and 0 can mean
  // failure.
  return ++list->count;
}

uint32_t fill_token_list(token_list* list, const char* text, tokenizer_o* t) {
  if (!list || !t || !text) return 0;
  // The work state is made by the first tokenizer and kept for later fills, which ties the list to
  // that tokenizer.
  if (!list->work) {
    list->work = t->new_state(t);
    if (!list->work) return 0;
    list->work->owner = list->owner;
  }
  // Only the count is reset; the old states stay and are overwritten one by one. If an add fails,
  // the loop ends and the tokens stored so far remain readable.
  list->count = 0;
  for (tkzo_state* r = t->first_token(t, list->work, text); r; r = t->next_token(t, list->work, text))
    if (!add_token_token_list(list, r, t)) break;
  return list->count;
}

tkzo_state* add_token_with_text_token_list(token_list* list, tokenizer_o* t, case_semantic* fallback,
                                           const char* text, uint32_t start, uint32_t end, uint32_t first_word,
                                           uint32_t last_word) {
  tkzo_state* s = next_slot(list);
  if (!s) return nullptr;
  set_d_string(s->text, text ? text : "");
  s->start = start;
  s->end = end;
  s->first_word = first_word;
  s->last_word = last_word;
  // The case class is worked out from the stored text, so set_d_string has to come first.
  case_semantic* cs = t && t->get_case_semantic ? t->get_case_semantic(t) : nullptr;
  if (!cs) cs = fallback;
  if (cs)
    s->case_class = case_class_case_semantic(s->text->buf, cs);
  else if (t && t->get_case_map && t->get_case_map(t) && t->set_case_class)
    t->set_case_class(t, s);
  else
    s->case_class = 7;
  list->count++;
  return s;
}

tkzo_state* get_token_token_list(token_list* list, uint32_t i) {
  // Checked against count, so a state left over from a longer fill is not handed out.
  return list && i < list->count ? (tkzo_state*)get_ptr_array(list->tokens, i) : nullptr;
}

const char* get_text_token_list(token_list* list, uint32_t i) {
  tkzo_state* s = get_token_token_list(list, i);
  return s ? s->text->buf : nullptr;
}

uint32_t get_start_token_list(token_list* list, uint32_t i) {
  tkzo_state* s = get_token_token_list(list, i);
  return s ? s->start : NONE;
}

uint32_t get_end_token_list(token_list* list, uint32_t i) {
  tkzo_state* s = get_token_token_list(list, i);
  return s ? s->end : NONE;
}

namespace {

// The byte token i's text gives at b: '/' is written " s" (its second byte
// here), a capital the first byte of its lower-case form when letters are given.
inline uint8_t joined_byte(uint8_t b, const accentuated_char* letters) {
  if (b == '/') return 's';
  // Just the first byte of the lower-case form is taken, so one byte stays one byte and the size
  // bound holds. An empty form leaves the byte unchanged.
  if (letters && letters->to_lower && letters->to_lower[b] && letters->to_lower[b][0])
    return (uint8_t)letters->to_lower[b][0];
  return b;
}

}  // namespace

// Every byte and map entry is written straight into room sized first: a call
// per byte cost more than the matching done over the joined text afterwards.
bool join_tokens_with_positions_token_list(d_string* out, int_array* byte_map, int_array* out_map,
                                           int_array* spans, token_list* list, void*,
                                           accentuated_char* letters) {
  reset_d_string(out);
  if (!list || !list->count) return true;
  const uint32_t count = list->count;
  // Worst case: each byte is a '/' and doubles, plus one separator per token. "a/b" and "c" give 1
  // + 7 + 3 = 11, while 6 bytes and the NUL are written.
  uint64_t bound = 1;  // the NUL
  bool in_order = true;
  for (uint32_t i = 0; i < count; i++) {
    const tkzo_state* s = get_token_token_list(list, i);
    bound += 2 * s->text->len + 1;
    if (i > 0 && s->start < get_token_token_list(list, i - 1)->start) in_order = false;
  }
  // The bound is checked before it is cast to uint32_t, which would cut a larger value down and
  // reserve too little.
  if (bound > UINT32_MAX || !reserve_d_string(out, bound)) return false;
  if (out_map && !reserve_int_array(out_map, (uint32_t)bound)) return false;
  if (spans && !reserve_int_array(spans, 2 * count)) return false;
  char* text = out->buf;
  int32_t* map = out_map ? out_map->items : nullptr;
  uint64_t n = 0;
  for (uint32_t i = 0; i < count; i++) {
    const tkzo_state* s = get_token_token_list(list, i);
    if (i > 0) {
      if (map) map[n] = (int32_t)i;
      text[n++] = '/';
    }
    const uint8_t* p = (const uint8_t*)s->text->buf;
    for (uint64_t k = 0; k < s->text->len; k++) {
      if (p[k] == '/') {
        // One '/' yields two output bytes, and both map entries name the same token: "a/b" as
        // token 0 gives 0, 0, 0, 0.
        if (map) map[n] = (int32_t)i;
        text[n++] = ' ';
      }
      if (map) map[n] = (int32_t)i;
      text[n++] = (char)joined_byte(p[k], letters);
    }
    if (spans) {
      spans->items[2 * i] = (int32_t)s->start;
      spans->items[2 * i + 1] = (int32_t)s->end;
    }
  }
  // The bytes were written directly into the buffer, so the NUL and the length must be set by
  // hand.
  text[n] = 0;
  out->len = n;
  if (!byte_map) return true;
  const uint32_t last = get_token_token_list(list, count - 1)->end;
  // The map needs last + 1 entries; an end of UINT32_MAX would wrap that to 0, so it is refused.
  if (last >= UINT32_MAX || !reserve_int_array(byte_map, last + 1)) {
    reset_d_string(out);
    return false;
  }
  int32_t* bytes = byte_map->items;
  if (in_order) {
    // Tokens in text order: each token's run, from its start up to the next
    // token's, filled in one go.
    for (uint32_t i = 0; i < count; i++) {
      // Token 0 starts its run at 0 to cover leading bytes. With tokens at 0..2 and 5..5, token 0
      // fills 0 to 4 and token 1 fills 5.
      uint64_t from = i == 0 ? 0 : get_token_token_list(list, i)->start;
      uint64_t to = i + 1 < count ? get_token_token_list(list, i + 1)->start : (uint64_t)last + 1;
      // Keeps the writes inside the reserved entries when the next token starts beyond the last
      // token's end.
      if (to > (uint64_t)last + 1) to = (uint64_t)last + 1;
      for (uint64_t b = from; b < to; b++) bytes[b] = (int32_t)i;
    }
    return true;
  }
  // Here i only moves forward and stops at the first token starting after b. Starts 5, 2, 9 with a
  // last end of 9 give offsets 0 and 1 to token 0, 2 to 8 to token 1, and 9 to token 2.
  uint32_t i = 0;
  for (uint32_t b = 0; b <= last; b++) {
    while (i + 1 < count && get_token_token_list(list, i + 1)->start <= b) i++;
    bytes[b] = (int32_t)i;
  }
  return true;
}

void join_tokens_token_list(d_string* out, token_list* list, void* ignored, accentuated_char* letters) {
  join_tokens_with_positions_token_list(out, nullptr, nullptr, nullptr, list, ignored, letters);
}

uint32_t assign_sentences_token_list(token_list* list, int_array* starts, uint32_t n) {
  if (!list || !starts) return 0;
  uint32_t sentence = 0;
  for (uint32_t i = 0; i < list->count; i++) {
    tkzo_state* s = get_token_token_list(list, i);
    // The test on n keeps the read inside starts. With starts 0, 10, 20, tokens at 5, 25, 26 get
    // sentences 0, 1, 2.
    if (sentence + 1 < n && s->start >= (uint32_t)get_int_array(starts, sentence + 1)) sentence++;
    s->sentence_number = sentence;
  }
  return 1;
}

uint32_t token_path_token_list(fsobject* automaton, token_list* list) {
  if (!automaton || !list || !automaton->addState || !automaton->addTrans) return 0;
  alph_o* alphabet = automaton->getAlph(automaton, 0);
  if (!alphabet || !alphabet->add) return 0;
  while (automaton->nb_states < list->count + 1) automaton->addState(automaton);
  // Stays 0 until the first digit token of 2 or 4 bytes, so a text without one adds no "_YEAR" to
  // the alphabet.
  uint32_t year = 0;
  for (uint32_t i = 0; i < list->count; i++) {
    tkzo_state* s = get_token_token_list(list, i);
    uint32_t label = alphabet->add(alphabet, s->text->buf);
    automaton->addTrans(automaton, i, &label, i + 1);
    if (s->case_class == CASE_DIGIT && (s->text->len == 4 || s->text->len == 2)) {
      if (!year) year = alphabet->add(alphabet, "_YEAR");
      automaton->addTrans(automaton, i, &year, i + 1);
    }
  }
  // An empty list gives a path of state 0 alone, which then carries the final value.
  if (automaton->setStateType) automaton->setStateType(automaton, list->count, PATH_FINAL_VALUE);
  return list->count + 1;
}

// ---- the pool

token_list_pool* new_token_list_pool(void) {
  // The pool record grows by the keys array behind the object_pool it starts with.
  object_pool* base = new_pool();
  if (!base) return nullptr;
  // If growing fails, the old block still belongs to this function and is freed; after success
  // base must not be used.
  token_list_pool* pool = (token_list_pool*)realloc_mem(base, sizeof(token_list_pool));
  if (!pool) {
    free_record_pool(base);
    return nullptr;
  }
  pool->keys = new_ptr_array(20);
  if (!pool->keys) {
    free_record_pool(&pool->lists);
    return nullptr;
  }
  return pool;
}

token_list* take_token_list_pool(token_list_pool* pool, tokenizer_o* t) {
  if (!pool) return nullptr;
  object_pool* p = &pool->lists;
  for (uint32_t i = 0; i < p->count; i++) {
    // Tokenizers are compared by address, since a list's states belong to the tokenizer that
    // filled it.
    if (p->flags->buf[i] || get_ptr_array(pool->keys, i) != t) continue;
    p->flags->buf[i] = 1;
    token_list* list = (token_list*)get_ptr_array(p->items, i);
    list->count = 0;
    return list;
  }
  token_list* list = new_token_list();
  if (!list) return nullptr;
  // Counts one reference, which is still below the 2 at which a release merely drops the count.
  if ((int32_t)list->owner == p->owner) list->ref_count++;
  uint32_t at = p->count;
  // The key is stored before the list is appended, so no list enters the pool without its
  // tokenizer at the same index.
  if (!set_ptr_array(pool->keys, at, t) || !append_taken_pool(p, list)) {
    free_token_list(list, t, list->owner);
    return nullptr;
  }
  return list;
}

void free_token_list_pool(token_list_pool* pool, uint32_t owner) {
  if (!pool || !last_release_pool(&pool->lists, (int32_t)owner)) return;
  object_pool* p = &pool->lists;
  // Lists are released under key 0, the owner they got from zeroed memory, each with its own
  // tokenizer.
  for (uint32_t i = 0; i < p->count; i++)
    free_token_list((token_list*)get_ptr_array(p->items, i), (tokenizer_o*)get_ptr_array(pool->keys, i), 0);
  // The keys go first: p is the start of the whole pool record, so freeing it also ends access to
  // pool->keys.
  free_array(pool->keys);
  free_record_pool(p);
}
