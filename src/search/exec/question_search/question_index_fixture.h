// Test helpers of the question search: a small index built through the
// builder from qqx-output documents (one sentence a line, PERSON_ and CITY_
// annotations), loaded from its files, with a query execution context and a
// protocol holder whose handler parses the question's query.
#pragma once
#include <stdint.h>
#include <stdio.h>

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "search/index/load/qix_load.h"
#include "search/serve/protocol/protocol_handler.h"
#include "search/index/core/qix.h"
#include "search/index/core/qix_loader.h"
#include "search/index/builder/qix_build_run.h"
#include "search/index/builder/qix_builder.h"
#include "search/index/builder/qix_builder_fixture.h"
#include "search/index/context/query_context.h"
#include "containers/string_map/string_map.h"
#include "search/qa/records/qa_context.h"
#include "scratch_dir.h"

namespace question_fixture {

// Builds the documents (each a list of qqx lines) under dir/prefix at the
// given context level; 1 when the index files were written. The builder's
// progress goes to stdout.
inline int32_t build(const scratch_dir& dir, const std::string& prefix, uint32_t level,
                     const std::vector<std::vector<std::string>>& docs) {
  std::string list;
  for (size_t n = 0; n < docs.size(); n++) {
    std::string text;
    for (const std::string& line : docs[n]) text += line + "\n";
    list += dir.write("d" + std::to_string(n) + ".txt", text) + "\n";
  }
  std::string fields = dir.write("fields", "std:body:body\n");
  std::string list_path = dir.write("docs.list", list);
  std::string ctx = std::to_string(level);
  return builder_fixture::build_and_write({{"-fields", fields},
                                           {"-ext", "txt txt"},
                                           {"-list", list_path},
                                           {"-prefix", prefix},
                                           {"-ctx", ctx},
                                           {"-qqx", "-"}},
                                          prefix);
}

// The index at prefix loaded from its files, or null.
inline qix* load(const std::string& prefix) { return builder_fixture::load_index(prefix); }

// A built and loaded index with the context and holder a server would run
// questions with. index is null when the build or the load failed.
struct question_index {
  scratch_dir dir;
  qix* index = nullptr;
  qix_query_context* context = nullptr;
  qix_protocol_holder* holder = nullptr;
  qix_protocol_handler* handler = nullptr;  // shared, never freed
  question_index(const std::vector<std::vector<std::string>>& docs, uint32_t level = 3) {
    std::string prefix = dir.file("qa");
    testing::internal::CaptureStdout();
    int32_t built = build(dir, prefix, level, docs);
    testing::internal::GetCapturedStdout();
    if (built) index = load(prefix);
    context = new_query_context_qix();
    if (context) {
      context->current = index;
      context->qa_context = new_qa_context();
    }
    holder = new_protocol_holder_qix();
    // The parser set is slow to build: one serves every test of the program.
    static qix_protocol_handler* shared = new_protocol_handler_qix();
    handler = shared;
    if (holder) holder->handler = handler;
  }
  ~question_index() {
    if (holder) holder->handler = nullptr;
    free_protocol_holder_qix(holder);
    free_query_context_qix(context, 0);
    rm_qix(index, 0);
  }
  question_index(const question_index&) = delete;
  question_index& operator=(const question_index&) = delete;
};

}  // namespace question_fixture
