// Sort expressions: the input as an expression text through the parser; a
// tree that parses writes back to a text that parses to the same text again,
// and orders a few synthetic hits (with and without coordinates and
// location) consistently: comparing a with b is the negation of b with a.
#include <stdlib.h>

#include "search/query/sort_expr/sortexpr.h"
#include "search/query/sort_expr/sortexpr_text_fixture.h"
#include "harness.h"

namespace {

expr_parser* parser() {
  static expr_parser* p = new_sortexpr_parser();
  return p;
}

void order_hits(const sortexpr_node* root, bool coordinates) {
  sortexpr_test::accessors a;
  a.table.docs = {{"12.5", "b", 40, -73}, {"x", "a", 0, 0}, {"", "\xc3\xa9", -90, 180}};
  a.table.has_coordinates = coordinates;
  a.hits.has_location = coordinates ? 1 : 0;
  const sortexpr_test::hit_row hits[] = {{0.5, 20000, 0, 3, 2, {0.25, 0.5, 0.75, 1}},
                                         {0.5, 10000, 1, 1, 1, {0, 0, 0, 0}},
                                         {1, 0, 2, 0, 0, {1, 2, 3, 4}}};
  for (const auto& x : hits) {
    evaluate_sortexpr_qix(root, &x, &a.hits);
    for (const auto& y : hits)
      if (compare_sortexpr_hits_qix(root, &x, &y, &a.hits) != -compare_sortexpr_hits_qix(root, &y, &x, &a.hits))
        abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096 || !parser()) return 0;
  std::string text = fuzz::text_of(data, size);
  sortexpr_context* c = new_sortexpr_context_qix();
  if (!c) return 0;
  sortexpr_node* root = parse_sortexpr_qix(parser(), c, text.c_str(), nullptr);
  if (root) {
    std::string once = sortexpr_test::text_of(root);
    order_hits(root, true);
    order_hits(root, false);
    if (!parse_sortexpr_qix(parser(), c, once.c_str(), nullptr)) abort();
    std::string twice = sortexpr_test::text_of(c->root);
    if (!parse_sortexpr_qix(parser(), c, twice.c_str(), nullptr) || sortexpr_test::text_of(c->root) != twice) abort();
  }
  free_sortexpr_context_qix(c);
  return 0;
}

void fuzz_seeds(std::vector<std::string>& out) {
  const char* texts[] = {"(tiebreaker,(reverse,(date)),(cosine))",
                         "(range,(cosine),[0.5,],(date))",
                         "(range,(nfield,\"price\"),<10,100>,(cosine))",
                         "(range,(cosine),[,],12)",
                         "(tiebreaker,(info,\"title\"),(cosine))",
                         "(+,(*,(cosine),1000),(-,(/,(date),4),(nfield,\"price\")))",
                         "(tiebreaker,(dist),(reverse,(geodist)))",
                         "(+,(+,(nterm),(nbfield)),(+,(proximity),(+,(position),(+,(density),(freshness)))))",
                         "(cosine"};
  for (const char* t : texts) out.push_back(t);
}
