// The extraction run over hand-built data, reached through the entry table as
// a host calls it: the dump of a fixed sentence, the overlap filter in every
// mode, the backquote barrier, raw-text spans, conditional items and the
// refusals.
#include "extract/extraction_data/qx_run.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <ctype.h>

#include <map>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "entry_fixture.h"
#include "tokenizers/sentence/token_list.h"
#include "base/array/ptr_array.h"
#include "tokenizers/tokenizer_o/tokenizer_ops.h"
#include "tagging/wtagger/wtagger_test_util.h"
#include "tagging/hntagger/hntagger_test_util.h"
#include "tagging/htagger/htagger.h"
#include "tagging/htagger/htagger_test_util.h"
#include "cjk/universal_tagger/uhtagger_kit.h"
#include "base/encoding/encoding.h"
#include "encoding/chmap/chmap.h"
#include "grammar/rtn/rtn.h"
#include "grammar/rtn/rtn_test_util.h"
#include "containers/alphabet/alph_o.h"
#include "automata/fsobject/fso_build.h"
#include "automata/fsobject/fsobject.h"
#include "extract/normalizer/normalizer_test_util.h"
#include "containers/hash/hash_string.h"
#include "base/dstring/d_string.h"
#include "extract/extraction_data/qx_context.h"
#include "extract/extraction_data/qx_data.h"
#include "extract/extraction_data/qx_results.h"
#include "extract/extraction_data/qx_run_internal.h"
#include "extract/extraction_data/qx_run_test_util.h"
#include "scratch_dir.h"
#include "test_support.h"
#include "counting_hooks.h"

namespace {

using new_work_fn = qx_work* (*)(void);
using new_results_fn = qx_results* (*)(void);
using new_context_fn = qx_context* (*)(void);
using extract_fn = uint32_t (*)(qx_results*, const char*, qx_data*, qx_context*, qx_work*);
using count_fn = uint32_t (*)(qx_results*);
using analysis_fn = uint32_t (*)(d_string*, uint32_t, qx_results*);
using free_work_fn = void (*)(qx_work*, uint32_t);
using free_results_fn = void (*)(qx_results*, uint32_t);
using stdin_fn = uint32_t (*)(FILE*, uint32_t, qx_results*, qx_data*, qx_context*, qx_work*);

std::string dump(qx_results* r, qx_context* c, qx_data* d) {
  char* buf = nullptr;
  size_t n = 0;
  FILE* f = open_memstream(&buf, &n);
  print_qx_results(f, r, c, d);
  fclose(f);
  std::string s(buf, n);
  free(buf);
  return s;
}

using match = std::tuple<uint32_t, uint32_t, uint32_t>;  // pattern, first word, last word

std::vector<match> matches(qx_results* r) {
  std::vector<match> out;
  for (uint32_t i = 0; i < get_count_qx_results(r); i++)
    out.emplace_back(get_int_array(r->concept_ids, get_int_array(r->concept_index, i)),
                     get_word_start_qx_results(i, r), get_word_end_qx_results(i, r));
  return out;
}

// The host's objects, made and released through the entry table.
struct host_objects {
  qx_work* work = slot_fn<new_work_fn>(1539)();
  qx_results* results = slot_fn<new_results_fn>(1540)();
  qx_context* context = slot_fn<new_context_fn>(1538)();
  ~host_objects() {
    slot_fn<free_results_fn>(1560)(results, 0);
    slot_fn<free_work_fn>(1549)(work, 0);
    free_qx_context(context, 0);
  }
};

const std::vector<std::string> SENTENCE_TERMS = {"big/cat,3,4:x\\cy", "sport/news,5:__QBOP2:sport:a,6:__QBOP1:sport:b",
                                                 "rain,7:__COND:z"};

}  // namespace

TEST(QxRun, DumpOfAFixedSentenceThroughTheEntryTable) {
  capture_errors errors;
  scratch_dir dir;
  classifier* c = qx_run_test::term_classifier(dir, SENTENCE_TERMS);
  ASSERT_NE(c, nullptr);
  // " ab " takes in the spaces around a token; "t a" starts inside "cat"; "zz" is absent.
  fpat* regex = qx_run_test::info_dictionary({" ab ", "t a", "zz"}, {"0:r0", "1:r1", "2:r2"});
  qx_data* d = qx_run_test::data_of(8, "[A-Za-z0-9]", c, regex);
  host_objects h;
  h.context->longest_match = 0;
  const char* text = "big cat ab rain sport news";
  ASSERT_EQ(slot_fn<extract_fn>(1558)(h.results, text, d, h.context, h.work), 6u);
  EXPECT_EQ(slot_fn<extract_fn>(1559), slot_fn<extract_fn>(1558));
  EXPECT_EQ(slot_fn<count_fn>(1557)(h.results), 6u);
  EXPECT_EQ(dump(h.results, h.context, d),
            "big cat ab rain sport news\n"
            "RESULT: 6 matches.\n"
            "<p3>[0(0)-1(6)] /big cat/ ANALYSIS={} INFO={}\n"
            "<p4>[0(0)-1(6)] /big cat/ ANALYSIS={} INFO={x,y}\n"
            "<p1>[1(6)-2(8)] /t a/ ANALYSIS={} INFO={r1}\n"
            "<p0>[2(8)-2(9)] /ab/ ANALYSIS={} INFO={r0}\n"
            "<p7>[3(11)-3(14)] /rain/ ANALYSIS={} INFO={__COND:z}\n"
            "<p5>[4(16)-5(25)] /sport news/ ANALYSIS={} INFO={a}\n");
  EXPECT_EQ(h.results->condition_seen, 1u);
  d_string_holder out;
  EXPECT_EQ(slot_fn<analysis_fn>(1547)(out.s, 0, h.results), 1u);
  EXPECT_EQ(out.text(), "");

  // The same run again gives the same table (the pools are reused, not refilled).
  ASSERT_EQ(extract_qx(h.results, text, d, h.context, h.work), 6u);
  EXPECT_EQ(matches(h.results).size(), 6u);
  // Without the conditional item no condition is seen.
  ASSERT_EQ(extract_qx(h.results, "big cat", d, h.context, h.work), 2u);
  EXPECT_EQ(h.results->condition_seen, 0u);
  EXPECT_TRUE(errors.empty());
  free_qx_data(d, 0);
}

TEST(QxRun, CategoryOperatorsTestTheCategorySet) {
  capture_errors errors;
  scratch_dir dir;
  qx_data* d = qx_run_test::data_of(8, "[A-Za-z0-9]", qx_run_test::term_classifier(dir, SENTENCE_TERMS), nullptr);
  host_objects h;
  hash_string* sport = new_hash_string(7, 0);
  set_hash_string(sport, "sport", 0);
  hash_string* other = new_hash_string(7, 0);
  set_hash_string(other, "politics", 0);
  const struct {
    hash_string* categories;
    std::vector<match> want;
  } rows[] = {{nullptr, {{5, 0, 1}}}, {other, {{5, 0, 1}}}, {sport, {{6, 0, 1}}}};
  for (const auto& row : rows) {
    run_with_categories_qx(h.results, "sport news", row.categories, d, h.context, h.work);
    EXPECT_EQ(matches(h.results), row.want);
  }
  // A bundle with no categorizer in the data runs as extract_qx.
  EXPECT_EQ(extract_with_categorizer_qx(h.results, "sport news", nullptr, d, h.context, h.work), 1u);
  free_hash_string(sport);
  free_hash_string(other);
  EXPECT_TRUE(errors.empty());
  free_qx_data(d, 0);
}

TEST(QxRun, OverlapFilterInEveryMode) {
  capture_errors errors;
  const std::vector<std::string> spans = {"a/b/c,1,1", "c/d/e,1", "b/c,1"};
  const std::vector<std::string> nested = {"a/b,1", "a/b/c/d,2"};
  const std::vector<std::string> same = {"a/b,1,2"};
  struct row {
    const char* what;
    std::vector<std::string> terms;
    uint32_t merge, longest, shortest, relations, code;
    std::vector<match> want;
  };
  const row rows[] = {
      {"merge", spans, 1, 0, 0, 0, 0, {{1, 0, 4}}},
      {"drop contained", spans, 2, 0, 0, 0, 0, {{1, 0, 2}, {1, 2, 4}}},
      {"drop duplicates", spans, 0, 0, 0, 0, 0, {{1, 0, 2}, {1, 1, 2}, {1, 2, 4}}},
      {"longest", nested, 0, 1, 0, 0, 0, {{2, 0, 3}}},
      {"shortest", nested, 0, 0, 1, 0, 0, {{1, 0, 1}}},
      {"longest before shortest", nested, 0, 1, 1, 0, 0, {{2, 0, 3}}},
      // A duplicate dropped by the same-pattern step still takes part, in its sorted place.
      {"longest with a dropped duplicate", {"a/b,1,1,2"}, 0, 1, 0, 0, 0, {{1, 0, 1}}},
      {"no overlap rule", nested, 0, 0, 0, 0, 0, {{1, 0, 1}, {2, 0, 3}}},
      {"relation 1 keeps both", same, 0, 1, 0, 1, 1, {{1, 0, 1}, {2, 0, 1}}},
      {"relation 2 keeps the first", same, 0, 0, 0, 1, 2, {{1, 0, 1}}},
      {"relation 4 keeps the second", same, 0, 0, 0, 1, 4, {{2, 0, 1}}},
      {"relation 0 drops both", same, 0, 0, 0, 1, 0, {}},
      {"relation 4 when the later ends later", nested, 0, 0, 0, 1, 4, {{2, 0, 3}}},
      {"relation 0 when the later ends later", nested, 0, 0, 0, 1, 0, {{1, 0, 1}}},
  };
  for (const row& w : rows) {
    SCOPED_TRACE(w.what);
    scratch_dir dir;
    qx_data* d = qx_run_test::data_of(3, "[A-Za-z0-9]", qx_run_test::term_classifier(dir, w.terms), nullptr);
    host_objects h;
    h.context->merge_mode = w.merge;
    h.context->longest_match = w.longest;
    h.context->shortest_match = w.shortest;
    h.context->use_relations = w.relations;
    // Row: the later record's pattern, column: the earlier one's.
    uint32_t table[9] = {0};
    table[2 * 3 + 1] = w.code;
    h.context->relations = w.relations ? table : nullptr;
    h.context->relation_count = w.relations ? 9 : 0;
    extract_qx(h.results, "a b c d e", d, h.context, h.work);
    EXPECT_EQ(matches(h.results), w.want);
    h.context->relations = nullptr;
    free_qx_data(d, 0);
  }
  EXPECT_TRUE(errors.empty());
}

TEST(QxRun, BackquoteTokensLieInNoMatch) {
  capture_errors errors;
  scratch_dir dir;
  classifier* c = qx_run_test::term_classifier(dir, {"`q/a,1", "a/b,1", "b/`r/c,1", "`r,2", "c,2"});
  qx_data* d = qx_run_test::data_of(3, "[A-Za-z0-9`]", c, nullptr);
  host_objects h;
  h.context->merge_mode = 0;
  h.context->longest_match = 0;
  extract_qx(h.results, "`q a b `r c", d, h.context, h.work);
  EXPECT_EQ(matches(h.results), (std::vector<match>{{1, 1, 2}, {2, 4, 4}}));
  EXPECT_TRUE(errors.empty());
  free_qx_data(d, 0);
}

TEST(QxRun, RefusalsAndEmptyTexts) {
  capture_errors errors;
  scratch_dir dir;
  qx_data* d = qx_run_test::data_of(8, "[A-Za-z0-9]", qx_run_test::term_classifier(dir, SENTENCE_TERMS), nullptr);
  host_objects h;
  h.context->longest_match = 0;
  ASSERT_EQ(extract_qx(h.results, "big cat", d, h.context, h.work), 2u);
  // No text: cleared table, no report.
  EXPECT_EQ(extract_qx(h.results, nullptr, d, h.context, h.work), 0u);
  EXPECT_EQ(get_count_qx_results(h.results), 0u);
  EXPECT_TRUE(errors.empty());
  // A text without tokens.
  EXPECT_EQ(extract_qx(h.results, " ,; ", d, h.context, h.work), 0u);
  EXPECT_EQ(h.results->nb_tokens, 0u);
  EXPECT_EQ(extract_qx(h.results, "", d, h.context, h.work), 0u);
  EXPECT_TRUE(errors.empty());

  // A text of 100,000,000 bytes or more is refused: positions from there on read as absent.
  {
    std::string huge(100000000, 'a');
    EXPECT_EQ(extract_qx(h.results, huge.c_str(), d, h.context, h.work), 0u);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], std::make_pair(0u, std::string("Text too long for extraction (100000000 bytes or more)")));
    EXPECT_EQ(get_count_qx_results(h.results), 0u);
    errors.clear();
  }

  // Data without any tokenizer, for a table that never had one.
  qx_data* bare = qx_run_test::data_of(2, nullptr, nullptr, nullptr);
  qx_results* fresh = new_qx_results();
  EXPECT_EQ(extract_qx(fresh, "big cat", bare, h.context, h.work), 0u);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], std::make_pair(0u, std::string("No tokenizer in extraction data")));
  free_qx_results(fresh, 0);
  free_qx_data(bare, 0);
  free_qx_data(d, 0);
}

// A run that cannot index its tokens says so and gives nothing, never matches
// over part of the token string. The first run leaves the token list room for
// every token, so only the longer text's token string and maps need memory.
TEST(QxRun, NoRoomForTheTokenStringGivesAReportAndNoMatches) {
  capture_errors errors;
  scratch_dir dir;
  qx_data* d = qx_run_test::data_of(8, "[A-Za-z0-9]", qx_run_test::term_classifier(dir, SENTENCE_TERMS), nullptr);
  host_objects h;
  h.context->longest_match = 0;
  std::string shortwords, longwords;
  for (int i = 0; i < 2000; i++) shortwords += "a ", longwords += "abcdefghijklmnopqrstuvwxyz ";
  ASSERT_EQ(extract_qx(h.results, (shortwords + "big cat").c_str(), d, h.context, h.work), 2u);
  std::string text = longwords + "big cat";
  uint32_t n;
  {
    set_error_handler_mem([](uint32_t, const char*) {});
    counting_hooks_scope failing(true);
    n = extract_qx(h.results, text.c_str(), d, h.context, h.work);
    set_error_handler_mem(abort_on_error_mem);
  }
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(get_count_qx_results(h.results), 0u);
  ASSERT_FALSE(errors.empty());
  EXPECT_EQ(errors[errors.size() - 1].first, (uint32_t)ERR_MEMORY);
  errors.clear();
  // With memory again the same text gives its matches.
  EXPECT_EQ(extract_qx(h.results, text.c_str(), d, h.context, h.work), 2u);
  EXPECT_TRUE(errors.empty());
  free_qx_data(d, 0);
}

TEST(QxRun, StandardInputLineByLine) {
  capture_errors errors;
  scratch_dir dir;
  qx_data* d = qx_run_test::data_of(8, "[A-Za-z0-9]", qx_run_test::term_classifier(dir, SENTENCE_TERMS), nullptr);
  host_objects h;
  h.context->print_positions = h.context->print_concepts = h.context->compute_analyses = 0;
  h.context->longest_match = 0;
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const char lines[] = "big cat\nrain\r\n";
  ASSERT_EQ(write(fds[1], lines, sizeof lines - 1), (ssize_t)(sizeof lines - 1));
  close(fds[1]);
  int saved = dup(0);
  dup2(fds[0], 0);
  close(fds[0]);
  clearerr(stdin);
  char* buf = nullptr;
  size_t n = 0;
  FILE* out = open_memstream(&buf, &n);
  uint32_t read = slot_fn<stdin_fn>(1554)(out, 0, h.results, d, h.context, h.work);
  fclose(out);
  dup2(saved, 0);
  close(saved);
  clearerr(stdin);
  EXPECT_EQ(read, 2u);
  EXPECT_EQ(slot_fn<stdin_fn>(1555), slot_fn<stdin_fn>(1554));
  EXPECT_EQ(std::string(buf, n),
            "big cat\nRESULT: 2 matches.\n/big cat/  INFO={}\n/big cat/  INFO={x,y}\n"
            "rain\nRESULT: 1 matches.\n/rain/  INFO={__COND:z}\n");
  free(buf);
  EXPECT_TRUE(errors.empty());
  free_qx_data(d, 0);
}

namespace {

// A string alphabet with ids readable as text.
alph_o* string_alphabet() {
  hash_string* h = new_hash_string(31, 0);
  enable_ids_hash_string(h);
  return new_alph_o_hash_string(h);
}

using qx_run_test::symbol_paths;

}  // namespace

TEST(QxRun, LevelsOverTheTaggingLattice) {
  capture_errors errors;
  // Patterns: 0 MATCHER, 1 NORMALIZER, 2 and 3 raw-text, 4 and 5 MATCHER over their arcs.
  fpat* regex = qx_run_test::info_dictionary({" 1999", "n 1"}, {"2:a", "3:b"});
  qx_data* d = qx_run_test::data_of(6, "[A-Za-z0-9]", nullptr, regex);
  d->pattern_kinds[1] = QX_KIND_NORMALIZER;
  d->pattern_kinds[2] = d->pattern_kinds[3] = QX_KIND_REGEX;
  // Level automata are compiled over the lattice's alphabet: the one of the lexical syntax.
  alph_o* lex = string_alphabet();
  d->lex_syntax = symbol_paths(lex, {{"##", "#w", "!p0", "!p1", "!p2", "!p3", "!p4", "!p5"}}, {5});
  d->lex_syntax->refcount++;
  for (uint32_t p = 0; p < 6; p++) d->pattern_symbols[p] = lex->find(lex, ("!p" + std::to_string(p)).c_str(), nullptr);
  d->normalizers = (normalizer**)alloc_zeroed_mem(6 * sizeof(normalizer*));
  d->normalizers[1] = normalizer_test::make_normalizer({{{"in", normalizer_test::EMPTY}, {"_YEAR", "_YEAR"}}}, 1);
  d->normalizers[1]->ref_count++;
  // Level 0: "#w in" (pattern 0) and the raw-text arcs; level 1: pattern 0's arc, then "## 1999".
  d->nb_levels = 2;
  d->level_automata = (fsobject**)alloc_zeroed_mem(2 * sizeof(fsobject*));
  d->level_automata[0] = symbol_paths(lex, {{"#w", "in"}, {"!p2"}, {"!p3"}}, {1, 2, 3});
  d->level_automata[1] = symbol_paths(lex, {{"!p0", "##", "1999"}}, {1});
  d->level_automata[0]->refcount++;
  d->level_automata[1]->refcount++;
  d->level_value_sizes = qx_test::copy_of<uint32_t>({4, 2});
  d->level_value_index = (uint32_t**)alloc_zeroed_mem(2 * sizeof(uint32_t*));
  d->level_value_index[0] = qx_test::copy_of<uint32_t>({100000000, 0, 2, 4});
  d->level_value_index[1] = qx_test::copy_of<uint32_t>({100000000, 0});
  d->level_pattern_sizes = qx_test::copy_of<uint32_t>({6, 2});
  d->level_patterns = (uint32_t**)alloc_zeroed_mem(2 * sizeof(uint32_t*));
  d->level_patterns[0] = qx_test::copy_of<uint32_t>({0, 100000001, 4, 100000001, 5, 100000001});
  d->level_patterns[1] = qx_test::copy_of<uint32_t>({1, 100000001});
  {
    host_objects h;
    h.context->longest_match = 0;
    h.context->keep_token_analyses = 1;
    EXPECT_EQ(extract_qx(h.results, "in 1999", d, h.context, h.work), 5u);
    // "n 1" starts inside "in": a match of its own but no arc, so pattern 5 never matches.
    EXPECT_EQ(dump(h.results, h.context, d),
              "in 1999\nRESULT: 5 matches.\n"
              "<p0>[0(0)-0(1)] /in/ ANALYSIS={} INFO={}\n"
              "<p1>[0(0)-1(6)] /in 1999/ ANALYSIS={[Y:1999]} INFO={}\n"
              "<p3>[0(1)-1(3)] /n 1/ ANALYSIS={} INFO={b}\n"
              "<p2>[1(3)-1(6)] /1999/ ANALYSIS={} INFO={a}\n"
              "<p4>[1(3)-1(6)] /1999/ ANALYSIS={} INFO={}\n");
    EXPECT_EQ(h.results->tagged, 1u);
    EXPECT_EQ(h.results->nb_tokens, 2u);
    d_string_holder can, tag;
    EXPECT_EQ(get_token_analysis_qx_results(can.s, tag.s, h.results, 1), 1u);
    EXPECT_EQ(can.text(), "1999");
    // Without analyses the normalizer match keeps an empty one.
    h.context->compute_analyses = 0;
    extract_qx(h.results, "in 1999", d, h.context, h.work);
    d_string_holder out;
    EXPECT_EQ(get_analysis_qx_results(out.s, 1, h.results), 1u);
    EXPECT_EQ(out.text(), "");
  }
  EXPECT_TRUE(errors.empty());
  free_qx_data(d, 0);
}

TEST(QxRun, GrammarAnalysisBracketsAConcept) {
  capture_errors errors;
  // Pattern 0 (MATCHER, lattice symbol "!x") over "big"; pattern 1 (GRAMMAR) "!x ## cat".
  qx_data* d = qx_run_test::data_of(2, "[A-Za-z0-9]", nullptr, nullptr);
  d->pattern_kinds[1] = QX_KIND_GRAMMAR;
  alph_o* lex = string_alphabet();
  d->lex_syntax = symbol_paths(lex, {{"##", "#w", "!x", "!p1", "(*x", "*x)", "big", "cat"}}, {5});
  d->lex_syntax->refcount++;
  d->pattern_symbols[0] = lex->find(lex, "!x", nullptr);
  d->pattern_symbols[1] = lex->find(lex, "!p1", nullptr);
  rtn* g = compile_rtn("*S = !x ## cat\n", "*S");
  ASSERT_NE(g, nullptr);
  set_alph_rtn(g, lex);
  g->refcount++;
  d->grammars = (rtn**)alloc_zeroed_mem(2 * sizeof(rtn*));
  d->grammars[1] = g;
  d->is_grammar = qx_test::copy_of<uint8_t>({0, 1});
  uint32_t x = lex->find(lex, "!x", nullptr);
  std::vector<uint32_t> pairs(2 * (x + 1), 0);
  pairs[2 * x] = lex->find(lex, "(*x", nullptr);
  pairs[2 * x + 1] = lex->find(lex, "*x)", nullptr);
  d->symbol_pair_sizes = qx_test::copy_of<uint32_t>({0, (uint32_t)pairs.size()});
  d->symbol_pairs = (uint32_t**)alloc_zeroed_mem(2 * sizeof(uint32_t*));
  d->symbol_pairs[1] = qx_test::copy_of(pairs);
  d->symbol_flag_sizes = qx_test::copy_of<uint32_t>({0, 0});
  d->symbol_flags = (uint8_t**)alloc_zeroed_mem(2 * sizeof(uint8_t*));
  d->nb_levels = 2;
  d->level_automata = (fsobject**)alloc_zeroed_mem(2 * sizeof(fsobject*));
  d->level_automata[0] = symbol_paths(lex, {{"#w", "big"}}, {1});
  d->level_automata[1] = symbol_paths(lex, {{"!x", "##", "cat"}}, {1});
  d->level_automata[0]->refcount++;
  d->level_automata[1]->refcount++;
  d->level_value_sizes = qx_test::copy_of<uint32_t>({2, 2});
  d->level_value_index = (uint32_t**)alloc_zeroed_mem(2 * sizeof(uint32_t*));
  d->level_value_index[0] = qx_test::copy_of<uint32_t>({100000000, 0});
  d->level_value_index[1] = qx_test::copy_of<uint32_t>({100000000, 0});
  d->level_pattern_sizes = qx_test::copy_of<uint32_t>({2, 2});
  d->level_patterns = (uint32_t**)alloc_zeroed_mem(2 * sizeof(uint32_t*));
  d->level_patterns[0] = qx_test::copy_of<uint32_t>({0, 100000001});
  d->level_patterns[1] = qx_test::copy_of<uint32_t>({1, 100000001});
  {
    host_objects h;
    h.context->longest_match = 0;
    ASSERT_EQ(extract_qx(h.results, "big cat", d, h.context, h.work), 2u);
    EXPECT_EQ(dump(h.results, h.context, d),
              "big cat\nRESULT: 2 matches.\n"
              "<p0>[0(0)-0(2)] /big/ ANALYSIS={} INFO={}\n"
              "<p1>[0(0)-1(6)] /big cat/ ANALYSIS={(*x big *x) cat} INFO={}\n");
  }
  EXPECT_TRUE(errors.empty());
  free_qx_data(d, 0);
}

TEST(QxRun, WordTaggerLatticeCarriesTheAnalyses) {
  capture_errors errors;
  qx_data* d = qx_run_test::data_of(1, "[a-z]", nullptr, nullptr);
  d->pattern_kinds[0] = QX_KIND_MATCHER;
  d->wtagger = wtagger_test::tagger(false);
  d->wtagger->refcount++;
  // A level over the dictionary's symbols: a token analysed as a verb.
  alph_o* symbols = wtagger_test::dict_alph(d->wtagger->dic);
  d->lex_syntax = symbol_paths(symbols, {{"<b>"}}, {5});
  d->lex_syntax->refcount++;
  d->nb_levels = 1;
  d->level_automata = (fsobject**)alloc_zeroed_mem(sizeof(fsobject*));
  d->level_automata[0] = symbol_paths(symbols, {{"<b>", "V"}}, {1});
  d->level_automata[0]->refcount++;
  d->level_value_sizes = qx_test::copy_of<uint32_t>({2});
  d->level_value_index = (uint32_t**)alloc_zeroed_mem(sizeof(uint32_t*));
  d->level_value_index[0] = qx_test::copy_of<uint32_t>({100000000, 0});
  d->level_pattern_sizes = qx_test::copy_of<uint32_t>({2});
  d->level_patterns = (uint32_t**)alloc_zeroed_mem(sizeof(uint32_t*));
  d->level_patterns[0] = qx_test::copy_of<uint32_t>({0, 100000001});
  {
    host_objects h;
    h.context->use_tags = 0;
    EXPECT_EQ(extract_qx(h.results, "dogs walk", d, h.context, h.work), 1u);
    EXPECT_EQ(matches(h.results), (std::vector<match>{{0, 1, 1}}));
    EXPECT_EQ(h.results->tagged, 1u);
    // With tags the tagger's own product lattice, over the lexical syntax's alphabet.
    h.context->use_tags = 1;
    EXPECT_EQ(extract_qx(h.results, "dogs walk", d, h.context, h.work), 1u);
    EXPECT_EQ(matches(h.results), (std::vector<match>{{0, 1, 1}}));
  }
  EXPECT_TRUE(errors.empty()) << (errors.empty() ? "" : errors[0].second);
  free_qx_data(d, 0);
}

TEST(QxRun, RandomTextsKeepSpansInsideTheInput) {
  capture_errors errors;
  scratch_dir dir;
  classifier* c = qx_run_test::term_classifier(dir, SENTENCE_TERMS);
  fpat* regex = qx_run_test::info_dictionary({" ab ", "t a", "/", "` "}, {"0:r0", "1:r1", "2", "9999:x"});
  qx_data* d = qx_run_test::data_of(8, "[A-Za-z0-9`/]", c, regex);
  host_objects h;
  std::mt19937 rng(64);
  const char alphabet[] = "abcgiknorst `/,\\:\xc3\xa9\n";
  for (int round = 0; round < 300; round++) {
    h.context->merge_mode = rng() % 3;
    h.context->longest_match = rng() % 2;
    h.context->shortest_match = rng() % 2;
    std::string text;
    size_t n = rng() % 40;
    for (size_t i = 0; i < n; i++) text += alphabet[rng() % (sizeof alphabet - 1)];
    if (rng() % 3 == 0) text += " big cat sport news rain";
    uint32_t count = extract_qx(h.results, text.c_str(), d, h.context, h.work);
    ASSERT_EQ(count, get_count_qx_results(h.results));
    d_string_holder matched;
    for (uint32_t i = 0; i < count; i++) {
      uint32_t s = get_start_qx_results(i, h.results), e = get_end_qx_results(i, h.results);
      ASSERT_LE(s, e) << text;
      ASSERT_LT(e, text.size()) << text;
      ASSERT_LE(get_word_start_qx_results(i, h.results), get_word_end_qx_results(i, h.results)) << text;
      ASSERT_LT(get_word_end_qx_results(i, h.results), h.results->nb_tokens) << text;
      get_text_qx_results(matched.s, i, h.results);
      ASSERT_EQ(matched.text(), text.substr(s, e - s + 1)) << text;
    }
  }
  EXPECT_TRUE(errors.empty());
  free_qx_data(d, 0);
}

TEST(QxRun, InfoArcsGoFromFirstTokenToAfterTheLast) {
  alph_o* a = string_alphabet();
  // Three tokens: 0 -##-> 1 -a-> 2 -##-> 3 -b-> 4 -##-> 5 -c-> 6.
  fsobject* lattice = symbol_paths(a, {{"##", "a", "##", "b", "##", "c"}}, {5});
  int_array* starts = new_int_array(4);
  for (uint32_t k = 0; k < 4; k++) set_int_array(starts, k, (int32_t)(2 * k));
  int_array* pairs = new_int_array(6);
  const int32_t spans[] = {0, 1, 2, 2, 1, 5};  // the third lies past the tokens
  for (uint32_t i = 0; i < 6; i++) set_int_array(pairs, i, spans[i]);
  token_list* tokens = new_token_list();
  tokenizer_o* t = new_charset_from_str_tokenizer_o("[a-z]");
  fill_token_list(tokens, "a b c", t);
  const char infos[] = "X:info,Y\0Z\0W";
  add_info_arcs_qx(lattice, 3, pairs, infos, starts, tokens, nullptr);
  std::set<std::tuple<uint32_t, std::string, uint32_t>> added;
  fso_iter* it = lattice->getTransX(lattice);
  d_string_holder text;
  for (uint32_t s = 0; s < lattice->nb_states; s++)
    for (fso_iter* e = lattice->firstTransX(lattice, it, s); e; e = lattice->nextTransX(lattice, e)) {
      a->str(a, text.s, lattice->labelX(lattice, e, 0));
      if (text.text().size() == 1 && isupper((unsigned char)text.text()[0]))
        added.emplace(s, text.text(), lattice->arrStateX(lattice, e));
    }
  lattice->freeTransX(lattice, it);
  EXPECT_EQ(added, (std::set<std::tuple<uint32_t, std::string, uint32_t>>{{0, "X", 4}, {0, "Y", 4}, {4, "Z", 6}}));
  free_token_list(tokens, t, 0);
  free_tokenizer_o(t, 0);
  free_array(starts);
  free_array(pairs);
  lattice->releaseFSO(lattice, 0);
}

namespace {

// symbol_paths with shared prefixes: the matcher follows one arc per label.
fsobject* symbol_trie(alph_o* a, const std::vector<std::vector<std::string>>& paths,
                      const std::vector<uint32_t>& values) {
  fsobject* f = new_fso_from_alphs(1, &a, 1);
  f->addState(f);
  std::map<std::pair<uint32_t, uint32_t>, uint32_t> arcs;
  for (size_t k = 0; k < paths.size(); k++) {
    uint32_t s = 0;
    for (const std::string& sym : paths[k]) {
      uint32_t label = a->add(a, sym.c_str());
      auto at = arcs.find({s, label});
      if (at != arcs.end()) {
        s = at->second;
        continue;
      }
      uint32_t next = f->addState(f) - 1;
      f->addTrans(f, s, &label, next);
      arcs[{s, label}] = next;
      s = next;
    }
    f->setStateType(f, s, values[k]);
  }
  return f;
}

// Data over an HN tagger (the tagging tests' model, no sentence tokenizer) whose
// tag classes lay out "The" as "## the xDT" and a noun as "## word canonical xNN";
// other tags have no class. Level 0 holds symbol paths, pattern k ending on value k + 1.
// With wrap, an H tagger embedding the model stands in its place.
qx_data* with_levels(qx_data* d, const std::vector<std::vector<std::string>>& paths);

qx_data* tagger_data(const std::vector<std::vector<std::string>>& paths, bool wrap) {
  using namespace hntagger_test;
  uint32_t n = (uint32_t)paths.size();
  qx_data* d = qx_run_test::data_of(n, nullptr, nullptr, nullptr);
  for (uint32_t p = 0; p < n; p++) d->pattern_kinds[p] = QX_KIND_MATCHER;
  parts p;
  p.sentences = false;
  hntagger* hn = tagging_model(p);
  release_static_hash_long(hn->class_starts, 0);
  free_array(hn->class_runs);
  hash_long* starts = new_hash_long(8);
  set_hash_long(starts, DT, 0);
  set_hash_long(starts, NN, 4);
  hn->class_starts = new_static_hash_long(starts);
  free_hash_long(starts);
  alph_o* a = hn->dic->alph;
  auto id = [&](const char* s) { return (int32_t)a->find(a, s, nullptr); };
  const int32_t runs[] = {id("##"), id("CAN"), DT, 100000000, id("##"), id("WORD"), id("CAN"), NN, 100000000};
  hn->class_runs = new_int_array(9);
  set_range_int_array(hn->class_runs, 0, 9, runs);
  if (wrap) {
    d->htagger = new_htagger();
    d->htagger->hn = hn;
    d->htagger->encoding = hn->encoding;
  } else {
    d->hntagger = hn;  // new models carry the one reference the data releases
  }
  return with_levels(d, paths);
}

// d with level 0 of symbol paths over a lattice alphabet, pattern k ending on value k + 1.
qx_data* with_levels(qx_data* d, const std::vector<std::vector<std::string>>& paths) {
  uint32_t n = (uint32_t)paths.size();
  alph_o* lex = string_alphabet();
  d->lex_syntax = symbol_paths(lex, {{"##"}}, {5});
  d->lex_syntax->refcount++;
  d->nb_levels = 1;
  d->level_automata = (fsobject**)alloc_zeroed_mem(sizeof(fsobject*));
  std::vector<uint32_t> values, index = {100000000}, patterns;
  for (uint32_t k = 0; k < n; k++) {
    values.push_back(k + 1);
    index.push_back(2 * k);
    patterns.push_back(k);
    patterns.push_back(100000001);
  }
  d->level_automata[0] = symbol_trie(lex, paths, values);
  d->level_automata[0]->refcount++;
  d->level_value_sizes = qx_test::copy_of<uint32_t>({n + 1});
  d->level_value_index = (uint32_t**)alloc_zeroed_mem(sizeof(uint32_t*));
  d->level_value_index[0] = qx_test::copy_of(index);
  d->level_pattern_sizes = qx_test::copy_of<uint32_t>({2 * n});
  d->level_patterns = (uint32_t**)alloc_zeroed_mem(sizeof(uint32_t*));
  d->level_patterns[0] = qx_test::copy_of(patterns);
  return d;
}

// A fresh character-map set (the data releases its own).
chmap* fresh_chmap() {
  FILE* f = stream_with_text(chmap_test::iconv_body());
  chmap* m = read_chmap(f);
  fclose(f);
  return m;
}

}  // namespace

TEST(QxRun, TaggedWordsBecomeTheirClassSymbols) {
  // p0 needs the tags and canonical forms, p1 the class of "The" (no word arc),
  // p2 the plain "## word" chain of an untagged lattice.
  const std::vector<std::vector<std::string>> paths = {
      {"##", "the", "xDT", "##", "big", "big", "xJJ", "##", "dog", "dog", "xNN"},
      {"##", "dog", "dog", "xNN", "##", "barks", "barks", "xNN"},
      {"##", "The", "##", "big"}};
  for (bool wrap : {false, true}) {
    SCOPED_TRACE(wrap ? "H tagger around the model" : "HN tagger");
    capture_errors errors;
    qx_data* d = tagger_data(paths, wrap);
    {
      host_objects h;
      h.context->longest_match = 0;
      h.context->use_tags = 1;
      h.context->keep_token_analyses = 1;
      h.context->encoding = 3;
      const char* text = "The big dog barks .";
      ASSERT_EQ(extract_qx(h.results, text, d, h.context, h.work), 2u);
      EXPECT_EQ(dump(h.results, h.context, d),
                "The big dog barks .\nRESULT: 2 matches.\n"
                "<p0>[0(0)-2(10)] /The big dog/ ANALYSIS={} INFO={}\n"
                "<p1>[2(8)-3(16)] /dog barks/ ANALYSIS={} INFO={}\n");
      EXPECT_EQ(h.results->tagged, 1u);
      EXPECT_EQ(h.results->nb_tokens, 5u);
      EXPECT_EQ(get_end_token_list(h.results->tokens, 3), 16u);
      d_string_holder can, tag;
      ASSERT_EQ(get_token_analysis_qx_results(can.s, tag.s, h.results, 3), 1u);
      EXPECT_EQ(can.text(), "barks");
      EXPECT_EQ(tag.text(), "xNN");
      // The results object lives only while its words go into the lattice.
      EXPECT_EQ(h.work->hntagger_res, nullptr);
      EXPECT_EQ(h.work->htagger_res, nullptr);
      // Without tags the words are only tokenized: "## The" chains.
      h.context->use_tags = 0;
      ASSERT_EQ(extract_qx(h.results, text, d, h.context, h.work), 1u);
      EXPECT_EQ(matches(h.results), (std::vector<match>{{2, 0, 1}}));
    }
    EXPECT_TRUE(errors.empty());
    free_qx_data(d, 0);
  }
}

TEST(QxRun, ConvertedTextKeepsInputOffsets) {
  // The tagger reads Latin-1; the input is UTF-8. Levels: "## caf\xe9" and "## big ...".
  const std::vector<std::vector<std::string>> paths = {{"##", "Caf\xe9"}, {"##", "big", "big", "xJJ", "##", "dog"}};
  const char* text = "Caf\xc3\xa9 big dog";
  for (bool with_map : {true, false}) {
    SCOPED_TRACE(with_map ? "with a character map" : "without one");
    capture_errors errors;
    qx_data* d = tagger_data(paths, false);
    if (with_map) d->char_map = fresh_chmap();
    // A token-string classifier over the converted words too.
    scratch_dir dir;
    d->classifier = qx_run_test::term_classifier(dir, {"Caf\xe9/big,1"});
    d->classifier->refcount++;
    {
      host_objects h;
      h.context->longest_match = 0;
      h.context->use_tags = 1;
      h.context->encoding = 85;
      h.context->merge_mode = 0;
      uint32_t n = extract_qx(h.results, text, d, h.context, h.work);
      if (with_map) {
        ASSERT_EQ(n, 3u);
        // Spans are the input's: "Caf\xc3\xa9" is five bytes.
        EXPECT_EQ(dump(h.results, h.context, d),
                  std::string(text) + "\nRESULT: 3 matches.\n"
                  "<p0>[0(0)-0(4)] /Caf\xc3\xa9/ ANALYSIS={} INFO={}\n"
                  "<p1>[0(0)-1(8)] /Caf\xc3\xa9 big/ ANALYSIS={} INFO={}\n"
                  "<p1>[1(6)-2(12)] /big dog/ ANALYSIS={} INFO={}\n");
        EXPECT_EQ(get_start_token_list(h.results->tokens, 2), 10u);
        EXPECT_TRUE(errors.empty());
      } else {
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].first, 0u);
        EXPECT_EQ(errors[0].second, "Internal encoding (iso8859-1) not same as encoding set (utf8). Include "
                                    "chmap.bin while building concepts.");
        // The unconverted words still tag; the Latin-1 patterns find nothing.
        EXPECT_EQ(matches(h.results), (std::vector<match>{{1, 1, 2}}));
      }
    }
    free_qx_data(d, 0);
  }
}

TEST(QxRun, TextConvertedIntoUtf8KeepsInputOffsets) {
  // A Latin-1 input for a UTF-8 model: the conversion gives no offsets of its
  // own, and each input byte is one character.
  capture_errors errors;
  qx_data* d = tagger_data({{"##", "Caf\xc3\xa9"}, {"##", "dog"}}, false);
  d->hntagger->encoding = 85;
  d->char_map = fresh_chmap();
  {
    host_objects h;
    h.context->use_tags = 1;
    h.context->encoding = 3;
    const char* text = "Caf\xe9 big dog";
    ASSERT_EQ(extract_qx(h.results, text, d, h.context, h.work), 2u);
    EXPECT_EQ(dump(h.results, h.context, d), std::string(text) +
                                                 "\nRESULT: 2 matches.\n"
                                                 "<p0>[0(0)-0(3)] /Caf\xe9/ ANALYSIS={} INFO={}\n"
                                                 "<p1>[2(9)-2(11)] /dog/ ANALYSIS={} INFO={}\n");
  }
  EXPECT_TRUE(errors.empty());
  free_qx_data(d, 0);
}

TEST(QxRun, FoldingGoesThroughTheLanguageLetterTable) {
  // Cyrillic capital A (0xB0) lowers to 0xD0 in ISO-8859-5: the language's table
  // knows it; the built-in Latin-1 table would leave 0xB0 and move 0xD0 to 0xF0.
  const char* text = "x \xb0\xd0 y";
  struct row {
    bool raw;      // a case-insensitive raw pattern (folded second text) instead of a classifier
    bool letters;  // the data has the language's case semantics
    std::vector<match> expected;
  };
  const std::vector<row> rows = {{false, true, {{0, 1, 2}}}, {false, false, {}},
                                 {true, true, {{1, 1, 1}}},  {true, false, {}}};
  for (const row& r : rows) {
    SCOPED_TRACE(std::string(r.raw ? "raw" : "classifier") + (r.letters ? ", letters" : ", built-in table"));
    capture_errors errors;
    scratch_dir dir;
    fpat* iregex = r.raw ? qx_run_test::info_dictionary({"\xd0\xd0"}, {"1"}) : nullptr;
    classifier* c = r.raw ? nullptr : qx_run_test::term_classifier(dir, {"\xd0\xd0/y,0"});
    qx_data* d = qx_run_test::data_of(2, nullptr, c, nullptr);
    d->tokenizer = hntagger_test::word_tokenizer();
    d->tokenizer->ref_count++;
    if (iregex) {
      d->iregex_fpat = iregex;
      iregex->ref_count++;
    }
    if (r.letters) {
      FILE* f = stream_with_text("CASE_STANDARD\n\xb0\xd0\n\n");
      d->case_semantic = load_from_txt_stream_case_semantic(f);
      fclose(f);
      ASSERT_NE(d->case_semantic, nullptr);
    }
    {
      host_objects h;
      h.context->fold_case = 1;
      extract_qx(h.results, text, d, h.context, h.work);
      EXPECT_EQ(matches(h.results), r.expected);
      if (!r.expected.empty()) {
        d_string_holder out;
        ASSERT_EQ(get_text_qx_results(out.s, 0, h.results), 1u);
        // The matched text is the input's, unfolded.
        EXPECT_EQ(out.text(), r.raw ? "\xb0\xd0" : "\xb0\xd0 y");
      }
    }
    EXPECT_TRUE(errors.empty());
    free_qx_data(d, 0);
  }
}

TEST(QxRun, OlderHTaggerWordsCarryLemmaAndReportedTag) {
  // No class is named after these tags: each word is "##", word, lemma (its
  // first reading) and the tag as the model reports it (VB renamed VERB).
  capture_errors errors;
  scratch_dir dir;
  qx_data* d = tagger_data({{"##", "dog", "dog", "NN", "##", "barks", "bark", "VERB"}}, false);
  free_hntagger(d->hntagger, 0);
  d->hntagger = nullptr;
  set_verbose_huf_hash_string(0);
  d->htagger = htagger_test::older_model(dir);
  {
    host_objects h;
    h.context->use_tags = 1;
    h.context->encoding = 3;
    ASSERT_EQ(extract_qx(h.results, "dog barks", d, h.context, h.work), 1u);
    EXPECT_EQ(matches(h.results), (std::vector<match>{{0, 0, 1}}));
    EXPECT_EQ(get_end_qx_results(0, h.results), 8u);
    EXPECT_EQ(h.work->htagger_res, nullptr);
  }
  EXPECT_TRUE(errors.empty());
  free_qx_data(d, 0);
}

namespace {

// Data over a universal tagger bundle (count 0: the data's release frees it)
// with the level paths of tagger_data.
qx_data* bundle_data(const std::vector<std::vector<std::string>>& paths, uhtagger* bundle) {
  const uint32_t n = (uint32_t)paths.size();
  qx_data* d = qx_run_test::data_of(n, nullptr, nullptr, nullptr);
  for (uint32_t p = 0; p < n; p++) d->pattern_kinds[p] = QX_KIND_MATCHER;
  d->uhtagger = bundle;
  return with_levels(d, paths);
}

std::vector<std::pair<uint32_t, uint32_t>> token_spans(qx_results* r) {
  std::vector<std::pair<uint32_t, uint32_t>> v;
  for (uint32_t i = 0; i < r->tokens->count; i++)
    v.emplace_back(get_start_token_list(r->tokens, i), get_end_token_list(r->tokens, i));
  return v;
}

}  // namespace

TEST(QxRun, UniversalTaggerWordsAreTheTokens) {
  // The bundle (stored and read back) cuts "中国人民" into two dictionary words; an item with two
  // analyses ("n,v") stands for its first tag. The H tagger's words carry no
  // class: "##", word, root and tag.
  using namespace uhtagger_kit;
  const std::vector<std::vector<std::string>> paths = {
      {"##", "中国", "中国", "n", "##", "人民", "人民", "n"},
      {"##", "中国人民"}};
  const std::string text = "中国人民 dog barks";
  capture_errors errors;
  // The bundle as stored and read back.
  uhtagger* built = kind0(h_model(), c_mdic_tokenizer());
  uhtagger* stored = read_bytes(stream_bytes(built));
  free_uhtagger(built, 0);
  ASSERT_NE(stored, nullptr);
  qx_data* d = bundle_data(paths, stored);
  {
    host_objects h;
    h.context->use_tags = 1;
    h.context->keep_token_analyses = 1;
    h.context->encoding = ENCODING_UTF8;
    ASSERT_EQ(extract_qx(h.results, text.c_str(), d, h.context, h.work), 1u);
    EXPECT_EQ(matches(h.results), (std::vector<match>{{0, 0, 1}}));
    // Spans at the tagger's byte offsets.
    EXPECT_EQ(get_start_qx_results(0, h.results), 0u);
    EXPECT_EQ(get_end_qx_results(0, h.results), 11u);
    EXPECT_EQ(token_spans(h.results),
              (std::vector<std::pair<uint32_t, uint32_t>>{{0, 5}, {6, 11}, {13, 15}, {17, 21}}));
    d_string_holder can, tag;
    ASSERT_EQ(get_token_analysis_qx_results(can.s, tag.s, h.results, 0), 1u);
    EXPECT_EQ(tag.text(), "n");
    // The context stays in the work object; the results go after each run.
    void* context = h.work->uhtagger_context;
    EXPECT_NE(context, nullptr);
    EXPECT_EQ(h.work->uhtagger_res, nullptr);
    ASSERT_EQ(extract_qx(h.results, text.c_str(), d, h.context, h.work), 1u);
    EXPECT_EQ(h.work->uhtagger_context, context);
    // Without tags the text is only tokenized, by the H tagger's own tokenizer.
    h.context->use_tags = 0;
    ASSERT_EQ(extract_qx(h.results, text.c_str(), d, h.context, h.work), 1u);
    EXPECT_EQ(matches(h.results), (std::vector<match>{{1, 0, 0}}));
  }
  EXPECT_TRUE(errors.empty());
  free_qx_data(d, 0);
}

TEST(QxRun, UniversalTaggerSpansStayInsideTheInput) {
  // EUC-JP "日本 語" (7 bytes): the bundle's items carry offsets into their
  // UTF-8 word text ("語" at 7-9), past the input's end.
  using namespace uhtagger_kit;
  capture_errors errors;
  qx_data* d = bundle_data({{"##", "日本"}}, kind0(h_model(), scripted(252342356, {{0, 1, u"N"}, {3, 3, u"N"}}),
                                                   uhtagger_kit::byte_map()));
  {
    host_objects h;
    h.context->use_tags = 1;
    h.context->encoding = ENCODING_EUCJP;
    extract_qx(h.results, "\xc6\xfc\xcb\xdc \xb8\xec", d, h.context, h.work);
    std::vector<std::pair<uint32_t, uint32_t>> spans = token_spans(h.results);
    ASSERT_EQ(spans.size(), 2u);
    for (auto [s, e] : spans) {
      EXPECT_LE(s, e);
      EXPECT_LE(e, 6u);
    }
  }
  free_qx_data(d, 0);
  // A bundle with neither an H tagger nor a CJK tagger cannot tag: reported,
  // and the text is only tokenized.
  uhtagger* empty = kind0(h_model(), c_mdic_tokenizer());
  d = bundle_data({{"##", "dog"}}, empty);
  htagger* h_only = empty->h;
  empty->h = nullptr;
  {
    host_objects h;
    h.context->use_tags = 1;
    h.context->encoding = ENCODING_UTF8;
    d->tokenizer = h_only->tokenizer;
    d->tokenizer->ref_count++;
    ASSERT_EQ(extract_qx(h.results, "dog barks", d, h.context, h.work), 1u);
    EXPECT_EQ(matches(h.results), (std::vector<match>{{0, 0, 0}}));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], (std::pair<uint32_t, std::string>{0, "uhtagger included not suitable to handle to GRAMMAR concepts"}));
  }
  free_htagger(h_only, 0);
  free_qx_data(d, 0);
}

TEST(QxRun, UniversalTokenizerSegmentsAtInputOffsets) {
  // The Chinese lattice tokenizer cuts "中国人民" into two words; the H
  // tagger's tokenizer then reads them from the rebuilt text "中国 人民 dog ",
  // and the spans are those of the input.
  using namespace uhtagger_kit;
  capture_errors errors;
  scratch_dir dir;
  classifier* c = qx_run_test::term_classifier(dir, {"中国/人民,0", "人民/dog,1", "中国人民,2"});
  ASSERT_NE(c, nullptr);
  qx_data* d = qx_run_test::data_of(3, nullptr, c, nullptr);
  d->u_tokenizer = c_mdic_tokenizer();
  d->htagger = h_model();
  {
    host_objects h;
    h.context->encoding = ENCODING_UTF8;
    h.context->longest_match = 0;
    const std::string text = "中国人民  dog";
    ASSERT_EQ(extract_qx(h.results, text.c_str(), d, h.context, h.work), 2u);
    EXPECT_EQ(matches(h.results), (std::vector<match>{{0, 0, 1}, {1, 1, 2}}));
    EXPECT_EQ(token_spans(h.results),
              (std::vector<std::pair<uint32_t, uint32_t>>{{0, 5}, {6, 11}, {14, 16}}));
    for (uint32_t i = 0; i < 2; i++) {
      uint32_t s = get_start_qx_results(i, h.results), e = get_end_qx_results(i, h.results);
      EXPECT_EQ(text.substr(s, e - s + 1), i == 0 ? "中国人民" : "人民  dog");
    }
  }
  EXPECT_TRUE(errors.empty());
  free_qx_data(d, 0);
}
