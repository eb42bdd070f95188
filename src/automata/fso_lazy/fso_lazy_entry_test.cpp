// The lazy objects reached through the entry table, as a host loads and walks them.
#include <gtest/gtest.h>

#include <random>

#include "entry_fixture.h"
#include "automata/fso_lazy/fso_lazy_test_util.h"
#include "automata/fsobject/fso_registry.h"
#include "base/dstring/d_string.h"
#include "scratch_dir.h"
#include "test_support.h"

using namespace chain_test;
using namespace lazy_test;

namespace {

// Checks lazy objects through numbered entry slots: a container file is composed in memory,
// written to a scratch directory and loaded through slot 1640. A loaded object is walked word by
// word and compared with the language of its source automaton, written back, or asked for a state
// name, then released through slot 1647. Malformed recipes are checked for a null result. Each
// slot number must be paired with the function type of its signature, since the call is made
// through that type.
const format_row kByte = {"at_l13", FSO_AT_L13};
const std::vector<uint32_t> kLetters = {'a', 'b', 'c', 'd'};

using load_fn = fsobject* (*)(const char*);
using first_fn = fso_iter* (*)(fsobject*, fso_iter*, uint32_t);
using next_fn = fso_iter* (*)(fsobject*, fso_iter*);
using labels_fn = uint32_t (*)(fsobject*, uint32_t*, fso_iter*);
using arrival_fn = uint32_t (*)(fsobject*, fso_iter*);
using type_fn = uint32_t (*)(fsobject*, uint32_t);
using name_fn = uint32_t (*)(fsobject*, d_string*, uint32_t);
using write_fn = int32_t (*)(fsobject*, FILE*);
using release_fn = void (*)(fsobject*);

// A container file: 106, 543, then the words and the bytes.
std::string container(const std::vector<uint32_t>& words, const std::vector<uint8_t>& tail) {
  // The two leading words count too: five recipe words give 7 * 4 = 28 bytes before the tail.
  std::vector<uint32_t> all = {106, 543};
  all.insert(all.end(), words.begin(), words.end());
  std::vector<uint8_t> bytes = le_words(all);
  bytes.insert(bytes.end(), tail.begin(), tail.end());
  return std::string(bytes.begin(), bytes.end());
}

// Every (word, value) of the loaded object up to length, walked through the entry slots.
void words_through_slots(fsobject* f, uint32_t state, std::string& word, uint32_t length,
                         std::map<std::string, std::set<uint32_t>>& out) {
  // A value of 0 marks a state that accepts nothing, so it leaves no entry in out.
  if (uint32_t v = slot_fn<type_fn>(1656)(f, state)) out[word].insert(v);
  // This limit is what ends the recursion when the automaton has a cycle.
  if (word.size() == length) return;
  // Each depth takes its own iterator, because the loop still needs its position after the
  // recursive call has walked other states.
  fso_iter* it = f->getTransX(f);
  for (fso_iter* t = slot_fn<first_fn>(1661)(f, it, state); t; t = slot_fn<next_fn>(1658)(f, t)) {
    uint32_t label;
    slot_fn<labels_fn>(1650)(f, &label, t);
    // The word is shared by all depths, so the push is undone after the call and the next label
    // extends the same prefix.
    word.push_back((char)label);
    words_through_slots(f, slot_fn<arrival_fn>(1659)(f, t), word, length, out);
    word.pop_back();
  }
  f->freeTransX(f, it);
}

TEST(LazyEntry, LoadedDeterminizationWalksNamesAndWrites) {
  capture_errors errors;
  std::mt19937 rng(1640);
  nfa a;
  // Redraws until the values are unambiguous and at least three words up to length 6 are accepted,
  // so the comparison cannot succeed on a nearly empty language.
  do a = random_nfa(rng, false);  // epsilon 'e'
  while (!values_unambiguous(a, kLetters) || language(a, kLetters, 6).size() < 3);
  held src(build(kByte, a));
  std::vector<uint8_t> body = written(src);
  scratch_dir dir;
  std::string path = dir.path + "/lazy.fso";
  // Access type 100000000 with an empty band list: settled from the source's byte alphabet.
  ASSERT_TRUE(write_file_text(path, container({FSO_LAZY_DETERMINIZATION, 1, 0, 100000000, 0}, body)));
  fsobject* lazy = slot_fn<load_fn>(1640)(path.c_str());
  ASSERT_NE(lazy, nullptr);
  std::map<std::string, std::set<uint32_t>> got;
  std::string word;
  // The limit must be the same 6 that language() gets below, or the two maps cover different
  // words.
  words_through_slots(lazy, 0, word, 6, got);
  EXPECT_EQ(got, language(a, kLetters, 6));

  FILE* f = tmpfile();
  ASSERT_EQ(slot_fn<write_fn>(1653)(lazy, f), 1);
  // The settled choice is written in place of the request: access type 100000000 with no bands
  // comes back as type 1 with one band, band 0. The leading 106 and 543 are not written.
  std::vector<uint8_t> want = le_words({FSO_LAZY_DETERMINIZATION, 1, 0, 1, 1, 0});
  want.insert(want.end(), body.begin(), body.end());
  EXPECT_EQ(stream_contents(f), want);
  fclose(f);
  slot_fn<release_fn>(1647)(lazy);

  // Epsilon arcs lead from 0 to 2 and on to 5, so the determinized start state stands for 0, 2 and
  // 5, the name expected below; state 1 needs an 'x' first.
  nfa chain = nfa{}.add(0, 'e', 2).add(2, 'e', 5).add(5, 'x', 1);
  chain.eps = 'e';
  held named_src(build(kByte, chain));
  ASSERT_TRUE(write_file_text(path, container({FSO_LAZY_DETERMINIZATION, 3, 0, 0}, written(named_src))));
  fsobject* named = slot_fn<load_fn>(1640)(path.c_str());
  ASSERT_NE(named, nullptr);
  d_string* name = new_d_string(16);
  EXPECT_EQ(slot_fn<name_fn>(1654)(named, name, 0), 1u);
  EXPECT_STREQ(name->buf, "(0,2,5)");
  free_d_string(name);
  slot_fn<release_fn>(1647)(named);
  EXPECT_TRUE(errors.empty());
}

TEST(LazyEntry, MalformedRecipesLoadAsNone) {
  capture_errors errors;
  held one(build(kByte, nfa{}.add(0, 'a', 1).value(1, 1)));
  std::vector<uint8_t> body = written(one);
  const format_row two = {"tr_l143", FSO_TR_L143, 2};
  held pair(build(two, nfa{}.add(0, 'a', 1).value(1, 1)));
  std::vector<uint8_t> both = body;
  std::vector<uint8_t> second = written(pair);
  both.insert(both.end(), second.begin(), second.end());
  both.insert(both.end(), {1, 0, 0, 0, 0, 0, 0, 0, 1});  // reset 1, bound 0, unify
  // In the band count case, 0x40000000 words of four bytes would take 4 GiB, far more than the
  // file holds.
  struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"cut after the bound", container({FSO_LAZY_DETERMINIZATION, 1, 0}, {})},
      {"band count beyond the stream", container({FSO_LAZY_DETERMINIZATION, 1, 0, 1, 0x40000000u, 0}, body)},
      {"source of unknown code", container({FSO_LAZY_DETERMINIZATION, 1, 0, 0, 999999}, {})},
      {"union operands of two dimensions", container({FSO_LAZY_UNION}, both)},
      {"intersection cut after its operands", container({FSO_LAZY_INTERSECTION}, both)},
  };
  scratch_dir dir;
  std::string path = dir.path + "/bad.fso";
  for (const auto& c : cases) {
    ASSERT_TRUE(write_file_text(path, c.bytes));
    EXPECT_EQ(slot_fn<load_fn>(1640)(path.c_str()), nullptr) << c.what;
  }
}

}  // namespace
