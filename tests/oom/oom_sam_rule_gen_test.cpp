// Allocation failures while the rule generator exports a corpus and writes
// the products' features (discovery included): nothing left allocated, and a
// run that met no failure gives the same text every time.
#include <gtest/gtest.h>

#include <string>

#include "oom_sweep.h"
#include "sentiment/rule_gen/rule_gen_test_util.h"
#include "sentiment/rule_gen/sam_rule_generator.h"
#include "containers/hash/hash_string.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "scratch_dir.h"

namespace {

// The training file and every product's features, or null when an allocation failed.
void* generate_features(const std::string& dir, crf_config* c) {
  // Stays null unless every record below was made, so a run that could not start has no text to
  // delete.
  std::string* text = nullptr;
  sam_rule_generator* g = new_sam_rule_generator();
  sam_word_tags* tags = new_sam_word_tags();
  int_array* gaps = new_int_array(4);
  d_strings* ids = new_d_strings(2);
  hash_string* products = new_hash_string(4, 0);
  d_string* out[2] = {new_d_string(64), new_d_string(64)};
  // All records are created before this one check, so after a failure some are null and others are
  // not. The frees below run in either case and take the pointers as they are.
  if (g && tags && gaps && ids && products && out[0] && out[1]) {
    load_resources_sam_rule_generator(g, c);
    // The same gaps array goes to the export and then to the feature writer, so both calls must
    // see one array and stay in this order.
    export_crf_training_sam_rule_generator(g, c, tags, gaps);
    append_d_strings(ids, "Product0");
    append_d_strings(ids, "Product1");
    // The number stored with a word is the index of its product in ids: camera gives 0, which is
    // Product0, and Canon gives 1, which is Product1. The count 2 passed below must match the ids
    // added.
    set_hash_string(products, "camera", 0);
    set_hash_string(products, "Canon", 1);
    write_features_sam_rule_generator(g, ids, products, 2, c, gaps, out);
    text = new std::string(rule_gen_test::read_text(dir + "/train.txt") + "\n--\n" + out[0]->buf + out[1]->buf);
  }
  free_d_string(out[0]);
  free_d_string(out[1]);
  free_hash_string(products);
  free_d_strings(ids, 0);
  free_array(gaps);
  free_sam_word_tags(tags);
  free_sam_rule_generator(g);
  // The calls above report no result that is checked, so failure is judged from the allocation
  // counts. A negative succeed_first means no limit; with a limit of 5, a fifth allocation still
  // succeeds and a sixth marks the run as failed. The text is then dropped even if it was built,
  // because it may be incomplete.
  bool failed = counting_hooks::succeed_first >= 0 && counting_hooks::allocs > (uint64_t)counting_hooks::succeed_first;
  if (failed) {
    delete text;
    return nullptr;
  }
  return text;
}

TEST(OutOfMemory, SamRuleGeneratorExportAndFeatures) {
  scratch_dir dir;
  ASSERT_TRUE(rule_gen_test::write_tools(dir.path));
  ASSERT_TRUE(rule_gen_test::write_text(dir.file("corpus.txt"), rule_gen_test::small_corpus()));
  crf_config* c = rule_gen_test::config(dir.path, "", "", "", "");
  rule_gen_test::small_labels(c);
  std::string path = dir.path;
  // The configuration is made once and shared by all runs through the captured reference, so it is
  // freed only after the sweep.
  oom::sweep("sam_rule_generator", oom::loader{[&]() -> void* { return generate_features(path, c); },
                                               [](void* p) { return *(std::string*)p; },
                                               [](void* p) { delete (std::string*)p; }});
  free_crf_config(c);
}

}  // namespace
