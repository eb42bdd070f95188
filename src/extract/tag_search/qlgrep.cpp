// qlgrep data, context, workspace and results: their records, the data file
// reader and the accessors. The run is in qlgrep_run.cpp.
#include "extract/tag_search/qlgrep.h"

#include "extract/tag_search/qlgrep_internal.h"

#include "grammar/rtn/rtn.h"
#include "termlookup/classifier/classifier.h"
#include "termlookup/clmatcher/clmatcher.h"
#include "containers/heap/int_heap.h"
#include "automata/fsobject/fso_registry.h"
#include "automata/fsobject/fsobject.h"
#include "tokenizers/gram_tokenizer/gram_tokenizer.h"
#include "memory/mem/mem.h"
#include "morphology/wdic/wdic.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/error/error.h"
#include "base/runtime/wrappers.h"
#include "base/stream/stream.h"
#include "tagging/wtagger/wtagger.h"
#include "extract/extraction_data/qx_context.h"
#include "extract/extraction_data/qx_data.h"
#include "extract/extraction_data/qx_results.h"
#include "unicode/u_tokenizer_o/tokenizer_o.h"

namespace {

// Returned by the span accessors and the concept letter accessor when there is no value; the same
// number marks a match without concept in concept_index.
constexpr uint32_t ABSENT = 100000000;

// The owner-key rule shared by every record here: true when the caller's
// release is the last one (the record must go), false when nothing more is to
// be done (another owner, or a count that only drops).
template <typename T>
bool last_release(T* record, uint32_t owner) {
  // A null record gives false here, so each release function built on this accepts null.
  if (!record || record->owner_key != owner) return false;
  // Counts 0 and 1 both mean the last holder: records come from zeroed memory with count 0, so one
  // release frees a record nobody counted. With count 2, the first release drops it to 1 and the
  // second returns true.
  if (record->ref_count < 2) return true;
  record->ref_count--;
  return false;
}

// Releases what d holds but not d itself, which the caller frees. Each member is tested because a
// data record holds either the extraction data or the own bundle, and a bundle whose reading
// failed stops partway.
void release_members(qlgrep_data* d, uint32_t owner) {
  if (d->extraction) free_qx_data(d->extraction, owner);
  if (d->tagger) free_wtagger(d->tagger, (int32_t)owner);
  if (d->carried) release_fso_for_owner(d->carried, (int32_t)owner);
  if (d->pattern) release_fso_for_owner(d->pattern, (int32_t)owner);
  if (d->grammar) release_rtn(d->grammar, (int32_t)owner);
  if (d->classes) free_clmatcher(d->classes, (int32_t)owner);
}

// Rows 4 to 8 of the own bundle; false when a member cannot be read (its
// reader has reported why), the members read so far stay in d.
bool read_bundle(FILE* f, qlgrep_data* d, uint32_t version) {
  // Each result is stored in d before it is tested, so members read before a failure are reachable
  // by release_members. The order of the reads is the order in the file.
  if (!(d->tagger = read_wtagger(f))) return false;
  if (!(d->carried = read_internal_fsobject(f))) return false;
  if (!(d->pattern = read_internal_fsobject(f))) return false;
  if (!(d->grammar = read_rtn(f))) return false;
  // The matcher is optional: in version 2, a missing word or a word other than the mark leaves
  // classes null and the read still succeeds. Only a matcher announced by the mark and then
  // unreadable makes the load fail.
  if (version == 2) {
    uint32_t mark = 0;
    if (read_uint32_checked_stream(f, &mark) && mark == QLGREP_CLMATCHER_MARK) {
      if (!(d->classes = read_clmatcher(f))) return false;
      d->classes->refcount++;
    }
  }
  return true;
}

d_string* new_text(uint64_t n) { return new_d_string(n); }

}  // namespace

// ---- data

qlgrep_data* load_qlgrep_data(const char* path) {
  // A null path takes the same way out as a file that cannot be opened; the report then prints an
  // empty string, as %s must not get null.
  FILE* f = path ? open_stream(path, "rb") : nullptr;
  if (!f) {
    REPORT_ERROR(ERR_ERROR, "Unable to open %s.", path ? path : "");
    return nullptr;
  }
  uint32_t skipped = 0, tag = 0;
  // The first word is read only to reach the tag. A file too short for both words leaves ok false
  // and ends in the last branch, reported as an unknown type.
  bool ok = read_uint32_checked_stream(f, &skipped) && read_uint32_checked_stream(f, &tag);
  qlgrep_data* d = nullptr;
  if (ok && tag == QLGREP_DATA_TAG) {
    uint32_t again = 0, version = 0;
    // The own bundle carries its tag twice, so the words run: skipped, tag, tag, version, then the
    // members.
    if (!read_uint32_checked_stream(f, &again) || again != QLGREP_DATA_TAG) {
      REPORT_ERROR(ERR_ERROR, "Incorrect data type");
    } else if (!read_uint32_checked_stream(f, &version) || (version != 1 && version != 2)) {
      REPORT_ERROR(ERR_ERROR, "Unknown version");
    } else if ((d = (qlgrep_data*)alloc_zeroed_mem(sizeof(qlgrep_data)))) {
      if (!read_bundle(f, d, version)) {
        // The record is fresh from zeroed memory, so its members are released with owner 0.
        release_members(d, 0);
        free_mem(d);
        d = nullptr;
      }
    }
  } else if (ok && tag == QX_DATA_TAG) {
    // Extraction data is wrapped in a record whose bundle members stay null. If the wrapper cannot
    // be allocated, the data just read is freed here, since nothing else holds it.
    qx_data* x = read_qx_data(f);
    if (x && (d = (qlgrep_data*)alloc_zeroed_mem(sizeof(qlgrep_data))))
      d->extraction = x;
    else if (x)
      free_qx_data(x, 0);
  } else {
    REPORT_ERROR(ERR_ERROR, "Unknown file type in %s.", path);
  }
  // Reached by success and by each failure after the open, so the stream is closed exactly once.
  close_file_cookies(f);
  return d;
}

void free_qlgrep_data(qlgrep_data* d, uint32_t owner) {
  if (!last_release(d, owner)) return;
  release_members(d, owner);
  free_mem(d);
}

void set_glue_dashes_qlgrep_data(qlgrep_data* d) {
  if (!d) return;
  // The tagger inside the extraction data is used when there is one, else the bundle's own; the
  // tokenizer is then reached through the tagger's dictionary.
  wtagger* t = d->extraction ? d->extraction->wtagger : d->tagger;
  tokenizer_o* k = t && t->dic ? t->dic->tokenizer : nullptr;
  if (!k) return;
  // The kind must be checked before data is cast below, because the type of data depends on it. A
  // missing tagger, dictionary or tokenizer is passed over without a report, another kind is
  // reported.
  if (k->kind != GRAM_TOKENIZER_KIND || !k->data) {
    REPORT_ERROR(ERR_ERROR, "Dashes and HTML modification cannot be applied on this type of tokenization\n");
    return;
  }
  set_glue_dashes_gram_tokenizer((gram_tokenizer*)k->data);
}

// ---- context

namespace {

// Takes over x: it ends up in the new context or is freed here, so callers can pass a
// constructor's result straight in, null included.
qlgrep_context* context_over(qx_context* x) {
  if (!x) return nullptr;
  qlgrep_context* c = (qlgrep_context*)alloc_zeroed_mem(sizeof(qlgrep_context));
  if (!c) {
    // Released under its own owner key, so that the key given matches the one in the record.
    free_qx_context(x, x->owner);
    return nullptr;
  }
  c->parse = 1;
  c->numbered_brackets = 1;
  c->longest_only = 1;
  x->use_tags = 0;
  x->option3 = 0;
  x->shortest_match = 1;
  // This is the reference free_qlgrep_context gives back.
  x->ref_count++;
  c->extraction = x;
  return c;
}

}  // namespace

qlgrep_context* new_qlgrep_context(void) { return context_over(new_qx_context()); }

qlgrep_context* new_qlgrep_context_for_data(qlgrep_data* d) {
  // Data loaded from the own bundle has no extraction data, so it gets the same context as no data
  // at all.
  if (!d || !d->extraction) return new_qlgrep_context();
  qx_context* x = new_qx_context_for_data(d->extraction);
  if (x) x->use_relations = 0;
  return context_over(x);
}

void free_qlgrep_context(qlgrep_context* c, uint32_t owner) {
  if (!last_release(c, owner)) return;
  if (c->extraction) free_qx_context(c->extraction, owner);
  free_mem(c);
}

qx_context* get_qx_context_qlgrep_context(qlgrep_context* c) {
  if (!c) return nullptr;
  // Noted even when there is no inner context to return. The pointer returned is borrowed: no
  // count is raised, so it must not be used after c is gone.
  c->qx_context_taken = 1;
  if (c->extraction) c->extraction->option9 = 1;
  return c->extraction;
}

uint32_t get_setting16_qlgrep_context(qlgrep_context* c) { return c ? c->setting16 : 0; }
uint32_t get_qx_context_taken_qlgrep_context(qlgrep_context* c) { return c ? c->qx_context_taken : 0; }
void set_setting6_qlgrep_context(qlgrep_context* c, uint32_t v) { if (c) c->setting6 = v; }
void set_setting8_qlgrep_context(qlgrep_context* c, uint32_t v) { if (c) c->setting8 = v; }
void set_setting9_qlgrep_context(qlgrep_context* c, uint32_t v) { if (c) c->setting9 = v; }
void set_setting11_qlgrep_context(qlgrep_context* c, uint32_t v) { if (c) c->setting11 = v; }
void set_setting12_qlgrep_context(qlgrep_context* c, uint32_t v) { if (c) c->setting12 = v; }
void set_setting16_qlgrep_context(qlgrep_context* c, uint32_t v) { if (c) c->setting16 = v; }
void set_parse_qlgrep_context(qlgrep_context* c, uint32_t v) { if (c) c->parse = v; }
void set_longest_only_qlgrep_context(qlgrep_context* c, uint32_t v) { if (c) c->longest_only = v; }

// Sets three switches together, unlike set_parse_qlgrep_context, which changes parse alone. On a
// new context parse and numbered_brackets are already 1, so passing 1 changes only setting10,
// while passing 0 turns the other two off.
void set_analysis_qlgrep_context(qlgrep_context* c, uint32_t v) {
  if (!c) return;
  c->parse = v;
  c->numbered_brackets = v;
  c->setting10 = v;
}

// ---- workspace

namespace {

void release_workspace_members(qlgrep_workspace* w, uint32_t owner) {
  if (w->tagging) free_wtagger_workspace(w->tagging, (int32_t)owner);
  if (w->match_holder) free_match_offsets_classifier(w->match_holder, (int32_t)owner);
  if (w->spare_results) free_qx_results(w->spare_results, owner);
  if (w->extraction_work) free_qx_work(w->extraction_work, owner);
}

}  // namespace

qlgrep_workspace* new_qlgrep_workspace(void) {
  qlgrep_workspace* w = (qlgrep_workspace*)alloc_zeroed_mem(sizeof(qlgrep_workspace));
  if (!w) return nullptr;
  w->tagging = new_wtagger_workspace();
  w->match_holder = new_match_offsets_classifier();
  w->spare_results = new_qx_results();
  w->extraction_work = new_qx_work();
  // All four are created before one common test; release_workspace_members skips the null ones, so
  // any mix of failures is undone the same way.
  if (!w->tagging || !w->match_holder || !w->spare_results || !w->extraction_work) {
    release_workspace_members(w, 0);
    free_mem(w);
    return nullptr;
  }
  return w;
}

void free_qlgrep_workspace(qlgrep_workspace* w, uint32_t owner) {
  if (!last_release(w, owner)) return;
  release_workspace_members(w, owner);
  free_mem(w);
}

// The pool still belongs to the tagging workspace: the caller borrows it and must not use it once
// the workspace is freed.
fso_scratch_pool* get_fso_pool_qlgrep_workspace(qlgrep_workspace* w) {
  return w && w->tagging ? w->tagging->fsos : nullptr;
}

// ---- results

void free_tree_qlgrep(qlgrep_tree* t, uint32_t owner) {
  if (!last_release(t, owner)) return;
  if (t->leaf_flags) free_d_string(t->leaf_flags);
  if (t->texts) free_d_string(t->texts);
  free_array(t->text_offsets);
  free_array(t->child_counts);
  free_array(t->first_child);
  free_array(t->children);
  free_mem(t);
}

qlgrep_tree* new_tree_qlgrep(void) {
  qlgrep_tree* t = (qlgrep_tree*)alloc_zeroed_mem(sizeof(qlgrep_tree));
  if (!t) return nullptr;
  t->leaf_flags = new_d_string(100);
  t->text_offsets = new_int_array(100);
  t->texts = new_d_string(1000);
  t->child_counts = new_int_array(100);
  t->first_child = new_int_array(100);
  t->children = new_int_array(1000);
  if (!t->leaf_flags || !t->text_offsets || !t->texts || !t->child_counts || !t->first_child || !t->children) {
    // The ordinary release serves a half-built tree too: count and owner key are still 0, so owner
    // 0 passes the release test.
    free_tree_qlgrep(t, 0);
    return nullptr;
  }
  return t;
}

namespace {

void free_tree_table(qlgrep_tree_table* table, uint32_t owner) {
  if (!last_release(table, owner)) return;
  if (table->trees) {
    // Each tree follows its own count and owner key, so one that is still held elsewhere only
    // loses a reference while the table goes.
    for (uint32_t i = 0; i < table->trees->size; i++) free_tree_qlgrep((qlgrep_tree*)get_ptr_array(table->trees, i), owner);
    free_array(table->trees);
  }
  free_mem(table);
}

void release_results_members(qlgrep_results* r, uint32_t owner) {
  free_array(r->text_offsets);
  free_array(r->parse_offsets);
  free_array(r->numbered_offsets);
  free_array(r->word_spans);
  free_array(r->byte_spans);
  free_array(r->order);
  if (r->texts) free_d_string(r->texts);
  if (r->parses) free_d_string(r->parses);
  if (r->numbered) free_d_string(r->numbered);
  if (r->trees) free_tree_table(r->trees, owner);
  if (r->extraction) free_qx_results(r->extraction, owner);
  // new_qlgrep_results does not create the heap, so it is null unless something set it later.
  if (r->heap) release_int_heap(r->heap, (int32_t)owner);
}

}  // namespace

qlgrep_results* new_qlgrep_results(void) {
  qlgrep_results* r = (qlgrep_results*)alloc_zeroed_mem(sizeof(qlgrep_results));
  if (!r) return nullptr;
  r->text_offsets = new_int_array(10000);
  r->texts = new_text(10000);
  r->parse_offsets = new_int_array(10000);
  r->parses = new_text(10000);
  r->numbered_offsets = new_int_array(10000);
  r->numbered = new_text(10000);
  r->word_spans = new_int_array(1000);
  r->byte_spans = new_int_array(1000);
  r->trees = (qlgrep_tree_table*)alloc_zeroed_mem(sizeof(qlgrep_tree_table));
  if (r->trees) r->trees->trees = new_ptr_array(100);
  r->extraction = new_qx_results();
  r->order = new_int_array(1000);
  // The inner array is tested after the table itself, as it can only be reached through a table
  // that was allocated.
  if (!r->text_offsets || !r->texts || !r->parse_offsets || !r->parses || !r->numbered_offsets || !r->numbered ||
      !r->word_spans || !r->byte_spans || !r->trees || !r->trees->trees || !r->extraction || !r->order) {
    release_results_members(r, 0);
    free_mem(r);
    return nullptr;
  }
  return r;
}

void free_qlgrep_results(qlgrep_results* r, uint32_t owner) {
  if (!last_release(r, owner)) return;
  release_results_members(r, owner);
  free_mem(r);
}

namespace {

// Checks the index against the match count only; the arrays have sizes of their own, so the
// accessors test those as well.
bool in_range(qlgrep_results* r, uint32_t i) { return r && i < r->nb_matches; }

// The NUL-terminated text at offsets[i] of block, bounded by the block's length.
uint32_t copy_entry(d_string* out, int_array* offsets, d_string* block, uint32_t i) {
  // On 0 the output is left as it was.
  if (!out || !offsets || !block || i >= offsets->size) return 0;
  // Offsets are read as unsigned, then widened. With a block "ab", NUL, "cd", NUL and offsets 0
  // and 3, entry 1 starts at 3, the scan stops at 5, and the two bytes "cd" are copied. An offset
  // equal to the length gives an empty text and still returns 1.
  uint64_t at = (uint32_t)offsets->items[i];
  if (at > block->len) return 0;
  uint64_t end = at;
  while (end < block->len && block->buf[end]) end++;
  set_n_d_string(out, block->buf + at, end - at);
  return 1;
}

uint32_t span_word(int_array* spans, uint32_t i, uint32_t which) {
  // Spans are flat pairs, start then end: the end of match 3 is item 7. The product is made in 64
  // bits because a large i, such as 2147483648, would wrap to item 0 in 32 bits and pass the size
  // test.
  uint64_t k = 2ull * i + which;
  if (!spans || k >= spans->size) return ABSENT;
  return (uint32_t)spans->items[k];
}

}  // namespace

uint32_t get_text_qlgrep_results(d_string* out, uint32_t i, qlgrep_results* r) {
  if (!in_range(r, i)) return 0;
  return copy_entry(out, r->text_offsets, r->texts, i);
}

uint32_t get_start_qlgrep_results(uint32_t i, qlgrep_results* r) {
  return in_range(r, i) ? span_word(r->byte_spans, i, 0) : ABSENT;
}
uint32_t get_end_qlgrep_results(uint32_t i, qlgrep_results* r) {
  return in_range(r, i) ? span_word(r->byte_spans, i, 1) : ABSENT;
}
uint32_t get_start_word_qlgrep_results(uint32_t i, qlgrep_results* r) {
  return in_range(r, i) ? span_word(r->word_spans, i, 0) : ABSENT;
}
uint32_t get_end_word_qlgrep_results(uint32_t i, qlgrep_results* r) {
  return in_range(r, i) ? span_word(r->word_spans, i, 1) : ABSENT;
}

// ABSENT is returned only for a match index out of range; a valid match whose concept cannot be
// found gives 'X'.
uint32_t get_concept_letter_qlgrep_results(qlgrep_results* r, qlgrep_data* d, uint32_t i) {
  if (!in_range(r, i)) return ABSENT;
  if (!d || !d->extraction) return 'X';
  qx_results* x = r->extraction;
  if (!x || !r->order || i >= r->order->size) return 'X';
  // Goes from the result's position to the extraction's match, then to a slot in concept_ids, then
  // to a pattern number. If order[0] is 2, concept_index[2] is 5 and concept_ids[5] is 12, result
  // 0 gets the first letter of pattern 12's name. Each index is checked before use.
  uint32_t j = (uint32_t)r->order->items[i];
  if (j >= x->nb_matches || !x->concept_index || j >= x->concept_index->size) return 'X';
  uint32_t at = (uint32_t)x->concept_index->items[j];
  if (at == ABSENT || !x->concept_ids || at >= x->concept_ids->size) return 'X';
  uint32_t pattern = (uint32_t)x->concept_ids->items[at];
  const char* name = get_name_qx_data(pattern, d->extraction);
  // The cast through uint8_t keeps a byte above 127 from being sign-extended where char is signed:
  // 0xC3 gives 195. This is the first byte of the name, not necessarily a whole character.
  return name && name[0] ? (uint32_t)(uint8_t)name[0] : 'X';
}
