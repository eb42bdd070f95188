// Shared by the builder tests: option maps, a generated XML corpus behind a
// list file, and the merge of a builder's chunks into postings bytes.
#pragma once
#include <stdint.h>
#include <stdio.h>

#include <string>
#include <utility>
#include <vector>

#include "search/index/collections/doc_collection.h"
#include "search/index/load/qix_load.h"
#include "search/index/core/qix.h"
#include "search/index/core/qix_loader.h"
#include "search/index/builder/qix_build_run.h"
#include "search/index/records/qix_chunks.h"
#include "search/index/builder/qix_builder.h"
#include "containers/string_map/string_map.h"
#include "base/dstring/d_string.h"
#include "scratch_dir.h"

namespace builder_fixture {

constexpr const char* CONFIG = "std:title:title\nstd:body:body\nbol:tag\ninfo:who\n";

// A builder from (key, value) options; null as new_qix_builder gives it.
inline qix_builder* make_builder(const std::vector<std::pair<std::string, std::string>>& options) {
  string_map* m = new_string_map();
  for (auto& o : options) set_value_string_map(m, o.first.c_str(), o.second.c_str());
  qix_builder* b = new_qix_builder(nullptr, m);
  release_string_map(m, 0);
  return b;
}

// Builds an index with the builder options given (they name its prefix) and
// writes its files under that prefix; 1 when they were written.
inline int32_t build_and_write(const std::vector<std::pair<std::string, std::string>>& options,
                               const std::string& prefix) {
  qix_builder* b = make_builder(options);
  if (!b) return 0;
  qix* x = build_index_from_builder_qix(b, nullptr);
  int32_t done = x ? write_index_file_qix(prefix.c_str(), x) : 0;
  rm_qix(x, 0);
  free_qix_builder(b, 0);
  return done;
}

// The index at prefix loaded from its files in this process, or null.
inline qix* load_index(const std::string& prefix) {
  loader_qix* l = new_loader_qix();
  if (!l) return nullptr;
  set_prefix_loader_qix(l, prefix.c_str());
  qix* x = load_single_from_loader_qix(l, nullptr, nullptr);
  free_loader_qix(l, 0);
  return x;
}

// Word w of a small vocabulary; "common" in every document.
inline std::string word(uint32_t w) { return "w" + std::to_string(w); }

// Document n of the generated corpus: a title, a body of n-dependent words
// and one or two tags.
inline std::string document(uint32_t n) {
  std::string body = "common";
  uint32_t x = n * 2654435761u + 7;
  for (uint32_t i = 0; i < 12; i++) {
    x = x * 1103515245u + 12345u;
    body += " " + word((x >> 16) % 300);
  }
  std::string tags = "<tag>t" + std::to_string(n % 5) + "</tag>";
  if (n % 3 == 0) tags += "<tag>t" + std::to_string(n % 7) + "</tag>";
  return "<?xml version=\"1.0\"?><d><title>doc " + std::to_string(n) + "</title><body>" + body + "</body>" + tags +
         "<who>p" + std::to_string(n) + "</who></d>";
}

// Writes documents [first, first + count) and a list file naming them; returns its path.
inline std::string write_corpus(const scratch_dir& dir, const std::string& list, uint32_t first, uint32_t count) {
  std::string lines;
  for (uint32_t n = first; n < first + count; n++) lines += dir.write("doc" + std::to_string(n) + ".xml", document(n)) + "\n";
  return dir.write(list, lines);
}

// Every unit of the builder's collection through add_unit_qix_builder.
inline uint32_t add_collection(qix_builder* b) {
  doc_collection* k = open_collection_qix_builder(b);
  if (!k) return 0;
  doc_object* d = k->new_document(k);
  uint32_t units = 0;
  for (; units < 1000000 && k->next_document(k, d); units++) add_unit_qix_builder(b, d);
  k->release_document(k, d);
  k->release(k, 0);
  return units;
}

// The postings of every term merged from the builder's chunks, and the skip pairs.
struct merged {
  std::string postings;
  std::vector<uint64_t> skips;
};
inline merged merge_all(qix_builder* b) {
  merged out;
  if (!open_readers_qix_chunks(b->chunks, b)) return out;
  FILE* f = tmpfile();
  d_string* skips = new_d_string(100);
  uint64_t offset = 0;
  uint32_t count = 0;
  for (uint32_t t = 0; t < b->term_bound; t++) merge_term_qix_chunks(f, &count, skips, &offset, b->chunks, t, b);
  out.postings.resize((size_t)ftell(f));
  rewind(f);
  if (!out.postings.empty()) (void)!fread(&out.postings[0], 1, out.postings.size(), f);
  fclose(f);
  out.skips.assign((uint64_t*)skips->buf, (uint64_t*)(skips->buf + skips->len));
  free_d_string(skips);
  return out;
}

}  // namespace builder_fixture
