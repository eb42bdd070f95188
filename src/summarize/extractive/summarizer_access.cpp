// Reading a summary: entry pieces, texts, scores and leads.
#include "summarize/extractive/summarizer_access.h"

#include <ctype.h>
#include <string.h>

#include "base/array/array_2d.h"
#include "base/array/float_array.h"
#include "base/array/int_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "base/error/error.h"
#include "base/shared/shared_bodies.h"
#include "summarize/extractive/summarizer.h"
#include "summarize/extractive/summarizer_passes.h"
#include "summarize/extractive/summarizer_records.h"

namespace {

constexpr uint32_t kAbsent = 100000000;

bool digit(char c) { return c >= '0' && c <= '9'; }
bool blank(char c) { return c == ' ' || c == '\t' || c == '\n'; }
bool continuation(char c) { return ((unsigned char)c & 0xC0) == 0x80; }

// The entry of key, or 100000000 after "Improper id.\n".
uint32_t entry_of(summarizer_context* c, uint32_t key) {
  const uint32_t i = c ? find_entry_summarizer_context(c, key) : kAbsent;
  if (i == kAbsent) report_error_text(ERR_ERROR, "Improper id.\n");
  return i;
}

// Where the cut lands at byte p of text: before a number it falls in, and
// before a hyphen just ahead of it.
uint64_t adjust_cut(const char* text, uint64_t p) {
  if (digit(text[p]) || (text[p] == ',' && p > 0 && digit(text[p - 1]))) {
    while (p > 0 && (digit(text[p - 1]) || (text[p - 1] == ',' && p > 1 && digit(text[p - 2])))) p--;
    if (p > 0 && text[p - 1] == '-') p--;
  } else if (p > 0 && (text[p] == '-' || text[p - 1] == '-')) {
    p--;
  }
  return p;
}

// Fills the engine's piece list with the entry's sentences; the count, with
// the entry's index in *entry (100000000 for an unknown key).
uint32_t entry_pieces(uint32_t key, summarizer* s, summarizer_context* c, summarizer_engine* e, summarizer_result* r,
                      uint32_t* entry) {
  clear_d_strings(e->pieces);
  *entry = entry_of(c, key);
  if (*entry == kAbsent || !r) return 0;
  const uint32_t limit = (uint32_t)get_int_array(c->entry_limits, *entry);
  const uint32_t n = limit - 1;  // a limit of 0 wraps round: nothing is cut
  const bool cases = get_int_array(c->entry_cases, *entry) != 0;
  const uint32_t listed = (uint32_t)get_int_array_2d(r->entries, *entry, 0);
  d_string* text = get_tmp_d_string(e->scratch);
  d_string* piece = get_tmp_d_string(e->scratch);
  if (!text || !piece) return 0;
  uint32_t j = 0, pieces = 0;
  for (uint32_t k = 0; k < listed; k++) {
    const uint32_t out = (uint32_t)get_int_array_2d(r->entries, *entry, k + 1);
    const char* sentence = get_d_strings(nullptr, r->texts, out);
    if (cases)
      normalize_terms_summarizer(text, sentence, 1, k, s, e);
    else if (s && s->expansion_classifier)
      normalize_terms_summarizer(text, sentence, 2, k, s, e);
    else
      set_d_string(text, sentence);
    const char* b = text->buf;
    uint64_t p = 0, end = text->len;
    bool ended = false;
    for (;;) {
      if (j == n) {
        end = adjust_cut(b, p);
        ended = true;
        break;
      }
      if (p >= text->len) break;
      j++;
      p++;
      while (p < text->len && continuation(b[p])) p++;
    }
    reset_d_string(piece);
    uint64_t i = 0;
    while (i < end && b[i] == ' ') i++;
    for (; i < end; i++) {
      if (blank(b[i]) && i > 0 && blank(b[i - 1])) continue;
      append_char_d_string(piece, b[i]);
    }
    set_d_strings(e->pieces, pieces++, piece->buf);
    j++;
    if (ended) break;
  }
  release_tmp_d_string(e->scratch, piece);
  release_tmp_d_string(e->scratch, text);
  return pieces;
}

// The output index of the entry's sentence k.
uint32_t output_index(summarizer_result* r, uint32_t entry, uint32_t k) {
  return (uint32_t)get_int_array_2d(r->entries, entry, k + 1);
}

}  // namespace

uint32_t get_text_summarizer_result(d_string* out, uint32_t key, summarizer* s, summarizer_context* c,
                                    summarizer_engine* e, summarizer_result* r) {
  reset_d_string(out);
  uint32_t entry = 0;
  const uint32_t n = entry_pieces(key, s, c, e, r, &entry);
  for (uint32_t k = 0; k < n; k++) {
    if (c->positions) {
      const uint32_t o = output_index(r, entry, k);
      append_printf_d_string(out, "[%d-%d]:", get_int_array(r->starts, o), get_int_array(r->ends, o));
    }
    const char* piece = get_d_strings(nullptr, e->pieces, k);
    while (*piece == ' ') piece++;
    append_d_string(out, piece);
    append_char_d_string(out, '\n');
  }
  return n;
}

uint32_t get_packed_summarizer_result(d_string* out, uint32_t key, summarizer* s, summarizer_context* c,
                                      summarizer_engine* e, summarizer_result* r) {
  reset_d_string(out);
  uint32_t entry = 0;
  const uint32_t n = entry_pieces(key, s, c, e, r, &entry);
  for (uint32_t k = 0; k < n; k++) {
    const char* piece = get_d_strings(nullptr, e->pieces, k);
    append_bytes_d_string(out, piece, strlen(piece) + 1);
  }
  append_bytes_d_string(out, "", 1);
  return n;
}

uint32_t get_sentences_summarizer_result(d_strings* out, uint32_t key, int_array* offsets, float_array* scores,
                                         summarizer* s, summarizer_context* c, summarizer_engine* e,
                                         summarizer_result* r) {
  uint32_t entry = 0;
  const uint32_t n = entry_pieces(key, s, c, e, r, &entry);
  for (uint32_t k = 0; k < n; k++) {
    const uint32_t o = output_index(r, entry, k);
    if (out) set_d_strings(out, k, get_d_strings(nullptr, e->pieces, k));
    if (offsets) {
      set_int_array(offsets, 2 * k, get_int_array(r->starts, o));
      set_int_array(offsets, 2 * k + 1, get_int_array(r->ends, o));
    }
    if (scores) {
      // Nothing to compare with while no weight was ever above 0.
      const float w = (float)(uint32_t)get_int_array(r->weights, o);
      set_float_array(scores, k, r->max_weight ? w / (float)r->max_weight : 0.0f);
    }
  }
  return n;
}

float get_score_summarizer_result(uint32_t key, uint32_t k, summarizer_context* c, summarizer_result* r) {
  const uint32_t entry = c && r ? find_entry_summarizer_context(c, key) : kAbsent;
  if (entry == kAbsent || k >= (uint32_t)get_int_array_2d(r->entries, entry, 0)) return 0.0f;
  const uint32_t w = (uint32_t)get_int_array(r->weights, output_index(r, entry, k));
  if (w == SUMMARIZER_MUST) return 100000000.0f;
  return (float)((double)w / ((double)r->max_weight + 1.0));
}

uint32_t get_count_summarizer_result(summarizer_result* r) { return r ? r->count : 0; }

uint32_t get_lead_count_summarizer_result(summarizer_result* r) { return r ? r->lead_count : 0; }

const char* get_lead_summarizer_result(uint32_t* start, uint32_t* end, uint32_t* weight, uint32_t i,
                                       summarizer_result* r) {
  const bool found = r && i < r->lead_count;
  if (start) *start = found ? (uint32_t)get_int_array(r->lead_starts, i) : 0;
  if (end) *end = found ? (uint32_t)get_int_array(r->lead_ends, i) : 0;
  if (weight) *weight = found ? (uint32_t)get_int_array(r->lead_weights, i) : 0;
  return found ? get_d_strings(nullptr, r->leads, i) : nullptr;
}
