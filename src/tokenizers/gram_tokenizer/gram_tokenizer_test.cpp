/*
 * The tests build a tokenizer from configuration text, run it over short strings and compare what
 * the state holds after each token. Configurations go through a temporary stream into the record
 * and then into a tokenizer object, so scanning runs through the object's slots. Later tests reach
 * the same scan through the entry table, with a bound, or through a stored file read back. Reports
 * are captured for each test, so a passing case also has to show that it was silent, and a failing
 * one that it reported exactly what is expected.
 */
#include "tokenizers/gram_tokenizer/gram_tokenizer.h"

#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "at_l13_words.h"
#include "entry_fixture.h"
#include "automata/at_l13/at_l13.h"
#include "automata/fsobject/fso_registry.h"
#include "automata/fsobject/fsobject.h"
#include "tokenizers/loader/tokenizer_o_2.h"
#include "base/options/dided_info.h"
#include "base/stream/stream.h"
#include "tokenizers/byte/bytetkzo.h"
#include "tokenizers/charset/charset_tkize.h"
#include "tokenizers/tokenizer_o/tkzo_state.h"
#include "tokenizers/tokenizer_o/tokenizer_ops.h"
#include "scoped_env.h"
#include "scratch_dir.h"
#include "stream_bytes.h"
#include "test_support.h"
#include "tokens.h"

namespace {

// What one token left in the state.
struct gram_token {
  // Held as a string of its own, because the state is filled again by the following token.
  std::string text;
  uint32_t type;
  uint32_t case_class;
  uint32_t sentence_end;
  uint32_t hyphenated;
  bool operator==(const gram_token& o) const {
    return text == o.text && type == o.type && case_class == o.case_class && sentence_end == o.sentence_end &&
           hyphenated == o.hyphenated;
  }
};

// Lets the test framework print a mismatch in the same brace form as the expected lists, for
// example {"NASA",1,0,0,0}.
std::ostream& operator<<(std::ostream& out, const gram_token& t) {
  return out << "{\"" << t.text << "\"," << t.type << "," << t.case_class << "," << t.sentence_end << ","
             << t.hyphenated << "}";
}

// One state serves the whole run: the first call starts it and each later call continues from the
// token it holds. Every result must therefore be saved before the next call.
std::vector<gram_token> gram_tokens(tokenizer_o* t, const char* text) {
  std::vector<gram_token> out;
  tkzo_state* s = t->new_state(t);
  // The cap of 1000 tokens turns a scan that stops advancing into a failed comparison instead of
  // an endless loop.
  for (tkzo_state* r = t->first_token(t, s, text); r && out.size() < 1000; r = t->next_token(t, s, text))
    out.push_back({std::string(r->text->buf, r->text->len), r->token_type, r->case_class, r->sentence_end,
                   r->hyphenated});
  t->free_state(t, s, s->owner);
  return out;
}

std::vector<std::string> texts_of(tokenizer_o* t, const char* text) {
  std::vector<std::string> out;
  for (const gram_token& k : gram_tokens(t, text)) out.push_back(k.text);
  return out;
}

// A case semantics over the Latin capitals.
std::string case_semantics_text() {
  std::string s = "CASE_STANDARD\n";
  // Each line pairs a capital with its small letter, so the first one is "Aa" and the last "Zz".
  for (char c = 'A'; c <= 'Z'; c++) s += std::string{c, (char)(c - 'A' + 'a'), '\n'};
  return s + "\nANY_WORD UPPER [UPPER]\n";
}

// The doubled backslash reaches the configuration as \-, which makes the hyphen a member of the
// set and not a range sign between the comma and the quote.
const char* const SEPARATORS = "SEPERATOR=[.,\\-'?!]\n";
const char* const LETTERS = "ALPHABETIC=[A-Za-z]\n";
const char* const DIGITS = "DIGIT=[0-9]\n";

// The new object takes a reference to the record, whose owner is 0 here, so the object's free slot
// is the only release a test needs. The stream can be closed at once because the configuration has
// been read by then.
tokenizer_o* gram_from(const std::string& config) {
  FILE* f = stream_with_text(config);
  gram_tokenizer* g = build_from_config_gram_tokenizer(f);
  fclose(f);
  return g ? new_gram_tokenizer_o(g) : nullptr;
}

// The case file must exist before a configuration naming it is read, so the constructor writes it
// and puts the returned path into base. The text ends with a newline, which lets tests append
// further lines directly.
struct configured {
  scratch_dir dir;
  std::string base;
  configured() {
    base = std::string(SEPARATORS) + LETTERS + DIGITS +
           "CASE_SEMANTIC=" + dir.write("case.txt", case_semantics_text()) + "\n";
  }
};

TEST(GramTokenizer, WordsNumbersPunctuationAndUrls) {
  capture_errors errors;
  configured c;
  tokenizer_o* t = gram_from(c.base + "LANGUAGE=ENGLISH\n");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(((gram_tokenizer*)t->data)->language, 2u);
  // No automaton is configured here, so the dots are kept by the scan's own rule for dotted
  // abbreviations.
  EXPECT_EQ(texts_of(t, "U.S. policy"), (std::vector<std::string>{"U.S.", "policy"}));
  EXPECT_EQ(texts_of(t, "well-known"), (std::vector<std::string>{"well", "-", "known"}));
  EXPECT_EQ(texts_of(t, "a -- b"), (std::vector<std::string>{"a", "--", "b"}));
  // The comma is followed by a blank and so is not inside a number. In "1,000.50" below, digits
  // stand on both sides and the whole text is one token.
  EXPECT_EQ(texts_of(t, "1, 2"), (std::vector<std::string>{"1", ",", "2"}));
  EXPECT_EQ(texts_of(t, "John's book"), (std::vector<std::string>{"John", "'s", "book"}));
  EXPECT_EQ(texts_of(t, "don't"), (std::vector<std::string>{"don't"}));
  EXPECT_EQ(texts_of(t, "we'll go"), (std::vector<std::string>{"we'll", "go"}));
  // The slash is in none of the configured sets, yet it stays within a word and at its end. A
  // quote before letters stands alone, while before digits, as in "'99", it joins the number.
  EXPECT_EQ(texts_of(t, "and/or w/ 'nineties"), (std::vector<std::string>{"and/or", "w/", "'", "nineties"}));
  EXPECT_EQ(texts_of(t, "a | b"), (std::vector<std::string>{"a", "|", "b"}));
  EXPECT_EQ(texts_of(t, "  \t "), (std::vector<std::string>{}));
  EXPECT_EQ(texts_of(t, ""), (std::vector<std::string>{}));

  EXPECT_EQ(gram_tokens(t, "1,000.50 '99"),
            (std::vector<gram_token>{{"1,000.50", 1, 3, 0, 0}, {"'99", 1, 3, 0, 0}}));
  EXPECT_EQ(gram_tokens(t, "http://a.b/c?d=e"), (std::vector<gram_token>{{"http://a.b/c?d=e", 8, 2, 0, 0}}));
  // Starting with "www" does not by itself give type 8: this short text is one token, dot
  // included, but of type 1.
  EXPECT_EQ(gram_tokens(t, "www.x"), (std::vector<gram_token>{{"www.x", 1, 2, 0, 0}}));
  // Case class 1 is a capitalized word and 2 a small-letter one. The three dots form one token, so
  // they mark a single sentence end.
  EXPECT_EQ(gram_tokens(t, "Go... now? Yes!"),
            (std::vector<gram_token>{{"Go", 1, 1, 0, 0},
                                     {"...", 1, 5, 1, 0},
                                     {"now", 1, 2, 0, 0},
                                     {"?", 1, 5, 1, 0},
                                     {"Yes", 1, 1, 0, 0},
                                     {"!", 1, 5, 1, 0}}));
  EXPECT_EQ(gram_tokens(t, "NASA, x"),
            (std::vector<gram_token>{{"NASA", 1, 0, 0, 0}, {",", 1, 5, 0, 0}, {"x", 1, 2, 0, 0}}));

  // Offsets, word numbers and the position counter.
  tkzo_state* s = t->new_state(t);
  // The end offset is inclusive: "ab" covers 0 to 1, two blanks are passed over, and "cd" covers 4
  // to 5. Word number and position both rise by one per token, not per byte.
  const char* text = "ab  cd";
  ASSERT_NE(t->first_token(t, s, text), nullptr);
  EXPECT_EQ((std::vector<uint32_t>{s->start, s->end, s->first_word, s->last_word, s->position}),
            (std::vector<uint32_t>{0, 1, 0, 0, 0}));
  ASSERT_NE(t->next_token(t, s, text), nullptr);
  EXPECT_EQ((std::vector<uint32_t>{s->start, s->end, s->first_word, s->last_word, s->position}),
            (std::vector<uint32_t>{4, 5, 1, 1, 1}));
  EXPECT_EQ(t->next_token(t, s, text), nullptr);
  t->free_state(t, s, 0);
  t->free(t, 0);

  // Contractions belong to English and Spanish; French splits them.
  t = gram_from(c.base + "LANGUAGE=FRENCH\n");
  EXPECT_EQ(texts_of(t, "don't"), (std::vector<std::string>{"don", "'", "t"}));
  // Gluing is switched on in the record of a live tokenizer and applies from the next scan on. A
  // digit after the hyphen glues too, and the result is classed as a word, not a number.
  set_glue_dashes_gram_tokenizer((gram_tokenizer*)t->data);
  EXPECT_EQ(gram_tokens(t, "well-known x-1"),
            (std::vector<gram_token>{{"well-known", 1, 2, 0, 1}, {"x-1", 1, 2, 0, 1}}));
  t->free(t, 0);

  // Without case semantics words stay undetermined.
  t = gram_from(std::string(SEPARATORS) + LETTERS + DIGITS);
  // The number keeps class 3, since only the class of words depends on the case semantics.
  EXPECT_EQ(gram_tokens(t, "Hi 7"), (std::vector<gram_token>{{"Hi", 1, 7, 0, 0}, {"7", 1, 3, 0, 0}}));
  EXPECT_EQ(t->get_case_semantic(t), nullptr);
  t->free(t, 0);
  EXPECT_TRUE(errors.empty());
}

TEST(GramTokenizer, AbbreviationFilesOfEachKind) {
  capture_errors errors;
  configured c;
  at_l13* words = init_at_l13(16);
  add_word_at_l13(words, "Mr.", 5);
  add_word_at_l13(words, "etc.", 5);
  // The words are still needed below for the bare file, so the wrapping object is released only
  // after both files are written.
  fsobject* fso = fso_from_at_l13(words);
  std::string container = c.dir.file("abbrev.fso");
  save_fso(container.c_str(), fso);
  // The bare form is two header words followed by the automaton's body. The second word selects
  // the reader.
  std::vector<uint8_t> bare = le_words({106, FSO_AT_L13});
  std::vector<uint8_t> body = bytes_written([&](FILE* f) { write_at_l13(f, words); });
  bare.insert(bare.end(), body.begin(), body.end());
  std::string bare_path = c.dir.write("abbrev.l13", std::string(bare.begin(), bare.end()));
  release_or_destroy_fso(fso);

  for (const std::string& path : {container, bare_path}) {
    tokenizer_o* t = gram_from(c.base + "ABREV=" + path + "\n");
    ASSERT_NE(((gram_tokenizer*)t->data)->abbrev_fso, nullptr) << path;
    // The walk goes as far as transitions go: "Mr." and "etc." end there; "Mrs." does not.
    EXPECT_EQ(texts_of(t, "Mr. Smith etc. Mrs. X"),
              (std::vector<std::string>{"Mr.", "Smith", "etc.", "Mrs", ".", "X"}))
        << path;
    t->free(t, 0);
  }
  EXPECT_TRUE(errors.empty());

  std::string other = c.dir.write("other.bin", le32_text(106) + le32_text(7));
  // Two faulty lines in one configuration show that a report does not stop the reading: both are
  // reported, in file order, and a usable tokenizer still comes back.
  tokenizer_o* t = gram_from(c.base + "ABREV=" + other + "\nABREV=" + c.dir.file("missing") + "\n");
  ASSERT_EQ(errors.size(), 2u);
  // Searching backwards from position 0 can match only at the start, so this is a prefix test. The
  // part of the location that follows is left unchecked.
  EXPECT_EQ(errors[0].second.rfind("[qbltk/gram_tokenizer/gram_tokenizer,", 0), 0u);
  EXPECT_NE(errors[0].second.find(",read_gram_tokenizer] error 0.\nUnknown file type in " + other + "."),
            std::string::npos);
  EXPECT_NE(errors[1].second.find("read_gram_tokenizer] error 0.\nI can't open " + c.dir.file("missing") + "."),
            std::string::npos);
  EXPECT_EQ(((gram_tokenizer*)t->data)->abbrev_fso, nullptr);
  EXPECT_EQ(texts_of(t, "Mr. X"), (std::vector<std::string>{"Mr", ".", "X"}));
  t->free(t, 0);
}

TEST(GramTokenizer, BoundedOperations) {
  capture_errors errors;
  configured c;
  tokenizer_o* t = gram_from(c.base);
  // Taken from the entry table by slot number. The signature given here must match the function
  // stored in that slot, as nothing else checks it.
  auto first = slot_fn<tkzo_state* (*)(tokenizer_o*, tkzo_state*, const char*, uint32_t)>(1536);
  auto next = slot_fn<tkzo_state* (*)(tokenizer_o*, tkzo_state*, const char*, uint32_t)>(1537);
  tkzo_state* s = t->new_state(t);
  // The bound cuts the word itself: of six letters three are seen, and the next call finds nothing
  // although the text goes on.
  ASSERT_NE(first(t, s, "abcdef", 3), nullptr);
  EXPECT_EQ(std::string(s->text->buf), "abc");
  EXPECT_EQ(next(t, s, "abcdef", 3), nullptr);
  // Every look-ahead stops at the bound: "U.S" cut after the first dot.
  ASSERT_NE(first(t, s, "U.S.", 2), nullptr);
  EXPECT_EQ(std::string(s->text->buf), "U");
  ASSERT_NE(next(t, s, "U.S.", 2), nullptr);
  EXPECT_EQ(std::string(s->text->buf), ".");
  EXPECT_EQ(first(t, s, "abc", 0), nullptr);
  t->free_state(t, s, 0);
  t->free(t, 0);

  // The same two functions also serve the character-set kind. It gets a state of its own, because
  // a state's working part belongs to the tokenizer that made it.
  tokenizer_o* cs = new_charset_from_str_tokenizer_o("[a-z]");
  s = cs->new_state(cs);
  ASSERT_NE(first(cs, s, "abcdef gh", 4), nullptr);
  EXPECT_EQ(std::string(s->text->buf), "abcd");
  cs->free_state(cs, s, 0);
  cs->free(cs, 0);
  EXPECT_TRUE(errors.empty());

  tokenizer_o* b = new_byte_tokenizer_o();
  s = b->new_state(b);
  EXPECT_EQ(first(b, s, "abc", 2), nullptr);
  EXPECT_EQ(next(b, s, "abc", 2), nullptr);
  EXPECT_EQ(first(nullptr, s, "abc", 2), nullptr);
  // First, next and the null tokenizer report once each. The list was checked to be empty just
  // before, so the count is exact.
  ASSERT_EQ(errors.size(), 3u);
  EXPECT_EQ(errors[0], (std::pair<uint32_t, std::string>{0, "Incorrect tokenizer type"}));
  b->free_state(b, s, 0);
  b->free(b, 0);
}

TEST(GramTokenizer, StoredFormsRoundTripAndRefuseBadInput) {
  capture_errors errors;
  configured c;
  at_l13* words = init_at_l13(16);
  add_word_at_l13(words, "Mr.", 5);
  fsobject* fso = fso_from_at_l13(words);
  std::string abbrev = c.dir.file("abbrev.fso");
  save_fso(abbrev.c_str(), fso);
  release_or_destroy_fso(fso);
  tokenizer_o* t = gram_from(c.base + "ABREV=" + abbrev + "\nLANGUAGE=ENGLISH\n");
  set_glue_dashes_gram_tokenizer((gram_tokenizer*)t->data);
  // Each token depends on a different stored part: the automaton, the gluing flag, the language,
  // the digit table and the case semantics. Losing one of them would change the list.
  const char* text = "Mr. Well-known don't 1,5 OK";
  std::vector<gram_token> expected = gram_tokens(t, text);
  ASSERT_EQ(expected.size(), 5u);

  std::string path = c.dir.file("gram.tkz");
  ASSERT_EQ(save_tokenizer_o(path.c_str(), t), 1);
  tokenizer_o* back = load_tokenizer_o(path.c_str());
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->kind, GRAM_TOKENIZER_KIND);
  EXPECT_EQ(gram_tokens(back, text), expected);
  EXPECT_NE(back->get_case_semantic(back), nullptr);
  back->free(back, 0);

  // The version-1 layout has no gluing: it reads back unglued.
  std::vector<uint8_t> v1 = bytes_written([&](FILE* f) {
    // The date is a global setting, one day before the limit for version 2. It is put back to 0
    // straight after the write, or the version 2 write below would produce the old layout as well.
    set_compatibility_date(20040304);
    write_gram_tokenizer(f, (gram_tokenizer*)t->data);
    set_compatibility_date(0);
  });
  EXPECT_EQ(le_word_at(v1, 1), 1u);
  gram_tokenizer* g1 = read_from_bytes(v1, read_gram_tokenizer);
  ASSERT_NE(g1, nullptr);
  EXPECT_EQ(g1->glue_dashes, 0u);
  EXPECT_EQ(g1->language, 2u);
  free_gram_tokenizer(g1, 0);

  std::vector<uint8_t> v2 = bytes_written([&](FILE* f) { write_gram_tokenizer(f, (gram_tokenizer*)t->data); });
  EXPECT_EQ(le_word_at(v2, 1), 2u);
  EXPECT_TRUE(errors.empty());

  // Version 3: the located report and no tokenizer.
  std::vector<uint8_t> v3 = v2;
  // Byte 4 is the low byte of the second little-endian word, so the version goes from 2 to 3 and
  // nothing else changes.
  v3[4] = 3;
  EXPECT_EQ(read_from_bytes(v3, read_gram_tokenizer), nullptr);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].first, 0u);
  std::string m = errors[0].second;
  EXPECT_EQ(m.rfind("[qbltk/gram_tokenizer/gram_tokenizer,", 0), 0u);
  EXPECT_NE(m.find(",read_gram_tokenizer] error 0.\nUnknown input version."), std::string::npos);

  // Cut at every field, and wrong marker words: refused, nothing leaked.
  size_t fields[] = {0, 4, 8, 100, 8 + 768, 8 + 768 + 4, v2.size() - 8, v2.size() - 4, v2.size() - 1};
  for (size_t n : fields) {
    // Cleared on every pass, so that each cut has to produce a report of its own.
    errors.clear();
    std::vector<uint8_t> cut(v2.begin(), v2.begin() + n);
    EXPECT_EQ(read_from_bytes(cut, read_gram_tokenizer), nullptr) << n;
    EXPECT_FALSE(errors.empty()) << n;
  }
  std::vector<uint8_t> bad_mark = v2;
  // The marker 543 is stored as the bytes 31, 2, 0, 0. With 7 in the first place it reads 519,
  // which is neither the automaton's marker nor the one for its absence.
  bad_mark[8 + 768] = 7;
  errors.clear();
  EXPECT_EQ(read_from_bytes(bad_mark, read_gram_tokenizer), nullptr);
  EXPECT_FALSE(errors.empty());
  t->free(t, 0);
}

TEST(GramTokenizer, SpecifiedThroughTheEntryTable) {
  capture_errors errors;
  configured c;
  auto specified = slot_fn<tokenizer_o* (*)(dided_info*)>(1534);
  std::string config = c.dir.write("gram.cfg", c.base + "LANGUAGE=ENGLISH\n");
  scoped_env no_language("DIDED_LANGUAGE", nullptr);
  auto from_spec = [&](const std::string& spec) {
    // The argument vector needs writable characters, so the strings are local copies that live
    // through the parse. The closing null is not part of the count of 3.
    std::string cmd = "cmd", option = "-set_tkize_type", value = spec;
    char* argv[] = {cmd.data(), option.data(), value.data(), nullptr};
    dided_info* info = lingparg(3, argv);
    tokenizer_o* t = specified(info);
    // Released before the tokenizer is used, so the result must not depend on the parsed options.
    free_dided_info(info, 0);
    return t;
  };
  tokenizer_o* t = from_spec("GRAM=" + config);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->kind, GRAM_TOKENIZER_KIND);
  EXPECT_EQ(texts_of(t, "It's U.S. don't"), (std::vector<std::string>{"It", "'s", "U.S.", "don't"}));
  t->free(t, 0);
  EXPECT_TRUE(errors.empty());

  std::string missing = c.dir.file("none.cfg");
  // An unreadable configuration does not end in null: the caller gets a character-set tokenizer
  // and a report of level 1, where the refusals above have level 0.
  t = from_spec("GRAM=" + missing);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->kind, CHARSET_TKIZE_KIND);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].first, 1u);
  EXPECT_EQ(errors[0].second.rfind("[qbltk/tokenizer_o_2/tokenizer_o_2,", 0), 0u);
  EXPECT_NE(errors[0].second.find(",get_specified_tokenizer_o] error 0.\nI can't open " + missing + "."),
            std::string::npos);
  t->free(t, 0);
}

}  // namespace
