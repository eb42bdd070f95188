// The index on a real corpus, side by side with Xapian: the first 3,000 (in
// path order) of the machine's man pages of sections 1, 5 and 8, rendered to
// plain ASCII by groff, kept in the benchmark cache and wrapped as
// <xml><body>...</body></xml> documents.
//
// Both indexes hold the same words at the same positions: Xapian is given
// the tokens the engine's default word tokenizer makes (runs of letters,
// digits, "'" and "_", ASCII lower-cased) with add_posting, so that every
// difference measured is the engines', not their tokenizers'.
//
// (a) Build: the index builder over the list of document files (the index
//     tool's -build) beside a glass WritableDatabase committed once; time,
//     and the bytes each leaves on disk (counter disk_MiB).
// (b) Queries over loopback, 300 of them (single words, two-word AND, two-word
//     phrases taken from the pages), one client, one connection: an
//     `rvqb_tool serve` process answering BSEARCH beside xapian-tcpsrv
//     answering a Remote::open database. Top 10: BSEARCH SORT 2 TO 9 against
//     get_mset(0, 10) with BM25. Full lists: BSEARCH SORT 24 with every hit
//     (URL per hit) against get_mset(0, all) with BoolWeight and the docid of
//     every hit.
//
// The full lists must be equal: each query's number of hits on both sides
// (a query that differs is an error, so a tokenizer or index fault cannot
// hide behind a speed figure).
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xapian.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench_cache.h"
#include "loopback_process.h"
#include "search/index/load/qix_load.h"
#include "search/index/core/qix.h"
#include "search/index/builder/qix_build_run.h"
#include "search/index/builder/qix_builder.h"
#include "search/index/builder/qix_builder_fixture.h"
#include "containers/string_map/string_map.h"

namespace {

constexpr uint32_t kPages = 3000, kQueries = 300;

// ---- the corpus

// Rendered pages, cached as records "name\0text\0".
std::string render_pages() {
  std::vector<std::string> sources;
  for (const char* section : {"/usr/share/man/man1", "/usr/share/man/man5", "/usr/share/man/man8"}) {
    if (DIR* d = opendir(section)) {
      while (dirent* e = readdir(d))
        if (e->d_name[0] != '.') sources.push_back(std::string(section) + "/" + e->d_name);
      closedir(d);
    }
  }
  std::sort(sources.begin(), sources.end());
  // Rendered in name order, a batch at a time, until enough pages are kept:
  // groff takes most of the preparation, and the sections hold far more pages.
  std::string out;
  uint32_t kept = 0;
  const size_t batch = 512;
  for (size_t from = 0; from < sources.size() && kept < kPages; from += batch) {
    size_t to = std::min(sources.size(), from + batch);
    std::vector<std::string> texts(to - from);
    std::atomic<size_t> next{from};
    std::vector<std::thread> workers;
    for (unsigned t = 0; t < std::max(2u, std::thread::hardware_concurrency()); t++)
      workers.emplace_back([&] {
        for (size_t i; (i = next++) < to;) {
          std::string cmd = "timeout 20 sh -c 'zcat -f \"" + sources[i] +
                            "\" | groff -k -man -Tascii -P-cbou' 2>/dev/null";
          FILE* p = popen(cmd.c_str(), "r");
          if (!p) continue;
          char buf[65536];
          for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) texts[i - from].append(buf, n);
          pclose(p);
        }
      });
    for (std::thread& w : workers) w.join();
    for (size_t i = from; i < to && kept < kPages; i++) {
      const std::string& text = texts[i - from];
      if (text.size() < 200 || text.find('\0') != std::string::npos) continue;
      out += sources[i].substr(sources[i].rfind('/') + 1) + '\0' + text + '\0';
      kept++;
    }
  }
  return out;
}

// The engine's default word characters, read from its own expression.
struct word_bytes {
  bool in[256] = {};
  word_bytes() {
    for (char c : std::string("'_")) in[(uint8_t)c] = true;
    for (int c = 'a'; c <= 'z'; c++) in[c] = in[c - 'a' + 'A'] = true;
    for (int c = '0'; c <= '9'; c++) in[c] = true;
  }
};

std::vector<std::string> words_of(const std::string& text) {
  static const word_bytes wb;
  std::vector<std::string> out;
  std::string w;
  for (unsigned char c : text) {
    if (wb.in[c]) {
      w += (char)(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    } else if (!w.empty()) {
      out.push_back(w);
      w.clear();
    }
  }
  if (!w.empty()) out.push_back(w);
  return out;
}

struct corpus {
  std::string dir;
  std::vector<std::string> urls;               // the document files
  std::vector<std::vector<std::string>> words;  // per document, in order
  uint64_t bytes = 0;
  struct query {
    std::string bsearch;            // the QUERY text
    std::vector<std::string> terms; // its words
    bool phrase;
  };
  std::vector<query> queries;
  std::string list;
};

void write_all(const std::string& path, const std::string& text) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f || fwrite(text.data(), 1, text.size(), f) != text.size() || fclose(f) != 0) abort();
}

std::string xml_escaped(const std::string& t) {
  std::string o;
  for (char c : t) {
    if (c == '&') o += "&amp;";
    else if (c == '<') o += "&lt;";
    else if (c == '>') o += "&gt;";
    else o += c;
  }
  return o;
}

uint64_t disk_bytes(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return 0;
  if (!S_ISDIR(st.st_mode)) return (uint64_t)st.st_size;
  uint64_t n = 0;
  if (DIR* d = opendir(path.c_str())) {
    while (dirent* e = readdir(d))
      if (strcmp(e->d_name, ".") && strcmp(e->d_name, "..")) n += disk_bytes(path + "/" + e->d_name);
    closedir(d);
  }
  return n;
}

bool g_corpus_made = false;

const corpus& data() {
  static corpus c = [] {
    g_corpus_made = true;
    corpus c;
    std::string pages = bench_cache::get("manpages_ascii_v1_" + std::to_string(kPages), render_pages);
    if (pages.empty()) abort();
    char t[] = "/tmp/rvqb_manpage_bench_XXXXXX";
    if (!mkdtemp(t)) abort();
    c.dir = t;
    mkdir((c.dir + "/docs").c_str(), 0700);
    for (size_t at = 0; at < pages.size();) {
      size_t name_end = pages.find('\0', at), text_end = pages.find('\0', name_end + 1);
      if (name_end == std::string::npos || text_end == std::string::npos) break;
      std::string name = pages.substr(at, name_end - at), text = pages.substr(name_end + 1, text_end - name_end - 1);
      at = text_end + 1;
      std::string path = c.dir + "/docs/" + name + ".xml";
      write_all(path, "<xml><body>" + xml_escaped(text) + "</body></xml>\n");
      c.urls.push_back(path);
      c.words.push_back(words_of(text));
      c.bytes += text.size();
      c.list += path + "\n";
    }
    write_all(c.dir + "/docs.list", c.list);
    write_all(c.dir + "/fields", "std:body:body\n");
    // Queries from the pages themselves: a word, two words of one page, or
    // two words that follow each other in one page.
    std::mt19937 rng(176);
    while (c.queries.size() < kQueries) {
      const std::vector<std::string>& w = c.words[rng() % c.words.size()];
      if (w.size() < 20) continue;
      size_t i = rng() % (w.size() - 1), j = rng() % w.size();
      auto plain = [](const std::string& s) { return s.find('\'') == std::string::npos && s.size() > 2; };
      if (!plain(w[i]) || !plain(w[i + 1]) || !plain(w[j])) continue;
      corpus::query q;
      switch (c.queries.size() % 3) {
        case 0:
          q = {"^" + w[i] + "^", {w[i]}, false};
          break;
        case 1:
          q = {"(AND,^" + w[i] + "^,^" + w[j] + "^)", {w[i], w[j]}, false};
          break;
        default:
          q = {"^" + w[i] + " " + w[i + 1] + "^", {w[i], w[i + 1]}, true};
      }
      c.queries.push_back(q);
    }
    return c;
  }();
  return c;
}

// ---- builds

std::string build_rvqb(const corpus& c) {
  std::string prefix = c.dir + "/rvqb/man";
  std::string list = c.dir + "/docs.list", fields = c.dir + "/fields";
  if (!builder_fixture::build_and_write({{"-fields", fields}, {"-ext", "xml xml"}, {"-list", list}, {"-prefix", prefix}},
                                        prefix))
    abort();
  // The chunks a build leaves are not part of the index (the index tool removes them).
  for (int n = 0; unlink((prefix + "." + std::to_string(n) + ".cnk").c_str()) == 0; n++) {
  }
  return prefix;
}

uint64_t rvqb_disk(const std::string& prefix) {
  uint64_t n = 0;
  for (const char* s : {".idx", ".toc", ".alph", ".ctx", ".expo", ".tkzo", ".cn"}) n += disk_bytes(prefix + s);
  return n;
}

std::string build_xapian(const corpus& c) {
  std::string path = c.dir + "/xapian";
  Xapian::WritableDatabase db(path, Xapian::DB_CREATE_OR_OVERWRITE | Xapian::DB_BACKEND_GLASS);
  for (size_t d = 0; d < c.urls.size(); d++) {
    Xapian::Document doc;
    doc.set_data(c.urls[d]);
    Xapian::termpos pos = 0;
    for (const std::string& w : c.words[d]) {
      pos++;
      if (w.size() <= 240) doc.add_posting(w, pos);
    }
    db.add_document(doc);
  }
  db.commit();
  return path;
}

std::string g_rvqb_prefix, g_xapian_path;

void BM_build_rvqb(benchmark::State& state) {
  const corpus& c = data();
  for (auto _ : state) g_rvqb_prefix = build_rvqb(c);
  state.counters["disk_MiB"] = (double)rvqb_disk(g_rvqb_prefix) / (1 << 20);
  state.counters["documents"] = (double)c.urls.size();
  state.SetBytesProcessed((int64_t)(c.bytes * state.iterations()));
}

void BM_build_xapian(benchmark::State& state) {
  const corpus& c = data();
  for (auto _ : state) g_xapian_path = build_xapian(c);
  state.counters["disk_MiB"] = (double)disk_bytes(g_xapian_path) / (1 << 20);
  state.counters["documents"] = (double)c.urls.size();
  state.SetBytesProcessed((int64_t)(c.bytes * state.iterations()));
}

// ---- servers on loopback

using loopback::connect_to;
using loopback::free_port;
using loopback::process;

// Per query, the hits the full list gave on each side.
std::vector<int64_t> g_full_rvqb(kQueries, -1), g_full_xapian(kQueries, -1);

std::string request(const corpus::query& q, bool full) {
  return std::string("BSEARCH FROM=0 TO=") + (full ? "99999" : "9") +
         " FROMDATE=0 TODATE=99999999 SORT=" + (full ? "24" : "2") + " BLNDISP=0 QUERY={" + q.bsearch + "} ENDRQ\n";
}

// Where a reply is read into: a few bytes carried over from the last read
// (so that a hit's start split between two reads is still seen), then the
// next read.
struct reply_buffer {
  static constexpr size_t carry_room = 8;
  std::vector<char> bytes = std::vector<char>(carry_room + (1 << 20));
};

// Sends the request and reads its reply to its "OK" line; the hits it lists
// (its lines that start "url="), counted as the reply arrives, so that
// counting overlaps the server's sending, as a client that decodes a reply
// while it streams in would.
int64_t ask(int s, const std::string& req, reply_buffer& rb) {
  if (send(s, req.data(), req.size(), MSG_NOSIGNAL) != (ssize_t)req.size()) return -1;
  char* buf = rb.bytes.data();
  size_t room = rb.bytes.size() - reply_buffer::carry_room;
  // The reply starts a line: a line feed in front of it stands for that.
  buf[0] = '\n';
  size_t carried = 1;
  int64_t hits = 0;
  for (;;) {
    ssize_t n = recv(s, buf + carried, room, 0);
    if (n <= 0) return -1;
    size_t have = carried + (size_t)n;
    for (const char* at = buf; (at = (const char*)memmem(at, (size_t)(buf + have - at), "\nurl=", 5)) != nullptr;
         at++)
      hits++;
    // A reply ends with its "OK" line.
    if (have >= 4 && memcmp(buf + have - 4, "\nOK\n", 4) == 0) return hits;
    // The last four bytes go first: neither "\nurl=" nor the end can start further back.
    carried = std::min<size_t>(4, have);
    memmove(buf, buf + have - carried, carried);
  }
}

void run_rvqb(benchmark::State& state, bool full) {
  if (g_rvqb_prefix.empty()) g_rvqb_prefix = build_rvqb(data());
  const corpus& c = data();
  process server({RVQB_TOOL_PATH, "serve", "-port", "0", "-prefix", g_rvqb_prefix}, true);
  int s = connect_to(server.port);
  reply_buffer buf;
  int64_t hits = 0;
  for (auto _ : state) {
    for (uint32_t q = 0; q < kQueries; q++) {
      int64_t n = ask(s, request(c.queries[q], full), buf);
      if (n < 0) {
        state.SkipWithError("no reply");
        break;
      }
      hits += n;
      if (full) g_full_rvqb[q] = n;
    }
  }
  close(s);
  state.counters["hits"] = (double)hits;
  state.counters["queries_per_s"] = benchmark::Counter((double)kQueries * state.iterations(), benchmark::Counter::kIsRate);
}

Xapian::Query xapian_query(const corpus::query& q) {
  if (q.terms.size() == 1) return Xapian::Query(q.terms[0]);
  return Xapian::Query(q.phrase ? Xapian::Query::OP_PHRASE : Xapian::Query::OP_AND, q.terms.begin(), q.terms.end());
}

void run_xapian(benchmark::State& state, bool full) {
  if (g_xapian_path.empty()) g_xapian_path = build_xapian(data());
  const corpus& c = data();
  int port = free_port();
  process server({"/usr/bin/xapian-tcpsrv", "--quiet", "--interface", "127.0.0.1", "--port", std::to_string(port),
                  g_xapian_path},
                 false, port);
  Xapian::Database db = Xapian::Remote::open("127.0.0.1", (unsigned)port);
  Xapian::Enquire e(db);
  if (full) e.set_weighting_scheme(Xapian::BoolWeight());
  int64_t hits = 0;
  for (auto _ : state) {
    for (uint32_t q = 0; q < kQueries; q++) {
      e.set_query(xapian_query(c.queries[q]));
      Xapian::MSet m = e.get_mset(0, full ? db.get_doccount() : 10);
      int64_t n = 0;
      for (Xapian::MSetIterator i = m.begin(); i != m.end(); ++i) n += *i > 0;
      hits += n;
      if (full) g_full_xapian[q] = n;
    }
  }
  state.counters["hits"] = (double)hits;
  state.counters["queries_per_s"] = benchmark::Counter((double)kQueries * state.iterations(), benchmark::Counter::kIsRate);
}

void BM_top10_rvqb(benchmark::State& state) { run_rvqb(state, false); }
void BM_top10_xapian(benchmark::State& state) { run_xapian(state, false); }
void BM_full_rvqb(benchmark::State& state) { run_rvqb(state, true); }
void BM_full_xapian(benchmark::State& state) {
  run_xapian(state, true);
  // The equality check: both full lists of every query hold as many hits.
  uint32_t differ = 0;
  for (uint32_t q = 0; q < kQueries; q++) differ += g_full_rvqb[q] != g_full_xapian[q];
  state.counters["queries_differing"] = differ;
  if (differ) {
    for (uint32_t q = 0; q < kQueries && differ; q++)
      if (g_full_rvqb[q] != g_full_xapian[q])
        fprintf(stderr, "%s: rvqb %lld, Xapian %lld\n", data().queries[q].bsearch.c_str(), (long long)g_full_rvqb[q],
                (long long)g_full_xapian[q]);
    state.SkipWithError("the full lists differ");
  }
}

BENCHMARK(BM_build_rvqb)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_build_xapian)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_top10_rvqb)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_top10_xapian)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_full_rvqb)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_full_xapian)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  signal(SIGPIPE, SIG_IGN);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // The documents and both indexes go once the benchmarks are done.
  if (g_corpus_made) (void)!system(("rm -rf '" + data().dir + "'").c_str());
  return 0;
}
