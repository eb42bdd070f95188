/*
 * Builds small inputs, runs the builders or the automaton union on them, and checks the result by
 * looking terms up, matching texts or walking words. In the dictionary tests a fixture writes the
 * source files and records which pattern each path belongs to; the builder then runs with its
 * temporary directory redirected, and the test compares informations, reported errors and what is
 * left on disk. The union test needs no files: it draws random automata whose final values name
 * rows of one shared table, and compares the union with lists merged independently by sort and
 * unique. Both inputs are walked again after the union, so it must leave them unchanged.
 */
#include "extract/extraction_data/qx_build_classifiers.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "termlookup/classifier/classifier.h"
#include "containers/hash/hash_string.h"
#include "containers/alphabet/alph_o.h"
#include "automata/alph_o_fs/alp_ascii.h"
#include "automata/fsobject/fso_build.h"
#include "automata/fsobject/fsobject.h"
#include "patterns/fpat/fpat.h"
#include "base/array/array_2d.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstrings/d_strings.h"
#include "base/file/dirs.h"
#include "base/static_tables/static_int_lists.h"
#include "scoped_env.h"
#include "scratch_dir.h"
#include "test_support.h"

namespace {

// Ends a row of values. It fits in int32_t, so the signed rows below can store it and be compared
// with it after a cast.
constexpr uint32_t END = 100000001;

// Source files, the text table naming their patterns, and a private TMPDIR
// whose emptiness after each call shows the work files are gone.
struct sources {
  scratch_dir dir;
  scratch_dir tmp;
  // Members are initialised in declaration order, so tmp has to stay above env, whose initialiser
  // reads tmp.path.
  scoped_env env{"TMPDIR", tmp.path.c_str()};
  d_string_array* files = new_d_string_array(4);
  hash_string* texts = new_hash_string(16, 0);
  // Both the next free slot of files and the file count handed to the builders; a test that fills
  // a slot by hand must raise it too.
  uint32_t count = 0;
  ~sources() {
    free_d_string_array(files, 0);
    free_hash_string(texts);
  }
  // Adds a source file of pattern n (none: not in the text table).
  std::string add(const std::string& name, const std::string& body, uint32_t n) {
    std::string p = dir.write(name, body);
    set_d_string_array(files, count++, p.c_str());
    // 100000000 stands for "no pattern": the path is listed in files but not in texts, so the
    // builders that take texts skip the file.
    if (n != 100000000) set_hash_string(texts, p.c_str(), n);
    return p;
  }
  // Every file and directory left under TMPDIR.
  std::vector<std::string> leftovers() const {
    std::vector<std::string> out;
    // Directories still to be listed. Subdirectories are pushed as they are found, so the walk
    // reaches any depth without recursion.
    std::vector<std::string> todo = {tmp.path};
    while (!todo.empty()) {
      std::string d = todo.back();
      todo.pop_back();
      d_strings* dirs = new_d_strings(4);
      d_strings* others = new_d_strings(4);
      list_dir(d.c_str(), dirs, others);
      for (uint32_t i = 0; i < dirs->count; i++) {
        std::string sub = d + "/" + get_d_strings(nullptr, dirs, i);
        // The directory named after the process id directly under TMPDIR may remain, but it is
        // still searched, so anything inside it is reported.
        if (sub != tmp.path + "/" + std::to_string(getpid())) out.push_back(sub);
        todo.push_back(sub);
      }
      for (uint32_t i = 0; i < others->count; i++) out.push_back(d + "/" + get_d_strings(nullptr, others, i));
      free_d_strings(dirs, 0);
      free_d_strings(others, 0);
    }
    return out;
  }
};

// Gives "(none)" when the lookup fails, which keeps an absent term apart from a term whose
// information is empty; the rules test relies on both.
std::string info_of(classifier* c, const char* term) {
  d_string_holder out(64);
  return get_info_string_classifier(out.s, term, nullptr, c) ? out.text() : std::string("(none)");
}

TEST(QxBuildClassifiers, SemanticDictionariesMergeByTerm) {
  capture_errors errors;
  sources s;
  s.add("a.txt", "paris,city\nrome,city\nno comma\n", 100000000);
  s.add("b.txt", "paris,capital\n", 100000000);
  s.add("missing-dir/none.txt", "", 100000000);
  std::string missing = s.dir.file("gone.txt");
  // gone.txt is listed but never written: the build must report it and still return a classifier
  // made from the other files.
  set_d_string_array(s.files, s.count++, missing.c_str());
  classifier* c = combine_classifiers_from_files(s.files, s.count);
  ASSERT_NE(c, nullptr);
  // The informations of a shared term are joined by ","; "capital" comes first although a.txt,
  // listed first, gives "city".
  EXPECT_EQ(info_of(c, "paris"), "capital,city");
  EXPECT_EQ(info_of(c, "rome"), "city");
  EXPECT_EQ(info_of(c, "no comma"), "(none)");
  release_classifier(c, 0);
  ASSERT_GE(errors.size(), 1u);
  // Only the last error is pinned, so other reports may come before it.
  EXPECT_EQ(errors[errors.size() - 1].second, missing + ": cannot open file");
  EXPECT_EQ(s.leftovers(), std::vector<std::string>{});
}

TEST(QxBuildClassifiers, PatternItemsRulesAndFolding) {
  capture_errors errors;
  sources s;
  // One case per line: a key shared with p9, a repeated line that must give its information once,
  // a line without ",", an information holding a "," itself (the key ends at the first one), and a
  // complete condition.
  s.add("p4.txt", "shared,from four\nonly4,x\nonly4,x\nnocomma\ntwo,commas,kept\ncond,__QBIF:{c}:x\n", 4);
  // Neither condition has the full form: the first lacks the closing brace, the second the ":"
  // after it. They write no rule, which is why counter ends at 1 and not 3.
  s.add("p9.txt", "shared,from nine\nopen,__QBUNLESS:{never\nplain,__QBIF:{d}rest\n", 9);
  // Not in the text table, so its "shared" line must not add a third item to that key.
  s.add("unknown.txt", "shared,ignored\n", 100000000);
  std::string rules = s.dir.file("rules.txt");
  uint32_t wrote = 0, counter = 0;
  classifier* c = (classifier*)combine_with_info_classifiers_from_files(&wrote, rules.c_str(), s.files, s.texts,
                                                                        nullptr, nullptr, s.count, 0, 0, &counter);
  ASSERT_NE(c, nullptr);
  // A complete condition is replaced by a reference to its rule: cond's "__QBIF:{c}:x" becomes
  // rule 0 and reads "4:__QBOP1:0:x".
  const std::vector<std::pair<const char*, const char*>> want = {
      {"shared", "4:from four,9:from nine"},
      {"only4", "4:x"},
      {"nocomma", "(none)"},
      {"two", "4:commas,kept"},
      {"cond", "4:__QBOP1:0:x"},
      {"open", ""},
      {"plain", "}rest"},
  };
  for (const auto& [term, info] : want) EXPECT_EQ(info_of(c, term), info) << term;
  release_classifier(c, 0);
  EXPECT_EQ(wrote, 1u);
  EXPECT_EQ(counter, 1u);
  EXPECT_EQ(file_text(rules), "0:0:c\n");

  // The ICLASSIFIER call of the same build folds keys, keeps the information's
  // case and numbers its rules on from the first call's.
  sources t;
  t.add("i6.txt", "NEW YORK,X\nIfTerm,__QBIF:{big}:Y\n", 6);
  // Only the flag is reset; counter stays at 1, so the next rule must be number 1.
  wrote = 0;
  c = (classifier*)combine_with_info_classifiers_from_files(&wrote, rules.c_str(), t.files, t.texts, nullptr,
                                                            nullptr, t.count, 0, 1, &counter);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(info_of(c, "new york"), "6:X");
  // Folding applies to the stored keys, not to the term looked up, so the upper-case spelling
  // misses.
  EXPECT_EQ(info_of(c, "NEW YORK"), "(none)");
  EXPECT_EQ(info_of(c, "ifterm"), "6:__QBOP1:1:Y");
  release_classifier(c, 0);
  EXPECT_EQ(counter, 2u);
  // The rules file is appended to: the line of the first call is still there.
  EXPECT_EQ(file_text(rules), "0:0:c\n1:1:big\n");
  // Each fixture points TMPDIR at its own directory while it lives, so s covers the first call and
  // t the second.
  EXPECT_EQ(s.leftovers(), std::vector<std::string>{});
  EXPECT_EQ(t.leftovers(), std::vector<std::string>{});
  EXPECT_TRUE(errors.empty()) << errors[0].second;
}

TEST(QxBuildClassifiers, PatternDictionaryModeAndFailures) {
  capture_errors errors;
  sources s;
  s.add("p3.txt", "key,a\n", 3);
  std::string rules = s.dir.file("rules.txt");
  uint32_t wrote = 0;
  // fpat_mode is 1, so the untyped result is an fpat here. The only line has no condition, so the
  // rule counter can be null and wrote must stay 0.
  fpat* d = (fpat*)combine_with_info_classifiers_from_files(&wrote, rules.c_str(), s.files, s.texts, nullptr, nullptr,
                                                            s.count, 1, 0, nullptr);
  ASSERT_NE(d, nullptr);
  int_array* positions = new_int_array(8);
  int_array* values = new_int_array(8);
  // The merged keys are framed by "/": only the framed text matches.
  EXPECT_EQ(match_fpat(positions, nullptr, values, "x /key/ y", d, FPAT_MATCH_ALL), 1u);
  EXPECT_EQ(match_fpat(positions, nullptr, values, "key", d, FPAT_MATCH_ALL), 0u);
  free_array(positions);
  free_array(values);
  free_fpat(d, 0);
  EXPECT_EQ(wrote, 0u);
  EXPECT_TRUE(errors.empty());

  // No file gives a line: nothing built, nothing left; an unwritable rules file fails at once.
  sources t;
  t.add("none.txt", "no comma here\n", 2);
  EXPECT_EQ(combine_with_info_classifiers_from_files(&wrote, rules.c_str(), t.files, t.texts, nullptr, nullptr, t.count,
                                                     0, 0, nullptr),
            nullptr);
  std::string bad = t.dir.file("no/such/dir/rules.txt");
  EXPECT_EQ(combine_with_info_classifiers_from_files(&wrote, bad.c_str(), s.files, s.texts, nullptr, nullptr, s.count,
                                                     0, 0, nullptr),
            nullptr);
  // Exactly one error: a build that finds no usable line returns null silently, and only the rules
  // file is reported.
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].second, bad + ": cannot open file for writing");
  // t's TMPDIR was in force for both failing calls, including the one that reads s's files.
  EXPECT_EQ(t.leftovers(), std::vector<std::string>{});
}

// The information texts of every entry of every match of text.
std::multiset<std::string> regex_items(fpat* d, const char* text) {
  // A multiset, because overlapping matches may give the same information more than once and the
  // tests count them.
  std::multiset<std::string> out;
  int_array* positions = new_int_array(8);
  int_array* values = new_int_array(8);
  d_string_holder info(32);
  uint32_t n = match_fpat(positions, nullptr, values, text, d, FPAT_MATCH_ALL);
  for (uint32_t i = 0; i < n; i++) {
    // A match carries a row number; the row lists entry numbers, and each entry's information is
    // the "N:info" text collected here.
    uint32_t v = (uint32_t)get_int_array(values, i);
    EXPECT_LT(v, d->nb_value_lists);
    // EXPECT_LT does not stop the test, so the loop repeats the bound to keep a bad row number
    // from being read.
    for (uint32_t j = 0; v < d->nb_value_lists; j++) {
      uint32_t k = get_static_int_lists(d->value_lists, v, j);
      if (k == END || k == 100000000) break;
      if (get_info_fpat(info.s, k, d)) out.insert(info.text());
    }
  }
  free_array(positions);
  free_array(values);
  return out;
}

TEST(QxBuildClassifiers, RegularExpressionDictionaries) {
  capture_errors errors;
  sources s;
  // The first line is a header and gives no entry. "a,b,4" is cut at its last ",", so the
  // expression is "a,b" and the information "4".
  s.add("r5.txt", "__REGEX__,head\nab+c,one\na,b,4\nfoo,same\n", 5);
  s.add("r7.txt", "foo,same\nfoo,same\n", 7);
  s.add("r8.txt", "x[yz]+,last\n", 8);
  fpat* d = build_simple_regex_fpat_qx_data(s.files, s.texts, s.count, 0);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(regex_items(d, "abbbc"), (std::multiset<std::string>{"5:one"}));
  EXPECT_EQ(regex_items(d, "a,b"), (std::multiset<std::string>{"5:4"}));
  EXPECT_EQ(regex_items(d, "foo"), (std::multiset<std::string>{"5:same", "7:same"}));
  EXPECT_EQ(regex_items(d, "__REGEX__"), (std::multiset<std::string>{}));
  EXPECT_EQ(regex_items(d, "xzy"), (std::multiset<std::string>{"8:last", "8:last"}));  // "xz" and "xzy"
  // One entry per line and an empty text after the last.
  ASSERT_NE(d->values, nullptr);
  // The line repeated in r7 counts once, leaving five: ab+c, "a,b", foo of 5, foo of 7 and x[yz]+.
  // The empty text makes six and sits at index 5.
  EXPECT_EQ(d->values->nb_infos, 6u);
  d_string_holder last(8);
  EXPECT_EQ(get_info_fpat(last.s, 5, d), 1);
  EXPECT_EQ(last.text(), "");
  free_fpat(d, 0);
  EXPECT_TRUE(errors.empty());

  // Case folding, and a header line that is an ordinary entry when it is not first.
  sources t;
  t.add("i.txt", "Hello,h\n__REGEX__,late\n", 2);
  d = build_simple_regex_fpat_qx_data(t.files, t.texts, t.count, 1);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(regex_items(d, "hello"), (std::multiset<std::string>{"2:h"}));
  EXPECT_EQ(regex_items(d, "__regex__"), (std::multiset<std::string>{"2:late"}));
  free_fpat(d, 0);

  // Nothing compiles: no dictionary, the expression reported, nothing left.
  sources u;
  u.add("bad.txt", "a(b,x\n", 3);
  errors.clear();
  EXPECT_EQ(build_simple_regex_fpat_qx_data(u.files, u.texts, u.count, 0), nullptr);
  ASSERT_GE(errors.size(), 1u);
  EXPECT_EQ(errors[errors.size() - 1].second, "Failed to parse regular expression \"a(b\"");
  EXPECT_EQ(s.leftovers(), std::vector<std::string>{});
  EXPECT_EQ(u.leftovers(), std::vector<std::string>{});
}

// ---- union with list-valued finals

struct letters {
  // Holds its own reference, so the alphabet stays alive while the automata of a round use it.
  alph_o* a = new_alph_o_ascii(0);
  letters() { add_ref_alph_o(a); }
  ~letters() { release_alph_o(a, 0); }
};

// A random deterministic automaton over "abc" whose finals take values first .. first + 4.
fsobject* random_dfa(alph_o* a, std::mt19937& rng, uint32_t first) {
  fsobject* f = new_fso_from_alphs(1, &a, 1);
  // At least one state, since walks start at state 0.
  uint32_t n = 1 + rng() % 5;
  for (uint32_t s = 0; s < n; s++) f->addState(f);
  for (uint32_t s = 0; s < n; s++) {
    // At most one transition per state and letter keeps the automaton deterministic; about a third
    // are left out, so words can also fail half-way.
    for (uint32_t c = 'a'; c <= 'c'; c++)
      if (rng() % 3 != 0) {
        uint32_t label = c, to = rng() % n;
        f->addTrans(f, s, &label, to);
      }
    // first must be at least 1, because value 0 means "not final". With first 6 the values are 6
    // to 10, naming rows 5 to 9.
    if (rng() % 2) f->setStateType(f, s, first + rng() % 5);
  }
  return f;
}

// Follows word from state 0 and returns the value of the state reached: 0 when that state is not
// final or a letter has no transition.
uint32_t value_of(fsobject* f, const std::string& word) {
  uint32_t s = 0;
  fso_iter* it = f->getTransX(f);
  for (unsigned char ch : word) {
    uint32_t next = 100000000, hits = 0;
    for (fso_iter* t = f->firstTransX(f, it, s); t; t = f->nextTransX(f, t))
      if (f->labelX(f, t, 0) == ch) {
        next = f->arrStateX(f, t);
        hits++;
      }
    EXPECT_LE(hits, 1u);  // deterministic
    if (next == 100000000) {
      f->freeTransX(f, it);
      return 0;
    }
    s = next;
  }
  f->freeTransX(f, it);
  return f->stateType(f, s);
}

std::vector<int32_t> row_of(int_array_2d* t, uint32_t r) {
  std::vector<int32_t> out;
  const int32_t* p = get_row_items_int_array_2d(t, r);
  while (p && *p != (int32_t)END) out.push_back(*p++);
  return out;
}

TEST(QxBuildClassifiers, UnionWithListsAcceptsTheUnionWithMergedLists) {
  capture_errors errors;
  // A fixed seed makes each run draw the same automata, so a failing round can be repeated.
  std::mt19937 rng(6510);
  std::vector<std::string> words = {""};
  // The list grows while it is walked, hence the index: push_back may move the elements. It ends
  // with all 1093 words of length 0 to 6.
  for (size_t i = 0; i < words.size(); i++)
    if (words[i].size() < 6)
      for (char c : std::string("abc")) words.push_back(words[i] + c);
  for (int round = 0; round < 50; round++) {
    letters l;
    // Rows 0-9: A's values name rows 0-4, B's rows 5-9; rows 0 and 5 overlap.
    int_array_2d* t = new_array_2d(16);
    const std::vector<std::vector<int32_t>> base = {{1, 3}, {2}, {4}, {1, 2}, {0},
                                                    {3, 7}, {2}, {5}, {1}, {6, 9}};
    for (uint32_t r = 0; r < base.size(); r++) {
      for (uint32_t i = 0; i < base[r].size(); i++) set_int_array_2d(t, r, i, base[r][i]);
      set_int_array_2d(t, r, (uint32_t)base[r].size(), (int32_t)END);
    }
    // Goes in as the number of rows filled and comes back raised by the rows the union appended to
    // t.
    uint32_t rows = (uint32_t)base.size();
    fsobject* a = random_dfa(l.a, rng, 1);
    fsobject* b = random_dfa(l.a, rng, 6);
    fsobject* u = union_with_lists_fso(a, b, t, &rows);
    ASSERT_NE(u, nullptr);
    for (const std::string& w : words) {
      uint32_t va = value_of(a, w), vb = value_of(b, w);
      std::vector<int32_t> want;
      // Value v names row v - 1. A value 1 with B value 6 joins {1,3} and {3,7}, so the union's
      // row must be {1,3,7}.
      if (va) want = base[va - 1];
      if (vb)
        for (int32_t x : base[vb - 1]) want.push_back(x);
      std::sort(want.begin(), want.end());
      want.erase(std::unique(want.begin(), want.end()), want.end());
      uint32_t vu = value_of(u, w);
      // No base row is empty, so an empty list means that neither automaton accepts the word.
      if (want.empty()) {
        EXPECT_EQ(vu, 0u) << w;
        continue;
      }
      // Must stop the test at 0: vu - 1 would wrap round below.
      ASSERT_GT(vu, 0u) << w;
      ASSERT_LE(vu, rows);
      EXPECT_EQ(row_of(t, vu - 1), want) << "round " << round << " word " << w;
    }
    // Rows are never repeated.
    std::set<std::vector<int32_t>> seen;
    // A merged list equal to an existing row must reuse it: {1,2} with {1} gives {1,2}, which is
    // row 3 already.
    for (uint32_t r = 0; r < rows; r++) seen.insert(row_of(t, r));
    EXPECT_EQ(seen.size(), (size_t)rows - 1);  // rows 1 and 6 were equal from the start
    // The union does not take over its inputs, so all three are released here.
    release_or_destroy_fso(a);
    release_or_destroy_fso(b);
    release_or_destroy_fso(u);
    free_int_array_2d(t);
  }
  EXPECT_TRUE(errors.empty());
}

}  // namespace
