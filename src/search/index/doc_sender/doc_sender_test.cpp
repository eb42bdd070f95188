/*
 * Runs the document sender against a loopback server thread that takes one request, records its
 * raw bytes and sends a prepared reply. Tests compare those bytes with a wire form built from
 * be32, or expect 0 on refusal, silence or an unreachable port. The server reads until the client
 * closes, so the recorded request is fetched with wait() after the send has returned.
 */
#include "search/index/doc_sender/doc_sender.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <thread>

#include "entry_fixture.h"
#include "loopback.h"
#include "net/sockets/skt.h"
#include "base/dstring/d_string.h"

namespace {

// The four bytes of v in network order: 512 becomes 0, 0, 2, 0.
std::string be32(uint32_t v) {
  uint32_t n = htonl(v);
  return std::string((const char*)&n, 4);
}

// Gives 100000000 when fewer than four bytes remain, so a short read is not mistaken for a length.
uint32_t be32_at(const std::string& b, size_t i) {
  if (b.size() < i + 4) return 100000000;
  uint32_t n;
  memcpy(&n, b.data() + i, 4);
  return ntohl(n);
}

// A document server on 127.0.0.1 for one request: it reads the request,
// answers reply (nothing when empty) and waits for the client to close.
struct one_request_server {
  // Declared before port, whose initializer reads it.
  int listener = skt_open_loopback(4, 0);
  int port = skt_local_port(listener);
  std::string request;
  std::thread thread;

  // The thread captures this, so the server must stay where it was built. It starts in the body,
  // after the other members are ready.
  explicit one_request_server(std::string reply) {
    thread = std::thread([this, reply] {
      // Bounded, so that joining the thread ends even if no client connects.
      int conn = skt_accept_with_timeout(listener, 10000000);
      if (conn < 0) return;
      std::string head = get_raw(conn, 8);
      request = head;
      if (be32_at(head, 4) == 512) {
        for (int k = 0; k < 2; k++) {
          std::string n = get_raw(conn, 4);
          // A length that arrived cut short counts as 0, so no further bytes are awaited for it.
          request += n + get_raw(conn, be32_at(n, 0) == 100000000 ? 0 : be32_at(n, 0));
        }
      } else {
        request += get_raw(conn, 4);
      }
      if (!reply.empty()) put_raw(conn, reply);
      // Holding the connection open until the client closes makes a missing reply look like
      // silence and not like a closed connection.
      get_all(conn);
      skt_close(conn);
    });
  }
  // The request as it arrived, once the exchange is over.
  std::string wait() {
    if (thread.joinable()) thread.join();
    return request;
  }
  ~one_request_server() {
    wait();
    // Closed only after the join, because the thread accepts on it.
    skt_close(listener);
  }
};

doc_sender* sender_for(int port) {
  doc_sender* s = new_doc_sender_qix();
  set_host_doc_sender_qix(s, "127.0.0.1", (uint32_t)port);
  return s;
}

TEST(DocSender, DocumentAcceptedAndItsWireForm) {
  one_request_server server(be32(0));
  doc_sender* s = sender_for(server.port);
  EXPECT_EQ(send_doc_doc_sender_qix(s, "http://a/b", "some text"), 1);
  free_doc_sender_qix(s);
  EXPECT_EQ(server.wait(), be32(1) + be32(512) + be32(10) + "http://a/b" + be32(9) + "some text");
}

TEST(DocSender, CommandSendsItsArgument) {
  one_request_server server(be32(0));
  doc_sender* s = sender_for(server.port);
  EXPECT_EQ(send_command_doc_sender_qix(s, 77), 1);
  free_doc_sender_qix(s);
  EXPECT_EQ(server.wait(), be32(1) + be32(513) + be32(77));
}

TEST(DocSender, RefusalsAndFailuresGiveZero) {
  // A refusal with a message, one with an empty message, an unknown code, and half an integer, for
  // which the client waits until its time-out.
  const std::string replies[] = {be32(1) + be32(4) + "busy", be32(1) + be32(0), be32(7), std::string("\0\0", 2)};
  for (const std::string& reply : replies) {
    one_request_server server(reply);
    doc_sender* s = sender_for(server.port);
    s->timeout = 300000;
    EXPECT_EQ(send_doc_doc_sender_qix(s, "u", ""), 0) << reply.size();
    free_doc_sender_qix(s);
  }
}

TEST(DocSender, SilentServerGivesZeroWithinTheTimeout) {
  one_request_server server("");
  doc_sender* s = sender_for(server.port);
  s->timeout = 200000;
  EXPECT_EQ(send_doc_doc_sender_qix(s, "u", "t"), 0);
  free_doc_sender_qix(s);
}

TEST(DocSender, UnreachableServerGivesZero) {
  int listener = skt_open_loopback(4, 0);
  int port = skt_local_port(listener);
  // Closing the listener leaves a port number on which nothing is expected to listen.
  skt_close(listener);
  doc_sender* s = sender_for(port);
  s->timeout = 300000;
  EXPECT_EQ(send_doc_doc_sender_qix(s, "u", "t"), 0);
  EXPECT_EQ(send_command_doc_sender_qix(s, 1), 0);
  // With an empty host the sender gives up before opening a socket.
  doc_sender* none = new_doc_sender_qix();
  EXPECT_EQ(send_command_doc_sender_qix(none, 1), 0);
  free_doc_sender_qix(none);
  free_doc_sender_qix(s);
}

TEST(DocSender, ThroughTheEntryTableASecondHostReplacesTheFirst) {
  one_request_server server(be32(0));
  auto make = slot_fn<doc_sender* (*)()>(2609);
  auto set_host = slot_fn<void (*)(doc_sender*, const char*, uint32_t)>(2810);
  auto send_doc = slot_fn<int32_t (*)(doc_sender*, const char*, const char*)>(2809);
  auto send_command = slot_fn<int32_t (*)(doc_sender*, int32_t)>(2808);
  doc_sender* s = make();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->timeout, 20000000u);
  set_host(s, "no.such.host.invalid", 1);
  set_host(s, "127.0.0.1", (uint32_t)server.port);
  EXPECT_STREQ(s->host->buf, "127.0.0.1");
  EXPECT_EQ(send_doc(s, "u", "t"), 1);
  s->timeout = 200000;
  // The listener is still open, so a connection may succeed, but no thread answers and the reply
  // wait runs out after 200000 microseconds.
  EXPECT_EQ(send_command(s, 1), 0) << "the server took one request only";
  free_doc_sender_qix(s);
}

}  // namespace
