// The older tagging path: per-token analyses, multiword terms and elements,
// rule matches against classifier matches, lemmas, renaming, the user
// dictionary, the analysis table's reset and the encoding conversion.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "entry_fixture.h"
#include "containers/hash/hash_string.h"
#include "morphology/mrph_dic/mrph_dic_builder.h"
#include "base/array/int_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "tagging/htagger/htagger.h"
#include "tagging/htagger/htagger_test_util.h"
#include "scratch_dir.h"
#include "test_support.h"

using namespace htagger_test;

namespace {

struct word {
  std::string text, tag, lemma;
  bool operator==(const word& o) const { return text == o.text && tag == o.tag && lemma == o.lemma; }
};

std::ostream& operator<<(std::ostream& out, const word& w) {
  return out << "(" << w.text << " " << w.tag << " " << w.lemma << ")";
}

std::vector<word> words_of(htagger_results* r) {
  std::vector<word> out;
  for (uint32_t i = 0; i < get_count_htagger_results(r); i++) {
    const char* lemma = get_lemma_htagger_results(r, i);
    out.push_back({get_word_htagger_results(r, i), get_tag_htagger_results(r, i), lemma ? lemma : "(null)"});
  }
  return out;
}

struct tagger_fixture {
  scratch_dir dir;
  htagger* model = older_model(dir);
  htagger_workspace* w = new_htagger_workspace();
  htagger_results* r = new_htagger_results(model);
  ~tagger_fixture() {
    free_htagger_results(r, 0);
    free_htagger_workspace(w, 0);
    free_htagger(model, 0);
  }
  std::vector<word> tag(const char* text, hash_string* user = nullptr) {
    uint32_t n = tag_text_htagger(r, text, user, model, w, nullptr, nullptr);
    EXPECT_EQ(n, get_count_htagger_results(r)) << text;
    return words_of(r);
  }
};

TEST(HtaggerOlderPath, TagsAndLemmasOfOneText) {
  capture_errors errors;
  tagger_fixture f;
  ASSERT_NE(f.model->dic, nullptr);
  ASSERT_NE(f.model->multiwords, nullptr);
  hash_string* user = user_dictionary({{"i", "i:PRP"}, {"blorf", "blorf:QQ,blorf:RR"}});
  struct {
    const char* text;
    std::vector<word> words;
  } cases[] = {
      // Numbers, unlisted capitals, unlisted words and separators.
      {"costs 2,5 Smith zorp ?",
       {{"costs", "inc", "costs"}, {"2,5", "digit", "2,5"}, {"Smith", "PN", "Smith"}, {"zorp", "inc", "zorp"},
        {"?", "sep", "?"}}},
      // After '.', a capital is looked up in lower case, 'I' excepted (the user
      // dictionary knows only 'i'); elsewhere the dictionary alone is asked again in lower case.
      {"The zorp . Cat . I Dog",
       {{"The", "DT", "the,The"}, {"zorp", "inc", "zorp"}, {".", "sep", "."}, {"Cat", "NN", "cat,Cat"},
        {".", "sep", "."}, {"I", "PN", "I"}, {"Dog", "NN", "dog,Dog"}}},
      {"zorp . i", {{"zorp", "inc", "zorp"}, {".", "sep", "."}, {"i", "PRP", "i"}}},
      // Two analyses: no tag until a rule chooses one; the chosen tag is renamed.
      {"dog barks", {{"dog", "NN", "dog"}, {"barks", "VERB", "bark,barks"}}},
      // Rule JJ NN (60000) over classifier big/dog (55000): the rule wins; no
      // analysis has the chosen tag, so the lemma is the word.
      {"big dog", {{"big", "ADJ", "big"}, {"dog", "NOUN", "dog"}}},
      // Rule JJ NN (60000) and classifier big/cat (60000): the earlier, the classifier's, stays.
      {"big cat", {{"big", "CL", "big"}, {"cat", "CL", "cat"}}},
      // Classifier the/cat (70000) over rule DT NN (65000).
      {"the cat", {{"the", "TC", "the"}, {"cat", "TC", "cat"}}},
      // A multiword term with an analysis is one element; DT followed by the
      // element's label: ':N', ':Npl' or ':PN' by the element's text. The
      // rule's tags go to the elements' first tokens, the multiword one excepted.
      {"the new york dog", {{"the", "D1", "the"}, {"new", "NP", "new"}, {"york", "NP", "york"}, {"dog", "NN", "dog"}}},
      {"the united states dog",
       {{"the", "D2", "the"}, {"united", "NP", "united"}, {"states", "NP", "states"}, {"dog", "NN", "dog"}}},
      {"the santa fe dog", {{"the", "D3", "the"}, {"santa", "NP", "santa"}, {"fe", "NP", "fe"}, {"dog", "NN", "dog"}}},
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(f.tag(c.text, user), c.words) << c.text;
  EXPECT_TRUE(errors.empty()) << (errors.empty() ? "" : errors[0].second);
  release_hash_string(user, 0);  // the workspace holds it too
}

TEST(HtaggerOlderPath, WordWithoutLemmaKeepsTheUserValue) {
  tagger_fixture f;
  hash_string* user = user_dictionary({{"blorf", "blorf:QQ,blorf:RR"}});
  ASSERT_EQ(tag_text_htagger(f.r, "zorp blorf", user, f.model, f.w, nullptr, nullptr), 2u);
  EXPECT_EQ(f.tag("zorp blorf", user), (std::vector<word>{{"zorp", "inc", "zorp"}, {"blorf", "", "blorf"}}));
  mrph_dic_builder* b = f.r->table;
  EXPECT_EQ(b->word_flags->buf[0], 0);
  EXPECT_EQ(b->word_flags->buf[1], 1);
  EXPECT_STREQ(get_d_strings(nullptr, b->user_values, 1), "blorf:QQ,blorf:RR");
  EXPECT_EQ(b->filled, 1u);
  // A reset empties what a later text could see; every accessor sees no word.
  reset_htagger_results(f.r);
  EXPECT_EQ(b->word_count, 0u);
  EXPECT_EQ(b->word_flags->buf[1], 0);
  EXPECT_EQ(b->user_values->count, 0u);
  d_string_holder out;
  EXPECT_EQ(get_count_htagger_results(f.r), 0u);
  EXPECT_EQ(get_word_htagger_results(f.r, 0), nullptr);
  EXPECT_EQ(get_tag_htagger_results(f.r, 0), nullptr);
  EXPECT_EQ(get_start_htagger_results(f.r, 0), 0u);
  EXPECT_EQ(get_end_htagger_results(f.r, 0), 0u);
  EXPECT_EQ(get_canonical_htagger_results(out.s, f.r, 0), 0u);
  release_hash_string(user, 0);  // the workspace holds it too
}

TEST(HtaggerOlderPath, TextOfAnotherEncodingIsConvertedAndMappedBack) {
  using tag_encoding_fn = uint32_t (*)(htagger_results*, const char*, hash_string*, htagger*, uint32_t*,
                                       htagger_workspace*, tokenizer_o*, sentence_tkzo*);
  using spans = std::vector<std::pair<uint32_t, uint32_t>>;
  tagger_fixture f;
  auto spans_of = [&] {
    spans out;
    for (uint32_t i = 0; i < get_count_htagger_results(f.r); i++)
      out.emplace_back(get_start_htagger_results(f.r, i), get_end_htagger_results(f.r, i));
    return out;
  };
  const char* utf8 = "the caf\xc3\xa9 dog";
  const char* latin1 = "the caf\xe9 dog";
  uint32_t* cell = slot_fn<uint32_t* (*)()>(618)();
  slot_fn<void (*)(uint32_t*, uint32_t)>(622)(cell, 85);
  EXPECT_EQ(slot_fn<uint32_t (*)(const uint32_t*)>(621)(cell), 85u);
  std::vector<word> in_latin1 = f.tag(latin1);
  {
    capture_errors errors;
    ASSERT_EQ(slot_fn<tag_encoding_fn>(641)(f.r, utf8, nullptr, f.model, cell, f.w, nullptr, nullptr), 3u);
    EXPECT_TRUE(errors.empty());
  }
  // Tags and lemmas of the converted text; words and spans in the caller's.
  std::vector<word> got = words_of(f.r);
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[1].text, "caf\xc3\xa9");
  EXPECT_EQ(got[1].tag, in_latin1[1].tag);
  EXPECT_EQ(got[1].tag, "N");
  EXPECT_EQ(spans_of(), (spans{{0, 2}, {4, 8}, {10, 12}}));
  // The same encoding, none, or a conversion that fails: the text as given.
  std::vector<word> as_given = f.tag(utf8);
  spans given_spans = spans_of();
  EXPECT_NE(as_given[1].tag, "N");
  for (uint32_t id : {3u, 0u, 58u}) {
    SCOPED_TRACE(id);
    capture_errors errors;
    set_encoding_cell(cell, id);
    slot_fn<tag_encoding_fn>(641)(f.r, utf8, nullptr, f.model, cell, f.w, nullptr, nullptr);
    EXPECT_EQ(words_of(f.r), as_given);
    EXPECT_EQ(spans_of(), given_spans);
  }
  slot_fn<void (*)(uint32_t*)>(620)(cell);
}

}  // namespace
