// Rule morphology: rule text, both forms of application through the entry
// table, the stored form and its malformed inputs.
#include "morphology/mdic_alg/mdic_alg.h"

#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "entry_fixture.h"
#include "automata/at_dir_13/at_dir_13.h"
#include "base/dstrings/d_strings.h"
#include "base/stream/stream.h"
#include "scratch_dir.h"
#include "stream_bytes.h"
#include "test_support.h"

namespace {

using build_fn = mdic_alg* (*)(const char*);
using compile_fn = uint32_t (*)(mdic_alg*);
using apply_fn = uint32_t (*)(d_string*, const char*, mdic_alg*, mdic_alg_work*);
using new_work_fn = mdic_alg_work* (*)();
using free_work_fn = void (*)(mdic_alg_work*, int32_t);
using free_fn = void (*)(mdic_alg*, int32_t);
using load_fn = mdic_alg* (*)(const char*);
using save_fn = int32_t (*)(const char*, const mdic_alg*);

// Rules built from text through the entry table, compiled or not.
mdic_alg* rules_from(scratch_dir& dir, const std::string& text, bool compiled) {
  // Every call with the same directory overwrites the same rules.txt, so callers build one rule
  // set after another and the file holds just the latest text.
  std::string path = dir.path + "/rules.txt";
  EXPECT_TRUE(write_file_text(path, text));
  mdic_alg* a = slot_fn<build_fn>(879)(path.c_str());
  // A null build result is passed back unchecked so that the caller can assert on it; compilation
  // is tried only on a real object and has to return 1.
  if (a && compiled) {
    EXPECT_EQ(1u, slot_fn<compile_fn>(888)(a));
  }
  return a;
}

// Keeps the output text together with the returned flag, so a test can check that the flag agrees
// with what happened to the word.
struct applied {
  std::string word;
  uint32_t result;
};

// The output string is new on each call, while the work object belongs to the caller and is reused
// across words and rule sets. The same table entry serves both forms: whether the object was
// compiled decides which one runs.
applied apply(mdic_alg* a, mdic_alg_work* w, const char* word) {
  d_string_holder out(10);
  uint32_t r = slot_fn<apply_fn>(873)(out.s, word, a, w);
  return {out.text(), r};
}

// The two forms get separate expectations because they can differ on the same input: with
// SUF:ies,y the word ties stays whole sequentially, but becomes ty when compiled.
struct rule_case {
  const char* rules;
  const char* word;
  const char* sequential;
  const char* compiled;
};

TEST(MdicAlg, SequentialAndCompiledApplication) {
  // For horses, the sequential form strips s to get horse, then e to get hors; the compiled form
  // removes one suffix and stops at horse. For undoing, un and ing leave do, giving a,b + do + e.
  // For abcd, each pattern would leave one letter, so the sequential form refuses both; compiled,
  // the two removals of three letters cover all four and only Z is left. The lower-case suf: line
  // makes no rule.
  const rule_case cases[] = {
      {"SUF:ies,y\n", "ponies", "pony", "pony"},
      // Three letters must remain besides the pattern, but only sequentially.
      {"SUF:ies,y\n", "ties", "ties", "ty"},
      {"PREF:re\n", "rebuild", "build", "build"},
      // A cascade against the longest single suffix.
      {"SUF:s\nSUF:e\n", "horses", "hors", "horse"},
      {"SUF:ies,y\nPREF:un\n", "un", "un", "un"},
      // A whole-word pattern: never a prefix, always a suffix when compiled.
      {"PREF:undo,X\n", "undo", "undo", "undo"},
      {"SUF:undo,X\n", "undo", "undo", "X"},
      // Prefix and suffix on one word; the replacement keeps its commas.
      {"PREF:un,a,b\nSUF:ing,e\n", "undoing", "a,bdoe", "a,bdoe"},
      // Overlapping removals leave only the replacements.
      {"PREF:abc\nSUF:bcd,Z\n", "abcd", "abcd", "Z"},
      {"comment line\nsuf:s\n", "cats", "cats", "cats"},
  };
  scratch_dir dir;
  capture_errors errors;
  // One work object serves all cases and both forms, outliving the rule sets it is used with, so
  // state left over from an earlier case would show up as a wrong word later.
  mdic_alg_work* w = slot_fn<new_work_fn>(860)();
  ASSERT_NE(nullptr, w);
  for (const rule_case& c : cases) {
    SCOPED_TRACE(std::string(c.rules) + c.word);
    // Two objects are built from the same text because compiling acts on the object itself; the
    // sequential one must stay uncompiled.
    mdic_alg* seq = rules_from(dir, c.rules, false);
    mdic_alg* cmp = rules_from(dir, c.rules, true);
    ASSERT_NE(nullptr, seq);
    ASSERT_NE(nullptr, cmp);
    applied s = apply(seq, w, c.word);
    applied k = apply(cmp, w, c.word);
    EXPECT_EQ(c.sequential, s.word);
    EXPECT_EQ(c.compiled, k.word);
    // The result is 1 exactly when the output differs from the input, so a word that no rule
    // changes has to give 0.
    EXPECT_EQ(s.word != c.word ? 1u : 0u, s.result);
    EXPECT_EQ(k.word != c.word ? 1u : 0u, k.result);
    slot_fn<free_fn>(889)(seq, 0);
    slot_fn<free_fn>(889)(cmp, 0);
  }
  slot_fn<free_work_fn>(876)(w, 0);
  EXPECT_TRUE(errors.empty());
}

TEST(MdicAlg, RuleTextAndRelease) {
  scratch_dir dir;
  capture_errors errors;
  // Of the four lines, X has no rule prefix and is dropped, while SUF: counts as a rule with an
  // empty pattern, which makes three. The carriage return must not end up in the stored line.
  mdic_alg* a = rules_from(dir, "SUF:ies,y,z\r\nPREF:re\nX\nSUF:\n", false);
  ASSERT_NE(nullptr, a);
  EXPECT_EQ(3u, a->count);
  // The rule text sets neither minimum, so 3 is what building leaves in both.
  EXPECT_EQ(3u, a->min_suffix_root);
  EXPECT_EQ(3u, a->min_prefix_root);
  EXPECT_STREQ("SUF:ies,y,z", get_d_strings(nullptr, a->lines, 0));
  // Only the first comma separates pattern from replacement: ies,y,z splits into ies and y,z.
  EXPECT_STREQ("y,z", get_d_strings(nullptr, a->replacements, 0));
  EXPECT_STREQ("", get_d_strings(nullptr, a->replacements, 1));
  EXPECT_STREQ("", get_d_strings(nullptr, a->patterns, 2));
  // There is one kind byte per rule, in rule order: 2 for a suffix and 1 for a prefix.
  EXPECT_EQ(std::string("\2\1\2", 3), std::string(a->kinds->buf, a->kinds->len));
  // Another owner's release does nothing; a shared one only drops the count.
  a->refcount = 2;
  slot_fn<free_fn>(889)(a, 7);
  EXPECT_EQ(2u, a->refcount);
  slot_fn<free_fn>(889)(a, 0);
  EXPECT_EQ(1u, a->refcount);
  // The count is 1 here, so this is the last release and the object must not be used afterwards.
  slot_fn<free_fn>(889)(a, 0);
  // No file: no object and no report.
  EXPECT_EQ(nullptr, slot_fn<build_fn>(879)((dir.path + "/missing").c_str()));
  EXPECT_TRUE(errors.empty());
}

TEST(MdicAlg, DuplicatePatternKeepsTheEarlierRule) {
  scratch_dir dir;
  capture_errors errors;
  // The capture has to exist before this call, since the duplicate is reported during compilation.
  // Compilation still returns 1, and the first rule wins: cats becomes catX, not catY.
  mdic_alg* a = rules_from(dir, "SUF:s,X\nSUF:s,Y\n", true);
  ASSERT_NE(nullptr, a);
  ASSERT_FALSE(errors.empty());  // the path builder's incompatible-terminal report
  EXPECT_EQ(0u, errors[0].first);
  mdic_alg_work* w = new_mdic_alg_work();
  EXPECT_EQ("catX", apply(a, w, "cats").word);
  free_mdic_alg_work(w, 0);
  free_mdic_alg(a, 0);
}

std::string saved_bytes(const std::string& path) { return file_text(path); }

TEST(MdicAlg, SaveAndLoadRoundTrip) {
  scratch_dir dir;
  capture_errors errors;
  const char* rules = "SUF:ies,y\nSUF:s\nPREF:re\nPREF:un,a\n";
  // Besides ordinary words, the list has the edge cases of a word equal to a whole pattern (re, s)
  // and the empty word.
  const char* words[] = {"ponies", "rebuild", "undone", "cats", "re", "s", ""};
  mdic_alg_work* w = new_mdic_alg_work();
  for (bool compiled : {false, true}) {
    mdic_alg* a = rules_from(dir, rules, compiled);
    std::string path = dir.path + "/rules.bin";
    // An unwritable path also returns 0, as checked at the end of this test, so the bytes read
    // back are the real proof that something was saved.
    ASSERT_EQ(0, slot_fn<save_fn>(884)(path.c_str(), a));
    std::string bytes = saved_bytes(path);
    ASSERT_GE(bytes.size(), 12u);
    // Four little-endian words: the leading 1, the file type, the same tag again as object type,
    // and version 1. The explicit length of 16 is needed because the literal contains zero bytes.
    EXPECT_EQ(std::string("\1\0\0\0\x3d\xa6\x65\x01\x3d\xa6\x65\x01\1\0\0\0", 16), bytes.substr(0, 16));
    mdic_alg* b = slot_fn<load_fn>(882)(path.c_str());
    ASSERT_NE(nullptr, b);
    EXPECT_EQ(compiled ? 1u : 0u, b->compiled);
    for (const char* word : words) {
      applied x = apply(a, w, word), y = apply(b, w, word);
      EXPECT_EQ(x.word, y.word) << word;
      EXPECT_EQ(x.result, y.result) << word;
    }
    // Saving the loaded object again must reproduce the file byte for byte, which also covers
    // stored fields that the sample words never exercise.
    std::string again = dir.path + "/again.bin";
    ASSERT_EQ(0, save_mdic_alg(again.c_str(), b));
    EXPECT_EQ(bytes, saved_bytes(again));
    free_mdic_alg(a, 0);
    free_mdic_alg(b, 0);
  }
  free_mdic_alg_work(w, 0);
  // Unwritable path: 0 and nothing written.
  mdic_alg* a = new_mdic_alg();
  EXPECT_EQ(0, save_mdic_alg((dir.path + "/no/such/dir").c_str(), a));
  free_mdic_alg(a, 0);
  EXPECT_TRUE(errors.empty());
}

template <class Write>
std::string written_bytes(Write write) {
  std::vector<uint8_t> b = bytes_written(write);
  return std::string(b.begin(), b.end());
}

// The stored form of the rules, compiled, with the file's two leading words.
std::string stored(const char* rules) {
  // The stream is closed before compiling, so the built rules cannot depend on it. The first two
  // words are written by hand because write_mdic_alg begins with the object type, which therefore
  // lands at offset 8.
  FILE* f = stream_with_text(rules);
  mdic_alg* a = build_from_stream_mdic_alg(f);
  fclose(f);
  compile_mdic_alg(a);
  std::string s = written_bytes([&](FILE* out) {
    write_uint32_stream(out, 1);
    write_uint32_stream(out, MDIC_ALG_TAG);
    write_mdic_alg(out, a);
  });
  free_mdic_alg(a, 0);
  return s;
}

// Overwrites four bytes in place, low byte first, without growing the string, so at + 4 must not
// exceed its size. Writing 9 at offset 8 stores 9, 0, 0, 0.
void put_word(std::string& s, size_t at, uint32_t v) {
  for (int i = 0; i < 4; i++) s[at + i] = (char)(v >> (8 * i));
}

TEST(MdicAlg, MalformedFiles) {
  scratch_dir dir;
  const std::string good = stored("SUF:ies,y\nPREF:re\n");
  // Offsets: 8 object type, 12 version, 24 rule count; the kinds' bytes sit
  // right before the compiled word, itself before the two automata.
  struct bad {
    const char* name;
    std::string bytes;
    const char* message;  // %s: the path
  };
  // Works on a copy, so each case differs from the good bytes in a single word.
  auto with = [&](size_t at, uint32_t v) {
    std::string s = good;
    put_word(s, at, v);
    return s;
  };
  std::string path = dir.path + "/bad.bin";
  // A null message means that some report is required but its wording is left open. An empty file
  // counts as type 0, because no type word could be read.
  std::vector<bad> cases = {
      {"empty", "", "%s: incorrect file type (0)"},
      {"file type", with(4, 7), "%s: incorrect file type (7)"},
      {"object type", with(8, 9), "Incorrect object type (9)"},
      {"version", with(12, 2), "Unknown version (2)"},
      {"rule count", with(24, 3), "Incorrect file type"},
      {"huge rule count", with(24, 0xFFFFFFFFu), "Incorrect file type"},
      {"cut in the lists", good.substr(0, 40), nullptr},
      {"cut in the automata", good.substr(0, good.size() - 9), nullptr},
  };
  // The header word is not checked.
  {
    std::string s = with(0, 12345);
    ASSERT_TRUE(write_file_text(path, s));
    capture_errors errors;
    mdic_alg* a = load_mdic_alg(path.c_str());
    EXPECT_NE(nullptr, a);
    free_mdic_alg(a, 0);
    EXPECT_TRUE(errors.empty());
  }
  // A kind byte of 3, and a compiled flag of 2: find them from the end.
  {
    FILE* f = stream_with_text("SUF:ies,y\nPREF:re\n");
    mdic_alg* a = build_from_stream_mdic_alg(f);
    fclose(f);
    std::string plain = written_bytes([&](FILE* out) {
      write_uint32_stream(out, 1);
      write_uint32_stream(out, MDIC_ALG_TAG);
      write_mdic_alg(out, a);
    });
    free_mdic_alg(a, 0);
    // Not compiled: ends with the kinds' buffer, the flag 0, two absent automata.
    size_t flag_at = plain.size() - 12;
    // An uncompiled tail has a fixed size of three words: the compiled flag 12 bytes from the end,
    // then the automaton flags at 8 and 4. Each case below starts again from the plain bytes.
    std::string s = plain;
    put_word(s, flag_at, 2);
    cases.push_back({"compiled flag", s, "Incorrect file type"});
    s = plain;
    // The suffix and prefix rules give the kind bytes 2, 1. Starting 24 bytes before the flag
    // keeps the search near the end, away from equal bytes earlier in the file.
    size_t kind_at = plain.find(std::string("\2\1", 2), flag_at - 24);
    ASSERT_NE(std::string::npos, kind_at);
    s[kind_at] = 3;
    cases.push_back({"kind", s, "Incorrect file type"});
    s = plain;
    put_word(s, plain.size() - 8, 5);
    cases.push_back({"automaton flag", s, "Incorrect file type"});
  }
  for (const bad& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(write_file_text(path, c.bytes));
    // A new capture for each case makes errors[0] the first report of that load rather than one
    // left from the case before.
    capture_errors errors;
    EXPECT_EQ(nullptr, slot_fn<load_fn>(882)(path.c_str()));
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(0u, errors[0].first);
    if (c.message) {
      char expected[512];
      // The path is passed even when the message has no %s; the surplus argument is then ignored.
      snprintf(expected, sizeof expected, c.message, path.c_str());
      EXPECT_EQ(expected, errors[0].second);
    }
  }
  capture_errors errors;
  std::string missing = dir.path + "/missing.bin";
  EXPECT_EQ(nullptr, load_mdic_alg(missing.c_str()));
  ASSERT_EQ(1u, errors.size());
  EXPECT_EQ(missing + ": cannot open file", errors[0].second);
}

}  // namespace
