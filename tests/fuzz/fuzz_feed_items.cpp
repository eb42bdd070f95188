// The bytes as a fetched feed through the feed reader, and as a page for the
// duplicate detector's normalised text and digest. Every item document holds
// the whole feed in "raw", its serialized item (with its XML declaration) in
// "body", type 4 and the flags that let links be extracted once; anything
// else passes through as one copy of the feed.
#include <string.h>

#include "harness.h"
#include "crawler/content/dup_detector.h"
#include "crawler/content/feed_items.h"
#include "crawler/document/nvdoc.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"

namespace {

const uint32_t TYPES[] = {NVDOC_TYPE_RSS, NVDOC_TYPE_ATOM, NVDOC_TYPE_XML, NVDOC_TYPE_TEXT_XML, NVDOC_TYPE_HTML,
                          NVDOC_TYPE_TEXT};

std::string field(nvdoc* d, const char* name) {
  const char* v = get_field_nvdoc(d, name);
  return v ? std::string(v, get_field_len_nvdoc(d, name)) : std::string();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 200000) return 0;
  fuzz::quiet_errors();
  const uint32_t type = TYPES[fuzz::pick(data[0], sizeof TYPES / sizeof TYPES[0])];
  const std::string raw((const char*)data + 1, size - 1);
  nvdoc* feed = new_nvdoc();
  set_url_nvdoc(feed, "http://feeds.example/f.xml");
  set_type_nvdoc(feed, type);
  set_field_nvdoc(feed, "raw", raw.data(), raw.size());
  ptr_array* out = new_ptr_array(4);
  const uint64_t n = feed_items_processor(out, feed, nullptr);
  for (uint64_t i = 0; i < n; i++) {
    nvdoc* d = (nvdoc*)get_ptr_array(out, (uint32_t)i);
    if (!d || field(d, "raw") != raw) abort();
    if (get_field_nvdoc(d, "body")) {
      const char* source = get_link_source_field_nvdoc(d);
      if (i == 0 ? !source || strcmp(source, "raw") != 0 : get_skip_link_extraction_nvdoc(d) != 1) abort();
      if (get_type_nvdoc(d) != NVDOC_TYPE_XML) abort();
      const std::string body = field(d, "body");
      if (body.compare(0, 5, "<?xml") != 0) abort();
    } else if (n != 1 || strcmp(get_url_nvdoc(d), "http://feeds.example/f.xml") != 0 || get_type_nvdoc(d) != type) {
      abort();
    }
  }
  d_string* text = new_d_string(64);
  uint8_t digest[16];
  digest_text_nvdoc(text, feed);
  if (!body_digest_nvdoc(feed, digest)) abort();
  for (uint64_t i = 0; i < n; i++) free_nvdoc((nvdoc*)get_ptr_array(out, (uint32_t)i));
  free_array(out);
  free_d_string(text);
  free_nvdoc(feed);
  return 0;
}

void fuzz_seeds(std::vector<std::string>& out) {
  out.push_back(std::string(1, 0) +
                "<?xml version=\"1.0\"?><rss version=\"2.0\"><channel><title>T</title>"
                "<item><title>One</title><link>http://a.example/1</link></item>"
                "<item><link><![CDATA[http://a.example/2]]></link><description>&lt;b&gt;x</description></item>"
                "</channel></rss>");
  out.push_back(std::string(1, 1) +
                "<feed xmlns=\"http://www.w3.org/2005/Atom\"><entry><link href=\"http://b/1\"/><link>x</link>"
                "<content type=\"html\">a &amp; b</content></entry><entry/></feed>");
  out.push_back(std::string(1, 2) + "<feed><entry><link href=\"http://c/\"/></entry></feed>");
  out.push_back(std::string(1, 4) + "<html><style>p{}</style><p>a b</p><img src=x></html>");
  // Item documents made by the reader are feeds of their own kind.
  nvdoc* feed = new_nvdoc();
  const std::string rss = "<rss><item><title>A</title><link>http://d/1</link></item></rss>";
  set_type_nvdoc(feed, NVDOC_TYPE_RSS);
  set_field_nvdoc(feed, "raw", rss.data(), rss.size());
  ptr_array* items = new_ptr_array(2);
  const uint64_t n = feed_items_processor(items, feed, nullptr);
  for (uint64_t i = 0; i < n; i++) {
    nvdoc* d = (nvdoc*)get_ptr_array(items, (uint32_t)i);
    out.push_back(std::string(1, 2) + field(d, "body"));
    free_nvdoc(d);
  }
  free_array(items);
  free_nvdoc(feed);
}
