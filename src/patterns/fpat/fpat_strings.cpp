/*
 * Gathers byte strings with their values and compiles them into a pattern dictionary. Adding
 * normalizes a string and appends it to parallel arrays sharing one index; building sorts two
 * index arrays, by string and by reversed string, and feeds the distinct keys to the dictionary
 * builder. The reverse automaton is then numbered, a value table is filled by those numbers, and
 * the forward automaton is converted last. Numbering must precede the table, which looks reversed
 * strings up in the numbered form. Adding and building share the set's work buffers, so calls on
 * one set must not overlap.
 */
#include "patterns/fpat/fpat_strings.h"

#include <string.h>

#include <algorithm>

#include "automata/at_lt12/at_lt12.h"
#include "automata/fsobject/fso_prune.h"
#include "automata/fsobject/fsobject.h"
#include "automata/mul_dir_4/mul_dir_4.h"
#include "automata/tr_d143/tr_d143.h"
#include "patterns/fpat/fpat.h"
#include "patterns/fpat/fpat_build.h"
#include "memory/mem/mem.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"

namespace {

// Marks a walk that has handed out nothing yet and a state without a mapped base; it is also the
// failure result tested after append_n_d_strings.
constexpr uint32_t NONE = 100000000;

inline void release(fsobject* f) {
  if (f) release_or_destroy_fso(f);
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

inline const uint8_t* text_of(const fpat_strings* s, uint32_t i) {
  return (const uint8_t*)get_d_strings(nullptr, s->strings, i);
}
inline uint32_t length_of(const fpat_strings* s, uint32_t i) { return (uint32_t)get_int_array(s->lengths, i); }

// Byte-wise comparison of strings a and b, read backwards when reversed.
int compare(const fpat_strings* s, uint32_t a, uint32_t b, bool reversed) {
  const uint8_t* x = text_of(s, a);
  const uint8_t* y = text_of(s, b);
  uint32_t m = length_of(s, a), n = length_of(s, b);
  // Bytes compare unsigned, so 0xE9 sorts after 'z'. When one string runs out first the shorter
  // sorts first: "ab" before "abc". Reversed, "ab" against "cb" ties on 'b' and is decided by 'a'
  // < 'c'.
  for (uint32_t k = 0; k < m && k < n; k++) {
    uint8_t p = reversed ? x[m - 1 - k] : x[k];
    uint8_t q = reversed ? y[n - 1 - k] : y[k];
    if (p != q) return p < q ? -1 : 1;
  }
  return m < n ? -1 : (m > n ? 1 : 0);
}

// Walks order (or reverse_order) handing out each distinct non-empty string
// (reversed for the reverse walk) with value 1.
struct walk {
  fpat_strings* set;
  // A position in the sorted order array, whereas previous holds a string number.
  uint32_t next;
  uint32_t previous;
  bool reversed;
};

// Every key gets the same value 1; the values given by the host reach the dictionary only through
// value_table.
const char* next_key(uint32_t*, uint32_t* value, void* state) {
  walk* w = (walk*)state;
  fpat_strings* s = w->set;
  int_array* order = w->reversed ? s->reverse_order : s->order;
  while (w->next < s->nb_strings) {
    uint32_t i = (uint32_t)get_int_array(order, w->next++);
    uint32_t n = length_of(s, i);
    if (n == 0) continue;
    // Sorting has put equal strings side by side, so comparing with the last one handed out is
    // enough to drop duplicates.
    if (w->previous != NONE && compare(s, w->previous, i, w->reversed) == 0) continue;
    w->previous = i;
    *value = 1;
    if (!w->reversed) return (const char*)text_of(s, i);
    const uint8_t* t = text_of(s, i);
    // The reversed key lives in work2 and is overwritten by the next reverse key, so a caller may
    // use it only until then.
    reset_d_string(s->work2);
    for (uint32_t k = n; k > 0; k--) append_char_d_string(s->work2, (char)t[k - 1]);
    return s->work2->buf;
  }
  return nullptr;
}

// Both iterators share one state: the forward walk runs to its end before the
// reverse one starts.
struct walks {
  walk forward;
  walk reverse;
};
const char* next_forward(uint32_t* spare, uint32_t* value, void* state) {
  return next_key(spare, value, &((walks*)state)->forward);
}
const char* next_reverse(uint32_t* spare, uint32_t* value, void* state) {
  return next_key(spare, value, &((walks*)state)->reverse);
}

// The reverse automaton as a numbering tr_d143; false when it cannot be made.
bool number_reverse(fpat* d) {
  // d->rev_fso is replaced only once the new automaton exists, so after a failure d still owns the
  // old one and can be freed normally.
  fsobject* pruned = prune_fso(d->rev_fso, 0);
  if (!pruned) return false;
  tr_d143* t = order_fso_tr_d143(pruned, nullptr, 0);
  release(pruned);
  fsobject* f = t ? fso_from_tr_d143(t) : nullptr;
  if (!f) {
    // Without a wrapper nothing else owns t, so it is released directly.
    if (t) release_tr_d143(t, 0);
    return false;
  }
  release(d->rev_fso);
  d->rev_fso = f;
  return true;
}

// Entry p of the table: the value last given to the string whose reversed form is numbered p.
fpat_values* value_table(fpat_strings* s, const tr_d143* t) {
  uint32_t top = 0;
  int_array* numbers = new_int_array(s->nb_strings + 1);
  if (!numbers) return nullptr;
  for (uint32_t i = 0; i < s->nb_strings; i++) {
    uint32_t n = length_of(s, i), sum = 0, value = 0;
    const uint8_t* x = text_of(s, i);
    reset_d_string(s->work1);
    for (uint32_t k = n; k > 0; k--) append_char_d_string(s->work1, (char)x[k - 1]);
    // -1 marks a string without a number, either empty or not accepted, and the filling loop skips
    // it.
    set_int_array(numbers, i, -1);
    if (!n || !accepts_tr_d143(&sum, &value, s->work1->buf, t)) continue;
    set_int_array(numbers, i, (int32_t)sum);
    // The table must reach the highest number: numbers 0 and 2 give 3 entries, entry 1 staying
    // zero.
    if (sum + 1 > top) top = sum + 1;
  }
  fpat_values* v = new_fpat_values();
  // 4ull makes the byte count a 64-bit product, which would wrap in 32 bits from 2^30 entries on.
  // With nothing numbered, a null table is not a failure.
  uint32_t* table = v && top ? (uint32_t*)alloc_zeroed_mem(4ull * top) : nullptr;
  if (!v || (top && !table)) {
    free_fpat_values(v, 0);
    free_array(numbers);
    return nullptr;
  }
  // Going in order of addition makes the last value stick: equal strings share one number, so
  // "abc" added with 1 and then 9 leaves 9.
  for (uint32_t i = 0; i < s->nb_strings; i++) {
    int32_t p = get_int_array(numbers, i);
    if (p >= 0) table[p] = (uint32_t)get_int_array(s->string_values, i);
  }
  free_array(numbers);
  v->compressed = 0;
  v->numbers = table;
  v->nb_numbers = top;
  return v;
}

// The forward automaton in the compact at_lt12 form, state numbers kept; the
// direct form when it does not fit.
bool forward_at_lt12(fpat* d) {
  // Since state numbers do not change, d->fail stays valid without remapping.
  at_lt12* a = convert_fso_at_lt12(d->fso);
  fsobject* f = a ? fso_from_at_lt12(a) : nullptr;
  if (!f) {
    if (a) release_at_lt12(a, 0);
    convert_fsos_fpat(d);
    return d->fso != nullptr;
  }
  release(d->fso);
  d->fso = f;
  return true;
}

// The forward automaton as a mul_dir_4; its states are bases, so the failure
// links are carried over through the state map.
bool forward_mul_dir_4(fpat* d) {
  uint32_t n = d->fso->nb_states;
  int_array* map = new_int_array(n + 1);
  if (!map) return false;
  // Prefilling with NONE lets states that receive no base be told apart from real bases.
  for (uint32_t i = 0; i < n; i++) set_int_array(map, i, (int32_t)NONE);
  mul_dir_4* m = fso_to_mul_dir_4_with_state_map(d->fso, 0, map);
  fsobject* f = m ? fso_from_mul_dir_4(m) : nullptr;
  uint32_t top = 0;
  for (uint32_t i = 0; f && i < n; i++) {
    uint32_t to = (uint32_t)get_int_array(map, i);
    if (to != NONE && to + 1 > top) top = to + 1;
  }
  // Bases can leave gaps, so the array is sized by the highest base, not the state count: bases 0,
  // 5 and 3 give top 6.
  int_array* fail = f ? new_int_array(top + 1) : nullptr;
  if (!fail) {
    // Once f exists, releasing it covers m too; m is released by itself only when wrapping it
    // failed.
    if (f) release(f);
    else if (m) release_mul_dir_4(m, 0);
    free_array(map);
    return false;
  }
  // Gaps between bases, and states without a recorded link, fall back to state 0.
  for (uint32_t k = 0; k < top; k++) set_int_array(fail, k, 0);
  for (uint32_t i = 0; i < n && i < d->nb_fail; i++) {
    uint32_t to = (uint32_t)get_int_array(map, i);
    if (to == NONE) continue;
    uint32_t from = (uint32_t)get_int_array(d->fail, i);
    uint32_t target = from < n ? (uint32_t)get_int_array(map, from) : NONE;
    // Both ends of the link are translated: if states 1 and 2 have bases 5 and 3, a link from 1 to
    // 2 becomes fail[5] = 3.
    set_int_array(fail, to, target == NONE ? 0 : (int32_t)target);
  }
  free_array(map);
  // d is changed only from here on, so each earlier failure leaves its automaton and links paired.
  release(d->fso);
  free_array(d->fail);
  d->fso = f;
  d->fail = fail;
  d->nb_fail = top ? top : 1;
  return true;
}

}  // namespace

void decode_escapes_fpat_strings(d_string* out, const char* text) {
  reset_d_string(out);
  for (size_t i = 0; text[i]; i++) {
    char c = text[i];
    // A lone backslash at the end of text is kept as it is.
    if (c != '\\' || !text[i + 1]) {
      append_char_d_string(out, c);
      continue;
    }
    char e = text[++i];
    switch (e) {
      case 'a': c = '\a'; break;
      case 'b': c = '\b'; break;
      case 'f': c = '\f'; break;
      case 'n': c = '\n'; break;
      case 'r': c = '\r'; break;
      case 't': c = '\t'; break;
      case 'v': c = '\v'; break;
      case 'x':
        // The test stops at the first byte that is no hex digit, so it does not read past the
        // ending NUL. \x41 gives 4 * 16 + 1 = 65, 'A'; \x4g falls back to 'x' and leaves "4g" as
        // plain text.
        if (hex_digit(text[i + 1]) >= 0 && hex_digit(text[i + 2]) >= 0) {
          c = (char)(hex_digit(text[i + 1]) * 16 + hex_digit(text[i + 2]));
          i += 2;
        } else {
          c = e;
        }
        break;
      default:
        if (e >= '0' && e <= '7' && text[i + 1] >= '0' && text[i + 1] <= '7' && text[i + 2] >= '0' &&
            text[i + 2] <= '7') {
          // \101 gives 64 + 0 + 1 = 65, 'A'. The mask keeps the low byte of larger values: \777 is
          // 511 and becomes 255.
          c = (char)(((e - '0') * 64 + (text[i + 1] - '0') * 8 + (text[i + 2] - '0')) & 0xFF);
          i += 2;
        } else {
          c = e;
        }
    }
    append_char_d_string(out, c);
  }
}

fpat_strings* new_fpat_strings(void) {
  // Zeroed memory leaves all options off and makes members not yet created null, so a partial set
  // can go to free_fpat_strings.
  fpat_strings* s = (fpat_strings*)alloc_zeroed_mem(sizeof(fpat_strings));
  if (!s) return nullptr;
  s->strings = new_d_strings(1024);
  s->lengths = new_int_array(1024);
  s->string_values = new_int_array(1024);
  s->order = new_int_array(1024);
  s->reverse_order = new_int_array(1024);
  s->work1 = new_d_string(64);
  s->work2 = new_d_string(64);
  if (!s->strings || !s->lengths || !s->string_values || !s->order || !s->reverse_order || !s->work1 ||
      !s->work2) {
    free_fpat_strings(s);
    return nullptr;
  }
  return s;
}

void free_fpat_strings(fpat_strings* s) {
  if (!s) return;
  // The guard is needed here because owner is read through the pointer.
  if (s->strings) free_d_strings(s->strings, s->strings->owner);
  free_array(s->lengths);
  free_array(s->string_values);
  free_array(s->order);
  free_array(s->reverse_order);
  free_d_string(s->work1);
  free_d_string(s->work2);
  free_mem(s);
}

void set_decode_escapes_fpat_strings(fpat_strings* s) {
  if (s) s->decode_escapes = 1;
}
// The flag acts twice: on each string as it is added, and at build time on the dictionary as a
// whole.
void set_lowercase_fpat_strings(fpat_strings* s) {
  if (s) s->lowercase = 1;
}
void set_compact_forward_fpat_strings(fpat_strings* s) {
  if (s) s->compact_forward = 1;
}
void set_replace_from_fpat_strings(fpat_strings* s, uint8_t from) {
  if (s) s->replace_from = from;
}
void set_replace_to_fpat_strings(fpat_strings* s, uint8_t to) {
  if (s) s->replace_to = to;
}

void add_fpat_strings(fpat_strings* s, const char* text, uint32_t value) {
  if (!s || !text) return;
  d_string* t = s->work1;
  if (s->decode_escapes)
    decode_escapes_fpat_strings(t, text);
  else
    set_bytes_d_string(t, text, strlen(text));
  if (s->lowercase)
    for (uint64_t i = 0; i < t->len; i++)
      if (t->buf[i] >= 'A' && t->buf[i] <= 'Z') t->buf[i] = (char)(t->buf[i] - 'A' + 'a');
  d_string* u = t;
  // "a b" with ' ' and '/' becomes "/a/b/". An empty text becomes "//", which is no longer empty
  // and so is kept as a pattern.
  if (s->replace_from && s->replace_to) {
    u = s->work2;
    reset_d_string(u);
    append_char_d_string(u, (char)s->replace_to);
    for (uint64_t i = 0; i < t->len; i++)
      append_char_d_string(u, (uint8_t)t->buf[i] == s->replace_from ? (char)s->replace_to : t->buf[i]);
    append_char_d_string(u, (char)s->replace_to);
  }
  // A decoded NUL ends the string: patterns are handed on NUL-terminated.
  uint32_t n = (uint32_t)strnlen(u->buf, u->len);
  // One index ties all the arrays together. The count rises last, so a failed append leaves the
  // set as it was.
  uint32_t i = s->nb_strings;
  if (append_n_d_strings(s->strings, u->buf, n) == NONE) return;
  set_int_array(s->lengths, i, (int32_t)n);
  set_int_array(s->string_values, i, (int32_t)value);
  // After a build the array is a permutation of 0..i-1; appending i keeps it one, and the next
  // build sorts it again.
  set_int_array(s->order, i, (int32_t)i);
  set_int_array(s->reverse_order, i, (int32_t)i);
  s->nb_strings = i + 1;
}

fpat* build_fpat_strings(fpat_strings* s) {
  if (!s || !s->nb_strings) return nullptr;
  int32_t* order = s->order->items;
  int32_t* reverse_order = s->reverse_order->items;
  // Equal strings keep their order of addition, so the later value wins below.
  std::sort(order, order + s->nb_strings, [s](int32_t a, int32_t b) {
    int c = compare(s, (uint32_t)a, (uint32_t)b, false);
    return c ? c < 0 : a < b;
  });
  std::sort(reverse_order, reverse_order + s->nb_strings, [s](int32_t a, int32_t b) {
    int c = compare(s, (uint32_t)a, (uint32_t)b, true);
    return c ? c < 0 : a < b;
  });
  walks w = {{s, 0, NONE, false}, {s, 0, NONE, true}};
  fpat* d = build_from_iterators_fpat(next_forward, next_reverse, &w, 0);
  if (!d) return nullptr;
  if (s->lowercase) d->lowercase = 1;
  if (s->replace_to) d->token_delimiter = s->replace_to;
  bool ok = number_reverse(d);
  // The cast holds only because number_reverse has just put a tr_d143 behind rev_fso.
  d->values = ok ? value_table(s, (const tr_d143*)d->rev_fso->inner) : nullptr;
  ok = ok && d->values;
  if (ok) ok = s->compact_forward ? forward_mul_dir_4(d) : forward_at_lt12(d);
  if (!ok) {
    free_fpat(d, 0);
    return nullptr;
  }
  return d;
}
