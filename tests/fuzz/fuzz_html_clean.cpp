// The HTML cleaner over any bytes, and the character-reference decoder at every
// position of them. The selector byte picks the cleaner's settings: bits 0-1
// the output limit (none, 1, 7 or 40 bytes), bit 2 UTF-8 references, bit 3 the
// period before block breaks, bit 4 META values kept, bit 5 no scratch pool,
// bit 6 no option table.
//
// Whatever the bytes, the output is terminated where its length says, holds no
// NUL, and is never longer than the text (no step writes more bytes than it
// consumes); every reference span stays inside the text.
#include <stdlib.h>
#include <string.h>

#include "harness.h"
#include "filters/html_clean/html_clean.h"
#include "filters/html_clean/html_entity.h"
#include "automata/fsobject/fso_scratch_pool.h"
#include "base/dstring/d_string.h"
#include "unicode/html/html_text_options.h"

namespace {

constexpr uint32_t LIMITS[] = {0, 1, 7, 40};

void check(bool ok) {
  if (!ok) abort();
}

}  // namespace

void fuzz_seeds(std::vector<std::string>& out) {
  const char* const pages[] = {
      "<html><head><title>T</title><meta name=\"keywords\" content=\"k1, k2 &amp; k3\">"
      "<META NAME=\"description\" CONTENT=\"a &eacute; b\"></head>\n<body><p>One.</p><p>Two</p>\n"
      "<td class=x>a</td><br/><BlockQuote>q</BlockQuote></body></html>",
      "a<script>x<y</script>b<STYLE>p</STYLE>z<!-- note -->c<!--->d<Script>e</Script>",
      "x &amp; y &lt;z&gt; &#65;&#x42; &nbsp; &euro; &notin &notin; &sup1 &#4294967361; &#x200000; a&b &",
      "hello world foo\r\nbar\n\nbaz <a href=x>link</a> <span>s</span> a < b <\\b>b</b> <b>c",
      "<meta name=\"keywords\" content=\"a>b\">rest <MEta name=keywords content=\"v\"> <metadata keyword Contnet=\"m\"",
  };
  for (const char* page : pages)
    for (uint32_t k = 0; k < 64; k += 13) out.push_back(std::string(1, (char)k) + page);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  static bool started = [] {
    fuzz::quiet_errors();
    return true;
  }();
  (void)started;
  static uint8_t* options = new_html_text_options();
  static fso_scratch_pool* pool = new_fso_scratch_pool();
  const uint8_t selector = data[0];
  std::string text = fuzz::text_of(data + 1, size - 1);
  const size_t text_length = strlen(text.c_str());

  d_string* out = new_d_string(16);
  clean_html_text_with_flags(out, text.c_str(), 1, selector & 0x40 ? nullptr : options, selector & 0x10,
                             selector & 0x20 ? nullptr : pool, LIMITS[selector & 3], selector & 4, selector & 8);
  check(out->len < out->capacity && out->buf[out->len] == 0);
  check(strlen(out->buf) == out->len);
  check(out->len <= text_length);
  free_d_string(out);

  d_string* work = new_d_string(8);
  for (size_t at = 0; at < text_length; at++) {
    uint32_t span = 0;
    int32_t r = decode_html_entity_with_mode(work, text.c_str() + at, &span, options, (int32_t)(at & 1));
    check(span >= 1 && span <= text_length - at);
    check(r == 1 || (span == 1 && work->len == 1 && work->buf[0] == text[at]));
  }
  free_d_string(work);
  return 0;
}
