/*
 * Exercises the file conversions and the automaton re-encoding, comparing them with texts
 * converted by jp_iconv::convert or spelled out as bytes. Most operations are fetched by number
 * through slot_fn and cast to the function types below; map_fso_chmap is also called directly.
 * File cases mostly go through run, which feeds bytes in and hands back the result code with the
 * output. Tests that expect reports keep a capture_errors alive and empty it with taken, so a
 * comparison sees the reports made since the last one. Automaton tests build a small input,
 * re-encode it, then compare words or walk the transitions.
 */
#include "encoding/chmap/chmap_file.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "chmap_iconv_tables.h"
#include "entry_fixture.h"
#include "encoding/chmap/chmap.h"
#include "encoding/chmap/chmap_test_util.h"
#include "containers/hash/hash_string.h"
#include "automata/fsobject/fso_edit.h"
#include "automata/fsobject/fso_test_util.h"
#include "base/dstrings/d_ustring.h"
#include "base/encoding/encoding.h"
#include "scoped_env.h"
#include "scratch_dir.h"
#include "stream_bytes.h"
#include "test_support.h"

namespace {

using namespace chmap_test;

using file_fn = int32_t (*)(FILE*, FILE*, uint32_t, const chmap*);
using map_file_fn = int32_t (*)(FILE*, FILE*, uint32_t, uint32_t, const chmap*);
using map_fso_fn = fsobject* (*)(fsobject*, hash_string*, uint32_t, uint32_t, const chmap*);

// A failed conversion is recorded by EXPECT_TRUE and the test runs on with whatever out holds.
// ASSERT_TRUE would not compile here, since it returns without a value from a function that
// returns a string.
std::string iconv_to(const char* to, const char* from, const std::string& in) {
  std::string out;
  EXPECT_TRUE(jp_iconv::convert(to, from, in, &out)) << from << " -> " << to;
  return out;
}

// Runs a file operation from input bytes; returns (result, output bytes).
template <typename Op>
std::pair<int32_t, std::string> run(Op op, const std::string& input) {
  // The operation takes the output stream first and the input second, the order of the functions
  // under test; the lambdas passed in must keep it.
  FILE* in = stream_with_text(input);
  FILE* out = tmpfile();
  int32_t r = op(out, in);
  // After writing, the position stands at the end of the file, and C requires a repositioning
  // between writing and reading one stream. Without it there would be nothing to read back.
  rewind(out);
  std::string bytes = read_rest(out);
  fclose(in);
  fclose(out);
  return {r, bytes};
}

// Names starting with a dot are skipped, which covers the "." and ".." that readdir delivers, so a
// directory with nothing left in it counts 0.
int32_t files_in(const std::string& dir) {
  DIR* d = opendir(dir.c_str());
  int32_t n = 0;
  while (dirent* e = readdir(d))
    if (e->d_name[0] != '.') n++;
  closedir(d);
  return n;
}

// Two lines of CP1251 bytes, each closed by a newline, 25 bytes in all. Escapes keep them
// independent of the encoding of the source text.
const char CYRILLIC[] = "\xcf\xf0\xe8\xe2\xe5\xf2, \xec\xe8\xf0!\n\xc4\xee \xf1\xe2\xe8\xe4\xe0\xed\xe8\xff\n";

using reports = std::vector<std::pair<uint32_t, std::string>>;

// Copies the reports as (code, text) pairs and then clears the capture, so what one step reported
// cannot satisfy or spoil the comparison of the next.
reports taken(capture_errors& errors) {
  reports out;
  for (size_t i = 0; i < errors.size(); i++) out.push_back(errors[i]);
  errors.clear();
  return out;
}

// Converts in both directions between CP1251 (id 11) and 16-bit units, then tries the ways to stop
// early: a byte that cannot be decoded, an empty input, a target without a table and a line
// starting with 0.
TEST(ChmapFile, SixteenBitFilesBothWays) {
  capture_errors errors;
  file_fn touni16 = slot_fn<file_fn>(88), fromuni16 = slot_fn<file_fn>(90);
  chmap* cm = iconv_chmap();
  std::string utf16 = iconv_to("UTF-16BE", "CP1251", CYRILLIC);
  auto [r, units] = run([&](FILE* o, FILE* i) { return touni16(o, i, 11, cm); }, CYRILLIC);
  EXPECT_EQ(r, 1);
  EXPECT_EQ(units, utf16);
  // Starts from the iconv text, not from the units made above, so a wrong decode cannot be
  // cancelled out by a matching wrong encode.
  auto [r2, back] = run([&](FILE* o, FILE* i) { return fromuni16(o, i, 11, cm); }, utf16);
  EXPECT_EQ(r2, 1);
  EXPECT_EQ(back, CYRILLIC);
  // CP1252: the line holding 0x81 stops the conversion; the lines before it stay written.
  auto [r3, part] = run([&](FILE* o, FILE* i) { return touni16(o, i, ENCODING_CP1252, cm); }, "ab\ncd\x81\nef\n");
  EXPECT_EQ(r3, 0);
  // "ab\n" is three units, so six bytes with the high byte first. The length is given because a
  // string built from a plain pointer would end at the first 0 byte. Nothing of "cd" appears,
  // although it precedes the bad byte: a line is written whole or not at all.
  EXPECT_EQ(part, std::string("\0a\0b\0\n", 6));
  EXPECT_EQ(taken(errors),
            (reports{{0, "Line 2 of the input cannot be converted from encoding 'cp1252'; the lines before it were written"}}));
  // An empty input fails without a report; an extra one would show in the next comparison of
  // taken, which expects a single entry.
  EXPECT_EQ(run([&](FILE* o, FILE* i) { return touni16(o, i, 11, cm); }, "").first, 0);
  // ascii is no target: nothing written.
  auto [r4, none] = run([&](FILE* o, FILE* i) { return fromuni16(o, i, ENCODING_ASCII, cm); }, utf16);
  EXPECT_EQ(r4, 0);
  EXPECT_EQ(none, "");
  EXPECT_EQ(taken(errors), (reports{{0, "No character map converts into encoding 'ascii' (id 1)"}}));
  // Reading stops at a line starting with a 0 unit.
  auto [r5, cut] = run([&](FILE* o, FILE* i) { return fromuni16(o, i, 11, cm); },
                       std::string("\0a\0\n\0\0\0b\0\n", 10));
  // The ten bytes are five units: a, newline, 0, b, newline. The second line starts with the 0
  // unit, so only "a\n" is encoded, and one encoded line is enough for a result of 1.
  EXPECT_EQ(r5, 1);
  EXPECT_EQ(cut, "a\n");
  EXPECT_TRUE(errors.empty());
}

TEST(ChmapFile, Utf8FilesThroughTemporaryFilesLeaveNoneBehind) {
  capture_errors errors;
  // One directory serves as TMPDIR and the other as the working directory, so a leftover file is
  // found whichever of the two it was made in.
  scratch_dir tmp, cwd;
  scoped_env env("TMPDIR", tmp.path.c_str());
  char old[4096];
  // The old directory must be known before changing away from it; the ASSERT leaves the test while
  // the process is still where it started.
  ASSERT_NE(getcwd(old, sizeof old), nullptr);
  ASSERT_EQ(chdir(cwd.path.c_str()), 0);
  chmap* cm = iconv_chmap();
  file_fn toutf8 = slot_fn<file_fn>(89), fromutf8 = slot_fn<file_fn>(91);
  std::string utf8 = iconv_to("UTF-8", "CP1251", CYRILLIC);
  auto [r, out] = run([&](FILE* o, FILE* i) { return toutf8(o, i, 11, cm); }, CYRILLIC);
  EXPECT_EQ(r, 1);
  EXPECT_EQ(out, utf8);
  auto [r2, empty] = run([&](FILE* o, FILE* i) { return toutf8(o, i, 11, cm); }, "");
  EXPECT_EQ(r2, 0);
  EXPECT_EQ(empty, "");
  auto [r3, koi] = run([&](FILE* o, FILE* i) { return fromutf8(o, i, ENCODING_KOI8R, cm); }, utf8);
  EXPECT_EQ(r3, 1);
  EXPECT_EQ(koi, iconv_to("KOI8-R", "UTF-8", utf8));
  // An empty input gives 0 in this direction too, and again without a report, as the count of one
  // further down confirms.
  EXPECT_EQ(run([&](FILE* o, FILE* i) { return fromutf8(o, i, ENCODING_KOI8R, cm); }, "").first, 0);
  // A failing decode also cleans up.
  EXPECT_EQ(run([&](FILE* o, FILE* i) { return toutf8(o, i, ENCODING_CP1252, cm); }, "a\x81\n").first, 0);
  // The one report belongs to the CP1252 decode of 0x81. Only the count matters here; the wording
  // is compared in the next test.
  EXPECT_EQ(taken(errors).size(), 1u);
  // Counted after all the runs, so the successful, the empty and the failing conversions are
  // covered together.
  EXPECT_EQ(files_in(tmp.path), 0);
  EXPECT_EQ(files_in(cwd.path), 0);  // no "tmp_ucs"
  // Goes back before the scratch directories leave scope, so the process does not stay in a
  // directory about to go, and later tests start where this one did.
  ASSERT_EQ(chdir(old), 0);
  EXPECT_TRUE(errors.empty());
}

// The two line-by-line decoders agree: a line that fails stops the conversion
// with its number reported, and the lines before it are written (the caller's
// stream cannot take back what was written before the failure showed).
TEST(ChmapFile, ALineThatFailsStopsBothDecodersAlike) {
  capture_errors errors;
  chmap* cm = iconv_chmap();
  file_fn touni16 = slot_fn<file_fn>(88), toutf8 = slot_fn<file_fn>(89);
  const std::string text = "ab\n\xe9t\xe9\ncd\x81\nef\n";
  auto [r16, units] = run([&](FILE* o, FILE* i) { return touni16(o, i, ENCODING_CP1252, cm); }, text);
  auto [r8, utf8] = run([&](FILE* o, FILE* i) { return toutf8(o, i, ENCODING_CP1252, cm); }, text);
  EXPECT_EQ(r16, 0);
  EXPECT_EQ(r8, 0);
  // Two lines survive: 3 and 4 units, so 14 bytes here. In UTF-8 the same text takes 9 bytes,
  // because each 0xE9 becomes two.
  EXPECT_EQ(units, iconv_to("UTF-16BE", "CP1252", "ab\n\xe9t\xe9\n"));
  EXPECT_EQ(utf8, iconv_to("UTF-8", "CP1252", "ab\n\xe9t\xe9\n"));
  const std::string line3 = "Line 3 of the input cannot be converted from encoding 'cp1252'; the lines before it were written";
  EXPECT_EQ(taken(errors), (reports{{0, line3}, {0, line3}}));
}

// An encoding a conversion cannot serve is reported once, with the cause,
// before anything is read or written, by every conversion of texts and files.
TEST(ChmapConversions, AnEncodingThatCannotBeServedIsReportedOnce) {
  capture_errors errors;
  chmap* cm = iconv_chmap();
  // Differs from a null map: the set is there but its slots are null, which leads to the "has no
  // table" reports instead of "No character map given".
  chmap empty{};  // a character map holding no table
  const std::string unknown_from = "No character map converts from encoding 'xx' (id 200)";
  const std::string unknown_into = "No character map converts into encoding 'xx' (id 200)";
  const std::string no_table = "The character map has no table for encoding 'cp1251' (id 11)";
  d_string_holder out;
  d_ustring* units = new_d_ustring(16);
  // The 0 at the end is needed, since fromuni16 is given no length.
  const uint16_t ab[] = {'a', 'b', 0};
  // The call is stored and run only in the loop below, so the reports can be taken straight after
  // each case; what names the case when it fails.
  struct conversion_case {
    const char* what;
    std::function<int32_t()> call;
    std::string report;
  };
  using map_fn = int32_t (*)(d_string*, const char*, uint32_t, uint32_t, const chmap*);
  using touni_fn = int32_t (*)(d_ustring*, const char*, uint32_t, uint32_t, const chmap*);
  using fromuni_fn = int32_t (*)(d_string*, const uint16_t*, uint32_t, const chmap*);
  // This slot takes the target before the source: ENCODING_UTF8, 200 converts from id 200, and
  // 200, ENCODING_UTF8 converts into it.
  map_fn map = slot_fn<map_fn>(80);
  touni_fn touni16 = slot_fn<touni_fn>(93);
  fromuni_fn fromuni16 = slot_fn<fromuni_fn>(1853);
  file_fn touni16_file = slot_fn<file_fn>(88), toutf8_file = slot_fn<file_fn>(89),
          fromuni16_file = slot_fn<file_fn>(90), fromutf8_file = slot_fn<file_fn>(91);
  map_file_fn map_file = slot_fn<map_file_fn>(92);
  // Keeps only the result code. The input is not empty, because an empty one could give 0 for a
  // reason that has nothing to do with the encoding.
  auto file = [](auto op) { return run(op, "ab\n").first; };
  const std::vector<conversion_case> cases = {
      {"text from an unknown id", [&] { return map(out.s, "ab", ENCODING_UTF8, 200, cm); }, unknown_from},
      {"text into an unknown id", [&] { return map(out.s, "ab", 200, ENCODING_UTF8, cm); }, unknown_into},
      {"text from a missing table", [&] { return map(out.s, "ab", ENCODING_UTF8, 11, &empty); }, no_table},
      {"text without a map", [&] { return map(out.s, "ab", ENCODING_UTF8, 11, nullptr); },
       "No character map given to convert from encoding 'cp1251' into 'utf8'"},
      {"text between Japanese encodings without their table",
       [&] { return map(out.s, "ab", ENCODING_SJIS, ENCODING_EUCJP, &empty); },
       "The character map has no table from encoding 'eucjp' into 'sjis'"},
      {"units from an unknown id", [&] { return touni16(units, "ab", 0, 200, cm); }, unknown_from},
      {"units from a missing table", [&] { return touni16(units, "ab", 0, 11, &empty); }, no_table},
      {"units without a map", [&] { return touni16(units, "ab", 0, 11, nullptr); },
       "No character map given to convert from encoding 'cp1251' (id 11)"},
      {"units into an unknown id", [&] { return fromuni16(out.s, ab, 200, cm); }, unknown_into},
      {"units into a missing table", [&] { return fromuni16(out.s, ab, 11, &empty); }, no_table},
      {"file to units", [&] { return file([&](FILE* o, FILE* i) { return touni16_file(o, i, 200, cm); }); },
       unknown_from},
      {"file to UTF-8", [&] { return file([&](FILE* o, FILE* i) { return toutf8_file(o, i, 11, &empty); }); },
       no_table},
      {"file from units", [&] { return file([&](FILE* o, FILE* i) { return fromuni16_file(o, i, 200, cm); }); },
       unknown_into},
      {"file from UTF-8", [&] { return file([&](FILE* o, FILE* i) { return fromutf8_file(o, i, 11, &empty); }); },
       no_table},
      {"whole file", [&] { return file([&](FILE* o, FILE* i) { return map_file(o, i, ENCODING_UTF8, 200, cm); }); },
       unknown_from},
  };
  for (const conversion_case& c : cases) {
    EXPECT_EQ(c.call(), 0) << c.what;
    // Comparing with a list of exactly one entry fails both when the report is missing and when it
    // is made twice.
    EXPECT_EQ(taken(errors), (reports{{0, c.report}})) << c.what;
  }
  free_d_ustring(units);
}

TEST(ChmapFile, WholeFilesConvertWhatTheStreamDelivers) {
  capture_errors errors;
  map_file_fn map_file = slot_fn<map_file_fn>(92);
  chmap* cm = iconv_chmap();
  std::string text;
  // 400 copies of 25 bytes make 10000 bytes.
  for (int i = 0; i < 400; i++) text += CYRILLIC;
  std::string utf8 = iconv_to("UTF-8", "CP1251", text);
  // From a pipe, whose status has no size.
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  // All the text is written before anything reads the pipe, so it has to fit the pipe's buffer,
  // commonly 65536 bytes on Linux; a larger write would block for ever.
  ASSERT_LT(text.size(), 60000u);
  ASSERT_EQ(write(fds[1], text.data(), text.size()), (ssize_t)text.size());
  // The reader meets the end of the input only once the write end is closed; left open, reading to
  // the end would wait for ever.
  close(fds[1]);
  // The stream takes over the descriptor, so fclose(in) closes the read end as well.
  FILE* in = fdopen(fds[0], "rb");
  FILE* out = tmpfile();
  EXPECT_EQ(map_file(out, in, ENCODING_UTF8, 11, cm), 1);
  rewind(out);
  EXPECT_EQ(read_rest(out), utf8);
  fclose(in);
  fclose(out);
  // From an advanced stream: the rest of it.
  auto [r, rest] = run(
      [&](FILE* o, FILE* i) {
        // CP1251 has one byte per character, so position 4 falls between two characters and the
        // expected text is simply the conversion of text.substr(4).
        fseek(i, 4, SEEK_SET);
        return map_file(o, i, ENCODING_UTF8, 11, cm);
      },
      text);
  EXPECT_EQ(r, 1);
  EXPECT_EQ(rest, iconv_to("UTF-8", "CP1251", text.substr(4)));
  // Latin-1 needs no chmap; an empty input gives 1 and nothing.
  EXPECT_EQ(run([&](FILE* o, FILE* i) { return map_file(o, i, ENCODING_UTF8, 3, nullptr); }, "\xe9t\xe9"),
            std::make_pair(1, std::string("\xc3\xa9t\xc3\xa9")));
  // With no input the missing map does not matter; the same call with "abc" fails and makes the
  // only report.
  EXPECT_EQ(run([&](FILE* o, FILE* i) { return map_file(o, i, ENCODING_UTF8, 11, nullptr); }, ""),
            std::make_pair(1, std::string()));
  EXPECT_EQ(run([&](FILE* o, FILE* i) { return map_file(o, i, ENCODING_UTF8, 11, nullptr); }, "abc").first, 0);
  EXPECT_EQ(taken(errors), (reports{{0, "No character map given to convert from encoding 'cp1251' into 'utf8'"}}));
  // Between Japanese encodings the output ends at its first NUL byte; elsewhere it keeps them.
  std::string euc = std::string("\xb0\xa1x\0y", 5);
  std::string sjis;
  ASSERT_TRUE(jp_iconv::convert("SHIFT_JIS", "EUC-JP", "\xb0\xa1x", &sjis));
  EXPECT_EQ(run([&](FILE* o, FILE* i) { return map_file(o, i, ENCODING_SJIS, ENCODING_EUCJP, cm); }, euc),
            std::make_pair(1, sjis));
  EXPECT_EQ(run([&](FILE* o, FILE* i) { return map_file(o, i, ENCODING_UTF8, 11, cm); }, std::string("a\0b", 3)),
            std::make_pair(1, std::string("a\0b", 3)));
}

using fso_test::letters;
using fso_test::words_fso;
using qbfs_test::words_of;

TEST(ChmapFso, CodePageWordsReencodedAsIconvConvertsThem) {
  letters l;
  // The word with value 2 is the beginning of the word with value 3, so acceptance in the middle
  // of a path has to survive the re-encoding.
  std::map<std::string, uint32_t> words = {
      {"\xcf\xf0\xe8\xe2\xe5\xf2", 1}, {"\xec\xe8\xf0", 2}, {"\xec\xe8\xf0\xee\xe2\xee\xe9", 3},
      {"abc", 4},                      {"\xc0\xff", 5},     {"\xb9 7", 6}};
  fsobject* in = words_fso(l.a, words);
  // Here the source id comes before the target id, the reverse of map_file.
  fsobject* out = slot_fn<map_fso_fn>(87)(in, nullptr, 11, ENCODING_UTF8, iconv_chmap());
  ASSERT_NE(out, nullptr);
  std::map<std::string, uint32_t> expected;
  // Only the words change; each keeps its value, which is the type of the state it ends in.
  for (const auto& [w, v] : words) expected[iconv_to("UTF-8", "CP1251", w)] = v;
  EXPECT_EQ(words_of(out), expected);
  EXPECT_EQ(words_of(in), words);  // the input is unchanged
  fso_test::release(out);
  fso_test::release(in);
}

TEST(ChmapFso, AlternativesZeroLabelsAndTheEmptyWord) {
  letters l;
  fsobject* in = words_fso(l.a, {{"ab", 1}, {"ca", 2}, {std::string("x\0y", 3), 3}, {"q", 4}});
  in->setStateType(in, 0, 9);  // "" accepted
  hash_string* table = new_hash_string(16, 1);
  set_svalue_hash_string(table, "a", "aA");
  // Without a map the bytes stay as they are, so only the alternatives change the words: a stands
  // for a and A, and "ab" gives "ab" and "Ab", both with value 1.
  fsobject* out = map_fso_chmap(in, table, 3, 3, nullptr);
  ASSERT_NE(out, nullptr);
  // "x\0y" is missing because its 0 label gets no path, which cuts the word in two. The empty word
  // keeps the type 9 of state 0.
  EXPECT_EQ(words_of(out),
            (std::map<std::string, uint32_t>{{"", 9}, {"ab", 1}, {"Ab", 1}, {"ca", 2}, {"cA", 2}, {"q", 4}}));
  fso_test::release(out);
  free_hash_string(table);
  fso_test::release(in);
  // A byte that re-encodes to nothing (a CP1252 hole) keeps its byte.
  in = words_fso(l.a, {{"\x81z", 1}, {"\xe9", 2}});
  out = map_fso_chmap(in, nullptr, ENCODING_CP1252, ENCODING_UTF8, iconv_chmap());
  ASSERT_NE(out, nullptr);
  // 0x81 stays one transition while 0xE9 becomes two, 0xC3 and 0xA9.
  EXPECT_EQ(words_of(out), (std::map<std::string, uint32_t>{{"\x81z", 1}, {"\xc3\xa9", 2}}));
  fso_test::release(out);
  fso_test::release(in);
}

// Re-encodes a single transition with two bands, 0xE9 and x, into a path of two transitions, and
// walks that path to see what the second band carries.
TEST(ChmapFso, OtherBandsRideTheFirstByteOfAPath) {
  letters l;
  alph_o* bands[2] = {l.a, l.a};
  fsobject* in = new_fso_from_alphs(2, bands, 1);
  in->addState(in);
  in->addState(in);
  uint32_t labels[2] = {0xE9, 'x'};
  in->addTrans(in, 0, labels, 1);
  in->setStateType(in, 1, 7);
  fsobject* out = map_fso_chmap(in, nullptr, ENCODING_CP1252, ENCODING_UTF8, iconv_chmap());
  ASSERT_NE(out, nullptr);
  // The builder gives band 1 this symbol when a path needs a second transition, as the two bytes
  // of 0xE9 do here.
  uint32_t eps = get_epsilon_fso(out, 1);
  EXPECT_NE(eps, 100000000u);
  // 0 -[C3 x]-> s -[A9 eps]-> t (7)
  fso_iter* it = out->getTransX(out);
  std::vector<uint32_t> got(2);
  ASSERT_NE(out->firstTransX(out, it, 0), nullptr);
  out->labelsX(out, got.data(), it);
  EXPECT_EQ(got, (std::vector<uint32_t>{0xC3, 'x'}));
  // The next state is read from the iterator and not assumed, since determinizing and minimizing
  // may number the states anew.
  uint32_t s = out->arrStateX(out, it);
  ASSERT_NE(out->firstTransX(out, it, s), nullptr);
  out->labelsX(out, got.data(), it);
  EXPECT_EQ(got, (std::vector<uint32_t>{0xA9, eps}));
  // The type 7 must arrive at the end of the path, not at the state between the two bytes.
  EXPECT_EQ(out->stateType(out, out->arrStateX(out, it)), 7u);
  out->freeTransX(out, it);
  fso_test::release(out);
  fso_test::release(in);
}

}  // namespace
