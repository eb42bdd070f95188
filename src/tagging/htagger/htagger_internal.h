// What the H tagger's own files share: the parts that reach the HN tagging
// pipeline, and the holding of shared objects.
#pragma once
#include <stdint.h>

struct hntagger_lattice;
struct hntagger_results;
struct hntagger;
struct sentence_tkzo;
struct tokenizer_o;

// The workspace's HN lattice; null when no memory.
hntagger_lattice* new_lattice_htagger(void);
void free_lattice_htagger(hntagger_lattice* l);
void set_ignore_capitals_lattice_htagger(hntagger_lattice* l, uint32_t value);
// Tags text through the HN pipeline; the word count.
uint32_t tag_hn_htagger(hntagger_results* r, const char* text, hntagger* h, hntagger_lattice* l, tokenizer_o* t,
                        sentence_tkzo* st);
// The word list of a tokenizer of kind 23987483 set from text / loaded from a file; 0 for another kind.
uint32_t set_word_list_htagger(tokenizer_o* t, const char* text);
uint32_t load_word_list_htagger(tokenizer_o* t, const char* path);
uint32_t set_words_hn_htagger(hntagger* h, const char* text);
uint32_t load_words_hn_htagger(hntagger* h, const char* path);
