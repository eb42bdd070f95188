// The word-list language model's stored form, written from words and their
// language lists (words numbered from 1 in byte order, number 0 an empty
// list), as read_language_id reads it. The model tool writes it inside the
// identifier's model file; tests, fuzz seeds and benchmarks compose theirs
// with it too.
#pragma once
#include <stdint.h>
#include <stdio.h>

#include <map>
#include <string>
#include <vector>

#include "automata/at_dir_13/at_dir_13.h"
#include "automata/at_l13/at_l13.h"
#include "automata/at_l13/at_l13_list.h"
#include "automata/fsobject/fsobject.h"
#include "langid/language_id/language_id.h"
#include "base/stream/stream.h"

namespace lid_model {

typedef std::map<std::string, std::vector<uint32_t>> word_lists;

// The parts of a stored form before they are written.
struct parts {
  uint32_t tag = 0x4C494431;  // not checked by the reader
  std::vector<uint32_t> table;
  std::vector<uint32_t> offsets;
  std::vector<uint32_t> pool;
  std::string automaton;  // the FSO stream
};

// Everything written to a temporary file by write.
template <typename W>
inline std::string written(W write) {
  FILE* f = tmpfile();
  if (!f) return std::string();
  write(f);
  fflush(f);
  long end = ftell(f);
  std::string bytes(end > 0 ? (size_t)end : 0, '\0');
  rewind(f);
  if (end > 0 && fread(&bytes[0], 1, bytes.size(), f) != bytes.size()) bytes.clear();
  fclose(f);
  return bytes;
}

// The automaton of words (value = number, from 1 in map order) as an FSO
// stream: an at_dir_13 when direct is set, else the editable at_l13.
inline std::string automaton_stream(const word_lists& words, bool direct) {
  at_l13* a = init_at_l13((uint32_t)(words.size() * 4 + 16));
  add_state_atl13(a);
  uint32_t number = 1;
  for (const auto& w : words) add_path_tree_atl13(a, 0, w.first.c_str(), number++);
  fsobject* fso = nullptr;
  if (direct) {
    at_dir_13* d = at_l13_to_at_dir_13(a, nullptr, 1);
    release_at_l13(a, 0);
    fso = d ? fso_from_at_dir_13(d) : nullptr;
  } else {
    fso = fso_from_at_l13(a);
  }
  if (!fso) return std::string();
  std::string bytes = written([&](FILE* f) { fso->write(fso, f); });
  release_or_destroy_fso(fso);
  return bytes;
}

inline parts compose(const word_lists& words, bool direct = true) {
  parts p;
  std::map<uint32_t, bool> seen;
  p.pool.push_back(LANGUAGE_ID_LIST_END);
  p.offsets.push_back(0);
  for (const auto& w : words) {
    p.offsets.push_back((uint32_t)p.pool.size());
    for (uint32_t code : w.second) {
      p.pool.push_back(code);
      seen[code] = true;
    }
    p.pool.push_back(LANGUAGE_ID_LIST_END);
  }
  for (const auto& s : seen) p.table.push_back(s.first);
  p.automaton = automaton_stream(words, direct);
  return p;
}

inline void put_word(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; i++) out.push_back((char)(v >> (8 * i)));
}

inline void put_words(std::string& out, const std::vector<uint32_t>& words) {
  put_word(out, (uint32_t)words.size());
  for (uint32_t w : words) put_word(out, w);
}

// The stored form of the parts, version given.
inline std::string stored(const parts& p, uint32_t version = 1) {
  std::string out;
  put_word(out, p.tag);
  put_word(out, version);
  put_words(out, p.table);
  out += p.automaton;
  put_words(out, p.offsets);
  put_words(out, p.pool);
  return out;
}

}  // namespace lid_model
