// hntagger: the tag vocabulary (tag set, tag classes) and the tokenizer swap.
#include "containers/alphabet/alph_o.h"
#include "tokenizers/aut_tokenizer/word_list_tokenizer.h"
#include "containers/hash/hash_string.h"
#include "containers/static_hash/static_hash_long.h"
#include "base/array/int_array.h"
#include "base/dstring/d_string.h"
#include "base/stream/stream.h"
#include "tagging/hntagger/hntagger.h"
#include "tagging/hntagger/hntagger_tag.h"
#include "tokenizers/tokenizer_o/tokenizer_ops.h"
#include "unicode/u_tokenizer_o/tokenizer_o.h"

namespace {

// Ends each id list, so readers stop at this value and not at the array's size.
constexpr uint32_t LIST_END = 100000001;

uint32_t symbol(alph_o* a, const char* name) { return a && a->find ? a->find(a, name, nullptr) : QB_ABSENT; }

}  // namespace

// Returns a new set that the caller frees, or null when the model has no alphabet that can name
// its ids.
hash_string* get_tag_set_hntagger(hntagger* h) {
  if (!h || !h->dic || !h->dic->alph || !h->dic->alph->str) return nullptr;
  hntagger_dic* d = h->dic;
  hash_string* set = new_hash_string(251, 0);
  d_string* name = new_d_string(32);
  if (!set || !name) {
    if (set) free_hash_string(set);
    free_d_string(name);
    return nullptr;
  }
  // The bound is inclusive: a highest_tag of 12 visits 13 ids. QB_ABSENT there means no tags, so
  // the loop never starts.
  for (uint32_t id = 0; id <= d->highest_tag && d->highest_tag != QB_ABSENT; id++) {
    // Several ids may map to one tag; the set then keeps its name once.
    uint32_t tag = d->map ? d->map[id] : id;
    // An empty name must be skipped here, because the next step drops the first character: "xNN"
    // is stored as "NN".
    if (d->alph->str(d->alph, name, tag) == QB_ABSENT || name->len == 0) continue;
    set_hash_string(set, name->buf + 1, 1);
  }
  free_d_string(name);
  return set;
}

void get_tag_ids_hntagger(int_array* out, const char* name, hntagger* h) {
  if (!out) return;
  uint32_t n = 0;
  alph_o* a = h && h->dic ? h->dic->alph : nullptr;
  bool classes = h && h->class_starts && h->class_runs;
  uint32_t id = symbol(a, name && *name ? name : "inc");
  if (id != QB_ABSENT && classes) {
    // The run begins at this index and stops before QB_ABSENT. With runs NN VB, DT JJ, a start of
    // 3 copies DT and JJ.
    uint32_t start = find_static_hash_long(id, h->class_starts);
    for (uint32_t p = start; p < h->class_runs->size && (uint32_t)h->class_runs->items[p] != QB_ABSENT; p++)
      set_int_array(out, n++, h->class_runs->items[p]);
  } else if (id == QB_ABSENT && classes) {
    // Only an unknown name gets these defaults, and only if all three symbols exist; a known
    // symbol without a class does not.
    uint32_t ids[3] = {symbol(a, "##"), symbol(a, "WORD"), symbol(a, "CAN")};
    if (ids[0] != QB_ABSENT && ids[1] != QB_ABSENT && ids[2] != QB_ABSENT)
      for (uint32_t v : ids) set_int_array(out, n++, (int32_t)v);
  }
  // Written on every path, even for a null model, so a non-null out always holds a terminated
  // list.
  set_int_array(out, n, (int32_t)LIST_END);
}

uint32_t set_tokenizer_hntagger(hntagger* h, tokenizer_o* t) {
  if (!h || !t) return 0;
  // The same tokenizer again: releasing it first could free what we keep.
  if (t == h->tokenizer) return 1;
  if (h->tokenizer) free_tokenizer_o(h->tokenizer, (uint32_t)h->owner);
  h->tokenizer = t;
  // The count rises only when tokenizer and model share an owner value; otherwise the pointer is
  // stored uncounted.
  if (t->owner == (uint32_t)h->owner) t->ref_count++;
  return 1;
}

uint32_t set_words_hntagger(hntagger* h, const char* text) {
  // The kind check must precede the call, which expects a word list tokenizer; 0 also reports a
  // mismatch.
  if (!h || !h->tokenizer || h->tokenizer->kind != HNTAGGER_WORD_LIST_TOKENIZER) return 0;
  return (uint32_t)set_word_list_tokenizer(h->tokenizer, text);
}

uint32_t load_words_hntagger(hntagger* h, const char* path) {
  if (!h || !h->tokenizer || h->tokenizer->kind != HNTAGGER_WORD_LIST_TOKENIZER) return 0;
  return (uint32_t)load_word_list_tokenizer(h->tokenizer, path);
}
