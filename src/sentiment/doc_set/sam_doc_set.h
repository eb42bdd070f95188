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

// A new empty document set: the six training and test lists (positive, negative, neutral)
// and a seventh list, all without names, every count and accuracy 0. Free it with
// free_sam_doc_set. Null when no memory.
sam_doc_set* new_sam_doc_set(void);
// Frees the document set with its seven name lists (names read from them are gone with
// it). Nothing for null.
void free_sam_doc_set(sam_doc_set* set);
// Empties the document set: its six training and test lists (negative,
// positive and neutral) and the seventh list lose every name and their counts
// go to 0, memory kept; the accuracies stay. set must not be null.
void clear_sam_doc_set(sam_doc_set* set);
// New set from the stored form (accuracies 0); null when a list is malformed or
// cut off, or a count differs from its list's (nothing kept).
sam_doc_set* read_sam_doc_set(FILE* f);
// Writes the document set's seven name lists to f, each in the text-list
// file form (that of write_d_strings) followed by its u32 count (no tag, no version, no accuracies), the
// form read_sam_doc_set reads; write errors are not reported.
void write_sam_doc_set(FILE* f, const sam_doc_set* set);

// New document set from three list files of names, one name a line (empty
// lines and lines starting with '#' or white space skipped; a null or
// unopenable path is skipped). Each name goes to its class's training list when
// (rand() % 100) / 100 is less than share, else to its test list; the positive
// file is read first, then the negative and the neutral one. Freed with
// free_sam_doc_set; null when no memory.
sam_doc_set* split_lists_sam_doc_set(const char* positive, const char* negative, const char* neutral,
                                     float share);
// A new document set whose six lists take the file names listed in six list files
// (positive, negative and neutral training files, then the three test files): one name per
// line, lines that are empty or start with "#" or white space skipped. A null path or a
// file that cannot be opened leaves its list empty without a report. Free it with
// free_sam_doc_set. Null when no memory.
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

// Appends a copy of the file name to the positive training list; its count
// grows by one. Nothing for a null name or when no memory. set not null.
void add_pos_train_sam_doc_set(sam_doc_set* set, const char* name);
// Appends a copy of the file name to the negative training list; its count
// grows by one. Nothing for a null name or when no memory. set not null.
void add_neg_train_sam_doc_set(sam_doc_set* set, const char* name);
// Appends a copy of the file name to the neutral training list; its count
// grows by one. Nothing for a null name or when no memory. set not null.
void add_neu_train_sam_doc_set(sam_doc_set* set, const char* name);
// Appends a copy of the file name to the positive test list; its count grows
// by one. Nothing for a null name or when no memory. set not null.
void add_pos_test_sam_doc_set(sam_doc_set* set, const char* name);
// Appends a copy of the file name to the negative test list; its count grows
// by one. Nothing for a null name or when no memory. set not null.
void add_neg_test_sam_doc_set(sam_doc_set* set, const char* name);
// Appends a copy of the file name to the neutral test list; its count grows by
// one. Nothing for a null name or when no memory. set not null.
void add_neu_test_sam_doc_set(sam_doc_set* set, const char* name);

// File name i of the negative training list of record (a sam_doc_set, or any
// record holding a d_strings at offset 16), owned by the list; "" when i is
// past the list.
const char* get_neg_train_name_sam_doc_set(const void* record, uint32_t i);
// File name i of the positive training list of record (a sam_doc_set, or any
// record holding a d_strings at offset 48), owned by the list; "" when i is
// past the list.
const char* get_pos_train_name_sam_doc_set(const void* record, uint32_t i);
// File name i of the positive test list of record (a sam_doc_set, or any
// record holding a d_strings at offset 64), owned by the list; "" when i is
// past the list.
const char* get_pos_test_name_sam_doc_set(const void* record, uint32_t i);
// File name i of the neutral training list of record (a sam_doc_set, or any
// record holding a d_strings at offset 80), owned by the list; "" when i is
// past the list.
const char* get_neu_train_name_sam_doc_set(const void* record, uint32_t i);
// File name i of the neutral test list of record (a sam_doc_set, or any record
// holding a d_strings at offset 96), owned by the list; "" when i is past the
// list.
const char* get_neu_test_name_sam_doc_set(const void* record, uint32_t i);

// How many file names the positive training list holds; set not null.
uint32_t get_pos_train_count_sam_doc_set(const sam_doc_set* set);
// How many file names the positive test list holds; set not null.
uint32_t get_pos_test_count_sam_doc_set(const sam_doc_set* set);
// How many file names the negative training list holds; set not null.
uint32_t get_neg_train_count_sam_doc_set(const sam_doc_set* set);
// How many file names the negative test list holds; set not null.
uint32_t get_neg_test_count_sam_doc_set(const sam_doc_set* set);
// How many file names the neutral training list holds; set not null.
uint32_t get_neu_train_count_sam_doc_set(const sam_doc_set* set);
// How many file names the neutral test list holds; set not null.
uint32_t get_neu_test_count_sam_doc_set(const sam_doc_set* set);
// The overall accuracy the last evaluation on the test lists stored: correct
// test documents over all test documents (0 until one ran; never stored in the
// file form). set not null.
float get_accuracy_sam_doc_set(const sam_doc_set* set);
// The accuracy on the positive test documents the last evaluation stored (0
// until one ran); set not null.
float get_pos_accuracy_sam_doc_set(const sam_doc_set* set);
// The accuracy on the negative test documents the last evaluation stored (0
// until one ran); set not null.
float get_neg_accuracy_sam_doc_set(const sam_doc_set* set);
