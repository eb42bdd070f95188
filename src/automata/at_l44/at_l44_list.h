// Symbol lists into minimal at_l44 automata.
//
// Byte lists: each line is a sequence of symbols cut at the symbol separator,
// each symbol numbered by the automaton's alphabet (added when new). Mode 0:
// the whole line, value 5. Mode 1: the symbols run up to the value separator
// and the decimal number after it + 1 is the value; a line without it is
// reported "Incorrectly formatted line, expected a separator character
// '%c'\n=> %s\n" and skipped. Empty symbols (separators side by side, or at
// either end) are left out. An empty line ends a chunk.
//
// 16-bit lists (UTF-16 in the byte order of the caller's state, which a
// byte-order mark sets): each unit of a line is a label. Mode 0: the whole
// line, value 5. Mode 1: the units before the key unit, value the number after
// it + 1; a line without the key unit is skipped.
//
// A whole list is read in chunks; each chunk is built as a tree, minimized and
// merged with the others by union and minimization as the digits of a binary
// counter. When progress is asked for (set_quiet_builders(0)) it goes to the
// report handler as messages: "0...", the running total of chunk sizes as
// "%d...", then "done.". The result is minimized but keeps the
// states the merges left unreachable until it is pruned.
#pragma once
#include <stdint.h>
#include <stdio.h>

struct alph_o;
struct at_l44;
struct fsobject;
struct plmr;

// Clears a, gives it state 0 and adds lines of stream as tree paths until the
// end of the stream, an empty line (consumed) or line_count lines added (0 taken
// as 1; no further line is read). The line buffers come from region when given.
// A mode other than 0 and 1, or an automaton without an alphabet, is reported and
// nothing is read. Then deterministic, accessible, coaccessible, transitions
// ordered, acyclic and band-0 subsequential become 1 and ambiguous 0. Returns the
// lines added.
uint32_t lst_at_l44_buff(at_l44* a, FILE* stream, uint8_t symbol_separator, int32_t mode, uint8_t value_separator,
                         uint32_t line_count, plmr* region);
// The same for 16-bit lines until the end of the stream or line_count lines read;
// *little_endian keeps the byte order across calls (nonzero: little-endian).
// Returns the lines read.
uint32_t read_ulist_at_l44(at_l44* a, FILE* stream, int32_t mode, uint16_t key_unit, uint32_t line_count,
                           int32_t* little_endian);

// The minimal at_l44 of every line of stream, in chunks of chunk lines (0 taken as
// 1), labels numbered by alphabet, which the result holds. Null after a report
// when there is no alphabet or the mode is unknown, or when no memory.
at_l44* build_from_list_file_at_l44(FILE* stream, uint32_t chunk, uint8_t symbol_separator, uint8_t value_separator,
                                    int32_t mode, alph_o* alphabet);
// The same for 16-bit lines, over a new integer alphabet; band 0 subsequential.
at_l44* build_from_ulist_file_at_l44(FILE* stream, uint16_t key_unit, uint32_t chunk, int32_t mode);
// build_from_ulist_file_at_l44 (separator as key unit, flag as mode) wrapped as an FSO.
fsobject* build_from_list_file_at_l44_fso(FILE* stream, uint16_t separator, uint32_t chunk, int32_t flag);

// Names other modules use for build_from_list_file_at_l44.
inline at_l44* build_from_list_at_l44(FILE* stream, uint32_t chunk, uint8_t symbol_separator,
                                      uint8_t value_separator, int32_t mode, alph_o* alphabet) {
  return build_from_list_file_at_l44(stream, chunk, symbol_separator, value_separator, mode, alphabet);
}
inline at_l44* build_from_symbol_list_file_at_l44(FILE* stream, uint32_t chunk, uint8_t symbol_separator,
                                                  uint8_t value_separator, int32_t mode, alph_o* alphabet) {
  return build_from_list_file_at_l44(stream, chunk, symbol_separator, value_separator, mode, alphabet);
}
