// The allocation-failure sweep (oom_sweep.h) over the crawler configuration:
// reading its stored form, loading an XML configuration file, and copying a
// configuration. A refused allocation must give none with nothing left
// allocated, never a configuration with settings missing.
#include "oom_sweep.h"
#include "crawler/config/nvcrawler_config.h"
#include "base/array/ptr_array.h"
#include "unicode/xml/xml_libxml2.h"
#include "scratch_dir.h"

using namespace oom;

namespace {

const char XML[] =
    "<crawler name='oom' nb-threads='2'>"
    "<seed-urls><u max-depth='2' files-quota='5' mbytes-quota='3'>http://a.example/</u><u>http://b.example/</u>"
    "</seed-urls><restricted-extensions><e name='html'/><e name='htm'/></restricted-extensions>"
    "<excluded-mimetypes><m name='image/gif'/></excluded-mimetypes><excluded-regexes><r>.*\\?s=.*</r></excluded-regexes>"
    "<link-filter default-action='DROP'><r type='REGEX' role='EXCLUDED' k='v'>.*\\.jpg</r></link-filter>"
    "<link-deliver><r deliver-type='FILE' address='x'>.*</r></link-deliver>"
    "<document-filter><r type='STRING' a='1' b='2'>spam</r></document-filter>"
    "<doc-writer><w deliver-type='SOCKET' hostname='h' port='1'>.*</w></doc-writer>"
    "<link-extractor><x extractor='HTML' d='1'>.*</x></link-extractor>"
    "<doc-pipeline><p processor='RSS'>.*</p></doc-pipeline>"
    "<included-revisit-url-regexes><r cycle='60' min-cycle='5' is-fixed='1'>.*</r></included-revisit-url-regexes>"
    "<credentials><c site='a' user='u' pass='p'/></credentials>"
    "<cookies><c domain='d' name='n' data='v'/><c domain='e' name='m' data='w' path='/x' expiration='9'/></cookies>"
    "<user-agent name='bot'/><work-dir path='w'/><log-file file='l' level='INFO'/><cookies-file file='c'/>"
    "<openssl-dlls libssl='s' libcrypto='c'/><charset-map-bin file='m'/><quota files='1' mbytes='2'/>"
    "<url-substitutions><rule><src-pattern>a</src-pattern><dst-pattern>b</dst-pattern></rule></url-substitutions>"
    "<html-renderer><render>http://r/</render><render-scopes><scope-item><url-regex>.*</url-regex>"
    "<html-tag-regex click-number='2'>a</html-tag-regex><html-tag-regex>b</html-tag-regex>"
    "<max-render-secs value='3'/></scope-item></render-scopes></html-renderer>"
    "<link-generator><rule k='1'><rule-string>.*</rule-string><g><src type='HOST'>h</src><dst type='PATH'>/p</dst></g>"
    "</rule></link-generator><max-depth value='4'/><max-file-length value='99'/></crawler>";

nvcrawler_config* load_one(const std::string& path) {
  ptr_array* list = new_ptr_array(1);
  if (!list) return nullptr;
  uint64_t n = load_config_nvcrawler(list, path.c_str());
  nvcrawler_config* c = n ? (nvcrawler_config*)get_ptr_array(list, 0) : nullptr;
  free_array(list);
  return c;
}

std::string stored(nvcrawler_config* c) {
  return written_text([&](FILE* f) { write_nvcrawler_config(c, f); });
}

void drop(void* p) { free_nvcrawler_config((nvcrawler_config*)p); }
std::string describe(void* p) { return stored((nvcrawler_config*)p); }

TEST(OutOfMemory, CrawlerConfig) {
  init_xml_library();
  scratch_dir dir;
  const std::string path = dir.write("c.xml", XML);
  nvcrawler_config* whole = load_one(path);
  ASSERT_NE(whole, nullptr);
  const std::string bytes = stored(whole);
  free_nvcrawler_config(whole);

  EXPECT_GT(sweep("read_nvcrawler_config",
                  stream_loader<nvcrawler_config>(
                      bytes, read_nvcrawler_config,
                      [](FILE* f, nvcrawler_config* c) { write_nvcrawler_config(c, f); }, free_nvcrawler_config)),
            50u);
  EXPECT_GT(sweep("load_config_nvcrawler", {[path]() -> void* { return load_one(path); }, describe, drop}), 50u);
  EXPECT_GT(sweep("copy_nvcrawler_config",
                  {[bytes]() -> void* {
                     FILE* f = stream_with_text(bytes);
                     nvcrawler_config* from = nullptr;
                     {
                       // The source is made with every allocation allowed.
                       counting_hooks::fail_allocs = false;
                       int64_t keep = counting_hooks::succeed_first;
                       counting_hooks::succeed_first = -1;
                       from = read_nvcrawler_config(f);
                       counting_hooks::succeed_first = keep;
                     }
                     fclose(f);
                     nvcrawler_config* to = new_nvcrawler_config();
                     if (to && !copy_nvcrawler_config(to, from)) {
                       free_nvcrawler_config(to);
                       to = nullptr;
                     }
                     free_nvcrawler_config(from);
                     return to;
                   },
                   describe, drop}),
            50u);
}

}  // namespace
