// Fixtures of the walking and matching tests: byte automata from word lists,
// one-path transducers as tuple views read from their stored form, and band
// alphabets of each kind.
#pragma once
#include <gtest/gtest.h>
#include <stdint.h>
#include <stdio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

#include "containers/alphabet/alph_o.h"
#include "containers/hash/hash_string.h"
#include "automata/alp_int/alp_num.h"
#include "automata/alph_o_fs/alp_ascii.h"
#include "automata/at_l13/at_l13.h"
#include "automata/fso_props/fso_props.h"
#include "automata/fso_view/fso_view.h"
#include "automata/fsobject/fso_build.h"
#include "automata/fsobject/fsobject.h"
#include "automata/automata_test_util.h"
#include "base/error/error.h"
#include "stream_bytes.h"

namespace lookup_test {

typedef std::vector<std::pair<std::string, uint32_t>> word_list;

// An FSO over a new at_l13 holding the words; the FSO holds the only reference.
inline fsobject* words_fso(const word_list& words) { return fso_from_at_l13(qbfs_test::build_words(words)); }

// Gives an FSO back whichever way its format frees it; nothing for null.
inline void release(fsobject* fso) {
  if (!fso) return;
  if (fso->releaseFSO) fso->releaseFSO(fso, 0);
  else fso->destroy(fso);
}

// The alphabets the tests hand to views; freed at scope end.
struct alphabets {
  std::vector<alph_o*> held;
  alph_o* letters() { return keep(new_alph_o_ascii('0')); }
  alph_o* integers() { return keep(new_alph_o_int()); }
  // A string alphabet holding the symbols (not empty), with ids in their order.
  alph_o* strings(const std::vector<std::string>& symbols) {
    hash_string* t = new_hash_string(16, 0);
    enable_ids_hash_string(t);
    alph_o* a = keep(new_alph_o_hash_string(t));
    for (const std::string& s : symbols) a->add(a, s.c_str());
    return a;
  }
  alph_o* keep(alph_o* a) {
    EXPECT_NE(a, nullptr);
    held.push_back(a);
    return a;
  }
  ~alphabets() {
    for (alph_o* a : held) release_alph_o(a, a->owner);
  }
};

// A one-path object of band_count bands whose transition k carries the
// labels ids[k * band_count ...]: a tuple view read back from its stored
// form, band b given alphabet alphs[b].
inline fsobject* path_fso(uint32_t band_count, const std::vector<uint32_t>& ids, const std::vector<alph_o*>& alphs) {
  std::vector<uint32_t> words = {(uint32_t)(ids.size() / band_count), band_count};
  words.insert(words.end(), ids.begin(), ids.end());
  FILE* f = stream_with(le_words(words));
  fsobject* fso = blank_fso_tuple_view();
  EXPECT_EQ(fso->read(fso, f), 1);
  fclose(f);
  for (uint32_t b = 0; b < band_count; b++) fso->setAlph(fso, b, alphs[b]);
  return fso;
}

// One transition of a test automaton.
struct move {
  uint32_t from;
  std::vector<uint32_t> labels;  // one per band
  uint32_t to;
};

// A new editable FSO over the bands' alphabets with n states and the moves;
// null when no editable format of that shape is registered yet (its report
// is captured by the caller).
inline fsobject* editable_fso(std::vector<alph_o*> bands, uint32_t n, const std::vector<move>& moves) {
  fsobject* fso = new_fso_from_alphs((uint32_t)bands.size(), bands.data(), 1);
  if (!fso) return nullptr;
  for (uint32_t i = 0; i < n; i++) fso->addState(fso);
  for (const move& m : moves) fso->addTrans(fso, m.from, m.labels.data(), m.to);
  return fso;
}

// Runs check in a child process, errors silenced, so that the process-wide
// flags it sets (the deprecation warnings of the handle slots) stay there.
// True when check returned true.
template <typename Check>
bool in_child(Check check) {
  pid_t child = fork();
  if (child == 0) {
    alarm(20);
    set_silent_error_handler();
    _exit(check() ? 0 : 1);
  }
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Bytes of a text as labels.
inline std::vector<uint32_t> byte_labels(const std::string& text) {
  return std::vector<uint32_t>(text.begin(), text.end());
}

}  // namespace lookup_test
