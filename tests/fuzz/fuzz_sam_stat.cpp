// Statistical sentiment models (versions 1 and 2), labelled document sets, and
// the configuration reader of the statistical builder.
//
// Reader 0: a stored model; reader 1: a stored document set. Whatever reads is
// written, read again and written again: both forms must be the same bytes; a
// model read is also asked to classify a text. Reader 2: the input is a
// configuration file; names with a separator and the keys that create files
// are refused, and the data files go to the scratch folder.
#include <string.h>

#include <string>

#include "harness.h"
#include "sentiment/doc_set/sam_doc_set.h"
#include "containers/pool_set_holder/pool_set_holder.h"
#include "sentiment/results/sam_result.h"
#include "sentiment/sam_stat/samstat.h"
#include "sentiment/sam_stat/samstat_build.h"
#include "sentiment/sam_stat/samstat_test_util.h"

namespace {

enum { MODEL, DOC_SET, CONFIG, READERS };

template <class T, class Read, class Write, class Free>
void check_round_trip(T* first, Read read, Write write, Free drop) {
  std::string a = fuzz::written([&](FILE* f) { write(f, first); });
  if (a.empty()) return;  // a form the writer refuses (a version-1 model)
  FILE* f = fuzz::open_bytes((const uint8_t*)a.data(), a.size(), true);
  T* again = read(f);
  fuzz::close_bytes(f);
  if (!again) __builtin_trap();
  std::string b = fuzz::written([&](FILE* s) { write(s, again); });
  drop(again);
  if (a != b) __builtin_trap();
}

void config(const std::string& input) {
  if (input.find('/') != std::string::npos || input.find('\\') != std::string::npos) return;
  if (input.find("log:") != std::string::npos || input.find("weighted_features:") != std::string::npos) return;
  if (input.find('\0') != std::string::npos) return;
  std::string dir = std::string(fuzz::scratch_dir()) + "/";
  std::string text = input + "\ntmp_files:" + dir + "cfg\n";
  std::string path = dir + "fuzz.cfg";
  if (!fuzz::write_file(path, (const uint8_t*)text.data(), text.size())) return;
  sam_stat* m = build_from_config_sam_stat(path.c_str());
  free_sam_stat(m, 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  static bool quiet = [] {
    fuzz::quiet_errors();
    return true;
  }();
  (void)quiet;
  uint32_t k = fuzz::pick(data[0], READERS);
  if (k == CONFIG) {
    config(fuzz::text_of(data + 1, size - 1));
    return 0;
  }
  FILE* f = fuzz::open_bytes(data + 1, size - 1, fuzz::regular_file(data[0]));
  if (k == MODEL) {
    if (sam_stat* m = read_sam_stat(f)) {
      pool_set_holder* holder = new_pool_set_holder();
      sam_result* r = new_sam_result();
      sam_stat_options o;
      init_sam_stat_options(&o);
      if (holder && r) classify_sam_stat(r, nullptr, "good phone great day", m, &o, holder);
      free_sam_result(r);
      free_pool_set_holder(holder, 0);
      check_round_trip(m, read_sam_stat, write_sam_stat, [](sam_stat* x) { free_sam_stat(x, 0); });
      free_sam_stat(m, 0);
    }
  } else if (sam_doc_set* s = read_sam_doc_set(f)) {
    check_round_trip(s, read_sam_doc_set, write_sam_doc_set, free_sam_doc_set);
    free_sam_doc_set(s);
  }
  fuzz::close_bytes(f);
  return 0;
}

void fuzz_seeds(std::vector<std::string>& out) {
  // A trained model with a tokenizer, stop words and keyword rules.
  samstat_test::corpus c(3, 2);
  sam_stat* m = build_from_config_sam_stat(c.config("").c_str());
  if (m) {
    std::string bytes = fuzz::written([&](FILE* f) { write_sam_stat(f, m); });
    fuzz::add_seed(out, MODEL, bytes);
    // The same bytes claiming version 1, which has no cutoff table.
    std::string v1 = bytes;
    v1[4] = 1;
    fuzz::add_seed(out, MODEL, v1);
    free_sam_stat(m, 0);
  }
  sam_doc_set* s = new_sam_doc_set();
  if (s) {
    add_pos_train_sam_doc_set(s, "p.txt");
    add_neg_test_sam_doc_set(s, "n.txt");
    add_neu_train_sam_doc_set(s, "u.txt");
    fuzz::add_seed(out, DOC_SET, fuzz::written([&](FILE* f) { write_sam_doc_set(f, s); }));
    free_sam_doc_set(s);
  }
  fuzz::add_seed(out, CONFIG,
                 "# model\ntokenizer:none.tok\nsolution:0\ncache_size:100\nC:0.5\ndegree:3\ncoef0:1.5\n"
                 "train_percent:0.5\npositive_threshold:0.4\ntext_normalization_mode:2\ntagger:x.htagger\n"
                 "pos_doc_flist:none\nneg_doc_flist:none\n tokenizer:ignored\n");
}
