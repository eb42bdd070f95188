// Stored pieces that several analyzer kinds share: counted lists of pool
// offsets, the string pool, flagged sub-automata and the version word.
//
// A counted list set is, on the stream, for each list a u32 count and then
// count items of `width` u32 words each. In memory the items of all lists
// sit one after another in one int_array and list i spans the items
// starts[i] .. starts[i + 1] - 1.
//
// The readers check every count against what the stream still holds before
// anything is allocated from it, and read bulk words in bounded pieces, so a
// stream of unknown length only costs the memory its bytes really fill.
#pragma once
#include <stdint.h>
#include <stdio.h>

struct int_array;
struct d_string;
struct fsobject;

struct mdic_lists {
  int_array* starts;  // count + 1 item indexes
  int_array* items;   // width words per item
  uint32_t count;     // lists
  uint32_t width;     // words per item
};

// Item i of list `list` as a pointer to its `width` words; null beyond the list.
const uint32_t* item_mdic_lists(const mdic_lists* l, uint32_t list, uint32_t i);
// Number of items of list `list` (0 beyond the lists).
uint32_t size_mdic_lists(const mdic_lists* l, uint32_t list);
// Reads count lists of width-word items into l (l's arrays are created here).
// False when the stream is cut, a count exceeds what it holds, or no memory;
// l is then left for free_mdic_lists.
bool read_mdic_lists(FILE* f, mdic_lists* l, uint32_t count, uint32_t width);
// Writes the lists (count and items of each; the number of lists is the caller's).
void write_mdic_lists(FILE* f, const mdic_lists* l);
// True when every item word lies below bound.
bool words_below_mdic_lists(const mdic_lists* l, uint32_t bound);
// Frees both arrays (either may be null).
void free_mdic_lists(mdic_lists* l);

// Reads a u32 into *value; false when the stream ends first.
bool read_word_mdic(FILE* f, uint32_t* value);
// Reads the version word: 1 for version 1; 0 after "can't read this version"
// (error) for any other value; -1 without a report when the stream ends first.
int32_t read_version_mdic(FILE* f);
// True when the stream can still hold count items of at least min_bytes each.
bool may_hold_mdic(FILE* f, uint64_t count, uint64_t min_bytes);

// Reads a u32 flag and, when it is not 0, an FSO stream. *fso receives the FSO
// or null; false when the stream is cut or the FSO cannot be read.
bool read_flagged_fso_mdic(FILE* f, fsobject** fso);
// Writes 1 and the FSO stream, or 0 when fso is null.
void write_flagged_fso_mdic(FILE* f, fsobject* fso);
// Reads an FSO stream that must be there; null when it cannot be read.
fsobject* read_fso_mdic(FILE* f);

// Reads a pool of size bytes into a new d_string; null when the stream is cut,
// no memory, or a non-empty pool does not end with a NUL.
d_string* read_pool_mdic(FILE* f, uint32_t size);
// Writes the size and the pool bytes (in pieces of at most 32 MiB).
void write_pool_mdic(FILE* f, const d_string* pool, uint32_t size);

// A zeroed record of size bytes filled by read_body from a body that begins
// with the version word. Null after "can't read this version", or after
// "Incorrect file type" when the version word is cut or read_body fails
// (release then frees what it read).
void* read_versioned_body_mdic(FILE* f, uint32_t size, bool (*read_body)(FILE* f, void* record),
                               void (*release)(void* record));
// Reports a cut or corrupt body ("Incorrect file type", error); returns null.
void* corrupt_body_mdic(void);
