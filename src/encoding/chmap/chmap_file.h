// Re-encoding whole files and the byte labels of automata through a
// character-map set (conversions as in chmap_convert.h).
//
// 16-bit text in files is two bytes per unit, big-endian, without a
// byte-order mark. Byte text is read line by line with the line end kept.
// The file operations neither open nor close the caller's streams and return
// 1 on success, 0 on failure. An encoding they cannot convert is reported
// (code 0) before anything is read, as the text conversions report it; a line
// that fails to convert stops the conversion with "Line %u of the input cannot
// be converted from encoding '%s'; the lines before it were written" ("into"
// when encoding), the lines before it written.
#pragma once
#include <stdint.h>
#include <stdio.h>

struct chmap;
struct fsobject;
struct hash_string;

// Decodes each line of input from source and writes its units; stops with 0 at
// the first line that fails (reported with its number; the lines before it
// written). 0 for an empty input.
int32_t touni16_file_chmap(FILE* output, FILE* input, uint32_t source, const chmap* cm);
// Reads the open byte stream input line by line (line ends kept), decodes
// each line from the encoding id source through cm's tables into 16-bit units
// in a temporary file (removed afterwards), then writes the text as UTF-8 to
// the open stream output. Neither stream is opened or closed here. Returns 1
// when every line was decoded and written. Returns 0 without a report, nothing
// written, for an empty input; after the conversions' report (code 0), nothing
// written, for an id no table serves or a table cm lacks; after "Line %u of
// the input cannot be converted from encoding '%s'; the lines before it were
// written" for a line that fails to decode (a CP1252 undefined byte, no
// memory), the lines before it written as UTF-8; after "Cannot make a
// temporary file for the conversion" when the temporary file cannot be made.
int32_t toutf8_file_chmap(FILE* output, FILE* input, uint32_t source, const chmap* cm);
// Encodes each 16-bit line of input (up to the end, or a line whose first unit
// is 0) into target; a unit the target cannot hold becomes a space. 1 when
// every line was encoded; 0 without any line, or after a report: the
// conversions' for a target no table serves (nothing written), or the failing
// line's number (the lines before it written).
int32_t fromuni16_file_chmap(FILE* output, FILE* input, uint32_t target, const chmap* cm);
// Reads the open UTF-8 stream input line by line (line ends kept) and writes
// its text to the open stream output encoded into the encoding id target
// through cm's tables (a character the target cannot hold becomes a space, a
// NUL byte for Big5), by way of a temporary 16-bit file removed afterwards.
// Neither stream is opened or closed here. Returns 1 when every line was
// converted. Returns 0, nothing written, after the conversions' report (code
// 0) for an id no table serves or a table cm lacks; 0 without a report for an
// empty input; 0 after "Line %u of the input cannot be converted into encoding
// '%s'; the lines before it were written" (no memory) or "Cannot make a
// temporary file for the conversion".
int32_t fromutf8_file_chmap(FILE* output, FILE* input, uint32_t target, const chmap* cm);
// Reads everything the open stream input holds from its position to its end,
// converts it from the encoding id source into the encoding id target (target
// first) and writes the result to the open stream output. Latin-1 (3) and
// UTF-8 (85) convert between themselves without cm; two Japanese encodings go
// through cm's pair table (the output then ends at its first NUL byte);
// anything else through 16-bit units and cm's tables. Returns 1 on success and
// for an empty input (nothing written); 0 after the conversions' report (code
// 0) for an id no table serves, a null cm or a table cm lacks (nothing
// written), and for no memory.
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
// releases the new automaton with FSO_release. Returns null after "An
// automaton of %u bands cannot be re-encoded (1 to %u bands)" when fso has no
// band or more than 64, after the conversions' report (code 0) when cm is
// given and source or target is an id no table serves or whose table cm lacks,
// and for no memory.
fsobject* map_fso_chmap(fsobject* fso, hash_string* alternatives, uint32_t source, uint32_t target,
                        const chmap* cm);
