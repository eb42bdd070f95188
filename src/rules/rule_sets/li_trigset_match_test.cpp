/*
 * Runs small trigger sets over short texts and compares the match records, the reported errors and
 * the message buffer with exact expectations. A typical case fills a machine_fixture with a text,
 * asks it for the words' labels, writes the rule paths as plain label sequences and runs them.
 * Results are read back as strings of the form type/program:memory|parameters. Labels are asked
 * for after fill, and again after a refill. Some cases go past the fixture to damage a trigger
 * set's tables, raise the stop flag or capture printed dumps.
 */
#include "rules/rule_sets/li_trigset_match.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "rules/rule_sets/li_constraints.h"
#include "rules/rule_sets/li_context.h"
#include "test_support.h"
#include "trigset_machine_fixture.h"

namespace {

using seqs = std::vector<std::vector<uint32_t>>;

constexpr uint32_t SM = LI_TOP_START_MATCH, EM = LI_TOP_END_MATCH, PP = LI_TOP_SET_PROG_POINTER;
constexpr uint32_t CONCEPT = LIT_PROGT_CONCEPT_SEQUENCE;

// Appends the rule end: program type 29, program label 10.
std::vector<uint32_t> rule(std::vector<uint32_t> body, uint32_t program = 10) {
  // Three labels close a path: the program pointer, the program type and the program label. The
  // last two show up in a record as the leading "29/10".
  body.insert(body.end(), {PP, CONCEPT, program});
  return body;
}

std::vector<std::string> repeat(const std::string& s, size_t n) { return std::vector<std::string>(n, s); }

// The phrase needs b right after a. In "a c b b a" both words occur, yet no a has b as its next
// word, so the second run must leave the list empty and not show the two records of the first.
TEST(TrigsetMachine, PhraseGivesOneRecordPerOccurrence) {
  capture_errors errors;
  machine_fixture f;
  f.fill("a b c a b a");
  uint32_t a = f.label("a"), b = f.label("b");
  f.run({rule({SM, a, b, EM})});
  EXPECT_EQ(f.records(), repeat("29/10:|", 2));  // "a b" at 0 and 3
  f.fill("a c b b a");
  a = f.label("a");
  b = f.label("b");
  f.run({rule({SM, a, b, EM})});
  EXPECT_TRUE(f.records().empty());
  EXPECT_TRUE(errors.empty());
}

// Memory is printed from the top, so 4001, pushed last, comes before 4000. The labels 300 and 301
// follow the program label in the path and come out as the parameters after the bar.
TEST(TrigsetMachine, RecordCarriesParametersAndMemoryTopFirst) {
  capture_errors errors;
  machine_fixture f;
  f.fill("a b");
  uint32_t a = f.label("a");
  f.run({{LI_TOP_PUSH_STACK, 4000, LI_TOP_PUSH_STACK, 4001, SM, a, EM, PP, CONCEPT, 10, 300, 301}});
  EXPECT_EQ(f.records(), (std::vector<std::string>{"29/10:4001,4000|300,301"}));
  EXPECT_TRUE(errors.empty());
}

// Two ways to have nothing to do: a zeroed set without states, and a rule set without a trigger
// set. The second call still returns 1, and matched_items stays at 0 because no pass went over the
// items.
TEST(TrigsetMachine, NoStatesOrNoTriggerSetRunsNoPass) {
  capture_errors errors;
  machine_fixture f;
  f.fill("a b");
  li_trigset empty{};
  match_li_trigset(f.state->first_list, f.t, f.rules, &empty, nullptr, f.state);
  EXPECT_EQ(f.state->first_list->record_count, 0u);
  EXPECT_EQ(match_trigsets_li(f.state, f.t, f.rules, nullptr), 1);  // the rule set has no trigger set
  EXPECT_EQ(f.state->first_list->record_count, 0u);
  EXPECT_EQ(f.state->matched_items, 0u);
  EXPECT_TRUE(errors.empty());
}

// Rows for one operator mostly differ in the text alone, so a wrong count points at the condition
// and not at the path. For DIST_2, b stands two words after a in "a c b" and four in "a c c c b";
// the first gives a record and the second none.
TEST(TrigsetMachine, OperatorGroupsThroughTheMachine) {
  struct row {
    const char* name;
    const char* text;
    std::vector<const char*> path;  // words become their labels; "#n" is the code or number n
    size_t records;
  } rows[] = {
      {"SENT same sentence", "a b. c", {"#23", "#2", "a", "#3", "#2", "b", "#3", "#24"}, 1},
      {"SENT other sentence", "a. b c", {"#23", "#2", "a", "#3", "#2", "b", "#3", "#24"}, 0},
      {"DIST_2 near", "a c b", {"#13", "#2", "#2", "a", "#3", "#2", "b", "#3", "#14"}, 1},
      {"DIST_2 far", "a c c c b", {"#13", "#2", "#2", "a", "#3", "#2", "b", "#3", "#14"}, 0},
      {"ORD in order", "a c b", {"#25", "#2", "a", "#3", "#2", "b", "#3", "#26"}, 1},
      {"ORD reversed", "b c a", {"#25", "#2", "a", "#3", "#2", "b", "#3", "#26"}, 0},
      // After END_ORDDIST neither its ORD nor its DIST part is left: a later c
      // before a and far from b still matches.
      {"ORDDIST pops both parts", "c a k b",
       {"#15", "#2", "#2", "a", "#3", "#2", "b", "#3", "#16", "#2", "c", "#3"}, 1},
      {"ORDDIST reversed", "b k a", {"#15", "#2", "#2", "a", "#3", "#2", "b", "#3", "#16"}, 0},
      {"NOT term absent", "a b", {"#11", "#2", "a", "#3", "#55", "#2", "n", "#3", "#56", "#12"}, 1},
      {"NOT term present", "a n", {"#11", "#2", "a", "#3", "#55", "#2", "n", "#3", "#56", "#12"}, 0},
      {"UNLESS condition absent", "a x b", {"#59", "#2", "c", "#3", "#2", "a", "#3", "#2", "b", "#3", "#60"}, 1},
      {"UNLESS condition in the gap", "a c b", {"#59", "#2", "c", "#3", "#2", "a", "#3", "#2", "b", "#3", "#60"}, 0},
      {"UNLESS condition outside", "c a b", {"#59", "#2", "c", "#3", "#2", "a", "#3", "#2", "b", "#3", "#60"}, 1},
      {"BEFORE", "a b", {"#51", "#2", "a", "#3", "#2", "b", "#3", "#52"}, 1},
      {"BEFORE reversed", "b a", {"#51", "#2", "a", "#3", "#2", "b", "#3", "#52"}, 0},
      {"REMOVE_ITEM skips its label", "a", {"#27", "#4000", "#2", "a", "#3"}, 1},
  };
  capture_errors errors;
  // A new fixture for each row keeps one row's items and labels out of the next.
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    machine_fixture f;
    f.fill(r.text);
    std::vector<uint32_t> path;
    // "#23" becomes the number 23 and "a" the label of the word a. A word the text lacks, such as
    // n in "a b", goes through f.label as well, so a negated term can name something absent.
    for (const char* p : r.path) path.push_back(p[0] == '#' ? (uint32_t)atoi(p + 1) : f.label(p));
    f.run({rule(path)});
    EXPECT_EQ(f.records().size(), r.records);
  }
  EXPECT_TRUE(errors.empty());
}

// Read the expected memory from its end to follow the pushes: 100000100 from START_PUSH, the item
// of a, the item of b, the argument label 5000, and 20 from EXPORT on top. Captures appear as item
// numbers and not as word labels, which is why the items are looked up first.
TEST(TrigsetMachine, ExportedCaptureOnTheMemoryStack) {
  capture_errors errors;
  machine_fixture f;
  f.fill("x a b");
  uint32_t a = f.label("a"), b = f.label("b");
  f.run({rule({SM, LI_TOP_START_PUSH, a, b, LI_TOP_END_PUSH, 5000, LI_TOP_EXPORT, EM})});
  // The second argument is the word's position: in "x a b", a stands at 1 and b at 2.
  uint32_t ia = f.item_at(a, 1), ib = f.item_at(b, 2);
  EXPECT_EQ(f.records(), (std::vector<std::string>{"29/10:20,5000," + std::to_string(ib) + "," + std::to_string(ia) +
                                                   ",100000100|"}));
  // Without EXPORT the argument label is the top.
  f.run({rule({SM, LI_TOP_START_PUSH, a, LI_TOP_END_PUSH, 5000, EM})});
  EXPECT_EQ(f.records(), (std::vector<std::string>{"29/10:5000," + std::to_string(ia) + ",100000100|"}));
  EXPECT_TRUE(errors.empty());
}

// Two successors times two ways on give four records: each copy of the node ends rule 10 through
// END_MATCH and rule 11 through b.
TEST(TrigsetMachine, ArgumentStateWithTwoWaysOnGivesTwoIdenticalSuccessors) {
  capture_errors errors;
  machine_fixture f;
  f.fill("a b");
  uint32_t a = f.label("a"), b = f.label("b");
  // After the argument label the state goes on by END_MATCH or by b: both
  // successors of END_PUSH are the same node, and each is explored.
  f.run({rule({SM, LI_TOP_START_PUSH, a, LI_TOP_END_PUSH, 5000, EM}, 10),
         rule({SM, LI_TOP_START_PUSH, a, LI_TOP_END_PUSH, 5000, b, EM}, 11)});
  std::vector<std::string> got = f.records();
  // Sorted because the check is about which records exist, while their order in the list follows
  // the order of the search.
  std::sort(got.begin(), got.end());
  std::string memory = "5000," + std::to_string(f.item_at(a, 0)) + ",100000100|";
  EXPECT_EQ(got, (std::vector<std::string>{"29/10:" + memory, "29/10:" + memory, "29/11:" + memory,
                                           "29/11:" + memory}));
  EXPECT_TRUE(errors.empty());
}

// Spans are given as first token and end token, the end one past the last word, so a covers 0 to
// 1. The label same has that span and matches; longer shares the start but ends at 2, and later
// starts at 1, so rules 12 and 13 give nothing.
TEST(TrigsetMachine, AlignedMatchesNeedTheSameFirstAndEndToken) {
  capture_errors errors;
  machine_fixture f;
  f.fill("a b c");
  uint32_t a = f.label("a"), same = f.label("same"), longer = f.label("longer"), later = f.label("later");
  f.add(same, 0, 1);
  f.add(longer, 0, 2);
  f.add(later, 1, 2);
  uint32_t AL = LI_TOP_START_ALIGNED, EA = LI_TOP_END_ALIGNED;
  f.run({rule({AL, SM, a, EM, SM, same, EM, EA}, 11), rule({AL, SM, a, EM, SM, longer, EM, EA}, 12),
         rule({AL, SM, a, EM, SM, later, EM, EA}, 13)});
  EXPECT_EQ(f.records(), (std::vector<std::string>{"29/11:|"}));
  EXPECT_TRUE(errors.empty());
}

// START_PUSH stands between START_MATCH and the second label here, and the alignment must still be
// checked. In "x a b", a covers 1 to 2: same has this span, while wide covers 0 to 2 and shares
// just the end, so rule 11 alone completes.
TEST(TrigsetMachine, CapturedSecondAlignedMatchAlsoStartsWithTheFirst) {
  capture_errors errors;
  machine_fixture f;
  f.fill("x a b");
  uint32_t a = f.label("a"), same = f.label("same"), wide = f.label("wide");
  // The item number is kept because the capture puts it in memory, between 100000100 and 5000.
  uint32_t s = f.add(same, 1, 2);
  f.add(wide, 0, 2);  // ends with a, starts before it
  uint32_t AL = LI_TOP_START_ALIGNED, EA = LI_TOP_END_ALIGNED, SP = LI_TOP_START_PUSH, EP = LI_TOP_END_PUSH;
  f.run({rule({AL, SM, a, EM, SM, SP, same, EP, 5000, EM, EA}, 11),
         rule({AL, SM, a, EM, SM, SP, wide, EP, 5000, EM, EA}, 12)});
  EXPECT_EQ(f.records(), (std::vector<std::string>{"29/11:5000," + std::to_string(s) + ",100000100|"}));
  EXPECT_TRUE(errors.empty());
}

// Sub-networks: state 0 calls the networks 5001 (a) and 5002 (b) and goes on
// with the rule end; each network returns through its tail.
seqs or_through_rtn(uint32_t a, uint32_t b) {
  // HEAD and TAIL carry the same network label, which ties a body to the START_RTN that calls it.
  // The calling paths hold nothing but the call and the rule end, so a record means that the
  // called network itself matched.
  return {{LI_TOP_CF_RTN_HEAD, 5001, SM, a, EM, LI_TOP_CF_RTN_TAIL, 5001},
          {LI_TOP_CF_RTN_HEAD, 5002, SM, b, EM, LI_TOP_CF_RTN_TAIL, 5002},
          rule({LI_TOP_START_RTN, 5001}), rule({LI_TOP_START_RTN, 5002})};
}

// The alternatives do not depend on word order: "b x a" satisfies both networks and gives two
// records, though b comes first. In "x b" the network for a finds nothing and the other still
// delivers its record.
TEST(TrigsetMachine, OrThroughSubNetworksFindsEachAlternative) {
  capture_errors errors;
  machine_fixture f;
  f.fill("b x a");
  uint32_t a = f.label("a"), b = f.label("b");
  f.run(or_through_rtn(a, b));
  EXPECT_EQ(f.records(), repeat("29/10:|", 2));
  f.fill("x b");
  a = f.label("a");
  b = f.label("b");
  f.run(or_through_rtn(a, b));
  EXPECT_EQ(f.records(), repeat("29/10:|", 1));
  EXPECT_TRUE(errors.empty());
}

// One call state with many sub-networks: the predictor node holds a pair for
// each, and expanding it stores a successor per pair, so the pair store grows
// while that node's own list is being read.
TEST(TrigsetMachine, ManySubNetworksFromOneStateAreAllFollowed) {
  capture_errors errors;
  machine_fixture f;
  constexpr uint32_t networks = 60;
  std::string text;
  // Builds distinct words from two base-26 letters: 0 is "waa", 27 is "wbb" and 59 is "wch". As no
  // word repeats, each network can match once, and the expected count equals the number of
  // networks.
  auto word = [](uint32_t i) { return std::string{'w', char('a' + i / 26), char('a' + i % 26)}; };
  for (uint32_t i = 0; i < networks; i++) text += word(i) + " ";
  f.fill(text.c_str());
  seqs rules;
  for (uint32_t i = 0; i < networks; i++) {
    // Network labels run from 5001 to 5060, and each network adds two paths: its own body and the
    // rule that calls it.
    uint32_t id = 5001 + i;
    rules.push_back({LI_TOP_CF_RTN_HEAD, id, SM, f.label(word(i).c_str()), EM, LI_TOP_CF_RTN_TAIL, id});
    rules.push_back(rule({LI_TOP_START_RTN, id}));
  }
  f.run(rules);
  EXPECT_EQ(f.records(), repeat("29/10:|", networks));
  EXPECT_TRUE(errors.empty());
}

// An error report does not end the run. After the pop of an empty stack the path still finishes,
// and a tail without its label leaves the other path unharmed, so both rows keep one record. The
// call to 5001 finds just 5002 among the heads, so its rule cannot go on and gives none.
TEST(TrigsetMachine, ReportsCarryOnAndTheRunEndsNormally) {
  capture_errors errors;
  machine_fixture f;
  f.fill("a b");
  uint32_t a = f.label("a");
  struct row {
    const char* name;
    seqs paths;
    std::string message;
    size_t records;
  } rows[] = {
      {"pop of an empty constraint stack", {rule({LI_TOP_END_DIST, SM, a, EM})}, "pop an empty constraint stack", 1},
      {"tail without a network label", {{LI_TOP_CF_RTN_TAIL}, rule({SM, a, EM})}, "[1347] Incorrect internal", 1},
      {"called network missing from the head state",
       {{LI_TOP_CF_RTN_HEAD, 5002, SM, a, EM, LI_TOP_CF_RTN_TAIL, 5002}, rule({LI_TOP_START_RTN, 5001})},
       "[3244] Missing rec", 0},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    // One fixture and one collector serve all rows, so old messages must go first: errors[0] below
    // has to be this row's.
    errors.clear();
    f.run(r.paths);
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors[0], (std::pair<uint32_t, std::string>{ERR_ERROR, r.message}));
    EXPECT_EQ(f.records().size(), r.records);
  }
  // A predictor asked for at a state that calls nothing.
  errors.clear();
  // applies_predictor is called directly here, outside a run, so the store and the builder have to
  // be prepared by hand.
  f.open_store();
  li_trigset* set = trigset_of_sequences({rule({SM, a, EM})});
  reset_trigset_node(&f.builder);
  // State 0 leaves by START_MATCH alone. The call still returns 1; the report carries the news.
  EXPECT_EQ(applies_predictor(&f.builder, &f.store, 0, 0, 0, set, f.state), 1);
  ASSERT_FALSE(errors.empty());
  EXPECT_EQ(errors[0].second, "[3243] Incorrect LI in match_li");
  free_li_trigset(set, 0);
}

// The set keeps its transitions twice: in cells found by base plus label, and in a list of (label,
// target) pairs per state. The test damages the cells alone, so the consistency check has a
// disagreement to report and the run shows which copy it follows.
TEST(TrigsetMachine, CorruptedTableIsReportedAndStillRuns) {
  capture_errors errors;
  machine_fixture f;
  f.fill("a b a");
  uint32_t a = f.label("a"), b = f.label("b");
  li_trigset* set = trigset_of_sequences({rule({SM, a, b, EM}), rule({SM, b, EM}, 11)});
  ASSERT_NE(set, nullptr);
  // State 0's only transition is START_MATCH: send it elsewhere, and hide b's cell.
  uint32_t cell = set->bases[0] + SM;
  set->next[cell] = (int32_t)(set->nb_states - 1);
  // The real target is read from the pair list, since the cell now names the last state. In a
  // pair, offset 0 is the label and offset 1 the target.
  int32_t s1 = (int32_t)set->list[set->first_trans[0] + 1];
  for (uint32_t i = 0; i < set->trans_counts[s1]; i++) {
    uint32_t label = set->list[set->first_trans[s1] + 2 * i];
    if (label == b) set->check[set->bases[s1] + label] = 0;
  }
  // Each kind of damage yields its own message: the changed target of state 0, then the hidden
  // cell for b.
  EXPECT_EQ(check_consistency_li_trigset(set), 1);
  std::vector<std::string> texts;
  for (size_t i = 0; i < errors.size(); i++) texts.push_back(errors[i].second);
  EXPECT_EQ(texts, (std::vector<std::string>{"Incompatible arrival state", "Incompatible set of transitions"}));
  match_li_trigset(f.state->first_list, f.t, f.rules, set, nullptr, f.state);
  // "a b" at 0 gives rule 10 its record and the b at 1 gives rule 11 its own.
  EXPECT_EQ(f.state->first_list->record_count, 2u);  // the cursors follow the transition list
  free_li_trigset(set, 0);
}

// With the flag already up, neither run stores a record. Two runs are made, yet the time-out text
// is expected in the message buffer just once.
TEST(TrigsetMachine, StopFlagBeforeTheRun) {
  capture_errors errors;
  machine_fixture f;
  f.fill("a b a");
  uint32_t a = f.label("a");
  f.state->stop = 1;
  f.run({rule({SM, a, EM})});
  f.run({rule({SM, a, EM})});
  EXPECT_EQ(f.state->first_list->record_count, 0u);
  EXPECT_EQ(std::string(f.state->message->buf, f.state->message->len), " matching timed out. ");
  EXPECT_TRUE(errors.empty());
}

// Raises the stop flag from another thread the first time the run reports something.
li_match_state* g_stop_target = nullptr;
// The target is cleared before the thread starts, so later reports return at once. The join makes
// the store happen before the handler returns, which is why a relaxed store is enough for the
// machine to find the flag up when it goes on.
void stop_from_other_thread(uint32_t, const char*) {
  if (!g_stop_target) return;
  li_match_state* s = g_stop_target;
  g_stop_target = nullptr;
  std::thread raiser([s] { std::atomic_ref<uint32_t>(s->stop).store(1, std::memory_order_relaxed); });
  raiser.join();
}

// Rule 10 stores its record after the first a, then rule 11's END_DIST finds no constraint to pop
// and reports. The handler raises the flag inside that report, so the search ends before rule 11
// reaches its rule end.
TEST(TrigsetMachine, StopRaisedDuringTheRunKeepsItsRecords) {
  machine_fixture f;
  f.fill("a a a");
  uint32_t a = f.label("a");
  // After each a: a record (label 7 comes first), then a constraint pop that
  // reports. Three a's would give six records.
  seqs paths = {rule({SM, a, EM}, 10), rule({SM, a, EM, LI_TOP_END_DIST}, 11)};
  g_stop_target = f.state;
  set_error_handler(stop_from_other_thread);
  f.run(paths);
  // Put back before the checks, so that the handler does not outlast the run it was made for.
  restore_default_error_handler();
  EXPECT_EQ(f.records(), (std::vector<std::string>{"29/10:|"}));
  EXPECT_EQ(std::string(f.state->message->buf, f.state->message->len), " matching timed out. ");
}

// Label n gets n + 1 items, from one for "one" to six for "six". The message takes the five
// largest counts, 6 down to 2, so "one" is left out; the seven words of the text are not named
// either.
TEST(TrigsetMachine, TimeoutNamesTheBusiestConcepts) {
  machine_fixture f;
  f.fill("a b c d e f g");
  const char* names[] = {"one", "two", "three", "four", "five", "six"};
  for (uint32_t n = 0; n < 6; n++) {
    uint32_t label = f.label(names[n]);
    for (uint32_t k = 0; k <= n; k++) f.add(label, k, k + 1);
  }
  report_timeout_li_match_state(f.state, f.t);
  EXPECT_EQ(std::string(f.state->message->buf, f.state->message->len),
            " matching timed out.  concepts six, five, four, three, two might need to be reviewed.");
}

// Equal counts keep the labels' order, and a label that only ties the fifth
// does not take its place.
TEST(TrigsetMachine, TimeoutTiesKeepTheLabelOrder) {
  machine_fixture f;
  f.fill("a b c d e f g");
  const char* names[] = {"alpha", "beta", "gamma", "delta", "epsilon", "zeta"};
  // Beta and gamma tie at two; delta, epsilon and zeta tie at one. After alpha, beta and gamma two
  // places remain, which delta and epsilon take, so zeta is dropped.
  const uint32_t counts[] = {3, 2, 2, 1, 1, 1};
  for (uint32_t n = 0; n < 6; n++) {
    uint32_t label = f.label(names[n]);
    for (uint32_t k = 0; k < counts[n]; k++) f.add(label, k, k + 1);
  }
  report_timeout_li_match_state(f.state, f.t);
  EXPECT_EQ(std::string(f.state->message->buf, f.state->message->len),
            " matching timed out.  concepts alpha, beta, gamma, delta, epsilon might need to be reviewed.");
}

// The path accepts an a only inside field 1. Three settings are tried: field spans given, the
// context's field switch off, and the spans taken away so that the text's current field decides.
TEST(TrigsetMachine, FieldRestrictedMatchStart) {
  capture_errors errors;
  machine_fixture f;
  f.fill("a b a b");  // the second a is at bytes 4-4
  uint32_t a = f.label("a");
  // Table 0 holds byte ranges as first and last pairs, table 1 the index in table 0 where a
  // field's ranges begin, and table 2 how many it has. For field 1 this reads index 2, one range,
  // bytes 3 to 5, which contains the a at byte 4 and not the one at 0.
  for (int i = 0; i < 3; i++) f.t->field_tables[i] = new_int_array(4);
  set_int_array(f.t->field_tables[0], 0, 0);  // field 0: bytes 0-0
  set_int_array(f.t->field_tables[0], 1, 0);
  set_int_array(f.t->field_tables[0], 2, 3);  // field 1: bytes 3-5
  set_int_array(f.t->field_tables[0], 3, 5);
  set_int_array(f.t->field_tables[1], 0, 0);
  set_int_array(f.t->field_tables[1], 1, 2);
  set_int_array(f.t->field_tables[2], 0, 1);
  set_int_array(f.t->field_tables[2], 1, 1);
  f.t->field_count = 2;
  li_context* context = new_li_context();
  set_field_switch_li_context(context, 1);
  // The 4000 pushed before the match stays at the bottom of the memory, below the capture. The 1
  // after START_FIELD is the field number; it leaves nothing in memory.
  seqs paths = {{LI_TOP_PUSH_STACK, 4000, SM, LI_START_FIELD, 1, LI_TOP_START_PUSH, a, LI_TOP_END_PUSH, 5000, EM, PP,
                 CONCEPT, 10}};
  f.run(paths, context);
  uint32_t second = f.item_at(a, 2);
  EXPECT_EQ(f.records(), (std::vector<std::string>{"29/10:5000," + std::to_string(second) + ",100000100,4000|"}));
  // With the switch off the field label is not a field: nothing matches it.
  set_field_switch_li_context(context, 0);
  f.run(paths, context);
  EXPECT_TRUE(f.records().empty());
  // Without field spans the field is compared with the text's current one.
  set_field_switch_li_context(context, 1);
  f.t->field_count = 0;
  f.t->default_fields = 1;
  f.run(paths, context);
  // Field 1 now stands for the whole text, so both a's pass.
  EXPECT_EQ(f.records().size(), 2u);
  free_li_context(context, 0);
  EXPECT_TRUE(errors.empty());
}

// The path has no rule end, so what counts here is the printed text and not the records.
TEST(TrigsetMachine, TrigsetDumpAndDebugPass) {
  capture_errors errors;
  machine_fixture f;
  f.fill("a b");
  uint32_t a = f.label("a");
  li_trigset* set = trigset_of_sequences({{SM, a}});
  testing::internal::CaptureStdout();
  dump_li_trigset(set, f.rules);
  std::string out = testing::internal::GetCapturedStdout();
  // The word label has no text in the rule set's own alphabet.
  EXPECT_EQ(out, "TRIGSET 3 states\n[0,0(out=1)]:-  #code2(2) -> 1,\n[1,0(out=1)]:-  (" + std::to_string(a) +
                     ") -> 2,\n[2,1(out=0)]:\n");
  // A debug rule set prints its trigger set before the pass, then its nodes.
  f.rules->nb_levels = 1;
  f.rules->levels = &set;
  f.rules->nb_debug_names = 1;
  testing::internal::CaptureStdout();
  EXPECT_EQ(match_trigsets_li(f.state, f.t, f.rules, nullptr), 1);
  out = testing::internal::GetCapturedStdout();
  // rfind with position 0 can match only at the very start, so this checks that the dump opens the
  // output.
  EXPECT_EQ(out.rfind("TRIGSET 3 states\n", 0), 0u);
  // store_trigset_node prints this separator and heading when it stores a node of a debug run.
  EXPECT_NE(out.find("==========================================>\nnode_id:"), std::string::npos);
  EXPECT_EQ(f.state->matched_items, f.t->item_count);
  // Nothing new since: no second pass.
  testing::internal::CaptureStdout();
  match_trigsets_li(f.state, f.t, f.rules, nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  // The set was lent to the rule set and is freed below, so it is taken out first; otherwise the
  // rule set would keep a pointer to freed memory.
  f.rules->nb_levels = 0;
  f.rules->levels = nullptr;
  f.rules->nb_debug_names = 0;
  free_li_trigset(set, 0);
  EXPECT_TRUE(errors.empty());
}

}  // namespace
