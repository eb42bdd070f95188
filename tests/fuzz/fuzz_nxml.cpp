// The light XML reader (tree and events), its path queries and flattening:
// the first byte chooses the path expression run over a document that reads.
#include "harness.h"
#include "parsekit/xml/nxml.h"
#include "parsekit/xml/nxml_events.h"
#include "parsekit/xml/nxml_text.h"
#include "parsekit/xml/nxml_xpath.h"
#include "parsekit/repository/parse_repository.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"

namespace {

// The query is chosen with a count of 6 in the entry point, so that number must change along with
// the number of entries here.
const char* const QUERIES[] = {"//*", "/r/a[1]//b", "//b[last()-1]", "//a[@k='1']", "//b[b>2]", "/r/*"};

void on_text(const char*, uint32_t, void*) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  // A function-local static is initialised once, so the setup runs on the first input only and the
  // later ones reuse the parse repository and the XML tables.
  static bool started = [] {
    fuzz::quiet_errors();
    init_parse_repository();
    init_nxml();
    init_nxml_xpath();
    return true;
  }();
  (void)started;
  std::string text = fuzz::text_of(data + 1, size - 1);
  // The target holds its reference, as callers do: a query takes its own.
  static nxml_doc* doc = [] {
    nxml_doc* d = new_nxml_doc();
    d->refcount++;
    return d;
  }();
  static nxml_parser* parser = new_nxml_parser();
  // The parser outlives the input, so the limit is set each time; otherwise the previous input's
  // value would carry over. Bit 0x40 gives 3, and without it the limit is 0.
  set_cdata_limit_nxml_parser(parser, data[0] & 0x40 ? 3 : 0);
  if (parse_str_nxml_doc(doc, text.c_str(), parser)) {
    nxml_xpath* q = new_nxml_xpath();
    nxml_xpath_context* ctx = new_context_nxml_xpath();
    set_nxml_doc_nxml_xpath(q, doc);
    d_string* out = new_d_string(100);
    int_array* map = new_int_array(100);
    uint32_t tokens = 0, bytes = 0;
    get_text_nxml_doc(out, doc, "all", nullptr, nullptr, &tokens, nullptr, &bytes, map, nullptr, nullptr, 1, ".");
    // The buffer, map and both counters are the ones the whole-document flattening has just used;
    // nothing here resets them in between.
    if (parse_str_nxml_xpath(q, QUERIES[fuzz::pick(data[0], 6)], ctx))
      get_text_nxml_xpath(out, q, &tokens, nullptr, &bytes, map, nullptr, nullptr, " . ");
    find_element_nxml_doc(doc, "a", "k", "1");
    free_d_string(out);
    free_array(map);
    free_nxml_xpath(q, 0);
    free_context_nxml_xpath(ctx, 0);
  }
  // The event pass runs even when the tree parse failed, over the same text and with the same
  // parser, so the CDATA limit chosen above is in force here too.
  nxml_handler* h = new_empty_nxml_handler();
  h->chardata = on_text;
  h->cdata = on_text;
  parse_str_events_nxml(text.c_str(), h, parser, nullptr);
  free_nxml_handler(h, nullptr);
  return 0;
}

void fuzz_seeds(std::vector<std::string>& out) {
  const char* docs[] = {
      "<?xml version='1.0' encoding='utf-8' standalone='no'?><!-- c --><r><a k='1'><b>5</b><b>7</b></a>"
      "<a><b>2</b></a><c/></r>",
      "<r>x<a>y<![CDATA[p]]q]]]]>z</a>w<!--c-->v<?pi d?></r>",
      "\xef\xbb\xbf<!DOCTYPE r [<!ENTITY e \"v\">]><r a='' b=\"x\">&amp;&#65;</r>",
  };
  // Odd modes also set the CDATA limit bit: mode 3 becomes 0x43, while mode 2 stays 0x02. Three
  // documents by six modes make 18 seeds.
  for (const char* d : docs)
    for (uint32_t mode : {0u, 1u, 2u, 3u, 4u, 5u}) out.push_back(std::string(1, (char)(mode | (mode & 1 ? 0x40 : 0))) + d);
}
