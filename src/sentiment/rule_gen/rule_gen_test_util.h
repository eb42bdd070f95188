// Files and settings of the rule generator's tests, fuzz target and sweeps:
// a white-space tokenizer, a sentence tokenizer cutting at ". ", and a
// crf_config over a scratch directory.
#pragma once
#include <stdio.h>

#include <string>

#include "tokenizers/sentence/sentence_tkzo.h"
#include "tokenizers/loader/tokenizer_o_2.h"
#include "crf/crf/crf_config.h"
#include "base/stream/stream.h"
#include "base/runtime/wrappers.h"
#include "tokenizers/tokenizer_o/tokenizer_ops.h"

namespace rule_gen_test {

inline bool write_text(const std::string& path, const std::string& bytes) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return fclose(f) == 0 && ok;
}

inline std::string read_text(const std::string& path) {
  std::string s;
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return s;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
  fclose(f);
  return s;
}

// Tokens are runs of bytes other than blank, tab and line feed.
inline bool write_tokenizer(const std::string& path) {
  tokenizer_o* t = new_charset_from_str_tokenizer_o("[^ \t\n]");
  if (!t) return false;
  bool ok = save_tokenizer_o(path.c_str(), t) != 0;
  free_tokenizer_o(t, t->owner);
  return ok;
}

// Sentences end at ". ".
inline bool write_sentences(const std::string& path) {
  sentence_tkzo* st = build_from_config_str_sentence_tkzo(". ", "|");
  if (!st) return false;
  FILE* f = open_stream(path.c_str(), "wb");
  if (!f) {
    free_sentence_tkzo(st, 0);
    return false;
  }
  write_header_stream(f, 1, SENTENCE_TKZO_TAG);
  write_sentence_tkzo(f, st);
  close_file_cookies(f);
  free_sentence_tkzo(st, 0);
  return true;
}

// Templates: the word, the previous and current, the current and next, and the three.
inline const char* templates() { return "# words\nw=[0,0]\np=[-1,0]/[0,0]\nn=[0,0]/[1,0]\n\nt=[-1,0]/[0,0]/[1,0]\n"; }

// A configuration over the files in dir (corpus "corpus.txt", training file
// "train.txt", model "model.crf"), the labels given, project type "SAM".
inline crf_config* config(const std::string& dir, const char* products, const char* product_names,
                          const char* features, const char* feature_names) {
  crf_config* c = new_crf_config();
  if (!c) return nullptr;
  set_defaults_crf_config(c);
  set_corpus_crf_config(c, (dir + "/corpus.txt").c_str());
  set_train_file_crf_config(c, (dir + "/train.txt").c_str());
  set_model_crf_config(c, (dir + "/model.crf").c_str());
  set_template_crf_config(c, (dir + "/templates.txt").c_str());
  set_tokenizer_crf_config(c, (dir + "/blank.tok").c_str());
  set_stkzo_crf_config(c, (dir + "/sentences.stk").c_str());
  set_product_labels_crf_config(c, products);
  set_product_names_crf_config(c, product_names);
  set_feature_labels_crf_config(c, features);
  set_feature_names_crf_config(c, feature_names);
  set_project_type_crf_config(c, "SAM");
  set_iterations_crf_config(c, 8);
  set_one_word_weight_crf_config(c, 0.2);
  set_multi_word_weight_crf_config(c, 0.2);
  c->threads = 1;
  return c;
}

// Writes the tokenizer, sentence tokenizer and template files into dir.
inline bool write_tools(const std::string& dir) {
  return write_tokenizer(dir + "/blank.tok") && write_sentences(dir + "/sentences.stk") &&
         write_text(dir + "/templates.txt", templates());
}

// A small annotated corpus: polarity, product and feature annotations, an
// excluded feature label "part" whose phrases feed discovery.
inline const char* small_corpus() {
  return "the [battery life]bat/life is [really good]POS\n"
         "my [Canon EOS]camera takes [awful]NEG shots. the [PowerShot]cam is [bad]NEG\n"
         "[sharp lens]C++ [good]POS and [lens cap]part [lens hood]part [lens mount]part [lens ring]part\n"
         "[strap]part is [great]POS\n"
         "nothing here at all\r\n";
}

// The settings of the sweep and the fuzz target: the small corpus's labels,
// feature generation on with "part" excluded.
inline void small_labels(crf_config* c) {
  set_product_labels_crf_config(c, "cam,camera");
  set_product_names_crf_config(c, "camera,Canon");
  set_feature_labels_crf_config(c, "bat/life,C++,part");
  set_feature_names_crf_config(c, "camera/battery,camera/battery/lens,camera/part");
  set_excluded_feature_labels_crf_config(c, "part");
  set_feature_generation_crf_config(c, 1);
}

}  // namespace rule_gen_test
