// The rules match result: listed rules, scores and match positions.
#include "categorize/rule_match/mcat_result.h"

#include <string.h>

#include <algorithm>

#include "containers/hash/hash_long.h"
#include "memory/mem/mem.h"
#include "base/array/array_2d.h"
#include "base/array/float_array.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "categorize/rule_match/mcat_context.h"
#include "categorize/rule_match/mcat_occurrences.h"
#include "categorize/rule_match/mcatrules.h"
#include "base/array/array_put.h"

namespace {

// Marks a cell or answer that holds no rule, metadata number, text offset or replacement. It fits
// in a positive int32_t, so it survives the casts into and out of the int arrays.
constexpr uint32_t ABSENT = 100000000;

// The row of a two-level table when it exists, else null.
inline int_array* row_of(const array_2d* t, uint32_t row) {
  // A row inside the table can still be null, so callers test the result before they read it.
  return row < t->rows->size ? (int_array*)t->rows->items[row] : nullptr;
}

// set_int_array_2d with the case of a row that exists and holds the column, and
// a highest row index already past it, kept here: every matched rule writes a few cells.
inline bool put_int_2d(array_2d* t, uint32_t row, uint32_t column, int32_t value) {
  // The direct store does not raise top, so a row above it has to go through set_int_array_2d. The
  // row is widened to signed 64 bits so that a negative top compares correctly.
  int_array* r = row_of(t, row);
  if (r && column < r->size && (int64_t)row <= t->top) {
    r->items[column] = value;
    return true;
  }
  return set_int_array_2d(t, row, column, value) != nullptr;
}

// Copies the first n cells of row from of src into row to of dest; 1 or 0.
int32_t copy_row(array_2d* dest, uint32_t to, const array_2d* src, uint32_t from, uint32_t n) {
  // A missing source row, or one shorter than n, is copied as zeros, so each of the n target cells
  // gets a defined value. Cells past n keep what they held, and readers must therefore stay within
  // the position count. With n of 0 nothing is written and the result is 1.
  const int_array* r = row_of(src, from);
  for (uint32_t k = 0; k < n; k++)
    if (!put_int_2d(dest, to, k, r && k < r->size ? r->items[k] : 0)) return 0;
  return 1;
}

// Laid over the cells of byte_spans by sort_spans_mcat_result, so the fields must stay in the
// order first, last.
struct span {
  uint32_t first, last;
};
// One span must cover exactly two 32-bit cells, or the cast in the sort would pair the wrong
// values.
static_assert(sizeof(span) == 8);

// Ordering by both fields puts equal pairs next to each other, which the removal of repeats relies
// on: (3,5), (3,7), (10,12).
bool span_before(const span& a, const span& b) { return a.first != b.first ? a.first < b.first : a.last < b.last; }

// The rule index is tested first, because counts may exist for slots past the listed rules.
// Position counts are kept per slot, so the answer fits listed rule j only once slot j holds that
// rule's data; in the scored listing that is after swap_spares_mcat_result.
bool listed_position(const mcat_result* r, uint32_t j, uint32_t k) {
  return j < r->nb_rules && k < (uint32_t)get_int_array(r->position_counts, j);
}

}  // namespace

// Zeroed memory supplies the count, the owner key and the numbers of rules and spans. The
// containers are all requested before a single check, so one failure path can release whatever was
// obtained.
mcat_result* new_mcat_result(void) {
  mcat_result* r = (mcat_result*)alloc_zeroed_mem(sizeof(mcat_result));
  if (!r) return nullptr;
  // Must agree with the part_weights size below, which reserves 30 rows of 3 floats.
  r->nb_parts = 3;
  r->rules = new_int_array(1000);
  r->scores = new_float_array(1000);
  r->byte_spans = new_int_array(100);
  r->token_spans = new_int_array(100);
  r->position_counts = new_int_array(100);
  r->position_bytes = new_array_2d(100);
  r->position_tokens = new_array_2d(100);
  r->spare_counts = new_int_array(100);
  r->spare_bytes = new_array_2d(100);
  r->rule_hash = new_hash_long(1000);
  r->matched_texts = new_d_string(1000);
  r->listed_rule_numbers = new_int_array(100);
  r->recorded_rule_numbers = new_int_array(100);
  r->listed_metadata = new_array_2d(100);
  r->recorded_metadata = new_array_2d(100);
  r->listed_text_offsets = new_array_2d(100);
  r->recorded_text_offsets = new_array_2d(100);
  r->text_buffer = new_d_string(1000);
  r->part_bounds = new_int_array(3);
  r->part_weights = new_float_array(30 * 3);
  r->term_index_counts = new_int_array(100);
  r->term_indexes = new_array_2d(100);
  r->rewritten_text = new_d_string(100);
  r->replacement_refs = new_array_2d(100);
  r->spare_replacement_refs = new_array_2d(100);
  r->replaced_texts = new_d_strings(100);
  r->spare_tokens = new_array_2d(100);
  if (!r->rules || !r->scores || !r->byte_spans || !r->token_spans || !r->position_counts || !r->position_bytes ||
      !r->position_tokens || !r->spare_counts || !r->spare_bytes || !r->rule_hash || !r->matched_texts ||
      !r->listed_rule_numbers || !r->recorded_rule_numbers || !r->listed_metadata || !r->recorded_metadata ||
      !r->listed_text_offsets || !r->recorded_text_offsets || !r->text_buffer || !r->part_bounds ||
      !r->part_weights || !r->term_index_counts || !r->term_indexes || !r->rewritten_text ||
      !r->replacement_refs || !r->spare_replacement_refs || !r->replaced_texts || !r->spare_tokens) {
    // Key 0 matches because the owner is still the zero from allocation.
    free_mcat_result(r, 0);
    return nullptr;
  }
  return r;
}

// Counts 0 and 1 both free the record; a count of 2 drops to 1 and leaves everything in place. The
// owner key is compared before the count is touched, so a call with the wrong key changes nothing.
void free_mcat_result(mcat_result* r, uint32_t owner) {
  if (!r || r->owner != owner) return;
  if (r->count >= 2) {
    r->count--;
    return;
  }
  free_array(r->rules);
  free_array(r->scores);
  free_array(r->byte_spans);
  free_array(r->token_spans);
  free_array(r->position_counts);
  free_int_array_2d(r->position_bytes);
  free_int_array_2d(r->position_tokens);
  free_array(r->spare_counts);
  free_int_array_2d(r->spare_bytes);
  free_hash_long(r->rule_hash);
  free_d_string(r->matched_texts);
  free_array(r->listed_rule_numbers);
  free_array(r->recorded_rule_numbers);
  free_int_array_2d(r->listed_metadata);
  free_int_array_2d(r->recorded_metadata);
  free_int_array_2d(r->listed_text_offsets);
  free_int_array_2d(r->recorded_text_offsets);
  free_d_string(r->text_buffer);
  free_array(r->part_bounds);
  free_array(r->part_weights);
  free_array(r->term_index_counts);
  free_int_array_2d(r->term_indexes);
  free_d_string(r->rewritten_text);
  free_int_array_2d(r->replacement_refs);
  free_int_array_2d(r->spare_replacement_refs);
  // The key is read from the container itself, so the pointer has to be tested before it is
  // followed.
  if (r->replaced_texts) free_d_strings(r->replaced_texts, r->replaced_texts->owner);
  free_int_array_2d(r->spare_tokens);
  free_mem(r);
}

// Resets counts and lengths, not the cells behind them. Each position count has to return to 0,
// since add_rule_positions_mcat_result goes on from the stored count and would otherwise append to
// the previous document's positions. The term indexes, the rewritten text and the replaced texts
// are left as they are.
void clear_mcat_result(mcat_result* r) {
  for (uint32_t i = 0; i < r->position_counts->size; i++) r->position_counts->items[i] = 0;
  r->nb_rules = 0;
  r->nb_spans = 0;
  // text_length and the buffer length are reset together, because the next text is recorded at
  // text_length but appended at the buffer's end.
  r->text_length = 0;
  r->text_buffer->len = 0;
  r->text_buffer->buf[0] = 0;
}

void print_mcat_result(FILE* stream, mcat_result* r) {
  fprintf(stream, "MCAT RESULT: %d\n", (int32_t)r->nb_rules);
  for (uint32_t i = 0; i < r->nb_rules; i++) fprintf(stream, "%d\n", get_int_array(r->rules, i));
}

uint32_t get_nb_rules_mcat_result(mcat_result* r) { return r->nb_rules; }

uint32_t get_rule_mcat_result(mcat_result* r, uint32_t i) {
  return i < r->nb_rules ? (uint32_t)get_int_array(r->rules, i) : ABSENT;
}

float get_score_mcat_result(mcat_result* r, uint32_t i) {
  float v = 0;
  // The score is preset to 0, which is what an index past the listed rules returns.
  if (i < r->nb_rules) get_float_array(r->scores, i, &v);
  return v;
}

uint32_t get_nb_positions_mcat_result(mcat_result* r, uint32_t j) {
  return j < r->nb_rules ? (uint32_t)get_int_array(r->position_counts, j) : 0;
}

void get_position_mcat_result(uint32_t* first, uint32_t* last, uint32_t j, uint32_t k, mcat_result* r) {
  *first = *last = 0;
  // Both outputs are already 0 here, so an absent position leaves the caller with defined values.
  // Position k uses cells 2k and 2k + 1 of the rule's row: k = 1 reads cells 2 and 3.
  if (!listed_position(r, j, k)) return;
  *first = (uint32_t)get_int_array_2d(r->position_bytes, j, 2 * k);
  *last = (uint32_t)get_int_array_2d(r->position_bytes, j, 2 * k + 1);
}

void get_token_position_mcat_result(uint32_t* first, uint32_t* last, uint32_t j, uint32_t k, mcat_result* r) {
  *first = *last = 0;
  if (!listed_position(r, j, k)) return;
  *first = (uint32_t)get_int_array_2d(r->position_tokens, j, 2 * k);
  *last = (uint32_t)get_int_array_2d(r->position_tokens, j, 2 * k + 1);
}

uint32_t get_rule_number_mcat_result(mcat_result* r, uint32_t j) {
  // Two cases differ here: 0 means j is past the list, while a listed rule without a trailing
  // number yields the stored ABSENT.
  return j < r->nb_rules ? (uint32_t)get_int_array(r->listed_rule_numbers, j) : 0;
}

uint32_t get_term_metadata_mcat_result(mcat_result* r, uint32_t j, uint32_t k) {
  return listed_position(r, j, k) ? (uint32_t)get_int_array_2d(r->listed_metadata, j, k) : ABSENT;
}

namespace {

// Offset of the metadata text of position k of listed rule j, or ABSENT.
uint32_t text_offset(mcat_result* r, uint32_t j, uint32_t k) {
  // Cells of an unlisted position may still hold values from an earlier document, so the position
  // is checked before its cell is read.
  if (!listed_position(r, j, k)) return ABSENT;
  uint32_t at = (uint32_t)get_or_absent_int_array_2d(r->listed_text_offsets, j, k);
  // The offset must lie inside the text written for this document, by both lengths, before it is
  // used to index the buffer.
  return at < (uint32_t)r->text_length && at < r->text_buffer->len ? at : ABSENT;
}

}  // namespace

uint32_t has_term_text_mcat_result(mcat_result* r, uint32_t j, uint32_t k) {
  return text_offset(r, j, k) != ABSENT ? 1 : 0;
}

uint32_t get_term_text_mcat_result(d_string* out, mcat_result* r, uint32_t j, uint32_t k) {
  uint32_t at = text_offset(r, j, k);
  // out is left untouched when there is no text, and the return value is 0 either way. Callers
  // that must tell the cases apart ask has_term_text_mcat_result.
  if (at != ABSENT) set_d_string(out, r->text_buffer->buf + at);
  return 0;
}

uint32_t get_nb_term_indexes_mcat_result(mcat_result* r, uint32_t i) {
  if (i >= r->nb_rules) return 0;
  uint32_t rule = (uint32_t)get_int_array(r->rules, i);
  // The table is keyed by rule number, not by place in the list, so i is translated first. A rule
  // number past the end of the table has no stored indexes and gives 0.
  return rule < r->term_index_counts->size ? (uint32_t)r->term_index_counts->items[rule] : 0;
}

uint32_t get_term_index_mcat_result(mcat_result* r, uint32_t i, uint32_t a) {
  // The count call also checks i, so the table is read only for a listed rule and a stored index.
  if (a >= get_nb_term_indexes_mcat_result(r, i)) return ABSENT;
  return (uint32_t)get_int_array_2d(r->term_indexes, (uint32_t)get_int_array(r->rules, i), a);
}

const char* get_rewritten_text_mcat_result(mcat_result* r) {
  // The pointer returned below goes into the result's own buffer, so it must not be freed and may
  // stop being valid once the text is set again.
  if (!r || r->rewritten_text->len == 0 || r->rewritten_text->buf[0] == 0) return nullptr;
  return r->rewritten_text->buf;
}

const char* get_replaced_text_mcat_result(mcat_result* r, uint32_t j, uint32_t k) {
  if (!listed_position(r, j, k)) return nullptr;
  // The cell holds the span index the position had when it was recorded, which is also its index
  // in replaced_texts.
  uint32_t ref = (uint32_t)get_or_absent_int_array_2d(r->replacement_refs, j, k);
  if (ref == ABSENT || ref > r->replaced_texts->max_index) return nullptr;
  const char* text = get_d_strings(nullptr, r->replaced_texts, ref);
  // An empty entry counts as none: recording writes empty texts to clear older ones.
  return text && *text ? text : nullptr;
}

// ---- filling

int32_t add_rule_mcat_result(mcat_result* r, uint32_t rule, float score) {
  // The count rises only after both writes, so a failed call leaves the list as it was, with rules
  // and scores of equal length.
  if (!put_int_array(r->rules, r->nb_rules, (int32_t)rule) || !put_float_array(r->scores, r->nb_rules, score)) return 0;
  r->nb_rules++;
  return 1;
}

// Each record that passes the filters adds one span to the flat lists and, with record_positions
// set, one position under slot. Of a record's words, 0 is the term, 1 and 2 the first and last
// token, and 7 the source term. A skipped record takes up neither a span nor a position number.
int32_t add_rule_positions_mcat_result(mcat_result* res, uint32_t n, const uint32_t* records,
                                       uint32_t record_positions, uint32_t rule, uint32_t slot,
                                       const mcat_occurrences* store, const mcatrules* r,
                                       const mcatrules_context* context, uint32_t group_count,
                                       const uint32_t* group_sizes, const uint32_t* group_records) {
  // Recording goes on after the positions the slot already has, so several calls for one slot
  // append.
  uint32_t d = record_positions ? (uint32_t)get_int_array(res->position_counts, slot) : 0;
  uint32_t total = n;
  const uint32_t* list = records;
  // Groups replace records and n altogether. Their records lie one after another in group_records,
  // so sizes {2, 1} simply mean a walk over three records.
  if (group_count) {
    total = 0;
    for (uint32_t g = 0; g < group_count; g++) total += group_sizes[g];
    list = group_records;
  }
  int32_t ok = 1;
  for (uint32_t i = 0; i < total && ok; i++) {
    const uint32_t* rec = list + (uint64_t)i * MCAT_OCCURRENCE_WORDS;
    uint32_t term = rec[0], source = rec[7];
    // Without a mark table no term qualifies, and a term number outside the tables is skipped
    // before it can index them.
    if (term >= r->term_count || !r->term_marks || !r->term_marks[term]) continue;
    // This looks at the source term, not the matched one. Without a flag table it is false, so
    // nothing is recorded unless the context asks for all positions; a null context counts as not
    // asking.
    bool concept_free = r->term_concept_flags && source < r->term_count && r->term_concept_flags[source] == 0;
    if (!(context && context->all_positions) && !concept_free) continue;
    uint32_t start = rec[1], end = rec[2];
    // Token t has its first byte in cell 2t and its last in cell 2t + 1. With tokens spanning
    // bytes 10t to 10t + 4, tokens 2 to 3 read cells 4 and 7 and give bytes 20 to 34. The limit
    // keeps the doubled index from wrapping; a token beyond it gives 0.
    uint32_t first = start < UINT32_MAX / 2 ? (uint32_t)get_int_array(store->byte_offsets, 2 * start) : 0;
    uint32_t last = end < UINT32_MAX / 2 ? (uint32_t)get_int_array(store->byte_offsets, 2 * end + 1) : 0;
    // Fixed before nb_spans rises, because the same number also keys the replaced text below.
    uint32_t span = res->nb_spans;
    ok = put_int_array(res->byte_spans, 2 * span, (int32_t)first) && put_int_array(res->byte_spans, 2 * span + 1, (int32_t)last) &&
         put_int_array(res->token_spans, 2 * span, (int32_t)start) && put_int_array(res->token_spans, 2 * span + 1, (int32_t)end);
    if (ok && record_positions) {
      uint32_t metadata = r->term_metadata ? r->term_metadata[term] : ABSENT;
      uint32_t text_at = ABSENT;
      if (r->term_has_text && r->term_has_text[term] && r->term_text_offsets &&
          r->term_text_offsets[term] < r->metadata_text_length) {
        const char* text = r->metadata_texts + r->term_text_offsets[term];
        // The length is bounded by what is left of the table, so a last text without a terminator
        // is not read past the end.
        size_t len = strnlen(text, r->metadata_text_length - r->term_text_offsets[term]);
        text_at = (uint32_t)res->text_length;
        append_bytes_d_string(res->text_buffer, text, len);
        append_char_d_string(res->text_buffer, 0);
        // The append is verified by its length: "north" at offset 0 must leave length 6, and the
        // next text then starts at 6. On a shortfall the buffer is cut back, so that it still
        // agrees with text_length.
        if (res->text_buffer->len != (uint64_t)text_at + len + 1) {
          res->text_buffer->len = text_at;
          ok = 0;
        } else {
          res->text_length = (int32_t)res->text_buffer->len;
        }
      }
      ok = ok && put_int_2d(res->position_bytes, slot, 2 * d, (int32_t)first) &&
           put_int_2d(res->position_bytes, slot, 2 * d + 1, (int32_t)last) &&
           put_int_2d(res->position_tokens, slot, 2 * d, (int32_t)start) &&
           put_int_2d(res->position_tokens, slot, 2 * d + 1, (int32_t)end) &&
           put_int_2d(res->recorded_metadata, slot, d, (int32_t)metadata) &&
           put_int_2d(res->recorded_text_offsets, slot, d, (int32_t)text_at) &&
           put_int_2d(res->replacement_refs, slot, d, (int32_t)ABSENT);
    }
    // The position's reference was just set to ABSENT, so it names a replacement slot only when
    // the store has replacements. The lookup goes by the first byte of the span, not by token or
    // term.
    if (ok && store->replacement_offsets) {
      if (record_positions) ok = set_int_array_2d(res->replacement_refs, slot, d, (int32_t)span) != nullptr;
      uint32_t index = find_hash_long(first, store->replacement_offsets);
      const char* text = "";
      if (index != ABSENT && store->replaced_texts) text = get_d_strings(nullptr, store->replaced_texts, index);
      // A span with no replacement clears what an earlier document left there.
      if (ok && (*text || span <= res->replaced_texts->max_index))
        ok = set_d_strings(res->replaced_texts, span, text);
    }
    // Leaving before the counters rise keeps a half-written record out of both the spans and the
    // positions.
    if (!ok) break;
    res->nb_spans++;
    if (record_positions) d++;
  }
  // Written after a failure too, so that the positions completed before it stay readable.
  if (record_positions) put_int_array(res->position_counts, slot, (int32_t)d);
  // The rule number is stored even when no position was recorded, since rules listed without
  // positions need it as well.
  uint32_t number = r->rule_trailers && rule < r->rule_count ? r->rule_trailers[rule] : ABSENT;
  if (!put_int_array(res->recorded_rule_numbers, slot, (int32_t)number)) ok = 0;
  return ok;
}

// For this listing slot and list place are the same number, so the position tables already sit
// where the accessors look and only the recorded members are copied.
int32_t list_recorded_mcat_result(mcat_result* r, uint32_t slot) {
  uint32_t n = (uint32_t)get_int_array(r->position_counts, slot);
  if (!put_int_array(r->listed_rule_numbers, slot, get_int_array(r->recorded_rule_numbers, slot))) return 0;
  // Rules listed without positions copy no cells: most of them, when positions are off.
  if (n == 0) return 1;
  return copy_row(r->listed_metadata, slot, r->recorded_metadata, slot, n) &&
         copy_row(r->listed_text_offsets, slot, r->recorded_text_offsets, slot, n);
}

// Positions go to spare tables because rank may be a slot that is still to be copied: moving slot
// 1 to rank 0 in place would overwrite slot 0. The listed members are separate from the recorded
// ones, so they can be written directly.
int32_t copy_slot_to_spare_mcat_result(mcat_result* r, uint32_t slot, uint32_t rank, uint32_t positions) {
  uint32_t n = (uint32_t)get_int_array(r->position_counts, slot);
  if (!put_int_array(r->listed_rule_numbers, rank, get_int_array(r->recorded_rule_numbers, slot)) ||
      !copy_row(r->listed_metadata, rank, r->recorded_metadata, slot, n) ||
      !copy_row(r->listed_text_offsets, rank, r->recorded_text_offsets, slot, n))
    return 0;
  if (!positions) return 1;
  // Bytes and tokens take two cells per position, references one.
  return put_int_array(r->spare_counts, rank, (int32_t)n) && copy_row(r->spare_bytes, rank, r->position_bytes, slot, 2 * n) &&
         copy_row(r->spare_tokens, rank, r->position_tokens, slot, 2 * n) &&
         copy_row(r->spare_replacement_refs, rank, r->replacement_refs, slot, n);
}

// Only pointers change hands, so the cost does not depend on the number of positions. Call it
// once, after each rank has been copied; a second call would bring back the matching order.
void swap_spares_mcat_result(mcat_result* r) {
  int_array* counts = r->position_counts;
  r->position_counts = r->spare_counts;
  r->spare_counts = counts;
  array_2d* t = r->position_bytes;
  r->position_bytes = r->spare_bytes;
  r->spare_bytes = t;
  t = r->position_tokens;
  r->position_tokens = r->spare_tokens;
  r->spare_tokens = t;
  t = r->replacement_refs;
  r->replacement_refs = r->spare_replacement_refs;
  r->spare_replacement_refs = t;
}

int32_t set_term_indexes_mcat_result(mcat_result* r, uint32_t rule, uint32_t n, const uint32_t* indexes) {
  // The count is stored last, so a first store that fails midway does not announce indexes that
  // were not written.
  for (uint32_t a = 0; a < n; a++)
    if (!set_int_array_2d(r->term_indexes, rule, a, (int32_t)indexes[a])) return 0;
  return set_int_array(r->term_index_counts, rule, (int32_t)n) != nullptr;
}

// The row points into the shared weights array. Fill it before asking for another rule's row,
// since growing the array may move it.
float* get_part_weights_mcat_result(mcat_result* r, uint32_t i) {
  // Computed in 64 bits so that a large i is refused rather than wrapped. For i = 40 and 3 parts
  // the end is 123 and the row starts at 120.
  uint64_t end = ((uint64_t)i + 1) * r->nb_parts;
  if (r->nb_parts == 0 || end > UINT32_MAX || !reserve_float_array(r->part_weights, (uint32_t)end)) return nullptr;
  float* row = r->part_weights->items + (uint64_t)i * r->nb_parts;
  for (uint32_t p = 0; p < r->nb_parts; p++) row[p] = 0;
  return row;
}

// Only byte_spans is reordered, so token_spans no longer matches it index by index. Sort after the
// document's last recording: nb_spans can shrink, and later records would then reuse span numbers
// that replacement references still name.
void sort_spans_mcat_result(mcat_result* r) {
  uint32_t n = r->nb_spans;
  if (n < 2) return;
  // Limits the sort to whole pairs that the array really holds.
  if ((uint64_t)2 * n > r->byte_spans->size) n = r->byte_spans->size / 2;
  span* spans = (span*)r->byte_spans->items;
  std::sort(spans, spans + n, span_before);
  uint32_t kept = n ? 1 : 0;
  // Compacts in place, comparing with the last kept pair, which is enough once equal pairs are
  // neighbours. Sorted (3,5), (3,7), (10,12), (10,12) keeps three.
  for (uint32_t i = 1; i < n; i++) {
    if (spans[i].first == spans[kept - 1].first && spans[i].last == spans[kept - 1].last) continue;
    spans[kept++] = spans[i];
  }
  r->nb_spans = kept;
}
