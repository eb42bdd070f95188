// Small hand-made PDF files for the PDF filter's tests and fuzz seeds:
// objects numbered from 1, a cross-reference section with computed offsets,
// a trailer and "startxref".
#pragma once
#include <stdio.h>
#include <zlib.h>

#include <string>
#include <vector>

namespace pdf_fixture {

struct options {
  uint32_t root = 1;
  std::string trailer_extra;  // more trailer keys
  long startxref_shift = 0;   // added to the stated "startxref" value
  bool eof = true;
  std::string header = "%PDF-1.4\n";
};

// The file of objects 1..n; *offsets (when given) gets each object's offset.
inline std::string file(const std::vector<std::string>& objects, const options& o = {},
                        std::vector<size_t>* offsets = nullptr) {
  std::string pdf = o.header, xref = "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (size_t k = 0; k < objects.size(); k++) {
    char entry[24];
    snprintf(entry, sizeof entry, "%010zu 00000 n \n", pdf.size());
    if (offsets) offsets->push_back(pdf.size());
    xref += entry;
    pdf += std::to_string(k + 1) + " 0 obj\n" + objects[k] + "\nendobj\n";
  }
  const size_t at = pdf.size();
  pdf += xref + "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root " + std::to_string(o.root) +
         " 0 R" + o.trailer_extra + " >>\nstartxref\n" + std::to_string((long)at + o.startxref_shift) + "\n";
  if (o.eof) pdf += "%%EOF\n";
  return pdf;
}

// A stream object with its dictionary keys.
inline std::string stream(const std::string& data, const std::string& keys = "") {
  return "<< /Length " + std::to_string(data.size()) + keys + " >>\nstream\n" + data + "\nendstream";
}

inline std::string deflate(const std::string& data, int flush_every = 0) {
  z_stream z = {};
  deflateInit(&z, 6);
  std::string out(data.size() * 2 + 64, '\0');
  z.next_out = (Bytef*)out.data();
  z.avail_out = (uInt)out.size();
  size_t pos = 0;
  while (pos < data.size()) {
    const size_t n = flush_every ? std::min<size_t>(flush_every, data.size() - pos) : data.size() - pos;
    z.next_in = (Bytef*)data.data() + pos;
    z.avail_in = (uInt)n;
    pos += n;
    deflate(&z, pos < data.size() ? Z_FULL_FLUSH : Z_FINISH);
  }
  if (data.empty()) deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// Catalog 1, page tree 2, the pages 3.. (each with its content stream after it),
// font 100 -> object (last): Helvetica.
inline std::string pages(const std::vector<std::string>& contents, const std::string& font = "/Helvetica",
                         const std::string& content_keys = "") {
  std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>", ""};
  const size_t font_number = 3 + contents.size() * 2;
  std::string kids;
  for (size_t k = 0; k < contents.size(); k++) {
    const size_t page = 3 + k * 2;
    kids += std::to_string(page) + " 0 R ";
    objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 " +
                      std::to_string(font_number) + " 0 R >> >> /Contents " + std::to_string(page + 1) + " 0 R >>");
    objects.push_back(stream(contents[k], content_keys));
  }
  objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(contents.size()) + " >>";
  objects.push_back("<< /Type /Font /Subtype /Type1 /BaseFont " + font + " >>");
  return file(objects);
}

inline std::string page(const std::string& content) { return pages({content}); }

}  // namespace pdf_fixture
