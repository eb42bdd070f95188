// at_l44: its stored form (bare and inside FSO streams), and symbol lists and
// 16-bit lists read in chunks, minimized and united as the list builders do. A
// list input is the selector, a mode byte (bit 0 the line mode, the bits above
// the first chunk's line count), then the lines.
#include <string.h>

#include <vector>

#include "harness.h"
#include "record_check.h"
#include "containers/alphabet/alph_o.h"
#include "automata/alph_o_fs/alp_ascii.h"
#include "automata/alph_o_fs/alph_o_fs.h"
#include "containers/hash/hash_lset.h"
#include "automata/at_l44/at_l44.h"
#include "automata/at_l44/at_l44_internal.h"
#include "automata/at_l44/at_l44_list.h"
#include "automata/fsobject/fso_registry.h"
#include "automata/fsobject/fso_union.h"
#include "automata/fsobject/fsobject.h"

namespace {

enum reader : uint32_t { STORED, FSO_STREAM, LIST, ULIST, READERS };

// Walks the states reachable from 0 (at most 4096) through the iterator and handle slots.
void walk(fsobject* fso) {
  fso_iter* it = fso->getTransX(fso);
  std::vector<uint32_t> queue{0};
  for (size_t i = 0; i < queue.size() && queue.size() < 4096; i++) {
    (void)fso->stateType(fso, queue[i]);
    for (fso_iter* t = fso->firstTransX(fso, it, queue[i]); t && queue.size() < 4096; t = fso->nextTransX(fso, t)) {
      uint32_t label;
      fso->labelsX(fso, &label, t);
      queue.push_back(fso->arrStateX(fso, t));
    }
  }
  fso->freeTransX(fso, it);
  char text[100];
  for (uint32_t h = fso->firstTrans(fso, 0); h; h = fso->nextTrans(fso, h)) fso->vlabel(text, fso, h, 0);
}

// Walks a; written, read back and written again, it gives the same bytes, bare and as an FSO.
void use(at_l44* a) {
  fsobject* fso = fso_from_at_l44(a);
  walk(fso);
  fuzz::check_record(a, read_at_l44, write_at_l44, [](at_l44* x) { release_at_l44(x, 0); });
  fuzz::check_fso(fso);
  fso->releaseFSO(fso, 0);
}

void read_one(uint32_t k, FILE* f) {
  switch (k) {
    case STORED:
      if (at_l44* a = read_at_l44(f)) use(a);
      break;
    case FSO_STREAM: {
      uint8_t code[4];
      if (fread(code, 1, 4, f) != 4) break;
      uint32_t type = code[0] | code[1] << 8 | code[2] << 16 | (uint32_t)code[3] << 24;
      if (type != FSO_AT_L44) break;
      fsobject* fso = find_fso_format(type)->blank();
      if (fso && fso->read(fso, f)) {
        walk(fso);
        fuzz::check_fso(fso);
        fso->releaseFSO(fso, 0);
      } else if (fso) {
        fso->destroy(fso);
      }
      break;
    }
    case LIST:
    case ULIST: {
      // The builder's pieces at the size of a fuzz input: two chunks, each
      // minimized, then their union minimized again.
      int32_t mode = getc(f);
      if (mode == EOF) break;
      uint32_t lines = 1 + (uint32_t)(mode >> 1);
      alph_o* d = init_alph_o_from_type(ALPH_DICTIONARY);
      at_l44* chunks[2] = {init_at_l44(16), init_at_l44(16)};
      int32_t little_endian = 1;
      for (at_l44* c : chunks) {
        set_alph_at_l44(c, d);
        if (k == LIST) lst_at_l44_buff(c, f, '/', mode & 1, ',', lines, nullptr);
        else read_ulist_at_l44(c, f, mode & 1, ',', lines, &little_endian);
        minimize_at_l44(c, 0, nullptr, nullptr, nullptr);
        lines = 10000;
      }
      at_l44* u = init_at_l44(16);
      set_alph_at_l44(u, d);
      fsobject out, a, b;
      wrap_temp_at_l44(&out, u);
      wrap_temp_at_l44(&a, chunks[0]);
      wrap_temp_at_l44(&b, chunks[1]);
      hash_lpair* pairs = new_hash_lpair(64);
      union_fso_buff(&out, &a, &b, pairs);
      free_hash_lpair(pairs);
      minimize_at_l44(u, 1, nullptr, nullptr, nullptr);
      for (at_l44* c : chunks) free_at_l44(c);
      use(u);
      break;
    }
  }
}

// A small automaton with labels far apart, with or without an alphabet.
at_l44* sample(bool with_alphabet) {
  at_l44* a = init_at_l44(4);
  add_state_at_l44(a);
  uint32_t one[] = {1, 3000000000u, 100000001}, two[] = {1, 5, 100000001};
  add_path_tree_at_l44(a, 0, one, 3);
  add_path_tree_at_l44(a, 0, two, 4);
  // A letter alphabet: the dictionary alphabet's reader has a fuzz target of its own.
  if (with_alphabet) set_alph_at_l44(a, new_alph_o_ascii(0));
  return a;
}

std::string utf16le(const char* text) {
  std::string s;
  for (const char* p = text; *p; p++) s += std::string{*p, '\0'};
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  uint32_t k = fuzz::pick(data[0], READERS);
  FILE* f = fuzz::open_bytes(data + 1, size - 1, fuzz::regular_file(data[0]));
  read_one(k, f);
  fuzz::close_bytes(f);
  return 0;
}

void fuzz_seeds(std::vector<std::string>& out) {
  using fuzz::add_seed;
  using fuzz::written;
  for (bool with_alphabet : {false, true}) {
    at_l44* a = sample(with_alphabet);
    add_seed(out, STORED, written([&](FILE* f) { write_at_l44(f, a); }));
    fsobject* fso = fso_from_at_l44(a);
    add_seed(out, FSO_STREAM, written([&](FILE* f) { fso->write(fso, f); }));
    fso->releaseFSO(fso, 0);
  }
  // Over the dictionary alphabet a list builder gives its automata, with the room it reserves.
  at_l44* named = init_at_l44(4);
  add_state_at_l44(named);
  set_alph_at_l44(named, init_alph_o_from_type(ALPH_DICTIONARY));
  uint32_t at = 0;
  for (const char* w : {"the", "cat", "sat"}) {
    uint32_t next = add_state_at_l44(named) - 1;
    add_trans_at_l44(named, at, named->alph->add(named->alph, w), next);
    at = next;
  }
  named->states[at].value = 3;
  add_seed(out, STORED, written([&](FILE* f) {
    write_at_l44(f, named);
    release_file_cookies(f);
  }));
  release_at_l44(named, 0);
  const char* lists[] = {"\x00" "a/b\nc//d/\n\nb\n", "\x03" "a/b,3\nabc\nx,7\n", "\x05" "z,1\ny,2\nx,3\nw,4\n"};
  for (const char* l : lists) add_seed(out, LIST, std::string(l, 1 + strlen(l + 1)));
  add_seed(out, ULIST, std::string("\x01") + "\xff\xfe" + utf16le("ab,3\ncd\ne,1\n"));
  add_seed(out, ULIST, std::string("\x02") + utf16le("ab\r\ncd\n"));
}
