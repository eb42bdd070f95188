// H taggers of both forms rebuilt over their memory images at another address
// tag as the models do; pointers outside the mapping are refused.
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "qbcl/classifier/classifier.h"
#include "qbdt/alph/alph_o.h"
#include "qbdt/static_hash/static_hash_string.h"
#include "qbfs/alph_o_fs/alph_o_fs.h"
#include "qbfs/at_lt44/at_lt44.h"
#include "qbmemd/plmr/plmr.h"
#include "qbmrph/mdic/mdic.h"
#include "qbmrph/mdic/mdic_image.h"
#include "qbstd/array/int_array.h"
#include "qbstd/dstring/d_string_io.h"
#include "qbstd/dstrings/d_strings.h"
#include "qbtag/hntagger/hntagger_image_test_util.h"
#include "qbtag/hntagger/hntagger_results.h"
#include "qbtag/hntagger/hntagger_tag.h"
#include "qbtag/htagger/htagger.h"
#include "qbtag/htagger/htagger_test_util.h"
#include "scratch_dir.h"
#include "test_support.h"

namespace {

using hntagger_test::layout;
using hntagger_test::put;

// Lays out the record first and its two parts behind it. The record is edited as a local copy, so
// the live strings keep their own pointers.
d_strings* strings_image(layout& l, d_strings* s) {
  if (!s) return nullptr;
  char* at = l.take(sizeof(d_strings));
  d_strings rec = *s;
  rec.offsets = l.part(s->offsets, get_serialized_size_int_array,
                       [](char* p, int_array* x) { return serialize_int_array(p, x); });
  rec.chars = l.part(s->chars, size_serialized_d_string, [](char* p, d_string* x) { return serialize_d_string(p, x); });
  // The scratch buffer is working memory of the live object and has no place in the image.
  rec.scratch = nullptr;
  put(at, rec);
  return (d_strings*)at;
}

// Gives the address recorded for the array's image, for use as a pointer field in the enclosing
// record.
int_array* ints_image(layout& l, int_array* a) {
  return l.part(a, get_serialized_size_int_array, [](char* p, int_array* x) { return serialize_int_array(p, x); });
}

// The tagger's image as a host lays it out: the record, then each part.
void lay_out(layout& l, htagger* t) {
  // Space for the record is taken first, so it sits at the start of the image, but it is written
  // last, once the addresses of all parts are known.
  char* at = l.take(sizeof(htagger));
  htagger rec = *t;
  if (t->hn) {
    // The address is read before the nested lay_out moves pos on. In the counting pass there is no
    // base, so the pointer stays null and only pos matters.
    rec.hn = (hntagger*)(l.base ? l.base + l.pos : nullptr);
    hntagger_test::lay_out(l, t->hn);
  }
  rec.dic = l.part(t->dic, get_serialized_size_mdic, [](char* p, mdic* d) { return serialize_mdic(p, d); });
  rec.rules = l.fso(t->rules);
  // The tokenizer gives its size and writes its image through its own function pointers, so this
  // works for whichever kind the model holds.
  rec.tokenizer = l.part(t->tokenizer, [](tokenizer_o* x) { return x->image_size(x); },
                         [](char* p, tokenizer_o* x) { return (uint64_t)x->write_image(x, p); });
  rec.multiwords = l.part(t->multiwords, get_serialized_size_classifier,
                          [](char* p, classifier* c) { return serialize_classifier(p, c); });
  // The rule table is a record with three parts of its own, so it follows the same pattern:
  // reserve, lay out the parts, then put the finished record.
  if (htagger_rules* r = t->rule_table) {
    char* r_at = l.take(sizeof(htagger_rules));
    htagger_rules rr = *r;
    rr.stored = strings_image(l, r->stored);
    rr.outputs = strings_image(l, r->outputs);
    rr.weights = ints_image(l, r->weights);
    put(r_at, rr);
    rec.rule_table = (htagger_rules*)r_at;
  }
  rec.classes = l.part(t->classes, size_serialized_alph_o, [](char* p, alph_o* a) { return serialize_alph_o(p, a); });
  rec.class_starts = ints_image(l, t->class_starts);
  rec.class_values = ints_image(l, t->class_values);
  rec.renames = l.part(t->renames, size_serialized_static_hash_string,
                       [](char* p, static_hash_string* s) { return serialize_static_hash_string(p, s); });
  put(at, rec);
}

// The image written at one address and copied to another (both 8-aligned).
struct moved {
  // Vectors of 64-bit words give both copies the 8-byte alignment that the records need.
  std::vector<uint64_t> first, second;
  uint64_t size = 0;
  explicit moved(htagger* t) {
    // The first pass has no base and only adds up the size; the second runs the same code over
    // real memory, so the two cannot disagree about the layout.
    layout count{nullptr, 0};
    lay_out(count, t);
    size = count.pos;
    // Rounds up to whole words with room to spare: 20 bytes take 3 words, and 16 bytes take 3 as
    // well.
    first.assign(size / 8 + 1, 0);
    layout l{(char*)first.data(), 0};
    lay_out(l, t);
    // The copy is byte for byte, so its pointers still name addresses in first. That is the state
    // a rebuild has to correct.
    second = first;
  }
  htagger* at() { return (htagger*)second.data(); }
  // The distance from first to second, which the rebuild applies to each recorded pointer.
  image_move move() { return image_move_between(first.data(), second.data()); }
  image_range range() { return image_range{(char*)second.data(), (char*)second.data() + size}; }
  template <class T>
  T* in_copy(T* recorded) {
    // A pointer read from the copy still points into first; this finds the same place in second,
    // so that a test can edit a nested record there.
    return (T*)((char*)second.data() + ((char*)recorded - (char*)first.data()));
  }
  template <class T>
  T* outside() {
    // An address 64 bytes past the image in first. Moved by the same distance, it lands 64 bytes
    // past the end of range().
    return (T*)((char*)first.data() + size + 64);
  }
};

// The older test model with the kinds of parts that have memory images.
htagger* older_image_model(const scratch_dir& dir) {
  htagger* t = htagger_test::older_model(dir);
  // The cast relies on the older model's rule automaton being an at_lt44 underneath.
  at_lt44* a = (at_lt44*)t->rules->inner;
  alph_o* labels = a->alph;
  // The alphabet is swapped for a static copy, and the old one is released only after the copy has
  // been made from it. The class alphabet below gets the same treatment.
  a->alph = htagger_test::static_copy(labels);
  release_alph_o(labels, 0);
  alph_o* classes = t->classes;
  t->classes = htagger_test::static_copy(classes);
  release_alph_o(classes, 0);
  return t;
}

// What tagging gives, one string per word.
std::vector<std::string> tagged(htagger* t, const char* text) {
  htagger_workspace* w = new_htagger_workspace();
  htagger_results* r = new_htagger_results(t);
  std::vector<std::string> out;
  d_string_holder canonical;
  tag_text_htagger(r, text, nullptr, t, w, nullptr, nullptr);
  for (uint32_t i = 0; i < get_count_htagger_results(r); i++) {
    get_canonical_htagger_results(canonical.s, r, i);
    out.push_back(std::string(get_word_htagger_results(r, i)) + "/" + get_tag_htagger_results(r, i) + "/" +
                  canonical.text() + "/" + std::to_string(get_start_htagger_results(r, i)));
  }
  free_htagger_results(r, 0);
  free_htagger_workspace(w, 0);
  return out;
}

// Releases what a rebuild made outside the region, then the region.
void free_rebuilt(htagger* t, plmr* region) {
  // The tagger is still read here to find these objects, so they are released before the region
  // that the rebuild used.
  if (t->hn) release_alph_o(t->hn->dic->alph, 0);
  if (t->classes) release_alph_o(t->classes, 0);
  // Either automaton may be absent, as in a tagger that holds only an HN tagger; a null entry is
  // skipped.
  for (fsobject* f : {t->rules, t->dic ? t->dic->words : nullptr})
    if (f) f->releaseFSO(f, -1);
  free_plmr(region);
}

TEST(HtaggerImage, BothFormsRebuiltElsewhereTagAsTheModel) {
  capture_errors errors;
  scratch_dir dir;
  // The HN tagger's automaton tokenizer rebuilds only trusted; its
  // character-set tokenizer checked as well.
  htagger* hn_checked = new_htagger();
  hn_checked->hn = hntagger_test::image_model();
  htagger* hn_trusted = new_htagger();
  hn_trusted->hn = hntagger_test::image_model(hntagger_test::tagging_model());
  htagger* older = older_image_model(dir);
  // Each form lists its texts and the ways of rebuilding to try, where true means with range
  // checks.
  struct form {
    const char* name;
    htagger* t;
    std::vector<const char*> texts;
    std::vector<bool> checks;
  } forms[] = {
      {"HN", hn_checked, {"the big dog barks the dog barks"}, {true}},
      {"HN", hn_trusted, {"The big dog barks . the Dog barks 3,5", "big dog barks"}, {false}},
      {"older", older, {"The dog barks", "the new york dog", "big cat 2,5 ?", "zorp . Cat"}, {true, false}},
  };
  for (const form& f : forms) {
    for (bool checked : f.checks) {
      SCOPED_TRACE(std::string(f.name) + (checked ? " checked" : " trusted"));
      // A rebuild changes the image in place, so each run starts from a new one.
      moved img(f.t);
      image_move mv = img.move();
      plmr* region = new_plmr(4096);
      // The checked call also gets the bounds of the mapping; the other gets only the distance and
      // its direction, and has no bounds to test pointers against.
      htagger* r = checked ? offset_pointers_in_range_htagger(img.at(), mv, region, img.range())
                           : offset_pointers_htagger_with_plmr(img.at(), mv.magnitude, mv.direction, region);
      ASSERT_NE(r, nullptr) << (errors.empty() ? "" : errors[0].second);
      // Owner -1 marks a tagger whose memory belongs to the mapping and the region.
      EXPECT_EQ(r->owner, -1);
      for (const char* text : f.texts) {
        // The model the image was made from gives the expected result, so no tags are written out
        // here.
        std::vector<std::string> want = tagged(f.t, text);
        // Without this, two empty results would count as a match.
        EXPECT_FALSE(want.empty());
        EXPECT_EQ(tagged(r, text), want) << text;
      }
      free_htagger(r, 0);  // a rebuilt tagger is never freed piece by piece
      free_rebuilt(r, region);
    }
  }
  // The source models were built in the ordinary way and are freed as owner 0, after the last
  // image has been made from them.
  free_htagger(hn_checked, 0);
  free_htagger(hn_trusted, 0);
  free_htagger(older, 0);
  EXPECT_TRUE(errors.empty()) << (errors.empty() ? "" : errors[0].second);
}

TEST(HtaggerImage, PointersOutsideTheMappingAreRefused) {
  capture_errors errors;
  scratch_dir dir;
  htagger* older = older_image_model(dir);
  struct fault {
    // One way to damage an image: a name for the trace and a function that changes the second copy
    // before the rebuild.
    const char* what;
    void (*spoil)(moved& img);
  };
  // Fields of the top record are changed directly, those of the rule table through in_copy. The
  // misaligned pointer is moved by 4 bytes, which breaks the 8-byte alignment without leaving the
  // mapping. The last case shows that a null tokenizer is refused as well.
  const fault faults[] = {
      {"dictionary", [](moved& i) { i.at()->dic = i.outside<mdic>(); }},
      {"rule automaton", [](moved& i) { i.at()->rules = i.outside<fsobject>(); }},
      {"tokenizer", [](moved& i) { i.at()->tokenizer = i.outside<tokenizer_o>(); }},
      {"classifier", [](moved& i) { i.at()->multiwords = i.outside<classifier>(); }},
      {"rule table", [](moved& i) { i.at()->rule_table = i.outside<htagger_rules>(); }},
      {"rule outputs", [](moved& i) { i.in_copy(i.at()->rule_table)->outputs = i.outside<d_strings>(); }},
      {"rule weights", [](moved& i) { i.in_copy(i.at()->rule_table)->weights = i.outside<int_array>(); }},
      {"class alphabet", [](moved& i) { i.at()->classes = i.outside<alph_o>(); }},
      {"class starts", [](moved& i) { i.at()->class_starts = i.outside<int_array>(); }},
      {"renaming table", [](moved& i) { i.at()->renames = i.outside<static_hash_string>(); }},
      {"misaligned rule table",
       [](moved& i) { i.at()->rule_table = (htagger_rules*)((char*)i.at()->rule_table + 4); }},
      {"no tokenizer", [](moved& i) { i.at()->tokenizer = nullptr; }},
  };
  for (const fault& f : faults) {
    SCOPED_TRACE(f.what);
    // Damage must not carry over, so every case spoils an image of its own.
    moved img(older);
    f.spoil(img);
    // Clearing the list ties the report expected below to this case alone.
    errors.clear();
    plmr* region = new_plmr(4096);
    htagger* r = offset_pointers_in_range_htagger(img.at(), img.move(), region, img.range());
    // Refusal means both a null result and at least one reported error.
    EXPECT_EQ(r, nullptr);
    EXPECT_FALSE(errors.empty());
    free_plmr(region);
  }
  moved img(older);
  plmr* region = new_plmr(4096);
  // The range ends one byte before the end of the top record, so the rebuild must refuse although
  // every pointer in the image is intact.
  image_range cut{(char*)img.at(), (char*)img.at() + sizeof(htagger) - 1};
  EXPECT_EQ(offset_pointers_in_range_htagger(img.at(), img.move(), region, cut), nullptr);
  free_plmr(region);
  free_htagger(older, 0);
}

}  // namespace
