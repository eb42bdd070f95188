/*
 * Exercises the table from its making to its release, both directly and through the finite-state
 * object. A small word list is converted, looked up, stored, read back, rebuilt over a copied
 * image and walked by iterator slots, and a large dictionary then goes through a bare file and the
 * numbered entry table. Damaged stored forms and images are made from good ones by changing one
 * value or cutting the end, and must be refused with the expected text. Errors are captured per
 * test, so a test also checks that its good paths report nothing.
 */
#include "automata/at_tab_l13/at_tab_l13.h"

#include <gtest/gtest.h>
#include <string.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "counting_hooks.h"
#include "entry_fixture.h"
#include "automata/at_l13/at_l13.h"
#include "automata/at_l13/word_list_test_util.h"
#include "automata/fso_props/fso_props.h"
#include "automata/fsobject/fso_registry.h"
#include "automata/automata_test_util.h"
#include "memory/mem/mem.h"
#include "base/regions/plmr.h"
#include "base/stream/stream.h"
#include "scratch_dir.h"
#include "stream_bytes.h"
#include "test_support.h"

using qbfs_test::build_words;

namespace {

typedef std::map<std::string, uint32_t> word_map;

// The automaton is freed before the table is returned, so each test that uses the result also
// shows that the table does not depend on it.
at_tab_l13* convert(const word_map& words) {
  at_l13* a = build_words({words.begin(), words.end()});
  at_tab_l13* t = at_l13_to_at_tab_l13(a);
  free_at_l13(a);
  return t;
}

std::vector<uint8_t> stored(const at_tab_l13* t) {
  return bytes_written([&](FILE* f) { write_at_tab_l13(f, t); });
}

at_tab_l13* read_back(const std::vector<uint8_t>& bytes) {
  return read_from_bytes(bytes, [](FILE* f) { return read_at_tab_l13(f); });
}

// "ab" is both a word and the start of three others, so its state has a value and transitions at
// once. "a" is only a prefix, and "b" ends on a state with no transitions.
const word_map WORDS = {{"ab", 3}, {"abc", 9}, {"abd", 4}, {"abe", 6}, {"b", 1}};

TEST(AtTabL13, ConversionAndLookups) {
  at_l13* a = build_words({WORDS.begin(), WORDS.end()});
  // Set by hand before the conversion, so that finding it again in the table shows the props were
  // copied.
  a->props->minimal = FSO_NO;
  at_tab_l13* t = at_l13_to_at_tab_l13(a);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->refcount, 0u);
  EXPECT_EQ(t->nb_states, a->nb_states);
  EXPECT_EQ(t->nb_transitions, a->nb_transitions);
  EXPECT_EQ(t->nb_words, a->nb_transitions);
  EXPECT_EQ(t->props->minimal, FSO_NO);
  // k runs on across the states without being reset, which checks that the words of all states
  // follow each other with no gap and in list order.
  uint32_t k = 0;
  for (uint32_t s = 0; s < a->nb_states; s++) {
    EXPECT_EQ(t->starts[s], k);
    EXPECT_EQ((uint32_t)t->values[s], a->states[s].value);
    for (at_l13_trans* x = a->states[s].first; x; x = x->next) EXPECT_EQ(t->words[k++], x->word);
    EXPECT_EQ(t->counts[s], k - t->starts[s]);
  }
  for (const auto& [w, v] : WORDS) EXPECT_EQ(follow_string_at_tab_l13(w.c_str(), t), v) << w;
  EXPECT_EQ(follow_string_at_tab_l13("x", t), QB_ABSENT);    // no such label at state 0
  EXPECT_EQ(follow_string_at_tab_l13("a", t), QB_ABSENT);    // ends on a state of value 0
  // The walk gets as far as "abc", whose state has no transition for d.
  EXPECT_EQ(follow_string_at_tab_l13("abcd", t), QB_ABSENT);
  // The empty text stays on state 0, which has value 0 because the list has no empty word.
  EXPECT_EQ(follow_string_at_tab_l13("", t), QB_ABSENT);
  // Giving state 0 a value makes the empty text a word. The change is made in the automaton, so a
  // second conversion is needed to see it.
  a->states[0].value = 12;
  release_at_tab_l13(t, 0);
  t = at_l13_to_at_tab_l13(a);
  EXPECT_EQ(follow_string_at_tab_l13("", t), 12u);
  release_at_tab_l13(t, 0);
  free_at_l13(a);

  at_l13* empty = init_at_l13(0);
  t = at_l13_to_at_tab_l13(empty);
  EXPECT_EQ(follow_string_at_tab_l13("", t), QB_ABSENT);
  release_at_tab_l13(t, 0);
  free_at_l13(empty);
}

TEST(AtTabL13, StoredFormAndMalformedInputs) {
  capture_errors errors;
  at_tab_l13* t = convert(WORDS);
  std::vector<uint8_t> good = stored(t);
  // le_word_at counts in 4-byte words while with_word below counts in bytes: the version is word 1
  // here and offset 4 there.
  EXPECT_EQ(le_word_at(good, 0), 147u);
  EXPECT_EQ(le_word_at(good, 1), 2u);
  at_tab_l13* back = read_back(good);
  ASSERT_NE(back, nullptr);
  // Comparing the bytes written again covers every stored field at once, the props included.
  EXPECT_EQ(stored(back), good);
  release_at_tab_l13(back, 0);
  EXPECT_TRUE(errors.empty());

  // Word offsets after the props: N, T, then counts, starts, values, W, words.
  uint32_t n = t->nb_states, w = t->nb_words;
  // The length of the props is not assumed: their end is found by counting back from the end of
  // the form. With N 3 and W 2, what follows them is 2 + 9 + 1 + 2 = 14 words, or 56 bytes.
  size_t props_end = good.size() - 4 * (2 + 3 * (size_t)n + 1 + w);
  // From the first start to W is 8 * N bytes, the starts and then the values.
  size_t n_at = props_end, counts_at = props_end + 8, starts_at = counts_at + 4 * n, w_at = starts_at + 8 * n,
         words_at = w_at + 4;
  using dict_test::with_word;
  // The values lie just past the limits where that matters: arrival N is the first state that does
  // not exist, and a start of W leaves no room for state 1's single word. The huge N and W must be
  // refused because the stream is too short for them.
  std::vector<dict_test::malformed> cases = {
      {"tag", with_word(good, 0, 5), "Incorrect object type (5)"},
      {"version 1", with_word(good, 4, 1), "Unknown version (1)"},
      {"huge N", with_word(good, n_at, 1000000000), "Incorrect object type (147)"},
      {"huge W", with_word(good, w_at, 1000000000), "Incorrect object type (147)"},
      {"arrival at N", with_word(good, words_at, ('a' << 24) | n), "Incorrect object type (147)"},
      {"words beyond W", with_word(good, counts_at, w + 1), "Incorrect object type (147)"},
      {"start beyond W", with_word(good, starts_at + 4, w), "Incorrect object type (147)"},
  };
  // The cuts fall inside the tag, the version, the props, T, the starts, W and the words, and just
  // before the last byte. A tag or version that is cut short reads as 0, which is why the first
  // two expect a 0 in their text.
  for (size_t cut : {(size_t)2, (size_t)6, props_end - 2, n_at + 6, starts_at + 3, w_at + 2, words_at + 1,
                     good.size() - 1})
    cases.push_back({"cut at " + std::to_string(cut), std::vector<uint8_t>(good.begin(), good.begin() + cut),
                     cut < 4 ? "Incorrect object type (0)" : cut < 8 ? "Unknown version (0)"
                                                                      : "Incorrect object type (147)"});
  dict_test::expect_refused(cases, [](FILE* f) { return read_at_tab_l13(f); });

  // T unequal to W: W is trusted.
  errors.clear();
  // T is raised by 5 while W stays, and the table read back must show W in both.
  back = read_back(with_word(good, n_at + 4, w + 5));
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->nb_transitions, w);
  release_at_tab_l13(back, 0);
  release_at_tab_l13(t, 0);
}

TEST(AtTabL13, ImagesAndReleaseRules) {
  capture_errors errors;
  at_tab_l13* t = convert(WORDS);
  uint64_t size = serialized_size_at_tab_l13(t);
  // Elements of uint64_t give the buffers the 8-byte alignment that the image form needs, and the
  // division rounds up so that size bytes fit.
  std::vector<uint64_t> first((size + 7) / 8), second((size + 7) / 8);
  EXPECT_EQ(serialize_at_tab_l13(first.data(), t), size);
  // The copy's stored addresses still point into first, so it can be used only with the distance
  // between the two buffers, computed next.
  memcpy(second.data(), first.data(), size);
  image_move move = image_move_between(first.data(), second.data());
  image_range range{second.data(), (uint8_t*)second.data() + size};
  plmr* region = new_plmr(1000);
  // A null region takes the record from the heap, the other round takes it from the region;
  // lookups and release must work alike.
  for (plmr* r : {(plmr*)nullptr, region}) {
    at_tab_l13* c = clone_at_tab_l13_in_range((const at_tab_l13*)second.data(), move, r, range);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->owner, -1);
    for (const auto& [w, v] : WORDS) EXPECT_EQ(follow_string_at_tab_l13(w.c_str(), c), v);
    // The arrays are used in place, so the words must lie in the second buffer and not in a copy.
    EXPECT_GE((void*)c->words, (void*)second.data());
    release_at_tab_l13(c, 77);  // any key releases a rebuild over an image
  }
  // The same move is given here as separate magnitude and direction, and no range is checked.
  at_tab_l13* plain = clone_at_tab_l13((const at_tab_l13*)second.data(), move.magnitude, move.direction, nullptr);
  EXPECT_EQ(follow_string_at_tab_l13("abe", plain), 6u);
  release_at_tab_l13(plain, 0);
  EXPECT_TRUE(errors.empty());

  at_tab_l13* image = (at_tab_l13*)second.data();
  // words points to 4-byte elements, so adding size moves it by 4 * size bytes, well past the end
  // of the image. Each change is undone before the next, so that every refusal has a single cause.
  image->words += size;
  EXPECT_EQ(clone_at_tab_l13_in_range(image, move, nullptr, range), nullptr);
  image->words -= size;
  // image->starts holds an address in the first buffer. Its distance from the start of first is
  // applied to second to reach the array that the clone will read.
  uint32_t* starts = (uint32_t*)((uint8_t*)second.data() + ((uint8_t*)image->starts - (uint8_t*)first.data()));
  uint32_t start = starts[1];
  starts[1] = image->nb_words;  // state 1's word beyond W
  EXPECT_EQ(clone_at_tab_l13_in_range(image, move, nullptr, range), nullptr);
  starts[1] = start;
  // The list gives six transitions (a, b, b, c, d, e), so the words take 24 bytes with no padding
  // after them. Taking 4 bytes off the range therefore cuts into the last word.
  image_range short_range{range.begin, (uint8_t*)range.end - 4};
  EXPECT_EQ(clone_at_tab_l13_in_range(image, move, nullptr, short_range), nullptr);
  // Three refused images must leave one report each, with no second report from the cleanup.
  ASSERT_EQ(errors.size(), 3u);
  EXPECT_EQ(errors[0].second, "Incorrect object type (147)");
  // Comes after the rebuilds are finished with, because the release of a record made in the region
  // frees nothing and leaves it to the region.
  free_plmr(region);

  // Release rules of a table of its own: another owner does nothing.
  t->owner = 5;
  // Owner and count are set by hand. Key 0 must change nothing, key 5 lowers 2 to 1, and key 5
  // again frees the table.
  t->refcount = 2;
  release_at_tab_l13(t, 0);
  EXPECT_EQ(t->refcount, 2u);
  release_at_tab_l13(t, 5);
  EXPECT_EQ(t->refcount, 1u);
  release_at_tab_l13(t, 5);

  // The smallest record that release_record_owner can handle: the count first, then the owner key
  // right after it.
  struct record {
    uint32_t count;
    int32_t owner;
  };
  record* r = (record*)alloc_mem(sizeof(record));
  *r = record{2, 3};
  release_record_owner(r, 0);
  EXPECT_EQ(r->count, 2u);
  release_record_owner(r, 3);
  EXPECT_EQ(r->count, 1u);
  // At count 1 the matching key frees the record, so r may not be read after this.
  release_record_owner(r, 3);
}

TEST(AtTabL13, FsoSlotMatrix) {
  capture_errors errors;
  fsobject* fso = fso_from_at_tab_l13(convert(WORDS));
  at_tab_l13* t = (at_tab_l13*)fso->inner;
  // The conversion gives count 0 and the object takes the single reference, so releasing the
  // object at the end also frees the table.
  EXPECT_EQ(t->refcount, 1u);
  EXPECT_EQ(fso->fso_type_code, 147u);
  EXPECT_EQ(fso->nb_states, t->nb_states);
  dict_test::check_walks(fso, WORDS);
  EXPECT_TRUE(errors.empty());

  // State "ab" has three transitions: c, d, e.
  uint32_t ab = 0;
  // Goes from state 0 by a and then b, with a new iterator for each step, and leaves in ab the
  // state whose transitions are listed below.
  for (char c : std::string("ab")) {
    fso_iter* it = fso->getTransX(fso);
    fso->firstTransLetX(fso, it, ab, (uint8_t)c, 0);
    ab = fso->arrStateX(fso, it);
    fso->freeTransX(fso, it);
  }
  fso_iter* it = fso->getTransX(fso);
  std::string labels;
  for (fso_iter* x = fso->firstTransX(fso, it, ab); x; x = fso->nextTransX(fso, x)) labels += (char)fso->labelX(fso, x, 0);
  EXPECT_EQ(labels, "cde");
  // The loop has already ended this iterator, and asking again must still give null.
  EXPECT_EQ(fso->nextTransX(fso, it), nullptr);
  // N is the first number that is not a state.
  EXPECT_EQ(fso->firstTransX(fso, it, t->nb_states), nullptr);
  // Starts at N, which is no state, and ends as the last state without transitions, such as the
  // one "b" leads to.
  uint32_t leaf = t->nb_states;
  for (uint32_t s = 0; s < t->nb_states; s++)
    if (t->counts[s] == 0) leaf = s;
  EXPECT_EQ(fso->firstTransX(fso, it, leaf), nullptr);
  fso->freeTransX(fso, it);
  EXPECT_EQ(fso->epsilon(fso), QB_ABSENT);
  EXPECT_EQ(fso->interog(fso), QB_ABSENT);
  EXPECT_EQ(fso->isDirectBand(fso, 0), 0u);
  EXPECT_EQ(fso->statesContiguous(fso), 1u);
  EXPECT_EQ(fso->checkStruct(fso), 1u);
  // Two calls must give the same pointer, which shows that the alphabet is kept on the object and
  // not made anew.
  EXPECT_EQ(fso->getAlph(fso, 0), fso->getAlph(fso, 0));

  // Every refusing slot reports its text, answers 0 and changes nothing.
  uint32_t labels_word = 'a';
  char buffer[100];
  // One call type for slots of different signatures lets a single loop check them all.
  struct refusal {
    std::function<uint32_t()> call;
    const char* message;
  };
  // Slots that return nothing are wrapped in a comma expression that yields 0. For these the
  // answer check holds by itself, and the report is what is tested.
  std::vector<refusal> refusals = {
      {[&] { return fso->firstTrans(fso, 0); }, "Use firstTransX() instead"},
      {[&] { return fso->nextTrans(fso, 1); }, "Use firstTransX() instead"},
      {[&] { return fso->firstTransLet(fso, 0, 'a', 0); }, "Use firstTransX() instead"},
      {[&] { return fso->nextTransLet(fso, 'a', 0, 1); }, "Use firstTransX() instead"},
      {[&] { return fso->label(fso, 1, 0); }, "Use firstTransX() instead"},
      {[&] { return fso->labels(fso, &labels_word, 1); }, "Use firstTransX() instead"},
      {[&] { return (fso->vlabel(buffer, fso, 1, 0), 0u); }, "Use firstTransX() instead"},
      {[&] { return fso->arrState(fso, 1); }, "Use firstTransX() instead"},
      {[&] { return fso->addState(fso); }, "Use firstTransX() instead"},
      {[&] { return fso->adjustStateSize(fso, 100); }, "Use firstTransX() instead"},
      {[&] { return fso->addTrans(fso, 0, &labels_word, 1); }, "Use firstTransX() instead"},
      {[&] { return fso->deleteFirstTrans(fso); }, "Obsolete function"},
      {[&] { return fso->deleteTrans(fso); }, "Obsolete function"},
      {[&] { return (fso->setStateType(fso, 0, 4), 0u); }, "Not implemented"},
      {[&] { return (fso->setStateNumber(fso, 1), 0u); }, "Not implemented"},
      {[&] { return (fso->deleteFirstTransX(fso, 0), 0u); }, "Not implemented"},
      {[&] { return fso->deleteTransX(fso, 0, nullptr, nullptr) ? 1u : 0u; }, "Not implemented"},
      {[&] { return (fso->clearFSO(fso), 0u); }, "Not implemented"},
      {[&] { return (fso->setAlph(fso, 0, nullptr), 0u); }, "Not implemented"},
      {[&] { return (fso->chgLabel(fso, 1, 'z', 0), 0u); }, "Not implemented"},
      {[&] { return (fso->chgArrState(fso, 1, 0), 0u); }, "Not implemented"},
      {[&] { return (fso->chgArrStateX(fso, nullptr, 0), 0u); }, "Not implemented"},
  };
  // The stored form is taken before and after all the refusals, so a change to any stored field
  // would show.
  std::vector<uint8_t> before = bytes_written([&](FILE* f) { write_at_tab_l13(f, t); });
  for (const refusal& r : refusals) {
    // Cleared for each slot, so that the one report found belongs to this call. The captured text
    // is compared without its final newline.
    errors.clear();
    EXPECT_EQ(r.call(), 0u);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], std::make_pair(0u, std::string(r.message)));
  }
  EXPECT_EQ(bytes_written([&](FILE* f) { write_at_tab_l13(f, t); }), before);

  // Through an FSO stream: 147, then the stored form (147, 2, ...).
  errors.clear();
  std::vector<uint8_t> bytes = bytes_written([&](FILE* f) { fso->write(fso, f); });
  EXPECT_EQ(le_word_at(bytes, 0), 147u);
  EXPECT_EQ(le_word_at(bytes, 1), 147u);
  EXPECT_EQ(le_word_at(bytes, 2), 2u);
  // The general reader consumes the first 147 to choose the format, and the table's reader then
  // takes the second one as its tag.
  fsobject* back = read_from_bytes(bytes, [](FILE* f) { return read_internal_fsobject(f); });
  ASSERT_NE(back, nullptr);
  dict_test::check_walks(back, WORDS);
  // The object read back holds its own table, so destroying it leaves fso and t usable for the
  // release below.
  back->destroy(back);
  EXPECT_TRUE(errors.empty());
  fso->releaseFSO(fso, 0);
}

TEST(AtTabL13, WamericanAndABareFileThroughTheEntryTable) {
  capture_errors errors;
  at_l13* a = dict_test::automaton();
  ASSERT_NE(a, nullptr);
  at_tab_l13* t = at_l13_to_at_tab_l13(a);
  const std::vector<std::string>& all = dict_test::words();
  // Each word of this dictionary carries the value 5, so one constant serves for the whole list.
  for (const std::string& w : all) ASSERT_EQ(follow_string_at_tab_l13(w.c_str(), t), 5u) << w;
  for (const std::string& w : dict_test::non_words(100000))
    ASSERT_EQ(follow_string_at_tab_l13(w.c_str(), t), QB_ABSENT) << w;
  // A byte added after a complete word must make the walk fail, not return the value of the word
  // before it.
  EXPECT_EQ(follow_string_at_tab_l13((all[7] + '\x01').c_str(), t), QB_ABSENT);

  // A bare file: any first word, 147, then the stored form.
  scratch_dir dir;
  // The first word of the header is 9 here to show that it does not choose the format; the second
  // one does.
  std::vector<uint8_t> bytes = le_words({9, 147});
  std::vector<uint8_t> body = bytes_written([&](FILE* f) { write_at_tab_l13(f, t); });
  bytes.insert(bytes.end(), body.begin(), body.end());
  std::string path = dir.write("dict.tab", std::string(bytes.begin(), bytes.end()));
  // The table is released before the file is loaded, so the lookups below can be answered only
  // from what was read.
  release_at_tab_l13(t, 0);
  // The entries are fetched by number and cast to the types written here, so these must agree with
  // the real signatures; the compiler cannot check them.
  auto load = slot_fn<fsobject* (*)(const char*)>(1640);
  auto isin = slot_fn<uint32_t (*)(fsobject*, const char*)>(1651);
  fsobject* loaded = load(path.c_str());
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->fso_type_code, 147u);
  // Every third word is looked up, at indexes 0, 3, 6 and so on; the full list has already been
  // checked on the table itself.
  for (size_t i = 0; i < all.size(); i += 3) ASSERT_EQ(isin(loaded, all[i].c_str()), 5u) << all[i];
  EXPECT_EQ(isin(loaded, "qzqzq"), QB_ABSENT);
  slot_fn<void (*)(fsobject*)>(1647)(loaded);
  EXPECT_TRUE(errors.empty());
}

}  // namespace
