// The Korean dictionary's jamo tables and stored form: every version it
// reads, the form it writes, and the bodies it refuses.
#include "cjk/korean/k_mdic.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "cjk/korean/jamo_tables.h"
#include "cjk/korean/k_mdic_kind.h"
#include "cjk/korean/k_mdic_kit.h"
#include "automata/fsobject/fsobject.h"
#include "memory/mem/mem.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_ustring.h"
#include "base/stream/stream.h"
#include "tokenizers/tokenizer_o/tokenizer_ops.h"
#include "stream_bytes.h"
#include "test_support.h"

using namespace k_mdic_kit;

namespace {

// The stream is closed whether or not the read succeeds, so a refused body leaves nothing open.
// Null means refused; otherwise the caller frees the dictionary.
k_mdic* read_text(const std::string& bytes) {
  FILE* f = stream_with_text(bytes);
  k_mdic* d = read_k_mdic(f);
  close_file_cookies(f);
  return d;
}

// Writes through a temporary file and reads it back from the start, so the result is exactly the
// bytes write_k_mdic puts out for d, without a file type word of its own.
std::string written(k_mdic* d) {
  FILE* f = tmpfile();
  write_k_mdic(f, d);
  rewind(f);
  std::string s = read_rest(f);
  close_file_cookies(f);
  return s;
}

// The older forms, written as their writers wrote them.
std::string written_as(k_mdic* d, uint32_t version) {
  // Version 1 ends after the tag sequences, version 2 adds the sub-tokenizer and version 3 the two
  // rule tables. Scores are left out at each version, so whatever is read back from here has none.
  FILE* f = tmpfile();
  write_uint32_stream(f, K_MDIC_TYPE);
  write_uint32_stream(f, version);
  write_uint32_stream(f, d->tag_dictionary_count);
  write_uint32_stream(f, d->slot_count);
  // A missing automaton is the single word QB_ABSENT, a present one its mark and then its body.
  // The reader tells the two apart by that first word.
  auto fso = [&](fsobject* a) {
    if (!a) {
      write_uint32_stream(f, QB_ABSENT);
      return;
    }
    write_uint32_stream(f, K_MDIC_FSO_MARK);
    FSO_write(a, f);
  };
  for (uint32_t k = 0; k < d->slot_count; k++) fso(d->tag_dictionaries[k]);
  fso(d->tag_sequences);
  if (version >= 2) {
    if (d->sub_tokenizer) {
      write_uint32_stream(f, K_MDIC_TOKENIZER_MARK);
      write_body_tokenizer_o(d->sub_tokenizer, f);
    } else {
      write_uint32_stream(f, QB_ABSENT);
    }
  }
  if (version >= 3)
    for (k_stem_rules* r : {&d->adjective, &d->verb}) {
      fso(r->automaton);
      // An absent rule automaton ends its table at once: no count, offsets or text follow the
      // QB_ABSENT word. The adjective table comes before the verb table.
      if (!r->automaton) continue;
      write_uint32_stream(f, r->count);
      for (uint32_t k = 0; k < r->count; k++) write_uint32_stream(f, r->offsets[k]);
      write_uint32_stream(f, r->text_size);
      fwrite(r->text, 1, r->text_size, f);
    }
  rewind(f);
  std::string s = read_rest(f);
  close_file_cookies(f);
  return s;
}

// The jamo and analysis calls get a bare pointer to the units without a length, so the terminating
// zero has to be added here.
std::vector<uint16_t> z(const std::u16string& s) {
  std::vector<uint16_t> v(s.begin(), s.end());
  v.push_back(0);
  return v;
}

TEST(KoreanJamo, DecompositionMatchesNfdAndComposesBack) {
  // Python's unicodedata gives the reference NFD of every syllable.
  FILE* p = popen("python3 -c \"import unicodedata,sys\n"
                  "for s in range(0xAC00, 0xD7A4):\n"
                  "  sys.stdout.write(' '.join('%x' % ord(c) for c in unicodedata.normalize('NFD', chr(s))) + '\\n')\"",
                  "r");
  ASSERT_NE(p, nullptr);
  std::string ref = read_rest(p);
  pclose(p);
  // popen starts a shell and succeeds even where python3 does not exist, so empty output is the
  // sign that there is no reference to compare with.
  if (ref.empty()) GTEST_SKIP() << "python3 unavailable";
  d_ustring* out = new_d_ustring(4);
  d_ustring* back = new_d_ustring(4);
  size_t at = 0;
  uint32_t mismatches = 0;
  for (uint32_t s = 0xAC00; s <= 0xD7A3; s++) {
    // The reference has one line per syllable in code order, so at moves through it in step with
    // s. For U+AC01 the line is "1100 1161 11a8".
    size_t nl = ref.find('\n', at);
    ASSERT_NE(nl, std::string::npos);
    std::string want = ref.substr(at, nl - at);
    at = nl + 1;
    uint16_t word[2] = {(uint16_t)s, 0};
    ASSERT_TRUE(decompose_hangul(out, word));
    std::string got;
    char buf[8];
    for (uint32_t k = 0; k < out->length; k++) {
      snprintf(buf, sizeof buf, k ? " %x" : "%x", out->units[k]);
      got += buf;
    }
    // back is emptied for each syllable, but out is passed on as it is: the comparison with the
    // reference holds only if decompose_hangul replaces the old content of its output.
    clear_d_ustring(back);
    ASSERT_TRUE(compose_hangul(back, out->units, out->length));
    if (got != want || back->length != 1 || back->units[0] != s) mismatches++;
  }
  EXPECT_EQ(mismatches, 0u);
  // Other units are copied.
  std::vector<uint16_t> mixed = z(u"a가\u1100");
  // Only the syllable in the middle is taken apart, into 0x1100 0x1161. The letter before it and
  // the single jamo after it come through unchanged, so three units become four.
  decompose_hangul(out, mixed.data());
  EXPECT_EQ(std::vector<uint16_t>(out->units, out->units + out->length),
            (std::vector<uint16_t>{'a', 0x1100, 0x1161, 0x1100}));
  free_d_ustring(out);
  free_d_ustring(back);
}

TEST(KoreanJamo, TablesAreExactInversesAndEncode) {
  uint16_t* to_jamo = nullptr;
  uint8_t* to_byte = nullptr;
  ASSERT_TRUE(new_jamo_code_tables(&to_jamo, &to_byte));
  uint32_t coded = 0;
  for (uint32_t u = 0; u < JAMO_UNIT_COUNT; u++) {
    // Byte 0 means that a unit has no code. Each coded unit must come back from its byte, so no
    // two units can share one byte.
    if (!to_byte[u]) continue;
    coded++;
    EXPECT_EQ(to_jamo[to_byte[u]], u) << u;
  }
  for (uint32_t b = 0; b < JAMO_BYTE_COUNT; b++)
    if (to_jamo[b]) {
      EXPECT_EQ(to_byte[to_jamo[b]], b) << b;
    }
  // A byte has 256 values, and the four checked on the next line stand for no jamo, which leaves
  // 252.
  EXPECT_EQ(coded, 252u);
  for (uint32_t b : {0u, 13u, 254u, 255u}) EXPECT_EQ(to_jamo[b], 0) << b;
  d_string_holder bytes;
  uint16_t jamo[] = {0x1100, 0x1161, 0x11A8, 0x110B, 0x3131, 0};
  ASSERT_TRUE(encode_jamo_bytes(bytes.s, jamo, to_byte));
  // The length is given because the expected bytes contain a zero, at which a string made from the
  // bare literal would end.
  EXPECT_EQ(bytes.text(), std::string("\x01\x69\xAB\xFD\x00", 5));
  free_jamo_code_tables(to_jamo, to_byte);
}

TEST(KoreanDictionaryForm, Version4RoundTripsAndOlderVersionsRead) {
  capture_errors errors;
  const std::string body = sample_body(true, true);
  k_mdic* first = read_text(body);
  ASSERT_NE(first, nullptr);
  // The morpheme set is written at the size it was read with, not built with:
  // from the first rewrite on the form is stable.
  const std::string form = written(first);
  free_k_mdic(first);
  k_mdic* d = read_text(form);
  ASSERT_NE(d, nullptr);
  EXPECT_TRUE(written(d) == form);
  EXPECT_EQ(form.size(), body.size());
  EXPECT_NE(d->byte_to_jamo, nullptr);
  EXPECT_GT(d->score_count, 0u);

  // d is written in each older form and read back. What a version does not store must come back
  // null or zero, and what it does store must be there.
  k_mdic* v1 = read_text(written_as(d, 1));
  ASSERT_NE(v1, nullptr);
  EXPECT_EQ(v1->sub_tokenizer, nullptr);
  EXPECT_EQ(v1->byte_to_jamo, nullptr);
  k_mdic* v2 = read_text(written_as(d, 2));
  ASSERT_NE(v2, nullptr);
  EXPECT_NE(v2->sub_tokenizer, nullptr);
  EXPECT_EQ(v2->byte_to_jamo, nullptr);
  EXPECT_EQ(v2->verb.automaton, nullptr);
  EXPECT_EQ(v2->adjective.automaton, nullptr);
  {
    // Without jamo tables and rules a verb form gets its analyses, not its stem.
    u_tokenizer_o* t = new_from_k_mdic_u_tokenizer_o(v2);
    d_ustring* out = new_d_ustring(10);
    std::vector<uint16_t> w = z(u"갔다");
    EXPECT_EQ(analyze_word_k_mdic(out, w.data(), t), 0);
    EXPECT_EQ(std::u16string(out->units, out->units + out->length), u"갔다:VP/|");
    free_d_ustring(out);
    // The tokenizer's reference goes with it; the test's own stays.
    v2->ref_count++;
    t->free(t, 0);
  }
  k_mdic* v3 = read_text(written_as(d, 3));
  ASSERT_NE(v3, nullptr);
  EXPECT_NE(v3->byte_to_jamo, nullptr);
  EXPECT_NE(v3->verb.automaton, nullptr);
  EXPECT_EQ(v3->score_count, 0u);
  // Written again, each is the version-4 form of what it holds.
  const std::string v3_form = written(v3);
  // The version-3 dictionary is now in the current form with no scores. Reading that and writing
  // it again must give the same bytes, so an empty score table has to survive the round trip too.
  k_mdic* again = read_text(v3_form);
  ASSERT_NE(again, nullptr);
  EXPECT_TRUE(written(again) == v3_form);
  for (k_mdic* x : {d, v1, v2, v3, again}) free_k_mdic(x);
  EXPECT_TRUE(errors.empty());
}

TEST(KoreanDictionaryForm, RefusesBadBodies) {
  const std::string body = sample_body(true, true);
  k_mdic* d = read_text(body);
  ASSERT_NE(d, nullptr);
  const std::string v1 = written_as(d, 1);
  // Version 1 whose tag-sequence marker is another word.
  std::string no_marker = v1;
  // In version 1 the tag sequences are the last object, so the search runs from the end. Only the
  // four bytes of the mark are replaced; the automaton type word after it, used to find the place,
  // stays.
  no_marker.replace(no_marker.rfind(le32_text(K_MDIC_FSO_MARK) + le32_text(FSO_MUL_DIR_4)), 4, le32_text(77));
  // A verb rule offset past the rule text.
  ASSERT_GT(d->verb.count, 1u);
  // The offset is changed in memory and written out as it is, so it is the reader that has to
  // compare it with the text size.
  d->verb.offsets[1] = d->verb.text_size + 5;
  const std::string past_text = written(d);
  free_k_mdic(d);
  // Each row is a whole body and the first report it must cause. The words ahead of the slots are
  // type, version, tag dictionary count and slot count, so substr(4) keeps all but the type and
  // substr(8) all but type and version.
  struct row {
    const char* name;
    std::string bytes;
    std::string message;
  } rows[] = {
      {"type 923875", le32_text(923875) + body.substr(4), "Incorrect file type (923875)"},
      {"version 5", le32_text(K_MDIC_TYPE) + le32_text(5) + body.substr(8), "Unknown version (5)"},
      {"version 0", le32_text(K_MDIC_TYPE) + le32_text(0), "Unknown version (0)"},
      {"version 1 without marker", no_marker, "Incorrect object type (77)"},
      {"rule offset past the text", past_text, "Incorrect file type"},
      {"slot count 2^31", le32_text(K_MDIC_TYPE) + le32_text(4) + le32_text(1) + le32_text(0x80000000u),
       "Incorrect file type"},
      {"slot word neither mark", le32_text(K_MDIC_TYPE) + le32_text(4) + le32_text(1) + le32_text(1) + le32_text(9),
       "Incorrect file type"},
      {"empty", "", "Incorrect file type (0)"},
  };
  for (const row& r : rows) {
    capture_errors errors;
    EXPECT_EQ(read_text(r.bytes), nullptr) << r.name;
    ASSERT_FALSE(errors.empty()) << r.name;
    EXPECT_EQ(errors[0], (std::pair<uint32_t, std::string>{0, r.message})) << r.name;
  }
  // Cut anywhere, the body gives none after a report.
  for (size_t n = 8; n < body.size(); n += 1 + body.size() / 97) {
    // Errors are captured afresh for each cut, so a report from an earlier cut cannot hide a
    // silent refusal. Cuts start at 8, after the type and version words, and the step keeps them
    // to at most 97 for a body of whatever size.
    capture_errors errors;
    EXPECT_EQ(read_text(body.substr(0, n)), nullptr) << n;
    EXPECT_FALSE(errors.empty()) << n;
  }
}

// A global, since the allocation hooks are plain functions with no place for state. The test sets
// it to zero before it installs them.
uint64_t largest_request = 0;
void* noting_alloc(uint64_t n) {
  if (n > largest_request) largest_request = n;
  return malloc(n);
}
void* noting_realloc(void* p, uint64_t n) {
  if (n > largest_request) largest_request = n;
  return realloc(p, n);
}

// A stream of unknown length may claim billions of slots: the table grows only
// as slots arrive, so a few absent slots end in a report, not a huge request.
TEST(KoreanDictionaryForm, HugeSlotCountOnUnsizedStreamIsRefusedWithoutHugeRequest) {
  // The slot count is 3236123904, about 25.9 GB as a table of 8-byte pointers, while only five
  // slot words follow.
  std::string bytes = le32_text(K_MDIC_TYPE) + le32_text(4) + le32_text(1) + le32_text(0xC0E35500u);
  for (int k = 0; k < 5; k++) bytes += le32_text(QB_ABSENT);
  // A memory stream has no file descriptor behind it from which a size could be asked. It reads
  // straight from bytes, which must therefore outlive it.
  FILE* f = fmemopen(&bytes[0], bytes.size(), "rb");
  ASSERT_NE(f, nullptr);
  capture_errors errors;
  largest_request = 0;
  set_hooks_mem(noting_alloc, noting_realloc, free);
  k_mdic* d = read_k_mdic(f);
  // The hooks cover the read alone and are taken out before the checks, so a failing check cannot
  // leave them in place for later tests.
  reset_hooks_mem();
  fclose(f);
  EXPECT_EQ(d, nullptr);
  EXPECT_LE(largest_request, 1u << 20);
  ASSERT_FALSE(errors.empty());
  EXPECT_EQ(errors[0], (std::pair<uint32_t, std::string>{0, "Incorrect file type"}));
}

TEST(KoreanDictionaryForm, UnknownTagNameIsReportedOthersPlaced) {
  capture_errors errors;
  k_mdic* d = read_text(sample_body(false, false));
  // The capture holds back the reports, so if the sample itself is refused they are added to the
  // test output here.
  for (size_t i = 0; !d && i < errors.size(); i++) ADD_FAILURE() << errors[i].second;
  ASSERT_NE(d, nullptr);
  fsobject* dics[2] = {nullptr, nullptr};
  // Takes the first two automata that are present; absent slots are null and passed over. They
  // still belong to d.
  for (uint32_t k = 0, n = 0; k < d->slot_count && n < 2; k++)
    if (d->tag_dictionaries[k]) dics[n++] = d->tag_dictionaries[k];
  const char* names[2] = {"XX", "J"};
  k_mdic* b = build_k_mdic(2, dics, names, d->tag_sequences);
  ASSERT_NE(b, nullptr);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].second, "The label dictionary label \"XX\" is not known in the pattern automaton.");
  uint32_t placed = 0;
  for (uint32_t k = 0; k < b->slot_count; k++) placed += b->tag_dictionaries[k] ? 1 : 0;
  EXPECT_EQ(placed, 1u);
  // The count is of the dictionaries handed in, not of those that found a slot: two here, though
  // "XX" was left out.
  EXPECT_EQ(b->tag_dictionary_count, 2u);
  free_k_mdic(b);
  free_k_mdic(d);
}

}  // namespace

namespace {

// The compact sample must work like the full one: it is read, made into a tokenizer and asked for
// two words, with no report on the way.
TEST(KoreanDictionaryForm, ListFormSampleAnalysesAlike) {
  capture_errors errors;
  const std::string small = compact_sample_body(true, true);
  EXPECT_LT(small.size(), 12000u);
  FILE* f = stream_with_text(small);
  k_mdic* d = read_k_mdic(f);
  close_file_cookies(f);
  ASSERT_NE(d, nullptr);
  u_tokenizer_o* t = new_from_k_mdic_u_tokenizer_o(d);
  d_ustring* out = new_d_ustring(10);
  std::vector<uint16_t> w = z(u"사람은");
  EXPECT_EQ(analyze_word_k_mdic(out, w.data(), t), 0);
  EXPECT_EQ(std::u16string(out->units, out->units + out->length), u"사람:N/은:J/|");
  w = z(u"걸어");
  EXPECT_EQ(analyze_word_k_mdic(out, w.data(), t), 1);
  free_d_ustring(out);
  // Frees d as well, since the tokenizer took over the only reference. Calling free_k_mdic here
  // would free it twice.
  t->free(t, 0);
  EXPECT_TRUE(errors.empty());
}

}  // namespace
