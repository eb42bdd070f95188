/*
 * Runs a concept set over one text and leaves the outcome in a concepts_result, with entry points
 * for a string, for a file and for comparing two sets. run_concepts is the core: it replaces
 * synonyms, then either hands the text to a tagger or prepares it, extracts, adds categorizer
 * matches, selects, scores, filters and maps positions back. The steps after selection share
 * r->order, a list of entry numbers, and r->nb_results: dropping or sorting results rewrites that
 * list, while scores and relevance flags stay indexed by entry. Buffers borrowed from the
 * workspace pools are given back before returning.
 */
#include "extract/concepts/concepts_extract.h"

#include <string.h>

#include "termlookup/clmatcher/clmatcher.h"
#include "containers/hash/hash_long.h"
#include "containers/hash/hash_string.h"
#include "containers/sort/sorted_list.h"
#include "tokenizers/sentence/token_list.h"
#include "base/array/array_2d.h"
#include "base/array/array_pool.h"
#include "base/array/float_array.h"
#include "memory/mem/mem.h"
#include "base/array/int_array.h"
#include "base/dstring/d_string.h"
#include "base/dstring/d_string_pool.h"
#include "base/dstrings/d_strings.h"
#include "base/pool/pool.h"
#include "extract/concepts/concepts.h"
#include "extract/concepts/concepts_context.h"
#include "extract/concepts/concepts_extract_internal.h"
#include "extract/concepts/concepts_prepare.h"
#include "extract/concepts/concepts_result.h"
#include "extract/concepts/concepts_select.h"
#include "extract/concepts/concepts_tag.h"
#include "base/error/error.h"
#include "base/file/file_info.h"
#include "base/runtime/wrappers.h"
#include "base/stream/stream.h"
#include "categorize/categorizer/mcatobj.h"
#include "categorize/categorizer/mcatobj_result.h"
#include "categorize/rule_match/mcat_context.h"
#include "categorize/rule_match/mcat_result.h"
#include "extract/extraction_data/qx_context.h"
#include "extract/extraction_data/qx_data.h"
#include "extract/extraction_data/qx_results.h"
#include "extract/extraction_data/qx_run.h"

namespace {

// Marks a missing number, position or offset. It fits in int32_t, so it survives the casts into
// the int arrays. extract_file_concepts also uses it as an exclusive limit on file size, which
// keeps byte offsets below it.
constexpr uint32_t ABSENT = 100000000;

// The score travels with its entry number while sorting, so the comparator needs no access to the
// result.
struct score_pair {
  float score;
  int32_t entry;
};

// Decreasing score; equal scores by entry, so the order is deterministic.
int32_t compare_decreasing_score(const void* a, const void* b) {
  const score_pair* x = (const score_pair*)a;
  const score_pair* y = (const score_pair*)b;
  // A positive return puts x after y: for scores 0.2 and 0.9 it is 1, and 0.9 comes first.
  if (x->score != y->score) return x->score < y->score ? 1 : -1;
  return x->entry > y->entry ? 1 : (x->entry < y->entry ? -1 : 0);
}

float entry_score(concepts_result* r, uint32_t entry) {
  float v = 0;
  get_float_array(r->scores, entry, &v);
  return v;
}

// The concept categorizer's matches become extraction matches with the term value as concept.
void add_concept_categorizer_matches(concepts_result* r, const char* text, uint32_t length, mcat_result* m,
                                     d_string* matched, d_string* info) {
  uint32_t rules = get_nb_rules_mcat_result(m);
  for (uint32_t j = 0; j < rules; j++) {
    uint32_t positions = get_nb_positions_mcat_result(m, j);
    for (uint32_t k = 0; k < positions; k++) {
      uint32_t value = get_term_metadata_mcat_result(m, j, k);
      // A position without a term value names no concept, so it adds no match.
      if (value == ABSENT) continue;
      uint32_t bs = 0, be = 0, ws = 0, we = 0;
      get_position_mcat_result(&bs, &be, j, k, m);
      get_token_position_mcat_result(&ws, &we, j, k, m);
      // A span outside the text is taken as empty rather than read past the end.
      if (be >= bs && be < length) {
        // Both ends of a span are inclusive: bs 4 and be 6 copy 3 bytes.
        set_n_d_string(matched, text + bs, be - bs + 1);
      } else {
        reset_d_string(matched);
      }
      // item stays null when the term has no text. Otherwise it points into info, which the next
      // position with a text overwrites.
      const char* item = nullptr;
      if (has_term_text_mcat_result(m, j, k)) {
        get_term_text_mcat_result(info, m, j, k);
        item = info->buf;
      }
      add_match_qx_results(r->qx, ws, we, bs, be, value, matched->buf, nullptr, item);
    }
  }
}

// Turns each matched rule with a number into relation nr, and each of its positions with a term
// into an argument. Arguments are numbered through r->nb_args across all relations, and
// relation_args[nr] lists the numbers belonging to one relation. The caller must reset nb_args and
// arg_infos first, since both are only extended here.
void add_relations(concepts_result* r, mcat_result* m, d_string* info) {
  uint32_t rules = get_nb_rules_mcat_result(m);
  uint32_t nr = 0;
  for (uint32_t j = 0; j < rules; j++) {
    uint32_t value = get_rule_number_mcat_result(m, j);
    // Skipped rules do not advance nr, so relations stay densely numbered while j runs over all
    // rules.
    if (value == ABSENT) continue;
    set_int_array(r->relation_concepts, nr, (int32_t)value);
    set_int_array(r->relation_nb_args, nr, 0);
    uint32_t length = 0;
    uint32_t min_b = ABSENT, max_b = ABSENT, min_w = ABSENT, max_w = ABSENT;
    // A rule without positions keeps both span pairs absent.
    set_int_array(r->relation_word_spans, 2 * nr, (int32_t)ABSENT);
    set_int_array(r->relation_word_spans, 2 * nr + 1, (int32_t)ABSENT);
    set_int_array(r->relation_byte_spans, 2 * nr, (int32_t)ABSENT);
    set_int_array(r->relation_byte_spans, 2 * nr + 1, (int32_t)ABSENT);
    uint32_t positions = get_nb_positions_mcat_result(m, j);
    uint32_t nargs = 0;
    for (uint32_t k = 0; k < positions; k++) {
      uint32_t term = get_term_metadata_mcat_result(m, j, k);
      if (term != ABSENT) {
        uint32_t bs = 0, be = 0, ws = 0, we = 0;
        get_position_mcat_result(&bs, &be, j, k, m);
        get_token_position_mcat_result(&ws, &we, j, k, m);
        // Sums the argument lengths, not the span: arguments at bytes 0-4 and 10-12 give 5 + 3 =
        // 8, while the relation's span is 0-12. Bytes shared by two arguments count twice.
        length += be - bs + 1;
        if (min_b == ABSENT || bs < min_b) min_b = bs;
        // The test for ABSENT is essential for the maxima: the marker is larger than real
        // positions, so a plain comparison would never replace it.
        if (max_b == ABSENT || be > max_b) max_b = be;
        if (min_w == ABSENT || ws < min_w) min_w = ws;
        if (max_w == ABSENT || we > max_w) max_w = we;
        // Argument a owns elements 2 * a (start) and 2 * a + 1 (end) of the span arrays, and
        // element a of the offset and term arrays.
        uint32_t a = r->nb_args++;
        set_int_array_2d(r->relation_args, nr, nargs, (int32_t)a);
        nargs++;
        set_int_array(r->relation_nb_args, nr, (int32_t)nargs);
        set_int_array(r->arg_word_spans, 2 * a, (int32_t)ws);
        set_int_array(r->arg_word_spans, 2 * a + 1, (int32_t)we);
        set_int_array(r->arg_byte_spans, 2 * a, (int32_t)bs);
        set_int_array(r->arg_byte_spans, 2 * a + 1, (int32_t)be);
        if (has_term_text_mcat_result(m, j, k)) {
          get_term_text_mcat_result(info, m, j, k);
          // The offset is taken before appending, and the terminating zero is copied too, so each
          // text can be read as a C string from its offset. A first text "abc" sits at 0 and takes
          // 4 bytes, so the next one starts at 4.
          set_int_array(r->arg_info_offsets, a, (int32_t)r->arg_infos->len);
          append_bytes_d_string(r->arg_infos, info->buf, info->len + 1);
        } else {
          set_int_array(r->arg_info_offsets, a, (int32_t)ABSENT);
        }
        set_int_array(r->arg_terms, a, (int32_t)term);
      }
      // Written after each position, so the relation's span grows with its arguments. If no
      // position has a term, the four values are still ABSENT.
      set_int_array(r->relation_word_spans, 2 * nr, (int32_t)min_w);
      set_int_array(r->relation_word_spans, 2 * nr + 1, (int32_t)max_w);
      set_int_array(r->relation_byte_spans, 2 * nr, (int32_t)min_b);
      set_int_array(r->relation_byte_spans, 2 * nr + 1, (int32_t)max_b);
    }
    set_int_array(r->relation_lengths, nr, (int32_t)length);
    nr++;
  }
  r->nb_relations = nr;
}

// Both categorizers run in their concept-extraction form, so a relation
// categorizer linking back to this set reaches the run without relations and
// never runs itself again.
void run_categorizers(concepts_result* r, const char* text, concepts* k, concepts_context* x, bool relations) {
  // Without relations only the concept categorizer is considered, which is what stops a relation
  // categorizer that links back to this set from recursing.
  mcatobj* relation = relations ? k->relation_categorizer : nullptr;
  if (!k->concept_categorizer && !relation) return;
  d_string* matched = new_d_string(100);
  d_string* info = new_d_string(100);
  mcatobj_result* result = new_mcatobj_result();
  mcatobj_context* context = new_mcatobj_context();
  mcatobj_engine* engine = new_mcatobj_engine();
  if (matched && info && result && context && engine) {
    mcatrules_context* rules = context->rules;
    set_position_flags_mcatrules_context(rules, 1);
    // x is lent to the rules context only while the categorizers run, and taken back before that
    // context is freed.
    lend_concepts_context_mcatrules_context(rules, x);
    uint32_t length = (uint32_t)strlen(text);
    if (k->concept_categorizer) {
      categorize_for_concepts_mcatobj(result, text, k->concept_categorizer, context, engine);
      add_concept_categorizer_matches(r, text, length, result->rules, matched, info);
    }
    if (relation) {
      r->nb_args = 0;
      set_len_d_string(r->arg_infos, 0);
      // Both categorizers share one result object. Without this clearing, the concept
      // categorizer's rules could be read again as relations.
      clear_mcat_result(result->rules);
      categorize_for_concepts_mcatobj(result, text, relation, context, engine);
      add_relations(r, result->rules, info);
    }
    take_back_concepts_context_mcatrules_context(rules);
  }
  free_mcatobj_result(result, 0);
  free_mcatobj_context(context, 0);
  free_mcatobj_engine(engine, 0);
  free_d_string(matched);
  free_d_string(info);
}

// Extracts from the prepared text into r->qx. When the extraction has a categorizer and the
// context allows its use, that categorizer is given the unprepared text through a bundle.
void run_extraction(concepts_result* r, const char* text, const char* prepared, concepts* k, concepts_context* x,
                    concepts_workspace* w) {
  qx_context* qc = x->qx;
  if (qc->use_categorizer && k->extraction->categorizer) {
    // The bundle is created on first need and stays in the workspace for later calls.
    // bundle_in_use is set exactly while the extraction may be working with it.
    if (!w->categorizer_bundle) w->categorizer_bundle = new_qx_categorizer_bundle();
    w->bundle_in_use = 1;
    set_text_qx_categorizer_bundle(w->categorizer_bundle, text);
    set_format_qx_categorizer_bundle(w->categorizer_bundle, x->format == 2 ? "xml" : "text");
    extract_with_categorizer_qx(r->qx, prepared, w->categorizer_bundle, k->extraction, qc, w->work);
    w->bundle_in_use = 0;
  } else {
    extract_qx(r->qx, prepared, k->extraction, qc, w->work);
  }
}

// Sorts the results by decreasing score and, if the context asks for it, drops the irrelevant ones
// in the same pass. With order {0, 1, 2} and scores 0.2, 0.9, 0.9 the new order is {1, 2, 0}; if
// entry 2 is not relevant it becomes {1, 0} and nb_results 2.
void order_by_relevancy(concepts_result* r, concepts_context* x, concepts_workspace* w) {
  uint32_t n = r->nb_results;
  score_pair* pairs = (score_pair*)alloc_scratch_concepts(w, n * sizeof(score_pair));
  // A null pointer is normal for zero results, because a request for 0 bytes returns null. With
  // results it means the allocation failed, and the order is left as it was, without setting
  // by_relevancy.
  if (!pairs && n) return;
  for (uint32_t i = 0; i < n; i++) {
    int32_t e = get_int_array(r->order, i);
    pairs[i] = {entry_score(r, (uint32_t)e), e};
  }
  if (n > 1) add_items_sorted_list(pairs, n, sizeof(score_pair), compare_decreasing_score, w->sort_scratch);
  uint32_t kept = 0;
  for (uint32_t i = 0; i < n; i++) {
    if (x->keep_relevant_only && get_int_array(r->relevant, (uint32_t)pairs[i].entry) != 1) continue;
    set_int_array(r->order, kept++, pairs[i].entry);
  }
  free_scratch_concepts(pairs);
  r->nb_results = kept;
  r->by_relevancy = 1;
}

// Drops irrelevant results but keeps the order of the rest. Compacting in place works because kept
// never exceeds i, so a slot is read before it can be overwritten.
void keep_relevant(concepts_result* r) {
  uint32_t kept = 0;
  for (uint32_t i = 0; i < r->nb_results; i++) {
    int32_t e = get_int_array(r->order, i);
    if (get_int_array(r->relevant, (uint32_t)e) == 1) set_int_array(r->order, kept++, e);
  }
  r->nb_results = kept;
}

// Lets the callback decide on results whose info starts with "__COND:". Rejected ones are dropped;
// accepted ones stay, with the callback's answer stored as their new info. Other results are kept
// unchanged.
void apply_conditions(concepts_result* r, const char* text, concepts* k, concepts_context* x,
                      concepts_workspace* w) {
  // Cleared before the early returns, so overrides from a previous text do not apply to this one.
  r->has_info_overrides = 0;
  if (!r->qx->condition_seen || !x->condition_callback) return;
  d_string* info = take_d_string_pool(w->string_scratch);
  d_string* names = take_d_string_pool(w->string_scratch);
  d_string* matched = take_d_string_pool(w->string_scratch);
  d_string* answer = take_d_string_pool(w->string_scratch);
  if (info && names && matched && answer) {
    uint32_t j = 0, kept = 0;
    for (uint32_t i = 0; i < r->nb_results; i++) {
      // The getters below take the result number i, not the entry. They still see the right result
      // while the order is being compacted, since only slots up to i have been rewritten.
      int32_t e = get_int_array(r->order, i);
      reset_d_string(info);
      get_info_concepts_result(info, i, r);
      if (strncmp(info->buf, "__COND:", 7) != 0) {
        // Overrides are looked up by entry, so each kept entry needs a value here, even if it is
        // ABSENT; otherwise an index from an earlier text would remain.
        set_int_array(r->info_override_index, (uint32_t)e, (int32_t)ABSENT);
        set_int_array(r->order, kept++, e);
        continue;
      }
      reset_d_string(names);
      reset_d_string(matched);
      get_type_concepts_result(names, i, k, r);
      get_string_concepts_result(matched, i, r);
      uint32_t s = 0, f = 0;
      get_position_concepts_result(&s, &f, i, r);
      // The callback gets a whole number, so 12.7 arrives as 12. It gets 0 when compute_relevancy
      // is off, even if relevancy_method produced scores.
      int32_t score = x->compute_relevancy ? (int32_t)entry_score(r, (uint32_t)e) : 0;
      if (call_condition_callback(answer, names->buf, matched->buf, info->buf, text, score, s, f, x)) {
        // j advances only for accepted conditions. If the second of three results is rejected and
        // the third accepted, the third gets override 0 and the final count is 1.
        set_d_strings(r->info_overrides, j, answer->buf);
        set_int_array(r->info_override_index, (uint32_t)e, (int32_t)j);
        j++;
        set_int_array(r->order, kept++, e);
      }
    }
    r->has_info_overrides = (int32_t)j;
    r->nb_results = kept;
  }
  if (info) recycle_item_pool(w->string_scratch, info);
  if (names) recycle_item_pool(w->string_scratch, names);
  if (matched) recycle_item_pool(w->string_scratch, matched);
  if (answer) recycle_item_pool(w->string_scratch, answer);
}

// Input positions of a span of the rewritten text; a span the map does not
// cover keeps its rewritten positions.
void map_span(int_array* out, uint32_t i, uint32_t s, uint32_t e, int_array* map) {
  int32_t a = (int32_t)s, b = (int32_t)e;
  // The end is looked up one past the span, so the map needs an entry for e + 1 as well.
  if (s < map->size && e + 1 < map->size && e >= s) {
    a = get_int_array(map, s);
    // Taking the start of the next byte and stepping back one covers all input bytes that the last
    // rewritten byte stands for. With map {0, 1, 4, 5}, the span 1-1 becomes 1-3.
    b = get_int_array(map, e + 1) - 1;
  }
  set_int_array(out, 2 * i, a);
  set_int_array(out, 2 * i + 1, b);
}

// Undoes the text rewriting for results and overlapped results alike, and puts the text from
// before the rewriting into r->qx so that it fits the mapped positions. Synonym replacement is not
// undone: after one, positions refer to r->replaced_text.
void map_positions(concepts_result* r, const char* text, int_array* map) {
  set_d_string(r->qx->text, text);
  for (uint32_t i = 0; i < r->nb_results; i++) {
    uint32_t s = 0, e = 0;
    get_position_concepts_result(&s, &e, i, r);
    map_span(r->remapped_spans, i, s, e, map);
  }
  for (uint32_t i = 0; i < r->nb_overlapped; i++) {
    uint32_t s = 0, e = 0;
    get_overlapped_position_concepts_result(&s, &e, i, r);
    map_span(r->remapped_overlapped_spans, i, s, e, map);
  }
  r->remapped = 1;
}

}  // namespace

// Returns null for size 0 as well as on failure, so callers must check the size to tell them
// apart. Release the block with free_scratch_concepts, which accepts null.
void* alloc_scratch_concepts(concepts_workspace*, uint64_t size) { return size ? alloc_mem(size) : nullptr; }
void free_scratch_concepts(void* p) {
  if (p) free_mem(p);
}

uint32_t run_concepts(concepts_result* r, const char* input, concepts* k, concepts_context* x, concepts_workspace* w,
                      uint32_t flags) {
  // Cleared here because the steps that set them are conditional; a text without relations,
  // rewriting or synonyms must not show the previous text's values.
  r->nb_relations = 0;
  r->remapped = 0;
  reset_d_string(r->replaced_text);
  bool sort_at_start = x->sort_by_relevancy != 0;

  // Synonym replacement: later steps see the replaced text.
  const char* text = input;
  int_array* offsets = nullptr;
  d_string* replaced = nullptr;
  hash_long* starts = nullptr;
  d_strings* replaced_texts = nullptr;
  if (k->synonym_matcher) {
    offsets = take_int_array_pool(w->int_array_scratch);
    replaced = take_d_string_pool(w->string_scratch);
    starts = new_hash_long(100);
    replaced_texts = new_d_strings(100);
    if (offsets && replaced && starts && replaced_texts) {
      clear_int_array(offsets);
      reset_d_string(replaced);
      if (replace_matches_clmatcher(k->synonym_matcher, input, replaced, offsets, nullptr, starts, replaced_texts)) {
        // text now points into the pooled string, so replaced may be recycled only after the last
        // use of text, at the end of the function.
        text = replaced->buf;
        set_d_string(r->replaced_text, text);
      }
    }
  }

  uint32_t count = 0;
  if (k->tagger) {
    // The tagger path ignores flags and skips everything in the other branch, including scoring
    // and conditions.
    count = run_tagger_concepts(r, text, k, x, w);
  } else {
    d_string* p = take_d_string_pool(w->string_scratch);
    d_string* q = take_d_string_pool(w->string_scratch);
    int_array* map = take_int_array_pool(w->int_array_scratch);
    uint32_t rewrites = 0;
    if (p && q && map) {
      // Either way p ends up with the text to extract from. With a rewrite matcher, q holds the
      // prepared text in between, and map records how p's positions lead back.
      if (x->rewrite_matcher) {
        prepare_text_concepts_context(q, text, x, w);
        rewrites = rewrite_text_concepts_context(p, map, q->buf, x, w);
      } else {
        prepare_text_concepts_context(p, text, x, w);
      }
      if (k->relation_index && k->relation_texts) x->qx->compute_analyses = 1;
      if (k->extraction) {
        run_extraction(r, text, p->buf, k, x, w);
      } else {
        // The categorizers add to r->qx, so without an extraction it must be emptied first or the
        // last text's matches would remain.
        clear_qx_results(r->qx);
      }
      run_categorizers(r, text, k, x, (flags & RUN_WITHOUT_RELATIONS) == 0);
      // Selection follows both the extraction and the categorizers, so that it sees the matches of
      // both.
      select_concepts_result(r, k, x, w);
      if (x->keep_replaced_texts && k->synonym_matcher && starts && replaced_texts)
        set_replaced_texts_concepts_result(r, k, starts, replaced_texts);
      bool relevancy = true;
      // compute_relevancy wins over the method: with it set and relevancy_method 2, scores still
      // come from frequency, not position.
      if (x->compute_relevancy || x->relevancy_method == 1) {
        compute_frequency_relevancy_concepts_result(r, k, x, w);
      } else if (x->relevancy_method == 2) {
        compute_position_relevancy_concepts_result(r, k, x, w);
      } else {
        relevancy = false;
      }
      if (relevancy) {
        // order_by_relevancy filters by itself. The separate filter serves the unsorted case,
        // including RUN_NO_SORT, where irrelevant results are still dropped.
        if (sort_at_start && !(flags & RUN_NO_SORT)) {
          order_by_relevancy(r, x, w);
        } else if (x->keep_relevant_only) {
          keep_relevant(r);
        }
      }
      apply_conditions(r, text, k, x, w);
      // Comes after sorting and filtering because mapped spans are stored by result number, and
      // those steps renumber the results.
      if (x->rewrite_matcher && rewrites) map_positions(r, text, map);
    }
    if (p) recycle_item_pool(w->string_scratch, p);
    if (q) recycle_item_pool(w->string_scratch, q);
    if (map) recycle_item_pool(w->int_array_scratch, map);
    count = r->nb_results;
  }

  if (offsets) recycle_item_pool(w->int_array_scratch, offsets);
  if (replaced) recycle_item_pool(w->string_scratch, replaced);
  if (starts) free_hash_long(starts);
  if (replaced_texts) free_d_strings(replaced_texts, 0);
  return count;
}

// A null k gives 0 and leaves r untouched.
uint32_t extract_concepts(concepts_result* r, const char* text, concepts* k, concepts_context* x,
                          concepts_workspace* w) {
  if (!k) return 0;
  return run_concepts(r, text, k, x, w, 0);
}

// Used where relations are not wanted or would lead back here. The concept categorizer still runs,
// and r->nb_relations ends up 0 unless a tagger sets it.
uint32_t extract_concepts_without_relations(concepts_result* r, const char* text, concepts* k, concepts_context* x,
                                            concepts_workspace* w) {
  if (!k) return 0;
  return run_concepts(r, text, k, x, w, RUN_WITHOUT_RELATIONS);
}

// Extracts as usual, then makes sure the tokens are filled in even if the extraction did not need
// them.
uint32_t extract_concepts_with_sent_info(concepts_result* r, const char* text, concepts* k, concepts_context* x,
                                         concepts_workspace* w) {
  uint32_t n = extract_concepts(r, text, k, x, w);
  qx_results* q = r->qx;
  if (!q->tagged && q->tokenizer && q->tokens) {
    // The tokens must come from the text that was extracted from, so a synonym-replaced text takes
    // precedence over the argument.
    const char* source = r->replaced_text->len ? r->replaced_text->buf : text;
    fill_token_list(q->tokens, source, q->tokenizer);
    q->tagged = 1;
  }
  return n;
}

// Reads the whole file, extracts from it and writes the processed text to out. Returns the number
// of results, or 0 if the file cannot be opened. With a tagger, out is not written here.
uint32_t extract_file_concepts(concepts_result* r, d_string* out, const char* path, concepts* k, concepts_context* x,
                               concepts_workspace* w) {
  FILE* f = open_stream(path, "rb");
  if (!f) {
    REPORT_ERROR(ERR_ERROR, "%s: cannot open file\n", path);
    return 0;
  }
  d_string* file = take_d_string_pool(w->string_scratch);
  file_status status = {};
  uint64_t size = 0;
  if (stat_file_fd(fileno(f), &status) == 0) size = status.size;
  uint64_t got = 0;
  // The reserve beyond size leaves room for the two zero bytes written after the data.
  if (file && size < ABSENT && reset_reserve_d_string(file, size + 100)) {
    // A size that the read does not deliver is cut to what arrived.
    got = read_block_stream(file->buf, 1, size, f);
    file->buf[got] = 0;
    file->buf[got + 1] = 0;
    set_len_d_string(file, got);
  }
  close_file_cookies(f);
  if (!file) return 0;
  uint32_t count = 0;
  if (!k) {
    // Without a set the result is emptied rather than tagged as the last call left it.
    r->nb_results = 0;
    r->nb_relations = 0;
    reset_d_string(out);
  } else if (k->tagger) {
    count = run_concepts(r, file->buf, k, x, w, 0);
  } else {
    // Sorting is put off until text_process_concepts_result has run, so that it receives the
    // results in the order selection gave them.
    run_concepts(r, file->buf, k, x, w, RUN_NO_SORT);
    bool relevancy = x->compute_relevancy || x->relevancy_method == 1 || x->relevancy_method == 2;
    text_process_concepts_result(out, file->buf, k, x, w, r);
    if (relevancy && x->sort_by_relevancy) {
      bool keep = x->keep_relevant_only != 0;
      // run_concepts has already dropped the irrelevant results, so this pass only sorts. The
      // caller's setting is restored afterwards.
      x->keep_relevant_only = 0;
      order_by_relevancy(r, x, w);
      x->keep_relevant_only = keep;
    }
    count = r->nb_results;
  }
  recycle_item_pool(w->string_scratch, file);
  return count;
}

namespace {

// The concept number of name: from numbers when given, else from the local
// table, adding the name when add is set.
uint32_t concept_number(const char* name, hash_string* numbers, hash_string* local, bool add) {
  // A name missing from the given table yields ABSENT even when add is set; only the local table
  // grows.
  if (numbers) return find_hash_string(name, numbers);
  uint32_t v = find_hash_string(name, local);
  if (v == ABSENT && add) {
    // Local numbers are dense and follow first appearance: the first name gets 0, the next 1.
    v = local->count;
    set_hash_string(local, name, v);
  }
  return v;
}

}  // namespace

// Prints concept and string pairs that set b finds in the text and set a does not, each at most
// once. d picks the occurrence at which a pair is printed: 0 and 1 both mean the first, 3 means
// the third. The return value is 1 whether or not anything was printed.
uint32_t report_missing_concepts(FILE* out, const char* text, concepts* a, concepts* b, concepts_context* x,
                                 concepts_workspace* w, concepts_result* ra, concepts_result* rb, hash_string* numbers,
                                 int32_t d) {
  hash_string* local = numbers ? nullptr : take_hash_string_pool(w->hash_scratch);
  hash_string* found = take_hash_string_pool(w->hash_scratch);
  hash_string* counts = take_hash_string_pool(w->hash_scratch);
  d_string* name = take_d_string_pool(w->string_scratch);
  d_string* matched = take_d_string_pool(w->string_scratch);
  d_string* info = take_d_string_pool(w->string_scratch);
  d_string* line = take_d_string_pool(w->string_scratch);
  if (found && counts && name && matched && info && line && (numbers || local)) {
    // Entries left in a pooled table would pass for findings in this text, so the tables are
    // emptied before use.
    if (local) clear_hash_string(local);
    clear_hash_string(found);
    clear_hash_string(counts);
    // These settings apply to both extractions, which keeps them comparable, and they remain on x
    // after the call.
    set_default_priority_concepts_context(x, 10);
    set_priority_concepts_context(x, "POSSIBLY_MISSING", 0);
    set_priority_concepts_context(x, "NOUNPHRASE", 0);
    set_format_concepts_context(x, "text");
    set_match_type_concepts_context(x, 0);
    extract_concepts(ra, text, a, x, w);
    for (uint32_t i = 0; i < ra->nb_results; i++) {
      reset_d_string(name);
      reset_d_string(matched);
      get_type_concepts_result(name, i, a, ra);
      get_string_concepts_result(matched, i, ra);
      uint32_t number = concept_number(name->buf, numbers, local, true);
      if (number != ABSENT) set_num_hash_string(found, number, matched->buf, 1);
    }
    extract_concepts(rb, text, b, x, w);
    for (uint32_t i = 0; i < rb->nb_results; i++) {
      reset_d_string(name);
      reset_d_string(matched);
      reset_d_string(info);
      get_type_concepts_result(name, i, b, rb);
      get_string_concepts_result(matched, i, rb);
      get_info_concepts_result(info, i, rb);
      // Names are not added here. Without a numbers table, a concept that set a did not find
      // anywhere in the text has no number, and its matches are skipped.
      uint32_t number = concept_number(name->buf, numbers, local, false);
      if (number == ABSENT || find_num_hash_string(number, matched->buf, found) != ABSENT) continue;
      uint32_t m = find_num_hash_string(number, matched->buf, counts);
      int32_t g;
      if (m == ABSENT) {
        set_num_hash_string(counts, number, matched->buf, 1);
        // On first sight g is 0 for d 0 and 1 otherwise. Later occurrences give 2, 3 and so on, so
        // with d 3 only the third one passes the test below.
        g = d != 0 ? 1 : 0;
      } else {
        set_num_hash_string(counts, number, matched->buf, m + 1);
        g = (int32_t)(m + 1);
      }
      if (g != d) continue;
      reset_d_string(line);
      for (const char* p = matched->buf; *p; p++) {
        // Whitespace becomes a slash and a comma becomes \c, because a plain comma separates the
        // string from the info: "New York, NY" is printed as New/York\c/NY.
        if (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\f' || *p == '\v') {
          append_char_d_string(line, '/');
        } else if (*p == ',') {
          append_d_string(line, "\\c");
        } else {
          append_char_d_string(line, *p);
        }
      }
      fprintf(out, "%s:%s,%s\n", name->buf, line->buf, info->buf);
    }
  }
  if (local) recycle_item_pool(w->hash_scratch, local);
  if (found) recycle_item_pool(w->hash_scratch, found);
  if (counts) recycle_item_pool(w->hash_scratch, counts);
  if (name) recycle_item_pool(w->string_scratch, name);
  if (matched) recycle_item_pool(w->string_scratch, matched);
  if (info) recycle_item_pool(w->string_scratch, info);
  if (line) recycle_item_pool(w->string_scratch, line);
  return 1;
}
