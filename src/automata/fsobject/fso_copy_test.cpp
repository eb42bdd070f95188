/*
 * Checks the copying functions against small hand-made automata, comparing state counts, types,
 * transitions, alphabets and props. Destinations often start with other content, so a copy that
 * failed to clear them would show. Errors are captured where a report is expected, and the tests
 * release the objects they build.
 */
#include "automata/fsobject/fso_copy.h"

#include <gtest/gtest.h>

#include "fso_test_util.h"
#include "automata/at_l13/at_l13.h"
#include "automata/fso_view/fso_view.h"
#include "test_support.h"

using namespace fso_test;

TEST(FsoCopy, CopiesKeepStatesTransitionsAndTypes) {
  letters l;
  fsobject* src = words_fso(l.a, {{"abc", 4}, {"abd", 5}});
  src->setStateType(src, 0, 9);
  // Differs from the FSO_YES expected of the other two copies, so the check on minimal shows which
  // copy carries props.
  src->props(src)->minimal = FSO_NO;
  // A cycle, to show the copy follows states, not words.
  add_trans(src, 3, 'z', 1);
  for (int kind = 0; kind < 3; kind++) {
    letters other;
    // The old word and the separate alphabet must both be gone after the copy.
    fsobject* dst = words_fso(other.a, {{"old", 1}});
    if (kind == 0) copy_fso(dst, src);
    if (kind == 1) copy_fso_x(dst, src);
    if (kind == 2) copy_fso_with_list(dst, src, nullptr, nullptr, 0);
    // Compares pointers: the alphabet is shared, not duplicated.
    EXPECT_EQ(dst->getAlph(dst, 0), l.a);
    ASSERT_EQ(dst->nb_states, src->nb_states);
    EXPECT_EQ(dst->nb_transitions, src->nb_transitions);
    for (uint32_t s = 0; s < src->nb_states; s++) {
      EXPECT_EQ(dst->stateType(dst, s), src->stateType(src, s));
      EXPECT_EQ(transitions(dst, s), transitions(src, s));
    }
    // Only copy_fso_x carries the props record.
    EXPECT_EQ(dst->props(dst)->minimal, kind == 1 ? FSO_NO : FSO_YES) << kind;
    release(dst);
  }
  release(src);
}

TEST(FsoCopy, CopyOfAViewCarriesItsProps) {
  letters l;
  alph_o* alphs[1] = {l.a};
  // One band makes each of the three tokens a transition of its own, giving the single word abc.
  fsobject* view = new_tuple_view_fso(nullptr, "a b c", ' ', ' ', 1, alphs);
  ASSERT_NE(view, nullptr);
  view->props(view)->deterministic = FSO_YES;
  view->props(view)->ambiguous = FSO_NO;
  view->props(view)->epsilon[0] = 48;
  fsobject* dst = new_fso_from_alphs(1, alphs, 1);
  copy_fso_x(dst, view);
  EXPECT_EQ(words_of(dst), (std::map<std::string, uint32_t>{{"abc", 1}}));
  EXPECT_EQ(dst->props(dst)->ambiguous, FSO_NO);
  EXPECT_EQ(dst->props(dst)->epsilon[0], 48u);
  release(dst);
  view->destroy(view);
}

TEST(FsoCopy, SelectBandsKeepsTheChosenBands) {
  letters l;
  alph_o* alphs[2] = {l.a, l.a};
  // With two bands the tokens pair up as (a, A) and (b, B), so band 1 alone spells AB.
  fsobject* view = new_tuple_view_fso(nullptr, "a A b B", ' ', ' ', 2, alphs);
  ASSERT_NE(view, nullptr);
  fso_props* vp = view->props(view);
  // The epsilon, default symbol and default band set on band 1 must all reappear under band 0 of
  // the result.
  vp->epsilon[1] = 95;
  vp->default_band = 1;
  vp->defaults[1] = 63;
  vp->minimal = FSO_NO;
  uint32_t bands[1] = {1};
  fsobject* f = select_bands_fso(view, 1, bands);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->fso_type_code, FSO_AT_L13);
  EXPECT_EQ(words_of(f), (std::map<std::string, uint32_t>{{"AB", 1}}));
  fso_props* p = f->props(f);
  EXPECT_EQ(p->epsilon[0], 95u);
  EXPECT_EQ(p->defaults[0], 63u);
  EXPECT_EQ(p->default_band, 0u);
  EXPECT_EQ(p->minimal, FSO_NO);
  release(f);

  capture_errors errors;
  // The view has bands 0 and 1, so 2 is the lowest number that must be refused.
  uint32_t beyond[1] = {2};
  EXPECT_EQ(select_bands_fso(view, 1, beyond), nullptr);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].first, ERR_WARNING);
  view->destroy(view);
}

TEST(FsoCopy, LowerCaseMergesByLabelAndArrival) {
  letters l;
  fsobject* src = new_fso_from_alphs(1, &l.a, 1);
  // A and a agree on arrival 1 and merge silently, while B and b disagree (2 against 3), which
  // gives the one expected error.
  add_trans(src, 0, 'A', 1);
  add_trans(src, 0, 'a', 1);
  add_trans(src, 0, 'B', 2);
  add_trans(src, 0, 'b', 3);
  add_trans(src, 0, '1', 1);
  src->setStateType(src, 2, 6);
  fsobject* dst = new_fso_from_alphs(1, &l.a, 1);
  capture_errors errors;
  fso_tolower(dst, src);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], report(ERR_ERROR, std::string("incompatible arrival states on transitions on b and B")));
  // The expected list is in label order, 49, 97, 98, although the label 1 was added last.
  EXPECT_EQ(transitions(dst, 0), (std::vector<std::pair<uint32_t, uint32_t>>{{'1', 1}, {'a', 1}, {'b', 2}}));
  // State 3 survives even though the only transition to it was dropped, since states are copied
  // regardless of arrivals.
  EXPECT_EQ(dst->nb_states, 4u);
  EXPECT_EQ(dst->stateType(dst, 2), 6u);
  release(dst);
  release(src);
}

TEST(FsoCopy, CopyAtL13IntoANewOrAGivenOne) {
  at_l13* src = qbfs_test::build_words({{"abc", 1}, {"abd", 2}});
  at_l13* made = copy_at_l13(nullptr, src);
  // Starts with a word src lacks, so the failed lookup of zz below proves that the given automaton
  // was emptied.
  at_l13* given = qbfs_test::build_words({{"zz", 3}});
  EXPECT_EQ(copy_at_l13(given, src), given);
  for (at_l13* a : {made, given}) {
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(follow_string_at_l13("abc", a), 1u);
    EXPECT_EQ(follow_string_at_l13("abd", a), 2u);
    EXPECT_EQ(follow_string_at_l13("zz", a), 100000000u);
    EXPECT_EQ(a->nb_states, src->nb_states);
    EXPECT_EQ(a->nb_transitions, src->nb_transitions);
    // The temporary FSO records used by the copy must not leave an extra reference behind.
    EXPECT_LE(a->refcount, 1u);
    release_at_l13(a, 0);
  }
  release_at_l13(src, 0);
}
