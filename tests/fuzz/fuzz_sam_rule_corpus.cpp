// The sentiment rule generator's corpus export over any bytes, with fixed
// label lists (a feature path, a label that begins another, labels holding
// pattern characters, an excluded label feeding discovery), then the product
// features. Every training line must be a token, a tab and its tag.
#include <stdlib.h>
#include <string.h>

#include <string>

#include "harness.h"
#include "containers/hash/hash_string.h"
#include "sentiment/rule_gen/rule_gen_test_util.h"
#include "sentiment/rule_gen/sam_rule_generator.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"

namespace {

// Built on the first input and kept for the whole process, so every run shares one configuration
// and one set of tool files; a failed setup aborts at once.
crf_config* settings() {
  static crf_config* c = [] {
    std::string dir = fuzz::scratch_dir();
    if (!rule_gen_test::write_tools(dir)) abort();
    crf_config* k = rule_gen_test::config(dir, "", "", "", "");
    rule_gen_test::small_labels(k);
    set_product_labels_crf_config(k, "cam,camera,a+b");
    set_feature_labels_crf_config(k, "bat/life,C++,part,(x)");
    set_feature_names_crf_config(k, "camera/battery,camera/battery/lens,camera/part,Canon/x");
    return k;
  }();
  return c;
}

// Walks the text line by line and aborts on the first bad one; blank lines pass. For "good\tO",
// tab is 4 and tag is "O".
void check_lines(const std::string& training) {
  size_t at = 0;
  while (at < training.size()) {
    size_t lf = training.find('\n', at);
    if (lf == std::string::npos) abort();  // every line ends
    std::string line = training.substr(at, lf - at);
    // Moves on before the blank-line test, or the continue below would read the same line forever.
    at = lf + 1;
    if (line.empty()) continue;
    size_t tab = line.find('\t');
    if (tab == std::string::npos || tab == 0 || line.find('\t', tab + 1) != std::string::npos) abort();
    std::string tag = line.substr(tab + 1);
    // An empty tag aborts too, since its tag[0] is the null character. For B, M and E only the
    // first letter is checked, so any suffix passes.
    if (tag != "O" && tag != "QB_SENT_END" && tag[0] != 'B' && tag[0] != 'M' && tag[0] != 'E') abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  fuzz::quiet_errors();
  crf_config* c = settings();
  std::string dir = fuzz::scratch_dir();
  // The first byte is skipped, so a one-byte input exports an empty corpus. Each input overwrites
  // the same path.
  if (!fuzz::write_file(dir + "/corpus.txt", data + 1, size - 1)) return 0;
  sam_rule_generator* g = new_sam_rule_generator();
  sam_word_tags* tags = new_sam_word_tags();
  int_array* gaps = new_int_array(4);
  d_strings* ids = new_d_strings(2);
  hash_string* products = new_hash_string(4, 0);
  d_string* out[2] = {new_d_string(64), new_d_string(64)};
  // A failed allocation skips the run but still reaches the frees below.
  if (g && tags && gaps && ids && products && out[0] && out[1]) {
    fflush(stderr);
    load_resources_sam_rule_generator(g, c);
    if (export_crf_training_sam_rule_generator(g, c, tags, gaps) != 4) abort();
    check_lines(rule_gen_test::read_text(dir + "/train.txt"));
    append_d_strings(ids, "Product0");
    append_d_strings(ids, "Product1");
    // The values 0 and 1 match the positions of Product0 and Product1 in ids, and the 2 passed
    // below matches their number.
    set_hash_string(products, "camera", 0);
    set_hash_string(products, "Canon", 1);
    write_features_sam_rule_generator(g, ids, products, 2, c, gaps, out);
  }
  free_d_string(out[0]);
  free_d_string(out[1]);
  free_hash_string(products);
  free_d_strings(ids, 0);
  free_array(gaps);
  free_sam_word_tags(tags);
  free_sam_rule_generator(g);
  return 0;
}

void fuzz_seeds(std::vector<std::string>& out) {
  fuzz::add_seed(out, 0, rule_gen_test::small_corpus());
  fuzz::add_seed(out, 0, "[a]POS[b]NEG [[c]POS]NEG [d e f]a+b [g](x) [h]C+++ [i]bat/lifecamera\n[unclosed POS\n");
  static const char with_nul[] = "[x\0y]POS. [z]cam. \r\n\r\n[]NEG";
  // The explicit length keeps the null inside the seed and drops the terminator; as a plain C
  // string it would end after "[x".
  fuzz::add_seed(out, 0, std::string(with_nul, sizeof with_nul - 1));
}
