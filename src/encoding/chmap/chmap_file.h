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
// Reads the open byte stream input line by line (line ends kept), decodes
// each line from the encoding id source through cm's tables into 16-bit units
// in a temporary file (removed afterwards), then writes the whole text as UTF-8
// to the open stream output. Neither stream is opened or closed here. Returns 1
// when a line was written; 0, with nothing written, for an empty input, a line
// that fails to decode (an id no table serves, a table cm lacks, a CP1252
// undefined byte), a temporary file that cannot be made, or no memory. Reports
// nothing of its own.
int32_t toutf8_file_chmap(FILE* output, FILE* input, uint32_t source, const chmap* cm);
// Encodes each 16-bit line of input (up to the end, or a line whose first unit
// is 0) into target; a unit the target cannot hold becomes a space. The result
// of the last line; 0 without any line.
int32_t fromuni16_file_chmap(FILE* output, FILE* input, uint32_t target, const chmap* cm);
// Reads the open UTF-8 stream input line by line (line ends kept) and writes
// its text to the open stream output encoded into the encoding id target
// through cm's tables (a character the target cannot hold becomes a space, a
// NUL byte for Big5), by way of a temporary 16-bit file removed afterwards.
// Neither stream is opened or closed here. Returns the result of the last
// line: 1 when it converted, 0 when it failed (an id no table serves, a table
// cm lacks; that line is not written). 0 for an empty input, a temporary file
// that cannot be made, or no memory. Reports nothing of its own.
int32_t fromutf8_file_chmap(FILE* output, FILE* input, uint32_t target, const chmap* cm);
// Reads everything the open stream input holds from its position to its end,
// converts it from the encoding id source into the encoding id target (target
// first) and writes the result to the open stream output. Latin-1 (3) and
// UTF-8 (85) convert between themselves without cm; two Japanese encodings go
// through cm's pair table (the output then ends at its first NUL byte);
// anything else through 16-bit units and cm's tables. Returns 1 on success and
// for an empty input (nothing written); 0 when the conversion fails (an id no
// table serves, a table cm lacks; whatever it left is written) or no memory.
// Neither stream is opened or closed; one id for both gives the warning
// "Source and target encodings are the same".
int32_t map_map_file_chmap(FILE* output, FILE* input, uint32_t target, uint32_t source, const chmap* cm);

// A new deterministic, minimal and pruned automaton: fso with each band-0 byte
// label b replaced by each of its alternatives (the string value of the
// one-byte key b in alternatives, else b alone; a byte-0 label has none and is
// dropped), each alternative re-encoded from source into target through cm as
// a path of its bytes (kept as it is without cm, or when it re-encodes to no
// byte). Labels greater than 255 pass unchanged. With several bands a path's first
// transition carries the other bands' labels, later ones their epsilon
// symbols. fso (not null) is unchanged; alternatives may be null. The caller
// releases the new automaton with FSO_release. Returns null, without a report,
// when fso has no band or more than the bands supported, or no memory.
fsobject* map_fso_chmap(fsobject* fso, hash_string* alternatives, uint32_t source, uint32_t target,
                        const chmap* cm);
