/*
 * Checks the index alphabet from adding and finding terms, through chaining, appending and
 * serialized tables, to its file form and its alph_o wrapper. Small helpers build alphabets from
 * literals and look terms up, and capture_errors collects reported errors for comparison. The file
 * tests write an alphabet to bytes, damage those bytes and read them back. References are counted
 * by hand: a test that sets an older link raises the refcount itself and releases both alphabets
 * later.
 */
#include "search/index/alphabet/qix_alph.h"

#include <gtest/gtest.h>
#include <locale.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "counting_hooks.h"
#include "search/index/core/qix.h"
#include "containers/alphabet/alph_o.h"
#include "containers/hash/hash_string.h"
#include "containers/pool/scratch_pool.h"
#include "containers/static_hash/static_hash_string.h"
#include "encoding/byte_string_table/byte_string_table.h"
#include "base/array/int_array.h"
#include "base/dstrings/d_strings.h"
#include "scratch_dir.h"
#include "stream_bytes.h"
#include "test_support.h"

namespace {

// What a lookup gives for a term without an id, and what the bucket functions give for a null text
// or table.
constexpr uint32_t ABSENT = 100000000;

// Adds text as written (no case rule), keeping its text.
uint32_t add(qix_alph* a, const std::string& text, int32_t normalise = 0) {
  // The lookup may rewrite its buffer under the case rule, so it gets a copy of the caller's
  // string.
  std::string buf = text;
  return lookup_term_qix_alph(a, buf.data(), 1, normalise, 1, nullptr);
}

// Looks text up without adding it. The copy hides any rewriting, so the test of the rewritten text
// calls lookup_term_qix_alph itself.
uint32_t find(qix_alph* a, const std::string& text, int32_t normalise = 0, scratch_pool* pool = nullptr) {
  std::string buf = text;
  return lookup_term_qix_alph(a, buf.data(), 0, normalise, 0, pool);
}

std::string term(qix_alph* a, uint32_t id) {
  // An id without a term gives a null text, from which no std::string may be built.
  const char* t = get_term_qix_alph(a, id);
  return t ? t : "<none>";
}

std::vector<uint8_t> alph_bytes(qix_alph* a) {
  return bytes_written([&](FILE* f) { write_qix_alph_stream(a, f); });
}

// A chained alphabet holding "later" over a, with a's own term table
// serialized (finds only).
qix_alph* chain_and_serialize(qix_alph* a) {
  // The link is made by hand, so the reference that chained gives back on release has to be
  // counted here too. Over a base of two terms, "later" gets id 2.
  qix_alph* chained = new_qix_alph();
  chained->older = a;
  a->refcount++;
  add(chained, "later");
  // The static table is built from the growable one, so that one is freed only afterwards. With
  // terms null, write_qix_alph_stream takes the terms from static_terms.
  a->static_terms = new_static_hash_string(a->terms);
  free_hash_string(a->terms);
  a->terms = nullptr;
  a->serialized = 1;
  return chained;
}

// Ids follow the order of the list, from 0. The terms are added as written, without the case rule.
qix_alph* alph_of(std::initializer_list<const char*> terms) {
  qix_alph* a = new_qix_alph();
  for (const char* t : terms) add(a, t);
  return a;
}

TEST(QixAlph, CaseRuleOfLookups) {
  capture_errors errors;
  scratch_pool* pool = new_scratch_pool();
  // The ids are 0 to 3 in this order. "phoo" serves the byte table further down, which turns "Foo"
  // into it.
  qix_alph* a = alph_of({"foo", "xybt-Foo", "foo\xC4", "phoo"});
  struct {
    const char* term;
    int32_t normalise;
    uint32_t id;
    const char* rewritten;
  } cases[] = {
      {"Foo", 1, 0, "foo"},                 // lower-cased in place, then found
      {"Foo", 0, ABSENT, "Foo"},            // as written
      {"xybt-Foo", 1, 1, "xybt-Foo"},       // field terms keep their case
      {"xybt-foo", 1, ABSENT, "xybt-foo"},
      {"FOO\xC4", 1, 2, "foo\xC4"},         // only A-Z change
  };
  // The results must be the same whatever the process locale is. A locale that is not installed
  // fails the test, but the other one still runs.
  for (const char* locale : {"C", "de_DE.UTF-8"}) {
    if (!setlocale(LC_ALL, locale)) {
      ADD_FAILURE() << "locale " << locale << " is not installed";
      continue;
    }
    for (auto& c : cases) {
      std::string buf = c.term;
      EXPECT_EQ(lookup_term_qix_alph(a, buf.data(), 0, c.normalise, 0, pool), c.id) << c.term << " " << locale;
      EXPECT_EQ(buf, c.rewritten) << locale;
      // The key a normalising lookup searches, found as written.
      if (c.normalise) {
        d_string* key = new_d_string(4);
        // The key is made for only 4 bytes, fewer than "xybt-Foo" needs, so normalising has to
        // make room.
        ASSERT_NE(normalise_term_qix_alph(key, c.term), nullptr);
        EXPECT_STREQ(key->buf, c.rewritten) << locale;
        EXPECT_EQ(lookup_term_qix_alph(a, key->buf, 0, 0, 0, pool), c.id) << c.term << " " << locale;
        // Hashing the raw term with the case rule must equal hashing its normalised form as
        // written, or a hash taken from the raw term would miss the stored one.
        EXPECT_EQ(hash_term_key_qix_alph(c.term, 1), hash_term_key_qix_alph(key->buf, 0)) << c.term;
        free_d_string(key);
      }
    }
  }
  // The locale belongs to the whole process, so it is put back for the tests that follow.
  setlocale(LC_ALL, "C");

  // With a process byte table the term is mapped through it instead.
  byte_string_table* table = new_byte_string_table();
  // Each byte first maps to itself, from 1 on because 0 ends a string. After that only 'F'
  // differs.
  for (uint32_t b = 1; b < 256; b++) {
    char s[2] = {(char)b, 0};
    set_d_strings(table->strings, b, s);
  }
  set_d_strings(table->strings, 'F', "ph");
  set_byte_string_table(table);
  // "Foo" becomes "phoo", id 3, and not the lower-cased "foo", id 0. This holds with a scratch
  // pool and without one.
  EXPECT_EQ(find(a, "Foo", 1, pool), 3u);
  EXPECT_EQ(find(a, "Foo", 1, nullptr), 3u);
  // Field terms bypass the table as well: mapped, this one would be "xybt-phoo", which has no id.
  EXPECT_EQ(find(a, "xybt-Foo", 1, pool), 1u);
  EXPECT_EQ(find(a, "foo", 1, pool), 0u);
  d_string* key = new_d_string(4);
  for (const char* term : {"Foo", "xybt-Foo", "foo"}) {
    ASSERT_NE(normalise_term_qix_alph(key, term), nullptr);
    EXPECT_EQ(find(a, key->buf, 0, pool), find(a, term, 1, pool)) << term;
    EXPECT_EQ(hash_term_key_qix_alph(term, 1), hash_term_key_qix_alph(key->buf, 0)) << term;
  }
  EXPECT_NE(hash_term_key_qix_alph("Foo", 1), hash_term_key_qix_alph("Foo", 0));
  EXPECT_STREQ(normalise_term_qix_alph(key, "Foo"), "phoo");
  free_d_string(key);
  // The table is unset before it is freed, as the process would otherwise keep a pointer to freed
  // memory.
  set_byte_string_table(nullptr);
  free_byte_string_table(table);

  release_qix_alph(a, 0);
  release_scratch_pool(pool, 0);
  EXPECT_TRUE(errors.empty());
}

TEST(QixAlph, IdsTextsAndChains) {
  capture_errors errors;
  qix_alph* older = new_qix_alph();
  for (int i = 0; i < 10; i++) EXPECT_EQ(add(older, "old" + std::to_string(i)), (uint32_t)i);
  // The first text lies at offset 1: offset 0 names no term.
  EXPECT_EQ(get_int_array(older->reverse, 0), 1);
  // Each text takes 4 characters and a NUL, so ten of them fill 50 bytes after the one at offset
  // 0, which makes 51.
  EXPECT_EQ(older->text_used, 1u + 5 * 10);

  qix_alph* newer = new_qix_alph();
  newer->older = older;
  older->refcount++;
  // Ids go on where the older alphabet ends: it holds 0 to 9, so the first new term is 10.
  EXPECT_EQ(add(newer, "new0"), 10u);
  EXPECT_EQ(add(newer, "old4"), 4u);  // already in the older alphabet
  EXPECT_EQ(add(newer, "new1"), 11u);
  // term_count covers the alphabet's own terms, while id_span_qix_alph below covers the chain: 10
  // + 2 = 12. So 12 is also the first id without a text.
  EXPECT_EQ(newer->term_count, 2u);
  EXPECT_EQ(find(newer, "old9"), 9u);
  EXPECT_EQ(term(newer, 10), "new0");
  EXPECT_EQ(term(newer, 3), "old3");
  EXPECT_EQ(term(newer, 12), "<none>");
  EXPECT_EQ(id_span_qix_alph(newer), 12u);

  // A third alphabet continues after both.
  qix_alph* newest = new_qix_alph();
  newest->older = newer;
  newer->refcount++;
  EXPECT_EQ(add(newest, "newest"), 12u);
  EXPECT_EQ(term(newest, 12), "newest");
  EXPECT_EQ(term(newest, 11), "new1");
  EXPECT_EQ(term(newest, 0), "old0");

  // Twins: the "stbt-" term of an "xybt-" one.
  uint32_t x = add(newest, "xybt-x"), s = add(newest, "stbt-x");
  // x is 13 and its twin s is 14. Id 99 lies past the chain's last id and has no twin.
  EXPECT_EQ(get_twin_term_id_qix_alph(newest, x, nullptr), s);
  EXPECT_EQ(get_twin_term_id_qix_alph(newest, 99, nullptr), ABSENT);

  // Appending: the chained alphabet's terms go into its base in id order.
  release_qix_alph(newest, 0);
  // older has 10 terms and takes over two, which keep the ids 10 and 11 they had in the chain.
  append_chained_qix_alph(older, newer);
  EXPECT_EQ(older->term_count, 12u);
  EXPECT_EQ(term(older, 10), "new0");
  EXPECT_EQ(term(older, 11), "new1");
  release_qix_alph(newer, 0);  // and its reference on older
  EXPECT_EQ(older->refcount, 1u);
  release_qix_alph(older, 0);
  EXPECT_TRUE(errors.empty());
}

TEST(QixAlph, RebuildAtEightyPercentKeepsIds) {
  qix_alph* a = new_qix_alph();
  uint32_t buckets = a->terms->bucket_count;
  // Ten terms more than 80% of the buckets: a table of 1000 buckets would get 810.
  uint32_t n = buckets * 4 / 5 + 10;
  for (uint32_t i = 0; i < n; i++) ASSERT_EQ(add(a, "t" + std::to_string(i)), i);
  // The table must have grown by more than a third; the loop after it shows that no term lost its
  // id in the move.
  EXPECT_GT(a->terms->bucket_count, buckets + buckets / 3);
  for (uint32_t i = 0; i < n; i++) ASSERT_EQ(find(a, "t" + std::to_string(i)), i);
  release_qix_alph(a, 0);
}

TEST(QixAlph, MarkersAndQueryText) {
  // In these cases a marker ends in an underscore and has neither lower-case letters nor spaces. A
  // lone underscore counts, the empty text does not.
  struct {
    const char* text;
    uint32_t marker;
  } markers[] = {{"TITLE_", 1}, {"A_B_", 1}, {"_", 1}, {"TITLE", 0}, {"Title_", 0}, {"", 0}, {"TI TLE_", 0}};
  for (auto& m : markers) EXPECT_EQ(is_marker_term_qix(m.text), m.marker) << m.text;

  qix_alph* a = alph_of({"TITLE_", "TITLE"});
  // There is one marker byte per id, so index 0 belongs to "TITLE_" and index 1 to "TITLE".
  EXPECT_EQ(a->markers->buf[0], 1);
  EXPECT_EQ(a->markers->buf[1], 0);
  release_qix_alph(a, 0);

  // The field prefix is lowered, but what follows it keeps its case up to a space or tab: "STBT-Xy
  // Z" gives "stbt-Xy z". "XYBT" without the dash is a plain word, and a byte beyond ASCII before
  // the prefix does not hide it.
  struct {
    const char* in;
    const char* out;
  } texts[] = {{"A xybt-AbC D", "a xybt-AbC d"},
               {"STBT-Xy Z", "stbt-Xy z"},
               {"xybt-A\tB", "xybt-A\tb"},
               {"abc-DEF", "abc-def"},
               {"XYBT", "xybt"},
               {"\xC4XYBT-Q", "\xC4xybt-Q"}};
  for (auto& t : texts) {
    d_string_holder s;
    set_d_string(s.s, t.in);
    lowercase_except_field_terms(s.s);
    EXPECT_EQ(s.text(), t.out);
  }
}

TEST(QixAlph, RefusedChanges) {
  capture_errors errors;
  qix_alph* a = alph_of({"one"});
  std::string two = "two";
  // The fifth argument is 0, so the text would not be kept and the new id could not be turned back
  // into it. The add is refused and term_count stays 1.
  EXPECT_EQ(lookup_term_qix_alph(a, two.data(), 1, 0, 0, nullptr), ABSENT);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], std::make_pair(0u, std::string("lose round trip mapping")));
  EXPECT_EQ(a->term_count, 1u);

  // A serialized term table only serves finds.
  qix_alph* chained = chain_and_serialize(a);
  errors.clear();
  EXPECT_EQ(find(a, "one"), 0u);
  EXPECT_EQ(add(a, "two"), ABSENT);
  append_chained_qix_alph(a, chained);
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[0], std::make_pair(0u, std::string("can't modify serialized alph")));
  EXPECT_EQ(errors[1], std::make_pair(0u, std::string("can't append to static alph")));
  EXPECT_EQ(a->term_count, 1u);
  // Its file form still holds its terms.
  qix_alph* back = read_from_bytes(alph_bytes(a), read_qix_alph);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(find(back, "one"), 0u);
  release_qix_alph(back, 0);
  release_qix_alph(chained, 0);
  release_qix_alph(a, 0);
}

// Warming the tables before a text's words are looked up reads only: over a
// chain with a serialized alphabet, texts of every shape (no words, more
// words than are warmed, words too long to warm, bytes beyond ASCII) leave
// every lookup as it was. Out-of-range buckets are ignored.
TEST(QixAlph, WarmingBeforeLookupsChangesNothing) {
  capture_errors errors;
  qix_alph* a = alph_of({"one", "two"});
  qix_alph* chained = chain_and_serialize(a);
  std::string many;
  for (int i = 0; i < 40; i++) many += "w" + std::to_string(i) + " ";
  const char* texts[] = {"", "(AND,^One^,(OR,^two^,^LATER^))", many.c_str(),
                         "averyveryveryverylongwordofmorethanthirtyonebytes one", "caf\xc3\xa9 two", "+-\\ ^^"};
  // The serialized base holds ids 0 and 1 and the growable alphabet above it holds 2, so these
  // finds reach both kinds of table.
  for (const char* text : texts) {
    prefetch_words_qix_alph(chained, text);
    EXPECT_EQ(find(chained, "one"), 0u) << text;
    EXPECT_EQ(find(chained, "two"), 1u) << text;
    EXPECT_EQ(find(chained, "later"), 2u) << text;
    EXPECT_EQ(find(chained, "three"), ABSENT) << text;
  }
  prefetch_words_qix_alph(nullptr, "one");
  prefetch_words_qix_alph(chained, nullptr);
  EXPECT_EQ(bucket_of_hash_string("one", nullptr), ABSENT);
  EXPECT_EQ(bucket_of_static_hash_string(nullptr, a->static_terms), ABSENT);
  EXPECT_LT(bucket_of_hash_string("later", chained->terms), chained->terms->bucket_count);
  EXPECT_LT(bucket_of_static_hash_string("one", a->static_terms), a->static_terms->bucket_count);
  // Both stages get buckets out of range: bucket_count is one past the last, and ABSENT is what
  // the bucket functions give for null.
  for (uint32_t stage = 0; stage < 2; stage++) {
    prefetch_hash_string(chained->terms, chained->terms->bucket_count, stage);
    prefetch_static_hash_string(a->static_terms, ABSENT, stage);
  }
  EXPECT_TRUE(errors.empty());
  release_qix_alph(chained, 0);
  release_qix_alph(a, 0);
}

// Under the default handler the refusals still end the process, with status 1.
TEST(QixAlph, RefusalsEndTheProcessUnderTheDefaultHandler) {
  // Errors are not captured here, as the default handler is what is tested. EXPECT_EXIT makes the
  // call in a child process, so this process still has to release the alphabet.
  qix_alph* a = alph_of({"one"});
  std::string two = "two";
  EXPECT_EXIT(lookup_term_qix_alph(a, two.data(), 1, 0, 0, nullptr), testing::ExitedWithCode(1),
              "ERROR: lose round trip mapping");
  release_qix_alph(a, 0);
}

TEST(QixAlph, FilesKeepIdsTextsAndMarkers) {
  capture_errors errors;
  scratch_dir dir;
  qix_alph* a = alph_of({"alpha", "TITLE_", "beta", "xybt-Q"});
  std::string path = dir.file("x.alph");
  write_qix_alph(a, path.c_str());
  qix_alph* b = load_qix_alph(path.c_str());
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->refcount, 1u);
  EXPECT_EQ(b->term_count, 4u);
  for (uint32_t id = 0; id < 4; id++) {
    EXPECT_EQ(term(b, id), term(a, id));
    EXPECT_EQ(find(b, term(a, id)), id);
    EXPECT_EQ(b->markers->buf[id], a->markers->buf[id]);
  }
  // Writing the read alphabet again must give the same bytes, not just the same lookups.
  EXPECT_EQ(alph_bytes(b), alph_bytes(a));
  // A read alphabet grows on.
  EXPECT_EQ(add(b, "gamma"), 4u);
  EXPECT_EQ(term(b, 4), "gamma");

  // A file that cannot be opened for reading gives null without an error, whereas the failed write
  // below reports one.
  EXPECT_EQ(load_qix_alph(dir.file("missing.alph").c_str()), nullptr);
  EXPECT_TRUE(errors.empty());
  write_qix_alph(a, dir.file("no/such/dir/x.alph").c_str());
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], std::make_pair(0u, std::string("can't write alph file")));
  release_qix_alph(a, 0);
  release_qix_alph(b, 0);
}

// Word positions of a written alphabet's sections.
struct alph_layout {
  std::vector<uint8_t> bytes;
  // Byte offsets into bytes. hash_end and r_at are the same place, since R follows the term table
  // directly.
  size_t hash_end, r_at, u_at, markers_at;
};

// The sections are N, the term table, R, R offsets of 4 bytes, U, U text bytes and N marker bytes.
// The table's size is found by writing it alone, so a->terms must be set. For alpha, beta and
// gamma, U is 1 + 6 + 5 + 6 = 18.
alph_layout layout_of(qix_alph* a) {
  alph_layout l;
  l.bytes = alph_bytes(a);
  l.hash_end = 4 + bytes_written([&](FILE* f) { write_hash_string(f, a->terms); }).size();
  l.r_at = l.hash_end;
  l.u_at = l.r_at + 4 + 4 * a->reverse_length;
  l.markers_at = l.u_at + 4 + a->text_used;
  return l;
}

// Stores v low byte first, the order le32_at reads. The four bytes must already lie inside b.
void put_word(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; i++) b[at + i] = (uint8_t)(v >> (8 * i));
}

TEST(QixAlph, MalformedFilesGiveNone) {
  qix_alph* a = alph_of({"alpha", "beta", "gamma"});
  alph_layout l = layout_of(a);
  // Three marker bytes, one per term, must end the file; this confirms the offsets before they are
  // used to damage it.
  ASSERT_EQ(l.bytes.size(), l.markers_at + 3);
  auto cut = [&](size_t n) { return std::vector<uint8_t>(l.bytes.begin(), l.bytes.begin() + n); };
  auto with = [&](size_t at, uint32_t v) {
    std::vector<uint8_t> b = l.bytes;
    put_word(b, at, v);
    return b;
  };
  // r_at + 4 + 4 skips R and the first offset and so hits that of "beta". Offsets may be 0 to 17
  // here, so 18 is already refused. With N set to 2, the stored id 2 of "gamma" is out of range.
  struct {
    const char* name;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"empty", {}},
      {"cut in N", cut(2)},
      {"cut in the hash", cut(l.hash_end - 7)},
      {"N beyond the file", with(0, 1000000)},
      {"R beyond the file", with(l.r_at, 900000)},
      {"R above N", with(l.r_at, 4)},
      {"U beyond the file", with(l.u_at, 4000000)},
      {"U zero", with(l.u_at, 0)},
      {"an offset beyond U", with(l.r_at + 4 + 4, 9999)},
      {"an offset at U", with(l.r_at + 4 + 4, a->text_used)},
      {"cut in the texts", cut(l.u_at + 6)},
      {"markers short", cut(l.bytes.size() - 1)},
      {"N above the stored ids", with(0, 2)},
  };
  for (auto& c : cases) {
    // The reader checks counts against what the stream can still give, so each case runs on a file
    // and on a memory stream.
    for (bool regular : {true, false}) {
      capture_errors errors;
      counting_hooks_scope hooks;
      FILE* f = regular ? stream_with(c.bytes) : fmemopen(c.bytes.data(), c.bytes.size(), "rb");
      if (!f) f = fmemopen((void*)"", 0, "rb");  // an empty buffer
      EXPECT_EQ(read_qix_alph(f), nullptr) << c.name << (regular ? " (file)" : " (memory)");
      close_file_cookies(f);
      // Whatever the reader allocated before it gave up must have been freed.
      EXPECT_EQ(counting_hooks::live, 0) << c.name;
      ASSERT_FALSE(errors.empty()) << c.name;
      // Other errors may come first, so only the last one is compared.
      EXPECT_EQ(errors[errors.size() - 1], std::make_pair(0u, std::string("Incorrect file type"))) << c.name;
    }
  }
  release_qix_alph(a, 0);
}

TEST(QixAlph, AlphabetObjectWrapper) {
  capture_errors errors;
  qix_alph* a = alph_of({"one", "two"});
  alph_o* w = wrap_qix_alph(a);
  EXPECT_EQ(get_type_alph_o(w), 1546234238u);
  EXPECT_EQ(a->refcount, 2u);
  EXPECT_EQ(w->size(w), 2u);
  EXPECT_EQ(w->add(w, "Three"), 2u);  // normalised
  EXPECT_EQ(w->find(w, "three", nullptr), 2u);
  EXPECT_EQ(w->find(w, "Three", nullptr), ABSENT);  // finds are not normalised
  EXPECT_EQ(w->size(w), 3u);
  d_string_holder out;
  EXPECT_EQ(w->str(w, out.s, 1), 1u);
  EXPECT_EQ(out.text(), "two");
  EXPECT_EQ(w->str(w, out.s, 77), 77u);
  EXPECT_EQ(out.text(), "");

  std::vector<uint8_t> written = bytes_written([&](FILE* f) { w->write(w, f); });
  // The wrapper writes two header words, the object word and the type, ahead of the alphabet's own
  // bytes.
  std::vector<uint8_t> expected = le_words({106, 1546234238});
  std::vector<uint8_t> body = alph_bytes(a);
  expected.insert(expected.end(), body.begin(), body.end());
  EXPECT_EQ(written, expected);

  // Release: another owner's key does nothing until the last reference.
  w->refcount = 2;
  w->owner = 5;
  w->release(w, 6);
  EXPECT_EQ(w->refcount, 2u);
  w->release(w, 5);
  EXPECT_EQ(w->refcount, 1u);
  // This frees w and gives back its reference on a, so w must not be used afterwards.
  w->release(w, 6);  // the last reference goes whatever the key
  EXPECT_EQ(a->refcount, 1u);

  alph_o* d = wrap_qix_alph(a);
  EXPECT_EQ(a->refcount, 2u);
  d->free(d);
  EXPECT_EQ(a->refcount, 1u);

  // An alphabet rebuilt over an image is held by its owner, not the wrapper.
  a->owner = -1;
  alph_o* m = wrap_qix_alph(a);
  EXPECT_EQ(a->refcount, 1u);
  m->release(m, 0);
  EXPECT_EQ(a->refcount, 1u);
  // m compares a->owner with 0 when it is released, so the key is put back only after that;
  // earlier, m would give back a reference it never took.
  a->owner = 0;
  release_qix_alph(a, 0);
  EXPECT_TRUE(errors.empty());
}

}  // namespace
