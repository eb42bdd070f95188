// The categorizer: categories (id, name, one rule each) over a compiled rule
// set, with the weights, thresholds, hidden flags, metadata and language data
// that turn rule matches into scored categories; its stored form, release,
// image rebuild and the bundle file.
//
// Shared: reference count then owner key. A copy rebuilt over a mapped image
// has owner key -1 and goes with its region.
//
// Stored form (u32 little-endian): 34389, layout 1 or 3-19, then the items of
// the layout. The writers pick the layout from the compatibility date: 19 for
// 0 or from 20150330, 18 from 20080125, 17 from 20070322, 16 from 20070131,
// 15 from 20061018, 14 from 20061011, 13 from 20060224, 12 from 20060104, 11
// from 20051220, 10 from 20050510, 9 from 20040909, 8 after 20030923, else 7.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include "base/stream/stream.h"

struct case_mapping;
struct clmatcher;
struct concepts;
struct concepts_image_nest;
struct d_strings;
struct float_array;
struct fpat;
struct mcatrules;
struct plmr;
struct static_d_strings;
struct static_hash_string;
struct static_int_lists;
struct uni_punc_mapping;

constexpr uint32_t MCATOBJ_TAG = 34389;
constexpr uint32_t MCATOBJ_NEWEST_LAYOUT = 19;
constexpr uint32_t MCATOBJ_THESAURUS_TAG = 6723653;
constexpr uint32_t MCATOBJ_BUNDLE_TAG = 34045675;
// Metadata columns, in result order.
constexpr uint32_t MCATOBJ_METADATA_COLUMNS = 8;

struct mcatobj_thesaurus {
  int32_t refcount;
  int32_t owner;
  fpat* patterns;
  static_int_lists* lists;
};
static_assert(sizeof(mcatobj_thesaurus) == 24);
static_assert(offsetof(mcatobj_thesaurus, patterns) == 8);
static_assert(offsetof(mcatobj_thesaurus, lists) == 16);

// n categories, m rules.
struct mcatobj {
  int32_t refcount;
  int32_t owner;
  uint32_t category_count;              // n
  uint32_t pad0;
  int32_t* ids;                         // n
  uint32_t* name_offsets;               // n, into names
  uint32_t name_block_size;
  uint32_t pad1;
  char* names;                          // NUL-terminated names
  static_hash_string* name_index;       // name -> category index
  uint32_t rule_text_flag;
  uint32_t pad2;
  d_strings* rule_texts;                // per category: normalized text of its last line
  d_strings* rule_quotes;               // per category: that line's quoted texts joined by ","
  uint8_t* rule_flags;                  // m, optional: 1 for a category with a query
  d_strings* rule_flag_strings;         // query text per category; present with rule_flags
  uint32_t rule_count;                  // m
  uint32_t pad3;
  uint32_t* rule_map;                   // m: category index of each rule
  mcatrules* rules;                     // one reference
  mcatobj_thesaurus* thesaurus;         // optional
  case_mapping* cases;                  // optional
  uint32_t weights_flag;
  float base_factor;                    // stored as its whole part
  float_array* prior_weights;           // per category index
  float_array* score_multipliers;       // per category index
  uint32_t thresholds_flag;
  float default_threshold;
  float_array* category_thresholds;     // per category index; 0: the defaults apply
  uni_punc_mapping* punctuation;        // optional
  static_d_strings* description;        // optional tables by category index
  static_hash_string* term_weights;     // lower-cased matched text -> weight, optional
  static_d_strings* metadata[6];        // UniqueCategoryID, Comments, RelatedLinks, Author,
                                        // CreationDate, ModificationDate
  static_d_strings* rule_status;
  uint32_t* category_flags;             // m, optional: 1 for a threshold category
  uint32_t* hidden_flags;               // m, optional: nonzero keeps a category out of results
  uint32_t encoding;                    // encoding kind id, 0 unset
  uint32_t opening_length;
  char* opening;                        // anchors a term at the start, or null
  uint32_t closing_length;
  uint32_t pad4;
  char* closing;                        // anchors a term at the end, or null
};
static_assert(sizeof(mcatobj) == 304);
static_assert(offsetof(mcatobj, category_count) == 8);
static_assert(offsetof(mcatobj, ids) == 16);
static_assert(offsetof(mcatobj, name_offsets) == 24);
static_assert(offsetof(mcatobj, name_block_size) == 32);
static_assert(offsetof(mcatobj, names) == 40);
static_assert(offsetof(mcatobj, name_index) == 48);
static_assert(offsetof(mcatobj, rule_text_flag) == 56);
static_assert(offsetof(mcatobj, rule_texts) == 64);
static_assert(offsetof(mcatobj, rule_flags) == 80);
static_assert(offsetof(mcatobj, rule_count) == 96);
static_assert(offsetof(mcatobj, rule_map) == 104);
static_assert(offsetof(mcatobj, rules) == 112);
static_assert(offsetof(mcatobj, thesaurus) == 120);
static_assert(offsetof(mcatobj, cases) == 128);
static_assert(offsetof(mcatobj, weights_flag) == 136);
static_assert(offsetof(mcatobj, base_factor) == 140);
static_assert(offsetof(mcatobj, prior_weights) == 144);
static_assert(offsetof(mcatobj, thresholds_flag) == 160);
static_assert(offsetof(mcatobj, category_thresholds) == 168);
static_assert(offsetof(mcatobj, punctuation) == 176);
static_assert(offsetof(mcatobj, description) == 184);
static_assert(offsetof(mcatobj, term_weights) == 192);
static_assert(offsetof(mcatobj, metadata) == 200);
static_assert(offsetof(mcatobj, rule_status) == 248);
static_assert(offsetof(mcatobj, category_flags) == 256);
static_assert(offsetof(mcatobj, hidden_flags) == 264);
static_assert(offsetof(mcatobj, encoding) == 272);
static_assert(offsetof(mcatobj, opening) == 280);
static_assert(offsetof(mcatobj, closing_length) == 288);
static_assert(offsetof(mcatobj, closing) == 296);

struct mcatobj_bundle {
  int32_t refcount;
  int32_t owner;
  mcatobj* categorizer;
  static_hash_string* keys;
  static_d_strings* values;             // optional
  clmatcher* classes;                   // optional
  static_d_strings* second;             // optional
};
static_assert(sizeof(mcatobj_bundle) == 48);
static_assert(offsetof(mcatobj_bundle, categorizer) == 8);
static_assert(offsetof(mcatobj_bundle, keys) == 16);
static_assert(offsetof(mcatobj_bundle, values) == 24);
static_assert(offsetof(mcatobj_bundle, classes) == 32);
static_assert(offsetof(mcatobj_bundle, second) == 40);

// ---- record

// A new empty categorizer: no rules, names or thesaurus, reference count 0; release it
// with free_mcatobj. Null when no memory.
mcatobj* new_mcatobj(void);
// Releases a categorizer: nothing for null or another owner key; at a count
// less than 2 releases the name index, rule set and thesaurus with owner, the
// rest with 0, and frees it; else lowers the count.
void free_mcatobj(mcatobj* m, int32_t owner);
// Takes one more reference to a reference-counted record (a categorizer, or any record
// whose first 32-bit word is its reference count) by adding one to that count; each
// reference is released by the record's own release operation. Nothing for null.
void add_ref_mcatobj(void* object);
// Releases the previous table (owner 0) and stores t; no reference is taken:
// the categorizer owns t from here on.
void set_term_weights_mcatobj(mcatobj* m, static_hash_string* t);
// Stores the encoding kind id of name (aliases accepted); returns the concept
// extractor's answer when the rule set's concept link holds one with a
// context, else 0.
int32_t set_encoding_mcatobj(mcatobj* m, const char* name);
// Gives every concept-term link of the categorizer's rule set whose concept
// set is empty the set (the caller counts the references); how many were given.
uint32_t attach_concepts_links_mcatobj(mcatobj* m, concepts* set);
// Empties every concept-term link that points to set, without releasing the
// set; how many were emptied.
uint32_t detach_concepts_links_mcatobj(mcatobj* m, concepts* set);
// The encoding kind id of categorizer m, as stored by set_encoding_mcatobj
// (the id of the text encoding its rules were built for); 0 when it was never
// set or m is null.
uint32_t get_encoding_mcatobj(mcatobj* m);
// The qualified-fields default that categorizer m's rules were built with:
// non-zero when XML field texts are matched with their field prefix and
// separator unless the context says otherwise. 0 when m is null or has no
// rule set or field table.
uint32_t get_qualified_fields_mcatobj(mcatobj* m);
// The layout the writers produce under the current compatibility date.
uint32_t write_layout_mcatobj(void);

// ---- stored form

// A categorizer read from the stream (count and owner 0); null, without a
// message of its own, for another type word, a layout of 2 or more than 19, a
// count the stream cannot hold, a table that indexes what does not exist or a
// sub-object that cannot be read.
mcatobj* read_mcatobj(FILE* stream);
// The categorizer of the file at path, written by save_mcatobj (a two-word
// header whose second word is 34389, then the body); the caller releases it
// with free_mcatobj. Null after a report (code 0) naming the path: "Unable to
// open %s." when the file cannot be opened (or path is null), "Unknown file
// type in %s." for another header, "Damaged or truncated categorizer in %s."
// when the body cannot be read.
mcatobj* load_mcatobj(const char* path);
// The body in the layout of the compatibility date, the rule set with its
// linked objects. A base factor that is not whole is reported (code 1): only
// its whole part is stored. A categorizer without a name index, a rule set or
// the rule set's field table (a new one), which no layout can hold, writes
// nothing after "Categorizer without a name index cannot be written." or
// "Categorizer without a rule set cannot be written." (code 0); one whose rule
// set has a term matcher or link that cannot be written writes nothing after
// "Categorizer whose rule set cannot be written is not written." (code 0).
void write_mcatobj(FILE* stream, mcatobj* m);
// Writes categorizer m to stream as a whole categorizer file, which
// load_mcatobj reads back: the 32-bit little-endian words 1 and 34389, then
// the body in the layout of the compatibility date, linked objects included.
// Nothing is written when stream or m is null, nor after write_mcatobj's
// report for a categorizer without a name index or rule set; a failed write
// is not told.
void save_mcatobj(FILE* stream, mcatobj* m);
// As write_mcatobj (the same refusals), the rule set's links stored without
// their linked objects (layout 7 keeps the full rule-set writer).
void write_mcatobj_without_link_objects(FILE* stream, mcatobj* m);

// Thesaurus body: 6723653, 1, pattern dictionary, static_int_lists. Null
// without a message for another tag or version or an unreadable member.
mcatobj_thesaurus* read_mcatobj_thesaurus(FILE* stream);
void write_mcatobj_thesaurus(FILE* stream, mcatobj_thesaurus* t);
void free_mcatobj_thesaurus(mcatobj_thesaurus* t, int32_t owner);

// ---- bundle

// The bundle file at path; null after "Unable to open %s.", "Unknown file type
// in %s.", "Incorrect file type" or "Unknown version" (code 0), or when a
// member cannot be read. The stream is closed on every path.
mcatobj_bundle* load_mcatobj_bundle(const char* path);
// Releases the bundle: nothing for another owner; a count of 2 or more drops by one; else it is freed.
void free_mcatobj_bundle(mcatobj_bundle* b, int32_t owner);

// ---- memory image

// A copy of the image's record (owner -1) whose pointers moved by delta (up
// when direction > 0) and whose sub-objects are rebuilt by their own
// rebuilds; records go into region, else into a private region the copy's
// release frees. Unchecked: for a mapping the host wrote itself.
mcatobj* offset_pointers_mcatobj_with_plmr(mcatobj* image, uint64_t delta, int32_t direction, plmr* region);
// The same checking the record and every relocated pointer, with the bytes it
// covers, against range, and the tables against the counts as a read does;
// null otherwise.
mcatobj* offset_pointers_in_range_mcatobj(const mcatobj* image, image_move move, plmr* region, image_range range);
// The checked rebuild inside a rebuild that started elsewhere: the concept sets
// it meets are those of nest (see concepts_image_nest.h).
mcatobj* offset_pointers_nested_mcatobj(const mcatobj* image, image_move move, plmr* region, image_range range,
                                        concepts_image_nest* nest);
