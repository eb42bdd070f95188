// Handle search options: the request text they write, the values they refuse
// and a search through the request parser on a built index.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "search/serve/handle/qix_doc.h"
#include "search/serve/handle/qix_module.h"
#include "search/serve/handle/qix_result_set.h"
#include "search/serve/handle/qix_search_options.h"
#include "search/serve/live/builder_exec.h"
#include "search/index/core/index_lock.h"
#include "search/serve/live/live_fixture.h"
#include "search/query/request/protocol_parser_set.h"
#include "search/serve/protocol/qix_client.h"
#include "search/index/core/qix.h"
#include "search/index/context/query_context.h"
#include "search/exec/authorization/authorized_execution.h"
#include "search/exec/engine/qix_request.h"
#include "search/rank/result_set/result_set.h"
#include "entry_fixture.h"
#include "base/dstrings/d_strings.h"
#include "scratch_dir.h"
#include "test_support.h"

namespace {

using option_list = std::vector<std::pair<std::string, std::string>>;

// The options given, each added in order.
qix_search_options* options_of(const option_list& added) {
  // The caller owns the returned options and has to free them. They already hold "sortexpr" with
  // its default value, so an empty list still gives a request that can be written.
  qix_search_options* o = slot_fn<qix_search_options* (*)()>(2639)();
  auto add = slot_fn<void (*)(qix_search_options*, const char*, const char*)>(2909);
  auto set = slot_fn<void (*)(qix_search_options*, const char*, const char*)>(2910);
  // The sort expression is set: added, it would follow the default value.
  for (auto& kv : added) (kv.first == "sortexpr" ? set : add)(o, kv.first.c_str(), kv.second.c_str());
  return o;
}

// Writes the request for a fresh set of options and returns its text, which is empty after a
// refusal. The status and the message are handed out only when the caller asks for them.
std::string request_of(const option_list& added, int32_t* result = nullptr, std::string* message = nullptr) {
  qix_search_options* o = options_of(added);
  d_string_holder out;
  int32_t r = write_query_qix_search_options(out.s, o);
  if (result) *result = r;
  // Copied into the string here because the returned pointer leads into the options' own message
  // buffer, which goes when the options are freed below.
  if (message) *message = get_message_qix_search_options(o);
  slot_fn<void (*)(qix_search_options*)>(2932)(o);
  return out.text();
}

// Cuts one "KEY=value" clause out of the request text, or gives "" when it is absent. The leading
// space in the search keeps "QUERY" from matching inside "SQUERY=". The cut ends at the next
// space, so a value with spaces comes back shortened: a query of "alpha beta" gives
// "SQUERY={alpha".
std::string clause(const std::string& request, const std::string& key) {
  size_t at = request.find(" " + key + "=");
  if (at == std::string::npos) return "";
  size_t end = request.find(' ', at + 1);
  // For the last clause end is npos; the length is then still larger than what remains, and substr
  // stops at the end of the text.
  return request.substr(at + 1, end - at - 1);
}

TEST(QixSearchOptions, NewAndResetHoldOnlyTheSortExpression) {
  qix_search_options* o = options_of({{"label", "tag"}});
  set_qix_search_options(o, "SortExpr", "(date)");
  uint32_t n = 0;
  d_strings* v = find_qix_search_options(o, "sortexpr", &n);
  ASSERT_EQ(n, 1u);
  EXPECT_STREQ(get_d_strings(nullptr, v, 0), "(date)");  // the first key, compared ignoring case
  // "sortexpr" from the constructor and "label" from the list: setting "SortExpr" found the
  // existing key instead of adding a third.
  EXPECT_EQ(o->key_count, 2u);
  slot_fn<void (*)(qix_search_options*)>(2931)(o);
  // The label key is gone as well, and the default sort was set anew after all keys were dropped.
  ASSERT_EQ(o->key_count, 1u);
  EXPECT_STREQ(get_d_strings(nullptr, o->keys, 0), "sortexpr");
  v = find_qix_search_options(o, "sortexpr", &n);
  ASSERT_EQ(n, 1u);
  EXPECT_STREQ(get_d_strings(nullptr, v, 0), "(cosine)");
  // set keeps one value, add appends
  auto set = slot_fn<void (*)(qix_search_options*, const char*, const char*)>(2910);
  add_qix_search_options(o, "label", "a");
  add_qix_search_options(o, "label", "b");
  find_qix_search_options(o, "label", &n);
  EXPECT_EQ(n, 2u);
  set(o, "LABEL", "c");
  // Setting "LABEL" emptied the list that held "a" and "b" and stored "c" in it, so the lower-case
  // key finds that same list with one value.
  v = find_qix_search_options(o, "label", &n);
  ASSERT_EQ(n, 1u);
  EXPECT_STREQ(get_d_strings(nullptr, v, 0), "c");
  free_qix_search_options(o);
}

TEST(QixSearchOptions, RequestTextOfTheOptions) {
  // Each row is written from its own new options. For the range rows, a start of 20 with no end
  // gives 20 + 9 = 29. An explicit end of 100000000 equals the value used for a missing end, so a
  // start of 5 gives 14. That value reaches the request as TO only when neither end is set.
  struct row {
    option_list options;
    const char* key;
    // The clause as far as its first space; "" means that the clause must not be written at all.
    const char* expected;
  } rows[] = {
      {{}, "SORTEXPR", "SORTEXPR={(cosine)}"},
      {{}, "SORT", "SORT=27"},
      {{}, "FROM", "FROM=0"},
      {{}, "TO", "TO=100000000"},
      {{}, "TODATE", "TODATE=99999999"},
      {{{"range.from", "20"}}, "FROM", "FROM=20"},
      {{{"range.from", "20"}}, "TO", "TO=29"},
      {{{"range.from", "5"}, {"range.to", "100000000"}}, "TO", "TO=14"},
      {{{"range.to", "50"}}, "TO", "TO=50"},
      {{{"date.from", "20200101"}}, "FROMDATE", "FROMDATE=20200101"},
      {{{"date.from", "20200101"}}, "TODATE", "TODATE=99999999"},
      {{{"date.to", "20211231"}}, "TODATE", "TODATE=20211231"},
      {{{"index.prefix", "/ix/p"}}, "INDEX_PREFIX", "INDEX_PREFIX=\"/ix/p\""},
      {{{"excluded_facet", "lang:^fr^"}}, "BLNCONSTR", "BLNCONSTR={(AND,(NOT,_lang:^fr^))}"},
      {{{"required_facet", "a:^1^"}, {"required_facet", "b=\"2\""}, {"excluded_facet", "c:^3^"}},
       "BLNCONSTR",
       "BLNCONSTR={(AND,_a:^1^,_b=\"2\",(NOT,_c:^3^))}"},
      {{{"label", "tag"}, {"label", "who"}}, "BLNRTN", "BLNRTN=\"xybt-tag-\",\"xybt-who-\""},
      {{{"label", "tag"}}, "MAXBLN", "MAXBLN=2000"},
      {{{"ccd_disp", "2"}}, "CCD_DISP", "CCD_DISP=2"},
      {{{"ccd_disp", "2"}}, "CCD_LINE_WIDTH", "CCD_LINE_WIDTH=120"},
      {{{"ccd_disp", "2"}}, "CCD_MAX_LINES_PER_WORD", "CCD_MAX_LINES_PER_WORD=5"},
      {{{"ccd_disp", "1"}}, "CCD_LINE_WIDTH", ""},
      {{{"query.string", "alpha beta"}, {"query.field", "body"}}, "SQUERY", "SQUERY={alpha"},
  };
  for (const row& r : rows) {
    std::string text = request_of(r.options);
    SCOPED_TRACE(text);
    EXPECT_EQ(clause(text, r.key), r.expected);
  }
  // Both facet keys present without values add no constraint.
  qix_search_options* o = options_of({});
  // A null value adds the key with an empty value list, which differs from a key that is absent
  // but has to write the same request.
  add_qix_search_options(o, "required_facet", nullptr);
  add_qix_search_options(o, "excluded_facet", nullptr);
  EXPECT_EQ(o->key_count, 3u);
  d_string_holder out;
  EXPECT_EQ(write_query_qix_search_options(out.s, o), 0);
  // The constraint is built only when the two value counts add up to more than 0; otherwise a bare
  // "(AND)" would be sent.
  EXPECT_EQ(out.text().find("BLNCONSTR"), std::string::npos) << out.text();
  free_qix_search_options(o);
  // A typed query names its fields.
  std::string typed = request_of({{"query.type", "FSearch"}, {"query.string", "a \"b\""}, {"query.field", "title"},
                                  {"query.field", "body"}});
  // The type is compared ignoring case, so "FSearch" picks the plain QUERY form instead of SQUERY.
  // The double quotes around b come out as carets, which leaves the clause's own quotes as the
  // only ones.
  EXPECT_NE(typed.find("TYPE=\"title\",\"body\" QUERY=\"a ^b^\""), std::string::npos) << typed;
}

// Values that would close their clause or the request line are refused
// before anything runs.
TEST(QixSearchOptions, HostileValuesAreRefused) {
  struct row {
    option_list options;
    // Facet values are checked one by one while the constraint is built, so their message names
    // the value. The other options are checked together once the writer is filled, and share one
    // fixed message. In "lang:^f^r^" the caret after f ends the value with text still following;
    // in "lang:^fr\^" the last caret is escaped, so the value never ends.
    const char* message;
  } rows[] = {
      {{{"required_facet", "lang:^en^),(OR,_lang:^fr^"}}, "Invalid facet value: lang:^en^),(OR,_lang:^fr^"},
      {{{"excluded_facet", "lang:^fr^)"}}, "Invalid facet value: lang:^fr^)"},
      {{{"excluded_facet", "lang:^f^r^"}}, "Invalid facet value: lang:^f^r^"},
      {{{"excluded_facet", "lang:^fr}^"}}, "Invalid facet value: lang:^fr}^"},
      {{{"excluded_facet", "lang:^fr\\^"}}, "Invalid facet value: lang:^fr\\^"},
      {{{"excluded_facet", "lang:^^"}}, "Invalid facet value: lang:^^"},
      {{{"excluded_facet", "lang^fr^"}}, "Invalid facet value: lang^fr^"},
      {{{"excluded_facet", ":^fr^"}}, "Invalid facet value: :^fr^"},
      {{{"excluded_facet", "la ng:^fr^"}}, "Invalid facet value: la ng:^fr^"},
      {{{"excluded_facet", "lang:\"fr^"}}, "Invalid facet value: lang:\"fr^"},
      {{{"query.string", "alpha\nENDRQ"}}, "Invalid search options."},
      {{{"query.string", "alpha} SORT=1 {"}}, "Invalid search options."},
      {{{"label", "tag\" MAXBLN=\"1"}}, "Invalid search options."},
      {{{"index.prefix", "/ix/p\" FROM=\"0"}}, "Invalid search options."},
      {{{"sortexpr", "(date)} FROM=5 SORTEXPR={(date)"}}, "Invalid search options."},
      {{{"query.type", "fsearch"}, {"query.string", "a"}, {"query.field", "t\" QUERY=\"x"}},
       "Invalid search options."},
  };
  for (const row& r : rows) {
    // Starts as the success value, so the -1 expected below can only come from the call.
    int32_t result = 0;
    std::string message;
    std::string text = request_of(r.options, &result, &message);
    SCOPED_TRACE(r.message);
    EXPECT_EQ(result, -1);
    EXPECT_EQ(message, r.message);
    // The output is emptied before the options are checked, so a refusal leaves no partial request
    // behind.
    EXPECT_EQ(text, "");
  }
  // Escapes and both delimiters are values of their own.
  for (const char* ok : {"lang:^f\\^r^", "lang=\"a \\\"b\\\"\"", "x-y_1:^a*b^"}) {
    int32_t result = -1;
    request_of({{"required_facet", ok}}, &result);
    // A backslash and the character after it are stepped over as a pair, so an escaped delimiter
    // does not end the value. An unescaped "*" is accepted too.
    EXPECT_EQ(result, 0) << ok;
  }
}

// An index of the live fixture's documents: body text, "tag" boolean field.
struct QixHandleSearch : testing::Test {
  scratch_dir dir;
  std::string prefix;
  qix_protocol_parser* parsers = nullptr;
  qix_protocol_holder* holder = nullptr;
  void SetUp() override {
    prefix = dir.file("ix/p");
    qix_builder* settings = live_fixture::settings(dir);
    std::vector<std::pair<std::string, std::string>> docs;
    // Every document holds "alpha" and one word of its own, so "alpha" matches all 12 and "w3"
    // only u3.
    for (int i = 0; i < 12; i++) docs.push_back({"u" + std::to_string(i), "alpha w" + std::to_string(i)});
    builder_command_qix* add = live_fixture::command(BUILDER_ADD_DOCS, prefix, docs);
    for (uint32_t i = 0; i < add->document_count; i++)
      set_d_strings(add->texts, i, live_fixture::xml(docs[i].second, i % 3 ? "news" : "blog").c_str());
    builder_command_qix* merge = live_fixture::command(BUILDER_UNION, prefix);
    testing::internal::CaptureStdout();
    // EXPECT and not ASSERT: a failure must not leave SetUp before the output capture is ended and
    // the commands are freed. The documents are added before the union runs on the same prefix.
    EXPECT_EQ(execute_builder_command_qix(add, settings, nullptr), 1);
    EXPECT_EQ(execute_builder_command_qix(merge, settings, nullptr), 1);
    testing::internal::GetCapturedStdout();
    free_builder_command_qix(add);
    free_builder_command_qix(merge);
    free_qix_builder(settings, 0);
    parsers = new_protocol_parser_qix();
    holder = new_protocol_holder_qix();
  }
  void TearDown() override {
    free_protocol_parser_qix(parsers, 0);
    free_protocol_holder_qix(holder);
  }
  int32_t search(qix_result_set* s, qix_search_options* o) {
    // Set and not added, so repeated searches with the same options keep a single prefix.
    set_qix_search_options(o, "index.prefix", prefix.c_str());
    return run_search_with_qix_search_options(s, o, parsers, holder);
  }
};

TEST_F(QixHandleSearch, HitsFacetsAndTheIndexLetGo) {
  capture_errors errors;
  qix_search_options* o = options_of(
      {{"query.type", "fsearch"}, {"query.field", "body"}, {"query.string", "alpha"}, {"label", "tag"},
       {"range.from", "2"}});
  qix_result_set* s = new_qix_result_set();
  ASSERT_EQ(search(s, o), 0) << o->text->buf << " " << get_message_qix_search_options(o);
  // The total counts all matches; the range limits only the documents copied.
  EXPECT_EQ(s->hit_count, 12u);
  EXPECT_EQ(s->documents->count, 10u);  // hits 2 to 11
  qix_doc* d = get_qix_doc_list(s->documents, 0);
  ASSERT_NE(d, nullptr);
  // Only the first letter is checked, so the test does not depend on which document ranks first.
  EXPECT_EQ(std::string(get_id_qix_doc(d)).substr(0, 1), "u");
  EXPECT_STREQ(find_field_qix_doc(d, "url"), get_id_qix_doc(d));
  ASSERT_NE(find_field_qix_doc(d, "rel"), nullptr);
  ASSERT_EQ(s->facets->count, 1u);
  EXPECT_STREQ(get_name_qix_facets(s->facets, 0), "tag");
  qix_facet_values* tags = get_values_qix_facets(s->facets, 0);
  std::vector<std::pair<std::string, int64_t>> counts;
  for (uint64_t i = 0; i < tags->count; i++)
    counts.emplace_back(get_value_qix_facet_values(tags, i), get_count_qix_facet_values(tags, i));
  // Sorted so that the order in which the table met the values does not matter.
  std::sort(counts.begin(), counts.end());
  // Documents 0, 3, 6 and 9 are "blog" and the other eight "news". The sum is 12, so the counts
  // cover all hits and not just the ten returned.
  EXPECT_EQ(counts, (std::vector<std::pair<std::string, int64_t>>{{"blog", 4}, {"news", 8}}));
  // The index was let go: its write lock is free at once.
  EXPECT_EQ(o->context->current, nullptr);
  d_string_holder path;
  file_rwlock* lock = acquire_index_write_lock_qix(lock_file_path_qix(path.s, prefix.c_str()), 0);
  EXPECT_NE(lock, nullptr);
  // Released before the next search, which has to read the same index.
  release_index_write_lock_qix(lock);

  // The facet constraint narrows the hits.
  add_qix_search_options(o, "excluded_facet", "tag:^news^");
  // The options keep their keys between searches, so this is the earlier query plus the exclusion:
  // 12 - 8 = 4 hits.
  ASSERT_EQ(search(s, o), 0) << o->text->buf;
  EXPECT_EQ(s->hit_count, 4u);
  // A refused value leaves the result empty.
  add_qix_search_options(o, "required_facet", "tag:^blog^),(OR,_tag:^news^");
  EXPECT_EQ(search(s, o), -1);
  // The set is emptied before the request is written, so the 4 hits of the previous search do not
  // survive the refusal.
  EXPECT_EQ(s->hit_count, 0u);
  EXPECT_EQ(s->documents->count, 0u);
  EXPECT_STREQ(get_message_qix_search_options(o), "Invalid facet value: tag:^blog^),(OR,_tag:^news^");
  free_qix_result_set(s);
  free_qix_search_options(o);
}


// The search a handle runs: the module's parser set and holder.
TEST_F(QixHandleSearch, ThroughTheModuleParsers) {
  capture_errors errors;
  ASSERT_EQ(init_qix_module(), 0);
  // Initialization can return 0 without a parser set being there; the search would then be refused
  // as "operation not available".
  if (!get_protocol_parser_qix_module()) GTEST_SKIP() << "the module was released earlier in this process";
  qix_search_options* o = options_of({{"query.type", "fsearch"}, {"query.field", "body"}, {"query.string", "w3"}});
  set_qix_search_options(o, "index.prefix", prefix.c_str());
  qix_result_set* s = new_qix_result_set();
  ASSERT_EQ(run_search_qix_search_options(s, o), 0) << get_message_qix_search_options(o);
  EXPECT_EQ(s->hit_count, 1u);
  ASSERT_EQ(s->documents->count, 1u);
  EXPECT_STREQ(get_id_qix_doc(get_qix_doc_list(s->documents, 0)), "u3");
  // A request the parser refuses: no field to type the query over.
  qix_search_options* bare = options_of({{"query.string", "w3"}});
  set_qix_search_options(bare, "index.prefix", prefix.c_str());
  // With no "query.type" the text goes out as a simple query, and that form needs a field too.
  EXPECT_EQ(run_search_qix_search_options(s, bare), -1);
  // The set still held u3 from the search before; a refused search must not leave it there.
  EXPECT_EQ(s->documents->count, 0u);
  EXPECT_EQ(bare->context->current, nullptr);
  free_qix_search_options(bare);
  free_qix_result_set(s);
  free_qix_search_options(o);
}

}  // namespace
