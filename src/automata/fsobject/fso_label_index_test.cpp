// The label index against the automaton it copies: on random automata of both
// list formats every (state, label) lookup and every state type agree with
// the automaton's own, lists out of label order and repeated labels included;
// it refuses what it cannot copy and stops fitting once the automaton grows.
#include "automata/fsobject/fso_label_index.h"

#include <gtest/gtest.h>

#include <vector>

#include "automata/at_l13/at_l13.h"
#include "automata/at_l44/at_l44.h"
#include "automata/fsobject/fso_isin.h"
#include "automata/fsobject/fsobject.h"
#include "base/stream/stream.h"
#include "test_support.h"

namespace {

struct rng {
  uint64_t seed;
  uint32_t next(uint32_t n) {
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    return (uint32_t)(seed >> 33) % n;
  }
};

// Every lookup of labels 0 .. top - 1 (and a few past) from every state agrees.
void expect_same_answers(fsobject* f, const fso_label_index* x, uint32_t top) {
  fso_iter* it = f->getTransX(f);
  uint32_t differing = 0;
  for (uint32_t s = 0; s <= f->nb_states; s++) {
    if (value_fso_label_index(x, s) != (s < f->nb_states ? f->stateType(f, s) : 0u) && differing++ < 5)
      ADD_FAILURE() << "value of state " << s;
    for (uint32_t label = 0; label < top + 3; label++) {
      const uint32_t want = s < f->nb_states ? arrival_on_label_fso(f, it, s, label) : QB_ABSENT;
      if (arrival_fso_label_index(x, s, label) != want && differing++ < 5)
        ADD_FAILURE() << "state " << s << " label " << label << ": " << want;
    }
  }
  f->freeTransX(f, it);
  EXPECT_EQ(differing, 0u);
}

TEST(FsoLabelIndex, AnswersAsTheAutomatonDoes) {
  rng r{7};
  // at_l44 with 16-bit labels, states of a few to a few hundred transitions
  // added in random label order, some labels twice (the first one counts).
  at_l44* a = init_at_l44(8);
  const uint32_t states = 60;
  for (uint32_t s = 0; s < states; s++) add_state_at_l44(a);
  for (uint32_t s = 0; s < states; s++) {
    const uint32_t n = s % 7 == 0 ? 300 : r.next(12);
    for (uint32_t k = 0; k < n; k++) add_trans_at_l44(a, s, 600 + r.next(400), r.next(states));
    a->states[s].value = r.next(3) ? 0 : 1 + r.next(50);
  }
  fsobject* f = fso_from_at_l44(a);
  fso_label_index* x = new_fso_label_index(f);
  ASSERT_NE(x, nullptr);
  EXPECT_TRUE(fits_fso_label_index(x, f));
  expect_same_answers(f, x, 1000);
  // A new transition leaves the index behind.
  f->addState(f);
  EXPECT_FALSE(fits_fso_label_index(x, f));
  free_fso_label_index(x);
  f->releaseFSO(f, 0);

  // at_l13 over bytes.
  at_l13* b = init_at_l13(8);
  for (uint32_t s = 0; s < states; s++) add_state_atl13(b);
  for (uint32_t s = 0; s < states; s++) {
    const uint32_t n = s % 5 == 0 ? 200 : r.next(10);
    for (uint32_t k = 0; k < n; k++) add_trans_at_l13(b, s, r.next(256), r.next(states));
    b->states[s].value = r.next(2) ? 0 : 1 + r.next(50);
  }
  f = fso_from_at_l13(b);
  x = new_fso_label_index(f);
  ASSERT_NE(x, nullptr);
  expect_same_answers(f, x, 256);
  free_fso_label_index(x);
  f->releaseFSO(f, 0);
}

TEST(FsoLabelIndex, RefusesWhatItCannotCopy) {
  EXPECT_EQ(new_fso_label_index(nullptr), nullptr);
  // A label past 16 bits.
  at_l44* a = init_at_l44(2);
  add_state_at_l44(a);
  add_state_at_l44(a);
  add_trans_at_l44(a, 0, 70000, 1);
  fsobject* f = fso_from_at_l44(a);
  EXPECT_EQ(new_fso_label_index(f), nullptr);
  EXPECT_FALSE(fits_fso_label_index(nullptr, f));
  f->releaseFSO(f, 0);
}

}  // namespace
