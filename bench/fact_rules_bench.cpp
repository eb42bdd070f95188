// The fact rule walk over a text item graph: 200 generated three-step rules
// over a 10,000-token text built on the morphology path (tokens, roots and
// tags in parallel), beside OpenFst: the rules' band-0 acceptor composed with
// the graph exported as an acceptor, once per graph state taken as start, the
// accepted paths (every rule final state reached) counted. Both counts are
// checked equal once; the walk's graph is rebuilt outside the timing, since a
// run adds its facts to the graph.
#include <benchmark/benchmark.h>
#include <fst/fstlib.h>

#include <random>
#include <string>
#include <vector>

#include "at_l13_words.h"
#include "containers/alphabet/alph_o.h"
#include "automata/alp_dic_d143/alp_dic_d143.h"
#include "automata/fsobject/fso_build.h"
#include "automata/fsobject/fsobject.h"
#include "tokenizers/loader/tokenizer_o_2.h"
#include "morphology/mdic/mdic.h"
#include "base/dstring/d_string.h"
#include "facts/engine/lei_context.h"
#include "facts/engine/lei_d.h"
#include "facts/engine/lei_extract.h"
#include "facts/engine/lei_rules.h"
#include "facts/engine/lei_walk.h"
#include "facts/engine/lei_work.h"
#include "facts/engine/text_item_graph.h"
#include "facts/relations/ssem_db.h"
#include "tokenizers/tokenizer_o/tokenizer_ops.h"

namespace {

constexpr uint32_t RULES = 200;
constexpr uint32_t TOKENS = 10000;
constexpr uint32_t ABSENT = 100000000;

// Twenty plain words and two the dictionary analyses.
std::vector<std::string> vocabulary() {
  std::vector<std::string> v;
  for (uint32_t i = 0; i < 20; i++) v.push_back("w" + std::to_string(i));
  v.push_back("went");
  v.push_back("walking");
  return v;
}

mdic* dictionary() {
  at_l13* a = init_at_l13(64);
  add_word_at_l13(a, "went", 1);
  add_word_at_l13(a, "walking", 2);
  FILE* f = tmpfile();
  fputs("2\n100\n4go:V,4go:N,4went:V\n3:V,3,3s:N\n", f);
  rewind(f);
  mdic* d = new_from_cod_mdic(fso_from_at_l13(a), f, nullptr);
  fclose(f);
  return d;
}

// Rule r: three labels, the first and last marked as arguments; some steps take a tag.
fsobject* rules_automaton(std::mt19937& random) {
  alph_o* bands[2] = {init_alp_dic_d143(new_alp_dic_d143(1000)), init_alp_dic_d143(new_alp_dic_d143(100))};
  fsobject* f = new_fso_from_alphs(2, bands, 1);
  std::vector<std::string> labels = vocabulary();
  labels.push_back(":V");
  labels.push_back("r_go");
  f->addState(f);
  for (uint32_t r = 0; r < RULES; r++) {
    uint32_t s = 0;
    for (uint32_t k = 0; k < 3; k++) {
      uint32_t next = f->addState(f) - 1;
      const std::string& label = labels[random() % labels.size()];
      const char* out = k == 0 ? "PERSON-0" : k == 2 ? "COMPANY-1" : nullptr;
      uint32_t l[2] = {bands[0]->add(bands[0], label.c_str()), out ? bands[1]->add(bands[1], out) : ABSENT};
      f->addTrans(f, s, l, next);
      s = next;
    }
    f->setStateType(f, s, 1);
  }
  if (f->syncCounts) f->syncCounts(f);
  fsobject* four = convert_fact_rules_fso(f, "WORKS_FOR");
  release_or_destroy_fso(f);
  return four;
}

struct setup {
  lei_d* engine = new_lei_d();
  lei_context* context = new_lei_context(0);
  lei_work* work = new_lei_work();
  std::string text;
  setup() {
    std::mt19937 random(7);
    std::vector<std::string> words = vocabulary();
    for (uint32_t i = 0; i < TOKENS; i++) text += words[random() % words.size()] + " ";
    engine->symbols = init_alp_dic_d143(new_alp_dic_d143(1000));
    add_ref_alph_o(engine->symbols);
    engine->tokenizer = new_charset_from_str_tokenizer_o("[A-Za-z0-9]");
    engine->morphology = dictionary();
    d_string* name = new_d_string(16);
    engine->relations = build_predicate_ssem_db(name, "WORKS_FOR(PERSON,COMPANY)");
    free_d_string(name);
    engine->facts = build_fact_rules(rules_automaton(random), engine->relations, engine->symbols);
    set_whole_text_lei_context(context, 1);
  }
  // The graph of the whole text, without facts.
  text_item_graph* graph() {
    text_item_graph* g = work->graph;
    release_run_alphabets_lei(work);
    reset_text_text_item_graph(g, text.c_str());
    prepare_span_lei(g, engine, context, work);
    return g;
  }
};

setup& shared() {
  static setup* s = new setup();
  return *s;
}

// The graph as an acceptor over labels + 1 (0 is OpenFst's epsilon), every state final.
fst::StdVectorFst graph_acceptor(text_item_graph* g) {
  fst::StdVectorFst a;
  fsobject* view = get_fso_text_item_graph(g);
  uint32_t n = view->nb_states;
  for (uint32_t s = 0; s < n; s++) a.AddState();
  alignas(8) uint8_t iterator[64] = {0};
  for (uint32_t s = 0; s < n; s++) {
    a.SetFinal(s, fst::TropicalWeight::One());
    for (fso_iter* x = view->firstTransX(view, (fso_iter*)iterator, s); x; x = view->nextTransX(view, x)) {
      int label = (int)view->labelX(view, x, 0) + 1;
      a.AddArc(s, fst::StdArc(label, label, fst::TropicalWeight::One(), (int)view->arrStateX(view, x)));
    }
  }
  a.SetStart(0);
  fst::ArcSort(&a, fst::OLabelCompare<fst::StdArc>());
  return a;
}

// The band-0 projection of the four-band rules automaton, its finals kept.
fst::StdVectorFst rules_acceptor(fsobject* r) {
  fst::StdVectorFst a;
  for (uint32_t s = 0; s < r->nb_states; s++) a.AddState();
  fso_iter* it = r->getTransX(r);
  uint32_t labels[8];
  for (uint32_t s = 0; s < r->nb_states; s++) {
    if (r->stateType(r, s)) a.SetFinal(s, fst::TropicalWeight::One());
    for (fso_iter* x = r->firstTransX(r, it, s); x; x = r->nextTransX(r, x)) {
      r->labelsX(r, labels, x);
      int label = (int)labels[0] + 1;
      a.AddArc(s, fst::StdArc(label, label, fst::TropicalWeight::One(), (int)r->arrStateX(r, x)));
    }
  }
  r->freeTransX(r, it);
  a.SetStart(0);
  fst::ArcSort(&a, fst::ILabelCompare<fst::StdArc>());
  return a;
}

// Accepted paths of the composition from each graph state: every path that
// reaches a final state counts, longer ones included.
uint64_t openfst_matches(fst::StdVectorFst& graph, const fst::StdVectorFst& rules) {
  uint64_t total = 0;
  for (int s = 0; s < graph.NumStates(); s++) {
    graph.SetStart(s);
    fst::StdVectorFst c;
    fst::Compose(graph, rules, &c);
    if (c.Start() == fst::kNoStateId) continue;
    // The composition is acyclic: paths into each state in topological order.
    std::vector<fst::StdArc::StateId> order;
    bool acyclic = false;
    fst::TopOrderVisitor<fst::StdArc> visitor(&order, &acyclic);
    fst::DfsVisit(c, &visitor);
    std::vector<uint64_t> paths(c.NumStates(), 0);
    paths[c.Start()] = 1;
    std::vector<fst::StdArc::StateId> sorted(c.NumStates());
    for (size_t q = 0; q < order.size(); q++) sorted[order[q]] = (fst::StdArc::StateId)q;
    for (fst::StdArc::StateId q : sorted) {
      if (c.Final(q) != fst::TropicalWeight::Zero() && q != c.Start()) total += paths[q];
      for (fst::ArcIterator<fst::StdVectorFst> a(c, q); !a.Done(); a.Next()) paths[a.Value().nextstate] += paths[q];
    }
  }
  graph.SetStart(0);
  return total;
}

void BM_apply_fact_rules(benchmark::State& state) {
  setup& s = shared();
  uint64_t matches = 0;
  for (auto _ : state) {
    state.PauseTiming();
    text_item_graph* g = s.graph();
    state.ResumeTiming();
    matches = apply_fact_rules(g, s.engine, s.work->walk);
    benchmark::DoNotOptimize(matches);
  }
  state.counters["matches"] = (double)matches;
  state.SetItemsProcessed((int64_t)state.iterations() * TOKENS);
}
BENCHMARK(BM_apply_fact_rules)->Unit(benchmark::kMillisecond);

void BM_compose_openfst(benchmark::State& state) {
  setup& s = shared();
  fst::StdVectorFst graph = graph_acceptor(s.graph());
  fst::StdVectorFst rules = rules_acceptor(s.engine->facts->automaton);
  uint64_t matches = 0;
  for (auto _ : state) {
    matches = openfst_matches(graph, rules);
    benchmark::DoNotOptimize(matches);
  }
  state.counters["matches"] = (double)matches;
  state.SetItemsProcessed((int64_t)state.iterations() * TOKENS);
}
BENCHMARK(BM_compose_openfst)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Both sides must count the same matches before anything is timed.
  setup& s = shared();
  fst::StdVectorFst graph = graph_acceptor(s.graph());
  fst::StdVectorFst rules = rules_acceptor(s.engine->facts->automaton);
  uint64_t theirs = openfst_matches(graph, rules);
  uint64_t ours = apply_fact_rules(s.graph(), s.engine, s.work->walk);
  if (ours != theirs || ours == 0) {
    fprintf(stderr, "match counts differ: %llu (walk) vs %llu (OpenFst)\n", (unsigned long long)ours,
            (unsigned long long)theirs);
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
