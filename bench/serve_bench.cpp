// Request serving over loopback, 10,000 generated documents of 16 words
// (Zipf-like choice over 2,000 words), 1,000 OR queries of one to three words
// of middle frequency, top 10 ranked by relevance:
//
// (a) one `rvqb_tool serve` process answering FSEARCH SORT 2 TO 9 to two
//     client threads (one connection each, 500 queries each), beside
//     xapian-tcpsrv serving the same database to two Xapian::Remote::open
//     clients (Enquire::get_mset(0, 10), BM25, OP_OR): requests per second,
//     median and 99th percentile latency;
// (b) the same queries, one client, through a front server over two member
//     processes (each half of the documents; statistics pass and search pass)
//     beside one Xapian client opening both remote halves as one database
//     (add_database of two Remote::open): median and 99th percentile latency.
//
// The hits returned are counted on both sides to keep them honest.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xapian.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "loopback_process.h"
#include "search/index/load/qix_load.h"
#include "search/index/core/qix.h"
#include "search/index/builder/qix_build_run.h"
#include "search/index/builder/qix_builder.h"
#include "search/index/builder/qix_builder_fixture.h"
#include "containers/string_map/string_map.h"

namespace {

// Builds one seeded corpus, indexes it with both engines, whole and as two halves, and times the
// same queries against server processes of each. The first call of data() writes the documents and
// all the indexes under one temporary directory, and later calls return the same object. Each
// benchmark starts its servers on those indexes and hands run_clients a way to open a session and
// a way to ask one query, so the timing code is shared by both engines. main removes the directory
// at the end.
constexpr uint32_t DOCS = 10000, WORDS = 16, VOCABULARY = 2000, QUERIES = 1000;

// Words of letters only, so that every tokenizer keeps them whole.
std::string word(uint32_t w) {
  // Writes w in base 26 with the lowest digit first, after a fixed 'w'. 0 gives "wa", 26 gives
  // "wab" and 1999 gives "wxyc", so different numbers never share a word. The do loop is what
  // gives 0 its one digit.
  std::string s = "w";
  do {
    s += (char)('a' + w % 26);
    w /= 26;
  } while (w);
  return s;
}

// Documents and queries are held as word numbers, and the position in docs is the document number.
// Both builders and both clients spell the numbers through word(), so the two engines see the same
// text.
struct corpus {
  std::string dir;
  std::vector<std::vector<uint32_t>> docs;
  std::vector<std::vector<uint32_t>> queries;
  std::string whole, half[2];           // engine index prefixes
  std::string x_whole, x_half[2];       // Xapian databases
};

uint64_t write_all(const std::string& path, const std::string& text) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) abort();
  fwrite(text.data(), 1, text.size(), f);
  fclose(f);
  return text.size();
}

// The engine index of documents [from, to) at prefix.
void build_engine(const corpus& c, uint32_t from, uint32_t to, const std::string& prefix) {
  std::string sub = prefix + ".docs";
  mkdir(sub.c_str(), 0700);
  std::string list;
  for (uint32_t d = from; d < to; d++) {
    std::string body;
    // Repeated words stay repeated, so term frequency counts in the ranking, as it does through
    // add_term in build_xapian.
    for (uint32_t w : c.docs[d]) body += word(w) + " ";
    std::string path = sub + "/" + std::to_string(d) + ".xml";
    // The name carries the number in the whole corpus, so the second half starts at doc5000 and
    // not at doc0.
    write_all(path, "<d><u>doc" + std::to_string(d) + "</u><body>" + body + "</body></d>");
    list += path + "\n";
  }
  write_all(sub + "/list", list);
  write_all(sub + "/fields", "std:body:body\nurl:u\n");
  if (!builder_fixture::build_and_write(
          {{"-fields", sub + "/fields"}, {"-ext", "xml xml"}, {"-list", sub + "/list"}, {"-prefix", prefix}}, prefix))
    abort();
}

void build_xapian(const corpus& c, uint32_t from, uint32_t to, const std::string& path) {
  Xapian::WritableDatabase db(path, Xapian::DB_CREATE_OR_OVERWRITE | Xapian::DB_BACKEND_GLASS);
  for (uint32_t d = from; d < to; d++) {
    Xapian::Document doc;
    doc.set_data("doc" + std::to_string(d));
    for (uint32_t w : c.docs[d]) doc.add_term(word(w));
    db.add_document(doc);
  }
  // The database must be on disk before a server process opens it.
  db.commit();
}

// Set by data() and read by main, which could not ask data() itself without building a corpus just
// to delete it, for example when the filter selects no benchmark.
bool corpus_made = false;

const corpus& data() {
  static corpus c = [] {
    corpus_made = true;
    corpus c;
    char t[] = "/tmp/rvqb_serve_bench_XXXXXX";
    if (!mkdtemp(t)) abort();
    c.dir = t;
    // The fixed seed gives the same documents and queries on every run; adding or moving a draw
    // changes all that follow.
    std::mt19937 rng(158);
    auto pick = [&rng] {
      double u = std::uniform_real_distribution<double>(0, 1)(rng);
      // Cubing u crowds the draws towards low numbers: u = 0.5 gives word 250, so half of all
      // draws fall on the first 250 of the 2,000 words.
      return (uint32_t)(VOCABULARY * u * u * u);
    };
    std::vector<uint32_t> df(VOCABULARY, 0);
    c.docs.resize(DOCS);
    for (uint32_t d = 0; d < DOCS; d++) {
      for (uint32_t i = 0; i < WORDS; i++) c.docs[d].push_back(pick());
      // Sorting and removing duplicates makes df count documents and not occurrences: a word found
      // three times in one document adds 1.
      std::vector<uint32_t> seen = c.docs[d];
      std::sort(seen.begin(), seen.end());
      seen.erase(std::unique(seen.begin(), seen.end()), seen.end());
      for (uint32_t w : seen) df[w]++;
    }
    std::vector<uint32_t> middle;
    for (uint32_t w = 0; w < VOCABULARY; w++)
      if (df[w] >= 20 && df[w] <= 1000) middle.push_back(w);
    for (uint32_t q = 0; q < QUERIES; q++) {
      std::vector<uint32_t> words;
      // The length cycles through 1, 2 and 3 words with q. The same word may be drawn twice for
      // one query; both clients then send it twice.
      for (uint32_t n = 1 + q % 3; words.size() < n;) words.push_back(middle[rng() % middle.size()]);
      c.queries.push_back(words);
    }
    c.whole = c.dir + "/whole";
    c.x_whole = c.dir + "/x_whole";
    build_engine(c, 0, DOCS, c.whole);
    build_xapian(c, 0, DOCS, c.x_whole);
    for (uint32_t h = 0; h < 2; h++) {
      c.half[h] = c.dir + "/half" + std::to_string(h);
      c.x_half[h] = c.dir + "/x_half" + std::to_string(h);
      // Multiplying before dividing gives [0, 5000) for h = 0 and [5000, 10000) for h = 1, so the
      // halves cover the corpus without overlap as long as DOCS is even.
      build_engine(c, h * DOCS / 2, (h + 1) * DOCS / 2, c.half[h]);
      build_xapian(c, h * DOCS / 2, (h + 1) * DOCS / 2, c.x_half[h]);
    }
    return c;
  }();
  return c;
}

// ---- processes on loopback

using loopback::connect_to;
using loopback::free_port;
using loopback::process;

std::unique_ptr<process> rvqb_serve(const std::vector<std::string>& options) {
  // No fixed port is given here; callers read the one to connect to from the port member of the
  // returned process.
  std::vector<std::string> args = {RVQB_TOOL_PATH, "serve", "-port", "0"};
  args.insert(args.end(), options.begin(), options.end());
  return std::make_unique<process>(args, true);
}

std::unique_ptr<process> tcpsrv(const std::string& db) {
  // The port goes on the command line, so it has to be picked before the server starts.
  int port = free_port();
  return std::make_unique<process>(
      std::vector<std::string>{"/usr/bin/xapian-tcpsrv", "--quiet", "--interface", "127.0.0.1", "--port", std::to_string(port), db},
      false, port);
}

// ---- clients

std::string request_of(const std::vector<uint32_t>& words) {
  std::string q;
  for (uint32_t w : words) {
    if (!q.empty()) q += ' ';
    q += word(w);
  }
  // FROM and TO are both inclusive, so 0 to 9 asks for ten hits, matching get_mset(0, 10) on the
  // other side. The words are plain letters and need no escaping inside the quotes.
  return "FSEARCH FROM=0 TO=9 FROMDATE=0 TODATE=99999999 SORT=2 BLNDISP=0 TYPE=\"body\" QUERY=\"" + q +
         "\" ENDTYPE ENDRQ\n";
}

// Sends the request and reads its reply to the closing "OK" line; the hits shown.
uint32_t ask_rvqb(int s, const std::string& request, std::string& buf) {
  if (send(s, request.data(), request.size(), MSG_NOSIGNAL) != (ssize_t)request.size()) abort();
  buf.clear();
  char chunk[65536];
  for (;;) {
    // The newline before "OK" is checked too, so a line that merely ends in those letters, such as
    // "BOOK", does not end the reply. The test looks at the whole buffer and not at the last
    // chunk, so a terminator split over two recv calls is still found.
    if (buf.size() >= 3 && buf.compare(buf.size() - 3, 3, "OK\n") == 0 &&
        (buf.size() == 3 || buf[buf.size() - 4] == '\n'))
      break;
    ssize_t n = recv(s, chunk, sizeof chunk, 0);
    if (n <= 0) abort();
    buf.append(chunk, (size_t)n);
  }
  uint32_t hits = 0;
  for (size_t at = 0; (at = buf.find("\nurl=", at)) != std::string::npos; at++) hits++;
  // The search above needs a newline before "url=", so a hit on the very first line is counted
  // here.
  if (buf.compare(0, 4, "url=") == 0) hits++;
  return hits;
}

Xapian::Query query_of(const std::vector<uint32_t>& words) {
  std::vector<Xapian::Query> terms;
  for (uint32_t w : words) terms.emplace_back(word(w));
  return Xapian::Query(Xapian::Query::OP_OR, terms.begin(), terms.end());
}

uint32_t ask_xapian(Xapian::Enquire& e, const std::vector<uint32_t>& words) {
  e.set_query(query_of(words));
  Xapian::MSet m = e.get_mset(0, 10);
  uint32_t hits = 0;
  for (Xapian::MSetIterator i = m.begin(); i != m.end(); ++i) hits += i.get_weight() > 0;
  return hits;
}

// Runs the queries split over `threads` threads, each with its own session
// made by open(thread) and asked by ask(session, query); latencies in microseconds.
template <class Open, class Ask>
void run_clients(benchmark::State& state, uint32_t threads, Open open, Ask ask) {
  // Fetched before any clock starts and before the threads exist, so building the corpus is not
  // measured.
  const corpus& c = data();
  std::vector<double> latencies(QUERIES);
  std::vector<uint64_t> hits(threads, 0);
  double seconds = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> running;
    for (uint32_t t = 0; t < threads; t++)
      running.emplace_back([&, t] {
        auto session = open(t);
        // Thread t takes every threads-th query from t on: with two threads, one asks the even
        // queries and the other the odd ones. Each slot of latencies and hits therefore has a
        // single writer and needs no lock.
        for (uint32_t q = t; q < QUERIES; q += threads) {
          auto a = std::chrono::steady_clock::now();
          hits[t] += ask(*session, c.queries[q]);
          latencies[q] = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - a).count();
        }
      });
    for (std::thread& r : running) r.join();
    // This span includes starting the threads and opening the sessions, which the latencies of
    // single queries leave out.
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  std::sort(latencies.begin(), latencies.end());
  state.counters["requests_per_s"] = QUERIES / seconds;
  // With 1,000 sorted latencies the median is entry 500 and the 99th percentile entry 990, which
  // leaves nine slower ones above it.
  state.counters["median_us"] = latencies[QUERIES / 2];
  state.counters["p99_us"] = latencies[QUERIES * 99 / 100];
  uint64_t total = 0;
  for (uint64_t h : hits) total += h;
  state.counters["hits"] = (double)total;
}

// Owns its socket for the life of one client thread. The reply buffer lives here so that its
// storage can be reused from one request to the next.
struct rvqb_session {
  int sock;
  std::string buf;
  explicit rvqb_session(int port) : sock(connect_to(port)) {
    if (sock < 0) abort();
  }
  ~rvqb_session() { close(sock); }
};

void run_rvqb(benchmark::State& state, int port, uint32_t threads) {
  run_clients(
      state, threads, [port](uint32_t) { return std::make_unique<rvqb_session>(port); },
      [](rvqb_session& s, const std::vector<uint32_t>& words) { return ask_rvqb(s.sock, request_of(words), s.buf); });
}

struct xapian_session {
  // Must stay declared before enquire, which is constructed from it; members are initialised in
  // the order of declaration.
  Xapian::Database db;
  Xapian::Enquire enquire;
  explicit xapian_session(Xapian::Database d) : db(d), enquire(db) {}
};

void run_xapian(benchmark::State& state, std::vector<int> ports, uint32_t threads) {
  run_clients(
      state, threads,
      [ports](uint32_t) {
        Xapian::Database db;
        for (int p : ports) db.add_database(Xapian::Remote::open("127.0.0.1", (unsigned)p));
        return std::make_unique<xapian_session>(db);
      },
      [](xapian_session& s, const std::vector<uint32_t>& words) { return ask_xapian(s.enquire, words); });
}

void BM_serve_rvqb(benchmark::State& state) {
  // The process object has to outlive run_rvqb, since the clients talk to it until that returns.
  auto server = rvqb_serve({"-prefix", data().whole});
  run_rvqb(state, server->port, 2);
}

void BM_serve_xapian(benchmark::State& state) {
  auto server = tcpsrv(data().x_whole);
  run_xapian(state, {server->port}, 2);
}

void BM_front_rvqb(benchmark::State& state) {
  const corpus& c = data();
  auto one = rvqb_serve({"-prefix", c.half[0]});
  auto two = rvqb_serve({"-prefix", c.half[1]});
  // The members start first because their ports go on the front's command line, where 2 counts the
  // address and port pairs that follow. Locals are destroyed in reverse order, so the front goes
  // before its members.
  auto front = rvqb_serve({"-vsvr", "2", "127.0.0.1", std::to_string(one->port), "127.0.0.1", std::to_string(two->port)});
  run_rvqb(state, front->port, 1);
}

void BM_front_xapian(benchmark::State& state) {
  const corpus& c = data();
  auto one = tcpsrv(c.x_half[0]);
  auto two = tcpsrv(c.x_half[1]);
  run_xapian(state, {one->port, two->port}, 1);
}

// One iteration is needed for the counters to agree: hits adds up over iterations, while latencies
// and seconds keep only the last. Real time is used because the work happens in other threads and
// processes.
BENCHMARK(BM_serve_rvqb)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_serve_xapian)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_front_rvqb)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_front_xapian)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // A write to a closed connection then fails with an error instead of killing the benchmark.
  signal(SIGPIPE, SIG_IGN);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // The generated files go once the benchmarks are done.
  if (corpus_made) (void)!system(("rm -rf '" + data().dir + "'").c_str());
  return 0;
}
