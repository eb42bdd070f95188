// Attribute extraction: the feature extractor holds the parsed templates and,
// in training mode, the dictionaries that training data fills; it turns the
// tokens of a sequence into crf_sequence items (attribute ids and a label).
//
// The attribute text of template t at position p of n tokens is the
// template's name, "=", then for each part the text of the addressed column
// of the token at p + offset (nothing when that position lies outside the
// sequence), parts separated by "/". When the addressed token exists but its
// column is missing or empty, the template gives no attribute at p.
//
// Training mode (1) numbers new attributes and labels densely in order of
// first appearance; tagging mode (2) looks attributes up in a model's
// dictionary and drops those it does not know.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include "base/array/array_2d.h"

struct d_strings;
struct hash_string;
struct int_array;
struct ptr_array;
struct scratch_pool;
struct static_hash_string;
struct crf_list;

enum : uint32_t { CRF_TRAINING = 1, CRF_TAGGING = 2 };

// ---- sequences after extraction

struct crf_attribute {
  uint32_t id;
  uint32_t pad;
  double value;
};
static_assert(sizeof(crf_attribute) == 16);
static_assert(offsetof(crf_attribute, value) == 8);

struct crf_item {
  uint32_t attribute_count;
  uint32_t pad0;
  crf_attribute* attributes;  // room for one attribute per template
  uint32_t label;             // 100000000 when none
  uint32_t pad1;
};
static_assert(sizeof(crf_item) == 24);
static_assert(offsetof(crf_item, attributes) == 8);
static_assert(offsetof(crf_item, label) == 16);

struct crf_sequence {
  uint32_t item_count;
  uint32_t item_capacity;
  crf_item* items;
  uint32_t attribute_room;       // attributes each item has room for
  uint32_t pad;
  crf_attribute* attribute_block;  // item_capacity x attribute_room, shared by the items
};
static_assert(sizeof(crf_sequence) == 32);
static_assert(offsetof(crf_sequence, items) == 8);
static_assert(offsetof(crf_sequence, attribute_room) == 16);
static_assert(offsetof(crf_sequence, attribute_block) == 24);

// New sequence of n empty items with room for room attributes each; null when no memory.
crf_sequence* new_crf_sequence(uint32_t n, uint32_t room);
// Makes room for n items of room attributes (growing, never shrinking) and
// sets the item count to n; 1, or 0 (sequence unchanged) when no memory.
int32_t reserve_crf_sequence(crf_sequence* s, uint32_t n, uint32_t room);
// Frees the sequence; nothing for null.
void free_crf_sequence(crf_sequence* s);

// ---- the feature extractor

struct crf_feature_extractor {
  uint32_t template_count;       // T
  uint32_t pad0;
  d_strings* template_lines;     // T lines, whole
  int_array_2d* template_parts;  // row t: offset of part k at 2k, its column at 2k+1
  int_array* part_counts;        // T
  uint32_t attribute_count;      // training mode only
  uint32_t pad1;
  hash_string* attributes;       // training mode only: attribute text -> id
  uint32_t label_count;
  uint32_t pad2;
  hash_string* labels;           // label name -> id
  d_strings* label_names;        // name of id i at i
  uint32_t feature_count;        // training mode only, filled by the trainer
  uint32_t pad3;
  hash_string* features;         // training mode only
  ptr_array* feature_records;    // training mode only
  uint32_t longest;              // longest sequence extracted in training mode
  uint32_t min_frequency;        // applied by the trainer
};
static_assert(sizeof(crf_feature_extractor) == 104);
static_assert(offsetof(crf_feature_extractor, template_lines) == 8);
static_assert(offsetof(crf_feature_extractor, template_parts) == 16);
static_assert(offsetof(crf_feature_extractor, part_counts) == 24);
static_assert(offsetof(crf_feature_extractor, attribute_count) == 32);
static_assert(offsetof(crf_feature_extractor, attributes) == 40);
static_assert(offsetof(crf_feature_extractor, label_count) == 48);
static_assert(offsetof(crf_feature_extractor, labels) == 56);
static_assert(offsetof(crf_feature_extractor, label_names) == 64);
static_assert(offsetof(crf_feature_extractor, feature_count) == 72);
static_assert(offsetof(crf_feature_extractor, features) == 80);
static_assert(offsetof(crf_feature_extractor, feature_records) == 88);
static_assert(offsetof(crf_feature_extractor, longest) == 96);
static_assert(offsetof(crf_feature_extractor, min_frequency) == 100);

// New extractor in mode 1 (training: attribute and feature dictionaries of
// 10,000,000 and feature records) or 2 (tagging); null when no memory.
crf_feature_extractor* new_crf_feature_extractor(uint32_t mode);
// Frees feature extractor x with its templates, attribute, label and feature
// tables and feature records; nothing for a null x. Not for the extractor
// inside a workspace, which free_crf_workspace frees.
void free_crf_feature_extractor(crf_feature_extractor* x);

// Replaces the extractor's templates: from file when it is given (every line
// that is not empty and does not begin with "#", without its CR and LF), else
// line i is the text of template record i of records. Returns the template count.
// Each line's name is the text before its first "="; the text after it is cut
// at every "/" into parts; a part without its first and last byte holds the
// row offset and the column, separated by ",", each read as base-10 of what is
// there (0 when nothing).
uint32_t parse_crf_templates(crf_feature_extractor* x, FILE* file, const crf_list* records);

// The tokens one extraction reads: n rows, row i a d_strings of the fields of
// token i (a row the array lacks has none), of which at most column_limit
// columns count.
struct crf_rows {
  ptr_array* rows;
  uint32_t n;
  uint32_t column_limit;
};

// Fills s (grown to the n tokens, room for one attribute per template) with
// the attributes of every token, each with value 1.0. Mode 1: the label is the
// text of the token's last column (none and no attributes when it is empty;
// new labels and attributes get the next ids). Otherwise: attributes are
// looked up in dictionary and those it lacks are dropped; labels are none.
// Working strings come from pool. 1, or 0 when no memory.
int32_t extract_crf_sequence(crf_feature_extractor* x, scratch_pool* pool, const crf_rows* rows,
                             crf_sequence* s, uint32_t mode, const static_hash_string* dictionary);

// Reads a training data file (a token per line, its fields split at runs of
// white space, the last field the label; an empty line ends a sequence) and
// appends each sequence, extracted in training mode, to sequences. Trailing
// CR and LF are removed first; a last sequence not followed by an empty line
// counts too. A data file is always training data: mode is not consulted.
// Returns the number of sequences appended (0 for an empty file). Without
// memory for a sequence reading stops: those appended are the file's first ones.
uint32_t read_crf_data_file(crf_feature_extractor* x, FILE* file, crf_list* sequences, uint32_t mode);
