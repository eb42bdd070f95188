// Per-document values read alike from a loaded index and from a builder
// index of the same documents; patched boolean terms, the date summary, the
// order of boolean-update entries and query spelling without a speller.
#include "search/index/doc_values/qix_doc_access.h"

#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "search/index/load/qix_load_fixture.h"
#include "search/index/core/qix_loader.h"
#include "search/index/core/qix_patch.h"
#include "entry_fixture.h"
#include "encoding/byte_string_table/byte_string_table.h"
#include "test_support.h"

namespace {

using namespace qix_load_fixture;

// Signature under which the load function is fetched by number; the fixture passes null for both
// plmr arguments.
typedef qix* (*load_fn)(loader_qix*, plmr*, plmr*);

// A loaded index and a builder index of the same three documents.
struct both_forms {
  // Members are destroyed after the destructor body, so the directory object is still there while
  // both indexes are released.
  scratch_dir dir;
  qix* loaded = nullptr;
  qix* built = nullptr;
  // Read before the constructor body runs, so it holds the table that was set before the fixture
  // replaces it with null. The destructor puts it back after releasing the indexes.
  byte_string_table* saved = get_byte_string_table();
  both_forms() {
    set_byte_string_table(nullptr);
    write_prefix(dir.file("main"), 5, false);
    write_builder_prefix(dir.file("bld"), 3, 3);
    loader_qix* l = new_loader_qix();
    set_prefix_loader_qix(l, dir.file("main").c_str());
    loaded = slot_fn<load_fn>(2845)(l, nullptr, nullptr);
    free_loader_qix(l, 0);
    l = new_loader_qix();
    set_prefix_loader_qix(l, dir.file("bld").c_str());
    // Changing the kind is what makes the same load function produce an index with a builder.
    l->kind = LOADER_BUILDER_PREFIX;
    built = slot_fn<load_fn>(2845)(l, nullptr, nullptr);
    free_loader_qix(l, 0);
  }
  ~both_forms() {
    rm_qix(loaded, 0);
    rm_qix(built, 0);
    set_byte_string_table(saved);
  }
};

std::string text_or_null(const char* s) { return s ? s : "(null)"; }

template <class T>
std::vector<T> first(const T* p, uint32_t n) {
  // A null table becomes an empty vector, so a missing table fails the comparison without being
  // read.
  return p ? std::vector<T>(p, p + n) : std::vector<T>();
}

TEST(QixDocAccess, LoadedAndBuilderIndexesAnswerAlike) {
  capture_errors errors;
  both_forms f;
  ASSERT_NE(f.loaded, nullptr);
  ASSERT_NE(f.built, nullptr);
  ASSERT_NE(f.built->builder, nullptr);
  d_string_holder out;
  for (qix* x : {f.loaded, f.built}) {
    SCOPED_TRACE(x->builder ? "builder" : "loaded");
    EXPECT_EQ(get_doc_count_qix(x), 3u);
    EXPECT_EQ(get_vdoc_count_qix(x), 5u);
    EXPECT_EQ(first(get_doc_dates_qix(x), 3), (std::vector<uint32_t>{20200101, 20200102, 20200103}));
    // With 5 units, first units 0, 2, 3 give document 0 units 0 and 1, document 1 unit 2, and
    // document 2 units 3 and 4. Unit 3 must therefore answer document 2 below.
    EXPECT_EQ(first(get_doc_first_vdocs_qix(x), 3), (std::vector<uint32_t>{0, 2, 3}));
    EXPECT_EQ(first(get_vdoc_table_b_qix(x), 5), (std::vector<uint32_t>{0, 1, 0, 0, 1}));
    EXPECT_EQ(get_vdoc_table_a_qix(x, 3), 2u);
    EXPECT_EQ(first(get_doc_x_coords_qix(x), 3), (std::vector<float>{1.5f, 2.5f, 3.5f}));
    EXPECT_EQ(first(get_doc_y_coords_qix(x), 3), (std::vector<float>{-1.0f, -2.0f, -3.0f}));
    EXPECT_EQ(first(get_doc_z_coords_qix(x), 3), (std::vector<float>{0.25f, 0.5f, 0.75f}));

    struct doc_row {
      const char* url;
      const char* info;
      const char* lang;
      std::vector<uint32_t> bools;
      uint32_t payload_count;
      const char* payload;
    };
    // Names match by prefix: for "lang" in document 1 the line "langx=1" comes first, so the value
    // is "x=1" and not "de". Documents 0 and 2 have a payload count of 0 but still get a text
    // pointer.
    const doc_row rows[3] = {{"u0", "lang=fr\n", "fr", {4, 7}, 0, "ab"},
                             {"u1", "langx=1\nlang=de\n", "x=1", {}, 1, "ab"},
                             {"u22", "", "", {1}, 0, "c"}};
    for (uint32_t d = 0; d < 3; d++) {
      SCOPED_TRACE(d);
      EXPECT_EQ(text_or_null(get_doc_url_qix(x, d)), rows[d].url);
      EXPECT_EQ(text_or_null(get_doc_info_qix(out.s, x, d)), rows[d].info);
      EXPECT_EQ(text_or_null(get_doc_info_field_qix(out.s, x, d, "lang")), rows[d].lang);
      EXPECT_EQ(text_or_null(get_doc_info_field_qix(out.s, x, d, "title")), "");
      const uint32_t* ids = (const uint32_t*)&rows;  // must stay when there are none
      uint32_t n = get_doc_bool_terms_qix(x, d, &ids);
      // Must stop the test on a mismatch, as n ids are read and compared next.
      ASSERT_EQ(n, rows[d].bools.size());
      if (n) {
        EXPECT_EQ(first(ids, n), rows[d].bools);
      }
      else EXPECT_EQ(ids, (const uint32_t*)&rows);
      // A start value no row expects, so the check fails if the call leaves *count unwritten.
      uint32_t count = 99;
      EXPECT_EQ(text_or_null(get_doc_payload_qix(x, d, &count)), rows[d].payload);
      EXPECT_EQ(count, rows[d].payload_count);
    }
    EXPECT_EQ(has_doc_access_data_qix(x), 1u);
    // A document without payload is visible whatever the request; one with a
    // payload is left to the request's authorization part, and hidden from a
    // request without one.
    EXPECT_EQ(check_doc_access_qix(nullptr, 0, x), 1);
    EXPECT_EQ(check_doc_access_qix(nullptr, 1, x), 0);
  }
  // The info text whole, with its field lines.
  EXPECT_STREQ(get_doc_text_qix(f.loaded, 0), "lang=fr\n.title a\n");
  EXPECT_STREQ(get_doc_text_qix(f.built, 0), "lang=fr\n.title a\n");
  EXPECT_NE(get_tokenizer_qix(f.loaded), nullptr);
  EXPECT_TRUE(errors.empty());
}

TEST(QixDocAccess, SetsAnswerForTheirFirstMember) {
  capture_errors errors;
  qix* x = small_index(3, false);
  // Two sets are nested, so following one level is not enough: the answers have to come from x.
  qix* inner = new_qix();
  inner->kind = QIX_SET;
  inner->members = (qix**)alloc_zeroed_mem(sizeof(qix*));
  inner->members[0] = x;
  inner->member_count = 1;
  qix* outer = new_qix();
  outer->kind = QIX_SET;
  outer->members = (qix**)alloc_zeroed_mem(sizeof(qix*));
  outer->members[0] = inner;
  outer->member_count = 1;
  EXPECT_EQ(get_index_flag_qix(outer), 7u);
  EXPECT_EQ(get_tokenizer_qix(outer), x->tokenizer);
  EXPECT_EQ(has_doc_access_data_qix(outer), 1u);
  EXPECT_EQ(get_index_flag_qix(nullptr), 0u);

  qix* empty = new_qix();
  empty->kind = QIX_SET;
  // Differs from both the 7 expected through the nested sets and the 0 for null, so the check
  // shows that the set's own word was used.
  empty->index_flag = 3;
  EXPECT_EQ(get_index_flag_qix(empty), 3u);
  EXPECT_EQ(has_doc_access_data_qix(empty), 0u);
  EXPECT_TRUE(errors.empty());

  qix* remote = new_qix();
  remote->kind = QIX_REMOTE;
  EXPECT_EQ(has_doc_access_data_qix(remote), 0u);
  // Stops the test unless there is exactly one report, since errors[0] is read next.
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], std::make_pair(0u, std::string("not supported mode")));
  rm_qix(remote, 0);
  rm_qix(empty, 0);
  rm_qix(outer, 0);
}

TEST(QixDocAccess, PatchRewritesBooleanTerms) {
  capture_errors errors;
  qix* x = new_qix();
  qix_docs* d = new_qix_docs();
  d->doc_count = 3;
  // Equal starts give documents 0 and 1 empty runs; document 2, the last, runs up to bool_count
  // and holds both 7 and 11.
  d->doc_first_bool = owned<uint32_t>({0, 0, 0});
  d->bool_count = 2;
  d->bool_ids = owned<uint32_t>({7, 11});
  x->docs = d;
  int_array* out = new_int_array(4);
  auto terms = [&](uint32_t doc) {
    uint32_t n = get_doc_bool_terms_patched_qix(out, x, doc);
    // Copies the ids out, because the next call clears and refills the same array.
    return std::vector<int32_t>(out->items, out->items + n);
  };
  EXPECT_EQ(terms(2), (std::vector<int32_t>{7, 11}));  // no patch: as stored
  EXPECT_EQ(terms(0), (std::vector<int32_t>{}));

  qix_patch* p = new_qix_patch();
  set_d_string(p->status, std::string(12, '\0').c_str());
  p->status->len = 12;
  memset(p->status->buf, 0, 12);
  // '1' at index 7 removes term 7. The '2' marks at 3 and 9 remove nothing, and 11 has no mark and
  // stays.
  p->status->buf[7] = '1';
  p->status->buf[3] = p->status->buf[9] = '2';
  p->status_length = 12;
  // Document 2's run starts at entry 1 of added: 3, then 9, then the 100000000 that ends it. Entry
  // 0 is left for documents without additions.
  set_int_array(p->first_added, 2, 1);
  set_int_array(p->added, 1, 3);
  set_int_array(p->added, 2, 9);
  set_int_array(p->added, 3, 100000000);
  x->patch = p;
  // Stored 7 and 11 lose the 7, then 3 and 9 are appended to 11, and sorting puts them in front.
  EXPECT_EQ(terms(2), (std::vector<int32_t>{3, 9, 11}));
  EXPECT_EQ(terms(1), (std::vector<int32_t>{}));  // untouched: its list is the empty one at 0
  rm_qix(x, 0);
  free_array(out);
  EXPECT_TRUE(errors.empty());
}

TEST(QixDocAccess, DateSummary) {
  struct row {
    std::vector<uint32_t> dates, to_dates;
    uint32_t flag, earliest, latest, ordered;
  };
  // Documents start at units 0, 2 and 3 of 5, so an ordered value of 2 means the break is at
  // document 1 and 5 means no break.
  const row rows[] = {
      {{5, 3, 8}, {}, 0, 3, 8, 2},          // the second document breaks the order
      {{5, 0, 8}, {}, 0, 0, 8, 5},          // a zero date is no break
      {{1, 2, 3}, {9, 4, 6}, 1, 1, 9, 2},   // second dates decide the order
      {{1, 2, 3}, {9, 4, 6}, 2, 1, 3, 5},   // another flag: no order, no second dates
      {{4, 6, 9}, {}, 0, 4, 9, 5},
  };
  for (const row& r : rows) {
    qix* x = new_qix();
    qix_docs* d = new_qix_docs();
    d->doc_count = 3;
    d->unit_count = 5;
    d->doc_first_unit = owned<uint32_t>({0, 2, 3});
    d->dates = owned<uint32_t>({r.dates[0], r.dates[1], r.dates[2]});
    d->has_to_dates = r.flag;
    if (!r.to_dates.empty()) d->to_dates = owned<uint32_t>({r.to_dates[0], r.to_dates[1], r.to_dates[2]});
    x->docs = d;
    update_date_summary_qix(x);
    // The second date is printed on failure to help tell which row was running.
    EXPECT_EQ(d->earliest_date, r.earliest) << r.dates[1];
    EXPECT_EQ(d->latest_date, r.latest) << r.dates[1];
    EXPECT_EQ(d->ordered_units, r.ordered) << r.dates[1];
    rm_qix(x, 0);
  }
}

TEST(QixDocAccess, BooleanUpdateEntryOrder) {
  capture_errors errors;
  const uint32_t a[2] = {1, 5}, b[2] = {1, 9}, c[2] = {2, 0}, big[2] = {0x80000000u, 0};
  EXPECT_EQ(compare_bool_update_entries_qix(a, b), -1);
  EXPECT_EQ(compare_bool_update_entries_qix(b, a), 1);
  // The document number decides before the term id: (2, 0) comes after (1, 9).
  EXPECT_EQ(compare_bool_update_entries_qix(c, b), 1);
  EXPECT_EQ(compare_bool_update_entries_qix(big, c), 1);  // unsigned
  EXPECT_TRUE(errors.empty());
  // Captured to show that the report reaches the error handler without also being printed.
  testing::internal::CaptureStderr();
  // The call has to return: the report does not end the process here.
  EXPECT_EQ(compare_bool_update_entries_qix(a, a), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], std::make_pair(0u, std::string("update boolean contains duplicated entries")));
}

TEST(QixDocAccess, QueryWithoutASpellerIsCopied) {
  capture_errors errors;
  qix* x = small_index(3, false);
  d_string_holder out;
  // A null request alone is enough for the early return, so the result must be the plain copy and
  // 0.
  EXPECT_EQ(correct_query_spelling_qix(out.s, "helo wrld", x, nullptr), 0);
  EXPECT_EQ(out.text(), "helo wrld");
  rm_qix(x, 0);
  EXPECT_TRUE(errors.empty());
}

}  // namespace
