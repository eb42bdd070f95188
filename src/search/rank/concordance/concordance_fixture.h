// A small index for concordance lines: documents with info texts and field
// units, an alphabet of every lower-cased word, a word tokenizer, and the
// units' texts Huffman-coded as a concordance (held in memory, or in a file
// the caller opens), plus a search query whose display groups are phrases.
#pragma once
#include <ctype.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "search/rank/concordance/concordance.h"
#include "search/index/core/qix.h"
#include "search/index/core/qix_ccd.h"
#include "search/index/core/qix_docs.h"
#include "search/index/alphabet/qix_alph.h"
#include "search/index/context/query_context.h"
#include "search/query/search_query/search_query.h"
#include "tokenizers/loader/tokenizer_o_2.h"
#include "memory/mem/mem.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "containers/trie/byte_count_table.h"
#include "bitcodes/bit_vector/bit_vector.h"
#include "bitcodes/code/hf_ascii.h"

struct ccd_doc {
  std::string info;                  // info text (info lines, then ".name=value" lines)
  std::vector<uint32_t> fields;      // field id of each unit
  std::vector<std::string> units;    // unit texts
};

// The coded concordance of unit texts: the code, the file bytes and offsets.
struct coded_units {
  hf_ascii* code = nullptr;
  std::string bytes;
  std::vector<uint64_t> offsets;
};

inline coded_units code_units(const std::vector<std::string>& units) {
  coded_units c;
  int32_t freq[256] = {0};
  freq[0] = 1;
  freq[' '] = 1;
  for (const std::string& u : units)
    for (unsigned char b : u) freq[b]++;
  c.code = build_hf_ascii(freq);
  for (const std::string& u : units) {
    bit_vector* v = new_bit_vector(64);
    uint32_t pos = 0;
    for (unsigned char b : u) pos += encode_bv_hf_ascii(v, pos, b, c.code);
    pos += encode_bv_hf_ascii(v, pos, 0, c.code);
    c.offsets.push_back(c.bytes.size());
    c.bytes.append((const char*)v->data, (pos + 7) / 8);
    free_array(v);
  }
  return c;
}

struct ccd_index {
  qix* x;
  qix_query_context* c;
  qix_search_query* q;
  coded_units coded;
  std::string held;  // the in-memory concordance text, when used

  explicit ccd_index(const std::vector<ccd_doc>& docs) {
    x = new_qix();
    x->alph = new_qix_alph();
    x->tokenizer = new_charset_from_str_tokenizer_o("[A-Za-z0-9]");
    qix_docs* d = x->docs = new_qix_docs();
    std::vector<std::string> all_units;
    std::string info;
    std::vector<uint64_t> info_offsets;
    std::vector<uint32_t> first, fields, unit_doc;
    for (uint32_t i = 0; i < docs.size(); i++) {
      info_offsets.push_back(info.size());
      info += docs[i].info;
      info.push_back('\0');
      add_words(docs[i].info);
      first.push_back((uint32_t)all_units.size());
      for (uint32_t k = 0; k < docs[i].units.size(); k++) {
        all_units.push_back(docs[i].units[k]);
        fields.push_back(docs[i].fields[k]);
        unit_doc.push_back(i);
        add_words(docs[i].units[k]);
      }
    }
    d->doc_count = (uint32_t)docs.size();
    d->unit_count = (uint32_t)all_units.size();
    d->info_offsets = copy_of(info_offsets);
    d->info_text = (char*)copy_bytes(info.data(), info.size());
    d->info_bytes = info.size();
    d->doc_first_unit = copy_of(first);
    d->unit_field = copy_of(fields);
    d->unit_doc = copy_of(unit_doc);
    coded = code_units(all_units);
    x->coded_store = (qix_ccd*)alloc_zeroed_mem(sizeof(qix_ccd));
    x->coded_store->unit_offsets = copy_of(coded.offsets);
    x->coded_store->unit_count = d->unit_count;
    x->coded_store->code = coded.code;
    c = new_query_context_qix();
    c->current = x;
    q = new_qix_search_query();
  }
  ~ccd_index() {
    x->coded_store->text = nullptr;  // the test's own bytes, not a mapping
    free_qix_search_query(q, 0);
    free_query_context_qix(c, 0);
    rm_qix(x, 0);
  }
  // The concordance read from the bytes held in memory.
  void hold_in_memory() {
    held = coded.bytes;
    x->coded_store->text = held.data();
    x->coded_store->text_size = held.size();
  }
  // The concordance read from the open file f of size bytes (the index closes it).
  void use_file(FILE* f, uint64_t size) {
    x->coded_store->text = nullptr;
    x->coded_store->text_size = size;
    x->coded_store->file = f;
  }
  uint32_t id(const std::string& word) {
    std::string w = word;
    return lookup_term_qix_alph(x->alph, w.data(), 0, 0, 0, nullptr);
  }
  // Adds a display group (a phrase of words); phrases are numbered from 1.
  void add_phrase(const std::vector<std::string>& words) {
    std::vector<uint32_t> ids;
    for (const std::string& w : words) ids.push_back(id(w));
    add_units_byte_count_table(q->display_counts, ids.data(), (uint32_t)ids.size());
    q->display_group_count++;
  }
  std::string lines(uint32_t doc) {
    d_string* out = new_d_string(16);
    uint32_t n = get_concordance_qix_concordance_2(out, doc, x, q, c);
    std::string s(out->buf, out->len);
    free_d_string(out);
    return n == s.size() ? s : "length mismatch";
  }

 private:
  void add_words(const std::string& text) {
    std::string w;
    for (size_t i = 0; i <= text.size(); i++) {
      if (i < text.size() && isalnum((unsigned char)text[i])) {
        w.push_back((char)tolower((unsigned char)text[i]));
      } else if (!w.empty()) {
        lookup_term_qix_alph(x->alph, w.data(), 1, 0, 1, nullptr);
        w.clear();
      }
    }
  }
  static void* copy_bytes(const void* p, size_t n) {
    void* m = alloc_mem(n ? n : 1);
    if (n) memcpy(m, p, n);
    return m;
  }
  template <typename T>
  static T* copy_of(const std::vector<T>& v) {
    return (T*)copy_bytes(v.data(), v.size() * sizeof(T));
  }
};
