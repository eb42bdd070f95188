// The request grammar's actions: each receives the parsed-request record and
// the values of its rule's symbols (a token's record, or what the rule of a
// nonterminal returned) and returns the value of its left side.
//
// Nodes are made unattached and hung under one another as the rules reduce,
// with no path built (the clearing turns path keeping off); the request's top
// node goes under "Top" last, which gives the whole subtree its paths. An action that loses an allocation stops the parse, so a request
// is never accepted with a clause missing.
#include "search/query/request/protocol_actions.h"

#include <string.h>

#include "search/query/request/protocol_parsed.h"
#include "containers/attr_tree/attr_tree.h"
#include "parsekit/lexer/qlex.h"
#include "memory/mem/mem.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"

namespace {

typedef qix_protocol_parsed_obj record;

constexpr const char* NO_MEMORY = "Not enough memory to parse the request.\n";

inline record* rec(void* user) { return (record*)user; }

inline const char* text_at(ptr_array* v, uint32_t i) {
  const qlex_token* t = (const qlex_token*)get_ptr_array(v, i);
  return t && t->text ? t->text->buf : "";
}

inline attr_node* node_at(ptr_array* v, uint32_t i) { return (attr_node*)get_ptr_array(v, i); }

// A new unattached node of that name.
attr_node* new_named(record* p, const char* name) {
  attr_node* n = new_node_attr_tree(p->tree);
  if (n) set_d_string(n->name, name);
  return n;
}

inline void set_text(attr_node* n, const char* name, const char* value) {
  if (n) set_attribute_attr_tree(n, name, value);
}

// value in decimal, as "%d" writes it, into out (room for 12 bytes); its text.
// Every search request carries several numbers: printf is the costlier way.
const char* decimal(int32_t value, char* out) {
  char* end = out + 11;
  *end = 0;
  char* c = end;
  uint32_t v = value < 0 ? 0u - (uint32_t)value : (uint32_t)value;
  do {
    *--c = (char)('0' + v % 10);
    v /= 10;
  } while (v);
  if (value < 0) *--c = '-';
  return c;
}

// The attribute as a number re-printed in decimal.
void set_number(record*, attr_node* n, const char* name, const char* text) {
  if (!n) return;
  char digits[12];
  set_attribute_attr_tree(n, name, decimal(read_int_qix_protocol_parsed_obj(text), digits));
}

// Hangs child under parent, renamed when name is given.
void attach(record* p, attr_node* parent, attr_node* child, const char* name) {
  if (!parent || !child) return;
  set_unique_paths_attr_tree(p->tree, 0);
  add_child_attr_tree(p->tree, parent->id, name, child);
}

// The value of an attribute the node has, in scratch; false when absent.
inline bool get_text(record* p, attr_node* n, const char* name) {
  return n && get_attribute_attr_tree(p->scratch, name, n) == 1;
}

// ---- options

// A key token's text and the attribute it sets.
struct option_key {
  const char* key;
  const char* name;
};

constexpr option_key SEARCH_KEYS[] = {
    {"CONCEPT_RETURN=\"", "CONCEPT_RETURN"},
    {"NB_CONCEPT_RETURN=", "NB_CONCEPT_RETURN"},
    {"REL=", "REL"},
    {"REL_DISPLAY=", "REL_DISPLAY"},
    {"INDEX_PREFIX=\"", "INDEX_PREFIX"},
    {"FIELD_WEIGHTS=\"", "FIELD_WEIGHTS"},
    {"SESSION_KEY=\"", "SESSION_KEY"},
    {"GLOBAL_FT=\"", "GLOBAL_FT"},
    {"GLOBAL_NB_DOCS=", "GLOBAL_NB_DOCS"},
    {"LOC_X=", "LOC_X"},
    {"LOC_Y=", "LOC_Y"},
    {"LOC_Z=", "LOC_Z"},
    {"MAX_DIST_FROM_LOC=", "MAX_DIST_FROM_LOC"},
    {"CCD_LINE_WIDTH=", "CCD_LINE_WIDTH"},
    {"CCD_MAX_LINES=", "CCD_MAX_LINES"},
    {"CCD_MAX_LINES_PER_WORD=", "CCD_MAX_LINES_PER_WORD"},
    {"CCD_DISP=", "CCD_DISP"},
    {"CCD_PREV_WORDS=", "CCD_PREV_WORDS"},
    {"CCD_NEXT_WORDS=", "CCD_NEXT_WORDS"},
    {"CCD_NB_SHOWN=", "CCD_NB_SHOWN"},
    {"CLUSTERING_FIELD=\"", "CLUSTERING_FIELD"},
    {"INTCONSTR={", "INTCONSTR"},
    {"SORTEXPR={", "SORTEXPR"},
    {"TYPE_QUERY_LOGIC=", "TYPE_QUERY_LOGIC"},
};
static_assert(sizeof SEARCH_KEYS / sizeof SEARCH_KEYS[0] == 24);

constexpr option_key QASEARCH_KEYS[] = {
    {"DATA_SOURCE=\"", "DATA_SOURCE"},
    {"CONCEPT_SET=\"", "CONCEPT_SET"},
    {"BSEARCH_AND=\"", "BSEARCH_AND"},
};

// Sets on option the attribute the key node's key names, when it is one of
// keys; a key none names sets nothing.
template <size_t N>
void take_option(record* p, attr_node* option, attr_node* key_node, const option_key (&keys)[N]) {
  if (!option || !key_node) return;
  if (get_attribute_name_attr_tree(p->scratch, key_node, 0) != 1) return;
  const option_key* k = nullptr;
  const char* key = p->scratch->buf;
  // Most keys differ from the given one in their first byte.
  for (const option_key& c : keys)
    if (c.key[0] == key[0] && strcmp(c.key, key) == 0) {
      k = &c;
      break;
    }
  if (k && get_text(p, key_node, k->key)) set_attribute_attr_tree(option, k->name, p->scratch->buf);
}

void* set_opt_val(void* user, ptr_array* v) {
  attr_node* n = new_named(rec(user), "");
  set_text(n, text_at(v, 0), text_at(v, 1));
  return n;
}

void* set_opt_tok_fsearch(void* user, ptr_array* v) {
  attr_node* option = new_named(rec(user), "option");
  take_option(rec(user), option, node_at(v, 0), SEARCH_KEYS);
  return option;
}

// The option list is right-recursive: its last option comes first, so an
// earlier occurrence of a key overwrites a later one.
void* add_opt_tok_fsearch(void* user, ptr_array* v) {
  attr_node* option = node_at(v, 1);
  take_option(rec(user), option, node_at(v, 0), SEARCH_KEYS);
  return option;
}

void* set_opt_tok_qasearch(void* user, ptr_array* v) {
  attr_node* option = new_named(rec(user), "option");
  take_option(rec(user), option, node_at(v, 0), QASEARCH_KEYS);
  return option;
}

void* add_opt_tok_qasearch(void* user, ptr_array* v) {
  attr_node* option = node_at(v, 1);
  take_option(rec(user), option, node_at(v, 0), QASEARCH_KEYS);
  return option;
}

// ---- request level

void* set_more(void* user, ptr_array*) {
  rec(user)->more = 1;
  return nullptr;
}

// The request's node goes under "Top" with paths kept again: the whole
// subtree gets its paths and enters the path indexes here, once.
void* set_top(void* user, ptr_array* v) {
  record* p = rec(user);
  attr_node* root = get_node_attr_tree(0, p->tree);
  set_keep_paths_attr_tree(p->tree, 1);
  attach(p, root, node_at(v, 0), nullptr);
  return nullptr;
}

void* set_ping(void* user, ptr_array*) {
  rec(user)->ping = 1;
  return nullptr;
}

void* set_get_doc(void* user, ptr_array* v) {
  record* p = rec(user);
  set_d_string(p->url, text_at(v, 1));
  p->getdoc = 1;
  return nullptr;
}

void* set_terms_isearch(void* user, ptr_array* v) {
  record* p = rec(user);
  set_d_string(p->isearch_terms, text_at(v, 2));
  p->isearch = 1;
  return new_named(p, "ISEARCH");
}

// ---- FSEARCH and BSEARCH

// Which optional parts a search production has.
enum : uint32_t { WITH_OPT = 1, WITH_NORMBOOL = 2, WITH_BTERM = 4, WITH_NBTERM = 8, WITH_TRAIL = 16 };

// "query" with TYPE the keyword as written and the production's clause nodes
// under it in order; the keyword, "BTERM" and "ENDRQ" tokens are not kept.
template <uint32_t F>
void* set_search(void* user, ptr_array* v) {
  record* p = rec(user);
  attr_node* q = new_named(p, "query");
  if (!q) return nullptr;
  set_attribute_attr_tree(q, "TYPE", text_at(v, 0));
  uint32_t i = 1;
  if (F & WITH_OPT) attach(p, q, node_at(v, i++), nullptr);
  for (uint32_t k = 0; k < 3; k++) attach(p, q, node_at(v, i++), nullptr);  // docrange daterange sort
  if (F & WITH_NORMBOOL) attach(p, q, node_at(v, i++), nullptr);
  attach(p, q, node_at(v, i++), nullptr);  // bool_disp
  if (F & WITH_BTERM) {
    i++;
    attach(p, q, node_at(v, i++), nullptr);
  }
  if (F & WITH_NBTERM) attach(p, q, node_at(v, i++), nullptr);
  attach(p, q, node_at(v, i++), nullptr);  // type_query or bsearch_query_expr
  if (F & WITH_TRAIL) attach(p, q, node_at(v, i++), nullptr);
  return q;
}

// ---- clauses

void* set_doc_range(void* user, ptr_array* v) {
  record* p = rec(user);
  attr_node* n = new_named(p, "docrange");
  set_number(p, n, "FROM", text_at(v, 1));
  set_number(p, n, "TO", text_at(v, 3));
  return n;
}

void* set_date_range(void* user, ptr_array* v) {
  record* p = rec(user);
  attr_node* n = new_named(p, "daterange");
  set_number(p, n, "FROMDATE", text_at(v, 1));
  set_number(p, n, "TODATE", text_at(v, 3));
  return n;
}

void* set_sort(void* user, ptr_array* v) {
  record* p = rec(user);
  attr_node* n = new_named(p, "sort");
  set_number(p, n, "SORT", text_at(v, 1));
  return n;
}

void* set_sort_with_stfd(void* user, ptr_array* v) {
  record* p = rec(user);
  attr_node* n = new_named(p, "sort");
  set_number(p, n, "SORT", text_at(v, 1));
  set_text(n, "STFD", text_at(v, 3));
  return n;
}

void* set_boolean_constraints_fsearch(void* user, ptr_array* v) {
  attr_node* n = new_named(rec(user), "boolean_constraints_expr");
  set_text(n, "BLNCONSTR", text_at(v, 1));
  return n;
}

void* second_value(void*, ptr_array* v) { return get_ptr_array(v, 1); }
void* first_value(void*, ptr_array* v) { return get_ptr_array(v, 0); }

void* set_normbool_set(void* user, ptr_array* v) {
  attr_node* n = new_named(rec(user), "normbool");
  set_text(n, "BOOL_TERM", text_at(v, 0));
  set_text(n, "BOOL_TERM_AND", "0");
  return n;
}

// left "," or "|" right: the right operand (already a chain) goes under the
// left one, which takes the right's AND group, one more after a "|". The
// operators associate to the right, so a term's group is the number of "|"
// after it.
template <int32_t STEP>
void* join_normbool(void* user, ptr_array* v) {
  record* p = rec(user);
  attr_node* left = node_at(v, 0);
  attr_node* right = node_at(v, 2);
  if (!left || !right) return left;
  int32_t group = get_text(p, right, "BOOL_TERM_AND") ? read_int_qix_protocol_parsed_obj(p->scratch->buf) : 0;
  char digits[12];
  set_attribute_attr_tree(left, "BOOL_TERM_AND", decimal(group + STEP, digits));
  attach(p, left, right, "NORMBOOL");
  return left;
}

void* set_blndisp(void* user, ptr_array* v) {
  attr_node* n = new_named(rec(user), "blndisp");
  set_text(n, "BLNDISP", text_at(v, 1));
  return n;
}

// BLNDISP _BLNDISP BLNRTN blnrtn BLNSORT blnsort [BLNFBAL blnfbal] MAXBLN _MAXBLN
template <bool FBAL>
void* set_blndisp_with_blnrtn(void* user, ptr_array* v) {
  record* p = rec(user);
  attr_node* n = new_named(p, "blndisp");
  set_text(n, "BLNDISP", text_at(v, 1));
  set_text(n, "MAXBLN", text_at(v, FBAL ? 9 : 7));
  attach(p, n, node_at(v, 3), "BLNRTN");
  attach(p, n, node_at(v, 5), "BLNSORT");
  if (FBAL) attach(p, n, node_at(v, 7), "BLNFBAL");
  return n;
}

// A chain node: name with the attribute of that name = the first value; with
// MULTI the rest of the list (the second value) under it as name.
template <bool MULTI>
void* chain_node(record* p, ptr_array* v, const char* name, const char* attribute) {
  attr_node* n = new_named(p, name);
  set_text(n, attribute, text_at(v, 0));
  if (MULTI) attach(p, n, node_at(v, 1), name);
  return n;
}

template <bool MULTI>
void* set_blnrtn(void* user, ptr_array* v) { return chain_node<MULTI>(rec(user), v, "BLNRTN", "BLNRTN"); }
template <bool MULTI>
void* set_blnsort(void* user, ptr_array* v) { return chain_node<MULTI>(rec(user), v, "BLNSORT", "BLNSORT"); }
template <bool MULTI>
void* set_blnfbal(void* user, ptr_array* v) { return chain_node<MULTI>(rec(user), v, "BLNFBAL", "BLNFBAL"); }
template <bool MULTI>
void* set_nbterm_set(void* user, ptr_array* v) { return chain_node<MULTI>(rec(user), v, "nbterm", "NBTERM"); }
template <bool MULTI>
void* set_bterm(void* user, ptr_array* v) { return chain_node<MULTI>(rec(user), v, "BTERM", "BTERM"); }
template <bool MULTI>
void* set_type(void* user, ptr_array* v) { return chain_node<MULTI>(rec(user), v, "TYPE", "TYPE"); }

// TYPE type QUERY|SQUERY text [BTERM bterm] [WEIGHT _WEIGHT] ENDTYPE
template <bool SQUERY, bool BTERM, bool WEIGHT>
void* set_type_query(void* user, ptr_array* v) {
  record* p = rec(user);
  attr_node* n = new_named(p, "type_query");
  set_text(n, SQUERY ? "SQUERY" : "QUERY", text_at(v, 3));
  if (WEIGHT) set_text(n, "WEIGHT", text_at(v, BTERM ? 7 : 5));
  attach(p, n, node_at(v, 1), "TYPE");
  if (BTERM) attach(p, n, node_at(v, 5), "BTERM");
  return n;
}

// Type clauses associate to the right: each further one under a previous one.
void* set_multi_type_query(void* user, ptr_array* v) {
  attr_node* first = node_at(v, 0);
  attach(rec(user), first, node_at(v, 1), "type_query");
  return first;
}

void* set_bsearch_query_expr(void* user, ptr_array* v) {
  attr_node* n = new_named(rec(user), "bsearch_query_expr");
  set_text(n, "QUERY", text_at(v, 1));
  return n;
}

void* set_time_sampling(void* user, ptr_array*) {
  attr_node* n = new_named(rec(user), "option");
  set_text(n, "TIMESAMPLING", "1");
  return n;
}

void* set_time_sampling_by_day(void* user, ptr_array*) {
  attr_node* n = new_named(rec(user), "option");
  set_text(n, "TIMESAMPLINGBYDAY", "1");
  return n;
}

void* set_bsearch_dump_opt(void* user, ptr_array* v) {
  attr_node* n = new_named(rec(user), "option");
  set_text(n, "DUMP_FIELD", text_at(v, 1));
  set_text(n, "DUMP_TERM", text_at(v, 3));
  return n;
}

// Two trailing options: every attribute of the first goes onto the second
// (a dump option keeps both its field and its term); the second is kept.
void* add_bsearch_opt(void*, ptr_array* v) {
  attr_node* first = node_at(v, 0);
  attr_node* second = node_at(v, 1);
  if (first && second) copy_attributes_attr_tree(second, first);
  return second;
}

// ---- QASEARCH

void* set_fields(void* user, ptr_array* v) {
  attr_node* n = new_named(rec(user), "field");
  set_text(n, "FIELD", text_at(v, 0));
  return n;
}

// fields _FIELDS: the new name's node takes the list so far, so the last field
// is outermost.
void* add_fields(void* user, ptr_array* v) {
  record* p = rec(user);
  attr_node* n = new_named(p, "field");
  set_text(n, "FIELD", text_at(v, 1));
  attach(p, n, node_at(v, 0), "field");
  return n;
}

// QASEARCH FROM_A _FROM_A TO_A _TO_A FROM_D _FROM_D TO_D _TO_D FIELDS fields
// QUERY _QUERY [qasearch_opt] ENDRQ
template <bool OPT>
void* set_qasearch(void* user, ptr_array* v) {
  record* p = rec(user);
  attr_node* q = new_named(p, "query");
  if (!q) return nullptr;
  set_attribute_attr_tree(q, "TYPE", text_at(v, 0));
  set_attribute_attr_tree(q, "FROM_A", text_at(v, 2));
  set_attribute_attr_tree(q, "TO_A", text_at(v, 4));
  set_attribute_attr_tree(q, "FROM_D", text_at(v, 6));
  set_attribute_attr_tree(q, "TO_D", text_at(v, 8));
  set_attribute_attr_tree(q, "QUERY", text_at(v, 12));
  if (OPT) attach(p, q, node_at(v, 13), nullptr);
  attach(p, q, node_at(v, 10), "field");
  return q;
}

// ---- CSEARCH

void* set_csearch(void* user, ptr_array*) {
  rec(user)->csearch = 1;
  return nullptr;
}

void* set_max_entities(void* user, ptr_array* v) {
  rec(user)->max_entities = read_int_qix_protocol_parsed_obj(text_at(v, 3));
  return nullptr;
}

void* set_max_concepts(void* user, ptr_array* v) {
  rec(user)->max_concepts = read_int_qix_protocol_parsed_obj(text_at(v, 3));
  return nullptr;
}

template <int32_t KIND>
void* set_concept_query(void* user, ptr_array* v) {
  record* p = rec(user);
  p->concept_query_kind = KIND;
  set_d_string(p->concept_query, text_at(v, 3));
  return nullptr;
}

template <uint32_t AT>
void* add_concept_set(void* user, ptr_array* v) {
  record* p = rec(user);
  append_d_strings(p->concept_set, text_at(v, AT));
  return nullptr;
}

// ---- RELDOC

// Splits BOOL_FIELD entries: "name/number/third/fourth" separated by ","; the
// name runs to the first "/", the number and the third part to "/" or ",",
// the fourth to ","; a part that ends at "," ends its entry, the parts after
// it empty. Every entry has its place in all four lists.
void split_bool_fields(record* p, const char* text) {
  d_string* s = p->scratch;
  const char* c = text;
  uint32_t count = 0;
  while (*c) {
    const char* end = c;
    while (*end && *end != '/') end++;
    set_n_d_string(s, c, (uint64_t)(end - c));
    set_d_strings(p->bool_field_names, count, s->buf);
    int32_t number = 0;
    set_d_strings(p->bool_field_third, count, "");
    set_d_strings(p->bool_field_fourth, count, "");
    bool entry_open = *end == '/';
    c = *end ? end + 1 : end;
    // The number, then the third part.
    for (uint32_t part = 0; part < 2 && entry_open; part++) {
      end = c;
      while (*end && *end != '/' && *end != ',') end++;
      set_n_d_string(s, c, (uint64_t)(end - c));
      if (part == 0) number = read_int_qix_protocol_parsed_obj(s->buf);
      else set_d_strings(p->bool_field_third, count, s->buf);
      entry_open = *end == '/';
      c = *end ? end + 1 : end;
    }
    if (entry_open) {
      end = c;
      while (*end && *end != ',') end++;
      set_n_d_string(s, c, (uint64_t)(end - c));
      set_d_strings(p->bool_field_fourth, count, s->buf);
      c = *end ? end + 1 : end;
    }
    set_int_array(p->bool_field_numbers, count, number);
    count++;
  }
  p->bool_field_count = (int32_t)count;
}

// RELDOC _INDEX_PREFIX INDEX_PREFIX _FROM FROM _TO TO _FROMDATE FROMDATE
// _TODATE TODATE _BOOL_FIELD BOOL_FIELD _QUERY_FIELD QUERY_FIELD _QUERY QUERY
// reldoc_option_list
void* set_reldoc(void* user, ptr_array* v) {
  record* p = rec(user);
  set_d_string(p->reldoc_index_prefix, text_at(v, 2));
  p->reldoc_from = read_int_qix_protocol_parsed_obj(text_at(v, 4));
  p->reldoc_to = read_int_qix_protocol_parsed_obj(text_at(v, 6));
  p->reldoc_fromdate = read_int_qix_protocol_parsed_obj(text_at(v, 8));
  p->reldoc_todate = read_int_qix_protocol_parsed_obj(text_at(v, 10));
  split_bool_fields(p, text_at(v, 12));
  set_d_string(p->reldoc_query_field, text_at(v, 14));
  set_d_string(p->reldoc_query, text_at(v, 16));
  p->reldoc = 1;
  return new_named(p, "RELDOC");
}

void* set_boolean_constraints_reldoc(void* user, ptr_array* v) {
  set_d_string(rec(user)->reldoc_constraints, text_at(v, 1));
  return nullptr;
}

// The value with each backslash-quote pair read as a quote.
void* add_term_to_ignore(void* user, ptr_array* v) {
  record* p = rec(user);
  const char* value = text_at(v, 1);
  d_string* s = p->scratch;
  reset_d_string(s);
  for (const char* c = value; *c; c++) {
    if (c[0] == '\\' && c[1] == '"') c++;
    append_char_d_string(s, *c);
  }
  append_d_strings(p->ignored_names, text_at(v, 0));
  append_d_strings(p->ignored_values, s->buf);
  return nullptr;
}

// ---- the allocation guard

// Runs the action; when an allocation failed meanwhile the parse stops, so no
// request is taken with part of it lost.
template <qy_action_fn FN>
void* guarded(void* user, ptr_array* v) {
  uint64_t failed = failed_allocations_mem();
  void* value = FN(user, v);
  if (failed_allocations_mem() != failed) abort_parse_qy(NO_MEMORY);
  return value;
}

}  // namespace

#define ACTION(name, fn) {name, guarded<fn>}
#define SEARCH(name, flags) {name "_qix_fsearch_protocol_parsed_obj", guarded<set_search<flags>>}

const request_action_qix REQUEST_ACTIONS_QIX[] = {
    ACTION("set_more_qix_protocol_parsed_obj", set_more),
    ACTION("set_top_qix_protocol_parsed_obj", set_top),
    ACTION("set_ping_qix_protocol_parsed_obj", set_ping),
    ACTION("set_get_doc_qix_protocol_parsed_obj", set_get_doc),
    ACTION("set_qasearch_qix_qasearch_protocol_parsed_obj", set_qasearch<false>),
    ACTION("set_qasearch_with_opt_qix_qasearch_protocol_parsed_obj", set_qasearch<true>),
    ACTION("set_opt_tok_qix_qasearch_protocol_parsed_obj", set_opt_tok_qasearch),
    ACTION("add_opt_tok_qix_qasearch_protocol_parsed_obj", add_opt_tok_qasearch),
    ACTION("set_opt_val_qix_qasearch_protocol_parsed_obj", set_opt_val),
    SEARCH("set_fsearch_with_normbool_nbterm", WITH_NORMBOOL | WITH_NBTERM),
    SEARCH("set_fsearch_with_normbool", WITH_NORMBOOL),
    SEARCH("set_fsearch_with_nbterm", WITH_NBTERM),
    SEARCH("set_fsearch", 0),
    SEARCH("set_fsearch_with_opt_with_normbool_nbterm", WITH_OPT | WITH_NORMBOOL | WITH_NBTERM),
    SEARCH("set_fsearch_with_opt_with_normbool", WITH_OPT | WITH_NORMBOOL),
    SEARCH("set_fsearch_with_opt_with_nbterm", WITH_OPT | WITH_NBTERM),
    SEARCH("set_fsearch_with_opt", WITH_OPT),
    ACTION("set_opt_val_qix_fsearch_protocol_parsed_obj", set_opt_val),
    ACTION("set_opt_tok_qix_fsearch_protocol_parsed_obj", set_opt_tok_fsearch),
    ACTION("add_opt_tok_qix_fsearch_protocol_parsed_obj", add_opt_tok_fsearch),
#define BSEARCH_BLOCK(infix, flags)                                                                  \
  SEARCH("set_bsearch" infix "_with_normbool_nbterm", (flags) | WITH_NORMBOOL | WITH_NBTERM),         \
      SEARCH("set_bsearch" infix "_with_normbool", (flags) | WITH_NORMBOOL),                          \
      SEARCH("set_bsearch" infix "_with_nbterm", (flags) | WITH_NBTERM),                              \
      SEARCH("set_bsearch" infix, (flags)),                                                           \
      SEARCH("set_bsearch" infix "_with_normbool_bterm_nbterm", (flags) | WITH_NORMBOOL | WITH_BTERM | WITH_NBTERM), \
      SEARCH("set_bsearch" infix "_with_normbool_bterm", (flags) | WITH_NORMBOOL | WITH_BTERM),       \
      SEARCH("set_bsearch" infix "_with_bterm_nbterm", (flags) | WITH_BTERM | WITH_NBTERM),           \
      SEARCH("set_bsearch" infix "_with_bterm", (flags) | WITH_BTERM)
    BSEARCH_BLOCK("", 0),
    BSEARCH_BLOCK("_opt", WITH_TRAIL),
    BSEARCH_BLOCK("_bopt", WITH_OPT),
    BSEARCH_BLOCK("_bopt_opt", WITH_OPT | WITH_TRAIL),
#undef BSEARCH_BLOCK
    ACTION("new_bsearch_opt_qix_fsearch_protocol_parsed_obj", first_value),
    ACTION("add_bsearch_opt_qix_fsearch_protocol_parsed_obj", add_bsearch_opt),
    ACTION("set_time_sampling_qix_fsearch_protocol_parsed_obj", set_time_sampling),
    ACTION("set_time_sampling_by_day_qix_fsearch_protocol_parsed_obj", set_time_sampling_by_day),
    ACTION("set_bsearch_dump_opt_qix_fsearch_protocol_parsed_obj", set_bsearch_dump_opt),
    ACTION("set_doc_range_qix_fsearch_protocol_parsed_obj", set_doc_range),
    ACTION("set_date_range_qix_fsearch_protocol_parsed_obj", set_date_range),
    ACTION("set_sort_with_stfd_qix_fsearch_protocol_parsed_obj", set_sort_with_stfd),
    ACTION("set_sort_qix_fsearch_protocol_parsed_obj", set_sort),
    ACTION("set_boolean_constraints_qix_fsearch_protocol_parsed_obj", set_boolean_constraints_fsearch),
    ACTION("set_normbool_qix_fsearch_protocol_parsed_obj", second_value),
    ACTION("set_normbool_set_qix_fsearch_protocol_parsed_obj", set_normbool_set),
    ACTION("set_or_normbool_set_qix_fsearch_protocol_parsed_obj", join_normbool<0>),
    ACTION("set_and_normbool_set_qix_fsearch_protocol_parsed_obj", join_normbool<1>),
    ACTION("set_blndisp_qix_fsearch_protocol_parsed_obj", set_blndisp),
    ACTION("set_blndisp_with_blnrtn_qix_fsearch_protocol_parsed_obj", set_blndisp_with_blnrtn<false>),
    ACTION("set_blndisp_with_blnrtn_and_fbal_qix_fsearch_protocol_parsed_obj", set_blndisp_with_blnrtn<true>),
    ACTION("set_blnrtn_qix_fsearch_protocol_parsed_obj", set_blnrtn<false>),
    ACTION("set_multi_blnrtn_qix_fsearch_protocol_parsed_obj", set_blnrtn<true>),
    ACTION("set_blnsort_qix_fsearch_protocol_parsed_obj", set_blnsort<false>),
    ACTION("set_multi_blnsort_qix_fsearch_protocol_parsed_obj", set_blnsort<true>),
    ACTION("set_blnfbal_qix_fsearch_protocol_parsed_obj", set_blnfbal<false>),
    ACTION("set_multi_blnfbal_qix_fsearch_protocol_parsed_obj", set_blnfbal<true>),
    ACTION("set_nbterm_qix_fsearch_protocol_parsed_obj", second_value),
    ACTION("set_nbterm_set_qix_fsearch_protocol_parsed_obj", set_nbterm_set<false>),
    ACTION("set_multi_nbterm_set_qix_fsearch_protocol_parsed_obj", set_nbterm_set<true>),
    ACTION("set_type_query_qix_fsearch_protocol_parsed_obj", (set_type_query<false, false, false>)),
    ACTION("set_with_bterm_type_query_qix_fsearch_protocol_parsed_obj", (set_type_query<false, true, false>)),
    ACTION("set_with_bterm_weight_type_query_qix_fsearch_protocol_parsed_obj", (set_type_query<false, true, true>)),
    ACTION("set_with_weight_type_query_qix_fsearch_protocol_parsed_obj", (set_type_query<false, false, true>)),
    ACTION("set_type_squery_qix_fsearch_protocol_parsed_obj", (set_type_query<true, false, false>)),
    ACTION("set_with_bterm_type_squery_qix_fsearch_protocol_parsed_obj", (set_type_query<true, true, false>)),
    ACTION("set_with_bterm_weight_type_squery_qix_fsearch_protocol_parsed_obj", (set_type_query<true, true, true>)),
    ACTION("set_with_weight_type_squery_qix_fsearch_protocol_parsed_obj", (set_type_query<true, false, true>)),
    ACTION("set_multi_type_query_qix_fsearch_protocol_parsed_obj", set_multi_type_query),
    ACTION("set_type_type_query_qix_fsearch_protocol_parsed_obj", set_type<false>),
    ACTION("set_multi_type_type_query_qix_fsearch_protocol_parsed_obj", set_type<true>),
    ACTION("set_bterm_type_query_qix_fsearch_protocol_parsed_obj", set_bterm<false>),
    ACTION("set_multi_bterm_type_query_qix_fsearch_protocol_parsed_obj", set_bterm<true>),
    ACTION("set_bsearch_query_expr_qix_fsearch_protocol_parsed_obj", set_bsearch_query_expr),
    ACTION("set_fields_qix_qasearch_protocol_parsed_obj", set_fields),
    ACTION("add_fields_qix_qasearch_protocol_parsed_obj", add_fields),
    ACTION("set_terms_qix_isearch_protocol_parsed_obj", set_terms_isearch),
    ACTION("set_csearch_qix_csearch_protocol_parsed_obj", set_csearch),
    ACTION("set_max_entities_qix_csearch_protocol_parsed_obj", set_max_entities),
    ACTION("set_max_concepts_qix_csearch_protocol_parsed_obj", set_max_concepts),
    ACTION("set_bquery_qix_csearch_protocol_parsed_obj", set_concept_query<0>),
    ACTION("set_squery_qix_csearch_protocol_parsed_obj", set_concept_query<1>),
    ACTION("start_concept_set_qix_csearch_protocol_parsed_obj", add_concept_set<0>),
    ACTION("add_to_concept_set_qix_csearch_protocol_parsed_obj", add_concept_set<2>),
    ACTION("set_qix_reldoc_protocol_parsed_obj", set_reldoc),
    ACTION("set_boolean_constraints_qix_reldoc_protocol_parsed_obj", set_boolean_constraints_reldoc),
    ACTION("add_term_to_ignore_qix_reldoc_protocol_parsed_obj", add_term_to_ignore),
};

#undef SEARCH
#undef ACTION

const uint32_t REQUEST_ACTION_COUNT_QIX = sizeof REQUEST_ACTIONS_QIX / sizeof REQUEST_ACTIONS_QIX[0];
