// The JSON search front end over mapped images of a small built index: query
// trees translated into vterm trees, paging through the hits, hit fields and
// highlighted values, the span builder, and the release of a held index.
#include "search/query/json/json_search.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "counting_hooks.h"
#include "search/index/load/qix_load.h"
#include "search/index/core/qix.h"
#include "search/index/core/qix_loader.h"
#include "search/index/core/qix_mmap.h"
#include "search/index/alphabet/qix_alph.h"
#include "search/index/builder/qix_build_run.h"
#include "search/index/context/query_context.h"
#include "search/index/builder/qix_builder.h"
#include "search/postings/cursors/vterm.h"
#include "entry_fixture.h"
#include "containers/frozen_hash/ml_hash_string.h"
#include "containers/trie/byte_count_table.h"
#include "search/index/doc_values/qix_doc_access.h"
#include "encoding/byte_string_table/byte_string_table.h"
#include "base/dstrings/d_strings.h"
#include "tokenizers/tokenizer_o/tkzo_state.h"
#include "containers/string_map/string_map.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "tokenizers/loader/tokenizer_o_2.h"
#include "tokenizers/tokenizer_o/tokenizer_ops.h"
#include "scratch_dir.h"
#include "test_support.h"

namespace {

constexpr const char* CONFIG = "std:title:title\nstd:body:body\nurl:u\ninfo:title\ninfo:body\n";

struct document {
  const char* url;
  const char* title;
  const char* body;
  const char* note = nullptr;  // a stored field that is not indexed
};

const std::vector<document>& documents() {
  static const std::vector<document> docs = {
      {"d0", "new york", "the new york times reports"},
      {"d1", "old york", "york is old and new"},
      {"d2", "paris", "new paris times"},
      {"d3", "london", "nothing here"},
      {"d4", "new times", "test text tent"},
      {"d5", "york", "new new york city"},
  };
  return docs;
}

void write_file(const std::string& path, const std::string& text) {
  FILE* f = fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  fwrite(text.data(), 1, text.size(), f);
  fclose(f);
}

// The index of the documents built under dir, then written as the two images
// a JSON search maps; returns the prefix.
std::string build_images(const std::string& dir, const std::vector<document>& docs = documents(),
                         const char* config = CONFIG) {
  std::string list, prefix = dir + "/idx";
  for (size_t n = 0; n < docs.size(); n++) {
    const document& d = docs[n];
    std::string path = dir + "/doc" + std::to_string(n) + ".xml";
    write_file(path, std::string("<d><u>") + d.url + "</u><title>" + d.title + "</title><body>" + d.body +
                         "</body>" + (d.note ? std::string("<note>") + d.note + "</note>" : "") + "</d>");
    list += path + "\n";
  }
  write_file(dir + "/docs.list", list);
  write_file(dir + "/fields", config);
  string_map* m = new_string_map();
  std::string fields = dir + "/fields", list_path = dir + "/docs.list";
  const char* options[][2] = {
      {"-fields", fields.c_str()}, {"-ext", "xml xml"}, {"-list", list_path.c_str()}, {"-prefix", prefix.c_str()}};
  for (auto& o : options) set_value_string_map(m, o[0], o[1]);
  qix_builder* b = new_qix_builder(nullptr, m);
  release_string_map(m, 0);
  EXPECT_NE(b, nullptr);
  // Words are runs of anything but blanks, so signs and quotes written
  // apart are tokens of their own.
  tokenizer_o* t = new_charset_from_str_tokenizer_o("[^ \t\n]");
  set_tokenizer_qix_builder(b, t);
  t->free(t, 0);
  qix* x = build_index_from_builder_qix(b, nullptr);
  EXPECT_NE(x, nullptr);
  EXPECT_EQ(write_index_file_qix(prefix.c_str(), x), 1);
  create_mmapfile_qix(x, (prefix + ".sidx").c_str(), nullptr);
  EXPECT_EQ(save_tokenizer_o((prefix + ".tkzo").c_str(), x->tokenizer), 1);
  rm_qix(x, 0);
  free_qix_builder(b, 0);
  EXPECT_GT(make_serialized_alph_qix(prefix.c_str()), 0u);
  return prefix;
}

struct images {
  scratch_dir dir;
  std::string prefix;
  images() { prefix = build_images(dir.path); }
};

images& shared_images() {
  static images i;
  return i;
}

// A request over the shared images with the given query node text.
json_search_request* request(const std::string& query, const std::string& output = "") {
  d_string* work = new_d_string(64);
  std::string text = "{\"index\":\"" + shared_images().prefix + "\",\"query\":" + query +
                     (output.empty() ? "" : ",\"output\":" + output) + "}";
  json_search_request* r = read_json_search_request(text.c_str(), work);
  free_d_string(work);
  return r;
}

// The vterm tree as text: AND( OR( ORDDIST 0 (new) ) ...), words by their text.
std::string shape(vterm* v, qix* x) {
  if (v->kind == VTERM_WORD) {
    uint32_t id = *(uint32_t*)v->term;  // the word cursor starts with its term id
    const char* t = id < x->term_count ? get_term_qix_alph(x->alph, id) : nullptr;
    return t ? t : "?";
  }
  if (v->kind != VTERM_BOOL) return "FILTER";
  static const char* names[] = {"OR", "AND", "NOT", "", "", "DIST", "", "", "ORDDIST"};
  vterm_bool* b = v->bool_part;
  std::string out = names[b->op];
  if (b->op == VTERM_DIST || b->op == VTERM_ORDDIST) out += " " + std::to_string((int32_t)b->param);
  out += "(";
  for (uint32_t i = 0; i < b->count; i++) out += (i ? " " : "") + shape((vterm*)get_ptr_array(b->children, i), x);
  return out + ")";
}

std::vector<std::string> hits(json_search_context* c) {
  std::vector<std::string> out;
  for (int32_t d = next_hit_json_search(c, 0); d != -1 && out.size() < 100; d = next_hit_json_search(c, d + 1))
    out.push_back(get_id_json_hit(get_hit_json_search(c, d)));
  return out;
}

// Mappings of the index image in this process.
int mappings() {
  FILE* f = fopen("/proc/self/maps", "r");
  if (!f) return -1;
  char line[4096];
  int n = 0;
  while (fgets(line, sizeof line, f))
    if (strstr(line, "/idx.sidx")) n++;
  fclose(f);
  return n;
}

struct context_holder {
  json_search_context* c = new_json_search_context();
  ~context_holder() { free_json_search_context(c); }
};

std::string simple(const char* text, const char* op, int proximity = 0, const char* fields = "[]") {
  return std::string("{\"simplequery\":{\"query\":\"") + text + "\",\"operator\":\"" + op +
         "\",\"proximity\":" + std::to_string(proximity) + ",\"fields\":" + fields + "}}";
}

struct translation_case {
  std::string query;
  const char* tree;                 // null: the run fails
  std::vector<std::string> docs;
};

TEST(JsonSearch, QueryTreesTranslateAndMatch) {
  capture_errors errors;
  context_holder h;
  const translation_case cases[] = {
      {simple("new york", "and"), "AND(ORDDIST 0(new) ORDDIST 0(york))", {"d0", "d1", "d5"}},
      {simple("new york", "or"), "AND(OR(ORDDIST 0(new) ORDDIST 0(york)))", {"d0", "d1", "d2", "d4", "d5"}},
      {simple("new york", "or", 5), "AND(DIST 5(ORDDIST 0(new) ORDDIST 0(york)))", {"d0", "d1", "d5"}},
      {simple("+ new york", "or"), "AND(OR(ORDDIST 0(york)) ORDDIST 0(new))", {"d0", "d1", "d5"}},
      {simple("\\\" new york \\\" - times", "and"), "AND(ORDDIST 1(new york) NOT(ORDDIST 0(times)))", {"d5"}},
      {simple("- times", "and"), "AND(NOT(ORDDIST 0(times)))", {"d1", "d3", "d5"}},
      {simple("\\\" \\\" york", "and"), "AND(ORDDIST -1() ORDDIST 0(york))", {}},
      {simple("\\\" new york", "and"), nullptr, {}},
      {simple("", "and"), nullptr, {}},
      {simple("te*t", "and"), "AND(ORDDIST 0(OR(test text tent)))", {"d4"}},
      // The word's other bytes match only themselves, and only whole terms.
      {simple("t.*", "and"), "AND(ORDDIST 0(OR()))", {}},
      {simple("ex*", "and"), "AND(ORDDIST 0(OR()))", {}},
      {simple("new", "and", 0, "[\"title\"]"), "AND(ORDDIST 0(new))", {"d0", "d4"}},
      {"{\"notquery\":[" + simple("york", "and") + "," + simple("times", "and") + "]}",
       "AND(NOT(AND(ORDDIST 0(york))) NOT(AND(ORDDIST 0(times))))", {"d3"}},
      {"{\"orquery\":[" + simple("paris", "and") + "," + simple("london", "and") + "]}",
       "OR(AND(ORDDIST 0(paris)) AND(ORDDIST 0(london)))", {"d2", "d3"}},
      {"{\"fieldmatch\":{\"field\":\"title\",\"terms\":[\"absent\",\"missing\"]}}", "OR()", {}},
      {"{\"andquery\":[" + simple("york", "and") + ",{\"geofilter\":{\"field\":\"g\",\"shape\":{\"type\":\"x\"}}}]}",
       nullptr, {}},
      {"{\"andquery\":[" + simple("york", "and") + ",{\"rangefilter\":{\"type\":\"money\"}}]}", nullptr, {}},
      {"{\"andquery\":[" + simple("york", "and") + ",5]}", nullptr, {}},
      {"{\"andquery\":[]}", nullptr, {}},
  };
  for (const translation_case& t : cases) {
    json_search_request* r = request(t.query);
    ASSERT_NE(r, nullptr) << t.query;
    int32_t rc = run_json_search(r, h.c);
    if (!t.tree) {
      EXPECT_EQ(rc, -1) << t.query;
      EXPECT_EQ(h.c->query, nullptr);
      EXPECT_EQ(next_hit_json_search(h.c, 0), -1);
    } else {
      ASSERT_EQ(rc, 0) << t.query;
      EXPECT_EQ(shape(h.c->query, h.c->exec->current), t.tree) << t.query;
      EXPECT_EQ(hits(h.c), t.docs) << t.query;
    }
    close_index_json_search(nullptr, h.c);
    free_json_search_request(r);
  }
  EXPECT_TRUE(errors.empty()) << errors[0].second;
}

TEST(JsonSearch, HitsCarryFieldsAndHighlights) {
  capture_errors errors;
  context_holder h;
  json_search_request* r = request(simple("york", "or", 0, "[\"title\",\"body\"]"),
                                   "{\"fields\":[\"title\"],\"highlight\":{\"fields\":[\"body\"],\"tag\":\"b\"}}");
  ASSERT_EQ(run_json_search(r, h.c), 0);
  int32_t d = next_hit_json_search(h.c, 0);
  ASSERT_EQ(d, 0);
  json_hit* hit = get_hit_json_search(h.c, d);
  ASSERT_NE(hit, nullptr);
  EXPECT_GT(get_relevance_json_hit(hit), 0.0);
  d_string* out = new_d_string(64);
  EXPECT_STREQ(write_json_hit(hit, out),
               (std::string("{\"id\":\"d0\",\"relevance\":") + std::to_string(get_relevance_json_hit(hit)) +
                ",\"fields\":{\"title\":\"new york\\t\"},\"highlight\":{\"body\":\"the new <b>york</b> times reports\\t\"}}")
                   .c_str());
  d = next_hit_json_search(h.c, d + 1);
  ASSERT_EQ(d, 1);
  EXPECT_EQ(count_highlights_json_hit(get_hit_json_search(h.c, d)), 1u);
  EXPECT_EQ(get_hit_json_search(h.c, -1), nullptr);
  close_index_json_search(nullptr, h.c);
  EXPECT_EQ(get_hit_json_search(h.c, 0), nullptr);
  EXPECT_EQ(next_hit_json_search(h.c, 0), -1);
  free_json_search_request(r);

  // Without a field list in the query nothing is highlighted.
  r = request(simple("york", "or"), "{\"fields\":[],\"highlight\":{\"fields\":[\"body\"]}}");
  ASSERT_EQ(run_json_search(r, h.c), 0);
  hit = get_hit_json_search(h.c, next_hit_json_search(h.c, 0));
  std::string written = write_json_hit(hit, out);
  std::string tail = "\"highlight\":{\"body\":\"the new york times reports\\t\"}}";
  EXPECT_EQ(written.substr(written.size() - tail.size()), tail);
  free_json_search_request(r);
  free_d_string(out);
  EXPECT_TRUE(errors.empty());
}

TEST(JsonSearch, AnIndexThatDoesNotLoadFailsTheRun) {
  capture_errors errors;
  context_holder h;
  scratch_dir dir;
  d_string* work = new_d_string(64);
  std::string text = "{\"index\":\"" + dir.file("none") + "\",\"query\":" + simple("york", "and") + "}";
  json_search_request* r = read_json_search_request(text.c_str(), work);
  EXPECT_EQ(run_json_search(r, h.c), -1);
  EXPECT_EQ(next_hit_json_search(h.c, 0), -1);
  EXPECT_EQ(get_hit_json_search(h.c, 0), nullptr);
  // A request without a query fails after loading, and keeps nothing to page.
  free_json_search_request(r);
  text = "{\"index\":\"" + shared_images().prefix + "\"}";
  r = read_json_search_request(text.c_str(), work);
  EXPECT_EQ(run_json_search(r, h.c), -1);
  EXPECT_EQ(next_hit_json_search(h.c, 0), -1);
  free_json_search_request(r);
  free_d_string(work);
  for (size_t i = 0; i < errors.size(); i++) EXPECT_EQ(errors[i].first, 0u) << errors[i].second;
}

TEST(JsonSearch, StoredLinesGiveFields) {
  context_holder h;
  add_ml_hash_string(h.c->output_fields, "title", 1, 1);
  add_ml_hash_string(h.c->output_fields, "lang", 1, 1);
  add_ml_hash_string(h.c->output_fields, "last", 1, 1);
  fill_fields_json_search(h.c, "title=a b\nno equals\n.lang=fr\nother=x\n=empty\n.\nlast=end");
  d_string* out = new_d_string(64);
  EXPECT_STREQ(write_json_hit(h.c->hit, out),
               "{\"id\":\"\",\"relevance\":0.000000,\"fields\":{\"title\":\"a b\",\"lang\":\"fr\","
               "\"last\":\"end\"},\"highlight\":{}}");
  // Without a loaded index a highlighted field keeps its value.
  add_ml_hash_string(h.c->highlight_fields, "title", 1, 1);
  clear_json_hit(h.c->hit);
  fill_fields_json_search(h.c, ".title=a b");
  EXPECT_STREQ(write_json_hit(h.c->hit, out),
               "{\"id\":\"\",\"relevance\":0.000000,\"fields\":{\"title\":\"a b\"},\"highlight\":"
               "{\"title\":\"a b\"}}");
  free_d_string(out);
}

TEST(JsonSearch, SpansMergeAndSplit) {
  // Tokens of "a bb c dd e ff": starts and inclusive ends.
  const char* value = "a bb c dd e ff";
  int_array* starts = new_int_array(8);
  int_array* ends = new_int_array(8);
  const int32_t s[] = {0, 2, 5, 7, 10, 12}, e[] = {0, 3, 5, 8, 10, 13};
  for (uint32_t i = 0; i < 6; i++) {
    set_int_array(starts, i, s[i]);
    set_int_array(ends, i, e[i]);
  }
  struct span_case {
    std::vector<int32_t> firsts, lasts;
    const char* out;
  };
  const span_case cases[] = {
      {{2, 3}, {3, 5}, "a bb <m>c dd e ff</m>"},
      {{2, 4}, {3, 5}, "a bb <m>c dd</m> <m>e ff</m>"},
      {{1, 2}, {4, 3}, "a <m>bb c dd e</m> ff"},
      {{0}, {0}, "<m>a</m> bb c dd e ff"},
      {{}, {}, "a bb c dd e ff"},
  };
  d_string* out = new_d_string(16);
  for (const span_case& c : cases) {
    int_array* f = new_int_array(4);
    int_array* l = new_int_array(4);
    for (size_t i = 0; i < c.firsts.size(); i++) {
      set_int_array(f, (uint32_t)i, c.firsts[i]);
      set_int_array(l, (uint32_t)i, c.lasts[i]);
    }
    mark_spans_json_search(out, value, starts, ends, f, l, (uint32_t)c.firsts.size(), "m");
    EXPECT_STREQ(out->buf, c.out);
    free_array(f);
    free_array(l);
  }
  free_d_string(out);
  free_array(starts);
  free_array(ends);
}

TEST(JsonSearch, ASecondRunReleasesTheFirstIndex) {
  capture_errors errors;
  shared_images();
  {
    counting_hooks_scope hooks;
    json_search_context* c = new_json_search_context();
    for (int i = 0; i < 20; i++) {
      // Every other query fails on an open phrase after loading its index.
      json_search_request* r = request(simple(i % 2 ? "york" : "\\\" new", "or"),
                                       "{\"fields\":[\"title\"],\"highlight\":{\"fields\":[\"body\"]}}");
      EXPECT_EQ(run_json_search(r, c), i % 2 ? 0 : -1);
      if (i % 2) {
        EXPECT_EQ(hits(c).size(), 3u);
      }
      EXPECT_EQ(mappings(), 1);
      free_json_search_request(r);
    }
    free_json_search_context(c);
    EXPECT_EQ(mappings(), 0);
    EXPECT_EQ(counting_hooks::live, 0);
  }
  EXPECT_TRUE(errors.empty());
}

// The highlighted value as a case-folding alphabet lookup of every token
// gives it, the way the marked spans are defined.
std::string highlighted_by_lookups(json_search_context* c, const char* value, uint32_t number) {
  qix* x = c->exec->current;
  tokenizer_o* t = get_tokenizer_qix(x);
  tkzo_state* state = new_state_tokenizer_o(t);
  int_array* ids = new_int_array(8);
  int_array* starts = new_int_array(8);
  int_array* ends = new_int_array(8);
  int_array* firsts = new_int_array(8);
  int_array* lasts = new_int_array(8);
  uint32_t n = 0;
  bool sound = true;
  for (tkzo_state* s = first_token_tokenizer_o(t, state, value); s; s = next_token_tokenizer_o(t, state, value)) {
    if (s->end < s->start || s->end >= strlen(value) || (n && s->start <= (uint32_t)get_int_array(ends, n - 1))) {
      sound = false;
      break;
    }
    std::string token = s->text && s->text->buf ? s->text->buf : "";
    uint32_t id = x->alph ? lookup_term_qix_alph(x->alph, token.data(), 0, 1, 0, nullptr) : 100000000u;
    set_int_array(ids, n, (int32_t)id);
    set_int_array(starts, n, (int32_t)s->start);
    set_int_array(ends, n, (int32_t)s->end);
    n++;
  }
  std::string out = value;
  auto* table = (byte_count_table*)get_ptr_array(c->highlighters, number);
  uint32_t matches = sound && n ? segment_units_byte_count_table(firsts, lasts, table, (const uint32_t*)ids->items, n) : 0;
  if (matches) {
    d_string* marked = new_d_string(64);
    mark_spans_json_search(marked, value, starts, ends, firsts, lasts, matches, c->tag->buf);
    out = marked->buf;
    free_d_string(marked);
  }
  free_state_tokenizer_o(t, state, 0);
  for (int_array* a : {ids, starts, ends, firsts, lasts}) free_array(a);
  return out;
}

// Name -> highlighted value of every highlighted line of a document's stored
// text, by lookups of every token (a later line of a name replaces an earlier).
std::map<std::string, std::string> expected_highlights(json_search_context* c, uint32_t doc) {
  std::map<std::string, std::string> out;
  const char* text = get_doc_text_qix(c->exec->current, doc);
  std::string rest = text ? text : "";
  size_t at = 0;
  while (at < rest.size()) {
    size_t eol = rest.find('\n', at);
    std::string line = rest.substr(at, eol == std::string::npos ? std::string::npos : eol - at);
    at = eol == std::string::npos ? rest.size() : eol + 1;
    if (!line.empty() && line[0] == '.') line.erase(0, 1);
    size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string name = line.substr(0, eq);
    if (uint32_t number = find_highlighter_json_search(c, name.c_str()))
      out[name] = highlighted_by_lookups(c, line.substr(eq + 1).c_str(), number);
  }
  return out;
}

std::map<std::string, std::string> highlights_of(json_hit* hit) {
  std::map<std::string, std::string> out;
  d_string* name = new_d_string(16);
  d_string* value = new_d_string(64);
  for (uint32_t i = 0; get_highlight_json_hit(hit, name, value, i); i++) out[name->buf] = value->buf;
  free_d_string(name);
  free_d_string(value);
  return out;
}

std::string highlight_output(const char* fields) {
  return std::string("{\"highlight\":{\"fields\":") + fields + "}}";
}

// Hand-made cases: case folding, a phrase word missing from the index (which
// marks tokens missing from it too), wildcards, and a field that is stored
// but not indexed. The stored body ends with the builder's tab.
TEST(JsonSearch, HighlightsMarkFoldedWordsPhrasesAndWildcards) {
  capture_errors errors;
  scratch_dir dir;
  std::vector<document> docs = {
      {"h0", "one", "The NEW york Times", "new qqq new times"},
      {"h1", "two", "test text tent", "Test zzz NEW Times"},
  };
  std::string prefix = build_images(dir.path, docs, "std:body:body\nurl:u\ninfo:body\ninfo:note\n");
  context_holder h;
  d_string* work = new_d_string(64);
  struct highlight_case {
    std::string query;
    const char* fields;  // highlighted fields
    uint32_t doc;
    std::map<std::string, std::string> highlights;
  };
  const std::string both = "[\"body\",\"note\"]";
  const highlight_case cases[] = {
      {simple("\\\" new york \\\"", "and", 0, "[\"body\"]"), "[\"body\"]", 0, {{"body", "The <em>NEW york</em> Times\t"}}},
      {simple("Times", "and", 0, "[\"body\"]"), "[\"body\"]", 0, {{"body", "The NEW york <em>Times</em>\t"}}},
      // qqq is in no document's indexed text: its phrase marks "new qqq" of
      // the note, whose qqq is missing from the index as well, and not "new
      // times", whose times is in it.
      {"{\"orquery\":[" + simple("york", "and", 0, "[\"body\"]") + "," + simple("\\\" new qqq \\\"", "and", 0, "[\"note\"]") + "]}",
       both.c_str(), 0, {{"body", "The NEW <em>york</em> Times\t"}, {"note", "<em>new qqq</em> new times"}}},
      {simple("te*t", "and", 0, both.c_str()), both.c_str(), 1,
       {{"body", "<em>test</em> <em>text</em> <em>tent</em>\t"}, {"note", "<em>Test</em> zzz NEW Times"}}},
      // An excluded word is not marked; an excluded wildcard's terms are.
      {simple("text - times - ne*", "and", 0, both.c_str()), both.c_str(), 1,
       {{"body", "test <em>text</em> tent\t"}, {"note", "Test zzz <em>NEW</em> Times"}}},
  };
  for (const highlight_case& k : cases) {
    std::string text = "{\"index\":\"" + prefix + "\",\"query\":" + k.query + ",\"output\":" + highlight_output(k.fields) + "}";
    json_search_request* r = read_json_search_request(text.c_str(), work);
    ASSERT_EQ(run_json_search(r, h.c), 0) << k.query;
    int32_t d = next_hit_json_search(h.c, (int32_t)k.doc);
    ASSERT_EQ(d, (int32_t)k.doc) << k.query;
    std::map<std::string, std::string> got = highlights_of(get_hit_json_search(h.c, d));
    for (auto& [name, value] : k.highlights) EXPECT_EQ(got[name], value) << k.query << " " << name;
    close_index_json_search(nullptr, h.c);
    free_json_search_request(r);
  }
  free_d_string(work);
  EXPECT_TRUE(errors.empty());
}

// Over a generated corpus in mixed case, with and without a process byte
// table, every highlighted value equals the one per-token alphabet lookups
// give, for phrases, single words, wildcards, exclusions and absent words.
TEST(JsonSearch, HighlightsEqualThoseOfALookupPerToken) {
  capture_errors errors;
  scratch_dir dir;
  static const char* const words[] = {"amber", "Amber", "BIRCH", "birch", "cedar", "Delta", "ember", "fjord",
                                      "Ox",    "oxen",  "qq",    "Cedar", "delta", "EMBER", "fjords", "birches"};
  std::vector<std::string> urls, bodies, notes;
  uint32_t seed = 5;
  auto next = [&seed]() { return (seed = seed * 1103515245u + 12345u) >> 16; };
  for (uint32_t n = 0; n < 40; n++) {
    std::string body, note;
    for (uint32_t i = 0; i < 4 + n % 9; i++) body += std::string(i ? " " : "") + words[next() % 16];
    for (uint32_t i = 0; i < 3; i++) note += std::string(i ? " " : "") + (next() % 3 ? words[next() % 16] : "nowhere");
    urls.push_back("g" + std::to_string(n));
    bodies.push_back(body);
    notes.push_back(note);
  }
  std::vector<document> docs;
  for (uint32_t n = 0; n < 40; n++) docs.push_back({urls[n].c_str(), "t", bodies[n].c_str(), notes[n].c_str()});
  std::string prefix = build_images(dir.path, docs, "std:body:body\nurl:u\ninfo:body\ninfo:note\n");

  const std::string both = "[\"body\",\"note\"]";
  const std::string queries[] = {
      simple("\\\" amber birch \\\"", "and", 0, both.c_str()),
      simple("\\\" delta DELTA \\\" ember", "or", 0, both.c_str()),
      simple("CEDAR fjord* - ox", "or", 0, both.c_str()),
      simple("b*h - em*", "or", 0, both.c_str()),
      simple("\\\" amber nowhere \\\" ox", "or", 0, both.c_str()),
      simple("\\\" birch birch \\\"", "or", 3, "[\"body\"]"),
      "{\"orquery\":[" + simple("qq", "and", 0, "[\"body\"]") + "," + simple("\\\" nowhere amber \\\" oxen", "or", 0, "[\"note\"]") + "]}",
  };
  byte_string_table* table = new_byte_string_table();
  for (uint32_t b = 1; b < 256; b++) {
    char s[2] = {(char)(b >= 'A' && b <= 'Z' ? b + 32 : b), 0};
    set_d_strings(table->strings, b, s);
  }
  set_d_strings(table->strings, 'O', "");  // "Ox" finds the term "x", which is absent
  context_holder h;
  d_string* work = new_d_string(64);
  uint32_t compared = 0, marked = 0;
  for (bool mapped : {false, true}) {
    set_byte_string_table(mapped ? table : nullptr);
    for (const std::string& q : queries) {
      std::string text = "{\"index\":\"" + prefix + "\",\"query\":" + q + ",\"output\":" + highlight_output(both.c_str()) + "}";
      json_search_request* r = read_json_search_request(text.c_str(), work);
      ASSERT_EQ(run_json_search(r, h.c), 0) << q;
      for (int32_t d = next_hit_json_search(h.c, 0); d != -1; d = next_hit_json_search(h.c, d + 1)) {
        std::map<std::string, std::string> expected = expected_highlights(h.c, (uint32_t)d);
        EXPECT_EQ(highlights_of(get_hit_json_search(h.c, d)), expected) << q << " doc " << d << " mapped " << mapped;
        compared++;
        for (auto& [name, value] : expected) marked += value.find("<em>") != std::string::npos;
      }
      close_index_json_search(nullptr, h.c);
      free_json_search_request(r);
    }
  }
  set_byte_string_table(nullptr);
  free_byte_string_table(table);
  free_d_string(work);
  EXPECT_GT(compared, 100u);
  EXPECT_GT(marked, 50u);
  EXPECT_TRUE(errors.empty());
}

// A context that highlights over one index and then another, mapped anew
// (perhaps where the first was), marks each index's own words: nothing kept
// for the first request answers for the second.
TEST(JsonSearch, HighlightingStartsAfreshWithEveryRequest) {
  capture_errors errors;
  scratch_dir one, two;
  // The same words in another order: apple of the first index has the id
  // of cherry in the second.
  std::string first = build_images(one.path, {{"a0", "t", "apple banana cherry"}});
  std::string second = build_images(two.path, {{"b0", "t", "cherry banana apple"}});
  context_holder h;
  d_string* work = new_d_string(64);
  for (int round = 0; round < 4; round++) {
    const std::string& prefix = round % 2 ? second : first;
    std::string text = "{\"index\":\"" + prefix + "\",\"query\":" +
                       simple(round % 2 ? "cherry" : "apple", "and", 0, "[\"body\"]") + ",\"output\":" +
                       highlight_output("[\"body\"]") + "}";
    json_search_request* r = read_json_search_request(text.c_str(), work);
    ASSERT_EQ(run_json_search(r, h.c), 0);
    std::map<std::string, std::string> got = highlights_of(get_hit_json_search(h.c, next_hit_json_search(h.c, 0)));
    EXPECT_EQ(got["body"], round % 2 ? "<em>cherry</em> banana apple\t" : "<em>apple</em> banana cherry\t") << round;
    close_index_json_search(nullptr, h.c);
    free_json_search_request(r);
  }
  free_d_string(work);
  EXPECT_TRUE(errors.empty());
}

bool python_xapian() { return system("/usr/bin/python3 -c 'import xapian' > /dev/null 2>&1") == 0; }

// Over a generated corpus, the documents of AND, OR, NOT and phrase queries
// are Xapian's for the same bodies, each returned once in ascending order.
TEST(JsonSearch, DocumentSetsMatchXapian) {
  if (!python_xapian()) GTEST_SKIP() << "python3-xapian is not installed";
  capture_errors errors;
  scratch_dir dir;
  static const char* const words[] = {"amber", "birch", "cedar", "delta", "ember", "fjord"};
  std::vector<std::string> urls, titles, bodies;
  std::string lines;
  uint32_t seed = 7;
  for (uint32_t n = 0; n < 60; n++) {
    std::string body;
    uint32_t length = 2 + n % 5;
    for (uint32_t i = 0; i < length; i++) {
      seed = seed * 1103515245u + 12345u;
      body += std::string(i ? " " : "") + words[(seed >> 16) % 6];
    }
    urls.push_back("u" + std::to_string(n));
    titles.push_back("t" + std::to_string(n));
    bodies.push_back(body);
    lines += body + "\n";
  }
  std::vector<document> docs;
  for (uint32_t n = 0; n < 60; n++) docs.push_back({urls[n].c_str(), titles[n].c_str(), bodies[n].c_str()});
  std::string prefix = build_images(dir.path, docs);

  struct set_case {
    std::string json;   // query node of the request
    std::string xapian; // the same query in Python over Xapian
  };
  const set_case cases[] = {
      {simple("amber birch", "and"), "Q(Q.OP_AND, ['amber', 'birch'])"},
      {simple("cedar delta", "or"), "Q(Q.OP_OR, ['cedar', 'delta'])"},
      {simple("ember - fjord", "and"), "Q(Q.OP_AND_NOT, Q('ember'), Q('fjord'))"},
      {simple("\\\" amber birch \\\"", "and"), "Q(Q.OP_PHRASE, ['amber', 'birch'])"},
      {simple("\\\" delta delta ember \\\"", "and"), "Q(Q.OP_PHRASE, ['delta', 'delta', 'ember'])"},
      {"{\"notquery\":[" + simple("amber", "and") + "," + simple("cedar", "and") + "]}",
       "Q(Q.OP_AND_NOT, Q.MatchAll, Q(Q.OP_OR, ['amber', 'cedar']))"},
  };
  std::string script =
      "import sys, xapian\n"
      "Q = xapian.Query\n"
      "db = xapian.WritableDatabase(sys.argv[2], xapian.DB_CREATE_OR_OVERWRITE)\n"
      "for line in open(sys.argv[1]):\n"
      "    d = xapian.Document()\n"
      "    for i, w in enumerate(line.split()):\n"
      "        d.add_posting(w, i + 1)\n"
      "    db.add_document(d)\n"
      "e = xapian.Enquire(db)\n"
      "for q in [";
  for (const set_case& c : cases) script += c.xapian + ",";
  script +=
      "]:\n"
      "    e.set_query(q)\n"
      "    print(' '.join(str(m.docid - 1) for m in sorted(e.get_mset(0, 1000), key=lambda m: m.docid)))\n";
  std::string command = "/usr/bin/python3 " + dir.write("q.py", script) + " " + dir.write("bodies", lines) + " " +
                        dir.file("xap.db") + " > " + dir.file("out");
  ASSERT_EQ(system(command.c_str()), 0);
  std::string expected = file_text(dir.file("out"));

  context_holder h;
  std::string ours;
  d_string* work = new_d_string(64);
  for (const set_case& c : cases) {
    std::string text = "{\"index\":\"" + prefix + "\",\"query\":" + c.json + "}";
    json_search_request* r = read_json_search_request(text.c_str(), work);
    ASSERT_EQ(run_json_search(r, h.c), 0) << c.json;
    std::string line;
    int32_t last = -1;
    for (int32_t d = next_hit_json_search(h.c, 0); d != -1; d = next_hit_json_search(h.c, d + 1)) {
      EXPECT_GT(d, last);
      last = d;
      EXPECT_GT(h.c->relevance, 0.0);
      EXPECT_EQ(get_id_json_hit(get_hit_json_search(h.c, d)), "u" + std::to_string(d));
      line += (line.empty() ? "" : " ") + std::to_string(d);
    }
    ours += line + "\n";
    close_index_json_search(nullptr, h.c);
    free_json_search_request(r);
  }
  free_d_string(work);
  EXPECT_EQ(ours, expected);
  EXPECT_GT(ours.size(), 100u);  // the queries do match documents
  EXPECT_TRUE(errors.empty());
}

TEST(JsonSearch, ThroughTheEntryTable) {
  capture_errors errors;
  auto* c = ((json_search_context * (*)()) test_entry_table()[2599])();
  ASSERT_NE(c, nullptr);
  json_search_request* r = request(simple("paris", "and"));
  EXPECT_EQ(((int32_t(*)(json_search_request*, json_search_context*))test_entry_table()[2908])(r, c), 0);
  int32_t d = ((int32_t(*)(json_search_context*, int32_t))test_entry_table()[2734])(c, 0);
  EXPECT_EQ(d, 2);
  json_hit* hit = ((json_hit * (*)(json_search_context*, int64_t)) test_entry_table()[2733])(c, d);
  EXPECT_STREQ(get_id_json_hit(hit), "d2");
  EXPECT_EQ(((int32_t(*)(void*, json_search_context*))test_entry_table()[2907])(nullptr, c), 0);
  ((void (*)(json_search_context*))test_entry_table()[3016])(c);
  ((void (*)(json_search_context*))test_entry_table()[3017])(c);
  free_json_search_request(r);
  EXPECT_TRUE(errors.empty());
}

}  // namespace
