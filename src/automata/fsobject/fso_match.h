// Dictionary matches inside a text: a one-band object is walked from state 0
// at every start position of the text, its bytes read as band-0 labels, and
// every terminal state reached ends a match.
//
// A match list is an int_array receiving match m's start at index 2m and its
// inclusive end at 2m + 1 (entries beyond the last match stay as they were);
// a values array receives match m's terminal value at index m.
//
// Anchors: when the object's props record has a start or end anchor, the walk
// runs over a copy of the text with byte 2 in front (start anchor) and byte 3
// at the end (end anchor). A match's end is then given as a position in the
// caller's text (one less when byte 2 was added) while its start stays a
// position in the copy, so a match of the whole text has end - start + 1
// equal to the text's length.
#pragma once
#include <stdint.h>

struct fsobject;
struct int_array;

enum : uint32_t {
  FSO_MATCH_LONGEST = 0,   // the longest match at each start
  FSO_MATCH_ALL = 1,       // every match
  FSO_MATCH_SHORTEST = 2,  // the first (shortest) match at each start
};

// Number of matches of fso in text, in order of start and then of end; 0 for
// a null object or when no iterator can be had (the list left as it was).
uint32_t find_matches_fso(int_array* matches, const char* text, fsobject* fso, uint32_t mode);
// Finds the matches of automaton fso in text after lower-casing the ASCII letters A to Z
// of a private copy (text itself is not changed); mode is 0 longest match at each start, 1
// every match, 2 shortest. The matches are stored in matches, in order of start and then
// of end. Returns their number; 0 for a null fso or when no memory (the list left as it
// was).
uint32_t find_matches_lower_fso(int_array* matches, const char* text, fsobject* fso, uint32_t mode);
// find_matches_fso that also stores each match's terminal value in values,
// when given (in mode 0, the longest match's).
uint32_t find_matches_with_values_fso(int_array* matches, int_array* values, const char* text, fsobject* fso,
                                      uint32_t mode);
// Every prefix of the first length bytes of text (a zero byte is read as label
// 0) that the one-band fso accepts: its length into positions and its value
// into values (when given), from index 0, shortest first. The empty prefix
// counts when state 0 is terminal. Returns the number of prefixes.
uint32_t find_prefixes_fso(int_array* positions, int_array* values, fsobject* fso, const char* text,
                           uint32_t length);
