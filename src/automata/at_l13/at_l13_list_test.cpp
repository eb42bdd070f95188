/*
 * Exercises the word-list builders from single lines up to a whole dictionary: line decoding, tree
 * building, minimization, union, and the two drivers that combine them. Most tests start from a
 * map of words to values, build an automaton by one route, then read its words back from state 0
 * and compare the maps. Minimality is checked by separate code, and on the dictionary also by the
 * OpenFst tools. State numbers are compared only where the numbering itself is under test;
 * elsewhere counts cover reachable states, since minimizing in place leaves unreachable ones
 * behind. The progress switch is process-wide, so a test that turns it on must turn it off again.
 */
#include "automata/at_l13/at_l13_list.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "entry_fixture.h"
#include "containers/hash/hash_lset.h"
#include "automata/at_l13/at_l13.h"
#include "automata/at_l13/at_l13_internal.h"
#include "automata/at_l13/at_l13_minimize.h"
#include "automata/at_l13/at_l13_union.h"
#include "automata/at_l13/dicnum_builder.h"
#include "automata/at_l13/word_list_test_util.h"
#include "automata/fso_props/fso_props.h"
#include "automata/automata_test_util.h"
#include "base/regions/plmr.h"
#include "scoped_env.h"
#include "scratch_dir.h"
#include "stream_bytes.h"
#include "test_support.h"
#include "threads.h"

namespace {

// Values must be nonzero: a state holding 0 ends no word, so a word stored with 0 could not be
// read back.
typedef std::map<std::string, uint32_t> word_map;
// Pairs of label and arrival state, in list order. Comparing two of these therefore checks the
// order of the transitions too.
typedef std::vector<std::pair<uint32_t, uint32_t>> transition_list;

// The words reachable from state 0 with their values.
word_map words_of(at_l13* a) {
  // The view lives on this frame and holds no reference, so it must not outlive the call, and the
  // automaton still belongs to the caller.
  fsobject view;
  wrap_temp_at_l13(&view, a);
  return qbfs_test::words_of(&view);
}

// Follows the linked list of state s, which must be below nb_states.
transition_list transitions(at_l13* a, uint32_t s) {
  transition_list out;
  for (at_l13_trans* t = a->states[s].first; t; t = t->next)
    out.push_back({label_of_trans_at_l13(t->word), arr_state_of_trans_at_l13(t->word)});
  return out;
}

// A tree of the words (no minimization), as one chunk makes it.
at_l13* tree_of(const word_map& words) {
  // 16 is only the starting capacity. State 0 has to exist before any word is added:
  // add_path_tree_atl13 returns 1 and adds nothing when its start is not a state, so the tree
  // would stay empty without an error.
  at_l13* a = init_at_l13(16);
  add_state_atl13(a);
  for (const auto& [w, v] : words) add_path_tree_atl13(a, 0, w.c_str(), v);
  return a;
}

// True when no two states reachable from 0 of an acyclic automaton have the
// same value and the same transitions to equivalent states.
bool is_minimal(at_l13* a) {
  // Maps a state's value and transitions, with arrivals replaced by their class numbers, to a
  // class number. Two states get one number exactly when the same suffixes with the same values
  // leave them.
  std::map<std::pair<uint32_t, transition_list>, uint32_t> classes;
  std::map<uint32_t, uint32_t> class_of;
  // Works depth first: the classes of the arrivals must be known before the state's own key is
  // complete. A state is recorded only after its successors, so a cycle would recurse without end.
  std::function<uint32_t(uint32_t)> signature = [&](uint32_t s) {
    auto known = class_of.find(s);
    if (known != class_of.end()) return known->second;
    transition_list key;
    for (auto [label, to] : transitions(a, s)) key.push_back({label, signature(to)});
    // The size is read before the insertion, so a new key takes the next free number, while a
    // known key keeps its old one and insert returns that entry.
    auto inserted = classes.insert({{a->states[s].value, key}, (uint32_t)classes.size()});
    return class_of[s] = inserted.first->second;
  };
  signature(0);
  // Each reached state has one entry in class_of, so the sizes agree only if no two states share a
  // class. The unminimized tree of "ab" and "cb" with equal values has 5 states but 3 classes, and
  // fails.
  return classes.size() == class_of.size();
}

// Draws until n distinct words exist, a repeated word taking the newer value. Four letters and at
// most six positions give many shared prefixes and suffixes, but only 4 + 16 + 64 + 256 + 1024 +
// 4096 = 5460 words, so a larger n would never finish.
word_map random_words(std::mt19937& random, size_t n, uint32_t values) {
  word_map words;
  while (words.size() < n) {
    std::string w;
    size_t length = 1 + random() % 6;
    for (size_t i = 0; i < length; i++) w += (char)('a' + random() % 4);
    // The 1 added keeps the value in 1 to values, never 0, which would mean no word ends there.
    words[w] = 1 + random() % values;
  }
  return words;
}

// Writes the mode 0 form, whose reader adds 1 to the number: value 8 is written as 7 and comes
// back as 8. A value of 0 would wrap around on the subtraction.
std::string lines_of(const word_map& words) {
  std::string text;
  for (const auto& [w, v] : words) text += w + "," + std::to_string(v - 1) + "\n";
  return text;
}

// ---- list lines

TEST(AtL13Lines, ModesAndEscapes) {
  struct line_case {
    int32_t mode;
    std::string text;
    word_map words;
  };
  // The separator is looked for before escapes are decoded, so the comma made by \x2c stays in the
  // word. An \x escape lacking two hexadecimal digits is kept as text, as in \x4g and in \x4 at
  // the end of a line. The mode 4 row expects no words because both of its lines decode to the
  // empty word, which adds nothing.
  std::vector<line_case> cases = {
      {0, "abc,7", {{"abc", 8}}},
      {1, "abc,7", {{"abc", 5}}},
      {2, "abc,7", {{"abc,7", 5}}},
      {0, "a\\cb,3,9", {{"a,b", 4}}},
      {2, "a\\cb\\nc\\rd\\te\\", {{"a,b\nc\rd\\te\\", 5}}},
      {3, "a\\tb\\x41\\\\\\/\\cz", {{"a\tbA\\/\\cz", 5}}},
      {3, "\\x4g\\x4", {{"\\x4g\\x4", 5}}},
      {4, "a,b,7", {{"a,b", 8}}},
      {4, "x\\x2c,3", {{"x,", 4}}},
      {4, ",7\nabc\n\n", {}},
      {2, "abc\r\n\r\nde\n", {{"abc", 5}, {"de", 5}}},
  };
  capture_errors errors;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    at_l13* a = dict_test::from_text(c.text, c.mode);
    EXPECT_EQ(words_of(a), c.words);
    free_at_l13(a);
  }
  at_l13* a = dict_test::from_text("ab;2\n", 0, 10000, ';');
  EXPECT_EQ(words_of(a), (word_map{{"ab", 3}}));
  free_at_l13(a);
  // Escapes that cannot be decoded, and mode 4 lines without a separator, are accepted silently.
  EXPECT_TRUE(errors.empty());
}

TEST(AtL13Lines, MissingSeparatorEndsTheChunk) {
  capture_errors errors;
  FILE* f = stream_with_text("ab,1\ncd\nef,2\n");
  at_l13* a = init_at_l13(8);
  // The faulty line counts as read, because the counter moves before the line is parsed. The
  // stream is then just past "cd", which lets the next call go on at "ef,2".
  EXPECT_EQ(lst_atl13_buff(a, f, 1, ',', 10, 0), 2u);
  ASSERT_EQ(errors.size(), 1u);
  // The captured text lacks the line feed that ends the format string.
  EXPECT_EQ(errors[0], std::make_pair(0u, std::string("The line\ncd\n is incorrectly formatted. One separator ',' is expected.")));
  EXPECT_EQ(words_of(a), (word_map{{"ab", 2}}));
  EXPECT_EQ(a->props->accessible, FSO_UNKNOWN);  // the chunk's flags are not set
  // The chunk reader clears the automaton first, so "ab" is gone afterwards. It returns 1, not 10,
  // because the stream ends.
  EXPECT_EQ(lst_atl13_buff(a, f, 1, ',', 10, 0), 1u);
  EXPECT_EQ(words_of(a), (word_map{{"ef", 3}}));
  EXPECT_EQ(a->props->accessible, FSO_YES);
  EXPECT_EQ(a->props->ambiguous, FSO_NO);
  fclose(f);
  free_at_l13(a);

  // The list builder goes on with the next chunk.
  errors.clear();
  // A missing separator ends a chunk but is not a failure to the builder, which keeps reading
  // until the end of the stream. Only "cd" is lost.
  a = dict_test::from_text("ab,1\ncd\nef,2\n", 0);
  EXPECT_EQ(errors.size(), 1u);
  EXPECT_EQ(words_of(a), (word_map{{"ab", 2}, {"ef", 3}}));
  free_at_l13(a);
}

TEST(AtL13Lines, TreePathsKeepTheFirstValue) {
  capture_errors errors;
  at_l13* a = tree_of({{"ab", 5}});
  // Set by hand to show which calls reset it: the empty word returns before the flag is touched,
  // while a word already present resets it even though no state is added.
  a->props->minimal = FSO_YES;
  add_path_tree_atl13(a, 0, "", 9);
  EXPECT_EQ(a->props->minimal, FSO_YES);
  add_path_tree_atl13(a, 0, "ab", 5);
  EXPECT_EQ(a->nb_states, 3u);
  EXPECT_EQ(a->props->minimal, FSO_NO);
  EXPECT_TRUE(errors.empty());
  add_path_tree_atl13(a, 0, "ab", 6);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].second,
            "The automaton contains a path labeled \"ab\", associated with a terminal state of type 5, which is "
            "incompatible with the new one (6).");
  // "a" ends on state 1, which "ab" already made and whose value is still 0. It takes the value 2
  // without a new state or a report.
  add_path_tree_atl13(a, 0, "a", 2);
  add_path_tree_atl13(a, 7, "x", 2);  // not a state: nothing
  EXPECT_EQ(words_of(a), (word_map{{"a", 2}, {"ab", 5}}));
  free_at_l13(a);
}

// ---- minimization

TEST(AtL13Minimize, TwoWordsWithOneSuffixShareTheirLastStates) {
  // Trie 0 -a-> 1 -b-> 2, 0 -c-> 3 -b-> 4: the classes end {3, 1}, {4, 2}, {0};
  // rebuilt, the class of state 0 swaps numbers with class 0.
  at_l13* a = tree_of({{"ab", 5}, {"cb", 5}});
  minimize_at_l13(a, 1, nullptr, nullptr);
  ASSERT_EQ(a->nb_states, 3u);
  EXPECT_EQ(transitions(a, 0), (transition_list{{'a', 2}, {'c', 2}}));
  EXPECT_EQ(transitions(a, 1), transition_list{});
  EXPECT_EQ(transitions(a, 2), (transition_list{{'b', 1}}));
  EXPECT_EQ(a->states[1].value, 5u);
  EXPECT_EQ(a->nb_transitions, 3u);
  EXPECT_EQ(a->props->minimal, FSO_YES);
  EXPECT_EQ(a->props->tree, FSO_UNKNOWN);
  free_at_l13(a);

  // Redirected: arrivals go to the representatives, the last members pushed.
  a = tree_of({{"ab", 5}, {"cb", 5}});
  plmr* work = new_plmr(10000);
  plmr* keys = new_plmr(10000);
  minimize_at_l13(a, 0, work, keys);
  // Without a rebuild no state is removed. States 1 and 2 stay in the array but nothing arrives at
  // them any more, which is why the accessible flag is no longer known.
  EXPECT_EQ(a->nb_states, 5u);
  EXPECT_EQ(transitions(a, 0), (transition_list{{'a', 3}, {'c', 3}}));
  EXPECT_EQ(transitions(a, 3), (transition_list{{'b', 4}}));
  EXPECT_EQ(a->props->accessible, FSO_UNKNOWN);
  EXPECT_EQ(a->nb_transitions, 4u);  // counted over every state
  // Counted from state 0 the result matches the rebuilt one: states 0, 3 and 4, with the
  // transitions a, c and one b.
  EXPECT_EQ(dict_test::reachable(a), std::make_pair(3u, 3u));
  free_plmr(work);
  free_plmr(keys);
  free_at_l13(a);
}

TEST(AtL13Minimize, ACycleThroughAStateEquivalentToTheStartComesBackToState0) {
  // 0 -a-> 1 -b-> 2 -a-> 1 with 0 and 2 final of one value: 2 is equivalent to
  // the start, so the arrival at 2 must become an arrival at 0 in both modes.
  auto cycle = [] {
    // Made by hand because tree paths cannot form a cycle.
    at_l13* a = init_at_l13(16);
    for (int i = 0; i < 3; i++) add_state_atl13(a);
    add_trans_at_l13(a, 0, 'a', 1);
    add_trans_at_l13(a, 1, 'b', 2);
    add_trans_at_l13(a, 2, 'a', 1);
    a->states[0].value = 6;
    a->states[2].value = 6;
    return a;
  };
  at_l13* a = cycle();
  plmr* work = new_plmr(10000);
  plmr* keys = new_plmr(10000);
  minimize_at_l13(a, 0, work, keys);
  // State 2 is still stored, but only 0 and 1 can be reached.
  EXPECT_EQ(a->nb_states, 3u);
  EXPECT_EQ(transitions(a, 0), (transition_list{{'a', 1}}));
  EXPECT_EQ(transitions(a, 1), (transition_list{{'b', 0}}));
  EXPECT_EQ(dict_test::reachable(a).first, 2u);
  // The language is infinite, so one long word is followed instead of listing them all: three
  // turns of the cycle end on state 0, whose value is 6.
  EXPECT_EQ(follow_string_at_l13("ababab", a), 6u);
  free_plmr(work);
  free_plmr(keys);
  free_at_l13(a);

  a = cycle();
  minimize_at_l13(a, 1, nullptr, nullptr);
  ASSERT_EQ(a->nb_states, 2u);
  EXPECT_EQ(transitions(a, 0), (transition_list{{'a', 1}}));
  EXPECT_EQ(transitions(a, 1), (transition_list{{'b', 0}}));
  EXPECT_EQ(a->states[0].value, 6u);
  free_at_l13(a);
}

TEST(AtL13Minimize, RandomListsKeepTheirWordsAndBecomeMinimal) {
  std::mt19937 random(5);
  plmr* work = new_plmr(10000);
  plmr* keys = new_plmr(10000);
  for (int round = 0; round < 60; round++) {
    // Every third round uses a single value, so all word ends without continuation can merge. The
    // other rounds draw from three values, which must keep otherwise equal ends apart.
    word_map words = random_words(random, 1 + random() % 40, round % 3 == 0 ? 1 : 3);
    for (int32_t rebuild = 0; rebuild < 2; rebuild++) {
      SCOPED_TRACE(round * 2 + rebuild);
      at_l13* a = tree_of(words);
      // The same two regions serve all the in-place runs, so this also checks that one
      // minimization leaves them fit for the next. A rebuild is given none.
      minimize_at_l13(a, rebuild, rebuild ? nullptr : work, rebuild ? nullptr : keys);
      EXPECT_EQ(words_of(a), words);
      EXPECT_TRUE(is_minimal(a));
      free_at_l13(a);
    }
  }
  free_plmr(work);
  free_plmr(keys);
}

// The argument of one thread. Each job has its own automaton, so the threads share no input.
struct minimize_job {
  at_l13* a;
};

// Minimizes in place, so the result is read through the job's automaton once the thread is joined.
void* minimize_on_thread(void* arg) {
  minimize_at_l13(((minimize_job*)arg)->a, 1, nullptr, nullptr);
  return nullptr;
}

TEST(AtL13Minimize, TwoThreadsAtOnceMatchSequentialRuns) {
  const std::vector<std::string>& all = dict_test::words();
  ASSERT_GT(all.size(), 50000u);
  std::string halves[2];
  // Alternate words go to each half, giving two different lists of nearly equal size, so that the
  // two runs overlap for most of their time.
  for (size_t i = 0; i < all.size(); i++) halves[i % 2] += all[i] + "\n";
  auto tree = [](const std::string& text) {
    FILE* f = stream_with_text(text);
    at_l13* a = init_at_l13(1000);
    lst_atl13_buff(a, f, 0, ',', 1000000, 2);
    fclose(f);
    return a;
  };
  at_l13* sequential[2];
  at_l13* parallel[2];
  for (int i = 0; i < 2; i++) {
    sequential[i] = tree(halves[i]);
    minimize_at_l13(sequential[i], 1, nullptr, nullptr);
    // The trees are built on this thread; only the minimizations run side by side.
    parallel[i] = tree(halves[i]);
  }
  minimize_job jobs[2] = {{parallel[0]}, {parallel[1]}};
  pthread_t* threads[2] = {start_thread(minimize_on_thread, &jobs[0]), start_thread(minimize_on_thread, &jobs[1])};
  // Both threads must have ended before their automata are read.
  for (pthread_t* t : threads) join_and_free(t);
  for (int i = 0; i < 2; i++) {
    // Has to hold before the loop, which indexes the parallel result by the sequential state
    // count.
    ASSERT_EQ(parallel[i]->nb_states, sequential[i]->nb_states);
    for (uint32_t s = 0; s < sequential[i]->nb_states; s++) {
      ASSERT_EQ(parallel[i]->states[s].value, sequential[i]->states[s].value);
      // Equality is exact, state by state: the numbering must depend on the input alone, not on
      // what another thread does.
      ASSERT_EQ(transitions(parallel[i], s), transitions(sequential[i], s)) << "state " << s;
    }
    free_at_l13(sequential[i]);
    free_at_l13(parallel[i]);
  }
}

// ---- union

TEST(AtL13Union, KeepsBothLanguagesAndTheFirstValue) {
  capture_errors errors;
  at_l13* a = tree_of({{"ab", 3}, {"c", 4}});
  at_l13* b = tree_of({{"ab", 7}, {"d", 1}, {"abcd", 2}});
  // Both arguments may be the same automaton.
  at_l13* u = union_l13(a, a);
  EXPECT_EQ(words_of(u), words_of(a));
  free_at_l13(u);
  u = union_l13(a, b);
  // For "ab" the first argument's 3 wins over 7. Unlike adding a tree path, a union reports no
  // conflict, as the empty error list shows below.
  EXPECT_EQ(words_of(u), (word_map{{"ab", 3}, {"c", 4}, {"d", 1}, {"abcd", 2}}));
  EXPECT_EQ(u->props->deterministic, FSO_YES);
  EXPECT_EQ(u->props->acyclic, FSO_YES);
  EXPECT_EQ(u->props->accessible, FSO_YES);
  EXPECT_EQ(u->props->ordered, FSO_YES);
  EXPECT_EQ(u->nb_transitions, dict_test::reachable(u).second);
  free_at_l13(u);
  u = union_l13(b, a);
  EXPECT_EQ(words_of(u)["ab"], 7u);
  free_at_l13(u);
  EXPECT_TRUE(errors.empty());

  // Lists out of label order are refused; a flag that merely doubts is checked.
  b->props->ordered = FSO_UNKNOWN;
  u = union_l13(a, b);
  EXPECT_EQ(b->props->ordered, FSO_YES);
  free_at_l13(u);
  at_l13_trans* first = b->states[0].first;
  // Relabels the first of the two transitions leaving state 0, so the list runs z, d and is really
  // out of order.
  set_label_of_trans_at_l13(&first->word, 'z');
  b->props->ordered = FSO_NO;
  u = union_l13(a, b);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].second, "<aut2> should have lexicographically ordered transitions");
  // A refused union still returns an automaton, with no states, which the caller must free.
  EXPECT_EQ(u->nb_states, 0u);
  free_at_l13(u);
  errors.clear();
  u = union_l13(b, a);
  EXPECT_EQ(errors[0].second, "<aut1> should have lexicographically ordered transitions");
  free_at_l13(u);
  free_at_l13(a);
  free_at_l13(b);
}

// ---- the two drivers

TEST(AtL13ListBuilder, EveryChunkSizeGivesTheSameMinimalAutomaton) {
  std::mt19937 random(11);
  word_map words = random_words(random, 300, 4);
  std::string text = lines_of(words);
  std::pair<uint32_t, uint32_t> counts;
  // A chunk of 0 is taken as 1, which forces the most merges; 10000 takes all 300 lines in one
  // chunk and needs none. The result must not depend on how the merges fall.
  for (uint32_t chunk : {0u, 1u, 3u, 7u, 64u, 10000u}) {
    SCOPED_TRACE(chunk);
    at_l13* a = dict_test::from_text(text, 0, chunk);
    EXPECT_EQ(words_of(a), words);
    EXPECT_TRUE(is_minimal(a));
    // The first size sets the reference for the others.
    if (chunk == 0) counts = dict_test::reachable(a);
    EXPECT_EQ(dict_test::reachable(a), counts);
    free_at_l13(a);
  }
}

// One configuration of the other driver. A nonzero low_memory makes it go through temporary files.
struct dicnum_run {
  int32_t low_memory;
  uint32_t chunk;
  int32_t mode;
};

at_l13* build_dicnum(const std::string& path, dicnum_run run) {
  dicnum_builder* b = new_dicnum_builder();
  set_separator_dicnum_builder(b, ',');
  EXPECT_EQ(set_file_dicnum_builder(b, path.c_str()), 1);
  set_chunk_dicnum_builder(b, run.chunk);
  set_mode_dicnum_builder(b, run.mode);
  set_option_dicnum_builder(b, run.low_memory);
  at_l13* a = lst_tvf_atl13_buff(b);
  // The automaton outlives its builder and is freed by the caller. Releasing also deletes any
  // temporary files.
  release_dicnum_builder(b, 0);
  return a;
}

size_t files_in(const std::string& dir) {
  size_t n = 0;
  DIR* d = opendir(dir.c_str());
  // Names starting with a dot are skipped, which leaves out the entries for the folder itself and
  // its parent.
  while (dirent* e = readdir(d))
    if (e->d_name[0] != '.') n++;
  closedir(d);
  return n;
}

TEST(DicnumBuilder, InMemoryAndThroughTemporaryFiles) {
  capture_errors errors;
  set_quiet_builders(1);
  // The list and the temporary files get separate folders, so counting files in tmp sees only what
  // the builder wrote.
  scratch_dir dir, tmp;
  scoped_env env("TMPDIR", tmp.path.c_str());
  std::mt19937 random(3);
  word_map words = random_words(random, 60, 9);
  std::string path = dir.write("list.txt", lines_of(words));
  for (dicnum_run run : {dicnum_run{0, 7, 0}, dicnum_run{1, 7, 0}, dicnum_run{1, 2, 0}, dicnum_run{0, 0, 0}}) {
    SCOPED_TRACE(run.low_memory * 100 + run.chunk);
    at_l13* a = build_dicnum(path, run);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->refcount, 0u);
    EXPECT_EQ(words_of(a), words);
    EXPECT_TRUE(is_minimal(a));
    EXPECT_EQ(a->props->subsequential[0], FSO_YES);
    free_at_l13(a);
  }
  EXPECT_TRUE(errors.empty());

  // The files wait until the builder is released.
  dicnum_builder* b = new_dicnum_builder();
  set_file_dicnum_builder(b, path.c_str());
  set_chunk_dicnum_builder(b, 4);
  set_mode_dicnum_builder(b, 0);
  set_option_dicnum_builder(b, 1);
  at_l13* a = lst_tvf_atl13_buff(b);
  // 60 lines in chunks of 4 make 15 chunks. The bound is kept loose, so the test does not fix how
  // many files the builder uses.
  EXPECT_GE(files_in(tmp.path), 3u);
  release_dicnum_builder(b, 1);  // another owner: nothing
  EXPECT_GE(files_in(tmp.path), 3u);
  release_dicnum_builder(b, 0);
  EXPECT_EQ(files_in(tmp.path), 0u);
  EXPECT_EQ(words_of(a), words);
  free_at_l13(a);
  set_quiet_builders(1);
}

TEST(DicnumBuilder, LinesWithoutSeparatorAndEmptyInputs) {
  capture_errors errors;
  set_quiet_builders(1);
  scratch_dir dir;
  std::string path = dir.write("list.txt", "abc,7\nxyz\n\n");
  // The line without a separator is reported and skipped, while "abc,7" is kept with 7 + 1 = 8.
  at_l13* a = build_dicnum(path, {0, 65536, 0});
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].second, "Input line incorrectly formatted, separator \",\" missing:\n----\n  xyz\n----");
  EXPECT_EQ(words_of(a), (word_map{{"abc", 8}}));
  free_at_l13(a);
  // In mode 1 this driver reports the line once more but still takes all of it as a word, unlike
  // lst_atl13_buff, which drops it and ends the chunk.
  a = build_dicnum(path, {1, 65536, 1});
  EXPECT_EQ(errors.size(), 2u);
  EXPECT_EQ(words_of(a), (word_map{{"abc", 5}, {"xyz", 5}}));
  free_at_l13(a);

  // An empty list is not a failure: the result is state 0 alone with value 0, so not even the
  // empty word is accepted.
  std::string empty = dir.write("empty.txt", "");
  for (int32_t low_memory = 0; low_memory < 2; low_memory++) {
    a = build_dicnum(empty, {low_memory, 10, 0});
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->nb_states, 1u);
    EXPECT_EQ(a->nb_transitions, 0u);
    EXPECT_EQ(a->states[0].value, 0u);
    free_at_l13(a);
  }

  errors.clear();
  dicnum_builder* b = new_dicnum_builder();
  std::string missing = dir.file("missing.txt");
  EXPECT_EQ(set_file_dicnum_builder(b, missing.c_str()), 0);
  EXPECT_EQ(errors[0].second, missing + ": cannot open file");
  // The builder has no file to read after the failed call, so the build gives null. It must still
  // be released.
  EXPECT_EQ(lst_tvf_atl13_buff(b), nullptr);
  release_dicnum_builder(b, 0);

  // A temporary folder that cannot be written stops the build with a report.
  scoped_env env("TMPDIR", dir.file("no_such_dir").c_str());
  // The folder is never created, so opening a temporary file there fails. Only the low-memory
  // route needs one, hence the 1 in the run.
  errors.clear();
  EXPECT_EQ(build_dicnum(path, {1, 1, 0}), nullptr);
  ASSERT_FALSE(errors.empty());
  EXPECT_NE(errors[errors.size() - 1].second.find("cannot open temporary file for writing"), std::string::npos);
  set_quiet_builders(1);
}

// Progress goes to the handler as messages, only when asked for through the
// entry table; standard error stays silent either way.
TEST(DictBuilders, ProgressMessagesWhenAskedThroughTheEntryTable) {
  auto quiet = slot_fn<void (*)(int32_t)>(1670);
  capture_errors errors;
  // Joins the reports since the last call, checks that each has the message code, and clears them
  // so the next call sees only newer ones.
  auto said = [&] {
    std::string text;
    for (size_t i = 0; i < errors.size(); i++) {
      EXPECT_EQ(errors[i].first, (uint32_t)ERR_MESSAGE) << errors[i].second;
      text += errors[i].second + "|";
    }
    errors.clear();
    return text;
  };
  quiet(1);
  testing::internal::CaptureStderr();
  free_at_l13(dict_test::from_text("ab\ncd", 2, 5));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(said(), "");
  quiet(0);
  testing::internal::CaptureStderr();
  free_at_l13(dict_test::from_text("ab\ncd", 2, 5));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  // The running total grows by the chunk size, not by the lines read: two lines with a chunk of 5
  // report 5.
  EXPECT_EQ(said(), "0...|5...|done.|");
  scratch_dir dir;
  std::string path = dir.write("list.txt", "a\nb\nc\n");
  testing::internal::CaptureStderr();
  free_at_l13(build_dicnum(path, {0, 2, 2}));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  // Three lines in chunks of 2 report 2 and then 4, for the same reason.
  EXPECT_EQ(said(), "0...|2...|4...|done.|");
  quiet(1);
}

// ---- the wamerican word list

std::string run(const std::string& command) {
  FILE* p = popen(command.c_str(), "r");
  if (!p) return "";
  std::string out = read_rest(p);
  pclose(p);
  return out;
}

// Reads the number after the last space of the line holding field. A missing field gives
// UINT64_MAX, which no 32-bit count can equal, so the comparison fails instead of passing by
// chance.
uint64_t fstinfo_count(const std::string& info, const std::string& field) {
  size_t at = info.find(field);
  if (at == std::string::npos) return UINT64_MAX;
  size_t line_end = info.find('\n', at);
  std::string line = info.substr(at, line_end - at);
  return strtoull(line.c_str() + line.find_last_of(' ') + 1, nullptr, 10);
}

TEST(DictWamerican, EveryDriverGivesTheMinimalAutomatonOfTheList) {
  capture_errors errors;
  set_quiet_builders(1);
  const std::vector<std::string>& all = dict_test::words();
  ASSERT_GT(all.size(), 50000u) << dict_test::WORD_LIST;
  // Repeated words share one path, so the automaton's word count has to be compared with the
  // distinct words.
  std::set<std::string> distinct(all.begin(), all.end());
  scratch_dir tmp;
  scoped_env env("TMPDIR", tmp.path.c_str());
  at_l13* built[3] = {dict_test::automaton(), build_dicnum(dict_test::WORD_LIST, {0, 7000, 2}),
                      build_dicnum(dict_test::WORD_LIST, {1, 7000, 2})};
  for (at_l13* a : built) {
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(dict_test::reachable(a), dict_test::reachable(built[0]));
    for (const std::string& w : all) ASSERT_EQ(follow_string_at_l13(w.c_str(), a), 5u) << w;
    std::vector<uint32_t> counts(a->nb_states);
    ASSERT_EQ(count_words_at_l13(counts.data(), a), 1u);
    // Every listed word was found above, so an equal count also proves that no other word is
    // accepted.
    EXPECT_EQ(counts[0], distinct.size());
  }
  EXPECT_EQ(files_in(tmp.path), 0u);
  EXPECT_TRUE(errors.empty());

  // OpenFst's minimal acceptor of the same words has as many states and arcs.
  FILE* f = fopen(dict_test::WORD_LIST, "rb");
  at_l13* trie = init_at_l13(1000);
  // The line limit puts the whole list into one chunk, which stays an unminimized tree.
  lst_atl13_buff(trie, f, 0, ',', UINT32_MAX, 2);
  fclose(f);
  std::string text;
  // Writes the text form fstcompile reads: source, arrival and label for an arc, a lone number for
  // a final state. The source on the first line becomes the start state, so state 0 must come
  // first. Values can be dropped because every word here has the value 5.
  for (uint32_t s = 0; s < trie->nb_states; s++) {
    for (auto [label, to] : transitions(trie, s))
      text += std::to_string(s) + " " + std::to_string(to) + " " + std::to_string(label) + "\n";
    if (trie->states[s].value) text += std::to_string(s) + "\n";
  }
  free_at_l13(trie);
  std::string acceptor = tmp.write("trie.txt", text);
  std::string info = run("fstcompile --acceptor '" + acceptor + "' | fstdeterminize | fstminimize | fstinfo");
  ASSERT_NE(info, "") << "libfst-tools (fstcompile, fstdeterminize, fstminimize, fstinfo) is needed";
  // Reachable counts are needed here too, as leftover states may remain in the array.
  std::pair<uint32_t, uint32_t> ours = dict_test::reachable(built[0]);
  EXPECT_EQ(fstinfo_count(info, "# of states"), ours.first);
  EXPECT_EQ(fstinfo_count(info, "# of arcs"), ours.second);
  // Only the two automata built in this test are freed; the one from dict_test::automaton() is
  // left alone.
  free_at_l13(built[1]);
  free_at_l13(built[2]);

  // Mode 0: "word,rank" lines give rank + 1 (the first rank of a repeated word).
  std::string ranked;
  std::map<std::string, uint32_t> expected;
  for (size_t i = 0; i < all.size(); i++) {
    ranked += all[i] + "," + std::to_string(i) + "\n";
    // insert leaves an existing entry unchanged, so a repeated word keeps its first rank. The
    // first word has rank 0 and value 1, which still marks it as a word.
    expected.insert({all[i], (uint32_t)i + 1});
  }
  at_l13* a = dict_test::from_text(ranked, 0);
  for (const auto& [w, v] : expected) ASSERT_EQ(follow_string_at_l13(w.c_str(), a), v) << w;
  free_at_l13(a);
  set_quiet_builders(1);
}

}  // namespace
