// Concept search (CSEARCH) latency over 50,000 generated documents indexed at
// context level 3, one warm thread, beside Xapian over an in-memory database
// of the same documents and word positions.
//
// Each document is four sentences of ten words (a skewed choice over 4,000
// made-up words); a sentence carries a PERSON_-annotated name and a
// CITY_-annotated city, each with probability 0.6. The index is built once
// through the index builder from the documents' qqx lines and kept under
// RVQB_BENCH_CACHE (else in a temporary directory removed at exit).
//
// The 500 requests ask for Q, one word (even requests) or two (odd ones)
// taken from a sentence that holds both concepts, with
// CONCEPT_SET="PERSON_,CITY_"; the one-word ones mostly reach the concept
// search's bound of 1,000 scanned documents:
//   ours:    the request line parsed and prepared by the protocol handler's
//            run-one operation, then executed and gathered, as a server does;
//   Xapian:  get_mset(0, 1000) (unweighted; the concept search scans at most
//            1,000 documents) of OP_AND(Q, OP_NEAR(PERSON_, CITY_, 20)), the
//            concept terms posted at their names' positions;
//   Xapian, Q only: the same with OP_AND of Q's words alone.
// Each iteration runs the 500 requests; items are requests, so the time per
// item is the time per request. Before timing, a sample of requests is
// checked on both sides to find something: the engine's run once with its
// context trace on (the contexts it scanned) and once with all concept sets
// collected (the annotations it met); Xapian's count their candidates.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>
#include <xapian.h>

#include <random>
#include <string>
#include <vector>

#include "bench_cache.h"
#include "search/index/load/qix_load.h"
#include "search/serve/protocol/protocol_handler.h"
#include "search/index/core/qix.h"
#include "search/index/core/qix_loader.h"
#include "search/index/builder/qix_build_run.h"
#include "search/index/builder/qix_builder.h"
#include "search/exec/engine/qix_request.h"
#include "search/index/context/query_context.h"
#include "search/exec/question_search/question_query.h"
#include "search/exec/engine/request_execution.h"
#include "search/exec/engine/search_result.h"
#include "search/rank/result_set/result_set.h"
#include "containers/string_map/string_map.h"
#include "search/qa/records/annotations.h"
#include "search/qa/records/qa_context.h"
#include "base/dstrings/d_strings.h"

namespace {

constexpr uint32_t DOCS = 50000, SENTENCES = 4, WORDS = 10, VOCABULARY = 4000, NAMES = 256, REQUESTS = 500,
                   SAMPLE = 20, CANDIDATES = 1000, WINDOW = 20;

const char* const SYLLABLES[16] = {"ba", "de", "fi", "go", "ku", "la", "me", "ni",
                                   "po", "ru", "sa", "te", "vi", "wo", "xu", "ze"};

// Letters only, so that every tokenizer keeps a word whole.
std::string word(uint32_t w) {
  return std::string(SYLLABLES[w >> 8 & 15]) + SYLLABLES[w >> 4 & 15] + SYLLABLES[w & 15];
}
std::string person(uint32_t n) { return "jo" + word(n); }
std::string city(uint32_t n) { return "qua" + word(n); }

// One sentence: its words in order, and where its name and city stand
// (NONE when it has none).
constexpr uint32_t NONE = 100000000;
struct sentence {
  std::vector<std::string> words;
  uint32_t person_at = NONE, city_at = NONE;
};

struct corpus {
  std::vector<std::vector<sentence>> docs;
  std::vector<std::vector<std::string>> questions;  // Q's words
};

const corpus& data() {
  static corpus c = [] {
    corpus c;
    std::mt19937 rng(160);
    auto uniform = [&rng] { return std::uniform_real_distribution<double>(0, 1)(rng); };
    c.docs.resize(DOCS);
    for (std::vector<sentence>& doc : c.docs) {
      doc.resize(SENTENCES);
      for (sentence& s : doc) {
        for (uint32_t i = 0; i < WORDS; i++) {
          double u = uniform();
          s.words.push_back(word((uint32_t)(VOCABULARY * u * u)));
        }
        if (uniform() < 0.6) {
          s.person_at = rng() % (uint32_t)(s.words.size() + 1);
          s.words.insert(s.words.begin() + s.person_at, person(rng() % NAMES));
        }
        if (uniform() < 0.6) {
          uint32_t at = rng() % (uint32_t)(s.words.size() + 1);
          if (s.person_at != NONE && at <= s.person_at) s.person_at++;
          s.city_at = at;
          s.words.insert(s.words.begin() + at, city(rng() % NAMES));
        }
      }
    }
    while (c.questions.size() < REQUESTS) {
      const sentence& s = c.docs[rng() % DOCS][rng() % SENTENCES];
      if (s.person_at == NONE || s.city_at == NONE) continue;
      std::vector<std::string> plain;
      for (uint32_t i = 0; i < s.words.size(); i++)
        if (i != s.person_at && i != s.city_at) plain.push_back(s.words[i]);
      const std::string& a = plain[rng() % plain.size()];
      const std::string& b = plain[rng() % plain.size()];
      if (c.questions.size() % 2 == 0)
        c.questions.push_back({a});
      else if (a != b)
        c.questions.push_back({a, b});
    }
    return c;
  }();
  return c;
}

// A document as the qqx output the builder reads: one sentence a line, an
// annotation as SKIP1/<CONCEPT>/<word>.
std::string qqx_text(const std::vector<sentence>& doc) {
  std::string text;
  for (const sentence& s : doc) {
    for (uint32_t i = 0; i < s.words.size(); i++) {
      if (i) text += '/';
      if (i == s.person_at) text += "SKIP1/PERSON_/";
      if (i == s.city_at) text += "SKIP1/CITY_/";
      text += s.words[i];
    }
    text += '\n';
  }
  return text;
}

bool write_file(const std::string& path, const std::string& bytes) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return fclose(f) == 0 && ok;
}

void remove_tree(const std::string& dir) {
  std::string command = "rm -rf '" + dir + "'";
  (void)!system(command.c_str());
}

std::string temporary_dir;
void remove_temporary_dir() {
  if (!temporary_dir.empty()) remove_tree(temporary_dir);
}

// The index's directory: a cache entry when RVQB_BENCH_CACHE is set (its key
// names the corpus' sizes and seed), else a temporary directory.
std::string index_dir() {
  std::string dir = bench_cache::path_of("concept_search.level3.d50000.s4.w10.v4000.seed160");
  if (!dir.empty()) {
    mkdir(dir.c_str(), 0700);
    return dir;
  }
  char t[] = "/tmp/rvqb_concept_bench_XXXXXX";
  if (!mkdtemp(t)) return "";
  temporary_dir = t;
  atexit(remove_temporary_dir);
  return temporary_dir;
}

// Builds the level-3 index of the corpus at prefix from document files under
// dir/docs (removed after); 1 when its files were written. The builder's
// progress lines are sent to /dev/null.
int32_t build_index(const std::string& dir, const std::string& prefix) {
  const corpus& k = data();
  std::string docs = dir + "/docs";
  mkdir(docs.c_str(), 0700);
  std::string list;
  for (uint32_t d = 0; d < DOCS; d++) {
    std::string path = docs + "/d" + std::to_string(d) + ".txt";
    if (!write_file(path, qqx_text(k.docs[d]))) return 0;
    list += path + "\n";
  }
  std::string fields = dir + "/fields", list_path = dir + "/docs.list";
  if (!write_file(fields, "std:body:body\n") || !write_file(list_path, list)) return 0;
  string_map* m = new_string_map();
  const char* options[][2] = {{"-fields", fields.c_str()}, {"-ext", "txt txt"}, {"-list", list_path.c_str()},
                              {"-prefix", prefix.c_str()}, {"-ctx", "3"},         {"-qqx", "-"}};
  for (auto& o : options) set_value_string_map(m, o[0], o[1]);
  fflush(stdout);
  int saved = dup(1), null = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (null >= 0) dup2(null, 1);
  qix_builder* b = new_qix_builder(nullptr, m);
  release_string_map(m, 0);
  int32_t done = 0;
  if (b) {
    qix* x = build_index_from_builder_qix(b, nullptr);
    done = x ? write_index_file_qix(prefix.c_str(), x) : 0;
    rm_qix(x, 0);
    free_qix_builder(b, 0);
  }
  fflush(stdout);
  if (saved >= 0) dup2(saved, 1), close(saved);
  if (null >= 0) close(null);
  remove_tree(docs);
  return done;
}

// ---- the engine's side

struct engine {
  qix* index = nullptr;
  qix_query_context* context = nullptr;
  qix_protocol_holder* holder = nullptr;
  qix_protocol_handler* handler = nullptr;
  qix_request* request = nullptr;
  qix_search_result* result = nullptr;
};

engine& ours() {
  static engine e = [] {
    engine e;
    std::string dir = index_dir();
    if (dir.empty()) return e;
    std::string prefix = dir + "/qa", done = dir + "/done";
    if (access(done.c_str(), F_OK) != 0) {
      if (!build_index(dir, prefix)) return e;
      write_file(done, "1\n");
    }
    loader_qix* l = new_loader_qix();
    if (!l) return e;
    set_prefix_loader_qix(l, prefix.c_str());
    e.index = load_single_from_loader_qix(l, nullptr, nullptr);
    free_loader_qix(l, 0);
    e.context = new_query_context_qix();
    e.handler = new_protocol_handler_qix();
    e.holder = new_protocol_holder_qix();
    e.request = new_qix_request();
    e.result = new_qix_search_result();
    if (!e.context || !e.handler || !e.holder || !e.request || !e.result) e.index = nullptr;
    if (!e.index) return e;
    e.context->current = e.index;
    e.holder->handler = e.handler;
    e.holder->index = e.index;
    return e;
  }();
  return e;
}

std::string csearch_line(const std::vector<std::string>& q, const char* sets) {
  std::string words;
  for (const std::string& w : q) words += (words.empty() ? "" : " ") + w;
  return "CSEARCH BQUERY={" + words + "} CONCEPT_SET=\"" + sets + "\" ENDRQ";
}

// One request through the serving path: parsed and prepared, executed,
// gathered. 1 when it was searched.
uint32_t run_request(engine& e, const std::string& line) {
  if (!run_one_protocol_handler_qix(e.request, e.handler, nullptr, e.context, nullptr, line.c_str(), e.index))
    return 0;
  execute_request_qix(e.result, e.request, e.index, nullptr, e.holder, e.context);
  gather_results_qix(e.result, e.request, e.index, e.holder, e.context);
  return e.result->state == 1;
}

void BM_csearch_ours(benchmark::State& state) {
  engine& e = ours();
  if (!e.index) {
    state.SkipWithError("the level-3 index could not be built or loaded");
    return;
  }
  const corpus& k = data();
  // The sample: the trace lists every context scanned, and with every
  // concept set collected the annotations met show that they were read.
  string_list_holder* traces = get_string_list_qix_query_context(e.context);
  uint64_t annotations = 0, contexts = 0;
  uint32_t searched = 0;
  set_qa_trace_flag_qix_query_context(e.context, 1);
  for (uint32_t i = 0; i < SAMPLE; i++) {
    searched += run_request(e, csearch_line(k.questions[i], "PERSON_,CITY_"));
    contexts += traces ? traces->count : 0;
    if (traces) clear_d_strings(traces->list), traces->count = 0;
  }
  set_qa_trace_flag_qix_query_context(e.context, 0);
  for (uint32_t i = 0; i < SAMPLE; i++) {
    searched += run_request(e, csearch_line(k.questions[i], "__default"));
    annotation_state* a = e.request->question->answers->annotations;
    annotations += a ? a->sequence_count : 0;
  }
  if (searched != 2 * SAMPLE || !contexts || !annotations) {
    state.SkipWithError("the sample requests found no annotated candidates");
    return;
  }
  uint64_t failed = 0;
  for (auto _ : state) {
    for (const auto& q : k.questions) failed += !run_request(e, csearch_line(q, "PERSON_,CITY_"));
  }
  state.SetItemsProcessed((int64_t)state.iterations() * REQUESTS);
  state.counters["sample_contexts"] = (double)contexts;
  state.counters["sample_annotations"] = (double)annotations;
  state.counters["failed"] = (double)failed;
}

// ---- Xapian's side

Xapian::Database& theirs() {
  static Xapian::WritableDatabase db = [] {
    Xapian::WritableDatabase w(std::string(), Xapian::DB_BACKEND_INMEMORY);
    for (const std::vector<sentence>& doc : data().docs) {
      Xapian::Document x;
      Xapian::termpos pos = 1;
      for (const sentence& s : doc) {
        for (uint32_t i = 0; i < s.words.size(); i++, pos++) {
          x.add_posting(s.words[i], pos);
          if (i == s.person_at) x.add_posting("PERSON_", pos);
          if (i == s.city_at) x.add_posting("CITY_", pos);
        }
      }
      w.add_document(x);
    }
    w.commit();
    return w;
  }();
  return db;
}

Xapian::Query candidate_query(const std::vector<std::string>& q, bool with_concepts) {
  Xapian::Query words(Xapian::Query::OP_AND, q.begin(), q.end());
  if (!with_concepts) return words;
  std::vector<Xapian::Query> concepts = {Xapian::Query("PERSON_"), Xapian::Query("CITY_")};
  return Xapian::Query(Xapian::Query::OP_AND, words,
                       Xapian::Query(Xapian::Query::OP_NEAR, concepts.begin(), concepts.end(), WINDOW));
}

void run_xapian(benchmark::State& state, bool with_concepts) {
  Xapian::Database& db = theirs();
  const corpus& k = data();
  Xapian::Enquire enquire(db);
  enquire.set_weighting_scheme(Xapian::BoolWeight());
  uint64_t sample_hits = 0;
  for (uint32_t i = 0; i < SAMPLE; i++) {
    enquire.set_query(candidate_query(k.questions[i], with_concepts));
    sample_hits += enquire.get_mset(0, CANDIDATES).size();
  }
  if (!sample_hits) {
    state.SkipWithError("the sample queries found no candidates");
    return;
  }
  uint64_t hits = 0;
  for (auto _ : state) {
    hits = 0;
    for (const auto& q : k.questions) {
      enquire.set_query(candidate_query(q, with_concepts));
      hits += enquire.get_mset(0, CANDIDATES).size();
    }
  }
  state.SetItemsProcessed((int64_t)state.iterations() * REQUESTS);
  state.counters["hits"] = (double)hits;
  state.counters["sample_hits"] = (double)sample_hits;
}

void BM_csearch_xapian(benchmark::State& state) { run_xapian(state, true); }
void BM_csearch_xapian_q_only(benchmark::State& state) { run_xapian(state, false); }

}  // namespace

BENCHMARK(BM_csearch_ours)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_csearch_xapian)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_csearch_xapian_q_only)->Iterations(3)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
