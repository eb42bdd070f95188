// attr_store: string attributes, name lists and pair values of many nodes.
#include "containers/attr_tree/attr_store.h"

#include <string.h>

#include "containers/hash/hash_lset.h"
#include "containers/hash/hash_string.h"
#include "memory/mem/mem.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "base/static_tables/id_table.h"

namespace {

constexpr uint32_t ABSENT = 100000000;
constexpr uint32_t KEY_HINT = 2777;
constexpr uint32_t PAIR_SIZE = 2777;
constexpr uint32_t PAIR_ROOM = 100;
constexpr uint32_t LIST_ROOM = 10;
// Node ids below this keep their name-list id and their attribute indexes in
// arrays (a tree's ids are dense from 0); larger ones in K2 and K1.
constexpr uint32_t ARRAY_IDS = 65536;
// A node's attributes beyond this many go to K1: lookups along the chain
// stay short whatever a node holds.
constexpr uint32_t CHAIN_MAX = 16;

// The store as allocated: the public record, then what only this file sees.
// A tree's node gets and finds its name list and its attributes without
// hashing its id or the names: a node has few attributes, and a request
// tree sets some ten per line.
struct store_parts {
  attr_store pub;
  int_array* lists;     // node id below ARRAY_IDS -> name-list id + 1, 0 for none
  int_array* heads;     // node id below ARRAY_IDS -> its newest attribute index + 1, 0 for none
  int_array* older;     // attribute index -> the same node's previous one + 1, 0 for none
  uint32_t lists_used;  // entries of lists and heads that may be set: cleared up to it
  uint32_t lists_off;   // 1 after a store into the arrays failed: new entries go to K1 and K2 until cleared
  uint32_t list_count;  // name-list ids handed out
};

inline store_parts* parts_of(attr_store* s) { return (store_parts*)s; }

// set_int_array with the store in range done in place: a request tree sets
// some ten attributes per line, each storing into two of these arrays.
inline bool put_int(int_array* a, uint32_t index, int32_t value) {
  if (index < a->size) {
    a->items[index] = value;
    return true;
  }
  return set_int_array(a, index, value) != nullptr;
}

// The node id as the 4 bytes the store keys it by, low byte first.
inline void node_bytes(uint32_t node, uint8_t out[4]) {
  out[0] = (uint8_t)node;
  out[1] = (uint8_t)(node >> 8);
  out[2] = (uint8_t)(node >> 16);
  out[3] = (uint8_t)(node >> 24);
}

// The node's name-list id, or 100000000.
uint32_t list_of(uint32_t node, attr_store* s) {
  store_parts* x = parts_of(s);
  if (node < ARRAY_IDS) {
    uint32_t entry = (uint32_t)get_int_array(x->lists, node);
    if (entry) return entry - 1;
    if (!x->lists_off) return ABSENT;
  }
  uint8_t key[4];
  node_bytes(node, key);
  return find_bytes_hash_string(key, 4, s->k2);
}

// The number of names the node's list holds (0 for none).
inline uint32_t names_in(uint32_t list, attr_store* s) {
  return list == ABSENT ? 0 : get_count_id_table(list, s->name_lists);
}

// The attribute index of (node, name), or 100000000.
uint32_t index_of(attr_store* s, uint32_t node, const char* name) {
  store_parts* x = parts_of(s);
  if (node < ARRAY_IDS) {
    // Indexes fall along a chain: it ends.
    for (uint32_t a = (uint32_t)get_int_array(x->heads, node); a; a = (uint32_t)get_int_array(x->older, a - 1))
      if (strcmp(get_d_strings(nullptr, s->names, a - 1), name) == 0) return a - 1;
    // Entered in K1 only after a failed store or past the chain's length.
    if (!x->lists_off && names_in(list_of(node, s), s) < CHAIN_MAX) return ABSENT;
  }
  return find_num_hash_string(node, name, s->k1);
}

// Enters (node, name) -> index, the name already at index in names; held is
// the number of attributes the node had before.
void enter_index(attr_store* s, uint32_t node, const char* name, uint32_t index, uint32_t held) {
  store_parts* x = parts_of(s);
  if (node < ARRAY_IDS && !x->lists_off && held < CHAIN_MAX) {
    int32_t head = get_int_array(x->heads, node);
    if (put_int(x->older, index, head) && put_int(x->heads, node, (int32_t)index + 1)) {
      if (node >= x->lists_used) x->lists_used = node + 1;
      return;
    }
    x->lists_off = 1;
  }
  set_num_hash_string(s->k1, node, name, index);
}

// Gives the node the list id; false when no memory.
bool enter_list(attr_store* s, uint32_t node, uint32_t list) {
  store_parts* x = parts_of(s);
  if (node < ARRAY_IDS && !x->lists_off) {
    if (put_int(x->lists, node, (int32_t)(list + 1))) {
      if (node >= x->lists_used) x->lists_used = node + 1;
      return true;
    }
    x->lists_off = 1;
  }
  uint8_t key[4];
  node_bytes(node, key);
  uint32_t before = s->k2->count;
  return set_bytes_hash_string(s->k2, key, 4, list) != before;
}

void free_parts(attr_store* s) {
  if (s->names) free_d_strings(s->names, s->names->owner);
  if (s->values) free_d_strings(s->values, s->values->owner);
  free_hash_string(s->k1);
  free_hash_lpair(s->p1);
  free_array(s->p1_keys);
  free_array(s->p1_values);
  free_hash_lpair(s->p2);
  free_array(s->p2_keys);
  if (s->p2_texts) free_d_strings(s->p2_texts, s->p2_texts->owner);
  free_hash_string(s->k2);
  free_array(s->scratch);
  free_id_table(s->name_lists);
  free_array(parts_of(s)->lists);
  free_array(parts_of(s)->heads);
  free_array(parts_of(s)->older);
  free_mem(s);
}

bool make_p1(attr_store* s) {
  if (s->p1) return true;
  s->p1_keys = new_int_array(PAIR_ROOM);
  s->p1_values = new_int_array(PAIR_ROOM);
  s->p1 = new_hash_lpair(PAIR_SIZE);
  if (s->p1 && s->p1_keys && s->p1_values) return true;
  free_hash_lpair(s->p1);
  free_array(s->p1_keys);
  free_array(s->p1_values);
  s->p1 = nullptr;
  s->p1_keys = s->p1_values = nullptr;
  return false;
}

bool make_p2(attr_store* s) {
  if (s->p2) return true;
  s->p2_keys = new_int_array(PAIR_ROOM);
  s->p2_texts = new_d_strings(PAIR_ROOM);
  s->p2 = new_hash_lpair(PAIR_SIZE);
  if (s->p2 && s->p2_keys && s->p2_texts) return true;
  free_hash_lpair(s->p2);
  free_array(s->p2_keys);
  if (s->p2_texts) free_d_strings(s->p2_texts, s->p2_texts->owner);
  s->p2 = nullptr;
  s->p2_keys = nullptr;
  s->p2_texts = nullptr;
  return false;
}

}  // namespace

attr_store* new_attr_store(void) {
  store_parts* x = (store_parts*)alloc_zeroed_mem(sizeof(store_parts));
  if (!x) return nullptr;
  attr_store* s = &x->pub;
  x->lists = new_int_array(LIST_ROOM);
  x->heads = new_int_array(LIST_ROOM);
  x->older = new_int_array(LIST_ROOM);
  s->names = new_d_strings(LIST_ROOM);
  s->values = new_d_strings(LIST_ROOM);
  s->k1 = new_hash_string(KEY_HINT, 0);
  s->k2 = new_hash_string(KEY_HINT, 0);
  s->scratch = new_int_array(LIST_ROOM);
  s->name_lists = new_id_table(0);
  if (!x->lists || !x->heads || !x->older || !s->names || !s->values || !s->k1 || !s->k2 || !s->scratch || !s->name_lists) {
    free_parts(s);
    return nullptr;
  }
  return s;
}

int32_t set_attribute_attr_store(attr_store* s, uint32_t node, const char* name, const char* value) {
  if (!name) return 0;
  uint32_t list = list_of(node, s);
  // A node gets its name list with its first attribute: without one it has
  // none, and the longer (node, name) key need not be looked up.
  uint32_t index = list == ABSENT ? ABSENT : index_of(s, node, name);
  if (index == ABSENT) {
    index = s->name_count;
    // The value goes in before the name is entered: a value refused for want
    // of memory must not leave the name behind with an empty value.
    if (!set_d_strings(s->values, index, value ? value : "") || !set_d_strings(s->names, index, name)) return 0;
    enter_index(s, node, name, index, names_in(list, s));
    s->name_count++;
    if (list == ABSENT) {
      list = parts_of(s)->list_count;
      if (enter_list(s, node, list)) parts_of(s)->list_count++;
    }
    put_id_table(s->name_lists, list, (uint32_t)strlen(name) + 1, name);
    return 1;
  }
  return set_d_strings(s->values, index, value ? value : "");
}

int32_t get_attribute_attr_store(d_string* out, uint32_t node, const char* name, attr_store* s) {
  if (!name) return 0;
  uint32_t index = index_of(s, node, name);
  if (index == ABSENT) return 0;
  set_d_string(out, get_d_strings(nullptr, s->values, index));
  return 1;
}

int32_t set_pair_attr_store(attr_store* s, uint32_t a, uint32_t b, uint32_t c) {
  if (!make_p1(s)) return 0;
  uint32_t id = add_pair_hash_lpair(s->p1, a, b);
  if (id == ABSENT) return 0;
  if (!set_int_array(s->p1_keys, id, (int32_t)b) || !set_int_array(s->p1_values, id, (int32_t)c)) return 0;
  return 1;
}

uint32_t get_pair_attr_store(uint32_t a, uint32_t b, attr_store* s) {
  if (!s->p1) return ABSENT;
  uint32_t id = find_pair_hash_lpair(s->p1, a, b);
  if (id == ABSENT) return ABSENT;
  return (uint32_t)get_int_array(s->p1_values, id);
}

int32_t set_string_pair_attr_store(attr_store* s, uint32_t a, uint32_t b, const char* text) {
  if (!make_p2(s)) return 0;
  uint32_t id = add_pair_hash_lpair(s->p2, a, b);
  if (id == ABSENT) return 0;
  if (!set_int_array(s->p2_keys, id, (int32_t)b)) return 0;
  return set_d_strings(s->p2_texts, id, text ? text : "");
}

int32_t get_string_pair_attr_store(d_string* out, uint32_t a, uint32_t b, attr_store* s) {
  if (!s->p2) return 0;
  uint32_t id = find_pair_hash_lpair(s->p2, a, b);
  if (id == ABSENT) return 0;
  set_d_string(out, get_d_strings(nullptr, s->p2_texts, id));
  return 1;
}

uint32_t count_names_attr_store(uint32_t node, attr_store* s) {
  uint32_t list = list_of(node, s);
  return list == ABSENT ? 0 : get_count_id_table(list, s->name_lists);
}

int32_t get_name_attr_store(d_string* out, uint32_t node, uint32_t i, attr_store* s) {
  // Only the node's own list answers: names[i] belongs to whichever node set
  // attribute index i, usually another one.
  uint32_t list = list_of(node, s);
  uint32_t count = list == ABSENT ? 0 : get_count_id_table(list, s->name_lists);
  if (i >= count) {
    set_d_string(out, "");
    return 0;
  }
  // The table gives the newest entry first; the list is read first set first.
  uint32_t size = get_id_table(out, list, count - 1 - i, s->name_lists);
  if (size == 0) {
    set_d_string(out, "");
    return 0;
  }
  out->buf[size - 1] = 0;  // entries hold their NUL; this only guards a short one
  set_len_d_string(out, strlen(out->buf));
  return out->len ? 1 : 0;
}

void clear_attr_store(attr_store* s) {
  s->name_count = 0;
  clear_hash_string(s->k1);
  if (s->p1) clear_hash_lpair(s->p1);
  if (s->p2) clear_hash_lpair(s->p2);
  clear_hash_string(s->k2);
  store_parts* x = parts_of(s);
  int_array* cleared[2] = {x->lists, x->heads};
  for (int_array* a : cleared) {
    uint32_t n = x->lists_used < a->size ? x->lists_used : a->size;
    if (n) memset(a->items, 0, (size_t)n * sizeof(int32_t));
  }
  x->lists_used = 0;
  x->lists_off = 0;
  x->list_count = 0;
  reset_id_table(s->name_lists);
  clear_d_strings(s->names);
  clear_d_strings(s->values);
  if (s->p1_keys) clear_int_array(s->p1_keys);
  if (s->p1_values) clear_int_array(s->p1_values);
  if (s->p2_keys) clear_int_array(s->p2_keys);
  if (s->p2_texts) clear_d_strings(s->p2_texts);
  clear_int_array(s->scratch);
}

void release_attr_store(attr_store* s, int32_t owner) {
  if (!s || owner != s->owner) return;
  if (s->refcount < 2)
    free_parts(s);
  else
    s->refcount--;
}
