// Categorizers as a host uses them: assembled over a compiled rule set,
// saved, loaded and run through the entry table; scores, thresholds, ranking
// and the result's accessors.
#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "counting_hooks.h"
#include "entry_fixture.h"
#include "containers/hash/hash_string.h"
#include "containers/static_hash/static_hash_string.h"
#include "memory/mem/mem.h"
#include "base/array/float_array.h"
#include "base/dstrings/d_strings.h"
#include "base/runtime/wrappers.h"
#include "base/static_tables/static_d_strings.h"
#include "base/stream/stream.h"
#include "categorize/categorizer/mcatobj.h"
#include "categorize/categorizer/mcatobj_record.h"
#include "categorize/categorizer/mcatobj_result.h"
#include "categorize/categorizer/mcatobj_test_rig.h"
#include "categorize/rule_match/mcat_context.h"
#include "categorize/rule_match/mcat_fields.h"
#include "categorize/rule_match/mcatrules.h"
#include "termlookup/classifier/classifier.h"
#include "termlookup/clmatcher/clmatcher.h"
#include "termlookup/huf_hash_string/huf_hash_string.h"
#include "scratch_dir.h"
#include "test_support.h"

namespace {

// Slot 764 answers this for a rank past the count, and slot 793 for an index past the listed
// rules. It fits in a signed 32-bit int, so tests can compare it as either type.
constexpr uint32_t ABSENT = 100000000;

// The caller supplies the slot's whole signature as F. Argument order differs between slots: 764,
// 770 and 774 take the rank first, while 793, 811 and 815 take the result first.
template <typename F>
F op(uint32_t n) {
  return slot_fn<F>(n);
}

using categorize_fn = uint32_t (*)(mcatobj_result*, const char*, mcatobj*, mcatobj_context*, mcatobj_engine*);
using document_fn = uint32_t (*)(mcatobj_result*, mcatobj_input*, mcatobj*, mcatobj_context*, mcatobj_engine*);
using name_fn = const char* (*)(uint32_t, mcatobj_result*);

const char* name_at(mcatobj_result* r, uint32_t rank) { return op<name_fn>(772)(rank, r); }
// Building a std::string from a null pointer is undefined, so a missing name becomes "(null)" and
// shows up as an ordinary mismatch.
std::string str(const char* s) { return s ? s : "(null)"; }

// Categorizes text through slot 816; the ranked names.
std::vector<std::string> ranked(mcat_test::rig& g, const char* text) {
  uint32_t n = op<categorize_fn>(816)(g.result, text, g.m, g.context, g.engine);
  std::vector<std::string> out;
  // Each name is copied into a std::string, so the list stays valid when the same result is used
  // for another run.
  for (uint32_t i = 0; i < n; i++) out.push_back(str(name_at(g.result, i)));
  return out;
}

// Saves through 800, loads through 757, then runs the loaded categorizer in both the plain form
// (816) and the document form (814), which must agree on name, id and score.
TEST(McatobjCategorize, SavedLoadedAndRunThroughTheTable) {
  capture_errors errors;
  mcat_test::rig built("Sports:(OR,\"ball\",\"goal\")\nGames:(OR,\"chess\",\"cards\")\n", {{7, "Sports"}, {9, "Games"}});
  ASSERT_NE(nullptr, built.m);
  std::string path = built.dir.file("cat.bin");
  FILE* f = open_stream(path.c_str(), "wb");
  op<void (*)(FILE*, mcatobj*)>(800)(f, built.m);
  // Closing flushes the buffered bytes. Slot 757 reopens the file by path, so a load before this
  // could see a short file.
  fclose(f);
  mcatobj* loaded = op<mcatobj* (*)(const char*)>(757)(path.c_str());
  ASSERT_NE(nullptr, loaded);
  // The runs below take built.m, so the loaded categorizer has to replace the assembled one, or
  // they would say nothing about what came back from disk.
  built.swap_categorizer(loaded);

  // Mode 2 computes real scores and accepted flags; mode 0 would list score 0.0, and the check for
  // a positive score would fail.
  op<void (*)(mcatobj_context*, uint32_t)>(722)(built.context, 2);
  // The text holds both Sports terms and neither Games term, so exactly one entry is expected.
  uint32_t n = op<categorize_fn>(816)(built.result, "The ball hit the goal", built.m, built.context, built.engine);
  ASSERT_EQ(1u, n);
  EXPECT_EQ("Sports", str(name_at(built.result, 0)));
  EXPECT_EQ(7, (op<int32_t (*)(uint32_t, mcatobj_result*)>(764)(0, built.result)));
  // Kept so that the document form can be held to the identical value further down.
  float score = op<float (*)(uint32_t, mcatobj_result*)>(770)(0, built.result);
  EXPECT_GT(score, 0.0f);
  EXPECT_EQ(1, (op<int32_t (*)(uint32_t, mcatobj_result*)>(774)(0, built.result)));
  EXPECT_EQ(1u, (op<uint32_t (*)(mcatobj_result*)>(819)(built.result)));  // shared count body
  // "ball" and "goal" both hit for entry 0, hence at least 2.
  EXPECT_GE((op<uint32_t (*)(mcatobj_result*, uint32_t)>(815)(built.result, 0)), 2u);

  // The same through the document form over the engine's input.
  mcatobj_input* in = op<mcatobj_input* (*)(mcatobj_engine*)>(747)(built.engine);
  op<int32_t (*)(mcatobj_input*, const char*)>(781)(in, "The ball hit the goal");
  op<void (*)(mcatobj_input*, const char*)>(783)(in, "text");
  ASSERT_EQ(1u, op<document_fn>(814)(built.result, in, built.m, built.context, built.engine));
  EXPECT_EQ("Sports", str(name_at(built.result, 0)));
  EXPECT_EQ(7, (op<int32_t (*)(uint32_t, mcatobj_result*)>(764)(0, built.result)));
  // Exact float equality is intended: the same text and categorizer must give the same score
  // whichever form is called.
  EXPECT_EQ(score, (op<float (*)(uint32_t, mcatobj_result*)>(770)(0, built.result)));
  // The streamed part is evaluated only when the check fails, so errors[0] is not touched while
  // the list is empty.
  EXPECT_TRUE(errors.empty()) << errors[0].second;
}

// Prior weights decide the scores (multipliers 0), so the cascade and the
// ranking see exactly the values each case sets.
struct cascade_case {
  // Goes to SCOPED_TRACE, so a failure names its case.
  const char* name;
  float prior0, prior1;           // Sports, Games
  // Looked at first; 0 means the category has no threshold of its own and the context cutoff is
  // tried next.
  float category_threshold;       // both categories
  // Second in the cascade; 0 passes the decision on to default_threshold.
  float context_cutoff;
  float default_threshold;
  // With 1, rejected entries are dropped from the result; with 0, they stay and carry accepted 0.
  uint32_t use_cutoff;
  // Both lists are in rank order, so expect_accepted[i] belongs to expect_ranked[i].
  std::vector<std::string> expect_ranked;
  std::vector<int32_t> expect_accepted;
};

TEST(McatobjCategorize, ThresholdCascadeAndRanking) {
  const float nan = NAN;
  // In the first case the cutoff is 0.5: Sports at 0.5 passes and Games at 0.4 fails, though both
  // would pass the default 0.3. In the third, the category's 0.45 rejects Games even though the
  // cutoff and the default are both 0.1. The not-a-number score survives a threshold of 0.9
  // because any ordered comparison with it is false, so it never counts as below.
  const cascade_case cases[] = {
      {"context cutoff wins over the default; equal is accepted", 0.5f, 0.4f, 0, 0.5f, 0.3f, 0,
       {"Sports", "Games"}, {1, 0}},
      {"the default once the context has none", 0.5f, 0.4f, 0, 0, 0.3f, 0, {"Sports", "Games"}, {1, 1}},
      {"the category's own threshold first", 0.5f, 0.4f, 0.45f, 0.1f, 0.1f, 0, {"Sports", "Games"}, {1, 0}},
      {"not-a-number is accepted", nan, 0.4f, 0, 0, 0.9f, 1, {"Sports"}, {1}},
      {"use-cutoff keeps accepted ones only", 0.5f, 0.4f, 0, 0, 0.45f, 1, {"Sports"}, {1}},
      {"use-cutoff with every entry rejected", 0.5f, 0.4f, 0, 0, 0.9f, 1, {}, {}},
      {"higher score ranks first", 0.2f, 0.7f, 0, 0, 0.1f, 0, {"Games", "Sports"}, {1, 1}},
  };
  // The rig is rebuilt for each case, so no threshold, cutoff or mode carries over from the case
  // before.
  for (const cascade_case& c : cases) {
    SCOPED_TRACE(c.name);
    capture_errors errors;
    // Both rules match the same word, so both categories are candidates in each case and only the
    // numbers decide the outcome.
    mcat_test::rig g("Sports:(OR,\"ball\")\nGames:(OR,\"ball\")\n", {{7, "Sports"}, {9, "Games"}});
    ASSERT_NE(nullptr, g.m);
    g.set_weights(1.0f, {c.prior0, c.prior1}, {0, 0});
    g.set_thresholds(c.default_threshold, {c.category_threshold, c.category_threshold});
    g.context->default_cutoff = c.context_cutoff;
    op<void (*)(void*, uint32_t)>(725)(g.context, c.use_cutoff);
    op<void (*)(mcatobj_context*, uint32_t)>(722)(g.context, 2);
    // This call fills g.result, so it has to come before the loop that reads the accepted flags.
    EXPECT_EQ(c.expect_ranked, ranked(g, "a ball"));
    std::vector<int32_t> accepted;
    // The count is taken after dropping, so a case with use_cutoff 1 yields fewer flags, down to
    // an empty list when both entries are rejected.
    for (uint32_t i = 0; i < g.result->count; i++)
      accepted.push_back(op<int32_t (*)(uint32_t, mcatobj_result*)>(774)(i, g.result));
    EXPECT_EQ(c.expect_accepted, accepted);
    EXPECT_TRUE(errors.empty());
  }
}

TEST(McatobjCategorize, HiddenCategoryIsNeverReported) {
  capture_errors errors;
  mcat_test::rig g("Sports:(OR,\"ball\")\nGames:(OR,\"ball\")\n", {{7, "Sports"}, {9, "Games"}});
  g.set_weights(1.0f, {0.9f, 0.4f}, {0, 0});
  op<void (*)(mcatobj_context*, uint32_t)>(722)(g.context, 2);
  // A first run with nothing hidden shows which rule is listed first; the test does not assume an
  // order.
  ASSERT_EQ(2u, op<categorize_fn>(816)(g.result, "ball", g.m, g.context, g.engine));
  // Hide the category of the first listed rule, whatever its score.
  uint32_t first = op<uint32_t (*)(mcatobj_result*, uint32_t)>(793)(g.result, 0);
  // One flag per category in rule order, with exactly one set. If first is 0 this gives {1, 0},
  // which hides Sports and leaves Games.
  g.set_hidden({first == 0 ? 1u : 0u, first == 1 ? 1u : 0u});
  ASSERT_EQ(1u, op<categorize_fn>(816)(g.result, "ball", g.m, g.context, g.engine));
  EXPECT_EQ(first == 0 ? "Games" : "Sports", str(name_at(g.result, 0)));
  // Entry 0 came from listed rule 1: entry and listed indexes differ.
  EXPECT_EQ(2u, (op<uint32_t (*)(mcatobj_result*)>(809)(g.result)));
  // With two rules, 1 - first is the other one. Hiding a category removes its entry but leaves the
  // listed rules and their order alone.
  EXPECT_EQ(1u - first, (op<uint32_t (*)(mcatobj_result*, uint32_t)>(793)(g.result, 1)));
  // Only indexes 0 and 1 are listed, so 2 is the first one out of range.
  EXPECT_EQ(ABSENT, (op<uint32_t (*)(mcatobj_result*, uint32_t)>(793)(g.result, 2)));
  EXPECT_EQ(g.result->rules, (op<mcat_result* (*)(mcatobj_result*)>(808)(g.result)));
  // Slot 796 takes a listed index, not a rank: the one remaining entry has rank 0, but its score
  // sits at listed index 1.
  EXPECT_EQ(get_listed_score_mcatobj_result(g.result, 1), (op<float (*)(mcatobj_result*, uint32_t)>(796)(g.result, 1)));
  EXPECT_TRUE(errors.empty());
}

TEST(McatobjCategorize, EqualScoresPutTheSecondEntryFirst) {
  capture_errors errors;
  mcat_test::rig g("Sports:(OR,\"ball\")\nGames:(OR,\"ball\")\n", {{7, "Sports"}, {9, "Games"}});
  // Equal priors with zero multipliers give an exact tie, so the order comes from the tie handling
  // alone.
  g.set_weights(1.0f, {0.5f, 0.5f}, {0, 0});
  op<void (*)(mcatobj_context*, uint32_t)>(722)(g.context, 2);
  ASSERT_EQ(2u, op<categorize_fn>(816)(g.result, "ball", g.m, g.context, g.engine));
  // Rank 0 is the entry made from listed rule 1.
  uint32_t second = op<uint32_t (*)(mcatobj_result*, uint32_t)>(793)(g.result, 1);
  // The expected name is derived from the listed order, so the check holds whichever rule the
  // matcher lists first.
  EXPECT_EQ(second == 0 ? "Sports" : "Games", str(name_at(g.result, 0)));
}

TEST(McatobjCategorize, WithoutWeightsMatchOrderAndModeZero) {
  capture_errors errors;
  mcat_test::rig g("Sports:(OR,\"ball\")\nGames:(OR,\"ball\")\n", {{7, "Sports"}, {9, "Games"}});
  // No set_weights call is made in this test. The default of 100 is there to reject both entries,
  // so accepted 0 below shows that the threshold was really applied.
  g.set_thresholds(100.0f, {0, 0});
  op<void (*)(void*, uint32_t)>(725)(g.context, 1);
  op<void (*)(mcatobj_context*, uint32_t)>(722)(g.context, 2);
  // No weights: match order, nothing dropped even with the cutoff asked for;
  // the accepted flags are still computed.
  ASSERT_EQ(2u, op<categorize_fn>(816)(g.result, "ball", g.m, g.context, g.engine));
  for (uint32_t i = 0; i < 2; i++) {
    uint32_t rule = op<uint32_t (*)(mcatobj_result*, uint32_t)>(793)(g.result, i);
    // Entry i must come from listed rule i, which is what match order means here.
    EXPECT_EQ(rule == 0 ? "Sports" : "Games", str(name_at(g.result, i)));
    EXPECT_EQ(0, (op<int32_t (*)(uint32_t, mcatobj_result*)>(774)(i, g.result)));
  }
  // Mode 0 lists ids and names with score 0.0 and accepted 1.
  op<void (*)(mcatobj_context*, uint32_t)>(722)(g.context, 0);
  ASSERT_EQ(2u, op<categorize_fn>(816)(g.result, "ball", g.m, g.context, g.engine));
  for (uint32_t i = 0; i < 2; i++) {
    EXPECT_EQ(0.0f, (op<float (*)(uint32_t, mcatobj_result*)>(770)(i, g.result)));
    // The threshold of 100 is still set, so accepted 1 shows that mode 0 does not consult it.
    EXPECT_EQ(1, (op<int32_t (*)(uint32_t, mcatobj_result*)>(774)(i, g.result)));
    EXPECT_NE(ABSENT, (uint32_t)(op<int32_t (*)(uint32_t, mcatobj_result*)>(764)(i, g.result)));
  }
}

TEST(McatobjCategorize, MetadataOnlyThroughTheDocumentForm) {
  capture_errors errors;
  mcat_test::rig g("Sports:(OR,\"ball\")\nGames:(OR,\"chess\")\n", {{7, "Sports"}, {9, "Games"}});
  // Table rows follow category order: row 0 is Sports, row 1 is Games.
  g.m->description = g.table({"About sports", "About games"});
  g.m->metadata[3] = g.table({"", "Ann"});  // Author: empty for Sports
  g.m->rule_status = g.table({"live", "draft"});
  op<void (*)(mcatobj_context*, uint32_t)>(722)(g.context, 2);
  ASSERT_EQ(1u, op<categorize_fn>(816)(g.result, "ball", g.m, g.context, g.engine));
  // The tables are already in place, yet the plain form leaves description and status null.
  // Callers who need them must use slot 814.
  EXPECT_EQ(nullptr, (op<name_fn>(767)(0, g.result)));
  EXPECT_EQ(nullptr, (op<name_fn>(771)(0, g.result)));

  mcatobj_input* in = op<mcatobj_input* (*)(mcatobj_engine*)>(747)(g.engine);
  set_text_mcatobj_input(in, "ball");
  set_format_mcatobj_input(in, "text");
  ASSERT_EQ(1u, op<document_fn>(814)(g.result, in, g.m, g.context, g.engine));
  EXPECT_EQ("About sports", str(op<name_fn>(767)(0, g.result)));
  EXPECT_EQ("live", str(op<name_fn>(771)(0, g.result)));
  EXPECT_EQ(nullptr, (op<name_fn>(763)(0, g.result)));  // an empty string reads as none
  // No tables were set for these fields, so they read as null even in the document form. The slot
  // number is streamed to tell which one failed.
  for (uint32_t s : {773u, 765u, 769u, 766u, 768u}) EXPECT_EQ(nullptr, (op<name_fn>(s)(0, g.result))) << s;
}

TEST(McatobjCategorize, AccessorsBeyondTheCount) {
  capture_errors errors;
  mcat_test::rig g("Sports:(OR,\"ball\")\n", {{7, "Sports"}});
  op<void (*)(mcatobj_context*, uint32_t)>(722)(g.context, 2);
  // Set before the run, because the term accessors below read what that run left in the result.
  set_record_terms_mcatrules_context(g.context->rules, 1);
  ASSERT_EQ(1u, op<categorize_fn>(816)(g.result, "ball ball", g.m, g.context, g.engine));
  EXPECT_EQ(g.result->rules, (op<mcat_result* (*)(mcatobj_result*)>(808)(g.result)));
  // This rule set has no replacement matcher, so there is no rewritten text to return.
  EXPECT_EQ(nullptr, (op<const char* (*)(mcatobj_result*)>(810)(g.result)));
  EXPECT_EQ(nullptr, (op<const char* (*)(mcatobj_result*, uint32_t, uint32_t)>(813)(g.result, 0, 0)));
  // Seeded with 9 so that a slot which writes nothing cannot pass for one that writes 0.
  uint32_t a = 9, b = 9;
  op<void (*)(uint32_t*, uint32_t*, uint32_t, uint32_t, mcatobj_result*)>(805)(&a, &b, 0, 0, g.result);
  EXPECT_EQ(0u, a);
  // The end position is inclusive: the first "ball" covers characters 0 to 3.
  EXPECT_EQ(3u, b);
  EXPECT_GE((op<uint32_t (*)(mcatobj_result*, uint32_t)>(811)(g.result, 0)), 1u);
  EXPECT_EQ(0, (op<int32_t (*)(mcatobj_result*, uint32_t, uint32_t)>(812)(g.result, 0, 0)));

  // No term matches, so the count is 0 and rank 0 is as far out of range as rank 5.
  ASSERT_EQ(0u, op<categorize_fn>(816)(g.result, "nothing here", g.m, g.context, g.engine));
  for (uint32_t rank : {0u, 5u}) {
    EXPECT_EQ(nullptr, name_at(g.result, rank));
    EXPECT_EQ((int32_t)ABSENT, (op<int32_t (*)(uint32_t, mcatobj_result*)>(764)(rank, g.result)));
    // A rank past the count still reads as accepted, so this flag alone does not prove that an
    // entry exists; check the count or the id.
    EXPECT_EQ(1, (op<int32_t (*)(uint32_t, mcatobj_result*)>(774)(rank, g.result)));
    EXPECT_EQ(0.0f, (op<float (*)(uint32_t, mcatobj_result*)>(770)(rank, g.result)));
    EXPECT_EQ(0u, (op<uint32_t (*)(mcatobj_result*, uint32_t)>(815)(g.result, rank)));
    EXPECT_EQ(0u, (op<uint32_t (*)(mcatobj_result*, uint32_t)>(811)(g.result, rank)));
    // -1 marks a missing entry, since 0 is a valid answer, as seen above for entry 0.
    EXPECT_EQ(-1, (op<int32_t (*)(mcatobj_result*, uint32_t, uint32_t)>(812)(g.result, rank, 0)));
    a = b = 9;
    op<void (*)(uint32_t*, uint32_t*, uint32_t, uint32_t, mcatobj_result*)>(805)(&a, &b, rank, 0, g.result);
    EXPECT_EQ(0u, a + b);
  }
  op<void (*)(mcatobj_result*)>(807)(g.result);
  // The result is read again after 807, so that call has to leave the object itself usable.
  EXPECT_EQ(0u, (op<uint32_t (*)(mcatobj_result*)>(809)(g.result)));
}

// A rule set with a replacement matcher rewrites the document before its
// terms are matched; the rewritten text is the result's until the next
// categorize, and a document with nothing to replace has none.
TEST(McatobjCategorize, RewrittenTextBelongsToItsOwnDocument) {
  capture_errors errors;
  mcat_test::rig g("Sports:(OR,\"ball\",\"club\")\n", {{7, "Sports"}});
  ASSERT_NE(nullptr, g.m);
  set_verbose_huf_hash_string(0);
  std::string path = g.dir.write("replace", "bat,club\n");
  // The line "bat,club" is split at the comma: "bat" is the text to find and "club" what replaces
  // it.
  classifier* c = scan_info_in_filename_for_string(path.c_str(), '/', ',', 1);
  ASSERT_NE(nullptr, c);
  g.m->rules->replacement = new_clmatcher(nullptr, c, nullptr);
  ASSERT_NE(nullptr, g.m->rules->replacement);
  auto rewritten = op<const char* (*)(mcatobj_result*)>(810);
  op<void (*)(mcatobj_context*, uint32_t)>(722)(g.context, 2);
  // "bat" is not a term of the rule, so a match is possible only if the rewrite to "club" happened
  // before matching.
  ASSERT_EQ(1u, op<categorize_fn>(816)(g.result, "a bat here", g.m, g.context, g.engine));
  EXPECT_EQ("a club here", str(rewritten(g.result)));
  // "ball" matches without any rewriting, so null here shows that the text of the previous run was
  // dropped.
  ASSERT_EQ(1u, op<categorize_fn>(816)(g.result, "a ball there", g.m, g.context, g.engine));
  EXPECT_EQ(nullptr, rewritten(g.result));
  EXPECT_EQ(nullptr, rewritten(nullptr));
  EXPECT_TRUE(errors.empty()) << errors[0].second;
}

TEST(McatobjCategorize, AnchoredTermsMatchThroughThePlainForm) {
  capture_errors errors;
  mcat_test::rig g("Start:(OR,\"qzancqz ball\")\n", {{3, "Start"}});
  // The first marker must be spelled exactly as in the rule's term, which is how the term ties
  // "ball" to the start of the text. "ball games" therefore matches and "the ball" does not.
  g.set_markers("qzancqz", "zqanczq");
  op<void (*)(mcatobj_context*, uint32_t)>(722)(g.context, 2);
  EXPECT_EQ((std::vector<std::string>{"Start"}), ranked(g, "ball games"));
  EXPECT_TRUE(ranked(g, "the ball").empty());
}

TEST(McatobjCategorize, RequestedCategoriesAndTheirMacros) {
  capture_errors errors;
  // R1 needs both rule 0, through the macro "@0", and "goal". Requesting Uses alone therefore
  // still depends on Base being evaluated.
  mcat_test::rig g("R0:(OR,\"ball\")\nR1:(AND,_qmac:\"@0\",\"goal\")\nR2:(OR,\"goal\")\n",
                   {{10, "Base"}, {11, "Uses"}, {12, "Other"}});
  using request_fn = int32_t (*)(mcatobj_context*, const char*, mcatobj*, mcatobj_engine*);
  // An unknown name answers 0 and adds nothing: the list holds just one name after the next
  // request.
  EXPECT_EQ(0, op<request_fn>(716)(g.context, "Nowhere", g.m, g.engine));
  EXPECT_EQ(1, op<request_fn>(716)(g.context, "Uses", g.m, g.engine));
  // The pointer is kept and read again after the second request, so it must refer to the context's
  // live list and not to a snapshot.
  d_strings* names = op<d_strings* (*)(mcatobj_context*)>(797)(g.context);
  ASSERT_EQ(1u, names->count);
  EXPECT_EQ("Uses", str(get_d_strings(nullptr, names, 0)));

  mcatobj_input* in = op<mcatobj_input* (*)(mcatobj_engine*)>(747)(g.engine);
  // The text satisfies all three rules, so Other can be absent only because it was not requested.
  set_text_mcatobj_input(in, "ball and goal");
  set_format_mcatobj_input(in, "text");
  op<void (*)(mcatobj_context*, uint32_t)>(722)(g.context, 2);
  uint32_t n = op<document_fn>(814)(g.result, in, g.m, g.context, g.engine);
  std::vector<std::string> got;
  for (uint32_t i = 0; i < n; i++) got.push_back(str(name_at(g.result, i)));
  // Only membership is checked; whether Base is reported as well is left open.
  EXPECT_NE(got.end(), std::find(got.begin(), got.end(), "Uses"));
  EXPECT_EQ(got.end(), std::find(got.begin(), got.end(), "Other"));
  // The closure added the macro as a dependency; the names list the requested one first.
  EXPECT_EQ(1, op<request_fn>(716)(g.context, "Other", g.m, g.engine));
  // Two requests give three names, because Base joined as a dependency of Uses.
  ASSERT_EQ(3u, names->count);
  EXPECT_EQ("Uses", str(get_d_strings(nullptr, names, 0)));
  EXPECT_EQ("Base", str(get_d_strings(nullptr, names, 1)));
  EXPECT_EQ("Other", str(get_d_strings(nullptr, names, 2)));
}

TEST(McatobjCategorize, RecordSlots) {
  capture_errors errors;
  mcat_test::rig g("Sports:(OR,\"ball\")\n", {{7, "Sports"}});
  EXPECT_EQ(0, (op<int32_t (*)(mcatobj*, const char*)>(792)(g.m, "latin1")));
  uint32_t latin = op<uint32_t (*)(mcatobj*)>(791)(g.m);
  EXPECT_NE(0u, latin);
  op<int32_t (*)(mcatobj*, const char*)>(792)(g.m, "ISO-8859-1");
  // Both spellings must resolve to the same encoding value.
  EXPECT_EQ(latin, (op<uint32_t (*)(mcatobj*)>(791)(g.m)));
  EXPECT_EQ(g.m->rules->fields->qualified_default, (op<uint32_t (*)(mcatobj*)>(790)(g.m)));
  op<void (*)(void*)>(787)(g.m);
  op<void (*)(void*)>(787)(g.m);
  // Two calls to 787 bring the count to 2, so it stood at 0 before them.
  EXPECT_EQ(2, g.m->refcount);
  op<void (*)(mcatobj*, int32_t)>(795)(g.m, 0);  // drops one reference only
  EXPECT_EQ(1, g.m->refcount);
  // The nonzero second argument leaves the categorizer alone, so g.m remains valid for the rig.
  op<void (*)(mcatobj*, int32_t)>(795)(g.m, 5);  // another owner: nothing

  // Term weights handed over through 794 belong to the categorizer from then on.
  counting_hooks_scope hooks;
  mcatobj* m = op<mcatobj* (*)(void)>(707)();
  for (const char* word : {"ball", "goal"}) {
    hash_string* h = new_hash_string(8, 0);
    set_hash_string(h, word, 2);
    // The static table is separate from the hash it was built from, so the test still frees h
    // itself. The second pass replaces the table holding "ball".
    op<void (*)(mcatobj*, static_hash_string*)>(794)(m, new_static_hash_string(h));
    free_hash_string(h);
  }
  EXPECT_EQ(2u, find_static_hash_string("goal", m->term_weights));
  op<void (*)(mcatobj*, int32_t)>(795)(m, 0);
  // Zero live allocations means that both weight tables were released, including the one replaced
  // in the loop, along with the categorizer.
  EXPECT_EQ(0, counting_hooks::live);
}

}  // namespace
