// Round trips of the index client: 10,000 FSEARCH top-10 requests through
// the client to one `rvqb_tool serve` process on loopback, beside Xapian's
// remote backend (Remote::open, Enquire::get_mset(0, 10)) against
// xapian-tcpsrv, both over the same 20,000 generated documents (12 words of a
// skewed 2,000-word vocabulary) and the same one- and two-word OR queries.
//
// Each benchmark sends its 10,000 requests once, one at a time on a kept
// connection, and reports the median and 99th percentile round trip in
// microseconds as counters, and the hits it returned. The client's benchmark
// also reports its own share: writing the request text plus reading the reply
// (the same lines, from memory) into a reply record, median in microseconds
// and as a percentage of the median round trip. Our reply carries each hit's
// URL and info lines; Xapian's MSet carries document ids and weights only.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xapian.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <string>
#include <vector>

#include "search/index/load/qix_load.h"
#include "search/serve/protocol/qix_client.h"
#include "search/serve/protocol/qix_client_test_util.h"
#include "search/index/core/qix.h"
#include "search/index/builder/qix_build_run.h"
#include "search/index/builder/qix_builder.h"
#include "search/index/builder/qix_builder_fixture.h"
#include "containers/string_map/string_map.h"
#include "base/dstring/d_string.h"

extern char** environ;

namespace {

constexpr uint32_t DOCS = 20000, WORDS = 12, VOCABULARY = 2000, QUERIES = 10000;

std::string word(uint32_t w) {
  char text[16];
  snprintf(text, sizeof text, "w%u", w);
  return text;
}

bool write_text(const std::string& path, const std::string& text) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = fwrite(text.data(), 1, text.size(), f) == text.size();
  return fclose(f) == 0 && ok;
}

using clock_type = std::chrono::steady_clock;
double micros(clock_type::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

// A started server process: its pid and the port it listens on.
struct process {
  pid_t pid = -1;
  int port = -1;
};

// True once something accepts connections on the loopback port (bounded wait).
bool listening(int port) {
  for (int i = 0; i < 600; i++) {
    int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_port = htons((uint16_t)port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool ok = connect(s, (sockaddr*)&a, sizeof a) == 0;
    close(s);
    if (ok) return true;
    usleep(100000);
  }
  return false;
}

// Starts argv with its output discarded, or, when port is 0, with the port
// it prints as its first line read from its output.
process start(std::vector<std::string> args, int port) {
  process p;
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) return p;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (port)
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  else
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  // A group of its own: xapian-tcpsrv ends its whole process group when stopped.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attributes, 0);
  if (posix_spawnp(&p.pid, argv[0], &actions, &attributes, argv.data(), environ) != 0) p.pid = -1;
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  std::string line;
  auto end = clock_type::now() + std::chrono::seconds(60);
  while (!port && p.pid > 0 && clock_type::now() < end && line.find('\n') == std::string::npos) {
    pollfd w = {out[0], POLLIN, 0};
    if (poll(&w, 1, 100) <= 0) continue;
    char c[256];
    ssize_t n = read(out[0], c, sizeof c);
    if (n <= 0) break;
    line.append(c, (size_t)n);
  }
  close(out[0]);
  if (!port && line.find('\n') != std::string::npos) port = atoi(line.c_str());
  if (p.pid > 0 && port > 0 && listening(port)) p.port = port;
  return p;
}

// Stops the server's process group (a forking server's children with it).
void stop(process& p) {
  if (p.pid <= 0) return;
  kill(-p.pid, SIGTERM);
  int status;
  for (int i = 0; i < 200; i++) {
    if (waitpid(p.pid, &status, WNOHANG) == p.pid) {
      p.pid = -1;
      return;
    }
    usleep(50000);
  }
  kill(-p.pid, SIGKILL);
  waitpid(p.pid, &status, 0);
  p.pid = -1;
}

// A port nothing listens on now.
int free_port() {
  int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a = {};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t n = sizeof a;
  int port = -1;
  if (bind(s, (sockaddr*)&a, sizeof a) == 0 && getsockname(s, (sockaddr*)&a, &n) == 0) port = ntohs(a.sin_port);
  close(s);
  return port;
}

struct corpus {
  std::string dir;
  std::vector<std::vector<uint32_t>> docs;
  std::vector<std::vector<uint32_t>> queries;
  process ours, xapian;

  corpus() {
    char t[] = "/tmp/rvqb_index_client_bench_XXXXXX";
    if (!mkdtemp(t)) abort();
    dir = t;
    std::mt19937 rng(26103);
    auto pick = [&rng] {
      double u = std::uniform_real_distribution<double>(0, 1)(rng);
      return (uint32_t)(VOCABULARY * u * u);
    };
    docs.resize(DOCS);
    for (auto& d : docs)
      for (uint32_t i = 0; i < WORDS; i++) d.push_back(pick());
    // Words of the middle of the vocabulary: each query finds tens to hundreds of documents.
    for (uint32_t q = 0; q < QUERIES; q++) {
      std::vector<uint32_t> words = {200 + (uint32_t)(rng() % 1600)};
      if (q % 2) words.push_back(200 + (uint32_t)(rng() % 1600));
      queries.push_back(words);
    }
    build_ours();
    build_xapian();
    ours = start({RVQB_TOOL_PATH, "serve", "-prefix", dir + "/ix", "-port", "0"}, 0);
    int port = free_port();
    xapian = start({"xapian-tcpsrv", "--interface", "127.0.0.1", "--port", std::to_string(port), dir + "/xapian"},
                   port);
    if (ours.port <= 0 || xapian.port <= 0) {
      fprintf(stderr, "a server did not start (rvqb_tool %d, xapian-tcpsrv %d)\n", ours.port, xapian.port);
      abort();
    }
  }
  ~corpus() {
    stop(ours);
    stop(xapian);
    (void)!system(("rm -rf '" + dir + "'").c_str());
  }

  std::string body(uint32_t d) const {
    std::string s;
    for (uint32_t w : docs[d]) {
      if (!s.empty()) s += ' ';
      s += word(w);
    }
    return s;
  }

  void build_ours() {
    std::string list;
    for (uint32_t d = 0; d < DOCS; d++) {
      std::string path = dir + "/d" + std::to_string(d) + ".xml";
      if (!write_text(path, "<d><u>http://example.org/" + std::to_string(d) + "</u><who>document " +
                                std::to_string(d) + "</who><body>" + body(d) + "</body></d>"))
        abort();
      list += path + "\n";
    }
    std::string list_path = dir + "/docs.list", fields = dir + "/fields", prefix = dir + "/ix";
    if (!write_text(list_path, list) || !write_text(fields, "std:body:body\nurl:u\ninfo:who\n")) abort();
    if (!builder_fixture::build_and_write(
            {{"-fields", fields}, {"-ext", "xml xml"}, {"-list", list_path}, {"-prefix", prefix}}, prefix))
      abort();
  }

  void build_xapian() {
    Xapian::WritableDatabase db(dir + "/xapian", Xapian::DB_CREATE_OR_OVERWRITE | Xapian::DB_BACKEND_GLASS);
    for (uint32_t d = 0; d < DOCS; d++) {
      Xapian::Document doc;
      doc.set_data("http://example.org/" + std::to_string(d));
      Xapian::termpos pos = 0;
      for (uint32_t w : docs[d]) doc.add_posting(word(w), ++pos);
      db.add_document(doc);
    }
    db.commit();
  }
};

corpus& data() {
  static corpus c;
  return c;
}

std::string query_text(const std::vector<uint32_t>& q) {
  std::string s;
  for (uint32_t w : q) {
    if (!s.empty()) s += ' ';
    s += word(w);
  }
  return s;
}

qix_client_request* request_of(qix_client_request* r, const std::vector<uint32_t>& q) {
  reset_qix_client_request(r);
  set_dates_qix_client_request(r, 0, 99999999);
  const char* types[] = {"body"};
  std::string text = query_text(q);
  add_type_clause_qix_client_request(r, text.c_str(), types, 1, nullptr, 0, 1);
  return r;
}

void report(benchmark::State& state, std::vector<double>& times, uint64_t hits) {
  std::sort(times.begin(), times.end());
  state.counters["median_us"] = times[times.size() / 2];
  state.counters["p99_us"] = times[times.size() * 99 / 100];
  state.counters["hits"] = (double)hits;
  state.SetItemsProcessed((int64_t)times.size());
}

void BM_round_trip_client(benchmark::State& state) {
  corpus& c = data();
  qix_client* client = new_qix_client();
  add_server_qix_client(client, "127.0.0.1", c.ours.port);
  set_keep_connections_qix_client(client, 1);
  qix_client_request* r = new_qix_client_request();
  qix_client_reply* reply = new_qix_client_reply();
  qix_client_reply* again = new_qix_client_reply();
  d_string* text = new_d_string(256);
  std::vector<double> times, share;
  uint64_t hits = 0;
  for (auto _ : state) {
    times.clear();
    share.clear();
    hits = 0;
    for (const auto& q : c.queries) {
      request_of(r, q);
      auto t0 = clock_type::now();
      int32_t n = search_qix_client(reply, r, client);
      auto t1 = clock_type::now();
      if (n < 0) state.SkipWithError("a request failed");
      times.push_back(micros(t1 - t0));
      hits += (uint64_t)std::max(n, 0);
      // The client's own work for this request: its text, and its reply read from memory.
      std::string lines = qix_client_test::reply_text(reply);
      auto s0 = clock_type::now();
      write_request_qix_client(text, r);
      qix_line_source source;
      init_memory_line_source_qix_client(&source, lines.data(), lines.size());
      read_reply_qix_client(&source, again);
      share.push_back(micros(clock_type::now() - s0));
    }
  }
  report(state, times, hits);
  std::sort(share.begin(), share.end());
  state.counters["share_median_us"] = share[share.size() / 2];
  state.counters["share_pct"] = 100.0 * share[share.size() / 2] / state.counters["median_us"];
  free_d_string(text);
  free_qix_client_reply(again, 0);
  free_qix_client_reply(reply, 0);
  free_qix_client_request(r, 0);
  free_qix_client(client, 0);
}
BENCHMARK(BM_round_trip_client)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_round_trip_xapian(benchmark::State& state) {
  corpus& c = data();
  Xapian::Database db = Xapian::Remote::open("127.0.0.1", (unsigned)c.xapian.port, 20000);
  Xapian::Enquire enquire(db);
  std::vector<double> times;
  uint64_t hits = 0;
  for (auto _ : state) {
    times.clear();
    hits = 0;
    for (const auto& q : c.queries) {
      std::vector<std::string> terms;
      for (uint32_t w : q) terms.push_back(word(w));
      auto t0 = clock_type::now();
      enquire.set_query(Xapian::Query(Xapian::Query::OP_OR, terms.begin(), terms.end()));
      Xapian::MSet m = enquire.get_mset(0, 10);
      auto t1 = clock_type::now();
      times.push_back(micros(t1 - t0));
      hits += m.size();
    }
  }
  report(state, times, hits);
}
BENCHMARK(BM_round_trip_xapian)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
