// alp_dic_d143: lookups, additions, the string operations, save and reset,
// extendable copies and the frozen form.
#include "automata/alp_dic_d143/alp_dic_d143.h"

#include <string.h>

#include "containers/hash/hash_string.h"
#include "containers/pool/destructor_registry.h"
#include "containers/pool/scratch_pool.h"
#include "containers/static_hash/static_hash_string.h"
#include "automata/alp_dic_d143/alp_dic_d143_internal.h"
#include "automata/at_l13/at_l13.h"
#include "automata/fsobject/fso_apply_trans.h"
#include "automata/fsobject/fsobject.h"
#include "automata/tr_d143/tr_d143.h"
#include "memory/mem/mem.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/dstring/d_string_io.h"
#include "base/error/error.h"
#include "base/stream/stream.h"

namespace {

constexpr uint32_t DEFAULT_EPSILON_LETTER = 48;
constexpr uint32_t RESULT_ROOM = 10;
constexpr uint32_t FIND_RESULT_ROOM = 100;
constexpr uint32_t BUILT_SCRATCH_ROOM = 100;
// Symbols, trie states and buffer bytes reserved per unit of capacity.
constexpr uint32_t ROOM_FACTOR = 10;
constexpr uint64_t SIZE_BASE = 128;
// Letters the separator of symbol bands of a fixed automaton.
constexpr char SYMBOL_SEPARATOR = ',';

// The product is taken in 64 bits, so a large capacity is capped instead of wrapping: 500000000
// units would need 5000000000 and gives 4294967294.
uint32_t room_for(uint32_t units) {
  uint64_t room = (uint64_t)units * ROOM_FACTOR;
  return room > UINT32_MAX - 1 ? UINT32_MAX - 1 : (uint32_t)room;
}

// The trie has a lower ceiling than the arrays, so its room is clipped again, to one below
// AT_L13_MAX_STATES.
uint32_t trie_room_for(uint32_t units) {
  uint32_t room = room_for(units);
  return room >= AT_L13_MAX_STATES ? AT_L13_MAX_STATES - 1 : room;
}

// The epsilon id is left out even when it lies below first_dynamic, because its text is "" and not
// a word of the fixed part. In a new dictionary first_dynamic is 0, so no id is fixed.
inline bool is_fixed(const alp_dic_d143* d, uint32_t id) { return id < d->first_dynamic && id != d->epsilon_id; }
// The first test also guards the subtraction: id - first_dynamic cannot wrap once id >=
// first_dynamic. The test against nb_dynamic keeps the index within the symbols counted in values
// and offsets.
inline bool is_dynamic(const alp_dic_d143* d, uint32_t id) {
  return id >= d->first_dynamic && id < d->next_id && id - d->first_dynamic < d->nb_dynamic;
}

// The trie state reached from the root by text's bytes, as far as transitions go;
// *read the bytes followed (the whole text when text[*read] is 0).
uint32_t walk_trie(const at_l13* trie, const uint8_t* text, uint64_t* read) {
  // The walk starts at state 0 without a check, so the trie must hold its root before any lookup.
  // An empty text stays there with *read 0.
  uint32_t s = 0;
  uint64_t i = 0;
  for (; text[i]; i++) {
    const at_l13_trans* t = trie->states[s].first;
    while (t && label_of_trans_at_l13(t->word) != text[i]) t = t->next;
    // A transition to a state outside the trie ends the walk just as a missing one does, so the
    // caller sees unread text and not a bad state number.
    if (!t || arr_state_of_trans_at_l13(t->word) >= trie->nb_states) break;
    s = arr_state_of_trans_at_l13(t->word);
  }
  *read = i;
  return s;
}

// The id ending at the trie state text leads to, or 100000000.
uint32_t trie_id(const alp_dic_d143* d, const char* text) {
  uint64_t read;
  uint32_t s = walk_trie(d->trie, (const uint8_t*)text, &read);
  // State values are id + 1, which leaves 0 for "no text ends here". With only "ab" stored, "a" is
  // read to its end but meets value 0 and is absent; "abc" stops with "c" unread and is absent
  // too.
  return text[read] || !d->trie->states[s].value ? QB_ABSENT : d->trie->states[s].value - 1;
}

// The fixed automaton's walker kept in a scratch pool: a reference on the automaton
// and one of its iterators, replaced when another automaton comes.
struct pool_walker {
  fsobject* fso;
  fso_iter* it;
};

// The iterator goes first because it is freed through the automaton, which may disappear with the
// release. The reference is given back only for owner key 0, the one case in which pool_iterator
// takes it.
void drop_walker(pool_walker* w) {
  if (!w->fso) return;
  if (w->it) w->fso->freeTransX(w->fso, w->it);
  if (w->fso->owner == 0 && w->fso->releaseFSO) w->fso->releaseFSO(w->fso, 0);
  w->fso = nullptr;
  w->it = nullptr;
}

void destroy_walker(void* object) {
  pool_walker* w = (pool_walker*)object;
  drop_walker(w);
  free_mem(w);
}

// The pool's iterator over fso (made on first use); null when no memory.
fso_iter* pool_iterator(scratch_pool* pool, fsobject* fso) {
  destructor_registry* r = pool->destructors;
  if (!r) return nullptr;
  pool_walker* w = (pool_walker*)get_destructor_registry(r, ALP_DIC_D143_POOL_SLOT);
  if (!w) {
    w = (pool_walker*)alloc_zeroed_mem(sizeof(pool_walker));
    if (!w) return nullptr;
    add_destructor_registry(r, ALP_DIC_D143_POOL_SLOT, w, destroy_walker);
    // Reading the slot back is how a failed registration is noticed. The walker then still belongs
    // to this function and must be freed here, as no destructor will do it.
    if (get_destructor_registry(r, ALP_DIC_D143_POOL_SLOT) != w) {
      free_mem(w);
      return nullptr;
    }
  }
  // The old walker is dropped before the new iterator is made. If getTransX fails, the registered
  // walker stays empty and the next call tries again.
  if (w->fso != fso) {
    drop_walker(w);
    fso_iter* it = fso->getTransX(fso);
    if (!it) return nullptr;
    // For owner key 0 the reference keeps the automaton alive as long as the pool holds its
    // iterator, so the pointer comparison above cannot match another automaton placed at a freed
    // address.
    if (fso->owner == 0) fso->refcount++;
    w->fso = fso;
    w->it = it;
  }
  return w->it;
}

// Looks text up in the fixed part: true on a hit, with *id and *value set. The
// transducer hits only on a terminal state; the automaton's hit is its word number + 1.
bool find_fixed(alp_dic_d143* d, const char* text, uint32_t* id, uint32_t* value, scratch_pool* pool) {
  // The transducer decides alone when it is present: a miss there returns at once and the
  // automaton is not asked. On a miss *id and *value stay as they were, since the sums go to
  // locals first.
  if (d->fixed_tr) {
    uint32_t sum, final_value;
    if (!accepts_tr_d143(&sum, &final_value, text, d->fixed_tr)) return false;
    *id = sum;
    *value = final_value;
    return true;
  }
  fsobject* fso = d->fixed_fso;
  if (!fso) return false;
  int_array* result = pool ? take_int_array_scratch_pool(pool) : new_int_array(FIND_RESULT_ROOM);
  fso_iter* it = pool ? pool_iterator(pool, fso) : fso->getTransX(fso);
  bool hit = false;
  // Word numbers start at 0 and ids at 1, so word 0 becomes id 1; get_str_alp_dic_d143 takes the 1
  // off again before asking for the word.
  if (result && it && apply_trans_sum_fso(result, fso, 0, 1, text, SYMBOL_SEPARATOR, it, nullptr)) {
    *id = (uint32_t)get_int_array(result, 0) + 1;
    *value = 0;
    hit = true;
  }
  // Pool and heap must not be mixed: a pool array is recycled and the pool's iterator stays with
  // its walker, while without a pool both were made for this call and are freed.
  if (pool) {
    if (result) recycle_int_array_scratch_pool(pool, result);
  } else {
    free_array(result);
    if (it) fso->freeTransX(fso, it);
  }
  return hit;
}

// The fixed lookup of an addition: the dictionary's own result array, a fresh iterator.
bool find_fixed_for_add(alp_dic_d143* d, const char* text, uint32_t* id, uint32_t* value) {
  // With a transducer, or no fixed part, find_fixed returns before it allocates an array, so the
  // null pool costs nothing. Only the automaton case below needs d->result, which makes additions
  // unfit to run in parallel on one dictionary.
  if (d->fixed_tr || !d->fixed_fso) return find_fixed(d, text, id, value, nullptr);
  fsobject* fso = d->fixed_fso;
  fso_iter* it = fso->getTransX(fso);
  bool hit = false;
  if (it && apply_trans_sum_fso(d->result, fso, 0, 1, text, SYMBOL_SEPARATOR, it, nullptr)) {
    *id = (uint32_t)get_int_array(d->result, 0) + 1;
    *value = 0;
    hit = true;
  }
  if (it) fso->freeTransX(fso, it);
  return hit;
}

// Adds a new symbol whose text continues from trie state s after read bytes; its id.
uint32_t add_symbol(alp_dic_d143* d, const char* text, uint32_t s, uint64_t read, uint32_t value) {
  at_l13* trie = d->trie;
  // Tells whether the text needs new trie states, which is false for "a" once "ab" is stored. It
  // matters only for the offset of a text added while the buffer length is 0.
  bool created = text[read] != 0;
  for (const uint8_t* p = (const uint8_t*)text + read; *p; p++) {
    // add_state_atl13 returns the new number of states, 0 on failure, so the new state is count -
    // 1. States left by an addition that fails halfway keep value 0 and lookups do not take them
    // for symbols.
    uint32_t count = add_state_atl13(trie);
    if (!count || !add_trans_at_l13(trie, s, *p, count - 1)) return QB_ABSENT;
    s = count - 1;
  }
  uint32_t id = d->next_id, index = id - d->first_dynamic;
  uint64_t len = d->strings->len;
  // With length 2 after "ab" the next text records 3, just past the NUL. The empty text of a new
  // dictionary creates no state and records 1, and the first text after it, which does create
  // states, records 0.
  uint64_t offset = created && len == 0 ? 0 : len + 1;
  // The recorded offset always lies inside the buffer, even where the text was placed before it.
  if (offset > UINT32_MAX || !reserve_d_string(d->strings, offset + 1) ||
      !set_int_array(d->values, index, (int32_t)value) || !set_int_array(d->offsets, index, (int32_t)offset))
    return QB_ABSENT;
  // The symbol becomes visible only here, after the checked steps: a failure above leaves next_id
  // and nb_dynamic alone, and the next addition reuses the same index. Both counters move together
  // because is_dynamic tests both.
  trie->states[s].value = id + 1;
  d->next_id++;
  d->nb_dynamic++;
  append_item_d_string(d->strings, text);
  return id;
}

// Addition without the lock report: the id of text, added when absent (and allowed).
uint32_t add_text(alp_dic_d143* d, const char* text, uint32_t* value, uint32_t new_value, bool may_add) {
  // The fixed part is asked before the trie, as in find_alp_dic_d143, so a text gets the same id
  // from both. The state and byte count of the trie walk are handed to add_symbol, which continues
  // from there without a second walk.
  uint32_t id, found_value;
  if (find_fixed_for_add(d, text, &id, &found_value)) {
    if (value) *value = found_value;
    return id;
  }
  uint64_t read;
  uint32_t s = walk_trie(d->trie, (const uint8_t*)text, &read);
  if (!text[read] && d->trie->states[s].value) {
    id = d->trie->states[s].value - 1;
    if (value && is_dynamic(d, id)) *value = (uint32_t)get_int_array(d->values, id - d->first_dynamic);
    return id;
  }
  if (!may_add) return QB_ABSENT;
  return add_symbol(d, text, s, read, new_value);
}

// The text of an id into out (reset first); false for an id without text.
bool text_of(d_string* out, alp_dic_d143* d, uint32_t id) {
  // The reset is needed because get_str_alp_dic_d143 leaves its output untouched for an unknown
  // id. Its results 0 and 1 both count as success.
  reset_d_string(out);
  return get_str_alp_dic_d143(out, nullptr, id, d) != QB_ABSENT;
}

}  // namespace

const char* dynamic_text_alp_dic_d143(const alp_dic_d143* d, uint32_t i) {
  uint32_t offset = (uint32_t)get_int_array(d->offsets, i);
  // The bound is the capacity and not the length, since a recorded offset may be length + 1, as 1
  // is for the empty text in an empty buffer.
  return offset < d->strings->capacity ? d->strings->buf + offset : "";
}

alp_dic_d143* new_parts_alp_dic_d143(uint32_t trie_room, uint32_t array_room, uint32_t buffer_room,
                                     uint32_t scratch_room) {
  // Zeroed memory supplies the other defaults: unlocked, not borrowed, not saved, epsilon id 0 and
  // both id limits 0. The reference count starts at 0 too; the first holder raises it.
  alp_dic_d143* d = (alp_dic_d143*)alloc_zeroed_mem(sizeof(alp_dic_d143));
  if (!d) return nullptr;
  d->epsilon_letter = DEFAULT_EPSILON_LETTER;
  d->result = new_int_array(RESULT_ROOM);
  d->trie = init_at_l13(trie_room);
  d->values = new_int_array(array_room);
  d->offsets = new_int_array(array_room);
  d->strings = new_d_string(buffer_room);
  d->scratch[0] = new_d_string(scratch_room);
  d->scratch[1] = new_d_string(scratch_room);
  // The root state is added last, once the trie is known to exist, because walk_trie reads state 0
  // unconditionally.
  if (!d->result || !d->trie || !d->values || !d->offsets || !d->strings || !d->scratch[0] || !d->scratch[1] ||
      !add_state_atl13(d->trie)) {
    free_parts_alp_dic_d143(d);
    return nullptr;
  }
  return d;
}

void free_parts_alp_dic_d143(alp_dic_d143* d) {
  if (!d) return;
  free_d_string(d->scratch[0]);
  free_d_string(d->scratch[1]);
  free_d_string(d->strings);
  free_array(d->offsets);
  free_array(d->values);
  release_at_l13(d->trie, 0);
  // An extendable copy takes no reference on the fixed part, so releasing it here would take away
  // one that belongs to the source dictionary.
  if (!d->borrowed) {
    release_or_destroy_fso(d->fixed_fso);
    release_tr_d143(d->fixed_tr, 0);
  }
  free_array(d->result);
  free_mem(d);
}

alp_dic_d143* new_alp_dic_d143(uint32_t capacity) {
  alp_dic_d143* d =
      new_parts_alp_dic_d143(trie_room_for(capacity), room_for(capacity), room_for(capacity), BUILT_SCRATCH_ROOM);
  if (!d) return nullptr;
  uint32_t value = ALP_DIC_D143_DEFAULT_VALUE;
  // Adding "" first gives it id 0, which is also the epsilon id, and sets the root's value to 1.
  // save_state_alp_dic_d143 recognises this state later.
  if (in_add_alp_dic_d143(&value, "", d) == QB_ABSENT) {
    free_parts_alp_dic_d143(d);
    return nullptr;
  }
  return d;
}

uint32_t in_add_alp_dic_d143(uint32_t* value, const char* text, alp_dic_d143* d) {
  // The report comes before the lookup, so it appears even for a text that is already known.
  if (d->locked) {
    // A shared alphabet stays as it is: known texts keep their ids, new ones get none.
    REPORT_ERROR(ERR_ERROR, "Alphabet is locked, modification not authorized\n");
    return add_text(d, text, value, 0, false);
  }
  // *value is read before the call and passed by value, so add_text can overwrite it with a known
  // symbol's value without disturbing the one meant for a new symbol.
  return add_text(d, text, value, value ? *value : ALP_DIC_D143_DEFAULT_VALUE, true);
}

uint32_t find_alp_dic_d143(uint32_t* value, const char* text, alp_dic_d143* d, scratch_pool* pool) {
  uint32_t id, found_value;
  if (find_fixed(d, text, &id, &found_value, pool)) {
    if (value) *value = found_value;
    return id;
  }
  id = trie_id(d, text);
  if (id == QB_ABSENT) return QB_ABSENT;
  if (value && is_dynamic(d, id)) *value = (uint32_t)get_int_array(d->values, id - d->first_dynamic);
  return id;
}

uint32_t get_str_alp_dic_d143(d_string* out, uint32_t* value, uint32_t id, alp_dic_d143* d) {
  // This test must come first: in a new dictionary id 0 is also dynamic, with stored value 5, yet
  // as the epsilon id it answers "" with value 1.
  if (id == d->epsilon_id) {
    reset_d_string(out);
    if (value) *value = 1;
    return 0;
  }
  // *value is not written for a fixed id, so a caller that needs one must set it beforehand.
  if (is_fixed(d, id)) {
    // Only a numbering automaton names its words; a transducer alone has no text for them.
    if (!d->fixed_fso || !nb_to_dstring_fso(out, id - 1, d->fixed_fso, 1, 0)) return QB_ABSENT;
    return 0;
  }
  if (!is_dynamic(d, id)) return QB_ABSENT;
  uint32_t i = id - d->first_dynamic;
  set_d_string(out, dynamic_text_alp_dic_d143(d, i));
  if (value) *value = (uint32_t)get_int_array(d->values, i);
  return 1;
}

// The text passes through scratch[0], so two threads must not call this on one dictionary.
// Truncation is not signalled: a 5-byte text with capacity 4 gives 3 bytes and a NUL. Capacity 0
// writes nothing and still returns the result.
uint32_t get_str_buf_alp_dic_d143(char* buffer, uint32_t capacity, uint32_t* value, uint32_t id, alp_dic_d143* d) {
  if (id >= d->next_id && id != d->epsilon_id) return QB_ABSENT;
  d_string* text = d->scratch[0];
  uint32_t result = get_str_alp_dic_d143(text, value, id, d);
  if (result == QB_ABSENT) return QB_ABSENT;
  if (capacity) {
    uint64_t n = text->len < capacity - 1 ? text->len : capacity - 1;
    memcpy(buffer, text->buf, n);
    buffer[n] = 0;
  }
  return result;
}

uint32_t concat_letter_alp_dic_d143(alp_dic_d143* d, uint32_t id, uint32_t letter) {
  if (letter == d->epsilon_letter) return id;
  d_string* text = d->scratch[0];
  if (!text_of(text, d, id)) return QB_ABSENT;
  append_char_d_string(text, (char)letter);
  // The text is added straight from the scratch string; this holds because an addition writes to
  // the trie, the arrays and the string buffer but not to the scratch strings.
  return in_add_alp_dic_d143(nullptr, text->buf, d);
}

uint32_t common_prefix_alp_dic_d143(alp_dic_d143* d, uint32_t a, uint32_t b) {
  if (a == d->epsilon_id || b == d->epsilon_id) return d->epsilon_id;
  d_string* ta = d->scratch[0];
  d_string* tb = d->scratch[1];
  if (!text_of(ta, d, a) || !text_of(tb, d, b)) return QB_ABSENT;
  uint64_t i = 0;
  while (ta->buf[i] && ta->buf[i] == tb->buf[i]) i++;
  // When one text ends first it is itself the prefix, and its id is returned without an addition.
  // Equal texts give a.
  if (!ta->buf[i]) return a;
  if (!tb->buf[i]) return b;
  // For "abc" and "abd" i is 2 and "ab" is looked up or added. The NUL must be written because the
  // addition reads up to it and ignores the length.
  set_len_d_string(ta, i);
  ta->buf[i] = 0;
  return in_add_alp_dic_d143(nullptr, ta->buf, d);
}

// The first argument is the prefix and the second the whole text: "ab" and "abcd" give the id of
// "cd", which is added if it is new.
uint32_t remove_prefix_alp_dic_d143(alp_dic_d143* d, uint32_t a, uint32_t b) {
  if (a == d->epsilon_id) return b;
  d_string* ta = d->scratch[0];
  d_string* tb = d->scratch[1];
  if (!text_of(ta, d, a) || !text_of(tb, d, b)) return QB_ABSENT;
  if (ta->len > tb->len || memcmp(ta->buf, tb->buf, ta->len) != 0) return QB_ABSENT;
  return in_add_alp_dic_d143(nullptr, tb->buf + ta->len, d);
}

void lock_alp_dic_d143(alp_dic_d143* d) { d->locked = 1; }

void unlock_alp_dic_d143(alp_dic_d143* d) { d->locked = 0; }

void save_state_alp_dic_d143(alp_dic_d143* d) {
  // Only the first call counts, since nothing here sets the state back to ALP_DIC_NOT_SAVED.
  if (d->saved_state != ALP_DIC_NOT_SAVED) return;
  if (d->nb_dynamic == 0)
    d->saved_state = ALP_DIC_SAVED_EMPTY;
  else if (d->nb_dynamic == 1 && d->strings->len == 0 && d->trie->nb_states && d->trie->states[0].value == 1)
    d->saved_state = ALP_DIC_SAVED_EPSILON;
  else
    d->saved_state = ALP_DIC_SAVED_OTHER;
}

void reset_alp_dic_d143(alp_dic_d143* d) {
  uint32_t state = d->saved_state;
  if (state != ALP_DIC_SAVED_EMPTY && state != ALP_DIC_SAVED_EPSILON) return;
  // A trie with nothing but its root has gained no nonempty text, so there is nothing to undo.
  if (d->trie->nb_states <= 1) return;
  clear_at_l13(d->trie);
  // Clearing removes the root as well, and walk_trie cannot start without it.
  if (!add_state_atl13(d->trie)) return;
  if (state == ALP_DIC_SAVED_EMPTY) {
    d->nb_dynamic = 0;
    // Lowering next_id hands the same ids out again, so ids given after the save must not be kept
    // across a reset. Their entries in values and offsets are overwritten as the indexes come back
    // into use.
    d->next_id = d->first_dynamic;
  } else {
    d->nb_dynamic = 1;
    // Value 1 stands for id 0, the only id the saved state 2 accepts for the empty text. Its
    // entries at index 0 were never overwritten, so they need no repair.
    d->trie->states[0].value = 1;
    d->next_id = d->first_dynamic + 1;
  }
}

alp_dic_d143* create_extendable_copy_alp_dic_143(alp_dic_d143* d) {
  if (d->next_id != d->first_dynamic) {
    REPORT_ERROR(ERR_ERROR, "Operation not possible\n");
    return nullptr;
  }
  // A source of size 500 gives a trie room of 5000 unless the state limit is lower; the first new
  // symbol gets id 500 and index 0.
  alp_dic_d143* c = new_parts_alp_dic_d143(trie_room_for(d->next_id), room_for(d->next_id), room_for(d->next_id),
                                           BUILT_SCRATCH_ROOM);
  if (!c) return nullptr;
  // The copy shares the fixed part without counting it, so d, or another holder of that part, must
  // outlive the copy.
  c->borrowed = 1;
  c->fixed_tr = d->fixed_tr;
  c->fixed_fso = d->fixed_fso;
  c->next_id = d->next_id;
  c->first_dynamic = d->first_dynamic;
  return c;
}

static_hash_string* to_static_hash_string_alp_dic_d143(alp_dic_d143* d) {
  hash_string* table = new_hash_string(d->next_id + 1, 0);
  d_string* text = new_d_string(100);
  static_hash_string* frozen = nullptr;
  if (table && text) {
    enable_ids_hash_string(table);
    for (uint32_t id = 0; id < d->next_id; id++) {
      // Without the reset, an id that has no text would be entered under the text of the id before
      // it.
      reset_d_string(text);
      get_str_alp_dic_d143(text, nullptr, id, d);
      set_hash_string(table, text->buf, id);
    }
    frozen = new_static_hash_string(table);
  }
  free_d_string(text);
  release_hash_string(table, 0);
  return frozen;
}

uint32_t check_alp_dic_d143(alp_dic_d143* d) {
  if (d->fixed_fso) assert_fso_x(d->fixed_fso);
  assert_struct_at_l13(d->trie);
  // Both arrays are indexed by dynamic symbol number, so each needs at least nb_dynamic entries. A
  // shortfall shows only in the report, not in the result.
  if (d->values->size < d->nb_dynamic || d->offsets->size < d->nb_dynamic)
    REPORT_ERROR(ERR_ERROR, "Incorrect type\n");
  return 1;
}

uint64_t size_alp_dic_d143(alp_dic_d143* d) {
  uint64_t n = SIZE_BASE;
  // A borrowed transducer is counted too, so summing a dictionary and its copies counts it several
  // times.
  if (d->fixed_tr) n += image_size_tr_d143(d->fixed_tr);
  n += image_size_at_l13(d->trie);
  n += get_serialized_size_int_array(d->values) + get_serialized_size_int_array(d->offsets);
  n += size_serialized_d_string(d->strings) + size_serialized_d_string(d->scratch[0]) +
       size_serialized_d_string(d->scratch[1]);
  return n;
}

void rm_alp_dic_d143(alp_dic_d143* d, int32_t owner) {
  if (!d || owner != d->owner) return;
  // Counts 0 and 1 both free, so a dictionary that no holder has counted yet can be released
  // directly.
  if (d->refcount > 1) {
    d->refcount--;
    return;
  }
  free_parts_alp_dic_d143(d);
}

void free_alp_dic_d143(alp_dic_d143* d) {
  if (!d) return;
  REPORT_ERROR(ERR_WARNING, "Call rm_alp_dic_d143() instead.\n");
  free_parts_alp_dic_d143(d);
}
