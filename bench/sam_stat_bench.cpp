// The statistical sentiment model beside fastText, in documents/s over 20,000
// generated labelled documents of 500 words (seeded):
// - training: the statistical builder's training pass (features counted into
//   data file 1, then weighting and ranking) beside fastText's supervised
//   training (bag of words, dimension 10, 5 epochs, one thread);
// - classification: classify_sam_stat on every text beside fastText's
//   predictLine on the same texts.
#include <benchmark/benchmark.h>
#include <fasttext/fasttext.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <vector>

#include "tokenizers/loader/tokenizer_o_2.h"
#include "sentiment/doc_set/sam_doc_set.h"
#include "containers/pool_set_holder/pool_set_holder.h"
#include "sentiment/results/sam_result.h"
#include "sentiment/sam_stat/samstat.h"
#include "sentiment/sam_stat/samstat_build.h"
#include "tokenizers/tokenizer_o/tokenizer_ops.h"

namespace {

// data() generates one labelled corpus, in memory for classification and on disk for training, and
// every benchmark here works on that shared object. The training benchmarks leave their last model
// in it; the classification benchmarks reuse that model, or train one before their timed loop when
// there is none. Because the models and the directory outlive the single benchmarks, main is
// written out to free and remove them after the last run.
constexpr int DOCS = 20000;
constexpr int WORDS = 500;
// Word numbers 0 to 199 mark positive texts, 200 to 399 negative ones, and the remaining 4,600
// turn up in both.
constexpr int VOCABULARY = 5000;

// texts and labels run in parallel, indexed by document number. The two model pointers are owned
// here and stay null until something has been trained.
struct corpus {
  std::string dir;
  std::vector<std::string> texts;
  std::vector<int> labels;  // 1 positive, 0 negative
  std::string fasttext_input;
  sam_stat* model = nullptr;
  fasttext::FastText* ft = nullptr;
};

// A linear congruential step that relies on unsigned wrap-around at 32 bits. The low bits of such
// a generator repeat after short periods, so the lowest 8 are dropped before the remainder is
// taken. n must not be 0; the result is 0 to n - 1.
uint32_t next(uint32_t& state, uint32_t n) {
  state = state * 1103515245u + 12345u;
  return (state >> 8) % n;
}

// Words w0 .. w4999; positive documents lean to the first 200, negative ones to the next 200.
corpus& data() {
  static corpus c = [] {
    corpus k;
    // The process id keeps two runs at the same time out of each other's files.
    k.dir = "/tmp/rvqb_sam_stat_bench_" + std::to_string(getpid());
    mkdir(k.dir.c_str(), 0700);
    mkdir((k.dir + "/pos").c_str(), 0700);
    mkdir((k.dir + "/neg").c_str(), 0700);
    uint32_t state = 42;
    std::string ft_text;
    for (int d = 0; d < DOCS; d++) {
      int label = d % 2 == 0;
      std::string text;
      for (int w = 0; w < WORDS; w++) {
        uint32_t r = next(state, 100), word;
        // About 10 words in 100 carry the label, some 50 per document. With a second draw of 37, a
        // positive text gets w37 and a negative one w237; the other words start at w400 and say
        // nothing about the label.
        if (r < 10) word = (label ? 0 : 200) + next(state, 200);
        else word = 400 + next(state, VOCABULARY - 400);
        text += (w ? " w" : "w") + std::to_string(word);
      }
      k.texts.push_back(text);
      k.labels.push_back(label);
      // The directory carries the label and the document number is the file name, so no two
      // documents share a path.
      std::string path = k.dir + (label ? "/pos/" : "/neg/") + std::to_string(d);
      FILE* f = fopen(path.c_str(), "wb");
      fwrite(text.data(), 1, text.size(), f);
      fclose(f);
      // fastText reads one example per line, its label marked by the __label__ prefix, so the
      // newline is what separates documents.
      ft_text += (label ? "__label__pos " : "__label__neg ") + text + "\n";
    }
    k.fasttext_input = k.dir + "/fasttext.txt";
    FILE* f = fopen(k.fasttext_input.c_str(), "wb");
    fwrite(ft_text.data(), 1, ft_text.size(), f);
    fclose(f);
    return k;
  }();
  return c;
}

// Trains one model from the files under the corpus directory and hands it to the caller to free.
// Prefix, tokenizer, stopwords and documents are all set on the builder before the training call.
sam_stat* train_rvqb(corpus& c) {
  sam_stat_builder* b = new_sam_stat_builder();
  set_data_prefix_sam_stat_builder(b, (c.dir + "/samstat").c_str());
  tokenizer_o* t = new_charset_from_str_tokenizer_o("[a-z0-9]");
  std::string tokenizer = c.dir + "/words.tok";
  // The builder takes its tokenizer by file name, so the tokenizer has to be written out before it
  // can be loaded below.
  save_tokenizer_o(tokenizer.c_str(), t);
  free_tokenizer_o(t, t->owner);
  load_tokenizer_sam_stat_builder(b, tokenizer.c_str());
  load_stopwords_sam_stat_builder(b, nullptr, nullptr);
  b->documents = build_from_dirs_sam_doc_set((c.dir + "/pos").c_str(), (c.dir + "/neg").c_str(), nullptr, 1.0f);
  pool_set_holder* holder = new_pool_set_holder();
  // The model is used long after the holder and the builder are freed here, so it must not depend
  // on either.
  sam_stat* m = add_training_doc_sam_stat_builder(b, holder);
  free_pool_set_holder(holder, 0);
  free_sam_stat_builder(b, 0);
  return m;
}

fasttext::FastText* train_fasttext(corpus& c) {
  fasttext::Args args;
  args.input = c.fasttext_input;
  args.output = c.dir + "/ft";
  args.model = fasttext::model_name::sup;
  args.loss = fasttext::loss_name::softmax;
  args.dim = 10;
  args.epoch = 5;
  args.lr = 0.1;
  // Keeps even words seen once; with single-word n-grams and both character n-gram lengths at 0,
  // the features are plain words.
  args.minCount = 1;
  args.wordNgrams = 1;
  args.minn = 0;
  args.maxn = 0;
  args.thread = 1;
  args.verbose = 0;
  fasttext::FastText* ft = new fasttext::FastText();
  ft->train(args);
  return ft;
}

void BM_train_rvqb(benchmark::State& state) {
  corpus& c = data();
  for (auto _ : state) {
    sam_stat* m = train_rvqb(c);
    if (!m) state.SkipWithError("no model");
    // Swaps the new model in and releases the one before it, so the corpus holds one model at a
    // time and the last stays for BM_classify_rvqb.
    free_sam_stat(c.model, 0);
    c.model = m;
  }
  state.SetItemsProcessed(state.iterations() * DOCS);
}
BENCHMARK(BM_train_rvqb)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_train_fasttext(benchmark::State& state) {
  corpus& c = data();
  for (auto _ : state) {
    fasttext::FastText* ft = train_fasttext(c);
    delete c.ft;
    c.ft = ft;
  }
  state.SetItemsProcessed(state.iterations() * DOCS);
}
BENCHMARK(BM_train_fasttext)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_classify_rvqb(benchmark::State& state) {
  corpus& c = data();
  // Needed when a filter leaves out the training benchmark; it runs ahead of the loop, so it is
  // not timed.
  if (!c.model) c.model = train_rvqb(c);
  pool_set_holder* holder = new_pool_set_holder();
  sam_result* r = new_sam_result();
  int64_t right = 0, done = 0;
  for (auto _ : state) {
    for (int d = 0; d < DOCS; d++) {
      sam_stat_options o;
      init_sam_stat_options(&o);
      clear_sam_result(r);
      int32_t answer = classify_sam_stat(r, nullptr, c.texts[d].c_str(), c.model, &o, holder);
      // Only answer 1 counts as positive. Any other answer is right for a label of 0 and wrong for
      // a label of 1.
      right += (answer == 1) == (c.labels[d] == 1);
    }
    done += DOCS;
  }
  state.counters["accuracy"] = (double)right / (double)done;
  state.SetItemsProcessed(done);
  free_sam_result(r);
  free_pool_set_holder(holder, 0);
}
BENCHMARK(BM_classify_rvqb)->Unit(benchmark::kMillisecond);

void BM_classify_fasttext(benchmark::State& state) {
  corpus& c = data();
  if (!c.ft) c.ft = train_fasttext(c);
  int64_t right = 0, done = 0;
  std::vector<std::pair<fasttext::real, std::string>> predictions;
  for (auto _ : state) {
    for (int d = 0; d < DOCS; d++) {
      // The newline ends the line just as in the training file, so both texts yield the same
      // end-of-line token.
      std::istringstream in(c.texts[d] + "\n");
      c.ft->predictLine(in, predictions, 1, 0.0);
      // The call asks for the best label only, with no probability threshold; an empty prediction
      // list counts as not positive.
      bool positive = !predictions.empty() && predictions[0].second == "__label__pos";
      right += positive == (c.labels[d] == 1);
    }
    done += DOCS;
  }
  state.counters["accuracy"] = (double)right / (double)done;
  state.SetItemsProcessed(done);
}
BENCHMARK(BM_classify_fasttext)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  corpus& c = data();
  free_sam_stat(c.model, 0);
  delete c.ft;
  (void)!system(("rm -rf '" + c.dir + "'").c_str());
  return 0;
}
