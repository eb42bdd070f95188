// mrph_dic_builder: the per-text analysis table in which a tagger keeps, word
// by word, the tag and lemma it chose. It is made once per results object or
// workspace, reset before every text and read through the tagger's result
// accessors.
//
// Release rule: another owner key does nothing; above one reference the count
// drops; at the last one the attached object is released through its release
// function with the owner key, then every member and the record are freed.
#pragma once
#include <stddef.h>
#include <stdint.h>

struct d_string;
struct d_strings;
struct int_array;

// Releases an object attached to a table, with the owner key the table is released with.
typedef void (*mrph_dic_builder_release_fn)(void* object, int32_t owner);

struct mrph_dic_builder {
  uint32_t refcount;
  int32_t owner;
  void* attached;                         // any object, or null
  mrph_dic_builder_release_fn release;    // its release, or null
  uint32_t word_count;                    // 0 after a reset
  uint32_t pad0;
  d_string* word_flags;                   // one byte per word: 1 when no lemma was found
  d_strings* user_values;                 // per word without lemma: the user dictionary's value
  d_string* text;
  int_array* word_marks;                  // 1 for every stored word
  uint32_t next_position;                 // 1 after a reset
  uint32_t pad1;
  int_array* word_values;                 // one value per word
  int_array* further_values;
  uint32_t filled;                        // 1 once a text's words are stored; a reset leaves it
  uint32_t pad2;
  int_array* tag_offsets;                 // offset of each word's tag in tag_text
  d_string* tag_text;                     // NUL-terminated tags one after the other
  int_array* lemma_offsets;               // offset of each word's lemma in lemma_text
  d_string* lemma_text;                   // NUL-terminated lemmas one after the other
};
static_assert(sizeof(mrph_dic_builder) == 128);
static_assert(offsetof(mrph_dic_builder, attached) == 8);
static_assert(offsetof(mrph_dic_builder, release) == 16);
static_assert(offsetof(mrph_dic_builder, word_count) == 24);
static_assert(offsetof(mrph_dic_builder, word_flags) == 32);
static_assert(offsetof(mrph_dic_builder, user_values) == 40);
static_assert(offsetof(mrph_dic_builder, text) == 48);
static_assert(offsetof(mrph_dic_builder, word_marks) == 56);
static_assert(offsetof(mrph_dic_builder, next_position) == 64);
static_assert(offsetof(mrph_dic_builder, word_values) == 72);
static_assert(offsetof(mrph_dic_builder, further_values) == 80);
static_assert(offsetof(mrph_dic_builder, filled) == 88);
static_assert(offsetof(mrph_dic_builder, tag_offsets) == 96);
static_assert(offsetof(mrph_dic_builder, tag_text) == 104);
static_assert(offsetof(mrph_dic_builder, lemma_offsets) == 112);
static_assert(offsetof(mrph_dic_builder, lemma_text) == 120);

// A new empty table (count 1, owner 0, nothing attached, filled flag 0); null when no memory.
mrph_dic_builder* new_mrph_dic_builder(void);
// Ready for the next text: the stored words' values zeroed, the whole word-flag
// buffer zeroed, word count 0, next text position 1, user values emptied.
void reset_mrph_dic_builder(mrph_dic_builder* b);
// Release rule above; nothing for null.
void free_mrph_dic_builder(mrph_dic_builder* b, int32_t owner);
