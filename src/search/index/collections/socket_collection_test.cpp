/*
 * Tests the socket collection as a server, with a forked child as the client. The test opens the
 * collection, asks it for its port, starts the child with a list of connections to make and then
 * pulls documents until none is left. The child sends raw bytes, so cut off and false messages can
 * be tried as well as good ones.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "search/index/fields/coll_context.h"
#include "search/index/collections/doc_collection.h"
#include "search/index/collections/doc_reader.h"
#include "base/dstring/d_string.h"
#include "test_support.h"

namespace {

// Most significant byte first, so 2 becomes 0, 0, 0, 2. The length is passed on because the bytes
// may be zero.
std::string be32(uint32_t v) {
  uint32_t n = htonl(v);
  return std::string((const char*)&n, 4);
}

// One document message: a zero byte, then the url and the text, each after its length.
std::string document(const std::string& url, const std::string& text) {
  return std::string(1, '\0') + be32((uint32_t)url.size()) + url + be32((uint32_t)text.size()) + text;
}

// In a child: one connection to port per message, each sent whole; after a
// message with wait_close set the child waits (at most 5 s) for the server to close.
struct connection_plan {
  std::string bytes;
  bool wait_close;
};

pid_t start_sender(int port, const std::vector<connection_plan>& plan) {
  pid_t pid = fork();
  // The parent returns at once with the child's pid; everything below runs in the child.
  if (pid != 0) return pid;
  for (const connection_plan& p : plan) {
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons((uint16_t)port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(s, (sockaddr*)&a, sizeof a) != 0) _exit(2);
    size_t done = 0;
    while (done < p.bytes.size()) {
      // A send may take only part of the bytes, hence the loop. MSG_NOSIGNAL makes a connection
      // closed by the server an error that ends the loop, not a signal that kills the child.
      ssize_t n = send(s, p.bytes.data() + done, p.bytes.size() - done, MSG_NOSIGNAL);
      if (n <= 0) break;
      done += (size_t)n;
    }
    if (p.wait_close) {
      pollfd f{s, POLLIN, 0};
      char b;
      // Discards anything the server sends. A recv of 0 is the server's close, and a poll without
      // an event for 5 s gives up.
      while (poll(&f, 1, 5000) == 1 && recv(s, &b, 1, 0) > 0) {
      }
    }
    close(s);
  }
  // Keeps the child from returning into the test and running it a second time.
  _exit(0);
}

void stop_sender(pid_t pid) {
  int status = 0;
  for (int i = 0; i < 500 && waitpid(pid, &status, WNOHANG) == 0; i++) usleep(10000);
  // Gives 0 only for a child still running. If the loop has already reaped it the result is -1, so
  // no signal goes to a pid that is no longer ours.
  if (waitpid(pid, &status, WNOHANG) == 0) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
}

coll_context* socket_context() {
  coll_context* c = parse_config_coll_context("std:body:body\n");
  add_doc_type_coll_context(c, "xml", "xml");
  set_reader_coll_context(c, "xml", read_xml_doc, nullptr);
  c->connect_timeout = 5000;
  c->reconnect_timeout = 2000;
  return c;
}

std::string xml(const char* body) { return std::string("<?xml?><d><body>") + body + "</body></d>"; }

TEST(SocketCollection, DocumentsConnectionsAndBadMessages) {
  capture_errors errors;
  coll_context* c = socket_context();
  doc_collection* k = new_socket_collection_server(c, nullptr, nullptr, nullptr);
  ASSERT_NE(k, nullptr);
  int port = get_port_socket_collection_server(k);
  ASSERT_GT(port, 0);
  // Opens each connection of the plan below and stands before the zero byte that document() puts
  // in front of each document.
  std::string stop0(1, '\0');
  pid_t sender = start_sender(
      port, {{stop0 + document("u1", xml("one")) + document("u2", xml("two")) + std::string(1, '\0') + be32(0), true},
             // Cut off inside the text.
             {stop0 + std::string(1, '\0') + be32(2) + "u3" + be32(1000) + "<?xml", false},
             // A length past anything sent.
             {stop0 + std::string(1, '\0') + be32(0xffffffffu) + "xyz", false},
             {stop0 + document("u4", xml("four")) + std::string(1, '\1'), true}});
  std::vector<std::string> got;
  doc_object* d = k->new_document(k);
  for (int i = 0; i < 10 && k->next_document(k, d); i++) got.push_back(std::string(d->url(d)) + "=" + d->state->field_text->buf);
  // Nothing of the two broken connections is emitted, and u4 shows that the server goes on
  // accepting after them.
  EXPECT_EQ(got, (std::vector<std::string>{"u1=one ", "u2=two ", "u4=four "}));
  EXPECT_EQ(k->next_document(k, d), nullptr) << "asked again after its end";
  EXPECT_EQ(get_port_socket_collection_server(k), -1) << "message 1 closed the listener";
  // One report for each of the two broken connections.
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[0].first, 1u);
  k->release_document(k, d);
  k->release(k, 0);
  stop_sender(sender);
  free_coll_context(c, 0);
}

TEST(SocketCollection, StopByteEndsAndReleaseClosesTheListener) {
  coll_context* c = socket_context();
  doc_collection* k = new_socket_collection_server(c, nullptr, nullptr, nullptr);
  int port = get_port_socket_collection_server(k);
  // The byte 1 in place of the opening zero ends the collection before any document.
  pid_t sender = start_sender(port, {{std::string(1, '\1'), true}});
  doc_object* d = k->new_document(k);
  EXPECT_EQ(k->next_document(k, d), nullptr);
  // Asking again after the end must give null once more and not wait for another connection.
  EXPECT_EQ(k->next_document(k, d), nullptr);
  k->release_document(k, d);
  k->release(k, 0);
  stop_sender(sender);
  // Nothing listens on the port any more.
  int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons((uint16_t)port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The sender has been stopped by now, so a refused connection shows that the release closed the
  // listener.
  EXPECT_NE(connect(s, (sockaddr*)&a, sizeof a), 0);
  close(s);
  free_coll_context(c, 0);
}

}  // namespace
