// A small labelled corpus on disk for the statistical model's tests: generated
// positive and negative documents, list files, a blank-separated tokenizer and
// a stop-word list, and the configuration that trains on them.
#pragma once
#include <stdint.h>

#include <string>
#include <vector>

#include "tokenizers/loader/tokenizer_o_2.h"
#include "tokenizers/tokenizer_o/tokenizer_ops.h"
#include "scratch_dir.h"

namespace samstat_test {

// A deterministic generator, so every run sees the same corpus.
struct lcg {
  uint32_t state;
  uint32_t next(uint32_t n) {
    state = state * 1103515245u + 12345u;
    return (state >> 16) % n;
  }
};

inline const std::vector<std::string>& positive_words() {
  static const std::vector<std::string> w = {"good", "great", "excellent", "love", "happy", "fine", "superb"};
  return w;
}
inline const std::vector<std::string>& negative_words() {
  static const std::vector<std::string> w = {"bad", "awful", "terrible", "hate", "sad", "poor", "broken"};
  return w;
}
inline const std::vector<std::string>& neutral_words() {
  static const std::vector<std::string> w = {"the", "a", "phone", "screen", "battery", "day", "it", "was", "is",
                                             "this", "camera", "price", "x", "!"};
  return w;
}

// A document of n words: mostly neutral filler, a share from its class.
inline std::string document(lcg& g, bool positive, int n) {
  const std::vector<std::string>& own = positive ? positive_words() : negative_words();
  const std::vector<std::string>& other = positive ? negative_words() : positive_words();
  std::string s;
  for (int i = 0; i < n; i++) {
    uint32_t r = g.next(100);
    const std::string& w = r < 30   ? own[g.next((uint32_t)own.size())]
                           : r < 35 ? other[g.next((uint32_t)other.size())]
                                    : neutral_words()[g.next((uint32_t)neutral_words().size())];
    s += (i ? " " : "") + w;
  }
  return s + "\n";
}

struct corpus {
  scratch_dir dir;
  std::string tokenizer, stopwords, train_pos, train_neg, test_pos, test_neg;
  std::vector<std::string> test_pos_docs, test_neg_docs;

  // train documents per class for training, test per class for testing.
  corpus(int train, int test) {
    lcg g{12345};
    tokenizer = dir.file("blank.tok");
    tokenizer_o* t = new_charset_from_str_tokenizer_o("[^ \t\n\r]");
    save_tokenizer_o(tokenizer.c_str(), t);
    free_tokenizer_o(t, t->owner);
    stopwords = dir.write("stop.txt", "the\na\n");
    std::string lists[4];
    for (int k = 0; k < 4; k++) {
      bool positive = k % 2 == 0;
      int n = k < 2 ? train : test;
      for (int i = 0; i < n; i++) {
        std::string name = dir.write(std::string(k < 2 ? "train_" : "test_") + (positive ? "pos" : "neg") +
                                         std::to_string(i) + ".txt",
                                     document(g, positive, 30));
        lists[k] += name + "\n";
        if (k == 2) test_pos_docs.push_back(name);
        if (k == 3) test_neg_docs.push_back(name);
      }
    }
    train_pos = dir.write("train_pos.lst", lists[0]);
    train_neg = dir.write("train_neg.lst", lists[1]);
    test_pos = dir.write("test_pos.lst", lists[2]);
    test_neg = dir.write("test_neg.lst", lists[3]);
  }

  // The configuration: the four lists and the resources, then extra lines.
  std::string config(const std::string& extra, bool with_tests = true) const {
    std::string c = "# statistical model\ntokenizer:" + tokenizer + "\nconstant_stopwords:" + stopwords +
                    "\ntraining_pos_doc_flist:" + train_pos + "\ntraining_neg_doc_flist:" + train_neg + "\n";
    if (with_tests) c += "testing_pos_doc_flist:" + test_pos + "\ntesting_neg_doc_flist:" + test_neg + "\n";
    c += "tmp_files:" + dir.file("run") + "\nlog:" + dir.file("log.txt") + "\n" + extra;
    return dir.write("model.cfg", c);
  }
};

}  // namespace samstat_test
