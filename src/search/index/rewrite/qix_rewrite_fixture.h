// A small index on disk for the rewrite's tests, fuzz target and allocation
// sweep: six documents with a repeated URL, a text field that is also a
// boolean field, info texts naming each document, optionally context records.
#pragma once
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <map>
#include <string>
#include <vector>

#include "search/index/load/qix_load.h"
#include "search/index/core/qix.h"
#include "search/index/core/qix_docs.h"
#include "search/index/core/qix_loader.h"
#include "search/index/alphabet/qix_alph.h"
#include "search/index/builder/qix_build_run.h"
#include "search/index/builder/qix_builder.h"
#include "search/index/builder/qix_builder_fixture.h"
#include "containers/string_map/string_map.h"
#include "search/index/vbyte/vbyte.h"

namespace rewrite_fixture {

constexpr const char* CONFIG =
    "std:title:title\nstd:body:body\nstd:lang:lang\nbol:lang\nurl:u\ninfo:who\n";

struct document {
  const char* url;
  const char* who;
  const char* title;
  const char* body;
  const char* lang;  // null: no lang element
};

// Document 1, 3 and 5 share a URL; 4 has no lang field.
inline const std::vector<document>& documents() {
  static const std::vector<document> docs = {
      {"a", "p0", "first", "common alpha words here", "en"},
      {"dup", "p1", "second", "common dupword beta", "fr"},
      {"b", "p2", "third", "common gamma alpha", "en"},
      {"dup", "p3", "fourth", "common dupword delta", "de"},
      {"c", "p4", "fifth", "common epsilon", nullptr},
      {"dup", "p5", "sixth", "common dupword alpha", "fr"},
  };
  return docs;
}

// Builds the fixture's index under prefix (context level as given) with the
// field configuration given; 1 when its files were written. Progress output
// goes to stdout.
inline int32_t build(const std::string& dir, const std::string& prefix, uint32_t context_level,
                     const char* config = CONFIG) {
  std::string list;
  for (size_t n = 0; n < documents().size(); n++) {
    const document& d = documents()[n];
    std::string text = std::string("<d><u>") + d.url + "</u><who>" + d.who + "</who><title>" + d.title +
                       "</title><body>" + d.body + "</body>";
    if (d.lang) text += std::string("<lang>") + d.lang + "</lang>";
    text += "</d>";
    std::string path = dir + "/doc" + std::to_string(n) + ".xml";
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return 0;
    fwrite(text.data(), 1, text.size(), f);
    fclose(f);
    list += path + "\n";
  }
  std::string list_path = dir + "/docs.list", fields = dir + "/fields";
  for (auto& [path, text] : std::vector<std::pair<std::string, std::string>>{{list_path, list}, {fields, config}}) {
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return 0;
    fwrite(text.data(), 1, text.size(), f);
    fclose(f);
  }
  return builder_fixture::build_and_write({{"-fields", fields},
                                           {"-ext", "xml xml"},
                                           {"-list", list_path},
                                           {"-prefix", prefix},
                                           {"-ctx", std::to_string(context_level)}},
                                          prefix);
}

// The index at prefix loaded at mmap level 0, or null.
inline qix* load(const std::string& prefix) { return builder_fixture::load_index(prefix); }

// One posting entry as the rewrite must keep it: the document (by its info
// text), the field of the unit and the occurrence data.
struct kept_entry {
  std::string who;
  uint32_t field;
  std::string data;
  bool operator==(const kept_entry& o) const { return who == o.who && field == o.field && data == o.data; }
  bool operator<(const kept_entry& o) const {
    return who != o.who ? who < o.who : field != o.field ? field < o.field : data < o.data;
  }
};

// Every term's entries, each decoded through its end marker read backwards;
// an entry whose marker disagrees with its size gives data "bad marker".
inline std::map<std::string, std::vector<kept_entry>> entries(qix* x) {
  std::map<std::string, std::vector<kept_entry>> out;
  const uint8_t* toc = (const uint8_t*)x->toc_map;
  for (uint32_t t = 0; t < x->term_count; t++) {
    const char* text = get_term_qix_alph(x->alph, t);
    if (!text) continue;
    std::vector<kept_entry>& list = out[text];
    uint64_t at = x->term_postings[t];
    uint32_t unit = 0;
    for (uint32_t i = 0; i < x->term_doc_freq[t] && toc && at < x->toc_size; i++) {
      uint32_t delta = 0, length = 0, marker = 0;
      uint32_t a = decode_vbyte_uint_bounded(&delta, toc + at, x->toc_size - at);
      uint32_t b = decode_vbyte_uint_bounded(&length, toc + at + a, x->toc_size - at - a);
      const uint8_t* end = toc + at + a + b + length;
      uint32_t r = decode_reverse_vbyte_uint_bounded(&marker, end, length);
      unit += delta;
      std::string data((const char*)toc + at + a + b, length - r);
      if (marker != a + b + length - r) data = "bad marker";
      uint32_t doc = unit < x->docs->unit_count ? x->docs->unit_doc[unit] : 0;
      const char* who = get_doc_info_text_qix_docs(x->docs, doc);
      list.push_back({who ? who : "", unit < x->docs->unit_count ? x->docs->unit_field[unit] : 99, data});
      at += a + b + length;
    }
  }
  return out;
}

}  // namespace rewrite_fixture
