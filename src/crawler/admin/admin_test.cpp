// The administration service of running crawlers, reached over loopback on
// the port its INFO line names: the rows' pages and JSON replies, the token
// and the bind address, a silent connection, and one crawler handing its
// links to another.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "crawler/admin/admin_service.h"
#include "crawler/config/nvcrawler_config.h"
#include "crawler/run/crawl_site.h"
#include "crawler/run/crawler.h"
#include "crawler/run/crawler_test_kit.h"
#include "crawler/rules/filter_rule.h"
#include "crawler/writers/writer_spec.h"
#include "containers/json/json.h"
#include "net/sockets/skt.h"
#include "base/dstring/d_string.h"
#include "test_support.h"

using namespace crawl_kit;

namespace {

// Drives real crawlers through their administration port and compares replies, log lines and
// crawler state with exact expected values. A crawler test configures a crawler, starts it, learns
// the port from the log with admin_port, and then sends requests through get. g_token is shared
// state: once a test has read the token file into it, get adds it to each target that names no
// token, and token_scope empties it again. Tests about the token itself leave it empty and write
// the token into the target.
const std::string PREAMBLE_HEAD =
    "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\"\n"
    "\t\"http://www.w3.org/TR/html4/loose.dtd\">\n"
    "<html>\n<head>\n<title>";

// Spelled out here instead of taken from the service's own writer, so a changed byte in the page
// shows up as a difference. The title appears twice, in the head and in the heading.
std::string preamble(const std::string& title) {
  return PREAMBLE_HEAD + title +
         " - Quenbrix Crawler Administrator</title>\n"
         "<style type=\"text/css\">\n<!--\n"
         "body { margin: 24pt; font-family: arial, helvetica, sans-serif; font-size: 10pt }\n"
         "table { border-collapse: collapse; width:100% }\n"
         "td, th { font-size: 8pt; border-style: solid; border-color: #999999; border-width: 1px; padding: 2px }\n"
         "p.Help { font-size: 8pt; }\n"
         "p.Result { font-size: 10pt; font-weight: bold }\n"
         "p { margin: 0; margin-bottom: 10pt }\n"
         "-->\n</style>\n</head>\n<body>\n<h2>" +
         title + "</h2>\n";
}

// Inserts text as it stands, so it suits only text that needs no JSON escapes; escaped covers the
// rest. Without member the reply has just the code and the request, as in {"code": 200,"request":
// "/webadmin/AddUrl"}.
std::string json_reply(int code, const std::string& path, const char* member = nullptr, const std::string& text = "") {
  std::string s = "{\"code\": " + std::to_string(code) + ",\"request\": \"" + path + "\"";
  if (member) s += std::string(",\"") + member + "\": \"" + text + "\"";
  return s + "}";
}

// status stays -1 when the connection, the send or a complete HTTP/1.0 head is missing, which lets
// a test expect a refused connection.
struct http_reply {
  int status = -1;
  std::string head, body;
};

// The token get() adds to a target that carries none ("" adds nothing).
std::string g_token;

// Clears g_token when the test that set it ends.
struct token_scope {
  // A destructor does this because a failing ASSERT returns from the test early, and the token
  // would otherwise leak into the next test.
  ~token_scope() { g_token.clear(); }
};

// The token the installation keeps in the work directory.
std::string token_file(const std::string& work) {
  // The file ends in a newline that is not part of the token: 33 bytes on disk give the 32 digits.
  std::string t = file_text(work + "/" + ADMIN_TOKEN_FILE);
  while (!t.empty() && t.back() == '\n') t.pop_back();
  return t;
}

// One GET over a fresh connection to host:port; the whole answer up to the
// peer's close, waiting at most 20 s.
http_reply get(int port, std::string target, const char* host = "127.0.0.1") {
  // A target that already has "token=" is sent unchanged, even when its value is wrong or empty.
  // Otherwise the separator depends on an existing query: /webadmin/Pause gets "?token=",
  // /webadmin/AddUrl?url=x gets "&token=".
  if (!g_token.empty() && target.find("token=") == std::string::npos)
    target += (target.find('?') == std::string::npos ? "?token=" : "&token=") + g_token;
  http_reply r;
  const int s = skt_open_with_timeout(host, port, 5000000u);
  if (s < 0) return r;
  const std::string request = "GET " + target + " HTTP/1.0\r\nHost: " + host + "\r\n\r\n";
  // MSG_NOSIGNAL turns a connection the peer has closed into a failed send, where a SIGPIPE would
  // end the whole test program.
  if (send(s, request.data(), request.size(), MSG_NOSIGNAL) != (ssize_t)request.size()) {
    close(s);
    return r;
  }
  std::string all;
  const time_t end = time(nullptr) + 20;
  char buf[4096];
  while (time(nullptr) < end) {
    pollfd p = {s, POLLIN, 0};
    // The short wait brings the loop back to its deadline even when the peer sends nothing.
    if (poll(&p, 1, 200) <= 0) continue;
    const ssize_t n = recv(s, buf, sizeof buf, 0);
    // Zero is the peer's close, the normal end of a reply; an error ends the loop too, and
    // whatever arrived is still parsed below.
    if (n <= 0) break;
    all.append(buf, (size_t)n);
  }
  close(s);
  const size_t split = all.find("\r\n\r\n");
  if (split == std::string::npos || all.compare(0, 9, "HTTP/1.0 ") != 0) return r;
  // Offset 9 skips "HTTP/1.0 ", so atoi starts at the three status digits.
  r.status = atoi(all.c_str() + 9);
  // Keeps the line end of the last header, so a search for "Name: value\r\n" works for that one as
  // well; the body starts after the blank line.
  r.head = all.substr(0, split + 2);
  r.body = all.substr(split + 4);
  return r;
}

// The admin settings of a crawler not yet started.
void admin_settings(nvcrawler* c, int32_t port, const char* address, const char* token) {
  // Writes the configuration directly, so it belongs before start: the service thread reads port,
  // address and token once, when it begins.
  c->config->admin_port = port;
  set_d_string(c->config->admin_address, address);
  set_d_string(c->config->admin_token, token);
}

// The port named by the service's INFO line, once it is there (at most 20 s); -1 without.
int admin_port(log_lines& log) {
  const std::string head = "INFO NVCRAWLER_ADMIN Crawler admin service is running at port ";
  // 400 looks, 50 ms apart, make the 20 seconds.
  for (int i = 0; i < 400; i++) {
    {
      // The lock covers only the scan and is released before the sleep, so the crawler's threads
      // can add the line being waited for.
      std::lock_guard<std::mutex> g(log.m);
      for (auto& s : log.lines)
        if (s.compare(0, head.size(), head) == 0) return atoi(s.c_str() + head.size());
    }
    struct timespec ts = {0, 50 * 1000 * 1000};
    nanosleep(&ts, nullptr);
  }
  return -1;
}

// Waits (at most seconds) until the log holds a line containing part.
bool wait_log(log_lines& log, const std::string& part, int seconds = 20) {
  // Twenty looks a second, 50 ms apart. A line already in the log returns at once.
  for (int i = 0; i < seconds * 20; i++) {
    if (log.count_containing(part)) return true;
    struct timespec ts = {0, 50 * 1000 * 1000};
    nanosleep(&ts, nullptr);
  }
  return false;
}

// An idle crawler that keeps running (forever mode) until stopped, with the
// service on a kernel-chosen port.
nvcrawler* idle_crawler(const std::string& work, log_lines& log, const char* address = "", const char* token = "") {
  // Returned without being started, so a test can still change settings; the caller keeps it in a
  // holder.
  nvcrawler* c = make();
  log.attach(c);
  set_work_dir_nvcrawler(c, work.c_str());
  set_user_agent_nvcrawler(c, "rvqbbot");
  set_threads_nvcrawler(c, 1);
  set_interval_nvcrawler(c, 1);
  set_net_timeout_nvcrawler(c, 2);
  set_net_retry_nvcrawler(c, 0, 1);
  // Without forever mode a crawler with an empty queue would end by itself before the requests
  // arrive.
  set_forever_nvcrawler(c, 1);
  admin_settings(c, 0, address, token);
  return c;
}

// Uses the service's own escaping. That is sound for building expected replies because the first
// test compares that function's output with literal strings.
std::string escaped(const std::string& text) {
  d_string_holder s(16);
  append_json_text_nvcrawler_admin(s.s, text.c_str());
  return s.text();
}

std::string query_escaped(const std::string& text) {
  static const char* hex = "0123456789ABCDEF";
  std::string s;
  // The unsigned type keeps ch >> 4 between 0 and 15 for bytes above 127, so 0xC3 gives "%C3".
  // Escaping '?' and '&' keeps a whole URL inside one parameter.
  for (unsigned char ch : text) {
    if (isalnum(ch) || ch == '.' || ch == '-' || ch == '_' || ch == '/' || ch == ':') {
      s += (char)ch;
    } else {
      s += '%';
      s += hex[ch >> 4];
      s += hex[ch & 15];
    }
  }
  return s;
}

}  // namespace

TEST(CrawlerAdmin, PreambleAndJsonTextAreWrittenExactly) {
  d_string_holder s(16);
  ASSERT_TRUE(write_preamble_nvcrawler_admin(s.s, "T"));
  EXPECT_EQ(s.text(), preamble("T"));
  struct {
    const char* text;
    const char* json;
  } cases[] = {
      {"", "\"\""},
      {"plain", "\"plain\""},
      {"\"</script>", "\"\\\"\\u003c/script\\u003e\""},
      {"a&b\\c", "\"a\\u0026b\\\\c\""},
      {"tab\there\n", "\"tab\\u0009here\\u000a\""},
      {"caf\xc3\xa9", "\"caf\xc3\xa9\""},
  };
  for (auto& c : cases) {
    // The function appends, so without the reset each result would still carry the one before.
    reset_d_string(s.s);
    ASSERT_TRUE(append_json_text_nvcrawler_admin(s.s, c.text));
    EXPECT_EQ(s.text(), c.json) << c.text;
  }
  // Names are matched whole and after decoding: "pa%73s" is masked because %73 is 's', while
  // "tokens" is not. A semicolon separates parameters like '&', and a bare "pass" has no value to
  // hide.
  struct {
    const char* target;
    const char* logged;
  } logs[] = {
      {"/webadmin/GetStatus", "/webadmin/GetStatus"},
      {"/webadmin/AddCredential?site=s&user=u&pass=pw", "/webadmin/AddCredential?site=s&user=u&pass=****"},
      {"/webadmin/X?password=a;cookies=/etc/c&token=t&tokens=x&pa%73s=y&pass",
       "/webadmin/X?password=****;cookies=****&token=****&tokens=x&pa%73s=****&pass"},
  };
  for (auto& l : logs) {
    // No reset here: the function has to replace what the previous target left in the buffer.
    loggable_request_nvcrawler_admin(s.s, l.target);
    EXPECT_EQ(s.text(), l.logged);
  }
}

TEST(CrawlerAdmin, RowsAnswerWithTheirPagesAndJson) {
  capture_errors errors;
  crawl_site site;
  ASSERT_TRUE(site.start());
  log_lines log;
  const std::string work = site.dir.path + "/work";
  nvcrawler* c = idle_crawler(work, log);
  holder keep(c);
  ASSERT_EQ(start(c, 0), 1);
  const int port = admin_port(log);
  ASSERT_GT(port, 0) << log.all();
  token_scope clear_token;
  // The INFO line appears only once the service has a token, so the file already exists when the
  // port is known.
  g_token = token_file(work);
  ASSERT_EQ(g_token.size(), 32u);

  // An idle crawler's status.
  http_reply r = get(port, "/webadmin/GetStatus");
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, "{\"is_idle\":true, \"pendding_urls\":0, \"documents_crawled\":0, \"bytes_crawled\":0}");
  EXPECT_NE(r.head.find("Content-Type: text/html\r\n"), std::string::npos) << r.head;
  EXPECT_NE(r.head.find("Content-Length: " + std::to_string(r.body.size()) + "\r\n"), std::string::npos) << r.head;
  json_value* v = parse_json(r.body.c_str(), nullptr);
  ASSERT_NE(v, nullptr) << r.body;
  EXPECT_EQ(get_boolean_json(find_key_json(v, "is_idle")), 1);
  EXPECT_EQ(get_int_json(find_key_json(v, "documents_crawled")), 0);
  free_json(v);
  // The request line is in the log before the reply goes out, so it can be counted at once. The
  // line checked next is written after the send, and the client may be ahead of it; hence the
  // wait.
  EXPECT_EQ(log.count("INFO NVCRAWLER_ADMIN Request /webadmin/GetStatus?token=****"), 1u);
  EXPECT_TRUE(wait_log(log, "INFO NVCRAWLER_ADMIN Succeed to return response 200"));

  // Paused, the crawler queues what it is given without fetching it.
  r = get(port, "/webadmin/Pause");
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, preamble("Pausing the Crawler...") +
                        "<p class=\"Help\">The Crawler is currently paused. Click <a "
                        "href=\"/webadmin/Resume\">here</a> to resume the crawler.</p>\n");
  // State 2 is paused; 1, checked after Resume, is running.
  EXPECT_EQ(get_run_state_nvcrawler(c), 2);
  // The JSON rows: the exact reply, then what the crawler now holds.
  const std::string seed = site.url(2, "/e.html");
  // The rows run in order against one crawler, and some depend on earlier ones: the seed is
  // accepted first and then refused as a duplicate. Several fix how values are read: '+' decodes
  // to a space, so "+7" is still 7; "-1" wraps to 18446744073709551615, the largest 64-bit value;
  // "x" counts as 0.
  struct row_case {
    std::string target;
    int status;
    std::string body;
  } rows[] = {
      {"/webadmin/SetMaxPages", 403, json_reply(403, "/webadmin/SetMaxPages", "error", "pages parameter is required.")},
      {"/webadmin/SetMaxPages?pages=40", 200,
       json_reply(200, "/webadmin/SetMaxPages", "message", "Set global pages quota to 40")},
      {"/webadmin/SetRateLimit?interval=5", 200,
       json_reply(200, "/webadmin/SetRateLimit", "message", "Set rate limit to 5 seconds at a time")},
      {"/webadmin/SetRateLimit?intervals=5", 403,
       json_reply(403, "/webadmin/SetRateLimit", "error", "interval parameter is required.")},
      {"/webadmin/SetMaxFileLength?len=1234", 200,
       json_reply(200, "/webadmin/SetMaxFileLength", "message", "Set max file length to 1234")},
      {"/webadmin/SetMaxFileLength?size=1", 403,
       json_reply(403, "/webadmin/SetMaxFileLength", "error", "value parameter is required.")},
      {"/webadmin/SetMaxMbytes?mbytes=+7", 200,
       json_reply(200, "/webadmin/SetMaxMbytes", "message", "Set global mbytes quota to 7 MB")},
      {"/webadmin/SetSiteMaxMbytes?site=x.example&mbytes=-1", 200,
       json_reply(200, "/webadmin/SetSiteMaxMbytes", "message",
                  "Set mbytes quota of x.example to 18446744073709551615 MB")},
      {"/webadmin/SetSiteMaxPages?pages=3", 403,
       json_reply(403, "/webadmin/SetSiteMaxPages", "error", "site parameter and pages parameter are required.")},
      {"/webadmin/SetMaxDepth?depth=x", 200, json_reply(200, "/webadmin/SetMaxDepth", "message", "Set max depth to 0")},
      {"/webadmin/SetMaxDepth?depth=4&seed=http://none.example/", 403,
       json_reply(403, "/webadmin/SetMaxDepth", "error", "depth parameter is required.")},
      {"/webadmin/SetForeverMode?enable=1", 200,
       json_reply(200, "/webadmin/SetForeverMode", "message", "Set forever mode to 1")},
      {"/webadmin/SetForeverMode", 403,
       json_reply(403, "/webadmin/SetForeverMode", "error", "enable parameter is required.")},
      {"/webadmin/SetDupDocDetectMode?enable=0", 200, json_reply(200, "/webadmin/SetDupDocDetectMode")},
      {"/webadmin/SetDupDocDetectMode", 403,
       json_reply(403, "/webadmin/SetDupDocDetectMode", "error", "enable parameter is required")},
      {"/webadmin/SetUserAgent", 403,
       json_reply(403, "/webadmin/SetUserAgent", "error", "user_agent parameter is required.")},
      {"/webadmin/SetUserAgent?user_agent=rvqbbot+2", 200, json_reply(200, "/webadmin/SetUserAgent")},
      {"/webadmin/SetHttpProxy", 403,
       json_reply(403, "/webadmin/SetHttpProxy", "error", "HTTP proxy server is unavailable.")},
      {"/webadmin/AddSeedUrl?depth=2", 403,
       json_reply(403, "/webadmin/AddSeedUrl", "error", "seed url should be specified.")},
      {"/webadmin/AddSeedUrl?url=" + query_escaped(seed) + "&depth=2&force=0", 200,
       json_reply(200, "/webadmin/AddSeedUrl")},
      {"/webadmin/AddSeedUrl?url=" + query_escaped(seed) + "&depth=2", 403,
       json_reply(403, "/webadmin/AddSeedUrl", "error", "seed is already exist.")},
      {"/webadmin/AddUrl", 403, json_reply(403, "/webadmin/AddUrl", "error", "url should be specified.")},
  };
  for (auto& row : rows) {
    r = get(port, row.target);
    EXPECT_EQ(r.status, row.status) << row.target;
    EXPECT_EQ(r.body, row.body) << row.target;
  }
  // The replies alone could be right while nothing changed, so the crawler itself is asked. Each
  // value is the last one its row accepted; the 403 rows must have left no trace.
  EXPECT_EQ(get_quota_files_nvcrawler(c), 40u);
  EXPECT_EQ(get_interval_nvcrawler(c), 5u);
  EXPECT_EQ(get_max_file_length_nvcrawler(c), 1234u);
  EXPECT_EQ(get_quota_mbytes_nvcrawler(c), 7u);
  EXPECT_EQ(get_max_depth_nvcrawler(c), 0u);
  // The setting is the inverse of the parameter: enable=0 turns duplicate detection off, so
  // duplicates are kept.
  EXPECT_EQ(get_keep_duplicates_nvcrawler(c), 1);
  d_string_holder agent(16);
  EXPECT_STREQ(get_user_agent_nvcrawler(c, agent.s), "rvqbbot 2");
  EXPECT_EQ(get_seed_depth_nvcrawler(c, seed.c_str()), 2);

  // Puts back the interval idle_crawler chose, so the fetches after Resume are not slowed to 5
  // seconds.
  r = get(port, "/webadmin/SetRateLimit?interval=1");
  EXPECT_EQ(get_interval_nvcrawler(c), 1u);

  // Reads the count through the service. A reply that does not parse gives -1, which no comparison
  // below accepts.
  auto pending = [&]() {
    json_value* j = parse_json(get(port, "/webadmin/GetStatus").body.c_str(), nullptr);
    const int64_t n = j ? get_int_json(find_key_json(j, "pendding_urls")) : -1;
    free_json(j);
    return n;
  };
  EXPECT_EQ(pending(), 1);  // the seed added above
  // force=1 takes the seed that was refused as a duplicate without it.
  r = get(port, "/webadmin/AddSeedUrl?url=" + query_escaped(seed) + "&depth=2&force=1");
  EXPECT_EQ(r.body, json_reply(200, "/webadmin/AddSeedUrl"));
  EXPECT_GE(pending(), 1);
  // A row's path inside another row's parameter selects nothing but its own row.
  const std::string trap = site.url(2, "/a.html?next=/webadmin/Shutdown");
  const int64_t before = pending();
  r = get(port, "/webadmin/AddUrl?url=" + query_escaped(trap) + "&depth=3");
  EXPECT_EQ(r.body, json_reply(200, "/webadmin/AddUrl"));
  EXPECT_EQ(pending(), before + 1);
  EXPECT_FALSE(stopped(c));
  // The same URL a second time is refused, although the crawler is paused and has not fetched it.
  r = get(port, "/webadmin/AddUrl?url=" + query_escaped(trap));
  EXPECT_EQ(r.body, json_reply(403, "/webadmin/AddUrl", "error", "the URL shouldn't be added."));

  // A paused crawler stays paused after a backup.
  const std::string backup_line = "INFO NVCRAWLER_BACKUP Backup the crawler to " + work + "/copy";
  // A baseline, so the checks below count only the backups requested here, whatever was logged
  // earlier.
  const size_t backups = log.count(backup_line);
  r = get(port, "/webadmin/Backup");
  EXPECT_EQ(r.body, preamble("Backuping the Crawler...") + "<p class=\"Help\">The Crawler is backuped.</p>\n");
  // No wait: the backup has to be complete before its reply is sent.
  EXPECT_EQ(log.count(backup_line), backups + 1);
  EXPECT_EQ(get_run_state_nvcrawler(c), 2);

  r = get(port, "/webadmin/Resume");
  EXPECT_EQ(r.body, preamble("Resuming a Paused Crawler...") +
                        "<p class=\"Help\">The crawler is currently running. Click <a "
                        "href=\"/webadmin/Pause\">here</a> to pause the crawler.</p>\n");
  EXPECT_EQ(get_run_state_nvcrawler(c), 1);
  // Caller text comes back escaped, and the reply still parses.
  const std::string site_name = "\"</script><b>&";
  r = get(port, "/webadmin/SetSiteMaxPages?pages=3&site=" + query_escaped(site_name));
  // Assembled by hand because json_reply would insert the name unescaped.
  EXPECT_EQ(r.body, "{\"code\": 200,\"request\": \"/webadmin/SetSiteMaxPages\",\"message\": " +
                        escaped("Set page quota of " + site_name + " to 3") + "}");
  EXPECT_EQ(r.body.find_first_of("<>&"), std::string::npos);
  v = parse_json(r.body.c_str(), nullptr);
  EXPECT_NE(v, nullptr) << r.body;
  free_json(v);
  // The quota is stored under the original name; the escapes exist only in the reply.
  EXPECT_EQ(get_site_files_quota_nvcrawler(c, site_name.c_str()), 3u);

  // The password is taken but never shown or logged.
  r = get(port, "/webadmin/AddCredential?site=" + site.host(3) + "&user=ann&pass=hunter2");
  EXPECT_EQ(r.body, json_reply(200, "/webadmin/AddCredential", "message",
                               "Added Credential " + site.host(3) + "@ann:****"));
  // An empty site value is treated like a missing one.
  r = get(port, "/webadmin/AddCredential?site=&user=ann");
  EXPECT_EQ(r.body, json_reply(403, "/webadmin/AddCredential", "error", "site parameter is required."));
  d_string_holder pass(16);
  // Still one credential, so the refused request added nothing. It is an ASSERT because the next
  // line reads entry 0.
  ASSERT_EQ(count_credentials_nvcrawler(c), 1u);
  get_credential_nvcrawler(c, 0, nullptr, nullptr, pass.s);
  EXPECT_EQ(pass.text(), "hunter2");
  EXPECT_EQ(log.count_containing("hunter2"), 0u) << log.all();
  // The trailing token is the one get added; it is masked along with the password.
  EXPECT_EQ(log.count("INFO NVCRAWLER_ADMIN Request /webadmin/AddCredential?site=" + site.host(3) +
                      "&user=ann&pass=****&token=****"),
            1u);

  // A cookies file is loaded only from inside the work directory.
  const std::string cookies_page = preamble("Add cookies in the file to the Crawler") +
                                   "<p class=\"Help\">This will add cookies in the file to the crawler.</p>\n";
  const std::string outside = site.dir.path + "/cookies.txt";
  const std::string inside = work + "/cookies.txt";
  // One line in the cookies.txt format, tab-separated, with an expiry far in the future.
  const std::string line = ".127.0.0.2\tTRUE\t/\tFALSE\t4000000000\tk\tv\n";
  ASSERT_TRUE(write_file_text(outside, line));
  ASSERT_TRUE(write_file_text(inside, line));
  d_string_holder file(16);
  // The second path climbs out of the work directory. The third climbs out and back in to the very
  // file accepted below, yet is refused as well.
  for (const std::string& refused : {outside, work + "/../cookies.txt", work + "/../work/cookies.txt"}) {
    r = get(port, "/webadmin/AddCookiesFile?cookies=" + query_escaped(refused));
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, cookies_page);
    EXPECT_EQ(get_cookies_file_nvcrawler_config(file.s, c->config), nullptr) << refused;
  }
  EXPECT_EQ(log.count("WARN NVCRAWLER_ADMIN A cookies file outside the work directory is not loaded"), 3u);
  r = get(port, "/webadmin/AddCookiesFile?cookies=" + query_escaped(inside));
  EXPECT_EQ(r.body, cookies_page);
  EXPECT_STREQ(get_cookies_file_nvcrawler_config(file.s, c->config), inside.c_str());
  EXPECT_EQ(log.count_containing(inside), 0u);

  // Not a row: the 404 page.
  r = get(port, "/webadmin/GetStatusNow");
  EXPECT_EQ(r.status, 404);
  EXPECT_EQ(r.body, preamble("Not Found") +
                        "<p class=\"Help\">The server has not found anything matching the requested URI.</p>\n");

  // A running crawler is paused for the backup and runs again after it.
  r = get(port, "/webadmin/Backup");
  EXPECT_EQ(r.status, 200);
  // Two more than the baseline: one backup while paused, one while running.
  EXPECT_EQ(log.count(backup_line), backups + 2);
  EXPECT_EQ(get_run_state_nvcrawler(c), 1);
  r = get(port, "/webadmin/Shutdown");
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, preamble("The Crawler is Exiting..."));
  // The reply may arrive before the crawler has ended, so the stop is waited for.
  EXPECT_TRUE(wait_stopped(c, 20)) << log.all();
  EXPECT_EQ(log.count("INFO NVCRAWLER Crawler stopped manually"), 1u);
  // Exactly the three refused cookies files. A fourth warning, such as one for a reply that could
  // not be sent, fails the test.
  EXPECT_EQ(log.count_containing("WARN NVCRAWLER_ADMIN"), 3u) << log.all();
}

TEST(CrawlerAdmin, TokenAndBindAddressGuardTheService) {
  capture_errors errors;
  scratch_dir dir;
  // A token: every row needs it, 404 pages aside; a wider address is taken.
  {
    log_lines log;
    // g_token is empty throughout this test, so get sends each target exactly as written.
    nvcrawler* c = idle_crawler(dir.path + "/a", log, "0.0.0.0", "s3cret");
    holder keep(c);
    ASSERT_EQ(start(c, 0), 1);
    const int port = admin_port(log);
    ASSERT_GT(port, 0) << log.all();
    const std::string refused = json_reply(403, "/webadmin/GetStatus", "error", "token required.");
    // No token, one a character short, one a character long, and an empty one: only the full value
    // may match.
    for (const char* target : {"/webadmin/GetStatus", "/webadmin/GetStatus?token=s3cre", "/webadmin/GetStatus?token=s3cretx",
                               "/webadmin/GetStatus?token="}) {
      http_reply r = get(port, target);
      EXPECT_EQ(r.status, 403) << target;
      EXPECT_EQ(r.body, refused) << target;
    }
    // The token check comes before the handler, so a refused Shutdown leaves the crawler running.
    http_reply r = get(port, "/webadmin/Shutdown");
    EXPECT_EQ(r.body, json_reply(403, "/webadmin/Shutdown", "error", "token required."));
    EXPECT_FALSE(stopped(c));
    r = get(port, "/webadmin/GetStatus?token=s3cret", "127.0.0.2");
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body.compare(0, 11, "{\"is_idle\":"), 0) << r.body;
    // Wrong tokens are masked as well as the right one.
    EXPECT_EQ(log.count("INFO NVCRAWLER_ADMIN Request /webadmin/GetStatus?token=****"), 4u);
    EXPECT_EQ(log.count_containing("s3cret"), 0u);
    r = get(port, "/webadmin/Shutdown?token=s3cret");
    EXPECT_EQ(r.status, 200);
    EXPECT_TRUE(wait_stopped(c, 20)) << log.all();
  }
  // No token configured: the installation makes one, at random, in the work
  // directory's token file that only its owner may read, and every request
  // needs it. A second start in the same directory keeps it; a file others
  // may read is not trusted and a new token replaces it.
  std::string made;
  // Round 0 finds no file and makes one, round 1 must keep it, and round 2 must replace it because
  // of the wider mode set beforehand.
  for (int round = 0; round < 3; round++) {
    SCOPED_TRACE(round);
    log_lines log;
    const std::string work = dir.path + "/b";
    // Changed before the start, since that is when the file is examined.
    if (round == 2) chmod((work + "/" + ADMIN_TOKEN_FILE).c_str(), 0644);
    nvcrawler* c = idle_crawler(work, log, "", "");
    // The service also loads the cookies file again at its interval.
    const std::string cookies = work + "/missing-cookies.txt";
    // The file is missing on purpose: each attempt to load it leaves a warning that can be
    // counted.
    set_cookies_file_nvcrawler(c, cookies.c_str());
    set_cookies_reload_nvcrawler(c, 1);
    holder keep(c);
    ASSERT_EQ(start(c, 0), 1);
    const int port = admin_port(log);
    ASSERT_GT(port, 0) << log.all();
    struct stat st;
    ASSERT_EQ(stat((work + "/" + ADMIN_TOKEN_FILE).c_str(), &st), 0);
    // In round 2 this also shows that the file with mode 0644 is gone.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    const std::string token = token_file(work);
    EXPECT_EQ(token.size(), 32u);
    EXPECT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos) << token;
    if (round == 1) {
      EXPECT_EQ(token, made);
    }
    if (round == 2) {
      EXPECT_NE(token, made);
    }
    // Each round is compared with the one just before it.
    made = token;
    EXPECT_EQ(get(port, "/webadmin/GetStatus").status, 403);
    EXPECT_EQ(get(port, "/webadmin/Shutdown").status, 403);
    EXPECT_EQ(get(port, "/webadmin/GetStatus?token=" + token).status, 200);
    // Both loopback families answer on the same port, so this line needs a host with IPv6
    // loopback.
    EXPECT_EQ(get(port, "/webadmin/GetStatus?token=" + token, "::1").status, 200);
    EXPECT_EQ(get(port, "/webadmin/GetStatus?token=" + token, "127.0.0.2").status, -1);
    EXPECT_EQ(log.count_containing(token), 0u);
    if (round == 0) {
      const std::string reload = "WARN NVCRAWLER Cookies file " + cookies + " doesn't exist.";
      // Three warnings at a one-second interval show repeated loading; a single load at the start
      // would leave fewer. The loop gives up after 20 seconds.
      for (int i = 0; i < 400 && log.count(reload) < 3; i++) {
        struct timespec ts = {0, 50 * 1000 * 1000};
        nanosleep(&ts, nullptr);
      }
      EXPECT_GE(log.count(reload), 3u) << log.all();
    }
    stop(c);
    EXPECT_TRUE(wait_stopped(c, 20)) << log.all();
  }
  // A token file that cannot be made leaves the service closed, never open to all.
  {
    log_lines log;
    const std::string work = dir.path + "/d";
    // A directory takes the token file's name. It is not a regular file, unlink does not remove
    // it, and the exclusive create then fails, so neither reading nor making a token can succeed.
    ASSERT_EQ(system(("mkdir -p '" + work + "/" + ADMIN_TOKEN_FILE + "'").c_str()), 0);
    nvcrawler* c = idle_crawler(work, log, "", "");
    holder keep(c);
    ASSERT_EQ(start(c, 0), 1);
    EXPECT_TRUE(wait_log(log, "WARN NVCRAWLER_ADMIN Can't open admin port 0 without an admin token")) << log.all();
    // Counted without a wait of its own, which relies on the token being looked for before the
    // service thread logs its warning.
    EXPECT_EQ(log.count_containing("ERROR NVCRAWLER_ADMIN No admin token"), 1u) << log.all();
    stop(c);
    EXPECT_TRUE(wait_stopped(c, 20)) << log.all();
  }
  // Port -1: no service, the crawl runs as usual.
  {
    log_lines log;
    nvcrawler* c = idle_crawler(dir.path + "/c", log);
    // Replaces the port 0 that idle_crawler set, and has to come before start.
    admin_settings(c, -1, "", "");
    holder keep(c);
    ASSERT_EQ(start(c, 0), 1);
    stop(c);
    EXPECT_TRUE(wait_stopped(c, 20)) << log.all();
    EXPECT_EQ(log.count_containing("NVCRAWLER_ADMIN"), 0u) << log.all();
  }
}

TEST(CrawlerAdmin, SilentConnectionTimesOutAndStopStillEnds) {
  capture_errors errors;
  scratch_dir dir;
  log_lines log;
  nvcrawler* c = idle_crawler(dir.path + "/work", log);
  holder keep(c);
  ASSERT_EQ(start(c, 0), 1);
  const int port = admin_port(log);
  ASSERT_GT(port, 0) << log.all();
  token_scope clear_token;
  g_token = token_file(dir.path + "/work");
  // The silent connection holds the service until its time-out, then the
  // waiting request is answered and the silent one is closed.
  const int silent = skt_open_with_timeout("127.0.0.1", port, 5000000u);
  ASSERT_GE(silent, 0);
  // The silent connection is ahead of this one and the service handles one at a time, so this
  // request waits out the 5-second read limit, well inside the 20 seconds get allows.
  http_reply r = get(port, "/webadmin/GetStatus");
  EXPECT_EQ(r.status, 200);
  pollfd p = {silent, POLLIN, 0};
  EXPECT_EQ(poll(&p, 1, 20000), 1);
  char byte;
  // recv returning 0 is an orderly close: the silent client gets no reply, not even an error page.
  EXPECT_EQ(recv(silent, &byte, 1, 0), 0);
  close(silent);
  // A stop while another silent connection is being read ends the crawl.
  const int second = skt_open_with_timeout("127.0.0.1", port, 5000000u);
  ASSERT_GE(second, 0);
  // Longer than the service's 100 ms accept wait, giving it time to take the connection and be
  // inside the read when the stop comes.
  struct timespec ts = {0, 300 * 1000 * 1000};
  nanosleep(&ts, nullptr);
  stop(c);
  // The order of events, not the clock: the service gives up the silent read
  // (at its time-out), closes that connection, and only then does the crawl
  // end. The wait is a safety net, wide enough for a loaded machine.
  EXPECT_TRUE(wait_stopped(c, 6 * ADMIN_READ_SECONDS)) << log.all();
  pollfd q = {second, POLLIN, 0};
  // A zero time-out, because the connection must already be closed once the crawl has ended.
  // MSG_DONTWAIT likewise lets the check fail instead of hang.
  EXPECT_EQ(poll(&q, 1, 0), 1);
  EXPECT_EQ(recv(second, &byte, 1, MSG_DONTWAIT), 0);
  close(second);
}

TEST(CrawlerAdmin, LinksOfOneCrawlerGoToAnothersAddUrl) {
  capture_errors errors;
  crawl_site site;
  ASSERT_TRUE(site.start());
  log_lines log_b;
  // The '&' is deliberate: in a query the token must be written tk%261, or the service would see
  // only "tk".
  nvcrawler* b = idle_crawler(site.dir.path + "/b", log_b, "", "tk&1");
  holder keep_b(b);
  set_max_depth_nvcrawler(b, 1);
  ASSERT_EQ(start(b, 0), 1);
  const int port = admin_port(log_b);
  ASSERT_GT(port, 0) << log_b.all();
  // Paused while A runs, B queues what it is handed; resumed, it fetches it.
  ASSERT_EQ(get(port, "/webadmin/Pause?token=tk%261").status, 200);

  log_lines log_a;
  // Not in forever mode, so this crawler ends by itself when its queue is done and needs no stop.
  nvcrawler* a = make();
  holder keep_a(a);
  log_a.attach(a);
  set_work_dir_nvcrawler(a, (site.dir.path + "/a").c_str());
  set_user_agent_nvcrawler(a, "rvqbbot");
  set_threads_nvcrawler(a, 1);
  set_max_depth_nvcrawler(a, 2);
  set_net_timeout_nvcrawler(a, 2);
  // It runs no service of its own; the only administration port in play is the other crawler's.
  admin_settings(a, -1, "", "");
  writer_spec* spec = new_writer_spec();
  set_deliver_type_writer_spec(spec, DELIVER_SOCKET);
  nvcrawler_filter_rule* rule = get_rule_writer_spec(spec);
  set_type_nvcrawler_filter_rule(rule, FILTER_RULE_REGEX);
  set_role_nvcrawler_filter_rule(rule, FILTER_ROLE_RESTRICTED);
  // Matches every link, so the rule itself filters none out.
  set_string_nvcrawler_filter_rule(rule, ".*");
  const std::string address = "127.0.0.1:" + std::to_string(port);
  add_attribute_nvcrawler_filter_rule(rule, "address", address.c_str());
  // Given unescaped, so the delivering side has to encode it. Sent as it stands, it would arrive
  // as "tk" and the link would be refused.
  add_attribute_nvcrawler_filter_rule(rule, "token", "tk&1");
  add_link_deliver_nvcrawler(a, spec);
  free_writer_spec(spec);
  add_seed_url_nvcrawler(a, site.url(2, "/a.html").c_str());
  ASSERT_EQ(start(a, 0), 1);
  EXPECT_TRUE(wait_stopped(a, 30)) << log_a.all();

  const std::string link = site.url(2, "/index.html");
  EXPECT_EQ(log_a.count("INFO NVLINK_DELIVER Deliver link " + link + " to socket"), 1u) << log_a.all();
  EXPECT_EQ(log_b.count_containing("INFO NVCRAWLER_ADMIN Request /webadmin/AddUrl?url="), 1u) << log_b.all();
  EXPECT_EQ(log_b.count_containing("&token=****"), 1u) << log_b.all();
  // Looks for the shared beginning of the raw and the encoded token, so neither form can slip into
  // the log.
  EXPECT_EQ(log_b.count_containing("tk"), 0u) << log_b.all();
  ASSERT_EQ(get(port, "/webadmin/Resume?token=tk%261").status, 200);
  // The final proof of the handover: the link was queued during the pause, and after Resume the
  // receiving crawler fetches it with status 200.
  EXPECT_TRUE(wait_log(log_b, "INFO NVCRAWLER " + link + " 200")) << log_b.all();
  stop(b);
  EXPECT_TRUE(wait_stopped(b, 20)) << log_b.all();
}
