// The allocation-failure sweep (oom_sweep.h) over creating a crawler from a
// configuration: every part (logger, stores, filters, HTTP client state) is
// made and the configuration copied in. A refused allocation must give no
// crawler with nothing left allocated, never a crawler with a part missing.
#include <stdio.h>
#include <stdlib.h>

#include "oom_sweep.h"
#include "crawler/config/nvcrawler_config.h"
#include "crawler/run/crawler.h"
#include "base/array/ptr_array.h"
#include "unicode/xml/xml_libxml2.h"
#include "scratch_dir.h"

using namespace oom;

namespace {

const char XML[] =
    "<crawler name='oom' nb-threads='3'>"
    "<seed-urls><u max-depth='2' files-quota='5'>http://a.example/</u><u>http://b.example/</u></seed-urls>"
    "<restricted-extensions><e name='html'/></restricted-extensions>"
    "<excluded-mimetypes><m name='image/gif'/></excluded-mimetypes><excluded-regexes><r>.*\\?s=.*</r></excluded-regexes>"
    "<link-filter default-action='DROP'><r type='REGEX' role='EXCLUDED'>.*\\.jpg</r></link-filter>"
    "<document-filter><r type='STRING'>spam</r></document-filter>"
    "<included-revisit-url-regexes><r cycle='60' min-cycle='5'>.*</r></included-revisit-url-regexes>"
    "<credentials><c site='a.example' user='u' pass='p'/></credentials>"
    "<user-agent name='bot'/><work-dir path='w'/><quota files='10' mbytes='2'/>"
    "<url-substitutions><rule><src-pattern>a</src-pattern><dst-pattern>b</dst-pattern></rule></url-substitutions>"
    "<max-depth value='4'/></crawler>";

// The crawler as written back: its configuration's stored form, then the
// counters and every part's dump (a part left out would show or crash here).
std::string describe(void* p) {
  nvcrawler* c = (nvcrawler*)p;
  std::string s = written_text([&](FILE* f) { write_nvcrawler_config(c->config, f); });
  char* text = nullptr;
  size_t size = 0;
  FILE* f = open_memstream(&text, &size);
  print_statistics_nvcrawler(c, f);
  fclose(f);
  s.append(text, size);
  free(text);
  return s;
}

void drop(void* p) { free_nvcrawler((nvcrawler*)p); }

TEST(OutOfMemory, CrawlerFromConfiguration) {
  init_xml_library();
  scratch_dir dir;
  ptr_array* list = new_ptr_array(1);
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(load_config_nvcrawler(list, dir.write("c.xml", XML).c_str()), 1u);
  nvcrawler_config* config = (nvcrawler_config*)get_ptr_array(list, 0);
  free_array(list);
  // The process-wide state every crawler shares (the rule-language parsers
  // of the model registry) is built with the first crawler and kept while
  // one lives: it is held here, outside the sweep, which then covers what
  // each crawler makes for itself.
  nvcrawler* first = new_nvcrawler();
  ASSERT_NE(first, nullptr);

  // A crawler makes few enough allocations to try every failure point.
  EXPECT_GT(sweep("new_from_config_nvcrawler",
                  {[config]() -> void* { return new_from_config_nvcrawler(config); }, describe, drop}, 2000),
            500u);
  free_nvcrawler_config(config);
  free_nvcrawler(first);
}

}  // namespace
