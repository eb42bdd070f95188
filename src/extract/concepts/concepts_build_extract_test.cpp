// A concept set built from a configuration whose categorizers come from
// taxonomy documents, run through the entry table: the categorizers' concepts
// reach the extraction results.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "entry_fixture.h"
#include "base/array/array_2d.h"
#include "base/array/int_array.h"
#include "base/dstring/d_string.h"
#include "extract/concepts/concepts.h"
#include "extract/concepts/concepts_build_test_util.h"
#include "extract/concepts/concepts_context.h"
#include "extract/concepts/concepts_result.h"
#include "scoped_env.h"
#include "scratch_dir.h"
#include "test_support.h"

namespace {

using build_fn = concepts* (*)(const char*, const char*);
using save_fn = int32_t (*)(const char*, concepts*);
using load_fn = concepts* (*)(const char*);
using extract_fn = uint32_t (*)(concepts_result*, const char*, concepts*, concepts_context*, concepts_workspace*);
using types_fn = uint32_t (*)(d_string*, uint32_t, concepts*, concepts_result*);
using text_fn = int32_t (*)(d_string*, uint32_t, concepts_result*);
using position_fn = int32_t (*)(uint32_t*, uint32_t*, uint32_t, concepts_result*);

// "type|full type|text|start-end|info" per result of slot 215, in result order;
// a relation result adds "|" and the byte span of each of its arguments.
// match_type 1 (the default) keeps the longest of overlapping results, 0 all.
std::vector<std::string> extracted(concepts* set, const char* text, uint32_t match_type = 1) {
  concepts_result* result = new_concepts_result(set);
  concepts_context* context = new_concepts_context();
  concepts_workspace* workspace = new_concepts_workspace();
  slot_fn<void (*)(concepts_context*, uint32_t)>(164)(context, match_type);
  std::vector<std::string> out;
  uint32_t n = slot_fn<extract_fn>(215)(result, text, set, context, workspace);
  d_string_holder type, full, match, info;
  for (uint32_t i = 0; i < n; i++) {
    uint32_t s = 0, e = 0;
    slot_fn<types_fn>(173)(type.s, i, set, result);
    slot_fn<types_fn>(174)(full.s, i, set, result);
    slot_fn<text_fn>(176)(match.s, i, result);
    slot_fn<position_fn>(205)(&s, &e, i, result);
    slot_fn<text_fn>(175)(info.s, i, result);
    std::string row = type.text() + "|" + full.text() + "|" + match.text() + "|" + std::to_string(s) + "-" +
                      std::to_string(e) + "|" + info.text();
    uint32_t entry = (uint32_t)get_int_array(result->order, i);
    if (entry >= result->nb_matches) {
      uint32_t k = entry - result->nb_matches;
      row += "|";
      for (int32_t j = 0; j < get_int_array(result->relation_nb_args, k); j++) {
        uint32_t a = (uint32_t)get_int_array_2d(result->relation_args, k, (uint32_t)j);
        row += (j ? "," : "") + std::to_string(get_int_array(result->arg_byte_spans, 2 * a)) + "-" +
               std::to_string(get_int_array(result->arg_byte_spans, 2 * a + 1));
      }
    }
    out.push_back(row);
  }
  free_concepts_result(result, 0);
  free_concepts_context(context, 0);
  free_concepts_workspace(workspace, 0);
  return out;
}

}  // namespace

TEST(ConceptsBuildExtract, CategorizerConceptsOfABuiltSetAreExtracted) {
  concepts_build_test::resources r;
  scratch_dir tmp;
  scoped_env env("TMPDIR", tmp.path.c_str());
  capture_errors errors;
  r.write("animals.txt", "dog,\n");
  r.write("motion.txt", "__REGEX__\nwalk,\n");
  // "cat" labels a concept the categorizer brings (appended after the
  // configuration's concepts, with an info text); "kitten" labels the
  // configuration's own "animal". The relation categorizer's rule refers to
  // the set's "animal", so its link runs the set while the set runs it.
  std::string pets = r.write("pets.xml",
                             "<Topic r:id=\"Pets\">\n<Rules>(OR,\"cat\":feline:purr:,\"kitten\":animal:)</Rules>\n"
                             "</Topic>\n");
  std::string rel = r.write(
      "rel.xml", "<Topic r:id=\"Walks\">\n<Rules>(AND,\"[animal]\":animal:,\"walk\":motion:):Walks:</Rules>\n</Topic>\n");
  std::string config = r.write("cat.cfg", r.head() + "CASE_SEMANTIC=" + r.cases +
                                              "\nCONCEPT=Top/animal:CLASSIFIER:" + r.file("animals.txt") +
                                              "\nCONCEPT=motion:REGEX:" + r.file("motion.txt") +
                                              "\nRESTRICTED_CONCEPTS=" + pets + "\nMCAT_RELATIONS=" + rel + "\n");
  testing::internal::CaptureStderr();
  concepts* built = slot_fn<build_fn>(132)(config.c_str(), r.file("cat").c_str());
  testing::internal::GetCapturedStderr();
  ASSERT_NE(built, nullptr);
  ASSERT_NE(built->concept_categorizer, nullptr);
  ASSERT_NE(built->relation_categorizer, nullptr);

  // Categorizing needs the rules matcher started, as a host does.
  slot_fn<uint32_t (*)(void)>(702)();
  const char* text = "a cat and a dog walk, kitten";
  // The appended concepts have no full name: their leaf name stands for them.
  // The relation categorizer's rule carries the number of "Walks" after it, so
  // its match is a relation over the three terms that carry a concept.
  const std::vector<std::string> all = {
      "feline|feline|cat|2-4|purr",
      "Walks|Walks|dog walk, kitten|12-27||12-14,16-19,22-27",
      "animal|Top/animal|dog|12-14|",
      "motion|motion|walk|16-19|",
      "animal|Top/animal|kitten|22-27|",
  };
  // By default the relation covers the matches inside its span.
  const std::vector<std::string> longest = {all[0], all[1]};
  EXPECT_EQ(extracted(built, text, 0), all);
  EXPECT_EQ(extracted(built, text), longest);

  // A stored and reloaded set gives the same.
  std::string saved = r.file("cat.concepts");
  ASSERT_EQ(slot_fn<save_fn>(182)(saved.c_str(), built), 1);
  free_concepts(built, 0);
  concepts* set = slot_fn<load_fn>(185)(saved.c_str());
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(extracted(set, text, 0), all);
  EXPECT_EQ(extracted(set, text), longest);
  free_concepts(set, 0);
  slot_fn<uint32_t (*)(void)>(698)();
  // Only the build's note on the undefined parent of "Top/animal".
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].second, "Concept Top has descendants but is undefined.");
}
