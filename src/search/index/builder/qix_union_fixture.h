// Hand-made indexes for the union's tests and its allocation sweep: postings
// laid out term after term with their skip pairs, a one-unit-per-document
// table, and context records, all from a plain description.
#pragma once
#include <string.h>

#include <string>
#include <utility>
#include <vector>

#include "search/index/records/posting_record.h"
#include "search/index/records/qix_context.h"
#include "search/index/core/qix.h"
#include "search/index/core/qix_docs.h"
#include "search/index/alphabet/qix_alph.h"
#include "containers/hash/hash_string.h"
#include "memory/mem/mem.h"
#include "base/dstring/d_string.h"

namespace union_fixture {

struct posting {
  uint32_t unit;
  std::vector<int32_t> positions;
};
using postings = std::vector<posting>;

// A context record of a unit: term texts and annotations (start delta, span,
// label text).
struct annotation {
  uint32_t start;
  uint32_t span;
  std::string label;
};
struct context_record {
  std::vector<std::string> terms;
  std::vector<annotation> annotations;
};

// What an index's tables hold once laid out.
struct layout {
  std::vector<uint8_t> toc;
  std::vector<uint64_t> offsets;
  std::vector<uint32_t> skip_start;
  std::vector<uint64_t> skips;
  std::vector<uint32_t> freq;
  std::vector<uint32_t> last;
};

// The postings of each term id in order, laid out with a skip pair (previous
// unit, offset) before every interval-th posting.
inline layout lay_out(const std::vector<postings>& by_id, uint32_t interval) {
  layout l;
  d_string* record = new_d_string(64);
  for (const postings& p : by_id) {
    l.offsets.push_back(l.toc.size());
    l.skip_start.push_back((uint32_t)l.skips.size());
    uint32_t prev = 0;
    for (size_t j = 0; j < p.size(); j++) {
      if (j % interval == 0) {
        l.skips.push_back(prev);
        l.skips.push_back(l.toc.size());
      }
      uint32_t n = encode_posting_qix(record, p[j].positions.data(), nullptr, nullptr,
                                      (uint32_t)p[j].positions.size(), p[j].unit - prev);
      l.toc.insert(l.toc.end(), (uint8_t*)record->buf, (uint8_t*)record->buf + n);
      prev = p[j].unit;
    }
    l.freq.push_back((uint32_t)p.size());
    l.last.push_back(p.empty() ? 0 : p.back().unit);
  }
  free_d_string(record);
  return l;
}

// The record bytes of c at level.
inline std::vector<uint8_t> context_bytes(qix_alph* a, const context_record& r, uint32_t level) {
  qix_context* c = new_qix_context();
  c->level = level;
  auto id = [&](const std::string& t) {
    std::string s = t;
    return lookup_term_qix_alph(a, s.data(), 0, 0, 0, nullptr);
  };
  for (const std::string& t : r.terms) add_term_qix_context(c, id(t), 0, nullptr);
  for (const annotation& n : r.annotations) add_annotation_qix_context(c, n.start, n.span, id(n.label));
  d_string* out = new_d_string(64);
  uint32_t n = write_qix_context(out, c, nullptr);
  std::vector<uint8_t> bytes(out->buf, out->buf + n);
  free_d_string(out);
  free_qix_context(c);
  return bytes;
}

template <class T>
T* heap_copy(const std::vector<T>& v) {
  T* p = (T*)alloc_zeroed_mem((v.size() + 1) * sizeof(T));
  if (!v.empty()) memcpy(p, v.data(), v.size() * sizeof(T));
  return p;
}

// One unit per document; URLs "<tag><n>", dates ascending.
inline qix_docs* docs_of(uint32_t units, const std::string& tag) {
  std::vector<uint32_t> unit_doc, zero(units), url_offsets, dates;
  std::vector<uint64_t> info_offsets(units);
  std::string urls;
  for (uint32_t u = 0; u < units; u++) {
    unit_doc.push_back(u);
    url_offsets.push_back((uint32_t)urls.size());
    urls += tag + std::to_string(u);
    urls.push_back('\0');
    dates.push_back(20200101 + u);
  }
  qix_docs* d = new_qix_docs();
  d->unit_count = d->doc_count = units;
  d->unit_doc = heap_copy(unit_doc);
  d->unit_field = heap_copy(zero);
  d->doc_first_unit = heap_copy(unit_doc);
  d->url_offsets = heap_copy(url_offsets);
  d->url_text = heap_copy(std::vector<char>(urls.begin(), urls.end()));
  d->url_bytes = (uint32_t)urls.size();
  d->info_offsets = heap_copy(info_offsets);
  d->info_text = heap_copy(std::vector<char>(1, '\0'));
  d->info_bytes = 0;
  d->dates = heap_copy(dates);
  d->doc_first_bool = heap_copy(zero);
  return d;
}

// An index over alph (one reference taken) whose terms, by text, have the
// given postings; with a context level above 1, each unit's records.
struct made_index {
  qix* x = nullptr;
  std::vector<uint8_t> toc;
  std::vector<uint8_t> ctx;
  made_index(qix_alph* alph, const std::vector<std::pair<std::string, postings>>& terms, uint32_t units,
             uint32_t interval, const std::string& prefix, uint32_t level = 0,
             const std::vector<std::vector<context_record>>& contexts = {}) {
    x = new_qix();
    set_d_string(x->prefix, prefix.c_str());
    x->alph = alph;
    alph->refcount++;
    x->skip_interval = interval;
    x->context_level = level;
    x->index_flag = 1;
    std::vector<postings> by_id;
    for (auto& [text, list] : terms) {
      std::string s = text;
      uint32_t id = lookup_term_qix_alph(alph, s.data(), 1, 0, 1, nullptr);
      if (by_id.size() <= id) by_id.resize(id + 1);
      by_id[id] = list;
    }
    by_id.resize(id_span_qix_alph(alph));
    layout l = lay_out(by_id, interval);
    toc = l.toc;
    x->term_count = (uint32_t)by_id.size();
    x->term_last_vdoc = heap_copy(l.last);
    x->term_doc_freq = heap_copy(l.freq);
    x->term_postings = heap_copy(l.offsets);
    x->term_skip_start = heap_copy(l.skip_start);
    x->skips = heap_copy(l.skips);
    x->skip_length = (uint32_t)l.skips.size();
    x->toc_map = toc.empty() ? nullptr : toc.data();
    x->toc_size = toc.size();
    x->docs = docs_of(units, prefix);
    if (level > 1) {
      std::vector<uint64_t> first, offsets;
      for (uint32_t u = 0; u < units; u++) {
        first.push_back(offsets.size());
        if (u >= contexts.size()) continue;
        for (const context_record& r : contexts[u]) {
          offsets.push_back(ctx.size());
          std::vector<uint8_t> b = context_bytes(alph, r, level);
          ctx.insert(ctx.end(), b.begin(), b.end());
        }
      }
      x->vdoc_contexts = heap_copy(first);
      x->contexts = heap_copy(offsets);
      x->context_length = offsets.size();
      x->ctx_map = ctx.empty() ? nullptr : ctx.data();
      x->ctx_size = ctx.size();
    }
  }
  ~made_index() {
    x->toc_map = x->ctx_map = nullptr;
    rm_qix(x, 0);
  }
  made_index(const made_index&) = delete;
  made_index& operator=(const made_index&) = delete;
};

// A growable alphabet holding terms in order.
inline qix_alph* alph_of(std::initializer_list<const char*> terms, qix_alph* older = nullptr) {
  qix_alph* a = new_qix_alph();
  // A small term table keeps the many indexes of the tests and the fuzz target cheap.
  free_hash_string(a->terms);
  a->terms = new_hash_string(16, 0);
  if (older) {
    a->older = older;
    older->refcount++;
  }
  for (const char* t : terms) {
    std::string s = t;
    lookup_term_qix_alph(a, s.data(), 1, 0, 1, nullptr);
  }
  return a;
}

}  // namespace union_fixture
