// tag_map: the leading characters of a tag or token name mapped to a 32-bit
// code through a read-only byte automaton whose final states carry value + 1.
//
// File: a two-word header whose second word is 23987398, then the type tag
// 23987398, the version 1 and the automaton in its at_dir_13 stream form.
//
// Release rule: another owner key does nothing; above one reference the count
// drops; at the last one the automaton is released with the key, then the record.
#pragma once
#include <stddef.h>
#include <stdint.h>

struct at_dir_13;

constexpr uint32_t TAG_MAP_TAG = 23987398;
constexpr uint32_t TAG_MAP_VERSION = 1;

struct tag_map {
  uint32_t refcount;
  int32_t owner;
  at_dir_13* automaton;  // one reference held
};
static_assert(sizeof(tag_map) == 16);
static_assert(offsetof(tag_map, automaton) == 8);

// The map in path; null after "%s: cannot open file\n", "%s: incorrect file
// type (%u)\n", "Unknown data type in read_tag_map", "Unknown version in
// read_tag_map" or the automaton reader's report (code 0). The file is closed.
tag_map* load_tag_map(const char* path);
// Looks up the leading characters of the tag or token name (null reads as
// "") in the map m: the walk follows name's bytes from state 0 while
// transitions exist, and the last final state met gives v (its stored value
// less 1; a v of 0 counts only on the state where the walk stopped). When none
// was met, m is null or its automaton has no value table, *code is set to 16
// and 2 returned; else *code = v and the result is v - 10000 when v exceeds
// 10000, else 2. code must not be null. Reports nothing.
uint32_t find_tag_map(uint32_t* code, const char* name, tag_map* m);
// Releases one hold on the tag map m under the owner key owner. Nothing
// happens for a null m or a key that is not its owner; a count greater than 1
// drops by one; otherwise the automaton is released under that key and
// the record freed.
void free_tag_map(tag_map* m, int32_t owner);
