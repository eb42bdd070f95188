// The full-form lexicon analyzer.
#include "morphology/analyzers/lexicon_analyzer.h"

#include "automata/fsobject/fso_labels.h"
#include "automata/fsobject/fsobject.h"
#include "memory/mem/mem.h"
#include "morphology/analyzers/mdic_analyzer.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "base/stream/stream.h"

namespace {

// Looks a whole word up in an automaton and gives the string pairs stored for it. The terminal
// value reached picks an entry, counted from 1, and each pair of that entry holds two offsets into
// one shared text pool. Reading checks the offsets against the pool size once, so that applying
// can add them to the pool's buffer without a test.
bool read_body(FILE* f, lexicon_analyzer* a) {
  a->type = MDIC_LEXICON;
  uint32_t n = 0;
  if (!read_word_mdic(f, &n)) return false;
  a->lexicon = read_fso_mdic(f);
  if (!a->lexicon || !read_mdic_lists(f, &a->entries, n, 2)) return false;
  if (!read_word_mdic(f, &a->pool_size)) return false;
  a->pool = read_pool_mdic(f, a->pool_size);
  return a->pool && words_below_mdic_lists(&a->entries, a->pool_size);
}

// The entry number (from 1) the whole word reaches, or 0.
uint32_t entry_of(fsobject* fso, fso_iter* it, const char* word) {
  uint32_t state = 0;
  for (const uint8_t* c = (const uint8_t*)word; *c; c++) {
    // One missing transition ends the lookup with 0, the same answer as a word that stops on a
    // non-terminal state.
    if (!first_let_fso(fso, it, state, *c, 0)) return 0;
    state = fso->arrStateX(fso, it);
  }
  return FSO_stateType(fso, state);
}

}  // namespace

lexicon_analyzer* read_lexicon_analyzer(FILE* stream) {
  return (lexicon_analyzer*)read_versioned_body_mdic(
      stream, sizeof(lexicon_analyzer), [](FILE* f, void* a) { return read_body(f, (lexicon_analyzer*)a); },
      [](void* a) { free_lexicon_analyzer((lexicon_analyzer*)a); });
}

void write_lexicon_analyzer(lexicon_analyzer* a, FILE* stream) {
  // The entry count goes before the automaton because read_body needs it for the lists that
  // follow.
  write_uint32_stream(stream, 1);
  write_uint32_stream(stream, a->entries.count);
  a->lexicon->write(a->lexicon, stream);
  write_mdic_lists(stream, &a->entries);
  write_pool_mdic(stream, a->pool, a->pool_size);
}

void free_lexicon_analyzer(lexicon_analyzer* a) {
  if (!a) return;
  release_or_destroy_fso(a->lexicon);
  free_d_string(a->pool);
  free_mdic_lists(&a->entries);
  free_mem(a);
}

uint32_t apply_lexicon_analyzer(d_strings* first, d_strings* second, const char* word, lexicon_analyzer* a) {
  fsobject* fso = a->lexicon;
  if (!fso->firstTransX) return 0;
  if (fso->resetDyn) fso->resetDyn(fso);
  fso_iter* it = fso->getTransX(fso);
  if (!it) return 0;
  uint32_t v = entry_of(fso, it, word);
  // v is a plain number, so the iterator can go before the entries are read.
  fso->freeTransX(fso, it);
  // A terminal value outside the entries gives nothing.
  if (!v || v > a->entries.count) return 0;
  // Values count from 1 and lists from 0: "cats" with value 2 reads entry 1.
  uint32_t n = size_mdic_lists(&a->entries, v - 1);
  for (uint32_t j = 0; j < n; j++) {
    const uint32_t* pair = item_mdic_lists(&a->entries, v - 1, j);
    set_d_strings(first, j, a->pool->buf + pair[0]);
    set_d_strings(second, j, a->pool->buf + pair[1]);
  }
  return n;
}
