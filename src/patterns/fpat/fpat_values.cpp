// fpat_values: the value table's stored form and the compression of its strings.
#include <string.h>

#include "patterns/fpat/fpat.h"
#include "memory/mem/mem.h"
#include "base/error/error.h"
#include "bitcodes/bit_vector/bit_vector.h"
#include "bitcodes/code/hf_ascii.h"

namespace {

// Stores a table of values and turns its strings from plain text into prefix-coded bits. Writing
// picks one of three layouts and puts down the header, the compressed flag, the numbers and then
// the strings; reading takes the same fields in the same order, so both sides must change
// together. String offsets are byte positions into the text while a table is plain, and bit
// positions into the bit vector once it is compressed. The writer for layout 1 and the in-memory
// compression share one coding routine.
constexpr uint32_t STRINGS_PRESENT = 10;

// The smaller bound is tested first: with the tests swapped, a layout below both bounds would get
// 2 instead of 1.
uint32_t values_version(void) {
  if (wants_layout_before(20021120)) return 1;
  if (wants_layout_before(20030121)) return 2;
  return 3;
}

// Returns null so that a reader can report, release the partly filled table and leave in one
// statement.
fpat_values* cut_values(fpat_values* v) {
  REPORT_ERROR(ERR_ERROR, "Incorrect file type.");
  free_fpat_values(v, v->owner);
  return nullptr;
}

// Plain strings coded with a code of their own bytes plus one newline per
// string; the table keeps its offsets' order. 1, or 0 when no memory.
bool coded_copy(const fpat_values* v, bit_vector** bits, hf_ascii** code, uint32_t** offsets) {
  // The newline starts at 1, so it has a code even when no offset lies inside the text; the second
  // pass writes a newline for such entries too. For the strings "ab" and "a" the counts are a=2,
  // b=1 and newline=3.
  int32_t freq[256] = {0};
  freq[(uint8_t)'\n'] = 1;
  for (uint32_t i = 0; i < v->nb_infos; i++) {
    uint32_t o = v->info_offsets[i];
    if (o >= v->info_size) continue;
    for (const char* s = v->info_text + o; *s && s < v->info_text + v->info_size; s++) freq[(uint8_t)*s]++;
    freq[(uint8_t)'\n']++;
  }
  // A code needs two symbols: give the NUL byte a place when only the newline occurs.
  uint32_t symbols = 0;
  for (int32_t f : freq) symbols += f != 0;
  if (symbols < 2) freq[0] = 1;
  *code = build_hf_ascii(freq);
  *bits = new_bit_vector(64);
  *offsets = (uint32_t*)alloc_zeroed_mem((uint64_t)(v->nb_infos ? v->nb_infos : 1) * 4);
  // Whatever was built stays in the out parameters on failure, and the caller releases it.
  if (!*code || !*bits || !*offsets) return false;
  // Counts bits, not bytes: each offset is the bit where the string's first code starts, so
  // decoding can begin there and stop at the newline.
  uint32_t pos = 0;
  for (uint32_t i = 0; i < v->nb_infos; i++) {
    (*offsets)[i] = pos;
    uint32_t o = v->info_offsets[i];
    if (o < v->info_size)
      for (const char* s = v->info_text + o; *s && s < v->info_text + v->info_size; s++)
        pos += encode_bv_hf_ascii(*bits, pos, (uint8_t)*s, *code);
    pos += encode_bv_hf_ascii(*bits, pos, '\n', *code);
  }
  return true;
}

// The flag is the form wanted in the stream, not the state of the table: layout 1 passes true even
// for a plain table.
void write_strings(FILE* stream, fpat_values* v, bool compressed) {
  // The reader takes any word other than STRINGS_PRESENT as a table without strings and reads
  // nothing further.
  if (!v->info_offsets) {
    write_uint32_stream(stream, QB_ABSENT);
    return;
  }
  if (compressed && !v->compressed) {
    // The older layouts know only coded strings: code the plain ones for them.
    bit_vector* bits = nullptr;
    hf_ascii* code = nullptr;
    uint32_t* offsets = nullptr;
    // The coded copy is used for this write only; the table itself stays plain, and the copy is
    // released below.
    if (coded_copy(v, &bits, &code, &offsets)) {
      write_uint32_stream(stream, STRINGS_PRESENT);
      write_uint32_stream(stream, v->nb_infos);
      write_uint32_block_stream(stream, offsets, v->nb_infos);
      write_decode_hf_ascii(stream, code);
      write_bit_vector(stream, bits);
    } else {
      // Without a copy the marker for no strings is written, so the stream still ends where the
      // reader expects.
      write_uint32_stream(stream, QB_ABSENT);
    }
    if (code) free_hf_ascii(code);
    if (bits) {
      free_mem(bits->data);
      free_mem(bits);
    }
    free_mem(offsets);
    return;
  }
  if (compressed && (!v->info_code || !v->info_bits)) {
    write_uint32_stream(stream, QB_ABSENT);
    return;
  }
  write_uint32_stream(stream, STRINGS_PRESENT);
  write_uint32_stream(stream, v->nb_infos);
  write_uint32_block_stream(stream, v->info_offsets, v->nb_infos);
  if (compressed) {
    write_decode_hf_ascii(stream, v->info_code);
    write_bit_vector(stream, v->info_bits);
  } else {
    write_uint32_stream(stream, v->info_size);
    write_block_stream(v->info_text, 1, v->info_size, stream);
  }
}

// Assembles each word from its bytes in place, lowest byte first, so the result does not depend on
// the host's byte order: bytes 1, 2, 0, 0 give 513. At least four bytes are allocated, so an empty
// array is still a non-null pointer and null means failure.
uint32_t* read_u32s(FILE* stream, uint32_t n) {
  uint32_t* a = (uint32_t*)read_alloc_stream(stream, (uint64_t)n * 4, (uint64_t)(n ? n : 1) * 4);
  if (!a) return nullptr;
  for (uint32_t i = 0; i < n; i++) {
    uint8_t* b = (uint8_t*)&a[i];
    a[i] = (uint32_t)b[0] | (uint32_t)b[1] << 8 | (uint32_t)b[2] << 16 | (uint32_t)b[3] << 24;
  }
  return a;
}

}  // namespace

uint32_t* read_u32_array_fpat(FILE* stream, uint32_t n) { return read_u32s(stream, n); }

void write_fpat_values(FILE* stream, fpat_values* v) {
  uint32_t version = values_version();
  write_header_stream(stream, FPAT_VALUES_TAG, version);
  // Any non-zero word reads back as 1: a table rebuilt over an image may hold another.
  if (version >= 2) write_uint32_stream(stream, v->compressed ? 1 : 0);
  // Numbers have a place only from layout 3 on. The count is written even when it is zero, because
  // the reader always expects it there.
  if (version >= 3) {
    write_uint32_stream(stream, v->nb_numbers);
    if (v->nb_numbers) write_uint32_block_stream(stream, v->numbers, v->nb_numbers);
  }
  write_strings(stream, v, version == 1 ? true : v->compressed != 0);
}

fpat_values* read_fpat_values(FILE* stream) {
  uint32_t tag = 0;
  uint32_t version = read_header_stream(stream, &tag);
  if (tag != FPAT_VALUES_TAG) {
    REPORT_ERROR(ERR_ERROR, "Incorrect file type.");
    return nullptr;
  }
  if (version < 1 || version > 3) {
    REPORT_ERROR(ERR_ERROR, "Unknown version");
    return nullptr;
  }
  fpat_values* v = new_fpat_values();
  if (!v) return nullptr;
  uint32_t word = 0;
  if (version >= 2) {
    if (!read_uint32_checked_stream(stream, &word)) return cut_values(v);
    v->compressed = word ? 1 : 0;
  }
  if (version >= 3) {
    // The count is read straight into the table, and the array is read only when the count is not
    // zero.
    if (!read_uint32_checked_stream(stream, &v->nb_numbers)) return cut_values(v);
    if (v->nb_numbers && !(v->numbers = read_u32s(stream, v->nb_numbers))) return cut_values(v);
  }
  if (!read_uint32_checked_stream(stream, &word)) return cut_values(v);
  if (word != STRINGS_PRESENT) return v;
  if (!read_uint32_checked_stream(stream, &v->nb_infos)) return cut_values(v);
  if (!(v->info_offsets = read_u32s(stream, v->nb_infos))) return cut_values(v);
  uint64_t limit = 0;
  if (v->compressed) {
    if (!(v->info_code = read_hf_ascii(stream))) return cut_values(v);
    if (!(v->info_bits = read_bit_vector(stream))) return cut_values(v);
    // Compressed offsets are bit positions, so the bound is in bits: 3 bytes of data give 24, and
    // an offset of 24 is refused.
    limit = (uint64_t)v->info_bits->byte_size * 8;
  } else {
    if (!read_uint32_checked_stream(stream, &v->info_size)) return cut_values(v);
    // One byte more than stored, zero: the last string is ended whatever the file holds.
    if (!(v->info_text = (char*)read_alloc_stream(stream, v->info_size, (uint64_t)v->info_size + 1)))
      return cut_values(v);
    limit = v->info_size;
  }
  // With every offset below the limit, later lookups start inside the stored data. A table with
  // strings counted but no data fails here, since no offset is below 0.
  for (uint32_t i = 0; i < v->nb_infos; i++)
    if (v->info_offsets[i] >= limit) return cut_values(v);
  return v;
}

// Returns 1 when the table ends up marked compressed, or had nothing to do, and 0 when the coded
// copy could not be made.
int32_t compress_fpat_values(fpat_values* v) {
  // A table without strings only has its flag set; one already compressed must not be coded again,
  // as its offsets are bit positions.
  if (!v || v->compressed || !v->info_offsets) {
    if (v) v->compressed = 1;
    return 1;
  }
  bit_vector* bits = nullptr;
  hf_ascii* code = nullptr;
  uint32_t* offsets = nullptr;
  // Nothing in the table has been touched yet, so a failure leaves it plain and usable.
  if (!coded_copy(v, &bits, &code, &offsets)) {
    if (code) free_hf_ascii(code);
    if (bits) {
      free_mem(bits->data);
      free_mem(bits);
    }
    free_mem(offsets);
    return 0;
  }
  // The plain arrays go only after the copy is complete. Offsets, code, bits and flag then change
  // together, since byte offsets would be meaningless against the bit vector.
  free_mem(v->info_offsets);
  free_mem(v->info_text);
  v->info_text = nullptr;
  v->info_size = 0;
  v->info_offsets = offsets;
  v->info_bits = bits;
  v->info_code = code;
  v->compressed = 1;
  return 1;
}
