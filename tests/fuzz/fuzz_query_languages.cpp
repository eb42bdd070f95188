// The query languages a request embeds, parsed over a small index: bsearch
// texts into request terms (and the host's syntax check, which accepts less),
// boolean constraints into the term filter (a second parse gives the same),
// integer constraints into pooled filter nodes (every node back in the pool
// afterwards), and SQUERY clauses with embedded bsearch queries. The
// selector's low bits pick the language.
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "search/query/search_query/search_query.h"
#include "search/query/languages/boolean_constraints.h"
#include "search/query/languages/bsearch_query.h"
#include "search/query/languages/expr_parser.h"
#include "search/query/languages/int_constraints.h"
#include "search/query/languages/query_language_fixture.h"
#include "search/query/languages/squery_clause.h"
#include "harness.h"

namespace {

struct languages {
  query_language_index ix{{"a", "b", "x", "xybt-a-x120", "xybt-b-x121", "stbt-title-x120", "new", "york"},
                          {"title", "body"},
                          {"year", "pages"}};
  expr_parser* bsearch = new_bsearch_query_expr_parser();
  expr_parser* check = new_bsearch_syntax_parser();
  expr_parser* blnconstr = new_boolean_constraints_expr_parser();
  expr_parser* intconstr = new_int_constraints_expr_parser();
  expr_parser* squery = new_embedded_bsearch_squery_parser();
  expr_parse_context* handle = new_expr_parse_context();
  qix_search_query* query = new_qix_search_query();
};

languages& shared() {
  static languages* l = [] {
    languages* made = new languages();
    made->ix.x->context_level = 1;  // the sentence operators need sentence positions
    return made;
  }();
  if (!l->bsearch || !l->check || !l->blnconstr || !l->intconstr || !l->squery || !l->handle || !l->query) abort();
  return *l;
}

bsearch_query_context* bsearch_context() { return (bsearch_query_context*)shared().ix.c->bsearch_context; }

void bsearch_text(const char* text) {
  languages& l = shared();
  vterm* root = parse_query_bsearch_query_expr(l.bsearch, bsearch_context(), text, l.query, &l.ix.lookup, l.ix.x, l.ix.c)
                    ? (vterm*)get_ptr_array(l.query->terms->vterms, l.query->root_term)
                    : nullptr;
  for (uint32_t i = 0; i < l.query->terms->count; i++)
    if (((vterm*)get_ptr_array(l.query->terms->vterms, i))->id != i) abort();
  // What the host's check accepts, the parser over the index takes, but for
  // field names: the check lets them hold "=" and cannot know which fields
  // the index has, which the parser refuses.
  if (check_syntax_bsearch_query(l.check, l.handle, text) && !root && !strchr(text, '=') && !strchr(text, ':'))
    abort();
}

void constraints_text(const char* text) {
  languages& l = shared();
  boolean_constraints_context* c = (boolean_constraints_context*)l.ix.c->blnconstr_context;
  qix_term_filter* f = l.query->filter;
  uint32_t ok = parse_boolean_constraints(l.blnconstr, c, text, l.query, &l.ix.lookup, l.ix.c);
  if (c->used_count) abort();
  std::vector<int32_t> first;
  for (uint32_t i = 0; i < f->constraint_count; i++) {
    if ((uint32_t)get_int_array(f->groups, i) >= f->group_count) abort();
    first.push_back(get_int_array(f->constraint_ids, i));
  }
  if (!ok && f->constraint_count + f->group_count + f->excluded_count) abort();
  if (parse_boolean_constraints(l.blnconstr, c, text, l.query, &l.ix.lookup, l.ix.c) != ok) abort();
  if (first.size() != f->constraint_count) abort();
  for (uint32_t i = 0; i < f->constraint_count; i++)
    if (get_int_array(f->constraint_ids, i) != first[i]) abort();
}

void int_constraints_text(const char* text) {
  languages& l = shared();
  int_constraints_context* c = (int_constraints_context*)l.ix.c->intconstr_context;
  uint32_t before = l.ix.c->node_pool->count;
  qix_filter_node* root = parse_int_constraints(l.intconstr, c, text, l.ix.x->field_names);
  if (c->taken_count) abort();
  if (!root && l.ix.c->node_pool->count < before) abort();
  give_back_qix_filter_node(nullptr, root, 1);
}

void squery_text(const char* text) {
  languages& l = shared();
  uint32_t ors = l.query->or_count;
  uint32_t ok = add_squery_clause_qix(l.squery, (embedded_bsearch_squery_context*)l.ix.c->squery_context, text,
                                      l.query, &l.ix.lookup, 1.0f, l.ix.x, l.bsearch, bsearch_context(), l.ix.c);
  if (l.query->or_count != ors + ok) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  std::string text = fuzz::text_of(data + 1, size - 1);
  languages& l = shared();
  reset_qix_search_query(l.query);
  switch (fuzz::pick(data[0], 4)) {
    case 0:
      bsearch_text(text.c_str());
      break;
    case 1:
      constraints_text(text.c_str());
      break;
    case 2:
      int_constraints_text(text.c_str());
      break;
    default:
      squery_text(text.c_str());
      break;
  }
  return 0;
}

// Seeds: texts of each language as requests carry them.
void fuzz_seeds(std::vector<std::string>& out) {
  const char* bsearch[] = {"(AND,^a^,_title:^b^,(OR,_title=\"x\",(NOT,^ne\\*^)))",
                           "(NOTIN,(DIST_3,^x^,^y^),(ORDDIST_2,(SENT,^z^),(MINOC_1,^w^)))",
                           "(MIN_ 2,(START_1,^a^),(END_4,^b^),(NOTDIST_5,^c^),(ORD,^d^),(NOTPAR,^g^))"};
  for (const char* t : bsearch) fuzz::add_seed(out, 0, t);
  fuzz::add_seed(out, 1, "(AND,_a:^x^,(NOT,_b:^y^),(OR,_a=\"x\",_b:^x\\{y\\}^))");
  fuzz::add_seed(out, 2, "(AND,_year:[2001:2005],(OR,_pages:[100:],_pages:[:10]),(NOT,_year:0))");
  fuzz::add_seed(out, 3, "new +york -\\((DIST_2,^a^,^b^)\\) \"a b\" +\\(^x^\\)");
}
