// URL objects and request targets, reached through the entry table as a host does.
#include "http/url/url_http.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "entry_fixture.h"
#include "http/url/target_http.h"
#include "base/dstring/d_string.h"
#include "test_support.h"

namespace {

// Checks how URL text is split into components, printed back, edited, resolved against links and
// turned into request targets. Slot numbers are bound to typed function pointers, and the tests
// call through these or call the library functions by name on the same objects. Most tests walk a
// table of rows: a text is parsed, its parts are read, and the printed form is compared. Later
// tests change an object in a set order, since what is printed depends on which setter ran last.
// Objects are freed by an explicit drop or free call, or by a holder at the end of its scope.
struct url_slots {
  url_http* (*make)() = slot_fn<url_http* (*)()>(2273);
  url_http* (*make_from)(const char*) = slot_fn<url_http* (*)(const char*)>(2479);
  void (*drop)(url_http*) = slot_fn<void (*)(url_http*)>(2446);
  void (*clear)(url_http*) = slot_fn<void (*)(url_http*)>(2445);
  // The source comes first and the destination second, the reverse of the copy slot that the
  // target test uses.
  void (*copy)(url_http*, url_http*) = slot_fn<void (*)(url_http*, url_http*)>(2444);
  int32_t (*parse)(url_http*, const char*) = slot_fn<int32_t (*)(url_http*, const char*)>(2465);
  const char* (*text)(d_string*, url_http*) = slot_fn<const char* (*)(d_string*, url_http*)>(2378);
  const char* (*no_fragment)(d_string*, url_http*) = slot_fn<const char* (*)(d_string*, url_http*)>(2379);
  const char* (*robots)(d_string*, url_http*) = slot_fn<const char* (*)(d_string*, url_http*)>(2377);
  const char* (*authority)(d_string*, url_http*) = slot_fn<const char* (*)(d_string*, url_http*)>(2282);
  const char* (*query)(d_string*, url_http*) = slot_fn<const char* (*)(d_string*, url_http*)>(2376);
  const char* (*raw)(url_http*) = slot_fn<const char* (*)(url_http*)>(2449);
  int32_t (*scheme)(url_http*) = slot_fn<int32_t (*)(url_http*)>(2453);
  const char* (*host)(url_http*) = slot_fn<const char* (*)(url_http*)>(2448);
  int32_t (*port)(url_http*) = slot_fn<int32_t (*)(url_http*)>(2452);
  const char* (*user)(url_http*) = slot_fn<const char* (*)(url_http*)>(2454);
  const char* (*password)(url_http*) = slot_fn<const char* (*)(url_http*)>(2450);
  const char* (*path)(url_http*) = slot_fn<const char* (*)(url_http*)>(2451);
  const char* (*fragment)(url_http*) = slot_fn<const char* (*)(url_http*)>(2447);
  void (*set_scheme)(url_http*, int32_t) = slot_fn<void (*)(url_http*, int32_t)>(2464);
  void (*set_host)(url_http*, const char*) = slot_fn<void (*)(url_http*, const char*)>(2457);
  void (*set_port)(url_http*, int32_t) = slot_fn<void (*)(url_http*, int32_t)>(2462);
  void (*set_user)(url_http*, const char*) = slot_fn<void (*)(url_http*, const char*)>(2466);
  void (*set_password)(url_http*, const char*) = slot_fn<void (*)(url_http*, const char*)>(2460);
  void (*set_path)(url_http*, const char*) = slot_fn<void (*)(url_http*, const char*)>(2461);
  void (*set_fragment)(url_http*, const char*) = slot_fn<void (*)(url_http*, const char*)>(2456);
  void (*set_query)(url_http*, const char*) = slot_fn<void (*)(url_http*, const char*)>(2463);
  const char* (*find_param)(url_http*, const char*) = slot_fn<const char* (*)(url_http*, const char*)>(2459);
  void (*set_param)(url_http*, const char*, const char*) =
      slot_fn<void (*)(url_http*, const char*, const char*)>(2458);
  void (*sort)(url_http*) = slot_fn<void (*)(url_http*)>(2455);
  const char* (*resolve)(d_string*, url_http*, const char*) =
      slot_fn<const char* (*)(d_string*, url_http*, const char*)>(2380);
};

// Owns the parsed object and frees it at scope end, also when a failed ASSERT leaves the test
// early. Don't copy a holder: both destructors would free the same pointer.
struct url_holder {
  url_http* u;
  explicit url_holder(const char* text) : u(new_url_from_text_http(text)) {}
  ~url_holder() { free_url_http(u); }
};

// Every parameter as "name|stored value" pairs joined by ",".
std::string params_of(url_http* u) {
  std::string s;
  for (uint64_t i = 0; i < get_param_count_url_http(u); i++) {
    if (i) s += ",";
    // The value is looked up by name, not by index, so two parameters of the same name would both
    // show whatever the lookup finds. The stored value keeps its leading "=", which tells "y"
    // (stored as "") from "y=" (stored as "=").
    s += std::string(get_param_name_url_http(nullptr, u, i)) + "|" + find_param_url_http(u, get_param_name_url_http(nullptr, u, i));
  }
  return s;
}

TEST(UrlHttp, ParsesAndPrintsThroughTheEntryTable) {
  url_slots s;
  struct row {
    const char* text;
    int32_t scheme;
    const char* host;
    int32_t port;
    const char* user;
    const char* password;
    const char* path;
    const char* fragment;
    const char* full;
    const char* query;
  };
  // A port is printed when it differs from the default of its scheme: 443 vanishes from an https
  // URL, while 80 stays. User information needs a colon, so "u:@h" gives user "u" but "u@h"
  // remains whole as the host. Empty pieces between ampersands are dropped, turning "&&a&=b&c="
  // into "a&=b&c=". Text without a scheme gets scheme 0, an empty host and port 0, and prints as
  // it came.
  const row rows[] = {
      {"HTTP://Host:8080/a/b?x=1&y#top", 1, "Host", 8080, "", "", "/a/b", "top", "http://Host:8080/a/b?x=1&y#top",
       "x=1&y"},
      {"http://h:80/", 1, "h", 80, "", "", "/", "", "http://h/", ""},
      {"https://h:443/x", 2, "h", 443, "", "", "/x", "", "https://h/x", ""},
      {"https://h:80/", 2, "h", 80, "", "", "/", "", "https://h:80/", ""},
      {"ftp://h:21/f", 3, "h", 21, "", "", "/f", "", "ftp://h/f", ""},
      {"ftps://h:990/f", 4, "h", 990, "", "", "/f", "", "ftps://h/f", ""},
      {"http://u:p@h/x", 1, "h", 80, "u", "p", "/x", "", "http://u:p@h/x", ""},
      {"http://u:@h/x", 1, "h", 80, "u", "", "/x", "", "http://u:@h/x", ""},
      {"http://u@h/x", 1, "u@h", 80, "", "", "/x", "", "http://u@h/x", ""},
      {"http://h@u:1/x", 1, "h@u", 1, "", "", "/x", "", "http://h@u:1/x", ""},
      {"http://h", 1, "h", 80, "", "", "/", "", "http://h/", ""},
      {"http://h?q=1", 1, "h", 80, "", "", "/", "", "http://h/?q=1", "q=1"},
      {"http://h:/p", 1, "h", 80, "", "", "/p", "", "http://h/p", ""},
      {"http://h/p?&&a&=b&c=#f", 1, "h", 80, "", "", "/p", "f", "http://h/p?a&=b&c=#f", "a&=b&c="},
      {"http://h/p?", 1, "h", 80, "", "", "/p", "", "http://h/p", ""},
      {"http://h/p?a=b=c", 1, "h", 80, "", "", "/p", "", "http://h/p?a=b=c", "a=b=c"},
      {"mailto:someone", 5, "", 0, "", "", "someone", "", "mailto:someone", ""},
      {"About:blank", 6, "", 0, "", "", "blank", "", "about:blank", ""},
      {"h/a", 0, "", 0, "", "", "/", "", "h/a", ""},
      {"", 0, "", 0, "", "", "/", "", "", ""},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.text);
    url_http* u = s.make();
    ASSERT_NE(u, nullptr);
    // Parsing reports 1 for these rows even when the text is empty or has no scheme, so the result
    // doesn't tell whether a host was found.
    EXPECT_EQ(s.parse(u, r.text), 1);
    EXPECT_STREQ(s.raw(u), r.text);
    EXPECT_EQ(s.scheme(u), r.scheme);
    EXPECT_STREQ(s.host(u), r.host);
    EXPECT_EQ(s.port(u), r.port);
    EXPECT_STREQ(s.user(u), r.user);
    EXPECT_STREQ(s.password(u), r.password);
    EXPECT_STREQ(s.path(u), r.path);
    EXPECT_STREQ(s.fragment(u), r.fragment);
    // The text is asked for twice, without and with a caller's buffer, and both forms must agree.
    EXPECT_STREQ(s.text(nullptr, u), r.full);
    d_string_holder out;
    EXPECT_STREQ(s.text(out.s, u), r.full);
    EXPECT_STREQ(s.query(out.s, u), r.query);
    s.drop(u);
  }
}

TEST(UrlHttp, ComponentsOfTheFirstExample) {
  url_holder h("HTTP://Host:8080/a/b?x=1&y#top");
  // "x" has the stored value "=1", while "y", written without an equals sign, has an empty one.
  EXPECT_EQ(params_of(h.u), "x|=1,y|");
  d_string_holder out;
  // Reading by index strips the "=" that the stored value carries.
  EXPECT_STREQ(get_param_value_url_http(out.s, h.u, 0), "1");
  EXPECT_EQ(out.text(), "1");
  EXPECT_STREQ(get_param_value_url_http(nullptr, h.u, 1), "");
  // An index past the last parameter gives null, whereas a parameter without a value gives an
  // empty string, so callers can tell the two apart.
  EXPECT_EQ(get_param_value_url_http(out.s, h.u, 2), nullptr);
  EXPECT_STREQ(get_text_no_fragment_url_http(out.s, h.u), "http://Host:8080/a/b?x=1&y");
  // Scheme, host and port are kept; path, query and fragment give way to the fixed file name.
  EXPECT_STREQ(get_robots_url_http(out.s, h.u), "http://Host:8080/robots.txt");
  EXPECT_STREQ(write_authority_url_http(out.s, h.u), "Host:8080");
}

// A malformed port is a warning to the handler and cuts the URL to its host.
TEST(UrlHttp, MalformedPortsWarn) {
  capture_errors errors;
  struct row {
    const char* text;
    const char* full;
  };
  // The ports fail in different ways: a stray letter, a number far too large, 2147483648, which is
  // one more than a signed 32-bit integer holds, and a minus sign. The user and password come
  // before the port and survive; path, query and fragment after it are lost.
  const row rows[] = {
      {"http://h:8a/x", "http://h/"},
      {"http://h:99999999999/", "http://h/"},
      {"http://h:2147483648/x?a#f", "http://h/"},
      {"https://u:p@h:-1/x", "https://u:p@h/"},
  };
  for (const row& r : rows) {
    url_http* u = new_url_http();
    // Emptied for each row, so that the size check below counts this parse alone.
    errors.clear();
    testing::internal::CaptureStderr();
    EXPECT_EQ(parse_url_http(u, r.text), 1);
    // With a handler installed, the warning must reach the handler and leave standard error empty.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], std::make_pair((uint32_t)ERR_WARNING, std::string("fail to to parse url ") + r.text));
    EXPECT_STREQ(get_text_url_http(nullptr, u), r.full) << r.text;
    EXPECT_STREQ(get_path_url_http(u), "/");
    EXPECT_EQ(get_param_count_url_http(u), 0u);
    free_url_http(u);
  }
  // The largest signed 32-bit value is still accepted, which fixes the limit exactly between this
  // port and the 2147483648 row above.
  url_holder big("http://h:2147483647/");
  EXPECT_EQ(get_port_url_http(big.u), 2147483647);
}

TEST(UrlHttp, SettersReprintAndClearCopy) {
  url_slots s;
  url_http* u = s.make_from("http://h/a");
  // The port was filled in as 80 for http. Under https that is no longer the default, so it now
  // shows in the printed text until 443 is set.
  s.set_scheme(u, URL_SCHEME_HTTPS);
  EXPECT_STREQ(s.text(nullptr, u), "https://h:80/a");  // the port stays
  s.set_port(u, 443);
  s.set_host(u, "example.org");
  s.set_user(u, "me");
  // A null password acts as an empty one: the colon after the user is still printed, as in "me:@".
  s.set_password(u, nullptr);
  s.set_path(u, "/p/q.html");
  s.set_fragment(u, "frag");
  // The query is cut at "#", and the fragment set just before is left alone.
  s.set_query(u, "k=v&w#ignored");
  EXPECT_STREQ(s.text(nullptr, u), "https://me:@example.org/p/q.html?k=v&w#frag");
  // The file part starts at the last slash and includes it, although the setter below takes a name
  // without one.
  EXPECT_STREQ(get_file_url_http(u), "/q.html");
  // Changes the path at once but leaves the printed text as it was; the next setter that reprints,
  // here the one for the user, brings the new file name in.
  set_file_url_http(u, "r.html");
  EXPECT_STREQ(s.path(u), "/p/r.html");
  EXPECT_STREQ(s.text(nullptr, u), "https://me:@example.org/p/q.html?k=v&w#frag");  // not reprinted
  // An empty user, with the password empty too, removes the whole "me:@" part and not just the
  // name.
  s.set_user(u, "");
  EXPECT_STREQ(s.text(nullptr, u), "https://example.org/p/r.html?k=v&w#frag");

  url_http* c = s.make();
  s.copy(u, c);
  EXPECT_STREQ(s.text(nullptr, c), s.text(nullptr, u));
  // The setters never touched the raw text, so the copy carries the text first parsed, not the
  // edited URL.
  EXPECT_STREQ(s.raw(c), "http://h/a");
  EXPECT_EQ(params_of(c), "k|=v,w|");
  // A cleared object goes back to http and port 80, not to the scheme 0 and port 0 that parsing an
  // empty text gives.
  s.clear(c);
  EXPECT_EQ(s.scheme(c), URL_SCHEME_HTTP);
  EXPECT_EQ(s.port(c), 80);
  EXPECT_STREQ(s.host(c), "");
  EXPECT_EQ(get_param_count_url_http(c), 0u);
  s.drop(c);
  s.drop(u);

  // A path with no slash counts entirely as the file. Replacing the file then puts a slash in
  // front, so "name" becomes "/x".
  url_holder bare("http://h/name");
  set_path_url_http(bare.u, "name");
  EXPECT_STREQ(get_file_url_http(bare.u), "name");
  set_file_url_http(bare.u, "x");
  EXPECT_STREQ(get_path_url_http(bare.u), "/x");
}

TEST(UrlHttp, ResolvesLinks) {
  url_slots s;
  url_holder base("http://h/a/b/c.html?p=1#f");
  struct row {
    const char* link;
    const char* result;
  };
  // Relative links start from the directory "/a/b/", and extra ".." steps stop at the root. "?q"
  // keeps the file but replaces the query and drops the fragment, while "#g" keeps the query. An
  // empty link gives the directory, not the base document. A dot segment is folded when a slash
  // follows it: "./" disappears, but a bare "." or ".." stays in the result. A link with its own
  // scheme comes back unchanged, capitals included.
  const row rows[] = {
      {"d.html", "http://h/a/b/d.html"},
      {"../d.html", "http://h/a/d.html"},
      {"../../../d", "http://h/d"},
      {"/x/./y", "http://h/x/y"},
      {"?q", "http://h/a/b/c.html?q"},
      {"#g", "http://h/a/b/c.html?p=1#g"},
      {"//o/p", "http://o/p"},
      {"///o/p", "http://o/p"},
      {"FTP://x/y", "FTP://x/y"},
      {"mailto:a@b", "mailto:a@b"},
      {"", "http://h/a/b/"},
      {".", "http://h/a/b/."},
      {"..", "http://h/a/b/.."},
      {"./", "http://h/a/b/"},
      {"e/../f", "http://h/a/b/f"},
  };
  d_string_holder out;
  for (const row& r : rows) EXPECT_STREQ(s.resolve(out.s, base.u, r.link), r.result) << r.link;
  // User, password and a port other than the default are carried over from the base into the
  // result.
  url_holder port("https://u:p@h:8443/dir/");
  EXPECT_STREQ(s.resolve(out.s, port.u, "x"), "https://u:p@h:8443/dir/x");
  // A base without a scheme, or a mailto base as below, has no host to build on, so the link is
  // returned as given.
  url_holder none("h/a");
  EXPECT_STREQ(s.resolve(out.s, none.u, "x"), "x");
  url_holder mail("mailto:x");
  EXPECT_STREQ(s.resolve(out.s, mail.u, "y"), "y");
}

TEST(UrlHttp, SortsAndFindsParameters) {
  url_slots s;
  url_holder h("http://h/?b=2&a=1&b=3");
  // Sorting also merges equal names, and the last value wins: of b=2 and b=3 only b=3 is left.
  s.sort(h.u);
  EXPECT_EQ(params_of(h.u), "a|=1,b|=3");
  EXPECT_STREQ(s.text(nullptr, h.u), "http://h/?a=1&b=3");
  s.set_param(h.u, "k", "v");
  EXPECT_STREQ(s.find_param(h.u, "k"), "=v");
  EXPECT_EQ(params_of(h.u), "a|=1,b|=3,k|=v");
  // An existing name gets its value replaced in place, so the count doesn't grow.
  s.set_param(h.u, "b", "4");
  // A null value is stored as "=", printed as "0=". In a sorted list the new name goes to its
  // sorted place, here ahead of "a".
  s.set_param(h.u, "0", nullptr);
  EXPECT_STREQ(s.text(nullptr, h.u), "http://h/?0=&a=1&b=4&k=v");
  // Lookup minds case: "b" is present, yet "B" isn't found.
  EXPECT_EQ(s.find_param(h.u, "B"), nullptr);

  // This list was never sorted, so a new name is appended: "k" lands at index 1, after "x", though
  // it would sort before it.
  url_holder u("http://h/?x=1");
  s.set_param(u.u, "k", "v");
  EXPECT_STREQ(s.find_param(u.u, "k"), "=v");
  EXPECT_STREQ(get_param_value_url_http(nullptr, u.u, 1), "v");
  EXPECT_STREQ(s.text(nullptr, u.u), "http://h/?x=1&k=v");
}

// After sorting, the halving search finds exactly what a scan finds, names of
// mixed case included (they sort together under folding but compare by bytes).
TEST(UrlHttp, SortedLookupAgreesWithAScan) {
  // The fixed seed gives the same sequence on each run, so a failure can be repeated.
  std::mt19937 rng(7);
  // In ASCII "[", "_" and "`" lie between "Z" and "a", so their order relative to letters depends
  // on which way case is folded. The empty name is included as well.
  const char* names[] = {"a", "A", "b", "B", "ab", "Ab", "aB", "_", "Z", "z", "0", "", "zz", "Zz", "[", "`"};
  for (int round = 0; round < 200; round++) {
    std::string q;
    // With 1 to 12 draws from 16 names, a query can repeat names and always leaves some absent, so
    // hits and misses are both tested.
    int n = 1 + (int)(rng() % 12);
    for (int i = 0; i < n; i++) q += std::string(i ? "&" : "") + names[rng() % 16] + "=" + std::to_string(i);
    url_holder h(("http://h/?" + q).c_str());
    sort_params_url_http(h.u);
    // Names added after the sort go in at their place.
    for (int i = 0; i < 3; i++) set_param_url_http(h.u, names[rng() % 16], "new");
    // Names are copied into strings, giving the scan its own list that doesn't rely on the lookup
    // under test.
    std::vector<std::string> present;
    for (uint64_t i = 0; i < get_param_count_url_http(h.u); i++) present.push_back(get_param_name_url_http(nullptr, h.u, i));
    for (const char* name : names) {
      // The comparison is by exact bytes, matching the case-sensitive lookup.
      bool scanned = std::find(present.begin(), present.end(), std::string(name)) != present.end();
      EXPECT_EQ(find_param_url_http(h.u, name) != nullptr, scanned) << q << " name '" << name << "'";
    }
  }
}

TEST(TargetHttp, FromUrlAndBack) {
  auto make = slot_fn<target_http* (*)()>(2274);
  auto drop = slot_fn<void (*)(target_http*)>(2468);
  auto clear = slot_fn<void (*)(target_http*)>(2467);
  auto copy = slot_fn<void (*)(target_http*, target_http*)>(2473);
  auto from_url = slot_fn<int32_t (*)(target_http*, const char*)>(2474);
  auto write = slot_fn<int32_t (*)(d_string*, target_http*)>(2307);
  auto scheme = slot_fn<int32_t (*)(target_http*)>(2470);
  auto host = slot_fn<const char* (*)(target_http*)>(2471);
  auto port = slot_fn<int32_t (*)(target_http*)>(2469);
  auto path = slot_fn<const char* (*)(target_http*)>(2472);
  auto set_path = slot_fn<void (*)(target_http*, const char*)>(2476);

  struct row {
    const char* text;
    int32_t result, scheme;
    const char* host;
    int32_t port;
    const char* path;
  };
  // Targets number their schemes from 0 for http, unlike URL objects, where http is 1. A text
  // without a scheme is taken as http, and the query stays part of the path. User information ends
  // at the last "@" before the path, so "a@b@h" gives host "h" and the "@" in "/x@y" is kept. For
  // ftps, which the URL parser knows, and for gopher the result is 0, with empty host and path and
  // port 80.
  const row rows[] = {
      {"h:81/p", 1, 0, "h", 81, "/p"},
      {"http://h/a?b", 1, 0, "h", 80, "/a?b"},
      {"HTTPS://h", 1, 1, "h", 443, "/"},
      {"ftp://u:p@h:2121/f", 1, 2, "h", 2121, "/f"},  // user information is not the host
      {"http://a@b@h/x@y", 1, 0, "h", 80, "/x@y"},
      {"ftps://h/", 0, 0, "", 80, ""},
      {"gopher://h/", 0, 0, "", 80, ""},
  };
  d_string_holder out;
  for (const row& r : rows) {
    SCOPED_TRACE(r.text);
    target_http* t = make();
    EXPECT_EQ(from_url(t, r.text), r.result);
    EXPECT_EQ(scheme(t), r.scheme);
    EXPECT_STREQ(host(t), r.host);
    EXPECT_EQ(port(t), r.port);
    EXPECT_STREQ(path(t), r.path);
    drop(t);
  }
  EXPECT_EQ(from_url(nullptr, "http://h/"), 0);

  target_http* t = make();
  // Scheme, port and host are written straight into the record; changing the scheme this way
  // doesn't adjust the port, so both are set.
  t->scheme = TARGET_HTTPS;
  t->port = 443;
  set_d_string(t->host, "h");
  set_path(t, "/p");
  EXPECT_EQ(write(out.s, t), 1);
  EXPECT_EQ(out.text(), "https://h/p");
  t->port = 8443;
  // The buffer still holds the previous URL, so the exact match below also shows that writing
  // replaces its content.
  EXPECT_EQ(write(out.s, t), 1);
  EXPECT_EQ(out.text(), "https://h:8443/p");
  target_http* c = make();
  // The destination comes first here, the other way round from the URL copy.
  copy(c, t);
  EXPECT_STREQ(host(c), "h");
  EXPECT_EQ(port(c), 8443);
  // A target with an empty path can't be written, even though its host is still set.
  set_path(t, "");
  EXPECT_EQ(write(out.s, t), 0);
  clear(c);
  EXPECT_EQ(scheme(c), 0);
  EXPECT_EQ(port(c), 80);
  // The cleared target has its default scheme and port back but can't be written, and a null
  // target likewise gives 0.
  EXPECT_EQ(write(out.s, c), 0);
  EXPECT_EQ(write(out.s, nullptr), 0);
  drop(c);
  drop(t);
}

}  // namespace
