// Reading document fields: the built-in reader with an element-list filter and
// the libxml2-based reader, each followed by one text extraction per field,
// beside libexpat with handlers that gather the same fields' text.
#include <benchmark/benchmark.h>
#include <expat.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "base/dstring/d_string.h"
#include "unicode/xml/xml_libxml2.h"
#include "unicode/xml/xml_reader.h"
#include "unicode/xml/xml_tree.h"

namespace {

// Generates a fixed set of XML documents in memory and times three readers pulling the same eight
// fields out of each one. The readers share a read(doc, fields) shape, so one benchmark template
// drives them all; passing null for fields leaves out the copy that only the comparison needs.
// Before any timing, the readers' results are compared over the whole set, and a mismatch makes
// every benchmark report an error instead of a time.
constexpr int DOCS = 10000;
constexpr int FIELDS = 8;
const char* const FIELD_NAMES[FIELDS] = {"title", "author", "date", "source", "summary", "body", "keywords", "notes"};

// 10,000 documents of about 2 KB: 8 plain-text fields of lowercase words.
const std::vector<std::string>& documents() {
  static std::vector<std::string> docs = [] {
    std::vector<std::string> v;
    uint32_t seed = 12345;
    // The unsigned arithmetic wraps at 32 bits. The result comes from bits 16 to 30 because the
    // low bits of such a generator repeat in short cycles.
    auto next = [&] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7fff; };
    for (int d = 0; d < DOCS; d++) {
      std::string doc = "<?xml version=\"1.0\"?>\n<doc id=\"" + std::to_string(d) + "\">\n";
      for (int f = 0; f < FIELDS; f++) {
        doc += "  <" + std::string(FIELD_NAMES[f]) + ">";
        std::string text;
        // Words are 2 to 9 letters, so a field ends up 230 to 239 characters long: at 229, a space
        // and a 9-letter word give 239.
        while (text.size() < 230) {
          if (!text.empty()) text += ' ';
          int len = 2 + next() % 8;
          for (int i = 0; i < len; i++) text += (char)('a' + next() % 26);
        }
        doc += text + "</" + FIELD_NAMES[f] + ">\n";
      }
      doc += "</doc>\n";
      v.push_back(doc);
    }
    return v;
  }();
  return docs;
}

uint64_t total_bytes() {
  uint64_t n = 0;
  for (const std::string& d : documents()) n += d.size();
  return n;
}

xml_tag_filter* field_filter() {
  xml_tag_filter* f = new_xml_tag_filter();
  set_header_required_xml_tag_filter(f, 0);
  for (const char* n : FIELD_NAMES) add_element_xml_tag_filter(f, n);
  return f;
}

// The engine's readers: read, then the text of every field.
template <int32_t (*Read)(xml_tree*, const char*, xml_tag_filter*)>
struct engine_reader {
  xml_tree* tree = new_xml_tree();
  xml_tag_filter* filter = field_filter();
  d_string* out = new_d_string(1000);
  ~engine_reader() {
    free_d_string(out);
    free_xml_tag_filter(filter);
    free_xml_tree(tree);
  }
  void read(const std::string& doc, std::vector<std::string>* fields) {
    Read(tree, doc.c_str(), filter);
    for (int f = 0; f < FIELDS; f++) {
      // Runs even when fields is null, so the timed passes include the extraction.
      get_text_sep_xml_tree(out, tree, FIELD_NAMES[f], " ");
      if (fields) (*fields)[f].assign(out->buf, out->len);
    }
  }
};

// libexpat: one parser reset per document, handlers collecting field text.
struct expat_reader {
  XML_Parser parser = XML_ParserCreate(nullptr);
  int current = -1;
  std::string texts[FIELDS];
  ~expat_reader() { XML_ParserFree(parser); }
  static void XMLCALL on_start(void* data, const XML_Char* name, const XML_Char**) {
    expat_reader* r = (expat_reader*)data;
    // An element outside the list leaves current alone, so the enclosing doc element keeps it at
    // -1.
    for (int f = 0; f < FIELDS; f++)
      if (strcmp(name, FIELD_NAMES[f]) == 0) r->current = f;
  }
  // Any end tag stops collection, which drops the line breaks and indents between fields. This
  // relies on fields holding no child elements.
  static void XMLCALL on_end(void* data, const XML_Char*) { ((expat_reader*)data)->current = -1; }
  static void XMLCALL on_text(void* data, const XML_Char* s, int len) {
    expat_reader* r = (expat_reader*)data;
    // expat may deliver one run of text in several calls, and s has no terminating zero, hence the
    // append with a length.
    if (r->current >= 0) r->texts[r->current].append(s, (size_t)len);
  }
  void read(const std::string& doc, std::vector<std::string>* fields) {
    // The reset also clears the handlers and user data, so they must be set again for each
    // document.
    XML_ParserReset(parser, nullptr);
    XML_SetUserData(parser, this);
    XML_SetElementHandler(parser, on_start, on_end);
    XML_SetCharacterDataHandler(parser, on_text);
    for (std::string& t : texts) t.clear();
    current = -1;
    XML_Parse(parser, doc.data(), (int)doc.size(), 1);
    if (fields)
      for (int f = 0; f < FIELDS; f++) (*fields)[f] = texts[f];
  }
};

using builtin_reader = engine_reader<parse_str_filtered_xml_tree>;
using libxml2_reader = engine_reader<parse_str_xml2_xml_tree>;

// The three readers give the same fields for every document; checked once.
bool outputs_agree() {
  // -1 means not compared yet; 0 and 1 are kept for the later benchmarks.
  static int verdict = -1;
  if (verdict >= 0) return verdict == 1;
  builtin_reader a;
  libxml2_reader b;
  expat_reader c;
  std::vector<std::string> fa(FIELDS), fb(FIELDS), fc(FIELDS);
  verdict = 1;
  for (const std::string& doc : documents()) {
    a.read(doc, &fa);
    b.read(doc, &fb);
    c.read(doc, &fc);
    // The empty check catches the case where all three agree only because none found a title.
    if (fa != fb || fa != fc || fa[0].empty()) {
      fprintf(stderr, "xml_read: outputs differ on a document\n");
      verdict = 0;
      break;
    }
  }
  return verdict == 1;
}

template <typename Reader>
void BM_read(benchmark::State& state) {
  // The first call also builds the documents, keeping that cost out of the timed loop.
  if (!outputs_agree()) {
    state.SkipWithError("outputs differ");
    return;
  }
  Reader r;
  const std::vector<std::string>& docs = documents();
  // One iteration is a pass over all documents, so the reported time is per 10,000 reads.
  for (auto _ : state) {
    for (const std::string& doc : docs) r.read(doc, nullptr);
  }
  state.SetItemsProcessed(state.iterations() * DOCS);
  state.SetBytesProcessed(state.iterations() * (int64_t)total_bytes());
}

BENCHMARK_TEMPLATE(BM_read, builtin_reader)->Name("xml_read/builtin_filtered")->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_read, libxml2_reader)->Name("xml_read/libxml2")->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_read, expat_reader)->Name("xml_read/expat")->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
