/*
 * Checks the tagger from its byte streams up to tagging, chunking and use as a tokenizer. Most
 * tests build a small tagger from a `parts` record, run text through it into a result, and compare
 * the items read back with a literal list or with what a fresh result gives. Item offsets are byte
 * positions in the whole text, with inclusive ends, while candidate spans are given with exclusive
 * ends. Error reports are gathered by a `capture_errors` object that has to exist before the calls
 * it watches. The compatibility date is set through a call that names no tagger, so each test that
 * sets it puts it back to 0 after writing.
 */
#include "cjk/cjk_tagger/cjk_tagger.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "entry_fixture.h"
#include "cjk/cjk_tagger/cjk_candidates.h"
#include "cjk/cjk_tagger/cjk_lattice.h"
#include "cjk/cjk_tagger/cjk_tagger_ops.h"
#include "cjk/cjk_tagger/cjk_tagger_test_util.h"
#include "cjk/cjk_tagger/token_analyses.h"
#include "automata/fsobject/fso_registry.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstrings/d_strings.h"
#include "tokenizers/tokenizer_o/tkzo_state.h"
#include "tokenizers/tokenizer_o/tokenizer_ops.h"
#include "scratch_dir.h"
#include "test_support.h"

using namespace cjk_test;

namespace {

// Owns one result record for a scope. The variant decides the record's layout, and for 0 the
// constructor gets null, so `r` may be null. Don't copy a holder: both copies would free the same
// record.
struct result_holder {
  void* r;
  explicit result_holder(uint32_t variant) : r(new_cjk_tagger_result(variant)) {}
  ~result_holder() { free_cjk_tagger_result(r); }
};

// Gives back one reference, under owner key 0, when the scope ends. It takes over the caller's
// reference and adds none, so a copied holder would give the same reference back twice; loops over
// arrays of holders therefore bind by reference. `t` can be null after a failed read, which is why
// tests assert on it before using it.
struct tagger_holder {
  cjk_tagger* t;
  explicit tagger_holder(cjk_tagger* x) : t(x) {}
  ~tagger_holder() { free_cjk_tagger(t, 0); }
};

// Tags into a result made for this call alone, so nothing from an earlier text can show in the
// answer; the tests of kept results use it as their yardstick. A variant word above 7, such as 9,
// is turned into 0, for which no record exists, so tagging then runs with a null result.
std::vector<item> tag(cjk_tagger* t, const char* text, uint32_t* count = nullptr) {
  result_holder h(t->variant <= 7 ? t->variant : 0);
  uint32_t n = tag_text_cjk_tagger(h.r, text, t);
  if (count) *count = n;
  return items_of(h.r);
}

// Takes whole 4-byte words only and drops a shorter tail: 10 bytes give words 0 and 1, since a
// third would need 12.
std::vector<uint32_t> words_of(const std::vector<uint8_t>& bytes) {
  std::vector<uint32_t> w;
  for (size_t i = 0; 4 * i + 4 <= bytes.size(); i++) w.push_back(le_word_at(bytes, i));
  return w;
}

// ---- stored forms

TEST(CjkTaggerStreams, EveryVariantWritesReadsAndWritesTheSameBytes) {
  capture_errors errors;
  parts p;
  p.entries = {{"cats dog", 1}};
  p.info = {"kitty/NN doggy/NN"};
  p.with_exclusions = true;
  p.exclusions = {{"/dog/", 1}};
  // 8 is left out and 9 stands for a word beyond the numbered variants; 9 must come back as 9 and
  // not be mapped to a known variant.
  for (uint32_t v : {0u, 1u, 2u, 3u, 4u, 5u, 6u, 7u, 9u}) {
    tagger_holder t(make_tagger(v, p));
    std::vector<uint8_t> first = tagger_bytes(t.t);
    ASSERT_EQ(le_word_at(first, 0), v);
    tagger_holder back(read_tagger(first));
    ASSERT_NE(back.t, nullptr) << v;
    EXPECT_EQ(back.t->variant, v);
    // A record read from a stream starts with a single reference, the one the holder gives back.
    EXPECT_EQ(*ref_count_of_cjk_tagger(back.t), 1u) << v;
    EXPECT_EQ(tagger_bytes(back.t), first) << v;
  }
  // The streamed part of a gtest assertion is evaluated only on failure, so `errors[0]` is not
  // touched while the list is empty.
  EXPECT_TRUE(errors.empty()) << errors[0].second;
}

TEST(CjkTaggerStreams, VariantTwoVersionsFollowTheDateAndStoreTheBodyOncePerStream) {
  capture_errors errors;
  tagger_holder t(make_tagger(2));
  // The date chooses the version at write time, so it has to be set before the bytes are made.
  // With this date variant 2 writes version 2; with 0 it writes version 3.
  set_compatibility_date(20120213);
  std::vector<uint32_t> old_form = words_of(tagger_bytes(t.t));
  set_compatibility_date(0);
  std::vector<uint32_t> new_form = words_of(tagger_bytes(t.t));
  // Word 0 is the variant and word 1 the version. Version 3 puts two more words, a definition flag
  // and a cookie, before the body, so the old body starts at word 2 and the new one at word 4.
  EXPECT_EQ(old_form[1], 2u);
  EXPECT_EQ(new_form[1], 3u);
  EXPECT_EQ(new_form[2], 1u);  // a definition: the body follows its cookie
  // Without the cookie pair the rest of both bodies is the same.
  EXPECT_EQ(std::vector<uint32_t>(old_form.begin() + 2, old_form.end()),
            std::vector<uint32_t>(new_form.begin() + 4, new_form.end()));

  // Twice into one stream: the second time only (0, cookie).
  std::vector<uint8_t> twice = bytes_written([&](FILE* f) {
    write_cjk_tagger(f, t.t);
    write_cjk_tagger(f, t.t);
  });
  size_t one = tagger_bytes(t.t).size();
  // The second copy is four words, 16 bytes: variant 2, version 3, flag 0, and the cookie of the
  // body already written. The cookie can be compared with `new_form[3]`, taken from another
  // stream, because a new stream is expected to number its first body alike.
  ASSERT_EQ(twice.size(), one + 16);
  EXPECT_EQ(words_of(std::vector<uint8_t>(twice.begin() + one, twice.end())),
            (std::vector<uint32_t>{2, 3, 0, new_form[3]}));
  // Read back, both give the same record.
  FILE* f = stream_with(twice);
  cjk_tagger* a = read_cjk_tagger(f);
  cjk_tagger* b = read_cjk_tagger(f);
  // Comes after both reads, because the second record holds just a cookie and can be resolved only
  // through what the first read left with this stream.
  close_file_cookies(f);
  ASSERT_NE(a, nullptr);
  // The same pointer, not an equal copy: the second read adds a reference to the first record.
  // Hence the count of 2 and the two frees below.
  EXPECT_EQ(a, b);
  EXPECT_EQ(*ref_count_of_cjk_tagger(a), 2u);
  free_cjk_tagger(b, 0);
  free_cjk_tagger(a, 0);
}

TEST(CjkTaggerStreams, VariantTwoVersionOneHasNoExclusionDictionary) {
  capture_errors errors;
  tagger_holder t(make_tagger(2));
  set_compatibility_date(20120213);
  std::vector<uint8_t> bytes = tagger_bytes(t.t);
  set_compatibility_date(0);
  // Version 2 without exclusions ends with the presence word 0: version 1 has none.
  bytes[4] = 1;
  // Dropping the last word and lowering the version go together. The version word was 2, stored
  // low byte first, so changing the byte at offset 4 is enough to make it 1.
  bytes.resize(bytes.size() - 4);
  FILE* f = stream_with(bytes);
  tagger_holder back(read_cjk_tagger(f));
  ASSERT_NE(back.t, nullptr);
  // The position shows that the reader took the whole body and did not look for a presence word
  // that version 1 lacks. It has to be asked before the stream is closed.
  EXPECT_EQ((long)bytes.size(), ftell(f));
  close_file_cookies(f);
  EXPECT_EQ(((cjk_tagger_v2*)back.t)->exclusions, nullptr);
  EXPECT_NE(((cjk_tagger_v2*)back.t)->chunks, nullptr);
}

// The method is stored from version 3 on. A tagger with method 7 written as version 1 or 2
// therefore reads back with method 0, and only the third row keeps the 7.
TEST(CjkTaggerStreams, VariantFourLosesItsMethodBeforeTheDate) {
  capture_errors errors;
  parts p;
  p.method = 7;
  tagger_holder t(make_tagger(4, p));
  struct row {
    int32_t date;
    uint32_t version;
    int32_t method;
  };
  for (row r : {row{20120213, 1, 0}, row{20120703, 2, 0}, row{0, 3, 7}}) {
    set_compatibility_date(r.date);
    std::vector<uint8_t> bytes = tagger_bytes(t.t);
    // The date goes back to 0 before the read, so the reader has to go by the version word in the
    // bytes and not by the date.
    set_compatibility_date(0);
    EXPECT_EQ(le_word_at(bytes, 1), r.version);
    tagger_holder back(read_tagger(bytes));
    ASSERT_NE(back.t, nullptr) << r.date;
    EXPECT_EQ(((cjk_tagger_v4*)back.t)->method, r.method) << r.date;
    EXPECT_EQ(((cjk_tagger_v4*)back.t)->ref_count, 1u);
  }
}

TEST(CjkTaggerStreams, VariantFiveBodyReadsAsVariantSixAndWordNineKeepsItsWord) {
  capture_errors errors;
  tagger_holder five(make_tagger(5));
  std::vector<uint8_t> bytes = tagger_bytes(five.t);
  // Changes the low byte of the variant word, from 5 to 6. Both variants share one body form, so
  // the rest can stay, and writing the result gives the patched bytes again.
  bytes[0] = 6;
  tagger_holder six(read_tagger(bytes));
  ASSERT_NE(six.t, nullptr);
  EXPECT_EQ(six.t->variant, 6u);
  EXPECT_EQ(tagger_bytes(six.t), bytes);

  tagger_holder nine(make_tagger(9));
  tagger_holder back(read_tagger(tagger_bytes(nine.t)));
  ASSERT_NE(back.t, nullptr);
  EXPECT_EQ(back.t->variant, 9u);
  // Word 9 is read into the layout of variant 0, hence the cast. Such a tagger keeps its patterns
  // but yields no items and no chunks, even with the null result passed below.
  EXPECT_NE(((cjk_tagger_v0*)back.t)->patterns, nullptr);
  EXPECT_EQ(tag(back.t, "cat dog").size(), 0u);
  EXPECT_EQ(find_chunks_cjk_tagger(nullptr, "cat", back.t), 0u);
}

TEST(CjkTaggerStreams, AForeignOwnerKeyChangesNothing) {
  capture_errors errors;
  for (uint32_t v : {2u, 4u, 7u}) {
    // A bare pointer and not a holder, because the frees are what is tested. The count is raised
    // to 2 by hand: a free under key 77 must leave it at 2, and two frees under key 0 take it to 1
    // and then end the record.
    cjk_tagger* t = make_tagger(v);
    (*ref_count_of_cjk_tagger(t))++;
    free_cjk_tagger(t, 77);
    EXPECT_EQ(*ref_count_of_cjk_tagger(t), 2u);
    free_cjk_tagger(t, 0);
    EXPECT_EQ(*ref_count_of_cjk_tagger(t), 1u);
    free_cjk_tagger(t, 0);  // the last reference: everything goes (ASan checks)
  }
}

TEST(CjkTaggerStreams, UnknownVersionsAndCutBodiesGiveNone) {
  capture_errors errors;
  // Pairs a variant with a version its reader must refuse. For variants 2 and 4, whose versions
  // run from 1 to 3, these are the values just outside on either side, 0 and 4.
  struct row {
    uint32_t variant;
    uint32_t bad_version;
  };
  for (row r : {row{2, 4}, row{2, 0}, row{4, 4}, row{4, 0}, row{5, 2}, row{6, 0}}) {
    tagger_holder t(make_tagger(r.variant));
    std::vector<uint8_t> bytes = tagger_bytes(t.t);
    // Overwrites word 1 low byte first, so version 4 becomes the bytes 4, 0, 0, 0 at offsets 4 to
    // 7. The body behind it stays whole, which leaves the version as the one reason to refuse.
    for (int i = 0; i < 4; i++) bytes[4 + i] = (uint8_t)(r.bad_version >> (8 * i));
    EXPECT_EQ(read_tagger(bytes), nullptr) << r.variant << " version " << r.bad_version;
  }
  // Cut anywhere, every variant's body fails whole (ASan reports what a failed read leaks).
  for (uint32_t v : {0u, 1u, 2u, 3u, 4u, 5u, 7u}) {
    parts p;
    p.with_exclusions = true;
    tagger_holder t(make_tagger(v, p));
    std::vector<uint8_t> bytes = tagger_bytes(t.t);
    // Tries each length from 0 to 64, where the header words lie, and then goes in steps of 29
    // (93, 122 and so on) to keep the run short. The full length is never tried, as it would read
    // well.
    for (size_t cut = 0; cut < bytes.size(); cut += (cut < 64 ? 1 : 29)) {
      std::vector<uint8_t> part(bytes.begin(), bytes.begin() + (long)cut);
      cjk_tagger* got = read_tagger(part);
      EXPECT_EQ(got, nullptr) << "variant " << v << " cut at " << cut;
      // An unexpected success is freed, so that a failing expectation is not followed by a leak
      // report as well.
      if (got) free_cjk_tagger(got, 0);
    }
  }
  // Variant 3 with presence word 0: a tagger without members, which tags nothing.
  tagger_holder empty(read_tagger(le_words({3, 0})));
  // The null tokenizer is a legal state that tagging has to accept, and writing such a tagger
  // gives back the same two words.
  ASSERT_NE(empty.t, nullptr);
  EXPECT_EQ(((cjk_tagger_v3*)empty.t)->tokenizer, nullptr);
  EXPECT_EQ(tag(empty.t, "cat").size(), 0u);
  EXPECT_EQ(tagger_bytes(empty.t), le_words({3, 0}));
}

// ---- lattice and candidates

TEST(CjkTaggerLattice, TokenClassesFollowTypeAndText) {
  // In these rows types 4 to 10 each have a class of their own, while for types 0 to 2 the bytes
  // of the text decide: plain ASCII, the empty text included, gives ASCII, and a byte outside it
  // gives DEFAULT.
  struct row {
    uint32_t type;
    const char* text;
    const char* cls;
  };
  for (row r : {row{4, "42", "NUMBER"}, row{5, ",", "PUNC"}, row{6, "\n", "NEWLINE"}, row{7, "a.txt", "FILE"},
                row{8, "http://x", "URL"}, row{9, "1/2", "DATE"}, row{10, "10:30", "TIME"}, row{0, "abc", "ASCII"},
                row{2, "", "ASCII"}, row{1, "\xc3\xa9t\xc3\xa9", "DEFAULT"}})
    EXPECT_STREQ(token_class_cjk(r.type, r.text), r.cls) << r.text;
}

// Token i's spellings in the order the lattice takes them.
std::vector<std::string> spellings(const lattice_work* w, uint32_t i) {
  std::vector<std::string> out;
  uint32_t length = 0;
  // Counts `k` up until the lattice answers null, which is how it tells the end of a token's
  // spellings. Each string is built from pointer and length, so nothing rests on a terminating
  // zero.
  for (uint32_t k = 0; const char* p = spelling_token_lattice(w, i, k, &length); k++) out.emplace_back(p, length);
  return out;
}

TEST(CjkTaggerLattice, AnUnanalysedTokenSpellsItsEscapedTextAndClass) {
  lattice_work* w = new_lattice_work();
  d_strings* texts = list_of({"a/b\\c"});
  d_strings* classes = list_of({"ASCII"});
  // With a null analyzer there are no analyses, and the token's class takes the place of the tag.
  ASSERT_TRUE(build_token_lattice(texts, classes, 1, nullptr, w));
  EXPECT_EQ(spellings(w, 0), std::vector<std::string>{"/a\\/b\\\\c/:/ASCII/ "});
  // The lattice is made anew in the same work.
  d_strings* next = list_of({"xy"});
  ASSERT_TRUE(build_token_lattice(next, classes, 1, nullptr, w));
  EXPECT_EQ(spellings(w, 0), std::vector<std::string>{"/xy/:/ASCII/ "});
  // The work now holds one token, so index 1 lies past the end and gives no spelling at all.
  EXPECT_EQ(spellings(w, 1), std::vector<std::string>{});
  free_d_strings(next, 0);
  free_d_strings(texts, 0);
  free_d_strings(classes, 0);
  free_lattice_work(w);
}

// A token with very many analyses, then others: each is answered as a fresh
// store answers it, and the first is found again whole in the store.
TEST(CjkTaggerLattice, TokenAnalysesAfterATokenWithVeryManyOfThem) {
  capture_errors errors;
  mdic_test::seg_spec spec;
  spec.type = 5;
  // A run of a's can be cut into pieces of one and two bytes: "a" reads as A and "aa" as B. The
  // number of analyses therefore grows quickly with the token's length.
  spec.lexicon = {{"a", 1}, {"aa", 2}};
  spec.readings = {{{"a", "A"}}, {{"aa", "B"}}};
  // Every sequence of up to ten categories is a word.
  std::vector<std::string> level = {""};
  // Round k adds the sequences of k + 1 categories, twice as many as the round before: 2 + 4 + ...
  // + 1024 = 2046 entries. Ten rounds are enough because a token of ten a's has at most ten
  // pieces.
  for (int k = 0; k < 10; k++) {
    std::vector<std::string> next;
    for (const std::string& w : level)
      for (const char* c : {"A/", "B/"}) {
        next.push_back(w + c);
        spec.morphotactics[w + c] = 1;
      }
    level = next;
  }
  mdic* d = analyzer_mdic(spec);
  ASSERT_NE(d, nullptr);
  // Looks a token up and gives its analyses as "roots:tags" strings. The run is a range, `first`
  // up to but not including `first + count`, over two parallel string lists. The strings are
  // copied, so answers from different stores can be compared later. The store must have been begun
  // with the same analyzer.
  auto answer = [&](token_analyses* t, const char* text) {
    bool stored = false;
    const token_run run = find_token_analyses(t, d->analyzer, text, &stored);
    EXPECT_TRUE(stored);
    std::vector<std::string> v;
    for (uint32_t k = run.first; k < run.first + run.count; k++)
      v.push_back(std::string(get_d_strings(nullptr, run.roots, k)) + ":" + get_d_strings(nullptr, run.tags, k));
    return v;
  };
  token_analyses* kept = new_token_analyses();
  begin_sentence_token_analyses(kept, d->analyzer);
  // The huge token comes first, so the small ones are answered by a store that has already grown.
  // It comes again fifth, and "aa" again sixth, to be found among what is stored.
  const char* const tokens[] = {"aaaaaaaaaa", "aa", "a", "aaa", "aaaaaaaaaa", "aa"};
  for (const char* token : tokens) {
    SCOPED_TRACE(token);
    token_analyses* fresh = new_token_analyses();
    begin_sentence_token_analyses(fresh, d->analyzer);
    const std::vector<std::string> want = answer(fresh, token);
    EXPECT_EQ(answer(kept, token), want);
    free_token_analyses(fresh);
  }
  token_analyses* fresh = new_token_analyses();
  begin_sentence_token_analyses(fresh, d->analyzer);
  // The count for n bytes is the sum of the counts for n - 1 and n - 2, by the length of the last
  // piece: 1, 2, 3, 5, 8, 13, 21, 34, 55, 89.
  EXPECT_EQ(answer(fresh, "aaaaaaaaaa").size(), 89u);  // the ways to cut ten bytes into ones and twos
  // The analysis with fewer pieces comes first: one B, then two A's.
  EXPECT_EQ(answer(fresh, "aa"), (std::vector<std::string>{"/aa/:/B/", "/a/a/:/A/A/"}));
  free_token_analyses(fresh);
  free_token_analyses(kept);
  free_mdic(d, 0);
  EXPECT_TRUE(errors.empty());
}

// Runs one grammar over one token list and keeps the hits as (token index, spelling) pairs. The
// automaton, lattice and analyzer are built and freed inside the constructor, so the hits are
// copied into `out` before that. Tokens all get class ASCII, which counts only for those without
// an analysis.
struct grammar_run {
  std::vector<std::pair<uint32_t, std::string>> out;
  uint32_t n;
  grammar_run(const std::vector<std::string>& tokens, const std::map<std::string, uint32_t>& grammar) {
    mdic* d = analyzer_mdic(analyzer_spec(5));
    lattice_work* w = new_lattice_work();
    std::vector<std::string> classes(tokens.size(), "ASCII");
    d_strings* t = list_of(tokens);
    d_strings* c = list_of(classes);
    // EXPECT and not ASSERT, because a fatal gtest assertion returns from the function and cannot
    // be used in a constructor.
    EXPECT_TRUE(build_token_lattice(t, c, (uint32_t)tokens.size(), d->analyzer, w));
    fsobject* g = words_automaton(grammar);
    int_array* idx = new_int_array(4);
    d_strings* info = new_d_strings(4);
    n = match_gram_lattice(idx, info, g, w);
    for (uint32_t i = 0; i < n; i++) out.emplace_back(get_int_array(idx, i), get_d_strings(nullptr, info, i));
    free_array(idx);
    free_d_strings(info, 0);
    release_or_destroy_fso(g);
    free_d_strings(t, 0);
    free_d_strings(c, 0);
    free_lattice_work(w);
    free_mdic(d, 0);
  }
};

TEST(CjkTaggerLattice, GrammarFixesAnalysesAndItsWildcardStaysInsideAField) {
  capture_errors errors;
  using got = std::vector<std::pair<uint32_t, std::string>>;
  EXPECT_EQ(grammar_run({}, {{"/dog/:/VB/ ", 1}}).n, 0u);
  // The hit names token 1, as "cat" is token 0, and the blank that ends the spelling in the
  // grammar is not part of the answer. "dog" can also be read as N; the grammar settles it as VB.
  EXPECT_EQ(grammar_run({"cat", "dog"}, {{"/dog/:/VB/ ", 1}}).out, (got{{1, "/dog/:/VB/"}}));
  // The wildcard reads the B of VB. One grammar line covers both tokens and gives one hit for
  // each.
  EXPECT_EQ(grammar_run({"dog", "run"}, {{"/dog/:/V*/ /run/:/VB/ ", 1}}).out,
            (got{{0, "/dog/:/VB/"}, {1, "/run/:/VB/"}}));
  // The wildcard never reads the blank that ends a token, nor a '/' or ':'.
  EXPECT_EQ(grammar_run({"dog", "run"}, {{"/dog/:/VB*/run/:/VB/ ", 1}}).n, 0u);
  // After "/dog/:/VB/" the lattice goes on with a blank and a slash before "run", so the star
  // would have to read " /" to get there.
  EXPECT_EQ(grammar_run({"dog", "run"}, {{"/dog/:/VB/*run/:/VB/ ", 1}}).n, 0u);
  // Here the star would have to read "/:/N" to reach the closing slash and blank.
  EXPECT_EQ(grammar_run({"dog"}, {{"/dog*/ ", 1}}).n, 0u);
  // A wildcard match weighs more than a literal one for the same tokens.
  EXPECT_EQ(grammar_run({"dog"}, {{"/dog/:/*/ ", 1}, {"/dog/:/N/ ", 1}}).out, (got{{0, "/dog/:/N/"}}));
  // "V*" fits the VB reading and "N" the noun reading of the same token; the line without a
  // wildcard wins, so the noun is taken.
  EXPECT_EQ(grammar_run({"dog"}, {{"/dog/:/V*/ ", 1}, {"/dog/:/N/ ", 1}}).out, (got{{0, "/dog/:/N/"}}));
  // A literal run inside a spelling that meets a wildcard, or a dead end, midway.
  EXPECT_EQ(grammar_run({"dog"}, {{"/d*g/:/N/ ", 1}}).out, (got{{0, "/dog/:/N/"}}));
  // The first line gets as far as the V of VB and then has no X to read. That dead end must not
  // stop the second line, which reads "dog" literally and "run" through its star.
  EXPECT_EQ(grammar_run({"dog", "run"}, {{"/dog/:/VX/ ", 1}, {"/dog/:/N/ /r*/:/VB/ ", 1}}).out,
            (got{{0, "/dog/:/N/"}, {1, "/run/:/VB/"}}));
  // A grammar whose wildcard steps go round a cycle still ends.
  EXPECT_EQ(grammar_run({"dog"}, {{"/dog/:/N/ ", 1}, {"/dog/:/V*****B/ ", 1}}).out, (got{{0, "/dog/:/N/"}}));
  EXPECT_TRUE(errors.empty());
}

TEST(CjkTaggerCandidates, GroupsAreKeptWholeOrDroppedWhole) {
  capture_errors errors;
  EXPECT_EQ(score_candidate_text("a:x/y b", 0), 80002u);
  // The wildcard flag adds 100000 to the score of the same text, 80002 to 180002. A lower score is
  // the better one, so a match through a wildcard loses to a literal match that scores the same
  // otherwise.
  EXPECT_EQ(score_candidate_text("a:x/y b", 1), 180002u);
  EXPECT_EQ(score_candidate_text("/a/:/N/ ", 0), 80000u + 200u + 1u);
  candidate_set* s = new_candidate_set();
  // Tokens 0 and 1: the end is exclusive, and the text needs one blank-separated string for each
  // token of the span.
  EXPECT_EQ(add_candidate(s, 0, 2, "a:x b", 0), 1u);
  EXPECT_EQ(add_candidate(s, 0, 2, "a:x b", 0), 0u);  // the same candidate: one group
  EXPECT_EQ(s->group_count, 1u);
  EXPECT_EQ(add_candidate(s, 1, 3, "zz c", 0), 1u);   // conflicts at token 1 and scores worse
  EXPECT_EQ(add_candidate(s, 5, 7, "p q", 1), 1u);    // touches only tokens 5 and 6
  // One string for two tokens is refused, and so is a text of blanks below. Both return 0, as a
  // duplicate does, and only the error report tells a refusal from a duplicate.
  EXPECT_EQ(add_candidate(s, 0, 2, "a", 0), 0u);
  EXPECT_EQ(add_candidate(s, 0, 1, "   ", 0), 0u);
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[0].second, "info mismatched 1");
  EXPECT_EQ(errors[1].second, "empty info");
  int_array* tokens = new_int_array(4);
  d_strings* strings = new_d_strings(4);
  // Two groups of two strings survive. "zz c" loses token 1 to the better group and is dropped as
  // a whole, so token 2 gets no string although no other group claims it.
  ASSERT_EQ(select_candidates(tokens, strings, s), 4u);
  std::vector<std::pair<int, std::string>> out;
  for (uint32_t i = 0; i < 4; i++) out.emplace_back(get_int_array(tokens, i), get_d_strings(nullptr, strings, i));
  EXPECT_EQ(out, (std::vector<std::pair<int, std::string>>{{0, "a:x"}, {1, "b"}, {5, "p"}, {6, "q"}}));
  free_array(tokens);
  free_d_strings(strings, 0);
  free_candidate_set(s);
}

// A candidate is the same one only with the same wildcard flag, span and
// text, however many a search adds; a cleared set has seen none.
TEST(CjkTaggerCandidates, ACandidateAddedAgainIsKnownInLargeSearchesAndForgottenAfterAClear) {
  capture_errors errors;
  candidate_set* s = new_candidate_set();
  // The texts share beginnings and parts, so a comparison that stopped early or looked at length
  // alone would take one for another.
  const char* texts[] = {"a:x", "a:y", "ab:x", "a:x/y"};
  for (int pass = 0; pass < 2; pass++) {
    for (int again = 0; again < 2; again++)
      for (uint32_t first = 0; first < 150; first++)
        for (uint32_t wildcard = 0; wildcard < 2; wildcard++)
          for (const char* text : texts)
            EXPECT_EQ(add_candidate(s, first, first + 1, text, wildcard), again ? 0u : 1u)
                << "pass " << pass << ", token " << first << ", wildcard " << wildcard << ", " << text;
    // 150 tokens, two wildcard flags and four texts make 1200 groups; the second time round added
    // none. After the clear the next pass must count each of them as new again.
    EXPECT_EQ(s->group_count, 150u * 2 * 4);
    clear_candidate_set(s);
  }
  EXPECT_TRUE(errors.empty());
  free_candidate_set(s);
}

TEST(CjkTaggerCandidates, BestPathTakesTheCheaperCandidateSpan) {
  path_record* p = new_path_record();
  int_array* starts = new_int_array(4);
  int_array* ends = new_int_array(4);
  d_strings* texts = new_d_strings(4);
  EXPECT_EQ(find_best_path(starts, ends, texts, p), 0u);  // an empty record: no edge
  // The record is filled by hand: three tokens and one candidate over tokens 0 and 1, with
  // exclusive end 2. `count` is set last to say that one row is valid.
  p->tokens = 3;
  set_int_array(p->starts, 0, 0);
  set_int_array(p->ends, 0, 2);
  set_d_strings(p->texts, 0, "a b");
  p->count = 1;
  // Two edges, the candidate and token 2 alone, beat three single tokens. The path is listed from
  // its end back to its start, so token 2 comes first, with an empty text because no candidate
  // covers it. Output ends are inclusive: the candidate's end 2 comes out as 1.
  ASSERT_EQ(find_best_path(starts, ends, texts, p), 2u);
  EXPECT_EQ(get_int_array(starts, 0), 2);
  EXPECT_EQ(get_int_array(ends, 0), 2);
  EXPECT_STREQ(get_d_strings(nullptr, texts, 0), "");
  EXPECT_EQ(get_int_array(starts, 1), 0);
  EXPECT_EQ(get_int_array(ends, 1), 1);
  EXPECT_STREQ(get_d_strings(nullptr, texts, 1), "a b");
  free_array(starts);
  free_array(ends);
  free_d_strings(texts, 0);
  free_path_record(p);
}

// ---- results

TEST(CjkTaggerResult, MorphemesCutTagsAndFindTheirPlaceInTheToken) {
  capture_errors errors;
  result_holder h(5);
  cjk_tagger_result* r = (cjk_tagger_result*)h.r;
  add_item_cjk_tagger_result(r, 0, 1, "N.x", "a", "a");
  // Unlike an item, which keeps its tag whole, a morpheme has its tag cut at the first dot: "N.x"
  // becomes "N", and ".x" becomes the empty string.
  add_morpheme_cjk_tagger_result(r, 0, 1, "N.x", "a", "a");
  add_morpheme_cjk_tagger_result(r, 0, 1, ".x", "a", "a");
  // The same three rows go in again after the reset, so the checks below run over columns that
  // have held data before.
  reset_cjk_tagger_result(r);
  EXPECT_EQ(get_count_cjk_tagger_result(r), 0u);
  add_item_cjk_tagger_result(r, 0, 1, "N.x", "a", "a");
  add_morpheme_cjk_tagger_result(r, 0, 1, "N.x", "a", "a");
  add_morpheme_cjk_tagger_result(r, 0, 1, ".x", "a", "a");
  EXPECT_STREQ(get_tag_cjk_tagger_result(r, 0), "N.x");
  EXPECT_STREQ(get_tag_cjk_tagger_result(r, 1), "N");
  EXPECT_STREQ(get_tag_cjk_tagger_result(r, 2), "");
  // Heads on either side of the short-tag buffer, and a tag without a dot.
  for (size_t n : {63, 64, 200}) {
    const std::string head(n, 'T');
    // Two dots follow the head, so a cut at the last dot instead of the first would leave ".f"
    // behind.
    add_morpheme_cjk_tagger_result(r, 0, 1, (head + ".f.g").c_str(), "a", "a");
    EXPECT_EQ(get_tag_cjk_tagger_result(r, get_count_cjk_tagger_result(r) - 1), head);
  }
  add_morpheme_cjk_tagger_result(r, 0, 1, "NN", "a", "a");
  EXPECT_STREQ(get_tag_cjk_tagger_result(r, get_count_cjk_tagger_result(r) - 1), "NN");
  reset_cjk_tagger_result(r);
  // Token "xxy" at 10-12: xx, then x after it, then a word it does not hold.
  add_located_morpheme_cjk_tagger_result(r, 10, 12, "xxy", "A", "xx", "xx");
  // The token holds x at 10 and at 11. The place must not lie before the inclusive end of the last
  // item, 11, so the first x is passed over.
  add_located_morpheme_cjk_tagger_result(r, 10, 12, "xxy", "B", "x", "x");
  // A word the token doesn't contain takes the token's whole span, 10 to 12, and this is not
  // reported as an error.
  add_located_morpheme_cjk_tagger_result(r, 10, 12, "xxy", "C", "z", "z");
  EXPECT_EQ(items_of(r), (std::vector<item>{{10, 11, "A", "xx", "xx"}, {11, 11, "B", "x", "x"},
                                             {10, 12, "C", "z", "z"}}));
  EXPECT_TRUE(errors.empty());
  // No occurrence after the last item's end: reported, the last one found kept.
  reset_cjk_tagger_result(r);
  add_located_morpheme_cjk_tagger_result(r, 10, 11, "xy", "A", "xy", "xy");
  add_located_morpheme_cjk_tagger_result(r, 10, 11, "xy", "B", "x", "x");
  // The x at 10 lies before the last item's end, 11, and there is no later one. The item is still
  // added with that place, so a caller gets an item and a report, not one or the other.
  EXPECT_EQ(get_start_cjk_tagger_result(r, 1), 10u);
  EXPECT_EQ(get_end_cjk_tagger_result(r, 1), 10u);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], (std::pair<uint32_t, std::string>{0, "can't find the term"}));
}

TEST(CjkTaggerResult, AccessorsAnswerByVariant) {
  // Results exist for variants 1 to 7; the numbers on either side give null.
  EXPECT_EQ(new_cjk_tagger_result(0), nullptr);
  EXPECT_EQ(new_cjk_tagger_result(8), nullptr);
  result_holder c(7);
  add_item_c_cjk_tagger_result((cjk_tagger_result_c*)c.r, 3, 5, "inc", "abc", "abc");
  EXPECT_EQ(get_count_cjk_tagger_result(c.r), 1u);
  EXPECT_EQ(get_start_cjk_tagger_result(c.r, 0), 3u);
  // For a known variant an index past the count gives 0 or the empty string. A position of 0 can
  // thus also mean that there is no such item, and callers have to go by the count.
  EXPECT_EQ(get_start_cjk_tagger_result(c.r, 9), 0u);  // beyond the count
  EXPECT_STREQ(get_word_cjk_tagger_result(c.r, 9), "");
  EXPECT_STREQ(get_chunk_cjk_tagger_result(c.r, 0), "");
  result_holder a(1);
  // Null says that this variant does not offer the column at all, while the empty string above
  // says that it does but has no chunk there.
  EXPECT_EQ(get_chunk_cjk_tagger_result(a.r, 0), nullptr);
  result_holder two(2);
  EXPECT_EQ(get_chunk_roots_cjk_tagger_result(two.r, 0), nullptr);
  // A record whose variant word is outside 1-7.
  uint32_t foreign[32] = {9};
  // The accessors take an untyped pointer and choose the layout by its first word, here 9. A word
  // they don't know gives count 0, the position 100000000 and null strings, and no other column is
  // looked at.
  EXPECT_EQ(get_count_cjk_tagger_result(foreign), 0u);
  EXPECT_EQ(get_start_cjk_tagger_result(foreign, 0), 100000000u);
  EXPECT_EQ(get_end_cjk_tagger_result(foreign, 0), 100000000u);
  EXPECT_EQ(get_tag_cjk_tagger_result(foreign, 0), nullptr);
  EXPECT_EQ(get_root_cjk_tagger_result(foreign, 0), nullptr);
}

// ---- variants 4, 5 and 6

TEST(CjkTaggerMorphemes, VariantsFourFiveAndSixTagTwoSentences) {
  capture_errors errors;
  parts p;
  // Without this line "dog" would come out as N, the analyzer's first reading; the star reads the
  // B of VB.
  p.grammar = {{"/dog/:/V*/ ", 1}};
  const char* text = "cats dog. ran dog xyz \xc3\xa9t\xc3\xa9";
  // Offsets: cats 0-3, dog 5-7, ran 10-12, dog 14-16, xyz 18-20, ete 22-26.
  std::vector<item> six = {{0, 3, "N", "cats", "cats"}, {5, 7, "VB", "dog", "dog"},  {10, 12, "VB", "run", "ran"},
                           {14, 16, "VB", "dog", "dog"}, {18, 20, "ASCII", "xyz", "xyz"},
                           {22, 26, "DEFAULT", "\xc3\xa9t\xc3\xa9", "\xc3\xa9t\xc3\xa9"}};
  // The text is two sentences, and offsets in the second still count from the start of the text.
  // They count bytes: the last word has three letters but five bytes, 22 to 26. The full stop
  // gives no item.
  tagger_holder t6(make_tagger(6, p));
  EXPECT_EQ(tag(t6.t, text), six);
  tagger_holder t5(make_tagger(5, p));
  EXPECT_EQ(tag(t5.t, text), six);
  p.method = 0;
  tagger_holder t4(make_tagger(4, p));
  // Row 2 is "ran" with root "run", the only row whose root and word differ, so it is the only one
  // that changes.
  std::vector<item> four = six;
  four[2].word = "run";  // method 0 of variant 4 stores roots as words
  EXPECT_EQ(tag(t4.t, text), four);
  EXPECT_TRUE(errors.empty()) << errors[0].second;
}

TEST(CjkTaggerMorphemes, MethodsChooseAmongAnalyses) {
  capture_errors errors;
  parts p;
  // "runs": runs (N, 4-byte root) or runner (VB, 6-byte root counted as 3).
  tagger_holder a(make_tagger(6, p));
  EXPECT_EQ(tag(a.t, "runs"), (std::vector<item>{{0, 3, "N", "runs", "runs"}}));
  tagger_holder b(make_tagger(5, p));
  EXPECT_EQ(tag(b.t, "runs"), (std::vector<item>{{0, 3, "N", "runs", "runs"}}));
  p.method = 1;
  p.analyzer_type = 3;
  tagger_holder c(make_tagger(4, p));
  // With method 1 the root "runner", counted as 3, is taken over "runs" with its 4 bytes, so the
  // same token gets another tag than above.
  EXPECT_EQ(tag(c.t, "runs"), (std::vector<item>{{0, 3, "VB", "runner", "runs"}}));
  EXPECT_TRUE(errors.empty());
  // A weighed root of 3 bytes is reported and still counted.
  EXPECT_EQ(tag(c.t, "run"), (std::vector<item>{{0, 2, "VB", "run", "run"}}));
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].second, "wrong root length");
  // Two analyses of one tag and equal roots: the analyzer's first.
  errors.clear();
  std::vector<item> dog = tag(a.t, "dog");
  ASSERT_EQ(dog.size(), 1u);
  EXPECT_EQ(dog[0].tag, "N");
  // Fewest tags first: cats (one tag) over cat/s (two).
  EXPECT_EQ(tag(a.t, "cats")[0].root, "cats");
}

TEST(CjkTaggerMorphemes, MethodBTakesTheGrammarsAnalysisAndItsMorphemes) {
  capture_errors errors;
  parts p;
  p.grammar = {{"/cat/s/:/N/PL/ ", 1}};
  tagger_holder b(make_tagger(5, p));
  // The grammar picks the reading cat + s over the single root "cats", which would win on having
  // fewer tags. The variants then differ in what they store. Variant 5 gives each morpheme its own
  // text as the word but the whole token's span, 0 to 3.
  EXPECT_EQ(tag(b.t, "cats"), (std::vector<item>{{0, 3, "N", "cat", "cat"}, {0, 3, "PL", "s", "s"}}));
  tagger_holder a(make_tagger(6, p));
  // Variant 6 keeps the token's text as the word for both morphemes; only the roots tell them
  // apart.
  EXPECT_EQ(tag(a.t, "cats"), (std::vector<item>{{0, 3, "N", "cat", "cats"}, {0, 3, "PL", "s", "cats"}}));
  p.method = 1;
  p.analyzer_type = 3;
  tagger_holder c(make_tagger(4, p));
  // Method 1 of variant 4 also finds each morpheme's place in the token: "cat" at 0 to 2 and "s"
  // at 3.
  EXPECT_EQ(tag(c.t, "cats"), (std::vector<item>{{0, 2, "N", "cat", "cat"}, {3, 3, "PL", "s", "s"}}));
  EXPECT_TRUE(errors.empty()) << errors[0].second;
}

// A result keeps its tagging work from call to call: one result handed text
// after text, by taggers of variants 3 to 6 whose methods, grammars and
// analyzers differ, gives each time what a fresh result gives.
TEST(CjkTaggerMorphemes, AResultTaggingTextAfterTextAnswersAsAFreshOne) {
  capture_errors errors;
  parts with_grammar;
  with_grammar.grammar = {{"/cat/s/:/N/PL/ ", 1}, {"/dog/:/V*/ ", 1}};
  parts boundary;
  boundary.method = 1;
  boundary.analyzer_type = 3;
  parts plain;
  plain.method = 0;
  // Analyzers that write other texts for the same words: analyses kept for
  // one analyzer must never answer for another.
  parts type_0 = with_grammar;
  type_0.analyzer_type = 0;
  type_0.method = 0;
  // Grammars that share their states up to a byte where one goes on and the
  // other stops: what one search learnt of its grammar must not steer the next.
  parts verb, noun;
  // Both lines begin "/dog/:/" and part at the next byte, V or N.
  verb.grammar = {{"/dog/:/VB/ ", 1}};
  noun.grammar = {{"/dog/:/N*/ ", 1}};
  tagger_holder taggers[] = {tagger_holder(make_tagger(6, with_grammar)), tagger_holder(make_tagger(3)),
                             tagger_holder(make_tagger(5, with_grammar)), tagger_holder(make_tagger(4, boundary)),
                             tagger_holder(make_tagger(4, plain)),        tagger_holder(make_tagger(6)),
                             tagger_holder(make_tagger(6, type_0)),       tagger_holder(make_tagger(3, type_0)),
                             tagger_holder(make_tagger(4, type_0)),       tagger_holder(make_tagger(6, noun)),
                             tagger_holder(make_tagger(6, verb))};
  const char* texts[] = {"cats dog. ran dog xyz \xc3\xa9t\xc3\xa9", "runs", "dog cats. cats runs dog",
                         "", "cats. dog. runs. ran."};
  // One result of variant 6 serves taggers of variants 3 to 6, which share a result layout.
  result_holder kept(6);
  // The second round puts the first tagger right after the last and brings each analyzer back
  // after others have been used. With 11 taggers and 5 texts that makes 110 comparisons, and the
  // empty text among them checks that old items are cleared.
  for (int round = 0; round < 2; round++)
    for (const tagger_holder& t : taggers)
      for (const char* text : texts) {
        const uint32_t n = tag_text_cjk_tagger(kept.r, text, t.t);
        uint32_t fresh_count = 0;
        const std::vector<item> fresh = tag(t.t, text, &fresh_count);
        EXPECT_EQ(n, fresh_count) << "variant " << t.t->variant << ", text \"" << text << "\"";
        EXPECT_EQ(items_of(kept.r), fresh) << "variant " << t.t->variant << ", text \"" << text << "\"";
      }
}

// A result keeps the token and sentence states that belong to no tokenizer
// in particular: taggers whose tokenizer makes states of its own, or whose
// sentences are cut by words, come between taggers whose states it keeps.
TEST(CjkTaggerMorphemes, AResultKeepsOnlyStatesAnyTokenizerOfTheirKindMayUse) {
  capture_errors errors;
  parts p;
  p.grammar = {{"/cat/s/:/N/PL/ ", 1}, {"/dog/:/V*/ ", 1}};
  // Makes a tagger whose sentences are cut by words. The sentence tokenizer that `make_tagger` put
  // in is freed before it is replaced, since the tagger owns that member and would lose the only
  // pointer to it.
  auto by_words = [&](uint32_t variant) {
    auto* t = (cjk_tagger_v3*)make_tagger(variant, p);  // variants 3, 5 and 6 share the first members
    free_sentence_tkzo(t->sentences, 0);
    t->sentences = new_word_sentence_tkzo(word_tokenizer());
    return (cjk_tagger*)t;
  };
  // Makes a tagger whose tokens come from a second tagger, of variant 7. The wrapper takes a
  // reference of its own, so the local one is given back, and the inner tagger lives as long as
  // the tokenizer does.
  auto with_own_states = [&](uint32_t variant) {
    auto* t = (cjk_tagger_v3*)make_tagger(variant, p);
    cjk_tagger* items = make_tagger(7);
    free_tokenizer_o(t->tokenizer, 0);
    t->tokenizer = wrap_cjk_tagger_tokenizer_o(items);
    free_cjk_tagger(items, 0);  // the tokenizer holds it now
    return (cjk_tagger*)t;
  };
  for (uint32_t variant : {3u, 6u}) {
    // The order makes each kind follow another kind: plain to words, words to own states, own
    // states to plain and back, and own states to words. A state kept wrongly by the result would
    // show at one of these changes.
    tagger_holder taggers[] = {tagger_holder(make_tagger(variant, p)), tagger_holder(by_words(variant)),
                               tagger_holder(with_own_states(variant)), tagger_holder(make_tagger(variant, p)),
                               tagger_holder(with_own_states(variant)), tagger_holder(by_words(variant))};
    // Checks one tagger of each changed kind before the loop, so that a failed swap shows here and
    // not as a crash while tagging.
    ASSERT_NE(taggers[2].t, nullptr);
    ASSERT_NE(((cjk_tagger_v3*)taggers[2].t)->tokenizer, nullptr);
    ASSERT_NE(((cjk_tagger_v3*)taggers[1].t)->sentences, nullptr);
    result_holder kept(variant);
    for (const tagger_holder& t : taggers)
      for (const char* text : {"cats dog. ran dog xyz", "", "dog cats. cats runs dog."}) {
        const uint32_t n = tag_text_cjk_tagger(kept.r, text, t.t);
        uint32_t fresh_count = 0;
        const std::vector<item> fresh = tag(t.t, text, &fresh_count);
        EXPECT_EQ(n, fresh_count) << "variant " << variant << ", text \"" << text << "\"";
        EXPECT_EQ(items_of(kept.r), fresh) << "variant " << variant << ", text \"" << text << "\"";
      }
  }
  EXPECT_TRUE(errors.empty()) << errors[0].second;
}

TEST(CjkTaggerMorphemes, AResultOutlivingItsTaggerAnswersTheNextAsAFreshOne) {
  // Each tagger is freed before the next is made, which may take its
  // addresses: the kept result must not take the new analyzer for the old.
  capture_errors errors;
  parts p;
  p.grammar = {{"/dog/:/VB/ ", 1}};
  const char* text = "cats dog runs. dog ran";
  for (uint32_t variant : {3u, 6u}) {
    // Declared outside the loop, so it lives on while each tagger in the loop is freed at the end
    // of its round.
    result_holder kept(variant);
    // The analyzer types alternate, so a tagger that lands on its predecessor's address has an
    // analyzer that writes other texts. An analysis kept by address alone would then give a wrong
    // answer.
    for (uint32_t type : {5u, 0u, 5u, 0u}) {
      p.analyzer_type = type;
      tagger_holder t(make_tagger(variant, p));
      tag_text_cjk_tagger(kept.r, text, t.t);
      EXPECT_EQ(items_of(kept.r), tag(t.t, text)) << "variant " << variant << ", analyzer type " << type;
    }
  }
}

// ---- chunks

// A layout-B result with the items given (start, end, tag, root) over text.
void fill(cjk_tagger_result* r, const char* text, const std::vector<item>& items) {
  // Chunk texts are cut out of the result's own text by the items' offsets, so it has to be set
  // along with the items.
  set_d_string(r->text, text);
  for (const item& i : items) add_item_cjk_tagger_result(r, i.start, i.end, i.tag.c_str(), i.root.c_str(), i.word.c_str());
}

TEST(CjkTaggerChunks, TagStringGroupsTheMorphemesOfAToken) {
  capture_errors errors;
  std::vector<item> items = {{0, 1, "X", "a", "ab"}, {0, 1, "Y", "b", "ab"}, {3, 3, "Z", "c", "c"}};
  struct row {
    std::map<std::string, uint32_t> grammar;
    uint32_t chunks, first, last;
    const char* text;
  };
  // The tag string has a blank in front and after each token, with a slash between morphemes of
  // one token. Items 0 and 1 share the span 0 to 1, so the string here is " X/Y Z ". " X " finds
  // nothing because X is only part of a token. First and last are item indexes, so " X/Y " runs
  // from 0 to 1.
  for (const row& r : {row{{{" X/Y Z ", 1}}, 1, 0, 2, "ab c"}, row{{{" X/Y ", 1}}, 1, 0, 1, "ab"},
                       row{{{" Z ", 1}}, 1, 2, 2, "c"}, row{{{" X ", 1}}, 0, 0, 0, ""}}) {
    result_holder h(4);
    cjk_tagger_result* res = (cjk_tagger_result*)h.r;
    fill(res, "ab c", items);
    fsobject* g = words_automaton(r.grammar);
    ASSERT_EQ(find_tag_string_chunks_cjk(res, g, true), r.chunks) << r.text;
    // Without a chunk the chunk columns hold nothing to compare.
    if (r.chunks) {
      EXPECT_EQ(((cjk_tagger_result*)res)->chunk_first->items[0], (int32_t)r.first);
      EXPECT_EQ(((cjk_tagger_result*)res)->chunk_last->items[0], (int32_t)r.last);
      EXPECT_STREQ(get_chunk_cjk_tagger_result(res, 0), r.text);
    }
    release_or_destroy_fso(g);
  }
  result_holder h(4);
  cjk_tagger_result* res = (cjk_tagger_result*)h.r;
  fill(res, "ab c", items);
  fsobject* g = words_automaton({{" X/Y Z ", 1}});
  find_tag_string_chunks_cjk(res, g, true);
  // Roots are joined with '#' one per item, so the two morphemes of the first token count
  // separately, while the chunk's text takes the token once.
  EXPECT_STREQ(get_chunk_roots_cjk_tagger_result(res, 0), "a#b#c");
  // The chunk's span stands over item 0's, whose other columns stay.
  EXPECT_EQ(get_start_cjk_tagger_result(res, 0), 0u);
  EXPECT_EQ(get_end_cjk_tagger_result(res, 0), 3u);
  EXPECT_STREQ(get_tag_cjk_tagger_result(res, 0), "X");
  // Row 1 keeps its own end because there is one chunk, and it is written over row 0 alone. A
  // caller that wants the items' spans has to read them before chunks are searched.
  EXPECT_EQ(get_end_cjk_tagger_result(res, 1), 1u);
  EXPECT_TRUE(errors.empty());
  // Inconsistent items: the search stops, the items stay.
  reset_cjk_tagger_result(res);
  // The two items start together but end at 1 and 0, so the second belongs neither to the same
  // token nor to a following one.
  fill(res, "ab c", {{0, 1, "X", "a", "ab"}, {0, 0, "Y", "b", "ab"}});
  EXPECT_EQ(find_tag_string_chunks_cjk(res, g, true), 0u);
  EXPECT_EQ(get_count_cjk_tagger_result(res), 2u);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].second, "mismatch start end position");
  release_or_destroy_fso(g);
}

TEST(CjkTaggerChunks, VariantsFourToSixKeepTheFirstOfOverlappingMatches) {
  capture_errors errors;
  parts p;
  p.grammar = {{"/dog/:/N/ ", 1}};
  // "runs" may come out as N or VB depending on the variant, and with both patterns the second
  // match, "dog runs", exists either way. The single chunk below therefore shows that an overlap
  // was dropped.
  p.chunks = {{" N N ", 1}, {" N VB ", 1}};
  for (uint32_t v : {4u, 5u, 6u}) {
    p.method = 0;
    tagger_holder t(make_tagger(v, p));
    result_holder h(v);
    // Method C weighs "runner" (VB) over "runs" (N); the others take "runs": either
    // way the second match overlaps the first.
    ASSERT_EQ(find_chunks_cjk_tagger(h.r, "cat dog runs", t.t), 1u) << v;
    EXPECT_STREQ(get_chunk_cjk_tagger_result(h.r, 0), "cat dog");
    EXPECT_STREQ(get_chunk_roots_cjk_tagger_result(h.r, 0), "cat#dog");
    // The empty text goes into the same result, which must lose the items and the chunk of the
    // call before.
    EXPECT_EQ(find_chunks_cjk_tagger(h.r, "", t.t), 0u);
    EXPECT_EQ(get_count_cjk_tagger_result(h.r), 0u);
  }
  EXPECT_TRUE(errors.empty()) << errors[0].second;
}

TEST(CjkTaggerChunks, VariantTwoKeepsEveryMatchAndHidesExcludedItems) {
  capture_errors errors;
  parts p;
  p.analyzer_type = 0;
  // For variant 2 each item's tag stands between slashes of its own, so two neighbours read
  // "/N//VB/", unlike the blank-separated form of variants 3 to 6.
  p.chunks = {{"/N//N/", 1}, {"/N//VB/", 1}, {"/N//NOT_NP/", 1}};
  tagger_holder t(make_tagger(2, p));
  result_holder h(2);
  cjk_tagger_result_c* r = (cjk_tagger_result_c*)h.r;
  ASSERT_EQ(find_chunks_cjk_tagger(h.r, "cat dog run", t.t), 2u);
  // The second chunk starts at item 1, which the first also covers: "cat dog" and "dog run" share
  // "dog" and both are kept.
  EXPECT_EQ(r->chunk_first->items[1], 1);
  EXPECT_STREQ(get_d_strings(nullptr, r->chunk_texts, 1), "dog run");
  EXPECT_STREQ(get_d_strings(nullptr, r->chunk_roots, 1), "dog#run");
  EXPECT_EQ(get_chunk_cjk_tagger_result(h.r, 1), nullptr);  // not offered for variant 2
  p.with_exclusions = true;
  p.exclusions = {{"/run/", 1}};
  tagger_holder x(make_tagger(2, p));
  // The excluded "run" is matched under the tag NOT_NP instead of VB, so it is the third pattern
  // that finds "dog run". The count stays 2, with the second match found another way.
  ASSERT_EQ(find_chunks_cjk_tagger(h.r, "cat dog run", x.t), 2u);
  EXPECT_STREQ(get_d_strings(nullptr, r->chunk_texts, 1), "dog run");  // matched as N, NOT_NP
  EXPECT_EQ(r->chunk_count, 2u);
  EXPECT_TRUE(errors.empty()) << errors[0].second;
}

// ---- variants 1 and 2

TEST(CjkTaggerSpans, EntriesTagTheirWordsAndTheRestIsAnalysed) {
  capture_errors errors;
  parts p;
  p.analyzer_type = 0;
  // The number beside an entry is a position in `info` counted from 1: "cats dog" takes the first
  // string and "run ran" the second. Each string holds one root/tag item per word of the entry.
  p.entries = {{"cats dog", 1}, {"run ran", 2}};
  p.info = {"kitty/NN doggy/NN", "/x leg/V"};
  tagger_holder one(make_tagger(1, p));
  tagger_holder two(make_tagger(2, p));
  const char* text = "cats dog xyz run ran cats";
  // Variant 1 prefers the roots nearest the token, variant 2 the longest.
  std::vector<item> expected = {{0, 3, "NN", "kitty", "cats"}, {5, 7, "NN", "doggy", "dog"},
                                {9, 11, "ASCII", "xyz", "xyz"},  {13, 15, "VB", "run", "run"},
                                {17, 19, "V", "leg", "ran"},     {21, 24, "N", "cats", "cats"}};
  EXPECT_EQ(tag(one.t, text), expected);
  // The final "cats" belongs to no entry, so the analyzer decides, and this is the one row on
  // which the two variants differ.
  expected[5] = {21, 24, "N/PL", "cat/s", "cats"};
  EXPECT_EQ(tag(two.t, text), expected);
  // An item starting with '/' leaves its word to the analyzer; tags are cut at a dot.
  EXPECT_EQ(tag(one.t, "run"), (std::vector<item>{{0, 2, "VB", "run", "run"}}));
  EXPECT_EQ(tag(one.t, "ran"), (std::vector<item>{{0, 2, "VB", "run", "ran"}}));
  EXPECT_EQ(tag(one.t, ""), std::vector<item>{});
  // A token that covers both words of an entry matches neither word's span.
  cjk_tagger_v1* wide = (cjk_tagger_v1*)one.t;
  // The tagger owns its tokenizer, so the old one is freed before the new one takes its place; the
  // holder later frees whichever is there. The new character set includes the blank, which makes
  // "cats dog" one token, 0 to 7, while the entry's words lie at 0 to 3 and 5 to 7.
  free_tokenizer_o(wide->tokenizer, 0);
  wide->tokenizer = new_charset_from_str_tokenizer_o("[a-z ]");
  EXPECT_EQ(tag(one.t, "cats dog"), (std::vector<item>{{0, 7, "ASCII", "cats dog", "cats dog"}}));
  EXPECT_TRUE(errors.empty()) << errors[0].second;
}

TEST(CjkTaggerSpans, InconsistentEntriesAreReportedAndTaggingGoesOn) {
  capture_errors errors;
  parts p;
  p.analyzer_type = 0;
  // Two entries that don't fit `info`: "cats dog" has two words but its string has one item, and 7
  // points past the single string there is.
  p.entries = {{"cats dog", 1}, {"run", 7}};
  p.info = {"kitty/NN"};
  tagger_holder t(make_tagger(1, p));
  // Each word still gets an item with its right span. Where no information is found, tag and root
  // are empty and the analyzer is not asked, although it knows both "dog" and "run".
  EXPECT_EQ(tag(t.t, "cats dog run"), (std::vector<item>{{0, 3, "NN", "kitty", "cats"}, {5, 7, "", "", "dog"},
                                                         {9, 11, "", "", "run"}}));
  // "run" names no information string: an empty item, without '/'.
  ASSERT_EQ(errors.size(), 3u);
  EXPECT_EQ(errors[0].second, "e:02394305309");
  EXPECT_EQ(errors[1].second, "err:03295643");
  EXPECT_EQ(errors[2].second, "err:03295643");
}

// ---- variants 3 and 7, and the dispatch through the entry table

TEST(CjkTaggerDispatch, VariantThreeTagsChunksAndAnswersThroughTheTable) {
  capture_errors errors;
  using root_fn = const char* (*)(const void*, uint32_t);
  // The functions are fetched by slot number and cast to the type given here, which nothing checks
  // at compile time. The layouts have separate slots: 2521 and 2520 are used on the variant 3
  // result, 2519 and 2522 on those of variants 7 and 2.
  root_fn root_ab = slot_fn<root_fn>(2521);
  root_fn chunk_roots_b = slot_fn<root_fn>(2520);
  root_fn root_c = slot_fn<root_fn>(2519);
  root_fn chunk_roots_c = slot_fn<root_fn>(2522);
  parts p;
  p.analyzer_type = 0;
  p.chunks = {{" N N ", 1}, {" N VB ", 1}};
  tagger_holder t(make_tagger(3, p));
  result_holder h(3);
  EXPECT_EQ(tag_text_cjk_tagger(h.r, "cat xyz. run", t.t), 3u);
  // Variant 3 tags the unknown word DEFAULT, where variants 4 to 6 give ASCII for the same text.
  // The full stop gives no item, so the count is 3.
  EXPECT_EQ(items_of(h.r), (std::vector<item>{{0, 2, "N", "cat", "cat"}, {4, 6, "DEFAULT", "xyz", "xyz"},
                                              {9, 11, "VB", "run", "run"}}));
  // Both patterns match, at items 0 to 1 and 1 to 2, and as the two overlap only the first is
  // kept.
  ASSERT_EQ(find_chunks_cjk_tagger(h.r, "cat dog run", t.t), 1u);
  EXPECT_EQ(((cjk_tagger_result*)h.r)->chunk_first->items[0], 0);
  EXPECT_EQ(((cjk_tagger_result*)h.r)->chunk_last->items[0], 1);
  EXPECT_STREQ(chunk_roots_b(h.r, 0), "cat#dog");
  EXPECT_STREQ(root_ab(h.r, 2), "run");

  tagger_holder seven(make_tagger(7));
  result_holder c(7);
  EXPECT_EQ(tag_text_cjk_tagger(c.r, "cat, dog", seven.t), 2u);
  // The comma and the blank give no items, and "dog" keeps its place in the text, 5 to 7.
  EXPECT_EQ(items_of(c.r), (std::vector<item>{{0, 2, "inc", "cat", "cat"}, {5, 7, "inc", "dog", "dog"}}));
  EXPECT_STREQ(root_c(c.r, 1), "dog");
  EXPECT_EQ(find_chunks_cjk_tagger(c.r, "cat", seven.t), 0u);

  parts q;
  q.analyzer_type = 0;
  q.chunks = {{"/N//N/", 1}};
  tagger_holder two(make_tagger(2, q));
  result_holder c2(2);
  ASSERT_EQ(find_chunks_cjk_tagger(c2.r, "cat dog", two.t), 1u);
  EXPECT_STREQ(chunk_roots_c(c2.r, 0), "cat#dog");
  EXPECT_STREQ(root_c(c2.r, 1), "dog");

  // A result of another layout is not written into.
  EXPECT_EQ(tag_text_cjk_tagger(c.r, "cat", t.t), 0u);
  EXPECT_TRUE(errors.empty()) << errors[0].second;
}

// ---- the tokenizer kind

TEST(CjkTaggerTokenizer, ATaggerFileHandsOutItsItemsAsTokens) {
  capture_errors errors;
  scratch_dir dir;
  std::string path = dir.path + "/tagger.tok";
  tagger_holder seven(make_tagger(7));
  FILE* f = fopen(path.c_str(), "wb");
  // A tokenizer file is three words, a leading 1, the file type and the tokenizer kind, followed
  // by the body of that kind, here a complete tagger stream.
  write_uint32_stream(f, 1);
  write_uint32_stream(f, TOKENIZER_FILE_TYPE);
  write_uint32_stream(f, CJK_TAGGER_TOKENIZER_KIND);
  write_cjk_tagger(f, seven.t);
  // Has to come before the load, which opens the file by its path and can see only what has left
  // the stream's buffer.
  close_file_cookies(f);
  tokenizer_o* tok = load_tokenizer_o(path.c_str());
  ASSERT_NE(tok, nullptr);
  EXPECT_EQ(tok->kind, CJK_TAGGER_TOKENIZER_KIND);
  tkzo_state* s = new_state_tokenizer_o(tok);
  std::vector<std::tuple<uint32_t, uint32_t, std::string>> got;
  const char* text = "cat, dog";
  // The first call starts on the text and the later ones go on from the state, so the same state
  // and text must be passed until null ends the run.
  for (tkzo_state* x = first_token_tokenizer_o(tok, s, text); x; x = next_token_tokenizer_o(tok, s, text))
    got.emplace_back(x->start, x->end, x->text->buf);
  EXPECT_EQ(got, (std::vector<std::tuple<uint32_t, uint32_t, std::string>>{{0, 2, "cat"}, {5, 7, "dog"}}));
  // Written again, it is the same file body.
  std::vector<uint8_t> body = bytes_written([&](FILE* g) { write_body_tokenizer_o(tok, g); });
  // The body starts with the kind word, which is why the tagger's own bytes are compared from
  // offset 4.
  EXPECT_EQ(le_word_at(body, 0), CJK_TAGGER_TOKENIZER_KIND);
  EXPECT_EQ(std::vector<uint8_t>(body.begin() + 4, body.end()), tagger_bytes(seven.t));
  // The state is freed through its tokenizer, so it has to go before the tokenizer does.
  free_state_tokenizer_o(tok, s, 0);
  free_tokenizer_o(tok, 0);

  // The wrapper takes one reference; over variant 0 there is no token.
  tokenizer_o* w = wrap_cjk_tagger_tokenizer_o(seven.t);
  // One reference is the holder's and one the wrapper's; freeing the wrapper gives back its own
  // and leaves the tagger usable.
  EXPECT_EQ(*ref_count_of_cjk_tagger(seven.t), 2u);
  free_tokenizer_o(w, 0);
  EXPECT_EQ(*ref_count_of_cjk_tagger(seven.t), 1u);
  tagger_holder zero(make_tagger(0));
  tokenizer_o* z = wrap_cjk_tagger_tokenizer_o(zero.t);
  tkzo_state* zs = new_state_tokenizer_o(z);
  // Variant 0 tags nothing, so the first call already answers null, which callers have to take as
  // an empty text and not as a failure.
  EXPECT_EQ(first_token_tokenizer_o(z, zs, "cat dog"), nullptr);
  free_state_tokenizer_o(z, zs, 0);
  free_tokenizer_o(z, 0);
  EXPECT_TRUE(errors.empty()) << errors[0].second;
}

}  // namespace
