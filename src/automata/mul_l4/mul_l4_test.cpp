#include "automata/mul_l4/mul_l4.h"

#include <gtest/gtest.h>
#include <stdio.h>

#include <string>
#include <tuple>
#include <vector>

#include "entry_fixture.h"
#include "containers/alphabet/alph_o.h"
#include "automata/alp4/alph_chain.h"
#include "automata/alp_int/alp_num.h"
#include "automata/alph_o_fs/alp_ascii.h"
#include "automata/alph_o_fs/alph_o_fs.h"
#include "automata/at_l13/at_l13.h"
#include "automata/fso_props/fso_props.h"
#include "automata/fsobject/fso_registry.h"
#include "automata/fsobject/fsobject.h"
#include "automata/automata_test_util.h"
#include "base/stream/stream.h"
#include "scratch_dir.h"
#include "stream_bytes.h"
#include "test_support.h"

namespace {

typedef std::vector<uint32_t> labels;
// (labels of every band, arrival) of each transition of a state, in list order.
typedef std::vector<std::pair<labels, uint32_t>> trans_list;

trans_list list_of(mul_l4* m, uint32_t state) {
  trans_list out;
  for (mul_l4_trans* t = m->states[state].first; t; t = t->next)
    out.push_back({labels(t->labels, t->labels + m->dimension), arrival_of_mul_l4(m, t)});
  return out;
}

trans_list list_of(fsobject* f, uint32_t state) {
  trans_list out;
  uint32_t d = f->spaceDim(f);
  labels l(d);
  fso_iter* it = f->getTransX(f);
  for (fso_iter* t = f->firstTransX(f, it, state); t; t = f->nextTransX(f, t)) {
    f->labelsX(f, l.data(), t);
    out.push_back({l, f->arrStateX(f, t)});
  }
  f->freeTransX(f, it);
  return out;
}

mul_l4* with_states(uint32_t dimension, uint32_t n) {
  mul_l4* m = init_mul_l4(16, dimension);
  for (uint32_t i = 0; i < n; i++) adjust_to_size_mul_l4(m);
  return m;
}

void add(mul_l4* m, uint32_t state, const labels& l, uint32_t arrival) {
  ASSERT_NE(add_trans_mul_l4(m, state, l.data(), arrival), nullptr);
}

std::vector<uint8_t> stored(mul_l4* m) {
  return bytes_written([&](FILE* f) {
    write_mul_l4(f, m);
    release_file_cookies(f);
  });
}

mul_l4* read_back(const std::vector<uint8_t>& bytes) {
  return read_from_bytes(bytes, [](FILE* f) {
    mul_l4* m = read_mul_l4(f);
    release_file_cookies(f);
    return m;
  });
}

// The same through a memory stream, whose length the reader cannot learn.
mul_l4* read_back_unsized(const std::vector<uint8_t>& bytes) {
  std::vector<uint8_t> copy = bytes;
  copy.push_back(0);
  FILE* f = fmemopen(copy.data(), bytes.size(), "rb");
  mul_l4* m = read_mul_l4(f);
  release_file_cookies(f);
  fclose(f);
  return m;
}

std::vector<uint32_t> rho_values(fsobject* f, uint32_t state, uint32_t band) {
  std::vector<uint32_t> out;
  uint32_t v = 0;
  for (void* c = f->firstRho(f, &v, state, band); c; c = f->nextRho(f, &v, c)) out.push_back(v);
  return out;
}

// Two bands: 0 -(1,5)-> 1, 0 -(1,5)-> 2, 0 -(0,9)-> 1, 1 -(7,7)-> 2; state 2 final 4;
// rho 3 then 8 on state 1 band 1.
mul_l4* sample() {
  mul_l4* m = with_states(2, 3);
  add(m, 0, {1, 5}, 1);
  add(m, 0, {1, 5}, 2);
  add(m, 0, {0, 9}, 1);
  add(m, 1, {7, 7}, 2);
  m->states[2].type = 4;
  add_rho_mul_l4(m, 1, 1, 3);
  add_rho_mul_l4(m, 1, 1, 8);
  return m;
}

TEST(MulL4, TransitionsStayOrderedAndUnique) {
  mul_l4* m = with_states(2, 4);
  add(m, 0, {5, 1}, 1);
  add(m, 0, {5, 1}, 1);  // the same again: nothing added
  EXPECT_EQ(m->nb_transitions, 1u);
  add(m, 0, {5, 1}, 3);  // equal labels, another arrival: after the first
  add(m, 0, {5, 0}, 2);
  add(m, 0, {3000000000u, 0}, 2);  // unsigned: after 5
  add(m, 0, {5, 1}, 2);
  EXPECT_EQ(list_of(m, 0), (trans_list{{{5, 0}, 2}, {{5, 1}, 1}, {{5, 1}, 3}, {{5, 1}, 2}, {{3000000000u, 0}, 2}}));
  EXPECT_EQ(m->nb_transitions, 5u);
  EXPECT_EQ(add_trans_mul_l4(m, 4, labels{1, 1}.data(), 0), nullptr);  // no state 4
  release_mul_l4(m, 0);
}

TEST(MulL4, CapacityGrowsBeforeTheLastSlot) {
  mul_l4* m = init_mul_l4(1000, 1);
  for (uint32_t i = 0; i < 999; i++) ASSERT_EQ(adjust_to_size_mul_l4(m), i + 1);
  EXPECT_EQ(m->capacity, 1000u);
  add_rho_mul_l4(m, 998, 0, 6);
  m->states[998].type = 2;
  add(m, 998, {4}, 0);
  EXPECT_EQ(adjust_to_size_mul_l4(m), 1000u);
  EXPECT_EQ(m->capacity, 2000u);
  // What the states held moved with them.
  EXPECT_EQ(m->states[998].type, 2);
  EXPECT_EQ(list_of(m, 998), (trans_list{{{4}, 0}}));
  EXPECT_EQ(m->rho[0][998]->value, 6u);
  EXPECT_EQ(m->states[999].first, nullptr);
  release_mul_l4(m, 0);

  mul_l4* empty = init_mul_l4(0, 3);
  EXPECT_EQ(adjust_to_size_mul_l4(empty), 1u);
  EXPECT_EQ(empty->capacity, 10u);
  // A doubling that wraps is refused (the tables are never touched here).
  uint32_t capacity = empty->capacity, states = empty->nb_states;
  empty->capacity = 0x80000000u;
  empty->nb_states = 0x7FFFFFFFu;
  capture_errors errors;
  EXPECT_EQ(adjust_to_size_mul_l4(empty), 0u);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], std::make_pair(0u, std::string("Cannot reduce automaton capacity to less than the current "
                                                     "number of states")));
  empty->capacity = capacity;
  empty->nb_states = states;
  release_mul_l4(empty, 0);
}

TEST(MulL4, PathsFollowWhatIsThere) {
  mul_l4* m = with_states(2, 1);
  const uint32_t end = QB_LIST_END;
  labels ab = {1, 10, 2, 20, end};
  EXPECT_EQ(add_path_mul_l4(m, 0, ab.data(), 7), 1u);
  EXPECT_EQ(m->nb_states, 3u);
  EXPECT_EQ(m->states[2].type, 7);
  // The same path again only sets the value; a longer one shares the prefix.
  EXPECT_EQ(add_path_mul_l4(m, 0, ab.data(), 9), 1u);
  EXPECT_EQ(m->nb_states, 3u);
  EXPECT_EQ(m->states[2].type, 9);
  labels abc = {1, 10, 2, 20, 3, 30, end};
  add_path_mul_l4(m, 0, abc.data(), 4);
  EXPECT_EQ(m->nb_states, 4u);
  EXPECT_EQ(list_of(m, 2), (trans_list{{{3, 30}, 3}}));
  EXPECT_EQ(m->nb_transitions, 3u);
  // An empty path changes nothing, not even the start's value.
  labels none = {end};
  EXPECT_EQ(add_path_mul_l4(m, 0, none.data(), 5), 1u);
  EXPECT_EQ(m->states[0].type, 0);
  EXPECT_EQ(add_path_mul_l4(m, 9, ab.data(), 5), 0u);
  release_mul_l4(m, 0);
}

TEST(MulL4, StoredFormRoundTrips) {
  mul_l4* m = sample();
  alph_o* letters = new_alph_o_ascii(0);
  m->alphs[0] = letters;
  add_ref_alph_o(letters);
  m->props->minimal = FSO_YES;
  std::vector<uint8_t> bytes = stored(m);
  // Band 1 had no alphabet: it was given an integer one, which stays.
  ASSERT_NE(m->alphs[1], nullptr);
  EXPECT_EQ(m->alphs[1]->type, ALPH_INT_WEIGHTS);
  EXPECT_EQ(stored(m), bytes);
  EXPECT_EQ(le_word_at(bytes, 0), 106u);
  EXPECT_EQ(le_word_at(bytes, 1), 17765u);
  EXPECT_EQ(le_word_at(bytes, 2), 4u);  // transitions
  EXPECT_EQ(le_word_at(bytes, 3), 2u);  // bands
  EXPECT_EQ(le_word_at(bytes, 4), 3u);  // states
  EXPECT_EQ(le_word_at(bytes, 5), 16u);

  for (auto read : {read_back, read_back_unsized}) {
    mul_l4* back = read(bytes);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->nb_states, 3u);
    EXPECT_EQ(back->nb_transitions, 4u);
    EXPECT_EQ(back->capacity, 16u);
    EXPECT_EQ(back->alphs[0]->type, ALPH_BYTES);
    EXPECT_EQ(back->alphs[1]->type, ALPH_INT_WEIGHTS);
    EXPECT_EQ(back->props->minimal, FSO_YES);
    for (uint32_t s = 0; s < 3; s++) EXPECT_EQ(list_of(back, s), list_of(m, s)) << s;
    EXPECT_EQ(back->states[2].type, 4);
    EXPECT_EQ(back->rho[1][1]->value, 8u);
    EXPECT_EQ(back->rho[1][1]->next->value, 3u);
    EXPECT_EQ(stored(back), bytes);
    release_mul_l4(back, 0);
  }
  release_mul_l4(m, 0);
}

TEST(MulL4, StoredCapacityWritesBackTheSame) {
  // Room the engine itself leaves: a new editable object's 1000, a doubled
  // table, a cleared object keeping its room, and the most two bands may keep;
  // one state more than that is taken as room for the states alone.
  struct {
    const char* name;
    uint32_t capacity;
    bool cleared;
    uint32_t kept;
  } cases[] = {
      {"new object", 1000, false, 1000},   {"doubled", 2000, false, 2000},
      {"cleared", 1000, true, 1000},       {"largest kept", 524288, false, 524288},
      {"beyond the room", 524289, false, 22},
  };
  for (const auto& c : cases) {
    mul_l4* m = init_mul_l4(c.capacity, 2);
    for (uint32_t i = 0; i < 3; i++) adjust_to_size_mul_l4(m);
    add(m, 0, {1, 5}, 2);
    if (c.cleared) clear_mul_l4(m);
    std::vector<uint8_t> bytes = stored(m);
    for (auto read : {read_back, read_back_unsized}) {
      mul_l4* back = read(bytes);
      ASSERT_NE(back, nullptr) << c.name;
      EXPECT_EQ(back->capacity, c.kept) << c.name;
      if (c.kept == c.capacity) {
        EXPECT_EQ(stored(back), bytes) << c.name;
      }
      // The tables really hold the capacity kept: states fill it up to the
      // last slot before it doubles.
      if (c.kept <= 2000) {
        while (back->nb_states < c.kept - 1) adjust_to_size_mul_l4(back);
        EXPECT_EQ(back->capacity, c.kept) << c.name;
        adjust_to_size_mul_l4(back);
        EXPECT_EQ(back->capacity, 2 * c.kept) << c.name;
      }
      release_mul_l4(back, 0);
    }
    release_mul_l4(m, 0);
  }
}

TEST(MulL4, UnorderedStreamsReadOrderedAndCollapsed) {
  // One band, two states; state 0 lists 9->1, 2->1, 9->1, 2->0 (a duplicate, out of order).
  std::vector<uint8_t> bytes = le_words({106, 17765, 4, 1, 2, 0});
  mul_l4* one = with_states(1, 0);
  std::vector<uint8_t> alph = bytes_written([&](FILE* f) {
    alph_o* a = new_alph_o_int();
    write_alph_o(f, a);
    release_alph_o(a, 0);
    release_file_cookies(f);
  });
  bytes.insert(bytes.end(), alph.begin(), alph.end());
  std::vector<uint8_t> props = bytes_written([&](FILE* f) { write_props_fso(f, one->props); });
  bytes.insert(bytes.end(), props.begin(), props.end());
  append_le_words(bytes, {0, 0, 4, 9, 1, 2, 1, 9, 1, 2, 0});
  append_le_words(bytes, {3, 0, 0});
  release_mul_l4(one, 0);
  for (auto read : {read_back, read_back_unsized}) {
    mul_l4* m = read(bytes);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(list_of(m, 0), (trans_list{{{2}, 1}, {{2}, 0}, {{9}, 1}}));
    EXPECT_EQ(m->nb_transitions, 3u);
    // A stored capacity not above the states becomes one more than the states.
    EXPECT_EQ(m->capacity, 3u);
    EXPECT_EQ(adjust_to_size_mul_l4(m), 3u);
    EXPECT_EQ(m->capacity, 6u);
    release_mul_l4(m, 0);
  }
}

TEST(MulL4, MalformedStoredFormsGiveNothing) {
  mul_l4* m = sample();
  std::vector<uint8_t> good = stored(m);
  // The state blocks take 13, 9 and 4 words; the props stand before them.
  size_t states_at = good.size() - 4 * 26;
  size_t props_at = states_at - bytes_written([&](FILE* f) { write_props_fso(f, m->props); }).size();
  // Every cut is refused; from the props on with "Incorrect object type\n" (before,
  // an alphabet cut short reports through the alphabet reader).
  for (size_t cut = 0; cut < good.size(); cut += (cut + 4 < good.size() ? 4 : 1)) {
    std::vector<uint8_t> prefix(good.begin(), good.begin() + (long)cut);
    for (auto read : {read_back, read_back_unsized}) {
      capture_errors errors;
      mul_l4* r = read(prefix);
      EXPECT_EQ(r, nullptr) << "cut at " << cut;
      release_mul_l4(r, 0);
      ASSERT_FALSE(errors.empty()) << "cut at " << cut;
      if (cut >= props_at || cut < 24) {
        EXPECT_EQ(errors[errors.size() - 1].second, "Incorrect object type") << "cut at " << cut;
      }
    }
  }
  auto patched = [&](size_t word_at, uint32_t value) {
    std::vector<uint8_t> b = good;
    for (int k = 0; k < 4; k++) b[word_at + k] = (uint8_t)(value >> (8 * k));
    return b;
  };
  // State 0's block: type, two rho counts, T = 3, then (0, 9, 1) first. The
  // props' dimension is their seventh word.
  size_t first_arrival = states_at + 4 * 4 + 8;
  struct {
    const char* name;
    std::vector<uint8_t> bytes;
    bool sized_only;  // a memory stream reads on into the next field and fails there
  } cases[] = {
      {"second word 24", patched(4, 24), false},
      {"a billion states", patched(16, 1000000000), false},
      {"a billion bands", patched(12, 1000000000), true},
      {"props of three bands", patched(props_at + 24, 3), false},
      {"arrival 3 of 3 states", patched(first_arrival, 3), false},
      {"a billion transitions", patched(states_at + 12, 1000000000), false},
      {"a billion rho values", patched(states_at + 4, 1000000000), false},
  };
  for (auto& c : cases) {
    for (auto read : {read_back, read_back_unsized}) {
      capture_errors errors;
      EXPECT_EQ(read(c.bytes), nullptr) << c.name;
      ASSERT_FALSE(errors.empty()) << c.name;
      if (read == read_back || !c.sized_only) {
        EXPECT_EQ(errors[errors.size() - 1], std::make_pair(0u, std::string("Incorrect object type"))) << c.name;
      }
    }
  }
  // Band 1's alphabet is a reference to the cookie of band 0's chain: an object
  // of another kind, refused before it is held or given back as an alphabet.
  {
    std::vector<uint8_t> b = le_words({106, 17765, 0, 2, 1, 0});
    // Band 0: an alphabet under cookie 0 that is a chain (cookie 1) of one member.
    append_le_words(b, {ALPH_REFERENCE_TAG, 1, 1, 0, 106, ALPH_CHAIN_TYPE, ALPH_CHAIN_TAG, 1, 1, 1, 1, 0});
    append_le_words(b, {ALPH_REFERENCE_TAG, 1, 0, 1});
    mul_l4* two = with_states(2, 0);
    std::vector<uint8_t> props = bytes_written([&](FILE* f) { write_props_fso(f, two->props); });
    release_mul_l4(two, 0);
    b.insert(b.end(), props.begin(), props.end());
    append_le_words(b, {0, 0, 0, 0});
    for (auto read : {read_back, read_back_unsized}) {
      capture_errors errors;
      EXPECT_EQ(read(b), nullptr);
      ASSERT_FALSE(errors.empty());
      EXPECT_EQ(errors[errors.size() - 1],
                std::make_pair(0u, std::string("Object not recovered from cookie: it names another kind of object.")));
    }
    // The same stream naming band 0's alphabet reads.
    b[72 + 12] = 0;
    mul_l4* shared = read_back(b);
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(shared->alphs[0], shared->alphs[1]);
    release_mul_l4(shared, 0);
  }
  // A huge stored capacity is room only: what is kept follows the states.
  mul_l4* roomy = read_back(patched(20, 4000000000u));
  ASSERT_NE(roomy, nullptr);
  EXPECT_LT(roomy->capacity, 100u);
  release_mul_l4(roomy, 0);
  release_mul_l4(m, 0);
}

TEST(MulL4, FsoSlots) {
  fsobject* f = fso_from_mul_l4(sample());
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->fso_type_code, FSO_MUL_L4);
  EXPECT_EQ(f->spaceDim(f), 2u);
  EXPECT_EQ(f->nb_states, 3u);
  EXPECT_EQ(f->nb_transitions, 4u);
  EXPECT_EQ(f->stateType(f, 2), 4u);
  EXPECT_EQ(f->stateType(f, 9), 0u);
  EXPECT_EQ(count_transitions_fso(f), 4u);

  // Walks restricted to one label on one band.
  uint32_t l[2];
  fso_iter* it = f->getTransX(f);
  ASSERT_NE(f->firstTransLetX(f, it, 0, 5, 1), nullptr);
  EXPECT_EQ(f->arrStateX(f, it), 1u);
  ASSERT_NE(f->nextTransLetX(f, it, 5, 1), nullptr);
  EXPECT_EQ(f->labelsX(f, l, it), 1u);
  EXPECT_EQ(l[1], 5u);
  EXPECT_EQ(f->arrStateX(f, it), 2u);
  EXPECT_EQ(f->nextTransLetX(f, it, 5, 1), nullptr);
  EXPECT_EQ(f->firstTransLetX(f, it, 0, 5, 2), nullptr);  // no band 2

  // Rho values: the newest first, then cursor 0; an empty set leaves out alone.
  f->addRho(f, 1, 1, 3);  // already there
  EXPECT_EQ(rho_values(f, 1, 1), (std::vector<uint32_t>{8, 3}));
  uint32_t out = 77;
  EXPECT_EQ(f->firstRho(f, &out, 0, 0), nullptr);
  EXPECT_EQ(out, 77u);

  // Edits in place; sortTrans restores the order.
  f->firstTransX(f, it, 0);
  f->chgLabelX(f, it, 0, 6);
  f->sortTrans(f);
  EXPECT_EQ(list_of(f, 0), (trans_list{{{1, 5}, 1}, {{1, 5}, 2}, {{6, 9}, 1}}));
  fso_iter* previous = f->getTransX(f);
  f->firstTransX(f, previous, 0);
  f->firstTransX(f, it, 0);
  f->nextTransX(f, it);
  ASSERT_NE(f->deleteTransX(f, 0, previous, it), nullptr);
  EXPECT_EQ(f->labelX(f, it, 0), 6u);
  f->deleteFirstTransX(f, 0);
  EXPECT_EQ(list_of(f, 0), (trans_list{{{6, 9}, 1}}));
  EXPECT_EQ(f->nb_transitions, 2u);
  EXPECT_EQ(((mul_l4*)f->inner)->nb_transitions, 2u);
  f->freeTransX(f, previous);
  f->freeTransX(f, it);

  // addTrans leaves the tree and acyclic flags unknown.
  f->props(f)->acyclic = FSO_YES;
  f->props(f)->tree = FSO_YES;
  uint32_t back[2] = {2, 2};
  EXPECT_EQ(f->addTrans(f, 2, back, 0), 1u);
  EXPECT_EQ(f->props(f)->acyclic, FSO_UNKNOWN);
  EXPECT_EQ(f->props(f)->tree, FSO_UNKNOWN);
  EXPECT_EQ(f->nb_transitions, 3u);
  EXPECT_EQ(f->addState(f), 4u);
  EXPECT_EQ(f->nb_states, 4u);

  // The handle protocol is refused.
  {
    capture_errors errors;
    EXPECT_EQ(f->firstTrans(f, 0), 0u);
    EXPECT_EQ(f->nextTrans(f, 1), 0u);
    EXPECT_EQ(f->firstTransLet(f, 0, 1, 0), 0u);
    EXPECT_EQ(f->nextTransLet(f, 1, 0, 1), 0u);
    EXPECT_EQ(f->label(f, 1, 0), QB_ABSENT);
    EXPECT_EQ(f->arrState(f, 1), QB_ABSENT);
    char text[100] = "x";
    f->vlabel(text, f, 1, 0);
    EXPECT_STREQ(text, "");
    EXPECT_EQ(f->deleteFirstTrans(f), 0u);
    EXPECT_EQ(f->deleteTrans(f), 0u);
    ASSERT_EQ(errors.size(), 4u);
    EXPECT_EQ(errors[0], std::make_pair(1u, std::string("Old protocol")));
    EXPECT_EQ(errors[1], std::make_pair(0u, std::string("Erroneous code -- bad cast")));
    EXPECT_EQ(errors[2], std::make_pair(0u, std::string("Obsolete function")));
  }
  EXPECT_EQ(f->isDirectBand(f, 0), 0u);
  EXPECT_EQ(f->statesContiguous(f), 1u);
  EXPECT_EQ(f->serializedSize(f), size_mul_l4((mul_l4*)f->inner) + 544);

  f->clearFSO(f);
  EXPECT_EQ(f->nb_states, 0u);
  EXPECT_EQ(f->nb_transitions, 0u);
  EXPECT_EQ(f->addState(f), 1u);
  EXPECT_EQ(list_of(f, 0), trans_list{});
  EXPECT_EQ(rho_values(f, 0, 1), std::vector<uint32_t>{});
  f->releaseFSO(f, 0);
}

TEST(MulL4, AlphabetsAndDuplicates) {
  mul_l4* m = sample();
  fsobject* f = fso_from_mul_l4(m);
  alph_o* letters = new_alph_o_ascii(0);
  add_ref_alph_o(letters);
  f->setAlph(f, 0, letters);
  f->setAlph(f, 0, letters);  // the same: nothing changes
  EXPECT_EQ(letters->refcount, 2u);
  EXPECT_EQ(f->getAlph(f, 0), letters);
  EXPECT_EQ(f->getAlph(f, 1), nullptr);
  EXPECT_EQ(f->getAlph(f, 2), nullptr);

  // An empty one like it: capacity of its states, its bands, no alphabets.
  fsobject* fresh = f->init_new_fso(f);
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(fresh->spaceDim(fresh), 2u);
  EXPECT_EQ(((mul_l4*)fresh->inner)->capacity, 3u);
  EXPECT_EQ(fresh->getAlph(fresh, 0), nullptr);

  fsobject* copy = f->duplicate(f, nullptr);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(f->duplicate(f, fresh), fresh);
  for (fsobject* c : {copy, fresh}) {
    EXPECT_EQ(c->fso_type_code, FSO_MUL_L4);
    EXPECT_EQ(c->getAlph(c, 0), letters);
    EXPECT_EQ(c->nb_transitions, 4u);
    for (uint32_t s = 0; s < 3; s++) EXPECT_EQ(list_of(c, s), list_of(f, s));
    EXPECT_EQ(c->stateType(c, 2), 4u);
  }
  capture_errors errors;
  fsobject* byte_automaton = fso_from_at_l13(init_at_l13(4));
  fsobject* one_band = fso_from_mul_l4(init_mul_l4(4, 1));
  EXPECT_EQ(f->duplicate(f, byte_automaton), nullptr);
  EXPECT_EQ(f->duplicate(f, one_band), nullptr);
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[0], std::make_pair(0u, std::string("Cannot duplicate an FSO into a buffer of incorrect type")));
  for (fsobject* x : {f, fresh, copy, byte_automaton, one_band}) x->releaseFSO(x, 0);
  EXPECT_EQ(letters->refcount, 1u);
  release_alph_o(letters, 0);
}

TEST(MulL4, RegistryFilesAndEmptyConstructors) {
  const fso_format* format = find_fso_format(FSO_MUL_L4);
  ASSERT_NE(format, nullptr);
  fsobject* three = format->new_empty_dim(5, 3);
  ASSERT_NE(three, nullptr);
  EXPECT_EQ(three->spaceDim(three), 3u);
  EXPECT_EQ(three->props(three)->dimension, 3u);
  EXPECT_EQ(three->props(three)->ordered, FSO_YES);
  three->releaseFSO(three, 0);

  scratch_dir dir;
  mul_l4* m = sample();
  fsobject* f = fso_from_mul_l4(m);
  std::string container = dir.file("m.fso");
  save_fso(container.c_str(), f);
  std::vector<uint8_t> bare = le_words({106, 17765});
  std::vector<uint8_t> body = stored(m);
  bare.insert(bare.end(), body.begin(), body.end());
  std::string bare_path = dir.write("bare.fso", std::string(bare.begin(), bare.end()));
  for (const std::string& path : {container, bare_path}) {
    fsobject* back = load_fsobject(path.c_str());
    ASSERT_NE(back, nullptr) << path;
    EXPECT_EQ(back->fso_type_code, FSO_MUL_L4);
    EXPECT_EQ(back->nb_states, 3u);
    EXPECT_EQ(back->nb_transitions, 4u);
    for (uint32_t s = 0; s < 3; s++) EXPECT_EQ(list_of(back, s), list_of(f, s));
    EXPECT_EQ(rho_values(back, 1, 1), (std::vector<uint32_t>{8, 3}));
    back->releaseFSO(back, 0);
  }
  f->releaseFSO(f, 0);
}

// The host's way: slot 1636 makes a three-band automaton over integer alphabets,
// the FSO slots fill it, 1641 saves, 1640 reloads it (and a bare file), 1647 releases.
TEST(MulL4, HostBuildsSavesAndReloadsThroughTheEntryTable) {
  auto new_fso = slot_fn<fsobject* (*)(uint32_t, alph_o**, int32_t)>(1636);
  auto load = slot_fn<fsobject* (*)(const char*)>(1640);
  auto save = slot_fn<void (*)(const char*, fsobject*)>(1641);
  auto add_state = slot_fn<uint32_t (*)(fsobject*)>(1643);
  auto release = slot_fn<void (*)(fsobject*)>(1647);
  auto add_trans = slot_fn<uint32_t (*)(fsobject*, uint32_t, const uint32_t*, uint32_t)>(1652);
  auto set_state_type = slot_fn<uint32_t (*)(fsobject*, uint32_t, uint32_t)>(1657);
  capture_errors errors;
  alph_o* ints[3] = {new_alph_o_int(), new_alph_o_int(), new_alph_o_int()};
  for (alph_o* a : ints) add_ref_alph_o(a);
  fsobject* f = new_fso(3, ints, 1);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->fso_type_code, FSO_MUL_L4);
  EXPECT_EQ(f->spaceDim(f), 3u);
  EXPECT_EQ(((mul_l4*)f->inner)->capacity, 1000u);
  for (uint32_t i = 0; i < 3; i++) EXPECT_EQ(add_state(f), i + 1);
  const uint32_t first[3] = {1, 2, 3}, second[3] = {4000000000u, 0, 7};
  EXPECT_EQ(add_trans(f, 0, first, 1), 1u);
  EXPECT_EQ(add_trans(f, 1, second, 2), 1u);
  EXPECT_EQ(set_state_type(f, 2, 11), 1u);

  scratch_dir dir;
  std::string path = dir.file("three.fso");
  save(path.c_str(), f);
  std::vector<uint8_t> bare = le_words({106, 17765});
  std::vector<uint8_t> body = stored((mul_l4*)f->inner);
  bare.insert(bare.end(), body.begin(), body.end());
  std::string bare_path = dir.write("three.bare", std::string(bare.begin(), bare.end()));
  for (const std::string& p : {path, bare_path}) {
    fsobject* back = load(p.c_str());
    ASSERT_NE(back, nullptr) << p;
    EXPECT_EQ(back->spaceDim(back), 3u);
    for (uint32_t b = 0; b < 3; b++) EXPECT_EQ(back->getAlph(back, b)->type, ALPH_INT_WEIGHTS);
    EXPECT_EQ(list_of(back, 0), (trans_list{{{1, 2, 3}, 1}}));
    EXPECT_EQ(list_of(back, 1), (trans_list{{{4000000000u, 0, 7}, 2}}));
    EXPECT_EQ(back->stateType(back, 2), 11u);
    release(back);
  }
  release(f);
  for (alph_o* a : ints) {
    EXPECT_EQ(a->refcount, 1u);
    release_alph_o(a, 0);
  }
  EXPECT_TRUE(errors.empty());
}

}  // namespace
