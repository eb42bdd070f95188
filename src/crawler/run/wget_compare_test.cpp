// The crawler beside wget --mirror on one generated site with the traps
// crawls meet: an empty "Disallow:", a second port with rules of its own,
// "//", "%61" and dot spellings of one page, fragments, a robots nofollow
// page, a page that trickles, an off-site link and a mailto: link. Both run
// at one request per second; each pass gets its own nginx and access log.
// The pages asked for (spelled as the server takes them) must be the same;
// the crawler must ask no more often than wget.
//
// CRAWL_COMPARE_PAGES=n adds n plain pages to the site (for the figures of a
// larger run; the test command uses none), and CRAWL_COMPARE_REPORT=1 prints
// both runs' requests and times.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "crawler_test_kit.h"
#include "http_servers.h"
#include "crawler/config/nvcrawler_config.h"
#include "scratch_dir.h"
#include "test_support.h"
#include "threads.h"

using namespace crawl_kit;

namespace {

// nginx serving dir/www1 on 127.0.0.2:port1 and dir/www2 on port2 (the
// trickling page at 20 bytes a second), logging "$server_port $request".
struct two_ports {
  scratch_dir dir;
  pid_t pid = -1;
  int port1 = -1, port2 = -1;

  std::string url(int which, const std::string& path) const {
    return "http://127.0.0.2:" + std::to_string(which == 1 ? port1 : port2) + path;
  }
  void page(int which, const std::string& path, const std::string& body) const {
    std::string p = dir.path + "/www" + std::to_string(which) + path;
    http_servers::run("mkdir -p '" + p.substr(0, p.rfind('/')) + "'");
    write_file_text(p, body);
  }
  bool start(int extra) {
    const std::string d = dir.path;
    http_servers::run("mkdir -p '" + d + "/temp'");
    for (int attempt = 0; attempt < 5; attempt++) {
      port1 = http_servers::free_port("127.0.0.2");
      port2 = http_servers::free_port("127.0.0.2");
      if (port1 == port2) continue;
      write_site(extra);
      std::string conf = "daemon off;\nmaster_process off;\npid " + d + "/nginx.pid;\nerror_log " + d +
                         "/error.log;\nevents { worker_connections 256; }\nhttp {\n"
                         "  log_format pass '$server_port $request';\n  access_log " + d + "/access.log pass;\n"
                         "  client_body_temp_path " + d + "/temp/b;\n  proxy_temp_path " + d + "/temp/p;\n"
                         "  fastcgi_temp_path " + d + "/temp/f;\n  uwsgi_temp_path " + d + "/temp/u;\n"
                         "  scgi_temp_path " + d + "/temp/s;\n  types { text/html html; text/plain txt; }\n"
                         "  default_type text/html;\n";
      for (int w = 1; w <= 2; w++)
        conf += "  server {\n    listen 127.0.0.2:" + std::to_string(w == 1 ? port1 : port2) + ";\n    root " + d +
                "/www" + std::to_string(w) + ";\n    location = /slow.html { limit_rate 20; }\n  }\n";
      // The off-site host: whoever asks it shows in the log too.
      conf += "  server {\n    listen 127.0.0.3:" + std::to_string(port1) + ";\n    root " + d + "/www1;\n  }\n}\n";
      write_file_text(d + "/nginx.conf", conf);
      pid = http_servers::spawn({"nginx", "-p", d, "-e", d + "/error.log", "-c", d + "/nginx.conf"}, d + "/nginx.out");
      if (pid > 0 && http_servers::wait_ready(pid, "127.0.0.2", port1) &&
          http_servers::wait_ready(pid, "127.0.0.2", port2) && http_servers::wait_ready(pid, "127.0.0.3", port1))
        return true;
      http_servers::stop(pid);
      pid = -1;
    }
    return false;
  }
  static std::string html(const std::string& title, const std::vector<std::string>& hrefs,
                          const std::string& head = "") {
    std::string s = "<html><head><title>" + title + "</title>" + head + "</head><body><p>" + title + "</p>\n";
    for (const std::string& h : hrefs) s += "<a href=\"" + h + "\">" + h + "</a>\n";
    return s + "</body></html>\n";
  }
  void write_site(int extra) const {
    const std::string other = url(2, "/");
    page(1, "/robots.txt", "User-agent: *\nDisallow: /private/\nDisallow:\n");
    std::vector<std::string> index = {"index.html#top", "a/one.html", "a//one.html", "/%61/two.html",
                                      "./a/../b/three.html", "b/three.html#part", "nofollow.html", "private/secret.html",
                                      "slow.html", "http://127.0.0.3:" + std::to_string(port1) + "/a/one.html",
                                      "mailto:someone@example.com", other};
    for (int i = 0; i < extra; i++) index.push_back("gen/p" + std::to_string(i) + ".html");
    page(1, "/index.html", html("index", index));
    page(1, "/a/one.html", html("one", {"two.html", "../index.html"}));
    page(1, "/a/two.html", html("two", {"one.html#x"}));
    page(1, "/b/three.html", html("three", {"/a/one.html"}));
    page(1, "/nofollow.html", html("nofollow", {"never.html"}, "<meta name=\"robots\" content=\"noindex,nofollow\">"));
    page(1, "/never.html", html("never", {}));
    page(1, "/private/secret.html", html("secret", {}));
    page(1, "/slow.html", std::string(100, 's'));
    for (int i = 0; i < extra; i++) page(1, "/gen/p" + std::to_string(i) + ".html", html("p" + std::to_string(i), {}));
    // The second port: rules of its own, and a spelling of a refused directory.
    page(2, "/robots.txt", "User-agent: *\nDisallow: /a/\n");
    page(2, "/index.html", html("other", {"a/x.html", "/%61/y.html", "c/ok.html"}));
    page(2, "/a/x.html", html("x", {}));
    page(2, "/a/y.html", html("y", {}));
    page(2, "/c/ok.html", html("ok", {}));
  }
  // The requests of the access log, as "port path" with the path as the
  // server takes it ("//" one "/", "%61" "a", dot segments resolved).
  std::vector<std::string> requests() const {
    std::vector<std::string> out;
    std::string text = file_text(dir.path + "/access.log");
    for (size_t at = 0; at < text.size();) {
      size_t end = text.find('\n', at);
      if (end == std::string::npos) end = text.size();
      char port[16] = {}, method[16] = {}, target[4096] = {};
      if (sscanf(text.substr(at, end - at).c_str(), "%15s %15s %4095s", port, method, target) == 3)
        out.push_back(std::string(port) + " " + canonical(target));
      at = end + 1;
    }
    return out;
  }
  static std::string canonical(const std::string& target) {
    std::string decoded;
    for (size_t i = 0; i < target.size(); i++) {
      if (target[i] == '%' && i + 2 < target.size() && isxdigit((unsigned char)target[i + 1]) &&
          isxdigit((unsigned char)target[i + 2])) {
        char c = (char)strtol(target.substr(i + 1, 2).c_str(), nullptr, 16);
        if (isalnum((unsigned char)c) || strchr("-._~", c)) {
          decoded += c;
          i += 2;
          continue;
        }
      }
      decoded += target[i];
    }
    std::vector<std::string> segments;
    size_t q = decoded.find('?');
    std::string path = decoded.substr(0, q), query = q == std::string::npos ? "" : decoded.substr(q);
    for (size_t at = 0; at <= path.size();) {
      size_t slash = path.find('/', at);
      if (slash == std::string::npos) slash = path.size();
      std::string seg = path.substr(at, slash - at);
      if (seg == "..") {
        if (!segments.empty()) segments.pop_back();
      } else if (!seg.empty() && seg != ".") {
        segments.push_back(seg);
      }
      at = slash + 1;
    }
    std::string out;
    for (const std::string& s : segments) out += "/" + s;
    if (out.empty() || (path.size() > 1 && path.back() == '/')) out += "/";
    return out + query;
  }
  ~two_ports() { http_servers::stop(pid); }
};

int env_number(const char* name) {
  const char* v = getenv(name);
  return v ? atoi(v) : 0;
}

}  // namespace

TEST(CrawlBesideWget, SamePagesAtTheSameRate) {
  if (system("wget --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "wget is not installed";
  capture_errors errors;
  const int extra = env_number("CRAWL_COMPARE_PAGES");
  const int budget = 60 + 2 * extra;  // seconds either run may take at most

  two_ports wget_site;
  ASSERT_TRUE(wget_site.start(extra));
  double start = now_ms();
  {
    const std::string cmd = "cd '" + wget_site.dir.path + "' && timeout " + std::to_string(budget) +
                            " wget --mirror --no-proxy --wait=1 --timeout=10 --tries=1 --quiet -P mirror '" +
                            wget_site.url(1, "/") + "' >/dev/null 2>&1";
    (void)!system(cmd.c_str());
  }
  const double wget_ms = now_ms() - start;
  const std::vector<std::string> by_wget = wget_site.requests();

  two_ports crawl_site;
  ASSERT_TRUE(crawl_site.start(extra));
  log_lines log;
  holder keep(make());
  nvcrawler* c = keep.c;
  log.attach(c);
  set_work_dir_nvcrawler(c, (crawl_site.dir.path + "/work").c_str());
  set_user_agent_nvcrawler(c, "rvqbbot/1.0");
  set_threads_nvcrawler(c, 1);
  set_interval_nvcrawler(c, 1);
  set_net_timeout_nvcrawler(c, 5);
  set_transfer_timeout_nvcrawler(c, 2);
  set_net_retry_nvcrawler(c, 0, 0);
  set_comply_robots_nvcrawler(c, 1);
  set_forever_nvcrawler(c, 0);
  c->config->admin_port = -1;
  // wget stays on the site's host; so does the crawl, by its bound.
  add_restricted_regex_nvcrawler(c, "^http://127\\.0\\.0\\.2:");
  add_seed_url_nvcrawler(c, crawl_site.url(1, "/").c_str());
  start = now_ms();
  ASSERT_EQ(start_nvcrawler(c, 0), 1);
  ASSERT_TRUE(wait_stopped(c, budget)) << log.all();
  const double crawl_ms = now_ms() - start;
  const std::vector<std::string> by_crawler = crawl_site.requests();

  // The same pages: the ports differ between the passes, so each pass's
  // ports are named by which they are.
  auto pages = [](const two_ports& site, const std::vector<std::string>& requests) {
    std::set<std::string> out;
    for (const std::string& r : requests) {
      const int port = atoi(r.c_str());
      out.insert(std::string(port == site.port1 ? "1" : port == site.port2 ? "2" : "?") + r.substr(r.find(' ')));
    }
    return out;
  };
  const std::set<std::string> wget_pages = pages(wget_site, by_wget), crawl_pages = pages(crawl_site, by_crawler);
  EXPECT_EQ(crawl_pages, wget_pages) << log.all();
  EXPECT_LE(by_crawler.size(), by_wget.size());
  // What neither may ask for.
  for (const char* refused : {"1 /private/secret.html", "1 /never.html", "2 /a/x.html", "2 /a/y.html", "? /a/one.html"})
    EXPECT_EQ(crawl_pages.count(refused), 0u) << refused;
  for (const char* asked : {"1 /index.html", "1 /a/two.html", "1 /slow.html", "2 /c/ok.html"})
    EXPECT_EQ(crawl_pages.count(asked), 1u) << asked;
  if (env_number("CRAWL_COMPARE_REPORT")) {
    fprintf(stderr, "wget: %zu requests, %zu pages, %.1f s\n", by_wget.size(), wget_pages.size(), wget_ms / 1000);
    fprintf(stderr, "crawler: %zu requests, %zu pages, %.1f s\n", by_crawler.size(), crawl_pages.size(),
            crawl_ms / 1000);
  }
  // Fetches that failed say why, as warnings of the HTTP client; nothing else is reported.
  for (size_t i = 0; i < errors.size(); i++)
    EXPECT_TRUE(errors[i].first == ERR_WARNING && (errors[i].second.rfind("Timed out waiting for server ", 0) == 0 ||
                                                   errors[i].second.rfind("Response from server ", 0) == 0))
        << errors[i].second;
}
