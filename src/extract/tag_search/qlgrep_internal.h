// Pieces of the qlgrep run shared with its tests: the description of one
// parse path (parse text and tree) and the numbered bracket form.
#pragma once
#include <stdint.h>

#include "base/array/int_array.h"
#include "base/dstring/d_string.h"

struct qlgrep_tree;

// The labels of one parse path: their names NUL-separated in names, the
// offset of label i at offsets[i].
struct qlgrep_path {
  d_string* names;
  int_array* offsets;
  uint32_t count;
  const char* at(uint32_t i) const { return names->buf + offsets->items[i]; }
};

// Appends the path's parse text to parse (the words and brackets between the
// first and the last label, each followed by a space) and, when tree is given,
// rebuilds it from the path. flags and scratch are work space. False when no memory.
bool describe_path_qlgrep(d_string* parse, qlgrep_tree* tree, const qlgrep_path& p, d_string* flags,
                          int_array* scratch);
// Writes the numbered form of the n bytes of text into out; stack is work space.
void number_brackets_qlgrep(d_string* out, const char* text, uint64_t n, int_array* stack);
// An empty tree record (count 0, owner key 0); null when no memory.
qlgrep_tree* new_tree_qlgrep(void);
// The release rule of the module's records.
void free_tree_qlgrep(qlgrep_tree* t, uint32_t owner);
