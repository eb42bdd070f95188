// Test helpers of the context records: a sample context and a minimal index
// holding given records as its context data, shared by the tests, the fuzz
// target and the allocation sweep.
#pragma once
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "search/index/records/qix_context.h"
#include "search/index/core/qix.h"
#include "search/index/core/qix_docs.h"
#include "memory/mem/mem.h"
#include "base/dstring/d_string.h"

namespace qix_context_test {

// Terms 5, 200, 3 (case codes 1, 2 with the form "Smith-x", 0) and one
// annotation starting at term 0, span 3, concept 9; level 4.
inline qix_context* sample_context() {
  qix_context* c = new_qix_context();
  if (!c) return nullptr;
  add_term_qix_context(c, 5, 1, nullptr);
  add_term_qix_context(c, 200, 2, "Smith-x");
  add_term_qix_context(c, 3, 0, nullptr);
  add_annotation_qix_context(c, 0, 3, 9);
  return c;
}

// The record of c at its level.
inline std::vector<uint8_t> record_bytes(qix_context* c) {
  d_string* s = new_d_string(64);
  uint32_t n = write_qix_context(s, c, nullptr);
  std::vector<uint8_t> bytes(s->buf, s->buf + n);
  free_d_string(s);
  return bytes;
}

// An index of one unit whose records are the given ones, in order, in a
// buffer of exactly their size (so that a read past the data is caught).
struct context_index {
  qix* index = nullptr;
  std::vector<uint8_t> storage;
  context_index(uint32_t level, const std::vector<std::vector<uint8_t>>& records) {
    size_t total = 0;
    for (auto& r : records) total += r.size();
    storage.resize(total ? total : 1);
    uint8_t* data = storage.data();
    index = new_qix();
    index->context_level = level;
    index->docs = new_qix_docs();
    index->docs->unit_count = 1;
    index->vdoc_contexts = (uint64_t*)alloc_zeroed_mem(sizeof(uint64_t));
    index->contexts = (uint64_t*)alloc_zeroed_mem(sizeof(uint64_t) * (records.size() + 1));
    size_t at = 0;
    for (size_t i = 0; i < records.size(); i++) {
      index->contexts[i] = at;
      if (!records[i].empty()) memcpy(data + at, records[i].data(), records[i].size());
      at += records[i].size();
    }
    index->context_length = records.size();
    index->ctx_map = data;
    index->ctx_size = total;
  }
  ~context_index() {
    index->ctx_map = nullptr;
    rm_qix(index, 0);
  }
  context_index(const context_index&) = delete;
  context_index& operator=(const context_index&) = delete;
};

}  // namespace qix_context_test
