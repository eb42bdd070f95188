/*
 * Checks how sockets are opened, accepted, waited on, configured and closed, using real
 * connections over the loopback interface. Some functions are called directly and others through
 * slot_fn, which takes an entry number and the signature to call it with. A connection test drives
 * both ends from a single thread: it connects a client, accepts it on the listener and then
 * inspects the result, often by asking the kernel with getsockopt. Where an event has to cross the
 * connection first, readable_within waits for it, so the checks do not depend on fixed sleeps.
 */
#include "net/sockets/skt.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <chrono>
#include <string>
#include <thread>

#include "entry_fixture.h"
#include "loopback.h"
#include "net/sockets/skt_wire.h"
#include "base/dstring/d_string.h"
#include "test_support.h"
#include "threads.h"

namespace {

using std::string;

int64_t elapsed_ms(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
      .count();
}

TEST(SktConnections, DualStackListenerReportsIPv4ClientsAsKind4) {
  auto open = slot_fn<int32_t (*)(const char*, int32_t)>(1043);
  auto accept = slot_fn<int32_t (*)(int32_t, int32_t*, uint8_t*, d_string*)>(1071);
  // The null host is used for listening, and port 0 lets the kernel pick a free port, so the real
  // number has to be asked for before a client can connect.
  int listener = open(nullptr, 0);
  ASSERT_GE(listener, 0);
  int port = bound_port(listener);
  ASSERT_GT(port, 0);

  struct case_row {
    const char* host;
    int32_t kind;
    // Address in network byte order. Its size, 4 or 16, also decides how much of the accepted
    // address is compared, so for IPv4 only the first four bytes count.
    string bytes;
    const char* text;
  } cases[] = {
      {"127.0.0.1", 4, string("\x7f\x00\x00\x01", 4), "127.0.0.1"},
      {"::1", 6, string(15, '\0') + "\x01", "::1"},
  };
  for (const case_row& c : cases) {
    int client = skt_open(c.host, port);
    if (client < 0 && c.kind == 6) continue;  // no IPv6 on this machine
    ASSERT_GE(client, 0) << c.host;
    // The 99 here and the 0xAA fill below match neither row, so an output that accept leaves
    // unwritten makes the comparison fail.
    int32_t kind = 99;
    uint8_t address[16];
    memset(address, 0xAA, sizeof address);
    d_string_holder text;
    int s = accept(listener, &kind, address, text.s);
    ASSERT_GE(s, 0);
    EXPECT_EQ(kind, c.kind) << c.host;
    EXPECT_EQ(string((char*)address, c.bytes.size()), c.bytes) << c.host;
    EXPECT_EQ(text.text(), c.text);
    // Accepted sockets have Nagle's delay off.
    int nodelay = 0;
    socklen_t len = sizeof nodelay;
    getsockopt(s, IPPROTO_TCP, TCP_NODELAY, &nodelay, &len);
    EXPECT_EQ(nodelay, 1);
    skt_close(s);
    skt_close(client);
  }
  EXPECT_EQ(skt_close(listener), 0);
}

TEST(SktConnections, IsConnectedFollowsThePeer) {
  auto is_connected = slot_fn<int32_t (*)(int32_t)>(1070);
  EXPECT_EQ(is_connected(-1), 0);
  conn_pair p;
  EXPECT_EQ(is_connected(p.client), 1);  // idle
  ASSERT_TRUE(put_raw(p.server, "x"));
  ASSERT_TRUE(readable_within(p.client, 5000));
  EXPECT_EQ(is_connected(p.client), 1);  // data waiting, not consumed
  char byte;
  // Taking the byte empties the receive queue, so the next time the socket turns readable it is
  // the close that made it so, not old data.
  EXPECT_EQ(skt_read_block(p.client, &byte, 1), 1);
  p.close_server();
  ASSERT_TRUE(readable_within(p.client, 5000));
  EXPECT_EQ(is_connected(p.client), 0);
}

TEST(SktConnections, AcceptsWithoutAPendingConnectionReturnAtOnce) {
  loopback lb;
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(slot_fn<int32_t (*)(int32_t)>(1069)(lb.listener), -1);
  EXPECT_EQ(slot_fn<int32_t (*)(int32_t, uint32_t)>(1084)(lb.listener, 0), -1);
  EXPECT_LT(elapsed_ms(start), wait_bound_ms(0));

  int client = skt_open("127.0.0.1", lb.port);
  ASSERT_GE(client, 0);
  // skt_accept_pending does not wait, so the connection must be in the listener's queue before it
  // is called; the timed accept further down does its own waiting, up to 5 seconds.
  ASSERT_TRUE(readable_within(lb.listener, 5000));
  int s = skt_accept_pending(lb.listener);
  EXPECT_GE(s, 0);
  skt_close(s);
  skt_close(client);

  client = skt_open("127.0.0.1", lb.port);
  s = skt_accept_with_timeout(lb.listener, 5000000);
  EXPECT_GE(s, 0);
  skt_close(s);
  skt_close(client);
  EXPECT_EQ(skt_accept_plain(-1), -1);
  // Starts at 7 to show that a failed accept still writes kind, setting it to 0.
  int32_t kind = 7;
  EXPECT_EQ(skt_accept(-1, &kind, nullptr, nullptr), -1);
  EXPECT_EQ(kind, 0);
}

TEST(SktConnections, OpeningFailures) {
  // An unresolvable name gives the resolver's (negative) code, not -1.
  int32_t r = slot_fn<int32_t (*)(const char*, int32_t)>(1043)("host.invalid", 80);
  EXPECT_LT(r, -1);
  EXPECT_LT(skt_open_with_timeout("host.invalid", 80, 1000000), -1);

  // A port nobody listens on: -1, blocking and with a timeout.
  int port;
  {
    loopback lb;
    port = lb.port;
  }
  EXPECT_EQ(skt_open("127.0.0.1", port), -1);
  // Refused before the time-out would end the attempt.
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(slot_fn<int32_t (*)(const char*, int32_t, uint32_t)>(1044)("127.0.0.1", port, 30000000), -1);
  EXPECT_LT(elapsed_ms(start), 30000);
  EXPECT_EQ(skt_close(-1), -1);
}

TEST(SktConnections, OpenWithTimeoutConnectsAndSetsTheCommonOptions) {
  loopback lb;
  int client = skt_open_with_timeout("localhost", lb.port, 2000000);
  ASSERT_GE(client, 0);
  int s = skt_accept_plain(lb.listener);
  ASSERT_GE(s, 0);
  int v = 0;
  socklen_t len = sizeof v;
  getsockopt(client, IPPROTO_TCP, TCP_NODELAY, &v, &len);
  EXPECT_EQ(v, 1);
  getsockopt(client, SOL_SOCKET, SO_RCVBUF, &v, &len);
  EXPECT_EQ(v, 2 * 32768);  // the kernel doubles what was asked
  // The connection works in blocking mode.
  EXPECT_EQ(skt_send_int(client, 7), 4);
  EXPECT_EQ(skt_read_int(s), 7);
  // Success is 1 or more here, while the checks on the other openers also accept descriptor 0.
  int other = skt_open_nonzero("127.0.0.1", lb.port);
  EXPECT_GE(other, 1);
  skt_close(other);
  skt_close(s);
  skt_close(client);
}

TEST(SktConnections, WaitsAndOptions) {
  conn_pair p;
  auto readable = slot_fn<int32_t (*)(int32_t, uint32_t)>(1086);
  EXPECT_EQ(readable(p.client, 0), 0);
  EXPECT_EQ(readable(p.client, 1000), 0);
  // An idle connection has room in its send buffer, so slot 1087 reports ready even with a zero
  // wait, while 1086 and 1085 find nothing.
  EXPECT_EQ(slot_fn<int32_t (*)(int32_t, uint32_t)>(1087)(p.client, 0), 1);
  EXPECT_EQ(slot_fn<int32_t (*)(int32_t, uint32_t)>(1085)(p.client, 0), 0);
  ASSERT_TRUE(put_raw(p.server, "z"));
  EXPECT_EQ(readable(p.client, 5000000), 1);
  // A wait that fails is -1 for each kind, never "ready": a negative socket
  // and a number with no open descriptor behind it.
  for (uint32_t slot : {1085u, 1086u, 1087u})
    for (int32_t bad : {-1, 1 << 20}) EXPECT_EQ(slot_fn<int32_t (*)(int32_t, uint32_t)>(slot)(bad, 1000), -1) << slot;

  skt_set_keepalive(p.client, 1);
  skt_set_send_buffer(p.client, 50000);
  skt_set_receive_buffer(p.client, 40000);
  skt_set_delay(p.client, 1);
  int v = 0;
  socklen_t len = sizeof v;
  getsockopt(p.client, SOL_SOCKET, SO_KEEPALIVE, &v, &len);
  EXPECT_EQ(v, 1);
  getsockopt(p.client, SOL_SOCKET, SO_SNDBUF, &v, &len);
  EXPECT_EQ(v, 100000);
  getsockopt(p.client, SOL_SOCKET, SO_RCVBUF, &v, &len);
  EXPECT_EQ(v, 80000);
  getsockopt(p.client, IPPROTO_TCP, TCP_NODELAY, &v, &len);
  // A delay of 1 keeps Nagle's algorithm on, so TCP_NODELAY reads 0. skt_flush must leave the
  // option at that value, which the second query confirms.
  EXPECT_EQ(v, 0);
  skt_flush(p.client);
  getsockopt(p.client, IPPROTO_TCP, TCP_NODELAY, &v, &len);
  EXPECT_EQ(v, 0);
  // Negative sockets are left alone.
  skt_set_keepalive(-1, 1);
  skt_set_delay(-1, 1);
  skt_flush(-1);
  EXPECT_EQ(slot_fn<int32_t (*)(void)>(1034)(), 0);
  EXPECT_EQ(slot_fn<int32_t (*)(void)>(1035)(), 0);
}

TEST(SktConnections, InetNtop) {
  auto ntop = slot_fn<int32_t (*)(int32_t, const uint8_t*, d_string*)>(1036);
  d_string_holder text;
  const uint8_t v4[4] = {10, 1, 2, 254};
  EXPECT_EQ(ntop(4, v4, text.s), 0);
  EXPECT_EQ(text.text(), "10.1.2.254");
  EXPECT_GE(text.s->capacity, 64u);
  // The bytes not listed are zero, so with the last one set to 1 the long run of zero groups
  // shortens to "::" in the text.
  uint8_t v6[16] = {0x20, 0x01, 0x0d, 0xb8};
  v6[15] = 1;
  EXPECT_EQ(ntop(6, v6, text.s), 0);
  EXPECT_EQ(text.text(), "2001:db8::1");

  capture_errors errors;
  EXPECT_EQ(ntop(5, v4, text.s), -1);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].first, 0u);
  EXPECT_EQ(errors[0].second, "unknown/unsupported address family ID (5)");
}

}  // namespace
