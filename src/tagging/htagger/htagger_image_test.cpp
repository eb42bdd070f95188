// H taggers of both forms rebuilt over their memory images at another address
// tag as the models do; pointers outside the mapping are refused.
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "termlookup/classifier/classifier.h"
#include "containers/alphabet/alph_o.h"
#include "containers/static_hash/static_hash_string.h"
#include "automata/alph_o_fs/alph_o_fs.h"
#include "automata/at_lt44/at_lt44.h"
#include "base/regions/plmr.h"
#include "morphology/mdic/mdic.h"
#include "morphology/mdic/mdic_image.h"
#include "base/array/int_array.h"
#include "base/dstring/d_string_io.h"
#include "base/dstrings/d_strings.h"
#include "tagging/hntagger/hntagger_image_test_util.h"
#include "tagging/hntagger/hntagger_results.h"
#include "tagging/hntagger/hntagger_tag.h"
#include "tagging/htagger/htagger.h"
#include "tagging/htagger/htagger_image_test_util.h"
#include "tagging/htagger/htagger_test_util.h"
#include "scratch_dir.h"
#include "test_support.h"

namespace {

using namespace htagger_test;

// What tagging gives, one string per word.
std::vector<std::string> tagged(htagger* t, const char* text) {
  // The workspace and results are made anew for each call, so nothing left by one tagger can reach
  // the run it is compared with.
  htagger_workspace* w = new_htagger_workspace();
  htagger_results* r = new_htagger_results(t);
  std::vector<std::string> out;
  d_string_holder canonical;
  tag_text_htagger(r, text, nullptr, t, w, nullptr, nullptr);
  for (uint32_t i = 0; i < get_count_htagger_results(r); i++) {
    get_canonical_htagger_results(canonical.s, r, i);
    // Word, tag, canonical form and start share one string, so a difference in one of the four
    // makes the vectors differ. The start tells two equal words at different places apart.
    out.push_back(std::string(get_word_htagger_results(r, i)) + "/" + get_tag_htagger_results(r, i) + "/" +
                  canonical.text() + "/" + std::to_string(get_start_htagger_results(r, i)));
  }
  free_htagger_results(r, 0);
  free_htagger_workspace(w, 0);
  return out;
}

// Lays out each model's image, copies it to another address, rebuilds it there by the checked or
// the trusted call, and takes the untouched model's own tagging as the expected answer.
TEST(HtaggerImage, BothFormsRebuiltElsewhereTagAsTheModel) {
  capture_errors errors;
  scratch_dir dir;
  // The HN tagger's automaton tokenizer rebuilds only trusted; its
  // character-set tokenizer checked as well.
  htagger* hn_checked = new_htagger();
  // The tagger owns the HN model from here on: free_htagger at the end releases it together with
  // the record.
  hn_checked->hn = hntagger_test::image_model();
  htagger* hn_trusted = new_htagger();
  hn_trusted->hn = hntagger_test::image_model(hntagger_test::tagging_model());
  htagger* older = older_image_model(dir);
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
    // true runs the call that tests pointers against the mapping, false the one that passes a null
    // range.
    for (bool checked : f.checks) {
      SCOPED_TRACE(std::string(f.name) + (checked ? " checked" : " trusted"));
      // The image is built from the model without changing it, so f.t still serves for the
      // comparison below.
      moved img(f.t);
      image_move mv = img.move();
      plmr* region = new_plmr(4096);
      // The trusted call takes the move as two separate values and puts them back together before
      // it joins the checked path.
      htagger* r = checked ? offset_pointers_in_range_htagger(img.at(), mv, region, img.range())
                           : offset_pointers_htagger_with_plmr(img.at(), mv.magnitude, mv.direction, region);
      ASSERT_NE(r, nullptr) << (errors.empty() ? "" : errors[0].second);
      // Owner -1 marks a rebuilt record; free_htagger tests it before it looks at the reference
      // count, which is 0 here.
      EXPECT_EQ(r->owner, -1);
      for (const char* text : f.texts) {
        std::vector<std::string> want = tagged(f.t, text);
        // Without this, two taggers that both found no words would pass as equal.
        EXPECT_FALSE(want.empty());
        EXPECT_EQ(tagged(r, text), want) << text;
      }
      // Returns at once because of owner -1, so r and its parts are still valid for free_rebuilt
      // on the next line.
      free_htagger(r, 0);  // a rebuilt tagger is never freed piece by piece
      free_rebuilt(r, region);
    }
  }
  free_htagger(hn_checked, 0);
  free_htagger(hn_trusted, 0);
  free_htagger(older, 0);
  EXPECT_TRUE(errors.empty()) << (errors.empty() ? "" : errors[0].second);
}

// Each fault spoils one pointer of an otherwise good image, so a refusal can be put down to that
// pointer alone.
TEST(HtaggerImage, PointersOutsideTheMappingAreRefused) {
  capture_errors errors;
  scratch_dir dir;
  htagger* older = older_image_model(dir);
  struct fault {
    const char* what;
    void (*spoil)(moved& img);
  };
  // at() is already in the copy, but the pointers stored there still name the first buffer, so a
  // nested record such as the rule table is reached through in_copy before it is changed. Adding 4
  // to an address that is a multiple of 8 stays inside the mapping and fails on alignment. A null
  // tokenizer is passed over by the relocation and refused by the consistency check at the end.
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
    // A new copy for each fault, so that an earlier spoiled pointer cannot cause a later refusal.
    moved img(older);
    f.spoil(img);
    // Empties the list so that the check below sees the report of this fault and not of the one
    // before.
    errors.clear();
    plmr* region = new_plmr(4096);
    htagger* r = offset_pointers_in_range_htagger(img.at(), img.move(), region, img.range());
    EXPECT_EQ(r, nullptr);
    EXPECT_FALSE(errors.empty());
    // The failed rebuild has itself released the class alphabet and the automata it had made, so
    // the region is what remains to free.
    free_plmr(region);
  }
  moved img(older);
  plmr* region = new_plmr(4096);
  // The range ends one byte before the end of the record, so the call is refused before it copies
  // the record or reads a member.
  image_range cut{(char*)img.at(), (char*)img.at() + sizeof(htagger) - 1};
  EXPECT_EQ(offset_pointers_in_range_htagger(img.at(), img.move(), region, cut), nullptr);
  free_plmr(region);
  free_htagger(older, 0);
}

}  // namespace
