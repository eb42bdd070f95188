// Test kit of the thread speller bundles: kit spellers read back from their
// stored form with plain edit-cost phases, bundles around them, and the
// bundle's stored form and image written from live records.
#pragma once
#include <stdint.h>

#include <string>
#include <vector>

#include "containers/hash/hash_string.h"
#include "spelling/speller/thread_speller.h"
#include "spell_kit/spell_kit.h"

namespace thread_kit {

using speller_files::plain_phase;
using speller_files::bundle_stored;

struct bundle_spec {
  std::vector<std::string> words = {"hello", "world", "son"};
  bool checking = false;
  bool accents = true;
  std::vector<std::string> user_words;  // one active user dictionary when given
  uint32_t context_required = 0;
  std::string matcher_path;             // a class-list matcher over this file
  float threshold = 1.5f;
};

// The stored form of a kit speller usable for correction.
inline std::vector<uint8_t> speller_stored(const bundle_spec& b) {
  spell_kit::speller_spec s;
  s.words = b.words;
  s.checking = b.checking;
  s.phases = 1;
  s.accents = b.accents;
  s.user_dics = {};
  if (!b.user_words.empty()) s.user_dics = {b.user_words};
  s.tokenizers = false;
  s.matcher = !b.matcher_path.empty();
  s.matcher_path = b.matcher_path;
  speller* live = spell_kit::kit_speller(s);
  plain_phase(live->context->phases[0], b.threshold);
  live->search_variant = 0;
  live->context_required = b.context_required;
  live->context->maxstates = 50000;
  live->context->uses_ignore = 0;
  live->context->max_suggestions = 100000000;
  live->context->global_threshold = 1000;
  std::vector<uint8_t> bytes = spell_kit::speller_bytes(live);
  spell_kit::free_kit_speller(live);
  return bytes;
}

inline speller* kit_speller(const bundle_spec& b) {
  speller* sp = spell_kit::read_bytes_with(speller_stored(b), [](FILE* f) { return read_speller(f); });
  if (sp && !b.user_words.empty()) {
    activate_user_dic_speller(sp, 0);
    sp->context->uses_user_dic = 1;
  }
  return sp;
}

// A hash of accepted words (count 0).
inline hash_string* accepted_words(const std::vector<std::string>& words) {
  hash_string* h = new_hash_string(16, 0);
  for (const std::string& w : words) find_or_add_hash_string(w.c_str(), h);
  return h;
}

// A bundle around a kit speller and a work record, released together.
struct bundle {
  thread_speller* ts = nullptr;
  thread_speller_work* work = nullptr;
  explicit bundle(const bundle_spec& b) {
    speller* sp = kit_speller(b);
    if (!sp) return;
    ts = new_thread_speller(sp, nullptr);
    work = new_thread_speller_work();
  }
  ~bundle() {
    // The work's tokenizing state belongs to the bundle's matcher tokenizer: the work goes first.
    free_thread_speller_work(work, 0);
    free_thread_speller(ts, 0);
  }
  bundle(const bundle&) = delete;
  bundle& operator=(const bundle&) = delete;
};

}  // namespace thread_kit
