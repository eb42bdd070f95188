// Crawler rules and records: the bytes as a stored filter rule (what reads
// back writes, reads and writes again to the same bytes), as a Content-Type
// and a page for the charset finders, and as field values and a link text
// written in the item, link and file-record forms, whose CDATA sections must
// give back exactly the values written whatever bytes they hold.
#include <stdlib.h>
#include <string.h>

#include "harness.h"
#include "crawler/extract/charset.h"
#include "crawler/document/nvdoc.h"
#include "crawler/rules/filter_rule.h"
#include "http/url/url_http.h"
#include "base/dstring/d_string.h"

namespace {

// Gives the rule's stored bytes as a string, used both for comparing two rules in read_rule and
// for making seeds.
std::string stored(nvcrawler_filter_rule* r) {
  return fuzz::written([&](FILE* f) { write_nvcrawler_filter_rule(f, r); });
}

// Reads one rule and checks that its stored form is stable. The comparison is between two
// writings, since the input itself may be spelt in a way the writer does not use.
void read_rule(const uint8_t* data, size_t size, bool regular) {
  FILE* f = fuzz::open_bytes(data, size, regular);
  nvcrawler_filter_rule* r = read_nvcrawler_filter_rule(f);
  fuzz::close_bytes(f);
  if (!r) return;
  std::string once = stored(r);
  FILE* g = fuzz::open_bytes((const uint8_t*)once.data(), once.size(), true);
  nvcrawler_filter_rule* again = read_nvcrawler_filter_rule(g);
  fuzz::close_bytes(g);
  // The null test has to come first, because stored would otherwise write a rule that does not
  // exist.
  if (!again || stored(again) != once) abort();
  // Each form is a separate rule with its own free, so four rules are released here. One form is
  // derived from the rule first read and the other from the rule read back, after the comparison
  // is done.
  nvcrawler_filter_rule* a = link_form_nvcrawler_filter_rule(r);
  nvcrawler_filter_rule* b = document_form_nvcrawler_filter_rule(again);
  free_nvcrawler_filter_rule(a);
  free_nvcrawler_filter_rule(b);
  free_nvcrawler_filter_rule(again);
  free_nvcrawler_filter_rule(r);
}

// The first line serves as the content type and the rest as the page: "text/html\n<p>" gives
// "text/html" and "<p>". Without a newline, substr takes the whole input as the type and the page
// is empty.
void find_charsets(const std::string& input) {
  size_t cut = input.find('\n');
  std::string type = input.substr(0, cut);
  std::string page = cut == std::string::npos ? std::string() : input.substr(cut + 1);
  d_string* out = new_d_string(16);
  find_meta_charset_html(out, page.data(), page.size());
  find_xml_encoding(out, page.data(), page.size());
  nvdoc* d = new_nvdoc();
  set_field_nvdoc(d, "raw", page.data(), page.size());
  // One document is retyped for each number from 0 to 8, and each is tried with a content type and
  // with none. No result is compared.
  for (uint32_t t = 0; t <= 8; t++) {
    set_type_nvdoc(d, t);
    find_charset_nvdoc(d, type.c_str());
    find_charset_nvdoc(d, nullptr);
  }
  free_nvdoc(d);
  free_d_string(out);
}

// The value of the CDATA element that opens at form[at], its split sections
// joined; at moves past the element's closing tag, which must be close.
std::string cdata(const std::string& form, size_t& at, const std::string& open, const std::string& close) {
  // The opening string already includes the first section's start, so the value begins right after
  // it. Position at must not lie past the end of form, or compare throws.
  if (form.compare(at, open.size(), open) != 0) abort();
  at += open.size();
  std::string value;
  for (;;) {
    size_t end = form.find("]]>", at);
    if (end == std::string::npos) abort();
    value += form.substr(at, end - at);
    at = end + 3;
    // A value holding the end mark has to be split over sections. For "a]]]]><![CDATA[>b]]>" the
    // first search stops at index 3 and yields "a]]", the reopened section yields ">b", and the
    // joined value is "a]]>b".
    if (form.compare(at, 9, "<![CDATA[") == 0) {
      at += 9;
      continue;
    }
    if (form.compare(at, close.size(), close) != 0) abort();
    at += close.size();
    return value;
  }
}

void write_forms(const std::string& input) {
  // Up to NUL the text (a link text is a C text); all of it the binary fields.
  std::string text(input.c_str());
  nvdoc* d = new_nvdoc();
  set_url_nvdoc(d, "http://h.example/p");
  set_field_nvdoc(d, "body", text.data(), text.size());
  set_field_nvdoc(d, "raw", input.data(), input.size());
  set_field_nvdoc(d, "contenttype", text.data(), text.size());
  set_field_nvdoc(d, "delete", text.data(), text.size());
  set_field_nvdoc(d, "feed_url", text.data(), text.size());
  d_string* out = new_d_string(64);
  // Both flag values are run, but only the second result is checked, because item is taken from
  // out after it.
  write_item_form_nvdoc(out, d, 1);
  write_item_form_nvdoc(out, d, 0);
  // The length is passed so that a NUL in the output does not cut the copy.
  std::string item(out->buf, out->len);
  // The 7 characters skipped are the opening tag and its newline, as with "<link>\n" further down.
  // That check also requires a writer to start out afresh, since out still holds the earlier forms
  // when it is reused.
  size_t at = 7;
  cdata(item, at, "<id><![CDATA[", "</id>\n");
  if (cdata(item, at, "<body><![CDATA[", "</body>\n") != text) abort();
  // The escaped values hold no markup of their own.
  size_t mime_end = item.find("</mimetype>\n", at);
  // "<mimetype>" is 10 characters long, so its value starts at at + 10. This element has no CDATA
  // section, so it is checked by its bounds and not with cdata.
  if (mime_end == std::string::npos || item.substr(at, 10) != "<mimetype>") abort();
  if (item.substr(at + 10, mime_end - at - 10).find_first_of("<>") != std::string::npos) abort();
  write_file_record_nvdoc(out, d);

  url_http* parent = new_url_from_text_http("http://p.example/");
  nvlink* l = new_nvlink(parent);
  set_url_nvlink(l, "http://h.example/q");
  set_text_nvlink(l, text.c_str());
  // The copy is made before the add, so the document has to recognise a duplicate by content and
  // not by address.
  nvlink* copy = copy_nvlink(l);
  if (add_link_nvdoc(d, l) != 1) abort();
  // The refused copy is still ours to free. The accepted link is not freed here; it stays usable
  // below while the document lives.
  if (add_link_nvdoc(d, copy) != 0) abort();
  free_nvlink(copy);
  write_link_form_nvlink(out, l);
  std::string form(out->buf, out->len);
  at = 7;
  cdata(form, at, "<parenturl><![CDATA[", "</parenturl>\n");
  if (cdata(form, at, "<url><![CDATA[", "</url>\n") != "http://h.example/q") abort();
  if (cdata(form, at, "<text><![CDATA[", "</text>\n") != text) abort();
  if (form.substr(at) != "</link>") abort();
  nvdoc* c = copy_nvdoc(d);
  // The raw field holds the whole input, so a copy that stopped at a NUL would come out shorter
  // and abort.
  if (get_field_len_nvdoc(c, "raw") != input.size()) abort();
  free_nvdoc(c);
  free_nvdoc(d);
  // The parent URL is freed after the document, whose link was made with it.
  free_url_http(parent);
  free_d_string(out);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  uint8_t selector = data[0];
  // The selector byte is dropped before use, so a one-byte input reaches its case with empty data.
  data++;
  size--;
  switch (fuzz::pick(selector, 3)) {
    case 0:
      read_rule(data, size, fuzz::regular_file(selector));
      break;
    case 1:
      find_charsets(std::string((const char*)data, size));
      break;
    default:
      write_forms(std::string((const char*)data, size));
      break;
  }
  return 0;
}

void fuzz_seeds(std::vector<std::string>& out) {
  nvcrawler_filter_rule* r = new_nvcrawler_filter_rule();
  set_type_nvcrawler_filter_rule(r, FILTER_RULE_CATEGORY);
  set_role_nvcrawler_filter_rule(r, FILTER_ROLE_RESTRICTED);
  set_string_nvcrawler_filter_rule(r, "sport;news");
  add_attribute_nvcrawler_filter_rule(r, "project", "p");
  add_attribute_nvcrawler_filter_rule(r, "filename", "m.bin");
  fuzz::add_seed(out, 0, stored(r));
  fuzz::add_seed(out, 0x80, stored(r));
  // A rule just reset is stored as well, which gives the reader a seed with nothing set.
  reset_nvcrawler_filter_rule(r);
  fuzz::add_seed(out, 0x80, stored(r));
  nvcrawler_filter_rule* a = link_form_nvcrawler_filter_rule(r);
  set_string_nvcrawler_filter_rule(r, "http://a.example/");
  set_type_nvcrawler_filter_rule(r, FILTER_RULE_STRING);
  nvcrawler_filter_rule* b = link_form_nvcrawler_filter_rule(r);
  fuzz::add_seed(out, 0x80, stored(b));
  free_nvcrawler_filter_rule(a);
  free_nvcrawler_filter_rule(b);
  free_nvcrawler_filter_rule(r);
  // Here the header and the page name different charsets; the next two seeds have it only in a
  // meta content attribute, and only in an XML declaration behind an empty type.
  fuzz::add_seed(out, 1, "text/html; charset=UTF-8\n<meta charset=\"koi8-r\">");
  fuzz::add_seed(out, 1, "text/html\n<html><head><meta http-equiv=x content=\"text/html; charset=latin1\"><body>");
  fuzz::add_seed(out, 1, "\n<?xml version=\"1.0\" encoding='utf-8'?><rss/>");
  // The text carries an end mark and a false closing tag, so the link form is only right if both
  // come back as plain text.
  fuzz::add_seed(out, 2, "a]]>b</text><url><![CDATA[http://x/]]></url>");
  // The explicit length of 9 keeps the bytes after the NUL. The text fields then get "]]]>" and
  // the raw field all nine bytes.
  fuzz::add_seed(out, 2, std::string("]]]>\0<x>&", 9));
}
