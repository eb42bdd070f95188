// What the term-extraction benchmarks share: the per-term merge of found
// spans, classifier extraction data over "/"-joined term lines, and the peer
// pipeline (PCRE2 JIT tokens [A-Za-z0-9]+ joined by "/", a vectorscan literal
// set with HS_FLAG_SOM_LEFTMOST over the joined text kept to whole tokens).
#pragma once
#ifndef PCRE2_CODE_UNIT_WIDTH
#define PCRE2_CODE_UNIT_WIDTH 8
#endif
#include <hs/hs.h>
#include <pcre2.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "termlookup/classifier/classifier.h"
#include "termlookup/huf_hash_string/huf_hash_string.h"
#include "tokenizers/loader/tokenizer_o_2.h"
#include "memory/mem/mem.h"
#include "extract/extraction_data/qx_data.h"
#include "unicode/u_tokenizer_o/tokenizer_o.h"

namespace term_span {

using triple = std::tuple<uint32_t, uint32_t, uint32_t>;  // term, first word, last word

// Per term, overlapping spans (sharing a word) merge into the first; the
// result comes in (term, first word) order, into a vector or a set.
template <class Out>
Out merge(std::vector<triple> m) {
  std::sort(m.begin(), m.end(), [](const triple& a, const triple& b) {
    if (std::get<0>(a) != std::get<0>(b)) return std::get<0>(a) < std::get<0>(b);
    if (std::get<1>(a) != std::get<1>(b)) return std::get<1>(a) < std::get<1>(b);
    return std::get<2>(a) > std::get<2>(b);
  });
  Out out;
  for (size_t i = 0; i < m.size();) {
    triple k = m[i++];
    while (i < m.size() && std::get<0>(m[i]) == std::get<0>(k) && std::get<1>(m[i]) <= std::get<2>(k)) {
      std::get<2>(k) = std::max(std::get<2>(k), std::get<2>(m[i]));
      i++;
    }
    out.insert(out.end(), k);
  }
  return out;
}

// Extraction data whose classifier pattern i is terms[i] over a character-set
// tokenizer, pattern i named prefix followed by i; the process ends when the
// classifier cannot be built.
inline qx_data* classifier_data(const std::vector<std::string>& terms, const char* prefix) {
  char path[] = "/tmp/rvqb_term_bench_XXXXXX";
  int fd = mkstemp(path);
  if (fd < 0) abort();
  std::string lines;
  for (uint32_t i = 0; i < terms.size(); i++) lines += terms[i] + "," + std::to_string(i) + "\n";
  if (write(fd, lines.data(), lines.size()) != (ssize_t)lines.size()) abort();
  close(fd);
  set_verbose_huf_hash_string(0);
  classifier* c = scan_info_in_filename_for_string(path, '/', ',', 1);
  unlink(path);
  if (!c) abort();
  uint32_t n = (uint32_t)terms.size();
  qx_data* d = new_qx_data();
  d->nb_patterns = n;
  std::string names;
  d->leaf_name_offsets = (uint32_t*)alloc_mem(4ull * n);
  d->pattern_kinds = (uint32_t*)alloc_mem(4ull * n);
  for (uint32_t i = 0; i < n; i++) {
    d->leaf_name_offsets[i] = (uint32_t)names.size();
    d->pattern_kinds[i] = QX_KIND_CLASSIFIER;
    names += prefix + std::to_string(i);
    names += '\0';
  }
  d->names_size = (uint32_t)names.size();
  d->names = (char*)alloc_mem(names.size());
  memcpy(d->names, names.data(), names.size());
  d->tokenizer = new_charset_from_str_tokenizer_o("[A-Za-z0-9]");
  d->tokenizer->ref_count++;
  d->classifier = c;
  c->refcount++;
  return d;
}

// The peer's scan: raw holds every whole-token match of a term (term, first
// token, last token); with keep_bytes, byte_start and byte_end hold each
// token's first and last byte in the text.
struct peer_scan {
  pcre2_code* re = nullptr;
  pcre2_match_data* md = nullptr;
  hs_database_t* db = nullptr;
  hs_scratch_t* scratch = nullptr;
  bool keep_bytes;
  std::string joined;
  std::vector<uint32_t> token_at;  // joined position -> token
  std::vector<uint32_t> byte_start, byte_end;  // token -> bytes of the input
  std::vector<uint8_t> starts, ends;
  std::vector<triple> raw;
  peer_scan(const std::vector<std::string>& terms, bool keep_bytes) : keep_bytes(keep_bytes) {
    int err = 0;
    PCRE2_SIZE off = 0;
    re = pcre2_compile((PCRE2_SPTR) "[A-Za-z0-9]+", PCRE2_ZERO_TERMINATED, 0, &err, &off, nullptr);
    pcre2_jit_compile(re, PCRE2_JIT_COMPLETE);
    md = pcre2_match_data_create_from_pattern(re, nullptr);
    std::vector<const char*> ptrs;
    std::vector<unsigned> flags(terms.size(), HS_FLAG_SOM_LEFTMOST), ids;
    std::vector<size_t> lengths;
    for (uint32_t i = 0; i < terms.size(); i++) {
      ptrs.push_back(terms[i].c_str());
      lengths.push_back(terms[i].size());
      ids.push_back(i);
    }
    hs_compile_error_t* error = nullptr;
    if (hs_compile_lit_multi(ptrs.data(), flags.data(), ids.data(), lengths.data(), (unsigned)ptrs.size(),
                             HS_MODE_BLOCK, nullptr, &db, &error) != HS_SUCCESS ||
        hs_alloc_scratch(db, &scratch) != HS_SUCCESS) {
      fprintf(stderr, "vectorscan: %s\n", error ? error->message : "scratch");
      abort();
    }
  }
  ~peer_scan() {
    hs_free_scratch(scratch);
    hs_free_database(db);
    pcre2_match_data_free(md);
    pcre2_code_free(re);
  }
  peer_scan(const peer_scan&) = delete;
  peer_scan& operator=(const peer_scan&) = delete;
  static int on_match(unsigned id, unsigned long long from, unsigned long long to, unsigned, void* ctx) {
    peer_scan* p = (peer_scan*)ctx;
    // Whole tokens only: starting at a token start, ending at a token end.
    if (!p->starts[from] || !p->ends[to - 1]) return 0;
    p->raw.emplace_back(id, p->token_at[from], p->token_at[to - 1]);
    return 0;
  }
  void run(const std::string& text) {
    joined.clear();
    token_at.clear();
    byte_start.clear();
    byte_end.clear();
    starts.clear();
    ends.clear();
    raw.clear();
    PCRE2_SIZE at = 0;
    uint32_t token = 0;
    while (at < text.size() &&
           pcre2_jit_match(re, (PCRE2_SPTR)text.data(), text.size(), at, 0, md, nullptr) > 0) {
      PCRE2_SIZE* ov = pcre2_get_ovector_pointer(md);
      if (token) {
        joined += '/';
        token_at.push_back(token);
        starts.push_back(0);
        ends.push_back(0);
      }
      if (keep_bytes) {
        byte_start.push_back((uint32_t)ov[0]);
        byte_end.push_back((uint32_t)ov[1] - 1);
      }
      for (PCRE2_SIZE k = ov[0]; k < ov[1]; k++) {
        joined += text[k];
        token_at.push_back(token);
        starts.push_back(k == ov[0]);
        ends.push_back(k + 1 == ov[1]);
      }
      token++;
      at = ov[1];
    }
    hs_scan(db, joined.data(), (unsigned)joined.size(), 0, scratch, on_match, this);
  }
};

}  // namespace term_span
