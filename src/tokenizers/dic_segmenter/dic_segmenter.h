// dic_segmenter: the UTF-8 character-class segmenter (kind word 983542574).
//
// A string hash gives each character (its UTF-8 bytes) a class: 0 (absent) or
// 2 run together into one token, 1 is a token by itself, 3 is skipped. Any
// other class ends a run and is a one-character token, like 1. A character
// beginning with '-' starts a one-byte token whatever its class. A character's
// length comes from its first byte (00-BF 1, C0-DF 2, E0-EF 3, F0-F7 4, F8-FB
// 5, FC-FD 6, FE-FF 1) and never runs past the text's NUL.
//
// Stored form (after the kind word the write slot puts first): u32 983542574,
// u32 version 1, the ml_hash_string's stream form. Tokens set only start, end
// and text of the state.
#pragma once
#include <stdint.h>
#include <stdio.h>

struct ml_hash_string;
struct tokenizer_o;
struct int_array;

constexpr uint32_t DIC_SEGMENTER_KIND = 983542574;

// Character classes.
enum : uint64_t { SEGMENT_RUN_ABSENT = 0, SEGMENT_SINGLE = 1, SEGMENT_RUN = 2, SEGMENT_SKIP = 3 };

struct dic_segmenter {
  ml_hash_string* classes;
};

// A tokenizer of kind 983542574 without kind data (its read slot attaches it).
tokenizer_o* new_dic_segmenter_tokenizer_o(void);
// Null (no message) unless the stream holds 983542574, 1 and a class table.
dic_segmenter* read_dic_segmenter(FILE* stream);
void write_dic_segmenter(FILE* stream, dic_segmenter* holder);
// Frees the class table and the holder; nothing for null.
void free_dic_segmenter(dic_segmenter* holder);
// The start of the next token at or after position (100000000 when there is
// none); *end gets the offset after its last byte.
uint32_t segment_dic_segmenter(dic_segmenter* holder, const char* text, uint32_t position, uint32_t* end);

// Two growable int arrays (size 100 each), for the mention-chain code.
struct list_pair {
  int_array* first;
  int_array* second;
};
// Null when no memory.
list_pair* new_list_pair(void);
// Frees both arrays and the record; nothing for null.
void free_list_pair(list_pair* pair);
