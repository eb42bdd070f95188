// Word dictionaries: number segments, tag lattices (case variants, the
// default and proper-noun paradigms, compounds, slash and separator tokens,
// weights), the dictionary alphabet left untouched, stored forms of every
// version and their malformed tables, work entries and the memory image.
#include "morphology/wdic/wdic.h"

#include <gtest/gtest.h>
#include <string.h>

#include <atomic>

#include <string>
#include <vector>

#include "automata/at_lt44/at_lt44.h"
#include "automata/fsobject/fso_pool.h"
#include "tokenizers/loader/tokenizer_o_2.h"
#include "automata/fsobject/fso_registry.h"
#include "base/regions/plmr.h"
#include "morphology/mdic/mdic.h"
#include "morphology/mdic/mdic_image.h"
#include "morphology/wdic/wdic_test_util.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "tokenizers/tokenizer_o/tkzo_state.h"
#include "tokenizers/tokenizer_o/tokenizer_ops.h"
#include "stream_bytes.h"
#include "test_support.h"
#include "threads.h"

using namespace wdic_test;
using strings = std::vector<std::string>;

namespace {

struct wdic_holder {
  wdic* d;
  explicit wdic_holder(wdic* x) : d(x) {}
  ~wdic_holder() { free_wdic(d, 0); }
};

struct pool_holder {
  mrph_scratch_pool* p = new_mrph_scratch_pool();
  ~pool_holder() { free_mrph_scratch_pool(p, 0); }
};

// The lattice of the tokens, read by segment.
std::vector<strings> lattice_of(wdic* d, const std::vector<token_spec>& specs, mrph_scratch_pool* pool,
                                uint32_t* boundaries = nullptr) {
  token_list* list = tokens(d, specs);
  fsobject* lattice = new_lattice_fso_wdic(d, pool, nullptr);
  std::vector<strings> out;
  if (lattice && build_lattice_wdic(lattice, list, d, pool) == lattice)
    out = segments(lattice, d->paradigms->boundary_label, boundaries);
  if (lattice) release_fso_mrph_scratch_pool(pool, lattice);
  free_tokens(list, d);
  return out;
}

// The class labels of the number segment of text (from state 1).
strings number_classes(const char* text, wdic* d) {
  at_lt44* a = init_at_lt44(4, 16);
  build_number_lattice_wdic(a, text, d, nullptr);
  strings out;
  if (a->nb_states == 4 && a->values[3]) {
    EXPECT_EQ(symbol(a->alph, a->words[a->starts[0]]), "digit");
    EXPECT_EQ(symbol(a->alph, a->words[a->starts[2]]), text);
    for (uint32_t i = a->starts[1]; a->words[i] != QB_LIST_END; i += 2) out.push_back(symbol(a->alph, a->words[i]));
  }
  release_at_lt44(a, 0);
  return out;
}

}  // namespace

TEST(Wdic, NumberSegments) {
  capture_errors errors;
  wdic_holder h(dictionary());
  struct row {
    const char* text;
    strings classes;
  };
  const row rows[] = {
      {"1999", {"num", "year"}}, {"2012", {"num", "year"}}, {"3000", {"num", "year"}}, {"30000", {"num"}},
      {"1,000", {"num"}},        {"5th", {"ord"}},          {"21st", {"ord"}},         {"90s", {"decade"}},
      {"'90s", {"decade"}},      {"90's", {"decade"}},      {"A4", {"inc"}},           {"3d", {"inc"}},
      {"", {"inc"}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.text);
    EXPECT_EQ(number_classes(r.text, h.d), r.classes);
  }
  EXPECT_TRUE(errors.empty());
}

// One boundary per token; each token's analyses by its case rule.
TEST(Wdic, LatticeSegmentsFollowTheCaseRules) {
  capture_errors errors;
  wdic_holder h(dictionary(3, false));
  pool_holder pool;
  uint32_t boundaries = 0;
  std::vector<strings> segs =
      lattice_of(h.d, {{"walk"}, {"Runs"}, {"Zorg"}, {"dog"}, {"IBM"}, {"Walk"}}, pool.p, &boundaries);
  EXPECT_EQ(boundaries, 6u);
  std::vector<strings> expected = {
      // First word in lower case: its own entry.
      {"V past walked", "V pres walk"},
      // Found through its lower-case variant; the proper noun joins after a hit.
      {"N pl runss", "N sg runs", "PN Runs"},
      // No variant known: the default paradigm of the token.
      {"N pl Zorgs", "N sg Zorg"},
      {"N pl dogs", "N sg dog"},
      // The second proper-noun code adds nothing once a PN analysis exists.
      {"PN IBM"},
      // Not a first word: lower case, then the proper noun.
      {"PN Walk", "V past walked", "V pres walk"},
  };
  EXPECT_EQ(segs, expected);
  EXPECT_TRUE(errors.empty());
}

// A sentence end makes the next token a first word: its rule has no proper noun.
TEST(Wdic, SentenceEndStartsAFirstWord) {
  capture_errors errors;
  wdic_holder h(dictionary(3, false));
  pool_holder pool;
  std::vector<strings> segs = lattice_of(h.d, {{"dog", QB_ABSENT, 0, 1}, {"Runs"}, {"Runs"}}, pool.p);
  ASSERT_EQ(segs.size(), 3u);
  EXPECT_EQ(segs[1], (strings{"N pl runss", "N sg runs"}));
  EXPECT_EQ(segs[2], (strings{"N pl runss", "N sg runs", "PN Runs"}));
}

// Digits, slash and separator classes have segments of their own; a compound
// token takes the paradigm of its last part.
TEST(Wdic, SpecialClassesAndCompounds) {
  capture_errors errors;
  wdic_holder h(dictionary(3, false));
  pool_holder pool;
  std::vector<strings> segs = lattice_of(h.d,
                                         {{"1999", 3},
                                          {"/", 4},
                                          {";", 5},
                                          {"ice-run", QB_ABSENT, 1},
                                          {"foo-bar", QB_ABSENT, 1},
                                          {"zorg", QB_ABSENT, 1}},
                                         pool.p);
  std::vector<strings> expected = {
      {"digit num 1999", "digit year 1999"},
      {"slash /"},
      {"sep ;"},
      {"V past ice-ran"},
      {"N pl foo-bars", "N sg foo-bar"},
      // Compound flag without "-": the default paradigm.
      {"N pl zorgs", "N sg zorg"},
  };
  EXPECT_EQ(segs, expected);
}

// A weighted dictionary gives a two-band lattice carrying the paradigm weights.
TEST(Wdic, WeightedLatticeCarriesParadigmWeights) {
  capture_errors errors;
  wdic_holder h(dictionary(3, true));
  pool_holder pool;
  std::vector<strings> segs = lattice_of(h.d, {{"walk"}, {"Runs"}, {"1999", 3}}, pool.p);
  std::vector<strings> expected = {
      {"V past walked/3", "V pres walk/3"},
      {"N pl runss/7", "N sg runs/5", "PN Runs/1"},
      {"digit num 1999/0", "digit year 1999/0"},
  };
  EXPECT_EQ(segs, expected);
  // An unweighted dictionary file gives a one-band lattice.
  wdic_holder old(dictionary(103));
  fsobject* f = new_lattice_fso_wdic(old.d, pool.p, nullptr);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->spaceDim(f), 1u);
  release_fso_mrph_scratch_pool(pool.p, f);
}

// Forms go to the pool's writable copy: the dictionary's alphabet never grows,
// lattices built one after the other from one pool stay right, and a lattice
// given back is found again.
TEST(Wdic, DictionaryAlphabetNeverChanges) {
  capture_errors errors;
  wdic_holder h(dictionary());
  pool_holder pool;
  alph_o* shared = h.d->paradigms->alph;
  uint32_t before = shared->size(shared);
  std::vector<strings> first = lattice_of(h.d, {{"Zorg"}, {"walk"}}, pool.p);
  for (int i = 0; i < 3; i++) {
    EXPECT_EQ(lattice_of(h.d, {{"Zorg"}, {"walk"}}, pool.p), first);
    EXPECT_EQ(lattice_of(h.d, {{"Blip"}}, pool.p), (std::vector<strings>{{"N pl Blips/7", "N sg Blip/5"}}));
  }
  EXPECT_EQ(shared->size(shared), before);
  EXPECT_EQ(find_alph_o(shared, "Zorgs"), QB_ABSENT);
  EXPECT_EQ(pool.p->fsos->count, 1u);
  // Without a pool the builder makes and frees one of its own.
  fsobject* f = new_lattice_fso_wdic(h.d, nullptr, nullptr);
  token_list* list = tokens(h.d, {{"dog"}});
  ASSERT_EQ(build_lattice_wdic(f, list, h.d, nullptr), f);
  EXPECT_EQ(segments(f, h.d->paradigms->boundary_label), (std::vector<strings>{{"N pl dogs/7", "N sg dog/5"}}));
  free_tokens(list, h.d);
  f->releaseFSO(f, 0);
  EXPECT_EQ(shared->size(shared), before);
}

// An empty token list gives the initial state alone, final.
TEST(Wdic, EmptyTokenList) {
  capture_errors errors;
  wdic_holder h(dictionary());
  pool_holder pool;
  uint32_t boundaries = 7;
  EXPECT_TRUE(lattice_of(h.d, {}, pool.p, &boundaries).empty());
  EXPECT_EQ(boundaries, 0u);
}

// ---- stored forms

namespace {

std::vector<uint8_t> stored(wdic* d) {
  return bytes_written([&](FILE* f) {
    write_wdic(f, d);
    release_file_cookies(f);
  });
}

wdic* read_back(const std::vector<uint8_t>& bytes) {
  FILE* f = stream_with(bytes);
  wdic* d = read_wdic(f);
  close_file_cookies(f);
  return d;
}

std::vector<uint8_t> words_of(std::initializer_list<uint32_t> ws) { return le_words(std::vector<uint32_t>(ws)); }

morpho_dic* code_table() {
  FILE* f = stream_with_text("2\n20\n:N\n1:V\n");
  morpho_dic* t = compile_cod(f);
  fclose(f);
  return t;
}

// The dictionary with a morphology view over its words.
wdic* with_morphology(wdic* d) {
  d->morphology = new_mdic();
  d->morphology->words = d->words;
  d->words->refcount++;
  d->morphology->codes = code_table();
  return d;
}

}  // namespace

TEST(Wdic, StoredFormRoundTrip) {
  capture_errors errors;
  wdic_holder h(with_morphology(dictionary()));
  std::vector<uint8_t> bytes = stored(h.d);
  EXPECT_EQ(le_word_at(bytes, 0), WDIC_TYPE);
  EXPECT_EQ(le_word_at(bytes, 1), 3u);
  wdic_holder back(read_back(bytes));
  ASSERT_NE(back.d, nullptr);
  ASSERT_NE(back.d->tokenizer, nullptr);
  ASSERT_NE(back.d->morphology, nullptr);
  EXPECT_EQ(back.d->morphology->words, back.d->words);
  d_string_holder out;
  EXPECT_EQ(lookup_mdic(out.s, "walk", back.d->morphology), 1u);
  EXPECT_EQ(out.text(), "wal:V");
  pool_holder pool;
  std::vector<token_spec> toks = {{"walk"}, {"Runs"}, {"Zorg"}, {"IBM"}, {"1999", 3}};
  EXPECT_EQ(lattice_of(back.d, toks, pool.p), lattice_of(h.d, toks, pool.p));
  EXPECT_TRUE(errors.empty());
  // Without tokenizer and morphology: two absent slots.
  wdic_holder bare(dictionary(3, true, false));
  std::vector<uint8_t> b2 = stored(bare.d);
  EXPECT_EQ(le_word_at(b2, b2.size() / 4 - 1), QB_ABSENT);
  EXPECT_EQ(le_word_at(b2, b2.size() / 4 - 2), QB_ABSENT);
  wdic_holder back2(read_back(b2));
  ASSERT_NE(back2.d, nullptr);
  EXPECT_EQ(back2.d->tokenizer, nullptr);
}

// The tokenizer a dictionary read from its stored form holds can be taken by
// another holder: released with the dictionary, it lives on for that holder.
TEST(Wdic, ATokenizerOutlivesTheDictionaryThatReadIt) {
  capture_errors errors;
  wdic_holder h(dictionary());
  wdic* back = read_back(stored(h.d));
  ASSERT_NE(back, nullptr);
  tokenizer_o* held = back->tokenizer;
  ASSERT_NE(held, nullptr);
  held->ref_count++;
  free_wdic(back, 0);
  // Still whole: it splits a text as the original dictionary's tokenizer does.
  auto words = [](tokenizer_o* t) {
    std::vector<std::string> out;
    tkzo_state* s = t->new_state(t);
    for (tkzo_state* x = t->first_token(t, s, "Runs IBM 1999"); x; x = t->next_token(t, s, "Runs IBM 1999"))
      out.push_back(std::string(x->text->buf, x->text->len));
    t->free_state(t, s, s->owner);
    return out;
  };
  EXPECT_EQ(words(held), words(h.d->tokenizer));
  free_tokenizer_o(held, held->owner);
  EXPECT_TRUE(errors.empty());
}

// Version 2 holds paradigms and automaton after a warning; any other version
// the paradigms and, behind 24, an at_l13 automaton.
TEST(Wdic, OlderVersions) {
  wdic_holder h(dictionary(3, true, false));
  std::vector<uint8_t> paradigms = bytes_written([&](FILE* f) {
    write_mrph_dic(f, h.d->paradigms);
    release_file_cookies(f);
  });
  std::vector<uint8_t> automaton = bytes_written([&](FILE* f) { FSO_write(h.d->words, f); });
  std::vector<uint8_t> at_l13_body = bytes_written([&](FILE* f) { write_at_l13(f, (at_l13*)h.d->words->inner); });
  pool_holder pool;
  std::vector<token_spec> toks = {{"walk"}, {"zorg"}};
  std::vector<strings> expected = lattice_of(h.d, toks, pool.p);
  {
    capture_errors errors;
    std::vector<uint8_t> v2 = words_of({WDIC_TYPE, 2});
    v2.insert(v2.end(), paradigms.begin(), paradigms.end());
    v2.insert(v2.end(), automaton.begin(), automaton.end());
    wdic_holder back(read_back(v2));
    ASSERT_NE(back.d, nullptr);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], std::make_pair((uint32_t)ERR_WARNING, std::string("Old version (predates 1998-2-20)")));
    EXPECT_EQ(lattice_of(back.d, toks, pool.p), expected);
  }
  {
    capture_errors errors;
    std::vector<uint8_t> v1 = words_of({WDIC_TYPE, 1});
    v1.insert(v1.end(), paradigms.begin(), paradigms.end());
    append_le_words(v1, {24});
    v1.insert(v1.end(), at_l13_body.begin(), at_l13_body.end());
    wdic_holder back(read_back(v1));
    ASSERT_NE(back.d, nullptr);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], std::make_pair((uint32_t)ERR_ERROR, std::string("Old/unknown version")));
    EXPECT_EQ(lattice_of(back.d, toks, pool.p), expected);
  }
  {
    // Another word than 24: no automaton; every token takes the default paradigm.
    capture_errors errors;
    std::vector<uint8_t> v7 = words_of({WDIC_TYPE, 7});
    v7.insert(v7.end(), paradigms.begin(), paradigms.end());
    append_le_words(v7, {25});
    wdic_holder back(read_back(v7));
    ASSERT_NE(back.d, nullptr);
    EXPECT_EQ(back.d->words, nullptr);
    EXPECT_EQ(lattice_of(back.d, {{"walk"}}, pool.p), (std::vector<strings>{{"N pl walks/7", "N sg walk/5"}}));
  }
}

TEST(Wdic, MalformedStoredForms) {
  wdic_holder h(with_morphology(dictionary()));
  std::vector<uint8_t> good = stored(h.d);
  struct malformed {
    const char* name;
    std::vector<uint8_t> bytes;
    std::string last_message;
  };
  auto patched = [&](size_t byte, uint32_t value) {
    std::vector<uint8_t> b = good;
    for (int k = 0; k < 4; k++) b[byte + k] = (uint8_t)(value >> (8 * k));
    return b;
  };
  // The codes slot marker is the word before the code table: find it from the end.
  std::vector<uint8_t> table = bytes_written([&](FILE* f) { write_morpho_dic(f, h.d->morphology->codes); });
  size_t codes_marker = good.size() - table.size() - 4;
  ASSERT_EQ(le_word_at(std::vector<uint8_t>(good.begin() + codes_marker, good.end()), 0), WDIC_CODES_SLOT);
  std::vector<malformed> cases = {
      {"empty", {}, "Unknown version (0)"},
      {"codes marker", patched(codes_marker, 5), "Incorrect file type"},
  };
  for (size_t cut : {good.size() - 1, good.size() - table.size(), good.size() / 2, (size_t)9})
    cases.push_back({"cut", std::vector<uint8_t>(good.begin(), good.begin() + cut), ""});
  for (const malformed& m : cases) {
    SCOPED_TRACE(m.name);
    capture_errors errors;
    EXPECT_EQ(read_back(m.bytes), nullptr);
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors[errors.size() - 1].first, ERR_ERROR);
    if (!m.last_message.empty()) {
      EXPECT_EQ(errors[errors.size() - 1].second, m.last_message);
    }
  }
  // A wrong object type is reported and reading goes on.
  capture_errors errors;
  wdic_holder back(read_back(patched(0, 12)));
  EXPECT_NE(back.d, nullptr);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], std::make_pair((uint32_t)ERR_ERROR, std::string("Incorrect object type (12)")));
}

TEST(Wdic, ReleaseRule) {
  capture_errors errors;
  wdic* d = dictionary();
  d->owner = 4;
  d->refcount = 2;
  free_wdic(d, 9);
  EXPECT_EQ(d->refcount, 2u);
  free_wdic(d, 4);
  EXPECT_EQ(d->refcount, 1u);
  free_wdic(d, 9);  // the last reference, whatever the key
}

// Work entries: taken per dictionary, given back, reused, released with the pool.
TEST(Wdic, WorkEntryPool) {
  capture_errors errors;
  wdic* d = dictionary();
  d->refcount = 1;  // the test's own reference
  object_pool* pool = new_pool();
  wdic_entry* a = take_wdic_entry_pool(pool, d);
  wdic_entry* b = take_wdic_entry_pool(pool, d);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_NE(a, b);
  EXPECT_EQ(a->dic, d);
  EXPECT_EQ(a->automaton->alph, d->paradigms->alph);
  EXPECT_EQ(d->refcount, 3u);
  build_number_lattice_wdic(a->automaton, "12", d, a->text);
  release_wdic_entry_pool(pool, a);
  EXPECT_EQ(a->automaton->nb_states, 0u);
  EXPECT_EQ(take_wdic_entry_pool(pool, d), a);
  EXPECT_EQ(pool->count, 2u);
  free_wdic_entry_pool(pool, 0);
  EXPECT_EQ(d->refcount, 1u);
  free_wdic(d, 0);
  free_wdic_entry(nullptr);
  free_wdic_entry_pool(nullptr, 0);
}

// ---- memory image

namespace {

// The dictionary in the forms an image holds: a direct-index word automaton
// and a read-only alphabet (the rebuild gives the frozen form).
struct moved_image {
  std::vector<uint64_t> first, second;
  uint64_t size;
  explicit moved_image(wdic* d) : size(get_serialized_size_wdic(d)) {
    first.assign(size / 8 + 1, 0);
    EXPECT_EQ(serialize_wdic(first.data(), d), size);
    second = first;
  }
  image_move move() { return image_move_between(first.data(), second.data()); }
  image_range range() { return image_range{second.data(), (char*)second.data() + size}; }
};

}  // namespace

TEST(Wdic, ImageRebuiltAtAnotherAddressGivesTheSameLattices) {
  capture_errors errors;
  // A tokenizer kind with an image form (the kinds with case rules have none):
  // the lattice then tries each word as written, then the default paradigm.
  wdic_holder h(with_morphology(dictionary(3, true, false, true)));
  h.d->tokenizer = new_charset_from_str_tokenizer_o("[a-zA-Z]");
  h.d->tokenizer->ref_count++;
  moved_image img(h.d);
  ASSERT_GT(img.size, 0u);
  plmr* region = new_plmr(4096);
  wdic* r = offset_pointers_in_range_wdic((const wdic*)img.second.data(), img.move(), region, img.range());
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->owner, -1);
  ASSERT_NE(r->morphology, nullptr);
  ASSERT_NE(r->tokenizer, nullptr);
  EXPECT_EQ(r->tokenizer->kind, h.d->tokenizer->kind);
  {
    // Lattices hold the dictionaries' weight alphabets: pools go first.
    pool_holder pool;
    std::vector<token_spec> toks = {{"walk"}, {"run"}, {"Zorg"}, {"1999", 3}, {"/", 4}};
    std::vector<strings> expected = lattice_of(h.d, toks, pool.p);
    EXPECT_EQ(expected[1], (strings{"V past ran/0"}));
    pool_holder pool2;
    EXPECT_EQ(lattice_of(r, toks, pool2.p), expected);
  }
  d_string_holder out;
  EXPECT_EQ(lookup_mdic(out.s, "walk", r->morphology), 1u);
  EXPECT_EQ(out.text(), "wal:V");
  EXPECT_TRUE(errors.empty());
  free_wdic(r, 0);
  free_plmr(region);
  // Pointers outside the mapping are refused.
  struct spoil {
    const char* name;
    void (*apply)(wdic* image, char* outside);
  };
  const spoil spoils[] = {
      {"paradigms", [](wdic* i, char* o) { i->paradigms = (mrph_dic*)o; }},
      {"words", [](wdic* i, char* o) { i->words = (fsobject*)o; }},
      {"morphology", [](wdic* i, char* o) { i->morphology = (mdic*)o; }},
      {"tokenizer", [](wdic* i, char* o) { i->tokenizer = (tokenizer_o*)o; }},
      {"no words", [](wdic* i, char*) { i->words = nullptr; }},
  };
  for (const spoil& s : spoils) {
    SCOPED_TRACE(s.name);
    std::vector<uint64_t> copy = img.first;
    s.apply((wdic*)copy.data(), (char*)img.first.data() + img.size + 64);
    capture_errors e2;
    plmr* reg = new_plmr(4096);
    EXPECT_EQ(offset_pointers_in_range_wdic((const wdic*)copy.data(), image_move_between(img.first.data(), copy.data()),
                                            reg, image_range{copy.data(), (char*)copy.data() + img.size}),
              nullptr);
    ASSERT_FALSE(e2.empty());
    EXPECT_EQ(e2[e2.size() - 1].second, "Incorrect file type");
    free_plmr(reg);
  }
}

// Threads with their own pools over one dictionary give the sequential
// lattices, and the dictionary's alphabet never grows.
TEST(Wdic, ThreadsWithTheirOwnPoolsShareOneDictionary) {
  capture_errors errors;
  wdic_holder h(dictionary());
  struct shared {
    wdic* d;
    std::vector<token_spec> toks;
    std::vector<strings> expected;
    std::atomic<int> mismatches{0};
  } s;
  s.d = h.d;
  s.toks = {{"walk"}, {"Runs"}, {"Zorg"}, {"dog"}, {"IBM"}, {"1999", 3}, {"ice-run", QB_ABSENT, 1}};
  alph_o* shared_alph = h.d->paradigms->alph;
  uint32_t before = shared_alph->size(shared_alph);
  {
    pool_holder pool;
    s.expected = lattice_of(h.d, s.toks, pool.p);
  }
  run_threads(
      4,
      [](void* arg) -> void* {
        shared* s = (shared*)arg;
        mrph_scratch_pool* pool = new_mrph_scratch_pool();
        for (int i = 0; i < 40; i++)
          if (lattice_of(s->d, s->toks, pool) != s->expected) s->mismatches++;
        free_mrph_scratch_pool(pool, 0);
        return nullptr;
      },
      &s);
  EXPECT_EQ(s.mismatches.load(), 0);
  EXPECT_EQ(shared_alph->size(shared_alph), before);
}
