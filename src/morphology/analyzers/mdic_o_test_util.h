// Helpers of the analyzer tests: stream bodies assembled from small byte
// automata and string tables (with the positions of their count and offset
// fields, for the malformed-body tables), reading them, and applying an
// analyzer into plain (first, second) pairs.
#pragma once
#include <gtest/gtest.h>
#include <stdint.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "automata/fsobject/fso_test_util.h"
#include "morphology/analyzers/mdic_analyzer.h"
#include "base/dstrings/d_strings.h"
#include "stream_bytes.h"
#include "test_support.h"

namespace mdic_test {

using words = std::map<std::string, uint32_t>;
using pairs = std::vector<std::pair<std::string, std::string>>;

// A stream body under construction, with the positions of the fields the
// malformed-body tests patch.
struct body {
  std::vector<uint8_t> bytes;
  std::vector<size_t> counts;        // count words that size what follows
  std::vector<size_t> pool_offsets;  // words that address the string pool
  std::vector<size_t> indexes;       // stage indexes into the pool of stages
  size_t pool_end = 0;               // one past the pool's last byte (0 without a pool)

  void word(uint32_t w) { append_le_words(bytes, {w}); }
  void count(uint32_t w) {
    counts.push_back(bytes.size());
    word(w);
  }
  void offset(uint32_t w) {
    pool_offsets.push_back(bytes.size());
    word(w);
  }
  void index(uint32_t w) {
    indexes.push_back(bytes.size());
    word(w);
  }
  void raw(const std::vector<uint8_t>& more) { bytes.insert(bytes.end(), more.begin(), more.end()); }
  // The word at byte position at replaced by w.
  std::vector<uint8_t> patched(size_t at, uint32_t w) const {
    std::vector<uint8_t> out = bytes;
    for (int i = 0; i < 4; i++) out[at + i] = (uint8_t)(w >> (8 * i));
    return out;
  }
};

// A string pool: each distinct text once, NUL-terminated, addressed by offset.
struct pool {
  std::string bytes;
  std::map<std::string, uint32_t> at;
  uint32_t add(const std::string& text) {
    auto found = at.find(text);
    if (found != at.end()) return found->second;
    uint32_t offset = (uint32_t)bytes.size();
    bytes += text;
    bytes.push_back('\0');
    at[text] = offset;
    return offset;
  }
  void write(body& b) const {
    b.count((uint32_t)bytes.size());
    b.raw(std::vector<uint8_t>(bytes.begin(), bytes.end()));
    b.pool_end = b.bytes.size();
  }
};

// The FSO stream of an automaton (type code and body), released after.
inline std::vector<uint8_t> fso_bytes(fsobject* fso) {
  std::vector<uint8_t> out = bytes_written([&](FILE* f) { fso->write(fso, f); });
  fso->releaseFSO(fso, 0);
  return out;
}

inline std::vector<uint8_t> fso_bytes(const words& w) {
  fso_test::letters l;
  return fso_bytes(fso_test::words_fso(l.a, w));
}

// A d_strings list in its little-endian stored form; its count word is noted.
inline void write_list(body& b, const std::vector<std::string>& texts) {
  d_strings* l = new_d_strings(4);
  for (const auto& t : texts) append_d_strings(l, t.c_str());
  std::vector<uint8_t> bytes = bytes_written([&](FILE* f) { write_le_d_strings(l, f); });
  free_d_strings(l, 0);
  b.counts.push_back(b.bytes.size());
  b.raw(bytes);
}

// ---- segmentation analyzers (types 0, 3, 5, 6 and unknown ones)

struct seg_spec {
  uint32_t type = 0;
  words rewrite;                                  // match text -> replacement list (from 1); none when empty
  std::vector<std::vector<std::string>> replacements;
  words lexicon;                                  // surface -> reading list (from 1)
  std::vector<pairs> readings;                    // (lemma, category)
  words morphotactics;                            // category sequences, each category followed by '/'
  bool has_morphotactics = true;
  std::vector<uint8_t> morphotactic_fso;          // the morphotactic FSO stream instead of the words
};

inline body seg_body(const seg_spec& s) {
  body b;
  pool p;
  b.word(s.type);
  b.word(1);
  if (s.rewrite.empty()) {
    b.word(0);
  } else {
    b.word(1);
    b.raw(fso_bytes(s.rewrite));
  }
  b.count((uint32_t)s.replacements.size());
  for (const auto& list : s.replacements) {
    b.count((uint32_t)list.size());
    for (const auto& text : list) b.offset(p.add(text));
  }
  b.count((uint32_t)s.readings.size());
  b.raw(fso_bytes(s.lexicon));
  for (const auto& list : s.readings) {
    b.count((uint32_t)list.size());
    for (const auto& [lemma, category] : list) {
      b.offset(p.add(lemma));
      b.offset(p.add(category));
    }
  }
  if (!s.has_morphotactics) {
    b.word(0);
  } else {
    b.word(1);
    b.raw(s.morphotactic_fso.empty() ? fso_bytes(s.morphotactics) : s.morphotactic_fso);
  }
  p.write(b);
  return b;
}

// A segmentation analyzer of the given type reading "undo" as un/do (P/V), with
// a rewrite of a final "o" to "oo".
inline seg_spec undo_seg_spec(uint32_t type) {
  seg_spec s;
  s.type = type;
  s.rewrite = {{"o$", 1}};
  s.replacements = {{"oo"}};
  s.lexicon = {{"un", 1}, {"do", 2}, {"doo", 2}};
  s.readings = {{{"un", "P"}}, {{"do", "V"}}};
  s.morphotactics = {{"P/V/", 1}};
  return s;
}

// ---- affix analyzers (type 1)

struct affix_entry {
  words stems;       // stem -> analysis string (from 1)
  words prefixes;    // none when empty
  words suffixes;    // none when empty
  std::vector<std::string> analyses;
};

inline body affix_body(const std::vector<affix_entry>& entries) {
  body b;
  b.word(1);
  b.count((uint32_t)entries.size());
  for (const auto& e : entries) {
    b.raw(fso_bytes(e.stems));
    for (const words* w : {&e.prefixes, &e.suffixes}) {
      b.word(w->empty() ? 0 : 1);
      if (!w->empty()) b.raw(fso_bytes(*w));
    }
    write_list(b, e.analyses);
  }
  return b;
}

// ---- staged compound analyzers (type 2)

struct compound_stage {
  words automaton;  // text -> analysis string (from 1)
  std::vector<std::string> analyses;
};

inline body compound_body(const std::vector<compound_stage>& stages, const std::vector<std::vector<uint32_t>>& rows) {
  body b;
  b.word(2);
  b.count((uint32_t)stages.size());
  for (const auto& s : stages) {
    b.raw(fso_bytes(s.automaton));
    write_list(b, s.analyses);
  }
  b.count((uint32_t)rows.size());
  for (const auto& row : rows) {
    b.count((uint32_t)row.size());
    for (uint32_t i : row) b.index(i);
  }
  return b;
}

// ---- full-form lexicon analyzers (type 4)

inline body lexicon_body(const words& forms, const std::vector<pairs>& entries) {
  body b;
  pool p;
  b.word(4);
  b.word(1);
  b.count((uint32_t)entries.size());
  b.raw(fso_bytes(forms));
  for (const auto& e : entries) {
    b.count((uint32_t)e.size());
    for (const auto& [lemma, info] : e) {
      b.offset(p.add(lemma));
      b.offset(p.add(info));
    }
  }
  p.write(b);
  return b;
}

// ---- reading and applying

inline mdic_analyzer* read_analyzer(const std::vector<uint8_t>& bytes) {
  return read_from_bytes(bytes, [](FILE* f) { return read_analyzer_mdic(f); });
}

// Owns an analyzer read from a body; frees it at scope end.
struct analyzer_holder {
  mdic_analyzer* a;
  explicit analyzer_holder(const body& b) : a(read_analyzer(b.bytes)) {}
  explicit analyzer_holder(mdic_analyzer* an) : a(an) {}
  ~analyzer_holder() { free_analyzer_mdic(a); }
  analyzer_holder(const analyzer_holder&) = delete;
  analyzer_holder& operator=(const analyzer_holder&) = delete;
};

// Two lists of analyses freed at scope end.
struct result_lists {
  d_strings* first = new_d_strings(8);
  d_strings* second = new_d_strings(8);
  ~result_lists() {
    free_d_strings(first, 0);
    free_d_strings(second, 0);
  }
  result_lists() = default;
  result_lists(const result_lists&) = delete;
  result_lists& operator=(const result_lists&) = delete;
  // Entries 0 .. n-1 as pairs.
  pairs take(uint32_t n) const {
    pairs out;
    for (uint32_t i = 0; i < n; i++)
      out.emplace_back(get_d_strings(nullptr, first, i), get_d_strings(nullptr, second, i));
    return out;
  }
};

// The analyses of word by a.
inline pairs analyze(mdic_analyzer* a, const std::string& word) {
  result_lists r;
  uint32_t n = apply_analyzer_mdic(r.first, r.second, word.c_str(), a);
  return r.take(n);
}

// Everything an analyzer writes.
inline std::vector<uint8_t> written(mdic_analyzer* a) {
  return bytes_written([&](FILE* f) { write_analyzer_mdic(a, f); });
}

}  // namespace mdic_test
