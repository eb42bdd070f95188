// The HN tagger model rebuilt over a memory-mapped image: records copied
// (owner -1), every member relocated over its own image; the checked form
// refuses any pointer or part that falls outside the mapping.
#include <string.h>

#include "encoding/case_semantic_ext/case_semantic_ext.h"
#include "termlookup/huf_hash_string/image_parts.h"
#include "containers/alphabet/alph_o.h"
#include "containers/static_hash/static_hash_long.h"
#include "automata/alph_o_fs/alph_o_fs.h"
#include "automata/fsobject/fso_registry.h"
#include "automata/fsobject/fsobject.h"
#include "patterns/fpat/fpat.h"
#include "tokenizers/sentence/sentence_tkzo.h"
#include "tokenizers/loader/tokenizer_o_2.h"
#include "memory/mem/mem.h"
#include "base/regions/plmr.h"
#include "base/array/int_array.h"
#include "base/error/error.h"
#include "base/static_tables/static_int_lists.h"
#include "base/stream/stream.h"
#include "tagging/hntagger/hntagger.h"
#include "unicode/u_tokenizer_o/tokenizer_o.h"

namespace {

using term_image::mover;

// A copied record, null (ok false) when its bytes lie outside the range or no memory.
template <class T>
T* copy_moved_record(mover& m, const T* recorded) {
  if (!recorded || !m.ok) return nullptr;
  const T* image = (const T*)term_image::moved(m, recorded, sizeof(T), 8);
  if (!m.ok) return nullptr;
  T* r = (T*)term_image::copy_record(m.region, image, sizeof(T));
  if (!r) m.ok = false;
  return r;
}

// count items of T relocated in place; null for a null pointer.
template <class T>
T* items(mover& m, T* recorded, uint64_t count) {
  if (!recorded || !m.ok) return nullptr;
  if (count > UINT64_MAX / sizeof(T)) {
    m.ok = false;
    return nullptr;
  }
  return (T*)term_image::moved(m, recorded, count ? count * sizeof(T) : 1, alignof(T));
}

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

static_int_lists* lists(mover& m, static_int_lists* recorded) {
  return member(m, recorded, 8, [&](const static_int_lists* p) {
    return copy_static_int_lists_in_range(p, m.move, m.region, m.range);
  });
}

fsobject* automaton(mover& m, fsobject* recorded) {
  return member(m, recorded, sizeof(fsobject), [&](const fsobject* p) {
    return offset_pointers_in_range_fsobject((fsobject*)p, m.move, m.region, m.range);
  });
}

fpat* patterns(mover& m, fpat* recorded) {
  return member(m, recorded, 8, [&](const fpat* p) { return offset_pointers_in_range_fpat(p, m.move, m.region, m.range); });
}

hntagger_dic* rebuild_dic(mover& m, const hntagger_dic* recorded) {
  hntagger_dic* d = copy_moved_record(m, recorded);
  if (!d) return nullptr;
  d->refcount = 0;
  d->owner = -1;
  d->alph = member(m, d->alph, 8, [&](const alph_o* p) {
    return offset_pointers_in_range_alph_o(p, m.move, m.region, m.range);
  });
  d->map = items(m, d->map, (uint64_t)d->highest_tag + 1);
  d->fso = automaton(m, d->fso);
  d->entry_starts = items(m, d->entry_starts, d->nb_entries);
  d->tags = items(m, d->tags, d->list_length);
  d->cut_counts = items(m, d->cut_counts, d->list_length);
  d->suffix_offsets = items(m, d->suffix_offsets, d->list_length);
  d->suffix_text = items(m, d->suffix_text, d->suffix_size);
  d->guess_flags = items(m, d->guess_flags, d->nb_entries);
  d->case_semantic = member(m, d->case_semantic, 8, [&](const case_semantic_ext* p) {
    return offset_pointers_in_range_case_semantic_ext(p, m.move, m.region, m.range);
  });
  return d;
}

hntagger_lexical* rebuild_lexical(mover& m, const hntagger_lexical* recorded) {
  hntagger_lexical* x = copy_moved_record(m, recorded);
  if (!x) return nullptr;
  x->refcount = 0;
  x->owner = -1;
  x->entry_to_rule = items(m, x->entry_to_rule, x->nb_entries);
  x->entry_to_concept = items(m, x->entry_to_concept, x->nb_entries);
  x->lengths = items(m, x->lengths, x->nb_rules);
  x->weights = items(m, x->weights, x->nb_rules);
  x->equivalent_tags = items(m, x->equivalent_tags, x->nb_rules);
  x->outputs = lists(m, x->outputs);
  x->concept_ids = items(m, x->concept_ids, x->nb_concepts);
  x->patterns = patterns(m, x->patterns);
  return x;
}

hntagger_concept* rebuild_concepts(mover& m, const hntagger_concept* recorded) {
  hntagger_concept* c = copy_moved_record(m, recorded);
  if (!c) return nullptr;
  c->refcount = 0;
  c->owner = -1;
  c->main = patterns(m, c->main);
  c->second = patterns(m, c->second);
  return c;
}

// The suffix text must end in its NUL inside the mapping: lookups read it as C strings.
bool dic_consistent(const hntagger_dic* d) {
  if (!d->alph || !d->tags || !d->entry_starts) return false;
  if (d->suffix_size && (!d->suffix_text || d->suffix_text[d->suffix_size - 1] != 0)) return false;
  if (d->case_flag && !d->case_semantic) return false;
  return true;
}

}  // namespace

namespace {

hntagger* rebuild(const hntagger* image, image_move move, plmr* region, image_range range) {
  if (!image || !image_range_holds_items(range, image, 1)) {
    REPORT_ERROR(ERR_ERROR, "Incorrect file type");
    return nullptr;
  }
  mover m{move, range, region, true};
  hntagger* h = (hntagger*)term_image::copy_record(region, image, sizeof(hntagger));
  if (!h) return nullptr;
  h->refcount = 0;
  h->owner = -1;
  // Unchecked, the tokenizers take their own trusted rebuilds: some kinds (the
  // automaton tokenizer) have no checked one.
  bool trusted = !range.begin && !range.end;
  h->tokenizer = member(m, h->tokenizer, sizeof(tokenizer_o), [&](const tokenizer_o* p) {
    if (trusted) return offset_pointers_tokenizer_o_with_plmr((tokenizer_o*)p, move.magnitude, move.direction, region);
    return offset_pointers_in_range_tokenizer_o(p, m.move, m.region, m.range);
  });
  h->sentences = member(m, h->sentences, sizeof(sentence_tkzo), [&](const sentence_tkzo* p) {
    if (trusted)
      return offset_pointers_sentence_tkzo_with_plmr((sentence_tkzo*)p, move.magnitude, move.direction, region);
    return offset_pointers_in_range_sentence_tkzo(p, m.move, m.region, m.range);
  });
  h->dic = rebuild_dic(m, image->dic);
  if (h->nb_rules) {
    h->weights = items(m, h->weights, h->nb_rules);
    h->lengths = items(m, h->lengths, h->nb_rules);
    h->outputs = lists(m, h->outputs);
    h->inputs = lists(m, h->inputs);
    h->rules = automaton(m, h->rules);
    if (m.ok && (!h->weights || !h->lengths || !h->outputs || !h->rules)) m.ok = false;
  }
  h->lexical = rebuild_lexical(m, image->lexical);
  h->concepts = rebuild_concepts(m, image->concepts);
  h->class_starts = member(m, h->class_starts, sizeof(static_hash_long), [&](const static_hash_long* p) {
    return offset_pointers_in_range_static_hash_long(p, m.move, m.region, m.range);
  });
  h->class_runs = member(m, h->class_runs, 8, [&](const int_array* p) {
    return copy_int_array_in_range(p, m.move, m.region, m.range);
  });
  if (m.ok && (!h->tokenizer || !h->dic || !dic_consistent(h->dic))) m.ok = false;
  if (!m.ok) {
    // The parts rebuilt so far live in the region, which the caller releases;
    // a rebuilt alphabet keeps its record on the heap whatever the region.
    REPORT_ERROR(ERR_ERROR, "Incorrect file type");
    // (owner 0 frees only that record; -1 also the heap-rebuilt table)
    if (h->dic && h->dic->alph) release_alph_o(h->dic->alph, region ? 0 : -1);
    if (!region) free_mem(h);
    return nullptr;
  }
  return h;
}

}  // namespace

hntagger* offset_pointers_in_range_hntagger(const hntagger* image, image_move move, plmr* region,
                                            image_range range) {
  if (region) return rebuild(image, move, region, range);
  // A rebuild on the heap goes into a region of its own: a failure then gives
  // back everything it made at once. The model is never freed, nor its region.
  plmr* own = new_plmr(4096);
  if (!own) return nullptr;
  hntagger* h = rebuild(image, move, own, range);
  if (!h) free_plmr(own);
  return h;
}

hntagger* offset_pointers_hntagger_with_plmr(hntagger* image, uint64_t delta, int32_t direction, plmr* region) {
  return offset_pointers_in_range_hntagger(image, image_move{delta, direction}, region,
                                           image_range{nullptr, nullptr});
}
