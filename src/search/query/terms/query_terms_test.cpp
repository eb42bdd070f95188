/*
 * Checks the conversions of query text and trees against small indexes built in memory.
 * small_index holds just a list of terms, enough for tests that look at kinds, term ids and filter
 * state; tree_index adds a corpus with postings, so that docs_of can run a converted vterm and
 * compare its documents with ones computed directly. In both, a term's id is its place in the
 * list. The vterms come from the context's pool and are not freed one by one. The QueryTerms tests
 * capture reported errors and expect none, but for one query that does not parse.
 */
#include "search/query/terms/query_terms.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "search/postings/test_layout/posting_fixture.h"
#include "search/postings/filter/qix_term_filter.h"
#include "search/index/core/qix.h"
#include "search/index/alphabet/qix_alph.h"
#include "search/postings/filter/doc_filter.h"
#include "search/index/context/query_context.h"
#include "search/postings/cursors/vterm.h"
#include "search/postings/cursors/vterm_phrase.h"
#include "search/postings/cursors/vterm_word.h"
#include "search/query/tree/query_tree.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstrings/d_strings.h"
#include "tokenizers/loader/tokenizer_o_2.h"
#include "test_support.h"

namespace {

using posting_fixture::corpus;
using posting_fixture::entry;
// Same value as ABSENT in the code under test: no term, no chunk and, from next_doc_vterm, no
// further document.
constexpr uint32_t NONE = 100000000;

vterm* child(vterm* v, uint32_t i) { return (vterm*)get_ptr_array(v->bool_part->children, i); }

TEST(QueryItems, SplittingTable) {
  struct row {
    const char* query;
    uint32_t result;
    std::vector<std::pair<std::string, int>> items;
  };
  // An open bracket gives 0 although the items found are still listed, as with ^open. Other
  // bracket kinds inside a group are plain text, so &a ^b^ !c!& is one item. The bytes of é are
  // separators and, with nothing gathered, add no item.
  std::vector<row> rows = {
      {"alpha ^new york^ &a|b&", 3, {{"alpha", 0}, {"new york", 1}, {"&a|b&", 2}}},
      {"^open", 0, {{"open", 1}}},
      {"^^x", 1, {{"x", 1}}},
      {"&a ^b^ !c!&", 1, {{"&a ^b^ !c!&", 2}}},
      {"|x & y|, z.w", 3, {{"|x & y|", 2}, {"z", 0}, {"w", 0}}},
      {"a-b C9 é", 2, {{"a-b", 0}, {"C9", 0}}},
      {"one &two", 0, {{"one", 0}, {"&two", 2}}},
      {"", 0, {}},
  };
  for (const row& r : rows) {
    d_strings* items = new_d_strings(4);
    int_array* types = new_int_array(4);
    EXPECT_EQ(split_query_items(items, types, r.query), r.result) << r.query;
    std::vector<std::pair<std::string, int>> got;
    for (uint32_t i = 0; i < items->count; i++) got.emplace_back(get_d_strings(nullptr, items, i), get_int_array(types, i));
    EXPECT_EQ(got, r.items) << r.query;
    free_d_strings(items, 0);
    free_array(types);
  }
}

// An index of the given terms (ids in order) with a word tokenizer, as the
// context's current index.
struct small_index {
  qix* x;
  qix_query_context* c;
  qix_term_filter* request;
  explicit small_index(const std::vector<std::string>& terms) {
    x = new_qix();
    x->alph = new_qix_alph();
    for (std::string t : terms) lookup_term_qix_alph(x->alph, t.data(), 1, 0, 1, nullptr);
    // Dot and ( belong to words here, hyphen and star do not: ne.w stays one token, while a-b is
    // cut in two.
    x->tokenizer = new_charset_from_str_tokenizer_o("[A-Za-z0-9.(]");
    c = new_query_context_qix();
    c->current = x;
    request = new_qix_term_filter();
    // Gives the request a mark of its own: field 3 on a vterm shows the copied state, another
    // number the chunk passed in.
    add_field_qix_term_filter(request, 3);
  }
  ~small_index() {
    free_qix_term_filter(request);
    free_query_context_qix(c, 0);
    rm_qix(x, 0);
  }
  vterm_set* set() { return (vterm_set*)c->term_pool; }
};

std::vector<uint32_t> fields_of(vterm* v) {
  qix_term_filter* f = get_chunks_vterm(v);
  std::vector<uint32_t> out;
  for (uint32_t i = 0; i < f->field_count; i++) out.push_back((uint32_t)get_int_array(f->fields, i));
  return out;
}

std::set<uint32_t> or_terms(vterm* v) {
  std::set<uint32_t> out;
  for (uint32_t i = 0; i < v->bool_part->count; i++) out.insert(child(v, i)->term->term_id);
  return out;
}

TEST(QueryTerms, PlainWords) {
  capture_errors errors;
  //                  0      1       2     3       4      5       6       7
  small_index ix({"new", "neaw", "nw", "knew", "ne(w", "ne.w", "york", "xybt-new"});
  vterm_set* set = ix.set();
  struct row {
    const char* text;
    uint32_t chunk;
    int kind;
    std::set<uint32_t> terms;  // the word's term, or the OR's children's
  };
  // Ne*w becomes ^ne.*w$, which takes new, neaw, ne(w and ne.w but neither nw nor, being anchored,
  // knew. In ^ne.w$ the dot stands for exactly one character, so new is out while neaw, ne(w and
  // ne.w are in.
  std::vector<row> rows = {
      {"Ne*w", NONE, VTERM_BOOL, {0, 1, 4, 5}},
      {"Ne(*w", 7, VTERM_WORD, {4}},     // "(" escaped: one expansion
      {"NE.*", NONE, VTERM_WORD, {5}},   // "." escaped
      {"zz*", NONE, VTERM_WORD, {NONE}},
      {"*new", NONE, VTERM_BOOL, {0, 3}},    // never the field term
      {"^ne\\\\.w$", NONE, VTERM_WORD, {5}},  // one level of escaping removed
      {"^ne.w$", 2, VTERM_BOOL, {1, 4, 5}},
      {"New", 4, VTERM_WORD, {0}},
      {"zork", NONE, VTERM_WORD, {NONE}},
  };
  for (const row& r : rows) {
    vterm* v = add_vterm(set);
    EXPECT_EQ(init_plain_vterm(v, r.text, r.chunk, set, ix.request, ix.x, ix.c), 0u);
    ASSERT_EQ(v->kind, r.kind) << r.text;
    std::vector<uint32_t> want_fields = r.chunk == NONE ? std::vector<uint32_t>{3} : std::vector<uint32_t>{r.chunk};
    if (r.kind == VTERM_WORD) {
      EXPECT_EQ(std::set<uint32_t>{v->term->term_id}, r.terms) << r.text;
      EXPECT_EQ(fields_of(v), want_fields) << r.text;
    } else {
      EXPECT_EQ(v->bool_part->op, VTERM_OR);
      EXPECT_EQ(or_terms(v), r.terms) << r.text;
      for (uint32_t i = 0; i < v->bool_part->count; i++) EXPECT_EQ(fields_of(child(v, i)), want_fields) << r.text;
    }
  }
  // An escaped star is no wildcard: the text is read as a phrase.
  vterm* escaped = add_vterm(set);
  // The star is outside the tokenizer's characters, so ne*w, with the backslash gone, is cut into
  // ne and w.
  init_plain_vterm(escaped, "ne\\*w", NONE, set, ix.request, ix.x, ix.c);
  EXPECT_EQ(escaped->kind, VTERM_PHRASE);
  EXPECT_EQ(escaped->phrase->count, 2u);
  // A phrase of two known words stays a phrase.
  vterm* p = add_vterm(set);
  init_plain_vterm(p, "New York", NONE, set, ix.request, ix.x, ix.c);
  ASSERT_EQ(p->kind, VTERM_PHRASE);
  ASSERT_EQ(p->phrase->count, 2u);
  EXPECT_EQ(get_int_array(p->phrase->term_ids, 0), 0);
  EXPECT_EQ(get_int_array(p->phrase->term_ids, 1), 6);
  EXPECT_TRUE(errors.empty());
}

// A word with no escape, brace or star is lowered and tokenized without a
// work copy; the same word with a backslash before its last byte (which only
// drops the backslash) goes the general way. Both give the same vterm.
TEST(QueryTerms, PlainWordsMatchTheEscapedWay) {
  capture_errors errors;
  small_index ix({"new", "york", "ne.w", "xybt-new", "a", "b", "q9"});
  vterm_set* set = ix.set();
  const char* texts[] = {"New", "NEW", "new", "New York", "ne.w", "NE.W", "XYBT-NEW", "xybt-new", "a-b",
                         "new  york", "Q9", "zork", "new zork", "A.B"};
  // Flattens kind, term ids and filter fields into one list, so one comparison covers all three:
  // New gives VTERM_WORD, 0, 3.
  auto shape = [&](vterm* v) {
    std::vector<uint32_t> out = {(uint32_t)v->kind};
    if (v->kind == VTERM_WORD) out.push_back(v->term->term_id);
    if (v->kind == VTERM_PHRASE)
      for (uint32_t i = 0; i < v->phrase->count; i++) out.push_back((uint32_t)get_int_array(v->phrase->term_ids, i));
    std::vector<uint32_t> f = fields_of(v);
    out.insert(out.end(), f.begin(), f.end());
    return out;
  };
  for (const char* text : texts) {
    std::string escaped = text;
    // New becomes Ne\w. The backslash is enough to leave the short way, and phrase_text drops it
    // again, so both vterms are made from the same lowered text.
    escaped.insert(escaped.size() - 1, "\\");
    vterm* plain = add_vterm(set);
    vterm* general = add_vterm(set);
    init_plain_vterm(plain, text, NONE, set, ix.request, ix.x, ix.c);
    init_plain_vterm(general, escaped.c_str(), NONE, set, ix.request, ix.x, ix.c);
    EXPECT_EQ(shape(plain), shape(general)) << text;
  }
  vterm* w = add_vterm(set);
  init_plain_vterm(w, "New", 5, set, ix.request, ix.x, ix.c);
  EXPECT_EQ(shape(w), (std::vector<uint32_t>{VTERM_WORD, 0, 5}));
  vterm* phrase = add_vterm(set);
  init_plain_vterm(phrase, "NE.W York", NONE, set, ix.request, ix.x, ix.c);
  EXPECT_EQ(shape(phrase), (std::vector<uint32_t>{VTERM_PHRASE, 2, 1, 3}));
  EXPECT_TRUE(errors.empty());
}

TEST(QueryTerms, TextItemsAndExpressions) {
  capture_errors errors;
  small_index ix({"alpha", "beta", "gamma"});
  vterm_set* set = ix.set();
  vterm* w = add_vterm(set);
  EXPECT_EQ(init_text_vterm(w, "Beta", 0, ix.request, ix.c, ix.x->alph), 1u);
  EXPECT_EQ(w->kind, VTERM_WORD);
  EXPECT_EQ(w->term->term_id, 1u);

  vterm* e = add_vterm(set);
  // Type 2 is an expression. The text between the outer & splits into a word, a phrase and a
  // nested OR; the blanks inside the last two do not split them because a bracket is open.
  EXPECT_EQ(init_text_vterm(e, "&alpha ^beta gamma^ |gamma zeta|&", 2, ix.request, ix.c, ix.x->alph), 1u);
  ASSERT_EQ(e->kind, VTERM_BOOL);
  EXPECT_EQ(e->bool_part->op, VTERM_AND);
  ASSERT_EQ(e->bool_part->count, 3u);
  EXPECT_EQ(child(e, 0)->term->term_id, 0u);
  EXPECT_EQ(child(e, 1)->kind, VTERM_PHRASE);
  EXPECT_EQ(child(e, 1)->phrase->count, 2u);
  vterm* inner = child(e, 2);
  EXPECT_EQ(inner->bool_part->op, VTERM_OR);
  EXPECT_EQ(inner->bool_part->count, 2u);
  // Unlike in trees, an unknown word stays a child here, as a word of no term.
  EXPECT_EQ(child(inner, 1)->term->term_id, NONE);
  EXPECT_EQ(fields_of(child(e, 0)), std::vector<uint32_t>{3});

  // A failing item fails the expression; its siblings stay.
  vterm* bad = add_vterm(set);
  // The inner text ^b leaves its caret open, so that expression returns 0 and is not added; alpha,
  // converted before it, is the one child.
  EXPECT_EQ(init_text_vterm(bad, "!alpha |^b|!", 2, ix.request, ix.c, ix.x->alph), 0u);
  EXPECT_EQ(bad->bool_part->op, VTERM_NOT);
  EXPECT_EQ(bad->bool_part->count, 1u);
  EXPECT_EQ(init_text_vterm(add_vterm(set), "&&", 2, ix.request, ix.c, ix.x->alph), 0u);
  EXPECT_EQ(init_text_vterm(add_vterm(set), "x", 3, ix.request, ix.c, ix.x->alph), 0u);
  EXPECT_EQ(init_text_vterm(add_vterm(set), "#x#", 2, ix.request, ix.c, ix.x->alph), 0u);

  // Alternating brackets nest without bound in the text; the depth is bounded.
  std::string deep;
  // 5000 bracket pairs around one word, closed in reverse order. Without a separator the body
  // stays a single item at each level, so the conversion goes down one level per pair until it
  // meets the depth limit of 64 and fails all the way up.
  for (int i = 0; i < 5000; i++) deep += i % 2 ? "|" : "&";
  deep += "alpha";
  for (int i = 4999; i >= 0; i--) deep += i % 2 ? "|" : "&";
  EXPECT_EQ(init_text_vterm(add_vterm(set), deep.c_str(), 2, ix.request, ix.c, ix.x->alph), 0u);
  EXPECT_TRUE(errors.empty());
}

// ---- trees over a loaded fixture index

// Terms t0..t5 over 40 docs in 20 records.
corpus tree_corpus() {
  corpus c;
  c.nb_docs = 40;
  for (uint32_t g = 0; g < 20; g++) c.first_doc.push_back(2 * g);
  c.terms.resize(6);
  for (uint32_t d = 0; d < 40; d++)
    for (uint32_t t = 0; t < 6; t++) {
      // Since t + 3 is 1 modulo t + 2, term t is in document d when d and 2 leave the same
      // remainder modulo t + 2: t0 in the even documents, t1 in 2, 5, 8 and on, t2 in 2, 6, 10 and
      // on. Document 2 holds all six terms.
      if ((d * (t + 3) + t) % (t + 2) != 0) continue;
      entry e;
      e.doc = d;
      // Term t stands at positions t and t + 3, so t0 (0, 3) comes before t2 (2, 5) at a distance
      // of 2, inside the window of 4 used later.
      e.pos = {t, t + 3};
      e.sent = {0, 0};
      c.terms[t].push_back(e);
    }
  return c;
}

std::vector<uint32_t> docs_of(vterm* v, qix* x, qix_query_context* c) {
  std::vector<uint32_t> out;
  open_vterm(v, x, c);
  uint32_t info = 0;
  // Each step asks from d + 1 on. The limit of 100, above the corpus's 40 documents, ends the loop
  // even if the vterm never does.
  for (uint32_t d = next_doc_vterm(&info, v, x, 0, 1, c); d != NONE && out.size() < 100;
       d = next_doc_vterm(&info, v, x, d + 1, 1, c))
    out.push_back(d);
  return out;
}

// The union of the terms' documents, sorted and without duplicates, to compare with the ascending
// list from docs_of.
std::vector<uint32_t> term_docs(const corpus& co, std::set<uint32_t> terms) {
  std::set<uint32_t> docs;
  for (uint32_t t : terms)
    for (const entry& e : co.terms[t]) docs.insert(e.doc);
  return {docs.begin(), docs.end()};
}

query_tree* node(uint32_t type, const char* text, std::vector<query_tree*> kids = {}) {
  query_tree* t = new_query_tree(type, text);
  for (query_tree* k : kids) add_child_query_tree(t, k);
  return t;
}
query_tree* word(const char* w) { return node(QUERY_TREE_WORD, w); }

struct tree_index {
  // Must stay above x: members are initialised in the order they are declared, and make_loaded
  // reads co.
  corpus co = tree_corpus();
  qix* x = posting_fixture::make_loaded(co);
  qix_query_context* c = new_query_context_qix();
  qix_term_filter* request = new_qix_term_filter();
  tree_index() {
    x->alph = new_qix_alph();
    // The ids 0 to 5 given here must equal the indexes into co.terms, or a word would be matched
    // against another term's postings.
    for (std::string t : {"t0", "t1", "t2", "t3", "t4", "t5"}) lookup_term_qix_alph(x->alph, t.data(), 1, 0, 1, nullptr);
    c->current = x;
  }
  ~tree_index() {
    free_qix_term_filter(request);
    free_query_context_qix(c, 0);
    posting_fixture::release_index(x);
  }
  // Takes over t and frees it once converted, so a tree can be passed only once.
  vterm* convert(query_tree* t, uint32_t* words = nullptr) {
    vterm_set* set = (vterm_set*)c->term_pool;
    vterm* v = add_vterm(set);
    uint32_t n = init_query_tree_vterm(v, t, NONE, set, request, x, c);
    if (words) *words = n;
    free_query_tree(nullptr, t);
    return v;
  }
};

TEST(QueryTerms, TreesBecomeVterms) {
  capture_errors errors;
  tree_index ix;
  vterm_set* set = (vterm_set*)ix.c->term_pool;

  // One surviving alternative: exactly that child.
  vterm* one = ix.convert(node(QUERY_TREE_ALTERNATIVES, "", {word("T2"), word("nope")}));
  EXPECT_EQ(one->kind, VTERM_WORD);
  EXPECT_EQ(one->term->term_id, 2u);
  EXPECT_EQ(docs_of(one, ix.x, ix.c), term_docs(ix.co, {2}));
  // The unknown word is dropped, and the sequence's operator, parameter (2 words - 1) and children
  // move up into the OR's own vterm.
  vterm* seq = ix.convert(node(QUERY_TREE_ALTERNATIVES, "",
                               {word("nope"), node(QUERY_TREE_SEQUENCE, "", {word("t0"), word("t3")})}));
  ASSERT_EQ(seq->kind, VTERM_BOOL);
  EXPECT_EQ(seq->bool_part->op, VTERM_ORDDIST);
  EXPECT_EQ(seq->bool_part->param, 1u);
  EXPECT_EQ(seq->bool_part->count, 2u);
  vterm* phrase = ix.convert(node(QUERY_TREE_ALTERNATIVES, "", {node(QUERY_TREE_PHRASE, "", {word("t1"), word("t4")})}));
  ASSERT_EQ(phrase->kind, VTERM_PHRASE);
  EXPECT_EQ(phrase->phrase->count, 2u);
  EXPECT_EQ(get_int_array(phrase->phrase->term_ids, 1), 4);

  // None usable: matches nothing.
  vterm* none = ix.convert(node(QUERY_TREE_ALTERNATIVES, "", {word("nope"), node(QUERY_TREE_WILDCARD, "^zz")}));
  EXPECT_EQ(none->kind, VTERM_WORD);
  EXPECT_EQ(none->term->term_id, NONE);
  EXPECT_TRUE(docs_of(none, ix.x, ix.c).empty());

  // Alternatives with a wildcard: the OR of the words and the expansion.
  vterm* alt = ix.convert(node(QUERY_TREE_ALTERNATIVES, "", {word("t0"), node(QUERY_TREE_WILDCARD, "^t[45]$")}));
  ASSERT_EQ(alt->kind, VTERM_BOOL);
  EXPECT_EQ(alt->bool_part->count, 2u);
  EXPECT_EQ(docs_of(alt, ix.x, ix.c), term_docs(ix.co, {0, 4, 5}));

  // Three words and a nested sequence: parameter 1 + 1 + 1 + 1 - 1.
  uint32_t words = 0;
  vterm* s = ix.convert(node(QUERY_TREE_SEQUENCE, "",
                             {word("t0"), word("t1"), word("t2"), node(QUERY_TREE_SEQUENCE, "", {word("t3"), word("t4")})}),
                        &words);
  // A sequence counts as one word to whatever holds it, unlike the phrase below, which counts its
  // three.
  EXPECT_EQ(words, 1u);
  EXPECT_EQ(s->bool_part->param, 3u);
  EXPECT_EQ(s->bool_part->count, 4u);
  EXPECT_EQ(ix.convert(node(QUERY_TREE_PHRASE, "", {word("t1"), word("t2"), word("t3")}), &words)->kind, VTERM_PHRASE);
  EXPECT_EQ(words, 3u);

  // A proximity group takes the context's window; the same tree built by hand matches alike.
  ix.c->proximity_window = 4;
  vterm* prox = ix.convert(node(QUERY_TREE_PROXIMITY, "", {word("t0"), word("t2")}));
  EXPECT_EQ(prox->bool_part->op, VTERM_ORDDIST);
  EXPECT_EQ(prox->bool_part->param, 4u);
  vterm* by_hand = add_bool_vterm(set, VTERM_ORDDIST, 4, nullptr);
  add_word_vterm(set, 0, by_hand);
  add_word_vterm(set, 2, by_hand);
  EXPECT_EQ(docs_of(prox, ix.x, ix.c), docs_of(by_hand, ix.x, ix.c));
  EXPECT_FALSE(docs_of(prox, ix.x, ix.c).empty());

  // An unknown node type leaves the vterm as it was.
  vterm* same = add_vterm(set);
  query_tree* odd = node(9, "x");
  EXPECT_EQ(init_query_tree_vterm(same, odd, NONE, set, ix.request, ix.x, ix.c), 0u);
  EXPECT_EQ(same->kind, VTERM_WORD);
  EXPECT_EQ(same->term->term_id, NONE);
  free_query_tree(nullptr, odd);
  EXPECT_TRUE(errors.empty());

  // Query text parsed into a tree: two words are a proximity group over the window.
  vterm* text = add_vterm(set);
  EXPECT_EQ(init_query_vterm(text, "T0 t2", NONE, set, ix.request, ix.x, ix.c), 0u);
  ASSERT_EQ(text->kind, VTERM_BOOL);
  EXPECT_EQ(text->bool_part->op, VTERM_ORDDIST);
  EXPECT_EQ(text->bool_part->param, 4u);
  EXPECT_EQ(docs_of(text, ix.x, ix.c), docs_of(by_hand, ix.x, ix.c));
  EXPECT_TRUE(errors.empty());

  // Text that does not parse leaves the vterm as it was, with a warning only.
  EXPECT_EQ(init_query_vterm(same, "t1 \"t2", NONE, set, ix.request, ix.x, ix.c), 1u);
  EXPECT_EQ(same->kind, VTERM_WORD);
  EXPECT_EQ(same->term->term_id, NONE);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], std::make_pair(1u, std::string("The query text does not parse: a phrase left open.")));
}

}  // namespace
