// Gram matching over hand-built gram tables in the stored layout: a sub-match
// opened before one symbol and closed after another, occurrences ending
// together, a close on an empty stack, repeated runs, the result accessors,
// symbol names and the refusal without gram tables.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "entry_fixture.h"
#include "containers/alphabet/alph_o.h"
#include "containers/alphabet/hash_alph.h"
#include "automata/alph_o_fs/alp_ascii.h"
#include "automata/fsobject/fso_build.h"
#include "automata/fsobject/fsobject.h"
#include "patterns/fpat/fpat.h"
#include "patterns/fpat/fpat_gram.h"
#include "patterns/fpat/fpat_test_util.h"
#include "memory/mem/mem.h"
#include "base/dstring/d_string.h"
#include "test_support.h"

namespace {

constexpr uint32_t SEP = 99;
constexpr uint32_t END = 100000001;

fsobject* two_bands() {
  alph_o* a[2] = {new_alph_o_ascii(0), new_alph_o_ascii(0)};
  fsobject* f = new_fso_from_alphs(2, a, 0);
  release_alph_o(a[0], 0);
  release_alph_o(a[1], 0);
  return f;
}

// Symbol of each byte: b opens before itself, d closes after itself, others nothing.
uint32_t symbol_of(char c) { return c == 'b' ? 1 : c == 'd' ? 2 : 0; }

// Gram tables for the patterns: a two-band reverse trie (byte, symbol) and a
// one-state gram automaton sending symbol s to event list s.
fpat* gram_dictionary(const std::vector<std::string>& words) {
  fpat* d = fpat_test::hand_built(words);
  release_or_destroy_fso(d->rev_fso);
  fsobject* r = two_bands();
  r->addState(r);
  for (const std::string& w : words) {
    uint32_t s = 0;
    for (size_t k = w.size(); k-- > 0;) {
      uint32_t labels[2] = {(uint8_t)w[k], symbol_of(w[k])};
      uint32_t t = fpat_test::step(r, s, labels[0]);
      if (t == QB_ABSENT) {
        t = r->addState(r) - 1;
        r->addTrans(r, s, labels, t);
      }
      s = t;
    }
    r->setStateType(r, s, 1);
  }
  d->rev_fso = r;
  fsobject* g = two_bands();
  g->addState(g);
  for (uint32_t s = 0; s < 3; s++) {
    uint32_t labels[2] = {s, s};
    g->addTrans(g, 0, labels, 0);
  }
  d->gram_fso = g;
  // Event 0 opens, event 1 closes with value 42.
  const uint32_t events[] = {SEP, END, 0, SEP, END, SEP, 1, END};
  const uint32_t starts[] = {0, 2, 5};
  d->nb_events = 8;
  d->events = (uint32_t*)alloc_mem(sizeof events);
  memcpy(d->events, events, sizeof events);
  d->nb_event_starts = 3;
  d->event_starts = (uint32_t*)alloc_mem(sizeof starts);
  memcpy(d->event_starts, starts, sizeof starts);
  d->nb_event_ids = 2;
  d->opens = (uint8_t*)alloc_zeroed_mem(2);
  d->closes = (uint8_t*)alloc_zeroed_mem(2);
  d->event_values = (uint32_t*)alloc_zeroed_mem(8);
  d->opens[0] = 1;
  d->closes[1] = 1;
  d->event_values[1] = 42;
  d->event_separator = SEP;
  alph_o* names = new_hash_alph(nullptr);
  names->add(names, "S0)");
  names->add(names, "X)");
  d->gram_alph = names;
  return d;
}

typedef std::tuple<uint32_t, uint32_t, std::vector<std::tuple<uint32_t, uint32_t, uint32_t>>> occurrence;

std::vector<occurrence> results(fgram_result* r) {
  std::vector<occurrence> out;
  for (uint32_t w = 0; w < r->nb_matches; w++) {
    uint32_t s, e, v, n;
    slot_fn<void (*)(fgram_result*, uint32_t, uint32_t*, uint32_t*, uint32_t*, uint32_t*)>(537)(r, w, &s, &e, &v,
                                                                                              &n);
    EXPECT_EQ(v, 0u);
    std::vector<std::tuple<uint32_t, uint32_t, uint32_t>> subs;
    for (uint32_t k = 0; k < n; k++) {
      uint32_t a, b, c;
      slot_fn<void (*)(fgram_result*, uint32_t, uint32_t, uint32_t*, uint32_t*, uint32_t*)>(538)(r, w, k, &a, &b, &c);
      subs.emplace_back(a, b, c);
    }
    out.emplace_back(s, e, subs);
  }
  return out;
}

typedef uint32_t (*match_fn)(fgram_result*, const char*, fpat*, void*, void*);

TEST(FpatGram, SubMatchesOfEachOccurrence) {
  capture_errors errors;
  fpat* d = gram_dictionary({"abcd", "cd"});
  fgram_result* r = slot_fn<fgram_result* (*)(void)>(477)();
  auto match = slot_fn<match_fn>(540);
  EXPECT_EQ(match(r, "xabcd", d, nullptr, nullptr), 2u);
  // "cd" first; its close finds the stack empty.
  const std::vector<occurrence> want = {{3, 4, {{100000000, 4, 42}}}, {1, 4, {{2, 4, 42}}}};
  EXPECT_EQ(results(r), want);
  // A second run starts from a cleared result.
  EXPECT_EQ(match(r, "xabcd", d, nullptr, nullptr), 2u);
  EXPECT_EQ(results(r), want);
  EXPECT_EQ(match(r, "zzz", d, nullptr, nullptr), 0u);
  // A container matches its parts in turn.
  fpat* box = fpat_test::container_of({d});
  EXPECT_EQ(match(r, "abcd", box, nullptr, nullptr), 2u);
  d_string* name = new_d_string(8);
  slot_fn<void (*)(d_string*, fpat*, uint32_t)>(483)(name, box, 1);
  EXPECT_EQ(std::string(name->buf, name->len), "X");
  get_symbol_name_fpat(name, d, 0);
  EXPECT_EQ(std::string(name->buf, name->len), "S0");
  EXPECT_TRUE(errors.empty());
  // Without gram tables: the report and no result.
  fpat* plain = fpat_test::hand_built({"ab"});
  EXPECT_EQ(match(r, "ab", plain, nullptr, nullptr), 0u);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], (std::pair<uint32_t, std::string>{0, "match_gram without submatching is not implemented; use match instead"}));
  get_symbol_name_fpat(name, plain, 0);
  EXPECT_EQ(name->len, 0u);
  free_fpat(plain, 0);
  free_d_string(name);
  free_fpat(box, 0);
  free_fgram_result(r);
}

TEST(FpatGram, ResultAccessors) {
  fgram_result* r = new_fgram_result();
  EXPECT_EQ(slot_fn<uint32_t (*)(fgram_result*, uint32_t, uint32_t, uint32_t)>(539)(r, 3, 9, 5), 0u);
  EXPECT_EQ(add_match_fgram_result(r, 10, 12, 6), 1u);
  EXPECT_EQ(slot_fn<int32_t (*)(fgram_result*, uint32_t, uint32_t, uint32_t, uint32_t)>(536)(r, 1, 10, 11, 7), 1);
  uint32_t s = 1, e = 1, v = 1, n = 9;
  get_match_fgram_result(r, 1, &s, &e, &v, &n);
  EXPECT_EQ(std::make_tuple(s, e, v, n), std::make_tuple(10u, 12u, 6u, 1u));
  get_match_fgram_result(r, 1, nullptr, nullptr, nullptr, nullptr);
  get_submatch_fgram_result(r, 0, 3, &s, &e, &v);  // never set
  EXPECT_EQ(std::make_tuple(s, e, v), std::make_tuple(0u, 0u, 0u));
  slot_fn<void (*)(fgram_result*)>(535)(r);
  EXPECT_EQ(r->nb_matches, 0u);
  EXPECT_EQ(add_match_fgram_result(r, 1, 2, 0), 0u);
  get_match_fgram_result(r, 0, nullptr, nullptr, nullptr, &n);
  EXPECT_EQ(n, 0u);
  free_fgram_result(r);
  free_fgram_result(nullptr);
}

}  // namespace
