// The boolean and positional operators and the phrase cursor: random query
// trees (phrases among their leaves) checked against a brute-force evaluation
// of each operator's definition over the fixture's own occurrence lists,
// forward and backward, over the loaded, builder and patched forms; then
// tables of small cases.
#include "search/postings/cursors/vterm_bool_pos.h"

#include <gtest/gtest.h>

#include <math.h>

#include <algorithm>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "search/postings/test_layout/posting_fixture.h"
#include "search/postings/filter/qix_term_filter.h"
#include "search/index/core/qix.h"
#include "search/index/core/qix_docs.h"
#include "search/index/alphabet/qix_alph.h"
#include "search/postings/filter/doc_filter.h"
#include "search/index/context/query_context.h"
#include "search/postings/cursors/vterm.h"
#include "search/postings/cursors/vterm_phrase.h"
#include "search/postings/cursors/vterm_word.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "tokenizers/charset/charset_tkize.h"
#include "tokenizers/tokenizer_o/tokenizer_ops.h"
#include "scratch_dir.h"
#include "test_support.h"

namespace {

using posting_fixture::corpus;
using posting_fixture::entry;
constexpr uint32_t NONE = 100000000;
constexpr uint32_t WORD = 1000;
constexpr uint32_t PHRASE = 1001;  // kids: its words in order

// A kind-1 vterm of the terms, appended to the parent's children when given.
vterm* add_phrase_vterm(vterm_set* set, const std::vector<uint32_t>& terms, vterm* parent) {
  vterm* v = add_vterm(set);
  v->kind = VTERM_PHRASE;
  for (uint32_t t : terms) set_int_array(v->phrase->term_ids, v->phrase->count++, (int32_t)t);
  if (parent) add_child_vterm(parent, v);
  return v;
}

// A query tree as the test knows it.
struct tnode {
  uint32_t op = WORD;  // an operator code, or WORD
  uint32_t term = 0;
  uint32_t param = 0;
  std::vector<tnode> kids;
};

struct occ {
  uint32_t doc, pos, sent;
  bool operator<(const occ& o) const { return doc != o.doc ? doc < o.doc : pos < o.pos; }
  bool operator==(const occ& o) const { return doc == o.doc && pos == o.pos; }
};

// 2,000 docs in 300 records (some of many docs), 10 terms over a small
// vocabulary of positions so that windows and orders occur often; context
// level 1 with a few sentences per doc.
corpus tree_corpus() {
  std::mt19937 rng(1492);
  corpus c;
  c.context_level = 1;
  c.interval = 4;
  std::vector<uint32_t> sizes(300, 1);
  uint32_t left = 2000 - 300;
  while (left) {
    uint32_t g = rng() % 300;
    uint32_t most = g % 10 == 0 ? 60 : 8;
    if (sizes[g] < most) sizes[g]++, left--;
  }
  uint32_t doc = 0;
  for (uint32_t g = 0; g < 300; g++) {
    c.first_doc.push_back(doc);
    c.dates.push_back(20000101 + g);
    doc += sizes[g];
  }
  c.nb_docs = doc;
  const uint32_t density[] = {600, 400, 300, 200, 120, 80, 40, 15, 5, 0};
  c.terms.resize(10);
  for (uint32_t d = 0; d < c.nb_docs; d++) {
    // Each doc: 12 word slots, sentences of 4 slots.
    std::vector<entry> here(10);
    for (uint32_t p = 0; p < 12; p++) {
      uint32_t t = rng() % 10;
      if (rng() % 1000 >= density[t]) continue;
      here[t].pos.push_back(p);
      here[t].sent.push_back(p / 4);
    }
    for (uint32_t t = 0; t < 10; t++) {
      if (here[t].pos.empty()) continue;
      here[t].doc = d;
      c.terms[t].push_back(here[t]);
    }
  }
  return c;
}

enum class form { loaded, building, patched };

struct oracle {
  const corpus& c;
  std::vector<std::vector<entry>> lists;  // as the form reads them

  std::vector<occ> word(uint32_t t) const {
    std::vector<occ> out;
    for (const entry& e : lists[t])
      for (size_t k = 0; k < e.pos.size(); k++) out.push_back({e.doc, e.pos[k], e.sent[k]});
    return out;
  }

  // Where the words occur at p, p + 1, ...: p, with the first word's sentence.
  std::vector<occ> phrase(const tnode& n) const {
    std::vector<std::set<std::pair<uint32_t, uint32_t>>> of(n.kids.size());  // (doc, pos) of word i
    for (size_t i = 0; i < n.kids.size(); i++)
      for (const occ& o : word(n.kids[i].term)) of[i].insert({o.doc, o.pos});
    std::vector<occ> out;
    for (const occ& o : word(n.kids[0].term)) {
      bool all = true;
      for (size_t i = 1; i < n.kids.size() && all; i++) all = of[i].count({o.doc, o.pos + (uint32_t)i}) > 0;
      if (all) out.push_back(o);
    }
    return out;
  }

  // The match positions of a node whose seeks are "the first match at or
  // after the request": words, OR of such, DIST_n, ORD, ORDDIST_n.
  std::vector<occ> positions(const tnode& n) const {
    if (n.op == WORD) return word(n.term);
    if (n.op == PHRASE) return phrase(n);
    std::vector<std::vector<occ>> k;
    for (const tnode& kid : n.kids) k.push_back(positions(kid));
    std::vector<occ> out;
    if (n.op == VTERM_OR) {
      for (auto& v : k) out.insert(out.end(), v.begin(), v.end());
      std::sort(out.begin(), out.end());
      out.erase(std::unique(out.begin(), out.end()), out.end());
      return out;
    }
    if (k.empty()) return out;
    // Per doc, each child's positions.
    std::map<uint32_t, std::vector<std::vector<uint32_t>>> by_doc;
    for (size_t i = 0; i < k.size(); i++)
      for (const occ& o : k[i]) {
        auto& v = by_doc[o.doc];
        v.resize(k.size());
        v[i].push_back(o.pos);
      }
    for (auto& [doc, v] : by_doc) {
      v.resize(k.size());
      bool all = true;
      for (auto& p : v) {
        std::sort(p.begin(), p.end());
        all = all && !p.empty();
      }
      if (!all) continue;
      auto first_from = [&](size_t i, uint32_t from) -> uint32_t {
        auto it = std::lower_bound(v[i].begin(), v[i].end(), from);
        return it == v[i].end() ? NONE : *it;
      };
      if (n.op == VTERM_DIST) {
        std::set<uint32_t> starts;
        for (auto& p : v) starts.insert(p.begin(), p.end());
        for (uint32_t L : starts) {
          uint32_t hi = L;
          bool ok = true;
          for (size_t i = 0; i < v.size() && ok; i++) {
            uint32_t f = first_from(i, L);
            ok = f != NONE;
            if (ok) hi = std::max(hi, f);
          }
          if (ok && hi - L <= n.param) out.push_back({doc, L, 0});
        }
      } else {  // ORD, ORDDIST
        for (uint32_t s : v[0]) {
          uint32_t at = s;
          bool ok = true;
          for (size_t i = 1; i < v.size() && ok; i++) {
            at = first_from(i, at + 1);
            ok = at != NONE && (n.op == VTERM_ORD || at - s <= n.param);
          }
          if (ok) out.push_back({doc, s, 0});
        }
      }
    }
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
  }

  std::set<uint32_t> records_of(const std::vector<occ>& v) const {
    std::set<uint32_t> out;
    for (const occ& o : v) out.insert(c.info_of(o.doc));
    return out;
  }

  // The info records in which the node matches.
  std::set<uint32_t> records(const tnode& n) const {
    uint32_t infos = (uint32_t)c.first_doc.size();
    switch (n.op) {
      case WORD:
      case PHRASE:
      case VTERM_DIST:
      case VTERM_ORD:
      case VTERM_ORDDIST: return records_of(positions(n));
      case VTERM_OR: {
        std::set<uint32_t> out;
        for (const tnode& k : n.kids) {
          auto r = records(k);
          out.insert(r.begin(), r.end());
        }
        return out;
      }
      case VTERM_NOT: {
        std::set<uint32_t> hit, out;
        for (const tnode& k : n.kids) {
          auto r = records(k);
          hit.insert(r.begin(), r.end());
        }
        for (uint32_t g = 0; g < infos; g++)
          if (!hit.count(g)) out.insert(g);
        return out;
      }
      case VTERM_AND:
      case VTERM_MIN: {
        std::map<uint32_t, uint32_t> count;
        for (const tnode& k : n.kids)
          for (uint32_t g : records(k)) count[g]++;
        uint32_t need = n.op == VTERM_AND ? (uint32_t)n.kids.size() : n.param;
        std::set<uint32_t> out;
        for (auto [g, m] : count)
          if (m >= need) out.insert(g);
        return out;
      }
      case VTERM_MINOC: {
        std::map<uint32_t, uint32_t> count;
        for (const tnode& k : n.kids)
          for (const occ& o : positions(k)) count[c.info_of(o.doc)]++;
        std::set<uint32_t> out;
        for (auto [g, m] : count)
          if (m >= n.param) out.insert(g);
        return out;
      }
      case VTERM_SENT: {
        // (doc, sentence) -> children present
        std::map<std::pair<uint32_t, uint32_t>, std::set<size_t>> seen;
        for (size_t i = 0; i < n.kids.size(); i++)
          for (const occ& o : positions(n.kids[i])) seen[{o.doc, o.sent}].insert(i);
        std::set<uint32_t> out;
        for (auto& [key, kids] : seen)
          if (kids.size() == n.kids.size()) out.insert(c.info_of(key.first));
        return out;
      }
      default: return {};
    }
  }
};

// Random trees. Positional operators take children whose seeks give the
// first match at or after the request (words, OR of such, DIST, ORD,
// ORDDIST); SENT takes words and OR of words; the record-level operators
// take anything.
struct generator {
  std::mt19937 rng{2024};
  uint32_t terms = 10;
  tnode word() {
    tnode n;
    n.term = rng() % terms;
    return n;
  }
  // A phrase of 2 to 4 words, mostly of the frequent terms so that it occurs.
  tnode phrase() {
    tnode n;
    n.op = PHRASE;
    uint32_t k = 2 + rng() % 3;
    bool any_term = rng() % 4 == 0;
    for (uint32_t i = 0; i < k; i++) {
      tnode w;
      w.term = any_term ? rng() % terms : rng() % (k == 2 ? 5 : 3);
      n.kids.push_back(w);
    }
    return n;
  }
  tnode leaf() { return rng() % 3 == 0 ? phrase() : word(); }
  uint32_t kids_count() { return 2 + rng() % 3; }
  tnode positional(uint32_t depth) {
    if (depth == 0 || rng() % 3 == 0) return leaf();
    const uint32_t ops[] = {VTERM_OR, VTERM_DIST, VTERM_ORD, VTERM_ORDDIST};
    tnode n;
    n.op = ops[rng() % 4];
    n.param = n.op == VTERM_DIST ? rng() % 5 : n.op == VTERM_ORDDIST ? 1 + rng() % 4 : 0;
    uint32_t k = n.op == VTERM_OR ? kids_count() : 2 + rng() % 2;
    for (uint32_t i = 0; i < k; i++) n.kids.push_back(positional(depth - 1));
    return n;
  }
  tnode any(uint32_t depth) {
    if (depth == 0 || rng() % 4 == 0) return leaf();
    const uint32_t ops[] = {VTERM_OR,  VTERM_AND, VTERM_NOT, VTERM_MIN,     VTERM_MINOC,
                            VTERM_DIST, VTERM_ORD, VTERM_SENT, VTERM_ORDDIST};
    uint32_t op = ops[rng() % 9];
    if (op == VTERM_DIST || op == VTERM_ORD || op == VTERM_ORDDIST) return positional(depth);
    tnode n;
    n.op = op;
    uint32_t k = op == VTERM_NOT ? 1 + rng() % 2 : kids_count();
    for (uint32_t i = 0; i < k; i++) {
      if (op == VTERM_MINOC) {
        n.kids.push_back(positional(depth - 1));
      } else if (op == VTERM_SENT) {
        if (rng() % 3 == 0) {
          tnode o;
          o.op = VTERM_OR;
          o.kids = {word(), word()};
          n.kids.push_back(o);
        } else {
          n.kids.push_back(word());
        }
      } else {
        n.kids.push_back(any(depth - 1));
      }
    }
    if (op == VTERM_MIN) n.param = 1 + rng() % k;
    if (op == VTERM_MINOC) n.param = 1 + rng() % 6;
    return n;
  }
};

struct fixture {
  corpus c;
  form f;
  scratch_dir dir;
  qix* x = nullptr;
  qix_query_context* ctx = nullptr;
  vterm_set* set = nullptr;

  fixture(corpus corp, form how) : c(std::move(corp)), f(how) {
    if (f == form::patched) {
      // Term 8 removed, term 7 replaced by doc-only postings: both out of
      // positional use; the others read their lists.
      c.status.assign(c.terms.size(), 0);
      c.status[8] = '1';
      c.patch_lists.resize(c.terms.size());
    }
    if (f == form::building) {
      x = posting_fixture::make_building(c, dir.file("b"));
      x->docs = posting_fixture::make_docs(c);
    } else {
      x = posting_fixture::make_loaded(c);
    }
    ctx = new_query_context_qix();
    set = new_vterm_set();
  }
  ~fixture() {
    free_vterm_set(set, 0);
    free_query_context_qix(ctx, 0);
    posting_fixture::release_index(x);
  }
  std::vector<std::vector<entry>> lists() const {
    auto l = c.terms;
    if (f == form::patched) l[8].clear();
    return l;
  }
  vterm* build(const tnode& n, vterm* parent) {
    if (n.op == WORD) return add_word_vterm(set, n.term, parent);
    if (n.op == PHRASE) {
      std::vector<uint32_t> t;
      for (const tnode& k : n.kids) t.push_back(k.term);
      return add_phrase_vterm(set, t, parent);
    }
    vterm* v = add_bool_vterm(set, n.op, n.param, parent);
    for (const tnode& k : n.kids) build(k, v);
    return v;
  }
  uint32_t infos() const { return (uint32_t)c.first_doc.size(); }
};

std::string show(const tnode& n) {
  if (n.op == WORD) return "w" + std::to_string(n.term);
  if (n.op == PHRASE) {
    std::string s = "\"";
    for (const tnode& k : n.kids) s += (s.size() > 1 ? " w" : "w") + std::to_string(k.term);
    return s + "\"";
  }
  std::string s = "op" + std::to_string(n.op) + "_" + std::to_string(n.param) + "(";
  for (const tnode& k : n.kids) s += show(k) + " ";
  return s + ")";
}

// The first difference of two record lists.
std::string diff(const std::vector<uint32_t>& got, const std::set<uint32_t>& want) {
  std::vector<uint32_t> w(want.begin(), want.end());
  for (size_t i = 0; i < std::max(got.size(), w.size()); i++) {
    uint32_t a = i < got.size() ? got[i] : NONE, b = i < w.size() ? w[i] : NONE;
    if (a != b) {
      std::string t = "at " + std::to_string(i) + ": got " + std::to_string(a) + " want " + std::to_string(b) + "; got";
      for (size_t k = i > 3 ? i - 3 : 0; k < i + 4 && k < got.size(); k++) t += " " + std::to_string(got[k]);
      t += "; want";
      for (size_t k = i > 3 ? i - 3 : 0; k < i + 4 && k < w.size(); k++) t += " " + std::to_string(w[k]);
      return t;
    }
  }
  return "";
}

// Every record a tree matches, enumerated forward and backward a record at a time.
void check_records(fixture& fx, const oracle& o, const tnode& t, bool backward = true) {
  SCOPED_TRACE(show(t));
  std::set<uint32_t> want = o.records(t);
  vterm* v = fx.build(t, nullptr);
  const vterm_pos_mask m = {1, 0, 0, 0, 0};
  open_vterm(v, fx.x, fx.ctx);
  std::vector<uint32_t> got;
  for (uint32_t g = 0, step = 0; g < fx.infos() && step < 400; step++) {
    vterm_pos r = {g, 0, 0, 0, 0}, out;
    if (next_pos_vterm(&out, v, fx.x, &r, &m, 1, fx.ctx) == NONE) break;
    ASSERT_GE(out.info, g);
    got.push_back(out.info);
    g = out.info + 1;
  }
  ASSERT_EQ(diff(got, want), "") << "forward";
  if (!backward) return;
  reset_vterm(v, fx.x, fx.ctx);
  got.clear();
  for (uint32_t g = fx.infos() - 1, step = 0; step < 400; step++) {
    vterm_pos r = {g, 0, 0, 0, 0}, out;
    if (prev_pos_vterm(&out, v, fx.x, &r, &m, 1, fx.ctx) == NONE) break;
    ASSERT_LE(out.info, g);
    got.push_back(out.info);
    if (out.info == 0) break;
    g = out.info - 1;
  }
  std::reverse(got.begin(), got.end());
  ASSERT_EQ(diff(got, want), "") << "backward";
}

// Every match position of a positional tree, in order; OR trees backward too.
void check_positions(fixture& fx, const oracle& o, const tnode& t, bool backward) {
  SCOPED_TRACE(show(t));
  std::vector<occ> want = o.positions(t);
  vterm* v = fx.build(t, nullptr);
  const vterm_pos_mask m = {1, 1, 0, 0, 1};
  open_vterm(v, fx.x, fx.ctx);
  std::vector<occ> got;
  vterm_pos r = {0, 0, 0, 0, 0};
  for (uint32_t step = 0; step < 40000; step++) {
    vterm_pos out;
    uint32_t d = next_pos_vterm(&out, v, fx.x, &r, &m, 1, fx.ctx);
    if (d == NONE) break;
    ASSERT_EQ(d, out.doc);
    ASSERT_EQ(out.info, fx.c.info_of(out.doc));
    got.push_back({out.doc, out.pos, 0});
    r = {out.info, out.doc, 0, 0, out.pos + 1};
  }
  ASSERT_EQ(got.size(), want.size()) << "forward";
  for (size_t i = 0; i < got.size(); i++)
    ASSERT_TRUE(got[i] == want[i]) << i << ": " << got[i].doc << ":" << got[i].pos << " want " << want[i].doc << ":"
                                   << want[i].pos;
  if (!backward) return;
  reset_vterm(v, fx.x, fx.ctx);
  got.clear();
  uint32_t last = fx.c.nb_docs - 1;
  r = {fx.c.info_of(last), last, 0, NONE, NONE};
  for (uint32_t step = 0; step < 40000; step++) {
    vterm_pos out;
    if (prev_pos_vterm(&out, v, fx.x, &r, &m, 1, fx.ctx) == NONE) break;
    got.push_back({out.doc, out.pos, 0});
    if (out.pos > 0) {
      r = {out.info, out.doc, 0, NONE, out.pos - 1};
    } else {
      if (out.doc == 0) break;
      r = {fx.c.info_of(out.doc - 1), out.doc - 1, 0, NONE, NONE};
    }
  }
  std::reverse(got.begin(), got.end());
  ASSERT_EQ(got.size(), want.size()) << "backward";
  for (size_t i = 0; i < got.size(); i++) ASSERT_TRUE(got[i] == want[i]) << i;
}

// Whether backward seeks find the same records as forward ones: positional
// operators report a window at its first position but a backward seek bounds
// its last one, so they agree when no positional operator (nor MINOC_n,
// which counts their matches) has one below it.
bool is_positional(uint32_t op) {
  return op == VTERM_DIST || op == VTERM_ORD || op == VTERM_ORDDIST || op == VTERM_SENT;
}
bool has_positional(const tnode& t) {
  if (t.op == WORD || t.op == PHRASE) return false;
  if (is_positional(t.op)) return true;
  for (const tnode& k : t.kids)
    if (has_positional(k)) return true;
  return false;
}
bool mirrors(const tnode& t) {
  if (t.op == WORD || t.op == PHRASE) return true;
  for (const tnode& k : t.kids) {
    if ((is_positional(t.op) || t.op == VTERM_MINOC) && has_positional(k)) return false;
    if (!mirrors(k)) return false;
  }
  return true;
}

bool only_or(const tnode& t) {
  if (t.op == WORD || t.op == PHRASE) return true;
  if (t.op != VTERM_OR) return false;
  for (const tnode& k : t.kids)
    if (!only_or(k)) return false;
  return true;
}

class OperatorOracle : public testing::TestWithParam<form> {};

// 2,010 trees over the three forms: the records of any tree, and the match
// positions of the positional ones.
TEST_P(OperatorOracle, RandomTreesMatchTheirRecords) {
  capture_errors errors;
  fixture fx(tree_corpus(), GetParam());
  oracle o{fx.c, fx.lists()};
  generator gen;
  gen.rng.seed(77 + (uint32_t)GetParam());
  for (uint32_t i = 0; i < 400; i++) {
    tnode t = gen.any(1 + gen.rng() % 4);
    check_records(fx, o, t, mirrors(t));
    if (HasFatalFailure()) return;
    clear_vterm_set(fx.set);
  }
  EXPECT_TRUE(errors.empty()) << errors[0].second;
}

TEST_P(OperatorOracle, RandomPositionalTreesMatchTheirPositions) {
  capture_errors errors;
  fixture fx(tree_corpus(), GetParam());
  oracle o{fx.c, fx.lists()};
  generator gen;
  gen.rng.seed(177 + (uint32_t)GetParam());
  uint32_t phrases_found = 0;  // phrases at the top that match: the fixture does exercise them
  for (uint32_t i = 0; i < 270; i++) {
    tnode t = gen.positional(1 + gen.rng() % 3);
    if (t.op == PHRASE && !o.positions(t).empty()) phrases_found++;
    check_positions(fx, o, t, only_or(t));
    if (HasFatalFailure()) return;
    clear_vterm_set(fx.set);
  }
  EXPECT_GE(phrases_found, 5u);
  EXPECT_TRUE(errors.empty()) << errors[0].second;
}

// AND of words walked as the boolean search walks it: doc by doc from a
// doc bound, each search starting at the record after the last one found.
// Each answer is the first record from the bound's on in which every child
// has a doc at or after the bound, and the least of those docs; with the
// filter keeping every doc, with bypass, and with a field filter that the
// walk must consult doc by doc. Words repeat (the same term twice is two cursors).
TEST_P(OperatorOracle, AndOfWordsWalkedDocByDoc) {
  capture_errors errors;
  corpus c = tree_corpus();
  c.fields.resize(c.nb_docs);
  for (uint32_t d = 0; d < c.nb_docs; d++) c.fields[d] = d % 3 == 1 ? 1 : 0;
  fixture fx(c, GetParam());
  std::vector<std::vector<entry>> lists = fx.lists();
  qix_term_filter* field0 = new_qix_term_filter();
  set_field_qix_term_filter(field0, 0);
  std::mt19937 rng(31 + (uint32_t)GetParam());
  enum { KEEPS_ALL, BYPASS, FIELD };
  uint32_t answers = 0;
  for (uint32_t i = 0; i < 240; i++) {
    uint32_t how = i % 3;
    std::vector<uint32_t> terms;
    for (uint32_t k = 2 + rng() % 3; terms.size() < k;) terms.push_back(rng() % 9);
    if (rng() % 5 == 0) terms[1] = terms[0];
    std::string name = "terms";
    for (uint32_t t : terms) name += " " + std::to_string(t);
    SCOPED_TRACE(name + " filter " + std::to_string(how));
    vterm* root = add_bool_vterm(fx.set, VTERM_AND, 0, nullptr);
    for (uint32_t t : terms) {
      vterm* w = add_word_vterm(fx.set, t, root);
      if (how == FIELD) copy_chunks_vterm(w, field0);
    }
    auto kept = [&](uint32_t doc) { return how != FIELD || c.fields[doc] == 0; };
    // The brute-force answer from doc bound d: (doc, record) or NONE.
    auto expected = [&](uint32_t d, uint32_t* record) {
      for (uint32_t g = c.info_of(d); g < fx.infos(); g++) {
        uint32_t from = std::max(d, c.first_doc[g]);
        uint32_t end = g + 1 < fx.infos() ? c.first_doc[g + 1] : c.nb_docs;
        uint32_t least = NONE;
        bool all = true;
        for (uint32_t t : terms) {
          uint32_t at = NONE;
          for (const entry& e : lists[t])
            if (e.doc >= from && e.doc < end && kept(e.doc)) {
              at = e.doc;
              break;
            }
          if (at == NONE) all = false;
          least = std::min(least, at);
        }
        if (all) {
          *record = g;
          return least;
        }
      }
      return NONE;
    };
    open_vterm(root, fx.x, fx.ctx);
    // The first bound falls inside a record now and then.
    uint32_t d = rng() % 4 == 0 ? rng() % 40 : 0;
    for (uint32_t step = 0; step < 400 && d < c.nb_docs; step++) {
      uint32_t want_record = NONE, record = NONE;
      uint32_t want = expected(d, &want_record);
      uint32_t got = next_doc_vterm(&record, root, fx.x, d, how == BYPASS, fx.ctx);
      ASSERT_EQ(got, want) << "from doc " << d;
      if (got == NONE) break;
      ASSERT_EQ(record, want_record) << "from doc " << d;
      answers++;
      d = record + 1 < fx.infos() ? c.first_doc[record + 1] : c.nb_docs;
    }
    clear_vterm_set(fx.set);
  }
  free_qix_term_filter(field0);
  EXPECT_GE(answers, 1000u);
  EXPECT_TRUE(errors.empty()) << errors[0].second;
}

// An operator over words (its code and parameter drawn by pick), as a
// phrase of a search is walked: every match position in order, then doc by
// doc from random bounds, with the filter keeping every doc, with a field
// filter on every word that bypass overrides, on every word, and on the
// first word only (a match needs all the words in one doc, so the last two
// keep the matches in the field's docs). The words repeat now and then (the
// same term twice is two cursors).
void check_words_under_filters(form f, uint32_t seed, void (*pick)(std::mt19937& rng, tnode& t)) {
  capture_errors errors;
  corpus c = tree_corpus();
  c.fields.resize(c.nb_docs);
  for (uint32_t d = 0; d < c.nb_docs; d++) c.fields[d] = d % 3 == 1 ? 1 : 0;
  fixture fx(c, f);
  oracle o{fx.c, fx.lists()};
  qix_term_filter* field0 = new_qix_term_filter();
  set_field_qix_term_filter(field0, 0);
  std::mt19937 rng(seed + (uint32_t)f);
  enum { KEEPS_ALL, BYPASS, FIELD, FIRST_FIELD };
  uint32_t matches = 0;
  for (uint32_t i = 0; i < 160; i++) {
    uint32_t how = i % 4;
    tnode t;
    pick(rng, t);
    for (uint32_t k = 2 + rng() % 2; t.kids.size() < k;) {
      tnode w;
      w.term = rng() % 5;
      t.kids.push_back(w);
    }
    if (rng() % 6 == 0) t.kids[1].term = t.kids[0].term;
    SCOPED_TRACE(show(t) + " filter " + std::to_string(how));
    std::vector<occ> want;
    for (const occ& m : o.positions(t))
      if (how < FIELD || c.fields[m.doc] == 0) want.push_back(m);
    matches += (uint32_t)want.size();
    vterm* v = fx.build(t, nullptr);
    if (how != KEEPS_ALL)
      for (uint32_t k = 0; k < (how == FIRST_FIELD ? 1 : t.kids.size()); k++)
        copy_chunks_vterm((vterm*)get_ptr_array(v->bool_part->children, k), field0);
    const uint32_t bypass = how == BYPASS;
    const vterm_pos_mask m = {1, 1, 0, 0, 1};
    open_vterm(v, fx.x, fx.ctx);
    std::vector<occ> got;
    vterm_pos r = {0, 0, 0, 0, 0};
    for (uint32_t step = 0; step < 40000; step++) {
      vterm_pos out;
      if (next_pos_vterm(&out, v, fx.x, &r, &m, bypass, fx.ctx) == NONE) break;
      ASSERT_EQ(out.info, fx.c.info_of(out.doc));
      got.push_back({out.doc, out.pos, 0});
      r = {out.info, out.doc, 0, 0, out.pos + 1};
    }
    ASSERT_EQ(got.size(), want.size());
    for (size_t k = 0; k < got.size(); k++)
      ASSERT_TRUE(got[k] == want[k]) << k << ": " << got[k].doc << ":" << got[k].pos << " want " << want[k].doc
                                     << ":" << want[k].pos;
    // Doc by doc from increasing bounds, some inside a record.
    open_vterm(v, fx.x, fx.ctx);
    for (uint32_t d = rng() % 50; d < c.nb_docs; d += 1 + rng() % 60) {
      uint32_t want_doc = NONE;
      for (const occ& w : want)
        if (w.doc >= d) {
          want_doc = w.doc;
          break;
        }
      uint32_t record = NONE;
      uint32_t doc = next_doc_vterm(&record, v, fx.x, d, bypass, fx.ctx);
      ASSERT_EQ(doc, want_doc) << "from doc " << d;
      if (doc == NONE) break;
      ASSERT_EQ(record, c.info_of(doc));
      d = doc;
    }
    clear_vterm_set(fx.set);
  }
  free_qix_term_filter(field0);
  EXPECT_GE(matches, 500u);
  EXPECT_TRUE(errors.empty()) << errors[0].second;
}

TEST_P(OperatorOracle, OrderedWordsUnderFilters) {
  check_words_under_filters(GetParam(), 53, [](std::mt19937& rng, tnode& t) {
    t.op = rng() % 3 == 0 ? VTERM_ORD : VTERM_ORDDIST;
    t.param = t.op == VTERM_ORDDIST ? 1 + rng() % 3 : 0;
  });
}

// DIST_n over words: over a loaded index whose filters check nothing (or
// bypass) the words are brought to a common doc by doc seeks and asked
// through their inline seeks; the field filters take the walk's own path.
TEST_P(OperatorOracle, DistOfWordsUnderFilters) {
  check_words_under_filters(GetParam(), 61, [](std::mt19937& rng, tnode& t) {
    t.op = VTERM_DIST;
    t.param = rng() % 5;
  });
}

INSTANTIATE_TEST_SUITE_P(Forms, OperatorOracle, testing::Values(form::loaded, form::building, form::patched));

}  // namespace

namespace {

// A small loaded index from text: records of docs, words a to h (term ids 0
// to 7), any other word a filler, "." ending a sentence.
struct mini {
  corpus c;
  qix* x;
  qix_query_context* ctx;
  vterm_set* set;
  // tweak: changes to the corpus (fields, dates, patch) before it is indexed.
  explicit mini(const std::vector<std::vector<std::string>>& records,
                const std::function<void(corpus&)>& tweak = nullptr) {
    c.context_level = 1;
    c.terms.resize(8);
    for (const auto& rec : records) {
      c.first_doc.push_back(c.nb_docs);
      c.dates.push_back(20000101);
      for (const std::string& text : rec) {
        std::vector<entry> here(8);
        uint32_t pos = 0, sent = 0;
        for (size_t i = 0; i < text.size();) {
          size_t j = text.find(' ', i);
          if (j == std::string::npos) j = text.size();
          std::string w = text.substr(i, j - i);
          i = j + 1;
          if (w.empty()) continue;
          if (w == ".") {
            sent++;
            continue;
          }
          if (w.size() == 1 && w[0] >= 'a' && w[0] <= 'h') {
            here[w[0] - 'a'].pos.push_back(pos);
            here[w[0] - 'a'].sent.push_back(sent);
          }
          pos++;
        }
        for (uint32_t t = 0; t < 8; t++)
          if (!here[t].pos.empty()) {
            here[t].doc = c.nb_docs;
            c.terms[t].push_back(here[t]);
          }
        c.nb_docs++;
      }
    }
    if (tweak) tweak(c);
    x = posting_fixture::make_loaded(c);
    ctx = new_query_context_qix();
    set = new_vterm_set();
  }
  ~mini() {
    free_vterm_set(set, 0);
    free_query_context_qix(ctx, 0);
    posting_fixture::release_index(x);
  }
  // A tree in prefix form: "a", "OR(a b)", "DIST2(a b)", "MINOC3(a)", a phrase "'a b c'".
  vterm* parse(const char** s, vterm* parent) {
    while (**s == ' ') (*s)++;
    if (**s == '\'') {
      std::vector<uint32_t> terms;
      for ((*s)++; **s && **s != '\''; (*s)++)
        if (**s != ' ') terms.push_back((uint32_t)(**s - 'a'));
      (*s)++;
      return add_phrase_vterm(set, terms, parent);
    }
    if (**s >= 'a' && **s <= 'h' && (*s)[1] != 'r') {
      uint32_t t = (uint32_t)(**s - 'a');
      (*s)++;
      return add_word_vterm(set, t, parent);
    }
    static const struct {
      const char* name;
      uint32_t op;
    } ops[] = {{"ORDDIST", VTERM_ORDDIST}, {"ORD", VTERM_ORD},       {"OR", VTERM_OR},     {"AND", VTERM_AND},
               {"NOTDIST", VTERM_NOTDIST}, {"NOTSENT", VTERM_NOTSENT}, {"NOTPAR", VTERM_NOTPAR}, {"NOTIN", VTERM_NOTIN},
               {"NOT", VTERM_NOT},         {"MINOC", VTERM_MINOC},     {"MIN", VTERM_MIN},       {"DIST", VTERM_DIST},
               {"START", VTERM_START},     {"END", VTERM_END},         {"SENT", VTERM_SENT},     {"PAR", VTERM_PAR}};
    for (const auto& o : ops) {
      size_t n = strlen(o.name);
      if (strncmp(*s, o.name, n)) continue;
      *s += n;
      uint32_t param = 0;
      while (**s >= '0' && **s <= '9') param = param * 10 + (uint32_t)(*(*s)++ - '0');
      vterm* v = add_bool_vterm(set, o.op, param, parent);
      (*s)++;  // (
      for (;;) {
        while (**s == ' ') (*s)++;
        if (**s == ')') break;
        parse(s, v);
      }
      (*s)++;
      return v;
    }
    ADD_FAILURE() << "bad tree " << *s;
    return nullptr;
  }
  vterm* tree(const char* text) { return parse(&text, nullptr); }

  // The matches forward from the start: "doc:pos" (or "doc" at doc level), space-separated.
  std::string forward(vterm* v, bool positions) {
    vterm_pos_mask m = {1, 1, 0, 0, (uint8_t)positions};
    vterm_pos r = {0, 0, 0, 0, 0}, out;
    std::string got;
    open_vterm(v, x, ctx);
    for (uint32_t step = 0; step < 100; step++) {
      if (next_pos_vterm(&out, v, x, &r, &m, 1, ctx) == NONE) break;
      got += (got.empty() ? "" : " ") + std::to_string(out.doc) + (positions ? ":" + std::to_string(out.pos) : "");
      r = positions ? vterm_pos{out.info, out.doc, 0, 0, out.pos + 1} : vterm_pos{0, out.doc + 1, 0, 0, 0};
      if (r.doc >= c.nb_docs) break;
      if (!positions) r.info = c.info_of(r.doc);
    }
    return got;
  }
  // The same backward from the end, listed in ascending order.
  std::string backward(vterm* v, bool positions) {
    vterm_pos_mask m = {1, 1, 0, 0, (uint8_t)positions};
    vterm_pos r = {c.info_of(c.nb_docs - 1), c.nb_docs - 1, 0, NONE, NONE}, out;
    std::vector<std::string> got;
    reset_vterm(v, x, ctx);
    for (uint32_t step = 0; step < 100; step++) {
      if (prev_pos_vterm(&out, v, x, &r, &m, 1, ctx) == NONE) break;
      got.push_back(std::to_string(out.doc) + (positions ? ":" + std::to_string(out.pos) : ""));
      if (positions && out.pos > 0) {
        r = {out.info, out.doc, 0, NONE, out.pos - 1};
      } else {
        if (out.doc == 0) break;
        r = {c.info_of(out.doc - 1), out.doc - 1, 0, NONE, NONE};
      }
    }
    std::string s;
    for (size_t i = got.size(); i-- > 0;) s += (s.empty() ? "" : " ") + got[i];
    return s;
  }
};

struct table_case {
  const char* what;
  std::vector<std::vector<std::string>> records;
  const char* tree;
  bool positions;
  const char* want;       // forward
  const char* want_back = nullptr;  // backward, when it differs
};

TEST(VtermOperators, Cases) {
  const table_case cases[] = {
      {"OR of two children at one position: once", {{"a x a"}}, "OR(a a)", true, "0:0 0:2"},
      {"OR merges children in order", {{"b a", "a"}, {"b"}}, "OR(a b)", true, "0:0 0:1 1:0 2:0"},
      {"AND of terms in different docs of one record", {{"a", "x", "b a"}, {"a"}}, "AND(a b)", true, "0:0 2:0 2:1"},
      {"AND with a child that never matches", {{"a"}, {"a"}}, "AND(a h)", true, ""},
      // Forward NOT gives a record's last doc, backward its first.
      {"NOT answers each record's last doc", {{"a", "x"}, {"b", "x"}, {"a"}}, "NOT(a)", false, "3", "2"},
      {"NOT at the last record without a match", {{"a"}, {"a"}, {"b", "x"}}, "NOT(a)", false, "3", "2"},
      {"NOT of a term in every record", {{"a"}, {"a"}}, "NOT(a)", false, ""},
      // MIN_n counts the children matching at or after the request (before it, backward).
      {"MIN_2 skips a record with one of three", {{"a"}, {"a", "b"}, {"c"}}, "MIN2(a b c)", false, "1", "2"},
      {"MINOC_3 over one term three times", {{"a b"}, {"x", "a a a"}}, "MINOC3(a)", false, "2"},
      {"MINOC_3 counts over docs of a record", {{"a x a", "a"}, {"a"}}, "MINOC3(a)", false, "0", "1"},
      {"MINOC_2 over eight children", {{"a"}, {"c"}, {"x", "b f"}, {"h g"}}, "MINOC2(a b c d e f g h)", false,
       "3 4"},
      {"DIST_0 never matches distinct terms", {{"a b", "b a"}}, "DIST0(a b)", true, ""},
      {"DIST_2 both ways, reported at the start", {{"a x b", "b x a", "a x x b", "x b a"}}, "DIST2(a b)", true,
       "0:0 1:0 3:1"},
      {"ORD in order only", {{"b a x b", "b a"}}, "ORD(a b)", true, "0:1"},
      {"ORDDIST_1: a b only", {{"x a b", "b a", "a x b"}}, "ORDDIST1(a b)", true, "0:1"},
      {"SENT needs one sentence", {{"a . b", "b x . x a"}, {"b . a b"}}, "SENT(a b)", false, "2"},
      {"SENT of an OR", {{"a . c", "x d . b a"}}, "SENT(a OR(b c))", false, "1"},
  };
  capture_errors errors;
  for (const table_case& tc : cases) {
    SCOPED_TRACE(tc.what);
    mini m(tc.records);
    vterm* v = m.tree(tc.tree);
    EXPECT_EQ(m.forward(v, tc.positions), tc.want) << "forward";
    EXPECT_EQ(m.backward(v, tc.positions), tc.want_back ? tc.want_back : tc.want) << "backward";
  }
  EXPECT_TRUE(errors.empty());
}

TEST(VtermOperators, OrThatRanEmptyStaysEmptyUntilOpened) {
  mini m(std::vector<std::vector<std::string>>{{"a", "b"}, {"x"}});
  vterm* v = m.tree("OR(a b)");
  vterm_pos_mask mask = {1, 1, 0, 0, 0};
  vterm_pos out;
  open_vterm(v, m.x, m.ctx);
  vterm_pos r = {1, 2, 0, 0, 0};
  EXPECT_EQ(next_pos_vterm(&out, v, m.x, &r, &mask, 1, m.ctx), NONE);
  r = {0, 0, 0, 0, 0};
  EXPECT_EQ(next_pos_vterm(&out, v, m.x, &r, &mask, 1, m.ctx), NONE);
  open_vterm(v, m.x, m.ctx);
  EXPECT_EQ(next_pos_vterm(&out, v, m.x, &r, &mask, 1, m.ctx), 0u);
}

TEST(VtermOperators, UnevaluatedOperatorsAndForwardingNodesGiveNone) {
  capture_errors errors;
  mini m(std::vector<std::vector<std::string>>{{"a b a b", "b a"}});
  testing::internal::CaptureStderr();
  for (const char* t : {"NOTDIST1(a b)", "START1(a)", "END1(a)", "NOTSENT(a b)", "PAR(a b)", "NOTPAR(a b)",
                        "NOTIN(a b)"}) {
    SCOPED_TRACE(t);
    vterm* v = m.tree(t);
    EXPECT_EQ(m.forward(v, true), "");
    EXPECT_EQ(m.backward(v, true), "");
    EXPECT_EQ(m.forward(v, false), "");
  }
  // A forwarding node has no positions of its own, whatever it forwards to.
  vterm* v = m.tree("OR(a b)");
  v->bool_part->forward = 1;
  v->bool_part->forward_to = m.tree("a");
  EXPECT_EQ(m.forward(v, true), "");
  EXPECT_EQ(m.backward(v, false), "");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_TRUE(errors.empty());
}

TEST(VtermOperators, NotInsidePositionalOperatorsGivesNone) {
  capture_errors errors;
  mini m(std::vector<std::vector<std::string>>{{"a b", "a c"}});
  for (const char* t : {"DIST3(a NOT(b))", "ORD(a NOT(b))", "SENT(a NOT(b))", "MINOC1(NOT(b))"}) {
    SCOPED_TRACE(t);
    vterm* v = m.tree(t);
    testing::internal::CaptureStderr();
    EXPECT_EQ(m.forward(v, false), "");
    EXPECT_EQ(m.backward(v, false), "");
    std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("can't use NOT operator inside positional operator"), std::string::npos) << said;
  }
  EXPECT_TRUE(errors.empty());
}

}  // namespace

namespace {

// A corrupt list read while MINOC_n counts occurrences: the reading step's
// report (code 0) once, then none; nothing is read outside the list.
TEST(VtermOperators, CorruptListUnderMinocIsReportedOnceThenGivesNone) {
  corpus c;
  c.nb_docs = 10;
  c.first_doc = {0, 5};
  c.dates = {20000101, 20000201};
  c.terms = {{{1, {0}, {0}}, {2, {0, 3}, {0, 0}}, {7, {1}, {0}}}};
  const uint64_t second = posting_fixture::encode_entry(c.terms[0][0], NONE, 0).size();
  for (bool backward : {false, true}) {
    SCOPED_TRACE(backward ? "backward" : "forward");
    capture_errors errors;
    qix* x = posting_fixture::make_loaded(c);
    uint8_t* bytes = (uint8_t*)x->toc_map;
    const uint64_t end = x->toc_size;
    std::string want;
    if (backward) {
      bytes[end - 1] = 0x7F;  // the last entry's back_size reaches before the list
      want = "index corrupted. v->tocpos<size_back_size+back_size v->tocpos=" + std::to_string(end) +
             " size_back_size=1 back_size=127\n";
    } else {
      bytes[second + 1] = 0x7F;  // the second entry's length runs past the list
      want = "index corrupted. v->tocpos=" + std::to_string(second) + " outside the list 0.." + std::to_string(end) +
             "\n";
    }
    qix_query_context* ctx = new_query_context_qix();
    vterm_set* set = new_vterm_set();
    vterm* v = add_bool_vterm(set, VTERM_MINOC, 3, nullptr);
    add_word_vterm(set, 0, v);
    vterm_pos_mask m = {1, 1, 0, 0, 0};
    vterm_pos out;
    if (backward) {
      reset_vterm(v, x, ctx);
      for (uint32_t d : {9u, 6u, 4u, 0u}) {
        vterm_pos r = {d < 5 ? 0u : 1u, d, 0, NONE, NONE};
        EXPECT_EQ(prev_pos_vterm(&out, v, x, &r, &m, 1, ctx), NONE) << d;
      }
    } else {
      open_vterm(v, x, ctx);
      for (uint32_t d : {0u, 1u, 5u, 9u}) {
        vterm_pos r = {d < 5 ? 0u : 1u, d, 0, 0, 0};
        EXPECT_EQ(next_pos_vterm(&out, v, x, &r, &m, 1, ctx), NONE) << d;
      }
    }
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].first, 0u);
    while (!want.empty() && want.back() == '\n') want.pop_back();  // the handler gets no line feed
    EXPECT_EQ(errors[0].second, want);
    free_vterm_set(set, 0);
    free_query_context_qix(ctx, 0);
    posting_fixture::release_index(x);
  }
}

}  // namespace

namespace {

struct phrase_case {
  const char* what;
  std::vector<std::vector<std::string>> records;
  const char* tree;
  bool positions;
  const char* want;
};

// Phrases alone and under operators, forward and backward (listed ascending).
TEST(VtermPhrase, Cases) {
  const phrase_case cases[] = {
      {"words in a doc but never consecutive", {{"a x b", "b a", "a b"}}, "'a b'", true, "2:0"},
      {"two occurrences in a doc, in order", {{"a b x a b"}}, "'a b'", true, "0:0 0:3"},
      {"overlapping occurrences of one word", {{"a a a"}}, "'a a'", true, "0:0 0:1"},
      {"three words over records", {{"a b c", "x a b c"}, {"a b x c"}}, "'a b c'", true, "0:0 1:1"},
      {"four words, one near miss", {{"a b c d", "a b c x d", "x a b c d"}}, "'a b c d'", true, "0:0 2:1"},
      {"a word with no docs", {{"a b", "a x"}}, "'a h'", true, ""},
      {"at doc level", {{"a b", "b a"}, {"x"}, {"c a b"}}, "'a b'", false, "0 3"},
      {"under OR", {{"c a b"}, {"b a"}}, "OR('a b' c)", true, "0:0 0:1"},
      {"under DIST, placed at its start", {{"a b x c", "c x x a b"}}, "DIST3('a b' c)", true, "0:0 1:0"},
      {"under AND at record level", {{"a b", "c"}, {"a b"}}, "AND('a b' c)", false, "0 1"},
  };
  capture_errors errors;
  for (const phrase_case& tc : cases) {
    SCOPED_TRACE(tc.what);
    mini m(tc.records);
    vterm* v = m.tree(tc.tree);
    EXPECT_EQ(m.forward(v, tc.positions), tc.want) << "forward";
    EXPECT_EQ(m.backward(v, tc.positions), tc.want) << "backward";
  }
  EXPECT_TRUE(errors.empty());
}

// Position bounds: forward, the first phrase at or after the bound in the
// request's doc; backward, the last one starting at or before it, and in
// earlier docs their last.
TEST(VtermPhrase, PositionBounds) {
  capture_errors errors;
  mini m(std::vector<std::vector<std::string>>{{"a b a b"}, {"x a b y a b"}});
  vterm* v = m.tree("'a b'");
  const vterm_pos_mask mask = {1, 1, 0, 0, 1};
  struct row {
    bool backward;
    vterm_pos request;
    uint32_t doc, pos;
  } rows[] = {
      {false, {0, 0, 0, 0, 0}, 0, 0}, {false, {0, 0, 0, 0, 1}, 0, 2}, {false, {0, 0, 0, 0, 3}, 1, 1},
      {false, {1, 1, 0, 0, 2}, 1, 4}, {false, {1, 1, 0, 0, 4}, 1, 4}, {false, {1, 1, 0, 0, 5}, NONE, 0},
      {true, {1, 1, 0, NONE, NONE}, 1, 4}, {true, {1, 1, 0, NONE, 4}, 1, 4}, {true, {1, 1, 0, NONE, 3}, 1, 1},
      {true, {1, 1, 0, NONE, 1}, 1, 1}, {true, {1, 1, 0, NONE, 0}, 0, 2}, {true, {0, 0, 0, NONE, 1}, 0, 0},
  };
  bool opened = false, reset = false;
  for (const row& r : rows) {
    SCOPED_TRACE(std::to_string(r.backward) + " " + std::to_string(r.request.doc) + ":" + std::to_string(r.request.pos));
    vterm_pos out;
    uint32_t got;
    if (r.backward) {
      if (!reset) reset_vterm(v, m.x, m.ctx), reset = true;
      got = prev_pos_vterm(&out, v, m.x, &r.request, &mask, 1, m.ctx);
    } else {
      if (!opened) open_vterm(v, m.x, m.ctx), opened = true;
      got = next_pos_vterm(&out, v, m.x, &r.request, &mask, 1, m.ctx);
    }
    EXPECT_EQ(got, r.doc);
    if (got != NONE) {
      EXPECT_EQ(out.doc, r.doc);
      EXPECT_EQ(out.pos, r.pos);
      EXPECT_EQ(count_at_doc_vterm(v, r.doc), 1u);
    }
  }
  EXPECT_TRUE(errors.empty());
}

// A word the alphabet lacks, a word without docs, and a patched word: the
// phrase is done in both directions; its other words still match alone.
TEST(VtermPhrase, MissingOrPatchedWordMatchesNothing) {
  capture_errors errors;
  mini m(std::vector<std::vector<std::string>>{{"a b c", "c a b"}}, [](corpus& c) {
    c.status.assign(c.terms.size(), 0);
    c.status[2] = 'p';  // c's postings replaced by a list of docs
    c.patch_lists.resize(c.terms.size());
    c.patch_lists[2] = {0, 1};
  });
  vterm* absent = add_phrase_vterm(m.set, {0, NONE}, nullptr);
  vterm* none = m.tree("'a h'");
  vterm* patched = m.tree("'b c'");
  for (vterm* v : {absent, none, patched}) {
    open_vterm(v, m.x, m.ctx);
    EXPECT_EQ(v->phrase->done, 1);
    reset_vterm(v, m.x, m.ctx);
    EXPECT_EQ(v->phrase->done, 1);
    EXPECT_EQ(m.forward(v, true), "");
    EXPECT_EQ(m.backward(v, false), "");
  }
  EXPECT_EQ(m.forward(m.tree("'a b'"), true), "0:0 1:1");
  EXPECT_TRUE(errors.empty());
}

// Rejected docs are passed over, also one rejected by date with the stop
// flag: a later doc outside the date-ordered stretch still matches.
TEST(VtermPhrase, FilterRejectionNeverEndsAForwardSeek) {
  capture_errors errors;
  mini m(std::vector<std::vector<std::string>>{{"a b"}, {"a b"}, {"a b"}, {"a b"}}, [](corpus& c) {
    c.dates = {20000101, 20000105, 20000301, 20000106};
    c.fields = {1, 0, 0, 0};
    c.ordered = 3;
  });
  vterm* v = m.tree("'a b'");
  add_field_qix_term_filter(v->phrase->chunks, 0);
  v->phrase->chunks->date_flag = 1;
  v->phrase->chunks->from_date = 20000101;
  v->phrase->chunks->to_date = 20000110;
  const vterm_pos_mask mask = {1, 1, 0, 0, 0};
  vterm_pos out, r = {0, 0, 0, 0, 0};
  open_vterm(v, m.x, m.ctx);
  EXPECT_EQ(next_pos_vterm(&out, v, m.x, &r, &mask, 0, m.ctx), 1u);  // doc 0: field 1
  r = {2, 2, 0, 0, 0};
  EXPECT_EQ(next_pos_vterm(&out, v, m.x, &r, &mask, 0, m.ctx), 3u);  // doc 2: dated after the range
  EXPECT_EQ(out.info, 3u);
  uint32_t info = 0;
  open_vterm(v, m.x, m.ctx);
  EXPECT_EQ(next_doc_from_date_vterm(&info, v, m.x, 20000102, 0, m.ctx), 1u);
  reset_vterm(v, m.x, m.ctx);
  EXPECT_EQ(prev_doc_vterm(&info, v, m.x, 2, 0, m.ctx), 1u);
  reset_vterm(v, m.x, m.ctx);
  EXPECT_EQ(prev_doc_to_date_vterm(&info, v, m.x, 20000105, 1, m.ctx), 1u);
  EXPECT_TRUE(errors.empty());
}

// idf x idf x the smallest tf among the words after the first, in the three
// idf cases, and weighed by the first word's field.
TEST(VtermPhrase, Score) {
  capture_errors errors;
  // "b a": b once and a three times in doc 0; both in docs 0 and 1 of 3.
  mini m(std::vector<std::vector<std::string>>{{"b a a a", "b a"}, {"x"}}, [](corpus& c) { c.fields = {1, 0, 0}; });
  vterm* v = m.tree("'b a'");
  const vterm_pos_mask mask = {1, 1, 0, 0, 0};
  vterm_pos out, r = {0, 0, 0, 0, 0};
  open_vterm(v, m.x, m.ctx);
  ASSERT_EQ(next_pos_vterm(&out, v, m.x, &r, &mask, 1, m.ctx), 0u);
  vterm_score_request req = {0, 99, 0, 0, nullptr};
  double score = 0;
  // The index's own counts: q = (2/4) (2/4).
  score_vterm(&score, v, 0, 0, &req, m.x);
  EXPECT_NEAR(score, log(4.0) * log(4.0) * 3, 1e-9);
  // A global doc count of 5 for the first word: q = 5/100 x 2/100.
  score_vterm(&score, v, 0, 5, &req, m.x);
  EXPECT_NEAR(score, log(1000.0) * log(1000.0) * 3, 1e-9);
  // Stored counts at least the doc count: the stored counts of the words.
  uint32_t global[8] = {7, 3, 0, 0, 0, 0, 0, 0};
  m.x->docs->reserved = 10;
  m.x->global_freq = global;
  m.x->global_freq_length = 8;
  score_vterm(&score, v, 0, 0, &req, m.x);
  EXPECT_NEAR(score, pow(log(121.0 / 21.0), 2) * 3, 1e-9);
  m.x->global_freq = nullptr;
  m.x->docs->reserved = 0;
  // Field weights: the first word's field 1 weighs 0.5; a doc of another record scores 0.
  const double weights[] = {2.0, 0.5};
  req.field_weight_count = 2;
  req.field_weights = weights;
  score_vterm(&score, v, 0, 0, &req, m.x);
  EXPECT_NEAR(score, log(4.0) * log(4.0) * 3 * 0.5, 1e-9);
  score_vterm(&score, v, 2, 0, &req, m.x);
  EXPECT_EQ(score, 0.0);
  score_vterm(&score, v, 0, 0, nullptr, m.x);
  EXPECT_EQ(score, 1.0);
  EXPECT_TRUE(errors.empty());
}

// The first word's counts and offsets, the terms a phrase highlights, its filter record.
TEST(VtermPhrase, EstimateOffsetsAndTerms) {
  capture_errors errors;
  mini m(std::vector<std::vector<std::string>>{{"b a", "a", "a b"}});
  vterm* v = m.tree("'a b'");
  open_vterm(v, m.x, m.ctx);
  EXPECT_EQ(estimate_vterm(v, m.x), 3u);
  uint64_t start = m.x->term_postings[0], end = m.x->term_postings[1];
  EXPECT_EQ(get_read_offset_vterm(v), start);
  uint32_t info = 7;
  uint64_t offset = 0;
  EXPECT_EQ(get_start_offset_vterm(&info, &offset, v, m.x), 0u);
  EXPECT_EQ(offset, end);
  EXPECT_EQ(get_end_offset_vterm(0, &offset, v, m.x), 0u);
  EXPECT_EQ(offset, start);
  vterm_terms terms = {0, 0, new_int_array(10)};
  collect_terms_vterm(v, &terms);
  collect_terms_vterm(add_phrase_vterm(m.set, {1, NONE}, nullptr), &terms);
  EXPECT_EQ(terms.count, 1u);
  ASSERT_EQ(terms.length, 3u);
  EXPECT_EQ((uint32_t)terms.ids->items[0], 0u);
  EXPECT_EQ((uint32_t)terms.ids->items[1], 1u);
  EXPECT_EQ((uint32_t)terms.ids->items[2], NONE);
  free_array(terms.ids);
  // The filter record: a copy of the request's, and its own afterwards.
  qix_term_filter* f = new_qix_term_filter();
  add_field_qix_term_filter(f, 3);
  copy_chunks_vterm_phrase(v->phrase, f);
  free_qix_term_filter(f);
  EXPECT_EQ(get_chunks_vterm(v), v->phrase->chunks);
  EXPECT_EQ(get_chunks_vterm(v)->field_count, 1u);
  EXPECT_TRUE(errors.empty());
}

}  // namespace

namespace {

// Phrase text through the index's tokenizer: runs lower-cased except field
// terms, braced words as written, backslash escapes; nothing is added to
// the alphabet.
TEST(VtermPhrase, TextBecomesTermIds) {
  capture_errors errors;
  qix_alph* alph = new_qix_alph();
  std::map<std::string, uint32_t> id;
  for (const char* w : {"new", "york", "New", "x}y", "xybt-Title", "a{b"}) {
    std::string s = w;
    id[w] = lookup_term_qix_alph(alph, s.data(), 1, 0, 1, nullptr);
  }
  const uint32_t span = id_span_qix_alph(alph);
  qix* x = new_qix();
  x->tokenizer = new_charset_tkize_tokenizer_o(new_charset_from_str_charset_tkize("[A-Za-z0-9_-]"));
  qix_query_context* ctx = new_query_context_qix();
  ctx->current = x;
  vterm_set* set = new_vterm_set();
  const struct {
    const char* text;
    std::vector<uint32_t> want;
  } cases[] = {
      {"New York", {id["new"], id["york"]}},
      {"new Boston york", {id["new"], NONE, id["york"]}},
      {"{New} york", {id["New"], id["york"]}},
      {"york{x\\}y}", {id["york"], id["x}y"]}},
      {"{a\\{b}new", {id["a{b"], id["new"]}},
      {"xybt-Title NEW", {id["xybt-Title"], id["new"]}},
      {"york, new.", {id["york"], id["new"]}},
      {"york\\", {id["york"]}},
      {"", {}},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.text);
    vterm* v = add_vterm(set);
    EXPECT_EQ(init_text_vterm_phrase(v->phrase, tc.text, ctx, alph), 1u);
    std::vector<uint32_t> got;
    for (uint32_t i = 0; i < v->phrase->count; i++) got.push_back((uint32_t)v->phrase->term_ids->items[i]);
    EXPECT_EQ(got, tc.want);
  }
  EXPECT_EQ(id_span_qix_alph(alph), span);
  free_vterm_set(set, 0);
  free_query_context_qix(ctx, 0);
  rm_qix(x, 0);
  release_qix_alph(alph, 0);
  EXPECT_TRUE(errors.empty());
}

// A context keeps one tokenizer state across texts and tokenizers: each
// tokenizer in turn (the next made after the last is freed, perhaps at its
// address) cuts every text as it does for a context used for nothing else.
TEST(VtermPhrase, KeptStateServesEveryNextTokenizer) {
  capture_errors errors;
  qix_alph* alph = new_qix_alph();
  for (const char* w : {"new", "york", "new-york", "ny2"}) {
    std::string s = w;
    lookup_term_qix_alph(alph, s.data(), 1, 0, 1, nullptr);
  }
  qix* x = new_qix();
  vterm_set* set = new_vterm_set();
  auto ids = [&](qix_query_context* ctx, const char* text) {
    vterm* v = add_vterm(set);
    EXPECT_EQ(init_text_vterm_phrase(v->phrase, text, ctx, alph), 1u);
    std::vector<uint32_t> got;
    for (uint32_t i = 0; i < v->phrase->count; i++) got.push_back((uint32_t)v->phrase->term_ids->items[i]);
    return got;
  };
  qix_query_context* kept = new_query_context_qix();
  kept->current = x;
  std::vector<std::vector<uint32_t>> first_text;
  for (const char* charset : {"[A-Za-z0-9_-]", "[a-z]", "[A-Za-z0-9_-]", "[a-z0-9]"}) {
    SCOPED_TRACE(charset);
    x->tokenizer = new_charset_tkize_tokenizer_o(new_charset_from_str_charset_tkize(charset));
    for (const char* text : {"New-York york", "ny2, {New} NEW-york", "", "york new-york new"}) {
      SCOPED_TRACE(text);
      qix_query_context* fresh = new_query_context_qix();
      fresh->current = x;
      std::vector<uint32_t> want = ids(fresh, text);
      EXPECT_EQ(ids(kept, text), want);
      if (!*text) {
        EXPECT_TRUE(want.empty());
      }
      if (text[0] == 'N') first_text.push_back(want);
      fresh->current = nullptr;
      free_query_context_qix(fresh, 0);
    }
    free_tokenizer_o(x->tokenizer, 0);
    x->tokenizer = nullptr;
  }
  // The tokenizers do cut differently: "new-york" is one word or two.
  ASSERT_EQ(first_text.size(), 4u);
  EXPECT_EQ(first_text[0], first_text[2]);
  EXPECT_NE(first_text[0], first_text[1]);
  kept->current = nullptr;
  free_vterm_set(set, 0);
  free_query_context_qix(kept, 0);
  rm_qix(x, 0);
  release_qix_alph(alph, 0);
  EXPECT_TRUE(errors.empty());
}

}  // namespace

namespace {

// Corrupt postings under a phrase: one report (code 0) with the exact text,
// then none from every seek until the next start; nothing read outside the list.
TEST(VtermPhrase, CorruptListIsReportedOnceThenGivesNone) {
  corpus c;
  c.nb_docs = 10;
  c.first_doc = {0, 5};
  c.dates = {20000101, 20000201};
  c.terms = {{{1, {0}, {0}}, {2, {0}, {0}}, {7, {0}, {0}}}, {{1, {1}, {0}}, {2, {1}, {0}}, {7, {1}, {0}}}};
  const uint64_t second = posting_fixture::encode_entry(c.terms[0][0], NONE, 0).size();
  enum what { length, back_size, last_doc, last_docs, odd_skip };
  struct row {
    what damage;
    bool backward;
    uint32_t bound;  // doc of the first seek
    const char* want;
  } rows[] = {
      {length, false, 2, "index corrupted. v->tocpos=%s outside the list 0..%e"},
      {back_size, true, 9,
       "index corrupted. v->dl_tocpos->buff[i]<size_back_size+back_size. v->dl_tocpos->buff[i]=%e size_back_size=1 "
       "back_size=127 i=0\n"},
      {back_size, true, 6,
       "index corrupted. v->dl_tocpos->buff[i]<size_back_size+back_size v->dl_tocpos->buff[i]=%e, size_back_size=1 "
       "back_size=127 i=0\n"},
      {last_docs, true, 9, "index corrupted. v->prev_doc<del_doc v->prev_doc=3 del_doc=5"},
      {last_doc, true, 2, "index corrupted, v->dl_prev_doc->buff[i]<del_doc v->dl_prev_doc->buff[i]=3 del_doc=5, i=0"},
      {odd_skip, false, 0, "index corrupted, v->dl_skip_pos->buff[i]%2!=0 v->dl_skip_pos->buff[i]=3 i=0\n"},
      {odd_skip, true, 9, "index corrupted, v->dl_skip_pos->buff[i]%2!=0 v->dl_skip_pos->buff[i]=3 i=0\n"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.want);
    capture_errors errors;
    qix* x = posting_fixture::make_loaded(c);
    uint8_t* bytes = (uint8_t*)x->toc_map;
    const uint64_t end = x->term_postings[1];  // the first word's list end
    if (r.damage == length) bytes[second + 1] = 0x7F;  // the second entry runs past the list
    if (r.damage == back_size) bytes[end - 1] = 0x7F;  // the last entry reaches before the list
    if (r.damage == last_doc || r.damage == last_docs) x->term_last_vdoc[0] = 3;
    if (r.damage == last_docs) x->term_last_vdoc[1] = 3;  // both words on doc 3: read again, not stepped over
    if (r.damage == odd_skip) x->term_skip_start[1] = 3;
    std::string want = r.want;
    for (auto [key, value] : {std::pair<std::string, uint64_t>{"%s", second}, {"%e", end}})
      if (want.find(key) != std::string::npos) want.replace(want.find(key), 2, std::to_string(value));
    qix_query_context* ctx = new_query_context_qix();
    vterm_set* set = new_vterm_set();
    vterm* v = add_phrase_vterm(set, {0, 1}, nullptr);
    vterm_pos_mask m = {1, 1, 0, 0, 1};
    vterm_pos out;
    if (r.backward) {
      reset_vterm(v, x, ctx);
      for (uint32_t d : {r.bound, 6u, 2u, 0u}) {
        vterm_pos q = {d < 5 ? 0u : 1u, d, 0, NONE, NONE};
        EXPECT_EQ(prev_pos_vterm(&out, v, x, &q, &m, 1, ctx), NONE) << d;
      }
    } else {
      open_vterm(v, x, ctx);
      for (uint32_t d : {r.bound, 5u, 9u}) {
        vterm_pos q = {d < 5 ? 0u : 1u, d, 0, 0, 0};
        EXPECT_EQ(next_pos_vterm(&out, v, x, &q, &m, 1, ctx), NONE) << d;
      }
    }
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].first, 0u);
    while (!want.empty() && want.back() == '\n') want.pop_back();  // the handler gets no line feed
    EXPECT_EQ(errors[0].second, want);
    free_vterm_set(set, 0);
    free_query_context_qix(ctx, 0);
    posting_fixture::release_index(x);
  }
}

}  // namespace

namespace {

// One word of a phrase moved on its own: to a doc, then to a position in the
// request's doc (later docs when it has none there), then past its end.
TEST(VtermPhrase, AdvanceOneWord) {
  capture_errors errors;
  mini m(std::vector<std::vector<std::string>>{{"a b", "x b b"}, {"b"}});
  vterm* v = m.tree("'a b'");
  open_vterm(v, m.x, m.ctx);
  vterm_phrase* p = v->phrase;
  struct row {
    vterm_pos r;
    vterm_pos_mask m;
    uint32_t doc, pos;
  } rows[] = {
      {{0, 0, 0, 0, 0}, {0, 1, 0, 0, 0}, 0, NONE}, {{0, 0, 0, 0, 2}, {0, 1, 0, 0, 1}, 1, NONE},
      {{0, 1, 0, 0, 2}, {0, 1, 0, 0, 1}, 1, 2},    {{1, 0, 0, 0, 0}, {1, 0, 0, 0, 0}, 2, NONE},
      {{1, 2, 0, 0, 5}, {1, 1, 0, 0, 1}, NONE, 0},
  };
  for (const row& w : rows) {
    vterm_pos r = w.r;
    vterm_pos_mask mask = w.m;
    uint32_t got = advance_term_vterm_phrase(p, m.x, 1, &r, &mask);
    EXPECT_EQ(got, w.doc);
    if (got != NONE && w.pos != NONE) {
      EXPECT_EQ(p->reads[1].pos, w.pos);
    }
  }
  EXPECT_EQ(p->done, 1);
  EXPECT_EQ(p->reads[0].prev_doc, NONE);
  EXPECT_TRUE(errors.empty());
}

}  // namespace
