/*
 * Checks how compounds are split and looked up, using small dictionaries assembled in memory.
 * fixture_words builds the word automaton and fixture_mdic joins it to a code table; a test may
 * then hang classifiers, a split table or a transducer on the dictionary before its first lookup.
 * Expected results mostly sit in tables of words that run through one scratch pool per test, so
 * leftovers of one lookup would show up in the next. The search is tested first by itself, then
 * through the Germanic lookups and the root lookups, and the last tests cover allocation and
 * threads.
 */
#include "morphology/mdic/mdic_compound.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <thread>
#include <vector>

#include "at_l13_words.h"
#include "counting_hooks.h"
#include "entry_fixture.h"
#include "termlookup/classifier/classifier.h"
#include "containers/alphabet/alph_o.h"
#include "automata/alph_o_fs/alp_ascii.h"
#include "automata/at_dir_13/at_dir_13.h"
#include "automata/at_l13/at_l13.h"
#include "automata/fsobject/fso_build.h"
#include "automata/fsobject/fsobject.h"
#include "memory/mem/mem.h"
#include "morphology/mdic/mdic.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "scratch_dir.h"
#include "test_support.h"

namespace {

typedef std::vector<std::string> strings;

// Codes of the fixture: 0 ":N", 1 ":Nm" (compound members), 2 "2:V", 3 "3:V"
// (more letters than its word has), 4 two analyses.
const char CODES[] = "5\n100\n:N\n:Nm\n2:V\n3:V\n:N,:X\n";

// The state a path of labels leads to from state 0 (created when missing).
uint32_t state_of(at_l13* a, const std::string& path) {
  // Walks path from state 0 and creates whatever is missing, so it can name an existing state or
  // build a new branch. The inner scan does not stop at a match: if a state had two transitions
  // with the same label, the later one in the list would win.
  uint32_t s = 0;
  for (unsigned char c : path) {
    uint32_t next = UINT32_MAX;
    for (at_l13_trans* t = a->states[s].first; t; t = t->next)
      if (label_of_trans_at_l13(t->word) == c) next = arr_state_of_trans_at_l13(t->word);
    if (next == UINT32_MAX) {
      // The return value less one is used as the index of the new state, so it is taken as a count
      // of states.
      next = add_state_atl13(a) - 1;
      add_trans_at_l13(a, s, c, next);
    }
    s = next;
  }
  return s;
}

struct fixture_options {
  bool compounds = true;  // "#" and "@" transitions
  bool members = false;   // a "!" part holding compound members
};

// The word automaton of the fixture as an at_dir_13 behind an FSO. Values are
// 1 + code. "#" ends a part after haus, boot, ab- and arbeit@s; "@s" links
// arbeit to the next part; behind "!" zimmer and boot are compound members.
fsobject* fixture_words(const fixture_options& o) {
  at_l13* a = init_at_l13(100);
  // The value picks the code after subtracting 1: "laufen" has 3, so code 2 "2:V", which takes two
  // letters off and leaves "lauf"; "zimmer" has 5, so code 4 with its two analyses.
  const std::pair<const char*, uint32_t> words[] = {
      {"haus", 1}, {"tür", 1},   {"boot", 1},   {"hausboot", 1}, {"arbeit", 1},
      {"zimmer", 5}, {"ab-", 1}, {"laufen", 3}, {"xy", 4},
  };
  for (const auto& w : words) add_word_at_l13(a, w.first, w.second);
  if (o.compounds) {
    // Value 0 gives the linked form no code of its own, which is why the tables below expect
    // "arbeit@s:PREFIX" for it and not an analysis.
    add_word_at_l13(a, "arbeit@s", 0);
    // The "#" transitions lead back to state 0, so after a part any listed word can follow. "tür"
    // and "zimmer" get none and can therefore stand only at the end of a compound: "türhaus" has
    // no path.
    for (const char* part : {"haus", "boot", "ab-", "arbeit@s"}) add_trans_at_l13(a, state_of(a, part), '#', 0);
  }
  if (o.members) {
    // Value 2 selects code 1, ":Nm", so an analysis taken from behind "!" can be told from the
    // ":N" of the plain entry.
    add_word_at_l13(a, "!zimmer", 2);
    add_word_at_l13(a, "!boot", 2);
  }
  // The packed automaton has to stand by itself, because the editable one is released before the
  // packed one is used.
  at_dir_13* d = at_l13_to_at_dir_13(a, nullptr, 0);
  release_at_l13(a, 0);
  return d ? fso_from_at_dir_13(d) : nullptr;
}

mdic* fixture_mdic(const fixture_options& o = {}) {
  fsobject* words = fixture_words(o);
  if (!words) return nullptr;
  // The size leaves out the terminating NUL of the array, so the reader meets the end of the
  // stream right after the last line.
  FILE* codes = fmemopen((void*)CODES, sizeof CODES - 1, "rb");
  mdic* d = new_from_cod_mdic(words, codes, nullptr);
  fclose(codes);
  if (d && o.members) {
    // What reading a dictionary derives: the arrival of "!" from state 0.
    alignas(8) uint8_t frame[64] = {};
    // The buffer on the stack serves as the iterator's storage. The iterator is null when state 0
    // has no "!" transition, and then the flag stays 0.
    fso_iter* it = words->firstTransLetX(words, (fso_iter*)frame, 0, '!', 0);
    d->member_flag = it != nullptr;
    d->member_state = it ? words->arrStateX(words, it) : 0;
  }
  return d;
}

// A classifier of 'term,information' lines.
classifier* info_classifier(const scratch_dir& dir, const std::string& name, const std::string& lines) {
  return scan_info_in_filename_for_string(dir.write(name, lines).c_str(), '/', ',', 0);
}

// A split table: each word with its value.
at_dir_13* split_table(std::initializer_list<std::pair<const char*, uint32_t>> entries) {
  // Same route as the word automaton, from editable to packed. What a value means is described
  // where the tables are used.
  at_l13* a = init_at_l13(100);
  for (const auto& e : entries) add_word_at_l13(a, e.first, e.second);
  at_dir_13* d = at_l13_to_at_dir_13(a, nullptr, 0);
  release_at_l13(a, 0);
  return d;
}

// The entries of a list of NUL-terminated strings.
strings entries(const d_string* list) {
  strings out;
  // Steps over each string and its NUL: "haus" and "boot" with their NULs have a length of 10, and
  // i goes 0, 5, 10. A list of length 0 gives no entries, which is what the failing lookups are
  // expected to leave.
  for (uint64_t i = 0; i < list->len;) {
    std::string e(list->buf + i);
    i += e.size() + 1;
    out.push_back(e);
  }
  return out;
}

// Frees the pool when the scope ends, also when a failed ASSERT returns early from the test. A
// pool must not be shared between threads, since a search clears and refills its heap and arrays.
struct pool_holder {
  mrph_scratch_pool* p = new_mrph_scratch_pool();
  ~pool_holder() { free_mrph_scratch_pool(p, 0); }
};

// Releases the dictionary at the end of the scope. A test that has to release it earlier sets d to
// null afterwards, so that it is not released twice.
struct mdic_holder {
  mdic* d;
  explicit mdic_holder(mdic* dic) : d(dic) {}
  ~mdic_holder() { free_mdic(d, 0); }
};

// The shape shared by the full lookup in slot 874 and the words-only lookup in slot 875; the last
// argument is the expand switch.
typedef uint32_t (*germanic_fn)(d_string*, d_string*, const char*, mdic*, mrph_scratch_pool*, uint32_t);

struct split {
  uint32_t n;
  strings parts, analyses;
};

// lookup_germanic_mdic through its slot, outputs filled with junk first.
split germanic(mdic* d, mrph_scratch_pool* pool, const char* word, uint32_t expand = 1) {
  d_string_holder parts, analyses;
  // A lookup that appended to its outputs, or left them alone on failure, would leave "junk" in
  // the lists and fail the comparison.
  set_d_string(parts.s, "junk");
  set_d_string(analyses.s, "junk");
  uint32_t n = slot_fn<germanic_fn>(874)(parts.s, analyses.s, word, d, pool, expand);
  return {n, entries(parts.s), entries(analyses.s)};
}

// ---- the search

TEST(SegmentCompoundMdic, PathsLabelsAndStates) {
  capture_errors errors;
  mdic_holder dic(fixture_mdic());
  ASSERT_NE(dic.d, nullptr);
  fsobject* words = dic.d->words;
  pool_holder pool;
  d_string_holder out;
  int_array* states = new_int_array(4);
  // The search returns the best path popped, not the shortest one. For "hausboot" the listed word
  // would end at 8 * -0.05 = -0.40, while "haus#boot" ends at -0.40 + 0.10 = -0.30 and is popped
  // first. "haus" stays whole because a record that has read the whole word in a final state is
  // returned before its "#" step is pushed.
  struct {
    const char* word;
    const char* path;
    uint32_t parts;
  } cases[] = {
      {"haustür", "haus#tür", 2},
      {"arbeitszimmer", "arbeit@s#zimmer", 3},
      {"hausboothaus", "haus#boot#haus", 3},
      {"haus", "haus", 1},
      // Compound steps earn score: a listed compound is split all the same.
      {"hausboot", "haus#boot", 2},
  };
  for (const auto& c : cases) {
    uint32_t parts = 0;
    ASSERT_EQ(segment_compound_mdic(out.s, &parts, states, c.word, 0, words, pool.p), 1u) << c.word;
    EXPECT_EQ(out.text(), c.path);
    // The count is the number of "#" and "@" steps plus one, so "arbeit@s#zimmer" has 3 here
    // although the Germanic lookup reports 2 parts. The state of the path's end is stored at index
    // count - 1, after those of the compound steps.
    EXPECT_EQ(parts, c.parts);
    // Each compound step arrives somewhere; the last state is final.
    uint32_t last = (uint32_t)get_int_array(states, parts - 1);
    EXPECT_NE(words->stateType(words, last), 0u) << c.word;
  }
  uint32_t parts = 0;
  ASSERT_EQ(segment_compound_mdic(out.s, &parts, states, "haustür", 0, words, pool.p), 1u);
  EXPECT_EQ(get_int_array(states, 0), 0);  // "#" leads back to state 0

  // Failures leave the outputs alone.
  set_d_string(out.s, "kept");
  parts = 77;
  // One word for each way to fail: a letter left over after a word, a part that has no "#"
  // transition, a hyphen the automaton does not know at that place, and a "#" in the input, which
  // is read as a letter and finds no transition from state 0. The path is written out only after a
  // search succeeds, so the outputs keep their values.
  for (const char* word : {"hausx", "türhaus", "ha-ustür", "#haus"}) {
    EXPECT_EQ(segment_compound_mdic(out.s, &parts, states, word, 0, words, pool.p), 0u) << word;
    EXPECT_EQ(out.text(), "kept");
    EXPECT_EQ(parts, 77u);
  }
  free_array(states);
  EXPECT_TRUE(errors.empty());
}

TEST(SegmentCompoundMdic, NoPartBreakFromTheInitialStateButLinksFromAny) {
  capture_errors errors;
  // 0 -#-> 1 -a-> 2 (final) and 0 -@-> 3 -b-> 4 (final); 4 -@-> 4 is a cycle.
  at_l13* a = init_at_l13(10);
  for (int i = 0; i < 5; i++) add_state_atl13(a);
  add_trans_at_l13(a, 0, '#', 1);
  add_trans_at_l13(a, 1, 'a', 2);
  add_trans_at_l13(a, 0, '@', 3);
  add_trans_at_l13(a, 3, 'b', 4);
  // Each lap of this loop would earn 0.1 without reading a letter and so outrank the other open
  // steps. The search drops such a step because its arrival already occurs among the compound
  // steps at the same position.
  add_trans_at_l13(a, 4, '@', 4);
  a->states[2].value = 1;
  a->states[4].value = 1;
  fsobject* fso = fso_from_at_l13(a);
  pool_holder pool;
  d_string_holder out;
  int_array* states = new_int_array(4);
  uint32_t parts = 0;
  // "a" could be read only over the "#" out of state 0, and the search takes "#" steps from other
  // states only.
  EXPECT_EQ(segment_compound_mdic(out.s, &parts, states, "a", 0, fso, pool.p), 0u);
  // The "@" step is not barred from state 0. One compound step makes two parts: states holds its
  // arrival, 3, followed by the state where the path ends, 4.
  ASSERT_EQ(segment_compound_mdic(out.s, &parts, states, "b", 0, fso, pool.p), 1u);
  EXPECT_EQ(out.text(), "@b");
  EXPECT_EQ(parts, 2u);
  EXPECT_EQ(get_int_array(states, 0), 3);
  EXPECT_EQ(get_int_array(states, 1), 4);
  // The "@" loop on a final state ends: nothing reads "bb".
  EXPECT_EQ(segment_compound_mdic(out.s, &parts, states, "bb", 1, fso, pool.p), 0u);
  free_array(states);
  fso->releaseFSO(fso, 0);
}

TEST(SegmentCompoundMdic, WordsWithExponentiallyManyCutsEnd) {
  capture_errors errors;
  // Every run of "a" splits into "a" and "aa" parts in Fibonacci-many ways;
  // the trailing "x" makes each of them fail.
  at_l13* a = init_at_l13(10);
  add_word_at_l13(a, "a", 1);
  add_word_at_l13(a, "aa", 1);
  // With both parts leading back to state 0, a run of letters can be cut at any position.
  add_trans_at_l13(a, state_of(a, "a"), '#', 0);
  add_trans_at_l13(a, state_of(a, "aa"), '#', 0);
  fsobject* fso = fso_from_at_l13(a);
  pool_holder pool;
  d_string_holder out;
  int_array* states = new_int_array(4);
  uint32_t parts = 0;
  std::string word(200, 'a');
  // No path gets past the "x", so the search has to give up by itself: a full heap drops further
  // steps, and the number of expansions is capped.
  EXPECT_EQ(segment_compound_mdic(out.s, &parts, states, (word + "x").c_str(), 0, fso, pool.p), 0u);
  // A part "a" with its cut scores -0.05 + 0.10 = +0.05, while "aa" with its cut scores -0.10 +
  // 0.10 = 0. The search therefore keeps cutting after single letters: 199 "#" steps, thus 200
  // parts.
  ASSERT_EQ(segment_compound_mdic(out.s, &parts, states, word.c_str(), 0, fso, pool.p), 1u);
  EXPECT_EQ(parts, 200u);  // "a" parts first: each cut earns score
  free_array(states);
  fso->releaseFSO(fso, 0);
  EXPECT_TRUE(errors.empty());
}

// ---- the Germanic lookups

TEST(LookupGermanicMdic, FrontEndAndAnalyses) {
  capture_errors errors;
  mdic_holder plain(fixture_mdic());
  mdic_holder members(fixture_mdic({true, true}));
  // Without "#" and "@" transitions, what is still split in this dictionary is split at the hyphen
  // and not by the search.
  mdic_holder flat(fixture_mdic({false, false}));
  ASSERT_TRUE(plain.d && members.d && flat.d);
  ASSERT_EQ(members.d->member_flag, 1u);
  pool_holder pool;
  // A part for which no analysis is found is expected back with a tag: ":PREFIX" when another part
  // follows, ":SUFFIX" when it is the last. With members, "tür" becomes "tür:SUFFIX" because it is
  // a plain word but not listed behind "!", while "haus" in front is still looked up among the
  // plain words.
  struct {
    mdic* d;
    const char* word;
    strings parts, analyses;
  } cases[] = {
      // A listed word is one part, whatever compound paths it also has.
      {plain.d, "hausboot", {"hausboot"}, {"hausboot:N"}},
      {plain.d, "Haus", {"haus"}, {"haus:N"}},  // the character map lower-cases
      {plain.d, "haustür", {"haus", "tür"}, {"haus:N", "tür:N"}},
      {plain.d, "arbeitszimmer", {"arbeit@s", "zimmer"}, {"arbeit@s:PREFIX", "zimmer:N,zimmer:X"}},
      // Two known words joined by "-": two parts, up to the next "-".
      {flat.d, "haus-tür", {"haus", "tür"}, {"haus:N", "tür:N"}},
      {plain.d, "haus-boot", {"haus", "boot"}, {"haus:N", "boot:N"}},
      {flat.d, "haustür", {}, {}},
      // The first "-" from position 3 on goes before the search; earlier ones stay.
      {plain.d, "hau-stür", {"haus", "tür"}, {"haus:N", "tür:N"}},
      {plain.d, "ab-haus", {"ab-", "haus"}, {"ab-:N", "haus:N"}},
      {plain.d, "ha-ustür", {}, {}},
      {plain.d, "-haustür", {}, {}},
      {plain.d, "hausxyz", {}, {}},
      // Later parts are looked up among the compound members.
      {members.d, "arbeitszimmer", {"arbeit@s", "zimmer"}, {"arbeit@s:PREFIX", "zimmer:Nm"}},
      {members.d, "haustür", {"haus", "tür"}, {"haus:N", "tür:SUFFIX"}},
      {members.d, "hausboot", {"hausboot"}, {"hausboot:N"}},
  };
  for (const auto& c : cases) {
    split s = germanic(c.d, pool.p, c.word);
    // The return value is the number of parts, and 0 goes together with two empty lists.
    EXPECT_EQ(s.n, c.parts.size()) << c.word;
    EXPECT_EQ(s.parts, c.parts) << c.word;
    EXPECT_EQ(s.analyses, c.analyses) << c.word;
  }
  EXPECT_TRUE(errors.empty());
}

TEST(LookupGermanicMdic, SplitTableCutsOnlyWhenExpanding) {
  capture_errors errors;
  mdic_holder dic(fixture_mdic());
  ASSERT_NE(dic.d, nullptr);
  // hausboot cut after 4; zimmer after 2 and 4 (positions from the part's
  // start); for haus a digit that does not move forward ends the cuts.
  dic.d->split_table = split_table({{"hausboot", 4}, {"zimmer", 402}, {"haus", 303}});
  ASSERT_NE(dic.d->split_table, nullptr);
  pool_holder pool;
  // Cuts apply to listed words and to the parts of a compound alike. "zimmer" with 402 comes out
  // as "zi", "mm", "er", and "haus" with 303 as "hau" and "s". Each piece is then looked up like a
  // part: "haus" and "boot" are found, while "s" is tagged ":PREFIX" since "tür" follows it.
  struct {
    const char* word;
    uint32_t expand;
    strings parts, analyses;
  } cases[] = {
      {"hausboot", 1, {"haus", "boot"}, {"haus:N", "boot:N"}},
      {"hausboot", 0, {"hausboot"}, {"hausboot:N"}},
      {"arbeitszimmer", 1, {"arbeit@s", "zi", "mm", "er"}, {"arbeit@s:PREFIX", "zi:PREFIX", "mm:PREFIX", "er:SUFFIX"}},
      {"haustür", 1, {"hau", "s", "tür"}, {"hau:PREFIX", "s:PREFIX", "tür:N"}},
      {"haustür", 0, {"haus", "tür"}, {"haus:N", "tür:N"}},
  };
  for (const auto& c : cases) {
    split s = germanic(dic.d, pool.p, c.word, c.expand);
    EXPECT_EQ(s.n, c.parts.size()) << c.word;
    EXPECT_EQ(s.parts, c.parts) << c.word << " " << c.expand;
    EXPECT_EQ(s.analyses, c.analyses) << c.word << " " << c.expand;
  }
}

TEST(LookupGermanicMdic, ExpansionClassifiersWidenPartsWhenExpanding) {
  capture_errors errors;
  scratch_dir dir;
  mdic_holder dic(fixture_mdic());
  ASSERT_NE(dic.d, nullptr);
  // "zimmer" is in both classifiers with different answers, and the expected "raum" shows that the
  // first one wins. A ":" in the information separates several parts, as in "haus:boot".
  dic.d->expansion1 = info_classifier(dir, "first", "zimmer,raum\n");
  dic.d->expansion2 = info_classifier(dir, "second", "hausboot,haus:boot\nzimmer,kammer\n");
  // The split table gives way to the expansion classifiers.
  dic.d->split_table = split_table({{"hausboot", 2}});
  // The split table would cut "hausboot" after 2, into "ha" and "usboot". The expected "haus" and
  // "boot" can thus come only from the classifier.
  ASSERT_TRUE(dic.d->expansion1 && dic.d->expansion2 && dic.d->split_table);
  pool_holder pool;
  struct {
    const char* word;
    uint32_t expand;
    strings parts, analyses;
  } cases[] = {
      {"hausboot", 1, {"haus", "boot"}, {"haus:N", "boot:N"}},
      {"hausboot", 0, {"hausboot"}, {"hausboot:N"}},
      {"arbeitszimmer", 1, {"arbeit@s", "raum"}, {"arbeit@s:PREFIX", "raum:SUFFIX"}},
      {"arbeitszimmer", 0, {"arbeit@s", "zimmer"}, {"arbeit@s:PREFIX", "zimmer:N,zimmer:X"}},
  };
  for (const auto& c : cases) {
    split s = germanic(dic.d, pool.p, c.word, c.expand);
    EXPECT_EQ(s.parts, c.parts) << c.word << " " << c.expand;
    EXPECT_EQ(s.analyses, c.analyses) << c.word << " " << c.expand;
  }
  EXPECT_TRUE(errors.empty());
}

TEST(LookupGermanicMdic, PrefixClassifiersAndPartNormalizer) {
  capture_errors errors;
  scratch_dir dir;
  pool_holder pool;
  {
    // Without a second prefix classifier the first is not consulted.
    mdic_holder dic(fixture_mdic());
    // The forms are keyed as the search writes them, so the entry is "arbeit@s" with its link sign
    // and not "arbeits".
    dic.d->prefix1 = info_classifier(dir, "p1", "arbeit@s,work\nhaus,house\n");
    EXPECT_EQ(germanic(dic.d, pool.p, "arbeitszimmer").analyses, (strings{"arbeit@s:PREFIX", "zimmer:N,zimmer:X"}));
    // With it, both are consulted before the dictionary, the first one first,
    // and never for the last part.
    dic.d->prefix2 = info_classifier(dir, "p2", "arbeit@s,labour\nhaus,home\ntür,door\n");
    // Both classifiers know "arbeit@s"; "work" from the first hides "labour" from the second.
    EXPECT_EQ(germanic(dic.d, pool.p, "arbeitszimmer").analyses, (strings{"work:PREFIX", "zimmer:N,zimmer:X"}));
    // "tür" has an entry in the second classifier, yet as the last part it keeps its dictionary
    // analysis.
    EXPECT_EQ(germanic(dic.d, pool.p, "haustür").analyses, (strings{"house:PREFIX", "tür:N"}));
    EXPECT_EQ(germanic(dic.d, pool.p, "tür").analyses, (strings{"tür:N"}));
  }
  {
    // A part normalizer gives the form to look up; the dictionary then comes
    // before the prefix classifiers, and an unknown form is tagged as it is.
    mdic_holder dic(fixture_mdic());
    // The normalizer also applies to the last part: "zimmer" becomes "raum", which the dictionary
    // does not list, so it ends up as "raum:SUFFIX".
    dic.d->part_normalizer = info_classifier(dir, "norm", "arbeit@s,arbeit\nzimmer,raum\n");
    dic.d->prefix2 = info_classifier(dir, "p2b", "haus,home\n");
    EXPECT_EQ(germanic(dic.d, pool.p, "arbeitszimmer").analyses, (strings{"arbeit:N", "raum:SUFFIX"}));
    // The normalizer has no entry for "haus", which is then looked up unchanged. The dictionary
    // finds it, so "home" from the prefix classifier is not used.
    EXPECT_EQ(germanic(dic.d, pool.p, "haustür").analyses, (strings{"haus:N", "tür:N"}));
    EXPECT_EQ(germanic(dic.d, pool.p, "hausboot").analyses, (strings{"hausboot:N"}));
  }
}

TEST(LookupGermanicMdic, NormalizingTransducerRewritesBeforeTheCharacterMap) {
  capture_errors errors;
  mdic_holder dic(fixture_mdic());
  ASSERT_NE(dic.d, nullptr);
  // A transducer rewriting "Xaus" to "haus" (and nothing else); its
  // alphabets outlive it.
  alph_o* bands[2] = {new_alph_o_ascii('0'), new_alph_o_ascii('0')};
  fsobject* t = new_fso_from_alphs(2, bands, 1);
  ASSERT_NE(t, nullptr);
  const char* in = "Xaus";
  const char* out = "haus";
  // Four letter pairs need five states in a row, 0 to 4.
  for (int i = 0; i < 5; i++) t->addState(t);
  for (uint32_t i = 0; i < 4; i++) {
    // One label for each of the two tapes, what is read and what is written. The casts to uint8_t
    // keep a char from turning into a huge label where char is signed.
    uint32_t labels[2] = {(uint8_t)in[i], (uint8_t)out[i]};
    t->addTrans(t, i, labels, i + 1);
  }
  // Only the state after the fourth pair accepts, so the transducer rewrites the complete word or
  // rejects it.
  t->setStateType(t, 4, 1);
  dic.d->normalizer = t;
  pool_holder pool;
  EXPECT_EQ(germanic(dic.d, pool.p, "Xaus").parts, (strings{"haus"}));
  EXPECT_EQ(germanic(dic.d, pool.p, "haustür").parts, (strings{"haus", "tür"}));  // rejected: taken as it is
  // The transducer rejects "Haus", which is then searched with its capital, and no path starts
  // with "H".
  EXPECT_EQ(germanic(dic.d, pool.p, "Haus").n, 0u);  // no character map with a transducer
  // The dictionary goes first, and the transducer with it, because the alphabets released below
  // are still used by the transducer until then.
  free_mdic(dic.d, 0);
  // The holder's destructor still runs at the end of the test and must not release the dictionary
  // again.
  dic.d = nullptr;
  for (alph_o* a : bands) release_alph_o(a, a->owner);
  EXPECT_TRUE(errors.empty());
}

TEST(LookupGermanicMdic, WordsOnlyJoinsLemmas) {
  capture_errors errors;
  mdic_holder plain(fixture_mdic());
  mdic_holder members(fixture_mdic({true, true}));
  ASSERT_TRUE(plain.d && members.d);
  pool_holder pool;
  auto words_only = slot_fn<germanic_fn>(875);
  // The second output holds one text here: the lemmas of the parts joined by "#". "laufen" gives
  // "lauf" because its code removes two letters, and "arbeit@s", which has no entry, stands for
  // itself. The return value still counts parts.
  struct {
    mdic* d;
    const char* word;
    uint32_t n;
    const char* lemmas;
  } cases[] = {
      {plain.d, "haustür", 2, "haus#tür"},   {plain.d, "arbeitszimmer", 2, "arbeit@s#zimmer"},
      {plain.d, "laufen", 1, "lauf"},        {members.d, "haustür", 2, "haus#tür"},
      {plain.d, "hausxyz", 0, ""},
  };
  d_string_holder parts, lemmas;
  for (const auto& c : cases) {
    set_d_string(parts.s, "junk");
    set_d_string(lemmas.s, "junk");
    EXPECT_EQ(words_only(parts.s, lemmas.s, c.word, c.d, pool.p, 1), c.n) << c.word;
    EXPECT_EQ(lemmas.text(), c.lemmas) << c.word;
    EXPECT_EQ(entries(parts.s).size(), c.n) << c.word;
  }
}

TEST(LookupWordOrCompoundMdic, LeadingPartsHeadTheLastPartsAnalyses) {
  capture_errors errors;
  mdic_holder dic(fixture_mdic());
  ASSERT_NE(dic.d, nullptr);
  pool_holder pool;
  d_string_holder out;
  EXPECT_EQ(lookup_word_or_compound_mdic(out.s, "haustür", dic.d, pool.p), 0u);  // no compound switch
  dic.d->compound_switch = 1;
  // The leading parts are joined without "#" and put before each analysis of the last part. The
  // result counts analyses, not parts: "arbeitszimmer" gives 2 because "zimmer" has two analyses,
  // while "hausboothaus" with three parts gives 1.
  struct {
    const char* word;
    uint32_t n;
    const char* out;
  } cases[] = {
      {"haus", 1, "haus:N"},
      {"haustür", 1, "haustür:N"},
      {"arbeitszimmer", 2, "arbeit@szimmer:N,arbeit@szimmer:X"},
      {"hausboothaus", 1, "hausboothaus:N"},
      {"hausxyz", 0, ""},
  };
  for (const auto& c : cases) {
    reset_d_string(out.s);
    EXPECT_EQ(lookup_word_or_compound_mdic(out.s, c.word, dic.d, pool.p), c.n) << c.word;
    EXPECT_EQ(out.text(), c.out) << c.word;
  }
}

// ---- roots

TEST(GetRootMdic, CompoundRootsFollowTheContext) {
  capture_errors errors;
  scratch_dir dir;
  mdic_holder dic(fixture_mdic());
  ASSERT_NE(dic.d, nullptr);
  dic.d->compound_switch = 1;
  pool_holder pool;
  auto load_context = slot_fn<mdic_context* (*)(const char*)>(880);
  auto get_root = slot_fn<uint32_t (*)(d_string*, const char*, mdic*, mdic_context*, mrph_scratch_pool*)>(869);
  // No path means a context that expands compounds. A file that exists but lacks the key switches
  // expansion off, so an empty file is not the same as none.
  mdic_context* expanding = load_context(nullptr);
  mdic_context* from_empty = load_context(dir.write("empty.cfg", "").c_str());
  // The file also has a line starting with "#" and CRLF line ends; neither may disturb the reading
  // of the key.
  mdic_context* from_key = load_context(dir.write("key.cfg", "# roots\r\nEXPAND_GCOMPOUNDS=yes\r\n").c_str());
  ASSERT_TRUE(expanding && from_empty && from_key);
  EXPECT_EQ(expanding->expand_compounds, 1u);
  EXPECT_EQ(from_empty->expand_compounds, 0u);
  EXPECT_EQ(from_key->expand_compounds, 1u);
  EXPECT_TRUE(errors.empty());

  d_string_holder out;
  // Expansion matters only for words that are not listed: with from_empty, "haustür" gives nothing
  // while "Laufen" still gives its root. A null context is accepted as well.
  struct {
    mdic_context* context;
    const char* word;
    uint32_t n;
    strings roots;
  } cases[] = {
      {expanding, "haustür", 2, {"haus", "tür"}},
      {expanding, "arbeitszimmer", 2, {"arbeit@s", "zimmer"}},
      {expanding, "Laufen", 1, {"lauf"}},  // the code's letters removed, its ending up to ":"
      {expanding, "hausxyz", 0, {}},
      {from_key, "haustür", 2, {"haus", "tür"}},
      {from_empty, "haustür", 0, {}},
      {from_empty, "Laufen", 1, {"lauf"}},
      {nullptr, "zimmer", 1, {"zimmer"}},
  };
  for (const auto& c : cases) {
    reset_d_string(out.s);
    EXPECT_EQ(get_root(out.s, c.word, dic.d, c.context, pool.p), c.n) << c.word;
    EXPECT_EQ(entries(out.s), c.roots) << c.word;
  }
  EXPECT_TRUE(errors.empty());

  // A code removing more letters than the word has: reported, no entry.
  reset_d_string(out.s);
  // "xy" has code 3, "3:V", and only two letters, so the subtraction would go below zero. The
  // lookup has to report this, return 0 and leave the output empty.
  EXPECT_EQ(get_root(out.s, "xy", dic.d, expanding, pool.p), 0u);
  EXPECT_EQ(out.s->len, 0u);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].first, 0u);
  EXPECT_EQ(errors[0].second, "The word \"xy\" is shorter than the number of letters (3) to remove");

  errors.clear();
  std::string missing = dir.file("missing.cfg");
  EXPECT_EQ(load_context(missing.c_str()), nullptr);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], (std::pair<uint32_t, std::string>{0, missing + ": cannot open file"}));
  for (mdic_context* c : {expanding, from_empty, from_key}) free_mem(c);
}

TEST(GetRootFromNumMdic, SecondExpansionClassifierWhateverTheFlag) {
  capture_errors errors;
  scratch_dir dir;
  mdic_holder dic(fixture_mdic());
  ASSERT_NE(dic.d, nullptr);
  dic.d->expansion2 = info_classifier(dir, "second", "tür,door:gate\nlauf,run\n");
  pool_holder pool;
  d_string_holder roots;
  // The result counts roots after expansion: "haus" has no entry and stays, while "tür" becomes
  // "door" and "gate", which makes 3.
  EXPECT_EQ(get_root_from_num_mdic(roots.s, "haustür", dic.d, nullptr, pool.p), 3u);
  EXPECT_EQ(entries(roots.s), (strings{"haus", "door", "gate"}));
  // The classifier is asked for the root and not for the word: "laufen" is first reduced to
  // "lauf", and that is the key with the entry "run".
  EXPECT_EQ(get_root_from_num_mdic(roots.s, "laufen", dic.d, nullptr, pool.p), 1u);
  EXPECT_EQ(entries(roots.s), (strings{"run"}));
}

// ---- pools, allocation and threads

TEST(LookupGermanicMdic, WarmedPoolMakesSplitsAllocationFree) {
  capture_errors errors;
  mdic_holder dic(fixture_mdic());
  ASSERT_NE(dic.d, nullptr);
  dic.d->split_table = split_table({{"hausboot", 4}});
  pool_holder pool;
  // The strings start large enough for the results, so that growth of the outputs is not counted
  // against the lookups.
  d_string_holder parts(200), analyses(200), path(200), out(200);
  int_array* states = new_int_array(16);
  const char* words[] = {"arbeitszimmer", "hausboot", "hau-stür", "haus-boot", "hausxyz", "laufen"};
  auto run = [&] {
    uint32_t total = 0, n = 0;
    for (const char* w : words) {
      total += lookup_germanic_mdic(parts.s, analyses.s, w, dic.d, pool.p, 1);
      total += lookup_germanic_mdic_words_only(parts.s, analyses.s, w, dic.d, pool.p, 1);
      // This is the one place where a search runs with penalize set on the dictionary's own words.
      total += segment_compound_mdic(path.s, &n, states, w, 1, dic.d->words, pool.p);
      total += get_root_from_num_mdic(out.s, w, dic.d, nullptr, pool.p);
      total += lookup_mdic(out.s, w, dic.d);
    }
    return total;
  };
  // The first round lets the pool create its heap and arrays. It has to run before the counting
  // hooks are installed, and its total is the reference for the later rounds.
  uint32_t expected = run();
  ASSERT_GT(expected, 0u);
  {
    counting_hooks_scope hooks;
    // 1000 / 6 + 1 is 167 rounds of six words, just over a thousand words for each kind of lookup.
    for (int i = 0; i < 1000 / 6 + 1; i++) ASSERT_EQ(run(), expected);
    EXPECT_EQ(counting_hooks::allocs, 0u);
    EXPECT_EQ(counting_hooks::frees, 0u);
  }
  free_array(states);
}

TEST(LookupGermanicMdic, ThreadsWithTheirOwnPoolsShareOneDictionary) {
  capture_errors errors;
  mdic_holder dic(fixture_mdic({true, true}));
  ASSERT_NE(dic.d, nullptr);
  const char* words[] = {"arbeitszimmer", "hausboot", "hau-stür", "haustür", "hausxyz", "ab-haus"};
  auto all = [&](mrph_scratch_pool* pool) {
    std::vector<split> results;
    for (const char* w : words) results.push_back(germanic(dic.d, pool, w));
    return results;
  };
  pool_holder pool;
  std::vector<split> expected = all(pool.p);
  // Sized before the threads start, so each thread appends to its own element and the outer vector
  // never moves. That is why no lock is needed.
  std::vector<std::vector<std::vector<split>>> got(4);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; t++)
    threads.emplace_back([&, t] {
      // The dictionary is shared, but the pool is not: it holds the search's heap and its tree of
      // steps.
      pool_holder own;
      for (int round = 0; round < 50; round++) got[t].push_back(all(own.p));
    });
  // The results are compared only after all threads have been joined, on the main thread.
  for (auto& t : threads) t.join();
  for (const auto& rounds : got)
    for (const auto& r : rounds) {
      ASSERT_EQ(r.size(), expected.size());
      for (size_t i = 0; i < r.size(); i++) {
        EXPECT_EQ(r[i].parts, expected[i].parts);
        EXPECT_EQ(r[i].analyses, expected[i].analyses);
      }
    }
}

}  // namespace

