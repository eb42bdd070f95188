// Ranking the hits of one index (sort_results_qix over 1,000,000 hits, keeping
// TO + 1 = 10 or 1,000) against std::partial_sort of the same key records, for
// SORT 2 (score), 3 (date) and 13 (info field text, then date); and the merge of
// 8 results of 10,000 entries (SORT 2) against std::partial_sort over their
// concatenation. Both sides build their key records inside the timed loop; the
// engine also copies the kept entries into its result, which the merge's second
// peer (BM_merge_partial_sort_copy) does too. Reported per hit.
#include <benchmark/benchmark.h>
#include <stdint.h>
#include <string.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "search/index/doc_values/qix_doc_access.h"
#include "search/index/core/qix.h"
#include "search/index/core/qix_docs.h"
#include "search/index/context/query_context.h"
#include "search/query/search_query/search_query.h"
#include "search/rank/result_set/ranking.h"
#include "search/rank/result_set/result_set.h"
#include "search/rank/boolean_search/result_list.h"
#include "memory/mem/mem.h"
#include "base/array/float_array.h"
#include "base/array/int_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"

namespace {

// Times the engine's ranking and merging against plain partial sorts over the same synthetic data.
// The corpus and the merge parts are function-local statics, built from fixed seeds on first use
// and shared by all later cases, so their cost stays outside the timed loops. Each peer rebuilds
// its keys on every pass, because the partial sort leaves them reordered. Every comparator ends in
// a unique position, which makes the peers' order total.
constexpr uint32_t N = 1000000;
constexpr uint32_t PARTS = 8, PART_ENTRIES = 10000;

// Allocates room for at least one element, so an empty vector still asks for a nonzero size. The
// copy is bytewise, so T must be trivially copyable.
template <typename T>
T* copy_array(const std::vector<T>& v) {
  T* a = (T*)alloc_mem(sizeof(T) * (v.size() ? v.size() : 1));
  memcpy(a, v.data(), sizeof(T) * v.size());
  return a;
}

// An index of N documents with a date and an info text "title=..\nprice=<word>\n",
// and a hit list over all of them in random order with random scores.
struct corpus {
  qix* index;
  qix_result_list* hits;
  corpus() {
    std::mt19937 rng(201);
    qix_docs* t = new_qix_docs();
    std::vector<uint32_t> unit_doc(N), first_unit(N), url_offsets(N), dates(N);
    std::vector<uint64_t> info_offsets(N);
    std::string urls, infos;
    const char* words[] = {"alpha", "beta", "gamma", "delta", "epsilon", "zeta", "eta", "theta"};
    for (uint32_t d = 0; d < N; d++) {
      // Every document has exactly one unit with its own number, so both mappings are the
      // identity.
      unit_doc[d] = first_unit[d] = d;
      url_offsets[d] = (uint32_t)urls.size();
      urls += "http://example.org/" + std::to_string(d);
      urls.push_back('\0');
      info_offsets[d] = infos.size();
      // Eight words times 1,000 numbers give at most 8,000 prices for 1,000,000 documents, about
      // 125 each. Sorting by this field therefore meets many equal texts and has to go on to the
      // date.
      infos += "title=document " + std::to_string(d) + "\nprice=" + words[rng() % 8] + std::to_string(rng() % 1000) +
               "\n";
      infos.push_back('\0');
      // Builds a decimal year, month and day: draws of 3, 4 and 5 give 19900101 + 30000 + 400 + 5
      // = 19930506. Days stop at 28, so the date exists in every month, and comparing the integers
      // compares the dates.
      dates[d] = 19900101 + (rng() % 35) * 10000 + (rng() % 12) * 100 + rng() % 28;
    }
    t->unit_count = t->doc_count = t->ordered_units = N;
    t->unit_doc = copy_array(unit_doc);
    t->unit_field = copy_array(std::vector<uint32_t>(N, 0));
    t->doc_first_unit = copy_array(first_unit);
    t->doc_first_bool = copy_array(std::vector<uint32_t>(N, 0));
    t->bool_ids = copy_array(std::vector<uint32_t>(1, 0));
    t->url_offsets = copy_array(url_offsets);
    t->url_text = copy_array(std::vector<char>(urls.begin(), urls.end()));
    t->url_bytes = (uint32_t)urls.size();
    t->info_offsets = copy_array(info_offsets);
    t->info_text = copy_array(std::vector<char>(infos.begin(), infos.end()));
    t->info_bytes = infos.size();
    t->dates = copy_array(dates);
    index = new_qix();
    index->docs = t;
    hits = new_qix_result_list(N, 0);
    std::vector<uint32_t> perm(N);
    for (uint32_t i = 0; i < N; i++) perm[i] = i;
    // Shuffling separates hit order from document order, so looking up dates and info fields by
    // hit jumps around the document arrays.
    std::shuffle(perm.begin(), perm.end(), rng);
    for (uint32_t h = 0; h < N; h++) {
      hits->docs[h] = perm[h];
      // Scores lie in [0, 1) on a grid of a million steps, so with a million hits some are equal
      // and the tie rule matters.
      hits->scores[h] = (float)(rng() % 1000000) / 1000000.0f;
      hits->matched[h] = rng() % 4;
    }
    hits->count = N;
  }
};

corpus& data() {
  static corpus c;
  return c;
}

// Owns the three objects one engine call needs and frees them in the destructor. It holds raw
// pointers, so a copy would free them twice; keep it as a local that outlives the timed loop.
struct request {
  qix_search_query* q = new_qix_search_query();
  qix_query_context* c = new_query_context_qix();
  qix_search_result* r = new_qix_search_result();
  request(uint32_t sort, uint32_t to) {
    q->sort = sort;
    q->to = to;
    q->ccd_disp = 0;
    // Set for every sort, though of the sorts run here only 13 ranks by a field; the peer reads
    // the same "price".
    set_d_string(q->sort_field, "price");
  }
  ~request() {
    release_qix_search_result(r);
    free_query_context_qix(c, 0);
    free_qix_search_query(q, 0);
  }
};

// Counts the hits that went in, not the entries kept, so rates for different TO values share one
// base.
void per_hit(benchmark::State& state, uint64_t n) {
  state.SetItemsProcessed((int64_t)(n * state.iterations()));
}

void BM_rank_engine(benchmark::State& state) {
  corpus& d = data();
  request req((uint32_t)state.range(0), (uint32_t)state.range(1));
  for (auto _ : state) {
    // The same result and context serve every pass, so setting them up is not timed.
    sort_results_qix(req.r, d.hits, req.q, d.index, req.c);
    benchmark::DoNotOptimize(req.r->entry_count);
  }
  per_hit(state, N);
}

// The peer: the same keys per hit (score, date, or field text and date), with the
// hit position as the last key, partially sorted to the TO + 1 best.
struct num_key {
  float score;
  uint32_t date;
  // Unique per hit, so no two keys compare equal; std::partial_sort is not stable and would
  // otherwise leave tied hits in an unspecified order.
  uint32_t pos;
};
struct text_key {
  const char* text;
  uint32_t date;
  uint32_t pos;
};

void BM_rank_partial_sort(benchmark::State& state) {
  corpus& d = data();
  uint32_t sort = (uint32_t)state.range(0);
  // TO is the last position wanted, counted from 0, so 9 keeps 10 hits. The value must not exceed
  // N, or the middle iterator would pass the end.
  uint32_t keep = (uint32_t)state.range(1) + 1;
  const uint32_t* dates = get_doc_dates_qix(d.index);
  std::vector<num_key> nums(N);
  std::vector<text_key> texts(N);
  d_string* field = new_d_string(100);
  std::string buffer;
  for (auto _ : state) {
    if (sort == 13) {
      buffer.clear();
      std::vector<uint64_t> at(N);
      for (uint32_t h = 0; h < N; h++) {
        // Appending may reallocate the buffer, so only offsets are recorded here and the next loop
        // turns them into pointers once the text is complete. If the first field is "alpha12", its
        // 7 characters and the null put the second at offset 8.
        at[h] = buffer.size();
        buffer += get_doc_info_field_qix(field, d.index, d.hits->docs[h], "price");
        buffer.push_back('\0');
      }
      for (uint32_t h = 0; h < N; h++) texts[h] = {buffer.data() + at[h], dates[d.hits->docs[h]], h};
      std::partial_sort(texts.begin(), texts.begin() + keep, texts.end(), [](const text_key& a, const text_key& b) {
        // Text ascends by bytes, not by numeric value, so "alpha12" comes before "alpha5". Equal
        // texts put the later date first, then the earlier hit.
        int c = strcmp(a.text, b.text);
        if (c) return c < 0;
        if (a.date != b.date) return a.date > b.date;
        return a.pos < b.pos;
      });
      benchmark::DoNotOptimize(texts[0].pos);
    } else {
      for (uint32_t h = 0; h < N; h++) nums[h] = {d.hits->scores[h], dates[d.hits->docs[h]], h};
      // Any sort other than 13 and 2 falls through to the date order; the cases below pass only 3.
      if (sort == 2)
        std::partial_sort(nums.begin(), nums.begin() + keep, nums.end(), [](const num_key& a, const num_key& b) {
          return a.score != b.score ? a.score > b.score : a.pos < b.pos;
        });
      else
        std::partial_sort(nums.begin(), nums.begin() + keep, nums.end(), [](const num_key& a, const num_key& b) {
          return a.date != b.date ? a.date > b.date : a.pos < b.pos;
        });
      benchmark::DoNotOptimize(nums[0].pos);
    }
  }
  free_d_string(field);
  per_hit(state, N);
}

// ---- merge: 8 ranked results of 10,000 entries

struct merge_input {
  std::vector<qix_search_result*> parts;
  merge_input() {
    std::mt19937 rng(204);
    for (uint32_t p = 0; p < PARTS; p++) {
      qix_search_result* r = new_qix_search_result();
      std::vector<float> scores(PART_ENTRIES);
      for (float& s : scores) s = (float)(rng() % 1000000) / 1000000.0f;
      // Each part must look like an already ranked result, so its scores are put in descending
      // order before they are stored.
      std::sort(scores.begin(), scores.end(), std::greater<float>());
      for (uint32_t e = 0; e < PART_ENTRIES; e++) {
        set_float_array(r->scores, e, scores[e]);
        set_int_array(r->dates, e, 20200101);
        std::string url = "http://example.org/" + std::to_string(p) + "/" + std::to_string(e);
        set_d_strings(r->urls, e, url.c_str());
        set_d_strings(r->infos, e, ("title=entry " + std::to_string(e) + "\n").c_str());
        // The text is empty, but the entry is still set, so all three string lists have an item
        // for every e.
        set_d_strings(r->concordances, e, "");
      }
      r->entry_count = PART_ENTRIES;
      r->total = PART_ENTRIES;
      r->state = 1;
      parts.push_back(r);
    }
  }
};

merge_input& merge_data() {
  static merge_input m;
  return m;
}

void BM_merge_engine(benchmark::State& state) {
  merge_input& m = merge_data();
  request req(2, (uint32_t)state.range(0));
  // Collected once before the loop, so only the merge itself is timed.
  collect_sub_results_qix(req.r, m.parts.data(), PARTS);
  for (auto _ : state) {
    merge_results_qix(req.r, req.q, nullptr, req.c);
    benchmark::DoNotOptimize(req.r->entry_count);
  }
  per_hit(state, (uint64_t)PARTS * PART_ENTRIES);
}

// Part and entry identify where a score came from; they break ties and lead back to the texts when
// the kept entries are copied.
struct merge_key {
  float score;
  uint32_t part, entry;
};

void BM_merge_partial_sort(benchmark::State& state) {
  merge_input& m = merge_data();
  uint32_t keep = (uint32_t)state.range(0) + 1;
  std::vector<merge_key> keys(PARTS * PART_ENTRIES);
  for (auto _ : state) {
    uint32_t at = 0;
    for (uint32_t p = 0; p < PARTS; p++)
      for (uint32_t e = 0; e < PART_ENTRIES; e++) keys[at++] = {m.parts[p]->scores->items[e], p, e};
    // Equal scores go to the lower part, then the lower entry: of two entries at 0.5 in parts 1
    // and 3, the one in part 1 ranks first.
    std::partial_sort(keys.begin(), keys.begin() + keep, keys.end(), [](const merge_key& a, const merge_key& b) {
      if (a.score != b.score) return a.score > b.score;
      return a.part != b.part ? a.part < b.part : a.entry < b.entry;
    });
    benchmark::DoNotOptimize(keys[0].entry);
  }
  per_hit(state, (uint64_t)PARTS * PART_ENTRIES);
}

// The same, then the kept entries copied out with their score, date and texts, as
// the engine's merged result holds them: the like-for-like figure beside the bare
// selection above.
void BM_merge_partial_sort_copy(benchmark::State& state) {
  merge_input& m = merge_data();
  uint32_t keep = (uint32_t)state.range(0) + 1;
  std::vector<merge_key> keys(PARTS * PART_ENTRIES);
  // The destinations live outside the loop, so later passes can reuse the memory the strings
  // already hold.
  std::vector<float> scores(keep);
  std::vector<int32_t> dates(keep);
  std::vector<std::string> urls(keep), infos(keep), concordances(keep);
  for (auto _ : state) {
    uint32_t at = 0;
    for (uint32_t p = 0; p < PARTS; p++)
      for (uint32_t e = 0; e < PART_ENTRIES; e++) keys[at++] = {m.parts[p]->scores->items[e], p, e};
    std::partial_sort(keys.begin(), keys.begin() + keep, keys.end(), [](const merge_key& a, const merge_key& b) {
      if (a.score != b.score) return a.score > b.score;
      return a.part != b.part ? a.part < b.part : a.entry < b.entry;
    });
    for (uint32_t r = 0; r < keep; r++) {
      // After the sort, key r names the source of rank r, so its fields are fetched from that part
      // rather than carried through the sort.
      const qix_search_result* p = m.parts[keys[r].part];
      uint32_t e = keys[r].entry;
      scores[r] = p->scores->items[e];
      dates[r] = p->dates->items[e];
      urls[r] = get_d_strings(nullptr, p->urls, e);
      infos[r] = get_d_strings(nullptr, p->infos, e);
      concordances[r] = get_d_strings(nullptr, p->concordances, e);
    }
    benchmark::DoNotOptimize(urls[0].data());
  }
  per_hit(state, (uint64_t)PARTS * PART_ENTRIES);
}

}  // namespace

// Each case runs beside its peer, so that a change in the machine's load between
// cases does not tilt a ratio.
#define RANK_CASE(sort, to)                                                              \
  BENCHMARK(BM_rank_engine)->Args({sort, to})->Unit(benchmark::kMillisecond);            \
  BENCHMARK(BM_rank_partial_sort)->Args({sort, to})->Unit(benchmark::kMillisecond);
#define MERGE_CASE(to)                                                                   \
  BENCHMARK(BM_merge_engine)->Arg(to)->Unit(benchmark::kMicrosecond);                    \
  BENCHMARK(BM_merge_partial_sort)->Arg(to)->Unit(benchmark::kMicrosecond);            \
  BENCHMARK(BM_merge_partial_sort_copy)->Arg(to)->Unit(benchmark::kMicrosecond);

// The first number reaches the benchmarks as range(0), the sort, and the second as range(1), the
// TO. So 9 and 999 keep 10 and 1,000 entries.
RANK_CASE(2, 9)
RANK_CASE(2, 999)
RANK_CASE(3, 9)
RANK_CASE(3, 999)
RANK_CASE(13, 9)
RANK_CASE(13, 999)
MERGE_CASE(9)
MERGE_CASE(999)

BENCHMARK_MAIN();
