// The dictionary as an alph_o of type 9977.
#include "containers/alphabet/alph_o.h"
#include "automata/alp_dic_d143/alp_dic_d143.h"
#include "memory/mem/mem.h"
#include "base/dstring/d_string.h"
#include "base/stream/stream.h"

namespace {

inline alp_dic_d143* dic_of(alph_o* a) { return (alp_dic_d143*)a->impl; }

uint32_t size_cell(alph_o* a) { return dic_of(a)->next_id; }

// The value that comes back, such as the stored one of a known text, is dropped; this interface
// passes on ids only.
uint32_t add_cell(alph_o* a, const char* text) {
  uint32_t value = ALP_DIC_D143_DEFAULT_VALUE;
  return in_add_alp_dic_d143(&value, text, dic_of(a));
}

uint32_t find_cell(alph_o* a, const char* text, scratch_pool* pool) {
  return find_alp_dic_d143(nullptr, text, dic_of(a), pool);
}

uint32_t str_buf_cell(alph_o* a, char* buf, uint32_t n, uint32_t id) {
  uint32_t value;
  return get_str_buf_alp_dic_d143(buf, n, &value, id, dic_of(a));
}

uint32_t str_cell(alph_o* a, d_string* out, uint32_t id) { return get_str_alp_dic_d143(out, nullptr, id, dic_of(a)); }

void write_cell(alph_o* a, FILE* f) {
  write_header_stream(f, ALPH_OBJECT_WORD, ALPH_DICTIONARY);
  write_alp_dic_d143(f, dic_of(a));
}

uint32_t get_epsilon_cell(alph_o* a) { return dic_of(a)->epsilon_id; }

uint32_t set_epsilon_cell(alph_o* a, uint32_t value) {
  dic_of(a)->epsilon_id = value & 0xFFu;
  return 1;
}

uint32_t extend_cell(alph_o* a, uint32_t id, uint32_t letter) { return concat_letter_alp_dic_d143(dic_of(a), id, letter); }

uint32_t plus_cell(alph_o* a, uint32_t x, uint32_t y) { return common_prefix_alp_dic_d143(dic_of(a), x, y); }

uint32_t divide_cell(alph_o* a, uint32_t x, uint32_t y) { return remove_prefix_alp_dic_d143(dic_of(a), x, y); }

// Returns a itself, with no reference added, and null when the dictionary is not its own string
// alphabet.
alph_o* to_dictionary_cell(alph_o* a) { return dic_of(a)->string_output ? a : nullptr; }

int32_t check_cell(alph_o* a, void*, void*, void*) { return (int32_t)check_alp_dic_d143(dic_of(a)); }

// Two counts are at work: the wrapper's own, and the dictionary's, of which the wrapper gives back
// one reference when it goes. rm_alp_dic_d143 ignores a key that is not the dictionary's, so a
// dictionary under another owner survives.
void release_cell(alph_o* a, int32_t owner) {
  if (owner != a->owner) return;
  if (a->refcount <= 1) {
    rm_alp_dic_d143(dic_of(a), owner);
    free_mem(a);
  } else {
    a->refcount--;
  }
}

// Neither count is looked at, so no other holder of the wrapper or the dictionary may remain.
void free_cell(alph_o* a) {
  free_alp_dic_d143(dic_of(a));
  free_mem(a);
}

alph_o* copy_cell(alph_o* a, void*, void*, void*) {
  alp_dic_d143* copy = create_extendable_copy_alp_dic_143(dic_of(a));
  if (!copy) return nullptr;
  alph_o* c = init_alp_dic_d143(copy);
  // The copy still has count 0 and owner key 0 here, so this release frees it at once. On success
  // init_alp_dic_d143 has raised the count to 1 and the wrapper is its only holder.
  if (!c) rm_alp_dic_d143(copy, 0);
  return c;
}

int32_t lock_cell(alph_o* a) {
  lock_alp_dic_d143(dic_of(a));
  return 1;
}

int32_t unlock_cell(alph_o* a) {
  unlock_alp_dic_d143(dic_of(a));
  return 1;
}

}  // namespace

alph_o* init_alp_dic_d143(alp_dic_d143* d) {
  alph_o* a = new_alph_o();
  if (!a) return nullptr;
  a->type = ALPH_DICTIONARY;
  a->impl = d;
  a->size = size_cell;
  a->add = add_cell;
  a->find = find_cell;
  a->str_buf = str_buf_cell;
  a->str = str_cell;
  a->write = write_cell;
  a->get_epsilon = get_epsilon_cell;
  a->set_epsilon = set_epsilon_cell;
  a->extend = extend_cell;
  a->plus = plus_cell;
  a->divide = divide_cell;
  a->to_dictionary = to_dictionary_cell;
  a->check_struct = check_cell;
  a->release = release_cell;
  a->free = free_cell;
  a->create_extendable_copy = copy_cell;
  // Preparing the alphabet means locking it: new texts are refused until unlock_dictionary is
  // called.
  a->prepare = lock_cell;
  a->unlock_dictionary = unlock_cell;
  // Only a dictionary with owner key 0 is counted, which matches the release through an alphabet
  // of key 0.
  if (d->owner == 0) d->refcount++;
  return a;
}

void save_state_alph_o(alph_o* a) {
  // The type is tested before the cast because impl points to a dictionary only for this kind.
  if (a && a->type == ALPH_DICTIONARY) save_state_alp_dic_d143(dic_of(a));
}

void reset_alph_o(alph_o* a) {
  if (a && a->type == ALPH_DICTIONARY) reset_alp_dic_d143(dic_of(a));
}
