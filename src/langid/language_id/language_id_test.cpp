/*
 * Checks scoring, lookup, thresholds, voting, reading of stored forms, release and memory images
 * against a small invented vocabulary. One table of scoring cases goes through identify and is
 * replayed on a freshly built model, on models rebuilt from moved images with and without a range,
 * and on one rebuilt in a region, so that each must score alike. Damaged models run the same table
 * merely to show that scoring returns without reports. Captured errors let a test demand either
 * silence or a particular message.
 */
#include "langid/language_id/language_id.h"

#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "language_id_model.h"
#include "containers/hash/hash_long.h"
#include "tokenizers/sentence/token_list.h"
#include "tokenizers/loader/tokenizer_o_2.h"
#include "memory/mem/mem.h"
#include "base/regions/plmr.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "tokenizers/tokenizer_o/tokenizer_ops.h"
#include "stream_bytes.h"
#include "test_support.h"

namespace {

// English words (base and UTF-8 code), French, German and shared words, words
// of too many languages and one listed only under a UTF-8 code.
lid_model::word_lists vocabulary() {
  // Codes 150 apart are two forms of one language, as 2 and 152. List lengths matter as well:
  // identify passes a limit of 5, doubled to 10 when the UTF-8 tokenizer is present, so "many"
  // with 6 codes counts only then and "lots" with 11 never does.
  return {
      {"the", {2, 152}},     {"house", {2, 152}},  {"water", {2, 152}},     {"river", {2, 152}},
      {"avec", {3}},         {"chez", {3}},        {"both", {2, 3}},        {"und", {5, 3}},
      {"strasse", {5}},      {"zzutf", {153}},     {"privet", {15}},        {"salam", {28}},
      {"many", {2, 3, 4, 5, 6, 7}},               {"lots", {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
  };
}

// The space after each word lets results be joined without two words running together.
std::string repeat(const char* word, int n) {
  std::string s;
  for (int i = 0; i < n; i++) s += std::string(word) + " ";
  return s;
}

struct outcome {
  int32_t result, status, script, second_flag, second_code;
};

struct scorer_case {
  const char* what;
  std::string text;
  bool utf8;           // both tokenizers, else the 8-bit one only
  bool second_switch;
  outcome expected;
};

// Expected values read result, status, script, second flag, second code. Status 0 is identified, 1
// nothing recognized, 2 too short, 3 too little recognized and 4 mixed.
std::vector<scorer_case> scorer_cases() {
  // Several rows sit on a bound. "strasse" plus 14 "und" gives German 15 and French 14, too close
  // to win by count, so the exclusive word decides. French needs more than 7 beside English: 10
  // sets the flag, 7 does not. With window 15 a window holds 14 entries: 15 German words in a row
  // fill one, while interleaved words split each 7 to 7 and neither language dominates. Nine of
  // 100 tokens fall under the one-tenth share.
  return {
      {"digits only", "123 4567 89", true, false, {0, 1, 0, 0, 0}},
      {"empty text", "", true, false, {0, 1, 0, 0, 0}},
      {"6 languages, 8-bit only", repeat("many", 12), false, false, {0, 1, 0, 0, 0}},
      {"11 languages, both", repeat("lots", 12), true, false, {0, 1, 0, 0, 0}},
      {"6 languages, both: counted", repeat("many", 12), true, false, {2, 0, 0, 0, 0}},
      {"ASCII English, both", repeat("the house water river", 3), true, false, {2, 0, 0, 0, 0}},
      {"German most words and exclusive", "strasse " + repeat("und", 14), false, false, {5, 0, 0, 0, 0}},
      {"very short, X 3, S 2, u 0", "avec chez zzutf " + repeat("qqq", 6), false, false, {3, 0, 0, 0, 0}},
      {"very short, X 3, S 1", "avec zzutf zzutf " + repeat("qqq", 6), false, false, {0, 2, 0, 0, 0}},
      {"100 tokens, 9 recognized", repeat("the", 9) + repeat("qqq", 91), false, false, {0, 3, 0, 0, 0}},
      {"English, French u 10, switch on", repeat("house", 20) + repeat("both", 10) + repeat("qqq", 20), false,
       true, {2, 0, 0, 1, 3}},
      {"English, French u 7, switch on", repeat("house", 23) + repeat("both", 7) + repeat("qqq", 20), false, true,
       {2, 0, 0, 0, 0}},
      {"English then German runs, windows", repeat("house", 30) + repeat("strasse", 15), false, true,
       {2, 0, 0, 1, 5}},
      {"English and German interleaved, provisional dropped", repeat("house strasse", 30), false, true,
       {0, 4, 0, 0, 0}},
      {"English and German interleaved, switch off", repeat("house strasse", 30), false, false,
       {0, 4, 0, 0, 0}},
      {"Russian script", repeat("privet", 10), false, false, {15, 0, 1, 0, 0}},
      {"Arabic too little recognized", repeat("salam", 9) + repeat("qqq", 91), false, false, {0, 3, 0, 0, 0}},
  };
}

// Both passes use the same character set, so ASCII text gives them equal tokens and the two forms
// of English tie, which leaves the base code standing. Pass this by reference: a copy would free
// both tokenizers twice.
struct tokenizers {
  tokenizer_o* t8 = new_charset_from_str_tokenizer_o("[A-Za-z0-9]");
  tokenizer_o* tu = new_charset_from_str_tokenizer_o("[A-Za-z0-9]");
  ~tokenizers() {
    free_tokenizer_o(t8, 0);
    free_tokenizer_o(tu, 0);
  }
};

uint8_t identity[256];

outcome identify(language_id* m, const scorer_case& c, const tokenizers& t, int_array* candidates = nullptr,
                 hash_long* allowed = nullptr) {
  // Each byte maps to itself, so words are looked up exactly as written.
  for (int i = 0; i < 256; i++) identity[i] = (uint8_t)i;
  // Result, status and script start at -1, which no case expects, so a value left unwritten shows
  // up. The second-language fields start at 0 because the scorer writes them only when it finds
  // one.
  outcome o{-1, -1, -1, 0, 0};
  o.result = identify_language_id(c.text.c_str(), m, t.t8, c.utf8 ? t.tu : nullptr, identity, 5, 1000, 1.0f,
                                  &o.script, &o.status, c.second_switch, 15, &o.second_flag, &o.second_code,
                                  candidates, allowed);
  return o;
}

// Takes any model built from vocabulary(), so that a rebuilt one can be held to the same results
// as the original.
void expect_scores(language_id* m) {
  tokenizers t;
  for (const scorer_case& c : scorer_cases()) {
    outcome o = identify(m, c, t);
    EXPECT_EQ(o.result, c.expected.result) << c.what;
    EXPECT_EQ(o.status, c.expected.status) << c.what;
    EXPECT_EQ(o.script, c.expected.script) << c.what;
    EXPECT_EQ(o.second_flag, c.expected.second_flag) << c.what;
    EXPECT_EQ(o.second_code, c.expected.second_code) << c.what;
  }
}

// The candidate list: its count, then (V, U, S) and (code, count) per further candidate.
std::vector<int32_t> contents(int_array* a) {
  int32_t k = get_int_array(a, 0);
  std::vector<int32_t> v{k};
  // With k candidates the last index is 2k + 1: two candidates give six values, the count
  // included. A count of 0 yields just that one value.
  for (int32_t i = 1; k > 0 && i < 2 * k + 2; i++) v.push_back(get_int_array(a, (uint32_t)i));
  return v;
}

TEST(LanguageId, ScorerCases) {
  capture_errors errors;
  language_id* m = lid_model::model(vocabulary());
  ASSERT_NE(m, nullptr);
  expect_scores(m);
  EXPECT_TRUE(errors.empty());
  free_language_id(m, 0);
}

TEST(LanguageId, CandidatesAndAllowedLanguages) {
  capture_errors errors;
  language_id* m = lid_model::model(vocabulary());
  ASSERT_NE(m, nullptr);
  tokenizers t;
  int_array* candidates = new_int_array(10);
  // V, U, S, then ch, u; the third only with a count.
  identify(m, {"", "strasse " + repeat("und", 14), false, false, {}}, t, candidates);
  EXPECT_EQ(contents(candidates), (std::vector<int32_t>{2, 15, 5, 15, 3, 14}));
  // "both" lists English and French, so English gets 20 + 10 = 30 and French 10, over 50 tokens;
  // the unknown words still count as tokens.
  identify(m, {"", repeat("house", 20) + repeat("both", 10) + repeat("qqq", 20), false, true, {}}, t, candidates);
  EXPECT_EQ(contents(candidates), (std::vector<int32_t>{2, 50, 2, 30, 3, 10}));
  identify(m, {"", repeat("the", 5) + repeat("avec", 3) + "strasse", false, false, {}}, t, candidates);
  EXPECT_EQ(contents(candidates), (std::vector<int32_t>{3, 9, 2, 5, 3, 3, 5, 1}));
  // Reuses the filled array: the count must drop back to 0, or the previous answer would be taken
  // for this one.
  identify(m, {"", "123", false, false, {}}, t, candidates);
  EXPECT_EQ(get_int_array(candidates, 0), 0);

  // Only allowed languages are looked up: English words vanish.
  hash_long* allowed = new_hash_long(10);
  // The keys are language codes. Codes 2 and 152 are left out, so the English words have no
  // language in either pass, and "und" keeps 3 but loses 5.
  set_hash_long(allowed, 3, 1);
  set_hash_long(allowed, 153, 1);
  outcome o = identify(m, {"", repeat("the house water river", 3), true, false, {}}, t, nullptr, allowed);
  EXPECT_EQ(o.result, 0);
  EXPECT_EQ(o.status, 1);
  uint32_t out[LANGUAGE_ID_LIST_MAX];
  EXPECT_EQ(lookup_word_language_id(out, "und", m, allowed), 1u);
  EXPECT_EQ(out[0], 3u);
  EXPECT_EQ(lookup_word_language_id(out, "und", m, nullptr), 2u);
  EXPECT_EQ(lookup_word_language_id(out, "unknown", m, nullptr), 0u);
  EXPECT_EQ(lookup_word_language_id(out, "", m, nullptr), 0u);
  free_hash_long(allowed);
  free_array(candidates);
  EXPECT_TRUE(errors.empty());
  free_language_id(m, 0);
}

TEST(LanguageId, Thresholds) {
  // The percentage is the most the second count may reach relative to the top one. At 60 and
  // factor 1, a count of 18 against 30 passes and 19 does not. The two forms of a language can
  // differ: against 2, code 24 gives 30 and code 174 gives 35.
  struct row {
    uint32_t top, second, percent;
  } rows[] = {
      {9, 141, 90}, {9, 2, 95},    {9, 3, 85},   {20, 2, 50},  {174, 2, 35}, {10, 291, 90}, {10, 3, 60},
      {160, 170, 90}, {159, 165, 90}, {159, 2, 95}, {5, 3, 80}, {157, 3, 85}, {19, 3, 70},  {24, 2, 30},
      {26, 2, 80}, {2, 3, 60},     {0, 0, 60},   {176, 5, 35}, {263, 2, 95}, {173, 2, 60},
  };
  for (const row& r : rows) EXPECT_EQ(get_threshold_language_id(r.top, r.second), r.percent) << r.top << "," << r.second;
}

TEST(LanguageId, VoteCountsEachListedLanguageOncePerToken) {
  language_id* m = lid_model::model(vocabulary());
  ASSERT_NE(m, nullptr);
  tokenizers t;
  token_list* list = new_token_list();
  ASSERT_EQ(fill_token_list(list, "the und und strasse qqq 42 many", t.t8), 7u);
  uint32_t counters[LANGUAGE_ID_CODES];
  // Starts from garbage, so the totals match only if the vote clears the counters itself.
  memset(counters, 0xFF, sizeof counters);
  vote_token_list_language_id(counters, list, m);
  std::vector<uint32_t> expected(LANGUAGE_ID_CODES, 0);
  // Code 5 gets two from "und", one from "strasse" and one from "many", hence 4. Unlike the
  // scorer, the vote has no pass filter and no limit on list length here: 152 counts from 8-bit
  // tokens, and so do all six codes of "many".
  expected[2] = 2, expected[152] = 1, expected[3] = 3, expected[5] = 4, expected[4] = 1, expected[6] = 1,
  expected[7] = 1;
  EXPECT_EQ(std::vector<uint32_t>(counters, counters + LANGUAGE_ID_CODES), expected);
  free_token_list(list, t.t8, 0);
  free_language_id(m, 0);
}

// Stored forms the reader must refuse, or read safely.
TEST(LanguageId, MalformedStoredForms) {
  // The cuts below depend on the stored layout: the table's count at byte 8, the table from byte
  // 12, then the automaton, with the pool's count and the pool at the very end. A change of format
  // must be followed here.
  lid_model::parts good = lid_model::compose(vocabulary());
  std::string bytes = lid_model::stored(good);
  const std::string prefix = "[qbltk/language_id/language_id,";
  struct bad {
    const char* what;
    std::string bytes;
    const char* message;  // null: read, and used safely
  } cases[] = {
      {"version 2", lid_model::stored(good, 2), "Unknwon version."},
      {"empty", "", "Unknwon version."},
      {"table count beyond the file", bytes.substr(0, 8) + le32_text(0x40000000) + bytes.substr(12),
       "Incorrect file type"},
      {"cut inside the automaton", bytes.substr(0, 12 + 4 * good.table.size() + good.automaton.size() / 2),
       "Incorrect file type"},
      {"unknown automaton type", [&] {
         // Overwrites only the automaton's first four bytes, leaving the rest intact, so the
         // refusal comes from the type number alone.
         lid_model::parts p = good;
         p.automaton = le32_text(77777) + p.automaton.substr(4);
         return lid_model::stored(p);
       }(), "Incorrect file type"},
      {"pool count beyond the file", bytes.substr(0, bytes.size() - 4 * good.pool.size() - 4) + le32_text(9999),
       "Incorrect file type"},
      {"cut inside the pool", bytes.substr(0, bytes.size() - 2), "Incorrect file type"},
      {"offsets beyond the pool", [&] {
         lid_model::parts p = good;
         // Moves each word's list far outside the pool, which must make the word unknown without a
         // read there.
         for (uint32_t& o : p.offsets) o += 100000;
         return lid_model::stored(p);
       }(), nullptr},
      {"lists without their end", [&] {
         lid_model::parts p = good;
         // With each value a plain code, no list has an end mark left, so only the pool's size and
         // the list limit can stop a lookup.
         p.pool.assign(p.pool.size(), 2);
         return lid_model::stored(p);
       }(), nullptr},
      {"fewer offsets than words", [&] {
         lid_model::parts p = good;
         // Words numbered 2 and up now have no offset, although the automaton still finds them.
         p.offsets.resize(2);
         return lid_model::stored(p);
       }(), nullptr},
  };
  tokenizers t;
  for (const bad& c : cases) {
    capture_errors errors;
    language_id* m = lid_model::read_bytes(c.bytes);
    if (c.message) {
      EXPECT_EQ(m, nullptr) << c.what;
      ASSERT_GE(errors.size(), 1u) << c.what;
      // The last report is the one compared, since a part's reader may have reported before the
      // model's reader does.
      const std::string& text = errors[errors.size() - 1].second;
      EXPECT_EQ(errors[errors.size() - 1].first, 0u) << c.what;
      EXPECT_EQ(text.rfind(prefix, 0), 0u) << c.what << ": " << text;
      std::string tail = std::string(",read_language_id] error 0.\n") + c.message;
      // The length comparison comes first because the unsigned subtraction would wrap on a text
      // shorter than the tail.
      EXPECT_TRUE(text.size() > tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0)
          << c.what << ": " << text;
      continue;
    }
    ASSERT_NE(m, nullptr) << c.what;
    uint32_t out[LANGUAGE_ID_LIST_MAX];
    uint32_t n = lookup_word_language_id(out, "strasse", m, nullptr);
    EXPECT_LE(n, LANGUAGE_ID_LIST_MAX) << c.what;
    // Outcomes are ignored, as damaged lists may give any language; what counts is that scoring
    // returns and reports nothing.
    for (const scorer_case& s : scorer_cases()) identify(m, s, t);
    uint32_t counters[LANGUAGE_ID_CODES];
    token_list* list = new_token_list();
    fill_token_list(list, "the und strasse", t.t8);
    vote_token_list_language_id(counters, list, m);
    free_token_list(list, t.t8, 0);
    free_language_id(m, 0);
    EXPECT_TRUE(errors.empty()) << c.what;
  }
  // Offsets beyond the pool: every word is unknown.
  lid_model::parts p = good;
  // The tightest case: an offset of 0 becomes exactly the pool's size, the first index outside it.
  for (uint32_t& o : p.offsets) o += (uint32_t)p.pool.size();
  language_id* m = lid_model::read_bytes(lid_model::stored(p));
  uint32_t out[LANGUAGE_ID_LIST_MAX];
  EXPECT_EQ(lookup_word_language_id(out, "the", m, nullptr), 0u);
  free_language_id(m, 0);
  // A list running into the pool's end stops there.
  p = good;
  // Replaces the end mark of the last list by a code, so the lookup reads 153, then 5, then meets
  // the end of the pool.
  p.pool.back() = 5;
  m = lid_model::read_bytes(lid_model::stored(p));
  EXPECT_EQ(lookup_word_language_id(out, "zzutf", m, nullptr), 2u);  // the last word in byte order
  EXPECT_EQ(out[0], 153u);
  EXPECT_EQ(out[1], 5u);
  free_language_id(m, 0);
}

TEST(LanguageId, ReleaseRule) {
  language_id* m = lid_model::model(vocabulary());
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->ref_count, 0u);
  EXPECT_EQ(m->automaton->refcount, 1u);
  // Three references under key 7 go to 2, then 1, by matching releases; a release with key 8 must
  // change nothing while several remain.
  m->ref_count = 3;
  m->owner = 7;
  free_language_id(m, 8);  // another owner: nothing
  EXPECT_EQ(m->ref_count, 3u);
  free_language_id(m, 7);
  EXPECT_EQ(m->ref_count, 2u);
  free_language_id(m, 7);
  EXPECT_EQ(m->ref_count, 1u);
  // The last reference goes whatever the key; the tokenizer goes with it.
  m->tokenizer = new_charset_from_str_tokenizer_o("[a-z]");
  free_language_id(m, 0);
  free_language_id(nullptr, 0);
}

// Writes the model's image in the middle of a buffer, copies it below and
// above, and rebuilds each copy.
TEST(LanguageId, ImagesMoveAndScoreAlike) {
  capture_errors errors;
  // The second argument asks for an automaton that can write an image; without one the size would
  // be 0.
  language_id* m = lid_model::model(vocabulary(), true);
  ASSERT_NE(m, nullptr);
  m->tokenizer = new_charset_from_str_tokenizer_o("[A-Za-z0-9]");
  uint64_t size = get_serialized_size_language_id(m);
  ASSERT_GT(size, 72u);
  // Three slots of whole 8-byte words, each larger than the image, so the copies are aligned and
  // cannot overlap.
  std::vector<uint64_t> buffer(3 * (size / 8 + 1));
  char* low = (char*)buffer.data();
  char* written = low + 8 * (size / 8 + 1);
  char* high = written + 8 * (size / 8 + 1);
  ASSERT_EQ(serialize_language_id(written, m), size);
  language_id* head = (language_id*)written;
  // The table is the first block, directly behind the 72-byte record, and its address is absolute
  // within this slot.
  EXPECT_EQ((char*)head->table, written + 72);
  EXPECT_EQ(head->offset_count, m->offset_count);
  memcpy(low, written, size);
  memcpy(high, written, size);
  // Must follow both copies. A pointer left unshifted would now reach filler bytes instead of a
  // valid duplicate that hides the mistake.
  memset(written, 0xEE, size);  // nothing may still point here
  // One copy lies below the original and one above, so both directions of the move are exercised.
  for (char* copy : {low, high}) {
    image_move move = image_move_between(written, copy);
    language_id* r = offset_pointers_language_id_with_plmr((language_id*)copy, move.magnitude, move.direction,
                                                           nullptr);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->owner, -1);
    EXPECT_EQ(r->ref_count, 0u);
    expect_scores(r);
    tokenizers t;
    outcome o = identify(r, {"", "strasse " + repeat("und", 14), false, false, {}}, t);
    EXPECT_EQ(o.result, 5);
    // The rebuilt tokenizer tokenizes as the original.
    token_list* list = new_token_list();
    EXPECT_EQ(fill_token_list(list, "a b c 12", r->tokenizer), 4u);
    free_token_list(list, r->tokenizer, 0);
    free_language_id(r, 0);

    // Checked against the mapped range: the same, and a range that stops
    // short of the last part gives null.
    image_range range{copy, copy + size};
    r = offset_pointers_in_range_language_id((language_id*)copy, move, nullptr, range);
    ASSERT_NE(r, nullptr);
    expect_scores(r);
    free_language_id(r, 0);
    errors.clear();
    // The tokenizer is written last, so a range 8 bytes short cuts into it after the other parts
    // have been accepted, and the rebuild has to release those.
    r = offset_pointers_in_range_language_id((language_id*)copy, move, nullptr, image_range{copy, copy + size - 8});
    EXPECT_EQ(r, nullptr);
    EXPECT_FALSE(errors.empty());
    errors.clear();
  }
  // Rebuilt in a region: nothing to free but the region.
  plmr* region = new_plmr(4096);
  ASSERT_NE(region, nullptr);
  // Only the address of the overwritten slot is used here, to work out the distance.
  image_move move = image_move_between(written, low);
  language_id* r = offset_pointers_language_id_with_plmr((language_id*)low, move.magnitude, move.direction, region);
  ASSERT_NE(r, nullptr);
  expect_scores(r);
  // Comes before the region is freed, because the model's record lies inside it and is read by the
  // release.
  free_language_id(r, 0);
  free_plmr(region);
  free_language_id(m, 0);
  EXPECT_TRUE(errors.empty());
}

TEST(LanguageId, PartsWithoutImagesGiveSizeZero) {
  capture_errors errors;
  language_id* m = lid_model::model(vocabulary(), false);  // editable at_l13
  ASSERT_NE(m, nullptr);
  expect_scores(m);
  EXPECT_EQ(get_serialized_size_language_id(m), 0u);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], std::make_pair(0u, std::string("Not implemented")));
  // Zeros show that the refusal comes before anything is written.
  uint64_t buffer[16] = {0};
  EXPECT_EQ(serialize_language_id(buffer, m), 0u);
  EXPECT_EQ(buffer[0], 0u);
  free_language_id(m, 0);
}

}  // namespace

// The first window is dominated at exactly half the counts and exactly twice
// the runner-up; later windows need more than both.
TEST(LanguageIdWindow, FirstWindowTakesTheBoundsLaterOnesDoNot) {
  // Expected answers for the same counts taken as the first window and as a later one. Code 7
  // leads in each row, and the failure text reads two entries, so a row needs at least two.
  struct row {
    std::vector<std::pair<uint32_t, uint32_t>> counts;  // code, count
    bool first, later;
  };
  // In the third row a later window fails on the runner-up alone: 8 exceeds 7, but 4 is not more
  // than twice 2. Its runner-up comes after a smaller count, so the second place has to be updated
  // on the way.
  const row rows[] = {
      {{{7, 4}, {9, 2}, {11, 2}}, true, false},  // half of 8, twice 2
      {{{7, 5}, {9, 3}, {11, 2}}, false, false}, // half of 10, less than twice 3
      {{{7, 4}, {9, 1}, {11, 2}}, true, false},  // more than half of 7, twice 2
      {{{7, 5}, {9, 1}, {11, 2}}, true, true},   // more than both
      {{{7, 3}, {9, 1}}, false, false},          // fewer than 5 in all
  };
  for (const row& r : rows) {
    std::vector<uint32_t> window(LANGUAGE_ID_CODES, 0);
    for (auto [code, n] : r.counts) window[code] = n;
    for (bool first : {true, false}) {
      uint32_t top = 0;
      bool got = window_dominated_language_id(window.data(), first, &top);
      EXPECT_EQ(got, first ? r.first : r.later) << r.counts[0].second << "," << r.counts[1].second << " first " << first;
      // The leading code means something only when the window is dominated; it can also be set
      // when the answer is false.
      if (got) {
        EXPECT_EQ(top, 7u);
      }
    }
  }
}
