/*
 * Runs the rule speller over short texts and compares the token spans, byte spans, texts and
 * scores of the resulting groups with expected values. Most tests build a run_kit, which reads a
 * speller from stored bytes, put classifiers and phase costs into it, and call run, which corrects
 * a text and copies the state's groups out as plain structs. State, scratch and options live as
 * long as the kit, so a setting changed for one run holds for the next until it is set again. The
 * last test goes through the thread speller's token correction instead and looks at the unknown
 * words it records in the same kind of state.
 */
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "counting_hooks.h"
#include "containers/hash/hash_string.h"
#include "tokenizers/sentence/token_list.h"
#include "automata/fsobject/fso_scratch_pool.h"
#include "spelling/rspeller/rspeller.h"
#include "spelling/rspeller/rspeller_kit.h"
#include "spelling/speller/speller.h"
#include "spelling/speller/thread_speller.h"
#include "base/array/array_2d.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/bitset/d_strings_2d.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "scratch_dir.h"
#include "test_support.h"

namespace {

// One suggested text with its score. Equality lets gtest compare whole vectors, so the order of
// suggestions counts as well as their content.
struct alternative {
  std::string text;
  int32_t score;
  bool operator==(const alternative& o) const { return text == o.text && score == o.score; }
};
std::ostream& operator<<(std::ostream& os, const alternative& a) { return os << '"' << a.text << "\" " << a.score; }

// A corrected stretch of text. Both spans are inclusive: in "helo colr" the second word is tokens
// 1 to 1 and bytes 5 to 8.
struct group {
  int32_t first, last, start, end;
  std::vector<alternative> alternatives;
};

// Gives one line per result, used in failure messages and as the value that repeated runs are
// compared by. Every field goes in, so two equal descriptions mean equal spans, texts and scores.
std::string describe(const std::vector<group>& gs) {
  std::string s;
  for (const group& g : gs) {
    s += "[" + std::to_string(g.first) + "-" + std::to_string(g.last) + " @" + std::to_string(g.start) + "-" +
         std::to_string(g.end) + ":";
    for (const alternative& a : g.alternatives) s += " \"" + a.text + "\"=" + std::to_string(a.score);
    s += "] ";
  }
  return s;
}

// The groups of a state in their order.
std::vector<group> groups_of(rspeller_state* st) {
  std::vector<group> gs;
  for (uint32_t k = 0; k < st->group_count; k++) {
    // Groups are stored in slots and group_order lists the slots in result order. If the entry at
    // k is 3, the spans are items 6 and 7 of the span arrays and the alternatives are row 3 of the
    // 2D arrays.
    uint32_t g = (uint32_t)get_int_array(st->group_order, k);
    group out{get_int_array(st->group_token_span, 2 * g), get_int_array(st->group_token_span, 2 * g + 1),
              get_int_array(st->group_byte_span, 2 * g), get_int_array(st->group_byte_span, 2 * g + 1), {}};
    // The texts are copied into std::string, so the result stays valid when the next run
    // overwrites the state.
    for (int32_t a = 0; a < get_int_array(st->alt_count, g); a++)
      out.alternatives.push_back({get_d_strings_2d(st->alt_text, g, (uint32_t)a),
                                  get_int_array_2d(st->alt_score, g, (uint32_t)a)});
    gs.push_back(out);
  }
  return gs;
}

// A kit rule speller: phase costs chosen per test, its classifiers from lines.
struct run_kit {
  scratch_dir dir;
  rspeller* rs = nullptr;
  rspeller_state* st = new_rspeller_state();
  rspeller_scratch* sc = new_rspeller_scratch();
  rspeller_options options{0, 0, 0, 0, 0, 0};
  explicit run_kit(const std::vector<std::string>& words) {
    rspeller_kit::stream_spec s;
    s.speller.words = words;
    s.speller.accents = false;
    s.speller.threshold = 0.3f;
    s.variations = "zzzz,z\n";
    s.simple = "zzzz,1\n";
    s.compound = "zzzz,z;1:\n";
    rs = spell_kit::read_bytes_with(rspeller_kit::stored(dir, s), [](FILE* f) { return read_rspeller(f); });
    // The stream format needs these three classifiers, so the constructor supplies placeholder
    // lines and drops them again. The slots are then null, and a test works with just the
    // resources it sets.
    release(&rs->variations);
    release(&rs->simple_freq);
    release(&rs->compound_freq);
  }
  ~run_kit() {
    free_rspeller_state(st, 0);
    free_rspeller_scratch(sc, 0);
    free_rspeller(rs, 0);
  }
  // Gives up the slot's reference and clears the slot, so that free_rspeller does not release the
  // same classifier a second time.
  static void release(classifier** c) {
    release_classifier(*c, 0);
    *c = nullptr;
  }
  speller_phase* phase() { return rs->speller->sp->context->phases[0]; }
  // Replaces the classifier in a slot of the speller. The added reference is the slot's own, the
  // same count read_rspeller gives the members it reads; free_rspeller or a later set gives it
  // back.
  void set(classifier** slot, const std::string& lines) {
    if (*slot) release(slot);
    *slot = rspeller_kit::kit_classifier(dir, lines);
    (*slot)->refcount++;
  }
  // Corrects a text with the kit's current options and returns a copy of the groups. A return
  // value other than 1 fails the test but the groups are still read.
  std::vector<group> run(const char* text) {
    EXPECT_EQ(correct_text_rspeller(st, text, rs, &options, sc), 1u);
    return groups_of(st);
  }
};

const std::vector<std::string> WORDS = {"new", "york", "nu", "hello", "help", "world", "color", "colour",
                                        "baseball", "base", "ball", "big", "apple"};

// The kit with every resource: costs 0.5 for a replacement and 0.6 for an
// insertion or deletion, so that one edit gives confidences 50 and 40.
void full_kit(run_kit& k) {
  k.phase()->replace_cost = 0.5f;
  k.phase()->insert_cost = 0.6f;
  k.phase()->delete_cost = 0.6f;
  k.phase()->transpose_cost = 1.0f;
  // "color" is listed twice for "colr" on purpose: the expected result holds it once.
  k.set(&k.rs->speller->corrections, "colr,color:colour:color\nab,abc\n");
  k.set(&k.rs->variations, "colr,kolor\nnu,new\n");
  k.set(&k.rs->simple_freq, "help,3\nhello,10\n");
  // In a phrase, _x stands where the key itself goes: under "york", "new/_x" is "new york". Its
  // frequency 120 comes out as the score 12000, a hundred times as much.
  k.set(&k.rs->compound_freq, "york,new/_x;120:big/_x/x;7:\n");
  k.set(&k.rs->comp_predefined, "big/apple,x\n");
  k.set(&k.rs->blacklist, "world,1\n");
  k.rs->has_blacklist = 1;
  k.options.min_length = 2;
}

struct run_row {
  const char* text;
  uint32_t merge;
  std::vector<group> want;
};

void expect_groups(const std::vector<group>& got, const std::vector<group>& want, const char* text) {
  // The assertion leaves this helper when the sizes differ, so the loop cannot index past the
  // shorter vector. The calling test goes on with its next row.
  ASSERT_EQ(got.size(), want.size()) << text << ": " << describe(got);
  for (size_t i = 0; i < got.size(); i++) {
    EXPECT_EQ(got[i].first, want[i].first) << text << ": " << describe(got);
    EXPECT_EQ(got[i].last, want[i].last) << text << ": " << describe(got);
    EXPECT_EQ(got[i].start, want[i].start) << text << ": " << describe(got);
    EXPECT_EQ(got[i].end, want[i].end) << text << ": " << describe(got);
    EXPECT_EQ(got[i].alternatives, want[i].alternatives) << text << ": " << describe(got);
  }
}

TEST(RspellerRun, SourcesScoresAndSelection) {
  capture_errors errors;
  run_kit k(WORDS);
  ASSERT_NE(k.rs, nullptr);
  full_kit(k);
  for (const run_row& r : std::vector<run_row>{
           // Predefined corrections only (no variation), each text once, ahead of the suggestions.
           {"colr", 0, {{0, 0, 0, 3, {{"color", 999}, {"colour", 999}}}}},
           // 0.50 and 0.60 with frequencies 3 and 10: 0.50 and 0.49, confidences 50 and 51.
           {"helo", 0, {{0, 0, 0, 3, {{"hello", 51}, {"help", 50}}}}},
           // A variation completes a phrase; the single-token "york" partly overlaps it and goes.
           {"nu yrk", 0, {{0, 1, 0, 5, {{"new york", 12000}}}}},
           {"nu", 0, {}},
           // A multi-word predefined correction: the replacement and a space per further token.
           {"a nu big apple", 0, {{2, 3, 5, 13, {{"x  ", 100000}}}}},
           // No longer than the minimum length: correct, yet its predefined correction applies.
           {"ab", 0, {{0, 0, 0, 1, {{"abc", 999}}}}},
           // The blacklist removes the only suggestion.
           {"wrld", 0, {}},
           // Groups in text order.
           {"helo colr", 0, {{0, 0, 0, 3, {{"hello", 51}, {"help", 50}}}, {1, 1, 5, 8, {{"color", 999}, {"colour", 999}}}}},
           // Neighbours merged into a known word; the one-token suggestions overlap it.
           {"bas eball", 1, {{0, 1, 0, 8, {{"baseball", 50000}}}}},
           // Alone, each token its suggestions within the phase threshold of the best:
           // big and ball cost 1.0, past base's 0.6 + 0.3.
           {"bas eball", 0, {{0, 0, 0, 2, {{"base", 40}}}, {1, 1, 4, 8, {{"ball", 40}}}}},
       }) {
    // Set for each row, because the options stay in the kit and a row with merging would otherwise
    // affect the one after it.
    k.options.merge_neighbours = r.merge;
    expect_groups(k.run(r.text), r.want, r.text);
  }
  EXPECT_TRUE(errors.empty());
  // The unknown word of the blacklisted suggestion: its bytes and tokens.
  k.run("a wrld");
  ASSERT_EQ(k.st->unknown_count, 1u);
  EXPECT_STREQ(get_d_strings(nullptr, k.st->unknown_words, 0), "wrld");
  EXPECT_EQ(get_int_array(k.st->unknown_byte_spans, 0), 2);
  EXPECT_EQ(get_int_array(k.st->unknown_byte_spans, 1), 5);
  // Unlike the byte span, the token span excludes its end: "wrld" is bytes 2 to 5 but tokens 1 to
  // 2.
  EXPECT_EQ(get_int_array(k.st->unknown_token_spans, 0), 1);
  EXPECT_EQ(get_int_array(k.st->unknown_token_spans, 1), 2);
  // The flags are indexed by token: "wrld" at 1 is marked and "a" at 0 is not.
  EXPECT_EQ(get_int_array(k.st->unknown_flags, 1), 1);
  EXPECT_EQ(get_int_array(k.st->unknown_flags, 0), 0);
}

TEST(RspellerRun, Confidence) {
  capture_errors errors;
  run_kit k(WORDS);
  ASSERT_NE(k.rs, nullptr);
  // Other edits cost 5.0, so that "help" is reached from "helo" by the replacement of one letter
  // and its score depends on replace_cost alone.
  k.phase()->insert_cost = k.phase()->delete_cost = k.phase()->transpose_cost = 5.0f;
  struct row {
    float cost;
    int32_t confidence;
  };
  // The confidence is the hundredfold of 1 minus the cost, rounded up and not below 0. A cost of
  // 0.123 leaves 87.7 and gives 88, 0.999 leaves 0.1 and gives 1, and 1.4 gives 0.
  for (const row& r : {row{0.0f, 100}, row{0.123f, 88}, row{0.5f, 50}, row{0.999f, 1}, row{1.0f, 0}, row{1.4f, 0}}) {
    k.phase()->replace_cost = r.cost;
    std::vector<group> got = k.run("helo");
    ASSERT_EQ(got.size(), 1u) << r.cost;
    // Other suggestions are skipped, so the flag makes a run without "help" fail instead of
    // passing unchecked.
    bool found = false;
    for (const alternative& a : got[0].alternatives) {
      if (a.text != "help") continue;
      found = true;
      EXPECT_EQ(a.score, r.confidence) << r.cost << ": " << describe(got);
    }
    EXPECT_TRUE(found) << r.cost << ": " << describe(got);
  }
}

TEST(RspellerRun, WhitespaceRestriction) {
  capture_errors errors;
  run_kit k(WORDS);
  ASSERT_NE(k.rs, nullptr);
  speller_phase* p = k.phase();
  // With the letter edits at 5.0, an inserted space at 0.2 is the cheap way to a known word, and
  // it gives the confidence 80.
  p->replace_cost = p->insert_cost = p->delete_cost = p->transpose_cost = 5.0f;
  p->do_whitespaceinsertion = 1;
  p->whitespace_cost = 0.2f;
  k.set(&k.rs->compound_freq, "big apple,x;1:\n");
  for (uint32_t restrict_flag : {0u, 1u}) {
    k.rs->restrict_whitespace = restrict_flag;
    std::vector<group> got = k.run("newyork bigapple");
    std::vector<group> want = {{0, 0, 0, 6, {{"new york", 80}}}, {1, 1, 8, 15, {{"big apple", 80}}}};
    // Under the restriction a split must be a listed phrase. "big apple" is in compound_freq and
    // stays; "new york" is not and goes.
    if (restrict_flag) want.erase(want.begin());
    expect_groups(got, want, "newyork bigapple");
  }
}

TEST(RspellerRun, RepeatedRunsAreIdenticalAndAllocateNothing) {
  capture_errors errors;
  run_kit k(WORDS);
  ASSERT_NE(k.rs, nullptr);
  full_kit(k);
  k.options.merge_neighbours = 1;
  const char* query = "helo colr nu yrk bas eball a wrld big apple";
  std::string first = describe(k.run(query));
  uint32_t unknown = k.st->unknown_count;
  // Guards the comparisons below, which two empty results would also pass.
  EXPECT_NE(first, "");
  EXPECT_EQ(describe(k.run(query)), first);
  EXPECT_EQ(k.st->unknown_count, unknown);
  // Without the speller's own word checks and searches (which take their work
  // memory per call), a warm run takes nothing from the memory layer: predefined
  // corrections, variations, phrases, multi-word corrections, selection.
  k.options.min_length = 100;
  k.options.merge_neighbours = 0;
  k.set(&k.rs->compound_freq, "new,_x/york;50:\n");
  const char* listed = "colr nu york a big apple ab colr";
  // This run also lets the state and scratch grow to the size the text needs; the counted run
  // below reuses them.
  std::string warm = describe(k.run(listed));
  EXPECT_EQ(warm, "[0-0 @0-3: \"color\"=999 \"colour\"=999] [1-2 @5-11: \"new york\"=5000] "
                  "[4-5 @15-23: \"x  \"=100000] [6-6 @25-26: \"abc\"=999] [7-7 @28-31: \"color\"=999 \"colour\"=999] ");
  uint64_t allocs = 0;
  {
    // The hooks cover the correction call alone. The count is copied out before the scope ends,
    // and the describing is done outside it.
    counting_hooks_scope hooks;
    correct_text_rspeller(k.st, listed, k.rs, &k.options, k.sc);
    allocs = counting_hooks::allocs;
  }
  EXPECT_EQ(allocs, 0u);
  EXPECT_EQ(describe(groups_of(k.st)), warm);
  // apply_rspeller is the same run.
  EXPECT_EQ(apply_rspeller(k.st, listed, k.rs, &k.options, k.sc), 1u);
  EXPECT_EQ(describe(groups_of(k.st)), warm);
  // Any bytes: groups or none, never a fault.
  for (const char* odd : {"", " ", "////", ",,::", "\xff\xfe\x80", "a/b c:d", "x\ty\nz"})
    correct_text_rspeller(k.st, odd, k.rs, &k.options, k.sc);
  correct_text_rspeller(k.st, nullptr, k.rs, &k.options, k.sc);
  // A null text must also clear the groups left by earlier runs.
  EXPECT_EQ(k.st->group_count, 0u);
}

// "helo" can be corrected, "world" is known, and "qqqqqqq" has no word within the threshold. The
// call therefore returns 1, and the state passed as its last argument receives the one word left
// over.
TEST(RspellerRun, TokenCorrectionRecordsWhatNothingCouldFix) {
  capture_errors errors;
  thread_kit::bundle_spec spec;
  spec.words = {"hello", "world"};
  spec.threshold = 0.5f;
  thread_kit::bundle kit(spec);
  ASSERT_NE(kit.ts, nullptr);
  int_array *token_spans = new_int_array(4), *byte_spans = new_int_array(4), *counts = new_int_array(4),
            *firsts = new_int_array(4), *offsets = new_int_array(4);
  d_string* texts = new_d_string(16);
  fso_scratch_pool* pool = new_fso_scratch_pool();
  tokenizer_o* tokenizer = spell_kit::kit_tokenizer("[A-Za-z]");
  token_list* tokens = new_token_list();
  rspeller_state* st = new_rspeller_state();
  char text[] = "helo qqqqqqq world";
  fill_token_list(tokens, text, tokenizer);
  uint32_t n = correct_tokens_thread_speller(token_spans, byte_spans, counts, firsts, offsets, texts, nullptr, tokens,
                                             text, kit.ts, 0, 0, 0, pool, kit.work, st);
  EXPECT_EQ(n, 1u);
  ASSERT_EQ(st->unknown_count, 1u);
  EXPECT_STREQ(get_d_strings(nullptr, st->unknown_words, 0), "qqqqqqq");
  EXPECT_EQ(get_int_array(st->unknown_byte_spans, 0), 5);
  EXPECT_EQ(get_int_array(st->unknown_byte_spans, 1), 11);
  EXPECT_EQ(get_int_array(st->unknown_token_spans, 0), 1);
  EXPECT_EQ(get_int_array(st->unknown_token_spans, 1), 2);
  EXPECT_EQ(get_int_array(st->unknown_flags, 1), 1);
  free_rspeller_state(st, 0);
  release_fso_scratch_pool(pool, 0);
  // The token list is freed with its tokenizer as an argument, so the tokenizer has to go after
  // it.
  free_token_list(tokens, tokenizer, 0);
  free_tokenizer_o(tokenizer, 0);
  free_d_string(texts);
  for (int_array* a : {token_spans, byte_spans, counts, firsts, offsets}) free_array(a);
}

}  // namespace
