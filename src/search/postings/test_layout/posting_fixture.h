// Test helper: indexes written in the posting layout the term cursors read,
// from plain occurrence lists. The same corpus becomes a loaded index
// (posting data, skip pairs every `interval` entries, term tables, per-doc
// tables, an optional patch) or an index being built (builder slots and the
// first term chunk). Entries are encoded by the builder's own record writer.
#pragma once
#include <stdint.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "search/index/records/posting_record.h"
#include "search/index/records/qix_chunks.h"
#include "search/index/core/qix.h"
#include "search/index/core/qix_docs.h"
#include "search/index/core/qix_patch.h"
#include "search/index/builder/qix_builder.h"
#include "containers/hash/hash_long.h"
#include "memory/mem/mem.h"
#include "base/array/int_array.h"
#include "base/dstring/d_string.h"

namespace posting_fixture {

constexpr uint32_t NONE = 100000000;

struct entry {
  uint32_t doc;
  std::vector<uint32_t> pos;   // ascending
  std::vector<uint32_t> sent;  // one per position, ascending (used with a context level)
};

struct corpus {
  uint32_t nb_docs = 0;
  std::vector<uint32_t> first_doc;   // per info record, ascending, first_doc[0] = 0
  std::vector<uint32_t> dates;       // per info record
  std::vector<uint32_t> fields;      // per doc
  std::vector<std::vector<entry>> terms;
  uint32_t context_level = 0;
  uint32_t interval = 4;             // entries between skip pairs
  uint32_t ordered = NONE;           // end of the date-ordered stretch (NONE: every doc)
  std::vector<uint8_t> status;       // patch status per term; empty: no patch
  std::vector<std::vector<uint32_t>> patch_lists;  // per term with status other than 0 and '1'

  uint32_t info_of(uint32_t doc) const {
    auto after = std::upper_bound(first_doc.begin(), first_doc.end(), doc);
    return after == first_doc.begin() ? 0 : (uint32_t)(after - first_doc.begin() - 1);
  }
};

// One entry's bytes after the previous doc prev (NONE before the first).
inline std::string encode_entry(const entry& e, uint32_t prev, uint32_t level) {
  std::vector<int32_t> pos(e.pos.begin(), e.pos.end()), sent, second;
  for (size_t k = 0; k < e.pos.size(); k++) {
    sent.push_back((int32_t)(k < e.sent.size() ? e.sent[k] : 0));
    second.push_back(0);
  }
  d_string* out = new_d_string(64);
  uint32_t gap = e.doc - (prev == NONE ? 0 : prev);
  uint32_t n = encode_posting_qix(out, pos.data(), level ? sent.data() : nullptr, level ? second.data() : nullptr,
                                  (uint32_t)pos.size(), gap);
  std::string s(out->buf, n);
  free_d_string(out);
  return s;
}

// A term's list; its skip pairs (doc before, offset from base) appended to skips.
inline std::string encode_list(const std::vector<entry>& list, uint32_t level, uint32_t interval, uint64_t base,
                               std::vector<uint64_t>* skips) {
  std::string bytes;
  uint32_t prev = NONE;
  for (size_t i = 0; i < list.size(); i++) {
    if (skips && i % interval == 0) {
      skips->push_back(prev == NONE ? 0 : prev);
      skips->push_back(base + bytes.size());
    }
    bytes += encode_entry(list[i], prev, level);
    prev = list[i].doc;
  }
  return bytes;
}

template <typename T>
T* copy_out(const std::vector<T>& v) {
  T* a = (T*)alloc_zeroed_mem(sizeof(T) * (v.size() ? v.size() : 1));
  if (!v.empty()) memcpy(a, v.data(), sizeof(T) * v.size());
  return a;
}

inline qix_docs* make_docs(const corpus& c) {
  qix_docs* t = new_qix_docs();
  std::vector<uint32_t> unit_doc;
  for (uint32_t d = 0; d < c.nb_docs; d++) unit_doc.push_back(c.info_of(d));
  t->unit_count = c.nb_docs;
  t->doc_count = (uint32_t)c.first_doc.size();
  t->ordered_units = c.ordered < c.nb_docs ? c.ordered : c.nb_docs;
  t->unit_doc = copy_out(unit_doc);
  t->unit_field = copy_out(c.fields.empty() ? std::vector<uint32_t>(c.nb_docs, 0) : c.fields);
  t->doc_first_unit = copy_out(c.first_doc);
  t->dates = copy_out(c.dates.empty() ? std::vector<uint32_t>(c.first_doc.size(), 0) : c.dates);
  t->url_offsets = copy_out(std::vector<uint32_t>(c.first_doc.size(), 0));
  t->url_text = (char*)alloc_zeroed_mem(1);
  return t;
}

// The posting data and skip table of every term.
struct written {
  std::string postings;
  std::vector<uint64_t> skips;
  std::vector<uint64_t> starts;
  std::vector<uint32_t> skip_starts;
};

inline written write_postings(const corpus& c) {
  written w;
  for (const auto& list : c.terms) {
    w.starts.push_back(w.postings.size());
    w.skip_starts.push_back((uint32_t)w.skips.size());
    w.postings += encode_list(list, c.context_level, c.interval, w.postings.size(), &w.skips);
  }
  return w;
}

// The loaded form. Release with release_index.
inline qix* make_loaded(const corpus& c) {
  written w = write_postings(c);
  qix* x = new_qix();
  x->docs = make_docs(c);
  x->context_level = c.context_level;
  x->skip_interval = c.interval;
  uint32_t n = (uint32_t)c.terms.size();
  x->term_count = n;
  std::vector<uint32_t> ld, ft;
  for (const auto& list : c.terms) {
    ld.push_back(list.empty() ? 0 : list.back().doc);
    ft.push_back((uint32_t)list.size());
  }
  x->term_last_vdoc = copy_out(ld);
  x->term_doc_freq = copy_out(ft);
  x->term_postings = copy_out(w.starts);
  x->term_skip_start = copy_out(w.skip_starts);
  x->skips = copy_out(w.skips);
  x->skip_length = (uint32_t)w.skips.size();
  x->toc_size = w.postings.size();
  x->toc_map = alloc_zeroed_mem(w.postings.size() ? w.postings.size() : 1);
  memcpy(x->toc_map, w.postings.data(), w.postings.size());
  if (!c.status.empty()) {
    qix_patch* p = new_qix_patch();
    // Status bytes include zeros: sized first, then copied whole.
    std::string zeros(c.status.size(), '\x01');
    set_n_reset_d_string(p->status, zeros.data(), zeros.size());
    memcpy(p->status->buf, c.status.data(), c.status.size());
    p->status_length = (uint32_t)c.status.size();
    uint32_t at = 1;  // the list array starts with 100000000
    for (uint32_t t = 0; t < c.status.size(); t++) {
      set_int_array(p->first_unit, t, 0);
      if (c.status[t] == 0 || c.status[t] == '1' || t >= c.patch_lists.size()) continue;
      set_int_array(p->first_unit, t, (int32_t)at);
      for (uint32_t d : c.patch_lists[t]) set_int_array(p->units, at++, (int32_t)d);
      set_int_array(p->units, at++, (int32_t)NONE);
    }
    p->first_unit_count = p->first_unit->size;
    p->unit_count = p->units->size;
    x->patch = p;
  }
  return x;
}

// The form of an index being built: builder slots (slot = term id) and the
// first term chunk at prefix. Release with release_index.
inline qix* make_building(const corpus& c, const std::string& prefix) {
  qix_builder* b = new_plain_qix_builder(1 << 20);
  b->chunk_only = 1;
  set_prefix_qix_builder(b, prefix.c_str());
  b->context_level = c.context_level;
  b->unit_count = c.nb_docs;
  b->document_count = (uint32_t)c.first_doc.size();
  for (uint32_t d = 0; d < c.nb_docs; d++) {
    set_int_array(b->unit_doc, d, (int32_t)c.info_of(d));
    set_int_array(b->unit_field, d, (int32_t)(c.fields.empty() ? 0 : c.fields[d]));
  }
  for (uint32_t g = 0; g < c.first_doc.size(); g++) {
    set_int_array(b->doc_first_unit, g, (int32_t)c.first_doc[g]);
    set_int_array(b->doc_date, g, (int32_t)(c.dates.empty() ? 0 : c.dates[g]));
  }
  for (uint32_t t = 0; t < c.terms.size(); t++) {
    const auto& list = c.terms[t];
    if (list.empty()) continue;
    std::string bytes = encode_list(list, c.context_level, c.interval, 0, nullptr);
    add_posting_qix_chunks(b->chunks, bytes.data(), (uint32_t)bytes.size(), t, b);
    set_hash_long(b->slot_of_term, t, b->slot_count);
    set_int_array(b->term_of_slot, b->slot_count, (int32_t)t);
    set_int_array(b->slot_doc_freq, b->slot_count, (int32_t)list.size());
    set_int_array(b->slot_last_unit, b->slot_count, (int32_t)list.back().doc);
    b->slot_count++;
  }
  flush_qix_chunks(b->chunks, b);
  b->term_bound = (uint32_t)c.terms.size();
  qix* x = new_qix();
  set_d_string(x->prefix, prefix.c_str());
  x->builder = b;
  return x;
}

// Frees an index of make_loaded or make_building (its posting data is not a mapping).
inline void release_index(qix* x) {
  free_mem(x->toc_map);
  x->toc_map = nullptr;
  rm_qix(x, 0);
}

}  // namespace posting_fixture
