// The PDF filter beside poppler, in pages/s, and the gzip body decoder beside
// a plain zlib loop, in MB/s:
// - convert_pdf_to_text over man pages set by groff, converted by ghostscript's
//   ps2pdf and rewritten with classic cross-reference tables by qpdf, beside
//   poppler's C++ library (load from memory, page::text() per page);
// - inflate_gzip_d_string on 100 MB of gzip data beside inflate() into a buffer
//   sized in advance.
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>
#include <zlib.h>

#include <memory>
#include <poppler-document.h>
#include <poppler-page.h>
#include <string>
#include <vector>

#include "filters/pdf/pdf_inflate.h"
#include "filters/pdf/pdf_to_text.h"
#include "base/dstring/d_string.h"

namespace {

std::string read_file(const std::string& path) {
  std::string s;
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return s;
  char buf[1 << 16];
  for (size_t n; (n = fread(buf, 1, sizeof buf, f)) > 0;) s.append(buf, n);
  fclose(f);
  return s;
}

struct pdf_file {
  std::string bytes;
  int pages;
};

// The man pages, each made into a PDF once per run.
const std::vector<pdf_file>& fixtures() {
  static std::vector<pdf_file> files = [] {
    std::vector<pdf_file> out;
    const std::string dir = "/tmp/rvqb_pdf_bench_" + std::to_string(getpid());
    if (system(("mkdir -p " + dir).c_str()) != 0) return out;
    const char* const pages[] = {"gzip", "tar", "cp", "find", "grep", "sed", "ls", "ssh", "curl", "git"};
    for (const char* name : pages) {
      const std::string src = "/usr/share/man/man1/" + std::string(name) + ".1.gz";
      const std::string cmd = "cd " + dir + " && test -f " + src + " && zcat " + src +
                              " | groff -man -Tps > p.ps 2>/dev/null && ps2pdf p.ps p0.pdf 2>/dev/null && "
                              "qpdf --object-streams=disable p0.pdf p.pdf 2>/dev/null";
      if (system(cmd.c_str()) != 0) continue;
      pdf_file f{read_file(dir + "/p.pdf"), 0};
      std::unique_ptr<poppler::document> doc(
          poppler::document::load_from_raw_data(f.bytes.data(), (int)f.bytes.size()));
      if (!doc) continue;
      f.pages = doc->pages();
      out.push_back(std::move(f));
    }
    if (system(("rm -rf " + dir).c_str()) != 0) fprintf(stderr, "could not remove %s\n", dir.c_str());
    return out;
  }();
  return files;
}

void BM_pdf_rvqb(benchmark::State& state) {
  const auto& files = fixtures();
  d_string* text = new_d_string(1 << 16);
  int64_t pages = 0;
  FILE* quiet = freopen("/dev/null", "w", stderr);
  (void)quiet;
  for (auto _ : state)
    for (const pdf_file& f : files) {
      benchmark::DoNotOptimize(convert_pdf_to_text(text, f.bytes.data(), (uint32_t)f.bytes.size()));
      pages += f.pages;
    }
  state.SetItemsProcessed(pages);
  free_d_string(text);
}
BENCHMARK(BM_pdf_rvqb)->Iterations(20)->Unit(benchmark::kMillisecond);

void BM_pdf_poppler(benchmark::State& state) {
  const auto& files = fixtures();
  int64_t pages = 0;
  for (auto _ : state)
    for (const pdf_file& f : files) {
      std::unique_ptr<poppler::document> doc(
          poppler::document::load_from_raw_data(f.bytes.data(), (int)f.bytes.size()));
      for (int k = 0; k < doc->pages(); k++) {
        std::unique_ptr<poppler::page> p(doc->create_page(k));
        benchmark::DoNotOptimize(p->text().length());
      }
      pages += f.pages;
    }
  state.SetItemsProcessed(pages);
}
BENCHMARK(BM_pdf_poppler)->Iterations(20)->Unit(benchmark::kMillisecond);

constexpr size_t INFLATED_BYTES = 100u << 20;

const std::string& gzip_data() {
  static std::string packed = [] {
    std::string text;
    text.reserve(INFLATED_BYTES);
    uint32_t x = 7;
    const char* const words[] = {"content ", "encoding ", "gzip ", "body ", "crawler ", "page\n", "the ", "of "};
    while (text.size() < INFLATED_BYTES) {
      x = x * 1103515245 + 12345;
      text += words[(x >> 16) & 7];
      if (((x >> 8) & 15) == 0) text += std::to_string(x % 100000);
    }
    text.resize(INFLATED_BYTES);
    z_stream z = {};
    deflateInit2(&z, 6, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&z, text.size()), '\0');
    z.next_in = (Bytef*)text.data();
    z.avail_in = (uInt)text.size();
    z.next_out = (Bytef*)out.data();
    z.avail_out = (uInt)out.size();
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
  }();
  return packed;
}

void BM_inflate_gzip_rvqb(benchmark::State& state) {
  const std::string& packed = gzip_data();
  d_string* out = new_d_string(16);
  // The output is reused from body to body, as the crawler reuses its buffer; one
  // body before the timing sizes it, as the peer's buffer is sized in advance.
  inflate_gzip_d_string(out, packed.data(), packed.size());
  for (auto _ : state) {
    if (inflate_gzip_d_string(out, packed.data(), packed.size()) != INFLATED_BYTES) state.SkipWithError("short");
  }
  state.SetBytesProcessed((int64_t)state.iterations() * INFLATED_BYTES);
  free_d_string(out);
}
BENCHMARK(BM_inflate_gzip_rvqb)->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_inflate_zlib_loop(benchmark::State& state) {
  const std::string& packed = gzip_data();
  std::vector<unsigned char> out(INFLATED_BYTES + 1);
  for (auto _ : state) {
    z_stream z = {};
    inflateInit2(&z, 47);
    z.next_in = (Bytef*)packed.data();
    z.avail_in = (uInt)packed.size();
    z.next_out = out.data();
    z.avail_out = (uInt)out.size();
    while (inflate(&z, Z_NO_FLUSH) == Z_OK) {
    }
    if (z.total_out != INFLATED_BYTES) state.SkipWithError("short");
    inflateEnd(&z);
  }
  state.SetBytesProcessed((int64_t)state.iterations() * INFLATED_BYTES);
}
BENCHMARK(BM_inflate_zlib_loop)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
