// Paths spelling a bag of words: a product of the source with the lists of
// words used, interned as value lists.
#include "automata/fsobject/fso_paths_with_words.h"

#include "containers/hash/hash_lset.h"
#include "automata/fso_props/fso_props.h"
#include "automata/fsobject/fso_prune.h"
#include "automata/fsobject/fso_walk.h"
#include "automata/fsobject/fsobject.h"
#include "base/array/int_array.h"
#include "base/stream/stream.h"

namespace {

// The id of the pair (state, the key's list) written into key from index 1
// on (count entries), a new one getting a new state of dst; 100000000 when
// it cannot be stored.
uint32_t intern(fsobject* dst, hash_lset* table, int_array* key, uint32_t state, uint32_t count) {
  key->items[0] = (int32_t)state;
  key->items[count + 1] = (int32_t)QB_LIST_END;
  uint32_t known = table->set_count;
  uint32_t id = add_set_hash_lset(table, (const uint32_t*)key->items);
  if (id != QB_ABSENT && id >= known) dst->addState(dst);
  return id;
}

}  // namespace

uint32_t paths_with_words_fso(fsobject* dst, fsobject* src, const uint32_t* words, uint32_t n, uint32_t mode,
                              hash_lset* table, int_array* scratch1, int_array* scratch2, fso_iter* iterator) {
  dst->clearFSO(dst);
  dst->setAlph(dst, 0, src->getAlph(src, 0));
  clear_hash_lset(table);
  uint32_t dim = src->spaceDim(src), local[FSO_LOCAL_BANDS], result = 0;
  uint32_t* labels = labels_fso(local, dim);
  // A key is the state, at most n word indices or the all-used mark, and the end mark.
  if (!labels || !reserve_exact_int_array(scratch1, n + 3)) {
    if (labels) free_labels_fso(labels, local);
    return 0;
  }
  int_array* key = scratch1;
  key->items[1] = (int32_t)QB_ABSENT;
  intern(dst, table, key, 0, n ? 0 : 1);
  for (uint32_t i = 0; i < table->set_count; i++) {
    const uint32_t* pair = get_set_hash_lset(scratch2, table, i);
    if (!pair) break;
    uint32_t s = pair[0], used = 0;
    while (pair[1 + used] != QB_LIST_END) used++;
    bool all = used == 1 && pair[1] == QB_ABSENT;
    if (all) {
      if (uint32_t type = src->stateType(src, s)) {
        dst->setStateType(dst, i, type);
        result = 1;
      }
      if (mode != 2) continue;
    }
    for (fso_iter* t = src->firstTransX(src, iterator, s); t; t = src->nextTransX(src, t)) {
      src->labelsX(src, labels, t);
      uint32_t arrival = src->arrStateX(src, t), count = 1;
      // get_set_hash_lset refills scratch2 only for the next pair, so pair stays valid here.
      if (all) {
        key->items[1] = (int32_t)QB_ABSENT;
      } else {
        uint32_t j = 0;
        for (; j < n; j++) {
          if (words[j] != labels[0]) continue;
          uint32_t k = 0;
          while (k < used && pair[1 + k] != j) k++;
          if (k == used) break;
        }
        if (j == n && mode != 2) continue;
        for (uint32_t k = 0; k < used; k++) key->items[1 + k] = (int32_t)pair[1 + k];
        count = used;
        if (j < n) {
          key->items[1 + used] = (int32_t)j;
          count = used + 1;
          if (count == n) {
            key->items[1] = (int32_t)QB_ABSENT;
            count = 1;
          }
        }
      }
      uint32_t id = intern(dst, table, key, arrival, count);
      if (id != QB_ABSENT) dst->addTrans(dst, i, labels, id);
    }
  }
  free_labels_fso(labels, local);
  fso_props* p = dst->props(dst);
  p->trimmed = p->tree = p->minimal = p->deterministic = FSO_UNKNOWN;
  p->acyclic = mode == 2 ? src->props(src)->acyclic : (uint8_t)FSO_YES;
  p->epsilon_trans = FSO_NO;
  prune_fso_buff(nullptr, dst, scratch1, 1);
  return result;
}
