// Search scrapers against nginx on a loopback port serving canned feeds and
// result pages, the fake scraper over a canned-results file, and the text
// helpers on their own.
#include "search/qa/scraper/search_scraper.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "search/qa/scraper/search_scraper_parse.h"
#include "entry_fixture.h"
#include "http_servers.h"
#include "scratch_dir.h"
#include "test_support.h"

namespace {

// Runs the scrapers end to end against a local nginx with canned answers, and the text helpers and
// parsers directly on strings in memory. The Scrapers fixture starts one server for its whole
// suite and points the endpoints at it; the query text then selects a normal answer, a redirect or
// a broken reply. Searches are started on a result list and completed either by reading the list
// or by finish_now, which keeps the finish's return value. Counts of free request states and open
// descriptors show that connections are given back. The remaining tests cover the canned-file
// scraper, malformed input and the entry table, and need no server.
struct result {
  std::string url, title, abstract;
  bool operator==(const result& o) const { return url == o.url && title == o.title && abstract == o.abstract; }
};
// Lets gtest print the rows of a failed comparison as text instead of raw bytes.
std::ostream& operator<<(std::ostream& os, const result& r) {
  return os << "(" << r.url << " | " << r.title << " | " << r.abstract << ")";
}

std::vector<result> results_of(search_scraper_results* l) {
  std::vector<result> out;
  // The count completes a pending search, so it has to come before the reads that depend on n.
  uint32_t n = count_search_scraper_results(l);
  for (uint32_t i = 0; i < n; i++)
    out.push_back({get_url_search_scraper_results(l, i), get_title_search_scraper_results(l, i),
                   get_abstract_search_scraper_results(l, i)});
  return out;
}

// Runs the pending finish of l by hand, for its result.
int32_t finish_now(search_scraper_results* l) {
  search_scraper_finish_fn f = l->pending_finish;
  // 100 tells a list with nothing pending apart from the 0 and -1 that the tests expect of a
  // finish.
  if (!f) return 100;
  // Cleared as the list's own completion does, so a later read does not run the finish a second
  // time.
  l->pending_finish = nullptr;
  return f(l);
}

// The number includes the "." and ".." entries and the descriptor opendir itself holds, so it only
// has meaning when compared with another call.
int open_descriptors() {
  int n = 0;
  DIR* d = opendir("/proc/self/fd");
  while (d && readdir(d)) n++;
  if (d) closedir(d);
  return n;
}

// The first title is escaped twice: XML decoding turns "&amp;#39;" into "&#39;" and "&lt;b&gt;"
// into "<b>", and stripping then leaves "Tom's page". The first URL ends in a lone "%" and the
// second in "%4"; both are incomplete escapes that must survive percent-decoding. The line feed in
// the description becomes a blank, and the "rank" field must be ignored.
const char* WEB_FEED =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<results>"
    "<result><f n=\"url\">http%3A%2F%2Fa.example%2Fx%20y+z%</f>"
    "<f n=\"title\">Tom&amp;#39;s &lt;b&gt;page&lt;/b&gt;</f>"
    "<f n=\"description\">first\nline</f><f n=\"rank\">ignored</f></result>"
    "<result><f n=\"url\">http://b.example/%4</f><f n=\"title\">B</f><f n=\"description\">bee</f></result>"
    "</results>\n";

const char* NEWS_FEED =
    "<?xml version=\"1.0\"?>\n<results>"
    "<result><f n=\"title-url\">story%2F1</f><f n=\"title\">Story one</f><f n=\"description\">told</f>"
    "<f n=\"url\">not this</f></result></results>\n";

// The second entry has blanks around its quoted href, and the third is cut off inside its title,
// so two results are expected. "two &lt;2&gt;" must come out as "two <2>", which only works when
// tags are stripped before entities are decoded; the other order would drop "<2>" as markup.
const char* DIV_PAGE =
    "<html><body>\n"
    "<div class=g><a href=\"http://d1.example/a%20b\">First &amp; <b>best</b></a> Abstract\tone<br></div>\n"
    "<div class=g><a href=  \"http://d2.example/\" >Second</a>two &lt;2&gt;<br></div>\n"
    "<div class=g><a href=\"http://d3.example/\">Third, cut\n";

// The abstract starts after the "]", past the link to the cached copy, and ends at the coloured
// font tag. The second href has no quotes, and its "+" is decoded to a blank, giving "x=1 2".
const char* P_PAGE =
    "<p class=g><a href=\"http://p1.example/\">P one</a> [ <a href=x>cached</a> ]P abstract"
    "<font color=#008000>green</font>\n"
    "<p class=g><a href=http://p2.example/q?x=1+2>P &quot;two&quot;</a> ]second&#39;s<font color=#008000>\n";

// The source line between title and abstract must not show up in either of them.
const char* NEWS_PAGE =
    "<table border=0 width=75% valign=top cellpadding=2 cellspacing=7><tr><td>"
    "<a href=\"http://n1.example/story\">News <b>one</b></a><br><font size=-1>Source</font><br>"
    "News abstract &quot;quoted&quot;<br></td></tr></table>\n";

// nginx serving the canned answers; the query text picks the case.
struct scraper_site {
  scratch_dir dir;
  pid_t pid = -1;
  int port = -1;
  bool start() {
    using namespace http_servers;
    std::string d = dir.path;
    run("mkdir -p " + d + "/www " + d + "/temp");
    write_file_text(d + "/www/web.xml", WEB_FEED);
    write_file_text(d + "/www/news.xml", NEWS_FEED);
    write_file_text(d + "/www/div.html", DIV_PAGE);
    write_file_text(d + "/www/p.html", P_PAGE);
    write_file_text(d + "/www/news.html", NEWS_PAGE);
    // free_port only names a port that was free a moment ago. Another process may take it before
    // nginx binds, so a failed start is tried again with a new port, five times at most.
    for (int attempt = 0; attempt < 5; attempt++) {
      port = free_port();
      std::string p = std::to_string(port), t = d + "/temp";
      // Without daemon and master process, the spawned pid is the server itself, and stopping it
      // stops everything. All temporary paths lie in the scratch directory, so no system directory
      // has to be writable. In the feed location, "moved" redirects once to a query that is served
      // normally, "loop" redirects to itself with the same arguments, "other" changes the host,
      // "tls" changes the scheme and "bare" is a 302 without a target. The "agent" cases echo what
      // the client sent: the invocationType argument for the feed, the User-Agent header for the
      // page.
      std::string conf =
          "daemon off;\nmaster_process off;\npid " + d + "/nginx.pid;\nerror_log " + d +
          "/error.log;\nevents { worker_connections 64; }\nhttp {\n  access_log off;\n"
          "  client_body_temp_path " + t + "/body;\n  proxy_temp_path " + t + "/proxy;\n"
          "  fastcgi_temp_path " + t + "/fastcgi;\n  uwsgi_temp_path " + t + "/uwsgi;\n"
          "  scgi_temp_path " + t + "/scgi;\n  default_type text/html;\n"
          "  server {\n    listen 127.0.0.1:" + p + ";\n    root " + d + "/www;\n"
          "    location = /sxml/sxml {\n"
          "      if ($arg_query = moved) { return 302 http://127.0.0.1:" + p + "/sxml/sxml?source=websearch&query=x; }\n"
          "      if ($arg_query = loop) { return 302 /sxml/sxml?$args; }\n"
          "      if ($arg_query = other) { return 302 http://127.0.0.2:" + p + "/web.xml; }\n"
          "      if ($arg_query = tls) { return 302 https://127.0.0.1:" + p + "/web.xml; }\n"
          "      if ($arg_query = bare) { return 302; }\n"
          "      if ($arg_query = missing) { return 404; }\n"
          "      if ($arg_query = broken) { return 200 \"<results><result><f n=\\\"url\\\">u</f></resu\"; }\n"
          "      if ($arg_query = agent) { return 200 \"<r><result><f n=\\\"url\\\">u</f><f n=\\\"title\\\">$arg_invocationType</f></result></r>\"; }\n"
          "      if ($arg_source = websearch) { rewrite ^ /web.xml last; }\n"
          "      rewrite ^ /news.xml last;\n    }\n"
          "    location = /search {\n"
          "      if ($arg_q = found) { return 302 /div.html; }\n"
          "      if ($arg_q = agent) { return 200 \"<p class=g><a href=\\\"http://ua/\\\">$http_user_agent</a> ]abs<font color=#008000>\"; }\n"
          "      if ($arg_q = pee) { rewrite ^ /p.html last; }\n"
          "      rewrite ^ /div.html last;\n    }\n"
          "    location = /news { rewrite ^ /news.html last; }\n  }\n}\n";
      write_file_text(d + "/nginx.conf", conf);
      pid = spawn({"nginx", "-p", d, "-e", d + "/error.log", "-c", d + "/nginx.conf"}, d + "/nginx.log");
      if (pid > 0 && wait_ready(pid, "127.0.0.1", port)) return true;
      stop(pid);
      // Reset after the stop, so the destructor does not stop the pid of a failed attempt again.
      pid = -1;
    }
    return false;
  }
  ~scraper_site() { http_servers::stop(pid); }
};

class Scrapers : public ::testing::Test {
 protected:
  static scraper_site* site;
  static void SetUpTestSuite() {
    site = new scraper_site;
    ASSERT_TRUE(site->start());
    std::string base = "http://127.0.0.1:" + std::to_string(site->port);
    for (int32_t kind : {SCRAPER_WEB_DIV, SCRAPER_WEB_XML, SCRAPER_NEWS_XML, SCRAPER_WEB_P})
      set_endpoint_search_scraper(kind, base.c_str());
    // The news page's endpoint comes from the environment.
    set_endpoint_search_scraper(SCRAPER_NEWS_TABLE, nullptr);
    setenv("QB_SEARCH_SCRAPER_ENDPOINT_3", base.c_str(), 1);
    set_article_base_search_scraper("http://articles.example");
  }
  static void TearDownTestSuite() {
    // Endpoints, agent and article base are set apart from any scraper object and outlive the
    // suite, so they are put back for the tests that run later.
    for (int32_t kind = SCRAPER_WEB_DIV; kind <= SCRAPER_WEB_P; kind++) set_endpoint_search_scraper(kind, nullptr);
    unsetenv("QB_SEARCH_SCRAPER_ENDPOINT_3");
    set_article_base_search_scraper(nullptr);
    delete site;
  }
  capture_errors errors;
};
scraper_site* Scrapers::site = nullptr;

TEST_F(Scrapers, EachKindFetchesAndParsesItsAnswer) {
  struct row {
    int32_t kind;
    const char* query;
    std::vector<result> expected;
  };
  const std::vector<row> rows = {
      {SCRAPER_WEB_XML, "anything",
       {{"http://a.example/x y z%", "Tom's page", "first line"}, {"http://b.example/%4", "B", "bee"}}},
      {SCRAPER_NEWS_XML, "anything", {{"http://articles.example/story/1", "Story one", "told"}}},
      {SCRAPER_WEB_DIV, "div",
       {{"http://d1.example/a b", "First & best", " Abstract one"}, {"http://d2.example/", "Second", "two <2>"}}},
      {SCRAPER_WEB_P, "pee",
       {{"http://p1.example/", "P one", "P abstract"}, {"http://p2.example/q?x=1 2", "P \"two\"", "second's"}}},
      {SCRAPER_NEWS_TABLE, "news", {{"http://n1.example/story", "News one", "News abstract \"quoted\""}}},
  };
  for (const row& r : rows) {
    search_scraper* s = new_kind_search_scraper(r.kind);
    search_scraper_results* l = new_search_scraper_results();
    ASSERT_TRUE(s && l);
    // The start returns 0 before the answer has been parsed; results_of then runs the pending
    // finish through its count.
    EXPECT_EQ(start_search_search_scraper(s, r.query, l), 0) << r.kind;
    EXPECT_EQ(results_of(l), r.expected) << r.kind;
    // The state went back; a second search on the same list reuses it.
    EXPECT_EQ(count_free_states_search_scraper(s), 1u);
    // The list is not cleared by hand here. The second search must again give the size of one
    // answer and not twice that, so a start has to empty the list.
    EXPECT_EQ(start_search_search_scraper(s, r.query, l), 0);
    // The single state is in use from the start until the finish, so the pool is empty in between.
    EXPECT_EQ(count_free_states_search_scraper(s), 0u);
    EXPECT_EQ(results_of(l).size(), r.expected.size());
    EXPECT_EQ(count_free_states_search_scraper(s), 1u);
    free_search_scraper_results(l);
    free_search_scraper(s);
  }
  EXPECT_TRUE(errors.empty());
}

TEST_F(Scrapers, AgentSettingIsSentByThePageAndTheWebFeed) {
  // The cast gives both list elements the same type; a bare nullptr would keep the initializer
  // list from being deduced.
  for (const char* agent : {(const char*)nullptr, "probe-7"}) {
    set_agent_search_scraper(agent);
    // A null setting selects the built-in agent name.
    std::string expected = agent ? agent : "rvqb-search-scraper";
    // One kind sends the agent as a request header and the other as a query argument. The server
    // returns either as the title of a single result.
    for (int32_t kind : {SCRAPER_WEB_P, SCRAPER_WEB_XML}) {
      search_scraper* s = new_kind_search_scraper(kind);
      search_scraper_results* l = new_search_scraper_results();
      start_search_search_scraper(s, "agent", l);
      ASSERT_EQ(count_search_scraper_results(l), 1u) << kind;
      EXPECT_EQ(std::string(get_title_search_scraper_results(l, 0)), expected) << kind;
      free_search_scraper_results(l);
      free_search_scraper(s);
    }
  }
  set_agent_search_scraper(nullptr);
}

TEST_F(Scrapers, RedirectsStayBoundedAndOnTheEndpointHost) {
  struct row {
    int32_t kind;
    const char* query;
    int32_t finish;
    uint32_t count;
    const char* warning;  // start of the reported text, or null
  };
  // "moved" ends at the normal web feed with its 2 results. "broken" is cut inside a closing tag,
  // so the finish fails but the row already begun stays, count 1. "found" points to an existing
  // page on the same host and still fails, so this page kind does not accept a redirect even
  // there. Rows without a warning must fail silently.
  const row rows[] = {
      {SCRAPER_WEB_XML, "moved", 0, 2, nullptr},
      {SCRAPER_WEB_XML, "loop", -1, 0, "search scraper: more than 5 redirects"},
      {SCRAPER_WEB_XML, "other", -1, 0, "search scraper: redirect to http://127.0.0.2:"},
      {SCRAPER_WEB_XML, "tls", -1, 0, "search scraper: redirect to https://127.0.0.1:"},
      {SCRAPER_WEB_XML, "missing", -1, 0, nullptr},
      {SCRAPER_WEB_XML, "bare", -1, 0, nullptr},
      {SCRAPER_WEB_XML, "broken", -1, 1, nullptr},
      {SCRAPER_WEB_DIV, "found", -1, 0, nullptr},
  };
  for (const row& r : rows) {
    errors.clear();
    search_scraper* s = new_kind_search_scraper(r.kind);
    search_scraper_results* l = new_search_scraper_results();
    // Even the failing cases start with 0; the fault only shows in the finish.
    ASSERT_EQ(start_search_search_scraper(s, r.query, l), 0);
    // Run by hand because the list's reading functions discard the finish's return value.
    EXPECT_EQ(finish_now(l), r.finish) << r.query;
    EXPECT_EQ(count_search_scraper_results(l), r.count) << r.query;
    if (r.warning) {
      ASSERT_EQ(errors.size(), 1u) << r.query;
      EXPECT_EQ(errors[0].first, 1u);
      // rfind from position 0 is a prefix test. Only the start is compared, since the text
      // continues with parts such as the port, which differs from run to run.
      EXPECT_EQ(errors[0].second.rfind(r.warning, 0), 0u) << errors[0].second;
    } else {
      EXPECT_TRUE(errors.empty()) << r.query;
    }
    // The state must return to the pool after a failed finish too, or each failure would cost one
    // state.
    EXPECT_EQ(count_free_states_search_scraper(s), 1u);
    free_search_scraper_results(l);
    free_search_scraper(s);
  }
}

TEST_F(Scrapers, SearchesInFlightCompleteAndPendingOnesGiveTheirStateBack) {
  search_scraper* s = new_web_xml_search_scraper();
  search_scraper_results* a = new_search_scraper_results();
  search_scraper_results* b = new_search_scraper_results();
  ASSERT_EQ(start_search_search_scraper(s, "one", a), 0);
  ASSERT_EQ(start_search_search_scraper(s, "two", b), 0);
  EXPECT_EQ(count_free_states_search_scraper(s), 0u);
  // Read in the opposite order of the starts: each list must complete its own request and not the
  // oldest one.
  EXPECT_EQ(count_search_scraper_results(b), 2u);
  EXPECT_EQ(count_search_scraper_results(a), 2u);
  // Two searches were in flight together, so the pool now holds two states.
  EXPECT_EQ(count_free_states_search_scraper(s), 2u);

  // Started, never read: clearing, restarting and freeing give the state back
  // with its connection closed.
  int before = open_descriptors();
  ASSERT_EQ(start_search_search_scraper(s, "three", a), 0);
  ASSERT_EQ(start_search_search_scraper(s, "four", b), 0);
  EXPECT_EQ(count_free_states_search_scraper(s), 0u);
  // More descriptors than before shows that the connections are already open after the start,
  // before anything is read.
  EXPECT_GT(open_descriptors(), before);
  // Restarting on b drops "four" and takes a state for "five". The free count stays 0 only if the
  // dropped state is used again; creating a third one would leave one free.
  ASSERT_EQ(start_search_search_scraper(s, "five", b), 0);
  EXPECT_EQ(count_free_states_search_scraper(s), 0u);
  EXPECT_EQ(free_search_scraper_results(a), 0);
  EXPECT_EQ(clear_search_scraper_results(b), 0);
  // One state came back through the free of a, the other through the clear of b.
  EXPECT_EQ(count_free_states_search_scraper(s), 2u);
  // The clear removed the pending finish, so this count does no network work.
  EXPECT_EQ(count_search_scraper_results(b), 0u);
  EXPECT_EQ(open_descriptors(), before);
  // Lists are freed before the scraper, because dropping a pending request puts its state back
  // into that scraper's pool.
  free_search_scraper_results(b);
  free_search_scraper(s);
}

TEST_F(Scrapers, NoEndpointOrNoServerFailsCleanly) {
  set_endpoint_search_scraper(SCRAPER_WEB_DIV, nullptr);
  search_scraper* s = new_web_div_search_scraper();
  search_scraper_results* l = new_search_scraper_results();
  // With no endpoint the start itself fails. It leaves nothing pending on the list, and no state
  // has been made that could be free.
  EXPECT_EQ(start_search_search_scraper(s, "q", l), -1);
  EXPECT_EQ(l->pending_finish, nullptr);
  EXPECT_EQ(count_search_scraper_results(l), 0u);
  EXPECT_EQ(count_free_states_search_scraper(s), 0u);

  // A port nobody listens on: the start still returns 0, the finish -1.
  std::string dead = "http://127.0.0.1:" + std::to_string(http_servers::free_port());
  set_endpoint_search_scraper(SCRAPER_WEB_DIV, dead.c_str());
  EXPECT_EQ(start_search_search_scraper(s, "q", l), 0);
  EXPECT_EQ(finish_now(l), -1);
  EXPECT_EQ(count_search_scraper_results(l), 0u);
  free_search_scraper_results(l);
  free_search_scraper(s);
  // The endpoint was set once for the suite, so it has to be restored for the fixture's other
  // tests.
  set_endpoint_search_scraper(SCRAPER_WEB_DIV, ("http://127.0.0.1:" + std::to_string(site->port)).c_str());
  EXPECT_TRUE(errors.empty());
}

TEST(FakeScraper, ReadsTheCannedFileAtTheStart) {
  capture_errors errors;
  scratch_dir dir;
  // Each "ABS=" line completes a row with the latest URL and title. The second row therefore
  // repeats "a" and "b" with abstract "d", and the third takes the new URL "e" but keeps title
  // "b". The "noise" line is ignored, and the carriage returns must not end up in the texts.
  std::string path = dir.write("canned.txt", "URL=a\nTTL=b\nABS=c\nnoise\r\nABS=d\nURL=e\r\nABS=f\n");
  search_scraper* s = new_fake_search_scraper();
  search_scraper_results* l = new_search_scraper_results();
  set_file_fake_search_scraper(s, path.c_str());
  EXPECT_EQ(start_search_search_scraper(s, "ignored", l), 0);
  EXPECT_EQ(l->pending_finish, nullptr);
  EXPECT_EQ(l->count, 3u);  // there before any read
  std::vector<result> expected = {{"a", "b", "c"}, {"a", "b", "d"}, {"e", "b", "f"}};
  EXPECT_EQ(results_of(l), expected);
  // An index past the last row reads as an empty string, not as null.
  EXPECT_STREQ(get_url_search_scraper_results(l, 7), "");

  set_file_fake_search_scraper(s, dir.file("absent.txt").c_str());
  // A failed start also empties the list: the three rows from before are gone.
  EXPECT_EQ(start_search_search_scraper(s, "q", l), -1);
  EXPECT_EQ(count_search_scraper_results(l), 0u);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], std::make_pair(1u, dir.file("absent.txt") + ": cannot open file"));

  // A null name is reported when it is set, without waiting for a search.
  set_file_fake_search_scraper(s, nullptr);
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[1], std::make_pair(0u, std::string("fake search scraper file name is not specified")));
  EXPECT_EQ(count_free_states_search_scraper(s), 0u);
  free_search_scraper_results(l);
  free_search_scraper(s);
  // 0 and 7 lie just outside the kind numbers on either side, and both give null.
  EXPECT_EQ(new_kind_search_scraper(0), nullptr);
  EXPECT_EQ(new_kind_search_scraper(7), nullptr);
}

TEST(ScraperText, EncodingStrippingAndDecoding) {
  d_string_holder out;
  // The byte E9 is negative where char is signed. It has to be handled as unsigned to give "%E9".
  append_encoded_query_search_scraper(out.s, "new york caf\xE9");
  EXPECT_EQ(out.text(), "new+york+caf%E9");
  // The encoder appends, so the earlier text must be removed first; the other two helpers replace
  // their output.
  reset_d_string(out.s);
  append_encoded_query_search_scraper(out.s, "a-b_c.d/\"e\"");
  // The characters "-", "_" and "." are encoded as well, although URLs may hold them as they are.
  EXPECT_EQ(out.text(), "a%2Db%5Fc%2Ed%2F%22e%22");

  // An entity without its ";" is kept as text, and a ">" outside a tag is dropped. In "<<a>b>c"
  // the first ">" closes both "<", so "b" is kept, the next ">" is dropped and "bc" remains.
  // "&amp;" stays, since stripping only knows the one entity.
  const std::pair<const char*, const char*> strips[] = {
      {"<b>bold</b> text", "bold text"},
      {"a\tb\nc\rd e", "a b c d e"},
      {"Tom&#39;s", "Tom's"},
      {"&#39", "&#39"},
      {"x<unclosed", "x"},
      {"a>b", "ab"},
      {"<<a>b>c", "bc"},
      {"\t<i>x</i>&amp;&#39;", " x&amp;'"},
  };
  for (auto& c : strips) {
    strip_markup_search_scraper(out.s, c.first, strlen(c.first));
    EXPECT_EQ(out.text(), c.second) << c.first;
  }
  // Only the n bytes given count: an entity or a tag cut by the end is not
  // read past it, and a longer earlier text leaves nothing behind.
  const struct {
    const char* text;
    uint64_t n;
    const char* stripped;
  } cuts[] = {{"Tom&#39;s", 7, "Tom&#39"}, {"Tom&#39;s", 8, "Tom'"}, {"ab<c>d", 4, "ab"}, {"x\ty", 2, "x "}};
  // "Tom&#39;s" has its ";" as the eighth byte: with n = 7 the entity is incomplete and stays,
  // with n = 8 it becomes an apostrophe.
  for (auto& c : cuts) {
    set_d_string(out.s, "an earlier and much longer text");
    strip_markup_search_scraper(out.s, c.text, c.n);
    EXPECT_EQ(out.text(), c.stripped) << c.text << " " << c.n;
    // The stored length is checked apart from the text, so that a length left from the longer text
    // would show.
    EXPECT_EQ(out.s->len, strlen(c.stripped));
  }
  // In "%zz%41" the first "%" is kept and decoding goes on behind it, so the later "%41" still
  // becomes "A". Lower-case hex digits count too.
  const std::pair<const char*, const char*> decodes[] = {
      {"a+b%20c", "a b c"}, {"100%", "100%"}, {"x%4", "x%4"}, {"%zz%41", "%zzA"}, {"%e9", "\xE9"},
  };
  for (auto& c : decodes) {
    percent_decode_search_scraper(out.s, c.first);
    EXPECT_EQ(out.text(), c.second) << c.first;
  }
}

TEST(ScraperText, MalformedPagesAndFeedsGiveNothingAndReadNoFurther) {
  // Every prefix of each canned answer, held without a terminating NUL past
  // the cut, parses to at most the full answer's results.
  struct row {
    int32_t kind;
    const char* body;
    uint32_t full;
  };
  const row rows[] = {{SCRAPER_WEB_DIV, DIV_PAGE, 2}, {SCRAPER_WEB_P, P_PAGE, 2}, {SCRAPER_NEWS_TABLE, NEWS_PAGE, 1}};
  search_scraper_results* l = new_search_scraper_results();
  for (const row& r : rows) {
    scraper_parse_work* w = new_parse_work_search_scraper(r.kind);
    std::string body = r.body;
    // The return value is the number added, not the list's total, so rows left over from the
    // previous kind's last cut do not matter here.
    EXPECT_EQ(parse_page_search_scraper(w, body.data(), body.size(), l), r.full);
    for (size_t cut = 0; cut < body.size(); cut++) {
      clear_search_scraper_results(l);
      // The copy is exactly cut bytes long, so reading one byte further leaves the block and a
      // memory checker can catch it; a std::string would have a NUL there. For cut 0 the pointer
      // may be null.
      std::vector<char> bytes(body.begin(), body.begin() + cut);
      EXPECT_LE(parse_page_search_scraper(w, bytes.data(), cut, l), r.full);
    }
    free_parse_work_search_scraper(w);
  }
  scraper_parse_work* w = new_parse_work_search_scraper(SCRAPER_WEB_XML);
  // A feed cut short keeps the results it announced before the cut.
  const struct {
    const char* body;
    int32_t parsed;
    uint32_t count;
  } feeds[] = {
      {"", 0, 0},
      {"not xml", 0, 0},
      {"<results><result><f n=\"url\">u</f>", 0, 1},
      {"<results><f n=\"url\">x</f></results>", 1, 0},
      {"<r><result><f n=\"url\">u</f><f>no name</f><f n=\"title\"><![CDATA[c]]>d</f></result></r>", 1, 1},
  };
  // One work state serves all the feeds, so a broken feed must leave nothing behind that disturbs
  // the next. The third feed counts 1 because a row is added when "<result>" opens. In the fourth
  // the field stands outside any result and adds nothing, yet the feed parses. The last skips a
  // field without a name.
  for (auto& f : feeds) {
    clear_search_scraper_results(l);
    EXPECT_EQ(parse_feed_search_scraper(w, f.body, "", l), f.parsed) << f.body;
    EXPECT_EQ(l->count, f.count) << f.body;
  }
  // Text arriving in pieces is joined: "c" from the CDATA section and "d" after it make one title.
  EXPECT_STREQ(get_title_search_scraper_results(l, 0), "cd");
  clear_search_scraper_results(l);
  EXPECT_EQ(parse_feed_search_scraper(w, WEB_FEED, "", l), 1);
  EXPECT_EQ(l->count, 2u);
  free_parse_work_search_scraper(w);
  // The canned-file scraper parses no page or feed, so it has no work state.
  EXPECT_EQ(new_parse_work_search_scraper(SCRAPER_FAKE), nullptr);
  free_search_scraper_results(l);
}

TEST(ScraperSlots, ReachedThroughTheEntryTable) {
  capture_errors errors;
  scratch_dir dir;
  std::string path = dir.write("c.txt", "URL=u\nTTL=t\nABS=a\n");
  // The signature for each slot is written out by hand next to its number, so both must be changed
  // together when an entry changes.
  auto make_fake = slot_fn<search_scraper* (*)()>(2606);
  auto new_list = slot_fn<search_scraper_results* (*)()>(2617);
  auto start = slot_fn<int32_t (*)(search_scraper*, const char*, search_scraper_results*)>(2972);
  auto count = slot_fn<uint32_t (*)(search_scraper_results*)>(2953);
  auto abstract = slot_fn<const char* (*)(search_scraper_results*, uint32_t)>(2954);
  auto title = slot_fn<const char* (*)(search_scraper_results*, uint32_t)>(2955);
  auto url = slot_fn<const char* (*)(search_scraper_results*, uint32_t)>(2956);
  search_scraper* s = make_fake();
  search_scraper_results* l = new_list();
  set_file_fake_search_scraper(s, path.c_str());
  EXPECT_EQ(start(s, "q", l), 0);
  EXPECT_EQ(count(l), 1u);
  EXPECT_STREQ(url(l, 0), "u");
  EXPECT_STREQ(title(l, 0), "t");
  EXPECT_STREQ(abstract(l, 0), "a");
  // The list stays usable after this call with a count of 0, while the next two calls are the last
  // use of the list and of the scraper.
  EXPECT_EQ(slot_fn<int32_t (*)(search_scraper_results*)>(2951)(l), 0);
  EXPECT_EQ(count(l), 0u);
  EXPECT_EQ(slot_fn<int32_t (*)(search_scraper_results*)>(2952)(l), 0);
  EXPECT_EQ(slot_fn<int32_t (*)(search_scraper*)>(2971)(s), 0);
  // These slots make the network scrapers, recognizable by their finish step. They are freed
  // without a search, so no server is needed.
  for (uint32_t n : {2591u, 2592u, 2597u, 2607u, 2608u}) {
    search_scraper* net = slot_fn<search_scraper* (*)()>(n)();
    ASSERT_NE(net, nullptr) << n;
    EXPECT_NE(net->finish, nullptr);
    EXPECT_EQ(slot_fn<int32_t (*)(search_scraper*)>(2971)(net), 0);
  }
  EXPECT_TRUE(errors.empty());
}

}  // namespace
