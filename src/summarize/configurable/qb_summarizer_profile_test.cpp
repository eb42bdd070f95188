/*
 * Checks a summarizer profile from creation to release: its settings, its section definitions, the
 * compiled headings and the stored form. The tests build a profile in memory, change it through
 * setters or direct field writes, and look at the record's fields. The stream tests write it to
 * bytes and read them back as a second profile, or damage the bytes and expect null with a report.
 * Messages are gathered by capture_errors, and the compatibility date is shared state that a test
 * has to put back.
 */
#include "summarize/configurable/qb_summarizer_profile.h"

#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "termlookup/clmatcher/clmatcher.h"
#include "automata/fsobject/fso_match.h"
#include "automata/fsobject/fsobject.h"
#include "patterns/fpat/fpat.h"
#include "base/array/float_array.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstrings/d_strings.h"
#include "base/stream/stream.h"
#include "summarize/configurable/qb_summarizer_test_util.h"
#include "stream_bytes.h"
#include "test_support.h"

namespace {

// Holds a compatibility date for the life of the object. The destructor sets 0, not the date found
// on entry, so scopes must not be nested; a test left early by a failed ASSERT still clears the
// date for the tests after it.
struct date_scope {
  explicit date_scope(int32_t d) { set_compatibility_date(d); }
  ~date_scope() { set_compatibility_date(0); }
};

std::vector<uint8_t> written(qb_summarizer_profile* p) {
  return bytes_written([&](FILE* f) { write_qb_summarizer_profile(f, p); });
}

// Null when the reader refuses the bytes; otherwise the caller has to free the profile.
qb_summarizer_profile* read_back(const std::vector<uint8_t>& bytes) {
  return read_from_bytes(bytes, read_qb_summarizer_profile);
}

// Copies the name, so the string stays usable after the profile is changed or freed. Definition i
// must exist.
std::string section_name(qb_summarizer_profile* p, uint32_t i) { return get_d_strings(nullptr, p->section_names, i); }

}  // namespace

TEST(qb_summarizer_profile, new_profile_has_one_initial_section_and_special_type_1) {
  qb_summarizer_profile* p = new_qb_summarizer_profile();
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->ref_count, 0u);
  EXPECT_EQ(p->document_type, QB_DOCUMENT_TEXT);
  EXPECT_EQ(p->section_count, 1u);
  EXPECT_EQ(section_name(p, 0), "Initial");
  EXPECT_EQ(p->special_type, 1);
  EXPECT_EQ(p->heading_patterns, nullptr);
  EXPECT_EQ(p->special_matcher, nullptr);
  // Another owner's release does nothing; above a count of 1 the count drops.
  p->ref_count = 2;
  // The profile's owner key is 0, so key 5 does not match and the count must stay 2.
  free_qb_summarizer_profile(p, 5);
  EXPECT_EQ(p->ref_count, 2u);
  free_qb_summarizer_profile(p, 0);
  EXPECT_EQ(p->ref_count, 1u);
  // The count is now 1, not above 1, so this call frees the record; p must not be used afterwards.
  free_qb_summarizer_profile(p, 0);
}

// Each row starts from a type that differs from the expected one where a change is due, so a
// setter that does nothing would fail. "texts" and "XMLX" show that those words must match whole,
// while "HTML5" and "sgml" show a match on the first three letters.
TEST(qb_summarizer_profile, document_type_words) {
  struct row {
    const char* word;
    int32_t before, after;
  } rows[] = {
      {"TEXT", QB_DOCUMENT_XML, QB_DOCUMENT_TEXT},  {"Txt", QB_DOCUMENT_XML, QB_DOCUMENT_TEXT},
      {"texts", QB_DOCUMENT_XML, QB_DOCUMENT_XML},  {"HTML5", QB_DOCUMENT_TEXT, QB_DOCUMENT_HTML},
      {"htm", QB_DOCUMENT_TEXT, QB_DOCUMENT_HTML},  {"XML", QB_DOCUMENT_TEXT, QB_DOCUMENT_XML},
      {"XMLX", QB_DOCUMENT_TEXT, QB_DOCUMENT_TEXT}, {"sgml", QB_DOCUMENT_TEXT, QB_DOCUMENT_SGML},
      {"pdf", QB_DOCUMENT_HTML, QB_DOCUMENT_HTML},  {"", QB_DOCUMENT_SGML, QB_DOCUMENT_SGML},
  };
  qb_summarizer_profile* p = new_qb_summarizer_profile();
  for (const row& r : rows) {
    p->document_type = r.before;
    set_document_type_qb_summarizer_profile(p, r.word);
    EXPECT_EQ(p->document_type, r.after) << r.word;
  }
  free_qb_summarizer_profile(p, 0);
}

TEST(qb_summarizer_profile, sections_are_added_only_when_every_expression_parses) {
  capture_errors errors;
  EXPECT_EQ(count_bad_patterns_qb_summarizer_profile("a+|(b|c)*)"), 2u);  // "(b" and "c)*)": a '|' always cuts
  EXPECT_EQ(count_bad_patterns_qb_summarizer_profile("abc|[0-9]+x"), 0u);
  qb_summarizer_profile* p = new_qb_summarizer_profile();
  // The items are "one", "tw(o" and "three". The middle one has an open bracket, and that single
  // bad item must keep the whole section out, so the count stays 1.
  EXPECT_EQ(add_section_qb_summarizer_profile(p, "Bad", "one|tw(o|three", 1, 2, 3, 1), 0);
  EXPECT_EQ(p->section_count, 1u);
  EXPECT_EQ(add_section_qb_summarizer_profile(p, "Body", "BODY|TEXT", 0.5f, 2, 0.25f, 2), 1);
  EXPECT_EQ(p->section_count, 2u);
  EXPECT_EQ(section_name(p, 1), "Body");
  EXPECT_STREQ(get_d_strings(nullptr, p->section_patterns, 1), "BODY|TEXT");
  float v;
  // The values used here, such as 0.5 and 0.25, are exact in binary, so a float can be compared
  // with plain equality.
  EXPECT_EQ(get_float_array(p->section_weights, 1, &v), 0.5f);
  EXPECT_EQ(get_float_array(p->section_rank_steps, 1, &v), 0.25f);
  EXPECT_EQ(get_int_array(p->section_rank_modes, 1), 2);
  // The initial section is renamed only by a name that is not empty.
  set_initial_section_qb_summarizer_profile(p, "", 4, 5, 6, 1);
  EXPECT_EQ(section_name(p, 0), "Initial");
  // The empty name left the old name in place, yet the weight was still taken from the same call.
  EXPECT_EQ(get_float_array(p->section_weights, 0, &v), 4.0f);
  set_initial_section_qb_summarizer_profile(p, "Lead", 4, 5, 6, 1);
  EXPECT_EQ(section_name(p, 0), "Lead");
  EXPECT_TRUE(errors.empty());
  free_qb_summarizer_profile(p, 0);
}

TEST(qb_summarizer_profile, headings_compile_into_one_automaton_numbered_by_definition) {
  capture_errors errors;
  qb_summarizer_profile* p = new_qb_summarizer_profile();
  // The C string holds a backslash and an n, not a line break; the build step translates the
  // escape before compiling.
  ASSERT_EQ(add_section_qb_summarizer_profile(p, "Body", "\\nBODY\\n", 1, 0, 0, 0), 1);
  // Two expressions in one definition: both must give the same value, 3, for definition 2.
  ASSERT_EQ(add_section_qb_summarizer_profile(p, "End", "\\nEND[0-9]+\\n|\\tFIN", 1, 0, 0, 0), 1);
  // Stored directly, as a file may hold it: an expression that does not
  // compile is reported and skipped.
  set_d_strings(p->section_names, 3, "Broken");
  set_d_strings(p->section_patterns, 3, "(abc");
  // Written past add_section, which would refuse "(abc", so the count and the four weight and mode
  // lists below must be extended by hand to cover index 3.
  p->section_count = 4;
  set_float_array(p->section_weights, 3, 0);
  set_float_array(p->section_rank_weights, 3, 0);
  set_float_array(p->section_rank_steps, 3, 0);
  set_int_array(p->section_rank_modes, 3, 0);
  build_fpat_section_qb_summarizer_profile(p);
  ASSERT_NE(p->heading_patterns, nullptr);
  EXPECT_EQ(p->heading_patterns->transducer_mode, 1u);
  int_array* spans = new_int_array(10);
  int_array* values = new_int_array(10);
  const char* text = "lead\nBODY\nmore\nEND42\nthen\tFIN";
  // The line break after "lead" is at offset 4, where the first match starts. "more" separates the
  // first two headings, so each has its own line breaks and no two matches need the same byte.
  uint32_t n = find_matches_with_values_fso(spans, values, text, p->heading_patterns->fso, 0);
  ASSERT_EQ(n, 3u);
  EXPECT_EQ(get_int_array(spans, 0), 4);
  EXPECT_EQ(get_int_array(values, 0), 2);  // definition 1 + 1
  EXPECT_EQ(get_int_array(values, 1), 3);
  EXPECT_EQ(get_int_array(values, 2), 3);
  free_array(spans);
  free_array(values);
  ASSERT_EQ(errors.size(), 1u);
  // Only the broken expression is reported; the three matches above show that the other
  // definitions still compiled.
  EXPECT_EQ(errors[0].second, "Failed to parse regular expression \"(abc\"");
  // Rebuilding replaces the dictionary; with no expression there is none.
  qb_summarizer_profile* q = new_qb_summarizer_profile();
  // A new profile has just the initial section and no heading expression, so the build has nothing
  // to compile.
  build_fpat_section_qb_summarizer_profile(q);
  EXPECT_EQ(q->heading_patterns, nullptr);
  free_qb_summarizer_profile(q, 0);
  free_qb_summarizer_profile(p, 0);
}

TEST(qb_summarizer_profile, stream_form_by_date_and_type) {
  capture_errors errors;
  scratch_dir dir;
  std::string tk = qbs_test::tokenizer_file(dir);
  std::string sc = dir.write("sc.txt", "storm,4\n");
  qb_summarizer_profile* p = new_qb_summarizer_profile();
  ASSERT_EQ(add_section_qb_summarizer_profile(p, "Body", "\\nBODY\\n", 1.5f, 2, 0.5f, 1), 1);
  build_fpat_section_qb_summarizer_profile(p);
  set_document_rank_qb_summarizer_profile(p, 2.5f, 0.125f, 2);
  set_min_sentence_length_qb_summarizer_profile(p, 20);
  set_ignore_quote_sentences_qb_summarizer_profile(p, 1);
  set_important_concepts_weight_qb_summarizer_profile(p, 3);
  EXPECT_EQ(set_special_concepts_qb_summarizer_profile(p, 2, sc.c_str(), tk.c_str()), 1);
  ASSERT_NE(get_special_matcher_qb_summarizer_profile(p), nullptr);

  std::vector<uint8_t> v2 = written(p);
  EXPECT_EQ(le_word_at(v2, 0), QB_SUMMARIZER_PROFILE_TAG);
  EXPECT_EQ(le_word_at(v2, 1), 2u);
  // Words 0 to 2 are tag, version and document type; for a text profile word 3 tells whether a
  // heading dictionary follows.
  EXPECT_EQ(le_word_at(v2, 3), 23984738u);
  qb_summarizer_profile* r = read_back(v2);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->ref_count, 1u);
  EXPECT_EQ(r->special_type, 2);
  EXPECT_NE(r->special_matcher, nullptr);
  EXPECT_EQ(r->section_count, 2u);
  EXPECT_EQ(r->min_sentence_length, 20u);
  EXPECT_EQ(r->rank_step, 0.125f);
  // Writing the copy again must give the same bytes, which covers stored members that have no
  // check of their own here.
  EXPECT_EQ(written(r), v2);
  free_qb_summarizer_profile(r, 0);

  {
    // One day before the date from which version 2 is written.
    date_scope before(20060607);
    std::vector<uint8_t> v1 = written(p);
    EXPECT_EQ(le_word_at(v1, 1), 1u);
    EXPECT_LT(v1.size(), v2.size());
    qb_summarizer_profile* old = read_back(v1);
    ASSERT_NE(old, nullptr);
    // The older layout has no place for the special type, so the reader gives the default 1
    // although p holds 2.
    EXPECT_EQ(old->special_type, 1);
    EXPECT_EQ(old->special_matcher, nullptr);
    EXPECT_EQ(old->special_conditions, nullptr);
    free_qb_summarizer_profile(old, 0);
  }
  // No heading dictionary: the absent word; not a text profile: no word at all.
  free_fpat(p->heading_patterns, 0);
  // Cleared because the dictionary has just been freed: the writer and the final release both look
  // at this pointer.
  p->heading_patterns = nullptr;
  EXPECT_EQ(le_word_at(written(p), 3), QB_ABSENT);
  p->document_type = QB_DOCUMENT_XML;
  float w;
  std::vector<uint8_t> xml = written(p);
  // Byte 12 is word 3. With the XML type no dictionary word is written, so the rank weight moves
  // up into that place.
  memcpy(&w, &xml[12], 4);
  EXPECT_EQ(w, 2.5f);  // the rank weight follows the type
  // The streamed message is evaluated only when the check fails, so errors[0] is not touched while
  // the list is empty.
  EXPECT_TRUE(errors.empty()) << errors[0].second;
  free_qb_summarizer_profile(p, 0);
}

TEST(qb_summarizer_profile, reader_refuses_malformed_forms) {
  capture_errors errors;
  qb_summarizer_profile* p = new_qb_summarizer_profile();
  ASSERT_EQ(add_section_qb_summarizer_profile(p, "Body", "BODY", 1, 0, 0, 0), 1);
  build_fpat_section_qb_summarizer_profile(p);
  std::vector<uint8_t> good = written(p);
  free_qb_summarizer_profile(p, 0);

  struct row {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* message;
  };
  std::vector<uint8_t> zero_sections = good;
  std::vector<uint8_t> many_sections = good;
  // The section count follows the dictionary: find it after the dictionary's bytes.
  qb_summarizer_profile* r = read_back(good);
  ASSERT_NE(r, nullptr);
  // The dictionary's stored length varies with its content, so it is measured by writing the
  // dictionary alone.
  size_t dict = bytes_written([&](FILE* f) { write_fpat(f, r->heading_patterns); }).size();
  free_qb_summarizer_profile(r, 0);
  // 16 bytes are tag, version, type and dictionary word; 12 bytes are rank weight, rank step and
  // rank mode. The section count comes next.
  size_t count_at = 16 + dict + 12;
  // Confirms the offset before the bytes are damaged. The count is little-endian, so its low byte
  // holds the 2 and changing that one byte is enough.
  ASSERT_EQ(good[count_at], 2u);
  zero_sections[count_at] = 0;
  // The lists in the form still hold two entries each, so a count of 3 contradicts them.
  many_sections[count_at] = 3;
  std::vector<row> rows = {
      {"another tag", le_words({4564676, 2}), "Incorrect file type (4564676)"},
      {"version 3", le_words({QB_SUMMARIZER_PROFILE_TAG, 3}), "Unknown version (3)"},
      {"no section", zero_sections, "Incorrect file type"},
      {"more sections than lists hold", many_sections, "Incorrect file type"},
  };
  for (const row& c : rows) {
    errors.clear();
    EXPECT_EQ(read_back(c.bytes), nullptr) << c.name;
    ASSERT_FALSE(errors.empty()) << c.name;
    EXPECT_EQ(errors[0].first, 0u);
    EXPECT_EQ(errors[0].second, c.message) << c.name;
  }
  // Cut anywhere: nothing read, nothing kept.
  for (size_t n = 0; n < good.size(); n++) {
    // Cleared for each length so that every cut has to produce its own report. The loop stops one
    // byte short of the full form, which would be accepted.
    errors.clear();
    EXPECT_EQ(read_back(std::vector<uint8_t>(good.begin(), good.begin() + n)), nullptr) << n;
    EXPECT_FALSE(errors.empty()) << n;
  }
}
