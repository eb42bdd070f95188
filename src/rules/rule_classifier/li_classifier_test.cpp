// Classifier record, matching and stored forms, on hand-made classifiers.
#include "rules/rule_classifier/li_classifier.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <tuple>
#include <vector>

#include "containers/hash/hash_long.h"
#include "containers/hash/hash_string.h"
#include "parsekit/repository/parse_repository.h"
#include "parsekit/regex/qreg.h"
#include "base/array/array_2d.h"
#include <unistd.h>
#include "containers/alphabet/alph_o.h"
#include <algorithm>
#include "containers/pool/scratch_pool.h"
#include "automata/fsobject/fsobject.h"
#include "patterns/fpat/fpat.h"
#include "patterns/fpat/fpat_test_util.h"
#include "tokenizers/sentence/sentence_tkzo.h"
#include "tokenizers/loader/tokenizer_o_2.h"
#include "memory/mem/mem.h"
#include "base/array/int_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "base/static_tables/static_d_strings.h"
#include "base/static_tables/static_int_lists.h"
#include "base/stream/stream.h"
#include "unicode/unicode_db/case_mapping.h"
#include "rules/rule_classifier/li_classifier_test_util.h"
#include "counting_hooks.h"
#include "unicode/u_tokenizer_o/tokenizer_o.h"
#include "test_support.h"

namespace {

// Expected rows carry this in the value column when a run is given no token values.
constexpr uint32_t NONE = QB_ABSENT;
using li_classifier_test::sample;
using li_classifier_test::full_sample;
using li_classifier_test::lists;

// A text split at blanks, with every map match_text_li_classifier takes.
struct doc {
  // tokens has no outer slashes, because the matcher adds them itself: "The big dog" gives
  // "The/big/dog" and, folded, "the/big/dog".
  std::string text, folded, tokens, folded_tokens;
  // text_map goes from a text byte to its token and token_map from a byte of the slash-bounded
  // token string to its token. starts, ends (inclusive) and values are indexed by token.
  int_array *text_map, *token_map, *starts, *ends, *values;
  explicit doc(const std::string& t) : text(t) {
    text_map = new_int_array(8), token_map = new_int_array(8), starts = new_int_array(8), ends = new_int_array(8);
    values = new_int_array(8);
    // Lowering byte by byte keeps the length, so the maps of the text serve the folded text as
    // well.
    for (char ch : t) folded.push_back((char)tolower((unsigned char)ch));
    uint32_t token = 0;
    bool in = false;
    std::string bounded = "/";
    // The leading slash belongs to token 0, so a key that matches from the start of the string
    // gets token 0 as its first token.
    set_int_array(token_map, 0, 0);
    // The loop takes one step past the last byte; that step counts as a blank and closes a token
    // that runs to the end of the text.
    for (uint32_t i = 0; i <= t.size(); i++) {
      bool letter = i < t.size() && t[i] != ' ';
      if (letter && !in) set_int_array(starts, token, (int32_t)i), in = true;
      if (!letter && in) {
        // i stands on the blank after the token, so the inclusive end is i - 1: "The" gets start 0
        // and end 2.
        set_int_array(ends, token, (int32_t)i - 1);
        set_int_array(values, token, (int32_t)(100 + token));
        // The number has to advance before the closing slash is mapped. In "/The/big/" the slash
        // at 4 then maps to token 1, the token after it, which is what the matcher expects of a
        // key's first byte.
        token++, in = false;
        bounded += "/";
        set_int_array(token_map, (uint32_t)bounded.size() - 1, (int32_t)token);
      }
      // By now token has advanced past a token that just ended, so a blank maps to the token after
      // it: byte 3 of "The big dog" maps to 1.
      if (i < t.size()) set_int_array(text_map, i, (int32_t)(letter ? token : token));
      if (letter) {
        bounded += t[i];
        set_int_array(token_map, (uint32_t)bounded.size() - 1, (int32_t)token);
      }
    }
    // Strips the first and last slash. For a text without tokens bounded is just "/": the length
    // wraps to a huge number, but substr starts at the very end and gives an empty string.
    tokens = bounded.substr(1, bounded.size() - 2);
    for (char ch : tokens) folded_tokens.push_back((char)tolower((unsigned char)ch));
  }
  ~doc() {
    // The doc owns its five arrays. A copy would free them a second time, so docs are handed
    // around by reference.
    for (int_array* a : {text_map, token_map, starts, ends, values}) free_array(a);
  }
};

// (set, first, last, start, end, value, regex, info) of every match; concept matches have regex 9.
using row = std::tuple<uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, std::string>;

// Matches the doc and returns all rows sorted, so expectations do not depend on the order of
// reporting. Without boundaries the matcher gets neither starts nor ends: dictionary rows then
// carry offsets of the token string, and regex rows are not held to whole tokens.
std::vector<row> run(li_classifier* c, const doc& d, bool boundaries = true, bool values = false) {
  scratch_pool* sp = new_scratch_pool();
  li_classifier_matches* m = new_li_classifier_matches();
  // The same token_map is passed for both token strings, since the folded one differs from the
  // other in letter case alone and has its slashes at the same offsets.
  EXPECT_EQ(match_text_li_classifier(m, d.text.c_str(), d.folded.c_str(), d.tokens.c_str(), d.text_map,
                                     d.token_map, d.folded_tokens.c_str(), d.token_map,
                                     boundaries ? d.starts : nullptr, boundaries ? d.ends : nullptr,
                                     values ? d.values : nullptr, c, sp),
            1);
  std::vector<row> out;
  // The 9 keeps concept rows apart from entry rows, whose column holds 0 for a dictionary match
  // and 1 for a regex match.
  for (uint32_t i = 0; i < m->concept_match_count; i++)
    out.emplace_back(m->concept_sets[i], m->concept_firsts[i], m->concept_lasts[i], m->concept_starts[i],
                     m->concept_ends[i], m->concept_values[i], 9,
                     get_concept_info_li_classifier_matches(nullptr, m, i));
  for (uint32_t i = 0; i < m->entry_match_count; i++)
    out.emplace_back(m->entry_sets[i], m->entry_firsts[i], m->entry_lasts[i], m->entry_starts[i],
                     m->entry_ends[i], m->entry_values[i], m->entry_regex[i],
                     get_entry_info_li_classifier_matches(nullptr, m, i));
  // The rows hold their own copies of the infos by now, so the record and the pool can go.
  free_li_classifier_matches(m);
  release_scratch_pool(sp, 0);
  std::sort(out.begin(), out.end());
  return out;
}

// full_sample without the case mapping, whose 70000-entry tables make a counted run slow.
li_classifier* full_sample_without_big_tables() {
  li_classifier* c = full_sample();
  // The pointer is cleared after the release so that neither the writer nor the final free meets a
  // mapping that this classifier no longer holds.
  release_case_mapping(c->case_mapping, 0);
  c->case_mapping = nullptr;
  return c;
}

// The stored form of c as bytes. The compatibility date picks the version to write and is process
// state, so it is put back to 0, the newest version, before anything else runs.
std::string written(li_classifier* c, int32_t date) {
  set_compatibility_date(date);
  FILE* f = tmpfile();
  write_li_classifier(f, c);
  set_compatibility_date(0);
  // The file position right after writing is the length of the body.
  std::string s((size_t)ftell(f), '\0');
  rewind(f);
  EXPECT_EQ(fread(&s[0], 1, s.size(), f), s.size());
  fclose(f);
  return s;
}

// Reads a body through a temporary file. The result may be null, which the tests of malformed
// bodies rely on; otherwise the caller frees it.
li_classifier* read_back(const std::string& s) {
  FILE* f = tmpfile();
  fwrite(s.data(), 1, s.size(), f);
  rewind(f);
  li_classifier* c = read_li_classifier(f);
  fclose(f);
  return c;
}

}  // namespace

// Out-of-range lookups have fixed answers: 0 for sizes and counts, NONE for members, concepts and
// groups, a null pointer for kinds, and 10 for the priority of a concept that was given none.
TEST(LiClassifier, AccessorsGiveAbsentValuesOutOfRange) {
  li_classifier* c = full_sample();
  EXPECT_EQ(get_concept_set_size_li_classifier(c, 1), 2u);
  EXPECT_EQ(get_concept_set_member_li_classifier(c, 1, 1), 1u);
  EXPECT_EQ(get_concept_set_member_li_classifier(c, 1, 2), NONE);
  EXPECT_EQ(get_concept_set_size_li_classifier(c, 2), 0u);
  EXPECT_EQ(get_entry_set_member_li_classifier(c, 1, 0), 1u);
  EXPECT_EQ(get_entry_set_member_li_classifier(c, 5, 0), NONE);
  EXPECT_EQ(get_entry_set_size_li_classifier(c, 5), 0u);
  EXPECT_EQ(get_entry_concept_li_classifier(c, 1), 1u);
  EXPECT_EQ(get_entry_concept_li_classifier(c, 2), NONE);
  EXPECT_EQ(get_group_count_li_classifier(c, 0), 1u);
  EXPECT_EQ(get_group_count_li_classifier(c, 9), 0u);
  int_array* g = new_int_array(4);
  EXPECT_EQ(get_group_li_classifier(c, 0, 0, g), 1u);
  EXPECT_EQ(get_int_array(g, 1), 0);
  EXPECT_EQ(get_int_array(g, 2), 1);
  EXPECT_EQ(get_int_array(g, 3), 1);
  EXPECT_EQ(get_group_li_classifier(c, 0, 1, g), NONE);
  // The failed lookup must also wipe the words left by the one before it: g[2] was 1 after group 0
  // and has to read 0 now.
  EXPECT_EQ(get_int_array(g, 2), 0);
  EXPECT_EQ(get_group_li_classifier(c, 7, 0, g), NONE);
  free_array(g);
  ASSERT_NE(get_group_kinds_li_classifier(c, 0), nullptr);
  EXPECT_EQ(get_group_kinds_li_classifier(c, 0)[0], '0');
  EXPECT_EQ(get_group_kinds_li_classifier(c, 1), nullptr);
  EXPECT_EQ(is_case_insensitive_li_classifier(c, 7), 1u);
  EXPECT_EQ(is_case_insensitive_li_classifier(c, 8), 0u);
  EXPECT_EQ(get_priority_li_classifier(c, 7), 3u);
  EXPECT_EQ(get_priority_li_classifier(c, 8), 10u);
  EXPECT_EQ(get_htagger_li_classifier(nullptr), nullptr);
  free_li_classifier(c, 0);
}

TEST(LiClassifier, ReleaseHonoursOwnerAndCount) {
  li_classifier* c = sample();
  // The second reference is set by hand, so the first release by the right owner merely lowers the
  // count and the record can still be read afterwards.
  c->ref_count = 2;
  free_li_classifier(c, 4);  // another owner: nothing
  EXPECT_EQ(c->ref_count, 2u);
  free_li_classifier(c, 0);
  EXPECT_EQ(c->ref_count, 1u);
  free_li_classifier(c, 0);  // freed with every part; ASan reports a leak otherwise
}

// One text meets the annotated dictionary, the plain dictionary and the regexes. Traced for
// "/big/dog/": it lies at 4 to 12 of "/The/big/dog/", the end steps back to 11, the tokens are 1
// and 2, and their text bytes run from 4 to 10.
TEST(LiClassifier, MatchesTermsEntriesAndRegexes) {
  li_classifier* c = sample();
  doc d("The big dog");
  std::vector<row> want = {
      // "/The/big/": entry set 0, tokens 0-1, bytes 0-6
      {0, 0, 1, 0, 6, NONE, 0, "0:t"},
      // "/dog/" -> concept set 0; "/big/dog/" -> concept set 1
      {0, 2, 2, 8, 10, NONE, 9, "0:z"},
      // regex "big dog" of set 1; "g do" and "dog" lie inside it
      {1, 1, 2, 4, 10, NONE, 1, "1:r"},
      {1, 1, 2, 4, 10, NONE, 9, "0:x,1:y"},
  };
  EXPECT_EQ(run(c, d), want);
  free_li_classifier(c, 0);
}

TEST(LiClassifier, RegexFilterKeepsOverlapsAndChecksTokenBoundaries) {
  li_classifier* c = sample();
  {
    // "ab" and "bc" of one set overlap: both are reported (no boundaries given).
    doc d("abc");
    // "ab" covers bytes 0-1 and "bc" bytes 1-2. Neither holds the other, so the filter keeps both
    // although they belong to the same set.
    std::vector<row> want = {{1, 0, 0, 0, 1, NONE, 1, "1:r"}, {1, 0, 0, 1, 2, NONE, 1, "1:r"}};
    EXPECT_EQ(run(c, d, false), want);
    // With token boundaries neither covers the token "abc".
    EXPECT_EQ(run(c, d, true), std::vector<row>{});
  }
  {
    // "dog" alone, with token values.
    doc d("a dog");
    // "dog" is token 1, so its value is 100 + 1. Both the concept row and the regex row take the
    // value of their first token.
    std::vector<row> want = {{0, 1, 1, 2, 4, 101, 9, "0:z"}, {1, 1, 1, 2, 4, 101, 1, "1:r"}};
    EXPECT_EQ(run(c, d, true, true), want);
  }
  free_li_classifier(c, 0);
}

TEST(LiClassifier, FoldedMatchesReportOffsetsOfTheText) {
  li_classifier* c = full_sample();
  doc d("BIG dog Cat");
  // The doc's folded text is "big dog cat", byte for byte as long as the text, so offsets found
  // there are valid in "BIG dog Cat" as they stand.
  std::vector<row> got = run(c, d);
  // The folded key "/big/dog/" (concept set 0, "1:f") at the unfolded offsets,
  // the folded regex "cat" at token 2; the case-sensitive dictionary finds "/dog/".
  std::vector<row> want = {{0, 0, 1, 0, 6, NONE, 9, "1:f"},
                           {0, 1, 1, 4, 6, NONE, 9, "0:z"},
                           {1, 1, 1, 4, 6, NONE, 1, "1:r"},
                           {1, 2, 2, 8, 10, NONE, 1, "1:r"}};
  EXPECT_EQ(got, want);
  free_li_classifier(c, 0);
}

// No automaton is set, so the matcher skips each of its steps; run still checks that it answers 1.
TEST(LiClassifier, EmptyClassifierMatchesNothing) {
  li_classifier* c = new_li_classifier();
  doc d("The big dog");
  EXPECT_TRUE(run(c, d).empty());
  free_li_classifier(c, 0);
}

// Writes one classifier in each stored version, reads it back and compares matches. How much must
// agree depends on the version, as older forms hold less, so the expectations come in three
// grades.
TEST(LiClassifier, EveryVersionReadsBackWithEqualMatches) {
  capture_errors errors;
  li_classifier* c = sample();
  doc d("The big dog abc a dog");
  // Both sides run without boundaries, so parts of tokens such as "ab" in "abc" count as matches
  // too and give the comparison more rows.
  std::vector<row> want = run(c, d, false);
  // Pairs of a compatibility date and the version it must select. Some neighbours are a single day
  // apart and pin the exact day of a change; 0 asks for the newest version, 9.
  const std::pair<int32_t, uint32_t> dates[] = {{20090302, 1}, {20090303, 2}, {20090515, 3}, {20100105, 4},
                                                {20100325, 5}, {20100510, 6}, {20100511, 7}, {20100616, 8},
                                                {20110418, 9}, {0, 9}};
  for (auto [date, version] : dates) {
    SCOPED_TRACE(date);
    std::string s = written(c, date);
    uint32_t v;
    // The version is the second word of the body, behind the four bytes of the type tag. Copying
    // it out avoids reading a word through a char pointer.
    memcpy(&v, s.data() + 4, 4);
    EXPECT_EQ(v, version);
    li_classifier* r = read_back(s);
    ASSERT_NE(r, nullptr);
    std::vector<row> got = run(r, d, false);
    // In this version infos are gone altogether, so the rows cannot be compared as they are; their
    // number must still agree.
    if (version == 1) {
      // No key tables and no regex infos: values are the set ids, infos empty.
      for (auto& x : got) EXPECT_EQ(std::get<7>(x), "");
      EXPECT_EQ(got.size(), want.size());
    } else if (version < 7) {
      // No regex infos before version 7.
      for (auto& x : want)
        if (std::get<6>(x) != 1) {
          EXPECT_NE(std::find(got.begin(), got.end(), x), got.end());
        }
      EXPECT_EQ(got.size(), want.size());
    } else {
      EXPECT_EQ(got, want);
    }
    if (version >= 7) {
      // From version 7 on, writing what was read must give the same bytes again, which also covers
      // fields that no match shows.
      EXPECT_EQ(written(r, date), s);
    }
    free_li_classifier(r, 0);
  }
  EXPECT_TRUE(errors.empty());
  free_li_classifier(c, 0);
}

// The full sample carries tokenizers, case tables, priorities and folded automata. Each must
// survive the trip, and the last comparison of bytes catches a part that is read but written back
// differently.
TEST(LiClassifier, ComponentsRoundTripInTheNewestVersion) {
  capture_errors errors;
  li_classifier* c = full_sample();
  std::string s = written(c, 0);
  li_classifier* r = read_back(s);
  ASSERT_NE(r, nullptr);
  EXPECT_NE(r->tokenizer, nullptr);
  EXPECT_NE(r->sentence_tokenizer, nullptr);
  EXPECT_NE(r->paragraph_tokenizer, nullptr);
  EXPECT_NE(r->case_semantic, nullptr);
  EXPECT_NE(r->case_mapping, nullptr);
  EXPECT_NE(r->folded_regex_automaton, nullptr);
  EXPECT_EQ(get_priority_li_classifier(r, 7), 3u);
  EXPECT_EQ(is_case_insensitive_li_classifier(r, 7), 1u);
  ASSERT_NE(r->folded_suffix, nullptr);
  EXPECT_STREQ(r->folded_suffix->buf, "_I");
  doc d("BIG dog Cat");
  // The mixed-case text makes the folded dictionary and the folded regex take part in the
  // comparison, not just the case-sensitive parts.
  EXPECT_EQ(run(r, d), run(c, d));
  EXPECT_EQ(written(r, 0), s);
  EXPECT_TRUE(errors.empty());
  free_li_classifier(r, 0);
  free_li_classifier(c, 0);
}

TEST(LiClassifier, EntriesWithoutKindStartsWrittenInTheMiddleForm) {
  li_classifier* c = sample();
  free_mem(c->entry_kind_starts);
  // Cleared after the free, since both the writer and the final free still look at this record.
  c->entry_kind_starts = nullptr;
  li_classifier* r = read_back(written(c, 20100510));  // version 6
  ASSERT_NE(r, nullptr);
  // Entry 0 has kinds in the untouched sample; without the table both entries must answer null
  // rather than point at some kind bytes.
  EXPECT_EQ(get_group_kinds_li_classifier(r, 0), nullptr);
  EXPECT_EQ(get_group_kinds_li_classifier(r, 1), nullptr);
  free_li_classifier(r, 0);
  free_li_classifier(c, 0);
}

// Bad bodies are made in three ways: patching words of a good body, writing a record that was
// broken first, and cutting good bodies short. Each must give null and an error, with no crash on
// the way.
TEST(LiClassifier, MalformedBodiesAreRefused) {
  li_classifier* c = sample();
  std::string good = written(c, 0);
  // Overwrites one word of a copy, so good stays intact for the next case. Offset 0 is the type
  // tag and offset 4 the version.
  auto patched = [&](size_t at, uint32_t w) {
    std::string s = good;
    memcpy(&s[at], &w, 4);
    return s;
  };
  struct bad {
    const char* what;
    std::string body;
    const char* message;
  };
  std::vector<bad> cases = {
      {"wrong tag", patched(0, 9283750), "Incorrect file type"},
      {"version 10", patched(4, 10), "Unknown version"},
      {"version 0", patched(4, 0), "Unknown version"},
      {"empty", "", "Incorrect file type"},
  };
  // Changes to the record that the writer stores as they are.
  auto broken = [&](const char* what, void (*edit)(li_classifier*)) {
    li_classifier* x = sample();
    edit(x);
    cases.push_back({what, written(x, 0), "Incorrect file type"});
    free_li_classifier(x, 0);
  };
  broken("entry set member past the entries", [](li_classifier* x) {
    free_static_int_lists(x->entry_set_members, 0);
    // The sample has two entries, numbered 0 and 1, so member 2 is the first one out of range.
    x->entry_set_members = lists({{0}, {2}});
  });
  broken("concept set member past the concepts", [](li_classifier* x) {
    free_static_int_lists(x->concept_set_members, 0);
    x->concept_set_members = lists({{0}, {0, 5}});
  });
  broken("group start past the group words", [](li_classifier* x) { x->entry_group_starts[0] = 4; });
  broken("group concept past the concepts", [](li_classifier* x) { x->group_words[0] = 2; });
  // The first group starts in range but its word count (1 of the 3 words
  // left after its header) claims one word past the last.
  broken("group words past the words left", [](li_classifier* x) { x->group_words[2] = 4; });
  broken("kind start past the kind bytes", [](li_classifier* x) { x->entry_kind_starts[0] = 1; });
  broken("key set past the sets", [](li_classifier* x) { x->plain_key_sets[1] = 2; });
  broken("annotated key set past the sets", [](li_classifier* x) { x->annotated_key_sets[0] = 2; });
  broken("regex info start past the infos", [](li_classifier* x) { x->regex_info_starts[1] = 4; });
  broken("entry concept past the concepts", [](li_classifier* x) { x->entry_concepts[1] = 9; });
  // Counts of 2^31, found in the good body by the words that follow them.
  auto find_words = [&](std::vector<uint32_t> w) {
    std::string pattern(w.size() * 4, '\0');
    memcpy(&pattern[0], w.data(), pattern.size());
    size_t at = good.find(pattern);
    EXPECT_NE(at, std::string::npos);
    // When the run is not found the expectation above has already failed; offset 0 merely keeps
    // the patch inside the body.
    return at == std::string::npos ? 0 : at;
  };
  // A count of 2^31 tests the reader's arithmetic: times four it is 2^33, whose low 32 bits are 0,
  // so a size worked out in 32 bits would look harmless.
  cases.push_back({"concept set count of 2^31", patched(find_words({2, 1, 2, STATIC_INT_LISTS_TYPE}), 1u << 31),
                   "Incorrect file type"});
  cases.push_back({"entry set count of 2^31", patched(find_words({2, 1, 1, STATIC_INT_LISTS_TYPE}), 1u << 31),
                   "Incorrect file type"});
  cases.push_back({"entry count of 2^31", patched(find_words({2, 0, 1, 1, 0, 0, 5}), 1u << 31),
                   "Incorrect file type"});
  cases.push_back({"group word count of 2^31", patched(find_words({6, 1, 0, 1, 1}), 1u << 31),
                   "Incorrect file type"});
  for (const bad& b : cases) {
    SCOPED_TRACE(b.what);
    // Made anew for each case, so the errors seen below belong to this body alone.
    capture_errors errors;
    EXPECT_EQ(read_back(b.body), nullptr);
    // This must stop the test, because the next lines index the last error by size minus one.
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors[errors.size() - 1].first, 0u);
    EXPECT_EQ(errors[errors.size() - 1].second, b.message);
  }
  // Cut inside every block: nothing returned, nothing leaked, no read past the end.
  for (int32_t date : {0, 20100510, 20090303, 20090302}) {
    std::string s = written(c, date);
    // Steps of 3 against words of 4 bytes put cuts at each offset within a word as well as between
    // words. The full length is left out, since that body is valid.
    for (size_t n = 0; n < s.size(); n += 3) {
      capture_errors errors;
      EXPECT_EQ(read_back(s.substr(0, n)), nullptr) << date << " cut at " << n;
      EXPECT_FALSE(errors.empty());
    }
  }
  free_li_classifier(c, 0);
}

// Compares the dictionary matcher with a slow scan that shares no code with it, over 200 random
// rounds that alternate between the plain and the annotated dictionary.
TEST(LiClassifier, DictionaryMatchesEqualANaiveScanOfEveryTokenRange) {
  const char* vocabulary[] = {"a", "ab", "b", "big", "dog", "do", "g"};
  uint32_t seed = 12345;
  auto next = [&](uint32_t n) {
    // A small generator of its own makes the rounds the same on every platform. Unsigned overflow
    // wraps by definition, and the upper half is used because the low bits of such a generator
    // repeat quickly.
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % n;
  };
  size_t found = 0;
  for (int round = 0; round < 200; round++) {
    SCOPED_TRACE(round);
    // Distinct keys of 1-3 tokens.
    std::vector<std::string> keys;
    uint32_t n_keys = 1 + next(6);
    // A key's place in the list serves as its set id below, so a repeated key is drawn again. At
    // most 6 are wanted out of 7 + 49 + 343 possible ones, so the loop ends soon.
    while (keys.size() < n_keys) {
      std::string k = "/";
      for (uint32_t t = 0, n = 1 + next(3); t < n; t++) k += std::string(vocabulary[next(7)]) + "/";
      if (std::find(keys.begin(), keys.end(), k) == keys.end()) keys.push_back(k);
    }
    std::string text;
    std::vector<std::string> tokens;
    // From 0 to 11 tokens, so the empty text is covered too.
    for (uint32_t t = 0, n = next(12); t < n; t++) {
      tokens.push_back(vocabulary[next(7)]);
      text += (t ? " " : "") + tokens.back();
    }
    li_classifier* c = new_li_classifier();
    bool annotated = round % 2;
    fpat* d = fpat_test::hand_built(keys);
    if (annotated) {
      c->annotated_dictionary = d;
      // No key table is set, so the matcher takes value - 1 as the set id and drops ids at or past
      // this count. The count has to equal the number of keys or matches would vanish.
      c->entry_set_count = c->entry_count = (uint32_t)keys.size();
    } else {
      c->plain_dictionary = d;
      c->concept_set_count = (uint32_t)keys.size();
    }
    doc dc(text);
    // Naive: every token range whose "/"-bounded text is a key.
    std::vector<row> want;
    // Grows a slash-bounded string token by token from each start. For "a big dog" and the key
    // "/big/dog/", i = 1 and j = 2 give the hit, with text bytes 2 to 8.
    for (size_t i = 0; i < tokens.size(); i++) {
      std::string s = "/";
      for (size_t j = i; j < tokens.size(); j++) {
        s += tokens[j] + "/";
        auto at = std::find(keys.begin(), keys.end(), s);
        if (at == keys.end()) continue;
        // The infos are empty because the matcher asks for them only when there is a key table.
        want.emplace_back((uint32_t)(at - keys.begin()), (uint32_t)i, (uint32_t)j,
                          (uint32_t)get_int_array(dc.starts, (uint32_t)i), (uint32_t)get_int_array(dc.ends, (uint32_t)j),
                          NONE, annotated ? 0 : 9, "");
      }
    }
    std::sort(want.begin(), want.end());
    found += want.size();
    EXPECT_EQ(run(c, dc), want) << text;
    free_li_classifier(c, 0);
  }
  EXPECT_GT(found, 200u);  // the lists do meet their texts
}

// The line is split at the first two colons and later ones stay in the body, as in "[export=Y:a]".
// An empty concept name is accepted, an empty body is not.
TEST(LiClassifierBuild, EntryLinesSplitIntoKindConceptAndBody) {
  struct line {
    const char* text;
    int32_t result;
    uint32_t kind;
    const char* concept_name;
    const char* body;
  };
  const line lines[] = {
      {"CLASSIFIER:ANIMAL:big dog,info", 1, 1, "ANIMAL", "big dog,info"},
      {"REGEX:X:[export=Y:a] [a-z]+ing,INFO,ger", 1, 2, "X", "[export=Y:a] [a-z]+ing,INFO,ger"},
      {"CLASSIFIER::term", 1, 1, "", "term"},
      {"CLASSIFIER:ANIMAL:", 0, 0, "", ""},     // empty body
      {"CLASSIFIER:ANIMAL", 0, 0, "", ""},      // no ':' after the name
      {"CONCEPT:ANIMAL:big dog", 0, 0, "", ""}, // neither prefix
      {"classifier:A:b", 0, 0, "", ""},
  };
  for (const line& l : lines) {
    SCOPED_TRACE(l.text);
    // Fresh for each line: a refused line is expected to leave the kind at 0 and both strings
    // empty.
    uint32_t kind = 0;
    d_string_holder name, body;
    EXPECT_EQ(parse_entry_li_classifier(&kind, name.s, body.s, l.text), l.result);
    EXPECT_EQ(kind, l.kind);
    EXPECT_EQ(name.text(), l.concept_name);
    EXPECT_EQ(body.text(), l.body);
  }
}

// The pair table is needed only for the product of two expressions, which makes it when it is
// first used. Clearing and freeing must therefore cope with a null table.
TEST(LiClassifierBuild, WorkRecordMakesItsPairTableOnDemand) {
  li_classifier_work* w = new_li_classifier_work();
  ASSERT_NE(w, nullptr);
  EXPECT_NE(w->scratch, nullptr);
  EXPECT_EQ(w->pairs, nullptr);
  clear_li_classifier_work(w);  // nothing to empty yet
  free_li_classifier_work(w, 0);
}

namespace {

// A builder over a tokenizer of letters, digits and ',' and an alphabet of
// rule-set concept ids (PERSON 7, ANIMAL 8, X 9, Y 10, Z 11, LOW 12).
li_classifier_builder* new_builder() {
  li_classifier_builder* b = new_li_classifier_builder();
  set_tokenizer_li_classifier_builder(b, new_charset_from_str_tokenizer_o("[a-zA-Z0-9,]"));
  hash_string* ids = new_hash_string(11, 0);
  // Rule-set ids begin at 7 so that they cannot be mistaken for the builder's own concept numbers,
  // which begin at 0.
  uint32_t id = 7;
  for (const char* name : {"PERSON", "ANIMAL", "X", "Y", "Z", "LOW"}) set_hash_string(ids, name, id++);
  b->concept_alphabet = new_alph_o_hash_string(ids);
  return b;
}

// Adds "CLASSIFIER:" / "REGEX:" lines; the adders' results.
std::vector<int32_t> add_lines(li_classifier_builder* b, const std::vector<std::string>& lines) {
  // One result per line: -1 when the line does not parse, otherwise what the adder returned, 1 for
  // taken and 0 for refused.
  std::vector<int32_t> out;
  d_string_holder name, body;
  for (const std::string& l : lines) {
    uint32_t kind = 0;
    if (!parse_entry_li_classifier(&kind, name.s, body.s, l.c_str())) {
      out.push_back(-1);
      continue;
    }
    out.push_back(kind == 1 ? add_classifier_entry_li_classifier_builder(b, name.s->buf, body.s->buf)
                            : add_regex_entry_li_classifier_builder(b, name.s->buf, body.s->buf));
  }
  return out;
}

std::vector<std::string> strings(const d_strings* l, uint32_t n) {
  std::vector<std::string> v;
  for (uint32_t i = 0; i < n; i++) v.push_back(get_d_strings(nullptr, l, i));
  return v;
}

std::vector<uint32_t> set_members(li_classifier* c, uint32_t set, bool entries) {
  std::vector<uint32_t> v;
  uint32_t n = entries ? get_entry_set_size_li_classifier(c, set) : get_concept_set_size_li_classifier(c, set);
  for (uint32_t k = 0; k < n; k++)
    v.push_back(entries ? get_entry_set_member_li_classifier(c, set, k) : get_concept_set_member_li_classifier(c, set, k));
  return v;
}

// The value (1-based key number or set id + 1) of a whole key, 0 when it is no key.
uint32_t key_value(fpat* d, const std::string& key) {
  // Matches the key against the dictionary and picks the match that spans it from 0 to its last
  // byte. For "/big/dog/" that end is 8. Without the test the shorter key "/dog/" inside it could
  // supply the value.
  int_array* pos = new_int_array(8);
  int_array* val = new_int_array(8);
  uint32_t n = match_fpat(pos, nullptr, val, key.c_str(), d, FPAT_MATCH_ALL);
  uint32_t v = 0;
  for (uint32_t i = 0; i < n; i++)
    if (get_int_array(pos, 2 * i) == 0 && (size_t)get_int_array(pos, 2 * i + 1) == key.size() - 1) v = (uint32_t)get_int_array(val, i);
  free_array(pos);
  free_array(val);
  return v;
}

std::string info_of(fpat* d, uint32_t w) {
  d_string_holder s;
  // w is a key number counted from 0, so callers pass the key's value minus 1.
  get_info_fpat_values(s.s, w, d->values);
  return s.text();
}

}  // namespace

// Follows ten entry lines through both stages: first the lists the builder collects, then the
// dictionaries, sets and groups of the classifier made from them.
TEST(LiClassifierBuild, EntriesBecomeKeysSetsGroupsAndExpressions) {
  capture_errors errors;
  li_classifier_builder* b = new_builder();
  add_case_insensitive_concept_li_classifier_builder(b, "LOW");
  std::vector<int32_t> results = add_lines(b, {
      "CLASSIFIER:PERSON:big dog,x",                              // concept 0
      "CLASSIFIER:PERSON:big dog,second",                         // same concept, same key
      "CLASSIFIER:ANIMAL:big dog,y",                              // concept 1 shares the key
      "CLASSIFIER:PERSON:a\\cb,t",                                // one term holding ','
      "CLASSIFIER:PERSON:[export=Y:a b,c;coref=Z:d] big dog,ann", // entry 0
      "REGEX:X:[export=Y:a] [a-z]+ing,INFO,ger",                  // entry 1
      "CLASSIFIER:LOW:Big Cat,low",                               // folded only
      "CLASSIFIER:PERSON:[export=Y:open big dog,refused",         // unclosed
      "REGEX:X:[export=a] x+,INFO,no concept",                    // group without ':'
      "CLASSIFIER:PERSON:,only info",                             // no token: not stored
  });
  // The two zeros are the unclosed annotation and the group without a colon. The last line has no
  // token and yet gives 1: it is accepted but adds nothing to the lists checked below.
  EXPECT_EQ(results, (std::vector<int32_t>{1, 1, 1, 1, 1, 1, 1, 0, 0, 1}));
  // Collected lists.
  EXPECT_EQ(strings(b->plain_entry_keys, b->plain_entry_count),
            (std::vector<std::string>{"/big/dog/", "/big/dog/", "/big/dog/", "/a,b/"}));
  // The number before the colon is the builder's concept number. Repeats are still in the list at
  // this stage; "0:second" goes away when the keys are merged.
  EXPECT_EQ(strings(b->plain_entry_infos, b->plain_entry_count),
            (std::vector<std::string>{"0:x", "0:second", "1:y", "0:t"}));
  EXPECT_EQ(b->entry_count, 2u);
  EXPECT_EQ(strings(b->annotated_entry_infos, b->annotated_entry_count), (std::vector<std::string>{"0:ann"}));
  EXPECT_EQ(strings(b->regex_texts, b->regex_count), (std::vector<std::string>{"[a-z]+ing"}));
  EXPECT_EQ(strings(b->regex_entry_infos, b->regex_count), (std::vector<std::string>{"1:ger"}));
  EXPECT_EQ(strings(b->folded_plain_keys, b->folded_plain_count), (std::vector<std::string>{"/big/cat/"}));
  // The annotated entry: groups Y ('0', alternatives "a b" and "c") and Z ('1', "d").
  uint32_t y = find_concept_li_classifier_builder(b, "Y"), z = find_concept_li_classifier_builder(b, "Z");
  std::vector<uint32_t> words;
  for (uint32_t i = 0; i < b->group_word_count; i++) words.push_back((uint32_t)get_int_array(b->group_words, i));
  // A group is its concept, the offset of its first token text, the number of alternatives and the
  // token count of each; NONE ends the entry. Y starts at 0 with two alternatives of 2 and 1
  // tokens. Those three tokens take 6 bytes, so Z starts at 6, and entry 1 starts at 8.
  EXPECT_EQ(words, (std::vector<uint32_t>{y, 0, 2, 2, 1, z, 6, 1, 1, NONE,  // entry 0
                                          y, 8, 1, 1, NONE}));             // entry 1 (no kinds)
  // Both strings are built with an explicit length, since the zero bytes between the tokens would
  // end them early. Five tokens of one letter take 10 bytes.
  EXPECT_EQ(std::string(b->token_texts->buf, b->token_text_size), std::string("a\0b\0c\0d\0a\0", 10));
  EXPECT_EQ(std::string(b->group_kinds->buf, b->group_kind_size), "01");

  li_classifier* c = build_from_builder_li_classifier(b, b->work);
  ASSERT_NE(c, nullptr);
  // Plain keys: "/a,b/" and "/big/dog/" with sets {0} and {0, 1}.
  uint32_t v = key_value(c->plain_dictionary, "/big/dog/");
  // This must stop the test: a value of 0 would make v - 1 wrap and index far outside the key
  // table.
  ASSERT_NE(v, 0u);
  EXPECT_EQ(set_members(c, c->plain_key_sets[v - 1], false), (std::vector<uint32_t>{0, 1}));
  // Three lines share this key but the info has two parts: concept 0 keeps its first info, "x",
  // and the parts follow the ascending concept numbers.
  EXPECT_EQ(info_of(c->plain_dictionary, v - 1), "0:x,1:y");
  v = key_value(c->plain_dictionary, "/a,b/");
  ASSERT_NE(v, 0u);
  EXPECT_EQ(set_members(c, c->plain_key_sets[v - 1], false), (std::vector<uint32_t>{0}));
  EXPECT_EQ(info_of(c->plain_dictionary, v - 1), "0:t");
  // A term of a case-insensitive concept belongs to the folded dictionary alone.
  EXPECT_EQ(key_value(c->plain_dictionary, "/big/cat/"), 0u);
  // The annotated key and the entry.
  v = key_value(c->annotated_dictionary, "/big/dog/");
  ASSERT_NE(v, 0u);
  EXPECT_EQ(set_members(c, c->annotated_key_sets[v - 1], true), (std::vector<uint32_t>{0}));
  EXPECT_EQ(get_group_count_li_classifier(c, 0), 2u);
  ASSERT_NE(get_group_kinds_li_classifier(c, 0), nullptr);
  // The kinds have no closing zero that the test could rely on, so exactly two bytes are taken,
  // one per group.
  EXPECT_EQ(std::string((const char*)get_group_kinds_li_classifier(c, 0), 2), "01");
  EXPECT_EQ(get_group_kinds_li_classifier(c, 1), nullptr);
  // The folded dictionary holds the case-insensitive term.
  ASSERT_NE(c->folded_plain_dictionary, nullptr);
  v = key_value(c->folded_plain_dictionary, "/big/cat/");
  ASSERT_NE(v, 0u);
  // Concept numbers follow first use in the lines: the five others come before LOW, which gets 5.
  // Its rule-set id is 12, the number that the next check passes.
  EXPECT_EQ(info_of(c->folded_plain_dictionary, v - 1), "5:low");
  EXPECT_EQ(is_case_insensitive_li_classifier(c, 12), 1u);
  EXPECT_NE(c->regex_automaton, nullptr);
  EXPECT_TRUE(errors.empty());
  free_li_classifier(c, 0);
  free_li_classifier_builder(b, 0);
}

// A built classifier, rather than one made by hand, has to report terms, an annotated entry and
// regexes, both case-sensitive and folded.
TEST(LiClassifierBuild, BuiltClassifierMatchesTokensAndFoldedText) {
  capture_errors errors;
  li_classifier_builder* b = new_builder();
  add_case_insensitive_concept_li_classifier_builder(b, "LOW");
  add_lines(b, {"CLASSIFIER:PERSON:big dog,x", "CLASSIFIER:ANIMAL:dog,y", "CLASSIFIER:LOW:BIG Dog,f",
                "CLASSIFIER:PERSON:[export=Y:a] The big,t", "REGEX:X:d[a-z]g,INFO,r", "REGEX:LOW:B[a-z]G,INFO,fr"});
  li_classifier* c = build_from_builder_li_classifier(b, b->work);
  ASSERT_NE(c, nullptr);
  doc d("The big dog");
  // The set ids are looked up through the keys, so the test does not depend on how the build
  // numbers the concept sets.
  uint32_t person_animal = c->plain_key_sets[key_value(c->plain_dictionary, "/big/dog/") - 1];
  uint32_t animal = c->plain_key_sets[key_value(c->plain_dictionary, "/dog/") - 1];
  // There is a single folded term, so its key number can only be 0.
  uint32_t low = c->folded_plain_key_sets[0];
  // Entry sets: 0 the annotated key, 1 the regex of entry 1, 2 the folded regex of entry 2.
  std::vector<row> want = {
      {0, 0, 1, 0, 6, NONE, 0, "0:t"},
      {1, 2, 2, 8, 10, NONE, 1, "1:r"},
      {2, 1, 1, 4, 6, NONE, 1, "2:fr"},
      {animal, 2, 2, 8, 10, NONE, 9, "1:y"},
      {low, 1, 2, 4, 10, NONE, 9, "2:f"},
      {person_animal, 1, 2, 4, 10, NONE, 9, "0:x"},
  };
  // Needed because the looked-up ids decide where the last three rows belong, while run returns
  // its rows in order.
  std::sort(want.begin(), want.end());
  EXPECT_EQ(run(c, d), want);
  // The folded parts match the folded text at the offsets of the text.
  doc upper("A BIG dog");
  std::vector<row> got = run(c, upper);
  // Searches for two rows instead of comparing the whole list, since the case-sensitive parts find
  // "dog" in this text as well.
  EXPECT_NE(std::find(got.begin(), got.end(), row{low, 1, 2, 2, 8, NONE, 9, "2:f"}), got.end());
  EXPECT_NE(std::find(got.begin(), got.end(), row{2, 1, 1, 2, 4, NONE, 1, "2:fr"}), got.end());
  EXPECT_TRUE(errors.empty());
  free_li_classifier(c, 0);
  free_li_classifier_builder(b, 0);
}

namespace {

// The state a word leads to from state 0, or 100000000.
uint32_t walk(fsobject* f, const std::string& word) {
  fso_iter* it = f->getTransX(f);
  uint32_t s = 0;
  // Taken as unsigned char, so bytes of 128 and up compare equal to labels of the same number.
  for (unsigned char ch : word) {
    uint32_t next = NONE;
    // Scans the transitions of the state without relying on an order among them.
    for (fso_iter* x = f->firstTransX(f, it, s); x; x = f->nextTransX(f, x))
      if (f->labelX(f, x, 0) == ch) next = f->arrStateX(f, x);
    if (next == NONE) break;
    s = next;
  }
  f->freeTransX(f, it);
  return s;
}

// Entry indexes of the set a word ends in (empty when it is not accepted).
std::vector<uint32_t> accepted(li_classifier_builder* b, fsobject* f, const std::string& word) {
  uint32_t s = walk(f, word);
  uint32_t v = s == NONE ? 0 : f->stateType(f, s);
  std::vector<uint32_t> out;
  if (!v) return out;
  // A final state's value is its entry set id plus 1. The members live in the builder, so b has to
  // outlive this call even though f is a separate object.
  for (uint32_t k = 0; k < (uint32_t)get_int_array(b->entry_set_sizes, v - 1); k++)
    out.push_back((uint32_t)get_int_array_2d(b->entry_set_members, v - 1, k));
  return out;
}

// Collects the lines and builds the union of one case, with the parse repository set up around the
// build. The caller releases the automaton.
fsobject* union_of(li_classifier_builder* b, const std::vector<std::string>& lines, int32_t folded) {
  add_lines(b, lines);
  init_parse_repository();
  fsobject* f = build_fso_from_builder_li_classifier(b, b->work, folded);
  release_parse_repository();
  return f;
}

}  // namespace

TEST(LiClassifierUnion, OneExpressionAndSharedFinalStates) {
  capture_errors errors;
  li_classifier_builder* b = new_builder();
  fsobject* one = union_of(b, {"REGEX:X:a[bc]+,INFO,one"}, 0);
  ASSERT_NE(one, nullptr);
  // With one expression no product is formed: its finals all get set 0, which is stored as the
  // value 1.
  for (uint32_t s = 0; s < one->nb_states; s++) EXPECT_TRUE(one->stateType(one, s) == 0 || one->stateType(one, s) == 1);
  EXPECT_EQ(accepted(b, one, "abcb"), (std::vector<uint32_t>{0}));
  // The info is stored with its closing zero, hence 6 bytes for five characters.
  EXPECT_EQ(std::string(b->regex_info_bytes->buf, b->regex_info_size), std::string("0:one\0", 6));
  release_or_destroy_fso(one);
  free_li_classifier_builder(b, 0);

  b = new_builder();
  fsobject* two = union_of(b, {"REGEX:X:ab,INFO,first", "REGEX:Y:a[a-z],INFO,second"}, 0);
  ASSERT_NE(two, nullptr);
  // "ab" ends in a state that is final on both sides. The expressions own sets 0 and 1, and the
  // product makes a third one holding {0, 1}; "ax" is final on one side and keeps that side's set.
  EXPECT_EQ(accepted(b, two, "ab"), (std::vector<uint32_t>{0, 1}));
  EXPECT_EQ(accepted(b, two, "ax"), (std::vector<uint32_t>{1}));
  uint32_t set = two->stateType(two, walk(two, "ab")) - 1;
  // Stops the test before the starts are indexed with a set that has no recorded info.
  ASSERT_LT(set, b->regex_info_count);
  EXPECT_STREQ(b->regex_info_bytes->buf + get_int_array(b->regex_info_starts, set), "0:first");
  // "0:first" and its closing zero take 8 bytes, so the second member's info begins there.
  EXPECT_STREQ(b->regex_info_bytes->buf + get_int_array(b->regex_info_starts, set) + 8, "1:second");
  EXPECT_TRUE(errors.empty());
  release_or_destroy_fso(two);
  free_li_classifier_builder(b, 0);
}

TEST(LiClassifierUnion, ASyntaxErrorOrTheStateBoundAbandonsTheSet) {
  li_classifier_builder* b = new_builder();
  {
    capture_errors errors;
    EXPECT_EQ(union_of(b, {"REGEX:X:a", "REGEX:X:b", "REGEX:X:c(", "REGEX:X:d", "REGEX:X:e"}, 0), nullptr);
    // Exactly one error: the build stops at the third expression, gives up the union of the first
    // two, and never compiles the last two.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], (std::pair<uint32_t, std::string>{0, "Syntax error in regex c("}));
  }
  clear_li_classifier_builder(b);
  {
    capture_errors errors;
    // The bound is tested while a product grows, not on a single expression. "[a-z]{20}" alone
    // needs at least 21 states and still passes; the error therefore names the second expression.
    set_regex_union_state_bound_li_classifier(20);
    EXPECT_EQ(union_of(b, {"REGEX:X:[a-z]{20}", "REGEX:X:[a-z]{10}x[a-z]{20}"}, 0), nullptr);
    // The bound holds for the whole process, so it has to go back before another union is built.
    // Zero stands for the default.
    set_regex_union_state_bound_li_classifier(0);
    EXPECT_EQ(get_regex_union_state_bound_li_classifier(), 2000000u);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].second, "Syntax error in regex [a-z]{10}x[a-z]{20}");
  }
  // The classifier is built without that automaton.
  capture_errors errors;
  // The refused union left the collected expressions in the builder, so they can be built again
  // from the same lists.
  li_classifier* c = build_from_builder_li_classifier(b, b->work);
  ASSERT_NE(c, nullptr);
  EXPECT_NE(c->regex_automaton, nullptr);  // under the default bound the same pair builds
  free_li_classifier(c, 0);
  free_li_classifier_builder(b, 0);
}

// Folding must lower plain letters and nothing else: lowering an escape would change its meaning,
// and lowering a path would name another file.
TEST(LiClassifierUnion, FoldedExpressionsKeepEscapesAndEmbeddedPathsAsWritten) {
  capture_errors errors;
  // mkdtemp writes the generated name into this array, so it cannot be a string literal.
  char dir[] = "/tmp/h73UnionXXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string path = std::string(dir) + "/Q.fso";
  ASSERT_EQ(compile_str_to_file_qreg("Q", path.c_str()), 1u);
  li_classifier_builder* b = new_builder();
  add_case_insensitive_concept_li_classifier_builder(b, "LOW");
  fsobject* f = union_of(b, {"REGEX:LOW:AB\\D,INFO,x", "REGEX:LOW:X(?$" + path + "),INFO,y"}, 1);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(accepted(b, f, "abz"), (std::vector<uint32_t>{0}));
  EXPECT_EQ(accepted(b, f, "ab1"), (std::vector<uint32_t>{}));  // "\D" kept, not "\d"
  // The folded union is meant for text that was folded beforehand, so upper-case input is not
  // accepted.
  EXPECT_EQ(accepted(b, f, "ABz"), (std::vector<uint32_t>{}));
  // "X" was lowered, but the embedded automaton was compiled from "Q" and keeps its own case, so
  // just this mixture matches.
  EXPECT_EQ(accepted(b, f, "xQ"), (std::vector<uint32_t>{1}));
  EXPECT_TRUE(errors.empty());
  release_or_destroy_fso(f);
  free_li_classifier_builder(b, 0);
  // The file goes first, because rmdir removes empty directories only.
  remove(path.c_str());
  rmdir(dir);
}

TEST(LiClassifierUnion, LargeUnionsAreMinimizedAndKeepTheirLanguage) {
  capture_errors errors;
  li_classifier_builder* b = new_builder();
  // Their product passes 70000 transitions (some 3^7 states of 26 each).
  fsobject* f = union_of(b, {"REGEX:X:[a-z]*a[a-z]{7},INFO,a", "REGEX:X:[a-z]*b[a-z]{6},INFO,b"}, 0);
  ASSERT_NE(f, nullptr);
  // The two expressions compiled separately tell what the union has to accept, without going
  // through the product or the minimization.
  fsobject* a = compile_str_qreg("[a-z]*a[a-z]{7}", 0, nullptr, nullptr);
  fsobject* bb = compile_str_qreg("[a-z]*b[a-z]{6}", 0, nullptr, nullptr);
  uint32_t seed = 99;
  size_t both = 0;
  for (int i = 0; i < 300; i++) {
    std::string w;
    // Words have 8 to 12 letters, so the 8th and the 7th letter from the end both exist; these two
    // decide the result. "abcccccc" is accepted by both expressions.
    for (uint32_t n = 8 + (seed % 5), k = 0; k < n; k++) {
      seed = seed * 1103515245u + 12345u;
      w.push_back("abc"[(seed >> 16) % 3]);
    }
    std::vector<uint32_t> want;
    uint32_t sa = walk(a, w), sb = walk(bb, w);
    if (sa != NONE && a->stateType(a, sa)) want.push_back(0);
    if (sb != NONE && bb->stateType(bb, sb)) want.push_back(1);
    both += want.size() == 2;
    EXPECT_EQ(accepted(b, f, w), want) << w;
  }
  // A word has one chance in nine to be accepted by both, about 33 of 300. The check makes sure
  // that merged final states were really met.
  EXPECT_GT(both, 10u);
  EXPECT_TRUE(errors.empty());
  release_or_destroy_fso(a);
  release_or_destroy_fso(bb);
  release_or_destroy_fso(f);
  free_li_classifier_builder(b, 0);
}

// Random term lists and texts, the same sequence for every caller: rounds
// first .. end-1 of it are built and their matches compared with a naive scan
// of every token range (the earlier rounds are only generated, to reach the
// same state). Returns the number of expected matches compared.
static size_t check_random_term_rounds(int first, int end) {
  capture_errors errors;
  const char* vocabulary[] = {"a", "ab", "b", "big", "dog", "do", "g"};
  uint32_t seed = 4242;
  auto next = [&](uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % n;
  };
  size_t found = 0;
  // One builder serves all rounds, so the rounds also check that clearing it leaves nothing behind
  // from the round before.
  li_classifier_builder* b = new_builder();
  for (int round = 0; round < end; round++) {
    SCOPED_TRACE(round);
    const bool checked = round >= first;
    if (checked) clear_li_classifier_builder(b);
    // Terms of 1-3 tokens for concepts 0-2, some annotated; keys repeat.
    struct term {
      std::string key;
      uint32_t concept_id;
      bool annotated;
    };
    std::vector<term> terms;
    std::vector<std::string> lines;
    // Added up front so that C0, C1 and C2 get the numbers 0, 1 and 2, whichever of them the
    // random lines use first.
    if (checked)
      for (const char* name : {"C0", "C1", "C2"}) add_concept_li_classifier_builder(b, name);
    // Every draw from here to the end of the text happens in unchecked rounds too. A draw made
    // conditional on checked would shift the sequence for all later rounds.
    for (uint32_t t = 0, n = 1 + next(8); t < n; t++) {
      std::string text, key = "/";
      for (uint32_t k = 0, m = 1 + next(3); k < m; k++) {
        const char* w = vocabulary[next(7)];
        text += (k ? " " : "") + std::string(w);
        key += std::string(w) + "/";
      }
      uint32_t concept_id = next(3);
      bool annotated = next(3) == 0;
      terms.push_back({key, concept_id, annotated});
      // The info names the term by its place in the list, so a result shows which of several equal
      // keys supplied it.
      std::string line = "CLASSIFIER:C" + std::to_string(concept_id) + ":" +
                         (annotated ? "[export=C0:a] " : "") + text + ",i" + std::to_string(t);
      lines.push_back(line);
    }
    li_classifier* c = nullptr;
    if (checked) {
      add_lines(b, lines);
      c = build_from_builder_li_classifier(b, b->work);
      EXPECT_NE(c, nullptr);
    }
    std::string text;
    std::vector<std::string> tokens;
    for (uint32_t t = 0, n = next(12); t < n; t++) {
      tokens.push_back(vocabulary[next(7)]);
      text += (t ? " " : "") + tokens.back();
    }
    // The skip comes after the text has been drawn, which keeps the generator in step.
    if (!c) continue;
    doc dc(text);
    // Naive: per token range, the concepts (each once, first info) and the annotated entries.
    using hit = std::tuple<uint32_t, uint32_t, bool, std::vector<uint32_t>, std::string>;
    std::vector<hit> want, got;
    for (size_t i = 0; i < tokens.size(); i++) {
      std::string s = "/";
      for (size_t j = i; j < tokens.size(); j++) {
        s += tokens[j] + "/";
        std::vector<uint32_t> concepts, entries;
        std::string plain_info, annotated_info;
        uint32_t entry = 0;
        for (size_t t = 0; t < terms.size(); t++) {
          const term& x = terms[t];
          // Entry numbers count the annotated terms in list order, so the counter has to move
          // before terms with another key are skipped.
          uint32_t n = x.annotated ? entry++ : 0;
          if (x.key != s) continue;
          std::string info = std::to_string(x.annotated ? n : x.concept_id) + ":i" + std::to_string(t);
          if (x.annotated) {
            entries.push_back(n);
            annotated_info += (annotated_info.empty() ? "" : ",") + info;
          } else if (std::find(concepts.begin(), concepts.end(), x.concept_id) == concepts.end()) {
            concepts.push_back(x.concept_id);
          }
        }
        // Members and infos go by ascending concept, not by line. If terms 0 and 2 give C1 and
        // term 1 gives C0 for the same key, the set is {0, 1} and the info "0:i1,1:i0".
        std::sort(concepts.begin(), concepts.end());
        for (uint32_t k : concepts) {
          for (size_t t = 0; t < terms.size(); t++)
            if (!terms[t].annotated && terms[t].key == s && terms[t].concept_id == k) {
              plain_info += (plain_info.empty() ? "" : ",") + std::to_string(k) + ":i" + std::to_string(t);
              break;
            }
        }
        // A token range can give two hits, one from each dictionary.
        if (!concepts.empty()) want.emplace_back((uint32_t)i, (uint32_t)j, false, concepts, plain_info);
        if (!entries.empty()) want.emplace_back((uint32_t)i, (uint32_t)j, true, entries, annotated_info);
      }
    }
    // Set ids are replaced by their members before comparing, since the expected side knows
    // nothing of the numbering. No regexes are added, so a 0 in the regex column means annotated
    // and a 9 means plain.
    for (const row& r : run(c, dc)) {
      bool annotated = std::get<6>(r) == 0;
      got.emplace_back(std::get<1>(r), std::get<2>(r), annotated, set_members(c, std::get<0>(r), annotated),
                       std::get<7>(r));
    }
    std::sort(want.begin(), want.end());
    std::sort(got.begin(), got.end());
    found += want.size();
    EXPECT_EQ(got, want) << text;
    free_li_classifier(c, 0);
  }
  EXPECT_TRUE(errors.empty());
  free_li_classifier_builder(b, 0);
  return found;
}

// Two hundred random rounds, in four tests so that each stays short under the sanitizers.
TEST(LiClassifierBuild, BuiltTermMatchesEqualANaiveScanOfEveryTokenRange) { EXPECT_GT(check_random_term_rounds(0, 50), 50u); }
// Each of these tests replays the draws from round 0, so they can run alone or in any order.
TEST(LiClassifierBuild, BuiltTermMatchesEqualANaiveScanRounds50To99) { EXPECT_GT(check_random_term_rounds(50, 100), 50u); }
TEST(LiClassifierBuild, BuiltTermMatchesEqualANaiveScanRounds100To149) { EXPECT_GT(check_random_term_rounds(100, 150), 50u); }
TEST(LiClassifierBuild, BuiltTermMatchesEqualANaiveScanRounds150To199) { EXPECT_GT(check_random_term_rounds(150, 200), 50u); }

// Takes classifiers built in the newest form and in the older form without key tables, and sends
// each through all nine stored versions.
TEST(LiClassifierBuild, BuiltClassifiersReadBackInEveryVersionAndTheOlderForm) {
  capture_errors errors;
  const std::vector<std::string> lines = {"CLASSIFIER:PERSON:big dog,x", "CLASSIFIER:ANIMAL:big dog,y",
                                          "CLASSIFIER:ANIMAL:dog,z", "CLASSIFIER:PERSON:[export=Y:a] The big,t",
                                          "REGEX:X:d[a-z]g,INFO,r", "CLASSIFIER:LOW:Big,f"};
  doc d("The big dog");
  for (int32_t build_date : {0, 20090302}) {
    SCOPED_TRACE(build_date);
    li_classifier_builder* b = new_builder();
    add_case_insensitive_concept_li_classifier_builder(b, "LOW");
    set_priority_li_classifier_builder(b, "ANIMAL", 4);
    set_sentence_tokenizer_li_classifier_builder(b, build_from_config_str_sentence_tkzo(".", nullptr));
    set_case_mapping_li_classifier_builder(b, new_case_mapping());
    add_lines(b, lines);
    // The date is set around the build because it also decides the form of what is built, not only
    // of what is written.
    set_compatibility_date(build_date);
    li_classifier* c = build_from_builder_li_classifier(b, b->work);
    set_compatibility_date(0);
    ASSERT_NE(c, nullptr);
    // Freed before the first match, so a component that the classifier had merely borrowed would
    // show up here.
    free_li_classifier_builder(b, 0);  // the classifier keeps its own references
    std::vector<row> want = run(c, d, false);
    ASSERT_GE(want.size(), 4u);
    if (build_date) {
      // The older form: no key tables, dictionary values are set ids, no key infos.
      EXPECT_EQ(c->plain_key_sets, nullptr);
      EXPECT_EQ(c->plain_key_count, NONE);
      for (auto& x : want)
        if (std::get<6>(x) != 1) {
          EXPECT_EQ(std::get<7>(x), "");
        }
    }
    EXPECT_EQ(get_priority_li_classifier(c, 8), 4u);
    const std::pair<int32_t, uint32_t> dates[] = {{20090302, 1}, {20090303, 2}, {20090515, 3}, {20100105, 4},
                                                  {20100325, 5}, {20100510, 6}, {20100511, 7}, {20100616, 8},
                                                  {20110418, 9}, {0, 9}};
    for (auto [date, version] : dates) {
      SCOPED_TRACE(date);
      std::string s = written(c, date);
      uint32_t v;
      memcpy(&v, s.data() + 4, 4);
      EXPECT_EQ(v, version);
      li_classifier* r = read_back(s);
      ASSERT_NE(r, nullptr);
      std::vector<row> got = run(r, d, false);
      EXPECT_EQ(got.size(), want.size());
      // Full rows and priorities are compared from version 7 on and the case mapping from 8 on.
      // For older versions the number of matches and the two tokenizers have to do.
      if (version >= 7) {
        EXPECT_EQ(got, want);
        EXPECT_EQ(get_priority_li_classifier(r, 8), 4u);
      }
      if (version >= 8) {
        EXPECT_NE(r->case_mapping, nullptr);
      }
      EXPECT_NE(r->tokenizer, nullptr);
      EXPECT_NE(r->sentence_tokenizer, nullptr);
      free_li_classifier(r, 0);
    }
    free_li_classifier(c, 0);
  }
  EXPECT_TRUE(errors.empty());
}

TEST(LiClassifier, ComponentsReadOrSharedAreReleasedOnceEach) {
  capture_errors errors;
  li_classifier* sample_c = full_sample_without_big_tables();
  // The body is made before counting starts, so what the sample itself allocates does not enter
  // the count.
  std::string s = written(sample_c, 0);
  free_li_classifier(sample_c, 0);
  {
    counting_hooks_scope hooks;
    li_classifier* r = read_back(s);
    ASSERT_NE(r, nullptr);
    EXPECT_NE(r->tokenizer, nullptr);
    EXPECT_NE(r->sentence_tokenizer, nullptr);
    EXPECT_NE(r->case_semantic, nullptr);
    EXPECT_NE(r->priorities, nullptr);
    free_li_classifier(r, 0);
    // Whatever the reader and the free did in this scope has to balance out to 0.
    EXPECT_EQ(counting_hooks::live, 0);
  }
  {
    // Builder and classifiers share the components: each holder gives back its own reference.
    counting_hooks_scope hooks;
    li_classifier_builder* b = new_builder();
    set_sentence_tokenizer_li_classifier_builder(b, build_from_config_str_sentence_tkzo(".", nullptr));
    set_case_semantic_li_classifier_builder(b, fpat_test::sample_cases());
    set_paragraph_tokenizer_li_classifier_builder(b, "\n");
    b->uses_paragraphs = 1;
    add_lines(b, {"CLASSIFIER:PERSON:big dog,x"});
    // Two classifiers from one builder share its components, so nothing may be handed over from
    // the builder for good.
    li_classifier* c1 = build_from_builder_li_classifier(b, b->work);
    li_classifier* c2 = build_from_builder_li_classifier(b, b->work);
    ASSERT_NE(c1, nullptr);
    ASSERT_NE(c2, nullptr);
    EXPECT_EQ(c1->tokenizer, b->tokenizer);
    EXPECT_EQ(c2->case_semantic, b->case_semantic);
    // One reference each for the builder and the two classifiers.
    EXPECT_EQ(b->tokenizer->ref_count, 3u);
    free_li_classifier(c1, 0);
    free_li_classifier_builder(b, 0);
    // c2 is the last holder after c1 and the builder are gone, so its free is the one that must
    // destroy the components.
    EXPECT_EQ(c2->tokenizer->ref_count, 1u);
    free_li_classifier(c2, 0);
    EXPECT_EQ(counting_hooks::live, 0);
  }
  EXPECT_TRUE(errors.empty());
}
