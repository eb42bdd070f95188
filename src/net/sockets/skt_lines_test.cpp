/*
 * Exercises the socket line readers over connected pairs: bytes put in at the client end are read
 * back from the server end, and the result code, the text left in the string and sometimes the
 * stream position are checked. One string serves several reads in a test, so text left over from
 * an earlier line would show up. The cases run in order on one connection, because each read
 * starts at the byte where the one before it stopped. Some readers are fetched by number through
 * slot_fn with the signature spelled out in the cast; the others are called directly.
 */
#include <gtest/gtest.h>
#include <stdio.h>

#include <regex>
#include <string>

#include "entry_fixture.h"
#include "loopback.h"
#include "net/sockets/skt_wire.h"
#include "base/dstring/d_string.h"
#include "stream_bytes.h"
#include "test_support.h"

namespace {

using std::string;

// Everything written to a temporary stream.
string stream_text(FILE* f) {
  // The stream was last written to, so it has to be flushed and repositioned before it may be
  // read.
  fflush(f);
  rewind(f);
  return read_rest(f);
}

// The length 16 is given explicitly because the data holds a NUL, at which a plain C string would
// end: 4 line-end bytes, abc, CR LF, def, NUL and ghi.
TEST(SktLines, ReadLineSkipsLeadingEndsAndStopsAtTheFirstEnd) {
  auto read_line = slot_fn<int32_t (*)(d_string*, int32_t)>(1054);
  conn_pair p;
  put_raw(p.client, string("\r\n\r\nabc\r\ndef\0ghi", 16));
  p.close_client();
  d_string_holder s;
  EXPECT_EQ(read_line(s.s, p.server), 1);
  EXPECT_EQ(s.text(), "abc");
  EXPECT_EQ(read_line(s.s, p.server), 1);  // the LF left by the CR is skipped
  EXPECT_EQ(s.text(), "def");
  EXPECT_EQ(read_line(s.s, p.server), 0);  // the close ends the last line; its bytes stay
  EXPECT_EQ(s.text(), "ghi");
}

// Both calls read the same connection, so the second finds "ab" only if the first took nothing
// after its LF.
TEST(SktLines, LfLinesKeepTheirCrAndConsumeNothingBeyondTheLf) {
  conn_pair p;
  d_string_holder s;
  put_raw(p.client, "a long first line\r\nab\nrest");
  p.close_client();
  EXPECT_EQ(slot_fn<int32_t (*)(d_string*, int32_t)>(1053)(s.s, p.server), 1);
  EXPECT_EQ(s.text(), "a long first line\r");
  // A shorter line written over a longer one has its own length.
  EXPECT_EQ(skt_read_lf_line(s.s, p.server), 1);
  EXPECT_EQ(s.text(), "ab");
  EXPECT_EQ(skt_read_lf_line(s.s, p.server), 0);
  EXPECT_EQ(s.text(), "rest");
}

// A stream, when given, wins over the socket, so -1 does as the socket there. The file form drops
// the CR, while the socket form keeps it.
TEST(SktLines, EchoAndFileForms) {
  conn_pair p;
  d_string_holder s;
  FILE* echo = tmpfile();
  ASSERT_NE(echo, nullptr);
  auto read_echo = slot_fn<int32_t (*)(d_string*, int32_t, FILE*)>(1040);
  put_raw(p.client, "one\n\ntwo");
  p.close_client();
  EXPECT_EQ(read_echo(s.s, p.server, echo), 1);
  EXPECT_EQ(read_echo(s.s, p.server, echo), 1);  // empty: not echoed
  EXPECT_EQ(s.text(), "");
  EXPECT_EQ(read_echo(s.s, p.server, echo), 0);  // no LF: not echoed
  EXPECT_EQ(s.text(), "two");
  EXPECT_EQ(stream_text(echo), "one\n");

  auto read_or_file = slot_fn<int32_t (*)(d_string*, FILE*, int32_t)>(1039);
  FILE* f = tmpfile();
  fputs("from file\r\nsecond\n", f);
  rewind(f);
  EXPECT_EQ(read_or_file(s.s, f, -1), 1);
  EXPECT_EQ(s.text(), "from file");
  // With neither a stream nor a usable socket the call returns 0 before it reads.
  EXPECT_EQ(read_or_file(s.s, nullptr, -1), 0);
  conn_pair q;
  put_raw(q.client, "sock\r\n");
  EXPECT_EQ(read_or_file(s.s, nullptr, q.server), 1);
  EXPECT_EQ(s.text(), "sock\r");
  fclose(f);
  fclose(echo);
}

// The timeout applies to each byte: c and d are already there, and the third wait runs out. The
// bytes read by then stay in the string and are gone from the socket, so the next reader starts at
// the new data.
TEST(SktLines, TimedLineReaders) {
  conn_pair p;
  d_string_holder s;
  auto timed = slot_fn<int32_t (*)(d_string*, int32_t, uint32_t)>(1052);
  put_raw(p.client, "ab\r\ncd");
  EXPECT_EQ(timed(s.s, p.server, 1000000), 1);
  EXPECT_EQ(s.text(), "ab\r");
  EXPECT_EQ(timed(s.s, p.server, 100000), 0);  // times out after cd
  EXPECT_EQ(s.text(), "cd");

  put_raw(p.client, "\r\n\r\nxy\rz\n");
  EXPECT_EQ(skt_read_nonempty_line_with_timeout(s.s, p.server, 1000000), 1);
  EXPECT_EQ(s.text(), "xy");
  EXPECT_EQ(skt_read_nonempty_line_with_timeout(s.s, p.server, 1000000), 1);
  EXPECT_EQ(s.text(), "z");
  // Nothing is left to read here, so the short wait expires with an empty line.
  EXPECT_EQ(skt_read_nonempty_line_with_timeout(s.s, p.server, 1000), 0);
  EXPECT_EQ(s.text(), "");
}

// The LF is tested before the cap, so a line of exactly 4 bytes succeeds. For abcdef the reader
// stores abcd, receives e with the string already full, and returns -1, leaving f and the LF on
// the socket.
TEST(SktLines, CappedLineReaderStopsAtTheCap) {
  conn_pair p;
  d_string_holder s;
  put_raw(p.client, "abc\nabcd\nabcdef\n");
  EXPECT_EQ(skt_read_line_capped_with_timeout(s.s, p.server, 1000000, 4), 1);
  EXPECT_EQ(s.text(), "abc");
  EXPECT_EQ(skt_read_line_capped_with_timeout(s.s, p.server, 1000000, 4), 1);  // 4 bytes fit
  EXPECT_EQ(s.text(), "abcd");
  EXPECT_EQ(skt_read_line_capped_with_timeout(s.s, p.server, 1000000, 4), -1);
  EXPECT_EQ(s.text(), "abcd");
  EXPECT_EQ(get_raw(p.server, 2), "f\n");  // one byte past the cap was consumed, no more
  p.close_client();
  EXPECT_EQ(skt_read_line_capped_with_timeout(s.s, p.server, 1000000, 4), 0);
}

// All trailing CRs are removed, not just one, so "first" comes back bare from a line that ends in
// CR CR LF.
TEST(SktLines, TracedReadersWriteTheTimeThenTheLine) {
  conn_pair p;
  d_string_holder s;
  FILE* trace = tmpfile();
  ASSERT_NE(trace, nullptr);
  put_raw(p.client, "first\r\r\nsecond\n\r\nthird\nlast");
  p.close_client();
  EXPECT_EQ(skt_read_line_traced(s.s, p.server, 1, trace), 1);
  EXPECT_EQ(s.text(), "first");
  EXPECT_EQ(skt_read_line_traced(s.s, p.server, 0, trace), 1);  // flag 0: no trace
  EXPECT_EQ(s.text(), "second");
  EXPECT_EQ(skt_read_line_traced_with_timeout(s.s, p.server, 1000000, 1, trace), 1);  // empty: no trace
  EXPECT_EQ(s.text(), "");
  EXPECT_EQ(skt_read_line_traced(s.s, p.server, 1, nullptr), 1);  // no stream: no trace
  EXPECT_EQ(s.text(), "third");
  EXPECT_EQ(skt_read_line_traced_with_timeout(s.s, p.server, 1000000, 1, trace), 0);  // traced without its LF
  EXPECT_EQ(s.text(), "last");
  std::regex expected(
      "TIME=\\d\\d/\\d\\d/\\d{4} \\d\\d:\\d\\d:.[ \\d]\\d\nfirst\n"
      "TIME=\\d\\d/\\d\\d/\\d{4} \\d\\d:\\d\\d:.[ \\d]\\d\nlast\n");
  string written = stream_text(trace);
  // The whole text has to match, so a trace from any of the three silent reads would fail the
  // test.
  EXPECT_TRUE(std::regex_match(written, expected)) << written;
  fclose(trace);
}

}  // namespace
