// hash_match: building, matching, stored form, image and release.
#include "termlookup/hash_match/hash_match.h"

#include <string.h>

#include "termlookup/huf_hash_string/huf_hash_internal.h"
#include "termlookup/huf_hash_string/huf_hash_string.h"
#include "termlookup/huf_hash_string/image_parts.h"
#include "memory/mem/mem.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/error/error.h"
#include "base/load/load.h"
#include "base/runtime/wrappers.h"

namespace {

using huf_hash_internal::filter_has;
using huf_hash_internal::filter_set;

// Parts of a text held in fixed buffers before anything is allocated: enough
// for a document of a few kilobytes.
constexpr uint32_t FIXED_SEPARATORS = 1024;

inline uint32_t part_hash(const char* t, uint32_t n, uint32_t m) {
  uint32_t h = 0;
  for (uint32_t i = 0; i < n; i++) h = h * m + (uint8_t)t[i];
  return h;
}

struct filter_pair {
  uint32_t m1, m2;
  // Both hashes of a part, advanced by its next byte.
  void step(uint32_t& h1, uint32_t& h2, uint8_t c) const {
    h1 = h1 * m1 + c;
    h2 = h2 * m2 + c;
  }
};
constexpr filter_pair FIRST{2345631u, 23563u};
constexpr filter_pair LATER{38771u, 461173u};
constexpr filter_pair PAIR{1023u, 1048575u};

// A filter read with its size's remainder by multiplication (exact for every
// 32-bit hash), since each text part asks it again.
struct filter_view {
  const uint32_t* f;
  uint32_t size;
  uint64_t inverse;  // 2^64 / size rounded up
  filter_view(const uint32_t* filter, uint32_t n) : f(filter), size(n), inverse(~(uint64_t)0 / n + 1) {}
  bool has(uint32_t h) const {
    uint32_t i = (uint32_t)(((unsigned __int128)(inverse * h) * size) >> 64);  // h % size
    return (f[i >> 4] >> (i & 15)) & 1u;
  }
  // Whether both hashes of the part have their bit (computed in one pass).
  bool holds(filter_pair p, const char* t, uint32_t n) const {
    uint32_t h1 = 0, h2 = 0;
    for (uint32_t i = 0; i < n; i++) p.step(h1, h2, (uint8_t)t[i]);
    return has(h1) & has(h2);  // no branch on the first bit: it is set for many parts
  }
};

// A span's key for the memo: both first-filter hashes of its bytes, which the
// separator pass computes anyway for every single part.
inline uint32_t key_of(uint32_t h1, uint32_t h2) { return h1 ^ (h2 * 0x9E3779B1u); }
inline uint32_t span_key(const char* t, uint32_t n) {
  uint32_t h1 = 0, h2 = 0;
  for (uint32_t i = 0; i < n; i++) FIRST.step(h1, h2, (uint8_t)t[i]);
  return key_of(h1, h2);
}

inline void add_to_filter(uint32_t* f, uint32_t size, filter_pair p, const char* t, uint32_t n) {
  filter_set(f, size, part_hash(t, n, p.m1));
  filter_set(f, size, part_hash(t, n, p.m2));
}

// Bytes a filter of size bits is given, never fewer than its words need.
inline uint64_t filter_alloc_bytes(uint32_t size, uint32_t bytes) {
  uint64_t words = 4 * (((uint64_t)size + 15) / 16);
  uint64_t stored = ((uint64_t)bytes + 3) & ~(uint64_t)3;
  return (words > stored ? words : stored) + 4;
}

void free_filters(hash_match* h) {
  free_mem(h->first);
  free_mem(h->later);
  free_mem(h->pair);
}

}  // namespace

hash_match* build_from_file_hash_match(const char* path, char separator, char part_separator, uint32_t mode,
                                       uint32_t has_info, uint32_t sampled, info_codec* codec) {
  FILE* f = open_stream(path, "r");
  if (!f) {
    REPORT_ERROR(ERR_ERROR, "%s: cannot open file\n", path);
    return nullptr;
  }
  huf_hash_string* strings = build_from_file_huf_hash_string(path, separator, mode, has_info, sampled, codec);
  hash_match* h = (hash_match*)alloc_zeroed_mem(sizeof(hash_match));
  d_string* line = new_d_string(256);
  d_string* term = new_d_string(256);
  bool ok = strings && h && line && term;
  uint32_t lines = 0, largest = 0;
  uint64_t separators = 0;
  const char* info;
  bool has_sep;
  if (ok) {
    if (strings->owner == 0) strings->refcount++;
    h->strings = strings;
    while (read_line_d_string(line, f)) {
      if (line->len == 0) continue;
      lines++;
      huf_hash_internal::split_line(term, &info, &has_sep, line, separator);
      uint32_t parts = 1;
      for (uint64_t i = 0; i < term->len; i++) parts += term->buf[i] == part_separator;
      separators += parts - 1;
      if (parts > largest) largest = parts;
    }
    uint64_t size = separators > 4 * (uint64_t)lines ? separators : 4 * (uint64_t)lines;
    size += 100;
    if (size > 0xFFFFFFF0u) size = 0xFFFFFFF0u;
    uint32_t bytes = (uint32_t)((((size / 4) + 3) & ~(uint64_t)3) + 1);
    h->first_size = h->later_size = h->pair_size = (uint32_t)size;
    h->first_bytes = h->later_bytes = h->pair_bytes = bytes;
    h->first = (uint32_t*)alloc_zeroed_mem(filter_alloc_bytes((uint32_t)size, bytes));
    h->later = (uint32_t*)alloc_zeroed_mem(filter_alloc_bytes((uint32_t)size, bytes));
    h->pair = (uint32_t*)alloc_zeroed_mem(filter_alloc_bytes((uint32_t)size, bytes));
    h->largest_parts = largest;
    ok = h->first && h->later && h->pair;
  }
  if (ok) {
    rewind(f);
    uint32_t n = 0;
    bool verbose = get_verbose_huf_hash_string();
    while (read_line_d_string(line, f)) {
      if (verbose && (n & 0xFFFF) == 0) REPORT_ERROR(ERR_MESSAGE, "%u...", n);
      n++;
      if (line->len == 0) continue;
      huf_hash_internal::split_line(term, &info, &has_sep, line, separator);
      const char* t = term->buf;
      uint32_t len = (uint32_t)term->len;
      uint32_t start = 0, previous = 0;
      bool first = true;
      for (uint32_t i = 0; i <= len; i++) {
        if (i < len && t[i] != part_separator) continue;
        if (first) {
          add_to_filter(h->first, h->first_size, FIRST, t, i);
          first = false;
        } else {
          add_to_filter(h->later, h->later_size, LATER, t + start, i - start);
          add_to_filter(h->pair, h->pair_size, PAIR, t + previous, i - previous);
          previous = start;
        }
        start = i + 1;
      }
    }
    if (verbose) REPORT_ERROR(ERR_MESSAGE, "%u.", n);
  }
  free_d_string(line);
  free_d_string(term);
  close_file_cookies(f);
  if (!ok) {
    if (h) {
      free_filters(h);
      free_mem(h);
    }
    if (strings) release_huf_hash_string(strings, strings->owner);
    return nullptr;
  }
  return h;
}

// ---- matching

namespace {

struct matcher_state {
  int_array* pairs;
  int_array* offsets;
  int_array* positions;
  uint32_t count;
  uint32_t last_end;  // end part of the last recorded match
  int_array* slots;   // with a memo: the memo slot of each match
};

// set_int_array with the store made in place when the array already holds the entry.
inline void put(int_array* a, uint32_t i, int32_t v) {
  if (i < a->size) {
    a->items[i] = v;
  } else {
    set_int_array(a, i, v);
  }
}

void record(matcher_state& s, uint32_t p, uint32_t k, uint32_t start, uint32_t end, uint32_t pos,
            uint32_t slot) {
  put(s.pairs, 2 * s.count, (int32_t)p);
  put(s.pairs, 2 * s.count + 1, (int32_t)k);
  put(s.offsets, 2 * s.count, (int32_t)start);
  put(s.offsets, 2 * s.count + 1, (int32_t)end);
  put(s.positions, s.count, (int32_t)pos);
  if (s.slots) put(s.slots, s.count, (int32_t)slot);
  s.count++;
  s.last_end = k;
}

// Drops the recorded matches, most recent first, that end at or after part e.
void drop_containing(matcher_state& s, uint32_t e) {
  while (s.count > 0 && (uint32_t)get_int_array(s.pairs, 2 * (s.count - 1) + 1) >= e) s.count--;
  if (s.count > 0) s.last_end = (uint32_t)get_int_array(s.pairs, 2 * s.count - 1);
}

// Looks a span up in the string hash itself.
struct direct_lookup {
  const huf_hash_string* strings;
  uint32_t operator()(const char* t, uint32_t n, const uint32_t*, uint32_t* slot) const {
    *slot = QB_ABSENT;
    return lookup_pos_huf_hash_string(nullptr, t, n, strings);
  }
};

// Every match of text; lookup answers each span asked (its position or
// QB_ABSENT) given the span's key (span_key of its bytes) when the separator
// pass made it, and names the memo slot that keeps the answer.
template <typename Lookup>
uint32_t match_spans(int_array* token_pairs, int_array* offsets, int_array* positions, int_array* slots,
                     const char* text, uint32_t length, char separator, const hash_match* hash, uint32_t mode,
                     uint32_t single_part, const Lookup& lookup, bool no_later = false) {
  const filter_view first(hash->first, hash->first_size), later(hash->later, hash->later_size),
      pair(hash->pair, hash->later_size);
  // One pass finds the separators (and one more offset at the text's end) and
  // hashes each part for the first filter as its bytes go by. The parts that
  // can begin a term are listed with their keys, since only they are visited.
  uint32_t fixed_seps[FIXED_SEPARATORS];
  uint32_t fixed_begins[FIXED_SEPARATORS];
  uint32_t fixed_keys[FIXED_SEPARATORS];
  uint32_t* seps = fixed_seps;
  uint32_t* begins = fixed_begins;
  uint32_t* keys = fixed_keys;
  uint32_t nseps = 0, nbegins = 0, room = FIXED_SEPARATORS;
  auto release_lists = [&] {
    if (seps != fixed_seps) free_mem(seps);
  };
  // Ends the part at offset i; false when no memory is left for more parts.
  auto end_part = [&](uint32_t i, uint32_t h1, uint32_t h2) {
    if (nseps == room) {
      uint32_t* bigger = (uint32_t*)alloc_mem(24 * (uint64_t)room);
      if (!bigger) return false;  // the parts found so far are matched
      memcpy(bigger, seps, 4 * (uint64_t)room);
      memcpy(bigger + 2 * (uint64_t)room, begins, 4 * (uint64_t)nbegins);
      memcpy(bigger + 4 * (uint64_t)room, keys, 4 * (uint64_t)nbegins);
      release_lists();
      seps = bigger;
      begins = bigger + 2 * (uint64_t)room;
      keys = bigger + 4 * (uint64_t)room;
      room *= 2;
    }
    seps[nseps] = i;
    begins[nbegins] = nseps;
    keys[nbegins] = key_of(h1, h2);
    nbegins += first.has(h1) & first.has(h2);
    nseps++;
    return true;
  };
  {
    const uint8_t* t = (const uint8_t*)text;
    const uint8_t sep = (uint8_t)separator;
    // Every part before the last separator ends at a separator, so its bytes
    // are read without a test of the length.
    uint32_t bounded = length;
    while (bounded > 0 && t[bounded - 1] != sep) bounded--;
    uint32_t i = 0;
    bool full = false;
    while (i < bounded) {
      uint32_t h1 = 0, h2 = 0;
      const uint8_t* q = t + i;
      for (uint8_t c; (c = *q) != sep; q++) FIRST.step(h1, h2, c);
      i = (uint32_t)(q - t);
      if (!end_part(i, h1, h2)) {
        full = true;
        break;
      }
      i++;
    }
    if (!full) {
      uint32_t h1 = 0, h2 = 0;
      for (; i < length; i++) FIRST.step(h1, h2, t[i]);
      end_part(length, h1, h2);
    }
  }
  uint32_t parts = nseps;
  uint8_t fixed_flags[2 * FIXED_SEPARATORS];
  uint8_t* flags = parts <= FIXED_SEPARATORS ? fixed_flags : (uint8_t*)alloc_mem(2 * (uint64_t)parts);
  matcher_state s{token_pairs, offsets, positions, 0, 0, slots};
  if (!flags) {
    release_lists();
    return 0;
  }
  auto part_start = [&](uint32_t p) { return p == 0 ? 0u : seps[p - 1] + 1; };
  uint8_t* can_continue = flags;
  uint8_t* pair_ok = flags + parts;
  // The other two filters are asked only after a part that can begin: most parts
  // of a text never are, so each answer is found when first needed.
  constexpr uint8_t UNKNOWN = 2;
  memset(can_continue, UNKNOWN, 2 * (uint64_t)parts);
  auto continues = [&](uint32_t k) {
    if (can_continue[k] == UNKNOWN) {
      uint32_t b = part_start(k);
      can_continue[k] = later.holds(LATER, text + b, seps[k] - b);
    }
    return can_continue[k] != 0;
  };
  auto pair_allowed = [&](uint32_t k) {
    if (pair_ok[k] == UNKNOWN) {
      uint32_t b = part_start(k);
      pair_ok[k] = k + 1 < parts && pair.holds(PAIR, text + b, seps[k + 1] - b);
    }
    return pair_ok[k] != 0;
  };
  uint64_t bound = (uint64_t)hash->largest_parts + 2;
  for (uint32_t b = 0; b < nbegins; b++) {
    uint32_t p = begins[b];
    uint32_t start = part_start(p);
    bool has_candidate = false;
    uint32_t cand_k = 0, cand_pos = 0, cand_slot = QB_ABSENT, slot = QB_ABSENT;
    auto end_of = [&](uint32_t k) { return k + 1 == parts ? length : seps[k] - 1; };
    bool stop_start = false;
    if (single_part == 1) {
      uint32_t pos = lookup(text + start, seps[p] - start, &keys[b], &slot);
      if (pos != QB_ABSENT) {
        if (mode == 0) {
          record(s, p, p, start, end_of(p), pos, slot);
        } else if (mode == 2) {
          drop_containing(s, p);
          record(s, p, p, start, end_of(p), pos, slot);
          stop_start = true;
        } else if (mode == 1 || mode == 3) {
          if (s.count == 0 || p > s.last_end) has_candidate = true, cand_k = p, cand_pos = pos, cand_slot = slot;
        }
      }
    }
    // With no bit in the later-part filter no part can continue a term.
    for (uint32_t k = p + 1; !no_later && !stop_start && k < parts && (uint64_t)(k - p) < bound; k++) {
      if (!continues(k)) continue;
      if (!pair_allowed(k - 1)) break;
      uint32_t pos = lookup(text + start, seps[k] - start, nullptr, &slot);
      if (pos == QB_ABSENT) continue;
      if (mode == 0) {
        record(s, p, k, start, end_of(k), pos, slot);
      } else if (mode == 2) {
        drop_containing(s, k);
        record(s, p, k, start, end_of(k), pos, slot);
        break;
      } else if (mode == 1) {
        if (s.count == 0 || k > s.last_end) has_candidate = true, cand_k = k, cand_pos = pos, cand_slot = slot;
      } else if (mode == 3) {
        if (s.count == 0 || p > s.last_end) has_candidate = true, cand_k = k, cand_pos = pos, cand_slot = slot;
      }
    }
    if ((mode == 1 || mode == 3) && has_candidate)
      record(s, p, cand_k, start, end_of(cand_k), cand_pos, cand_slot);
  }
  if (flags != fixed_flags) free_mem(flags);
  release_lists();
  return s.count;
}

}  // namespace

uint32_t match_pattern_hash_match(int_array* token_pairs, int_array* offsets, int_array* positions, const char* text,
                                  uint32_t length, char separator, const hash_match* hash, uint32_t mode,
                                  uint32_t single_part) {
  if (check_condition(hash != nullptr, "hash_match != NULL", __FILE__, __LINE__)) return 0;
  if (hash->first_size == 0 || hash->later_size == 0 || !text) return 0;
  return match_spans(token_pairs, offsets, positions, nullptr, text, length, separator, hash, mode, single_part,
                     direct_lookup{hash->strings});
}

// ---- lookups kept across texts

namespace {

constexpr uint32_t MEMO_OWNERS = 8;
constexpr uint32_t MEMO_FIRST_SLOTS = 1u << 12;
constexpr uint32_t MEMO_MOST_SLOTS = 1u << 20;
constexpr uint64_t MEMO_MOST_BYTES = (uint64_t)64 << 20;
constexpr uint32_t NO_INFO = UINT32_MAX;
constexpr uint8_t LATER_UNKNOWN = 2;

struct memo_slot {
  uint32_t generation;   // the memo's generation when filled; another one: empty
  uint32_t hash;
  uint32_t owner;
  uint32_t key_length;
  uint64_t key_at;       // the key's bytes in the memo's bytes
  uint64_t info_at;      // the decoded information in the memo's bytes
  uint32_t info_length;  // NO_INFO until decoded
  uint32_t position;     // the lookup's answer, QB_ABSENT for none
};
static_assert(sizeof(memo_slot) == 40);

}  // namespace

struct hash_match_memo {
  uint64_t owners[MEMO_OWNERS][4];  // identities of the hashes answered for
  uint32_t owner_count;
  uint32_t generation;              // starts at 1
  uint32_t capacity;                // slots, a power of two
  uint32_t used;
  uint8_t later_bits[MEMO_OWNERS];  // per hash: whether its later-part filter has a bit (LATER_UNKNOWN until asked)
  uint64_t epochs[2];               // the caller's, when last checked
  memo_slot* slots;
  d_string* bytes;                  // keys and information texts
  d_string* scratch;                // one information text being decoded
  int_array* match_slots;           // slot of each match of the last text, or QB_ABSENT
};

namespace {

uint64_t hash_epoch = 1;

// Empties every slot (by a new generation) and the bytes; the owners stay.
void forget_answers(hash_match_memo* m) {
  if (++m->generation == 0) {
    memset(m->slots, 0, (uint64_t)m->capacity * sizeof(memo_slot));
    m->generation = 1;
  }
  m->used = 0;
  reset_d_string(m->bytes);
}

inline uint32_t span_hash(uint32_t owner, uint32_t key, uint32_t n) {
  uint32_t h = key ^ (owner * 0x85EBCA6Bu) ^ (n * 0xC2B2AE35u);
  h ^= h >> 16;
  h *= 0x7FEB352Du;
  h ^= h >> 15;
  h *= 0x846CA68Bu;
  return h ^ (h >> 16);
}

// memcmp's answer for the short keys of a text's parts without the call.
inline bool same_bytes(const char* a, const char* b, uint32_t n) {
  if (n > 16) return !memcmp(a, b, n);
  for (uint32_t i = 0; i < n; i++)
    if (a[i] != b[i]) return false;
  return true;
}

// Doubles the slots (or forgets every answer at the most slots or bytes);
// called between texts only, since a text's match slots name slot indexes.
void make_room(hash_match_memo* m) {
  if (m->bytes->len > MEMO_MOST_BYTES) {
    forget_answers(m);
    return;
  }
  if (2 * (uint64_t)m->used < m->capacity) return;
  if (m->capacity >= MEMO_MOST_SLOTS) {
    forget_answers(m);
    return;
  }
  uint32_t capacity = 2 * m->capacity;
  memo_slot* slots = (memo_slot*)alloc_zeroed_mem((uint64_t)capacity * sizeof(memo_slot));
  if (!slots) {
    forget_answers(m);
    return;
  }
  for (uint32_t i = 0; i < m->capacity; i++) {
    const memo_slot& old = m->slots[i];
    if (old.generation != m->generation) continue;
    uint32_t j = old.hash & (capacity - 1);
    while (slots[j].generation == m->generation) j = (j + 1) & (capacity - 1);
    slots[j] = old;
  }
  free_mem(m->slots);
  m->slots = slots;
  m->capacity = capacity;
}

// Answers a span through the memo, asking the string hash once per distinct span.
struct memo_lookup {
  hash_match_memo* m;
  uint32_t owner;
  const huf_hash_string* strings;
  uint32_t operator()(const char* t, uint32_t n, const uint32_t* key, uint32_t* slot) const {
    uint32_t h = span_hash(owner, key ? *key : span_key(t, n), n);
    uint32_t mask = m->capacity - 1;
    uint32_t i = h & mask;
    for (;; i = (i + 1) & mask) {
      const memo_slot& s = m->slots[i];
      if (s.generation != m->generation) break;
      if (s.hash == h && s.owner == owner && s.key_length == n && same_bytes(m->bytes->buf + s.key_at, t, n)) {
        *slot = i;
        return s.position;
      }
    }
    uint32_t pos = lookup_pos_huf_hash_string(nullptr, t, n, strings);
    *slot = QB_ABSENT;
    // A full memo answers without keeping until the next text makes room.
    if (4 * (uint64_t)(m->used + 1) > 3 * (uint64_t)m->capacity) return pos;
    uint64_t at = m->bytes->len;
    append_bytes_d_string(m->bytes, t, n);
    if (m->bytes->len != at + n) return pos;
    memo_slot& s = m->slots[i];
    s = memo_slot{m->generation, h, owner, n, at, 0, NO_INFO, pos};
    m->used++;
    *slot = i;
    return pos;
  }
};

}  // namespace

hash_match_memo* new_hash_match_memo(void) {
  hash_match_memo* m = (hash_match_memo*)alloc_zeroed_mem(sizeof(hash_match_memo));
  if (!m) return nullptr;
  m->generation = 1;
  m->capacity = MEMO_FIRST_SLOTS;
  m->slots = (memo_slot*)alloc_zeroed_mem((uint64_t)m->capacity * sizeof(memo_slot));
  m->bytes = new_d_string(1 << 16);
  m->scratch = new_d_string(64);
  m->match_slots = new_int_array(100);
  if (!m->slots || !m->bytes || !m->scratch || !m->match_slots) {
    free_hash_match_memo(m);
    return nullptr;
  }
  return m;
}

void free_hash_match_memo(hash_match_memo* m) {
  if (!m) return;
  free_mem(m->slots);
  free_d_string(m->bytes);
  free_d_string(m->scratch);
  if (m->match_slots) free_array(m->match_slots);
  free_mem(m);
}

void clear_hash_match_memo(hash_match_memo* m) {
  if (!m) return;
  m->owner_count = 0;
  forget_answers(m);
}

uint64_t epoch_hash_match(void) { return __atomic_load_n(&hash_epoch, __ATOMIC_ACQUIRE); }

void advance_epoch_hash_match(void) { __atomic_fetch_add(&hash_epoch, 1, __ATOMIC_ACQ_REL); }

void keep_epochs_hash_match_memo(hash_match_memo* m, uint64_t first, uint64_t second) {
  if (!m || (m->epochs[0] == first && m->epochs[1] == second)) return;
  clear_hash_match_memo(m);
  m->epochs[0] = first;
  m->epochs[1] = second;
}

uint32_t owner_hash_match_memo(hash_match_memo* m, const uint64_t identity[4]) {
  if (!m) return QB_ABSENT;
  for (uint32_t i = 0; i < m->owner_count; i++)
    if (!memcmp(m->owners[i], identity, sizeof m->owners[i])) return i;
  if (m->owner_count == MEMO_OWNERS) clear_hash_match_memo(m);
  memcpy(m->owners[m->owner_count], identity, sizeof m->owners[0]);
  m->later_bits[m->owner_count] = LATER_UNKNOWN;
  return m->owner_count++;
}

uint32_t match_pattern_memo_hash_match(int_array* token_pairs, int_array* offsets, int_array* positions,
                                       const char* text, uint32_t length, char separator, const hash_match* hash,
                                       uint32_t mode, uint32_t single_part, hash_match_memo* memo, uint32_t owner) {
  if (!memo || owner >= memo->owner_count)
    return match_pattern_hash_match(token_pairs, offsets, positions, text, length, separator, hash, mode,
                                    single_part);
  if (check_condition(hash != nullptr, "hash_match != NULL", __FILE__, __LINE__)) return 0;
  if (hash->first_size == 0 || hash->later_size == 0 || !text) return 0;
  make_room(memo);
  // A hash of single-part terms has an empty later-part filter: its texts then
  // skip every span of more parts. Any word with a bit, reachable or not, keeps them.
  if (memo->later_bits[owner] == LATER_UNKNOWN) {
    uint64_t words = ((uint64_t)hash->later_size + 15) / 16;
    uint32_t any = 0;
    for (uint64_t w = 0; w < words; w++) any |= hash->later[w];
    memo->later_bits[owner] = any != 0;
  }
  return match_spans(token_pairs, offsets, positions, memo->match_slots, text, length, separator, hash, mode,
                     single_part, memo_lookup{memo, owner, hash->strings}, memo->later_bits[owner] == 0);
}

const char* info_hash_match_memo(hash_match_memo* m, uint32_t k, uint32_t* n, hash_match_info_decoder decode,
                                 const void* user) {
  if (!m || k >= m->match_slots->size) return nullptr;
  uint32_t i = (uint32_t)m->match_slots->items[k];
  if (i >= m->capacity || m->slots[i].generation != m->generation) return nullptr;
  memo_slot& s = m->slots[i];
  if (s.info_length == NO_INFO) {
    // A text cut short by a failed allocation is never kept: the caller then
    // decodes it itself, and a later text decodes it again.
    uint64_t failed = failed_allocations_mem();
    reset_d_string(m->scratch);
    decode(m->scratch, s.position, user);
    uint64_t at = m->bytes->len, len = m->scratch->len;
    append_bytes_d_string(m->bytes, m->scratch->buf, len);
    if (len >= NO_INFO || m->bytes->len != at + len || failed_allocations_mem() != failed) return nullptr;
    s.info_at = at;
    s.info_length = (uint32_t)len;
  }
  *n = s.info_length;
  return m->bytes->buf + s.info_at;
}

// ---- stored form

namespace {

hash_match* incorrect(hash_match* h, uint32_t word) {
  REPORT_ERROR(ERR_ERROR, "Incorrect file type (%u)\n", word);
  if (h) {
    if (h->strings) release_huf_hash_string(h->strings, h->strings->owner);
    free_filters(h);
    free_mem(h);
  }
  return nullptr;
}

void write_filter(FILE* stream, uint32_t size, uint32_t bytes, const uint32_t* f) {
  write_uint32_stream(stream, size);
  write_uint32_stream(stream, bytes);
  write_block_stream(f, 1, bytes, stream);
}

// Reads one filter; false when its byte count passes the stream.
bool read_filter(FILE* stream, uint32_t* size, uint32_t* bytes, uint32_t** f) {
  if (!read_uint32_checked_stream(stream, size) || !read_uint32_checked_stream(stream, bytes)) return false;
  if (!stream_may_hold(stream, *bytes)) return false;
  uint64_t need = 4 * (((uint64_t)*size + 15) / 16);
  if (need > (((uint64_t)*bytes + 3) & ~(uint64_t)3)) return false;
  // A stream of unknown length (a pipe, a memory stream) is read as its bytes
  // arrive: a stored byte count alone never sizes the buffer.
  *f = (uint32_t*)read_alloc_stream(stream, *bytes, filter_alloc_bytes(*size, *bytes));
  return *f != nullptr;
}

}  // namespace

void write_hash_match(FILE* stream, hash_match* h) {
  uint32_t version = wants_layout_before(20021023) ? 1 : 2;
  write_header_stream(stream, HASH_MATCH_TAG, version);
  write_huf_hash_string(stream, h->strings);
  write_filter(stream, h->first_size, h->first_bytes, h->first);
  write_filter(stream, h->later_size, h->later_bytes, h->later);
  write_filter(stream, h->pair_size, h->pair_bytes, h->pair);
  if (version == 2) write_uint32_stream(stream, h->largest_parts);
}

hash_match* read_hash_match(FILE* stream) {
  uint32_t tag;
  uint32_t version = read_header_stream(stream, &tag);
  if (tag != HASH_MATCH_TAG) return incorrect(nullptr, tag);
  if (version != 1 && version != 2) {
    REPORT_ERROR(ERR_ERROR, "Unknown version (%u)\n", version);
    return nullptr;
  }
  hash_match* h = (hash_match*)alloc_zeroed_mem(sizeof(hash_match));
  if (!h) return nullptr;
  if (!(h->strings = read_huf_hash_string(stream))) return incorrect(h, tag);
  h->strings->refcount = 1;
  if (!read_filter(stream, &h->first_size, &h->first_bytes, &h->first) ||
      !read_filter(stream, &h->later_size, &h->later_bytes, &h->later) ||
      !read_filter(stream, &h->pair_size, &h->pair_bytes, &h->pair))
    return incorrect(h, tag);
  // Pairs are looked up with the later-part filter's size.
  if (4 * (((uint64_t)h->later_size + 15) / 16) > (((uint64_t)h->pair_bytes + 3) & ~(uint64_t)3))
    return incorrect(h, tag);
  h->largest_parts = QB_ABSENT;
  if (version == 2 && !read_uint32_checked_stream(stream, &h->largest_parts)) return incorrect(h, tag);
  return h;
}

void release_hash_match(hash_match* h, int32_t owner) {
  if (!h) return;
  advance_epoch_hash_match();
  if (h->owner == -1 || owner == -1) {
    if (h->owner != -1) return;
    release_huf_hash_string(h->strings, -1);
    term_image::free_copied_record(h, h->in_region);
    return;
  }
  if (h->refcount > 1) {
    if (owner == h->owner) h->refcount--;
    return;
  }
  release_huf_hash_string(h->strings, h->strings ? h->strings->owner : 0);
  free_filters(h);
  free_mem(h);
}

// ---- image

namespace {

// What an image keeps of a filter: its words, at least what its size needs.
uint64_t filter_image_bytes(uint32_t size, uint32_t bytes) {
  uint64_t words = 4 * (((uint64_t)size + 15) / 16);
  uint64_t down = (uint64_t)bytes & ~(uint64_t)3;
  return words > down ? words : down;
}

}  // namespace

uint64_t get_serialized_size_hash_match(hash_match* h) {
  uint64_t size = sizeof(hash_match);
  if (h->strings) advance_align8_offset(&size, get_serialized_size_huf_hash_string(h->strings));
  advance_align8_offset(&size, filter_image_bytes(h->first_size, h->first_bytes));
  advance_align8_offset(&size, filter_image_bytes(h->later_size, h->later_bytes));
  advance_align8_offset(&size, filter_image_bytes(h->pair_size, h->pair_bytes));
  return size;
}

uint64_t serialize_hash_match(void* image, hash_match* h) {
  char* base = (char*)image;
  hash_match rec = *h;
  rec.in_region = 0;
  uint64_t pos = sizeof rec;
  if (h->strings) {
    rec.strings = (huf_hash_string*)(base + pos);
    advance_align8_offset(&pos, serialize_huf_hash_string(base + pos, h->strings));
  }
  auto put = [&](uint32_t** field, const uint32_t* f, uint32_t size, uint32_t bytes) {
    uint64_t n = filter_image_bytes(size, bytes);
    *field = (uint32_t*)(base + pos);
    memcpy(base + pos, f, n);
    advance_align8_offset(&pos, n);
  };
  put(&rec.first, h->first, h->first_size, h->first_bytes);
  put(&rec.later, h->later, h->later_size, h->later_bytes);
  put(&rec.pair, h->pair, h->pair_size, h->pair_bytes);
  memcpy(base, &rec, sizeof rec);
  return pos;
}

hash_match* offset_pointers_in_range_hash_match(const hash_match* image, image_move move, plmr* region,
                                                image_range range) {
  if (!image || !image_range_holds_items(range, image, 1)) return incorrect(nullptr, HASH_MATCH_TAG);
  term_image::mover m{move, range, region, true};
  hash_match* h = (hash_match*)term_image::copy_record(region, image, sizeof(hash_match));
  if (!h) return nullptr;
  h->owner = -1;
  h->refcount = 0;
  h->in_region = region != nullptr;
  const huf_hash_string* strings = (const huf_hash_string*)term_image::moved(m, image->strings, sizeof(huf_hash_string), 8);
  h->strings = nullptr;
  // The writer stores each filter's byte count and bytes as they are: a count
  // the reader would refuse (below what the size needs; the pair filter is
  // looked up with the later-part size) is refused here too, and the image
  // must hold every byte the writer copies.
  auto short_of = [](uint64_t size, uint32_t bytes) {
    return 4 * ((size + 15) / 16) > (((uint64_t)bytes + 3) & ~(uint64_t)3);
  };
  if (short_of(h->first_size, h->first_bytes) || short_of(h->later_size, h->later_bytes) ||
      short_of(h->pair_size, h->pair_bytes) || short_of(h->later_size, h->pair_bytes))
    m.ok = false;
  h->first = (uint32_t*)term_image::moved(m, image->first, filter_image_bytes(h->first_size, h->first_bytes), 4);
  h->later = (uint32_t*)term_image::moved(m, image->later, filter_image_bytes(h->later_size, h->later_bytes), 4);
  uint64_t pair_held = filter_image_bytes(h->pair_size, h->pair_bytes);
  uint64_t pair_looked_up = 4 * (((uint64_t)h->later_size + 15) / 16);
  h->pair = (uint32_t*)term_image::moved(m, image->pair, pair_held > pair_looked_up ? pair_held : pair_looked_up, 4);
  if (!h->first || !h->later || !h->pair) m.ok = false;
  if (m.ok && strings && !(h->strings = offset_pointers_in_range_huf_hash_string(strings, move, region, range)))
    m.ok = false;
  if (!m.ok || !h->strings) {
    REPORT_ERROR(ERR_ERROR, "Incorrect file type (%u)\n", HASH_MATCH_TAG);
    if (h->strings) release_huf_hash_string(h->strings, -1);
    term_image::free_copied_record(h, h->in_region);
    return nullptr;
  }
  return h;
}

hash_match* offset_pointers_hash_match_with_plmr(hash_match* image, uint64_t delta, int32_t direction, plmr* region) {
  return offset_pointers_in_range_hash_match(image, image_move{delta, direction}, region, image_range{nullptr, nullptr});
}
