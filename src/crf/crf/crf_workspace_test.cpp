/*
 * Checks tagging against answers worked out independently of the lattice code. Small models are
 * built from explicit weights, token tables from word numbers, and the decoded labels and score
 * are compared with an exhaustive search or a sum done by hand. Further tests reuse one workspace
 * and result over sequences of changing length, run without templates, switch a model to
 * classification, and share one model between threads. In each, templates are given to the
 * workspace before tagging if attributes are to count.
 */
#include "crf/crf/crf_workspace.h"

#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include <random>
#include <string>
#include <vector>

#include "entry_fixture.h"
#include "memory/mem/mem.h"
#include "crf/crf/crf_lattice.h"
#include "crf/crf/crf_test_util.h"
#include "base/array/ptr_array.h"
#include "scratch_dir.h"
#include "test_support.h"
#include "threads.h"

using namespace crf_test;

namespace {

// Labels are 0 to 2; index 3 stands for the start as a row and for the end as a column of the
// transition table.
constexpr uint32_t L = 3;

// Weights of one model: phi[word][label] for words w0..w3 and (L+1)^2 transitions.
struct weight_set {
  const char* what;
  std::vector<std::vector<double>> phi;
  std::vector<double> transitions;
};

// A model whose single template "T0=[0,0]" makes each word one attribute with
// one state feature per label.
crf_model* model_of(const weight_set& w) {
  std::vector<state_weight> states;
  // The attribute text must match what the template yields for a word, such as "T0=w2" for word 2,
  // or its weights would never be found.
  for (uint32_t word = 0; word < w.phi.size(); word++)
    for (uint32_t l = 0; l < L; l++) states.push_back({"T0=w" + std::to_string(word), l, w.phi[word][l]});
  return make_model({"A", "B", "C"}, states, w.transitions);
}

// The best label sequence over every sequence of L^T. Among equal scores the
// search keeps the smaller last label, then the smaller label before it, and
// so on back to the first: the order in which back-pointers settle ties.
std::pair<std::vector<uint32_t>, double> brute_force(const weight_set& w, const std::vector<uint32_t>& words) {
  // Needs at least one word, as the start and end terms read the first and last label. Cost grows
  // as L^T: four words mean 81 sequences.
  const uint32_t T = (uint32_t)words.size(), side = L + 1;
  const auto& M = w.transitions;
  std::vector<uint32_t> y(T, 0), best;
  // Lower than any sum these weights can reach, so the first sequence is taken and best is filled
  // before a tie can index it.
  double best_score = -1e300;
  for (;;) {
    double s = M[L * side + y[0]] + w.phi[words[0]][y[0]];
    for (uint32_t t = 1; t < T; t++) s = s + M[y[t - 1] * side + y[t]] + w.phi[words[t]][y[t]];
    s = s + M[y[T - 1] * side + L];
    bool smaller_tie = false;
    // Compares from the last position back. If {0,1} and {1,0} tie, {1,0} wins although it is
    // visited later, because its last label is smaller.
    if (s == best_score)
      for (uint32_t t = T; t-- > 0;)
        if (y[t] != best[t]) {
          smaller_tie = y[t] < best[t];
          break;
        }
    if (s > best_score || smaller_tie) best_score = s, best = y;
    // Counts up like an odometer with the last position fastest: {0,2} becomes {1,0}. After {2,2}
    // every digit has wrapped, t reaches 0 and the search ends.
    uint32_t t = T;
    while (t > 0 && ++y[t - 1] == L) y[--t] = 0;
    if (t == 0) break;
  }
  return {best, best_score};
}

crf_token_table* table_of(const std::vector<uint32_t>& words) {
  std::vector<std::vector<std::string>> rows;
  for (uint32_t w : words) rows.push_back({"w" + std::to_string(w)});
  return make_table(rows);
}

std::vector<weight_set> weight_sets() {
  // The fixed seed gives the same weights on each run, so a failure can be repeated.
  std::mt19937 rng(1786);
  std::uniform_real_distribution<double> u(-3.0, 3.0);
  std::vector<weight_set> sets;
  for (int r = 0; r < 6; r++) {
    weight_set w{"random", std::vector<std::vector<double>>(4, std::vector<double>(L)), {}};
    for (auto& row : w.phi)
      for (double& v : row) v = u(rng);
    // Index 15 is the step from start straight to end, which no sequence of one or more words
    // takes; it stays 0.
    for (uint32_t i = 0; i < (L + 1) * (L + 1); i++) w.transitions.push_back(i == L * (L + 1) + L ? 0.0 : u(rng));
    sets.push_back(w);
  }
  // Every sequence of T words scores 0.5 * T, so only the tie rule picks the winner: label 0
  // throughout.
  sets.push_back({"all equal", std::vector<std::vector<double>>(4, std::vector<double>(L, 0.5)),
                  std::vector<double>((L + 1) * (L + 1), 0.0)});
  // Labels 0 and 1 tie everywhere, label 2 loses: every position is a tie.
  weight_set ties{"ties at every position", std::vector<std::vector<double>>(4, {1.0, 1.0, -1.0}), {}};
  for (uint32_t r = 0; r <= L; r++)
    for (uint32_t c = 0; c <= L; c++) ties.transitions.push_back(r == 2 || c == 2 ? -2.0 : 0.25);
  ties.transitions.back() = 0.0;
  sets.push_back(ties);
  return sets;
}

}  // namespace

TEST(CrfTagging, ViterbiMatchesBruteForceThroughTheSlot) {
  capture_errors errors;
  auto tag = slot_fn<tag_fn>(1786);
  auto new_result = slot_fn<new_result_fn>(1741);
  for (const weight_set& w : weight_sets()) {
    crf_model* m = model_of(w);
    crf_workspace* ws = slot_fn<new_workspace_fn>(1777)(m);
    use_templates(m, ws, {{{0, 0}}});
    crf_tag_result* r = new_result(4);
    // One result and workspace serve all five sequences; the single words come last, when longer
    // sequences have left their labels and scores behind.
    for (const std::vector<uint32_t>& words :
         std::vector<std::vector<uint32_t>>{{0, 1, 2, 3}, {3, 3, 0, 1}, {2, 0, 2, 0}, {1}, {2}}) {
      auto expected = brute_force(w, words);
      crf_token_table* table = table_of(words);
      ASSERT_EQ(tag(m, ws, table, nullptr, r), 1) << w.what;
      ASSERT_EQ(slot_fn<result_count_fn>(1773)(r), words.size());
      std::vector<uint32_t> got;
      for (uint32_t i = 0; i < words.size(); i++) got.push_back(slot_fn<result_label_fn>(1774)(r, i));
      EXPECT_EQ(got, expected.first) << w.what << " over " << words.size() << " tokens";
      EXPECT_DOUBLE_EQ(slot_fn<result_score_fn>(1772)(r), expected.second) << w.what;
      // The first index past the end must be absent, even where the array still holds a label from
      // a longer sequence.
      EXPECT_EQ(slot_fn<result_label_fn>(1774)(r, (uint32_t)words.size()), ABSENT);
      free_crf_token_table(table);
    }
    slot_fn<free_fn>(1771)(r);
    free_crf_workspace(ws);
    free_crf_model(m);
  }
  EXPECT_TRUE(errors.empty());
}

// Tags with a model that went through a file, while the expected labels and score come from the
// weights it was first built from.
TEST(CrfTagging, LatticeFollowsEachSequenceAndGrows) {
  weight_set w = weight_sets()[0];
  crf_model* m = model_of(w);
  scratch_dir dir;
  std::string path = dir.file("m.crf");
  ASSERT_EQ(save_crf_model(m, path.c_str()), 1);
  crf_model* loaded = load_crf_model(path.c_str());
  ASSERT_NE(loaded, nullptr);
  crf_workspace* ws = new_crf_workspace(loaded);
  // The workspace sizes its lattice by the model's initial_capacity, so this also checks the value
  // a loaded model carries.
  EXPECT_EQ(ws->lattice->capacity, 100u);
  use_templates(loaded, ws, {{{0, 0}}});
  crf_tag_result* r = new_crf_tag_result(1);  // too small: tagging grows it

  std::vector<uint32_t> twelve = {0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3}, five = {3, 2, 1, 0, 3};
  crf_token_table* t12 = table_of(twelve);
  crf_token_table* t5 = table_of(five);
  ASSERT_EQ(tag_crf(loaded, ws, t12, nullptr, r), 1);
  ASSERT_EQ(r->count, 12u);
  // Going from 12 tokens to 5 must shorten the lattice and leave no trace of the longer sequence
  // in the scores.
  ASSERT_EQ(tag_crf(loaded, ws, t5, nullptr, r), 1);
  EXPECT_EQ(r->count, 5u);
  EXPECT_EQ(ws->lattice->length, 5u);
  auto expected = brute_force(w, five);
  EXPECT_EQ(labels_of(r), expected.first);
  EXPECT_DOUBLE_EQ(r->score, expected.second);

  // 150 tokens exceed the lattice's 100 positions and force it to grow.
  std::vector<uint32_t> long_words;
  for (uint32_t i = 0; i < 150; i++) long_words.push_back(i % 4);
  crf_token_table* t150 = table_of(long_words);
  ASSERT_EQ(tag_crf(loaded, ws, t150, nullptr, r), 1);
  EXPECT_EQ(r->count, 150u);
  EXPECT_GE(r->capacity, 150u);
  EXPECT_EQ(ws->lattice->capacity, 150u);
  // Once seen, a length needs no new work state.
  crf_lattice* lattice = ws->lattice;
  // An unchanged address after the next call shows that the state array was reused, not allocated
  // again.
  double* state = lattice->state;
  ASSERT_EQ(tag_crf(loaded, ws, t12, nullptr, r), 1);
  EXPECT_EQ(lattice->state, state);
  // Four calls leave one record, since each hands its sequence back for the next to take.
  EXPECT_EQ(ws->objects->count, 1u);

  free_crf_token_table(t12);
  free_crf_token_table(t5);
  free_crf_token_table(t150);
  free_array(r);
  // The lattice still points at the loaded model's transitions, so the workspace goes before the
  // model.
  free_crf_workspace(ws);
  free_crf_model(loaded);
  free_crf_model(m);
}

TEST(CrfTagging, WithoutTemplatesOnlyTransitionsDecide) {
  // Start favours B, B->B is cheap, B ends well.
  std::vector<double> trans((L + 1) * (L + 1), -1.0);
  trans[L * (L + 1) + 1] = 1.0;
  trans[1 * (L + 1) + 1] = 0.5;
  trans[1 * (L + 1) + L] = 1.0;
  trans.back() = 0.0;
  // No templates are set, so this weight must stay unused: at 9.0 a position it would make A win
  // everywhere.
  crf_model* m = make_model({"A", "B", "C"}, {{"W=w0", 0, 9.0}}, trans);
  crf_workspace* ws = new_crf_workspace(m);
  crf_tag_result* r = new_crf_tag_result(3);
  crf_token_table* t = table_of({0, 0, 0});
  ASSERT_EQ(tag_crf(m, ws, t, nullptr, r), 1);
  EXPECT_EQ(labels_of(r), (std::vector<uint32_t>{1, 1, 1}));
  // Start to B 1.0, B to B twice 0.5, B to end 1.0: 3.0 in all.
  EXPECT_DOUBLE_EQ(r->score, 3.0);
  // A model without transition weights cannot tag.
  crf_model* bare = make_model({"A"}, {});
  free_mem(bare->transitions);
  bare->transitions = nullptr;
  crf_workspace* ws2 = new_crf_workspace(bare);
  EXPECT_EQ(tag_crf(bare, ws2, t, nullptr, r), 0);
  // The result held three labels from the tagging above; a refused call must empty it.
  EXPECT_EQ(r->count, 0u);
  free_crf_workspace(ws2);
  free_crf_model(bare);
  free_crf_token_table(t);
  free_array(r);
  free_crf_workspace(ws);
  free_crf_model(m);
}

// The words are w0, w1, w1. The 5.0 for C on w1 would win positions 1 and 2 in a Viterbi search,
// so B everywhere shows that only position 0 counts.
TEST(CrfTagging, ClassificationModeReportsOneLabel) {
  // Position 0 alone decides; the label priors join its scores.
  crf_model* m = make_model({"A", "B", "C"}, {{"T0=w0", 0, 1.0}, {"T0=w0", 1, 1.5}, {"T0=w1", 2, 5.0}},
                            std::vector<double>((L + 1) * (L + 1), 0.0));
  crf_workspace* ws = new_crf_workspace(m);
  use_templates(m, ws, {{{0, 0}}});
  crf_tag_result* r = new_crf_tag_result(3);
  crf_token_table* t = table_of({0, 1, 1});
  m->classification = 1;
  ASSERT_EQ(tag_crf(m, ws, t, nullptr, r), 1);
  EXPECT_EQ(labels_of(r), (std::vector<uint32_t>{1, 1, 1}));
  // Position 0 scores 1.0, 1.5 and 0.0; B's log-probability is 1.5 less the log of the sum of
  // their exponentials, about -0.604.
  double z = exp(1.0) + exp(1.5) + exp(0.0);
  EXPECT_NEAR(r->score, 1.5 - log(z), 1e-12);

  // With priors: the last L features are kind 4, one per label.
  uint32_t F = m->feature_count;
  // The old arrays are held until their F entries are copied into longer ones, which the model
  // then keeps.
  double* w = m->weights;
  uint32_t* k = m->kinds;
  uint32_t* d = m->destinations;
  m->weights = (double*)alloc_zeroed_mem((F + L) * sizeof(double));
  m->kinds = (uint32_t*)alloc_zeroed_mem((F + L) * sizeof(uint32_t));
  m->destinations = (uint32_t*)alloc_zeroed_mem((F + L) * sizeof(uint32_t));
  memcpy(m->weights, w, F * sizeof(double));
  memcpy(m->kinds, k, F * sizeof(uint32_t));
  memcpy(m->destinations, d, F * sizeof(uint32_t));
  free_mem(w);
  free_mem(k);
  free_mem(d);
  // A's score rises from 1.0 to 3.0 and passes B's 1.5, so the priors alone change the chosen
  // label.
  const double priors[L] = {2.0, 0.0, 0.0};
  for (uint32_t l = 0; l < L; l++) {
    m->kinds[F + l] = CRF_LABEL_PRIOR;
    m->destinations[F + l] = l;
    m->weights[F + l] = priors[l];
  }
  m->feature_count = F + L;  // the other arrays keep F: nothing reads them past it here
  m->label_prior = 1;
  ASSERT_EQ(tag_crf(m, ws, t, nullptr, r), 1);
  EXPECT_EQ(labels_of(r), (std::vector<uint32_t>{0, 0, 0}));
  z = exp(3.0) + exp(1.5) + exp(0.0);
  EXPECT_NEAR(r->score, 3.0 - log(z), 1e-12);
  // Back to the count the untouched arrays were made for, before the model is freed.
  m->feature_count = F;
  free_crf_token_table(t);
  free_array(r);
  free_crf_workspace(ws);
  free_crf_model(m);
}

namespace {

// The model and tables are shared and only read; labels and scores belong to one job, so threads
// need no lock.
struct thread_job {
  const crf_model* m;
  const std::vector<crf_token_table*>* tables;
  std::vector<std::vector<uint32_t>> labels;
  std::vector<double> scores;
};

void tag_all(thread_job* job) {
  crf_workspace* ws = new_crf_workspace(job->m);
  // The model has weights for the first two templates only; attributes of the third are unknown to
  // it and must not disturb the result.
  crf_list* l = make_templates({{{-1, 0}, {0, 0}}, {{0, 0}}, {{0, 0}, {1, 0}}});
  parse_crf_templates(ws->extractor, nullptr, l);
  free_crf_template_list(l);
  crf_tag_result* r = new_crf_tag_result(8);
  for (crf_token_table* t : *job->tables) {
    tag_crf(job->m, ws, t, nullptr, r);
    job->labels.push_back(labels_of(r));
    job->scores.push_back(r->score);
  }
  free_array(r);
  free_crf_workspace(ws);
}

void* tag_all_thread(void* arg) {
  tag_all((thread_job*)arg);
  return nullptr;
}

}  // namespace

TEST(CrfTagging, ThreadsSharingOneModelTagAsOne) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> u(-2.0, 2.0);
  std::vector<state_weight> states;
  for (uint32_t a = 0; a < 20; a++)
    for (uint32_t l = 0; l < L; l++) {
      states.push_back({"T1=w" + std::to_string(a), l, u(rng)});
      // Pairs a word with its successor, wrapping at the end: a = 19 gives "T0=w19/w0".
      states.push_back({"T0=w" + std::to_string(a) + "/w" + std::to_string((a + 1) % 20), l, u(rng)});
    }
  std::vector<double> trans;
  for (uint32_t i = 0; i < (L + 1) * (L + 1); i++) trans.push_back(u(rng));
  crf_model* m = make_model({"A", "B", "C"}, states, trans);
  std::vector<crf_token_table*> tables;
  for (int i = 0; i < 1000; i++) {
    std::vector<uint32_t> words(1 + rng() % 30);
    // Ids run from 0 to 24 but the model has weights for 0 to 19.
    for (uint32_t& w : words) w = rng() % 25;  // some words the model does not know
    tables.push_back(table_of(words));
  }
  thread_job sequential{m, &tables, {}, {}};
  tag_all(&sequential);
  // The vector has its final size before threads take addresses of its elements; growing it later
  // would move them.
  std::vector<thread_job> jobs(4, thread_job{m, &tables, {}, {}});
  std::vector<pthread_t*> threads;
  for (thread_job& j : jobs) threads.push_back(start_thread(tag_all_thread, &j));
  for (pthread_t* t : threads) join_and_free(t);
  for (const thread_job& j : jobs) {
    EXPECT_EQ(j.labels, sequential.labels);
    // Exact equality is meant: each thread adds the same numbers in the same order, so even
    // rounding must agree.
    EXPECT_EQ(j.scores, sequential.scores);
  }
  // The tables are shared by all jobs and can go only after every thread has been joined.
  for (crf_token_table* t : tables) free_crf_token_table(t);
  free_crf_model(m);
}
