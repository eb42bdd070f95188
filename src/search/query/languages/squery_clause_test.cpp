/*
 * Checks the clause builder from query text to finished tree, comparing trees as short strings. A
 * small fixed vocabulary gives each word a known term id, and a hand-written tokenizer cuts each
 * multi-byte character as a word, so the expected trees do not hang on a real segmenter. The
 * fixture puts that tokenizer into the index, owns the parsers and the search query, and passes
 * clauses through add. One test runs a table of texts through a query reset for each row; the
 * other checks how several clauses combine in one query.
 */
#include "search/query/languages/squery_clause.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "search/query/search_query/search_query.h"
#include "search/query/languages/bsearch_query.h"
#include "search/query/languages/expr_parser.h"
#include "search/postings/cursors/vterm_phrase.h"
#include "memory/mem/mem.h"
#include "base/array/float_array.h"
#include "base/dstring/d_string.h"
#include "tokenizers/tokenizer_o/tkzo_state.h"
#include "tokenizers/tokenizer_o/tokenizer_ops.h"
#include "unicode/u_tokenizer_o/tokenizer_o.h"
#include "query_language_fixture.h"
#include "test_support.h"

namespace {

// The term id that show prints as "t-", for a word without an id in the vocabulary.
constexpr uint32_t NONE = 100000000;

// Indexed by the operator number of a node, so the order must follow the VTERM_ values.
const char* const OPS[] = {"OR",      "AND",   "NOT", "MIN",  "MINOC",   "DIST", "NOTDIST", "ORD",
                           "ORDDIST", "START", "END", "SENT", "NOTSENT", "PAR",  "NOTPAR",  "NOTIN"};

// Writes a tree as text: t3 for a word with id 3, p(0 1) for a phrase, and an operator with its
// children in brackets. A parameter follows a slash and is left out when 0, so a DIST of 2 over a
// and b reads DIST/2(t0,t1).
std::string show(vterm* v) {
  if (!v) return "null";
  if (v->kind == VTERM_WORD) return v->term->term_id == NONE ? "t-" : "t" + std::to_string(v->term->term_id);
  if (v->kind == VTERM_PHRASE) {
    std::string out = "p(";
    for (uint32_t i = 0; i < v->phrase->count; i++)
      out += (i ? " " : "") + std::to_string(get_int_array(v->phrase->term_ids, i));
    return out + ")";
  }
  vterm_bool* b = v->bool_part;
  std::string out = std::string(OPS[b->op]) + (b->param ? "/" + std::to_string(b->param) : "") + "(";
  for (uint32_t i = 0; i < b->count; i++) out += (i ? "," : "") + show((vterm*)get_ptr_array(b->children, i));
  return out + ")";
}

// Words are runs of ASCII letters and digits; every other character of two
// or more UTF-8 bytes is a word of its own, as a CJK segmenter would cut them.
tkzo_state* next_from(tkzo_state* s, const char* text, uint32_t from) {
  const unsigned char* p = (const unsigned char*)text;
  uint32_t n = (uint32_t)strlen(text), i = from;
  // Setting bit 32 folds capitals to small letters, and the unsigned cast turns anything below the
  // range into a huge number, so one comparison tests both ends.
  auto alnum = [](unsigned char c) { return (unsigned)((c | 32) - 'a') < 26u || (unsigned)(c - '0') < 10u; };
  while (i < n && !alnum(p[i]) && p[i] < 0xC0) i++;
  // Null ends the token loop, also when only blanks or signs are left.
  if (i >= n) return nullptr;
  uint32_t end = i + 1;
  if (p[i] >= 0xC0) {
    while (end < n && (p[end] & 0xC0) == 0x80) end++;
  } else {
    while (end < n && alnum(p[end])) end++;
  }
  // The end is inclusive, as respace expects: a 3-byte character at byte 0 gives 0 and 2, and the
  // next search starts at 3.
  s->start = i;
  s->end = end - 1;
  set_bytes_d_string(s->text, text + i, end - i);
  return s;
}

tkzo_state* first(tokenizer_o*, tkzo_state* s, const char* text) { return next_from(s, text, 0); }
tkzo_state* next(tokenizer_o*, tkzo_state* s, const char* text) { return next_from(s, text, s->end + 1); }
tkzo_state* new_state(tokenizer_o*) { return new_tkzo_state(); }
void free_state(tokenizer_o*, tkzo_state* s, uint32_t owner) { free_tkzo_state(s, owner); }
void free_record(tokenizer_o* t, uint32_t) { free_mem(t); }

tokenizer_o* new_cjk_tokenizer() {
  tokenizer_o* t = new_tokenizer_o();
  t->first_token = first;
  t->next_token = next;
  t->new_state = new_state;
  t->free_state = free_state;
  t->free = free_record;
  return t;
}

// The numbers above the words are their term ids, which the expected trees use.
struct squery_fixture {
  //                       0    1    2    3    4       5       6       7
  query_language_index ix{{"a", "b", "x", "c", "\xE4\xB8\xAD", "\xE6\x96\x87", "\xE5\xAD\x97", "ab"}, {"title"}};
  expr_parser* parser = new_embedded_bsearch_squery_parser();
  expr_parser* bsearch = new_bsearch_query_expr_parser();
  qix_search_query* q = new_qix_search_query();
  squery_fixture() {
    // The index's first tokenizer is freed before it is replaced, and the lookup must point to the
    // new one too, or it would keep a freed pointer.
    free_tokenizer_o(ix.x->tokenizer, 0);
    ix.x->tokenizer = new_cjk_tokenizer();
    ix.lookup.tokenizer = ix.x->tokenizer;
  }
  ~squery_fixture() {
    free_qix_search_query(q, 0);
    free_expr_parser(bsearch);
    free_expr_parser(parser);
  }
  // Uses the parse contexts kept in the fixture's query context, so successive calls share their
  // pools.
  uint32_t add(const char* text, float weight = 1.0f) {
    return add_squery_clause_qix(parser, (embedded_bsearch_squery_context*)ix.c->squery_context, text, q, &ix.lookup,
                                 weight, ix.x, bsearch, (bsearch_query_context*)ix.c->bsearch_context, ix.c);
  }
  vterm* or_term(uint32_t i) {
    return (vterm*)get_ptr_array(q->terms->vterms, (uint32_t)get_int_array(q->or_terms, i));
  }
};

TEST(SqueryClause, ItemsToOneTree) {
  capture_errors errors;
  squery_fixture f;
  ASSERT_NE(f.parser, nullptr);
  struct row {
    const char* text;
    const char* tree;   // "null": the clause fails
    uint32_t variant;
  };
  // The failing rows cover an empty embedded query, a word without its closing caret, a bare word
  // that is not bsearch, an open quote and an empty text. The row with only an excluded word
  // succeeds with a childless OR.
  const row rows[] = {
      {"a b", "OR(t0,t1)", 0},
      {"a +b", "OR(AND(t0,t1),t1)", 0},
      {"a -b", "OR(AND(t0,NOT(t1)))", 0},
      {"-b", "OR()", 0},
      {"+b -c", "OR(AND(t1,NOT(t3)))", 0},
      {"+\\(^x^\\)", "OR(t2)", 1},
      {"a \\((DIST_2,^a^,^b^)\\)", "OR(t0,DIST/2(t0,t1))", 1},
      {"a +b -c +\\(^x^\\)", "OR(AND(t0,t1,t2,NOT(t3)),AND(t1,t2,NOT(t3)))", 1},
      {"-\\(_title:^a^\\) \"a b\"", "OR(AND(p(0 1),NOT(t0)))", 1},
      {"\\(\\)", "null", 0},
      {"a \\(^x\\)", "null", 0},
      {"a +\\(cat\\)", "null", 0},
      {"\"a", "null", 0},
      {"", "null", 0},
      // CJK words written together are three items; a Latin word joined to
      // a CJK word stays one item; the closing quote stays in the text.
      {"\xE4\xB8\xAD\xE6\x96\x87\xE5\xAD\x97", "OR(t4,t5,t6)", 0},
      {"ab\xE4\xB8\xAD", "OR(p(7 4))", 0},
      {"\"\xE4\xB8\xAD\xE6\x96\x87\"", "OR(p(4 5))", 0},
  };
  for (const row& r : rows) {
    // Starts each row with no ORs, so or_count must equal the result: 1 after success, 0 after a
    // failure.
    reset_qix_search_query(f.q);
    uint32_t ok = f.add(r.text, 2.0f);
    EXPECT_EQ(ok, std::string(r.tree) != "null" ? 1u : 0u) << r.text;
    EXPECT_EQ(f.q->or_count, ok) << r.text;
    EXPECT_EQ(ok ? show(f.or_term(0)) : "null", r.tree) << r.text;
    EXPECT_EQ(f.q->squery_variant, r.variant) << r.text;
    if (ok) {
      EXPECT_FLOAT_EQ(f.q->or_weights->items[0], 2.0f);
    }
  }
  // Failing clauses must stay silent as well.
  EXPECT_TRUE(errors.empty());
}

TEST(SqueryClause, RegistrationAndTheVariantSwitch) {
  capture_errors errors;
  squery_fixture f;
  // Under TYPE_QUERY_LOGIC AND the clauses join one AND, the only OR.
  f.q->type_query_and = 1;
  ASSERT_EQ(f.add("a"), 1u);
  // The second clause joins the existing AND, so the count below stays 1 although its weight
  // differs.
  ASSERT_EQ(f.add("b c", 3.0f), 1u);
  EXPECT_EQ(f.q->or_count, 1u);
  EXPECT_EQ(show(f.or_term(0)), "AND(OR(t0),OR(t1,t3))");
  // Without it each clause is an OR of its own, numbered by the ORs before it.
  reset_qix_search_query(f.q);
  ASSERT_EQ(f.add("\\((ORD,^a^,^b^)\\)"), 1u);
  // The embedded query set the switch; clearing it by hand means that only the scan of the earlier
  // OR can set it again.
  f.q->squery_variant = 0;
  ASSERT_EQ(f.add("c", 0.5f), 1u);
  EXPECT_EQ(f.q->or_count, 2u);
  // One OR existed when the second clause was added, so its group is 1.
  EXPECT_EQ(get_int_array(f.q->or_groups, 1), 1);
  EXPECT_EQ(f.or_term(1)->group, 1);
  EXPECT_EQ(f.q->squery_variant, 1u);  // the first OR holds an ORD
  EXPECT_EQ(has_positional_operator_vterm(f.or_term(1)), 0u);
  // The root is a plain OR, so this passes only if the walk reaches the ORD beneath it.
  EXPECT_EQ(has_positional_operator_vterm(f.or_term(0)), 1u);
  EXPECT_EQ(has_positional_operator_vterm(nullptr), 0u);
  EXPECT_TRUE(errors.empty());
}

}  // namespace
