// Canonical Huffman code over bytes: build, encode, decode, file and image forms.
#include "bitcodes/code/hf_ascii.h"

#include <string.h>

#include "memory/mem/mem.h"
#include "base/regions/plmr.h"
#include "bitcodes/code/code_internal.h"
#include "bitcodes/code/code_o.h"
#include "base/error/error.h"
#include "bitcodes/bit_vector/bit_vector.h"

namespace {

// Huffman coding here rests on one rule: within a length, codes are consecutive and follow symbol
// order. So a first code and a count for each length are enough to decode, and the codes and
// lengths per symbol are needed only to encode. Bytes map to symbol numbers below n through
// symbol_of and back through byte_of. Building, reading and relocating all yield the same record,
// and its storage field tells free_hf_ascii which parts belong to it. Encoding and decoding index
// the tables without further checks, so forms from a stream or image pass tables_agree first.
constexpr uint32_t kMaxCodeBits = 32;

// Per-length pointer table and the symbols by length in one block: L + 1 pointers,
// then n bytes; entry l points at the group of length l (entry 0 null).
uint8_t** new_length_table(uint32_t n, uint32_t max_length, const uint32_t* count) {
  // The pointers come first so that they are aligned; the symbol bytes need no alignment. Freeing
  // the table frees the symbols too.
  uint64_t pointers = (uint64_t)(max_length + 1) * sizeof(uint8_t*);
  uint8_t** table = (uint8_t**)alloc_zeroed_mem(pointers + n);
  if (!table) return nullptr;
  uint8_t* symbols = (uint8_t*)table + pointers;
  uint32_t at = 0;
  table[0] = nullptr;
  for (uint32_t l = 1; l <= max_length; l++) {
    // A length without symbols gets the address where the next group starts. The counts must sum
    // to at most n, or later groups would point past the block.
    table[l] = symbols + at;
    at += count[l];
  }
  return table;
}

// An empty record with own tables for n symbols and max_length L; null when no memory.
hf_ascii* new_tables(uint32_t n, uint32_t max_length, bool full) {
  hf_ascii* h = (hf_ascii*)alloc_zeroed_mem(sizeof(hf_ascii));
  if (!h) return nullptr;
  h->n = n;
  // Set before the tables are allocated, so that free_hf_ascii releases those that were obtained
  // if a later one fails. by_length stays null until the caller has the counts.
  h->storage = HF_OWN_TABLES;
  h->max_length = max_length;
  h->symbol_of = (uint32_t*)alloc_mem(256 * 4);
  h->byte_of = (uint8_t*)alloc_zeroed_mem(n);
  h->first = (uint32_t*)alloc_zeroed_mem((uint64_t)(max_length + 1) * 4);
  h->count = (uint32_t*)alloc_zeroed_mem((uint64_t)(max_length + 1) * 4);
  if (full) {
    h->codes = (uint32_t*)alloc_zeroed_mem((uint64_t)n * 4);
    h->lengths = (uint32_t*)alloc_zeroed_mem((uint64_t)n * 4);
  }
  if (!h->symbol_of || !h->byte_of || !h->first || !h->count || (full && (!h->codes || !h->lengths))) {
    free_hf_ascii(h);
    return nullptr;
  }
  // Bytes without a symbol keep this mark, which encoding and code_length_hf_ascii test for.
  for (int b = 0; b < 256; b++) h->symbol_of[b] = QB_ABSENT;
  return h;
}

// First codes of step 3: first[L] = 0, first[l] = (first[l + 1] + count[l + 1]) / 2.
void first_codes(uint32_t max_length, const uint32_t* count, uint32_t* first) {
  first[0] = QB_ABSENT;
  first[max_length] = 0;
  // Needs max_length of at least 1. The codes of length l + 1 fill the low end, and halving their
  // end gives the first free prefix of length l. With counts 1 and 2 for lengths 1 and 2, first[2]
  // is 0 and first[1] is (0 + 2) / 2 = 1, so the codes are 1, 00 and 01.
  for (uint32_t l = max_length - 1; l >= 1; l--) first[l] = (first[l + 1] + count[l + 1]) / 2;
}

// True when the tables agree: n 2-256, L 1 to min(n - 1, 32), counts summing to n,
// first codes as the counts give them, symbols and map entries in range, and in the
// full form lengths from 1 to L. groups[l] must be readable for count[l] bytes.
bool tables_agree(const hf_ascii* h) {
  uint32_t n = h->n, L = h->max_length;
  // A Huffman tree over n symbols is at most n - 1 deep. These limits come first because L bounds
  // the loops over the tables below.
  if (n < 2 || n > 256 || L < 1 || L >= n || L > kMaxCodeBits) return false;
  // The sum has 64 bits so that huge counts cannot wrap round to n.
  uint64_t total = 0;
  for (uint32_t l = 1; l <= L; l++) total += h->count[l];
  if (total != n || h->first[0] != QB_ABSENT || h->first[L] != 0) return false;
  for (uint32_t l = 1; l < L; l++)
    if (h->first[l] != (uint32_t)(((uint64_t)h->first[l + 1] + h->count[l + 1]) / 2)) return false;
  // Decoding uses these entries as indexes into byte_of, which has n bytes.
  for (uint32_t l = 1; l <= L; l++)
    for (uint32_t k = 0; k < h->count[l]; k++)
      if (h->by_length[l][k] >= n) return false;
  // Encoding uses these entries as indexes into codes and lengths, which have n entries each.
  for (int b = 0; b < 256; b++)
    if (h->symbol_of[b] != QB_ABSENT && h->symbol_of[b] >= n) return false;
  if (h->codes && h->lengths)
    for (uint32_t s = 0; s < n; s++)
      if (h->lengths[s] < 1 || h->lengths[s] > L) return false;
  return true;
}

// Code lengths by the in-place heap method over f[0..n-1]; lengths[] gets them.
// Frequencies and sums are held in 64 bits, so large ones never wrap.
void heap_lengths(const int64_t* f, uint32_t n, uint32_t* lengths, int64_t* a) {
  // a[0..n-1]: heap of entry numbers (position k is a[k - 1]); a[n..2n-1]: frequencies.
  for (uint32_t i = 0; i < n; i++) {
    // Entry numbers are themselves indexes into a, so a[a[k - 1]] is the frequency at heap
    // position k.
    a[i] = n + i;
    a[n + i] = f[i];
  }
  auto sift = [a](uint64_t k, uint64_t size) {
    while (2 * k <= size) {
      uint64_t c = 2 * k;
      if (c < size && a[a[c]] < a[a[c - 1]]) c++;  // right child only when strictly smaller
      if (a[a[c - 1]] < a[a[k - 1]]) {
        int64_t t = a[c - 1];
        a[c - 1] = a[k - 1];
        a[k - 1] = t;
        k = c;
      } else {
        break;
      }
    }
  };
  // Positions past n / 2 have no children, so sifting starts at the last parent.
  for (uint64_t k = n / 2; k >= 1; k--) sift(k, n);
  uint64_t size = n;
  while (size > 1) {
    // Each round takes the two smallest entries and puts their sum back. Frequencies 5, 2, 1 are
    // entries 3, 4, 5: entries 5 and 4 merge into entry 2 with sum 3, then 2 and 3 merge into
    // entry 1. The lengths come out as 1, 2, 2.
    int64_t m1 = a[0];
    a[0] = a[size - 1];
    size--;
    sift(1, size);
    int64_t m2 = a[0];
    // Shrinking the heap has just vacated a[size], so it holds the merged sum and its index
    // becomes the new entry's number. The sum must be taken before the next lines overwrite a[m1]
    // and a[m2].
    a[size] = a[m1] + a[m2];
    a[0] = (int64_t)size;
    // A merged entry no longer needs its frequency, so the slot now holds its parent's number.
    a[m1] = a[m2] = (int64_t)size;
    sift(1, size);
  }
  // Entry 1 is the root; internal entries point at parents with smaller numbers.
  uint32_t depth[256];
  depth[1] = 0;
  // Going upwards works because each parent has a smaller number and its depth is already known.
  // With n = 2 the root is the only internal entry and the loop does nothing.
  for (uint32_t e = 2; e < n; e++) depth[e] = depth[a[e]] + 1;
  for (uint32_t i = 0; i < n; i++) lengths[i] = depth[a[n + i]] + 1;
}

inline const void* moved(const void* p, image_move m) {
  return p ? offset_pointer(p, m.magnitude, m.direction) : nullptr;
}

}  // namespace

hf_ascii* build_hf_ascii(const int32_t frequencies[256]) {
  // Symbols: every byte with a non-zero frequency, in byte order; at least two.
  uint8_t bytes[256];
  int64_t f[256];
  uint32_t n = 0;
  for (int b = 0; b < 256; b++)
    if (frequencies[b] != 0) {
      bytes[n] = (uint8_t)b;
      f[n++] = frequencies[b];
    }
  // One symbol alone would get a code of no bits, so a second of frequency 0 is added. The partner
  // of a lone byte 65 is byte 0 as symbol 1, and the partner of byte 0 is byte 1.
  if (n == 0) {
    bytes[0] = 0;
    bytes[1] = 1;
    f[0] = f[1] = 0;
    n = 2;
  } else if (n == 1) {
    bytes[1] = bytes[0] == 0 ? 1 : 0;
    f[1] = 0;
    n = 2;
  }

  // heap_lengths needs two slots for each symbol, and there are at most 256 symbols.
  int64_t work[512];
  uint32_t lengths[256];
  heap_lengths(f, n, lengths, work);
  uint32_t max_length = 0;
  for (uint32_t s = 0; s < n; s++)
    if (lengths[s] > max_length) max_length = lengths[s];
  // Codes are kept in 32-bit words, and the used array below has room for lengths up to this
  // limit.
  if (max_length > kMaxCodeBits) {
    REPORT_ERROR(ERR_ERROR, "Huffman code longer than 32 bits.");
    return nullptr;
  }

  hf_ascii* h = new_tables(n, max_length, true);
  if (!h) return nullptr;
  for (uint32_t s = 0; s < n; s++) {
    h->byte_of[s] = bytes[s];
    h->symbol_of[bytes[s]] = s;
    h->lengths[s] = lengths[s];
    h->count[lengths[s]]++;
  }
  // The counts must be complete here: they determine both the first codes and where each group
  // starts.
  first_codes(max_length, h->count, h->first);
  h->by_length = new_length_table(n, max_length, h->count);
  if (!h->by_length) {
    free_hf_ascii(h);
    return nullptr;
  }
  // Codes in increasing symbol order, counting up from the first code of each length.
  uint32_t used[kMaxCodeBits + 1] = {};
  for (uint32_t s = 0; s < n; s++) {
    uint32_t l = lengths[s];
    // The same counter gives the code and the place in the group, so a code minus first[l] is the
    // index decoding needs.
    h->codes[s] = h->first[l] + used[l];
    h->by_length[l][used[l]] = (uint8_t)s;
    used[l]++;
  }
  return h;
}

uint32_t encode_bv_hf_ascii(bit_vector* v, uint32_t pos, uint32_t byte, const hf_ascii* h) {
  // The range test comes first because the map has just 256 entries.
  uint32_t s = byte < 256 ? h->symbol_of[byte] : QB_ABSENT;
  if (s == QB_ABSENT) {
    REPORT_ERROR(ERR_ERROR, "Invalid character specified (%oo / %ud / %Xh)\n", byte, byte, byte);
    return 0;
  }
  // A decode-only code has no codes to write; this gives 0 without a report, unlike an unknown
  // byte above.
  if (!is_full_hf_ascii(h)) return 0;
  uint32_t length = h->lengths[s];
  write_bits_bit_vector(v, pos, length, h->codes[s]);
  return length;
}

uint32_t decode_bv_hf_ascii(const hf_ascii* h, const bit_vector* v, uint32_t pos, uint32_t* length) {
  const uint32_t L = h->max_length;
  if (L >= 1 && L <= 32) {
    // Codes of at most 32 bits: read the longest at once (zeros past the
    // vector's end) and take each length's code from it, rather than bit by bit.
    const uint64_t w = read_bits_bit_vector(v, pos, L);
    uint32_t l = 1;
    uint32_t code = (uint32_t)(w >> (L - 1));
    // A prefix below first[l] belongs to a longer code, so one more bit is taken. With first[1] =
    // 1 and first[2] = 0, the bits 01 give 0, which is too small, then 1 at length 2: the second
    // symbol of that group.
    while (code < h->first[l] && l < L) {
      l++;
      code = (uint32_t)(w >> (L - l));
    }
    // Set before the validity test, so a caller gets a length of at least 1 even when the bits
    // match no code and the result is 0.
    if (length) *length = l;
    // The first comparison must precede the subtraction, which is unsigned and would wrap.
    if (code < h->first[l] || code - h->first[l] >= h->count[l]) return 0;  // no code: corrupt bits
    return h->byte_of[h->by_length[l][code - h->first[l]]];
  }
  uint32_t code = get_bit_vector(v, pos);
  uint32_t l = 1;
  while (code < h->first[l] && l < L) {
    // l bits have been consumed so far, so the next one is at pos + l.
    code = 2 * code + get_bit_vector(v, pos + l);
    l++;
  }
  if (length) *length = l;
  if (code < h->first[l] || code - h->first[l] >= h->count[l]) return 0;  // no code: corrupt bits
  return h->byte_of[h->by_length[l][code - h->first[l]]];
}

uint32_t code_length_hf_ascii(uint32_t byte, const hf_ascii* h) {
  if (byte >= 256 || !h->lengths) return 0;
  uint32_t s = h->symbol_of[byte];
  // A byte without a symbol gives 0, as does a decode-only code above, so 0 means that it cannot
  // be encoded.
  return s == QB_ABSENT ? 0 : h->lengths[s];
}

uint64_t estimate_bits_hf_ascii(const hf_ascii* h) {
  // This is the decode-only size without rounding: 72 + 1024 + 2n + 16(L + 1) bytes, times 8. For
  // n = 3 and L = 2 it gives 9200 bits.
  return 16ull * h->n + 128ull * h->max_length + 8896;
}

uint64_t size_in_bits_hf_ascii(const hf_ascii* h) {
  uint64_t n = h->n, L1 = (uint64_t)h->max_length + 1;
  uint64_t bytes = align8_size(72) + align8_size(1024) + align8_size(n) + 2 * align8_size(4 * L1) +
                   align8_size(8 * L1) + align8_size(n);
  // For n = 3 and L = 2 the tables take 1168 bytes, and the two encoding tables add 16 each, so a
  // full code gives 9600 bits.
  if (is_full_hf_ascii(h)) bytes += 2 * align8_size(4 * n);
  return 8 * bytes;
}

// ---- file form

namespace {

void write_form(FILE* stream, const hf_ascii* h, bool full) {
  write_uint32_stream(stream, CODE_HF_ASCII);
  // The reader takes 1 to mean that codes and lengths follow at the end, and 2 that they do not.
  write_uint32_stream(stream, full ? 1 : 2);
  write_uint32_stream(stream, h->n);
  write_uint32_block_stream(stream, h->symbol_of, 256);
  write_block_stream(h->byte_of, 1, h->n, stream);
  write_uint32_stream(stream, h->max_length);
  write_uint32_block_stream(stream, h->first, (uint64_t)h->max_length + 1);
  write_uint32_block_stream(stream, h->count, (uint64_t)h->max_length + 1);
  // Groups go out one by one because those of a relocated image are padded and not adjacent, and
  // an empty one has a null pointer there.
  for (uint32_t l = 1; l <= h->max_length; l++)
    if (h->count[l]) write_block_stream(h->by_length[l], 1, h->count[l], stream);
  if (full) {
    write_uint32_block_stream(stream, h->codes, h->n);
    write_uint32_block_stream(stream, h->lengths, h->n);
  }
}

hf_ascii* incorrect_type(hf_ascii* h) {
  // Accepts null for failures that come before a record exists.
  free_hf_ascii(h);
  REPORT_ERROR(ERR_ERROR, "The input file is of incorrect type.");
  return nullptr;
}

}  // namespace

void write_hf_ascii(FILE* stream, const hf_ascii* h) { write_form(stream, h, is_full_hf_ascii(h)); }

void write_decode_hf_ascii(FILE* stream, const hf_ascii* h) { write_form(stream, h, false); }

hf_ascii* read_hf_ascii(FILE* stream) {
  uint32_t tag = 0, version = 0, n = 0, max_length = 0;
  // n is checked before anything is read by it, since the buffer for the symbol table holds 256
  // bytes.
  if (!read_uint32_checked_stream(stream, &tag) || tag != CODE_HF_ASCII ||
      !read_uint32_checked_stream(stream, &version) || (version != 1 && version != 2) ||
      !read_uint32_checked_stream(stream, &n) || n < 2 || n > 256)
    return incorrect_type(nullptr);
  // The map and the symbol table come before L: read them into place afterwards.
  uint32_t map[256];
  uint8_t bytes[256];
  if (read_uint32_block_stream(stream, map, 256) != 256 || read_block_stream(bytes, 1, n, stream) != n ||
      !read_uint32_checked_stream(stream, &max_length) || max_length < 1 || max_length >= n ||
      max_length > kMaxCodeBits)
    return incorrect_type(nullptr);
  bool full = version == 1;
  hf_ascii* h = new_tables(n, max_length, full);
  if (!h) return nullptr;
  memcpy(h->symbol_of, map, sizeof map);
  memcpy(h->byte_of, bytes, n);
  uint32_t L1 = max_length + 1;
  if (read_uint32_block_stream(stream, h->first, L1) != L1 || read_uint32_block_stream(stream, h->count, L1) != L1)
    return incorrect_type(h);
  uint64_t total = 0;
  for (uint32_t l = 1; l <= max_length; l++) total += h->count[l];
  // Must hold before the length table is made and filled, since its block has room for exactly n
  // symbols.
  if (total != n) return incorrect_type(h);
  h->by_length = new_length_table(n, max_length, h->count);
  if (!h->by_length) {
    free_hf_ascii(h);
    return nullptr;
  }
  // The groups lie back to back in a new table, so one read from the start of group 1 fills them
  // all.
  if (read_block_stream(h->by_length[1], 1, n, stream) != n) return incorrect_type(h);
  if (full && (read_uint32_block_stream(stream, h->codes, n) != n ||
               read_uint32_block_stream(stream, h->lengths, n) != n))
    return incorrect_type(h);
  // Only sizes and the count sum were checked so far; this covers the values that encoding and
  // decoding will use as indexes and bit lengths.
  if (!tables_agree(h)) return incorrect_type(h);
  return h;
}

namespace {

// A copy in fresh memory; with_codes keeps the encoding tables when h has them.
hf_ascii* copy_tables(const hf_ascii* h, bool with_codes) {
  bool full = with_codes && is_full_hf_ascii(h);
  hf_ascii* c = new_tables(h->n, h->max_length, full);
  if (!c) return nullptr;
  uint64_t L1 = (uint64_t)h->max_length + 1;
  memcpy(c->symbol_of, h->symbol_of, 256 * 4);
  memcpy(c->byte_of, h->byte_of, h->n);
  memcpy(c->first, h->first, L1 * 4);
  memcpy(c->count, h->count, L1 * 4);
  // The pointers are rebuilt rather than copied, so the copy does not refer to the source's memory
  // and can outlive it.
  c->by_length = new_length_table(h->n, h->max_length, h->count);
  if (!c->by_length) {
    free_hf_ascii(c);
    return nullptr;
  }
  // The source groups may be padded apart, as in an image, so they cannot be copied as one block.
  for (uint32_t l = 1; l <= h->max_length; l++)
    if (h->count[l]) memcpy(c->by_length[l], h->by_length[l], h->count[l]);
  if (full) {
    memcpy(c->codes, h->codes, (uint64_t)h->n * 4);
    memcpy(c->lengths, h->lengths, (uint64_t)h->n * 4);
  }
  return c;
}

}  // namespace

hf_ascii* copy_decode_hf_ascii(const hf_ascii* h) { return copy_tables(h, false); }

hf_ascii* copy_hf_ascii_tables(const hf_ascii* h) { return copy_tables(h, true); }

// ---- images

uint64_t get_serialized_size_hf_ascii(const hf_ascii* h) {
  uint64_t n = h->n, L1 = (uint64_t)h->max_length + 1;
  uint64_t size = sizeof(hf_ascii) + 1024 + align8_size(n) + 2 * align8_size(4 * L1) + 8 * L1;
  // Each group is padded on its own, so this can exceed size_in_bits_hf_ascii: with n = 3 and
  // groups of 1 and 2 symbols, a full code takes 1208 bytes here against 1200 there.
  for (uint32_t l = 1; l <= h->max_length; l++) size += align8_size(h->count[l]);
  if (is_full_hf_ascii(h)) size += 2 * align8_size(4 * n);
  return size;
}

// dest must have room for get_serialized_size_hf_ascii bytes; the parts written here add up to
// that size. Stored pointers are addresses inside dest, so an image that is moved must be
// relocated before use.
uint64_t serialize_hf_ascii(void* dest, const hf_ascii* h) {
  uint8_t* out = (uint8_t*)dest;
  uint64_t at = sizeof(hf_ascii);
  // Copies n bytes to the next part, zero-pads it to 8 and returns its address.
  auto put = [&](const void* src, uint64_t bytes) -> uint8_t* {
    uint8_t* where = out + at;
    memcpy(where, src, bytes);
    memset(where + bytes, 0, align8_size(bytes) - bytes);
    at += align8_size(bytes);
    return where;
  };
  uint64_t L1 = (uint64_t)h->max_length + 1;
  hf_ascii r = {};
  r.n = h->n;
  r.storage = HF_OWN_TABLES;
  r.max_length = h->max_length;
  r.symbol_of = (uint32_t*)put(h->symbol_of, 1024);
  r.byte_of = put(h->byte_of, h->n);
  r.first = (uint32_t*)put(h->first, 4 * L1);
  r.count = (uint32_t*)put(h->count, 4 * L1);
  uint8_t** table = (uint8_t**)(out + at);
  // Space for the pointers is reserved before the groups, since put places each group at the
  // current end.
  at += 8 * L1;
  for (uint64_t l = 0; l < L1; l++) {
    uint8_t* group = l > 0 && h->count[l] ? put(h->by_length[l], h->count[l]) : nullptr;
    memcpy(&table[l], &group, sizeof group);
  }
  r.by_length = table;
  if (is_full_hf_ascii(h)) {
    r.codes = (uint32_t*)put(h->codes, 4ull * h->n);
    r.lengths = (uint32_t*)put(h->lengths, 4ull * h->n);
  }
  // Clearing first zeroes the gaps between fields too, so no stray memory reaches the image. In a
  // decode-only code codes and lengths are stored as null.
  memset(out, 0, sizeof(hf_ascii));
  memcpy(out + offsetof(hf_ascii, n), &r.n, 4);
  memcpy(out + offsetof(hf_ascii, storage), &r.storage, 4);
  memcpy(out + offsetof(hf_ascii, symbol_of), &r.symbol_of, 8);
  memcpy(out + offsetof(hf_ascii, byte_of), &r.byte_of, 8);
  memcpy(out + offsetof(hf_ascii, max_length), &r.max_length, 4);
  memcpy(out + offsetof(hf_ascii, first), &r.first, 8);
  memcpy(out + offsetof(hf_ascii, count), &r.count, 8);
  memcpy(out + offsetof(hf_ascii, by_length), &r.by_length, 8);
  memcpy(out + offsetof(hf_ascii, codes), &r.codes, 8);
  memcpy(out + offsetof(hf_ascii, lengths), &r.lengths, 8);
  return at;
}

hf_ascii* offset_pointers_in_range_hf_ascii(const hf_ascii* image, image_move move, plmr* region,
                                           image_range range) {
  // Region memory is not freed piece by piece, so only heap blocks are released here. The tables
  // still belong to the image.
  auto bad = [](hf_ascii* h, uint8_t** table, plmr* region) -> hf_ascii* {
    if (!region) {
      free_mem(table);
      free_mem(h);
    }
    REPORT_ERROR(ERR_ERROR, "Incorrect file type");
    return nullptr;
  };
  if (!holds_in_image(range, image, sizeof(hf_ascii))) return bad(nullptr, nullptr, region);
  uint32_t n = image->n, L = image->max_length;
  // These limits are needed before tables_agree runs, because L sets the size of the pointer table
  // and of the range checks.
  if (n < 2 || n > 256 || L < 1 || L >= n || L > kMaxCodeBits) return bad(nullptr, nullptr, region);
  uint64_t L1 = (uint64_t)L + 1;
  hf_ascii* h = (hf_ascii*)(region ? plmr_alloc(region, sizeof(hf_ascii)) : alloc_mem(sizeof(hf_ascii)));
  uint8_t** table = (uint8_t**)(region ? plmr_alloc(region, (uint32_t)(8 * L1)) : alloc_zeroed_mem(8 * L1));
  // Running out of memory returns null without a report, unlike a malformed image.
  if (!h || !table) {
    if (!region) {
      free_mem(table);
      free_mem(h);
    }
    return nullptr;
  }
  memcpy(h, image, sizeof(hf_ascii));
  // This replaces the stored value, which says own tables; left as it was, free_hf_ascii would
  // free memory inside the image.
  h->storage = region ? HF_IN_REGION : HF_OVER_IMAGE;
  h->symbol_of = (uint32_t*)moved(image->symbol_of, move);
  h->byte_of = (uint8_t*)moved(image->byte_of, move);
  h->first = (uint32_t*)moved(image->first, move);
  h->count = (uint32_t*)moved(image->count, move);
  h->codes = (uint32_t*)moved(image->codes, move);
  h->lengths = (uint32_t*)moved(image->lengths, move);
  // The moved group pointers go into a table of their own, so the image is only read and never
  // patched.
  h->by_length = table;
  uint8_t* const* stored = (uint8_t* const*)moved(image->by_length, move);
  // Codes and lengths may be null, as in a decode-only image, but the other tables must be present
  // and in range before the loop reads them.
  if (!h->symbol_of || !h->byte_of || !h->first || !h->count || !stored ||
      !holds_in_image(range, h->symbol_of, 1024) || !holds_in_image(range, h->byte_of, n) ||
      !holds_in_image(range, h->first, 4 * L1) || !holds_in_image(range, h->count, 4 * L1) ||
      !holds_in_image(range, stored, 8 * L1) || (h->codes && !holds_in_image(range, h->codes, 4ull * n)) ||
      (h->lengths && !holds_in_image(range, h->lengths, 4ull * n)))
    return bad(h, table, region);
  table[0] = nullptr;
  uint64_t total = 0;
  for (uint64_t l = 1; l <= L; l++) {
    uint32_t c = h->count[l];
    total += c;
    // Stopping here keeps each count within n before its group is looked at. A sum below n is
    // caught by tables_agree.
    if (total > n) return bad(h, table, region);
    table[l] = c ? (uint8_t*)moved(stored[l], move) : nullptr;
    if (c && (!table[l] || !image_range_holds(range, table[l], c))) return bad(h, table, region);
  }
  // Reads through every table and group, so it has to follow the range checks.
  if (!tables_agree(h)) return bad(h, table, region);
  return h;
}

hf_ascii* offset_pointers_hf_ascii_with_plmr(hf_ascii* image, uint64_t delta, int32_t direction, plmr* region) {
  return offset_pointers_in_range_hf_ascii(image, image_move{delta, direction}, region,
                                           image_range{nullptr, nullptr});
}

void free_hf_ascii(hf_ascii* h) {
  // A record in a region goes away with the region, so nothing is freed here.
  if (!h || h->storage == HF_IN_REGION) return;
  if (h->storage == HF_OWN_TABLES) {
    free_mem(h->symbol_of);
    free_mem(h->byte_of);
    free_mem(h->first);
    free_mem(h->count);
    free_mem(h->codes);
    free_mem(h->lengths);
  }
  // A record over an image owns just this pointer table and itself; with own tables the block
  // holds the symbols as well.
  free_mem(h->by_length);
  free_mem(h);
}
