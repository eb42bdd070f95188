// Compiling Chinese multi-dictionaries from word lists: UTF-8 lines of a word,
// ",", and its info (to a CR or the line end). Lines are sorted byte-wise,
// repeats dropped; the infos of one word are joined by "," in line order;
// each distinct joined info gets one number, words with equal infos sharing
// it. The intermediate list "dicnum.txt" (16-bit big-endian lines: word,
// ",", number + 1) is written into the working directory and left there: two
// compilations sharing a working directory overwrite each other's file.
#pragma once
#include <stdint.h>

struct chmap;
struct c_mdic_predef;

// -1, 0 or 1: the two NUL-terminated lines compared as unsigned bytes.
int32_t compare_lines_c_mdic(const char* a, const char* b);
// The predefined dictionary of the word list, its numbers starting at the
// info count of start (0 without start). Null after "can't open working
// directory" or when no memory. A word list that cannot be read reports
// "there is an error in the dictionary" and counts as empty.
c_mdic_predef* build_c_mdic_predef(const char* words, const char* work_dir, c_mdic_predef* start, chmap* map);
// Writes a compiled dictionary file (u32 89134133, the lattice kind) from the
// predefined dictionary file, the word list (or none) and the ASCII
// sub-tokenizer file. Writes nothing after "can't build without predef
// dictionary\n" (no path, or a file that does not load), "can't build
// without tokenizer file\n" (no path) or the tokenizer loader's report, all
// given before the word list is compiled; nor after "predef dictionary info
// wrong\n", the word list's reports that stop a build, or "Unable to open
// %s." for the output.
void build_c_mdic(const char* output, const char* predef, const char* words, const char* work_dir,
                  const char* tokenizer, chmap* map);
