// Status texts, explanations and the response writer.
#include "http/status/status_http.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "entry_fixture.h"
#include "http/header/header_http.h"
#include "http/request/response_http.h"
#include "base/dstring/d_string.h"
#include "test_support.h"

namespace {

// Every code of the fixture (code, text or empty, explanation) gives its texts.
TEST(StatusHttp, TextsAndExplanationsMatchTheFixture) {
  auto text = slot_fn<const char* (*)(int32_t)>(2420);
  auto explanation = slot_fn<const char* (*)(int32_t)>(2419);
  std::ifstream in(RVQB_TEST_DATA "/http/status_texts.tsv");
  ASSERT_TRUE(in.good());
  std::string line;
  int texts = 0, explanations = 0;
  while (std::getline(in, line)) {
    // On a line without a tab, a is npos and a + 1 wraps to 0, so b is npos as well and the
    // assertion below stops the test.
    size_t a = line.find('\t'), b = line.find('\t', a + 1);
    ASSERT_NE(b, std::string::npos) << line;
    int code = std::stoi(line.substr(0, a));
    std::string t = line.substr(a + 1, b - a - 1);
    // An empty middle column marks a code that has an explanation only, for which the fallback
    // text is expected.
    EXPECT_EQ(text(code), t.empty() ? std::string("Unknown Response Code") : t) << code;
    EXPECT_EQ(explanation(code), line.substr(b + 1)) << code;
    texts += !t.empty();
    explanations++;
  }
  // The totals catch a shortened fixture, which would otherwise pass: 41 codes, of which 306 has
  // no text.
  EXPECT_EQ(texts, 40);
  EXPECT_EQ(explanations, 41);
  EXPECT_STREQ(text(306), "Unknown Response Code");
  EXPECT_NE(std::string(explanation(306)), "Unknown Response Code");
  for (int code : {0, 418, 999, -1}) {
    EXPECT_STREQ(text(code), "Unknown Response Code");
    EXPECT_STREQ(explanation(code), "Unknown Response Code");
  }
  EXPECT_STREQ(explanation(404), "The server has not found anything matching the requested URI.");
  // The trailing blank is part of the expected text.
  EXPECT_EQ(std::string(explanation(412)).back(), ' ');
}

TEST(StatusHttp, WritesWholeResponses) {
  auto write = slot_fn<int64_t (*)(response_http*, d_string*)>(2416);
  response_http* r = new_response_http();
  d_string_holder out;
  set_field_header_http(r->header, "Server", "rvqb");
  std::string expected = "HTTP/1.0 200 OK\r\nServer: rvqb\r\nContent-Length: 0\r\n\r\n";
  EXPECT_EQ(write(r, out.s), (int64_t)expected.size());
  EXPECT_EQ(out.text(), expected);

  // An earlier Content-Length is replaced; the body may hold zero bytes.
  set_bytes_d_string(r->body, "a\0b", 3);
  // The writer takes the size from body_length, so it is set here apart from the body's bytes.
  r->body_length = 3;
  r->status = 404;
  static const char with_nul[] = "HTTP/1.0 404 Not Found\r\nServer: rvqb\r\nContent-Length: 3\r\n\r\na\0b";
  // Leaves out the literal's final NUL but keeps the one inside the body, which a construction
  // from a plain C string would cut at.
  expected = std::string(with_nul, sizeof with_nul - 1);
  EXPECT_EQ(write(r, out.s), (int64_t)expected.size());
  EXPECT_EQ(out.text(), expected);

  r->status = 999;
  r->body_length = 0;
  write(r, out.s);
  // 33 is 9 for "HTTP/1.0 ", 21 for the fallback text, 2 for CRLF and 1 for the first letter of
  // "Server".
  EXPECT_EQ(out.text().substr(0, 33), "HTTP/1.0 Unknown Response Code\r\nS");
  free_response_http(r);
}

}  // namespace
