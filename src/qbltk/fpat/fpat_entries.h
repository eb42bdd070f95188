// Entry normalisation: an entry file of class-list terms rewritten as a file
// of token-path entries for the numbered builds.
//
// Each non-empty line: a leading open-ended marker ("*" by default) opens the
// entry at its start and is dropped; an unescaped "?" becomes the wildcard
// marker "ZXWQMARKZQJ" and "\?" a literal "?"; the last comma ends the key
// (the value is the rest, as rewritten); a key longer than the marker that
// ends with it opens the entry at its end. The key's tokens are written
// "/"-separated (a wildcard attached to the previous token stays in its
// segment), the wildcard marker as byte 0x1F, "/" as " s", "," as "\c", with
// "/" before the first token and after the last unless the entry is open
// there. A bare "/" path is not written.
#pragma once
#include <stdint.h>

struct case_semantic;
struct tokenizer_o;

// Writes the normalised entries of input to output; 1 when the input was read,
// 0 after "Unable to open %s." (code 0) for either file.
int32_t normalize_entries_clmatcher_fpat(const char* output, const char* input, tokenizer_o* tokenizer,
                                         case_semantic* unused, const char* marker);
