// Categorization results, the categorize operations, scoring and ranking.
#include "categorize/categorizer/mcatobj_result.h"
#include "base/array/array_store.h"

#include <string.h>

#include "containers/static_hash/static_hash_string.h"
#include "memory/mem/mem.h"
#include "base/array/float_array.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "base/static_tables/static_d_strings.h"
#include "categorize/categorizer/mcatobj.h"
#include "categorize/categorizer/mcatobj_internal.h"
#include "categorize/categorizer/mcatobj_record.h"
#include "categorize/rule_match/mcat_context.h"
#include "categorize/rule_match/mcat_document.h"
#include "categorize/rule_match/mcat_result.h"
#include "categorize/rule_match/mcatrules.h"

namespace {

// Turns the rule matches of one document into a ranked list of categories that callers read by
// rank. A categorize call hands the anchor words to the engine, lets the matcher fill the rule
// result, then builds one entry per visible category. Reads go from rank through the order array
// to an entry, and from the entry's match index back to the listed rule that holds positions and
// terms. Entries, order and text buffers are reused, so each categorize call replaces what the
// previous one left. The constant below marks a missing string offset and is also the answer for
// an id or listed rule that does not exist.
constexpr uint32_t ABSENT = 100000000;

struct pair {
  float score;
  float entry;  // the entry index, carried as a float beside its score
};

// Sorts pairs by score, highest first, through a binary heap whose root holds
// the lowest score. Equal scores end in the order the heap leaves them, which
// callers see (two equal entries come out second first), so the procedure is
// kept exactly rather than handed to a library sort.
void heap_rank(pair* pairs, pair* heap, uint32_t n) {
  // heap is 1-based: heap[1] is the root.
  uint32_t size = 0;
  for (uint32_t k = 0; k < n; k++) {
    // The new pair starts at the end and climbs while its parent's score is strictly higher. Equal
    // scores do not swap, which is part of the tie order callers see.
    uint32_t i = ++size;
    heap[i] = pairs[k];
    while (i > 1 && heap[i / 2].score > heap[i].score) {
      pair t = heap[i / 2];
      heap[i / 2] = heap[i];
      heap[i] = t;
      i /= 2;
    }
  }
  // The root is the lowest score left, so filling from the back gives descending order: scores 2,
  // 5, 3 put 2 in slot 2, then 3 in slot 1, then 5 in slot 0.
  for (uint32_t out = n; out-- > 0;) {
    pairs[out] = heap[1];
    heap[1] = heap[size--];
    uint32_t i = 1;
    for (;;) {
      uint32_t choice = i, l = 2 * i, r = 2 * i + 1;
      // The right child is compared with the choice so far, not with the parent, so the lower of
      // the two children moves up and the heap rule holds again.
      if (l <= size && heap[l].score < heap[i].score) choice = l;
      if (r <= size && heap[r].score < heap[choice].score) choice = r;
      if (choice == i) break;
      pair t = heap[choice];
      heap[choice] = heap[i];
      heap[i] = t;
      i = choice;
    }
  }
}

}  // namespace

// The cast relies on both pair types having the same layout; the assertion checks only their size.
// The heap is used from index 1 to n, so the caller must provide n + 1 elements there.
void rank_score_pairs_mcatobj(mcatobj_score_pair* pairs, mcatobj_score_pair* heap, uint32_t n) {
  static_assert(sizeof(pair) == sizeof(mcatobj_score_pair));
  heap_rank((pair*)pairs, (pair*)heap, n);
}

namespace {


bool new_column(mcatobj_result_column* c) {
  c->offsets = new_int_array(100);
  c->text = new_d_string(1000);
  return c->offsets && c->text;
}

// Accepts a half-built column, since new_column can fail after making only one of its two members.
void free_column(mcatobj_result_column* c) {
  if (c->offsets) free_array(c->offsets);
  if (c->text) free_d_string(c->text);
}

// Appends s and its NUL to the column and records its offset for entry k.
void put_string(mcatobj_result_column* c, uint32_t k, const char* s) {
  d_string* t = c->text;
  const uint64_t n = s ? strlen(s) : 0;
  // Room for the text, its own NUL and one more NUL that keeps the whole buffer terminated past
  // len. If it cannot be had, the entry's string is marked absent and the buffer stays as it was.
  if (!reserve_factor_d_string(t, t->len + n + 2, 2.0f)) {
    store_int_array(c->offsets, k, (int32_t)ABSENT);
    return;
  }
  store_int_array(c->offsets, k, (int32_t)t->len);
  if (n) memcpy(t->buf + t->len, s, n);
  t->buf[t->len + n] = 0;
  // The length counts the string's NUL, so the next string starts right after it: "ab" at offset 0
  // makes len 3, and the following string gets offset 3. A null s is stored as an empty string.
  t->len += n + 1;
  t->buf[t->len] = 0;
}

// Maps a result column to its table: 0 is the description, 7 the rule status, and 1 to 6 are
// metadata[0] to metadata[5]. The accessors at the end of the file use the same numbers, so both
// must change together.
static_d_strings* table_of(const mcatobj* m, uint32_t column) {
  if (column == 0) return m->description;
  if (column == 7) return m->rule_status;
  return m->metadata[column - 1];
}

// Threshold of category c: its own, else the context's cutoff, else the categorizer's default.
float threshold_of(const mcatobj* m, const mcatobj_context* context, uint32_t c) {
  // Zero means "not set" at each level, so a threshold of 0 cannot be given explicitly: category
  // 0, context 0 and default 0.5 yield 0.5.
  float t = 0;
  get_float_array(m->category_thresholds, c, &t);
  if (t == 0) t = context->default_cutoff;
  if (t == 0) t = m->default_threshold;
  return t;
}

// Without weights the rule score passes through unchanged. With them, a base factor of 2, prior
// 0.5, rule score 3 and multiplier 1.5 give 2 * 0.5 + 3 * 1.5 = 5.5.
float score_of(const mcatobj* m, uint32_t c, float rule_score) {
  if (m->weights_flag != 1) return rule_score;
  float prior = 0, multiplier = 0;
  get_float_array(m->prior_weights, c, &prior);
  get_float_array(m->score_multipliers, c, &multiplier);
  return m->base_factor * prior + rule_score * multiplier;
}

// Turns the listed rules into entries, then ranks; returns the count.
uint32_t report(mcatobj_result* result, mcatobj* m, mcatobj_context* context, bool with_metadata) {
  mcat_result* rules = result->rules;
  const uint32_t listed = get_nb_rules_mcat_result(rules);
  const uint32_t mode = context->rules->mode;
  // The text buffers start over for each document, so string pointers handed out earlier must not
  // be used after this. The number arrays are not cleared; their slots are overwritten and count
  // limits what is read.
  reset_d_string(result->names.text);
  for (auto& c : result->metadata) reset_d_string(c.text);
  uint32_t k = 0;
  for (uint32_t j = 0; j < listed; j++) {
    uint32_t r = get_rule_mcat_result(rules, j);
    // Rules that map to no category are skipped without using up an entry, so k can fall behind j.
    if (r >= m->rule_count || !m->rule_map) continue;
    uint32_t c = m->rule_map[r];
    if (c >= m->category_count) continue;
    // The flag array has one element per rule but is indexed by category, hence the extra check
    // against rule_count.
    if (m->hidden_flags && c < m->rule_count && m->hidden_flags[c]) continue;
    store_int_array(result->ids, k, m->ids[c]);
    put_string(&result->names, k, m->names + m->name_offsets[c]);
    for (uint32_t col = 0; col < MCATOBJ_METADATA_COLUMNS; col++) {
      static_d_strings* t = with_metadata ? table_of(m, col) : nullptr;
      if (t) {
        put_string(&result->metadata[col], k, get_static_d_strings(c, t));
      } else {
        // Written even when there is no table, because the slot may still hold an offset from an
        // earlier document.
        store_int_array(result->metadata[col].offsets, k, (int32_t)ABSENT);
      }
    }
    // Keeps the link back to the listed rule: if the first of three listed rules is hidden, entry
    // 0 has match index 1.
    store_int_array(result->match_indexes, k, (int32_t)j);
    // Mode 0 lists categories without scoring them; a defined score and flag
    // keep an earlier document's values from showing through.
    float score = 0;
    int32_t accepted = 1;
    if (mode) {
      score = score_of(m, c, get_score_mcat_result(rules, j));
      // A score below the threshold only marks the entry as refused; it is still stored, and
      // whether it is dropped is decided after ranking.
      if (m->thresholds_flag == 1 && score < threshold_of(m, context, c)) accepted = 0;
    }
    store_float_array(result->scores, k, score);
    store_int_array(result->accepted, k, accepted);
    store_int_array(result->order, k, (int32_t)k);
    k++;
  }
  // Without weights or scoring, entries keep the order in which the rules were listed. The cutoff
  // filter below does not run then, so callers must look at the accepted flag.
  if (m->weights_flag != 1 || !mode || !k) {
    result->count = k;
    return k;
  }
  // One block serves both arrays: k pairs to sort, then k + 1 for the heap, whose element 0 is
  // unused.
  pair* pairs = (pair*)alloc_mem((uint64_t)(2 * k + 1) * sizeof(pair));
  // With no memory the result is still usable: all entries stay, in listed order, without ranking
  // or cutoff.
  if (!pairs) {
    result->count = k;
    return k;
  }
  for (uint32_t e = 0; e < k; e++) {
    get_float_array(result->scores, e, &pairs[e].score);
    pairs[e].entry = (float)e;
  }
  heap_rank(pairs, pairs + k, k);
  uint32_t kept = 0;
  // Only the order array is compacted; entries stay where they are. Scores 0.9, 0.2 and 0.7 with
  // entry 1 refused give the order 0, 2 and a count of 2.
  for (uint32_t i = 0; i < k; i++) {
    uint32_t e = (uint32_t)pairs[i].entry;
    if (context->use_cutoff && get_int_array(result->accepted, e) != 1) continue;
    store_int_array(result->order, kept++, (int32_t)e);
  }
  free_mem(pairs);
  result->count = kept;
  return kept;
}

// Hands the categorizer's anchor words to the rules engine, which keeps the
// first it is given: as the separator and prefix of qualified field texts and
// as the words that open and close every matched text, so that terms the
// build anchored with them can match.
void take_markers(mcatobj* m, mcatobj_engine* engine) {
  // Both words must be present; otherwise the engine is left as it is.
  if (!engine->rules || !m->opening || !m->closing) return;
  take_strings_mcat_engine(engine->rules, m->opening, m->opening_length, m->closing, m->closing_length);
  if (!engine->rules->start_marker) set_markers_mcat_engine(engine->rules, m->opening, m->closing);
}

// Shared path for plain text, with or without relations. It uses the mode already in the context
// and reports without metadata, so the metadata accessors return null for these results.
uint32_t categorize_text(mcatobj_result* result, const char* text, mcatobj* m, mcatobj_context* context,
                         mcatobj_engine* engine, bool for_concepts) {
  if (!result || !m || !m->rules || !context || !engine) return 0;
  take_markers(m, engine);
  if (for_concepts) {
    match_document_no_relations_mcatrules(result->rules, text, m->rules, context->rules, engine->rules,
                                          m->term_weights, m->cases);
  } else {
    match_document_mcatrules(result->rules, text, m->rules, context->rules, engine->rules, m->term_weights,
                             m->cases);
  }
  return report(result, m, context, false);
}

// Translates a rank into an entry index, or -1 for a null result or a rank past count. The other
// arrays are indexed by entry, so a rank must pass through here first.
int32_t entry_of(mcatobj_result* result, uint32_t rank) {
  if (!result || rank >= result->count) return -1;
  return get_int_array(result->order, rank);
}

const char* column_string(const mcatobj_result_column* c, mcatobj_result* result, uint32_t rank) {
  int32_t e = entry_of(result, rank);
  if (e < 0) return nullptr;
  uint32_t offset = (uint32_t)get_int_array(c->offsets, (uint32_t)e);
  // The absent marker is tested before the offset is used. An empty string also comes back as
  // null, so callers cannot tell an empty value from a missing one.
  if (offset == ABSENT || offset >= c->text->len) return nullptr;
  const char* s = c->text->buf + offset;
  return *s ? s : nullptr;
}

// Goes from rank to entry to the index in the listed rules, which the rule result's own accessors
// expect. The returned 0 is meaningful only when found is true.
uint32_t match_index(mcatobj_result* result, uint32_t rank, bool* found) {
  int32_t e = entry_of(result, rank);
  *found = e >= 0;
  return *found ? (uint32_t)get_int_array(result->match_indexes, (uint32_t)e) : 0;
}

}  // namespace

// ---- lifecycle

mcatobj_result* new_mcatobj_result(void) {
  // Zeroed memory matters here: creation stops at the first failure, and the release then tells
  // members that were made from those that were not. It also leaves owner 0, the key used for that
  // release.
  mcatobj_result* r = (mcatobj_result*)alloc_zeroed_mem(sizeof(mcatobj_result));
  if (!r) return nullptr;
  bool ok = (r->ids = new_int_array(100)) && new_column(&r->names);
  for (auto& c : r->metadata) ok = ok && new_column(&c);
  ok = ok && (r->order = new_int_array(100)) && (r->scores = new_float_array(100)) &&
       (r->accepted = new_int_array(100)) && (r->match_indexes = new_int_array(100)) &&
       (r->rules = new_mcat_result());
  if (!ok) {
    free_mcatobj_result(r, 0);
    return nullptr;
  }
  return r;
}

// A count of 0 or 1 frees the result; a higher count only drops by one. Another owner key changes
// nothing.
void free_mcatobj_result(mcatobj_result* r, uint32_t owner) {
  if (!r || (uint32_t)r->owner != owner) return;
  if (r->refcount >= 2) {
    r->refcount--;
    return;
  }
  if (r->ids) free_array(r->ids);
  free_column(&r->names);
  for (auto& c : r->metadata) free_column(&c);
  if (r->order) free_array(r->order);
  if (r->scores) free_array(r->scores);
  if (r->accepted) free_array(r->accepted);
  if (r->match_indexes) free_array(r->match_indexes);
  free_mcat_result(r->rules, owner);
  free_mem(r);
}

void clear_mcatobj_result(mcatobj_result* r) {
  if (r) clear_mcat_result(r->rules);
}

// ---- categorize

uint32_t categorize_mcatobj(mcatobj_result* result, const char* text, mcatobj* m, mcatobj_context* context,
                            mcatobj_engine* engine) {
  return categorize_text(result, text, m, context, engine, false);
}

uint32_t categorize_for_concepts_mcatobj(mcatobj_result* result, const char* text, mcatobj* m,
                                         mcatobj_context* context, mcatobj_engine* engine) {
  return categorize_text(result, text, m, context, engine, true);
}

uint32_t categorize_document_mcatobj(mcatobj_result* result, mcatobj_input* input, mcatobj* m,
                                     mcatobj_context* context, mcatobj_engine* engine) {
  if (!result || !input || !m || !m->rules || !context || !engine) return 0;
  take_markers(m, engine);
  mcatrules_context* rc = context->rules;
  // A mode chosen by the caller wins; only an unset one takes the rule set's default. This must
  // come before matching and report, since the mode decides whether entries are scored.
  if (!rc->mode_set) set_mode_mcatrules_context(rc, m->rules->default_mode);
  // A requested category whose rule uses others (macros) needs them evaluated too.
  close_rules_mcatrules_context(rc, m->rules);
  document_matcher(result->rules, input->input, m->rules, rc, engine->rules, m->cases, 0, m->punctuation,
                   m->term_weights);
  // Only this path asks for metadata, so descriptions, authors, dates and the like are filled for
  // documents alone.
  return report(result, m, context, true);
}

int32_t request_category_mcatobj_context(mcatobj_context* context, const char* name, mcatobj* m,
                                         mcatobj_engine*) {
  if (!context || !name || !m) return 0;
  int32_t added = 0;
  uint32_t c = m->name_index ? find_static_hash_string(name, m->name_index) : ABSENT;
  // The category index itself is requested as the rule number, and the loop below reads it back
  // the same way. An index outside the categories adds nothing, and the function returns 0.
  if (c < m->category_count) added = add_rule_mcatrules_context(context->rules, c, 0) ? 1 : 0;
  mcatrules_context* rc = context->rules;
  // The name list is rebuilt from the whole request list, even when nothing was added, so that
  // position i in both lists refers to the same request. A number without a category gets an empty
  // name.
  clear_d_strings(context->requested_names);
  for (uint32_t i = 0; i < rc->requested_count; i++) {
    uint32_t r = (uint32_t)get_int_array(rc->requested_rules, i);
    set_d_strings(context->requested_names, i, r < m->category_count ? m->names + m->name_offsets[r] : "");
  }
  return added;
}

// ---- accessors

int32_t get_id_mcatobj_result(uint32_t rank, mcatobj_result* r) {
  // A rank out of range gives 100000000 rather than -1.
  int32_t e = entry_of(r, rank);
  return e < 0 ? (int32_t)ABSENT : get_int_array(r->ids, (uint32_t)e);
}

const char* get_name_mcatobj_result(uint32_t rank, mcatobj_result* r) {
  return r ? column_string(&r->names, r, rank) : nullptr;
}

#define METADATA_ACCESSOR(name, column)                                   \
  const char* name(uint32_t rank, mcatobj_result* r) {                    \
    return r ? column_string(&r->metadata[column], r, rank) : nullptr;    \
  }
// The column numbers must match table_of, which chose the table when the strings were stored.
METADATA_ACCESSOR(get_description_mcatobj_result, 0)
METADATA_ACCESSOR(get_unique_id_mcatobj_result, 1)
METADATA_ACCESSOR(get_comments_mcatobj_result, 2)
METADATA_ACCESSOR(get_related_links_mcatobj_result, 3)
METADATA_ACCESSOR(get_author_mcatobj_result, 4)
METADATA_ACCESSOR(get_creation_date_mcatobj_result, 5)
METADATA_ACCESSOR(get_modification_date_mcatobj_result, 6)
METADATA_ACCESSOR(get_rule_status_mcatobj_result, 7)
#undef METADATA_ACCESSOR

float get_score_mcatobj_result(uint32_t rank, mcatobj_result* r) {
  int32_t e = entry_of(r, rank);
  float s = 0;
  if (e >= 0) get_float_array(r->scores, (uint32_t)e, &s);
  return s;
}

// A rank out of range answers 1, the same as an accepted entry, so check the rank against the
// count first.
int32_t get_accepted_mcatobj_result(uint32_t rank, mcatobj_result* r) {
  int32_t e = entry_of(r, rank);
  return e < 0 ? 1 : get_int_array(r->accepted, (uint32_t)e);
}

uint32_t get_nb_positions_mcatobj_result(mcatobj_result* r, uint32_t rank) {
  bool found;
  uint32_t j = match_index(r, rank, &found);
  return found ? get_nb_positions_mcat_result(r->rules, j) : 0;
}

// Both outputs are set to 0 first, so they are defined even when the rank does not exist.
void get_position_mcatobj_result(uint32_t* start, uint32_t* end, uint32_t rank, uint32_t k, mcatobj_result* r) {
  *start = *end = 0;
  bool found;
  uint32_t j = match_index(r, rank, &found);
  if (found) get_position_mcat_result(start, end, j, k, r->rules);
}

uint32_t get_nb_term_indexes_mcatobj_result(mcatobj_result* r, uint32_t rank) {
  bool found;
  uint32_t j = match_index(r, rank, &found);
  return found ? get_nb_term_indexes_mcat_result(r->rules, j) : 0;
}

int32_t get_term_index_mcatobj_result(mcatobj_result* r, uint32_t rank, uint32_t k) {
  bool found;
  uint32_t j = match_index(r, rank, &found);
  if (!found) return -1;
  uint32_t t = get_term_index_mcat_result(r->rules, j, k);
  // The rule result's absent marker becomes -1 here, the same answer as for an unknown rank.
  return t == ABSENT ? -1 : (int32_t)t;
}

const char* get_replaced_text_mcatobj_result(mcatobj_result* r, uint32_t rank, uint32_t k) {
  bool found;
  uint32_t j = match_index(r, rank, &found);
  return found ? get_replaced_text_mcat_result(r->rules, j, k) : nullptr;
}

const char* get_rewritten_text_mcatobj_result(mcatobj_result* r) {
  return r ? get_rewritten_text_mcat_result(r->rules) : nullptr;
}

// Counts the rules the matcher listed, including those that are hidden or were dropped by the
// cutoff, so it can exceed the number of ranked entries.
uint32_t get_nb_listed_mcatobj_result(mcatobj_result* r) { return r ? get_nb_rules_mcat_result(r->rules) : 0; }

mcat_result* get_mcat_result_mcatobj_result(mcatobj_result* r) { return r ? r->rules : nullptr; }

// Here j is a position in the matcher's list, not a rank, and the answer is a rule number, not a
// category index.
uint32_t get_listed_rule_mcatobj_result(mcatobj_result* r, uint32_t j) {
  return r ? get_rule_mcat_result(r->rules, j) : ABSENT;
}

// Gives the rule's score before prior weights and multipliers, so it can differ from the score of
// the ranked entry.
float get_listed_score_mcatobj_result(mcatobj_result* r, uint32_t j) {
  return r ? get_score_mcat_result(r->rules, j) : 0.0f;
}
