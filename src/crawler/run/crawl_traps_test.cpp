// Crawls of a small site whose traps are in what it answers, served by a
// python3 script on four loopback hosts (127.0.0.2-127.0.0.5, one
// kernel-chosen port): a robots.txt moved elsewhere by a 301, one that
// answers 500, a seed under a disallowed path, seeds of depth 1 and 2, a
// restricting expression with a group, pacing of 0 and 1 second, and a
// crawl stopped and resumed. The script logs every request with its time
// and User-Agent.
#include <gtest/gtest.h>
#include <stdio.h>
#include <time.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "crawler_test_kit.h"
#include "http_servers.h"
#include "scratch_dir.h"
#include "crawler/backup/backup.h"
#include "crawler/config/nvcrawler_config.h"
#include "crawler/stores/sitedb.h"
#include "base/array/ptr_array.h"
#include "http/url/url_http.h"
#include "test_support.h"

using namespace crawl_kit;

namespace {

// Serves argv[1]'s routes ("host path" to [status, {headers}, body], "{port}"
// replaced in headers and bodies) on each listed host at one port, written to
// argv[2]; logs "time host:port path [user-agent]" lines to argv[3].
const char* const TRAP_SCRIPT = R"PY(
import http.server, json, socketserver, sys, threading, time, os
site = json.load(open(sys.argv[1]))
lock = threading.Lock()
port = 0
class H(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        host = self.server.server_address[0]
        with lock, open(sys.argv[3], "a") as log:
            log.write("%.3f %s:%d %s [%s]\n" % (time.time(), host, port, self.path, self.headers.get("User-Agent", "")))
        route = site["routes"].get(host + " " + self.path)
        status, headers, body = route if route else [404, {}, "none"]
        body = body.replace("{port}", str(port)).encode()
        self.send_response(status)
        for k, v in headers.items():
            self.send_header(k, v.replace("{port}", str(port)))
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)
    def log_message(self, *args):
        pass
class S(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
servers = []
for attempt in range(20):
    try:
        servers = [S((site["hosts"][0], 0), H)]
        port = servers[0].server_address[1]
        for h in site["hosts"][1:]:
            servers.append(S((h, port), H))
        break
    except OSError:
        for s in servers:
            s.server_close()
        servers = []
for s in servers:
    threading.Thread(target=s.serve_forever, daemon=True).start()
with open(sys.argv[2] + ".tmp", "w") as f:
    f.write(str(port))
os.rename(sys.argv[2] + ".tmp", sys.argv[2])
time.sleep(110)
)PY";

struct request_line {
  double time;
  std::string host, path, agent;
};

struct trap_site {
  scratch_dir dir;
  pid_t pid = -1;
  int port = -1;
  std::map<std::string, std::string> routes;  // "host path" to a JSON [status, {headers}, body]

  static std::string quoted(const std::string& s) {
    std::string r = "\"";
    for (char ch : s) {
      if (ch == '"' || ch == '\\') r += '\\';
      if (ch == '\n') {
        r += "\\n";
        continue;
      }
      r += ch;
    }
    return r + "\"";
  }
  void route(const std::string& host, const std::string& path, int status, const std::string& body,
             const std::string& location = "") {
    std::string headers = location.empty() ? "{\"Content-Type\": \"text/html\"}"
                                           : "{\"Location\": " + quoted(location) + "}";
    if (path.find(".txt") != std::string::npos && location.empty()) headers = "{\"Content-Type\": \"text/plain\"}";
    routes[host + " " + path] = "[" + std::to_string(status) + ", " + headers + ", " + quoted(body) + "]";
  }
  // A page of its own text and links (hrefs may hold "{port}").
  void page(const std::string& host, const std::string& path, const std::vector<std::string>& hrefs) {
    std::string s = "<html><body><p>" + host + path + "</p>";
    for (auto& h : hrefs) s += "<a href=\"" + h + "\">x</a>\n";
    route(host, path, 200, s + "</body></html>");
  }
  std::string url(const std::string& host, const std::string& path) const {
    return "http://" + host + ":" + std::to_string(port) + path;
  }
  bool start() {
    std::string json = "{\"hosts\": [\"127.0.0.2\", \"127.0.0.3\", \"127.0.0.4\", \"127.0.0.5\"], \"routes\": {";
    bool first = true;
    for (auto& r : routes) {
      json += (first ? "" : ", ") + quoted(r.first) + ": " + r.second;
      first = false;
    }
    write_file_text(dir.path + "/site.json", json + "}}");
    pid = http_servers::spawn({"/usr/bin/python3", "-c", TRAP_SCRIPT, dir.path + "/site.json", dir.path + "/port",
                               dir.path + "/requests.log"},
                              dir.path + "/server.out");
    if (pid <= 0) return false;
    port = http_servers::wait_port_file(pid, dir.path + "/port");
    return port > 0;
  }
  std::vector<request_line> requests() const {
    std::vector<request_line> out;
    FILE* f = fopen((dir.path + "/requests.log").c_str(), "r");
    if (!f) return out;
    char line[4096];
    while (fgets(line, sizeof line, f)) {
      request_line r{};
      char host[256] = {}, path[2048] = {};
      int used = 0;
      if (sscanf(line, "%lf %255s %2047s %n", &r.time, host, path, &used) < 3) continue;
      r.host = host, r.path = path;
      std::string rest(line + used);
      if (rest.size() >= 2 && rest[0] == '[') r.agent = rest.substr(1, rest.find(']') - 1);
      out.push_back(r);
    }
    fclose(f);
    return out;
  }
  // "host/path" of every request, in order.
  std::vector<std::string> hits() const {
    std::vector<std::string> out;
    for (auto& r : requests()) out.push_back(r.host.substr(0, r.host.find(':')) + r.path);
    return out;
  }
  ~trap_site() { http_servers::stop(pid); }
};

// A crawler made from a configuration file, as a host makes one.
nvcrawler* from_file(const std::string& path) {
  ptr_array* list = new_ptr_array(1);
  nvcrawler* c = nullptr;
  if (load_config_nvcrawler(list, path.c_str()) >= 1) {
    nvcrawler_config* cfg = (nvcrawler_config*)get_ptr_array(list, 0);
    c = new_from_config_nvcrawler(cfg);
    free_nvcrawler_config(cfg);
  }
  free_array(list);
  return c;
}

size_t count_of(const std::vector<std::string>& v, const std::string& s) { return (size_t)std::count(v.begin(), v.end(), s); }

// The site of the traps: host 2 is crawled (its robots.txt moved to host 3),
// host 4's robots.txt answers 500, host 5 lies outside the restriction.
void trap_pages(trap_site& site, int pages) {
  site.route("127.0.0.2", "/robots.txt", 301, "moved", "http://127.0.0.3:{port}/robots-of-2.txt");
  site.route("127.0.0.3", "/robots-of-2.txt", 200, "User-agent: *\nDisallow: /secret/\n");
  site.route("127.0.0.4", "/robots.txt", 500, "busy");
  std::vector<std::string> links = {"secret/s.html", "http://127.0.0.4:{port}/c1.html",
                                    "http://127.0.0.5:{port}/off.html"};
  for (int i = 1; i <= pages; i++) {
    links.push_back("a" + std::to_string(i) + ".html");
    site.page("127.0.0.2", "/a" + std::to_string(i) + ".html", {"deeper" + std::to_string(i) + ".html"});
    site.page("127.0.0.2", "/deeper" + std::to_string(i) + ".html", {});
  }
  site.page("127.0.0.2", "/index.html", links);
  site.page("127.0.0.2", "/one.html", {"two.html"});
  site.page("127.0.0.2", "/two.html", {});
  site.page("127.0.0.2", "/secret/s.html", {});
  site.page("127.0.0.2", "/secret/seed.html", {"../a1.html"});
  site.page("127.0.0.4", "/c0.html", {"c1.html"});
  site.page("127.0.0.4", "/c1.html", {});
  site.page("127.0.0.5", "/off.html", {});
}

std::string trap_config(const trap_site& site, const std::string& work, int interval) {
  const std::string p = std::to_string(site.port);
  return "<crawler name=\"traps\" nb-threads=\"2\">\n"
         "  <seed-urls>\n"
         "    <url max-depth=\"2\">" + site.url("127.0.0.2", "/index.html") + "</url>\n"
         "    <url max-depth=\"1\">" + site.url("127.0.0.2", "/one.html") + "</url>\n"
         "    <url>" + site.url("127.0.0.2", "/secret/seed.html") + "</url>\n"
         "    <url>" + site.url("127.0.0.4", "/c0.html") + "</url>\n"
         "  </seed-urls>\n"
         "  <restricted-regexes><regex>^http://127\\.0\\.0\\.(2|4):" + p + "/</regex></restricted-regexes>\n"
         "  <comply-robot enable=\"true\"/>\n"
         "  <user-agent name=\"trapbot/1.0\"/>\n"
         "  <interval-between-connections value=\"" + std::to_string(interval) + "\"/>\n"
         "  <net-timeout value=\"5\"/>\n"
         "  <net-retry wait-time=\"30\" num-retries=\"0\"/>\n"
         "  <admin port=\"-1\"/>\n"
         "  <work-dir path=\"" + work + "\"/>\n"
         "</crawler>\n";
}

// The pages of host 2 (robots files aside) that the rules and depths allow.
std::set<std::string> allowed_pages(int pages) {
  std::set<std::string> s = {"127.0.0.2/index.html", "127.0.0.2/one.html"};
  for (int i = 1; i <= pages; i++) s.insert("127.0.0.2/a" + std::to_string(i) + ".html");
  return s;
}

// Requests of one host reserved a second apart: n of them span at least
// n - 2 seconds however the whole seconds fall.
void expect_paced(const std::vector<request_line>& rs, const std::string& host, const char* what) {
  std::vector<double> times;
  for (auto& r : rs)
    if (r.host.rfind(host, 0) == 0 && r.path.find("robots") == std::string::npos) times.push_back(r.time);
  if (times.size() < 3) return;
  EXPECT_GE(times.back() - times.front(), (double)(times.size() - 2)) << what << ": " << times.size() << " requests";
}

}  // namespace

// The traps crawled with the interval given: exactly the pages allowed, the
// agent on every request, one request per second and host when paced.
static void crawl_traps(int interval) {
  capture_errors errors;
  trap_site site;
  const int pages = 4;
  trap_pages(site, pages);
  ASSERT_TRUE(site.start());
  write_file_text(site.dir.path + "/traps.xml", trap_config(site, site.dir.path + "/work", interval));
  log_lines log;
  holder keep(from_file(site.dir.path + "/traps.xml"));
  ASSERT_NE(keep.c, nullptr);
  log.attach(keep.c);
  ASSERT_EQ(start(keep.c, 0), 1);
  ASSERT_TRUE(wait_stopped(keep.c, 50)) << log.all();

  const std::vector<std::string> hits = site.hits();
  std::string all;
  for (auto& h : hits) all += h + "\n";
  // Exactly the allowed pages, each once: the moved robots.txt was followed
  // to its rules, the depths bound the links, the grouped expression admits
  // hosts 2 and 4 and refuses host 5.
  std::set<std::string> pages_fetched;
  for (auto& h : hits)
    if (h.find("robots") == std::string::npos) {
      EXPECT_EQ(count_of(hits, h), 1u) << h << "\n" << all;
      pages_fetched.insert(h);
    }
  EXPECT_EQ(pages_fetched, allowed_pages(pages)) << all << log.all();
  EXPECT_EQ(count_of(hits, "127.0.0.2/robots.txt"), 1u) << all;
  EXPECT_EQ(count_of(hits, "127.0.0.3/robots-of-2.txt"), 1u) << all;
  // The 500 robots.txt refused its host's seed and links; it is asked again
  // only after the net-retry wait (30 s, longer than this crawl).
  EXPECT_EQ(count_of(hits, "127.0.0.4/robots.txt"), 1u) << all;
  // The disallowed seed: robots.txt read first, the seed never fetched.
  EXPECT_LT(std::find(hits.begin(), hits.end(), "127.0.0.2/robots.txt") - hits.begin(),
            std::find(hits.begin(), hits.end(), "127.0.0.2/index.html") - hits.begin());
  EXPECT_EQ(log.count("INFO NVCRAWLER " + site.url("127.0.0.2", "/secret/seed.html") + " is excluded by robots.txt"), 1u)
      << log.all();
  EXPECT_EQ(log.count("INFO NVCRAWLER " + site.url("127.0.0.4", "/c0.html") + " is excluded by robots.txt"), 1u);
  EXPECT_EQ(log.count("WARN NVCRAWLER Fail to download web robots " + site.url("127.0.0.4", "/robots.txt")), 1u);
  // The User-Agent on every request, robots files included; the pace kept.
  const std::vector<request_line> rs = site.requests();
  for (auto& r : rs) EXPECT_EQ(r.agent, "trapbot/1.0") << r.host << r.path;
  if (interval) expect_paced(rs, "127.0.0.2", "interval 1");
  EXPECT_TRUE(errors.empty());
}

TEST(CrawlTraps, RobotsTrapsDepthsAndAGroupedExpression) { crawl_traps(1); }

TEST(CrawlTraps, RobotsTrapsWithoutPacing) { crawl_traps(0); }

// Stops a crawl of the traps midway, then resumes it from a new crawler made
// from the same file: restored from the backup the stop wrote when restore
// is set (as a host resumes after a restart), else from the stores as the
// stop left them.
static void stop_and_resume(bool restore) {
  capture_errors errors;
  trap_site site;
  const int pages = 6;
  trap_pages(site, pages);
  ASSERT_TRUE(site.start());
  const std::string config = site.dir.path + "/traps.xml";
  write_file_text(config, trap_config(site, site.dir.path + "/work", 1));
  size_t before = 0;
  {
    log_lines log;
    holder keep(from_file(config));
    ASSERT_NE(keep.c, nullptr);
    log.attach(keep.c);
    ASSERT_EQ(start(keep.c, 0), 1);
    // Stopped once three of host 2's pages have been asked for.
    const time_t end = time(nullptr) + 30;
    while (time(nullptr) < end) {
      size_t n = 0;
      for (auto& h : site.hits()) n += h.rfind("127.0.0.2/", 0) == 0 && h.find("robots") == std::string::npos;
      if (n >= 3) break;
      http_servers::pause_ms(50);
    }
    stop(keep.c);
    ASSERT_TRUE(wait_stopped(keep.c, 30)) << log.all();
    before = site.requests().size();
  }
  ASSERT_LT(before, site.requests().size() + 1);
  {
    log_lines log;
    holder keep(from_file(config));
    ASSERT_NE(keep.c, nullptr);
    log.attach(keep.c);
    if (restore) {
      ASSERT_EQ(restore_nvcrawler(keep.c, nullptr), 1);
    }
    ASSERT_EQ(start(keep.c, 1), 1);
    ASSERT_TRUE(wait_stopped(keep.c, 50)) << log.all();
  }
  const std::vector<request_line> rs = site.requests();
  const std::vector<std::string> hits = site.hits();
  std::string all;
  for (auto& h : hits) all += h + "\n";
  std::set<std::string> pages_fetched;
  for (auto& h : hits)
    if (h.find("robots") == std::string::npos) {
      // The page under way at the stop may be asked for again; no other.
      EXPECT_LE(count_of(hits, h), 2u) << h << "\n" << all;
      pages_fetched.insert(h);
    }
  EXPECT_EQ(pages_fetched, allowed_pages(pages)) << all;
  EXPECT_GT(rs.size(), before) << all;
  for (auto& r : rs) EXPECT_EQ(r.agent, "trapbot/1.0") << r.host << r.path;
  std::vector<request_line> resumed(rs.begin() + (long)before, rs.end());
  expect_paced(resumed, "127.0.0.2", "resumed");
  EXPECT_TRUE(errors.empty());
}

TEST(CrawlTraps, StopAndRestoredResumeKeepTheAgentThePaceAndThePages) { stop_and_resume(true); }

TEST(CrawlTraps, StopAndResumeFromTheStoresKeepTheAgentThePaceAndThePages) { stop_and_resume(false); }

TEST(CrawlTraps, IntervalZeroGivesASitesUrlsOneSlot) {
  capture_errors errors;
  scratch_dir dir;
  for (uint64_t interval : {0, 1, 3}) {
    log_lines log;
    holder keep(make());
    nvcrawler* c = keep.c;
    log.attach(c);
    set_work_dir_nvcrawler(c, (dir.path + "/work" + std::to_string(interval)).c_str());
    set_interval_nvcrawler(c, interval);
    ASSERT_EQ(install_nvcrawler(c, 0), 1);
    url_http* u = new_url_from_text_http("http://127.0.0.2:8080/a.html");
    const uint64_t first = next_site_slot_nvcrawler(c, u);
    const uint64_t second = next_site_slot_nvcrawler(c, u);
    const uint64_t third = next_site_slot_nvcrawler(c, u);
    free_url_http(u);
    EXPECT_EQ(second - first, interval) << interval;
    EXPECT_EQ(third - second, interval) << interval;
  }
  EXPECT_TRUE(errors.empty());
}

TEST(CrawlTraps, AnExpressionTheEngineCannotUseStopsTheStart) {
  capture_errors errors;
  scratch_dir dir;
  // A back-reference, a word boundary, a lookahead: none has a meaning the
  // automaton could keep, so none may quietly bound the crawl.
  for (const std::string expression : {"^http://(a)\\.example/\\1", "^http://a\\.example/\\bx", "^http://a(?=\\.)"}) {
    const std::string config = dir.path + "/bad.xml";
    write_file_text(config, "<crawler name=\"bad\">\n  <seed-urls><url>http://a.example/</url></seed-urls>\n"
                            "  <restricted-regexes><regex>" + expression + "</regex></restricted-regexes>\n"
                            "  <admin port=\"-1\"/>\n  <work-dir path=\"" + dir.path + "/work\"/>\n</crawler>\n");
    log_lines log;
    holder keep(from_file(config));
    ASSERT_NE(keep.c, nullptr);
    log.attach(keep.c);
    EXPECT_EQ(start(keep.c, 0), 0) << expression;
    EXPECT_EQ(log.count_containing("ERROR"), 1u) << log.all();
    EXPECT_EQ(log.count_containing("Fail to install a restricted regex: " + expression), 1u) << log.all();
  }
  EXPECT_TRUE(errors.empty());
}
