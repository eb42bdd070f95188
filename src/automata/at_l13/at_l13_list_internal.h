// Shared by the list builders: one list line into a word and a value, and the
// progress they report when asked.
#pragma once
#include <stdint.h>

struct d_string;
struct fso_props;

enum class list_line : uint8_t { word, empty, no_separator };

// Decodes line by mode (at_l13_list.h) into word and *value. with_separator 0
// reads every line as a whole word. no_separator: modes 0 and 1 found no
// separator (word and value then untouched).
list_line parse_list_line(d_string* word, uint32_t* value, const d_string* line, int32_t mode, uint8_t separator,
                          bool with_separator);
// Decodes the whole line by mode's escapes (simple for modes 0 to 2) into word.
void decode_list_word(d_string* word, const d_string* line, int32_t mode);
// The flags of a built chunk: deterministic, accessible, coaccessible,
// transitions ordered, acyclic and band 0 subsequential 1, ambiguous 0.
void set_chunk_flags(fso_props* p);
// "%d..." with n as a message, when progress is on.
void progress_builders(uint32_t n);
// "done." as a message, when progress is on.
void progress_done_builders(void);
