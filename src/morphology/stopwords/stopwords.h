// stopwords: whether a word is a stop word, either a word of a compiled list
// or a word added at run time, optionally after a two-band normalizer (band 0
// read, band 1 written) rewrote it.
//
// Stored form (u32 each): 23987383 (object type, skipped unchecked by the
// reader), version 1, the stored number, the word automaton as the FSO writes
// itself; 8389273 and the added words as write_hash_string writes them, or
// 100000000; 543 and the normalizer as the FSO writes itself, or 100000000.
// A file is a two-word header (any word, then 23987383) and that form.
//
// Release rule: nothing for another owner; at a count of 1 or less the
// automaton, the added words and the normalizer are released with the owner
// key, then the record; otherwise the count drops.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

struct fsobject;
struct hash_string;
struct mrph_scratch_pool;

constexpr uint32_t STOPWORDS_TAG = 23987383;
constexpr uint32_t STOPWORDS_VERSION = 1;
// Buckets of the added-words table of a list built from text.
constexpr uint32_t STOPWORDS_ADDED_BUCKETS = 8096;

struct stopwords {
  uint32_t refcount;
  int32_t owner;
  uint32_t number;      // carried with the list; 0 when built from text
  uint32_t pad;
  fsobject* words;      // an at_dir_13 behind the FSO when built from text
  hash_string* added;   // words added at run time (value 1), or null
  fsobject* normalizer; // or null
};
static_assert(sizeof(stopwords) == 40);
static_assert(offsetof(stopwords, number) == 8);
static_assert(offsetof(stopwords, words) == 16);
static_assert(offsetof(stopwords, added) == 24);
static_assert(offsetof(stopwords, normalizer) == 32);

// The words of a list file (one per line), each rewritten first by normalizer
// when one is given (it then gets a reference); null when the file cannot be
// opened, the rewritten list cannot be written or the automaton cannot be made.
stopwords* build_stopwords(const char* path, fsobject* normalizer);
// The built-in list: a, an, the; null on failure.
stopwords* build_default_stopwords(void);
// A list of no words (added words still count); null on failure.
stopwords* new_empty_stopwords(void);
// Adds word to the added words (making the table when the list has none); returns 0.
uint32_t add_stopword(stopwords* s, const char* word);
// 1 when word (rewritten by the normalizer when there is one and it accepts the
// word) is listed or added; 0 otherwise, and always 0 when the automaton is not
// an at_dir_13. The pool lends the two strings of the rewriting.
uint32_t is_stopword(const char* word, stopwords* s, mrph_scratch_pool* pool);
// Gives back the stopword list s under owner: nothing when owner is not s's owner key (0
// for a list built or loaded by the caller); with a count over 1 the count drops;
// otherwise its word automaton, added words and normalizer are released under owner and
// s is freed. Nothing for null.
void free_stopwords(stopwords* s, int32_t owner);

// Writes the stored form.
void write_stopwords(FILE* f, stopwords* s);
// Reads the stored form; null after "Unknown version (%u)\n", "Incorrect file
// type" (a member marker that is neither its tag nor 100000000, a form cut
// short) or a member reader's report.
stopwords* read_stopwords(FILE* f);
// Loads the stopword list stored in the file at path (a two-word header, then the stored list);
// returns a new list with owner key 0 (free_stopwords), or null after the report "%s:
// cannot open file\n", "%s: incorrect file type (%u)\n", "Unknown version (%u)\n" or
// "Incorrect file type" for a damaged form (code 0). The file is closed either way.
stopwords* load_stopwords(const char* path);
