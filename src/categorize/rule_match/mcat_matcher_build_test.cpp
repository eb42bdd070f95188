// Term matcher build: the split into term classes, the class-list and literal
// normalizations, the literal dictionary's blank loops, a term file of every
// class built into one matcher whose members find their terms, and the term
// files that give no matcher.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "termlookup/clmatcher/clmatcher.h"
#include "patterns/fpat/fpat.h"
#include "memory/mem/mem.h"
#include "rules/rule_sets/li.h"
#include "extract/concepts/concepts.h"
#include "containers/hash/hash_string.h"
#include "tokenizers/loader/tokenizer_o_2.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "categorize/rule_match/mcat_matcher.h"
#include "categorize/rule_match/mcat_matcher_build.h"
#include "tokenizers/case/case_semantic.h"
#include "unicode/u_tokenizer_o/tokenizer_o.h"
#include "scratch_dir.h"
#include "stream_bytes.h"
#include "test_support.h"

namespace {

// Closes each set in the item array, so a set needs no stored length; the end marker also takes
// one slot in the item count.
constexpr int32_t END = 100000001;
// Stands in the two field-test outputs in place of a set number when the term file gave no such
// set.
constexpr int32_t ABSENT = 100000000;

// The action-set store that a build appends to. Set n begins at items[starts[n]] and runs up to
// END. The struct owns both arrays and frees them in its destructor, so a copy would free them
// twice; pass it by reference.
struct accumulators {
  uint32_t set_count;
  uint32_t item_count;
  int_array* starts = new_int_array(16);
  int_array* items = new_int_array(16);
  // Nonzero starting counts let a test prove that a build appends after earlier sets instead of
  // numbering from 0. The sets below the starting count are never filled here.
  accumulators(uint32_t sets = 0, uint32_t item = 0) : set_count(sets), item_count(item) {}
  ~accumulators() {
    free_array(starts);
    free_array(items);
  }
  std::vector<int32_t> set(uint32_t n) const {
    std::vector<int32_t> out;
    // A number at or past set_count, ABSENT included, yields an empty list, so a missing set shows
    // up as a failed comparison and not as a read past the stored sets.
    if (n >= set_count) return out;
    // Relies on END being present: nothing else stops the walk.
    for (uint32_t i = (uint32_t)get_int_array(starts, n); get_int_array(items, i) != END; i++)
      out.push_back(get_int_array(items, i));
    return out;
  }
};

// The class files the split writes for the term file's text: class -> content.
std::map<uint32_t, std::string> split(const std::string& text, int32_t link_source, int32_t pattern,
                                      const char* marker, int32_t* references = nullptr) {
  scratch_dir dir;
  std::string terms = dir.path + "/terms";
  EXPECT_TRUE(write_file_text(terms, text));
  // One slot more than there are classes, so that class k is at names[k]; slot 0 is not read. The
  // array starts uninitialised, so the split has to set every slot from 1 up, with null for a
  // class that got no term.
  d_string* names[MCAT_TERM_CLASSES + 1];
  EXPECT_EQ(split_input_mcat_matcher(names, terms.c_str(), link_source, pattern, marker, references), 1);
  std::map<uint32_t, std::string> out;
  for (uint32_t k = 1; k <= MCAT_TERM_CLASSES; k++) {
    // The class files lie beside the term file, with the class number in the suffix, so they go
    // into the scratch directory too.
    std::string want = terms + ".cl" + std::to_string(k) + ".tmp";
    if (names[k]) {
      EXPECT_EQ(std::string(names[k]->buf), want);
      out[k] = file_text(want);
      // The names belong to the caller once the split has returned them.
      free_d_string(names[k]);
    } else {
      EXPECT_EQ(file_text(want), "") << "class " << k << " written but not named";
    }
  }
  return out;
}

// Each row pins one rule of the split. The _C, _L suffix counts only directly before the last
// comma and is removed: "apple_Cx,5" and "a_C,b,6" stay whole in class 1. With both wildcards the
// first one decides: "b?t*" goes to 8, "b*t?" to 3. _L wins over wildcards and over the pattern
// flag.
TEST(McatMatcherBuild, EachTermGoesToOneClass) {
  capture_errors errors;
  struct row {
    const char* line;
    // With link_source 0 a bracketed term is plain text of class 1, with 1 it goes to class 4. A
    // nonzero pattern sends terms without a wildcard to the wildcard classes, 3 or 5 for _C.
    int32_t link_source, pattern;
    // Replaces "*" as the wildcard when given: under "%%" the term "comput%%" goes to class 3 and
    // "comput*" is a plain term of class 1.
    const char* marker;
    uint32_t cls;
    // The line as the class file holds it, without its class suffix but with its id.
    const char* text;
  } rows[] = {
      {"apple,12", 0, 0, nullptr, 1, "apple,12"},
      {"Apple_C,13", 0, 0, nullptr, 2, "Apple,13"},
      {"apple_Cx,5", 0, 0, nullptr, 1, "apple_Cx,5"},
      {"a_C,b,6", 0, 0, nullptr, 1, "a_C,b,6"},
      {"apple,1", 0, 1, nullptr, 3, "apple,1"},
      {"Apple_C,2", 0, 1, nullptr, 5, "Apple,2"},
      {"comput*,14", 0, 0, nullptr, 3, "comput*,14"},
      {"comput*_C,20", 0, 0, nullptr, 5, "comput*,20"},
      {"comput*_L,21", 0, 0, nullptr, 11, "comput*,21"},
      {"b?t*,15", 0, 0, nullptr, 8, "b?t*,15"},
      {"b*t?,16", 0, 0, nullptr, 3, "b*t?,16"},
      {"b?t_C,17", 0, 0, nullptr, 9, "b?t,17"},
      {"b?t_L,18", 0, 0, nullptr, 11, "b?t,18"},
      {"New York_L,16", 0, 1, nullptr, 11, "New York,16"},
      {"comput%%,14", 0, 0, "%%", 3, "comput%%,14"},
      {"comput*,19", 0, 0, "%%", 1, "comput*,19"},
      {"[PERSON],17", 1, 0, nullptr, 4, "[PERSON],17"},
      {"[PERSON],17", 0, 0, nullptr, 1, "[PERSON],17"},
      {"fieldexist title,3", 0, 0, nullptr, 6, "fieldexist title,3"},
      {"FIELDEXIST title,3", 0, 0, nullptr, 6, "FIELDEXIST title,3"},
      {"fieldnotexist body,4", 0, 0, nullptr, 7, "fieldnotexist body,4"},
      {"FIELDNOTEXIST body,4", 0, 0, nullptr, 7, "FIELDNOTEXIST body,4"},
      {"qbnumgt5,6", 0, 0, nullptr, 10, "qbnumgt5,6"},
      {"QBNUMLT2.5,7", 0, 0, nullptr, 10, "QBNUMLT2.5,7"},
      // A line without a comma gives an empty line of the default class.
      {"no comma", 0, 0, nullptr, 1, ""},
  };
  for (const row& r : rows) {
    // Every row gets its own split, and the whole map is compared, so a line that also reached a
    // second class would fail.
    std::map<uint32_t, std::string> got = split(std::string(r.line) + "\n", r.link_source, r.pattern, r.marker);
    EXPECT_EQ(got, (std::map<uint32_t, std::string>{{r.cls, std::string(r.text) + "\n"}})) << r.line;
  }
  // Empty lines are ignored; reference lines are counted.
  int32_t references = 5;
  std::map<uint32_t, std::string> got = split("\n[A],1\n\n[B:x],2\nplain,3\n", 1, 0, nullptr, &references);
  EXPECT_EQ(got, (std::map<uint32_t, std::string>{{4, "[A],1\n[B:x],2\n"}, {1, "plain,3\n"}}));
  // The split adds to the count it is handed: 5 on entry plus the two bracketed lines gives 7.
  EXPECT_EQ(references, 7);
  EXPECT_TRUE(errors.empty());
}

// The normalized file of the class file's text.
std::string normalized(const std::string& text, const char* charset, bool literal) {
  scratch_dir dir;
  std::string in = dir.path + "/cl", out = dir.path + "/m1";
  EXPECT_TRUE(write_file_text(in, text));
  // The literal normalization takes no tokenizer, so the charset matters only for the class-list
  // branch; it still has to be a valid one, as the tokenizer is made either way.
  tokenizer_o* t = new_charset_from_str_tokenizer_o(charset);
  EXPECT_EQ(literal ? normalizes_entries_literal_fpat(out.c_str(), in.c_str())
                    : normalizes_entries_clmatcher_mcat_matcher(out.c_str(), in.c_str(), t, nullptr),
            1);
  t->free(t, 0);
  return file_text(out);
}

// Tokens are joined with "/", so a "/" inside a token is written " s": "A/B" gives "A sB" while
// "New York" gives "New/York". A comma in the term becomes "\c", which leaves the last comma as
// the one before the id. The literal form keeps blanks, but squeezes a run of them to one. Lines
// without a comma, or whose term has no token, are dropped.
TEST(McatMatcherBuild, NormalizedKeys) {
  capture_errors errors;
  struct row {
    const char* line;
    const char* charset;
    bool literal;
    const char* want;
  } rows[] = {
      {"A/B,1\n", "[A-Za-z/]", false, "A sB,1\n"},
      {",,2\n", "[A-Za-z,]", false, "\\c,2\n"},
      {"New York,3\n", "[A-Za-z]", false, "New/York,3\n"},
      {"  ,4\n,5\n\nnocomma\n", "[A-Za-z]", false, ""},
      {"New   York,16\n", "", true, "New York,16\n"},
      {"a,b  c,17\n", "", true, "a\\cb c,17\n"},
      {",5\n\nnocomma\n", "", true, ""},
  };
  for (const row& r : rows) EXPECT_EQ(normalized(r.line, r.literal ? "[a-z]" : r.charset, r.literal), r.want) << r.line;
  EXPECT_TRUE(errors.empty());

  tokenizer_o* t = new_charset_from_str_tokenizer_o("[a-z]");
  // The input is missing here, while the next call has a readable input and an output in a missing
  // directory, so each call can fail for one reason only.
  EXPECT_EQ(normalizes_entries_clmatcher_mcat_matcher("/tmp/unused", "/nonexistent/cl1", t, nullptr), 0);
  EXPECT_EQ(normalizes_entries_literal_fpat("/nonexistent/dir/m1", RVQB_SOURCE_DIR "/CMakeLists.txt"), 0);
  t->free(t, 0);
  // Asserted before indexing, since the two comparisons below read errors[0] and errors[1].
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[0], (std::pair<uint32_t, std::string>{0, "/nonexistent/cl1: cannot open file"}));
  EXPECT_EQ(errors[1], (std::pair<uint32_t, std::string>{0, "/nonexistent/dir/m1: cannot open file for writing"}));
}

// Spans and values of a dictionary over text, sorted.
std::vector<std::vector<int32_t>> found(fpat* d, const std::string& text) {
  int_array* pos = new_int_array(16);
  int_array* val = new_int_array(16);
  // Each match fills two entries of pos, its start and end, but a single entry of val, hence the 2
  // * i below.
  uint32_t n = match_fpat(pos, nullptr, val, text.c_str(), d, 0);
  std::vector<std::vector<int32_t>> out;
  for (uint32_t i = 0; i < n; i++)
    out.push_back({get_int_array(pos, 2 * i), get_int_array(pos, 2 * i + 1), get_int_array(val, i)});
  free_array(pos);
  free_array(val);
  // Sorting by start, then end, then value makes the result independent of the order in which the
  // dictionary reports its matches.
  std::sort(out.begin(), out.end());
  return out;
}

// The rule term ids of the action sets a dictionary finds in text.
std::vector<int32_t> ids_found(fpat* d, const std::string& text, const accumulators& acc) {
  std::vector<int32_t> ids;
  // A dictionary value is the set number plus one, so value 4 stands for set 3. The class-list
  // overload below needs no such shift.
  for (auto& m : found(d, text))
    for (int32_t id : acc.set((uint32_t)m[2] - 1)) ids.push_back(id);
  return ids;
}

// The rule term ids of the action sets a class-list matcher finds in text.
std::vector<int32_t> ids_found(clmatcher* m, const std::string& text, const accumulators& acc) {
  int_array* pairs = new_int_array(8);
  int_array* offsets = new_int_array(8);
  d_string_holder out;
  // The matched values arrive in out as n strings laid end to end, each with its own terminating
  // zero; each holds a set number in decimal.
  uint32_t n = match_clmatcher(pairs, offsets, out.s, text.c_str(), 1, m);
  std::vector<int32_t> ids;
  const char* p = out.s->buf;
  // Steps over the string and its zero to reach the next value.
  for (uint32_t i = 0; i < n; i++, p += strlen(p) + 1)
    for (int32_t id : acc.set((uint32_t)atoi(p))) ids.push_back(id);
  free_array(pairs);
  free_array(offsets);
  return ids;
}

// The build's fixed arguments, the accumulators and the outputs.
struct build_run {
  // Declared before terms, whose initializer reads dir.path; members are initialized in
  // declaration order. The directory also has to live as long as the tests read the build's
  // intermediate files.
  scratch_dir dir;
  std::string terms = dir.path + "/terms";
  // Three sets and eleven items are taken as already present, so the first new set is number 3 and
  // its ids start at item 11.
  accumulators acc{3, 11};
  int32_t exists = 0, absent = 0, references = 0;
  // Can be called again on the same object: the accumulators carry on from the previous run, while
  // the outputs are written anew.
  mcat_matcher* run(tokenizer_o* t, case_semantic* cs, int32_t pattern = 0) {
    return build_mcat_matcher(terms.c_str(), &acc.set_count, acc.starts, &acc.item_count, acc.items, nullptr, &exists,
                              &absent, &references, nullptr, 0, 40, t, cs, nullptr, nullptr, pattern, nullptr, nullptr,
                              nullptr, 0);
  }
};

TEST(McatMatcherBuild, TermFilesThatGiveNoMatcher) {
  capture_errors errors;
  tokenizer_o* t = new_charset_from_str_tokenizer_o("[A-Za-z0-9]");
  // The test's own reference. It keeps the tokenizer alive when a matcher gives its references
  // back, and makes a count of 1 the sign that none leaked.
  t->ref_count++;
  build_run b;
  ASSERT_TRUE(write_file_text(b.terms, "fieldexist title,18\nfieldexist body,3\nfieldnotexist x,7\n"));
  // Field tests alone leave nothing to match in text, so the result is null although the run
  // succeeded: the sets and both outputs are still filled.
  EXPECT_EQ(b.run(t, nullptr), nullptr);
  EXPECT_EQ(b.exists, 3);
  EXPECT_EQ(b.absent, 4);
  // The ids come out ascending, although the file names 18 before 3.
  EXPECT_EQ(b.acc.set(3), (std::vector<int32_t>{3, 18}));
  EXPECT_EQ(b.acc.set(4), (std::vector<int32_t>{7}));
  EXPECT_EQ(b.acc.set_count, 5u);
  // Each set costs its ids plus one END: two ids and END, then one id and END, so 11 + 3 + 2 = 16.
  EXPECT_EQ(b.acc.item_count, 11u + 3 + 2);

  // A term file that cannot be opened: no matcher, no message, counts as they were.
  b.terms = b.dir.path + "/missing";
  EXPECT_EQ(b.run(t, nullptr), nullptr);
  // Both outputs still held 3 and 4 from the first run, so this shows that they are reset even
  // when the term file cannot be opened.
  EXPECT_EQ(b.exists, ABSENT);
  EXPECT_EQ(b.absent, ABSENT);
  EXPECT_EQ(b.acc.set_count, 5u);
  EXPECT_TRUE(errors.empty());
  EXPECT_EQ(t->ref_count, 1u);
  t->free(t, 0);
}

TEST(McatMatcherBuild, LiteralEntriesMatchRunsOfBlanks) {
  capture_errors errors;
  tokenizer_o* t = new_charset_from_str_tokenizer_o("[A-Za-z0-9]");
  t->ref_count++;
  build_run b;
  // The second term belongs to class 1 and shares the word "New", which shows that the literal
  // dictionary reports its own entry only.
  ASSERT_TRUE(write_file_text(b.terms, "New   York_L,16\nNew,17\n"));
  mcat_matcher* m = b.run(t, nullptr);
  ASSERT_NE(m, nullptr);
  ASSERT_NE(m->fpat_11, nullptr);
  // Literal entries are matched against the raw text, not against joined tokens, which is why
  // blanks matter here at all.
  EXPECT_EQ(m->fpat_11->tokenizer, nullptr);
  // The key keeps a single blank; the dictionary loops on it, so one stored blank covers a run of
  // whatever length.
  EXPECT_EQ(file_text(b.terms + ".cl11.tmp.m1.tmp"), "New York,16\n");
  for (const char* text : {"in New York", "in New    York!", "New  York"})
    EXPECT_EQ(ids_found(m->fpat_11, text, b.acc), (std::vector<int32_t>{16})) << text;
  // The loop needs at least one blank, does not take a tab for one, and the letters have to agree
  // in case.
  for (const char* text : {"NewYork", "New\tYork", "new york"})
    EXPECT_TRUE(ids_found(m->fpat_11, text, b.acc).empty()) << text;
  free_mcat_matcher(m, 0);
  EXPECT_EQ(t->ref_count, 1u);
  t->free(t, 0);
  EXPECT_TRUE(errors.empty());
}

// GNU sort's order of the file's lines (C locale).
std::string gnu_sorted(const std::string& path) {
  std::string out = path + ".gnu";
  // LC_ALL=C makes sort compare bytes; another locale could order case and punctuation
  // differently. The path is put in single quotes for the shell, so it must not contain one.
  EXPECT_EQ(system(("LC_ALL=C sort '" + path + "' > '" + out + "'").c_str()), 0);
  return file_text(out);
}

TEST(McatMatcherBuild, EveryClassBuildsOneMatcherThatFindsItsTerms) {
  capture_errors errors;
  tokenizer_o* t = new_charset_from_str_tokenizer_o("[A-Za-z0-9]");
  // The case table pairs just A with a, which is enough: the folded lookups below differ from
  // their terms in that letter alone.
  FILE* f = stream_with_text("CASE_STANDARD\nAa\n\n");
  case_semantic* cs = load_from_txt_stream_case_semantic(f);
  fclose(f);
  ASSERT_TRUE(t && cs);
  t->ref_count++;
  cs->ref_count++;
  build_run b;
  // "apple" occurs twice, with ids 1 and 12, so that two lines with one key have to end in one
  // shared set.
  ASSERT_TRUE(write_file_text(b.terms,
                              "apple,1\nbig apple,11\nApple_C,2\ncomput*,3\nBank*_C,4\nfieldexist title,5\n"
                              "fieldnotexist body,6\nb?t,7\nB?T_C,8\nqbnumgt10,9\nNew   York_L,10\napple,12\n"));
  mcat_matcher* m = b.run(t, cs);
  ASSERT_NE(m, nullptr);
  // A new matcher comes back with no reference counted; free_mcat_matcher releases it at a count
  // of 0 as well as 1.
  EXPECT_EQ(m->count, 0u);
  EXPECT_EQ(m->tokenizer, t);
  ASSERT_TRUE(m->clmatcher_1 && m->clmatcher_2 && m->fpat_3 && m->fpat_5 && m->fpat_8 && m->fpat_9 &&
              m->numeric_matcher && m->fpat_11);
  // Without bracketed lines neither link is made.
  EXPECT_EQ(m->concepts_matcher, nullptr);
  EXPECT_EQ(m->ruxo_matcher, nullptr);
  // Only the class 1 matcher gets the case table; class 2 goes without, so it tells "Apple" from
  // "apple".
  EXPECT_EQ(m->clmatcher_1->cases, cs);
  EXPECT_EQ(m->clmatcher_2->cases, nullptr);
  for (fpat* d : {m->fpat_3, m->fpat_5, m->fpat_8, m->fpat_9}) {
    EXPECT_EQ(d->tokenizer, t);
    EXPECT_EQ(d->case_semantic, cs);
  }
  EXPECT_NE(b.exists, ABSENT);
  EXPECT_EQ(b.acc.set((uint32_t)b.exists), (std::vector<int32_t>{5}));
  EXPECT_EQ(b.acc.set((uint32_t)b.absent), (std::vector<int32_t>{6}));
  // The numeric matcher keeps plain set numbers, without the shift by one that the dictionary
  // values have.
  ASSERT_EQ(m->numeric_matcher->nb_conditions, 1u);
  EXPECT_EQ(b.acc.set(m->numeric_matcher->action_sets[0]), (std::vector<int32_t>{9}));
  // Every sorted file is the byte-order sort of its normalized file.
  for (int k : {1, 2, 3, 5, 8, 9, 11}) {
    std::string m1 = b.terms + ".cl" + std::to_string(k) + ".tmp.m1.tmp";
    // Keeps the next comparison from passing on two empty files.
    EXPECT_NE(file_text(m1), "") << k;
    EXPECT_EQ(file_text(b.terms + ".cl" + std::to_string(k) + ".tmp.m2.tmp"), gnu_sorted(m1)) << k;
  }
  // In byte order "apple" comes before "big/apple", and its two lines stand next to each other,
  // ready to be merged under one key.
  EXPECT_EQ(file_text(b.terms + ".cl1.tmp.m3.tmp").substr(0, 6), "apple,");

  // Class-list matchers over text: folded (class 1) and cased (class 2).
  EXPECT_EQ(ids_found(m->clmatcher_1, "the big Apple", b.acc), (std::vector<int32_t>{11}));
  EXPECT_EQ(ids_found(m->clmatcher_1, "an Apple", b.acc), (std::vector<int32_t>{1, 12}));
  EXPECT_EQ(ids_found(m->clmatcher_2, "an Apple", b.acc), (std::vector<int32_t>{2}));
  EXPECT_TRUE(ids_found(m->clmatcher_2, "an apple", b.acc).empty());
  // Dictionaries over hand-made joined strings: folded for 3 and 8, cased for 5 and 9.
  EXPECT_EQ(ids_found(m->fpat_3, "/the/computers/", b.acc), (std::vector<int32_t>{3}));
  EXPECT_EQ(ids_found(m->fpat_5, "/Banking/", b.acc), (std::vector<int32_t>{4}));
  EXPECT_TRUE(ids_found(m->fpat_5, "/banking/", b.acc).empty());
  EXPECT_EQ(ids_found(m->fpat_8, "/a/bat/", b.acc), (std::vector<int32_t>{7}));
  EXPECT_EQ(ids_found(m->fpat_9, "/BIT/", b.acc), (std::vector<int32_t>{8}));
  EXPECT_TRUE(ids_found(m->fpat_9, "/bit/", b.acc).empty());
  EXPECT_EQ(ids_found(m->fpat_11, "New  York", b.acc), (std::vector<int32_t>{10}));

  free_mcat_matcher(m, 0);
  // The matcher and several of its parts held the same tokenizer, and a count of 1 shows that each
  // gave its reference back.
  EXPECT_EQ(t->ref_count, 1u);
  EXPECT_EQ(cs->ref_count, 1u);
  t->free(t, 0);
  free_case_semantic(cs, 0);
  EXPECT_TRUE(errors.empty());
}

// Builds twice from the same two bracketed lines: first with ready engines passed in, then with
// paths that cannot be loaded.
TEST(McatMatcherBuild, ReferenceLinesBuildBothLinksWithTheirEngines) {
  capture_errors errors;
  tokenizer_o* t = new_charset_from_str_tokenizer_o("[A-Za-z0-9]");
  t->ref_count++;
  build_run b;
  ASSERT_TRUE(write_file_text(b.terms, "[PERSON],17\n[ORG:x],18\n"));
  std::string refs_path = b.dir.path + "/refs";
  FILE* refs = fopen(refs_path.c_str(), "w");
  concepts* extractor = new_concepts();
  li* rules = (li*)alloc_zeroed_mem(sizeof(li));
  // The test keeps one reference on each engine, so freeing the matcher cannot destroy objects the
  // test still checks.
  extractor->ref_count++;
  rules->ref_count++;
  // The objects win over the paths, which are then not loaded.
  mcat_matcher* m = build_mcat_matcher(b.terms.c_str(), &b.acc.set_count, b.acc.starts, &b.acc.item_count,
                                       b.acc.items, nullptr, &b.exists, &b.absent, &b.references, refs, 2, 40, t,
                                       nullptr, "/nonexistent/c", "/nonexistent/l", 0, extractor, rules, nullptr, 1);
  // Closing flushes the buffered lines, which are read back from the path below.
  fclose(refs);
  ASSERT_NE(m, nullptr);
  EXPECT_TRUE(errors.empty());
  EXPECT_EQ(b.references, 2);
  ASSERT_TRUE(m->concepts_matcher && m->ruxo_matcher);
  EXPECT_EQ(m->concepts_matcher->extractor, extractor);
  EXPECT_EQ(m->ruxo_matcher->rules, rules);
  // One reference is the test's, the other belongs to the link that now holds the engine.
  EXPECT_EQ(extractor->ref_count, 2u);
  EXPECT_EQ(rules->ref_count, 2u);
  EXPECT_NE(extractor->default_context, nullptr);
  EXPECT_EQ(m->concepts_matcher->option, 1u);
  // Each link forms its own sets: the ruxo link first, then the concept link.
  EXPECT_EQ(file_text(refs_path), "[ORG:x],2,3\n[PERSON],2,4\n[ORG:x],2,5\n[PERSON],2,6\n");
  // Two references in each of two links make four new sets, 3 to 6, on top of the three assumed at
  // the start.
  EXPECT_EQ(b.acc.set_count, 7u);
  // The name table gives the index into the map. PERSON has set 6 in the concept link, and the map
  // holds it plus one, as 7.
  uint32_t person = find_hash_string("PERSON", m->concepts_matcher->names);
  ASSERT_LT(person, m->concepts_matcher->map_size);
  EXPECT_EQ(m->concepts_matcher->map[person], 7u);
  free_mcat_matcher(m, 0);
  EXPECT_EQ(extractor->ref_count, 1u);
  EXPECT_EQ(rules->ref_count, 1u);
  free_concepts(extractor, 0);
  free_li(rules, 0);

  // Paths whose engines cannot be loaded: the links stay, without engines.
  m = build_mcat_matcher(b.terms.c_str(), &b.acc.set_count, b.acc.starts, &b.acc.item_count, b.acc.items, nullptr,
                         &b.exists, &b.absent, &b.references, nullptr, 0, 40, t, nullptr, "/nonexistent/c",
                         "/nonexistent/l", 0, nullptr, nullptr, nullptr, 0);
  ASSERT_NE(m, nullptr);
  ASSERT_TRUE(m->concepts_matcher && m->ruxo_matcher);
  EXPECT_EQ(m->concepts_matcher->extractor, nullptr);
  EXPECT_EQ(m->ruxo_matcher->rules, nullptr);
  // Each engine that fails gives two messages, the failed open and then the rule that needs it,
  // with concepts ahead of li.
  std::vector<std::pair<uint32_t, std::string>> want = {
      {0, "/nonexistent/c: cannot open file"},
      {0, "No concepts specified, yet some rules are using concepts"},
      {0, "/nonexistent/l: cannot open file"},
      {0, "No li specified, yet some rules are using li"},
  };
  std::string seen;
  for (size_t i = 0; i < errors.size(); i++) seen += errors[i].second + "\n";
  // Stops before the loop below could index past the captured errors, and prints all of them on a
  // mismatch.
  ASSERT_EQ(errors.size(), want.size()) << seen;
  for (size_t i = 0; i < want.size(); i++) EXPECT_EQ(errors[i], want[i]);
  // Links without engines must be releasable too.
  free_mcat_matcher(m, 0);
  EXPECT_EQ(t->ref_count, 1u);
  t->free(t, 0);
}

}  // namespace
