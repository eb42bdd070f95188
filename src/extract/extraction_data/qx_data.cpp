// Extraction data: the record, its release, accessors and member setters.
#include "extract/extraction_data/qx_data.h"

#include "grammar/rtn/rtn.h"
#include "encoding/chmap/chmap.h"
#include "termlookup/classifier/classifier.h"
#include "cjk/universal_tagger/uhtagger.h"
#include "containers/hash/hash_string.h"
#include "containers/static_hash/static_hash_string.h"
#include "automata/fsobject/fsobject.h"
#include "patterns/fpat/fpat.h"
#include "tokenizers/sentence/sentence_tkzo.h"
#include "memory/mem/mem.h"
#include "morphology/mdic/mdic.h"
#include "base/array/int_array.h"
#include "base/dstrings/d_strings.h"
#include "tagging/hntagger/hntagger.h"
#include "tagging/htagger/htagger.h"
#include "tagging/wtagger/wtagger.h"
#include "categorize/categorizer/mcatobj_record.h"
#include "extract/normalizer/normalizer.h"
#include "extract/extraction_data/qx_context.h"
#include "extract/extraction_data/qx_data_internal.h"
#include "tokenizers/case/case_semantic.h"
#include "tokenizers/tokenizer_o/tokenizer_ops.h"
#include "unicode/u_tokenizer_o/tokenizer_o.h"
#include "unicode/unicode_db/case_mapping.h"

namespace qx_internal {

// Must run before the pointer arrays are freed, because it walks level_automata, grammars and
// normalizers to reach their entries. It does not clear the pointers it releases, so it may run
// only once per record.
void release_members(qx_data* d) {
  // The releases differ in whether they take a signed or unsigned key; both forms carry the same
  // bits, so owner 0xFFFFFFFF is passed as -1.
  const int32_t key = (int32_t)d->owner;
  const uint32_t N = d->nb_patterns, M = d->nb_levels;
  free_case_semantic(d->case_semantic, d->owner);
  release_case_mapping(d->case_mapping, d->owner);
  free_wtagger(d->wtagger, key);
  release_fso_for_owner(d->lex_syntax, key);
  // Only the array is tested here; null entries are allowed and go to the release as they are.
  if (d->level_automata)
    for (uint32_t i = 0; i < M; i++) release_fso_for_owner(d->level_automata[i], key);
  if (d->grammars)
    for (uint32_t i = 0; i < N; i++) release_rtn(d->grammars[i], key);
  if (d->normalizers)
    for (uint32_t i = 0; i < N; i++) free_normalizer(d->normalizers[i], d->owner);
  release_classifier(d->semantic_classifier, key);
  release_classifier(d->semantic_classifier2, key);
  release_classifier(d->classifier, key);
  release_classifier(d->iclassifier, key);
  release_classifier(d->precompiled_classifier, key);
  release_hash_string(d->name_hash, key);
  free_qx_context(d->context, d->owner);
  free_mdic(d->mdic, key);
  release_static_hash_string(d->static_names, key);
  // This member is released through a function pointer it carries itself, so both the object and
  // that pointer are tested before the call.
  if (d->u_tokenizer && d->u_tokenizer->free) d->u_tokenizer->free(d->u_tokenizer, d->owner);
  release_chmap(d->char_map, d->owner);
  free_htagger(d->htagger, key);
  free_sentence_tkzo(d->sentence_tokenizer, d->owner);
  free_tokenizer_o(d->tokenizer, d->owner);
  free_hntagger(d->hntagger, key);
  free_uhtagger(d->uhtagger, d->owner);
  free_fpat(d->regex_fpat, key);
  free_fpat(d->iregex_fpat, key);
  free_fpat(d->classifier_fpat, key);
  free_fpat(d->iclassifier_fpat, key);
  free_mcatobj(d->categorizer, key);
}

// Tells whether p lies in the allocation that starts BLOCK_RECORD bytes before the record, whose
// head stores its size. The range is half open: with base 1000 and size 400, 1399 is inside and
// 1400 is not. Testing p >= base first keeps the unsigned subtraction from wrapping.
bool in_block(const qx_data* d, const void* p) {
  if (!d->in_block || !p) return false;
  const uintptr_t base = (uintptr_t)d - BLOCK_RECORD;
  const uint64_t size = ((const block_head*)base)->size;
  return (uintptr_t)p >= base && (uintptr_t)p - base < size;
}

// Reads the record and the block head, so it must not be called once the record is freed.
void free_array(qx_data* d, void* p) {
  if (p && !in_block(d, p)) free_mem(p);
}

void free_pointer_arrays(qx_data* d) {
  const uint32_t N = d->nb_patterns, M = d->nb_levels;
  // In a copy rebuilt over an image the inner lists are not separate allocations, so only the
  // outer arrays are freed. Otherwise the inner lists go first, while the outer arrays can still
  // be read; level lists count to M, symbol lists to N.
  if (d->owner != (uint32_t)-1) {
    if (d->level_value_index)
      for (uint32_t i = 0; i < M; i++) free_array(d, d->level_value_index[i]);
    if (d->level_patterns)
      for (uint32_t i = 0; i < M; i++) free_array(d, d->level_patterns[i]);
    if (d->symbol_flags)
      for (uint32_t i = 0; i < N; i++) free_array(d, d->symbol_flags[i]);
    if (d->symbol_pairs)
      for (uint32_t i = 0; i < N; i++) free_array(d, d->symbol_pairs[i]);
  }
  free_array(d, d->level_automata);
  free_array(d, d->level_value_index);
  free_array(d, d->level_patterns);
  free_array(d, d->grammars);
  free_array(d, d->symbol_flags);
  free_array(d, d->symbol_pairs);
  free_array(d, d->normalizers);
}

// Reached only through destroy(); a rebuilt copy leaves these arrays in its image.
void free_plain_arrays(qx_data* d) {
  free_array(d, d->pattern_kinds);
  free_array(d, d->full_name_offsets);
  free_array(d, d->leaf_name_offsets);
  free_array(d, d->names);
  free_array(d, d->pattern_symbols);
  free_array(d, d->priorities);
  free_array(d, d->level_value_sizes);
  free_array(d, d->level_pattern_sizes);
  free_array(d, d->is_grammar);
  free_array(d, d->symbol_flag_sizes);
  free_array(d, d->symbol_pair_sizes);
}

void free_record(qx_data* d) {
  // With in_block set the record is not the start of its allocation, so the block's start is what
  // must be freed; that also gives back every array inside the block.
  free_mem(d->in_block ? (void*)((char*)d - BLOCK_RECORD) : (void*)d);
}

// The order matters: members are found through the pointer arrays, and free_array needs the record
// and block head, so the record goes last.
void destroy(qx_data* d) {
  release_members(d);
  free_pointer_arrays(d);
  free_plain_arrays(d);
  free_record(d);
}

}  // namespace qx_internal

using namespace qx_internal;

// Zeroing also sets in_block and rebuilt_on_heap to 0, so the release treats the record as a heap
// allocation of its own.
qx_data* new_qx_data(void) { return (qx_data*)alloc_zeroed_mem(sizeof(qx_data)); }

void free_qx_data(qx_data* d, uint32_t owner) {
  if (!d || d->owner != owner) return;
  // Counts 0 and 1 both mean the last holder. From a count of 2, the first call leaves 1 and the
  // second releases everything.
  if (d->ref_count >= 2) {
    d->ref_count--;
    return;
  }
  if (d->owner == (uint32_t)-1) {
    // A rebuilt image: the members give back what their rebuilds made on the
    // heap; the plain arrays stay in the image, and what was copied into a
    // region goes with the region.
    release_members(d);
    if (!d->rebuilt_on_heap) return;
    // The owner is still -1 here, so this frees the outer arrays and leaves the inner lists alone.
    free_pointer_arrays(d);
    // free_qx_context does not free a context copy owned by -1 piece by piece, so its record is
    // given back here.
    free_mem(d->context);
    free_mem(d);
    return;
  }
  destroy(d);
}

const char* get_name_qx_data(uint32_t i, qx_data* d) {
  if (!d || i >= d->nb_patterns || !d->leaf_name_offsets || !d->names) return nullptr;
  uint32_t off = d->leaf_name_offsets[i];
  // Only the start of the name is checked against names_size; its end relies on the terminating
  // NUL. The result points into names and is valid only as long as the data.
  return off < d->names_size ? d->names + off : nullptr;
}

const char* get_full_name_qx_data(uint32_t i, qx_data* d) {
  if (!d || i >= d->nb_patterns || !d->full_name_offsets || !d->names) return nullptr;
  // There is no fallback to the leaf name here; callers wanting one choose it themselves, as
  // classifier_concepts does.
  uint32_t off = d->full_name_offsets[i];
  return off < d->names_size ? d->names + off : nullptr;
}

uint32_t fill_name_hash_qx_data(hash_string* hash, qx_data* d) {
  if (!hash || !d) return 0;
  // Clearing first keeps names from an earlier fill from surviving. Patterns without a readable
  // name are then skipped, and the result is still 1.
  clear_hash_string(hash);
  for (uint32_t i = 0; i < d->nb_patterns; i++) {
    const char* name = get_name_qx_data(i, d);
    if (name) set_hash_string(hash, name, i);
  }
  return 1;
}

namespace {

// Matches are packed at n while i keeps the pattern number: kinds 2, 3, 0, 6 give numbers 1, 3 and
// kinds 3, 6, and return 2. Older entries past the returned count are not cleared, so callers must
// go by that count.
uint32_t classifier_concepts(d_strings* names, int_array* numbers, int_array* kinds, qx_data* d, bool full) {
  if (!d || !names || !numbers || !d->pattern_kinds) return 0;
  uint32_t n = 0;
  for (uint32_t i = 0; i < d->nb_patterns; i++) {
    uint32_t kind = d->pattern_kinds[i];
    if (kind != QX_KIND_CLASSIFIER && kind != QX_KIND_ICLASSIFIER) continue;
    // The choice between full and leaf names is made for the whole data, so one bad full-name
    // offset yields an empty name rather than the leaf name.
    const char* name = full && d->full_name_offsets ? get_full_name_qx_data(i, d) : get_name_qx_data(i, d);
    // Storing an empty text for a missing name keeps names, numbers and kinds aligned.
    set_d_strings(names, n, name ? name : "");
    set_int_array(numbers, n, (int32_t)i);
    if (kinds) set_int_array(kinds, n, (int32_t)kind);
    n++;
  }
  return n;
}

}  // namespace

uint32_t get_classifier_concepts_qx_data(d_strings* names, int_array* numbers, int_array* kinds, qx_data* d) {
  return classifier_concepts(names, numbers, kinds, d, true);
}

uint32_t get_classifier_concepts_leaf_qx_data(d_strings* names, int_array* numbers, int_array* kinds,
                                              qx_data* d) {
  return classifier_concepts(names, numbers, kinds, d, false);
}

uint32_t set_tokenizer_qx_data(qx_data* d, tokenizer_o* t) {
  free_tokenizer_o(d->tokenizer, 0);
  d->tokenizer = t;
  // A reference is taken only when the keys agree, since release_members later releases the
  // tokenizer under the data's key. A null t just leaves the slot empty.
  if (t && t->owner == d->owner) t->ref_count++;
  return 1;
}

uint32_t set_htagger_qx_data(qx_data* d, htagger* t) {
  // Unlike the tokenizer's setter, this releases the old tagger under the data's own key, the one
  // release_members uses.
  free_htagger(d->htagger, (int32_t)d->owner);
  d->htagger = t;
  if (t && (uint32_t)t->owner == d->owner) t->refcount++;
  return 1;
}
