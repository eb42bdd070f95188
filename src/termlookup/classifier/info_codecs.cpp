// Percent and string information codecs, their records and images.
#include "termlookup/classifier/info_codecs.h"

#include <stdlib.h>
#include <string.h>

#include "termlookup/huf_hash_string/image_parts.h"
#include "memory/mem/mem.h"
#include "base/regions/plmr.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/dstring/d_string_io.h"
#include "base/error/error.h"
#include "bitcodes/bit_vector/bit_vector.h"
#include "bitcodes/code/hf_ascii.h"

// The holder count a rebuild in a region leaves in its records.
constexpr uint32_t kRegionHeldInfo = 1;

namespace {

// The byte count is widened before the multiplication, so a vector of 2^29 bytes or more does not
// wrap in 32 bits. The decoders use the result as the bound for their bit positions.
inline uint64_t bits_of(const bit_vector* v) { return (uint64_t)v->byte_size * 8; }

// Reads one percentage at *pos; false when the bits form no code.
bool read_percent(const info_data_for_percent_cl* d, const bit_vector* v, uint32_t* pos, uint32_t* value) {
  // Takes the code only when both the flag and the code are there, the same test
  // encode_info_bv_pcl makes. The two must change together, or lists already stored are read with
  // the wrong bit lengths.
  if (d->huffman && d->code) {
    uint32_t length = 0;
    *value = decode_bv_hf_ascii(d->code, v, *pos, &length) & 0xFF;
    *pos += length;
    // A length of 0 is how the decoder reports that no code matched. The caller must stop then,
    // since *pos has not moved.
    return length != 0;
  }
  *value = (uint32_t)read_bits_bit_vector(v, *pos, 7);
  *pos += 7;
  return true;
}

// Parses at most 15 decimal digits of text[0..n); false for more or for none.
bool short_number(const char* text, size_t n, uint64_t* value) {
  // Fifteen digits stay below 10^15, so the sum below cannot overflow 64 bits. The empty case
  // rejects pieces such as "-50" or "7-", where one side of the dash is missing.
  if (n == 0 || n > 15) return false;
  uint64_t v = 0;
  for (size_t i = 0; i < n; i++) {
    if (text[i] < '0' || text[i] > '9') return false;
    v = v * 10 + (uint64_t)(text[i] - '0');
  }
  *value = v;
  return true;
}

}  // namespace

// Works directly on the text: strtoul and strtol stop at the dash and the comma, so no piece is
// copied out. With 10-bit ids and no code, "7-50,12-130" is stored as 7, 50, 12, 100 and the end
// marker, which takes 10+7+10+7+10 = 44 bits.
uint32_t encode_info_bv_pcl(bit_vector* v, uint32_t pos, const char* text, void* percent_data) {
  info_data_for_percent_cl* d = (info_data_for_percent_cl*)percent_data;
  d->busy = 1;
  uint32_t start = pos;
  size_t n = strlen(text);
  if (d->scratch) reserve_d_string(d->scratch, n + 1);
  const char* p = text;
  while (*p) {
    const char* comma = strchr(p, ',');
    const char* end = comma ? comma : p + strlen(p);
    // The search stops at the end of this pair, so a dash of a later pair is not taken for this
    // one. In "7,12-50" the first piece is "7" and counts as a syntax error.
    const char* dash = (const char*)memchr(p, '-', (size_t)(end - p));
    if (!dash) {
      REPORT_ERROR(ERR_ERROR, "Incorrect syntax in line %s.\n", text);
      // Leaves the loop rather than the function, so the end marker is still written and the pairs
      // stored so far remain decodable.
      break;
    }
    uint32_t id = (uint32_t)strtoul(p, nullptr, 10);
    write_bits_bit_vector(v, pos, d->id_width, id);
    pos += d->id_width;
    uint32_t percent = (uint32_t)strtol(dash + 1, nullptr, 10);
    // The conversion to unsigned comes first, so a negative percentage turns into a huge value and
    // is stored as 100 too.
    if (percent > 100) percent = 100;
    if (d->huffman && d->code)
      pos += encode_bv_hf_ascii(v, pos, percent, d->code);
    else {
      write_bits_bit_vector(v, pos, 7, percent);
      pos += 7;
    }
    if (!comma) break;
    p = comma + 1;
  }
  write_bits_bit_vector(v, pos, d->id_width, d->end_marker);
  pos += d->id_width;
  d->busy = 0;
  return pos - start;
}

// Rebuilds the list as alternating entries. Ids 7 and 12 with percentages 50 and 100 give 7, 50,
// 12, 100, QB_LIST_END and a return value of 2.
uint32_t decode_info_bv_pcl(int_array* out, const bit_vector* v, uint32_t pos, void* percent_data) {
  const info_data_for_percent_cl* d = (const info_data_for_percent_cl*)percent_data;
  uint32_t pairs = 0;
  // A further id is read only if it fits in full, so a vector that ends without an end marker
  // still ends the loop. The sum is 64-bit so that a position near the 32-bit limit cannot wrap
  // past the test.
  while ((uint64_t)pos + d->id_width <= bits_of(v)) {
    uint32_t id = (uint32_t)read_bits_bit_vector(v, pos, d->id_width);
    pos += d->id_width;
    if (id == d->end_marker) break;
    uint32_t percent;
    // Nothing has been stored for this pair yet, so an undecodable percentage drops the whole pair
    // and the pairs before it stand.
    if (!read_percent(d, v, &pos, &percent)) break;
    set_int_array(out, 2 * pairs, (int32_t)id);
    set_int_array(out, 2 * pairs + 1, (int32_t)percent);
    pairs++;
  }
  set_int_array(out, 2 * pairs, (int32_t)QB_LIST_END);
  return pairs;
}

// Decodes the stored list first, then walks the text beside it pair by pair. Order matters:
// "7-50,12-20" and "12-20,7-50" are unequal.
uint32_t compare_info_bv_pcl(const bit_vector* v, uint32_t pos, const char* text, void* percent_data,
                             int_array* scratch) {
  // A scratch array from the caller is overwritten and stays the caller's; without one, a
  // temporary array is made and freed here. If that allocation fails the answer is 0, which
  // callers cannot tell from a real mismatch.
  int_array* pairs = scratch ? scratch : new_int_array(100);
  if (!pairs) return 0;
  uint32_t count = decode_info_bv_pcl(pairs, v, pos, percent_data);
  uint32_t equal = 1;
  const char* p = text;
  for (uint32_t k = 0; k < count && equal; k++) {
    if (!*p) {
      equal = 0;
      break;
    }
    const char* comma = strchr(p, ',');
    const char* end = comma ? comma : p + strlen(p);
    const char* dash = (const char*)memchr(p, '-', (size_t)(end - p));
    uint64_t id, percent;
    // Stricter than the encoder's parsing: blanks, signs and trailing characters make the pair
    // unequal.
    if (!dash || !short_number(p, (size_t)(dash - p), &id) ||
        !short_number(dash + 1, (size_t)(end - dash - 1), &percent)) {
      equal = 0;
      break;
    }
    // The same cap as in the encoder, so "12-130" matches the 100 that was stored for it.
    if (percent > 100) percent = 100;
    // The array holds signed entries; the cast back to unsigned restores ids of 2^31 and above.
    // The parsed id stays 64-bit, so 4294967301 is not mistaken for 5.
    if (id != (uint32_t)get_int_array(pairs, 2 * k) || percent != (uint32_t)get_int_array(pairs, 2 * k + 1)) equal = 0;
    p = comma ? comma + 1 : end;
  }
  // Text left over means it has more pairs than the stored list. An empty text equals an empty
  // list, since both then end at once.
  if (equal && *p) equal = 0;
  if (!scratch) free_array(pairs);
  return equal;
}

uint32_t encode_info_string(bit_vector* v, uint32_t pos, const char* text, void* string_data) {
  const info_data_for_string* d = (const info_data_for_string*)string_data;
  uint32_t start = pos;
  // The cast to uint8_t keeps bytes from 0x80 upwards in the range 128 to 255 where char is
  // signed.
  for (const char* p = text; *p; p++) pos += encode_bv_hf_ascii(v, pos, (uint8_t)*p, d->code);
  pos += encode_bv_hf_ascii(v, pos, 0, d->code);
  return pos - start;
}

// Decodes one byte at a time and stops at the first difference, so no buffer is needed and scratch
// goes unused.
uint32_t compare_info_string(const bit_vector* v, uint32_t pos, const char* text, void* string_data, int_array*) {
  const info_data_for_string* d = (const info_data_for_string*)string_data;
  if (!d->code) return 0;
  for (const char* p = text;; p++) {
    uint32_t length = 0;
    if (pos >= bits_of(v)) return 0;
    uint32_t byte = decode_bv_hf_ascii(d->code, v, pos, &length);
    if (length == 0 || byte != (uint8_t)*p) return 0;
    // The byte already equals *p here, so a 0 means that text and stored string end together. A
    // text that is only a prefix fails one line earlier, when its 0 meets a stored byte.
    if (byte == 0) return 1;
    pos += length;
  }
}

// Bytes are appended as they are decoded, so after false the output may hold the start of a
// string.
bool decode_info_string(d_string* out, const bit_vector* v, uint32_t pos, const info_data_for_string* d) {
  if (!d || !d->code) return false;
  while (pos < bits_of(v)) {
    uint32_t length = 0;
    uint32_t byte = decode_bv_hf_ascii(d->code, v, pos, &length);
    if (length == 0) return false;
    if (byte == 0) return true;
    append_char_d_string(out, (char)byte);
    pos += length;
  }
  return false;
}

// ---- codecs

namespace {

uint32_t decode_percent_slot(int_array* out, const bit_vector* v, uint32_t pos, void* data) {
  return decode_info_bv_pcl(out, v, pos, data);
}

info_codec* new_codec(bool string_codec, plmr* region) {
  info_codec* c = (info_codec*)(region ? plmr_alloc(region, sizeof(info_codec)) : alloc_mem(sizeof(info_codec)));
  if (!c) return nullptr;
  // Clearing gives the reference count 0 and null data, and leaves decode null for a string codec.
  // Strings are decoded through decode_info_string, which fills a d_string instead of an
  // int_array.
  memset(c, 0, sizeof *c);
  if (string_codec) {
    c->encode = encode_info_string;
    c->compare = compare_info_string;
  } else {
    c->encode = encode_info_bv_pcl;
    c->decode = decode_percent_slot;
    c->compare = compare_info_bv_pcl;
  }
  return c;
}

}  // namespace

info_codec* new_string_info_codec(void) { return new_codec(true, nullptr); }
info_codec* new_percent_info_codec(void) { return new_codec(false, nullptr); }

info_codec* new_codec_in_region(bool string_codec, void* data, plmr* region) {
  info_codec* c = new_codec(string_codec, region);
  if (!c) return nullptr;
  c->owner = (uint32_t)-1;
  c->data = data;
  // The rebuilt information records are never counted: only the codec holds them.
  return c;
}

void release_info_codec(info_codec* c, int32_t owner) {
  if (!c) return;
  // A codec made for a rebuilt classifier goes with that classifier.
  if ((int32_t)c->owner == -1) return;
  // Counts 0 and 1 both lead to freeing, so a new codec on which no reference was taken can be
  // released as well.
  if (c->refcount > 1) {
    c->refcount--;
    return;
  }
  if (c->data) {
    // The encode pointer is the only sign of which record type data points to. A codec given
    // another encode function would have its data released as a percent record.
    if (c->encode == encode_info_string)
      release_info_data_for_string((info_data_for_string*)c->data, owner);
    else
      release_info_data_for_percent_cl((info_data_for_percent_cl*)c->data, owner);
  }
  free_mem(c);
}

// ---- records

info_data_for_string* new_info_data_for_string(hf_ascii* code) {
  info_data_for_string* d = (info_data_for_string*)alloc_zeroed_mem(sizeof(info_data_for_string));
  if (d) d->code = code;
  return d;
}

void write_info_data_for_string(FILE* stream, const info_data_for_string* d) {
  write_header_stream(stream, STRING_INFO_TAG, 1);
  if (d->code) {
    write_uint32_stream(stream, HF_ASCII_MARK);
    write_decode_hf_ascii(stream, d->code);
  } else {
    write_uint32_stream(stream, QB_ABSENT);
  }
}

info_data_for_string* read_info_data_for_string(FILE* stream) {
  uint32_t tag;
  uint32_t version = read_header_stream(stream, &tag);
  if (tag != STRING_INFO_TAG || version != 1) {
    REPORT_ERROR(ERR_ERROR, "Unknown file type.");
    return nullptr;
  }
  info_data_for_string* d = new_info_data_for_string(nullptr);
  if (!d) return nullptr;
  if (read_uint32_stream(stream) == HF_ASCII_MARK && !(d->code = read_hf_ascii(stream))) {
    free_mem(d);
    REPORT_ERROR(ERR_ERROR, "Unknown file type.");
    return nullptr;
  }
  return d;
}

void release_info_data_for_string(info_data_for_string* d, int32_t) {
  if (!d) return;
  // In a rebuild refcount is a flag for where the record lies, not a count, so it must not be
  // raised or lowered.
  if (d->owner == -1) {
    // A rebuild: a region holds the record and its code alike.
    if (d->refcount == kRegionHeldInfo) return;
    free_hf_ascii(d->code);
    free_mem(d);
    return;
  }
  if (d->refcount > 1) {
    d->refcount--;
    return;
  }
  free_hf_ascii(d->code);
  free_mem(d);
}

void write_info_data_for_percent_cl(FILE* stream, const info_data_for_percent_cl* d) {
  write_header_stream(stream, PERCENT_INFO_TAG, 1);
  write_uint32_stream(stream, d->huffman);
  if (d->code) {
    write_uint32_stream(stream, HF_ASCII_MARK);
    write_decode_hf_ascii(stream, d->code);
  } else {
    write_uint32_stream(stream, QB_ABSENT);
  }
  write_uint32_stream(stream, d->end_marker);
  write_uint32_stream(stream, d->id_width);
}

info_data_for_percent_cl* read_info_data_for_percent_cl(FILE* stream) {
  uint32_t tag;
  uint32_t version = read_header_stream(stream, &tag);
  info_data_for_percent_cl* d = nullptr;
  // The allocation runs only after tag and version match, so d is still null on a wrong header and
  // the cleanup below tests for it.
  bool ok = tag == PERCENT_INFO_TAG && version == 1 &&
            (d = (info_data_for_percent_cl*)alloc_zeroed_mem(sizeof(info_data_for_percent_cl))) != nullptr;
  // From here each step runs only if the earlier ones succeeded. The order is that of
  // write_info_data_for_percent_cl, with end marker and id width after the code.
  if (ok) ok = read_uint32_checked_stream(stream, &d->huffman);
  uint32_t mark = 0;
  if (ok) ok = read_uint32_checked_stream(stream, &mark);
  if (ok && mark == HF_ASCII_MARK) ok = (d->code = read_hf_ascii(stream)) != nullptr;
  if (ok) ok = read_uint32_checked_stream(stream, &d->end_marker) && read_uint32_checked_stream(stream, &d->id_width);
  // The scratch text is created last, so the failure path has only the code and the record to
  // free.
  if (ok) ok = d->id_width >= 1 && d->id_width <= 32 && (d->scratch = new_d_string(100)) != nullptr;
  if (!ok) {
    REPORT_ERROR(ERR_ERROR, "Unknown file type.\n");
    if (d) {
      free_hf_ascii(d->code);
      free_mem(d);
    }
    return nullptr;
  }
  return d;
}

void release_info_data_for_percent_cl(info_data_for_percent_cl* d, int32_t) {
  if (!d) return;
  if (d->owner == -1) {
    if (d->in_region) return;
    free_hf_ascii(d->code);
    free_mem(d->scratch);
    free_mem(d);
    return;
  }
  if (d->refcount > 1) {
    d->refcount--;
    return;
  }
  free_hf_ascii(d->code);
  free_d_string(d->scratch);
  free_mem(d);
}

// ---- images

uint64_t get_serialized_size_info_data_for_string(const info_data_for_string* d) {
  // Must add the same parts in the same order as serialize_info_data_for_string, since the size
  // tells how much room the image needs.
  uint64_t size = sizeof(info_data_for_string);
  if (d->code) advance_align8_offset(&size, get_serialized_size_hf_ascii(d->code));
  return size;
}

uint64_t serialize_info_data_for_string(void* image, const info_data_for_string* d) {
  char* base = (char*)image;
  // The pointer is changed in a local copy, so the live record keeps its own code. The record goes
  // to the front of the image last, once its pointer into the image is known.
  info_data_for_string rec = *d;
  uint64_t pos = sizeof rec;
  if (d->code) {
    rec.code = (hf_ascii*)(base + pos);
    advance_align8_offset(&pos, serialize_hf_ascii(base + pos, d->code));
  }
  memcpy(base, &rec, sizeof rec);
  return pos;
}

info_data_for_string* offset_pointers_in_range_info_data_for_string(const info_data_for_string* image,
                                                                   image_move move, plmr* region, image_range range) {
  term_image::mover m{move, range, region, true};
  if (!image || !image_range_holds_items(range, image, 1)) {
    REPORT_ERROR(ERR_ERROR, "Incorrect file type.");
    return nullptr;
  }
  // The image's pointer is read only after the record itself was found to lie within the range. A
  // null code is legal and leaves rebuilt null.
  const hf_ascii* code = image->code ? (const hf_ascii*)term_image::moved(m, image->code, sizeof(hf_ascii), 8) : nullptr;
  hf_ascii* rebuilt = nullptr;
  if (!m.ok || (code && !(rebuilt = offset_pointers_in_range_hf_ascii(code, move, region, range)))) {
    REPORT_ERROR(ERR_ERROR, "Incorrect file type.");
    return nullptr;
  }
  info_data_for_string* d = (info_data_for_string*)term_image::copy_record(region, image, sizeof(info_data_for_string));
  if (!d) {
    // Only a heap rebuild is freed here; with a region, the code belongs to the region.
    if (!region) free_hf_ascii(rebuilt);
    return nullptr;
  }
  // A rebuild counts no holders; the word tells its release whether the
  // record lies in a region, which a record without a code cannot show.
  d->refcount = region ? kRegionHeldInfo : 0;
  d->owner = -1;
  d->code = rebuilt;
  return d;
}

uint64_t get_serialized_size_info_data_for_percent_cl(const info_data_for_percent_cl* d) {
  uint64_t size = sizeof(info_data_for_percent_cl);
  if (d->code) advance_align8_offset(&size, get_serialized_size_hf_ascii(d->code));
  if (d->scratch) advance_align8_offset(&size, size_serialized_d_string(d->scratch));
  return size;
}

uint64_t serialize_info_data_for_percent_cl(void* image, const info_data_for_percent_cl* d) {
  char* base = (char*)image;
  info_data_for_percent_cl rec = *d;
  // Both fields describe the live record only, so the image always carries them as 0.
  rec.in_region = 0;
  rec.busy = 0;
  uint64_t pos = sizeof rec;
  if (d->code) {
    rec.code = (hf_ascii*)(base + pos);
    advance_align8_offset(&pos, serialize_hf_ascii(base + pos, d->code));
  }
  if (d->scratch) {
    rec.scratch = (d_string*)(base + pos);
    advance_align8_offset(&pos, serialize_d_string(base + pos, d->scratch));
  }
  memcpy(base, &rec, sizeof rec);
  return pos;
}

info_data_for_percent_cl* offset_pointers_in_range_info_data_for_percent_cl(const info_data_for_percent_cl* image,
                                                                           image_move move, plmr* region,
                                                                           image_range range) {
  term_image::mover m{move, range, region, true};
  // The width bounds match those of the stream reader: the decoder reads each id into 32 bits, and
  // a width of 0 would hold no id.
  if (!image || !image_range_holds_items(range, image, 1) || image->id_width == 0 || image->id_width > 32) {
    REPORT_ERROR(ERR_ERROR, "Incorrect file type.");
    return nullptr;
  }
  info_data_for_percent_cl* d =
      (info_data_for_percent_cl*)term_image::copy_record(region, image, sizeof(info_data_for_percent_cl));
  if (!d) return nullptr;
  d->refcount = 0;
  d->owner = -1;
  d->in_region = region != nullptr;
  d->busy = 0;
  const hf_ascii* code = (const hf_ascii*)term_image::moved(m, image->code, sizeof(hf_ascii), 8);
  const void* scratch = term_image::moved(m, image->scratch, sizeof(d_string), 8);
  // The record is a plain copy and still holds the image's pointers. They are cleared before the
  // rebuild so that a failure below releases only what was rebuilt, not addresses inside the
  // image.
  d->code = nullptr;
  d->scratch = nullptr;
  if (m.ok && code && !(d->code = offset_pointers_in_range_hf_ascii(code, move, region, range))) m.ok = false;
  if (m.ok && scratch && !(d->scratch = copy_d_string_in_range(scratch, move, region, range))) m.ok = false;
  if (!m.ok) {
    REPORT_ERROR(ERR_ERROR, "Incorrect file type.");
    // Owner -1 and in_region 0 are already set, so this release frees the parts without looking at
    // the count. In a region the partial rebuild is left for the region to reclaim.
    if (!region) release_info_data_for_percent_cl(d, -1);
    return nullptr;
  }
  return d;
}
