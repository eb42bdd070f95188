// The word tagger rebuilt over its memory image at another address, and images
// whose pointers leave the mapping.
#include <gtest/gtest.h>
#include <string.h>

#include <vector>

#include "automata/alph_o_fs/alph_o_fs.h"
#include "automata/at_dir_13/at_dir_13.h"
#include "automata/fso_props/fso_props.h"
#include "automata/fso_set/fso_set.h"
#include "automata/mul_dir_4/mul_dir_4.h"
#include "base/regions/plmr.h"
#include "tagging/grammar_bundle/botup_gram_word.h"
#include "tagging/wtagger/wtagger.h"
#include "tagging/wtagger/wtagger_test_util.h"
#include "test_support.h"

using namespace wtagger_test;

namespace {

// Lays an image out part by part: with a block it writes, without it only counts.
struct layout {
  // The same code runs twice, first with a null base to measure and then with a block to write.
  // Both passes must advance pos alike, or the block would not fit what is written into it.
  char* base;  // null: size only
  uint64_t pos;
  char* take(uint64_t n) {
    char* at = base ? base + pos : nullptr;
    advance_align8_offset(&pos, n);
    return at;
  }
  template <class T, class Size, class Write>
  T* part(T* object, Size size, Write write) {
    if (!object) return nullptr;
    char* at = base ? base + pos : nullptr;
    // The writer's returned length moves the position in the second pass and the size function's
    // in the first, so the two must agree for every object.
    advance_align8_offset(&pos, at ? write(at, object) : size(object));
    return (T*)at;
  }
  fsobject* fso(fsobject* f) {
    return part(f, [](fsobject* x) { return x->serializedSize(x); },
                [](char* at, fsobject* x) { return x->serialize(x, at); });
  }
  wdic* dic(wdic* d) { return part(d, get_serialized_size_wdic, [](char* at, wdic* x) { return serialize_wdic(at, x); }); }
};

template <class T>
void put(char* at, const T& rec) {
  if (at) memcpy(at, &rec, sizeof rec);
}

// Space for the record is taken before its parts, but the record is written last, because its
// pointers are known only once the parts are placed. The changes go into a local copy, so the live
// set is untouched. While measuring, take returns null and nothing is copied.
fso_set* lay_out_set(layout& l, fso_set* s) {
  if (!s) return nullptr;
  char* at = l.take(sizeof(fso_set));
  fso_set rec = *s;
  rec.values = (uint32_t*)l.take(4 * (uint64_t)s->count);
  if (rec.values) memcpy(rec.values, s->values, 4 * (uint64_t)s->count);
  rec.fso = l.fso(s->fso);
  put(at, rec);
  return (fso_set*)at;
}

// The parts are placed in the same order in both passes, and the nested dictionary and sets go
// through the same layout, so one position runs through the whole image.
botup_gram_word* lay_out_gram(layout& l, botup_gram_word* g) {
  if (!g) return nullptr;
  char* at = l.take(sizeof(botup_gram_word));
  botup_gram_word rec = *g;
  rec.alph = l.part(g->alph, size_serialized_alph_o, [](char* p, alph_o* a) { return serialize_alph_o(p, a); });
  rec.automaton = l.fso(g->automaton);
  rec.first_set = lay_out_set(l, g->first_set);
  rec.second_set = lay_out_set(l, g->second_set);
  rec.dic = l.dic(g->dic);
  put(at, rec);
  return (botup_gram_word*)at;
}

// The tagger's image as a host would lay it out: each record followed by its
// parts, every part on a multiple of 8, pointers holding addresses in l.base.
void lay_out(layout& l, wtagger* t) {
  char* at = l.take(sizeof(wtagger));
  wtagger rec = *t;
  rec.dic = l.dic(t->dic);
  rec.automaton = l.fso(t->automaton);
  rec.gram = lay_out_gram(l, t->gram);
  put(at, rec);
}

// The image written at one address and copied to another (both 8-aligned).
struct moved_image {
  // Vectors of 64-bit words give both blocks the 8-byte alignment that the checked rebuild
  // demands.
  std::vector<uint64_t> first, second;
  uint64_t size = 0;
  explicit moved_image(wtagger* t) {
    layout count{nullptr, 0};
    lay_out(count, t);
    size = count.pos;
    // The extra word covers any remainder of the division: a size of 40 gives 6 words, or 48
    // bytes.
    first.assign(size / 8 + 1, 0);
    layout l{(char*)first.data(), 0};
    lay_out(l, t);
    // The copy has its own storage, but the pointers inside it still name addresses in first. That
    // is the state an image is in after being mapped elsewhere.
    second = first;
  }
  char* at() { return (char*)second.data(); }
  image_move move() { return image_move_between(first.data(), second.data()); }
  image_range range() { return image_range{at(), at() + size}; }
  template <class T>
  T* in_copy(T* recorded) {
    // Turns an address recorded in the image into the same offset in the copy: a part 40 bytes
    // into first is found 40 bytes into second.
    return (T*)(at() + ((char*)recorded - (char*)first.data()));
  }
};

// An automaton in the direct-index form, which has a memory image.
fsobject* direct(fsobject* f) {
  // The cast requires f to hold an at_l13 automaton. The conversion reads from f, so f is released
  // only afterwards, and the caller must store the returned object in its place.
  fsobject* d = fso_from_at_dir_13(at_l13_to_at_dir_13((at_l13*)f->inner, nullptr, 0));
  d->refcount++;
  f->releaseFSO(f, 0);
  return d;
}

void make_direct(wdic* d) { d->words = direct(d->words); }

// The test tagger with every member in a form that has a memory image.
wtagger* image_tagger() {
  wtagger* t = tagger(true);
  make_direct(t->dic);
  make_direct(t->gram->dic);
  t->gram->automaton = direct(t->gram->automaton);
  t->gram->first_set->fso = direct(t->gram->first_set->fso);
  t->gram->second_set->fso = direct(t->gram->second_set->fso);
  // The tagging automaton takes a different form from the others, and the old one is released only
  // after the new one has been made from it.
  fsobject* m = fso_from_mul_dir_4(fso_to_mul_dir_4(t->automaton, 0));
  m->refcount++;
  t->automaton->releaseFSO(t->automaton, 0);
  t->automaton = m;
  return t;
}

struct tagged {
  uint32_t best;
  std::set<std::string> paths;
  std::set<std::string> lattice;  // every path of the tag lattice
};

tagged tag(wtagger* t) {
  wtagger_workspace* w = new_wtagger_workspace();
  // The sentence is built over an alphabet made from the dictionary's, not over the dictionary's
  // own object, so tagging is also tried with a separate alphabet.
  alph_o* copy = new_hash_alph(dict_alph(t->dic));
  copy->refcount++;
  fsobject* words = sentence(copy, t->dic->paradigms->weight_alph);
  alph_o* alphs[2] = {copy, t->dic->paradigms->weight_alph};
  fsobject* out = new_fso_from_alphs(2, alphs, 1);
  // Braced initializers run from left to right, so apply_wtagger has filled out before paths_of
  // reads it.
  tagged r{apply_wtagger(out, words, t, w), paths_of(out), {}};
  // The lattice is filled a second time into an automaton of the test's own, because apply_wtagger
  // gives its lattice back to the workspace.
  fsobject* lattice = new_fso_from_alphs(2, alphs, 1);
  if (fill_lattice_wtagger(lattice, words, t, w)) r.lattice = paths_of(lattice);
  lattice->releaseFSO(lattice, 0);
  out->releaseFSO(out, 0);
  words->releaseFSO(words, 0);
  free_wtagger_workspace(w, 0);
  release_alph_o(copy, 0);
  return r;
}

TEST(WtaggerImage, RebuiltAtAnotherAddressTagsAsTheTagger) {
  capture_errors errors;
  wtagger* t = image_tagger();
  tagged want = tag(t);
  // Fixes the expected score first, so the comparisons below cannot pass merely because both
  // taggers failed alike.
  ASSERT_EQ(want.best, 13u);
  moved_image img(t);
  ASSERT_GT(img.size, sizeof(wtagger));
  image_move mv = img.move();
  for (bool checked : {true, false}) {
    SCOPED_TRACE(checked ? "checked" : "trusted");
    // Each round has its own region, and the region is freed after the tagger because the rebuilt
    // record lies inside it.
    plmr* region = new_plmr(4096);
    wtagger* r = checked ? offset_pointers_in_range_wtagger((wtagger*)img.at(), mv, region, img.range())
                         : offset_pointers_wtagger_with_plmr((wtagger*)img.at(), mv.magnitude, mv.direction, region);
    ASSERT_NE(r, nullptr) << (errors.empty() ? "" : errors[0].second);
    EXPECT_EQ(r->owner, -1);
    ASSERT_NE(r->dic, nullptr);
    ASSERT_NE(r->gram, nullptr);
    EXPECT_EQ(r->gram->owner, -1);
    EXPECT_EQ(r->gram->first_value, 7u);
    EXPECT_EQ(r->gram->second_value, 9u);
    ASSERT_NE(r->gram->alph, nullptr);
    EXPECT_EQ(find_alph_o(r->gram->alph, "NP"), find_alph_o(t->gram->alph, "NP"));
    ASSERT_NE(r->gram->first_set, nullptr);
    EXPECT_EQ(r->gram->first_set->value, 11u);
    EXPECT_EQ(r->gram->second_set->values[1], 2u);
    ASSERT_NE(r->gram->dic, nullptr);
    ASSERT_NE(r->gram->automaton, nullptr);
    tagged got = tag(r);
    EXPECT_EQ(got.best, want.best);
    EXPECT_EQ(got.paths, want.paths);
    EXPECT_EQ(got.lattice, want.lattice);
    EXPECT_EQ(got.lattice.size(), 2u);
    // The release gives back what the rebuild made on the heap; the region keeps the rest.
    free_wtagger(r, 0);
    free_plmr(region);
  }
  EXPECT_TRUE(errors.empty());
  free_wtagger(t, 0);
}

TEST(WtaggerImage, PointersOutsideTheMappingAreRefused) {
  capture_errors errors;
  wtagger* t = image_tagger();
  moved_image img(t);
  wtagger* rec = (wtagger*)img.first.data();
  // Each row spoils one pointer in the copy. The values are written as addresses in first, since
  // that is what the image records: first + size + 64 moves to second + size + 64, which is past
  // the end of the range. For fields inside the grammar word, in_copy finds the record in second,
  // because x->gram still names first.
  struct {
    const char* what;
    void (*spoil)(wtagger*, moved_image&);
  } rows[] = {
      {"the dictionary past the mapping", [](wtagger* x, moved_image& m) { x->dic = (wdic*)((char*)m.first.data() + m.size + 64); }},
      {"the automaton off its alignment", [](wtagger* x, moved_image&) { x->automaton = (fsobject*)((char*)x->automaton + 4); }},
      {"the grammar word before the mapping", [](wtagger* x, moved_image& m) { x->gram = (botup_gram_word*)((char*)m.first.data() - 64); }},
      {"the grammar word's alphabet past the mapping",
       [](wtagger* x, moved_image& m) { m.in_copy(x->gram)->alph = (alph_o*)((char*)m.first.data() + m.size + 8); }},
      {"a grammar set past the mapping",
       [](wtagger* x, moved_image& m) { m.in_copy(x->gram)->second_set = (fso_set*)((char*)m.first.data() + m.size); }},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    // The intact copy is put back after each row, so every row fails for its own pointer alone.
    std::vector<uint64_t> saved = img.second;
    row.spoil((wtagger*)img.at(), img);
    errors.clear();
    plmr* region = new_plmr(4096);
    EXPECT_EQ(offset_pointers_in_range_wtagger((wtagger*)img.at(), img.move(), region, img.range()), nullptr);
    ASSERT_FALSE(errors.empty());
    // Only the first report is compared, which leaves room for further ones.
    EXPECT_EQ(errors[0], std::make_pair(0u, std::string("Incorrect file type")));
    free_plmr(region);
    img.second = saved;
  }
  // A mapping that ends inside the record.
  errors.clear();
  // The range covers 32 of the record's 40 bytes, so the rebuild stops at its first check, before
  // copying anything, and exactly one report is made.
  EXPECT_EQ(offset_pointers_in_range_wtagger((wtagger*)img.at(), img.move(), nullptr,
                                             image_range{img.at(), img.at() + sizeof(wtagger) - 8}),
            nullptr);
  EXPECT_EQ(errors.size(), 1u);
  (void)rec;
  free_wtagger(t, 0);
}

}  // namespace
