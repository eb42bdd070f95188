// The model rebuilt over its memory image at another address, and images whose
// pointers leave the mapping.
#include <gtest/gtest.h>
#include <string.h>

#include <vector>

#include "containers/hash/hash_string.h"
#include "encoding/chmap/chmap.h"
#include "containers/static_hash/static_hash_string.h"
#include "automata/alph_o_fs/alph_o_fs.h"
#include "automata/at_dir_13/at_dir_13.h"
#include "tokenizers/loader/tokenizer_o_2.h"
#include "base/regions/plmr.h"
#include "tagging/hntagger/hntagger.h"
#include "tagging/hntagger/hntagger_results.h"
#include "tagging/hntagger/hntagger_tag.h"
#include "tagging/hntagger/hntagger_test_util.h"
#include "tagging/hntagger/hntagger_image_test_util.h"
#include "test_support.h"

using namespace hntagger_test;

namespace {

// The whole array is copied, end mark 100000001 included, so comparing two results also compares
// how many ids each run holds.
std::vector<int32_t> tag_ids(const char* name, hntagger* h) {
  int_array* out = new_int_array(8);
  get_tag_ids_hntagger(out, name, h);
  std::vector<int32_t> v(out->items, out->items + out->size);
  free_array(out);
  return v;
}

// Follows the word byte by byte from state 0 and returns the final value of the state reached: 0
// when the word stops at a state that is not final, QB_ABSENT when a byte has no transition. The
// zero byte ends the word, so a label of 0 cannot be walked.
uint32_t walk(fsobject* f, const char* word) {
  uint32_t s = 0;
  // The cast keeps bytes above 127 from turning into negative labels; the loop stops at the first
  // missing transition because QB_ABSENT is no state to step from.
  for (const char* p = word; *p && s != QB_ABSENT; p++) s = fpat_test::step(f, s, (unsigned char)*p);
  return s == QB_ABSENT ? s : f->stateType(f, s);
}


}  // namespace

// Builds the same model twice from one moved image, once with the range checks and once with the
// null range that turns them off, and compares each part with the source model, which stays alive
// as the reference.
TEST(HntaggerImage, RebuiltAtAnotherAddressAnswersAsTheModel) {
  capture_errors errors;
  hntagger* h = image_model();
  // The rebuild copies the records but relocates plain arrays such as tags and weights in place,
  // so the image has to outlive every use of the rebuilt model.
  moved_image img(h);
  image_move mv = img.move();
  for (bool checked : {true, false}) {
    SCOPED_TRACE(checked ? "checked" : "trusted");
    plmr* region = new_plmr(4096);
    hntagger* r = checked ? offset_pointers_in_range_hntagger((hntagger*)img.at(), mv, region, img.range())
                          : offset_pointers_hntagger_with_plmr((hntagger*)img.at(), mv.magnitude, mv.direction, region);
    ASSERT_NE(r, nullptr) << (errors.empty() ? "" : errors[0].second);
    // Owner -1 keeps an ordinary release with key 0 from touching the model: the keys differ, so
    // the call does nothing.
    EXPECT_EQ(r->owner, -1);
    EXPECT_EQ(r->dic->owner, -1);
    EXPECT_EQ(r->encoding, h->encoding);
    ASSERT_NE(r->sentences, nullptr);
    ASSERT_NE(r->lexical, nullptr);
    ASSERT_NE(r->concepts, nullptr);
    EXPECT_NE(r->concepts->second, nullptr);
    // Tag vocabulary.
    hash_string* want = get_tag_set_hntagger(h);
    hash_string* got = get_tag_set_hntagger(r);
    ASSERT_NE(got, nullptr);
    // Equal counts together with the two lookups below catch both lost names and names read from
    // the wrong place.
    EXPECT_EQ(got->count, want->count);
    EXPECT_EQ(find_hash_string("NN", got), 1u);
    EXPECT_EQ(find_hash_string("DT", got), 1u);
    free_hash_string(want);
    free_hash_string(got);
    // The empty name stands for "inc", so it takes the class lookup by another route than a plain
    // symbol name.
    for (const char* name : {"xNN", "", "nothing"}) EXPECT_EQ(tag_ids(name, r), tag_ids(name, h)) << name;
    // Dictionary lookups: symbol ids, the word automaton, the tag runs and suffix text.
    for (const char* w : {"the", "big", "dog", "barks", "xNP", "absent"}) {
      EXPECT_EQ(r->dic->alph->find(r->dic->alph, w, nullptr), h->dic->alph->find(h->dic->alph, w, nullptr)) << w;
      EXPECT_EQ(walk(r->dic->fso, w), walk(h->dic->fso, w)) << w;
    }
    // The automaton stores entry + 1, so that 0 can mean "not a word": 3 here is dictionary entry
    // 2.
    EXPECT_EQ(walk(r->dic->fso, "dog"), 3u);
    EXPECT_EQ(0, memcmp(r->dic->tags, h->dic->tags, h->dic->list_length * 4));
    EXPECT_EQ(0, memcmp(r->dic->entry_starts, h->dic->entry_starts, h->dic->nb_entries * 4));
    EXPECT_STREQ(r->dic->suffix_text + 1, "s");
    EXPECT_EQ(r->dic->suffix_text, (char*)img.at() + ((char*)r->dic->suffix_text - img.at()));
    // Rules: lists, arrays and the automaton over symbol ids.
    EXPECT_EQ(r->weights[0], 500u);
    // The two string bytes are the labels for JJ followed by NN, each raised by one; the final
    // value 1 is rule 0 plus one.
    EXPECT_EQ(walk(r->rules, std::string{(char)(JJ + 1), (char)(NN + 1)}.c_str()), 1u);
    EXPECT_EQ(r->lexical->equivalent_tags[0], (uint32_t)NP);
    EXPECT_EQ(r->lexical->concept_ids[0], (uint32_t)NP);
    ASSERT_NE(r->dic->case_semantic, nullptr);
    EXPECT_EQ(r->dic->case_semantic->owner, (uint32_t)-1);
    EXPECT_EQ(r->dic->case_semantic->text_encoding, h->dic->case_semantic->text_encoding);
    // The alphabet's record is on the heap while its table is in the region, so it must go first,
    // and with key 0, which frees the record alone.
    release_alph_o(r->dic->alph, 0);
    free_plmr(region);
  }
  free_hntagger(h, 0);
  EXPECT_TRUE(errors.empty()) << errors[0].second;
}

// Each fault spoils one field of a fresh image copy, and the checked rebuild must answer null with
// a report instead of reading through the bad value.
TEST(HntaggerImage, PointersOutsideTheMappingAreRefused) {
  capture_errors errors;
  hntagger* h = image_model();
  struct fault {
    const char* what;
    void (*spoil)(moved_image& img);
  };
  // The counts are chosen to run past the image while the pointers stay good: 1 << 30 rule weights
  // of 4 bytes would need 4 GiB. The misaligned case moves a pointer by 4 where records must start
  // on a multiple of 8. The missing case semantics break no range; only the final consistency
  // check refuses them.
  const fault faults[] = {
      {"model dictionary", [](moved_image& i) { ((hntagger*)i.at())->dic = i.outside<hntagger_dic>(); }},
      {"tokenizer", [](moved_image& i) { ((hntagger*)i.at())->tokenizer = i.outside<tokenizer_o>(); }},
      {"sentence tokenizer", [](moved_image& i) { ((hntagger*)i.at())->sentences = i.outside<sentence_tkzo>(); }},
      {"rule weights", [](moved_image& i) { ((hntagger*)i.at())->weights = i.outside<uint32_t>(); }},
      {"rule count past the arrays", [](moved_image& i) { ((hntagger*)i.at())->nb_rules = 1u << 30; }},
      {"rules automaton", [](moved_image& i) { ((hntagger*)i.at())->rules = i.outside<fsobject>(); }},
      {"tag classes", [](moved_image& i) { ((hntagger*)i.at())->class_runs = i.outside<int_array>(); }},
      {"class table", [](moved_image& i) { ((hntagger*)i.at())->class_starts = i.outside<static_hash_long>(); }},
      {"dictionary tags",
       [](moved_image& i) { i.in_copy(((hntagger*)i.at())->dic)->tags = i.outside<uint32_t>(); }},
      {"dictionary list length",
       [](moved_image& i) { i.in_copy(((hntagger*)i.at())->dic)->list_length = 1u << 28; }},
      {"dictionary alphabet",
       [](moved_image& i) { i.in_copy(((hntagger*)i.at())->dic)->alph = i.outside<alph_o>(); }},
      {"suffix text without its NUL",
       [](moved_image& i) {
         // Pointers inside the image still hold recorded addresses, so each hop, first to the
         // dictionary and then to its text, goes through in_copy before anything is written.
         hntagger_dic* d = i.in_copy(((hntagger*)i.at())->dic);
         i.in_copy(d->suffix_text)[d->suffix_size - 1] = 'x';
       }},
      {"case semantics",
       [](moved_image& i) { i.in_copy(((hntagger*)i.at())->dic)->case_semantic = i.outside<case_semantic_ext>(); }},
      {"case flag without case semantics",
       [](moved_image& i) { i.in_copy(((hntagger*)i.at())->dic)->case_semantic = nullptr; }},
      {"lexical patterns",
       [](moved_image& i) { i.in_copy(((hntagger*)i.at())->lexical)->patterns = i.outside<fpat>(); }},
      {"lexical entry count",
       [](moved_image& i) { i.in_copy(((hntagger*)i.at())->lexical)->nb_entries = 1u << 29; }},
      {"second concept patterns",
       [](moved_image& i) { i.in_copy(((hntagger*)i.at())->concepts)->second = i.outside<fpat>(); }},
      {"misaligned dictionary",
       [](moved_image& i) { ((hntagger*)i.at())->dic = (hntagger_dic*)((char*)((hntagger*)i.at())->dic + 4); }},
  };
  for (const fault& f : faults) {
    SCOPED_TRACE(f.what);
    // A new image for each fault keeps the earlier damage out, so a refusal can only come from the
    // fault named in the trace.
    moved_image img(h);
    f.spoil(img);
    // Cleared so that the check for a report below sees this rebuild's message and not one left by
    // the previous fault.
    errors.clear();
    plmr* region = new_plmr(4096);
    EXPECT_EQ(offset_pointers_in_range_hntagger((hntagger*)img.at(), img.move(), region, img.range()), nullptr);
    EXPECT_FALSE(errors.empty());
    // A refused rebuild leaves the parts it had already made in the caller's region; freeing the
    // region gives them back.
    free_plmr(region);
  }
  // A mapping shorter than the image: its last parts fall outside.
  moved_image img(h);
  plmr* region = new_plmr(4096);
  image_range cut{img.at(), img.at() + img.size - 8};
  EXPECT_EQ(offset_pointers_in_range_hntagger((hntagger*)img.at(), img.move(), region, cut), nullptr);
  // One byte less than the model record, 119 of 120, so the rebuild refuses before it copies
  // anything.
  image_range too_small{img.at(), img.at() + sizeof(hntagger) - 1};
  EXPECT_EQ(offset_pointers_in_range_hntagger((hntagger*)img.at(), img.move(), region, too_small), nullptr);
  free_plmr(region);
  free_hntagger(h, 0);
}

// Runs the same text through the source model and the rebuilt one and compares words, tags,
// canonical forms and concept spans as strings.
TEST(HntaggerImage, RebuiltModelTagsAsTheModel) {
  capture_errors errors;
  auto run = [](hntagger* m, hntagger_lattice* l, const char* text) {
    hntagger_results* res = new_hntagger_results(m);
    std::vector<std::string> out;
    tag_text_hntagger(res, text, m, l, nullptr, nullptr);
    for (uint32_t i = 0; i < res->word_count; i++)
      out.push_back(std::string(get_word_hntagger_results(res, i)) + "/" + get_tag_hntagger_results(res, i) + "/" +
                    get_canonical_hntagger_results(res, i));
    // This call resets the results and tags the text again, which is why the word entries were
    // copied into strings first.
    find_concepts_hntagger(res, text, m, l, nullptr);
    for (uint32_t k = 0; k < res->concept_count; k++) {
      uint32_t a = 0, b = 0;
      get_concept_span_hntagger_results(res, k, &a, &b);
      out.push_back(std::to_string(a) + "-" + std::to_string(b));
    }
    free_hntagger_results(res, 0);
    return out;
  };
  // The character-set tokenizer rebuilds checked against the mapping; the
  // automaton tokenizer (whose tokens carry types) only trusted.
  for (bool checked : {true, false}) {
    SCOPED_TRACE(checked ? "checked" : "trusted");
    hntagger* h = checked ? image_model() : image_model(tagging_model());
    const char* text = checked ? "the big dog barks the dog barks" : "The big dog barks . the Dog barks 3,5";
    moved_image img(h);
    image_move mv = img.move();
    plmr* region = new_plmr(4096);
    hntagger* r = checked ? offset_pointers_in_range_hntagger((hntagger*)img.at(), mv, region, img.range())
                          : offset_pointers_hntagger_with_plmr((hntagger*)img.at(), mv.magnitude, mv.direction, region);
    ASSERT_NE(r, nullptr) << (errors.empty() ? "" : errors[0].second);
    // One lattice serves both models in turn, so its buffers are already used when the rebuilt
    // model tags.
    hntagger_lattice* l = new_tag_lattice_hntagger();
    std::vector<std::string> want = run(h, l, text);
    // Entries are words followed by concept spans: split at blanks the texts give 7 and 9 words,
    // which leaves one span for each. The fixed sizes also keep two empty results from passing as
    // equal.
    EXPECT_EQ(want.size(), checked ? 8u : 10u);
    EXPECT_EQ(run(r, l, text), want);
    // The lattice holds the rebuilt sentence tokenizer: it goes before the region.
    free_tag_lattice_hntagger(l, 0);
    release_alph_o(r->dic->alph, 0);
    free_plmr(region);
    free_hntagger(h, 0);
  }
  EXPECT_TRUE(errors.empty()) << errors[0].second;
}
