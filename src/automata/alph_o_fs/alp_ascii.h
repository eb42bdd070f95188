// The letter alphabet T_ALP_ASCII (type 72923): ids are byte values. Its body
// in a stored form is one byte, the epsilon letter (default '0').
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

struct alph_o;

struct alp_ascii {
  uint32_t refcount;
  int32_t owner;
  uint32_t epsilon;  // a byte; the other bytes 0
};
static_assert(sizeof(alp_ascii) == 12);

// A record with letter as epsilon letter (48 when letter is 0); null when no memory.
alp_ascii* new_alp_ascii(uint32_t letter);
// The record as an alph_o of type 72923 (no reference taken); null when no memory.
alph_o* init_alp_ascii(alp_ascii* r);
// init_alp_ascii for a record lying in a region: the release frees the alph_o alone.
alph_o* init_alp_ascii_in_region(alp_ascii* r);
// Both; null when no memory.
alph_o* new_alph_o_ascii(uint32_t letter);
// The body (one byte) after the header; null when the stream ends first.
alp_ascii* read_alp_ascii(FILE* stream);
// Reference-counted release of a record (freed below a count of 2 whatever the key).
void release_alp_ascii(alp_ascii* r, int32_t owner);
