/*
 * Checks what a rule speller holds after it is loaded from a configuration line, a stored stream
 * or a mapped image, and how broken input is answered and reported. The fixture lays out input
 * files in a scratch directory, and the kit's helpers build the stored forms and images in memory.
 * Reports are collected as pairs of a number and a text, and they are cleared between cases so
 * that a check sees the reports of its own case. Classifier members are compared through info(),
 * which turns a lookup into a plain string.
 */
#include "spelling/rspeller/rspeller.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "termlookup/classifier/classifier.h"
#include "containers/hash/hash_string.h"
#include "containers/pool/scratch_pool.h"
#include "base/array/array_2d.h"
#include "base/array/int_array.h"
#include "base/bitset/d_strings_2d.h"
#include "spelling/rspeller/rspeller_kit.h"
#include "spelling/speller/speller.h"
#include "spelling/speller/thread_speller.h"
#include "base/dstring/d_string.h"
#include "tokenizers/tokenizer_o/tkzo_state.h"
#include "unicode/u_tokenizer_o/tokenizer_o.h"
#include "scratch_dir.h"
#include "test_support.h"

namespace {

using rspeller_kit::stream_spec;

// The information string of term in c ("" when unknown or no classifier).
std::string info(classifier* c, const char* term) {
  if (!c) return "";
  d_string* out = new_d_string(16);
  // The text is copied by length into a std::string before the d_string that holds it is freed.
  std::string s = get_info_string_classifier(out, term, nullptr, c) ? std::string(out->buf, out->len) : "";
  free_d_string(out);
  return s;
}

// The kit's files in one directory: a stored rule speller, two classifier files,
// a bundle image and a mapped rule speller image.
struct kit_files {
  scratch_dir dir;
  std::string dir_slash;
  kit_files() {
    // The tests hand this form to the loader as its directory, while plain dir.path serves for
    // building expected messages.
    dir_slash = dir.path + "/";
    dir.write("main.rs", rspeller_kit::file_bytes(rspeller_kit::stored(dir, stream_spec{})));
    // The default stored form already answers "color:kolor" for "colour", so that entry cannot
    // show which classifier is in use. The extra "hallo" entry can.
    rspeller_kit::classifier_file(dir, "var.cl", "colour,color:kolor\nhallo,hello\n");
    // The stored form answers "7" for "hello". The 40 here is different on purpose, so that a
    // lookup shows whether the file replaced the stored member.
    rspeller_kit::classifier_file(dir, "freq.cl", "hello,40\nworld,3\n");
    // One line ends in CRLF and the other in LF, so that a list reader has to cope with both.
    dir.write("words.txt", "qqword\r\nzzword\n");
  }
};

// Each row is a whole line with the state expected after loading it. Members that the line does
// not name must keep the values of the stored form.
TEST(Rspeller, ConfigurationLines) {
  capture_errors errors;
  kit_files k;
  struct row {
    const char* line;
    bool made;
    uint32_t restrict_flag;
    bool variations;  // the line's variations file (its "hallo" entry)
    bool simple;      // the line's frequencies ("hello" 40)
  };
  // Among these values only "1" sets the restriction flag; "0", "2" and "10" all give 0. The row
  // without a main file gives no record but also no report. In the last row nothing.rs and the
  // first none.cl do not exist, so the lack of reports shows that replaced values are not opened.
  for (const row& r : {
           row{"en: main.rs, VARIATIONS=var.cl, SIMPLE_FREQ=freq.cl, RESTRICT_WHITESPACE_TO_COMPOUND=1", true, 1,
               true, true},
           row{"en: main.rs, RESTRICT_WHITESPACE_TO_COMPOUND=0", true, 0, false, false},
           row{"en: main.rs, RESTRICT_WHITESPACE_TO_COMPOUND=2", true, 0, false, false},
           // Ten is not one, and the main file stays main.rs.
           row{"en: main.rs, RESTRICT_WHITESPACE_TO_COMPOUND=10", true, 0, false, false},
           row{"\t en\t:\tVARIATIONS=var.cl,main.rs", true, 0, true, false},
           row{"en: VARIATIONS=var.cl, SIMPLE_FREQ=freq.cl", false, 0, false, false},
           row{"en: main.rs, USER_VARIATIONS=nothing, USER_PHRASES=nothing", true, 0, false, false},
           // A later value replaces an earlier one.
           row{"en: nothing.rs, main.rs, SIMPLE_FREQ=none.cl, SIMPLE_FREQ=freq.cl", true, 0, false, true},
       }) {
    errors.clear();
    rspeller* rs = load_from_line_rspeller(r.line, k.dir_slash.c_str());
    ASSERT_EQ(rs != nullptr, r.made) << r.line;
    // The message after << is evaluated only when the check fails, so errors[0] is read only when
    // there is a report.
    EXPECT_TRUE(errors.empty()) << r.line << ": " << errors[0].second;
    if (!rs) continue;
    // The loader hands out the record with no holds counted, and a single free_rspeller with owner
    // 0 is its release.
    EXPECT_EQ(rs->ref_count, 0);
    EXPECT_EQ(rs->encoding, 5u) << r.line;
    EXPECT_EQ(rs->restrict_whitespace, r.restrict_flag) << r.line;
    // Comparing two booleans checks both directions: the line's file must be in use when the row
    // says so, and must not be when it does not.
    EXPECT_EQ(info(rs->variations, "hallo") == "hello", r.variations) << r.line;
    EXPECT_EQ(info(rs->simple_freq, "hello") == "40", r.simple) << r.line;
    // The stored form's own members when the line replaces none.
    if (!r.variations) {
      EXPECT_EQ(info(rs->variations, "colour"), "color:kolor");
    }
    if (!r.simple) {
      EXPECT_EQ(info(rs->simple_freq, "hello"), "7");
    }
    free_rspeller(rs, 0);
  }

  // No ':' after the label: the warning with the whole line.
  errors.clear();
  EXPECT_EQ(load_from_line_rspeller("en main.rs", k.dir_slash.c_str()), nullptr);
  ASSERT_EQ(errors.size(), 1u);
  // This report carries the number 1, while the reports about files that cannot be opened carry 0.
  EXPECT_EQ(errors[0], std::make_pair(1u, std::string("Ignoring invalid line in config file. en main.rs")));

  // A value holding a slash is taken as it stands.
  errors.clear();
  std::string absolute = "en: " + k.dir.file("main.rs") + ", SIMPLE_FREQ=" + k.dir.file("freq.cl");
  // With this directory put in front, neither path could be opened, so a loaded record shows that
  // the values were used unchanged.
  rspeller* rs = load_from_line_rspeller(absolute.c_str(), "/nonexistent/");
  ASSERT_NE(rs, nullptr) << errors[0].second;
  EXPECT_EQ(info(rs->simple_freq, "world"), "3");
  free_rspeller(rs, 0);
  // Without a directory relative values are used as they are.
  EXPECT_EQ(load_from_line_rspeller("en: main.rs", nullptr), nullptr);
}

// A missing file is fatal for some keys and only reported for others. VARIATIONS, PREDEFINED and
// COMP_PREDEFINED give no record, whereas SIMPLE_FREQ, BLACKLISTED_SUGG and USER_SIMPLE_FREQ leave
// the record usable without that list.
TEST(Rspeller, ConfigurationFailures) {
  capture_errors errors;
  kit_files k;
  const char* d = k.dir_slash.c_str();
  struct row {
    const char* line;
    bool made;
    // An empty string accepts whatever text the first report has, but a report must still be
    // there.
    const char* first_error;  // prefix of the first report, null for none
  };
  for (const row& r : {
           row{"en: main.rs, VARIATIONS=none.cl", false, "Cannot open"},
           row{"en: main.rs, PREDEFINED=none.txt", false, "Unable to open"},
           row{"en: main.rs, COMP_PREDEFINED=none.cl", false, "Cannot open"},
           row{"en: main.rs, SIMPLE_FREQ=none.cl", true, "Cannot open"},
           row{"en: main.rs, BLACKLISTED_SUGG=none.cl", true, "Cannot open"},
           row{"en: main.rs, USER_SIMPLE_FREQ=none.txt", true, "Unable to open"},
           row{"en: none.rs", false, ""},
           row{"en: none.srs", false, ""},
           row{"en: none.bin", false, "Unable to open"},
       }) {
    errors.clear();
    rspeller* rs = load_from_line_rspeller(r.line, d);
    EXPECT_EQ(rs != nullptr, r.made) << r.line;
    ASSERT_FALSE(errors.empty()) << r.line;
    // rfind with position 0 tries only the start of the text, so the result is 0 exactly when the
    // report begins with the prefix.
    EXPECT_EQ(errors[0].second.rfind(r.first_error, 0), 0u) << r.line << ": " << errors[0].second;
    // The search also matches USER_SIMPLE_FREQ, so both rows check both members: the stored one is
    // kept and the user one stays null.
    if (rs && strstr(r.line, "SIMPLE_FREQ")) {
      EXPECT_EQ(info(rs->simple_freq, "hello"), "7");  // the stored member stays
      EXPECT_EQ(rs->user_simple_freq, nullptr);
    }
    if (rs && strstr(r.line, "BLACKLISTED")) {
      EXPECT_EQ(rs->has_blacklist, 0u);
    }
    // Rows without a record pass null here, so free_rspeller has to accept it.
    free_rspeller(rs, 0);
  }
  // A missing user word list: the report, and the record stays.
  errors.clear();
  rspeller* rs = load_from_line_rspeller("en: main.rs, USER_DIC=none.txt", d);
  ASSERT_NE(rs, nullptr);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], std::make_pair(0u, k.dir_slash + "\\none.txt: cannot open file"));
  free_rspeller(rs, 0);
}

// Loads one line that names six lists and looks up an entry from each, then checks how the user
// word list combines with excluded words.
TEST(Rspeller, ListsFromTheLine) {
  capture_errors errors;
  kit_files k;
  const char* d = k.dir_slash.c_str();
  k.dir.write("excluded.txt", "xxword\n");
  k.dir.write("predef.txt", "helo,hello:help\n");
  k.dir.write("usimple.txt", "world,9\n");
  // The key ends at the comma, and the rest of the line comes back unchanged as the information
  // string, as the lookup of "york" below expects.
  k.dir.write("ucomp.txt", "york,new/_x;5:\n");
  rspeller_kit::classifier_file(k.dir, "black.cl", "hell,1\n");
  rspeller_kit::classifier_file(k.dir, "comp.cl", "new/york,x:y\n");
  rspeller* rs = load_from_line_rspeller(
      "en: main.rs, USER_DIC=words.txt, PREDEFINED=predef.txt, USER_SIMPLE_FREQ=usimple.txt, "
      "USER_COMPOUND_FREQ=ucomp.txt, BLACKLISTED_SUGG=black.cl, COMP_PREDEFINED=comp.cl",
      d);
  ASSERT_NE(rs, nullptr) << errors[0].second;
  EXPECT_TRUE(errors.empty()) << errors[0].second;
  thread_speller* t = rs->speller;
  // The user list alone makes the accepted words (CRLF line ends alike), and its words are recognised.
  ASSERT_NE(t->accepted, nullptr);
  // Two lines give two entries. If the carriage return stayed on the first word, the lookup of
  // "qqword" below would fail.
  EXPECT_EQ(t->accepted->count, 2u);
  EXPECT_NE(find_hash_string("qqword", t->accepted), QB_ABSENT);
  EXPECT_NE(find_hash_string("zzword", t->accepted), QB_ABSENT);
  EXPECT_EQ(is_correct_word_thread_speller("qqword", t, nullptr), 1u);
  EXPECT_EQ(is_correct_word_thread_speller("zzword", t, nullptr), 1u);
  EXPECT_EQ(info(t->corrections, "helo"), "hello:help");
  EXPECT_EQ(info(rs->user_simple_freq, "world"), "9");
  EXPECT_EQ(info(rs->user_compound_freq, "york"), "new/_x;5:");
  EXPECT_EQ(rs->has_blacklist, 1u);
  EXPECT_EQ(info(rs->blacklist, "hell"), "1");
  EXPECT_EQ(info(rs->comp_predefined, "new/york"), "x:y");
  free_rspeller(rs, 0);

  // With excluded words the user list adds to them.
  rs = load_from_line_rspeller("en: main.rs, EXCLUDED_WORDS=excluded.txt, USER_DIC=words.txt", d);
  ASSERT_NE(rs, nullptr);
  // One excluded word and two user words make three.
  EXPECT_EQ(rs->speller->accepted->count, 3u);
  EXPECT_NE(find_hash_string("xxword", rs->speller->accepted), QB_ABSENT);
  free_rspeller(rs, 0);
}

TEST(Rspeller, HyphenatedWordsSwitchIsProcessWide) {
  kit_files k;
  // The switch would stay on for the tests that follow, so it is set in a child process and
  // disappears with it.
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    capture_errors errors;
    rspeller* rs = load_from_line_rspeller("en: main.rs, HYPHENATED_WORDS", k.dir_slash.c_str());
    // The tokenizer is made after the line is loaded, because the line is what turns the switch
    // on. The whole of "well-known" must then come out as the first token.
    tokenizer_o* t = new_speller_word_tkzo2(nullptr);
    tkzo_state* s = new_tkzo_state();
    const char* text = "well-known";
    tkzo_state* r = t->first_token(t, s, text);
    bool ok = rs && r && std::string(get_text_buf_tkzo_state(s)) == text;
    // _exit skips the exit handlers and stream flushing inherited from the test runner, and the
    // exit status is the only result that reaches the parent.
    _exit(ok ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  // WEXITSTATUS means something only after a normal exit, so a child killed by a signal fails on
  // the first half.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// Reads the three stream versions, then damaged headers, cut streams and oversized counts.
TEST(Rspeller, StoredForms) {
  capture_errors errors;
  scratch_dir dir;
  for (uint32_t version : {1u, 2u, 3u}) {
    stream_spec s;
    s.version = version;
    s.restrict_whitespace = 1;
    std::vector<uint8_t> form = rspeller_kit::stored(dir, s);
    rspeller* rs = spell_kit::read_bytes_with(form, [](FILE* f) { return read_rspeller(f); });
    ASSERT_NE(rs, nullptr) << version;
    // Versions 1 and 2 come back with encoding 3, version 3 with 5. With the default spec, version
    // 2 is the one that brings a blacklist.
    EXPECT_EQ(rs->encoding, version == 3 ? 5u : 3u);
    EXPECT_EQ(rs->restrict_whitespace, 1u);
    EXPECT_EQ(rs->has_blacklist, version == 2 ? 1u : 0u);
    EXPECT_EQ(rs->blacklist != nullptr, version == 2);
    EXPECT_EQ(info(rs->variations, "colour"), "color:kolor");
    EXPECT_EQ(info(rs->compound_freq, "york"), "new/_x;120:");
    EXPECT_EQ(is_correct_word_thread_speller("hello", rs->speller, nullptr), 1u);
    // The one hold is the rule speller's own, so releasing the rule speller releases the bundle
    // with it.
    EXPECT_EQ(rs->speller->ref_count, 1);
    free_rspeller(rs, 0);
  }
  stream_spec with;
  with.blacklist = "hell,1\n";
  rspeller* rs = spell_kit::read_bytes_with(rspeller_kit::stored(dir, with), [](FILE* f) { return read_rspeller(f); });
  ASSERT_NE(rs, nullptr);
  EXPECT_EQ(rs->has_blacklist, 1u);
  EXPECT_EQ(info(rs->blacklist, "hell"), "1");
  free_rspeller(rs, 0);
  EXPECT_TRUE(errors.empty());

  // Files: the header's second word, the tag, the version.
  std::vector<uint8_t> good = rspeller_kit::stored(dir, stream_spec{});
  std::vector<uint8_t> tag5 = good, version4 = good;
  // The tag is the first little-endian word, so the bytes 5, 0, 0, 0 read as 5. The version is the
  // second word, which is why the next change goes to byte 4.
  tag5[0] = 5, tag5[1] = tag5[2] = tag5[3] = 0;
  version4[4] = 4;
  struct row {
    std::string name, bytes, error;
  };
  // The three files fail at successive stages: the kind in the file header, the tag of the form,
  // and its version. Each must stop with exactly one report.
  for (const row& r : {row{"kind.rs", rspeller_kit::file_bytes(good, 5), "/kind.rs: unknown file type (5)"},
                       row{"tag.rs", rspeller_kit::file_bytes(tag5), "Incorrect file type (5)"},
                       row{"version.rs", rspeller_kit::file_bytes(version4), "Unknown format version (4)"}}) {
    errors.clear();
    std::string path = dir.write(r.name, r.bytes);
    EXPECT_EQ(load_rspeller(path.c_str()), nullptr) << r.name;
    ASSERT_EQ(errors.size(), 1u) << r.name;
    EXPECT_EQ(errors[0].first, 0u);
    // The scratch directory is known only at run time, so an expected text that starts with a
    // slash gets the directory put in front.
    std::string want = r.error[0] == '/' ? dir.path + r.error : r.error;
    EXPECT_EQ(errors[0].second, want);
  }
  errors.clear();
  EXPECT_EQ(load_rspeller(dir.file("none.rs").c_str()), nullptr);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].second, dir.file("none.rs") + ": cannot open file");
  rs = load_rspeller(dir.write("good.rs", rspeller_kit::file_bytes(good)).c_str());
  ASSERT_NE(rs, nullptr);
  free_rspeller(rs, 0);

  // Cut streams and a huge count inside a member: none, nothing leaked (ASan).
  for (size_t cut = 0; cut < good.size(); cut += good.size() / 37 + 1) {
    std::vector<uint8_t> part(good.begin(), good.begin() + cut);
    EXPECT_EQ(spell_kit::read_bytes_with(part, [](FILE* f) { return read_rspeller(f); }), nullptr) << cut;
  }
  // Starts behind the tag and version words, which have their own cases above, and stops while
  // four bytes still fit.
  for (size_t at = 8; at + 4 <= good.size(); at += good.size() / 29 + 1) {
    std::vector<uint8_t> huge = good;
    huge[at] = huge[at + 1] = huge[at + 2] = huge[at + 3] = 0xff;
    // No result is expected here: the overwritten word may be a count, which must fail, or plain
    // data, which may still load. Whatever comes back is released.
    free_rspeller(spell_kit::read_bytes_with(huge, [](FILE* f) { return read_rspeller(f); }), 0);
  }
}

// Makes an image of a live rule speller and maps it back through configuration lines and directly.
// The live record stays loaded to the end as the reference for what the mapped ones must answer.
TEST(Rspeller, MappedImages) {
  capture_errors errors;
  kit_files k;
  // var.cl serves as the blacklist here, which is why "hallo" is looked up in the mapped blacklist
  // below.
  rspeller* live = load_from_line_rspeller(
      "en: main.rs, SIMPLE_FREQ=freq.cl, BLACKLISTED_SUGG=var.cl, RESTRICT_WHITESPACE_TO_COMPOUND=1",
      k.dir_slash.c_str());
  ASSERT_NE(live, nullptr);
  rspeller_kit::imageable_tokenizers(live->speller->sp);
  // This buffer has to last for the whole test: its base address later gives the addresses outside
  // the file, and the heap rebuild reads the record straight from it.
  spell_kit::image_out out(1 << 20);
  ASSERT_NE(rspeller_kit::image(out, live), nullptr);
  std::string image((const char*)out.base(), out.used);
  // The second name has ".rs" in the middle, so it shows that the last ending decides how a file
  // is loaded.
  for (const char* name : {"kit.srs", "x.rs.srs"}) {
    k.dir.write(name, image);
    std::string line = std::string("en: ") + name;
    rspeller* mapped = load_from_line_rspeller(line.c_str(), k.dir_slash.c_str());
    ASSERT_NE(mapped, nullptr) << name << ": " << (errors.empty() ? "" : errors[0].second);
    // An owner of all one bits marks a record rebuilt over an image.
    EXPECT_EQ(mapped->owner, (uint32_t)-1);
    EXPECT_NE(mapped->mapping, nullptr);
    EXPECT_EQ(mapped->encoding, 5u);
    // The line has no restriction key: its 0 replaces the image's 1.
    EXPECT_EQ(mapped->restrict_whitespace, 0u);
    EXPECT_EQ(mapped->has_blacklist, 1u);
    EXPECT_EQ(info(mapped->simple_freq, "hello"), "40");
    EXPECT_EQ(info(mapped->variations, "colour"), "color:kolor");
    EXPECT_EQ(info(mapped->blacklist, "hallo"), "hello");
    for (const char* w : {"hello", "world", "son", "helo", "x"})
      EXPECT_EQ(is_correct_word_thread_speller(w, mapped->speller, nullptr),
                is_correct_word_thread_speller(w, live->speller, nullptr))
          << w;
    free_rspeller(mapped, 0);
  }
  rspeller* direct = get_mmap_rspeller_with_plmr(k.dir.file("kit.srs").c_str());
  ASSERT_NE(direct, nullptr);
  // No configuration line is involved here, so the image keeps its own restriction of 1.
  EXPECT_EQ(direct->restrict_whitespace, 1u);
  // The mapped rule speller corrects as the live one does.
  rspeller_state* st = new_rspeller_state();
  rspeller_scratch* sc = new_rspeller_scratch();
  rspeller_options options{0, 0, 0, 0, 1, 0};
  // Flattens a result into one string, so that alternatives, their scores and their order are
  // compared at once. One group with the alternative "hello" at score 2 and no unknown words reads
  // "hello=2;0".
  auto corrected = [&](rspeller* rs, const char* text) {
    correct_text_rspeller(st, text, rs, &options, sc);
    std::string out;
    for (uint32_t g = 0; g < st->group_count; g++)
      for (int32_t a = 0; a < get_int_array(st->alt_count, g); a++)
        out += std::string(get_d_strings_2d(st->alt_text, g, (uint32_t)a)) + "=" +
               std::to_string(get_int_array_2d(st->alt_score, g, (uint32_t)a)) + ";";
    return out + std::to_string(st->unknown_count);
  };
  for (const char* text : {"helo wrld", "hallo son", "wor ld colour", "sn hello"}) {
    std::string want = corrected(live, text);
    // A bare "0" means no alternatives and no unknown words. Ruling it out keeps the next
    // comparison from passing on two empty results.
    EXPECT_NE(want, "0") << text;
    EXPECT_EQ(corrected(direct, text), want) << text;
  }
  free_rspeller_state(st, 0);
  free_rspeller_scratch(sc, 0);
  free_rspeller(direct, 0);
  EXPECT_TRUE(errors.empty()) << errors[0].second;

  // A bare bundle image: a rule speller around it, encoding 3, no classifiers.
  thread_speller* bundle = live->speller;
  spell_kit::image_out bout(1 << 20);
  // The bundle is borrowed from the live record and is not released separately.
  ASSERT_NE(rspeller_kit::bundle_image(bout, bundle), nullptr);
  k.dir.write("x.ss", std::string((const char*)bout.base(), bout.used));
  rspeller* around = load_from_line_rspeller("en: x.ss", k.dir_slash.c_str());
  ASSERT_NE(around, nullptr) << (errors.empty() ? "" : errors[0].second);
  EXPECT_EQ(around->encoding, 3u);
  EXPECT_EQ(around->speller->owner, (uint32_t)-1);
  EXPECT_EQ(around->variations, nullptr);
  EXPECT_EQ(around->simple_freq, nullptr);
  EXPECT_EQ(is_correct_word_thread_speller("hello", around->speller, nullptr), 1u);
  free_rspeller(around, 0);
  // Lists from the line go into the rebuilt bundle and are released with it (ASan: nothing leaks).
  k.dir.write("predef.txt", "helo,hello\n");
  for (const char* line : {"en: x.ss, PREDEFINED=predef.txt, USER_DIC=words.txt", "en: kit.srs, PREDEFINED=predef.txt"}) {
    around = load_from_line_rspeller(line, k.dir_slash.c_str());
    ASSERT_NE(around, nullptr) << line;
    EXPECT_EQ(info(around->speller->corrections, "helo"), "hello");
    // Only the first of the two lines names the user list, so the word is checked for that one
    // alone.
    if (strstr(line, "USER_DIC")) {
      EXPECT_EQ(is_correct_word_thread_speller("qqword", around->speller, nullptr), 1u);
    }
    free_rspeller(around, 0);
  }

  // Addresses outside the file, cut files: none with a report, nothing leaked.
  for (size_t offset = offsetof(rspeller, speller); offset <= offsetof(rspeller, blacklist); offset += 8) {
    if (offset == offsetof(rspeller, has_blacklist)) continue;
    std::string bad = image;
    // 4096 bytes past the end of the image is an address that no valid pointer in it can have.
    uint64_t outside = (uint64_t)(uintptr_t)out.base() + out.used + 4096;
    memcpy(&bad[offset], &outside, 8);
    errors.clear();
    EXPECT_EQ(get_mmap_rspeller_with_plmr(k.dir.write("bad.srs", bad).c_str()), nullptr) << offset;
    EXPECT_FALSE(errors.empty()) << offset;
  }
  // Covers an empty file, one that ends after 100 bytes, and one that loses its second half.
  for (size_t cut : {(size_t)0, (size_t)100, image.size() / 2}) {
    errors.clear();
    EXPECT_EQ(get_mmap_rspeller_with_plmr(k.dir.write("cut.srs", image.substr(0, cut)).c_str()), nullptr) << cut;
    EXPECT_FALSE(errors.empty()) << cut;
  }
  errors.clear();
  EXPECT_EQ(get_mmap_rspeller_with_plmr(k.dir.file("none.srs").c_str()), nullptr);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].second, k.dir.file("none.srs") + ": cannot open file");

  // A record rebuilt on the heap from the image at its own address.
  rspeller* heap = offset_pointers_rspeller_with_plmr((rspeller*)out.base(), 0, 1, nullptr);
  ASSERT_NE(heap, nullptr);
  EXPECT_EQ(info(heap->simple_freq, "world"), "3");
  EXPECT_EQ(is_correct_word_thread_speller("son", heap->speller, nullptr), 1u);
  free_rspeller(heap, 0);
  free_rspeller(live, 0);
}

// A term counts only when it matches a whole entry with the given separator, and the answers must
// be the same with and without a scratch pool.
TEST(Rspeller, HasTermClassifier) {
  scratch_dir dir;
  classifier* c = rspeller_kit::kit_classifier(dir, "new/york,1\nboston,2\n");
  scratch_pool* pool = new_scratch_pool();
  // The cast gives both list elements the same type, which the braced list needs for its own type
  // to be deduced.
  for (scratch_pool* p : {pool, (scratch_pool*)nullptr}) {
    EXPECT_NE(has_term_classifier("new/york", '/', c, p), 0u);
    EXPECT_NE(has_term_classifier("boston", '/', c, p), 0u);
    // "new" is just the first part of an entry, and the next term joins the parts with a space
    // instead of the separator. Neither may be found.
    EXPECT_EQ(has_term_classifier("new", '/', c, p), 0u);
    EXPECT_EQ(has_term_classifier("new york", '/', c, p), 0u);
    EXPECT_EQ(has_term_classifier(nullptr, '/', c, p), 0u);
  }
  EXPECT_EQ(has_term_classifier("boston", '/', nullptr, pool), 0u);
  release_scratch_pool(pool, 0);
  release_classifier(c, 0);
}

}  // namespace
