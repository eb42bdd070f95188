// The generated index corpus the index benchmarks share: documents with a URL,
// a "lang" and a title info line and three terms of a 20,000-term vocabulary.
#pragma once
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <xapian.h>

#include <string>
#include <vector>

#include "bench_cache.h"
#include "search/index/doc_values/qix_doc_access.h"
#include "search/index/load/qix_load.h"
#include "search/index/core/qix.h"
#include "search/index/core/qix_docs.h"
#include "search/index/core/qix_field_names.h"
#include "search/index/core/qix_loader.h"
#include "search/index/core/qix_mmap.h"
#include "search/index/alphabet/qix_alph.h"
#include "tokenizers/loader/tokenizer_o_2.h"
#include "memory/mem/mem.h"
#include "tokenizers/tokenizer_o/tokenizer_ops.h"

namespace qix_bench {

constexpr uint32_t kTerms = 20'000;
const char* const kLanguages[] = {"en", "fr", "de", "es"};

inline std::string url_of(uint32_t d) { return "http://example.org/docs/" + std::to_string(d) + ".html"; }
inline std::string info_of(uint32_t d) {
  return "lang=" + std::string(kLanguages[d % 4]) + "\ntitle=Document " + std::to_string(d) + "\n";
}
inline std::string term_of(uint32_t t) { return "t" + std::to_string(t); }
// The terms of document d: three of the vocabulary.
inline uint32_t doc_term(uint32_t d, uint32_t k) { return (uint32_t)(((uint64_t)d * 2654435761u + k * 40503u) % kTerms); }

template <class T>
inline T* table(uint64_t n) {
  return (T*)alloc_zeroed_mem(n * sizeof(T) + 8);
}

// An index of `documents` generated documents (the files written once through
// write_index_file_qix, an image and a serialized alphabet beside them) and a
// Xapian glass database of the same documents. Both are kept in the benchmark
// cache when there is one (the large corpus takes minutes to write) and are
// only read from there; else they are written into a temporary directory
// removed at exit.
struct qix_bench_corpus {
  uint32_t documents;
  std::string dir;
  std::string prefix;
  std::string xapian;
  std::vector<uint32_t> picks;
  bool cached = false;

  explicit qix_bench_corpus(uint32_t n, uint32_t reads) : documents(n) {
    dir = bench_cache::dir("qix_bench_corpus_v1_" + std::to_string(n), [this](const std::string& d) {
      write_all(d);
      return true;
    });
    cached = !dir.empty();
    if (cached) {
      set_paths(dir);
    } else {
      char t[] = "/tmp/rvqb_qix_load_bench_XXXXXX";
      if (!mkdtemp(t)) abort();
      dir = t;
      write_all(dir);
    }
    uint64_t x = 88172645463325252ull;
    for (uint32_t i = 0; i < reads; i++) {
      x ^= x << 13;
      x ^= x >> 7;
      x ^= x << 17;
      picks.push_back((uint32_t)(x % documents));
    }
  }
  ~qix_bench_corpus() {
    if (!cached) (void)!system(("rm -rf '" + dir + "'").c_str());
  }

  void set_paths(const std::string& d) {
    prefix = d + "/idx";
    xapian = d + "/xapian";
  }

  void write_all(const std::string& d) {
    set_paths(d);
    write_index();
    write_xapian();
  }

  void write_index() {
    qix* x = new_qix();
    qix_docs* d = new_qix_docs();
    d->unit_count = d->doc_count = documents;
    d->unit_doc = table<uint32_t>(documents);
    d->unit_field = table<uint32_t>(documents);
    d->doc_first_unit = table<uint32_t>(documents);
    d->url_offsets = table<uint32_t>(documents);
    d->info_offsets = table<uint64_t>(documents);
    d->dates = table<uint32_t>(documents);
    d->doc_first_bool = table<uint32_t>(documents);
    std::string urls, infos;
    for (uint32_t i = 0; i < documents; i++) {
      d->unit_doc[i] = d->doc_first_unit[i] = i;
      d->url_offsets[i] = (uint32_t)urls.size();
      urls += url_of(i);
      urls += '\0';
      d->info_offsets[i] = infos.size();
      infos += info_of(i);
      infos += '\0';
      d->dates[i] = 20200101 + i % 28;
    }
    d->url_text = (char*)alloc_mem(urls.size() + 1);
    memcpy(d->url_text, urls.data(), urls.size());
    d->url_bytes = (uint32_t)urls.size();
    d->info_text = (char*)alloc_mem(infos.size() + 1);
    memcpy(d->info_text, infos.data(), infos.size());
    d->info_bytes = infos.size();
    x->docs = d;
    x->term_count = kTerms;
    x->term_last_vdoc = table<uint32_t>(kTerms);
    x->term_doc_freq = table<uint32_t>(kTerms);
    x->term_postings = table<uint64_t>(kTerms);
    x->term_skip_start = table<uint32_t>(kTerms);
    for (uint32_t i = 0; i < documents; i++)
      for (uint32_t k = 0; k < 3; k++) x->term_doc_freq[doc_term(i, k)]++;
    x->skip_interval = 100;
    x->context_level = 1;
    x->tokenizer = new_charset_from_str_tokenizer_o("[A-Za-z0-9]");
    x->field_names = new_field_names_qix();
    if (!write_index_file_qix(prefix.c_str(), x)) abort();
    create_mmapfile_qix(x, (prefix + ".sidx").c_str(), nullptr);
    if (!save_tokenizer_o((prefix + ".tkzo").c_str(), x->tokenizer)) abort();
    rm_qix(x, 0);
    qix_alph* a = new_qix_alph();
    for (uint32_t t = 0; t < kTerms; t++) {
      std::string s = term_of(t);
      lookup_term_qix_alph(a, s.data(), 1, 0, 1, nullptr);
    }
    write_qix_alph(a, (prefix + ".alph").c_str());
    release_qix_alph(a, 0);
    if (!make_serialized_alph_qix(prefix.c_str())) abort();
    FILE* toc = fopen((prefix + ".toc").c_str(), "wb");
    if (!toc) abort();
    fclose(toc);
  }

  void write_xapian() {
    Xapian::WritableDatabase db(xapian, Xapian::DB_CREATE_OR_OVERWRITE | Xapian::DB_BACKEND_GLASS);
    for (uint32_t i = 0; i < documents; i++) {
      Xapian::Document doc;
      doc.set_data(url_of(i));
      doc.add_value(0, kLanguages[i % 4]);
      for (uint32_t k = 0; k < 3; k++) doc.add_term(term_of(doc_term(i, k)));
      db.add_document(doc);
    }
    db.commit();
  }
};

// Loads the corpus's index at the level and reads one term's document frequency.
inline qix* load_at(const qix_bench_corpus& in, uint32_t level, uint32_t* freq) {
  loader_qix* l = new_loader_qix();
  set_prefix_loader_qix(l, in.prefix.c_str());
  set_expander_loader_qix(l, 0);
  l->mmap_level = level;
  if (level == 2) set_salph_loader_qix(l, (in.prefix + ".salph").c_str(), nullptr);
  qix* x = load_from_loader_qix(l, nullptr, nullptr);
  free_loader_qix(l, 0);
  if (!x || !x->alph) abort();
  std::string term = term_of(17);
  uint32_t id = lookup_term_qix_alph(x->alph, term.data(), 0, 0, 0, nullptr);
  *freq = id < x->term_count ? x->term_doc_freq[id] : 0;
  return x;
}

}  // namespace qix_bench
