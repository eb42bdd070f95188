// Search over several machines, on one: two `rvqb_tool serve` members over the
// halves of a corpus and a front server whose index set names them, all real
// processes on loopback. Between the front and each member sits a recording
// relay in this test (bytes pass unchanged), so the test sees the request
// lines the front sends and can kill a member while it holds a request.
// Every wait is bounded; processes are stopped by pid.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "search/serve/protocol/serve_process_util.h"
#include "scratch_dir.h"
#include "test_support.h"

namespace {

using serve_process::clock_ms;
using serve_process::connect_to;
using serve_process::document;
using serve_process::ends_with_ok;
using serve_process::index_options;
using serve_process::send_text;
using serve_process::server_process;

// One request on a new connection; the front's own member time-out is 30 s,
// so a reply never takes longer than this unless something hangs.
std::string ask(int port, const std::string& line) { return serve_process::ask(port, line, 40000); }

// ---- the corpus: 100 documents in one half, 50 in the other

// Half A holds "alpha" in 12 documents and "beta" in 3, half B "alpha" in 4
// and "beta" in none: summed, 150 documents, frequencies 16 and 3. Each
// matching document repeats its term a number of times of its own, so no two
// scores are equal and the ranking has one order.
std::vector<document> half(char name, uint32_t count, uint32_t alphas, uint32_t betas, uint32_t first_repeat) {
  std::vector<document> docs;
  for (uint32_t i = 0; i < count; i++) {
    std::string body;
    const char* term = i < alphas ? "alpha " : i < alphas + betas ? "beta " : "";
    uint32_t repeat = i < alphas ? first_repeat + i : i < alphas + betas ? 1 + i - alphas : 0;
    for (uint32_t k = 0; k < repeat; k++) body += term;
    for (uint32_t k = 0; k < 1 + i % 7; k++) body += "filler ";
    body += "common";
    docs.push_back({std::string(1, name) + std::to_string(i), body, ""});
  }
  return docs;
}

struct corpus {
  scratch_dir dir;
  std::string a = dir.path + "/a/ix", b = dir.path + "/b/ix", whole = dir.path + "/whole/ix";
  bool built = false;
  corpus() {
    std::vector<document> one = half('a', 100, 12, 3, 1), two = half('b', 50, 4, 0, 13), all = one;
    all.insert(all.end(), two.begin(), two.end());
    built = true;
    for (auto& [sub, prefix, docs] : std::vector<std::tuple<std::string, std::string, std::vector<document>>>{
             {"a", a, one}, {"b", b, two}, {"whole", whole, all}}) {
      mkdir((dir.path + "/" + sub).c_str(), 0700);
      built = built && serve_process::build_index(dir.path + "/" + sub, prefix, docs) == 1;
    }
  }
};
corpus& on_disk() {
  static corpus c;  // removed at exit
  return c;
}

// ---- the relay

// A forwarder on a kernel-chosen loopback port to target_port: every
// connection it accepts is joined to a new connection to the target and bytes
// pass both ways unchanged until either side closes (a target that cannot be
// reached closes the client side at once). Each line the client side sends is
// recorded; on_line (when set) runs before the bytes that end the line are
// passed on, so a target it kills never answers that line.
struct relay {
  int listener = -1;
  int port = -1;
  std::atomic<int> target_port{-1};  // may be set once the target has its port
  std::atomic<bool> stopping{false};
  std::mutex mutex;
  std::vector<std::string> lines;
  std::function<void(const std::string&)> on_line;
  std::thread acceptor;
  std::vector<std::thread> pumps;

  explicit relay(int target = -1) : target_port(target) {
    listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
    socklen_t n = sizeof a;
    if (bind(listener, (sockaddr*)&a, sizeof a) != 0 || listen(listener, 16) != 0 ||
        getsockname(listener, (sockaddr*)&a, &n) != 0)
      return;
    port = ntohs(a.sin_port);
    acceptor = std::thread([this] {
      while (!stopping) {
        pollfd p = {listener, POLLIN, 0};
        if (poll(&p, 1, 50) <= 0) continue;
        int client = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) continue;
        std::lock_guard<std::mutex> hold(mutex);
        pumps.emplace_back([this, client] { pump(client); });
      }
    });
  }
  void pump(int client) {
    int target = connect_to(target_port);
    std::string pending;
    char buf[65536];
    // Bounded: ends when either side closes, the relay stops or a minute passes.
    for (uint64_t end = clock_ms() + 60000; target >= 0 && !stopping && clock_ms() < end;) {
      pollfd p[2] = {{client, POLLIN, 0}, {target, POLLIN, 0}};
      if (poll(p, 2, 50) <= 0) continue;
      if (p[0].revents) {
        ssize_t n = recv(client, buf, sizeof buf, 0);
        if (n <= 0) break;
        pending.append(buf, (size_t)n);
        for (size_t eol; (eol = pending.find('\n')) != std::string::npos; pending.erase(0, eol + 1)) {
          std::string line = pending.substr(0, eol);
          std::function<void(const std::string&)> hook;
          {
            std::lock_guard<std::mutex> hold(mutex);
            lines.push_back(line);
            hook = on_line;
          }
          if (hook) hook(line);
        }
        if (!send_text(target, std::string(buf, (size_t)n))) break;
      }
      if (p[1].revents) {
        ssize_t n = recv(target, buf, sizeof buf, 0);
        if (n <= 0 || !send_text(client, std::string(buf, (size_t)n))) break;
      }
    }
    if (target >= 0) close(target);
    close(client);
  }
  void set_on_line(std::function<void(const std::string&)> f) {
    std::lock_guard<std::mutex> hold(mutex);
    on_line = std::move(f);
  }
  std::vector<std::string> take_lines() {
    std::lock_guard<std::mutex> hold(mutex);
    std::vector<std::string> out;
    out.swap(lines);
    return out;
  }
  ~relay() {
    stopping = true;
    if (acceptor.joinable()) acceptor.join();
    for (std::thread& t : pumps) t.join();
    close(listener);
  }
};

// ---- requests and replies

// Two ORs, alpha first.
const std::string ALPHA_BETA = "TYPE=\"body\" QUERY=\"alpha beta\" ENDTYPE ENDRQ";

std::string fsearch(int from, int to, int sort, const std::string& before = "") {
  return "FSEARCH " + before + "FROM=" + std::to_string(from) + " TO=" + std::to_string(to) +
         " FROMDATE=0 TODATE=99999999 SORT=" + std::to_string(sort) + " BLNDISP=1 " + ALPHA_BETA;
}

// The URL and relevance lines of a search reply, in order.
std::vector<std::string> hits(const std::string& reply) {
  std::vector<std::string> out;
  size_t at = 0;
  while ((at = reply.find("\nurl=", at)) != std::string::npos) {
    size_t end = reply.find('\n', at + 1);
    std::string url = reply.substr(at + 1, end - at - 1);
    size_t rel = reply.find("\nrel=", end);
    size_t rel_end = rel == std::string::npos ? rel : reply.find('\n', rel + 1);
    out.push_back(url + " " + (rel == std::string::npos ? "" : reply.substr(rel + 1, rel_end - rel - 1)));
    at = end;
  }
  return out;
}

std::string nb_doc(const std::string& reply) {
  size_t at = reply.find("NB_DOC=");
  return at == std::string::npos ? "" : reply.substr(at, reply.find('\n', at) - at);
}

// The whole corpus in one index, served once for every test that compares
// (spawned with the first machines, stopped at exit).
server_process& whole_process() {
  static server_process whole(index_options(on_disk().whole), false);
  return whole;
}
server_process& whole_server() {
  whole_process().wait_port();
  return whole_process();
}

// The front and its two members, each member behind a recording relay; extra
// options go to the front. The relays listen first, so that all the servers
// load side by side.
struct machines {
  corpus& c = on_disk();
  pid_t whole_pid = whole_process().pid;
  relay to_a, to_b;
  server_process member_a{index_options(c.a), false};
  server_process member_b{index_options(c.b), false};
  std::unique_ptr<server_process> front;
  explicit machines(const std::vector<std::string>& extra = {}) {
    std::vector<std::string> options = {"-vsvr", "2", "127.0.0.1", std::to_string(to_a.port),
                                        "127.0.0.1", std::to_string(to_b.port), "-port", "0"};
    options.insert(options.end(), extra.begin(), extra.end());
    front = std::make_unique<server_process>(options, false);
    to_a.target_port = member_a.wait_port();
    to_b.target_port = member_b.wait_port();
    front->wait_port();
  }
  bool up() const { return member_a.port > 0 && member_b.port > 0 && to_a.port > 0 && to_b.port > 0 && front->port > 0; }
  std::string logs() const {
    return "front: " + file_text(front->err_path) + "\nmember a: " + file_text(member_a.err_path) +
           "\nmember b: " + file_text(member_b.err_path);
  }
};

std::vector<std::string> with_prefix(const std::vector<std::string>& all, char member) {
  std::vector<std::string> out;
  for (const std::string& h : all)
    if (h.compare(0, 5, std::string("url=") + member) == 0) out.push_back(h);
  return out;
}

// A relevance-sorted FSEARCH asks each member for its statistics, then
// searches with the sums; the merged ranking is the one index's over the
// whole corpus. Other sorts and boolean searches go to the members once, and
// a ping is answered by the front alone.
TEST(ServeIndexSet, StatisticsPassThenSearchPassRankAsOneIndex) {
  ASSERT_TRUE(on_disk().built);
  machines m;
  ASSERT_TRUE(m.up()) << m.logs();
  ASSERT_GT(whole_server().port, 0);

  const std::string text = fsearch(0, 29, 2);
  std::string reply = ask(m.front->port, text), whole = ask(whole_server().port, text);
  EXPECT_EQ(nb_doc(whole), "NB_DOC=19");
  EXPECT_EQ(nb_doc(reply), nb_doc(whole)) << reply << m.logs();
  EXPECT_EQ(hits(reply), hits(whole));
  EXPECT_EQ(hits(reply).size(), 19u);
  const std::string rest = text.substr(strlen("FSEARCH"));
  for (relay* r : {&m.to_a, &m.to_b}) {
    std::vector<std::string> lines = r->take_lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "_FSEARCH" + rest);
    EXPECT_EQ(lines[1], "_FSEARCH GLOBAL_NB_DOCS=150 GLOBAL_FT=\"16,3\"" + rest);
  }
  // A page further down is the same page of the one index.
  EXPECT_EQ(hits(ask(m.front->port, fsearch(5, 9, 2))), hits(ask(whole_server().port, fsearch(5, 9, 2))));
  m.to_a.take_lines();
  m.to_b.take_lines();

  struct once {
    std::string text, sent;
  } single_pass[] = {
      {fsearch(0, 29, 0), "_" + fsearch(0, 29, 0)},
      {"BSEARCH FROM=0 TO=29 FROMDATE=0 TODATE=99999999 SORT=2 BLNDISP=1 QUERY={^en^} ENDRQ",
       "_BSEARCH FROM=0 TO=29 FROMDATE=0 TODATE=99999999 SORT=2 BLNDISP=1 QUERY={^en^} ENDRQ"},
  };
  for (const once& c : single_pass) {
    reply = ask(m.front->port, c.text);
    EXPECT_EQ(nb_doc(reply), nb_doc(ask(whole_server().port, c.text))) << c.text << "\n" << reply;
    for (relay* r : {&m.to_a, &m.to_b}) EXPECT_EQ(r->take_lines(), std::vector<std::string>{c.sent});
  }

  EXPECT_EQ(ask(m.front->port, "PING ENDRQ"), "ping_version=1\nOK\n");
  EXPECT_TRUE(m.to_a.take_lines().empty());
}

// With a virtual-server list each member gets its own INDEX_PREFIX and hits
// from 0; a prefix already in the text has only its value replaced.
TEST(ServeIndexSet, VirtualServersGetTheirPrefixAndHitsFromZero) {
  ASSERT_TRUE(on_disk().built);
  corpus& c = on_disk();
  scratch_dir conf;
  std::string conf_path = conf.write("vsvr", "0:" + c.a + "\n1:" + c.b + "\n");
  // The front accepts requests naming a prefix under the corpus directory.
  machines m({"-vsvr_conf", conf_path, "-index_root", c.dir.path});
  ASSERT_TRUE(m.up()) << m.logs();
  ASSERT_GT(whole_server().port, 0);

  const std::string text = fsearch(20, 29, 2);
  std::string reply = ask(m.front->port, text);
  EXPECT_EQ(nb_doc(reply), "NB_DOC=19") << reply << m.logs();
  EXPECT_TRUE(hits(reply).empty());
  const std::string rest = " FROM=0 TO=29" + text.substr(text.find(" FROMDATE"));
  for (auto& [r, prefix] : {std::pair{&m.to_a, c.a}, std::pair{&m.to_b, c.b}}) {
    std::vector<std::string> lines = r->take_lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "_FSEARCH INDEX_PREFIX=\"" + prefix + "\"" + rest);
    EXPECT_EQ(lines[1], "_FSEARCH GLOBAL_NB_DOCS=150 GLOBAL_FT=\"16,3\" INDEX_PREFIX=\"" + prefix + "\"" + rest);
  }
  EXPECT_EQ(hits(ask(m.front->port, fsearch(5, 9, 2))), hits(ask(whole_server().port, fsearch(5, 9, 2))));
  m.to_a.take_lines();
  m.to_b.take_lines();

  // The client's own INDEX_PREFIX keeps its place; only the value changes.
  const std::string named = fsearch(0, 9, 0, "INDEX_PREFIX=\"" + c.b + "\" ");
  reply = ask(m.front->port, named);
  EXPECT_EQ(nb_doc(reply), "NB_DOC=19") << reply << m.logs();
  const std::string after = named.substr(named.find(" FROM="));
  EXPECT_EQ(m.to_a.take_lines(), std::vector<std::string>{"_FSEARCH INDEX_PREFIX=\"" + c.a + "\"" + after});
  EXPECT_EQ(m.to_b.take_lines(), std::vector<std::string>{"_FSEARCH INDEX_PREFIX=\"" + c.b + "\"" + after});
}

// A member killed while it holds the search pass: the front still answers,
// with the killed member named in MEMBER_ERROR and the other member's hits
// (ranked with the statistics both gave), and goes on serving; once the
// member is back on its port it is asked again. A member that nobody listens
// for is named the same way.
TEST(ServeIndexSet, KilledMemberGivesItsErrorAndTheOtherMembersHits) {
  ASSERT_TRUE(on_disk().built);
  // A second front whose first member is a port nobody listens on (refused at
  // once), loading beside the others; its second member is member b.
  int closed_port = -1;
  {
    relay gone;
    closed_port = gone.port;
  }
  relay to_b_again;
  // The member to kill, and whether it is still to be killed (outlive the relays).
  std::atomic<bool> armed{true};
  std::atomic<pid_t> victim{-1};
  server_process lone_front({"-vsvr", "2", "127.0.0.1", std::to_string(closed_port), "127.0.0.1",
                             std::to_string(to_b_again.port), "-port", "0"},
                            false);
  machines m;
  ASSERT_TRUE(m.up()) << m.logs();
  to_b_again.target_port = m.member_b.port;
  ASSERT_GT(whole_server().port, 0);
  const std::string text = fsearch(0, 29, 2);
  const std::vector<std::string> all = hits(ask(whole_server().port, text));
  ASSERT_EQ(all.size(), 19u);

  victim = m.member_a.pid;
  m.to_a.set_on_line([&](const std::string& line) {
    if (line.find("GLOBAL_NB_DOCS") != std::string::npos && armed.exchange(false)) kill(victim, SIGKILL);
  });
  const std::string alert = "ALERT=MEMBER_ERROR\n0\nEND_ALERT\nOK\n";
  std::string reply = ask(m.front->port, text);
  EXPECT_FALSE(armed);
  EXPECT_EQ(nb_doc(reply), "NB_DOC=4") << reply << m.logs();
  EXPECT_EQ(hits(reply), with_prefix(all, 'b'));
  EXPECT_TRUE(ends_with_ok(reply) && reply.find(alert) != std::string::npos) << reply;
  m.member_a.stop(SIGKILL);

  // With the member gone the front answers the next requests at once.
  EXPECT_EQ(ask(m.front->port, "PING ENDRQ"), "ping_version=1\nOK\n");
  reply = ask(m.front->port, text);
  EXPECT_EQ(nb_doc(reply), "NB_DOC=4") << reply;
  EXPECT_NE(reply.find(alert), std::string::npos) << reply;

  m.member_a.restart_on_same_port();
  ASSERT_GT(m.member_a.port, 0) << m.logs();
  reply = ask(m.front->port, text);
  EXPECT_EQ(hits(reply), all) << reply << m.logs();
  EXPECT_EQ(reply.find("MEMBER_ERROR"), std::string::npos) << reply;

  ASSERT_GT(lone_front.wait_port(), 0) << file_text(lone_front.err_path);
  reply = ask(lone_front.port, text);
  EXPECT_EQ(nb_doc(reply), "NB_DOC=4") << reply << file_text(lone_front.err_path);
  EXPECT_NE(reply.find(alert), std::string::npos) << reply;
}

}  // namespace
