#include "search/exec/engine/request_execution.h"

#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <thread>
#include <vector>

#include "counting_hooks.h"
#include "failure_points.h"
#include "search/index/core/qix.h"
#include "search/rank/result_set/qix_alerts.h"
#include "search/rank/ranked_search/accumulator_limit.h"
#include "search/exec/engine/qix_request.h"
#include "search/rank/ranked_search/ranked_search_fixture.h"
#include "search/index/context/query_context.h"
#include "search/exec/question_search/question_query.h"
#include "search/query/search_query/search_query.h"
#include "search/exec/engine/search_result.h"
#include "search/rank/result_set/concept_return.h"
#include "search/rank/result_set/result_set.h"
#include "containers/trie/byte_count_table.h"
#include "search/rank/boolean_search/query_mapping.h"
#include "entry_fixture.h"
#include "loopback.h"
#include "containers/hash/hash_string.h"
#include "spelling/query_speller/query_speller.h"
#include "spelling/query_speller/query_speller_context.h"
#include "spelling/query_speller/query_speller_kit.h"
#include "scratch_dir.h"
#include "base/array/float_array.h"
#include "base/array/int_array.h"
#include "base/dstring/d_string.h"
#include "base/bitset/d_strings_2d.h"
#include "base/dstrings/d_strings.h"
#include "test_support.h"

namespace {

using new_request_fn = qix_request* (*)(void);
using free_request_fn = void (*)(qix_request*, int32_t);
using reset_request_fn = int32_t (*)(qix_request*);
using new_result_fn = qix_search_result* (*)(void);
using free_result_fn = void (*)(qix_search_result*, int32_t);
using reset_result_fn = void (*)(qix_search_result*);
using execute_fn = void (*)(qix_search_result*, qix_request*, qix*, void*, qix_protocol_holder*, qix_query_context*);
using gather_fn = void (*)(qix_search_result*, qix_request*, qix*, qix_protocol_holder*, qix_query_context*);

// A request and a result made, run and released through the entry table, as a host drives them.
struct run_kit {
  qix_request* request = slot_fn<new_request_fn>(2633)();
  qix_search_result* result = slot_fn<new_result_fn>(2634)();
  qix_search_query* q() { return request->search; }
  void execute(qix* index, qix_query_context* context = nullptr) {
    slot_fn<execute_fn>(2963)(result, request, index, nullptr, nullptr, context);
  }
  void gather(qix* index, qix_query_context* context = nullptr) {
    slot_fn<gather_fn>(2964)(result, request, index, nullptr, context);
  }
  void reset() { EXPECT_EQ(slot_fn<reset_request_fn>(2937)(request), 0); }
  ~run_kit() {
    slot_fn<free_result_fn>(2930)(result, 0);
    slot_fn<free_request_fn>(2929)(request, 0);
  }
};

std::string text_of(const d_string* s) { return std::string(s->buf, s->len); }

std::string alert_value(const qix_search_result* r, const char* name) {
  for (uint32_t i = 0; i < r->alerts->count; i++)
    if (!strcmp(get_d_strings(nullptr, r->alerts->names, i), name))
      return get_d_strings_2d(r->alerts->values, i, 0);
  return "(none)";
}

// A table mapping "jaguar" (any case, one pair of carets or quotes) to "jaguar car".
struct mapping_table_holder {
  qix_mapping_table table{new_hash_string(16, 0), new_d_strings(8)};
  mapping_table_holder() {
    set_hash_string(table.keys, "jaguar", 0);
    append_d_strings(table.texts, "jaguar car");
  }
  ~mapping_table_holder() {
    free_hash_string(table.keys);
    free_d_strings(table.texts, 0);
  }
};

// Errors other than the "operation not available" of searches not built into
// this run and the report of an FSEARCH without terms (the alerts come first).
size_t other_errors(const capture_errors& errors) {
  size_t n = 0;
  for (size_t i = 0; i < errors.size(); i++)
    n += errors[i].second != "operation not available" && errors[i].second != "Empty query";
  return n;
}

TEST(RequestExecution, RequestIsMadeResetAndFreedThroughTheEntryTable) {
  test_entry_table();
  capture_errors errors;
  counting_hooks::install();
  {
    run_kit k;
    ASSERT_NE(k.request, nullptr);
    ASSERT_NE(k.request->search, nullptr);
    ASSERT_NE(k.request->question, nullptr);
    EXPECT_EQ(k.request->mode, 0u);
    EXPECT_EQ(k.request->more, 0u);
    EXPECT_EQ(k.request->pair.first, 0u);
    EXPECT_EQ(k.request->pair.second, 9u);
    // A question request must not leave question mode behind for the next parse.
    k.request->mode = QIX_REQUEST_QUESTION;
    k.request->more = 1;
    k.request->pair.first = 4, k.request->pair.second = 2;
    k.q()->kind = SEARCH_QUERY_FSEARCH;
    k.q()->sort = 7;
    set_d_string(k.request->question->question_text, "who");
    EXPECT_EQ(needs_authorization_qix_request(k.request, nullptr), 0u);
    k.reset();
    EXPECT_EQ(k.request->mode, 0u);
    EXPECT_EQ(k.request->more, 0u);
    EXPECT_EQ(k.request->pair.first, 0u);
    EXPECT_EQ(k.request->pair.second, 9u);
    EXPECT_EQ(k.q()->kind, 0u);
    EXPECT_EQ(k.q()->sort, 0u);
    EXPECT_EQ(k.request->question->question_text->len, 0u);
  }
  counting_hooks::remove();
  EXPECT_EQ(counting_hooks::live, 0);
  EXPECT_TRUE(errors.empty());
}

TEST(RequestExecution, ResetEmptiesTheResultAndKeepsItsStorage) {
  test_entry_table();
  capture_errors errors;
  run_kit k;
  qix_search_result* r = k.result;
  r->state = 2, r->failed = 1, r->entry_count = 3, r->total = 40, r->term_count = 2, r->ping_version = 1;
  r->doc_requested = 1, r->reply_ready = 1, r->time_mode = 3, r->concept_bound = 4, r->global_doc_count = 9;
  set_int_array(r->ids, 2, 77);
  set_float_array(r->scores, 1, 0.5f);
  append_d_strings(r->urls, "http://a");
  set_d_string(r->doc_path, "http://doc");
  set_d_string(r->reply_text, "a,b");
  add_alert_qix(r->alerts, "MAPPING", "x");
  int32_t* ids = r->ids->items;
  slot_fn<reset_result_fn>(2943)(r);
  EXPECT_EQ(r->state, 0);
  EXPECT_EQ(r->failed, 0);
  EXPECT_EQ(r->entry_count, 0u);
  EXPECT_EQ(r->total, 0u);
  EXPECT_EQ(r->term_count, 0u);
  EXPECT_EQ(r->ping_version, -1);
  EXPECT_EQ(r->doc_requested, 0u);
  EXPECT_EQ(r->reply_ready, 0u);
  EXPECT_EQ(r->time_mode, 2);
  EXPECT_EQ(r->concept_bound, 0u);
  EXPECT_EQ(r->global_doc_count, 0u);
  EXPECT_EQ(get_int_array(r->ids, 2), 0);
  EXPECT_EQ(r->ids->items, ids);  // emptied, not remade
  EXPECT_EQ(r->scores->items[1], 0.0f);
  EXPECT_EQ(r->urls->count, 0u);
  EXPECT_EQ(text_of(r->doc_path), "");
  EXPECT_EQ(text_of(r->reply_text), "");
  EXPECT_EQ(r->alerts->count, 0u);
  // The emptied alert list takes new alerts from the start.
  add_alert_qix(r->alerts, "SPELLING", "y");
  EXPECT_EQ(r->alerts->count, 1u);
  EXPECT_EQ(alert_value(r, "SPELLING"), "y");
  EXPECT_TRUE(errors.empty());
}

TEST(RequestExecution, GetdocAndIsearchOnlyFillTheirFlagAndText) {
  test_entry_table();
  capture_errors errors;
  // Every kind of index, and none: the two requests never reach an index.
  qix* indexes[] = {nullptr, new_qix(), new_qix(), new_qix()};
  indexes[2]->kind = QIX_SET;
  indexes[3]->kind = QIX_REMOTE;
  for (qix* index : indexes) {
    run_kit k;
    k.q()->getdoc = 1;
    set_d_string(k.q()->url, "http://example.org/doc");
    k.result->total = 5;
    k.execute(index);
    EXPECT_EQ(k.result->doc_requested, 1u);
    EXPECT_EQ(text_of(k.result->doc_path), "http://example.org/doc");
    EXPECT_EQ(k.result->total, 0u);
    EXPECT_EQ(k.result->state, 0);
    EXPECT_EQ(k.result->reply_ready, 0u);
    k.gather(index);
    EXPECT_EQ(k.result->state, 0);
    EXPECT_EQ(k.result->connection, nullptr);

    k.reset();
    k.q()->isearch = 1;
    set_d_string(k.q()->isearch_terms, "jaguar,puma");
    k.execute(index);
    EXPECT_EQ(k.result->doc_requested, 0u);
    EXPECT_EQ(text_of(k.result->doc_path), "");
    EXPECT_EQ(k.result->reply_ready, 1u);
    EXPECT_EQ(text_of(k.result->reply_text), "jaguar,puma");
    EXPECT_EQ(k.result->state, 0);
  }
  for (qix* index : indexes)
    if (index) rm_qix(index, 0);
  EXPECT_TRUE(errors.empty());
}

TEST(RequestExecution, PingAnswersWithoutSearchingAndNoIndexIsReported) {
  test_entry_table();
  capture_errors errors;
  qix* index = new_qix();
  mapping_table_holder mapping;
  index->query_mapping = &mapping.table;
  run_kit k;
  k.q()->ping = 1;
  set_d_string(k.q()->query_text, "jaguar");
  k.execute(index);
  EXPECT_EQ(k.result->ping_version, 1);
  EXPECT_EQ(k.result->state, 1);
  EXPECT_EQ(k.result->alerts->count, 0u);  // no search, so no mapping either
  k.gather(index);
  EXPECT_EQ(k.result->state, 1);
  EXPECT_TRUE(errors.empty());
  // The current index of the context stands in for a missing argument.
  qix_query_context* context = new_query_context_qix();
  ASSERT_NE(context, nullptr);
  context->current = index;
  k.execute(nullptr, context);
  EXPECT_EQ(k.result->ping_version, 1);
  // With none there either, the request fails with a warning and runs nothing.
  context->current = nullptr;
  k.execute(nullptr, context);
  EXPECT_EQ(k.result->ping_version, -1);
  EXPECT_EQ(k.result->state, 0);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], std::make_pair(1u, std::string("No index for the request")));
  k.gather(nullptr, context);
  EXPECT_EQ(errors.size(), 1u);
  // A question request goes to question search, never to the index-mode steps.
  k.request->mode = QIX_REQUEST_QUESTION;
  k.execute(index, context);
  EXPECT_EQ(k.result->ping_version, -1);
  EXPECT_EQ(k.result->state, 0);
  EXPECT_EQ(k.result->alerts->count, 0u);
  free_query_context_qix(context, 0);
  index->query_mapping = nullptr;
  rm_qix(index, 0);
}

TEST(RequestExecution, SearchesReportTheMappedQueryText) {
  test_entry_table();
  capture_errors errors;
  mapping_table_holder mapping;
  qix_query_context* context = new_query_context_qix();
  ASSERT_NE(context, nullptr);
  qix* single = new_qix();
  qix* set = new_qix();
  set->kind = QIX_SET;
  single->query_mapping = set->query_mapping = &mapping.table;
  struct row {
    qix* index;
    uint32_t kind;
    const char* query;
    const char* alert;
  };
  const row rows[] = {
      {single, SEARCH_QUERY_FSEARCH, "^Jaguar^", "jaguar car"},
      {single, SEARCH_QUERY_BSEARCH, "\"jaguar\"", "jaguar car"},
      {single, SEARCH_QUERY_FSEARCH, "JAGUAR", "jaguar car"},
      {single, SEARCH_QUERY_FSEARCH, "^jaguar\"", "(none)"},
      {single, SEARCH_QUERY_FSEARCH, "puma", "(none)"},
      {set, SEARCH_QUERY_FSEARCH, "^Jaguar^", "jaguar car"},
      {set, SEARCH_QUERY_BSEARCH, "puma", "(none)"},
  };
  run_kit k;
  for (const row& r : rows) {
    k.reset();
    k.q()->kind = r.kind;
    k.q()->sort = 2;
    set_d_string(k.q()->query_text, r.query);
    k.execute(r.index, context);
    EXPECT_EQ(alert_value(k.result, "MAPPING"), r.alert) << r.query;
    EXPECT_EQ(alert_value(k.result, "SPELLING"), "(none)") << r.query;  // no speller
    EXPECT_EQ(text_of(k.q()->query_text), r.query);
  }
  // The index without a table maps nothing.
  single->query_mapping = nullptr;
  k.reset();
  k.q()->kind = SEARCH_QUERY_FSEARCH;
  set_d_string(k.q()->query_text, "jaguar");
  k.execute(single, context);
  EXPECT_EQ(k.result->alerts->count, 0u);
  EXPECT_EQ(other_errors(errors), 0u);
  set->query_mapping = nullptr;
  rm_qix(single, 0);
  rm_qix(set, 0);
  free_query_context_qix(context, 0);
}

TEST(RequestExecution, IndexWithASpellerProposesTheCorrectedQuery) {
  test_entry_table();
  capture_errors errors;
  scratch_dir dir;
  dir.write("base.qs", qs_kit::file_bytes(qs_kit::stored(qs_kit::form_spec{})));
  dir.write("en.tsb", qs_kit::bundle_file(qs_kit::words({"the", "quick", "brown", "fox"})));
  query_speller* speller = load_txt_query_speller(dir.write("qs.cfg", "BINDATA=base.qs\nen: en.tsb\n").c_str());
  ASSERT_NE(speller, nullptr);
  qix_query_context* context = new_query_context_qix();
  ASSERT_NE(context, nullptr);
  qix* index = new_qix();
  index->speller = speller;
  run_kit k;
  struct row {
    const char* query;
    const char* alert;
  };
  for (const row& r : {row{"teh quick fox", "the quick fox"}, row{"the quick fox", "(none)"}, row{"", "(none)"}}) {
    k.reset();
    k.q()->kind = SEARCH_QUERY_BSEARCH;
    set_d_string(k.q()->query_text, r.query);
    k.execute(index, context);
    EXPECT_EQ(alert_value(k.result, "SPELLING"), r.alert) << r.query;
    EXPECT_EQ(text_of(k.q()->query_text), r.query);
  }
  EXPECT_EQ(other_errors(errors), 0u);
  // The proposal's work objects borrow from the speller and live for one
  // proposal: the context keeps none, so the speller can go first.
  EXPECT_EQ(context->speller_context, nullptr);
  EXPECT_EQ(context->speller_search_context, nullptr);
  EXPECT_EQ(context->speller_buffers, nullptr);
  index->speller = nullptr;
  free_query_speller(speller, (int32_t)speller->owner);
  free_query_context_qix(context, 0);
  rm_qix(index, 0);
}

TEST(RequestExecution, DisplayGroupsAndConceptReturnAreReadiedBeforeTheSearch) {
  test_entry_table();
  capture_errors errors;
  qix_query_context* context = new_query_context_qix();
  ASSERT_NE(context, nullptr);
  qix* index = new_qix();
  qix_concept_return* concepts = new_qix_concept_return();
  uint32_t animal = add_concept_qix_concept_return(concepts, "animal");
  uint32_t cat = add_concept_qix_concept_return(concepts, "cat");
  uint32_t stone = add_concept_qix_concept_return(concepts, "stone");
  ASSERT_EQ(add_concept_link_qix_concept_return(concepts, cat, animal), 1u);
  index->engine_object = concepts;
  run_kit k;
  // Two groups, (5 6) and (7), each ended by 100000000.
  auto prepare = [&](uint32_t concept_id) {
    k.reset();
    k.q()->kind = SEARCH_QUERY_BSEARCH;
    k.q()->concept_return = concept_id;
    const int32_t groups[] = {5, 6, 100000000, 7, 100000000};
    for (uint32_t i = 0; i < 5; i++) set_int_array(k.q()->display_groups, i, groups[i]);
    k.q()->display_group_count = 2;
  };
  struct row {
    uint32_t index_switch;
    uint32_t counting;
    uint32_t keys;
  };
  for (const row& r : {row{1, 1, 2}, row{0, 1, 0}, row{1, 0, 0}}) {
    index->bool_display = r.index_switch;
    prepare(animal);
    k.q()->display_counting = r.counting;
    k.execute(index, context);
    EXPECT_EQ(k.q()->display_counts->key_count, r.keys) << r.index_switch << r.counting;
    k.q()->display_counting = 1;
  }
  // The concept and every narrower one are marked, nothing beside them.
  EXPECT_NE(get_int_array(k.result->concept_counts, animal), 0);
  EXPECT_NE(get_int_array(k.result->concept_counts, cat), 0);
  EXPECT_EQ(get_int_array(k.result->concept_counts, stone), 0);
  // A table already filled for this request is not filled twice.
  index->bool_display = 1;
  prepare(cat);
  k.execute(index, context);
  k.execute(index, context);
  EXPECT_EQ(k.q()->display_counts->key_count, 2u);
  EXPECT_EQ(get_int_array(k.result->concept_counts, animal), 0);
  EXPECT_NE(get_int_array(k.result->concept_counts, cat), 0);
  // No concept named: nothing marked.
  prepare(100000000);
  k.execute(index, context);
  for (uint32_t c : {animal, cat, stone}) EXPECT_EQ(get_int_array(k.result->concept_counts, c), 0);
  EXPECT_EQ(other_errors(errors), 0u);
  index->engine_object = nullptr;
  free_qix_concept_return(concepts);
  rm_qix(index, 0);
  free_query_context_qix(context, 0);
}

TEST(RequestExecution, RemoteServerIsSentTheRequestTextAndReleasedByGathering) {
  test_entry_table();
  capture_errors errors;
  qix* remote = new_qix();
  remote->kind = QIX_REMOTE;
  remote->host = new_copy_d_string("127.0.0.1");
  run_kit k;
  k.q()->kind = SEARCH_QUERY_FSEARCH;
  set_d_string(k.q()->request_text, "FSEARCH QUERY=\"jaguar\" ENDRQ");
  {
    loopback server;
    remote->port = (uint32_t)server.port;
    k.execute(remote);
    ASSERT_NE(k.result->connection, nullptr);
    int far_end = skt_accept_plain(server.listener);
    ASSERT_GE(far_end, 0);
    // The far end answers nothing: its side closed, the reply reading ends at
    // once instead of at the time-out.
    ::shutdown(far_end, SHUT_WR);
    k.gather(remote);
    EXPECT_EQ(k.result->connection, nullptr);
    // Gathering closed the connection, so the far end reads to the end.
    EXPECT_EQ(get_all(far_end), "FSEARCH QUERY=\"jaguar\" ENDRQ\n");
    ::close(far_end);
  }
  // A server that refuses the connection: an empty result marked failed, so
  // that an index set can say which member is missing.
  int closed_port;
  {
    loopback gone;
    closed_port = gone.port;
  }
  remote->port = (uint32_t)closed_port;
  k.execute(remote);
  EXPECT_EQ(k.result->connection, nullptr);
  EXPECT_EQ(k.result->failed, 1);
  EXPECT_EQ(k.result->entry_count, 0u);
  k.gather(remote);
  EXPECT_EQ(k.result->state, 0);
  EXPECT_EQ(other_errors(errors), 0u);
  rm_qix(remote, 0);
}

// One line from the far end's side, waiting at most ten seconds for each byte.
std::string far_line(int sock) {
  std::string line;
  char c;
  while (readable_within(sock, 10000) && ::recv(sock, &c, 1, 0) == 1) {
    if (c == '\n') return line;
    line += c;
  }
  return line + "(cut)";
}

// A remote server's connection is kept for the next request once a reply is
// read to its end; a kept connection the server ends before answering costs
// one new connection, on which the request goes again.
TEST(RequestExecution, RemoteConnectionIsKeptAndReplacedWhenTheServerEndsIt) {
  test_entry_table();
  capture_errors errors;
  qix* remote = new_qix();
  remote->kind = QIX_REMOTE;
  remote->host = new_copy_d_string("127.0.0.1");
  loopback server;
  remote->port = (uint32_t)server.port;
  std::vector<std::string> seen;  // the request lines, by connection
  std::thread far([&] {
    int one = readable_within(server.listener, 10000) ? skt_accept_plain(server.listener) : -1;
    for (const char* reply : std::initializer_list<const char*>{"NB_DOC=1\nOK\n", "NB_DOC=2\nOK\n", nullptr}) {
      seen.push_back("1:" + far_line(one));
      if (reply) put_raw(one, reply);
    }
    ::close(one);  // the third request is never answered here
    int two = readable_within(server.listener, 10000) ? skt_accept_plain(server.listener) : -1;
    seen.push_back("2:" + far_line(two));
    put_raw(two, "NB_DOC=3\nOK\n");
    ::close(two);
  });
  run_kit k;
  k.q()->kind = SEARCH_QUERY_FSEARCH;
  for (uint32_t n = 1; n <= 3; n++) {
    set_d_string(k.q()->request_text, ("FSEARCH QUERY=\"q" + std::to_string(n) + "\" ENDRQ").c_str());
    k.execute(remote);
    k.gather(remote);
    EXPECT_EQ(k.result->failed, 0) << n;
    EXPECT_EQ(k.result->total, n);
  }
  far.join();
  EXPECT_EQ(seen, (std::vector<std::string>{"1:FSEARCH QUERY=\"q1\" ENDRQ", "1:FSEARCH QUERY=\"q2\" ENDRQ",
                                            "1:FSEARCH QUERY=\"q3\" ENDRQ", "2:FSEARCH QUERY=\"q3\" ENDRQ"}));
  // The last connection is kept for the next request.
  EXPECT_NE(remote->connections, nullptr);
  EXPECT_EQ(other_errors(errors), 0u);
  rm_qix(remote, 0);
}

TEST(RequestExecution, ProtocolHandlerStartsAsTheZeroedHandlerRecord) {
  test_entry_table();
  capture_errors errors;
  qix_protocol_handler* h = new_qix_protocol_handler();
  ASSERT_NE(h, nullptr);
  void* zero[9] = {};
  EXPECT_EQ(memcmp(h, zero, sizeof zero), 0);
  // The same body serves the entry table's slot.
  EXPECT_EQ(test_entry_table()[915], (void*)&new_empty_nxml_handler);
  free_nxml_handler((nxml_handler*)h, nullptr);
  EXPECT_TRUE(errors.empty());
}

TEST(RequestExecution, ReusedRequestAllocatesNothingOnceWarmAndFreesEverything) {
  test_entry_table();
  capture_errors errors;
  counting_hooks::install();
  {
    qix* index = new_qix();
    run_kit k;
    auto one = [&](uint32_t i) {
      k.reset();
      switch (i % 3) {
        case 0:
          k.q()->ping = 1;
          break;
        case 1:
          k.q()->getdoc = 1;
          set_d_string(k.q()->url, "http://example.org/a");
          break;
        default:
          k.q()->isearch = 1;
          set_d_string(k.q()->isearch_terms, "a,b,c");
      }
      k.execute(index);
      k.gather(index);
    };
    for (uint32_t i = 0; i < 6; i++) one(i);
    uint64_t warm = counting_hooks::allocs;
    for (uint32_t i = 0; i < 1000; i++) one(i);
    EXPECT_EQ(counting_hooks::allocs, warm);
    EXPECT_EQ(k.result->ping_version, 1);  // the last one, 999, is a PING
    rm_qix(index, 0);
  }
  counting_hooks::remove();
  EXPECT_EQ(counting_hooks::live, 0);
  EXPECT_TRUE(errors.empty());
}

// ---- end to end over a loaded index

struct limit_scope {
  int32_t saved = get_accumulator_limit_qix();
  explicit limit_scope(int32_t limit) { set_accumulator_limit_qix(limit); }
  ~limit_scope() { set_accumulator_limit_qix(saved); }
};

// 600 one-unit documents: term 0 in every other one (300), term 1 in every
// tenth (60).
posting_fixture::corpus two_term_corpus() {
  std::vector<uint32_t> even, tenth;
  for (uint32_t d = 0; d < 600; d++) {
    if (d % 2 == 0) even.push_back(d);
    if (d % 10 == 0) tenth.push_back(d);
  }
  return search_fixture::one_unit_corpus(600, {even, tenth});
}

// An FSEARCH of the words given, SORT sort, TO to, on the kit's request.
void fsearch(run_kit& k, const std::vector<uint32_t>& words, uint32_t sort, uint32_t to = 10) {
  k.reset();
  qix_search_query* q = k.q();
  q->kind = SEARCH_QUERY_FSEARCH;
  q->sort = sort;
  q->to = to;
  for (uint32_t w : words) add_or_term_qix_search_query(q, add_word_vterm(q->terms, w, nullptr), 1.0f, 0);
  q->group_count = 1;
}

TEST(RequestExecution, FsearchRunsEndToEndAndCountsTheNewestBeyondTheLimit) {
  test_entry_table();
  capture_errors errors;
  search_fixture::search_setup s(two_term_corpus());
  run_kit k;
  {
    // Below the limit every match is held and counted once, whatever the code.
    limit_scope limit(1000);
    for (uint32_t sort : {0u, 2u, 7u}) {
      fsearch(k, {1}, sort);
      k.execute(s.x, s.c);
      k.gather(s.x, s.c);
      EXPECT_EQ(k.result->total, 60u) << sort;
      EXPECT_EQ(k.result->entry_count, 11u) << sort;  // TO + 1
    }
  }
  // Above the limit, codes 1, 2 and 4 add what a downward pass counts; 7 does not.
  limit_scope limit(50);
  fsearch(k, {0}, 0);
  k.execute(s.x, s.c);
  uint32_t downward = k.result->total;
  fsearch(k, {0}, 7);
  k.execute(s.x, s.c);
  uint32_t upward = k.result->total;
  EXPECT_GT(upward, 50u);
  for (uint32_t sort : {1u, 2u, 4u}) {
    fsearch(k, {0}, sort);
    k.execute(s.x, s.c);
    EXPECT_EQ(k.result->total, upward + downward) << sort;
    EXPECT_EQ(k.q()->sort, sort);  // the code the second pass borrowed is back
  }
  fsearch(k, {0}, 7);
  k.execute(s.x, s.c);
  EXPECT_EQ(k.result->total, upward);
  EXPECT_TRUE(errors.empty());
}

TEST(RequestExecution, FsearchThatCannotBeAnsweredIsReported) {
  test_entry_table();
  capture_errors errors;
  search_fixture::search_setup s(two_term_corpus());
  run_kit k;
  struct row {
    std::vector<uint32_t> words;
    uint32_t sort;
    const char* report;
  };
  const row rows[] = {
      {{1}, 5, "Unsupported sort method 5"},
      {{1}, 28, "Unsupported sort method 28"},
      {{1}, 4000000000u, "Unsupported sort method 4000000000"},
      {{}, 2, "Empty query"},
  };
  for (const row& r : rows) {
    errors.clear();
    fsearch(k, r.words, r.sort);
    k.execute(s.x, s.c);
    k.gather(s.x, s.c);
    EXPECT_EQ(k.result->total, 0u) << r.report;
    EXPECT_EQ(k.result->entry_count, 0u) << r.report;
    ASSERT_EQ(errors.size(), 1u) << r.report;
    EXPECT_EQ(errors[0], std::make_pair(1u, std::string(r.report)));
  }
}

TEST(RequestExecution, InternalRelevanceFsearchOnlyComputesStatistics) {
  test_entry_table();
  capture_errors errors;
  search_fixture::search_setup s(two_term_corpus());
  run_kit k;
  for (uint32_t sort : {2u, 10u, 14u, 15u}) {
    fsearch(k, {1}, sort);
    k.q()->internal = 1;
    errors.clear();
    k.execute(s.x, s.c);
    EXPECT_EQ(k.result->total, 0u) << sort;  // no search ran
    EXPECT_EQ(k.result->entry_count, 0u) << sort;
    // GLOBAL_FT values given: the member searches with them.
    fsearch(k, {1}, sort);
    k.q()->internal = 1;
    k.q()->global_nb_docs = 600;
    set_int_array(k.q()->global_ft, k.q()->global_ft_count++, 60);
    k.execute(s.x, s.c);
    EXPECT_EQ(k.result->total, 60u) << sort;
  }
  // Another code, or a request from a client, searches.
  fsearch(k, {1}, 7);
  k.q()->internal = 1;
  k.execute(s.x, s.c);
  EXPECT_EQ(k.result->total, 60u);
  fsearch(k, {1}, 2);
  k.execute(s.x, s.c);
  EXPECT_EQ(k.result->total, 60u);
}

TEST(RequestExecution, ReusedFsearchKeepsNothingPerRequestAndFreesEverything) {
  test_entry_table();
  capture_errors errors;
  limit_scope limit(1000);
  counting_hooks::install();
  {
    search_fixture::search_setup s(two_term_corpus());
    run_kit k;
    auto one = [&](uint32_t i) {
      const uint32_t sorts[] = {0, 2, 3, 7};
      fsearch(k, i % 2 ? std::vector<uint32_t>{0, 1} : std::vector<uint32_t>{1}, sorts[i % 4]);
      k.execute(s.x, s.c);
      k.gather(s.x, s.c);
    };
    for (uint32_t i = 0; i < 8; i++) one(i);
    // Whatever a search takes for itself it gives back: a reused request
    // holds no more memory after 1,000 requests than once warm.
    int64_t warm = counting_hooks::live;
    for (uint32_t i = 0; i < 1000; i++) one(i);
    EXPECT_EQ(counting_hooks::live, warm);
    EXPECT_EQ(k.result->entry_count, 11u);
  }
  counting_hooks::remove();
  EXPECT_EQ(counting_hooks::live, 0);
  EXPECT_TRUE(errors.empty());
}

TEST(RequestExecution, ReusedBsearchTakesNoNewHitRecordsOnceWarm) {
  test_entry_table();
  capture_errors errors;
  counting_hooks::install();
  {
    search_fixture::search_setup s(two_term_corpus());
    run_kit k;
    uint64_t executing = 0;  // allocations made by execute and gather alone
    auto one = [&](uint32_t i) {
      const uint32_t sorts[] = {0, 2, 24, 3};
      k.reset();
      qix_search_query* q = k.q();
      q->kind = SEARCH_QUERY_BSEARCH;
      q->sort = sorts[i % 4];
      q->to = 10;
      q->root_term = add_word_vterm(q->terms, i % 2, nullptr)->id;
      uint64_t before = counting_hooks::allocs;
      k.execute(s.x, s.c);
      k.gather(s.x, s.c);
      executing += counting_hooks::allocs - before;
    };
    for (uint32_t i = 0; i < 8; i++) one(i);
    executing = 0;
    for (uint32_t i = 0; i < 1000; i++) one(i);
    EXPECT_EQ(executing, 0u);
    EXPECT_EQ(k.result->entry_count, 11u);
    EXPECT_EQ(k.result->total, 60u);  // the last, 999, asks for term 1 under SORT 3
  }
  counting_hooks::remove();
  EXPECT_EQ(counting_hooks::live, 0);
  EXPECT_TRUE(errors.empty());
}

TEST(RequestExecution, IndexSetGathersItsMembersAndMergesByTheSortCode) {
  test_entry_table();
  capture_errors errors;
  qix_query_context* context = new_query_context_qix();
  ASSERT_NE(context, nullptr);
  qix* members[2] = {posting_fixture::make_loaded(two_term_corpus()), posting_fixture::make_loaded(two_term_corpus())};
  qix* set = new_qix();
  set->kind = QIX_SET;
  set->member_count = 2;
  set->members = members;
  run_kit k;
  // The set's execution runs each member into its member result; gathering
  // then merges what they found.
  auto run_set = [&](uint32_t sort) {
    fsearch(k, {1}, sort);
    k.execute(set, context);
    EXPECT_EQ(k.q()->internal, 1u);  // the members ran an internal request
    k.gather(set, context);
  };
  run_set(2);
  EXPECT_EQ(k.result->state, 2);
  EXPECT_EQ(k.result->merge_count, 2u);
  EXPECT_EQ(k.result->total, 120u);
  EXPECT_EQ(k.result->entry_count, 11u);
  EXPECT_EQ(k.q()->internal, 0u);  // gathering ends the members' internal request
  // A code without a sort step: the members refuse it, the set merges nothing.
  errors.clear();
  run_set(5);
  EXPECT_EQ(k.result->state, 2);
  EXPECT_EQ(k.result->merge_count, 0u);
  EXPECT_EQ(k.result->entry_count, 0u);
  size_t refused = 0;
  for (size_t i = 0; i < errors.size(); i++) refused += errors[i].second == "Unsupported sort method 5";
  EXPECT_EQ(refused, 2u);
  set->members = nullptr;
  set->member_count = 0;
  rm_qix(set, 0);
  for (qix* m : members) posting_fixture::release_index(m);
  free_query_context_qix(context, 0);
}

void drop_report(uint32_t, const char*) {}

// Failing allocations anywhere from making the request to freeing it, through a
// mapped search over an index with display groups and concept-return data,
// leave nothing allocated and never crash.
TEST(RequestExecution, AllocationFailuresLeaveNothingBehind) {
  test_entry_table();
  capture_errors errors;
  set_error_handler_mem(drop_report);
  mapping_table_holder mapping;
  qix_concept_return* concepts = new_qix_concept_return();
  add_concept_qix_concept_return(concepts, "animal");
  qix* index = new_qix();
  index->query_mapping = &mapping.table;
  index->engine_object = concepts;
  index->bool_display = 1;
  auto run = [&]() {
    qix_query_context* context = new_query_context_qix();
    qix_request* request = new_qix_request();
    qix_search_result* result = new_qix_search_result();
    if (request && result) {
      qix_search_query* q = request->search;
      q->kind = SEARCH_QUERY_BSEARCH;
      q->concept_return = 0;
      set_d_string(q->query_text, "^Jaguar^");
      const int32_t groups[] = {5, 6, 100000000};
      for (uint32_t i = 0; i < 3; i++) set_int_array(q->display_groups, i, groups[i]);
      q->display_group_count = 1;
      execute_request_qix(result, request, index, nullptr, nullptr, context);
      gather_results_qix(result, request, index, nullptr, context);
      reset_qix_request(request);
    }
    free_qix_search_result(result, 0);
    free_qix_request(request, 0);
    free_query_context_qix(context, 0);
  };
  uint64_t total;
  {
    counting_hooks_scope hooks;
    run();
    total = counting_hooks::allocs;
  }
  for (uint64_t k : oom::failure_points(total, 20, 40)) {
    counting_hooks_scope hooks;
    counting_hooks::succeed_first = (int64_t)k;
    run();
    counting_hooks::succeed_first = -1;
    EXPECT_EQ(counting_hooks::live, 0) << "allocation " << k + 1 << " failed";
    if (counting_hooks::live) break;
  }
  set_error_handler_mem(abort_on_error_mem);
  index->query_mapping = nullptr;
  index->engine_object = nullptr;
  free_qix_concept_return(concepts);
  rm_qix(index, 0);
}

}  // namespace
