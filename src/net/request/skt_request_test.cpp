/*
 * Tests the request client against a real service on loopback that runs on its own thread. A test
 * gives the service a function to run on each accepted connection, sends from the main thread and
 * joins the service before it reads what that thread recorded. Some tests reach the client through
 * numbered slots of the entry table, others call the functions directly. The cases cover the bytes
 * on the wire, statuses other than 1, broken exchanges, and when connections are kept or closed.
 */
#include "net/request/skt_request.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "entry_fixture.h"
#include "loopback.h"
#include "net/sockets/skt_wire.h"
#include "base/dstring/d_string.h"

namespace {

using std::string;

// The host's view of the client, all through the entry table.
struct host_ops {
  // Slots 1819 and 1820 both make a request record, and the tests use either for requests and
  // replies. Reset (1826, 1831) and free (1827, 1832) are doubled in the same way.
  skt_request* (*new_request)(void) = slot_fn<skt_request* (*)(void)>(1819);
  skt_request* (*new_request_too)(void) = slot_fn<skt_request* (*)(void)>(1820);
  void (*close_client)(skt_request_client*) = slot_fn<void (*)(skt_request_client*)>(1821);
  void (*free_client)(skt_request_client*) = slot_fn<void (*)(skt_request_client*)>(1822);
  void (*keep_open)(skt_request_client*) = slot_fn<void (*)(skt_request_client*)>(1823);
  int32_t (*send)(skt_request_client*, skt_request*, skt_request*) =
      slot_fn<int32_t (*)(skt_request_client*, skt_request*, skt_request*)>(1824);
  skt_request_client* (*new_client)(const char*, int32_t) =
      slot_fn<skt_request_client* (*)(const char*, int32_t)>(1825);
  void (*reset_request)(skt_request*) = slot_fn<void (*)(skt_request*)>(1826);
  void (*free_request)(skt_request*) = slot_fn<void (*)(skt_request*)>(1827);
  void (*set_third)(skt_request*, const void*, uint32_t) =
      slot_fn<void (*)(skt_request*, const void*, uint32_t)>(1828);
  void (*set_second)(skt_request*, const char*) = slot_fn<void (*)(skt_request*, const char*)>(1829);
  void (*set_first)(skt_request*, const char*) = slot_fn<void (*)(skt_request*, const char*)>(1830);
  void (*reset_request_too)(skt_request*) = slot_fn<void (*)(skt_request*)>(1831);
  void (*free_request_too)(skt_request*) = slot_fn<void (*)(skt_request*)>(1832);
  char* (*second)(skt_request*) = slot_fn<char* (*)(skt_request*)>(1833);
  char* (*third)(skt_request*) = slot_fn<char* (*)(skt_request*)>(1834);
  char* (*first)(skt_request*) = slot_fn<char* (*)(skt_request*)>(1835);
};

// What the service thread read from one request. std::string keeps a length, so NULs inside the
// third string survive for the comparison.
struct received_request {
  int32_t opening;
  string first, second, third;
};

// A service on loopback, listening via slot 1043 and accepting via 1071. Each
// accepted connection is handed to serve() on the service thread.
struct service {
  int listener = -1;
  int port = -1;
  // Raised on the service thread before serve runs, so serve can work out its connection's index
  // as accepts - 1.
  std::atomic<int> accepts{0};
  std::thread thread;

  service() {
    // A null host asks for a listener and port 0 lets the kernel choose a free one, so tests do
    // not compete for a fixed number; bound_port then finds which it was.
    listener = slot_fn<int32_t (*)(const char*, int32_t)>(1043)(nullptr, 0);
    port = bound_port(listener);
  }
  // Accepts `connections` connections one after another and runs serve on each.
  void run(int connections, std::function<void(int)> serve) {
    // The thread copies serve, but the lambdas passed in mostly capture the test's locals by
    // reference. Locals declared after the service are destroyed before its destructor joins, so a
    // test has to call join() itself while they still exist.
    thread = std::thread([this, connections, serve] {
      auto accept = slot_fn<int32_t (*)(int32_t, int32_t*, uint8_t*, d_string*)>(1071);
      for (int i = 0; i < connections; i++) {
        int32_t kind = 0;
        int s = accept(listener, &kind, nullptr, nullptr);
        // A failed accept ends the thread early, so join() does not wait for connections that
        // cannot come.
        if (s < 0) return;
        accepts++;
        serve(s);
        ::close(s);
      }
    });
  }
  void join() {
    // The check allows a test to join explicitly and the destructor to do so again; joining a
    // finished std::thread twice would throw.
    if (thread.joinable()) thread.join();
  }
  ~service() {
    // The thread must end before the listener it accepts on is closed, and destroying a
    // std::thread that is still joinable terminates the program.
    join();
    ::close(listener);
  }
};

// Reads one request as the service sees it; false when the connection broke.
bool read_request(int s, received_request* r) {
  d_string* text = new_d_string(0);
  r->opening = skt_read_int_with_timeout(s, 10000000);
  bool ok = r->opening != 100000000;
  // Once one read fails, ok stops the later ones, and the remaining fields just take whatever text
  // holds at that point. Callers that care look at the result.
  ok = ok && skt_read_counted_string_with_timeout(s, text, 10000000);
  r->first = text->buf;
  ok = ok && skt_read_counted_string_with_timeout(s, text, 10000000);
  r->second = text->buf;
  // The block read gives a count, so an empty third string is a success with 0; testing it for
  // truth would reject an empty request.
  ok = ok && skt_read_counted_block_with_timeout(s, text, 10000000) >= 0;
  r->third.assign(text->buf, text->len);
  free_d_string(text);
  return ok;
}

// Sends a whole reply whatever the status is. The third string goes as a block with its own size,
// so bytes after a NUL are sent too.
void reply(int s, int32_t status, const char* a, const char* b, const string& c) {
  skt_send_int(s, status);
  skt_send_counted_string(s, a);
  skt_send_counted_string(s, b);
  skt_send_counted_block(s, (int32_t)c.size(), c.data());
}

TEST(SktRequestClient, OneExchangeThroughTheTable) {
  host_ops ops;
  service svc;
  received_request got;
  svc.run(1, [&](int s) {
    read_request(s, &got);
    reply(s, 1, "alpha", "beta", string("g\0mma", 5));
  });
  skt_request_client* client = ops.new_client("127.0.0.1", svc.port);
  skt_request* request = ops.new_request();
  skt_request* answer = ops.new_request_too();
  // new_d_string(127) gives a capacity of 128, one byte more for the closing NUL.
  EXPECT_EQ(request->first->capacity, 128u);
  EXPECT_EQ(request->third->capacity, 1024u);
  ops.set_first(request, "first text");
  ops.set_second(request, "second");
  // Seven bytes: b, NUL, y, NUL, t, e, s. Taken as C text the string would end after the b.
  ops.set_third(request, "b\0y\0tes", 7);
  EXPECT_EQ(ops.send(client, request, answer), 1);
  // got is written on the service thread without a lock; the join makes it complete and visible
  // here.
  svc.join();
  EXPECT_EQ(got.opening, 0);
  EXPECT_EQ(got.first, "first text");
  EXPECT_EQ(got.second, "second");
  EXPECT_EQ(got.third, string("b\0y\0tes", 7));  // sent whole, NULs included
  EXPECT_STREQ(ops.first(answer), "alpha");
  EXPECT_STREQ(ops.second(answer), "beta");
  // Built from the stored length, since comparing as C text would stop after the g.
  EXPECT_EQ(string(ops.third(answer), answer->third->len), string("g\0mma", 5));
  EXPECT_EQ(client->socket, -1);  // closed after the request without keep-open
  // Sending must leave the request as it was, so that a host can send it again.
  EXPECT_STREQ(ops.first(request), "first text");
  ops.reset_request(request);
  EXPECT_STREQ(ops.first(request), "");
  ops.reset_request_too(answer);
  EXPECT_EQ(answer->third->len, 0u);
  ops.free_request(request);
  ops.free_request_too(answer);
  ops.free_client(client);
}

TEST(SktRequestClient, EmptyRequestIsSixteenZeroBytes) {
  service svc;
  string wire;
  svc.run(1, [&](int s) {
    // Four 4-byte integers: the opening 0, the counts of the two empty strings and the count of
    // the empty block, 4 * 4 = 16 bytes.
    wire = get_raw(s, 16);
    skt_send_int(s, 1);
    skt_send_counted_string(s, "");
    skt_send_counted_string(s, "");
    skt_send_counted_string(s, "");
    // Nothing more may come: the client closes after the reply.
    wire += get_all(s);
  });
  skt_request_client* client = new_skt_request_client("127.0.0.1", svc.port);
  skt_request* request = new_skt_request();
  skt_request* answer = new_skt_request();
  EXPECT_EQ(send_skt_request_client(client, request, answer), 1);
  svc.join();
  // get_all runs until the client closes, so a byte sent beyond the sixteen would make wire longer
  // and fail here.
  EXPECT_EQ(wire, string(16, '\0'));
  free_skt_request(request);
  free_skt_request(answer);
  free_skt_request_client(client);
}

TEST(SktRequestClient, StatusOtherThanOneLeavesTheReplyEmpty) {
  service svc;
  svc.run(1, [&](int s) {
    received_request r;
    read_request(s, &r);
    // The service sends three strings after status 2 to show that the client does not take them
    // into the reply.
    reply(s, 2, "not", "to be", "read");
  });
  skt_request_client* client = new_skt_request_client("127.0.0.1", svc.port);
  skt_request* request = new_skt_request();
  skt_request* answer = new_skt_request();
  // Old text in the reply record shows that send empties it even when no strings are read.
  set_first_string_member(answer, "stale");
  EXPECT_EQ(send_skt_request_client(client, request, answer), 2);
  EXPECT_STREQ(get_first_string_member(answer), "");
  EXPECT_STREQ(get_second_string_member(answer), "");
  EXPECT_STREQ(get_third_string_member(answer), "");
  svc.join();
  free_skt_request(request);
  free_skt_request(answer);
  free_skt_request_client(client);
}

// Runs each way of breaking off with keep-open off and on, then tries a port that nobody serves.
// The reply has to come back empty in every row.
TEST(SktRequestClient, BrokenExchanges) {
  struct row {
    const char* what;
    std::function<void(int)> serve;
    int32_t status;
    bool closes_always;  // an exchange out of step is not kept open
  } rows[] = {
      {"closes before the status", [](int s) { received_request r; read_request(s, &r); }, 100000000, false},
      {"reply cut short",
       [](int s) {
         received_request r;
         read_request(s, &r);
         skt_send_int(s, 1);
         skt_send_counted_string(s, "whole");
         // Announces 50 bytes but sends 9 before the connection closes, so the client's second
         // string ends short.
         skt_send_int(s, 50);
         skt_send_block(s, "only part", 9);
       },
       100000000, true},
  };
  for (row& r : rows) {
    for (int keep = 0; keep < 2; keep++) {
      service svc;
      svc.run(1, r.serve);
      skt_request_client* client = new_skt_request_client("127.0.0.1", svc.port);
      if (keep) keep_open_skt_request_client(client);
      skt_request* request = new_skt_request();
      skt_request* answer = new_skt_request();
      EXPECT_EQ(send_skt_request_client(client, request, answer), r.status) << r.what;
      // In the second row "whole" had already arrived in full; it must be gone again, as a partial
      // reply is not handed out.
      EXPECT_STREQ(get_first_string_member(answer), "") << r.what;
      EXPECT_STREQ(get_second_string_member(answer), "") << r.what;
      // When the peer closes before the status and keep-open is on, send leaves the descriptor in
      // place and the next request's usability check lets it go, so the field is not tested in
      // that case.
      if (!keep || r.closes_always) {
        EXPECT_EQ(client->socket, -1) << r.what;
      }
      svc.join();
      free_skt_request(request);
      free_skt_request(answer);
      free_skt_request_client(client);
    }
  }
  // No service at all.
  int port;
  {
    loopback lb;
    // Only the port number outlives this scope, so the client tries an address whose listener is
    // gone.
    port = lb.port;
  }
  skt_request_client* client = new_skt_request_client("127.0.0.1", port);
  skt_request* request = new_skt_request();
  skt_request* answer = new_skt_request();
  EXPECT_EQ(send_skt_request_client(client, request, answer), 0);
  EXPECT_EQ(client->socket, -1);
  free_skt_request(request);
  free_skt_request(answer);
  free_skt_request_client(client);
}

// Two requests share the first connection; after close_client a third has to open a second one.
// The service counts requests per connection to prove it.
TEST(SktRequestClient, KeepOpenReusesOneConnectionUntilClosed) {
  host_ops ops;
  service svc;
  std::vector<string> firsts;
  std::atomic<int> per_connection[2] = {0, 0};
  svc.run(2, [&](int s) {
    int index = svc.accepts - 1;
    received_request r;
    // The loop ends when a read fails, which is how the service notices that the client has
    // closed; only then does it accept the second connection.
    while (read_request(s, &r)) {  // until the client closes
      firsts.push_back(r.first);
      per_connection[index]++;
      reply(s, 1, r.first.c_str(), "", "");
    }
  });
  // A name, not a numeric address, so this also takes the resolver's second lookup in skt_open.
  skt_request_client* client = ops.new_client("localhost", svc.port);
  ops.keep_open(client);
  skt_request* request = ops.new_request();
  skt_request* answer = ops.new_request();
  for (const char* text : {"a", "b"}) {
    ops.set_first(request, text);
    EXPECT_EQ(ops.send(client, request, answer), 1);
    EXPECT_STREQ(ops.first(answer), text);
    EXPECT_GE(client->socket, 0);
  }
  ops.close_client(client);
  EXPECT_EQ(client->socket, -1);
  EXPECT_EQ(client->keep_open, 0);
  ops.set_first(request, "c");
  // close_client turned keep-open off, so this request closes its own connection. That ends the
  // second serve loop and lets join() return.
  EXPECT_EQ(ops.send(client, request, answer), 1);
  svc.join();
  EXPECT_EQ(svc.accepts, 2);
  EXPECT_EQ(per_connection[0], 2);
  EXPECT_EQ(per_connection[1], 1);
  EXPECT_EQ(firsts, (std::vector<string>{"a", "b", "c"}));
  ops.free_request(request);
  ops.free_request(answer);
  ops.free_client(client);
}

TEST(SktRequestClient, FreeingAClientClosesItsConnection) {
  host_ops ops;
  service svc;
  std::atomic<bool> saw_end{false};
  svc.run(1, [&](int s) {
    received_request r;
    read_request(s, &r);
    reply(s, 1, "", "", "");
    // The next read ends only when the client's side is closed.
    saw_end = readable_within(s, 10000) && get_all(s).empty();
  });
  skt_request_client* client = ops.new_client("127.0.0.1", svc.port);
  // Without keep-open the send itself would close the connection, and the test would say nothing
  // about free_client.
  ops.keep_open(client);
  skt_request* request = ops.new_request();
  skt_request* answer = ops.new_request();
  EXPECT_EQ(ops.send(client, request, answer), 1);
  EXPECT_GE(client->socket, 0);
  ops.free_client(client);
  svc.join();
  // Readable with no bytes to read means end of stream, so the free closed the descriptor and did
  // not merely release the record.
  EXPECT_TRUE(saw_end);
  ops.free_request(request);
  ops.free_request(answer);
}

}  // namespace
