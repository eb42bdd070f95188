// Allocation failures inside the rule actions and the result selection (new
// items, argument links, pair store, sequence table, follow-up paths, scratch
// arrays, fact keys, result records): no crash and no out-of-bounds access at
// any failure point, and a run that meets no failure gives the full result.
#include <string>
#include <vector>

#include "oom_sweep.h"
#include "containers/hash/hash_long.h"
#include "containers/hash/hash_string.h"
#include "rules/rule_sets/li_actions.h"
#include "rules/rule_sets/li_context.h"
#include "rules/rule_sets/li_match_state.h"
#include "rules/rule_sets/li_result.h"
#include "rules/rule_sets/li_select.h"
#include "rules/rule_sets/trigset_machine_fixture.h"

using namespace oom;

namespace {

// Fills a match state with a fixed sentence and five handmade match records, then runs rule
// evaluation and result selection over it and reduces the outcome to one string. A first pass
// without a limit gives the reference string; later passes repeat the same work with only the
// first k allocations allowed. The state, context and result objects are shared by all passes, so
// each pass has to rebuild or reset what the one before it left. GE closes each group of labels in
// the records' memory lists.
constexpr uint32_t GE = 100000100;

// Appends a record to the list, reusing objects: slots below created already hold a record from an
// earlier fill, and only a slot past them gets a new one. A reused record still carries its old
// values, so it is cleared before its memory and params are appended. record_count goes up last,
// once the record is complete.
void add_record(li_match_list* l, uint32_t type, uint32_t program, const std::vector<uint32_t>& memory,
                const std::vector<uint32_t>& params) {
  uint32_t i = l->record_count;
  li_match_record* r;
  if (i < l->created) {
    r = (li_match_record*)get_ptr_array(l->records, i);
  } else {
    r = new_li_match_record();
    set_ptr_array(l->records, i, r);
    l->created++;
  }
  clear_li_match_record(r);
  r->program_type = type;
  r->program = program;
  for (uint32_t v : memory) set_int_array(r->memory, r->memory_count++, (int32_t)v);
  for (uint32_t v : params) set_int_array(r->params, r->param_count++, (int32_t)v);
  l->record_count++;
}

}  // namespace

TEST(OomLiActions, ActionsAndSelectionUnderAllocationFailure) {
  capture_errors errors;
  set_error_handler_mem(drop_report);
  machine_fixture f;
  uint32_t C = f.concept_id("C"), P = f.concept_id("P"), A = f.concept_id("A"), R = f.concept_id("R"),
           K = f.concept_id("K");
  free_ti(f.t, f.rules, f.t->owner);
  f.t = new_ti();
  li_context* context = new_li_context();
  context->selection_mode = 0;
  context->fact_dedup = 1;
  context->coref_switch = 1;
  li_result* result = new_li_result();
  d_string* name = new_d_string(16);  // the test's own, made before any failure

  auto setup = [&]() {
    f.fill("john smith met mary jones in paris today");
    // Links recorded by the previous pass would otherwise carry over into this one.
    clear_hash_long(f.state->coref_links);
    li_match_list* l = f.state->first_list;
    reset_li_match_list(l);
    // Finds the item for the word at token k, so the sentence must be filled in first. Tokens
    // count from 0: w(0) is john, w(1) is smith and w(6) is paris. The records list a span's words
    // last to first, as in w(1), w(0).
    auto w = [&](uint32_t k) { return (uint32_t)f.item_at((uint32_t)get_int_array(f.t->word_labels, k), k); };
    add_record(l, LIT_PROGT_CONCEPT_SEQUENCE, 20, {LI_TOP_EXPORT, C, w(1), w(0), GE}, {LI_TOP_RULEID, 3});
    add_record(l, LIT_PROGT_PREDICATE_SEQUENCE, 15, {P, A, w(4), w(3), GE, A, w(1), w(0), GE},
               {LI_TOP_Q, A, LI_TOP_RULE_PARAMS, LI_TOP_RULEID, 4});
    add_record(l, LIT_PROGT_PREDICATE_SEQUENCE, 15, {P, A, w(1), w(0), GE, A, w(4), w(3), GE}, {});
    add_record(l, LIT_PROGT_COREF_SEQUENCE, 10, {K, w(6), w(5), w(4), w(3), GE},
               {LI_TOP_C_MARKER, 0, 1, LI_TOP_REF_MARKER, R, 3, 3, LI_TOP_REF_FOLLOW_MARKER, R, 3, 3});
    add_record(l, LIT_PROGT_NO_BREAK, 0, {C, w(7), w(6), GE}, {});
  };
  auto run = [&](li_match_state* s) {
    evaluate_nodes_li(s->first_list, f.t, f.rules, context, s);
    reset_li_result(result);
    select_results_li(result, f.t, f.rules, context, s);
    std::string out;
    for (uint32_t i = 0; i < get_nb_concepts_li_result(result); i++) {
      int32_t sb, eb, st, et;
      get_concept_name_li_result(name, i, result);
      get_concept_positions_li_result(&sb, &eb, &st, &et, i, result);
      out += std::string(name->buf) + ":" + std::to_string(st) + "-" + std::to_string(et) + ";";
    }
    out += "facts " + std::to_string(get_nb_facts_li_result(result));
    return out;
  };
  setup();
  std::string whole = run(f.state);
  // The first record covers john smith, tokens 0 and 1; the end position is exclusive, hence 0-2.
  EXPECT_NE(whole.find("C:0-2"), std::string::npos) << whole;
  EXPECT_NE(whole.find("facts 1"), std::string::npos) << whole;
  oom::point_walk walk;
  for (uint64_t k = walk.first();;) {
    // The setup runs before the hooks are in place, so building the records is not limited and
    // refusals can come only from the run below.
    setup();
    bool refused;
    std::string got;
    {
      counting_hooks_scope hooks;
      counting_hooks::succeed_first = (int64_t)k;
      got = run(f.state);
      refused = counting_hooks::refused > 0;
      counting_hooks::succeed_first = -1;
    }
    // A pass that was refused memory may lose results and only has to survive; one that met no
    // refusal must match the reference exactly.
    if (!refused) {
      EXPECT_EQ(got, whole) << "after " << k << " allocations";
    }
    if (!walk.next(k)) break;
  }
  EXPECT_GT(walk.points.size(), 5u);  // the sweep met failures on the way
  free_d_string(name);
  free_li_result(result, 0);
  free_li_context(context, 0);
}
