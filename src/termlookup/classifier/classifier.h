// classifier: the term classifier. A container of alternative stores (an
// automaton, a compound hash, a Huffman-coded string hash, a match hash for
// multi-part terms) and the parameters of its information codec, mapping terms
// to a class id, (class id, percentage) pairs or an information string.
//
// Stored form (u32): 20398493, version (6 written, 1-6 read); version 1: the
// automaton (type code and body); versions 2-6: optional parts each behind a
// marker word (the part's tag; 100000000 when absent): 6: match hash 398373;
// 3-6: string hash 20984393; 2-6: automaton 543, compound hash 309384; 4-6:
// percent information 309482093; 5-6: string information 8887343. A classifier
// file is 106, 20398493 and then that form.
//
// The string hash (the match hash's when there is one) carries the codec of
// the string information (else of the percent information); the reader and
// the information-file build attach it.
//
// Flat image: the 96-byte record (image base = the block's address), then on
// multiples of 8 the match hash, string hash, compound hash, automaton,
// percent and string information images. A rebuild makes its own codec record
// (in the region, else the heap) over the rebuilt information record.
//
// Matching never writes into the caller's text.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include "base/stream/stream.h"

struct hash_match_memo;
struct hash_match;
struct huf_hash_string;
struct hash_compounds;
struct fsobject;
struct info_data_for_percent_cl;
struct info_data_for_string;
struct info_codec;
struct int_array;
struct d_string;
struct plmr;
struct scratch_pool;

constexpr uint32_t CLASSIFIER_TAG = 20398493;
constexpr uint32_t CLASSIFIER_VERSION = 6;
constexpr uint32_t CLASSIFIER_FILE_WORD = 106;
constexpr uint32_t CLASSIFIER_AUTOMATON_MARK = 543;

struct classifier {
  uint32_t refcount;
  int32_t owner;       // -1 for a record rebuilt from an image
  void* image_base;    // in an image: the address it was built at
  void* mapping;       // start of the mapped file (get_mmap_classifier_with_plmr)
  uint64_t mapping_size;
  plmr* region;        // holds the rebuilt records of a mapped classifier
  hash_match* match;
  huf_hash_string* strings;
  hash_compounds* compounds;
  fsobject* automaton;
  info_data_for_percent_cl* percent_info;
  info_data_for_string* string_info;
  info_codec* codec;
};
static_assert(sizeof(classifier) == 96);
static_assert(offsetof(classifier, image_base) == 8);
static_assert(offsetof(classifier, mapping) == 16);
static_assert(offsetof(classifier, mapping_size) == 24);
static_assert(offsetof(classifier, region) == 32);
static_assert(offsetof(classifier, match) == 40);
static_assert(offsetof(classifier, strings) == 48);
static_assert(offsetof(classifier, compounds) == 56);
static_assert(offsetof(classifier, automaton) == 64);
static_assert(offsetof(classifier, percent_info) == 72);
static_assert(offsetof(classifier, string_info) == 80);
static_assert(offsetof(classifier, codec) == 88);

// Collects the information positions of the matching operations.
struct match_offsets {
  uint32_t refcount;
  uint32_t owner;
  int_array* positions;  // created with 100 entries
};
static_assert(sizeof(match_offsets) == 16);

// ---- records

classifier* new_classifier(void);
// A new empty match-offsets holder (room for 100 positions, reference count 0, owner key
// 0); release it with free_match_offsets_classifier. Null when no memory.
match_offsets* new_match_offsets_classifier(void);
// Drops one reference to the match-offsets holder on behalf of owner: nothing
// for a null holder or an owner other than its owner key; with more than one
// reference the count drops by one; else the holder and its positions are
// freed.
void free_match_offsets_classifier(match_offsets* holder, int32_t owner);

// ---- stored form and files

// Null after "incorrect file type (%u)\n", "Unknown file version.\n" or a part's report.
classifier* read_classifier(FILE* stream);
void write_classifier(FILE* stream, classifier* c);
// Reads the classifier file at path, in the form save_classifier writes (a 32-bit
// word, the type word 20398493, then the stored form). Returns the new
// classifier, which the caller releases with release_classifier(c, 0), or null
// after a report (code 0): "Cannot open %s.\n" when the file does not open,
// "Unknown file type in %s.\n" for another type word, or the reader's own
// report for a damaged body.
classifier* load_classifier(const char* path);
// Writes 106, 20398493 and the stored form to path ("wb"); 0 when it cannot be
// opened, else the result of closing the stream.
int32_t save_classifier(const char* path, classifier* c);
// Owner -1 on a rebuilt classifier: a mapped one is unmapped and its region
// freed; a heap rebuild frees what it copied. Otherwise the owner-key rule;
// the last reference releases every part.
void release_classifier(classifier* c, int32_t owner);

// ---- building

// A classifier from a file of 'term,information' lines: a string codec over
// the information bytes, then a match hash (use_match_hash set) or a sampled
// string hash. Reference count 0, its codec attached. Null after "Unable to
// open %s." or a build failure.
classifier* scan_info_in_filename_for_string(const char* path, char ignored, char separator,
                                             uint32_t use_match_hash);

// ---- lookups

// Looks the whole term (a NUL-terminated text, compared byte for byte) up in
// classifier c: 1 with out replaced by the term's information string, or 0
// with out unchanged when the term is unknown, c has no string information,
// or term or c is null. The third argument is not used and may be null; out
// must not be null when the term is known.
uint32_t get_info_string_classifier(d_string* out, const char* term, void* ignored, classifier* c);
// Nonzero when the classifier knows the term (its words joined by separator);
// the information is decoded into a string taken from pool (a temporary one
// when pool is null).
uint32_t has_term_classifier(const char* term, char separator, classifier* c, scratch_pool* pool);
// The same for length bytes of term.
uint32_t get_info_string_n_classifier(d_string* out, const char* term, uint32_t length, classifier* c);
// Phrase matching through the match hash: token pairs and byte offsets per
// match, out gets each match's information string ended by byte 0. Returns
// the matches (0 without string information; a warning without match hash).
uint32_t match_info_strings_classifier(int_array* token_pairs, int_array* offsets, d_string* out, const char* text,
                                       char separator, classifier* c, uint32_t mode, uint32_t single_part,
                                       match_offsets* holder);
// The same over length bytes of text.
uint32_t match_info_strings_n_classifier(int_array* token_pairs, int_array* offsets, d_string* out, const char* text,
                                         uint32_t length, char separator, classifier* c, uint32_t mode,
                                         uint32_t single_part, match_offsets* holder);
// The same, with the span lookups and information strings kept in memo from
// text to text for this classifier (its caller checks the memo's epochs).
uint32_t match_info_strings_memo_classifier(int_array* token_pairs, int_array* offsets, d_string* out,
                                            const char* text, uint32_t length, char separator, classifier* c,
                                            uint32_t mode, uint32_t single_part, match_offsets* holder,
                                            hash_match_memo* memo);
// 1 when a prefix of path is a known multi-part term: prefix gets the path
// cut after the match, information its string.
uint32_t match_path_prefix_classifier(d_string* prefix, d_string* information, const char* path, classifier* c,
                                      match_offsets* holder);
// Class id of the term, 0 when absent: string hash value + 1, else compound
// value, else the automaton's terminal value.
uint32_t get_class_classifier(const char* term, char separator, classifier* c);
// The term's (class id, percentage) pairs copied into out (two u32 each);
// returns their number, 0 without percent information or when absent.
uint32_t get_percent_info_classifier(uint32_t* out, void* ignored1, const char* term, void* ignored2, classifier* c,
                                     match_offsets* holder);

// ---- images

uint64_t get_serialized_size_classifier(classifier* c);
uint64_t serialize_classifier(void* image, classifier* c);
classifier* offset_pointers_classifier_with_plmr(classifier* image, uint64_t delta, int32_t direction, plmr* region);
// The same checking every relocated pointer against range; null after
// "Incorrect file type." when one falls outside.
classifier* offset_pointers_in_range_classifier(const classifier* image, image_move move, plmr* region,
                                                image_range range);
// Writes the flat image to stream; its size into *size when given. 1, or 0 when no memory.
int32_t write_mmap_classifier(classifier* c, FILE* stream, uint64_t* size);
// Writes the classifier's flat memory image to a new file at path (replacing
// one that exists), the form get_mmap_classifier_with_plmr maps; stores the
// image's size into *size when size is not null. 1 on success; 0 after
// "%s: cannot open file for writing\n" when the file cannot be created, and 0
// with no report of its own when there is no memory for the image or the file
// cannot be written or closed.
int32_t create_mmapfile_classifier(classifier* c, const char* path, uint64_t* size);
// Maps an image file read-only and rebuilds its records in a region; null
// after "%s: cannot open file\n", "mmap() load error\n" or a rebuild failure.
classifier* get_mmap_classifier_with_plmr(const char* path);
