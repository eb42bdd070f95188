/*
 * Checks the context records in both directions: contexts built in memory are written to bytes,
 * then read back through a one-unit index or as raw bytes. The decoder is held against fixed bytes
 * and texts, and the view against the decoder, with both rendered in one text notation. Contexts,
 * views and strings are reused between cases, so the tests depend on reading and record writing
 * replacing old content, and they clear or reset before calls that append. Captured errors tell a
 * reported failure from a silent one.
 */
#include "search/index/records/qix_context.h"

#include <gtest/gtest.h>
#include <string.h>

#include <random>
#include <string>
#include <vector>

#include "search/index/core/qix.h"
#include "search/index/core/qix_docs.h"
#include "search/index/alphabet/qix_alph.h"
#include "memory/mem/mem.h"
#include "base/array/int_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "search/index/records/qix_context_fixture.h"
#include "test_support.h"

namespace {

using qix_context_test::context_index;
using qix_context_test::record_bytes;
using qix_context_test::sample_context;

// Ends the cursor loops below. It is also what a view returns when memory runs out, so it differs
// from both 0 and 1.
constexpr uint32_t ABSENT = 100000000;

std::string hex(const std::vector<uint8_t>& b) {
  static const char* digits = "0123456789abcdef";
  std::string s;
  for (uint8_t c : b) s += std::string(s.empty() ? "" : " ") + digits[c >> 4] + digits[c & 15];
  return s;
}

// The cast brings an id above the int32 range back to its unsigned value: 4294967295 held as -1
// still compares equal. n must not exceed the number of items filled.
std::vector<uint32_t> items(const int_array* a, uint32_t n) {
  std::vector<uint32_t> v;
  for (uint32_t i = 0; i < n; i++) v.push_back((uint32_t)get_int_array(a, i));
  return v;
}

TEST(ContextRecord, GoldenBytesPerLevelAndReadBack) {
  capture_errors errors;
  // The ids 5, 200, 3 take 1 + 2 + 1 bytes (200 is 80 c8), hence the length 4. Level 3 adds 01 for
  // one annotation and its triple 00 03 09. Level 4 adds the codes 01 02 00 and the bytes of
  // "Smith-x" with its NUL.
  struct row {
    uint32_t level;
    const char* bytes;
  } rows[] = {
      {2, "04 00 00 00 05 80 c8 03"},
      {3, "04 00 00 00 05 80 c8 03 01 00 03 09"},
      {4, "04 00 00 00 05 80 c8 03 01 00 03 09 01 02 00 53 6d 69 74 68 2d 78 00"},
  };
  qix_context* in = sample_context();
  qix_context* out = new_qix_context();
  d_string_holder record;
  for (auto& r : rows) {
    SCOPED_TRACE(r.level);
    in->level = r.level;
    // The writer sets the string instead of appending, so record.s needs no reset between rows.
    uint32_t n = write_qix_context(record.s, in, nullptr);
    std::vector<uint8_t> bytes(record.s->buf, record.s->buf + n);
    EXPECT_EQ(hex(bytes), r.bytes);
    // A level 2 record stops after its terms and lacks the annotation count that the reader
    // requires, so just its bytes are compared.
    if (r.level < 3) continue;
    // The index has level 4 even for the level 3 record: a record that ends right after its
    // triples is accepted without case codes.
    context_index x(4, {bytes});
    ASSERT_EQ(read_qix_context(out, 0, 0, x.index, nullptr), 1u);
    EXPECT_EQ(out->level, 4u);
    EXPECT_EQ(out->formatted, 1u);
    EXPECT_EQ(items(out->term_ids, out->term_count), (std::vector<uint32_t>{5, 200, 3}));
    EXPECT_EQ(items(out->symbols, out->annotation_count), (std::vector<uint32_t>{9}));
    EXPECT_EQ(items(out->spans, out->annotation_count), (std::vector<uint32_t>{3}));
    // What was read, written at the same level, gives the same bytes.
    out->level = r.level;
    d_string_holder again;
    uint32_t m = write_qix_context(again.s, out, nullptr);
    EXPECT_EQ(hex(std::vector<uint8_t>(again.s->buf, again.s->buf + m)), r.bytes);
  }
  EXPECT_EQ(out->form_count, 1u);
  EXPECT_STREQ(get_d_strings(nullptr, out->forms, 0), "Smith-x");
  EXPECT_TRUE(errors.empty());
  free_qix_context(in);
  free_qix_context(out);
}

// The flattened form as text: "(c<id>/<span>)" per annotation item, "t<id>" per term.
std::string flat(const qix_context* c) {
  std::string s;
  for (uint32_t i = 0; i < c->flat_length; i++) {
    bool annotation = c->annotation_marks->buf[i] == '1';
    // The two marks use different values, the character '1' for an annotation item and the number
    // 1 for a term item. Each item must be exactly one of the two kinds.
    EXPECT_EQ(c->term_marks->buf[i], annotation ? 0 : 1);
    uint32_t id = (uint32_t)get_int_array(c->flat_ids, i), span = (uint32_t)get_int_array(c->flat_spans, i);
    s += annotation ? "(c" + std::to_string(id) + "/" + std::to_string(span) + ")" : "t" + std::to_string(id);
  }
  return s;
}

TEST(ContextRecord, FlattenedForm) {
  struct annotation {
    uint32_t delta, span, symbol;
  };
  // Deltas add up to start indexes. In the third row 1, 0, 1 give starts 1, 1, 2, so concepts 9
  // and 8 both precede t2 in stored order and 7 precedes t3. In the fourth row 2, 1 give starts 2
  // and 3; the last term index is 2, so concept 8 is dropped.
  struct row {
    std::vector<annotation> annotations;
    const char* expected;
  } rows[] = {
      {{}, "t1t2t3"},
      {{{0, 2, 9}}, "(c9/2)(c9/2)t1t2t3"},
      {{{1, 2, 9}, {0, 1, 8}, {1, 0, 7}}, "t1(c9/2)(c9/2)(c8/1)(c8/1)t2(c7/0)(c7/0)t3"},
      {{{2, 1, 9}, {1, 1, 8}}, "t1t2(c9/1)(c9/1)t3"},  // starts beyond the last term vanish
  };
  qix_context* c = new_qix_context();
  for (auto& r : rows) {
    clear_qix_context(c);
    for (uint32_t id = 1; id <= 3; id++) add_term_qix_context(c, id, 0, nullptr);
    for (auto& a : r.annotations) add_annotation_qix_context(c, a.delta, a.span, a.symbol);
    ASSERT_EQ(format_qix_context(c), 1u);
    EXPECT_EQ(flat(c), r.expected);
  }
  free_qix_context(c);
}

TEST(ContextRecord, SurfaceDebugFormsAndCursors) {
  capture_errors errors;
  qix_alph* a = new_qix_alph();
  auto term = [&](const char* t) {
    // The copy gives the lookup a writable buffer, which a string literal could not.
    std::string s = t;
    return lookup_term_qix_alph(a, s.data(), 1, 0, 1, nullptr);
  };
  uint32_t paris = term("paris"), john = term("john"), smith = term("smith"), person = term("PERSON_");
  uint32_t in = term("in");
  qix* x = new_qix();
  x->alph = a;

  qix_context* c = new_qix_context();
  add_term_qix_context(c, paris, 1, nullptr);
  d_string_holder out;
  write_text_qix_context(out.s, c, x, nullptr);
  EXPECT_EQ(out.text(), "Paris");

  clear_qix_context(c);
  add_term_qix_context(c, john, 1, nullptr);
  add_term_qix_context(c, smith, 1, nullptr);
  add_term_qix_context(c, in, 0, nullptr);
  add_term_qix_context(c, paris, 2, "PARIS");
  add_annotation_qix_context(c, 0, 3, person);
  format_qix_context(c);
  // The text writers append, so the string is emptied before each new expectation.
  reset_d_string(out.s);
  write_debug_qix_context(out.s, c, x, nullptr);
  EXPECT_EQ(out.text(), "John Smith in PARIS\n/SKIP3/PERSON_/John/Smith/in/PARIS\n");

  // 4242 is no term of this alphabet and yields an empty text, but its separators stay, which
  // gives the two blanks between "in" and "paris". The last value ends the list and is not looked
  // up.
  uint32_t ids[] = {john, in, 4242, paris, 100000001};
  reset_d_string(out.s);
  write_term_ids_text_qix(out.s, ids, x);
  EXPECT_EQ(out.text(), "john in  paris");

  // Cursors: the terms with their flags, then the concepts (flag 0).
  set_char_d_string(c->term_flags, 1, 1);
  // Building a context with add_term_qix_context takes no positions, so the test supplies them:
  // 10, 12, 14, 16.
  for (uint32_t j = 0; j < 4; j++) set_int_array(c->positions, j, (int32_t)(10 + 2 * j));
  qix_context_cursor* k = new_qix_context_cursor();
  std::vector<std::string> seen, seen_pos;
  for (uint32_t id = first_qix_context_cursor(k, c); id != ABSENT; id = next_qix_context_cursor(k, c))
    seen.push_back(std::to_string(id) + ":" + std::to_string(k->term_flag) + "@" + std::to_string(k->position));
  // Starting again with a first call restarts the same cursor. Terms now report their stored
  // positions; the concept has none of its own and gets the last one plus one, 16 + 1 = 17, where
  // the plain cursor counted 5.
  for (uint32_t id = first_pos_qix_context_cursor(k, c); id != ABSENT; id = next_pos_qix_context_cursor(k, c))
    seen_pos.push_back(std::to_string(id) + "@" + std::to_string(k->position));
  auto s = [](uint32_t v) { return std::to_string(v); };
  EXPECT_EQ(seen, (std::vector<std::string>{s(john) + ":0@1", s(smith) + ":1@2", s(in) + ":0@3", s(paris) + ":0@4",
                                            s(person) + ":0@5"}));
  EXPECT_EQ(seen_pos, (std::vector<std::string>{s(john) + "@10", s(smith) + "@12", s(in) + "@14", s(paris) + "@16",
                                                s(person) + "@17"}));
  clear_qix_context_cursor(k);
  EXPECT_EQ(k->position, 0u);
  free_qix_context_cursor(k);
  EXPECT_TRUE(errors.empty());
  free_qix_context(c);
  rm_qix(x, 0);
}

TEST(ContextRecord, MalformedRecordsFailWithoutReadingPastTheirEnd) {
  const std::string corrupted = "corrupted index";
  // A cut inside a code, the length or the case codes gives "corrupted index". When the bytes end
  // exactly between triples, as with two announced and one present, the report is "context
  // corrupted". In "term code across the length" the next byte exists but lies outside the 2 bytes
  // of L, so the code may not use it. The level 2 row holds a record that a level 4 index reads
  // successfully, so the level alone causes its refusal.
  struct row {
    const char* name;
    std::vector<uint8_t> record;
    uint32_t level;
    const char* message;
  } rows[] = {
      {"cut inside the length", {4, 0, 0}, 4, "corrupted index"},
      {"length past the end", {9, 0, 0, 0, 5, 6}, 4, "corrupted index"},
      {"cut inside a term code", {2, 0, 0, 0, 5, 0x80}, 4, "corrupted index"},
      {"term code across the length", {2, 0, 0, 0, 5, 0x80, 0x01, 0}, 4, "corrupted index"},
      {"no annotation count", {1, 0, 0, 0, 5}, 4, "corrupted index"},
      {"cut inside a triple", {1, 0, 0, 0, 5, 1, 0, 3}, 4, "corrupted index"},
      {"announced triples missing", {1, 0, 0, 0, 5, 2, 0, 3, 9}, 4, "context corrupted"},
      {"huge triple count", {1, 0, 0, 0, 5, 0xF0, 0xFF, 0xFF, 0xFF, 0xFF}, 4, "context corrupted"},
      {"case codes cut", {2, 0, 0, 0, 5, 6, 0, 1}, 4, "corrupted index"},
      {"form without NUL", {1, 0, 0, 0, 5, 0, 2, 'a', 'b'}, 4, "corrupted index"},
      {"level 2 index", {1, 0, 0, 0, 5, 0}, 2, "not enough context level"},
  };
  qix_context* c = new_qix_context();
  for (auto& r : rows) {
    SCOPED_TRACE(r.name);
    capture_errors errors;
    // The record alone in a buffer of its exact size: ASan sees any read past it.
    context_index x(r.level, {r.record});
    EXPECT_EQ(read_qix_context(c, 0, 0, x.index, nullptr), 0u);
    EXPECT_EQ(c->formatted, 0u);
    // Rows such as "form without NUL" fail after term 5 was decoded, so this shows that a failure
    // leaves no partial terms behind.
    EXPECT_EQ(c->term_count, 0u);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].first, 0u);
    EXPECT_EQ(errors[0].second, r.message);
  }
  // Offsets past the data, a record number past the table, a unit past the units.
  {
    capture_errors errors;
    context_index x(4, {{1, 0, 0, 0, 5, 0}});
    // The data is 6 bytes long, so offset 6 is the first one past it.
    x.index->contexts[0] = 6;
    EXPECT_EQ(read_qix_context(c, 0, 0, x.index, nullptr), 0u);
    // The offset is restored first, so that the next failures come from the record number or the
    // unit alone. For 0xFFFFFFFF, adding 1 in 32 bits would wrap to 0.
    x.index->contexts[0] = 0;
    EXPECT_EQ(read_qix_context(c, 0, 1, x.index, nullptr), 0u);
    EXPECT_EQ(read_qix_context(c, 1, 0, x.index, nullptr), 0u);
    EXPECT_EQ(read_qix_context(c, 0, 0xFFFFFFFFu, x.index, nullptr), 0u);
    ASSERT_EQ(errors.size(), 4u);
    for (size_t i = 0; i < errors.size(); i++) EXPECT_EQ(errors[i].second, corrupted);
    EXPECT_EQ(read_qix_context(c, 0, 0, x.index, nullptr), 1u);
  }
  free_qix_context(c);
}

TEST(ContextRecord, SecondRecordEndsAtTheNextOffset) {
  capture_errors errors;
  qix_context* in = sample_context();
  std::vector<uint8_t> first = record_bytes(in);
  clear_qix_context(in);
  add_term_qix_context(in, 42, 0, nullptr);
  std::vector<uint8_t> second = record_bytes(in);
  context_index x(4, {first, second});
  qix_context* c = new_qix_context();
  // The first record takes 23 bytes, so the second starts at offset 23. The fixture stores no end
  // offset after the last record; its end is the data size. Reading the longer record afterwards
  // gives 3 terms, not 4, because a read replaces the content.
  ASSERT_EQ(read_qix_context(c, 0, 1, x.index, nullptr), 1u);
  EXPECT_EQ(items(c->term_ids, c->term_count), (std::vector<uint32_t>{42}));
  ASSERT_EQ(read_qix_context(c, 0, 0, x.index, nullptr), 1u);
  EXPECT_EQ(c->term_count, 3u);
  EXPECT_TRUE(errors.empty());
  free_qix_context(c);
  free_qix_context(in);
}

// The flattened form a view implies, in the notation of flat().
std::string flat(const qix_context_view* v) {
  std::string s;
  // The index a moves forward once over all terms. This needs annotations ordered by start and
  // none starting past the last term, since one that matched no term would block those after it.
  // Starts here are term indexes, not deltas.
  uint32_t a = 0;
  for (uint32_t j = 0; j < v->term_count; j++) {
    for (; a < v->annotation_count && v->annotations[3 * a] == j; a++) {
      std::string pair = "(c" + std::to_string(v->annotations[3 * a + 2]) + "/" +
                         std::to_string(v->annotations[3 * a + 1]) + ")";
      s += pair + pair;
    }
    s += "t" + std::to_string(v->term_ids[j]);
  }
  return s;
}

// A view accepts exactly the records the decoder accepts, silently, and
// implies the same terms and flattened form: over random contexts of levels
// 3 and 4 (annotation starts past the last term, spans past the end, written
// forms), every cut of their records, and bytes changed in them.
TEST(ContextRecord, ViewAgreesWithTheDecoder) {
  capture_errors errors;
  // The fixed seed repeats the same records on every run of a build, so a failure can be
  // reproduced.
  std::mt19937 rng(187);
  qix_context* in = new_qix_context();
  qix_context* c = new_qix_context();
  qix_context_view* v = new_qix_context_view();
  ASSERT_NE(v, nullptr);
  uint32_t accepted = 0, refused = 0, annotated = 0;
  auto check = [&](const std::vector<uint8_t>& record) {
    errors.clear();
    // An empty record is passed as null with length 0; the cut at 0 below takes this path.
    const uint8_t* bytes = record.empty() ? nullptr : record.data();
    uint32_t decoded = decode_qix_context(c, bytes, record.size());
    // The decoder reports what it refuses. Its reports are dropped here so that the next check
    // sees those of the view alone.
    errors.clear();
    uint32_t viewed = view_record_qix_context(v, bytes, record.size());
    EXPECT_TRUE(errors.empty());
    // On a mismatch this leaves just the lambda, before stale contents are compared, and the test
    // goes on with the next record.
    ASSERT_EQ(viewed, decoded) << hex(record);
    if (!decoded) {
      refused++;
      return;
    }
    accepted++;
    annotated += v->annotation_count != 0;
    EXPECT_EQ(std::vector<uint32_t>(v->term_ids, v->term_ids + v->term_count), items(c->term_ids, c->term_count));
    EXPECT_EQ(flat(v), flat(c)) << hex(record);
  };
  // The values lie around the points where a vbyte code grows, such as 127 and 128 or 16383 and
  // 16384, up to the largest u32.
  const uint32_t ids[] = {0, 1, 127, 128, 16383, 16384, 2097152, 4294967295u};
  for (uint32_t round = 0; round < 300; round++) {
    clear_qix_context(in);
    in->level = 3 + rng() % 2;
    uint32_t terms = rng() % 8;
    for (uint32_t j = 0; j < terms; j++) {
      uint32_t code = rng() % 3;
      add_term_qix_context(in, ids[rng() % 8], code, code == 2 ? (rng() % 2 ? "Ab" : "") : nullptr);
    }
    // One draw in four allows a start delta up to 299, while there are at most 7 terms. Because
    // deltas add up, an annotation past the last term takes all later ones with it.
    for (uint32_t k = rng() % 5; k > 0; k--)
      add_annotation_qix_context(in, rng() % 4 == 0 ? rng() % 300 : rng() % 3, rng() % 12, ids[rng() % 8]);
    std::vector<uint8_t> record = record_bytes(in);
    check(record);
    // Not every cut is refused: a level 4 record cut right after its triples is still complete.
    // The check therefore asks for agreement, not for failure.
    for (size_t cut = 0; cut < record.size(); cut++) check(std::vector<uint8_t>(record.begin(), record.begin() + cut));
    // Each change starts from a fresh copy, so one byte at most differs from the written record.
    for (uint32_t k = 0; k < 4 && !record.empty(); k++) {
      std::vector<uint8_t> changed = record;
      changed[rng() % changed.size()] = (uint8_t)rng();
      check(changed);
    }
  }
  // Each kind was met often enough to mean something.
  EXPECT_GT(accepted, 300u);
  EXPECT_GT(refused, 300u);
  EXPECT_GT(annotated, 100u);
  free_qix_context_view(v);
  free_qix_context(c);
  free_qix_context(in);
}

// The view of an index's record is refused, without a report, wherever the
// reader fails; the reader then gives the report.
TEST(ContextRecord, ViewOfAnIndexRecordRefusesWhereTheReaderFails) {
  capture_errors errors;
  qix_context_view* v = new_qix_context_view();
  // The second record announces 2 term bytes and ends inside the code begun by 0x80. Number 2 is
  // then the first one past the table.
  context_index x(4, {{1, 0, 0, 0, 5, 0}, {2, 0, 0, 0, 5, 0x80}});
  EXPECT_EQ(view_qix_context(v, 0, 0, x.index), 1u);
  EXPECT_EQ(v->term_count, 1u);
  EXPECT_EQ(view_qix_context(v, 0, 1, x.index), 0u);  // cut inside a term code
  EXPECT_EQ(view_qix_context(v, 0, 2, x.index), 0u);
  EXPECT_EQ(view_qix_context(v, 1, 0, x.index), 0u);
  EXPECT_EQ(view_qix_context(v, 0, 0xFFFFFFFFu, x.index), 0u);
  // Offset 99 lies past the 12 bytes of data. It is set back to 0 before the level is lowered, so
  // that the last refusal depends on the level alone.
  x.index->contexts[0] = 99;
  EXPECT_EQ(view_qix_context(v, 0, 0, x.index), 0u);
  x.index->contexts[0] = 0;
  x.index->context_level = 2;
  EXPECT_EQ(view_qix_context(v, 0, 0, x.index), 0u);
  EXPECT_TRUE(errors.empty());
  free_qix_context_view(v);
}

}  // namespace
