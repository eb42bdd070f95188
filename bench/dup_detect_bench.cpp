// The duplicate detector's default function against a peer pipeline over
// 100,000 generated HTML pages of 2 to 20 KB, one in five the text of an
// earlier page in other markup and white space (a duplicate after
// normalisation):
//   ours: body_digest_dup_nvdoc_detector (tag skipping, MD5, the mapped digest table);
//   peer: libxml2's HTML parser, the text nodes outside style and script
//         without white space, OpenSSL MD5, LMDB put-if-absent (MDB_NOOVERWRITE)
//         in one write transaction (WRITEMAP, NOSYNC).
// Pages are made one at a time outside the timed part; each run does the
// whole set once. Counters: documents per second and duplicates found.
#include <libxml/HTMLparser.h>
#include <libxml/tree.h>
#include <lmdb.h>
#include <openssl/evp.h>
#include <stdio.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <string>

#include <benchmark/benchmark.h>

#include "crawler/content/dup_detector.h"
#include "crawler/document/nvdoc.h"
#include "unicode/xml/xml_libxml2.h"

namespace {

constexpr uint64_t PAGES = 100000;

struct temp_dir {
  std::string path;
  temp_dir() {
    char t[] = "/tmp/rvqb-dup-bench-XXXXXX";
    path = mkdtemp(t);
  }
  ~temp_dir() { std::filesystem::remove_all(path); }
};

uint64_t mix(uint64_t x) {
  x ^= x >> 33;
  x *= 0xff51afd7ed558ccdull;
  x ^= x >> 33;
  x *= 0xc4ceb9fe1a85ec53ull;
  return x ^ (x >> 33);
}

const char* const WORDS[] = {"crawler", "index",  "feed",   "document", "server", "query",  "digest", "table",
                             "market",  "report", "season", "weather",  "garden", "travel", "music",  "policy"};

// Page i: every fifth page repeats the text of the page three before it in other markup.
void make_page(std::string& out, uint64_t i) {
  const bool copy = i % 5 == 4;
  const uint64_t text = copy ? i - 3 : i;
  // About 130 bytes of plain markup per paragraph: 2 to 20 KB a page.
  const uint64_t paragraphs = (2048 + mix(text) % (18 * 1024)) / 130;
  out.clear();
  out += copy ? "<html>\n  <head>\n    <title>Page " : "<html><head><title>Page ";
  out += std::to_string(text);
  out += copy ? "</title>\n    <style>\n p { margin: 0 }\n</style>\n  </head>\n  <body>\n"
              : "</title><style>p{color:red}</style></head><body>";
  uint64_t k = 0;
  for (uint64_t p = 0; p < paragraphs; p++) {
    out += copy ? "\n    <p class=\"x\">\n      " : "<p>";
    for (int w = 0; w < 12; w++, k++) {
      const uint64_t h = mix(text * 1000003 + k);
      if (copy && w == 6) out += "<span>";
      out += WORDS[h % 16];
      out += std::to_string(h % 997);
      if (copy && w == 6) out += "</span>";
      out += copy ? "  " : " ";
    }
    out += copy ? "\n    </p>" : "</p>";
  }
  out += copy ? "\n  </body>\n</html>\n" : "</body></html>";
}

double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void BM_body_digest_duplicate(benchmark::State& state) {
  init_xml_library();
  std::string page;
  uint64_t duplicates = 0;
  for (auto _ : state) {
    temp_dir dir;
    dup_nvdoc_detector* det = new_dup_nvdoc_detector(nullptr, nullptr);
    if (open_dup_nvdoc_detector(det, dir.path.c_str(), 1) != 0) abort();
    nvdoc* doc = new_nvdoc();
    set_type_nvdoc(doc, NVDOC_TYPE_HTML);
    double seconds = 0;
    duplicates = 0;
    for (uint64_t i = 0; i < PAGES; i++) {
      make_page(page, i);
      set_field_nvdoc(doc, "body", page.data(), page.size());
      const auto t0 = std::chrono::steady_clock::now();
      duplicates += body_digest_dup_nvdoc_detector(det, doc) ? 1 : 0;
      seconds += seconds_since(t0);
    }
    state.SetIterationTime(seconds);
    free_nvdoc(doc);
    free_dup_nvdoc_detector(det);
  }
  state.counters["docs_per_s"] = benchmark::Counter((double)PAGES, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["duplicates"] = (double)duplicates;
}

void page_text(std::string& out, xmlNode* node) {
  for (; node; node = node->next) {
    if (node->type == XML_ELEMENT_NODE && node->name &&
        (xmlStrcasecmp(node->name, BAD_CAST "style") == 0 || xmlStrcasecmp(node->name, BAD_CAST "script") == 0))
      continue;
    if (node->type == XML_TEXT_NODE && node->content) {
      for (const xmlChar* c = node->content; *c; c++)
        if (*c != ' ' && *c != '\r' && *c != '\n') out += (char)*c;
    }
    page_text(out, node->children);
  }
}

void BM_libxml2_md5_lmdb(benchmark::State& state) {
  init_xml_library();
  std::string page, text;
  uint64_t duplicates = 0;
  for (auto _ : state) {
    temp_dir dir;
    MDB_env* env;
    MDB_txn* txn;
    MDB_dbi dbi;
    mdb_env_create(&env);
    mdb_env_set_mapsize(env, 256ull << 20);
    if (mdb_env_open(env, dir.path.c_str(), MDB_WRITEMAP | MDB_NOSYNC, 0600) != 0) abort();
    mdb_txn_begin(env, nullptr, 0, &txn);
    mdb_dbi_open(txn, nullptr, 0, &dbi);
    double seconds = 0;
    duplicates = 0;
    for (uint64_t i = 0; i < PAGES; i++) {
      make_page(page, i);
      const auto t0 = std::chrono::steady_clock::now();
      htmlDocPtr doc = htmlReadMemory(page.data(), (int)page.size(), nullptr, nullptr,
                                      HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET);
      text.clear();
      if (doc) page_text(text, xmlDocGetRootElement(doc));
      xmlFreeDoc(doc);
      unsigned char digest[16];
      unsigned int n = 0;
      EVP_Digest(text.data(), text.size(), digest, &n, EVP_md5(), nullptr);
      MDB_val key = {16, digest}, value = {1, (void*)"0"};
      if (mdb_put(txn, dbi, &key, &value, MDB_NOOVERWRITE) == MDB_KEYEXIST) duplicates++;
      seconds += seconds_since(t0);
    }
    const auto t0 = std::chrono::steady_clock::now();
    mdb_txn_commit(txn);
    seconds += seconds_since(t0);
    mdb_env_close(env);
    state.SetIterationTime(seconds);
  }
  state.counters["docs_per_s"] = benchmark::Counter((double)PAGES, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["duplicates"] = (double)duplicates;
}

}  // namespace

BENCHMARK(BM_body_digest_duplicate)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_libxml2_md5_lmdb)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
