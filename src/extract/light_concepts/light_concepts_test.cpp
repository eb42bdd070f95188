/*
 * Checks the concept matcher on small objects put together by hand: make supplies a tokenizer, the
 * concept names and the pattern lists, and a test then sets the dictionary or automaton member
 * itself. The match helper runs one text through such an object and flattens the parallel result
 * arrays into tuples, so order counts as well as content. The overlap filter is also called
 * directly on triples, and one test keeps a single result over several texts to see that its maps
 * are reset. The stream tests write, read back, cut and alter the stored form.
 */
#include "extract/light_concepts/light_concepts.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "fso_samples.h"
#include "automata/at_l13/at_l13.h"
#include "automata/fsobject/fsobject.h"
#include "patterns/fpat/fpat.h"
#include "patterns/fpat/fpat_test_util.h"
#include "tokenizers/loader/tokenizer_o_2.h"
#include "memory/mem/mem.h"
#include "base/array/int_array.h"
#include "base/dstring/d_string.h"
#include "base/array/ptr_array.h"
#include "tokenizers/sentence/token_list.h"
#include "base/dstrings/d_strings.h"
#include "base/static_tables/static_d_strings.h"
#include "base/static_tables/static_int_lists.h"
#include "extract/light_concepts/light_concepts_test_util.h"
#include "stream_bytes.h"
#include "test_support.h"

namespace {

typedef std::tuple<std::string, int32_t, int32_t, int32_t, int32_t> record;

using light_concepts_test::make;

// A byte automaton of (word, pattern index + 1) entries.
fsobject* automaton(std::vector<std::pair<const char*, uint32_t>> words) {
  at_l13* a = init_at_l13(16);
  for (const auto& [w, v] : words) add_word_at_l13(a, w, v);
  return fso_from_at_l13(a);
}

std::vector<record> records(light_concepts_result* r) {
  std::vector<record> out;
  // Only the first count entries of the arrays belong to the match. Each name is copied into a
  // std::string, so the tuples outlive the result.
  for (uint32_t k = 0; k < r->count; k++)
    out.emplace_back(get_d_strings(nullptr, r->names, k), get_int_array(r->start_tokens, k),
                     get_int_array(r->end_tokens, k), get_int_array(r->start_bytes, k),
                     get_int_array(r->end_bytes, k));
  return out;
}

// Uses a new result for each call, so no scratch from an earlier text can affect the outcome, and
// takes the records before the result is released.
std::vector<record> match(light_concepts* s, const char* text) {
  light_concepts_result* r = new_light_concepts_result();
  EXPECT_EQ(match_light_concepts(r, text, s, nullptr, 0), 1);
  std::vector<record> out = records(r);
  free_light_concepts_result(r, 0);
  return out;
}

}  // namespace

// The chain row needs more than a comparison with the first span: 4-7 lies partly outside 0-5 but
// wholly inside 3-8, so the filter has to look at the later kept span too.
TEST(light_concepts, overlap_filter_keeps_outer_crossing_and_identical_spans) {
  typedef std::vector<std::tuple<int32_t, int32_t, int32_t>> triples;
  struct row {
    const char* name;
    triples in, kept;
  } rows[] = {
      {"inner dropped", {{2, 5, 0}, {0, 10, 0}}, {{0, 10, 0}}},
      {"crossing kept", {{3, 8, 0}, {0, 5, 0}}, {{0, 5, 0}, {3, 8, 0}}},
      {"identical kept", {{1, 4, 0}, {1, 4, 0}}, {{1, 4, 0}, {1, 4, 0}}},
      {"same end, later start dropped", {{0, 6, 0}, {3, 6, 0}}, {{0, 6, 0}}},
      {"same start, shorter dropped", {{0, 3, 0}, {0, 6, 0}}, {{0, 6, 0}}},
      {"chain after a crossing", {{0, 5, 0}, {3, 8, 0}, {4, 7, 0}}, {{0, 5, 0}, {3, 8, 0}}},
      {"sorted by pattern first", {{0, 2, 1}, {5, 9, 0}}, {{5, 9, 0}, {0, 2, 1}}},
      {"one", {{4, 4, 2}}, {{4, 4, 2}}},
      {"other pattern inside", {{0, 10, 0}, {2, 5, 1}}, {{0, 10, 0}, {2, 5, 1}}},
      {"other pattern around", {{2, 5, 0}, {0, 10, 1}}, {{2, 5, 0}, {0, 10, 1}}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    std::vector<int32_t> flat;
    for (auto [s, e, p] : r.in) flat.insert(flat.end(), {s, e, p});
    // The filter sorts and compacts flat in place, so only its first 3 * n numbers are read
    // afterwards.
    uint32_t n = filter_matches_light_concepts(flat.data(), (uint32_t)r.in.size());
    triples got;
    for (uint32_t k = 0; k < n; k++) got.emplace_back(flat[3 * k], flat[3 * k + 1], flat[3 * k + 2]);
    EXPECT_EQ(got, r.kept);
  }
}

TEST(light_concepts, automaton_matches_give_records_per_concept) {
  capture_errors errors;
  // Pattern 0 stands for LONG and OTHER, so its one surviving match gives two records with the
  // same span; pattern 1 gives SHORT.
  light_concepts* s = make({"LONG", "SHORT", "OTHER"}, {{0, 2}, {1}});
  // Pattern 0 matches bytes 0-10 and, inside it, 2-5: the inner one goes.
  // Pattern 1 crosses pattern 0's span and is kept.
  s->automaton = automaton({{"abcdefghijk", 1}, {"cdef", 1}, {"jkl", 2}});
  std::vector<record> got = match(s, "abcdefghijkl mn");
  std::vector<record> want = {
      {"LONG", 0, 0, 0, 10}, {"OTHER", 0, 0, 0, 10}, {"SHORT", 0, 0, 9, 11}};
  EXPECT_EQ(got, want);
  free_light_concepts(s, 0);
  EXPECT_TRUE(errors.empty());
}

TEST(light_concepts, matches_beyond_tokens) {
  capture_errors errors;
  light_concepts* s = make({"TAIL", "SLASH"}, {{0}, {1}});
  // Bytes after the last token belong to it; a dictionary key of separators
  // alone spans no token and gives nothing.
  s->automaton = automaton({{"cd!!", 1}});
  // Joined, the text is "/ab/cd/": "/ab/" gives token 0 at bytes 0-1, while a lone "/" covers no
  // token, so SLASH is missing from the wanted records.
  s->dictionary = fpat_test::hand_built({"/ab/", "/"});
  s->pattern_concept_counts[0] = 1;
  std::vector<record> got = match(s, "ab cd!!");
  // The dictionary record comes first. The automaton's "cd!!" covers bytes 3-6, and bytes 5 and 6
  // follow the last token yet still map to token 1.
  std::vector<record> want = {{"TAIL", 0, 0, 0, 1}, {"TAIL", 1, 1, 3, 6}};
  EXPECT_EQ(got, want);
  free_light_concepts(s, 0);
  EXPECT_TRUE(errors.empty());
}

TEST(light_concepts, dictionary_matches_tokens_joined_by_slashes) {
  capture_errors errors;
  light_concepts* s = make({"CITY", "PATH", "THING"}, {{0}, {1, 2}, {2}});
  // A "/" inside a token is joined as " s", so "a/b" is one token to the
  // dictionary and "/b/" finds no token b.
  s->dictionary = fpat_test::hand_built({"/new/york/", "/a sb/", "/b/"});
  ASSERT_NE(s->dictionary, nullptr);
  // The joined form is "/to/New/new/york/a sb/then/", so "/new/york/" begins at token 2, and its
  // raw span 7-14 takes in the space at byte 10.
  std::vector<record> got = match(s, "to New new york, a/b then");
  std::vector<record> want = {
      {"CITY", 2, 3, 7, 14}, {"PATH", 4, 4, 17, 19}, {"THING", 4, 4, 17, 19}};
  EXPECT_EQ(got, want);
  // Nothing to match with: no records.
  light_concepts* empty = make({"X"}, {{0}});
  EXPECT_TRUE(match(empty, "new york").empty());
  free_light_concepts(empty, 0);
  free_light_concepts(s, 0);
  EXPECT_TRUE(errors.empty());
}

TEST(light_concepts, joined_text_and_maps_agree_with_the_token_list_join) {
  capture_errors errors;
  light_concepts* s = make({"A"}, {{0}});
  s->dictionary = fpat_test::hand_built({"/a/"});
  light_concepts_result* r = new_light_concepts_result();
  d_string* joined = new_d_string(16);
  int_array* bytes = new_int_array(16);
  int_array* offsets = new_int_array(16);
  // One result for every text, longer ones first: what a text leaves behind
  // must not show in the next one's maps.
  const char* texts[] = {"  lead, and/or trail  ", "a//b c/ ", "x/y/z", "a", "...", "", ",, a ,, b"};
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    ASSERT_EQ(match_light_concepts(r, text, s, nullptr, 0), 1);
    // A text without tokens, such as "..." or "", leaves the joined text as a single "/", with no
    // closing slash added and no reference maps to compare.
    uint32_t tokens = r->tokens ? r->tokens->count : 0;
    if (!tokens) {
      EXPECT_STREQ(r->joined->buf, "/");
      continue;
    }
    clear_int_array(bytes);
    clear_int_array(offsets);
    join_tokens_with_positions_token_list(joined, bytes, offsets, nullptr, r->tokens, nullptr, nullptr);
    // The matcher's string has a slash on each side that the plain join lacks, yet the offset maps
    // below are compared at the same index, so the leading slash must not shift them.
    EXPECT_EQ(std::string(r->joined->buf, r->joined->len), "/" + std::string(joined->buf, joined->len) + "/");
    uint32_t last = get_end_token_list(r->tokens, tokens - 1);
    for (uint32_t o = 0; o < joined->len; o++)
      EXPECT_EQ(get_int_array(r->offset_map, o), get_int_array(offsets, o)) << "offset " << o;
    for (uint32_t b = 0; b <= last; b++)
      EXPECT_EQ(get_int_array(r->byte_map, b), get_int_array(bytes, b)) << "byte " << b;
    // Past what this text wrote, the maps read 0 as a fresh map would.
    for (uint32_t o = (uint32_t)joined->len; o < r->offset_map->size; o++)
      ASSERT_EQ(r->offset_map->items[o], 0) << "offset " << o;
    for (uint32_t b = last + 1; b < r->byte_map->size; b++) ASSERT_EQ(r->byte_map->items[b], 0) << "byte " << b;
  }
  free_d_string(joined);
  free_array(bytes);
  free_array(offsets);
  free_light_concepts_result(r, 0);
  free_light_concepts(s, 0);
  EXPECT_TRUE(errors.empty());
}

TEST(light_concepts, stream_round_trip_matches_the_same) {
  capture_errors errors;
  light_concepts* s = make({"CITY", "LONG"}, {{0}, {1}});
  s->dictionary = fpat_test::hand_built({"/new/york/"});
  // Both words carry value 2, which is pattern 1, so "cdef" inside "abcdefghijk" is dropped by the
  // filter and LONG appears once.
  s->automaton = automaton({{"abcdefghijk", 2}, {"cdef", 2}});
  const char* text = "abcdefghijk new york";
  FILE* f = tmpfile();
  write_light_concepts(f, s);
  // The reader below starts at f's current position, so stream_contents has to leave f at its
  // beginning.
  std::vector<uint8_t> bytes = stream_contents(f);
  light_concepts* back = read_light_concepts(f);
  fclose(f);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->concept_count, 2u);
  EXPECT_EQ(back->pattern_count, 2u);
  EXPECT_EQ(match(back, text), match(s, text));
  // Equality alone would also hold if both objects matched nothing; the count pins one CITY and
  // one LONG.
  EXPECT_EQ(match(back, text).size(), 2u);
  // Written again, the bytes are the same.
  FILE* g = tmpfile();
  write_light_concepts(g, back);
  EXPECT_EQ(stream_contents(g), bytes);
  fclose(g);
  free_light_concepts(back, 0);
  free_light_concepts(s, 0);
  EXPECT_TRUE(errors.empty());
}

TEST(light_concepts, reader_rejects_malformed_forms) {
  light_concepts* s = make({"CITY", "LONG"}, {{0}, {1, 0}});
  s->automaton = automaton({{"abc", 2}});
  FILE* f = tmpfile();
  write_light_concepts(f, s);
  std::vector<uint8_t> good = stream_contents(f);
  fclose(f);
  free_light_concepts(s, 0);

  struct row {
    std::string name;
    std::vector<uint8_t> bytes;
    const char* error;
  };
  std::vector<row> rows;
  std::vector<uint8_t> tag = good, v2 = good;
  // Words are little-endian: byte 0 is the low byte of the tag and byte 4 the low byte of the
  // version, so v2 carries version 2.
  tag[0] ^= 1;
  v2[4] = 2;
  rows.push_back({"wrong tag", tag, "Incorrect file type"});
  rows.push_back({"version 2", v2, "Unknown version"});
  rows.push_back({"empty", {}, "Incorrect file type"});
  // Cuts start at 8, just past tag and version, so both of those checks pass and the failure comes
  // from the body. No message is fixed for these rows; the first error only has to have code 0.
  for (size_t cut = 8; cut < good.size(); cut += 4) rows.push_back({"cut", {good.begin(), good.begin() + cut}, nullptr});
  rows.push_back({"cut inside a word", {good.begin(), good.end() - 1}, nullptr});
  for (const row& r : rows) {
    SCOPED_TRACE(r.name + " " + std::to_string(r.bytes.size()));
    capture_errors errors;
    FILE* g = stream_with(r.bytes);
    EXPECT_EQ(read_light_concepts(g), nullptr);
    fclose(g);
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors[0].first, 0u);
    if (r.error) {
      EXPECT_EQ(errors[0].second, r.error);
    }
  }
}

TEST(light_concepts, reader_checks_pattern_lists_against_counts) {
  capture_errors errors;
  // Tokenizer, dictionary and automaton are all marked absent, so the form goes straight on to one
  // concept and its name table.
  std::vector<uint8_t> bytes = le_words({LIGHT_CONCEPTS_TYPE, 1, QB_ABSENT, QB_ABSENT, QB_ABSENT, 1});
  append_le_words(bytes, {STATIC_D_STRINGS_TYPE, 1, 1, 0, 2});
  bytes.push_back('X'), bytes.push_back(0);
  append_le_words(bytes, {1, 5});  // one pattern said to stand for 5 concepts
  append_le_words(bytes, {STATIC_INT_LISTS_TYPE, 1, 1, 1, 1, 0, 0});
  FILE* f = stream_with(bytes);
  // The count word says 5 while the list table stays the same as in the accepted form below, so
  // the mismatch alone must make the reader refuse.
  EXPECT_EQ(read_light_concepts(f), nullptr);
  fclose(f);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].second, "Incorrect file type");
  // The same with a count of 1 reads.
  bytes[bytes.size() - 4 * 7 - 4] = 1;
  errors.clear();
  f = stream_with(bytes);
  light_concepts* s = read_light_concepts(f);
  fclose(f);
  ASSERT_NE(s, nullptr) << (errors.empty() ? "" : errors[0].second);
  // With neither matcher set, a match still returns 1 and gives no records, even without a
  // tokenizer.
  EXPECT_TRUE(match(s, "x").empty());
  free_light_concepts(s, 0);
}
