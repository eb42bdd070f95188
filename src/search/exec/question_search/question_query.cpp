/*
 * Keeps the question part of a request through its life: allocated once, emptied between requests,
 * filled from the parsed request tree, then prepared over an index. Filling stores the ranges,
 * question text, field names and option values, and may load an index named by the data source.
 * Preparing copies the ranges and texts into the question record and turns the question into a
 * list of term ids, so it has to run after filling. Most failures are reported as out of memory
 * and returned as 0.
 */
#include "search/exec/question_search/question_query.h"

#include <string.h>

#include "search/exec/index_set/index_set.h"
#include "search/index/core/qix.h"
#include "search/index/alphabet/qix_alph.h"
#include "search/index/core/print_error_qix.h"
#include "search/index/context/query_context.h"
#include "containers/attr_tree/attr_tree.h"
#include "memory/mem/mem.h"
#include "search/qa/records/annotations.h"
#include "search/qa/records/question_record.h"
#include "search/qa/transform/transformation.h"
#include "base/array/int_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "base/error/error.h"
#include "tokenizers/tokenizer_o/tkzo_state.h"
#include "tokenizers/tokenizer_o/tokenizer_ops.h"
#include "unicode/u_tokenizer_o/tokenizer_o.h"

namespace {

// NONE is the append calls' failure result; END closes the list of term ids, so a reader needs no
// separate count.
constexpr uint32_t NONE = 100000000;
constexpr uint32_t END = 100000001;

// n bytes of text into s; 1, or 0 when s cannot hold them (s unchanged).
uint32_t copy_n_text(d_string* s, const char* text, uint64_t n) {
  // The extra byte is for the closing zero. Reserving before writing is what leaves s unchanged on
  // failure.
  if (!reserve_d_string(s, n + 1)) return 0;
  set_n_d_string(s, text, n);
  return 1;
}

uint32_t copy_text(d_string* s, const char* text) { return copy_n_text(s, text, strlen(text)); }

attr_node* child_at(attr_tree* t, attr_node* n, uint32_t i) {
  return get_node_attr_tree(get_child_id_attr_tree(n->id, i, t), t);
}

// Request values are decimal; anything else reads as 0, and a negative value
// is kept as its 32-bit pattern as the ranges always were.
uint32_t read_number(const char* s) {
  // 64 bits hold the value because the loop stops once v reaches 2^32, long before an overflow.
  // Reading ends at the first byte that is no digit: "12x" gives 12, "" gives 0, and "-1" gives
  // 4294967295.
  int64_t v = 0;
  int32_t sign = 1;
  if (*s == '-') sign = -1, s++;
  while (*s >= '0' && *s <= '9' && v < 0x100000000LL) v = v * 10 + (*s++ - '0');
  return (uint32_t)(sign * v);
}

// The fields of the "field" chain under n, depth first; 0 when a name could
// not be kept. The request parser nests one level per name, so the chain is
// walked without recursion.
uint32_t add_fields(qix_question_query* q, attr_node* n, attr_tree* tree, d_string* value) {
  uint32_t ok = 1;
  // The depth limit bounds the walk however deeply the request nests.
  for (uint32_t depth = 0; n && depth < 100000; depth++) {
    if (get_attribute_attr_tree(value, "FIELD", n)) {
      // Only names that were kept are counted, so field_count matches the entries of fields; a
      // failed append does not stop the walk.
      if (append_d_strings(q->fields, value->buf) == NONE) ok = 0;
      else q->field_count++;
    }
    attr_node* next = nullptr;
    // Only the first child named "field" continues the chain; later siblings are not followed.
    for (uint32_t i = 0; i < n->child_count && !next; i++) {
      attr_node* c = child_at(tree, n, i);
      const char* name = c ? get_name_attr_tree(c->id, tree) : nullptr;
      if (name && !strcmp(name, "field")) next = c;
    }
    n = next;
  }
  return ok;
}

// CONCEPT_SET: "__default" selects every set, anything else names sets
// separated by ",".
uint32_t set_concept_sets(question_record* r, const char* value) {
  r->concept_set = 1;
  r->set_name_count = 0;
  clear_d_strings(r->set_names);
  if (!strcmp(value, "__default")) {
    r->all_sets = 1;
    return 1;
  }
  // Each pass takes the bytes up to the next comma: "C_,D_" appends "C_" and "D_" and leaves a
  // count of 2. Empty pieces are not skipped, so "C_,,D_" also appends an empty name between them.
  for (const char* p = value;;) {
    const char* comma = strchr(p, ',');
    uint32_t n = comma ? (uint32_t)(comma - p) : (uint32_t)strlen(p);
    if (append_n_d_strings(r->set_names, p, n) == NONE) return 0;
    r->set_name_count++;
    if (!comma) return 1;
    p = comma + 1;
  }
}

}  // namespace

qix_question_query* new_qix_question_query(void) {
  qix_question_query* q = (qix_question_query*)alloc_zeroed_mem(sizeof(qix_question_query));
  // Zeroed memory leaves members not yet created null, so a partly built query can go to the free
  // function below.
  if (!q) return nullptr;
  q->request_text = new_d_string(64);
  q->fields = new_d_strings(16);
  q->question_text = new_d_string(64);
  q->question = new_question_record();
  q->data_source = new_d_string(16);
  q->bsearch_and = new_d_string(16);
  q->answers = new_qa_result();
  if (!q->request_text || !q->fields || !q->question_text || !q->question || !q->data_source || !q->bsearch_and ||
      !q->answers) {
    free_qix_question_query(q, 0);
    return nullptr;
  }
  return q;
}

// Accepts null and partly built queries. owner reaches only the field names; the question record
// and the answers are freed with 0.
void free_qix_question_query(qix_question_query* q, int32_t owner) {
  if (!q) return;
  free_d_string(q->request_text);
  if (q->fields) free_d_strings(q->fields, owner);
  free_d_string(q->question_text);
  if (q->question) free_question_record(q->question, 0);
  free_d_string(q->data_source);
  free_d_string(q->bsearch_and);
  if (q->answers) free_qa_result(q->answers, 0);
  free_mem(q);
}

// Empties the members in place, so their allocations serve the next request. The four ranges and
// the answers are not touched here.
void reset_qix_question_query(qix_question_query* q) {
  clear_d_string(q->request_text);
  clear_d_strings(q->fields);
  q->field_count = 0;
  clear_d_string(q->question_text);
  reset_question_record(q->question);
  // The automaton is built once per question: the last request's does not
  // answer the next one, whose transformation may differ.
  if (q->question && q->question->transformation) q->question->transformation->built = 0;
  clear_d_string(q->data_source);
  clear_d_string(q->bsearch_and);
}

void add_question_fields_qix(qix_question_query* q, uint32_t node, attr_tree* tree, qix_field_names*,
                             qix_query_context*) {
  if (!q || !tree) return;
  d_string* value = new_d_string(32);
  if (!value) return;
  // Names gathered before a failure stay in the query; the caller learns of it only through the
  // error report.
  if (!add_fields(q, get_node_attr_tree(node, tree), tree, value)) report_error_text(ERR_MEMORY, "out of memory");
  free_d_string(value);
}

uint32_t set_question_query_from_parse_tree_qix(qix_question_query* q, uint32_t node, attr_tree* tree,
                                                qix_field_names*, qix_protocol_parser*, qix_query_context* context,
                                                qix* index) {
  if (!q || !tree) return 0;
  attr_node* top = get_node_attr_tree(node, tree);
  if (!top) return 0;
  d_string* value = new_d_string(64);
  if (!value) return 0;
  // Copy failures are noted here instead of returning at once, so value is freed in one place.
  uint32_t ok = 1;
  uint32_t* ranges[] = {&q->from_a, &q->to_a, &q->from_d, &q->to_d};
  const char* names[] = {"FROM_A", "TO_A", "FROM_D", "TO_D"};
  // A range whose attribute is absent keeps the value it had.
  for (uint32_t i = 0; i < 4; i++)
    if (get_attribute_attr_tree(value, names[i], top)) *ranges[i] = read_number(value->buf);
  if (get_attribute_attr_tree(value, "QUERY", top) && !copy_text(q->question_text, value->buf)) ok = 0;
  for (uint32_t i = 0; i < top->child_count; i++) {
    attr_node* c = child_at(tree, top, i);
    const char* name = c ? get_name_attr_tree(c->id, tree) : nullptr;
    if (!name) continue;
    if (!strcmp(name, "field")) {
      if (!add_fields(q, c, tree, value)) ok = 0;
    } else if (!strcmp(name, "option")) {
      // The request parser gathers every option of the line on one node, so
      // each is read where present rather than only the first of them.
      if (get_attribute_attr_tree(value, "DATA_SOURCE", c) && !copy_text(q->data_source, value->buf)) ok = 0;
      if (get_attribute_attr_tree(value, "CONCEPT_SET", c) && !set_concept_sets(q->question, value->buf)) ok = 0;
      if (get_attribute_attr_tree(value, "BSEARCH_AND", c) && !copy_text(q->bsearch_and, value->buf)) ok = 0;
    }
  }
  free_d_string(value);
  if (!ok) {
    report_error_text(ERR_MEMORY, "out of memory");
    return 0;
  }
  // This has to follow the option loop, which fills data_source. The loaded index is handed on
  // through context->current; the caller's own pointer stays as it is.
  if (!index || get_reload_switch_qix()) {
    qix* loaded = prepare_index_set_qix(context, nullptr, q->data_source->buf);
    if (!loaded) {
      print_error_qix("can't load index for this query\n");
      return 0;
    }
    if (context) context->current = loaded;
  }
  return 1;
}

uint32_t prepare_question_query_qix(qix_question_query* q, qix* index, qix_query_context* context) {
  if (!q || !index) return 0;
  question_record* r = q->question;
  // The cast brings negative values back: "-1" was read as 4294967295 and becomes -1 here.
  r->answer_from = (int32_t)q->from_a;
  r->answer_to = (int32_t)q->to_a;
  r->document_from = (int32_t)q->from_d;
  r->document_to = (int32_t)q->to_d;
  if (!copy_text(r->question, q->question_text->buf) || !copy_text(r->question_for_tokens, q->question_text->buf) ||
      !copy_text(r->constraint, q->bsearch_and->buf)) {
    report_error_text(ERR_MEMORY, "out of memory");
    return 0;
  }
  // Whatever kind an earlier run left, such as ready or not routed, returns to the routing state,
  // so a reused record is routed afresh; only a fixed kind survives.
  if (r->kind != QUESTION_KIND_FIXED) r->kind = QUESTION_KIND_ROUTE;
  clear_int_array(r->term_ids);
  uint32_t n = 0, ok = 1;
  tokenizer_o* t = index->tokenizer;
  // Without a tokenizer the loop below is skipped and the list holds END alone, which still counts
  // as success.
  tkzo_state* state = t ? new_state_tokenizer_o(t) : nullptr;
  d_string* token = new_d_string(32);
  if ((t && !state) || !token) ok = 0;
  const char* text = q->question_text->buf;
  for (tkzo_state* s = ok && state ? first_token_tokenizer_o(t, state, text) : nullptr; s && ok;
       s = next_token_tokenizer_o(t, state, text)) {
    const char* bytes = s->text && s->text->buf ? s->text->buf : "";
    if (!copy_text(token, bytes)) {
      ok = 0;
      break;
    }
    // The lookup folds the case of its argument in place: it gets a copy.
    uint32_t id = lookup_term_qix_alph(index->alph, token->buf, 0, 1, 0, context ? context->scratch : nullptr);
    // The id is stored whatever the lookup gave, so positions follow the tokens: three tokens fill
    // 0 to 2 and END goes to 3.
    if (!set_int_array(r->term_ids, n++, (int32_t)id)) ok = 0;
  }
  if (ok && !set_int_array(r->term_ids, n, (int32_t)END)) ok = 0;
  if (state) free_state_tokenizer_o(t, state, 0);
  free_d_string(token);
  if (!ok) {
    // Ending the list at its first entry makes a partly filled one read as empty.
    set_int_array(r->term_ids, 0, (int32_t)END);
    report_error_text(ERR_MEMORY, "out of memory");
  }
  return ok;
}
