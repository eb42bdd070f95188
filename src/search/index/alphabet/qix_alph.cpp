// The index alphabet: record, case rule, lookup and growth, chains.
#include "search/index/alphabet/qix_alph.h"

#include <string.h>

#include "search/index/core/qix_mmap.h"
#include "containers/hash/hash_string.h"
#include "containers/static_hash/static_hash_string.h"
#include "encoding/byte_string_table/byte_string_table.h"
#include "memory/mem/mem.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "base/error/error.h"
#include "base/shared/shared_bodies.h"

namespace {

// One value serves as the miss result of this module's lookups and as the ceiling for real ids.
// find_local passes on what the hash tables return, so both tables must report a miss with this
// same number.
constexpr uint32_t ABSENT = 100000000;
constexpr uint32_t INITIAL_REVERSE = 100000;
constexpr uint64_t INITIAL_TEXT = 10000000;
constexpr uint64_t INITIAL_MARKERS = 100000;

// "xybt-" and "stbt-" terms name fields and keep their case.
inline bool is_field_term(const char* t) {
  // The tests run left to right and stop at the first mismatch, so a term shorter than five bytes
  // ends the check at its NUL and nothing past it is read.
  return (t[0] == 'x' && t[1] == 'y' && t[2] == 'b' && t[3] == 't' && t[4] == '-') ||
         (t[0] == 's' && t[1] == 't' && t[2] == 'b' && t[3] == 't' && t[4] == '-');
}

// The C locale's tolower, whatever locale the host has set.
inline void lower_ascii_in_place(char* s) {
  // Bytes outside A-Z stay as they are, including every byte of a multi-byte UTF-8 character.
  for (; *s; s++)
    if (*s >= 'A' && *s <= 'Z') *s = (char)(*s + ('a' - 'A'));
}

// NUL falls in none of the ranges, so a scan driven by this test stops at the end of the text.
inline bool is_ascii_alnum(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

inline bool is_space_byte(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// A scratch string from the pool, else a private one.
d_string* take_string(scratch_pool* pool) { return pool ? get_tmp_d_string(pool) : new_d_string(100); }

// The pool must be the one given to take_string: it alone decides whether the string is returned
// or freed.
void give_string(scratch_pool* pool, d_string* s) {
  if (pool)
    release_tmp_d_string(pool, s);
  else
    free_d_string(s);
}

// The result is an id local to this alphabet; lookup_term_qix_alph adds the span of the older
// ones.
uint32_t find_local(qix_alph* a, const char* key) {
  if (a->serialized) return a->static_terms ? find_static_hash_string(key, a->static_terms) : ABSENT;
  return a->terms ? find_hash_string(key, a->terms) : ABSENT;
}

// Stores byte b at pos, keeping a NUL after the used bytes; false when no memory.
bool put_byte(d_string* s, uint32_t pos, char b) {
  if (!reserve_factor_d_string(s, (uint64_t)pos + 2, 2.0f)) return false;
  s->buf[pos] = b;
  if (s->len < (uint64_t)pos + 1) s->len = (uint64_t)pos + 1;
  return true;
}

// At 80 percent load the term table is replaced by one with half as many
// buckets again, holding every id whose text is stored. Without the memory
// for it the old table stays.
void grow_terms(qix_alph* a) {
  hash_string* t = a->terms;
  // The comparison is done in 64-bit integers. With 106721 buckets, 85377 terms are the first to
  // trigger growth (426885 against 426884), and the new table gets 106721 + 53360 = 160081
  // buckets.
  if ((uint64_t)t->count * 5 < (uint64_t)t->bucket_count * 4) return;
  uint64_t failed = failed_allocations_mem();
  uint32_t more = t->bucket_count / 2 ? t->bucket_count / 2 : 1;
  hash_string* bigger = new_hash_string(t->bucket_count + more, 0);
  if (!bigger) return;
  uint32_t n = a->term_count < a->reverse_length ? a->term_count : a->reverse_length;
  for (uint32_t id = 0; id < n; id++) {
    uint32_t off = (uint32_t)get_int_array(a->reverse, id);
    if (off && off < a->text_used) set_hash_string(bigger, a->texts->buf + off, id);
  }
  // The insertions above are not checked one by one; a changed failure count shows that some
  // allocation failed. A table missing entries would make known terms look absent and get second
  // ids, so it is dropped.
  if (failed_allocations_mem() != failed) {
    free_hash_string(bigger);
    return;
  }
  free_hash_string(t);
  a->terms = bigger;
}

// Call this only after find_local has missed. term_count advances last, so a failed addition
// leaves the id for the next new term.
uint32_t add_local(qix_alph* a, const char* key) {
  if (a->serialized || !a->terms) {
    REPORT_ERROR(ERR_ERROR, "can't modify serialized alph\n");
    return ABSENT;
  }
  uint32_t id = a->term_count;
  grow_terms(a);
  uint64_t failed = failed_allocations_mem();
  set_hash_string(a->terms, key, id);
  if (failed_allocations_mem() != failed) return ABSENT;
  if (!put_byte(a->markers, id, (char)is_marker_term_qix(key))) {
    // Without this removal the table would keep an id that term_count does not cover, and the next
    // new term would be given the same id.
    remove_hash_string(a->terms, key);
    return ABSENT;
  }
  a->term_count++;
  return id;
}

// Stores key as the text of local id when it has none yet.
void keep_text(qix_alph* a, uint32_t id, const char* key) {
  // The first text stored for an id stays; later calls change nothing.
  if (a->serialized || get_int_array(a->reverse, id) != 0) return;
  uint64_t n = strlen(key);
  // The sum counts the closing NUL. In an empty alphabet "cat" goes to offset 1 and end is 1 + 3 +
  // 1 = 5, the offset of the next text.
  uint64_t end = (uint64_t)a->text_used + n + 1;
  if (end > INT32_MAX) return;  // offsets are 32-bit entries
  if (!reserve_factor_d_string(a->texts, end + 1, 2.0f)) return;
  // The space is reserved and the offset recorded before the copy, so running out of memory leaves
  // the used text as it was and the id without a text.
  if (!set_int_array(a->reverse, id, (int32_t)a->text_used)) return;
  memcpy(a->texts->buf + a->text_used, key, n + 1);
  a->text_used = (uint32_t)end;
  a->texts->len = end;
  if (a->reverse_length < id + 1) a->reverse_length = id + 1;
}

// The text of local id, or null.
const char* local_text(const qix_alph* a, uint32_t local) {
  if (local >= a->reverse_length || !a->reverse) return nullptr;
  uint32_t off = (uint32_t)get_int_array(a->reverse, local);
  if (off == 0 || off >= a->text_used) return nullptr;
  return a->texts->buf + off;
}

}  // namespace

qix_alph* new_qix_alph(void) {
  qix_alph* a = (qix_alph*)alloc_zeroed_mem(sizeof(qix_alph));
  if (!a) return nullptr;
  a->refcount = 1;
  a->terms = new_hash_string(QIX_ALPH_INITIAL_BUCKETS, 0);
  a->reverse = new_int_array(INITIAL_REVERSE);
  a->texts = new_d_string(INITIAL_TEXT - 1);
  a->markers = new_d_string(INITIAL_MARKERS - 1);
  a->text_used = 1;
  // The zeroed record has no older alphabet and no mapping, so the release goes straight to the
  // tables, any of which may be null here.
  if (!a->terms || !a->reverse || !a->texts || !a->markers) {
    release_qix_alph(a, 0);
    return nullptr;
  }
  a->texts->len = 1;
  return a;
}

void release_qix_alph(qix_alph* a, int32_t owner) {
  if (!a) return;
  // With three holders the count goes 3, 2, 1, and the third call frees.
  if (a->refcount >= 2) {
    a->refcount--;
    return;
  }
  if (a->older) {
    release_qix_alph(a->older, owner);
    // Cleared so that the code freeing the record does not meet a reference already given up.
    a->older = nullptr;
  }
  if (a->mapping) {
    free_mmap_qix_alph(a);
    return;
  }
  free_hash_string(a->terms);
  release_static_hash_string(a->static_terms, owner);
  free_array(a->reverse);
  free_d_string(a->texts);
  free_d_string(a->markers);
  free_mem(a);
}

uint32_t id_span_qix_alph(const qix_alph* a) {
  uint32_t span = 0;
  for (; a; a = a->older) span += a->term_count;
  return span;
}

uint32_t lookup_term_qix_alph(qix_alph* a, char* term, int32_t add, int32_t normalise, int32_t keep,
                              scratch_pool* pool) {
  if (!a || !term) return ABSENT;
  if (a->older) {
    // Older alphabets are searched without adding, so only the newest one grows. Their ids come
    // first in the shared space and are returned unchanged. With no byte table this call may
    // already have lower-cased term.
    uint32_t id = lookup_term_qix_alph(a->older, term, 0, normalise, 0, pool);
    if (id != ABSENT) return id;
  }
  // Tested after the older search, so a term known further down is still found when add is set
  // without keep.
  if (add && !keep) {
    REPORT_ERROR(ERR_ERROR, "lose round trip mapping\n");
    return ABSENT;
  }
  const char* key = term;
  d_string* mapped = nullptr;
  if (normalise && !is_field_term(term)) {
    if (byte_string_table* table = get_byte_string_table()) {
      mapped = take_string(pool);
      if (!mapped) return ABSENT;
      map_byte_string_table(table, term, mapped);
      key = mapped->buf;
    } else {
      lower_ascii_in_place(term);
    }
  }
  uint32_t id = find_local(a, key);
  if (id == ABSENT && add) id = add_local(a, key);
  if (id != ABSENT && keep) keep_text(a, id, key);
  // key may point into mapped, so the string goes back only after the search and the text copy are
  // done.
  if (mapped) give_string(pool, mapped);
  if (id != ABSENT && a->older) {
    // The span is summed afresh on each call: over 1000 older ids, local id 7 becomes 1007, and it
    // would shift if the older alphabet grew.
    id += id_span_qix_alph(a->older);
    if (id > ABSENT) REPORT_ERROR(ERR_ERROR, "number is too big");
  }
  return id;
}

void prefetch_words_qix_alph(qix_alph* a, const char* text) {
  if (!a || !text) return;
  constexpr uint32_t MOST_WORDS = 16, MOST_BYTES = 31, MOST_ALPHABETS = 4;
  alignas(16) char words[MOST_WORDS][MOST_BYTES + 1];
  uint32_t n = 0;
  for (const char* p = text; *p && n < MOST_WORDS;) {
    uint32_t len = 0;
    while (is_ascii_alnum(p[len])) len++;
    if (len == 0) {
      p++;
      continue;
    }
    // A longer run is skipped whole and uses up no slot; its lookup merely goes without the hint.
    // "Wi-Fi 6" gives "wi", "fi" and "6".
    if (len <= MOST_BYTES) {
      for (uint32_t i = 0; i < len; i++) words[n][i] = p[i] >= 'A' && p[i] <= 'Z' ? (char)(p[i] + ('a' - 'A')) : p[i];
      words[n++][len] = 0;
    }
    p += len;
  }
  // Every bucket first, then every chain: the loads of one stage overlap.
  const qix_alph* chain[MOST_ALPHABETS];
  uint32_t alphabets = 0;
  for (const qix_alph* x = a; x && alphabets < MOST_ALPHABETS; x = x->older) chain[alphabets++] = x;
  uint32_t buckets[MOST_ALPHABETS][MOST_WORDS];
  for (uint32_t stage = 0; stage < 2; stage++) {
    for (uint32_t j = 0; j < alphabets; j++) {
      const qix_alph* x = chain[j];
      for (uint32_t i = 0; i < n; i++) {
        if (x->serialized) {
          // Kept for the second stage, which then needs no second hashing.
          if (stage == 0) buckets[j][i] = bucket_of_static_hash_string(words[i], x->static_terms);
          prefetch_static_hash_string(x->static_terms, buckets[j][i], stage);
        } else {
          if (stage == 0) buckets[j][i] = bucket_of_hash_string(words[i], x->terms);
          prefetch_hash_string(x->terms, buckets[j][i], stage);
        }
      }
    }
  }
}

const char* normalise_term_qix_alph(d_string* key, const char* term) {
  if (!key || !term) return nullptr;
  if (!is_field_term(term)) {
    if (byte_string_table* table = get_byte_string_table()) return map_byte_string_table(table, term, key);
  }
  uint64_t n = strlen(term);
  // Working on a copy leaves term untouched, unlike the lookup, which lower-cases in place.
  if (!reserve_factor_d_string(key, n + 1, 2.0f)) return nullptr;
  set_bytes_d_string(key, term, n);
  if (!is_field_term(term)) lower_ascii_in_place(key->buf);
  return key->buf;
}

// The branches must mirror normalise_term_qix_alph; a case rule changed in one place only would
// break the match between key and hash.
uint64_t hash_term_key_qix_alph(const char* term, int32_t normalise) {
  constexpr uint64_t BASIS = 14695981039346656037ull, PRIME = 1099511628211ull;
  uint64_t h = BASIS;
  if (!term) return h;
  // Read as unsigned, since a sign-extended byte above 127 would alter the upper bits of the hash.
  const unsigned char* p = (const unsigned char*)term;
  if (!normalise || is_field_term(term)) {
    for (; *p; p++) h = (h ^ *p) * PRIME;
    return h;
  }
  // A byte may map to several bytes or to none. Hashing each replacement in turn equals hashing
  // the joined key, because FNV-1a takes one byte at a time.
  if (byte_string_table* table = get_byte_string_table()) {
    for (; *p; p++)
      for (const unsigned char* q = (const unsigned char*)get_d_strings(nullptr, table->strings, *p); q && *q; q++)
        h = (h ^ *q) * PRIME;
    return h;
  }
  for (; *p; p++) h = (h ^ (unsigned char)(*p >= 'A' && *p <= 'Z' ? *p + ('a' - 'A') : *p)) * PRIME;
  return h;
}

const char* get_term_qix_alph(qix_alph* a, uint32_t id) {
  if (!a) return nullptr;
  uint32_t below = 0;
  if (a->older) {
    // With 1000 ids below, id 999 is passed down and id 1007 is local id 7 here.
    below = id_span_qix_alph(a->older);
    if (id < below) return get_term_qix_alph(a->older, id);
  }
  return local_text(a, id - below);
}

uint32_t get_twin_term_id_qix_alph(qix_alph* a, uint32_t id, scratch_pool* pool) {
  const char* text = get_term_qix_alph(a, id);
  if (!text) return ABSENT;
  d_string* twin = take_string(pool);
  if (!twin) return ABSENT;
  // The first two bytes are replaced whatever they are: "xybt-x" becomes "st" + "bt-x". A term
  // already starting with "st" is its own twin.
  set_d_string(twin, "st");
  if (strlen(text) > 2) append_d_string(twin, text + 2);
  uint32_t found = lookup_term_qix_alph(a, twin->buf, 0, 0, 0, pool);
  give_string(pool, twin);
  return found;
}

// With 1000 ids in base and chained texts all new to it, local ids 0, 1, 2 become 1000, 1001,
// 1002, the ids they had through the chain. Normalising is off because the stored texts are
// already keys, which also keeps the lookup from writing to them.
void append_chained_qix_alph(qix_alph* base, qix_alph* chained) {
  if (!base || !chained) return;
  if (base->serialized) {
    REPORT_ERROR(ERR_ERROR, "can't append to static alph");
    return;
  }
  if (CHECK_CONDITION(chained->older == base)) return;
  // Global id i + (base's span) of the chained alphabet is its local id i,
  // however far the base has grown meanwhile.
  for (uint32_t i = 0; i < chained->term_count; i++)
    if (const char* text = local_text(chained, i)) lookup_term_qix_alph(base, (char*)text, 1, 0, 1, nullptr);
}

uint32_t is_marker_term_qix(const char* text) {
  if (!text || !*text) return 0;
  const char* p = text;
  for (; *p; p++)
    if (!((*p >= 'A' && *p <= 'Z') || *p == '_')) return 0;
  // The empty text was turned away above, so p[-1] exists. "BODY_" and "_" give 1; "BODY", "Body_"
  // and "H1_" give 0.
  return p[-1] == '_' ? 1 : 0;
}

void lowercase_except_field_terms(d_string* s) {
  if (!s) return;
  char* p = s->buf;
  uint64_t n = s->len;
  for (uint64_t i = 0; i < n; i++) {
    char c = p[i];
    // The four bytes before the hyphen have already been lower-cased by this loop, so "XYBT-Foo"
    // becomes "xybt-Foo". The prefix counts anywhere in a word, and i >= 4 keeps the comparison
    // inside the buffer.
    if (c == '-' && i >= 4 && (memcmp(p + i - 4, "xybt", 4) == 0 || memcmp(p + i - 4, "stbt", 4) == 0)) {
      while (i + 1 < n && !is_space_byte(p[i + 1])) i++;
      continue;
    }
    if (c >= 'A' && c <= 'Z') p[i] = (char)(c + ('a' - 'A'));
  }
}
