// Pages from outside through the link extractors. The first byte picks the
// extractor: HTML without and with the script scan, plain text, feed, Flash
// (bit 7 serves the movie as a ".exe" projector instead of a ".swf"); the rest
// is the page. Extraction must stay inside the page's bytes and give the same
// links on a second run; every link has a URL.
#include <string.h>
#include <zlib.h>

#include "harness.h"
#include "crawler/extract/html_links.h"
#include "crawler/extract/link_extractors.h"
#include "crawler/document/nvdoc.h"

namespace {

std::string extract(uint32_t kind, bool projector, const uint8_t* data, size_t size) {
  nvdoc* doc = new_nvdoc();
  set_url_nvdoc(doc, kind == 4 ? (projector ? "http://e.org/player.exe" : "http://e.org/m.swf") : "http://e.org/d/p.html");
  set_field_nvdoc(doc, "raw", data, size);
  set_link_source_field_nvdoc(doc, "raw");
  switch (kind) {
    case 0: extract_html_links(doc, 0); break;
    case 1: extract_html_links(doc, 1); break;
    case 2: extract_text_links(doc, nullptr); break;
    case 3: extract_feed_links(doc, nullptr); break;
    default: extract_swf_links(doc, nullptr); break;
  }
  std::string all;
  for (uint64_t i = 0; i < doc->link_count; i++) {
    nvlink* l = get_link_nvdoc(doc, i);
    if (!l || !l->url) abort();
    all += std::string(get_url_nvlink(l)) + '\n' + get_text_nvlink(l) + '\n';
  }
  free_nvdoc(doc);
  return all;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  fuzz::quiet_errors();
  build_html_entity_table();
  const uint32_t kind = fuzz::pick(data[0], 5);
  const bool projector = fuzz::regular_file(data[0]);
  // The page in a buffer of its own size, so that any read past it is seen.
  std::vector<uint8_t> page(data + 1, data + size);
  const std::string first = extract(kind, projector, page.data(), page.size());
  if (extract(kind, projector, page.data(), page.size()) != first) abort();
  return 0;
}

void fuzz_seeds(std::vector<std::string>& out) {
  const std::string html =
      "<!DOCTYPE html><html><base href='http://b.org/'><A HREF='x.html'>Next <b>page</b></A>"
      "<a href=\"q?a=1&amp;b=&#8364;\">q</a><img src=i.png/><script src=s.js>var u = 'p.htm';</script>"
      "<!-- <a href=no> --><style>a{}</style><meta http-equiv=\"refresh\" content=\"0; url=n.htm\">"
      "<div onclick=\"go('Page.PHP')\">d</div><command icon=c.png><a data-href=x.htm>";
  fuzz::add_seed(out, 0, html);
  fuzz::add_seed(out, 1, html);
  fuzz::add_seed(out, 2, "see http://a.org/x, HTTP://a.org/y\tmailto:me@a.org ftp://f.org/");
  fuzz::add_seed(out, 3, "<rss><channel><item><link><![CDATA[http://a.org/1]]></link>"
                         "<enclosure url='http://a.org/e'/><guid>http://a.org/g</guid></item></channel></rss>");
  fuzz::add_seed(out, 3, "<feed><entry><link href='http://a.org/2'/><content src='http://a.org/c'/></entry></feed>");
  std::string body = std::string(16, ' ') + "http://m.org/a\\b.htm\"" + std::string(16, ' ');
  std::string rest = std::string("\0\0\x18\x01\0", 5);
  const uint16_t header = (uint16_t)(12 << 6 | 63);
  const uint32_t n = (uint32_t)body.size();
  rest += std::string{(char)(header & 255), (char)(header >> 8), (char)n, (char)(n >> 8), (char)(n >> 16),
                      (char)(n >> 24)} + body;
  const uint32_t length = (uint32_t)(8 + rest.size());
  const std::string sizes = {(char)length, (char)(length >> 8), (char)(length >> 16), (char)(length >> 24)};
  fuzz::add_seed(out, 4, "FWS\x09" + sizes + rest);
  uLongf packed_size = compressBound(rest.size());
  std::string packed(packed_size, '\0');
  compress((Bytef*)packed.data(), &packed_size, (const Bytef*)rest.data(), rest.size());
  packed.resize(packed_size);
  fuzz::add_seed(out, 4, "CWS\x09" + sizes + packed);
  // add_seed gives both selector forms: the movie inside a projector too.
  fuzz::add_seed(out, 4, std::string(20, 'P') + "FWS\x09" + sizes + rest + "12345678");
}
