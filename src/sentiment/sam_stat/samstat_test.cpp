// The statistical model over hand-made models: naive Bayes and support vector
// scores, classification, the stored form, and a built support vector
// machine against libsvm's command-line tools.
#include "sentiment/sam_stat/samstat.h"

#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "containers/alphabet/alph_o.h"
#include "automata/alp_dic_d143/alp_dic_d143.h"
#include "tokenizers/loader/tokenizer_o_2.h"
#include "morphology/stopwords/stopwords.h"
#include "rules/rule_sets/li.h"
#include "rules/rule_sets/li_context.h"
#include "rules/rule_sets/li_match.h"
#include "rules/rule_sets/li_match_state.h"
#include "rules/rule_sets/li_result.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "rules/rule_build/li_build_entries.h"
#include "containers/pool_set_holder/pool_set_holder.h"
#include "sentiment/results/sam_result.h"
#include "sentiment/sam_stat/samstat_build.h"
#include "sentiment/sam_stat/samstat_test_util.h"
#include "base/array/array_2d.h"
#include "base/array/float_array.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/stream/stream.h"
#include "tokenizers/charset/charset_tkize.h"
#include "tokenizers/tokenizer_o/tokenizer_ops.h"
#include "scratch_dir.h"
#include "stream_bytes.h"
#include "test_support.h"

namespace {

float_array* floats(const std::vector<float>& v) {
  float_array* a = new_float_array((uint32_t)v.size());
  for (uint32_t i = 0; i < v.size(); i++) a->items[i] = v[i];
  return a;
}

// Features good, bad, meh, wow (indexes 0 to 3, or the words given in their
// place) over a word tokenizer, "the" a stop word.
sam_stat* hand_model(const std::vector<const char*>& words = {"good", "bad", "meh", "wow"}) {
  sam_stat* m = new_sam_stat();
  m->ref_count = 1;
  m->alphabet = init_alp_dic_d143(new_alp_dic_d143(100));
  add_ref_alph_o(m->alphabet);
  for (const char* w : words) add_alph_o(m->alphabet, w);
  m->tokenizer = new_charset_from_str_tokenizer_o("[a-z]");
  m->tokenizer->ref_count = 1;
  m->stop_words = new_empty_stopwords();
  m->stop_words->refcount = 1;
  add_stopword(m->stop_words, "the");
  m->threshold = 0.5f;
  m->prior_positive = m->prior_negative = 0.5f;
  m->feature_count = 4;
  m->positive_weights = floats({0.5f, 0.1f, 0.3f, 1.0f});
  m->negative_weights = floats({0.1f, 0.5f, 0.3f, 1e-30f});
  m->risk_ratio = floats({1, 1, 1, 1});
  m->chi_square = floats({2.0f, 0.2f, 0.1f, 3.0f});
  m->info_gain = floats({0.1f, 0.1f, 0.1f, 0.1f});
  m->cutoffs = floats(std::vector<float>(20, 0.0f));
  m->norms[0] = m->norms[1] = m->norms[2] = 1.0f;
  m->k1 = 1.2f;
  m->slope = 0.2f;
  m->smoothing = 0.0001f;
  return m;
}

struct holder_scope {
  pool_set_holder* h = new_pool_set_holder();
  ~holder_scope() { free_pool_set_holder(h, 0); }
};

struct outcome {
  float score;
  uint32_t polarity;
  int32_t answer;
};

outcome classify(sam_stat* m, const std::string& text, float threshold = 0.5f, int32_t ranking = 0,
                 float cutoff = 0, sam_summary* summary = nullptr) {
  holder_scope holder;
  sam_result* r = new_sam_result();
  sam_stat_options o{threshold, ranking, cutoff};
  int32_t answer = classify_sam_stat(r, summary, text.c_str(), m, &o, holder.h);
  outcome out{r->probability, r->polarity, answer};
  free_sam_result(r);
  return out;
}

// The naive Bayes score of features with (count, p, q), priors 1/2, as a double reference.
double bayes(const std::vector<std::vector<double>>& features, double weight = 1) {
  double a = 0, b = 0;
  for (auto& f : features) {
    a += weight * f[0] * log(f[1] / f[2]);
    b += weight * f[0] * log(f[2] / f[1]);
  }
  a = fmin(fmax(a, -80), 80);
  b = fmin(fmax(b, -80), 80);
  double x = exp(a) * 0.5 / (0.5 + exp(a) * 0.5), y = exp(b) * 0.5 / (0.5 + exp(b) * 0.5);
  return x / (x + y);
}

}  // namespace

TEST(SamStat, NaiveBayesClassification) {
  capture_errors errors;
  sam_stat* m = hand_model();
  outcome empty = classify(m, "");
  EXPECT_EQ(empty.score, 0.5f);
  EXPECT_EQ(empty.polarity, 3u);
  EXPECT_EQ(empty.answer, 1);
  // Unknown words and stop words are no evidence.
  EXPECT_EQ(classify(m, "zzz the").score, 0.5f);

  outcome good = classify(m, "good the good");
  EXPECT_NEAR(good.score, bayes({{2, 0.5, 0.1}}), 1e-5);
  EXPECT_EQ(good.polarity, 1u);
  EXPECT_EQ(good.answer, 1);
  EXPECT_EQ(classify(m, "bad").polarity, 2u);
  // Thresholds outside (0, 1) fall back to the model's.
  m->threshold = 0.99f;
  for (float t : {0.0f, 1.0f}) {
    outcome o = classify(m, "good good", t);
    EXPECT_EQ(o.polarity, 2u) << t;
    EXPECT_EQ(o.answer, -1) << t;
  }
  EXPECT_EQ(classify(m, "good good", 0.6f).polarity, 1u);
  m->threshold = 0.5f;
  // Chi square with cutoff 0.5: "bad" (0.2) and "meh" (0.1) are ignored.
  EXPECT_EQ(classify(m, "bad meh", 0.5f, 2, 0.5f).score, 0.5f);
  EXPECT_NEAR(classify(m, "good bad", 0.5f, 2, 0.5f).score, bayes({{1, 0.5, 0.1}}, 2.0), 1e-5);
  // A feature whose score is exactly the cutoff is left out; the next float
  // below the cutoff lets it in, weighted by its score.
  struct at_cutoff {
    int32_t ranking;
    float cutoff;
    double score;
  } edges[] = {
      {2, 0.2f, 0.5},                                        // chi square of "bad" is 0.2
      {2, nextafterf(0.2f, 0.0f), bayes({{1, 0.1, 0.5}}, 0.2f)},
      {1, 1.0f, 0.5},                                        // every risk ratio is 1
      {1, nextafterf(1.0f, 0.0f), bayes({{1, 0.1, 0.5}})},
  };
  for (const at_cutoff& e : edges)
    EXPECT_NEAR(classify(m, "bad", 0.5f, e.ranking, e.cutoff).score, e.score, 1e-6)
        << e.ranking << " " << e.cutoff;
  // A feature never seen in negatives: clamped, finite.
  std::string many;
  for (int i = 0; i < 50; i++) many += "wow ";
  outcome wow = classify(m, many);
  EXPECT_TRUE(std::isfinite(wow.score));
  EXPECT_GT(wow.score, 0.99f);
  EXPECT_LE(wow.score, 1.0f);
  // The summary counts by the same comparison.
  sam_summary* s = new_sam_summary();
  classify(m, "good", 0.5f, 0, 0, s);
  classify(m, "bad", 0.5f, 0, 0, s);
  classify(m, "", 0.5f, 0, 0, s);
  EXPECT_EQ(s->document_count, 3u);
  EXPECT_EQ(s->positive_documents, 1u);
  EXPECT_EQ(s->negative_documents, 1u);
  EXPECT_EQ(s->neutral_documents, 1u);
  free_sam_summary(s);
  free_sam_stat(m, 0);
  EXPECT_TRUE(errors.empty());
}

// A caller's holder remembers the feature ids it looked up; reused across
// models whose alphabets number the same words differently, across a model
// freed and another made, and across an alphabet that grows, it must score
// every text as a fresh holder does; a stop word added later is left out.
TEST(SamStat, ReusedHolderScoresAsAFreshOne) {
  capture_errors errors;
  sam_stat* models[] = {hand_model(), hand_model({"wow", "meh", "bad", "good"}), hand_model({"good", "bad", "meh"})};
  const char* texts[] = {"good good bad", "wow meh", "bad the wow", "good wow wow", "zzz"};
  holder_scope shared;
  sam_result* r = new_sam_result();
  auto score = [&](sam_stat* m, const char* text) {
    sam_stat_options o{0.5f, 0, 0};
    clear_sam_result(r);
    classify_sam_stat(r, nullptr, text, m, &o, shared.h);
    return r->probability;
  };
  for (int round = 0; round < 2; round++)
    for (sam_stat* m : models)
      for (const char* t : texts) EXPECT_EQ(score(m, t), classify(m, t).score) << round << " " << t;
  // The two numberings really differ, so a remembered id of one model would show.
  EXPECT_NE(classify(models[0], "good").score, classify(models[1], "good").score);
  // Thousands of distinct words fill the holder's memo past its first tables;
  // what it remembered must come through the move to larger ones.
  std::string many;
  for (int i = 0; i < 6000; i++) {
    std::string word = "x";  // the tokenizer keeps letters only: the number in letters
    for (int n = i; n; n /= 26) word += (char)('a' + n % 26);
    many += word + " ";
  }
  for (int round = 0; round < 2; round++) {
    EXPECT_EQ(score(models[1], (many + "good the meh").c_str()), classify(models[1], many + "good the meh").score);
    for (const char* t : texts) EXPECT_EQ(score(models[1], t), classify(models[1], t).score) << round << " " << t;
  }
  // The third model learns "wow" (index 3) after the holder looked it up as unknown.
  EXPECT_EQ(score(models[2], "wow"), 0.5f);
  add_alph_o(models[2]->alphabet, "wow");
  EXPECT_GT(score(models[2], "wow"), 0.99f);
  // A stop word added at run time after the holder counted the word.
  EXPECT_GT(score(models[1], "good good"), 0.5f);
  add_runtime_stopword_sam_stat(models[1], "good");
  EXPECT_EQ(score(models[1], "good good"), 0.5f);
  // A model freed while the holder remembers its alphabet, and another made.
  free_sam_stat(models[0], 0);
  models[0] = hand_model({"meh", "good", "wow", "bad"});
  for (const char* t : texts) EXPECT_EQ(score(models[0], t), classify(models[0], t).score) << t;
  free_sam_result(r);
  for (sam_stat* m : models) free_sam_stat(m, 0);
  EXPECT_TRUE(errors.empty());
}

TEST(SamStat, KeywordRulesMakeXmlDocumentsCountAsTheirFlattenedText) {
  capture_errors errors;
  scratch_dir dir;
  sam_stat* m = hand_model();
  // The element names of "<bad>good</bad>" are words of the model; read as a
  // plain text the document is negative, flattened ("good .") positive.
  const double flat_good = bayes({{1, 0.5, 0.1}});
  EXPECT_EQ(classify(m, "<bad>good</bad>").polarity, 2u);

  // The rules get a tokenizer of their own that passes the rule builder's
  // self-test: blanks and "{" separate, "}" stands alone.
  std::string tokenizer = dir.file("braces.tok");
  charset_tkize* braces = init_from_file_charset_utf8_tkize(dir.write("braces.txt", "20,0\n7B,0\n7D,1\n").c_str());
  ASSERT_NE(braces, nullptr);
  tokenizer_o* rule_tokens = new_charset_tkize_tokenizer_o(braces);
  ASSERT_EQ(save_tokenizer_o(tokenizer.c_str(), rule_tokens), 1);
  free_tokenizer_o(rule_tokens, rule_tokens->owner);
  li* rules = build_simple_from_lirdl_li(
      dir.write("keywords.txt", "tokenizer:" + tokenizer + "\n\nCONCEPT:KEYWORD0:good\n").c_str());
  ASSERT_NE(rules, nullptr);
  if (rules->ref_count == 0) rules->ref_count = 1;
  m->keyword_rules = rules;
  m->keyword_count = 1;
  m->keyword_score = floats({1.0f});
  m->keyword_positive = floats({0.8f});
  m->keyword_negative = floats({0.2f});

  struct row {
    const char* text;
    double score;
    uint32_t polarity;
  };
  const double raw = bayes({{2, 0.1, 0.5}, {1, 0.5, 0.1}});
  const row rows[] = {
      {"<bad>good</bad>", flat_good, 1},
      {"<?xml version=\"1.0\"?>\n<r><bad/><p>good</p></r>", flat_good, 1},
      {"<r><bad/></r>", 0.5, 3},             // only an empty element: no words at all
      {"bad good bad", raw, 2},              // plain text stays as it is
      {"<bad>good</bad", raw, 2},            // not a document: counted as written
  };
  for (const row& r : rows) {
    outcome o = classify(m, r.text);
    EXPECT_NEAR(o.score, r.score, 1e-5) << r.text;
    EXPECT_EQ(o.polarity, r.polarity) << r.text;
  }

  // The support vector machine reads the same flattened text: one vector {good: 1}.
  m->kind = 1;
  m->sv_count = 1;
  m->sv_coefficients = floats({1.0f});
  m->sv_lengths = new_int_array(1);
  m->sv_lengths->items[0] = 1;
  m->sv_indexes = new_array_2d(10);
  set_int_array_2d(m->sv_indexes, 0, 0, 0);
  m->sv_values = new_array_2d(10);
  set_float_array_2d(m->sv_values, 0, 0, 1.0f);
  EXPECT_FLOAT_EQ(classify(m, "<bad>good</bad>").score, 1.0f / (1.0f + expf(m->rho - 1.0f)));
  m->kind = 0;

  // The highlight of the keyword is placed in the document as given.
  holder_scope holder;
  sam_result* res = new_sam_result();
  sam_stat_options o;
  init_sam_stat_options(&o);
  const std::string doc = "<bad>good</bad>";
  classify_sam_stat(res, nullptr, doc.c_str(), m, &o, holder.h);
  ASSERT_EQ(get_nb_highlights_sam_result(res), 1u);
  uint32_t start, end, type;
  float weight, positive, negative;
  get_highlight_sam_result(res, 0, &start, &end, &weight, &positive, &negative, &type, nullptr);
  EXPECT_EQ(doc.substr(start, 4), "good") << start << " " << end;
  EXPECT_FLOAT_EQ(positive, 0.8f);
  // A keyword whose score is exactly the cutoff is no highlight.
  clear_sam_result(res);
  o.cutoff = 1.0f;
  classify_sam_stat(res, nullptr, doc.c_str(), m, &o, holder.h);
  EXPECT_EQ(get_nb_highlights_sam_result(res), 0u);
  free_sam_result(res);
  free_sam_stat(m, 0);
  for (size_t i = 0; i < errors.size(); i++) ADD_FAILURE() << errors[i].first << ": " << errors[i].second;
}

TEST(SamStat, SupportVectorPrediction) {
  capture_errors errors;
  sam_stat* m = hand_model();
  m->kind = 1;
  m->rho = 0.7f;
  m->threshold = 0.9f;  // a support vector machine decides at 0.5 whatever the model says
  float none = 1.0f / (1.0f + expf(0.7f));
  EXPECT_FLOAT_EQ(classify(m, "").score, none);
  EXPECT_FLOAT_EQ(classify(m, "zzz").score, none);
  EXPECT_EQ(classify(m, "").polarity, 2u);
  // One support vector {good: 2, meh: 1}, coefficient 0.5; the text {good: 2, bad: 1}.
  m->sv_count = 1;
  m->sv_coefficients = floats({0.5f});
  m->sv_lengths = new_int_array(1);
  m->sv_lengths->items[0] = 2;
  m->sv_indexes = new_array_2d(10);
  set_int_array_2d(m->sv_indexes, 0, 0, 0);
  set_int_array_2d(m->sv_indexes, 0, 1, 2);
  m->sv_values = new_array_2d(10);
  set_float_array_2d(m->sv_values, 0, 0, 2.0f);
  set_float_array_2d(m->sv_values, 0, 1, 1.0f);
  m->gamma = 0.25f;
  m->coef0 = 1.0f;
  m->degree = 3;
  const float dot = 4, dist = 0 + 1 + 1;  // (2-2)^2 + 1^2 (meh) + 1^2 (bad)
  const float kernels[4] = {dot, powf(0.25f * dot + 1, 3), expf(-0.25f * dist), tanhf(0.25f * dot + 1)};
  for (uint32_t k = 0; k < 4; k++) {
    m->kernel = k;
    EXPECT_NEAR(classify(m, "bad good good").score, 1 / (1 + exp(0.7 - 0.5 * kernels[k])), 1e-6) << k;
  }
  m->kernel = 9;
  EXPECT_FLOAT_EQ(classify(m, "bad good good").score, none);
  // A linear machine keeps its vectors through the stored form.
  m->kernel = 0;
  std::vector<uint8_t> bytes = bytes_written([&](FILE* f) { write_sam_stat(f, m); });
  sam_stat* back = read_from_bytes(bytes, [](FILE* f) { return read_sam_stat(f); });
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->sv_count, 1u);
  EXPECT_EQ(classify(back, "bad good good").score, classify(m, "bad good good").score);
  EXPECT_EQ(bytes_written([&](FILE* f) { write_sam_stat(f, back); }), bytes);
  free_sam_stat(back, 0);
  free_sam_stat(m, 0);
  EXPECT_TRUE(errors.empty());
}

namespace {

// A sparse vector: feature index (from 0) to value, in index order.
using sparse = std::vector<std::pair<uint32_t, double>>;

double dot(const sparse& a, const sparse& b) {
  double s = 0;
  for (size_t i = 0, j = 0; i < a.size() && j < b.size();) {
    if (a[i].first == b[j].first) s += a[i++].second * b[j++].second;
    else if (a[i].first < b[j].first) i++;
    else j++;
  }
  return s;
}

// "label index:value ..." with libsvm's indexes from 1.
std::string libsvm_line(int label, const sparse& x) {
  std::string line = label > 0 ? "+1" : "-1";
  for (auto& p : x) line += " " + std::to_string(p.first + 1) + ":" + std::to_string((int)p.second);
  return line + "\n";
}

// The training vectors of data file 1, sorted, with their labels (+1, -1).
std::vector<std::pair<int, sparse>> training_vectors(const std::string& bytes) {
  auto u32 = [&](size_t at) {
    uint32_t v = 0;
    for (int k = 3; k >= 0; k--) v = v << 8 | (uint8_t)bytes[at + (size_t)k];
    return v;
  };
  std::vector<std::pair<int, sparse>> out;
  for (size_t at = 0; at + 16 <= bytes.size();) {
    uint32_t label = u32(at + 4), n = u32(at + 8);
    if (at + 16 + 8 * (size_t)n + 1 > bytes.size()) break;
    sparse x;
    for (uint32_t k = 0; k < n; k++) x.push_back({u32(at + 16 + 8 * k), u32(at + 20 + 8 * k)});
    std::sort(x.begin(), x.end());
    out.push_back({label ? 1 : -1, x});
    at += 16 + 8 * (size_t)n + 1;
  }
  return out;
}

}  // namespace

// The support vector machine of a model built from a configuration, against
// libsvm's own command-line trainer on the same vectors with the same C, eps,
// cache and shrinking: the same bias, the same decision values on the test
// documents within the solvers' tolerance, and svm-predict's labels.
TEST(SamStat, SupportVectorOracleAgainstLibsvm) {
  if (system("command -v svm-train >/dev/null 2>&1 && command -v svm-predict >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "svm-train and svm-predict are not installed (scripts/setup.sh installs libsvm-tools)";
  capture_errors errors;
  samstat_test::corpus c(40, 20);
  sam_stat* m = build_from_config_sam_stat(c.config("solution:1\n").c_str());
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(m->kind, 1u);

  std::string train;
  for (auto& [label, x] : training_vectors(file_text(c.dir.file("run_data1.bin")))) train += libsvm_line(label, x);
  std::string train_path = c.dir.write("train.svm", train), model_path = c.dir.file("train.model");
  std::string command = "svm-train -q -s 0 -t 0 -c 1 -e 0.001 -m 100 -h 1 '" + train_path + "' '" + model_path + "'";
  ASSERT_EQ(system(command.c_str()), 0) << command;

  // Their model: rho, and one coefficient and vector per support vector.
  double rho = 0;
  std::vector<std::pair<double, sparse>> vectors;
  {
    std::string text = file_text(model_path);
    size_t at = text.find("\nrho ");
    ASSERT_NE(at, std::string::npos) << text.substr(0, 300);
    rho = atof(text.c_str() + at + 5);
    at = text.find("\nSV\n");
    ASSERT_NE(at, std::string::npos);
    for (const std::string& line : [&] {
           std::vector<std::string> lines;
           for (size_t p = at + 4, nl; p < text.size(); p = nl + 1) {
             nl = text.find('\n', p);
             if (nl == std::string::npos) nl = text.size();
             if (nl > p) lines.push_back(text.substr(p, nl - p));
           }
           return lines;
         }()) {
      char* end = nullptr;
      double coefficient = strtod(line.c_str(), &end);
      sparse x;
      for (const char* p = end; *p;) {
        long index = strtol(p, (char**)&p, 10);
        if (*p != ':') break;
        x.push_back({(uint32_t)(index - 1), strtod(p + 1, (char**)&p)});
      }
      vectors.push_back({coefficient, x});
    }
  }
  EXPECT_EQ(vectors.size(), m->sv_count);
  EXPECT_NEAR(m->rho, rho, 1e-2);

  // Decision values on the test documents: ours from the model's probability,
  // theirs from their vectors over the same features.
  holder_scope holder;
  std::string tests;
  std::vector<double> theirs, ours;
  for (int cls = 0; cls < 2; cls++)
    for (const std::string& path : cls == 0 ? c.test_pos_docs : c.test_neg_docs) {
      std::string text = file_text(path);
      int_array* features = new_int_array(100);
      int_array* counts = new_int_array(100);
      uint32_t occurrences = 0;
      uint32_t n = extract_features_sam_stat(features, counts, &occurrences, text.c_str(), nullptr, nullptr,
                                             m->tokenizer, nullptr, nullptr, nullptr, m->stop_words, m->alphabet, 0,
                                             holder.h);
      sparse x;
      for (uint32_t i = 0; i < n; i++) {
        uint32_t f = (uint32_t)get_int_array(features, i);
        x.push_back({f, (double)get_int_array(counts, f)});
      }
      free_array(features);
      free_array(counts);
      std::sort(x.begin(), x.end());
      tests += libsvm_line(cls == 0 ? 1 : -1, x);
      double value = -rho;
      for (auto& [coefficient, v] : vectors) value += coefficient * dot(v, x);
      theirs.push_back(value);
      float p = predict_svm_sam_stat(text.c_str(), m, holder.h);
      ours.push_back(-log(1.0 / p - 1.0));
    }
  std::string predicted = c.dir.file("predicted.txt");
  command = "svm-predict -q '" + c.dir.write("tests.svm", tests) + "' '" + model_path + "' '" + predicted + "'";
  ASSERT_EQ(system(command.c_str()), 0) << command;
  std::vector<std::string> labels;
  {
    std::string text = file_text(predicted);
    for (size_t p = 0, nl; p < text.size(); p = nl + 1) {
      nl = text.find('\n', p);
      labels.push_back(text.substr(p, nl - p));
    }
  }
  ASSERT_EQ(labels.size(), ours.size());
  uint32_t right = 0;
  for (size_t i = 0; i < ours.size(); i++) {
    EXPECT_NEAR(ours[i], theirs[i], 2e-2) << "test document " << i;
    if (fabs(theirs[i]) > 2e-2) {
      EXPECT_EQ(ours[i] > 0, labels[i] == "1") << "test document " << i << ": " << theirs[i];
    }
    right += (ours[i] > 0) == (i < c.test_pos_docs.size());
  }
  EXPECT_GE(right * 10, 9 * ours.size());
  free_sam_stat(m, 0);
  EXPECT_TRUE(errors.empty());
}

// Two models of one stream that share their alphabet: the second stores only
// a reference to the first's. Each model read back holds its own reference, so
// either may be freed first and the other still scores with the alphabet.
TEST(SamStat, ModelsSharingAStreamAlphabetEachHoldIt) {
  capture_errors errors;
  sam_stat* m = hand_model();
  sam_stat* n = hand_model();
  release_alph_o(n->alphabet, 0);
  n->alphabet = m->alphabet;
  add_ref_alph_o(n->alphabet);
  std::vector<uint8_t> bytes = bytes_written([&](FILE* f) {
    write_sam_stat(f, m);
    write_sam_stat(f, n);
  });
  const float expected = classify(m, "good good").score;
  free_sam_stat(n, 0);
  free_sam_stat(m, 0);
  for (bool first_goes_first : {true, false}) {
    FILE* f = stream_with(bytes);
    ASSERT_NE(f, nullptr);
    sam_stat* x = read_sam_stat(f);
    sam_stat* y = read_sam_stat(f);
    close_file_cookies(f);
    ASSERT_NE(x, nullptr);
    ASSERT_NE(y, nullptr);
    EXPECT_EQ(x->alphabet, y->alphabet);  // the reference, not a copy
    free_sam_stat(first_goes_first ? x : y, 0);
    sam_stat* kept = first_goes_first ? y : x;
    EXPECT_EQ(classify(kept, "good good").score, expected) << first_goes_first;
    free_sam_stat(kept, 0);
  }
  EXPECT_TRUE(errors.empty());
}

TEST(SamStat, StoredFormRoundTripsAndRefusesWhatItCannotKeep) {
  capture_errors errors;
  sam_stat* m = hand_model();
  std::vector<uint8_t> bytes = bytes_written([&](FILE* f) { write_sam_stat(f, m); });
  ASSERT_GT(bytes.size(), 100u);
  EXPECT_EQ(le_word_at(bytes, 0), SAM_STAT_TAG);
  EXPECT_EQ(le_word_at(bytes, 1), 2u);
  sam_stat* back = read_from_bytes(bytes, [](FILE* f) { return read_sam_stat(f); });
  ASSERT_NE(back, nullptr);
  std::vector<uint8_t> again = bytes_written([&](FILE* f) { write_sam_stat(f, back); });
  EXPECT_EQ(again.size(), bytes.size());
  for (size_t i = 0; i < std::min(again.size(), bytes.size()); i++)
    if (again[i] != bytes[i]) {
      ADD_FAILURE() << "first difference at " << i << " of " << bytes.size();
      break;
    }
  EXPECT_EQ(classify(back, "good good").score, classify(m, "good good").score);
  EXPECT_EQ(is_stopword("the", back->stop_words, nullptr), 1u);
  free_sam_stat(back, 0);

  // Version 1: the same without the cutoff table (4 + 80 bytes before the last 80).
  std::vector<uint8_t> v1(bytes.begin(), bytes.end() - 164);
  v1.insert(v1.end(), bytes.end() - 80, bytes.end());
  v1[4] = 1;
  back = read_from_bytes(v1, [](FILE* f) { return read_sam_stat(f); });
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->cutoffs, nullptr);
  EXPECT_EQ(classify(back, "good good").score, classify(m, "good good").score);
  EXPECT_TRUE(bytes_written([&](FILE* f) { write_sam_stat(f, back); }).empty());
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].second.find("Error: You are using an obselete verion of SAM object!"), std::string::npos);
  free_sam_stat(back, 0);

  // A kernel the stored form cannot name.
  errors.clear();
  m->kind = 1;
  m->kernel = 2;
  EXPECT_TRUE(bytes_written([&](FILE* f) { write_sam_stat(f, m); }).empty());
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], std::make_pair(0u, std::string("Error: this kernel cannot be stored.")));
  free_sam_stat(m, 0);

  // Malformed streams.
  errors.clear();
  struct bad {
    std::vector<uint8_t> b;
    const char* message;
  };
  std::vector<bad> cases;
  std::vector<uint8_t> tag = bytes;
  tag[0] ^= 1;
  cases.push_back({tag, "Incorrect file type"});
  std::vector<uint8_t> v3 = bytes;
  v3[4] = 3;
  cases.push_back({v3, "Unknown version of statistical object"});
  for (size_t cut : {(size_t)0, (size_t)6, (size_t)12, bytes.size() / 3, bytes.size() / 2, bytes.size() - 100,
                     bytes.size() - 1})
    cases.push_back({std::vector<uint8_t>(bytes.begin(), bytes.begin() + (long)cut), nullptr});
  // A weight array claiming four thousand million entries.
  std::vector<uint8_t> huge = bytes;
  size_t at = bytes.size() - 80 - 84 - 5 * 20;
  huge[at] = huge[at + 1] = huge[at + 2] = huge[at + 3] = 0xFF;
  cases.push_back({huge, nullptr});
  for (size_t i = 0; i < cases.size(); i++) {
    errors.clear();
    sam_stat* r = read_from_bytes(cases[i].b, [](FILE* f) { return read_sam_stat(f); });
    EXPECT_EQ(r, nullptr) << i;
    free_sam_stat(r, 0);
    if (cases[i].message) {
      ASSERT_EQ(errors.size(), 1u) << i;
      EXPECT_EQ(errors[0], std::make_pair(0u, std::string(cases[i].message))) << i;
    }
  }
}

namespace {

// What classification gave for one text: the score, polarity and every highlight.
std::string result_text(sam_result* r) {
  std::string s = std::to_string(r->probability) + " " + std::to_string(r->polarity) + " [";
  for (uint32_t i = 0; i < r->highlight_count; i++) {
    uint32_t start, end, type;
    float weight, positive, negative;
    get_highlight_sam_result(r, i, &start, &end, &weight, &positive, &negative, &type, nullptr);
    s += std::to_string(start) + "-" + std::to_string(end) + " " + std::to_string(weight) + " " +
         std::to_string(positive) + " " + std::to_string(negative) + " " + std::to_string(type) + " " +
         get_d_strings(nullptr, r->match_texts, i) + "; ";
  }
  return s + "]";
}

// The keyword highlights as the rule engine finds them with a context and a
// match state of their own, filtered as classification filters them.
std::string engine_result_text(sam_stat* m, const char* text, float cutoff) {
  holder_scope holder;
  sam_result* r = new_sam_result();
  r->probability = text[0] && !strchr(text, '<') ? [&] {
    sam_stat_options o{0.5f, 0, cutoff};
    return compute_bayes_score_sam_stat(text, m, &o, holder.h);
  }() : -1.0f;
  r->polarity = r->probability == 0.5f ? 3 : r->probability > 0.5f ? 1 : 2;
  li_result* found = new_li_result();
  li_context* context = new_li_context();
  li_match_state* state = new_li_match_state();
  set_owner_li_match_state(state, 1);
  set_same_span_li_context(context, 1);
  set_fact_dedup_li_context(context, 1);
  match_text_li(found, text, m->keyword_rules, context, state);
  d_string* name = new_d_string(32);
  d_string* matched = new_d_string(32);
  for (uint32_t i = 0; i < get_nb_concepts_li_result(found); i++) {
    int32_t start = 0, end = 0, ws, we, number = -1;
    get_concept_text_li_result(matched, i, found);
    get_concept_name_li_result(name, i, found);
    get_concept_positions_li_result(&start, &end, &ws, &we, i, found);
    if (is_stopword(matched->buf, m->stop_words, nullptr)) continue;
    if (sscanf(name->buf, "KEYWORD%d", &number) != 1 || number < 0) continue;
    if (!(m->keyword_score->items[number] > cutoff)) continue;
    uint32_t h = r->highlight_count++;
    set_int_array(r->highlight_bounds, 2 * h, start);
    set_int_array(r->highlight_bounds, 2 * h + 1, end);
    set_float_array(r->highlight_weights, h, m->keyword_score->items[number]);
    set_float_array(r->highlight_positive, h, m->keyword_positive->items[number]);
    set_float_array(r->highlight_negative, h, m->keyword_negative->items[number]);
    set_int_array(r->highlight_types, h, 0);
    set_d_strings(r->match_texts, h, matched->buf);
  }
  EXPECT_EQ(get_nb_facts_li_result(found), 0u);
  std::string s = result_text(r);
  free_d_string(matched);
  free_d_string(name);
  free_li_match_state(state, m->keyword_rules, 1);
  free_li_context(context, 0);
  free_li_result(found, 0);
  free_sam_result(r);
  return s;
}

}  // namespace

// Classification keeps its keyword work in the caller's holder from text to
// text and matches the keyword words from a table: the results must be the
// rule engine's, text after text, model after model, whatever came before.
TEST(SamStat, KeywordHighlightsWithKeptWorkAreTheRuleEnginesAcrossTextsAndModels) {
  samstat_test::corpus corpus(40, 10);
  capture_errors errors;
  sam_stat* models[2] = {build_from_config_sam_stat(corpus.config("").c_str()),
                         build_from_config_sam_stat(corpus.config("").c_str())};
  ASSERT_NE(models[0], nullptr);
  ASSERT_NE(models[1], nullptr);
  ASSERT_NE(models[0]->keyword_rules, nullptr);
  ASSERT_GT(models[0]->keyword_count, 5u);
  const char* texts[] = {
      "good phone great screen",
      "the battery was bad, awful and broken!",
      "good good good the good",
      "GOOD Great happy\nsad\tpoor  love",
      "x ! price camera day",
      "nothing known here",
      "good <b>bad</b> great",  // may read as XML: the engine matches
      "broken <",
      "happy",
  };
  holder_scope shared;
  sam_result* r = new_sam_result();
  for (int round = 0; round < 2; round++)
    for (sam_stat* m : models)
      for (float cutoff : {0.0f, 0.5f})
        for (const char* t : texts) {
          sam_stat_options o{0.5f, 0, cutoff};
          clear_sam_result(r);
          classify_sam_stat(r, nullptr, t, m, &o, shared.h);
          std::string got = result_text(r), want = engine_result_text(m, t, cutoff);
          if (strchr(t, '<')) {  // the score of an XML-looking text is another test's
            got = got.substr(got.find('['));
            want = want.substr(want.find('['));
          }
          EXPECT_EQ(got, want) << round << " " << cutoff << " " << t;
        }
  // A model freed and another built while the holder keeps the first one's work.
  free_sam_stat(models[0], 0);
  models[0] = build_from_config_sam_stat(corpus.config("").c_str());
  for (const char* t : texts) {
    if (strchr(t, '<')) continue;
    sam_stat_options o{0.5f, 0, 0};
    clear_sam_result(r);
    classify_sam_stat(r, nullptr, t, models[0], &o, shared.h);
    EXPECT_EQ(result_text(r), engine_result_text(models[0], t, 0)) << t;
  }
  free_sam_result(r);
  for (sam_stat* m : models) free_sam_stat(m, 0);
  // The keyword compiler's self-test of the blank tokenizer warns; nothing else may be said.
  for (size_t i = 0; i < errors.size(); i++)
    if (errors[i].second.find("_per{ab}") == std::string::npos)
      ADD_FAILURE() << errors[i].first << ": " << errors[i].second;
}

// A long text's highlights are counted before they are stored, and the
// result is given room for exactly them. Built of one 8192-byte block (the
// keyword matcher's chunk) repeated, the text must give the block's own
// highlights again and again, each shifted by its block's offset, however
// the result was left before.
TEST(SamStat, LongTextHighlightsAreTheBlocksRepeatedAndFillTheirRoom) {
  samstat_test::corpus corpus(40, 10);
  capture_errors errors;
  sam_stat* m = build_from_config_sam_stat(corpus.config("").c_str());
  ASSERT_NE(m, nullptr);
  ASSERT_GT(m->keyword_count, 5u);
  samstat_test::lcg g{777};
  std::string block;
  while (block.size() < 8192) block += samstat_test::document(g, block.size() % 3 == 0, 12) + "the a ";
  block.resize(8191);
  block += ' ';
  const uint32_t BLOCKS = 40;  // 320 KiB: the long path
  std::string text;
  for (uint32_t b = 0; b < BLOCKS; b++) text += block;
  holder_scope holder;
  struct highlight {
    uint32_t start, end, type;
    float weight, positive, negative;
    std::string text;
  };
  auto highlights = [](sam_result* r, uint32_t from) {
    std::vector<highlight> h;
    for (uint32_t i = from; i < r->highlight_count; i++) {
      highlight x;
      const char* t = nullptr;
      get_highlight_sam_result(r, i, &x.start, &x.end, &x.weight, &x.positive, &x.negative, &x.type, &t);
      x.text = t ? t : "";
      h.push_back(x);
    }
    return h;
  };
  for (float cutoff : {0.0f, 0.5f}) {
    for (int stop_added = 0; stop_added < 2; stop_added++) {
      sam_stat_options o{0.5f, 0, cutoff};
      sam_result* one = new_sam_result();
      classify_sam_stat(one, nullptr, block.c_str(), m, &o, holder.h);
      std::vector<highlight> want = highlights(one, 0);
      ASSERT_GT(want.size(), 50u);
      sam_result* r = new_sam_result();
      // Types left beyond the count (by an analysis that stopped after
      // storing its type) must not show through the keywords stored there.
      for (uint32_t k = 0; k < 100; k++) set_int_array(r->highlight_types, k, 3);
      // Twice into the same result: the second time appends after the first.
      for (int pass = 0; pass < 2; pass++) {
        uint32_t before = r->highlight_count;
        classify_sam_stat(r, nullptr, text.c_str(), m, &o, holder.h);
        ASSERT_EQ(r->highlight_count - before, BLOCKS * want.size()) << cutoff << " " << pass;
        std::vector<highlight> got = highlights(r, before);
        for (size_t i = 0; i < got.size(); i++) {
          const highlight& w = want[i % want.size()];
          uint32_t shift = (uint32_t)(i / want.size()) * 8192;
          ASSERT_EQ(got[i].start, w.start + shift) << i;
          ASSERT_EQ(got[i].end, w.end + shift) << i;
          ASSERT_EQ(got[i].type, 0u) << i;
          ASSERT_EQ(got[i].weight, w.weight) << i;
          ASSERT_EQ(got[i].positive, w.positive) << i;
          ASSERT_EQ(got[i].negative, w.negative) << i;
          ASSERT_EQ(got[i].text, w.text) << i;
        }
        // The room given was the room needed: no array grew past what it holds.
        if (pass == 0) {
          EXPECT_EQ(r->highlight_bounds->size, 2 * r->highlight_count);
          for (float_array* a : {r->highlight_weights, r->highlight_positive, r->highlight_negative})
            EXPECT_EQ(a->size, r->highlight_count);
          EXPECT_EQ(r->highlight_types->size, r->highlight_count);
          EXPECT_EQ(r->match_texts->offsets->size, r->highlight_count);
          EXPECT_LE(r->match_texts->chars->capacity, (uint64_t)r->match_texts->bytes_used + 10);
        }
      }
      free_sam_result(r);
      free_sam_result(one);
      // A keyword of the block becomes a stop word: the next round must leave it out.
      if (!stop_added) add_runtime_stopword_sam_stat(m, want[0].text.c_str());
    }
  }
  free_sam_stat(m, 0);
  for (size_t i = 0; i < errors.size(); i++)
    if (errors[i].second.find("_per{ab}") == std::string::npos)
      ADD_FAILURE() << errors[i].first << ": " << errors[i].second;
}
