// Stored rule-based sentiment models: read_sam_rule over the current form and
// the older ones (the oldest tag without a version word, versions 1 and 2,
// whose feature names are converted to paths on reading).
//
// Every model read is printed as its product-features form and its feature
// tree is ordered (a stored parent cycle must not hang it); it is then written,
// read again and written again: both forms must be equal.
#include <string>
#include <vector>

#include "harness.h"
#include "sentiment/sam_rule/feature_order.h"
#include "sentiment/sam_rule/sam_rule.h"
#include "sentiment/sam_rule/sam_rule_test_util.h"
#include "sentiment/xml/sam_xml.h"
#include "base/dstring/d_string.h"
#include "record_check.h"

namespace {

using fuzz::check_record;
using fuzz::written_form;
using sam_rule_test::A;
using sam_rule_test::ints;
using sam_rule_test::list;

void use(sam_rule* m) {
  d_string* out = new_d_string(64);
  write_product_features_sam_rule(out, m);
  free_d_string(out);
  int_array* order = new_int_array(1);
  uint32_t features = m->feature_paths->count;
  order_features_children_first(m->feature_parents, order, features);
  if (features && features < QB_ABSENT && order->size < features) fuzz::fault("an order shorter than the features");
  free_array(order);
}

std::string old_form(uint32_t version, std::initializer_list<const char*> features,
                     std::initializer_list<int32_t> feature_of_rule, std::initializer_list<int32_t> product_of_rule) {
  d_strings* products = list({"car", "bike"});
  d_strings* names = list(features);
  int_array* kinds = ints({2, 1, 2, 3});
  int_array* f = ints(feature_of_rule);
  int_array* p = ints(product_of_rule);
  std::string s = written_form([&](FILE* g) { sam_rule_test::write_old_form(g, version, products, names, kinds, f, p); });
  free_d_strings(products, 0);
  free_d_strings(names, 0);
  free_array(kinds);
  free_array(f);
  free_array(p);
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  // The rule set's stored alphabet holds bucket heads bounded by design, which would be zeroed per input.
  fuzz::set_refused_above(16u << 20);
  FILE* f = fuzz::open_bytes(data + 1, size - 1, fuzz::regular_file(data[0]));
  if (sam_rule* m = read_sam_rule(f)) {
    use(m);
    check_record(m, read_sam_rule, write_sam_rule, [](sam_rule* x) { free_sam_rule(x, 0); });
    free_sam_rule(m, 0);
  }
  fuzz::close_bytes(f);
  return 0;
}

void fuzz_seeds(std::vector<std::string>& out) {
  sam_rule* m = sam_rule_test::sample();
  fuzz::add_seed(out, 0, written_form([&](FILE* f) { write_sam_rule(f, m); }));
  free_array(m->feature_parents);
  m->feature_parents = ints({1, 0, A});
  fuzz::add_seed(out, 0, written_form([&](FILE* f) { write_sam_rule(f, m); }));
  free_sam_rule(m, 0);
  sam_rule* empty = new_sam_rule();
  fuzz::add_seed(out, 0, written_form([&](FILE* f) { write_sam_rule(f, empty); }));
  free_sam_rule(empty, 0);
  fuzz::add_seed(out, 0, old_form(2, {"price", "seat"}, {0, 1, 0, A}, {0, 1, 0, A}));
  fuzz::add_seed(out, 0, old_form(1, {"car/price", "bike/seat"}, {0, 1, 0, A}, {0, 1, 0, A}));
  fuzz::add_seed(out, 0, old_form(0, {"car/price", "bike/seat"}, {1, 0, 7, A}, {1, 0, 0, 9}));
}
