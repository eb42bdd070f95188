// gb_dict: Chinese conversion by dictionary lookup in one of two directions.
//
// Each direction is a term classifier whose keys are UTF-8 texts and whose
// information strings list a key's replacements separated by "|"; the chmap
// converts between 16-bit units and UTF-8.
//
// Stored form (u32): 98108338, 2, the first classifier, the second
// classifier, then a chmap body. File: a file word (not checked), 98108338,
// then the stored form.
#pragma once
#include <stdint.h>
#include <stdio.h>

struct classifier;
struct chmap;
struct d_ustring;

constexpr uint32_t GB_DICT_TAG = 98108338;

struct gb_dict {
  classifier* first;   // used when the direction flag is set
  classifier* second;
  chmap* map;
};

// Null, without a message, for another tag or version, or when a part cannot be read.
gb_dict* read_gb_dict(FILE* stream);
// Null when the file cannot be opened or its second word is not 98108338, after
// "%s: cannot open file", "%s: empty file" or "%s: incorrect file type" with the path.
gb_dict* load_gb_dict(const char* path);
// Frees the Chinese conversion dictionary d: releases its two classifiers and its character map
// under the owner key owner (each part is freed only when owner is its key, 0 for a dictionary
// from load_gb_dict or read_gb_dict, and nobody else holds it), then always frees the record
// itself. d must not be used afterwards. Nothing for a null d. Returns nothing.
void free_gb_dict(gb_dict* d, int32_t owner);
// Converts text (NUL-terminated units) into out. A whole text found in the
// chosen classifier gives each replacement followed by a 0 unit and returns
// their number. Otherwise, with per_character set, each unit takes its first
// replacement or stays, and the converted text is delivered (returning 1)
// when any unit was found; else 0 and an empty out.
int32_t convert_gb_dict(d_ustring* out, const uint16_t* text, gb_dict* d, int32_t direction, int32_t per_character);
