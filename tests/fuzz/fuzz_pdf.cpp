// The PDF filter over any bytes: whatever the file, the conversion ends with
// partial or empty text whose length is the result, and the text is
// terminated where its length says.
#include <stdlib.h>

#include "harness.h"
#include "pdf_fixture.h"
#include "filters/pdf/pdf_to_text.h"
#include "base/dstring/d_string.h"

void fuzz_seeds(std::vector<std::string>& out) {
  using namespace pdf_fixture;
  out.push_back(page("BT /F1 12 Tf 72 700 Td (Hello PDF world) Tj ET"));
  out.push_back(pages({"BT /Helvetica 10 Tf 100 700 Td [(Hel) -3000 (lo) 20 <414243>] TJ 14 TL T* (x) ' ET",
                       "q 1 0 0 1 50 50 cm BT /F1 0.5 Tf 0 -14 TD (a\\)b\\101) Tj 1 2 (c) \" ET Q"}));
  out.push_back(pages({deflate("BT /F1 9 Tf 2 0 0 2 10 20 Tm (flate) Tj ET")}, "/Times-Roman", " /Filter /FlateDecode"));
  out.push_back(file({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R 2 0 R] >>",
                      "<< /Type /Page /Parent 2 0 R /Resources << /Font 5 0 R >> /Contents [4 0 R] >>",
                      stream("BT /F2 10 Tf (x) Tj ET"), "<< /F2 6 0 R >>",
                      "<< /Subtype /TrueType /FirstChar 32 /LastChar 126 /Widths 7 0 R >>", "[ 250 300 500.5 ]"}));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool started = [] {
    fuzz::quiet_errors();
    // Streams may decode to 256 MiB by design; zeroing that much per input would
    // starve the fuzzer, so growth past 16 MiB takes the no-memory path.
    fuzz::set_refused_above(16u << 20);
    return true;
  }();
  (void)started;
  d_string* text = new_d_string(16);
  const uint32_t n = convert_pdf_to_text(text, (const char*)data, (uint32_t)size);
  if (n != text->len || text->len >= text->capacity || text->buf[text->len] != 0) abort();
  free_d_string(text);
  return 0;
}
