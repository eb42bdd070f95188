// The PDF stream decoders and the inflate helpers over any bytes. The
// selector byte picks the decoder: 0 Flate, 1 LZW, 2 ASCII85, 3 ASCIIHex,
// 4 run-length, 5 a filter chain named by the input's first line, 6 the zlib
// helper, 7 the gzip helper. Every output is terminated at its length and
// never longer than the stream limit.
#include <stdlib.h>
#include <string.h>

#include "harness.h"
#include "pdf_fixture.h"
#include "filters/pdf/pdf_filters.h"
#include "filters/pdf/pdf_inflate.h"
#include "filters/pdf/pdf_page.h"
#include "base/dstring/d_string.h"

void fuzz_seeds(std::vector<std::string>& out) {
  const std::string text = "BT /F1 12 Tf 72 700 Td (Hello) Tj ET\n";
  const std::string packed = pdf_fixture::deflate(text + text + text, 40);
  out.push_back(std::string(1, 0) + packed);
  out.push_back(std::string(1, 1) + std::string("\x80\x0b\x60\x50\x22\x0c\x0c\x85\x01", 9));
  out.push_back(std::string(1, 2) + "87cUR87cUR z 87c~>\n");
  out.push_back(std::string(1, 3) + "48656c6C6F 414>");
  out.push_back(std::string(1, 4) + std::string("\x02" "abc\xfex\x80", 7));
  out.push_back(std::string(1, 5) + "[/AHx /RL]\n" + "02616263FE7880>");
  out.push_back(std::string(1, 6) + packed);
  out.push_back(std::string(1, 7) + packed);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  static bool started = [] {
    fuzz::quiet_errors();
    // Streams may decode to 256 MiB by design; zeroing that much per input would
    // starve the fuzzer, so growth past 16 MiB takes the no-memory path.
    fuzz::set_refused_above(16u << 20);
    return true;
  }();
  (void)started;
  static pdf_page* page = new_pdf_page();
  const uint8_t* in = data + 1;
  const uint64_t n = size - 1;
  d_string* const out0 = page->decoded;
  uint64_t got = 0;
  switch (data[0] & 7) {
    case 0: got = decode_flate_pdf(out0, in, n, page->window); break;
    case 1: got = decode_lzw_pdf(out0, in, n); break;
    case 2: got = decode_ascii85_pdf(out0, in, n); break;
    case 3: got = decode_ascii_hex_pdf(out0, in, n); break;
    case 4: got = decode_run_length_pdf(out0, in, n); break;
    case 5: {
      const uint8_t* line = (const uint8_t*)memchr(in, '\n', n);
      const uint64_t spec = line ? (uint64_t)(line - in) : n;
      const uint64_t rest = line ? n - spec - 1 : 0;
      got = decode_stream_pdf_page(page, (const char*)in, spec, line ? line + 1 : in + n, rest);
      break;
    }
    case 6: {
      d_string* s = new_d_string(4);
      got = inflate_zlib_d_string(s, in, n);
      if (got != s->len || (got && s->buf[got] != 0)) abort();
      free_d_string(s);
      return 0;
    }
    default: {
      d_string* s = new_d_string(4);
      got = inflate_gzip_d_string(s, in, n);
      if (got != s->len || (got && s->buf[got] != 0)) abort();
      free_d_string(s);
      return 0;
    }
  }
  // A chain leaves its output in the page's decoded buffer, whichever that is now.
  const d_string* out = page->decoded;
  if (got > PDF_STREAM_LIMIT || got != out->len || out->buf[got] != 0) abort();
  return 0;
}
