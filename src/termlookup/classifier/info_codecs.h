// The information codecs of the term classifier: (class id, percentage) lists
// and Huffman-coded strings stored at a bit position of a string hash's data
// vector, their parameter records and the codec records that bind them.
//
// Percent list: per pair the id in id-width bits and the percentage (Huffman
// code, or 7 bits), then the end marker in id-width bits. String: the string
// code of each byte, then that of byte 0.
//
// Stored forms (u32): percent record 309482093, 1, Huffman flag, 181818 and
// the code's decode-only form or 100000000, end marker, id width; string
// record 8887343, 1, 181818 and the code's decode-only form or 100000000.
//
// Images: percent record (48 bytes), its code's image and its scratch text's
// image; string record (16 bytes) and its code's image; parts on multiples of
// 8. Codec records are never imaged.
//
// Releases free at the last reference and otherwise decrement, without an
// owner test; a record rebuilt from an image (owner -1) frees only what the
// rebuild copied to the heap.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include "termlookup/huf_hash_string/huf_hash_string.h"
#include "base/stream/stream.h"

struct hf_ascii;
struct d_string;
struct bit_vector;
struct int_array;
struct plmr;

constexpr uint32_t PERCENT_INFO_TAG = 309482093;
constexpr uint32_t STRING_INFO_TAG = 8887343;
constexpr uint32_t HF_ASCII_MARK = 181818;

struct info_data_for_percent_cl {
  uint32_t refcount;
  int32_t owner;        // -1 when rebuilt from an image
  uint32_t huffman;     // not 0: percentages Huffman-coded with code
  uint32_t in_region;   // a rebuild made in a region (which owns it)
  hf_ascii* code;       // over the percentages 0-100 as bytes, or null
  uint32_t end_marker;  // id value that ends a stored list
  uint32_t id_width;    // bits per stored id
  uint8_t busy;         // 1 while an encoding runs
  d_string* scratch;    // number buffer of the encoder
};
static_assert(sizeof(info_data_for_percent_cl) == 48);
static_assert(offsetof(info_data_for_percent_cl, huffman) == 8);
static_assert(offsetof(info_data_for_percent_cl, code) == 16);
static_assert(offsetof(info_data_for_percent_cl, end_marker) == 24);
static_assert(offsetof(info_data_for_percent_cl, id_width) == 28);
static_assert(offsetof(info_data_for_percent_cl, busy) == 32);
static_assert(offsetof(info_data_for_percent_cl, scratch) == 40);

struct info_data_for_string {
  uint32_t refcount;
  int32_t owner;   // -1 when rebuilt from an image
  hf_ascii* code;  // over the bytes of the information texts, byte 0 included; may be null
};
static_assert(sizeof(info_data_for_string) == 16);
static_assert(offsetof(info_data_for_string, code) == 8);

// ---- percent lists

// Writes the pairs of text ('id-percent,...'); a percentage above 100 is
// stored as 100. A pair without '-' is reported ("Incorrect syntax in line
// %s.\n") and ends the list there. Returns the bits written, end marker included.
uint32_t encode_info_bv_pcl(bit_vector* v, uint32_t pos, const char* text, void* percent_data);
// Appends id, percentage, ... and 100000001 to out (from index 0); returns the pairs.
uint32_t decode_info_bv_pcl(int_array* out, const bit_vector* v, uint32_t pos, void* percent_data);
// 1 when the list stored at pos equals text (percentages taken as at most 100;
// a number longer than 15 digits is unequal), else 0.
uint32_t compare_info_bv_pcl(const bit_vector* v, uint32_t pos, const char* text, void* percent_data,
                             int_array* scratch);

// ---- strings

uint32_t encode_info_string(bit_vector* v, uint32_t pos, const char* text, void* string_data);
uint32_t compare_info_string(const bit_vector* v, uint32_t pos, const char* text, void* string_data,
                             int_array* scratch);
// Appends the string stored at pos to out (its byte 0 not counted); false when
// the bits end before byte 0 or form no code.
bool decode_info_string(d_string* out, const bit_vector* v, uint32_t pos, const info_data_for_string* data);

// ---- codecs (reference count 0, null information data; the caller sets it
// and takes a reference on it)

info_codec* new_string_info_codec(void);
info_codec* new_percent_info_codec(void);
// At the last reference releases the information data and frees the codec;
// otherwise decrements. Nothing for null.
void release_info_codec(info_codec* c, int32_t owner);
// The codec over data held in region (or the heap without one), for a
// classifier rebuilt from an image; it references data.
info_codec* new_codec_in_region(bool string_codec, void* data, plmr* region);

// ---- records

info_data_for_string* new_info_data_for_string(hf_ascii* code);
void write_info_data_for_string(FILE* stream, const info_data_for_string* d);
// Null after "Unknown file type." (wrong tag or version, a code that cannot be read).
info_data_for_string* read_info_data_for_string(FILE* stream);
void release_info_data_for_string(info_data_for_string* d, int32_t owner);

void write_info_data_for_percent_cl(FILE* stream, const info_data_for_percent_cl* d);
// Null after "Unknown file type.\n" (wrong tag or version, an id width above 32,
// a code that cannot be read).
info_data_for_percent_cl* read_info_data_for_percent_cl(FILE* stream);
void release_info_data_for_percent_cl(info_data_for_percent_cl* d, int32_t owner);

// ---- images

uint64_t get_serialized_size_info_data_for_string(const info_data_for_string* d);
uint64_t serialize_info_data_for_string(void* image, const info_data_for_string* d);
info_data_for_string* offset_pointers_in_range_info_data_for_string(const info_data_for_string* image,
                                                                   image_move move, plmr* region, image_range range);
uint64_t get_serialized_size_info_data_for_percent_cl(const info_data_for_percent_cl* d);
uint64_t serialize_info_data_for_percent_cl(void* image, const info_data_for_percent_cl* d);
info_data_for_percent_cl* offset_pointers_in_range_info_data_for_percent_cl(const info_data_for_percent_cl* image,
                                                                           image_move move, plmr* region,
                                                                           image_range range);
