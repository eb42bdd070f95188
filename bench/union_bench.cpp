// Building tries of the wamerican word list and uniting two of them: the
// generic path insertion and union over editable byte automata, beside
// OpenFst's vector automata (AddState/AddArc tries; Union, then RmEpsilon
// and Determinize, since OpenFst's union joins the two starts by epsilon
// arcs that determinization treats as symbols). The halves are the odd and
// even lines of the list. The builds also count the page faults each one
// takes: a build whose memory the allocator hands back from the previous one
// takes almost none, one whose pages went back to the system pays for every
// page again.
#include <benchmark/benchmark.h>
#include <fst/fstlib.h>
#include <stdio.h>
#include <sys/resource.h>

#include <string>
#include <vector>

#include "containers/alphabet/alph_o.h"
#include "automata/alph_o_fs/alp_ascii.h"
#include "automata/fsobject/fso_build.h"
#include "automata/fsobject/fso_edit.h"
#include "automata/fsobject/fso_union.h"
#include "automata/fsobject/fsobject.h"

namespace {

constexpr const char* WORD_LIST = "/usr/share/dict/american-english";

struct corpus {
  std::vector<std::vector<uint32_t>> all, odd, even;  // label paths
  alph_o* letters = nullptr;
};

corpus& words() {
  static corpus c = [] {
    corpus c;
    FILE* f = fopen(WORD_LIST, "rb");
    if (!f) return c;
    char line[256];
    for (size_t n = 0; fgets(line, sizeof line, f); n++) {
      std::vector<uint32_t> path;
      for (unsigned char* p = (unsigned char*)line; *p && *p != '\n'; p++) path.push_back(*p);
      if (path.empty()) continue;
      path.push_back(100000001);
      c.all.push_back(path);
      (n % 2 ? c.odd : c.even).push_back(path);
    }
    fclose(f);
    c.letters = new_alph_o_ascii(0);
    add_ref_alph_o(c.letters);
    return c;
  }();
  return c;
}

fsobject* rvqb_trie(const std::vector<std::vector<uint32_t>>& paths) {
  fsobject* f = new_fso_from_alphs(1, &words().letters, 1);
  fso_iter* it = f->getTransX(f);
  uint32_t buffer[1];
  for (const auto& p : paths) add_path_buff_fso(f, 0, p.data(), 1, it, buffer);
  f->freeTransX(f, it);
  return f;
}

// The same trie through OpenFst's mutable interface, arcs found by scanning a state's arcs.
fst::StdVectorFst openfst_trie(const std::vector<std::vector<uint32_t>>& paths) {
  fst::StdVectorFst t;
  t.SetStart(t.AddState());
  for (const auto& p : paths) {
    int s = 0;
    size_t i = 0;
    for (; p[i] != 100000001; i++) {
      int next = -1;
      for (fst::ArcIterator<fst::StdVectorFst> a(t, s); !a.Done(); a.Next())
        if (a.Value().ilabel == (int)p[i]) {
          next = a.Value().nextstate;
          break;
        }
      if (next < 0) break;
      s = next;
    }
    for (; p[i] != 100000001; i++) {
      int n = t.AddState();
      t.AddArc(s, fst::StdArc(p[i], p[i], fst::TropicalWeight::One(), n));
      s = n;
    }
    t.SetFinal(s, fst::TropicalWeight::One());
  }
  return t;
}

void check_words(benchmark::State& state) {
  if (words().all.empty()) state.SkipWithError("no word list at /usr/share/dict/american-english");
}

long minor_faults() {
  rusage u;
  getrusage(RUSAGE_SELF, &u);
  return u.ru_minflt;
}

void BM_BuildTrie_Rvqb(benchmark::State& state) {
  check_words(state);
  long faults = minor_faults();
  for (auto _ : state) {
    fsobject* f = rvqb_trie(words().all);
    benchmark::DoNotOptimize(f->nb_states);
    f->releaseFSO(f, 0);
  }
  state.counters["faults"] = (double)(minor_faults() - faults) / (double)state.iterations();
  state.SetItemsProcessed(state.iterations() * words().all.size());
}

void BM_BuildTrie_OpenFst(benchmark::State& state) {
  check_words(state);
  long faults = minor_faults();
  for (auto _ : state) {
    fst::StdVectorFst t = openfst_trie(words().all);
    benchmark::DoNotOptimize(t.NumStates());
  }
  state.counters["faults"] = (double)(minor_faults() - faults) / (double)state.iterations();
  state.SetItemsProcessed(state.iterations() * words().all.size());
}

void BM_UniteHalves_Rvqb(benchmark::State& state) {
  check_words(state);
  fsobject* a = rvqb_trie(words().odd);
  fsobject* b = rvqb_trie(words().even);
  uint32_t states = 0;
  for (auto _ : state) {
    fsobject* u = union_fso(a, b);
    states = u->nb_states;
    u->releaseFSO(u, 0);
  }
  state.counters["states"] = states;
  a->releaseFSO(a, 0);
  b->releaseFSO(b, 0);
}

void BM_UniteHalves_OpenFst(benchmark::State& state) {
  check_words(state);
  fst::StdVectorFst a = openfst_trie(words().odd);
  fst::StdVectorFst b = openfst_trie(words().even);
  int states = 0;
  for (auto _ : state) {
    fst::StdVectorFst u(a);
    fst::Union(&u, b);
    fst::RmEpsilon(&u);
    fst::StdVectorFst d;
    fst::Determinize(u, &d);
    states = d.NumStates();
  }
  state.counters["states"] = states;
}

}  // namespace

BENCHMARK(BM_BuildTrie_Rvqb)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildTrie_OpenFst)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UniteHalves_Rvqb)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UniteHalves_OpenFst)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
