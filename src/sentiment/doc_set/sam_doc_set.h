// sam_doc_set: the file names of labelled documents in six lists (positive,
// negative and neutral, each split into training and test) and the four
// accuracies an evaluation on the test lists leaves behind. A seventh list is
// kept, stored and read like the others; nothing adds to it.
//
// Each list is a d_strings with its count beside it; names are added at the
// count. The name accessors are shared bodies: each reads the list at a fixed
// offset of whatever record it is given, so any record that puts a d_strings
// there can share them.
//
// Stored form (no tag, no version): the seven lists in member order, each as
// write_d_strings writes it, then its u32 count. Accuracies are not stored.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

struct d_strings;

struct sam_doc_set {
  float accuracy;           // correct test documents / all test documents
  float positive_accuracy;
  float negative_accuracy;
  float neutral_accuracy;
  d_strings* neg_train;
  uint32_t neg_train_count;
  d_strings* neg_test;
  uint32_t neg_test_count;
  d_strings* pos_train;
  uint32_t pos_train_count;
  d_strings* pos_test;
  uint32_t pos_test_count;
  d_strings* neu_train;
  uint32_t neu_train_count;
  d_strings* neu_test;
  uint32_t neu_test_count;
  d_strings* seventh;
  uint32_t seventh_count;
};
static_assert(offsetof(sam_doc_set, accuracy) == 0);
static_assert(offsetof(sam_doc_set, positive_accuracy) == 4);
static_assert(offsetof(sam_doc_set, negative_accuracy) == 8);
static_assert(offsetof(sam_doc_set, neutral_accuracy) == 12);
static_assert(offsetof(sam_doc_set, neg_train) == 16);
static_assert(offsetof(sam_doc_set, neg_train_count) == 24);
static_assert(offsetof(sam_doc_set, neg_test) == 32);
static_assert(offsetof(sam_doc_set, neg_test_count) == 40);
static_assert(offsetof(sam_doc_set, pos_train) == 48);
static_assert(offsetof(sam_doc_set, pos_train_count) == 56);
static_assert(offsetof(sam_doc_set, pos_test) == 64);
static_assert(offsetof(sam_doc_set, pos_test_count) == 72);
static_assert(offsetof(sam_doc_set, neu_train) == 80);
static_assert(offsetof(sam_doc_set, neu_train_count) == 88);
static_assert(offsetof(sam_doc_set, neu_test) == 96);
static_assert(offsetof(sam_doc_set, neu_test_count) == 104);
static_assert(offsetof(sam_doc_set, seventh) == 112);
static_assert(offsetof(sam_doc_set, seventh_count) == 120);
static_assert(sizeof(sam_doc_set) == 128);

// Seven empty lists, counts and accuracies 0; null when no memory.
sam_doc_set* new_sam_doc_set(void);
// Frees the seven lists (owner 0) and the record; nothing for null.
void free_sam_doc_set(sam_doc_set* set);
// Empties the seven lists and sets their counts to 0.
void clear_sam_doc_set(sam_doc_set* set);
// New set from the stored form (accuracies 0); null when a list is malformed or
// cut off, or a count differs from its list's (nothing kept).
sam_doc_set* read_sam_doc_set(FILE* f);
// Writes the stored form.
void write_sam_doc_set(FILE* f, const sam_doc_set* set);

// New set from three list files (any may be null or unopenable: skipped); each
// accepted name goes to its class's training list when (rand() % 100) / 100 is
// below share, else to its test list. Positive file first, then negative, neutral.
sam_doc_set* split_lists_sam_doc_set(const char* positive, const char* negative, const char* neutral,
                                     float share);
// New set from six list files, each name to the list of its file.
sam_doc_set* build_from_lists_sam_doc_set(const char* pos_train, const char* neg_train, const char* neu_train,
                                          const char* pos_test, const char* neg_test, const char* neu_test);
// New set from three directories (class 1, -1, 0) through add_dir_sam_doc_set.
sam_doc_set* build_from_dirs_sam_doc_set(const char* positive, const char* negative, const char* neutral,
                                         float share);
// Adds a directory's entries (every kind, "." and ".." skipped) in byte order of
// their names: the first share x n (truncated) paths to training, the others to
// test. Class 1 positive, -1 negative, any other neutral. 1, or 0 when the
// directory is null or cannot be read (nothing added).
int32_t add_dir_sam_doc_set(sam_doc_set* set, const char* dir, float share, int32_t doc_class);

// Append a name at the list's count; the count grows by one. Nothing when no memory.
void add_pos_train_sam_doc_set(sam_doc_set* set, const char* name);
void add_neg_train_sam_doc_set(sam_doc_set* set, const char* name);
void add_neu_train_sam_doc_set(sam_doc_set* set, const char* name);
void add_pos_test_sam_doc_set(sam_doc_set* set, const char* name);
void add_neg_test_sam_doc_set(sam_doc_set* set, const char* name);
void add_neu_test_sam_doc_set(sam_doc_set* set, const char* name);

// Name i of the list at offset 16 (negative training), 48 (positive training),
// 64 (positive test), 80 (neutral training), 96 (neutral test) of the record; ""
// beyond the list. The negative test list (offset 32) is read by the shared
// get_path_path_table body.
const char* get_neg_train_name_sam_doc_set(const void* record, uint32_t i);
const char* get_pos_train_name_sam_doc_set(const void* record, uint32_t i);
const char* get_pos_test_name_sam_doc_set(const void* record, uint32_t i);
const char* get_neu_train_name_sam_doc_set(const void* record, uint32_t i);
const char* get_neu_test_name_sam_doc_set(const void* record, uint32_t i);

// The numbers of documents of each list (positive, negative, neutral; training, test), then the
// accuracies the last evaluation stored (overall, positive, negative, neutral).
uint32_t get_pos_train_count_sam_doc_set(const sam_doc_set* set);
uint32_t get_pos_test_count_sam_doc_set(const sam_doc_set* set);
uint32_t get_neg_train_count_sam_doc_set(const sam_doc_set* set);
uint32_t get_neg_test_count_sam_doc_set(const sam_doc_set* set);
uint32_t get_neu_train_count_sam_doc_set(const sam_doc_set* set);
uint32_t get_neu_test_count_sam_doc_set(const sam_doc_set* set);
float get_accuracy_sam_doc_set(const sam_doc_set* set);
float get_pos_accuracy_sam_doc_set(const sam_doc_set* set);
float get_neg_accuracy_sam_doc_set(const sam_doc_set* set);
