// Extraction data rebuilt over a mapped image.
#include <string.h>

#include "grammar/rtn/rtn.h"
#include "encoding/chmap/chmap.h"
#include "termlookup/classifier/classifier.h"
#include "termlookup/huf_hash_string/image_parts.h"
#include "containers/hash/hash_string.h"
#include "containers/static_hash/static_hash_string.h"
#include "automata/fsobject/fso_registry.h"
#include "automata/fsobject/fsobject.h"
#include "patterns/fpat/fpat.h"
#include "tokenizers/sentence/sentence_tkzo.h"
#include "tokenizers/loader/tokenizer_o_2.h"
#include "memory/mem/mem.h"
#include "base/regions/plmr.h"
#include "morphology/mdic/mdic_image.h"
#include "base/error/error.h"
#include "tagging/hntagger/hntagger.h"
#include "tagging/htagger/htagger.h"
#include "tagging/wtagger/wtagger.h"
#include "categorize/categorizer/mcatobj_record.h"
#include "extract/normalizer/normalizer.h"
#include "extract/extraction_data/qx_context.h"
#include "extract/extraction_data/qx_data.h"
#include "extract/extraction_data/qx_data_internal.h"
#include "tokenizers/case/case_semantic.h"
#include "unicode/unicode_db/case_mapping.h"

namespace {

// Turns a qx_data image whose recorded pointers date from another address into an object usable
// where the image now lies. Both entry points at the end call rebuild, which makes a new record,
// points its plain arrays into the image and has the member objects rebuilt by their own
// operations. One rebuilder carries the move, the range, the region and the failure state through
// these steps, and the outcome is tested once at the end, where a partial object is given back.
// The image is read, not written, and it must outlive the result, as must the region when one is
// given.
constexpr const char* IMAGE_CORRUPT = "Incorrect file type";

// Adapters giving every member's two rebuilds one shape.
chmap* chmap_with_plmr(chmap* image, uint64_t delta, int32_t direction, plmr* region) {
  return clone_chmap(image, delta, direction, region);
}
chmap* chmap_in_range(const chmap* image, image_move move, plmr* region, image_range range) {
  return clone_chmap_in_range(image, move, region, range);
}
case_mapping* case_mapping_in_range(const case_mapping* image, image_move move, plmr* region, image_range range) {
  return clone_case_mapping_in_range((case_mapping*)image, move, region, range);
}
fsobject* fso_in_range(const fsobject* image, image_move move, plmr* region, image_range range) {
  return offset_pointers_in_range_fsobject((fsobject*)image, move, region, range);
}

struct rebuilder {
  term_image::mover m;
  // Picks the range-checking rebuild of a member over the plain one; set when the caller supplied
  // an image range.
  bool checked;
  // Sticky: once set, the helpers below return null and do no further work, so rebuild can run
  // through its assignments without testing each. It is wider than m.ok, which stays true when an
  // allocation or a member's own rebuild fails.
  bool failed;

  // The member recorded at p rebuilt by its own operations; null for null.
  template <typename T, typename InRange, typename Plain>
  T* member(T* p, InRange in_range, Plain plain) {
    // A null recorded pointer means an absent member and is no failure, so a null result has to be
    // told apart through failed.
    if (!p || failed) return nullptr;
    // The address is shifted but not checked here; the checked rebuild receives the range along
    // with it. For a move up by 0x500, a recorded 0x1000 becomes 0x1500.
    T* at = (T*)offset_pointer(p, m.move.magnitude, m.move.direction);
    T* r = checked ? in_range(at, m.move, m.region, m.range) : plain(at, m.move.magnitude, m.move.direction, m.region);
    if (!r) failed = true;
    return r;
  }
  // A plain array left in the image: n items of T at the recorded p.
  template <typename T>
  T* array(T* p, uint64_t n) {
    if (!p || failed) return nullptr;
    // Passing the full byte length and alignment makes the test cover the array's end as well as
    // its start: three uint32_t items ask for 12 bytes at alignment 4. The 64-bit n keeps the
    // product of a 32-bit count from wrapping.
    T* at = (T*)term_image::moved(m, p, n * sizeof(T), alignof(T));
    if (!m.ok) {
      failed = true;
      return nullptr;
    }
    return at;
  }
  // Whether a region rebuild can take the recorded per-item array a of n
  // pointers in place: when every item is null it already is what a rebuild
  // would make, and like the rest of the image it is only read. A rebuild on
  // the heap frees its arrays one by one, so it always makes its own.
  template <typename T>
  bool all_null_in_region(T* const* a, uint64_t n) const {
    if (!a || !m.region || failed) return false;
    // Unrolled: a set of many patterns has two of these arrays, read whole on every load.
    uintptr_t any = 0;
#pragma GCC unroll 8
    // The OR stays zero only if no item has a bit set: items 0, 0 and 0x40 give 0x40, so that
    // array must be rebuilt. With n at 0 the loop is skipped and the array counts as all null.
    for (uint64_t i = 0; i < n; i++) any |= (uintptr_t)a[i];
    return any == 0;
  }
  // A new zeroed array of n pointers, in the region when there is one.
  template <typename T>
  T** pointers(uint64_t n) {
    // Zero items give null without a failure, so a data object with no levels or patterns still
    // rebuilds.
    if (failed || n == 0) return nullptr;
    T** a = nullptr;
    if (m.region) {
      // The region takes a 32-bit size. With 8-byte pointers, 536870912 items need 4294967296
      // bytes, which the cast would turn into 0; the test leaves a null instead, and that becomes
      // a failure.
      if (n * sizeof(T*) <= UINT32_MAX) a = (T**)plmr_alloc(m.region, (uint32_t)(n * sizeof(T*)));
      // Zeroing matters because a rebuild that stops halfway hands this array to release_members
      // with its later items still unset.
      if (a) memset(a, 0, n * sizeof(T*));
    } else {
      a = (T**)alloc_zeroed_mem(n * sizeof(T*));
    }
    if (!a) failed = true;
    return a;
  }
};

// Copies the context record instead of using it in place, because several fields must differ from
// the image's. The relations themselves stay in the image.
qx_context* copy_context(rebuilder& r, const qx_context* recorded) {
  if (!recorded || r.failed) return nullptr;
  const qx_context* at = (const qx_context*)term_image::moved(r.m, recorded, sizeof(qx_context), 8);
  if (!r.m.ok) {
    r.failed = true;
    return nullptr;
  }
  qx_context* c = (qx_context*)term_image::copy_record(r.m.region, at, sizeof(qx_context));
  if (!c) {
    r.failed = true;
    return nullptr;
  }
  c->owner = (uint32_t)-1;
  // The pattern filter is dropped as a whole: the copied active_patterns still holds an address
  // from the time of writing, and restrict_patterns has no meaning without it.
  c->restrict_patterns = 0;
  c->active_patterns = nullptr;
  // If this fails, c is returned all the same, so that it reaches d->context and the failure path
  // of rebuild can free it.
  c->relations = r.array(c->relations, c->relation_count);
  // Keeps the count from promising items behind a null pointer.
  if (!c->relations) c->relation_count = 0;
  return c;
}

qx_data* rebuild(const qx_data* image, term_image::mover m, bool checked) {
  // The whole record must lie in the range, and be aligned, before any of its fields is read; the
  // counts and pointers used below all come from it.
  if (checked && (!image_range_holds(m.range, image, sizeof *image) || !image_aligned(image, 8))) {
    REPORT_ERROR(ERR_ERROR, "%s", IMAGE_CORRUPT);
    return nullptr;
  }
  // A universal tokenizer or tagger has no rebuild yet: such an image is
  // refused rather than left pointing into the mapping.
  if (image->u_tokenizer || image->uhtagger) {
    REPORT_ERROR(ERR_ERROR, "%s", IMAGE_CORRUPT);
    return nullptr;
  }
  qx_data* d = (qx_data*)(m.region ? plmr_alloc(m.region, sizeof(qx_data)) : alloc_mem(sizeof(qx_data)));
  if (!d) return nullptr;
  // Zeroes make every slot that is not reached before a failure read as absent to the release
  // code.
  memset(d, 0, sizeof *d);
  // The owner key under which the rebuilt object is later released; a call with another key leaves
  // it alone.
  d->owner = (uint32_t)-1;
  d->rebuilt_on_heap = m.region ? 0 : 1;
  const uint32_t N = image->nb_patterns, M = image->nb_levels;
  d->nb_patterns = N;
  d->nb_levels = M;
  d->names_size = image->names_size;
  d->has_priorities = image->has_priorities;
  // The rebuilder holds its own copy of m, so later address failures show in r.m.ok, not in the
  // parameter.
  rebuilder r{m, checked, false};

  d->pattern_kinds = r.array(image->pattern_kinds, N);
  d->full_name_offsets = r.array(image->full_name_offsets, N);
  d->leaf_name_offsets = r.array(image->leaf_name_offsets, N);
  d->names = r.array(image->names, image->names_size);
  // Names are read up to their NUL: the block must end with one.
  if (checked && !r.failed && d->names && d->names_size && d->names[d->names_size - 1] != 0) {
    r.failed = true;
    // No address check failed here, so m.ok is cleared by hand to make the failure path report the
    // corrupt image.
    r.m.ok = false;
  }
  d->pattern_symbols = r.array(image->pattern_symbols, N);
  d->priorities = r.array(image->priorities, N);
  d->level_value_sizes = r.array(image->level_value_sizes, M);
  d->level_pattern_sizes = r.array(image->level_pattern_sizes, M);
  d->is_grammar = r.array(image->is_grammar, N);
  d->symbol_flag_sizes = r.array(image->symbol_flag_sizes, N);
  d->symbol_pair_sizes = r.array(image->symbol_pair_sizes, N);

  // Per-level and per-pattern pointer arrays: new arrays, elements relocated
  // (an all-null one of a region rebuild taken in place).
  fsobject** automata = r.array(image->level_automata, M);
  uint32_t** value_index = r.array(image->level_value_index, M);
  uint32_t** level_patterns = r.array(image->level_patterns, M);
  rtn** grammars = r.array(image->grammars, N);
  uint8_t** flags = r.array(image->symbol_flags, N);
  uint32_t** pairs = r.array(image->symbol_pairs, N);
  normalizer** normalizers = r.array(image->normalizers, N);
  // The arrays above lie in the image and their items still hold recorded addresses. They may go
  // into the new record only when all items are null; otherwise a fresh array receives the moved
  // items.
  const bool automata_kept = r.all_null_in_region(automata, M);
  const bool value_index_kept = r.all_null_in_region(value_index, M);
  const bool level_patterns_kept = r.all_null_in_region(level_patterns, M);
  const bool grammars_kept = r.all_null_in_region(grammars, N);
  const bool flags_kept = r.all_null_in_region(flags, N);
  const bool pairs_kept = r.all_null_in_region(pairs, N);
  const bool normalizers_kept = r.all_null_in_region(normalizers, N);
  if (automata) d->level_automata = automata_kept ? automata : r.pointers<fsobject>(M);
  if (value_index) d->level_value_index = value_index_kept ? value_index : r.pointers<uint32_t>(M);
  if (level_patterns) d->level_patterns = level_patterns_kept ? level_patterns : r.pointers<uint32_t>(M);
  if (grammars) d->grammars = grammars_kept ? grammars : r.pointers<rtn>(N);
  if (flags) d->symbol_flags = flags_kept ? flags : r.pointers<uint8_t>(N);
  if (pairs) d->symbol_pairs = pairs_kept ? pairs : r.pointers<uint32_t>(N);
  if (normalizers) d->normalizers = normalizers_kept ? normalizers : r.pointers<normalizer>(N);
  // M is bounded by the image only through the arrays it sizes: with none of
  // them to move, a corrupt count would walk billions of empty levels.
  const bool per_level = (automata && !automata_kept) || (value_index && !value_index_kept) ||
                         (level_patterns && !level_patterns_kept);
  // If allocating one of the new arrays failed, failed is already set and the loop does not run,
  // so no null array is indexed.
  for (uint32_t i = 0; per_level && !r.failed && i < M; i++) {
    if (automata && !automata_kept)
      d->level_automata[i] = r.member(automata[i], fso_in_range, offset_pointers_fsobject_with_plmr);
    // The sizes are read through the arrays already moved into d, since the image's own pointers
    // still hold old addresses. Without a size array the list counts as empty.
    uint32_t values = d->level_value_sizes ? d->level_value_sizes[i] : 0;
    uint32_t patterns = d->level_pattern_sizes ? d->level_pattern_sizes[i] : 0;
    if (value_index && !value_index_kept) d->level_value_index[i] = r.array(value_index[i], values);
    if (level_patterns && !level_patterns_kept) d->level_patterns[i] = r.array(level_patterns[i], patterns);
  }
  const bool per_pattern = (grammars && !grammars_kept) || (flags && !flags_kept) || (pairs && !pairs_kept) ||
                           (normalizers && !normalizers_kept);
  // Same pattern as for the levels. The item type sets the length checked: a size of 4 covers 4
  // bytes of flags but 16 bytes of pairs.
  for (uint32_t i = 0; per_pattern && !r.failed && i < N; i++) {
    if (grammars && !grammars_kept)
      d->grammars[i] = r.member(grammars[i], offset_pointers_in_range_rtn, offset_pointers_rtn_with_plmr);
    if (flags && !flags_kept)
      d->symbol_flags[i] = r.array(flags[i], d->symbol_flag_sizes ? d->symbol_flag_sizes[i] : 0);
    if (pairs && !pairs_kept)
      d->symbol_pairs[i] = r.array(pairs[i], d->symbol_pair_sizes ? d->symbol_pair_sizes[i] : 0);
    if (normalizers && !normalizers_kept)
      d->normalizers[i] =
          r.member(normalizers[i], offset_pointers_in_range_normalizer, offset_pointers_normalizer_with_plmr);
  }

  // From here on, a member that fails turns the remaining calls into no-ops, so nothing more of a
  // bad image is followed.
  d->case_semantic = r.member(image->case_semantic, offset_pointers_in_range_case_semantic,
                              offset_pointers_case_semantic_with_plmr);
  d->case_mapping = r.member(image->case_mapping, case_mapping_in_range, clone_case_mapping);
  d->wtagger = r.member(image->wtagger, offset_pointers_in_range_wtagger, offset_pointers_wtagger_with_plmr);
  d->htagger = r.member(image->htagger, offset_pointers_in_range_htagger, offset_pointers_htagger_with_plmr);
  d->hntagger = r.member(image->hntagger, offset_pointers_in_range_hntagger, offset_pointers_hntagger_with_plmr);
  d->lex_syntax = r.member(image->lex_syntax, fso_in_range, offset_pointers_fsobject_with_plmr);
  // Spelling out the pointer type fixes the signature that is meant, which template deduction
  // could not settle from an overloaded name.
  classifier* (*const cls_in_range)(const classifier*, image_move, plmr*, image_range) =
      offset_pointers_in_range_classifier;
  d->semantic_classifier = r.member(image->semantic_classifier, cls_in_range, offset_pointers_classifier_with_plmr);
  d->semantic_classifier2 = r.member(image->semantic_classifier2, cls_in_range, offset_pointers_classifier_with_plmr);
  d->classifier = r.member(image->classifier, cls_in_range, offset_pointers_classifier_with_plmr);
  d->iclassifier = r.member(image->iclassifier, cls_in_range, offset_pointers_classifier_with_plmr);
  d->precompiled_classifier =
      r.member(image->precompiled_classifier, cls_in_range, offset_pointers_classifier_with_plmr);
  d->name_hash = r.member(image->name_hash, offset_pointers_in_range_hash_string, offset_pointers_hash_string_with_plmr);
  d->mdic = r.member(image->mdic, offset_pointers_in_range_mdic, offset_pointers_mdic_with_plmr);
  d->static_names = r.member(image->static_names, offset_pointers_in_range_static_hash_string,
                             offset_pointers_static_hash_string_with_plmr);
  d->char_map = r.member(image->char_map, chmap_in_range, chmap_with_plmr);
  d->sentence_tokenizer = r.member(image->sentence_tokenizer, offset_pointers_in_range_sentence_tkzo,
                                   offset_pointers_sentence_tkzo_with_plmr);
  d->tokenizer =
      r.member(image->tokenizer, offset_pointers_in_range_tokenizer_o, offset_pointers_tokenizer_o_with_plmr);
  d->regex_fpat = r.member(image->regex_fpat, offset_pointers_in_range_fpat, offset_pointers_fpat_with_plmr);
  d->iregex_fpat = r.member(image->iregex_fpat, offset_pointers_in_range_fpat, offset_pointers_fpat_with_plmr);
  d->classifier_fpat = r.member(image->classifier_fpat, offset_pointers_in_range_fpat, offset_pointers_fpat_with_plmr);
  d->iclassifier_fpat =
      r.member(image->iclassifier_fpat, offset_pointers_in_range_fpat, offset_pointers_fpat_with_plmr);
  d->categorizer =
      r.member(image->categorizer, offset_pointers_in_range_mcatobj, offset_pointers_mcatobj_with_plmr);
  // After an earlier failure this yields null, so d->context is either null or a copy made here
  // and can be freed without touching the image.
  d->context = copy_context(r, image->context);

  if (r.failed) {
    // Reports only address and name-block failures; a failed allocation or member rebuild leaves
    // m.ok true and adds no message here.
    if (!r.m.ok) REPORT_ERROR(ERR_ERROR, "%s", IMAGE_CORRUPT);
    // Members go first, while the pointer arrays that lead to them still exist. In a region
    // rebuild the arrays and the record are left to the region.
    qx_internal::release_members(d);
    if (d->rebuilt_on_heap) {
      qx_internal::free_pointer_arrays(d);
      free_mem(d->context);
      free_mem(d);
    }
    return nullptr;
  }
  return d;
}

}  // namespace

// The unchecked entry: the range is a null pair, and neither the record's place nor the closing
// NUL of the names is tested. The caller must already know the image to be whole.
qx_data* offset_pointers_qx_data_with_plmr(qx_data* image, uint64_t delta, int32_t direction, plmr* region) {
  if (!image) return nullptr;
  return rebuild(image, term_image::mover{{delta, direction}, {nullptr, nullptr}, region, true}, false);
}

// The checked entry, for an image whose counts and pointers may be wrong. A null image gives null
// without a report, while a refused one is reported.
qx_data* offset_pointers_in_range_qx_data(const qx_data* image, image_move move, plmr* region,
                                          image_range range) {
  if (!image) return nullptr;
  return rebuild(image, term_image::mover{move, range, region, true}, true);
}
