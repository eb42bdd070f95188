#include "search/exec/engine/request_preparation.h"

#include <stdlib.h>
#include <stdio.h>
#include <string.h>

#include "search/exec/index_set/index_set.h"
#include "search/postings/filter/qix_term_filter.h"
#include "search/query/request/protocol_parsed.h"
#include "search/query/request/protocol_parser_set.h"
#include "search/index/core/qix.h"
#include "search/index/core/qix_bool_display_switch.h"
#include "search/index/core/qix_field_names.h"
#include "search/index/alphabet/qix_alph.h"
#include "search/postings/filter/doc_filter.h"
#include "search/rank/ranked_search/global_stats.h"
#include "search/index/core/print_error_qix.h"
#include "search/exec/engine/qix_request.h"
#include "search/index/context/query_context.h"
#include "search/exec/engine/request_execution.h"
#include "search/exec/question_search/question_query.h"
#include "search/query/search_query/search_query.h"
#include "search/query/languages/boolean_constraints.h"
#include "search/query/languages/bsearch_query.h"
#include "search/query/languages/int_constraints.h"
#include "search/query/languages/squery_clause.h"
#include "search/query/terms/query_terms.h"
#include "search/rank/result_set/concept_return.h"
#include "search/query/sort_expr/sortexpr.h"
#include "search/postings/cursors/vterm.h"
#include "termlookup/clmatcher/clmatcher.h"
#include "containers/attr_tree/attr_tree.h"
#include "containers/frozen_hash/ml_hash_string.h"
#include "containers/hash/hash_string.h"
#include "containers/pool/scratch_pool.h"
#include "base/array/float_array.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "search/qa/records/question_record.h"
#include "base/error/error.h"
#include "base/shared/shared_bodies.h"

namespace {

// The index whose alphabet, field names and tokenizer a request over x uses:
// a set's own record holds none, so its last member's, as term lookup does.
qix* vocabulary_index(qix* x) {
  for (uint32_t depth = 0; x && x->kind == QIX_SET && x->member_count && x->members && depth < 64; depth++)
    x = x->members[x->member_count - 1];
  return x;
}


constexpr uint32_t NONE = 100000000;

// One conversion: the query, the tree, what the clauses need of the index,
// and two work strings.
struct conversion {
  qix_search_query* q;
  attr_tree* tree;
  qix_field_names* fields;
  qix_protocol_parser* parsers;
  qix_query_context* context;
  qix* index;
  qix_vocabulary lookup;
  d_string* value;
  d_string* work;
  uint32_t load_failed;  // the index named by INDEX_PREFIX could not be loaded
  uint32_t ended;        // a failure that ends the conversion at once
  uint32_t no_memory;    // a text could not be kept: the request fails
  qix* leave_current;    // the context's current index once the conversion ends
};

// n bytes of text into s; 1, or 0 when s cannot hold them (s unchanged).
uint32_t copy_n_text(d_string* s, const char* text, uint64_t n) {
  if (!reserve_d_string(s, n + 1)) return 0;
  set_n_d_string(s, text, n);
  return 1;
}

uint32_t copy_text(d_string* s, const char* text) { return copy_n_text(s, text, strlen(text)); }

// n bytes of text appended to s; 1, or 0 when s cannot hold them (s unchanged).
uint32_t append_text(d_string* s, const char* text, uint64_t n) {
  if (!reserve_d_string(s, s->len + n + 1)) return 0;
  append_n_d_string(s, text, n);
  return 1;
}

// Work objects come from the context's scratch pool and go back there, so
// that a warm context prepares a request without making new ones.
d_string* take_text(qix_query_context* cx) {
  return cx && cx->scratch ? get_tmp_d_string(cx->scratch) : new_d_string(64);
}

void give_back_text(qix_query_context* cx, d_string* s) {
  if (!s) return;
  if (cx && cx->scratch) release_tmp_d_string(cx->scratch, s);
  else free_d_string(s);
}

attr_node* child_at(attr_tree* t, attr_node* n, uint32_t i) {
  return get_node_attr_tree(get_child_id_attr_tree(n->id, i, t), t);
}

// The attribute's text into c.value; 1 when present.
uint32_t attribute(conversion& c, attr_node* n, const char* name) {
  return get_attribute_attr_tree(c.value, name, n) ? 1 : 0;
}

void keep(conversion& c, d_string* s, const char* text) {
  if (!copy_text(s, text)) c.no_memory = 1;
}

uint32_t int_attribute(conversion& c, attr_node* n, const char* name, uint32_t* out) {
  if (!attribute(c, n, name)) return 0;
  *out = (uint32_t)read_int_qix_protocol_parsed_obj(c.value->buf);
  return 1;
}

// Calls visit on n and every node below it, depth first, children in order.
template <typename Visit>
void walk(attr_tree* t, attr_node* n, Visit visit, uint32_t depth = 0) {
  visit(n);
  if (depth > 10000) return;  // the request parser's chains are far shorter
  for (uint32_t i = 0; i < n->child_count; i++) walk(t, child_at(t, n, i), visit, depth + 1);
}

// 1 with the index and its field table ready for a clause that needs them; 0
// when the clause is to be skipped (no field table) or the index could not
// be loaded (load_failed set: the conversion ends).
uint32_t at_hand(conversion& c) {
  if (c.load_failed) return 0;
  if (!c.index || get_reload_switch_qix()) {
    qix* loaded = prepare_index_set_qix(c.context, nullptr, c.q->index_prefix->buf);
    if (!loaded) {
      c.load_failed = 1;
      c.leave_current = c.context ? c.context->current : nullptr;
      return 0;
    }
    c.index = loaded;
    c.fields = vocabulary_index(loaded)->field_names;
    // The loaded index stays current after the conversion; during it, words
    // are split by its vocabulary's tokenizer.
    c.leave_current = loaded;
    if (c.context) c.context->current = vocabulary_index(loaded);
  }
  qix* vocabulary = vocabulary_index(c.index);
  if (!c.fields) c.fields = vocabulary->field_names;
  c.lookup = {vocabulary->alph, c.fields, vocabulary->tokenizer};
  return c.fields ? 1 : 0;
}

// The lists of the boolean display; skip_top when node itself holds none of
// their names (its attributes were all read already).
void add_boolean_display_options(conversion& c, attr_node* node, bool skip_top) {
  qix_search_query* q = c.q;
  walk(c.tree, node, [&](attr_node* n) {
    if (skip_top && n == node) return;
    if (attribute(c, n, "BLNRTN")) {
      if (append_d_strings(q->blnrtn, c.value->buf) == NONE) c.no_memory = 1;
      else q->blnrtn_count++;
    }
    if (attribute(c, n, "BLNSORT")) {
      if (!set_int_array(q->blnsort, q->blnsort_count, read_int_qix_protocol_parsed_obj(c.value->buf))) c.no_memory = 1;
      else q->blnsort_count++;
    }
    if (attribute(c, n, "BLNFBAL")) {
      if (!set_float_array(q->blnfbal, q->blnfbal_count, (float)strtod(c.value->buf, nullptr))) c.no_memory = 1;
      else q->blnfbal_count++;
    }
  });
}

void add_nbterm_nodes(conversion& c, attr_node* node) {
  walk(c.tree, node, [&](attr_node* n) {
    if (attribute(c, n, "NBTERM"))
      add_excluded_term_qix_term_filter(c.q->filter, c.value->buf, &c.lookup, c.context ? c.context->scratch : nullptr);
  });
}

void add_type_nodes(conversion& c, attr_node* node) {
  qix_search_query* q = c.q;
  walk(c.tree, node, [&](attr_node* n) {
    if (!attribute(c, n, "TYPE")) return;
    uint32_t id = find_text_field_qix(c.value->buf, c.fields);
    if (id == NONE) return;
    if (set_int_array(q->filter->fields, q->filter->field_count, (int32_t)id)) q->filter->field_count++;
    else c.no_memory = 1;
    while (q->type_marks->len <= id) {
      uint64_t before = q->type_marks->len;
      if (append_char_d_string(q->type_marks, '0') == before) break;
    }
    if (q->type_marks->len > id) q->type_marks->buf[id] = '1';
    else c.no_memory = 1;
    if (!add_ml_hash_string(q->type_names, c.value->buf, 1, 0)) c.no_memory = 1;
  });
}

// The text with every phrase the language's matcher marks appended as a
// blank and the phrase in double quotes; the text as it is when the index
// keeps no matcher for the language or the text uses query operators.
void mark_phrases(conversion& c, d_string* text) {
  qix* x = c.index;
  if (!x || !x->matchers || c.q->language >= x->matchers->size) return;
  clmatcher* m = (clmatcher*)get_ptr_array(x->matchers, c.q->language);
  if (!m || strpbrk(text->buf, "+-\"*\\")) return;
  int_array* pairs = new_int_array(16);
  int_array* offsets = new_int_array(16);
  d_string* info = new_d_string(64);
  if (pairs && offsets && info) {
    uint32_t n = match_clmatcher(pairs, offsets, info, text->buf, 1, m);
    uint64_t length = text->len;
    for (uint32_t i = 0; i < n; i++) {
      uint32_t s = (uint32_t)get_int_array(offsets, 2 * i), e = (uint32_t)get_int_array(offsets, 2 * i + 1);
      if (s > e || e >= length) continue;
      // The phrase is copied out first: appending may move the text.
      if (!copy_n_text(c.work, text->buf + s, e - s + 1) || !append_text(text, " \"", 2) ||
          !append_text(text, c.work->buf, c.work->len) || !append_text(text, "\"", 1)) {
        c.no_memory = 1;
        break;
      }
    }
  } else {
    c.no_memory = 1;
  }
  free_array(pairs);
  free_array(offsets);
  free_d_string(info);
}

uint32_t add_type_query(conversion& c, attr_node* node) {
  qix_search_query* q = c.q;
  uint32_t group = q->group_count++;
  uint32_t result = 1;
  for (uint32_t i = 0; i < node->child_count; i++) {
    attr_node* n = child_at(c.tree, node, i);
    if (!strcmp(n->name->buf, "type_query") && !add_type_query(c, n)) result = 0;
  }
  for (uint32_t i = 0; i < node->child_count; i++) {
    attr_node* n = child_at(c.tree, node, i);
    if (!strcmp(n->name->buf, "TYPE")) {
      q->filter->field_count = 0;
      add_type_nodes(c, n);
    } else if (!strcmp(n->name->buf, "BTERM")) {
      q->filter->other_count = 0;
      add_bterms_qix_term_filter(q->filter, n, c.tree, &c.lookup, c.context ? c.context->scratch : nullptr);
    }
  }
  // A node with one attribute has no weight beside its query text (and a
  // weight alone would weigh nothing).
  float weight = get_nb_attributes_node_attr_tree(node) > 1 && attribute(c, node, "WEIGHT")
                     ? (float)strtod(c.value->buf, nullptr)
                     : 1.0f;
  if (attribute(c, node, "QUERY")) {
    keep(c, q->query_text, c.value->buf);
    prefetch_words_qix_alph(c.lookup.alph, c.value->buf);
    scratch_pool* sp = c.context ? c.context->scratch : nullptr;
    d_strings* items = sp ? take_string_table_scratch_pool(sp) : new_d_strings(16);
    int_array* types = sp ? take_int_array_scratch_pool(sp) : new_int_array(16);
    if (!items || !types) result = 0;
    uint32_t n = items && types ? split_query_items(items, types, c.value->buf) : 0;
    if (items && types && !n && c.value->len) result = 0;
    for (uint32_t i = 0; items && types && i < items->count; i++) {
      vterm* v = add_vterm(q->terms);
      if (!v || !init_text_vterm(v, get_d_strings(nullptr, items, i), (uint32_t)get_int_array(types, i), q->filter,
                                 c.context, vocabulary_index(c.index)->alph)) {
        result = 0;
        continue;
      }
      copy_chunks_vterm(v, q->filter);
      if (!add_or_term_qix_search_query(q, v, weight, group)) result = 0;
    }
    if (sp) {
      if (items) recycle_string_table_scratch_pool(sp, items);
      if (types) recycle_int_array_scratch_pool(sp, types);
    } else {
      if (items) free_d_strings(items, 0);
      free_array(types);
    }
  } else if (attribute(c, node, "SQUERY")) {
    mark_phrases(c, c.value);
    keep(c, q->query_text, c.value->buf);
    prefetch_words_qix_alph(c.lookup.alph, c.value->buf);
    if (!c.context || !add_squery_clause_qix(c.parsers->squery, (embedded_bsearch_squery_context*)c.context->squery_context,
                                            q->query_text->buf, q, &c.lookup, weight, c.index, c.parsers->bsearch,
                                            (bsearch_query_context*)c.context->bsearch_context, c.context))
      result = 0;
  }
  return result;
}

// FIELD_WEIGHTS: "name:weight" entries separated by single blanks, ended by
// the end of the text or a double quote. 0 for an entry without a colon.
uint32_t set_field_weights(conversion& c, const char* text) {
  qix_search_query* q = c.q;
  q->field_weights_flag = 1;
  int64_t sum = 0;
  uint32_t end = 0;
  const char* p = text;
  while (*p && *p != '"') {
    const char* colon = p;
    while (*colon && *colon != ':' && *colon != ' ' && *colon != '"') colon++;
    if (*colon != ':') {
      print_error_qix("wrong field weight format\n");
      return 0;
    }
    if (!copy_n_text(c.work, p, (uint64_t)(colon - p))) {
      c.no_memory = 1;
      return 1;
    }
    char* after = nullptr;
    long w = strtol(colon + 1, &after, 10);
    sum += w;
    uint32_t id = find_text_field_qix(c.work->buf, c.fields);
    if (id != NONE && set_float_array(q->field_weights, id, (float)w) && id + 1 > end) end = id + 1;
    p = after;
    while (*p && *p != ' ' && *p != '"') p++;
    if (*p == ' ') p++;
  }
  // A zero sum leaves the weights as given: no score may become NaN.
  if (sum != 0)
    for (uint32_t i = 0; i < end; i++) {
      float* w = get_ptr_float_array(q->field_weights, i);
      if (w) *w = *w / (float)sum;
    }
  return 1;
}

// REL: "COSINE:a,PROXIMITY:b,POSITION:c,DENSITY:d,FRESHNESS:e", each part
// optional but in this order, each looked for where the previous one ended.
void set_relevance(qix_search_query* q, const char* text) {
  static const char* const PARTS[5] = {"COSINE:", ",PROXIMITY:", ",POSITION:", ",DENSITY:", ",FRESHNESS:"};
  int64_t values[5] = {0, 0, 0, 0, 0}, sum = 0;
  const char* p = text;
  for (uint32_t i = 0; i < 5; i++) {
    size_t n = strlen(PARTS[i]);
    if (strncmp(p, PARTS[i], n)) continue;
    char* after = nullptr;
    values[i] = strtol(p + n, &after, 10);
    p = after;
    sum += values[i];
  }
  if (sum == 0) {
    // Nothing to divide by: cosine alone ranks.
    q->rel[0] = 1;
    for (uint32_t i = 1; i < 5; i++) q->rel[i] = 0;
    return;
  }
  for (uint32_t i = 0; i < 5; i++) q->rel[i] = (float)values[i] / (float)sum;
}

// GLOBAL_FT: every run of digits is a value.
void set_global_ft(qix_search_query* q, const char* text) {
  for (const char* p = text; *p;) {
    if (*p < '0' || *p > '9') {
      p++;
      continue;
    }
    char* after = nullptr;
    long v = strtol(p, &after, 10);
    if (set_int_array(q->global_ft, q->global_ft_count, (int32_t)v)) q->global_ft_count++;
    p = after;
  }
}

float float_value(conversion& c) { return (float)strtod(c.value->buf, nullptr); }

// The attribute names of one node, copied out in a fixed buffer; when one
// cannot be read or they do not fit, every name counts as possibly present.
struct option_names {
  char bytes[512];
  uint32_t used = 0;
  bool all = false;
  bool may_hold(const char* name) const {
    if (all) return true;
    for (uint32_t at = 0; at < used; at += (uint32_t)strlen(bytes + at) + 1)
      if (!strcmp(bytes + at, name)) return true;
    return false;
  }
};

void list_option_names(conversion& c, attr_node* n, option_names* out) {
  uint32_t count = get_nb_attributes_node_attr_tree(n);
  for (uint32_t i = 0; i < count && !out->all; i++) {
    if (!get_attribute_name_attr_tree(c.work, n, i) || c.work->len + 1 > sizeof out->bytes - out->used) {
      out->all = true;
      break;
    }
    memcpy(out->bytes + out->used, c.work->buf, c.work->len + 1);
    out->used += (uint32_t)c.work->len + 1;
  }
}

uint32_t add_options(conversion& c, attr_node* n) {
  qix_search_query* q = c.q;
  qix_term_filter* f = q->filter;
  // An option node carries one or a few of the thirty names read below:
  // they are listed once, so that an absent name costs a compare, not a
  // lookup in the attribute store.
  option_names present;
  list_option_names(c, n, &present);
  auto option = [&](const char* name) -> uint32_t { return present.may_hold(name) && attribute(c, n, name); };
  auto int_option = [&](const char* name, uint32_t* out) -> uint32_t {
    return present.may_hold(name) && int_attribute(c, n, name, out);
  };
  if (option("CLUSTERING_FIELD")) keep(c, q->clustering_field, c.value->buf);
  int_option("CCD_LINE_WIDTH", &q->ccd_line_width);
  int_option("CCD_PREV_WORDS", &q->ccd_prev_words);
  int_option("CCD_NEXT_WORDS", &q->ccd_next_words);
  int_option("CCD_NB_SHOWN", &q->ccd_nb_shown);
  int_option("CCD_MAX_LINES", &q->ccd_max_lines);
  int_option("CCD_MAX_LINES_PER_WORD", &q->ccd_max_lines_per_word);
  int_option("CCD_DISP", &q->ccd_disp);
  if (int_option("GLOBAL_NB_DOCS", &q->global_nb_docs)) q->stats_reply = 0;
  if (option("LOC_X")) f->loc_x = float_value(c), f->has_loc_x = 1;
  if (option("LOC_Y")) f->loc_y = float_value(c), f->has_loc_y = 1;
  if (option("LOC_Z")) f->loc_z = float_value(c), f->has_loc_z = 1;
  if (option("MAX_DIST_FROM_LOC")) {
    float d = float_value(c);
    f->max_dist_sq = d * d;
    f->has_max_dist = 1;
  }
  if (option("INDEX_PREFIX")) keep(c, q->index_prefix, c.value->buf);
  if (option("GLOBAL_FT")) set_global_ft(q, c.value->buf);
  if (option("SESSION_KEY")) keep(c, q->session_key, c.value->buf);
  if (option("TIMESAMPLING")) q->time_sampling = 2;
  if (option("TIMESAMPLINGBYDAY")) q->time_sampling = 1;
  if (option("DUMP_FIELD")) keep(c, q->dump_field, c.value->buf);
  if (option("DUMP_TERM")) keep(c, q->dump_term, c.value->buf);
  if (option("TYPE_QUERY_LOGIC")) q->type_query_and = !strcmp(c.value->buf, "AND");
  // Concept return is asked only of an index that keeps concept-return data;
  // elsewhere the request's concept stays unset (100000000).
  if (qix_concept_return* concepts = get_concept_return_qix(c.index)) {
    if (option("CONCEPT_RETURN")) q->concept_return = find_concept_qix(concepts, c.value->buf);
    int_option("NB_CONCEPT_RETURN", &q->nb_concept_return);
  }
  if (option("REL")) set_relevance(q, c.value->buf);
  int_option("REL_DISPLAY", &q->rel_display);
  if (option("FIELD_WEIGHTS")) {
    if (!at_hand(c)) return !c.load_failed;
    if (!set_field_weights(c, c.value->buf)) {
      c.ended = 1;
      return 0;
    }
  }
  if (option("INTCONSTR")) {
    if (!at_hand(c)) return !c.load_failed;
    f->int_tree = parse_int_constraints(c.parsers->int_constraints, (int_constraints_context*)c.context->intconstr_context,
                                        c.value->buf, c.fields);
  }
  if (option("SORTEXPR")) {
    if (!at_hand(c)) return !c.load_failed;
    if (!c.context->sortexpr_context) {
      c.ended = 1;
      return 0;
    }
    q->sortexpr = parse_sortexpr_qix(c.parsers->sortexpr, (sortexpr_context*)c.context->sortexpr_context, c.value->buf,
                                     c.fields);
    if (!q->sortexpr) {
      c.ended = 1;
      return 0;
    }
    f->planar = uses_cartesian_distance_qix(q->sortexpr);
  }
  return 1;
}

uint32_t is_sort_with_field(uint32_t code) {
  return (code >= 6 && code <= 9) || code == 12 || code == 13 || code == 22 || code == 23;
}

enum class clause { other, docrange, daterange, sort, normbool, blndisp, nbterm, lang, type_query, bsearch,
                    boolean_constraints, option };

// The clause a node name stands for: one compare instead of a compare with
// every name in turn.
clause clause_of(const char* name) {
  struct named {
    const char* name;
    clause kind;
  };
  static const named BY_FIRST[][3] = {
      {{"blndisp", clause::blndisp}, {"bsearch_query_expr", clause::bsearch},
       {"boolean_constraints_expr", clause::boolean_constraints}},
      {{"docrange", clause::docrange}, {"daterange", clause::daterange}, {nullptr, clause::other}},
      {{"lang", clause::lang}, {nullptr, clause::other}, {nullptr, clause::other}},
      {{"normbool", clause::normbool}, {"nbterm", clause::nbterm}, {nullptr, clause::other}},
      {{"option", clause::option}, {nullptr, clause::other}, {nullptr, clause::other}},
      {{"sort", clause::sort}, {nullptr, clause::other}, {nullptr, clause::other}},
      {{"type_query", clause::type_query}, {nullptr, clause::other}, {nullptr, clause::other}},
  };
  int row;
  switch (name[0]) {
    case 'b': row = 0; break;
    case 'd': row = 1; break;
    case 'l': row = 2; break;
    case 'n': row = 3; break;
    case 'o': row = 4; break;
    case 's': row = 5; break;
    case 't': row = 6; break;
    default: return clause::other;
  }
  for (const named& e : BY_FIRST[row])
    if (e.name && !strcmp(name, e.name)) return e.kind;
  return clause::other;
}

// One clause; 0 when it fails the conversion.
uint32_t add_clause(conversion& c, attr_node* n) {
  qix_search_query* q = c.q;
  clause kind = clause_of(n->name->buf);
  if (kind == clause::docrange) {
    int_attribute(c, n, "FROM", &q->from);
    int_attribute(c, n, "TO", &q->to);
  } else if (kind == clause::daterange) {
    uint32_t given = int_attribute(c, n, "FROMDATE", &q->filter->from_date);
    given |= int_attribute(c, n, "TODATE", &q->filter->to_date);
    if (given) q->filter->date_flag = 1;
  } else if (kind == clause::sort) {
    int_attribute(c, n, "SORT", &q->sort);
    if (is_sort_with_field(q->sort) && attribute(c, n, "STFD")) keep(c, q->sort_field, c.value->buf);
    if (q->sort == 21) q->filter->planar = 1;
  } else if (kind == clause::normbool) {
    if (!at_hand(c)) return !c.load_failed;
    add_bool_terms_qix_term_filter(q->filter, n, c.tree, &c.lookup, c.context ? c.context->scratch : nullptr);
    sort_bool_terms_qix_term_filter(q->filter);
  } else if (kind == clause::blndisp) {
    // The node usually holds BLNDISP alone: once as many names as it has are
    // read, the others need no lookup.
    uint32_t names = get_nb_attributes_node_attr_tree(n);
    uint32_t read = int_attribute(c, n, "BLNDISP", &q->blndisp);
    if (read < names) read += int_attribute(c, n, "MAXBLN", &q->maxbln);
    if (!at_hand(c)) return !c.load_failed;
    add_boolean_display_options(c, n, read >= names);
  } else if (kind == clause::nbterm) {
    if (!at_hand(c)) return !c.load_failed;
    add_nbterm_nodes(c, n);
    sort_excluded_terms_qix_term_filter(q->filter);
  } else if (kind == clause::lang) {
    if (attribute(c, n, "LANG")) {
      qix* x = c.index;
      q->language = x && x->matcher_strings ? find_hash_string(c.value->buf, x->matcher_strings) : NONE;
    }
  } else if (kind == clause::type_query) {
    if (!at_hand(c)) return !c.load_failed;
    return add_type_query(c, n);
  } else if (kind == clause::bsearch) {
    if (!attribute(c, n, "QUERY")) return 0;
    if (!at_hand(c)) return !c.load_failed;
    prefetch_words_qix_alph(c.lookup.alph, c.value->buf);
    return parse_query_bsearch_query_expr(c.parsers->bsearch, (bsearch_query_context*)c.context->bsearch_context,
                                          c.value->buf, q, &c.lookup, c.index, c.context);
  } else if (kind == clause::boolean_constraints) {
    if (!attribute(c, n, "BLNCONSTR")) return 0;
    if (!at_hand(c)) return !c.load_failed;
    return parse_boolean_constraints(c.parsers->boolean_constraints,
                                     (boolean_constraints_context*)c.context->blnconstr_context, c.value->buf, q,
                                     &c.lookup, c.context);
  } else if (kind == clause::option) {
    return add_options(c, n);
  }
  return 1;
}

// Each OR weight divided by the sum, over the groups, of the weight of the
// first OR of each group; nothing when that sum is 0.
void normalise_or_weights(qix_search_query* q) {
  double total = 0;
  for (uint32_t g = 0; g < q->group_count; g++)
    for (uint32_t i = 0; i < q->or_count; i++)
      if ((uint32_t)get_int_array(q->or_groups, i) == g) {
        float w = 0;
        total += get_float_array(q->or_weights, i, &w);
        break;
      }
  if (total == 0) return;
  for (uint32_t i = 0; i < q->or_count; i++) {
    float* w = get_ptr_float_array(q->or_weights, i);
    if (w) *w = (float)(*w / total);
  }
}

uint32_t final_checks(qix_search_query* q) {
  qix_term_filter* f = q->filter;
  uint32_t ok = 1;
  if (f->has_max_dist && !f->has_loc_x && !f->has_loc_y && !f->has_loc_z) {
    report_error_text(ERR_WARNING, "Missing location for geographical search");
    ok = 0;
  }
  if (ok && q->sort == 27 && !q->sortexpr) {
    report_error_text(ERR_WARNING, "can not parse sortexpr");
    ok = 0;
  }
  if (ok && (q->blnrtn_count != q->blnsort_count || q->to < q->from)) ok = 0;
  return ok;
}

}  // namespace

uint32_t set_search_query_from_parse_tree_qix(qix_search_query* q, uint32_t node, attr_tree* tree,
                                              qix_field_names* fields, qix_protocol_parser* parsers,
                                              qix_query_context* context, qix* index) {
  if (!q || !tree || !parsers || !context) return 0;
  attr_node* top = get_node_attr_tree(node, tree);
  if (!top) return 0;
  conversion c = {q, tree, fields, parsers, context, index, {}, take_text(context), take_text(context), 0, 0, 0,
                  context->current};
  uint32_t result = c.value && c.work ? 1 : 0;
  // Query words and phrases are split by the tokenizer of the context's
  // current index. A caller may prepare over an index it has not made
  // current (or over a set, whose record has no tokenizer): for the
  // conversion the current index is the one whose vocabulary serves the
  // request, else every word split that way would be unknown.
  if (qix* vocabulary = vocabulary_index(index)) {
    c.lookup = {vocabulary->alph, fields ? fields : vocabulary->field_names, vocabulary->tokenizer};
    context->current = vocabulary;
  }
  // A failing clause fails the request, the later ones still converted.
  for (uint32_t i = 0; c.value && c.work && i < top->child_count && !c.load_failed && !c.ended; i++) {
    if (!add_clause(c, child_at(tree, top, i))) result = 0;
  }
  // A clause that needed the named index and could not have it fails the
  // request rather than letting it run without its filters.
  if (c.load_failed || c.no_memory) result = 0;
  if (c.value && c.work && !c.load_failed && !c.ended) {
    normalise_or_weights(q);
    if (!final_checks(q)) result = 0;
  }
  give_back_text(context, c.value);
  give_back_text(context, c.work);
  context->current = c.leave_current;
  return result;
}

namespace {

// A text that may stand inside the nested request's double quotes and braces
// without closing them or starting a new line.
uint32_t fits_nested_value(const d_string* s) { return !strpbrk(s->buf, "\"}\r\n"); }

// A field name: no separator, blank or line end.
uint32_t is_field_name(const d_string* s) { return s->len && !strpbrk(s->buf, ":= \t\r\n"); }

// What a RELDOC request carries, copied out before the nested request is
// parsed into the same parsed-request record.
struct reldoc_copy {
  d_strings* names;
  d_strings* third;
  d_strings* fourth;
  int_array* numbers;
  uint32_t count;
  d_strings* ignored_names;
  d_strings* ignored_values;
  d_string* prefix;
  d_string* query;
  d_string* field;
  d_string* constraints;
  int32_t from, to, fromdate, todate;
};

void free_reldoc_copy(reldoc_copy& r) {
  d_strings* lists[] = {r.names, r.third, r.fourth, r.ignored_names, r.ignored_values};
  for (d_strings* l : lists)
    if (l) free_d_strings(l, 0);
  free_array(r.numbers);
  free_d_string(r.prefix);
  free_d_string(r.query);
  free_d_string(r.field);
  free_d_string(r.constraints);
}

uint32_t copy_list(d_strings* to, const d_strings* from) {
  for (uint32_t i = 0; from && i < from->count; i++)
    if (append_d_strings(to, get_d_strings(nullptr, from, i)) == NONE) return 0;
  return 1;
}

uint32_t prepare_reldoc(qix_request* request, qix_protocol_parsed_obj* p, qix_protocol_parser* parsers,
                        qix_query_context* context, qix* index) {
  reldoc_copy r = {new_d_strings(16), new_d_strings(16), new_d_strings(16), new_int_array(16), 0,
                   new_d_strings(16), new_d_strings(16), new_copy_d_string(p->reldoc_index_prefix->buf),
                   new_copy_d_string(p->reldoc_query->buf), new_copy_d_string(p->reldoc_query_field->buf),
                   new_copy_d_string(p->reldoc_constraints->buf), p->reldoc_from, p->reldoc_to, p->reldoc_fromdate,
                   p->reldoc_todate};
  uint32_t ok = r.names && r.third && r.fourth && r.numbers && r.ignored_names && r.ignored_values && r.prefix &&
                r.query && r.field && r.constraints;
  if (ok) {
    r.count = p->bool_field_count > 0 ? (uint32_t)p->bool_field_count : 0;
    ok = copy_list(r.names, p->bool_field_names) && copy_list(r.third, p->bool_field_third) &&
         copy_list(r.fourth, p->bool_field_fourth) && copy_list(r.ignored_names, p->ignored_names) &&
         copy_list(r.ignored_values, p->ignored_values);
    for (uint32_t i = 0; ok && i < r.count; i++)
      if (!set_int_array(r.numbers, i, get_int_array(p->bool_field_numbers, i))) ok = 0;
  }
  if (!ok) {
    free_reldoc_copy(r);
    report_error_text(ERR_MEMORY, "out of memory");
    return 0;
  }
  // The request values go into a request text; one that could close a quote
  // or a brace would add clauses of its own, so it is refused like a text
  // that does not parse.
  uint32_t parsed = 0;
  if (is_field_name(r.field) && fits_nested_value(r.prefix) && fits_nested_value(r.query)) {
    d_string* text = new_d_string(256);
    if (text) {
      static const char* const PARTS[] = {"BSEARCH INDEX_PREFIX=\"", "\" FROM=0 TO=0 FROMDATE=0 TODATE=99999999 SORT=24 BLNDISP=1 QUERY={_",
                                          ":\"", "\"} ENDRQ"};
      const char* pieces[] = {PARTS[0], r.prefix->buf, PARTS[1], r.field->buf, PARTS[2], r.query->buf, PARTS[3]};
      uint32_t whole = 1;
      for (const char* piece : pieces) whole = whole && append_text(text, piece, strlen(piece));
      // A request cut short by a lack of memory is not run.
      if (whole) parsed = run_request_text_qix(request, parsers, nullptr, context, text->buf, index);
      free_d_string(text);
    }
  }
  if (!parsed) report_error_text(ERR_ERROR, "first query for RELDOC is not parsed\n");
  qix_search_query* q = request->search;
  q->reldoc = 1;
  clear_hash_string(q->reldoc_field_ids);
  clear_d_strings(q->reldoc_field_third);
  clear_d_strings(q->reldoc_field_fourth);
  ok = 1;
  for (uint32_t i = 0; ok && i < r.count; i++) {
    const char* name = get_d_strings(nullptr, r.names, i);
    ok = find_or_add_hash_string(name, q->reldoc_field_ids) != NONE &&
         set_int_array(q->reldoc_field_numbers, i, get_int_array(r.numbers, i)) &&
         append_d_strings(q->reldoc_field_third, i < r.third->count ? get_d_strings(nullptr, r.third, i) : "") != NONE &&
         append_d_strings(q->reldoc_field_fourth, i < r.fourth->count ? get_d_strings(nullptr, r.fourth, i) : "") != NONE;
    if (ok) set_hash_string(q->reldoc_field_ids, name, i);
  }
  q->reldoc_field_count = r.count;
  ok = ok && copy_text(q->reldoc_query_field, r.field->buf) && copy_text(q->reldoc_query, r.query->buf) &&
       copy_text(q->reldoc_constraints, r.constraints->buf);
  d_string* key = r.prefix;  // no longer needed: reused for the ignore keys
  for (uint32_t i = 0; i < r.ignored_names->count; i++) {
    const char* value = i < r.ignored_values->count ? get_d_strings(nullptr, r.ignored_values, i) : "";
    ok = ok && copy_text(key, get_d_strings(nullptr, r.ignored_names, i)) && append_text(key, ":", 1) &&
         append_text(key, value, strlen(value)) && find_or_add_hash_string(key->buf, q->reldoc_ignored) != NONE;
    if (ok) set_hash_string(q->reldoc_ignored, key->buf, 1);
  }
  q->reldoc_from = (uint32_t)r.from;
  q->reldoc_to = (uint32_t)r.to;
  q->reldoc_fromdate = (uint32_t)r.fromdate;
  q->reldoc_todate = (uint32_t)r.todate;
  free_reldoc_copy(r);
  if (!ok) report_error_text(ERR_MEMORY, "out of memory");
  return ok;
}

}  // namespace

uint32_t prepare_request_qix(qix_request* request, qix_protocol_parsed_obj* parsed, qix_field_names* fields,
                             qix_protocol_parser* parsers, qix_query_context* context, qix* index) {
  if (!request || !parsed) return 0;
  qix_search_query* q = request->search;
  // The wildcard notes are this request's: its terms are made below.
  if (context) context->expansion_notes = 0;
  request->more = parsed->more ? 1 : 0;
  if (parsed->ping) {
    q->ping = 1;
    return copy_text(q->request_text, parsed->request->buf);
  }
  if (parsed->getdoc) {
    q->getdoc = 1;
    return copy_text(q->url, parsed->url->buf);
  }
  if (parsed->isearch) {
    q->isearch = 1;
    return copy_text(q->isearch_terms, parsed->isearch_terms->buf);
  }
  if (parsed->csearch) {
    // The question record these fill is the question-answering module's. A
    // CSEARCH's text is itself a query string (the router reads it so), and
    // its concept sets are always collected.
    qix_question_query* qq = request->question;
    question_record* r = qq->question;
    request->mode = QIX_REQUEST_QUESTION;
    r->concept_search = 1;
    r->max_entities = parsed->max_entities;
    r->max_concepts = parsed->max_concepts;
    r->concept_set = 1;
    r->set_name_count = 0;
    uint32_t names = parsed->concept_set ? parsed->concept_set->count : 0;
    const char* first = names ? get_d_strings(nullptr, parsed->concept_set, 0) : nullptr;
    if (first && !strcmp(first, "__default")) {
      r->all_sets = 1;
    } else {
      for (uint32_t i = 0; i < names; i++) {
        const char* name = get_d_strings(nullptr, parsed->concept_set, i);
        if (!set_d_strings(r->set_names, (uint32_t)r->set_name_count, name ? name : "")) return 0;
        r->set_name_count++;
      }
    }
    qq->from_a = 0, qq->to_a = 1, qq->from_d = 0, qq->to_d = 1;
    return copy_text(qq->question_text, parsed->concept_query->buf);
  }
  if (parsed->reldoc) return prepare_reldoc(request, parsed, parsers, context, index);
  attr_node* query = find_child_attr_tree(get_root_attr_tree(parsed->tree)->id, "query", parsed->tree);
  if (!query) return 1;
  d_string* type = take_text(context);
  if (!type) return 0;
  uint32_t result = 1;
  if (get_attribute_attr_tree(type, "TYPE", query)) {
    const char* t = type->buf;
    uint32_t search = 1;
    if (!strcmp(t, "FSEARCH")) {
      q->kind = SEARCH_QUERY_FSEARCH;
    } else if (!strcmp(t, "_FSEARCH")) {
      q->kind = SEARCH_QUERY_FSEARCH;
      q->internal = 1;
      q->stats_reply = 1;
    } else if (!strcmp(t, "BSEARCH")) {
      q->kind = SEARCH_QUERY_BSEARCH;
    } else if (!strcmp(t, "_BSEARCH")) {
      q->kind = SEARCH_QUERY_BSEARCH;
      q->internal = 1;
    } else {
      search = 0;
      if (!strcmp(t, "QASEARCH")) {
        request->mode = QIX_REQUEST_QUESTION;
        result = set_question_query_from_parse_tree_qix(request->question, query->id, parsed->tree, fields, parsers,
                                                        context, index);
        if (!copy_text(request->question->request_text, parsed->request->buf)) result = 0;
      }
    }
    if (search) {
      result = set_search_query_from_parse_tree_qix(q, query->id, parsed->tree, fields, parsers, context, index);
      if (!copy_text(q->request_text, parsed->request->buf)) result = 0;
      // Only a relevance-sorted internal FSEARCH is an index set's statistics
      // pass; any other internal search is answered with its hits.
      if (q->stats_reply && !is_statistics_sort_qix(q->sort)) q->stats_reply = 0;
      // A sort code the search does not have is refused, not answered as if
      // nothing matched: BSEARCH knows 0 to 27, FSEARCH those with a sort step.
      if (result == 1 && (q->sort > 27 || (q->kind == SEARCH_QUERY_FSEARCH && !has_sort_step_qix(q->sort)))) {
        char text[64];
        snprintf(text, sizeof text, "Unsupported sort method %u\n", q->sort);
        report_error_text(ERR_WARNING, text);
        result = 0;
      }
    }
  }
  give_back_text(context, type);
  // An index that counts boolean-display groups needs the terms readied
  // before execution; the conversion may have loaded the index itself.
  qix* shown = index ? index : context ? context->current : nullptr;
  if (result == 1 && has_bool_display_qix(shown)) prepare_query_terms_qix(q);
  return result;
}
