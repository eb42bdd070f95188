// Allocation failures while the handle's records are filled: the index
// configuration and its field lines, a document list and its indexing texts,
// and a result set filled from a search result. Each is complete or given up
// cleanly, nothing left allocated.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "search/serve/handle/qix_doc.h"
#include "search/serve/handle/qix_index_config.h"
#include "search/serve/handle/qix_result_set.h"
#include "search/serve/handle/qix_search_options.h"
#include "search/exec/engine/qix_request.h"
#include "search/query/search_query/search_query.h"
#include "search/rank/result_set/result_set.h"
#include "oom_sweep.h"
#include "base/array/float_array.h"
#include "base/array/int_array.h"
#include "base/dstrings/d_strings.h"
#include "stream_bytes.h"

namespace {

// Describes a configuration by the field lines it writes; the options are checked while loading
// instead.
std::string field_lines(qix_index_config* c) {
  std::vector<uint8_t> bytes = bytes_written([&](FILE* f) { write_fields_qix_index_config(c, f); });
  return std::string(bytes.begin(), bytes.end());
}

TEST(OomQixHandle, IndexConfiguration) {
  oom::loader l{[]() -> void* {
                  qix_index_config* c = new_qix_index_config();
                  if (!c) return nullptr;
                  // Forty fields, with the kinds 0 to 9 used four times over. The adds are not
                  // checked one by one; a lost field leaves count below 40.
                  for (int32_t kind = 0; kind < 40; kind++)
                    add_field_qix_index_config(c, ("field" + std::to_string(kind)).c_str(), kind % 10);
                  // Two zero codes add up to 0, the value the check below asks for.
                  int32_t set = set_option_qix_index_config(c, "ccd", "1") +
                                set_option_qix_index_config(c, "chunk-size", "500");
                  // The option was set as chunk-size and is read back as -chunk_size, so the
                  // lookup has to treat both spellings as one name.
                  const char* chunk = get_option_qix_index_config(c, "-chunk_size");
                  if (c->count != 40 || set != 0 || !chunk || strcmp(chunk, "500") != 0) {
                    free_qix_index_config(c);
                    return nullptr;
                  }
                  return c;
                },
                [](void* c) { return field_lines((qix_index_config*)c); },
                [](void* c) { free_qix_index_config((qix_index_config*)c); }};
  EXPECT_GT(oom::sweep("index configuration", l), 0u);
}

// Adds twelve documents under ten ids: documents 10 and 11 reuse doc0 and doc1, so a complete list
// ends with ten entries, not twelve.
TEST(OomQixHandle, DocumentList) {
  oom::loader l{[]() -> void* {
                  qix_doc_list* list = new_qix_doc_list();
                  if (!list) return nullptr;
                  bool whole = true;
                  for (int i = 0; whole && i < 12; i++) {
                    qix_doc* d = new_qix_doc();
                    if (!d) {
                      whole = false;
                      break;
                    }
                    std::string id = "doc" + std::to_string(i % 10);
                    set_id_qix_doc(d, id.c_str());
                    set_field_qix_doc(d, "title", ("t" + std::to_string(i)).c_str());
                    set_field_qix_doc(d, "body", std::string(300, (char)('a' + i)).c_str());
                    // The setters' results are not looked at, so a lost field or id is found by
                    // reading the document back.
                    whole = d->count == 2 && strcmp(get_id_qix_doc(d), id.c_str()) == 0;
                    uint64_t before = list->count;
                    // The document is added even when it turned out incomplete, and it is not
                    // freed here afterwards: the list takes it over, so freeing the list releases
                    // it as well.
                    add_qix_doc_list(list, d);
                    // The first ten documents must each make the list longer by one. The repeated
                    // ids are exempt here and are covered by the final check that the count is 10.
                    whole = whole && (list->count == before + 1 || i >= 10);
                  }
                  if (!whole || list->count != 10) {
                    free_qix_doc_list(list);
                    return nullptr;
                  }
                  return list;
                },
                [](void* p) {
                  qix_doc_list* list = (qix_doc_list*)p;
                  std::string text;
                  d_string* out = new_d_string(64);
                  for (uint64_t i = 0; i < list->count; i++) {
                    write_xml_qix_doc(out, get_qix_doc_list(list, i));
                    text.append(out->buf, out->len).append("\n");
                  }
                  free_d_string(out);
                  return text;
                },
                [](void* p) { free_qix_doc_list((qix_doc_list*)p); }};
  EXPECT_GT(oom::sweep("document list", l), 0u);
}

// Puts a result set into text: the hit count, one line of name=value pairs for each document, then
// one line for each facet value with its count, such as lang:en 2. Lost fields, documents or facet
// values therefore change the text.
std::string result_text(qix_result_set* s) {
  std::string text = std::to_string(s->hit_count) + "\n";
  for (uint64_t i = 0; i < s->documents->count; i++) {
    qix_doc* d = get_qix_doc_list(s->documents, i);
    for (uint32_t f = 0; f < d->count; f++)
      text += std::string(get_field_name_qix_doc(d, f)) + "=" + get_field_value_qix_doc(d, f) + ";";
    text += "\n";
  }
  for (uint64_t i = 0; i < s->facets->count; i++) {
    qix_facet_values* t = get_values_qix_facets(s->facets, i);
    for (uint64_t v = 0; v < t->count; v++)
      text += std::string(get_name_qix_facets(s->facets, i)) + ":" + get_value_qix_facet_values(t, v) + " " +
              std::to_string(get_count_qix_facet_values(t, v)) + "\n";
  }
  return text;
}

TEST(OomQixHandle, ResultSetFill) {
  qix_search_result* r = new_qix_search_result();
  qix_request* request = new_qix_request();
  r->total = 40;
  r->entry_count = 8;
  for (uint32_t i = 0; i < 8; i++) {
    // Eight entries use six urls, so entries 6 and 7 repeat u0 and u1.
    set_d_strings(r->urls, i, ("u" + std::to_string(i % 6)).c_str());
    // The middle line of each info text has no equals sign, so the fill also meets a line that is
    // not a name and value pair.
    set_d_strings(r->infos, i, ("author=a" + std::to_string(i) + "\nline\nyear=20" + std::to_string(i)).c_str());
    set_d_strings(r->concordances, i, std::string(200, 'c').c_str());
    set_int_array(r->dates, i, 20200101);
    set_float_array(r->scores, i, 1.0f / (float)(i + 1));
  }
  r->term_count = 6;
  for (uint32_t i = 0; i < 6; i++) {
    // Odd entries all carry the same language term, with counts 2, 4 and 6, while even ones carry
    // three different type terms ending in news0, news2 and news4.
    set_d_strings(r->term_texts, i, (i % 2 ? "xybt-lang-en" : "xybt-type-news" + std::to_string(i)).c_str());
    set_int_array(r->term_counts, i, (int32_t)i + 1);
  }
  request->search->from = 1;
  oom::loader l{[&]() -> void* {
                  qix_result_set* s = new_qix_result_set();
                  if (!s) return nullptr;
                  // The search result and the request are only inputs shared by all loads, so a
                  // failed fill frees just the new set; the inputs are released after the sweep.
                  if (!fill_qix_result_set(s, r, request)) {
                    free_qix_result_set(s);
                    return nullptr;
                  }
                  return s;
                },
                [](void* s) { return result_text((qix_result_set*)s); },
                [](void* s) { free_qix_result_set((qix_result_set*)s); }};
  EXPECT_GT(oom::sweep("result set", l), 0u);
  free_qix_request(request, 0);
  release_qix_search_result(r);
}

// The request text of a delete-by-query must never lose a clause: a missing
// facet constraint would widen what it deletes.
TEST(OomQixHandle, SearchOptionsRequest) {
  oom::loader l{[]() -> void* {
                  qix_search_options* o = new_qix_search_options();
                  if (!o) return nullptr;
                  const char* added[][2] = {{"index.prefix", "/ix/p"}, {"query.field", "body"},
                                            {"query.string", "alpha beta"}, {"required_facet", "lang:^en^"},
                                            {"excluded_facet", "type:\"news\""}, {"label", "lang"},
                                            {"range.from", "10"}, {"ccd_disp", "2"}};
                  for (auto& kv : added) add_qix_search_options(o, kv[0], kv[1]);
                  d_string* out = new_d_string(64);
                  // Eight pairs are added but a complete object has nine keys, so this number has
                  // to be kept in step with the table above. A lost clause leaves the count short.
                  // The order of the tests also keeps the writer from being called without a
                  // buffer.
                  bool whole = out && o->key_count == 9 && write_query_qix_search_options(out, o) == 0;
                  // The request text is stored as the message so that the describe callback can
                  // return it once out is freed. It is compared again because storing it can
                  // itself lose an allocation.
                  if (whole) set_d_string(o->message, out->buf);
                  whole = whole && strcmp(o->message->buf, out->buf) == 0;
                  free_d_string(out);
                  if (!whole) {
                    free_qix_search_options(o);
                    return nullptr;
                  }
                  return o;
                },
                [](void* o) { return std::string(get_message_qix_search_options((qix_search_options*)o)); },
                [](void* o) { free_qix_search_options((qix_search_options*)o); }};
  EXPECT_GT(oom::sweep("search options request", l), 0u);
}

}  // namespace
