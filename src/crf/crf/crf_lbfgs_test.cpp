/*
 * Checks L-BFGS training from settings to trained weights, both through numbered entry slots, as a
 * host would call it, and by calling the trainer's own branch directly. The host-style tests build
 * settings, prepare and run a training, then copy out what they need before the trainer and result
 * are freed. The others read checkpoint files back, or hand the same features to a SciPy script
 * and compare the two optima. Progress lines are captured from standard output, because some tests
 * take iteration numbers and active feature counts from them.
 */
#include "crf/crf/crf_lbfgs.h"

#include <gtest/gtest.h>
#include <lbfgs.h>
#include <math.h>
#include <stdlib.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "entry_fixture.h"
#include "crf/crf/crf_objective.h"
#include "crf/crf/crf_sgd.h"
#include "crf/crf/crf_train_test_util.h"
#include "base/dstring/d_string.h"
#include "scratch_dir.h"
#include "test_support.h"

using namespace crf_train_test;

namespace {

// These are the signatures the slots are called with. Each pairing of a signature with a slot
// number below is made by hand, so a change to an entry's parameters has to be repeated here.
typedef crf_lbfgs_settings* (*new_settings_fn)(void);
typedef void (*set_double_fn)(void*, double);
typedef void (*set_u32_fn)(void*, uint32_t);
typedef double (*get_double_fn)(const void*);
typedef uint32_t (*get_u32_fn)(const void*);
typedef void (*free_fn)(void*);
typedef crf_lbfgs_run* (*prepare_fn)(crf_list*, void*, crf_list*, const crf_lbfgs_settings*, crf_trainer*);
typedef crf_model* (*run_fn)(crf_lbfgs_run*, crf_train_result*);
typedef crf_trainer* (*new_trainer_fn)(void);
typedef crf_train_result* (*new_result_fn)(void);

// Settings through the slots.
crf_lbfgs_settings* settings_of(double epsilon, uint32_t iterations, uint32_t threads, uint32_t min_frequency = 0) {
  // The caller owns the returned record and frees it through a slot.
  crf_lbfgs_settings* s = slot_fn<new_settings_fn>(1673)();
  slot_fn<set_double_fn>(1750)(s, epsilon);
  slot_fn<set_u32_fn>(1751)(s, min_frequency);
  // The line-search limit has to be above 0 or liblbfgs refuses to start, so every settings record
  // made here gets 40.
  slot_fn<set_u32_fn>(1752)(s, 40);
  slot_fn<set_u32_fn>(1753)(s, iterations);
  slot_fn<set_u32_fn>(1754)(s, threads);
  return s;
}

// A host-driven run over the sequences: the trained weights, and the result's
// failure flag and message.
struct host_run {
  // Copied out of the trainer, which no longer exists when the caller reads them.
  std::vector<double> weights;
  uint32_t failed = 0;
  std::string message, out;
  // Owned by whoever receives the struct and freed with free_crf_model; freeing the run, the
  // result and the trainer leaves it usable.
  crf_model* model = nullptr;
};

host_run run_through_slots(const std::vector<sequence>& data, crf_lbfgs_settings* settings) {
  host_run r;
  crf_trainer* t = slot_fn<new_trainer_fn>(1679)();
  crf_list* tables = table_list(data);
  crf_list* templates = crf_test::make_templates(chain_template_parts());
  // Capture starts before the preparation and lasts through the run, so the progress lines end up
  // in r.out.
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  crf_lbfgs_run* run = slot_fn<prepare_fn>(1818)(tables, nullptr, templates, settings, t);
  crf_train_result* result = slot_fn<new_result_fn>(1674)();
  // A failed preparation skips the run but goes on to the cleanup, and the check below then
  // reports it.
  crf_model* m = run ? slot_fn<run_fn>(1721)(run, result) : nullptr;
  testing::internal::GetCapturedStderr();
  r.out = testing::internal::GetCapturedStdout();
  // The fatal ASSERT forms need a function returning void, so this helper can only use EXPECT.
  EXPECT_NE(run, nullptr);
  // The result record and the return value must name the same model.
  EXPECT_EQ(slot_fn<crf_model* (*)(const crf_train_result*)>(1765)(result), m);
  r.failed = slot_fn<uint32_t (*)(const crf_train_result*)>(1767)(result);
  // The text is copied into a string here because the result is freed further down.
  r.message = slot_fn<const char* (*)(const crf_train_result*)>(1766)(result);
  r.weights.assign(t->weights, t->weights + t->feature_count);
  r.model = m;
  // Freeing the run releases its variables and parameters but not its trainer, which therefore
  // gets a free of its own.
  slot_fn<free_fn>(1718)(run);
  slot_fn<free_fn>(1768)(result);
  slot_fn<free_fn>(1805)(t);
  free_crf_token_table_list(tables);
  free_crf_template_list(templates);
  return r;
}

TEST(CrfLbfgs, SettingsThroughTheirSlots) {
  // The five values 0.25, 40, 7, 2 and 3 all differ, so a getter that reads a neighbouring field
  // is noticed.
  crf_lbfgs_settings* s = settings_of(0.25, 7, 3, 2);
  EXPECT_EQ(slot_fn<get_double_fn>(1745)(s), 0.25);
  EXPECT_EQ(slot_fn<get_u32_fn>(1746)(s), 40u);
  EXPECT_EQ(slot_fn<get_u32_fn>(1747)(s), 7u);
  EXPECT_EQ(slot_fn<get_u32_fn>(1748)(s), 2u);
  EXPECT_EQ(slot_fn<get_u32_fn>(1749)(s), 3u);
  slot_fn<free_fn>(1744)(s);
  // free_crf_settings takes either kind and leaves any other alone.
  crf_lbfgs_settings* a = settings_of(0, 0, 0);
  crf_sgd_settings* b = new_crf_sgd_settings();
  // The kind word decides which branch the free takes, so it is set explicitly to the SGD value.
  b->kind = 1;
  slot_fn<free_fn>(1755)(a);
  slot_fn<free_fn>(1755)(b);
  crf_lbfgs_settings* c = settings_of(0, 0, 0);
  // Kind 7 must make the free do nothing, which is why the record can still be read afterwards.
  // Restoring 0 then lets the same call release it.
  c->kind = 7;
  slot_fn<free_fn>(1755)(c);
  EXPECT_EQ(c->kind, 7u);
  c->kind = 0;
  slot_fn<free_fn>(1755)(c);
}

TEST(CrfLbfgs, HostRunLearnsTheChainAndThreadsReachOneOptimum) {
  std::vector<sequence> train = chain_data(1, 120), held_out = chain_data(2, 60);
  // The tolerance is tight and the cap of 1000 iterations generous. Since reaching the cap would
  // set the failure flag, a clear flag below also shows that the run ended before it.
  crf_lbfgs_settings* one = settings_of(1e-7, 1000, 1);
  crf_lbfgs_settings* four = settings_of(1e-7, 1000, 4);
  host_run a = run_through_slots(train, one);
  host_run b = run_through_slots(train, four);
  EXPECT_EQ(a.failed, 0u) << a.message;
  EXPECT_EQ(b.failed, 0u) << b.message;
  // This has to be fatal, because the comparisons below index both vectors with one counter.
  ASSERT_EQ(a.weights.size(), b.weights.size());
  // The threads only change the order of the sums: both runs end at one
  // optimum, the objective equal to 1e-8.
  crf_trainer* t = make_trainer(train, chain_template_parts());
  // The weights are evaluated on a freshly built trainer, so its features must match in number
  // those of the host-driven runs.
  ASSERT_EQ(t->feature_count, a.weights.size());
  std::vector<double> g(t->feature_count);
  double fa = 0.0, fb = 0.0;
  testing::internal::CaptureStderr();
  evaluate_crf_trainer(t, a.weights.data(), &fa, g.data());
  evaluate_crf_trainer(t, b.weights.data(), &fb, g.data());
  testing::internal::GetCapturedStderr();
  free_crf_trainer(t);
  // The tolerance is relative: an objective of 500 may differ by 5e-6.
  EXPECT_NEAR(fa, fb, 1e-8 * fabs(fa));
  // Weights get a looser bound than the objective, which is flat near its minimum and hardly
  // changes when they move a little. The bound is 1e-4 up to magnitude 1 and relative above it, so
  // a weight of 3 may differ by 3e-4.
  for (size_t k = 0; k < a.weights.size(); k++)
    EXPECT_NEAR(a.weights[k], b.weights[k], 1e-4 * fmax(1.0, fabs(a.weights[k]))) << k;
  ASSERT_NE(a.model, nullptr);
  EXPECT_GE(accuracy(a.model, held_out, chain_template_parts()), 0.95);
  // Each progress line reports the weights that are not 0.
  std::regex line("fx=[0-9.]+,xnorm=[0-9.]+,gnorm=[0-9.]+,step=[0-9.]+,n=([0-9]+),k=1,ls=[0-9]+,nb_active_features=([0-9]+)");
  // The pattern needs a comma right after k=1, so iteration 10 cannot match. Group 1 is the number
  // of variables and group 2 the number of nonzero weights.
  std::smatch match;
  ASSERT_TRUE(std::regex_search(a.out, match, line)) << a.out.substr(0, 400);
  EXPECT_EQ(std::stoul(match[1]), a.weights.size());
  // The run starts from all zeros, so a count above 0 shows that the first accepted step moved
  // some weights.
  EXPECT_GT(std::stoul(match[2]), 0u);
  free_crf_model(a.model);
  free_crf_model(b.model);
  slot_fn<free_fn>(1744)(one);
  slot_fn<free_fn>(1744)(four);
}

TEST(CrfLbfgs, WithoutSequencesTheRunFailsAndStillGivesAModel) {
  crf_lbfgs_settings* s = settings_of(1e-5, 100, 1);
  // With no sequences the optimizer is never called, and the status set beforehand becomes the
  // failure flag.
  host_run r = run_through_slots({}, s);
  EXPECT_EQ(r.failed, 1u);
  EXPECT_EQ(r.message, "LBFGS optimization failure");
  ASSERT_NE(r.model, nullptr);
  EXPECT_EQ(r.model->feature_count, 0u);
  free_crf_model(r.model);
  slot_fn<free_fn>(1744)(s);
}

TEST(CrfLbfgs, CheckpointsFollowTheirPeriod) {
  scratch_dir dir;
  // Period 5 must save on schedule and period 0 must save nothing.
  for (uint32_t period : {5u, 0u}) {
    crf_trainer* t = make_trainer(chain_data(6, 40), chain_template_parts());
    d_string_holder file;
    // The names every5 and every0 keep the second pass from reading the first one's checkpoint.
    set_d_string(file.s, dir.file("every" + std::to_string(period)).c_str());
    t->settings.checkpoint_period = period;
    t->settings.checkpoint_file = file.s;
    t->settings.iterations = 15;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    int32_t status = train_lbfgs_crf(t);
    testing::internal::GetCapturedStderr();
    std::string out = testing::internal::GetCapturedStdout();
    // Fifteen iterations are too few to converge here, so the expected ending is the iteration
    // limit, which liblbfgs reports as an error code.
    EXPECT_EQ(status, LBFGSERR_MAXIMUMITERATION);
    // The iterations after which the trainer file was written.
    std::vector<int> saved;
    std::istringstream lines(out);
    std::string l;
    int k = 0;
    while (std::getline(lines, l)) {
      size_t at = l.find(",k=");
      // The line about saving carries no iteration number, but it is printed after the progress
      // line of its iteration, so the last number seen belongs to it. The offset of 3 skips the
      // characters of ",k=".
      if (at != std::string::npos) k = atoi(l.c_str() + at + 3);
      if (l.rfind("time spent saving crf trainer:", 0) == 0) saved.push_back(k);
    }
    std::string bytes = file_text(file.s->buf);
    if (period == 0) {
      EXPECT_TRUE(saved.empty());
      EXPECT_EQ(bytes, "");
    } else {
      // Iteration 15 is included because liblbfgs reports progress before it tests the limit.
      EXPECT_EQ(saved, (std::vector<int>{5, 10, 15}));
      trainer_image m = read_trainer_image(bytes);
      ASSERT_TRUE(m.ok);
      EXPECT_EQ(m.N, 40u);
      EXPECT_EQ(m.A, t->attribute_count);
      ASSERT_EQ(m.weights.size(), t->feature_count);
      // The run ended at iteration 15: its last accepted weights are the file's.
      for (uint32_t f = 0; f < t->feature_count; f++) EXPECT_EQ(m.weights[f], t->weights[f]) << f;
    }
    free_crf_trainer(t);
  }
}

// The same objective minimized by SciPy's L-BFGS-B over the same features.
const char* SCIPY_SCRIPT = R"PY(
import sys
import numpy as np
from scipy.optimize import minimize
from scipy.special import logsumexp

tokens = open(sys.argv[1]).read().split()
pos = 0
def take():
    global pos
    pos += 1
    return tokens[pos - 1]
L, F, N = int(take()), int(take()), int(take())
kappa = float(take())
kind = np.zeros(F, int); src = np.zeros(F, int); dst = np.zeros(F, int); freq = np.zeros(F)
for f in range(F):
    kind[f], src[f], dst[f], freq[f] = int(take()), int(take()), int(take()), float(take())
state = {}
for f in range(F):
    if kind[f] == 0:
        state.setdefault(src[f], []).append(f)
seqs = []
for n in range(N):
    T = int(take())
    items = []
    for t in range(T):
        label, count = int(take()), int(take())
        items.append((label, [(int(take()), float(take())) for k in range(count)]))
    seqs.append(items)

def objective(w):
    f = 0.5 * kappa * w.dot(w)
    g = kappa * w - freq
    M = np.zeros((L + 1, L + 1))
    for k in range(F):
        if kind[k] in (1, 2, 3):
            M[src[k], dst[k]] = w[k]
    for items in seqs:
        T = len(items)
        phi = np.zeros((T, L))
        for t, (label, attrs) in enumerate(items):
            for a, v in attrs:
                for k in state.get(a, []):
                    phi[t, dst[k]] += v * w[k]
        la = np.zeros((T, L)); lb = np.zeros((T, L))
        la[0] = M[L, :L] + phi[0]
        for t in range(1, T):
            la[t] = logsumexp(la[t - 1][:, None] + M[:L, :L], axis=0) + phi[t]
        logz = logsumexp(la[T - 1] + M[:L, L])
        lb[T - 1] = M[:L, L]
        for t in range(T - 2, -1, -1):
            lb[t] = logsumexp(M[:L, :L] + (phi[t + 1] + lb[t + 1])[None, :], axis=1)
        y = [label for label, attrs in items]
        score = M[L, y[0]] + sum(phi[t, y[t]] for t in range(T)) + sum(M[y[t], y[t + 1]] for t in range(T - 1)) + M[y[T - 1], L]
        f += logz - score
        marg = np.exp(la + lb - logz)
        for k in range(F):
            if kind[k] == 0:
                for t, (label, attrs) in enumerate(items):
                    for a, v in attrs:
                        if a == src[k]:
                            g[k] += v * marg[t, dst[k]]
            elif kind[k] == 1:
                for t in range(T - 1):
                    g[k] += np.exp(la[t, src[k]] + M[src[k], dst[k]] + phi[t + 1, dst[k]] + lb[t + 1, dst[k]] - logz)
            elif kind[k] == 2:
                g[k] += marg[0, dst[k]]
            elif kind[k] == 3:
                g[k] += marg[T - 1, src[k]]
    return f, g

res = minimize(objective, np.zeros(F), jac=True, method='L-BFGS-B',
               options={'gtol': 1e-12, 'ftol': 1e-16, 'maxiter': 20000, 'maxcor': 20})
print(' '.join(repr(v) for v in res.x))
)PY";

// The script's objective has a squared-weight penalty and is therefore strictly convex. It has a
// single minimum, so two independent optimizers must agree on the weights themselves and not just
// on the objective value.
TEST(CrfLbfgs, WeightsEqualSciPysOptimum) {
  // The Debian package's interpreter, or whichever python3 comes first.
  std::string python;
  for (const char* p : {"/usr/bin/python3", "python3"})
    if (system((std::string(p) + " -c 'import scipy' >/dev/null 2>&1").c_str()) == 0) {
      // The import command exited with 0, so this interpreter has SciPy and the search ends.
      python = p;
      break;
    }
  if (python.empty()) GTEST_SKIP() << "python3-scipy is not installed";
  // The set is small because the script loops over features and tokens in plain Python, where the
  // cost grows with their product.
  std::vector<sequence> data = chain_data(31, 15);
  crf_trainer* t = make_trainer(data, {{{0, 0}}, {{0, 1}}, {{-1, 0}}});
  // Both optimizers are driven close to the minimum, so that what remains of their stopping error
  // stays below the 1e-4 allowed at the end.
  t->settings.epsilon = 1e-11;
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  train_lbfgs_crf(t);
  testing::internal::GetCapturedStderr();
  testing::internal::GetCapturedStdout();
  std::ostringstream d;
  // Seventeen significant digits are enough for a double to survive the trip through text
  // unchanged.
  d.precision(17);
  // The header is read by the script in exactly this order. The last number is its penalty factor
  // and has to equal the one the trainer optimizes with, or the optima would differ.
  d << t->label_count << " " << t->feature_count << " " << t->sequence_count << " 0.01\n";
  // Features keep their order, so line f of the problem and number f of the answer concern the
  // same weight.
  for (uint32_t f = 0; f < t->feature_count; f++)
    d << t->kinds[f] << " " << t->sources[f] << " " << t->destinations[f] << " " << t->frequencies[f] << "\n";
  for (uint32_t n = 0; n < t->sequence_count; n++) {
    const crf_sequence* s = get_sequence_crf_trainer(t, n);
    // The script expects the item count, then for each item its label, its attribute count and
    // that many pairs of id and value.
    d << s->item_count << "\n";
    for (uint32_t i = 0; i < s->item_count; i++) {
      d << s->items[i].label << " " << s->items[i].attribute_count;
      for (uint32_t a = 0; a < s->items[i].attribute_count; a++)
        d << " " << s->items[i].attributes[a].id << " " << s->items[i].attributes[a].value;
      d << "\n";
    }
  }
  scratch_dir dir;
  std::string script = dir.write("peer.py", SCIPY_SCRIPT), input = dir.write("problem.txt", d.str());
  std::string output = dir.file("weights.txt");
  ASSERT_EQ(system((python + " " + script + " " + input + " > " + output).c_str()), 0);
  std::istringstream in(file_text(output));
  std::vector<double> peer;
  // Reading ends at the first text that is not a number; the size check after it catches an
  // incomplete answer.
  for (double v; in >> v;) peer.push_back(v);
  ASSERT_EQ(peer.size(), t->feature_count);
  // The bound is the same mix of absolute and relative tolerance as in the thread comparison.
  for (uint32_t f = 0; f < t->feature_count; f++)
    EXPECT_NEAR(t->weights[f], peer[f], 1e-4 * fmax(1.0, fabs(peer[f]))) << "feature " << f;
  free_crf_trainer(t);
}

}  // namespace
