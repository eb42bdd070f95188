// t_sort: sorts the lines of a text file into another text file when the file
// may be larger than memory. The input is cut into chunks of a byte budget;
// each chunk is sorted in memory and written to a chunk file beside the input
// (or in the working directory for standard input), and the chunk files are
// merged. An input that fits in one chunk is written straight to the output.
//
// Lines lose their trailing CR and LF; empty lines are dropped; every output
// line ends with LF. The sort is not stable.
//
// Orders (mode):
//   0      text: bytes compared as unsigned, a prefix before its extensions
//   3      first field: the texts up to the first comma, then only the common
//          length of the second fields (k,1 equals k,10; k,10 goes before k,9;
//          a line without a comma goes after every line that begins with it)
//   other  number: the leading run of ASCII digits as an unsigned 32-bit
//          number, 0 when the line does not begin with a digit
// descending reverses text and number order (mode 3 ignores it); unique drops
// repeated lines.
//
// Not locked; concurrent sorts of distinct inputs are safe (chunk files get
// unique names), and every chunk file is deleted before the sort returns.
#pragma once
#include <stdint.h>

// Sorts input into output ("-" for standard input or output; both streams are closed
// at the end, standard ones included). 0 on full success; -1 when the input or the
// output cannot be opened, or when a chunk file or the output cannot be created,
// written, reopened or closed (reported with code 0; no output is made when a chunk
// fails).
int32_t t_sort(const char* input, const char* output, int32_t mode, int32_t descending, int32_t unique,
               uint32_t chunk_size);
