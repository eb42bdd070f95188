// Hybrid sentiment models: the mix of the two probabilities, the merged
// highlights and products, the stored form and the settings slots.
#include "sentiment/sam_hybrid/sam_hybrid.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "entry_fixture.h"
#include "sentiment/options/sam_options.h"
#include "containers/pool_set_holder/pool_set_holder.h"
#include "sentiment/results/sam_result.h"
#include "sentiment/rule_scoring/rule_scoring.h"
#include "sentiment/sam_o/sam_o.h"
#include "sentiment/sam_o/sam_o_test_util.h"
#include "sentiment/sam_rule/sam_rule.h"
#include "sentiment/sam_rule/sam_rule_analysis.h"
#include "sentiment/sam_stat/samstat.h"
#include "base/array/float_array.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "stream_bytes.h"
#include "test_support.h"

namespace {

// Takes a hybrid object from the shared test models and gives up its hold in the destructor, so a
// failed ASSERT that leaves the test early still releases it.
struct hybrid_object {
  sam_o* o = sam_o_test::shared().hybrid();
  ~hybrid_object() { release_sam_o(o, 0); }
  // The cast holds only because hybrid() supplies an object whose model is a sam_hybrid.
  sam_hybrid* h() const { return (sam_hybrid*)o->model; }
};

// One run's settings and workspace. Both sides get the same threshold t, so a text judged by one
// side alone and by the hybrid is measured against the same neutral point.
struct work {
  sam_settings* settings = new_sam_settings();
  sam_workspace* workspace = new_sam_workspace();
  work(float t = 0.5f) {
    settings->statistical->threshold = t;
    settings->rule->threshold = t;
    settings->rule->pos_to_neg_ratio = 1.0f;
  }
  ~work() {
    free_sam_settings(settings);
    free_sam_workspace(workspace, 0);
  }
};

// One highlight gathered from the parallel arrays of a result, so that whole lists can be compared
// with ==.
struct highlight {
  int32_t start, end, type;
  float weight, positive, negative;
  // The floats are compared exactly: the hybrid is expected to carry the values over, not to
  // compute them again.
  bool operator==(const highlight& o) const {
    return start == o.start && end == o.end && type == o.type && weight == o.weight && positive == o.positive &&
           negative == o.negative;
  }
};

std::vector<highlight> highlights(const sam_result* r) {
  std::vector<highlight> out;
  float w, p, n;
  // Bounds are stored as pairs, so highlight 3 has its start at index 6 and its end at index 7,
  // while the other arrays hold one entry per highlight.
  for (uint32_t i = 0; i < r->highlight_count; i++) {
    get_float_array(r->highlight_weights, i, &w);
    get_float_array(r->highlight_positive, i, &p);
    get_float_array(r->highlight_negative, i, &n);
    out.push_back({get_int_array(r->highlight_bounds, 2 * i), get_int_array(r->highlight_bounds, 2 * i + 1),
                   get_int_array(r->highlight_types, i), w, p, n});
  }
  return out;
}

}  // namespace

// Runs each side alone, works out the mix from the two answers and compares the hybrid with it.
// For example, a rule probability of 0.9 and a statistical one of 0.5 at w = 0.25 give 0.225 +
// 0.375 = 0.6, which is above 0.5 and so positive.
TEST(SamHybrid, MixesTheTwoProbabilitiesByTheRuleContribution) {
  capture_errors errors;
  hybrid_object hybrid;
  sam_hybrid* h = hybrid.h();
  ASSERT_NE(h->rule_based, nullptr);
  ASSERT_NE(h->statistical, nullptr);
  const float t = 0.5f;
  struct mix_case {
    const char* text;
    // Measured below as a rule probability that differs from t. When it equals t, the weight is
    // ignored and the statistical probability stands alone.
    bool rule_decides;  // the rules found something decisive
    // Where this is false, the hybrid must have exactly as many highlights as the statistical side
    // alone.
    bool rule_matches;
  } cases[] = {
      {"good phone great excellent love", true, true},
      {"bad awful terrible screen", true, true},
      {"the auto is smooth", true, true},
      {"the auto is smooth but rusty", false, true},  // product evidence that cancels out
      {"phone screen battery x great", false, false},
      {"", false, false},
  };
  // Totals over the cases, checked at the end so that the comparisons of highlights and products
  // cannot all pass on empty lists.
  uint32_t stat_highlights = 0, products = 0;
  for (const mix_case& c : cases) {
    // Each side alone, with the same settings.
    work alone;
    sam_result* stat = new_sam_result();
    sam_result* rule = new_sam_result();
    classify_sam_stat(stat, nullptr, c.text, h->statistical, alone.settings->statistical,
                      alone.workspace->statistical);
    analyze_sam_rule(rule, nullptr, c.text, nullptr, h->rule_based, alone.settings->rule);
    // Checks the table's own claim first; if the rules judged the text otherwise, the expected mix
    // below would be worked out from the wrong branch.
    EXPECT_EQ(rule->probability != t, c.rule_decides) << c.text;
    stat_highlights += stat->highlight_count;
    products += rule->product_count;
    // Both ends and one weight between them: 0 must give the statistical answer, and 1 the rule
    // answer where the rules decide.
    for (float w : {0.0f, 0.25f, 1.0f}) {
      // Fresh settings, workspace, result and summary for each weight, so nothing carries over
      // from the run before.
      work mine;
      sam_result* r = new_sam_result();
      sam_summary* s = new_sam_summary();
      int32_t answer = analyze_sam_hybrid(r, s, c.text, nullptr, w, h, mine.settings, mine.workspace);
      // The check that follows is exact, so this has to round the same way as the hybrid's own
      // sum; reordering the terms could change the last bit.
      const float expected = c.rule_decides ? w * rule->probability + (1.0f - w) * stat->probability
                                            : stat->probability;
      EXPECT_EQ(r->probability, expected) << c.text << " w=" << w;
      if (w == 0.0f) {
        EXPECT_EQ(r->probability, stat->probability) << c.text;
      }
      if (w == 1.0f && c.rule_decides) {
        EXPECT_EQ(r->probability, rule->probability) << c.text;
      }
      EXPECT_EQ(r->confidence, compute_confidence_sam(expected, t)) << c.text;
      EXPECT_EQ(r->polarity, expected > t ? SAM_POSITIVE : expected < t ? SAM_NEGATIVE : SAM_NEUTRAL);
      // The return value is the sign of the verdict, 1, -1 or 0, and has to agree with the
      // polarity stored in the result.
      EXPECT_EQ(answer, expected > t ? 1 : expected < t ? -1 : 0);
      EXPECT_EQ(s->document_count, 1u);
      // One call counts one document, in exactly one of the three classes.
      EXPECT_EQ(s->positive_documents + s->negative_documents + s->neutral_documents, 1u);
      EXPECT_EQ(s->positive_documents, expected > t ? 1u : 0u);

      // The statistical highlights first, as type 0, then the rule side's.
      std::vector<highlight> want = highlights(stat);
      for (highlight& x : want) x.type = 0;
      std::vector<highlight> from_rules = highlights(rule);
      want.insert(want.end(), from_rules.begin(), from_rules.end());
      EXPECT_EQ(highlights(r), want) << c.text;
      if (!c.rule_matches) {
        EXPECT_EQ(r->highlight_count, stat->highlight_count) << c.text;
      }

      // The rule side's products, copied.
      ASSERT_EQ(r->product_count, rule->product_count) << c.text;
      // The ASSERT on the counts comes first because this loop uses one index for both lists.
      for (uint32_t i = 0; i < r->product_count; i++) {
        const sam_product_result* a = (const sam_product_result*)get_ptr_array(r->products, i);
        const sam_product_result* b = (const sam_product_result*)get_ptr_array(rule->products, i);
        ASSERT_NE(a, nullptr);
        EXPECT_STREQ(a->name->buf, b->name->buf);
        EXPECT_EQ(a->probability, b->probability);
        EXPECT_EQ(a->polarity, b->polarity);
        EXPECT_EQ(a->feature_count, b->feature_count);
      }
      EXPECT_STREQ(r->text_report->buf, rule->text_report->buf) << c.text;
      EXPECT_STREQ(r->match_info->buf, rule->match_info->buf) << c.text;
      free_sam_result(r);
      free_sam_summary(s);
    }
    free_sam_result(stat);
    free_sam_result(rule);
  }
  // The cases above do merge highlights of both sides and copy products.
  EXPECT_GT(stat_highlights, 0u);
  EXPECT_GT(products, 0u);
  EXPECT_TRUE(errors.empty());
}

// Takes out one part at a time and expects the return value 2, which is distinct from the verdicts
// 1, 0 and -1, and a result with no highlights and no polarity.
TEST(SamHybrid, AMissingPartLeavesTheResultAlone) {
  hybrid_object hybrid;
  sam_hybrid* h = hybrid.h();
  work w;
  sam_result* r = new_sam_result();
  sam_stat* stat = h->statistical;
  h->statistical = nullptr;
  EXPECT_EQ(analyze_sam_hybrid(r, nullptr, "good", nullptr, 0.5f, h, w.settings, w.workspace), 2);
  // The part is put back before the next step, so that the object is whole again when it is
  // released.
  h->statistical = stat;
  sam_rule* rule = h->rule_based;
  h->rule_based = nullptr;
  EXPECT_EQ(analyze_sam_hybrid(r, nullptr, "good", nullptr, 0.5f, h, w.settings, w.workspace), 2);
  h->rule_based = rule;
  EXPECT_EQ(r->highlight_count, 0u);
  EXPECT_EQ(r->polarity, 0u);
  free_sam_result(r);
}

// Checks the bytes written, reads back good and damaged streams made from them, and writes the
// good ones again.
TEST(SamHybrid, StoredFormAndItsErrors) {
  capture_errors errors;
  hybrid_object hybrid;
  FILE* f = tmpfile();
  ASSERT_EQ(write_sam_hybrid(f, hybrid.h()), 0);
  // The contents are taken before closing, because a tmpfile is deleted when it is closed.
  std::vector<uint8_t> first = stream_contents(f);
  close_file_cookies(f);
  ASSERT_GT(first.size(), 8u);
  EXPECT_EQ(le_word_at(first, 0), SAM_HYBRID_TAG);
  EXPECT_EQ(le_word_at(first, 1), 1u);
  // The header is two words of four bytes, tag and version; the two models follow from byte 8.
  const std::vector<uint8_t> models(first.begin() + 8, first.end());
  // Builds a stream from the given header words and the first keep bytes of the models. A two-word
  // head with keep = 40 gives 8 + 40 = 48 bytes, which ends inside the rule part.
  auto form = [&](std::initializer_list<uint32_t> head, size_t keep) {
    std::vector<uint8_t> b = le_words(head);
    b.insert(b.end(), models.begin(), models.begin() + (long)keep);
    return b;
  };
  struct stream_case {
    const char* name;
    std::vector<uint8_t> bytes;
    bool reads;
    std::string message;  // "" none, "*" whatever a part's reader says
  } cases[] = {
      {"current", first, true, ""},
      {"old tag, no version", form({SAM_HYBRID_OLD_TAG}, models.size()), true, ""},
      {"version 2", form({SAM_HYBRID_TAG, 2}, models.size()), false, "Unknown version of hybrid sam object"},
      {"version 0", form({SAM_HYBRID_TAG, 0}, models.size()), false, "Unknown version of hybrid sam object"},
      {"other tag", form({SAM_KIND_HYBRID + 2, 1}, models.size()), false, "Incorrect file type"},
      {"empty", {}, false, "Incorrect file type"},
      {"rule part cut", form({SAM_HYBRID_TAG, 1}, 40), false, "*"},
      {"statistical part cut", form({SAM_HYBRID_TAG, 1}, models.size() - 9), false, "*"},
  };
  for (const stream_case& c : cases) {
    // Cleared for each case, so the count checked below belongs to this stream only.
    errors.clear();
    FILE* in = stream_with(c.bytes);
    sam_hybrid* h = read_sam_hybrid(in);
    close_file_cookies(in);
    EXPECT_EQ(h != nullptr, c.reads) << c.name;
    if (c.message.empty()) {
      EXPECT_TRUE(errors.empty()) << c.name;
    }
    else if (c.message == "*") {
      EXPECT_FALSE(errors.empty()) << c.name;
    }
    else {
      ASSERT_EQ(errors.size(), 1u) << c.name;
      EXPECT_EQ(errors[0], (std::pair<uint32_t, std::string>{0, c.message})) << c.name;
    }
    if (!h) continue;
    // A hybrid just read has owner 0 and no references, which is why a single free under key 0 at
    // the end of the loop is enough.
    EXPECT_EQ(h->owner, 0u);
    EXPECT_EQ(h->ref_count, 0u);
    FILE* out = tmpfile();
    EXPECT_EQ(write_sam_hybrid(out, h), 0);
    // The old form must come out as the current one too: reading accepts both headers, but writing
    // produces only the tag with version 1.
    EXPECT_EQ(stream_contents(out), first) << c.name;
    close_file_cookies(out);
    free_sam_hybrid(h, 0);
  }

  // A hybrid without either part writes nothing.
  sam_hybrid* empty = new_sam_hybrid();
  FILE* out = tmpfile();
  // The refusal comes before any output, so not even the header may be in the stream.
  EXPECT_EQ(write_sam_hybrid(out, empty), 1);
  EXPECT_TRUE(stream_contents(out).empty());
  close_file_cookies(out);
  free_sam_hybrid(empty, 0);
}

// A free under the wrong key changes nothing. Under the right key a count of 2 drops to 1, and the
// next free releases the hybrid together with its models.
TEST(SamHybrid, ReleaseChecksOwnerAndCount) {
  sam_hybrid* h = new_sam_hybrid();
  h->rule_based = new_sam_rule();
  h->statistical = new_sam_stat();
  h->owner = 4;
  h->ref_count = 2;
  free_sam_hybrid(h, 3);
  EXPECT_EQ(h->ref_count, 2u);
  free_sam_hybrid(h, 4);
  EXPECT_EQ(h->ref_count, 1u);
  free_sam_hybrid(h, 4);  // both models go with it: the leak checker sees the rest

  sam_o* rule = new_rule_sam_o();
  sam_o* stat = new_stat_sam_o();
  // The link refers to models that belong to two other objects, so after the link is freed each
  // object must still have its model and needs its own release.
  sam_hybrid_link* link = new_sam_hybrid_link(rule, stat);
  free_sam_hybrid_link(link, 0);  // the record only
  EXPECT_NE(rule->model, nullptr);
  release_sam_o(rule, 0);
  release_sam_o(stat, 0);
}

// Reaches the settings functions by slot number, so it also checks that each slot holds a function
// that behaves as expected.
TEST(SamHybrid, SettingsThroughTheEntryTable) {
  auto make = slot_fn<sam_settings* (*)()>(2484);
  auto clear = slot_fn<void (*)(sam_settings*)>(2532);
  auto drop = slot_fn<void (*)(sam_settings*)>(2533);
  sam_settings* s = make();
  ASSERT_NE(s, nullptr);
  ASSERT_NE(s->statistical, nullptr);
  ASSERT_NE(s->rule, nullptr);
  EXPECT_EQ(s->statistical->threshold, 0.0f);
  EXPECT_EQ(s->statistical->ranking, 0);
  EXPECT_EQ(s->statistical->cutoff, 0.0f);
  const std::vector<uint8_t> zero(sizeof(rule_options), 0);
  // Compares the whole structure byte by byte, so fields not named here must start as zero too.
  EXPECT_EQ(memcmp(s->rule, zero.data(), sizeof(rule_options)), 0);
  // Gives each field a value that is neither its starting nor its cleared one, so the checks after
  // clear show which fields it really touches.
  s->statistical->threshold = 0.2f;
  s->statistical->ranking = 3;
  s->statistical->cutoff = 0.7f;
  s->rule->reserved = 9;
  s->rule->pos_to_neg_ratio = 2.0f;
  s->rule->threshold = 0.3f;
  // Clearing is not the same as making anew: the statistical threshold becomes 0.5, not 0, and the
  // rule threshold keeps its 0.3.
  clear(s);
  EXPECT_EQ(s->statistical->threshold, 0.5f);
  EXPECT_EQ(s->statistical->ranking, 0);
  EXPECT_EQ(s->statistical->cutoff, 0.0f);
  EXPECT_EQ(s->rule->reserved, 0u);
  EXPECT_EQ(s->rule->pos_to_neg_ratio, 0.0f);
  EXPECT_EQ(s->rule->threshold, 0.3f);
  drop(s);
  // Both calls must accept null and do nothing.
  clear(nullptr);
  drop(nullptr);
}
