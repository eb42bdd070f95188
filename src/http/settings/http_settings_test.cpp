// Settings records, URL-text helpers and turning TLS on and off.
#include "http/settings/http_settings.h"

#include <gtest/gtest.h>

#include <string>

#include "entry_fixture.h"
#include "http/tls/tls_http.h"
#include "base/dstring/d_string.h"
#include "stream_bytes.h"
#include "test_support.h"
#include "trace_capture.h"

namespace {

// Checks the settings record, the URL-text helpers and the switching of TLS, reaching nearly all
// of them through slot numbers. Settings are compared both by value through the getters and as
// whole byte sequences from temporary streams, so a change in the dump text or in the stored form
// shows up. This table gathers the settings and URL function pointers, each initialised when an
// instance is made, so a test just declares one. Records made here are freed by the test that made
// them.
struct settings_slots {
  http_settings* (*make)() = slot_fn<http_settings* (*)()>(2267);
  void (*drop)(http_settings*) = slot_fn<void (*)(http_settings*)>(2430);
  uint64_t (*retries)(http_settings*) = slot_fn<uint64_t (*)(http_settings*)>(2432);
  uint64_t (*timeout)(http_settings*) = slot_fn<uint64_t (*)(http_settings*)>(2434);
  uint64_t (*delay)(http_settings*) = slot_fn<uint64_t (*)(http_settings*)>(2433);
  uint64_t (*max_size)(http_settings*) = slot_fn<uint64_t (*)(http_settings*)>(2431);
  const char* (*agent)(http_settings*) = slot_fn<const char* (*)(http_settings*)>(2435);
  int32_t (*redirects)(http_settings*) = slot_fn<int32_t (*)(http_settings*)>(2436);
  void (*set_retries)(http_settings*, uint64_t) = slot_fn<void (*)(http_settings*, uint64_t)>(2439);
  void (*set_timeout)(http_settings*, uint64_t) = slot_fn<void (*)(http_settings*, uint64_t)>(2442);
  void (*set_delay)(http_settings*, uint64_t) = slot_fn<void (*)(http_settings*, uint64_t)>(2441);
  void (*set_max_size)(http_settings*, uint64_t) = slot_fn<void (*)(http_settings*, uint64_t)>(2438);
  void (*set_disallow)(http_settings*, int32_t) = slot_fn<void (*)(http_settings*, int32_t)>(2437);
  void (*set_agent)(http_settings*, const char*) = slot_fn<void (*)(http_settings*, const char*)>(2443);
  void (*write)(http_settings*, FILE*) = slot_fn<void (*)(http_settings*, FILE*)>(2440);
  http_settings* (*read)(FILE*) = slot_fn<http_settings* (*)(FILE*)>(2336);
  int32_t (*scheme)(const char*) = slot_fn<int32_t (*)(const char*)>(2477);
  const char* (*host)(d_string*, const char*) = slot_fn<const char* (*)(d_string*, const char*)>(2375);
};

// Gives the stored form of a record as bytes, by way of a temporary file that disappears when
// closed.
std::vector<uint8_t> written(http_settings* s) {
  FILE* f = tmpfile();
  settings_slots().write(s, f);
  std::vector<uint8_t> bytes = stream_contents(f);
  fclose(f);
  return bytes;
}

// The dump is compared as one whole string, so labels, order and spacing all count. No transfer
// timeout line is expected because that value starts at 0.
TEST(HttpSettings, NewRecordDumpsItsDefaults) {
  settings_slots s;
  http_settings* h = s.make();
  FILE* f = tmpfile();
  dump_http_settings(h, f);
  std::vector<uint8_t> bytes = stream_contents(f);
  fclose(f);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()),
            "************ HTTP_SETTINGS ************\n"
            "number of retries = 0\n"
            "timeout = 15 seconds\n"
            "retry delay = 0 seconds\n"
            "max data size = 10000000 bytes\n"
            "user agent = ''\n"
            "disallow redirect = 0\n"
            "************ HTTP_SETTINGS ************\n");
  // The same empty agent that the dump shows as '' is null through the getter.
  EXPECT_EQ(s.agent(h), nullptr);
  EXPECT_EQ(s.redirects(h), 1);
  EXPECT_EQ(s.max_size(h), 10000000u);
  // The setter takes "disallow" while the getter answers "allowed", so 1 in gives 0 out.
  s.set_disallow(h, 1);
  EXPECT_EQ(s.redirects(h), 0);
  s.set_agent(h, "rvqb/1");
  EXPECT_STREQ(s.agent(h), "rvqb/1");
  s.drop(h);
}

TEST(HttpSettings, WriteAndReadKeepTheSixValues) {
  capture_errors errors;
  settings_slots s;
  http_settings* h = s.make();
  s.set_retries(h, 3);
  s.set_timeout(h, 40);
  s.set_delay(h, 2);
  // 2^33 does not fit in 32 bits, so a size cut to one 32-bit word would be noticed.
  s.set_max_size(h, 1ull << 33);
  s.set_disallow(h, 1);
  s.set_agent(h, "agent x");
  std::vector<uint8_t> bytes = written(h);
  FILE* f = stream_with(bytes);
  http_settings* back = s.read(f);
  fclose(f);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(s.retries(back), 3u);
  EXPECT_EQ(s.timeout(back), 40u);
  EXPECT_EQ(s.delay(back), 2u);
  EXPECT_EQ(s.max_size(back), 1ull << 33);
  EXPECT_EQ(s.redirects(back), 0);
  EXPECT_STREQ(s.agent(back), "agent x");
  // Writing the record read back must reproduce every byte, which also covers the parts of the
  // form that the getters above do not look at.
  EXPECT_EQ(written(back), bytes);
  s.drop(back);
  // Tries every shorter length, from an empty stream to one byte short. Cuts in the first 32 bytes
  // end within the four number words; cuts in the last four end within the flag, after the agent
  // has been read.
  for (size_t n = 0; n < bytes.size(); n++) {
    FILE* cut = stream_with(std::vector<uint8_t>(bytes.begin(), bytes.begin() + n));
    EXPECT_EQ(s.read(cut), nullptr) << n;
    fclose(cut);
  }
  s.drop(h);
}

TEST(HttpSettings, UrlTextHelpers) {
  settings_slots s;
  struct row {
    const char* text;
    int32_t scheme;
    const char* host;
  } rows[] = {
      {"HTTPS://site.a", 2, "site.a"},
      {"news:x", 0, ""},
      {"about:blank", 6, ""},
      {"mailto:ann@site.a", 5, ""},
      {"http://ann:@site.a:8080/a", 1, "site.a"},
      {"ftp://site.a", 3, "site.a"},
      {"ftps://Site.A/x?y", 4, "Site.A"},
      {"http://ann@site.a/", 1, "ann@site.a"},
      {"http://site.a#f", 1, "site.a"},
  };
  // One output string serves all rows on purpose: "news:x" follows a row that left "site.a" in it,
  // so its empty result shows that old text is cleared.
  d_string_holder out(8);
  for (const row& r : rows) {
    SCOPED_TRACE(r.text);
    EXPECT_EQ(s.scheme(r.text), r.scheme);
    EXPECT_STREQ(s.host(out.s, r.text), r.host);
  }
}

// Walks TLS through on, off by a failed load, on again, and off by unloading. Making a connection
// is the probe: it gives null whenever TLS is off.
TEST(HttpSettings, TlsTurnsOnWithReadableLibrariesOnly) {
  auto load = slot_fn<int32_t (*)(const char*, const char*)>(2339);
  auto unload = slot_fn<int32_t (*)()>(2275);
  auto make = slot_fn<tls_connection_http* (*)()>(2272);
  auto drop = slot_fn<void (*)(tls_connection_http*)>(2257);
  std::string ssl, crypto;
  // Asks the linker cache for the full paths, the last field of each entry, and takes the first
  // match for each library. The blank after the name keeps longer file names from matching.
  FILE* p = popen("ldconfig -p | awk '/libssl.so.3 /{print $NF; exit}'; ldconfig -p | awk '/libcrypto.so.3 /{print $NF; exit}'", "r");
  char line[512];
  // The ssl path is expected on the first line and the crypto path on the second. If either
  // library is absent only one line arrives, crypto stays empty, and the assertion below stops the
  // test.
  if (fgets(line, sizeof line, p)) ssl = std::string(line, strcspn(line, "\n"));
  if (fgets(line, sizeof line, p)) crypto = std::string(line, strcspn(line, "\n"));
  pclose(p);
  ASSERT_FALSE(ssl.empty());
  ASSERT_FALSE(crypto.empty());

  ASSERT_EQ(load(ssl.c_str(), crypto.c_str()), 1);
  tls_connection_http* conn = make();
  EXPECT_NE(conn, nullptr);
  // The connection is dropped before the libraries are loaded again or unloaded.
  drop(conn);
  {
    trace_capture trace;
    // One good path is not enough: the load fails as a whole, and the message names both paths.
    EXPECT_EQ(load(ssl.c_str(), "/nonexistent/libcrypto.so.3"), 0);
    EXPECT_EQ(trace.text(), "Fail to load Openssl DLLs: " + ssl + ", /nonexistent/libcrypto.so.3\n");
  }
  // The failed load also ended the earlier successful one, so no connection can be made until a
  // load succeeds again.
  EXPECT_EQ(make(), nullptr);
  ASSERT_EQ(load(ssl.c_str(), crypto.c_str()), 1);
  // Unloading reports 0, the state it leaves, and the null connection that follows confirms it.
  EXPECT_EQ(unload(), 0);
  EXPECT_EQ(make(), nullptr);
  EXPECT_EQ(load("/tmp", crypto.c_str()), 0);  // a directory is no library
}

}  // namespace
