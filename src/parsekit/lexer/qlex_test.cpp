#include "parsekit/lexer/qlex.h"

#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "counting_hooks.h"
#include "containers/alphabet/alph_o.h"
#include "automata/at_l13/at_l13.h"
#include "automata/fsobject/fsobject.h"
#include "parsekit/lexer/qlex_builder.h"
#include "parsekit/lexer/qlex_test_util.h"
#include "base/dstring/d_string.h"
#include "base/stream/stream.h"
#include "stream_bytes.h"
#include "test_support.h"

namespace {

std::string type_name(const qlex* x, uint32_t id) {
  d_string_holder s(20);
  x->types->str(x->types, s.s, id);
  return s.text();
}

// "TYPE:text@start-end" per token, then "|rest" with the unscanned text.
std::string scan(const qlex* x, const char* text) {
  qlex_token* t = new_qlex_token();
  std::string out;
  for (uint32_t ok = first_token_qlex(t, text, x); ok; ok = next_token_qlex(t, x)) {
    out += type_name(x, t->type) + ":" + std::string(t->text->buf, t->text->len) + "@" + std::to_string(t->start) +
           "-" + std::to_string((int32_t)t->end);
    if (t->output->len) out += "=" + std::string(t->output->buf);
    out += " ";
    EXPECT_EQ(t->length, t->end + 1 - t->start);
  }
  out += "|" + std::string(t->current);
  EXPECT_EQ(t->current, text + t->offset);
  free_qlex_token(t, 0);
  return out;
}

struct lexer_holder {
  qlex* x;
  explicit lexer_holder(qlex* lexer) : x(lexer) {}
  ~lexer_holder() { free_qlex(x, 0); }
};

TEST(Qlex, ArithmeticTokensLongestMatchAndIgnoredTail) {
  capture_errors errors;
  lexer_holder h(qlex_test::arithmetic_lexer());
  ASSERT_NE(h.x, nullptr);
  EXPECT_EQ(scan(h.x, "12+3 * 45"), "NUM:12@0-1 PLUS:+@2-2 NUM:3@3-3 TIMES:*@5-5 NUM:45@7-8 |");
  EXPECT_EQ(scan(h.x, "1  "), "NUM:1@0-0 |");  // the scanner ends at the NUL
  EXPECT_EQ(scan(h.x, "1#2"), "NUM:1@0-0 |#2");
  EXPECT_EQ(scan(h.x, ""), "|");
  // Classes: NUM was given 3; types without a class read 0.
  qlex_token* t = new_qlex_token();
  ASSERT_EQ(first_token_qlex(t, "7", h.x), 1u);
  EXPECT_EQ(t->token_class, 3u);
  ASSERT_EQ(first_token_qlex(t, "+", h.x), 1u);
  EXPECT_EQ(t->token_class, 0u);
  free_qlex_token(t, 0);
  EXPECT_EQ(type_name(h.x, 1), "__DEFAULT");
  EXPECT_EQ(type_name(h.x, 2), "__text");
  EXPECT_EQ(h.x->text_id, 2u);
  EXPECT_EQ(h.x->states[0]->fso->fso_type_code, (uint32_t)FSO_AT_DIR_13);
}

// The token text is copied into the scanner's own string while it fits and
// the string grows past that: lengths around its capacity come back whole.
TEST(Qlex, TokensAroundTheTextCapacityComeBackWhole) {
  capture_errors errors;
  lexer_holder h(qlex_test::arithmetic_lexer());
  ASSERT_NE(h.x, nullptr);
  qlex_token* t = new_qlex_token();
  const uint64_t capacity = t->text->capacity;
  for (uint64_t n : {capacity - 2, capacity - 1, capacity, capacity + 1}) {
    const std::string digits(n, '7');
    ASSERT_EQ(first_token_qlex(t, (digits + "+").c_str(), h.x), 1u) << n;
    EXPECT_EQ(std::string(t->text->buf, t->text->len), digits) << n;
    EXPECT_EQ(t->text->buf[n], 0) << n;
    EXPECT_LT(t->text->len, t->text->capacity) << n;
  }
  free_qlex_token(t, 0);
  EXPECT_TRUE(errors.empty());
}

TEST(Qlex, TheFirstRuleKeepsALiteralAndTheClashIsReported) {
  capture_errors errors;
  qlex_builder* b = new_qlex_builder();
  set_state_qlex_builder(b, 0, 0);
  add_text_rule_qlex_builder(b, 0, "ab", 0, "X", nullptr);
  add_text_rule_qlex_builder(b, 0, "ab", 0, "Y", "out");
  add_text_rule_qlex_builder(b, 0, "ab", 0, "X", nullptr);  // the same action: nothing to report
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].first, 0u);
  EXPECT_EQ(errors[0].second,
            "The automaton contains a path labeled \"ab\", associated with a terminal state of type 1, which is "
            "incompatible with the new one (2).");
  lexer_holder h(finish_qlex_builder(b));
  free_qlex_builder(b, 0);
  EXPECT_EQ(scan(h.x, "abab"), "X:ab@0-1 X:ab@2-3 |");
  EXPECT_EQ(h.x->action_count, 3u);
  EXPECT_STREQ(output_text_qlex(h.x, 1), "out");
  EXPECT_STREQ(output_text_qlex(h.x, 0), "");
}

// A state whose automaton accepts one text is scanned by comparing bytes:
// the whole text or nothing, whatever follows, at the end of the input too.
// A literal longer than the comparison holds, and a state of two texts, walk
// the automaton as before and scan alike.
TEST(Qlex, StatesOfOneLiteralMatchItWholeOrNot) {
  capture_errors errors;
  const std::string longer(40, 'L');
  qlex_builder* b = new_qlex_builder();
  for (uint32_t state = 0; state < 4; state++) set_state_qlex_builder(b, state, 0);
  add_text_rule_qlex_builder(b, 0, "KEY", 1, "KEY", nullptr);
  add_text_rule_qlex_builder(b, 1, "=>", 2, "__ignore", nullptr);
  add_text_rule_qlex_builder(b, 2, "ab", 3, "AB", nullptr);
  add_text_rule_qlex_builder(b, 2, "abc", 3, "ABC", nullptr);
  add_text_rule_qlex_builder(b, 3, longer.c_str(), 0, "LONG", "out");
  lexer_holder h(finish_qlex_builder(b));
  free_qlex_builder(b, 0);
  ASSERT_NE(h.x, nullptr);
  ASSERT_GE(h.x->state_count, 4u);
  EXPECT_NE(h.x->cells[0].literal_action, 0u);
  EXPECT_NE(h.x->cells[1].literal_action, 0u);
  EXPECT_EQ(h.x->cells[2].literal_action, 0u);
  EXPECT_EQ(h.x->cells[3].literal_action, 0u);
  const std::string tail = longer + "KEY=>ab";
  const struct {
    std::string text, tokens;
  } cases[] = {
      {"KEY=>abc" + tail, "KEY:KEY@0-2 ABC:abc@5-7 LONG:" + longer + "@8-47=out KEY:KEY@48-50 AB:ab@53-54 |"},
      {"KEY", "KEY:KEY@0-2 |"},
      {"KE", "|KE"},
      {"KEX", "|KEX"},
      {"KEYKEY", "KEY:KEY@0-2 |KEY"},
      {"KEY=>", "KEY:KEY@0-2 |"},
      {"KEY=", "KEY:KEY@0-2 |="},
      {"KEY=<", "KEY:KEY@0-2 |=<"},
      {"KEY=>ab" + longer.substr(1), "KEY:KEY@0-2 AB:ab@5-6 |" + longer.substr(1)},
  };
  for (const auto& c : cases) EXPECT_EQ(scan(h.x, c.text.c_str()), c.tokens) << c.text;
  EXPECT_TRUE(errors.empty());
}

// A state's widest self-loop (the inside of a quoted string here, beside the
// narrower loop of a name) is read by its byte set: strings empty, long, of
// bytes above 127, up to the end of the input, and cut by a byte outside the
// set or by the end scan as the automaton says.
TEST(Qlex, TheWidestLoopScansAsItsCells) {
  capture_errors errors;
  qlex_builder* b = new_qlex_builder();
  set_token_type_qlex_builder(b, "__ignore", 0);
  set_state_qlex_builder(b, 0, 0);
  at_l13* a = state_automaton_qlex_builder(b, 0);
  uint32_t str = add_action_qlex_builder(b, 0, set_token_type_qlex_builder(b, "STR", 1), nullptr);
  uint32_t inside = add_state_atl13(a) - 1;
  uint32_t closed = add_state_atl13(a) - 1;
  add_trans_at_l13(a, 0, '"', inside);
  for (uint32_t c = 0x20; c < 0x100; c++)
    if (c != '"' && c != 0x7F) add_trans_at_l13(a, inside, (uint8_t)c, inside);
  add_trans_at_l13(a, inside, '"', closed);
  a->states[closed].value = str;
  uint32_t id = add_action_qlex_builder(b, 0, set_token_type_qlex_builder(b, "ID", 2), nullptr);
  uint32_t name = add_state_atl13(a) - 1;
  for (char c = 'a'; c <= 'z'; c++) {
    add_trans_at_l13(a, 0, (uint8_t)c, name);
    add_trans_at_l13(a, name, (uint8_t)c, name);
  }
  a->states[name].value = id;
  uint8_t work[256];
  add_charset_rule_qlex_builder(b, 0, "[ ]", 0, "__ignore", work);
  lexer_holder h(finish_qlex_builder(b));
  free_qlex_builder(b, 0);
  ASSERT_NE(h.x, nullptr);
  ASSERT_NE(h.x->cells[0].check, nullptr);
  EXPECT_NE(h.x->cells[0].loop_base, 100000000u);
  const std::string many(300, 'q');
  const struct {
    std::string text, tokens;
  } cases[] = {
      {"\"ab c\" xy \"\" \"\xC3\xA9\"", "STR:\"ab c\"@0-5 ID:xy@7-8 STR:\"\"@10-11 STR:\"\xC3\xA9\"@13-16 |"},
      {"\"" + many + "\"abc", "STR:\"" + many + "\"@0-301 ID:abc@302-304 |"},
      {"xy \"abc", "ID:xy@0-1 |\"abc"},
      {"\"a\x01b\" z", "|\"a\x01b\" z"},
      {"\"a\x7F\"", "|\"a\x7F\""},
      {"\"", "|\""},
  };
  for (const auto& c : cases) EXPECT_EQ(scan(h.x, c.text.c_str()), c.tokens) << c.text;
  EXPECT_TRUE(errors.empty());
}

// Empty matches: refused at offset 0, a token of length 0 (end = start - 1)
// anywhere else, moving to the action's next state.
TEST(Qlex, ZeroLengthMatches) {
  capture_errors errors;
  qlex_builder* b = new_qlex_builder();
  set_state_qlex_builder(b, 2, 0);
  uint32_t empty0 = add_action_qlex_builder(b, 0, set_token_type_qlex_builder(b, "E0", 0), nullptr);
  state_automaton_qlex_builder(b, 0)->states[0].value = empty0;
  add_text_rule_qlex_builder(b, 0, "<", 1, "LT", nullptr);
  uint32_t empty1 = add_action_qlex_builder(b, 2, set_token_type_qlex_builder(b, "E1", 0), nullptr);
  state_automaton_qlex_builder(b, 1)->states[0].value = empty1;
  add_text_rule_qlex_builder(b, 2, "a", 0, "A", nullptr);
  lexer_holder h(finish_qlex_builder(b));
  free_qlex_builder(b, 0);
  EXPECT_EQ(scan(h.x, "<a"), "LT:<@0-0 E1:@1-0 A:a@1-1 E0:@2-1 E0:@2-1 E0:@2-1 |");
  EXPECT_EQ(scan(h.x, "a"), "|a");  // nothing at offset 0 in state 0
}

TEST(Qlex, AZeroLengthIgnoreThatLoopsGivesNoToken) {
  capture_errors errors;
  qlex_builder* b = new_qlex_builder();
  set_state_qlex_builder(b, 0, 0);
  add_text_rule_qlex_builder(b, 0, "x", 1, "X", nullptr);
  set_state_qlex_builder(b, 1, 0);
  uint32_t loop = add_action_qlex_builder(b, 1, set_token_type_qlex_builder(b, "__ignore", 0), nullptr);
  state_automaton_qlex_builder(b, 1)->states[0].value = loop;
  lexer_holder h(finish_qlex_builder(b));
  free_qlex_builder(b, 0);
  EXPECT_EQ(scan(h.x, "xy"), "X:x@0-0 |y");
}

TEST(Qlex, BuilderStateErrors) {
  capture_errors errors;
  qlex_builder* b = new_qlex_builder();
  EXPECT_EQ(set_state_qlex_builder(b, 2, 0), 1u);  // states 0 to 2
  EXPECT_EQ(b->state_count, 3u);
  EXPECT_EQ(set_state_qlex_builder(b, 1, 0), 0u);
  EXPECT_EQ(set_state_qlex_builder(b, 3, 7), 0u);
  EXPECT_EQ(add_text_rule_qlex_builder(b, 5, "a", 0, "A", nullptr), 0u);
  ASSERT_EQ(errors.size(), 3u);
  EXPECT_EQ(errors[0].second, "QLEX_BUILDER_STATE already exists (id = 1)");
  EXPECT_EQ(errors[1].second, "Unknown state type (7)");
  EXPECT_EQ(errors[2].second, "QLEX_BUILDER_STATE does not exist (id = 5)");
  // An action into state 9 makes finishing add the states up to it.
  add_text_rule_qlex_builder(b, 0, "a", 9, "A", nullptr);
  lexer_holder h(finish_qlex_builder(b));
  free_qlex_builder(b, 0);
  EXPECT_EQ(h.x->state_count, 10u);
  EXPECT_EQ(scan(h.x, "aa"), "A:a@0-0 |a");
}

// A state using 255 byte values cannot have the direct-index markers: it keeps
// its minimized at_l13 and is scanned through the generic lookup.
TEST(Qlex, AStateOfEveryByteKeepsItsAtL13) {
  capture_errors errors;
  qlex_builder* b = new_qlex_builder();
  set_state_qlex_builder(b, 0, 0);
  uint8_t work[256];
  add_text_rule_qlex_builder(b, 0, "ab", 0, "AB", "o");
  add_charset_rule_qlex_builder(b, 0, "[\\x01-\\xff]", 0, "ANY", work);
  lexer_holder h(finish_qlex_builder(b));
  free_qlex_builder(b, 0);
  EXPECT_TRUE(errors.empty());
  EXPECT_EQ(h.x->states[0]->fso->fso_type_code, (uint32_t)FSO_AT_L13);
  EXPECT_EQ(scan(h.x, "abz\xff"), "AB:ab@0-1=o ANY:z@2-2 ANY:\xff@3-3 |");
}

std::vector<uint8_t> written(qlex* x, int times = 1) {
  FILE* f = tmpfile();
  for (int i = 0; i < times; i++) write_qlex(f, x);
  std::vector<uint8_t> bytes = stream_contents(f);
  close_file_cookies(f);
  return bytes;
}

TEST(Qlex, StoredFormReadsBackScansAlikeAndRewritesEqual) {
  capture_errors errors;
  lexer_holder h(qlex_test::arithmetic_lexer());
  std::vector<uint8_t> bytes = written(h.x, 2);
  FILE* f = stream_with(bytes);
  qlex* first = read_qlex(f);
  ASSERT_NE(first, nullptr);
  qlex* second = read_qlex(f);  // the cookie reference: the same lexer
  EXPECT_EQ(second, first);
  EXPECT_EQ(fgetc(f), EOF);
  close_file_cookies(f);
  EXPECT_EQ(scan(first, "12+3 * 45"), scan(h.x, "12+3 * 45"));
  EXPECT_EQ(written(first, 2), bytes);
  free_qlex(first, 0);
  // Head: tag, version, cookie record, alphabet flag.
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 20), le_words({23897438, 1, 1, 0, 1}));
}

// Malformed stored forms: every cut, wrong head words, and values out of range
// give null after a report, and nothing is leaked or read out of bounds.
TEST(Qlex, MalformedStoredForms) {
  lexer_holder h(qlex_test::arithmetic_lexer());
  std::vector<uint8_t> good = written(h.x);
  auto read_of = [](const std::vector<uint8_t>& bytes) {
    FILE* f = stream_with(bytes);
    qlex* x = read_qlex(f);
    close_file_cookies(f);
    return x;
  };
  capture_errors errors;
  for (size_t n = 0; n < good.size(); n++) {
    errors.clear();
    qlex* x = read_of(std::vector<uint8_t>(good.begin(), good.begin() + n));
    EXPECT_EQ(x, nullptr) << n;
    free_qlex(x, 0);
  }
  // Word k from the end (1 is the last word).
  auto patched = [&](size_t k, uint32_t value) {
    std::vector<uint8_t> b = good;
    for (int i = 0; i < 4; i++) b[good.size() - 4 * k + i] = (uint8_t)(value >> (8 * i));
    return b;
  };
  auto head = [&](size_t word, uint32_t value) {
    std::vector<uint8_t> b = good;
    for (int i = 0; i < 4; i++) b[word * 4 + i] = (uint8_t)(value >> (8 * i));
    return b;
  };
  struct bad_case {
    const char* what;
    std::vector<uint8_t> bytes;
    const char* report;
  };
  // From the end: the pool (size, words), the offsets (count, offsets), then
  // the three action rows and their size.
  uint32_t pool = h.x->pool_size, outputs = h.x->output_count, m = h.x->action_count;
  size_t pool_size_at = pool + 1, output_count_at = pool_size_at + outputs + 1;
  size_t outputs_row = output_count_at + m, types_row = outputs_row + m, next_row = types_row + m;
  std::vector<bad_case> cases = {
      {"tag", head(0, 23897439), "Incorrect file type"},
      {"version", head(1, 2), "Unknown version"},
      {"alphabet flag", head(4, 2), "Incorrect file type"},
      {"next state", patched(next_row - 1, h.x->state_count), "Incorrect file type"},
      {"token type", patched(types_row - 1, 100000), "Incorrect file type"},
      {"output index", patched(outputs_row - 1, outputs), "Incorrect file type"},
      {"pool offset", patched(output_count_at - 1, pool), "Incorrect file type"},
      {"pool byte", patched(pool_size_at - 1, 256), "Incorrect file type"},
      {"huge action count", patched(next_row + 1, 0xFFFFFFF0u), "Incorrect file type"},
      {"huge pool", patched(pool_size_at, 0xFFFFFFF0u), "Incorrect file type"},
  };
  ASSERT_EQ(good[good.size() - 4 * (next_row + 1)], m);
  for (const auto& c : cases) {
    errors.clear();
    qlex* x = read_of(c.bytes);
    EXPECT_EQ(x, nullptr) << c.what;
    ASSERT_FALSE(errors.empty()) << c.what;
    EXPECT_EQ(errors[errors.size() - 1].second, c.report) << c.what;
    free_qlex(x, 0);
  }
  // On a stream of unknown length a state count near 2^31 allocates only as
  // the state automata arrive (here none).
  std::vector<uint8_t> huge(good.begin(), good.begin() + 16);
  append_le_words(huge, {0, 0, 0, 0, 0x7FFFFFF0u});
  FILE* f = fmemopen(huge.data(), huge.size(), "rb");
  ASSERT_NE(f, nullptr);
  errors.clear();
  {
    counting_hooks_scope hooks;
    EXPECT_EQ(read_qlex(f), nullptr);
    EXPECT_LT(counting_hooks::largest, 1u << 20);
  }
  close_file_cookies(f);
  ASSERT_FALSE(errors.empty());
}

}  // namespace
