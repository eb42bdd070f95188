/*
 * Checks both the result code and the exact report text of the one-band determinism test on small
 * automata. The helper run captures the report through a temporary file, and the cases cover a
 * clash, clean automata, an empty one, a null stream and a two-band object.
 */
#include "automata/fsobject/fso_sequential.h"

#include <gtest/gtest.h>

#include "fso_test_util.h"
#include "automata/fsobject/fso_registry.h"
#include "stream_bytes.h"

using namespace fso_test;

namespace {

// The test's result and what it wrote to a report stream.
std::pair<uint32_t, std::string> run(fsobject* f, uint32_t band) {
  // The stream is rewound after writing, so that read_rest starts at the beginning of the report.
  FILE* report = tmpfile();
  uint32_t r = test_sequential_band_fso(report, f, band);
  rewind(report);
  std::string text = read_rest(report);
  fclose(report);
  return {r, text};
}

}  // namespace

TEST(FsoSequential, TwoTransitionsOnOneLabel) {
  letters l;
  fsobject* f = new_fso_from_alphs(1, &l.a, 1);
  add_trans(f, 0, 'x', 1);
  add_trans(f, 0, 'a', 1);
  add_trans(f, 0, 'a', 2);
  EXPECT_EQ(run(f, 0), std::make_pair(1u, std::string("Transducer is NOT sequential on band 0;\n"
                                                         "state 0 has two transitions with \"a\" as input.\n")));
  release(f);
}

TEST(FsoSequential, SequentialCases) {
  letters l;
  // The same label from two states.
  fsobject* f = new_fso_from_alphs(1, &l.a, 1);
  add_trans(f, 0, 'a', 1);
  add_trans(f, 1, 'a', 2);
  EXPECT_EQ(run(f, 0), std::make_pair(100000000u, std::string("Transducer is sequential on band 0.\n")));
  // No states at all.
  fsobject* empty = new_fso_from_alphs(1, &l.a, 1);
  // With no states the loop never runs, so the result keeps its initial 100000000.
  EXPECT_EQ(run(empty, 0), std::make_pair(100000000u, std::string("Transducer is sequential on band 0.\n")));
  // Without a stream nothing is written.
  EXPECT_EQ(test_sequential_band_fso(nullptr, f, 0), 100000000u);
  release(f);
  release(empty);
}

TEST(FsoSequential, OnlyTheTestedBandCounts) {
  letters l;
  alph_o* alphs[2] = {l.a, l.a};
  if (!find_fso_format(FSO_TR_L143)) GTEST_SKIP() << "no editable two-band format registered yet";
  fsobject* f = new_fso_from_alphs(2, alphs, 1);
  ASSERT_NE(f, nullptr);
  f->addState(f);
  f->addState(f);
  f->addState(f);
  uint32_t ax[2] = {'a', 'x'}, ay[2] = {'a', 'y'};
  f->addTrans(f, 0, ax, 1);
  f->addTrans(f, 0, ay, 2);
  // State 0 carries (a,x) and (a,y): x and y differ on band 1, while a occurs twice on band 0.
  EXPECT_EQ(run(f, 1).first, 100000000u);
  EXPECT_EQ(run(f, 0).first, 1u);
  release(f);
}
