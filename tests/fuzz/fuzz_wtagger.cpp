// Word tagger: the stored forms of the word tagger (read_wtagger) and of the
// bottom-up grammar word (read_botup_gram_word).
//
// Every record read is written back, read again and written again: both forms
// must be equal. A tagger read must tag a sentence without a fault.
#include <string>
#include <vector>

#include "harness.h"
#include "record_check.h"
#include "containers/alphabet/hash_alph.h"
#include "base/stream/stream.h"
#include "tagging/grammar_bundle/botup_gram_word.h"
#include "tagging/wtagger/wtagger.h"
#include "tagging/wtagger/wtagger_test_util.h"

namespace {

using fuzz::check_record;

enum reader : uint32_t { TAGGER, GRAMMAR, READERS };

// Tags the test sentence over the tagger's dictionary alphabet.
void tag(wtagger* t) {
  if (!t->dic || !t->dic->paradigms || !t->dic->paradigms->alph) return;
  wtagger_workspace* w = new_wtagger_workspace();
  alph_o* copy = new_hash_alph(t->dic->paradigms->alph);
  if (w && copy) {
    copy->refcount++;
    alph_o* weights = t->dic->paradigms->weight_alph;
    if (weights) {
      fsobject* words = wtagger_test::sentence(copy, weights);
      if (words) {
        apply_wtagger(nullptr, words, t, w);
        words->releaseFSO(words, 0);
      }
    }
  }
  free_wtagger_workspace(w, 0);
  if (copy) release_alph_o(copy, 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  uint32_t k = fuzz::pick(data[0], READERS);
  FILE* f = fuzz::open_bytes(data + 1, size - 1, fuzz::regular_file(data[0]));
  if (k == TAGGER) {
    if (wtagger* t = read_wtagger(f)) {
      tag(t);
      check_record(t, read_wtagger, write_wtagger, [](wtagger* x) { free_wtagger(x, 0); });
      free_wtagger(t, 0);
    }
  } else if (botup_gram_word* g = read_botup_gram_word(f)) {
    check_record(g, read_botup_gram_word, write_botup_gram_word, [](botup_gram_word* x) { free_botup_gram_word(x, 0); });
    free_botup_gram_word(g, 0);
  }
  fuzz::close_bytes(f);
  return 0;
}

void fuzz_seeds(std::vector<std::string>& out) {
  using namespace wtagger_test;
  wtagger* with = tagger(true);
  wtagger* without = tagger(false);
  out.push_back(std::string(1, (char)(TAGGER | 0x80)) + fuzz::written([&](FILE* f) { write_wtagger(f, with); }));
  out.push_back(std::string(1, (char)TAGGER) + fuzz::written([&](FILE* f) { write_wtagger(f, without); }));
  std::vector<uint8_t> v2 = old_stream(with, 2);
  out.push_back(std::string(1, (char)(TAGGER | 0x80)) + std::string(v2.begin(), v2.end()));
  out.push_back(std::string(1, (char)(GRAMMAR | 0x80)) +
                fuzz::written([&](FILE* f) { write_botup_gram_word(f, with->gram); }));
  free_wtagger(with, 0);
  free_wtagger(without, 0);
}
