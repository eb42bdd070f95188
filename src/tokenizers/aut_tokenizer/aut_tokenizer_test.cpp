/*
 * Checks the automaton tokenizer end to end on small hand-made automata: plain scanning, word
 * lists, splitting, cutting and normalizing, then stored files, memory images and the numbered
 * entry points. A spec becomes an automaton through build and make_fso, tokenizer_over hangs it on
 * a new tokenizer, and tokens_of runs the first/next calls and collects plain token values to
 * compare. Freeing the tokenizer ends a test's hold on the automata it was given, so tests free
 * nothing else of it. The stored-form and image tests share one tokenizer with most features set
 * and one sample text, so that whatever comes back can be compared with the original token by
 * token.
 */
#include "tokenizers/aut_tokenizer/aut_tokenizer.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <string.h>

#include <functional>
#include <string>
#include <vector>

#include "entry_fixture.h"
#include "containers/alphabet/alph_o.h"
#include "automata/alph_o_fs/alph_o_fs.h"
#include "automata/at_dir_13/at_dir_13.h"
#include "automata/at_l13/at_l13.h"
#include "automata/fsobject/fso_lookup_test_util.h"
#include "automata/fsobject/fsobject.h"
#include "tokenizers/aut_tokenizer/aut_tokenizer_internal.h"
#include "tokenizers/loader/tokenizer_o_2.h"
#include "memory/mem/mem.h"
#include "base/regions/plmr.h"
#include "base/array/int_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "base/stream/stream.h"
#include "tokenizers/tokenizer_o/tkzo_state.h"
#include "tokenizers/tokenizer_o/tokenizer_ops.h"
#include "unicode/unicode_db/case_mapping.h"
#include "scratch_dir.h"
#include "stream_bytes.h"
#include "counting_hooks.h"
#include "test_support.h"

namespace {

// Passed as the length bound when a scan is to run to the end of the string.
constexpr uint32_t ABSENT = QB_ABSENT;
constexpr uint32_t TRAIL = 1;  // the trail label of the tests

// One automaton: transitions (from, bytes, to) and state values.
struct arc {
  uint32_t from;
  std::string bytes;
  uint32_t to;
};
// States are numbered from 0, and scanning starts in state 0. A state missing from values keeps
// whatever value it had when it was added.
struct automaton_spec {
  uint32_t states;
  std::vector<arc> arcs;
  std::vector<std::pair<uint32_t, uint32_t>> values;  // (state, value)
};

// The bytes of an arc are alternatives, not a sequence: {0, "ab", 1} makes two parallel
// transitions from 0 to 1, one on a and one on b. A word therefore needs one arc for each of its
// bytes.
at_l13* build(const automaton_spec& spec) {
  at_l13* a = init_at_l13(spec.states + 1);
  for (uint32_t i = 0; i < spec.states; i++) add_state_atl13(a);
  for (const arc& t : spec.arcs)
    for (unsigned char c : t.bytes) add_trans_at_l13(a, t.from, c, t.to);
  for (auto [s, v] : spec.values) a->states[s].value = v;
  return a;
}

// The automaton as an at_l13 object, or converted to the direct-index form.
fsobject* make_fso(const automaton_spec& spec, bool direct) {
  at_l13* a = build(spec);
  fsobject* fso;
  if (direct) {
    at_dir_13* d = at_l13_to_at_dir_13(a, nullptr, 0);
    // The source goes away at once, so the direct form has to stand on its own from here on.
    free_at_l13(a);
    EXPECT_NE(d, nullptr);
    fso = fso_from_at_dir_13(d);
  } else {
    fso = fso_from_at_l13(a);
  }
  // This one reference belongs to whoever stores the pointer, in these tests a tokenizer field.
  fso->refcount = 1;
  return fso;
}

// Both ends are included. The upper end must lie below the largest char, since c <= to could
// otherwise never turn false.
std::string range(char from, char to) {
  std::string s;
  for (char c = from; c <= to; c++) s.push_back(c);
  return s;
}

const std::string LETTERS = range('a', 'z') + range('A', 'Z');
const std::string DIGITS = range('0', '9');

// Words (letters, then letters, digits and apostrophes) type 2, numbers 4,
// blank runs 1, newlines 6, punctuation 5 (one or two '!' both PUNCT).
automaton_spec words_spec(bool single_blanks = false) {
  // State 0 starts, 1 is inside a word, 2 inside a number, 3 inside blanks, 4 after one
  // punctuation mark and 5 after a following '!'. The '!' arc leaves state 4 whichever mark led
  // there, so ",!" is a path as well. State 5 has the same value as state 4.
  automaton_spec s{6, {}, {{1, 2}, {2, 4}, {3, 1}, {4, 5}, {5, 5}}};
  s.arcs = {{0, LETTERS, 1}, {1, LETTERS + DIGITS + "'", 1}, {0, DIGITS, 2}, {2, DIGITS, 2},
            {0, " ", 3},     {0, "!,.:;", 4},                {4, "!", 5}};
  // Without this loop a run of n blanks takes n separate matches, which the long blank test relies
  // on.
  if (!single_blanks) s.arcs.push_back({3, " ", 3});
  return s;
}

// a, b, the trail label, then x: a terminal (type 2); x alone type 2 too.
automaton_spec trail_spec() {
  // The label sits on an arc of its own between b and x, although the text has no such byte there.
  // State 5 lets the x be found again as a token once the context has been given back.
  return {6,
          {{0, "a", 1}, {1, "b", 2}, {2, std::string(1, (char)TRAIL), 3}, {3, "x", 4}, {0, "x", 5}},
          {{4, 2}, {5, 2}}};
}

// Takes over the caller's reference to the automaton; the tokenizer is then the only thing a test
// has to free.
aut_tokenizer* tokenizer_over(fsobject* token_fso) {
  aut_tokenizer* a = new_aut_tokenizer();
  a->token_fso = token_fso;
  return a;
}

// Offsets count bytes from 0 and end is the last byte of the token, not the one after it: "ab" at
// the start of a text is 0-1. Class 7 is what a token shows while its case is undetermined.
struct token {
  std::string text;
  uint32_t start, end, type, case_class;
  bool operator==(const token& o) const {
    return text == o.text && start == o.start && end == o.end && type == o.type && case_class == o.case_class;
  }
};

// GoogleTest finds this operator when a comparison fails and prints the readable form instead of
// raw bytes.
std::ostream& operator<<(std::ostream& os, const token& t) {
  return os << "{" << t.text << " " << t.start << "-" << t.end << " t" << t.type << " c" << t.case_class << "}";
}

// Every token of text through the bounded pipelines.
std::vector<token> tokens_of(aut_tokenizer* a, const std::string& text, std::vector<std::string>* tags = nullptr) {
  std::vector<token> out;
  tkzo_state* s = new_state_aut_tokenizer(a);
  // The added blank puts a byte after the last token that continues no word or number. The copy
  // has to outlive the loop, since each next call is handed the same text again.
  std::string copy = text + " ";
  for (tkzo_state* r = first_token_len_aut_tokenizer(s, a, copy.c_str(), ABSENT); r;
       r = next_token_len_aut_tokenizer(s, a, copy.c_str(), ABSENT)) {
    out.push_back({std::string(r->text->buf, r->text->len), r->start, r->end, r->token_type, r->case_class});
    if (tags) {
      std::string joined;
      const char* p = r->second_text ? r->second_text->buf : "";
      // second_text holds the tags one after another, each with its own terminating zero, so
      // strlen plus one steps to the next. Two tags stored as :CITY and :NICK come out as
      // ":CITY|:NICK".
      for (uint32_t i = 0; i < r->tag_list_count; i++, p += strlen(p) + 1) joined += std::string(i ? "|" : "") + p;
      tags->push_back(joined);
    }
    // Ends the loop at 101 tokens, so a scan that stopped advancing makes a test fail rather than
    // hang.
    if (out.size() > 100) break;
  }
  free_state_aut_tokenizer(s, 0);
  return out;
}

std::vector<std::string> texts_of(aut_tokenizer* a, const std::string& text) {
  std::vector<std::string> out;
  for (const token& t : tokens_of(a, text)) out.push_back(t.text);
  return out;
}

typedef std::vector<std::string> texts;

// The parameter picks the automaton form: false for at_l13, true for the direct-index form. Both
// have to give the same tokens.
class BothForms : public ::testing::TestWithParam<bool> {};

TEST_P(BothForms, LongestMatchPunctuationAndSkippedBlanks) {
  aut_tokenizer* a = tokenizer_over(make_fso(words_spec(), GetParam()));
  // The automaton has a path over both '!' marks, yet each comes out as a token of its own; the
  // two blanks before "you" give none.
  EXPECT_EQ(texts_of(a, "Hi!!  you 42,"), (texts{"Hi", "!", "!", "you", "42", ","}));
  EXPECT_EQ(texts_of(a, "   "), texts{});
  EXPECT_EQ(texts_of(a, "#$%"), texts{});  // no byte leaves the initial state
  std::vector<token> t = tokens_of(a, "ab 7");
  ASSERT_EQ(t.size(), 2u);
  EXPECT_EQ(t[0], (token{"ab", 0, 1, 2, 7}));
  // The skipped blank still counts in the offsets: it is byte 2, so the number starts at 3.
  EXPECT_EQ(t[1], (token{"7", 3, 3, 4, 7}));
  // A bound stops every scan before it.
  tkzo_state* s = new_state_aut_tokenizer(a);
  // Bytes 0 to 2 lie before the bound, so the word ends at c although d would continue it, and the
  // next call finds nothing left.
  ASSERT_NE(first_token_len_aut_tokenizer(s, a, "abcdef", 3), nullptr);
  EXPECT_STREQ(s->text->buf, "abc");
  EXPECT_EQ(next_token_len_aut_tokenizer(s, a, "abcdef", 3), nullptr);
  free_state_aut_tokenizer(s, 0);
  free_aut_tokenizer(a, 0);
}

TEST_P(BothForms, TrailingContextEndsTheTokenBeforeIt) {
  aut_tokenizer* a = tokenizer_over(make_fso(trail_spec(), GetParam()));
  a->trail_mode = 1;
  a->trail_label = TRAIL;
  std::vector<token> t = tokens_of(a, "abx");
  ASSERT_EQ(t.size(), 2u);
  // The match runs on to x in state 4 and takes that state's type 2, but the token stops at the
  // label, after b. Scanning resumes at byte 2, where x matches alone through state 5.
  EXPECT_EQ(t[0], (token{"ab", 0, 1, 2, 7}));
  EXPECT_EQ(t[1], (token{"x", 2, 2, 2, 7}));
  // Without the context the path never ends.
  EXPECT_EQ(texts_of(a, "ab"), texts{});
  free_aut_tokenizer(a, 0);
}

TEST_P(BothForms, CaseClassesFromTheCaseMapping) {
  aut_tokenizer* a = tokenizer_over(make_fso(words_spec(), GetParam()));
  a->case_map = new_case_mapping();
  a->case_map->ref_count = 1;
  // Maps each capital to its small letter, 32 higher: 'A' is 65 and goes to 97.
  for (uint32_t c = 'A'; c <= 'Z'; c++) set_int_array(a->case_map->lower, c, (int32_t)(c + 32));
  std::vector<uint32_t> classes;
  for (const token& t : tokens_of(a, "USA Paris paris 42 ,")) classes.push_back(t.case_class);
  // All capitals give 0, a leading capital 1, a number 3 and punctuation 5, while the small-letter
  // word stays at 7.
  EXPECT_EQ(classes, (std::vector<uint32_t>{0, 1, 7, 3, 5}));
  // Another encoding leaves words undetermined.
  a->encoding = 1;
  EXPECT_EQ(tokens_of(a, "USA")[0].case_class, 7u);
  free_aut_tokenizer(a, 0);
}

TEST_P(BothForms, CutShortensAtTheFirstMatch) {
  aut_tokenizer* a = tokenizer_over(make_fso(words_spec(), GetParam()));
  // Matches "ab" and gives it type 9. It runs over words the token automaton has already found, so
  // the three words below show no match, a match at the front and a match further in.
  a->cut_fso = make_fso({3, {{0, "a", 1}, {1, "b", 2}}, {{2, 9}}}, GetParam());
  std::vector<token> t = tokens_of(a, "aab abc xab");
  ASSERT_EQ(t.size(), 5u);
  // The attempt from byte 0 takes a and fails on the second a. The next one starts at b, which
  // leaves no initial state, so "ab" at bytes 1-2 is passed over and the word stays whole.
  EXPECT_EQ(t[0], (token{"aab", 0, 2, 2, 7}));  // the failed attempt restarts after the failing byte
  EXPECT_EQ(t[1], (token{"ab", 4, 5, 9, 7}));   // a match at byte 0 takes its type
  EXPECT_EQ(t[2], (token{"c", 6, 6, 2, 7}));
  // The match starts at the second byte of "xab", so the first token is only what precedes it and
  // keeps the word type. The next scan starts on "ab" itself, now a match at the front, and gets
  // type 9.
  EXPECT_EQ(t[3], (token{"x", 8, 8, 2, 7}));    // the bytes before a later match
  EXPECT_EQ(t[4], (token{"ab", 9, 10, 9, 7}));
  free_aut_tokenizer(a, 0);
}

INSTANTIATE_TEST_SUITE_P(AutTokenizer, BothForms, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "at_dir_13" : "at_l13"; });

// A split table turning "don't" into "do" and "n't".
void add_split(aut_tokenizer* a, bool direct) {
  std::string word = "don't";
  automaton_spec spec{6, {}, {{5, 1}}};
  // One arc for each byte, because build treats several bytes in one arc as alternatives.
  for (uint32_t i = 0; i < 5; i++) spec.arcs.push_back({i, word.substr(i, 1), i + 1});
  a->split_fso = make_fso(spec, direct);
  a->split_count = 1;
  a->split_part_counts = (uint32_t*)alloc_mem(4);
  a->split_part_counts[0] = 2;
  a->split_first_part = (uint32_t*)alloc_zeroed_mem(4);
  a->part_total = 2;
  a->part_ids = (uint32_t*)alloc_mem(8);
  a->part_offsets = (int32_t*)alloc_mem(8);
  a->part_alphabet = init_alph_o_from_type(ALPH_DICTIONARY);
  if (a->part_alphabet->owner == 0) add_ref_alph_o(a->part_alphabet);
  a->part_ids[0] = a->part_alphabet->add(a->part_alphabet, "do");
  a->part_ids[1] = a->part_alphabet->add(a->part_alphabet, "n't");
  // Offsets count from the start of the split token: in "don't", "do" starts at 0 and "n't" at 2.
  // In "x don't y" the token starts at 2, so the parts lie at 2-3 and 4-6.
  a->part_offsets[0] = 0;
  a->part_offsets[1] = 2;
}

TEST(AutTokenizer, SplitPartsEndWhereTheTokenEnded) {
  aut_tokenizer* a = tokenizer_over(make_fso(words_spec(), true));
  add_split(a, true);
  std::vector<token> t = tokens_of(a, "x don't y");
  ASSERT_EQ(t.size(), 4u);
  EXPECT_EQ(t[1], (token{"do", 2, 3, 2, 7}));
  EXPECT_EQ(t[2], (token{"n't", 4, 6, 2, 7}));
  EXPECT_EQ(t[3], (token{"y", 8, 8, 2, 7}));
  // An offset past the token (a corrupt file) keeps the part inside it.
  a->part_offsets[1] = 1000;
  t = tokens_of(a, "don't y");
  ASSERT_EQ(t.size(), 3u);
  EXPECT_EQ(t[1], (token{"n't", 4, 4, 2, 7}));
  EXPECT_EQ(t[2], (token{"y", 6, 6, 2, 7}));
  free_aut_tokenizer(a, 0);
}

TEST(AutTokenizer, KnownTokensMergeRunsAndCarryTags) {
  capture_errors errors;
  aut_tokenizer* a = tokenizer_over(make_fso(words_spec(), false));
  // The lines cover a carriage return before the newline, an empty line, an escaped colon that
  // belongs to the text, and repeated texts. For a repeated text the first line settles the type
  // and later ones only add tags: "Big Apple" keeps 7 and "San Jose" keeps 3, the type of a line
  // that names none. A tag given twice is kept once.
  ASSERT_EQ(add_known_tokens_aut_tokenizer(a,
                                           "New York:4:PLACE\r\n"
                                           "\n"
                                           "a\\:b:3\n"
                                           "Big Apple:7:CITY\n"
                                           "Big Apple:9:NICK\n"
                                           "Big Apple:9:CITY\n"
                                           "San Jose\n"
                                           "San Jose:4:X\n"
                                           "Solo:5:Y\n"),
            1);
  // The map is in the direct form even though the token automaton here is an at_l13 object.
  EXPECT_EQ(a->known_fso->fso_type_code, FSO_AT_DIR_13);
  // New York, a:b, Big Apple and San Jose; "Solo" is a single token and gets no entry.
  EXPECT_EQ(a->known_count, 4u);
  std::vector<std::string> tags;
  std::vector<token> t = tokens_of(a, "New York, New Jersey a:b Big Apple San Jose Solo", &tags);
  ASSERT_EQ(t.size(), 8u);
  EXPECT_EQ(t[0], (token{"New York", 0, 7, 4, 7}));
  EXPECT_EQ(tags[0], ":PLACE");
  EXPECT_EQ(t[1].text, ",");
  // "New" begins a listed text, but "Jersey" does not continue it, so the word falls back to an
  // ordinary token with no tag.
  EXPECT_EQ(t[2], (token{"New", 10, 12, 2, 7}));
  EXPECT_EQ(tags[2], "");
  EXPECT_EQ(t[3].text, "Jersey");
  EXPECT_EQ(t[4], (token{"a:b", 21, 23, 3, 7}));
  EXPECT_EQ(tags[4], "");  // one colon: the empty tag
  EXPECT_EQ(t[5], (token{"Big Apple", 25, 33, 7, 7}));
  EXPECT_EQ(tags[5], ":CITY|:NICK");
  EXPECT_EQ(t[6], (token{"San Jose", 35, 42, 3, 7}));
  EXPECT_EQ(tags[6], ":X");
  EXPECT_EQ(t[7].text, "Solo");
  // A second compilation replaces the map; one-token lines leave it empty.
  ASSERT_EQ(add_known_tokens_aut_tokenizer(a, "New York:4:PLACE\n"), 1);
  ASSERT_EQ(add_known_tokens_aut_tokenizer(a, "New York:4:PLACE\n"), 1);
  EXPECT_EQ(texts_of(a, "New York"), texts{"New York"});
  // Neither text spans several tokens, so the call succeeds with an empty map. The map object
  // exists all the same, and "New York" is no longer merged, which shows that the earlier entries
  // are gone.
  ASSERT_EQ(add_known_tokens_aut_tokenizer(a, "Solo\nAlone:3:Z\n"), 1);
  EXPECT_EQ(a->known_count, 0u);
  EXPECT_NE(a->known_fso, nullptr);
  EXPECT_EQ(texts_of(a, "New York"), (texts{"New", "York"}));
  free_aut_tokenizer(a, 0);
  EXPECT_TRUE(errors.empty());
}

TEST(AutTokenizer, KnownTokensFromAFile) {
  scratch_dir dir;
  capture_errors errors;
  aut_tokenizer* a = tokenizer_over(make_fso(words_spec(), true));
  const std::string missing = dir.path + "/none";
  // A missing file gives 0 and exactly one report, with code 0 and the path in its text.
  EXPECT_EQ(add_known_tokens_file_aut_tokenizer(a, missing.c_str()), 0);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], std::make_pair(0u, missing + ": cannot open file"));
  errors.clear();
  EXPECT_EQ(add_known_tokens_file_aut_tokenizer(a, dir.write("list", "\nNew York:4:PLACE\n\n").c_str()), 1);
  EXPECT_EQ(texts_of(a, "in New York"), (texts{"in", "New York"}));
  EXPECT_TRUE(errors.empty());
  free_aut_tokenizer(a, 0);
}

// Whatever allocation fails, the file's words are either all in the map (1)
// or none of them, with the map as it was and the failure reported (0).
TEST(AutTokenizer, KnownTokensFileUnderAllocationFailure) {
  scratch_dir dir;
  const std::string list = dir.write("list", "Big Apple:7:CITY\nSan Jose:4:X\n");
  capture_errors errors;
  // With this handler a failed allocation returns to its caller, which is the path under test; the
  // aborting handler is put back after the loop.
  set_error_handler_mem([](uint32_t, const char*) {});
  uint32_t own_reports = 0;
  // Round k lets the first k allocations succeed, so the point of failure moves one allocation
  // further each time until a round meets no failure.
  for (int64_t k = 0;; k++) {
    aut_tokenizer* a = tokenizer_over(make_fso(words_spec(), true));
    ASSERT_EQ(add_known_tokens_aut_tokenizer(a, "New York:4:PLACE\n"), 1);
    errors.clear();
    int32_t added;
    uint64_t allocations;
    {
      // The hooks cover only the call under test. Building the tokenizer before and scanning after
      // this block must not run out of memory, and the allocation count has to be read before the
      // scope ends.
      counting_hooks_scope hooks;
      counting_hooks::succeed_first = k;
      added = add_known_tokens_file_aut_tokenizer(a, list.c_str());
      allocations = counting_hooks::allocs;
    }
    if (added) {
      EXPECT_TRUE(errors.empty()) << k;
      // The new list has replaced the old one, so "New York" falls into two words. In the failing
      // rounds below it is the other way round.
      EXPECT_EQ(texts_of(a, "Big Apple New York"), (texts{"Big Apple", "New", "York"})) << k;
    } else {
      // Reported once by this operation, naming the file, unless a part
      // that failed below it said so itself.
      EXPECT_FALSE(errors.empty()) << k;
      size_t own = 0;
      for (size_t e = 0; e < errors.size(); e++)
        if (errors[e] == std::make_pair(2u, list + ": no memory to add the listed words")) own++;
      EXPECT_LE(own, 1u) << k;
      EXPECT_EQ(texts_of(a, "Big Apple New York"), (texts{"Big", "Apple", "New York"})) << k;
    }
    // Counts the rounds whose single report names the file. The check after the loop needs at
    // least one, or the operation's own report would never have been exercised.
    own_reports += errors.size() == 1 && errors[0].second.find(list) != std::string::npos;
    free_aut_tokenizer(a, 0);
    // Success alone is not enough to stop, since a call may succeed although one of its
    // allocations failed. Only when k covers the allocations made did nothing fail.
    if (added && (uint64_t)k >= allocations) break;
  }
  set_error_handler_mem(abort_on_error_mem);
  EXPECT_GT(own_reports, 0u);
}

TEST(AutTokenizer, CapturesAndLabelLoopsInTheDirectForm) {
  // a, capture open, b, c, capture close: the captured text is bc.
  aut_tokenizer* a = tokenizer_over(
      make_fso({6, {{0, "a", 1}, {1, "\x11", 2}, {2, "b", 3}, {3, "c", 4}, {4, "\x12", 5}}, {{5, 2}}}, true));
  // The two capture labels stand on arcs of their own and consume no text: five arcs match the
  // three bytes of "abc".
  a->trail_mode = 1;
  a->trail_label = TRAIL;
  tkzo_state* s = new_state_aut_tokenizer(a);
  ASSERT_NE(first_token_len_aut_tokenizer(s, a, "abc", ABSENT), nullptr);
  EXPECT_STREQ(s->text->buf, "abc");
  ASSERT_EQ(s->extra_count, 1u);
  EXPECT_STREQ(get_extra_tkzo_state(s, 0), "bc");
  free_state_aut_tokenizer(s, 0);
  free_aut_tokenizer(a, 0);
  // A capture label looping on a state ends: the search is bounded.
  a = tokenizer_over(make_fso({2, {{0, "a", 1}, {1, "\x11", 1}}, {{1, 2}}}, true));
  a->trail_mode = 1;
  a->trail_label = TRAIL;
  EXPECT_EQ(texts_of(a, "a a"), (texts{"a", "a"}));
  free_aut_tokenizer(a, 0);
}

// Runs fn on a thread with a 256 KiB stack.
void on_small_stack(std::function<void()> fn) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 256 * 1024);
  pthread_t thread;
  auto body = [](void* p) -> void* {
    (*(std::function<void()>*)p)();
    return nullptr;
  };
  ASSERT_EQ(pthread_create(&thread, &attr, body, &fn), 0);
  // fn is a parameter of this function and the thread holds its address, so the thread must end
  // before the return.
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
}

TEST(AutTokenizer, LongBlankRunsAndOneNormalization) {
  aut_tokenizer* a = tokenizer_over(make_fso(words_spec(true), true));
  // Each blank is a match of its own here, so a million tokens are skipped before the word. One
  // nested call for each would not fit in the small stack.
  std::string text = std::string(1000000, ' ') + "word";
  on_small_stack([&] {
    tkzo_state* s = new_state_aut_tokenizer(a);
    tkzo_state* r = first_token_len_aut_tokenizer(s, a, text.c_str(), ABSENT);
    // Not an ASSERT, which would leave the lambda at once and skip freeing the state.
    EXPECT_NE(r, nullptr);
    if (r) {
      EXPECT_STREQ(r->text->buf, "word");
      EXPECT_EQ(r->start, 1000000u);
    }
    free_state_aut_tokenizer(s, 0);
  });
  // A normalizer a -> b, b -> c rewrites the token once.
  lookup_test::alphabets al;
  a->normalizer_fso = lookup_test::editable_fso({al.letters(), al.letters()}, 3, {{0, {'a', 'b'}, 1}, {0, {'b', 'c'}, 2}});
  ASSERT_NE(a->normalizer_fso, nullptr);
  a->normalizer_fso->setStateType(a->normalizer_fso, 1, 1);
  a->normalizer_fso->setStateType(a->normalizer_fso, 2, 1);
  // The b made from a is not fed in again, or c would come out. The skipped blanks before it must
  // not cause a second rewrite either.
  EXPECT_EQ(texts_of(a, "  a"), texts{"b"});
  EXPECT_EQ(texts_of(a, "b"), texts{"c"});
  free_aut_tokenizer(a, 0);
}

// ---- stored forms and images

aut_tokenizer* full_tokenizer() {
  aut_tokenizer* a = tokenizer_over(make_fso(words_spec(), true));
  a->trail_mode = 1;
  a->trail_label = TRAIL;
  EXPECT_EQ(add_known_tokens_aut_tokenizer(a, "New York:4:PLACE\ndon't go:3:X\n"), 1);
  add_split(a, true);
  a->cut_fso = make_fso({3, {{0, "q", 1}, {1, "q", 2}}, {{2, 9}}}, true);
  a->case_map = new_case_mapping();
  a->case_map->ref_count = 1;
  for (uint32_t c = 'A'; c <= 'Z'; c++) set_int_array(a->case_map->lower, c, (int32_t)(c + 32));
  return a;
}

// Nine tokens, touching each feature that can change them: "New York" is merged by the list,
// "don't" is split because no "go" follows it, and "aqqb" is cut into a, qq and b.
const char* const SAMPLE = "New York don't aqqb Paris, 42";

// The compatibility date selects the version that is written; 0 stands for the current one. It is
// global, so it goes back to 0 before returning, or later writes would keep using the old form.
std::vector<uint8_t> stored(aut_tokenizer* a, int32_t date = 0) {
  set_compatibility_date(date);
  std::vector<uint8_t> bytes = bytes_written([&](FILE* f) {
    write_aut_tokenizer(f, a);
    // Cookies let an object written again to the same stream be recognized. They are dropped while
    // f is still open, so none outlive the stream they belong to.
    release_file_cookies(f);
  });
  set_compatibility_date(0);
  return bytes;
}

// Gives null when the reader refuses the bytes, so callers test the result before using it.
aut_tokenizer* read_back(const std::vector<uint8_t>& bytes) {
  return read_from_bytes(bytes, [](FILE* f) {
    aut_tokenizer* a = read_aut_tokenizer(f);
    release_file_cookies(f);
    return a;
  });
}

TEST(AutTokenizerFiles, EachVersionReadsBackAsItAllows) {
  capture_errors errors;
  aut_tokenizer* a = full_tokenizer();
  const std::vector<token> all = tokens_of(a, SAMPLE);
  ASSERT_EQ(all.size(), 9u);
  // "don't" starts at byte 9, so its second part, at offset 2, covers 11-13.
  EXPECT_EQ(all[2], (token{"n't", 11, 13, 2, 7}));
  EXPECT_EQ(all[3], (token{"a", 15, 15, 2, 7}));  // aqqb: the cut leaves "a"
  EXPECT_EQ(all[4], (token{"qq", 16, 17, 9, 7}));

  aut_tokenizer* v9 = read_back(stored(a));
  ASSERT_NE(v9, nullptr);
  EXPECT_EQ(tokens_of(v9, SAMPLE), all);
  EXPECT_EQ(stored(v9).size(), stored(a).size());

  std::vector<uint8_t> v5_bytes = stored(a, 20081209);
  // The version is the second 32-bit word of the stored form, low byte first.
  EXPECT_EQ(le_word_at(v5_bytes, 1), 5u);
  aut_tokenizer* v5 = read_back(v5_bytes);
  ASSERT_NE(v5, nullptr);
  EXPECT_EQ(v5->cut_fso, nullptr);
  EXPECT_EQ(v5->case_map, nullptr);
  EXPECT_NE(v5->split_fso, nullptr);
  EXPECT_EQ(v5->known_count, a->known_count);
  // Nothing follows the split block: the v9 form of what was read ends with
  // three absent words (cut, normalizer, case block) after the same body.
  EXPECT_EQ(stored(v5).size(), v5_bytes.size() + 8 + 12);

  std::vector<uint8_t> v3_bytes = stored(a, 20080403);
  EXPECT_EQ(le_word_at(v3_bytes, 1), 3u);
  aut_tokenizer* v3 = read_back(v3_bytes);
  ASSERT_NE(v3, nullptr);
  std::vector<std::string> tags;
  // Version 3 still carries the word list together with its tags.
  EXPECT_EQ(tokens_of(v3, "New York", &tags)[0].text, "New York");
  EXPECT_EQ(tags[0], ":PLACE");

  std::vector<uint8_t> v1_bytes = stored(a, 20050119);
  EXPECT_EQ(le_word_at(v1_bytes, 1), 1u);
  aut_tokenizer* v1 = read_back(v1_bytes);
  ASSERT_NE(v1, nullptr);
  // Version 1 keeps neither the trailing context nor the word list, so the fields read back as
  // zero and "New York" stays two words.
  EXPECT_EQ(v1->trail_mode, 0u);
  EXPECT_EQ(v1->trail_label, 0u);
  EXPECT_EQ(v1->known_fso, nullptr);
  EXPECT_EQ(texts_of(v1, "New York"), (texts{"New", "York"}));

  for (aut_tokenizer* x : {v9, v5, v3, v1, a}) free_aut_tokenizer(x, 0);
  EXPECT_TRUE(errors.empty());
}

TEST(AutTokenizerFiles, AnObjectWrittenTwiceReadsAsOne) {
  aut_tokenizer* a = tokenizer_over(make_fso(words_spec(), true));
  FILE* f = tmpfile();
  write_aut_tokenizer(f, a);
  write_aut_tokenizer(f, a);
  // Reading uses the same stream, so what was remembered while writing is dropped before the
  // rewind.
  release_file_cookies(f);
  rewind(f);
  aut_tokenizer* first = read_aut_tokenizer(f);
  ASSERT_NE(first, nullptr);
  uint32_t count = first->ref_count;
  // The second read gives back the first object with one more reference instead of a copy, which
  // is why it is freed twice below.
  EXPECT_EQ(read_aut_tokenizer(f), first);
  EXPECT_EQ(first->ref_count, count + 1);
  release_file_cookies(f);
  fclose(f);
  free_aut_tokenizer(first, 0);
  free_aut_tokenizer(first, 0);
  free_aut_tokenizer(a, 0);
}

TEST(AutTokenizerFiles, MalformedBodies) {
  capture_errors errors;
  aut_tokenizer* a = full_tokenizer();
  const std::vector<uint8_t> good = stored(a);
  free_aut_tokenizer(a, 0);
  std::vector<uint8_t> bad = good;
  // Byte 4 is the low byte of the version word; 10 is one above the version written now.
  bad[4] = 10;
  EXPECT_EQ(read_back(bad), nullptr);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].first, 0u);
  EXPECT_TRUE(errors[0].second.rfind("[qbltk/aut_tokenizer/aut_tokenizer,", 0) == 0) << errors[0].second;
  EXPECT_NE(errors[0].second.find(",read_aut_tokenizer] error 0.\nUnknown input version."), std::string::npos);
  // Cut short anywhere: none.
  for (size_t n = 0; n < good.size(); n += (n < 64 ? 4 : good.size() / 97)) {
    errors.clear();
    std::vector<uint8_t> cut(good.begin(), good.begin() + n);
    EXPECT_EQ(read_back(cut), nullptr) << n;
    EXPECT_FALSE(errors.empty()) << n;
  }
  // Huge counts and ranges past their arrays: the known count follows the map.
  aut_tokenizer* plain = tokenizer_over(make_fso(words_spec(), true));
  ASSERT_EQ(add_known_tokens_aut_tokenizer(plain, "New York:4:PLACE\n"), 1);
  std::vector<uint8_t> v5 = stored(plain, 20080929);  // no cookie, no case block
  std::vector<uint8_t> known_map = bytes_written([&](FILE* f) { plain->known_fso->write(plain->known_fso, f); });
  std::vector<uint8_t> token_map = bytes_written([&](FILE* f) { plain->token_fso->write(plain->token_fso, f); });
  // Byte offset of the known count, and a word put there.
  size_t count_at = 16 + 4 + token_map.size() + 4 + known_map.size();
  auto put = [](std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
    for (int k = 0; k < 4; k++) bytes[at + k] = (uint8_t)(value >> (8 * k));
  };
  // Confirms the computed offset: the list has one entry, so a 1 must stand here. Otherwise the
  // changes below would hit some other field.
  ASSERT_EQ(v5[count_at], 1u);
  for (uint32_t value : {0xFFFFFFFFu, 5u}) {
    errors.clear();
    std::vector<uint8_t> huge = v5;
    put(huge, count_at, value);
    EXPECT_EQ(read_back(huge), nullptr) << value;
    EXPECT_FALSE(errors.empty());
  }
  // A tag list start past the items.
  errors.clear();
  std::vector<uint8_t> far = v5;
  put(far, count_at + 8, 99);
  EXPECT_EQ(read_back(far), nullptr);
  EXPECT_EQ(errors.size(), 1u);
  free_aut_tokenizer(plain, 0);
}

TEST(AutTokenizerImages, RebuiltElsewhereTokenizesTheSame) {
  capture_errors errors;
  aut_tokenizer* a = full_tokenizer();
  tokenizer_o* t = new_aut_tokenizer_o(a);
  uint64_t size = t->image_size(t);
  // 176 bytes are the tokenizer_o record: 24 bytes of data fields and 19 pointers of 8 bytes. The
  // tokenizer's own record follows it, so an image with any parts must be larger than both.
  ASSERT_GT(size, 176u + 184u);
  // Vectors of 64-bit words keep the image aligned for the pointers inside it; the size is taken
  // to be a multiple of 8.
  std::vector<uint64_t> written(size / 8), moved(size / 8);
  ASSERT_EQ(t->write_image(t, written.data()), size);
  memcpy(moved.data(), written.data(), size);
  image_move move = image_move_between(written.data(), moved.data());
  written.assign(written.size(), 0);  // nothing may still point there
  // One round rebuilds without a region and one with it. Both start from the same moved image, so
  // the first rebuild must leave it as it was.
  for (plmr* region : {(plmr*)nullptr, new_plmr(1 << 16)}) {
    tokenizer_o* r = offset_pointers_tokenizer_o_with_plmr((tokenizer_o*)moved.data(), move.magnitude,
                                                          move.direction, region);
    ASSERT_NE(r, nullptr) << (errors.empty() ? "" : errors[0].second);
    EXPECT_EQ(r->owner, (uint32_t)-1);
    aut_tokenizer* data = (aut_tokenizer*)r->data;
    EXPECT_EQ(tokens_of(data, SAMPLE), tokens_of(a, SAMPLE));
    // The rebuilt object has owner -1, so a free by owner 0 must leave it intact for the matching
    // call that follows, which comes before the region is released.
    r->free(r, 0);  // another owner: nothing
    r->free(r, (uint32_t)-1);
    if (region) free_plmr(region);
  }
  // The record holds the tokenizer it was made from, so this also frees a.
  t->free(t, 0);
  EXPECT_TRUE(errors.empty());
}

// The checked rebuild of a mapping the tokenizer did not write: the image rebuilt
// inside its range tokenizes the same and its stored form round-trips; cut short,
// or with parts that do not hold together, it is refused with a report.
TEST(AutTokenizerImages, CheckedRebuildRefusesWhatDoesNotHold) {
  capture_errors errors;
  aut_tokenizer* a = full_tokenizer();
  tokenizer_o* t = new_aut_tokenizer_o(a);
  uint64_t size = t->image_size(t);
  std::vector<uint64_t> written(size / 8), moved(size / 8);
  ASSERT_EQ(t->write_image(t, written.data()), size);
  memcpy(moved.data(), written.data(), size);
  image_move move = image_move_between(written.data(), moved.data());
  // The image stays complete in memory and only the stated range shrinks, so a cut tests the range
  // check itself and not what happens to lie behind the buffer.
  auto rebuild = [&](const std::vector<uint64_t>& image, uint64_t bytes, plmr* region) {
    return offset_pointers_in_range_tokenizer_o((const tokenizer_o*)image.data(), move, region,
                                                image_range{image.data(), (const char*)image.data() + bytes});
  };
  for (plmr* region : {(plmr*)nullptr, new_plmr(1 << 16)}) {
    tokenizer_o* r = rebuild(moved, size, region);
    ASSERT_NE(r, nullptr) << (errors.empty() ? "" : errors[0].second);
    aut_tokenizer* data = (aut_tokenizer*)r->data;
    EXPECT_EQ(tokens_of(data, SAMPLE), tokens_of(a, SAMPLE));
    // Its stored form reads back and writes again to the same bytes.
    std::vector<uint8_t> bytes = stored(data);
    aut_tokenizer* back = read_back(bytes);
    ASSERT_NE(back, nullptr) << (errors.empty() ? "" : errors[0].second);
    EXPECT_EQ(stored(back), bytes);
    free_aut_tokenizer(back, 0);
    r->free(r, (uint32_t)-1);
    if (region) free_plmr(region);
  }
  EXPECT_TRUE(errors.empty());
  // Cut short anywhere past the records: some part falls outside.
  for (uint64_t cut : {uint64_t(176), uint64_t(176 + 184), size / 2, size - 8}) {
    errors.clear();
    EXPECT_EQ(rebuild(moved, cut, nullptr), nullptr) << cut;
    EXPECT_FALSE(errors.empty()) << cut;
  }
  // Parts that do not hold together: a tag list past its items, a split past its
  // parts, no token automaton.
  const aut_tokenizer* record = (const aut_tokenizer*)((const char*)moved.data() + 176);
  // Turns a stored pointer into a place in the given copy: it is moved by the same distance as the
  // image, its offset from the start of moved is taken, and that offset is applied to image.
  auto word_at = [&](std::vector<uint64_t>& image, const void* p) {
    return (uint32_t*)((char*)image.data() + ((const char*)offset_pointer(p, move.magnitude, move.direction) -
                                              (const char*)moved.data()));
  };
  struct change {
    const char* what;
    std::function<void(std::vector<uint64_t>&)> apply;
  };
  const change changes[] = {
      {"tag start", [&](std::vector<uint64_t>& im) { *word_at(im, record->known_tag_starts) = 1000; }},
      {"split parts", [&](std::vector<uint64_t>& im) { *word_at(im, record->split_part_counts) = 1000; }},
      {"token automaton",
       [&](std::vector<uint64_t>& im) {
         aut_tokenizer* r = (aut_tokenizer*)((char*)im.data() + 176);
         r->token_fso = nullptr;
       }},
  };
  for (const change& c : changes) {
    // A new copy for each case, so one change does not carry over into the next.
    std::vector<uint64_t> bad(moved);
    c.apply(bad);
    errors.clear();
    EXPECT_EQ(rebuild(bad, size, nullptr), nullptr) << c.what;
    // Exactly one report: the first part that does not hold ends the rebuild.
    EXPECT_EQ(errors.size(), 1u) << c.what;
  }
  t->free(t, 0);
}

TEST(AutTokenizerEntry, HostSavesLoadsAndRuns) {
  capture_errors errors;
  scratch_dir dir;
  std::string path = dir.path + "/aut.tkz";
  tokenizer_o* t = new_aut_tokenizer_o(full_tokenizer());
  // The functions are taken by number from the entry table, as a host program would reach them,
  // instead of being called by name.
  auto save = slot_fn<int32_t (*)(const char*, tokenizer_o*)>(1520);
  auto load = slot_fn<tokenizer_o* (*)(const char*)>(1533);
  auto first = slot_fn<tkzo_state* (*)(tokenizer_o*, tkzo_state*, const char*)>(1530);
  auto next = slot_fn<tkzo_state* (*)(tokenizer_o*, tkzo_state*, const char*)>(1531);
  ASSERT_EQ(save(path.c_str(), t), 1);
  tokenizer_o* back = load(path.c_str());
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->kind, AUT_TOKENIZER_KIND);
  std::vector<std::string> seen;
  tkzo_state* s = back->new_state(back);
  // Only the first call gets the text. The later ones pass null, so the state has to remember
  // where the text is, and SAMPLE must stay in place until the loop ends.
  for (tkzo_state* r = first(back, s, SAMPLE); r; r = next(back, s, nullptr)) seen.push_back(r->text->buf);
  EXPECT_EQ(seen, (texts{"New York", "do", "n't", "a", "qq", "b", "Paris", ",", "42"}));
  back->free_state(back, s, 0);
  back->free(back, 0);
  t->free(t, 0);
  EXPECT_TRUE(errors.empty());
}

}  // namespace
