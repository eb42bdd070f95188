// The allocation-failure sweep (oom_sweep.h) over the HTML cleaner and the
// document text loader: a page with references and META values is cleaned
// with a scratch pool, without one, and in UTF-8; and HTML and XML files are
// loaded. Every run with a refused allocation must leave a terminated output
// and nothing allocated (it counts as a clean failure); a run without one must
// give the text of a run that met no failure.
#include <string.h>

#include "oom_sweep.h"
#include "filters/doctext/document_text.h"
#include "filters/html_clean/html_clean.h"
#include "automata/fsobject/fso_scratch_pool.h"
#include "parsekit/xml/nxml.h"
#include "parsekit/repository/parse_repository.h"
#include "unicode/html/html_text_options.h"
#include "scratch_dir.h"

using namespace oom;

namespace {

const char PAGE[] =
    "<html><head><title>T &amp; U</title><meta name=\"keywords\" content=\"k1, k2 &eacute; k3\"></head>\n"
    "<body><p>One &#x20AC; two&nbsp;three.</p><script>x</script><td class=x>cell</td>"
    "<!-- c -->&lt;end&gt;</body></html>";

// A string describing out, or null (out freed) when an allocation was refused
// since refused_before; a refused run must still leave out terminated.
void* kept_unless_refused(d_string* out, uint64_t refused_before) {
  if (counting_hooks::refused == refused_before) return out;
  EXPECT_LT(out->len, out->capacity);
  EXPECT_EQ(out->buf[out->len], 0);
  free_d_string(out);
  return nullptr;
}

loader cleaner(int32_t with_pool, int32_t utf8) {
  return {[with_pool, utf8]() -> void* {
            static uint8_t table[256] = {};
            table[160] = 1;
            fso_scratch_pool* pool = with_pool ? new_fso_scratch_pool() : nullptr;
            d_string* out = new_d_string(8);
            if (!out || (with_pool && !pool)) {
              free_d_string(out);
              release_fso_scratch_pool(pool, 0);
              return nullptr;
            }
            uint64_t before = counting_hooks::refused;
            clean_html_text_with_flags(out, PAGE, 1, table, 1, pool, 0, utf8, 1);
            release_fso_scratch_pool(pool, 0);
            return kept_unless_refused(out, before);
          },
          [](void* p) { return std::string(((d_string*)p)->buf, ((d_string*)p)->len); },
          [](void* p) { free_d_string((d_string*)p); }};
}

TEST(OutOfMemory, HtmlCleaner) {
  EXPECT_GT(sweep("clean_html_text with a pool", cleaner(1, 0)), 3u);
  EXPECT_GT(sweep("clean_html_text without a pool", cleaner(0, 0)), 2u);
  EXPECT_GT(sweep("clean_html_text_with_flags, UTF-8", cleaner(1, 1)), 3u);
}

TEST(OutOfMemory, DocumentTextLoader) {
  init_parse_repository();
  init_nxml();
  scratch_dir dir;
  for (const std::string name : {"page.html", "data.xml"}) {
    const std::string path =
        dir.write(name, name == "page.html" ? std::string(PAGE) : "<doc><t>Hi</t><b>there &amp; back</b></doc>");
    loader l = {[path]() -> void* {
                  fso_scratch_pool* pool = new_fso_scratch_pool();
                  uint8_t* options = new_html_text_options();
                  nxml_doc* doc = new_nxml_doc();
                  nxml_parser* parser = new_nxml_parser();
                  d_string* work = new_d_string(8);
                  d_string* out = new_d_string(8);
                  void* kept = nullptr;
                  if (pool && options && doc && parser && work && out) {
                    uint64_t before = counting_hooks::refused;
                    int32_t got = load_document_text(out, path.c_str(), doc, parser, options, pool, work);
                    if (got == 1) {
                      kept = kept_unless_refused(out, before);
                      out = nullptr;
                    }
                  }
                  free_d_string(out);
                  free_d_string(work);
                  free_nxml_parser(parser, 0);
                  free_nxml_doc(doc, 0);
                  free_mem(options);
                  release_fso_scratch_pool(pool, 0);
                  return kept;
                },
                [](void* p) { return std::string(((d_string*)p)->buf, ((d_string*)p)->len); },
                [](void* p) { free_d_string((d_string*)p); }};
    // The first allocations hold the loader's own failure paths; the spread
    // ones reach into the XML parse and the cleaner.
    EXPECT_GT(sweep(("load_document_text " + name).c_str(), l, 60, 40), 5u) << name;
  }
  release_nxml();
  release_parse_repository();
}

}  // namespace
