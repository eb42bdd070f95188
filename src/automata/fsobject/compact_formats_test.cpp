// The read-only compact formats over the wamerican word list: each one walks
// like its source, survives FSO files, and (the relocatable ones) images moved
// to another place; and each is driven through the host's entry table.
#include <gtest/gtest.h>
#include <string.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "entry_fixture.h"
#include "automata/at_l13/at_l13.h"
#include "automata/at_l13/word_list_test_util.h"
#include "automata/at_lt12/at_lt12.h"
#include "automata/at_lt14/at_lt14.h"
#include "automata/fso_props/fso_props.h"
#include "automata/fsobject/fso_copy.h"
#include "automata/fsobject/fso_registry.h"
#include "automata/fsobject/fsobject.h"
#include "automata/mul_dir_4/mul_dir_4.h"
#include "automata/mul_hf/mul_hf.h"
#include "automata/automata_test_util.h"
#include "automata/tr_lt113/letter_transducer_test_util.h"
#include "automata/tr_lt113/tr_lt113.h"
#include "automata/tr_lt114/tr_lt114.h"
#include "bitcodes/code/code_o.h"
#include "scratch_dir.h"
#include "test_support.h"

namespace {

typedef std::map<std::string, uint32_t> word_map;

// The first n words of the list (all for 0), each valued by its rank + 1, and their trie.
struct source {
  word_map words;
  at_l13* trie;
  explicit source(size_t n) {
    const std::vector<std::string>& all = dict_test::words();
    trie = init_at_l13(1000);
    trie->refcount++;  // the test's own, kept across the FSOs made over it
    std::map<std::string, uint32_t> sorted;
    for (size_t i = 0; i < all.size() && (n == 0 || sorted.size() < n); i++) sorted.emplace(all[i], 0);
    uint32_t rank = 0;
    for (auto& [w, v] : sorted) {
      v = ++rank;
      add_word_at_l13(trie, w, v);
    }
    words = sorted;
  }
  ~source() { release_at_l13(trie, 0); }
  // The same words valued 1.
  word_map ones() const {
    word_map out;
    for (const auto& [w, v] : words) out[w] = 1;
    return out;
  }
};

struct format_case {
  std::string name;
  std::function<fsobject*()> make;
  const word_map* words;
  bool relocatable;
};

std::vector<uint8_t> zeros(fsobject* fso) { return std::vector<uint8_t>(fso->sizeTransX(fso), 0); }

void check_format(const format_case& c, const std::string& dir) {
  SCOPED_TRACE(c.name);
  fsobject* fso = c.make();
  ASSERT_NE(fso, nullptr);
  // The full checks on the small lists; the words alone on the whole list.
  if (c.words->size() <= 2000) dict_test::check_walks(fso, *c.words);
  else EXPECT_EQ(qbfs_test::words_of(fso), *c.words);
  // An exhausted iterator is all zero bytes.
  fso_iter* it = fso->getTransX(fso);
  for (fso_iter* t = fso->firstTransX(fso, it, 0); t;) t = fso->nextTransX(fso, t);
  std::vector<uint8_t> zero = zeros(fso);
  EXPECT_EQ(memcmp(it, zero.data(), zero.size()), 0);
  fso->freeTransX(fso, it);

  std::string path = dir + "/" + c.name + ".fso";
  save_fso(path.c_str(), fso);
  fsobject* loaded = load_fsobject(path.c_str());
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->fso_type_code, fso->fso_type_code);
  EXPECT_EQ(loaded->nb_states, fso->nb_states);
  EXPECT_EQ(loaded->nb_transitions, fso->nb_transitions);
  EXPECT_EQ(qbfs_test::words_of(loaded), *c.words);
  loaded->releaseFSO(loaded, 0);

  if (c.relocatable) {
    uint64_t size = fso->serializedSize(fso);
    std::vector<uint64_t> written(size / 8 + 1), moved(size / 8 + 1);
    uint64_t made = fso->serialize(fso, written.data());
    if (c.name == "mul_hf" && !made) {
      // Its arrival code is an Elias code, which has no image form: reported, no image.
      mul_hf* m = (mul_hf*)fso->inner;
      EXPECT_EQ(m->arrival_code->serialize, nullptr);
      fso->releaseFSO(fso, 0);
      return;
    }
    ASSERT_EQ(made, size);
    memcpy(moved.data(), written.data(), size);
    image_move move = image_move_between(written.data(), moved.data());
    memset(written.data(), 0xEE, size);
    std::vector<uint64_t> untouched = moved;
    fsobject* back = offset_pointers_fsobject_with_plmr((fsobject*)moved.data(), move.magnitude, move.direction, nullptr);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->owner, -1);
    EXPECT_EQ(qbfs_test::words_of(back), *c.words);
    back->releaseFSO(back, 0);
    EXPECT_EQ(moved, untouched);  // nothing inside the image was freed or changed
  }
  fso->releaseFSO(fso, 0);
}

TEST(CompactFormats, WamericanThroughEveryFormat) {
  if (dict_test::words().empty()) GTEST_SKIP() << "wamerican is not installed";
  capture_errors errors;
  source all(0), small(2000);
  word_map ones = all.ones();
  at_l13* trie = all.trie;
  std::vector<format_case> cases = {
      {"mul_dir_4",
       [&] {
         fsobject* f = fso_from_at_l13(trie);
         mul_dir_4* m = fso_to_mul_dir_4(f, 0);
         f->releaseFSO(f, 0);
         return fso_from_mul_dir_4(m);
       },
       &all.words, true},
      {"mul_hf", [&] { return fso_from_mul_hf(at_l13_to_mul_hf(trie)); }, &all.words, true},
      {"at_lt14",
       [&] {
         fsobject* f = fso_from_at_l13(trie);
         at_lt14* a = fso_to_at_lt14(f);
         f->releaseFSO(f, 0);
         return fso_from_at_lt14(a);
       },
       &all.words, false},
      {"at_lt12",
       [&] {
         fsobject* from = fso_from_at_l13(small.trie);
         fsobject* to = fso_from_at_lt12(init_at_lt12(AT_LT12_INTS));
         copy_fso(to, from);  // reports that its alphabet stays
         from->releaseFSO(from, 0);
         return to;
       },
       &small.words, false},
      {"tr_lt113", [&] { return fso_from_tr_lt113(letter_test::tr_lt113_of(trie)); }, &ones, true},
      {"tr_lt114", [&] { return fso_from_tr_lt114(letter_test::tr_lt114_of(trie)); }, &all.words, true},
  };
  scratch_dir dir;
  for (const format_case& c : cases) check_format(c, dir.path);
  // Every slot check on the 2000-word list for the formats above.
  word_map small_ones = small.ones();
  trie = small.trie;
  for (format_case& c : cases) {
    c.name += "_2000";
    c.words = c.words == &ones ? &small_ones : &small.words;
    c.relocatable = false;
    check_format(c, dir.path);
  }
  for (size_t i = 0; i < errors.size(); i++)
    EXPECT_TRUE(errors[i].second == "Not implemented" || errors[i].second == "ADD MESSAGE.") << errors[i].second;
}

// Each format's container loaded and walked as a host does: load, first and next
// transitions, labels, arrivals and state types, release.
TEST(CompactFormats, ThroughTheHostsEntryTable) {
  capture_errors errors;
  source src(200);
  auto load = slot_fn<fsobject* (*)(const char*)>(1640);
  auto first = slot_fn<fso_iter* (*)(fsobject*, fso_iter*, uint32_t)>(1661);
  auto next = slot_fn<fso_iter* (*)(fsobject*, fso_iter*)>(1658);
  auto labels = slot_fn<uint32_t (*)(fsobject*, uint32_t*, fso_iter*)>(1650);
  auto arrival = slot_fn<uint32_t (*)(fsobject*, fso_iter*)>(1659);
  auto type = slot_fn<uint32_t (*)(fsobject*, uint32_t)>(1656);
  auto release = slot_fn<void (*)(fsobject*)>(1647);
  fsobject* trie = fso_from_at_l13(src.trie);
  std::vector<std::pair<std::string, fsobject*>> made = {
      {"mul_dir_4", fso_from_mul_dir_4(fso_to_mul_dir_4(trie, 0))},
      {"mul_hf", fso_from_mul_hf(at_l13_to_mul_hf(src.trie))},
      {"at_lt14", fso_from_at_lt14(fso_to_at_lt14(trie))},
      {"tr_lt113", fso_from_tr_lt113(letter_test::tr_lt113_of(src.trie))},
      {"tr_lt114", fso_from_tr_lt114(letter_test::tr_lt114_of(src.trie))},
  };
  fsobject* lt12 = fso_from_at_lt12(init_at_lt12(AT_LT12_INTS));
  copy_fso(lt12, trie);
  made.emplace_back("at_lt12", lt12);
  trie->releaseFSO(trie, 0);
  scratch_dir dir;
  for (auto& [name, fso] : made) {
    SCOPED_TRACE(name);
    std::string path = dir.file(name + ".fso");
    save_fso(path.c_str(), fso);
    fso->releaseFSO(fso, 0);
    fsobject* f = load(path.c_str());
    ASSERT_NE(f, nullptr);
    // Every word, walked from state 0 byte by byte with the host's slots.
    fso_iter* it = f->getTransX(f);
    uint32_t out[2];
    for (const auto& [w, v] : src.words) {
      uint32_t s = 0;
      for (unsigned char c : w) {
        fso_iter* t = first(f, it, s);
        while (t && labels(f, out, t) != c) t = next(f, t);
        ASSERT_NE(t, nullptr) << w;
        s = arrival(f, t);
      }
      EXPECT_EQ(type(f, s), name == "tr_lt113" ? 1u : v) << w;
    }
    f->freeTransX(f, it);
    release(f);
  }
}

}  // namespace
