// Pattern dictionary scanning: 10k and 100k word bigrams of the wamerican
// list (each its own value), built with build_from_strings_fpat and converted
// to the direct formats (at_dir_13 forward, numbering tr_d143 reverse), then
// matched with match_by_type_fpat (type 0) over 100 MB of generated text cut
// into lines, beside vectorscan's literal matching (hs_compile_lit_multi,
// block mode) of the same bigrams over the same lines. Both count (end,
// pattern) occurrences; the two sets are checked equal once on the first
// megabyte. Build times go in the counters.
#include <benchmark/benchmark.h>
#include <hs/hs.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "automata/at_l13/at_l13_list.h"
#include "patterns/fpat/fpat.h"
#include "patterns/fpat/fpat_build.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstrings/d_strings.h"

namespace {

// Scans one shared text with two matchers for dictionaries of different sizes. text_data() and
// dict() build on first use and keep their results until the process ends, so the timed loops hold
// just the scanning. Both sides take the same patterns but name them differently: vectorscan
// reports the index in patterns, while the fpat matcher gives a rank that id_of_rank turns into
// that index. check_equal() runs before the timing through the same scan functions, passing an
// occurrence set that the timed calls leave null.
constexpr const char* WORD_LIST = "/usr/share/dict/american-english";
constexpr size_t TEXT_BYTES = 100u << 20;
constexpr size_t LINE_BYTES = 4096;
// Words the bigrams and the text are made of: frequent enough for matches.
constexpr size_t VOCABULARY = 3000;

// Scratch space is allocated for a compiled database, so the two belong together. One scratch is
// enough because the scans run one at a time.
struct peer {
  hs_database_t* database = nullptr;
  hs_scratch_t* scratch = nullptr;
};

struct corpus {
  std::vector<std::string> words;
  std::string text;                 // lines, each ended by '\n', then NUL
  std::vector<size_t> line_starts;  // offsets of the lines; one more at the end
};

struct dictionary {
  std::vector<std::string> patterns;
  std::vector<uint32_t> id_of_rank;  // reverse-numbering rank -> pattern index
  fpat* d = nullptr;
  peer p;
  double fpat_seconds = 0, peer_seconds = 0;
};

double seconds_since(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

corpus& text_data() {
  static corpus* c = [] {
    corpus* c = new corpus;
    FILE* f = fopen(WORD_LIST, "rb");
    char line[512];
    std::vector<std::string> all;
    while (f && fgets(line, sizeof line, f)) {
      size_t n = strcspn(line, "\r\n");
      // Keeps words of two or more letters, all a to z, which drops capitals, apostrophes and
      // accented letters.
      bool plain = n > 1;
      for (size_t i = 0; i < n; i++) plain = plain && line[i] >= 'a' && line[i] <= 'z';
      if (plain) all.emplace_back(line, n);
    }
    if (f) fclose(f);
    // The fixed seed makes repeated runs of one build use the same words and text.
    std::mt19937 random(45);
    std::shuffle(all.begin(), all.end(), random);
    all.resize(std::min(all.size(), VOCABULARY));
    c->words = all;
    std::uniform_int_distribution<size_t> pick(0, c->words.size() - 1);
    c->text.reserve(TEXT_BYTES + LINE_BYTES);
    size_t line_start = 0;
    c->line_starts.push_back(0);
    while (c->text.size() < TEXT_BYTES) {
      c->text += c->words[pick(random)];
      // The test comes after a whole word is added, so lines break between words and run slightly
      // past 4096 bytes. A bigram split over two lines is no match for either side.
      if (c->text.size() - line_start >= LINE_BYTES) {
        c->text += '\n';
        line_start = c->text.size();
        c->line_starts.push_back(line_start);
      } else {
        c->text += ' ';
      }
    }
    // Closes a last line that the size limit cut short. After this, line l ends with the newline
    // at line_starts[l + 1] - 1, which both scan functions rely on.
    if (c->line_starts.back() != c->text.size()) {
      c->text += '\n';
      c->line_starts.push_back(c->text.size());
    }
    return c;
  }();
  return *c;
}

dictionary* build(size_t count) {
  corpus& c = text_data();
  dictionary* x = new dictionary;
  std::mt19937 random((unsigned)count);
  std::uniform_int_distribution<size_t> pick(0, c.words.size() - 1);
  std::set<std::string> seen;
  while (seen.size() < count) seen.insert(c.words[pick(random)] + " " + c.words[pick(random)]);
  // The set yields distinct patterns in byte order. The index in this vector is the pattern's
  // identity in all comparisons, so its order must not change afterwards.
  x->patterns.assign(seen.begin(), seen.end());
  // The numbering reverse gives each pattern the rank of its reversal.
  std::vector<std::pair<std::string, uint32_t>> reversed;
  for (uint32_t i = 0; i < x->patterns.size(); i++)
    reversed.emplace_back(std::string(x->patterns[i].rbegin(), x->patterns[i].rend()), i);
  // With "an so" at index 0 and "be in" at index 1, the reversals are "os na" and "ni eb". Sorted,
  // "ni eb" comes first, so id_of_rank is {1, 0}: rank 0 stands for pattern 1.
  std::sort(reversed.begin(), reversed.end());
  for (auto& r : reversed) x->id_of_rank.push_back(r.second);

  set_quiet_builders(1);
  // The time covers filling the list, building and converting. The rank table above serves just
  // the comparison and stays outside.
  auto t0 = std::chrono::steady_clock::now();
  d_strings* list = new_d_strings((uint32_t)count);
  for (const std::string& s : x->patterns) append_d_strings(list, s.c_str());
  x->d = build_from_strings_fpat((uint32_t)count, list);
  convert_fsos_tr_fpat(x->d, 1);
  x->fpat_seconds = seconds_since(t0);
  free_d_strings(list, 0);

  t0 = std::chrono::steady_clock::now();
  std::vector<const char*> literals;
  std::vector<size_t> lengths;
  std::vector<unsigned> flags, ids;
  for (size_t i = 0; i < x->patterns.size(); i++) {
    // These pointers reach into patterns, so that vector must stay untouched until the compile
    // call returns.
    literals.push_back(x->patterns[i].data());
    lengths.push_back(x->patterns[i].size());
    // No flag is set, so vectorscan reports every occurrence of a literal and not just its first
    // one in a line.
    flags.push_back(0);
    ids.push_back((unsigned)i);
  }
  hs_compile_error_t* error = nullptr;
  if (hs_compile_lit_multi(literals.data(), flags.data(), ids.data(), lengths.data(), (unsigned)literals.size(),
                           HS_MODE_BLOCK, nullptr, &x->p.database, &error) != HS_SUCCESS) {
    fprintf(stderr, "vectorscan: %s\n", error ? error->message : "?");
    hs_free_compile_error(error);
  } else {
    // Scratch can be allocated only once the database exists, since its size depends on it.
    hs_alloc_scratch(x->p.database, &x->p.scratch);
  }
  x->peer_seconds = seconds_since(t0);
  return x;
}

dictionary& dict(size_t count) {
  static std::map<size_t, dictionary*> built;
  // The lookup inserts a null pointer for a new count. Because x is a reference, the assignment
  // below stores the built dictionary in the map, and both benchmarks of that count share it.
  dictionary*& x = built[count];
  if (!x) x = build(count);
  return *x;
}

typedef std::set<std::pair<uint64_t, uint32_t>> occurrence_set;

struct peer_sink {
  uint64_t count = 0;
  uint64_t base = 0;
  occurrence_set* set = nullptr;
};

int on_match(unsigned id, unsigned long long, unsigned long long to, unsigned, void* context) {
  peer_sink* s = (peer_sink*)context;
  s->count++;
  // The end offset is exclusive and relative to the line scanned. For a line starting at 4100 and
  // a match ending at 9, the stored position is 4100 + 9 - 1 = 4108, the last byte of the match in
  // the whole text.
  if (s->set) s->set->emplace(s->base + to - 1, id);
  // Returning anything but 0 would make vectorscan stop the scan at this match.
  return 0;
}

// Matches lines [0, lines) with the dictionary; the occurrences into set when given.
uint64_t scan_fpat(dictionary& x, corpus& c, size_t lines, occurrence_set* set, int_array* pos, int_array* val) {
  uint64_t total = 0;
  for (size_t l = 0; l < lines; l++) {
    size_t start = c.line_starts[l], end = c.line_starts[l + 1] - 1;
    char* line = &c.text[start];
    char saved = line[end - start];
    // The newline gives way to a NUL so that the matcher, which is passed no line length, sees one
    // line. It is put back at once because the text is shared with the peer and with later passes.
    // This is also why the corpus cannot be const or scanned by two threads at a time.
    line[end - start] = 0;
    uint32_t n = match_by_type_fpat(pos, nullptr, val, line, 100000000, x.d, 0, 0);
    line[end - start] = saved;
    total += n;
    // A null set skips this loop, so timed runs just count. Positions come in pairs, and the
    // second of each pair is the last byte of the match within the line, the same point on_match()
    // records.
    for (uint32_t k = 0; set && k < n; k++)
      set->emplace(start + (uint32_t)get_int_array(pos, 2 * k + 1), x.id_of_rank[(uint32_t)get_int_array(val, k)]);
  }
  return total;
}

uint64_t scan_peer(dictionary& x, corpus& c, size_t lines, occurrence_set* set) {
  peer_sink s;
  s.set = set;
  for (size_t l = 0; l < lines; l++) {
    size_t start = c.line_starts[l], end = c.line_starts[l + 1] - 1;
    s.base = start;
    // The length leaves out the newline, matching the cut made in scan_fpat(). The one sink
    // gathers the counts of all lines.
    hs_scan(x.p.database, &c.text[start], (unsigned)(end - start), 0, x.p.scratch, on_match, &s);
  }
  return s.count;
}

// Checks once per dictionary that both find the same occurrences on the first megabyte.
void check_equal(dictionary& x, corpus& c) {
  // Dictionaries are never freed, so an address identifies one for the whole run.
  static std::set<dictionary*> checked;
  if (checked.count(&x)) return;
  checked.insert(&x);
  // 2^20 / 4096 gives 256 lines, or fewer if the text has fewer.
  size_t lines = std::min(c.line_starts.size() - 1, (size_t)(1u << 20) / LINE_BYTES);
  occurrence_set mine, theirs;
  int_array* pos = new_int_array(1000);
  int_array* val = new_int_array(500);
  scan_fpat(x, c, lines, &mine, pos, val);
  scan_peer(x, c, lines, &theirs);
  free_array(pos);
  free_array(val);
  // The sets hold positions and pattern indices, so equal totals with different matches would
  // still be caught.
  if (mine != theirs) {
    fprintf(stderr, "fpat_bench: occurrence sets differ (%zu vs %zu)\n", mine.size(), theirs.size());
    abort();
  }
}

void BM_match_by_type_fpat(benchmark::State& state) {
  corpus& c = text_data();
  dictionary& x = dict((size_t)state.range(0));
  check_equal(x, c);
  // Both arrays are allocated once and reused for every line and iteration, which keeps their
  // allocation out of the timing.
  int_array* pos = new_int_array(1000);
  int_array* val = new_int_array(500);
  uint64_t n = 0;
  // The result is overwritten per iteration, so the counter shows the occurrences of one pass.
  for (auto _ : state) n = scan_fpat(x, c, c.line_starts.size() - 1, nullptr, pos, val);
  free_array(pos);
  free_array(val);
  state.counters["occurrences"] = (double)n;
  // Measured once, when the dictionary was first built, and not part of the benchmark's own time.
  state.counters["build_s"] = x.fpat_seconds;
  state.counters["states"] = (double)x.d->nb_fail;
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)c.text.size());
}

void BM_vectorscan(benchmark::State& state) {
  corpus& c = text_data();
  dictionary& x = dict((size_t)state.range(0));
  check_equal(x, c);
  uint64_t n = 0;
  for (auto _ : state) n = scan_peer(x, c, c.line_starts.size() - 1, nullptr);
  state.counters["occurrences"] = (double)n;
  state.counters["build_s"] = x.peer_seconds;
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)c.text.size());
}

}  // namespace

// Both registrations use the same two sizes, so each dictionary is built once, by whichever
// benchmark asks first, and then serves both.
BENCHMARK(BM_match_by_type_fpat)->Arg(10000)->Arg(100000)->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_vectorscan)->Arg(10000)->Arg(100000)->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
