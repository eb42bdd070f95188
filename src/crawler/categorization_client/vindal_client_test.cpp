// The categorization server client against servers played from transcripts
// on loopback: the server list, greeting and listing, the three exchanges
// line by line at several protocol versions, hostile replies, and many
// threads sharing one client.
#include "crawler/categorization_client/vindal_client.h"

#include <gtest/gtest.h>
#include <string.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

#include "counting_hooks.h"
#include "entry_fixture.h"
#include "crawler/models/model_matches.h"
#include "crawler/models/model_registry.h"
#include "crawler/rules/filter_rule.h"
#include "crawler/categorization_client/vindal_test_server.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "test_support.h"

namespace {

using namespace vindal_test;

// Copies the list into standard strings in index order, so that one EXPECT_EQ checks count, order
// and text together. A duplicate stays visible as a second entry.
std::vector<std::string> names_of(const d_strings* l) {
  std::vector<std::string> out;
  for (uint32_t i = 0; i < l->count; i++) out.push_back(get_d_strings(nullptr, l, i));
  return out;
}

// A client of one scripted server, a request and a result; freed at scope end.
struct session {
  vindal_client* client = new_vindal_client();
  vindal_request* request = new_vindal_request();
  vindal_result* result = new_vindal_result();
  // The client knows just this one scripted server, so each connection it makes takes the next
  // script in line. The document goes in with length -1, and the scripts built from the same text
  // then expect its full length.
  explicit session(int port, const std::string& doc = "") {
    add_server_vindal_client(client, "127.0.0.1", port);
    set_document_vindal_request(request, doc.c_str(), -1);
  }
  // Some tests free the client early to close its connection. They then set the field to nullptr,
  // so that this destructor does not free the same client twice.
  ~session() {
    free_vindal_result(result);
    free_vindal_request(request);
    free_vindal_client(client);
  }
  // Kind 1 is the categorization list, 2 the concepts list, and any other value the ruxo list.
  // When the list has no current project the answer is nullptr, which the three accessors below do
  // not test for, so call them only after a run that is known to have filled the list.
  vindal_project* current(uint32_t kind) {
    vindal_project_list* l = kind == 1 ? &result->mcat : kind == 2 ? &result->concepts : &result->ruxo;
    return l->current < l->count ? (vindal_project*)get_ptr_array(l->projects, l->current) : nullptr;
  }
  vindal_category_result* category(uint32_t i) {
    return (vindal_category_result*)get_ptr_array(current(1)->records, i);
  }
  vindal_concept_result* concept_at(uint32_t i) {
    return (vindal_concept_result*)get_ptr_array(current(2)->records, i);
  }
  vindal_fact_result* fact(uint32_t i) { return (vindal_fact_result*)get_ptr_array(current(3)->records, i); }
};

// Reads exactly eight entries and follows each pointer, so every slot of the record must hold a
// string. A field the server left out shows up as "".
std::vector<std::string> metadata_of(d_string* const* m) {
  std::vector<std::string> out;
  for (int i = 0; i < 8; i++) out.push_back(m[i]->buf);
  return out;
}

const std::vector<std::string> M1_M8 = {"m1", "m2", "m3", "m4", "m5", "m6", "m7", "m8"};

TEST(VindalClientServers, AddServerThroughItsSlotAndRecycleConcepts) {
  auto add = slot_fn<int32_t (*)(vindal_client*, const char*, int32_t)>(2496);
  vindal_client* c = new_vindal_client();
  struct {
    vindal_client* client;
    const char* host;
    int32_t port;
    // A null client, a null host or a port of zero or less gives -1. An empty host is accepted,
    // and so are port 70000, though it is above the TCP limit of 65535, and an exact repeat of an
    // earlier server.
    int32_t rc;
  } cases[] = {
      {c, "a", 0, -1},      {c, "a", -5, -1},    {nullptr, "a", 80, -1}, {c, nullptr, 80, -1},
      {c, "", 80, 0},       {c, "one", 1, 0},    {c, "two", 70000, 0},   {c, "two", 70000, 0},
  };
  for (const auto& k : cases) EXPECT_EQ(add(k.client, k.host, k.port), k.rc) << k.port;
  ASSERT_EQ(c->server_count, 4u);
  EXPECT_EQ(names_of(c->hosts), (std::vector<std::string>{"", "one", "two", "two"}));
  // Hosts and ports are parallel lists joined by index. Four of the eight cases are accepted, so
  // index 0 pairs "" with 80, and the repeated "two" fills both 2 and 3.
  const int32_t ports[] = {80, 1, 70000, 70000};
  for (uint32_t i = 0; i < 4; i++) EXPECT_EQ(get_int_array(c->ports, i), ports[i]);
  free_vindal_client(c);

  // Records given back are emptied; the last one given back is taken first.
  vindal_result* r = new_vindal_result();
  // The records are built by hand with every string and number filled in, so that a field missed
  // during emptying shows up below. Once given back they sit in the result's spare list, and the
  // test does not free them itself.
  vindal_concept_result* a = (vindal_concept_result*)alloc_zeroed_mem(sizeof(vindal_concept_result));
  vindal_concept_result* b = (vindal_concept_result*)alloc_zeroed_mem(sizeof(vindal_concept_result));
  for (vindal_concept_result* x : {a, b}) {
    x->type = new_copy_d_string("T");
    x->matched_text = new_copy_d_string("text");
    x->info = new_copy_d_string("i");
    for (d_string*& m : x->metadata) m = new_copy_d_string("m");
    x->relevancy = 0.75f;
    x->start = 10;
    x->end = 19;
  }
  // A refused call must leave the record with its caller: the spare count stays 0, and the same
  // record is then given back for real.
  EXPECT_EQ(recycle_concept_result_vindal_results(nullptr, a), -1);
  EXPECT_EQ(recycle_concept_result_vindal_results(r, nullptr), -1);
  EXPECT_EQ(r->spare_concept_count, 0u);
  EXPECT_EQ(recycle_concept_result_vindal_results(r, a), 0);
  EXPECT_EQ(recycle_concept_result_vindal_results(r, b), 0);
  ASSERT_EQ(r->spare_concept_count, 2u);
  EXPECT_EQ(get_ptr_array(r->spare_concepts, 1), b);
  EXPECT_EQ(get_ptr_array(r->spare_concepts, 0), a);
  // Lengths cannot be negative, so a zero sum stands for three empty strings. The string objects
  // must still exist after recycling, because their len is read here.
  EXPECT_EQ(b->type->len + b->matched_text->len + b->info->len, 0u);
  for (d_string* m : b->metadata) EXPECT_EQ(m->len, 0u);
  EXPECT_EQ(b->relevancy, 0.0f);
  EXPECT_EQ(b->start + b->end, 0u);
  free_vindal_result(r);
}

TEST(VindalClientConnect, GreetingsAndVersionLinesThatRefuse) {
  // Each greeting breaks one of its three lines: the banner differs by the case of its last
  // letter, the version has no minor number, and the status is ERROR instead of OK.
  const char* refused[] = {
      "QUENBRIX categories/concepts serveR\nProtocol version 3.5\nOK\n",
      "QUENBRIX categories/concepts server\nProtocol version 3\nOK\n",
      "QUENBRIX categories/concepts server\nProtocol version 3.5\nERROR\n",
  };
  for (const char* g : refused) {
    scripted_server srv({{{'S', g}}});
    session s(srv.port);
    EXPECT_EQ(connect_vindal_client(s.client), -1) << g;
    EXPECT_LE(s.client->socket, 0);
    EXPECT_EQ(srv.finish(), "") << g;
  }
  // No server at all.
  vindal_client* c = new_vindal_client();
  EXPECT_EQ(connect_vindal_client(c), -1);
  free_vindal_client(c);
}

TEST(VindalClientConnect, ListingOncePerClientUnlessItFoundNoCategorizationProject) {
  // The members stand in the order categorization, concepts, ruxo. This first listing has no
  // categorization name but does have the other two, so c1 and r1 are what must be gone after the
  // second listing.
  projects none = {{}, {"c1"}, {"r1"}};
  projects some = {{"news", "sports"}, {"c1", "c2"}, {"r1"}};
  // No categorization project: listed again at the next connection, lists emptied first.
  projects other = {{"m"}, {"c9"}, {}};
  scripted_server srv({connection_start(15, &none), connection_start(15, &other), connection_start(15, nullptr)});
  session s(srv.port);
  for (int i = 0; i < 3; i++) {
    ASSERT_EQ(connect_vindal_client(s.client), 0) << i;
    // Dropping the connection by hand makes the next call open a new one instead of probing this
    // one with PING. Both inbox marks go back to 0 so that no bytes left from the old connection
    // are taken for the next greeting.
    close(s.client->socket);
    s.client->socket = -1;
    s.client->inbox_start = s.client->inbox_end = 0;
  }
  EXPECT_EQ(names_of(s.client->mcat_projects), std::vector<std::string>{"m"});
  EXPECT_EQ(names_of(s.client->concepts_projects), std::vector<std::string>{"c9"});
  EXPECT_TRUE(names_of(s.client->ruxo_projects).empty());
  EXPECT_EQ(srv.finish(), "");

  // At 3.6 there is no ruxo listing and the final read consumes the concepts "OK".
  scripted_server old({connection_start(6, &some)});
  session t(old.port);
  ASSERT_EQ(connect_vindal_client(t.client), 0);
  EXPECT_EQ(names_of(t.client->mcat_projects), some.mcat);
  EXPECT_EQ(names_of(t.client->concepts_projects), some.concepts);
  EXPECT_EQ(t.client->minor, 6);
  // Freeing the client closes its connection, which lets the server's side reach its end before
  // finish() is asked for the outcome.
  free_vindal_client(t.client);
  t.client = nullptr;
  EXPECT_EQ(old.finish(), "");
}

TEST(VindalClientConnect, ListingThatFailsAfterTheFirstListIsNotRepeated) {
  projects some = {{"news"}, {"c1"}, {"r1"}};
  script broken = connection_start(15, &some);
  broken.resize(3);  // categorization projects listed, then the concepts listing gets no answer
  broken.push_back({'R', "LIST_CONCEPTS_PROJECTS\n"});
  // The count is "x", which does not scan as a number. The listing therefore breaks at a point
  // where the categorization names are already stored.
  broken.push_back({'S', "NB_CONCEPTS_PROJECTS: x\n"});
  scripted_server srv({broken, connection_start(15, nullptr)});
  session s(srv.port);
  EXPECT_EQ(connect_vindal_client(s.client), -1);
  EXPECT_EQ(s.client->socket, -1);
  // The second script holds no listing step, so the one stored categorization name must be enough
  // for the client to skip it. The concepts names then stay missing, as the checks below expect.
  EXPECT_EQ(connect_vindal_client(s.client), 0);
  EXPECT_EQ(names_of(s.client->mcat_projects), some.mcat);
  EXPECT_TRUE(names_of(s.client->concepts_projects).empty());
  free_vindal_client(s.client);
  s.client = nullptr;
  EXPECT_EQ(srv.finish(), "");
}

TEST(VindalClientConnect, PingSkipsStrayLinesAndKeepsTheConnection) {
  projects some = {{"news"}, {}, {}};
  // The first probe is answered by two lines that mean nothing to it and then OK, which must all
  // be consumed. The second is answered by ERROR. The new connection that follows has no listing,
  // since "news" is already known.
  scripted_server srv({connection_start(15, &some) +
                           script{{'R', "PING\n"}, {'S', "stray\nNB_RESULTS: 3\nOK\n"}, {'R', "PING\n"}, {'S', "ERROR\n"}},
                       connection_start(15, nullptr)});
  session s(srv.port);
  ASSERT_EQ(connect_vindal_client(s.client), 0);
  // A reopened socket may get the same number again, so the number alone proves little. The script
  // backs it up by expecting both PING lines on the first connection.
  int first = s.client->socket;
  ASSERT_EQ(connect_vindal_client(s.client), 0);
  EXPECT_EQ(s.client->socket, first);
  // "ERROR" to the probe: a new connection.
  ASSERT_EQ(connect_vindal_client(s.client), 0);
  free_vindal_client(s.client);
  s.client = nullptr;
  EXPECT_EQ(srv.finish(), "");
}

// A server that greets every connection until stopped; counts them.
struct greeter {
  // Members are initialised in the order they are declared. The port is read back from the
  // listener, so the listener must stay above it.
  int listener = skt_open_loopback(4, 0);
  int port = skt_local_port(listener);
  // The test's thread writes stop and reads served while the server's thread is running, hence the
  // atomics.
  std::atomic<bool> stop{false};
  std::atomic<int> served{0};
  std::thread thread;
  greeter() {
    thread = std::thread([this] {
      projects some = {{"news"}, {}, {}};
      while (!stop) {
        // The wait is short, 50000 microseconds, so that the loop looks at stop again soon even
        // when no client comes. Without it the join in the destructor could hang.
        int fd = skt_accept_with_timeout(listener, 50000);
        if (fd < 0) continue;
        for (const step& st : connection_start(15, &some)) {
          // Lines from the client are read by length and not compared. This server is there to be
          // counted, and the scripted ones check the text.
          if (st.op == 'S') put_raw(fd, st.text);
          else receive(fd, st.text.size());
        }
        // Waits for the client to hang up before counting, so served rises only after the client
        // has been freed and can lag behind the test's loop.
        receive_to_close(fd);
        ::close(fd);
        served++;
      }
    });
  }
  ~greeter() {
    stop = true;
    thread.join();
    ::close(listener);
  }
};

TEST(VindalClientConnect, EitherOfTwoServersIsPicked) {
  greeter a, b;
  // The loop ends once each server has counted two connections. If the pick were an even coin
  // toss, 200 tries would miss one of the servers with a chance of 1 in 2 to the power 199, so the
  // test does not depend on luck in practice.
  for (int i = 0; i < 200 && (a.served < 2 || b.served < 2); i++) {
    vindal_client* c = new_vindal_client();
    add_server_vindal_client(c, "127.0.0.1", a.port);
    add_server_vindal_client(c, "127.0.0.1", b.port);
    ASSERT_EQ(connect_vindal_client(c), 0);
    free_vindal_client(c);
  }
  // Both are told to stop before either destructor joins, so the two threads wind down together.
  a.stop = b.stop = true;
  EXPECT_GE(a.served, 1);
  EXPECT_GE(b.served, 1);
}

// ---- categorization

const std::string DOC30 = "0123456789012345678901234567890";  // 31 bytes

TEST(VindalCategorize, OneLineFormsAtThreeTwoAndThreeFive) {
  // Projects are chosen by their place in the listing, counted from 1: "sports" is second here, so
  // the request must carry SET_MCAT_PROJECT 2. The second script opens with a bare greeting
  // because the names are kept from the first connection.
  projects listed = {{"news", "sports"}, {}, {}};
  scripted_server srv({
      connection_start(5, &listed) +
          script{{'R', categorization_lines(5, DOC30) + "SET_MCAT_PROJECT 2\nCATEGORIZE\n"},
                 {'S', "NB_CATEGORIES: 1\nSports [0.750000,2][m1][m2][m3][m4][m5][m6][m7][m8]3-8,20-25\n"}} +
          no_error(5),
      script{{'S', greeting(2)},
             {'R', categorization_lines(2, DOC30) + "SET_MCAT_PROJECT 2\nCATEGORIZE\n"},
             {'S', "NB_CATEGORIES: 2\nA b [0.5][m1][m2][m3][m4][m5][m6][m7]\nC [1.25][][][][][][][x]7-7\n"}},
  });
  session s(srv.port, DOC30);
  add_mcat_project_vindal_request(s.request, "sports");
  ASSERT_EQ(run_categorization_vindal_client(s.client, s.request, s.result), 0);
  // A run closes its connection even when it succeeds. That is why the next run meets the second
  // script and its older version.
  EXPECT_EQ(s.client->socket, -1);
  ASSERT_EQ(get_nb_categories_vindal_result(s.result), 1u);
  EXPECT_STREQ(get_category_vindal_result(s.result, 0), "Sports");
  EXPECT_EQ(get_category_vindal_result(s.result, 1), nullptr);
  vindal_category_result* c = s.category(0);
  EXPECT_FLOAT_EQ(c->relevancy, 0.75f);
  EXPECT_EQ(c->number, 2u);
  EXPECT_EQ(metadata_of(c->metadata), M1_M8);
  // position_count counts pairs, while the array holds them flat: "3-8,20-25" gives a count of 2
  // and the four numbers 3, 8, 20, 25.
  ASSERT_EQ(c->position_count, 2u);
  const int32_t pairs[] = {3, 8, 20, 25};
  for (uint32_t i = 0; i < 4; i++) EXPECT_EQ(get_int_array(c->positions, i), pairs[i]);
  EXPECT_EQ(names_of(s.current(1)->metadata[7]), std::vector<std::string>{"m8"});

  // 3.2: seven metadata fields and a score field of one number.
  ASSERT_EQ(run_categorization_vindal_client(s.client, s.request, s.result), 0);
  ASSERT_EQ(get_nb_categories_vindal_result(s.result), 2u);
  EXPECT_STREQ(get_category_vindal_result(s.result, 0), "A b");
  EXPECT_FLOAT_EQ(s.category(0)->relevancy, 0.5f);
  // The score field "[0.5]" has no second number, which reads as 0 at this version. The previous
  // run left 2 in its first record, so nothing of that may show through in the reused result.
  EXPECT_EQ(s.category(0)->number, 0u);
  EXPECT_EQ(metadata_of(s.category(0)->metadata), (std::vector<std::string>{"m1", "m2", "m3", "m4", "m5", "m6", "m7", ""}));
  EXPECT_EQ(s.category(0)->position_count, 0u);
  EXPECT_EQ(s.category(1)->metadata[6]->buf, std::string("x"));
  // In "7-7" both ends are the same byte. Ends are inclusive, so this is a pair of length one and
  // not an empty one.
  EXPECT_EQ(s.category(1)->position_count, 1u);
  EXPECT_EQ(srv.finish(), "");
}

TEST(VindalCategorize, MultiLineFormAtThreeFifteenAndOneLineAtThreeTwelve) {
  projects listed = {{"sports"}, {}, {}};
  // At 3.15 each category takes a line for the name, one for the score, eight for the metadata and
  // one for the positions. At 3.12 the same record is one bracketed line, here with no positions
  // after it.
  std::string doc = "short doc";
  scripted_server srv({
      connection_start(15, &listed) +
          script{{'R', categorization_lines(15, doc) + "SET_MCAT_PROJECT 1\nCATEGORIZE\n"},
                 {'S', "NB_CATEGORIES: 2\nSports\n0.75,2\nm1\nm2\nm3\nm4\nm5\nm6\nm7\nm8\n3-8\n"
                       "Golf\n0.5,1\n\n\n\n\n\n\n\n\n\n0-0,2-3\n"}} +
          no_error(15),
      script{{'S', greeting(12)},
             {'R', categorization_lines(12, doc) + "SET_MCAT_PROJECT 1\nCATEGORIZE\n"},
             {'S', "NB_CATEGORIES: 1\nSports [0.750000,2][m1][m2][m3][m4][m5][m6][m7][m8]\n"}} +
          no_error(12),
  });
  session s(srv.port, doc);
  add_mcat_project_vindal_request(s.request, "sports");
  ASSERT_EQ(run_categorization_vindal_client(s.client, s.request, s.result), 0);
  ASSERT_EQ(get_nb_categories_vindal_result(s.result), 2u);
  // The second name comes out right only if the first category used up exactly its own eleven
  // lines. One line more or less would shift a metadata or position line into this place.
  EXPECT_STREQ(get_category_vindal_result(s.result, 1), "Golf");
  EXPECT_EQ(metadata_of(s.category(0)->metadata), M1_M8);
  EXPECT_EQ(metadata_of(s.category(1)->metadata), std::vector<std::string>(8, ""));
  EXPECT_EQ(s.category(1)->position_count, 2u);
  ASSERT_EQ(run_categorization_vindal_client(s.client, s.request, s.result), 0);
  // The same result held two categories after the first run. A count of 1 shows that a new run
  // replaces the old records instead of adding to them.
  ASSERT_EQ(get_nb_categories_vindal_result(s.result), 1u);
  EXPECT_EQ(metadata_of(s.category(0)->metadata), M1_M8);
  EXPECT_EQ(srv.finish(), "");
}

TEST(VindalCategorize, RepliesThatFailOrSucceedAtTheEdges) {
  projects listed = {{"sports"}, {}, {}};
  // Ten bytes, so valid positions run from 0 to 9 with both ends inclusive. "9-9" is therefore
  // accepted and "3-10" refused.
  std::string doc = "0123456789";
  struct edge {
    const char* what;
    std::string reply;
    // What follows the reply on the same connection. It is empty when the reply itself cannot be
    // read, because the client then hangs up without sending GET_ERROR.
    script tail;
    int rc;
    uint32_t count;
    // A category that fails halfway returns its record to the spare list, giving 1. A count line
    // that does not scan fails before any record is taken, giving 0.
    uint32_t spare;  // records given back
    const char* err;  // the error reported, if any
  } cases[] = {
      {"pair ending at the length", "NB_CATEGORIES: 1\nS [0.5,1][][][][][][][][]3-10\n", {}, -1, 0, 1, ""},
      {"start above end", "NB_CATEGORIES: 1\nS [0.5,1][][][][][][][][]5-4\n", {}, -1, 0, 1, ""},
      {"last byte", "NB_CATEGORIES: 1\nS [0.5,1][][][][][][][][]9-9\n", no_error(5), 0, 1, 0, ""},
      {"no categories", "NB_CATEGORIES: 0\n", no_error(5), 0, 0, 0, ""},
      {"score of one number", "NB_CATEGORIES: 1\nS [0.5][][][][][][][][]\n", {}, -1, 0, 1, ""},
      {"no brackets", "NB_CATEGORIES: 1\nSports 0.5 3-8\n", {}, -1, 0, 1, ""},
      {"no score field", "NB_CATEGORIES: 1\nS [][][][][][][][]\n", {}, -1, 0, 1, ""},
      {"count that does not scan", "NB_CATEGORIES: many\n", {}, -1, 0, 0, ""},
      {"server error", "NB_CATEGORIES: 0\n", {{'R', "GET_ERROR\n"}, {'S', "bad project\nEND_MSG\n"}}, -1, 0, 0,
       "bad project"},
  };
  capture_errors errors;
  for (const edge& e : cases) {
    scripted_server srv({connection_start(5, &listed) +
                         script{{'R', categorization_lines(5, doc) + "SET_MCAT_PROJECT 1\nCATEGORIZE\n"},
                                {'S', e.reply}} +
                         e.tail});
    session s(srv.port, doc);
    add_mcat_project_vindal_request(s.request, "sports");
    errors.clear();
    // Google Test allows one stderr capture at a time, so each round must end its capture before
    // the next begins. The client is expected to report through the error hook and print nothing
    // itself.
    testing::internal::CaptureStderr();
    EXPECT_EQ(run_categorization_vindal_client(s.client, s.request, s.result), e.rc) << e.what;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << e.what;
    std::string err;
    // All messages are joined into one string, so an extra one spoils the comparison. A "?" in
    // front marks any level other than ERR_ERROR, which makes a wrong level fail too.
    for (const auto& r : errors.log()) err += (r.first == ERR_ERROR ? "" : "?") + r.second;
    EXPECT_EQ(err, e.err) << e.what;
    EXPECT_EQ(get_nb_categories_vindal_result(s.result), e.count) << e.what;
    EXPECT_EQ(s.client->socket, -1) << e.what;
    EXPECT_EQ(s.result->spare_category_count, e.spare) << e.what;
    EXPECT_EQ(srv.finish(), "") << e.what;
  }
}

TEST(VindalCategorize, UnlistedProjectEmptyDocumentAndNoProjectNamed) {
  // "golf" is not in this listing. The first script shows where that is noticed: the settings and
  // the document have already gone out, but no project command follows them.
  projects listed = {{"sports"}, {}, {}};
  scripted_server srv({
      connection_start(15, &listed) + script{{'R', categorization_lines(15, "abc")}},
      connection_start(15, nullptr) +
          script{{'R', categorization_lines(15, "") + "CATEGORIZE\n"}, {'S', "NB_CATEGORIES: 0\n"}} + no_error(15),
  });
  session s(srv.port, "abc");
  add_mcat_project_vindal_request(s.request, "golf");
  EXPECT_EQ(run_categorization_vindal_client(s.client, s.request, s.result), -1);
  // No name: the reply goes to the first project, with no project command.
  vindal_request* plain = new_vindal_request();
  set_document_vindal_request(plain, "", 0);
  EXPECT_EQ(run_categorization_vindal_client(s.client, plain, s.result), 0);
  EXPECT_EQ(get_nb_categories_vindal_result(s.result), 0u);
  free_vindal_request(plain);
  EXPECT_EQ(srv.finish(), "");
  // These calls come after the server has finished its scripts, so the null checks must answer
  // without needing a connection.
  EXPECT_EQ(run_categorization_vindal_client(nullptr, s.request, s.result), -1);
  EXPECT_EQ(run_categorization_vindal_client(s.client, nullptr, s.result), -1);
  EXPECT_EQ(run_categorization_vindal_client(s.client, s.request, nullptr), -1);
}

TEST(VindalCategorize, GetErrorAnsweredByEndMsgAloneOrByOneLine) {
  // The three runs get the same good reply, "NB_CATEGORIES: 0", and differ in what comes after it.
  // END_MSG alone means no error, while a line of text before it fails the whole run.
  projects listed = {{"sports"}, {}, {}};
  std::string lines = categorization_lines(5, "x") + "SET_MCAT_PROJECT 1\nCATEGORIZE\n";
  scripted_server srv({
      connection_start(5, &listed) +
          script{{'R', lines}, {'S', "NB_CATEGORIES: 0\n"}, {'R', "GET_ERROR\n"}, {'S', "END_MSG\n"}},
      connection_start(5, nullptr) +
          script{{'R', lines}, {'S', "NB_CATEGORIES: 0\n"}, {'R', "GET_ERROR\n"}, {'S', "no such thing\nEND_MSG\n"}},
      script{{'S', greeting(4)}, {'R', categorization_lines(4, "x") + "SET_MCAT_PROJECT 1\nCATEGORIZE\n"},
             {'S', "NB_CATEGORIES: 0\n"}},
  });
  session s(srv.port, "x");
  add_mcat_project_vindal_request(s.request, "sports");
  capture_errors errors;
  testing::internal::CaptureStderr();
  EXPECT_EQ(run_categorization_vindal_client(s.client, s.request, s.result), 0);
  EXPECT_EQ(run_categorization_vindal_client(s.client, s.request, s.result), -1);
  EXPECT_STREQ(s.client->error_text->buf, "no such thing");
  // 3.4 never receives GET_ERROR.
  EXPECT_EQ(run_categorization_vindal_client(s.client, s.request, s.result), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  // One entry for three runs: the run answered by END_MSG alone and the 3.4 run must add nothing
  // to the log.
  EXPECT_EQ(errors.log(), (std::vector<std::pair<uint32_t, std::string>>{{ERR_ERROR, "no such thing"}}));
  EXPECT_EQ(srv.finish(), "");
}

// ---- concepts

const std::string CONCEPT_DOC = "the red car and the blue boat";

// RELEVANCY is present from 3.3 on. The metadata is passed in ready-made, since its form changes
// with the version, and it must stand between the last field and END.
std::string concept_reply(int minor, const std::string& metadata) {
  std::string s = "RESULT: 1\n\tTYPE: vehicle\n\tINFO: land\n\tSTART_POS: 8\n\tEND_POS: 10\n";
  if (minor >= 3) s += "\tRELEVANCY: 0.500000\n";
  return s + metadata + "END\n";
}

TEST(VindalConcepts, RepliesAtEachVersion) {
  projects listed = {{}, {"things", "vehicles"}, {}};
  // The four versions cover a reply without relevancy, one with relevancy but no metadata,
  // metadata on one bracketed line, and metadata on eight lines where an empty line is an empty
  // field.
  struct version {
    int minor;
    std::string metadata;
    std::vector<std::string> expected;
  } cases[] = {
      {2, "", std::vector<std::string>(8, "")},
      {5, "", std::vector<std::string>(8, "")},
      {12, "[m1][m2][m3][m4][m5][m6][m7][m8]\n", M1_M8},
      {15, "m1\n\n\nm4\n\n\n\nm8\n", {"m1", "", "", "m4", "", "", "", "m8"}},
  };
  for (const version& v : cases) {
    scripted_server srv({connection_start(v.minor, &listed) +
                         script{{'R', concepts_lines(v.minor, CONCEPT_DOC) + "SET_CONCEPTS_PROJECT 2\nEXTRACT_CONCEPTS\n"},
                                {'S', "NB_RESULTS: 2\n" + concept_reply(v.minor, v.metadata) +
                                          concept_reply(v.minor, v.metadata)}} +
                         no_error(v.minor)});
    session s(srv.port, CONCEPT_DOC);
    add_concepts_project_vindal_request(s.request, "vehicles");
    ASSERT_EQ(run_concept_extraction_vindal_client(s.client, s.request, s.result), 0) << v.minor;
    // Both records in the reply call themselves "RESULT: 1", yet both are kept. The count comes
    // from NB_RESULTS.
    ASSERT_EQ(get_nb_concepts_vindal_result(s.result), 2u);
    EXPECT_STREQ(get_concept_vindal_result(s.result, 1), "vehicle");
    vindal_concept_result* c = s.concept_at(0);
    // The reply never carries this text. It is cut from the request's document by the inclusive
    // positions 8 to 10, which is why positions outside the document must be refused.
    EXPECT_STREQ(c->matched_text->buf, "car");
    EXPECT_STREQ(c->info->buf, "land");
    EXPECT_EQ(c->start, 8u);
    EXPECT_EQ(c->end, 10u);
    EXPECT_FLOAT_EQ(c->relevancy, v.minor >= 3 ? 0.5f : 0.0f);
    EXPECT_EQ(metadata_of(c->metadata), v.expected) << v.minor;
    EXPECT_EQ(srv.finish(), "") << v.minor;
  }
}

TEST(VindalConcepts, BadConceptsFailAndGiveTheirRecordBack) {
  projects listed = {{}, {"vehicles"}, {}};
  const std::string good = concept_reply(5, "");
  struct bad {
    const char* what;
    std::string reply;
  } cases[] = {
      {"missing INFO", "NB_RESULTS: 1\nRESULT: 1\n\tTYPE: vehicle\n\tSTART_POS: 8\n\tEND_POS: 10\n"},
      {"end past the document", "NB_RESULTS: 1\nRESULT: 1\n\tTYPE: v\n\tINFO: i\n\tSTART_POS: 8\n\tEND_POS: 29\n"},
      {"end before start", "NB_RESULTS: 1\nRESULT: 1\n\tTYPE: v\n\tINFO: i\n\tSTART_POS: 8\n\tEND_POS: 7\n"},
      {"no END", "NB_RESULTS: 1\nRESULT: 1\n\tTYPE: v\n\tINFO: i\n\tSTART_POS: 8\n\tEND_POS: 9\n\tRELEVANCY: 1\nEND?\n"},
      {"second one cut short", "NB_RESULTS: 2\n" + good + "RESULT: 2\n"},
  };
  for (const bad& b : cases) {
    scripted_server srv({connection_start(5, &listed) +
                         script{{'R', concepts_lines(5, CONCEPT_DOC) + "SET_CONCEPTS_PROJECT 1\nEXTRACT_CONCEPTS\n"},
                                {'S', b.reply}}});
    session s(srv.port, CONCEPT_DOC);
    s.client->banner_timeout = 300000;  // a reply cut short ends in a time-out
    add_concepts_project_vindal_request(s.request, "vehicles");
    EXPECT_EQ(run_concept_extraction_vindal_client(s.client, s.request, s.result), -1) << b.what;
    // One record comes back in every case. In the last one the first concept was read in full and
    // stays in the result, so the 1 is the second record, which was cut short.
    EXPECT_EQ(s.result->spare_concept_count, 1u) << b.what;
    EXPECT_EQ(srv.finish(), "") << b.what;
  }
}

// ---- facts

std::string fact(bool full, uint32_t args) {
  std::string s = "RESULT: 1\n\tCHAR_POS: 4-6\n\tWORD_POS: 1-1\n\tFACT: Owns\n\tMATCH: red car\n\tCONTEXT: the red car\n";
  if (full) s += "\tFULLPATH: /Owns\n";
  s += "\tSCORE: unused\nNB_ARGS: " + std::to_string(args) + "\n";
  for (uint32_t a = 0; a < args; a++) s += "\tARG_TYPE: t" + std::to_string(a) + "\n\tARG_STRING: s" + std::to_string(a) + "\n";
  return s;
}

// A match opens with CONCEPT instead of RESULT and has no arguments. The full form goes on after
// MATCH with a canonical name and a second pair of position lines.
std::string concept_match(bool full) {
  std::string s = "CONCEPT 1\n\tCHAR_POS: 8-10\n\tWORD_POS: 2-2\n\tTYPE: vehicle\n\tMATCH: car\n";
  if (full) s += "\tCANONICAL: automobile\n\tCHAR_POS: 8-10\n\tWORD_POS: 2-2\n\tINFO: i\n\tFULLPATH: /v\n";
  return s;
}

TEST(VindalFacts, ShortAndFullFormsAndTheirEdges) {
  projects listed = {{}, {}, {"facts"}};
  // A complete body has two counted lists, the facts and then the concept matches, each with its
  // own NB_RESULTS line. "NB_RESULTS: 0" twice is a valid empty answer, but once is a reply cut
  // short. Cutting 20 characters off a one-argument fact leaves "ARG_TYPE:" without a value and no
  // ARG_STRING line.
  struct reply {
    int minor;
    std::string body;
    int rc;
    uint32_t facts;
    // Matches are kept in the same record type as facts, so a match cut off in the middle goes
    // back to the same spare list. The last case counts 1 that way, with no fact in its reply.
    uint32_t spare;  // records given back
  } cases[] = {
      {12, "NB_RESULTS: 1\n" + fact(false, 2) + "NB_RESULTS: 1\n" + concept_match(false), 0, 1, 0},
      {15, "NB_RESULTS: 2\n" + fact(true, 0) + fact(true, 1) + "NB_RESULTS: 1\n" + concept_match(true), 0, 2, 0},
      {15, "NB_RESULTS: 0\nNB_RESULTS: 0\n", 0, 0, 0},
      {15, "NB_RESULTS: 0\n", -1, 0, 0},
      {12, "NB_RESULTS: 1\n" + fact(false, 1).substr(0, fact(false, 1).size() - 20) + "\n", -1, 0, 1},
      {15, "NB_RESULTS: 1\nRESULT: 1\n\tCHAR_POS: 4-600\n", -1, 0, 1},
      {15, "NB_RESULTS: 1\nRESULT: 1\n\tCHAR_POS: 4\n", -1, 0, 1},
      {15, "NB_RESULTS: 0\nNB_RESULTS: 1\n" + concept_match(true).substr(0, 60), -1, 0, 1},
  };
  for (const reply& r : cases) {
    scripted_server srv({connection_start(r.minor, &listed) +
                         script{{'R', ruxo_lines(r.minor, CONCEPT_DOC) + "SET_RUXO_PROJECT 1\nEXTRACT_RUXO_FACTS\n"},
                                {'S', r.body}} +
                         (r.rc == 0 ? no_error(r.minor) : script{})});
    session s(srv.port, CONCEPT_DOC);
    s.client->banner_timeout = 300000;  // a reply cut short ends in a time-out
    add_ruxo_project_vindal_request(s.request, "facts");
    EXPECT_EQ(ruxo_query_vindal_client(s.client, s.request, s.result), r.rc) << r.body;
    EXPECT_EQ(get_nb_facts_vindal_result(s.result), r.facts) << r.body;
    // The accessor follows the current project without a null check, so the fields are read only
    // where a fact is expected.
    if (r.facts) {
      EXPECT_STREQ(get_fact_vindal_result(s.result, 0), "Owns");
      EXPECT_STREQ(s.fact(0)->matched_text->buf, "red car");
      EXPECT_EQ(s.fact(0)->char_end, 6u);
    }
    if (r.minor == 12 && r.rc == 0) {
      EXPECT_EQ(s.fact(0)->arg_count, 2u);
      EXPECT_EQ(names_of(s.fact(0)->arg_strings), (std::vector<std::string>{"s0", "s1"}));
      EXPECT_EQ(s.current(3)->match_count, 1u);
    }
    if (r.facts == 2) {
      EXPECT_STREQ(s.fact(1)->full_path->buf, "/Owns");
      vindal_fact_result* m = (vindal_fact_result*)get_ptr_array(s.current(3)->matches, 0);
      EXPECT_STREQ(m->canonical->buf, "automobile");
      EXPECT_EQ(m->label_char_start, 8u);
    }
    EXPECT_EQ(s.result->spare_fact_count, r.spare) << r.body;
    EXPECT_EQ(srv.finish(), "") << r.body;
  }
}

TEST(VindalFacts, OldServerGetsNothingAfterTheGreeting) {
  projects listed = {{"m"}, {"c"}, {}};
  // The script ends with the greeting and the project listing. The version must be checked before
  // any setting or document line is sent, or the server would see text it does not expect.
  scripted_server srv({connection_start(6, &listed)});
  session s(srv.port, "doc");
  add_ruxo_project_vindal_request(s.request, "facts");
  capture_errors errors;
  testing::internal::CaptureStderr();
  EXPECT_EQ(ruxo_query_vindal_client(s.client, s.request, s.result), -1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(errors.log(),
            (std::vector<std::pair<uint32_t, std::string>>{
                {ERR_ERROR, "The ruxo_query_vindal_client() method is only supported by Vyx Ardentis Serve protocol "
                            "version 3.7 and above."}}));
  EXPECT_EQ(srv.finish(), "");
}

// ---- hostile servers

TEST(VindalHostile, StallsHugeLinesAndHugeCountsFailTheExchange) {
  projects listed = {{"sports"}, {}, {}};
  std::string doc = "0123456789";
  std::string asked = categorization_lines(15, doc) + "SET_MCAT_PROJECT 1\nCATEGORIZE\n";
  struct hostile {
    const char* what;
    // What the server does after the listing. An empty tail cuts the script down to its first two
    // steps, so the client asks for the first list and waits.
    script tail;
  } cases[] = {
      {"stall after the greeting", {}},  // the listing is never answered
      {"stall in the reply", {{'R', asked}, {'S', "NB_CATEGORIES: 2\nSports\n"}}},
      {"1 MiB line", {{'R', asked}, {'S', "NB_CATEGORIES: 1\n" + std::string(1 << 20, 'x') + "\n"}}},
      {"huge count then close", {{'R', asked}, {'S', "NB_CATEGORIES: 4000000000\n"}}},
      {"positions past the document", {{'R', asked}, {'S', "NB_CATEGORIES: 1\nS\n0.5,1\n\n\n\n\n\n\n\n\n3-4000\n"}}},
  };
  for (const hostile& h : cases) {
    script start = connection_start(15, &listed);
    scripted_server srv({h.tail.empty() ? script{start[0], start[1]} : start + h.tail});
    session s(srv.port, doc);
    // Despite its name, this limit also covers the listing and the reply. It is lowered here so
    // that the stalled exchanges end soon.
    s.client->banner_timeout = 200000;
    add_mcat_project_vindal_request(s.request, "sports");
    counting_hooks_scope counting;
    EXPECT_EQ(run_categorization_vindal_client(s.client, s.request, s.result), -1) << h.what;
    // The largest single allocation must stay under 300000 bytes. The one-line case sends 1048576
    // bytes, so the client has to give up on a line long before holding it whole, and it may not
    // size a buffer from the server's count.
    EXPECT_LT(counting_hooks::largest, 300000u) << h.what;
    EXPECT_EQ(s.client->socket, -1) << h.what;
    // The server's side ends when the client closes.
    EXPECT_EQ(srv.finish(), "") << h.what;
  }
  // A concepts count no reply could hold, then the server closes.
  projects concepts_listed = {{}, {"vehicles"}, {}};
  scripted_server srv({connection_start(15, &concepts_listed) +
                       script{{'R', concepts_lines(15, doc) + "SET_CONCEPTS_PROJECT 1\nEXTRACT_CONCEPTS\n"},
                              {'S', "NB_RESULTS: 4000000000\n"},
                              {'C', ""}}});
  // The time-out keeps its default here: the server closes right after the count, and the client
  // has to fail on the end of the stream.
  session s(srv.port, doc);
  add_concepts_project_vindal_request(s.request, "vehicles");
  counting_hooks_scope counting;
  EXPECT_EQ(run_concept_extraction_vindal_client(s.client, s.request, s.result), -1);
  EXPECT_LT(counting_hooks::largest, 300000u);
  EXPECT_EQ(s.client->socket, -1);
  EXPECT_EQ(srv.finish(), "");
}

// ---- one client, many threads

struct shared_run {
  model_entry* entry;
  int thread;
  // A plain int is enough, because one thread writes it and the test reads it after joining that
  // thread.
  int failures = 0;
};

// Each document must come back as its own one category: the verdict is 1
// only when the server's category is the thread's document.
void* categorize_many(void* arg) {
  shared_run* run = (shared_run*)arg;
  for (int i = 0; i < 200; i++) {
    // Thread 3 in round 17 sends "T3 17", a text no other thread or round uses. A reply handed to
    // the wrong caller therefore names another document and is counted as a failure.
    std::string doc = "T" + std::to_string(run->thread) + " " + std::to_string(i);
    model_matches* matches = new_model_matches();
    add_required_name_model_matches(matches, doc.c_str(), run->entry);
    if (match_model_matches(matches, doc.c_str(), doc.size(), FILTER_INPUT_TEXT) != 1) run->failures++;
    free_model_matches(matches);
  }
  return nullptr;
}

// A server that names the document as its one category, and checks that
// each connection carries one whole exchange.
struct echo_server {
  int listener = skt_open_loopback(4, 0);
  int port = skt_local_port(listener);
  // The counter and the problem list belong to the server's thread. They have no lock, so the test
  // must join that thread before reading them.
  int exchanges = 0;
  std::vector<std::string> problems;
  std::thread thread;
  explicit echo_server(int total) {
    thread = std::thread([this, total] {
      // Connections are taken one after another, exactly as many as the test expects. If one fails
      // to arrive in time the thread returns early, and the shortfall shows in exchanges.
      for (int k = 0; k < total; k++) {
        int fd = skt_accept_with_timeout(listener, WAIT_MS * 1000u);
        if (fd < 0) return;
        // Only the first connection accepted is played with a listing, so a single listing has to
        // serve all the threads that share the client.
        serve(fd, k == 0);
        ::close(fd);
      }
    });
  }
  // Each check that fails notes a problem and returns before the counter is raised. A bad exchange
  // is therefore visible twice, in the list and in the total.
  void serve(int fd, bool first) {
    projects listed = {{"echo"}, {}, {}};
    script start = connection_start(15, first ? &listed : nullptr);
    for (const step& st : start) {
      if (st.op == 'S') put_raw(fd, st.text);
      else if (receive(fd, st.text.size()) != st.text) return problems.push_back("listing");
    }
    // The settings lines before the document do not depend on its text, so the lines for an empty
    // document serve as the pattern, cut off where the length line begins.
    std::string head = categorization_lines(15, "");
    std::string before = head.substr(0, head.find("DOCUMENT$"));
    if (receive(fd, before.size()) != before) return problems.push_back("settings");
    std::string length_line;
    // The length is not known yet, so the line is read byte by byte up to its newline. A larger
    // read could swallow part of the document. The cap of about 20 characters stops a line that
    // never ends.
    while (length_line.empty() || length_line.back() != '\n') {
      std::string one = receive(fd, 1);
      if (one.empty() || length_line.size() > 20) return problems.push_back("length");
      length_line += one;
    }
    if (length_line.compare(0, 10, "DOCUMENT$ ") != 0) return problems.push_back("length line");
    // "DOCUMENT$ " is ten characters long, so for "T3 17" the remainder is "5" and a newline.
    // std::stoul stops at the newline, and exactly five bytes are read as the document.
    std::string doc = receive(fd, std::stoul(length_line.substr(10)));
    std::string rest = "SET_DOCUMENT_FORMAT text\nSET_GET_MATCH_POSITIONS N\nSET_MCAT_PROJECT 1\nCATEGORIZE\n";
    if (receive(fd, rest.size()) != rest) return problems.push_back("tail of " + doc);
    // The document itself is sent back as the category name. The shortest one, such as "T0 0", has
    // four bytes, so the pair 0-1 always lies within it.
    put_raw(fd, "NB_CATEGORIES: 1\n" + doc + "\n0.5,1\n\n\n\n\n\n\n\n\n0-1\n");
    if (receive(fd, 10) != "GET_ERROR\n") return problems.push_back("no GET_ERROR for " + doc);
    put_raw(fd, "END_MSG\n");
    // Reads until the client hangs up and expects nothing more, which shows that a connection is
    // not used for a second exchange.
    if (!receive_to_close(fd).empty()) return problems.push_back("extra after " + doc);
    exchanges++;
  }
  ~echo_server() {
    // The test has usually joined the thread already, and joining it a second time would throw.
    // The join comes before the listener is closed, because the thread may still be accepting on
    // it.
    if (thread.joinable()) thread.join();
    ::close(listener);
  }
};

TEST(VindalShared, EightThreadsThroughOneServedEntry) {
  // The total must equal eight threads times the 200 rounds in categorize_many. A larger number
  // would leave the server waiting for connections that never come.
  echo_server srv(8 * 200);
  model_registry* registry = new_model_registry();
  model_entry* entry = server_model_registry(registry, "echo", MODEL_CATEGORIZER, "127.0.0.1", srv.port);
  ASSERT_NE(entry, nullptr);
  std::vector<shared_run> runs;
  // All runs are added before the first thread starts. The threads keep pointers into this vector,
  // and later growth could move its elements.
  for (int t = 0; t < 8; t++) runs.push_back({entry, t});
  std::vector<std::thread> threads;
  // The index is captured by value because the loop variable changes while the threads are
  // starting.
  for (int t = 0; t < 8; t++) threads.emplace_back([&runs, t] { categorize_many(&runs[t]); });
  for (std::thread& t : threads) t.join();
  srv.thread.join();
  for (const shared_run& r : runs) EXPECT_EQ(r.failures, 0) << r.thread;
  EXPECT_EQ(srv.exchanges, 8 * 200);
  // Google Test evaluates the streamed message only when the check fails, so front() is not called
  // on an empty list.
  EXPECT_TRUE(srv.problems.empty()) << srv.problems.front();
  free_model_registry(registry);
}

}  // namespace
