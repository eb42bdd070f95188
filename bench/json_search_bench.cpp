// JSON search: hits written and requests read, beside nlohmann-json's dump
// and parse of the same objects; the top 10 hits of 1,000 phrase queries
// highlighted, beside SQLite FTS5's highlight() over the same documents.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "search/query/json/json_search.h"
#include "search/index/load/qix_load.h"
#include "search/index/core/qix.h"
#include "search/index/core/qix_mmap.h"
#include "search/index/builder/qix_build_run.h"
#include "search/index/builder/qix_builder.h"
#include "containers/string_map/string_map.h"
#include "tokenizers/loader/tokenizer_o_2.h"
#include "base/dstring/d_string.h"
#include "tokenizers/tokenizer_o/tokenizer_ops.h"
#include "unicode/u_tokenizer_o/tokenizer_o.h"

namespace {

constexpr int HITS = 100000;
constexpr int REQUESTS = 10000;

std::string field_value(int n) { return "value of field " + std::to_string(n) + " with \"quotes\" and more text"; }

std::vector<json_hit*> make_hits() {
  std::vector<json_hit*> hits;
  for (int n = 0; n < HITS; n++) {
    json_hit* h = new_json_hit();
    set_id_json_hit(h, ("http://example.org/doc/" + std::to_string(n)).c_str());
    // Multiples of 0.25 are exact in binary, so hit 3 has 0.75 with no rounding digits to print.
    set_relevance_json_hit(h, n * 0.25);
    set_field_json_hit(h, "title", field_value(n).c_str());
    set_field_json_hit(h, "author", "someone");
    set_highlight_json_hit(h, "body", ("the <em>new</em> york " + std::to_string(n)).c_str());
    hits.push_back(h);
  }
  return hits;
}

// Holds the same values as make_hits. ordered_json keeps keys in insertion order, so a dump has
// id, relevance, fields and highlight in that order instead of sorted by name.
std::vector<nlohmann::ordered_json> make_peer_hits() {
  std::vector<nlohmann::ordered_json> hits;
  for (int n = 0; n < HITS; n++) {
    nlohmann::ordered_json h;
    h["id"] = "http://example.org/doc/" + std::to_string(n);
    h["relevance"] = n * 0.25;
    h["fields"]["title"] = field_value(n);
    h["fields"]["author"] = "someone";
    h["highlight"]["body"] = "the <em>new</em> york " + std::to_string(n);
    hits.push_back(std::move(h));
  }
  return hits;
}

// Index, start and the query number vary between the texts: request 60 has idx4, start 10 and the
// query new york 60.
std::vector<std::string> make_requests() {
  std::vector<std::string> texts;
  for (int n = 0; n < REQUESTS; n++)
    texts.push_back("{\"index\":\"/data/idx" + std::to_string(n % 7) + "\",\"start\":" + std::to_string(n % 50) +
                    ",\"size\":10,\"query\":{\"andquery\":[{\"simplequery\":{\"query\":\"new york " +
                    std::to_string(n) +
                    "\",\"operator\":\"or\",\"proximity\":0,\"fields\":[\"title\",\"body\"]}},{\"rangefilter\":"
                    "{\"type\":\"int\",\"field\":\"year\",\"gte\":\"1990\"}}]},\"output\":{\"fields\":[\"title\","
                    "\"author\"],\"highlight\":{\"fields\":[\"body\"],\"tag\":\"em\"}}}");
  return texts;
}

void BM_write_json_hit(benchmark::State& state) {
  std::vector<json_hit*> hits = make_hits();
  d_string* out = new_d_string(256);
  uint64_t bytes = 0;
  // bytes sums over all iterations, so it is passed on below without multiplying, unlike the item
  // count.
  for (auto _ : state)
    for (json_hit* h : hits) {
      write_json_hit(h, out);
      bytes += out->len;
    }
  state.SetItemsProcessed(state.iterations() * HITS);
  state.SetBytesProcessed((int64_t)bytes);
  for (json_hit* h : hits) free_json_hit(h);
  free_d_string(out);
}
BENCHMARK(BM_write_json_hit)->Iterations(3);

void BM_nlohmann_dump(benchmark::State& state) {
  std::vector<nlohmann::ordered_json> hits = make_peer_hits();
  uint64_t bytes = 0;
  for (auto _ : state)
    for (const auto& h : hits) {
      std::string s = h.dump();
      bytes += s.size();
      benchmark::DoNotOptimize(s);
    }
  state.SetItemsProcessed(state.iterations() * HITS);
  state.SetBytesProcessed((int64_t)bytes);
}
BENCHMARK(BM_nlohmann_dump)->Iterations(3);

void BM_read_json_search_request(benchmark::State& state) {
  std::vector<std::string> texts = make_requests();
  d_string* work = new_d_string(1024);
  for (auto _ : state)
    for (const std::string& t : texts) {
      // Reading and freeing are both timed, as the peer's destructor runs inside its loop too;
      // work is reused across requests.
      json_search_request* r = read_json_search_request(t.c_str(), work);
      benchmark::DoNotOptimize(r);
      free_json_search_request(r);
    }
  state.SetItemsProcessed(state.iterations() * REQUESTS);
  free_d_string(work);
}
BENCHMARK(BM_read_json_search_request)->Iterations(10);

void BM_nlohmann_parse(benchmark::State& state) {
  std::vector<std::string> texts = make_requests();
  for (auto _ : state)
    for (const std::string& t : texts) {
      nlohmann::ordered_json j = nlohmann::ordered_json::parse(t);
      benchmark::DoNotOptimize(j);
    }
  state.SetItemsProcessed(state.iterations() * REQUESTS);
}
BENCHMARK(BM_nlohmann_parse)->Iterations(10);

// ---- highlighting

constexpr int DOCS = 2000;
constexpr int QUERIES = 1000;

std::string word(uint32_t n) { return "w" + std::to_string(n); }

// Builds a document set and its index on disk once; the bodies and phrases stay in memory to feed
// the FTS5 side with the same data. The directory has to outlive the searches, which load the
// index from prefix for each request.
struct corpus {
  std::string dir, prefix;
  std::vector<std::string> bodies;
  std::vector<std::pair<std::string, std::string>> phrases;
  corpus() {
    char t[] = "/tmp/json_search_bench.XXXXXX";
    dir = mkdtemp(t);
    prefix = dir + "/idx";
    uint32_t seed = 11;
    // A linear congruential step with a fixed seed, so each run gets the same documents. Unsigned
    // overflow wraps by definition, and the shift takes the upper 16 bits, which vary better than
    // the low ones.
    auto next = [&seed]() { return (seed = seed * 1103515245u + 12345u) >> 16; };
    std::string list;
    for (int n = 0; n < DOCS; n++) {
      std::string body;
      for (int i = 0; i < 60; i++) body += (i ? " " : "") + word(next() % 300);
      bodies.push_back(body);
      std::string path = dir + "/d" + std::to_string(n) + ".xml";
      FILE* f = fopen(path.c_str(), "wb");
      fprintf(f, "<d><u>u%d</u><body>%s</body></d>", n, body.c_str());
      fclose(f);
      list += path + "\n";
    }
    for (int q = 0; q < QUERIES; q++) {
      // The pairs are drawn at random: 2,000 bodies have 118,000 adjacent word pairs over 90,000
      // possible ones, so a phrase is found about 1.3 times on average and some queries give no
      // hits.
      uint32_t a = next() % 300, b = next() % 300;
      phrases.push_back({word(a), word(b)});
    }
    write(dir + "/docs.list", list);
    write(dir + "/fields", "std:body:body\nurl:u\ninfo:body\n");
    string_map* m = new_string_map();
    std::string fields = dir + "/fields", list_path = dir + "/docs.list";
    set_value_string_map(m, "-fields", fields.c_str());
    set_value_string_map(m, "-ext", "xml xml");
    set_value_string_map(m, "-list", list_path.c_str());
    set_value_string_map(m, "-prefix", prefix.c_str());
    qix_builder* b = new_qix_builder(nullptr, m);
    release_string_map(m, 0);
    // Tokens are runs of anything but space, tab and newline. The bodies hold just letters, digits
    // and spaces, so FTS5's default tokenizer cuts them at the same places.
    tokenizer_o* tk = new_charset_from_str_tokenizer_o("[^ \t\n]");
    set_tokenizer_qix_builder(b, tk);
    tk->free(tk, 0);
    qix* x = build_index_from_builder_qix(b, nullptr);
    // The files are written from x, so rm_qix comes after them; make_serialized_alph_qix is given
    // the prefix alone and works from what is on disk, so it comes last.
    write_index_file_qix(prefix.c_str(), x);
    create_mmapfile_qix(x, (prefix + ".sidx").c_str(), nullptr);
    save_tokenizer_o((prefix + ".tkzo").c_str(), x->tokenizer);
    rm_qix(x, 0);
    free_qix_builder(b, 0);
    make_serialized_alph_qix(prefix.c_str());
  }
  ~corpus() { system(("rm -rf '" + dir + "'").c_str()); }
  static void write(const std::string& path, const std::string& text) {
    FILE* f = fopen(path.c_str(), "wb");
    fwrite(text.data(), 1, text.size(), f);
    fclose(f);
  }
};

corpus& shared_corpus() {
  // Built by whichever benchmark asks first; its destructor removes the directory at normal
  // process exit.
  static corpus c;
  return c;
}

// The in-memory FTS5 table of the corpus and its top-10 highlight statement.
struct fts5_side {
  sqlite3* db = nullptr;
  sqlite3_stmt* q = nullptr;
  explicit fts5_side(const corpus& c) {
    sqlite3_open(":memory:", &db);
    sqlite3_exec(db, "CREATE VIRTUAL TABLE d USING fts5(body)", nullptr, nullptr, nullptr);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO d(body) VALUES (?)", -1, &insert, nullptr);
    for (const std::string& b : c.bodies) {
      // With SQLITE_STATIC the body is not copied, which holds because c.bodies outlives the step
      // that reads it.
      sqlite3_bind_text(insert, 1, b.c_str(), -1, SQLITE_STATIC);
      sqlite3_step(insert);
      sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    // ORDER BY rowid gives the matches in insertion order, the counterpart of the ascending
    // document numbers that next_hit_json_search is walked through, so the first ten can be
    // compared one to one.
    sqlite3_prepare_v2(db, "SELECT highlight(d, 0, '<em>', '</em>') FROM d WHERE d MATCH ? ORDER BY rowid LIMIT 10",
                       -1, &q, nullptr);
  }
  ~fts5_side() {
    // The statement goes first: sqlite3_close refuses while a prepared statement is open.
    sqlite3_finalize(q);
    sqlite3_close(db);
  }
  void bind(const std::pair<std::string, std::string>& phrase) {
    // Double quotes make FTS5 read the two words as a phrase. SQLITE_TRANSIENT has SQLite copy the
    // text, since match ends with this call. The statement must have been reset before, which the
    // callers do after their last step.
    std::string match = "\"" + phrase.first + " " + phrase.second + "\"";
    sqlite3_bind_text(q, 1, match.c_str(), -1, SQLITE_TRANSIENT);
  }
};

std::vector<json_search_request*> make_highlight_requests(const corpus& c, d_string* work) {
  std::vector<json_search_request*> requests;
  for (auto& [a, b] : c.phrases) {
    // After JSON decoding, the query for w1 and w2 is " w1 w2 ", quotes and inner spaces included.
    // No size is given, so callers stop at ten hits themselves. The caller also frees the
    // requests.
    std::string text = "{\"index\":\"" + c.prefix + "\",\"query\":{\"simplequery\":{\"query\":\"\\\" " + a +
                       " " + b + " \\\"\",\"fields\":[\"body\"]}},\"output\":{\"highlight\":{\"fields\":[\"body\"]}}}";
    requests.push_back(read_json_search_request(text.c_str(), work));
  }
  return requests;
}

// Whether every query gives the same top 10 documents with the same
// highlighted body on both sides.
bool same_highlights(const corpus& c) {
  fts5_side peer(c);
  json_search_context* ctx = new_json_search_context();
  d_string* work = new_d_string(256);
  d_string* name = new_d_string(16);
  d_string* value = new_d_string(256);
  std::vector<json_search_request*> requests = make_highlight_requests(c, work);
  bool same = true;
  for (size_t n = 0; n < requests.size() && same; n++) {
    std::vector<std::string> ours, theirs;
    // A failed run leaves ours empty, which passes only if FTS5 finds nothing either.
    if (run_json_search(requests[n], ctx) == 0)
      for (int32_t d = next_hit_json_search(ctx, 0); d != -1 && ours.size() < 10; d = next_hit_json_search(ctx, d + 1)) {
        json_hit* h = get_hit_json_search(ctx, d);
        // A missing hit or highlight goes in as an empty string, so it shows up as a difference
        // from the FTS5 row rather than being skipped.
        ours.push_back(h && get_highlight_json_hit(h, name, value, 0) ? value->buf : "");
      }
    close_index_json_search(nullptr, ctx);
    peer.bind(c.phrases[n]);
    while (sqlite3_step(peer.q) == SQLITE_ROW) theirs.push_back((const char*)sqlite3_column_text(peer.q, 0));
    sqlite3_reset(peer.q);
    // The stored field value ends with the tab that closes the field.
    for (std::string& o : ours)
      if (!o.empty() && o.back() == '\t') o.pop_back();
    same = ours == theirs;
  }
  for (json_search_request* r : requests) free_json_search_request(r);
  free_d_string(value);
  free_d_string(name);
  free_d_string(work);
  free_json_search_context(ctx);
  return same;
}

// Reads a byte of every page of each readable mapping of a file under dir
// (never past the file's end), so that the pages are mapped before the timing
// resumes.
void touch_mappings_under(const std::string& dir) {
  FILE* maps = fopen("/proc/self/maps", "r");
  if (!maps) return;
  char line[4096];
  volatile uint8_t sink = 0;
  while (fgets(line, sizeof line, maps)) {
    unsigned long start = 0, end = 0, offset = 0;
    char perms[8] = {0};
    int path_at = 0;
    // The device and inode are skipped and %n is not counted, so a complete line returns 4;
    // path_at then marks where the file name starts.
    if (sscanf(line, "%lx-%lx %7s %lx %*s %*s %n", &start, &end, perms, &offset, &path_at) < 4 || perms[0] != 'r')
      continue;
    std::string path = line + path_at;
    while (!path.empty() && (path.back() == '\n' || path.back() == ' ')) path.pop_back();
    // The added slash keeps out a sibling directory whose name merely begins with dir; anonymous
    // mappings and libraries fail this test too.
    if (path.compare(0, dir.size() + 1, dir + "/") != 0) continue;
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || (unsigned long)st.st_size <= offset) continue;
    // Pages wholly past the file's end raise SIGBUS when read, so the walk is cut at the file
    // size: a 10,000-byte file mapped from offset 4096 has 5,904 bytes left, and two pages are
    // read.
    unsigned long stop = start + ((unsigned long)st.st_size - offset);
    if (stop > end) stop = end;
    // volatile on the pointer and the sink keeps the compiler from dropping reads whose sum nobody
    // uses.
    for (unsigned long p = start; p < stop; p += 4096) sink += *(const volatile uint8_t*)p;
  }
  fclose(maps);
}

// Every query loads the index image again (run_json_search maps it per
// request). With only_hits the load and the close are left out of the time,
// the pages of the mapped index files included: the mapping faults them in
// on first touch, which is the deferred part of the load.
void highlight_json_search(benchmark::State& state, bool only_hits) {
  corpus& c = shared_corpus();
  // The comparison runs in this variant alone, ahead of its timed loop.
  if (only_hits && !same_highlights(c)) return state.SkipWithError("top 10 or highlights differ from FTS5's");
  json_search_context* ctx = new_json_search_context();
  d_string* work = new_d_string(256);
  std::vector<json_search_request*> requests = make_highlight_requests(c, work);
  uint64_t hits = 0;
  for (auto _ : state)
    for (json_search_request* r : requests) {
      // The pause covers the load and the page touching. The clock has to run again before the rc
      // test below, because continue would otherwise leave it stopped and the next PauseTiming
      // would come without its match.
      if (only_hits) state.PauseTiming();
      int32_t rc = run_json_search(r, ctx);
      if (only_hits) {
        if (rc == 0) touch_mappings_under(c.dir);
        state.ResumeTiming();
      }
      if (rc != 0) continue;
      int taken = 0;
      for (int32_t d = next_hit_json_search(ctx, 0); d != -1 && taken < 10; d = next_hit_json_search(ctx, d + 1)) {
        benchmark::DoNotOptimize(get_hit_json_search(ctx, d));
        taken++;
      }
      hits += taken;
      if (only_hits) state.PauseTiming();
      close_index_json_search(nullptr, ctx);
      if (only_hits) state.ResumeTiming();
    }
  // Divided by the iterations, this is the number of hits in one pass over the phrases, to be set
  // beside the FTS5 counter.
  state.counters["hits"] = (double)hits / (double)state.iterations();
  state.SetItemsProcessed(state.iterations() * QUERIES);
  for (json_search_request* r : requests) free_json_search_request(r);
  free_d_string(work);
  free_json_search_context(ctx);
}
void BM_highlight_json_search(benchmark::State& state) { highlight_json_search(state, false); }
void BM_highlight_json_search_hits(benchmark::State& state) { highlight_json_search(state, true); }
BENCHMARK(BM_highlight_json_search_hits)->Iterations(3);
BENCHMARK(BM_highlight_json_search)->Iterations(3);

void BM_highlight_fts5(benchmark::State& state) {
  corpus& c = shared_corpus();
  fts5_side peer(c);
  uint64_t hits = 0;
  for (auto _ : state)
    for (auto& phrase : c.phrases) {
      peer.bind(phrase);
      while (sqlite3_step(peer.q) == SQLITE_ROW) {
        benchmark::DoNotOptimize(sqlite3_column_text(peer.q, 0));
        hits++;
      }
      sqlite3_reset(peer.q);
    }
  state.counters["hits"] = (double)hits / (double)state.iterations();
  state.SetItemsProcessed(state.iterations() * QUERIES);
}
BENCHMARK(BM_highlight_fts5)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
