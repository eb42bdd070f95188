#include "search/qa/normalizer/normalizer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "termlookup/classifier/classifier.h"
#include "termlookup/clmatcher/clmatcher.h"
#include "containers/hash/hash_string.h"
#include "memory/mem/mem.h"
#include "search/qa/records/qa_records.h"
#include "search/qa/transform/transformation.h"
#include "extract/language_pkg/language_pkg.h"
#include "extract/extraction_data/qx_run_test_util.h"
#include "tokenizers/loader/tokenizer_o_2.h"
#include "tokenizers/tokenizer_o/tokenizer_ops.h"
#include "scratch_dir.h"
#include "test_support.h"

namespace {

// Noise words, phrases ("new york" CITY, "john smith" PERSON, "sanfrancisco"
// CITY) and a user
// list widening "born" and "wrote". No fact engine anywhere.
struct setup {
  capture_errors errors;
  scratch_dir dir;
  normalizer_resources* r = new_normalizer_resources();
  normalizer_workspace* w = new_normalizer_workspace();
  syndic_parser* p = new_syndic_parser();
  setup() {
    r->noise = new_hash_string(10, 0);
    for (const char* n : {"where", "was", "is", "the"}) set_hash_string(r->noise, n, 1);
    r->tokenizer = new_charset_from_str_tokenizer_o("[A-Za-z/]");
    classifier* c = qx_run_test::term_classifier(dir, {"new/york,CITY,big apple", "john/smith,PERSON", "sanfrancisco,CITY"});
    tokenizer_o* t = new_charset_from_str_tokenizer_o("[A-Za-z]");
    r->phrases = new_clmatcher(t, c, nullptr);
    r->package = new_language_pkg();
    add_user_language_pkg(r->package, dir.write("users.txt", "born:bear,borne\nwrite:wrote,written\n").c_str());
    r->package_context = new_language_pkg_context();
  }
  ~setup() {
    free_syndic_parser(p);
    free_normalizer_workspace(w, 0);
    free_normalizer_resources(r, 0);
  }
  // The term list as "w:variant|variant c:name ..."; "-" when the matcher found nothing.
  std::string run(const char* question) {
    if (!normalize_question(p, question, r, w)) return "-";
    std::string out;
    for (uint32_t i = 0; i < p->terms->count; i++) {
      if (i) out += " ";
      out += is_word_term_list(p->terms, i) ? "w:" : "c:";
      for (uint32_t j = 0; j < get_variant_count_term_list(p->terms, i); j++)
        out += (j ? "|" : "") + std::string(get_variant_term_list(p->terms, i, j));
    }
    return out;
  }
};

TEST(Normalizer, QuestionsToTermLists) {
  setup s;
  const std::pair<const char*, const char*> cases[] = {
      {"Where is the New York", "c:CITY"},                     // noise words and one phrase
      {"where was john smith born", "c:PERSON w:born|born|bear|borne"},
      {"who wrote this", "-"},                                 // no phrase: nothing, whatever the words
      {"san/francisco", "c:CITY"},                             // the "/" inside a token is left out
      {"new/york", "-"},                                       // ... so this is one token, not the phrase
      {"john smith saw new york", "c:PERSON w:saw w:new w:york"},  // only the first phrase is a concept
      {"", ""},                                                // no token: an empty list
  };
  for (const auto& [question, want] : cases) EXPECT_EQ(s.run(question), want) << question;
  EXPECT_TRUE(s.errors.empty());
}

TEST(Normalizer, WorkspaceReleasesTheOptionalMembersItHolds) {
  normalizer_workspace* w = new_normalizer_workspace();
  ASSERT_NE(w, nullptr);
  w->node = (qa_node*)alloc_zeroed_mem(sizeof(qa_node));
  w->search = (qa_search_object*)alloc_zeroed_mem(sizeof(qa_search_object));
  w->counted = (qa_counted_record*)alloc_zeroed_mem(sizeof(qa_counted_record));
  w->counted->block = alloc_mem(8);
  free_normalizer_workspace(w, 0);  // a member left behind shows as a leak
}

}  // namespace
