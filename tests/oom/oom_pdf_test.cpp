// Allocation failures in the PDF filter: at every failure point a conversion
// that lost an allocation is dropped, and nothing stays allocated; one that
// lost none gives the whole text.
#include <gtest/gtest.h>

#include <string>

#include "oom_sweep.h"
#include "pdf_fixture.h"
#include "filters/pdf/pdf_filters.h"
#include "filters/pdf/pdf_inflate.h"
#include "filters/pdf/pdf_to_text.h"
#include "memory/mem/mem.h"
#include "base/dstring/d_string.h"

namespace {

using oom::sweep;

// Runs convert over the bytes; null when an allocation failed on the way.
void* converted(const std::string& pdf) {
  const uint64_t failed = failed_allocations_mem();
  d_string* out = new_d_string(4);
  if (!out) return nullptr;
  convert_pdf_to_text(out, pdf.data(), (uint32_t)pdf.size());
  if (failed_allocations_mem() != failed) {
    free_d_string(out);
    return nullptr;
  }
  return out;
}

TEST(OutOfMemory, PdfConversion) {
  static const std::string pdf = pdf_fixture::pages(
      {"BT /F1 12 Tf 72 700 Td (Hello PDF world) Tj 0 -14 TD (second line) Tj ET",
       "q 1 0 0 1 10 10 cm BT /F1 10 Tf 300 700 Td [(right) -4000 (far)] TJ ET Q BT 72 700 Td (left) Tj ET"});
  static const std::string flate =
      pdf_fixture::pages({pdf_fixture::deflate("BT /F1 12 Tf 72 700 Td (packed text) Tj ET")}, "/Courier",
                         " /Filter [/FlateDecode]");
  // Fonts from the page tree, one re-encoded by its /Differences, one whose
  // codes give no text (each named in a warning).
  static const std::string fonts = pdf_fixture::file(
      {"<< /Type /Catalog /Pages 2 0 R >>",
       "<< /Type /Pages /Kids [3 0 R] /Count 1 /Resources << /Font << /F1 5 0 R /F2 6 0 R >> >> >>",
       "<< /Type /Page /Parent 2 0 R /Contents 4 0 R >>",
       pdf_fixture::stream("BT /F1 12 Tf 0 1 -1 0 100 72 Tm (\\002nd \\003ow) Tj /F2 12 Tf [<0102>] TJ ET"),
       "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman /Encoding 7 0 R >>",
       "<< /Type /Font /Subtype /TrueType /BaseFont /AAAAAA+Serif /FirstChar 0 /LastChar 2 /Widths [0 500 500] "
       "/ToUnicode 7 0 R >>",
       "<< /Type /Encoding /Differences [2 /fi /fl /g7] >>"});
  testing::internal::CaptureStderr();
  for (const std::string* one : {&pdf, &flate, &fonts})
    sweep("convert_pdf_to_text", {[one]() -> void* { return converted(*one); },
                                  [](void* p) { return std::string(((d_string*)p)->buf, ((d_string*)p)->len); },
                                  [](void* p) { free_d_string((d_string*)p); }});
  testing::internal::GetCapturedStderr();
}

TEST(OutOfMemory, PdfInflate) {
  static const std::string packed = pdf_fixture::deflate(std::string(100000, 'x') + "end");
  sweep("inflate_gzip_d_string", {[]() -> void* {
                                    const uint64_t failed = failed_allocations_mem();
                                    d_string* out = new_d_string(4);
                                    if (!out) return nullptr;
                                    inflate_gzip_d_string(out, packed.data(), packed.size());
                                    if (failed_allocations_mem() != failed) {
                                      free_d_string(out);
                                      return nullptr;
                                    }
                                    return out;
                                  },
                                  [](void* p) { return std::string(((d_string*)p)->buf, ((d_string*)p)->len); },
                                  [](void* p) { free_d_string((d_string*)p); }});
}

}  // namespace
