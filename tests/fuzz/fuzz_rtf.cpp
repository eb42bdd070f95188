// The RTF filter over any bytes: the output never grows past the input, holds
// none of the bytes the filter drops, and a failure leaves it empty.
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "harness.h"
#include "qbfilter/rtf/rtf_to_text.h"
#include "qbstd/dstring/d_string.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  // An exact copy, so that a read past the length is seen.
  std::vector<char> bytes(data, data + size);
  d_string* out = new_d_string(16);
  uint32_t n = convert_rtf_to_text(out, bytes.data(), (uint32_t)size);
  if (n != out->len || n > size || out->buf[n] != 0) abort();
  for (uint32_t i = 0; i < n; i++) {
    uint8_t c = (uint8_t)out->buf[i];
    if (c == 0 || c == 7 || c == 8 || c == 11 || c == 12) abort();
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
}
