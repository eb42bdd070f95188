// Paradigm dictionaries: every stored version, the form builders with and
// without weights, the writer, the release rule, malformed stored forms and
// the memory image rebuilt at another address.
#include "morphology/mrph_dic/mrph_dic.h"

#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "containers/alphabet/hash_alph.h"
#include "base/regions/plmr.h"
#include "morphology/mrph_dic/mrph_dic_test_util.h"
#include "base/array/ptr_array.h"
#include "stream_bytes.h"
#include "test_support.h"

using namespace mrph_test;
using strings = std::vector<std::string>;

namespace {

struct dic_holder {
  mrph_dic* d;
  explicit dic_holder(mrph_dic* x) : d(x) {}
  ~dic_holder() { free_mrph_dic(d, 0); }
};

struct automaton_holder {
  at_lt44* a;
  explicit automaton_holder(at_lt44* x = nullptr) : a(x) {}
  ~automaton_holder() { release_at_lt44(a, 0); }
};

strings built(mrph_dic* d, uint32_t paradigm, const char* lemma) {
  automaton_holder h(mcode_at_lt44_mrph_dic(nullptr, paradigm, lemma, d, nullptr));
  return paths(h.a);
}

}  // namespace

// The builders give each paradigm's template with the generated forms, in every
// version the reader knows.
TEST(MrphDic, EveryVersionBuildsTheTemplatesWithTheirForms) {
  for (uint32_t version : {3u, 2u, 1u, 103u}) {
    SCOPED_TRACE(version);
    capture_errors errors;
    dic_holder h(read_bytes(stored_form(version)));
    ASSERT_NE(h.d, nullptr);
    EXPECT_TRUE(errors.empty());
    mrph_dic* d = h.d;
    EXPECT_EQ(d->nb_paradigms, 5u);
    // "0s": the digit 0 removes nothing.
    EXPECT_EQ(built(d, NOUN, "dog"), (strings{"N pl dogs", "N sg dog"}));
    // "ed" has no digits: appended to the whole lemma.
    EXPECT_EQ(built(d, VERB, "walk"), (strings{"V past walked", "V pres walk"}));
    EXPECT_EQ(built(d, STRONG, "run"), (strings{"V past ran"}));
    // 100000000 is the default paradigm.
    EXPECT_EQ(built(d, QB_ABSENT, "cat"), (strings{"N pl cats", "N sg cat"}));
    // A paradigm number outside the dictionary gives no states.
    EXPECT_TRUE(built(d, 99, "cat").empty());
    // The weight alphabet exists from version 2; versions 1 and 103 have no
    // proper-noun paradigm, versions 1 and 2 one weight start per cell.
    EXPECT_EQ(d->weight_alph != nullptr, version == 2 || version == 3);
    EXPECT_EQ(d->proper_paradigm, version == 2 || version == 3 ? PROPER : QB_ABSENT);
    EXPECT_EQ(d->weights_flag, version == 103 ? 0u : 1u);
    if (version == 1 || version == 2) {
      EXPECT_EQ(d->nb_weight_starts, d->nb_cells);
    }
    if (version == 3) {
      EXPECT_EQ(d->nb_weight_starts, d->nb_paradigms);
    }
  }
}

// Generated forms go to the automaton's alphabet; a code with no cells adds nothing.
TEST(MrphDic, FormsEnterTheAlphabetOnlyThroughCells) {
  capture_errors errors;
  dic_holder h(read_bytes(stored_form(3)));
  ASSERT_NE(h.d, nullptr);
  alph_o* copy = new_hash_alph(h.d->alph);
  copy->refcount++;  // the test's own reference
  at_lt44* a = init_at_lt44(10, 10);
  a->alph = copy;
  copy->refcount++;
  uint32_t shared_before = h.d->alph->size(h.d->alph);
  ASSERT_NE(mcode_at_lt44_mrph_dic(a, VERB, "walk", h.d, nullptr), nullptr);
  // A writable copy stays the automaton's alphabet and receives the forms.
  EXPECT_EQ(a->alph, copy);
  EXPECT_NE(find_alph_o(copy, "walked"), QB_ABSENT);
  EXPECT_NE(find_alph_o(copy, "walk"), QB_ABSENT);
  EXPECT_EQ(find_alph_o(copy, "walkzz"), QB_ABSENT);
  EXPECT_EQ(h.d->alph->size(h.d->alph), shared_before);
  EXPECT_EQ(find_alph_o(h.d->alph, "walked"), QB_ABSENT);
  release_at_lt44(a, 0);
  release_alph_o(copy, 0);
}

// The weighted builder gives one weight per transition, from the paradigm's
// weights where the label cell is weighted.
TEST(MrphDic, WeightedBuilderGivesOneWeightPerTransition) {
  capture_errors errors;
  for (uint32_t version : {3u, 2u, 1u}) {
    SCOPED_TRACE(version);
    dic_holder h(read_bytes(stored_form(version)));
    ASSERT_NE(h.d, nullptr);
    int_array* w = new_int_array(4);
    automaton_holder a(mcode_at_lt44_and_weights_mrph_dic(nullptr, w, NOUN, "dog", h.d, nullptr));
    ASSERT_NE(a.a, nullptr);
    EXPECT_GE(w->size, a.a->nb_transitions);
    EXPECT_EQ(paths(a.a, w), (strings{"N pl dogs/7", "N sg dog/5"}));
    clear_int_array(w);
    release_at_lt44(mcode_at_lt44_and_weights_mrph_dic(nullptr, w, PROPER, "Rex", h.d, nullptr), 0);
    EXPECT_EQ(std::vector<int32_t>(w->items, w->items + 2), (std::vector<int32_t>{1, 0}));
    free_array(w);
  }
  // Without weights in the dictionary every weight is 0.
  dic_holder h(read_bytes(stored_form(3, false)));
  ASSERT_NE(h.d, nullptr);
  int_array* w = new_int_array(4);
  automaton_holder a(mcode_at_lt44_and_weights_mrph_dic(nullptr, w, NOUN, "dog", h.d, nullptr));
  EXPECT_EQ(paths(a.a, w), (strings{"N pl dogs/0", "N sg dog/0"}));
  free_array(w);
}

// A code removing more letters than the lemma has is reported; its cells keep
// the template label and nothing is added for it.
TEST(MrphDic, CodeLongerThanTheLemmaIsReported) {
  dic_holder h(read_bytes(stored_form(3)));
  ASSERT_NE(h.d, nullptr);
  {
    capture_errors errors;
    EXPECT_EQ(built(h.d, TOO_LONG, "go"), (strings{"V ?"}));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], std::make_pair((uint32_t)ERR_ERROR, std::string("The number of letter to be removed (9) is larger "
                                                               "than the length of the word : go")));
  }
  {
    capture_errors errors;
    int_array* w = new_int_array(4);
    release_at_lt44(mcode_at_lt44_and_weights_mrph_dic(nullptr, w, TOO_LONG, "go", h.d, nullptr), 0);
    free_array(w);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].second,
              "The number of letter to be removed (9) is larger than the length of the word : go");
  }
}

// A reused automaton is cleared; a caller's scratch string is used and kept.
TEST(MrphDic, ReusedAutomatonAndScratch) {
  capture_errors errors;
  dic_holder h(read_bytes(stored_form(3)));
  ASSERT_NE(h.d, nullptr);
  d_string_holder scratch(4);
  automaton_holder a(init_at_lt44(2, 2));
  for (int i = 0; i < 3; i++) {
    ASSERT_EQ(mcode_at_lt44_mrph_dic(a.a, VERB, "walk", h.d, scratch.s), a.a);
    EXPECT_EQ(paths(a.a), (strings{"V past walked", "V pres walk"}));
  }
  ASSERT_EQ(mcode_at_lt44_mrph_dic(a.a, STRONG, "run", h.d, scratch.s), a.a);
  EXPECT_EQ(paths(a.a), (strings{"V past ran"}));
}

// Writing gives version 3 whatever the date; what is read back builds the same.
TEST(MrphDic, WriterGivesVersionThreeThatReadsBack) {
  capture_errors errors;
  for (uint32_t version : {1u, 2u, 3u, 103u}) {
    SCOPED_TRACE(version);
    dic_holder h(read_bytes(stored_form(version)));
    ASSERT_NE(h.d, nullptr);
    std::vector<uint8_t> bytes = bytes_written([&](FILE* f) {
      write_mrph_dic(f, h.d);
      release_file_cookies(f);
    });
    EXPECT_EQ(le_word_at(bytes, 0), 3u);
    EXPECT_EQ(le_word_at(bytes, 1), MRPH_DIC_TYPE);
    dic_holder back(read_bytes(bytes));
    ASSERT_NE(back.d, nullptr);
    EXPECT_EQ(built(back.d, VERB, "walk"), built(h.d, VERB, "walk"));
    EXPECT_EQ(back.d->proper_paradigm, h.d->proper_paradigm);
    int_array* w1 = new_int_array(4);
    int_array* w2 = new_int_array(4);
    automaton_holder a1(mcode_at_lt44_and_weights_mrph_dic(nullptr, w1, NOUN, "dog", h.d, nullptr));
    automaton_holder a2(mcode_at_lt44_and_weights_mrph_dic(nullptr, w2, NOUN, "dog", back.d, nullptr));
    EXPECT_EQ(paths(a1.a, w1), paths(a2.a, w2));
    free_array(w1);
    free_array(w2);
  }
  EXPECT_TRUE(errors.empty());
}

// Release: above a count of 1 only the owner drops a reference; at the last any key frees.
TEST(MrphDic, ReleaseRule) {
  capture_errors errors;
  mrph_dic* d = read_bytes(stored_form(3));
  ASSERT_NE(d, nullptr);
  d->owner = 7;
  d->refcount = 2;
  free_mrph_dic(d, 3);
  EXPECT_EQ(d->refcount, 2u);
  free_mrph_dic(d, 7);
  EXPECT_EQ(d->refcount, 1u);
  free_mrph_dic(d, 3);  // the last reference: freed (ASan reports a leak otherwise)
  free_mrph_dic(nullptr, 0);
}

// Malformed stored forms fail cleanly with the documented messages.
TEST(MrphDic, MalformedStoredForms) {
  std::vector<uint8_t> good = stored_form(3);
  struct malformed {
    const char* name;
    std::vector<uint8_t> bytes;
    std::string message;
  };
  auto with_word_at = [&](size_t byte, uint32_t w) {
    std::vector<uint8_t> b = good;
    for (int k = 0; k < 4; k++) b[byte + k] = (uint8_t)(w >> (8 * k));
    return b;
  };
  auto with_word = [&](size_t i, uint32_t w) { return with_word_at(4 * i, w); };
  // Byte offset of P in the stored form: after version, type, 8533 and the alphabet.
  size_t alph_bytes = bytes_written([](FILE* f) {
                        tables t = lay_out(paradigms());
                        write_alph_o(f, t.alph);
                        release_alph_o(t.alph, 0);
                        release_file_cookies(f);
                      }).size();
  size_t P_at = 12 + alph_bytes;
  size_t cells_at = P_at + 4 * (6 + 5);  // P, T, N, default, proper, boundary, state counts (5)
  std::vector<malformed> cases = {
      {"empty", {}, "Unknown version (0)"},
      {"unknown version", with_word(0, 4), "Unknown version (4)"},
      {"alphabet marker", with_word(2, 77), "Incorrect file type"},
      {"huge paradigm count", with_word_at(P_at, 0x40000000), "Incorrect file type"},
      {"huge cell count", with_word_at(P_at + 8, 0xFFFFFFF0), "Incorrect file type"},
      {"target outside its paradigm", with_word_at(cells_at + 4, 50), "Incorrect file type"},
      {"state list never closed", with_word_at(cells_at + 8, 1), "Incorrect file type"},
  };
  for (size_t cut : {good.size() - 1, good.size() - 9, good.size() / 2, (size_t)12 + alph_bytes})
    cases.push_back({"cut", std::vector<uint8_t>(good.begin(), good.begin() + cut), "Incorrect file type"});
  for (const malformed& m : cases) {
    SCOPED_TRACE(m.name);
    capture_errors errors;
    EXPECT_EQ(read_bytes(m.bytes), nullptr);
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors[errors.size() - 1].first, ERR_ERROR);
    EXPECT_EQ(errors[errors.size() - 1].second, m.message);
  }
  // A wrong object type is reported and reading goes on.
  capture_errors errors;
  dic_holder h(read_bytes(with_word(1, 5)));
  EXPECT_NE(h.d, nullptr);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], std::make_pair((uint32_t)ERR_ERROR, std::string("Incorrect object type (5)")));
}

// Tables that name cells of another paradigm, offsets outside their text or
// unterminated lists are refused before any builder indexes them.
TEST(MrphDic, InconsistentTablesAreRefused) {
  capture_errors errors;
  struct spoil {
    const char* name;
    void (*apply)(mrph_dic* d);
  };
  const spoil spoils[] = {
      {"code cell of another paradigm", [](mrph_dic* d) { d->cell_lists[0] = d->trans_start[1]; }},
      {"lemma cell on a target", [](mrph_dic* d) { d->lemma_lists[0] += 1; }},
      {"code offset past the text", [](mrph_dic* d) { d->code_offsets[0] = d->code_text_size; }},
      {"code text not terminated", [](mrph_dic* d) { d->code_text[d->code_text_size - 1] = 'x'; }},
      {"code count past the codes", [](mrph_dic* d) { d->code_counts[4] = 200; }},
      {"lemma list never closed", [](mrph_dic* d) { d->lemma_lists[d->lemma_list_size - 1] = 0; }},
      {"weight start past the weights", [](mrph_dic* d) { d->weight_start[1] = d->nb_weights + 1; }},
  };
  for (const spoil& s : spoils) {
    SCOPED_TRACE(s.name);
    dic_holder h(read_bytes(stored_form(3)));
    ASSERT_NE(h.d, nullptr);
    EXPECT_TRUE(mrph_dic_consistent(h.d));
    s.apply(h.d);
    EXPECT_FALSE(mrph_dic_consistent(h.d));
  }
}

// The image written at one address and rebuilt at another builds the same
// automata; pointers outside the mapping are refused.
TEST(MrphDic, ImageRebuiltAtAnotherAddress) {
  capture_errors errors;
  dic_holder h(read_bytes(stored_form(3)));
  ASSERT_NE(h.d, nullptr);
  uint64_t size = get_serialized_size_mrph_dic(h.d);
  std::vector<uint64_t> first(size / 8 + 1, 0), second;
  EXPECT_EQ(serialize_mrph_dic(first.data(), h.d), size);
  second = first;
  image_move move = image_move_between(first.data(), second.data());
  image_range range{second.data(), (char*)second.data() + size};
  plmr* region = new_plmr(4096);
  mrph_dic* r = offset_pointers_in_range_mrph_dic((const mrph_dic*)second.data(), move, region, range);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->owner, -1);
  // Forms go to a writable copy: the rebuilt alphabet is read-only.
  alph_o* copy = new_hash_alph(r->alph);
  copy->refcount++;  // the test's own reference
  for (auto [p, lemma] : {std::pair{NOUN, "dog"}, {VERB, "walk"}, {STRONG, "run"}, {PROPER, "Rex"}}) {
    int_array* w1 = new_int_array(4);
    int_array* w2 = new_int_array(4);
    automaton_holder a1(mcode_at_lt44_and_weights_mrph_dic(nullptr, w1, p, lemma, h.d, nullptr));
    automaton_holder a2(init_at_lt44(10, 10));
    a2.a->alph = copy;
    copy->refcount++;
    ASSERT_NE(mcode_at_lt44_and_weights_mrph_dic(a2.a, w2, p, lemma, r, nullptr), nullptr);
    EXPECT_EQ(paths(a1.a, w1), paths(a2.a, w2));
    free_array(w1);
    free_array(w2);
  }
  release_alph_o(copy, 0);
  // Over the read-only rebuilt alphabet itself, forms it lacks keep the template label.
  {
    automaton_holder a(mcode_at_lt44_mrph_dic(nullptr, NOUN, "dog", r, nullptr));
    EXPECT_EQ(paths(a.a), (strings{"N pl ?", "N sg ?"}));
  }
  free_mrph_dic(r, 0);  // in a region: left to it
  // The unchecked form over the same copy.
  mrph_dic* u = offset_pointers_mrph_dic_with_plmr((mrph_dic*)second.data(), move.magnitude, move.direction, nullptr);
  ASSERT_NE(u, nullptr);
  EXPECT_EQ(u->nb_cells, h.d->nb_cells);
  free_mrph_dic(u, 0);
  EXPECT_TRUE(errors.empty());
  // Pointers outside the mapping, and tables made inconsistent, are refused.
  struct spoil {
    const char* name;
    void (*apply)(mrph_dic* image, char* outside);
  };
  const spoil spoils[] = {
      {"cells", [](mrph_dic* i, char* o) { i->cells = (uint32_t*)o; }},
      {"alphabet", [](mrph_dic* i, char* o) { i->alph = (alph_o*)o; }},
      {"weighted cells", [](mrph_dic* i, char* o) { i->weighted_cells = (bit_vector*)o; }},
      {"misaligned lemma lists", [](mrph_dic* i, char*) { i->lemma_lists = (uint32_t*)((char*)i->lemma_lists + 1); }},
      {"cell count past the cells", [](mrph_dic* i, char*) { i->nb_cells = 0x10000000; }},
  };
  for (const spoil& s : spoils) {
    SCOPED_TRACE(s.name);
    std::vector<uint64_t> copy2 = first;
    s.apply((mrph_dic*)copy2.data(), (char*)first.data() + size + 64);
    image_range range2{copy2.data(), (char*)copy2.data() + size};
    capture_errors e2;
    EXPECT_EQ(offset_pointers_in_range_mrph_dic((const mrph_dic*)copy2.data(),
                                                image_move_between(first.data(), copy2.data()), nullptr, range2),
              nullptr);
    ASSERT_FALSE(e2.empty());
    EXPECT_EQ(e2[e2.size() - 1].second, "Incorrect file type");
  }
  free_plmr(region);
}

// Paradigms that all share one long template are refused past the check's
// work budget; the same template under a few paradigms passes.
TEST(MrphDic, OverlappingParadigmsAreRefusedPastTheBudget) {
  for (uint32_t P : {3u, 3000u}) {
    SCOPED_TRACE(P);
    std::vector<uint32_t> cells;
    for (uint32_t i = 0; i < 500; i++) cells.insert(cells.end(), {1, 0});
    cells.push_back(QB_LIST_END);
    std::vector<uint32_t> ones(P, 1), zeros(P, 0), lemma{QB_LIST_END};
    std::vector<uint8_t> counts(P, 0);
    mrph_dic d{};
    d.nb_paradigms = P;
    d.nb_cells = (uint32_t)cells.size();
    d.cells = cells.data();
    d.state_counts = ones.data();
    d.trans_start = zeros.data();
    d.code_counts = counts.data();
    d.code_start = zeros.data();
    d.cell_list_start = zeros.data();
    d.lemma_start = zeros.data();
    d.lemma_list_size = 1;
    d.lemma_lists = lemma.data();
    EXPECT_EQ(mrph_dic_consistent(&d), P == 3);
  }
}
