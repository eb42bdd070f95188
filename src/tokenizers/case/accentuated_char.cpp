// Letter tables: the text and stored forms, the word tests and mappings, the
// case conversions and the built-in Latin-1 tables.
#include "tokenizers/case/accentuated_char.h"

#include <string.h>

#include "memory/mem/mem.h"
#include "base/dstring/d_string.h"
#include "base/error/error.h"
#include "base/load/load.h"
#include "base/stream/stream.h"

namespace {

constexpr uint32_t TABLE_BYTES = 256;
constexpr uint64_t POINTERS_BYTES = 256 * sizeof(char*);

// Starting from the identity means a byte that no letter line mentions maps to itself. The result
// may be null, which the caller has to test.
uint8_t* identity_table() {
  uint8_t* t = (uint8_t*)alloc_mem(TABLE_BYTES);
  if (t)
    for (uint32_t b = 0; b < TABLE_BYTES; b++) t[b] = (uint8_t)b;
  return t;
}

}  // namespace

// All seven tables are requested before a single test. The zeroed record has count 0 and owner 0,
// so on failure free_accentuated_char takes its ordinary heap path and releases whatever was
// obtained.
accentuated_char* new_accentuated_char(void) {
  accentuated_char* l = (accentuated_char*)alloc_zeroed_mem(sizeof(accentuated_char));
  if (!l) return nullptr;
  l->upper = (uint8_t*)alloc_zeroed_mem(TABLE_BYTES);
  l->accented = (uint8_t*)alloc_zeroed_mem(TABLE_BYTES);
  l->base_to_upper = identity_table();
  l->to_upper = identity_table();
  l->unaccent = identity_table();
  l->to_lower = (char**)alloc_zeroed_mem(POINTERS_BYTES);
  l->family = (char**)alloc_zeroed_mem(POINTERS_BYTES);
  if (!l->upper || !l->accented || !l->base_to_upper || !l->to_upper || !l->unaccent || !l->to_lower ||
      !l->family) {
    free_accentuated_char(l, 0);
    return nullptr;
  }
  return l;
}

namespace {

// Strings gathered for one pool: their bytes (each with its NUL) and, per byte
// value, the offset of its string (100000000 for none).
struct pool_builder {
  d_string* bytes;
  uint32_t at[256];
};

// Offset 0 is a real position, that of the pool's first string, so absent entries need the
// separate mark QB_ABSENT rather than zero.
bool start_pool(pool_builder* p) {
  for (uint32_t& a : p->at) a = QB_ABSENT;
  p->bytes = new_d_string(64);
  return p->bytes != nullptr;
}

// Records text (n bytes) as byte's string; false when no memory.
bool add_to_pool(pool_builder* p, uint8_t byte, const char* text, uint64_t n) {
  uint64_t at = p->bytes->len;
  append_bytes_d_string(p->bytes, text, n);
  append_char_d_string(p->bytes, 0);
  // The growth in length is the test for success: with 4 bytes gathered, adding a 2-byte text must
  // give 4 + 2 + 1 = 7. If a byte is given a second string, its offset moves to the new one and
  // the old bytes stay in the pool.
  if (p->bytes->len != at + n + 1) return false;
  p->at[byte] = (uint32_t)at;
  return true;
}

// Moves the gathered strings into *pool and points entries at them; false when no memory.
bool finish_pool(pool_builder* p, char** pool, uint32_t* size, char** entries) {
  *size = (uint32_t)p->bytes->len;
  *pool = nullptr;
  if (*size) {
    *pool = (char*)alloc_mem(*size);
    if (!*pool) return false;
    memcpy(*pool, p->bytes->buf, *size);
  }
  // Offsets become pointers only now, when the bytes have reached their final block; the d_string
  // they were gathered in may move as it grows. With nothing gathered the pool is null and every
  // entry is null too.
  for (uint32_t b = 0; b < 256; b++) entries[b] = p->at[b] == QB_ABSENT ? nullptr : *pool + p->at[b];
  return true;
}

// Reads one pool (size, bytes, 256 offsets) into *pool and entries; false when
// the form is cut short, an offset lies outside the pool or the pool does not
// end in NUL.
bool read_pool(FILE* f, char** pool, uint32_t* size, char** entries) {
  if (!read_uint32_checked_stream(f, size)) return false;
  if (*size) {
    *pool = (char*)read_alloc_stream(f, *size, 0);
    // A last byte of NUL, together with the offset test below, ensures that every entry is a
    // string ending inside the pool. The block is already in *pool when this fails, so the
    // caller's record owns it and releases it.
    if (!*pool || (*pool)[*size - 1] != 0) return false;
  }
  uint32_t offsets[256];
  if (read_uint32_block_stream(f, offsets, 256) != 256) return false;
  for (uint32_t b = 0; b < 256; b++) {
    if (offsets[b] == QB_ABSENT) continue;
    // For an empty pool this refuses every offset except QB_ABSENT. Absent entries are not written
    // at all, which relies on the caller passing a zeroed array.
    if (offsets[b] >= *size) return false;
    entries[b] = *pool + offsets[b];
  }
  return true;
}

// Each entry must point into pool or be null, since it is stored as its distance from the pool's
// start; read_pool adds that distance to the address of its own copy.
void write_pool(FILE* f, const char* pool, uint32_t size, char* const* entries) {
  write_uint32_stream(f, size);
  if (size) write_block_stream(pool, 1, size, f);
  uint32_t offsets[256];
  for (uint32_t b = 0; b < 256; b++) offsets[b] = entries[b] ? (uint32_t)(entries[b] - pool) : QB_ABSENT;
  write_uint32_block_stream(f, offsets, 256);
}

// The first byte of byte's to_lower string, or byte itself when it has none.
inline uint8_t lower_byte(uint8_t byte, const accentuated_char* l) {
  // Taking one byte keeps the word's length: a capital whose form is the two bytes "ab" gives 'a'
  // here, while map_all_accentuated_char writes both.
  return l && l->to_lower[byte] ? (uint8_t)l->to_lower[byte][0] : byte;
}

inline uint8_t through(const uint8_t* table, uint8_t byte) { return table ? table[byte] : byte; }

// Writes each byte of word through map(byte) into out.
template <class Map>
void map_bytes(d_string* out, const char* word, Map map) {
  // The result has exactly the length of word, and map is called once per byte from first to last,
  // which convert_case_accentuated_char relies on to count positions. If the reservation fails,
  // out is left empty.
  uint64_t n = strlen(word);
  reset_d_string(out);
  if (!reserve_d_string(out, n + 1)) return;
  for (uint64_t i = 0; i < n; i++) out->buf[i] = (char)map((uint8_t)word[i]);
  out->buf[n] = 0;
  out->len = n;
}

}  // namespace

// ---- text and stored forms

accentuated_char* build_accentuated_char(FILE* stream) {
  accentuated_char* l = new_accentuated_char();
  d_string* line = new_d_string(100);
  pool_builder lower, family;
  // Cleared first because the chain below stops at its first failure, and both pointers are passed
  // to free_d_string at the end in any case.
  lower.bytes = family.bytes = nullptr;
  bool ok = l && line && start_pool(&lower) && start_pool(&family);
  while (ok && read_line_d_string(line, stream)) {
    const char* s = line->buf;
    if (line->len == 0 || s[0] == ' ') break;
    uint8_t capital = (uint8_t)s[0];
    // The length of the lower-case form, 0 when a space or the end of the line follows the
    // capital. For the Latin-1 line "Ee Éé Èè" it is 1, the pairs give É to é and È to è, and the
    // family of E becomes "EÉÈ".
    uint64_t n = strcspn(s + 1, " ");
    l->upper[capital] = 1;
    // A capital written without its lower-case form maps to nothing.
    if (n) ok = add_to_pool(&lower, capital, s + 1, n);
    for (uint64_t i = 1; i <= n; i++) {
      l->base_to_upper[(uint8_t)s[i]] = capital;
      l->to_upper[(uint8_t)s[i]] = capital;
    }
    // The family string is built in place at the end of its pool, so no other string may be added
    // to that pool before its NUL is written. Its start is kept as an offset because the buffer
    // can move while it grows.
    d_string* members = family.bytes;
    uint64_t family_at = members->len;
    append_char_d_string(members, (char)capital);
    // Pairs: an accented capital and its lower-case letter.
    const char* p = s + 1 + n;
    while (ok) {
      while (*p == ' ') p++;
      // A lone byte left at the end of the line makes no pair and is ignored.
      if (!p[0] || !p[1]) break;
      uint8_t a = (uint8_t)p[0], small = (uint8_t)p[1];
      p += 2;
      l->upper[a] = 1;
      l->accented[a] = 1;
      // p has already moved past the pair, so p - 1 is the lower-case letter, stored as a one-byte
      // string.
      ok = add_to_pool(&lower, a, p - 1, 1);
      l->to_upper[small] = a;
      l->unaccent[a] = capital;
      // Without a lower-case form s[1] is a space or the NUL, not a letter, so the mapping of
      // small is left as it was.
      if (n) l->unaccent[small] = (uint8_t)s[1];
      append_char_d_string(members, (char)a);
    }
    append_char_d_string(members, 0);
    // The string already lies in the pool, so only its offset is recorded. The accented capitals'
    // own one-letter strings can be added from here on, after the NUL that ends this one.
    family.at[capital] = (uint32_t)family_at;
    // Each accented capital's family is itself.
    for (uint64_t i = family_at + 1; ok && members->buf[i]; i++)
      ok = add_to_pool(&family, (uint8_t)members->buf[i], members->buf + i, 1);
  }
  // Nothing in the record points into the builders once this is done, so they are released below
  // whether it worked or not.
  ok = ok && finish_pool(&lower, &l->lower_pool, &l->lower_pool_size, l->to_lower) &&
       finish_pool(&family, &l->family_pool, &l->family_pool_size, l->family);
  free_d_string(lower.bytes);
  free_d_string(family.bytes);
  free_d_string(line);
  if (!ok) {
    free_accentuated_char(l, 0);
    return nullptr;
  }
  return l;
}

accentuated_char* read_accentuated_char(FILE* stream) {
  uint32_t tag;
  uint32_t version = read_header_stream(stream, &tag);
  if (version != ACCENTUATED_CHAR_VERSION) {
    REPORT_ERROR(ERR_ERROR, "ADD MESSAGE.");
    return nullptr;
  }
  accentuated_char* l = new_accentuated_char();
  if (!l) return nullptr;
  bool ok = read_uint32_checked_stream(stream, &l->mode_word);
  // The order must match write_accentuated_char, since the stored form has nothing that names a
  // table. After one short read the remaining reads are skipped.
  uint8_t* tables[] = {l->upper, l->accented, l->base_to_upper, l->to_upper};
  for (uint8_t* t : tables)
    if (ok) ok = read_block_stream(t, 1, TABLE_BYTES, stream) == TABLE_BYTES;
  ok = ok && read_pool(stream, &l->lower_pool, &l->lower_pool_size, l->to_lower) &&
       read_pool(stream, &l->family_pool, &l->family_pool_size, l->family);
  if (!ok) {
    REPORT_ERROR(ERR_ERROR, "Incorrect file type");
    free_accentuated_char(l, 0);
    return nullptr;
  }
  return l;
}

void write_accentuated_char(FILE* stream, accentuated_char* l) {
  write_header_stream(stream, ACCENTUATED_CHAR_TAG, ACCENTUATED_CHAR_VERSION);
  write_uint32_stream(stream, l->mode_word);
  const uint8_t* tables[] = {l->upper, l->accented, l->base_to_upper, l->to_upper};
  for (const uint8_t* t : tables) write_block_stream(t, 1, TABLE_BYTES, stream);
  write_pool(stream, l->lower_pool, l->lower_pool_size, l->to_lower);
  write_pool(stream, l->family_pool, l->family_pool_size, l->family);
}

void free_accentuated_char(accentuated_char* l, uint32_t owner) {
  if (!l) return;
  // Counts 0 and 1 both mean the last holder. From a count of 2, a release by the owner lowers it
  // to 1, and the next release frees the object with any key; a release by another key at 2 or
  // more changes nothing.
  if (l->ref_count >= 2) {
    if (owner == l->owner) l->ref_count--;
    return;
  }
  if (l->owner == (uint32_t)-1) {
    // A rebuild: its tables and pools lie in the image; its two arrays and the
    // record are its own unless its region holds them.
    if (!l->in_region) {
      free_mem(l->to_lower);
      free_mem(l->family);
      free_mem(l);
    }
    return;
  }
  free_mem(l->upper);
  free_mem(l->accented);
  free_mem(l->base_to_upper);
  free_mem(l->to_upper);
  free_mem(l->unaccent);
  free_mem(l->lower_pool);
  free_mem(l->to_lower);
  free_mem(l->family_pool);
  free_mem(l->family);
  free_mem(l);
}

// ---- tests over words

uint32_t is_upper_accentuated_char(uint32_t byte, accentuated_char* l) {
  // The mask lets callers pass a sign-extended char: 0xFFFFFFE9 is looked up as 0xE9.
  return l && l->upper[byte & 0xFF] ? 1 : 0;
}

uint32_t all_upper_accentuated_char(const char* word, accentuated_char* l) {
  for (const uint8_t* p = (const uint8_t*)word; *p; p++)
    if (!is_upper_accentuated_char(*p, l)) return 0;
  return 1;
}

// An empty word gives 1 here and in all_upper_accentuated_char, so the two results are not
// opposites. With null letters any word gives 1 here.
uint32_t none_upper_accentuated_char(const char* word, accentuated_char* l) {
  for (const uint8_t* p = (const uint8_t*)word; *p; p++)
    if (is_upper_accentuated_char(*p, l)) return 0;
  return 1;
}

uint32_t has_accented_accentuated_char(const char* word, accentuated_char* l) {
  // This test reads the accented table directly, not through a helper that accepts null letters.
  if (!l) return 0;
  for (const uint8_t* p = (const uint8_t*)word; *p; p++)
    if (l->accented[*p]) return 1;
  return 0;
}

// ---- mappings

void map_d_string_accentuated_char(d_string* out, const char* word, accentuated_char* l) {
  map_bytes(out, word, [l](uint8_t b) { return lower_byte(b, l); });
}

void map_str_accentuated_char(char* buffer, const char* word, accentuated_char* l) {
  uint64_t i = 0;
  for (; word[i]; i++) buffer[i] = (char)lower_byte((uint8_t)word[i], l);
  buffer[i] = 0;
}

// The table is a snapshot: map_str_table_case with it gives what map_str_accentuated_char gives,
// without needing the letters again.
void lower_table_accentuated_char(uint8_t* table, accentuated_char* l) {
  for (uint32_t b = 0; b < 256; b++) table[b] = lower_byte((uint8_t)b, l);
}

// Each byte is read before the same index is written, so buffer may be word itself.
void map_str_table_case(char* buffer, const char* word, const uint8_t* table) {
  uint64_t i = 0;
  for (; word[i]; i++) buffer[i] = (char)table[(uint8_t)word[i]];
  buffer[i] = 0;
}

// The result can be longer than word, so it is appended piece by piece instead of going through
// map_bytes, which keeps the length.
void map_all_accentuated_char(d_string* out, const char* word, accentuated_char* l) {
  reset_d_string(out);
  for (const uint8_t* p = (const uint8_t*)word; *p; p++) {
    const char* lower = l ? l->to_lower[*p] : nullptr;
    if (lower)
      append_d_string(out, lower);
    else
      append_char_d_string(out, (char)*p);
  }
}

void upper_all_accentuated_char(d_string* out, const char* word, accentuated_char* l) {
  map_bytes(out, word, [l](uint8_t b) { return through(l ? l->to_upper : nullptr, b); });
}

void unaccent_accentuated_char(d_string* out, const char* word, accentuated_char* l) {
  map_bytes(out, word, [l](uint8_t b) { return through(l ? l->unaccent : nullptr, b); });
}

void convert_case_accentuated_char(d_string* out, uint32_t target, const char* word, uint32_t source,
                                   accentuated_char* l) {
  // base_to_upper leaves accented lower-case letters alone: with the lines "Ee Éé" and "Tt", "été"
  // raised from LOWER to UPPER becomes "éTé", whereas upper_all_accentuated_char gives "ÉTÉ".
  const uint8_t* raise = l ? l->base_to_upper : nullptr;
  // Which bytes change (the first, the others) and how.
  bool first = false, rest = false, lowering = false;
  // For example, UPPER to START_UPPER sets only rest, so with the letters listed "PARIS" becomes
  // "Paris". A pair that matches no line leaves both flags false and every byte passes unchanged.
  if (source == 0 && target == 1) rest = lowering = true;
  if (source == 0 && target == 2) first = rest = lowering = true;
  if (source == 1 && target == 0) rest = true;
  if (source == 1 && target == 2) first = lowering = true;
  if (source == 2 && target == 0) first = rest = true;
  if (source == 2 && target == 1) first = true;
  uint64_t i = 0;
  map_bytes(out, word, [&](uint8_t b) {
    bool change = i++ == 0 ? first : rest;
    if (!change) return b;
    return lowering ? lower_byte(b, l) : through(raise, b);
  });
}

// ---- built-in tables

namespace {

struct latin1_tables {
  uint8_t lower[256];
  uint8_t upper[256];
  // The ranges are shifted whole, 0xD7 and 0xDF included, so the upper-case table undoes the
  // lower-case one for every shifted byte: 0xDF goes to 0xFF and back to 0xDF.
  constexpr latin1_tables() : lower(), upper() {
    for (int b = 0; b < 256; b++) {
      lower[b] = (uint8_t)((b >= 'A' && b <= 'Z') || (b >= 0xC0 && b <= 0xDF) ? b + 32 : b);
      upper[b] = (uint8_t)((b >= 'a' && b <= 'z') || b >= 0xE0 ? b - 32 : b);
    }
  }
};

constexpr latin1_tables LATIN1;

void copy_through(d_string* out, const char* word, const uint8_t* table) {
  uint64_t n = strlen(word);
  reset_d_string(out);
  if (!reserve_d_string(out, n + 10)) return;
  map_str_table_case(out->buf, word, table);
  // map_str_table_case writes straight into the buffer and knows nothing of the d_string, so the
  // length has to be set by hand.
  out->len = n;
}

}  // namespace

const uint8_t* get_lower_table_case(void) { return LATIN1.lower; }

const uint8_t* get_upper_table_case(void) { return LATIN1.upper; }

void tolower_d_string_case(d_string* out, const char* word) { copy_through(out, word, LATIN1.lower); }

void toupper_d_string_case(d_string* out, const char* word) { copy_through(out, word, LATIN1.upper); }
