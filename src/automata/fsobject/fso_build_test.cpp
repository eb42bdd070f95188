/*
 * Checks how empty automata are created and what can then be done with them. One test builds two
 * small automata through numbered entry-table slots, then unites, saves, reloads and copies them,
 * comparing the accepted words with one expected map. The others call the constructors directly
 * and check the chosen format, whether a band alphabet is shared or fresh, and which props carry
 * over. The tests hold their own references to the alphabets they pass in, so those outlive the
 * objects built on them.
 */
#include "automata/fsobject/fso_build.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "entry_fixture.h"
#include "fso_test_util.h"
#include "automata/alp_int/alp_num.h"
#include "automata/alph_o_fs/alph_o_fs.h"
#include "automata/fso_view/fso_view.h"
#include "automata/fsobject/fso_registry.h"
#include "base/dstrings/d_strings.h"
#include "scratch_dir.h"
#include "test_support.h"

using namespace fso_test;

namespace {

bool file_exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// A new alphabet of type with one test reference; null when the kind is not there yet.
alph_o* held_alphabet(uint32_t type) {
  if (type == ALPH_BYTES) {
    alph_o* a = new_alph_o_ascii(0);
    add_ref_alph_o(a);
    return a;
  }
  if (!find_alph_kind(type)) return nullptr;
  capture_errors errors;
  alph_o* a = init_alph_o_from_type(type);
  if (a) add_ref_alph_o(a);
  return a;
}

}  // namespace

// The typedefs must match the signatures behind the slots, since a slot is called through whatever
// type it is given.
TEST(FsoBuild, HostBuildsUnitesSavesAndCopiesThroughTheEntryTable) {
  typedef fsobject* (*new_fn)(uint32_t, alph_o**, int32_t);
  typedef fsobject* (*unite_fn)(fsobject*, fsobject*);
  typedef void (*unite_files_fn)(const char*, const char*, const char*);
  typedef void (*copy_fn)(fsobject*, fsobject*, void*, d_strings*, uint32_t);
  auto new_fso = slot_fn<new_fn>(1636);
  auto unite = slot_fn<unite_fn>(1662);
  auto unite_files = slot_fn<unite_files_fn>(1665);
  auto copy = slot_fn<copy_fn>(1666);
  capture_errors errors;
  letters l;
  fsobject* a = new_fso(1, &l.a, 1);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->fso_type_code, FSO_AT_L13);
  EXPECT_EQ(a->getAlph(a, 0), l.a);
  add_path_fso(a, 0, path_of("ab").data(), 3);
  add_path_fso(a, 0, path_of("abc").data(), 5);
  fsobject* b = new_fso(1, &l.a, 1);
  add_path_fso(b, 0, path_of("x").data(), 2);
  add_path_fso(b, 0, path_of("ab").data(), 7);

  // Both inputs hold "ab", with 3 in a and 7 in b. The expected 3 shows that the first argument's
  // value wins.
  const std::map<std::string, uint32_t> united = {{"ab", 3}, {"abc", 5}, {"x", 2}};
  fsobject* u = unite(a, b);
  ASSERT_NE(u, nullptr);
  EXPECT_EQ(words_of(u), united);
  EXPECT_EQ(u->props(u)->deterministic, FSO_YES);

  scratch_dir dir;
  std::string pa = dir.file("a.fso"), pb = dir.file("b.fso"), out = dir.file("u.fso");
  save_fso(pa.c_str(), a);
  save_fso(pb.c_str(), b);
  unite_files(out.c_str(), pa.c_str(), pb.c_str());
  fsobject* loaded = load_fsobject(out.c_str());
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(words_of(loaded), united);

  std::string garbage = dir.write("bad.fso", "not an automaton");
  // Each bad input, a missing file and an unreadable one, is tried in both positions, and no
  // output file may appear.
  for (const std::string& missing : {dir.file("none.fso"), garbage}) {
    std::string none = dir.file("none_out.fso");
    unite_files(none.c_str(), missing.c_str(), pb.c_str());
    unite_files(none.c_str(), pa.c_str(), missing.c_str());
    EXPECT_FALSE(file_exists(none)) << missing;
  }
  // Two bad inputs in two positions give four reports. Errors are captured from the start of the
  // test, so the steps before must have reported nothing.
  EXPECT_EQ(errors.size(), 4u);

  fsobject* c = new_fso(1, &l.a, 1);
  copy(c, u, nullptr, nullptr, 0);
  EXPECT_EQ(words_of(c), united);
  EXPECT_EQ(c->nb_states, u->nb_states);
  EXPECT_EQ(c->nb_transitions, u->nb_transitions);
  for (fsobject* f : {a, b, u, loaded, c}) release(f);
}

// The format follows the band alphabets; rows whose format has not registered yet are skipped.
TEST(FsoBuild, FormatFollowsTheBandAlphabets) {
  struct row {
    std::vector<uint32_t> kinds;
    uint32_t code;
  };
  const row rows[] = {
      {{ALPH_BYTES}, FSO_AT_L13},
      {{ALPH_DICTIONARY}, FSO_AT_L44},
      {{ALPH_INT_WEIGHTS}, FSO_AT_L44},
      {{ALPH_BYTES, ALPH_BYTES}, FSO_TR_L143},
      {{ALPH_BYTES, ALPH_INT_WEIGHTS}, FSO_TR_L143},
      {{ALPH_BYTES, ALPH_DICTIONARY}, FSO_MUL_L4},
      {{ALPH_INT_WEIGHTS, ALPH_BYTES}, FSO_MUL_L4},
      {{ALPH_BYTES, ALPH_BYTES, ALPH_BYTES}, FSO_MUL_L4},
      {{ALPH_FLOAT_WEIGHTS}, FSO_MUL_L4},
  };
  uint32_t ran = 0;
  for (const row& r : rows) {
    // Keeps the test usable in a build where some formats are not registered.
    if (!find_fso_format(r.code) || !find_fso_format(r.code)->new_empty) continue;
    std::vector<alph_o*> alphs;
    for (uint32_t k : r.kinds) alphs.push_back(held_alphabet(k));
    // A row with a missing alphabet kind is not run, but the alphabets it did get are still
    // released below.
    bool have_all = true;
    for (alph_o* a : alphs) have_all = have_all && a;
    if (have_all) {
      for (int32_t share : {0, 1}) {
        capture_errors errors;
        fsobject* f = new_fso_from_alphs((uint32_t)alphs.size(), alphs.data(), share);
        ASSERT_NE(f, nullptr) << r.code;
        EXPECT_EQ(f->fso_type_code, r.code);
        EXPECT_EQ(f->spaceDim(f), alphs.size());
        EXPECT_EQ(f->nb_states, 0u);
        for (uint32_t b = 0; b < alphs.size(); b++) EXPECT_EQ(f->getAlph(f, b)->type, alphs[b]->type);
        // An integer alphabet is never shared by an at_l44; other shared bands are the caller's.
        if (r.code == FSO_AT_L44 || r.code == FSO_AT_L13 || r.code == FSO_MUL_L4) {
          // With share 0 the band must not hold the caller's alphabet. With share 1 it must,
          // except for an integer band in at_l44. The transducer is left out because it makes its
          // band alphabets itself.
          EXPECT_EQ(f->getAlph(f, 0) == alphs[0], share && !(r.code == FSO_AT_L44 && alphs[0]->type == ALPH_INT_WEIGHTS)) << r.code;
        }
        EXPECT_TRUE(errors.empty());
        release(f);
        ran++;
      }
    }
    for (alph_o* a : alphs)
      if (a) release_alph_o(a, 0);
  }
  // Each row that runs counts twice, once per share value, so this asks for at least one complete
  // row.
  EXPECT_GE(ran, 2u);
  // Comes last so that the rows that could run have been checked before the test is marked as
  // skipped.
  if (!find_fso_format(FSO_AT_L44) || !find_fso_format(FSO_TR_L143) || !find_fso_format(FSO_MUL_L4))
    GTEST_SKIP() << "rows of formats not registered yet were left out";
}

// Sharing is asked for, yet the band gets another alphabet; only the epsilon symbol is carried
// into the props record.
TEST(FsoBuild, IntegerAlphabetsGiveTheirEpsilonToTheBand) {
  // A multiplicative integer alphabet's epsilon is 1, an additive one's 0.
  alph_o* n = init_alp_int(new_alp_num(2));
  add_ref_alph_o(n);
  fsobject* f = new_fso_from_alphs(1, &n, 1);
  ASSERT_NE(f, nullptr);
  EXPECT_NE(f->getAlph(f, 0), n);
  EXPECT_EQ(f->props(f)->epsilon[0], 1u);
  release(f);
  release_alph_o(n, 0);
}

TEST(FsoBuild, LikeAnAutomatonOrAView) {
  letters l;
  fsobject* a = words_fso(l.a, {{"ab", 1}});
  // The source has states and a word, but the new object must start with no states; share decides
  // only whether the alphabet is the same object.
  for (int32_t share : {0, 1}) {
    fsobject* f = new_fso_like(a, share);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->fso_type_code, FSO_AT_L13);
    EXPECT_EQ(f->nb_states, 0u);
    EXPECT_EQ(f->getAlph(f, 0) == l.a, share == 1);
    release(f);
  }
  // Another kind takes the generic path and copies the props record.
  alph_o* alphs[1] = {l.a};
  fsobject* view = new_tuple_view_fso(nullptr, "a b", ' ', ' ', 1, alphs);
  ASSERT_NE(view, nullptr);
  // These props are set by hand so that finding them in the new object shows the record was
  // copied.
  view->props(view)->minimal = FSO_NO;
  view->props(view)->epsilon[0] = 48;
  fsobject* f = new_fso_like(view, 1);
  ASSERT_NE(f, nullptr);
  // The format comes from the band's alphabet, not from the view: one letter band gives at_l13.
  EXPECT_EQ(f->fso_type_code, FSO_AT_L13);
  EXPECT_EQ(f->getAlph(f, 0), l.a);
  EXPECT_EQ(f->props(f)->minimal, FSO_NO);
  EXPECT_EQ(f->props(f)->epsilon[0], 48u);
  release(f);
  view->destroy(view);
  release(a);
}
