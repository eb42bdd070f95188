/*
 * Runs the master side of distributed training against slaves that live in threads of the same
 * process, and drives the control port over real loopback sockets. A test_slave accepts the
 * master's commands on its own listener, computes its share with a trainer built from the same
 * data, and connects back to the master's result port. The tests then compare the summed answers
 * with a local evaluation, or check what is reported when an answer or a connection fails. A slave
 * needs its master pointer and behaviour set before start, and its thread ends on command 3 or
 * after two minutes.
 */
#include "crf/crf/crf_distributed.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <lbfgs.h>
#include <math.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <vector>

#include "loopback.h"
#include "net/sockets/skt.h"
#include "crf/crf/crf_lbfgs.h"
#include "crf/crf/crf_objective.h"
#include "crf/crf/crf_train_test_util.h"
#include "base/array/int_array.h"
#include "base/dstrings/d_strings.h"
#include "threads/sync/mutex_cond.h"
#include "scratch_dir.h"
#include "test_support.h"
#include "threads.h"

using namespace crf_train_test;

namespace {

// How an in-test slave answers its first evaluation.
enum class first_answer { good, wrong_word_first, partial_word_first, foreign_address_first, extra_bytes, cut };

// A slave of the protocol in a thread of the test: it loads images, evaluates
// its share with a trainer of its own and answers on the master's result port.
struct test_slave {
  crf_trainer* trainer = nullptr;  // the same data as the master's
  crf_trainer* master = nullptr;
  // Opened by the constructor, so the port is known and connections can queue before the thread
  // starts.
  int listener = -1;
  int port = 0;
  const char* source = "127.0.0.1";  // the address it answers from
  first_answer behaviour = first_answer::good;
  size_t cut_at = 0;                 // bytes of the answer sent before closing, for cut
  uint32_t seconds = 0;              // the time it reports
  std::string image;
  std::atomic<int> loads{0}, evaluations{0}, stops{0};
  pthread_t* thread = nullptr;

  // False lets several slaves, one after another, use one trainer that the test frees itself.
  bool owns_trainer = true;

  // The same data and templates as the master's give the same feature count, without which
  // evaluate sends no answer.
  explicit test_slave(const std::vector<sequence>& data) : test_slave(make_trainer(data, chain_template_parts())) {}
  // A slave with a trainer of its own, or sharing one (not owned).
  explicit test_slave(crf_trainer* t, bool owned = true) : trainer(t), owns_trainer(owned) {
    trainer->settings.distributed = 1;
    // Port 0 lets the kernel choose a free port, which is then read back for the master's slave
    // table.
    listener = skt_open(nullptr, 0);
    port = skt_local_port(listener);
  }
  // The thread is joined first because run still uses the listener and the trainer. A test that
  // joins the thread itself must set the pointer to null, or it would be joined twice.
  ~test_slave() {
    if (thread) join_and_free(thread);
    ::close(listener);
    if (owns_trainer) free_crf_trainer(trainer);
  }
  void start() { thread = start_thread(run, this); }

  // A connection to the master's result port from the slave's address.
  int connect_back() {
    // The socket is bound to the source address before connecting, with port 0 for a free one,
    // because the master tells its slaves apart by the address a connection comes from.
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    inet_pton(AF_INET, source, &a.sin_addr);
    if (bind(s, (sockaddr*)&a, sizeof a) != 0) return s;
    // The same structure now holds the destination: loopback, and the result port asked for at
    // each call, since the kernel chooses it when the master opens its listener.
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons((uint16_t)get_result_port_crf(master));
    if (connect(s, (sockaddr*)&a, sizeof a) != 0) {
      ::close(s);
      return -1;
    }
    return s;
  }
  // Sends bytes that are no answer, then waits until the master has closed
  // that connection: the real answer then comes just after the master set the
  // stray connection aside, the moment a slave is most easily taken for a stranger.
  void send_from(const char* from, const std::string& bytes) {
    // connect_back takes its address from the member, so source is swapped for this one connection
    // and put back before the real answer is sent.
    const char* own = source;
    source = from;
    int s = connect_back();
    source = own;
    put_raw(s, bytes);
    // Closing only the sending half shows the master the end of the bytes, while the receiving
    // half stays open to notice when the master closes.
    shutdown(s, SHUT_WR);
    if (readable_within(s, 20000)) get_all(s);
    ::close(s);
  }

  static std::string u32(uint32_t v) {
    v = htonl(v);
    return std::string((const char*)&v, 4);
  }
  static std::string raw(const void* p, size_t n) { return std::string((const char*)p, n); }
  // The reverse of u32 for the word at a byte offset; memcpy is used because the offset need not
  // be aligned for a uint32_t.
  static uint32_t word(const std::string& b, size_t at) {
    uint32_t v;
    memcpy(&v, b.data() + at, 4);
    return ntohl(v);
  }

  // Runs after the command word has been read, so the next 12 bytes are the first sequence, the
  // count and the number of weights. A short message or another feature count gets no answer at
  // all.
  void evaluate(int conn) {
    std::string head = get_raw(conn, 12);
    if (head.size() != 12) return;
    uint32_t first = word(head, 0), count = word(head, 4), F = word(head, 8);
    std::string weights = get_raw(conn, (size_t)F * 8);
    if (weights.size() != (size_t)F * 8 || F != trainer->feature_count) return;
    std::vector<double> x(F), g(F);
    memcpy(x.data(), weights.data(), weights.size());
    double ll = evaluate_share_crf(trainer, x.data(), g.data(), first, count);
    // The answer's layout gives the cut points of the tests: the word at byte 0, the
    // log-likelihood at 4, the seconds at 12 and the gradient from 16 on.
    std::string answer = u32(2) + raw(&ll, 8) + u32(seconds) + raw(g.data(), (size_t)F * 8);
    // Only the first evaluation misbehaves; the counter is raised here, so later ones get a plain
    // answer.
    first_answer how = evaluations++ == 0 ? behaviour : first_answer::good;
    switch (how) {
      // The stray message has a whole answer's body, so that only its command word, 9 in place of
      // 2, tells it apart.
      case first_answer::wrong_word_first: send_from(source, u32(9) + answer.substr(4)); break;
      case first_answer::partial_word_first: send_from(source, answer.substr(0, 2)); break;
      // The bytes are a complete, correct answer, so the sender's address is the only ground for
      // setting it aside.
      case first_answer::foreign_address_first: send_from("127.0.0.1", answer); break;
      case first_answer::extra_bytes: answer += "trailing"; break;
      // The connection is closed after cut_at bytes, so the master meets the end of the stream
      // inside a field or between two.
      case first_answer::cut: answer.resize(cut_at); break;
      case first_answer::good: break;
    }
    int s = connect_back();
    put_raw(s, answer);
    ::close(s);
  }

  static void* run(void* arg) {
    test_slave* me = (test_slave*)arg;
    // The poll waits 100 ms at a time so that the deadline is looked at even when nobody connects;
    // a master that sends no stop cannot hang the test in the join.
    for (double end = now_ms() + 120000; now_ms() < end;) {
      pollfd p = {me->listener, POLLIN, 0};
      if (poll(&p, 1, 100) != 1) continue;
      int conn = accept(me->listener, nullptr, nullptr);
      std::string w = get_raw(conn, 4);
      // A connection closed before its four bytes came gets 99, which matches no branch: it is
      // closed and the loop goes on.
      uint32_t command = w.size() == 4 ? word(w, 0) : 99;
      if (command == 0) {
        std::string size = get_raw(conn, 4);
        me->image = get_raw(conn, word(size, 0));
        me->loads++;
      } else if (command == 1) {
        me->evaluate(conn);
      }
      ::close(conn);
      // The connection is closed before leaving, and the count raised before the thread ends, so a
      // test that joins first reads a final number.
      if (command == 3) {
        me->stops++;
        break;
      }
    }
    return nullptr;
  }
};

// A master over the data with the slaves, its shares split evenly.
crf_trainer* master_of(const std::vector<sequence>& data, std::vector<test_slave*> slaves) {
  // The shares start even, for example 40 sequences over two slaves give 20 each. Every slave
  // learns its master here, which must happen before its thread starts.
  crf_trainer* t = make_trainer(data, chain_template_parts());
  set_master_crf_trainer(t, 0);
  for (test_slave* s : slaves) {
    add_slave_crf_trainer(t, s->source, (uint32_t)s->port, t->sequence_count / (uint32_t)slaves.size());
    s->master = t;
  }
  return t;
}

// Sends a command to the control port and waits until the thread closes the connection.
void command(uint32_t port, int32_t word, const std::string& rest, const char* host = "127.0.0.1") {
  // The ASSERT macros return from this helper only, so a failure here is recorded but the calling
  // test goes on.
  int s = skt_open(host, (int32_t)port);
  ASSERT_GE(s, 0);
  put_raw(s, test_slave::u32((uint32_t)word) + rest);
  // The text of commands 4, 5 and 6 has no length and ends at the client's close, so without this
  // the control thread would keep waiting for more.
  shutdown(s, SHUT_WR);
  // The connection is closed after the command has been carried out, so on return its files,
  // messages and changed settings can be checked without further waiting.
  ASSERT_TRUE(readable_within(s, 20000));
  get_all(s);
  ::close(s);
}

// The weights follow a sine and stay within 0.3 of zero, so each run of the tests evaluates at the
// same point.
std::vector<double> random_weights(uint32_t n) {
  std::vector<double> w(n);
  for (uint32_t k = 0; k < n; k++) w[k] = 0.3 * sin(1.0 + k);
  return w;
}

TEST(CrfDistributed, SharesFollowTheSlavesSpeeds) {
  struct row {
    std::vector<int32_t> shares, times;
    uint32_t n;
    std::vector<int32_t> want, want_times;
  };
  // In the first row the speeds are 60/6 = 10 and 40/2 = 20, so the first slave gets a third of
  // 100, cut to 33, and the last the remaining 67. In the second, 50/1 and 50/2 give two thirds,
  // cut to 66, and 34. In the last, two slaves take their minimum of 1 and nothing is left for the
  // third.
  const std::vector<row> rows = {
      {{60, 40}, {6, 2}, 100, {33, 67}, {6, 2}},
      {{50, 50}, {0, 2}, 100, {66, 34}, {1, 2}},   // a time of 0 counts as 1
      {{0, 0, 0}, {3, 1, 2}, 10, {4, 3, 3}, {3, 1, 2}},  // every speed 0: even
      {{10, 10, 10}, {1, 1, 1}, 2, {1, 1, 0}, {1, 1, 1}},  // fewer sequences than slaves
  };
  for (const row& r : rows) {
    int_array* shares = new_int_array(4);
    int_array* times = new_int_array(4);
    for (uint32_t j = 0; j < r.shares.size(); j++) {
      set_int_array(shares, j, r.shares[j]);
      set_int_array(times, j, r.times[j]);
    }
    rebalance_crf_shares(shares, times, (uint32_t)r.shares.size(), r.n);
    // The times are compared too, because the call writes a time of 0 back as 1.
    for (uint32_t j = 0; j < r.shares.size(); j++) {
      EXPECT_EQ(get_int_array(shares, j), r.want[j]) << j;
      EXPECT_EQ(get_int_array(times, j), r.want_times[j]) << j;
    }
    free_array(shares);
    free_array(times);
  }
}

TEST(CrfDistributed, TwoSlavesReproduceTheLocalEvaluation) {
  std::vector<sequence> data = chain_data(17, 40);
  test_slave a(data), b(data);
  // The reported times are fixed rather than measured, so the shares of the second evaluation can
  // be computed in advance.
  a.seconds = 6;
  b.seconds = 2;
  crf_trainer* master = master_of(data, {&a, &b});
  crf_trainer* local = make_trainer(data, chain_template_parts());
  a.start();
  b.start();
  capture_errors errors;
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  ASSERT_EQ(begin_master_crf(master), 1);
  const uint32_t F = master->feature_count;
  std::vector<double> x = random_weights(F), g(F), want(F);
  // The second round runs on uneven shares, which shows that the sum does not depend on how the
  // sequences are split.
  for (int round = 0; round < 2; round++) {
    double f = evaluate_crf_cloud(master, x.data(), g.data(), (int)F, 0.0);
    double f_local = evaluate_crf_mthreads(local, x.data(), want.data(), (int)F, 0.0);
    // The bound is relative because adding the same terms in another order changes the last digits
    // of a double.
    EXPECT_NEAR(f, f_local, 1e-9 * fabs(f_local)) << round;
    for (uint32_t k = 0; k < F; k++) EXPECT_NEAR(g[k], want[k], 1e-9 * fmax(1.0, fabs(want[k]))) << k;
    // New weights for the next round, so that a repeated old answer could not pass.
    for (double& v : x) v = -v / 2;
  }
  // Sends command 3 to both slaves, which lets their threads end and the joins below return.
  end_master_crf(master);
  std::string err = testing::internal::GetCapturedStderr();
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_TRUE(errors.empty());
  // The second evaluation splits by the first one's reported times: 20 and
  // 20 sequences in 6 and 2 seconds give 10 and 30.
  EXPECT_NE(out.find("times of slave(127.0.0.1):6\nnew sequences of slave(127.0.0.1):10\n"), std::string::npos) << out;
  EXPECT_NE(out.find("Time spent for sending trainer to slaves:"), std::string::npos);
  EXPECT_NE(err.find("time spent for lbfgs_eval_cloud:"), std::string::npos);
  // Command 0 carried the trainer image.
  for (test_slave* s : {&a, &b}) {
    trainer_image m = read_trainer_image(s->image);
    ASSERT_TRUE(m.ok);
    EXPECT_EQ(m.N, master->sequence_count);
    EXPECT_EQ(m.L, master->label_count);
    EXPECT_EQ(m.features.size(), F);
    EXPECT_EQ(s->image.size(), image_size_crf_trainer(master));
    // Past the length the reader consumed, the image may hold nothing but zero bytes up to its
    // announced size.
    EXPECT_EQ(s->image.find_first_not_of('\0', m.length), std::string::npos);
    EXPECT_EQ(s->loads, 1);
  }
  // Joined by hand so that both stop counts are final when compared and no slave thread is left
  // when the master is freed; the null pointers keep the destructors from joining again.
  join_and_free(a.thread);
  join_and_free(b.thread);
  a.thread = b.thread = nullptr;
  EXPECT_EQ(a.stops + b.stops, 2);
  free_crf_trainer(master);
  free_crf_trainer(local);
}

TEST(CrfDistributed, MalformedAnswers) {
  std::vector<sequence> data = chain_data(23, 6);
  struct row {
    const char* what;
    first_answer how;
    size_t cut_at;  // for cut
    bool answered;
  };
  // The cuts at 4, 8 and 12 bytes end after the word, inside the log-likelihood and before the
  // time; 16 + 8 * 3 = 40 leaves three whole gradient entries after the 16-byte head.
  const std::vector<row> rows = {
      {"another command word, then the answer", first_answer::wrong_word_first, 0, true},
      {"half a word, then the answer", first_answer::partial_word_first, 0, true},
      {"a peer that is no slave, then the answer", first_answer::foreign_address_first, 0, true},
      {"bytes after the answer", first_answer::extra_bytes, 0, true},
      {"nothing after the word", first_answer::cut, 4, false},
      {"half the log-likelihood", first_answer::cut, 8, false},
      {"no time", first_answer::cut, 12, false},
      {"half the gradient", first_answer::cut, 16 + 8 * 3, false},
  };
  // One master and one slave trainer serve every row; each row has a slave thread of its own.
  crf_trainer* shared = make_trainer(data, chain_template_parts());
  crf_trainer* master = make_trainer(data, chain_template_parts());
  set_master_crf_trainer(master, 0);
  // The port 0 only fills the slot; each row writes the host and port of its own slave over it.
  add_slave_crf_trainer(master, "127.0.0.1", 0, master->sequence_count);
  for (const row& r : rows) {
    // At the end of the row the destructor joins this slave's thread, so the shared trainer is
    // used by one slave at a time.
    test_slave s(shared, false);
    s.master = master;
    s.behaviour = r.how;
    s.cut_at = r.cut_at;
    // This slave is known by another loopback address than the one its
    // first answer comes from.
    if (r.how == first_answer::foreign_address_first) s.source = "127.0.0.2";
    set_d_strings(master->slave_hosts, 0, s.source);
    set_int_array(master->slave_ports, 0, s.port);
    // A row whose answer fails leaves the stop flag set, and it must not carry over into the next
    // row.
    master->stop = 0;
    s.start();
    const uint32_t F = master->feature_count;
    std::vector<double> x = random_weights(F), g(F), want(F);
    capture_errors errors;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    ASSERT_EQ(begin_master_crf(master), 1) << r.what;
    double f = evaluate_crf_cloud(master, x.data(), g.data(), (int)F, 0.0);
    // Stops the slave's thread in failed rows too; without it the destructor would wait out the
    // two-minute deadline.
    end_master_crf(master);
    // The master's own trainer serves as the local reference once the distributed part is over.
    double f_local = evaluate_crf_mthreads(master, x.data(), want.data(), (int)F, 0.0);
    std::string err = testing::internal::GetCapturedStderr();
    testing::internal::GetCapturedStdout();
    if (r.answered) {
      EXPECT_NEAR(f, f_local, 1e-9 * fabs(f_local)) << r.what;
      EXPECT_TRUE(errors.empty()) << r.what;
      EXPECT_EQ(master->stop, 0u) << r.what;
      if (r.how == first_answer::foreign_address_first) {
        EXPECT_NE(err.find("Unknown slave ip:127.0.0.1\n"), std::string::npos) << err;
      }
    } else {
      // A failed evaluation gives an infinite value and a zero gradient, so no half-summed result
      // reaches the optimizer.
      EXPECT_EQ(f, HUGE_VAL) << r.what;
      for (uint32_t k = 0; k < F; k++) EXPECT_EQ(g[k], 0.0) << r.what;
      EXPECT_NE(err.find("Error reading gradients from slave\n"), std::string::npos) << r.what;
      // One lost answer is reported once, with code 0, and sets the stop flag.
      ASSERT_EQ(errors.size(), 1u) << r.what;
      EXPECT_EQ(errors[0], std::make_pair(0u, std::string("Slave 127.0.0.1 did not answer"))) << r.what;
      EXPECT_EQ(master->stop, 1u) << r.what;
    }
  }
  free_crf_trainer(master);
  free_crf_trainer(shared);
}

TEST(CrfDistributed, UnreachableSlaveEndsTheRunWithinTheBound) {
  // A port nobody listens on.
  int probe = skt_open_loopback(4, 0);
  int port = skt_local_port(probe);
  ::close(probe);
  std::vector<sequence> data = chain_data(29, 4);
  crf_trainer* master = make_trainer(data, chain_template_parts());
  set_master_crf_trainer(master, 0);
  add_slave_crf_trainer(master, "127.0.0.1", (uint32_t)port, 4);
  // With pauses capped at 2 ms, fifty attempts wait about a tenth of a second at most, against
  // most of a minute at the default cap.
  set_retry_pause_limit_crf(2000);
  capture_errors errors;
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  double start = now_ms();
  int32_t status = train_lbfgs_crf(master);
  double elapsed = now_ms() - start;
  std::string err = testing::internal::GetCapturedStderr();
  testing::internal::GetCapturedStdout();
  // The cap belongs to the process and not to a trainer, so the default is put back for the tests
  // that follow.
  set_retry_pause_limit_crf(1000000);
  EXPECT_LT(status, 0);
  EXPECT_LT(elapsed, 60000.0);
  const std::string line = "Cannot connect to slave 127.0.0.1:" + std::to_string(port) + "\n";
  ASSERT_GE(errors.size(), 1u);
  EXPECT_EQ(errors[0], std::make_pair(0u, line.substr(0, line.size() - 1)));  // the handler gets no line feed
  // Fifty attempts, each on standard error.
  size_t attempts = 0;
  for (size_t at = err.find(line); at != std::string::npos; at = err.find(line, at + 1)) attempts++;
  EXPECT_GE(attempts, 50u);
  EXPECT_EQ(master->stop, 1u);
  // The run ends with the last accepted weights: none, so zeros.
  for (uint32_t f = 0; f < master->feature_count; f++) EXPECT_EQ(master->weights[f], 0.0);
  free_crf_trainer(master);
}

TEST(CrfDistributed, ControlPortTakesItsCommandsOnLoopbackOnly) {
  scratch_dir dir;
  char here[4096];
  ASSERT_NE(getcwd(here, sizeof here), nullptr);
  // The control port takes relative paths only, so the test moves into the scratch directory to
  // keep the written files there.
  ASSERT_EQ(chdir(dir.path.c_str()), 0);
  crf_trainer* t = make_trainer(chain_data(31, 5), chain_template_parts());
  t->settings.control_port = 0;
  // The starting value for the thread rows: 2 - 3 would not stay above 0 and is refused, 2 + 2
  // gives the 4 checked at the end.
  t->settings.threads = 2;
  capture_errors errors;
  ASSERT_EQ(start_control_crf(t), 1);
  uint32_t port = get_control_port_crf(t);
  ASSERT_GT(port, 0u);
  // Both listeners are bound to the loopback addresses.
  for (int32_t l : t->control_listeners) {
    // A negative slot has no listener, as when the machine lacks IPv6.
    if (l < 0) continue;
    sockaddr_storage a;
    socklen_t len = sizeof a;
    ASSERT_EQ(getsockname(l, (sockaddr*)&a, &len), 0);
    if (a.ss_family == AF_INET) {
      EXPECT_EQ(ntohl(((sockaddr_in*)&a)->sin_addr.s_addr), (uint32_t)INADDR_LOOPBACK);
    }
    if (a.ss_family == AF_INET6) {
      EXPECT_TRUE(IN6_IS_ADDR_LOOPBACK(&((sockaddr_in6*)&a)->sin6_addr));
    }
  }
  // Turns a signed number into the wire word, so -3 goes out as the bytes FF FF FF FD.
  auto minus = [](int32_t n) { return test_slave::u32((uint32_t)n); };
  struct row {
    const char* what;
    int32_t word;
    std::string rest;
    std::string err;       // what standard error gets
    const char* file;      // a file that must then exist, or null
  };
  // The slave table is empty here, so command 6 has no slave 0 to copy and is refused. The
  // 5000-byte text exceeds the 4 KiB limit, and a command 7 without its number must change
  // nothing.
  const std::vector<row> rows = {
      {"decrement below 1", 7, minus(-3), "Illegal thread decrement -3\n", nullptr},
      {"increment", 7, minus(2), "", nullptr},
      {"save the model", 5, "saved.model", "", "saved.model"},
      {"into a subdirectory", 5, "sub/x.model", "", nullptr},
      {"a parent path", 5, "../escaped.model", "Refused control command 5\n", nullptr},
      {"a parent part inside", 5, "a/../b.model", "Refused control command 5\n", nullptr},
      {"an absolute path", 4, dir.file("abs.trainer"), "Refused control command 4\n", nullptr},
      {"a text too long", 5, std::string(5000, 'a'), "Refused control command 5\n", nullptr},
      {"an empty slave table", 6, "127.0.0.1", "Refused control command 6\n", nullptr},
      {"an unknown command", 9, "whatever", "", nullptr},
      {"a command cut short", 7, "", "", nullptr},
  };
  // The subdirectory must exist before the row that saves into it.
  mkdir("sub", 0700);
  for (const row& r : rows) {
    // Standard error is captured around each single command, so a message can only belong to its
    // own row.
    testing::internal::CaptureStderr();
    command(port, r.word, r.rest);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), r.err) << r.what;
    if (r.file) {
      crf_model* m = load_crf_model(r.file);
      ASSERT_NE(m, nullptr) << r.what;
      EXPECT_EQ(m->feature_count, t->feature_count);
      free_crf_model(m);
    }
  }
  EXPECT_EQ(t->settings.threads, 4u);
  EXPECT_EQ(access("sub/x.model", F_OK), 0);
  EXPECT_EQ(access("../escaped.model", F_OK), -1);
  EXPECT_EQ(access(dir.file("abs.trainer").c_str(), F_OK), -1);
  // The IPv6 loopback reaches it as well, when this machine has it.
  if (t->control_listeners[1] >= 0) {
    command(port, 5, "six.model", "::1");
    EXPECT_EQ(access("six.model", F_OK), 0);
  }
  EXPECT_TRUE(errors.empty());
  stop_control_crf(t);
  EXPECT_EQ(t->control_thread, nullptr);
  EXPECT_EQ(get_control_port_crf(t), 0u);
  free_crf_trainer(t);
  // Leaves the scratch directory before dir goes out of scope.
  ASSERT_EQ(chdir(here), 0);
}

TEST(CrfDistributed, PathsAndAddressesTheControlPortAccepts) {
  struct path_row {
    const char* path;
    int32_t safe;
  };
  // Both slashes separate parts, so "a\\..\\b" is refused like "a/..". Two dots count only as a
  // whole part, which is why "..model" and "a/..b" pass.
  for (const path_row& r : std::vector<path_row>{{"model.bin", 1},
                                                  {"a/b/c.model", 1},
                                                  {"a\\b.model", 1},
                                                  {"..model", 1},
                                                  {"a/..b", 1},
                                                  {"", 0},
                                                  {"/etc/x", 0},
                                                  {"\\x", 0},
                                                  {"..", 0},
                                                  {"../x", 0},
                                                  {"a/..", 0},
                                                  {"a\\..\\b", 0}})
    EXPECT_EQ(is_safe_relative_path_crf(r.path), r.safe) << r.path;
  struct address_row {
    const char* text;
    int32_t loopback;
  };
  for (const address_row& r : std::vector<address_row>{{"127.0.0.1", 1},
                                                        {"127.255.1.9", 1},
                                                        {"10.0.0.1", 0},
                                                        {"192.168.1.1", 0},
                                                        {"128.0.0.1", 0},
                                                        {"::1", 1},
                                                        {"::2", 0},
                                                        {"::ffff:127.0.0.1", 1},
                                                        {"::ffff:10.0.0.1", 0},
                                                        {"fe80::1", 0}}) {
    uint8_t bytes[16];
    int32_t kind = strchr(r.text, ':') ? 6 : 4;
    ASSERT_EQ(inet_pton(kind == 4 ? AF_INET : AF_INET6, r.text, bytes), 1);
    EXPECT_EQ(skt_is_loopback_address(kind, bytes), r.loopback) << r.text;
  }
}

TEST(CrfDistributed, CommandFourEndsAMasterRunAfterTheCurrentIteration) {
  scratch_dir dir;
  char here[4096];
  ASSERT_NE(getcwd(here, sizeof here), nullptr);
  ASSERT_EQ(chdir(dir.path.c_str()), 0);
  std::vector<sequence> data = chain_data(37, 60);
  test_slave a(data), b(data);
  crf_trainer* master = master_of(data, {&a, &b});
  master->settings.control_port = 0;
  // So small an epsilon and so many iterations keep the run from converging before the command
  // arrives.
  master->settings.epsilon = 1e-12;
  master->settings.iterations = 500;
  a.start();
  b.start();
  struct run {
    crf_trainer* master;
    int32_t status;
  } r = {master, 0};
  capture_errors errors;
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  // Training blocks until the run ends, so it gets its own thread while the test plays the control
  // client.
  pthread_t* trainer = start_thread(
      [](void* arg) -> void* {
        run* me = (run*)arg;
        me->status = train_lbfgs_crf(me->master);
        return nullptr;
      },
      &r);
  // Once an iteration has been accepted, ask the run to stop.
  bool accepted = false;
  // The objective appears while the other thread trains, so it is looked at under the master's
  // mutex. A nonzero first entry of latest is taken as the sign of an accepted iteration.
  for (double end = now_ms() + 120000; !accepted && now_ms() < end;) {
    lock_mutex_cond(master->mutex);
    accepted = get_control_port_crf(master) > 0 && master->objective && master->objective->latest &&
               master->objective->latest[0] != 0.0;
    unlock_mutex_cond(master->mutex);
    // Sleeping after the unlock leaves the mutex free for the training thread.
    if (!accepted) sleep_milliseconds(5);
  }
  ASSERT_TRUE(accepted);
  command(get_control_port_crf(master), 4, "dump.trainer");
  // The status is written by the training thread and may be read only after this join.
  join_and_free(trainer);
  std::string out = testing::internal::GetCapturedStdout();
  testing::internal::GetCapturedStderr();
  // LBFGS_STOP, not a convergence code, shows that the stop flag ended the run.
  EXPECT_EQ(r.status, LBFGS_STOP);
  EXPECT_TRUE(errors.empty());
  // Both files, written when the command came.
  trainer_image m = read_trainer_image(file_text("dump.trainer"));
  ASSERT_TRUE(m.ok);
  EXPECT_EQ(m.N, 60u);
  crf_model* dumped = load_crf_model("tagger_dump.model");
  ASSERT_NE(dumped, nullptr);
  EXPECT_EQ(dumped->feature_count, master->feature_count);
  free_crf_model(dumped);
  // The run went on to the end of its iteration and no further.
  size_t iterations = 0;
  for (size_t at = out.find("fx="); at != std::string::npos; at = out.find("fx=", at + 1)) iterations++;
  EXPECT_LT(iterations, 500u);
  stop_control_crf(master);
  join_and_free(a.thread);
  join_and_free(b.thread);
  a.thread = b.thread = nullptr;
  // The test sends no stop itself: the training run's own shut-down has told both slaves.
  EXPECT_EQ(a.stops + b.stops, 2);
  free_crf_trainer(master);
  ASSERT_EQ(chdir(here), 0);
}

}  // namespace
