// The RTF filter over any bytes: the output is valid UTF-8 of at most three
// bytes per input byte, holds none of the bytes the filter drops, and a
// failure leaves it empty.
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "harness.h"
#include "filters/rtf/rtf_to_text.h"
#include "base/dstring/d_string.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  // An exact copy, so that a read past the length is seen.
  std::vector<char> bytes(data, data + size);
  d_string* out = new_d_string(16);
  uint32_t n = convert_rtf_to_text(out, bytes.data(), (uint32_t)size);
  if (n != out->len || n > 3 * (uint64_t)size || out->buf[n] != 0) abort();
  const uint8_t* b = (const uint8_t*)out->buf;
  for (uint32_t i = 0; i < n;) {
    const uint8_t c = b[i];
    if (c == 0 || c == 7 || c == 8 || c == 11 || c == 12) abort();
    // A lead byte and its continuation bytes; no surrogate, nothing above U+10FFFF.
    const uint32_t k = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
    if (k == 0 || i + k > n || (k == 2 && c < 0xC2)) abort();
    uint32_t v = k == 1 ? c : c & (0x7F >> k);
    for (uint32_t j = 1; j < k; j++) {
      if ((b[i + j] & 0xC0) != 0x80) abort();
      v = v << 6 | (b[i + j] & 0x3F);
    }
    if ((k == 3 && (v < 0x800 || (v >= 0xD800 && v < 0xE000))) || (k == 4 && (v < 0x10000 || v > 0x10FFFF))) abort();
    i += k;
  }
  free_d_string(out);
  return 0;
}

void fuzz_seeds(std::vector<std::string>& out) {
  out.push_back("{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\froman Times;}}{\\colortbl;\\red0\\green0\\blue0;}"
                "{\\info{\\title T}}\\pard\\plain\\f0\\fs24 Hello {\\b bold} w\\'e9rld\\par"
                "caf\\u233? {\\*\\unknown x}{\\pict\\bin4 {}\\\\}\\tab end\\ldblquote q\\rdblquote}");
  out.push_back("{\\rtf1 \\li-720\\qc\\sbkpage\\pgnucrm\\paperw12240 {\\header H}{\\footnote F}x\\\n\\{\\}}");
  out.push_back(std::string(200, '{') + "x" + std::string(200, '}'));
  out.push_back("{\\rtf1 \\" + std::string(40, 'w') + "123456789012345678901234567890 x}");
  out.push_back("{\\rtf1 \\'e");
  out.push_back("{\\rtf1 \\u8?\\u7?\\u11?\\u12?\\u0?x}");
  out.push_back("{\\rtf1\\ansi\\ansicpg1250\\uc2 \\'b3\\'80 x\\u-10179??\\u-8704??{\\uc0\\u233}\\u322\\'b3}");
}
