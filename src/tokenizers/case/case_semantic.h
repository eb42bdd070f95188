// case_semantic: how a word's case is read. The language's letter tables and,
// for each case class a text word can have, the ordered lists of case forms
// under which dictionaries look the word up, with separate rules for the first
// word of a sentence and for any other word.
//
// Case classes: 0 UPPER (every byte upper case), 1 START_UPPER, 2 LOWER (any
// other word), 3 DIGIT, 5 punctuation or line break, 6 the proper-noun form
// "PN" in rule lists, 7 not determined; in rules 9 ends a list and 8 a rule.
// The rule of class c starts at starts[c]; a class without a rule has the rule
// 8 alone.
//
// Text form: a mode line ("CASE_INVARIANT" 0, "CASE_STANDARD" 1,
// "CASE_LOWER_AMBIGUOUS" 2, anything else 0), the letter table's text form up
// to its end line, then rule lines ("#" lines and empty lines skipped):
//   [FIRST_WORD|ANY_WORD] CLASS<one byte>[LIST][LIST]... [PN]
// where CLASS is START_UPPER, UPPER, LOWER or DIGIT (none: the previous line's
// class, 0 at first), a LIST holds START_UPPER, UPPER, LOWER or PN separated by
// commas (anything else skipped), ";" or the end stops the lists, and a final
// "PN" after the lists makes the class's tag "PN" (else "inc"; a class keeps
// its first tag). A later line for the same class and word kind replaces the
// rule.
//
// Stored form (u32): tag 230983, version 3 (2 when the compatibility date is
// before 20040831), 100000000, the mode; version 3: 1 and the letter table, or
// 0; version 2: the letter table; the ten any-word starts, the any-word rule
// count and codes; the same for first-word rules; per class 0, or 1, the tag's
// length and bytes and its value.
//
// Memory image: this 88-byte record, the letter table's image, the four rule
// arrays, the tag array, each tag string and the ten tag values, every part at
// the next multiple of 8 and every address the writer's. A rebuild copies the
// record with owner key -1 and gives it a fresh tag array.
//
// Release rule: below a count of 2 the object and its letter table go whatever
// the key (a rebuilt one frees only what its rebuild made); otherwise the count
// drops for the owner.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include "base/stream/stream.h"

struct accentuated_char;
struct plmr;

constexpr uint32_t CASE_SEMANTIC_TAG = 230983;
constexpr uint32_t CASE_CLASSES = 10;

// Case classes and rule codes.
enum : uint32_t {
  CASE_UPPER = 0,
  CASE_START_UPPER = 1,
  CASE_LOWER = 2,
  CASE_DIGIT = 3,
  CASE_PUNCTUATION = 5,
  CASE_PROPER_NOUN = 6,
  CASE_UNDETERMINED = 7,
  CASE_RULE_END = 8,
  CASE_LIST_END = 9,
};

// Modes.
enum : uint32_t { CASE_INVARIANT = 0, CASE_STANDARD = 1, CASE_LOWER_AMBIGUOUS = 2 };

struct case_semantic {
  uint32_t ref_count;
  uint32_t owner;               // -1 when rebuilt over an image
  uint32_t mode;
  uint32_t in_region;           // a rebuild made in a region (which then owns it)
  accentuated_char* letters;    // one reference, or null
  uint32_t* any_starts;         // 10 entries
  uint32_t any_count;
  uint32_t pad0;
  uint32_t* any_rules;          // any_count codes
  uint32_t* first_starts;       // 10 entries
  uint32_t first_count;
  uint32_t pad1;
  uint32_t* first_rules;        // first_count codes
  char** tags;                  // 10 entries: "PN", "inc" or null
  uint32_t* tag_values;         // 10 entries, 100000001 at creation
};
static_assert(sizeof(case_semantic) == 88);
static_assert(offsetof(case_semantic, mode) == 8);
static_assert(offsetof(case_semantic, letters) == 16);
static_assert(offsetof(case_semantic, any_starts) == 24);
static_assert(offsetof(case_semantic, any_count) == 32);
static_assert(offsetof(case_semantic, any_rules) == 40);
static_assert(offsetof(case_semantic, first_starts) == 48);
static_assert(offsetof(case_semantic, first_count) == 56);
static_assert(offsetof(case_semantic, first_rules) == 64);
static_assert(offsetof(case_semantic, tags) == 72);
static_assert(offsetof(case_semantic, tag_values) == 80);

// ---- text form

// The text form read from path ("r"); null after "Unable to open %s.", or when
// no memory.
case_semantic* load_from_txt_file_case_semantic(const char* path);
// Reads a case semantic in its text form (mode line, letter table, rule
// lines) from stream, open for reading, up to its end; released with
// free_case_semantic. Null, nothing reported, when a line does not parse or no
// memory.
case_semantic* load_from_txt_stream_case_semantic(FILE* stream);

// ---- stored form

// Null after "Unknown version." (a version other than 2 and 3), the letter
// table's report, or "Incorrect file type" (a form cut short, a start past its
// rules, rules not ending in 8).
case_semantic* read_case_semantic(FILE* stream);
void write_case_semantic(FILE* stream, case_semantic* cs);
// Releases a case semantic under the key owner. With a count of 2 or more the
// count drops by one when owner matches the object's key (another key changes
// nothing); otherwise the object, its letter table and its rule and tag arrays
// are freed whatever the key (for one rebuilt over a memory image only the
// record and its tag array, and nothing when they lie in a region). Nothing
// for null.
void free_case_semantic(case_semantic* cs, uint32_t owner);

// ---- use

// 0 when every byte of word is upper case (the empty word too), 1 when its first
// byte is but not every byte, else 2; with no letter table every word is 2 but
// the empty one.
uint32_t case_class_case_semantic(const char* word, case_semantic* cs);
// The rule of class (codes up to its 8): the any-word rule when any_word is
// nonzero, else the first-word rule; null for a class of 10 or more.
const uint32_t* rule_case_semantic(case_semantic* cs, uint32_t case_class, uint32_t any_word);

// ---- images

// Bytes of the image.
uint64_t image_size_case_semantic(case_semantic* cs);
// Writes the image at dest (8-aligned); returns its size.
uint64_t write_image_case_semantic(void* dest, case_semantic* cs);
// A usable object (records from region, else the heap) over the image record at
// image, every address moved by delta in direction. Trusts the image; null when
// no memory.
case_semantic* offset_pointers_case_semantic_with_plmr(case_semantic* image, uint64_t delta, int32_t direction,
                                                       plmr* region);
// The same, checking every part against the mapped range; null after
// "Incorrect file type" when one falls outside.
case_semantic* offset_pointers_in_range_case_semantic(const case_semantic* image, image_move move, plmr* region,
                                                      image_range range);
