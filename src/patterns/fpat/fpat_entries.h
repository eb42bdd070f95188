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

// ---- token-path entry files
//
// Entry lines 'key,value' (the key before the last comma; lines without a
// comma skipped). In a key "/" and the escapes "\t", "\n", "\r", "\\" and
// "\xHH" are separator items: tokens of their own, remembered in the
// dictionary's separators table; the text between them is cut into tokens by
// the tokenizer. A key 'new york\tcity' becomes the path '/new/york/\t/city/';
// a "/" item is written " s", as a "/" inside a token. Work lists go through
// temporary files, all removed before the build returns.
struct fpat;

// The dictionary of the token paths of an entry file. wildcard: "?" matches a
// letter of the wildcard class; numbered (without wildcard): values in the
// value table behind a numbering rev_fso, else value + 1 as rev_fso state
// types; option: the list builders' low-memory option; lower: keys
// lower-cased, lowercase set. Takes a reference on the tokenizer (a count of 1
// is raised to 2). Null, without a message, for a file or work file that
// cannot be opened, a tokenizer without state, or an invalid escape in a key.
fpat* build_fpat(const char* path, tokenizer_o* tokenizer, int32_t wildcard, int32_t numbered, int32_t option,
                 int32_t lower);
