// Compound words of a morphology dictionary: the split search, the Germanic
// lookups and the roots, over a small word automaton and a word both taken
// from the input, so that "#" and "@" cycles, "!" parts and hyphens meet
// words of any shape.
//
// Input: the selector (bit 0 expand, bit 1 penalize, bit 2 compound switch,
// bit 3 the word's bytes as they are, bit 4 the automaton as an at_l13 rather
// than an at_dir_13); the state count (1 + byte % 16); the transition count
// (byte % 48) and that many (from, label, to) triples over the labels
// LABELS; two bytes marking the final states; then the word, its bytes read
// as LABELS unless bit 3 says otherwise.
#include <stdio.h>
#include <string.h>

#include <string>

#include "harness.h"
#include "automata/at_dir_13/at_dir_13.h"
#include "automata/at_l13/at_l13.h"
#include "automata/fsobject/fsobject.h"
#include "morphology/mdic/mdic.h"
#include "morphology/mdic/mdic_compound.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"

namespace {

const char LABELS[] = "ab-#@!";
constexpr uint32_t LABEL_COUNT = sizeof LABELS - 1;
// Codes: plain, removing letters, removing more letters than short words have.
const char CODES[] = "3\n100\n:N\n2:V\n5:X,:Y\n";
constexpr size_t HEADER = 3;
constexpr size_t MAX_WORD = 256;

fsobject* build_words(const uint8_t* data, size_t size, size_t* used, bool direct) {
  uint32_t states = 1 + data[1] % 16, transitions = data[2] % 48;
  size_t at = HEADER;
  at_l13* a = init_at_l13(states);
  if (!a) return nullptr;
  for (uint32_t i = 0; i < states; i++) add_state_atl13(a);
  for (uint32_t i = 0; i < transitions && at + 3 <= size; i++, at += 3)
    add_trans_at_l13(a, data[at] % states, (uint8_t)LABELS[data[at + 1] % LABEL_COUNT], data[at + 2] % states);
  uint32_t finals = at + 2 <= size ? data[at] | (uint32_t)data[at + 1] << 8 : 1;
  at = at + 2 <= size ? at + 2 : size;
  for (uint32_t s = 0; s < states; s++)
    if (finals >> s & 1) a->states[s].value = 1 + s % 3;
  *used = at;
  if (!direct) {
    // The object holds the automaton's only reference.
    fsobject* fso = fso_from_at_l13(a);
    if (!fso) release_at_l13(a, 0);
    return fso;
  }
  fsobject* fso = nullptr;
  if (at_dir_13* d = at_l13_to_at_dir_13(a, nullptr, 0)) {
    fso = fso_from_at_dir_13(d);
    if (!fso) release_at_dir_13(d, 0);
  }
  release_at_l13(a, 0);
  return fso;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < HEADER) return 0;
  const uint8_t selector = data[0];
  const uint32_t expand = selector & 1, penalize = selector >> 1 & 1;
  size_t used = 0;
  fsobject* words = build_words(data, size, &used, !(selector & 16));
  if (!words) return 0;
  FILE* codes = fmemopen((void*)CODES, sizeof CODES - 1, "rb");
  mdic* d = codes ? new_from_cod_mdic(words, codes, nullptr) : nullptr;
  if (codes) fclose(codes);
  if (!d) {
    if (words->releaseFSO) words->releaseFSO(words, 0);
    return 0;
  }
  d->compound_switch = selector >> 2 & 1;
  fso_iter* it = words->getTransX(words);
  if (it && words->firstTransLetX(words, it, 0, '!', 0)) {
    d->member_flag = 1;
    d->member_state = words->arrStateX(words, it);
  }
  if (it) words->freeTransX(words, it);

  std::string word;
  for (size_t i = used; i < size && word.size() < MAX_WORD; i++) {
    char c = (selector & 8) ? (char)data[i] : LABELS[data[i] % LABEL_COUNT];
    if (c) word.push_back(c);
  }
  mrph_scratch_pool* pool = new_mrph_scratch_pool();
  d_string* a = new_d_string(100);
  d_string* b = new_d_string(100);
  int_array* states = new_int_array(8);
  if (pool && a && b && states) {
    uint32_t parts = 0;
    (void)segment_compound_mdic(a, &parts, states, word.c_str(), penalize, words, pool);
    (void)lookup_germanic_mdic(a, b, word.c_str(), d, pool, expand);
    (void)lookup_germanic_mdic_words_only(a, b, word.c_str(), d, pool, expand);
    (void)get_root_from_num_mdic(a, word.c_str(), d, nullptr, pool);
    (void)lookup_word_or_compound_mdic(a, word.c_str(), d, pool);
  }
  free_array(states);
  free_d_string(b);
  free_d_string(a);
  free_mrph_scratch_pool(pool, 0);
  free_mdic(d, 0);
  return 0;
}

namespace {

// An input: the selector, the automaton (triples over LABELS' positions and
// the final-state mask), then the word as LABELS positions.
std::string input(uint8_t selector, uint8_t states, std::initializer_list<uint8_t> triples, uint16_t finals,
                  const std::string& word) {
  std::string s;
  s.push_back((char)selector);
  s.push_back((char)(states - 1));
  s.push_back((char)(triples.size() / 3));
  for (uint8_t b : triples) s.push_back((char)b);
  s.push_back((char)(finals & 0xFF));
  s.push_back((char)(finals >> 8));
  for (char c : word) s.push_back((char)(strchr(LABELS, c) - LABELS));
  return s;
}

}  // namespace

void fuzz_seeds(std::vector<std::string>& out) {
  enum : uint8_t { A, B, HYPHEN, BREAK, LINK, MEMBER };
  // "ab" is a part ending with "#" back to 0; "a" links through "@" to 3.
  const std::initializer_list<uint8_t> parts = {0, A, 1, 1, B, 2, 2, BREAK, 0, 1, LINK, 3, 3, B, 2};
  out.push_back(input(0x07, 4, parts, 1 << 2, "ababab"));
  out.push_back(input(0x05, 4, parts, 1 << 2, "ab-ab"));
  out.push_back(input(0x12, 4, parts, 1 << 2, "aab-ab"));
  // Members behind "!" and an "@" cycle on a final state.
  out.push_back(input(0x07, 5, {0, A, 1, 1, BREAK, 0, 0, MEMBER, 4, 4, B, 4, 4, LINK, 4}, 1 << 1 | 1 << 4, "abb"));
  // Parts "a" and "aa" and a word that fails after many ways of cutting it.
  out.push_back(input(0x02, 3, {0, A, 1, 1, A, 2, 1, BREAK, 0, 2, BREAK, 0}, 1 << 1 | 1 << 2,
                      std::string(40, 'a') + "b"));
}
