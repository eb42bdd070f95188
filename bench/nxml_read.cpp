// The light XML reader: parse a document and flatten it whole into analysis
// text (name "all", suffix "."), beside libxml2 reading the same document
// (xmlReadMemory, options 0), walking its tree to join the text and CDATA
// nodes, and freeing it. Documents of 10-50 KB from the reader tests'
// generator: nested elements, attributes, text, CDATA, comments and
// processing instructions.
#include <benchmark/benchmark.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "parsekit/xml/nxml.h"
#include "parsekit/xml/nxml_test_docs.h"
#include "parsekit/xml/nxml_text.h"
#include "parsekit/repository/parse_repository.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "unicode/xml/xml_libxml2.h"

namespace {

constexpr int DOCS = 200;

// Generated once from a fixed seed, so both readers get the same documents.
const std::vector<std::string>& documents() {
  static std::vector<std::string> docs = [] {
    std::vector<std::string> v;
    nxml_docs::generator gen(424242);
    gen.max_depth = 8;
    for (int d = 0; d < DOCS; d++) {
      // Elements are added until the target is reached, so the last one can carry a document past
      // it. The docs element supplies the single root that XML demands.
      size_t target = 10000 + gen.below(40000);
      std::string doc = "<?xml version=\"1.0\"?>\n<docs>";
      while (doc.size() < target) doc += gen.element(1);
      v.push_back(doc + "</docs>");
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

// Keeps one document, parser, output string and map for all reads, so their creation is not timed.
// The two init calls must come before the document and parser are made, and the destructor
// releases in the opposite order, after both are freed.
struct nxml_reader {
  nxml_doc* doc;
  nxml_parser* parser;
  d_string* out = new_d_string(100000);
  int_array* map = new_int_array(100000);
  nxml_reader() {
    init_parse_repository();
    init_nxml();
    doc = new_nxml_doc();
    parser = new_nxml_parser();
  }
  ~nxml_reader() {
    free_nxml_doc(doc, 0);
    free_nxml_parser(parser, 0);
    free_d_string(out);
    free_array(map);
    release_nxml();
    release_parse_repository();
  }
  // Returns the length of the flattened text. 0 stands for a failed parse, and a document without
  // text would look the same to BM_read.
  size_t read(const std::string& text) {
    if (!parse_str_nxml_doc(doc, text.c_str(), parser)) return 0;
    uint32_t tokens = 0, bytes = 0;
    get_text_nxml_doc(out, doc, "all", nullptr, nullptr, &tokens, nullptr, &bytes, map, nullptr, nullptr, 1, ".");
    return out->len;
  }
};

// Appends text in document order: the loop follows siblings and only child lists recurse, so the
// stack grows with nesting depth and not with the number of nodes. Comments and processing
// instructions also carry content but match neither test.
void join_text(xmlNode* n, std::string& out) {
  for (; n; n = n->next) {
    if (n->type == XML_TEXT_NODE || n->type == XML_CDATA_SECTION_NODE) out += (const char*)n->content;
    else if (n->type == XML_ELEMENT_NODE) join_text(n->children, out);
  }
}

struct libxml2_reader {
  std::string out;
  libxml2_reader() { init_xml_library(); }
  size_t read(const std::string& text) {
    xmlDoc* d = xmlReadMemory(text.data(), (int)text.size(), nullptr, nullptr, 0);
    if (!d) return 0;
    // The string is a member reused between documents, so the previous text has to go first.
    out.clear();
    join_text(xmlDocGetRootElement(d), out);
    xmlFreeDoc(d);
    return out.size();
  }
};

// A Reader needs a default constructor and a read() that returns the text size, with 0 meaning
// failure.
template <typename Reader>
void BM_read(benchmark::State& state) {
  Reader r;
  const std::vector<std::string>& docs = documents();
  // This untimed pass checks every document once and lets the reused buffers grow, so the timed
  // loop can leave out the check.
  for (const std::string& d : docs)
    if (r.read(d) == 0) {
      state.SkipWithError("a document did not read");
      return;
    }
  for (auto _ : state) {
    for (const std::string& d : docs) benchmark::DoNotOptimize(r.read(d));
  }
  state.SetItemsProcessed(state.iterations() * DOCS);
  // The rate is based on the size of the XML source, not of the extracted text, so it is
  // comparable between the readers.
  state.SetBytesProcessed(state.iterations() * (int64_t)total_bytes());
}

BENCHMARK_TEMPLATE(BM_read, nxml_reader)->Name("nxml_read/nxml_parse_flatten")->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_read, libxml2_reader)->Name("nxml_read/libxml2_read_walk")->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
