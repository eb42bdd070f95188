#include "search/serve/handle/qix_search_options.h"

#include "search/serve/handle/handle_records.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include "search/serve/handle/qix_module.h"
#include "search/serve/handle/qix_result_set.h"
#include "search/exec/authorization/authorized_execution.h"
#include "search/query/request/protocol_parser_set.h"
#include "search/query/request/protocol_parsed.h"
#include "parsekit/lr_parser/qy.h"
#include "search/serve/protocol/qix_client.h"
#include "search/index/core/qix.h"
#include "search/index/core/qix_loader.h"
#include "search/exec/engine/qix_request.h"
#include "search/index/context/query_context.h"
#include "search/exec/engine/request_execution.h"
#include "search/rank/result_set/result_set.h"
#include "memory/mem/mem.h"
#include "base/regions/plmr.h"
#include "base/array/ptr_array.h"
#include "base/array/u64_array.h"
#include "base/dstring/d_string.h"
#include "base/dstring/d_string_pool.h"
#include "base/dstrings/d_strings.h"
#include "base/runtime/text_helpers.h"

namespace {

constexpr int32_t ABSENT = 100000000;

uint32_t find_key(qix_search_options* o, const char* key) {
  for (uint32_t i = 0; i < o->key_count; i++)
    if (compare_nocase_string(get_d_strings(nullptr, o->keys, i), key) == 0) return i;
  return o->key_count;
}

// Index of key, appended with an empty value list when new; key_count when no memory.
uint32_t key_index(qix_search_options* o, const char* key) {
  uint32_t i = find_key(o, key);
  if (i < o->key_count) return i;
  d_strings* values = new_d_strings(4);
  if (!values) return o->key_count;
  if (!set_ptr_array(o->value_lists, i, values) || !set_u64_array(o->value_counts, i, 0) ||
      append_d_strings(o->keys, key) == 100000000) {
    set_ptr_array(o->value_lists, i, nullptr);
    free_d_strings(values, 0);
    return o->key_count;
  }
  o->key_count = i + 1;
  return i;
}

void add_value(qix_search_options* o, uint32_t i, const char* value) {
  d_strings* values = (d_strings*)get_ptr_array(o->value_lists, i);
  uint64_t n = get_u64_array(o->value_counts, i);
  if (append_d_strings(values, value) == 100000000) return;
  set_u64_array(o->value_counts, i, n + 1);
}

void free_keys(qix_search_options* o) {
  for (uint32_t i = 0; i < o->key_count; i++) {
    d_strings* values = (d_strings*)get_ptr_array(o->value_lists, i);
    if (values) free_d_strings(values, values->owner);
    set_ptr_array(o->value_lists, i, nullptr);
  }
  clear_d_strings(o->keys);
  clear_u64_array(o->value_counts);
  o->key_count = 0;
}

// First value of key, or none.
const char* first_value(qix_search_options* o, const char* key) {
  uint32_t n = 0;
  d_strings* values = find_qix_search_options(o, key, &n);
  return n ? get_d_strings(nullptr, values, 0) : nullptr;
}

int32_t int_value(const char* text) { return (int32_t)strtol(text, nullptr, 10); }

// 1 when text is exactly one term of the boolean constraints language after
// its leading underscore: a field name, ":" or "=", and a non-empty value
// between carets or double quotes whose only backslashes start escape pairs
// and which holds no brace and no unescaped delimiter. Anything else could
// end the term and add clauses of its own to the constraint.
int32_t is_constraint_term(const char* text) {
  const char* p = text;
  while (*p && !strchr(":= \t\n\r{}(),^\"\\", *p) && (unsigned char)*p >= 0x20) p++;
  if (p == text || (*p != ':' && *p != '=')) return 0;
  p++;
  char delimiter = *p;
  if (delimiter != '^' && delimiter != '"') return 0;
  const char* value = ++p;
  for (; *p && *p != delimiter; p++) {
    if (*p == '{' || *p == '}') return 0;
    if (*p == '\\') {
      if (!p[1] || !strchr("\\^\"{}*", p[1])) return 0;
      p++;
    }
  }
  return *p == delimiter && p > value && p[1] == 0;
}

// All values of key as a pointer list (freed by the caller); count in *n.
// *ok is false when the list could not be made.
const char** value_pointers(qix_search_options* o, const char* key, uint32_t* n, bool* ok) {
  d_strings* values = find_qix_search_options(o, key, n);
  *ok = true;
  if (!*n) return nullptr;
  const char** list = (const char**)alloc_mem(sizeof(const char*) * *n);
  if (!list) {
    *ok = false;
    return nullptr;
  }
  for (uint32_t i = 0; i < *n; i++) list[i] = get_d_strings(nullptr, values, i);
  return list;
}

int32_t refuse(qix_search_options* o, const char* format, const char* value) {
  set_printf_d_string(o->message, format, value);
  return -1;
}

// A request whose text lost a clause to a failed allocation is never sent:
// without its facet constraint a delete-by-query would delete more.
int32_t out_of_memory(qix_search_options* o) { return refuse(o, "%s", "Not enough memory for the search request."); }

// Fills the writer record from the options.
int32_t fill_writer(qix_search_options* o) {
  qix_client_request* r = o->writer;
  reset_qix_client_request(r);
  set_range_qix_client_request(r, 0, ABSENT);
  set_dates_qix_client_request(r, 0, 99999999);
  const char* sort = first_value(o, "sortexpr");
  if (sort) {
    set_d_string(r->sort_expression, sort);
    if (strcmp(r->sort_expression->buf, sort) != 0) return out_of_memory(o);
    set_sort_qix_client_request(r, 27);
  }
  const char* prefix = first_value(o, "index.prefix");
  if (prefix) {
    set_d_string(r->index_prefix, prefix);
    if (strcmp(r->index_prefix->buf, prefix) != 0) return out_of_memory(o);
  }
  const char* from = first_value(o, "range.from");
  const char* to = first_value(o, "range.to");
  if (from || to) {
    int32_t f = from ? int_value(from) : 0;
    int32_t t = to ? int_value(to) : ABSENT;
    set_range_qix_client_request(r, f, t == ABSENT ? f + 9 : t);
  }
  const char* from_date = first_value(o, "date.from");
  const char* to_date = first_value(o, "date.to");
  if (from_date || to_date)
    set_dates_qix_client_request(r, from_date ? int_value(from_date) : 0, to_date ? int_value(to_date) : 99999999);
  const char* query = first_value(o, "query.string");
  if (query) {
    const char* type = first_value(o, "query.type");
    uint32_t field_count = 0;
    bool listed = true;
    const char** fields = value_pointers(o, "query.field", &field_count, &listed);
    if (!listed) return out_of_memory(o);
    // "fsearch" sends the text as a plain QUERY typed over the fields; any
    // other type as a simple query (SQUERY) over them. The request language
    // needs at least one field in either form.
    if (type && compare_nocase_string(type, "fsearch") == 0)
      add_type_clause_qix_client_request(r, query, fields, field_count, nullptr, 0, 1);
    else
      add_type_clause_squery_qix_client_request(r, query, fields, field_count, nullptr, 0, 1);
    free_mem(fields);
    if (r->query_part->len < strlen(query)) return out_of_memory(o);
  }
  uint32_t label_count = 0;
  bool listed = true;
  const char** labels = value_pointers(o, "label", &label_count, &listed);
  if (!listed) return out_of_memory(o);
  uint64_t label_bytes = 0;
  for (uint32_t i = 0; i < label_count; i++) label_bytes += strlen(labels[i]) + 9;
  if (label_count) set_bln_lists_qix_client_request(r, labels, label_count, 2000);
  free_mem(labels);
  if (r->bln_lists->len < label_bytes) return out_of_memory(o);
  uint32_t required = 0, excluded = 0;
  d_strings* required_values = find_qix_search_options(o, "required_facet", &required);
  d_strings* excluded_values = find_qix_search_options(o, "excluded_facet", &excluded);
  if (required + excluded) {
    d_string* text = take_d_string_pool(o->string_pool);
    if (!text) return out_of_memory(o);
    set_d_string(text, "(AND");
    uint64_t expected = 5;
    for (uint32_t i = 0; i < required + excluded; i++) {
      const char* v = i < required ? get_d_strings(nullptr, required_values, i)
                                   : get_d_strings(nullptr, excluded_values, i - required);
      if (!is_constraint_term(v)) {
        release_d_string_pool(o->string_pool, text);
        return refuse(o, "Invalid facet value: %s", v);
      }
      append_printf_d_string(text, i < required ? ",_%s" : ",(NOT,_%s)", v);
      expected += strlen(v) + (i < required ? 2 : 8);
    }
    append_d_string(text, ")");
    bool whole = text->len == expected;
    if (whole) set_bln_constraints_qix_client_request(r, text->buf);
    whole = whole && r->bln_constraints->len == expected + 12;
    release_d_string_pool(o->string_pool, text);
    if (!whole) return out_of_memory(o);
  }
  const char* ccd = first_value(o, "ccd_disp");
  if (ccd) {
    int32_t mode = int_value(ccd);
    if (mode == 2) set_concordance_qix_client_request(r, mode, 120, ABSENT, 5);
    else set_concordance_qix_client_request(r, mode, ABSENT, ABSENT, ABSENT);
  }
  if (!check_request_qix_client(r)) return refuse(o, "%s", "Invalid search options.");
  return 0;
}

// The index the request loaded into the context is let go with its read
// lock, so a builder may replace its files before the next search.
void drop_loaded_index(qix_query_context* c) {
  qix* x = c->current;
  c->current = nullptr;
  if (!x) return;
  file_rwlock* lock = x->read_lock;
  x->read_lock = nullptr;
  rm_qix(x, 0);
  release_file_read_lock_qix(lock);
  if (c->regions[0]) reset_plmr(c->regions[0]);
  if (c->regions[1]) reset_plmr(c->regions[1]);
  if (c->loader) clear_loader_qix(c->loader);
}

}  // namespace

qix_search_options* new_qix_search_options(void) {
  qix_search_options* o = (qix_search_options*)alloc_zeroed_mem(sizeof(qix_search_options));
  if (!o) return nullptr;
  o->keys = new_d_strings(8);
  o->value_lists = new_ptr_array(8);
  o->value_counts = new_u64_array(8);
  o->writer = new_qix_client_request();
  o->request = new_qix_request();
  o->result = new_qix_search_result();
  o->string_pool = new_pool();
  o->context = new_query_context_qix();
  o->message = new_d_string(100);
  o->text = new_d_string(256);
  if (!o->keys || !o->value_lists || !o->value_counts || !o->writer || !o->request || !o->result ||
      !o->string_pool || !o->context || !o->message || !o->text) {
    free_qix_search_options(o);
    return nullptr;
  }
  reset_qix_search_options(o);
  return o;
}

void reset_qix_search_options(qix_search_options* o) {
  if (MISSING_RECORD(o, "search options")) return;
  free_keys(o);
  set_qix_search_options(o, "sortexpr", "(cosine)");
  reset_qix_client_request(o->writer);
  reset_qix_request(o->request);
  reset_qix_search_result(o->result);
  clear_d_string(o->message);
  clear_d_string(o->text);
}

void free_qix_search_options(qix_search_options* o) {
  if (!o) return;
  if (o->keys && o->value_lists && o->value_counts) free_keys(o);
  if (o->keys) free_d_strings(o->keys, o->keys->owner);
  if (o->value_lists) free_array(o->value_lists);
  free_u64_array(o->value_counts);
  free_qix_client_request(o->writer, 0);
  free_qix_request(o->request, 0);
  if (o->result) release_qix_search_result(o->result);
  if (o->string_pool) free_d_string_pool(o->string_pool, 0);
  if (o->context) drop_loaded_index(o->context);
  free_query_context_qix(o->context, 0);
  free_d_string(o->message);
  free_d_string(o->text);
  free_mem(o);
}

void set_qix_search_options(qix_search_options* o, const char* key, const char* value) {
  if (MISSING_RECORD(o, "search options")) return;
  if (!key || !value) return;
  uint32_t i = key_index(o, key);
  if (i == o->key_count) return;
  clear_d_strings((d_strings*)get_ptr_array(o->value_lists, i));
  set_u64_array(o->value_counts, i, 0);
  add_value(o, i, value);
}

void add_qix_search_options(qix_search_options* o, const char* key, const char* value) {
  if (MISSING_RECORD(o, "search options")) return;
  if (!key) return;
  uint32_t i = key_index(o, key);
  if (i == o->key_count || !value) return;
  add_value(o, i, value);
}

d_strings* find_qix_search_options(qix_search_options* o, const char* key, uint32_t* count) {
  if (MISSING_RECORD(o, "search options")) return nullptr;
  uint32_t i = find_key(o, key);
  if (i == o->key_count) {
    if (count) *count = 0;
    return nullptr;
  }
  if (count) *count = (uint32_t)get_u64_array(o->value_counts, i);
  return (d_strings*)get_ptr_array(o->value_lists, i);
}

int32_t write_query_qix_search_options(d_string* out, qix_search_options* o) {
  if (MISSING_RECORD(o, "search options")) return -1;
  clear_d_string(o->message);
  reset_d_string(out);
  if (fill_writer(o) < 0) return -1;
  // Room for every clause first, so that no append can fail half way.
  qix_client_request* r = o->writer;
  uint64_t bound = r->index_prefix->len + r->sort_expression->len + r->query_part->len + r->bln_lists->len +
                   r->bln_constraints->len + 1024;
  if (!reserve_d_string(out, bound)) return out_of_memory(o);
  write_request_qix_client(out, r);
  if (out->len < 5 || strcmp(out->buf + out->len - 5, "ENDRQ") != 0) {
    reset_d_string(out);
    return out_of_memory(o);
  }
  return 0;
}

namespace {

// Why a request that the parser takes did not run: the index at the options'
// prefix is missing (with the system's reason for its term file, which every
// index has), or it is there and cannot be read.
void index_cause(qix_search_options* o) {
  const char* prefix = first_value(o, "index.prefix");
  if (!prefix) {
    refuse(o, "%s", "Search request without an index prefix (index.prefix).");
    return;
  }
  d_string* main = take_d_string_pool(o->string_pool);
  if (!main) {
    out_of_memory(o);
    return;
  }
  set_printf_d_string(main, "%s.sidx", prefix);
  struct stat st;
  if (stat(main->buf, &st) != 0)
    set_printf_d_string(o->message, "No index at %s: %s: %s.", prefix, main->buf, strerror(errno));
  else if (!S_ISREG(st.st_mode))
    set_printf_d_string(o->message, "No index at %s: %s is not a file.", prefix, main->buf);
  else
    set_printf_d_string(o->message, "The index at %s cannot be read: it is damaged or incomplete.", prefix);
  release_d_string_pool(o->string_pool, main);
}

// True when the parser set takes the request text (nothing else is checked).
bool request_parses(qix_search_options* o, qix_protocol_parser* parsers) {
  qix_query_context* c = o->context;
  if (!parsers->request || !c || !c->parsed) return false;
  clear_qix_protocol_parsed_obj(c->parsed);
  bool ok = parse_str_qy(c->parsed, o->text->buf, parsers->request, c->lexer_run) != 0;
  clear_qix_protocol_parsed_obj(c->parsed);
  return ok;
}

// A refused search says why through the reporter as well as in the options'
// message, so that a host sees the cause where it sees every other failure.
int32_t report_refusal(qix_search_options* o) {
  REPORT_ERROR(ERR_ERROR, "%s", o->message->buf);
  return -1;
}

}  // namespace

int32_t run_search_with_qix_search_options(qix_result_set* set, qix_search_options* o, qix_protocol_parser* parsers,
                                           qix_protocol_holder* holder) {
  if (MISSING_RECORD(set, "result set")) return -1;
  if (MISSING_RECORD(o, "search options")) return -1;
  clear_qix_result_set(set);
  if (write_query_qix_search_options(o->text, o) < 0) return report_refusal(o);
  if (!parsers) {
    refuse(o, "%s", "operation not available");
    return report_refusal(o);
  }
  reset_qix_search_result(o->result);
  int32_t ran = -1;
  if (run_request_text_qix(o->request, parsers, nullptr, o->context, o->text->buf, nullptr)) {
    execute_authorized_request_qix(o->result, o->request, nullptr, holder, o->context);
    fill_qix_result_set(set, o->result, o->request);
    ran = 0;
  } else {
    // Preparing the request loads the index it names, which then stays the
    // context's current one: a request that parses and left no index behind
    // failed for want of a readable index.
    if (request_parses(o, parsers) && !o->context->current) index_cause(o);
    else refuse(o, "Invalid search request: %s", o->text->buf);
    report_refusal(o);
  }
  drop_loaded_index(o->context);
  return ran;
}

int32_t run_search_qix_search_options(qix_result_set* set, qix_search_options* o) {
  if (MISSING_RECORD(set, "result set")) return -1;
  if (MISSING_RECORD(o, "search options")) return -1;
  return run_search_with_qix_search_options(set, o, get_protocol_parser_qix_module(),
                                            get_protocol_holder_qix_module());
}

const char* get_message_qix_search_options(qix_search_options* o) {
  if (MISSING_RECORD(o, "search options")) return "";
  return o->message->buf;
}
