/*
 * Collects analysis candidates for stretches of tokens, each stored as one group of records with a
 * common score, and then picks groups greedily from the lowest score up, so that no token gets two
 * different strings. A search clears the set, adds candidates and selects once at the end; the
 * record, group and string counters and the table of seen candidates are the state these calls
 * share. Separately, a shortest-path search over token boundaries chooses among spans held in a
 * path_record, using the same text score as edge cost.
 */
#include "cjk/cjk_tagger/cjk_candidates.h"

#include <stdlib.h>
#include <string.h>

#include <initializer_list>

#include "containers/hash/hash_lset.h"
#include "memory/mem/mem.h"
#include "base/array/fixed_tab.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "base/error/error.h"
#include "base/stream/stream.h"

namespace {

// Keys and value cells of a new seen table (it doubles as needed).
constexpr uint32_t SEEN_KEYS = 64;
constexpr uint32_t SEEN_VALUES = 2048;
// Must stay above 0xFFFFFF (16777215), the largest value that three packed text bytes can give.
constexpr uint32_t LIST_END = 100000001;
// Records sorted by insertion rather than qsort.
constexpr uint32_t SMALL_SORT = 48;
// Boundaries with this distance are not picked for expansion, so nothing is added to it and it
// cannot wrap to a small number.
constexpr uint32_t UNREACHED = 0xFFFFFFFFu;

// A group's records share one score, so this order keeps each group in one unbroken run, which the
// selection relies on. Values are compared, not subtracted, because unsigned differences would
// wrap.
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
  // On false the outputs and *p are left as they were, also when only blanks remain.
  if (!*q) return false;
  *start = q;
  while (*q && *q != ' ') q++;
  *length = (uint32_t)(q - *start);
  *p = q;
  return true;
}

// The candidate as a value list for the seen table: the three numbers and the
// text's length in 16-bit halves, then the text three bytes a value, so that
// no value is the list's end mark; false when no memory.
bool make_key(int_array* key, uint32_t wildcard, uint32_t first, uint32_t end, const char* text, size_t n) {
  if (n > 0xFFFFFFFFu - 16) return false;
  // Eight halves, the text rounded up to whole values, and the end mark: four bytes of text need 8
  // + 2 + 1 = 11. The limit above keeps this sum and the 32-bit length from wrapping.
  const uint32_t words = 8 + (uint32_t)((n + 2) / 3) + 1;
  if (words > key->size && !reserve_doubling_int_array(key, words)) return false;
  // Taken after the reserve, which may have moved the items.
  uint32_t* w = (uint32_t*)key->items;
  uint32_t k = 0;
  for (uint32_t v : {wildcard, first, end, (uint32_t)n}) {
    w[k++] = v >> 16;
    w[k++] = v & 0xFFFFu;
  }
  const uint8_t* b = (const uint8_t*)text;
  size_t i = 0;
  for (; i + 3 <= n; i += 3) w[k++] = (uint32_t)b[i] << 16 | (uint32_t)b[i + 1] << 8 | b[i + 2];
  // One or two left-over bytes are filled up with zeros on the right: "abcd" gives 0x616263 and
  // 0x640000.
  if (i < n) w[k++] = (uint32_t)b[i] << 16 | (i + 1 < n ? (uint32_t)b[i + 1] << 8 : 0u);
  w[k] = LIST_END;
  return true;
}

}  // namespace

candidate_set* new_candidate_set(void) {
  candidate_set* s = (candidate_set*)alloc_zeroed_mem(sizeof(candidate_set));
  if (!s) return nullptr;
  s->records = new_do_tab(10, sizeof(candidate_record));
  s->strings = new_d_strings(10);
  s->seen = new_hash_lset(SEEN_KEYS, SEEN_VALUES);
  s->key = new_int_array(64);
  // The struct was zeroed, so the release function can tell the members that were made from those
  // that were not.
  if (!s->records || !s->strings || !s->seen || !s->key) {
    free_candidate_set(s);
    return nullptr;
  }
  return s;
}

void free_candidate_set(candidate_set* s) {
  if (!s) return;
  if (s->records) free_do_tab(s->records);
  if (s->strings) free_d_strings(s->strings, 0);
  if (s->seen) free_hash_lset(s->seen);
  if (s->key) free_array(s->key);
  free_mem(s);
}

void clear_candidate_set(candidate_set* s) {
  s->record_count = 0;
  s->group_count = 0;
  s->string_count = 0;
  // Strings are found by their index, which must restart at 0 together with string_count. Old
  // records may stay, as record_count alone says which are valid.
  clear_d_strings(s->strings);
  clear_hash_lset(s->seen);  // at the cost of what the search used
}

uint32_t score_candidate_text(const char* text, uint32_t wildcard) {
  uint32_t blanks = 0, slashes = 0, letters = 0;
  bool in_suffix = false;
  for (const char* p = text; *p; p++) {
    // Tested before the section flag, because a blank ends a ':' section as well as a field.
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
  // With the cap, 90000 - 9 * 10000 is 0 at the lowest, so the unsigned score cannot wrap. For
  // example "a:b/c d/e" has one blank, one counted slash and three letters: 90000 - 10000 + 100 +
  // 3 = 80103.
  uint32_t capped = blanks < 9 ? blanks : 9;
  return 90000u + 100000u * (wildcard ? 1u : 0u) - 10000u * capped + 100u * slashes + letters;
}

uint32_t add_candidate(candidate_set* s, uint32_t first, uint32_t end, const char* text, uint32_t wildcard) {
  // A candidate seen before adds nothing; one that cannot be recorded for
  // want of memory is not added either.
  if (!make_key(s->key, wildcard, first, end, text, strlen(text))) return 0;
  const uint32_t known = s->seen->set_count;
  const uint32_t id = add_set_hash_lset(s->seen, (const uint32_t*)s->key->items);
  // An unchanged set count means the list was there already. A text rejected further down stays in
  // the table, so the same one given again returns 0 without a second message.
  if (id == QB_ABSENT || s->seen->set_count == known) return 0;
  uint32_t fields = 0;
  const char* cursor = text;
  const char* start;
  uint32_t length;
  while (next_field(&cursor, &start, &length)) fields++;
  if (fields == 0) {
    REPORT_ERROR(ERR_ERROR, "empty info");
    return 0;
  }
  // The order is tested first, since end - first would wrap for a reversed span.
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
    // The string just appended has index string_count - 1, and field j belongs to token first + j.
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
  // Sorts a copy, so the set's own records keep their order of insertion.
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
    // The whole group is checked before any of it is written, so a dropped group leaves no trace.
    // If "x y" (80002) gave token 1 the string y, then "z/n w" (80103) over tokens 1 and 2 fails
    // there, and token 2 gets nothing from it either. Texts are compared, not indexes, as each
    // record has a string of its own.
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
      // Entries are written by position from 0; the returned count tells how many of them belong
      // to this call.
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
    // Dijkstra's method with a plain scan for the nearest boundary. Costs are never negative, so a
    // picked boundary is final, and n rounds are enough for n + 1 boundaries: the last one left
    // has nothing more to improve.
    for (uint32_t round = 0; round < n; round++) {
      uint32_t best = QB_ABSENT;
      for (uint32_t b = 0; b <= n; b++)
        if (!done[b] && dist[b] != UNREACHED && (best == QB_ABSENT || dist[b] < dist[best])) best = b;
      if (best == QB_ABSENT) break;
      done[best] = 1;
      // A plain step is tried before the candidates and only a strictly cheaper way replaces
      // another, so ties keep the earlier choice. A one-token candidate "ab" costs 90002 and so
      // beats the plain 100000.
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
    // Walks back from the last boundary. With three tokens and "a b" over boundaries 0 to 2, the
    // cost is 80002 + 100000 = 180002 against 300000, and the edges come out as (2, 2, "") and
    // then (0, 1, "a b").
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
