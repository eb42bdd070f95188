/*
 * Exercises the character-set tokenizer from bracket expression to memory image, comparing tokens,
 * table bytes, stored bytes and reported errors with worked values. A test builds a 256-byte table
 * record or a byte-sequence record, usually hands it to charset_holder, and scans texts through a
 * tkzo_state that carries the position and token number from one call to the next. Stored-form
 * tests write records to byte vectors, damage copies and read them back. Image tests copy a block,
 * then rebuild its pointers on the heap or in a region, so the block has to outlive the rebuilt
 * tokenizer.
 */
#include "tokenizers/charset/charset_tkize.h"

#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "entry_fixture.h"
#include "automata/at_l13/at_l13.h"
#include "automata/fsobject/fsobject.h"
#include "tokenizers/loader/tokenizer_o_2.h"
#include "memory/mem/mem.h"
#include "base/regions/plmr.h"
#include "base/stream/stream.h"
#include "tokenizers/tokenizer_o/tkzo_state.h"
#include "tokenizers/tokenizer_o/tokenizer_ops.h"
#include "scratch_dir.h"
#include "stream_bytes.h"
#include "test_support.h"
#include "texts.h"
#include "tokens.h"

namespace {

// Walks the table upward, so the result is in ascending byte order and expected strings must be
// too: a set of 'a' and '-' compares as "-a". A nonzero entry of whatever value counts as a
// member.
std::string set_bytes(const uint8_t* table) {
  std::string s;
  for (int b = 0; b < 256; b++)
    if (table[b]) s.push_back((char)b);
  return s;
}

// Both ends are included, so byte_range(1, 13) yields 13 bytes.
std::string byte_range(int lo, int hi) {
  std::string s;
  for (int b = lo; b <= hi; b++) s.push_back((char)b);
  return s;
}

bool in(int b, int lo, int hi) { return b >= lo && b <= hi; }
bool is_w(int b) { return in(b, '0', '9') || in(b, 'a', 'z') || in(b, 'A', 'Z') || b == '_'; }
// Tab, line feed, form feed, carriage return and space; the vertical tab, 11, is not among them.
// That makes five bytes, hence 250 - 5 = 245 for "[\\S]".
bool is_s(int b) { return b == 32 || b == 9 || b == 10 || b == 12 || b == 13; }

// Every byte 1-255 outside 16-20 for which keep(b) holds.
template <class Keep>
std::string all_but(Keep keep) {
  // Starting at 1 leaves out the NUL, so 255 - 5 = 250 candidates remain. The negated cases count
  // down from there: "[^a]" is 250 - 1 = 249 and "[\\W]" is 250 - 63 = 187.
  std::string s;
  for (int b = 1; b < 256; b++)
    if (!in(b, 16, 20) && keep(b)) s.push_back((char)b);
  return s;
}

TEST(CharsetExpression, ParsesItemsEscapesRangesAndClasses) {
  struct expression_case {
    const char* expression;
    // The parser's return value. In these cases it equals the number of distinct bytes set:
    // "[a-\\d]" gives 'a', '-' and ten digits, 12 in all.
    uint32_t count;
    // Held as std::string because a set can contain the NUL, which would end a C string early.
    std::string bytes;
  };
  const expression_case cases[] = {
      {"a", 1, "a"},
      {"abc", 1, "a"},  // no bracket: only the first byte
      {"[^a]", 249, all_but([](int b) { return b != 'a'; })},
      {"[a\\-z]", 3, "-az"},
      {"[z-a]", 0, ""},
      {"[\\x41-\\x43]", 3, "ABC"},
      {"[\\101]", 1, "A"},
      {"[\\2]", 1, "2"},
      {"[\\7]", 1, "7"},
      {"[\\x01-\\r]", 13, byte_range(1, 13)},
      {"[\\x141]", 1, "A"},        // hexadecimal values are taken modulo 256
      {"[\\1101]", 1, "A"},        // 01101 octal = 577, modulo 256 = 65
      {"[\\19]", 1, byte_range(1, 1)},  // the 9 ends the octal value but belongs to the escape
      {"[\\0]", 1, std::string(1, '\0')},
      {"[\\a\\e\\f\\n\\r\\t]", 6, std::string("\x07\x09\x0a\x0c\x0d\x1b")},
      {"[\\d]", 10, byte_range('0', '9')},
      {"[\\s]", 5, std::string("\x09\x0a\x0c\x0d\x20")},
      {"[\\w]", 63, all_but(is_w)},
      {"[\\D]", 240, all_but([](int b) { return !in(b, '0', '9'); })},
      {"[\\S]", 245, all_but([](int b) { return !is_s(b); })},
      {"[\\W]", 187, all_but([](int b) { return !is_w(b); })},
      {"[a-\\d]", 12, "-0123456789a"},  // a class cannot end a range
      {"[\\]\\[\\^\\\\]", 4, "[\\]^"},
      {"[ab", 2, "ab"},   // an unclosed bracket runs to the end
      {"[a-", 2, "-a"},
      {"[a\\", 1, "a"},   // a final backslash ends the list
      {"[a-]", 2, "-a"},
      {"[^]", 250, all_but([](int) { return true; })},
  };
  for (const expression_case& c : cases) {
    uint8_t table[256];
    // Filling the table with 7 first shows whether the parser clears entries outside the set; a
    // leftover 7 would turn up in set_bytes as an extra member.
    memset(table, 7, sizeof table);
    EXPECT_EQ(parse_charset_charset_tkize(table, c.expression), c.count) << c.expression;
    EXPECT_EQ(set_bytes(table), c.bytes) << c.expression;
  }
}

TEST(CharsetExpression, EntrySlotParsesIntoTheCallersTable) {
  // The slot is chosen by number alone, so the function type given here has to match what slot 70
  // holds.
  auto parse = slot_fn<uint32_t (*)(uint8_t*, const char*)>(70);
  uint8_t table[256];
  EXPECT_EQ(parse(table, "[^a]"), 249u);
  EXPECT_EQ(table['a'], 0);
  // Negation does not bring in the NUL: entry 0 stays clear although the expression does not name
  // it.
  EXPECT_EQ(table[0], 0);
  EXPECT_EQ(table[200], 1);
}

// A character-set tokenizer over the expression, released at scope end.
struct charset_holder {
  tokenizer_o* t;
  // The record made from the expression is held through the tokenizer, so one release of t is
  // enough for both.
  explicit charset_holder(const char* expression) : t(new_charset_from_str_tokenizer_o(expression)) {}
  // The tokenizer takes the record's first reference, since a fresh record starts at count 0. From
  // here the holder owns c, and the test must not free it separately.
  explicit charset_holder(charset_tkize* c) : t(new_charset_tkize_tokenizer_o(c)) {}
  // Releases t once per holder, so holders are not to be copied: two of them over the same t would
  // each free it.
  ~charset_holder() { t->free(t, 0); }
};

TEST(CharsetTokenizer, TableModeTokens) {
  // Token offsets are inclusive at both ends. In "Hello, World 42" the comma and space at 5 and 6
  // separate, so "World" runs from 7 to 11.
  charset_holder alnum("[A-Za-z0-9]");
  tkzo_state* s = new_tkzo_state();
  EXPECT_EQ(tokens_of(alnum.t, "Hello, World 42", s),
            (std::vector<token_seen>{{0, 4, "Hello"}, {7, 11, "World"}, {13, 14, "42"}}));
  // Numbering starts at 0, so the third and last token leaves 2 here; the call that finds no more
  // tokens does not advance it.
  EXPECT_EQ(s->first_word, 2u);
  EXPECT_EQ(s->token_type, 0u);
  // A state reused for another text starts counting again.
  ASSERT_TRUE(alnum.t->first_token(alnum.t, s, "  x"));
  EXPECT_EQ(s->first_word, 0u);
  // The two leading spaces are skipped, which puts the one-byte token at offset 2.
  EXPECT_EQ(s->start, 2u);
  EXPECT_EQ(alnum.t->next_token(alnum.t, s, "  x"), nullptr);
  // The state was made apart from the tokenizer and is freed by the test, not by the holder.
  free_tkzo_state(s, 0);

  // Bytes of 128 and above are word bytes whatever the table says.
  charset_holder lower("[a-z]");
  // The bytes C3 and A9 are not in "[a-z]", yet they stay joined to "caf"; the comma and the
  // spaces still split.
  EXPECT_EQ(token_texts(lower.t, "le caf\xc3\xa9, ok"), (std::vector<std::string>{"le", "caf\xc3\xa9", "ok"}));
  EXPECT_TRUE(tokens_of(lower.t, "").empty());
  EXPECT_TRUE(tokens_of(lower.t, " ,;. 12").empty());
}

TEST(CharsetTokenizer, NulInTheSetAndTokensLongerThanTheStateString) {
  // A set that holds the NUL byte still ends each token, and the text, at the NUL.
  charset_holder with_nul("[\\0a-z]");
  EXPECT_EQ(token_texts(with_nul.t, "ab cd\xc3\xa9"), (std::vector<std::string>{"ab", "cd\xc3\xa9"}));
  // Tokens longer than the state's string grow it; shorter ones that follow are copied
  // over it with their own ends.
  charset_holder lower("[a-z]");
  // 5000 bytes is meant to exceed what the state's string holds at first, so that the scan has to
  // grow it.
  std::string longword(5000, 'q');
  // The one-byte "c" between two long tokens would show leftover q's if its end were not written.
  // The second long token, at 5001 bytes, is one byte longer than the first.
  std::string text = "ab " + longword + " c " + longword + "z de";
  EXPECT_EQ(token_texts(lower.t, text.c_str()), (std::vector<std::string>{"ab", longword, "c", longword + "z", "de"}));
}

TEST(CharsetTokenizer, BoundedScansAndTokenAt) {
  // Bounded scans work on the bare record, so no tokenizer takes a reference and the test frees c
  // itself at the end.
  charset_tkize* c = new_charset_from_str_charset_tkize("[a-z]");
  tkzo_state* s = new_tkzo_state();
  const char* text = "abc def ghi";
  // A limit of 6 admits offsets 0 to 5, which is "abc de".
  ASSERT_TRUE(first_token_bounded_charset_tkize(s, c, text, 6));
  EXPECT_EQ(text_of(s->text), "abc");
  ASSERT_TRUE(next_token_bounded_charset_tkize(s, c, text, 6));
  EXPECT_EQ(text_of(s->text), "de");  // the limit cuts the token
  EXPECT_EQ(s->first_word, 1u);
  // The cut token ended at the limit, so nothing is left to scan even though the text goes on.
  EXPECT_EQ(next_token_bounded_charset_tkize(s, c, text, 6), nullptr);

  auto token_at = slot_fn<tkzo_state* (*)(tkzo_state*, uint32_t, const char*, uint32_t, charset_tkize*)>(75);
  // Offset 3 is a space, so the search moves on to "def" at 4 to 6. The limit of 100 lies past the
  // text, whose NUL at 11 ends the scan first.
  ASSERT_EQ(token_at(s, 3, text, 100, c), s);
  EXPECT_EQ(s->start, 4u);
  EXPECT_EQ(s->end, 6u);
  // The state is not reset: the count goes on from the 1 left by the bounded scan.
  EXPECT_EQ(s->first_word, 2u);
  // Offset 11 is the terminating NUL, so there is no token to find.
  EXPECT_EQ(token_at(s, 11, text, 100, c), nullptr);
  // A start equal to the limit leaves nothing to scan, although "ghi" begins at 8.
  EXPECT_EQ(token_at(s, 8, text, 8, c), nullptr);
  free_tkzo_state(s, 0);
  free_charset_tkize(c, 0);
}

// Spans give the tokens the scans give, bounded or not: word runs of every
// length (the scan takes words four bytes at a time), high bytes, a table
// that names the NUL, every byte value between separators and words, and
// every limit of each text.
TEST(CharsetTokenizer, SpansGiveTheTokensOfTheScans) {
  const char* const expressions[] = {"[a-z]", "[^ ]", "[a\\0]", "[]", "[^a-c]", "[\\x01-\\x7f]"};
  char every_byte[256];
  // Byte b goes to index b - 1, filling 0 to 254 with 1 to 255; index 255 then takes the
  // terminator. A 32-bit counter is needed because a byte counter would wrap before reaching 256.
  for (uint32_t b = 1; b < 256; b++) every_byte[b - 1] = (char)b;
  every_byte[255] = 0;
  const char* const texts[] = {"",
                               every_byte,
                               "a",
                               " ab abc abcd abcde  abcdef abcdefg abcdefgh abcdefghi ",
                               "le caf\xc3\xa9, \xc3\xa9t\xc3\xa9 ok",
                               ",,;a.bb..ccc...dddd",
                               "   ",
                               "abcdefghijklmnopqrstuvwxyz0123456789"};
  for (const char* expression : expressions) {
    charset_tkize* c = new_charset_from_str_charset_tkize(expression);
    // The holder takes over c. The direct calls below may use it until this pass of the loop ends,
    // and no separate free follows.
    charset_holder h(c);
    charset_classes classes;
    // The classes are derived from the record once and serve all the texts and limits for this
    // expression.
    classes_charset_tkize(c, &classes);
    tkzo_state* s = new_tkzo_state();
    for (const char* text : texts) {
      SCOPED_TRACE(std::string(expression) + " \"" + text + "\"");
      std::vector<token_seen> spans;
      // next_span returns the offset just past the token and puts its first offset in start. Zero
      // can mean "no more" because a token has at least one byte. For " ab abc" the first call
      // sets start to 1 and returns 3, recorded as 1 to 2, and the next call resumes from 3.
      uint32_t start = 0;
      for (uint32_t stop = next_span_charset_tkize(&classes, text, 0, CHARSET_SCAN_LIMIT, &start); stop;
           stop = next_span_charset_tkize(&classes, text, stop, CHARSET_SCAN_LIMIT, &start))
        spans.push_back({start, stop - 1, std::string(text + start, stop - start)});
      EXPECT_EQ(spans, tokens_of(h.t, text));
      // Limits run from 0, which allows no token, to one past the terminator's offset, so a limit
      // beyond the text is covered as well.
      for (uint32_t limit = 0; limit <= strlen(text) + 1; limit++) {
        std::vector<token_seen> scanned, bounded;
        // The first call restarts s for this limit; later calls take up from the position it
        // holds.
        for (tkzo_state* r = first_token_bounded_charset_tkize(s, c, text, limit); r;
             r = next_token_bounded_charset_tkize(s, c, text, limit))
          scanned.push_back({r->start, r->end, text_of(r->text)});
        // start is written again for each token found, so its value from earlier loops does not
        // matter.
        for (uint32_t stop = next_span_charset_tkize(&classes, text, 0, limit, &start); stop;
             stop = next_span_charset_tkize(&classes, text, stop, limit, &start))
          bounded.push_back({start, stop - 1, std::string(text + start, stop - start)});
        EXPECT_EQ(bounded, scanned) << "limit " << limit;
      }
    }
    free_tkzo_state(s, 0);
  }
}

TEST(CharsetTokenizer, SlotsOfTheKind) {
  charset_holder h("[a-z]");
  tokenizer_o* t = h.t;
  EXPECT_EQ(t->kind, CHARSET_TKIZE_KIND);
  EXPECT_EQ(t->ready(t), 1u);
  EXPECT_EQ(t->get_case_semantic(t), nullptr);
  EXPECT_EQ(t->get_case_map(t), nullptr);
  // These three slots are null for this kind, so a caller has to test them before calling.
  EXPECT_EQ(t->set_case_semantic, nullptr);
  EXPECT_EQ(t->set_owner, nullptr);
  EXPECT_EQ(t->reserved, nullptr);
  tkzo_state* a = t->new_state(t);
  tkzo_state* b = t->new_state(t);
  // The state comes back as it was passed; this kind has no case class to set in it.
  EXPECT_EQ(t->set_case_class(t, a), a);
  t->first_token(t, a, "x yz");
  t->next_token(t, a, "x yz");
  // The destination comes before the source: b receives the text and token number that a reached
  // at "yz".
  t->copy_state(t, b, a);
  EXPECT_EQ(text_of(b->text), "yz");
  EXPECT_EQ(b->first_word, 1u);
  t->free_state(t, a, 0);
  t->free_state(t, b, 0);
  // The single reference is the tokenizer's own; making and freeing states leaves the count alone.
  EXPECT_EQ(((charset_tkize*)t->data)->ref_count, 1u);
}

TEST(CharsetTokenizer, ReleaseRules) {
  expect_lax_release(new_charset_from_str_tokenizer_o("[a]"));
  // A record shared by two tokenizers outlives the first.
  charset_tkize* c = new_charset_from_str_charset_tkize("[a]");
  tokenizer_o* one = new_charset_tkize_tokenizer_o(c);
  tokenizer_o* two = new_charset_tkize_tokenizer_o(c);
  // The record starts at 0 and each of the two tokenizers adds one. Freeing the first brings the
  // count to 1, so the table is still there for the second to scan with.
  EXPECT_EQ(c->ref_count, 2u);
  one->free(one, 0);
  EXPECT_EQ(token_texts(two, "a b a"), (std::vector<std::string>{"a", "a"}));
  // This drops the last reference and the record goes with it, so c must not be touched
  // afterwards.
  two->free(two, 0);
}

// ---- files

TEST(CharsetFiles, WordByteLists) {
  scratch_dir dir;
  // One byte is taken from the front of each line: "bx" gives 'b', "-\r" gives '-' and the empty
  // line gives nothing. This format has no heading line.
  charset_holder plain(init_from_fcharset_tkize(dir.write("plain", "a\nbx\n\n-\r\n").c_str()));
  EXPECT_EQ(set_bytes(((charset_tkize*)plain.t->data)->table), "-ab");

  // With NOTALPHA the listed bytes become the separators. "&32" is the space, so commas and
  // semicolons stay inside tokens and a double space yields no empty token.
  charset_holder notalpha(init_from_file_fcharset_tkize(dir.write("not", "NOTALPHA\n&32\n").c_str()));
  EXPECT_EQ(token_texts(notalpha.t, "a,b c;d  e"), (std::vector<std::string>{"a,b", "c;d", "e"}));

  // Without NOTALPHA the listed bytes are added; "&" without a number is itself;
  // numbers are taken modulo 256.
  charset_holder listed(init_from_file_fcharset_tkize(dir.write("add", "HEADER\n&97\n&\n&354\n\nz\n").c_str()));
  EXPECT_EQ(set_bytes(((charset_tkize*)listed.t->data)->table), "&abz");

  capture_errors errors;
  // dir.file only names a path here; nothing is written to it, so each of the three loaders has to
  // fail at opening.
  std::string missing = dir.file("missing");
  EXPECT_EQ(init_from_fcharset_tkize(missing.c_str()), nullptr);
  EXPECT_EQ(init_from_file_fcharset_tkize(missing.c_str()), nullptr);
  EXPECT_EQ(init_from_file_charset_utf8_tkize(missing.c_str()), nullptr);
  // One report per loader: a failure must not be reported twice on its way up.
  ASSERT_EQ(errors.size(), 3u);
  for (size_t i = 0; i < 3; i++) {
    EXPECT_EQ(errors[i].first, 0u);
    EXPECT_EQ(errors[i].second, "Unable to open " + missing + ".");
  }
}

// Ideographs U+4E00-U+4E02 as word sequences, the ideographic space and a
// two-byte "--" as separators.
const char* const SEQUENCE_FILE =
    "# CJK\n"
    "E4 B8 80,1\n"
    "E4 B8 81,1\n"
    "\n"
    "E4 B8 82,2\n"
    "E3 80 80,0\n"
    "2D 2D,0\n"
    "no comma here\n"
    ",1\n";

// The literal is broken before "cd" because c and d are hexadecimal digits and would otherwise
// extend the \x80 escape. By offset: "ab" 0-1, ideographs 2-4 and 5-7, space 8-10, "cd" 11-12,
// ideograph 13-15, "x" 16, "--" 17-18, "y" 19, space 20-22.
const char* const IDEOGRAPH_TEXT = "ab\xe4\xb8\x80\xe4\xb8\x81\xe3\x80\x80" "cd\xe4\xb8\x82x--y\xe3\x80\x80";

TEST(CharsetFiles, SequenceModeTokens) {
  scratch_dir dir;
  charset_tkize* c = init_from_file_charset_utf8_tkize(dir.write("seq", SEQUENCE_FILE).c_str());
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->has_table, 0u);
  ASSERT_NE(c->sequences, nullptr);
  // The table marks the first bytes of the listed sequences (and, at 0, that it is filled).
  EXPECT_EQ(set_bytes(c->table), std::string("\0-\xE3\xE4", 4));
  charset_holder h(c);
  // A listed word sequence is a token by itself: it ends the run before it and does not join the
  // next one, so the two adjacent ideographs come out apart. Listed values 1 and 2 both make
  // words; 0 makes a separator.
  EXPECT_EQ(tokens_of(h.t, IDEOGRAPH_TEXT), (std::vector<token_seen>{{0, 1, "ab"},
                                                                     {2, 4, "\xe4\xb8\x80"},
                                                                     {5, 7, "\xe4\xb8\x81"},
                                                                     {11, 12, "cd"},
                                                                     {13, 15, "\xe4\xb8\x82"},
                                                                     {16, 16, "x"},
                                                                     {19, 19, "y"}}));
  EXPECT_TRUE(tokens_of(h.t, "\xe3\x80\x80--\xe3\x80\x80").empty());
  // An unfinished listed sequence is an ordinary byte run, at the end of the text too.
  EXPECT_EQ(token_texts(h.t, "a\xe4\xb8" "b"), (std::vector<std::string>{"a\xe4\xb8" "b"}));
  EXPECT_EQ(token_texts(h.t, "\xe4\xb8"), (std::vector<std::string>{"\xe4\xb8"}));
  // A single '-' is marked as a possible start, but "--" does not match here, so it counts as an
  // ordinary word byte.
  EXPECT_EQ(token_texts(h.t, "-a-"), (std::vector<std::string>{"-a-"}));
}

// Only a tokenizer that scans with this kind's own slots over a table has its
// tokens given by spans.
TEST(CharsetTokenizer, TableRecordOfATokenizer) {
  charset_holder h("[a-z]");
  // The result is the tokenizer's own record, not a copy, and is valid only as long as that
  // tokenizer holds it.
  EXPECT_EQ(table_record_charset_tokenizer_o(h.t), (const charset_tkize*)h.t->data);
  EXPECT_EQ(table_record_charset_tokenizer_o(nullptr), nullptr);
  charset_holder other("[a-z]");
  other.t->next_token = h.t->first_token;  // a host's own slot
  EXPECT_EQ(table_record_charset_tokenizer_o(other.t), nullptr);
  scratch_dir dir;
  charset_holder sequences(init_from_file_charset_utf8_tkize(dir.write("seq", SEQUENCE_FILE).c_str()));
  // This record has an automaton, so its tokens cannot be told from the table alone and the answer
  // is null.
  EXPECT_EQ(table_record_charset_tokenizer_o(sequences.t), nullptr);
}

// The sequence file's automaton is minimized and read through direct
// indexing: it tokenizes exactly as the plain tree of its sequences does.
TEST(CharsetFiles, SequenceLookupFormMatchesThePlainTree) {
  scratch_dir dir;
  charset_tkize* c = init_from_file_charset_utf8_tkize(dir.write("seq", SEQUENCE_FILE).c_str());
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->sequences->fso_type_code, (uint32_t)FSO_AT_DIR_13);
  // The same sequences as a tree, value 2 for words and 1 for separators.
  const std::vector<std::pair<std::string, uint32_t>> sequences = {{"\xe4\xb8\x80", 2}, {"\xe4\xb8\x81", 2},
                                                                   {"\xe4\xb8\x82", 2}, {"\xe3\x80\x80", 1},
                                                                   {"--", 1}};
  at_l13* tree = init_at_l13(32);
  // The first state added gets index 0 and serves as the root at which the insertion of each
  // sequence starts.
  add_state_atl13(tree);
  for (const auto& [bytes, value] : sequences) {
    // Inserts one sequence byte by byte, sharing prefixes. E4 B8 80 creates states 1, 2 and 3; E4
    // B8 81 then reuses 1 and 2 and adds only state 4.
    uint32_t state = 0;
    for (unsigned char b : bytes) {
      // QB_ABSENT stands for "no transition found" until the loop below meets one labelled b.
      uint32_t next = QB_ABSENT;
      for (at_l13_trans* t = first_trans_at_l13(tree, state); t; t = t->next)
        if (label_of_trans_at_l13(t->word) == b) next = arr_state_of_trans_at_l13(t->word);
      if (next == QB_ABSENT) {
        // add_state_atl13 returns the new number of states, so the index of the state just added
        // is one less.
        next = add_state_atl13(tree) - 1;
        add_trans_at_l13(tree, state, b, next);
      }
      state = next;
    }
    // The value goes on the last state alone. An inner state such as the one after E4 B8 gets
    // none, which keeps an unfinished sequence from counting as a match.
    tree->states[state].value = value;
  }
  charset_tkize* plain = new_empty_charset_tkize();
  // Matches the has_table of 0 that the sequence loader gives its record, so both records are
  // scanned in the same mode.
  plain->has_table = 0;
  plain->sequences = fso_from_at_l13(tree);
  // Stands for the plain record's hold on the automaton, the same single reference that
  // read_charset_tkize adds.
  plain->sequences->refcount = 1;
  charset_holder direct(c), reference(plain);
  // Texts made of every pair and triple of fragments, listed or not.
  const std::vector<std::string> pieces = {"a", "\xe4", "\xe4\xb8", "\xe4\xb8\x80", "\xe4\xb8\x82", "\xe3\x80\x80",
                                           "-", "--", " ", "\xb8\x81", "\xff"};
  // Eleven pieces in three places make 1331 texts. Joins matter as much as the pieces: "\xe4"
  // followed by "\xb8\x81" forms a listed sequence across the boundary.
  for (const std::string& x : pieces)
    for (const std::string& y : pieces)
      for (const std::string& z : pieces) {
        std::string text = x + y + z;
        EXPECT_EQ(tokens_of(direct.t, text.c_str()), tokens_of(reference.t, text.c_str())) << text;
      }
}

// ---- stored form

std::vector<uint8_t> stored(charset_tkize* c) {
  return bytes_written([&](FILE* f) { write_charset_tkize(f, c); });
}

// Returns a new record, or null when the bytes are refused; the caller frees it or gives it to a
// holder.
charset_tkize* read_stored(const std::vector<uint8_t>& bytes) {
  return read_from_bytes(bytes, [](FILE* f) { return read_charset_tkize(f); });
}

TEST(CharsetStoredForm, VersionsByDate) {
  charset_tkize* c = new_charset_from_str_charset_tkize("[A-Za-z0-9]");
  // Tag, version 2 and has_table 1, then the table, then one word saying that no automaton
  // follows: 12 + 256 + 4 = 272 bytes.
  std::vector<uint8_t> expected = le_words({CHARSET_TKIZE_KIND, 2, 1});
  append_bytes(expected, c->table, 256);
  append_le_words(expected, {100000000});
  EXPECT_EQ(stored(c), expected);

  set_compatibility_date(20080101);
  // The older form is the tag, version 1 and the table, 8 + 256 = 264 bytes, with neither
  // has_table nor an automaton word.
  std::vector<uint8_t> old = le_words({CHARSET_TKIZE_KIND, 1});
  append_bytes(old, c->table, 256);
  EXPECT_EQ(stored(c), old);
  // The boundary day itself already selects version 2.
  set_compatibility_date(20081020);
  EXPECT_EQ(stored(c), expected);
  // The date stays set after stored() returns, so it is put back for the tests that run later.
  set_compatibility_date(0);

  // Both forms must load as the same record, although version 1 says nothing about has_table or an
  // automaton.
  for (const std::vector<uint8_t>& bytes : {expected, old}) {
    charset_tkize* back = read_stored(bytes);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->has_table, 1u);
    EXPECT_EQ(back->sequences, nullptr);
    EXPECT_EQ(memcmp(back->table, c->table, 256), 0);
    free_charset_tkize(back, 0);
  }
  free_charset_tkize(c, 0);
}

TEST(CharsetStoredForm, SequenceVariantRoundTrip) {
  scratch_dir dir;
  charset_tkize* c = init_from_file_charset_utf8_tkize(dir.write("seq", SEQUENCE_FILE).c_str());
  std::vector<uint8_t> bytes = stored(c);
  // Words 0 and 1 are the tag and version. With has_table 0 no table is written, so word 3
  // directly follows as the automaton marker and word 4 is the automaton's type.
  EXPECT_EQ(le_word_at(bytes, 2), 0u);    // has_table
  EXPECT_EQ(le_word_at(bytes, 3), 543u);  // an automaton follows
  EXPECT_EQ(le_word_at(bytes, 4), (uint32_t)FSO_AT_DIR_13);
  charset_holder original(c);
  charset_holder back(read_stored(bytes));
  ASSERT_NE(back.t->data, nullptr);
  EXPECT_EQ(tokens_of(back.t, IDEOGRAPH_TEXT), tokens_of(original.t, IDEOGRAPH_TEXT));
  // Writing the loaded record again must reproduce the bytes exactly, so nothing is lost or
  // reordered in a round trip.
  EXPECT_EQ(stored((charset_tkize*)back.t->data), bytes);
}

TEST(CharsetStoredForm, MalformedBodies) {
  scratch_dir dir;
  charset_tkize* table_only = new_charset_from_str_charset_tkize("[a-z]");
  charset_tkize* with_sequences = init_from_file_charset_utf8_tkize(dir.write("seq", SEQUENCE_FILE).c_str());
  const std::vector<uint8_t> v2 = stored(table_only);
  const std::vector<uint8_t> v2_fso = stored(with_sequences);
  free_charset_tkize(table_only, 0);
  free_charset_tkize(with_sequences, 0);

  // Keeps the first n bytes; n must not exceed the size of b.
  auto cut = [](const std::vector<uint8_t>& b, size_t n) { return std::vector<uint8_t>(b.begin(), b.begin() + n); };
  // Works on its own copy, so the well-formed bytes can be reused for the next case. The index
  // counts 4-byte words: word 1, the version, is bytes 4 to 7.
  auto with_word = [](std::vector<uint8_t> b, size_t i, uint32_t w) {
    std::vector<uint8_t> le = le_words({w});
    std::copy(le.begin(), le.end(), b.begin() + 4 * i);
    return b;
  };
  std::vector<uint8_t> v1 = le_words({CHARSET_TKIZE_KIND, 1});
  // Extends the 8 header bytes with 256 table bytes of value 1, giving a complete version 1 body
  // of 264 bytes.
  v1.resize(8 + 256, 1);

  struct malformed_case {
    const char* what;
    std::vector<uint8_t> bytes;
    const char* message;  // null: any report
  };
  // Cut points follow the version 2 layout: tag at 0, version at 4, has_table at 8, table at 12 to
  // 267, automaton word at 268. Cutting at 6 therefore splits the version, and 12 + 256 removes
  // just the last word.
  const malformed_case cases[] = {
      {"empty", {}, "Unknown type"},
      {"wrong tag", with_word(v2, 0, 564642352), "Unknown type"},
      {"version 3", with_word(v2, 1, 3), "Unknown object version."},
      {"version 0", with_word(v2, 1, 0), "Unknown object version."},
      {"cut in the version", cut(v2, 6), "Unknown object version."},
      {"cut before has_table", cut(v2, 8), "Incorrect file type"},
      {"table cut at 100 bytes", cut(v2, 12 + 100), "Incorrect file type"},
      {"version 1 table cut", cut(v1, 8 + 255), "Incorrect file type"},
      {"cut before the automaton word", cut(v2, 12 + 256), "Incorrect file type"},
      {"automaton cut short", cut(v2_fso, v2_fso.size() - 5), nullptr},
      {"automaton of an unknown type", with_word(v2_fso, 4, 77), nullptr},
  };
  for (const malformed_case& c : cases) {
    capture_errors errors;
    EXPECT_EQ(read_stored(c.bytes), nullptr) << c.what;
    // Stops the test before errors[0] is read from an empty list.
    ASSERT_FALSE(errors.empty()) << c.what;
    EXPECT_EQ(errors[0].first, 0u) << c.what;
    if (c.message) {
      // The first report alone is compared, so further ones from outer layers do not matter.
      EXPECT_EQ(errors[0].second, c.message) << c.what;
    }
  }
  // Any word but 543 after the table means no automaton.
  charset_tkize* plain = read_stored(with_word(v2, 3 + 64, 7));
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(plain->sequences, nullptr);
  free_charset_tkize(plain, 0);
}

// ---- images

// A block of n bytes at an 8-aligned address, freed at scope end.
struct image_block {
  // Elements of eight bytes give the alignment that the pointers in the records need. The size is
  // rounded up, so 464 bytes take 58 words, all zero at first.
  std::vector<uint64_t> words;
  explicit image_block(size_t n) : words((n + 7) / 8, 0) {}
  char* data() { return (char*)words.data(); }
};

TEST(CharsetImage, MemoryImageRebuiltElsewhere) {
  charset_holder h("[A-Za-z0-9]");
  const char* text = "Hello, World 42";
  // 176 bytes of tokenizer record, 32 of character-set record and 256 of table, in that order, put
  // the parts at offsets 0, 176 and 208.
  ASSERT_EQ(h.t->image_size(h.t), 464u);
  image_block written(464), moved(464);
  auto write_image = slot_fn<uint32_t (*)(void*, tokenizer_o*)>(1517);
  ASSERT_EQ(write_image(written.data(), h.t), 464u);
  // The image holds absolute addresses within the block it was written to, so a copy elsewhere
  // needs its pointers moved.
  EXPECT_EQ(((tokenizer_o*)written.data())->data, written.data() + 176);
  EXPECT_EQ(((charset_tkize*)(written.data() + 176))->table, (uint8_t*)written.data() + 208);
  memcpy(moved.data(), written.data(), 464);
  memset(written.data(), 0, 464);  // the rebuild must not look at the writer's copy
  // Compares the address the image recorded for its inner record with where that record lies now.
  // The distance and its direction are kept apart because the new block may be above or below the
  // old one.
  image_move m = image_move_between(((tokenizer_o*)moved.data())->data, moved.data() + 176);

  // On the heap: the two records are freed by free_image, never by free.
  tokenizer_o* heap = offset_pointers_tokenizer_o_with_plmr((tokenizer_o*)moved.data(), m.magnitude, m.direction,
                                                            nullptr);
  ASSERT_NE(heap, nullptr);
  EXPECT_EQ(heap->owner, 0xFFFFFFFFu);
  EXPECT_EQ(heap->kind, CHARSET_TKIZE_KIND);
  EXPECT_EQ(((charset_tkize*)heap->data)->owner, 0xFFFFFFFFu);
  // The records are new but the table is still the one in the moved block, which must therefore
  // stay alive while heap is in use.
  EXPECT_EQ(((charset_tkize*)heap->data)->table, (uint8_t*)moved.data() + 208);
  EXPECT_EQ(tokens_of(heap, text), tokens_of(h.t, text));
  // Neither owner value releases a rebuilt tokenizer, as the unchanged tokens below confirm.
  heap->free(heap, 0);
  heap->free(heap, 0xFFFFFFFFu);
  free_charset_tkize((charset_tkize*)heap->data, 0);
  EXPECT_EQ(tokens_of(heap, text), tokens_of(h.t, text));
  heap->free_image(heap);

  // In a region, through the kind's own rebuild slots.
  plmr* region = new_plmr(4096);
  // The same image can be rebuilt again because a rebuild reads it without altering it. Both new
  // records come from the region this time.
  tokenizer_o* in_region = offset_pointers_charset_tokenizer_o((tokenizer_o*)moved.data(), m.magnitude, m.direction,
                                                               region);
  ASSERT_NE(in_region, nullptr);
  EXPECT_EQ(tokens_of(in_region, text), tokens_of(h.t, text));
  // Has no effect on a rebuilt tokenizer; its records go when the region is freed.
  in_region->free(in_region, 0);
  free_plmr(region);

  auto rebuild = slot_fn<tokenizer_o* (*)(tokenizer_o*, uint64_t, int32_t)>(74);
  tokenizer_o* by_slot = rebuild((tokenizer_o*)moved.data(), m.magnitude, m.direction);
  ASSERT_NE(by_slot, nullptr);
  EXPECT_EQ(tokens_of(by_slot, text), tokens_of(h.t, text));
  // Slot 74 takes no region, so its records are on the heap and need free_image.
  by_slot->free_image(by_slot);
}

TEST(CharsetImage, FileImageHoldsStreamPositions) {
  charset_holder h("[a-z]");
  FILE* f = tmpfile();
  // Starting the image at 24 shows that its pointers count from the start of the stream and not of
  // the image. A multiple of 8 also keeps the records aligned once the whole file is mapped.
  const uint32_t prefix = 24;
  for (uint32_t i = 0; i < prefix / 4; i++) write_uint32_stream(f, 0);
  EXPECT_EQ(h.t->write_image_file(h.t, f), 464u);
  EXPECT_EQ(ftell(f), (long)(prefix + 464));
  std::vector<uint8_t> bytes = stream_contents(f);
  fclose(f);
  ASSERT_EQ(bytes.size(), prefix + 464u);
  uint64_t data, table;
  // The pointer being read sits 8 bytes into its record in both cases. The expected values are 24
  // + 176 = 200 and 24 + 208 = 232.
  memcpy(&data, bytes.data() + prefix + 8, 8);
  memcpy(&table, bytes.data() + prefix + 176 + 8, 8);
  EXPECT_EQ(data, prefix + 176u);
  EXPECT_EQ(table, prefix + 208u);
  EXPECT_EQ(memcmp(bytes.data() + prefix + 208, ((charset_tkize*)h.t->data)->table, 256), 0);

  // Mapped at address M, the file's positions move up by M.
  image_block mapped(bytes.size());
  memcpy(mapped.data(), bytes.data(), bytes.size());
  // Adding the mapping's address turns position 200 into mapped.data() + 200, where the
  // character-set record lies.
  tokenizer_o* t = offset_pointers_tokenizer_o_with_plmr((tokenizer_o*)(mapped.data() + prefix),
                                                         (uint64_t)(uintptr_t)mapped.data(), 1, nullptr);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(tokens_of(t, "abc 12 de"), tokens_of(h.t, "abc 12 de"));
  t->free_image(t);
}

TEST(CharsetImage, CheckedRebuildRefusesWhatLiesOutsideTheMapping) {
  capture_errors errors;
  charset_holder h("[a-z]");
  image_block block(464);
  ASSERT_EQ(h.t->write_image(h.t, block.data()), 464u);
  const uint8_t* base = (const uint8_t*)block.data();
  // The block stays where it was written, so its pointers are already right and the move is zero.
  const image_move none{0, 1};
  plmr* region = new_plmr(4096);
  tokenizer_o* t = offset_pointers_in_range_tokenizer_o((tokenizer_o*)block.data(), none, region,
                                                        image_range{base, base + 464});
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(tokens_of(t, "abc 12 de"), tokens_of(h.t, "abc 12 de"));
  // The mapping ends inside the table, inside the character-set record, inside
  // the tokenizer record; then the records' pointers lead outside it.
  for (uint32_t end : {463u, 207u, 175u}) {
    // Cleared on each pass so that exactly one report can be required per refusal. The table ends
    // at 464, the inner record at 208 and the outer one at 176, so each end tried falls one byte
    // short.
    errors.clear();
    EXPECT_EQ(offset_pointers_in_range_tokenizer_o((tokenizer_o*)block.data(), none, region,
                                                   image_range{base, base + end}),
              nullptr)
        << end;
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].second, "Incorrect file type");
  }
  ((charset_tkize*)(block.data() + 176))->table += 4096;
  // The table pointer now leads 4096 bytes past its place, far beyond the 464 bytes of the range.
  EXPECT_EQ(offset_pointers_in_range_tokenizer_o((tokenizer_o*)block.data(), none, region,
                                                 image_range{base, base + 464}),
            nullptr);
  ((tokenizer_o*)block.data())->data = block.data() + 180;
  // Offset 180 is 4 bytes into the inner record and not a multiple of 8, so the pointer no longer
  // names a record there.
  EXPECT_EQ(offset_pointers_in_range_tokenizer_o((tokenizer_o*)block.data(), none, region,
                                                 image_range{base, base + 464}),
            nullptr);
  free_plmr(region);
}

TEST(CharsetImage, KindLevelPiecesAndTheSequenceVariant) {
  charset_tkize* c = new_charset_from_str_charset_tkize("[0-9]");
  auto size = slot_fn<uint64_t (*)(charset_tkize*)>(64);
  auto copy = slot_fn<uint64_t (*)(void*, charset_tkize*)>(63);
  auto relocate = slot_fn<charset_tkize* (*)(charset_tkize*, uint64_t, int32_t, plmr*)>(66);
  // A record image without the tokenizer part is 32 + 256 = 288 bytes, with the table at offset
  // 32.
  EXPECT_EQ(size(c), 288u);
  image_block block(288);
  EXPECT_EQ(copy(block.data(), c), 288u);
  charset_tkize* r = relocate((charset_tkize*)block.data(), 0, 1, nullptr);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->table, (uint8_t*)block.data() + 32);
  EXPECT_EQ(r->owner, 0xFFFFFFFFu);
  free_charset_tkize(r, 0);  // an image record is never freed through the count
  // Frees the heap copy of the record directly; its table belongs to the block and is not freed
  // with it.
  free_mem(r);
  free_charset_tkize(c, 0);

  scratch_dir dir;
  charset_holder seq(init_from_file_charset_utf8_tkize(dir.write("seq", SEQUENCE_FILE).c_str()));
  capture_errors errors;
  // Zero is the refusal here, and each of the three image calls must add one report.
  EXPECT_EQ(seq.t->image_size(seq.t), 0u);
  image_block untouched(464);
  EXPECT_EQ(seq.t->write_image(seq.t, untouched.data()), 0u);
  // The zero word shows that the refusal came before anything was placed in the block.
  EXPECT_EQ(untouched.words[0], 0u);
  FILE* f = tmpfile();
  EXPECT_EQ(seq.t->write_image_file(seq.t, f), 0u);
  // Likewise for the stream, whose position has not moved.
  EXPECT_EQ(ftell(f), 0);
  fclose(f);
  ASSERT_EQ(errors.size(), 3u);
  for (size_t i = 0; i < 3; i++) EXPECT_EQ(errors[i].first, 0u);
}

}  // namespace
