// The crawler object through its entry slots without crawling, and its
// installation: work directory, log, stores and the rules every part gets.
#include <gtest/gtest.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "counting_hooks.h"
#include "crawler_test_kit.h"
#include "crawler/config/nvcrawler_config.h"
#include "crawler/content/dup_detector.h"
#include "crawler/docfilter/nvdoc_filter.h"
#include "crawler/extract/html_links.h"
#include "crawler/extract/link_extractors.h"
#include "crawler/normalize/nvlink_normalizer.h"
#include "crawler/links/link_filter.h"
#include "crawler/document/nvdoc.h"
#include "crawler/rules/filter_rule.h"
#include "crawler/stores/sitedb.h"
#include "crawler/stores/url_queue.h"
#include "crawler/stores/urldb.h"
#include "crawler/writers/nvdoc_writer.h"
#include "crawler/writers/writer_registry.h"
#include "crawler/writers/writer_spec.h"
#include "http/cookie/cookie_http.h"
#include "http/manager/http_manager.h"
#include "http/request/request_http.h"
#include "http/url/url_http.h"
#include "memory/mem/mem.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "scratch_dir.h"
#include "test_support.h"

using namespace crawl_kit;

namespace {


nvcrawler_filter_rule* rule(const char* text, uint32_t type, uint32_t role = FILTER_ROLE_RESTRICTED) {
  nvcrawler_filter_rule* r = new_nvcrawler_filter_rule();
  set_type_nvcrawler_filter_rule(r, type);
  set_role_nvcrawler_filter_rule(r, role);
  set_string_nvcrawler_filter_rule(r, text);
  return r;
}

std::string text_of(std::function<const char*(d_string*)> get) {
  d_string_holder s;
  const char* t = get(s.s);
  return t ? t : "";
}

}  // namespace

TEST(CrawlerObject, StartupKeepsOneEntityTableAndCreationLeavesNothing) {
  capture_errors errors;
  ASSERT_EQ(slot_fn<int32_t (*)(void)>(3064)(), 1);
  hash_string* table = html_entity_table;
  ASSERT_NE(table, nullptr);
  slot_fn<int32_t (*)(void)>(3064)();
  EXPECT_EQ(html_entity_table, table);
  EXPECT_EQ(lookup_html_entity("euro", 4), 8364u);

  // Process-wide starts (sockets, categorizers) happen with the first crawler.
  destroy(make());
  counting_hooks::install();
  nvcrawler* c = make();
  ASSERT_NE(c, nullptr);
  EXPECT_GT(counting_hooks::live, 0);
  destroy(c);
  EXPECT_EQ(counting_hooks::live, 0);
  counting_hooks::remove();
  EXPECT_TRUE(errors.empty());
}

TEST(CrawlerObject, LoggingLevelsSeedsAndRuleSlots) {
  capture_errors errors;
  nvcrawler* c = make();
  log_lines log;
  log.attach(c);
  slot_fn<void (*)(nvcrawler*, int32_t, logger_sink_fn, void*)>(3130)(c, 6, log_lines::sink, &log);
  EXPECT_EQ(log.count("ERROR NVCRAWLER Fail to set logging callback: Unknow QBLOGGING level"), 1u);
  slot_fn<void (*)(nvcrawler*, int32_t, logger_sink_fn, void*)>(3130)(c, 5, log_lines::sink, &log);
  EXPECT_EQ(log.count_containing("Unknow QBLOGGING"), 1u);

  auto add_seed = slot_fn<void (*)(nvcrawler*, const char*)>(3169);
  add_seed(c, "http://a.test/");
  add_seed(c, "http://a.test/");
  EXPECT_EQ(log.count("ERROR NVCRAWLER Seed http://a.test/ is already exist."), 1u);
  auto add_seed_depth = slot_fn<int64_t (*)(nvcrawler*, const char*, uint64_t, int32_t)>(3171);
  EXPECT_EQ(add_seed_depth(c, "http://b.test/", 3, 0), 1);
  EXPECT_EQ(add_seed_depth(c, "http://b.test/", 3, 0), -1);
  EXPECT_EQ(add_seed_depth(c, "http://b.test/", 3, 1), 1);
  EXPECT_EQ(add_seed_depth(c, "http://b.test/", 4, 0), 1);
  EXPECT_EQ(slot_fn<int64_t (*)(nvcrawler*, const char*)>(3160)(c, "http://b.test/"), 4);
  EXPECT_EQ(slot_fn<int32_t (*)(nvcrawler*, const char*, uint64_t)>(3161)(c, "http://b.test/", 7), 1);
  EXPECT_EQ(slot_fn<int64_t (*)(nvcrawler*, const char*)>(3160)(c, "http://b.test/"), 7);
  EXPECT_EQ(slot_fn<int32_t (*)(nvcrawler*, const char*, uint64_t)>(3161)(c, "http://none.test/", 7), 0);
  EXPECT_EQ(slot_fn<int64_t (*)(nvcrawler*, const char*)>(3160)(c, "http://none.test/"), -1);
  EXPECT_EQ(slot_fn<uint64_t (*)(nvcrawler*)>(3102)(c), 2u);
  EXPECT_EQ(text_of([&](d_string* s) { return slot_fn<const char* (*)(nvcrawler*, uint64_t, d_string*)>(3268)(c, 1, s); }),
            "http://b.test/");

  // A callback rule is never stored; another rule on a stopped crawler only is.
  nvcrawler_filter_rule* cb = rule("", FILTER_RULE_CALLBACK);
  EXPECT_EQ(slot_fn<int32_t (*)(nvcrawler*, nvcrawler_filter_rule*)>(3151)(c, cb), 1);
  EXPECT_EQ(count_link_filter_rules_nvcrawler_config(c->config), 0u);
  nvcrawler_filter_rule* re = rule("http://a\\.test/.*", FILTER_RULE_REGEX);
  EXPECT_EQ(slot_fn<int32_t (*)(nvcrawler*, nvcrawler_filter_rule*)>(3151)(c, re), (int32_t)FILTER_RULE_REGEX);
  EXPECT_EQ(count_link_filter_rules_nvcrawler_config(c->config), 1u);

  // Revisit rules: the text forms, then reading one back.
  slot_fn<void (*)(nvcrawler*, const char*, uint64_t, uint64_t, int32_t)>(3145)(c, "news", 600, 60, 1);
  slot_fn<void (*)(nvcrawler*, const char*, uint64_t, uint64_t, int32_t)>(3144)(c, "old", 0, 0, 0);
  EXPECT_EQ(slot_fn<uint64_t (*)(nvcrawler*)>(3098)(c), 2u);
  EXPECT_EQ(slot_fn<uint64_t (*)(nvcrawler*)>(3099)(c), 2u);
  d_string_holder s;
  uint64_t cycle = 0, minimum = 0;
  EXPECT_EQ((slot_fn<int32_t (*)(nvcrawler*, uint64_t, d_string*, uint64_t*, uint64_t*)>(3231)(c, 0, s.s, &cycle,
                                                                                             &minimum)),
            1);
  EXPECT_EQ(s.text(), "news");
  EXPECT_EQ(cycle, 600u);
  EXPECT_EQ(minimum, 60u);

  // A link deliver before the start: 0, yet stored for the installation.
  writer_spec* spec = new_writer_spec();
  set_deliver_type_writer_spec(spec, DELIVER_NOOP);
  set_type_nvcrawler_filter_rule(get_rule_writer_spec(spec), FILTER_RULE_REGEX);
  set_string_nvcrawler_filter_rule(get_rule_writer_spec(spec), ".*");
  EXPECT_EQ(slot_fn<int32_t (*)(nvcrawler*, writer_spec*)>(3149)(c, spec), 0);
  EXPECT_EQ(count_link_deliver_rules_nvcrawler_config(c->config), 1u);
  // Without running, the MIME lists only record.
  EXPECT_EQ(slot_fn<int32_t (*)(nvcrawler*, const char*)>(3134)(c, "text/html"), 1);
  EXPECT_EQ(count_restricted_mimetypes_nvcrawler_config(c->config), 1u);
  slot_fn<void (*)(nvcrawler*)>(3081)(c);
  EXPECT_EQ(count_restricted_mimetypes_nvcrawler_config(c->config), 0u);

  free_writer_spec(spec);
  free_nvcrawler_filter_rule(cb);
  free_nvcrawler_filter_rule(re);
  destroy(c);
  EXPECT_TRUE(errors.empty());
}

TEST(CrawlerObject, EverySettingSlotPairReadsBack) {
  capture_errors errors;
  nvcrawler* c = make();
  struct u64_pair {
    uint32_t set, get;
    uint64_t value;
  } const u64s[] = {{3136, 3103, 7},     {3156, 3083, 3600}, {3159, 3104, 9},    {3158, 3090, 4},
                    {3157, 3084, 86400}, {3115, 3091, 5},    {3121, 3089, 1},    {3131, 3092, 123456},
                    {3137, 3094, 50},    {3132, 3093, 12},   {3068, 3067, 300}};
  for (auto& p : u64s) {
    slot_fn<void (*)(nvcrawler*, uint64_t)>(p.set)(c, p.value);
    EXPECT_EQ(slot_fn<uint64_t (*)(nvcrawler*)>(p.get)(c), p.value) << p.set;
  }
  // The two general quotas keep each other.
  EXPECT_EQ(slot_fn<uint64_t (*)(nvcrawler*)>(3094)(c), 50u);
  struct flag_pair {
    uint32_t set, get;
  } const flags[] = {{3112, 3105}, {3118, 3086}, {3120, 3088}, {3119, 3087}, {3116, 3085}};
  for (auto& p : flags)
    for (int32_t v : {1, 0}) {
      slot_fn<void (*)(nvcrawler*, int32_t)>(p.set)(c, v);
      EXPECT_EQ(slot_fn<int32_t (*)(nvcrawler*)>(p.get)(c), v) << p.set;
    }
  struct text_pair {
    uint32_t set, get;
    const char* value;
  } const texts[] = {{3135, 3222, "crawlA"}, {3173, 3269, "/tmp/somewhere"}, {3168, 3267, "rvqb-test/1.0"}};
  for (auto& p : texts) {
    slot_fn<void (*)(nvcrawler*, const char*)>(p.set)(c, p.value);
    EXPECT_EQ(text_of([&](d_string* s) { return slot_fn<const char* (*)(nvcrawler*, d_string*)>(p.get)(c, s); }),
              p.value)
        << p.set;
  }
  slot_fn<void (*)(nvcrawler*, const char*, uint64_t)>(3165)(c, "a.test", 10);
  slot_fn<void (*)(nvcrawler*, const char*, uint64_t)>(3164)(c, "a.test", 2);
  EXPECT_EQ(slot_fn<uint64_t (*)(nvcrawler*, const char*)>(3163)(c, "a.test"), 10u);
  EXPECT_EQ(slot_fn<uint64_t (*)(nvcrawler*, const char*)>(3162)(c, "a.test"), 2u);
  slot_fn<void (*)(nvcrawler*, uint64_t, uint64_t)>(3147)(c, 2, 5);
  EXPECT_EQ(get_net_retry_wait_nvcrawler_config(c->config), 2u);
  EXPECT_EQ(get_net_retries_nvcrawler_config(c->config), 5u);
  EXPECT_EQ((slot_fn<int32_t (*)(nvcrawler*, const char*, const char*, const char*)>(3166)(c, "a.test", "ann", "pw")),
            1);
  EXPECT_EQ(slot_fn<uint64_t (*)(nvcrawler*)>(3095)(c), 1u);
  d_string_holder site, user, pass;
  EXPECT_EQ((slot_fn<int32_t (*)(nvcrawler*, uint64_t, d_string*, d_string*, d_string*)>(3263)(c, 0, site.s, user.s,
                                                                                                  pass.s)),
            1);
  EXPECT_EQ(site.text() + " " + user.text() + " " + pass.text(), "a.test ann pw");
  struct list_slots {
    uint32_t add, count, get;
  } const lists[] = {{3123, 3100, 3224}, {3122, 3096, 3205}, {3139, 3101, 3230}, {3138, 3097, 3229}};
  for (auto& l : lists) {
    slot_fn<void (*)(nvcrawler*, const char*)>(l.add)(c, "one");
    slot_fn<void (*)(nvcrawler*, const char*)>(l.add)(c, "two");
    EXPECT_EQ(slot_fn<uint64_t (*)(nvcrawler*)>(l.count)(c), 2u) << l.add;
    EXPECT_EQ(text_of([&](d_string* s) {
                return slot_fn<const char* (*)(nvcrawler*, uint64_t, d_string*)>(l.get)(c, 1, s);
              }),
              "two");
  }
  // Not running: the cookies file is only recorded.
  EXPECT_EQ(slot_fn<uint64_t (*)(nvcrawler*, const char*)>(3124)(c, "cookies.txt"), 0u);
  destroy(c);
  EXPECT_TRUE(errors.empty());
}

// ---- installation

TEST(CrawlerInstall, WorkDirectoryDefaultsAndRules) {
  capture_errors errors;
  scratch_dir dir;
  scoped_cwd here(dir.path);
  ASSERT_TRUE(here.moved);
  nvcrawler* c = make();
  log_lines log;
  log.attach(c);
  slot_fn<void (*)(nvcrawler*, const char*)>(3135)(c, "crawlA");
  slot_fn<void (*)(nvcrawler*, const char*)>(3122)(c, "pdf");
  slot_fn<void (*)(nvcrawler*, const char*)>(3122)(c, "zip");
  slot_fn<void (*)(nvcrawler*, uint64_t)>(3157)(c, 0);
  slot_fn<void (*)(nvcrawler*, int32_t)>(3119)(c, 1);
  slot_fn<void (*)(nvcrawler*, const char*, uint64_t)>(3165)(c, "unknown.test", 3);
  slot_fn<void (*)(nvcrawler*, const char*)>(3169)(c, "http://seed.test/");
  ASSERT_EQ(mkdir((dir.path + "/work-crawlA").c_str(), 0700), 0);
  write_file_text(dir.path + "/work-crawlA/flatsite", "old records");

  ASSERT_EQ(install_nvcrawler(c, 0), 1);
  const std::string w = dir.path + "/work-crawlA";
  EXPECT_EQ(text_of([&](d_string* s) { return get_work_dir_nvcrawler_config(s, c->config); }), w);
  for (const char* sub : {"urldb", "sitedb", "url_queue", "dup_detector"}) {
    struct stat st;
    ASSERT_EQ(stat((w + "/" + sub).c_str(), &st), 0) << sub;
    EXPECT_EQ(st.st_mode & 0777, 0700u) << sub;
  }
  // The default writer's file is emptied at a new crawl; links go back to the queue.
  EXPECT_NE(access((w + "/flatsite").c_str(), F_OK), 0);
  ASSERT_EQ(c->writer->count, 1u);
  ASSERT_EQ(c->deliver->count, 1u);
  EXPECT_EQ(((writer_handle*)get_ptr_array(c->deliver->handles, 0))->deliver_type, (uint32_t)DELIVER_MYSELF);
  EXPECT_EQ(((writer_handle*)get_ptr_array(c->writer->handles, 0))->deliver_type, (uint32_t)DELIVER_FILE);
  EXPECT_EQ(c->dup_detector->count, 1u);
  // One excluded rule for both extensions, the query allowed after them.
  struct {
    const char* url;
    int32_t passes;
  } const cases[] = {{"http://seed.test/a.pdf", 0}, {"http://seed.test/a.zip?x=1", 0},
                     {"http://seed.test/a.html", 1}, {"http://seed.test/a.pdf.html", 1}};
  for (auto& k : cases) {
    nvlink* l = new_nvlink(nullptr);
    set_url_nvlink(l, k.url);
    EXPECT_EQ(check_link_filter(c->links, l) != 0, k.passes != 0) << k.url;
    free_nvlink(l);
  }
  EXPECT_EQ(get_incremental_crawl_nvcrawler_config(c->config), 0);
  EXPECT_EQ(log.count("WARN NVCRAWLER_INSTALL Fail to set quota to site unknown.test"), 1u);
  // The seed is queued at once.
  EXPECT_EQ(count_url_queue(c->queue), 1u);
  EXPECT_EQ(log.count("INFO NVCRAWLER Added a seed url http://seed.test/"), 1u);
  destroy(c);
  EXPECT_TRUE(errors.empty());
}

TEST(CrawlerInstall, ConfiguredDeliverAndUnusableWorkDirectory) {
  capture_errors errors;
  scratch_dir dir;
  nvcrawler* c = make();
  log_lines log;
  log.attach(c);
  slot_fn<void (*)(nvcrawler*, const char*)>(3173)(c, (dir.path + "/w").c_str());
  writer_spec* spec = new_writer_spec();
  set_deliver_type_writer_spec(spec, DELIVER_FILE);
  nvcrawler_filter_rule* r = get_rule_writer_spec(spec);
  set_type_nvcrawler_filter_rule(r, FILTER_RULE_REGEX);
  set_role_nvcrawler_filter_rule(r, FILTER_ROLE_RESTRICTED);
  set_string_nvcrawler_filter_rule(r, ".*");
  add_attribute_nvcrawler_filter_rule(r, "address", (dir.path + "/links.xml").c_str());
  slot_fn<void (*)(nvcrawler*, uint64_t)>(3157)(c, 600);
  EXPECT_EQ(slot_fn<int32_t (*)(nvcrawler*, writer_spec*)>(3149)(c, spec), 0);
  ASSERT_EQ(install_nvcrawler(c, 0), 1);
  ASSERT_EQ(c->deliver->count, 1u);
  EXPECT_EQ(((writer_handle*)get_ptr_array(c->deliver->handles, 0))->deliver_type, (uint32_t)DELIVER_FILE);
  EXPECT_EQ(get_incremental_crawl_nvcrawler_config(c->config), 1);
  free_writer_spec(spec);
  destroy(c);

  // A work directory under a plain file: the start fails, the process lives on.
  write_file_text(dir.path + "/file", "x");
  c = make();
  log.attach(c);
  slot_fn<void (*)(nvcrawler*, const char*)>(3173)(c, (dir.path + "/file/w").c_str());
  testing::internal::CaptureStderr();
  EXPECT_EQ(start(c, 0), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Unable to create work directory " + dir.path + "/file/w\n");
  EXPECT_EQ(log.count("INFO NVCRAWLER Crawler stopped manually"), 1u);
  EXPECT_EQ(c->stop_requested, 1);
  EXPECT_EQ(stopped(c), 1);
  destroy(c);
  EXPECT_TRUE(errors.empty());
}

TEST(CrawlerObject, LogLinesShowUrlsWithoutUserAndPassword) {
  struct {
    const char* url;
    const char* shown;
  } const cases[] = {
      {"http://ann:secret@a.test/x", "http://a.test/x"},
      {"https://ann@a.test:8443/p?q=1", "https://a.test:8443/p?q=1"},
      {"http://a.test/mail@example.org", "http://a.test/mail@example.org"},
      {"http://a.test/?to=x@y", "http://a.test/?to=x@y"},
      {"http://u:p@q@a.test/", "http://a.test/"},
      {"not a url", "not a url"},
      {"", ""},
  };
  d_string_holder out;
  for (auto& k : cases) EXPECT_STREQ(loggable_url_nvcrawler(out.s, k.url), k.shown) << k.url;
}

TEST(CrawlerObject, StatisticsPrintCountersThenEveryPart) {
  capture_errors errors;
  nvcrawler* c = make();
  slot_fn<void (*)(nvcrawler*, nvcrawler_stop_fn)>(3167)(c, [] {});
  char* text = nullptr;
  size_t size = 0;
  FILE* f = open_memstream(&text, &size);
  slot_fn<void (*)(nvcrawler*, FILE*)>(3127)(c, f);
  fclose(f);
  const std::string s(text, size);
  free(text);
  EXPECT_EQ(s.rfind("number of crawled pages: 0\nbytes of crawled pages: 0 bytes\n"
                    "************ CALLBACK_CONTAINER ************\nstop callback = 1\nhttp start callback = 0\n"
                    "http end callback = 0\ncookie pass expires callback = 0\n"
                    "************ CALLBACK_CONTAINER ************\n",
                    0),
            0u);
  EXPECT_NE(s.find("URL"), std::string::npos);
  destroy(c);
  EXPECT_TRUE(errors.empty());
}

TEST(CrawlerObject, PauseAndResumeMoveOnlyARunningOrPausedCrawl) {
  capture_errors errors;
  nvcrawler* c = make();
  auto pause = slot_fn<void (*)(nvcrawler*)>(3109);
  auto resume = slot_fn<void (*)(nvcrawler*)>(3110);
  // A crawler never started stays stopped: a pause must not make it look
  // running, which would also make a later start refuse it.
  pause(c);
  EXPECT_EQ(stopped(c), 1);
  resume(c);
  EXPECT_EQ(stopped(c), 1);
  EXPECT_EQ(get_run_state_nvcrawler(c), 0);

  // Running (1) and paused (2) move into each other, and into nothing else.
  set_run_state_nvcrawler(c, 1);
  resume(c);
  EXPECT_EQ(get_run_state_nvcrawler(c), 1);
  pause(c);
  EXPECT_EQ(get_run_state_nvcrawler(c), 2);
  pause(c);
  EXPECT_EQ(get_run_state_nvcrawler(c), 2);
  resume(c);
  EXPECT_EQ(get_run_state_nvcrawler(c), 1);

  // A crawl that has ended is not brought back by a late resume.
  set_run_state_nvcrawler(c, 0);
  resume(c);
  EXPECT_EQ(stopped(c), 1);
  destroy(c);
  EXPECT_TRUE(errors.empty());
}

TEST(CrawlerInstall, MalformedCookiesFilesAddNothing) {
  capture_errors errors;
  scratch_dir dir;
  nvcrawler* c = make();
  struct {
    const char* name;
    std::string bytes;
    uint64_t cookies;
  } const cases[] = {
      {"empty", "", 0},
      {"binary", std::string("\x00\xff\x01\n\x7f\t\t\t", 8), 0},
      {"few fields", "a.test\tFALSE\t/\n", 0},
      {"comments only", "# Netscape HTTP Cookie File\n\n# nothing\n", 0},
      {"huge line", std::string(1 << 20, 'x') + "\n", 0},
      {"one good among bad", "bad line\na.test\tFALSE\t/\tFALSE\t0\tsid\tabc\n\t\t\t\t\t\t\n", 1},
  };
  for (auto& k : cases) {
    const uint64_t before = get_count_cookie_jar_http(get_cookie_jar_http_manager(c->http));
    EXPECT_EQ(load_cookies_nvcrawler(c, dir.write(k.name, k.bytes).c_str()), k.cookies) << k.name;
    EXPECT_EQ(get_count_cookie_jar_http(get_cookie_jar_http_manager(c->http)) - before, k.cookies) << k.name;
  }
  destroy(c);
}

// A crawled page's links as the crawl takes them: extraction, admission and
// storage by process_page_nvcrawler, then the request the fetch builds from
// the stored text. The host never called the start-up slot: installation
// builds the entity table the extractor needs, or "&amp;" would vanish.
TEST(CrawlerInstall, PageLinksAreStoredAndRequestedAsNormalized) {
  capture_errors errors;
  scratch_dir dir;
  free_html_entity_table();
  nvcrawler* c = make();
  slot_fn<void (*)(nvcrawler*, const char*)>(3173)(c, (dir.path + "/w").c_str());
  ASSERT_EQ(install_nvcrawler(c, 0), 1);
  EXPECT_NE(html_entity_table, nullptr);
  struct {
    const char* href;
    const char* stored;
    const char* request_line;
  } const cases[] = {
      {"e.html?y=2&amp;x=1", "http://127.0.0.2:8/e.html?x=1&y=2", "GET /e.html?x=1&y=2 HTTP/1.0"},
      {"&#102;.html", "http://127.0.0.2:8/f.html", "GET /f.html HTTP/1.0"},
      {"g.html?b=1&a=2", "http://127.0.0.2:8/g.html?a=2&b=1", "GET /g.html?a=2&b=1 HTTP/1.0"},
      {"h.html?q=a%26b&amp;p=&lt;", "http://127.0.0.2:8/h.html?p=%3c&q=a%26b", "GET /h.html?p=%3c&q=a%26b HTTP/1.0"},
  };
  std::string html = "<html><body>";
  for (auto& k : cases) html += std::string("<a href=\"") + k.href + "\">x</a>";
  html += "</body></html>";
  nvdoc* page = new_nvdoc();
  set_url_nvdoc(page, "http://127.0.0.2:8/index.html");
  set_field_nvdoc(page, "raw", html.data(), html.size());
  set_link_source_field_nvdoc(page, "raw");
  set_field_nvdoc(page, "contenttype", "text/html", 9);
  set_type_nvdoc(page, NVDOC_TYPE_HTML);
  nvlink* work = new_nvlink(nullptr);
  set_url_nvlink(work, "http://127.0.0.2:8/index.html");
  process_page_nvcrawler(c, work, page, nullptr, nullptr, nullptr);

  request_http* req = new_request_http();
  d_string_holder s;
  for (auto& k : cases) {
    const int64_t id = find_urldb(c->urls, k.stored);
    ASSERT_GE(id, 0) << k.href;
    nvlink* l = new_nvlink(nullptr);
    set_url_nvlink(l, get_text_urldb(c->urls, s.s, (uint64_t)id));
    get_text_url_http(s.s, l->url);
    prepare_headers_http_manager(req, c->http, s.s->buf, nullptr);
    build_text_request_http(req);
    const std::string text = get_text_request_http(req);
    EXPECT_EQ(text.substr(0, text.find("\r\n")), k.request_line) << k.href;
    free_nvlink(l);
  }
  EXPECT_EQ(count_urldb(c->urls), sizeof cases / sizeof cases[0]);
  free_request_http(req);
  free_nvlink(work);
  free_nvdoc(page);
  destroy(c);
  EXPECT_TRUE(errors.empty());
}
