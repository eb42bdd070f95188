#include "cjk/cjk_tagger/cjk_candidates.h"

#include <stdlib.h>
#include <string.h>

#include <initializer_list>

#include "memory/mem/mem.h"
#include "base/array/fixed_tab.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "base/error/error.h"
#include "base/stream/stream.h"

namespace {

// Cells of a new seen table (a power of 2), and the words per key.
constexpr uint32_t SEEN_CELLS = 64;
constexpr uint32_t KEY_WORDS = 7;
// Records sorted by insertion rather than qsort.
constexpr uint32_t SMALL_SORT = 48;
constexpr uint32_t UNREACHED = 0xFFFFFFFFu;

int compare_records(const void* a, const void* b) {
  const candidate_record* x = (const candidate_record*)a;
  const candidate_record* y = (const candidate_record*)b;
  if (x->score != y->score) return x->score < y->score ? -1 : 1;
  if (x->group != y->group) return x->group < y->group ? -1 : 1;
  if (x->token != y->token) return x->token < y->token ? -1 : 1;
  return 0;
}

// The next blank-separated non-empty field at or after *p: its start and
// length; false when none is left.
bool next_field(const char** p, const char** start, uint32_t* length) {
  const char* q = *p;
  while (*q == ' ') q++;
  if (!*q) return false;
  *start = q;
  while (*q && *q != ' ') q++;
  *length = (uint32_t)(q - *start);
  *p = q;
  return true;
}

uint32_t key_hash(uint32_t wildcard, uint32_t first, uint32_t end, const char* text, size_t n) {
  uint64_t h = ((uint64_t)first << 33 ^ (uint64_t)end << 1 ^ wildcard) * 0x9E3779B97F4A7C15ull ^ n;
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t v;
    memcpy(&v, text + i, 8);
    h = (h ^ v) * 0x9E3779B97F4A7C15ull;
    h ^= h >> 29;
  }
  uint64_t tail = 0;
  for (size_t k = 0; i + k < n; k++) tail |= (uint64_t)(uint8_t)text[i + k] << (8 * k);
  h = (h ^ tail) * 0x9E3779B97F4A7C15ull;
  return (uint32_t)(h >> 32);
}

// Doubles the seen table, placing every key again; false when no memory.
bool grow_seen(candidate_set* s) {
  const uint32_t cells = (s->seen_mask + 1) * 2;
  uint32_t* grown = (uint32_t*)alloc_zeroed_mem((uint64_t)cells * sizeof(uint32_t));
  if (!grown) return false;
  free_mem(s->seen_cells);
  s->seen_cells = grown;
  s->seen_mask = cells - 1;
  int32_t* words = s->key_words->items;
  for (uint32_t k = 0; k < s->key_count; k++) {
    int32_t* key = words + (uint64_t)k * KEY_WORDS;
    uint32_t c = (uint32_t)key[0] & s->seen_mask;
    while (grown[c]) c = (c + 1) & s->seen_mask;
    grown[c] = k + 1;
    key[6] = (int32_t)c;
  }
  return true;
}

// Records the candidate (wildcard, first, end, text) as seen: 1 when it was
// new, 0 when it was seen before, 2 when there was no memory to record it.
uint32_t note_seen(candidate_set* s, uint32_t wildcard, uint32_t first, uint32_t end, const char* text, size_t n) {
  if ((uint64_t)(s->key_count + 1) * 2 > s->seen_mask + 1 && !grow_seen(s)) return 2;
  const uint32_t h = key_hash(wildcard, first, end, text, n);
  uint32_t c = h & s->seen_mask;
  const int32_t* words = s->key_words->items;
  for (; s->seen_cells[c]; c = (c + 1) & s->seen_mask) {
    const int32_t* key = words + (uint64_t)(s->seen_cells[c] - 1) * KEY_WORDS;
    if ((uint32_t)key[0] == h && (uint32_t)key[1] == wildcard && (uint32_t)key[2] == first &&
        (uint32_t)key[3] == end && (size_t)(uint32_t)key[5] == n && memcmp(s->key_texts->buf + key[4], text, n) == 0)
      return 0;
  }
  const uint64_t at = s->key_texts->len;
  if (at + n > (uint64_t)INT32_MAX || n > (uint64_t)INT32_MAX) return 2;
  const uint64_t first_word = (uint64_t)s->key_count * KEY_WORDS;
  if (first_word + KEY_WORDS > (uint64_t)INT32_MAX ||
      !reserve_doubling_int_array(s->key_words, (uint32_t)(first_word + KEY_WORDS)))
    return 2;
  append_bytes_d_string(s->key_texts, text, n);
  if (s->key_texts->len != at + n) return 2;
  int32_t* key = s->key_words->items + first_word;
  key[0] = (int32_t)h;
  key[1] = (int32_t)wildcard;
  key[2] = (int32_t)first;
  key[3] = (int32_t)end;
  key[4] = (int32_t)at;
  key[5] = (int32_t)n;
  key[6] = (int32_t)c;
  s->seen_cells[c] = ++s->key_count;
  return 1;
}

}  // namespace

candidate_set* new_candidate_set(void) {
  candidate_set* s = (candidate_set*)alloc_zeroed_mem(sizeof(candidate_set));
  if (!s) return nullptr;
  s->records = new_do_tab(10, sizeof(candidate_record));
  s->strings = new_d_strings(10);
  s->seen_cells = (uint32_t*)alloc_zeroed_mem(SEEN_CELLS * sizeof(uint32_t));
  s->seen_mask = SEEN_CELLS - 1;
  s->key_words = new_int_array(16 * KEY_WORDS);
  s->key_texts = new_d_string(256);
  if (!s->records || !s->strings || !s->seen_cells || !s->key_words || !s->key_texts) {
    free_candidate_set(s);
    return nullptr;
  }
  return s;
}

void free_candidate_set(candidate_set* s) {
  if (!s) return;
  if (s->records) free_do_tab(s->records);
  if (s->strings) free_d_strings(s->strings, 0);
  if (s->seen_cells) free_mem(s->seen_cells);
  if (s->key_words) free_array(s->key_words);
  if (s->key_texts) free_d_string(s->key_texts);
  free_mem(s);
}

void clear_candidate_set(candidate_set* s) {
  s->record_count = 0;
  s->group_count = 0;
  s->string_count = 0;
  clear_d_strings(s->strings);
  // Only the cells in use are emptied: the table keeps the size the largest
  // search needed.
  for (uint32_t k = 0; k < s->key_count; k++) s->seen_cells[s->key_words->items[(uint64_t)k * KEY_WORDS + 6]] = 0;
  s->key_count = 0;
  reset_d_string(s->key_texts);
}

uint32_t score_candidate_text(const char* text, uint32_t wildcard) {
  uint32_t blanks = 0, slashes = 0, letters = 0;
  bool in_suffix = false;
  for (const char* p = text; *p; p++) {
    if (*p == ' ') {
      blanks++;
      in_suffix = false;
    } else if (in_suffix) {
      continue;
    } else if (*p == ':') {
      in_suffix = true;
    } else if (*p == '/') {
      slashes++;
    } else {
      letters++;
    }
  }
  uint32_t capped = blanks < 9 ? blanks : 9;
  return 90000u + 100000u * (wildcard ? 1u : 0u) - 10000u * capped + 100u * slashes + letters;
}

uint32_t add_candidate(candidate_set* s, uint32_t first, uint32_t end, const char* text, uint32_t wildcard) {
  // A candidate seen before adds nothing; one that cannot be recorded for
  // want of memory is not added either.
  if (note_seen(s, wildcard, first, end, text, strlen(text)) != 1) return 0;
  uint32_t fields = 0;
  const char* cursor = text;
  const char* start;
  uint32_t length;
  while (next_field(&cursor, &start, &length)) fields++;
  if (fields == 0) {
    REPORT_ERROR(ERR_ERROR, "empty info");
    return 0;
  }
  if (end < first || fields != end - first) {
    REPORT_ERROR(ERR_ERROR, "info mismatched %u", fields);
    return 0;
  }
  uint32_t score = score_candidate_text(text, wildcard);
  uint32_t added = 1;
  cursor = text;
  for (uint32_t j = 0; j < fields && next_field(&cursor, &start, &length); j++) {
    if (append_n_d_strings(s->strings, start, length) == QB_ABSENT) {
      added = 0;
      break;
    }
    s->string_count++;
    candidate_record r{s->group_count, first + j, s->string_count - 1, score};
    if (!set_do_tab(s->records, s->record_count, &r, sizeof r)) {
      added = 0;
      break;
    }
    s->record_count++;
  }
  s->group_count++;
  return added;
}

uint32_t select_candidates(int_array* tokens, d_strings* strings, candidate_set* s) {
  uint32_t n = s->record_count;
  if (n == 0) return 0;
  candidate_record* sorted = (candidate_record*)alloc_mem((uint64_t)n * sizeof(candidate_record));
  if (!sorted) return 0;
  memcpy(sorted, get_do_tab(s->records, 0), (uint64_t)n * sizeof(candidate_record));
  // The order is total (a group covers each token once), so any sort gives
  // the same one; a search's few records sort faster by insertion.
  if (n <= SMALL_SORT) {
    for (uint32_t i = 1; i < n; i++) {
      const candidate_record r = sorted[i];
      uint32_t at = i;
      for (; at > 0 && compare_records(&r, &sorted[at - 1]) < 0; at--) sorted[at] = sorted[at - 1];
      sorted[at] = r;
    }
  } else {
    qsort(sorted, n, sizeof(candidate_record), compare_records);
  }
  uint32_t highest = 0;
  for (uint32_t i = 0; i < n; i++)
    if (sorted[i].token > highest) highest = sorted[i].token;
  // chosen[t]: the record whose string token t took, or none.
  uint32_t* chosen = (uint32_t*)alloc_mem((uint64_t)(highest + 1) * sizeof(uint32_t));
  if (!chosen) {
    free_mem(sorted);
    return 0;
  }
  for (uint32_t t = 0; t <= highest; t++) chosen[t] = QB_ABSENT;
  uint32_t touched = 0;
  bool any = false;
  for (uint32_t i = 0; i < n;) {
    uint32_t j = i;
    while (j < n && sorted[j].group == sorted[i].group && sorted[j].score == sorted[i].score) j++;
    bool conflict = false;
    for (uint32_t k = i; k < j && !conflict; k++) {
      uint32_t c = chosen[sorted[k].token];
      if (c != QB_ABSENT &&
          strcmp(get_d_strings(nullptr, s->strings, c), get_d_strings(nullptr, s->strings, sorted[k].string)) != 0)
        conflict = true;
    }
    if (!conflict) {
      for (uint32_t k = i; k < j; k++) {
        chosen[sorted[k].token] = sorted[k].string;
        if (!any || sorted[k].token > touched) touched = sorted[k].token;
        any = true;
      }
    }
    i = j;
  }
  uint32_t out = 0;
  if (any) {
    for (uint32_t t = 0; t <= touched; t++) {
      if (chosen[t] == QB_ABSENT) continue;
      const char* text = get_d_strings(nullptr, s->strings, chosen[t]);
      if (!*text) continue;
      set_int_array(tokens, out, (int32_t)t);
      set_d_strings(strings, out, text);
      out++;
    }
  }
  free_mem(chosen);
  free_mem(sorted);
  return out;
}

path_record* new_path_record(void) {
  path_record* p = (path_record*)alloc_zeroed_mem(sizeof(path_record));
  if (!p) return nullptr;
  p->starts = new_int_array(10);
  p->ends = new_int_array(10);
  p->texts = new_d_strings(10);
  if (!p->starts || !p->ends || !p->texts) {
    free_path_record(p);
    return nullptr;
  }
  return p;
}

void free_path_record(path_record* p) {
  if (!p) return;
  if (p->starts) free_array(p->starts);
  if (p->ends) free_array(p->ends);
  if (p->texts) free_d_strings(p->texts, 0);
  free_mem(p);
}

uint32_t find_best_path(int_array* starts, int_array* ends, d_strings* texts, path_record* p) {
  uint32_t n = p->tokens;
  if (n == 0) return 0;
  uint64_t cells = (uint64_t)n + 1;
  uint32_t* dist = (uint32_t*)alloc_mem(cells * 4);
  uint32_t* pred = (uint32_t*)alloc_mem(cells * 4);
  uint32_t* via = (uint32_t*)alloc_mem(cells * 4);
  uint8_t* done = (uint8_t*)alloc_zeroed_mem(cells);
  uint32_t edges = 0;
  if (dist && pred && via && done) {
    for (uint64_t i = 0; i < cells; i++) {
      dist[i] = UNREACHED;
      pred[i] = QB_ABSENT;
      via[i] = QB_ABSENT;
    }
    dist[0] = 0;
    for (uint32_t round = 0; round < n; round++) {
      uint32_t best = QB_ABSENT;
      for (uint32_t b = 0; b <= n; b++)
        if (!done[b] && dist[b] != UNREACHED && (best == QB_ABSENT || dist[b] < dist[best])) best = b;
      if (best == QB_ABSENT) break;
      done[best] = 1;
      if (best < n && dist[best] + 100000u < dist[best + 1]) {
        dist[best + 1] = dist[best] + 100000u;
        pred[best + 1] = best;
        via[best + 1] = QB_ABSENT;
      }
      for (uint32_t c = 0; c < p->count; c++) {
        uint32_t s = (uint32_t)get_int_array(p->starts, c), e = (uint32_t)get_int_array(p->ends, c);
        if (s != best || e > n) continue;
        uint32_t cost = score_candidate_text(get_d_strings(nullptr, p->texts, c), 0);
        if (dist[best] + cost < dist[e]) {
          dist[e] = dist[best] + cost;
          pred[e] = best;
          via[e] = c;
        }
      }
    }
    for (uint32_t b = n; b != 0 && pred[b] != QB_ABSENT && edges <= n; b = pred[b]) {
      set_int_array(starts, edges, (int32_t)pred[b]);
      set_int_array(ends, edges, (int32_t)b - 1);
      set_d_strings(texts, edges, via[b] == QB_ABSENT ? "" : get_d_strings(nullptr, p->texts, via[b]));
      edges++;
    }
  }
  free_mem(dist);
  free_mem(pred);
  free_mem(via);
  free_mem(done);
  return edges;
}
