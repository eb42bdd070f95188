// Stored forms of pattern dictionaries and value tables: every layout version
// round-trips what it holds, containers keep their sub-dictionaries, and
// malformed bodies fail with the reader's message and nothing kept.
#include <gtest/gtest.h>

#include "entry_fixture.h"
#include "patterns/fpat/fpat.h"
#include "patterns/fpat/fpat_test_util.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/static_tables/static_int_lists.h"
#include "unicode/u_tokenizer_o/tokenizer_o.h"
#include "scratch_dir.h"
#include "stream_bytes.h"
#include "test_support.h"

namespace {

using fpat_test::triple;

const std::vector<std::string> USHERS = {"he", "she", "his", "hers"};

// Puts the date back to 0 when the test scope ends. A failed ASSERT returns from the test body
// early, so a plain call at the end would be skipped and later tests would write an older layout.
struct date_guard {
  ~date_guard() { set_compatibility_date(0); }
};

// Positions come back as two entries per match, start and end, and values as one, so it is the
// count n that tells triples how much to read. With type 0, overlapping matches are expected as
// well, as the container test below shows.
std::vector<triple> matches(fpat* d, const char* text, uint32_t type = 0) {
  int_array* pos = new_int_array(8);
  int_array* val = new_int_array(8);
  uint32_t n = match_fpat(pos, nullptr, val, text, d, type);
  std::vector<triple> out = fpat_test::triples(pos, val, n);
  free_array(pos);
  free_array(val);
  return out;
}

std::string info(fpat* d, uint32_t value) {
  d_string_holder s(16);
  return get_info_fpat(s.s, value, d) ? s.text() : "<none>";
}

// Gives only the body, without the eight header bytes that save_fpat's files carry in front. The
// layout follows the compatibility date set at the time of the call.
std::string body_of(fpat* d, bool compact = false) {
  FILE* f = tmpfile();
  if (compact)
    write_fpat_compact(f, d);
  else
    write_fpat(f, d);
  rewind(f);
  std::string s = read_rest(f);
  release_file_cookies(f);
  fclose(f);
  return s;
}

fpat* read_bytes(const std::string& bytes) {
  FILE* f = stream_with_text(bytes);
  fpat* d = read_fpat(f);
  release_file_cookies(f);
  fclose(f);
  return d;
}

// The little-endian word at byte offset at.
uint32_t word_at(const std::string& s, size_t at) {
  uint32_t w = 0;
  // Runs from the highest byte down, so the byte at offset at ends up lowest: 0A 00 00 00 gives
  // 10. The cast keeps bytes from 0x80 up from sign-extending over the rest of the word. All four
  // bytes must lie inside s.
  for (int i = 3; i >= 0; i--) w = (w << 8) | (uint8_t)s[at + i];
  return w;
}

typedef int32_t (*save_fn)(const char*, fpat*);
typedef fpat* (*load_fn)(const char*);

// Saves one dictionary per row, with the compatibility date choosing the layout, then loads it and
// checks each field against the first version that stores it. Matches, failure links, case
// semantics and tokenizer kind survive every version; a part younger than the file comes back as
// absent or zero.
TEST(FpatStoredForm, EveryVersionRoundTripsWhatItHolds) {
  capture_errors errors;
  date_guard guard;
  scratch_dir dir;
  struct row {
    int32_t date;
    uint32_t version;
  };
  const row rows[] = {{0, 10},        {20101410, 10}, {20080101, 9}, {20060101, 8}, {20050101, 7}, {20040101, 6},
                      {20030101, 5},  {20021120, 4},  {20021118, 3}, {20021115, 2}, {20021113, 1}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.date);
    fpat* d = fpat_test::full_dictionary(USHERS);
    set_compatibility_date(r.date);
    std::string path = dir.file("d" + std::to_string(r.date) + ".fpat");
    ASSERT_EQ(slot_fn<save_fn>(494)(path.c_str(), d), 1);
    // Back to 0 before loading, so that the reader has to take the layout from the version word in
    // the file and not from the date.
    set_compatibility_date(0);
    std::string bytes = file_text(path);
    ASSERT_GE(bytes.size(), 16u);
    // Two header words take bytes 0 to 7 and the body's tag 8 to 11, so the version sits at byte
    // 12.
    EXPECT_EQ(word_at(bytes, 12), r.version);
    fpat* back = slot_fn<load_fn>(496)(path.c_str());
    ASSERT_TRUE(back);
    EXPECT_EQ(matches(back, "ushers"), matches(d, "ushers"));
    EXPECT_EQ(back->nb_fail, d->nb_fail);
    for (uint32_t s = 0; s < d->nb_fail; s++) EXPECT_EQ(get_int_array(back->fail, s), get_int_array(d->fail, s));
    EXPECT_TRUE(back->case_semantic);
    ASSERT_TRUE(back->tokenizer);
    EXPECT_EQ(back->tokenizer->kind, d->tokenizer->kind);
    if (r.version >= 3) {
      ASSERT_TRUE(back->values);
      EXPECT_EQ(info(back, 1), "info she");
      EXPECT_EQ(info(back, 2), "");
      // The oldest table layouts hold no numbers, and only coded strings.
      EXPECT_EQ(get_number_fpat(3, back), r.version >= 6 ? 40u : QB_ABSENT);
      EXPECT_EQ(back->values->compressed, r.version >= 4 ? 0u : 1u);
    } else {
      EXPECT_FALSE(back->values);
    }
    EXPECT_EQ(back->lowercase, r.version >= 6 ? 1u : 0u);
    // The pointer is tested before it is indexed because layouts before version 8 bring back no
    // separator table; the comma is one the fixture marks as a separator.
    EXPECT_EQ(back->has_separators && back->separators && back->separators[','], r.version >= 8);
    EXPECT_EQ(back->token_delimiter, r.version >= 9 ? '|' : 0);
    EXPECT_EQ(back->nb_value_lists, r.version >= 10 ? 2u : 0u);
    if (r.version >= 10) {
      EXPECT_EQ(get_static_int_lists(back->value_lists, 0, 2), 3u);
    }
    free_fpat(back, 0);
    free_fpat(d, 0);
  }
  EXPECT_TRUE(errors.empty());
}

// Of the two header words only the second decides whether load_fpat accepts a file. The first is
// overwritten with 7 and the load still succeeds; then the second is changed too and the load
// fails.
TEST(FpatStoredForm, FileHeaderFirstWordIsNotChecked) {
  capture_errors errors;
  scratch_dir dir;
  fpat* d = fpat_test::hand_built(USHERS);
  std::string path = dir.file("a.fpat");
  ASSERT_EQ(save_fpat(path.c_str(), d), 1);
  std::string bytes = file_text(path);
  bytes.replace(0, 4, le32_text(7));
  write_file_text(path, bytes);
  fpat* back = load_fpat(path.c_str());
  ASSERT_TRUE(back);
  EXPECT_EQ(matches(back, "ushers"), matches(d, "ushers"));
  free_fpat(back, 0);
  bytes.replace(4, 4, le32_text(7));
  write_file_text(path, bytes);
  EXPECT_FALSE(load_fpat(path.c_str()));
  EXPECT_FALSE(load_fpat(dir.file("missing").c_str()));
  // Two reports for three loads: the one that succeeded added none.
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[0], std::make_pair(0u, "Incorrect file type in " + path + "."));
  EXPECT_EQ(errors[1], std::make_pair(0u, "Unable to open " + dir.file("missing") + "."));
  free_fpat(d, 0);
}

// Runs once with the newest layout and once with version 7. The container takes over a and b, so
// freeing c releases them too, and a null entry has to keep its place.
TEST(FpatStoredForm, ContainerKeepsSubDictionariesInOrder) {
  capture_errors errors;
  date_guard guard;
  for (int32_t date : {0, 20050101}) {
    fpat* a = fpat_test::full_dictionary({"ab"});
    fpat* b = fpat_test::hand_built({"bc", "c"});
    b->tokenizer = new_charset_from_str_tokenizer_o("[a-z]");
    fpat* c = fpat_test::container_of({a, b, nullptr});
    set_compatibility_date(date);
    std::string bytes = body_of(c);
    set_compatibility_date(0);
    fpat* back = read_bytes(bytes);
    ASSERT_TRUE(back);
    ASSERT_EQ(back->nb_subdics, 3u);
    EXPECT_FALSE(back->subdics[2]);
    ASSERT_TRUE(back->subdics[0] && back->subdics[1]);
    EXPECT_TRUE(back->subdics[0]->tokenizer && back->subdics[1]->tokenizer);
    // Sub-dictionaries report in order: ab from the first at 0 to 1, then the second's matches.
    // Those both end at 2, and the backward walk meets the shorter c before bc. Values are word
    // positions counted from 1 within each sub-dictionary, hence 1, 2, 1.
    EXPECT_EQ(matches(back, "abc"), (std::vector<triple>{{0, 1, 1}, {2, 2, 2}, {1, 2, 1}}));
    EXPECT_EQ(has_tokenizer_fpat(back), 1u);
    EXPECT_EQ(get_lowercase_fpat(back), 1u);
    free_fpat(back, 0);
    free_fpat(c, 0);
  }
  EXPECT_TRUE(errors.empty());
}

// The compact writer drops the dictionary's own tokenizer from version 9 on, while the version 8
// layout still stores it. A sub-dictionary's tokenizer is written in each of the three layouts
// tried.
TEST(FpatStoredForm, CompactFormLeavesOutTheOwnTokenizer) {
  date_guard guard;
  fpat* d = fpat_test::hand_built({"ab"});
  d->tokenizer = new_charset_from_str_tokenizer_o("[a-z]");
  fpat* sub = fpat_test::hand_built({"x"});
  sub->tokenizer = new_charset_from_str_tokenizer_o("[a-z]");
  d->nb_subdics = 1;
  d->subdics = (fpat**)alloc_zeroed_mem(sizeof(fpat*));
  d->subdics[0] = sub;
  for (int32_t date : {0, 20080101, 20060101}) {
    set_compatibility_date(date);
    fpat* back = read_bytes(body_of(d, true));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->tokenizer != nullptr, date == 20060101) << date;
    EXPECT_TRUE(back->subdics[0]->tokenizer);
    free_fpat(back, 0);
  }
  free_fpat(d, 0);
}

// A dictionary rebuilt over an image keeps its flag words as laid out; the
// reader keeps 1 for any non-zero word, so the writer stores 1.
TEST(FpatStoredForm, AnyFlagWordWritesWhatTheReaderKeeps) {
  capture_errors errors;
  for (uint32_t word : {1u, 2u, 0xA9A9A9AAu}) {
    fpat* transducer = fpat_test::hand_built({"ab"});
    transducer->transducer_mode = word;
    fpat* coded = fpat_test::hand_built({"ab"});
    coded->values = fpat_test::sample_values(true);
    coded->values->compressed = word;
    for (fpat* d : {transducer, coded}) {
      std::string first = body_of(d);
      fpat* back = read_bytes(first);
      ASSERT_TRUE(back) << word;
      EXPECT_EQ(back->transducer_mode, d == transducer ? 1u : 0u);
      if (d == coded) {
        ASSERT_TRUE(back->values);
        EXPECT_EQ(back->values->compressed, 1u);
        EXPECT_EQ(info(back, 1), "info she");
      }
      // Writing the copy again must give the same bytes. Had the writer stored 2 as it stands, the
      // first body would hold 2 and the second, written from the reader's 1, would differ.
      EXPECT_EQ(body_of(back), first) << word;
      free_fpat(back, 0);
      free_fpat(d, 0);
    }
  }
  EXPECT_TRUE(errors.empty());
}

// ---- value tables

TEST(FpatValues, ContainerFallbackAndBothStringForms) {
  capture_errors errors;
  // The three members leave different gaps: the first has texts and no numbers, the second only
  // numbers, the third both.
  fpat* infos_only = fpat_test::hand_built({"a"});
  infos_only->values = fpat_test::sample_values(true);
  free_mem(infos_only->values->numbers);
  infos_only->values->numbers = nullptr;
  infos_only->values->nb_numbers = 0;
  fpat* numbers = fpat_test::hand_built({"b"});
  numbers->values = new_fpat_values();
  numbers->values->nb_numbers = 2;
  numbers->values->numbers = (uint32_t*)alloc_mem(8);
  numbers->values->numbers[0] = 5;
  numbers->values->numbers[1] = 6;
  fpat* later = fpat_test::hand_built({"c"});
  later->values = fpat_test::sample_values(false);
  fpat* c = fpat_test::container_of({infos_only, numbers, later});
  typedef uint32_t (*num_fn)(uint32_t, fpat*);
  typedef int32_t (*info_fn)(d_string*, uint32_t, fpat*);
  typedef uint32_t (*has_fn)(fpat*);
  EXPECT_EQ(slot_fn<num_fn>(523)(1, c), 6u);
  // The first table with numbers answers, even where a later one would have the value.
  EXPECT_EQ(slot_fn<num_fn>(523)(3, c), QB_ABSENT);
  d_string_holder s(8);
  EXPECT_EQ(slot_fn<info_fn>(484)(s.s, 3, c), 1);
  EXPECT_EQ(s.text(), "info hers");
  EXPECT_EQ(slot_fn<info_fn>(484)(s.s, 4, c), 0);
  EXPECT_EQ(slot_fn<has_fn>(512)(c), 1u);
  EXPECT_EQ(slot_fn<has_fn>(513)(c), 1u);
  fpat* only_infos = fpat_test::container_of({fpat_test::hand_built({"x"})});
  only_infos->subdics[0]->values = fpat_test::sample_values(true);
  // Only the count is zeroed and the array stays, so the check below shows that has_numbers_fpat
  // goes by nb_numbers.
  only_infos->subdics[0]->values->nb_numbers = 0;
  EXPECT_EQ(has_numbers_fpat(only_infos), 0u);
  EXPECT_EQ(has_infos_fpat(only_infos), 1u);
  // A plain and a coded table give the same texts.
  fpat_values* plain = fpat_test::sample_values(false);
  fpat_values* coded = fpat_test::sample_values(true);
  // Without this the loop could compare two plain tables and still pass.
  ASSERT_TRUE(coded->compressed && coded->info_code && coded->info_bits);
  for (uint32_t v = 0; v < 4; v++) {
    d_string_holder a(8), b(8);
    EXPECT_EQ(get_info_fpat_values(a.s, v, plain), 1);
    EXPECT_EQ(get_info_fpat_values(b.s, v, coded), 1);
    EXPECT_EQ(a.text(), b.text());
  }
  free_fpat_values(plain, 0);
  free_fpat_values(coded, 0);
  free_fpat(only_infos, 0);
  free_fpat(c, 0);
  EXPECT_TRUE(errors.empty());
}

// Key transducer: the numbering tr_d143 of the keys (key k has rank k in byte order).
fsobject* numbering(const std::vector<std::string>& sorted_keys) {
  // sorted_keys must already be in byte order. Every key starts with value 1, and
  // order_fso_tr_d143 turns the trie into ranks: among the keys of the next test, he comes third
  // and gets 2.
  std::vector<uint32_t> ones(sorted_keys.size(), 1);
  fsobject* t = fpat_test::trie(sorted_keys, ones);
  fsobject* n = fso_from_tr_d143(order_fso_tr_d143(t, nullptr, 0));
  t->releaseFSO(t, 0);
  return n;
}

// Each builder looks up a line's key in the numbering and stores the value part at the key's rank.
// Lines without a comma and unknown keys are skipped without a report, and a repeated key
// overwrites its earlier entry.
TEST(FpatValues, BuildersReadKeyValueLines) {
  capture_errors errors;
  scratch_dir dir;
  fsobject* keys = numbering({"a,b", "eh", "he", "she", "x/y"});
  std::string lines = "he,info of he\nno comma\nunknown,9\nshe,x,y\r\nhe,second\n";
  std::string path = dir.write("infos", lines);
  for (uint32_t compressed : {0u, 1u}) {
    fpat_values* v = build_info_values_fpat(path.c_str(), keys, 0, compressed);
    ASSERT_TRUE(v);
    // The table reaches only to the highest rank met: she has rank 3, so there are 4 entries
    // although there are 5 keys.
    EXPECT_EQ(v->nb_infos, 4u);
    d_string_holder s(8);
    EXPECT_EQ(get_info_fpat_values(s.s, 2, v), 1);
    EXPECT_EQ(s.text(), "second");  // the line given last wins
    EXPECT_EQ(get_info_fpat_values(s.s, 3, v), 1);
    EXPECT_EQ(s.text(), "x,y");  // CR dropped, the rest of the line kept
    EXPECT_EQ(v->compressed, compressed);
    free_fpat_values(v, 0);
  }
  // Reversed keys: "\c" becomes a comma while reversing.
  std::string rpath = dir.write("rev", "b\\ca,one\nhe,two\nHE,three\n");
  // With reversal on, b\ca becomes a,b at rank 0. Both he and the lowered HE become eh at rank 1,
  // where the later line wins.
  fpat_values* v = build_info_lower_values_fpat(rpath.c_str(), keys, 1, 0);
  ASSERT_TRUE(v);
  d_string_holder s(8);
  EXPECT_EQ(get_info_fpat_values(s.s, 0, v), 1);
  EXPECT_EQ(s.text(), "one");
  EXPECT_EQ(get_info_fpat_values(s.s, 1, v), 1);
  EXPECT_EQ(s.text(), "three");
  free_fpat_values(v, 0);
  std::string npath = dir.write("nums", "he, -12\nshe,+7x\nx/y,abc\n");
  // A number is read up to the first character that does not fit: the blank before -12 is skipped,
  // +7x gives 7 and abc gives 0. x/y has rank 4, so the table has 5 entries.
  v = build_num_values_fpat(npath.c_str(), keys, 0);
  ASSERT_TRUE(v);
  EXPECT_EQ(v->nb_numbers, 5u);
  EXPECT_EQ((int32_t)get_number_fpat_values(2, v), -12);
  EXPECT_EQ(get_number_fpat_values(3, v), 7u);
  EXPECT_EQ(get_number_fpat_values(4, v), 0u);
  EXPECT_EQ(get_number_fpat_values(0, v), 0u);  // a number not met stays 0
  EXPECT_EQ(get_number_fpat_values(5, v), QB_ABSENT);
  free_fpat_values(v, 0);
  std::string epath = dir.write("esc", "x\\/Y,3\nH\\x65,4\na,b,5\n");
  // With escapes and lowering on, x\/Y becomes x/y at rank 4, and H\x65 becomes He and then he at
  // rank 2.
  v = build_num_escaped_values_fpat(epath.c_str(), keys, 0, 1, 1);
  ASSERT_TRUE(v);
  EXPECT_EQ(get_number_fpat_values(4, v), 3u);
  EXPECT_EQ(get_number_fpat_values(2, v), 4u);
  EXPECT_EQ(get_number_fpat_values(0, v), 5u);  // the key runs to the last comma
  free_fpat_values(v, 0);
  v = build_num_escaped_values_fpat(epath.c_str(), keys, 1, 0, 0);
  ASSERT_TRUE(v);
  EXPECT_EQ(v->nb_numbers, 0u);  // reversed plain keys: none is a pattern
  free_fpat_values(v, 0);
  keys->releaseFSO(keys, 0);
  EXPECT_TRUE(errors.empty());
}

// ---- malformed input

TEST(FpatStoredForm, MalformedBodiesFailCleanly) {
  capture_errors errors;
  fpat* d = fpat_test::full_dictionary(USHERS);
  std::string good = body_of(d);
  std::string fso_bytes;
  {
    FILE* f = tmpfile();
    d->fso->write(d->fso, f);
    rewind(f);
    fso_bytes = read_rest(f);
    fclose(f);
  }
  // Tag and version, one word, the automaton, one more word. The assertion below confirms the sum,
  // and every failure-table patch relies on it.
  size_t nb_fail_at = 8 + 4 + fso_bytes.size() + 4;
  ASSERT_EQ(word_at(good, nb_fail_at), d->nb_fail);
  // A failure table shorter than the states: a target equal to its length is
  // a state, but no entry of the table.
  fpat* shorter = fpat_test::hand_built(USHERS);
  shorter->nb_fail--;
  // Zeroing every link keeps the shortened table valid, since an old link could point at the entry
  // just dropped.
  for (uint32_t s = 0; s < shorter->nb_fail; s++) set_int_array(shorter->fail, s, 0);
  std::string short_body = body_of(shorter);
  ASSERT_EQ(word_at(short_body, nb_fail_at), shorter->nb_fail);
  {
    // The shortened body has to load unpatched; only then does its later refusal prove that the
    // patched link is what the reader objects to.
    fpat* back = read_bytes(short_body);
    ASSERT_TRUE(back);
    free_fpat(back, 0);
  }
  fpat* plain = fpat_test::hand_built({"ab"});
  std::string plain_body = body_of(plain);
  // Tail of a plain version 10 body: sub-dictionary count, separators, delimiter, value lists.
  size_t subdics_at = plain_body.size() - 16;
  struct bad {
    const char* what;
    std::string bytes;
    const char* message;
  };
  auto patched = [](std::string s, size_t at, uint32_t word) { return s.replace(at, 4, le32_text(word)); };
  const bad cases[] = {
      {"wrong tag", patched(good, 0, 23984739), "Incorrect file type"},
      {"version 11", patched(good, 4, 11), "Unknown version"},
      {"version 0", patched(good, 4, 0), "Unknown version"},
      {"nb_fail 2^31", patched(good, nb_fail_at, 0x80000000u), "Incorrect file type"},
      {"nb_fail above the states", patched(good, nb_fail_at, d->nb_fail + 1), "Incorrect file type"},
      {"failure target out of range", patched(good, nb_fail_at + 8, 1000), "Incorrect file type"},
      // One past the failure table (here also one past the states).
      {"failure target equal to nb_fail", patched(good, nb_fail_at + 8, d->nb_fail), "Incorrect file type"},
      {"failure target equal to a shorter nb_fail", patched(short_body, nb_fail_at + 8, shorter->nb_fail),
       "Incorrect file type"},
      {"sub-dictionary count 2^31", patched(plain_body, subdics_at, 0x80000000u), "Incorrect file type"},
      {"delimiter above a byte", patched(plain_body, subdics_at + 8, 256), "Incorrect file type"},
  };
  for (const bad& b : cases) {
    errors.clear();
    EXPECT_FALSE(read_bytes(b.bytes)) << b.what;
    ASSERT_GE(errors.size(), 1u) << b.what;
    // Only the last report is compared, as more than one is allowed for a single body.
    EXPECT_EQ(errors[errors.size() - 1], std::make_pair(0u, std::string(b.message))) << b.what;
  }
  // Cut at every length: no result, every report an error.
  for (size_t n = 0; n < good.size(); n++) {
    errors.clear();
    fpat* r = read_bytes(good.substr(0, n));
    EXPECT_FALSE(r) << n;
    if (r) free_fpat(r, 0);
    EXPECT_FALSE(errors.empty()) << n;
    for (size_t i = 0; i < errors.size(); i++) EXPECT_EQ(errors[i].first, 0u) << n;
  }
  free_fpat(plain, 0);
  free_fpat(shorter, 0);
  free_fpat(d, 0);
}

TEST(FpatValues, MalformedTablesFailCleanly) {
  capture_errors errors;
  fpat_values* v = fpat_test::sample_values(false);
  std::string good;
  {
    FILE* f = tmpfile();
    write_fpat_values(f, v);
    rewind(f);
    good = read_rest(f);
    fclose(f);
  }
  // Tag, version, compressed, nb_numbers, 5 numbers, 10, nb_infos, offsets...
  size_t first_offset = 4 * (2 + 1 + 1 + 5 + 2);
  auto patched = [](std::string s, size_t at, uint32_t word) { return s.replace(at, 4, le32_text(word)); };
  struct bad {
    const char* what;
    std::string bytes;
    const char* message;
  };
  const bad cases[] = {
      {"wrong tag", patched(good, 0, 1), "Incorrect file type."},
      {"version 4", patched(good, 4, 4), "Unknown version"},
      {"info offset past the text", patched(good, first_offset + 4, 28), "Incorrect file type."},
      {"numbers 2^31", patched(good, 12, 0x80000000u), "Incorrect file type."},
      {"infos 2^31", patched(good, first_offset - 4, 0x80000000u), "Incorrect file type."},
  };
  for (const bad& b : cases) {
    errors.clear();
    FILE* f = stream_with_text(b.bytes);
    EXPECT_FALSE(read_fpat_values(f)) << b.what;
    fclose(f);
    ASSERT_EQ(errors.size(), 1u) << b.what;
    EXPECT_EQ(errors[0], std::make_pair(0u, std::string(b.message))) << b.what;
  }
  for (size_t n = 0; n < good.size(); n++) {
    FILE* f = stream_with_text(good.substr(0, n));
    EXPECT_FALSE(read_fpat_values(f)) << n;
    fclose(f);
  }
  free_fpat_values(v, 0);
}

}  // namespace
