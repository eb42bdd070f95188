// u_tkzo_state: the current token of a 16-bit tokenizer kind (u_tokenizer_o).
//
// A kind's new_state makes one with new_u_tkzo_state and hangs its own
// extension on it; first_token and next_token fill it; the accessors below
// read it. When a kind is given UTF-8 input it converts the text into
// utf16_input, keeps the position map (unit index to byte offset, plus the
// total) and refreshes the three UTF-8 texts after every token; those five
// members are created together the first time and kept, and utf8_flag stays 1.
// Generic accessors elsewhere read token_text at 32 and tag_text at 40.
#pragma once
#include <stddef.h>
#include <stdint.h>

struct d_string;
struct d_ustring;
struct int_array;
struct u_tokenizer_o;

struct u_tkzo_state {
  uint32_t ref_count;
  uint32_t owner;
  uint32_t start;       // index of the token's first unit
  uint32_t end;         // index of its last unit (inclusive)
  uint32_t length;      // units in the token (kinds that set it)
  uint32_t counter;     // token ordinal, as each kind counts
  uint32_t counter2;    // a second ordinal
  uint8_t byte_flag;    // a byte the kinds keep per token
  uint8_t pad1[3];
  d_ustring* token_text;
  d_ustring* tag_text;    // the token's class or analysis
  d_ustring* extra_text;  // a further form of the token
  uint32_t extra_flag;    // 1 when extra_text belongs to the current token
  uint32_t cursor;        // next search position (kinds that keep one)
  uint32_t token_type;    // token type code of the kinds that classify; 0 otherwise
  uint32_t pad2;
  void* kind_ext;         // the kind's per-state record, released by its free_state
  uint32_t kind_value1;
  uint32_t kind_value2;
  uint32_t utf8_flag;     // 1 once the state has met UTF-8 input
  uint32_t pad3;
  d_ustring* utf16_input; // 16-bit copy of the UTF-8 input
  int_array* pos_map;     // byte offset of each unit of utf16_input, then the total
  d_string* utf8_token;
  d_string* utf8_tag;
  d_string* utf8_extra;
};
static_assert(sizeof(u_tkzo_state) == 136);
static_assert(offsetof(u_tkzo_state, ref_count) == 0);
static_assert(offsetof(u_tkzo_state, owner) == 4);
static_assert(offsetof(u_tkzo_state, start) == 8);
static_assert(offsetof(u_tkzo_state, end) == 12);
static_assert(offsetof(u_tkzo_state, length) == 16);
static_assert(offsetof(u_tkzo_state, counter) == 20);
static_assert(offsetof(u_tkzo_state, counter2) == 24);
static_assert(offsetof(u_tkzo_state, byte_flag) == 28);
static_assert(offsetof(u_tkzo_state, token_text) == 32);
static_assert(offsetof(u_tkzo_state, tag_text) == 40);
static_assert(offsetof(u_tkzo_state, extra_text) == 48);
static_assert(offsetof(u_tkzo_state, extra_flag) == 56);
static_assert(offsetof(u_tkzo_state, cursor) == 60);
static_assert(offsetof(u_tkzo_state, token_type) == 64);
static_assert(offsetof(u_tkzo_state, kind_ext) == 72);
static_assert(offsetof(u_tkzo_state, kind_value1) == 80);
static_assert(offsetof(u_tkzo_state, kind_value2) == 84);
static_assert(offsetof(u_tkzo_state, utf8_flag) == 88);
static_assert(offsetof(u_tkzo_state, utf16_input) == 96);
static_assert(offsetof(u_tkzo_state, pos_map) == 104);
static_assert(offsetof(u_tkzo_state, utf8_token) == 112);
static_assert(offsetof(u_tkzo_state, utf8_tag) == 120);
static_assert(offsetof(u_tkzo_state, utf8_extra) == 128);

// A state with every member 0 or null but the three 16-bit texts (empty, room for 100 units).
u_tkzo_state* new_u_tkzo_state(void);
// At a count of 1 or less frees the texts, the UTF-8 members when present and the
// record, whatever owner; else decrements for the stored owner. Leaves kind_ext alone.
void release_u_tkzo_state(u_tkzo_state* state, uint32_t owner);
// Copies start, end, the two ordinals, the byte flag, cursor, the two kind values
// and the token text from src to dst; nothing else.
void copy_u_tkzo_state(u_tkzo_state* dst, u_tkzo_state* src);
// Where the current token starts: the index of its first 16-bit unit in the text, or for UTF-8 input the byte offset of its first character.
uint32_t start_u_tkzo_state(u_tkzo_state* state);
// Where the current token ends: the index of its last 16-bit unit (inclusive: end - start + 1 units), or for UTF-8 input the byte offset at which its last character begins.
uint32_t end_u_tkzo_state(u_tkzo_state* state);
// 0 when the extra flag is 0 (out untouched); else copies the extra text into out, 1.
int32_t get_extra_text_u_tkzo_state(d_ustring* out, u_tkzo_state* state);
// Returns the UTF-8 text of the current token of state, kept by tokenizers that work on UTF-8
// input (the Chinese and Korean dictionary tokenizers); the text belongs to state and is
// rewritten at each token. Null when state holds no UTF-8 token text (before it met UTF-8
// input, or for other tokenizers). state must not be null.
char* get_utf8_token_u_tkzo_state(u_tkzo_state* state);
// Runs tokenizer over text; appends each token's token, tag and extra texts back
// to back into out (a 0 unit after the last) and eight entries per token to
// record: start, end, text offset and length, tag offset and length, extra
// offset (100000000 without extra text) and length, all in units. Returns the
// number of tokens.
uint32_t tokenize_to_arrays_u_tokenizer_o(d_ustring* out, int_array* record, const uint16_t* text,
                                          u_tokenizer_o* tokenizer, u_tkzo_state* state);
