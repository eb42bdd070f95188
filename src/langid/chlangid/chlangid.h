// chlangid: the language and encoding identifier. A model bundles the
// word-list model, an 8-bit and a UTF-8 tokenizer, a character-map set, the
// CJK detection tables and three 256-byte tables (letters, blanks, byte map);
// a chlangid_context holds the options of identification calls and a
// chlangid_result their answers, read back by index.
//
// Model file (little-endian): optional integrity header (skipped when valid),
// u32 first word (not checked), u32 23984738, u32 object type 23984738, u32
// version (2-4; 1 is refused), u32 info word, the word-list model; version 4:
// u32 presence word (100000000 = absent) before the 8-bit tokenizer; versions
// 3 and 4: presence word and the UTF-8 tokenizer, then u32 map marker
// (29347938 = a character-map set follows) and the set; 256 letter bytes, 256
// blank bytes; version 4: presence word before the CJK tables (always present
// in 2 and 3); 256 byte-map bytes.
//
// The record is also the first 128 bytes of a model's mapped image: sixteen
// 64-bit words, an absent part 0.
//
// Two process-wide tables (script class per 16-bit unit, Chinese variant per
// unit) are built by init_tables_chlangid and by every load or mapping; they
// are freed when the last live model goes. Loads, mappings and releases must
// not run while identification calls do.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

struct language_id;
struct tokenizer_o;
struct chmap;
struct cjk_dtcinfo;
struct plmr;
struct hash_long;
struct d_string;
struct d_string_array;
struct float_array;

constexpr uint32_t CHLANGID_TYPE = 23984738;
constexpr uint32_t CHLANGID_ABSENT = 100000000;

struct chlangid {
  uint32_t ref_count;
  int32_t owner;             // -1 for a model rebuilt over a mapped image
  void* base;                // the image's address when it was written
  void* map_address;         // mapped models only: the mapping,
  uint64_t map_size;         //   its length
  plmr* region;              //   and the region holding the rebuilt records
  uint32_t info;             // kept from the file, not used
  uint32_t info_high;        // zero
  language_id* words;        // word-list model
  tokenizer_o* tokenizer8;   // or null
  tokenizer_o* tokenizer_utf8;  // or null
  chmap* charmaps;           // or null: no script analysis
  uint8_t* letters;          // 256 bytes
  uint8_t* blanks;           // 256 bytes
  void* zero1;
  cjk_dtcinfo* cjk;          // or null: no CJK detection
  void* zero2;
  uint8_t* byte_map;         // 256 bytes
};
static_assert(sizeof(chlangid) == 128);
static_assert(offsetof(chlangid, ref_count) == 0);
static_assert(offsetof(chlangid, owner) == 4);
static_assert(offsetof(chlangid, base) == 8);
static_assert(offsetof(chlangid, map_address) == 16);
static_assert(offsetof(chlangid, map_size) == 24);
static_assert(offsetof(chlangid, region) == 32);
static_assert(offsetof(chlangid, info) == 40);
static_assert(offsetof(chlangid, words) == 48);
static_assert(offsetof(chlangid, tokenizer8) == 56);
static_assert(offsetof(chlangid, tokenizer_utf8) == 64);
static_assert(offsetof(chlangid, charmaps) == 72);
static_assert(offsetof(chlangid, letters) == 80);
static_assert(offsetof(chlangid, blanks) == 88);
static_assert(offsetof(chlangid, zero1) == 96);
static_assert(offsetof(chlangid, cjk) == 104);
static_assert(offsetof(chlangid, zero2) == 112);
static_assert(offsetof(chlangid, byte_map) == 120);

// Options of identification calls.
struct chlangid_context {
  uint32_t ref_count;
  int32_t owner;
  float factor;           // the word-list scorer's factor, 1.0 at creation
  int32_t second;         // second-language switch, 0 at creation
  int32_t encoding;       // declared encoding kind; 85 (UTF-8) disables CJK detection
  hash_long* allowed;     // allowed language codes (value 1)
  int32_t restricted;     // 1 when allowed is in force
};
static_assert(sizeof(chlangid_context) == 40);
static_assert(offsetof(chlangid_context, factor) == 8);
static_assert(offsetof(chlangid_context, second) == 12);
static_assert(offsetof(chlangid_context, encoding) == 16);
static_assert(offsetof(chlangid_context, allowed) == 24);
static_assert(offsetof(chlangid_context, restricted) == 32);

// Answers of an identification call; overwritten entry by entry by the next.
struct chlangid_result {
  uint32_t ref_count;
  int32_t owner;
  uint32_t count;                 // 0, 1 or 2
  uint32_t status;                // 0-4
  d_string_array* encodings;      // entry i: encoding name of result i
  d_string_array* languages;      // entry i: language name of result i
  uint32_t candidate_count;
  d_string_array* candidate_languages;
  d_string_array* candidate_encodings;
  float_array* candidate_scores;
};
static_assert(sizeof(chlangid_result) == 64);
static_assert(offsetof(chlangid_result, count) == 8);
static_assert(offsetof(chlangid_result, status) == 12);
static_assert(offsetof(chlangid_result, encodings) == 16);
static_assert(offsetof(chlangid_result, languages) == 24);
static_assert(offsetof(chlangid_result, candidate_count) == 32);
static_assert(offsetof(chlangid_result, candidate_languages) == 40);
static_assert(offsetof(chlangid_result, candidate_encodings) == 48);
static_assert(offsetof(chlangid_result, candidate_scores) == 56);

// Status values.
enum : uint32_t {
  CHLANGID_VALID = 0,
  CHLANGID_NOTHING_RECOGNIZED = 1,
  CHLANGID_TOO_SHORT = 2,
  CHLANGID_TOO_LITTLE_RECOGNIZED = 3,
  CHLANGID_MIXED = 4,
};

// ---- process-wide tables

// Builds the two process-wide tables identification reads (the script class
// and the Chinese variant of each 16-bit unit) when they are absent; loading
// or mapping a model builds them too. Not locked: call it before concurrent
// identification. A table left absent for want of memory is not reported.
void init_tables_chlangid(void);
// The script class of unit (0 before init_tables_chlangid).
uint32_t script_class_chlangid(uint32_t unit);
// 1 simplified-only, 2 traditional-only, 0 otherwise (0 before init).
uint32_t chinese_variant_chlangid(uint32_t unit);
// Frees both tables (nothing while a model is live).
void free_tables_chlangid(void);
// Models loaded or mapped and not yet released.
uint32_t live_models_chlangid(void);

// ---- models

// Loads a model file; the model (count 0, owner 0), or null after "Corrupted
// file: %s.\n", "Unable to open %s\n", "Incorrect file type in %s\n" or the
// report of the model reader (an unknown version, a cut or corrupt body).
chlangid* load_chlangid(const char* path);
// Reads a model from its object type word on; null after "Incorrect file
// type\n" (wrong type, or a stream short of a word or table), "Using an old
// version of the data file.\n" (version 1), "Unknown version\n", or a part's
// own report.
chlangid* read_chlangid(FILE* stream);
// Nothing for another owner or a mapped model; lowers a count of 2 or more;
// else frees the tables and the parts and the record, and the process-wide
// tables when no other model is live.
void free_chlangid(chlangid* model, int32_t owner);

// ---- options

// New options: factor 1.0, no declared encoding, every language allowed, no
// second language; null when no memory.
chlangid_context* new_chlangid_context(void);
// Nothing for another owner; lowers a count of 2 or more; else frees the
// allowed-language set and the record.
void free_chlangid_context(chlangid_context* options, int32_t owner);
// Lets identification calls made with options name every language again: the
// allowed-language set is emptied and the restriction flag cleared. options
// must not be null.
void clear_languages_chlangid_context(chlangid_context* options);
// Sets the factor that scales the word-list model's identification thresholds
// for calls made with options (1.0 by default; larger asks for more evidence
// before a language is named). options must not be null.
void set_factor_chlangid_context(chlangid_context* options, float factor);
// Declares the encoding of the texts identified with options by its name (for
// example "UTF-8"), stored as the id lookup_kind_encoding gives it (0 for an
// unknown or null name, which declares none); a declared UTF-8 skips the CJK
// encoding detection. options must not be null.
void set_encoding_chlangid_context(chlangid_context* options, const char* name);
// Allows name's code and that of name + "-UTF8" (0 when unknown); "CHINESE"
// (any case) also 293 and 294. Sets the restriction flag.
void add_language_chlangid_context(chlangid_context* options, const char* name);
// With on non-zero, identification calls made with options also look for a
// second language in the text and give it as result 1 when found; 0 (the
// default) looks for one only. options must not be null.
void set_second_language_chlangid_context(chlangid_context* options, int32_t on);

// ---- results

// A new empty result record for identification calls to fill (count 0, no
// candidate), reused from call to call; count 0, owner key 0. Released with
// free_chlangid_result. Null when no memory.
chlangid_result* new_chlangid_result(void);
// Nothing for another owner; lowers a count of 2 or more; else frees the name
// lists, the scores and the record.
void free_chlangid_result(chlangid_result* result, int32_t owner);
// Candidate index's encoding and language names and its score; 1, or 0 when index is
// not less than the candidate count.
int32_t get_candidate_chlangid_result(d_string* encoding, d_string* language, float* score, uint32_t index,
                                      chlangid_result* result);
// Result index's encoding and language names; 1, or 0 when index is not less than the
// result count.
int32_t get_chlangid_result(d_string* encoding, d_string* language, uint32_t index, chlangid_result* result);
// How many candidates (encoding, language and score, read by index) the last
// identification into result listed: the languages it weighed when it named
// none, or the one declared encoding of a markup text; otherwise 0. result
// must not be null.
uint32_t get_candidate_count_chlangid_result(chlangid_result* result);
// How many results the last identification put into result: 0 (nothing
// named), 1, or 2 when a second language was asked for and found. result must
// not be null.
uint32_t get_count_chlangid_result(chlangid_result* result);
// Stores copies of the encoding and language names as result 0 of result and
// sets its result count to 1 (a second result is dropped); candidates stay.
// result must not be null.
void set_chlangid_result(chlangid_result* result, const char* encoding, const char* language);
// Replaces text with the status text of result's last identification ("valid
// language and character encoding", "nothing recognized", "text too short",
// "not enough text recognized" or "mixed language text") and returns the status
// 0 to 4 (an unknown one counts as 0). text and result must not be null.
uint32_t get_status_text_chlangid_result(d_string* text, chlangid_result* result);

// Writes the languages the identifier supports to stream, one line each of
// the form "ARABIC (CP1256, ISO8859-6, UTF-8)" (the language and the encodings
// it is found in), 58 lines in all. Nothing for a null stream.
void print_languages_chlangid(FILE* stream);

// ---- identification
//
// Each identification needs a model: without one (or without its result,
// options or text) it reports "No language identification model: load one
// with load_chlangid." (or "No %s to identify with.", code 0) and returns 0.

// Full identification of a NUL-terminated text; the result count. Texts that
// may be UTF-16 must end with two NUL bytes.
uint32_t identify_chlangid(chlangid_result* result, const char* text, chlangid_context* options, chlangid* model);
// Identifies the language and encoding of the first length bytes of text
// (100000000: up to its NUL) into result with options and model, and returns
// the result count (0 when nothing was named). A null model, result, text or
// options is reported (code 0) and gives 0, as does no memory for the copy.
uint32_t identify_n_chlangid(chlangid_result* result, const char* text, uint32_t length, chlangid_context* options,
                             chlangid* model);
// Identifies the language and encoding of the NUL-terminated text (HTML or
// XML markup) into result with options and model, an encoding declared in
// quotes after charset= or encoding= taken first; returns the result count. A
// null model, result, text or options is reported (code 0) and gives 0.
uint32_t identify_markup_chlangid(chlangid_result* result, const char* text, chlangid_context* options,
                                  chlangid* model);
// Identifies the encoding and language of the NUL-terminated text with model
// (a declared charset first, UTF-16 found by its zero bytes), factor scaling
// the thresholds, and writes their names into encoding and language; 1 when a
// language was named, else 0. A null model, encoding, language or text is
// reported (code 0) and gives 0. Every text goes through the UTF-16 check,
// which reads it two bytes at a time up to a zero unit: end the text with two
// NUL bytes (one more after the terminator), or the check may read one or two
// bytes past it.
int32_t identify_pair_chlangid(d_string* encoding, d_string* language, const char* text, chlangid* model,
                               float factor);
// One encoding and one language name for the first length bytes of text
// (100000000: NUL-terminated); 1 when a language was named.
int32_t identify_pair_n_chlangid(d_string* encoding, d_string* language, const char* text, uint32_t length,
                                 chlangid* model, float factor);
// The language code of a UTF-8 text's script, or 0 (0 also without a character-map set).
int32_t score_scripts_chlangid(const char* text, const chlangid* model);
// "UTF-8", "CP1252", "Latin1" or "ASCII" by the high bytes of text.
const char* guess_latin_encoding_chlangid(const char* text);

// ---- mapped images

// Writes model's image to path; the image's bytes in *size when given. 0, or
// the reporter's value after "%s: cannot open file for writing\n" or "Not
// implemented\n" (a part without an image form).
int32_t create_mmapfile_chlangid(chlangid* model, const char* path, uint64_t* size);
// Writes model's image to an open stream; the image's bytes in *size when given.
// 0, or 1 when the image cannot be made ("Not implemented\n" for a part without
// an image form) or is not all written.
int32_t write_mmap_chlangid(chlangid* model, FILE* stream, uint64_t* size);
// Maps an image file read-only and rebuilds the model over it (owner -1, its
// records in a region of its own). Null after "%s: cannot open file\n",
// "mmap() load error\n" or "Incorrect file type\n" for a part outside the file.
chlangid* get_mmap_chlangid_with_plmr(const char* path);
// Releases a model that mapping a model file gave: unmaps the file, frees the
// region holding the rebuilt record and parts, and frees the process-wide
// tables when no model is left. Anything else is refused with "Not a valid
// mmap()'ed object\n" (code 0). Nothing for null.
void free_mmap_chlangid(chlangid* model);
// A model over an image of size bytes at image, every part checked against
// it; its records from region. Null as get_mmap_chlangid_with_plmr.
chlangid* rebuild_image_chlangid(const void* image, uint64_t size, plmr* region);
