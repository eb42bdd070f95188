// Shared between the dictionary files: the texts of dynamic symbols, the
// record's parts, and the reader that both stored layouts use.
#pragma once
#include <stdint.h>
#include <stdio.h>

struct alp_dic_d143;

// Reads the stored form with the messages of the automaton-file layout, or of
// the compressed layout when compressed is set.
alp_dic_d143* read_layout_alp_dic_d143(FILE* stream, bool compressed);
// A record with its owned parts: trie of trie_room states and its root, values and
// offsets of array_room entries, a string buffer of buffer_room bytes, scratch
// strings of scratch_room, the result array; the defaults of a new dictionary and
// no symbol. Null when no memory.
alp_dic_d143* new_parts_alp_dic_d143(uint32_t trie_room, uint32_t array_room, uint32_t buffer_room,
                                     uint32_t scratch_room);
// Frees the parts the record owns (the fixed part only when not borrowed) and the record.
void free_parts_alp_dic_d143(alp_dic_d143* d);
// The text of dynamic symbol index i: never beyond the string buffer ("" when its
// offset lies outside).
const char* dynamic_text_alp_dic_d143(const alp_dic_d143* d, uint32_t i);
