// Applying a 2,000-rule rewrite transducer to 10 MB of text, one sentence at
// a time. The rules rewrite 2,000 words of a 12,000-word vocabulary (every
// fifth lower-case wamerican word) to upper case; every other vocabulary word
// is copied. Whether a word's first letter is rewritten depends on the whole
// word, so the transducer is not sequential: it runs two tries side by side,
// one over the rule words and one over the others.
//
// Ours: the bimachine built from the transducer, E read right to left through
// the FSO slots for each position's context name, then T left to right for
// the outputs; and the same E and T copied into flat tables beforehand.
// OpenFst: the same transducer, arc-sorted on input, composed (fst::Compose)
// with each sentence's linear automaton; the output is read off the single
// path of the connected result.
#include <benchmark/benchmark.h>
#include <fst/fstlib.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "automata/alph_o_fs/alp_ascii.h"
#include "automata/fsobject/fso_bimachine.h"
#include "automata/fsobject/fso_build.h"
#include "automata/fsobject/fsobject.h"
#include "base/error/error.h"

namespace {

constexpr const char* WORD_LIST = "/usr/share/dict/american-english";
constexpr size_t RULES = 2000;
constexpr size_t TEXT_BYTES = 10u << 20;

// A transducer as moves, built once and given to both sides.
struct tdc {
  struct arc {
    uint32_t from, in, out, to;
  };
  uint32_t states = 1;  // 0: between words
  std::vector<arc> arcs;
  std::vector<uint32_t> terminal;
  uint32_t add_state() { return states++; }
};

// A trie over words whose transitions write out(c); its word ends go back to
// 0 on a space and are terminal.
void add_trie(tdc& d, const std::vector<std::string>& words, bool upper) {
  std::map<std::pair<uint32_t, char>, uint32_t> child;
  std::vector<uint32_t> ends;
  for (const std::string& w : words) {
    uint32_t s = 0;
    for (char c : w) {
      auto [it, fresh] = child.insert({{s, c}, 0});
      if (fresh) {
        it->second = d.add_state();
        d.arcs.push_back({s, (uint32_t)c, upper ? (uint32_t)(c - 'a' + 'A') : (uint32_t)c, it->second});
      }
      s = it->second;
    }
    ends.push_back(s);
  }
  std::sort(ends.begin(), ends.end());
  ends.erase(std::unique(ends.begin(), ends.end()), ends.end());
  for (uint32_t s : ends) {
    d.arcs.push_back({s, ' ', ' ', 0});
    d.terminal.push_back(s);
  }
}

struct flat {
  // E: per state and letter class, the next state + 1 (0: none) and the name.
  uint32_t classes = 1;  // class 0: a byte E never reads
  uint8_t class_of[256] = {};
  std::vector<uint32_t> e_next, e_name;
  // T: per state, its transitions sorted by name.
  std::vector<uint32_t> t_first;  // states + 1 offsets
  std::vector<uint32_t> t_name, t_out, t_next;
};

struct corpus {
  std::vector<std::string> sentences;
  std::vector<std::string> expected;  // the rewritten sentences
  size_t bytes = 0;
  fso_pair* pair = nullptr;
  flat table;
  fst::StdVectorFst fst;
};

flat flatten(fso_pair* p) {
  flat f;
  fsobject* e = p->first;
  fsobject* t = p->second;
  fso_iter* it = e->getTransX(e);
  uint32_t labels[2];
  for (uint32_t s = 0; s < e->nb_states; s++)
    for (fso_iter* x = e->firstTransX(e, it, s); x; x = e->nextTransX(e, x)) {
      uint8_t& k = f.class_of[e->labelX(e, x, 0) & 255];
      if (!k) k = (uint8_t)f.classes++;
    }
  f.e_next.assign((size_t)e->nb_states * f.classes, 0);
  f.e_name.assign((size_t)e->nb_states * f.classes, 0);
  for (uint32_t s = 0; s < e->nb_states; s++)
    for (fso_iter* x = e->firstTransX(e, it, s); x; x = e->nextTransX(e, x)) {
      e->labelsX(e, labels, x);
      size_t k = (size_t)s * f.classes + f.class_of[labels[0] & 255];
      f.e_next[k] = e->arrStateX(e, x) + 1;
      f.e_name[k] = labels[1];
    }
  e->freeTransX(e, it);
  it = t->getTransX(t);
  for (uint32_t s = 0; s < t->nb_states; s++) {
    f.t_first.push_back((uint32_t)f.t_name.size());
    std::vector<std::array<uint32_t, 3>> out;
    for (fso_iter* x = t->firstTransX(t, it, s); x; x = t->nextTransX(t, x)) {
      t->labelsX(t, labels, x);
      out.push_back({labels[0], labels[1], t->arrStateX(t, x)});
    }
    std::sort(out.begin(), out.end());
    for (const auto& o : out) {
      f.t_name.push_back(o[0]);
      f.t_out.push_back(o[1]);
      f.t_next.push_back(o[2]);
    }
  }
  f.t_first.push_back((uint32_t)f.t_name.size());
  t->freeTransX(t, it);
  return f;
}

// The bimachine through the FSO slots; false when E or T has no way.
bool apply_slots(fso_pair* p, fso_iter* eit, fso_iter* tit, const std::string& in, std::vector<uint32_t>& names,
                 std::string& out) {
  fsobject* e = p->first;
  fsobject* t = p->second;
  names.resize(in.size());
  uint32_t s = 0;
  for (size_t i = in.size(); i-- > 0;) {
    fso_iter* x = e->firstTransLetX(e, eit, s, (unsigned char)in[i], 0);
    if (!x) return false;
    names[i] = e->labelX(e, x, 1);
    s = e->arrStateX(e, x);
  }
  if (e->stateType(e, s) != 5) return false;
  out.resize(in.size());
  s = 0;
  for (size_t i = 0; i < in.size(); i++) {
    fso_iter* x = t->firstTransLetX(t, tit, s, names[i], 0);
    if (!x) return false;
    out[i] = (char)t->labelX(t, x, 1);
    s = t->arrStateX(t, x);
  }
  return true;
}

// The same bimachine from the flat tables.
bool apply_flat(const flat& f, const std::string& in, std::vector<uint32_t>& names, std::string& out) {
  names.resize(in.size());
  uint32_t s = 0;
  for (size_t i = in.size(); i-- > 0;) {
    size_t k = (size_t)s * f.classes + f.class_of[(unsigned char)in[i]];
    if (!f.e_next[k]) return false;
    names[i] = f.e_name[k];
    s = f.e_next[k] - 1;
  }
  out.resize(in.size());
  s = 0;
  for (size_t i = 0; i < in.size(); i++) {
    const uint32_t* first = f.t_name.data() + f.t_first[s];
    const uint32_t* last = f.t_name.data() + f.t_first[s + 1];
    const uint32_t* x = std::lower_bound(first, last, names[i]);
    if (x == last || *x != names[i]) return false;
    size_t k = (size_t)(x - f.t_name.data());
    out[i] = (char)f.t_out[k];
    s = f.t_next[k];
  }
  return true;
}

// The output of the composition of the sentence with the transducer.
bool apply_openfst(const fst::StdVectorFst& a, const std::string& in, std::string& out) {
  fst::StdVectorFst line;
  line.ReserveStates((int)in.size() + 1);
  line.AddState();
  line.SetStart(0);
  for (size_t i = 0; i < in.size(); i++) {
    line.AddState();
    int c = (unsigned char)in[i];
    line.AddArc((int)i, fst::StdArc(c, c, fst::TropicalWeight::One(), (int)i + 1));
  }
  line.SetFinal((int)in.size(), fst::TropicalWeight::One());
  fst::StdVectorFst composed;
  fst::Compose(line, a, &composed);
  out.clear();
  if (composed.Start() == fst::kNoStateId) return false;
  for (int s = composed.Start(); composed.Final(s) == fst::TropicalWeight::Zero();) {
    fst::ArcIterator<fst::StdVectorFst> arcs(composed, s);
    if (arcs.Done()) return false;
    out.push_back((char)arcs.Value().olabel);
    s = arcs.Value().nextstate;
  }
  return true;
}

corpus& data() {
  static corpus c = [] {
    set_silent_error_handler();
    corpus c;
    std::vector<std::string> lower;
    FILE* f = fopen(WORD_LIST, "rb");
    char line[512];
    while (f && fgets(line, sizeof line, f)) {
      size_t len = strcspn(line, "\r\n");
      line[len] = 0;
      if (len >= 2 && strspn(line, "abcdefghijklmnopqrstuvwxyz") == len) lower.push_back(line);
    }
    if (f) fclose(f);
    std::vector<std::string> vocabulary, rules, others;
    for (size_t i = 0; i < lower.size(); i += 5) vocabulary.push_back(lower[i]);
    std::vector<bool> is_rule(vocabulary.size());
    for (size_t i = 0; i < vocabulary.size(); i++) {
      is_rule[i] = rules.size() < RULES && i % 6 == 0;
      (is_rule[i] ? rules : others).push_back(vocabulary[i]);
    }
    tdc d;
    d.terminal.push_back(0);
    add_trie(d, rules, true);
    add_trie(d, others, false);

    // Ours: a letters-to-letters transducer, then the bimachine.
    alph_o* bands[2] = {new_alph_o_ascii('0'), new_alph_o_ascii('0')};
    fsobject* a = new_fso_from_alphs(2, bands, 1);
    for (uint32_t s = 0; s < d.states; s++) a->addState(a);
    for (const auto& x : d.arcs) {
      uint32_t labels[2] = {x.in, x.out};
      a->addTrans(a, x.from, labels, x.to);
    }
    for (uint32_t s : d.terminal) a->setStateType(a, s, 1);
    auto start = std::chrono::steady_clock::now();
    c.pair = bimachine_fso(a);
    double build_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    a->releaseFSO(a, 0);
    if (!c.pair) {
      fprintf(stderr, "bimachine_fso failed\n");
      exit(1);
    }
    c.table = flatten(c.pair);

    // OpenFst: labels are the bytes (no text byte is 0, OpenFst's epsilon).
    for (uint32_t s = 0; s < d.states; s++) c.fst.AddState();
    c.fst.SetStart(0);
    for (const auto& x : d.arcs)
      c.fst.AddArc((int)x.from, fst::StdArc((int)x.in, (int)x.out, fst::TropicalWeight::One(), (int)x.to));
    for (uint32_t s : d.terminal) c.fst.SetFinal((int)s, fst::TropicalWeight::One());
    fst::ArcSort(&c.fst, fst::ILabelCompare<fst::StdArc>());

    // Sentences of 5 to 15 vocabulary words, one word in five a rule word.
    std::mt19937 rng(44);
    while (c.bytes < TEXT_BYTES) {
      std::string s, want;
      for (uint32_t k = 0, n = 5 + rng() % 11; k < n; k++) {
        bool rule = rng() % 5 == 0;
        const std::string& w = rule ? rules[rng() % rules.size()] : others[rng() % others.size()];
        if (k) {
          s += ' ';
          want += ' ';
        }
        s += w;
        for (char ch : w) want += rule ? (char)(ch - 'a' + 'A') : ch;
      }
      c.bytes += s.size() + 1;
      c.sentences.push_back(s);
      c.expected.push_back(want);
    }
    fprintf(stderr,
            "transducer: %u states, %zu transitions; bimachine built in %.1f s "
            "(wall), E: %u states, T: %u states, "
            "%u transitions; %zu sentences, %zu bytes\n",
            d.states, d.arcs.size(), build_s, c.pair->first->nb_states, c.pair->second->nb_states,
            c.pair->second->nb_transitions, c.sentences.size(), c.bytes);
    // All three give the rewritten sentences.
    std::vector<uint32_t> names;
    std::string out;
    fso_iter* eit = c.pair->first->getTransX(c.pair->first);
    fso_iter* tit = c.pair->second->getTransX(c.pair->second);
    for (size_t i = 0; i < c.sentences.size(); i += 97) {
      bool ok = apply_slots(c.pair, eit, tit, c.sentences[i], names, out) && out == c.expected[i];
      ok = ok && apply_flat(c.table, c.sentences[i], names, out) && out == c.expected[i];
      ok = ok && apply_openfst(c.fst, c.sentences[i], out) && out == c.expected[i];
      if (!ok) {
        fprintf(stderr, "outputs differ on \"%s\"\n", c.sentences[i].c_str());
        exit(1);
      }
    }
    c.pair->first->freeTransX(c.pair->first, eit);
    c.pair->second->freeTransX(c.pair->second, tit);
    return c;
  }();
  return c;
}

void BM_BimachineSlots(benchmark::State& state) {
  corpus& c = data();
  std::vector<uint32_t> names;
  std::string out;
  fso_iter* eit = c.pair->first->getTransX(c.pair->first);
  fso_iter* tit = c.pair->second->getTransX(c.pair->second);
  for (auto _ : state) {
    size_t done = 0;
    for (const std::string& s : c.sentences) done += apply_slots(c.pair, eit, tit, s, names, out);
    benchmark::DoNotOptimize(done);
  }
  c.pair->first->freeTransX(c.pair->first, eit);
  c.pair->second->freeTransX(c.pair->second, tit);
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)c.bytes);
}
BENCHMARK(BM_BimachineSlots)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_BimachineFlat(benchmark::State& state) {
  corpus& c = data();
  std::vector<uint32_t> names;
  std::string out;
  for (auto _ : state) {
    size_t done = 0;
    for (const std::string& s : c.sentences) done += apply_flat(c.table, s, names, out);
    benchmark::DoNotOptimize(done);
  }
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)c.bytes);
}
BENCHMARK(BM_BimachineFlat)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_OpenFstCompose(benchmark::State& state) {
  corpus& c = data();
  std::string out;
  for (auto _ : state) {
    size_t done = 0;
    for (const std::string& s : c.sentences) done += apply_openfst(c.fst, s, out);
    benchmark::DoNotOptimize(done);
  }
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)c.bytes);
}
BENCHMARK(BM_OpenFstCompose)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
