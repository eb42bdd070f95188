// A reference-counted holder of one term classifier, through which the CJK
// dictionaries attach optional word information (a frequency, an extra text)
// and look 16-bit words up. Its stream form is the classifier's own.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

struct classifier;
struct d_ustring;

struct classifier_holder {
  uint32_t ref_count;  // 0 when created
  uint32_t owner;
  classifier* c;       // the holder owns one reference
};
static_assert(sizeof(classifier_holder) == 16);
static_assert(offsetof(classifier_holder, c) == 8);

// A holder over c, taking one reference; null when no memory.
classifier_holder* new_classifier_holder(classifier* c);
// The classifier file at path in a new holder; null after the classifier's report.
classifier_holder* load_classifier_holder(const char* path);
// The classifier's stream form in a new holder; null after the classifier's report.
classifier_holder* read_classifier_holder(FILE* stream);
void write_classifier_holder(FILE* stream, classifier_holder* h);
// Nothing for another owner (or null); decrements above one reference; else
// releases the classifier and frees the holder.
void free_classifier_holder(classifier_holder* h, uint32_t owner);

// 1 and the word's information string (as 16-bit units) in out; 0 with out
// untouched when the word is absent. ignored is not read.
uint32_t get_info_classifier_holder(d_ustring* out, const uint16_t* word, uint16_t ignored, classifier_holder* h);
// The word's information string read as a decimal number (leading digits, 0
// without any); 100000000 when the word is absent.
uint32_t get_number_classifier_holder(const uint16_t* word, uint16_t ignored, classifier_holder* h);
