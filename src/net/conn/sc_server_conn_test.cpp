/*
 * Drives connection readers and input sources over connected socket pairs, where the peer writes
 * raw bytes and, when the end of input matters, closes before the reading starts. The cases pin
 * how line ends, small buffers, timeouts and closes turn into text and result codes, how a pool
 * recycles readers, how the output string grows and what a traced read writes. The last test takes
 * most input source functions from numbered table slots and expects the same three lines from a
 * string, a stream and a connection.
 */
#include "net/conn/sc_server_conn.h"

#include <gtest/gtest.h>
#include <stdio.h>

#include <chrono>
#include <regex>
#include <string>
#include <thread>

#include "entry_fixture.h"
#include "loopback.h"
#include "net/conn/input_source.h"
#include "base/dstring/d_string.h"
#include "test_support.h"
#include "threads.h"

namespace {

using std::string;

// Frees the pool at the end of the scope. That reaches only readers on the free list, so a test
// has to release its readers before then.
struct pool_holder {
  sc_server_conn_pool* pool;
  explicit pool_holder(int32_t size = 4096) : pool(new_conn_pool_sc_server(size)) {}
  ~pool_holder() { free_conn_pool_sc_server(pool); }
};

struct line_result {
  string text;
  int32_t result;
  bool operator==(const line_result& o) const { return text == o.text && result == o.result; }
};
// Lets a failed comparison print a line as "xy"/0.
std::ostream& operator<<(std::ostream& os, const line_result& r) { return os << '"' << r.text << "\"/" << r.result; }

// Reads lines until -1 (at most limit of them).
std::vector<line_result> read_all(sc_server_conn* conn, uint32_t timeout_us, int limit = 10) {
  std::vector<line_result> out;
  d_string_holder s;
  for (int i = 0; i < limit; i++) {
    int32_t r = read_line_conn_sc_server(conn, s.s, timeout_us);
    // The failing read is recorded too, which is why each expected list ends with an empty text
    // and -1.
    out.push_back({s.text(), r});
    if (r < 0) break;
  }
  return out;
}

// A close ends an unfinished last line with 0, and only the read after it gives -1. In the row
// with a buffer of 3, full refills bring "abc", "def", "gh\r", "\nij" and "\nk": the first line
// spans four of them, and its CR and LF fall into different ones.
TEST(ConnReader, LinesOfAPeerThatCloses) {
  struct row {
    string sent;
    int32_t buffer_size;
    std::vector<line_result> lines;
  } rows[] = {
      {"x\ry\nz\n", 4096, {{"xy", 0}, {"z", 0}, {"", -1}}},
      {"x", 4096, {{"x", 0}, {"", -1}}},
      {"", 4096, {{"", -1}}},
      {"\n\r\n", 4096, {{"", 0}, {"", 0}, {"", -1}}},
      // A small buffer cuts lines across refills.
      {"abcdefgh\r\nij\nk", 3, {{"abcdefgh", 0}, {"ij", 0}, {"k", 0}, {"", -1}}},
  };
  for (const row& r : rows) {
    conn_pair p;
    put_raw(p.client, r.sent);
    // The bytes are queued before the close, so the reader gets them first and then sees the end
    // at once, without waiting out the 5 seconds.
    p.close_client();
    pool_holder pool(r.buffer_size);
    sc_server_conn* conn = get_conn_sc_server(pool.pool, p.server);
    EXPECT_EQ(read_all(conn, 5000000), r.lines) << r.sent;
    release_conn_sc_server(conn);
  }
}

TEST(ConnReader, TimeoutsAndMissingSockets) {
  conn_pair p;
  pool_holder pool;
  sc_server_conn* conn = get_conn_sc_server(pool.pool, p.server);
  d_string_holder s;
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(read_line_conn_sc_server(conn, s.s, 0), -1);  // nothing waiting: a poll
  double took_ms = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() * 1000;
  EXPECT_LT(took_ms, wait_bound_ms(0));
  put_raw(p.client, "part");
  // The first refill takes "part"; the second waits 200 ms for more, and the bytes already taken
  // make the result 0 and not -1.
  EXPECT_EQ(read_line_conn_sc_server(conn, s.s, 200000), 0);  // the timeout ends the partial line
  EXPECT_EQ(s.text(), "part");
  release_conn_sc_server(conn);

  // Taking a reader accepts these socket numbers; the refill turns them down before any receive or
  // wait.
  for (int sock : {0, -1}) {
    conn = get_conn_sc_server(pool.pool, sock);
    EXPECT_EQ(read_line_conn_sc_server(conn, s.s, 1000), -1);
    release_conn_sc_server(conn);
  }
}

TEST(ConnReader, PoolRecyclesReadersWithEmptyBuffers) {
  pool_holder pool;
  conn_pair a, b;
  // Sent in one go, so "left over" may already sit in the reader's buffer when it is released.
  put_raw(a.client, "one\nleft over\n");
  sc_server_conn* first = get_conn_sc_server(pool.pool, a.server);
  d_string_holder s;
  ASSERT_EQ(read_line_conn_sc_server(first, s.s, 1000000), 0);
  EXPECT_EQ(s.text(), "one");
  release_conn_sc_server(first);
  EXPECT_EQ(pool.pool->free_count, 1);

  sc_server_conn* again = get_conn_sc_server(pool.pool, b.server);
  EXPECT_EQ(again, first);  // the most recently returned reader
  EXPECT_EQ(again->socket, b.server);
  EXPECT_EQ(pool.pool->free_count, 0);
  put_raw(b.client, "two\n");
  ASSERT_EQ(read_line_conn_sc_server(again, s.s, 1000000), 0);
  EXPECT_EQ(s.text(), "two");  // nothing left from the first exchange
  // The free list is empty while again is in use, so this reader has to be a new one.
  sc_server_conn* other = get_conn_sc_server(pool.pool, a.server);
  EXPECT_NE(other, again);
  // More readers than the list's first room.
  std::vector<sc_server_conn*> many;
  for (int i = 0; i < 40; i++) many.push_back(get_conn_sc_server(pool.pool, -1));
  for (sc_server_conn* c : many) release_conn_sc_server(c);
  release_conn_sc_server(other);
  release_conn_sc_server(again);
  // 40 from the loop plus other and again, while the list started with room for 16.
  EXPECT_EQ(pool.pool->free_count, 42);
}

TEST(ConnReader, OutputGrowsAsAppendingByteByByteWould) {
  conn_pair p;
  pool_holder pool;
  put_raw(p.client, "0123456789\n" + string(100, 'x') + "\n");
  sc_server_conn* conn = get_conn_sc_server(pool.pool, p.server);
  d_string_holder s(0);  // capacity 1
  ASSERT_EQ(read_line_conn_sc_server(conn, s.s, 1000000), 0);
  // 10 characters and the NUL need 11 bytes, so the doubling stops at 16.
  EXPECT_EQ(s.s->capacity, 16u);  // 1, 2, 4, 8, 16
  ASSERT_EQ(read_line_conn_sc_server(conn, s.s, 1000000), 0);
  EXPECT_EQ(s.s->len, 100u);
  // 101 bytes are needed here, and the next doubling that holds them is 128.
  EXPECT_EQ(s.s->capacity, 128u);
  release_conn_sc_server(conn);
}

TEST(ConnReader, TracedReadWritesTheTimeThenTheLine) {
  conn_pair p;
  pool_holder pool;
  put_raw(p.client, "traced\r\n\nquiet\n");
  p.close_client();
  sc_server_conn* conn = get_conn_sc_server(pool.pool, p.server);
  FILE* trace = tmpfile();
  d_string_holder s;
  EXPECT_EQ(skt_read_conn_line_traced(s.s, conn, 1000000, 1, trace), 1);
  EXPECT_EQ(s.text(), "traced");
  EXPECT_EQ(skt_read_conn_line_traced(s.s, conn, 1000000, 1, trace), 1);  // empty: not traced
  EXPECT_EQ(skt_read_conn_line_traced(s.s, conn, 1000000, 0, trace), 1);
  EXPECT_EQ(skt_read_conn_line_traced(s.s, conn, 1000000, 1, trace), 0);
  release_conn_sc_server(conn);
  fflush(trace);
  rewind(trace);
  char buf[256] = {};
  size_t n = fread(buf, 1, sizeof buf - 1, trace);
  fclose(trace);
  // Only the first read leaves output: the second line is empty, "quiet" is read with trace 0, and
  // the fourth read finds the peer closed. regex_match must cover the whole text, so one more
  // traced line would fail it.
  EXPECT_TRUE(std::regex_match(string(buf, n), std::regex("TIME=\\d\\d/\\d\\d/\\d{4} \\d\\d:\\d\\d:.[ \\d]\\d\ntraced\n")))
      << buf;
}

TEST(InputSource, StringStreamAndConnectionKindsThroughTheTable) {
  auto new_source = slot_fn<input_source* (*)(void)>(1033);
  auto clear_source = slot_fn<void (*)(input_source*)>(1045);
  auto free_source = slot_fn<void (*)(input_source*)>(1046);
  auto set_file = slot_fn<void (*)(input_source*, FILE*)>(1047);
  auto next_line = slot_fn<char* (*)(input_source*, d_string*)>(1048);
  auto set_string = slot_fn<void (*)(input_source*, const char*)>(1049);

  input_source* src = new_source();
  ASSERT_NE(src, nullptr);
  EXPECT_EQ(src->kind, 0);
  EXPECT_EQ(src->timeout_us, 4294967295u);
  EXPECT_EQ(src->line->capacity, 128u);
  EXPECT_EQ(next_line(src, nullptr), nullptr);  // kind 0

  auto lines_of = [&](d_string* out) {
    std::vector<string> got;
    // The limit keeps a source that never returns null from looping forever.
    for (int i = 0; i < 10; i++) {
      char* line = next_line(src, out);
      if (!line) break;
      // Copied into a string here, because the next call overwrites the same buffer.
      got.push_back(line);
    }
    return got;
  };
  // The empty middle line has to come back as "", since only null ends the loop.
  const std::vector<string> expected = {"one", "", "two"};
  set_string(src, "one\n\ntwo");
  EXPECT_EQ(lines_of(nullptr), expected);
  set_string(src, "one\r\n\ntwo\n");
  d_string_holder out;
  EXPECT_EQ(lines_of(out.s), expected);
  // The last call reset out before it found no more text, so "two" is gone from it.
  EXPECT_EQ(out.text(), "");

  FILE* f = tmpfile();
  fputs("one\n\ntwo", f);
  rewind(f);
  set_file(src, f);
  EXPECT_EQ(src->kind, 2);
  // Setting the stream cleared the pointer left by the string kind.
  EXPECT_EQ(src->cursor, nullptr);
  EXPECT_EQ(lines_of(nullptr), expected);
  fclose(f);

  conn_pair p;
  pool_holder pool;
  put_raw(p.client, "one\n\ntwo");
  p.close_client();
  sc_server_conn* conn = get_conn_sc_server(pool.pool, p.server);
  set_conn_input_source(src, conn);
  // Set after the connection, though the order is free: the setters leave the timeout alone.
  set_timeout_input_source(src, 5000000);
  EXPECT_EQ(src->stream, nullptr);
  EXPECT_EQ(lines_of(nullptr), expected);
  // src still points to the reader here, which does no harm: clearing only drops the pointer and
  // reads nothing through it.
  release_conn_sc_server(conn);

  clear_source(src);
  EXPECT_EQ(src->kind, 0);
  EXPECT_EQ(src->conn, nullptr);
  EXPECT_EQ(src->timeout_us, 5000000u);
  EXPECT_EQ(next_line(src, nullptr), nullptr);
  free_source(src);
}

}  // namespace
