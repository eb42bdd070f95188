// Allocation failures while crawler filter rules are read from their stored
// form and while documents are made and copied: a clean failure or a complete
// object, nothing left allocated.
#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>

#include <string>

#include "oom_sweep.h"
#include "crawler/document/nvdoc.h"
#include "crawler/rules/filter_rule.h"
#include "base/dstring/d_string.h"

namespace {

// Gives the rule writer, and below it the release, the plain form that stream_loader is handed.
void write_rule(FILE* f, nvcrawler_filter_rule* r) { write_nvcrawler_filter_rule(f, r); }
void drop_rule(nvcrawler_filter_rule* r) { free_nvcrawler_filter_rule(r); }

// The rule gets a type, a role, a list of words and two attributes, so that the reader has several
// parts to restore. It is freed once its bytes are taken, and the sweep works from those alone.
TEST(OomCrawl, StoredRuleReading) {
  nvcrawler_filter_rule* r = new_nvcrawler_filter_rule();
  set_type_nvcrawler_filter_rule(r, FILTER_RULE_CATEGORY);
  set_role_nvcrawler_filter_rule(r, FILTER_ROLE_RESTRICTED);
  set_string_nvcrawler_filter_rule(r, "sport;news;weather");
  add_attribute_nvcrawler_filter_rule(r, "project", "p");
  add_attribute_nvcrawler_filter_rule(r, "vindal-server", "localhost:4000");
  std::string bytes = oom::written_text([&](FILE* f) { write_rule(f, r); });
  free_nvcrawler_filter_rule(r);
  EXPECT_GT(oom::sweep("stored rule", oom::stream_loader<nvcrawler_filter_rule>(bytes, read_nvcrawler_filter_rule,
                                                                                   write_rule, drop_rule)),
            0u);
}

// The document's item forms, every field and every link form.
std::string doc_form(nvdoc* d) {
  // One buffer serves the item form, the field names and the links in turn, so its content is
  // copied into s after each call.
  d_string* out = new_d_string(64);
  std::string s;
  write_item_form_nvdoc(out, d, 1);
  s += std::string(out->buf, out->len);
  for (uint64_t i = 0; i < get_field_count_nvdoc(d); i++) {
    get_field_name_nvdoc(out, d, i);
    // The name is copied out of the shared buffer first, since it is needed for two lookups.
    std::string name(out->buf);
    // The length is asked for separately because a value may hold a zero byte, as the body in the
    // test below does.
    s += name + "=" + std::string(get_field_nvdoc(d, name.c_str()), get_field_len_nvdoc(d, name.c_str()));
  }
  for (uint64_t i = 0; i < get_link_count_nvdoc(d); i++) {
    write_link_form_nvlink(out, get_link_nvdoc(d, i));
    s += std::string(out->buf, out->len);
  }
  free_d_string(out);
  return s;
}

TEST(OomCrawl, DocumentMadeAndCopied) {
  nvdoc* source = new_nvdoc();
  // Set before the links are made, because each link is given the document's URL object.
  set_url_nvdoc(source, "http://h.example/a?b=1");
  // Three bytes with a zero in the middle: a copy that stopped at the zero would lose the "b" and
  // differ in doc_form.
  set_field_nvdoc(source, "body", "a\0b", 3);
  set_field_nvdoc(source, "contenttype", "text/html", 9);
  for (int i = 0; i < 3; i++) {
    nvlink* l = new_nvlink(get_url_object_nvdoc(source));
    std::string url = "http://h.example/" + std::to_string(i);
    set_url_nvlink(l, url.c_str());
    set_text_nvlink(l, "t");
    // The link is handed to the document here and has no release of its own in this test.
    add_link_nvdoc(source, l);
  }
  // The source is captured by pointer and only copied from, so it must stay alive until the sweep
  // is over.
  oom::loader copy{[source]() -> void* { return copy_nvdoc(source); }, [](void* p) { return doc_form((nvdoc*)p); },
                   [](void* p) { free_nvdoc((nvdoc*)p); }};
  EXPECT_GT(oom::sweep("copy_nvdoc", copy), 0u);
  free_nvdoc(source);
}

}  // namespace
