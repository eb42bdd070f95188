/*
 * Runs the wire functions over connected socket pairs and compares bytes, results and the state
 * left behind. Several tests are tables whose rows hold a call or input bytes with the expected
 * outcome, played by one loop. Usually one end uses the function under test while the other
 * handles raw bytes, so the format is checked apart from its counterpart; the round-trip test
 * joins the two. Input that ends early is made by closing the client end before reading. Writer
 * threads serve the large transfers, where a sender with nobody reading could block.
 */
#include "net/sockets/skt_wire.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "counting_hooks.h"
#include "entry_fixture.h"
#include "loopback.h"
#include "memory/mem/mem.h"
#include "base/dstring/d_string.h"
#include "test_support.h"

namespace {

using std::string;

// Builds the expected wire integer by shifts, most significant byte first, independently of the
// sender under test: 1000, which is 0x3E8, gives 00 00 03 E8. The explicit length keeps zero bytes
// in the string.
string int_bytes(uint32_t v) {
  char b[4] = {(char)(v >> 24), (char)(v >> 16), (char)(v >> 8), (char)v};
  return string(b, 4);
}

TEST(SktWire, FieldsGoOutByTheWireConventions) {
  conn_pair p;
  struct row {
    const char* what;
    std::function<int32_t()> send;
    string bytes;
    // Plain field senders return the count of their last platform send, so "counted abc" gives 3
    // for the body, while "counted NULL" gives 4 because only the length went out. Senders that
    // merely report success, the timed ones among them, give 1.
    int32_t result;
  };
  double d = 1.5;
  // Copies the host's own representation of 1.5, which equals the little-endian wire form on a
  // little-endian machine.
  string d_bytes((char*)&d, 8);
  // The NUL in the middle shows that block senders go by the count and not by a terminator; the
  // rows send 3 of the array's 4 bytes.
  const char third[] = "a\0b";
  row rows[] = {
      {"int 1", [&] { return slot_fn<int32_t (*)(int32_t, int32_t)>(1063)(p.client, 1); },
       string("\0\0\0\1", 4), 4},
      {"int -2", [&] { return skt_send_int(p.client, -2); }, "\xff\xff\xff\xfe", 4},
      {"float 1.0", [&] { return slot_fn<int32_t (*)(int32_t, float)>(1061)(p.client, 1.0f); },
       string("\0\0\x80\x3f", 4), 4},
      {"double 1.5", [&] { return slot_fn<int32_t (*)(int32_t, double)>(1059)(p.client, 1.5); }, d_bytes, 8},
      {"counted NULL", [&] { return slot_fn<int32_t (*)(int32_t, const char*)>(1083)(p.client, nullptr); },
       string(4, '\0'), 4},
      {"counted empty", [&] { return skt_send_counted_string(p.client, ""); }, string(4, '\0'), 4},
      {"counted abc", [&] { return skt_send_counted_string(p.client, "abc"); }, int_bytes(3) + "abc", 3},
      {"counted block",
       [&] { return slot_fn<int32_t (*)(int32_t, int32_t, const void*)>(1078)(p.client, 3, third); },
       int_bytes(3) + string(third, 3), 3},
      {"string", [&] { return slot_fn<int32_t (*)(int32_t, const char*)>(1090)(p.client, "hi"); }, "hi", 1},
      {"empty string", [&] { return skt_send_string(p.client, ""); }, "", 1},
      {"text", [&] { return slot_fn<int32_t (*)(int32_t, const char*)>(1076)(p.client, "hey"); }, "hey", 3},
      {"line", [&] { return slot_fn<int32_t (*)(int32_t, const char*)>(1089)(p.client, "ab"); }, "ab\n", 1},
      {"block", [&] { return slot_fn<int32_t (*)(int32_t, const void*, int32_t)>(1075)(p.client, third, 3); },
       string(third, 3), 3},
      {"block64", [&] { return (int32_t)skt_send_block64(p.client, third, 3); }, string(third, 3), 3},
      {"int timed",
       [&] { return slot_fn<int32_t (*)(int32_t, int32_t, uint32_t)>(1064)(p.client, 5, 1000000); },
       int_bytes(5), 1},
      {"float timed",
       [&] { return slot_fn<int32_t (*)(int32_t, float, uint32_t)>(1062)(p.client, 1.0f, 0); },
       string("\0\0\x80\x3f", 4), 1},
      {"double timed",
       [&] { return slot_fn<int32_t (*)(int32_t, double, uint32_t)>(1060)(p.client, 1.5, 1000000); },
       d_bytes, 1},
      {"counted string timed",
       [&] {
         return slot_fn<int32_t (*)(int32_t, const char*, uint32_t)>(1082)(p.client, "xy", 1000000);
       },
       int_bytes(2) + "xy", 1},
      {"counted block timed",
       [&] {
         return slot_fn<int32_t (*)(int32_t, int32_t, const void*, uint32_t)>(1079)(p.client, 0, nullptr,
                                                                                    1000000);
       },
       int_bytes(0), 1},
      {"string timed",
       [&] { return slot_fn<int32_t (*)(int32_t, const char*, uint32_t)>(1091)(p.client, "s", 0); }, "s", 1},
      {"block timed",
       [&] {
         return slot_fn<int32_t (*)(int32_t, const void*, int32_t, uint32_t)>(1074)(p.client, "bb", 2, 0);
       },
       "bb", 1},
  };
  for (row& r : rows) {
    EXPECT_EQ(r.send(), r.result) << r.what;
    // Reads only as many bytes as the row expects. A sender that wrote too much would leave the
    // surplus in the stream, where it would spoil the comparison of a following row.
    EXPECT_EQ(get_raw(p.server, r.bytes.size()), r.bytes) << r.what;
  }
}

TEST(SktWire, FieldsComeBackAsSent) {
  conn_pair p;
  d_string_holder s;
  // Values carry no type on the wire, so the reads below must follow the order of these sends. The
  // amount is small enough to queue before anyone reads.
  skt_send_int(p.client, -123456);
  skt_send_float(p.client, -2.25f);
  skt_send_double(p.client, 1e300);
  skt_send_counted_string(p.client, "hello");
  skt_send_counted_string(p.client, nullptr);
  skt_send_counted_block(p.client, 4, "x\0y\0");
  skt_send_block(p.client, "raw!", 4);
  EXPECT_EQ(slot_fn<int32_t (*)(int32_t)>(1058)(p.server), -123456);
  EXPECT_EQ(slot_fn<float (*)(int32_t)>(1057)(p.server), -2.25f);
  EXPECT_EQ(slot_fn<double (*)(int32_t)>(1056)(p.server), 1e300);
  EXPECT_STREQ(slot_fn<char* (*)(int32_t, d_string*)>(1080)(p.server, s.s), "hello");
  EXPECT_EQ(s.s->len, 5u);
  EXPECT_STREQ(skt_read_counted_string(p.server, s.s), "");
  EXPECT_EQ(slot_fn<int32_t (*)(int32_t, d_string*)>(1072)(p.server, s.s), 4);
  EXPECT_EQ(s.text(), string("x\0y\0", 4));
  char raw[4];
  EXPECT_EQ(slot_fn<int32_t (*)(int32_t, void*, int32_t)>(1077)(p.server, raw, 4), 4);
  EXPECT_EQ(string(raw, 4), "raw!");
  // A counted read replaces a longer text entirely: length and bytes.
  set_d_string(s.s, "abcdef");
  skt_send_counted_string(p.client, "xy");
  EXPECT_STREQ(skt_read_counted_string(p.server, s.s), "xy");
  EXPECT_EQ(s.s->len, 2u);

  // The timed forms, with data waiting.
  skt_send_int(p.client, 9);
  skt_send_float(p.client, 0.5f);
  skt_send_double(p.client, -0.5);
  skt_send_counted_string(p.client, "timed");
  skt_send_counted_block(p.client, 2, "zz");
  EXPECT_EQ(slot_fn<int32_t (*)(int32_t, uint32_t)>(1067)(p.server, 1000000), 9);
  EXPECT_EQ(slot_fn<float (*)(int32_t, uint32_t)>(1066)(p.server, 1000000), 0.5f);
  // For the timed field readers 0 skips the wait and goes straight to the receive, which succeeds
  // because the value is already queued. In the block read after a wait, tested further down, 0
  // polls instead.
  EXPECT_EQ(slot_fn<double (*)(int32_t, uint32_t)>(1065)(p.server, 0), -0.5);
  EXPECT_STREQ(slot_fn<char* (*)(int32_t, d_string*, uint32_t)>(1081)(p.server, s.s, 1000000), "timed");
  EXPECT_EQ(slot_fn<int32_t (*)(int32_t, d_string*, uint32_t)>(1073)(p.server, s.s, 1000000), 2);
  EXPECT_EQ(s.text(), "zz");
}

TEST(SktWire, ShortFieldsAndTimeoutsGiveTheFailureValues) {
  d_string_holder s;
  {
    conn_pair p;  // two bytes of an integer, then the close
    put_raw(p.client, string("\0\1", 2));
    ::close(p.client);
    // The descriptor was closed just above and its number may be handed out again, so the pair
    // must not keep it.
    p.client = -1;
    EXPECT_EQ(skt_read_int(p.server), 100000000);
  }
  {
    conn_pair p;
    put_raw(p.client, "abc");
    ::close(p.client);
    p.client = -1;
    EXPECT_EQ(skt_read_float(p.server), 0.0f);
  }
  conn_pair p;
  EXPECT_EQ(skt_read_int_with_timeout(p.server, 1000), 100000000);
  EXPECT_EQ(skt_read_float_with_timeout(p.server, 1000), 0.0f);
  EXPECT_EQ(skt_read_double_with_timeout(p.server, 1000), 0.0);
  set_d_string(s.s, "kept");
  // A null result marks the timeout, as opposed to "" for a malformed value. The block reader has
  // no such distinction and returns 0 for both.
  EXPECT_EQ(skt_read_counted_string_with_timeout(p.server, s.s, 1000), nullptr);
  EXPECT_EQ(skt_read_counted_block_with_timeout(p.server, s.s, 1000), 0);
  // A length that came without its body times out before the body.
  put_raw(p.client, int_bytes(3));
  // The length 3 satisfies the first wait and is consumed; the second wait, before the body, then
  // runs out after 200 ms. The stream is empty again for the checks that follow.
  EXPECT_EQ(skt_read_counted_string_with_timeout(p.server, s.s, 200000), nullptr);
  EXPECT_EQ(s.s->len, 0u);

  // Block after a wait: all-ones reads what is there; 0 polls and finds nothing.
  auto after_wait = slot_fn<int32_t (*)(void*, int32_t, int32_t, uint32_t)>(1037);
  char buf[8];
  EXPECT_EQ(after_wait(buf, 8, p.server, 0), 0);
  put_raw(p.client, "12345678");
  EXPECT_EQ(after_wait(buf, 8, p.server, SKT_NO_WAIT), 8);
  EXPECT_EQ(string(buf, 8), "12345678");
  // All-ones makes no wait: with nothing sent, the receive itself gives up
  // after the socket's own 100 ms receive timeout and fails.
  timeval tv = {0, 100000};
  setsockopt(p.server, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  EXPECT_EQ(after_wait(buf, 8, p.server, SKT_NO_WAIT), -1);
  // A zero time value removes the receive timeout, so later receives on this socket block as
  // usual.
  tv = {0, 0};
  setsockopt(p.server, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);

  // Bytes with a timeout: what came, zero-filled after it.
  auto bytes_timed = slot_fn<int32_t (*)(void*, int32_t, int32_t, uint32_t)>(1038);
  put_raw(p.client, "ab");
  // The 'Z' fill tells zeroed bytes from untouched ones: with n of 6, bytes 0 and 1 become "ab", 2
  // to 5 become zero, and byte 6 must still be 'Z'.
  memset(buf, 'Z', sizeof buf);
  EXPECT_EQ(bytes_timed(buf, 6, p.server, 200000), 2);
  EXPECT_EQ(string(buf, 6), string("ab\0\0\0\0", 6));
  EXPECT_EQ(buf[6], 'Z');
}

// A counted value whose length and body come from a hostile or broken peer.
TEST(SktWire, MalformedCountedInput) {
  struct row {
    const char* what;
    string bytes;
    // True where the length itself is unusable, being negative or incomplete, so the reader must
    // give up before growing s. 0x7FFFFFFF is a valid positive length, so growth is allowed there,
    // but only within the bound checked below.
    bool allocates_nothing;
  } rows[] = {
      {"length FF FF FF FF", "\xff\xff\xff\xff", true},
      {"length cut short", string("\0\0", 2), true},
      {"length 1000, then 10 bytes", int_bytes(1000) + "0123456789", false},
      {"length 0x7FFFFFFF, then nothing", int_bytes(0x7FFFFFFF), false},
      {"length 0x80000000", int_bytes(0x80000000u) + "abc", true},
  };
  for (int form = 0; form < 4; form++) {
    for (const row& r : rows) {
      conn_pair p;
      d_string_holder s(300);
      set_d_string(s.s, "old text");
      put_raw(p.client, r.bytes);
      ::close(p.client);
      p.client = -1;
      // Starts after the string is set up, so that its own allocation stays out of the counts.
      counting_hooks_scope hooks;
      switch (form) {
        case 0:
          EXPECT_STREQ(skt_read_counted_string(p.server, s.s), "") << r.what;
          break;
        case 1:
          EXPECT_EQ(skt_read_counted_block(p.server, s.s), 0) << r.what;
          break;
        case 2:
          // The peer has already closed, which makes the socket readable, so the waits end early
          // and the result is "" for bad input, not the null of a timeout.
          EXPECT_STREQ(skt_read_counted_string_with_timeout(p.server, s.s, 2000000), "") << r.what;
          break;
        case 3:
          EXPECT_EQ(skt_read_counted_block_with_timeout(p.server, s.s, 2000000), 0) << r.what;
          break;
      }
      EXPECT_EQ(s.s->len, 0u) << r.what;
      // No single allocation may reach 1 MiB, although one row announces 2147483647 bytes. This
      // holds the readers to growing with the data that arrives instead of reserving what the peer
      // claims.
      EXPECT_LT(counting_hooks::largest, 1u << 20) << r.what;
      if (r.allocates_nothing) {
        EXPECT_EQ(counting_hooks::allocs, 0u) << r.what;
      }
    }
  }
}

TEST(SktWire, LargeCountedBlockArrivesWhole) {
  conn_pair p;
  string big(3000000, '\0');
  // The first term alone repeats every 256 bytes, which could hide a piece stored at the wrong
  // offset. The second breaks the repetition: index 0 gives 0, while index 256 gives 1792 + 1,
  // whose low byte is 1.
  for (size_t i = 0; i < big.size(); i++) big[i] = (char)(i * 7 + i / 251);
  // Three million bytes may exceed what the socket buffers hold, so the send needs its own thread
  // while this one reads.
  std::thread writer([&] { EXPECT_GT(skt_send_counted_block(p.client, (int32_t)big.size(), big.data()), 0); });
  d_string_holder s;
  EXPECT_EQ(skt_read_counted_block(p.server, s.s), (int32_t)big.size());
  writer.join();
  EXPECT_TRUE(s.text() == big);
  EXPECT_EQ(s.s->buf[big.size()], 0);
}

TEST(SktWire, SendsToAResetPeerFailWithoutSignal) {
  // The default SIGPIPE disposition would end this test program.
  ASSERT_EQ(signal(SIGPIPE, SIG_DFL), SIG_DFL);
  conn_pair p;
  close_with_reset(p.server);
  p.server = -1;
  // Waits until the reset has reached the client. Without this the first send could still be
  // accepted by the kernel and return success.
  ASSERT_TRUE(readable_within(p.client, 5000));
  struct row {
    const char* what;
    std::function<int32_t()> send;
    int32_t failure;
  } rows[] = {
      {"int", [&] { return skt_send_int(p.client, 1); }, -1},
      {"int again", [&] { return skt_send_int(p.client, 1); }, -1},
      {"float", [&] { return skt_send_float(p.client, 1); }, -1},
      {"double", [&] { return skt_send_double(p.client, 1); }, -1},
      {"counted string", [&] { return skt_send_counted_string(p.client, "x"); }, -1},
      {"counted block", [&] { return skt_send_counted_block(p.client, 1, "x"); }, -1},
      {"string", [&] { return skt_send_string(p.client, "x"); }, 0},
      {"text", [&] { return skt_send_text(p.client, "x"); }, -1},
      {"line", [&] { return skt_send_line(p.client, "x"); }, 0},
      {"block", [&] { return skt_send_block(p.client, "x", 1); }, -1},
      {"block64", [&] { return (int32_t)skt_send_block64(p.client, "x", 1); }, -1},
      {"string timed", [&] { return skt_send_string_with_timeout(p.client, "x", 100000); }, 0},
      {"block timed", [&] { return skt_send_block_with_timeout(p.client, "x", 1, 100000); }, 0},
      {"int timed", [&] { return skt_send_int_with_timeout(p.client, 1, 100000); }, 0},
      {"float timed", [&] { return skt_send_float_with_timeout(p.client, 1, 100000); }, 0},
      {"double timed", [&] { return skt_send_double_with_timeout(p.client, 1, 100000); }, 0},
      {"counted string timed", [&] { return skt_send_counted_string_with_timeout(p.client, "x", 100000); }, 0},
      {"counted block timed", [&] { return skt_send_counted_block_with_timeout(p.client, 1, "x", 100000); }, 0},
  };
  // The rows share one socket, so their order matters. On Linux the first send collects the
  // pending reset error, and later ones meet a broken pipe, the case that raises SIGPIPE unless
  // the sender suppresses it. The "int again" row reaches that case.
  for (row& r : rows) EXPECT_EQ(r.send(), r.failure) << r.what;
  // No socket at all fails the same way.
  EXPECT_EQ(skt_send_int(-1, 1), -1);
  EXPECT_EQ(skt_send_string(-1, "x"), 0);
  EXPECT_EQ(skt_read_int(-1), 100000000);
}

TEST(SktWire, ReadingToTheEnd) {
  string text(100000, '\0');
  for (size_t i = 0; i < text.size(); i++) text[i] = (char)('a' + i % 26);
  string data = text;
  data[500] = '\0';  // the byte-exact readers keep what follows a NUL
  struct row {
    const char* what;
    std::function<int64_t(d_string*, int)> read;
    // Refers to data, with its embedded NUL, for the byte-exact readers and to text for the one
    // that appends its passes as text.
    const string& sent;
    int64_t result;
  } rows[] = {
      {"to end",
       [](d_string* s, int sock) {
         return slot_fn<int64_t (*)(d_string*, int32_t, uint32_t)>(1041)(s, sock, SKT_NO_WAIT);
       },
       data, (int64_t)data.size()},
      {"to end, waiting", [](d_string* s, int sock) { return skt_read_to_end(s, sock, 5000000); }, data,
       (int64_t)data.size()},
      {"bytes to end",
       [](d_string* s, int sock) { return (int64_t)slot_fn<int32_t (*)(d_string*, int32_t)>(1055)(s, sock); },
       data, 1},
      {"to end with timeout",
       [](d_string* s, int sock) {
         return slot_fn<int64_t (*)(d_string*, int32_t, uint32_t)>(1042)(s, sock, 5000000);
       },
       data, (int64_t)data.size()},
      {"text to end",
       [](d_string* s, int sock) {
         return (int64_t)slot_fn<int32_t (*)(d_string*, int32_t, int32_t)>(1050)(s, 4000, sock);
       },
       text, 1},
  };
  for (row& r : rows) {
    conn_pair p;
    // Sends and then closes from a second thread: the close is what ends the reading, and 100000
    // bytes might not fit in the socket buffers without a reader. It changes p.client, so it is
    // joined before the pair goes away.
    std::thread writer([&] {
      put_raw(p.client, r.sent);
      ::close(p.client);
      p.client = -1;
    });
    d_string_holder s;
    EXPECT_EQ(r.read(s.s, p.server), r.result) << r.what;
    writer.join();
    EXPECT_EQ(s.text().size(), r.sent.size()) << r.what;
    EXPECT_TRUE(s.text() == r.sent) << r.what;
    EXPECT_EQ(s.s->buf[s.s->len], 0) << r.what;
  }
  // A timeout ends the reading with what came.
  conn_pair p;
  d_string_holder s;
  put_raw(p.client, "partial");
  // The client end stays open here, so only the 100 ms wait after the last byte can end the read;
  // the result is the 7 bytes of "partial".
  EXPECT_EQ(skt_read_to_end_with_timeout(s.s, p.server, 100000), 7);
  EXPECT_EQ(s.text(), "partial");
}

// A reader whose string cannot grow says so: it never drops bytes and calls the rest whole.
TEST(SktWire, ReadersThatCannotGrowFail) {
  capture_errors errors;
  const string sent(64, 'x');
  struct row {
    const char* what;
    std::function<int64_t(d_string*, int)> read;
    int64_t failed;
  } rows[] = {
      {"to end", [](d_string* s, int sock) { return skt_read_to_end(s, sock, SKT_NO_WAIT); }, -1},
      {"bytes to end", [](d_string* s, int sock) { return (int64_t)skt_read_bytes_to_end(s, sock); }, 0},
      {"to end with timeout",
       [](d_string* s, int sock) { return skt_read_to_end_with_timeout(s, sock, 5000000); }, -1},
      {"text to end", [](d_string* s, int sock) { return (int64_t)skt_read_text_to_end(s, 4000, sock); }, 0},
      {"until marker", [](d_string* s, int sock) { return (int64_t)skt_read_until_marker(s, "END", sock); }, 0},
  };
  set_error_handler_mem([](uint32_t, const char*) {});  // the memory layer's own report stays quiet
  for (row& r : rows) {
    errors.clear();
    conn_pair p;
    put_raw(p.client, sent);
    ::close(p.client);
    p.client = -1;
    // Starts with room for far less than the 64 bytes sent, so a reader has to grow the string.
    d_string_holder s(2);
    int64_t got;
    {
      // Allocation fails only inside this inner block, around the read itself; setting up the
      // string and checking the results happen outside it.
      counting_hooks_scope hooks(true);
      got = r.read(s.s, p.server);
    }
    EXPECT_EQ(got, r.failed) << r.what;
    ASSERT_EQ(errors.size(), 1u) << r.what;
    EXPECT_EQ(errors[0], std::make_pair(2u, string("out of memory"))) << r.what;
    // Even after the failed growth the string must remain usable, with a NUL right after its
    // recorded length.
    EXPECT_EQ(s.s->buf[s.s->len], 0) << r.what;
  }
  set_error_handler_mem(abort_on_error_mem);
}

TEST(SktWire, MarkerSearch) {
  auto until = slot_fn<int32_t (*)(d_string*, const char*, int32_t)>(1051);
  struct row {
    const char* marker;
    string bytes;
    int32_t result;
    // Bytes of a broken match belong to the text, except those that can begin a new match. In
    // "ABABAC" the fourth byte breaks "ABAC" after "ABA", but the last "AB" read is again a
    // prefix, so only the first "AB" is stored. When the stream ends inside a partial match, as
    // with the final "EN", those bytes are stored too.
    string text;
    string left;
  } rows[] = {
      {"END", "xxENxENDrest", 1, "xxENx", "rest"},
      {"END", "EENDrest", 1, "E", "rest"},       // the byte that breaks a match may start the next one
      {"ABAC", "ABABACz", 1, "AB", "z"},
      {"\r\n\r\n", "a\r\n\r\r\n\r\nb", 1, "a\r\n\r", "b"},
      {"END", "no marker EN", 0, "no marker EN", ""},
  };
  for (const row& r : rows) {
    conn_pair p;
    put_raw(p.client, r.bytes);
    ::close(p.client);
    p.client = -1;
    d_string_holder s;
    EXPECT_EQ(until(s.s, r.marker, p.server), r.result) << r.bytes;
    EXPECT_EQ(s.text(), r.text) << r.bytes;
    // Whatever follows the marker must still be in the socket, so the search may not read ahead.
    EXPECT_EQ(get_all(p.server), r.left) << r.bytes;
  }
}

}  // namespace
