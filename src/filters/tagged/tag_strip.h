// The tag-stripping tokenizer (kind 41691): its tokens are the runs of text
// between angle-bracket tags, and the tags too when its kind record says so.
// Joined as the outer tokenizer to a letter-class tokenizer it gives the words
// of marked-up text without the markup. It has no stored form; its memory
// image is the tokenizer record and the kind record.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include "base/stream/stream.h"

struct tokenizer_o;
struct tkzo_state;
struct plmr;

constexpr uint32_t TAG_STRIP_KIND = 41691;

// The kind record.
struct tag_strip_kind {
  uint32_t ref_count;
  uint32_t owner;
  uint32_t keep_tags;  // 0: only the text between tags; else tags are tokens too
};
static_assert(sizeof(tag_strip_kind) == 12);
static_assert(offsetof(tag_strip_kind, owner) == 4);
static_assert(offsetof(tag_strip_kind, keep_tags) == 8);

// The letter class of the combined tokenizer: ASCII letters and 51 ISO 8859-1 letters.
extern const char TAG_STRIP_LETTER_CLASS[];

// Returns a new kind record for the tag-stripping tokenizer: keep_tags 0 makes its tokens only
// the runs of text between angle-bracket tags, any other value makes the tags tokens too. Count
// 0, owner key 0. Hand it to wrap_tag_strip_tokenizer_o, whose tokenizer then holds it and
// frees it with itself; a record never wrapped is freed with free_mem. Null when no memory.
tag_strip_kind* new_tag_strip_kind(uint32_t keep_tags);
// Nothing for another owner; frees the record at the last reference, otherwise drops one.
void release_tag_strip_kind(tag_strip_kind* k, uint32_t owner);
// A tokenizer over k, taking a reference on k when its owner key is the
// tokenizer's (0); null when k is null or no memory.
tokenizer_o* wrap_tag_strip_tokenizer_o(tag_strip_kind* k);
// The tag-stripping tokenizer joined as outer tokenizer to a tokenizer of the
// letter class (two-level, kind 32983); null when no memory.
tokenizer_o* new_tag_strip_tokenizer_o(uint32_t keep_tags);

// The first token of text (from offset 0) into state; null when none.
tkzo_state* first_token_tag_strip(tokenizer_o* t, tkzo_state* state, const char* text);
// The next token, from the byte after the previous token's end; null at the end.
tkzo_state* next_token_tag_strip(tokenizer_o* t, tkzo_state* state, const char* text);
// Nothing for another owner; at the last reference releases the kind record and
// frees the tokenizer, otherwise drops one reference. A copy rebuilt over an
// image (owner key -1) is never freed here.
void free_tag_strip_tokenizer_o(tokenizer_o* t, uint32_t owner);
// Bytes of the memory image: the tokenizer record and the kind record, each
// rounded up to a multiple of 8 (192).
uint64_t image_size_tag_strip(tokenizer_o* t);
// Copies both records into image, the kind record after the tokenizer's, the
// copy's kind pointer at the copy; returns the bytes used.
uint32_t write_image_tag_strip(tokenizer_o* t, void* image);
// A usable tokenizer over an image of write_image_tag_strip (tokenizer record
// from region, or the heap when region is null; its kind pointer relocated
// into the image; owner key -1). Every pointer followed is checked against
// range (unchecked when empty). Null ("Incorrect file type") when the image
// does not hold together.
tokenizer_o* offset_pointers_in_range_tag_strip_tokenizer_o(const tokenizer_o* image, image_move move,
                                                            plmr* region, image_range range);
tokenizer_o* offset_pointers_tag_strip_tokenizer_o(tokenizer_o* image, uint64_t delta, int32_t direction,
                                                   plmr* region);
