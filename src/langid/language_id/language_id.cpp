// language_id: the stored form, release, word lookup, token-list vote and thresholds.
#include "langid/language_id/language_id.h"

#include <string.h>

#include "containers/hash/hash_long.h"
#include "automata/fsobject/fso_isin.h"
#include "automata/fsobject/fso_registry.h"
#include "automata/fsobject/fsobject.h"
#include "tokenizers/sentence/token_list.h"
#include "memory/mem/mem.h"
#include "base/error/error.h"
#include "tokenizers/tokenizer_o/tokenizer_ops.h"
#include "unicode/u_tokenizer_o/tokenizer_o.h"

namespace {

constexpr const char* SOURCE = "qbltk/language_id/language_id";
// Both names go into the error message, where callers see the reader as read_language_id.
constexpr const char* READER = "read_language_id";

// Reads a count and its words into a new array; false when the stream cannot
// hold them or no memory (an empty array stays null).
bool read_words(FILE* f, uint32_t* count, uint32_t** words) {
  *words = nullptr;
  // words is null before anything can fail, so a model given up half read holds no stray pointer.
  if (!read_uint32_checked_stream(f, count)) return false;
  if (*count == 0) return true;
  // Computed in 64 bits: a count of 0x40000000 is 4294967296 bytes, which would wrap to 0 in 32
  // bits.
  uint64_t bytes = 4 * (uint64_t)*count;
  // Asked before the allocation, so that a damaged count does not request up to 16 GiB for a short
  // file.
  if (!stream_may_hold(f, bytes)) return false;
  *words = (uint32_t*)read_alloc_stream(f, bytes, bytes);
  if (!*words) return false;
  // The words arrive little-endian; this engine runs on little-endian hosts only.
  return true;
}

// A rebuild over an image: only what the rebuild made goes.
void free_rebuild(language_id* m) {
  if (m->in_region) return;  // the region's owner frees it whole
  // -1 is the owner key of a rebuilt record. The table, the offsets and the pool still lie in the
  // image and are left alone.
  release_fso_for_owner(m->automaton, -1);
  if (tokenizer_o* t = m->tokenizer) {
    if (t->free_image) t->free_image(t);
  }
  free_mem(m);
}

}  // namespace

language_id* read_language_id(FILE* stream) {
  uint32_t tag = 0;
  if (read_header_stream(stream, &tag) != 1) {
    REPORT_PREFIXED_ERROR(ERR_ERROR, SOURCE, READER, "Unknwon version.\n");
    return nullptr;
  }
  // Zeroed, so that the parts not yet read are null and free_language_id can release a partly read
  // model.
  language_id* m = (language_id*)alloc_zeroed_mem(sizeof(language_id));
  if (!m) return nullptr;
  bool ok = read_words(stream, &m->table_size, &m->table);
  if (ok) {
    m->automaton = read_internal_fsobject(stream);
    ok = m->automaton != nullptr;
    // Counts this model as a holder of the automaton; free_language_id gives that hold back with
    // owner 0.
    if (ok) m->automaton->refcount++;
  }
  // The parts follow one another in the stream, so reading stops at the first failure.
  ok = ok && read_words(stream, &m->offset_count, &m->offsets) && read_words(stream, &m->pool_size, &m->pool);
  if (!ok) {
    REPORT_PREFIXED_ERROR(ERR_ERROR, SOURCE, READER, "Incorrect file type\n");
    free_language_id(m, 0);
    return nullptr;
  }
  return m;
}

void free_language_id(language_id* model, uint32_t owner) {
  if (!model) return;
  if (model->ref_count >= 2) {
    // The key is compared as signed, so 0xFFFFFFFF matches an owner of -1.
    if ((int32_t)owner == model->owner) model->ref_count--;
    return;
  }
  // Must come before the frees below, which would hand memory inside an image to free_mem.
  if (model->owner == -1) {
    free_rebuild(model);
    return;
  }
  free_mem(model->table);
  free_mem(model->offsets);
  free_mem(model->pool);
  release_fso_for_owner(model->automaton, 0);
  if (model->tokenizer) free_tokenizer_o(model->tokenizer, owner);
  free_mem(model);
}

// Goes from the word to its number, from there to an offset, and copies codes from the pool. If
// the offset is 5 and the pool holds 3, 153, 1 from there, out gets 3 and 153 and the result is 2.
// out needs room for LANGUAGE_ID_LIST_MAX codes.
uint32_t lookup_word_language_id(uint32_t* out, const char* word, language_id* model, hash_long* allowed) {
  if (!out || !word || !model || !model->automaton) return 0;
  uint32_t number = isin_num_fso(model->automaton, word);
  if (number >= model->offset_count) return 0;  // absent (100000000) or beyond the offsets
  uint32_t at = model->offsets[number];
  uint32_t n = 0;
  for (; at < model->pool_size && n < LANGUAGE_ID_LIST_MAX; at++) {
    uint32_t code = model->pool[at];
    if (code == LANGUAGE_ID_LIST_END) break;
    // A code that is not allowed takes no place in out and does not count towards the limit.
    if (allowed && find_hash_long(code, allowed) == 100000000) continue;
    out[n++] = code;
  }
  return n;
}

void vote_token_list_language_id(uint32_t* counters, token_list* list, language_id* model) {
  if (!counters) return;
  // Cleared before the other arguments are checked, so a missing list or model gives all zeros.
  // counters must hold LANGUAGE_ID_CODES entries.
  memset(counters, 0, LANGUAGE_ID_CODES * sizeof *counters);
  if (!list || !model) return;
  uint32_t languages[LANGUAGE_ID_LIST_MAX];
  for (uint32_t i = 0; i < list->count; i++) {
    const char* text = get_text_token_list(list, i);
    if (!text) continue;
    uint32_t n = lookup_word_language_id(languages, text, model, nullptr);
    // A token votes once for each code its word lists, so the counters can add up to more than the
    // number of tokens.
    for (uint32_t k = 0; k < n; k++)
      if (languages[k] < LANGUAGE_ID_CODES) counters[languages[k]]++;
  }
}

// Starts from 60, lets the top code change it, sometimes depending on the second, and then applies
// the rule for a second code of 2. Top 10 gives 90 with second 20 but 60 with second 3.
uint32_t get_threshold_language_id(uint32_t top, uint32_t second) {
  uint32_t t = 60;
  switch (top) {
    case 4: case 5: case 6: case 7: case 11: case 26: case 154: case 155: case 156:
      t = 80;
      break;
    case 157: case 161:
      t = 85;
      break;
    case 9:
      t = second == 141 ? 90 : 85;
      break;
    case 159:
      t = second == 165 ? 90 : 85;
      break;
    case 10: case 160:
      t = (second == 20 || second == 141 || second == 170 || second == 291) ? 90 : 60;
      break;
    case 19: case 113: case 169: case 263:
      t = 70;
      break;
    case 20: case 170:
      t = 50;
      break;
    case 24:
      t = 30;
      break;
    case 174: case 176:
      t = 35;
      break;
    default:
      break;
  }
  // Overrides the value chosen above: top 4 with second 2 rises from 80 to 95. The listed codes
  // keep theirs, so top 24 stays at 30.
  if (second == 2) {
    switch (top) {
      case 20: case 23: case 24: case 26: case 170: case 173: case 174: case 176:
        break;
      default:
        t = 95;
    }
  }
  return t;
}
