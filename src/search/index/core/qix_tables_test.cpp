// Field terms, the document table, the index patch and the loader description.
#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "search/index/core/field_terms.h"
#include "search/index/core/qix.h"
#include "search/index/core/qix_docs.h"
#include "search/index/core/qix_loader.h"
#include "search/index/core/qix_patch.h"
#include "search/index/alphabet/qix_alph.h"
#include "entry_fixture.h"
#include "containers/hash/hash_string.h"
#include "containers/string_map/string_map.h"
#include "memory/mem/mem.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "scratch_dir.h"
#include "stream_bytes.h"
#include "test_support.h"

namespace {

// ---- field terms

TEST(FieldTerms, EncodeDecodeAndValidityTable) {
  capture_errors errors;
  using encode_fn = int32_t (*)(d_string*, const char*, const char*, uint32_t);
  using split_fn = int32_t (*)(d_string*, d_string*, const char*);
  d_string_holder out;
  // The bool encoder trims spaces at both ends and also trailing tabs and line ends, while the
  // text encoder trims spaces only: "a\t" becomes x97 in the first and x97x9 in the second. Inner
  // spaces stay (" a b " gives x97x32x98), and the length argument decides, so "abc" with length 1
  // encodes just "a". When nothing is left the result is 0, yet the output still holds the bare
  // prefix.
  struct encode_case {
    bool text;
    const char* value;
    uint32_t length;
    const char* term;
    int32_t result;
  } encodes[] = {
      {false, " a b ", 5, "xybt-f-x97x32x98", 1},
      {false, "   ", 3, "xybt-f-", 0},
      {false, "a\t\r\n", 4, "xybt-f-x97", 1},
      {false, "\xE9", 1, "xybt-f-x233", 1},
      {true, "a\t", 2, "stbt-f-x97x9", 1},
      {true, "  a ", 4, "stbt-f-x97", 1},
      {true, "\t", 1, "stbt-f-x9", 1},
      {true, "", 0, "stbt-f-", 0},
      {false, "abc", 1, "xybt-f-x97", 1},
  };
  for (const encode_case& c : encodes) {
    // The text encoder is reached by its number in the entry table, so these cases also check that
    // the slot holds a function with this signature and behaviour.
    encode_fn encode = c.text ? slot_fn<encode_fn>(2781) : encode_bool_field_term;
    EXPECT_EQ(encode(out.s, "f", c.value, c.length), c.result) << c.term;
    EXPECT_EQ(out.text(), c.term);
  }
  // The result tells the kinds apart: 1 for an "xybt-" term, 2 for "stbt-", 0 for a plain word,
  // which leaves the outputs empty. A term with a name but no value part decodes to the name
  // alone, without a colon.
  struct decode_case {
    const char* term;
    const char* decoded;
    const char* name;
    std::string value;
    int32_t result;
  } decodes[] = {
      {"xybt-lang-x102x114", "lang:fr", "lang", "fr", 1},
      {"stbt-title-x72", "title:H", "title", "H", 2},
      {"word", "", "", "", 0},
      {"xybt-lang", "lang", "lang", "", 1},
      {"xybt-f-x97?x98", "f:a", "f", "a", 1},  // stops at a byte that is neither "x" nor a digit
      {"xybt-f-x97x", "f:a", "f", "a", 1},
      {"xybt-f-x0x233", std::string("f:\0\xE9", 4).c_str(), "f", std::string("\0\xE9", 2), 1},
  };
  // The holders are reused for every case, so each call has to replace what the one before left.
  // The "word" case shows it: it expects empty texts right after "title" and "H" were stored.
  d_string_holder name, value;
  for (const decode_case& c : decodes) {
    EXPECT_EQ(decode_field_term(out.s, c.term), c.result) << c.term;
    // The decoded value contains a zero byte, so the expected text is built with an explicit
    // length of 4. A comparison through a plain char pointer would end after "f:".
    if (strcmp(c.term, "xybt-f-x0x233") == 0) {
      EXPECT_EQ(out.text(), std::string("f:\0\xE9", 4));
    }
    else
      EXPECT_EQ(out.text(), c.decoded) << c.term;
    EXPECT_EQ(slot_fn<split_fn>(2783)(name.s, value.s, c.term), c.result) << c.term;
    EXPECT_EQ(name.text(), c.name);
    EXPECT_EQ(value.text(), c.value) << c.term;
  }
  // The validity check is stricter than decoding: "xybt-f-x97x" decodes to "a" above but is
  // refused here, because every "x" needs digits after it and nothing may follow the last number.
  // At least one number is required, the name may be empty but may not hold "_", and "stbt-" terms
  // are not boolean.
  struct valid_case {
    const char* term;
    int32_t valid;
  } valids[] = {{"xybt--x65", 1},     {"xybt-lang-x102x114", 1}, {"xybt-la_ng-x102", 0}, {"xybt-f-x97x", 0},
                {"xybt-f-", 0},       {"stbt-f-x97", 0},         {"xybt-f-x97 ", 0},     {"xybt-f-97", 0},
                {"xybt-Ab9-x1x22", 1}, {"xybt-f", 0}};
  for (const valid_case& c : valids) EXPECT_EQ(is_bool_field_term(c.term), c.valid) << c.term;
  // Every encoded term decodes to its value again.
  for (int b = 1; b < 256; b++) {
    char v[2] = {(char)b, 0};
    // A byte that is trimmed away, such as a lone space, encodes to result 0 and has no value to
    // get back, so it is left out of the round trip.
    if (encode_bool_field_term(out.s, "k", v, 1) == 0) continue;
    EXPECT_EQ(is_bool_field_term(out.s->buf), 1);
    EXPECT_EQ(split_field_term(name.s, value.s, out.s->buf), 1);
    EXPECT_EQ(value.text(), std::string(1, (char)b));
  }
  EXPECT_TRUE(errors.empty());
}

// ---- document table

template <class T>
T* owned(const std::vector<T>& v) {
  // The memory comes from alloc_mem because the table that receives the array frees it later. The
  // extra byte keeps the request above zero for an empty vector.
  T* p = (T*)alloc_mem(v.size() * sizeof(T) + 1);
  memcpy(p, v.data(), v.size() * sizeof(T));
  return p;
}

// Copies the bytes with any zeros among them; the zeroed extra byte ends the last string even when
// s does not end in a zero itself.
char* owned_text(const std::string& s) {
  char* p = (char*)alloc_zeroed_mem(s.size() + 1);
  memcpy(p, s.data(), s.size());
  return p;
}

// The length is given because the text holds zero bytes. The three URLs take 3, 3 and 4 bytes,
// which gives the offsets 0, 3 and 6 and the total of 10 used below.
const std::string URLS("u0\0u1\0u22\0", 10);
const std::string INFOS("lang=fr\nsrc=web\n.title a\n\0lang fr\n\0.body\n\0", 41);
const std::string AUTH("ab\0c\0", 5);

// Three documents, five units, every optional array but the coordinates.
qix_docs* three_docs() {
  qix_docs* d = new_qix_docs();
  d->unit_count = 5;
  d->doc_count = 3;
  d->reserved = 9;
  d->ordered_units = 5;
  d->earliest_date = 20200101;
  d->latest_date = 20200103;
  // unit_doc and doc_first_unit describe the same split and have to agree: document 0 has units 0
  // and 1, document 1 has unit 2, document 2 has units 3 and 4. The last run has no following
  // start, so unit_count closes it.
  d->unit_doc = owned<uint32_t>({0, 0, 1, 2, 2});
  d->unit_field = owned<uint32_t>({0, 1, 0, 0, 1});
  d->doc_first_unit = owned<uint32_t>({0, 2, 3});
  d->url_offsets = owned<uint32_t>({0, 3, 6});
  d->url_text = owned_text(URLS);
  d->url_bytes = (uint32_t)URLS.size();
  d->info_offsets = owned<uint64_t>({0, 26, 34});
  d->info_text = owned_text(INFOS);
  d->info_bytes = INFOS.size();
  d->dates = owned<uint32_t>({20200101, 20200102, 20200103});
  // Each start is also the end of the run before it, and bool_count ends the last one: document 0
  // has ids 4 and 7, document 1 has none because 2 equals the next start, and document 2 has id 1.
  d->doc_first_bool = owned<uint32_t>({0, 2, 2});
  d->bool_count = 3;
  d->bool_ids = owned<uint32_t>({4, 7, 1});
  d->has_sort_values = 1;
  d->sort_values = owned<uint32_t>({3, 2, 1});
  d->has_doc_terms = 1;
  d->doc_terms = owned<uint32_t>({10, 11, 12});
  d->int_field_count = 2;
  // The values are stored document by document, int_field_count at a time, so document 1 owns 3
  // and 4.
  d->int_values = owned<uint32_t>({1, 2, 3, 4, 5, 6});
  d->has_auth = 1;
  d->auth_types = owned<uint32_t>({0, 1, 0});
  d->auth_offsets = owned<uint64_t>({0, 0, 3});
  d->auth_text = owned_text(AUTH);
  d->auth_bytes = AUTH.size();
  return d;
}

// The stream form of three_docs, written out by hand in the documented order.
std::vector<uint8_t> three_docs_golden() {
  std::vector<uint8_t> g;
  // The words are U and D, the unit_doc and unit_field arrays, then the URL offsets followed by
  // the URL byte count. The malformed cases further down rely on this order: the last offset is
  // word 14 and the byte count word 15.
  append_le_words(g, {5, 3, 0, 0, 1, 2, 2, 0, 1, 0, 0, 1, 0, 3, 6, 10});
  append_bytes(g, URLS.data(), URLS.size());
  for (uint64_t v : {0ull, 26ull, 34ull, 41ull}) append_le_u64(g, v);
  append_bytes(g, INFOS.data(), INFOS.size());
  // An optional array is preceded by a flag word, and a 0 flag has nothing after it. The three
  // zeros after the sort values 3, 2, 1 are such flags for the coordinates. The ids 4, 7, 1 are
  // preceded by the starts 0, 2, 2 and the id count 3.
  append_le_words(g, {0, 2, 3, 5, 20200101, 20200103, 20200101, 20200102, 20200103, 0, 0, 2, 2, 3, 4, 7, 1, 9,
                      1, 3, 2, 1, 0, 0, 0, 1, 10, 11, 12, 2, 1, 2, 3, 4, 5, 6, 1, 0, 1, 0});
  for (uint64_t v : {0ull, 0ull, 3ull, 5ull}) append_le_u64(g, v);
  append_bytes(g, AUTH.data(), AUTH.size());
  return g;
}

// The written bytes double as a whole-table comparison: two tables count as equal in these tests
// when their stream forms are.
std::vector<uint8_t> docs_bytes(const qix_docs* d) {
  FILE* f = tmpfile();
  write_qix_docs(d, f);
  std::vector<uint8_t> out = stream_contents(f);
  fclose(f);
  return out;
}

qix_docs* docs_from(const std::vector<uint8_t>& bytes) {
  FILE* f = stream_with(bytes);
  qix_docs* d = read_qix_docs(f);
  fclose(f);
  return d;
}

// The hand-written bytes pin the layout itself. A round trip alone would still pass if the writer
// and the reader shared the same mistake.
TEST(QixDocs, StreamFormMatchesTheGoldenBytesAndReadsBackFieldByField) {
  capture_errors errors;
  qix_docs* d = three_docs();
  std::vector<uint8_t> bytes = docs_bytes(d);
  EXPECT_EQ(bytes, three_docs_golden());
  qix_docs* back = docs_from(bytes);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->unit_count, 5u);
  EXPECT_EQ(back->doc_count, 3u);
  EXPECT_EQ(back->reserved, 9u);
  EXPECT_EQ(back->ordered_units, 5u);
  EXPECT_EQ(back->earliest_date, 20200101u);
  EXPECT_EQ(back->latest_date, 20200103u);
  // The compared sizes are in bytes: 20 for five unit words, 12 for three document words, and 24
  // for three 64-bit offsets or for six integer values.
  EXPECT_EQ(memcmp(back->unit_doc, d->unit_doc, 20), 0);
  EXPECT_EQ(memcmp(back->unit_field, d->unit_field, 20), 0);
  EXPECT_EQ(memcmp(back->doc_first_unit, d->doc_first_unit, 12), 0);
  EXPECT_EQ(std::string(back->url_text, back->url_bytes), URLS);
  EXPECT_EQ(std::string(back->info_text, back->info_bytes), INFOS);
  EXPECT_EQ(memcmp(back->info_offsets, d->info_offsets, 24), 0);
  EXPECT_EQ(memcmp(back->dates, d->dates, 12), 0);
  EXPECT_EQ(back->has_to_dates, 0u);
  EXPECT_EQ(back->to_dates, nullptr);
  EXPECT_EQ(memcmp(back->bool_ids, d->bool_ids, 12), 0);
  EXPECT_EQ(memcmp(back->sort_values, d->sort_values, 12), 0);
  EXPECT_EQ(memcmp(back->doc_terms, d->doc_terms, 12), 0);
  EXPECT_EQ(back->x, nullptr);
  EXPECT_EQ(memcmp(back->int_values, d->int_values, 24), 0);
  EXPECT_EQ(memcmp(back->auth_types, d->auth_types, 12), 0);
  EXPECT_EQ(std::string(back->auth_text, back->auth_bytes), AUTH);
  // Writing the table again covers the arrays not compared one by one above, such as
  // doc_first_bool and auth_offsets.
  EXPECT_EQ(docs_bytes(back), bytes);
  // Coordinates travel too.
  back->has_y = 1;
  // The flag and the array are set together, since the flag decides what is written. The values
  // are exact in binary, so the comparison below needs no tolerance.
  back->y = owned<float>({1.5f, -2.0f, 0.25f});
  qix_docs* again = docs_from(docs_bytes(back));
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->y[1], -2.0f);
  EXPECT_EQ(docs_bytes(again), docs_bytes(back));
  // A flagged array that is absent goes out as zeros.
  again->has_z = 1;
  std::vector<uint8_t> with_z = docs_bytes(again);
  // The flag word is part of the stream even when it is 0, so turning it on adds just the array:
  // three documents of 4 bytes.
  EXPECT_EQ(with_z.size(), docs_bytes(back).size() + 3 * 4);
  qix_docs* zeros = docs_from(with_z);
  ASSERT_NE(zeros, nullptr);
  EXPECT_EQ(std::vector<float>(zeros->z, zeros->z + 3), std::vector<float>(3, 0.0f));
  EXPECT_EQ(docs_bytes(zeros), with_z);
  free_qix_docs(zeros, 0);
  free_qix_docs(again, 0);
  free_qix_docs(back, 0);
  free_qix_docs(d, 0);
  EXPECT_TRUE(errors.empty());
}

TEST(QixDocs, Accessors) {
  capture_errors errors;
  qix_docs* d = three_docs();
  d_string_holder out;
  EXPECT_STREQ(get_doc_url_qix_docs(d, 2), "u22");
  // Document numbers run from 0 to D - 1; 3 equals the document count and gives null instead of a
  // read past the offsets.
  EXPECT_EQ(get_doc_url_qix_docs(d, 3), nullptr);
  // The copy stops at the first line that begins with ".", so ".title a" is left out.
  EXPECT_STREQ(get_doc_info_lines_qix_docs(out.s, d, 0), "lang=fr\nsrc=web\n");
  EXPECT_STREQ(get_doc_info_lines_qix_docs(out.s, d, 2), "");  // starts with "."
  EXPECT_STREQ(find_doc_info_value_qix_docs(out.s, d, 0, "src"), "web");
  EXPECT_EQ(find_doc_info_value_qix_docs(out.s, d, 0, "title"), nullptr);  // after the field lines start
  EXPECT_EQ(find_doc_info_value_qix_docs(out.s, d, 1, "lang"), nullptr);   // no "="
  // This lookup is looser than the one above: it takes whatever follows the key on its line and
  // drops only an "=". "lang=fr" gives "fr", "lang fr" keeps its space, and lines beginning with
  // "." are found too. A document out of range gives an empty text.
  get_doc_info_field_qix_docs(out.s, d, 0, "lang");
  EXPECT_EQ(out.text(), "fr");
  get_doc_info_field_qix_docs(out.s, d, 1, "lang");
  EXPECT_EQ(out.text(), " fr");
  get_doc_info_field_qix_docs(out.s, d, 0, ".title");
  EXPECT_EQ(out.text(), " a");
  get_doc_info_field_qix_docs(out.s, d, 9, "lang");
  EXPECT_EQ(out.text(), "");
  const uint32_t* ids = nullptr;
  EXPECT_EQ(get_doc_bool_terms_qix_docs(&ids, d, 0), 2u);
  EXPECT_EQ(ids[1], 7u);
  // The address serves only as a recognisable marker and is not read through. It shows that a
  // document without terms leaves the caller's pointer unwritten, so a caller has to look at the
  // count before using the pointer.
  const uint32_t* untouched = (const uint32_t*)&out;
  ids = untouched;
  EXPECT_EQ(get_doc_bool_terms_qix_docs(&ids, d, 1), 0u);
  EXPECT_EQ(ids, untouched);
  EXPECT_EQ(get_doc_bool_terms_qix_docs(&ids, d, 2), 1u);
  EXPECT_EQ(*ids, 1u);
  EXPECT_EQ(get_doc_bool_terms_qix_docs(&ids, d, 3), 0u);
  free_qix_docs(d, 0);
  EXPECT_TRUE(errors.empty());
}

// Two documents, three units, the same configuration as three_docs.
qix_docs* two_docs() {
  // The flags and the integer field count have to match three_docs, because the merge tests below
  // depend on equal configurations and then disturb one setting at a time.
  qix_docs* d = new_qix_docs();
  d->unit_count = 3;
  d->doc_count = 2;
  d->unit_doc = owned<uint32_t>({0, 1, 1});
  d->unit_field = owned<uint32_t>({0, 0, 1});
  d->doc_first_unit = owned<uint32_t>({0, 1});
  d->url_offsets = owned<uint32_t>({0, 2});
  d->url_text = owned_text(std::string("b\0bb\0", 5));
  d->url_bytes = 5;
  // Document 0 has an empty info text, just its ending zero, so document 1 starts at byte 1.
  d->info_offsets = owned<uint64_t>({0, 1});
  d->info_text = owned_text(std::string("\0k=v\n\0", 6));
  d->info_bytes = 6;
  d->dates = owned<uint32_t>({20210101, 20210102});
  d->doc_first_bool = owned<uint32_t>({0, 1});
  d->bool_count = 3;
  d->bool_ids = owned<uint32_t>({0, 2, 1});
  d->has_sort_values = 1;
  d->sort_values = owned<uint32_t>({8, 9});
  d->has_doc_terms = 1;
  d->doc_terms = owned<uint32_t>({20, 21});
  d->int_field_count = 2;
  d->int_values = owned<uint32_t>({7, 8, 9, 10});
  d->has_auth = 1;
  d->auth_types = owned<uint32_t>({1, 1});
  d->auth_offsets = owned<uint64_t>({0, 2});
  d->auth_text = owned_text(std::string("x\0y\0", 4));
  d->auth_bytes = 4;
  return d;
}

// Everything in the second table that points somewhere rises by the first table's totals: 5 units,
// 3 documents, 10 URL bytes, 3 boolean ids and 5 auth bytes. Its unit 2 becomes unit 5 + 2 = 7,
// and that unit's document 1 becomes 1 + 3 = 4.
TEST(QixDocs, MergeShiftsTheSecondTable) {
  capture_errors errors;
  qix_docs* a = three_docs();
  qix_docs* b = two_docs();
  qix_docs* r = merge_qix_docs(a, b);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->unit_count, 8u);
  EXPECT_EQ(r->doc_count, 5u);
  EXPECT_EQ(r->doc_first_unit[3], 5u);  // b's first document starts at a's U
  EXPECT_EQ(r->doc_first_unit[4], 6u);
  EXPECT_EQ(r->unit_doc[7], 4u);
  EXPECT_STREQ(get_doc_url_qix_docs(r, 3), "b");
  EXPECT_EQ(r->url_offsets[4], 10u + 2u);
  EXPECT_STREQ(get_doc_url_qix_docs(r, 4), "bb");
  d_string_holder out;
  EXPECT_STREQ(find_doc_info_value_qix_docs(out.s, r, 4, "k"), "v");
  const uint32_t* ids = nullptr;
  ASSERT_EQ(get_doc_bool_terms_qix_docs(&ids, r, 4), 2u);
  // The plain merge keeps the second table's ids as they are and in their order, here 2 then 1, so
  // it fits only tables that number their terms alike.
  EXPECT_EQ(ids[0], 2u);
  EXPECT_EQ(r->doc_first_bool[3], 3u);
  EXPECT_EQ(r->sort_values[4], 9u);
  // With two values per document, document 4 starts at 4 * 2 = 8, so index 9 is its second value.
  EXPECT_EQ(r->int_values[9], 10u);
  EXPECT_EQ(r->auth_offsets[4], 5u + 2u);
  // The reserved word, the ordered units and the date range are not carried over: the first table
  // has them set, and the merged one holds 0 in each.
  EXPECT_EQ(r->reserved + r->ordered_units + r->earliest_date + r->latest_date, 0u);
  // The merged table survives its stream form.
  qix_docs* back = docs_from(docs_bytes(r));
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(docs_bytes(back), docs_bytes(r));
  free_qix_docs(back, 0);
  free_qix_docs(r, 0);
  EXPECT_TRUE(errors.empty());

  // Mapped: b's ids go through the map and each run is sorted.
  int_array* map = new_int_array(3);
  for (int32_t i : {0, 1, 2}) set_int_array(map, (uint32_t)i, 30 - 10 * i);  // 0->30, 1->20, 2->10
  // The same two tables are merged again, so the first merge must have left its inputs intact. The
  // second table's last run, 2 and 1, becomes 10 and 20, and its first id, 0, becomes 30 at
  // position 3.
  r = merge_mapped_qix_docs(a, b, map);
  ASSERT_NE(r, nullptr);
  ASSERT_EQ(get_doc_bool_terms_qix_docs(&ids, r, 4), 2u);
  EXPECT_EQ(ids[0], 10u);
  EXPECT_EQ(ids[1], 20u);
  EXPECT_EQ(r->bool_ids[3], 30u);
  free_qix_docs(r, 0);
  EXPECT_TRUE(errors.empty());
  // A run holding one id twice after mapping is corrupt.
  set_int_array(map, 1, 10);
  EXPECT_EQ(merge_mapped_qix_docs(a, b, map), nullptr);
  ASSERT_FALSE(errors.empty());
  EXPECT_EQ(errors[0], std::make_pair(0u, std::string("Boolean term corrupt")));
  free_array(map);
  free_qix_docs(a, 0);
  free_qix_docs(b, 0);
}

TEST(QixDocs, MergeOfDifferentConfigurations) {
  capture_errors errors;
  qix_docs* a = three_docs();
  qix_docs* b = two_docs();
  // An array in one table only: no merge, nothing read from the missing array.
  b->has_sort_values = 0;
  EXPECT_EQ(merge_qix_docs(a, b), nullptr);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], std::make_pair(0u, std::string("can't merge two indexes with different configurations")));
  b->has_sort_values = 1;
  errors.clear();
  // Different to-date flags end the process under the default handler.
  a->has_to_dates = 1;
  a->to_dates = owned<uint32_t>({1, 2, 3});
  EXPECT_EQ(merge_qix_docs(a, b), nullptr);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].second, "can't merge two indexes with different configurations");
  errors.clear();
  free_mem(a->to_dates);
  // The pointer is cleared along with the flag because the table is freed at the end of the test,
  // and the array must not be released twice.
  a->to_dates = nullptr;
  a->has_to_dates = 0;
  // A narrower second table is zero-filled, a wider one cut, to the first's width.
  for (uint32_t width : {1u, 3u}) {
    free_mem(b->int_values);
    b->int_field_count = width;
    // At width 1 the documents hold 7 and 9, and their second value becomes 0. At width 3 the
    // values 70 and 90 are cut. The first table's three documents fill positions 0 to 5, so these
    // land at 6 to 9.
    b->int_values = width == 1 ? owned<uint32_t>({7, 9}) : owned<uint32_t>({7, 8, 70, 9, 10, 90});
    qix_docs* r = merge_qix_docs(a, b);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->int_field_count, 2u);
    EXPECT_EQ(r->int_values[6], 7u);
    EXPECT_EQ(r->int_values[7], width == 1 ? 0u : 8u);
    EXPECT_EQ(r->int_values[8], 9u);
    EXPECT_EQ(r->int_values[9], width == 1 ? 0u : 10u);
    // Unlike the other differences, an unequal width is reported but the merged table is still
    // returned, so a null check alone does not reveal it.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], std::make_pair(0u, std::string("int fields does not match")));
    errors.clear();
    free_qix_docs(r, 0);
  }
  free_qix_docs(a, 0);
  free_qix_docs(b, 0);
}

// Writes v at byte offset at of bytes.
std::vector<uint8_t> with_word(std::vector<uint8_t> bytes, size_t at, uint32_t v) {
  // Stores the low byte first, as the stream form does. The vector is taken by value, so the
  // caller's good bytes serve for every case; at + 3 has to lie inside it.
  for (int k = 0; k < 4; k++) bytes[at + k] = (uint8_t)(v >> (8 * k));
  return bytes;
}

TEST(QixDocs, MalformedStreamsGiveNone) {
  capture_errors errors;
  qix_docs* d = three_docs();
  const std::vector<uint8_t> good = docs_bytes(d);
  free_qix_docs(d, 0);
  // Cut short anywhere, on a file and on a stream of unknown length.
  for (size_t n = 0; n < good.size(); n++) {
    std::vector<uint8_t> cut(good.begin(), good.begin() + (long)n);
    EXPECT_EQ(docs_from(cut), nullptr) << n;
    // data() may be null for an empty vector, so a literal supplies a valid pointer. The stream is
    // opened for reading only and does not write to it.
    FILE* m = fmemopen(cut.empty() ? (void*)"" : cut.data(), cut.size(), "rb");
    EXPECT_EQ(read_qix_docs(m), nullptr) << n;
    fclose(m);
  }
  const size_t url_bytes_at = 4 * 15, url_offset_at = 4 * 14;
  // Counted back from the end: 5 auth bytes, 32 bytes for four 64-bit auth offsets, then the 27
  // words from the boolean id count to the last auth type.
  const size_t b_at = good.size() - 5 - 32 - 4 * 27;  // the word B
  // Checks the computed position before anything is damaged. If the layout or three_docs changes,
  // the test stops here instead of corrupting some other word and passing for the wrong reason.
  ASSERT_EQ(le_word_at(std::vector<uint8_t>(good.begin() + (long)b_at, good.begin() + (long)b_at + 4), 0), 3u);
  // Each case breaks one rule of an otherwise good stream. URL offset 11 lies beyond 10 bytes of
  // text; an id count of 1 is below the start 2 of the last run; byte 8 is the first unit's
  // document, where 3 is too high for three documents; and a flag may only be 0 or 1.
  struct bad {
    const char* what;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"units 2^31", with_word(good, 0, 1u << 31)},
      {"documents 2^31", with_word(good, 4, 1u << 31)},
      {"URL bytes 2^31", with_word(good, url_bytes_at, 1u << 31)},
      {"URL offset past its text", with_word(good, url_offset_at, 11)},
      {"boolean ids 2^31", with_word(good, b_at, 1u << 31)},
      {"boolean ids fewer than a run needs", with_word(good, b_at, 1)},
      {"unit of a document past D", with_word(good, 8, 3)},
      {"flag 2", with_word(good, b_at + 4 * 5, 2)},
  };
  for (const bad& c : cases) {
    // Emptied for each case, so that the error expected below belongs to this case and not to an
    // earlier one.
    errors.clear();
    EXPECT_EQ(docs_from(c.bytes), nullptr) << c.what;
    EXPECT_FALSE(errors.empty()) << c.what;
  }
}

// ---- patch

std::vector<uint8_t> patch_bytes(const qix_patch* p) {
  FILE* f = tmpfile();
  write_qix_patch_stream(p, f);
  std::vector<uint8_t> out = stream_contents(f);
  fclose(f);
  return out;
}

qix_patch* patch_from(const std::vector<uint8_t>& bytes) {
  FILE* f = stream_with(bytes);
  qix_patch* p = read_qix_patch_stream(f);
  fclose(f);
  return p;
}

// The steps build on each other: the patch is written to disk after the first load, and the later
// loads start from that file, which holds two URLs throughout.
TEST(QixPatch, DeletionsAddOnceAndTheFileRoundTrips) {
  capture_errors errors;
  scratch_dir dir;
  std::string prefix = dir.file("idx");
  d_strings* urls = new_d_strings(4);
  for (const char* u : {"http://a", "http://b", "http://a"}) append_d_strings(urls, u);
  qix_patch* p = load_add_deleted_qix_patch(urls, 3, prefix.c_str(), nullptr);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->deleted_count, 2u);
  EXPECT_EQ(p->deleted_list->count, 2u);
  // The list holds its end mark from the start although unit_count is 0. The mark is therefore not
  // written, which is why the file below ends in zero counts.
  EXPECT_EQ(p->units->items[0], 100000000);
  write_qix_patch(p, (prefix + ".pch").c_str());
  // A deletions-only patch: status length 0 and four empty lists at its end.
  std::vector<uint8_t> bytes = patch_bytes(p);
  ASSERT_GE(bytes.size(), 20u);
  // Twenty bytes are five 32-bit words: the status length and the four list counts.
  EXPECT_EQ(std::vector<uint8_t>(bytes.end() - 20, bytes.end()), std::vector<uint8_t>(20, 0));
  free_qix_patch(p, 0);
  // Loading again extends the stored patch; a URL already there changes nothing.
  d_strings* more = new_d_strings(2);
  append_d_strings(more, "http://b");
  append_d_strings(more, "http://c");
  p = load_add_deleted_qix_patch(more, 1, prefix.c_str(), nullptr);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(patch_bytes(p), bytes);
  free_qix_patch(p, 0);
  p = load_add_deleted_qix_patch(more, 2, prefix.c_str(), nullptr);
  EXPECT_EQ(p->deleted_count, 3u);
  // The lookup answers 100000000 for a missing key, so any other value means that the URL is in
  // the set as well as in the list.
  EXPECT_NE(find_hash_string("http://c", p->deleted_set), 100000000u);
  // Status and lists travel too.
  set_bytes_d_string(p->status, "0210", 4);
  p->status_length = 4;
  set_int_array(p->first_unit, 1, 0);
  p->first_unit_count = 2;
  set_int_array(p->units, 0, 4);
  set_int_array(p->units, 1, 100000000);
  p->unit_count = 2;
  qix_patch* back = patch_from(patch_bytes(p));
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(patch_bytes(back), patch_bytes(p));
  EXPECT_EQ(back->unit_count, 2u);
  EXPECT_EQ(std::string(back->status->buf, back->status->len), "0210");
  free_qix_patch(back, 0);
  free_qix_patch(p, 0);
  // A file that does not exist gives null without an error, as the final check on errors confirms.
  EXPECT_EQ(read_qix_patch(dir.file("none.pch").c_str()), nullptr);
  free_d_strings(urls, 0);
  free_d_strings(more, 0);
  EXPECT_TRUE(errors.empty());
}

TEST(QixPatch, MalformedFilesGiveNone) {
  capture_errors errors;
  d_strings* urls = new_d_strings(2);
  append_d_strings(urls, "http://a");
  scratch_dir dir;
  qix_patch* p = load_add_deleted_qix_patch(urls, 1, dir.file("x").c_str(), nullptr);
  set_bytes_d_string(p->status, "02", 2);
  p->status_length = 2;
  set_int_array(p->first_unit, 1, 0);
  p->first_unit_count = 2;
  set_int_array(p->added, 0, 5);
  set_int_array(p->added, 1, 100000000);
  p->added_count = 2;
  const std::vector<uint8_t> good = patch_bytes(p);
  free_qix_patch(p, 0);
  for (size_t n = 0; n < good.size(); n++) {
    std::vector<uint8_t> cut(good.begin(), good.begin() + (long)n);
    EXPECT_EQ(patch_from(cut), nullptr) << n;
  }
  // The last list's count, the status length and the first list's count made huge.
  const size_t added_at = good.size() - 12;
  // Counted back from the end: 12 bytes for the last list, two empty lists of 4 bytes each, 12 for
  // the first list with its two values, 2 status bytes and the 4-byte length itself. Without the
  // last two parts the sum is 32, the distance to the first list's count.
  const size_t status_at = good.size() - 12 - 4 - 4 - 12 - 2 - 4;
  ASSERT_EQ(le_word_at(std::vector<uint8_t>(good.begin() + (long)status_at, good.end()), 0), 2u);
  for (size_t at : {added_at, status_at, good.size() - 32}) {
    std::vector<uint8_t> bad = with_word(good, at, 1u << 31);
    errors.clear();
    EXPECT_EQ(patch_from(bad), nullptr) << at;
    EXPECT_FALSE(errors.empty());
  }
  // On a stream of unknown length a huge status length is honoured only as
  // bytes arrive.
  std::vector<uint8_t> huge = with_word(good, status_at, 4125163521u);
  FILE* m = fmemopen(huge.data(), huge.size(), "rb");
  errors.clear();
  EXPECT_EQ(read_qix_patch_stream(m), nullptr);
  EXPECT_FALSE(errors.empty());
  fclose(m);
  free_d_strings(urls, 0);
}

TEST(QixPatch, ApplyWithoutAPatchAndTheTemporaryFiles) {
  capture_errors errors;
  scratch_dir dir;
  qix* index = new_qix();
  // Without a patch the call reports the error and returns before it needs the alphabet, which is
  // null here.
  apply_qix_patch(index, dir.file("idx").c_str(), nullptr);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], std::make_pair(0u, std::string("No patch available")));
  errors.clear();
  // With a patch the temporary files are gone afterwards, whatever the index
  // core managed to do with them.
  d_strings* urls = new_d_strings(1);
  append_d_strings(urls, "http://a");
  // The patch now belongs to the index: applying it leaves it attached, and the test releases the
  // index without freeing the patch separately.
  index->patch = load_add_deleted_qix_patch(urls, 1, dir.file("idx").c_str(), index);
  // Two of the temporary files are created beforehand, so that their removal can be seen even if
  // applying the patch never writes them.
  for (const char* t : {".del_doc.tmp.idx", ".update_bool.tmp.ctx"}) write_file_text(dir.file(std::string("idx") + t), "x");
  apply_qix_patch(index, dir.file("idx").c_str(), nullptr);
  for (const char* t : {".del_doc.tmp", ".del_doc.tmp.idx", ".update_bool.tmp", ".update_bool.tmp.ctx"})
    EXPECT_NE(access(dir.file(std::string("idx") + t).c_str(), F_OK), 0) << t;
  EXPECT_NE(index->patch, nullptr);
  rm_qix(index, 0);
  free_d_strings(urls, 0);
}

// ---- loader description

using new_loader_fn = loader_qix* (*)(void);
using free_loader_fn = void (*)(loader_qix*, int32_t);
using clear_loader_fn = void (*)(loader_qix*);
using set_prefix_fn = void (*)(loader_qix*, const char*);
using set_flag_fn = void (*)(loader_qix*, uint32_t);
using set_salph_fn = qix_alph* (*)(loader_qix*, const char*, plmr*);
using options_fn = loader_qix* (*)(void*, string_map*, plmr*);

// The options map is released before the caller sees the loader, so the texts in the loader must
// not depend on it. The result is null when an option is refused, which the bad server lists below
// rely on.
loader_qix* from_options(const std::vector<std::pair<const char*, const char*>>& options) {
  string_map* m = new_string_map();
  for (auto& o : options) set_value_string_map(m, o.first, o.second);
  loader_qix* l = slot_fn<options_fn>(2730)(nullptr, m, nullptr);
  release_string_map(m, 0);
  return l;
}

std::vector<std::string> list_of(const d_strings* l) {
  std::vector<std::string> out;
  for (uint32_t i = 0; i < l->count; i++) out.push_back(get_d_strings(nullptr, l, i));
  return out;
}

// Used for a new loader and for a cleared one, so clearing has to restore the same starting state,
// including the three load flags that begin at 1.
void expect_defaults(const loader_qix* l) {
  EXPECT_EQ(l->kind, 0u);
  EXPECT_EQ(l->load_toc, 1u);
  EXPECT_EQ(l->load_ccd, 1u);
  EXPECT_EQ(l->load_expander, 1u);
  EXPECT_EQ(l->mmap_level, 0u);
  EXPECT_EQ(l->alph, nullptr);
  EXPECT_EQ(l->prefix->len, 0u);
  EXPECT_EQ(l->server_count, 0u);
}

TEST(Loader, SettersThroughTheEntryTable) {
  capture_errors errors;
  loader_qix* l = slot_fn<new_loader_fn>(2631)();
  expect_defaults(l);
  slot_fn<set_prefix_fn>(2830)(l, "/x/idx");
  EXPECT_STREQ(l->prefix->buf, "/x/idx");
  slot_fn<set_flag_fn>(2827)(l, 0);
  EXPECT_EQ(l->load_ccd, 0u);
  set_expander_loader_qix(l, 0);
  // One call sets both prefixes: the second is the main one with ".aux" appended, and the kind
  // changes to 3.
  slot_fn<set_prefix_fn>(2829)(l, "/x/main");
  EXPECT_EQ(l->kind, 3u);
  EXPECT_STREQ(l->main_prefix->buf, "/x/main");
  EXPECT_STREQ(l->second_prefix->buf, "/x/main.aux");
  l->mmap_level = 2;
  l->alph = new_qix_alph();
  slot_fn<clear_loader_fn>(2825)(l);
  // The prefix, the flags, the mapping level, the kind and the alphabet were all changed above, so
  // this catches any of them that clearing forgets.
  expect_defaults(l);
  l->alph = new_qix_alph();
  slot_fn<free_loader_fn>(2831)(l, 0);  // releases the alphabet (ASan sees a leak otherwise)
  EXPECT_TRUE(errors.empty());
  // The alphabet image stays out of reach until mapped images exist.
  l = new_loader_qix();
  // The call returns null, yet the request is still recorded: the flag and the path are set and
  // can be read afterwards.
  EXPECT_EQ(slot_fn<set_salph_fn>(2844)(l, "/nowhere.salph", nullptr), nullptr);
  EXPECT_EQ(l->mapped_alph, 1u);
  EXPECT_STREQ(l->alph_path->buf, "/nowhere.salph");
  free_loader_qix(l, 0);
}

TEST(Loader, OptionsTable) {
  capture_errors errors;
  // When both options are present, "-prefix" wins and the kind stays 0; the same "-multi_prefix"
  // value without it gives kind 4. That value is a count followed by that many prefixes.
  loader_qix* l = from_options({{"-multi_prefix", "2 a b"}, {"-prefix", "p"}});
  ASSERT_NE(l, nullptr);
  EXPECT_EQ(l->kind, 0u);
  EXPECT_STREQ(l->prefix->buf, "p");
  free_loader_qix(l, 0);
  l = from_options({{"-multi_prefix", "2 a b"}, {"-mmap", "2"}, {"-load_ccd", "0"}});
  EXPECT_EQ(l->kind, 4u);
  EXPECT_EQ(l->prefix_count, 2u);
  EXPECT_EQ(list_of(l->prefixes), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(l->mmap_level, 2u);
  EXPECT_EQ(l->load_ccd, 0u);
  free_loader_qix(l, 0);
  // The first word of this value is not read as a number: "x" is accepted, and the two words after
  // it become the main and second prefixes.
  l = from_options({{"-main_aux_prefix", "x m s"}});
  EXPECT_EQ(l->kind, 2u);
  EXPECT_STREQ(l->main_prefix->buf, "m");
  EXPECT_STREQ(l->second_prefix->buf, "s");
  free_loader_qix(l, 0);
  // The value is a count followed by that many pairs of name and number, kept in two lists where
  // the same index belongs to the same server.
  l = from_options({{"-vsvr", "2 h1 7001 h2 7002"}});
  ASSERT_NE(l, nullptr);
  EXPECT_EQ(l->kind, 5u);
  EXPECT_EQ(l->server_count, 2u);
  EXPECT_EQ(list_of(l->server_names), (std::vector<std::string>{"h1", "h2"}));
  EXPECT_EQ(get_int_array(l->server_ids, 0), 7001);
  EXPECT_EQ(get_int_array(l->server_ids, 1), 7002);
  free_loader_qix(l, 0);
  l = from_options({});
  EXPECT_EQ(l->kind, 6u);
  free_loader_qix(l, 0);
  EXPECT_TRUE(errors.empty());
  // The whole value is refused for a single bad part: a missing last number, a number of 0 or
  // 65536, a count that is 0 or not numeric, a name beginning with "-", or stray characters after
  // the digits.
  for (const char* bad : {"2 h1 7001 h2", "1 h1 0", "0", "x h 1", "1 h 65536", "1 -h 7001", "1 h 7x", ""})
    EXPECT_EQ(from_options({{"-vsvr", bad}}), nullptr) << bad;
  // The plain "-vsvr" option, used several times above, has not touched the dynamic setting; only
  // "-dynamic_vsvr" turns it on.
  EXPECT_EQ(get_dynamic_vsvr_qix(), 0u);
  l = from_options({{"-dynamic_vsvr", "1 h 9"}});
  EXPECT_EQ(l->kind, 5u);
  EXPECT_EQ(get_dynamic_vsvr_qix(), 1u);
  // The setting is global and outlives the loader, so it is put back by hand to keep later tests
  // from starting with it on.
  set_dynamic_vsvr_qix(0);
  free_loader_qix(l, 0);
}

TEST(Loader, ServerConfigurationAndAlphabetFiles) {
  capture_errors errors;
  scratch_dir dir;
  // Each line is a number, one separator and a name, and the empty line is skipped. "7xgamma" has
  // the wrong separator: it is reported once but still yields 7 and "gamma", so three entries
  // remain.
  std::string conf = dir.write("vsvr.conf", "1:alpha\n\n22:beta\n7xgamma\n");
  loader_qix* l = from_options({{"-vsvr_conf", conf.c_str()}, {"-alph", dir.file("missing.alph").c_str()}});
  ASSERT_NE(l, nullptr);
  EXPECT_EQ(l->conf_count, 3u);
  EXPECT_EQ(list_of(l->conf_names), (std::vector<std::string>{"alpha", "beta", "gamma"}));
  EXPECT_EQ(get_int_array(l->conf_ids, 1), 22);
  EXPECT_EQ(get_int_array(l->conf_ids, 2), 7);
  // Exactly one error is expected, the one about the separator, so the missing alphabet file goes
  // unreported.
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], std::make_pair(0u, std::string("wrong format configuration for virtal server")));
  EXPECT_EQ(l->alph, nullptr);  // an unreadable "-alph" leaves no alphabet
  EXPECT_EQ(l->mapped_alph, 0u);
  free_loader_qix(l, 0);
  // A readable one is loaded; "-salph" is then not looked at.
  qix_alph* a = new_qix_alph();
  std::string term = "hello";
  lookup_term_qix_alph(a, term.data(), 1, 0, 1, nullptr);
  std::string path = dir.file("a.alph");
  write_qix_alph(a, path.c_str());
  // The original is released before the file is loaded, so the one term counted below can only
  // come from the file.
  release_qix_alph(a, 0);
  errors.clear();
  l = from_options({{"-alph", path.c_str()}, {"-salph", "/nowhere"}, {"-vsvr_conf", "/nowhere"}});
  ASSERT_NE(l->alph, nullptr);
  EXPECT_EQ(l->alph->term_count, 1u);
  free_loader_qix(l, 0);
  // Neither of the two "/nowhere" paths causes an error, so a server configuration that cannot be
  // opened is passed over silently.
  EXPECT_TRUE(errors.empty());
}

}  // namespace
