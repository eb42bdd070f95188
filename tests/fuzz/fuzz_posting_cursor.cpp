// One term's posting list and skip pairs from the input, read by the word
// cursor with every seek kind in both directions over a fixed 1,000-doc
// index; a list that reads whole is written again by the fixture writer,
// read and written once more: both writes must be equal.
//
// Input after the selector (low bit: context level 0 or 1; the rest: the
// operator that reads the list, 0 the word cursor alone, else OR, AND, NOT,
// MIN_1, MINOC_3, DIST_2, ORD, ORDDIST_1 or SENT over two cursors of the
// list, or a phrase of the term twice): k, the number of skip pairs; the last doc (u16); k pairs of doc and
// offset (u16 each); the posting bytes.
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "search/postings/test_layout/posting_fixture.h"
#include "search/postings/test_layout/posting_reader.h"
#include "search/index/context/query_context.h"
#include "search/postings/cursors/vterm.h"
#include "search/postings/cursors/vterm_phrase.h"
#include "search/postings/cursors/vterm_word.h"
#include "harness.h"
#include "memory/mem/mem.h"
#include "base/array/int_array.h"

namespace {

using posting_fixture::entry;
constexpr uint32_t NONE = 100000000;
constexpr uint32_t DOCS = 1000;

posting_fixture::corpus base_corpus(uint32_t level) {
  posting_fixture::corpus c;
  c.nb_docs = DOCS;
  c.context_level = level;
  for (uint32_t g = 0; g < 100; g++) {
    c.first_doc.push_back(g * 10);
    c.dates.push_back(g % 7 == 0 ? 0 : 20000101 + g);
  }
  c.terms = {{}};
  return c;
}

// The entries of a list read whole with the reading steps; false when it is
// corrupt or holds what the writer cannot give back (no occurrence, huge values).
bool decode(const std::string& bytes, uint32_t level, std::vector<entry>* out) {
  posting_state s{};
  s.end = bytes.size();
  s.prev_doc = NONE;
  posting_source src{(const uint8_t*)bytes.data(), nullptr, DOCS, level, 0, 0};
  for (uint32_t n = 0; s.tocpos < s.end && n < 100000; n++) {
    if (!read_entry_posting(&s, &src) || (level && !locate_sentences_posting(&s, &src))) return false;
    if (s.tf == 0 || s.tf > 64) return false;
    entry e{s.prev_doc, {}, {}};
    while (s.occ < s.tf) {
      if (!read_occurrence_posting(&s, &src) || s.pos >= (1u << 30) || (level && s.sent >= (1u << 30))) return false;
      e.pos.push_back(s.pos);
      e.sent.push_back(level ? s.sent : 0);
    }
    out->push_back(e);
  }
  return s.tocpos >= s.end;
}

constexpr uint32_t OPERATORS = 11;  // the last: a phrase

// The vterm reading the list: the word cursor, operator op over two of them,
// or the phrase of the term twice.
vterm* reader(vterm_set* set, uint32_t op) {
  if (op == 0) return add_word_vterm(set, 0, nullptr);
  if (op == OPERATORS - 1) {
    vterm* v = add_vterm(set);
    v->kind = VTERM_PHRASE;
    set_int_array(v->phrase->term_ids, 0, 0);
    set_int_array(v->phrase->term_ids, 1, 0);
    v->phrase->count = 2;
    return v;
  }
  static const uint32_t codes[OPERATORS - 1][2] = {{0, 0},         {VTERM_OR, 0},  {VTERM_AND, 0},
                                               {VTERM_NOT, 0}, {VTERM_MIN, 1}, {VTERM_MINOC, 3},
                                               {VTERM_DIST, 2}, {VTERM_ORD, 0}, {VTERM_ORDDIST, 1},
                                               {VTERM_SENT, 0}};
  vterm* v = add_bool_vterm(set, codes[op][0], codes[op][1], nullptr);
  add_word_vterm(set, 0, v);
  if (codes[op][0] != VTERM_NOT) add_word_vterm(set, 0, v);
  return v;
}

void use_cursor(qix* x, qix_query_context* ctx, uint32_t op) {
  vterm_set* set = new_vterm_set();
  vterm* v = reader(set, op);
  uint32_t info = 0;
  open_vterm(v, x, ctx);
  for (uint32_t d = 0, n = 0; n < 2000; n++) {
    uint32_t got = next_doc_vterm(&info, v, x, d, n & 1, ctx);
    if (got == NONE) break;
    d = got + 1 + (n % 3 == 0 ? n % 37 : 0);
  }
  open_vterm(v, x, ctx);
  vterm_pos r = {0, 0, 0, 0, 3}, out;
  vterm_pos_mask m = {1, 1, 0, 1, 1};
  for (uint32_t n = 0; n < 2000; n++) {
    r.info = r.doc < DOCS ? x->docs->unit_doc[r.doc] : 100;
    if (next_pos_vterm(&out, v, x, &r, &m, 1, ctx) == NONE) break;
    r = {0, out.doc + (n % 2), 0, out.sent, out.pos + 1};
  }
  reset_vterm(v, x, ctx);
  for (uint32_t d = DOCS - 1, n = 0; n < 2000; n++) {
    uint32_t got = prev_doc_vterm(&info, v, x, d, 1, ctx);
    if (got == NONE || got == 0) break;
    d = got - 1;
  }
  reset_vterm(v, x, ctx);
  r = {99, DOCS - 1, 0, 50, 50};
  for (uint32_t n = 0; n < 2000; n++) {
    if (prev_pos_vterm(&out, v, x, &r, &m, 1, ctx) == NONE) break;
    if (out.pos) {
      r = out, r.pos--;
    } else if (out.doc) {
      r = {x->docs->unit_doc[out.doc - 1], out.doc - 1, 0, 50, 50};
    } else {
      break;
    }
  }
  open_vterm(v, x, ctx);
  next_doc_from_date_vterm(&info, v, x, 20000150, 1, ctx);
  reset_vterm(v, x, ctx);
  prev_doc_to_date_vterm(&info, v, x, 20000150, 1, ctx);
  uint64_t offset = 0;
  get_start_offset_vterm(&info, &offset, v, x);
  get_end_offset_vterm(0, &offset, v, x);
  free_vterm_set(set, 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  fuzz::quiet_errors();
  uint32_t level = fuzz::pick(data[0], 2);
  uint32_t op = (uint32_t)((data[0] & 0x7F) >> 1) % OPERATORS;
  uint32_t k = data[1];
  uint32_t ld = data[2] | (uint32_t)data[3] << 8;
  size_t at = 4;
  if (size < at + 4ull * k) k = (uint32_t)((size - at) / 4);
  std::vector<uint64_t> pairs;
  for (uint32_t i = 0; i < k; i++, at += 4) {
    pairs.push_back(data[at] | (uint32_t)data[at + 1] << 8);
    pairs.push_back(data[at + 2] | (uint32_t)data[at + 3] << 8);
  }
  std::string bytes((const char*)data + at, size - at);

  // The index and the context are made once per level and kept: only the
  // term's list and skip pairs change from input to input.
  static qix* indexes[2] = {posting_fixture::make_loaded(base_corpus(0)), posting_fixture::make_loaded(base_corpus(1))};
  static qix_query_context* ctx = new_query_context_qix();
  qix* x = indexes[level];
  free_mem(x->toc_map);
  x->toc_map = alloc_mem(bytes.size() ? bytes.size() : 1);
  memcpy(x->toc_map, bytes.data(), bytes.size());
  x->toc_size = bytes.size();
  free_mem(x->skips);
  x->skips = posting_fixture::copy_out(pairs);
  x->skip_length = (uint32_t)pairs.size();
  x->term_last_vdoc[0] = ld;
  x->term_doc_freq[0] = k + 1;
  use_cursor(x, ctx, op);

  std::vector<entry> read;
  if (decode(bytes, level, &read)) {
    std::string once = posting_fixture::encode_list(read, level, 4, 0, nullptr);
    std::vector<entry> again;
    if (!decode(once, level, &again)) abort();
    if (posting_fixture::encode_list(again, level, 4, 0, nullptr) != once) abort();
  }
  return 0;
}

void fuzz_seeds(std::vector<std::string>& out) {
  for (uint32_t level : {0u, 1u}) {
    std::vector<entry> list;
    for (uint32_t d = 0; d < DOCS; d += 1 + (d * 7) % 40)
      list.push_back({d, {d % 5, d % 5 + 3, 200}, {0, level, 2 * level}});
    std::vector<uint64_t> pairs;
    std::string bytes = posting_fixture::encode_list(list, level, 4, 0, &pairs);
    std::string input;
    input.push_back((char)(pairs.size() / 2));
    input.push_back((char)(list.back().doc & 0xFF));
    input.push_back((char)(list.back().doc >> 8));
    for (uint64_t p : pairs) {
      input.push_back((char)(p & 0xFF));
      input.push_back((char)(p >> 8 & 0xFF));
    }
    // The long list under the word cursor and one operator per level; the
    // one-entry list below under every operator.
    fuzz::add_seed(out, level, input + bytes);
    fuzz::add_seed(out, level + 2 * (level ? 9 : 5), input + bytes);
    // One entry, first doc 0.
    std::string one = posting_fixture::encode_list({{0, {1}, {0}}}, level, 4, 0, nullptr);
    for (uint32_t op = 0; op < OPERATORS; op++)
      fuzz::add_seed(out, level + 2 * op, std::string("\x01\x00\x00\x00\x00\x00\x00", 7) + one);
  }
}
