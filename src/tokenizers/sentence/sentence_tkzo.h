// sentence_tkzo: cuts a text into sentences (tag 9238743). With an embedded
// word tokenizer (word mode) a sentence runs over tokens up to one marked as a
// sentence end, or, unless the state is unlimited, up to the first token
// starting 1000 or more bytes after the sentence start; quotes keep a closing
// '"' (or a doubled ' or `) inside the sentence they end. Without one, the
// boundaries come from a pattern dictionary's matches (pattern mode); with
// neither, the whole text is one sentence.
//
// In pattern mode the boundaries are the longest matches (match type 1) of
// the pattern dictionary over the whole text; a match whose value is 3 never
// ends a sentence, nor does one beginning inside the match before it.
//
// Stored form (u32 little-endian): 9238743; version (2 when the compatibility
// date is before 20041207, else 3); 8872393 and the word tokenizer (kind word
// and body), or 100000000; 23984738 and the pattern dictionary, or 100000000;
// version 3: include_boundary. Version 1 (read only) holds the word tokenizer
// directly after the version. A file is [u32 any][u32 9238743] and the stored form.
//
// Release rules: free_sentence_tkzo does nothing for another owner; below a
// count of 2 it releases the word tokenizer and the record, else the count
// drops. A state of a tokenizer with a word tokenizer is released only by its
// owner (the same counting); a state without one goes at once.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include "base/stream/stream.h"

struct d_string;
struct d_strings;
struct fpat;
struct int_array;
struct plmr;
struct tkzo_state;
struct tokenizer_o;

constexpr uint32_t SENTENCE_TKZO_TAG = 9238743;
constexpr uint32_t SENTENCE_TKZO_VERSION = 3;
// Marker of an embedded pattern dictionary in the stored form.
constexpr uint32_t SENTENCE_PATTERNS_MARK = 23984738;

struct sentence_tkzo {
  uint32_t ref_count;
  uint32_t owner;             // -1 when rebuilt over an image
  tokenizer_o* word_tokenizer;  // one reference, or null
  fpat* patterns;             // boundary patterns (one reference), or null
  uint32_t include_boundary;  // 1: a sentence ends after its boundary match
  uint32_t in_region;         // a rebuild made in a region (which then owns it)
};
static_assert(sizeof(sentence_tkzo) == 32);
static_assert(offsetof(sentence_tkzo, word_tokenizer) == 8);
static_assert(offsetof(sentence_tkzo, patterns) == 16);
static_assert(offsetof(sentence_tkzo, include_boundary) == 24);

// One caller's position in a text.
struct sentence_state {
  uint32_t ref_count;
  uint32_t owner;
  uint32_t start;          // offset of the sentence's first byte
  uint32_t end;            // pattern mode: just after the sentence; word mode: its last byte
  d_string* text;          // the sentence's bytes (capacity 1000)
  tkzo_state* word_state;  // word mode: the last token taken into the sentence
  uint32_t match_index;    // pattern mode: the current boundary match; word mode: 1 once the text ran out
  uint32_t match_count;    // pattern mode: matches in the text
  d_string* separator;     // pattern mode: bytes between the previous sentence and this one
  int_array* match_spans;  // pattern mode: first and last byte of match i at 2i, 2i + 1
  int_array* match_types;  // pattern mode: type of match i
  uint32_t text_length;    // pattern mode
  uint32_t unlimited;      // word mode: 1 lifts the 1000-byte limit
};
static_assert(sizeof(sentence_state) == 72);
static_assert(offsetof(sentence_state, start) == 8);
static_assert(offsetof(sentence_state, end) == 12);
static_assert(offsetof(sentence_state, text) == 16);
static_assert(offsetof(sentence_state, word_state) == 24);
static_assert(offsetof(sentence_state, match_index) == 32);
static_assert(offsetof(sentence_state, separator) == 40);
static_assert(offsetof(sentence_state, match_spans) == 48);
static_assert(offsetof(sentence_state, text_length) == 64);
static_assert(offsetof(sentence_state, unlimited) == 68);

// ---- tokenizers

// A sentence tokenizer around word tokenizer t (a reference taken when t's
// owner key is 0); null when no memory.
sentence_tkzo* new_word_sentence_tkzo(tokenizer_o* t);
// A pattern-mode tokenizer around patterns (a reference taken when its owner
// key is 0); null when no memory.
sentence_tkzo* new_sentence_tkzo(fpat* patterns);
// Pattern mode over a dictionary built from a numbered-entry file ('key,value'
// lines; a match's value is the entry's value + 1); null when it cannot be built.
sentence_tkzo* build_from_entries_sentence_tkzo(const char* entries);
// Pattern mode over the boundary strings of configuration, cut at separator
// (null or empty: ","); "\a \b \f \n \r \t" stand for their bytes and an item
// never ends before its first character. include_boundary 0. Null when no memory.
sentence_tkzo* build_from_config_str_sentence_tkzo(const char* configuration, const char* separator);
// Releases one reference to the sentence tokenizer st held by owner: nothing when
// owner is not st's owner (or st is null); with two or more references the count
// drops; at the last one st is freed with its word tokenizer and boundary patterns
// (a tokenizer loaded over a mapped image frees only what its loading allocated).
void free_sentence_tkzo(sentence_tkzo* st, uint32_t owner);
// Turns dash gluing on in an embedded grammar tokenizer; nothing otherwise.
void set_glue_dashes_sentence_tkzo(sentence_tkzo* st);

// ---- stored form

// Writes sentence tokenizer st to stream in its stored form: u32 9238743, the
// version (2 when the compatibility date is before 20041207, else 3), 8872393
// and the word tokenizer or 100000000, 23984738 and the pattern dictionary or
// 100000000, then for version 3 include_boundary. Write errors are not
// reported here. stream and st must not be null.
void write_sentence_tkzo(FILE* stream, sentence_tkzo* st);
// Null after "Incorrect file type\n" (another tag, a form cut short, a wrong
// marker word), "Unknown version\n", or the word tokenizer's or the pattern
// dictionary's reader's report.
sentence_tkzo* read_sentence_tkzo(FILE* stream);
// Opens and reads the sentence tokenizer file at path ([u32 any][u32 9238743]
// then the stored form); released with free_sentence_tkzo. Null after "Unable
// to open %s.\n", "Incorrect file type in %s.\n" (second word not 9238743),
// "Incorrect file type\n" or "Unknown version\n" for a damaged or newer form,
// or the word tokenizer's or pattern dictionary's reader's report.
sentence_tkzo* load_sentence_tkzo(const char* path);
// A usable tokenizer over the record image (records from region, else the
// heap; owner key -1) whose addresses move by delta in direction (positive:
// up); the word tokenizer and the patterns are rebuilt over their own images
// (unchecked: the container checked its image). Null on failure.
sentence_tkzo* offset_pointers_sentence_tkzo_with_plmr(sentence_tkzo* image, uint64_t delta, int32_t direction,
                                                       plmr* region);
// The same, checking the record, the word tokenizer and the patterns against
// the mapped range; null after "Incorrect file type" when one falls outside.
sentence_tkzo* offset_pointers_in_range_sentence_tkzo(const sentence_tkzo* image, image_move move, plmr* region,
                                                     image_range range);

// ---- states

// A new sentence state for sentence tokenizer st, in word mode (holding a token
// state of st's word tokenizer) when st has one, else in pattern mode; count
// 0, owner key 0. Released with free_state_sentence_tkzo and this st. Null for
// a null st or when no memory.
sentence_state* new_state_sentence_tkzo(sentence_tkzo* st);
// A new sentence state in word mode for word tokenizer t used directly (with
// first_sentence_words_tkzo), holding a token state made by t's new_state
// slot; count 0, owner key 0. Released with
// free_state_for_tokenizer_sentence_tkzo and this t. Null for a null t or
// when no memory.
sentence_state* new_state_for_tokenizer_sentence_tkzo(tokenizer_o* t);
// Releases a sentence state made for st. When st has a word tokenizer only the
// state's owner releases it (another key changes nothing; a count of 2 or more
// drops by one) and its token state goes through the word tokenizer's
// free_state slot; otherwise the state is freed at once whatever the key.
// Nothing for a null state.
void free_state_sentence_tkzo(sentence_state* state, sentence_tkzo* st, uint32_t owner);
// Releases a word-mode sentence state made for word tokenizer t: nothing
// unless owner is the state's key; with a count of 2 or more the count drops
// by one; else the state, its texts and its token state (through t's
// free_state slot, or directly for a null t) are freed. Nothing for a null state.
void free_state_for_tokenizer_sentence_tkzo(tokenizer_o* t, sentence_state* state, uint32_t owner);
// In pattern mode, the bytes of the text between the state's previous
// sentence and its current one (empty for the first sentence and in word mode),
// as the state's own growable string; owned by the state and overwritten by
// the next sentence. Null for a null state.
d_string* get_separator_sentence_tkzo(sentence_state* state);
// The text of the state's current sentence as the state's own growable string
// (empty before the first sentence); it belongs to the state and is
// overwritten by the next sentence. Null for a null state.
d_string* get_text_sentence_tkzo(sentence_state* state);

// ---- sentences (null when there is none)

// Finds the first sentence of the NUL-terminated text with st (word mode when
// st has a word tokenizer, else pattern mode) and puts its offsets and text in
// state, a state made for st; returns state, or null when the text has no
// sentence or st, state or text is null. scratch is not used (may be null).
sentence_state* first_token_sentence_tkzo(sentence_state* state, const char* text, sentence_tkzo* st, void* scratch);
// Moves state, which holds a sentence of this text from st, to the next
// sentence (offsets, text, and in pattern mode the separator before it);
// returns state, or null when no sentence is left or st, state or text is
// null. scratch is not used (may be null).
sentence_state* next_token_sentence_tkzo(sentence_state* state, const char* text, sentence_tkzo* st, void* scratch);
// Finds the first sentence of the NUL-terminated text by cutting it with word
// tokenizer t: tokens are taken up to one the tokenizer marks as a sentence
// end (or, unless the state is unlimited, the first starting 1000 bytes on).
// state must be a word-mode state made for t. Returns state with start, end
// (last byte, inclusive) and text set; null when text has no token or state,
// t or text is null. scratch is not used.
sentence_state* first_sentence_words_tkzo(sentence_state* state, const char* text, tokenizer_o* t, void* scratch);
// Moves state, which holds a sentence of this text cut by word tokenizer
// t, to the next sentence (start, end inclusive, text); returns state, or null
// once the text has run out or when state, t or text is null. scratch is not
// used (may be null).
sentence_state* next_sentence_words_tkzo(sentence_state* state, const char* text, tokenizer_o* t, void* scratch);
// Finds the first sentence among the first length bytes of text (100000000:
// up to the NUL) by st's boundary patterns and puts it in state (start, end
// just after the sentence, text); returns state, or null for an empty text or
// a null state, text or st. Pattern mode only: for st with a word tokenizer,
// null after "Cannot handle a sentence tokenizer with an embedded word
// tokenizer\n".
sentence_state* first_token_length_sentence_tkzo(sentence_state* state, const char* text, uint32_t length,
                                                 sentence_tkzo* st);
// Moves state, which holds a sentence of this text from a length-bounded
// start, to the next sentence by st's boundary patterns (start, end just after
// it, text, and the separator bytes before it); returns state, or null when none
// is left or state, text or st is null. Pattern mode only: for st with a word
// tokenizer, null after "Cannot handle a sentence tokenizer with an embedded
// word tokenizer\n".
sentence_state* next_token_length_sentence_tkzo(sentence_state* state, const char* text, sentence_tkzo* st);
// Finds the first sentence among the first length bytes of text (100000000:
// up to the NUL) by st's boundary patterns, cut to at most maximum bytes, and
// puts it in state (start, end just after it, text); returns state, or null for
// an empty text or a null state, text or st. Pattern mode only: for st with a
// word tokenizer, null after "Cannot handle a sentence tokenizer with an
// embedded word tokenizer\n".
sentence_state* first_token_maxlen_length_sentence_tkzo(sentence_state* state, const char* text, uint32_t length,
                                                        uint32_t maximum, sentence_tkzo* st);
// Moves state, which holds a sentence of this text, to the next sentence
// by st's boundary patterns, cut to at most maximum bytes (start, end just
// after it, text, separator before it); returns state, or null when none is
// left or state, text or st is null. Pattern mode only: for st with a word
// tokenizer, null after "Cannot handle a sentence tokenizer with an embedded
// word tokenizer\n".
sentence_state* next_token_maxlen_length_sentence_tkzo(sentence_state* state, const char* text, uint32_t maximum,
                                                       sentence_tkzo* st);

// Cuts the whole NUL-terminated text into sentences with st and stores the
// start and end of sentence k at entries 2k and 2k + 1 of spans (the end is the
// last byte in word mode, one past it in pattern mode); spans must not be null
// and keeps entries beyond those written. Returns the sentence count; 0 for a
// null st or text or when no memory for the work state.
uint32_t sentence_spans_sentence_tkzo(int_array* spans, sentence_tkzo* st, const char* text);
// Cuts the whole NUL-terminated text into sentences with st and stores the
// text of sentence k at index k of texts (a copy texts owns); texts must not be
// null and keeps entries beyond those written. Returns the sentence count; 0
// for a null st or text or when no memory for the work state.
uint32_t sentence_texts_sentence_tkzo(d_strings* texts, sentence_tkzo* st, const char* text);
