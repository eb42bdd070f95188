/*
 * Collects the answers of a search with their supporting documents and turns them into the reply
 * text. The flat lists are indexed by answer number and the tables by answer and document number,
 * so the number returned for an answer is the row its documents are added to. The counters decide
 * which cells are in use: an addition raises them after its cells are written, and clearing resets
 * them.
 */
#include "search/qa/qa_record/qa_record.h"

#include <string.h>

#include "memory/mem/mem.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"

namespace {
constexpr uint32_t NONE = 100000000;
}

qa_query_record* new_qa_query_record(void) {
  qa_query_record* r = (qa_query_record*)alloc_zeroed_mem(sizeof(qa_query_record));
  if (!r) return nullptr;
  bool ok = (r->answers = new_d_strings(10)) && (r->answer_rels = new_int_array(10)) &&
            (r->spare_ints = new_int_array(10)) && (r->answer_texts = new_d_strings(10)) &&
            (r->doc_counts = new_int_array(10)) && (r->doc_rels = new_array_2d(10)) &&
            (r->spare_table = new_array_2d(10)) && (r->doc_ids = new_array_2d(10)) &&
            (r->doc_texts = new_array_2d(10));
  // The record starts zeroed, so members the chain did not reach are null and the normal release
  // can take the half-built record.
  if (!ok) {
    free_qa_query_record(r);
    return nullptr;
  }
  return r;
}

uint32_t add_answer_qa_query_record(qa_query_record* r, const char* text, int32_t relevance) {
  for (uint32_t i = 0; i < r->answer_count; i++) {
    // Texts match byte for byte. Adding "Paris" with 3 and then with 5 returns number 0 twice and
    // leaves relevance 5.
    if (strcmp(get_d_strings(nullptr, r->answers, i), text) != 0) continue;
    if (relevance > get_int_array(r->answer_rels, i) && !set_int_array(r->answer_rels, i, relevance)) return NONE;
    return i;
  }
  const uint32_t n = r->answer_count;
  // A cleared record keeps its cells: every cell of the new answer is written.
  if (!set_d_strings(r->answers, n, text) || !set_d_strings(r->answer_texts, n, "") ||
      !set_int_array(r->answer_rels, n, relevance) || !set_int_array(r->doc_counts, n, 0))
    return NONE;
  // The count rises last: after a failed cell write the row stays uncounted, and the next new
  // answer writes over it.
  r->answer_count = n + 1;
  if (r->answer_count > r->answer_max) r->answer_max = r->answer_count;
  return n;
}

uint32_t add_doc_qa_query_record(qa_query_record* r, uint32_t answer, int32_t id, int32_t relevance,
                                 const char* text) {
  // The number of documents held is also the next free column. The answer must be a number
  // returned for this record, because it is used as a row unchecked.
  const uint32_t n = (uint32_t)get_int_array(r->doc_counts, answer);
  if (!set_int_array_2d(r->doc_rels, answer, n, relevance) || !set_int_array_2d(r->doc_ids, answer, n, id) ||
      !set_d_strings_2d(r->doc_texts, answer, n, text ? text : "") ||
      !set_int_array(r->doc_counts, answer, (int32_t)(n + 1)))
    return NONE;
  return n;
}

void clear_qa_query_record(qa_query_record* r) {
  r->answer_count = 0;
  r->answer_max = 0;
  clear_d_strings(r->answers);
  clear_int_array(r->answer_rels);
  clear_int_array(r->spare_ints);
  clear_d_strings(r->answer_texts);
  clear_int_array(r->doc_counts);
  clear_int_array_2d(r->doc_rels);
  clear_int_array_2d(r->spare_table);
  clear_int_array_2d(r->doc_ids);
  clear_d_strings_2d(r->doc_texts);
}

void free_qa_query_record(qa_query_record* r) {
  if (!r) return;
  if (r->answers) free_d_strings(r->answers, 0);
  if (r->answer_texts) free_d_strings(r->answer_texts, 0);
  int_array* ints[] = {r->answer_rels, r->spare_ints, r->doc_counts};
  for (int_array* a : ints)
    if (a) free_array(a);
  free_int_array_2d(r->doc_rels);
  free_int_array_2d(r->spare_table);
  free_int_array_2d(r->doc_ids);
  free_d_strings_2d(r->doc_texts);
  free_mem(r);
}

namespace {

// Appends text; 0 when the output could not take all of it.
bool append_all(d_string* out, const char* text) {
  // Success is judged by how far the length grew, so an empty text passes with a growth of 0.
  const uint64_t before = out->len;
  append_d_string(out, text);
  return out->len == before + strlen(text);
}

}  // namespace

int32_t write_qa_answers_qix(qa_query_record* r, d_string* out) {
  bool ok = set_printf_d_string(out, "NB_ANSWERS %u %u\n", r->answer_count, r->answer_max) > 0;
  uint32_t shown = 0;
  for (uint32_t i = 0; ok && i < r->answer_count; i++) {
    // Holding 3, 5 and 2 documents shows 3, 3 and 2. Holding 3, 0 and 4 shows 3, 0 and 4, since a
    // zero lifts the cap for the next answer.
    const uint32_t held = (uint32_t)get_int_array(r->doc_counts, i);
    // Each answer shows at most what the one before showed, unless that one showed none.
    if (i == 0 || shown < 1 || shown > held) shown = held;
    ok = append_printf_d_string(out, "ANSWER %u\nANS=%s\nREL=%u\nNB_DOCS %u %u\n", i,
                                get_d_strings(nullptr, r->answers, i), (uint32_t)get_int_array(r->answer_rels, i),
                                shown, held) > 0;
    for (uint32_t j = 0; ok && j < shown; j++) {
      // An empty document text leaves the line end of DOC_REL as the last character, so no blank
      // line is added.
      ok = append_printf_d_string(out, "DOC %u\nID=%u\nDOC_REL=%u\n", j, (uint32_t)get_int_array_2d(r->doc_ids, i, j),
                                  (uint32_t)get_int_array_2d(r->doc_rels, i, j)) > 0 &&
           append_all(out, get_d_strings_2d(r->doc_texts, i, j)) &&
           (out->buf[out->len - 1] == '\n' || append_all(out, "\n")) && append_all(out, "END_DOC\n");
    }
    ok = ok && append_all(out, get_d_strings(nullptr, r->answer_texts, i)) && append_all(out, "END_ANSWER\n");
  }
  // A cut reply would read as fewer answers: nothing is given instead.
  if (!ok) clear_d_string(out);
  return ok ? 1 : 0;
}
