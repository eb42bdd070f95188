// Korean verb and adjective forms from dictionary-form stems and endings.
//
// A stem line is the stem's Hangul units (every leading unit of 256 or more),
// the last of which is the dictionary-form ending and is dropped, then an
// optional tail holding a class marker "IR1" to "IR8" (the first of them
// present decides). An ending line is the ending's leading units of 256 or
// more (syllables or compatibility jamo), then an optional tail of harmony
// markers "\PV1" to "\PV8". \PV1-\PV4 say which stems an ending attaches to
// (open or closed last syllable, bright or other vowel); \PV5-\PV8 choose the
// special treatment of classes IR5-IR8.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

struct d_ustring;

// One unit taken apart: the unit it was made from (or the recomposed
// syllable), leading consonant, vowel, trailing consonant (U+11A7: none).
struct jamo_record {
  uint16_t syllable;
  uint16_t lead;
  uint16_t vowel;
  uint16_t trail;
};
static_assert(sizeof(jamo_record) == 8);

// The record of unit (created zeroed, then filled by the unit's kind).
jamo_record decompose_jamo_record(uint16_t unit);
// Sets the vowel / the trailing consonant, recomposing the syllable when the
// three parts lie in their ranges (else only the part changes).
void set_vowel_jamo_record(jamo_record* r, uint16_t vowel);
void set_trail_jamo_record(jamo_record* r, uint16_t trail);
bool is_bright_jamo_record(const jamo_record* r);
bool is_open_jamo_record(const jamo_record* r);
bool has_vowel_onset_jamo_record(const jamo_record* r);
// The merged vowel of stem vowel a and ending vowel b, or 0 when they do not merge.
uint16_t merge_vowels(uint16_t a, uint16_t b);

// The form of the stem line with the ending line into out: 1, or 0 when the
// pair is refused (out then unspecified).
int32_t conjugate_korean_stem(d_ustring* out, const uint16_t* stem_line, const uint16_t* ending_line);
// Every stem of the stem list with every ending of the ending list, in
// order: each form as a line to forms, and when pairs is given the line
// form ',' stem line. Lists are UTF-16 lines (big-endian unless a byte-order
// mark says otherwise; empty lines skipped); the outputs are written in the
// byte order the reading ended with, which *little_endian carries in and out
// (null: big-endian to start). Returns the number of forms, 100000000 when
// no memory.
uint32_t conjugate_stem_lists(FILE* forms, FILE* stems, FILE* endings, FILE* pairs, int32_t* little_endian);
