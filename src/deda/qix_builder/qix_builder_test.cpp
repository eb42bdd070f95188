/*
 * Drives the index builder from option parsing to posting chunks on disk and checks its state,
 * files and error log. The first tests make builders from option pairs, feed them documents or
 * bare units, and read back terms, deletions and progress output. The chunk tests either build a
 * generated corpus or add encoded records by hand, flush them, and compare merged postings, skip
 * pairs or the chunk 0 table of contents. Each test works in its own scratch directory and
 * captures errors, so an expected failure can be checked by its text or code. Builders are freed
 * by hand at the end of their use.
 */
#include "deda/qix_builder/qix_builder.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "deda/coll_context/coll_context.h"
#include "deda/postings/posting_record.h"
#include "deda/postings/qix_chunks.h"
#include "deda/qix/qix.h"
#include "deda/qix_alph/qix_alph.h"
#include "deda/qix_builder/qix_builder_fixture.h"
#include "qbdt/hash/hash_long.h"
#include "qbstd/array/int_array.h"
#include "qbstd/array/ptr_array.h"
#include "qbstd/dstring/d_string.h"
#include "qbstd/dstrings/d_strings.h"
#include "qbstd/static_tables/int_lists_map.h"
#include "scratch_dir.h"
#include "test_support.h"

using namespace builder_fixture;

namespace {

// Copies the n terms the builder reports for doc out of a temporary array; the copy is made before
// the array is freed, so the result outlives it.
std::vector<int32_t> bool_terms(qix_builder* b, uint32_t doc) {
  int_array* a = new_int_array(8);
  uint32_t n = get_doc_bool_terms_qix_builder(b, doc, a);
  std::vector<int32_t> v(a->items, a->items + n);
  free_array(a);
  return v;
}

std::vector<std::string> urls(qix_builder* b) {
  std::vector<std::string> v;
  for (uint32_t d = 0; d < b->document_count; d++) v.push_back(get_doc_url_qix_builder(b, d));
  return v;
}

// Gives one list of chunk 0 offsets per term, indexed by term id. The bound is exclusive, so a
// term_bound of 6 covers terms 0 to 5, and a term without entries keeps its place as an empty
// list. One array serves all terms, which is why just the first n items are copied.
std::vector<std::vector<int32_t>> toc(qix_builder* b) {
  std::vector<std::vector<int32_t>> v;
  int_array* a = new_int_array(8);
  for (uint32_t t = 0; t < b->term_bound; t++) {
    uint32_t n = get_values_int_lists_map(a, t, b->chunk_toc);
    v.emplace_back(a->items, a->items + n);
  }
  free_array(a);
  return v;
}

TEST(QixBuilder, OptionsRegisterTypesAndSettings) {
  capture_errors errors;
  scratch_dir dir;
  std::string config = dir.write("fields", CONFIG);
  // The -ext value is read as extension and type pairs, so these four words register two types,
  // and both of them have a reader.
  qix_builder* b = make_builder({{"-fields", config},
                                 {"-ext", "xml xml txt txt"},
                                 {"-ctx", "2"},
                                 {"-ccd", "1"},
                                 {"-chunk_size", "777"},
                                 {"-list", dir.file("list")},
                                 {"-listen_address", "::1"},
                                 {"-prefix", dir.file("sub/idx")}});
  ASSERT_NE(b, nullptr);
  coll_context* c = get_fields_qix_builder(b);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->type_count, 2u);
  EXPECT_EQ(c->reader_count, 2);
  EXPECT_EQ(b->context_level, 2u);
  EXPECT_EQ(b->ccd, 1u);
  EXPECT_EQ(b->chunks->limit, 777u);
  EXPECT_EQ(std::string(c->listen_address->buf), "::1");
  EXPECT_EQ(b->no_source, 0u);
  // The prefix names a file inside "sub", which nothing in the test creates; making the builder
  // has to create that directory.
  EXPECT_EQ(access(dir.file("sub").c_str(), F_OK), 0);
  EXPECT_EQ(count_fields_qix_builder(b), 2u);
  EXPECT_EQ(find_field_qix_builder(b, "body"), 1u);
  // 100000000 is the "not found" answer for a field name, the same number the term lookup and the
  // contents loader give further down.
  EXPECT_EQ(find_field_qix_builder(b, "nope"), 100000000u);
  free_qix_builder(b, 0);

  // Type names are exact: "Html" registers a type but no reader.
  struct row {
    const char* type;
    const char* reader;
  } rows[] = {{"text/xml", "xml"}, {"text/plain", "txt"}, {"html/xml", "html"}, {"XML2", "XML2"},
              {"Html", nullptr},   {"linetxt", "linetxt"}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.type);
    const char* got = reader_name_for_type_qix(r.type);
    // A null reader is compared as an empty string, because a std::string must not be made from a
    // null pointer. The reader count below then tells whether a reader was really registered.
    EXPECT_EQ(got ? std::string(got) : "", r.reader ? std::string(r.reader) : "");
    b = make_builder({{"-fields", config}, {"-ext", std::string("e ") + r.type}});
    EXPECT_EQ(get_fields_qix_builder(b)->reader_count, r.reader ? 1 : 0);
    free_qix_builder(b, 0);
  }

  // A type without its pair is skipped with the rest of the value; the builder is made.
  b = make_builder({{"-fields", config}, {"-ext", "xml xml txt"}});
  ASSERT_NE(b, nullptr);
  // Of the words "xml xml txt" the first two form a pair, and the lone "txt" adds nothing, so one
  // type remains.
  EXPECT_EQ(get_fields_qix_builder(b)->type_count, 1u);
  free_qix_builder(b, 0);

  // A character normalizer that does not load gives no builder and no exit.
  errors.clear();
  EXPECT_EQ(make_builder({{"-character_normalizer", dir.file("none")}}), nullptr);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].first, 0u);
  // A failed creation must not spoil the next one: a builder with no options is still made
  // afterwards.
  b = make_builder({});
  EXPECT_NE(b, nullptr);
  free_qix_builder(b, 0);
  EXPECT_EQ(new_qix_builder(nullptr, nullptr), nullptr);
}

TEST(QixBuilder, BooleanTermsDeletionsAndLog) {
  capture_errors errors;
  scratch_dir dir;
  std::string config = dir.write("fields", CONFIG);
  qix_builder* b = make_builder({{"-fields", config}, {"-ext", "xml xml"}, {"-prefix", dir.file("idx")}});
  ASSERT_NE(b, nullptr);
  b->bool_count = 0;
  // A document whose boolean terms came in as 5, 3, 5, 1.
  set_int_array(b->doc_first_unit, 0, 0);
  set_int_array(b->doc_first_bool, 0, 0);
  // Document 0 is put together by hand: its first unit and first boolean term are both index 0,
  // and the four terms follow at indexes 0 to 3, with bool_count ending at 4.
  set_d_string(b->urls, "u0");
  b->document_count = 1;
  for (int32_t v : {5, 3, 5, 1}) set_int_array(b->bool_terms, b->bool_count++, v);
  unique_bool_terms_qix_builder(b, 0, nullptr);
  // The second 5 is dropped and the rest come back in ascending order: 5, 3, 5, 1 becomes 1, 3, 5.
  EXPECT_EQ(bool_terms(b, 0), (std::vector<int32_t>{1, 3, 5}));
  free_qix_builder(b, 0);

  std::string list = write_corpus(dir, "list", 0, 4);
  b = make_builder({{"-fields", config}, {"-ext", "xml xml"}, {"-list", list}, {"-prefix", dir.file("idx")},
                    {"-log_level", "1"}, {"-log_prefix", dir.file("build")}});
  start_build_qix_builder(b);
  EXPECT_GT(add_collection(b), 0u);
  ASSERT_EQ(b->document_count, 4u);
  std::string second = get_doc_url_qix_builder(b, 1);
  // The same URL twice and one unknown URL: a repeated deletion and a miss are both tested in one
  // call.
  const char* wanted[] = {second.c_str(), second.c_str(), "not there"};
  delete_docs_qix_builder(b, wanted, 3, nullptr);
  EXPECT_EQ(is_doc_deleted_qix_builder(b, 0), 0u);
  EXPECT_EQ(is_doc_deleted_qix_builder(b, 1), 1u);
  // deleted_count goes up for each request that finds a document, so the repeated URL counts twice
  // and the unknown one not at all. It is not the number of distinct deleted documents; the
  // written list below holds the URL once.
  EXPECT_EQ(b->deleted_count, 2u);
  write_deleted_urls_qix_builder(b, dir.file("deleted").c_str());
  EXPECT_EQ(file_text(dir.file("deleted")), second + "\n");

  // With flag 0 the run ends with no chunk and no index.
  errors.clear();
  EXPECT_EQ(end_build_qix_builder(b, 0, nullptr, nullptr), nullptr);
  EXPECT_TRUE(errors.empty());
  EXPECT_NE(access(dir.file("idx.0.cnk").c_str(), F_OK), 0);
  std::string log = file_text(dir.file("build.log"));
  EXPECT_EQ(log.rfind("Document ID: TIME=", 0), 0u) << log;
  EXPECT_NE(log.find("FIELDS=0 DOCS=0 TERMS=0\n"), std::string::npos) << log;
  // The progress line closes with the unit count. The corpus has two units per document, as the
  // 2000 documents and 4000 units of the chunk test show, so four documents end at 8.
  EXPECT_NE(log.find("8.\nTIME="), std::string::npos) << log;
  free_qix_builder(b, 0);
}

// Progress lines: every 1000 units in the log file, every 65,536 on standard output.
TEST(QixBuilder, ProgressLinesInBothStyles) {
  capture_errors errors;
  scratch_dir dir;
  for (int to_file = 0; to_file < 2; to_file++) {
    qix_builder* b = make_builder({{"-prefix", dir.file("p")}, {"-log_level", to_file ? "1" : "0"},
                                   {"-log_prefix", dir.file("log")}});
    // Capture starts before the build does, so that the opening "Document ID: " is part of the
    // compared text.
    testing::internal::CaptureStdout();
    start_build_qix_builder(b);
    // Units are counted by the builder; the count is moved to the marks.
    for (uint32_t u : {0u, 1u, 999u, 1000u, 65535u, 65536u}) {
      // Setting the count directly reaches the marks without adding 65,536 real units. The values
      // next to each mark, such as 999 and 65535, check that no line appears one unit early.
      b->unit_count = u;
      // A unit without terms still logs its progress.
      struct doc_object o = {};
      o.url = [](doc_object*) { return ""; };
      o.field_index = [](doc_object*) { return 0u; };
      o.first_tokens = [](doc_object*, void*, void*) -> void* { return nullptr; };
      add_unit_qix_builder(b, &o);
    }
    end_build_qix_builder(b, 0, nullptr, nullptr);
    std::string out = testing::internal::GetCapturedStdout();
    if (to_file) {
      // The log is read after the run has ended, since the closing TIME= line is one of the three
      // counted.
      std::string log = file_text(dir.file("log.log"));
      size_t lines = 0;
      for (size_t at = log.find("TIME="); at != std::string::npos; at = log.find("TIME=", at + 1)) lines++;
      EXPECT_EQ(lines, 3u) << log;  // units 0 and 1000, then the end
      EXPECT_EQ(out, "");
    } else {
      // Adding the unit at 65536 moves the count on by one, so the end prints 65537. The mark at
      // 1000 leaves no trace here because this style reports every 65,536 units.
      EXPECT_EQ(out, "Document ID: 0...65536...65537.\n");
    }
    free_qix_builder(b, 0);
  }
}

}  // namespace

namespace {

// Builds the generated corpus of count documents through a list-file
// collection with the chunk limit; the finish writes the last chunk and
// reports that the index core is not there yet.
qix_builder* build_corpus(const scratch_dir& dir, const std::string& name, const std::string& list, uint32_t limit,
                          std::vector<std::pair<std::string, std::string>> extra = {}) {
  std::vector<std::pair<std::string, std::string>> options = {{"-fields", dir.write("fields", CONFIG)},
                                                              {"-ext", "xml xml"},
                                                              {"-list", list},
                                                              {"-prefix", dir.file(name)},
                                                              {"-chunk_size", std::to_string(limit)}};
  // Extra options go after the defaults, so make_builder receives them last.
  options.insert(options.end(), extra.begin(), extra.end());
  qix_builder* b = make_builder(options);
  if (!b) return nullptr;
  // Progress goes to standard output when no log level is set; capturing it and dropping the text
  // keeps it out of the test's own output.
  testing::internal::CaptureStdout();
  start_build_qix_builder(b);
  add_collection(b);
  finish_build_qix_builder(b, nullptr, nullptr, nullptr);
  testing::internal::GetCapturedStdout();
  return b;
}

TEST(QixChunks, SixChunksMergeIntoTheSamePostingsAsOne) {
  capture_errors errors;
  scratch_dir dir;
  std::string list = write_corpus(dir, "list", 0, 2000);
  qix_builder* one = build_corpus(dir, "one", list, 100000000);
  ASSERT_NE(one, nullptr);
  ASSERT_EQ(one->chunks->chunk_count, 1u);
  EXPECT_EQ(one->document_count, 2000u);
  EXPECT_EQ(one->unit_count, 4000u);
  // Pending bytes reach the limit six times over the build: six chunks.
  uint32_t records = one->chunk0_size - QIX_CHUNK_HEADER * one->slot_count;
  // Two elevenths of the record bytes means the data fills about 5.5 limits: with 1,100,000 bytes
  // the limit is 200,000, giving about five full chunks and a half-full last one. The half leaves
  // room for chunks that end slightly off the limit. The product is taken in 64 bits so that
  // doubling cannot wrap.
  uint32_t limit = (uint32_t)((uint64_t)records * 2 / 11);
  qix_builder* six = build_corpus(dir, "six", list, limit);
  ASSERT_NE(six, nullptr);
  EXPECT_EQ(six->chunks->chunk_count, 6u);
  merged a = merge_all(one);
  merged b = merge_all(six);
  EXPECT_GT(a.postings.size(), 10000u);
  // Where the chunk borders fall must not show after merging: postings and skip pairs have to
  // match the single-chunk build exactly.
  EXPECT_EQ(a.postings, b.postings);
  EXPECT_EQ(a.skips, b.skips);

  // "common" is in every body: 2000 records, a skip pair before records 0, 100, 200...
  char common[] = "common";
  uint32_t id = lookup_term_qix_alph(one->alph, common, 0, 1, 0, nullptr);
  ASSERT_NE(id, 100000000u);
  uint32_t slot = find_hash_long(id, one->slot_of_term);
  EXPECT_EQ(get_int_array(one->slot_doc_freq, slot), 2000);
  // The term id found in the first builder is reused here, since both read the same corpus in the
  // same order. The slot is looked up again, because each builder has its own slot table.
  EXPECT_EQ(get_int_array(six->slot_doc_freq, find_hash_long(id, six->slot_of_term)), 2000);
  size_t pairs = a.skips.size() / 2;
  // Each skip pair takes two numbers. "common" alone gives 2000 / 100 = 20 pairs, and other terms
  // may add more, so the check is a lower limit.
  EXPECT_GE(pairs, 20u);
  // The finish is allowed to log this one message; any other text means a chunk or merge step
  // failed.
  for (const auto& e : errors.log()) EXPECT_EQ(e.second, "operation not available");
  free_qix_builder(one, 0);
  free_qix_builder(six, 0);
}

TEST(QixChunks, SkipPairsStandBeforeEveryHundredthRecord) {
  capture_errors errors;
  scratch_dir dir;
  qix_builder* b = new_plain_qix_builder(1000);
  set_prefix_qix_builder(b, dir.file("s").c_str());
  // Term 7 in units 0..249, every unit 2 apart, spread over several chunks.
  d_string_holder record;
  for (uint32_t u = 0; u < 250; u++) {
    int32_t position = 0;
    // The last argument is the distance from the previous unit: 0 for the first record, then 2, so
    // record r belongs to unit 2r.
    uint32_t n = encode_posting_qix(record.s, &position, nullptr, nullptr, 1, u == 0 ? 0 : 2);
    ASSERT_EQ(add_posting_qix_chunks(b->chunks, record.s->buf, n, 7, b), 1);
  }
  // Records still pending after the loop reach the disk only through this flush, and the merge
  // needs all 250 of them.
  ASSERT_EQ(flush_qix_chunks(b->chunks, b), 1);
  EXPECT_GT(b->chunks->chunk_count, 1u);
  // The bound is one past the highest term id, so 8 takes in term 7.
  b->term_bound = 8;
  merged m = merge_all(b);
  EXPECT_EQ(m.postings.size(), 250u * 5);
  // Each pair is the unit of the preceding record, then the byte offset of the record it stands
  // before. Record 100 follows record 99 in unit 198 and starts at byte 100 * 5 = 500; record 200
  // follows unit 398 and starts at byte 1000. The first record has no predecessor and gets 0, 0.
  // The stored unit is the base to which the next distance is added.
  EXPECT_EQ(m.skips, (std::vector<uint64_t>{0, 0, 198, 500, 398, 1000}));
  EXPECT_TRUE(errors.empty());
  free_qix_builder(b, 0);
}

TEST(QixChunks, AppendModeKeepsATableOfContentsInChunkZero) {
  capture_errors errors;
  scratch_dir dir;
  qix_builder* b = new_plain_qix_builder(10);
  // In this mode flushes append to chunk 0 and record each term's offset in chunk_toc, so the
  // chunk count stays 1 after three flushes.
  b->chunk_only = 1;
  set_prefix_qix_builder(b, dir.file("a").c_str());
  d_string_holder record;
  // Three flushes; term 3 in each, term 5 only in the second.
  for (uint32_t flush = 0; flush < 3; flush++) {
    for (uint32_t term : {3u, 5u}) {
      if (term == 5 && flush != 1) continue;
      int32_t position = (int32_t)flush;
      uint32_t n = encode_posting_qix(record.s, &position, nullptr, nullptr, 1, flush);
      ASSERT_EQ(add_posting_qix_chunks(b->chunks, record.s->buf, n, term, b), 1);
    }
    ASSERT_EQ(flush_qix_chunks(b->chunks, b), 1);
  }
  EXPECT_EQ(b->chunks->chunk_count, 1u);
  // The builder's own size count must equal the file's length; the refused append at the end of
  // this test depends on that comparison.
  EXPECT_EQ(b->chunk0_size, file_text(dir.file("a.0.cnk")).size());
  EXPECT_EQ(toc(b).size(), 0u);  // the term bound is the run's; none here
  b->term_bound = 6;
  auto t = toc(b);
  EXPECT_EQ(t[3].size(), 3u);
  EXPECT_EQ(t[5].size(), 1u);

  qix* index = new_qix();
  index->builder = b;
  // The index and the builder share the prefix, which leads the loader to the same a.0.cnk file.
  set_d_string(index->prefix, dir.file("a").c_str());
  d_string_holder out;
  EXPECT_EQ(mmap_load_toc_from_builder_chunk_qix_builder(out.s, index, 3, nullptr), 15u);
  // Three 5-byte records of term 3, one per flush, joined in flush order. The first byte is the
  // unit distance passed to the encoder and the fourth is the position, so both read 0, 1 and 2
  // across the records.
  const uint8_t expected[] = {0, 3, 1, 0, 4, 1, 3, 1, 1, 4, 2, 3, 1, 2, 4};
  EXPECT_EQ(out.text(), std::string((const char*)expected, sizeof expected));
  // Term 4 was never added: the loader answers "not found" and leaves the 15 bytes already in the
  // output as they were.
  EXPECT_EQ(mmap_load_toc_from_builder_chunk_qix_builder(out.s, index, 4, nullptr), 100000000u);
  EXPECT_EQ(out.s->len, 15u);
  // A listed offset at another term's record is reported and not appended.
  add_int_lists_map(b->chunk_toc, 5, get_values_int_lists_map(out.s ? b->term_work : nullptr, 3, b->chunk_toc) ? b->term_work->items[0] : 0);
  reset_d_string(out.s);
  // Term 5 now lists two offsets, its own record and the first one of term 3. Just its own 5 bytes
  // are appended, and the other offset gives the single error checked below.
  EXPECT_EQ(mmap_load_toc_from_builder_chunk_qix_builder(out.s, index, 5, nullptr), 5u);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].second, "the term chunk offset is not correct\n");

  // Chunk 0 cut short by someone else: the next append refuses.
  errors.clear();
  std::string bytes = file_text(dir.file("a.0.cnk"));
  // Dropping 3 bytes makes the file shorter than chunk0_size, so the builder no longer knows where
  // an append would land.
  write_file_text(dir.file("a.0.cnk"), bytes.substr(0, bytes.size() - 3));
  int32_t position = 9;
  uint32_t n = encode_posting_qix(record.s, &position, nullptr, nullptr, 1, 9);
  add_posting_qix_chunks(b->chunks, record.s->buf, n, 3, b);
  // The refusal shows at the flush, which returns 0 and logs one error.
  EXPECT_EQ(flush_qix_chunks(b->chunks, b), 0);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].second, "the chunk is not agree with the builder\n");
  // The builder is detached before the index is released, so that the index cannot reach it and
  // the call below remains its one release.
  index->builder = nullptr;
  rm_qix(index, 0);
  free_qix_builder(b, 0);
}

}  // namespace
