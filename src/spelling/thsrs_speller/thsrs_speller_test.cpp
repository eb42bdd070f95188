/*
 * Tests phrase correction and loading on small speller files built in memory and written to a
 * scratch directory. kit_file assembles the bytes from a plain thesaurus and a classifier scanned
 * from phrase lines, and phrase_run tokenizes a text and runs one correction on it. The first test
 * checks answers, with and without a pool, before and after user data is added; the second damages
 * the file at chosen places and checks the reports.
 */
#include "spelling/thsrs_speller/thsrs_speller.h"

#include <gtest/gtest.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "termlookup/classifier/classifier.h"
#include "termlookup/huf_hash_string/huf_hash_string.h"
#include "automata/fsobject/fso_scratch_pool.h"
#include "tokenizers/sentence/token_list.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "thesaurus/thesaurus/thesaurus_kit.h"
#include "scratch_dir.h"
#include "spell_kit/spell_kit.h"
#include "test_support.h"

namespace {

std::string as_text(const std::vector<uint8_t>& b) { return std::string(b.begin(), b.end()); }

// A thesaurus speller file: header, tag, version, a plain thesaurus, the phrases.
std::string kit_file(const scratch_dir& dir, const std::vector<std::pair<std::string, std::string>>& entries,
                     const std::string& phrase_lines, uint32_t kind = THSRS_SPELLER_TAG, uint32_t version = 1) {
  // The known phrases take the same way as user phrases: lines in a text file, scanned with '/'
  // between words and ',' before the information. The classifier is then written out and its bytes
  // appended.
  set_verbose_huf_hash_string(0);
  thesaurus_kit::plain_form plain;
  plain.entries = entries;
  classifier* c = scan_info_in_filename_for_string(dir.write("phrases.txt", phrase_lines).c_str(), '/', ',', 1);
  EXPECT_NE(c, nullptr);
  std::vector<uint8_t> out;
  // Four words open the file: the unchecked first word, the kind at byte 4, the inner tag at byte
  // 8 and the version at byte 12. The thesaurus therefore starts at byte 16, and the failure test
  // relies on these offsets.
  spell_kit::append_words(out, {1, kind, THSRS_SPELLER_TAG, version});
  std::vector<uint8_t> t = plain.object();
  out.insert(out.end(), t.begin(), t.end());
  std::vector<uint8_t> cl = spell_kit::written_bytes([&](FILE* f) { write_classifier(f, c); });
  out.insert(out.end(), cl.begin(), cl.end());
  release_classifier(c, 0);
  return as_text(out);
}

struct phrase_answer {
  bool found;
  int32_t first, last;
  std::string text;
};

// Keeps one token list and one pool over many runs, so recycled work objects are used again. The
// token list is freed before the tokenizer, which its release needs.
struct phrase_run {
  tokenizer_o* tokenizer = spell_kit::kit_tokenizer("[A-Za-z]");
  token_list* tokens = new_token_list();
  fso_scratch_pool* pool = new_fso_scratch_pool();
  ~phrase_run() {
    free_token_list(tokens, tokenizer, 0);
    free_tokenizer_o(tokenizer, 0);
    release_fso_scratch_pool(pool, 0);
  }
  phrase_answer operator()(thsrs_speller* ts, const char* text, bool with_pool = true) {
    fill_token_list(tokens, text, tokenizer);
    d_string_holder out;
    int_array* spans = new_int_array(2);
    // The correction must run before spans and out are read; a braced initializer evaluates its
    // parts from left to right, which guarantees it.
    phrase_answer a{correct_phrase_thsrs_speller(out.s, spans, tokens, ts, with_pool ? pool : nullptr) != 0,
                    get_int_array(spans, 0), get_int_array(spans, 1), out.text()};
    free_array(spans);
    return a;
  }
};

const std::vector<std::pair<std::string, std::string>> ENTRIES = {{"yolk", "yolk|york;"}, {"sity", "sity|city;"}};
// The third phrase needs exactly the five tokens of left context, while the last has six words
// after york, one more than the right context holds.
const char* PHRASES = "new/york/city,P\nyork/sac,P\nq/r/s/t/u/york,P\nyork/a/b/c/d/e/f,P\n";

}  // namespace

TEST(ThsrsSpeller, PhraseCorrections) {
  capture_errors errors;
  scratch_dir dir;
  thsrs_speller* ts = load_thsrs_speller(dir.write("kit.ts", kit_file(dir, ENTRIES, PHRASES)).c_str());
  ASSERT_NE(ts, nullptr) << (errors.empty() ? "" : errors[0].second);
  phrase_run run;
  struct row {
    const char* text;
    phrase_answer expect;
  };
  const row rows[] = {
      {"in new yolk city", {true, 1, 3, "new york city"}},
      // Positions past the fifth token: the match counts from the context's first token.
      {"a b c d e f g new yolk city", {true, 7, 9, "new york city"}},
      {"new yolk sac", {true, 1, 2, "york sac"}},
      {"New yolk City", {true, 0, 2, "new york city"}},        // phrases are matched lower-cased
      {"q r s t u yolk", {true, 0, 5, "q r s t u york"}},  // five tokens of left context
      {"yolk a b c d e f", {false, 0, 0, ""}},          // the sixth token to the right is out of reach
      {"new york city", {false, 0, 0, ""}},             // no thesaurus entry for any token
      {"old yolk", {false, 0, 0, ""}},                  // no phrase with york
  };
  for (const row& r : rows) {
    // Both ways of obtaining the work objects must give the same answer.
    for (bool with_pool : {true, false}) {
      phrase_answer a = run(ts, r.text, with_pool);
      EXPECT_EQ(a.found, r.expect.found) << r.text;
      // Positions and text mean something only after a correction was found.
      if (!a.found || !r.expect.found) continue;
      EXPECT_EQ(a.first, r.expect.first) << r.text;
      EXPECT_EQ(a.last, r.expect.last) << r.text;
      EXPECT_EQ(a.text, r.expect.text) << r.text;
    }
  }
  // A word whose context already forms a known phrase is passed over.
  EXPECT_EQ(add_user_phrases_thsrs_speller(ts, dir.write("user_phrases.txt", "yolk/sac,U\n").c_str()), 1u);
  // The same text gave "york sac" above. Now "yolk/sac" matches as written through the user
  // phrases, so no replacement is tried.
  EXPECT_FALSE(run(ts, "new yolk sac").found);
  EXPECT_TRUE(run(ts, "in new yolk city").found);
  // User thesaurus entries.
  EXPECT_FALSE(run(ts, "new yelk city").found);
  // "yelk" had no entry a moment ago; the merged line makes york its replacement.
  EXPECT_EQ(add_user_thsrs_thsrs_speller(ts, dir.write("user.th", "yelk,york\n").c_str()), 1u);
  phrase_answer a = run(ts, "new yelk city");
  EXPECT_TRUE(a.found);
  EXPECT_EQ(a.text, "new york city");
  // A missing file gives 0 from both functions.
  EXPECT_EQ(add_user_thsrs_thsrs_speller(ts, dir.file("none.th").c_str()), 0u);
  EXPECT_EQ(add_user_phrases_thsrs_speller(ts, dir.file("none.txt").c_str()), 0u);
  free_thsrs_speller(ts, 0);
}

TEST(ThsrsSpeller, FileFailures) {
  capture_errors errors;
  scratch_dir dir;
  struct row {
    const char* name;
    std::string bytes;
    std::string message;  // %s: the path
  };
  std::string good = kit_file(dir, ENTRIES, PHRASES);
  // Each row stops the load at a different check. A cut at 6 falls inside the second word, where
  // the loader reports with the path; a cut at 10 falls inside the inner tag, where the stored
  // form's reader reports without it.
  std::vector<row> rows = {
      {"kind", kit_file(dir, ENTRIES, PHRASES, 77), "Incorrect file type in %s."},
      {"version", kit_file(dir, ENTRIES, PHRASES, THSRS_SPELLER_TAG, 2), "Unknown version."},
      {"header cut", good.substr(0, 6), "Incorrect file type in %s."},
      {"tag cut", good.substr(0, 10), "Incorrect file type."},
  };
  std::string wrong_tag = good;
  // Byte 8 belongs to the inner tag, so the outer kind still passes and the second tag check
  // fails.
  wrong_tag[8] = 9;
  rows.push_back({"inner tag", wrong_tag, "Incorrect file type."});
  for (const row& r : rows) {
    errors.clear();
    std::string path = dir.write("bad.ts", r.bytes);
    EXPECT_EQ(load_thsrs_speller(path.c_str()), nullptr) << r.name;
    ASSERT_FALSE(errors.empty()) << r.name;
    char expect[512];
    // The message serves as the format; rows without %s simply leave the path argument unused.
    snprintf(expect, sizeof expect, r.message.c_str(), path.c_str());
    EXPECT_EQ(errors[0].second, expect) << r.name;
  }
  // Cuts inside the members: none, whatever the member reports.
  for (size_t cut = 16; cut < good.size(); cut += good.size() / 7 + 1) {
    // Starts at 16, just past the four words, and the step gives at most seven cuts. Only the null
    // result is checked, since the message depends on the member that was cut.
    errors.clear();
    EXPECT_EQ(load_thsrs_speller(dir.write("cut.ts", good.substr(0, cut)).c_str()), nullptr) << cut;
  }
  errors.clear();
  std::string missing = dir.file("none.ts");
  EXPECT_EQ(load_thsrs_speller(missing.c_str()), nullptr);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].second, "Unable to open " + missing + ".");
}
