// Document filters beside their peers, in MB/s of input:
// - convert_rtf_to_text on a 20 MB RTF (a pandoc document's body repeated)
//   beside `unrtf --text` run on the same file as a child process;
// - HTML to text through entry slot 1504 over the HTML files of the system
//   documentation tree beside libxml2's htmlReadMemory and xmlNodeGetContent of
//   the root element.
#include <benchmark/benchmark.h>
#include <libxml/HTMLparser.h>
#include <libxml/tree.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "filters/html_text/html_text.h"
#include "filters/rtf/rtf_to_text.h"
#include "memory/mem/mem.h"
#include "base/dstring/d_string.h"
#include "unicode/html/html_text_options.h"

namespace {

// Runs each filter and its peer over the same input and reports rates from the input size.
// rtf_document() and html_files() prepare their input on first use, in a function-local static,
// and later calls return the kept copy. The RTF input also lives in a scratch file that the unrtf
// command reads, so rtf_document() has to run before that command, and main removes the file at
// the end. When an input or a tool is missing, the benchmark concerned is skipped with an error
// and the others still run.
constexpr size_t RTF_BYTES = 20u << 20;
constexpr size_t HTML_BYTES_MAX = 40u << 20;

// Returns an empty string when the file cannot be opened, so callers treat an unreadable file and
// an empty one alike.
std::string read_file(const std::string& path) {
  std::string s;
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return s;
  char buf[1 << 16];
  for (size_t n; (n = fread(buf, 1, sizeof buf, f)) > 0;) s.append(buf, n);
  fclose(f);
  return s;
}

// The process id keeps concurrent runs apart, yet the name stays the same within one run, so the
// writer, the unrtf command and the cleanup in main agree on it.
std::string scratch_path(const char* name) { return std::string("/tmp/rvqb_filters_bench_") + std::to_string(getpid()) + name; }

// A pandoc RTF of a few paragraphs with its body repeated to 20 MB; written to
// a file for unrtf. Empty when pandoc is missing.
const std::string& rtf_document() {
  static std::string rtf = [] {
    std::string md_path = scratch_path(".md"), rtf_path = scratch_path(".rtf");
    std::string md;
    for (int p = 0; p < 40; p++) {
      md += "Paragraph " + std::to_string(p) + " has *emphasis*, **strong words**, `code` and plain text about";
      // The escapes are the UTF-8 bytes of two accented letters. A hex escape takes in every hex
      // digit that follows, so the next character must not be one; s and v are not.
      md += " filters, documents, caf\xC3\xA9s and na\xC3\xAFve readers.\n\n";
    }
    FILE* f = fopen(md_path.c_str(), "wb");
    if (!f) return std::string();
    fwrite(md.data(), 1, md.size(), f);
    fclose(f);
    // The -s option asks for a complete document, whose header and closing brace the split below
    // depends on.
    std::string command = "pandoc -s -t rtf -o '" + rtf_path + "' '" + md_path + "' 2>/dev/null";
    int rc = system(command.c_str());
    unlink(md_path.c_str());
    std::string one = rc == 0 ? read_file(rtf_path) : std::string();
    // The head ends at the first paragraph group, and the last brace closes the whole document.
    // What lies between has balanced braces, so it can be repeated and closed once at the end.
    size_t body = one.find("{\\pard");
    size_t end = one.rfind('}');
    // With end before body, the unsigned difference below would wrap around.
    if (body == std::string::npos || end == std::string::npos || end < body) return std::string();
    std::string head = one.substr(0, body), part = one.substr(body, end - body);
    std::string whole = head;
    while (whole.size() < RTF_BYTES) whole += part;
    whole += "}\n";
    // Replaces pandoc's short output with the very bytes returned here, so both converters get the
    // same document.
    f = fopen(rtf_path.c_str(), "wb");
    if (!f) return std::string();
    fwrite(whole.data(), 1, whole.size(), f);
    fclose(f);
    return whole;
  }();
  return rtf;
}

void BM_rtf_rvqb(benchmark::State& state) {
  const std::string& rtf = rtf_document();
  if (rtf.empty()) return state.SkipWithError("pandoc not installed");
  d_string* out = new_d_string(16);
  for (auto _ : state) benchmark::DoNotOptimize(convert_rtf_to_text(out, rtf.data(), (uint32_t)rtf.size()));
  // A rate measured on a conversion that produced nothing would mean nothing, so it is reported as
  // an error.
  if (out->len == 0) state.SkipWithError("the RTF did not convert");
  free_d_string(out);
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)rtf.size());
}
BENCHMARK(BM_rtf_rvqb)->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_rtf_unrtf(benchmark::State& state) {
  const std::string& rtf = rtf_document();
  if (rtf.empty()) return state.SkipWithError("pandoc not installed");
  std::string command = "unrtf --text '" + scratch_path(".rtf") + "' >/dev/null 2>&1";
  for (auto _ : state)
    if (system(command.c_str()) != 0) return state.SkipWithError("unrtf failed or is not installed");
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)rtf.size());
}
// Wall time is needed because the work happens in a child process, whose CPU time is not counted
// as the benchmark's own. Starting the shell and unrtf is part of the measured time.
BENCHMARK(BM_rtf_unrtf)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

// The HTML files under /usr/share/doc, in name order, up to 40 MB.
const std::vector<std::string>& html_files() {
  static std::vector<std::string> files = [] {
    std::vector<std::string> v;
    // Sorting in the C locale gives byte order, so the files picked before the size limit do not
    // depend on the user's locale.
    FILE* list = popen("find /usr/share/doc -name '*.html' -type f 2>/dev/null | LC_ALL=C sort", "r");
    if (!list) return v;
    char line[4096];
    size_t total = 0;
    // The total is tested before a file is read, so the last file may carry it past the limit.
    while (total < HTML_BYTES_MAX && fgets(line, sizeof line, list)) {
      line[strcspn(line, "\n")] = 0;
      std::string text = read_file(line);
      // htmlReadMemory takes its size as an int, so larger files are left out for both sides.
      if (text.empty() || text.size() > 0x7FFFFFFF) continue;
      total += text.size();
      v.push_back(std::move(text));
    }
    pclose(list);
    return v;
  }();
  return files;
}

int64_t html_bytes() {
  int64_t n = 0;
  for (const std::string& s : html_files()) n += (int64_t)s.size();
  return n;
}

void BM_html_rvqb(benchmark::State& state) {
  if (html_files().empty()) return state.SkipWithError("no HTML under /usr/share/doc");
  // The bodies of slots 1504 and 1479.
  uint8_t* options = new_html_text_options();
  d_string* out = new_d_string(16);
  for (auto _ : state)
    for (const std::string& html : html_files()) {
      convert_html_to_text(out, html.c_str(), 1, options, 1);
      benchmark::DoNotOptimize(out->len);
    }
  free_d_string(out);
  free_mem(options);
  state.SetBytesProcessed(state.iterations() * html_bytes());
}
BENCHMARK(BM_html_rvqb)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_html_libxml2(benchmark::State& state) {
  if (html_files().empty()) return state.SkipWithError("no HTML under /usr/share/doc");
  // Recovery yields a tree even from malformed HTML, the next two flags silence messages that
  // would cost time, and the last forbids network access.
  const int flags = HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET;
  for (auto _ : state)
    for (const std::string& html : html_files()) {
      htmlDocPtr doc = htmlReadMemory(html.data(), (int)html.size(), nullptr, nullptr, flags);
      if (!doc) continue;
      xmlNodePtr root = xmlDocGetRootElement(doc);
      // The content is a newly allocated string that the caller must free, separately from the
      // document.
      xmlChar* text = root ? xmlNodeGetContent(root) : nullptr;
      benchmark::DoNotOptimize(text);
      xmlFree(text);
      xmlFreeDoc(doc);
    }
  state.SetBytesProcessed(state.iterations() * html_bytes());
}
BENCHMARK(BM_html_libxml2)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

// A main of its own is needed to remove the scratch file after the last benchmark. If no RTF was
// made, unlink just fails and nothing else happens.
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  unlink(scratch_path(".rtf").c_str());
  return 0;
}
