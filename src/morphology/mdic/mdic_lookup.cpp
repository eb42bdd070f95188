// Lookups of a morphology dictionary: acceptance, analyses through the code
// table (plain and extended mode), typed analyzers, forms, tags and roots.
// Nothing here allocates but the growth of the caller's outputs and the
// temporaries the caller's pool lends.
#include <string.h>

#include "automata/fsobject/fso_apply_trans.h"
#include "automata/fsobject/fso_isin.h"
#include "automata/fsobject/fsobject.h"
#include "memory/mem/mem.h"
#include "morphology/mdic/mdic.h"
#include "morphology/analyzers/mdic_analyzer.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "base/error/error.h"
#include "base/shared/shared_bodies.h"
#include "base/stream/stream.h"
#include "unicode/utf8/utf8.h"

namespace {

// Latin-1 dictionaries look up words shorter than this, converted in place.
constexpr uint32_t LATIN1_WORD_LIMIT = 100;
// Outputs shorter than this are converted back to UTF-8 in a local buffer;
// each Latin-1 byte takes at most two bytes.
constexpr uint64_t LATIN1_OUTPUT_LIMIT = 300;

const char* SHORTER_WORD_TEXT = "The word \"%s\" is shorter than the number of letters to remove (%d)\n";

// The code index of word, or QB_ABSENT: the terminal value minus one, when it
// names a code of the table.
uint32_t code_of_word(const char* word, mdic* d, uint32_t member) {
  if (!d->words || !d->codes) return QB_ABSENT;
  uint32_t v = member && d->member_flag ? isin_num_from_fso(d->words, word, d->member_state)
                                        : isin_num_fso(d->words, word);
  if (v == QB_ABSENT || v == 0 || v - 1 >= d->codes->count) return QB_ABSENT;
  return v - 1;
}

// The removal (or front) count of item j of a code whose counts start at index.
uint32_t count_at(const uint8_t* counts, uint64_t size, uint32_t index, uint32_t j) {
  uint64_t i = (uint64_t)index + j;
  return counts && i < size ? counts[i] : 0;
}

// End of the item at p: the separator or the NUL.
const char* item_end(const char* p, char sep) {
  while (*p && *p != sep) p++;
  return p;
}

// The end of a form's text within an item: ':', the separator or the NUL.
const char* form_end(const char* p, const char* end) {
  while (p < end && *p != ':') p++;
  return p;
}

// An output being written from 0 on; the caller reserved the room.
struct writer {
  d_string* out;
  uint64_t pos;
  void put(const char* bytes, uint64_t n) {
    if (!n) return;
    if (pos + n + 1 > out->capacity && !reserve_factor_d_string(out, pos + n + 1, 2.0f)) return;
    memcpy(out->buf + pos, bytes, (size_t)n);
    pos += n;
  }
  void put_char(char c) { put(&c, 1); }
  void finish() {
    if (pos + 1 > out->capacity) reserve_d_string(out, pos + 1);
    if (pos < out->capacity) out->buf[pos] = 0;
    out->len = pos;
  }
};

void report_shorter(const char* word, uint32_t k) { REPORT_ERROR(ERR_ERROR, SHORTER_WORD_TEXT, word, (int32_t)k); }

// Applies a change group (at *cursor in the change text) to out[start, pos):
// each change "v x" skips v occurrences of x's base letter and replaces the
// next one by x. The cursor ends past the group's separator.
void apply_changes(writer* w, uint64_t start, const char** cursor, const uint8_t* base, char sep) {
  const char* c = *cursor;
  uint64_t scan = start;
  while (*c && *c != ',' && *c != sep) {
    uint32_t v = 0;
    while (*c >= '0' && *c <= '9') v = v * 10 + (uint32_t)(*c++ - '0');
    if (!*c || *c == ',' || *c == sep) break;
    uint8_t x = (uint8_t)*c++;
    uint8_t b = base ? base[x] : 0;
    uint64_t found = w->pos;
    if (b) {
      uint32_t skipped = 0;
      for (uint64_t j = scan; j < w->pos; j++) {
        if ((uint8_t)w->out->buf[j] != b) continue;
        if (skipped++ == v) {
          found = j;
          break;
        }
      }
    }
    if (found < w->pos) {
      w->out->buf[found] = (char)x;
      scan = found + 1;
    } else {
      scan = w->pos;
    }
  }
  while (*c && *c != sep) c++;
  if (*c) c++;
  *cursor = c;
}

// Analyses of word (code table only) into w; first_form_only stops after the
// first item's form in the plain mode. Returns the count, or 0 after the
// shorter-word report.
uint32_t write_analyses(writer* w, const char* word, mdic* d, uint32_t code, bool first_form_only) {
  morpho_dic* t = d->codes;
  char sep = (char)t->separator;
  uint64_t L = strlen(word);
  const char* text = t->ending_text + t->ending_offsets[code];
  uint32_t ridx = t->removal_index[code];
  bool prefix = d->prefix_flag && t->prefix_flag;
  bool change = d->change_flag && t->change_flag;
  bool extended = d->prefix_flag || d->base_letters;
  const char* pcur = prefix ? t->prefix_text + t->prefix_offsets[code] : nullptr;
  const char* ccur = change ? t->change_text + t->change_offsets[code] : nullptr;
  uint32_t findex = prefix ? t->front_index[code] : 0;
  uint32_t count = 0;
  const char* p = text;
  for (uint32_t j = 0;; j++) {
    const char* end = item_end(p, sep);
    bool last = *end == 0;
    if (end > p || !last) {
      uint32_t k = count_at(t->removal_counts, t->removal_size, ridx, j);
      uint64_t analysis_start = w->pos;
      uint64_t f = 0;
      if (extended && prefix) {
        const char* pend = item_end(pcur, sep);
        w->put(pcur, (uint64_t)(pend - pcur));
        pcur = *pend ? pend + 1 : pend;
        f = count_at(t->front_counts, t->front_size, findex, j);
      }
      if (L < k) {
        report_shorter(word, k);
        w->finish();
        return 0;
      }
      if (f < L - k) w->put(word + f, L - k - f);
      const char* fend = form_end(p, end);
      w->put(p, (uint64_t)(fend - p));
      count++;
      if (!extended && first_form_only) return count;
      if (extended && change) apply_changes(w, analysis_start, &ccur, d->base_letters, sep);
      w->put(fend, (uint64_t)(end - fend));
      if (!last) w->put_char(sep);
    }
    if (last) break;
    p = end + 1;
  }
  return count;
}

// Shared body of the two code-table lookups.
uint32_t lookup_code_table(d_string* out, const char* word, mdic* d, uint32_t member, bool first_form_only) {
  if (!d || !word || d->analyzer_flag) return 0;
  char latin1[LATIN1_WORD_LIMIT];
  if (d->latin1_flag) {
    if (strlen(word) >= LATIN1_WORD_LIMIT) return 0;
    // A Latin-1 text is never longer than its UTF-8 source.
    utf8_to_latin1_str(latin1, word);
    word = latin1;
  }
  uint32_t code = code_of_word(word, d, member);
  if (code == QB_ABSENT) return 0;
  morpho_dic* t = d->codes;
  uint64_t L = strlen(word);
  uint64_t text_len = strlen(t->ending_text + t->ending_offsets[code]);
  reserve_d_string(out, 2 * text_len + 4 * L + 1);
  writer w{out, 0};
  uint32_t n = write_analyses(&w, word, d, code, first_form_only);
  w.finish();
  if (d->latin1_flag && n) {
    uint64_t len = out->len;
    char local[2 * LATIN1_OUTPUT_LIMIT];
    char* buf = len < LATIN1_OUTPUT_LIMIT ? local : (char*)alloc_mem(3 * len + 1);
    if (!buf) return 0;
    latin1_to_utf8_str(buf, out->buf);
    set_d_string(out, buf);
    if (buf != local) free_mem(buf);
  }
  return n;
}

// The analysis string of word by typed analyzer or code table, with the
// separator its analyses are joined by.
uint32_t analyses_of(d_string* out, const char* word, mdic* d, char* sep) {
  if (d->analyzer_flag) {
    *sep = ',';
    return lookup_analyzer_mdic(out, word, d);
  }
  *sep = d->codes ? (char)d->codes->separator : ',';
  return lookup_word_nogermanic_mdic(out, word, d, 0);
}

// True when the n bytes at item occur as a sep-terminated entry of list[0, len).
bool holds_entry(const char* list, uint64_t len, char sep, const char* item, uint64_t n) {
  uint64_t i = 0;
  while (i < len) {
    uint64_t j = i;
    while (j < len && list[j] != sep) j++;
    if (j - i == n && memcmp(list + i, item, (size_t)n) == 0) return true;
    i = j + 1;
  }
  return false;
}

// Appends form or tag pieces of each analysis, distinct, each followed by
// out_sep; returns the number appended.
uint32_t collect_distinct(d_string* out, const char* analyses, char sep, char out_sep, bool tags) {
  reset_d_string(out);
  reserve_d_string(out, strlen(analyses) + 2);
  uint32_t appended = 0;
  const char* p = analyses;
  while (true) {
    const char* end = item_end(p, sep);
    const char* colon = form_end(p, end);
    const char* from = tags ? colon + (colon < end ? 1 : 0) : p;
    const char* to = tags ? end : colon;
    bool present = !tags || colon < end;
    if (present && !holds_entry(out->buf, out->len, out_sep, from, (uint64_t)(to - from))) {
      append_bytes_d_string(out, from, (uint64_t)(to - from));
      append_char_d_string(out, out_sep);
      appended++;
    }
    if (!*end) break;
    p = end + 1;
  }
  return appended;
}

}  // namespace

uint32_t isin_mdic(const char* word, mdic* d) {
  if (!d || !word || d->analyzer_flag || !d->words) return 0;
  return isin_det_fso(word, d->words, 0, 0, nullptr) != QB_ABSENT ? 1 : 0;
}

uint32_t lookup_word_str_mdic(char* buf, uint32_t size, const char* word, mdic* d) {
  if (size == 0 || !buf || !word || !d || d->analyzer_flag) return 0;
  uint32_t code = code_of_word(word, d, 0);
  if (code == QB_ABSENT) return 0;
  morpho_dic* t = d->codes;
  char sep = (char)t->separator;
  uint64_t cap = size - 1;
  uint64_t L = strlen(word);
  uint64_t pos = 0;
  uint32_t count = 0;
  const char* p = t->ending_text + t->ending_offsets[code];
  for (uint32_t j = 0;; j++) {
    const char* end = item_end(p, sep);
    bool last = *end == 0;
    if (end > p || !last) {
      uint32_t k = count_at(t->removal_counts, t->removal_size, t->removal_index[code], j);
      if (L < k) {
        report_shorter(word, k);
        buf[pos] = 0;
        return 0;
      }
      // Byte by byte: the output stops where the first byte does not fit.
      uint64_t form = L - k, text = (uint64_t)(end - p), n = form + text + (last ? 0 : 1);
      for (uint64_t i = 0; i < n; i++) {
        if (pos >= cap) {
          buf[pos] = 0;
          return 0;
        }
        buf[pos++] = i < form ? word[i] : i < form + text ? p[i - form] : sep;
      }
      count++;
    }
    if (last) break;
    p = end + 1;
  }
  buf[pos] = 0;
  return count;
}

uint32_t lookup_word_nogermanic_mdic(d_string* out, const char* word, mdic* d, uint32_t member) {
  return lookup_code_table(out, word, d, member, false);
}

uint32_t lookup_word_nogermanic_mdic_words_only(d_string* out, const char* word, mdic* d, uint32_t member) {
  return lookup_code_table(out, word, d, member, true);
}

uint32_t lookup_analyzer_mdic(d_string* out, const char* word, mdic* d) {
  reset_d_string(out);
  d_strings* first = new_d_strings(10);
  d_strings* second = new_d_strings(10);
  uint32_t n = 0;
  if (first && second) {
    n = apply_analyzer_mdic(first, second, word, d->analyzer);
    for (uint32_t i = 0; i < n; i++) {
      if (i) append_char_d_string(out, ',');
      append_fast_d_string(out, get_d_strings(nullptr, first, i));
      append_char_d_string(out, ':');
      append_fast_d_string(out, get_d_strings(nullptr, second, i));
    }
  }
  free_d_strings(first, 0);
  free_d_strings(second, 0);
  return n;
}

uint32_t lookup_mdic(d_string* out, const char* word, mdic* d) {
  if (!d || !word) return 0;
  if (d->analyzer_flag) return lookup_analyzer_mdic(out, word, d);
  return lookup_word_nogermanic_mdic(out, word, d, 0);
}

uint32_t lookup_rewrite_mdic(d_string* out, const char* word, mdic* d, mrph_scratch_pool* pool) {
  uint32_t n = lookup_mdic(out, word, d);
  if (n || !d || !d->normalizer || !pool) return n;
  d_string* rewritten = get_tmp_d_string(pool);
  d_string* scratch = get_tmp_d_string(pool);
  if (rewritten && scratch && apply_trans_fso(rewritten, word, d->normalizer, 0, 1, scratch) != QB_ABSENT)
    n = lookup_mdic(out, rewritten->buf, d);
  if (scratch) release_tmp_d_string(pool, scratch);
  if (rewritten) release_tmp_d_string(pool, rewritten);
  return n;
}

uint32_t lookup_tagged_forms_mdic(d_string* out, const char* query, mdic* d, mrph_scratch_pool* pool) {
  if (!query || !d || !pool) return 0;
  const char* colon = strchr(query, ':');
  if (!colon) return 0;
  d_string* word = get_tmp_d_string(pool);
  d_string* analyses = get_tmp_d_string(pool);
  uint32_t appended = 0;
  if (word && analyses) {
    set_bytes_d_string(word, query, (uint64_t)(colon - query));
    char sep;
    if (analyses_of(analyses, word->buf, d, &sep)) {
      reset_d_string(out);
      reserve_d_string(out, analyses->len + 1);
      uint64_t tag_len = strlen(colon);
      const char* p = analyses->buf;
      while (true) {
        const char* end = item_end(p, sep);
        const char* c = form_end(p, end);
        if (c < end && (uint64_t)(end - c) == tag_len && memcmp(c, colon, (size_t)tag_len) == 0) {
          if (appended) append_char_d_string(out, sep);
          append_bytes_d_string(out, p, (uint64_t)(c - p));
          appended++;
        }
        if (!*end) break;
        p = end + 1;
      }
    }
  }
  if (analyses) release_tmp_d_string(pool, analyses);
  if (word) release_tmp_d_string(pool, word);
  return appended;
}

uint32_t lookup_forms_mdic(d_string* out, const char* word, mdic* d, char separator, d_string* scratch) {
  if (!d || !word || !scratch) return 0;
  char sep;
  if (!analyses_of(scratch, word, d, &sep)) return 0;
  return collect_distinct(out, scratch->buf, sep, separator, false);
}

uint32_t lookup_tags_mdic(d_string* out, const char* word, mdic* d, char separator, d_string* scratch) {
  if (!d || !word || !scratch) return 0;
  char sep;
  uint32_t n = analyses_of(scratch, word, d, &sep);
  if (!n) return 0;
  collect_distinct(out, scratch->buf, sep, separator, true);
  return n;
}

uint32_t get_first_root_mdic(d_string* out, const char* word, mdic* d) {
  if (!d || !word) return 0;
  d_string* analyses = new_d_string(100);
  if (!analyses) return 0;
  char sep;
  uint32_t n = analyses_of(analyses, word, d, &sep);
  if (n) {
    const char* end = item_end(analyses->buf, sep);
    const char* c = form_end(analyses->buf, end);
    set_bytes_d_string(out, analyses->buf, (uint64_t)(c - analyses->buf));
  }
  free_d_string(analyses);
  return n;
}
