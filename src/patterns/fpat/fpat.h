// fpat: the compiled pattern dictionary, its value table, the match buffers
// and the match cursor.
//
// A dictionary finds every occurrence of any of its patterns in a text. It has
// one of three shapes:
//   failure-link (transducer_mode 0): fso is an Aho-Corasick goto graph over
//     bytes, fail the failure target of each of its states, rev_fso a
//     deterministic automaton of the reversed patterns whose final states (or,
//     for a tr_d143, whose weight sums) give the pattern values;
//   transducer (transducer_mode 1): fso alone, a tr_d143 of whole patterns
//     whose weights along a pattern add up to its value;
//   container (nb_subdics > 0): complete sub-dictionaries matched in turn; the
//     container's own automata are then not consulted.
//
// Ownership: a dictionary holds one reference on each sub-object. Release
// (free_fpat) does nothing for another owner key, drops the count while it is
// 2 or more, and below that releases every part with the same key. A
// dictionary rebuilt over an image carries owner key -1 and goes only with
// free_mmap_fpat.
//
// Stored body: u32 23984738, u32 version (1-10, chosen by the compatibility
// date), then the layout of that version. File: u32 1, then the body.
// Value table body: u32 7763782, u32 version (1-3), then its layout.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include "base/stream/stream.h"

struct fsobject;
struct int_array;
struct alph_o;
struct case_semantic;
struct tokenizer_o;
struct static_int_lists;
struct bit_vector;
struct hf_ascii;
struct d_string;
struct plmr;

constexpr uint32_t FPAT_TAG = 23984738;
constexpr uint32_t FPAT_VALUES_TAG = 7763782;
constexpr uint32_t FPAT_CASE_MARK = 230983;
constexpr uint32_t FPAT_TOKENIZER_MARK = 8872393;
constexpr uint32_t FPAT_NEWEST_VERSION = 10;

// Value table of a dictionary: the number and the information string of each
// pattern value. 80 bytes; the image carries it as laid out here.
struct fpat_values {
  uint32_t ref_count;
  int32_t owner;
  uint32_t nb_numbers;
  uint32_t* numbers;       // number of each pattern value
  uint32_t nb_infos;
  uint32_t* info_offsets;  // byte offset into info_text, or bit offset into info_bits when compressed
  uint32_t compressed;     // 1: info_bits coded with info_code, each string ended by the code of '\n'
  bit_vector* info_bits;
  hf_ascii* info_code;
  uint32_t info_size;
  char* info_text;         // NUL-terminated strings one after the other
};
static_assert(sizeof(fpat_values) == 80);
static_assert(offsetof(fpat_values, numbers) == 16);
static_assert(offsetof(fpat_values, info_offsets) == 32);
static_assert(offsetof(fpat_values, info_bits) == 48);
static_assert(offsetof(fpat_values, info_code) == 56);
static_assert(offsetof(fpat_values, info_text) == 72);

struct fpat {
  uint32_t ref_count;
  int32_t owner;            // -1 for a dictionary rebuilt over an image
  const void* image_base;   // in an image: its address when written
  void* mapping;            // mapped file of a dictionary rebuilt by get_mmap_fpat_with_plmr
  uint64_t mapping_size;
  plmr* region;             // region of the rebuilt records
  fsobject* fso;            // goto graph, or the pattern transducer; state 0 starts
  uint32_t transducer_mode;
  uint32_t nb_fail;         // entries of fail (states of fso)
  int_array* fail;          // failure target of each state of fso
  fsobject* rev_fso;        // reversed patterns; state type (or weight sum) = value
  // Gram tables: stored, copied, imaged and released with the dictionary.
  fsobject* gram_fso;
  alph_o* gram_alph;
  uint32_t nb_event_starts;
  uint32_t* event_starts;
  uint32_t nb_events;
  uint32_t* events;
  uint32_t nb_event_ids;
  uint8_t* closes;
  uint8_t* opens;
  uint32_t* event_values;
  uint32_t event_separator;
  uint32_t nb_gram_extra;
  uint32_t* gram_extra1;
  uint32_t* gram_extra2;
  uint32_t* gram_extra3;
  uint32_t gram_text_size;
  uint8_t* gram_text;       // allocated gram_text_size + 10 bytes
  struct case_semantic* case_semantic;
  tokenizer_o* tokenizer;
  uint8_t token_delimiter;  // written before each token of a token string; 0 means '/'
  fpat_values* values;
  uint32_t lowercase;
  uint32_t has_separators;
  uint8_t* separators;      // 256 entries; nonzero: the byte is a token of its own
  uint32_t nb_subdics;
  fpat** subdics;           // each holds one reference
  static_int_lists* value_lists;
  uint32_t nb_value_lists;  // nonzero exactly when value_lists is set
};
static_assert(sizeof(fpat) == 280);
static_assert(offsetof(fpat, fso) == 40);
static_assert(offsetof(fpat, transducer_mode) == 48);
static_assert(offsetof(fpat, nb_fail) == 52);
static_assert(offsetof(fpat, fail) == 56);
static_assert(offsetof(fpat, rev_fso) == 64);
static_assert(offsetof(fpat, gram_fso) == 72);
static_assert(offsetof(fpat, case_semantic) == 200);
static_assert(offsetof(fpat, tokenizer) == 208);
static_assert(offsetof(fpat, token_delimiter) == 216);
static_assert(offsetof(fpat, values) == 224);
static_assert(offsetof(fpat, subdics) == 256);
static_assert(offsetof(fpat, value_lists) == 264);
static_assert(offsetof(fpat, nb_value_lists) == 272);

// One caller's reusable buffers of token-level matching.
struct fpat_match_buffers {
  uint32_t ref_count;
  int32_t owner;
  d_string* token_text;     // the token string
  int_array* token_of_byte; // token number of each byte of the token string
  int_array* token_offsets; // start and end byte of each token in the caller's text
  int_array* byte_matches;  // byte positions found in the token string
};
static_assert(sizeof(fpat_match_buffers) == 40);

// Position cursor of the tagging front-ends.
struct fpat_match_cursor {
  uint32_t start;
  uint32_t end;
  uint32_t word;  // set by the host
};
static_assert(sizeof(fpat_match_cursor) == 12);

// Match types of match_by_type_fpat.
enum : uint32_t {
  FPAT_MATCH_ALL = 0,
  FPAT_MATCH_LONGEST = 1,
  FPAT_MATCH_END_RULE = 2,
  FPAT_MATCH_LONGEST_NO_OVERLAP = 3,
};

// ---- records and release

// A new record, every member zero; null when no memory.
fpat* new_fpat(void);
// Gives back one reference to the pattern dictionary d under owner: nothing happens when
// owner is not d's owner key (0 for a dictionary built or loaded by the caller); with a
// count of 2 or more the count drops by 1; otherwise d and everything it owns (automata,
// tables, tokenizer, sub-dictionaries) are freed. A mapped dictionary is left to
// free_mmap_fpat. Nothing for null.
void free_fpat(fpat* d, int32_t owner);
// A new value table, all zero but compressed = 1; null when no memory.
fpat_values* new_fpat_values(void);
// Same rule as free_fpat; nothing for null.
void free_fpat_values(fpat_values* v, int32_t owner);

// ---- stored form

// One body; null after "Incorrect file type\n" / "Unknown version\n" (code 0)
// or a sub-object reader's report. Nothing is kept from a failed read.
fpat* read_fpat(FILE* stream);
// Loads the pattern dictionary stored in the file at path (the form save_fpat writes). Returns
// a new dictionary with owner key 0 that the caller frees with free_fpat, or null after
// the report "Unable to open %s.\n", "Incorrect file type in %s.\n", "Unknown version\n"
// or that of a damaged part (code 0); nothing is kept from a failed load.
fpat* load_fpat(const char* path);
// Writes the body of the pattern dictionary d (no file header) to an open stream, in the
// layout the process-wide compatibility date selects; the stream stays open. Nothing is
// returned: a write failure shows only on the stream.
void write_fpat(FILE* stream, fpat* d);
// As write_fpat, but in versions 9 and 10 the dictionary's own tokenizer is written as absent.
void write_fpat_compact(FILE* stream, fpat* d);
// Writes d as a whole dictionary file to an open stream: the header words 1 and 23984738,
// then the body in the layout the compatibility date selects, the form load_fpat reads. The
// stream stays open; a write failure shows only on the stream.
void write_file_fpat(FILE* stream, fpat* d);
// Creates path and writes the file; 1, or 0 when it cannot be created or closed.
int32_t save_fpat(const char* path, fpat* d);
// The body version the current compatibility date selects.
uint32_t write_version_fpat(void);

// Value table body; null after "Incorrect file type." / "Unknown version" (code 0).
fpat_values* read_fpat_values(FILE* stream);
void write_fpat_values(FILE* stream, fpat_values* v);
// Codes a plain table's strings (a code of their bytes plus one newline per
// string, stored in info_code); 1, or 0 (table unchanged) when no memory.
int32_t compress_fpat_values(fpat_values* v);
// n little-endian u32 read into a new heap array, after checking that the stream
// holds them; null on a short stream or no memory.
uint32_t* read_u32_array_fpat(FILE* stream, uint32_t n);
// One more than the largest number that can name a state of fso: the state
// count, or for a direct-index automaton (whose states are named by their
// base) the last base + 1.
uint32_t state_bound_fpat(fsobject* fso);
// True when state can be walked from in fso without leaving its tables.
bool valid_state_fpat(fsobject* fso, uint32_t state);
// Number of value, or 100000000 when not below nb_numbers.
uint32_t get_number_fpat_values(uint32_t value, fpat_values* v);
// Copies value's information string into out; 1, or 0 when there is none.
int32_t get_info_fpat_values(d_string* out, uint32_t value, fpat_values* v);

// ---- inspection

// The tokenizer of the pattern dictionary d itself (its sub-dictionaries are not looked
// at), or null when it has none or d is null. d keeps the tokenizer: the caller takes no
// reference.
tokenizer_o* get_tokenizer_fpat(fpat* d);
// 1 when the pattern dictionary d or one of its sub-dictionaries has a tokenizer (token
// matching is possible), 0 otherwise or for a null d.
uint32_t has_tokenizer_fpat(fpat* d);
// The lower-case flag of the pattern dictionary d: non-zero when d, or one of its
// sub-dictionaries, was built from lower-cased keys (match its lower-cased text); 0 for null.
uint32_t get_lowercase_fpat(fpat* d);
// 1 when the values of the pattern dictionary d, or of one of its sub-dictionaries, carry
// information strings (readable with get_info_fpat); 0 otherwise or for a null d.
uint32_t has_infos_fpat(fpat* d);
// 1 when the values of the pattern dictionary d, or of one of its sub-dictionaries, carry
// numbers (readable with get_number_fpat); 0 otherwise or for a null d.
uint32_t has_numbers_fpat(fpat* d);
// The number stored for match value value in the value table of the pattern dictionary d,
// else of its first sub-dictionary whose table holds numbers; 100000000 when no table
// holds numbers, value is at or past the table's size, or d is null.
uint32_t get_number_fpat(uint32_t value, fpat* d);
// Copies the information string of a match value into out (replacing its text), taken
// from d's own value table when it has strings, else from the first sub-dictionary whose
// table has them. Returns 1 when a string was copied, 0 when none exists for value or
// d is null.
int32_t get_info_fpat(d_string* out, uint32_t value, fpat* d);

// ---- matching (appends after start_count; returns the new total)

// Byte matching of one dictionary (sub-dictionaries not looked at). byte_limit
// 100000000 means none. Positions are inclusive (start, end) pairs.
uint32_t match_by_type_fpat(int_array* positions, void* ignored, int_array* values, const char* text,
                            uint32_t byte_limit, fpat* d, uint32_t match_type, uint32_t start_count);
// Finds the patterns of d (each sub-dictionary in turn for a container) in the bytes of
// text. Each match is stored from index 0 as an inclusive (start, end) byte pair in
// positions and its value in values (values may be null); match_type is one of
// FPAT_MATCH_ALL, _LONGEST, _END_RULE, _LONGEST_NO_OVERLAP (another is reported
// "Unknown match_type" and taken as all). Returns the number of matches; 0 for a null
// d, text or positions. ignored may be null.
uint32_t match_fpat(int_array* positions, void* ignored, int_array* values, const char* text, fpat* d,
                    uint32_t match_type);
// Finds the patterns of d in text with its ASCII letters A-Z lower-cased first (a
// temporary copy; text is not changed), for dictionaries built from lower-cased keys.
// Matches go from index 0 into positions as inclusive (start, end) byte pairs and into
// values (may be null); returns their number, 0 for null text or no memory.
uint32_t match_lower_fpat(int_array* positions, void* ignored, int_array* values, const char* text, fpat* d,
                          uint32_t match_type);
// Finds the patterns of d (each sub-dictionary in turn) over the tokens its tokenizer cuts
// from text. Each match is stored from index 0 as a (first, last) token pair in spans, a
// (start, end) byte pair in offsets and its value in values (may be null); buffers are
// work buffers from new_match_buffers_fpat. Returns the number of matches; 0 when an
// argument other than values is null or no dictionary has a tokenizer.
uint32_t match_tokens_fpat(int_array* spans, int_array* offsets, void* ignored, int_array* values, const char* text,
                           uint32_t match_type, fpat* d, fpat_match_buffers* buffers);
// Token-level matching of d over text with its ASCII letters A-Z lower-cased first (a
// temporary copy), for dictionaries of lower-cased keys: (first, last) token pairs into
// spans, (start, end) byte pairs into offsets, values into values (may be null), with the
// work buffers from new_match_buffers_fpat. Returns the match count; 0 on null text.
uint32_t match_tokens_lower_fpat(int_array* spans, int_array* offsets, void* ignored, int_array* values,
                                 const char* text, uint32_t match_type, fpat* d, fpat_match_buffers* buffers);
// Looks up each single word of text in a transducer dictionary d (or its sub-dictionaries)
// whose tokenizer is a character-set one; other dictionaries find nothing. Each word found
// is stored from index 0 as a (token, token) pair in spans, a (start, end) byte pair in
// offsets and its value in values (may be null); the ignored arguments may be null.
// Returns the number found; 0 for a null d, text, spans or offsets.
uint32_t match_words_fpat(int_array* spans, int_array* offsets, void* ignored, int_array* values, const char* text,
                          void* ignored2, fpat* d, void* ignored3);
// Looks up the single words of text, with its ASCII letters A-Z lower-cased first (a
// temporary copy), in a transducer dictionary d with a character-set tokenizer: (token,
// token) pairs into spans, (start, end) byte pairs into offsets, values into values (may
// be null). Returns the number found; 0 for null text or no memory.
uint32_t match_words_lower_fpat(int_array* spans, int_array* offsets, void* ignored, int_array* values,
                                const char* text, void* ignored2, fpat* d, void* ignored3);
// Converts count byte matches found in a token string into token spans and byte
// offsets (two entries per match each); returns count.
uint32_t matches_to_positions_fpat(int_array* spans, int_array* offsets, uint32_t count, const char* token_text,
                                   uint8_t delimiter, const int_array* byte_positions, const int_array* token_of_byte,
                                   const int_array* token_offsets);
// Matches over every path of input; positions are pairs of input states.
uint32_t match_fso_fpat(int_array* positions, void* ignored, fsobject* input, fpat* d, void* ignored2);
// Builds the token string of text in buffers (dictionary's tokenizer, delimiter
// and separators); returns its length, 100000000 without a tokenizer.
uint32_t token_string_fpat(fpat_match_buffers* b, const char* text, fpat* d);

// New work buffers for the token-level pattern matchers (token text, byte-to-token map,
// offsets and matches), owner key 0; one set serves one thread at a time. Give them back
// with free_match_buffers_fpat. Null when no memory.
fpat_match_buffers* new_match_buffers_fpat(void);
// Gives back the matching work buffers b under owner: nothing when owner is not b's owner
// key (0 for buffers from new_match_buffers_fpat), a count drop when b is shared by two or
// more holders, else b and its arrays are freed. Nothing for null.
void free_match_buffers_fpat(fpat_match_buffers* b, int32_t owner);
// A new matching cursor for the pattern dictionary matchers, every member 0 (word flag 0);
// free it with free_mem. Null when no memory.
fpat_match_cursor* new_match_cursor_fpat(void);
// Stores value in the word member of the matching cursor c, a flag kept for the host (the
// matchers do not read it); does nothing for a null cursor.
void set_word_match_cursor_fpat(fpat_match_cursor* c, uint32_t value);

// ---- memory image

uint64_t get_serialized_size_fpat(fpat* d);
// Writes the image into a zeroed block; returns the bytes used.
uint64_t serialize_fpat(void* block, fpat* d);
// Creates (or truncates) the file at path and writes the memory image of the pattern
// dictionary d into it, the form get_mmap_fpat_with_plmr maps; its byte size goes to *size
// when size is not null. Returns 0 on success; 1 after "%s: cannot open file for
// writing\n" (the path), after "Not implemented\n" for a part without an image form, or
// when a write or the close fails (not reported).
int32_t create_mmapfile_fpat(fpat* d, const char* path, uint64_t* size);
// Writes the memory image of the pattern dictionary d (the form get_mmap_fpat_with_plmr maps)
// to a stream the caller opened and closes; its byte size goes to *size when size is not
// null. Returns 0 on success, 1 on failure (a part without an image form is reported
// "Not implemented\n"; a failed write shows in the return only).
int32_t write_mmap_fpat(fpat* d, FILE* stream, uint64_t* size);
// Maps path read-only and rebuilds the dictionary over it, checking every
// pointer against the mapping; null after "%s: cannot open file\n",
// "mmap() load error\n" or "Incorrect file type\n".
fpat* get_mmap_fpat_with_plmr(const char* path);
// Rebuilds a pattern dictionary over its memory image already loaded at image (an image
// written by create_mmapfile_fpat or write_mmap_fpat), moving every stored pointer by the
// distance between image and the address recorded in it; new records come from region. The
// image is not checked: pass only an intact image. The result lives in the image and
// region. Null for a null image.
fpat* rebuild_image_fpat_with_plmr(void* image, plmr* region);
// Rebuilds over an image record, every pointer moved by distance; unchecked.
fpat* offset_pointers_fpat_with_plmr(fpat* image, uint64_t distance, int32_t direction, plmr* region);
// The same checking every part against range; null after "Incorrect file type\n".
fpat* offset_pointers_in_range_fpat(const fpat* image, image_move move, plmr* region, image_range range);
// Frees a pattern dictionary made by get_mmap_fpat_with_plmr: unmaps its file and frees
// the region holding its records; d must not be used afterwards. Another dictionary is
// reported "Not a valid mmap()'ed object\n"; nothing for null.
void free_mmap_fpat(fpat* d);

// ---- value tables from entry files (keys looked up in a tr_d143 of the patterns)

fpat_values* build_info_values_fpat(const char* path, fsobject* keys, uint32_t reverse, uint32_t compressed);
fpat_values* build_info_lower_values_fpat(const char* path, fsobject* keys, uint32_t reverse, uint32_t compressed);
fpat_values* build_num_values_fpat(const char* path, fsobject* keys, uint32_t reverse);
fpat_values* build_num_escaped_values_fpat(const char* path, fsobject* keys, uint32_t reverse, uint32_t lower,
                                           uint32_t escaped);
