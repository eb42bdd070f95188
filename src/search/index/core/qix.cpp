// The index record: creation, release of everything it owns, and the
// vocabulary bundle.
#include "search/index/core/qix.h"

#include "search/index/core/qix_ccd.h"
#include "search/index/core/qix_docs.h"
#include "search/index/core/qix_field_names.h"
#include "search/index/core/qix_mmap.h"
#include "search/index/core/qix_patch.h"
#include "search/index/core/remote_connections.h"
#include "search/index/core/three_member_record.h"
#include "search/index/alphabet/qix_alph.h"
#include "search/index/builder/qix_builder.h"
#include "search/index/wildcard_expander/qix_wildcard_expander.h"
#include "termlookup/clmatcher/clmatcher.h"
#include "containers/hash/hash_string.h"
#include "containers/sort/sorted_list.h"
#include "memory/mem/mem.h"
#include "spelling/query_speller/query_speller.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "threads/file_lock/file_rwlock.h"
#include "tokenizers/tokenizer_o/tokenizer_ops.h"

namespace {

// Set while options are read, before any index is loaded; not locked.
uint32_t dynamic_vsvr = 0;

// Frees the matcher objects before the array that points at them; empty slots are skipped. Both
// members are cleared, so a second call does nothing.
void release_matchers(qix* x, int32_t owner) {
  if (x->matcher_strings) release_hash_string(x->matcher_strings, owner);
  x->matcher_strings = nullptr;
  if (!x->matchers) return;
  for (uint32_t i = 0; i < x->matchers->size; i++)
    if (clmatcher* m = (clmatcher*)get_ptr_array(x->matchers, i)) free_clmatcher(m, owner);
  free_array(x->matchers);
  x->matchers = nullptr;
}

// At mmap level 2 the concordance record sits with the image: only its mapped
// block is the index's own.
void release_coded_store(qix* x) {
  qix_ccd* ccd = x->coded_store;
  if (!ccd) return;
  if (x->mmap_level >= 2) {
    // The record stays in place, so its text pointer is cleared to keep the block from being
    // unmapped twice.
    if (ccd->text) munmap_mem(ccd->text, ccd->text_size);
    ccd->text = nullptr;
  } else {
    free_coded_store_qix(ccd);
    x->coded_store = nullptr;
  }
}

// For tables on the heap only: rm_qix skips this for region records and at mmap level 2.
void free_tables(qix* x) {
  free_mem(x->term_last_vdoc);
  free_mem(x->term_doc_freq);
  free_mem(x->term_postings);
  free_mem(x->term_skip_start);
  free_mem(x->skips);
  free_mem(x->vdoc_contexts);
  free_mem(x->contexts);
}

}  // namespace

qix* new_qix(void) {
  // Zeroed memory already means a local index with one holder and nothing loaded.
  qix* x = (qix*)alloc_zeroed_mem(sizeof(qix));
  if (!x) return nullptr;
  x->prefix = new_d_string(99);
  if (!x->prefix) {
    free_mem(x);
    return nullptr;
  }
  return x;
}

// rm_qix reads this flag too, so changing it while a set is alive changes where the set's member
// count is taken from.
void set_dynamic_vsvr_qix(uint32_t flag) { dynamic_vsvr = flag; }

uint32_t get_dynamic_vsvr_qix(void) { return dynamic_vsvr; }

void rm_qix(qix* x, int32_t owner) {
  if (!x) return;
  // The count holds additional holders, so with a count of 2 the first two calls only lower it and
  // the third releases.
  if (x->refcount > 0) {
    x->refcount--;
    return;
  }
  // A dynamic set keeps its server count in its first server record.
  if (dynamic_vsvr && x->members) {
    // The count must be back in the set before the loop below uses it. With an empty first slot it
    // becomes 0 and no member is released.
    qix* first = x->members[0];
    x->member_count = first ? first->member_count : 0;
    if (first) first->member_count = 0;
  }
  if (x->members)
    for (uint32_t i = 0; i < x->member_count; i++) rm_qix(x->members[i], owner);

  if (x->kind == QIX_REMOTE) close_remote_connections_qix(x);
  release_qix_alph(x->alph, owner);
  x->alph = nullptr;
  if (x->builder) free_qix_builder(x->builder, owner);
  x->builder = nullptr;
  if (x->tokenizer) free_tokenizer_o(x->tokenizer, (uint32_t)owner);
  x->tokenizer = nullptr;

  if (x->expander) free_qix_wildcard_expander(x->expander, owner);
  x->expander = nullptr;
  release_matchers(x, owner);
  if (x->speller) free_query_speller(x->speller, owner);
  x->speller = nullptr;

  if (x->patch) free_qix_patch(x->patch, owner);
  x->patch = nullptr;
  free_mem(x->global_freq);
  x->global_freq = nullptr;

  if (x->ctx_map) munmap_mem(x->ctx_map, x->ctx_size);
  if (x->toc_map) munmap_mem(x->toc_map, x->toc_size);
  x->ctx_map = x->toc_map = nullptr;
  // Must come before the image is released, since at level 2 the record read here lies with the
  // image.
  release_coded_store(x);

  // A mapped image goes with its own release; a heap record is then freed here.
  if (x->mapping) {
    free_mmap_qix(x);
    // The region member is read after the image has gone, so the record itself must outlive its
    // image.
    if (!x->region) free_mem(x);
    return;
  }

  // A dynamic set holds its (still empty) segment lists from the start.
  if (x->vsvr_count || (x->kind == QIX_SET && x->skip_interval == 100000000)) {
    free_array(x->vsvr_numbers);
    free_d_strings(x->vsvr_texts, 0);
  }
  // Stands above the region return because a region record also drops its documents and its
  // reference to the field names.
  if (x->mmap_level < 2) {
    if (x->docs) free_qix_docs(x->docs, owner);
    release_field_names_qix(x->field_names, owner);
  }
  if (x->region) return;
  free_mem(x->members);
  free_d_string(x->host);
  free_d_string(x->prefix);
  if (x->mmap_level < 2) free_tables(x);
  free_mem(x);
}

qix_vocabulary* get_vocabulary_qix(qix* x) {
  if (!x) return nullptr;
  if (x->kind == QIX_LOCAL) {
    // All three are checked, and the bundle is made, before any count is raised, so a failure
    // leaves the counts as they were.
    if (!x->alph || !x->field_names || !x->tokenizer) return nullptr;
    qix_vocabulary* v = (qix_vocabulary*)new_three_member_record();
    if (!v) return nullptr;
    v->alph = x->alph;
    v->field_names = x->field_names;
    v->tokenizer = x->tokenizer;
    x->alph->refcount++;
    x->field_names->refcount++;
    // A tokenizer goes at a count below 2: the bundle's holder must not free it.
    if (++x->tokenizer->ref_count == 1) x->tokenizer->ref_count = 2;
    return v;
  }
  if (x->kind != QIX_SET || !x->members) return nullptr;
  qix* chosen = nullptr;
  uint32_t largest = 0;
  qix_field_names* names = nullptr;
  tokenizer_o* tokenizer = nullptr;
  for (uint32_t i = 0; i < x->member_count; i++) {
    qix* m = x->members[i];
    if (!m || m->kind != QIX_LOCAL) continue;
    // A member still being built has its term count in the builder, not in the record.
    uint32_t size = m->builder ? get_term_count_qix_builder(m->builder) : m->term_count;
    // The member with the most terms supplies the alphabet; on a tie the earlier one stays, so
    // sizes 5, 9, 9 choose the second. Names and tokenizer come from the last local member that
    // has them, which may be a different one.
    if (!chosen || size > largest) {
      chosen = m;
      largest = size;
    }
    if (m->field_names) names = m->field_names;
    if (m->tokenizer) tokenizer = m->tokenizer;
  }
  // The zero test has to come first: with no local member chosen is null, and largest is then
  // still 0.
  if (largest == 0 || !chosen->alph || !names || !tokenizer) return nullptr;
  qix_field_names* own = nullptr;
  if (chosen->builder) {
    // These names are made for this bundle, so their reference passes to it without raising a
    // count, and they are released if the bundle cannot be made. Names taken from a member are
    // shared and get one more reference.
    own = new_field_names_qix_builder(chosen->builder);
    if (!own) return nullptr;
  }
  qix_vocabulary* v = (qix_vocabulary*)new_three_member_record();
  if (!v) {
    release_field_names_qix(own, 0);
    return nullptr;
  }
  v->alph = chosen->alph;
  v->alph->refcount++;
  v->tokenizer = tokenizer;
  tokenizer->ref_count++;
  if (own) {
    v->field_names = own;
  } else {
    v->field_names = names;
    names->refcount++;
  }
  return v;
}

void sort_items_qix(void* array, uint32_t count, uint32_t size, int32_t (*compare)(const void*, const void*)) {
  add_items_sorted_list(array, count, size, compare, nullptr);
}

// rm_qix leaves the read_lock member alone. Its holder must take the pointer out of the record
// before the last rm_qix frees it, then pass it here.
void release_file_read_lock_qix(file_rwlock* lock) {
  if (lock) release_file_read_lock(lock);
}
