// tkzo_state: the current token of a byte tokenizer (tokenizer_o).
//
// One state per tokenizing caller, reused across texts: first_token and
// next_token fill it, the caller reads it. Offsets are byte offsets into the
// NUL-terminated text, end inclusive, never above 100000000. Kinds that do not
// classify leave token_type at 0 (UNKNOWN); kinds with per-state work data
// hang it on kind_work.
//
// Reference counted with an owner key; the release is lax: below a count of 2
// the state goes whatever the key.
#pragma once
#include <stddef.h>
#include <stdint.h>

struct d_string;
struct d_strings;
struct tkzo_state;

// Codes of token_type.
enum : uint32_t {
  TOKEN_TYPE_UNKNOWN = 0,
  TOKEN_TYPE_DEFAULT = 1,
  TOKEN_TYPE_SIMPLE_WORD = 2,
  TOKEN_TYPE_COMPOUND = 3,
  TOKEN_TYPE_NUM = 4,
  TOKEN_TYPE_PUNCT = 5,
  TOKEN_TYPE_NEWLINE = 6,
  TOKEN_TYPE_FILE = 7,
  TOKEN_TYPE_URL = 8,
  TOKEN_TYPE_DATE = 9,
  TOKEN_TYPE_TIME = 10,
};

// Extra field index of the state, or null.
typedef const char* (*tkzo_extra_fn)(tkzo_state* state, uint32_t index);

struct tkzo_state {
  uint32_t ref_count;
  uint32_t owner;
  uint32_t start;        // first byte of the token
  uint32_t end;          // last byte of the token (inclusive)
  uint32_t first_word;   // number of the first word the token covers
  uint32_t last_word;    // number of the last word it covers
  uint8_t ignored;       // set by callers; a token marked ignored counts as no word
  d_string* text;        // the token's bytes (capacity 20 at creation)
  uint32_t position;     // kind-defined counter
  uint32_t token_type;   // TOKEN_TYPE_*
  uint32_t case_class;   // 7: not determined
  void* kind_work;       // the kind's per-state work data
  uint32_t sentence_end; // nonzero when the token ends a sentence
  uint32_t hyphenated;   // a hyphen joined word characters inside the token
  d_string* second_text; // optional second text of the token
  uint32_t tag_list_count;
  uint32_t split_pending;     // 100000000 when none
  uint32_t split_part_number;
  uint32_t split_saved_end;
  d_string* normalized_text;
  d_string* text_copy;
  uint32_t spare;            // carried by copy_tkzo_state; nothing sets it
  uint32_t sentence_number;
  d_strings* extras;         // kind-specific extra fields (capacity 10 at creation)
  uint32_t extra_count;      // valid entries of extras
  tkzo_extra_fn get_extra;
};
static_assert(sizeof(tkzo_state) == 144);
static_assert(offsetof(tkzo_state, start) == 8);
static_assert(offsetof(tkzo_state, first_word) == 16);
static_assert(offsetof(tkzo_state, ignored) == 24);
static_assert(offsetof(tkzo_state, text) == 32);
static_assert(offsetof(tkzo_state, position) == 40);
static_assert(offsetof(tkzo_state, token_type) == 44);
static_assert(offsetof(tkzo_state, case_class) == 48);
static_assert(offsetof(tkzo_state, kind_work) == 56);
static_assert(offsetof(tkzo_state, sentence_end) == 64);
static_assert(offsetof(tkzo_state, second_text) == 72);
static_assert(offsetof(tkzo_state, tag_list_count) == 80);
static_assert(offsetof(tkzo_state, normalized_text) == 96);
static_assert(offsetof(tkzo_state, text_copy) == 104);
static_assert(offsetof(tkzo_state, spare) == 112);
static_assert(offsetof(tkzo_state, sentence_number) == 116);
static_assert(offsetof(tkzo_state, extras) == 120);
static_assert(offsetof(tkzo_state, extra_count) == 128);
static_assert(offsetof(tkzo_state, get_extra) == 136);

// A state with every field 0, text capacity 20, extras capacity 10 and the
// default extra getter; null when no memory.
tkzo_state* new_tkzo_state(void);
// Releases a token state under the key owner: when its count is 2 or more
// the count drops by one if owner matches its key (else nothing happens);
// at 0 or 1 the state, its text and its extra fields are freed whatever the key.
// Nothing for null.
void free_tkzo_state(tkzo_state* state, uint32_t owner);
// Copies the current token (offsets, words, flags, text, type, case class,
// spare, sentence number) into dst; kind_work, second_text and extras stay.
void copy_tkzo_state(tkzo_state* dst, const tkzo_state* src);
// Sets start, end, hyphenated and extra_count to 0.
void clear_tkzo_state(tkzo_state* state);
// The same operation under the name other modules use.
inline void reset_tkzo_state(tkzo_state* state) { clear_tkzo_state(state); }
// The token's extra field number index (a kind-specific text, such as a
// tag), read from the state's extras list; null when state is null or index
// is not less than the state's extra count. The text belongs to the state and
// changes with the next token.
const char* get_extra_tkzo_state(tkzo_state* state, uint32_t index);
// The printable name of a token type code: "UNKNOWN", "DEFAULT",
// "SIMPLE_WORD", "COMPOUND", "NUM", "PUNCT", "NEWLINE", "FILE", "URL",
// "DATE" or "TIME" for codes 0 to 10; "UNKNOWN" for any larger code. The
// text is static and never freed.
const char* name_of_token_type(uint32_t code);

// ---- accessors (the host reaches the state through these)

// The current token's text as the state's own growable string (never null
// for a state from new_tkzo_state). The string belongs to the state: do not
// free it; it is overwritten by the next token. s must not be null.
d_string* get_text_tkzo_state(const tkzo_state* s);
// The current token's bytes as a NUL-terminated buffer owned by the state;
// valid until the next token or the state's release. s must not be null.
const char* get_text_buf_tkzo_state(const tkzo_state* s);
// The byte offset in the text where the current token starts (its first
// byte). s must not be null.
uint32_t get_start_tkzo_state(const tkzo_state* s);
// The byte offset in the text of the current token's last byte (inclusive:
// the token is end - start + 1 bytes long). s must not be null.
uint32_t get_end_tkzo_state(const tkzo_state* s);
// The number of the first word the current token covers, counted by the
// tokenizer from the start of the text. s must not be null.
uint32_t get_first_word_tkzo_state(const tkzo_state* s);
// The number of the last word the current token covers (equal to the first
// word's number for a one-word token). s must not be null.
uint32_t get_last_word_tkzo_state(const tkzo_state* s);
// 1 when a caller marked the current token ignored (it then counts as no
// word), else 0. s must not be null.
uint32_t get_ignored_tkzo_state(const tkzo_state* s);
// How many kind-specific extra fields the current token carries; indexes
// 0 to this count - 1 are valid for get_extra_tkzo_state. s must not be null.
uint32_t get_extra_count_tkzo_state(const tkzo_state* s);
// The state's spare word: copied by copy_tkzo_state, set by no tokenizer,
// so 0 unless a caller stored a value in the record. s must not be null.
uint32_t get_spare_tkzo_state(const tkzo_state* s);
// The current token's type code, one of TOKEN_TYPE_* (0, UNKNOWN, for
// tokenizers that do not classify); name_of_token_type prints it. s must
// not be null.
uint32_t get_type_tkzo_state(const tkzo_state* s);
// Returns how many words the current token of state s covers: its last word number minus its
// first word number plus 1, or 0 when the token was marked ignored. s must not be null.
uint32_t count_words_tkzo_state(const tkzo_state* s);
// Stores value as the current token's start byte offset; nothing else
// changes. s must not be null.
void set_start_tkzo_state(tkzo_state* s, uint32_t value);
// Stores value as the byte offset of the current token's last byte
// (inclusive); nothing else changes. s must not be null.
void set_end_tkzo_state(tkzo_state* s, uint32_t value);
// Stores value as the number of the first word the current token covers.
// s must not be null.
void set_first_word_tkzo_state(tkzo_state* s, uint32_t value);
// Stores value as the number of the last word the current token covers.
// s must not be null.
void set_last_word_tkzo_state(tkzo_state* s, uint32_t value);
// Marks the current token ignored (it then counts as no word) when the low
// byte of value is non-zero, else clears the mark. s must not be null.
void set_ignored_tkzo_state(tkzo_state* s, uint32_t value);
