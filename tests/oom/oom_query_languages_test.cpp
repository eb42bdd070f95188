// Allocation failures while a request's embedded query languages run: a
// fresh query execution context and search query, then a bsearch QUERY, a
// BLNCONSTR, an INTCONSTR and an SQUERY text over a small index. A clean
// failure or the complete result at every failure point.
#include <gtest/gtest.h>

#include <string>

#include "search/query/search_query/search_query.h"
#include "search/query/languages/boolean_constraints.h"
#include "search/query/languages/bsearch_query.h"
#include "search/query/languages/expr_parser.h"
#include "search/query/languages/int_constraints.h"
#include "search/query/languages/query_language_fixture.h"
#include "search/query/languages/squery_clause.h"
#include "oom_sweep.h"

namespace {

// The parsers and the small index are built once and shared by all runs, so a failure point falls
// in the running of a query rather than in the making of a parser.
struct shared_parsers {
  query_language_index ix{{"a", "b", "x", "xybt-a-x120", "stbt-title-x120"}, {"title"}, {"year"}};
  expr_parser* bsearch = new_bsearch_query_expr_parser();
  expr_parser* blnconstr = new_boolean_constraints_expr_parser();
  expr_parser* intconstr = new_int_constraints_expr_parser();
  expr_parser* squery = new_embedded_bsearch_squery_parser();
  ~shared_parsers() {
    free_expr_parser(bsearch);
    free_expr_parser(blnconstr);
    free_expr_parser(intconstr);
    free_expr_parser(squery);
  }
};

// The sweep hands around a single pointer, so the three results of a run travel together. ints
// stays null until the third language has been parsed.
struct prepared {
  qix_query_context* c;
  qix_search_query* q;
  qix_filter_node* ints;
};

// A term prints as kind:term_id, and a Boolean node as its operator followed by its children in
// order, each with a trailing comma. The walk is recursive, so a lost or misplaced child changes
// the text at any depth.
std::string show(vterm* v) {
  if (!v) return "null";
  if (v->kind != VTERM_BOOL) return std::to_string(v->kind) + ":" + std::to_string(v->term->term_id);
  std::string out = "op" + std::to_string(v->bool_part->op) + "(";
  for (uint32_t i = 0; i < v->bool_part->count; i++) out += show((vterm*)get_ptr_array(v->bool_part->children, i)) + ",";
  return out + ")";
}

// Unlike the term version, this one has no case for null, so it may be called only on a finished
// filter. Kind, field and both bounds are printed for each node, whatever its kind.
std::string show(const qix_filter_node* n) {
  std::string out = std::to_string(n->kind) + "/" + std::to_string(n->field) + "/" + std::to_string(n->min) + "/" +
                    std::to_string(n->max) + "(";
  for (uint32_t i = 0; i < n->child_count; i++) out += show((const qix_filter_node*)get_ptr_array(n->children, i)) + ",";
  return out + ")";
}

// This also clears up after a run that stopped halfway, when members may still be null. The filter
// and the query go before the context they were parsed with, and delete matches the plain new in
// the loader.
void drop(void* p) {
  prepared* r = (prepared*)p;
  give_back_qix_filter_node(nullptr, r->ints, 1);
  free_qix_search_query(r->q, 0);
  free_query_context_qix(r->c, 0);
  delete r;
}

TEST(OutOfMemory, EmbeddedQueryLanguages) {
  // Being static, the parsers are made when the test is entered, before the sweep begins, and the
  // loader lambda can use them without a capture.
  static shared_parsers s;
  ASSERT_TRUE(s.bsearch && s.blnconstr && s.intconstr && s.squery);
  oom::sweep("query_languages",
             {[]() -> void* {
                prepared* r = new prepared{new_query_context_qix(), new_qix_search_query(), nullptr};
                // Each step runs only if all earlier ones succeeded. This also guards the
                // pointers: r->c->bsearch_context is not read when the context could not be made.
                bool ok = r->c && r->q;
                ok = ok && parse_query_bsearch_query_expr(s.bsearch, (bsearch_query_context*)r->c->bsearch_context,
                                                          "(AND,^a^,_title=^x^,(NOT,_title:^b^),(DIST_2,^a^,^x^))",
                                                          r->q, &s.ix.lookup, s.ix.x, r->c);
                ok = ok && parse_boolean_constraints(s.blnconstr, (boolean_constraints_context*)r->c->blnconstr_context,
                                                     "(AND,_a:^x^,(NOT,_a:^y^),(OR,_a:^z^,_a:^x^))", r->q,
                                                     &s.ix.lookup, r->c);
                // The result is stored in r->ints before it is compared with null, so drop can
                // find and release the filter if the next step fails.
                ok = ok && (r->ints = parse_int_constraints(s.intconstr, (int_constraints_context*)r->c->intconstr_context,
                                                            "(AND,_year:[1:2],(OR,_year:3,(NOT,_year:[:4])))",
                                                            s.ix.x->field_names)) != nullptr;
                // This text is added to the query that the first two languages have already
                // filled. Its escaped parentheses enclose an expression written like the QUERY
                // text, and the call takes the bsearch parser and its context too.
                ok = ok && add_squery_clause_qix(s.squery, (embedded_bsearch_squery_context*)r->c->squery_context,
                                                 "a +b -x \\((OR,^a^,^b^)\\)", r->q, &s.ix.lookup, 1.0f, s.ix.x,
                                                 s.bsearch, (bsearch_query_context*)r->c->bsearch_context, r->c);
                if (!ok) {
                  drop(r);
                  return nullptr;
                }
                return r;
              },
              [](void* p) {
                prepared* r = (prepared*)p;
                qix_term_filter* f = r->q->filter;
                // root_term is an index into the query's list of terms, not a pointer, so the tree
                // is reached through vterms.
                std::string out = show((vterm*)get_ptr_array(r->q->terms->vterms, r->q->root_term)) + ";";
                // Constraint ids and groups are parallel arrays under one count, printed as
                // id/group pairs.
                for (uint32_t i = 0; i < f->constraint_count; i++)
                  out += std::to_string(get_int_array(f->constraint_ids, i)) + "/" + std::to_string(get_int_array(f->groups, i)) + ",";
                out += ";" + std::to_string(f->excluded_count) + ";" + show(r->ints) + ";";
                // or_terms holds indexes into the same list of terms, so each entry is looked up
                // there and shown as a whole tree.
                for (uint32_t i = 0; i < r->q->or_count; i++)
                  out += show((vterm*)get_ptr_array(r->q->terms->vterms, (uint32_t)get_int_array(r->q->or_terms, i)));
                return out;
              },
              drop});
}

}  // namespace
