// tokenizer_map: one universal tokenizer per language, loaded from a
// configuration file, handed out by language name or code; and the roots of
// the current token of a Korean or Japanese universal tokenizer.
//
// Configuration (text lines, CR and LF removed): a line whose first byte is
// '#' is a comment; leading blanks and tabs are skipped; "CHMAP:" then blanks
// or tabs and the path of a character-map file (the rest of the line, used as
// written; a later line replaces an earlier map); otherwise a language line:
// the name (up to a blank, a tab or ':'), blanks or tabs, ':', blanks or tabs,
// the path of a universal tokenizer file (up to the end, a blank, a tab or
// ','; the rest is ignored). A line without ':' is skipped. A tokenizer path
// without '/' or '\' is read from the configuration's directory.
//
// The map owns its tokenizers (owner key 1 each) and its character map.
// Release rule: nothing for another owner; above one reference the count
// drops; the last releases the map, the tables and each tokenizer that carries
// the caller's key (through its free slot, under the key its members were
// read with, 0).
#pragma once
#include <stddef.h>
#include <stdint.h>

struct chmap;
struct d_ustring;
struct hash_long;
struct hash_string;
struct ptr_array;
struct u_tokenizer_o;
struct u_tkzo_state;

struct tokenizer_map {
  uint32_t ref_count;   // 0 after loading
  uint32_t owner;       // 1 after loading
  chmap* map;           // from the "CHMAP:" line; null without one
  uint32_t count;       // tokenizers loaded
  uint32_t pad;
  hash_string* names;   // name as configured -> tokenizer index
  hash_long* codes;     // language code -> tokenizer index
  ptr_array* tokenizers;  // u_tokenizer_o, in configuration order
};
static_assert(sizeof(tokenizer_map) == 48);
static_assert(offsetof(tokenizer_map, map) == 8);
static_assert(offsetof(tokenizer_map, count) == 16);
static_assert(offsetof(tokenizer_map, names) == 24);
static_assert(offsetof(tokenizer_map, codes) == 32);
static_assert(offsetof(tokenizer_map, tokenizers) == 40);

// The map of the configuration at path; null after "Unable to open %s.\n",
// a loader's report (everything loaded so far released), or when no line
// loaded anything. A Korean dictionary tokenizer named as KOREAN is put in
// span mode.
tokenizer_map* load_tokenizer_map(const char* path);
// The tokenizer the map m gives for language: the one configured under that exact name,
// else one configured for a name of that language's code. Null when m or language is
// null or no tokenizer fits. The map keeps the tokenizer: the caller takes no reference.
u_tokenizer_o* find_tokenizer_map(tokenizer_map* m, const char* language);
// Releases a tokenizer map: nothing for null or another owner key; at a count
// less than 2 frees it with the tokenizers it keeps, else lowers the count.
void release_tokenizer_map(tokenizer_map* m, uint32_t owner);

// The roots of the state's current token into out, NUL-terminated: for the
// Korean dictionary kind, the root of each morpheme of its label ("root:tag"
// joined by '/', anything after a '|' ignored) followed by '|', returning their
// count, or the token text and '|' with 0 when there is none; for the Japanese
// multi-dictionary kind, the label up to its first ';' and '|', returning 1;
// any other kind leaves out untouched and returns 0.
uint32_t get_token_roots_u_tokenizer_o(d_ustring* out, u_tkzo_state* state, u_tokenizer_o* t);
