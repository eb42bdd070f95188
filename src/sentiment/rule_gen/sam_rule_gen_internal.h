// Helpers the rule generator's sources share.
#pragma once
#include <stdint.h>

struct d_string;
struct d_strings;
struct sam_word_tags;

namespace sam_gen {

// The text of s, "" for null.
const char* text_of(const d_string* s);
// list emptied, then text's non-empty ","-separated fields; their number.
uint32_t split_list(d_strings* list, const d_string* text);
uint32_t slash_count(const char* s);
// Appends the XML-escaped text with CR and LF turned into spaces.
void append_escaped(d_string* out, const char* text, d_string* scratch);
// out = text with ASCII letters lowered.
void lower_letters(d_string* out, const char* text);
bool has_char(const char* s, const char* set);
// Appends the file's lines, empty ones and those beginning with "#" skipped; 0 when it cannot be opened.
int32_t read_rule_lines(d_strings* lines, const char* path);
// Adds tag to word's distinct tags.
void add_word_tag(sam_word_tags* d, const char* word, const char* tag);

}  // namespace sam_gen
