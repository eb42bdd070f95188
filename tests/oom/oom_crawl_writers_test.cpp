// The allocation-failure sweep (oom_sweep.h) over the crawler's output side:
// restoring file writers from their backup records, splitting a feed into
// item documents, and the duplicate digest of an XML and an HTML page. A run
// that met a refused allocation must end with nothing left allocated; a run
// without one must give what a run without failures gives.
#include "oom_sweep.h"
#include "crawler/content/dup_detector.h"
#include "crawler/content/feed_items.h"
#include "crawler/document/nvdoc.h"
#include "crawler/rules/filter_rule.h"
#include "crawler/writers/writer_registry.h"
#include "base/array/ptr_array.h"
#include "unicode/xml/xml_libxml2.h"
#include "scratch_dir.h"

using namespace oom;

namespace {

// Serves both ends of the restore test: it makes the records to read, and it describes a restored
// registry by saving it again.
std::string saved(writer_registry* r) {
  FILE* f = tmpfile();
  save_writer_registry(r, f);
  std::vector<uint8_t> b = stream_contents(f);
  fclose(f);
  return std::string(b.begin(), b.end());
}

// Backup records of two file writers in dir, one with content.
std::string records_in(const std::string& dir) {
  writer_registry* r = new_writer_registry(nullptr);
  for (const char* name : {"/flatsite", "/links.xml"}) {
    writer_spec* s = new_writer_spec();
    set_deliver_type_writer_spec(s, DELIVER_FILE);
    add_attribute_nvcrawler_filter_rule(get_rule_writer_spec(s), "address", (dir + name).c_str());
    // The cast relies on the deliver type set above: a spec with DELIVER_FILE has a file writer as
    // its target.
    file_writer* w = (file_writer*)get_handle_writer_registry(r, s)->target;
    // The second character picks out "/flatsite" alone, so "/links.xml" stays without content. The
    // item is 32 bytes long, its line feed included.
    if (name[1] == 'f') write_file_writer(w, "<item><id>http://a/</id></item>\n", 32);
    free_writer_spec(s);
  }
  // Saved while the registry still holds its writers; the specs that described them are already
  // gone.
  std::string bytes = saved(r);
  free_writer_registry(r);
  return bytes;
}

// Pairs the array with the count that feed_items_processor returned, so the drop function knows
// how many documents to free.
struct documents {
  ptr_array* list;
  uint64_t n;
};

// The documents go before the array that holds their pointers, and the struct itself came from
// new.
void free_documents(void* p) {
  documents* d = (documents*)p;
  for (uint64_t i = 0; i < d->n; i++) free_nvdoc((nvdoc*)get_ptr_array(d->list, (uint32_t)i));
  free_array(d->list);
  delete d;
}

// The two items differ on purpose: the first has a title and a plain link, the second has no
// title, a link in CDATA and an escaped ampersand.
const char FEED[] =
    "<?xml version=\"1.0\"?><rss><channel><title>T</title>"
    "<item><title>One</title><link>http://a.example/1</link></item>"
    "<item><link><![CDATA[http://a.example/2]]></link><description>x &amp; y</description></item>"
    "</channel></rss>";

TEST(OutOfMemory, CrawlerWritersAndContent) {
  // Run before the sweeps, so the library's one-time set-up is not part of a run whose allocations
  // are counted.
  init_xml_library();
  scratch_dir dir;
  const std::string records = records_in(dir.path);
  EXPECT_GT(sweep("restore_writer_registry",
                  {[records]() -> void* {
                     writer_registry* r = new_writer_registry(nullptr);
                     if (!r) return nullptr;
                     FILE* f = stream_with_text(records);
                     // The result is kept until the stream is closed, so success and failure both
                     // close it.
                     const int32_t ok = restore_writer_registry(r, f);
                     fclose(f);
                     if (!ok) {
                       free_writer_registry(r);
                       return nullptr;
                     }
                     return r;
                   },
                   [](void* p) { return saved((writer_registry*)p); },
                   [](void* p) { free_writer_registry((writer_registry*)p); }}),
            5u);

  EXPECT_GT(sweep("feed_items_processor",
                  {[]() -> void* {
                     // The processor returns only a number of items, which cannot tell a short
                     // feed from a refused allocation. The refusal counter is noted here and
                     // compared after the work.
                     const uint64_t before = counting_hooks::refused;
                     nvdoc* feed = new_nvdoc();
                     ptr_array* out = feed ? new_ptr_array(4) : nullptr;
                     // A chain of null tests: d exists only if the feed and the array do. When it
                     // does not, the else branch below frees the array, as no struct has taken it
                     // over.
                     documents* d = out ? new documents{out, 0} : nullptr;
                     if (d) {
                       set_url_nvdoc(feed, "http://feeds.example/f.xml");
                       set_type_nvdoc(feed, NVDOC_TYPE_RSS);
                       // sizeof counts the closing zero of the literal, so one is taken off.
                       set_field_nvdoc(feed, "raw", FEED, sizeof FEED - 1);
                       d->n = feed_items_processor(out, feed, nullptr);
                     } else {
                       free_array(out);
                     }
                     // The feed is freed before its items are described, so the item documents
                     // have to stand without it.
                     free_nvdoc(feed);
                     // A run that met a refusal gives up its documents even if the list looks
                     // complete, and reports a failure.
                     if (d && counting_hooks::refused != before) {
                       free_documents(d);
                       return nullptr;
                     }
                     return d;
                   },
                   [](void* p) {
                     documents* d = (documents*)p;
                     std::string all;
                     for (uint64_t i = 0; i < d->n; i++) {
                       nvdoc* x = (nvdoc*)get_ptr_array(d->list, (uint32_t)i);
                       // The address and the body of each item, in list order, so a missing,
                       // changed or moved item alters the text.
                       all += std::string(get_url_nvdoc(x)) + "\n" + get_field_nvdoc(x, "body") + "\n";
                     }
                     return all;
                   },
                   free_documents}),
            20u);

  // The same bytes are digested once as XML and once as HTML, so both ways of reading a page are
  // swept.
  for (uint32_t type : {NVDOC_TYPE_XML, NVDOC_TYPE_HTML}) {
    EXPECT_GT(sweep("body_digest_nvdoc",
                    {[type]() -> void* {
                       const uint64_t before = counting_hooks::refused;
                       nvdoc* page = new_nvdoc();
                       if (!page) return nullptr;
                       set_type_nvdoc(page, type);
                       set_field_nvdoc(page, "body", FEED, sizeof FEED - 1);
                       uint8_t digest[16];
                       const int32_t ok = body_digest_nvdoc(page, digest);
                       // Freed before the outcome is tested, so neither return below leaves the
                       // page behind.
                       free_nvdoc(page);
                       if (!ok || counting_hooks::refused != before) return nullptr;
                       // The digest is copied off the stack by length, as any of its 16 bytes may
                       // be zero. The string also gives the sweep a non-null pointer to take as
                       // success.
                       return new std::string((const char*)digest, 16);
                     },
                     [](void* p) { return *(std::string*)p; }, [](void* p) { delete (std::string*)p; }}),
              2u);
  }
}

}  // namespace
