// Allocation failures while the crawler's stores are opened on existing files,
// while stored credentials are read, robots.txt texts parsed and bodies
// decoded: a clean failure or a complete result, nothing left allocated.
#include <string.h>
#include <zlib.h>

#include "oom_sweep.h"
#include "crawler/stores/content_decoding.h"
#include "crawler/stores/credential_manager.h"
#include "crawler/stores/robots_rules.h"
#include "crawler/stores/sitedb.h"
#include "crawler/stores/url_queue.h"
#include "crawler/stores/urldb.h"
#include "http/url/url_http.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "scratch_dir.h"

using namespace oom;

namespace {

// The three stores of a crawl, opened together.
struct crawl_stores {
  // In what open_stores returns, either sites is set and the other two are null, or the reverse.
  // describe_stores chooses its form by that.
  urldb* urls;
  sitedb* sites;
  url_queue* queue;
};

// Also the failure path of open_stores, so members may be null here. The struct itself goes back
// through free_mem because it came from alloc_zeroed_mem.
void drop_stores(void* p) {
  crawl_stores* s = (crawl_stores*)p;
  free_urldb(s->urls);
  free_sitedb(s->sites);
  free_url_queue(s->queue);
  free_mem(s);
}

// The URL store and the queue, or (sites set) the site store alone: opening a
// site store maps and scans its ten-million-bucket name table, so it gets a
// smaller sample of its own.
void* open_stores(const std::string& dir, bool sites) {
  // The zeroed memory matters: stores that are not made stay null, and both drop_stores and
  // describe_stores read those members.
  crawl_stores* s = (crawl_stores*)alloc_zeroed_mem(sizeof(crawl_stores));
  if (!s) return nullptr;
  bool ok;
  if (sites) {
    s->sites = new_sitedb();
    // Zero from the open call means success, and a store that could not be made is never opened.
    // The last argument is 0 for existing files, where the test passes 1 when it first makes them.
    ok = s->sites && open_sitedb(s->sites, dir.c_str(), 0) == 0;
  } else {
    s->urls = new_urldb();
    s->queue = new_url_queue();
    // Both stores are made before either is tested, and the queue is opened only after the URL
    // store. If the queue fails, the URL store is already open and drop_stores has to release it.
    ok = s->urls && s->queue && open_urldb(s->urls, dir.c_str(), 0) == 0 && open_url_queue(s->queue, dir.c_str(), 0) == 0;
  }
  if (!ok) {
    drop_stores(s);
    return nullptr;
  }
  return s;
}

std::string describe_stores(void* p) {
  crawl_stores* s = (crawl_stores*)p;
  // Only a site store alone takes this path. The count and the lookup of one of the five stored
  // names show that both the rows and the name table came back.
  if (s->sites) return std::to_string(count_sitedb(s->sites)) + " " + std::to_string(find_sitedb(s->sites, "h3.example"));
  // The buffer must live until d is built, since the text that get_text_urldb returns is copied
  // into d before the buffer is freed.
  d_string* text = new_d_string(64);
  std::string d = std::to_string(count_urldb(s->urls)) + " " + std::to_string(count_url_queue(s->queue)) + " " +
                  get_text_urldb(s->urls, text, 2);
  free_d_string(text);
  return d;
}

}  // namespace

TEST(OutOfMemory, CrawlStoresOpenedOnTheirFiles) {
  scratch_dir dir;
  {
    // This struct is on the stack, so its stores are freed one by one below; drop_stores would
    // hand the struct itself to free_mem.
    crawl_stores s{new_urldb(), new_sitedb(), new_url_queue()};
    ASSERT_EQ(open_urldb(s.urls, dir.path.c_str(), 1), 0);
    ASSERT_EQ(open_sitedb(s.sites, dir.path.c_str(), 1), 0);
    ASSERT_EQ(open_url_queue(s.queue, dir.path.c_str(), 1), 0);
    // Five rows go into each store: hosts h0 to h4, and queue entries whose first value falls from
    // 10 to 6 as i rises from 0 to 4.
    for (int i = 0; i < 5; i++) {
      add_urldb(s.urls, ("http://h" + std::to_string(i) + ".example/").c_str(), 0, i, 60, 1);
      find_or_add_sitedb(s.sites, ("h" + std::to_string(i) + ".example").c_str());
      push_url_queue(s.queue, 10 - i, i);
    }
    // The stores are released before the sweeps open the same files again.
    free_urldb(s.urls);
    free_sitedb(s.sites);
    free_url_queue(s.queue);
  }
  sweep("open URL store and queue", loader{[&]() { return open_stores(dir.path, false); }, describe_stores, drop_stores});
  // 4 and 6 replace the default sample sizes and keep this costly sweep short.
  sweep("open site store", loader{[&]() { return open_stores(dir.path, true); }, describe_stores, drop_stores}, 4, 6);

  // A URL store whose rows come from an earlier time than its texts and hash:
  // opened, it is mended whole or not at all.
  scratch_dir mixed;
  std::string earlier_rows;
  {
    urldb* u = new_urldb();
    ASSERT_EQ(open_urldb(u, mixed.path.c_str(), 1), 0);
    for (int i = 0; i < 3; i++) add_urldb(u, ("http://e" + std::to_string(i) + ".example/").c_str(), 0, i, 60, 1);
    // Closed but not freed: the files must be complete before the rows are copied, and the same
    // object is opened again to add three more addresses.
    close_urldb(u);
    earlier_rows = file_text(mixed.file("urldb.data"));
    ASSERT_EQ(open_urldb(u, mixed.path.c_str(), 0), 0);
    for (int i = 3; i < 6; i++) add_urldb(u, ("http://e" + std::to_string(i) + ".example/").c_str(), 0, i, 60, 1);
    free_urldb(u);
  }
  // The order matters: the rows file comes first, because its saved text is replaced through index
  // 0.
  const std::vector<std::string> names = {"urldb.data", "urldb.url_to_id", "urldb.url_strs.data",
                                          "urldb.url_strs.offsets"};
  std::vector<std::string> saved;
  for (const std::string& n : names) saved.push_back(file_text(mixed.file(n.c_str())));
  // The rows now come from the time of e0 to e2, while the other three files already know e0 to
  // e5.
  saved[0] = earlier_rows;
  sweep("open a URL store to mend",
        loader{[&]() -> void* {
                 // Opening may change the files, so each run first puts back all four. Without
                 // this, a later run could start from a store that an earlier one had already
                 // mended.
                 for (size_t i = 0; i < names.size(); i++) write_file_text(mixed.file(names[i].c_str()), saved[i]);
                 urldb* u = new_urldb();
                 if (u && open_urldb(u, mixed.path.c_str(), 0) == 0) return u;
                 free_urldb(u);
                 return nullptr;
               },
               [](void* p) {
                 urldb* u = (urldb*)p;
                 // The form holds the count, then for each of the six addresses the lookup result
                 // and the status at that index. All six are asked for, including the three that
                 // the earlier rows lack, so a store mended only in part shows up.
                 std::string d = std::to_string(count_urldb(u));
                 for (int i = 0; i < 6; i++)
                   d += " " + std::to_string(find_urldb(u, ("http://e" + std::to_string(i) + ".example/").c_str())) +
                        "/" + std::to_string(get_status_urldb(u, (uint64_t)i));
                 return d;
               },
               [](void* p) { free_urldb((urldb*)p); }});

  credential_manager* m = new_credential_manager();
  add_credential_manager(m, "intra.example", "ann", "s3cret");
  add_credential_manager(m, "other.example", "bob", "pw");
  std::string bytes = written_text([&](FILE* f) { write_credential_manager(m, f); });
  free_credential_manager(m);
  // The lambda only swaps the arguments: the loader's writer takes the stream first,
  // write_credential_manager takes it last.
  sweep("read_credential_manager",
        stream_loader<credential_manager>(
            bytes, read_credential_manager, [](FILE* f, credential_manager* c) { write_credential_manager(c, f); },
            free_credential_manager));
}

TEST(OutOfMemory, RobotsRulesAndContentDecoding) {
  sweep("parse_robots", loader{[]() -> void* {
                                 // Each step runs only if the one before it succeeded, and n stays
                                 // 0 otherwise. The text has two Disallow lines for qbot, so a
                                 // count of 0 can stand for failure.
                                 url_http* base = new_url_from_text_http("http://h:8080/");
                                 d_strings* rules = base ? new_d_strings(2) : nullptr;
                                 uint64_t n = rules ? parse_robots(rules,
                                                                   "User-agent: *\nDisallow: /a\n\nUser-agent: qbot\n"
                                                                   "Disallow: /b\nDisallow: /c?d=1\n",
                                                                   base, "qbot", nullptr)
                                                    : 0;
                                 // The base address is needed only while parsing. It goes before
                                 // the outcome is looked at, so both paths release it.
                                 free_url_http(base);
                                 if (n == 0 && rules) {
                                   free_d_strings(rules, rules->owner);
                                   rules = nullptr;
                                 }
                                 return rules;
                               },
                               [](void* p) {
                                 d_strings* r = (d_strings*)p;
                                 std::string s;
                                 for (uint32_t i = 0; i < r->count; i++) s += get_d_strings(nullptr, r, i) + std::string("\n");
                                 return s;
                               },
                               [](void* p) { free_d_strings((d_strings*)p, ((d_strings*)p)->owner); }});

  std::string page;
  // The 3000 lines come to 28890 bytes: 70 for the one-digit numbers, 720 for two digits, 8100 for
  // three and 20000 for four.
  for (int i = 0; i < 3000; i++) page += "line " + std::to_string(i) + "\n";
  // For zlib, 31 is the largest window of 15 bits plus 16 to ask for a gzip wrapper, and 15 alone
  // gives the zlib wrapper that HTTP calls deflate.
  for (int bits : {31, 15}) {
    z_stream z = {};
    ASSERT_EQ(deflateInit2(&z, 6, Z_DEFLATED, bits, 8, Z_DEFAULT_STRATEGY), Z_OK);
    // The bound covers the whole compressed page, so a single deflate call with Z_FINISH is
    // enough; the string is cut to the real length afterwards.
    std::string body(deflateBound(&z, page.size()), '\0');
    z.next_in = (Bytef*)page.data();
    z.avail_in = (uInt)page.size();
    z.next_out = (Bytef*)body.data();
    z.avail_out = (uInt)body.size();
    deflate(&z, Z_FINISH);
    body.resize(z.total_out);
    deflateEnd(&z);
    const char* name = bits == 31 ? "gzip" : "deflate";
    sweep(name, loader{[&]() -> void* {
                         d_string* out = new_d_string(16);
                         // The output starts at 16 and has to grow to 28890 bytes, which puts its
                         // growth under the sweep. A return value other than the page size is
                         // taken as a failure. The last argument, 1048576, lies far above the page
                         // size.
                         if (out && decode_content_encoding(out, body.data(), body.size(), name, 1 << 20) != page.size()) {
                           free_d_string(out);
                           out = nullptr;
                         }
                         return out;
                       },
                       [](void* p) { return std::string(((d_string*)p)->buf, ((d_string*)p)->len); },
                       [](void* p) { free_d_string((d_string*)p); }});
  }
}
