// Re-encoding whole files and the byte labels of automata through a
// character-map set (conversions as in chmap_convert.h).
//
// 16-bit text in files is two bytes per unit, big-endian, without a
// byte-order mark. Byte text is read line by line with the line end kept.
// The file operations neither open nor close the caller's streams, report
// nothing of their own, and return 1 on success, 0 on failure.
#pragma once
#include <stdint.h>
#include <stdio.h>

struct chmap;
struct fsobject;
struct hash_string;

// Decodes each line of input from source and writes its units; stops with 0 at
// the first line that fails (the lines before it written). 0 for an empty input.
int32_t touni16_file_chmap(FILE* output, FILE* input, uint32_t source, const chmap* cm);
// Decodes input as touni16_file_chmap does into a temporary file (removed
// afterwards), then writes it as UTF-8. 1 when a line was written.
int32_t toutf8_file_chmap(FILE* output, FILE* input, uint32_t source, const chmap* cm);
// Encodes each 16-bit line of input (up to the end, or a line whose first unit
// is 0) into target; a unit the target cannot hold becomes a space. The result
// of the last line; 0 without any line.
int32_t fromuni16_file_chmap(FILE* output, FILE* input, uint32_t target, const chmap* cm);
// Decodes input from UTF-8 into a temporary file (removed afterwards), then
// encodes it as fromuni16_file_chmap does.
int32_t fromutf8_file_chmap(FILE* output, FILE* input, uint32_t target, const chmap* cm);
// Converts everything input holds from its position to its end, as
// map_map_chmap_with_len does. An empty input gives 1 and no output; a failed
// conversion writes what it left and gives 0. Between two Japanese encodings
// the output ends at its first NUL byte.
int32_t map_map_file_chmap(FILE* output, FILE* input, uint32_t target, uint32_t source, const chmap* cm);

// A new deterministic, minimal and pruned automaton: fso with each band-0 byte
// label b replaced by each of its alternatives (the string value of the
// one-byte key b in alternatives, else b alone; a byte-0 label has none and is
// dropped), each alternative re-encoded from source into target through cm as
// a path of its bytes (kept as it is without cm, or when it re-encodes to no
// byte). Labels above 255 pass unchanged. With several bands a path's first
// transition carries the other bands' labels, later ones their epsilon
// symbols. fso is unchanged; null when no object can be made.
fsobject* map_fso_chmap(fsobject* fso, hash_string* alternatives, uint32_t source, uint32_t target,
                        const chmap* cm);
