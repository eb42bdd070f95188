// Header lists, reached through the entry table.
#include "http/header/header_http.h"

#include <gtest/gtest.h>
#include <locale.h>

#include <string>

#include "entry_fixture.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "test_support.h"

namespace {

// Checks a header list both through functions fetched by number from the entry table and through
// direct calls on the same objects, so the two routes must agree. The first test covers the raw
// field operations: order, case, replacing and clearing. The second covers the typed getters and
// setters, where a number once parsed is cached apart from the field text. The last two cover the
// conversion between date texts and seconds, first under a foreign locale and then at the limits
// of the accepted years. A list made in a test is freed at that test's end.
struct header_slots {
  header_http* (*make)() = slot_fn<header_http* (*)()>(2264);
  void (*drop)(header_http*) = slot_fn<void (*)(header_http*)>(2311);
  void (*clear)(header_http*) = slot_fn<void (*)(header_http*)>(2310);
  int32_t (*set)(header_http*, const char*, const char*) = slot_fn<int32_t (*)(header_http*, const char*, const char*)>(2328);
  int32_t (*add)(header_http*, const char*, const char*) = slot_fn<int32_t (*)(header_http*, const char*, const char*)>(2329);
  int32_t (*get)(header_http*, const char*, d_string*) = slot_fn<int32_t (*)(header_http*, const char*, d_string*)>(2327);
  int32_t (*get_all)(header_http*, const char*, d_strings*) = slot_fn<int32_t (*)(header_http*, const char*, d_strings*)>(2330);
  int32_t (*has)(header_http*, const char*) = slot_fn<int32_t (*)(header_http*, const char*)>(2326);
  void (*write)(header_http*, d_string*) = slot_fn<void (*)(header_http*, d_string*)>(2323);
};

// Writes the whole list into one string, so a single comparison covers field order, name spelling
// and line ends.
std::string written(header_http* h) {
  d_string_holder out;
  write_header_http(h, out.s);
  return out.text();
}

TEST(HeaderHttp, FieldsKeepOrderAndMatchWithoutCase) {
  header_slots s;
  header_http* h = s.make();
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(s.add(h, "Set-Cookie", "a=1"), 1);
  EXPECT_EQ(s.set(h, "Content-Type", "text/plain"), 1);
  EXPECT_EQ(s.add(h, "Set-Cookie", "b=2"), 1);
  d_strings* all = new_d_strings(4);
  // The result is the number of matches, and the values arrive in list order although another
  // field stands between them.
  EXPECT_EQ(s.get_all(h, "set-cookie", all), 2);
  EXPECT_STREQ(get_d_strings(nullptr, all, 0), "a=1");
  EXPECT_STREQ(get_d_strings(nullptr, all, 1), "b=2");
  // Names are compared whole: "Cookie" does not match "Set-Cookie", just as "Set-Cookie2" and
  // "Content" find nothing below.
  EXPECT_EQ(s.get_all(h, "Cookie", all), 0);
  free_d_strings(all, all->owner);
  d_string_holder out;
  // With two matching fields the single getter gives the first one, a=1.
  EXPECT_EQ(s.get(h, "SET-COOKIE", out.s), 1);
  EXPECT_EQ(out.text(), "a=1");
  EXPECT_EQ(s.get(h, "Set-Cookie2", out.s), 0);
  EXPECT_EQ(s.has(h, "content-TYPE"), 1);
  EXPECT_EQ(s.has(h, "Content"), 0);

  // Set replaces the first match in place, with the name as now spelled.
  EXPECT_EQ(s.set(h, "content-type", "text/html"), 1);
  EXPECT_EQ(written(h), "Set-Cookie: a=1\r\ncontent-type: text/html\r\nSet-Cookie: b=2\r\n");
  // A value taken from the list itself survives the change.
  EXPECT_EQ(s.set(h, "Set-Cookie", find_field_header_http(h, "set-cookie")), 1);
  EXPECT_EQ(written(h), "Set-Cookie: a=1\r\ncontent-type: text/html\r\nSet-Cookie: b=2\r\n");
  s.clear(h);
  EXPECT_EQ(written(h), "");
  EXPECT_EQ(s.has(h, "Set-Cookie"), 0);
  s.drop(h);
}

// The sixteen typed slots, each called once: dates, length and the text fields.
TEST(HeaderHttp, TypedFields) {
  // The slot numbers and the signatures must match the entry table: the cast hides a wrong pairing
  // from the compiler.
  auto content_length = slot_fn<uint32_t (*)(header_http*)>(2312);
  auto date = slot_fn<uint32_t (*)(header_http*)>(2313);
  auto last_modified = slot_fn<uint32_t (*)(header_http*)>(2314);
  auto set_user_agent = slot_fn<int32_t (*)(header_http*, const char*)>(2315);
  auto set_date = slot_fn<void (*)(header_http*, int64_t)>(2316);
  auto set_last_modified = slot_fn<void (*)(header_http*, int64_t)>(2317);
  auto content_type = slot_fn<int32_t (*)(header_http*, d_string*)>(2318);
  auto host = slot_fn<int32_t (*)(header_http*, d_string*)>(2319);
  auto referer = slot_fn<int32_t (*)(header_http*, d_string*)>(2320);
  auto server = slot_fn<int32_t (*)(header_http*, d_string*)>(2321);
  auto user_agent = slot_fn<int32_t (*)(header_http*, d_string*)>(2322);
  auto set_host = slot_fn<int32_t (*)(header_http*, const char*)>(2324);
  auto set_content_length = slot_fn<void (*)(header_http*, int32_t)>(2325);
  auto set_referer = slot_fn<int32_t (*)(header_http*, const char*)>(2331);
  auto set_server = slot_fn<int32_t (*)(header_http*, const char*)>(2332);
  auto set_content_type = slot_fn<int32_t (*)(header_http*, const char*)>(2333);

  header_http* h = new_header_http();
  d_string_holder out;
  EXPECT_EQ(set_user_agent(h, "agent/1"), 1);
  EXPECT_EQ(set_host(h, "h:81"), 1);
  EXPECT_EQ(set_referer(h, "http://r/"), 1);
  EXPECT_EQ(set_server(h, "srv"), 1);
  EXPECT_EQ(set_content_type(h, "text/html"), 1);
  EXPECT_EQ(user_agent(h, out.s), 1);
  EXPECT_EQ(out.text(), "agent/1");
  EXPECT_EQ(host(h, out.s), 1);
  EXPECT_EQ(out.text(), "h:81");
  EXPECT_EQ(referer(h, out.s), 1);
  EXPECT_EQ(out.text(), "http://r/");
  EXPECT_EQ(server(h, out.s), 1);
  EXPECT_EQ(out.text(), "srv");
  EXPECT_EQ(content_type(h, out.s), 1);
  EXPECT_EQ(out.text(), "text/html");

  EXPECT_EQ(date(h), 0u);  // absent: 0, nothing cached
  add_field_header_http(h, "Date", "Sun, 06 Nov 1994 08:49:37 GMT");
  EXPECT_EQ(date(h), 784111777u);
  // This changes the text behind the cache: the field now says 7 November, while the getter still
  // answers with the 6 November it parsed first.
  set_field_header_http(h, "Date", "Mon, 07 Nov 1994 08:49:37 GMT");
  EXPECT_EQ(date(h), 784111777u);  // the cache holds until cleared
  // The typed setter writes the field too, so the text goes back from 7 to 6 November.
  set_date(h, 784111777);
  EXPECT_STREQ(find_field_header_http(h, "date"), "Sun, 06 Nov 1994 08:49:37 GMT");

  add_field_header_http(h, "Last-Modified", "garbage");
  // An unreadable date parses to -1, which is 4294967295 once returned as uint32_t. An absent
  // field gives 0 instead, so callers can tell the two apart.
  EXPECT_EQ(last_modified(h), 4294967295u);
  // Zero is an ordinary time for the setter: it replaces the garbage with the first second of 1970
  // and does not remove the field.
  set_last_modified(h, 0);
  EXPECT_STREQ(find_field_header_http(h, "Last-Modified"), "Thu, 01 Jan 1970 00:00:00 GMT");

  EXPECT_EQ(content_length(h), 0u);
  set_content_length(h, 0);
  EXPECT_STREQ(find_field_header_http(h, "Content-Length"), "0");
  // Reading stops at the first character that is no digit, so "12abc" counts as 12.
  set_field_header_http(h, "Content-Length", "12abc");
  EXPECT_EQ(content_length(h), 12u);  // 0 was never cached: the field is read again
  set_field_header_http(h, "Content-Length", "99");
  EXPECT_EQ(content_length(h), 12u);
  // After the direct change to "99" the getter still said 12; the typed setter brings cache and
  // text together again at 42.
  set_content_length(h, 42);
  EXPECT_EQ(content_length(h), 42u);
  EXPECT_STREQ(find_field_header_http(h, "Content-Length"), "42");
  // Clearing must drop the cached numbers with the fields, or the date read below would still be
  // 784111777.
  clear_header_http(h);
  EXPECT_EQ(content_type(h, out.s), 0);
  EXPECT_EQ(date(h), 0u);
  free_header_http(h);
}

// Dates are read and written in English whatever the process locale says.
TEST(HeaderHttp, DatesIgnoreTheLocale) {
  struct row {
    const char* text;
    int64_t seconds;
  };
  // The fourth row is the first one's time less 08:49:37, which is 31777 seconds: 784111777 -
  // 31777 = 784080000. A missing zone, a one-digit day and full names are accepted; a missing year
  // or weekday gives -1.
  const row rows[] = {
      {"Sun, 06 Nov 1994 08:49:37 GMT", 784111777},
      {"Sun,  6 Nov 1994 08:49:37 GMT", 784111777},
      {"Thu, 29 Feb 2024 23:59:59", 1709251199},
      {"Sun, 06 Nov 1994", 784080000},  // the date counts without its time
      {"Sunday, 06 November 1994 08:49:37 GMT", 784111777},
      {"Sun, 06 Nov", -1},
      {"06 Nov 1994 08:49:37 GMT", -1},
      {"", -1},
  };
  const char* old = setlocale(LC_ALL, nullptr);
  // The text setlocale returns may be overwritten by its next call, so it is copied before the
  // locale changes.
  std::string saved = old ? old : "C";
  // A null result means the locale is not installed and the current one stays in force; the checks
  // below run either way.
  bool german = setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
  for (const row& r : rows) EXPECT_EQ(parse_date_http(r.text), r.seconds) << r.text;
  header_http* h = new_header_http();
  set_date_header_http(h, 784111777);
  EXPECT_STREQ(find_field_header_http(h, "Date"), "Sun, 06 Nov 1994 08:49:37 GMT");
  set_date_header_http(h, 1709251199);
  EXPECT_STREQ(find_field_header_http(h, "Date"), "Thu, 29 Feb 2024 23:59:59 GMT");
  free_header_http(h);
  // The locale belongs to the whole process, so it is put back before the skip, which returns from
  // the test.
  setlocale(LC_ALL, saved.c_str());
  if (!german) GTEST_SKIP() << "de_DE.UTF-8 is not installed; checked in the C locale only";
}

// The reader and the writer agree at both ends of the four-digit years: what
// is written reads back, and a date past the last one is refused, not read
// as a year of five digits that the writer would then put out.
TEST(HeaderHttp, DateTextsReadBackAtTheEndsOfTheYears) {
  struct row {
    const char* text;
    int64_t seconds;
  };
  // LAST_DATE_HTTP is the first second outside the range and FIRST_DATE_HTTP the first inside it.
  // A leap second at the end of 9999 would land exactly on LAST_DATE_HTTP, so it is refused.
  const row rows[] = {
      {"Fri, 31 Dec 9999 23:59:59 GMT", LAST_DATE_HTTP - 1},
      {"Fri, 31 Dec 9999 23:59:60 GMT", -1},
      {"Sat, 01 Jan 10000 00:00:00 GMT", -1},
      {"Mon, 01 Jan 1900 00:00:00 GMT", FIRST_DATE_HTTP},
      {"Sun, 31 Dec 1899 23:59:59 GMT", -1},
  };
  for (const row& r : rows) EXPECT_EQ(parse_date_http(r.text), r.seconds) << r.text;
  d_string* text = new_d_string(40);
  // The casts give the list one element type, which a braced list in a range-for needs. Zero is
  // among the times because it must not be taken for a failure.
  for (int64_t t : {FIRST_DATE_HTTP, (int64_t)0, (int64_t)784111777, LAST_DATE_HTTP - 1}) {
    ASSERT_EQ(format_date_http(text, t), 1) << t;
    EXPECT_EQ(parse_date_http(text->buf), t) << text->buf;
  }
  EXPECT_EQ(format_date_http(text, LAST_DATE_HTTP), 0);
  // The buffer still held the last date from the loop, so a length of 0 shows that a refused time
  // empties it.
  EXPECT_EQ(text->len, 0u);
  EXPECT_EQ(format_date_http(text, FIRST_DATE_HTTP - 1), 0);
  free_d_string(text);
}

}  // namespace
