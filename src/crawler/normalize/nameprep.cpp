#include "crawler/normalize/nameprep.h"

#include <stdio.h>

#include "base/array/int_array.h"
#include "base/error/error.h"

namespace {

// Hangul syllables are decomposed and composed by arithmetic, not by table.
constexpr uint32_t S_BASE = 0xAC00, L_BASE = 0x1100, V_BASE = 0x1161, T_BASE = 0x11A7;
constexpr uint32_t L_COUNT = 19, V_COUNT = 21, T_COUNT = 28, N_COUNT = V_COUNT * T_COUNT, S_COUNT = L_COUNT * N_COUNT;

// Growing sequence of code points over an int_array.
struct seq {
  int_array* a;
  uint64_t n;
  bool ok;
  void push(uint32_t cp) {
    if (!ok) return;
    if (n >= 0x7FFFFFFF || !set_int_array(a, (uint32_t)n, (int32_t)cp)) ok = false;
    else n++;
  }
  uint32_t at(uint64_t i) const { return (uint32_t)a->items[i]; }
  void put(uint64_t i, uint32_t cp) { a->items[i] = (int32_t)cp; }
};

uint8_t combining(const nameprep_table* t, uint32_t cp) { return lookup_nameprep(t, cp)->combining_class; }

void decompose(seq& s, const nameprep_table* t, uint32_t cp) {
  if (cp >= S_BASE && cp < S_BASE + S_COUNT) {
    uint32_t i = cp - S_BASE;
    s.push(L_BASE + i / N_COUNT);
    s.push(V_BASE + (i % N_COUNT) / T_COUNT);
    if (i % T_COUNT) s.push(T_BASE + i % T_COUNT);
    return;
  }
  const nameprep_record* r = lookup_nameprep(t, cp);
  if (!r->nfkd_len) {
    s.push(cp);
    return;
  }
  for (uint32_t k = 0; k < r->nfkd_len; k++) s.push(t->nfkd_data[r->nfkd_at + k]);
}

// The primary composite of (first, second), or 0 when they do not compose.
uint32_t compose(const nameprep_table* t, uint32_t first, uint32_t second) {
  if (first >= L_BASE && first < L_BASE + L_COUNT && second >= V_BASE && second < V_BASE + V_COUNT)
    return S_BASE + ((first - L_BASE) * V_COUNT + (second - V_BASE)) * T_COUNT;
  if (first >= S_BASE && first < S_BASE + S_COUNT && (first - S_BASE) % T_COUNT == 0 && second > T_BASE &&
      second < T_BASE + T_COUNT)
    return first + (second - T_BASE);
  const nameprep_record* r = lookup_nameprep(t, first);
  const uint32_t* pairs = t->comp_data + 2 * (uint32_t)r->comp_at;
  for (uint32_t k = 0; k < r->comp_len; k++)
    if (pairs[2 * k] == second) return pairs[2 * k + 1];
  return 0;
}

// Canonical order: each run of non-starters sorted by class, stably.
void reorder(seq& s, const nameprep_table* t) {
  for (uint64_t i = 1; i < s.n; i++) {
    uint32_t cp = s.at(i);
    uint8_t c = combining(t, cp);
    if (!c) continue;
    uint64_t j = i;
    while (j > 0) {
      uint8_t prev = combining(t, s.at(j - 1));
      if (prev <= c) break;
      s.put(j, s.at(j - 1));
      j--;
    }
    s.put(j, cp);
  }
}

// Canonical composition in place.
void compose_all(seq& s, const nameprep_table* t) {
  if (s.n == 0) return;
  uint64_t starter = 0, out = 1;
  uint32_t last_class = combining(t, s.at(0)) ? 256 : 0;
  for (uint64_t i = 1; i < s.n; i++) {
    uint32_t cp = s.at(i);
    uint32_t c = combining(t, cp);
    uint32_t composite = compose(t, s.at(starter), cp);
    if (composite && (last_class < c || last_class == 0)) {
      s.put(starter, composite);
      continue;
    }
    if (c == 0) starter = out;
    last_class = c;
    s.put(out++, cp);
  }
  s.n = out;
}

}  // namespace

int32_t nameprep_code_points(int_array* out, uint64_t* out_count, const nameprep_table* t, const int32_t* in,
                             uint64_t count) {
  *out_count = 0;
  // Mapping first, into out; then the decomposition of that into out's tail.
  seq mapped{out, 0, true};
  for (uint64_t i = 0; i < count; i++) {
    uint32_t cp = (uint32_t)in[i];
    const nameprep_record* r = lookup_nameprep(t, cp);
    if (r->flags & NAMEPREP_TO_NOTHING) continue;
    if (r->flags & NAMEPREP_PROHIBITED) {
      REPORT_ERROR(ERR_WARNING, "NAMEPREP: Prohibited input U+ %08X", cp);
      return 0;
    }
    if (!r->map_len) {
      mapped.push(cp);
      continue;
    }
    for (uint32_t k = 0; k < r->map_len; k++) mapped.push(t->map_data[r->map_at + k]);
  }
  if (!mapped.ok) return 0;
  seq d{out, mapped.n, true};
  for (uint64_t i = 0; i < mapped.n && d.ok; i++) decompose(d, t, mapped.at(i));
  if (!d.ok) return 0;
  // Move the decomposition to the front, then order and compose it there.
  uint64_t n = d.n - mapped.n;
  for (uint64_t i = 0; i < n; i++) out->items[i] = out->items[mapped.n + i];
  seq s{out, n, true};
  reorder(s, t);
  compose_all(s, t);
  *out_count = s.n;
  return 1;
}
