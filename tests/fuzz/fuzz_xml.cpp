// The built-in XML reader and the libxml2-backed one, with and without a tag
// filter, then the tree's text as callers take it.
#include "harness.h"
#include "base/dstring/d_string.h"
#include "unicode/xml/xml_libxml2.h"
#include "unicode/xml/xml_reader.h"
#include "unicode/xml/xml_tree.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  std::string text = fuzz::text_of(data + 1, size - 1);
  uint8_t mode = data[0];
  // One tree for every input, as a caller reuses its tree from document to document.
  static xml_tree* t = new_xml_tree();
  xml_tag_filter* f = nullptr;
  if (mode & 2) {
    f = new_xml_tag_filter();
    set_header_required_xml_tag_filter(f, mode & 4 ? 1 : 0);
    add_inline_xml_tag_filter(f, "b");
    if (mode & 8) add_element_xml_tag_filter(f, "doc");
  }
  int32_t ok = mode & 1 ? parse_str_xml2_xml_tree(t, text.c_str(), f) : parse_str_filtered_xml_tree(t, text.c_str(), f);
  if (ok) {
    d_string* name = new_d_string(8);
    d_string* value = new_d_string(8);
    get_text_xml_tree(value, t, "doc");
    get_text_sep_xml_tree(value, t, "item", "|");
    for (uint32_t i = 0; i < 32 && get_element_text_xml_tree(t, name, value, i); i++) {
    }
    free_d_string(value);
    free_d_string(name);
  }
  clear_xml_tree(t);
  free_xml_tag_filter(f);
  return 0;
}

void fuzz_seeds(std::vector<std::string>& out) {
  const char* docs[] = {
      ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<doc id=\"1\"><item>one</item><item a='x'>t<b>wo</b></item>"
       "<!-- note --><![CDATA[raw <text>]]><empty/></doc>"),
      "<doc><item>&amp;&lt;&#65;&#x42;</item>tail</doc>",
      "<?xml version=\"1.0\"?><!DOCTYPE doc [<!ENTITY e \"v\">]><doc>&e;</doc>",
  };
  for (const char* d : docs)
    for (char mode : {0, 1, 2, 3, 6, 11}) out.push_back(std::string(1, mode) + d);
}
