// Allocation failures while stored rule-based sentiment models are read (the
// current form and the older ones converted on reading) and while the
// sentiment records are made: a clean failure or a complete object.
#include "oom_sweep.h"
#include "sentiment/options/sam_options.h"
#include "sentiment/results/sam_result.h"
#include "sentiment/results/sam_result_test_util.h"
#include "sentiment/sam_rule/sam_rule.h"
#include "sentiment/sam_rule/sam_rule_test_util.h"

using namespace oom;

namespace {

// Reads rule models back from bytes held in memory and makes empty records one kind at a time.
// model_loader serves every stored version: whatever form is read, the model is described by
// writing it in the current form. old_form produces the bytes of the earlier versions, and made
// wraps a pair of create and free functions as a loader for the Records test.
loader model_loader(const std::string& bytes) {
  return stream_loader<sam_rule>(bytes, read_sam_rule, [](FILE* f, sam_rule* m) { write_sam_rule(f, m); },
                                 [](sam_rule* m) { free_sam_rule(m, 0); });
}

// The caller picks feature names to suit the version: plain ones such as price for version 2, and
// names with the product in front, such as car/price, for versions 1 and 0. The kinds, f and p
// arrays each have four entries and must keep equal length. The lists are only needed while
// writing, so they are freed before the bytes are returned.
std::string old_form(uint32_t version, std::initializer_list<const char*> features) {
  using sam_rule_test::A;
  d_strings* products = sam_rule_test::list({"car", "bike"});
  d_strings* names = sam_rule_test::list(features);
  int_array* kinds = sam_rule_test::ints({2, 1, 2, 3});
  int_array* f = sam_rule_test::ints({0, 1, 0, A});
  int_array* p = sam_rule_test::ints({0, 1, 0, A});
  std::string s = written_text([&](FILE* g) { sam_rule_test::write_old_form(g, version, products, names, kinds, f, p); });
  free_d_strings(products, 0);
  free_d_strings(names, 0);
  free_array(kinds);
  free_array(f);
  free_array(p);
  return s;
}

// The description is always empty, so a sweep over such a loader cannot tell a partly filled
// record from a full one by its text; the create function has to return null itself when it fails.
template <class T>
loader made(T* (*make)(void), void (*drop)(T*)) {
  return {[make]() -> void* { return make(); }, [](void*) { return std::string(); },
          [drop](void* p) { drop((T*)p); }};
}

}  // namespace

TEST(OomSam, StoredModels) {
  sam_rule* m = sam_rule_test::sample();
  std::string current = written_text([&](FILE* f) { write_sam_rule(f, m); });
  free_sam_rule(m, 0);
  sweep("version 3", model_loader(current));
  sweep("version 2", model_loader(old_form(2, {"price", "seat"})));
  sweep("version 1", model_loader(old_form(1, {"car/price", "bike/seat"})));
  sweep("oldest form", model_loader(old_form(0, {"car/price", "bike/seat"})));
}

TEST(OomSam, Records) {
  // The type is spelled out because a lambda cannot be matched to a function pointer parameter
  // when T is deduced. It is needed here and for the workspace, whose free functions take a second
  // argument; the other pairs are plain functions.
  sweep("model", made<sam_rule>(new_sam_rule, [](sam_rule* m) { free_sam_rule(m, 0); }));
  sweep("result", made(new_sam_result, free_sam_result));
  sweep("product result", made(new_sam_product_result, free_sam_product_result));
  sweep("summary", made(new_sam_summary, free_sam_summary));
  sweep("summary product", made(new_sam_summary_product, free_sam_summary_product));
  sweep("result list", made(new_sam_result_list, free_sam_result_list));
  sweep("options", made(new_sam_options, free_sam_options));
  sweep("workspace", made<sam_workspace>(new_sam_workspace, [](sam_workspace* w) { free_sam_workspace(w, 0); }));
  // A product result copied as the hybrid analysis copies it.
  sam_result* r = new_sam_result();
  sam_product_result* p = sam_result_test::product(r, "car");
  sam_result_test::add_feature(p, "car/price", 1, 0.75f, 0.5f);
  sam_result_test::add_feature(p, "car/seat", 2, 0.25f, 0.5f);
  // The text joins the name, the feature count and the path at index 1, which gives car2car/seat
  // for a whole copy. Looking at the second path rather than the first shows that the copy reached
  // the last feature.
  sweep("product copy", {[p]() -> void* { return clone_sam_product_result(p); },
                         [](void* c) {
                           sam_product_result* q = (sam_product_result*)c;
                           return std::string(q->name->buf) + std::to_string(q->feature_count) +
                                  get_d_strings(nullptr, q->feature_paths, 1);
                         },
                         [](void* c) { free_sam_product_result((sam_product_result*)c); }});
  // Freed only now because p, the source of every copy, was made inside this result.
  free_sam_result(r);
}
