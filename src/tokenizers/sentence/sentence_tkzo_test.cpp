/*
 * Exercises the sentence tokenizer through its direct functions and through the numbered slots,
 * fetched by slot_fn and cast to the signature the test expects. Small helpers build a grammar
 * word tokenizer, cut a text, and copy the results into standard vectors, so expectations can be
 * written as plain lists. The tests cover word mode, the mode without word tokenizer or patterns,
 * the stored form with its damaged variants, a rebuild over a copied memory image, and reference
 * counting. Tokenizer, state and text belong together: a state is made for one tokenizer, first
 * and next calls get the same text, and the state is released before its tokenizer.
 */
#include "tokenizers/sentence/sentence_tkzo.h"

#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <utility>
#include <vector>

#include "entry_fixture.h"
#include "automata/at_l13/at_l13.h"
#include "automata/fsobject/fsobject.h"
#include "tokenizers/aut_tokenizer/aut_tokenizer.h"
#include "tokenizers/gram_tokenizer/gram_tokenizer.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "tokenizers/loader/tokenizer_o_2.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "base/stream/stream.h"
#include "tokenizers/tokenizer_o/tkzo_state.h"
#include "tokenizers/tokenizer_o/tokenizer_ops.h"
#include "scratch_dir.h"
#include "stream_bytes.h"
#include "test_support.h"

namespace {

using spans = std::vector<std::pair<uint32_t, uint32_t>>;
using texts = std::vector<std::string>;

// A grammar tokenizer with the usual sentence punctuation and both quotes as separators.
tokenizer_o* word_tokenizer() {
  FILE* f = stream_with_text("SEPERATOR=[.,\\-'?!\"`]\nALPHABETIC=[A-Za-z]\nDIGIT=[0-9]\n");
  gram_tokenizer* g = build_from_config_gram_tokenizer(f);
  fclose(f);
  // Callers get just the wrapper and release it through its free slot or through the sentence
  // tokenizer that took a reference; none of them frees g separately.
  return new_gram_tokenizer_o(g);
}

// Returns raw offsets, so the meaning of the second number follows the mode: the last byte with a
// word tokenizer, one past it without.
spans spans_of(sentence_tkzo* st, const std::string& text) {
  int_array* a = new_int_array(4);
  uint32_t n = sentence_spans_sentence_tkzo(a, st, text.c_str());
  spans out;
  for (uint32_t k = 0; k < n; k++) out.emplace_back(get_int_array(a, 2 * k), get_int_array(a, 2 * k + 1));
  free_array(a);
  return out;
}

texts texts_of(sentence_tkzo* st, const std::string& text) {
  d_strings* l = new_d_strings(4);
  uint32_t n = sentence_texts_sentence_tkzo(l, st, text.c_str());
  texts out;
  d_string_holder s;
  // The holder's string is reused for each k; push_back copies the bytes out before the next round
  // overwrites them.
  for (uint32_t k = 0; k < n; k++) out.push_back(get_d_strings(s.s, l, k));
  free_d_strings(l, 0);
  return out;
}

// The sentences of text through the word-mode slots, each by slot 1011's text.
texts word_mode_texts(tokenizer_o* t, const std::string& text, uint32_t unlimited = 0) {
  auto new_state = slot_fn<sentence_state* (*)(tokenizer_o*)>(1023);
  auto first = slot_fn<sentence_state* (*)(sentence_state*, const char*, tokenizer_o*, void*)>(1021);
  auto next = slot_fn<sentence_state* (*)(sentence_state*, const char*, tokenizer_o*, void*)>(1022);
  auto text_of = slot_fn<const char* (*)(sentence_state*)>(1011);
  auto free_state = slot_fn<void (*)(tokenizer_o*, sentence_state*, uint32_t)>(1024);
  sentence_state* s = new_state(t);
  // Must be set before the first call, because the 1000-byte limit already applies to the first
  // sentence.
  s->unlimited = unlimited;
  texts out;
  // The cap of 100 sentences ends the loop even if next never returned null. The text pointer
  // belongs to the state and is overwritten by the next call, so each one is copied at once.
  for (sentence_state* r = first(s, text.c_str(), t, nullptr); r && out.size() < 100;
       r = next(s, text.c_str(), t, nullptr))
    out.push_back(text_of(r));
  // This slot takes the tokenizer first and the state second, the reverse of
  // free_state_sentence_tkzo.
  free_state(t, s, 0);
  return out;
}

TEST(SentenceTkzo, WordModeEndsQuotesAndLimits) {
  capture_errors errors;
  tokenizer_o* t = word_tokenizer();
  EXPECT_EQ(word_mode_texts(t, "One. Two? Three"), (texts{"One.", "Two?", "Three"}));
  // Blanks yield no token, so the first call already returns null and the list stays empty.
  EXPECT_EQ(word_mode_texts(t, "   "), texts{});
  // A closing quote inside an open quotation stays with the sentence it ends.
  EXPECT_EQ(word_mode_texts(t, "He said \"Go.\" Then x."), (texts{"He said \"Go.\"", "Then x."}));
  // Two single quotes in a row count as one quotation mark, so both closing ones stay with the
  // sentence.
  EXPECT_EQ(word_mode_texts(t, "He said ''Go.'' Then"), (texts{"He said ''Go.''", "Then"}));
  // Without an open quote the quote starts the next sentence.
  EXPECT_EQ(word_mode_texts(t, "Go. \"Then\""), (texts{"Go.", "\"Then\""}));
  // A lone quote undoes its look-ahead: the '.' it looked at still ends the sentence.
  EXPECT_EQ(word_mode_texts(t, "a ' . b ` , c."), (texts{"a ' .", "b ` , c."}));

  // A run without end marks is cut at the first token starting 1000 bytes in.
  std::string run;
  while (run.size() < 3000) run += "abcd ";
  // Tokens start at multiples of 5. The first one at or past 1000 starts at 1000 and is still
  // taken, so sentence one covers bytes 0 to 1003, 1004 bytes. The second starts at 1005 and
  // closes with the token at 2005; the third holds the remaining 989 bytes.
  texts cut = word_mode_texts(t, run);
  ASSERT_EQ(cut.size(), 3u);
  EXPECT_EQ(cut[0].size(), 1004u);
  EXPECT_EQ(cut[1].size(), 1004u);
  EXPECT_EQ(cut[0] + " " + cut[1] + " " + cut[2] + " ", run);
  // Without the limit the whole run is one sentence, less the final blank, which belongs to no
  // token.
  EXPECT_EQ(word_mode_texts(t, run, 1), (texts{run.substr(0, run.size() - 1)}));
  t->free(t, 0);
  EXPECT_TRUE(errors.empty());
}

TEST(SentenceTkzo, WordModeOverTheAutomatonTokenizer) {
  // Words of letters (type 2); blanks consumed. No sentence ends: only the limit cuts.
  at_l13* a = init_at_l13(4);
  for (int i = 0; i < 3; i++) add_state_atl13(a);
  // The step from state 0 to 1 and the loop on 1 accept one or more letters; a blank leads to
  // state 2, which has no way on, so each blank is matched singly.
  for (char c = 'a'; c <= 'z'; c++) {
    add_trans_at_l13(a, 0, (uint8_t)c, 1);
    add_trans_at_l13(a, 1, (uint8_t)c, 1);
  }
  add_trans_at_l13(a, 0, ' ', 2);
  a->states[1].value = 2;
  a->states[2].value = 1;
  aut_tokenizer* data = new_aut_tokenizer();
  data->token_fso = fso_from_at_l13(a);
  // The count is set by hand to stand for the one reference that data holds.
  data->token_fso->refcount = 1;
  tokenizer_o* t = new_aut_tokenizer_o(data);
  std::string run;
  while (run.size() < 2500) run += "xyz ";
  // Tokens start at multiples of 4, so the cuts come after the tokens at 1000 and 2004, giving
  // 1003, 1003 and 491 bytes. With the three blanks added back that is the full 2500.
  texts cut = word_mode_texts(t, run);
  ASSERT_EQ(cut.size(), 3u);
  EXPECT_EQ(cut[0] + " " + cut[1] + " " + cut[2] + " ", run);
  t->free(t, 0);
}

TEST(SentenceTkzo, WholeTextsAndTheLengthForms) {
  capture_errors errors;
  sentence_tkzo* st = new_word_sentence_tkzo(word_tokenizer());
  EXPECT_EQ(spans_of(st, "Hi there. Bye!"), (spans{{0, 8}, {10, 13}}));
  EXPECT_EQ(texts_of(st, "Hi there. Bye!"), (texts{"Hi there.", "Bye!"}));
  EXPECT_EQ(spans_of(st, ""), spans{});

  auto first_len = slot_fn<sentence_state* (*)(sentence_state*, const char*, uint32_t, sentence_tkzo*)>(1019);
  auto next_max = slot_fn<sentence_state* (*)(sentence_state*, const char*, uint32_t, sentence_tkzo*)>(1018);
  sentence_state* s = new_state_sentence_tkzo(st);
  // The length-bounded calls refuse a tokenizer with a word tokenizer: each returns null and
  // reports one error, hence the two counted below.
  EXPECT_EQ(first_len(s, "a. b.", 5, st), nullptr);
  EXPECT_EQ(next_max(s, "a. b.", 5, st), nullptr);
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[0], (std::pair<uint32_t, std::string>{
                           0, "Cannot handle a sentence tokenizer with an embedded word tokenizer"}));
  free_state_sentence_tkzo(s, st, 0);
  free_sentence_tkzo(st, 0);

  // Neither word tokenizer nor patterns: the whole text is one sentence.
  errors.clear();
  sentence_tkzo* none = new_word_sentence_tkzo(nullptr);
  EXPECT_EQ(texts_of(none, "One. Two."), (texts{"One. Two."}));
  // The end is 9, one past the last byte; word mode would give 8.
  EXPECT_EQ(spans_of(none, "One. Two."), (spans{{0, 9}}));
  EXPECT_EQ(texts_of(none, ""), texts{});
  s = new_state_sentence_tkzo(none);
  auto first_max = slot_fn<sentence_state* (*)(sentence_state*, const char*, uint32_t, uint32_t, sentence_tkzo*)>(1017);
  auto separator = slot_fn<const char* (*)(sentence_state*)>(1968);
  // The arguments are length, then maximum: 4 bounds the text itself, while 100000000 leaves the
  // sentence size open.
  ASSERT_NE(first_max(s, "abcdef", 4, 100000000, none), nullptr);
  EXPECT_EQ(std::string(s->text->buf), "abcd");
  EXPECT_STREQ(separator(s), "");
  // The 100000000 here is the maximum, not a length. The text still ends at the 4 bytes given to
  // the first call, so nothing is left although the string goes on.
  EXPECT_EQ(next_max(s, "abcdef", 100000000, none), nullptr);
  ASSERT_NE(first_max(s, "abcdef", 100000000, 3, none), nullptr);
  EXPECT_EQ(std::string(s->text->buf), "abc");
  free_state_sentence_tkzo(s, none, 0);
  free_sentence_tkzo(none, 0);
  EXPECT_TRUE(errors.empty());
}

TEST(SentenceTkzo, StoredFormsRoundTrip) {
  capture_errors errors;
  scratch_dir dir;
  sentence_tkzo* st = new_word_sentence_tkzo(word_tokenizer());
  // A non-default value, so that the round trip shows whether the word was stored: version 3
  // brings back 1, version 2 has no place for it and yields 0.
  st->include_boundary = 1;
  const std::string text = "He said \"Go.\" Then? Fine... x";
  spans expected_spans = spans_of(st, text);
  texts expected_texts = texts_of(st, text);
  // The four are the quoted sentence, "Then?", "Fine..." with its three dots kept together, and
  // "x", which ends with the text.
  ASSERT_EQ(expected_spans.size(), 4u);

  auto write = slot_fn<void (*)(FILE*, sentence_tkzo*)>(1005);
  auto read = slot_fn<sentence_tkzo* (*)(FILE*)>(1004);
  auto load = slot_fn<sentence_tkzo* (*)(const char*)>(1002);
  auto release = slot_fn<void (*)(sentence_tkzo*, uint32_t)>(1010);
  // 20041206 is the last date that still selects version 2; 0 selects version 3.
  for (int32_t date : {0, 20041206}) {
    set_compatibility_date(date);
    std::vector<uint8_t> bytes = bytes_written([&](FILE* f) { write(f, st); });
    // Restored right after writing, since the date is global and would otherwise affect later
    // writes.
    set_compatibility_date(0);
    EXPECT_EQ(le_word_at(bytes, 1), date ? 2u : 3u);
    // The first word of a file may hold anything, here 77. The tag then appears twice, once in the
    // file header and once at the start of the stored form.
    std::string path = dir.write("s.stk", le32_text(77) + le32_text(SENTENCE_TKZO_TAG) +
                                              std::string(bytes.begin(), bytes.end()));
    for (sentence_tkzo* back : {read_from_bytes(bytes, read), load(path.c_str())}) {
      ASSERT_NE(back, nullptr) << date;
      EXPECT_EQ(back->include_boundary, date ? 0u : 1u);
      EXPECT_EQ(spans_of(back, text), expected_spans);
      EXPECT_EQ(texts_of(back, text), expected_texts);
      release(back, 0);
    }
  }
  EXPECT_TRUE(errors.empty());

  std::vector<uint8_t> good = bytes_written([&](FILE* f) { write_sentence_tkzo(f, st); });
  // Version 1: the word tokenizer follows the version directly.
  std::vector<uint8_t> v1 = le_words({SENTENCE_TKZO_TAG, 1});
  // Skips the 12 bytes of tag, version and word tokenizer marker, and drops the last 8, the
  // absent-patterns word and include_boundary. What remains is the word tokenizer alone.
  v1.insert(v1.end(), good.begin() + 12, good.end() - 8);
  sentence_tkzo* old = read_from_bytes(v1, read_sentence_tkzo);
  ASSERT_NE(old, nullptr);
  EXPECT_EQ(texts_of(old, text), expected_texts);
  free_sentence_tkzo(old, 0);

  // A pattern dictionary mark followed by something else.
  std::vector<uint8_t> patterns = le_words({SENTENCE_TKZO_TAG, 3, QB_ABSENT, SENTENCE_PATTERNS_MARK, 1, 2});
  // The cases go through the form in reading order: wrong tag, versions 4 and 0, wrong marker
  // words, then forms cut short, the last one inside the include_boundary word.
  struct bad {
    std::vector<uint8_t> bytes;
    const char* message;
  } cases[] = {
      {patterns, "Incorrect file type"},
      {le_words({9238744, 3, QB_ABSENT, QB_ABSENT, 0}), "Incorrect file type"},
      {le_words({SENTENCE_TKZO_TAG, 4, QB_ABSENT, QB_ABSENT, 0}), "Unknown version"},
      {le_words({SENTENCE_TKZO_TAG, 0}), "Unknown version"},
      {le_words({SENTENCE_TKZO_TAG, 3, 5}), "Incorrect file type"},
      {le_words({SENTENCE_TKZO_TAG, 3, QB_ABSENT, 6}), "Incorrect file type"},
      {le_words({SENTENCE_TKZO_TAG, 3, QB_ABSENT}), "Incorrect file type"},
      {le_words({SENTENCE_TKZO_TAG, 3, QB_ABSENT, QB_ABSENT}), "Incorrect file type"},
      {std::vector<uint8_t>(good.begin(), good.begin() + 20), "Incorrect file type"},
      {std::vector<uint8_t>(good.begin(), good.end() - 2), "Incorrect file type"},
  };
  for (const bad& c : cases) {
    errors.clear();
    EXPECT_EQ(read_from_bytes(c.bytes, read_sentence_tkzo), nullptr) << c.message;
    ASSERT_FALSE(errors.empty()) << c.message;
    // Only the last report is compared, as the reader of an embedded part may report as well.
    EXPECT_EQ(errors.log().back(), (std::pair<uint32_t, std::string>{0, c.message}));
  }

  errors.clear();
  std::string missing = dir.file("none");
  EXPECT_EQ(load(missing.c_str()), nullptr);
  // A good stored form follows the wrong second word, so the header alone causes the rejection.
  std::string wrong = dir.write("w.stk", le32_text(1) + le32_text(9238744) + std::string(good.begin(), good.end()));
  EXPECT_EQ(load(wrong.c_str()), nullptr);
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[0].second, "Unable to open " + missing + ".");
  EXPECT_EQ(errors[1].second, "Incorrect file type in " + wrong + ".");
  release(st, 0);
}

TEST(SentenceTkzo, RebuiltOverAnImageWrittenElsewhere) {
  capture_errors errors;
  tokenizer_o* t = new_charset_from_str_tokenizer_o("[a-z.]");
  sentence_tkzo* st = new_word_sentence_tkzo(t);
  const std::string text = "ab cd. ef";
  spans expected = spans_of(st, text);

  // The record, then the tokenizer's image; the stored address is the writer's.
  uint64_t size = 32 + t->image_size(t);
  // Vectors of 64-bit words keep the images 8-byte aligned, and the extra word covers a size that
  // is not a multiple of 8.
  std::vector<uint64_t> written(size / 8 + 1), mapped(size / 8 + 1);
  char* w = (char*)written.data();
  sentence_tkzo record = *st;
  // Changed in a copy, so st keeps its real pointer; the image has to hold the address its
  // tokenizer has inside the written buffer, 32 bytes in, just after the record.
  record.word_tokenizer = (tokenizer_o*)(w + 32);
  memcpy(w, &record, sizeof record);
  t->write_image(t, w + 32);
  // The copy still carries addresses into the first buffer, as an image mapped at another place
  // would.
  memcpy(mapped.data(), written.data(), written.size() * 8);
  char* m = (char*)mapped.data();
  bool up = m > w;
  // The distance is unsigned, so its sign travels separately as the direction.
  uint64_t delta = up ? (uint64_t)(m - w) : (uint64_t)(w - m);
  sentence_tkzo* rebuilt = offset_pointers_sentence_tkzo_with_plmr((sentence_tkzo*)m, delta, up ? 1 : -1, nullptr);
  ASSERT_NE(rebuilt, nullptr);
  EXPECT_EQ(rebuilt->owner, (uint32_t)-1);
  EXPECT_EQ(spans_of(rebuilt, text), expected);
  // The key must be -1, the owner a rebuilt record gets; with 0 the call would do nothing.
  free_sentence_tkzo(rebuilt, (uint32_t)-1);
  free_sentence_tkzo(st, 0);
  EXPECT_TRUE(errors.empty());
}

TEST(SentenceTkzo, ReleaseRulesAndGluing) {
  tokenizer_o* t = word_tokenizer();
  sentence_tkzo* st = new_word_sentence_tkzo(t);
  EXPECT_EQ(t->ref_count, 1u);
  auto add_ref = slot_fn<void (*)(void*)>(1008);
  // A new tokenizer starts at count 0, so two added references make 2. The release with key 5 is
  // ignored, the one with key 4 lowers the count to 1.
  add_ref(st);
  add_ref(st);
  st->owner = 4;
  free_sentence_tkzo(st, 5);
  EXPECT_EQ(st->ref_count, 2u);
  free_sentence_tkzo(st, 4);
  EXPECT_EQ(st->ref_count, 1u);

  set_glue_dashes_sentence_tkzo(st);
  EXPECT_EQ(((gram_tokenizer*)t->data)->glue_dashes, 1u);
  EXPECT_EQ(texts_of(st, "A well-known x."), (texts{"A well-known x."}));

  sentence_state* s = new_state_sentence_tkzo(st);
  // The state has its own owner and count, independent of the tokenizer's: key 2 changes nothing,
  // key 3 first lowers 2 to 1 and then frees it.
  s->owner = 3;
  s->ref_count = 2;
  free_state_sentence_tkzo(s, st, 2);
  EXPECT_EQ(s->ref_count, 2u);
  free_state_sentence_tkzo(s, st, 3);
  EXPECT_EQ(s->ref_count, 1u);
  free_state_sentence_tkzo(s, st, 3);
  // Comes after the state's last release, because that release goes through this tokenizer's word
  // tokenizer. At count 1 the record goes, along with its reference to t, so t needs no free of
  // its own.
  free_sentence_tkzo(st, 4);
}

}  // namespace
