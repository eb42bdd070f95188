// Test helpers of ranking and merging: a synthetic loaded index from a list of
// documents, and a hit list over it.
#pragma once
#include <stdint.h>
#include <string.h>

#include <string>
#include <utility>
#include <vector>

#include "search/index/core/qix.h"
#include "search/index/core/qix_docs.h"
#include "search/rank/boolean_search/result_list.h"
#include "memory/mem/mem.h"
#include "base/dstring/d_string.h"

namespace ranking_test {

// A document's number is its position in the vector given to make_index, so it isn't stored here.
struct doc {
  doc() = default;
  // Not explicit, so a bare date in a list converts to a document with empty info.
  doc(uint32_t d, std::string i = "") : date(d), info(std::move(i)) {}
  uint32_t date = 0;
  std::string info;  // info lines, each ended by a newline
  float x = 0, y = 0;
  uint32_t second = 0;
};

// An empty vector still gets a block of one element, left unset; the memcpy is skipped because
// data() may then be null.
template <typename T>
T* copy_array(const std::vector<T>& v) {
  T* a = (T*)alloc_mem(sizeof(T) * (v.size() ? v.size() : 1));
  if (!v.empty()) memcpy(a, v.data(), sizeof(T) * v.size());
  return a;
}

// URL of document d is "u<d>".
inline qix* make_index(const std::vector<doc>& docs, bool coordinates, bool seconds) {
  qix_docs* t = new_qix_docs();
  std::vector<uint32_t> unit_doc, unit_field, first_unit, url_offsets, dates, second_values, first_bool;
  std::vector<uint64_t> info_offsets;
  std::vector<float> xs, ys;
  std::string urls, infos;
  for (uint32_t d = 0; d < docs.size(); d++) {
    // One unit per document, all in field 0, so unit and document numbers coincide.
    unit_doc.push_back(d), unit_field.push_back(0), first_unit.push_back(d), first_bool.push_back(0);
    // Taken before the text is appended, so it marks the first byte: "u0" and its NUL fill bytes 0
    // to 2, and document 1 starts at 3.
    url_offsets.push_back((uint32_t)urls.size());
    urls += "u" + std::to_string(d);
    urls.push_back('\0');
    info_offsets.push_back(infos.size());
    infos += docs[d].info;
    // Even an empty info gets its NUL, so its offset points at a valid empty text.
    infos.push_back('\0');
    dates.push_back(docs[d].date);
    second_values.push_back(docs[d].second);
    xs.push_back(docs[d].x), ys.push_back(docs[d].y);
  }
  t->unit_count = t->doc_count = (uint32_t)docs.size();
  t->ordered_units = t->unit_count;
  t->unit_doc = copy_array(unit_doc);
  t->unit_field = copy_array(unit_field);
  t->doc_first_unit = copy_array(first_unit);
  t->doc_first_bool = copy_array(first_bool);
  t->bool_ids = copy_array(std::vector<uint32_t>{});
  t->url_offsets = copy_array(url_offsets);
  t->url_text = copy_array(std::vector<char>(urls.begin(), urls.end()));
  t->url_bytes = (uint32_t)urls.size();
  t->info_offsets = copy_array(info_offsets);
  t->info_text = copy_array(std::vector<char>(infos.begin(), infos.end()));
  t->info_bytes = infos.size();
  t->dates = copy_array(dates);
  if (seconds) {
    t->has_sort_values = 1;
    t->sort_values = copy_array(second_values);
  }
  // Passing false lets a test reach the error that methods 21 and 26 report without coordinate
  // tables.
  if (coordinates) {
    t->has_x = t->has_y = 1;
    t->x = copy_array(xs);
    t->y = copy_array(ys);
  }
  qix* index = new_qix();
  index->docs = t;
  return index;
}

// flags must hold at least flag_width bytes, since make_hits copies that many unchecked.
struct hit {
  uint32_t doc;
  float score;
  uint32_t matched;
  std::string flags;  // flag_width bytes
};

// The hits keep their given order, which decides ties in the ranking: the earlier one wins.
inline qix_result_list* make_hits(const std::vector<hit>& hits, uint32_t flag_width) {
  qix_result_list* l = new_qix_result_list((uint32_t)hits.size() + 1, flag_width);
  for (uint32_t h = 0; h < hits.size(); h++) {
    l->docs[h] = hits[h].doc;
    l->scores[h] = hits[h].score;
    l->matched[h] = hits[h].matched;
    // Flags lie end to end: with a width of 3, hit 2 starts at byte 6.
    if (flag_width) memcpy(l->flags->buf + (uint64_t)h * flag_width, hits[h].flags.data(), flag_width);
  }
  l->count = (uint32_t)hits.size();
  return l;
}

}  // namespace ranking_test
