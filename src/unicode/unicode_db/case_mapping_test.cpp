/*
 * Tests the case mapping, the punctuation mapping and the character property tables. Most file
 * tests build their input as a list of 32-bit words, write it to a temporary file and load it
 * back, while images are built in memory and relocated by hand. Refused files go through one
 * shared helper that checks the result, the single error report and the size of allocations. Leaks
 * and wrong frees are left for the sanitizers to catch, so the release calls are part of what is
 * tested.
 */
#include "unicode/unicode_db/case_mapping.h"

#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "counting_hooks.h"
#include "entry_fixture.h"
#include "memory/mem/mem.h"
#include "base/regions/plmr.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "base/dstrings/d_ustring.h"
#include "unicode/unicode_db/uni_punc_mapping.h"
#include "unicode/unicode_db/unicode_props.h"
#include "test_support.h"
#include "texts.h"

namespace {

using words = std::vector<uint32_t>;

std::string path_of(const char* name) { return testing::TempDir() + "qbuni_" + name; }

// Writes each word low byte first, so 1 becomes 01 00 00 00. cut_bytes drops bytes from the end
// and may leave the last word incomplete; it must not exceed the number of bytes built.
void write_words(const std::string& path, const words& w, size_t cut_bytes = 0) {
  std::string bytes;
  for (uint32_t v : w)
    for (int i = 0; i < 4; i++) bytes.push_back((char)(v >> (8 * i)));
  if (cut_bytes) bytes.resize(bytes.size() - cut_bytes);
  FILE* f = fopen(path.c_str(), "wb");
  fwrite(bytes.data(), 1, bytes.size(), f);
  fclose(f);
}

// A table of n entries with the given (code point, value) pairs.
words table(uint32_t n, std::vector<std::pair<uint32_t, uint32_t>> pairs) {
  // One word more than n, for the count in front. Each code point must be below n: in a table of
  // 256, the pair 0x42 and 0x62 puts 0x62 into word 0x43.
  words t(n + 1, 0);
  t[0] = n;
  for (auto [c, v] : pairs) t[1 + c] = v;
  return t;
}

words concat(std::initializer_list<words> parts) {
  words all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// The mapping file of the examples: lower 0xC0 -> 0xE0 and 0x42 -> 0x62, upper the reverse.
words sample_file() {
  // Two header words, then the body tag, then both tables. 256 entries are just enough for code
  // points up to 0xFF.
  return concat({{1, CASE_MAPPING_TAG, CASE_MAPPING_TAG},
                 table(256, {{0xC0, 0xE0}, {0x42, 0x62}}),
                 table(256, {{0xE0, 0xC0}, {0x62, 0x42}})});
}

// Starts from an empty string, so len is exactly the mapped length, which would not hold for a
// reused one. The small capacity makes most texts grow it.
std::string mapped(int32_t (*fn)(d_string*, const char*, case_mapping*), const char* text, case_mapping* m) {
  d_string* out = new_d_string(2);
  EXPECT_EQ(fn(out, text, m), 1);
  std::string s(out->buf, out->len);
  free_d_string(out);
  return s;
}

TEST(CaseMapping, ThroughTheEntryTable) {
  std::string path = path_of("case.map");
  write_words(path, sample_file());
  // The signature given for a slot has to match the function stored there, as the call is made
  // through it.
  auto load = slot_fn<case_mapping* (*)(const char*)>(3304);
  auto lower = slot_fn<int32_t (*)(d_string*, const char*, case_mapping*)>(3299);
  auto upper = slot_fn<int32_t (*)(d_string*, const char*, case_mapping*)>(3300);
  auto release = slot_fn<void (*)(case_mapping*, uint32_t)>(3293);
  case_mapping* m = load(path.c_str());
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->owner, 0u);
  EXPECT_EQ(m->ref_count, 0u);
  // The bytes C3 80 encode 0xC0, which maps to 0xE0, encoded as C3 A0. The literals are split
  // because "B" and "b" would otherwise extend the hex escape.
  EXPECT_EQ(mapped(lower, "\xC3\x80" "B", m), "\xC3\xA0" "b");
  EXPECT_EQ(mapped(upper, "\xC3\xA0" "b", m), "\xC3\x80" "B");
  EXPECT_EQ(mapped(lower, "1-\xC3\x80!", m), "1-\xC3\xA0!");  // unmapped characters copied byte for byte
  release(m, 7);                                             // a foreign key leaves it
  EXPECT_EQ(m->owner, 0u);
  EXPECT_EQ(mapped(lower, "B", m), "b");
  release(m, 0);  // the owner's key frees it (ASan reports a leak otherwise)
}

TEST(CaseMapping, MappingUtf8Text) {
  case_mapping* m = new_case_mapping();
  m->lower->items[0x80] = 0x4E2D;  // a lone continuation byte is looked up as 0x80
  m->lower->items[0x100] = 0x41;   // a longer character may become a shorter one
  m->lower->items[0xFFFF] = 0xFFFF0061;  // only the low 16 bits count
  // One byte in, three bytes out: the result outgrows its source.
  EXPECT_EQ(mapped(tolower_utf8_case_mapping, "\x80z", m), "\xE4\xB8\xADz");
  // The bytes C4 80 encode 0x100, so four bytes shrink to two.
  EXPECT_EQ(mapped(tolower_utf8_case_mapping, "\xC4\x80\xC4\x80", m), "AA");
  // These three bytes encode 0xFFFF, the highest index a 16-bit lookup can use.
  EXPECT_EQ(mapped(tolower_utf8_case_mapping, "\xEF\xBF\xBF", m), "a");
  // The upper table is still all zeros, so a lone continuation byte and a four-byte character both
  // have to come through byte for byte.
  EXPECT_EQ(mapped(toupper_utf8_case_mapping, "\x80\xF0\x9F\x98\x80", m), "\x80\xF0\x9F\x98\x80");
  EXPECT_EQ(mapped(tolower_utf8_case_mapping, "", m), "");

  // The destination is written from 0 without being emptied: its length stays.
  d_string* out = new_copy_d_string("0123456789");
  tolower_utf8_case_mapping(out, "\x80", m);
  // Three bytes and a NUL replace "0123"; the digits from "4" on remain behind the NUL, which is
  // why len is still 10.
  EXPECT_STREQ(out->buf, "\xE4\xB8\xAD");
  EXPECT_EQ(out->len, 10u);
  free_d_string(out);

  // A destination that cannot grow: a failure, and what was written ends with a NUL.
  {
    capture_errors errors;
    const std::string text(64, 'z');
    d_string* full = new_d_string(8);
    // The old content is upper case and the new text lower case, so a stale byte cannot pass for a
    // converted one.
    memset(full->buf, 'Z', full->capacity - 1);
    full->buf[full->capacity - 1] = 0;
    full->len = full->capacity - 1;
    int32_t r;
    set_error_handler_mem([](uint32_t, const char*) {});  // the memory layer's own report stays quiet
    {
      // The scope covers the one call, so the strings built for the checks below are allocated
      // outside the hooks.
      counting_hooks_scope hooks(true);
      r = tolower_utf8_case_mapping(full, text.c_str(), m);
    }
    // Restored before the first check, so the quiet handler does not stay on for later tests.
    set_error_handler_mem(abort_on_error_mem);
    EXPECT_EQ(r, 0);
    const std::string kept(full->buf);
    EXPECT_LT(kept.size(), text.size());
    // What was kept must be an unbroken prefix of the text; together with the shorter size this
    // shows that the conversion stopped and did not skip.
    EXPECT_EQ(kept, text.substr(0, kept.size()));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], std::make_pair(2u, std::string("out of memory")));
    free_d_string(full);
  }

  EXPECT_EQ(isupper_utf8_case_mapping("", m), 0);
  EXPECT_EQ(isupper_utf8_case_mapping("\xC4\x80x", m), 1);
  // Only the first character decides, so an upper-case letter in second place does not count.
  EXPECT_EQ(isupper_utf8_case_mapping("x\xC4\x80", m), 0);

  d_ustring* u = new_d_ustring(1);
  const uint16_t text[] = {0x100, 'x', 0x80, 0};
  // Three units are written and the result counts one more for the terminator.
  EXPECT_EQ(tolower_utf16_case_mapping(u, text, m), 4u);
  EXPECT_EQ(std::u16string((char16_t*)u->units), u"Ax\u4E2D");
  EXPECT_EQ(tolower_utf16_case_mapping(u, U(u""), m), 1u);
  EXPECT_EQ(u->units[0], 0);
  free_d_ustring(u);
  release_case_mapping(m, 0);
}

TEST(CaseMapping, ShortTableHasNoCounterpartPastItsEnd) {
  std::string path = path_of("short.map");
  // 0x43 entries cover the indexes 0 to 0x42, so "B" is the last character with an entry; 0xC0 and
  // 0xFFFF lie past the end. The upper table has no entries at all.
  write_words(path, concat({{0, CASE_MAPPING_TAG, CASE_MAPPING_TAG}, table(0x43, {{0x42, 0x62}}), table(0, {})}));
  case_mapping* m = load_case_mapping(path.c_str());
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(mapped(tolower_utf8_case_mapping, "B\xC3\x80\xEF\xBF\xBF", m), "b\xC3\x80\xEF\xBF\xBF");
  EXPECT_EQ(mapped(toupper_utf8_case_mapping, "b", m), "b");
  EXPECT_EQ(isupper_utf8_case_mapping("\xEF\xBF\xBF", m), 0);
  release_case_mapping(m, 0);
}

// Key 6 leaves the count at 2, key 5 takes it to 1, and the next release with key 5 frees the
// record.
TEST(CaseMapping, ReleaseCountsForTheOwnerOnly) {
  case_mapping* m = new_case_mapping();
  m->owner = 5;
  m->ref_count = 2;
  release_case_mapping(m, 6);
  EXPECT_EQ(m->ref_count, 2u);
  release_case_mapping(m, 5);
  EXPECT_EQ(m->ref_count, 1u);
  release_case_mapping(m, 5);  // frees
}

// One file to be refused: its words, how many bytes to drop from the end, and the message
// expected.
struct malformed_case {
  const char* name;
  words file;
  size_t cut_bytes;
  const char* message;  // %s stands for the path
};

// Loads the file and expects null with exactly one report of code 0. The loader is passed in as a
// function returning an untyped pointer, so both kinds of mapping can share the check.
void expect_refused(const malformed_case& c, void* (*load)(const char*)) {
  SCOPED_TRACE(c.name);
  std::string path = path_of(c.name);
  write_words(path, c.file, c.cut_bytes);
  capture_errors errors;
  {
    // A refused file costs no more than the stream's own buffers: a claimed
    // count is checked before its table is allocated.
    counting_hooks_scope hooks;
    EXPECT_EQ(load(path.c_str()), nullptr);
    // Read while the hooks are still in place. A table of 70001 entries would take 280004 bytes,
    // well over this limit, so allocating before the count is checked would fail here.
    EXPECT_LT(counting_hooks::largest, 64u * 1024);
  }
  ASSERT_EQ(errors.size(), 1u);
  char want[512];
  // Messages without %s simply ignore the extra path argument.
  snprintf(want, sizeof want, c.message, path.c_str());
  EXPECT_EQ(errors[0], std::make_pair(0u, std::string(want)));
}

TEST(CaseMapping, MalformedFilesAreRefused) {
  const uint32_t T = CASE_MAPPING_TAG;
  // Words are the header's two, the body tag, then the tables. A wrong header gives the message
  // with the path, a wrong body the one without it. In "cut_tag" half of the body tag is missing.
  // In "huge_second" the lower table is valid, so it has to be freed when the upper is refused.
  // 70001 is one entry above the limit.
  const malformed_case cases[] = {
      {"body_tag", {0, T, 442113, 1, 0, 1, 0}, 0, "Incorrect file type."},
      {"header_tag", {0, 442113, T, 1, 0, 1, 0}, 0, "Incorrect file type in %s."},
      {"empty", {}, 0, "Incorrect file type in %s."},
      {"header_only", {0, T}, 0, "Incorrect file type."},
      {"cut_tag", {0, T, T}, 2, "Incorrect file type."},
      {"huge_count", {0, T, T, 0xFFFFFFFFu, 1, 2, 3, 4, 5, 6}, 0, "Incorrect file type."},
      {"huge_second", {0, T, T, 1, 9, 0xFFFFFFFFu, 1, 2}, 0, "Incorrect file type."},
      {"over_70000", {0, T, T, 70001, 1}, 0, "Incorrect file type."},
  };
  // A lambda without captures converts to the plain function pointer that expect_refused takes.
  for (const auto& c : cases) expect_refused(c, [](const char* p) { return (void*)load_case_mapping(p); });

  // Made after the loop, since expect_refused captures the errors of its own cases.
  capture_errors errors;
  std::string missing = path_of("no_such_dir/none.map");
  EXPECT_EQ(load_case_mapping(missing.c_str()), nullptr);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].second, "Unable to open " + missing + ".");
}

TEST(CaseMapping, TableCutByTheEndOfTheFileKeepsZeros) {
  std::string path = path_of("cut.map");
  // The upper table claims 70000 entries but the file ends inside its third one.
  write_words(path, concat({{0, CASE_MAPPING_TAG, CASE_MAPPING_TAG}, table(2, {{1, 0x61}}), {70000, 0x41, 0x42, 0x43}}),
              1);
  case_mapping* m = load_case_mapping(path.c_str());
  ASSERT_NE(m, nullptr);
  // The size remains the claimed count, not the number of entries found in the file.
  EXPECT_EQ(m->upper->size, 70000u);
  EXPECT_EQ(get_int_array(m->upper, 1), 0x42);
  // The third entry, 0x43, lost its last byte; it reads as 0 even though the bytes that remain
  // would still spell 0x43.
  EXPECT_EQ(get_int_array(m->upper, 2), 0);
  EXPECT_EQ(get_int_array(m->upper, 69999), 0);
  release_case_mapping(m, 0);
}

TEST(CaseMapping, WrittenBodyReadsBack) {
  case_mapping* m = new_case_mapping();
  m->lower->items[0x410] = 0x430;
  m->upper->items[0x430] = 0x410;
  FILE* f = tmpfile();
  write_case_mapping(f, m);
  // Four bytes of tag, and for each table a four-byte count and 280000 bytes of entries: 560012 in
  // all.
  EXPECT_EQ(ftell(f), 4 + 2 * (4 + 4 * 70000));
  rewind(f);
  // The body is read directly because the written stream has no file header for load_case_mapping
  // to check.
  case_mapping* back = read_case_mapping(f);
  fclose(f);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->lower->size, 70000u);
  EXPECT_EQ(get_int_array(back->lower, 0x410), 0x430);
  EXPECT_EQ(get_int_array(back->upper, 0x430), 0x410);
  release_case_mapping(back, 0);
  release_case_mapping(m, 0);
}

// A missing table is written as count 0 and reads back empty, so the form writes
// again to the same bytes.
TEST(CaseMapping, EmptyTableWritesBackTheSame) {
  case_mapping* m = new_case_mapping();
  free_array(m->upper);
  // Set to null after the free, so that the release at the end does not free the table again.
  m->upper = nullptr;
  std::string first;
  case_mapping* back = nullptr;
  {
    FILE* f = tmpfile();
    write_case_mapping(f, m);
    // 280012 bytes here: the tag, the full lower table, and a bare count of 0 for the missing one.
    first.resize((size_t)ftell(f));
    rewind(f);
    ASSERT_EQ(fread(&first[0], 1, first.size(), f), first.size());
    // Reading the bytes moved the stream to its end, so it is rewound once more for the parser.
    rewind(f);
    back = read_case_mapping(f);
    fclose(f);
  }
  ASSERT_NE(back, nullptr);
  // The missing table comes back as a real table of size 0, not as null. Both are written as a
  // count of 0, which makes the second output equal to the first.
  EXPECT_EQ(back->upper->size, 0u);
  EXPECT_EQ(get_int_array(back->upper, 0), 0);
  FILE* g = tmpfile();
  write_case_mapping(g, back);
  std::string second((size_t)ftell(g), '\0');
  rewind(g);
  ASSERT_EQ(fread(&second[0], 1, second.size(), g), second.size());
  fclose(g);
  EXPECT_EQ(second, first);
  release_case_mapping(back, 0);
  release_case_mapping(m, 0);
}

// The image is built at one address and used at another, as a mapped file is.
TEST(CaseMapping, ImageMovedAndRebuilt) {
  case_mapping* m = new_case_mapping();
  // A count other than 0 or 1, to show further down that the rebuilt copy does not take it over.
  m->ref_count = 3;
  m->lower->items[0xC0] = 0xE0;
  m->upper->items[0xE0] = 0xC0;
  uint64_t size = size_serialized_case_mapping(m);
  EXPECT_EQ(size, 24 + 2 * get_serialized_size_int_array(m->lower));
  // 64-bit words give the 8-byte alignment the image needs, and the extra word covers a size that
  // is not a multiple of 8.
  std::vector<uint64_t> built(size / 8 + 1), moved(size / 8 + 1);
  EXPECT_EQ(serialize_case_mapping(built.data(), m), size);
  memcpy(moved.data(), built.data(), size);
  // The pointers inside the image still refer to built, and this move turns them into addresses
  // within moved.
  image_move move = image_move_between(built.data(), moved.data());
  image_range range = {moved.data(), (char*)moved.data() + size};

  plmr* region = new_plmr(4096);
  // The null region stands for the heap, so both kinds of copy go through the same checks and
  // releases.
  for (plmr* r : {(plmr*)nullptr, region}) {
    case_mapping* c = clone_case_mapping_in_range((case_mapping*)moved.data(), move, r, range);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->owner, 0xFFFFFFFFu);
    // The writer's count of 3 is not the rebuild's: its holder releases it once.
    EXPECT_EQ(c->ref_count, 0u);
    // The copy reads its entries from moved, which must therefore stay alive and unchanged while
    // the copy is in use.
    EXPECT_EQ(mapped(tolower_utf8_case_mapping, "\xC3\x80", c), "\xC3\xA0");
    EXPECT_EQ(mapped(toupper_utf8_case_mapping, "\xC3\xA0", c), "\xC3\x80");
    release_case_mapping(c, 0);  // not the owner: nothing
    // A heap copy frees its own records only (LeakSanitizer checks); a region copy
    // is left to its region.
    release_case_mapping(c, 0xFFFFFFFFu);
  }
  // The variant without a range must relocate just as well. This copy is never released, as
  // free_plmr takes it along.
  case_mapping* c = clone_case_mapping((case_mapping*)moved.data(), move.magnitude, move.direction, region);
  EXPECT_EQ(get_int_array(c->lower, 0xC0), 0xE0);

  // A table reference pointing outside the mapped range gives no object.
  case_mapping* rec = (case_mapping*)moved.data();
  // Any offset inside the image plus its full size lies past the end of the range, so the upper
  // table must be refused after the lower has been accepted.
  rec->upper = (int_array*)((char*)rec->upper + size);
  capture_errors errors;
  EXPECT_EQ(clone_case_mapping_in_range(rec, move, region, range), nullptr);
  EXPECT_FALSE(errors.empty());
  free_plmr(region);
  // At the count of 3 set above, one release would only drop it to 2 and leak the mapping.
  m->ref_count = 1;
  release_case_mapping(m, 0);
}

TEST(UniPuncMapping, FileBodyAndImage) {
  std::string path = path_of("punc.db");
  const uint32_t T = UNI_PUNC_MAPPING_TAG;
  // Unlike a case mapping, this body holds a value, here 77, between the tag and its single table.
  // 0x3010 entries are enough to reach 0x3002.
  write_words(path, concat({{9, T, T, 77}, table(0x3010, {{0x3002, '.'}})}));
  uni_punc_mapping* m = load_unicode_db(path.c_str());
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->value, 77u);
  EXPECT_EQ(m->owner, 0u);
  EXPECT_EQ(get_int_array(m->table, 0x3002), '.');

  FILE* f = tmpfile();
  write_uni_punc_mapping(f, m);
  rewind(f);
  uni_punc_mapping* back = read_uni_punc_mapping(f);
  fclose(f);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->value, 77u);
  EXPECT_EQ(back->table->size, 0x3010u);
  EXPECT_EQ(get_int_array(back->table, 0x3002), '.');
  release_uni_punc_mapping(back, 1);  // another owner: nothing
  release_uni_punc_mapping(back, 0);

  // An image laid out as its holders write it: the record, then the table's image.
  std::vector<uint64_t> image((16 + get_serialized_size_int_array(m->table)) / 8);
  // The record is copied so that its table pointer can be aimed at byte 16 of the image while m
  // keeps its own table.
  uni_punc_mapping rec = *m;
  rec.table = (int_array*)((char*)image.data() + 16);
  serialize_int_array((char*)image.data() + 16, m->table);
  memcpy(image.data(), &rec, sizeof rec);
  // The image is used where it was built, so the pointers move by 0.
  uni_punc_mapping* c = clone_uni_punc_mapping((uni_punc_mapping*)image.data(), 0, 1, nullptr);
  EXPECT_EQ(c->owner, 0xFFFFFFFFu);
  EXPECT_EQ(c->value, 77u);
  EXPECT_EQ(get_int_array(c->table, 0x3002), '.');
  // Frees the copy's own records and leaves the entries in the image, which the vector still owns.
  release_uni_punc_mapping(c, 0xFFFFFFFFu);
  release_uni_punc_mapping(m, 0);

  uni_punc_mapping* fresh = new_uni_punc_mapping();
  EXPECT_EQ(fresh->value, 0u);
  EXPECT_EQ(fresh->table->size, 70000u);
  release_uni_punc_mapping(fresh, 0);
}

TEST(UniPuncMapping, MalformedFilesAreRefused) {
  const uint32_t T = UNI_PUNC_MAPPING_TAG;
  // The first two cases put a case mapping's tag in the body and then in the header, so a file of
  // the other type is refused at either place. The third has correct tags and an impossible count.
  const malformed_case cases[] = {
      {"p_body_tag", {0, T, CASE_MAPPING_TAG, 1, 1, 0}, 0, "Incorrect file type."},
      {"p_header_tag", {0, CASE_MAPPING_TAG, T, 1, 1, 0}, 0, "Incorrect file type in %s."},
      {"p_huge_count", {0, T, T, 5, 0xFFFFFFFFu, 1, 2, 3, 4, 5}, 0, "Incorrect file type."},
  };
  for (const auto& c : cases) expect_refused(c, [](const char* p) { return (void*)load_unicode_db(p); });
  capture_errors errors;
  EXPECT_EQ(load_unicode_db(path_of("no_such_dir/x").c_str()), nullptr);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].second, "Unable to open " + path_of("no_such_dir/x") + ".");
}

TEST(UnicodeProps, Accessors) {
  // Both vectors start as zeros, and 0 means that a unit has no counterpart.
  std::vector<uint16_t> upper(UNICODE_PROPS_ENTRIES), lower(UNICODE_PROPS_ENTRIES);
  upper['a'] = 'A';
  upper[0x3B1] = 0x391;
  lower['A'] = 'a';
  // Indexed by the unit itself, so setting "A" at 65 goes beyond the initial 10 and the array has
  // to grow.
  d_string_array* cat = new_d_string_array(10);
  set_d_string_array(cat, 'A', "Lu");
  set_d_string_array(cat, 'a', "Ll");
  set_d_string_array(cat, '1', "Nd");
  // A category of "L" alone names neither case, so both letter tests must answer 0 for it, as they
  // must for 0x4E2D, which has no category.
  set_d_string_array(cat, 'L', "L");
  unicode_props props = {cat, upper.data(), lower.data()};

  d_ustring* out = new_d_ustring(2);
  // The leading ">" shows that the conversions append; output written from index 0 would overwrite
  // it.
  set_d_ustring(out, U(u">"));
  toupper_utf16_unicode_props(out, U(u"a\u03B11"), &props);  // appended, unmapped units kept
  EXPECT_EQ(std::u16string((char16_t*)out->units, out->length), u">A\u03911");
  // "A" becomes "a", and "b" stays because the lower table has nothing for it.
  tolower_utf16_unicode_props(out, U(u"Ab"), &props);
  EXPECT_EQ(std::u16string((char16_t*)out->units, out->length), u">A\u03911ab");
  free_d_ustring(out);

  EXPECT_EQ(toupper_char_unicode_props('a', &props), (uint32_t)'A');
  // The single-character form gives 0 when there is no counterpart, while the string form above
  // keeps the unit.
  EXPECT_EQ(toupper_char_unicode_props('1', &props), 0u);
  const struct {
    uint32_t unit;
    int32_t upper, lower;
  } cases[] = {{'A', 1, 0}, {'a', 0, 1}, {'1', 0, 0}, {'L', 0, 0}, {0x4E2D, 0, 0}};
  for (const auto& c : cases) {
    EXPECT_EQ(is_upper_letter_unicode_props(c.unit, &props), c.upper) << c.unit;
    EXPECT_EQ(is_lower_letter_unicode_props(c.unit, &props), c.lower) << c.unit;
  }
  // Only the category array is freed here; the two case tables belong to the vectors.
  free_d_string_array(cat, 0);
}

// A field must be exactly four hex digits with the letters in upper case: "00E9" is 14 * 16 + 9 =
// 233. Lower case, a missing digit, a trailing space and a letter past F are each refused. A
// refusal returns 0, the same as a valid "0000", so only the report tells them apart.
TEST(UnicodeProps, HexadecimalFields) {
  const struct {
    const char* text;
    uint32_t value;
    bool reported;
  } cases[] = {{"00E9", 233, false}, {"FFFF", 65535, false}, {"0000", 0, false}, {"4E2D", 0x4E2D, false},
               {"00e9", 0, true},    {"0E9", 0, true},      {"00E9 ", 0, true}, {"", 0, true},
               {"00G9", 0, true}};
  for (const auto& c : cases) {
    // A new capture for each case, so a report from one text is not counted for the next.
    capture_errors errors;
    EXPECT_EQ(hexa3_to_decimal(c.text), c.value) << c.text;
    if (c.reported) {
      ASSERT_EQ(errors.size(), 1u) << c.text;
      EXPECT_EQ(errors[0], std::make_pair(0u, "Incorrect format in \"" + std::string(c.text) + "\"."));
    } else {
      EXPECT_TRUE(errors.empty()) << c.text;
    }
  }
}

}  // namespace
