// Document intake against libxml2 and Xapian: 10,000 generated XML documents
// (three std fields, two boolean fields, one info field; fixed seed) behind a
// list file. The list-file collection reads each into its fields and every
// emitted field into term records (ids from the index alphabet); the peer
// parses the same files with libxml2's SAX parser, gathering the texts of the
// three text fields, and runs Xapian's TermGenerator::index_text over them.
// Counter: documents per second.
#include <benchmark/benchmark.h>
#include <libxml/parser.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <xapian.h>

#include <random>
#include <string>
#include <vector>

#include "search/index/collections/doc_collection.h"
#include "search/index/records/qix_context.h"
#include "search/index/builder/qix_builder.h"
#include "containers/string_map/string_map.h"
#include "base/error/error.h"

namespace {

// Writes a set of small XML files to a temporary directory and times two readers over them.
// input() creates the files on its first call, which both benchmarks make before their timed loop,
// so generation is not measured. One reader gets the files through the list and field
// configuration, the other through the paths vector in the same order; both open and parse every
// file inside the timed loop and add up the terms they produce.
constexpr uint32_t kDocuments = 10'000;
const char* const kConfig = "std:title:title\nstd:abstract:abstract\nstd:body:body\nbol:topic\nbol:lang\ninfo:author\n";

struct corpus {
  std::string dir, list, config;
  std::vector<std::string> paths;
  corpus() {
    char t[] = "/tmp/rvqb_doc_reader_bench_XXXXXX";
    // mkdtemp overwrites the X characters in place, so t has to be a writable array.
    if (!mkdtemp(t)) abort();
    dir = t;
    std::mt19937_64 rng(20261215);
    auto words = [&](int n) {
      std::string s;
      for (int i = 0; i < n; i++) s += (i ? " w" : "w") + std::to_string(rng() % 5000);
      return s;
    };
    std::string lines;
    for (uint32_t d = 0; d < kDocuments; d++) {
      // The three text fields hold 8 + 40 + 300 = 348 words, the only part the peer indexes; topic
      // takes one of 20 values and author is different in each document.
      std::string doc = "<?xml version=\"1.0\"?><doc><title>" + words(8) + "</title><abstract>" + words(40) +
                        "</abstract><body>" + words(300) + "</body><topic>t" + std::to_string(rng() % 20) +
                        "</topic><lang>en</lang><author>a" + std::to_string(d) + "</author></doc>";
      std::string path = dir + "/d" + std::to_string(d) + ".xml";
      FILE* f = fopen(path.c_str(), "w");
      fwrite(doc.data(), 1, doc.size(), f);
      fclose(f);
      paths.push_back(path);
      lines += path + "\n";
    }
    list = dir + "/list";
    FILE* f = fopen(list.c_str(), "w");
    fwrite(lines.data(), 1, lines.size(), f);
    fclose(f);
    config = dir + "/fields";
    f = fopen(config.c_str(), "w");
    fputs(kConfig, f);
    fclose(f);
  }
  // Runs at program exit, since the one instance is a function-local static.
  ~corpus() { (void)!system(("rm -rf '" + dir + "'").c_str()); }
};

corpus& input() {
  static corpus c;
  return c;
}

void BM_read_rvqb(benchmark::State& state) {
  corpus& in = input();
  set_silent_error_handler();
  string_map* m = new_string_map();
  set_value_string_map(m, "-fields", in.config.c_str());
  set_value_string_map(m, "-ext", "xml xml");
  set_value_string_map(m, "-list", in.list.c_str());
  uint64_t terms = 0;
  for (auto _ : state) {
    qix_builder* b = new_qix_builder(nullptr, m);
    doc_collection* k = open_collection_qix_builder(b);
    doc_object* d = k->new_document(k);
    qix_context* c = new_qix_context();
    c->level = 0;
    while (k->next_document(k, d))
      for (void* g = d->first_tokens(d, c, b); g; g = d->next_tokens(d, c, b)) terms += c->term_count;
    free_qix_context(c);
    k->release_document(k, d);
    // The collection was opened from the builder, so it is released first, after the document it
    // made.
    k->release(k, 0);
    free_qix_builder(b, 0);
  }
  release_string_map(m, 0);
  state.counters["terms"] = (double)terms / state.iterations();
  state.counters["docs/s"] = benchmark::Counter((double)kDocuments * state.iterations(), benchmark::Counter::kIsRate);
}

struct sax_state {
  int depth_field = 0;  // inside title, abstract or body
  std::string text;
};

void on_start(void* ctx, const xmlChar* name, const xmlChar**) {
  auto* s = (sax_state*)ctx;
  const char* n = (const char*)name;
  if (!strcmp(n, "title") || !strcmp(n, "abstract") || !strcmp(n, "body")) s->depth_field++;
}
// The newline keeps neighbouring fields apart: without it a title ending in w12 and an abstract
// starting with w7 would index as the single word w12w7.
void on_end(void* ctx, const xmlChar* name) {
  auto* s = (sax_state*)ctx;
  const char* n = (const char*)name;
  if (!strcmp(n, "title") || !strcmp(n, "abstract") || !strcmp(n, "body")) {
    s->depth_field--;
    s->text += '\n';
  }
}
// The parser may deliver one text in several pieces, and ch has no terminating zero, so each piece
// is appended by its length.
void on_text(void* ctx, const xmlChar* ch, int len) {
  auto* s = (sax_state*)ctx;
  if (s->depth_field) s->text.append((const char*)ch, (size_t)len);
}

void BM_read_libxml2_xapian(benchmark::State& state) {
  corpus& in = input();
  xmlSAXHandler sax;
  // Callbacks left null are skipped. The zeroed initialized field also keeps libxml2 on the SAX1
  // interface, which is what calls startElement and endElement.
  memset(&sax, 0, sizeof sax);
  sax.startElement = on_start;
  sax.endElement = on_end;
  sax.characters = on_text;
  uint64_t terms = 0;
  for (auto _ : state) {
    Xapian::TermGenerator gen;
    for (const std::string& path : in.paths) {
      sax_state s;
      xmlSAXUserParseFile(&sax, &s, path.c_str());
      Xapian::Document doc;
      // Xapian::Document is a reference-counted handle, so the terms the generator adds show up in
      // doc.
      gen.set_document(doc);
      gen.index_text(s.text);
      // Counts distinct terms: a word repeated within a document adds one, so this total need not
      // match the other benchmark's.
      terms += doc.termlist_count();
    }
  }
  state.counters["terms"] = (double)terms / state.iterations();
  state.counters["docs/s"] = benchmark::Counter((double)kDocuments * state.iterations(), benchmark::Counter::kIsRate);
}

// One iteration is already a pass over 10,000 files; real time makes the rate include waiting for
// file reads.
BENCHMARK(BM_read_rvqb)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_read_libxml2_xapian)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
