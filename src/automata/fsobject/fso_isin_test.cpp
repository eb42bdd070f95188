#include "automata/fsobject/fso_isin.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "entry_fixture.h"
#include "automata/fsobject/fso_lookup_test_util.h"
#include "base/options/pparg.h"
#include "base/stream/stream.h"
#include "test_support.h"

using lookup_test::alphabets;
using lookup_test::byte_labels;
using lookup_test::path_fso;
using lookup_test::release;
using lookup_test::words_fso;

namespace {

constexpr uint32_t ABSENT = QB_ABSENT;

TEST(FsoIsinEntry, HostLooksWordsUp) {
  auto isin_num = slot_fn<uint32_t (*)(fsobject*, const char*)>(1651);
  fsobject* fso = words_fso({{"ab", 3}, {"abc", 5}});
  EXPECT_EQ(isin_num(fso, "ab"), 3u);
  EXPECT_EQ(isin_num(fso, "abc"), 5u);
  EXPECT_EQ(isin_num(fso, "a"), ABSENT);
  EXPECT_EQ(isin_num(fso, "abcd"), ABSENT);
  EXPECT_EQ(isin_num(fso, ""), ABSENT);
  fso->setStateType(fso, 0, 4);
  EXPECT_EQ(isin_num(fso, ""), 4u);
  release(fso);
}

// 0 -a-> 1, 0 -a-> 2, 2 -b-> 3 (value 7): "ab" only through the second a.
fsobject* two_ways() {
  at_l13* a = init_at_l13(8);
  for (int i = 0; i < 4; i++) add_state_atl13(a);
  add_trans_at_l13(a, 0, 'a', 1);
  add_trans_at_l13(a, 0, 'a', 2);
  add_trans_at_l13(a, 2, 'b', 3);
  a->states[3].value = 7;
  return fso_from_at_l13(a);
}

TEST(FsoIsin, DeterministicFlagChoosesProductOrWalk) {
  fsobject* fso = two_ways();
  fso_props* p = fso->props(fso);
  uint32_t buffer[3];
  struct {
    uint8_t flag;
    uint32_t ab, a;
  } cases[] = {{FSO_NO, 7, ABSENT}, {FSO_UNKNOWN, ABSENT, ABSENT}, {FSO_YES, ABSENT, ABSENT}};
  for (const auto& c : cases) {
    p->deterministic = c.flag;
    EXPECT_EQ(isin_fso("ab", fso, ' ', ' ', nullptr), c.ab) << (int)c.flag;
    EXPECT_EQ(isin_fso("ab", fso, ' ', ' ', buffer), c.ab) << (int)c.flag;
    EXPECT_EQ(isin_fso("a", fso, ' ', ' ', nullptr), c.a) << (int)c.flag;
  }
  EXPECT_EQ(isin_det_fso("ab", fso, ' ', ' ', nullptr), ABSENT);
  release(fso);
}

TEST(FsoIsin, FieldsLookedUpInBandAlphabets) {
  alphabets al;
  alph_o* words = al.strings({"w", "x", "yy", "zz"});
  fsobject* view = path_fso(1, {1, 2, 1}, {words});  // x yy x
  fso_props* p = view->props(view);
  struct {
    const char* text;
    uint32_t undet, det;
  } cases[] = {
      {"x yy x", 1, 1},            // fields end at either separator
      {"x,yy x", 1, 1},
      {"x yy x ", 1, 1},           // a separator goes with its field
      {"x yy", ABSENT, ABSENT},    // ends on a state of type 0
      {"x qq x", 0, ABSENT},       // a field missing from its alphabet
      {"x yy x zz", ABSENT, ABSENT},
  };
  for (const auto& c : cases) {
    p->deterministic = FSO_NO;
    EXPECT_EQ(isin_fso(c.text, view, ' ', ',', nullptr), c.undet) << c.text;
    p->deterministic = FSO_UNKNOWN;
    EXPECT_EQ(isin_fso(c.text, view, ' ', ',', nullptr), c.det) << c.text;
  }
  // Empty fields: a text of separators only, with and without the caller's
  // buffer; the letter alphabet's find reads an empty field as byte 0.
  fsobject* blanks = path_fso(2, {0, 0}, {al.letters(), al.letters()});
  uint32_t buffer[3];
  for (uint8_t flag : {FSO_NO, FSO_UNKNOWN}) {
    blanks->props(blanks)->deterministic = flag;
    EXPECT_EQ(isin_fso("  ", blanks, ' ', ' ', buffer), 1u);
    EXPECT_EQ(isin_fso("  ", blanks, ' ', ' ', nullptr), 1u);
    EXPECT_EQ(isin_fso(" ", blanks, ' ', ' ', buffer), ABSENT);
  }
  release(blanks);
  release(view);
}

TEST(FsoIsin, LongTextsUseOneBlockOrTheCallersBuffer) {
  alphabets al;
  std::string text(150, 'q');
  text[149] = 'r';
  fsobject* view = path_fso(1, byte_labels(text), {al.letters()});
  std::vector<uint32_t> buffer(text.size() + 1);
  for (uint8_t flag : {FSO_NO, FSO_UNKNOWN}) {
    view->props(view)->deterministic = flag;
    EXPECT_EQ(isin_fso(text.c_str(), view, ' ', ' ', nullptr), 1u);
    EXPECT_EQ(isin_fso(text.c_str(), view, ' ', ' ', buffer.data()), 1u);
    EXPECT_EQ(isin_fso(text.substr(0, 149).c_str(), view, ' ', ' ', buffer.data()), ABSENT);
  }
  // Fields of a long text over a string alphabet.
  alph_o* words = al.strings({"w"});
  std::string fields;
  for (int i = 0; i < 120; i++) fields += i ? " w" : "w";
  fsobject* many = path_fso(1, std::vector<uint32_t>(120, 0), {words});
  std::vector<uint32_t> room(fields.size() + 1);
  EXPECT_EQ(isin_det_fso(fields.c_str(), many, ' ', ' ', nullptr), 1u);
  EXPECT_EQ(isin_det_fso(fields.c_str(), many, ' ', ' ', room.data()), 1u);
  EXPECT_EQ(isin_det_fso((fields + " w").c_str(), many, ' ', ' ', room.data()), ABSENT);
  release(many);
  release(view);
}

TEST(FsoIsinNum, ReadsBytesInGroupsOfTheBandCount) {
  alphabets al;
  fsobject* view = path_fso(2, byte_labels("aAbB"), {al.letters(), al.letters()});
  struct {
    const char* text;
    uint32_t value;
  } cases[] = {{"aAbB", 1}, {"aAb", ABSENT}, {"aAbC", ABSENT}, {"aA", ABSENT}, {"", ABSENT}, {"AabB", ABSENT}};
  for (const auto& c : cases) EXPECT_EQ(isin_num_fso(view, c.text), c.value) << c.text;
  EXPECT_EQ(isin_num_from_fso(view, "bB", 1), 1u);
  EXPECT_EQ(isin_num_from_fso(view, "", 2), 1u);
  EXPECT_EQ(isin_num_from_fso(view, "aA", 1), ABSENT);
  release(view);
}

TEST(FsoIsinNum, StartStateAndHandleWalk) {
  fsobject* fso = words_fso({{"ab", 3}, {"abc", 5}});
  EXPECT_EQ(isin_num_from_fso(fso, "c", 2), 5u);
  EXPECT_EQ(isin_num_from_fso(fso, "", 2), 3u);
  // An object that offers only the deprecated handle slots walks through them
  // (a record of no known format, so no format walk answers first).
  fsobject handles = *fso;
  handles.firstTransX = nullptr;
  handles.fso_type_code = 0;
  EXPECT_TRUE(lookup_test::in_child([&] {
    return isin_num_fso(&handles, "abc") == 5 && isin_num_fso(&handles, "abd") == ABSENT &&
           isin_num_fso(&handles, "") == ABSENT && isin_num_from_fso(&handles, "c", 2) == 5;
  }));
  release(fso);
}

// isin_num_fso answers an at_l13 with the format's own walk: the same values as
// the slot walk, first transition in list order included, and for an arrival
// past a shrunk state count.
TEST(FsoIsinNum, FormatWalkAgreesWithSlotWalk) {
  fsobject* fso = two_ways();
  fso->setStateType(fso, 1, 2);
  at_l13* a = (at_l13*)fso->inner;
  add_trans_at_l13(a, 3, 'c', 0);
  add_trans_at_l13(a, 1, 'z', 3);
  const char* texts[] = {"", "a", "ab", "b", "aa", "az", "azc", "azca", "abc", "\xff"};
  for (const char* t : texts) EXPECT_EQ(isin_num_fso(fso, t), isin_num_from_fso(fso, t, 0)) << t;
  EXPECT_EQ(isin_num_fso(fso, "a"), 2u);
  EXPECT_EQ(isin_num_fso(fso, "az"), 7u);
  EXPECT_EQ(isin_num_fso(fso, "ab"), ABSENT);
  fso->setStateNumber(fso, 3);
  for (const char* t : texts) EXPECT_EQ(isin_num_fso(fso, t), isin_num_from_fso(fso, t, 0)) << t;
  EXPECT_EQ(isin_num_fso(fso, "az"), ABSENT);
  EXPECT_EQ(isin_num_fso(fso, "a"), 2u);
  release(fso);
}

// With -log on (for the rest of the process, so in a child): the trace lines, then exits 0 when the values hold.
void traced_lookups(fsobject* fso) {
  char* argv[] = {(char*)"t", (char*)"-log"};
  pparg(2, argv);
  fso->props(fso)->deterministic = FSO_NO;
  uint32_t buffer[3];
  uint32_t undet = isin_fso("ab", fso, ',', ';', buffer);
  fso->props(fso)->deterministic = FSO_UNKNOWN;
  uint32_t det = isin_fso("ab", fso, ',', ';', nullptr);
  exit(undet == 7 && det == ABSENT ? 0 : 1);
}

TEST(FsoIsin, LogTraceLines) {
  fsobject* fso = two_ways();
  EXPECT_EXIT(traced_lookups(fso), testing::ExitedWithCode(0),
              "\\*\\* isin_fso\\(\"ab\",FSO\\(dim:1,states:4\\),,,;,BUFF\\) \\*\\*\n"
              "\\*\\* isin_undet_fso\\(\"ab\",FSO\\(dim:1,states:4\\),,,;,BUFF,NULL\\)\n"
              "\\*\\* isin_fso\\(\"ab\",FSO\\(dim:1,states:4\\),,,;,NULL\\) \\*\\*\n"
              "\\*\\* isin_det_fso\\(\"ab\",FSO\\(dim:1,states:4\\),,,;,NULL\\) \\*\\*\n");
  release(fso);
}

}  // namespace
