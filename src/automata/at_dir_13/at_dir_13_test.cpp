/*
 * Checks a packed table built from an at_l13 automaton. The transition of a state on label c lies
 * in cell base + c, which holds c in check; its value is the base of the next state, or the number
 * of the word in a terminal cell. Small word lists go through convert, and the tests then follow
 * the table through lookups, the stored form, relocated memory images and the FSO wrapper. Objects
 * are released by hand: a table passed to wrap goes away with its FSO, the others need their own
 * release. Errors are caught by a capture_errors object that must exist before the refused call.
 */
#include "automata/at_dir_13/at_dir_13.h"

#include <gtest/gtest.h>
#include <string.h>

#include <map>
#include <string>
#include <vector>

#include "counting_hooks.h"
#include "entry_fixture.h"
#include "containers/alphabet/alph_o.h"
#include "automata/at_l13/at_l13.h"
#include "automata/at_l13/at_l13_list.h"
#include "automata/at_l13/word_list_test_util.h"
#include "automata/fso_props/fso_props.h"
#include "automata/fsobject/fso_registry.h"
#include "automata/automata_test_util.h"
#include "base/regions/plmr.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/stream/stream.h"
#include "scratch_dir.h"
#include "stream_bytes.h"
#include "test_support.h"

using qbfs_test::build_words;

namespace {

// The map hands its words to build_words in byte order and without duplicates, whatever order a
// test lists them in.
typedef std::map<std::string, uint32_t> word_map;

// The conversion of a small word list, its source released.
at_dir_13* convert(const word_map& words, int32_t force_wide = 0) {
  // The source can be freed right after the conversion because the table keeps nothing of it; the
  // lookups in the tests run after that release.
  at_l13* a = build_words({words.begin(), words.end()});
  at_dir_13* d = at_l13_to_at_dir_13(a, nullptr, force_wide);
  free_at_l13(a);
  return d;
}

// Gives the exact bytes of the stored form, so tests can check words at known offsets, cut the
// form short or patch it before read_back.
std::vector<uint8_t> stored(const at_dir_13* d) {
  return bytes_written([&](FILE* f) { write_at_dir_13(f, d); });
}

at_dir_13* read_back(const std::vector<uint8_t>& bytes) {
  return read_from_bytes(bytes, [](FILE* f) { return read_at_dir_13(f); });
}

// An 8-aligned block of n bytes.
std::vector<uint64_t> block(uint64_t n) { return std::vector<uint64_t>((n + 7) / 8 + 1); }

// The FSO of d; d's reference then belongs to the FSO.
fsobject* wrap(at_dir_13* d) { return fso_from_at_dir_13(d); }

// Compares what a stored form must preserve. Fields such as built and props are left out, since
// they may differ after a load and are checked by the tests concerned.
void expect_same_table(const at_dir_13* a, const at_dir_13* b) {
  // This has to stop the helper on a difference: memcmp and the loop below read a->nb_cells cells
  // from both tables and would run past the end of a smaller b. An ASSERT here leaves only the
  // helper, not the calling test.
  ASSERT_EQ(a->nb_cells, b->nb_cells);
  EXPECT_EQ(a->empty_marker, b->empty_marker);
  EXPECT_EQ(a->terminal_label, b->terminal_label);
  EXPECT_EQ(a->nb_states, b->nb_states);
  EXPECT_EQ(a->nb_transitions, b->nb_transitions);
  EXPECT_EQ(memcmp(a->check, b->check, a->nb_cells), 0);
  ASSERT_EQ(a->wide != nullptr, b->wide != nullptr);
  // Values are compared through the accessor, so the same loop serves narrow and wide tables.
  // Unused cells are skipped because their values carry no meaning.
  for (uint32_t i = 0; i < a->nb_cells; i++)
    if (a->check[i] != a->empty_marker) {
      ASSERT_EQ(cell_value_at_dir_13(a, i), cell_value_at_dir_13(b, i)) << i;
    }
}

// ---- conversion and lookups

TEST(AtDir13, EmptyWordOnly) {
  at_l13* a = init_at_l13(1);
  add_state_atl13(a);
  a->states[0].value = 7;
  at_dir_13* d = at_l13_to_at_dir_13(a, nullptr, 0);
  ASSERT_NE(d, nullptr);
  // A base can be followed by any byte label, so a table spans the last base plus 256 cells. With
  // the single base 0 that makes 256.
  EXPECT_EQ(d->nb_cells, 256u);
  // No label is used here, so the two lowest bytes serve as markers: 0 for unused cells and 1 for
  // terminal ones. The terminal cell of the initial state is therefore 0 + 1 = 1.
  EXPECT_EQ(d->empty_marker, 0);
  EXPECT_EQ(d->terminal_label, 1);
  EXPECT_EQ(d->check[1], 1);
  EXPECT_EQ(d->built, 1u);
  EXPECT_NE(d->narrow, nullptr);
  EXPECT_EQ(isin_num_at_dir_13("", d), 7u);
  EXPECT_EQ(isin_num_at_dir_13("a", d), QB_ABSENT);
  EXPECT_EQ(isin_num_at_dir_13("\x01", d), QB_ABSENT);  // the terminal label is never a transition
  release_at_dir_13(d, 0);
  free_at_l13(a);
}

TEST(AtDir13, ValueArrayWidth) {
  // 65535 is the largest value that 16 bits hold, so this table stays narrow; 70000 below needs
  // the wide array. The argument 1 in between forces wide even though 3 and 4 would fit.
  at_dir_13* d = convert({{"ab", 3}, {"b", 65535}});
  EXPECT_NE(d->narrow, nullptr);
  EXPECT_EQ(d->wide, nullptr);
  release_at_dir_13(d, 0);
  d = convert({{"ab", 3}, {"b", 4}}, 1);
  EXPECT_NE(d->wide, nullptr);
  EXPECT_EQ(isin_num_at_dir_13("ab", d), 3u);
  release_at_dir_13(d, 0);
  d = convert({{"ab", 3}, {"b", 70000}});
  ASSERT_NE(d->wide, nullptr);
  EXPECT_EQ(isin_num_at_dir_13("b", d), 70000u);
  release_at_dir_13(d, 0);

  // 26 labels per state push the last base beyond 65279.
  at_l13* a = init_at_l13(4000);
  // State 0 exists before the loop and each pass adds state s + 1 before the transitions that lead
  // to it.
  add_state_atl13(a);
  for (uint32_t s = 0; s < 3000; s++) {
    add_state_atl13(a);
    for (uint32_t c = 'a'; c <= 'z'; c++) add_trans_at_l13(a, s, c, s + 1);
  }
  a->states[3000].value = 9;
  d = at_l13_to_at_dir_13(a, nullptr, 0);
  ASSERT_NE(d, nullptr);
  // Here it is the bases, not a word's number, that outgrow 16 bits: 3000 states with 26
  // transitions each fill 78000 cells, since two transitions cannot share one.
  EXPECT_GT(d->nb_cells, 65535u);
  ASSERT_NE(d->wide, nullptr);
  // Each state sends all 26 letters to the next one, so any 3000 lowercase letters end in the
  // final state 3000. Changing one letter keeps the match, while 2999 letters stop one state
  // short.
  std::string word(3000, 'q');
  EXPECT_EQ(isin_num_at_dir_13(word.c_str(), d), 9u);
  word[1234] = 'z';
  EXPECT_EQ(isin_num_at_dir_13(word.c_str(), d), 9u);
  EXPECT_EQ(isin_num_at_dir_13(word.substr(1).c_str(), d), QB_ABSENT);
  release_at_dir_13(d, 0);
  free_at_l13(a);
}

TEST(AtDir13, MarkersAreNeverTransitions) {
  // Labels 0 to 9 are used: the markers are 10 and 11.
  at_l13* a = init_at_l13(16);
  for (int i = 0; i < 3; i++) add_state_atl13(a);
  for (uint32_t c = 0; c < 10; c++) add_trans_at_l13(a, 0, c, 1);
  // The label x is 120, so it does not shift the markers, which are the two lowest unused labels.
  add_trans_at_l13(a, 1, 'x', 2);
  a->states[1].value = 4;
  a->states[2].value = 300;
  at_dir_13* d = at_l13_to_at_dir_13(a, nullptr, 0);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->empty_marker, 10);
  EXPECT_EQ(d->terminal_label, 11);
  EXPECT_EQ(isin_num_at_dir_13("\x05", d), 4u);
  EXPECT_EQ(isin_num_at_dir_13("\x05x", d), 300u);
  // A terminal cell's value must not become a base, nor an unused cell's.
  EXPECT_EQ(isin_num_at_dir_13("\x05\x0b", d), QB_ABSENT);
  // After "\x05x" the label 11 reaches the terminal cell holding 300. Followed as a transition, it
  // would make 300 a base and read cells from there, so the lookup has to refuse the label itself.
  EXPECT_EQ(isin_num_at_dir_13("\x05x\x0b", d), QB_ABSENT);
  EXPECT_EQ(isin_num_at_dir_13("\x0a", d), QB_ABSENT);
  release_at_dir_13(d, 0);

  // 255 labels in use leave no room for the two markers.
  capture_errors errors;
  // Together with labels 0 to 9 this uses 0 to 254, which leaves only 255 free while two markers
  // are needed.
  for (uint32_t c = 10; c < 255; c++) add_trans_at_l13(a, 0, c, 1);
  EXPECT_EQ(at_l13_to_at_dir_13(a, nullptr, 0), nullptr);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].second, "The input automaton should have at least one unused ASCII character");
  free_at_l13(a);
}

TEST(AtDir13, PrunedSourcesKeepTheCallersPositions) {
  // 0 -a-> 1 (final), 0 -b-> 2 (dead end), 3 unreachable and final.
  at_l13* a = init_at_l13(8);
  for (int i = 0; i < 4; i++) add_state_atl13(a);
  add_trans_at_l13(a, 0, 'a', 1);
  add_trans_at_l13(a, 0, 'b', 2);
  add_trans_at_l13(a, 3, 'a', 1);
  a->states[1].value = 6;
  a->states[3].value = 2;
  // Receives, for each state of the source, its base in the table. The conversion grows it, as it
  // starts with one entry and ends with at least four.
  int_array* positions = new_int_array(1);
  at_dir_13* d = at_l13_to_at_dir_13(a, positions, 0);
  ASSERT_NE(d, nullptr);
  // Only states 0 and 1 remain: 2 leads to no final state and 3 cannot be reached. Results are
  // still indexed by the caller's numbering, so dropped states read QB_ABSENT instead of shifting
  // the others.
  EXPECT_EQ(d->nb_states, 2u);
  EXPECT_EQ(d->nb_transitions, 1u);
  EXPECT_EQ(d->props->trimmed, FSO_YES);
  ASSERT_GE(positions->size, 4u);
  EXPECT_EQ(get_int_array(positions, 0), 0);
  EXPECT_EQ((uint32_t)get_int_array(positions, 2), QB_ABSENT);
  EXPECT_EQ((uint32_t)get_int_array(positions, 3), QB_ABSENT);
  uint32_t base = (uint32_t)get_int_array(positions, 1);
  EXPECT_EQ(isin_num_from_at_dir_13("", base, d), 6u);
  EXPECT_EQ(isin_num_at_dir_13("a", d), 6u);
  EXPECT_EQ(isin_num_at_dir_13("b", d), QB_ABSENT);
  // The last base is nb_cells - 256, so nb_cells is refused as a starting point before any cell is
  // read.
  EXPECT_EQ(isin_num_from_at_dir_13("", d->nb_cells, d), QB_ABSENT);  // not a base
  EXPECT_EQ(a->nb_states, 4u);  // the source stays as it was
  release_at_dir_13(d, 0);

  // A source that says trimmed and accessible is converted as it is.
  a->props->trimmed = a->props->accessible = FSO_YES;
  d = at_l13_to_at_dir_13(a, positions, 0);
  EXPECT_EQ(d->nb_states, 4u);
  // State 3 now has a base of its own, and its transition on a leads to state 1, whose value is 6.
  // The positions array was filled again by this second conversion.
  EXPECT_EQ(isin_num_from_at_dir_13("a", (uint32_t)get_int_array(positions, 3), d), 6u);
  release_at_dir_13(d, 0);
  free_array(positions);
  free_at_l13(a);
}

TEST(AtDir13, LongestPrefixAndSuffix) {
  // The entries serve both directions: the prefix search reads the text forwards, the suffix
  // search reads it from its last letter back, so "abcd" matches the entry "dcba".
  at_dir_13* d = convert({{"dc", 3}, {"d", 4}, {"dcba", 2}});
  struct prefix_case {
    std::string text;
    uint32_t value, length;
  };
  for (const prefix_case& c : std::vector<prefix_case>{{"dcba", 3, 2},  // the whole entry is not a proper prefix
                                                       {"dcbaz", 2, 4},
                                                       {"dcx", 3, 2},
                                                       {"dx", 4, 1},
                                                       {"d", QB_ABSENT, 0},
                                                       {"x", QB_ABSENT, 0},
                                                       {"", QB_ABSENT, 0}}) {
    // Starting from 99 shows that the length is written on every call, with 0 when nothing
    // matches.
    uint32_t length = 99;
    EXPECT_EQ(longest_prefix_at_dir_13(&length, c.text.c_str(), d), c.value) << c.text;
    EXPECT_EQ(length, c.length) << c.text;
  }
  // Unlike a prefix, a suffix may be the whole text. For "xbcd" the letters d, c, b are followed
  // and x fails; the last final state passed was "dc", hence value 3 and length 2.
  for (const prefix_case& c : std::vector<prefix_case>{{"abcd", 2, 4},  // the whole text is a match
                                                       {"xabcd", 2, 4},
                                                       {"xbcd", 3, 2},
                                                       {"cdx", QB_ABSENT, 0},
                                                       {"", QB_ABSENT, 0}}) {
    uint32_t length = 99;
    EXPECT_EQ(longest_suffix_at_dir_13(&length, c.text.c_str(), d), c.value) << c.text;
    EXPECT_EQ(length, c.length) << c.text;
  }
  release_at_dir_13(d, 0);
}

// ---- the stored form

TEST(AtDir13, StoredFormRoundTripsInBothVersions) {
  capture_errors errors;
  for (int32_t wide = 0; wide < 2; wide++) {
    at_dir_13* d = convert({{"ab", 3}, {"abc", 9}, {"x", 1}}, wide);
    // A value other than FSO_UNKNOWN is set so that the two versions can be told apart after
    // loading: version 2 brings it back, version 1 does not.
    d->props->minimal = FSO_NO;
    std::vector<uint8_t> bytes = stored(d);
    EXPECT_EQ(le_word_at(bytes, 0), 486949u);
    EXPECT_EQ(le_word_at(bytes, 1), 2u);
    at_dir_13* back = read_back(bytes);
    ASSERT_NE(back, nullptr);
    expect_same_table(d, back);
    EXPECT_EQ(back->built, 0u);
    EXPECT_EQ(back->props->minimal, FSO_NO);
    EXPECT_EQ(isin_num_at_dir_13("abc", back), 9u);
    release_at_dir_13(back, 0);

    // The date selects the older form for whatever is written next. It is a global setting, so it
    // goes back to 0 straight after the write; otherwise the second pass would fail its check for
    // version 2.
    set_compatibility_date(20040101);
    bytes = stored(d);
    set_compatibility_date(0);
    EXPECT_EQ(le_word_at(bytes, 1), 1u);
    back = read_back(bytes);
    ASSERT_NE(back, nullptr);
    expect_same_table(d, back);
    EXPECT_EQ(back->props->minimal, FSO_UNKNOWN);  // version 1 carries no props
    release_at_dir_13(back, 0);
    release_at_dir_13(d, 0);
  }
  EXPECT_TRUE(errors.empty());
}

// The load checks its cells a block at a time: a transition past the last
// base is refused wherever it lies, in the first block, across a block's end or
// in the last, short block, for narrow and wide values alike.
TEST(AtDir13, AStrayTransitionIsRefusedInAnyBlock) {
  word_map words;
  // Multiplying by 7919 modulo the prime 100003 scatters the numbers without repeating one for i
  // below 3000: 0, 7919, 15838 and so on. Each word is thus distinct and keeps its value i + 1.
  for (uint32_t i = 0; i < 3000; i++) words["w" + std::to_string(i * 7919u % 100003u)] = i + 1;
  for (int32_t wide : {0, 1}) {
    at_dir_13* d = convert(words, wide);
    ASSERT_NE(d, nullptr);
    ASSERT_GT(d->nb_cells, 2 * 4096u);  // a short third block
    const uint32_t width = d->wide ? 4 : 2, n = d->nb_cells;
    std::vector<uint8_t> good = stored(d);
    // The value array ends the stored form, so its start is found from the back, whatever the
    // length of the props before it.
    const size_t values_at = good.size() - (size_t)width * n;
    std::vector<uint32_t> transitions;  // the cells that are neither unused nor terminal
    for (uint32_t i = 0; i < n; i++)
      if (d->check[i] != d->empty_marker && d->check[i] != d->terminal_label) transitions.push_back(i);
    ASSERT_GT(transitions.size(), 2u);
    uint32_t around_block_end = 0;
    // The cells were gathered in rising order, so this finds the first transition at or after
    // 4095, the last cell of the first block of 4096.
    for (uint32_t i : transitions)
      if (i >= 4095) {
        around_block_end = i;
        break;
      }
    std::vector<dict_test::malformed> cases;
    for (uint32_t cell : {transitions.front(), around_block_end, transitions.back()}) {
      std::vector<uint8_t> bytes = good;
      uint32_t past = n - 255;  // one more than the last base
      // Writes the value low byte first over the whole width of the cell. With n = 9000, past is
      // 8745, or 0x2229, stored as 0x29 then 0x22.
      for (uint32_t k = 0; k < width; k++) bytes[values_at + (size_t)width * cell + k] = (uint8_t)(past >> (8 * k));
      cases.push_back({"cell " + std::to_string(cell) + (wide ? " wide" : " narrow"), bytes,
                       "Incorrect type (486949)"});
    }
    capture_errors errors;
    // The unpatched bytes must load first, which shows that the refusals below come from the one
    // changed cell.
    at_dir_13* back = read_back(good);
    ASSERT_NE(back, nullptr);
    expect_same_table(d, back);
    release_at_dir_13(back, 0);
    EXPECT_TRUE(errors.empty());
    for (const dict_test::malformed& c : cases) {  // the table's real size is allocated before the check
      errors.clear();
      EXPECT_EQ(read_back(c.bytes), nullptr) << c.name;
      ASSERT_EQ(errors.size(), 1u) << c.name;
      EXPECT_EQ(errors[0].second, c.message) << c.name;
    }
    release_at_dir_13(d, 0);
  }
}

TEST(AtDir13, MalformedStoredForms) {
  at_dir_13* d = convert({{"ab", 3}, {"b", 2}});
  std::vector<uint8_t> good = stored(d);
  // Words of the form after the props: states, transitions, the two marker bytes, cells.
  size_t props_end = good.size() - 2 - 4 - d->nb_cells - 4 - 2 * d->nb_cells - 4 - 4;
  size_t cells_at = props_end + 10;
  using dict_test::with_word;
  std::vector<dict_test::malformed> cases = {
      {"tag", with_word(good, 0, 5), "Incorrect type (5)"},
      {"version", with_word(good, 4, 3), "Unknown version (3)"},
      {"huge cells", with_word(good, cells_at, 1000000000), "Incorrect type (486949)"},
      {"cells below 256", with_word(good, cells_at, 255), "Incorrect type (486949)"},
  };
  // A transition whose value points beyond the last base.
  uint32_t transition = d->check[0 + 'a'] == 'a' ? 'a' : 'b';
  cases.push_back({"value past the table", good, "Incorrect type (486949)"});
  // This reference points into the vector and is invalid once another case is pushed, so both
  // bytes are patched before the loop below adds the cuts.
  std::vector<uint8_t>& past = cases.back().bytes;
  size_t value_at = cells_at + 4 + d->nb_cells + 4 + 2 * transition;
  past[value_at] = (uint8_t)(d->nb_cells - 255);
  past[value_at + 1] = (uint8_t)((d->nb_cells - 255) >> 8);
  // The cuts fall in the tag, the version, the props, between the two markers, in the cell count,
  // in the check bytes and in the values. A tag or version read only in part is reported as 0.
  for (size_t cut : {(size_t)0, (size_t)2, (size_t)6, props_end - 3, props_end + 9, cells_at + 2, cells_at + 100,
                     good.size() - 3, good.size() - 1})
    cases.push_back({"cut at " + std::to_string(cut), std::vector<uint8_t>(good.begin(), good.begin() + cut),
                     cut < 4 ? "Incorrect type (0)" : cut < 8 ? "Unknown version (0)" : "Incorrect type (486949)"});
  capture_errors errors;
  dict_test::expect_refused(cases, [](FILE* f) { return read_at_dir_13(f); });
  release_at_dir_13(d, 0);
}

// ---- memory images

TEST(AtDir13, ImagesRelocatedElsewhereAnswerAsBefore) {
  capture_errors errors;
  at_dir_13* d = convert({{"ab", 3}, {"abc", 9}, {"x", 1}});
  uint64_t size = image_size_at_dir_13(d);
  std::vector<uint64_t> first = block(size), second = block(size);
  EXPECT_EQ(serialize_at_dir_13(first.data(), d), size);
  // The copy still holds pointers into first; move carries the distance and direction that turn
  // them into addresses in second.
  memcpy(second.data(), first.data(), size);
  image_move move = image_move_between(first.data(), second.data());
  image_range range{second.data(), (uint8_t*)second.data() + size};
  plmr* region = new_plmr(1000);
  // The clone's record comes from the heap when r is null and from the region otherwise; the
  // region must outlive the clones made in it.
  for (plmr* r : {(plmr*)nullptr, region}) {
    at_dir_13* c = clone_at_dir_13_in_range((const at_dir_13*)second.data(), move, r, range);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->owner, -1);
    EXPECT_EQ(isin_num_at_dir_13("abc", c), 9u);
    EXPECT_EQ(isin_num_at_dir_13("x", c), 1u);
    // The clone uses the image's arrays in place: check sits at the same offset in second as in
    // first. The buffer must therefore stay alive as long as the clone.
    EXPECT_EQ((void*)c->check, (void*)((uint8_t*)second.data() + ((uint8_t*)((at_dir_13*)first.data())->check - (uint8_t*)first.data())));
    release_at_dir_13(c, 0);
  }
  at_dir_13* plain = clone_at_dir_13((const at_dir_13*)second.data(), move.magnitude, move.direction, nullptr);
  EXPECT_EQ(isin_num_at_dir_13("ab", plain), 3u);
  release_at_dir_13(plain, 0);
  EXPECT_TRUE(errors.empty());

  // A range one byte short, or an array moved out of it, gives none.
  image_range short_range{range.begin, (uint8_t*)range.end - 1};
  EXPECT_EQ(clone_at_dir_13_in_range((const at_dir_13*)second.data(), move, nullptr, short_range), nullptr);
  ((at_dir_13*)second.data())->check += size;
  EXPECT_EQ(clone_at_dir_13_in_range((const at_dir_13*)second.data(), move, nullptr, range), nullptr);
  ((at_dir_13*)second.data())->check -= size;
  ((at_dir_13*)second.data())->nb_cells = 1000000000;
  // check was put back first, so the cell count alone causes this refusal: a billion cells cannot
  // fit in the range.
  EXPECT_EQ(clone_at_dir_13_in_range((const at_dir_13*)second.data(), move, nullptr, range), nullptr);
  ASSERT_EQ(errors.size(), 3u);
  EXPECT_EQ(errors[0].second, "Incorrect type (486949)");
  free_plmr(region);

  // The FSO image: record, then the at_dir_13 image, rebuilt by the registry.
  fsobject* fso = wrap(d);
  std::vector<uint64_t> image = block(fso->serializedSize(fso)), moved = block(fso->serializedSize(fso));
  uint64_t written = fso->serialize(fso, image.data());
  EXPECT_EQ(written, fso->serializedSize(fso));
  // The image records the address it was written at, which still names the old buffer after the
  // memcpy below.
  EXPECT_EQ(((fsobject*)image.data())->image_base, (uint64_t)(uintptr_t)image.data());
  memcpy(moved.data(), image.data(), written);
  move = image_move_between(image.data(), moved.data());
  region = new_plmr(1000);
  for (plmr* r : {(plmr*)nullptr, region}) {
    fsobject* back = offset_pointers_fsobject_with_plmr((fsobject*)moved.data(), move.magnitude, move.direction, r);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->owner, -1);
    // The state count reads 0 although the word list is complete, so walks over a rebuilt object
    // must not rely on it.
    EXPECT_EQ(back->nb_states, 0u);
    EXPECT_EQ(qbfs_test::words_of(back), (word_map{{"ab", 3}, {"abc", 9}, {"x", 1}}));
    EXPECT_EQ(find_fso_format(486949)->direct_lookup("abc", back->inner), 9u);
    back->releaseFSO(back, 0);
  }
  free_plmr(region);
  fso->releaseFSO(fso, 0);
}

// ---- the finite-state object

TEST(AtDir13, FsoSlots) {
  capture_errors errors;
  word_map words = {{"ab", 3}, {"abc", 9}, {"b", 1}, {"", 2}};
  fsobject* fso = wrap(convert(words));
  EXPECT_EQ(fso->fso_type_code, 486949u);
  dict_test::check_walks(fso, words);
  at_dir_13* d = (at_dir_13*)fso->inner;
  // The FSO holds the only reference, so releasing it also frees the table.
  EXPECT_EQ(d->refcount, 1u);
  fso_iter* it = fso->getTransX(fso);
  EXPECT_EQ(fso->firstTransLetX(fso, it, 0, d->terminal_label, 0), nullptr);
  EXPECT_EQ(fso->firstTransLetX(fso, it, 0, d->empty_marker, 0), nullptr);
  EXPECT_EQ(fso->firstTransX(fso, it, d->nb_cells), nullptr);  // not a base
  ASSERT_NE(fso->firstTransLetX(fso, it, 0, 'a', 0), nullptr);
  // A state has at most one transition per label, so the search for a second one on a ends at
  // once.
  EXPECT_EQ(fso->nextTransLetX(fso, it, 'a', 0), nullptr);
  fso->freeTransX(fso, it);
  EXPECT_EQ(fso->isDirectBand(fso, 0), 1u);
  EXPECT_EQ(fso->isDirectBand(fso, 1), 0u);
  EXPECT_EQ(fso->statesContiguous(fso), 0u);
  // The slots that would change the automaton are null, so a caller has to test them before use.
  EXPECT_EQ(fso->setStateType, nullptr);
  EXPECT_EQ(fso->addTrans, nullptr);
  alph_o* letters = fso->getAlph(fso, 0);
  EXPECT_EQ(fso->getAlph(fso, 0), letters);
  fsobject* empty = fso->init_new_fso(fso);
  EXPECT_EQ(empty->fso_type_code, 486949u);
  EXPECT_EQ(empty->stateType(empty, 0), 0u);
  empty->releaseFSO(empty, 0);

  // Through an FSO stream: 486949, the FSO's counts, then the stored form.
  std::vector<uint8_t> bytes = bytes_written([&](FILE* f) { fso->write(fso, f); });
  EXPECT_EQ(le_word_at(bytes, 0), 486949u);
  EXPECT_EQ(le_word_at(bytes, 1), fso->nb_states);
  // Three 4-byte words come first, so the table's own tag is at word 3, byte 12. The same number
  // thus appears twice, once for the FSO and once for the stored form.
  EXPECT_EQ(le_word_at(bytes, 3), 486949u);
  fsobject* back = read_from_bytes(bytes, [](FILE* f) { return read_internal_fsobject(f); });
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(((at_dir_13*)back->inner)->refcount, 1u);
  dict_test::check_walks(back, words);
  back->releaseFSO(back, 0);
  // One byte less cuts the last value, and the whole FSO is refused rather than returned without
  // its table.
  bytes.resize(bytes.size() - 1);
  EXPECT_EQ(read_from_bytes(bytes, [](FILE* f) { return read_internal_fsobject(f); }), nullptr);
  fso->releaseFSO(fso, 0);
}

TEST(AtDir13, WamericanThroughTheHostsEntryTable) {
  capture_errors errors;
  at_l13* a = dict_test::automaton();
  ASSERT_NE(a, nullptr);
  const std::vector<std::string>& all = dict_test::words();
  std::vector<std::string> absent = dict_test::non_words(100000);
  // From here files are loaded, saved, searched and released through numbered entries, as a host
  // program would do it; each signature must match the function behind its number.
  auto load = slot_fn<fsobject* (*)(const char*)>(1640);
  auto save = slot_fn<void (*)(const char*, fsobject*)>(1641);
  auto isin = slot_fn<uint32_t (*)(fsobject*, const char*)>(1651);
  auto release = slot_fn<void (*)(fsobject*)>(1647);
  scratch_dir dir;
  for (int32_t wide = 0; wide < 2; wide++) {
    SCOPED_TRACE(wide);
    at_dir_13* d = at_l13_to_at_dir_13(a, nullptr, wide);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->nb_states, dict_test::reachable(a).first);
    for (const std::string& w : all) ASSERT_EQ(isin_num_at_dir_13(w.c_str(), d), 5u) << w;
    for (const std::string& w : absent) ASSERT_EQ(isin_num_at_dir_13(w.c_str(), d), QB_ABSENT) << w;
    // A real word followed by the terminal label would land exactly on that word's terminal cell,
    // so it must be refused like any other unknown word.
    std::string marked = all[100] + (char)d->terminal_label;
    EXPECT_EQ(isin_num_at_dir_13(marked.c_str(), d), QB_ABSENT);

    fsobject* fso = wrap(d);
    std::string path = dir.file("dict" + std::to_string(wide) + ".fso");
    save(path.c_str(), fso);
    // The FSO is gone before the file is loaded, so the answers below come from the file alone.
    release(fso);
    fsobject* loaded = load(path.c_str());
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->fso_type_code, 486949u);
    // The narrow pass looks up each word; the wide pass steps by 1 + 6 = 7 to save time.
    for (size_t i = 0; i < all.size(); i += 1 + wide * 6) ASSERT_EQ(isin(loaded, all[i].c_str()), 5u) << all[i];
    for (size_t i = 0; i < absent.size(); i += 10) ASSERT_EQ(isin(loaded, absent[i].c_str()), QB_ABSENT);
    release(loaded);
  }
  EXPECT_TRUE(errors.empty());
}

TEST(AtDir13, MergePairLines) {
  // Only neighbouring lines with the same key are joined: 1 and 2 merge, while a,4 stays apart
  // because b,3 lies between. The line without a comma is dropped, and the empty value after "b,"
  // is kept.
  FILE* in = stream_with_text("a,1\na,2\nno comma\nb,3\na,4\nb,\n");
  FILE* out = tmpfile();
  merge_pair_lines(out, in);
  // The output was just written, so its position is at the end and must go back to the start
  // before reading.
  rewind(out);
  EXPECT_EQ(read_rest(out), "a,1,2\nb,3\na,4\nb,\n");
  fclose(in);
  fclose(out);
}

}  // namespace
