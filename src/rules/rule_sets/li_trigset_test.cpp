/*
 * Checks the trigger-set table through its whole life: built from an automaton, walked, written,
 * read back and released, and also grown path by path at match time. Small automata pin the exact
 * arrays, while seeded random sequences check walks, cell sharing and the stored form at a larger
 * size. Damaged copies of one good file must each give null, a message and no allocation left
 * over. Built tables stay usable after their source automaton is released; match-time sets hold an
 * automaton instead, which the test releases itself.
 */
#include "rules/rule_sets/li_trigset.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>

#include <random>
#include <string>
#include <vector>

#include "counting_hooks.h"
#include "li_trigset_kit.h"
#include "automata/at_l44/at_l44.h"
#include "automata/fsobject/fsobject.h"
#include "memory/mem/mem.h"
#include "stream_bytes.h"
#include "test_support.h"

namespace {

struct arc {
  uint32_t from, label, to;
};

// An at_l44 FSO with the given states and transitions (state values 0).
fsobject* automaton(uint32_t states, const std::vector<arc>& arcs) {
  // The extra one keeps the requested size above zero for the automaton without states. The arcs
  // must name states below the given count, since only that many are added.
  at_l44* a = init_at_l44(states + 1);
  for (uint32_t s = 0; s < states; s++) add_state_at_l44(a);
  for (const arc& x : arcs) add_trans_at_l44(a, x.from, x.label, x.to);
  return fso_from_at_l44(a);  // the FSO releases a
}

// The source goes away before the table is returned, so the tests also show that the table keeps
// no pointer into it. The caller releases the result with owner 0.
li_trigset* build(uint32_t states, const std::vector<arc>& arcs) {
  fsobject* f = automaton(states, arcs);
  li_trigset* t = build_li_trigset(f);
  f->releaseFSO(f, 0);
  return t;
}

std::vector<uint32_t> words(const uint32_t* p, uint32_t n) { return std::vector<uint32_t>(p, p + n); }

std::vector<uint8_t> written(li_trigset* t) {
  FILE* f = tmpfile();
  write_li_trigset(f, t);
  // The stream is new, so the position after writing is the length of the stored form. It must be
  // taken before the rewind.
  long n = ftell(f);
  rewind(f);
  std::vector<uint8_t> bytes((size_t)n);
  EXPECT_EQ(fread(bytes.data(), 1, bytes.size(), f), bytes.size());
  fclose(f);
  return bytes;
}

li_trigset* read_bytes(const std::vector<uint8_t>& bytes) {
  FILE* f = tmpfile();
  // An empty vector may have a null data pointer, so the write is skipped and the reader meets the
  // end of the file at once.
  if (!bytes.empty()) fwrite(bytes.data(), 1, bytes.size(), f);
  rewind(f);
  li_trigset* t = read_li_trigset(f);
  fclose(f);
  return t;
}

void expect_same(const li_trigset* a, const li_trigset* b) {
  // This one is an assertion because every comparison below reads n entries from both sides.
  // Unequal list, check or next sizes need no such stop: the vectors then differ in length.
  ASSERT_EQ(a->nb_states, b->nb_states);
  uint32_t n = a->nb_states;
  EXPECT_EQ(words(a->state_types, n), words(b->state_types, n));
  EXPECT_EQ(words(a->trans_counts, n), words(b->trans_counts, n));
  EXPECT_EQ(0, memcmp(a->predictors, b->predictors, n));
  EXPECT_EQ(words(a->first_trans, n), words(b->first_trans, n));
  EXPECT_EQ(words(a->list, a->list_size), words(b->list, b->list_size));
  EXPECT_EQ(words(a->bases, n), words(b->bases, n));
  EXPECT_EQ(words((const uint32_t*)a->check, a->check_size), words((const uint32_t*)b->check, b->check_size));
  EXPECT_EQ(words((const uint32_t*)a->next, a->next_size), words((const uint32_t*)b->next, b->next_size));
}

// Looks for the text anywhere in the message, so the message may hold more around it, and other
// reports do not disturb the result.
bool reported(const capture_errors& errors, const char* text) {
  for (size_t i = 0; i < errors.size(); i++)
    if (errors[i].first == 0 && errors[i].second.find(text) != std::string::npos) return true;
  return false;
}

}  // namespace

// A transition lies in cell base + label, check holds its label and next its target. State 0 at
// base 0 fills cells 2 and 4; state 1 must go higher, and base 1 puts its label 2 in the free cell
// 3. The highest cell is 4, so both arrays have 5 entries.
TEST(LiTrigset, FirstFitBasesAndTableSize) {
  capture_errors errors;
  // State 0 on 2 and 4, state 1 on 2, state 2 without transitions.
  li_trigset* t = build(3, {{0, 2, 1}, {0, 4, 2}, {1, 2, 2}});
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(words(t->bases, 3), (std::vector<uint32_t>{0, 1, 2}));
  EXPECT_EQ(t->check_size, 5u);
  EXPECT_EQ(t->next_size, 5u);
  EXPECT_EQ(words((const uint32_t*)t->check, 5), (std::vector<uint32_t>{0, 0, 2, 2, 4}));
  EXPECT_EQ(words((const uint32_t*)t->next, 5), (std::vector<uint32_t>{0, 0, 1, 2, 2}));
  EXPECT_EQ(words(t->trans_counts, 3), (std::vector<uint32_t>{2, 1, 0}));
  // State 0 has two pairs and an end mark, five words, so state 1 starts at 5; its pair and mark
  // take three, so state 2 starts at 8 with only a mark.
  EXPECT_EQ(words(t->first_trans, 3), (std::vector<uint32_t>{0, 5, 8}));
  EXPECT_EQ(words(t->list, t->list_size),
            (std::vector<uint32_t>{2, 1, 4, 2, 100000001, 2, 2, 100000001, 100000001}));
  for (uint32_t s = 0; s < 3; s++) EXPECT_EQ(t->predictors[s], 0) << s;
  EXPECT_EQ(find_transition_li_trigset(t, 0, 4), 2);
  EXPECT_EQ(find_transition_li_trigset(t, 1, 4), -1);  // cell 5 is past m
  EXPECT_EQ(find_transition_li_trigset(t, 2, 2), -1);  // cell 4 belongs to state 0
  EXPECT_TRUE(errors.empty());
  free_li_trigset(t, 0);
}

TEST(LiTrigset, PredictorFlagOnLabel17AndEmptyAutomaton) {
  capture_errors errors;
  li_trigset* t = build(3, {{0, 17, 1}, {1, 3, 2}, {2, 17, 0}});
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->predictors[0], 1);
  EXPECT_EQ(t->predictors[1], 0);
  EXPECT_EQ(t->predictors[2], 1);
  // Bases grow strictly with the state number.
  EXPECT_LT(t->bases[0], t->bases[1]);
  EXPECT_LT(t->bases[1], t->bases[2]);
  free_li_trigset(t, 0);

  fsobject* none = automaton(0, {});
  // No states is an ordinary result and not an error: null comes back and nothing is reported. The
  // source still belongs to the caller, who releases it.
  EXPECT_EQ(build_li_trigset(none), nullptr);
  none->releaseFSO(none, 0);
  EXPECT_TRUE(errors.empty());
}

TEST(LiTrigset, RandomSequencesWalkToTerminals) {
  capture_errors errors;
  // A fixed seed gives the same 400 sequences on every run. They have 1 to 8 labels from 1 to 60,
  // so common prefixes and repeated sequences can occur.
  std::mt19937 rng(74);
  std::vector<std::vector<uint32_t>> seqs;
  for (int i = 0; i < 400; i++) {
    std::vector<uint32_t> s(1 + rng() % 8);
    for (uint32_t& x : s) x = 1 + rng() % 60;
    seqs.push_back(s);
  }
  li_trigset* t = trigset_of_sequences(seqs);
  ASSERT_NE(t, nullptr);
  for (const auto& s : seqs) {
    int32_t end = walk_li_trigset(t, s);
    ASSERT_GE(end, 0);
    // Reaching a state is not enough, as a prefix of another sequence would do that too; the type
    // has to mark it as an end.
    EXPECT_NE(t->state_types[end], 0u);
  }
  // Cells are shared between rows: the table stays near the transition count.
  uint32_t transitions = 0;
  for (uint32_t s = 0; s < t->nb_states; s++) transitions += t->trans_counts[s];
  // With 1000 transitions the table must stay below 2064 cells. Giving every state a row of its
  // own over all the labels would go far beyond that.
  EXPECT_LT(t->check_size, 2 * transitions + 64);
  EXPECT_TRUE(errors.empty());

  // Written and read back, the arrays are the same; writing again gives the same bytes.
  std::vector<uint8_t> bytes = written(t);
  li_trigset* back = read_bytes(bytes);
  ASSERT_NE(back, nullptr);
  expect_same(t, back);
  // Comparing bytes also covers whatever is stored beyond the arrays that expect_same looks at.
  EXPECT_EQ(written(back), bytes);
  EXPECT_TRUE(errors.empty());
  free_li_trigset(back, 0);
  free_li_trigset(t, 0);
}

TEST(LiTrigset, StoredFormAndMalformedTables) {
  li_trigset* t = build(3, {{0, 2, 1}, {0, 4, 2}, {1, 17, 2}});
  ASSERT_NE(t, nullptr);
  std::vector<uint8_t> good = written(t);
  // tag, version, n=3, types(3), counts(3), 3 flag bytes, firsts(3), L ...
  EXPECT_EQ(std::vector<uint8_t>(good.begin(), good.begin() + 12), le_words({2039839, 1, 3}));
  auto word_at = [&](size_t byte) { return std::vector<uint8_t>(good.begin() + byte, good.begin() + byte + 4); };
  // With three states, types and counts take 24 bytes after the 12 of the head, and the flags one
  // byte per state. The words from firsts on therefore start at odd offsets (39, 51, 55) and have
  // to be handled as bytes.
  const size_t flags_at = 12 + 24, firsts_at = flags_at + 3, list_len_at = firsts_at + 12, list_at = list_len_at + 4;
  EXPECT_EQ(word_at(list_len_at), le_words({t->list_size}));
  const size_t bases_at = list_at + 4 * t->list_size, m_at = bases_at + 12;
  EXPECT_EQ(word_at(m_at), le_words({t->check_size}));

  // Overwrites one little-endian word in a copy, so each case differs from the good file in a
  // single field.
  auto patched = [&](size_t byte, uint32_t value) {
    std::vector<uint8_t> b = good;
    std::vector<uint8_t> w = le_words({value});
    memcpy(b.data() + byte, w.data(), 4);
    return b;
  };
  struct bad {
    const char* what;
    std::vector<uint8_t> bytes;
    const char* message;
  };
  // The list is 2 1 4 2 mark 17 2 mark mark. Moving state 1's start to 1 puts its expected mark at
  // index 3, which holds 2; a count of 3 for state 0 expects one at index 6, also 2. A base of 19
  // sends label 17 to cell 36 of a 19-cell table. The huge counts, times four bytes, would wrap to
  // 0 in 32 bits.
  std::vector<bad> cases = {
      {"empty", {}, "Incorrect file type"},
      {"wrong tag", patched(0, 2039838), "Incorrect file type"},
      {"version 2", patched(4, 2), "Unknown version"},
      {"version 0", patched(4, 0), "Unknown version"},
      {"no states", patched(8, 0), "Incorrect file type"},
      {"huge state count", patched(8, 0x80000000u), "Incorrect file type"},
      {"huge list", patched(list_len_at, 0x80000000u), "Incorrect file type"},
      {"huge table", patched(m_at, 0x80000000u), "Incorrect file type"},
      {"target not below n", patched(list_at + 4, 3), "Incorrect file type"},
      {"position past the list", patched(firsts_at + 4, t->list_size), "Incorrect file type"},
      {"end mark moved", patched(firsts_at + 4, 1), "Incorrect file type"},
      {"count past its run", patched(12 + 12, 3), "Incorrect file type"},
      {"base puts a cell past m", patched(bases_at + 4, t->check_size), "Incorrect file type"},
      {"second size differs", patched(m_at + 4 + 4 * t->check_size, t->check_size - 1), "Incorrect file type"},
  };
  // Steps of three bytes against four-byte words make the cuts fall inside words as well as
  // between them. The first cut keeps only the tag, which still has to fail as an incorrect file
  // and not as an unknown version.
  for (size_t cut = 4; cut < good.size(); cut += 3)
    cases.push_back({"cut", std::vector<uint8_t>(good.begin(), good.begin() + cut), "Incorrect file type"});
  for (const bad& c : cases) {
    capture_errors errors;
    counting_hooks_scope hooks;
    EXPECT_EQ(read_bytes(c.bytes), nullptr) << c.what << " " << c.bytes.size();
    EXPECT_TRUE(reported(errors, c.message)) << c.what;
    // Whatever the reader had taken before it met the fault must be given back. The good table was
    // built before this scope and is not counted.
    EXPECT_EQ(counting_hooks::live, 0) << c.what;
    // Shows that a count from the file is not turned into an allocation of that size before it is
    // checked against something.
    EXPECT_LT(counting_hooks::largest, 1u << 20) << c.what;
  }
  free_li_trigset(t, 0);
}

TEST(LiTrigset, ReleaseFollowsOwnerAndCount) {
  li_trigset* t = build(2, {{0, 5, 1}});
  ASSERT_NE(t, nullptr);
  // Owner and count are set by hand to stand for two holders. A release lowers the count only when
  // the owner matches, and the last one frees the table, so t must not be read after it.
  t->owner = 9;
  t->ref_count = 2;
  free_li_trigset(t, 3);  // another owner: nothing
  EXPECT_EQ(t->ref_count, 2u);
  free_li_trigset(t, 9);
  EXPECT_EQ(t->ref_count, 1u);
  free_li_trigset(t, 9);  // freed (ASan would see a leak otherwise)
}

TEST(LiTrigset, MatchTimePaths) {
  capture_errors errors;
  // A zero-filled set has neither table nor automaton; the first path added creates the automaton.
  li_trigset* t = (li_trigset*)alloc_zeroed_mem(sizeof(li_trigset));
  const uint32_t a[] = {100, 101, 102}, b[] = {100, 101, 200}, tail[] = {900, 901};
  add_term_path_li_trigset(t, a, 3, tail, 2, 7, 500, nullptr);
  ASSERT_NE(t->automaton, nullptr);
  uint32_t after_one = t->nb_states;
  // The set keeps its own copy of the state count, which has to follow the automaton's after each
  // added path.
  EXPECT_EQ(after_one, t->automaton->nb_states);
  EXPECT_EQ(after_one, 1u + 13);  // state 0 and one per label
  // Of 13 labels the first four are already there, so nine states are added. The endings are equal
  // in both paths but are not merged: only prefixes are shared.
  add_term_path_li_trigset(t, b, 3, tail, 2, 7, 500, nullptr);
  // 2 4 100 101 are shared; the rest (8 labels after 101) is new.
  EXPECT_EQ(t->nb_states, after_one + 9);

  // A group path holds exactly its labels, ended with terminal 5.
  li_trigset* g = (li_trigset*)alloc_zeroed_mem(sizeof(li_trigset));
  const uint32_t values[] = {300, 301};
  add_group_path_li_trigset(g, values, 2, 44, nullptr);
  std::vector<uint32_t> path;
  uint32_t s = 0;
  at_l44* au = g->automaton;
  while (at_l44_trans* x = first_trans_at_l44(au, s)) {
    // No second transition may leave a state, so the walk sees the entire automaton. It ends at
    // the state without transitions, whose value is then checked as the terminal.
    EXPECT_EQ(x->next, nullptr);
    path.push_back(x->label);
    s = x->arrival;
  }
  EXPECT_EQ(path, (std::vector<uint32_t>{27, 44, 21, 2, 4, 44, 5, 44, 3, 2, 300, 301, 3, 22, 7, 30, 10}));
  EXPECT_EQ(au->states[s].value, 5u);
  EXPECT_EQ(g->nb_states, (uint32_t)path.size() + 1);
  EXPECT_TRUE(errors.empty());

  // The automaton goes first, because its pointer is read from the set that the next call
  // releases.
  release_at_l44(t->automaton, 0);
  free_li_trigset(t, 0);
  release_at_l44(g->automaton, 0);
  free_li_trigset(g, 0);
}
