// Word lists into minimal at_l13 automata.
//
// Each word becomes a path from state 0 whose last state carries the word's
// terminal value. A list line (its CR and LF removed; an empty line adds
// nothing) gives its word and value by the builder's mode:
//
//   mode  line                word                                   value
//   0     word SEP number     before the first separator, simple     number + 1
//   1     word SEP anything   before the first separator, simple     5
//   2     word                the whole line, simple escapes         5
//   3     word                the whole line, extended escapes       5
//   4     word SEP number     before the last separator, extended    number + 1
//
// Simple escapes: \c comma, \n line feed, \r carriage return. Extended: \t,
// \n, \r, \\, \/ and \x followed by exactly two hexadecimal digits. A
// backslash before anything else stays, and the next byte is read normally.
// In mode 4 a line without a separator, or with one only at its start, gives
// the empty word.
//
// A whole list is read in chunks: each chunk is built as a tree, minimized,
// and merged with the others by union and minimization as the digits of a
// binary counter, so memory follows the minimal automata rather than the
// list. When the host has asked for progress (set_quiet_builders(0)), it goes
// to the report handler as messages (code 4): "0...", the running line total
// as "%d...", then "done.".
#pragma once
#include <stdint.h>
#include <stdio.h>

struct at_l13;

// Terminal value of a word listed without a number.
constexpr uint32_t LIST_WORD_VALUE = 5;
// States a chunk or merge automaton of the builders starts with.
constexpr uint32_t LIST_CHUNK_CAPACITY = 200000;

// Adds word as a path from start: existing transitions are followed (the first
// one with each byte), new states made for the rest, and the last state gets
// value. A path that already ends in another nonzero value keeps it, after
// "The automaton contains a path labeled \"%s\", associated with a terminal
// state of type %d, which is incompatible with the new one (%d).\n" (error).
// The minimal flag becomes 0. An empty word, or a start that is not a state,
// adds nothing. Returns 0 when a state or transition could not be added (no
// memory or the state bound; the path is then partly made), else 1.
int32_t add_path_tree_atl13(at_l13* a, uint32_t start, const char* word, uint32_t value);

// Clears a, gives it state 0 and adds up to line_count lines of stream (0 taken
// as 1) as tree paths; with_separator 0 makes every line a whole word by the
// mode's escapes. In modes 0 and 1 a line without the separator ends the chunk
// after "The line\n%s\n is incorrectly formatted. One separator '%c' is
// expected.\n" (error), before the flags below. Then deterministic,
// accessible, coaccessible, transitions ordered, acyclic and band 0
// subsequential become 1, ambiguous 0. Returns the lines read. Without memory
// for its line buffers it reads nothing; a word that cannot be added ends the
// chunk, flags unset.
uint32_t lst_atl13_buff(at_l13* a, FILE* stream, int32_t with_separator, uint8_t separator,
                        uint32_t line_count, int32_t mode);

// The minimal at_l13 of every word of stream, read in chunks of chunk lines (0
// taken as 1). Null only when no memory (or a word passes the state bound):
// never an automaton short of some word.
at_l13* build_from_list_file_at_l13(FILE* stream, uint8_t separator, uint32_t chunk, int32_t mode);

// Silences (nonzero, the start) or asks for (0) the builders' progress, sent to
// the report handler as messages. Process-wide: set before builds run on
// several threads.
void set_quiet_builders(int32_t flag);
// The same for the calling thread only (either flag silences); returns the
// thread's previous setting, for the caller to put back.
int32_t set_thread_quiet_builders(int32_t flag);
// True when the builders' progress is asked for and the calling thread is not
// silenced: the switch of every builder's progress messages.
bool progress_on_builders(void);
