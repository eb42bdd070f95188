// alph_o: the record through which every alphabet kind is used.
//
// An alphabet maps symbol texts (NUL-terminated bytes) to dense ids from 0 and
// back. Each kind (growable string tables, frozen tables, single bytes,
// integer and float weights, dictionary alphabets of the automaton formats,
// index vocabularies) fills one record of 128 pointer-sized cells as far as it
// supports the operations; a caller calls the cell it needs, and an empty cell
// means the kind does not offer that operation. Cell i sits at byte 8 x i, and
// hosts read the type id at byte 8 (the shared body get_count_list serves
// get_type_alph_o), so the layout is fixed.
//
// Sharing: holders add 1 to the refcount; each kind's release drops one
// reference and frees the implementation and record at the last one. The
// table wrappers free at the last reference whatever owner key is given and
// compare the key only before decrementing.
//
// An alphabet shared by several objects of one stream is written once: the
// alphabet reference is 8533, 1, then the cookie record (1, cookie) followed
// by the alphabet's write output (106, type id, body), or (0, cookie) when the
// alphabet was already written to that stream.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

struct d_string;
struct scratch_pool;

struct alph_o {
  uint32_t refcount;                                   // cell 0
  int32_t owner;
  uint32_t type;                                       // cell 1: kind (type ids below)
  uint32_t type_pad;
  void* impl;                                          // cell 2: the kind's object
  uint32_t (*size)(alph_o* a);                         // symbols; unbounded kinds 100000000
  uint32_t (*add)(alph_o* a, const char* text);        // id, adding the text when absent
  // id, or 100000000; kinds that need temporaries take them from pool when given
  uint32_t (*find)(alph_o* a, const char* text, scratch_pool* pool);
  // Copies the id's text cut to n - 1 bytes and a NUL: 1 when it all fitted,
  // 0 when cut or epsilon, 100000000 for an unknown id.
  uint32_t (*str_buf)(alph_o* a, char* buf, uint32_t n, uint32_t id);
  uint32_t (*str)(alph_o* a, d_string* out, uint32_t id);  // 100000000 when the id has no text
  void* hook8;                                         // automaton alphabets only
  void (*write)(alph_o* a, FILE* stream);              // object header (106, type), then body
  uint32_t (*get_epsilon)(alph_o* a);                  // cell 10
  uint32_t (*set_epsilon)(alph_o* a, uint32_t id);
  uint32_t (*extend)(alph_o* a, uint32_t x, uint32_t y);  // product of two labels
  void* cell13;                                        // never filled
  uint32_t (*plus)(alph_o* a, uint32_t x, uint32_t y);    // choice of two labels
  uint32_t (*divide)(alph_o* a, uint32_t x, uint32_t y);  // residual
  alph_o* (*to_dictionary)(alph_o* a);
  alph_o* (*inner_dictionary)(alph_o* a);
  int32_t (*check_struct)(alph_o* a, void* x, void* y, void* z);
  void (*release)(alph_o* a, int32_t owner);           // drops one reference
  int32_t (*set_owner)(alph_o* a, int32_t owner);      // cell 20; stores the key, 1
  void (*free)(alph_o* a);                             // frees without reference check
  void (*clear)(alph_o* a);                            // empties the alphabet
  alph_o* source;                                      // data: what a writable copy came from
  alph_o* (*create_extendable_copy)(alph_o* a, void* x, void* y, void* z);
  int32_t (*prepare)(alph_o* a);
  int32_t (*unlock_dictionary)(alph_o* a);
  uint64_t (*size_serialized)(alph_o* a);              // bytes of the memory-block form
  uint64_t (*serialize)(alph_o* a, void* block);       // writes the memory-block form
  void* unused[99];                                    // cells 29 to 127, zero
};
static_assert(sizeof(alph_o) == 1024);
static_assert(offsetof(alph_o, owner) == 4);
static_assert(offsetof(alph_o, type) == 8);
static_assert(offsetof(alph_o, impl) == 8 * 2);
static_assert(offsetof(alph_o, size) == 8 * 3);
static_assert(offsetof(alph_o, str_buf) == 8 * 6);
static_assert(offsetof(alph_o, write) == 8 * 9);
static_assert(offsetof(alph_o, get_epsilon) == 8 * 10);
static_assert(offsetof(alph_o, plus) == 8 * 14);
static_assert(offsetof(alph_o, release) == 8 * 19);
static_assert(offsetof(alph_o, set_owner) == 8 * 20);
static_assert(offsetof(alph_o, source) == 8 * 23);
static_assert(offsetof(alph_o, serialize) == 8 * 28);
static_assert(offsetof(alph_o, unused) == 8 * 29);

// Type ids of the alphabet kinds.
enum : uint32_t {
  ALPH_HASH_STRING = 8389273,
  ALPH_STATIC_HASH_STRING = 2987832,
  ALPH_HASH_ALPHABET = 2873843,
  ALPH_DICTIONARY = 9977,
  ALPH_SERIALIZED_STATIC = 9988323,
  ALPH_INT_WEIGHTS = 77927,
  ALPH_FLOAT_WEIGHTS = 77940,
  ALPH_BYTES = 72923,
  ALPH_COMPOUND_DICTIONARY = 11112,
  ALPH_INDEX = 1546234238,
};

// Tag and version of the alphabet reference; object word of the definition header.
constexpr uint32_t ALPH_REFERENCE_TAG = 8533;
constexpr uint32_t ALPH_REFERENCE_VERSION = 1;
constexpr uint32_t ALPH_OBJECT_WORD = 106;

// New record, every cell zero; null when no memory.
alph_o* new_alph_o(void);
// Writes alphabet a to stream (open for binary writing) as a reference record: the first
// time a is written to this stream, its tag, version and whole definition; later times,
// only the cookie that refers back to that definition. Nothing is returned; write errors
// are not reported.
void write_alph_o(FILE* stream, alph_o* a);
// Reads an alphabet reference: the shared alphabet for (0, cookie), a new one
// for a string-table definition (registered under the cookie); null after
// "Unknown version." or "error read_alph_o :Unknwon alphabet type." (code 0),
// or a corrupt definition.
alph_o* read_alph_o(FILE* stream);
// The reading of an alphabet reference that every alphabet reader shares: a wrong
// version calls version_failed and gives null; (0, cookie) gives the alphabet read
// earlier under the cookie; a definition's header (106, type) is read and
// read_body(stream, type) makes the alphabet, which is registered under the cookie
// (null included).
alph_o* read_alph_o_reference(FILE* stream, void (*version_failed)(void),
                              alph_o* (*read_body)(FILE* stream, uint32_t type));
// Takes one more reference on alphabet a (its refcount grows by 1) for a new
// holder, who later gives it back through the alphabet's release; the
// alphabet is freed only at its last release. a must not be null.
void add_ref_alph_o(alph_o* a);
// Empties alphabet a through its clear cell (the kind's own emptying: every
// symbol goes, ids start from 0 again); nothing when the kind leaves the cell
// empty. a must not be null.
void clear_alph_o(alph_o* a);
// The kind of alphabet a as its type id, one of the ALPH_* codes (for
// example 8389273 for a growable string table), read from byte 8 of the
// record. a must not be null.
uint32_t get_type_alph_o(alph_o* a);
// Puts the text of symbol id into out (out is replaced) through alphabet a's
// str cell and returns what the kind returns (the string tables give 1);
// 100000000 when the id has no text, when a is null or when the kind has no
// str cell. out must not be null.
uint32_t str_alph_o(alph_o* a, d_string* out, uint32_t id);
// The id of the NUL-terminated text in alphabet a, adding it with the next
// free id when absent (through the kind's add cell); 100000000 when a is null,
// the kind cannot add (a frozen table has no add cell) or no memory.
uint32_t add_alph_o(alph_o* a, const char* text);
// The id of the NUL-terminated text in alphabet a, through its find cell
// (nothing is added); 100000000 when the text is not in the alphabet, a is
// null or the kind has no find cell.
uint32_t find_alph_o(alph_o* a, const char* text);
// Gives back one reference to the alphabet a under the key owner through the kind's own
// release cell, whose rule decides (the string-table kinds drop one reference for their
// owner and free a at its last reference whatever the key). When a has fewer than two
// references the stream cookie table forgets it first, so no stream hands it out once it is
// freed. Nothing for a null a or a kind without a release cell.
void release_alph_o(alph_o* a, int32_t owner);
// Calls the check_struct cell when filled; returns 1.
int32_t check_alph_o(alph_o* a, void* x, void* y, void* z);
