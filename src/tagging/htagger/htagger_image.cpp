// The H tagger rebuilt over a memory-mapped image: records copied (owner -1),
// every member relocated over its own image; the checked form refuses any
// pointer or part that falls outside the mapping.
#include <string.h>

#include <initializer_list>

#include "termlookup/classifier/classifier.h"
#include "termlookup/huf_hash_string/image_parts.h"
#include "containers/alphabet/alph_o.h"
#include "containers/static_hash/static_hash_string.h"
#include "automata/alph_o_fs/alph_o_fs.h"
#include "automata/fsobject/fso_registry.h"
#include "automata/fsobject/fsobject.h"
#include "tokenizers/loader/tokenizer_o_2.h"
#include "memory/mem/mem.h"
#include "morphology/mdic/mdic.h"
#include "morphology/mdic/mdic_image.h"
#include "base/array/int_array.h"
#include "base/dstrings/d_strings.h"
#include "base/error/error.h"
#include "base/stream/stream.h"
#include "tagging/hntagger/hntagger.h"
#include "tagging/htagger/htagger.h"
#include "unicode/u_tokenizer_o/tokenizer_o.h"

namespace {

using term_image::mover;

// A member rebuilt by its own checked relocation; min is the bytes its record
// needs inside the range before that relocation reads it.
template <class T, class F>
T* member(mover& m, T* recorded, uint64_t min, F rebuild) {
  if (!recorded || !m.ok) return nullptr;
  const T* image = (const T*)term_image::moved(m, recorded, min, 8);
  if (!m.ok) return nullptr;
  T* r = rebuild(image);
  if (!r) m.ok = false;
  return r;
}

int_array* ints(mover& m, int_array* recorded) {
  return member(m, recorded, sizeof(int_array),
                [&](const int_array* p) { return copy_int_array_in_range(p, m.move, m.region, m.range); });
}

d_strings* strings(mover& m, d_strings* recorded) {
  return member(m, recorded, sizeof(d_strings),
                [&](const d_strings* p) { return copy_d_strings_in_range(p, m.move, m.region, m.range); });
}

htagger_rules* rebuild_rules(mover& m, const htagger_rules* recorded) {
  if (!recorded || !m.ok) return nullptr;
  const htagger_rules* image = (const htagger_rules*)term_image::moved(m, recorded, sizeof(htagger_rules), 8);
  if (!m.ok) return nullptr;
  htagger_rules* r = (htagger_rules*)term_image::copy_record(m.region, image, sizeof(htagger_rules));
  if (!r) {
    m.ok = false;
    return nullptr;
  }
  r->refcount = 0;
  r->owner = -1;
  r->stored = strings(m, r->stored);
  r->outputs = strings(m, r->outputs);
  r->weights = ints(m, r->weights);
  return r;
}

// What tagging reads: the parts of one kind of model, one weight per rule,
// class starts ascending inside the values.
bool model_consistent(const htagger* t) {
  if (t->hn) return true;
  const htagger_rules* r = t->rule_table;
  if (!t->dic || !t->tokenizer || !r || !r->outputs || !r->weights || r->weights->size < r->outputs->count)
    return false;
  if (t->class_starts) {
    if (!t->class_values || !t->classes || !t->classes->size) return false;
    // Class a runs from starts[a] to starts[a + 1] (the last to the end of the values).
    uint32_t classes = t->classes->size(t->classes);
    uint32_t checked = classes < t->class_starts->size ? classes + 1 : t->class_starts->size;
    uint32_t previous = 0;
    for (uint32_t a = 0; a < checked; a++) {
      int32_t s = t->class_starts->items[a];
      if (s < 0 || (uint32_t)s < previous || (uint32_t)s > t->class_values->size) return false;
      previous = (uint32_t)s;
    }
  }
  return true;
}

}  // namespace

htagger* offset_pointers_in_range_htagger(const htagger* image, image_move move, plmr* region, image_range range) {
  if (!image || !image_range_holds_items(range, image, 1)) {
    REPORT_ERROR(ERR_ERROR, "Incorrect file type");
    return nullptr;
  }
  mover m{move, range, region, true};
  htagger* t = (htagger*)term_image::copy_record(region, image, sizeof(htagger));
  if (!t) return nullptr;
  t->refcount = 0;
  t->owner = -1;
  t->hn = member(m, t->hn, sizeof(hntagger), [&](const hntagger* p) {
    return offset_pointers_in_range_hntagger(p, m.move, m.region, m.range);
  });
  t->dic = member(m, t->dic, sizeof(mdic), [&](const mdic* p) {
    return offset_pointers_in_range_mdic(p, m.move, m.region, m.range);
  });
  t->rules = member(m, t->rules, sizeof(fsobject), [&](const fsobject* p) {
    return offset_pointers_in_range_fsobject((fsobject*)p, m.move, m.region, m.range);
  });
  t->tokenizer = member(m, t->tokenizer, sizeof(tokenizer_o), [&](const tokenizer_o* p) {
    return offset_pointers_in_range_tokenizer_o(p, m.move, m.region, m.range);
  });
  t->multiwords = member(m, t->multiwords, 8, [&](const classifier* p) {
    return offset_pointers_in_range_classifier(p, m.move, m.region, m.range);
  });
  t->rule_table = rebuild_rules(m, image->rule_table);
  t->classes = member(m, t->classes, 8, [&](const alph_o* p) {
    return offset_pointers_in_range_alph_o(p, m.move, m.region, m.range);
  });
  t->class_starts = ints(m, t->class_starts);
  t->class_values = ints(m, t->class_values);
  t->renames = member(m, t->renames, sizeof(static_hash_string), [&](const static_hash_string* p) {
    return offset_pointers_in_range_static_hash_string(p, m.move, m.region, m.range);
  });
  if (m.ok && !model_consistent(t)) m.ok = false;
  if (!m.ok) {
    // The parts rebuilt so far live in the region, which the caller releases;
    // a rebuilt alphabet keeps its record on the heap whatever the region.
    // Rebuilt automata keep heap pieces too.
    REPORT_ERROR(ERR_ERROR, "Incorrect file type");
    if (t->classes) release_alph_o(t->classes, region ? 0 : -1);
    if (t->hn && t->hn->dic && t->hn->dic->alph) release_alph_o(t->hn->dic->alph, region ? 0 : -1);
    for (fsobject* f : {t->rules, t->dic ? t->dic->words : nullptr})
      if (f) f->releaseFSO(f, -1);
    if (!region) free_mem(t);
    return nullptr;
  }
  return t;
}

htagger* offset_pointers_htagger_with_plmr(htagger* image, uint64_t delta, int32_t direction, plmr* region) {
  return offset_pointers_in_range_htagger(image, image_move{delta, direction}, region, image_range{nullptr, nullptr});
}
