// Installation: turns the configuration into a ready crawl (work directory,
// log, stores, HTTP client wiring, every rule), and the HTTP client callbacks
// the crawler hands over.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include "crawler/admin/admin_service.h"
#include "crawler/config/nvcrawler_config.h"
#include "crawler/config/render_scope.h"
#include "crawler/config/url_render_filter.h"
#include "crawler/content/dup_detector.h"
#include "crawler/content/feed_items.h"
#include "crawler/docfilter/mime_doc_filter.h"
#include "crawler/docfilter/nvdoc_filter.h"
#include "crawler/extract/html_links.h"
#include "crawler/extract/link_extractors.h"
#include "crawler/links/link_filter.h"
#include "crawler/links/link_rewrite_rule.h"
#include "crawler/links/nvlink_generator.h"
#include "crawler/normalize/nvlink_normalizer.h"
#include "crawler/run/crawler.h"
#include "crawler/rules/filter_rule.h"
#include "crawler/stores/credential_manager.h"
#include "crawler/stores/sitedb.h"
#include "crawler/stores/url_prioritizer.h"
#include "crawler/stores/url_queue.h"
#include "crawler/stores/urldb.h"
#include "crawler/writers/nvdoc_writer.h"
#include "crawler/writers/writer_registry.h"
#include "crawler/writers/writer_spec.h"
#include "http/auth/auth_http.h"
#include "http/cookie/cookie_http.h"
#include "http/header/header_http.h"
#include "http/manager/http_manager.h"
#include "http/request/request_http.h"
#include "http/request/response_http.h"
#include "http/settings/http_settings.h"
#include "http/tls/tls_http.h"
#include "http/url/url_http.h"
#include "memory/mem/mem.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "base/file/dirs.h"
#include "base/file/file_info.h"
#include "base/path/path.h"
#include "threads/sync/rw_lock.h"

namespace {

const char* const MOD = "NVCRAWLER";
const char* const MOD_INSTALL = "NVCRAWLER_INSTALL";

// The work directory holds credentials, cookies and backups: owner only.
constexpr uint32_t WORK_DIR_MODE = 0700;

// Leaves the full path in out and returns 1 when the directory exists or could be made, 0 after a
// fatal log line. op only names the calling function in that line. A directory that is already
// there is accepted as it stands, so WORK_DIR_MODE applies just to those created here.
int32_t work_subdir(nvcrawler* c, d_string* out, const char* work_dir, const char* name, const char* op) {
  join_path(out, work_dir, name);
  if (is_directory(out->buf)) return 1;
  // The directory is looked up again after creation, so success means that it is really there and
  // not just that the call returned 0.
  if (create_dirs_path_status(out->buf, WORK_DIR_MODE, 1) == 0 && is_directory(out->buf)) return 1;
  log_message_logger(c->log, LOG_FATAL, MOD, "Mkdir %s fail in %s", out->buf, op);
  return 0;
}

// The rule belongs to the caller, who frees it after adding it, whether or not the add succeeded.
// Null means the allocation failed, and callers treat that like a refused rule or skip the add.
nvcrawler_filter_rule* regex_rule(const char* text, uint32_t role) {
  nvcrawler_filter_rule* r = new_nvcrawler_filter_rule();
  if (!r) return nullptr;
  set_type_nvcrawler_filter_rule(r, FILTER_RULE_REGEX);
  set_role_nvcrawler_filter_rule(r, role);
  set_string_nvcrawler_filter_rule(r, text);
  return r;
}

// The site key of a URL: its host, and ":port" when the port is not the scheme's default.
const char* site_key(d_string* out, url_http* u) {
  const int32_t scheme = get_scheme_url_http(u);
  const int32_t port = get_port_url_http(u);
  // The scheme code picks the default port: 2 gives 443, 3 gives 21, 4 gives 990, and any other
  // code gives 80. With scheme 2, port 8443 yields "host:8443" while port 443 yields just "host".
  const int32_t def = scheme == 2 ? 443 : scheme == 3 ? 21 : scheme == 4 ? 990 : 80;
  set_d_string(out, get_host_url_http(u));
  // A port of 0 counts as not given and adds no suffix.
  if (port && port != def) append_printf_d_string(out, ":%d", port);
  return out->buf;
}

// Answers a server's challenge only with the credentials configured for the
// request's own site (host, and port when not the default), compared exactly.
void auth_callback(request_http* req, auth_scheme_http* scheme, void* user) {
  nvcrawler* c = (nvcrawler*)user;
  url_http* u = get_url_request_http(req);
  d_string* site = new_d_string(64);
  // Each string is allocated only if the one before it was, so a non-null pass proves that all
  // three exist. The frees at the end run in either case, on null pointers too.
  d_string* name = site ? new_d_string(32) : nullptr;
  d_string* pass = name ? new_d_string(32) : nullptr;
  if (pass) {
    site_key(site, u);
    // When no entry exists for this site the scheme object is left untouched, so the challenge
    // gets no credentials from here.
    int32_t found = find_credential_manager(name, pass, c->credentials, site->buf);
    if (found) {
      set_credentials_auth_scheme_http(scheme, name->buf, pass->buf);
      if (get_scheme_url_http(u) == 1) {
        // Basic credentials over plain http travel in clear: said once per site.
        write_lock_rw_lock(c->callbacks->lock);
        // The search and the append happen under one write lock. With a read lock for the search,
        // two crawl threads challenged by the same site could both find it missing and both warn.
        bool seen = false;
        const uint32_t n = c->plain_http_sites->count;
        for (uint32_t i = 0; i < n && !seen; i++) seen = !strcmp(get_d_strings(nullptr, c->plain_http_sites, i), site->buf);
        if (!seen) append_d_strings(c->plain_http_sites, site->buf);
        write_unlock_rw_lock(c->callbacks->lock);
        // seen still holds the result from inside the lock, so the line is logged after the lock
        // is released and other threads do not wait for the log.
        if (!seen) log_message_logger(c->log, LOG_WARN, MOD, "Credentials for %s sent over plain http", site->buf);
      }
    }
  }
  free_d_string(site);
  free_d_string(name);
  free_d_string(pass);
}

// Here user is the configuration, not the crawler as in the other callbacks; install_http
// registers it that way. The proxy URL is read and parsed anew for each challenge, and its user
// and password parts are the credentials.
void proxy_auth_callback(request_http*, auth_scheme_http* scheme, void* user) {
  nvcrawler_config* config = (nvcrawler_config*)user;
  d_string* text = new_d_string(128);
  url_http* u = text ? new_url_from_text_http(get_http_proxy_nvcrawler_config(text, config)) : nullptr;
  // A proxy URL that does not parse, or that has no user name, sets nothing.
  if (u && *get_user_url_http(u)) set_credentials_auth_scheme_http(scheme, get_user_url_http(u), get_password_url_http(u));
  free_url_http(u);
  free_d_string(text);
}

// Returns 1 to let the response through and 0 to drop it. A response without a Content-Type
// passes, and so does one for which the first string cannot be allocated: only a type the filter
// refuses is dropped.
int32_t response_filter(request_http* req, response_http* resp, void* user) {
  nvcrawler* c = (nvcrawler*)user;
  d_string* type = new_d_string(64);
  if (!type) return 1;
  int32_t pass = 1;
  if (get_field_header_http(get_header_response_http(resp), "Content-Type", type)) {
    // Parameters are cut off so that the filter sees the bare type: "text/html; charset=utf-8"
    // becomes "text/html".
    char* semi = strchr(type->buf, ';');
    if (semi) {
      *semi = 0;
      // The text was shortened in place, so the stored length has to follow; in the example above
      // it becomes 9.
      type->len = (uint64_t)(semi - type->buf);
    }
    if (!check_mime_doc_filter(c->mime_filter, type->buf)) {
      d_string* url = new_d_string(128);
      d_string* shown = url ? new_d_string(128) : nullptr;
      // These two strings serve the log line alone. If they cannot be allocated the line is lost,
      // but the response is still dropped.
      if (shown) {
        get_text_url_http(url, get_url_request_http(req));
        log_message_logger(c->log, LOG_INFO, MOD, "%s is filtered out by mimetype filter",
                           loggable_url_nvcrawler(shown, url->buf));
      }
      free_d_string(url);
      free_d_string(shown);
      pass = 0;
    }
  }
  free_d_string(type);
  return pass;
}

// This and the next two functions adapt crawler functions to the callback shape of the rule lists,
// which pass back the user pointer given at registration.
int32_t dispatch_extractor(nvdoc* page, void* user) { return extract_links_by_type(page, (nvcrawler*)user); }

// user is not an address here: it carries the script flag itself, packed into the pointer by
// install_nvcrawler, and must not be dereferenced.
int32_t html_extractor(nvdoc* page, void* user) { return extract_html_links(page, (int32_t)(intptr_t)user); }

int32_t digest_duplicate(nvdoc* doc, void* user) { return body_digest_duplicate(doc, (nvcrawler*)user); }

// "[^?]+(?:\.a|\.b)(?:\?.*)?" from the extension list.
const char* extensions_expression(d_string* out, nvcrawler_config* config, bool excluded, d_string* work) {
  const uint64_t n = excluded ? count_excluded_extensions_nvcrawler_config(config)
                              : count_restricted_extensions_nvcrawler_config(config);
  // The leading part takes no question mark, so the extension is expected before any query string,
  // and the closing group then allows an optional query.
  set_d_string(out, "[^?]+(?:");
  for (uint64_t i = 0; i < n; i++) {
    if (excluded)
      get_excluded_extension_nvcrawler_config(work, config, i);
    else
      get_restricted_extension_nvcrawler_config(work, config, i);
    // The bar goes before every entry but the first. The list "jpg", "png" gives
    // [^?]+(?:\.jpg|\.png)(?:\?.*)? as the full expression. An empty list would leave an empty
    // group, so the caller asks for an expression only when there are entries.
    append_printf_d_string(out, "%s\\.%s", i ? "|" : "", work->buf);
  }
  append_d_string(out, ")(?:\\?.*)?");
  return out->buf;
}

// The rules that bound the crawl; false when one was refused (logged ERROR):
// a crawl without the bounds it was given would go where it was told not to.
bool install_link_filter_lists(nvcrawler* c, d_string* s, d_string* w) {
  // A refused rule clears this flag but does not end the loops, so one start attempt logs every
  // bad entry instead of just the first.
  bool all = true;
  nvcrawler_config* cfg = c->config;
  struct {
    bool excluded;
    const char* message;
  } const ext[] = {{true, "Fail to install excluded extensions: %s"}, {false, "Fail to install restricted extensions: %s"}};
  // The first pass handles the excluded lists and the second the restricted ones; the flag from
  // the table selects the getters, the role and the messages.
  for (int k = 0; k < 2; k++) {
    const bool excluded = ext[k].excluded;
    const uint64_t n = excluded ? count_excluded_extensions_nvcrawler_config(cfg)
                                : count_restricted_extensions_nvcrawler_config(cfg);
    if (n) {
      extensions_expression(s, cfg, excluded, w);
      // All extensions of a list go into a single rule, whereas each configured regex below
      // becomes a rule of its own and can fail on its own.
      nvcrawler_filter_rule* r = regex_rule(s->buf, excluded ? FILTER_ROLE_EXCLUDED : FILTER_ROLE_RESTRICTED);
      if (!r || !add_rule_link_filter(c->links, r)) {
        log_message_logger(c->log, LOG_ERROR, MOD_INSTALL, ext[k].message, s->buf);
        all = false;
      }
      // Reached after success and failure alike, so r may be null here when regex_rule could not
      // allocate it.
      free_nvcrawler_filter_rule(r);
    }
    const uint64_t m = excluded ? count_excluded_regexes_nvcrawler_config(cfg)
                                : count_restricted_regexes_nvcrawler_config(cfg);
    for (uint64_t i = 0; i < m; i++) {
      if (excluded)
        get_excluded_regex_nvcrawler_config(s, cfg, i);
      else
        get_restricted_regex_nvcrawler_config(s, cfg, i);
      nvcrawler_filter_rule* r = regex_rule(s->buf, excluded ? FILTER_ROLE_EXCLUDED : FILTER_ROLE_RESTRICTED);
      if (!r || !add_rule_link_filter(c->links, r)) {
        log_message_logger(c->log, LOG_ERROR, MOD_INSTALL,
                           excluded ? "Fail to install a excluded regex: %s" : "Fail to install a restricted regex: %s",
                           s->buf);
        all = false;
      }
      free_nvcrawler_filter_rule(r);
    }
  }
  return all;
}

void install_http_settings(nvcrawler* c);

// Wires the client in two parts: callbacks, log and settings in every mode, then the configured
// cookies unless the mode is 1 or 2. s and w are scratch strings of the caller and are
// overwritten.
void install_http(nvcrawler* c, int32_t mode, d_string* s, d_string* w) {
  nvcrawler_config* cfg = c->config;
  callback_container* cc = c->callbacks;
  // Each callback and its user pointer are read under the lock, so a function is never paired with
  // the user pointer of another registration.
  read_lock_rw_lock(cc->lock);
  // The cookie expiry callback is handed over only when one was registered; the start and end
  // callbacks are passed on as they are, null included.
  if (cc->cookie_expires)
    set_expiration_callback_cookie_jar_http(get_cookie_jar_http_manager(c->http), cc->cookie_expires,
                                            cc->cookie_expires_user);
  set_start_callback_http_manager(c->http, cc->http_start, cc->http_start_user);
  set_end_callback_http_manager(c->http, cc->http_end, cc->http_end_user);
  read_unlock_rw_lock(cc->lock);
  set_auth_callback_http_manager(c->http, auth_callback, c);
  set_proxy_auth_callback_http_manager(c->http, proxy_auth_callback, cfg);
  set_filter_callback_http_manager(c->http, response_filter, c);
  c->http->log = c->log;
  // The HTTP settings come from the configuration in every mode: a resumed
  // crawl in a new process has a client of defaults (no User-Agent, other
  // time-outs) unless they are set again. The cookies are the jar's own once
  // a crawl ran (a restore brings them back), so only a new crawl reads them.
  install_http_settings(c);
  if (mode == 1 || mode == 2) return;
  // A relative cookie file path is resolved against the current directory, not the work directory.
  // A file that cannot be found is only a warning, and the crawl goes on without its cookies.
  if (get_cookies_file_nvcrawler_config(s, cfg) && s->len) {
    const char* resolved = resolve_path_nvcrawler(w, s->buf);
    if (!resolved || !*resolved || !is_regular_file(resolved))
      log_message_logger(c->log, LOG_WARN, MOD, "Fail to read the cookies file: %s", resolved ? resolved : "");
    else
      load_cookies_nvcrawler(c, resolved);
  }
  const uint64_t nc = count_cookies_nvcrawler_config(cfg);
  // All four getters write into s, so each value must be set on the cookie before the next one is
  // read. Failing to allocate a cookie ends the loop and leaves the remaining ones out.
  for (uint64_t i = 0; i < nc; i++) {
    cookie_http* k = new_cookie_http();
    if (!k) break;
    set_domain_cookie_http(k, get_cookie_domain_nvcrawler_config(s, cfg, i));
    set_path_cookie_http(k, get_cookie_path_nvcrawler_config(s, cfg, i));
    set_name_cookie_http(k, get_cookie_name_nvcrawler_config(s, cfg, i));
    set_value_cookie_http(k, get_cookie_value_nvcrawler_config(s, cfg, i));
    add_cookie_jar_http(get_cookie_jar_http_manager(c->http), k);
    // The local cookie is freed after the add whatever the add returned, as load_cookies_nvcrawler
    // does too.
    free_cookie_http(k);
  }
}

void install_http_settings(nvcrawler* c) {
  nvcrawler_config* cfg = c->config;
  d_string* s = new_d_string(256);
  if (!s) return;
  http_settings* hs = get_settings_http_manager(c->http);
  // An empty setting leaves the client's own User-Agent in place.
  if (get_user_agent_nvcrawler_config(s, cfg) && s->len) set_user_agent_http_settings(hs, s->buf);
  // The crawl retries a failed URL itself, at its site's next slot; retries
  // inside the client as well would repeat every failure (n + 1) times over.
  set_retry_delay_http_settings(hs, get_net_retry_wait_nvcrawler_config(cfg));
  set_retries_http_settings(hs, 0);
  set_timeout_http_settings(hs, get_net_timeout_nvcrawler_config(cfg));
  set_transfer_timeout_http_settings(hs, get_transfer_timeout_nvcrawler_config(cfg));
  // The two flags have opposite senses: the configuration says whether to follow redirects, the
  // client whether to refuse them.
  set_disallow_redirect_http_settings(hs, !get_auto_url_redirect_nvcrawler_config(cfg));
  set_max_data_size_http_settings(hs, get_max_file_length_nvcrawler_config(cfg));
  // An empty proxy text means no proxy. Only host and port are taken here; the user and password
  // in the same URL are read later by proxy_auth_callback.
  if (*get_http_proxy_nvcrawler_config(s, cfg)) {
    url_http* u = new_url_from_text_http(s->buf);
    if (u) set_proxy_http_manager(c->http, get_host_url_http(u), get_port_url_http(u));
    free_url_http(u);
  }
  free_d_string(s);
}

// A writer spec of the configuration, its handle and rule to add; false when none.
void install_writers(nvcrawler* c, int32_t mode, d_string* s) {
  // Installs the link delivery rules, the duplicate rule, the content processors and the document
  // writers. A single spec object serves all of them, which is why it is reset before each use:
  // otherwise a rule could inherit values from the one before. Refused rules are logged and
  // skipped, and nothing is reported back to the caller.
  nvcrawler_config* cfg = c->config;
  writer_spec* spec = new_writer_spec();
  if (!spec) return;
  const uint64_t nd = count_link_deliver_rules_nvcrawler_config(cfg);
  for (uint64_t i = 0; i < nd; i++) {
    reset_writer_spec(spec);
    get_link_deliver_rule_nvcrawler_config(spec, cfg, i);
    writer_handle* h = get_handle_writer_registry(c->writers, spec);
    if (!h || !add_rule_link_deliver(c->deliver, get_rule_writer_spec(spec), h))
      log_message_logger(c->log, LOG_ERROR, MOD_INSTALL, "Fail to install link deliver rule: %s",
                         get_string_nvcrawler_filter_rule(get_rule_writer_spec(spec)));
  }
  // The test is on the rules actually held, not on those configured, so the catch-all also steps
  // in when every configured rule was refused.
  if (c->deliver->count == 0) {
    reset_writer_spec(spec);
    nvcrawler_filter_rule* r = get_rule_writer_spec(spec);
    set_type_nvcrawler_filter_rule(r, FILTER_RULE_REGEX);
    set_role_nvcrawler_filter_rule(r, FILTER_ROLE_RESTRICTED);
    set_string_nvcrawler_filter_rule(r, ".*");
    set_deliver_type_writer_spec(spec, DELIVER_MYSELF);
    writer_handle* h = get_handle_writer_registry(c->writers, spec);
    if (!h || !add_rule_link_deliver(c->deliver, r, h))
      log_message_logger(c->log, LOG_FATAL, MOD_INSTALL, "Fail to specfiy default link deliver address");
  }
  // The detector's store was opened earlier in install_nvcrawler, so this counts whatever rules it
  // holds by then. The default compares body digests for every page, with the crawler as user
  // pointer.
  if (c->dup_detector->count == 0) {
    nvcrawler_filter_rule* r = regex_rule(".*", FILTER_ROLE_RESTRICTED);
    if (r) add_rule_dup_nvdoc_detector(c->dup_detector, r, digest_duplicate, c);
    free_nvcrawler_filter_rule(r);
  }
  const uint64_t np = count_content_processors_nvcrawler_config(cfg);
  nvcrawler_filter_rule* pr = new_nvcrawler_filter_rule();
  // Kinds 0, 3 and 4 share the feed item processor. Kind 1 is added with a null processor, and any
  // other kind adds nothing. A null pr ends the loop before its first pass.
  for (uint64_t i = 0; pr && i < np; i++) {
    int32_t kind = -1;
    reset_nvcrawler_filter_rule(pr);
    if (!get_content_processor_nvcrawler_config(pr, &kind, cfg, i)) continue;
    if (kind == 0 || kind == 3 || kind == 4)
      add_processor_nvdoc_pipeline(c->pipeline, pr, feed_items_processor, nullptr);
    else if (kind == 1)
      add_processor_nvdoc_pipeline(c->pipeline, pr, nullptr, nullptr);
  }
  free_nvcrawler_filter_rule(pr);
  set_logger_nvdoc_writer(c->writer, c->log);
  const uint64_t nw = count_document_writers_nvcrawler_config(cfg);
  for (uint64_t i = 0; i < nw; i++) {
    reset_writer_spec(spec);
    get_document_writer_nvcrawler_config(spec, cfg, i);
    writer_handle* h = get_handle_writer_registry(c->writers, spec);
    if (!h || !add_rule_nvdoc_writer(c->writer, get_rule_writer_spec(spec), h))
      log_message_logger(c->log, LOG_ERROR, MOD_INSTALL, "Fail to install document write rule: %s",
                         get_string_nvcrawler_filter_rule(get_rule_writer_spec(spec)));
  }
  // With no writer rule in place, all documents go to one file named "flatsite" in the work
  // directory.
  if (c->writer->count == 0) {
    d_string* path = new_d_string(256);
    if (path) {
      // This is the resolved path, because install_nvcrawler wrote it back to the configuration
      // before calling here.
      get_work_dir_nvcrawler_config(s, cfg);
      join_path(path, s->buf, "flatsite");
      // Only mode 0 removes the file left by an earlier crawl; the other modes keep what has
      // already been written.
      if (mode == 0 && is_regular_file(path->buf)) remove(path->buf);
      reset_writer_spec(spec);
      nvcrawler_filter_rule* r = get_rule_writer_spec(spec);
      set_type_nvcrawler_filter_rule(r, FILTER_RULE_REGEX);
      set_role_nvcrawler_filter_rule(r, FILTER_ROLE_RESTRICTED);
      set_string_nvcrawler_filter_rule(r, ".*");
      // The address has to be on the rule before the registry is asked for a handle, since the
      // spec holding this rule is all the registry gets.
      add_attribute_nvcrawler_filter_rule(r, "address", path->buf);
      set_deliver_type_writer_spec(spec, DELIVER_FILE);
      writer_handle* h = get_handle_writer_registry(c->writers, spec);
      if (!h || !add_rule_nvdoc_writer(c->writer, r, h))
        log_message_logger(c->log, LOG_FATAL, MOD_INSTALL, "Fail to specify default document write rule");
    }
    free_d_string(path);
  }
  free_writer_spec(spec);
}

}  // namespace

// Returns out's text, or null when path is null or the current directory cannot be read; out is
// not written in those cases. The current directory is read at each call, so the same relative
// path can resolve differently if the host changes it in between.
const char* resolve_path_nvcrawler(d_string* out, const char* path) {
  if (!path) return nullptr;
  // Both absolute forms are taken unchanged on every platform, so a path with a Windows form is
  // not joined to a POSIX directory.
  if (path[0] == '/' || is_absolute_windows_path(path)) {
    set_d_string(out, path);
    return out->buf;
  }
  d_string* cwd = new_d_string(256);
  const char* r = nullptr;
  if (cwd && get_cwd_utf8(cwd) && cwd->len) {
    // The first character of the current directory decides the style: with "/srv/crawl", the path
    // "work" becomes "/srv/crawl/work", while a directory that does not begin with a slash goes
    // through the Windows rules.
    r = cwd->buf[0] == '/' ? join_path(out, cwd->buf, path) : resolve_windows_path(out, cwd->buf, path);
  }
  free_d_string(cwd);
  return r;
}

uint64_t load_cookies_nvcrawler(nvcrawler* c, const char* path) {
  ptr_array* list = new_ptr_array(16);
  if (!list) return 0;
  const int32_t n = read_cookies_file_http(list, path);
  uint64_t added = 0;
  // A count of zero or below skips the loop, so a failed read adds nothing.
  for (int32_t i = 0; i < n; i++) {
    cookie_http* k = (cookie_http*)get_ptr_array(list, (uint64_t)i);
    if (k && add_cookie_jar_http(get_cookie_jar_http_manager(c->http), k)) added++;
    // The cookies read from the file are owned here and freed one by one after the add; free_array
    // below then disposes of the list.
    free_cookie_http(k);
  }
  free_array(list);
  return n > 0 ? (uint64_t)n : added;
}

// This and the next three fix the directory name of each store under the work directory. A resumed
// crawl finds its data by these names, so changing one would make it open an empty place.
int32_t get_urldb_work_dir_nvcrawler(nvcrawler* c, d_string* out, const char* work_dir) {
  return work_subdir(c, out, work_dir, "urldb", "get_urldb_work_dir_nvcrawler");
}
int32_t get_sitedb_work_dir_nvcrawler(nvcrawler* c, d_string* out, const char* work_dir) {
  return work_subdir(c, out, work_dir, "sitedb", "get_sitedb_work_dir_nvcrawler");
}
int32_t get_url_queue_work_dir_nvcrawler(nvcrawler* c, d_string* out, const char* work_dir) {
  return work_subdir(c, out, work_dir, "url_queue", "get_url_queue_work_dir_nvcrawler");
}
int32_t get_dup_detector_work_dir_nvcrawler(nvcrawler* c, d_string* out, const char* work_dir) {
  return work_subdir(c, out, work_dir, "dup_detector", "get_dup_detector_work_dir_nvcrawler");
}

// Returns 1 when the crawl is ready and 0 when it must not start. Two tests on mode are used: only
// mode 0 opens the stores as fresh, while every mode except 1 and 2 reads cookies, render scopes,
// substitutions, credentials, seeds and quotas from the configuration. The numbered steps depend
// on each other: the log needs the work directory, later steps need the log, and seeds come after
// the stores and rules.
int32_t install_nvcrawler(nvcrawler* c, int32_t mode) {
  nvcrawler_config* cfg = c->config;
  d_string* w = new_d_string(256);  // the work directory
  d_string* s = w ? new_d_string(256) : nullptr;
  d_string* t = s ? new_d_string(256) : nullptr;
  d_string* dir = t ? new_d_string(256) : nullptr;
  // The four strings are allocated in a chain, so a null dir covers a failure of any of them.
  if (!dir) {
    free_d_string(w);
    free_d_string(s);
    free_d_string(t);
    return 0;
  }
  int32_t ok = 0;
  // 1. The work directory.
  if (get_work_dir_nvcrawler_config(s, cfg) && s->len) {
    resolve_path_nvcrawler(w, s->buf);
  } else if (get_crawler_name_nvcrawler_config(s, cfg) && s->len) {
    // Without a configured directory, a crawler named "news" works in "work-news" under the
    // current directory; without a name as well, the directory is plain "work".
    set_printf_d_string(t, "work-%s", s->buf);
    resolve_path_nvcrawler(w, t->buf);
  } else {
    resolve_path_nvcrawler(w, "work");
  }
  // The resolved path is written back so that later readers of the configuration, such as
  // install_writers, get the same directory.
  set_work_dir_nvcrawler_config(cfg, w->buf);
  // An empty w means that resolving failed. The message goes to stderr because the log file is
  // opened only in the next step.
  if (!w->len || (!is_directory(w->buf) && (create_dirs_path_status(w->buf, WORK_DIR_MODE, 1) != 0 ||
                                            !is_directory(w->buf)))) {
    // The line stays for the operator; the start fails instead of ending the host.
    fprintf(stderr, "Unable to create work directory %s\n", w->buf);
    goto done;
  }
  {
    // 2. The log file and its sinks.
    const int32_t append = get_log_append_nvcrawler_config(cfg);
    if (get_log_file_nvcrawler_config(s, cfg) && s->len) {
      resolve_path_nvcrawler(t, s->buf);
    } else {
      // The default log lies inside the work directory, which therefore has to exist already, and
      // its path is also written back to the configuration.
      join_path(t, w->buf, "log");
      set_log_file_nvcrawler_config(cfg, t->buf, append);
    }
    int32_t level = get_log_level_nvcrawler_config(cfg);
    if (level < 0) level = 0;
    // Sinks are set from the configured level up to 5: level 3 covers 3, 4 and 5, and a negative
    // level was raised to 0 above.
    for (int32_t l = level; l <= 5; l++) {
      void* data = nullptr;
      // A level that already has a sink, for example one the host attached before the start, keeps
      // it; the file writer fills only the free ones.
      if (!get_sink_logger(&data, c->log, l)) set_sink_logger(c->log, l, write_line_logger, c->log);
    }
    // The last argument is true only for mode 0 with append off, so a resumed crawl passes false
    // whatever the append setting says.
    open_file_logger(c->log, t->buf, mode == 0 && !append);
  }
  // The administration service's token (the service stays closed without one).
  if (get_admin_port_nvcrawler_config(cfg) != -1) provide_admin_token_nvcrawler(c, w->buf);
  // 3. The character map.
  if (get_charset_map_bin_nvcrawler_config(s, cfg) && s->len) load_chmap_nvlink_normalizer(c->normalizer, s->buf);
  // 4. TLS libraries.
  get_openssl_dlls_nvcrawler_config(s, t, cfg);
  // Both library paths must be given; with just one of them nothing is loaded.
  if (s->len && t->len) load_openssl_dlls_http(s->buf, t->buf);
  // 5. MIME types.
  for (uint64_t i = 0, n = count_restricted_mimetypes_nvcrawler_config(cfg); i < n; i++)
    if (!add_restricted_mime_doc_filter(c->mime_filter, get_restricted_mimetype_nvcrawler_config(s, cfg, i)))
      log_message_logger(c->log, LOG_WARN, MOD_INSTALL, "Fail to add restricted mimetype %s", s->buf);
  for (uint64_t i = 0, n = count_excluded_mimetypes_nvcrawler_config(cfg); i < n; i++)
    if (!add_excluded_mime_doc_filter(c->mime_filter, get_excluded_mimetype_nvcrawler_config(s, cfg, i)))
      log_message_logger(c->log, LOG_WARN, MOD_INSTALL, "Fail to add excluded mimetype %s", s->buf);
  // 6. The HTTP client.
  install_http(c, mode, s, t);
  // 7-8. The stores.
  if (mode == 0) {
    // The sizes are passed on before the stores are opened below, and only for a new crawl.
    set_scale_urldb(c->urls, get_crawler_scale_nvcrawler_config(cfg));
    set_mode_dup_nvdoc_detector(c->dup_detector, (uint32_t)get_crawler_scale_nvcrawler_config(cfg));
  }
  {
    const int32_t fresh = mode == 0;
    // dir is reused for each store in turn. A directory that cannot be made or a store that does
    // not open ends the installation, since the crawl cannot run with part of its state.
    if (!get_urldb_work_dir_nvcrawler(c, dir, w->buf) || open_urldb(c->urls, dir->buf, fresh) != 0) goto done;
    if (!get_sitedb_work_dir_nvcrawler(c, dir, w->buf) || open_sitedb(c->sites, dir->buf, fresh) != 0) goto done;
    if (!get_url_queue_work_dir_nvcrawler(c, dir, w->buf) || open_url_queue(c->queue, dir->buf, fresh) != 0)
      goto done;
    if (!get_dup_detector_work_dir_nvcrawler(c, dir, w->buf) ||
        open_dup_nvdoc_detector(c->dup_detector, dir->buf, fresh) != 0)
      goto done;
  }
  {
    // 9. The prioritizer.
    set_default_cycle_url_prioritizer(c->prioritizer, get_default_revisit_cycle_nvcrawler_config(cfg));
    // The interval between connections serves as the default lower limit for the revisit cycle.
    set_default_min_cycle_url_prioritizer(c->prioritizer, get_interval_between_connections_nvcrawler_config(cfg));
    const uint64_t nr = count_revisit_rules_nvcrawler_config(cfg);
    nvcrawler_filter_rule* r = new_nvcrawler_filter_rule();
    for (uint64_t i = 0; r && i < nr; i++) {
      uint64_t cycle = 0, minimum = 0;
      int32_t fixed = 0;
      reset_nvcrawler_filter_rule(r);
      if (get_revisit_rule_nvcrawler_config(r, &cycle, &minimum, &fixed, cfg, i))
        add_rule_url_prioritizer(c->prioritizer, r, cycle, minimum, fixed);
    }
    free_nvcrawler_filter_rule(r);
    // The crawl counts as incremental when there is a default cycle or at least one revisit rule:
    // cycle 0 with two rules gives true, cycle 0 with none gives false. nr is the configured
    // number, not the number accepted.
    set_incremental_crawl_nvcrawler_config(cfg, get_default_revisit_cycle_nvcrawler_config(cfg) != 0 || nr != 0);
  }
  // 10. Render scopes.
  if (mode != 1 && mode != 2) {
    // One scope object is refilled for each entry and freed after the loop; if it cannot be
    // allocated, no render scope is installed.
    render_scope* scope = new_render_scope();
    for (uint64_t i = 0, n = count_render_scopes_nvcrawler_config(cfg); scope && i < n; i++)
      if (get_render_scope_nvcrawler_config(s, scope, cfg, i)) add_url_render_filter(c->render_filter, s->buf, scope);
    free_render_scope(scope);
  }
  // 11. Link filter rules from the lists.
  if (!install_link_filter_lists(c, s, t)) goto done;
  // 12. URL substitutions and credentials.
  if (mode != 1 && mode != 2) {
    for (uint64_t i = 0, n = count_url_substitutions_nvcrawler_config(cfg); i < n; i++) {
      get_url_substitution_source_nvcrawler_config(s, cfg, i);
      get_url_substitution_destination_nvcrawler_config(t, cfg, i);
      add_substitute_rule_nvlink_normalizer(c->normalizer, s->buf, t->buf);
    }
    d_string* pass = new_d_string(32);
    for (uint64_t i = 0, n = count_credentials_nvcrawler_config(cfg); pass && i < n; i++) {
      get_credential_site_nvcrawler_config(s, cfg, i);
      get_credential_user_nvcrawler_config(t, cfg, i);
      get_credential_password_nvcrawler_config(pass, cfg, i);
      // auth_callback later looks entries up by the form site_key builds, so the site has to be
      // given as "host" for a default port and "host:port" otherwise.
      add_credential_manager(c->credentials, s->buf, t->buf, pass->buf);
    }
    free_d_string(pass);
  }
  // The HTML extractor decodes named references through the process-wide
  // entity table. A host that never called the start-up slot would otherwise
  // crawl without it, and every "&amp;" in a link would vanish from its URL.
  if (!build_html_entity_table()) goto done;
  {
    // 13. Link filter rules.
    set_logger_link_filter(c->links, c->log);
    // This one rule object is refilled throughout steps 13 to 16. If it is null, the loops of all
    // four steps are skipped.
    nvcrawler_filter_rule* r = new_nvcrawler_filter_rule();
    for (uint64_t i = 0, n = count_link_filter_rules_nvcrawler_config(cfg); r && i < n; i++) {
      get_link_filter_rule_nvcrawler_config(r, cfg, i);
      add_rule_link_filter(c->links, r);
    }
    // 14. Link extractors.
    const int32_t script = get_parse_javascript_flash_nvcrawler_config(cfg);
    for (uint64_t i = 0, n = count_link_extractors_nvcrawler_config(cfg); r && i < n; i++) {
      int32_t kind = -1;
      reset_nvcrawler_filter_rule(r);
      if (!get_link_extractor_nvcrawler_config(r, &kind, cfg, i)) continue;
      // Kind 0 chooses the extractor by document type and gets the crawler as user pointer, kind 1
      // is added with a null extractor, and 3 and 4 are both feeds. Unknown kinds add nothing.
      switch (kind) {
        case 0: add_rule_nvlink_extractor(c->extractor, r, dispatch_extractor, c); break;
        case 1: add_rule_nvlink_extractor(c->extractor, r, nullptr, nullptr); break;
        // The flag travels inside the user pointer, and html_extractor casts it back, so no
        // storage has to outlive this function.
        case 2: add_rule_nvlink_extractor(c->extractor, r, html_extractor, (void*)(intptr_t)script); break;
        case 3:
        case 4: add_rule_nvlink_extractor(c->extractor, r, extract_feed_links, nullptr); break;
        case 5: add_rule_nvlink_extractor(c->extractor, r, extract_text_links, nullptr); break;
        default: break;
      }
    }
    // If no extractor rule was accepted, every document goes to the extractor for its type.
    if (r && c->extractor->count == 0) {
      reset_nvcrawler_filter_rule(r);
      set_type_nvcrawler_filter_rule(r, FILTER_RULE_REGEX);
      set_role_nvcrawler_filter_rule(r, FILTER_ROLE_RESTRICTED);
      set_string_nvcrawler_filter_rule(r, ".*");
      add_rule_nvlink_extractor(c->extractor, r, dispatch_extractor, c);
    }
    // 15. Link generator.
    link_rewrite_rule_list* list = new_link_rewrite_rule_list();
    for (uint64_t i = 0, n = count_link_generator_rules_nvcrawler_config(cfg); r && list && i < n; i++) {
      // Each call fills both the rule, which selects the pages, and the list, which holds the
      // rewrites; an entry that cannot be read is skipped without a log line.
      if (!get_link_generator_rule_nvcrawler_config(r, list, cfg, i)) continue;
      if (!add_rule_nvlink_generator(c->generator, r, list))
        log_message_logger(c->log, LOG_WARN, MOD, "Fail to add link generate rule of %s",
                           get_string_nvcrawler_filter_rule(r));
    }
    free_link_rewrite_rule_list(list);
    // 16. Document filter.
    for (uint64_t i = 0, n = count_document_filter_rules_nvcrawler_config(cfg); r && i < n; i++) {
      get_document_filter_rule_nvcrawler_config(r, cfg, i);
      if (!add_rule_nvdoc_filter(c->doc_filter, r))
        log_message_logger(c->log, LOG_WARN, MOD_INSTALL, "Fail to install document filter: %s",
                           get_string_nvcrawler_filter_rule(r));
    }
    free_nvcrawler_filter_rule(r);
  }
  // 17-20. Link deliverer, duplicate rule, pipeline, document writer.
  install_writers(c, mode, s);
  // Set before the last step on purpose of order: nothing in the seeds and quotas below can turn
  // the start into a failure.
  ok = 1;
  // 21. Seeds and site quotas on a new crawl.
  if (mode != 1 && mode != 2) {
    for (uint64_t i = 0, n = count_seed_urls_nvcrawler_config(cfg); i < n; i++)
      add_seed_nvcrawler(c, (int64_t)i, get_seed_url_nvcrawler_config(s, cfg, i), 1);
    // The lookup runs after the seeds have been added. A site that is not in the store by then
    // gets a warning and no quota.
    for (uint64_t i = 0, n = count_quota_sites_nvcrawler_config(cfg); i < n; i++) {
      uint64_t files = 0, mbytes = 0;
      get_quota_site_nvcrawler_config(s, &files, &mbytes, cfg, i);
      const int64_t site = find_sitedb(c->sites, s->buf);
      if (site < 0)
        log_message_logger(c->log, LOG_WARN, MOD_INSTALL, "Fail to set quota to site %s", s->buf);
      else
        set_quotas_sitedb(c->sites, (uint64_t)site, (int64_t)files, (int64_t)mbytes);
    }
  }
// Success and failure both end here. Every jump to this label happens before ok is set, so it
// returns 0.
done:
  free_d_string(w);
  free_d_string(s);
  free_d_string(t);
  free_d_string(dir);
  return ok;
}
