// New-word discovery for Chinese text: strings of two or more CJK ideographs
// that the tokenizer's dictionary does not hold, that the tokenizer splits
// across tokens, and that occur at least twice without overlapping their
// first occurrence. Served for the c_mdic kinds (32120324) and the Chinese
// segmentation dictionary kind (12354039); any other kind finds nothing.
//
// Lengths run from 2 to m - 1; findings come in order of length, then of
// first appearance, each as the byte range of its first occurrence.
#pragma once
#include <stdint.h>

struct chmap;
struct int_array;
struct u_tokenizer_o;

// Clears starts and ends and appends the byte range [start, end) of each
// finding in the length bytes of text (encoding 84: 16-bit units in memory
// order; else decoded through map). Returns the number of findings; 0 as
// well for an encoding whose byte offsets cannot be given (after the
// decoder's warning).
uint32_t find_new_words_u_tokenizer_o(int_array* starts, int_array* ends, const char* text, uint32_t length,
                                      uint32_t encoding, uint32_t m, u_tokenizer_o* tokenizer, chmap* map);
// Writes "%s [%d-%d]\n" (the finding's bytes, its start and end) per finding
// of the text file into the report file; a file that cannot be read is an
// empty text. Writes nothing after "Unable to open %s." for the report.
void find_new_words_file_u_tokenizer_o(const char* report, const char* path, uint32_t encoding, chmap* map,
                                       u_tokenizer_o* tokenizer, uint32_t m);
// New-word discovery over a set of files: reads the list file (one document
// path a line), decodes each document with the encoding id through map, and
// looks in it for new words of tokenizer (a Chinese c_mdic or segmentation
// dictionary tokenizer; any other kind finds nothing): strings of 2 to m - 1
// CJK ideographs that its dictionary does not hold, that it splits across
// tokens and that occur at least twice in the document. Counts in how many
// documents each string is found and writes each string found in at least
// threshold documents, one per line in order of first appearance, to the
// file output. An unreadable document counts as empty; an unreadable list
// gives no lines; an output that cannot be created writes nothing after
// "Unable to open %s." (code 0). No argument may be null.
void count_new_words_files_u_tokenizer_o(const char* output, const char* list, uint32_t encoding, chmap* map,
                                         u_tokenizer_o* tokenizer, uint32_t m, uint32_t threshold);
