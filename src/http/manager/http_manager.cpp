// The HTTP manager: shared client state and its request loops.
#include "http/manager/http_manager.h"

#include <stdarg.h>
#include <string.h>

#include "containers/pool/scratch_pool.h"
#include "http/auth/auth_http.h"
#include "http/cookie/cookie_http.h"
#include "http/download/download_http.h"
#include "http/header/header_http.h"
#include "http/request/request_http.h"
#include "http/request/response_http.h"
#include "http/settings/http_settings.h"
#include "http/tls/tls_http.h"
#include "http/url/http_text.h"
#include "http/url/target_http.h"
#include "http/url/url_http.h"
#include "memory/mem/mem.h"
#include "net/sockets/skt.h"
#include "base/dstring/d_string.h"
#include "base/dstring/d_string_io.h"
#include "base/dstrings/d_strings.h"
#include "base/error/error.h"
#include "base/logger/logger.h"
#include "base/shared/shared_bodies.h"
#include "base/stream/stream.h"
#include "threads/thread/thread.h"

using namespace http_text;

namespace {

// Runs HTTP requests for a manager that holds the cookies, stored authorizations, proxy, settings
// and callbacks they share. A caller first lets prepare_headers_http_manager fill the request from
// that state, then calls the function for its method, which ends in run_loop. The loop connects,
// sends and reads, then decides from the status whether to finish, answer a challenge, follow a
// redirect or retry after a pause. Its working data sits in a loop_state that the helpers change
// between passes. The manager can also be written to a stream and read back, without its
// callbacks.
uint32_t micros(uint64_t seconds) {
  uint64_t us = seconds * 1000000u;
  // The result must fit 32 bits, so 4000 seconds and more give 4000000000, while 30 gives
  // 30000000. The product may wrap for huge inputs, but it is not used then.
  return seconds >= 4000 ? 4000000000u : (uint32_t)us;
}

// Logs one line at INFO under "HTTP_MANAGER"; nothing without a logger.
__attribute__((format(printf, 2, 3))) void note(http_manager* m, const char* format, ...) {
  if (!m->log) return;
  va_list args;
  va_start(args, format);
  // The line is formatted here and handed on through "%s", so a percent sign inside a URL is not
  // read as a format a second time.
  d_string* line = new_vprintf_d_string(format, args);
  va_end(args);
  if (!line) return;
  log_message_logger(m->log, LOG_INFO, "HTTP_MANAGER", "%s", line->buf);
  free_d_string(line);
}

// The URL text without "user:password@" into out; its text.
const char* shown_text(d_string* out, const char* text) {
  // The result points into out, so it holds only until out is next changed; two texts in one log
  // line need two buffers.
  if (!put(out, text)) return "";
  char* start = strstr(out->buf, "://");
  start = start ? start + 3 : out->buf;
  // The search for '@' ends where the authority does, at the first '/', '?' or '#', so an '@' in a
  // path or query stays.
  size_t authority = strcspn(start, "/?#");
  char* at = nullptr;
  for (size_t i = 0; i < authority; i++)
    if (start[i] == '@') at = start + i;
  if (at) {
    memmove(start, at + 1, strlen(at + 1) + 1);
    set_len_d_string(out, strlen(out->buf));
  }
  return out->buf;
}

// Serves only to decide whether a port must appear in an origin key. Plain http falls under the
// default case with 80.
int32_t default_port(int32_t url_scheme) {
  switch (url_scheme) {
    case URL_SCHEME_HTTPS: return 443;
    case URL_SCHEME_FTP: return 21;
    case URL_SCHEME_FTPS: return 990;
    default: return 80;
  }
}

// The key final authorizations are kept under: host, ":port" when not the default.
const char* origin_key(d_string* out, url_http* url) {
  empty(out);
  const char* host = get_host_url_http(url);
  int32_t port = get_port_url_http(url);
  if (!put(out, host)) return out->buf;
  // For https, port 443 gives "h" and port 8443 gives "h:8443". If the port cannot be added the
  // key is emptied, since a bare host would name the default port's entry.
  if (port > 0 && port != default_port(get_scheme_url_http(url)) && !append_printf_d_string(out, ":%d", port))
    empty(out);
  return out->buf;
}

// Builds the key as origin_key does, with 80 as the port left out. Both kinds of key are looked up
// in the same auth_jar.
const char* proxy_key(d_string* out, http_manager* m) {
  empty(out);
  if (!put(out, m->proxy_host->buf, m->proxy_host->len)) return out->buf;
  if (m->proxy_port != 80 && !append_printf_d_string(out, ":%d", m->proxy_port)) empty(out);
  return out->buf;
}

// Scheme, port and host must all agree; only the host is compared without case. follow_redirect
// uses this to decide whether the server's authentication state may be carried along.
bool same_origin(url_http* a, url_http* b) {
  return get_scheme_url_http(a) == get_scheme_url_http(b) && get_port_url_http(a) == get_port_url_http(b) &&
         equal_ci(get_host_url_http(a), get_host_url_http(b));
}

// Tells whether the value just made may be stored for later requests. It looks at the state the
// scheme has after make_authorization_http, so it must be called after that.
bool is_final(auth_scheme_http* s) {
  return ((s->kind == AUTH_BASIC || s->kind == AUTH_DIGEST) && s->state == 2) || (s->kind == AUTH_NTLM && s->state == 4);
}

// The header's whole value must be "keep-alive": a response without a Connection field counts as
// closing, whatever its HTTP version.
bool keeps_alive(response_http* resp, channel_http* ch) {
  const char* c = find_field_header_http(resp->header, "Connection");
  return c && equal_ci(c, "keep-alive") && ch && !ch->no_reuse;
}

// 304 is left out on purpose of the list: run_loop has already taken it as a success.
bool is_redirect(int32_t status) {
  return status == 300 || status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Everything one run_loop call works with. The manager, request, response and pool belong to the
// caller; the rest is made during the loop and released at its end, on success and failure alike.
struct loop_state {
  http_manager* m;
  request_http* req;
  response_http* resp;
  scratch_pool* pool;
  // The URL now being fetched; follow_redirect frees it and puts the next one in its place.
  url_http* current;
  tls_connection_http* tls;
  channel_http* ch;
  // The socket, or -1 for none, because 0 is a valid descriptor.
  int32_t sock;
  // Authentication state towards the server, kept over several passes because a scheme may need
  // more than one round. The proxy has its own below.
  auth_scheme_http* www;
  auth_scheme_http* proxy;
  // Scratch text for Cookie and authorization values in turn; each use overwrites the last, so a
  // value is copied into a header first.
  d_string* value;
  d_string* key;
  d_string* shown;
  d_string* shown2;
  d_strings* challenges;
  uint32_t failure;  // HTTP_FAILURE_* of the last attempt
};

// The schemes the loop fetches: http and https, and ftp or ftps through an
// http proxy (which speaks FTP for the client).
bool speaks(const char* scheme, bool through_proxy) {
  return !strcmp(scheme, "http") || !strcmp(scheme, "https") ||
         (through_proxy && (!strcmp(scheme, "ftp") || !strcmp(scheme, "ftps")));
}

// Closes the channel before the socket it runs on, then marks both as gone so that a repeated call
// does not close a descriptor twice. The TLS object stays for the next connection.
void disconnect(loop_state* s) {
  close_channel_http(s->req, s->resp, s->ch);
  s->ch = nullptr;
  if (s->sock >= 0) skt_close(s->sock);
  s->sock = -1;
}

// Answers a 401 (proxy false) or 407 challenge: true when a value was set.
bool answer_challenge(loop_state* s, bool proxy) {
  http_manager* m = s->m;
  auth_scheme_http** state = proxy ? &s->proxy : &s->www;
  auth_callback_http callback = proxy ? m->proxy_auth : m->auth;
  void* user = proxy ? m->proxy_auth_user : m->auth_user;
  // The table is reused over the passes, so challenges from an earlier response must go first.
  clear_d_strings(s->challenges);
  int32_t n = get_all_fields_header_http(s->resp->header, proxy ? "Proxy-Authenticate" : "WWW-Authenticate",
                                         s->challenges);
  for (int32_t i = 0; i < n; i++) {
    const char* challenge = get_d_strings(nullptr, s->challenges, (uint32_t)i);
    // An existing scheme is kept so that its state moves on from round to round. Only a missing or
    // unsupported one is replaced, which lets a later challenge in the same response take over
    // from an unsupported one.
    if (!*state || is_unsupported_auth_scheme_http(*state)) {
      free_auth_scheme_http(*state);
      *state = parse_challenge_http(challenge);
      if (!*state) return false;
      // The callback is asked once per new scheme object and has the chance to fill in the user; a
      // further round with the same scheme does not ask again.
      if (callback) callback(s->req, *state, user);
    }
    auth_scheme_http* scheme = *state;
    // Without a user name, or when no value can be made, the next challenge is tried; false is
    // returned once none is left.
    if (!scheme->user->len || !make_authorization_http(s->value, scheme, s->current, challenge, s->pool)) continue;
    set_field_header_http(s->req->header, proxy ? "Proxy-Authorization" : "Authorization", s->value->buf);
    // Only a finished server authorization is stored, so a value from the middle of an exchange is
    // never offered to a later request. Proxy values are not stored here.
    if (!proxy && is_final(scheme))
      set_authorization_jar_http(m->auth_jar, origin_key(s->key, s->current), s->value->buf);
    return true;
  }
  return false;
}

// Applies a redirect: false when the loop stops (no Location, a scheme the
// client does not speak, no memory).
bool follow_redirect(loop_state* s, d_string* end_host, int32_t* end_port) {
  http_manager* m = s->m;
  request_http* req = s->req;
  // The connection is dropped even when the target is the same host, so the next pass always opens
  // a new one.
  disconnect(s);
  // Made now because s->current is freed before the log line at the end. It uses shown2, as that
  // same line fills shown with the new address.
  const char* previous = shown_text(s->shown2, get_text_url_http(nullptr, s->current));
  const char* location = find_field_header_http(s->resp->header, "Location");
  if (!location) return false;
  // A Location with a scheme is an absolute reference, never a path: one the
  // client does not speak ends the loop, named.
  while (*location == ' ' || *location == '\t') location++;
  char scheme[32];
  if (scheme_name_http(location, scheme, sizeof scheme) && !speaks(scheme, m->proxy_host->len > 0)) {
    report_unsupported_scheme_http(location);
    note(m, "Redirect to unsupported scheme %s from %s", scheme, previous);
    return false;
  }
  d_string* next_text = take_text(s->pool);
  if (!next_text) return false;
  // A relative Location is resolved against the page that sent it, so s->current must still be the
  // old URL here.
  resolve_link_url_http(next_text, s->current, location);
  url_http* next = new_url_from_text_http(next_text->buf);
  if (!next) {
    give_text(s->pool, next_text);
    return false;
  }
  set_url_request_http(req, next_text->buf);
  // 303 asks for a GET of the new place; so do 301 and 302 after a POST, as
  // every client does. 307 and 308 repeat the request as it was.
  int32_t status = s->resp->status;
  int32_t method = get_method_request_http(req);
  if ((status == 303 && method != HTTP_HEAD && method != HTTP_GET) ||
      ((status == 301 || status == 302) && method == HTTP_POST)) {
    set_method_request_http(req, HTTP_GET);
    // A GET carries no body, so the length and the Content-Type that described the old body go
    // together.
    req->body_length = 0;
    remove_field_header_http(req->header, "Content-Type");
  }
  // The Cookie field is rewritten in either case: without cookies for the new address it is set
  // empty, or the previous site's cookies would go along.
  if (make_cookie_header_http(s->value, m->cookie_jar, next_text->buf))
    set_field_header_http(req->header, "Cookie", s->value->buf);
  else
    set_field_header_http(req->header, "Cookie", "");
  // Credentials go only where they were given: the value kept for the new
  // origin, never the previous one, and nothing from https down to http.
  bool downgrade = get_scheme_url_http(s->current) == URL_SCHEME_HTTPS && get_scheme_url_http(next) == URL_SCHEME_HTTP;
  // Origin keys hold no scheme, so http and https on their default ports share one entry. That is
  // why the step down from https needs its own test.
  if (!downgrade && get_authorization_jar_http(s->value, m->auth_jar, origin_key(s->key, next)))
    set_field_header_http(req->header, "Authorization", s->value->buf);
  else
    remove_field_header_http(req->header, "Authorization");
  // The state belongs to the origin whose challenge it answers. Dropping it makes a 401 from the
  // new origin start afresh and ask the callback; the proxy's state stays, as the proxy is the
  // same.
  if (!same_origin(s->current, next)) {
    free_auth_scheme_http(s->www);
    s->www = nullptr;
  }
  if (m->proxy_host->len && get_authorization_jar_http(s->value, m->auth_jar, proxy_key(s->key, m)))
    set_field_header_http(req->header, "Proxy-Authorization", s->value->buf);
  // Freed only now, after the link resolution and the origin comparisons that read it.
  free_url_http(s->current);
  s->current = next;
  // Through a proxy the socket still leads to the proxy, so the connection target changes only
  // without one.
  if (!m->proxy_host->len) {
    put(end_host, get_host_url_http(next));
    *end_port = get_port_url_http(next);
  }
  note(m, "Redirect to %s from %s", shown_text(s->shown, next_text->buf), previous);
  give_text(s->pool, next_text);
  return true;
}

// Runs one request to its end and returns 1 only for a 2xx status or 304. Otherwise it returns 0
// with the reason in resp->status: 400 for a request or response refused here or a failed connect,
// 504 for a failed channel or exchange, or else what the server sent.
int32_t run_loop(http_manager* m, request_http* req, response_http* resp, int32_t method, scratch_pool* pool) {
  set_method_request_http(req, method);
  loop_state s = {};
  s.m = m, s.req = req, s.resp = resp, s.pool = pool, s.sock = -1;
  s.value = take_text(pool);
  s.key = take_text(pool);
  s.shown = take_text(pool);
  s.shown2 = take_text(pool);
  d_string* end_host = take_text(pool);
  s.challenges = pool ? take_string_table_scratch_pool(pool) : new_d_strings(4);
  int32_t result = 0;
  // The order matters: the target is written into s.value first, and the URL is then parsed from
  // that text. The chain stops at the first missing piece, and the request then fails with 400.
  bool ready = s.value && s.key && s.shown && s.shown2 && end_host && s.challenges &&
               write_url_target_http(s.value, req->target) && (s.current = new_url_from_text_http(s.value->buf));
  // A request URL names its scheme as "scheme://" ("host:port/path" is no scheme).
  char scheme[32];
  const char* asked = get_raw_text_url_http(req->url);
  if (ready && scheme_name_http(asked, scheme, sizeof scheme) && !strncmp(asked + strlen(scheme), "://", 3) &&
      !speaks(scheme, m->proxy_host->len > 0)) {
    report_unsupported_scheme_http(asked);
    resp->status = 400;
  } else if (!ready) {
    resp->status = 400;
  } else {
    uint32_t timeout = get_timeout_request_http(req);
    set_cookie_callback_response_http(resp, store_cookie_callback_http, m);
    bool through_proxy = m->proxy_host->len > 0;
    int32_t end_port;
    if (through_proxy) {
      put(end_host, m->proxy_host->buf, m->proxy_host->len);
      end_port = m->proxy_port;
    } else {
      put(end_host, get_host_url_http(s.current));
      end_port = get_port_url_http(s.current);
    }
    http_settings* set = m->settings;
    // Retries and redirect hops are counted apart, so a long chain of redirects uses up none of
    // the retries.
    for (uint64_t attempts = 0, redirects = 0;;) {
      clear_response_http(resp);
      s.failure = HTTP_FAILURE_NONE;
      // A socket kept from the previous pass is used again only while it is still connected;
      // otherwise both it and its channel are replaced.
      if (s.sock < 0 || skt_is_connected(s.sock) == 0) {
        disconnect(&s);
        s.sock = skt_open_with_timeout(end_host->buf, end_port, micros(timeout));
        if (s.sock < 0) {
          s.sock = -1;
          note(m, "Fail to connect server %s:%d", end_host->buf, end_port);
          resp->status = 400;
          break;
        }
        // A TLS session object only once a target needs one: most exchanges are
        // plain HTTP, and making one costs more than the rest of a request.
        if (!s.tls && (req->target->scheme == TARGET_HTTPS || req->target->scheme == TARGET_FTPS))
          s.tls = new_tls_connection_http();
        s.ch = open_channel_http(req, resp, s.tls, through_proxy ? 1 : 0, s.sock);
        if (!s.ch) {
          note(m, "Fail to connect server %s:%d", get_host_url_http(s.current), get_port_url_http(s.current));
          resp->status = 504;
          break;
        }
      }
      if (m->start) m->start(req, m->start_user);
      // Stays true until the body has been read whole, so a failure at an earlier step leads to
      // the disconnect below.
      bool failed = true;
      if (!send_request_channel_http(req, resp, s.ch)) {
        note(m, "Fail to send request to server %s:%d", get_host_url_http(s.current), get_port_url_http(s.current));
        resp->status = 504;
        // Copied now, because disconnect gives up the channel before the loop reports the failure.
        s.failure = s.ch->failure;
      } else if (!read_header_channel_http(req, resp, s.ch)) {
        note(m, "Fail to read response from server %s:%d", get_host_url_http(s.current), get_port_url_http(s.current));
        resp->status = 504;
        s.failure = s.ch->failure;
      } else {
        uint64_t max = set->max_data_size;
        bool announced = has_field_header_http(resp->header, "Content-Length");
        uint64_t length = announced ? get_content_length_header_http(resp->header) : 0;
        // An announced length over the limit ends the request before any body is read. A limit of
        // 0 switches this test off.
        if (max && length > max) {
          note(m, "The size of file is too large: %lu", (unsigned long)length);
          resp->status = 400;
          break;
        }
        if (m->filter && !m->filter(req, resp, m->filter_user)) {
          note(m, "response body is skipped due to filtering rules");
          resp->status = 400;
          break;
        }
        uint64_t got = 0;
        // The limit is applied again while reading, since a response may announce no length. A
        // negative result means too large, 0 a failed read, anything else a complete body.
        int32_t r = read_body_limited_channel_http(req, resp, s.ch, max, &got);
        if (r < 0) {
          note(m, "The size of file is too large: %lu", (unsigned long)got);
          resp->status = 400;
          break;
        }
        if (r == 0) {
          note(m, "Fail to read response from server %s:%d", get_host_url_http(s.current), get_port_url_http(s.current));
          resp->status = 504;
          s.failure = s.ch->failure;
        } else {
          failed = false;
        }
      }
      // A connection is kept only when the server said so and the exchange ended cleanly.
      if (failed || !keeps_alive(resp, s.ch)) disconnect(&s);
      // Called for each exchange that gets this far, failed ones included. The breaks above for
      // size and filter leave the loop first, so a start call is not always followed by an end
      // call.
      if (m->end) m->end(req, resp, m->end_user);

      int32_t status = resp->status;
      if ((status >= 200 && status <= 299) || status == 304) {
        result = 1;
        break;
      }
      if (status == 401 || status == 407) {
        bool proxy = status == 407;
        // With neither a scheme from an earlier round nor a callback to supply a user, there is
        // nothing to answer with, and the 401 or 407 becomes the result.
        if (!(proxy ? s.proxy : s.www) && !(proxy ? m->proxy_auth : m->auth)) break;
        if (answer_challenge(&s, proxy) && attempts <= set->retries) continue;
        break;
      }
      // A redirect is no failure: it is followed at once, without counting as
      // a retry, up to MAX_REDIRECTS hops.
      if (is_redirect(status)) {
        if (set->disallow_redirect) break;
        if (redirects >= HTTP_MAX_REDIRECTS) {
          REPORT_ERROR(ERR_WARNING, "Redirect loop: more than %u redirects, the last from %s",
                       (unsigned)HTTP_MAX_REDIRECTS, shown_text(s.shown, get_text_url_http(nullptr, s.current)));
          break;
        }
        if (!follow_redirect(&s, end_host, &end_port)) break;
        redirects++;
        continue;
      }
      attempts++;
      // These statuses would not change on a repeat, so they end the loop; others such as 500, 503
      // or 504 are tried again. With retries at 2 the third failure makes attempts 3 and stops, so
      // there are three tries in all.
      if ((status >= 400 && status <= 499) || status == 502 || status == 505 || attempts > set->retries) break;
      note(m, "Retry http request to %s after %d secs", shown_text(s.shown, get_text_url_http(nullptr, s.current)),
           (int)set->retry_delay);
      uint64_t ms = set->retry_delay * 1000;
      // The sleep takes a signed 32-bit count, so a longer delay is cut to the largest value it
      // can hold.
      sleep_milliseconds(ms > INT32_MAX ? INT32_MAX : (int32_t)ms);
    }
    // A loop that ends on a failed exchange says why, once.
    if (!result && resp->status == 504 && s.failure != HTTP_FAILURE_NONE)
      report_failure_http(s.failure, get_host_url_http(s.current), get_port_url_http(s.current));
  }
  disconnect(&s);
  free_auth_scheme_http(s.www);
  free_auth_scheme_http(s.proxy);
  free_tls_connection_http(s.tls);
  free_url_http(s.current);
  // The text may hold an authorization, so it is overwritten before the buffer goes back for
  // others to use.
  if (s.value) memset(s.value->buf, 0, s.value->len);
  give_text(pool, s.value);
  give_text(pool, s.key);
  give_text(pool, s.shown);
  give_text(pool, s.shown2);
  give_text(pool, end_host);
  if (s.challenges) {
    // The table goes back the way it came: to the pool if there was one, otherwise it is freed.
    if (pool)
      recycle_string_table_scratch_pool(pool, s.challenges);
    else
      free_d_strings(s.challenges, 0);
  }
  return result;
}

}  // namespace

http_manager* new_http_manager(void) {
  // Zeroed memory leaves the callbacks unset and the members null until made, so a half-built
  // manager can be handed to free_http_manager.
  http_manager* m = (http_manager*)alloc_zeroed_mem(sizeof(http_manager));
  if (!m) return nullptr;
  m->cookie_jar = new_cookie_jar_http();
  m->auth_jar = new_authorization_jar_http();
  m->proxy_host = new_d_string(32);
  m->settings = new_http_settings();
  if (!m->cookie_jar || !m->auth_jar || !m->proxy_host || !m->settings) {
    free_http_manager(m);
    return nullptr;
  }
  return m;
}

// Frees the four objects the manager owns. The user pointers given with the callbacks remain the
// caller's.
void free_http_manager(http_manager* m) {
  if (!m) return;
  free_cookie_jar_http(m->cookie_jar);
  free_authorization_jar_http(m->auth_jar);
  free_d_string(m->proxy_host);
  free_http_settings(m->settings);
  free_mem(m);
}

// The manager takes over the jar and frees its old one. Passing the current jar changes nothing;
// without that test it would be freed and then kept.
void set_cookie_jar_http_manager(http_manager* m, cookie_jar_http* jar) {
  if (jar == m->cookie_jar) return;
  free_cookie_jar_http(m->cookie_jar);
  m->cookie_jar = jar;
}

// Ownership passes to the manager as with the cookie jar, so pointers obtained earlier from the
// settings getter become invalid.
void set_settings_http_manager(http_manager* m, http_settings* settings) {
  if (settings == m->settings) return;
  free_http_settings(m->settings);
  m->settings = settings;
}

// A non-empty host is what switches the proxy on: the code tests its length everywhere, not the
// port.
void set_proxy_http_manager(http_manager* m, const char* host, int32_t port) {
  put(m->proxy_host, host);
  m->proxy_port = port;
}

// Passing a null function removes the callback; new challenges are then answered only if a scheme
// is already under way.
void set_auth_callback_http_manager(http_manager* m, auth_callback_http fn, void* user) {
  m->auth = fn, m->auth_user = user;
}
void set_proxy_auth_callback_http_manager(http_manager* m, auth_callback_http fn, void* user) {
  m->proxy_auth = fn, m->proxy_auth_user = user;
}
void set_start_callback_http_manager(http_manager* m, start_callback_http fn, void* user) {
  m->start = fn, m->start_user = user;
}
void set_end_callback_http_manager(http_manager* m, end_callback_http fn, void* user) { m->end = fn, m->end_user = user; }
// The filter runs once the headers are in and before the body is read; returning 0 ends the
// request with status 400.
void set_filter_callback_http_manager(http_manager* m, filter_callback_http fn, void* user) {
  m->filter = fn, m->filter_user = user;
}
// The manager keeps ownership of what this returns, so the caller must not free it.
cookie_jar_http* get_cookie_jar_http_manager(http_manager* m) { return m->cookie_jar; }
http_settings* get_settings_http_manager(http_manager* m) { return m->settings; }
int32_t get_proxy_port_http_manager(http_manager* m) { return m->proxy_port; }

// Clears the request before filling it, so headers a caller wants to add must be set after this
// call. It returns 1 in every case, even when the scratch texts cannot be had and cookies and
// authorizations are left out.
int32_t prepare_headers_http_manager(request_http* req, http_manager* m, const char* url_text, scratch_pool* pool) {
  clear_request_http(req);
  set_url_request_http(req, url_text ? url_text : "");
  header_http* h = req->header;
  set_field_header_http(h, "Accept", "*/*");
  set_field_header_http(h, "Proxy-Connection", "Keep-Alive");
  set_field_header_http(h, "Connection", "Keep-Alive");
  const char* agent = get_user_agent_http_settings(m->settings);
  if (agent) set_field_header_http(h, "User-Agent", agent);
  d_string* value = take_text(pool);
  d_string* key = take_text(pool);
  if (value && key) {
    if (make_cookie_header_http(value, m->cookie_jar, url_text)) set_field_header_http(h, "Cookie", value->buf);
    if (get_authorization_jar_http(value, m->auth_jar, origin_key(key, req->url)))
      set_field_header_http(h, "Authorization", value->buf);
    if (m->proxy_host->len && get_authorization_jar_http(value, m->auth_jar, proxy_key(key, m)))
      set_field_header_http(h, "Proxy-Authorization", value->buf);
    memset(value->buf, 0, value->len);
  }
  give_text(pool, value);
  give_text(pool, key);
  // A proxy has to learn the final host from the request itself, so the full URL is sent.
  if (m->proxy_host->len) set_absolute_request_http(req, 1);
  uint64_t t = get_timeout_http_settings(m->settings);
  // Clamped instead of cast alone: 4294967296 would otherwise turn into 0.
  set_timeout_request_http(req, t > UINT32_MAX ? UINT32_MAX : (uint32_t)t);
  t = get_transfer_timeout_http_settings(m->settings);
  set_transfer_timeout_request_http(req, t > UINT32_MAX ? UINT32_MAX : (uint32_t)t);
  return 1;
}

int32_t delete_url_http_manager(http_manager* m, request_http* req, response_http* resp, scratch_pool* pool) {
  return run_loop(m, req, resp, HTTP_DELETE, pool);
}
int32_t get_url_http_manager(http_manager* m, request_http* req, response_http* resp, scratch_pool* pool) {
  return run_loop(m, req, resp, HTTP_GET, pool);
}
int32_t head_url_http_manager(http_manager* m, request_http* req, response_http* resp, scratch_pool* pool) {
  return run_loop(m, req, resp, HTTP_HEAD, pool);
}
namespace {
// A body that could not be copied (the memory layer said why) is never sent:
// the request fails as one that could not be prepared.
int32_t refuse_body(response_http* resp) {
  // The response may be null here; the caller then has only the 0 result to go by.
  if (resp) resp->status = 400;
  return 0;
}
}  // namespace

int32_t post_url_http_manager(http_manager* m, request_http* req, response_http* resp, const void* body,
                              uint32_t length, scratch_pool* pool) {
  set_method_request_http(req, HTTP_POST);
  // The body is set before the loop starts, because a retry or a 307 or 308 redirect sends the
  // same request again.
  if (!set_body_request_http(req, body, length)) return refuse_body(resp);
  return run_loop(m, req, resp, HTTP_POST, pool);
}
int32_t put_url_http_manager(http_manager* m, request_http* req, response_http* resp, const void* body,
                             uint32_t length, scratch_pool* pool) {
  set_method_request_http(req, HTTP_PUT);
  if (!set_body_request_http(req, body, length)) return refuse_body(resp);
  return run_loop(m, req, resp, HTTP_PUT, pool);
}

// The order of the five parts is the file format: read_http_manager must take them in exactly this
// order. Callbacks are not written.
void write_http_manager(http_manager* m, FILE* f) {
  write_cookie_jar_http(m->cookie_jar, f);
  write_compact_d_string(f, m->proxy_host, 0);
  write_uint32_stream(f, (uint32_t)m->proxy_port);
  write_http_settings(m->settings, f);
  write_authorization_jar_http(m->auth_jar, f);
}

http_manager* read_http_manager(FILE* f) {
  http_manager* m = (http_manager*)alloc_zeroed_mem(sizeof(http_manager));
  if (!m) return nullptr;
  uint32_t port = 0;
  // The chain stops at the first part that cannot be read. Later members are still null from the
  // zeroed allocation, so the failure path can free the manager as it stands.
  bool ok = (m->cookie_jar = read_cookie_jar_http(f)) && (m->proxy_host = read_d_string(f)) &&
            read_uint32_checked_stream(f, &port) && (m->settings = read_http_settings(f)) &&
            (m->auth_jar = read_authorization_jar_http(f));
  if (!ok) {
    free_http_manager(m);
    return nullptr;
  }
  // The host is used as a C text: it ends at its first NUL, or where its length says.
  uint64_t len = strnlen(m->proxy_host->buf, m->proxy_host->len);
  m->proxy_host->buf[len] = 0;
  set_len_d_string(m->proxy_host, len);
  m->proxy_port = (int32_t)port;
  return m;
}

// Prints a readable listing, unlike write_http_manager, and cannot be read back. Callbacks appear
// only as 1 or 0 for set or not.
void dump_http_manager(http_manager* m, FILE* f) {
  fputs("************ HTTP MANAGER ************\n", f);
  fprintf(f, "proxy=%s:%d\n", m->proxy_host->buf, m->proxy_port);
  dump_cookie_jar_http(m->cookie_jar, f);
  dump_http_settings(m->settings, f);
  dump_authorization_jar_http(m->auth_jar, f);
  fprintf(f, "require authentication callback = %d\n", m->auth ? 1 : 0);
  fprintf(f, "require proxy authentication callback = %d\n", m->proxy_auth ? 1 : 0);
  fprintf(f, "request start callback = %d\n", m->start ? 1 : 0);
  fprintf(f, "request end callback = %d\n", m->end ? 1 : 0);
  fputs("************ HTTP MANAGER ************\n", f);
}
