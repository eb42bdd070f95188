// The two-level tokenizer (kind word 32983): an outer tokenizer cuts the text
// into pieces and an inner one cuts each piece into the tokens the caller
// sees, with offsets in the whole text. Both sub-tokenizers must work on plain
// tkzo_states: each caller state holds one of each in its kind_work.
//
// It has no stored form (no write or read slot): holders build it. Its memory
// image is the tokenizer record, the two-level record, then the outer and the
// inner tokenizer images.
//
// Also here: the markup-segment scanner that the tagged-document filter's
// outer tokenizer runs.
#pragma once
#include <stddef.h>
#include <stdint.h>

struct tokenizer_o;
struct tkzo_state;

constexpr uint32_t TWO_LEVEL_TKZO_KIND = 32983;

struct two_level_tkzo {
  uint32_t ref_count;
  uint32_t owner;
  tokenizer_o* outer;
  tokenizer_o* inner;
};
static_assert(sizeof(two_level_tkzo) == 24);
static_assert(offsetof(two_level_tkzo, outer) == 8);
static_assert(offsetof(two_level_tkzo, inner) == 16);

// The kind_work of a two-level state: the outer and the inner tokenizer's states.
struct two_level_pair {
  tkzo_state* outer;
  tkzo_state* inner;
};

// A tokenizer of kind 32983 over outer and inner; a reference is taken on each
// whose owner key is 0, and on the new record. Null when either is null or no memory.
tokenizer_o* new_two_level_tokenizer_o(tokenizer_o* outer, tokenizer_o* inner);

// Markup segment types.
enum : uint32_t { MARKUP_SEGMENT_TEXT = 1, MARKUP_SEGMENT_TAG = 2, MARKUP_SEGMENT_OPEN_TAG = 3 };
// 1 when a segment begins at offset start of the NUL-terminated text: a tag
// "<...>" (type 2, *end at its '>'), a tag the text ends inside (type 3, *end at
// the NUL), or text up to the next '<' (type 1, *end at its last byte). 0 at the
// NUL, nothing stored.
uint32_t next_markup_segment(const char* text, uint32_t start, uint32_t* end, uint32_t* type);
