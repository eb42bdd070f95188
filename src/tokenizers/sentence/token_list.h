// token_list: all tokens of one text as reusable tkzo_state copies, so that
// taggers, matchers and normalizers address tokens by index. A list keeps the
// states it made and reuses them when refilled: steady-state filling
// allocates nothing. Helpers join the token texts, map offsets to tokens,
// number sentences and lay the tokens out as a one-path automaton.
//
// token_list_pool hands lists out per tokenizer: its first 32 bytes are an
// object_pool (count, lists, in-use flags), so recycle_item_pool gives a
// list back; keys follows with the tokenizer each list serves.
//
// Release rules: free_token_list does nothing for another owner; below a
// count of 2 it frees the states (through the tokenizer's free_state when one
// is given) and the list, else the count drops. free_token_list_pool frees
// every list below a count of 2 whatever the owner; else the count drops for
// the pool's owner.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include "base/pool/pool.h"

struct accentuated_char;
struct case_semantic;
struct d_string;
struct fsobject;
struct int_array;
struct ptr_array;
struct tkzo_state;
struct tokenizer_o;

struct token_list {
  uint32_t ref_count;
  uint32_t owner;
  uint32_t count;      // tokens held now
  uint32_t pad;
  ptr_array* tokens;   // the tkzo_states made so far (initial capacity 100)
  uint32_t allocated;  // states made so far; never decreases
  uint32_t pad2;
  tkzo_state* work;    // the tokenizer's working state, made on first use
};
static_assert(sizeof(token_list) == 40);
static_assert(offsetof(token_list, count) == 8);
static_assert(offsetof(token_list, tokens) == 16);
static_assert(offsetof(token_list, allocated) == 24);
static_assert(offsetof(token_list, work) == 32);

struct token_list_pool {
  object_pool lists;  // count, the lists, their in-use flags
  ptr_array* keys;    // the tokenizer_o each list serves (capacity 20)
};
static_assert(sizeof(token_list_pool) == 40);
static_assert(offsetof(token_list_pool, lists) == 0);
static_assert(offsetof(token_list_pool, keys) == 32);

// ---- lists

// A new empty token list (room for 100 tokens, count 0, reference count 0); release it
// with free_token_list. Null when no memory.
token_list* new_token_list(void);
// Releases a token list under the key owner: nothing when owner is not the
// list's key; with a count of 2 or more the count drops by one; otherwise every
// token state the list made (through t's free_state slot when t has one, so pass
// the tokenizer that filled it; else directly) and the list are freed. Nothing
// for null.
void free_token_list(token_list* list, tokenizer_o* t, uint32_t owner);
// Refills list with every token of the NUL-terminated text cut by tokenizer t
// (from index 0, reusing the list's states) and returns the token count; 0
// for a null list, t or text, or when no memory for the work state.
uint32_t fill_token_list(token_list* list, const char* text, tokenizer_o* t);
// Appends a copy of state (t's copy_state); returns the new count, 0 when no memory.
uint32_t add_token_token_list(token_list* list, tkzo_state* state, tokenizer_o* t);
// Appends a token of the given text, offsets and word numbers; its case class
// comes from t's case semantics, else fallback's, else t's case mapping, else
// 7. Returns the stored state, null when no memory.
tkzo_state* add_token_with_text_token_list(token_list* list, tokenizer_o* t, case_semantic* fallback,
                                           const char* text, uint32_t start, uint32_t end, uint32_t first_word,
                                           uint32_t last_word);
// The state of token i, null beyond the count.
tkzo_state* get_token_token_list(token_list* list, uint32_t i);
// The NUL-terminated text of token i (counted from 0) of the list; it belongs
// to the list and changes when the list is refilled. Null for a null list or
// i at or beyond the token count.
const char* get_text_token_list(token_list* list, uint32_t i);
// The byte offset in the tokenized text where token i (counted from 0) starts;
// 100000000 for a null list or i at or beyond the token count.
uint32_t get_start_token_list(token_list* list, uint32_t i);
// The byte offset in the tokenized text of token i's last byte (inclusive);
// 100000000 for a null list or i at or beyond the token count.
uint32_t get_end_token_list(token_list* list, uint32_t i);

// Writes the token texts separated by '/' into out (NUL-terminated); a '/'
// inside a token becomes " s"; with letters, a capital becomes the first byte
// of its lower-case form. ignored is not used.
void join_tokens_token_list(d_string* out, token_list* list, void* ignored, accentuated_char* letters);
// The same text, and for each array given: spans gets token i's (start, end)
// at 2i, 2i+1; byte_map gives every text offset up to the last token's end
// the token covering it (bytes between tokens go to the token before, bytes
// before the first to token 0); out_map gives every offset of out the token
// written there (the '/' before token i is token i's). False, with out
// empty, when there is no room for the text or a map.
bool join_tokens_with_positions_token_list(d_string* out, int_array* byte_map, int_array* out_map,
                                           int_array* spans, token_list* list, void* ignored,
                                           accentuated_char* letters);
// Numbers the sentences of the tokens from the sentence starts (n of them),
// moving at most one sentence on per token; 0 when list or starts is null, else 1.
uint32_t assign_sentences_token_list(token_list* list, int_array* starts, uint32_t n);
// Lays the tokens out as one path of automaton (states 0 .. count, added as
// needed): token i labels i -> i + 1 with its text's id in the band-0
// alphabet; a digit token (case class 3) of 2 or 4 bytes also gets a parallel
// "_YEAR" label; the last state has value 5. Returns the number of states.
uint32_t token_path_token_list(fsobject* automaton, token_list* list);

// ---- the pool

// An empty pool; null when no memory.
token_list_pool* new_token_list_pool(void);
// The first free list serving t, now in use and emptied; else a new one
// appended in use for t. Null when no memory.
token_list* take_token_list_pool(token_list_pool* pool, tokenizer_o* t);
// Release rule above; nothing for null.
void free_token_list_pool(token_list_pool* pool, uint32_t owner);
