// huf_hash_string: a compact, read-mostly dictionary from byte-string terms to
// information, built once from 'term,information' lines.
//
// Terms are Huffman-coded bit strings in one data vector; a bit-packed
// open-addressing bucket table points into it; a two-hash filter (16 bits in
// the low half of each 32-bit word) rejects most absent terms. Information is a
// number of a fixed bit width or a bit string written by an information codec.
// A sampled hash stores the characters at indices 0-5 and then every third
// (8, 11, ...); terms that then collide are repaired by an exception
// dictionary (term -> numeric value + 1, or the bit position of the term's own
// codec information) consulted before the table.
//
// Stored form (u32 unless stated): 20984393, version (2 written; 1, 2 and 100
// read); entry count, bucket count, filter size; the filter (version 2: one u16
// per 16 bits; else filter size / 4 raw bytes); the bucket vector; bucket
// width, mode word, has-information flag; the term code (full form); the data
// vector; information width, check width, sampled flag, exception count; 24
// and the exception dictionary (at_l13), or 100000000.
//
// Flat image: the 128-byte record, then at each next multiple of 8 the filter,
// bucket vector, term code, data vector and the exception dictionary in table
// form. A rebuild copies the record (owner key -1) and leaves the parts in the
// image; the codec pointer of an image is never followed.
//
// Lookups take the term as pointer and length and never write into it.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include "base/stream/stream.h"

struct bit_vector;
struct hf_ascii;
struct at_l13;
struct at_tab_l13;
struct int_array;
struct plmr;

constexpr uint32_t HUF_HASH_STRING_TAG = 20984393;
constexpr uint32_t HUF_HASH_STRING_VERSION = 2;
// Marker announcing the exception dictionary in the stored form.
constexpr uint32_t HUF_HASH_EXCEPTIONS_MARK = 24;

// The information codec through which a hash stores and tests non-numeric
// information. Never part of an image.
struct info_codec {
  uint32_t refcount;
  uint32_t owner;
  void* data;  // the codec's parameters (info_data_for_percent_cl or info_data_for_string)
  // Writes the information text at pos; returns the bits written.
  uint32_t (*encode)(bit_vector* v, uint32_t pos, const char* text, void* data);
  // Decodes the information at pos into out (may be null for a codec without decoding).
  uint32_t (*decode)(int_array* out, const bit_vector* v, uint32_t pos, void* data);
  // 1 when the information stored at pos equals text, else 0.
  uint32_t (*compare)(const bit_vector* v, uint32_t pos, const char* text, void* data, int_array* scratch);
};
static_assert(sizeof(info_codec) == 40);

struct huf_hash_string {
  uint32_t refcount;
  int32_t owner;             // -1 for a record rebuilt from an image
  uint32_t entry_count;      // 0 makes every lookup fail
  uint32_t bucket_count;
  uint32_t filter_size;      // filter bits
  uint32_t* filter;          // (filter size + 15) / 16 words, 16 bits each in the low half
  bit_vector* buckets;       // bucket j at j x bucket width bits; 0 empty, else an entry's position
  uint32_t bucket_width;
  uint32_t mode;             // reserved, 0
  uint32_t has_info;
  plmr* rebuild_region;      // reserved: null, except in a rebuild made in a region (that region)
  void* reserved;            // null
  hf_ascii* term_code;
  bit_vector* data;          // entries back to back from bit 1
  uint32_t info_width;
  uint32_t check_width;
  uint32_t sampled;
  uint32_t exception_count;  // 0: no dictionary consulted
  at_l13* exceptions;        // editable form
  at_tab_l13* exceptions_tab;  // table form (after an image was made or loaded)
  info_codec* codec;         // attached by the classifier; non-null: codec-encoded information
};
static_assert(sizeof(huf_hash_string) == 128);
static_assert(offsetof(huf_hash_string, entry_count) == 8);
static_assert(offsetof(huf_hash_string, bucket_count) == 12);
static_assert(offsetof(huf_hash_string, filter_size) == 16);
static_assert(offsetof(huf_hash_string, filter) == 24);
static_assert(offsetof(huf_hash_string, buckets) == 32);
static_assert(offsetof(huf_hash_string, bucket_width) == 40);
static_assert(offsetof(huf_hash_string, mode) == 44);
static_assert(offsetof(huf_hash_string, has_info) == 48);
static_assert(offsetof(huf_hash_string, rebuild_region) == 56);
static_assert(offsetof(huf_hash_string, reserved) == 64);
static_assert(offsetof(huf_hash_string, term_code) == 72);
static_assert(offsetof(huf_hash_string, data) == 80);
static_assert(offsetof(huf_hash_string, info_width) == 88);
static_assert(offsetof(huf_hash_string, check_width) == 92);
static_assert(offsetof(huf_hash_string, sampled) == 96);
static_assert(offsetof(huf_hash_string, exception_count) == 100);
static_assert(offsetof(huf_hash_string, exceptions) == 104);
static_assert(offsetof(huf_hash_string, exceptions_tab) == 112);
static_assert(offsetof(huf_hash_string, codec) == 120);

// Builds a hash from a file of 'term<separator>information' lines ('\c' in a
// term stands for ','); mode is 0; codec null means numeric information (none
// at all without has_info). Reference count 0. Null after "Unable to open
// %s.\n" or when no memory.
huf_hash_string* build_from_file_huf_hash_string(const char* path, char separator, uint32_t mode, uint32_t has_info,
                                                 uint32_t sampled, info_codec* codec);
// The process-wide progress switch of the builders (initially 0): when 1,
// progress goes to the report handler as messages (code 4). Set before
// concurrent use.
void set_verbose_huf_hash_string(int32_t flag);
int32_t get_verbose_huf_hash_string(void);

// Bit position of the term's information in the data vector (*data set to the
// vector), or 100000000.
uint32_t lookup_pos_huf_hash_string(bit_vector** data, const char* term, uint32_t length, const huf_hash_string* h);
// Numeric information of the term or 100000000; *source gets 0 when it came
// from the exception dictionary, 100000000 when from the table.
uint32_t lookup_value_huf_hash_string(const char* term, uint32_t length, uint32_t* source, const huf_hash_string* h);

// Writes the stored form (version 2). A hash holding its exceptions only in
// table form first gets its editable dictionary back from the table's paths.
void write_huf_hash_string(FILE* stream, huf_hash_string* h);
// Null after "Incorrect file type." (wrong tag or version, a count or part that
// does not agree with the stream).
huf_hash_string* read_huf_hash_string(FILE* stream);
// Owner -1: frees only what a rebuild copied to the heap. Otherwise another
// owner's release does nothing, the last reference frees everything, else the
// count drops.
void release_huf_hash_string(huf_hash_string* h, int32_t owner);

// Flat image. The size and the writer first give the hash its table form.
uint64_t get_serialized_size_huf_hash_string(huf_hash_string* h);
uint64_t serialize_huf_hash_string(void* image, huf_hash_string* h);
huf_hash_string* offset_pointers_huf_hash_string_with_plmr(huf_hash_string* image, uint64_t delta,
                                                          int32_t direction, plmr* region);
// The same checking every part against the mapping; null after "Incorrect file
// type." when one lies outside.
huf_hash_string* offset_pointers_in_range_huf_hash_string(const huf_hash_string* image, image_move move,
                                                         plmr* region, image_range range);

// The sampled character indices: 0-5, then every third index from 8.
inline bool is_sampled_index_huf_hash_string(uint32_t i) { return i <= 5 || (i - 5) % 3 == 0; }
