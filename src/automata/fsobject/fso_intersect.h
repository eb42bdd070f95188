// The product acceptance test of two finite-state objects: their pairs of
// states are walked breadth-first from (0, 0), a pair (s, t) leading to
// (s', t') for every transition s -> s' and t -> t' whose labels are equal on
// the first object's bands, until a pair of terminal states is found.
#pragma once
#include <stdint.h>

struct fsobject;
struct hash_lpair;

// Rooms of the pair tables the products create for themselves: the first
// object's state count, at most this (the table doubles when full).
constexpr uint32_t FSO_PAIR_ROOM_CAP = 4096;

// The first object's value of s at the first pair (s, t), in order of
// discovery, whose states are both terminal; 100000000 when none is
// reachable. Objects of different dimensions are reported ("<fso1> and <fso2>
// should have the same dimensions\n", error) and compared on a's bands. Each
// object is walked by its iterators when it has firstTransX, else by its
// handle slots. pairs, when given, is emptied before and after; otherwise
// the call uses a table of its own.
uint32_t inter_value_fso(fsobject* a, fsobject* b, hash_lpair* pairs);
// Room for the pair table of a product whose first object is fso.
uint32_t pair_room_fso(fsobject* fso);
