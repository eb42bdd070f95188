// The allocation-failure sweep (oom_sweep.h) over link extraction: an HTML
// page with and without the script scan, a text page, a feed and a compressed
// Flash movie. A run that met a refused allocation must end quietly with
// nothing left allocated; a run without one must give the links (URLs and
// texts) of a run that met no failure.
#include <zlib.h>

#include "oom_sweep.h"
#include "crawler/extract/html_links.h"
#include "crawler/extract/link_extractors.h"
#include "crawler/document/nvdoc.h"
#include "unicode/xml/xml_libxml2.h"

using namespace oom;

namespace {

// Mixes the forms a link can take: a base address, an upper-case attribute, entities in a query, a
// nested tag in the link text, unquoted values, script strings, a refresh and a click handler.
const char HTML[] =
    "<html><base href='http://b.org/d/'><a HREF=\"x.htm?a=1&amp;b=&#233;\">Next <b>page</b></a>"
    "<img src=i.png><script src=s.js>var u = 'p.htm'; var v = \"http://abs.org/q\";</script>"
    "<meta http-equiv=\"refresh\" content=\"0; url=n.htm\"><div onclick=\"go('Page.php')\">d</div>";

// Builds a movie whose first 8 bytes stay plain and whose remainder is zlib data. The address sits
// between two runs of 20 spaces, so the body is 60 bytes.
std::string packed_movie() {
  std::string body = std::string(20, ' ') + "http://m.org/a\\b.htm" + std::string(20, ' ');
  // The explicit length 5 keeps the zero bytes, which would otherwise end the string. In the tag
  // bytes 63 and 3, the low six bits are all set, which announces the four-byte length added next.
  std::string rest = std::string("\0\0\x18\x01\0", 5) + std::string{(char)63, 3} ;
  const uint32_t n = (uint32_t)body.size();
  rest += std::string{(char)n, (char)(n >> 8), (char)(n >> 16), (char)(n >> 24)} + body;
  // Counts the uncompressed size with the head: 8 + (5 + 2 + 4 + 60) = 79.
  const uint32_t length = (uint32_t)(8 + rest.size());
  std::string head = {'C', 'W', 'S', 9, (char)length, (char)(length >> 8), (char)(length >> 16), (char)(length >> 24)};
  uLongf size = compressBound(rest.size());
  std::string packed(size, '\0');
  compress((Bytef*)packed.data(), &size, (const Bytef*)rest.data(), rest.size());
  // compress has replaced the upper bound in size with the real length, so the unused tail is cut
  // off.
  packed.resize(size);
  return head + packed;
}

using extractor = int32_t (*)(nvdoc*);

// Captures the bytes and the URL by value, so the loader stays valid after temporary arguments
// such as packed_movie() are gone.
loader extraction(const std::string& bytes, const char* url, extractor run) {
  return {[bytes, url, run]() -> void* {
            nvdoc* doc = new_nvdoc();
            if (!doc) return nullptr;
            // Taken after the document exists, so only refusals while filling it and extracting
            // count.
            const uint64_t before = counting_hooks::refused;
            set_url_nvdoc(doc, url);
            set_field_nvdoc(doc, "raw", bytes.data(), bytes.size());
            set_link_source_field_nvdoc(doc, "raw");
            run(doc);
            // The extractor's return value is not consulted. A refusal may leave a shorter link
            // list, so the counter decides, and the partial document is freed and reported as a
            // failed load.
            if (counting_hooks::refused != before) {
              free_nvdoc(doc);
              return nullptr;
            }
            return doc;
          },
          [](void* p) {
            nvdoc* doc = (nvdoc*)p;
            std::string all;
            for (uint64_t i = 0; i < doc->link_count; i++)
              all += std::string(get_link_url_nvdoc(doc, i)) + " " + get_text_nvlink(get_link_nvdoc(doc, i)) + "\n";
            return all;
          },
          [](void* p) { free_nvdoc((nvdoc*)p); }};
}

TEST(OutOfMemory, LinkExtraction) {
  // The entity table and the XML library are set up before the first sweep, so that their setup is
  // not part of any load.
  ASSERT_EQ(build_html_entity_table(), 1);
  init_xml_library();
  EXPECT_GT(sweep("extract_html_links", extraction(HTML, "http://e.org/p.html",
                                                   [](nvdoc* d) { return extract_html_links(d, 0); })),
            10u);
  EXPECT_GT(sweep("extract_html_links with the script scan",
                  extraction(HTML, "http://e.org/p.html", [](nvdoc* d) { return extract_html_links(d, 1); })),
            10u);
  // The first address comes twice, and commas follow two of the addresses, so the text scan has to
  // deal with both.
  EXPECT_GT(sweep("extract_text_links", extraction("a http://t.org/1, b https://t.org/2 http://t.org/1,",
                                                   "http://e.org/t.txt",
                                                   [](nvdoc* d) { return extract_text_links(d, nullptr); })),
            5u);
  EXPECT_GT(sweep("extract_feed_links",
                  extraction("<rss><item><link><![CDATA[http://f.org/1]]></link><enclosure url='http://f.org/e'/>"
                             "</item></rss>",
                             "http://e.org/f.xml", [](nvdoc* d) { return extract_feed_links(d, nullptr); })),
            5u);
  EXPECT_GT(sweep("extract_swf_links", extraction(packed_movie(), "http://e.org/m.swf",
                                                  [](nvdoc* d) { return extract_swf_links(d, nullptr); })),
            5u);
}

}  // namespace
