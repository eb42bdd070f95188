/*
 * Tests the relation database from text input through conversion, saving and reading back. Most
 * cases start from one small text, build it in a scratch directory and compare lookups and
 * captured error reports with fixed values. Some calls go through numbered slots and others
 * directly to the functions. The reader is also fed altered and shortened copies of a good binary
 * form.
 */
#include "facts/relations/ssem_db.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "entry_fixture.h"
#include "base/dstring/d_string.h"
#include "base/stream/stream.h"
#include "scratch_dir.h"
#include "stream_bytes.h"
#include "test_support.h"

namespace {

// These repeat the signatures of the build, save and free functions for the calls made through
// slot_fn, so they have to change together with the header.
typedef ssem_db* (*build_fn)(const char*);
typedef int32_t (*save_fn)(const char*, ssem_db*);
typedef void (*free_fn)(ssem_db*, int32_t);

// Gives PERSON index 0, COMPANY index 1 and WORKS_FOR index 0 with priority 5. The order matters:
// concepts and the priority must precede the relation that uses them.
const char* kBase = "CONCEPT:PERSON\nCONCEPT:COMPANY\nRELPRIORITY:5\nRELTYPE:WORKS_FOR:PERSON:COMPANY\n";

ssem_db* build_text(scratch_dir& dir, const std::string& text) {
  return slot_fn<build_fn>(666)(dir.write("db.txt", text).c_str());
}

// Goes from predicate and position to concept index to name. A position out of range yields
// 100000000, which the name lookup refuses, leaving the buffer as it was made.
std::string concept_of(ssem_db* db, uint32_t p, uint32_t j) {
  d_string_holder s(16);
  get_concept_name_ssem_db(s.s, get_argument_concept_ssem_db(p, j, db), db);
  return s.text();
}

// Restores the date in a destructor, so a failed ASSERT that leaves the test early cannot carry an
// old date into later tests.
struct date_reset {
  ~date_reset() { set_compatibility_date(0); }
};

}  // namespace

TEST(ssem_db, builds_predicates_with_positions_and_priority) {
  capture_errors errors;
  scratch_dir dir;
  ssem_db* db = build_text(dir, kBase);
  ASSERT_NE(db, nullptr);
  EXPECT_TRUE(errors.empty());
  ASSERT_EQ(db->predicate_count, 1u);
  uint32_t p = find_predicate_ssem_db("WORKS_FOR", db);
  ASSERT_EQ(p, 0u);
  EXPECT_EQ(get_nb_arguments_ssem_db(p, db), 2u);
  EXPECT_EQ(concept_of(db, p, 0), "PERSON");
  EXPECT_EQ(concept_of(db, p, 1), "COMPANY");
  EXPECT_EQ(get_priority_ssem_db(db, p), 5u);
  slot_fn<free_fn>(680)(db, 0);
}

TEST(ssem_db, duplicate_relation_keeps_arguments_and_takes_new_priority) {
  capture_errors errors;
  scratch_dir dir;
  // The second declaration names one argument instead of two, so a replaced argument list would
  // show up in the checks below. These lines also end in CR LF.
  ssem_db* db = build_text(dir, std::string(kBase) + "RELPRIORITY:7\r\nRELTYPE:WORKS_FOR:COMPANY\r\n");
  ASSERT_NE(db, nullptr);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], std::make_pair(0u, std::string("Relation WORKS_FOR already exists.")));
  EXPECT_EQ(db->predicate_count, 1u);
  EXPECT_EQ(get_priority_ssem_db(db, 0), 7u);
  EXPECT_EQ(get_nb_arguments_ssem_db(0, db), 2u);
  EXPECT_EQ(concept_of(db, 0, 0), "PERSON");
  free_ssem_db(db, 0);
}

TEST(ssem_db, malformed_reltype_lines) {
  // Each line is appended to the base text, so a database that survives has WORKS_FOR as well.
  // predicates is compared only when a database is returned.
  struct row {
    const char* line;
    bool gives_db;
    uint32_t predicates;
    const char* error;
  } rows[] = {
      {"RELTYPE:KNOWS:\n", true, 1, nullptr},  // nothing declared beside WORKS_FOR
      {"RELTYPE:KNOWS\n", false, 0, nullptr},
      {"RELTYPE:KNOWS:PERSON:CITY\n", false, 0, "Unexisting concept: CITY."},
      {"RELTYPE:KNOWS:PERSON:\n", false, 0, "Unexisting concept: ."},
      {"NOISE LINE\nRELTYPE:KNOWS:PERSON:PERSON\n", true, 2, nullptr},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.line);
    capture_errors errors;
    scratch_dir dir;
    ssem_db* db = build_text(dir, std::string(kBase) + r.line);
    EXPECT_EQ(db != nullptr, r.gives_db);
    if (db) {
      EXPECT_EQ(db->predicate_count, r.predicates);
    }
    if (r.error) {
      ASSERT_EQ(errors.size(), 1u);
      EXPECT_EQ(errors[0].second, r.error);
    } else {
      EXPECT_TRUE(errors.empty());
    }
    free_ssem_db(db, 0);
  }
}

TEST(ssem_db, unopenable_file_reports) {
  capture_errors errors;
  EXPECT_EQ(build_ssem_db("/nonexistent/db.txt"), nullptr);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].second, "Unable to open /nonexistent/db.txt.");
}

TEST(ssem_db, one_predicate_text) {
  capture_errors errors;
  d_string_holder name(8);
  ssem_db* db = build_predicate_ssem_db(name.s, "HIRED(PERSON,COMPANY)");
  ASSERT_NE(db, nullptr);
  EXPECT_EQ(name.text(), "HIRED");
  EXPECT_EQ(find_predicate_ssem_db("HIRED", db), 0u);
  // Concepts are numbered in the order they appear in the parentheses.
  EXPECT_EQ(get_argument_concept_ssem_db(0, 0, db), 0u);
  EXPECT_EQ(get_argument_concept_ssem_db(0, 1, db), 1u);
  EXPECT_EQ(get_priority_ssem_db(db, 0), 0u);
  free_ssem_db(db, 0);
  EXPECT_EQ(build_predicate_ssem_db(name.s, "HIRED"), nullptr);
}

TEST(ssem_db, saved_versions_follow_the_date_and_read_back) {
  capture_errors errors;
  date_reset reset;
  scratch_dir dir;
  struct row {
    int32_t date;
    uint32_t version, priority;
  } rows[] = {{0, 3, 5}, {20070225, 3, 5}, {20070224, 2, 5}, {20050614, 2, 5}, {20050613, 1, 0}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.date);
    ssem_db* db = build_text(dir, kBase);
    // Set only around the save, because the date is consulted when the version to write is chosen.
    set_compatibility_date(r.date);
    std::string path = dir.file("db.bin");
    ASSERT_EQ(slot_fn<save_fn>(669)(path.c_str(), db), 1);
    set_compatibility_date(0);
    // The text form converted itself on the write and still answers.
    EXPECT_EQ(db->stored, 1u);
    EXPECT_EQ(find_predicate_ssem_db("WORKS_FOR", db), 0u);
    EXPECT_EQ(concept_of(db, 0, 1), "COMPANY");
    free_ssem_db(db, 0);

    FILE* f = fopen(path.c_str(), "rb");
    std::string rest = read_rest(f);
    fclose(f);
    std::vector<uint8_t> bytes(rest.begin(), rest.end());
    // Four words must be present before they are inspected: 0 and 1 are the file header, 2 is the
    // tag of the binary form and 3 its version.
    ASSERT_GT(bytes.size(), 16u);
    EXPECT_EQ(le_word_at(bytes, 0), 1u);
    EXPECT_EQ(le_word_at(bytes, 1), SSEM_DB_TYPE);
    EXPECT_EQ(le_word_at(bytes, 3), r.version);

    ssem_db* back = load_ssem_db(path.c_str());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(get_priority_ssem_db(back, 0), r.priority);
    EXPECT_EQ(get_nb_arguments_ssem_db(0, back), 2u);
    EXPECT_EQ(concept_of(back, 0, 0), "PERSON");
    EXPECT_EQ(find_predicate_ssem_db("WORKS_FOR", back), 0u);
    EXPECT_EQ(find_concept_ssem_db("COMPANY", back), 1u);
    free_ssem_db(back, 0);
  }
  EXPECT_TRUE(errors.empty());
}

TEST(ssem_db, lookups_out_of_range) {
  scratch_dir dir;
  ssem_db* db = build_text(dir, kBase);
  ASSERT_NE(db, nullptr);
  d_string_holder s(8);
  // The base text has one predicate and two concepts, so indexes 1 and 2 are the first ones out of
  // range. The same expectations run against the text form and then the stored form.
  for (int pass = 0; pass < 2; pass++) {
    SCOPED_TRACE(pass);
    EXPECT_EQ(find_predicate_ssem_db("NONE", db), QB_ABSENT);
    EXPECT_EQ(get_predicate_name_ssem_db(s.s, 1, db), 0);
    EXPECT_EQ(get_concept_name_ssem_db(s.s, 2, db), 0);
    EXPECT_EQ(get_nb_arguments_ssem_db(1, db), 0u);
    EXPECT_EQ(get_argument_concept_ssem_db(0, 2, db), QB_ABSENT);
    // The result of a failed name lookup can be passed on as an index and is treated as out of
    // range.
    EXPECT_EQ(get_argument_concept_ssem_db(QB_ABSENT, 0, db), QB_ABSENT);
    EXPECT_EQ(get_priority_ssem_db(db, QB_ABSENT), 0u);
    EXPECT_EQ(get_priority_ssem_db(db, 1), 0u);
    ASSERT_EQ(convert_ssem_db(db), 1);  // second pass: the stored form
  }
  free_ssem_db(db, 0);
}

TEST(ssem_db, reader_rejects_malformed_forms) {
  scratch_dir dir;
  ssem_db* db = build_text(dir, kBase);
  FILE* out = tmpfile();
  ASSERT_EQ(write_ssem_db(out, db), 1);
  std::vector<uint8_t> good = stream_contents(out);
  fclose(out);
  free_ssem_db(db, 0);

  struct row {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* error;
  };
  std::vector<row> rows;
  // write_ssem_db adds no file header, so byte 0 belongs to the tag, byte 4 to the version and
  // bytes 8 to 11 to the concept count.
  std::vector<uint8_t> wrong_tag = good, v4 = good, huge = good;
  wrong_tag[0] ^= 1;
  v4[4] = 4;
  huge[8] = huge[9] = huge[10] = huge[11] = 0xff;  // concept count: not checked against names
  rows.push_back({"wrong tag", wrong_tag, "Incorrect type"});
  rows.push_back({"version 4", v4, "Unknown version"});
  rows.push_back({"empty", {}, "Incorrect type"});
  // Cutting at 8 leaves only tag and version. Cutting the last 4 bytes removes the flag of the
  // single predicate, and cutting 1 leaves that word incomplete. No message is fixed for these
  // rows, since the member that fails depends on the cut; some report is still required.
  for (size_t cut : {8u, 12u, 40u, (unsigned)good.size() / 2, (unsigned)good.size() - 4, (unsigned)good.size() - 1})
    rows.push_back({"cut", std::vector<uint8_t>(good.begin(), good.begin() + cut), nullptr});
  for (const row& r : rows) {
    SCOPED_TRACE(std::string(r.name) + " " + std::to_string(r.bytes.size()));
    capture_errors errors;
    FILE* f = stream_with(r.bytes);
    EXPECT_EQ(read_ssem_db(f), nullptr);
    fclose(f);
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors[0].first, 0u);
    if (r.error) {
      EXPECT_EQ(errors[0].second, r.error);
    }
  }
  capture_errors errors;
  FILE* f = stream_with(huge);
  ssem_db* odd = read_ssem_db(f);
  fclose(f);
  // A concept count larger than the names only answers "" for the extra names.
  if (odd) {
    d_string_holder s(8);
    EXPECT_EQ(get_concept_name_ssem_db(s.s, 5, odd), 1);
    EXPECT_EQ(s.text(), "");
    free_ssem_db(odd, 0);
  }
}

TEST(ssem_db, load_of_another_file_type_is_silent) {
  capture_errors errors;
  scratch_dir dir;
  std::string path = dir.file("x.bin");
  FILE* f = fopen(path.c_str(), "wb");
  // The second word is a different type, while the words after it would pass as a valid tag and
  // version. The load must stop at the file header, without a report.
  std::vector<uint8_t> b = le_words({1, 12345, SSEM_DB_TYPE, 3});
  fwrite(b.data(), 1, b.size(), f);
  fclose(f);
  EXPECT_EQ(load_ssem_db(path.c_str()), nullptr);
  EXPECT_EQ(load_ssem_db(dir.file("missing").c_str()), nullptr);
  EXPECT_TRUE(errors.empty());
}
