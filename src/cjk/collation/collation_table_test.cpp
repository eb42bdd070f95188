// Collation weights from the standard weights file and from the binary form,
// and the comparison against perl's Unicode::Collate over the same weights.
#include "cjk/collation/collation_table.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <unistd.h>

#include <random>
#include <string>
#include <vector>

#include "entry_fixture.h"
#include "base/array/int_array.h"
#include "scratch_dir.h"
#include "stream_bytes.h"
#include "test_support.h"

namespace {

// Checks the collation weights twice: against a small weights file written into a scratch
// directory, and against perl over the full standard weights. The first test builds a table from
// text, compares known pairs, writes the table out in its binary form, loads that again and
// expects the same answers, then feeds in damaged binaries. The second sends random word pairs
// through both comparisons and counts the differences. Captured errors are checked throughout, so
// an unexpected message also fails a test.
typedef collation_holder* (*path_fn)(const char*);
typedef void (*free_fn)(collation_holder*);
typedef int32_t (*compare_fn)(const char*, const char*, collation_holder*);

const char* ALLKEYS = "/usr/share/perl/5.36.0/Unicode/Collate/allkeys.txt";

// A small weights file: a, b and c with their case forms, l with a contraction
// line after it, and a letter of two elements.
const char* WEIGHTS =
    "@version 9.0.0\n"
    "\n"
    "0061  ; [.1C47.0020.0002] # LATIN SMALL LETTER A\n"
    "0041  ; [.1C47.0020.0008] # LATIN CAPITAL LETTER A\n"
    "0062  ; [.1C60.0020.0002] # b\n"
    "0063  ; [.1C7A.0020.0002]\n"
    "006C  ; [.1D77.0020.0002] # l\n"
    "006C 00B7 ; [.1D77.0020.0002][.0000.0111.0002] # contraction\n"
    "00E4  ; [.1C47.0020.0002][.0000.002B.0002] # a with diaeresis\n"
    "002D  ; [*020D.0020.0002] # hyphen\n"
    "0030  ; no element\n"
    "00031 ; [.1C3D.0020.0002]\n";

// The binary form of a table, as a test writes it.
std::string binary_form(const collation_table* t, uint32_t fourth) {
  // Six words make a header of 24 bytes; the extra size is the last of them, at bytes 20 to 23.
  // The tests below patch the file by these offsets.
  std::vector<uint8_t> b = le_words({0, COLLATION_MARK, COLLATION_MARK, fourth, t->entries, t->extra_size});
  auto words = [&](const int_array* a, uint32_t n) {
    std::vector<uint32_t> v(n);
    for (uint32_t i = 0; i < n; i++) v[i] = (uint32_t)get_int_array(a, i);
    std::vector<uint8_t> w = le_words(v);
    b.insert(b.end(), w.begin(), w.end());
  };
  // The arrays must follow in this order, as they carry no marks of their own. Only the first
  // 65535 element counts go out, although the array has 70000 entries.
  words(t->element_counts, COLLATION_CODE_POINTS);
  words(t->first_weights, 3 * COLLATION_CODE_POINTS);
  words(t->extra_offsets, COLLATION_CODE_POINTS);
  words(t->extra_weights, t->extra_size);
  return std::string(b.begin(), b.end());
}

TEST(CollationTable, BuiltFromWeightsAndCompared) {
  capture_errors errors;
  scratch_dir dir;
  collation_holder* h = slot_fn<path_fn>(3303)(dir.write("w.txt", WEIGHTS).c_str());
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->zero, 0u);
  const collation_table* t = h->table;
  EXPECT_EQ(t->entries, 7u);  // the contraction, the line without element and the 5-digit one are skipped
  // Code point 0x6C owns indexes 324 to 326: primary, secondary, tertiary. The contraction line
  // after it must not replace them or raise its element count.
  EXPECT_EQ(get_int_array(t->first_weights, 3 * 0x6C), 0x1D77);
  EXPECT_EQ(get_int_array(t->first_weights, 3 * 0x6C + 1), 0x20);
  EXPECT_EQ(get_int_array(t->element_counts, 0x6C), 1);
  EXPECT_EQ(get_int_array(t->element_counts, 0xE4), 2);
  // The asterisk in "[*020D" is passed over like the dot, so the hyphen keeps its primary weight.
  EXPECT_EQ(get_int_array(t->first_weights, 3 * 0x2D), 0x20D);
  // Only 00E4 has a second element, and its three weights make up the whole extra list.
  EXPECT_EQ(t->extra_size, 3u);
  compare_fn compare = slot_fn<compare_fn>(3314);
  // "ab" against "\xE4" "b": the primaries agree, because the second element of 0xE4 has primary
  // 0. The secondaries then run 20, 20 against 20, 2B, 20, so "ab" sorts first.
  const struct {
    const char *p, *q;
    int32_t sign;
  } cases[] = {
      {"ab", "ab", 0},   {"ab", "abc", -1},  {"abc", "ab", 1},   {"b", "a", 1},
      {"aB", "a", 0},    // B has no weights here: ignorable
      {"ab", "Ab", -1},  // tertiary difference, decided last
      {"Ab", "ac", -1},  // the primary decides before the tertiary
      {"ab", "\xE4" "b", -1},  // secondary difference of the second element
      {"\xE4" "b", "ac", -1},
      {"", "a", -1},     {"", "", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(compare(c.p, c.q, h), c.sign) << c.p << " / " << c.q;

  // The binary form loads alike; a wrong fourth word gives none.
  collation_holder* loaded = slot_fn<path_fn>(3305)(dir.write("w.bin", binary_form(t, COLLATION_TABLE_WORD)).c_str());
  ASSERT_NE(loaded, nullptr);
  for (const auto& c : cases) EXPECT_EQ(compare(c.p, c.q, loaded), c.sign) << c.p << " / " << c.q;
  // Writing both tables out and comparing the bytes covers the counts and all four arrays at once.
  EXPECT_EQ(binary_form(loaded->table, COLLATION_TABLE_WORD), binary_form(t, COLLATION_TABLE_WORD));
  slot_fn<free_fn>(3294)(loaded);
  EXPECT_TRUE(errors.empty());

  std::string good = binary_form(t, COLLATION_TABLE_WORD);
  std::string huge_extra = good;
  // The extra size is little-endian, so 3 becomes 0x7F0000FF, far more weights than the file
  // holds. The loader has to refuse it.
  huge_extra[20] = '\xFF';
  huge_extra[23] = '\x7F';
  const struct {
    const char* what;
    std::string bytes;
    const char* why;
  } bad[] = {
      {"fourth word", binary_form(t, 234378), ": incorrect file type"},
      {"mark", good.substr(0, 4) + std::string("\x44\x1E\x01\x01", 4) + good.substr(8), ": incorrect file type"},
      {"cut body", good.substr(0, good.size() - 2), ": file ends early"},
      {"extra size past the file", huge_extra, ": file ends early"},
      {"empty", "", ": empty file"},
  };
  // Each damaged file must give null and exactly one message, made of the path and the reason. The
  // list is cleared first so that messages don't carry over.
  for (const auto& c : bad) {
    errors.clear();
    const std::string path = dir.write("bad.bin", c.bytes);
    EXPECT_EQ(load_collation_table(path.c_str()), nullptr) << c.what;
    ASSERT_EQ(errors.size(), 1u) << c.what;
    EXPECT_EQ(errors[0], std::make_pair(0u, path + c.why)) << c.what;
  }
  // An extra offset past the list counts as no further element.
  std::string past = good;
  // The extra offsets come after the header, 65535 counts and 196605 first weights, which puts the
  // word of 0xE4 at byte 24 + 4 * 262368 = 1049496.
  size_t offset_of_e4 = 24 + 4 * (COLLATION_CODE_POINTS + 3 * COLLATION_CODE_POINTS + 0xE4);
  past[offset_of_e4] = 9;
  errors.clear();
  loaded = load_collation_table(dir.write("past.bin", past).c_str());
  ASSERT_NE(loaded, nullptr);
  // Without its second element 0xE4 has the same weights as a, so the pair that gave -1 above is
  // now equal.
  EXPECT_EQ(compare("ab", "\xE4" "b", loaded), 0);
  free_collation_table(loaded);
  EXPECT_EQ(load_collation_table(dir.file("absent").c_str()), nullptr);
  EXPECT_EQ(build_collation_table(dir.file("absent").c_str()), nullptr);
  // The list was last cleared before past.bin was loaded, so a count of 2 also proves that load
  // reported nothing.
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[0], std::make_pair(0u, dir.file("absent") + ": cannot open file"));
  EXPECT_EQ(errors[1], std::make_pair(0u, "Unable to open " + dir.file("absent") + "."));
  // The first table goes last because t points into it and the binary forms above are made from t.
  free_collation_table(h);
}

TEST(CollationTable, AgreesWithPerlOverTheStandardWeights) {
  if (access(ALLKEYS, R_OK) != 0 || system("perl -MUnicode::Collate -e 1 2>/dev/null") != 0)
    GTEST_SKIP() << "perl's Unicode::Collate and its allkeys.txt are needed";
  capture_errors errors;
  collation_holder* h = build_collation_table(ALLKEYS);
  ASSERT_NE(h, nullptr);
  // Contraction lines ("006C 00B7 ; ...") leave 006C's own weights.
  std::string all = file_text(ALLKEYS);
  size_t line = all.find("\n006C ");
  ASSERT_NE(line, std::string::npos);
  // The 2 steps over the bracket and the dot or asterisk after it; strtoul then stops at the next
  // dot, so "[.1D77.0020.0002]" gives 0x1D77.
  uint32_t primary = (uint32_t)strtoul(all.c_str() + all.find('[', line) + 2, nullptr, 16);
  EXPECT_EQ((uint32_t)get_int_array(h->table->first_weights, 3 * 0x6C), primary);
  EXPECT_EQ(get_int_array(h->table->element_counts, 0x6C), 1);

  std::string letters;
  for (int c = '0'; c <= '9'; c++) letters += (char)c;
  for (int c = 'A'; c <= 'Z'; c++) letters += (char)c, letters += (char)(c + 32);
  // The Latin-1 letters without the multiplication and division signs. With digits and ASCII
  // letters that makes 124 characters, none of them a tab or line feed, which separate the fields
  // of the pairs file.
  for (int c = 0xC0; c <= 0xFF; c++)
    if (c != 0xD7 && c != 0xF7) letters += (char)c;
  // A fixed seed gives the same pairs on every run, so a difference can be reproduced.
  std::mt19937 random(97);
  std::vector<std::pair<std::string, std::string>> pairs;
  // A random prefix of like, possibly empty, followed by one to six random letters; a word is
  // therefore never empty.
  auto word = [&](const std::string& like) {
    std::string w = like.substr(0, random() % (like.size() + 1));
    for (size_t n = 1 + random() % 6; n > 0; n--) w += letters[random() % letters.size()];
    return w;
  };
  for (int i = 0; i < 10000; i++) {
    // About half of the second words start from a prefix of the first, so that many comparisons
    // are decided beyond the first letter.
    std::string a = word(""), b = word(random() % 2 ? a : "");
    pairs.emplace_back(a, b);
  }
  scratch_dir dir;
  std::string input;
  for (const auto& [a, b] : pairs) input += a + "\t" + b + "\n";
  std::string in = dir.write("pairs.txt", input), out = dir.file("signs.txt");
  // The options bring perl to the table's rules: no normalization, three levels, and punctuation
  // weighed like other characters. Reading as latin1 makes each byte one code point.
  std::string script = dir.write("cmp.pl",
                                 "use Unicode::Collate;\n"
                                 "my $c = Unicode::Collate->new(normalization => undef, level => 3, "
                                 "variable => 'non-ignorable');\n"
                                 "open(my $in, '<:encoding(latin1)', $ARGV[0]) or die;\n"
                                 "while (<$in>) { chomp; my ($a, $b) = split /\\t/, $_, -1; "
                                 "print $c->cmp($a, $b), \"\\n\"; }\n");
  ASSERT_EQ(system(("perl '" + script + "' '" + in + "' > '" + out + "'").c_str()), 0);
  std::string signs = file_text(out);
  size_t at = 0, differ = 0;
  // The script prints one sign per pair in input order, so both lists are walked in step.
  for (const auto& [a, b] : pairs) {
    size_t end = signs.find('\n', at);
    ASSERT_NE(end, std::string::npos);
    int expected = atoi(signs.substr(at, end - at).c_str());
    at = end + 1;
    int got = compare_collation_table(a.c_str(), b.c_str(), h);
    // Every difference is counted, but only the first five are printed.
    if (got != expected && differ++ < 5) ADD_FAILURE() << a << " / " << b << ": " << got << " vs " << expected;
  }
  EXPECT_EQ(differ, 0u);
  free_collation_table(h);
  EXPECT_TRUE(errors.empty());
}

}  // namespace
