// Thesaurus: words to their synonyms. This build carries no thesaurus reader
// yet: loading reports that the operation is not available.
#pragma once
#include <stdint.h>

struct d_string;
struct thesaurus;

// The thesaurus at path merged with the user file (either may be null); null after
// "operation not available" (code 0) in this build.
thesaurus* load_thesaurus(const char* path, const char* user_path);
// The word's synonyms into out, comma-separated; their number (0 without an entry).
uint32_t lookup_word_thesaurus(d_string* out, const char* word, thesaurus* t);
// Releases a thesaurus; nothing for null.
void free_thesaurus(thesaurus* t);
