#include "search/exec/index_set/index_set.h"

#include <gtest/gtest.h>
#include <time.h>
#include <unistd.h>

#include <set>
#include <string>
#include <vector>

#include "search/serve/live/builder_command.h"
#include "search/serve/live/builder_exec.h"
#include "search/index/core/index_lock.h"
#include "search/serve/live/live_fixture.h"
#include "search/index/load/qix_load.h"
#include "search/serve/protocol/protocol_handler.h"
#include "search/serve/protocol/qix_client_local.h"
#include "search/index/core/qix.h"
#include "search/index/core/qix_docs.h"
#include "search/index/core/qix_field_names.h"
#include "search/index/core/qix_loader.h"
#include "search/index/context/query_context.h"
#include "base/array/int_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "threads/file_lock/file_rwlock.h"
#include "scratch_dir.h"
#include "test_support.h"

namespace {

using live_fixture::command;

// A dynamic virtual-server set as the loader makes it, with the process's
// dynamic flag set for the life of the record.
struct dynamic_set {
  qix* set = nullptr;
  qix_query_context* state = new_query_context_qix();
  dynamic_set() {
    set_dynamic_vsvr_qix(1);
    loader_qix* l = new_loader_qix();
    l->kind = LOADER_VSVR;
    set = load_vsvr_from_loader_qix(l, nullptr);
    free_loader_qix(l, 0);
  }
  ~dynamic_set() {
    rm_qix(set, 0);
    set_dynamic_vsvr_qix(0);
    free_query_context_qix(state, 0);
  }
  // prepare_index_set_qix with standard error captured into err.
  qix* prepare(const std::string& prefix, std::string* err = nullptr) {
    testing::internal::CaptureStderr();
    qix* x = prepare_index_set_qix(state, set, prefix.c_str());
    std::string e = testing::internal::GetCapturedStderr();
    if (err) *err = e;
    return x;
  }
};

std::string text_at(const d_strings* l, uint32_t i) { return get_d_strings(nullptr, l, i); }

TEST(IndexSet, SegmentFileGivesServersAndSegments) {
  capture_errors errors;
  scratch_dir dir;
  std::string prefix = dir.file("v");
  write_file_text(prefix + ".vid",
                  "# servers\nsegment, h, 7, 1, /idx/a\nsegment,h,8 , 1 ,  /idx/b\nx segment, h, 9, 2, /idx/c,rest\n");
  dynamic_set d;
  ASSERT_NE(d.set, nullptr);
  qix* s = d.prepare(prefix);
  ASSERT_EQ(s, d.set);
  EXPECT_EQ(s->member_count, 2u);
  EXPECT_EQ(s->vsvr_count, 3u);
  EXPECT_EQ(s->members[0]->member_count, 2u);
  EXPECT_EQ(std::string(s->members[0]->host->buf), "h");
  EXPECT_EQ(s->members[0]->port, 1u);
  EXPECT_EQ(std::string(s->members[0]->prefix->buf), "/idx/b");
  EXPECT_EQ(s->members[1]->port, 2u);
  EXPECT_EQ(std::string(s->members[1]->prefix->buf), "/idx/c");
  EXPECT_EQ(get_int_array(s->vsvr_numbers, 0), 0);
  EXPECT_EQ(get_int_array(s->vsvr_numbers, 1), 0);
  EXPECT_EQ(get_int_array(s->vsvr_numbers, 2), 1);
  EXPECT_EQ(text_at(s->vsvr_texts, 0), "/idx/a");
  EXPECT_EQ(text_at(s->vsvr_texts, 2), "/idx/c");
  EXPECT_EQ(s->skip_interval, 0u);
  // Read once per server state: the file is not read again.
  unlink((prefix + ".vid").c_str());
  EXPECT_EQ(d.prepare(prefix), s);
  EXPECT_EQ(s->vsvr_count, 3u);
  EXPECT_TRUE(errors.empty());
}

TEST(IndexSet, SegmentFilesWithoutServersAndLongEntries) {
  capture_errors errors;
  scratch_dir dir;
  std::string prefix = dir.file("v");
  struct row {
    const char* text;
    const char* why;
  } rows[] = {{"", "Read 0 bytes"},
              {"no entries here\n", "Contains no segments"},
              {"segment, h, x, 1, /p\nsegment, , 1, 2, /p\nsegment, h, 1\n", "Contains no segments"}};
  for (const row& r : rows) {
    write_file_text(prefix + ".vid", r.text);
    dynamic_set d;
    std::string err;
    qix* s = d.prepare(prefix, &err);
    ASSERT_EQ(s, d.set);
    EXPECT_EQ(err, "Can't load the index file '" + prefix + ".vid' : " + r.why + ".\n");
    EXPECT_EQ(s->member_count, 0u);
    EXPECT_EQ(s->vsvr_count, 0u);
  }
  // A missing file reads as empty.
  unlink((prefix + ".vid").c_str());
  {
    dynamic_set d;
    std::string err;
    d.prepare(prefix, &err);
    EXPECT_NE(err.find("Read 0 bytes"), std::string::npos);
  }
  // Hosts and prefixes of any length are read whole.
  std::string host(5000, 'h'), remote = "/" + std::string(4999, 'r');
  write_file_text(prefix + ".vid", "segment, " + host + ", 1, 80, " + remote + "\n");
  dynamic_set d;
  qix* s = d.prepare(prefix);
  ASSERT_EQ(s->member_count, 1u);
  EXPECT_EQ(std::string(s->members[0]->host->buf), host);
  EXPECT_EQ(std::string(s->members[0]->prefix->buf), remote);
  EXPECT_EQ(text_at(s->vsvr_texts, 0), remote);
  EXPECT_TRUE(errors.empty());
}

TEST(IndexSet, MainAndAuxiliaryUnderTheReadLock) {
  capture_errors errors;
  scratch_dir dir;
  std::string prefix = dir.file("ix/p");
  qix_query_context* state = new_query_context_qix();
  ASSERT_NE(state, nullptr);
  // Neither a main index nor a builder: no set, and no lock left behind.
  EXPECT_EQ(prepare_index_set_qix(state, nullptr, dir.file("none").c_str()), nullptr);
  EXPECT_EQ(state->current, nullptr);
  d_string_holder path;
  file_rwlock* w = acquire_index_write_lock_qix(lock_file_path_qix(path.s, dir.file("none").c_str()), 2000);
  EXPECT_NE(w, nullptr);
  release_index_write_lock_qix(w);

  qix_builder* s = live_fixture::settings(dir);
  testing::internal::CaptureStdout();
  builder_command_qix* k = command(BUILDER_ADD_DOCS, prefix, {{"A", "alpha shared"}, {"B", "beta"}});
  ASSERT_EQ(execute_builder_command_qix(k, s, state), 1);
  free_builder_command_qix(k);
  k = command(BUILDER_ADD_DOCS, prefix, {{"C", "gamma shared"}});
  ASSERT_EQ(execute_builder_command_qix(k, s, state), 1);
  free_builder_command_qix(k);
  testing::internal::GetCapturedStdout();

  for (int round = 0; round < 2; round++) {
    qix* x = prepare_index_set_qix(state, nullptr, prefix.c_str());
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(state->current, x);
    EXPECT_EQ(x->kind, QIX_SET);
    ASSERT_EQ(x->member_count, 2u);
    EXPECT_EQ(x->members[0]->docs->doc_count, 2u);
    EXPECT_NE(x->members[1]->builder, nullptr);
    // The builder names its fields as the main index does, for the requests
    // that look fields up in the set's last member.
    qix_field_names* names[] = {x->members[0]->field_names, x->members[1]->field_names};
    ASSERT_NE(names[1], nullptr);
    for (const char* field : {"title", "body"}) {
      EXPECT_NE(find_text_field_qix(field, names[1]), 100000000u) << field;
      EXPECT_EQ(find_text_field_qix(field, names[1]), find_text_field_qix(field, names[0])) << field;
    }
    ASSERT_NE(x->read_lock, nullptr);
    // A builder's write lock waits while the set holds its read lock.
    pid_t pid = live_fixture::start_child([&] {
      d_string* p = new_d_string(100);
      file_rwlock* l = acquire_index_write_lock_qix(lock_file_path_qix(p, prefix.c_str()), 300);
      return l ? 1 : 0;
    });
    EXPECT_EQ(live_fixture::wait_child(pid), 0);
    file_rwlock* lock = x->read_lock;
    rm_qix(x, 0);
    release_index_read_lock_qix(lock);
    state->current = nullptr;
  }
  free_qix_builder(s, 0);
  free_query_context_qix(state, 0);
  EXPECT_TRUE(errors.empty());
}

// The URLs of the hits of FSEARCH over set, or, when set is none, over the
// index set that the request's INDEX_PREFIX loads; {"error"} when the request fails.
std::multiset<std::string> fsearch(qix_protocol_handler* h, qix_query_context* state, qix* set,
                                   const std::string& prefix, const char* type, const char* query, int sort) {
  qix_client_reply* reply = new_qix_client_reply();
  d_string_holder url;
  std::string request = "FSEARCH INDEX_PREFIX=\"" + prefix + "\" FROM=0 TO=10 FROMDATE=0 TODATE=99999999 SORT=" +
                        std::to_string(sort) + " BLNDISP=0 TYPE=\"" + type + "\" QUERY=\"" + query +
                        "\" ENDTYPE ENDRQ";
  int32_t n = search_local_qix_client(reply, h, request.c_str(), set, state, 1);
  std::multiset<std::string> out;
  if (n < 0) out.insert("error");
  for (int32_t i = 0; i < n; i++)
    out.insert(get_doc_value_qix_client_reply(reply, (uint32_t)i, "url", url.s) ? url.s->buf : "?");
  free_qix_client_reply(reply, 0);
  return out;
}

TEST(IndexSet, SearchesFindTheDocumentsOfBothMembers) {
  capture_errors errors;
  scratch_dir dir;
  std::string prefix = dir.file("ix/p");
  qix_builder* s = live_fixture::settings(dir);
  qix_query_context* state = new_query_context_qix();
  // One handler for every request: making its parsers is slow.
  qix_protocol_handler* h = new_protocol_handler_qix();
  ASSERT_NE(s, nullptr);
  ASSERT_NE(state, nullptr);
  ASSERT_NE(h, nullptr);
  auto run = [&](uint32_t type, const std::vector<std::pair<std::string, std::string>>& docs) {
    builder_command_qix* k = command(type, prefix, docs);
    testing::internal::CaptureStdout();
    int32_t r = execute_builder_command_qix(k, s, state);
    testing::internal::GetCapturedStdout();
    free_builder_command_qix(k);
    return r;
  };
  struct row {
    const char* type;
    const char* query;
    std::multiset<std::string> urls;
  };
  // Each table runs over one load of the set (the read lock let go, so that
  // commands go on), and its first row also through the request's own load.
  auto check = [&](const std::vector<row>& rows) {
    qix* set = prepare_index_set_qix(state, nullptr, prefix.c_str());
    ASSERT_NE(set, nullptr);
    ASSERT_EQ(set->member_count, 2u);
    ASSERT_NE(set->members[1]->builder, nullptr);
    file_rwlock* lock = set->read_lock;
    set->read_lock = nullptr;
    release_index_read_lock_qix(lock);
    state->current = nullptr;
    for (int sort : {0, 1})
      for (const row& r : rows)
        EXPECT_EQ(fsearch(h, state, set, prefix, r.type, r.query, sort), r.urls)
            << r.type << " " << r.query << " " << sort;
    rm_qix(set, 0);
    EXPECT_EQ(fsearch(h, state, nullptr, prefix, rows[0].type, rows[0].query, 1), rows[0].urls);
    EXPECT_EQ(state->current, nullptr);
  };
  // The second batch waits in the auxiliary builder beside the main index.
  ASSERT_EQ(run(BUILDER_ADD_DOCS, {{"A", "alpha shared"}, {"B", "beta"}}), 1);
  ASSERT_EQ(run(BUILDER_ADD_DOCS, {{"C", "gamma shared"}, {"D", "delta alpha"}}), 1);
  check({{"body", "shared", {"A", "C"}},
         {"body", "alpha", {"A", "D"}},
         {"body", "gamma", {"C"}},
         {"body", "beta", {"B"}},
         {"title", "alpha", {}},
         {"title", "x", {"A", "B", "C", "D"}},
         {"body", "nothing", {}}});
  // Deleted documents of either member are no hits: the main index's by its
  // patch, the auxiliary builder's by its own marks.
  ASSERT_EQ(run(BUILDER_DEL_DOCS, {{"A", ""}, {"C", ""}}), 1);
  check({{"body", "alpha", {"D"}}, {"body", "shared", {}}, {"title", "x", {"B", "D"}}});
  free_protocol_handler_qix(h, 0);
  free_query_context_qix(state, 0);
  free_qix_builder(s, 0);
  EXPECT_TRUE(errors.empty());
}

// 0 when every term of the set's main index points inside its own postings
// and every unit it names is one of its own; else 1.
int check_main(qix* set) {
  qix* m = set->member_count ? set->members[0] : nullptr;
  if (!m || m->builder || !m->docs) return 0;
  for (uint32_t t = 0; t < m->term_count; t++) {
    if (!m->term_doc_freq[t]) continue;
    if (m->term_postings[t] >= m->toc_size) return 1;
    if (m->term_last_vdoc[t] >= m->docs->unit_count) return 1;
  }
  return 0;
}

TEST(IndexSet, ReadersNeverSeeHalfReplacedFiles) {
  capture_errors errors;
  scratch_dir dir;
  std::string prefix = dir.file("ix/p");
  std::string done = dir.file("done");
  qix_builder* s = live_fixture::settings(dir);
  ASSERT_NE(s, nullptr);
  // Both sides are processes of their own, each with its own lock file.
  pid_t builder = live_fixture::start_child([&] {
    int failures = 0;
    for (int i = 0; i < 20; i++) {
      std::vector<std::pair<std::string, std::string>> docs;
      for (int j = 0; j < 3; j++) {
        std::string n = std::to_string(i * 3 + j);
        docs.push_back({"u" + n, "common word" + n + " more" + n + " text" + n});
      }
      builder_command_qix* k = command(BUILDER_ADD_DOCS, prefix, docs);
      int32_t r = execute_builder_command_qix(k, s, nullptr);
      free_builder_command_qix(k);
      if (r != 1) failures++;
      if (i % 7 == 6) {
        k = command(BUILDER_UNION, prefix);
        if (execute_builder_command_qix(k, s, nullptr) != 1) failures++;
        free_builder_command_qix(k);
      }
    }
    write_file_text(done, "");
    return failures ? 1 : 0;
  });
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  pid_t reader = live_fixture::start_child([&] {
    qix_query_context* state = new_query_context_qix();
    int bad = 0;
    uint32_t loads = 0;
    // After the builder's last command one more load is made, so that a busy
    // machine that ran the whole build first still checks a set.
    for (int i = 0; i < 20000; i++) {
      bool finished = access(done.c_str(), F_OK) == 0;
      qix* x = prepare_index_set_qix(state, nullptr, prefix.c_str());
      if (x) {
        loads++;
        bad |= check_main(x);
        file_rwlock* lock = x->read_lock;
        rm_qix(x, 0);
        release_index_read_lock_qix(lock);
      }
      if (finished) break;
      // Paced, so that the builder is not starved of the processor on a busy machine.
      timespec pause = {0, 20 * 1000 * 1000};
      nanosleep(&pause, nullptr);
    }
    if (write(fds[1], &loads, sizeof loads) != (ssize_t)sizeof loads) return 3;
    return bad;
  });
  close(fds[1]);
  EXPECT_EQ(live_fixture::wait_child(builder), 0);
  EXPECT_EQ(live_fixture::wait_child(reader), 0);
  uint32_t loads = 0;
  EXPECT_EQ(read(fds[0], &loads, sizeof loads), (ssize_t)sizeof loads);
  close(fds[0]);
  EXPECT_GT(loads, 0u);
  free_qix_builder(s, 0);
  EXPECT_TRUE(errors.empty());
}

}  // namespace
