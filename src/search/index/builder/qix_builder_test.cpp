/*
 * Exercises an index build end to end: option handling, adding documents, flushing posting chunks,
 * merging them, and saving and reloading the builder's state. A build goes through make_builder,
 * start_build, add_collection and then end_build or finish_build, while the chunk tests skip
 * documents and feed encoded postings straight into a plain builder. Results are checked through
 * the builder's fields, the bytes of the files it writes and the reports gathered by
 * capture_errors. Each test works in its own scratch_dir, so the file prefixes of one test do not
 * meet those of another.
 */
#include "search/index/builder/qix_builder.h"

#include <gtest/gtest.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "search/index/fields/coll_context.h"
#include "search/index/records/posting_record.h"
#include "search/index/records/qix_chunks.h"
#include "search/index/core/qix.h"
#include "search/index/alphabet/qix_alph.h"
#include "search/index/builder/qix_builder_fixture.h"
#include "containers/hash/hash_long.h"
#include "automata/at_l13/at_l13_list.h"
#include "base/array/float_array.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "base/static_tables/int_lists_map.h"
#include "scratch_dir.h"
#include "test_support.h"

using namespace builder_fixture;

namespace {

// Returns the document's boolean terms as a vector, so that tests can compare them by value. The
// count returned by the getter bounds the copy, and a->items is read only after that call has
// filled the array.
std::vector<int32_t> bool_terms(qix_builder* b, uint32_t doc) {
  int_array* a = new_int_array(8);
  uint32_t n = get_doc_bool_terms_qix_builder(b, doc, a);
  std::vector<int32_t> v(a->items, a->items + n);
  free_array(a);
  return v;
}

// Copies each URL into a std::string in document order, so two builders can be compared even after
// one of them changes.
std::vector<std::string> urls(qix_builder* b) {
  std::vector<std::string> v;
  for (uint32_t d = 0; d < b->document_count; d++) v.push_back(get_doc_url_qix_builder(b, d));
  return v;
}

// Builds one row per term number below term_bound, each row holding the chunk 0 offsets listed for
// that term. A builder whose term_bound is 0 therefore gives an empty result, whatever its
// chunk_toc holds.
std::vector<std::vector<int32_t>> toc(qix_builder* b) {
  std::vector<std::vector<int32_t>> v;
  int_array* a = new_int_array(8);
  for (uint32_t t = 0; t < b->term_bound; t++) {
    // The array is reused from term to term, so n and not the array's contents says how many items
    // belong to this row.
    uint32_t n = get_values_int_lists_map(a, t, b->chunk_toc);
    v.emplace_back(a->items, a->items + n);
  }
  free_array(a);
  return v;
}

// Checks that option strings end up in the builder's fields, and how -ext copes with unknown types
// and odd word counts. The -ext value is read as pairs, so the four words "xml xml txt txt" give
// two types and two readers.
TEST(QixBuilder, OptionsRegisterTypesAndSettings) {
  capture_errors errors;
  scratch_dir dir;
  std::string config = dir.write("fields", CONFIG);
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
  // Nothing in the test creates "sub"; the directory has to appear as a result of giving a prefix
  // that lies inside it.
  EXPECT_EQ(access(dir.file("sub").c_str(), F_OK), 0);
  EXPECT_EQ(count_fields_qix_builder(b), 2u);
  EXPECT_EQ(find_field_qix_builder(b, "body"), 1u);
  // 100000000 is the answer for a name that is not found. It lies far above any real field number
  // here, so callers must compare with it before using the result as an index.
  EXPECT_EQ(find_field_qix_builder(b, "nope"), 100000000u);
  free_qix_builder(b, 0);

  // Type names are exact: "Html" registers a type but no reader.
  struct row {
    const char* type;
    // Null means the type has no reader. The loop turns null into an empty string on both sides,
    // because a std::string cannot be built from a null pointer.
    const char* reader;
  } rows[] = {{"text/xml", "xml"}, {"text/plain", "txt"}, {"html/xml", "html"}, {"XML2", "XML2"},
              {"Html", nullptr},   {"linetxt", "linetxt"}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.type);
    const char* got = reader_name_for_type_qix(r.type);
    EXPECT_EQ(got ? std::string(got) : "", r.reader ? std::string(r.reader) : "");
    // Each type is registered for the made-up extension "e", giving exactly one pair, so
    // reader_count is 1 when the type name is known and 0 when it is not.
    b = make_builder({{"-fields", config}, {"-ext", std::string("e ") + r.type}});
    EXPECT_EQ(get_fields_qix_builder(b)->reader_count, r.reader ? 1 : 0);
    free_qix_builder(b, 0);
  }

  // A type without its pair is skipped with the rest of the value; the builder is made.
  b = make_builder({{"-fields", config}, {"-ext", "xml xml txt"}});
  ASSERT_NE(b, nullptr);
  // Three words make one full pair and a leftover "txt", so one type remains.
  EXPECT_EQ(get_fields_qix_builder(b)->type_count, 1u);
  free_qix_builder(b, 0);

  // A character normalizer that does not load gives no builder and no exit.
  errors.clear();
  EXPECT_EQ(make_builder({{"-character_normalizer", dir.file("none")}}), nullptr);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].first, 0u);
  b = make_builder({});
  EXPECT_NE(b, nullptr);
  free_qix_builder(b, 0);
  // Null arguments give a null builder too.
  EXPECT_EQ(new_qix_builder(nullptr, nullptr), nullptr);
}

// Covers three things that share a small build: sorting out a document's boolean terms, deleting
// documents by URL, and the log file of a run that ends without an index.
TEST(QixBuilder, BooleanTermsDeletionsAndLog) {
  capture_errors errors;
  scratch_dir dir;
  std::string config = dir.write("fields", CONFIG);
  qix_builder* b = make_builder({{"-fields", config}, {"-ext", "xml xml"}, {"-prefix", dir.file("idx")}});
  ASSERT_NE(b, nullptr);
  b->bool_count = 0;
  // A document whose boolean terms came in as 5, 3, 5, 1.
  set_int_array(b->doc_first_unit, 0, 0);
  // The document's terms begin at index 0 of bool_terms, and since it is the only document, they
  // run up to bool_count. The loop below must therefore raise bool_count along with each value it
  // stores.
  set_int_array(b->doc_first_bool, 0, 0);
  set_d_string(b->urls, "u0");
  b->document_count = 1;
  for (int32_t v : {5, 3, 5, 1}) set_int_array(b->bool_terms, b->bool_count++, v);
  // Sorts the document's terms and drops repeats: 5, 3, 5, 1 becomes 1, 3, 5. The shorter list is
  // what the getter must then return.
  unique_bool_terms_qix_builder(b, 0, nullptr);
  EXPECT_EQ(bool_terms(b, 0), (std::vector<int32_t>{1, 3, 5}));
  free_qix_builder(b, 0);

  std::string list = write_corpus(dir, "list", 0, 4);
  b = make_builder({{"-fields", config}, {"-ext", "xml xml"}, {"-list", list}, {"-prefix", dir.file("idx")},
                    {"-log_level", "1"}, {"-log_prefix", dir.file("build")}});
  start_build_qix_builder(b);
  EXPECT_GT(add_collection(b), 0u);
  ASSERT_EQ(b->document_count, 4u);
  // A std::string copy is kept because wanted holds pointers into it, and the text is needed again
  // to check the file of deleted URLs.
  std::string second = get_doc_url_qix_builder(b, 1);
  // The same URL twice and one unknown URL. Document 1 ends up deleted and deleted_count is 2, yet
  // the file written below lists the URL on a single line.
  const char* wanted[] = {second.c_str(), second.c_str(), "not there"};
  delete_docs_qix_builder(b, wanted, 3, nullptr);
  EXPECT_EQ(is_doc_deleted_qix_builder(b, 0), 0u);
  EXPECT_EQ(is_doc_deleted_qix_builder(b, 1), 1u);
  EXPECT_EQ(b->deleted_count, 2u);
  write_deleted_urls_qix_builder(b, dir.file("deleted").c_str());
  EXPECT_EQ(file_text(dir.file("deleted")), second + "\n");

  // With flag 0 the run ends with no chunk and no index.
  errors.clear();
  EXPECT_EQ(end_build_qix_builder(b, 0, nullptr, nullptr), nullptr);
  EXPECT_TRUE(errors.empty());
  // A nonzero result from access means that the chunk file does not exist.
  EXPECT_NE(access(dir.file("idx.0.cnk").c_str(), F_OK), 0);
  std::string log = file_text(dir.file("build.log"));
  EXPECT_EQ(log.rfind("Document ID: TIME=", 0), 0u) << log;
  EXPECT_NE(log.find("FIELDS=0 DOCS=0 TERMS=0\n"), std::string::npos) << log;
  // The four documents make two units each, so the progress text closes with the unit count "8."
  // and the final TIME line follows it.
  EXPECT_NE(log.find("8.\nTIME="), std::string::npos) << log;
  free_qix_builder(b, 0);
}

// Progress: every 1000 units in the log file, else every 65,536 as messages
// to the handler when progress is asked for; nothing on standard output.
TEST(QixBuilder, ProgressLinesInBothStyles) {
  capture_errors errors;
  scratch_dir dir;
  // The quiet setting is not tied to one builder, so it is switched off for both passes of the
  // loop and switched on again near the end of the test.
  set_quiet_builders(0);
  for (int to_file = 0; to_file < 2; to_file++) {
    errors.clear();
    qix_builder* b = make_builder({{"-prefix", dir.file("p")}, {"-log_level", to_file ? "1" : "0"},
                                   {"-log_prefix", dir.file("log")}});
    testing::internal::CaptureStdout();
    start_build_qix_builder(b);
    // Units are counted by the builder; the count is moved to the marks.
    for (uint32_t u : {0u, 1u, 999u, 1000u, 65535u, 65536u}) {
      // Setting the count by hand reaches the large marks without adding thousands of units. It
      // must be set before add_unit, which looks at the count as it stands before the new unit is
      // counted.
      b->unit_count = u;
      // A unit without terms still logs its progress.
      struct doc_object o = {};
      // The stub object supplies just these callbacks. Its first_tokens returns null, so the unit
      // contributes no terms and only the progress output is left to observe.
      o.url = [](doc_object*) { return ""; };
      o.field_index = [](doc_object*) { return 0u; };
      o.first_tokens = [](doc_object*, void*, void*) -> void* { return nullptr; };
      add_unit_qix_builder(b, &o);
    }
    // Ends the run so that the closing line or message is produced; without it, the expected
    // results below would be one entry short.
    end_build_qix_builder(b, 0, nullptr, nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    std::vector<std::string> said;
    for (size_t i = 0; i < errors.size(); i++) {
      EXPECT_EQ(errors[i].first, (uint32_t)ERR_MESSAGE) << errors[i].second;
      said.push_back(errors[i].second);
    }
    if (to_file) {
      std::string log = file_text(dir.file("log.log"));
      size_t lines = 0;
      for (size_t at = log.find("TIME="); at != std::string::npos; at = log.find("TIME=", at + 1)) lines++;
      // Of the six counts, only 0 and 1000 are multiples of 1000; 65536 leaves a remainder of 536.
      // With the closing line that makes three.
      EXPECT_EQ(lines, 3u) << log;  // units 0 and 1000, then the end
      EXPECT_TRUE(said.empty());
    } else {
      // Only 0 and 65536 are multiples of 65,536, so the other four counts stay silent. Adding the
      // last unit at 65536 raises the count by one, which is why the closing message says 65537.
      EXPECT_EQ(said, (std::vector<std::string>{"Document ID: ", "0...", "65536...", "65537."}));
    }
    free_qix_builder(b, 0);
  }
  // Quiet, the start: nothing at all.
  set_quiet_builders(1);
  errors.clear();
  qix_builder* b = make_builder({{"-prefix", dir.file("q")}});
  testing::internal::CaptureStdout();
  start_build_qix_builder(b);
  end_build_qix_builder(b, 0, nullptr, nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_TRUE(errors.empty());
  free_qix_builder(b, 0);
}

}  // namespace

namespace {

// Builds the generated corpus of count documents through a list-file
// collection with the chunk limit; the finish writes the last chunk and
// reports that the index core is not there yet.
qix_builder* build_corpus(const scratch_dir& dir, const std::string& name, const std::string& list, uint32_t limit,
                          std::vector<std::pair<std::string, std::string>> extra = {}) {
  // The limit is passed as option text, so the chunk size takes the same path as in a real
  // configuration.
  std::vector<std::pair<std::string, std::string>> options = {{"-fields", dir.write("fields", CONFIG)},
                                                              {"-ext", "xml xml"},
                                                              {"-list", list},
                                                              {"-prefix", dir.file(name)},
                                                              {"-chunk_size", std::to_string(limit)}};
  options.insert(options.end(), extra.begin(), extra.end());
  qix_builder* b = make_builder(options);
  if (!b) return nullptr;
  // Googletest allows one stdout capture at a time, so a caller must not have a capture open when
  // it calls this helper.
  testing::internal::CaptureStdout();
  start_build_qix_builder(b);
  add_collection(b);
  // The index result is released at once, because callers study the builder and its chunk files.
  // The builder stays alive and belongs to the caller, who frees it.
  rm_qix(finish_build_qix_builder(b, nullptr, nullptr, nullptr), 0);
  testing::internal::GetCapturedStdout();
  return b;
}

// Splitting a build into chunks must not change what a merge yields. The same corpus is built once
// under a limit too large to reach and once under a limit worked out from the first build's size.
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
  // The record bytes, without the chunk headers, come to 5.5 times this limit: 1,100,000 bytes
  // would give 200,000. Aiming halfway between whole numbers leaves room for chunks that run
  // slightly over the limit. The 64-bit cast keeps the doubling from wrapping.
  uint32_t limit = (uint32_t)((uint64_t)records * 2 / 11);
  qix_builder* six = build_corpus(dir, "six", list, limit);
  ASSERT_NE(six, nullptr);
  EXPECT_EQ(six->chunks->chunk_count, 6u);
  merged a = merge_all(one);
  merged b = merge_all(six);
  // Guards the comparisons below, which two empty merges would also pass.
  EXPECT_GT(a.postings.size(), 10000u);
  EXPECT_EQ(a.postings, b.postings);
  EXPECT_EQ(a.skips, b.skips);

  // "common" is in every body: 2000 records, a skip pair before records 0, 100, 200...
  char common[] = "common";
  uint32_t id = lookup_term_qix_alph(one->alph, common, 0, 1, 0, nullptr);
  ASSERT_NE(id, 100000000u);
  // Per-term counts are stored by slot and not by term id, so the id has to be mapped through
  // slot_of_term first.
  uint32_t slot = find_hash_long(id, one->slot_of_term);
  EXPECT_EQ(get_int_array(one->slot_doc_freq, slot), 2000);
  // The id looked up in the first builder is reused here. That works because both builds add the
  // same documents in the same order and so number their terms alike, while the slot is looked up
  // in each builder separately.
  EXPECT_EQ(get_int_array(six->slot_doc_freq, find_hash_long(id, six->slot_of_term)), 2000);
  size_t pairs = a.skips.size() / 2;
  // The 2000 records of "common" alone need 2000 / 100 = 20 pairs; other terms can only add to
  // that.
  EXPECT_GE(pairs, 20u);
  // This is the one report tolerated during the two builds; any other text fails the test.
  for (const auto& e : errors.log()) EXPECT_EQ(e.second, "operation not available");
  free_qix_builder(one, 0);
  free_qix_builder(six, 0);
}

// Pins down the exact contents of the skip data, using a single term whose records all have the
// same length, so that the offsets can be worked out by hand.
TEST(QixChunks, SkipPairsStandBeforeEveryHundredthRecord) {
  capture_errors errors;
  scratch_dir dir;
  qix_builder* b = new_plain_qix_builder(1000);
  set_prefix_qix_builder(b, dir.file("s").c_str());
  // Term 7 in units 0..249, every unit 2 apart, spread over several chunks.
  d_string_holder record;
  for (uint32_t u = 0; u < 250; u++) {
    int32_t position = 0;
    // The last argument is the distance from the previous unit, so record u stands for unit 2u.
    // The distances run on across chunk borders, which means a merge has to join the chunks in the
    // order they were written.
    uint32_t n = encode_posting_qix(record.s, &position, nullptr, nullptr, 1, u == 0 ? 0 : 2);
    ASSERT_EQ(add_posting_qix_chunks(b->chunks, record.s->buf, n, 7, b), 1);
  }
  // Writes out the records still pending below the limit; otherwise the tail of the list would be
  // in no chunk file when the merge reads them.
  ASSERT_EQ(flush_qix_chunks(b->chunks, b), 1);
  EXPECT_GT(b->chunks->chunk_count, 1u);
  // The postings bypassed the alphabet, so the bound is set by hand to one past the only term, 7.
  b->term_bound = 8;
  merged m = merge_all(b);
  EXPECT_EQ(m.postings.size(), 250u * 5);
  // The numbers come in pairs: the unit of the preceding record, then a byte offset into the
  // postings. Before record 100 these are unit 2 * 99 = 198 and offset 100 * 5 = 500; before
  // record 200 they are 398 and 1000. The preceding unit is needed because the next record stores
  // only its distance from it.
  EXPECT_EQ(m.skips, (std::vector<uint64_t>{0, 0, 198, 500, 398, 1000}));
  EXPECT_TRUE(errors.empty());
  free_qix_builder(b, 0);
}

// With chunk_only set, repeated flushes extend a single chunk file, and chunk_toc lists where each
// term's records start in it. The test reads records back through those offsets and then disturbs
// the list and the file.
TEST(QixChunks, AppendModeKeepsATableOfContentsInChunkZero) {
  capture_errors errors;
  scratch_dir dir;
  qix_builder* b = new_plain_qix_builder(10);
  b->chunk_only = 1;
  set_prefix_qix_builder(b, dir.file("a").c_str());
  d_string_holder record;
  // Three flushes; term 3 in each, term 5 only in the second.
  for (uint32_t flush = 0; flush < 3; flush++) {
    for (uint32_t term : {3u, 5u}) {
      if (term == 5 && flush != 1) continue;
      // The flush number serves as both position and unit distance, so the three records of term 3
      // differ and their order can be checked.
      int32_t position = (int32_t)flush;
      uint32_t n = encode_posting_qix(record.s, &position, nullptr, nullptr, 1, flush);
      ASSERT_EQ(add_posting_qix_chunks(b->chunks, record.s->buf, n, term, b), 1);
    }
    ASSERT_EQ(flush_qix_chunks(b->chunks, b), 1);
  }
  EXPECT_EQ(b->chunks->chunk_count, 1u);
  // The builder's own idea of the file size must match the file after each append; the last part
  // of this test depends on that comparison.
  EXPECT_EQ(b->chunk0_size, file_text(dir.file("a.0.cnk")).size());
  EXPECT_EQ(toc(b).size(), 0u);  // the term bound is the run's; none here
  b->term_bound = 6;
  auto t = toc(b);
  EXPECT_EQ(t[3].size(), 3u);
  EXPECT_EQ(t[5].size(), 1u);

  qix* index = new_qix();
  index->builder = b;
  set_d_string(index->prefix, dir.file("a").c_str());
  d_string_holder out;
  // Term 3 has three records of 5 bytes, collected from three separate places in the chunk into
  // one run of 15.
  EXPECT_EQ(mmap_load_toc_from_builder_chunk_qix_builder(out.s, index, 3, nullptr), 15u);
  // Five bytes per record, in flush order. The first is the unit distance, the second says how
  // many bytes follow it, and the fourth is the position; the first and fourth therefore read 0,
  // 1, 2 across the records.
  const uint8_t expected[] = {0, 3, 1, 0, 4, 1, 3, 1, 1, 4, 2, 3, 1, 2, 4};
  EXPECT_EQ(out.text(), std::string((const char*)expected, sizeof expected));
  EXPECT_EQ(mmap_load_toc_from_builder_chunk_qix_builder(out.s, index, 4, nullptr), 100000000u);
  // The lookup of term 4, which has no records, leaves the buffer as it was: still the 15 bytes of
  // term 3.
  EXPECT_EQ(out.s->len, 15u);
  // A listed offset at another term's record is reported and not appended.
  add_int_lists_map(b->chunk_toc, 5, get_values_int_lists_map(out.s ? b->term_work : nullptr, 3, b->chunk_toc) ? b->term_work->items[0] : 0);
  reset_d_string(out.s);
  // Term 5 now lists its own offset and one that belongs to term 3. Only its own 5-byte record is
  // appended, and the other offset causes the single report.
  EXPECT_EQ(mmap_load_toc_from_builder_chunk_qix_builder(out.s, index, 5, nullptr), 5u);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].second, "the term chunk offset is not correct");

  // Chunk 0 cut short by someone else: the next append refuses.
  errors.clear();
  std::string bytes = file_text(dir.file("a.0.cnk"));
  // Dropping 3 bytes makes the file shorter than chunk0_size, which is how the mismatch shows up
  // at the next flush.
  write_file_text(dir.file("a.0.cnk"), bytes.substr(0, bytes.size() - 3));
  int32_t position = 9;
  uint32_t n = encode_posting_qix(record.s, &position, nullptr, nullptr, 1, 9);
  add_posting_qix_chunks(b->chunks, record.s->buf, n, 3, b);
  EXPECT_EQ(flush_qix_chunks(b->chunks, b), 0);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].second, "the chunk is not agree with the builder");
  // Detaches the builder before the index is removed, so that rm_qix cannot reach it and the next
  // line remains the only place that frees it.
  index->builder = nullptr;
  rm_qix(index, 0);
  free_qix_builder(b, 0);
}

}  // namespace

namespace {

// Adds the documents of a list file to a running build.
void add_list(qix_builder* b, const std::string& list) {
  // Neither starts nor ends a run, so the caller must have called start_build first and must end
  // the build itself. Calling it again with another list goes on numbering documents where the
  // last list stopped.
  set_list_qix_builder(b, list.c_str());
  add_collection(b);
}

// Builds 1000 documents in one run and again in two runs with a save and a reload between them,
// then requires equal state and identical chunk bytes.
TEST(QixBuilderState, SavedLoadedAndContinuedEqualsOneBuild) {
  capture_errors errors;
  scratch_dir dir;
  std::string fields = dir.write("fields", CONFIG);
  std::string first = write_corpus(dir, "first", 0, 500);
  std::string second = write_corpus(dir, "second", 500, 500);
  auto options = [&](const std::string& prefix) {
    return std::vector<std::pair<std::string, std::string>>{
        {"-fields", fields}, {"-ext", "xml xml"}, {"-prefix", dir.file(prefix)}, {"-chunk_only", ""}};
  };
  testing::internal::CaptureStdout();
  qix_builder* whole = make_builder(options("whole"));
  ASSERT_NE(whole, nullptr);
  start_build_qix_builder(whole);
  add_list(whole, first);
  // The two-part build writes a chunk when its first run ends, after 500 documents. Flushing here
  // puts the same border into the single build; without it, the chunk files could not match byte
  // for byte.
  ASSERT_EQ(flush_qix_chunks(whole->chunks, whole), 1);
  add_list(whole, second);
  rm_qix(end_build_qix_builder(whole, 1, nullptr, nullptr), 0);

  qix_builder* part = make_builder(options("part"));
  start_build_qix_builder(part);
  add_list(part, first);
  // Flag 1 makes the run write its pending postings, so the state saved next agrees with the chunk
  // file on disk.
  rm_qix(end_build_qix_builder(part, 1, nullptr, nullptr), 0);
  save_qix_builder(part, dir.file("part.bdr").c_str());
  free_qix_builder(part, 0);
  auto again = options("part");
  again.push_back({"-builder", dir.file("part.bdr")});
  // The test does not write part.alph itself; the file is left by the first run. State and
  // alphabet must be loaded together, because the saved tables refer to terms by number.
  again.push_back({"-alph", dir.file("part.alph")});
  part = make_builder(again);
  ASSERT_NE(part, nullptr);
  EXPECT_EQ(part->document_count, 500u);
  start_build_qix_builder(part);
  add_list(part, second);
  rm_qix(end_build_qix_builder(part, 1, nullptr, nullptr), 0);
  testing::internal::GetCapturedStdout();

  EXPECT_EQ(part->document_count, 1000u);
  EXPECT_EQ(part->unit_count, whole->unit_count);
  EXPECT_EQ(part->term_bound, whole->term_bound);
  EXPECT_EQ(urls(part), urls(whole));
  EXPECT_EQ(part->bool_count, whole->bool_count);
  // The sample includes documents 499 and 500, the last of the first list and the first of the
  // second, where an error in continuing the numbering would show.
  for (uint32_t d : {0u, 3u, 499u, 500u, 999u}) EXPECT_EQ(bool_terms(part, d), bool_terms(whole, d)) << d;
  // Makes sure the equality checks above compared real terms, at least for the last document.
  EXPECT_FALSE(bool_terms(whole, 999).empty());
  EXPECT_EQ(toc(part), toc(whole));
  EXPECT_EQ(part->chunk0_size, whole->chunk0_size);
  EXPECT_EQ(file_text(dir.file("part.0.cnk")), file_text(dir.file("whole.0.cnk")));
  free_qix_builder(part, 0);
  free_qix_builder(whole, 0);
}

// Saves b and returns the file's bytes.
std::string saved(qix_builder* b, const scratch_dir& dir) {
  // Each call overwrites the same s.bdr, so a test that wants to read the file itself must do so
  // before the next call. The returned strings are independent copies.
  save_qix_builder(b, dir.file("s.bdr").c_str());
  return file_text(dir.file("s.bdr"));
}

// A small builder with every optional table: context records, coordinates,
// integer fields and authorization data.
qix_builder* small_builder(const scratch_dir& dir) {
  std::string fields = dir.write("fields", std::string(CONFIG) + "int:n\nauthtype:at\nauth:au\n");
  qix_builder* b = make_builder({{"-fields", fields}, {"-ext", "xml xml"}, {"-list", write_corpus(dir, "l", 0, 3)},
                                 {"-prefix", dir.file("small")}, {"-x_coord_field", "x"}, {"-ctx", "2"},
                                 {"-save_nb_doc_terms", ""}});
  testing::internal::CaptureStdout();
  start_build_qix_builder(b);
  add_collection(b);
  // Flag 0 ends the run without a chunk or an index; these tests need only the tables in memory.
  end_build_qix_builder(b, 0, nullptr, nullptr);
  testing::internal::GetCapturedStdout();
  // Deletes document 1 so that the saved state also has a deletion to carry through a round trip.
  // The caller owns the returned builder.
  const char* gone[] = {get_doc_url_qix_builder(b, 1)};
  delete_docs_qix_builder(b, gone, 1, nullptr);
  return b;
}

// Checks that state survives a write and a read unchanged, then measures each optional table by
// the bytes the file loses when that table is left out.
TEST(QixBuilderState, OptionalRowsAndRoundTrip) {
  capture_errors errors;
  scratch_dir dir;
  qix_builder* b = small_builder(dir);
  ASSERT_EQ(b->document_count, 3u);
  EXPECT_GT(b->context_count, 0u);
  EXPECT_EQ(b->int_field_count, 1u);
  EXPECT_EQ(b->auth_present, 1u);
  std::string full = saved(b, dir);

  // Read back and written again: the same bytes.
  FILE* f = fopen(dir.file("s.bdr").c_str(), "rb");
  qix_builder* r = read_qix_builder(f, 1000);
  fclose(f);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(urls(r), urls(b));
  EXPECT_EQ(is_doc_deleted_qix_builder(r, 1), 1u);
  // Compares whole files instead of single fields, so a table that was read wrongly or not at all
  // shows up here.
  EXPECT_EQ(saved(r, dir), full);
  free_qix_builder(r, 0);

  // Context level 1: no per-unit context table (8 bytes a unit).
  b->context_level = 1;
  // Three documents make 6 units, so the file should shrink by 48 bytes.
  EXPECT_EQ(full.size() - saved(b, dir).size(), 8u * b->unit_count);
  b->context_level = 2;
  // Without coordinates: no coordinate arrays (three floats a document).
  float_array* xyz[3] = {b->x, b->y, b->z};
  // The pointers are cleared only for the save and put back afterwards, so that freeing the
  // builder still releases the three arrays.
  b->x = b->y = b->z = nullptr;
  EXPECT_EQ(full.size() - saved(b, dir).size(), 12u * b->document_count);
  b->x = xyz[0], b->y = xyz[1], b->z = xyz[2];
  free_qix_builder(b, 0);

  // Without field configuration the file ends with a 0 word.
  b = new_plain_qix_builder(1000);
  std::string bare = saved(b, dir);
  ASSERT_GE(bare.size(), 4u);
  EXPECT_EQ(bare.substr(bare.size() - 4), std::string(4, '\0'));
  free_qix_builder(b, 0);
  EXPECT_TRUE(errors.empty());
}

// Starts from one valid state file and derives broken ones from it, by cutting it short or by
// overwriting a single word. Each must give no builder and at least one report.
TEST(QixBuilderState, MalformedStateFilesFailCleanly) {
  capture_errors errors;
  scratch_dir dir;
  qix_builder* b = small_builder(dir);
  std::string full = saved(b, dir);
  free_qix_builder(b, 0);
  // Tells whether the bytes yield a builder. The builder is freed straight away, and the free call
  // is also made with null when reading fails.
  auto read_bytes = [&](const std::string& bytes) {
    std::string path = dir.write("bad.bdr", bytes);
    FILE* f = fopen(path.c_str(), "rb");
    qix_builder* r = read_qix_builder(f, 1000);
    fclose(f);
    bool got = r != nullptr;
    free_qix_builder(r, 0);
    return got;
  };
  // Returns a copy of the valid file with four bytes replaced. The offset must leave room for all
  // four, and memcpy is used because it need not be aligned.
  auto patched = [&](size_t at, uint32_t value) {
    std::string s = full;
    memcpy(&s[at], &value, 4);
    return s;
  };
  // The untouched file has to load; otherwise every rejection below would prove nothing.
  ASSERT_TRUE(read_bytes(full));
  // Cut anywhere: no builder.
  // Every cut in the head, then a spread sample through the tables (each
  // read makes a whole builder).
  size_t step = full.size() / 40 + 1;
  // Tries cuts 0 to 40 one by one and then moves on by step. For a file of 4000 bytes, step is
  // 101, so the next cuts are 141, 242 and so on, about 80 reads in all.
  for (size_t cut = 0; cut < full.size(); cut += (cut < 40 ? 1 : step)) {
    errors.clear();
    EXPECT_FALSE(read_bytes(full.substr(0, cut))) << cut;
    EXPECT_FALSE(errors.empty()) << cut;
  }
  struct row {
    const char* name;
    std::string bytes;
  } rows[] = {
      {"first word not 1", patched(0, 2)},
      {"2^31 units", patched(8, 0x80000000u)},
      {"2^31 context records", patched(12, 0x80000000u)},
      {"2^31 documents", patched(20, 0x80000000u)},
      {"2^31 slots", patched(24, 0x80000000u)},
      {"URL offset past the URL texts", [&] {
         // Row 11 starts after the fixed head, the slot table and both context tables.
         uint32_t S, U;
         uint64_t R;
         memcpy(&U, &full[8], 4);
         memcpy(&R, &full[12], 8);
         memcpy(&S, &full[24], 4);
         // Finds the start of the URL offsets from the counts in the file's own head. With 100
         // slots, 10 context records and 6 units it is 32 + 400 + 80 + 48 = 560.
         size_t at = 32 + 4 * (size_t)S + 8 * (size_t)R + 8 * (size_t)U;
         return patched(at, 0x7fffffffu);
       }()},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    errors.clear();
    EXPECT_FALSE(read_bytes(r.bytes));
    EXPECT_FALSE(errors.empty());
  }
  // A file that is not there gives no builder and no report.
  errors.clear();
  EXPECT_EQ(load_qix_builder(dir.file("none").c_str()), nullptr);
  EXPECT_TRUE(errors.empty());
}

// Writes chunk files by hand with one defect each, and checks that the merge reports the defect
// and still keeps the term records that came before or after it where it can.
TEST(QixChunks, DamagedChunkFilesAreReportedNotMerged) {
  capture_errors errors;
  scratch_dir dir;
  // Makes the 12 bytes that stand before a term's records: term number, record count and byte
  // length, as three 32-bit words in the machine's own byte order.
  auto header = [](uint32_t term, uint32_t count, uint32_t length) {
    std::string s(12, '\0');
    memcpy(&s[0], &term, 4);
    memcpy(&s[4], &count, 4);
    memcpy(&s[8], &length, 4);
    return s;
  };
  // The explicit length is needed because the bytes include zeros, at which a plain C string would
  // end.
  const std::string good("\x00\x03\x01\x00\x04", 5);
  // R says 9 bytes follow, the term record holds 3.
  const std::string overlong("\x00\x09\x01\x00\x04", 5);
  struct row {
    const char* name;
    std::string chunk;
    const char* report;
    // Expected bytes of postings after the merge. The good file gives 5 for each of its two terms.
    // An overlong record costs only its own term, and a file that ends early keeps the term before
    // the break.
    size_t postings;
  } rows[] = {
      {"good", header(1, 1, 5) + good + header(2, 1, 5) + good, nullptr, 10},
      {"record longer than its term record", header(1, 1, 5) + overlong + header(2, 1, 5) + good,
       "corrupt data in chunk", 5},
      {"file ends inside a record", header(1, 1, 5) + good + header(2, 1, 50) + good, "the chunk end prematually", 5},
      {"length of 2^31", header(1, 1, 0x80000000u) + good, "the chunk end prematually", 0},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    errors.clear();
    qix_builder* b = new_plain_qix_builder(1000);
    set_prefix_qix_builder(b, dir.file("c").c_str());
    write_file_text(dir.file("c.0.cnk"), r.chunk);
    // No flush took place, so the builder is told by hand that one chunk exists, and that the
    // terms lie below 3.
    b->chunks->chunk_count = 1;
    b->term_bound = 3;
    merged m = merge_all(b);
    EXPECT_EQ(m.postings.size(), r.postings);
    if (r.report) {
      ASSERT_FALSE(errors.empty());
      // Checks the first report only; later ones may follow from the same defect.
      EXPECT_EQ(errors[0].second, r.report);
    } else {
      EXPECT_TRUE(errors.empty());
    }
    free_qix_builder(b, 0);
  }

  // A chunk that does not open is index-fatal and the merge fails.
  errors.clear();
  qix_builder* b = new_plain_qix_builder(1000);
  set_prefix_qix_builder(b, dir.file("missing").c_str());
  b->chunks->chunk_count = 1;
  testing::internal::CaptureStderr();
  EXPECT_EQ(open_readers_qix_chunks(b->chunks, b), 0);
  // The failure has to arrive through the error handler and not as text on standard error.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].second, "can't open chunk file");

  // Append mode: an offset past chunk 0 is reported, nothing appended.
  errors.clear();
  b->chunk_only = 1;
  write_file_text(dir.file("missing.0.cnk"), header(4, 1, 5) + good);
  add_int_lists_map(b->chunk_toc, 4, 0);
  add_int_lists_map(b->chunk_toc, 4, 1000);
  qix* index = new_qix();
  index->builder = b;
  set_d_string(index->prefix, dir.file("missing").c_str());
  d_string_holder out;
  // The file is 12 + 5 = 17 bytes long. Offset 0 gives the good 5-byte record, while offset 1000
  // lies past the end and adds nothing but a report.
  EXPECT_EQ(mmap_load_toc_from_builder_chunk_qix_builder(out.s, index, 4, nullptr), 5u);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].second, "the chunk end prematually");
  index->builder = nullptr;
  rm_qix(index, 0);
  free_qix_builder(b, 0);
}

}  // namespace

namespace {

// The index a finished build hands over: every term's postings count the
// units its records stand for.
TEST(QixBuilderIndex, FinishedBuildGivesTheIndex) {
  capture_errors errors;
  scratch_dir dir;
  qix_builder* b = make_builder({{"-fields", dir.write("fields", CONFIG)},
                                 {"-ext", "xml xml"},
                                 {"-list", write_corpus(dir, "list", 0, 50)},
                                 {"-prefix", dir.file("idx")}});
  ASSERT_NE(b, nullptr);
  testing::internal::CaptureStdout();
  start_build_qix_builder(b);
  add_collection(b);
  qix* index = finish_build_qix_builder(b, nullptr, nullptr, nullptr);
  testing::internal::GetCapturedStdout();
  // The builder is freed before the index is examined, so the index must own or have taken over
  // all that it needs, including the alphabet used below.
  free_qix_builder(b, 0);
  ASSERT_NE(index, nullptr);
  char common[] = "common";
  uint32_t id = lookup_term_qix_alph(index->alph, common, 0, 1, 0, nullptr);
  // Must hold before the id is used as an index into term_doc_freq. The not-found answer,
  // 100000000, would fail here as well.
  ASSERT_LT(id, index->term_count);
  // "common" occurs in the body of each of the 50 documents, in one unit per document.
  EXPECT_EQ(index->term_doc_freq[id], 50u);
  rm_qix(index, 0);
}

}  // namespace
