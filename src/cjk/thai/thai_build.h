// Builds of Thai tokenizer files (u32 230498235, then the body of
// thai_utkzo.h), and the export of a universal tokenizer file as a byte-text
// tokenizer file of the wrapper kind 544590807.
//
// The dictionary build works through text files in a working directory:
// "/dic-templ.txt" (UTF-8 lines word,lengths: the unit lengths of the word's
// sub-words joined by '/'), "/dic-templ-sort.txt" (the same, sorted),
// "pre-dicnum.txt" (16-bit lines word,information id), "dicnum.txt" (the
// lines whose lengths add up to the word's length, each word once) and
// "punc-uni.txt" (the punctuation list in 16-bit lines). 16-bit files are
// big-endian; the two that the list build reads (dicnum.txt, punc-uni.txt)
// begin with a byte-order mark, as must the 16-bit lists of the two-list build
// when they are big-endian (without one they are read little-endian). Input
// lists of the dictionary build are UTF-8 lines; a line
// holding a comma is ignored. Without a segmented list the build uses the
// template file already in the working directory, plus the plain list.
//
// Every message of the builds goes to the error handler: "length mismatch" as
// a warning, the others ("I can't open the file %s.", "Can't open file: %s",
// "Can't open tkzo to write", ...) with code 0.
#pragma once
#include <stdint.h>

struct chmap;

// Builds the Thai tokenizer file output from the plain word list (may be
// null), the punctuation list, the segmented word list (sub-words separated by
// '/'; may be null) through the working directory dir, converting UTF-8 to
// units with map. 0 when the file was written, -1 after a stop message (a
// list that cannot be opened is named; lists that hold no word stop the build).
int32_t build_thai_tokenizer(const char* output, const char* plain_list, const char* punctuation_list,
                             const char* segmented_list, const char* dir, const chmap* map);
// Builds the Thai tokenizer file output from a dictionary list and a
// punctuation list of 16-bit lines; every word of it is one whole token. 0
// when the file was written, -1 after "Can't open file: %s\n", "I can't open
// the file %s.\n", "No word to build the Thai tokenizer from: %s holds none"
// or "punc and dictinoary are requiered to build thai dicitonary" (reported
// before the output is created).
int32_t build_thai_tokenizer_from_lists(const char* output, const char* dictionary_list,
                                        const char* punctuation_list);
