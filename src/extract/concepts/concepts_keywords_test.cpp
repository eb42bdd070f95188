// Keyword lists expanded into classifier entry lines through the entry table,
// as a host prepares the lists of classifier concepts.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

#include "entry_fixture.h"
#include "tokenizers/loader/tokenizer_o_2.h"
#include "base/array/int_array.h"
#include "base/dstring/d_string.h"
#include "extract/concepts/concepts_keywords.h"
#include "tokenizers/case/case_semantic.h"
#include "tokenizers/tokenizer_o/tkzo_state.h"
#include "tokenizers/tokenizer_o/tokenizer_ops.h"
#include "unicode/u_tokenizer_o/tokenizer_o.h"
#include "unicode/unicode_db/case_mapping.h"
#include "scratch_dir.h"
#include "stream_bytes.h"
#include "test_support.h"

namespace {

using is_regex_fn = int32_t (*)(const char*);
using expand_fn = int32_t (*)(const char*, const char*, tokenizer_o*, tkzo_state*, d_string*, d_string*, d_string*,
                              d_string*, d_string*, d_string*, uint32_t, uint32_t, uint32_t, uint32_t,
                              case_semantic*, case_mapping*);

// Runs the list check and the expansion through their numbered entries on small files in a scratch
// directory and compares the complete output text. One expander holds the tokenizer, its state and
// the scratch strings and serves row after row, so text left in a string by one row must not reach
// the next. The existence check tells an output that was never created from one that is empty.
bool file_exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// Bits that a row combines with "|"; run turns each into the separate 0 or 1 argument that the
// entry takes.
enum : uint32_t { TOKENIZE = 1, ACCENT_FREE = 2, LOWER = 4, REFS = 8 };

// One base letter A (lower-case a) with A-grave: Latin-1 bytes.
case_semantic* latin_semantic() {
  FILE* f = stream_with_text("CASE_STANDARD\nAa \xC0\xE0\n\n# rules\nANY_WORD UPPER [UPPER][LOWER];\n");
  case_semantic* cs = load_from_txt_stream_case_semantic(f);
  fclose(f);
  return cs;
}

struct expander {
  scratch_dir dir;
  // The set includes the comma, the slash and the characters of references, so "a&amp;b" stays one
  // token and a slash inside a token reaches the escaping code.
  tokenizer_o* tokenizer = new_charset_from_str_tokenizer_o("[a-z,/&;#0-9]");
  // Members are initialized in the order they are declared, so tokenizer must stand before state.
  tkzo_state* state = tokenizer->new_state(tokenizer);
  d_string_holder line, work, dec, lhex, uhex, format;
  ~expander() {
    // The state is freed through a function of the tokenizer, so it has to go first.
    tokenizer->free_state(tokenizer, state, 0);
    free_tokenizer_o(tokenizer, 0);
  }
  // The output for input with the flags; "<0>" when the operation returned 0.
  std::string run(const std::string& input, uint32_t flags, case_semantic* cs = nullptr,
                  case_mapping* cm = nullptr) {
    std::string in = dir.write("in.txt", input), out = dir.file("out.txt");
    // Removes the output of an earlier run, so that a file found afterwards was made by this one.
    remove(out.c_str());
    int32_t r = slot_fn<expand_fn>(188)(in.c_str(), out.c_str(), tokenizer, state, line.s, work.s, dec.s, lhex.s,
                                        uhex.s, format.s, flags & TOKENIZE ? 1 : 0, flags & ACCENT_FREE ? 1 : 0,
                                        flags & LOWER ? 1 : 0, flags & REFS ? 1 : 0, cs, cm);
    return r ? file_text(out) : "<0>";
  }
};

TEST(ConceptsKeywords, VariantsAndEntryLines) {
  capture_errors errors;
  expander e;
  case_semantic* cs = latin_semantic();
  ASSERT_NE(cs, nullptr);
  case_mapping* cm = new_case_mapping();
  // Only the pair e and E is filled in, which is enough for the "ee" rows: the mapping alone gives
  // "EE", and with case semantics present it is not consulted.
  set_int_array(cm->upper, 'e', 'E');
  set_int_array(cm->lower, 'E', 'e');
  // The literals with 0xC0 are split before the "b" because a hexadecimal escape would otherwise
  // take it in as another digit. With both flags that row grows from the term to its lower-case
  // form, and then each of the two adds its accent-free form, four lines in this order.
  struct row {
    const char* input;
    uint32_t flags;
    bool semantic, mapping;
    const char* expected;
  } rows[] = {
      {"word\n", 0, false, false, "word,\n"},
      {"a b,x,y\n", 0, false, false, "a b,x,y\n"},
      {"a b\n", TOKENIZE, false, false, "a/b,\n"},
      {"new york,city\r\n", TOKENIZE, false, false, "new/york,city\n"},
      // A comma travels as "\c": the tokenizer sees a real comma, the line gets "\c" back.
      {"a\\cb,x\n", TOKENIZE, false, false, "a\\cb,x\n"},
      {"a/b,x\n", TOKENIZE, false, false, "a sb,x\n"},
      // A variant without any token writes nothing.
      {"!!,x\n", TOKENIZE, false, false, ""},
      {"caf\xE9,x\n", REFS, false, false, "caf\xE9,x\ncaf&#233;,x\ncaf&#xe9;,x\ncaf&#xE9;,x\n"},
      {"a&b,x\n", REFS, false, false, "a&b,x\na&amp;b,x\n"},
      {"plain,x\n", REFS, false, false, "plain,x\n"},
      {"a&b,x\n", REFS | TOKENIZE, false, false, "a&b,x\na&amp;b,x\n"},
      // The case mapping's second table, only without case semantics.
      {"ee,x\n", ACCENT_FREE, false, true, "ee,x\nEE,x\n"},
      {"ee,x\n", ACCENT_FREE | LOWER, true, true, "ee,x\n"},
      {"\xC0" "b,x\n", LOWER | ACCENT_FREE, true, false, "\xC0" "b,x\n\xE0" "b,x\nAb,x\nab,x\n"},
      {"\xC0" "b,x\n", LOWER, false, false, "\xC0" "b,x\n"},
      {"", 0, false, false, ""},
  };
  for (const row& r : rows) {
    EXPECT_EQ(e.run(r.input, r.flags, r.semantic ? cs : nullptr, r.mapping ? cm : nullptr), r.expected)
        << r.input << " flags " << r.flags;
  }
  EXPECT_TRUE(errors.empty());
  free_case_semantic(cs, 0);
  release_case_mapping(cm, 0);
}

TEST(ConceptsKeywords, RegexListsAndFailures) {
  capture_errors errors;
  expander e;
  is_regex_fn is_regex = slot_fn<is_regex_fn>(184);
  // The mark counts only at the very start of the first line: text right after it is accepted,
  // while a leading space, a missing underscore or a place on the second line is not.
  struct row {
    const char* content;
    int32_t regex;
  } rows[] = {
      {"__REGEX__\n[a-z]+,1\n", 1}, {"__REGEX__anything", 1}, {"__REGEX_\n", 0},
      {"x\n__REGEX__\n", 0},        {"", 0},                  {" __REGEX__\n", 0},
  };
  for (const row& r : rows) {
    std::string path = e.dir.write("list.txt", r.content);
    EXPECT_EQ(is_regex(path.c_str()), r.regex) << r.content;
  }
  EXPECT_EQ(is_regex(e.dir.file("missing").c_str()), 0);

  // A regular-expression list is left alone: result 0, no output file.
  EXPECT_EQ(e.run("__REGEX__\nab+,1\n", 0), "<0>");
  // run has removed any older out.txt, so its absence shows that the refusal came before the
  // output was opened.
  EXPECT_FALSE(file_exists(e.dir.file("out.txt")));

  // A missing input still creates the output; missing scratch arguments give 0.
  std::string out = e.dir.file("out2.txt");
  expand_fn expand = slot_fn<expand_fn>(188);
  EXPECT_EQ(expand(e.dir.file("missing").c_str(), out.c_str(), e.tokenizer, e.state, e.line.s, e.work.s, nullptr,
                   nullptr, nullptr, nullptr, 0, 0, 0, 0, nullptr, nullptr),
            0);
  EXPECT_TRUE(file_exists(out));
  std::string in = e.dir.write("in.txt", "a,b\n");
  // The tokenizer is required even though the tokenize flag is 0 in this call.
  EXPECT_EQ(expand(in.c_str(), out.c_str(), nullptr, e.state, e.line.s, e.work.s, nullptr, nullptr, nullptr, nullptr,
                   0, 0, 0, 0, nullptr, nullptr),
            0);
  EXPECT_EQ(expand(in.c_str(), out.c_str(), e.tokenizer, e.state, e.line.s, nullptr, nullptr, nullptr, nullptr,
                   nullptr, 0, 0, 0, 0, nullptr, nullptr),
            0);
  // The reference strings are scratch: stand-ins serve when they are missing.
  EXPECT_EQ(expand(in.c_str(), out.c_str(), e.tokenizer, e.state, e.line.s, e.work.s, nullptr, nullptr, nullptr,
                   nullptr, 0, 0, 0, 1, nullptr, nullptr),
            1);
  // The references flag is set, but "a" has nothing to escape and no byte outside 32 to 126, so
  // only the original line is written.
  EXPECT_EQ(file_text(out), "a,b\n");
  EXPECT_TRUE(errors.empty());
}

}  // namespace
