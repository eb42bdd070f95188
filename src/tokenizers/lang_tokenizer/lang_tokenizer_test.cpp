/*
 * Exercises a lexer-driven tokenizer on two lexers: a small arithmetic one assembled in memory,
 * and the built-in Russian one reached through the numbered entry table. Both walks run alike: a
 * state comes from new_state, first_token starts the scan, next_token moves it on until null, and
 * free_state ends it. Since the scan position sits in the state, the tokenizer itself is shared
 * between walks. The stored form is written, read back, then damaged to see that reading returns
 * null with a report. A closing check that errors is empty shows the valid calls reported nothing.
 */
#include "tokenizers/lang_tokenizer/lang_tokenizer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "parsekit/lexer/qlex.h"
#include "parsekit/lexer/qlex_test_util.h"
#include "tokenizers/loader/tokenizer_o_2.h"
#include "tokenizers/case/case_semantic.h"
#include "tokenizers/tokenizer_o/tkzo_state.h"
#include "tokenizers/tokenizer_o/tokenizer_ops.h"
#include "entry_fixture.h"
#include "scoped_env.h"
#include "scratch_dir.h"
#include "stream_bytes.h"
#include "test_support.h"
#include "tokens.h"

namespace {

// Numbers, '+', '.' and '!' as tokens, blanks ignored.
tokenizer_o* arithmetic_tokenizer() {
  qlex_builder* b = new_qlex_builder();
  set_token_type_qlex_builder(b, "__ignore", 0);
  set_state_qlex_builder(b, 0, 0);
  qlex_test::add_number_rule(b, 0);
  for (const char* p : {"+", ".", "!"}) add_text_rule_qlex_builder(b, 0, p, 0, "SEP", nullptr);
  uint8_t work[256];
  add_charset_rule_qlex_builder(b, 0, "[ ]", 0, "__ignore", work);
  qlex* lexer = finish_qlex_builder(b);
  free_qlex_builder(b, 0);
  // The last two words mark the lexer and the case semantics as absent, so the read yields a
  // record of language 3 with both pointers null. The lexer built above is attached by hand
  // afterwards.
  FILE* f = stream_with(le_words({LANG_TOKENIZER_KIND, 1, 3, QB_ABSENT, QB_ABSENT}));
  lang_tokenizer* data = read_lang_tokenizer(f);
  fclose(f);
  data->lexer = lexer;
  // The record holds one reference to its lexer, and a plain pointer assignment does not count it.
  lexer->refcount++;
  return new_lang_tokenizer_o(data);
}

// One token copied out of a state. Offsets are in bytes and end is inclusive: "12" in " 12 + 3."
// has start 1 and end 2.
struct lang_token {
  std::string text;
  uint32_t start, end, word, sentence_end;
  bool operator==(const lang_token& o) const {
    return text == o.text && start == o.start && end == o.end && word == o.word && sentence_end == o.sentence_end;
  }
};
// GoogleTest prints mismatching tokens through this operator, in the same order as the braces in
// the expected lists.
std::ostream& operator<<(std::ostream& out, const lang_token& t) {
  return out << "{\"" << t.text << "\"," << t.start << "," << t.end << "," << t.word << "," << t.sentence_end << "}";
}

// Collects a whole walk. The text is copied because it lives in the state and the next call
// replaces it; the limit of 1000 stops a scan that fails to advance.
std::vector<lang_token> lang_tokens(tokenizer_o* t, const char* text) {
  std::vector<lang_token> out;
  tkzo_state* s = t->new_state(t);
  for (tkzo_state* r = t->first_token(t, s, text); r && out.size() < 1000; r = t->next_token(t, s, text)) {
    EXPECT_EQ(r->token_type, 1u);
    EXPECT_EQ(r->case_class, 7u);
    out.push_back({std::string(r->text->buf, r->text->len), r->start, r->end, r->first_word, r->sentence_end});
  }
  t->free_state(t, s, s->owner);
  return out;
}

TEST(LangTokenizer, TokensWordsAndSentenceEnds) {
  capture_errors errors;
  tokenizer_o* t = arithmetic_tokenizer();
  // Ignored blanks still take up offsets but no word number: '+' starts at 4, after the blank at
  // 3, and is word 1. Of the four tokens, "." alone carries the sentence end.
  EXPECT_EQ(lang_tokens(t, " 12 + 3."),
            (std::vector<lang_token>{{"12", 1, 2, 0, 0}, {"+", 4, 4, 1, 0}, {"3", 6, 6, 2, 0}, {".", 7, 7, 3, 1}}));
  // No rule matches 'x': tokenizing ends there.
  EXPECT_EQ(lang_tokens(t, "1 x 2"), (std::vector<lang_token>{{"1", 0, 0, 0, 0}}));
  EXPECT_EQ(lang_tokens(t, ""), std::vector<lang_token>{});

  // Each state keeps its own scan: two states alternate over two texts.
  tkzo_state* a = t->new_state(t);
  tkzo_state* b = t->new_state(t);
  const char* ta = "1 2 3";
  const char* tb = "7 + 8 !";
  std::vector<std::string> seen;
  tkzo_state* ra = t->first_token(t, a, ta);
  tkzo_state* rb = t->first_token(t, b, tb);
  // The first text has three tokens and the second four, so a runs out first. Its pointer then
  // stays null and the last round adds "b!" alone.
  while (ra || rb) {
    if (ra) seen.push_back(std::string("a") + ra->text->buf);
    if (rb) seen.push_back(std::string("b") + rb->text->buf);
    ra = ra ? t->next_token(t, a, ta) : nullptr;
    rb = rb ? t->next_token(t, b, tb) : nullptr;
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"a1", "b7", "a2", "b+", "a3", "b8", "b!"}));
  // Copying a state carries its scan position.
  ASSERT_NE(t->first_token(t, a, ta), nullptr);
  // The destination comes before the source. State a has just delivered "1", so b must go on with
  // "2" although its own walk was over another text. The next call passes ta, the text the copied
  // position belongs to.
  t->copy_state(t, b, a);
  ASSERT_NE(t->next_token(t, b, ta), nullptr);
  EXPECT_EQ(std::string(b->text->buf), "2");
  t->free_state(t, a, 0);
  t->free_state(t, b, 0);
  t->free(t, 0);
  EXPECT_TRUE(errors.empty());
}

TEST(LangTokenizer, StoredFormsRoundTripAndRefuseBadInput) {
  capture_errors errors;
  scratch_dir dir;
  tokenizer_o* t = arithmetic_tokenizer();
  FILE* f = stream_with_text("CASE_STANDARD\nAa\n\n");
  case_semantic* cs = load_from_txt_stream_case_semantic(f);
  fclose(f);
  // The tokenizer keeps this reference, so the test does not release cs itself. Having it set also
  // puts the case semantics into the saved form, which the cuts near the end rely on.
  t->set_case_semantic(t, cs);
  EXPECT_EQ(t->get_case_semantic(t), cs);
  std::string path = dir.file("lang.tkz");
  ASSERT_EQ(save_tokenizer_o(path.c_str(), t), 1);
  tokenizer_o* back = load_tokenizer_o(path.c_str());
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->kind, LANG_TOKENIZER_KIND);
  EXPECT_EQ(((lang_tokenizer*)back->data)->language, 3u);
  EXPECT_NE(back->get_case_semantic(back), nullptr);
  EXPECT_EQ(lang_tokens(back, "4 + 5!"), lang_tokens(t, "4 + 5!"));
  back->free(back, 0);
  EXPECT_TRUE(errors.empty());

  std::vector<uint8_t> good = bytes_written([&](FILE* g) { write_lang_tokenizer(g, (lang_tokenizer*)t->data); });
  std::vector<uint8_t> v2 = good;
  // Byte 4 is the low byte of the second little-endian word, the version, so this turns 1 into 2.
  v2[4] = 2;
  EXPECT_EQ(read_from_bytes(v2, read_lang_tokenizer), nullptr);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].second.rfind("[qbltk/lang_tokenizer/lang_tokenizer,", 0), 0u);
  EXPECT_NE(errors[0].second.find(",read_lang_tokenizer] error 0.\nUnknown input version."), std::string::npos);

  // The first three lengths end after the version, the language and the lexer's marker word; 40
  // falls further on, and the last two lose bytes from the tail. Different readers notice the
  // damage, so the loop asks for some report rather than a fixed text.
  for (size_t n : {(size_t)8, (size_t)12, (size_t)16, (size_t)40, good.size() - 6, good.size() - 1}) {
    errors.clear();
    std::vector<uint8_t> cut(good.begin(), good.begin() + n);
    EXPECT_EQ(read_from_bytes(cut, read_lang_tokenizer), nullptr) << n;
    EXPECT_FALSE(errors.empty()) << n;
  }
  errors.clear();
  // In the fourth word 7 is neither the lexer's marker nor the absent marker, so reading stops
  // there with a single report.
  std::vector<uint8_t> bad_mark = le_words({LANG_TOKENIZER_KIND, 1, 15, 7});
  EXPECT_EQ(read_from_bytes(bad_mark, read_lang_tokenizer), nullptr);
  EXPECT_EQ(errors.size(), 1u);

  // Release: nothing for another owner; the count drops for the owner.
  t->ref_count = 2;
  t->owner = 3;
  t->free(t, 4);
  EXPECT_EQ(t->ref_count, 2u);
  t->free(t, 3);
  EXPECT_EQ(t->ref_count, 1u);
  // The count is now 1, below 2, so this call releases the tokenizer and t must not be used
  // afterwards.
  t->free(t, 3);
}

// Does the same walk as lang_tokens, but takes the first and next calls from entry slots 1530 and
// 1531. When ends is given, it gains one sentence_end value per token, in step with the returned
// texts.
std::vector<std::string> texts_through_slots(tokenizer_o* t, const char* text, std::vector<uint32_t>* ends = nullptr) {
  auto first = slot_fn<tkzo_state* (*)(tokenizer_o*, tkzo_state*, const char*)>(1530);
  auto next = slot_fn<tkzo_state* (*)(tokenizer_o*, tkzo_state*, const char*)>(1531);
  tkzo_state* s = t->new_state(t);
  std::vector<std::string> out;
  for (tkzo_state* r = first(t, s, text); r && out.size() < 100; r = next(t, s, text)) {
    EXPECT_EQ(r->token_type, 1u);
    out.push_back(r->text->buf);
    if (ends) ends->push_back(r->sentence_end);
  }
  t->free_state(t, s, 0);
  return out;
}

TEST(LangTokenizer, RussianThroughTheEntryTable) {
  capture_errors errors;
  scratch_dir dir;
  scoped_env no_language("DIDED_LANGUAGE", nullptr);
  auto save = slot_fn<int32_t (*)(const char*, tokenizer_o*)>(1520);
  auto load = slot_fn<tokenizer_o* (*)(const char*)>(1533);
  // A language other than Russian gives null instead of the default tokenizer. A bare "LANGUAGE"
  // passes an empty name, which is not Russian either.
  EXPECT_EQ(tokenizer_from_spec("LANGUAGE=ENGLISH"), nullptr);
  EXPECT_EQ(tokenizer_from_spec("LANGUAGE"), nullptr);
  tokenizer_o* by_code = tokenizer_from_spec("LANGUAGE=ru");
  ASSERT_NE(by_code, nullptr);
  by_code->free(by_code, 0);
  tokenizer_o* built = tokenizer_from_spec("LANGUAGE=RUSSIAN");
  ASSERT_NE(built, nullptr);
  EXPECT_EQ(built->kind, LANG_TOKENIZER_KIND);
  EXPECT_EQ(((lang_tokenizer*)built->data)->language, 15u);
  std::string path = dir.file("ru.tkz");
  ASSERT_EQ(save(path.c_str(), built), 1);
  tokenizer_o* t = load(path.c_str());
  ASSERT_NE(t, nullptr);
  // Running the same checks on the built tokenizer and on the reloaded one shows that the file
  // carries the lexer table intact.
  for (tokenizer_o* x : {built, t}) {
    // "privet" in Cyrillic between blanks; digits; ASCII letters one by one.
    EXPECT_EQ(texts_through_slots(x, " \xd0\xbf\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82 "),
              (std::vector<std::string>{"\xd0\xbf\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82"}));
    EXPECT_EQ(texts_through_slots(x, "abc"), (std::vector<std::string>{"a", "b", "c"}));
    // A run of digits needs at least two to be a word, so a lone "7" is skipped while "42" is one
    // token.
    EXPECT_EQ(texts_through_slots(x, "7"), std::vector<std::string>{});
    EXPECT_EQ(texts_through_slots(x, "42"), std::vector<std::string>{"42"});
    EXPECT_EQ(texts_through_slots(x, "\xc3\xa9"), std::vector<std::string>{"\xc3\xa9"});
    std::vector<uint32_t> ends;
    // The comma is a token but does not end a sentence, and the blank is skipped; the flags are
    // therefore 0, 0, 0 and then 1 for the final ".".
    EXPECT_EQ(texts_through_slots(x, "\xd0\xb4\xd0\xb0, \xd0\xbd\xd0\xb5\xd1\x82.", &ends),
              (std::vector<std::string>{"\xd0\xb4\xd0\xb0", ",", "\xd0\xbd\xd0\xb5\xd1\x82", "."}));
    EXPECT_EQ(ends, (std::vector<uint32_t>{0, 0, 0, 1}));
    // A lead byte right before the end: tokenizing ends there.
    EXPECT_EQ(texts_through_slots(x, "a\xc2"), std::vector<std::string>{"a"});
  }
  t->free(t, 0);
  built->free(built, 0);
  EXPECT_TRUE(errors.empty());
}

}  // namespace
