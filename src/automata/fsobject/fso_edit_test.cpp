#include "automata/fsobject/fso_edit.h"

#include <gtest/gtest.h>

#include "fso_test_util.h"
#include "automata/alp_int/alp_num.h"
#include "automata/alph_o_fs/alph_o_fs.h"
#include "automata/fsobject/fso_registry.h"
#include "test_support.h"

using namespace fso_test;

namespace {

std::vector<uint32_t> labels_of(fsobject* f, uint32_t state) {
  std::vector<uint32_t> out;
  for (const auto& [label, arrival] : transitions(f, state)) out.push_back(label);
  return out;
}

}  // namespace

TEST(FsoEdit, PathsShareTheirPrefixes) {
  letters l;
  fsobject* f = new_fso_from_alphs(1, &l.a, 1);
  add_path_fso(f, 0, path_of("abc").data(), 5);
  EXPECT_EQ(f->nb_states, 4u);
  EXPECT_EQ(f->nb_transitions, 3u);
  EXPECT_EQ(f->props(f)->tree, FSO_YES);
  f->props(f)->tree = FSO_UNKNOWN;
  // A prefix of a word only sets the type of the state where it ends.
  add_path_fso(f, 0, path_of("ab").data(), 3);
  EXPECT_EQ(f->nb_states, 4u);
  EXPECT_EQ(f->nb_transitions, 3u);
  EXPECT_EQ(f->stateType(f, 2), 3u);
  EXPECT_EQ(f->props(f)->tree, FSO_YES);
  // The empty path leaves state 0 alone.
  add_path_fso(f, 0, path_of("").data(), 7);
  EXPECT_EQ(f->stateType(f, 0), 0u);
  // A branch appends states in path order from where the words part.
  add_path_fso(f, 0, path_of("abxy").data(), 8);
  EXPECT_EQ(f->nb_states, 6u);
  EXPECT_EQ(f->stateType(f, 5), 8u);
  // From another state, and with the caller's iterator and buffer.
  fso_iter* it = f->getTransX(f);
  uint32_t buffer[1];
  add_path_buff_fso(f, 1, path_of("bq").data(), 9, it, buffer);
  f->freeTransX(f, it);
  EXPECT_EQ(f->nb_states, 7u);
  EXPECT_EQ(words_of(f), (std::map<std::string, uint32_t>{{"ab", 3}, {"abc", 5}, {"abxy", 8}, {"abq", 9}}));
  release(f);
}

TEST(FsoEdit, PathIntoAnEmptyObjectStartsWithState0) {
  letters l;
  fsobject* f = new_fso_from_alphs(1, &l.a, 1);
  add_path_fso(f, 0, path_of("").data(), 4);
  EXPECT_EQ(f->nb_states, 1u);
  EXPECT_EQ(f->stateType(f, 0), 0u);
  release(f);
}

TEST(FsoEdit, DeleteTransitionsWithALabel) {
  letters l;
  struct row {
    std::vector<uint32_t> labels;
    std::vector<uint32_t> left;
  };
  const row rows[] = {
      {{'b', 'b', 'b'}, {}},
      {{'a', 'c'}, {'a', 'c'}},
      {{'a', 'b', 'b', 'c', 'b'}, {'a', 'c'}},
      {{'b', 'a', 'c'}, {'a', 'c'}},
      {{'a', 'b'}, {'a'}},
      {{}, {}},
  };
  for (const row& r : rows) {
    fsobject* f = new_fso_from_alphs(1, &l.a, 1);
    f->addState(f);
    f->addState(f);
    // A byte automaton keeps a state's transitions in label order: removals hit the
    // first transition, later ones and runs of them.
    for (uint32_t x : r.labels) add_trans(f, 0, x, 1);
    add_trans(f, 1, 'b', 0);
    delete_trans_with_label_fso(f, 0, 'b', 0);
    EXPECT_EQ(labels_of(f, 0), r.left) << r.labels.size();
    EXPECT_EQ(labels_of(f, 1), std::vector<uint32_t>{'b'});
    EXPECT_EQ(f->nb_transitions, r.left.size() + 1);
    release(f);
  }
}

TEST(FsoEdit, EpsilonSymbols) {
  letters l;
  fsobject* f = new_fso_from_alphs(1, &l.a, 1);
  EXPECT_EQ(get_epsilon_fso(f, 0), 100000000u);
  EXPECT_EQ(get_epsilon_fso(f, 1), 100000000u);
  set_epsilon_fso(f, 0, 35);
  EXPECT_EQ(get_epsilon_fso(f, 0), 35u);
  EXPECT_EQ(l.a->get_epsilon(l.a), 35u);
  set_epsilon_fso(f, 4, 36);  // no such band: nothing
  release(f);
}

TEST(FsoEdit, EpsilonOfALetterBandIsTheLeastUnusedByte) {
  letters l;
  struct row {
    uint32_t used_below;  // labels 0 .. used_below - 1 are used (with 0 left out when skip_zero)
    bool skip_zero;
    uint32_t symbol;
    bool warns;
  };
  const row rows[] = {{6, false, 6, false}, {6, true, 0, false}, {255, false, 255, true}, {0, false, 0, false}};
  for (const row& r : rows) {
    fsobject* f = new_fso_from_alphs(1, &l.a, 1);
    f->addState(f);
    for (uint32_t c = r.skip_zero ? 1 : 0; c < r.used_below; c++) add_trans(f, 0, c, 0);
    capture_errors errors;
    create_epsilon_if_absent_fso(f, 100000000);
    EXPECT_EQ(get_epsilon_fso(f, 0), r.symbol) << r.used_below;
    EXPECT_EQ(f->props(f)->epsilon_trans, FSO_YES);
    if (r.warns) {
      ASSERT_EQ(errors.size(), 1u);
      EXPECT_EQ(errors[0],
                report(ERR_WARNING, std::string("I can't find any unused symbol to create a default symbol.")));
    } else {
      EXPECT_TRUE(errors.empty());
    }
    // A band that has its symbol keeps it.
    create_epsilon_if_absent_fso(f, 0);
    EXPECT_EQ(get_epsilon_fso(f, 0), r.symbol);
    release(f);
  }
}

TEST(FsoEdit, EpsilonOfOtherAlphabetKinds) {
  // An alphabet of no known kind: reported, no symbol, the flag still set.
  letters l;
  fsobject* f = new_fso_from_alphs(1, &l.a, 1);
  f->setAlph(f, 0, new_alph_o_float());
  capture_errors errors;
  create_epsilon_if_absent_fso(f, 0);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], report(ERR_ERROR, std::string("Unknown alphabet type.")));
  EXPECT_EQ(get_epsilon_fso(f, 0), 100000000u);
  EXPECT_EQ(f->props(f)->epsilon_trans, FSO_YES);
  f->setAlph(f, 0, l.a);
  release(f);
}

TEST(FsoEdit, EpsilonOfADictionaryBand) {
  alph_o* d = init_alph_o_from_type(ALPH_DICTIONARY);
  add_ref_alph_o(d);
  d->add(d, "E");
  d->add(d, "<E>");
  fsobject* f = new_fso_from_alphs(1, &d, 1);
  ASSERT_NE(f, nullptr);
  create_epsilon_if_absent_fso(f, 0);
  uint32_t e = get_epsilon_fso(f, 0);
  EXPECT_EQ(e, d->find(d, "<?", nullptr));
  EXPECT_NE(e, 100000000u);
  release(f);
  release_alph_o(d, 0);
}
