// The administration service's request table: the page preamble, the JSON
// replies and the twenty handlers.
#include <limits.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <ctype.h>
#include <string.h>
#include <time.h>

#include "crawler/admin/admin_service.h"
#include "crawler/backup/backup.h"
#include "crawler/config/nvcrawler_config.h"
#include "crawler/run/crawler.h"
#include "crawler/document/nvdoc.h"
#include "crawler/stores/url_queue.h"
#include "containers/string_map/string_map.h"
#include "http/cgi/cgi.h"
#include "http/header/header_http.h"
#include "http/request/request_http.h"
#include "http/request/response_http.h"
#include "http/status/status_http.h"
#include "http/url/target_http.h"
#include "memory/mem/mem.h"
#include "base/dstring/d_string.h"
#include "threads/sync/rw_lock.h"

namespace {

// The label given with the log lines written from this table.
const char* const MOD = "NVCRAWLER_ADMIN";

// What one request's handler works on. handle_request_nvcrawler_admin builds it, the handler reads
// params and fills body, and ok tells at the end whether the reply can be sent. The scratch string
// is shared by several steps, so its text lasts until the next one writes to it.
struct reply {
  nvcrawler* c;
  string_map* params;
  response_http* resp;
  d_string* body;
  d_string* t;  // scratch
  int32_t row;
  bool ok;  // false once an append ran out of memory
};

// A handler returns nothing: its outcome is the status and body it leaves in the reply, and ok.
typedef void (*handler_fn)(reply& r);

// A row's position in the table is its number, which the request function returns and the JSON
// replies turn back into the path.
struct admin_row {
  const char* path;
  const char* title;
  const char* progress;  // or null
  handler_fn handler;
};

// Once ok is false further calls add nothing, so handlers can append piece after piece without
// checking. The extra byte reserved is for the closing NUL.
void put(reply& r, const char* text) {
  const uint64_t n = strlen(text);
  if (!r.ok || !reserve_d_string(r.body, r.body->len + n + 1)) {
    r.ok = false;
    return;
  }
  append_bytes_d_string(r.body, text, n);
}

// The parameter's value, null when the name does not occur.
const char* param(reply& r, const char* name) { return find_value_string_map(name, r.params); }

// Signed decimal (leading blanks and a sign allowed; no number gives 0), widened to 64 bits.
int64_t number(const char* text) { return text ? (int64_t)strtoll(text, nullptr, 10) : 0; }

// Shows a number as the setters receive it after their cast to unsigned: where long has 64 bits,
// -1 is shown as 18446744073709551615.
unsigned long shown_number(int64_t n) { return (unsigned long)(uint64_t)n; }

// {"code": N,"request": "<path>"[,"<member>": "<text>"]} in place of the page.
void json(reply& r, int32_t status, const char* member, const char* text) {
  set_status_response_http(r.resp, status);
  // The page preamble is already in the body when a handler runs; it has to go, or the JSON would
  // follow HTML.
  reset_d_string(r.body);
  char code[32];
  // With a three-digit status this is 24 characters and the NUL, within the 32 bytes.
  snprintf(code, sizeof code, "{\"code\": %d,\"request\": ", (int)status);
  put(r, code);
  if (r.ok && !append_json_text_nvcrawler_admin(r.body, get_path_nvcrawler_admin(r.row))) r.ok = false;
  if (member) {
    put(r, ",\"");
    put(r, member);
    put(r, "\": ");
    if (r.ok && !append_json_text_nvcrawler_admin(r.body, text)) r.ok = false;
  }
  put(r, "}");
}

// Returns void, so a handler can refuse and leave in one statement.
void refuse(reply& r, const char* error) { json(r, 403, "error", error); }

// The 200 reply, with the message when there is one.
void done(reply& r, const char* message) { json(r, 200, message ? "message" : nullptr, message); }

// Polls (once a second, seeing a stop within 100 ms) until the fetches have
// ended under a pause; false when the crawler was stopped or resumed meanwhile.
bool wait_paused(nvcrawler* c) {
  // The full check is made first and then after each ten sleeps of 100 ms. In between, the flag
  // and the state are looked at, so a stop or resume ends the wait early.
  for (;;) {
    if (is_paused_nvcrawler(c)) return true;
    for (int i = 0; i < 10; i++) {
      // The lock is held just for the two reads and given up before the sleep, so that whoever has
      // to change the state can take it.
      read_lock_rw_lock(c->lock);
      const bool over = c->stop_requested || c->run_state != 2;
      read_unlock_rw_lock(c->lock);
      if (over) return false;
      struct timespec ts = {0, 100 * 1000 * 1000};
      nanosleep(&ts, nullptr);
    }
  }
}

// ---- handlers

void shutdown_row(reply& r) { stop_nvcrawler(r.c); }

// The wait comes before the text is added, so the reply is held back until the fetches have ended
// or the pause has been called off.
void pause_row(reply& r) {
  pause_nvcrawler(r.c);
  wait_paused(r.c);
  put(r,
      "<p class=\"Help\">The Crawler is currently paused. Click <a href=\"/webadmin/Resume\">here</a> to resume the "
      "crawler.</p>\n");
}

void resume_row(reply& r) {
  resume_nvcrawler(r.c);
  put(r,
      "<p class=\"Help\">The crawler is currently running. Click <a href=\"/webadmin/Pause\">here</a> to pause the "
      "crawler.</p>\n");
}

// The url is required; a depth that is missing or has no digits is passed on as 0. A negative
// result from the crawler is turned into the refusal.
void add_seed_row(reply& r) {
  const char* url = param(r, "url");
  if (!url) return refuse(r, "seed url should be specified.");
  const int64_t depth = number(param(r, "depth"));
  // The comparison is made before the conversion, so force=5 gives 1, while force=0 or no force
  // gives 0.
  const int32_t force = number(param(r, "force")) != 0;
  if (add_seed_url_depth_nvcrawler(r.c, url, (uint64_t)depth, force) < 0) return refuse(r, "seed is already exist.");
  done(r, nullptr);
}

// The link is created, filled and freed here, whether or not the crawler takes it. ok stays 0
// unless add_url_nvcrawler sets it, so a stopped crawler, a failed allocation, an unusable url and
// a link not admitted share one refusal.
void add_url_row(reply& r) {
  const char* url = param(r, "url");
  if (!url) return refuse(r, "url should be specified.");
  // A crawler that is not running has no open stores to admit the link into.
  int32_t ok = 0;
  if (is_running_nvcrawler(r.c)) {
    nvlink* link = new_nvlink(nullptr);
    if (link && set_url_nvlink(link, url)) {
      const char* depth = param(r, "depth");
      // A missing depth means 1, but one that is present without digits, such as depth=x, means 0.
      set_depth_nvlink(link, depth ? (uint64_t)number(depth) : 1);
      link->encoding = NVDOC_UTF8;
      set_seed_id_nvlink(link, 0);
      ok = add_url_nvcrawler(r.c, link, nullptr);
    }
    free_nvlink(link);
  }
  if (!ok) return refuse(r, "the URL shouldn't be added.");
  done(r, nullptr);
}

// 1 when path names a file inside the crawler's work directory (both resolved,
// symbolic links included, and no ".." in what was asked for).
bool inside_work_dir(nvcrawler* c, const char* path, d_string* t) {
  // Looks for ".." as a whole path component: "a/../b" is refused, while "a..b" passes because
  // neither side of the dots is a "/" or an end of the path.
  for (const char* p = path; (p = strstr(p, "..")) != nullptr; p += 2) {
    const bool starts = p == path || p[-1] == '/';
    const bool ends = p[2] == 0 || p[2] == '/';
    if (starts && ends) return false;
  }
  char work[PATH_MAX], file[PATH_MAX];
  // The scratch string holds the work directory first and the asked-for file afterwards. The
  // resolved forms go to their own buffers, so the second use does not disturb the first result.
  // realpath fails for a file that does not exist, which gives false here.
  if (!get_work_dir_nvcrawler_config(t, c->config) || !t->len) return false;
  if (!resolve_path_nvcrawler(t, t->buf) || !realpath(t->buf, work)) return false;
  if (!resolve_path_nvcrawler(t, path) || !realpath(t->buf, file)) return false;
  const size_t n = strlen(work);
  // The "/" after the common prefix is what keeps out a sibling: with the work directory
  // "/data/work", "/data/work2/c" has the prefix but a "2" follows it. An equal prefix also proves
  // that file has at least n characters, so file[n] can be read.
  return strncmp(file, work, n) == 0 && file[n] == '/';
}

// The path is handed on as it was given, not in its resolved form. A path that fails the check is
// reported in the log; the page text is the same in each case.
void add_cookies_row(reply& r) {
  const char* path = param(r, "cookies");
  if (path) {
    if (inside_work_dir(r.c, path, r.t))
      set_cookies_file_nvcrawler(r.c, path);
    else
      log_message_logger(r.c->log, LOG_WARN, MOD, "A cookies file outside the work directory is not loaded");
  }
  put(r, "<p class=\"Help\">This will add cookies in the file to the crawler.</p>\n");
}

// Backs up at once when the crawler is already paused. Otherwise it pauses the crawler for the
// backup and then puts back the state it found.
void backup_row(reply& r) {
  if (is_paused_nvcrawler(r.c)) {
    backup_nvcrawler(r.c, 1);
  } else {
    // A crawler paused by someone else while its fetches end stays paused.
    const int32_t before = get_run_state_nvcrawler(r.c);
    // The earlier state is read before this call, because the pause changes it.
    pause_nvcrawler(r.c);
    if (wait_paused(r.c)) backup_nvcrawler(r.c, 1);
    // State 2 beforehand means that a pause had been asked for and fetches were still ending;
    // resuming would cancel that request. The resume also runs when the wait was cut short and no
    // backup was made.
    if (before != 2) resume_nvcrawler(r.c);
  }
  put(r, "<p class=\"Help\">The Crawler is backuped.</p>\n");
}

// Replaces the page with a JSON object, as json does, but without the code and request members.
void status_row(reply& r) {
  nvcrawler* c = r.c;
  const int32_t idle = is_idle_nvcrawler(c);
  // The queue length and both counters are read under one lock, so they belong to the same moment.
  // The idle flag is asked for before it is taken and may be slightly older.
  read_lock_rw_lock(c->lock);
  const uint64_t pending = count_url_queue(c->queue);
  const uint64_t pages = c->crawled_pages, bytes = c->crawled_bytes;
  read_unlock_rw_lock(c->lock);
  set_status_response_http(r.resp, 200);
  reset_d_string(r.body);
  // The fixed text with "false" is 75 characters and three 64-bit numbers add at most 60 digits,
  // so 135 and the NUL fit.
  char text[160];
  snprintf(text, sizeof text, "{\"is_idle\":%s, \"pendding_urls\":%lu, \"documents_crawled\":%lu, \"bytes_crawled\":%lu}",
           idle ? "true" : "false", (unsigned long)pending, (unsigned long)pages, (unsigned long)bytes);
  put(r, text);
}

// A missing server parameter is passed on as null; the crawler call decides what that means and
// whether to refuse.
void proxy_row(reply& r) {
  if (!set_http_proxy_nvcrawler(r.c, param(r, "server"))) return refuse(r, "HTTP proxy server is unavailable.");
  done(r, nullptr);
}

void user_agent_row(reply& r) {
  const char* agent = param(r, "user_agent");
  if (!agent) return refuse(r, "user_agent parameter is required.");
  set_user_agent_nvcrawler(r.c, agent);
  done(r, nullptr);
}

// Text without digits counts as 0, so interval=abc sets 0 rather than being refused; the message
// shows the value that was set.
void rate_row(reply& r) {
  const char* v = param(r, "interval");
  if (!v) return refuse(r, "interval parameter is required.");
  const int64_t n = number(v);
  set_interval_nvcrawler(r.c, (uint64_t)n);
  char m[96];
  snprintf(m, sizeof m, "Set rate limit to %lu seconds at a time", shown_number(n));
  done(r, m);
}

// The message formatted into the scratch string.
const char* message(reply& r, const char* f, ...) __attribute__((format(printf, 2, 3)));
// The result points into the scratch string and holds until that is next written. done copies it
// into the body straight away, so it may be passed there directly. When nothing could be formatted
// ok becomes false and the whole reply is dropped.
const char* message(reply& r, const char* f, ...) {
  reset_d_string(r.t);
  va_list args;
  va_start(args, f);
  if (append_vprintf_d_string(r.t, f, args) <= 0) r.ok = false;
  va_end(args);
  return r.t->buf;
}

// The site must be present and not empty; a missing user or password is passed on as an empty
// text.
void credential_row(reply& r) {
  const char* site = param(r, "site");
  if (!site || !*site) return refuse(r, "site parameter is required.");
  const char* user = param(r, "user");
  const char* pass = param(r, "pass");
  add_credential_nvcrawler(r.c, site, user ? user : "", pass ? pass : "");
  // The password is never echoed.
  done(r, message(r, "Added Credential %s@%s:%s", site, user ? user : "", "****"));
}

// Shared by the page and megabyte quotas of a site: name is the parameter to read, and pages picks
// the setter. The text is used as a format string, so it must hold one %s for the site and then
// one %lu for the number. A change of that order has to be made in both callers and here together.
void site_quota(reply& r, const char* name, const char* error, const char* text, bool pages) {
  const char* site = param(r, "site");
  const char* v = param(r, name);
  if (!site || !v) return refuse(r, error);
  const int64_t n = number(v);
  if (pages)
    set_site_files_quota_nvcrawler(r.c, site, (uint64_t)n);
  else
    set_site_mbytes_quota_nvcrawler(r.c, site, (uint64_t)n);
  done(r, message(r, text, site, shown_number(n)));
}

void site_pages_row(reply& r) {
  site_quota(r, "pages", "site parameter and pages parameter are required.", "Set page quota of %s to %lu", true);
}

void site_mbytes_row(reply& r) {
  site_quota(r, "mbytes", "site parameter and mbytes parameter are required.", "Set mbytes quota of %s to %lu MB",
             false);
}

void pages_row(reply& r) {
  const char* v = param(r, "pages");
  if (!v) return refuse(r, "pages parameter is required.");
  const int64_t n = number(v);
  set_quota_files_nvcrawler(r.c, (uint64_t)n);
  char m[96];
  snprintf(m, sizeof m, "Set global pages quota to %lu", shown_number(n));
  done(r, m);
}

void mbytes_row(reply& r) {
  const char* v = param(r, "mbytes");
  if (!v) return refuse(r, "mbytes parameter is required.");
  const int64_t n = number(v);
  set_quota_mbytes_nvcrawler(r.c, (uint64_t)n);
  char m[96];
  snprintf(m, sizeof m, "Set global mbytes quota to %lu MB", shown_number(n));
  done(r, m);
}

// With a seed parameter the depth applies to that seed alone, without one to the whole crawler.
// The reply is formatted in the scratch string rather than a fixed array because a seed can have
// any length.
void depth_row(reply& r) {
  const char* v = param(r, "depth");
  if (!v) return refuse(r, "depth parameter is required.");
  const int64_t n = number(v);
  const char* seed = param(r, "seed");
  if (seed) {
    if (!set_seed_depth_nvcrawler(r.c, seed, (uint64_t)n)) return refuse(r, "depth parameter is required.");
    // Returning here keeps a seed's depth from also being set as the global one.
    return done(r, message(r, "Set max depth of %s to %lu", seed, shown_number(n)));
  }
  set_max_depth_nvcrawler(r.c, (uint64_t)n);
  done(r, message(r, "Set max depth to %lu", shown_number(n)));
}

void forever_row(reply& r) {
  // The setting is named "forever"; "enable", which the configuration file
  // and the refusal text use, is read when it is absent.
  const char* v = param(r, "forever");
  // When both names are given, "forever" wins and "enable" is not looked at.
  if (!v) v = param(r, "enable");
  if (!v) return refuse(r, "enable parameter is required.");
  const int64_t n = number(v);
  set_forever_nvcrawler(r.c, (uint64_t)n);
  char m[96];
  snprintf(m, sizeof m, "Set forever mode to %lu", shown_number(n));
  done(r, m);
}

// The value is looked for under three names in turn, and the first one present is used: with
// length=5 and len=9 the limit becomes 5.
void file_length_row(reply& r) {
  const char* v = param(r, "length");
  if (!v) v = param(r, "value");
  if (!v) v = param(r, "len");
  if (!v) return refuse(r, "value parameter is required.");
  const int64_t n = number(v);
  set_max_file_length_nvcrawler(r.c, (uint64_t)n);
  char m[96];
  snprintf(m, sizeof m, "Set max file length to %lu", shown_number(n));
  done(r, m);
}

// The crawler's setting has the opposite sense to the parameter: enable=1 passes 0, while enable=0
// or a text without digits passes 1.
void dup_detect_row(reply& r) {
  const char* v = param(r, "enable");
  if (!v) return refuse(r, "enable parameter is required");
  // Nonzero turns duplicate detection on, so duplicates are no longer kept.
  set_keep_duplicates_nvcrawler(r.c, number(v) == 0 ? 1 : 0);
  done(r, nullptr);
}

// The request function compares a path with these texts exactly, letter case included, and walks
// all ADMIN_ROW_COUNT entries. The constant must therefore match the number of rows: with fewer
// rows the remaining paths would be null and reach strcmp. Moving a row changes the number
// returned for it.
const admin_row ROWS[ADMIN_ROW_COUNT] = {
    {"/webadmin/Shutdown", "Shut Down the Crawler", "The Crawler is Exiting...", shutdown_row},
    {"/webadmin/Pause", "Pause the Crawler", "Pausing the Crawler...", pause_row},
    {"/webadmin/Resume", "Resume a Paused Crawler", "Resuming a Paused Crawler...", resume_row},
    {"/webadmin/AddSeedUrl", "Add a Seed URL to the Horizon", nullptr, add_seed_row},
    {"/webadmin/AddUrl", "Add a URL to the Horizon", nullptr, add_url_row},
    {"/webadmin/AddCookiesFile", "Add cookies in the file to the Crawler", nullptr, add_cookies_row},
    {"/webadmin/Backup", "Backup the Crawler", "Backuping the Crawler...", backup_row},
    {"/webadmin/GetStatus", "Get status of crawler", nullptr, status_row},
    {"/webadmin/SetHttpProxy", "Set Http Proxy", nullptr, proxy_row},
    {"/webadmin/SetUserAgent", "Set User Agent", nullptr, user_agent_row},
    {"/webadmin/SetRateLimit", "Set Rate Limit", nullptr, rate_row},
    {"/webadmin/AddCredential", "Add Credential", nullptr, credential_row},
    {"/webadmin/SetSiteMaxPages", "Set pages quota of site", nullptr, site_pages_row},
    {"/webadmin/SetSiteMaxMbytes", "Set Mbytes quota of site", nullptr, site_mbytes_row},
    {"/webadmin/SetMaxPages", "Set global pages quota", nullptr, pages_row},
    {"/webadmin/SetMaxMbytes", "Set global mbytes quota", nullptr, mbytes_row},
    {"/webadmin/SetMaxDepth", "Set max depth", nullptr, depth_row},
    {"/webadmin/SetForeverMode", "Set forever mode", nullptr, forever_row},
    {"/webadmin/SetMaxFileLength", "Set max file length", nullptr, file_length_row},
    {"/webadmin/SetDupDocDetectMode", "Enable or diable duplicate document detection", nullptr, dup_detect_row},
};

// The path of a request target: what precedes "?" or "#"; for a target that
// names the whole URL, from the first "/" after the authority.
void target_path(d_string* out, const char* target) {
  const char* p = target;
  if (*p != '/') {
    const char* scheme = strstr(p, "://");
    if (scheme) {
      p = scheme + 3;
      p += strcspn(p, "/?#");
    }
  }
  set_n_reset_d_string(out, p, strcspn(p, "?#"));
}

// Equal texts, compared in time that depends on the lengths only.
bool same_secret(const char* given, const char* expected) {
  // The difference in length is recorded first and the loop then runs on without an early exit, so
  // where the texts differ does not change the number of steps.
  const size_t a = strlen(given), b = strlen(expected);
  unsigned diff = (unsigned)(a != b);
  // The remainder keeps the index inside expected when given is longer; the result is already
  // false then. With an empty expected text its closing NUL is read.
  for (size_t i = 0; i < a; i++) diff |= (unsigned char)given[i] ^ (unsigned char)expected[b ? i % b : 0];
  return diff == 0;
}

// 1 for the parameters whose values never reach a log line; the name is
// compared as the query parser will read it ("%XX" decoded).
bool masked_name(const char* name, size_t n) {
  // Holds 15 characters and the NUL, enough for the longest listed name, "password" with 8. A name
  // that decodes to more cannot equal one of them, so the loop gives up on it.
  char decoded[16];
  size_t k = 0;
  for (size_t i = 0; i < n; i++) {
    if (k + 1 >= sizeof decoded) return false;
    char ch = name[i];
    // An escape counts when both digits lie inside the name: "p%61ss" becomes "pass" and is
    // masked, while a "%" near the end is kept as it is.
    if (ch == '%' && i + 2 < n && isxdigit((unsigned char)name[i + 1]) && isxdigit((unsigned char)name[i + 2])) {
      const char hex[3] = {name[i + 1], name[i + 2], 0};
      ch = (char)strtol(hex, nullptr, 16);
      // With the loop's own step this moves past the three characters of the escape.
      i += 2;
    }
    decoded[k++] = ch;
  }
  decoded[k] = 0;
  static const char* const secret[] = {"pass", "password", "cookies", "token"};
  for (const char* s : secret)
    if (strcmp(decoded, s) == 0) return true;
  return false;
}

}  // namespace

// Any number outside the table gives an empty text, including the -1 that a reply starts with.
const char* get_path_nvcrawler_admin(int32_t row) {
  return row >= 0 && row < ADMIN_ROW_COUNT ? ROWS[row].path : "";
}

// Empties out and writes the page up to its heading, with the title in both the head and the
// heading. The title goes in without escaping, so it must be text that is valid HTML as it stands;
// the callers here pass literals.
bool write_preamble_nvcrawler_admin(d_string* out, const char* title) {
  reset_d_string(out);
  const char* const parts[] = {
      "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\"\n"
      "\t\"http://www.w3.org/TR/html4/loose.dtd\">\n"
      "<html>\n<head>\n<title>",
      title,
      " - Quenbrix Crawler Administrator</title>\n"
      "<style type=\"text/css\">\n<!--\n"
      "body { margin: 24pt; font-family: arial, helvetica, sans-serif; font-size: 10pt }\n"
      "table { border-collapse: collapse; width:100% }\n"
      "td, th { font-size: 8pt; border-style: solid; border-color: #999999; border-width: 1px; padding: 2px }\n"
      "p.Help { font-size: 8pt; }\n"
      "p.Result { font-size: 10pt; font-weight: bold }\n"
      "p { margin: 0; margin-bottom: 10pt }\n"
      "-->\n</style>\n"
      "</head>\n<body>\n<h2>",
      title,
      "</h2>\n",
  };
  for (const char* p : parts) {
    const uint64_t n = strlen(p);
    // On failure the parts already appended stay in out, so the caller has to discard it.
    if (!reserve_d_string(out, out->len + n + 1)) return false;
    append_bytes_d_string(out, p, n);
  }
  return true;
}

// Appends the text as a quoted JSON string. Bytes from 0x80 up are copied unchanged, so UTF-8 text
// stays as it is. The angle brackets and "&" are escaped as well, which keeps markup in a
// parameter from appearing literally in the reply.
bool append_json_text_nvcrawler_admin(d_string* out, const char* text) {
  static const char HEX[] = "0123456789abcdef";
  const size_t n = strlen(text);
  // Six bytes at most per byte, and the two quotes.
  if (!reserve_d_string(out, out->len + 6 * n + 3)) return false;
  // Taken after the reservation, which may move the buffer. The writes below go through this
  // pointer without further checks and rely on the worst case reserved: for two bytes, 15 with the
  // quotes and the NUL.
  char* w = out->buf + out->len;
  *w++ = '"';
  for (size_t i = 0; i < n; i++) {
    const unsigned char ch = (unsigned char)text[i];
    if (ch == '"' || ch == '\\') {
      *w++ = '\\';
      *w++ = (char)ch;
    } else if (ch < 0x20 || ch == '<' || ch == '>' || ch == '&' || ch == 0x7f) {
      memcpy(w, "\\u00", 4);
      w[4] = HEX[ch >> 4];
      w[5] = HEX[ch & 15];
      w += 6;
    } else {
      *w++ = (char)ch;
    }
  }
  *w++ = '"';
  *w = 0;
  // The bytes were written straight into the buffer, so the string's own length has to be brought
  // up to date.
  set_len_d_string(out, (uint64_t)(w - out->buf));
  return true;
}

// Copies the target with the values of masked parameters replaced:
// "/webadmin/AddCredential?user=a&pass=b" becomes "/webadmin/AddCredential?user=a&pass=****". The
// names stay as they were sent, escapes included. The result is out's own buffer and lasts until
// out is next changed.
const char* loggable_request_nvcrawler_admin(d_string* out, const char* target) {
  reset_d_string(out);
  const char* q = strchr(target, '?');
  if (!q) {
    set_d_string(out, target);
    return out->buf;
  }
  set_n_reset_d_string(out, target, (uint64_t)(q - target) + 1);
  for (const char* p = q + 1; *p;) {
    // The piece runs to the next separator and the name to the first "=", so the name is shorter
    // exactly when there is an "=". A name without one has no value to hide and is copied whole.
    const size_t piece = strcspn(p, "&;");
    const size_t name = strcspn(p, "=&;");
    if (name < piece && masked_name(p, name)) {
      append_n_d_string(out, p, name);
      append_d_string(out, "=****");
    } else {
      append_n_d_string(out, p, piece);
    }
    p += piece;
    // Copies the separator itself, "&" or ";", and steps past it; at the end of the target the
    // loop stops.
    if (*p) append_n_d_string(out, p++, 1);
  }
  return out->buf;
}

// Answers one request: logs it, parses the parameters, finds the row, checks the token and runs
// the handler. Returns the row's number, -1 when no row has the path (the 404 page is then in
// resp), or -2 with resp cleared when memory ran out.
int32_t handle_request_nvcrawler_admin(nvcrawler* c, request_http* req, response_http* resp) {
  // Remembered so that the end can notice an allocation that failed inside a call whose result is
  // not checked here, such as the appends that build the log line.
  const uint64_t failed = failed_allocations_mem();
  clear_response_http(resp);
  const char* target = get_target_request_http(req)->path->buf;
  reply r = {c, new_string_map(), resp, get_body_string_response_http(resp), new_d_string(256), -1, true};
  if (!r.params || !r.t) {
    // Either of the two may have been created, so each is given back if it exists before leaving.
    if (r.params) release_string_map(r.params, r.params->owner);
    free_d_string(r.t);
    return -2;
  }
  // The scratch string holds in turn the text for the log, the path to look up, the configured
  // token and whatever the handler formats. Each use has to be over before the next begins.
  loggable_request_nvcrawler_admin(r.t, target);
  log_message_logger(c->log, LOG_INFO, MOD, "Request %s", r.t->buf);
  parse_query_text_cgi(target, r.params);
  target_path(r.t, target);
  for (int32_t i = 0; i < ADMIN_ROW_COUNT && r.row < 0; i++)
    if (strcmp(r.t->buf, ROWS[i].path) == 0) r.row = i;
  if (r.row < 0) {
    r.ok = write_preamble_nvcrawler_admin(r.body, "Not Found");
    set_status_response_http(resp, 404);
    put(r, "<p class=\"Help\">");
    put(r, get_status_explanation_http(404));
    put(r, "</p>\n");
  } else {
    const admin_row& row = ROWS[r.row];
    if (!set_field_header_http(get_header_response_http(resp), "Content-Type", "text/html")) r.ok = false;
    if (r.ok) r.ok = write_preamble_nvcrawler_admin(r.body, row.progress ? row.progress : row.title);
    // Replaces the path in the scratch string, which is no longer needed because the row has been
    // found. An unknown path therefore gets its 404 without a token being asked for.
    get_admin_token_nvcrawler_config(r.t, c->config);
    const char* given = param(r, "token");
    // An empty configured token turns the check off. Otherwise a missing or different token is
    // refused with 403 and the handler does not run.
    if (r.ok && r.t->len && !(given && same_secret(given, r.t->buf)))
      refuse(r, "token required.");
    else if (r.ok)
      row.handler(r);
  }
  // The body ends at its first NUL.
  if (r.ok) set_body_length_response_http(resp, strlen(r.body->buf));
  release_string_map(r.params, r.params->owner);
  free_d_string(r.t);
  // A reply that may lack a part is dropped rather than sent. What the handler has already done to
  // the crawler is not undone, so after -2 the action may still have taken effect.
  if (!r.ok || failed_allocations_mem() != failed) {
    clear_response_http(resp);
    return -2;
  }
  return r.row;
}
