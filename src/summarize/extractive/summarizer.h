// summarizer: the loaded model of the extractive summarizer: the linguistic
// resources the summary computation runs over one document at a time. It
// holds no per-document state (see summarizer_records.h).
//
// Members: the sentence tokenizer (always present), the concept source (a
// class-list matcher, or a concepts object: exactly one), an optional
// special-mark matcher whose information strings are mark codes, a word or H
// tagger (kept, saved and released with the model; the computation does not
// use them), a case classifier (preferred spellings), a universal tokenizer
// with its character maps (the CJK sentence path), an expansion classifier
// (first-occurrence expansions), a name matcher and extraction data (the long
// forms of names).
//
// Stored form (u32, little-endian): 2348738, version 7; the sentence
// tokenizer (kind word and body); 0 and the matcher, or 1 and the concepts;
// 3402938 and the special matcher; 430238 and the word tagger or 430240 and
// the H tagger; 20398493 and the case classifier; the universal tokenizer's
// kind word and its write slot's output; 29347938 and the character maps;
// 20398493 and the expansion classifier; 3402938 and the name matcher;
// 39287383 and the extraction data. An absent member is the single word
// 100000000 (a reader takes any other word than the expected one as absent).
// Versions 1 to 6 are read too (each version adds members; see the reader).
// A summarizer file is u32 1, u32 2348738, then the stored form.
//
// Release rule: nothing for another owner key; below a count of 2 every
// member is released with the same key, in the order of the record, then the
// record; otherwise the count drops.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

struct chmap;
struct classifier;
struct clmatcher;
struct concepts;
struct htagger;
struct qx_data;
struct tokenizer_o;
struct u_tokenizer_o;
struct wtagger;

constexpr uint32_t SUMMARIZER_TAG = 2348738;
constexpr uint32_t SUMMARIZER_VERSION = 7;

struct summarizer {
  uint32_t ref_count;  // 0 after creation and after reading
  uint32_t owner;
  tokenizer_o* sentence_tokenizer;
  clmatcher* concept_matcher;
  clmatcher* special_matcher;
  concepts* concept_set;
  wtagger* word_tagger;
  htagger* h_tagger;
  classifier* case_classifier;
  u_tokenizer_o* u_tokenizer;
  chmap* maps;
  classifier* expansion_classifier;
  clmatcher* name_matcher;
  qx_data* extraction;
};
static_assert(sizeof(summarizer) == 104);
static_assert(offsetof(summarizer, sentence_tokenizer) == 8);
static_assert(offsetof(summarizer, concept_set) == 32);
static_assert(offsetof(summarizer, case_classifier) == 56);
static_assert(offsetof(summarizer, u_tokenizer) == 64);
static_assert(offsetof(summarizer, extraction) == 96);

// A new empty extractive summarizer: every member (tokenizers, concepts,
// matchers, taggers, classifiers, maps) absent, count 0, owner key 0; the
// loaders fill one from resource files instead. Released with
// free_summarizer. Null when no memory.
summarizer* new_summarizer(void);
// Drops one reference to the summarizer on behalf of owner: nothing for null
// or when owner is not its owner key; at a reference count of 2 or more lowers
// it by 1; otherwise releases every member (tokenizers, concept source,
// matchers, taggers, classifiers, character maps, extraction data) with that
// key and frees the record.
void free_summarizer(summarizer* s, uint32_t owner);

// A summarizer from resource files. Null when the tokenizer file does not
// load (nothing else is opened then) or the concept matcher does not. A
// tagger file that cannot be opened ("Can't open file %s for reading.\n") or
// is of another type ("Unknown file type in %s.\n"), and any optional file
// that does not load, leave that member absent. The optional paths may be null.
summarizer* assemble_summarizer(const char* tokenizer_path, const char* matcher_path, const char* special_path,
                                const char* tagger_path, const char* case_path, const char* u_tokenizer_path,
                                const char* chmap_path, const char* expansion_path);
// A summarizer from resource files whose concept source is a concepts file
// (concepts_path) rather than a class-list matcher. Null when the sentence
// tokenizer file or the concepts file does not load (nothing else is opened
// then), or when no memory. The special-mark matcher, tagger, case classifier,
// universal tokenizer, character maps and expansion classifier paths are
// optional (null allowed); one that does not load leaves that member absent (a
// tagger file that cannot be opened reports "Can't open file %s for
// reading.\n", one of another type "Unknown file type in %s.\n"). Freed with
// free_summarizer.
summarizer* assemble_concepts_summarizer(const char* tokenizer_path, const char* concepts_path,
                                         const char* special_path, const char* tagger_path, const char* case_path,
                                         const char* u_tokenizer_path, const char* chmap_path,
                                         const char* expansion_path);

// Writes the version-7 stored form. 0, or -1 (nothing written, "Incorrect
// file type") for a summarizer holding no concept source.
int32_t write_summarizer(FILE* stream, summarizer* s);
// Writes a summarizer file: the result of closing it (0), or -1 after "Can't
// open file %s for writing.\n" or for a summarizer without concept source
// ("Incorrect file type", nothing written).
int32_t save_summarizer(const char* path, summarizer* s);
// A summarizer (count 0) from a stream; null after "Incorrect file type" (a
// wrong tag or a form cut short), "Unknown version", "utkzo file is not
// supported.\n" or a member reader's report, with nothing read kept.
summarizer* read_summarizer(FILE* stream);
// Loads a summarizer file (u32 1, u32 2348738, then the stored form) from
// path; the result has a count of 0 and is freed with free_summarizer. Null
// after "Unable to open %s.\n" (also for a null path), after "Incorrect file
// type in %s.\n" when the file does not start as a summarizer file, and after
// the reports of read_summarizer for a damaged or cut-short form (nothing read
// is kept).
summarizer* load_summarizer(const char* path);
