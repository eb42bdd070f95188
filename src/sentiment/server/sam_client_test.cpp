// The sentiment server client, through the entry table as a host calls it,
// against a real server on loopback.
#include "sentiment/server/sam_client.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <string>

#include "entry_fixture.h"
#include "sentiment/server/sam_server_test_util.h"
#include "test_support.h"

namespace {

using namespace sam_server_test;

using new_fn = sam_client* (*)();
using free_fn = int32_t (*)(sam_client*);
using add_fn = int32_t (*)(sam_client*, const char*, int32_t);
using find_fn = int32_t (*)(sam_client*, const char*, d_string*);
using upload_fn = int32_t (*)(sam_client*, const char*, const char*, const char*, const char*, d_string*);

// Calls the client through entry-table slots instead of the C++ functions. The members initialise
// in declaration order, so make has to stand above c, which calls it. The destructor releases c
// unless a test has already done so and set it to null.
struct host_client {
  new_fn make = slot_fn<new_fn>(2481);
  free_fn release = slot_fn<free_fn>(2495);
  add_fn add = slot_fn<add_fn>(2496);
  find_fn find = slot_fn<find_fn>(2497);
  upload_fn create = slot_fn<upload_fn>(2498);
  upload_fn update = slot_fn<upload_fn>(2499);
  sam_client* c = make();
  d_string_holder message{64};
  ~host_client() {
    if (c) release(c);
  }
  std::string msg() const { return message.text(); }
};

TEST(SamClient, FindCreateUpdate) {
  running r;
  r.add_project("alpha");
  r.start();
  std::string model = r.dir.write("upload.sam", model_bytes());
  std::string empty = r.dir.write("empty.sam", "");
  {
    host_client h;
    ASSERT_EQ(h.add(h.c, "127.0.0.1", r.port), 0);
    EXPECT_EQ(h.find(h.c, "alpha", h.message.s), 1);
    // Names are compared with strcmp, so case counts. The first find closed its connection, so
    // this one opens another but searches the project list already cached.
    EXPECT_EQ(h.find(h.c, "Alpha", h.message.s), 0);

    EXPECT_EQ(h.create(h.c, "ann", "pw", "beta", model.c_str(), h.message.s), 0) << h.msg();
    // On success the message is the last line read, which is the server's closing status.
    EXPECT_EQ(h.msg(), "OK");
    EXPECT_EQ(file_text(r.dir.file("desc/beta.desc")),
              "path=" + r.dir.file("models/beta.sam") + "\nname=beta\n");
    EXPECT_EQ(file_text(r.dir.file("models/beta.sam")), model_bytes());

    // The server answers ERROR here; the client then sends GET_ERROR, and the first line of the
    // answer becomes the message.
    EXPECT_EQ(h.update(h.c, "ann", "wrong", "alpha", model.c_str(), h.message.s), -1);
    EXPECT_EQ(h.msg(), "Invalid username or password.");
    EXPECT_EQ(h.update(h.c, "ann", "pw", "x", model.c_str(), h.message.s), -1);
    EXPECT_EQ(h.msg(), "Project x does not exist.");
    EXPECT_EQ(h.update(h.c, "ann", "pw", "alpha", model.c_str(), h.message.s), 0) << h.msg();
    EXPECT_EQ(h.msg(), "OK");

    // A failure before the request leaves the connection open; free closes it.
    EXPECT_EQ(h.update(h.c, "ann", "pw", "alpha", empty.c_str(), h.message.s), -1);
    // The size comes out as 0 and upload reads only files above 0 bytes, so an empty file gives
    // the same message as one that can't be opened.
    EXPECT_EQ(h.msg(), "Can't open file :" + empty + ".");
    int fd = h.c->socket;
    ASSERT_GT(fd, 0);
    EXPECT_EQ(h.release(h.c), 0);
    // Keeps the destructor from releasing the client a second time.
    h.c = nullptr;
    EXPECT_EQ(fcntl(fd, F_GETFD), -1);
  }
  // A new client sees the created project in the set.
  host_client h;
  // The first client fetched its list before beta existed and would go on missing it; a fresh
  // client fetches the list anew.
  h.add(h.c, "127.0.0.1", r.port);
  EXPECT_EQ(h.find(h.c, "beta", h.message.s), 1);
  raw k(r.port);
  EXPECT_EQ(k.command("LIST_SAM_PROJECTS"),
            (std::vector<std::string>{"NB_SAM_PROJECTS: 2", "1. alpha", "2. beta", "CURRENT_SAM_PROJECT: 1", "OK"}));
}

TEST(SamClient, WithoutServersAndBadArguments) {
  host_client h;
  std::string path = "/nonexistent/m.sam";
  EXPECT_EQ(h.find(h.c, "p", h.message.s), -1);
  EXPECT_EQ(h.msg(), "Connect to server failed.");
  // The connection is tried before the file is opened, so the missing path never shows in the
  // message.
  EXPECT_EQ(h.update(h.c, "u", "p", "p", path.c_str(), h.message.s), -1);
  EXPECT_EQ(h.msg(), " Connect to server failed.");
  EXPECT_EQ(h.create(h.c, "u", "p", "p", path.c_str(), h.message.s), -1);
  EXPECT_EQ(h.msg(), "Unable to connect to server.");
  EXPECT_EQ(h.add(h.c, "127.0.0.1", 0), -1);
  EXPECT_EQ(h.add(h.c, "127.0.0.1", -1), -1);
  EXPECT_EQ(h.add(h.c, nullptr, 5), -1);
  // A refused add leaves the server list as it was.
  EXPECT_EQ(h.c->server_count, 0u);
  // Arguments are checked before connecting, so the message names the argument although there is
  // no server either.
  EXPECT_EQ(h.find(h.c, "", h.message.s), -1);
  EXPECT_EQ(h.msg(), "The project info is invalid.");
  EXPECT_EQ(h.update(h.c, "u", "p", "", path.c_str(), h.message.s), -1);
  EXPECT_EQ(h.msg(), "The user info or project info is invalid.");
  EXPECT_EQ(h.find(nullptr, "p", h.message.s), -1);
  EXPECT_EQ(h.msg(), "The Client is NULL.");
  EXPECT_EQ(h.release(nullptr), -1);

  // A listener that is gone: the connection fails with the request's message.
  int port;
  {
    loopback lb;
    port = lb.port;
  }
  h.add(h.c, "127.0.0.1", port);
  EXPECT_EQ(h.find(h.c, "p", h.message.s), -1);
  EXPECT_EQ(h.msg(), "Connect to server failed.");
}

}  // namespace
