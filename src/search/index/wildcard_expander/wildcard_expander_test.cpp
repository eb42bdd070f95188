/*
 * Checks the life of a word automaton (build, save, load, union, counted release) and the
 * expansion of patterns to term ids. Expansion tests fill an alphabet in a known order, so that a
 * term's position in the test's vector is its id, and compare the result with a plain PCRE2 scan
 * over that vector. This shows that the screens in front of the matcher turn away nothing it would
 * accept. Errors are captured per test, since an unexpected report is a failure too.
 */
#include "search/index/wildcard_expander/wildcard_expander.h"

#include <gtest/gtest.h>
// Must come before pcre2.h, which uses it to map the generic pcre2_ names to the 8-bit functions.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <chrono>
#include <string>
#include <vector>

#include "search/index/core/qix.h"
#include "search/index/alphabet/qix_alph.h"
#include "search/index/context/query_context.h"
#include "automata/fsobject/fso_isin.h"
#include "automata/fsobject/fsobject.h"
#include "base/array/ptr_array.h"
#include "base/array/int_array.h"
#include "base/stream/stream.h"
#include "scratch_dir.h"
#include "test_support.h"

namespace {

using V = std::vector<std::string>;

// Two results count as a refusal, QB_ABSENT and 0; a null expander or automaton accepts nothing.
bool accepts(qix_wildcard_expander* e, const std::string& w) {
  return e && e->automaton && isin_fso(w.c_str(), e->automaton, 0, 0, nullptr) != QB_ABSENT &&
         isin_fso(w.c_str(), e->automaton, 0, 0, nullptr) != 0;
}

// Writes i in base 26, lowest digit first, between "w" and "q": 0 gives "wq", 26 gives "wabq", 27
// gives "wbbq". Different numbers give different words, and below 10000 there are at most three
// letters in the middle.
std::string word_of(uint32_t i) {
  std::string w = "w";
  for (uint32_t n = i; n; n /= 26) w += (char)('a' + n % 26);
  return w + "q";
}

qix_wildcard_expander* build_from(const scratch_dir& dir, const V& words) {
  std::string text;
  for (const std::string& w : words) text += w + "\n";
  return build_qix_wildcard_expander(dir.write("words.expt", text).c_str());
}

// Returns the term's id, whether it was just added or already known. The lookup gets a writable
// copy, so the caller's string stays as it is.
uint32_t add_term(qix_alph* a, const std::string& t) {
  std::string copy = t;
  return lookup_term_qix_alph(a, copy.data(), 1, 0, 1, nullptr);
}

// A local index whose alphabet holds the terms in order.
qix* index_of(const V& terms) {
  // Ids are handed out from 0 in order of first appearance, so terms must hold no duplicates if
  // positions are to be read as ids. The caller releases the index with rm_qix.
  qix* x = new_qix();
  x->alph = new_qix_alph();
  for (const std::string& t : terms) add_term(x->alph, t);
  return x;
}

// Only the first n entries of the array are results. A null context means the default limit of 50.
std::vector<uint32_t> expand(const char* pattern, qix* x, qix_query_context* c) {
  int_array* ids = new_int_array(10);
  uint32_t n = pcre_expand_string_to_term_ids_qix_wildcard_expander(ids, pattern, x, c);
  std::vector<uint32_t> out;
  for (uint32_t i = 0; i < n; i++) out.push_back((uint32_t)get_int_array(ids, i));
  free_array(ids);
  return out;
}

TEST(WildcardExpander, BuildSaveLoadAndWriteKeepTheWords) {
  capture_errors errors;
  scratch_dir dir;
  V words;
  // 7919 shares no factor with 10000, so every number below 10000 comes up exactly once but out of
  // order, which gives the build's sort real work.
  for (uint32_t i = 0; i < 10000; i++) words.push_back(word_of(i * 7919 % 10000));
  words.push_back(words[5]);  // a word met twice
  qix_wildcard_expander* e = build_from(dir, words);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->refcount, 0u);
  std::string path = dir.file("x.expo");
  save_qix_wildcard_expander(path.c_str(), e);
  qix_wildcard_expander* loaded = load_qix_wildcard_expander(path.c_str());
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->refcount, 1u);
  for (uint32_t i = 0; i < 10000; i += 97) {
    EXPECT_TRUE(accepts(e, word_of(i))) << word_of(i);
    EXPECT_TRUE(accepts(loaded, word_of(i))) << word_of(i);
  }
  // Four letters in the middle are one more than any word built here has.
  EXPECT_FALSE(accepts(loaded, "wzzzzq"));
  EXPECT_FALSE(accepts(loaded, "w"));
  EXPECT_FALSE(accepts(loaded, "zzz"));

  // The object written into a stream its caller headed gives the same bytes.
  std::string embedded = dir.file("y.expo");
  FILE* f = fopen(embedded.c_str(), "wb");
  // The 1 must equal the header version that the save function writes: loading ignores that word,
  // but the byte comparison below does not.
  write_header_stream(f, 1, QIX_WILDCARD_EXPANDER_TAG);
  write_qix_wildcard_expander(f, loaded);
  fclose(f);
  EXPECT_EQ(file_text(embedded), file_text(path));
  free_qix_wildcard_expander(loaded, 0);
  free_qix_wildcard_expander(e, 0);
  EXPECT_TRUE(errors.empty());
}

TEST(WildcardExpander, MalformedFilesGiveNone) {
  capture_errors errors;
  scratch_dir dir;
  qix_wildcard_expander* e = build_from(dir, {"alpha", "beta"});
  ASSERT_NE(e, nullptr);
  std::string good_path = dir.file("g.expo");
  save_qix_wildcard_expander(good_path.c_str(), e);
  free_qix_wildcard_expander(e, 0);
  std::string good = file_text(good_path);
  // Four words of 4 bytes stand before the automaton: header version at 0, header type at 4,
  // object type at 8, object version at 12. The cuts and replacements below rely on these offsets.
  ASSERT_GT(good.size(), 16u);
  // Little-endian bytes of v: 875987 is 0x0D5DD3 and becomes D3 5D 0D 00.
  auto word = [](uint32_t v) { return std::string{(char)(v & 255), (char)(v >> 8 & 255), (char)(v >> 16 & 255), (char)(v >> 24)}; };

  // The header's first word is not checked.
  std::string other_header = word(2) + good.substr(4);
  qix_wildcard_expander* x = load_qix_wildcard_expander(dir.write("h.expo", other_header).c_str());
  EXPECT_NE(x, nullptr);
  free_qix_wildcard_expander(x, 0);
  EXPECT_TRUE(errors.empty());

  struct bad {
    std::string bytes;
    const char* message;  // null: none, without a message of its own
  };
  // Each case breaks one word. A cut at 6 falls inside the header type, at 10 inside the object
  // type and at 14 inside the object version, and a word that cannot be read whole is reported
  // like a wrong one. A null message stands for the report that names the path, which is only
  // known in the loop.
  std::vector<bad> cases = {
      {word(1) + word(5), nullptr},
      {good.substr(0, 6), nullptr},
      {word(1) + word(875987) + word(875988) + word(1), "Incorrect file type"},
      {word(1) + word(875987) + word(875987) + word(2) + good.substr(16), "Unknown version"},
      {good.substr(0, 10), "Incorrect file type"},
      {good.substr(0, 14), "Unknown version"},
  };
  for (size_t i = 0; i < cases.size(); i++) {
    errors.clear();
    std::string p = dir.write("bad" + std::to_string(i), cases[i].bytes);
    qix_wildcard_expander* got = load_qix_wildcard_expander(p.c_str());
    EXPECT_EQ(got, nullptr) << i;
    ASSERT_FALSE(errors.empty()) << i;
    if (cases[i].message) {
      EXPECT_EQ(errors[0].second, cases[i].message) << i;
    }
    else EXPECT_EQ(errors[0].second, "Unknown file type in " + p + ".") << i;
    free_qix_wildcard_expander(got, 0);
  }
  // A cut or unknown automaton gives none, with the automaton reader's report.
  for (std::string bytes : {good.substr(0, good.size() - 3), good.substr(0, 16), good.substr(0, 16) + word(77)}) {
    // The four leading words are intact in these inputs, so the failure has to come from reading
    // the automaton: its tail is missing, it is absent, or its type code is 77.
    errors.clear();
    EXPECT_EQ(load_qix_wildcard_expander(dir.write("cut", bytes).c_str()), nullptr) << bytes.size();
    EXPECT_FALSE(errors.empty()) << bytes.size();
  }
  EXPECT_EQ(load_qix_wildcard_expander(dir.file("missing").c_str()), nullptr);
}

TEST(WildcardExpander, UnionAndReleaseRule) {
  capture_errors errors;
  scratch_dir dir;
  qix_wildcard_expander* a = build_from(dir, {"apple", "apricot"});
  qix_wildcard_expander* b = build_from(dir, {"banana", "apple"});
  ASSERT_TRUE(a && b);
  // A built expander starts at 0. Left so, the union with null would raise it only to 1, and the
  // release of same would then destroy the record while a is still in use.
  a->refcount = 1;  // as loaded
  qix_wildcard_expander* same = union_qix_wildcard_expander(a, nullptr);
  EXPECT_EQ(same, a);
  EXPECT_EQ(a->refcount, 2u);
  EXPECT_EQ(union_qix_wildcard_expander(nullptr, nullptr), nullptr);
  free_qix_wildcard_expander(a, 7);  // another owner: nothing
  EXPECT_EQ(a->refcount, 2u);
  free_qix_wildcard_expander(same, 0);
  EXPECT_EQ(a->refcount, 1u);

  // The union has an automaton of its own, so a and b keep their counts and all three are released
  // separately.
  qix_wildcard_expander* u = union_qix_wildcard_expander(a, b);
  ASSERT_NE(u, nullptr);
  EXPECT_EQ(u->refcount, 1u);
  for (const char* w : {"apple", "apricot", "banana"}) EXPECT_TRUE(accepts(u, w)) << w;
  // A common prefix of two words is a path in the automaton but not a word.
  EXPECT_FALSE(accepts(u, "app"));
  free_qix_wildcard_expander(u, 0);
  free_qix_wildcard_expander(a, 0);
  free_qix_wildcard_expander(b, 0);
  EXPECT_TRUE(errors.empty());
}

// The plain scan the expansion must agree with: every term, in id order.
std::vector<uint32_t> oracle(const char* pattern, const V& terms, size_t limit) {
  std::vector<uint32_t> out;
  int code_error;
  PCRE2_SIZE offset;
  pcre2_code* code = pcre2_compile((PCRE2_SPTR)pattern, PCRE2_ZERO_TERMINATED, 0, &code_error, &offset, nullptr);
  if (!code) return out;
  pcre2_match_data* md = pcre2_match_data_create_from_pattern(code, nullptr);
  for (size_t i = 0; i < terms.size() && out.size() < limit; i++) {
    // Field terms are skipped but still use up an id, so the loop index stays the term's id.
    if (terms[i].rfind("xybt-", 0) == 0 || terms[i].rfind("stbt-", 0) == 0) continue;
    // The match data is sized from the pattern, so a match returns a positive count, never 0; no
    // match and errors are negative.
    if (pcre2_match(code, (PCRE2_SPTR)terms[i].data(), terms[i].size(), 0, 0, md, nullptr) > 0) out.push_back(i);
  }
  pcre2_match_data_free(md);
  pcre2_code_free(code);
  return out;
}

TEST(WildcardExpander, ExpansionMatchesAPlainScanUpToTheLimit) {
  capture_errors errors;
  V terms;
  for (int i = 0; i < 70; i++) {
    // The field terms in between shift the ids: term0 is 0, xybt-term0 is 1, stbt-x0 is 2 and
    // term1 is 3.
    terms.push_back("term" + std::to_string(i));
    if (i % 7 == 0) terms.push_back("xybt-term" + std::to_string(i));
    if (i % 9 == 0) terms.push_back("stbt-x" + std::to_string(i));
  }
  for (const char* t : {"alpha", "alphabet", "beta", "gamma", "delta", "alps"}) terms.push_back(t);
  qix* x = index_of(terms);
  qix_query_context* c = new_query_context_qix();
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->expansion_limit, 50u);

  std::vector<uint32_t> sixty = expand("^term", x, c);
  EXPECT_EQ(sixty.size(), 50u);
  EXPECT_EQ(sixty, oracle("^term", terms, 50));
  // The cut is noted for the reply; a limit the matches fit under cuts nothing.
  EXPECT_EQ(c->expansion_notes, QIX_EXPANSION_CAPPED);
  c->expansion_notes = 0;
  // Exactly 70 terms match. A limit of 70 is reached but no further match follows, so nothing is
  // marked; at 69 the 70th match is the one that sets the mark.
  c->expansion_limit = 70;
  EXPECT_EQ(expand("^term", x, c), oracle("^term", terms, 70));
  EXPECT_EQ(expand("^term", x, c).size(), 70u);
  EXPECT_EQ(c->expansion_notes, 0u);
  c->expansion_limit = 69;
  EXPECT_EQ(expand("^term", x, c).size(), 69u);
  EXPECT_EQ(c->expansion_notes, QIX_EXPANSION_CAPPED);
  c->expansion_notes = 0;
  c->expansion_limit = 50;
  for (uint32_t id : expand(".*", x, c)) {
    EXPECT_NE(terms[id].rfind("xybt-", 0), 0u);
    EXPECT_NE(terms[id].rfind("stbt-", 0), 0u);
  }
  // "[" does not compile: both sides give an empty list, and the expander must not report it.
  for (const char* p : {"^al", "ta$", "^(alpha|beta)$", "a", "^nothing$", "[", "m6"})
    EXPECT_EQ(expand(p, x, c), oracle(p, terms, 50)) << p;

  // Longer than the cap: nothing expands.
  std::string long_pattern(QIX_EXPANSION_PATTERN_MAX + 1, 'a');
  EXPECT_TRUE(expand(long_pattern.c_str(), x, c).empty());
  EXPECT_TRUE(errors.empty());
  free_query_context_qix(c, 0);
  rm_qix(x, 0);
}

// Terms that a pattern's cheap pre-tests (length, first byte, a required
// byte) must not turn away: exact minimum lengths, other cases, one byte,
// bytes above 127, and field terms that would match.
TEST(WildcardExpander, PatternsAgreeWithAPlainScanTermByTerm) {
  capture_errors errors;
  V terms = {"",     "a",     "z",     "Z",      "ab",     "abc",    "abcd",   "Abcd",       "zzzz",   "zzz",
             "azzzz", "ZZZZ",  "bxz",    "cz",     "ing",    "sing",   "singing",    "xing",   "\xe9t\xe9",
             "\xe9", "t\xe9", "\xc3\xa9", "1",    "12ab",   "b",      "xybt-abcd",  "stbt-zzzz"};
  qix* x = index_of(terms);
  // Confirms that every term, the empty one included, got an id of its own; otherwise positions
  // and ids would drift apart.
  ASSERT_EQ(id_span_qix_alph(x->alph), terms.size());
  // With 27 terms the default limit of 50 cuts nothing. "^[a-c]{3}" shows the screen at work: it
  // asks for three letters, so "ab" fails on its terminating NUL while "abc" and "abcd" go on to
  // the matcher. Under (*UTF) the terms that are not valid UTF-8 make the match fail with an
  // error, which counts as no match on both sides.
  const char* patterns[] = {"^zzzz",     "(?i)^zzzz", "^(?i)z",   "zz",       "(?i)ZZ",      "^abcd$",
                            "^[a-c]",    "[xz]z",     "^[a-c]{3}", ".*ing$",  "ing$",        ".*",
                            "^",         "",          "^.$",      "^\\xe9",  "\\xe9$",     "(?i)\\xc3",
                            "\\d",     "^\\w{4}$",  "(?=z)",    "a(?i)BC",  "(*UTF)(?i)^Z", "abcde"};
  for (const char* p : patterns) EXPECT_EQ(expand(p, x, nullptr), oracle(p, terms, 50)) << p;
  EXPECT_TRUE(errors.empty());
  rm_qix(x, 0);
}

// Anchored patterns whose leading one-byte items screen terms before the
// matcher: every short word over a few bytes that classes, ranges and
// quantifiers treat specially, against patterns at the edges of what the
// screen reads (counts of zero, open counts, quantified counts, classes with
// '-', ']' and '^', alternatives, escapes, runs longer than the screen).
TEST(WildcardExpander, AnchoredRunsAgreeWithAPlainScan) {
  capture_errors errors;
  const std::string bytes = "abx-]^";
  V terms = {std::string(20, 'a'), std::string(20, 'a') + "b", std::string(17, 'a') + "x"};
  std::vector<std::string> level = {""};
  for (int len = 1; len <= 4; len++) {
    // Each pass appends each of the 6 bytes to every word of the previous length: 6 + 36 + 216 +
    // 1296 = 1554 words, and 1557 terms with the three long ones.
    std::vector<std::string> longer;
    for (const std::string& w : level)
      for (char c : bytes) longer.push_back(w + c);
    terms.insert(terms.end(), longer.begin(), longer.end());
    level = longer;
  }
  qix* x = index_of(terms);
  ASSERT_EQ(id_span_qix_alph(x->alph), terms.size());
  qix_query_context* c = new_query_context_qix();
  ASSERT_NE(c, nullptr);
  // Room for every term, so that a difference from the plain scan cannot hide behind the limit.
  c->expansion_limit = (uint32_t)terms.size();
  // How some of these are screened: "^a{0}b" adds no position for a and asks for b first;
  // "^a{2,3}b" asks for two a's and stops, as the place of b is open; "^a{2}?b" stops there too,
  // because a second quantifier follows the count; "^a{17}x" fills all 16 positions with a and
  // leaves the rest to the matcher; any '|' turns the screen off. "^[b-a]" does not compile and
  // gives nothing on either side.
  const char* patterns[] = {
      "^[a-b]{2}x",  "^a{0}b",    "^a{2,}",     "^a{2,3}b", "^a{,2}b",    "^a{1",       "^a{2,x}",
      "^[^a]b",      "^[a-]x",    "^[]a]",      "^[^]a]b",  "^[a\\]]",   "^.b",        "^ab?x",
      "^a*b",        "^a+b",      "^a{2}?b",    "^a{2}+b",  "^a{2}{2}",   "^a|b",       "^ab|^x",
      "^\\x61b",     "^a(b)x",    "^[b-a]",     "^x{3}$",   "^-]",        "^a{20}b",    "^a{17}x",
      "^aaaaaaaaaaaaaaaaab", "^[^x-]{3}", "^a(?i)B", "^(?i)ab", "^a[x^]", "^^a",  "^a$|b"};
  for (const char* p : patterns) EXPECT_EQ(expand(p, x, c), oracle(p, terms, terms.size())) << p;
  EXPECT_TRUE(errors.empty());
  free_query_context_qix(c, 0);
  rm_qix(x, 0);
}

TEST(WildcardExpander, IndexSetsSearchMainThenBuilder) {
  capture_errors errors;
  qix* main = index_of({"red", "green", "blue"});
  qix* builder = new_qix();
  builder->alph = new_qix_alph();
  builder->alph->older = main->alph;
  // The builder's alphabet now refers to the main one, and that reference has to be counted
  // because both indexes are released at the end.
  main->alph->refcount++;
  // The main alphabet holds ids 0 to 2, so the first new term gets 3; "green" is found in the
  // older alphabet and keeps its id 1.
  EXPECT_EQ(add_term(builder->alph, "reed"), 3u);
  EXPECT_EQ(add_term(builder->alph, "green"), 1u);
  qix* members[3] = {main, builder, main};
  qix set{};
  set.kind = QIX_SET;
  set.members = members;
  set.member_count = 2;
  // The ranges are [0, 3) from main and [3, 4) from the builder: "red" comes from the first,
  // "reed" from the second.
  std::vector<uint32_t> want{0, 3};
  EXPECT_EQ(expand("^re", &set, nullptr), want);
  set.member_count = 1;
  EXPECT_EQ(expand("^re", &set, nullptr), std::vector<uint32_t>{0});
  // One member whose alphabet continues another: the ids of both, in order.
  members[0] = builder;
  EXPECT_EQ(expand("^re", &set, nullptr), want);
  EXPECT_EQ(expand("^re", builder, nullptr), want);
  members[0] = main;
  // Main, builder, main: the members do not share one alphabet, and the pairing rule covers only
  // two.
  set.member_count = 3;
  EXPECT_TRUE(expand("^re", &set, nullptr).empty());
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], std::make_pair(0u, std::string("pcre_expand_string_to_term_ids_qix_wildcard_expander: "
                                                      "only main/builder index set is supported")));
  rm_qix(builder, 0);
  rm_qix(main, 0);
}

// A set whose members share one alphabet (members built over the alphabet of
// the one before, loaded with the last one's) expands over that alphabet,
// whatever its size; a set of other alphabets says so to the reply as well.
TEST(WildcardExpander, SetsOverOneAlphabetExpandOverIt) {
  capture_errors errors;
  qix* first = index_of({"red", "green"});
  qix_alph* chained = new_qix_alph();
  chained->older = first->alph;
  first->alph->refcount++;
  EXPECT_EQ(add_term(chained, "reed"), 2u);
  EXPECT_EQ(add_term(chained, "rose"), 3u);
  qix* m[3];
  for (qix*& x : m) {
    x = new_qix();
    x->kind = QIX_LOCAL;
    x->alph = chained;
    // One reference per member; the one from creation stays with the test and is released last.
    chained->refcount++;
  }
  qix set{};
  set.kind = QIX_SET;
  set.members = m;
  set.member_count = 3;
  qix_query_context* c = new_query_context_qix();
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(expand("^r", &set, c), (std::vector<uint32_t>{0, 2, 3}));
  // Two members also have the main and builder shape, but a shared alphabet is looked for first,
  // so its ids are walked once.
  set.member_count = 2;
  EXPECT_EQ(expand("^r", &set, c), (std::vector<uint32_t>{0, 2, 3}));
  EXPECT_EQ(c->expansion_notes, 0u);
  EXPECT_TRUE(errors.empty());

  set.member_count = 3;
  // Borrowed without a reference, so it must be put back before the members are released.
  m[1]->alph = first->alph;  // another alphabet: the set cannot be expanded
  EXPECT_TRUE(expand("^r", &set, c).empty());
  EXPECT_EQ(c->expansion_notes, QIX_EXPANSION_UNSUPPORTED);
  EXPECT_EQ(errors.size(), 1u);
  m[1]->alph = chained;
  // Remote members expand for themselves: nothing here, nothing to report.
  c->expansion_notes = 0;
  // Remote members are passed over when alphabets are chosen, which leaves no range to scan and no
  // cause for a report.
  for (qix* x : m) x->kind = QIX_REMOTE;
  EXPECT_TRUE(expand("^r", &set, c).empty());
  EXPECT_EQ(c->expansion_notes, 0u);
  EXPECT_EQ(errors.size(), 1u);
  for (qix* x : m) {
    x->kind = QIX_LOCAL;
    rm_qix(x, 0);
  }
  release_qix_alph(chained, 0);
  free_query_context_qix(c, 0);
  rm_qix(first, 0);
}

TEST(WildcardExpander, CatastrophicPatternStopsAtTheMatchLimit) {
  capture_errors errors;
  V terms;
  // A run of n a's can be divided among the repeated group in 2^(n-1) ways, and the final b makes
  // every one of them fail.
  for (int i = 0; i < 20; i++) terms.push_back(std::string(40 + i, 'a') + "b");
  terms.push_back("aaaa");
  qix* x = index_of(terms);
  auto start = std::chrono::steady_clock::now();
  std::vector<uint32_t> got = expand("^(a+)+$", x, nullptr);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // Id 20 comes after all the costly terms, so finding it shows that giving up on one term does
  // not end the scan.
  EXPECT_EQ(got, std::vector<uint32_t>{20});
  EXPECT_LT(seconds, 30.0);  // a safety net only: unbounded, this runs for ages
  rm_qix(x, 0);
  EXPECT_TRUE(errors.empty());
}

}  // namespace
