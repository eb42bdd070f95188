// The speller's word tokenizers: two tokenizer kinds that cut running text
// into the words a speller looks at. They split at a fixed set of separator
// bytes, keep English contractions and O' names inside words, keep dotted
// abbreviations together and pass over tokens holding digits or formula bytes.
//
//   kind               speller_word_tkzo (2343389)   speller_word_tkzo2 (234338)
//   separators         - sp tab CR LF ~ @ " ` ( ) ] [ { } % $ : , ; ? / !
//                      (the second kind also 0xBF, before /)
//   passed over        0-9 * + = < > # _ ^           * + = < > #
//   contractions       'nt 't 'd 'r 'v 'll           'nt 't 'd 're 've 'll
//   backslash          a token starting with it is passed over; later it ends the token
//
// Neither has a stored form; the image is the 176-byte tokenizer record
// followed by the 8-byte kind data, whose offset the record's data word holds.
// keep_hyphen_speller_word_tkzo makes the hyphen a word byte of the second
// kind for the whole process (configuration time: unlocked, never undone).
#pragma once
#include <stddef.h>
#include <stdint.h>

#include "base/stream/stream.h"

struct tokenizer_o;
struct tkzo_state;
struct plmr;

constexpr uint32_t SPELLER_WORD_TKZO_KIND = 2343389;
constexpr uint32_t SPELLER_WORD_TKZO2_KIND = 234338;

// Kind data of either tokenizer.
struct speller_word_tkzo_data {
  int32_t ref_count;
  uint32_t owner;
};
static_assert(sizeof(speller_word_tkzo_data) == 8);

// A new kind record (count 0, owner key 0); null when no memory.
speller_word_tkzo_data* new_speller_word_tkzo_data(void);
// A tokenizer of the kind over data (a reference taken when data's owner key is 0);
// a new kind record when data is null. Null when no memory.
tokenizer_o* new_speller_word_tkzo(speller_word_tkzo_data* data);
tokenizer_o* new_speller_word_tkzo2(speller_word_tkzo_data* data);

tkzo_state* first_token_speller_word_tkzo(tokenizer_o* t, tkzo_state* state, const char* text);
tkzo_state* next_token_speller_word_tkzo(tokenizer_o* t, tkzo_state* state, const char* text);
tkzo_state* first_token_speller_word_tkzo2(tokenizer_o* t, tkzo_state* state, const char* text);
tkzo_state* next_token_speller_word_tkzo2(tokenizer_o* t, tkzo_state* state, const char* text);

// Makes the hyphen a word byte of every speller_word_tkzo2 from now on.
void keep_hyphen_speller_word_tkzo(void);

// A tokenizer over an image of either kind (record from region, else the heap;
// kind data left in the image; owner key -1), checked against range (unchecked
// when empty). Null after "Incorrect file type" when it does not hold together.
tokenizer_o* offset_pointers_in_range_speller_word_tkzo(const tokenizer_o* image, image_move move, plmr* region,
                                                        image_range range);
tokenizer_o* offset_pointers_speller_word_tkzo(tokenizer_o* image, uint64_t delta, int32_t direction, plmr* region);
