// The cookie table: keys, Set-Cookie values, cookies text, the header builder
// with its deletions, and the binary form.
#include "http/cookie_table/cookie_table_http.h"

#include <gtest/gtest.h>
#include <time.h>

#include <string>
#include <vector>

#include "entry_fixture.h"
#include "base/array/int_array.h"
#include "base/dstring/d_string.h"
#include "scratch_dir.h"
#include "stream_bytes.h"
#include "test_support.h"
#include "trace_capture.h"

namespace {

// Exercises the cookie table through function pointers that slot_fn hands out by number, so every
// call in the tests goes through a table_slots object. A test makes a table, feeds it through add,
// Set-Cookie values, cookies text or a binary stream, and then compares it with expected text.
// entries() renders the stored state and header() the cookies sent to a target. Building a header
// can delete outdated entries, so the order of these two matters. Each table a test makes is
// dropped by that same test.
struct table_slots {
  cookie_table_http* (*make)() = slot_fn<cookie_table_http* (*)()>(2265);
  void (*drop)(cookie_table_http*) = slot_fn<void (*)(cookie_table_http*)>(2292);
  void (*clear)(cookie_table_http*) = slot_fn<void (*)(cookie_table_http*)>(2291);
  void (*set_callback)(cookie_table_http*, cookie_deleted_http, void*) =
      slot_fn<void (*)(cookie_table_http*, cookie_deleted_http, void*)>(2295);
  uint32_t (*count)(cookie_table_http*) = slot_fn<uint32_t (*)(cookie_table_http*)>(2293);
  const char* (*key)(cookie_table_http*, uint32_t) = slot_fn<const char* (*)(cookie_table_http*, uint32_t)>(2298);
  const char* (*name)(cookie_table_http*, uint32_t) = slot_fn<const char* (*)(cookie_table_http*, uint32_t)>(2297);
  const char* (*value)(cookie_table_http*, uint32_t) = slot_fn<const char* (*)(cookie_table_http*, uint32_t)>(2299);
  uint32_t (*expires)(cookie_table_http*, uint32_t) = slot_fn<uint32_t (*)(cookie_table_http*, uint32_t)>(2296);
  void (*add)(cookie_table_http*, const char*, const char*, uint32_t, const char*, const char*) =
      slot_fn<void (*)(cookie_table_http*, const char*, const char*, uint32_t, const char*, const char*)>(2302);
  int32_t (*set_cookie)(cookie_table_http*, const char*, const char*, const char*, int64_t) =
      slot_fn<int32_t (*)(cookie_table_http*, const char*, const char*, const char*, int64_t)>(2301);
  int32_t (*text)(cookie_table_http*, const char*, int64_t) =
      slot_fn<int32_t (*)(cookie_table_http*, const char*, int64_t)>(2303);
  int32_t (*load)(cookie_table_http*, const char*) = slot_fn<int32_t (*)(cookie_table_http*, const char*)>(2294);
  int32_t (*header)(cookie_table_http*, const char*, d_string*) =
      slot_fn<int32_t (*)(cookie_table_http*, const char*, d_string*)>(2304);
  void (*write)(cookie_table_http*, FILE*) = slot_fn<void (*)(cookie_table_http*, FILE*)>(2300);
  cookie_table_http* (*read)(cookie_table_http*, FILE*) = slot_fn<cookie_table_http* (*)(cookie_table_http*, FILE*)>(2305);
};

// Cut to 32 bits because the table takes and returns expiry times as uint32_t.
uint32_t now() { return (uint32_t)time(nullptr); }

// Renders each entry as key|name|value|flag, for example "site.a|a|1|0;". The expiry shows only as
// E when it is not 0, so cookies whose expiry depends on the current time still compare equal to
// fixed text.
std::string entries(cookie_table_http* t) {
  table_slots s;
  std::string out;
  for (uint32_t i = 0; i < s.count(t); i++)
    out += std::string(s.key(t, i)) + "|" + s.name(t, i) + "|" + s.value(t, i) + "|" +
           (s.expires(t, i) ? "E" : "0") + ";";
  return out;
}

// Besides returning the text, checks that the call answers 1 exactly when it wrote something and 0
// when no cookie matched. The call may remove outdated entries from t.
std::string header(cookie_table_http* t, const char* target) {
  d_string_holder out(8);
  int32_t r = table_slots().header(t, target, out.s);
  EXPECT_EQ(r, out.s->len ? 1 : 0);
  return out.text();
}

// The bytes have to be taken before fclose, because a tmpfile is deleted when it is closed.
std::vector<uint8_t> written(cookie_table_http* t) {
  FILE* f = tmpfile();
  table_slots().write(t, f);
  std::vector<uint8_t> bytes = stream_contents(f);
  fclose(f);
  return bytes;
}

TEST(CookieTable, Cases) {
  table_slots s;
  struct row {
    const char* what;
    std::vector<std::string> set_cookies;  // default domain site.a, default path given per row
    const char* default_path;
    const char* entries;
    const char* target;
    const char* header;
    // Rows that leave this out get 1. The two rows with a past expiry also expect 1 although
    // nothing is stored, so 1 means the value was accepted, not that an entry exists.
    int32_t taken = 1;  // what adding each Set-Cookie value returns
  } rows[] = {
      {"keys", {"a=1", "a=2; path=/a"}, "/", "site.a|a|1|0;site.a/a|a|2|0;", "http://site.a/a/b", "a=1; a=2; "},
      {"replace", {"a=1; max-age=100", "a=2"}, "/", "site.a|a|2|0;", "site.a/", "a=2; "},
      {"outdated", {"id=7; Path=/; Max-Age=-5"}, "/", "", "site.a/", ""},
      {"pathology", {"id=7; pathology=/x"}, "", "site.a/x|id|7|0;", "site.a/x", "id=7; "},
      {"empty default path", {"id=7"}, "", "site.a|id|7|0;", "http://site.a/", "id=7; "},
      {"two names", {"a=1", "b=2"}, "/", "site.a|a|1|0;site.a|b|2|0;", "http://www.site.a/", "a=1; b=2; "},
      {"no substring host", {"a=1"}, "/", "site.a|a|1|0;", "http://site.a.other.b/", ""},
      // A Domain the host is not under, or a public suffix, makes the cookie ignored.
      {"domain of another site", {"a=1; domain=other.b"}, "/", "", "http://site.a/", "", 0},
      {"public suffix", {"a=1; domain=a"}, "/", "", "http://other.a/", "", 0},
      {"parent domain", {"a=1; domain=.site.a"}, "/", ".site.a|a|1|0;", "http://x.site.a/", "a=1; "},
      {"secure to http", {"a=1; Secure"}, "/", "site.a|a|1|0;", "http://site.a/", ""},
      {"secure to https", {"a=1; Secure"}, "/", "site.a|a|1|0;", "https://site.a/", "a=1; "},
      {"secure to host text", {"a=1; secure"}, "/", "site.a|a|1|0;", "site.a/", ""},
      {"expires", {"a=1; expires=Wed, 09 Jun 2031 10:18:14 GMT"}, "/", "site.a|a|1|E;", "site.a/", "a=1; "},
      {"expires past", {"a=1; expires=Wed, 09 Jun 2021 10:18:14 GMT"}, "/", "", "site.a/", ""},
  };
  // The "expires" row holds only while the clock is before 9 June 2031; after that its cookie
  // counts as outdated.
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    cookie_table_http* t = s.make();
    for (const std::string& c : r.set_cookies) {
      std::string text = c;
      EXPECT_EQ(s.set_cookie(t, "site.a", r.default_path, text.c_str(), (int64_t)text.size()), r.taken);
      EXPECT_EQ(text, c);  // the caller's text is not changed
    }
    // Compared before the header is built, since that step could delete entries.
    EXPECT_EQ(entries(t), r.entries);
    EXPECT_EQ(header(t, r.target), r.header);
    s.drop(t);
  }
  cookie_table_http* t = s.make();
  // Text without a "=" is refused: the answer is 0 and no entry appears.
  EXPECT_EQ(s.set_cookie(t, "site.a", "/", "no value here", -1), 0);
  EXPECT_EQ(s.count(t), 0u);
  s.drop(t);
}

// Collects what the deletion callback receives. The strings are copied into rows, so they can be
// checked after the call returns; user must point to a live deleted_log.
struct deleted_log {
  std::vector<std::string> rows;
  static void note(const char* key, const char* empty, uint64_t expiry, const char* name, const char* value,
                   void* user) {
    ((deleted_log*)user)->rows.push_back(std::string(key) + "|" + empty + "|" + std::to_string(expiry) + "|" +
                                         name + "|" + value);
  }
};

// Covers both ways an outdated cookie goes: add refuses one, and building a header deletes one
// that expired while stored. The trace gives only the length of a value, while the callback gets
// the value itself.
TEST(CookieTable, OutdatedCookiesAreRefusedOrDeletedWithoutShowingValues) {
  table_slots s;
  trace_capture trace;
  cookie_table_http* t = s.make();
  deleted_log log;
  s.set_callback(t, deleted_log::note, &log);
  // Expiry 5 is five seconds into 1970, long past but not 0, which would mean no expiry. The 6
  // bytes in the trace are the length of "secret".
  s.add(t, "site.a", "/", 5, "old", "secret");
  EXPECT_EQ(trace.text(), "fail to add a cookie, it is already outdated: site.a / 5 old <6 bytes>\n");
  uint32_t soon = now() + 3600;
  s.add(t, "site.a", "/p", soon, "now", "secret2");
  soon = 10;  // the hour has passed
  // Written straight into the expiry list because add would refuse a past time. Index 0 is the
  // "now" cookie, as the refused one left no entry.
  t->expiries->items[0] = (int32_t)soon;
  s.add(t, "site.a", "/", 0, "keep", "1");
  // The expired entry still counts here: adding another cookie does not remove it.
  ASSERT_EQ(s.count(t), 2u);
  // This call does the deleting, so it must come before the checks of the trace, the log and the
  // count.
  EXPECT_EQ(header(t, "http://site.a/p"), "keep=1; ");
  EXPECT_EQ(trace.text(), "fail to add a cookie, it is already outdated: site.a / 5 old <6 bytes>\n"
                          "delete a outdated cookie: site.a/p " + std::to_string((int32_t)soon) + " now <7 bytes>\n");
  ASSERT_EQ(log.rows.size(), 1u);
  EXPECT_EQ(log.rows[0], "site.a/p||" + std::to_string(soon) + "|now|secret2");
  EXPECT_EQ(s.count(t), 1u);
  s.clear(t);
  EXPECT_EQ(s.count(t), 0u);
  // An index past the end gives a null key and expiry 0.
  EXPECT_EQ(s.key(t, 0), nullptr);
  EXPECT_EQ(s.expires(t, 0), 0u);
  s.drop(t);
}

TEST(CookieTable, CookiesText) {
  table_slots s;
  scratch_dir dir;
  std::string text =
      "# comment\n"
      "site.a\tTRUE\t/\tFALSE\t0\tsid\ta b\r\n"
      "site.b TRUE /p TRUE 2000000000 t x\n"
      "short TRUE / FALSE 0\n"
      "\n";
  cookie_table_http* t = s.make();
  // Two of the five lines count; the comment, the line with too few fields and the empty line are
  // skipped. Fields may be split by tabs or blanks, and the value runs to the LF, so "a b\r" keeps
  // its blank and its CR.
  EXPECT_EQ(s.text(t, text.data(), (int64_t)text.size()), 2);
  EXPECT_EQ(entries(t), "site.a|sid|a b\r|0;site.b/p|t|x|E;");
  EXPECT_EQ(header(t, "https://site.b/p"), "t=x; ");
  EXPECT_EQ(header(t, "http://site.b/p"), "");  // a secure line
  cookie_table_http* from_file = s.make();
  {
    capture_errors errors;
    EXPECT_EQ(s.load(from_file, dir.file("missing").c_str()), 0);
    // Stops the test here if nothing was reported, since errors[0] is read next.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].second, "Unable to open " + dir.file("missing") + ".");
  }
  EXPECT_EQ(s.load(from_file, dir.write("c.txt", text).c_str()), 2);
  EXPECT_EQ(entries(from_file), entries(t));
  s.drop(from_file);
  s.drop(t);
}

TEST(CookieTable, BinaryForm) {
  capture_errors errors;
  table_slots s;
  cookie_table_http* t = s.make();
  s.add(t, "site.a", "/", 0, "a", "1");
  s.add(t, "site.a", "/x", 2000000000, "b", "2 3");
  s.add(t, "site.a", "/", 0, "a", "longer value");
  std::vector<uint8_t> bytes = written(t);
  FILE* f = stream_with(bytes);
  // With a null table, read makes a new one, which the test must drop.
  cookie_table_http* back = s.read(nullptr, f);
  fclose(f);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(entries(back), entries(t));
  // Compares the exact expiry times too, which entries() reduces to a flag.
  EXPECT_EQ(written(back), bytes);

  // Version 2: nothing, and the given table stays as it was.
  std::vector<uint8_t> v2 = bytes;
  v2[0] = 2;
  f = stream_with(v2);
  EXPECT_EQ(s.read(back, f), nullptr);
  fclose(f);
  EXPECT_EQ(entries(back), entries(t));
  // Tries every proper prefix, from no bytes to one short of the whole; each must be refused.
  for (size_t n = 0; n < bytes.size(); n++) {
    FILE* cut = stream_with(std::vector<uint8_t>(bytes.begin(), bytes.begin() + n));
    EXPECT_EQ(s.read(back, cut), nullptr) << n;
    fclose(cut);
  }
  EXPECT_EQ(entries(back), entries(t));
  // Counts that disagree with the lists.
  std::vector<uint8_t> wrong = bytes;
  wrong[4] = 1;
  wrong.erase(wrong.begin() + 12, wrong.begin() + 16);
  f = stream_with(wrong);
  EXPECT_EQ(s.read(back, f), nullptr);
  fclose(f);
  f = stream_with(bytes);
  // Reading into an existing table returns that same pointer and replaces its entries rather than
  // adding to them, so back is dropped only once.
  EXPECT_EQ(s.read(back, f), back);
  fclose(f);
  EXPECT_EQ(entries(back), entries(t));
  s.drop(back);
  s.drop(t);
}

}  // namespace
