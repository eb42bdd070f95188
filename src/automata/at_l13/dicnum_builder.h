// dicnum_builder: the numbered-dictionary builder. It reads a list file in
// chunks (line modes as in at_l13_list.h), builds each chunk as a tree and
// merges the chunk automata on a stack by level, like the digits of a binary
// counter: two automata of equal level become their minimized union one level
// up. In memory, automata come from a pool and the merges reuse two work
// regions and a pair table. With the low-memory option every automaton is
// made fresh and each stack entry waits in a temporary file of its stack
// position (106, 24 and the stored at_l13 form), named once per position and
// deleted when the builder is released.
//
// Use: new_dicnum_builder, set_separator_dicnum_builder,
// set_file_dicnum_builder, optionally the chunk and mode setters,
// set_option_dicnum_builder, lst_tvf_atl13_buff, release_dicnum_builder.
//
// Release rule: nothing for another owner; at the last reference everything
// goes; otherwise the count drops.
#pragma once
#include <stdint.h>

struct at_l13;
struct d_strings;
struct hash_lpair;
struct int_stack;
struct named_stream;
struct object_pool;
struct plmr;
struct ptr_stack;

// The merge stack: automata (null while an entry waits in its file) and levels.
struct dicnum_stack {
  int32_t use_files;   // equal to the builder's low-memory option
  ptr_stack* automata;
  int_stack* levels;
  d_strings* names;    // temporary file name by stack position
  int32_t highest;     // highest position that received a file, -1 for none
};

struct dicnum_builder {
  uint32_t refcount;
  int32_t owner;
  int32_t low_memory;  // default 0
  uint32_t chunk;      // lines per chunk, default 65536
  uint8_t separator;   // default ','
  int32_t mode;        // default 1
  named_stream* input;
  dicnum_stack stack;
  plmr* work;          // work regions and pair table of the in-memory merges
  plmr* keys;
  hash_lpair* pairs;
  object_pool* pool;   // at_l13 pool
};

constexpr uint32_t DICNUM_DEFAULT_CHUNK = 65536;

// A builder with the defaults; null when no memory.
dicnum_builder* new_dicnum_builder(void);
void set_separator_dicnum_builder(dicnum_builder* b, uint8_t separator);
// Lines per chunk (0 taken as 1 by the build).
void set_chunk_dicnum_builder(dicnum_builder* b, uint32_t lines);
void set_mode_dicnum_builder(dicnum_builder* b, int32_t mode);
// Sets the low-memory option and the temporary-file flag: nonzero frees the work
// regions and the pair table, 0 keeps them (making them again when missing).
void set_option_dicnum_builder(dicnum_builder* b, int32_t value);
// Opens path for reading ("r") as the input, closing a former one; 1, or 0 after
// "%s: cannot open file\n".
int32_t set_file_dicnum_builder(dicnum_builder* b, const char* path);
// Builds the minimal at_l13 of the input's words (an input without lines gives
// state 0 alone). In modes 0 and 1 a line without the separator is reported
// ("Input line incorrectly formatted, separator \"%c\" missing:\n----\n  %s\n----\n")
// and the build goes on: mode 1 adds the whole line with value 5, mode 0
// nothing. The result belongs to the caller (count 0). Null without an input or
// after a temporary file could not be written or read back.
at_l13* lst_tvf_atl13_buff(dicnum_builder* b);
// Merges the stack's top entries while there are two and final is set or their
// levels are equal, each union pushed one level up. 1, or 0 when a temporary file
// failed (reported).
int32_t push_dicnum_stack(dicnum_stack* stack, int32_t final, dicnum_builder* b);
// Release rule above; the last release closes the input, releases what the stack
// holds, deletes every temporary file and frees the rest.
void release_dicnum_builder(dicnum_builder* b, int32_t owner);
