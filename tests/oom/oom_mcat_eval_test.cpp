// The allocation-failure sweep (oom_sweep.h) over rule evaluation: a fresh
// context, engine and result take one document's occurrences and evaluate a
// compiled rule set with every kind of operator, positions recorded, in a scored
// mode. A run that met a failure must leave nothing allocated; a run that met
// none must list what a run without failures lists.
#include "entry_fixture.h"
#include "oom_sweep.h"
#include "categorize/rule_match/mcat_context.h"
#include "categorize/rule_match/mcat_eval.h"
#include "categorize/rule_match/mcat_occurrences.h"
#include "categorize/rule_match/mcat_result.h"
#include "categorize/rule_match/mcatrules.h"
#include "tokenizers/tokenizer_o/tokenizer_ops.h"
#include "scratch_dir.h"

using namespace oom;

struct tokenizer_o;
struct concepts;
struct d_strings;
struct clmatcher;

namespace {

using build_fn = mcatrules* (*)(const char*, const char*, const char*, int32_t, const char*, const char*, int32_t,
                                int32_t, const char*, const char*, int32_t, concepts*, const char*, int32_t,
                                d_strings*, clmatcher*);

struct run_state {
  mcatrules_context* context;
  mcat_engine* engine;
  mcat_result* result;
  std::string listing;
};

void drop_run(run_state* s) {
  free_mcat_result(s->result, 0);
  free_mcat_engine(s->engine, 0);
  free_mcatrules_context(s->context, 0);
  delete s;
}

}  // namespace

TEST(OutOfMemory, RuleEvaluation) {
  capture_errors errors;
  scratch_dir dir;
  std::string tok = dir.file("words.tok");
  tokenizer_o* t = slot_fn<tokenizer_o* (*)(const char*)>(1535)("[A-Za-z0-9]");
  ASSERT_EQ(1, slot_fn<int32_t (*)(const char*, tokenizer_o*)>(1520)(tok.c_str(), t));
  free_tokenizer_o(t, 0);
  // Terms 0-1 rule 0, 2-4 rule 1, 5-6 rule 2, 7-8 rule 3, 9-10 rule 4, 11 rule 5 (the macro of rule 0).
  std::string config = dir.write("rules",
                                 "R0:(AND,\"apple\",(NOT,\"pear\"))\n"
                                 "R1:(SENT,\"apple\",(OR,\"kiwi\",\"fig\"))\n"
                                 "R2:(DIST_4,\"apple\",\"kiwi\")\n"
                                 "R3:(ORD,\"apple\",\"fig\")\n"
                                 "R4:(NOTINSENT,\"fig\",\"plum\")\n"
                                 "R5:(OR,_qmac:\"@0\")\n");
  testing::internal::CaptureStderr();
  mcatrules* r = slot_fn<build_fn>(759)(config.c_str(), tok.c_str(), nullptr, 0, nullptr, nullptr, 0, 2, nullptr,
                                        nullptr, 0, nullptr, nullptr, 1, nullptr, nullptr);
  std::string err = testing::internal::GetCapturedStderr();
  ASSERT_NE(nullptr, r) << err;
  init_mcat();
  struct occ {
    uint32_t term, start;
  };
  const occ occs[] = {{0, 1}, {0, 12}, {2, 12}, {3, 14}, {4, 3}, {5, 20}, {6, 22}, {7, 2}, {8, 9},
                      {9, 4}, {9, 30}, {10, 31}};
  loader l = {[&]() -> void* {
                run_state* s = new run_state{new_mcatrules_context(), new_mcat_engine(), new_mcat_result(), ""};
                bool ok = s->context && s->engine && s->result;
                if (ok) {
                  set_mode_mcatrules_context(s->context, 1);
                  s->context->record_positions = 1;
                  s->context->positions_in_rank_order = 1;
                  mcat_occurrences* store = s->engine->occurrences;
                  clear_mcat_result(s->result);
                  clear_mcat_occurrences(store, r);
                  set_field_mcat_occurrences(store, 0, 40, 0, 39);
                  for (uint32_t k = 0; k < 40; k++) set_token_bytes_mcat_occurrences(store, k, 10 * k, 10 * k + 4);
                  for (const occ& o : occs) {
                    uint32_t rec[10] = {o.term, o.start, o.start, o.start / 10, 0, 0, 1, o.term, 100000000, 0};
                    add_mcat_occurrences(store, o.term, 1, rec, s->context, r, s->engine);
                  }
                  evaluate_rules_mcat(store, r, s->context, s->engine, s->result, 0, 40);
                  for (uint32_t i = 0; i < get_nb_rules_mcat_result(s->result); i++) {
                    s->listing += std::to_string(get_rule_mcat_result(s->result, i)) + ":";
                    for (uint32_t k = 0; k < get_nb_positions_mcat_result(s->result, i); k++) {
                      uint32_t a = 0, b = 0;
                      get_position_mcat_result(&a, &b, i, k, s->result);
                      s->listing += " " + std::to_string(a) + "-" + std::to_string(b);
                    }
                    s->listing += "\n";
                  }
                }
                // A run that met a failure gives nothing; everything it made goes.
                if (!ok || counting_hooks::refused > 0) {
                  drop_run(s);
                  return nullptr;
                }
                return s;
              },
              [](void* p) { return ((run_state*)p)->listing; }, [](void* p) { drop_run((run_state*)p); }};
  // The run without failures lists rules 0 (AND NOT), 2, 3, 4 and the macro user 5; rule 1's
  // sentence holds apple and kiwi.
  run_state* whole = (run_state*)l.load();
  ASSERT_NE(nullptr, whole);
  EXPECT_NE(std::string::npos, whole->listing.find("5:")) << whole->listing;
  EXPECT_NE(std::string::npos, whole->listing.find("1:")) << whole->listing;
  drop_run(whole);
  EXPECT_GT(sweep("rule evaluation", l), 100u);
  release_mcat();
  free_mcatrules(r, 0);
}
