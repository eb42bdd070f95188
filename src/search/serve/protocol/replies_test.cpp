// Reply texts, the reply reader, the statistics block and the request-text
// rewrites of index sets.
#include "search/serve/protocol/reply_writer.h"

#include <gtest/gtest.h>
#include <math.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "search/exec/remote/socket_reply.h"
#include "search/index/core/qix.h"
#include "search/index/alphabet/qix_alph.h"
#include "search/rank/ranked_search/global_stats.h"
#include "search/rank/result_set/qix_alerts.h"
#include "search/exec/engine/qix_request.h"
#include "search/exec/engine/request_execution.h"
#include "search/query/search_query/search_query.h"
#include "counting_hooks.h"
#include "search/query/languages/query_language_fixture.h"
#include "search/rank/result_set/result_set.h"
#include "memory/mem/mem.h"
#include "base/array/float_array.h"
#include "base/array/int_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "scratch_dir.h"
#include "test_support.h"

namespace {

// Holds what one reply needs: the result to write, the request it answers and the output text. q
// is a shortcut into request, so request has to be declared before it, and the destructor frees it
// through no call of its own. Tests fill r and q directly and then call write(), which goes
// through run_request_qix and so covers the choice of reply kind as well as its text.
struct reply_fixture {
  qix_search_result* r = new_qix_search_result();
  qix_request* request = new_qix_request();
  qix_search_query* q = request->search;
  d_string_holder out{256};
  // The writer's range includes its upper end, so 10 lets hits 0 to 10 through; a test with more
  // hits has to raise it.
  reply_fixture() { q->to = 10; }
  ~reply_fixture() {
    release_qix_search_result(r);
    free_qix_request(request, 0);
  }
  // For a search request run_request_qix returns 1 whatever it wrote, so a refused or failed reply
  // shows up as empty text, not as a return value. The writer resets out first, which lets a test
  // call this repeatedly on one fixture.
  std::string write(qix* index = nullptr, qix_query_context* context = nullptr) {
    EXPECT_EQ(run_request_qix(out.s, r, index, request, nullptr, context), 1u);
    return out.text();
  }
  // Fills one slot across the parallel arrays. r->total stays as it was: NB_DOC is written from
  // total, not from the number of hits added, so tests set it themselves.
  void add_doc(const char* url, float rel, int cnt, int date, const char* bln, const char* ccd, const char* info) {
    uint32_t i = r->entry_count++;
    set_d_strings(r->urls, i, url);
    set_float_array(r->scores, i, rel);
    set_int_array(r->counts, i, cnt);
    set_int_array(r->dates, i, date);
    set_d_strings(r->bool_texts, i, bln);
    set_d_strings(r->concordances, i, ccd);
    set_d_strings(r->infos, i, info);
  }
};

// The two blocks differ in their concordance. One without a line feed gets "ccd=" put before it;
// one that holds a line feed is written bare, since its lines carry their own "ccdline=" heads.
const char* const DOC_ONE = "url=u1\nrel=0.500000\ncnt=2\ndate=20200101\nbln=b1\nccd=one line\ninfo1\n";
const char* const DOC_TWO = "url=u2\nrel=0.250000\ncnt=1\ndate=20201231\nbln=\nccdline=a\nccdline=b\nx=1\n";

// Runs one fresh fixture per row, so no row sees another's result. The document root is shared by
// the whole process, though: it is set before the rows and cleared after them.
TEST(Replies, ExactTexts) {
  capture_errors errors;
  scratch_dir dir;
  {
    // The stream is a temporary, so the file is flushed and closed when this statement ends,
    // before a row reads it.
    std::ofstream(dir.file("doc.txt")) << "stored bytes";
  }
  ASSERT_EQ(set_document_root_qix(dir.path.c_str()), 1);
  struct row {
    const char* name;
    // A plain function pointer takes only lambdas without captures, which is why the scratch
    // directory comes in as a parameter.
    void (*fill)(reply_fixture&, const std::string&);
    std::string expected;
  };
  // A served file is followed by a line feed and the end mark; a refused or missing one gives the
  // end mark alone, without the line feed.
  const std::string in_root = "stored bytes\n_END_DOC";
  const row rows[] = {
      {"ping", [](reply_fixture& f, const std::string&) { f.r->ping_version = 1; }, "ping_version=1\nOK\n"},
      {"getdoc relative", [](reply_fixture& f, const std::string&) {
         f.r->doc_requested = 1;
         set_d_string(f.r->doc_path, "doc.txt");
       }, in_root},
      {"getdoc absolute inside", [](reply_fixture& f, const std::string& d) {
         f.r->doc_requested = 1;
         set_d_string(f.r->doc_path, (d + "/doc.txt").c_str());
       }, in_root},
      {"getdoc missing", [](reply_fixture& f, const std::string&) {
         f.r->doc_requested = 1;
         set_d_string(f.r->doc_path, "none.txt");
       }, "_END_DOC"},
      {"getdoc climbing out", [](reply_fixture& f, const std::string& d) {
         f.r->doc_requested = 1;
         // With a root of /tmp/x this asks for /tmp/x/../x/../../etc/passwd: out of the root, back
         // in by its name, then out again to /etc/passwd. The decision rests on the resolved path,
         // so starting with the root's text does not help.
         set_d_string(f.r->doc_path, ("../" + d.substr(d.rfind('/') + 1) + "/../../etc/passwd").c_str());
       }, "_END_DOC"},
      {"getdoc absolute outside", [](reply_fixture& f, const std::string&) {
         f.r->doc_requested = 1;
         set_d_string(f.r->doc_path, "/etc/passwd");
       }, "_END_DOC"},
      {"beyond the documents", [](reply_fixture& f, const std::string&) {
         f.add_doc("u1", 0.5f, 2, 20200101, "b1", "one line", "info1");
         // One hit is held, but the range starts at 3, so no document block is written while
         // NB_DOC still gives the total of 7.
         f.r->total = 7;
         f.q->from = 3;
         f.q->to = 9;
       }, "NB_DOC=7\nOK\n"},
      {"documents, concordance with and without line feeds", [](reply_fixture& f, const std::string&) {
         f.add_doc("u1", 0.5f, 2, 20200101, "b1", "one line", "info1");
         f.add_doc("u2", 0.25f, 1, 20201231, "", "ccdline=a\nccdline=b", "x=1");
         f.r->total = 2;
       }, std::string("NB_DOC=2\n") + DOC_ONE + DOC_TWO + "OK\n"},
      {"internal starts at 0", [](reply_fixture& f, const std::string&) {
         f.add_doc("u1", 0.5f, 2, 20200101, "b1", "one line", "info1");
         f.r->total = 1;
         // An internal request ignores from, so hit 0 is written although 5 would skip it.
         f.q->from = 5;
         f.q->internal = 1;
       }, std::string("NB_DOC=1\n") + DOC_ONE + "OK\n"},
      {"time sampling by month, empty buckets left out", [](reply_fixture& f, const std::string&) {
         f.q->time_sampling = 2;
         // time_sampling in the query decides whether the block is written; time_mode in the
         // result decides how bucket numbers are decoded.
         f.r->time_mode = 2;
         // December 2020 is bucket 24252 and January 2021 is 24253, so this pair checks the step
         // over the year's end. The bucket count is one past the last bucket used.
         set_int_array(f.r->time_buckets, 2020 * 12 + 12, 3);
         set_int_array(f.r->time_buckets, 2021 * 12 + 1, 2);
         f.r->time_bucket_count = 2021 * 12 + 2;
       }, "NB_DOC=0\nALERT=TIMESAMPLING\n202012: 3\n202101: 2\nEND_ALERT\nOK\n"},
      {"time sampling by day", [](reply_fixture& f, const std::string&) {
         f.q->time_sampling = 1;
         f.r->time_mode = 1;
         // This is bucket 751843. Less 32 it is 751811, which is 2020 times 372 with 371 left
         // over; 371 / 31 gives month 11 + 1 and 371 % 31 gives day 30 + 1.
         set_int_array(f.r->time_buckets, 2020 * 372 + 12 * 31 + 31, 4);
         f.r->time_bucket_count = 2020 * 372 + 12 * 31 + 32;
       }, "NB_DOC=0\nALERT=TIMESAMPLING\n20201231: 4\nEND_ALERT\nOK\n"},
      {"boolean alerts and named alerts", [](reply_fixture& f, const std::string&) {
         set_d_strings(f.r->term_texts, 0, "site:a");
         set_int_array(f.r->term_counts, 0, 5);
         f.r->term_count = 1;
         add_alert_qix(f.r->alerts, "SPELLING", "apple");
       }, "NB_DOC=0\nALERT=BOOLEAN\n5,site:a\nEND_ALERT\nALERT=SPELLING\napple\nEND_ALERT\nOK\n"},
      {"internal FSEARCH without GLOBAL_NB_DOCS", [](reply_fixture& f, const std::string&) {
         // This branch is reached because the result's own global_doc_count is not above 0; a
         // result with statistics would be written in its place. Statistics replies end after the
         // last frequency, with no "OK" line.
         f.q->stats_reply = 1;
         f.q->global_nb_docs = 100;
         set_int_array(f.q->global_ft, 0, 12);
         set_int_array(f.q->global_ft, 1, 3);
         f.q->global_ft_count = 2;
       }, "NB_GLOBAL_DOCS=100\nNB_ORS=2\n12\n3\n"},
      {"statistics of a member", [](reply_fixture& f, const std::string&) {
         f.r->global_doc_count = 50;
         set_int_array(f.r->global_docs, 0, 4);
         // A frequency of 0 still takes its line, so that the number of lines agrees with NB_ORS.
         set_int_array(f.r->global_docs, 1, 0);
         f.r->global_or_count = 2;
       }, "NB_GLOBAL_DOCS=50\nNB_ORS=2\n4\n0\n"},
      {"failed result", [](reply_fixture& f, const std::string&) {
         f.r->failed = 1;
         // A ping version alone would produce a reply; the failed flag is tested before it and
         // leaves the text empty.
         f.r->ping_version = 1;
       }, ""},
  };
  for (const row& c : rows) {
    reply_fixture f;
    c.fill(f, dir.path);
    EXPECT_EQ(f.write(), c.expected) << c.name;
  }
  // Without a root no file is served.
  ASSERT_EQ(set_document_root_qix(nullptr), 1);
  reply_fixture f;
  f.r->doc_requested = 1;
  // The same path was served while the root was set, so the refusal here comes from the missing
  // root alone.
  set_d_string(f.r->doc_path, (dir.path + "/doc.txt").c_str());
  EXPECT_EQ(f.write(), "_END_DOC");
  EXPECT_TRUE(errors.empty());
}

// A hit's numbers are the bytes printf's "%f" and "%d" give in the C locale,
// for every float (huge, tiny, negative zero, infinite, not a number) and int.
TEST(Replies, HitNumbersAsPrintfWritesThem) {
  capture_errors errors;
  // Positive zero has a fixed text of its own in the writer, chosen by its bits, so negative zero
  // must take the other way and keep its sign. The values near 1e-6 test rounding at the sixth
  // decimal, and 3.4e38 has 39 digits before the point.
  std::vector<float> scores = {0.0f, -0.0f, 0.5f, 1e-7f, 5e-7f, 2.5e-6f, 0.3333333f, 123456.789f, -1.25f,
                               3.4e38f, -3.4e38f, 1e-45f, INFINITY, -INFINITY, NAN, -NAN};
  std::vector<int32_t> ints = {0, 1, -1, 20201231, INT32_MAX, INT32_MIN};
  // A fixed seed gives the same 2000 values on each run; the unsigned multiplication wraps by
  // definition.
  uint32_t bits = 12345;
  for (int i = 0; i < 2000; i++) {
    bits = bits * 1664525u + 1013904223u;
    float f;
    // Copying the bits reaches float patterns that arithmetic would rarely give, such as denormals
    // and unusual NaNs.
    memcpy(&f, &bits, sizeof f);
    scores.push_back(f);
  }
  reply_fixture f;
  std::string expected = "NB_DOC=0\n";
  for (size_t i = 0; i < scores.size(); i++) {
    // Date runs one place ahead of count, so the extremes meet different neighbours: at i = 5 the
    // count is INT32_MIN and the date 0.
    int32_t cnt = ints[i % ints.size()], date = ints[(i + 1) % ints.size()];
    f.add_doc("u", scores[i], cnt, date, "", "", "");
    char numbers[512];
    snprintf(numbers, sizeof numbers, "\nrel=%f\ncnt=%d\ndate=%d\nbln=", (double)scores[i], cnt, date);
    expected += std::string("url=u") + numbers + "\nccd=\n\n";
  }
  // One past the last hit, which does no harm: the writer also stops at entry_count. Total was
  // left at 0, hence NB_DOC=0 above 2016 hits.
  f.q->to = (uint32_t)scores.size();
  EXPECT_EQ(f.write(), expected + "OK\n");
  EXPECT_TRUE(errors.empty());
}

// A full match list: every hit's pieces whatever their lengths, written again
// into the same reply text with no allocation per hit, and never sent in part:
// when the reply cannot grow to hold every hit, it is empty (the server then
// ends the connection), not a list that looks whole.
TEST(Replies, FullMatchListWholeOrNothing) {
  capture_errors errors;
  reply_fixture f;
  std::string expected = "NB_DOC=3000\n";
  for (int i = 0; i < 3000; i++) {
    // The periods 97, 3, 5, 7, 2 and 300 differ, so empty, short and long pieces meet in many
    // combinations. Hit 0, for instance, has a boolean text, a concordance of two lines and an
    // info line.
    std::string url = "/docs/" + std::string((size_t)(i % 97), 'u') + std::to_string(i) + ".xml";
    std::string bln = i % 3 ? "" : "b" + std::to_string(i);
    std::string ccd = i % 5 == 0 ? "ccdline=" + std::to_string(i) + "\nccdline=x" : std::string((size_t)(i % 7), 'c');
    std::string info = i % 2 ? "" : ".body=" + std::string((size_t)(i % 300), 'i');
    f.add_doc(url.c_str(), 0.0f, 1, i, bln.c_str(), ccd.c_str(), info.c_str());
    expected += "url=" + url + "\nrel=0.000000\ncnt=1\ndate=" + std::to_string(i) + "\nbln=" + bln +
                (ccd.find('\n') != std::string::npos ? "\n" : "\nccd=") + ccd + "\n" + info + "\n";
  }
  f.r->total = 3000;
  f.q->to = 99999;
  expected += "OK\n";
  EXPECT_EQ(f.write(), expected);
  {
    // The second write finds the room that the first one made, so what may still be allocated is a
    // few helper strings for the reply as a whole. One allocation per hit would give 3000.
    counting_hooks_scope hooks;
    EXPECT_EQ(f.write(), expected);
    EXPECT_LT(counting_hooks::allocs, 4u);
  }
  // Too small for even one hit: "NB_DOC=3000\n" takes 12 bytes and hit 0 another 76. The first
  // line is thus already written when growing fails, and has to be taken back.
  d_string_holder small(64);
  // The failed allocation is expected here, so errors go to the recorder for this step; the
  // aborting handler is put back right after the scope.
  set_error_handler_mem(capture_errors::handler);
  {
    counting_hooks_scope hooks(true);
    EXPECT_EQ(run_request_qix(small.s, f.r, nullptr, f.request, nullptr, nullptr), 1u);
  }
  set_error_handler_mem(abort_on_error_mem);
  EXPECT_EQ(small.text(), "");
  // Stops the test when nothing was recorded, since size() - 1 below would wrap around on an empty
  // list.
  ASSERT_FALSE(errors.empty());
  EXPECT_EQ(errors[errors.size() - 1].first, 2u);
}

TEST(Replies, TermInformationAndModes) {
  capture_errors errors;
  query_language_index ix{{"a", "b", "c"}, {"title"}};
  // The index is only lent this array. Both fields are put back to null and 0 below, before ix is
  // torn down.
  static uint32_t freq[3] = {4, 7, 0};
  ix.x->term_doc_freq = freq;
  ix.x->term_count = 3;
  reply_fixture f;
  f.r->reply_ready = 1;
  // Two known terms and one the alphabet lacks: an unknown term is answered with 0 and is not left
  // out.
  set_d_string(f.r->reply_text, "a,b,zz");
  EXPECT_EQ(f.write(ix.x, ix.c), "a,4\nb,7\nzz,0\nEND_INFO\n");
  EXPECT_STREQ(f.r->reply_text->buf, "a,b,zz");  // the terms text stays whole
  ix.x->term_doc_freq = nullptr;
  ix.x->term_count = 0;
  // A mode that run_request_qix has no branch for: it returns 0 without touching the output.
  f.request->mode = 7;
  EXPECT_EQ(run_request_qix(f.out.s, f.r, nullptr, f.request, nullptr, nullptr), 0u);
  EXPECT_TRUE(errors.empty());
}

TEST(Replies, TimeBucketsDecodeAsEncoded) {
  for (int y : {1999, 2020}) {
    for (int m = 1; m <= 12; m++) {
      // December is the case that needs the step back before dividing: 1999 * 12 + 12 is 24000,
      // which divided directly would read as month 0 of 2000. Decoding 23999 gives 1999 and month
      // 12.
      EXPECT_EQ(decode_time_bucket_qix(y * 12 + m, 2), y * 100 + m);
      // Days are packed 31 to a month and 372 to a year, without regard to the calendar, so day 31
      // of February must also come back as it went in.
      for (int d : {1, 15, 30, 31}) EXPECT_EQ(decode_time_bucket_qix(y * 372 + m * 31 + d, 1), y * 10000 + m * 100 + d);
    }
    EXPECT_EQ(decode_time_bucket_qix(y, 3), y);
  }
  EXPECT_EQ(decode_time_bucket_qix(0, 2), 0);
}

// Bytes written on one end of a socket pair, read back by the reply reader.
struct reply_pair {
  int fds[2];
  // Writes all the bytes before anyone reads, so the text has to fit in the socket's buffer or the
  // constructor would block. Closing the writing end lets the reader meet the end of the stream;
  // left open, the peer is merely silent.
  reply_pair(const std::string& bytes, bool close_after = true) {
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    EXPECT_EQ(write(fds[1], bytes.data(), bytes.size()), (ssize_t)bytes.size());
    if (close_after) {
      close(fds[1]);
      // Marks the end as closed, so that the destructor does not close a descriptor number that
      // may have been given out again.
      fds[1] = -1;
    }
  }
  ~reply_pair() {
    close(fds[0]);
    if (fds[1] >= 0) close(fds[1]);
  }
};

TEST(ReplyReader, ReadsWhatTheWriterWrites) {
  capture_errors errors;
  struct row {
    const char* name;
    std::string text;
    int32_t ok;
  };
  // A concordance of several lines and alert blocks other than the boolean
  // one come back as info text, so the round trip leaves them out.
  const std::string search = std::string("NB_DOC=9\n") + DOC_ONE +
                             "url=u3\nrel=1.000000\ncnt=0\ndate=0\nbln=\nccd=\n\n"
                             "ALERT=BOOLEAN\n5,site:a\n2,lang:fr\nEND_ALERT\nOK\n";
  // The failing rows break off or contradict themselves: a boolean alert without its comma or its
  // term, NB_ORS=3 with two frequencies, a stream that ends before "OK". Such a reply must return
  // 0 and mark the result failed.
  const row rows[] = {
      {"search", search, 1},
      {"statistics", "NB_GLOBAL_DOCS=100\nNB_ORS=2\n12\n3\n", 1},
      {"ping", "ping_version=1\nOK\n", 1},
      {"alert without comma", "NB_DOC=0\nALERT=BOOLEAN\n5 site:a\nEND_ALERT\nOK\n", 0},
      {"alert without term", "NB_DOC=0\nALERT=BOOLEAN\n5,\nEND_ALERT\nOK\n", 0},
      {"short statistics", "NB_GLOBAL_DOCS=100\nNB_ORS=3\n12\n3\n", 0},
      {"statistics without NB_ORS", "NB_GLOBAL_DOCS=100\nORS=2\n", 0},
      {"closed before OK", "NB_DOC=2\nurl=u1\n", 0},
      {"nothing", "", 0},
  };
  for (const row& c : rows) {
    reply_pair p(c.text);
    reply_fixture f;
    EXPECT_EQ(read_reply_qix(f.r, p.fds[0], nullptr, nullptr), c.ok) << c.name;
    EXPECT_EQ(f.r->failed, c.ok ? 0 : 1) << c.name;
    // Statistics cannot go through the steps below, which clear global_doc_count, the very field
    // that makes the writer choose a statistics reply. They are checked after the loop.
    if (!c.ok || std::string(c.name) == "statistics") continue;
    // Read back, the reply writes again as it came (the internal flag shows every document).
    f.q->internal = 1;
    f.q->to = 10;
    // A count above 0 would turn the search reply into a statistics reply, as the writer tests it
    // first.
    f.r->global_doc_count = 0;
    EXPECT_EQ(f.write(), c.text) << c.name;
  }
  reply_pair stats("NB_GLOBAL_DOCS=100\nNB_ORS=2\n12\n3\n");
  reply_fixture f;
  ASSERT_EQ(read_reply_qix(f.r, stats.fds[0], nullptr, nullptr), 1);
  EXPECT_EQ(f.write(), "NB_GLOBAL_DOCS=100\nNB_ORS=2\n12\n3\n");
  EXPECT_TRUE(errors.empty());
}

TEST(ReplyReader, SilentPeerTimesOut) {
  // The peer stays open and sends no "OK", so without a time-out the reader would have no end of
  // stream to stop at.
  reply_pair p("NB_DOC=1\n", false);
  qix_protocol_holder* holder = new_protocol_holder_qix();
  holder->timeout_applies = 1;
  holder->read_timeout = 50;
  reply_fixture f;
  EXPECT_EQ(read_reply_qix(f.r, p.fds[0], holder, nullptr), 0);
  EXPECT_EQ(f.r->failed, 1);
  free_protocol_holder_qix(holder);
}

struct stats_query {
  qix_search_query* q = new_qix_search_query();
  ~stats_query() { free_qix_search_query(q, 0); }
  std::string text() const { return q->request_text->buf; }
};

TEST(GlobalStatistics, CombinedAndWritten) {
  capture_errors errors;
  qix_global_stats* a = new_qix_global_stats();
  qix_global_stats* b = new_qix_global_stats();
  qix_global_stats* other = new_qix_global_stats();
  qix_global_stats* sum = new_qix_global_stats();
  a->doc_count = 100;
  set_frequency_qix_global_stats(a, 12, 0);
  set_frequency_qix_global_stats(a, 3, 1);
  b->doc_count = 50;
  set_frequency_qix_global_stats(b, 4, 0);
  // Setting a frequency of 0 still gives b a second OR, so its shape matches a's and it can be
  // added.
  set_frequency_qix_global_stats(b, 0, 1);
  other->doc_count = 1000;
  set_frequency_qix_global_stats(other, 9, 2);
  add_qix_global_stats(sum, a);
  // The first set added fixes the number of ORs. This one is dropped as a whole, its 1000
  // documents too, leaving 100 + 50 documents and frequencies 12 + 4 and 3 + 0.
  add_qix_global_stats(sum, other);  // three ORs: left out
  add_qix_global_stats(sum, b);
  EXPECT_EQ(sum->doc_count, 150u);
  ASSERT_EQ(sum->or_count, 2u);
  EXPECT_EQ(get_int_array(sum->frequencies, 0), 16);
  EXPECT_EQ(get_int_array(sum->frequencies, 1), 3);

  stats_query s;
  set_d_string(s.q->request_text, "_FSEARCH FROM=0 TO=9 ENDRQ");
  // The values go in right behind the command word, and the rest of the request keeps its text and
  // order.
  set_global_statistics_qix(s.q, sum);
  EXPECT_EQ(s.text(), "_FSEARCH GLOBAL_NB_DOCS=150 GLOBAL_FT=\"16,3\" FROM=0 TO=9 ENDRQ");
  // Smaller than the block, so the writer has to grow it.
  d_string_holder block(16);
  write_query_statistics_qix(block.s, s.q);
  EXPECT_EQ(block.text(), "NB_GLOBAL_DOCS=150\nNB_ORS=2\n16\n3\n");
  for (qix_global_stats* x : {a, b, other, sum}) free_qix_global_stats(x, 0);
  EXPECT_TRUE(errors.empty());
}

TEST(GlobalStatistics, RequestRewrites) {
  capture_errors errors;
  struct row {
    const char* name;
    const char* text;
    void (*apply)(qix_search_query*);
    const char* expected;
    const char* message;
  };
  const row rows[] = {
      {"virtual server entry", "FSEARCH FROM=20 TO=29 FROMDATE=0 TODATE=1 SORT=2 ENDRQ",
       [](qix_search_query* q) {
         mark_internal_request_qix(q, nullptr);
         // Must change FROM=20 but not FROMDATE=0, which begins with the same letters. TO stays,
         // so the range 20 to 29 becomes 0 to 29.
         set_from_zero_in_request_qix(q);
         set_index_prefix_in_request_qix(q, "p");
       },
       "_FSEARCH INDEX_PREFIX=\"p\" FROM=0 TO=29 FROMDATE=0 TODATE=1 SORT=2 ENDRQ", nullptr},
      {"prefix replaced in place", "_FSEARCH REL=1 INDEX_PREFIX=\"old/one\" FROM=0 TO=9 ENDRQ",
       [](qix_search_query* q) { set_index_prefix_in_request_qix(q, "new"); },
       "_FSEARCH REL=1 INDEX_PREFIX=\"new\" FROM=0 TO=9 ENDRQ", nullptr},
      {"unclosed prefix", "_FSEARCH INDEX_PREFIX=\"old FROM=0",
       [](qix_search_query* q) { set_index_prefix_in_request_qix(q, "new"); }, "_FSEARCH INDEX_PREFIX=\"new\"",
       "query structure malformated"},
      {"no space", "PING", [](qix_search_query* q) { set_index_prefix_in_request_qix(q, "p"); },
       "PING INDEX_PREFIX=\"p\"", "werqerl;skfjaps32"},
      {"already internal", "_BSEARCH FROM=7 TO=9", [](qix_search_query* q) { mark_internal_request_qix(q, nullptr); },
       "_BSEARCH FROM=7 TO=9", nullptr},
      {"no FROM", "BSEARCH TO=9", [](qix_search_query* q) { set_from_zero_in_request_qix(q); }, "BSEARCH TO=9",
       nullptr},
  };
  for (const row& c : rows) {
    // One recorder serves all rows, so it is emptied to keep an earlier row's message out of this
    // one's count.
    errors.clear();
    stats_query s;
    set_d_string(s.q->request_text, c.text);
    c.apply(s.q);
    EXPECT_EQ(s.text(), c.expected) << c.name;
    if (c.message) {
      // Guards the access to errors[0]; on failure it leaves the whole test, so later rows do not
      // run.
      ASSERT_EQ(errors.size(), 1u) << c.name;
      EXPECT_EQ(errors[0], std::make_pair(0u, std::string(c.message))) << c.name;
    } else {
      EXPECT_TRUE(errors.empty()) << c.name;
    }
  }
}

}  // namespace
