// The HTML cleaner (clean_html_text: the default option table, META values
// kept, a scratch pool, no limit) over the HTML pages of the Python
// documentation (Debian python3-doc, installed by install_peers.sh), one page
// per call, beside libxml2 on the same pages: htmlReadMemory with RECOVER,
// NOERROR and NOWARNING, a walk that joins the text nodes outside script and
// style elements, and xmlFreeDoc.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <libxml/HTMLparser.h>
#include <libxml/tree.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "filters/html_clean/html_clean.h"
#include "automata/fsobject/fso_scratch_pool.h"
#include "memory/mem/mem.h"
#include "base/dstring/d_string.h"
#include "unicode/html/html_text_options.h"
#include "unicode/xml/xml_libxml2.h"

namespace {

// Reads the pages into memory once and times two cleaners over them with one template. BM_clean
// gets the list from pages(), builds its Cleaner, then calls clean() on each page in each
// iteration, so a Cleaner needs only a default constructor and a clean() that returns the length
// of the text. File reading and cleaner setup happen before the timed loop starts.
const char PAGES_DIR[] = "/usr/share/doc/python3/html";

void collect(const std::string& dir, std::vector<std::string>& pages) {
  DIR* d = opendir(dir.c_str());
  if (!d) return;
  std::vector<std::string> names;
  // Skipping names with a leading dot leaves out "." and "..", which would otherwise keep the
  // recursion from ending.
  while (dirent* e = readdir(d))
    if (e->d_name[0] != '.') names.push_back(e->d_name);
  closedir(d);
  // readdir promises no order; sorting keeps the page order the same from run to run.
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    std::string path = dir + "/" + name;
    struct stat st;
    if (stat(path.c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      collect(path, pages);
    } else if (name.size() > 5 && name.compare(name.size() - 5, 5, ".html") == 0) {
      FILE* f = fopen(path.c_str(), "rb");
      if (!f) continue;
      std::string bytes((size_t)st.st_size, '\0');
      // A page counts only when all st_size bytes were read; a short read drops it.
      if (fread(&bytes[0], 1, bytes.size(), f) == bytes.size()) pages.push_back(bytes);
      fclose(f);
    }
  }
}

const std::vector<std::string>& pages() {
  static std::vector<std::string> p = [] {
    std::vector<std::string> v;
    collect(PAGES_DIR, v);
    return v;
  }();
  return p;
}

int64_t total_bytes() {
  int64_t n = 0;
  for (const std::string& p : pages()) n += (int64_t)p.size();
  return n;
}

struct rvqb_cleaner {
  uint8_t* options = new_html_text_options();
  fso_scratch_pool* pool = new_fso_scratch_pool();
  d_string* out = new_d_string(100000);
  ~rvqb_cleaner() {
    free_mem(options);
    release_fso_scratch_pool(pool, 0);
    free_d_string(out);
  }
  size_t clean(const std::string& page) {
    clean_html_text(out, page.c_str(), 1, options, 1, pool, 0);
    return out->len;
  }
};

bool is_named(const xmlNode* n, const char* name) { return n->name && strcmp((const char*)n->name, name) == 0; }

// The loop walks siblings and the recursion walks children, so text comes out in document order
// with nothing put between nodes: a paragraph holding a, a bold b and then c gives "abc". Skipping
// an element skips its whole subtree, and a null n adds nothing.
void join_text(xmlNode* n, std::string& out) {
  for (; n; n = n->next) {
    if (n->type == XML_TEXT_NODE || n->type == XML_CDATA_SECTION_NODE) {
      if (n->content) out += (const char*)n->content;
    } else if (n->type == XML_ELEMENT_NODE && !is_named(n, "script") && !is_named(n, "style")) {
      join_text(n->children, out);
    }
  }
}

struct libxml2_cleaner {
  std::string out;
  libxml2_cleaner() { init_xml_library(); }
  size_t clean(const std::string& page) {
    htmlDocPtr d = htmlReadMemory(page.data(), (int)page.size(), nullptr, nullptr,
                                  HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING);
    if (!d) return 0;
    // Emptied for each page, so the returned size is that of this page alone.
    out.clear();
    join_text(xmlDocGetRootElement(d), out);
    xmlFreeDoc(d);
    return out.size();
  }
};

template <typename Cleaner>
void BM_clean(benchmark::State& state) {
  const std::vector<std::string>& all = pages();
  if (all.empty()) {
    state.SkipWithError("no pages: install python3-doc");
    return;
  }
  Cleaner c;
  for (auto _ : state)
    for (const std::string& p : all) benchmark::DoNotOptimize(c.clean(p));
  state.SetItemsProcessed(state.iterations() * (int64_t)all.size());
  // One iteration is one pass over the pages, and total_bytes() is the size of one pass.
  state.SetBytesProcessed(state.iterations() * total_bytes());
}

BENCHMARK_TEMPLATE(BM_clean, rvqb_cleaner)->Name("html_clean/clean_html_text")->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_clean, libxml2_cleaner)->Name("html_clean/libxml2_html_read_walk")->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
