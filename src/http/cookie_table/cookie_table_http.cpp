// The cookie table.
#include "http/cookie_table/cookie_table_http.h"

#include <string.h>
#include <time.h>

#include "http/settings/http_settings.h"
#include "http/url/http_text.h"
#include "http/url/url_http.h"
#include "memory/mem/mem.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "base/load/load.h"
#include "base/logger/logger.h"
#include "base/stream/stream.h"

using namespace http_text;

namespace {

constexpr uint32_t START = 1024;

uint32_t now32() {
  uint64_t t = (uint64_t)time(nullptr);
  return t > UINT32_MAX ? UINT32_MAX : (uint32_t)t;
}

// 0 would mean "no expiry", so times at or before 0 become 1, which is long past: -5 gives 1, and
// 5000000000 gives 4294967295.
uint32_t saturate(int64_t t) { return t <= 0 ? 1 : t > (int64_t)UINT32_MAX ? UINT32_MAX : (uint32_t)t; }

// The list holds signed ints and the cast restores the unsigned time: 3000000000 is stored as
// -1294967296 and comes back whole.
uint32_t expiry_at(cookie_table_http* t, uint32_t i) { return (uint32_t)get_int_array(t->expiries, i); }

// Closes the gap in all five lists, so that one index keeps naming one cookie. i must be below the
// count. Text pointers got from the lists earlier must not be used afterwards.
void remove_entry(cookie_table_http* t, uint32_t i) {
  remove_compact_d_strings(t->keys, i);
  remove_compact_d_strings(t->names, i);
  remove_compact_d_strings(t->values, i);
  // With count 5 and i = 1, three expiries (12 bytes) move down.
  uint32_t later = t->count - i - 1;
  memmove(t->expiries->items + i, t->expiries->items + i + 1, (uint64_t)later * 4);
  // The flag list is shifted by its own size rather than by the table's count, and its last slot
  // is reset to not secure.
  if (t->secure->size > i) {
    uint32_t n = t->secure->size - i - 1;
    memmove(t->secure->items + i, t->secure->items + i + 1, (uint64_t)n * 4);
    t->secure->items[t->secure->size - 1] = 0;
  }
  t->count--;
  t->expiries->items[t->count] = 0;
}

// Appends an entry whose key is made: each list takes it or none does. False
// when memory ran out.
bool append_entry(cookie_table_http* t, const char* key, const char* name, const char* value, uint32_t expiry,
                  int32_t secure) {
  // The text lists must hold exactly count entries here, so that the appended texts land at i, the
  // slot used for expiry and flag.
  uint32_t i = t->count;
  if (append_d_strings(t->keys, key) != QB_ABSENT) {
    if (append_d_strings(t->names, name) != QB_ABSENT) {
      if (append_d_strings(t->values, value) != QB_ABSENT) {
        if (set_int_array(t->expiries, i, (int32_t)expiry) && set_int_array(t->secure, i, secure)) {
          // Raised last: until then the new entry is invisible. The failure paths take back the
          // texts in reverse order; an expiry already written at i lies past the count and is
          // overwritten by the next append.
          t->count++;
          return true;
        }
        remove_d_strings(t->values, i);
      }
      remove_d_strings(t->names, i);
    }
    remove_d_strings(t->keys, i);
  }
  return false;
}

// Adds or replaces one cookie whose key is known: false when memory ran out
// (an outdated cookie is refused with its trace line and counts as handled).
bool add_keyed(cookie_table_http* t, const char* domain, const char* path, uint32_t expiry, const char* name,
               const char* value, int32_t secure) {
  // Only an expiry before now is refused. One equal to now is stored, and the header builder then
  // treats it as outdated.
  if (expiry != 0 && expiry < now32()) {
    trace_printf("fail to add a cookie, it is already outdated: %s %s %d %s <%lu bytes>\n", domain, path,
                 (int32_t)expiry, name, (unsigned long)strlen(value));
    // True, so that callers do not mistake the refusal for a memory failure.
    return true;
  }
  d_string* key = new_d_string(strlen(domain) + strlen(path) + 1);
  if (!key) return false;
  // An empty path gives the same key as "/": the domain alone.
  bool ok = add(key, domain) && (strcmp(path, "/") == 0 || add(key, path));
  // When the key could not be built, ok is false and both the search and the append below are
  // skipped, so no entry gets a cut key.
  for (uint32_t i = 0; ok && i < t->count; i++) {
    if (strcmp(get_d_strings(nullptr, t->keys, i), key->buf) == 0 &&
        strcmp(get_d_strings(nullptr, t->names, i), name) == 0) {
      // The value goes first because it may need memory. If that fails, the old expiry and flag
      // stay; if it succeeds, the two slots after it already exist.
      ok = set_compact_d_strings(t->values, i, value);
      if (ok) {
        set_int_array(t->expiries, i, (int32_t)expiry);
        set_int_array(t->secure, i, secure);
      }
      free_d_string(key);
      return ok;
    }
  }
  ok = ok && append_entry(t, key->buf, name, value, expiry, secure);
  free_d_string(key);
  return ok;
}

// Moves the lists of from into t (whose callback stays) and frees from with t's old lists.
void take_lists(cookie_table_http* t, cookie_table_http* from) {
  // Only pointers change hands, so this step cannot fail, which lets the loaders do all risky work
  // beforehand. The old lists go into from and are freed with it, so from must not be used after
  // the call.
  cookie_table_http old = *t;
  t->keys = from->keys, t->names = from->names, t->values = from->values;
  t->expiries = from->expiries, t->secure = from->secure, t->count = from->count;
  from->keys = old.keys, from->names = old.names, from->values = old.values;
  from->expiries = old.expiries, from->secure = old.secure;
  free_cookie_table_http(from);
}

}  // namespace

cookie_table_http* new_cookie_table_http(void) {
  cookie_table_http* t = (cookie_table_http*)alloc_zeroed_mem(sizeof(cookie_table_http));
  if (!t) return nullptr;
  t->keys = new_d_strings(START);
  t->names = new_d_strings(START);
  t->values = new_d_strings(START);
  t->expiries = new_int_array(START);
  t->secure = new_int_array(START);
  // The struct starts zeroed, so a list that could not be made is null and free_cookie_table_http
  // can take the half-built table.
  if (!t->keys || !t->names || !t->values || !t->expiries || !t->secure) {
    free_cookie_table_http(t);
    return nullptr;
  }
  return t;
}

// Also receives tables whose lists are partly missing, from a failed new or read, hence the null
// tests.
void free_cookie_table_http(cookie_table_http* t) {
  if (!t) return;
  if (t->keys) free_d_strings(t->keys, 0);
  if (t->names) free_d_strings(t->names, 0);
  if (t->values) free_d_strings(t->values, 0);
  free_array(t->expiries);
  free_array(t->secure);
  free_mem(t);
}

void clear_cookie_table_http(cookie_table_http* t) {
  // All lists are emptied together with the count, because append_entry expects the next text to
  // land at index count.
  clear_d_strings(t->keys);
  clear_d_strings(t->names);
  clear_d_strings(t->values);
  clear_int_array(t->expiries);
  clear_int_array(t->secure);
  t->count = 0;
}

void set_callback_cookie_table_http(cookie_table_http* t, cookie_deleted_http fn, void* user) {
  t->callback = fn;
  t->user = user;
}

uint32_t get_count_cookie_table_http(cookie_table_http* t) { return t->count; }
const char* get_key_cookie_table_http(cookie_table_http* t, uint32_t i) {
  return i < t->count ? get_d_strings(nullptr, t->keys, i) : nullptr;
}
const char* get_name_cookie_table_http(cookie_table_http* t, uint32_t i) {
  return i < t->count ? get_d_strings(nullptr, t->names, i) : nullptr;
}
const char* get_value_cookie_table_http(cookie_table_http* t, uint32_t i) {
  return i < t->count ? get_d_strings(nullptr, t->values, i) : nullptr;
}
uint32_t get_expires_cookie_table_http(cookie_table_http* t, uint32_t i) { return i < t->count ? expiry_at(t, i) : 0; }

void add_cookie_table_http(cookie_table_http* t, const char* domain, const char* path, uint32_t expiry,
                           const char* name, const char* value) {
  // The 0 also clears the secure flag of a cookie that this one replaces. The result is dropped,
  // so a memory failure is not reported to the caller.
  add_keyed(t, domain ? domain : "", path ? path : "", expiry, name ? name : "", value ? value : "", 0);
}

namespace {

// Only the keyword's length is compared, so "Path " with a space before its "=" still counts. The
// n >= k test keeps the comparison inside the attribute's name.
bool attribute_is(const char* p, uint64_t n, const char* keyword) {
  uint64_t k = strlen(keyword);
  return n >= k && starts_ci(p, keyword);
}


}  // namespace

int32_t add_set_cookie_cookie_table_http(cookie_table_http* t, const char* domain, const char* path,
                                         const char* text, int64_t length) {
  if (!text) return 0;
  uint64_t n = length < 0 ? strlen(text) : (uint64_t)length;
  // The first "=" splits name from value, so "a=b=c" is the name "a" with the value "b=c".
  const char* eq = (const char*)memchr(text, '=', n);
  if (!eq) return 0;
  // The parts are cut out of a copy: the caller's text stays as it is.
  d_string* copy = new_d_string(n + 1);
  if (!copy) return 1;
  put(copy, text, n);
  char* s = copy->buf;
  char* name = s;
  char* value = s + (eq - text) + 1;
  // The "=" becomes a NUL, which ends the name: in "id=7; Path=/x" the name is "id" and the value
  // starts at index 3. The value runs on to the ";" until the loop cuts it there.
  s[eq - text] = 0;
  char* p = value + strcspn(value, ";");
  const char* attr_path = nullptr;
  const char* attr_domain = nullptr;
  const char* attr_expires = nullptr;
  const char* attr_max_age = nullptr;
  int32_t secure = 0;
  // Each turn overwrites a ";" with a NUL, which ends the part before it, and then reads one
  // attribute.
  while (*p == ';') {
    *p++ = 0;
    while (*p == ' ') p++;
    char* item = p;
    p += strcspn(p, ";");
    char* item_eq = (char*)memchr(item, '=', (uint64_t)(p - item));
    if (!item_eq) {
      // Secure has no "=", and the exact length of 6 keeps longer words from matching.
      if ((uint64_t)(p - item) == 6 && starts_ci(item, "secure")) secure = 1;
      continue;
    }
    uint64_t item_len = (uint64_t)(item_eq - item);
    // v still runs into the following attributes at this point, so it is only noted here and read
    // after the loop. When an attribute is repeated, the last one wins.
    const char* v = item_eq + 1;
    if (attribute_is(item, item_len, "path")) attr_path = v;
    else if (attribute_is(item, item_len, "domain")) attr_domain = v;
    else if (attribute_is(item, item_len, "expires")) attr_expires = v;
    else if (attribute_is(item, item_len, "max-age")) attr_max_age = v;
  }
  *p = 0;
  // Values end at their ";" (now a NUL) once the walk is over.
  const char* host = domain ? domain : "";
  // The Path attribute comes first, then the caller's path if not empty, then "/".
  const char* cookie_path = attr_path ? attr_path : (path && path[0]) ? path : "/";
  const char* cookie_domain = host;
  // A Domain the sending host does not belong to, or a public suffix above
  // it, makes the whole cookie ignored.
  d_string* taken = nullptr;
  // With no sending host there is nothing to check the attribute against, so it is used as given.
  if (attr_domain && !host[0]) {
    cookie_domain = attr_domain;
  } else if (attr_domain) {
    taken = new_d_string(32);
    // Failing to allocate the buffer counts as a refusal, so an unchecked Domain is never used.
    // When the result is neither refused nor taken, the host stays the cookie's domain.
    int32_t how = taken ? domain_attribute_cookie_http(host, attr_domain, strlen(attr_domain), taken)
                        : COOKIE_DOMAIN_REFUSED;
    if (how == COOKIE_DOMAIN_REFUSED) {
      free_d_string(taken);
      free_d_string(copy);
      return 0;
    }
    if (how == COOKIE_DOMAIN_TAKEN) cookie_domain = taken->buf;
  }
  uint32_t expiry = 0;
  // Max-Age wins over Expires when both are present.
  if (attr_max_age) {
    int64_t seconds = 0;
    const char* q = attr_max_age;
    while (*q == ' ' || *q == '\t') q++;
    bool negative = *q == '-';
    if (*q == '-' || *q == '+') q++;
    // Digits stop adding up once the sum passes INT32_MAX, so a long number cannot overflow:
    // "99999999999" ends as 2147483647.
    for (; *q >= '0' && *q <= '9'; q++)
      if (seconds <= INT32_MAX) seconds = seconds * 10 + (*q - '0');
    if (seconds > INT32_MAX) seconds = INT32_MAX;
    // Turns the age into a date: 3600 at time 1000000 gives 1003600. A negative age gives a past
    // date, which add_keyed refuses, and saturate keeps the result from becoming 0, a session
    // cookie.
    expiry = saturate((int64_t)now32() + (negative ? -seconds : seconds));
  } else if (attr_expires) {
    uint64_t e = parse_expires_cookie_http(attr_expires);
    expiry = e > UINT32_MAX ? UINT32_MAX : (uint32_t)e;
  }
  // The result is not passed on: the 1 returned below does not promise that a cookie was stored,
  // as an outdated one is refused here. The texts point into copy and taken, so both are freed
  // only afterwards.
  add_keyed(t, cookie_domain, cookie_path, expiry, name, value, secure);
  free_d_string(taken);
  free_d_string(copy);
  return 1;
}

int32_t add_cookies_text_cookie_table_http(cookie_table_http* t, const char* text, int64_t length) {
  // Unlike add_set_cookie_cookie_table_http, a negative length does not mean "up to the NUL" here;
  // it adds nothing.
  if (!text || length <= 0) return 0;
  uint64_t n = (uint64_t)length;
  // Compared again at the end, to catch an allocation failure that no call on the way reported.
  const uint64_t failed = failed_allocations_mem();
  // The cookies go into a copy that replaces the table once all of them are
  // in: a memory failure leaves the table as it was, never half loaded.
  cookie_table_http* work = new_cookie_table_http();
  d_string* field = work ? new_d_string(256) : nullptr;
  bool ok = field != nullptr;
  // The present cookies go in first, with their flags, so that lines of the text replace matching
  // ones. The callback is not copied, as take_lists leaves the one in t.
  for (uint32_t i = 0; ok && i < t->count; i++)
    ok = append_entry(work, get_d_strings(nullptr, t->keys, i), get_d_strings(nullptr, t->names, i),
                      get_d_strings(nullptr, t->values, i), expiry_at(t, i), (int32_t)get_int_array(t->secure, i));
  int32_t counted = 0;
  uint64_t i = 0;
  while (ok && i < n) {
    uint64_t start = i;
    const char* lf = (const char*)memchr(text + i, '\n', n - i);
    uint64_t end = lf ? (uint64_t)(lf - text) : n;
    // The last line may lack a newline: it then ends at n, and the loop stops after it.
    i = lf ? end + 1 : n;
    if (end == start || text[start] == '#') continue;
    cookie_line_http line;
    if (!split_cookie_line_http(&line, text + start, end - start)) continue;
    // Each field is copied into its own NUL-terminated part of one string.
    uint64_t offsets[7];
    empty(field);
    for (int f = 0; f < 7 && ok; f++) {
      // Offsets are kept instead of pointers because the buffer may move as it grows. "a.com",
      // "TRUE" and "/" start at 0, 6 and 11, each followed by its NUL.
      offsets[f] = field->len;
      ok = add(field, line.field[f], line.len[f]) && add(field, "", 1);
    }
    if (!ok) break;
    const char* e = field->buf + offsets[4];
    int64_t expiry = 0;
    bool negative = *e == '-';
    if (*e == '-' || *e == '+') e++;
    // Limited as for Max-Age: 4000000000 becomes 2147483647.
    for (; *e >= '0' && *e <= '9'; e++)
      if (expiry <= INT32_MAX) expiry = expiry * 10 + (*e - '0');
    if (expiry > INT32_MAX) expiry = INT32_MAX;
    if (negative) expiry = -expiry;
    // Read from the line itself, where the field has no NUL, so its length is checked before the
    // comparison.
    int32_t secure = line.len[3] >= 4 && starts_ci(line.field[3], "TRUE") ? 1 : 0;
    ok = add_keyed(work, field->buf + offsets[0], field->buf + offsets[2], (uint32_t)(int32_t)expiry,
                   field->buf + offsets[5], field->buf + offsets[6], secure);
    // Counts lines, not new entries: an outdated cookie, or one that replaces another, is
    // included.
    counted++;
  }
  free_d_string(field);
  // Dropping the working copy is the whole undo, since t has not been touched yet.
  if (!ok || failed_allocations_mem() != failed) {
    free_cookie_table_http(work);
    return -1;
  }
  take_lists(t, work);
  return counted;
}

int32_t load_cookies_file_cookie_table_http(cookie_table_http* t, const char* path) {
  const uint64_t failed = failed_allocations_mem();
  d_string* text = new_d_string(1024);
  if (!text) return -1;
  int32_t n = 0;
  // A missing file and an empty one both give 0; the failure count tells them apart from a load
  // that ran out of memory, which gives -1.
  if (internal_load_filename_d_string(text, path) && text->len)
    n = add_cookies_text_cookie_table_http(t, text->buf, (int64_t)text->len);
  else if (failed_allocations_mem() != failed)
    n = -1;
  free_d_string(text);
  return n;
}

int32_t make_cookie_header_cookie_table_http(cookie_table_http* t, const char* target, d_string* out) {
  empty(out);
  if (!target) return 0;
  url_http* url = nullptr;
  d_string* host = new_d_string(64);
  if (!host) return 0;
  const char* path;
  // Stays false for a plain "host/path" target, so secure cookies are not sent to one.
  bool https = false;
  int32_t scheme = get_scheme_url_text_http(target);
  if (scheme >= 1 && scheme <= 4) {
    url = new_url_from_text_http(target);
    if (!url) {
      free_d_string(host);
      return 0;
    }
    put(host, get_host_url_http(url));
    // path points into url here and into target in the other branch, so url is kept until the loop
    // is done.
    path = get_path_url_http(url);
    https = scheme == 2;
  } else {
    // "host/path": the host up to the first "/", the path from it.
    uint64_t h = strcspn(target, "/");
    put(host, target, h);
    // "a.com/x" gives the host "a.com" and the path "/x"; "a.com" alone gets "/".
    path = target[h] ? target + h : "/";
  }
  uint32_t now = now32();
  // The count is read anew each turn, and i stays put after a removal, because the next cookie has
  // moved into its slot.
  for (uint32_t i = 0; i < t->count;) {
    const char* key = get_d_strings(nullptr, t->keys, i);
    // Splits the key again at its first "/": "a.com/docs" has domain length 5 and the path
    // "/docs". The key "a.com" leaves an empty path, which strstr finds in any target path.
    uint64_t domain_len = strcspn(key, "/");
    bool secure = get_int_array(t->secure, i) != 0;
    if (!domain_matches_cookie_http(host->buf, key, domain_len) || !strstr(path, key + domain_len) ||
        (secure && !https)) {
      i++;
      continue;
    }
    uint32_t expiry = expiry_at(t, i);
    const char* name = get_d_strings(nullptr, t->names, i);
    const char* value = get_d_strings(nullptr, t->values, i);
    if (expiry != 0 && expiry <= now) {
      trace_printf("delete a outdated cookie: %s %d %s <%lu bytes>\n", key, (int32_t)expiry, name,
                   (unsigned long)strlen(value));
      d_string* copies = nullptr;
      uint64_t k = 0, nm = 0, v = 0;
      // The texts are copied before remove_entry shifts the lists they point into. The 3 extra
      // bytes are the NULs: with key "a.com" and name "id", the name starts at 6 and the value at
      // 9.
      if (t->callback && (copies = new_d_string(strlen(key) + strlen(name) + strlen(value) + 3))) {
        k = 0;
        add(copies, key, strlen(key) + 1);
        nm = copies->len;
        add(copies, name, strlen(name) + 1);
        v = copies->len;
        add(copies, value, strlen(value) + 1);
      }
      // Done even when the copies could not be made; the cookie then goes without a callback.
      remove_entry(t, i);
      if (copies) {
        t->callback(copies->buf + k, "", expiry, copies->buf + nm, copies->buf + v, t->user);
        free_d_string(copies);
      }
      continue;
    }
    // The "; " follows every pair, the last one too, unlike in the jar's header: "a=1; b=2; ".
    if (!add(out, name) || !add(out, "=", 1) || !add(out, value) || !add(out, "; ", 2)) {
      // A header cut short by a memory failure is dropped whole, and the result is 0.
      empty(out);
      break;
    }
    i++;
  }
  free_url_http(url);
  free_d_string(host);
  return out->len ? 1 : 0;
}

void write_cookie_table_http(cookie_table_http* t, FILE* f) {
  write_uint32_stream(f, 1);
  write_uint32_stream(f, t->count);
  // Goes by the count, not by the list's size, so slots past the last cookie are not written.
  for (uint32_t i = 0; i < t->count; i++) write_uint32_stream(f, expiry_at(t, i));
  write_d_strings(f, t->keys);
  write_d_strings(f, t->names);
  write_d_strings(f, t->values);
}

cookie_table_http* read_cookie_table_http(cookie_table_http* t, FILE* f) {
  uint32_t version, count;
  if (!read_uint32_checked_stream(f, &version) || version != 1) return nullptr;
  // Checks that the stream can hold this many expiries before the loop reserves room for them. The
  // 64-bit product cannot overflow.
  if (!read_uint32_checked_stream(f, &count) || !stream_may_hold(f, (uint64_t)count * 4)) return nullptr;
  // Everything is read aside first: a given table changes only on success.
  cookie_table_http* fresh = (cookie_table_http*)alloc_zeroed_mem(sizeof(cookie_table_http));
  if (!fresh) return nullptr;
  // Only the two number lists are made here; the text lists come from the stream, and stay null
  // until then so that a failure can free the table at any step.
  fresh->expiries = new_int_array(START);
  fresh->secure = new_int_array(START);
  bool ok = fresh->expiries && fresh->secure;
  for (uint32_t i = 0; ok && i < count; i++) {
    uint32_t e;
    // The form carries no secure flag, so each cookie read starts as not secure.
    ok = read_uint32_checked_stream(f, &e) && set_int_array(fresh->expiries, i, (int32_t)e) &&
         set_int_array(fresh->secure, i, 0);
  }
  // The lists are read in the order they were written, and each must hold exactly count texts,
  // because the accessors use one index for all of them.
  ok = ok && (fresh->keys = read_into_d_strings(nullptr, f)) && (fresh->names = read_into_d_strings(nullptr, f)) &&
       (fresh->values = read_into_d_strings(nullptr, f)) && fresh->keys->count == count &&
       fresh->names->count == count && fresh->values->count == count;
  if (!ok) {
    free_cookie_table_http(fresh);
    return nullptr;
  }
  fresh->count = count;
  // With no table given, the new one goes to the caller, who frees it; it has no callback set.
  if (!t) return fresh;
  // Swap the contents into the caller's table; its callback stays.
  take_lists(t, fresh);
  return t;
}
