// The cookie jar.
#include <string.h>
#include <time.h>

#include "http/cookie/cookie_http.h"
#include "http/url/http_text.h"
#include "http/url/url_http.h"
#include "memory/mem/mem.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/stream/stream.h"
#include "threads/sync/rw_lock.h"

using namespace http_text;

namespace {

// The index is not checked and no lock is taken here: callers hold jar->lock and keep i below
// jar->count.
cookie_http* at(cookie_jar_http* jar, uint64_t i) { return (cookie_http*)jar->cookies->items[i]; }

// The result points into s, nothing is copied, and n gets the length that goes with it.
// ".example.com" (12) gives "example.com" and 11; only one leading dot is dropped.
const char* without_dot(const d_string* s, uint64_t* n) {
  *n = s->len;
  if (s->len && s->buf[0] == '.') {
    *n = s->len - 1;
    return s->buf + 1;
  }
  return s->buf;
}

// Lengths are compared first, so memcmp never reads past the shorter text. Case matters.
bool same_text(const d_string* a, const d_string* b) { return a->len == b->len && memcmp(a->buf, b->buf, a->len) == 0; }

// Two cookies are the same when domain (less a leading dot), path and name agree; value, expiry
// and secure flag play no part. So ".a.com" and "a.com" with equal path and name share one place
// in the jar.
bool same_cookie(cookie_http* a, cookie_http* b) {
  uint64_t na, nb;
  const char* da = without_dot(a->domain, &na);
  const char* db = without_dot(b->domain, &nb);
  return na == nb && memcmp(da, db, na) == 0 && same_text(a->path, b->path) && same_text(a->name, b->name);
}

// Leaves the array itself in place for reuse and calls no callback. The caller holds the write
// lock.
void free_all(cookie_jar_http* jar) {
  for (uint64_t i = 0; i < jar->count; i++) {
    free_cookie_http(at(jar, i));
    jar->cookies->items[i] = nullptr;
  }
  jar->count = 0;
}

// Stores c (owned from now on) in the jar: 1, or 0 when no memory.
int32_t store(cookie_jar_http* jar, cookie_http* c) {
  for (uint64_t i = 0; i < jar->count; i++) {
    if (same_cookie(at(jar, i), c)) {
      // The new cookie takes the old one's slot, so the count and the order in the header stay the
      // same.
      free_cookie_http(at(jar, i));
      jar->cookies->items[i] = c;
      return 1;
    }
  }
  // Array indexes are 32-bit, so the count is bounded before the cast. On 0 the jar has not kept
  // c, and add_cookie_jar_http frees it.
  if (jar->count >= UINT32_MAX - 1 || !set_ptr_array(jar->cookies, (uint32_t)jar->count, c)) return 0;
  jar->count++;
  return 1;
}

}  // namespace

cookie_jar_http* new_cookie_jar_http(void) {
  cookie_jar_http* jar = (cookie_jar_http*)alloc_zeroed_mem(sizeof(cookie_jar_http));
  if (!jar) return nullptr;
  jar->cookies = new_ptr_array(10);
  jar->lock = new_rw_lock();
  // Either allocation may have failed alone; whatever was made is released, so the caller gets a
  // complete jar or null.
  if (!jar->cookies || !jar->lock) {
    free_array(jar->cookies);
    if (jar->lock) free_rw_lock(jar->lock);
    free_mem(jar);
    return nullptr;
  }
  return jar;
}

void free_cookie_jar_http(cookie_jar_http* jar) {
  if (!jar) return;
  // Waits for threads still inside the jar. The lock is freed too, so no thread may start using
  // the jar from here on.
  write_lock_rw_lock(jar->lock);
  free_all(jar);
  free_array(jar->cookies);
  write_unlock_rw_lock(jar->lock);
  free_rw_lock(jar->lock);
  free_mem(jar);
}

void clear_cookie_jar_http(cookie_jar_http* jar) {
  if (!jar) return;
  write_lock_rw_lock(jar->lock);
  free_all(jar);
  write_unlock_rw_lock(jar->lock);
}

void set_expiration_callback_cookie_jar_http(cookie_jar_http* jar, cookie_deleted_http fn, void* user) {
  // Both fields change under one lock, so make_cookie_header_http never pairs a function with
  // another's user pointer. With a null fn, expired cookies are freed without notice.
  write_lock_rw_lock(jar->lock);
  jar->callback = fn;
  jar->user = user;
  write_unlock_rw_lock(jar->lock);
}

int32_t add_cookie_jar_http(cookie_jar_http* jar, cookie_http* c) {
  // The jar keeps a copy, so the caller still owns c. Copying before locking keeps the locked part
  // short.
  cookie_http* copy = copy_cookie_http(c);
  if (!copy) return 0;
  write_lock_rw_lock(jar->lock);
  int32_t ok = store(jar, copy);
  write_unlock_rw_lock(jar->lock);
  if (!ok) free_cookie_http(copy);
  return ok;
}

uint64_t get_count_cookie_jar_http(cookie_jar_http* jar) {
  read_lock_rw_lock(jar->lock);
  // The number may be out of date once the lock is released, which is why get_cookie_jar_http
  // checks its index again.
  uint64_t n = jar->count;
  read_unlock_rw_lock(jar->lock);
  return n;
}

int32_t get_cookie_jar_http(cookie_http* out, cookie_jar_http* jar, uint64_t index) {
  read_lock_rw_lock(jar->lock);
  int32_t ok = 0;
  if (index < jar->count) {
    cookie_http* c = at(jar, index);
    // The texts are copied under the lock, so out stays valid when another thread changes the jar.
    // A put that fails ends the chain and gives 0, with out perhaps partly filled; a bad index
    // leaves out alone.
    ok = put(out->domain, c->domain->buf, c->domain->len) && put(out->path, c->path->buf, c->path->len) &&
         put(out->name, c->name->buf, c->name->len) && put(out->value, c->value->buf, c->value->len);
    out->expiry = c->expiry;
    out->secure = c->secure;
  }
  read_unlock_rw_lock(jar->lock);
  return ok ? 1 : 0;
}

int32_t make_cookie_header_http(d_string* out, cookie_jar_http* jar, const char* url_text) {
  empty(out);
  // An empty jar has nothing to send: the URL need not be parsed.
  read_lock_rw_lock(jar->lock);
  // Another thread may change the count after this unlock; the loop below reads jar->count afresh.
  const uint64_t held = jar->count;
  read_unlock_rw_lock(jar->lock);
  if (held == 0) return 0;
  url_http* url = new_url_from_text_http(url_text ? url_text : "");
  if (!url) return 0;
  const char* host = get_host_url_http(url);
  const char* path = get_path_url_http(url);
  bool https = get_scheme_url_http(url) == URL_SCHEME_HTTPS;
  uint64_t now = (uint64_t)time(nullptr);
  // Removed cookies wait here until the lock is released for the callback.
  ptr_array* removed = nullptr;
  uint32_t n_removed = 0;
  // A write lock, since building the header also removes expired cookies.
  write_lock_rw_lock(jar->lock);
  // i moves on only when a cookie stays: a removal shifts the next cookie into slot i.
  for (uint64_t i = 0; i < jar->count;) {
    cookie_http* c = at(jar, i);
    bool selected = domain_matches_cookie_http(host, c->domain->buf, c->domain->len) && strstr(path, c->path->buf) &&
                    (!c->secure || https);
    // Selection comes before the expiry test, so an expired cookie that does not match this URL
    // stays in the jar.
    if (!selected) {
      i++;
      continue;
    }
    // Expiry 0 never runs out; an expiry equal to now already counts as past.
    if (c->expiry != 0 && c->expiry <= now) {
      // With 5 cookies and i = 1, three pointers move down, the count becomes 4 and slot 4 is
      // nulled.
      memmove(jar->cookies->items + i, jar->cookies->items + i + 1, (jar->count - i - 1) * sizeof(void*));
      jar->count--;
      jar->cookies->items[jar->count] = nullptr;
      if (jar->callback) {
        if (!removed) removed = new_ptr_array(4);
        // Once listed, the cookie is freed after its callback. If the list cannot be made or
        // grown, the cookie is freed below and no callback is made for it.
        if (removed && set_ptr_array(removed, n_removed, c)) {
          n_removed++;
          continue;
        }
      }
      free_cookie_http(c);
      continue;
    }
    // The separator goes before each pair but the first, giving "a=1; b=2" with no tail.
    if ((out->len && !add(out, "; ", 2)) || !add(out, c->name->buf, c->name->len) || !add(out, "=", 1) ||
        !add(out, c->value->buf, c->value->len)) {
      // No partial header is returned. Cookies removed so far still get their callback after the
      // loop.
      empty(out);
      break;
    }
    i++;
  }
  // Taken under the lock and used after it, so the callback can call jar functions without waiting
  // on a lock this thread holds.
  cookie_deleted_http callback = jar->callback;
  void* user = jar->user;
  write_unlock_rw_lock(jar->lock);
  free_url_http(url);
  for (uint32_t k = 0; k < n_removed; k++) {
    cookie_http* c = (cookie_http*)removed->items[k];
    d_string* key = new_d_string(c->domain->len + c->path->len + 1);
    if (key) {
      add(key, c->domain->buf, c->domain->len);
      // The path is left out when it is "/": "a.com" with "/docs" gives "a.com/docs", with "/"
      // just "a.com".
      if (strcmp(c->path->buf, "/") != 0) add(key, c->path->buf, c->path->len);
      // These texts are freed right after the call, so a callback that needs them later must copy
      // them.
      callback(key->buf, "", c->expiry, c->name->buf, c->value->buf, user);
      free_d_string(key);
    }
    free_cookie_http(c);
  }
  free_array(removed);
  return out->len ? 1 : 0;
}

void write_cookie_jar_http(cookie_jar_http* jar, FILE* f) {
  read_lock_rw_lock(jar->lock);
  // Version, count, then cookies: read_cookie_jar_http relies on this order. One lock spans it
  // all, so the count matches the cookies that follow.
  write_uint64_stream(f, 1);
  write_uint64_stream(f, jar->count);
  for (uint64_t i = 0; i < jar->count; i++) write_cookie_http(at(jar, i), f);
  read_unlock_rw_lock(jar->lock);
}

cookie_jar_http* read_cookie_jar_http(FILE* f) {
  uint64_t version, count;
  if (!read_uint64_checked_stream(f, &version) || !read_uint64_checked_stream(f, &count)) return nullptr;
  // Each cookie takes at least 44 bytes: four string forms, the flag, the expiry.
  if (count > UINT32_MAX / 64 || !stream_may_hold(f, count * 44)) return nullptr;
  cookie_jar_http* jar = new_cookie_jar_http();
  if (!jar) return nullptr;
  for (uint64_t i = 0; i < count; i++) {
    cookie_http* c = read_cookie_http(f);
    if (!c || !set_ptr_array(jar->cookies, (uint32_t)i, c)) {
      free_cookie_http(c);
      free_cookie_jar_http(jar);
      return nullptr;
    }
    // Raised after each stored cookie, so freeing the jar on a later failure releases exactly
    // those read so far.
    jar->count = i + 1;
  }
  return jar;
}

void dump_cookie_jar_http(cookie_jar_http* jar, FILE* f) {
  read_lock_rw_lock(jar->lock);
  fputs("************ COOKIE JAR ************\n", f);
  fprintf(f, "version=%d\n", 1);
  fprintf(f, "cookie pass expiration callback = %d\n", jar->callback ? 1 : 0);
  fprintf(f, "number of cookies=%lu\n", (unsigned long)jar->count);
  for (uint64_t i = 0; i < jar->count; i++) {
    cookie_http* c = at(jar, i);
    // The value itself is not printed, only its length.
    fprintf(f, "%s TRUE %s %s%lu %s <%lu bytes>\n", c->domain->buf, c->path->buf, c->secure ? "TRUE " : "FALSE ",
            (unsigned long)c->expiry, c->name->buf, (unsigned long)c->value->len);
  }
  fputs("************ COOKIE JAR ************\n", f);
  read_unlock_rw_lock(jar->lock);
}
