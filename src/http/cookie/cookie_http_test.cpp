// The cookie jar: Set-Cookie values, the sending rule, expiry, cookies files,
// the binary form, the dump and many threads at once.
#include "http/cookie/cookie_http.h"

#include <gtest/gtest.h>
#include <time.h>

#include <string>
#include <thread>
#include <vector>

#include "entry_fixture.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "scratch_dir.h"
#include "stream_bytes.h"
#include "test_support.h"

namespace {

// Checks cookies from parsing to sending, mostly through function pointers that slot_fn looks up
// by number and partly by calling the library directly. The field initializers run for each
// instance, so a test or a thread makes its own jar_slots and the pointer type must agree with the
// function behind its number. Data takes one route: add_one puts a cookie in a jar, header_for or
// written turns the jar into text or bytes, and the test compares them. The jar keeps a copy of
// what is added, so a test frees its own records as well as the jar.
struct jar_slots {
  cookie_http* (*make)() = slot_fn<cookie_http* (*)()>(2268);
  void (*drop)(cookie_http*) = slot_fn<void (*)(cookie_http*)>(2359);
  const char* (*domain)(cookie_http*) = slot_fn<const char* (*)(cookie_http*)>(2360);
  const char* (*path)(cookie_http*) = slot_fn<const char* (*)(cookie_http*)>(2363);
  const char* (*name)(cookie_http*) = slot_fn<const char* (*)(cookie_http*)>(2362);
  const char* (*value)(cookie_http*) = slot_fn<const char* (*)(cookie_http*)>(2365);
  uint64_t (*expires)(cookie_http*) = slot_fn<uint64_t (*)(cookie_http*)>(2361);
  int32_t (*secure)(cookie_http*) = slot_fn<int32_t (*)(cookie_http*)>(2364);
  void (*set_domain)(cookie_http*, const char*) = slot_fn<void (*)(cookie_http*, const char*)>(2366);
  void (*set_path)(cookie_http*, const char*) = slot_fn<void (*)(cookie_http*, const char*)>(2369);
  void (*set_name)(cookie_http*, const char*) = slot_fn<void (*)(cookie_http*, const char*)>(2367);
  void (*set_value)(cookie_http*, const char*) = slot_fn<void (*)(cookie_http*, const char*)>(2371);
  void (*set_expires)(cookie_http*, uint64_t) = slot_fn<void (*)(cookie_http*, uint64_t)>(2284);
  void (*set_secure)(cookie_http*, int32_t) = slot_fn<void (*)(cookie_http*, int32_t)>(2370);
  void (*write)(cookie_http*, FILE*) = slot_fn<void (*)(cookie_http*, FILE*)>(2368);
  cookie_http* (*read)(FILE*) = slot_fn<cookie_http* (*)(FILE*)>(2337);
  cookie_http* (*parse)(const char*, const char*) = slot_fn<cookie_http* (*)(const char*, const char*)>(2480);
  int32_t (*read_file)(ptr_array*, const char*) = slot_fn<int32_t (*)(ptr_array*, const char*)>(2372);
  cookie_jar_http* (*new_jar)() = slot_fn<cookie_jar_http* (*)()>(2263);
  void (*free_jar)(cookie_jar_http*) = slot_fn<void (*)(cookie_jar_http*)>(2286);
  void (*clear_jar)(cookie_jar_http*) = slot_fn<void (*)(cookie_jar_http*)>(2285);
  void (*set_callback)(cookie_jar_http*, cookie_deleted_http, void*) =
      slot_fn<void (*)(cookie_jar_http*, cookie_deleted_http, void*)>(2289);
  int32_t (*add)(cookie_jar_http*, cookie_http*) = slot_fn<int32_t (*)(cookie_jar_http*, cookie_http*)>(2288);
  uint64_t (*count)(cookie_jar_http*) = slot_fn<uint64_t (*)(cookie_jar_http*)>(2287);
  int32_t (*get)(cookie_http*, cookie_jar_http*, uint64_t) =
      slot_fn<int32_t (*)(cookie_http*, cookie_jar_http*, uint64_t)>(2283);
  int32_t (*header)(d_string*, cookie_jar_http*, const char*) =
      slot_fn<int32_t (*)(d_string*, cookie_jar_http*, const char*)>(2373);
  void (*write_jar)(cookie_jar_http*, FILE*) = slot_fn<void (*)(cookie_jar_http*, FILE*)>(2290);
  cookie_jar_http* (*read_jar)(FILE*) = slot_fn<cookie_jar_http* (*)(FILE*)>(2334);
};

// Whole seconds since 1970, the unit of a cookie's expiry, so results can be compared with it or
// offset from it directly.
uint64_t now() { return (uint64_t)time(nullptr); }

// Builds a cookie through the setters, adds it and frees it at once, which is right because the
// jar holds its own copy. The defaults give a session cookie that is also sent over plain http.
void add_one(cookie_jar_http* jar, const char* domain, const char* path, const char* name, const char* value,
             uint64_t expiry = 0, int32_t secure = 0) {
  jar_slots s;
  cookie_http* c = s.make();
  s.set_domain(c, domain);
  s.set_path(c, path);
  s.set_name(c, name);
  s.set_value(c, value);
  s.set_expires(c, expiry);
  s.set_secure(c, secure);
  EXPECT_EQ(s.add(jar, c), 1);
  s.drop(c);
}

// Also checks the result against the text at each call: 1 must come with a non-empty header and 0
// with an empty one, so callers need only compare the string.
std::string header_for(cookie_jar_http* jar, const char* url) {
  d_string_holder out(64);
  int32_t r = jar_slots().header(out.s, jar, url);
  EXPECT_EQ(r, out.s->len ? 1 : 0);
  return out.text();
}

// The bytes are taken before fclose because a tmpfile disappears once it is closed.
std::vector<uint8_t> written(cookie_jar_http* jar) {
  FILE* f = tmpfile();
  jar_slots().write_jar(jar, f);
  std::vector<uint8_t> bytes = stream_contents(f);
  fclose(f);
  return bytes;
}

TEST(CookieJar, SetCookieValues) {
  jar_slots s;
  struct row {
    const char* value;
    // Null marks a Set-Cookie value that must be ignored as a whole; the other columns are then
    // not looked at.
    const char* name;
    const char* cookie_value;
    const char* domain;
    const char* path;
    // Signed so that the negative markers can share the column with real times; a plain value is
    // cast to uint64_t before it is compared.
    int64_t expiry;  // -1: now + 60; -2: now; else as is
    int32_t secure;
  } rows[] = {
      {"SID=abc; Path=/x; Max-Age=60; Secure; HttpOnly", "SID", "abc", "shop.site.a", "/x", -1, 1},
      {"a=1; foo=bar", "foo", "bar", "shop.site.a", "/cart", 0, 0},
      {"SID=abc ; path=/", "SID", "abc", "shop.site.a", "/", 0, 0},
      {" a = 1 ; Path=/p ", "a", "1", "shop.site.a", "/p", 0, 0},
      {"SID=abc;secure ", "SID", "abc", "shop.site.a", "/cart", 0, 0},
      {"a=1; expires=Wed, 09 Jun 2021 10:18:14 GMT", "a", "1", "shop.site.a", "/cart", 1623233894, 0},
      {"a=1; expires=Wednesday, 09-Jun-21 10:18:14 GMT", "a", "1", "shop.site.a", "/cart", 0, 0},
      {"a=1; expires=Wed, 09-Jun-21 10:18:14 GMT", "a", "1", "shop.site.a", "/cart", 1623233894, 0},
      {"a=1; expires=Wed Jun 09 10:18:14 2021 GMT", "a", "1", "shop.site.a", "/cart", 1623233894, 0},
      {"a=1; expires=Wed, 09-Jun-2021 10:18:14 GMT", "a", "1", "shop.site.a", "/cart", 1623233894, 0},
      {"a=1; expires=tomorrow", "a", "1", "shop.site.a", "/cart", 0, 0},
      {"a=1; Max-Age=abc", "a", "1", "shop.site.a", "/cart", -2, 0},
      {"a=1; Domain=.site.a", "a", "1", ".site.a", "/cart", 0, 0},
      {"a=1; Domain=site.a", "a", "1", "site.a", "/cart", 0, 0},
      {"a=1; Domain=SITE.A", "a", "1", "site.a", "/cart", 0, 0},
      {"a=1; Domain=", "a", "1", "shop.site.a", "/cart", 0, 0},
      {"a=1; Path=", "a", "1", "shop.site.a", "/cart", 0, 0},
      {"a=1; Path=x/y", "a", "1", "shop.site.a", "/cart", 0, 0},
      {"a=1\r\nSet-Cookie: b=2", "a", "1", "shop.site.a", "/cart", 0, 0},
      {"a=", "a", "", "shop.site.a", "/cart", 0, 0},
      // Ignored whole: nothing to keep, a foreign Domain, or no cookies-file line could hold it.
      {"a=1; Domain=other.b", nullptr, "", "", "", 0, 0},
      {"a=1; Domain=op.site.a", nullptr, "", "", "", 0, 0},
      {"a=1; Domain=a", nullptr, "", "", "", 0, 0},
      {"novalue", nullptr, "", "", "", 0, 0},
      {"=1", nullptr, "", "", "", 0, 0},
      {"a b=1", nullptr, "", "", "", 0, 0},
      {"a=1; Path=/x y", nullptr, "", "", "", 0, 0},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.value);
    // The parser reads the clock itself, so its "now" is only known to lie between two readings.
    // With before = 100 and after = 101, Max-Age=60 may give 160 or 161.
    uint64_t before = now();
    cookie_http* c = s.parse("http://shop.site.a/cart/", r.value);
    uint64_t after = now();
    if (!r.name) {
      EXPECT_EQ(c, nullptr);
      // Does nothing for the expected null; if the parser did return a cookie, this frees it after
      // the failure is recorded.
      s.drop(c);
      continue;
    }
    ASSERT_NE(c, nullptr);
    EXPECT_STREQ(s.name(c), r.name);
    EXPECT_STREQ(s.value(c), r.cookie_value);
    EXPECT_STREQ(s.domain(c), r.domain);
    EXPECT_STREQ(s.path(c), r.path);
    EXPECT_EQ(s.secure(c), r.secure);
    if (r.expiry == -1) {
      EXPECT_GE(s.expires(c), before + 60);
      EXPECT_LE(s.expires(c), after + 60);
    } else if (r.expiry == -2) {
      // An expiry equal to the current second already counts as come, so such a cookie would be
      // removed at its first use rather than sent.
      EXPECT_GE(s.expires(c), before);
      EXPECT_LE(s.expires(c), after);
    } else {
      EXPECT_EQ(s.expires(c), (uint64_t)r.expiry);
    }
    s.drop(c);
  }
}

// A Domain attribute as RFC 6265 takes it: the host must be under it (an IP
// address only under itself), and a public suffix of the system's list is
// refused unless it is the host itself, which then keeps the cookie alone.
TEST(CookieJar, DomainAttributes) {
  struct row {
    const char* host;
    const char* value;
    int32_t result;
    // The text expected in out, empty for the HOST and REFUSED results.
    const char* domain;
  } rows[] = {
      {"www.site.co.uk", "site.co.uk", COOKIE_DOMAIN_TAKEN, "site.co.uk"},
      {"www.site.co.uk", ".Site.Co.UK ", COOKIE_DOMAIN_TAKEN, ".site.co.uk"},
      {"WWW.Site.co.uk", "site.co.uk", COOKIE_DOMAIN_TAKEN, "site.co.uk"},
      {"www.site.co.uk", "co.uk", COOKIE_DOMAIN_REFUSED, ""},
      {"www.site.co.uk", ".uk", COOKIE_DOMAIN_REFUSED, ""},
      {"shop.site.github.io", "github.io", COOKIE_DOMAIN_REFUSED, ""},
      {"co.uk", "co.uk", COOKIE_DOMAIN_HOST, ""},
      {"localhost", "localhost", COOKIE_DOMAIN_HOST, ""},
      {"127.0.0.1", "site.test", COOKIE_DOMAIN_REFUSED, ""},
      {"127.0.0.1", "0.0.1", COOKIE_DOMAIN_REFUSED, ""},
      {"127.0.0.1", "127.0.0.1", COOKIE_DOMAIN_TAKEN, "127.0.0.1"},
      {"site.a", "", COOKIE_DOMAIN_HOST, ""},
      {"site.a", "ite.a", COOKIE_DOMAIN_REFUSED, ""},
  };
  // One string serves all the rows, so text left from an earlier row would show: the third row
  // leaves "site.co.uk" and the fourth, refused, must find it emptied.
  d_string_holder out(16);
  for (const row& r : rows) {
    SCOPED_TRACE(std::string(r.host) + " " + r.value);
    EXPECT_EQ(domain_attribute_cookie_http(r.host, r.value, strlen(r.value), out.s), r.result);
    EXPECT_EQ(out.text(), r.domain);
  }
  EXPECT_EQ(domain_matches_cookie_http("10.0.0.1", "0.0.1", 5), 0);
  EXPECT_EQ(domain_matches_cookie_http("a.0.0.1", "0.0.1", 5), 1);
}

// Every cookie the engine keeps, from a Set-Cookie field or from a cookies
// file, prints as a cookies-file line that reads back as the same cookie.
TEST(CookieJar, KeptCookiesPrintLinesThatReadBack) {
  // Collects owned records from both sources, so that one loop below can print, reread and free
  // them all.
  std::vector<cookie_http*> kept;
  // These values lean on the parser's clean-up: " a = b c " becomes a with "b c", "x=\t1" loses
  // its tab, and an empty Path falls back to "/dir" from the URL. Without it the printed line
  // could split into different fields.
  for (const char* value : {" a = b c ", "a=1; Path=", "x=\t1", "n=v; Domain=.site.a; Secure", "e=", "m=1; Path=/p/"}) {
    cookie_http* c = parse_set_cookie_http("http://www.site.a/dir/page", value);
    EXPECT_NE(c, nullptr) << value;
    if (c) kept.push_back(c);
  }
  const std::string file = std::string("site.a TRUE / FALSE 0 n a\0b\n  #x TRUE / FALSE 0 h 1\n") +
                           "site.b\tTRUE\t/\tTRUE\t-5\tv\ta b \nsite.c TRUE /q FALSE 99 w \n";
  ptr_array* read = new_ptr_array(4);
  int32_t n = read_cookies_text_http(read, file.data(), file.size());
  EXPECT_EQ(n, 2);
  // n is signed on purpose: after a failed read it is -1 and the loop does not run. The records
  // now belong to kept, and free_array below releases the list but not them.
  for (int32_t i = 0; i < n; i++) kept.push_back((cookie_http*)get_ptr_array(read, (uint32_t)i));
  free_array(read);
  for (cookie_http* c : kept) {
    FILE* f = tmpfile();
    EXPECT_EQ(print_cookie_http(c, f), 1) << c->name->buf;
    std::vector<uint8_t> bytes = stream_contents(f);
    fclose(f);
    ptr_array* back = new_ptr_array(1);
    // Exactly one cookie must come back; the comparisons below need a record at index 0, so the
    // test stops here otherwise.
    ASSERT_EQ(read_cookies_text_http(back, (const char*)bytes.data(), bytes.size()), 1)
        << std::string(bytes.begin(), bytes.end());
    cookie_http* b = (cookie_http*)get_ptr_array(back, 0);
    // Compared by buffer and length, not as C strings, so that a NUL inside a field could not hide
    // a difference.
    EXPECT_EQ(std::string(b->domain->buf, b->domain->len), std::string(c->domain->buf, c->domain->len));
    EXPECT_EQ(std::string(b->path->buf, b->path->len), std::string(c->path->buf, c->path->len));
    EXPECT_EQ(std::string(b->name->buf, b->name->len), std::string(c->name->buf, c->name->len));
    EXPECT_EQ(std::string(b->value->buf, b->value->len), std::string(c->value->buf, c->value->len));
    EXPECT_EQ(b->expiry, c->expiry);
    EXPECT_EQ(b->secure, c->secure);
    free_cookie_http(b);
    free_array(back);
    free_cookie_http(c);
  }
}

TEST(CookieJar, SendingRule) {
  jar_slots s;
  cookie_jar_http* jar = s.new_jar();
  add_one(jar, "site.a", "/cart", "a", "1");
  add_one(jar, ".site.a", "/", "b", "2");
  add_one(jar, "site.a", "/", "sec", "3", 0, 1);
  add_one(jar, "shop.site.a", "/shop", "c", "4");
  struct row {
    const char* url;
    const char* header;
  } rows[] = {
      {"http://shop.site.a/shop/cart", "a=1; b=2; c=4"},
      {"https://shop.site.a/shop/cart", "a=1; b=2; sec=3; c=4"},
      {"http://site.a/", "b=2"},
      {"http://site.a.other.b/cart", ""},
      {"http://evilsite.a/cart", ""},
      {"http://other.b/", ""},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.url);
    EXPECT_EQ(header_for(jar, r.url), r.header);
  }
  // Building headers must not change the jar when nothing has expired; cookies that were merely
  // not selected stay.
  EXPECT_EQ(s.count(jar), 4u);
  s.free_jar(jar);
}

// The last add has the same key as the first, since the leading "." is ignored in the comparison,
// so it takes over index 0 and the count stays 3. ID and id are separate cookies because names are
// compared with case.
TEST(CookieJar, AddReplacesInPlace) {
  jar_slots s;
  cookie_jar_http* jar = s.new_jar();
  add_one(jar, ".site.a", "/", "a", "1");
  add_one(jar, "site.a", "/", "ID", "x");
  add_one(jar, "site.a", "/", "id", "y");
  add_one(jar, "site.a", "/", "a", "2", 0, 1);
  ASSERT_EQ(s.count(jar), 3u);
  cookie_http* out = s.make();
  ASSERT_EQ(s.get(out, jar, 0), 1);
  EXPECT_STREQ(s.value(out), "2");
  // The whole record is replaced, not just its value: the stored domain loses the "." it had at
  // first, and the secure flag becomes 1.
  EXPECT_STREQ(s.domain(out), "site.a");
  EXPECT_EQ(s.secure(out), 1);
  // Index 3 equals the count, the first index past the end, and must be refused.
  EXPECT_EQ(s.get(out, jar, 3), 0);
  s.drop(out);
  s.clear_jar(jar);
  EXPECT_EQ(s.count(jar), 0u);
  s.free_jar(jar);
}

// Keeps one "key|empty|expiry|name|value" row for each callback. The jar receives its address as
// user data, so the log must live as long as the jar may call it.
struct removed_log {
  std::vector<std::string> rows;
  // Static so that it fits the plain function pointer type; the log comes in through user. The
  // texts are copied into a std::string because they are valid only during the call.
  static void note(const char* key, const char* empty, uint64_t expiry, const char* name, const char* value,
                   void* user) {
    ((removed_log*)user)->rows.push_back(std::string(key) + "|" + empty + "|" + std::to_string(expiry) + "|" +
                                        name + "|" + value);
  }
};

TEST(CookieJar, ExpiredCookiesLeaveAtFirstUseAndCallBackOnce) {
  jar_slots s;
  cookie_jar_http* jar = s.new_jar();
  removed_log log;
  s.set_callback(jar, removed_log::note, &log);
  cookie_http* c = s.parse("http://site.a/", "a=1; expires=Wed, 09 Jun 2021 10:18:14 GMT");
  EXPECT_EQ(s.expires(c), 1623233894u);
  s.add(jar, c);
  s.drop(c);
  // Expiry equal to the present second tests the boundary: a cookie is expired when its time is
  // reached, not one second after.
  add_one(jar, "site.a", "/p", "now", "x", now());
  add_one(jar, "other.b", "/", "old", "y", 1000);
  add_one(jar, "site.a", "/", "later", "z", now() + 3600);
  EXPECT_EQ(header_for(jar, "http://site.a/p"), "later=z");
  ASSERT_EQ(log.rows.size(), 2u);
  EXPECT_EQ(log.rows[0], "site.a||1623233894|a|1");
  // The clock value used above was not kept, so it is taken from the row itself: "site.a/p||" has
  // 10 characters and the time has 10 digits. This checks the layout around the expiry, not its
  // value. The key of the first row shows no path because "/" is left out.
  EXPECT_EQ(log.rows[1], "site.a/p||" + log.rows[1].substr(10, 10) + "|now|x");
  EXPECT_EQ(s.count(jar), 2u);  // the expired cookie of another host stays
  // A second request finds the expired cookies already gone, so the log must not grow.
  EXPECT_EQ(header_for(jar, "http://site.a/p"), "later=z");
  EXPECT_EQ(log.rows.size(), 2u);
  s.free_jar(jar);
}

// The only cookie matches the host but expired at second 5. The result must be 0 with an empty
// text, which header_for checks, and the cookie must still be removed.
TEST(CookieJar, OnlyExpiredCookiesGiveAnEmptyHeader) {
  jar_slots s;
  cookie_jar_http* jar = s.new_jar();
  add_one(jar, "site.a", "/", "a", "1", 5);
  EXPECT_EQ(header_for(jar, "http://site.a/"), "");
  EXPECT_EQ(s.count(jar), 0u);
  s.free_jar(jar);
}

TEST(CookieJar, CookiesFiles) {
  jar_slots s;
  scratch_dir dir;
  // Eight lines of which three are kept. The lines cover spaces and tabs as separators, blanks
  // inside a value, a lower-case "true" as the secure flag, more than one CR before the line end,
  // and an empty value after the last tab. The second field may be FALSE, as a record has no place
  // for it.
  std::string text =
      "# Netscape HTTP Cookie File\n"
      "site.a TRUE / FALSE 0 sid a b c\n"
      "  #x\tTRUE\t/\tTRUE\t7\tn\tv\r\n"
      ".site.a\tTRUE\t/p\ttrue\t2000000000\tt\tx\r\r\n"
      "short.a TRUE / FALSE 0\n"
      "\n"
      "site.b\tFALSE\t/\tFALSE\t0\tempty\t\n"
      "#HttpOnly_site.c\tFALSE\t/\tFALSE\t0\th\t1\n";
  std::string path = dir.write("cookies.txt", text);
  ptr_array* out = new_ptr_array(1);
  ASSERT_EQ(s.read_file(out, path.c_str()), 3);
  std::vector<std::string> got;
  for (uint32_t i = 0; i < 3; i++) {
    cookie_http* c = (cookie_http*)get_ptr_array(out, i);
    got.push_back(std::string(s.domain(c)) + "|" + s.path(c) + "|" + std::to_string(s.secure(c)) + "|" +
                  std::to_string(s.expires(c)) + "|" + s.name(c) + "|" + s.value(c));
    // Records read from a file belong to the caller, so each is freed here; free_array afterwards
    // releases just the list.
    s.drop(c);
  }
  // "  #x" is no comment, but a domain starting with "#" could never be
  // written back as a line: it is dropped.
  EXPECT_EQ(got[0], "site.a|/|0|0|sid|a b c");
  EXPECT_EQ(got[1], ".site.a|/p|1|2000000000|t|x");
  EXPECT_EQ(got[2], "site.b|/|0|0|empty|");
  free_array(out);

  ptr_array* none = new_ptr_array(1);
  EXPECT_EQ(s.read_file(none, dir.write("comments.txt", "# a\n# b\n").c_str()), 0);
  free_array(none);
}

// A cookie goes to a cookies-file line only when that line reads back as the
// same cookie; any other cookie is refused with nothing written.
TEST(CookieJar, CookiesFileLinesReadBackAsTheSameCookie) {
  struct row {
    // std::string carries a length, so a row can hold NUL bytes that a C string would cut off.
    std::string domain, path, name, value;
    uint64_t expiry;
    int32_t secure;
    bool fits;
  } rows[] = {
      {"site.a", "/", "sid", "abc", 0, 0, true},
      {".site.a", "/p/q", "t", "", 2000000000, 1, true},
      {"site.a", "/", "v", "a b\tc ", 4000000000u, 0, true},
      {"site.a", "/", "big", "1", UINT64_MAX, 0, true},
      {"site.a", "/", "neg", "1", (uint64_t)-5, 0, true},
      {"", "/", "sid", "abc", 0, 0, false},
      {"site a", "/", "sid", "abc", 0, 0, false},
      {"site.a", "", "sid", "abc", 0, 0, false},
      {"site.a", "/a b", "sid", "abc", 0, 0, false},
      {"site.a", "/", "s\tid", "abc", 0, 0, false},
      {"site.a", "/", "", "abc", 0, 0, false},
      {"site.a", "/", std::string(2, '\0'), "abc", 0, 0, false},
      {std::string(1, '\0'), "/", "sid", "abc", 0, 0, false},
      {"site.a", "/", "sid", "a\nb", 0, 0, false},
      {"site.a", "/", "sid", "a\rb", 0, 0, false},
      {"site.a", "/", "sid", std::string("a\0b", 3), 0, 0, false},
      {"site.a", "/", "sid", " abc", 0, 0, false},
      {"#site.a", "/", "sid", "abc", 0, 0, false},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.domain + "|" + r.path + "|" + r.name + "|" + r.value);
    cookie_http* c = new_cookie_http();
    // Fields are filled by byte count rather than through the setters, which take text without a
    // length and could not store an inner NUL.
    set_bytes_d_string(c->domain, r.domain.data(), r.domain.size());
    set_bytes_d_string(c->path, r.path.data(), r.path.size());
    set_bytes_d_string(c->name, r.name.data(), r.name.size());
    set_bytes_d_string(c->value, r.value.data(), r.value.size());
    c->expiry = r.expiry;
    c->secure = r.secure;
    // The check and the printer are held to the same answer, so a caller may rely on either one.
    EXPECT_EQ(fits_cookies_file_cookie_http(c), r.fits ? 1 : 0);
    FILE* f = tmpfile();
    EXPECT_EQ(print_cookie_http(c, f), r.fits ? 1 : 0);
    std::vector<uint8_t> bytes = stream_contents(f);
    fclose(f);
    std::string line(bytes.begin(), bytes.end());
    if (!r.fits) {
      // A refused cookie must leave the stream untouched; a partial line would spoil the file for
      // the cookies around it.
      EXPECT_EQ(line, "");
    } else {
      ptr_array* out = new_ptr_array(1);
      ASSERT_EQ(read_cookies_text_http(out, line.data(), line.size()), 1) << line;
      cookie_http* back = (cookie_http*)get_ptr_array(out, 0);
      EXPECT_EQ(std::string(back->domain->buf, back->domain->len), r.domain);
      EXPECT_EQ(std::string(back->path->buf, back->path->len), r.path);
      EXPECT_EQ(std::string(back->name->buf, back->name->len), r.name);
      EXPECT_EQ(std::string(back->value->buf, back->value->len), r.value);
      // Covers the full 64 bits: 4000000000 does not fit a signed 32-bit number, and UINT64_MAX
      // and -5 must survive being printed and parsed again.
      EXPECT_EQ(back->expiry, r.expiry);
      EXPECT_EQ(back->secure, r.secure);
      free_cookie_http(back);
      free_array(out);
    }
    free_cookie_http(c);
  }
}

TEST(CookieJar, FileMadeByCurlReadsBack) {
  jar_slots s;
  scratch_dir dir;
  // curl writes what it would store: its own writer, no server needed for a
  // cookie given on the command line with -b and kept with -c.
  std::string jar_path = dir.file("curl.txt");
  std::string cmd = "curl -s -o /dev/null --max-time 5 -c '" + jar_path +
                    "' -H 'Host: x' 'file:///dev/null' -b '" + dir.write("in.txt",
                    "site.a\tFALSE\t/\tFALSE\t2000000000\tsid\tabc\n.site.b\tTRUE\t/p\tTRUE\t0\tx\ty z\n") + "'";
  ASSERT_EQ(system(cmd.c_str()), 0);
  ptr_array* out = new_ptr_array(1);
  ASSERT_EQ(s.read_file(out, jar_path.c_str()), 2);
  cookie_jar_http* jar = s.new_jar();
  for (uint32_t i = 0; i < 2; i++) {
    // The jar copies the cookie, so the record read from the file is freed right after it.
    s.add(jar, (cookie_http*)get_ptr_array(out, i));
    s.drop((cookie_http*)get_ptr_array(out, i));
  }
  free_array(out);
  // https is needed because this cookie is marked secure; the host falls under ".site.b" and "/p"
  // occurs in "/p/q". Its expiry of 0 means no expiry, not a time long past.
  EXPECT_EQ(header_for(jar, "https://www.site.b/p/q"), "x=y z");
  EXPECT_EQ(header_for(jar, "http://site.a/"), "sid=abc");
  s.free_jar(jar);
}

TEST(CookieJar, BinaryFormKeepsOrder) {
  // In place for the whole test because some reads below fail on purpose, and a malformed stream
  // can be reported as an error.
  capture_errors errors;
  jar_slots s;
  cookie_jar_http* jar = s.new_jar();
  removed_log log;
  s.set_callback(jar, removed_log::note, &log);
  // Expired since second 5, yet it must be written and read back: only building a header removes
  // expired cookies.
  add_one(jar, "z.a", "/", "z", "1", 5, 1);
  add_one(jar, "a.a", "/x", "a", "", 2000000000);
  add_one(jar, ".m.a", "", "m", "3 4");
  std::vector<uint8_t> bytes = written(jar);
  FILE* f = stream_with(bytes);
  cookie_jar_http* back = s.read_jar(f);
  fclose(f);
  ASSERT_NE(back, nullptr);
  // The source jar has a callback, but a function pointer has no meaning in a file, so the new jar
  // must start without one.
  EXPECT_EQ(back->callback, nullptr);
  // Writing the copy again and comparing bytes checks order, count and each stored field in one
  // step.
  EXPECT_EQ(written(back), bytes);
  cookie_http* c = s.make();
  ASSERT_EQ(s.get(c, back, 0), 1);
  EXPECT_STREQ(s.name(c), "z");
  EXPECT_EQ(s.secure(c), 1);
  ASSERT_EQ(s.get(c, back, 2), 1);
  EXPECT_STREQ(s.value(c), "3 4");
  s.drop(c);
  s.free_jar(back);

  // Cut at every byte: no jar, nothing leaked.
  for (size_t n = 0; n < bytes.size(); n++) {
    // n stops one short of the full size, so each stream is a true prefix, from empty to one byte
    // missing, and none may yield a jar.
    FILE* cut = stream_with(std::vector<uint8_t>(bytes.begin(), bytes.begin() + n));
    EXPECT_EQ(s.read_jar(cut), nullptr) << n;
    fclose(cut);
  }
  // A huge count, a huge string capacity.
  std::vector<uint8_t> huge;
  append_le_u64(huge, 1);
  // Promises 2^40 cookies with no bytes after the count. The reader must fail on the missing first
  // cookie and not trust the count.
  append_le_u64(huge, 1ull << 40);
  f = stream_with(huge);
  EXPECT_EQ(s.read_jar(f), nullptr);
  fclose(f);
  std::vector<uint8_t> big_string;
  append_le_u64(big_string, 1);
  append_le_u64(big_string, 1);
  // The first string of the one cookie claims a capacity of 0x7fffffff and a length of 3. The
  // length is within the capacity, so that check passes, but the stream ends before the bytes do.
  append_le_words(big_string, {0x7fffffff, 3});
  f = stream_with(big_string);
  EXPECT_EQ(s.read_jar(f), nullptr);
  fclose(f);
  s.free_jar(jar);
}

// "secret-value" has 12 characters, hence "<12 bytes>". The cookie expired at second 7 and is
// still listed, since dumping removes nothing, and the callback flag is 0 because none was set.
TEST(CookieJar, DumpShowsNoValue) {
  jar_slots s;
  cookie_jar_http* jar = s.new_jar();
  add_one(jar, "site.a", "/", "sid", "secret-value", 7, 1);
  FILE* f = tmpfile();
  dump_cookie_jar_http(jar, f);
  std::vector<uint8_t> bytes = stream_contents(f);
  fclose(f);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()),
            "************ COOKIE JAR ************\n"
            "version=1\n"
            "cookie pass expiration callback = 0\n"
            "number of cookies=1\n"
            "site.a TRUE / TRUE 7 sid <12 bytes>\n"
            "************ COOKIE JAR ************\n");
  s.free_jar(jar);
}

// Eight threads add 200 cookies each while building headers from the same jar, which sets writers
// against readers of its lock. The names carry thread and index, as in "t3_17", so no add replaces
// another and 8 * 200 = 1600 must remain.
TEST(CookieJar, ThreadsAddingAndBuildingLoseNothing) {
  jar_slots s;
  cookie_jar_http* jar = s.new_jar();
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; t++) {
    // t is captured by value because the loop goes on changing it while the threads run; the jar
    // pointer is shared on purpose.
    threads.emplace_back([jar, t] {
      jar_slots s;
      // Each thread needs its own output string: the jar's lock guards the cookies, not the buffer
      // the header is written to.
      d_string* out = new_d_string(64);
      for (int i = 0; i < 200; i++) {
        std::string name = "t" + std::to_string(t) + "_" + std::to_string(i);
        add_one(jar, "site.a", "/", name.c_str(), "v");
        s.header(out, jar, "http://site.a/");
      }
      free_d_string(out);
    });
  }
  // All threads must have ended before the count is final and before the jar may be freed.
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(s.count(jar), 1600u);
  std::string h = header_for(jar, "http://site.a/");
  // Neither the names nor the value "v" contains "=", so each "=" stands for one cookie sent.
  EXPECT_EQ(std::count(h.begin(), h.end(), '='), 1600);
  s.free_jar(jar);
}

}  // namespace
