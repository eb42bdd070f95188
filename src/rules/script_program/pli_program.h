// pli_program: a stored rule-script program with its class repository. Programs
// are only loaded, kept, stored again and released; nothing here runs them.
// Rule sets and rule collections each hold one reference on a program.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

struct d_string;
struct pli_classes;
struct static_d_strings;

constexpr uint32_t PLI_PROGRAM_TAG = 2344357;
constexpr uint32_t PLI_CLASSES_TAG = 70134701;
// Code words per instruction.
constexpr uint32_t PLI_INSTRUCTION_WORDS = 7;
// Entries of the predefined classes that size one function array of every
// stored program; the predefined tables hold none.
constexpr uint32_t PLI_PREDEF_ENTRIES = 0;

struct static_hash_string;
struct static_int_lists;

// The class repository, kept as stored. Counts come first in each group;
// per-class arrays have one entry per class.
struct pli_classes {
  uint32_t classes;
  uint32_t* class_words;
  static_hash_string* class_index;
  uint32_t notes;
  uint32_t* note_first;
  static_d_strings* note_texts;
  uint32_t members;
  uint32_t* member_first;
  uint32_t* member_words[3];
  uint32_t methods;
  uint32_t* method_first;
  uint8_t* method_bytes;
  uint32_t* method_words[5];
  static_int_lists* method_lists;
  uint32_t fields;
  uint32_t* field_first;
  uint8_t* field_bytes;
  static_d_strings* field_names;
  uint32_t* field_words[3];
  static_int_lists* field_lists[2];
  uint32_t* field_more[2];
  uint32_t functions;
  uint32_t second_count;
  uint32_t* function_first;
  uint32_t* second_values;
  uint32_t list_count;
  uint32_t* function_entries;            // functions + PLI_PREDEF_ENTRIES
  uint8_t* function_kinds;
  static_d_strings* function_names;
  uint32_t* function_words[2];
  static_d_strings** function_texts;     // where the kind is not 1 and the second word is not 0
  static_int_lists* function_lists[3];
  uint32_t* function_flags;
  static_d_strings** flagged_texts;      // where the flag is set
  static_int_lists* function_more_lists[6];
  static_int_lists** extra_lists;        // list_count
  uint32_t* function_last;
  static_int_lists* function_last_lists;
  uint32_t imports;
  static_d_strings* import_names;
  uint32_t* import_flags;
  static_d_strings** import_texts;       // where the flag is set
  uint32_t* import_words;
  uint32_t has_globals;
  static_d_strings* globals[2];
  uint32_t blocks;
  static_d_strings* block_names;
  uint32_t* block_sizes;
  uint8_t** block_bytes;                 // kept, so that a program is stored again unchanged
  uint32_t* block_words;
  static_int_lists* block_lists;
};

// The repository from the stream (at its tag); null after "Incorrect file
// type" (also for a cut or inconsistent body) or "Unknown version" (code 0).
pli_classes* read_pli_classes(FILE* stream);
void write_pli_classes(FILE* stream, pli_classes* classes);

struct pli_program {
  uint32_t ref_count;
  uint32_t owner;
  d_string* first_text;          // created empty when read
  d_string* second_text;
  void* compile_state;           // only from an in-process compiler; never made here
  uint32_t has_strings;          // the two string tables are present
  static_d_strings* first_strings;
  static_d_strings* second_strings;
  uint32_t data_size;
  uint8_t* data;
  uint32_t code_size;            // code words
  uint32_t* code;
  uint32_t* instructions;        // code_size / 7 words
  pli_classes* classes;
};
static_assert(offsetof(pli_program, ref_count) == 0);
static_assert(offsetof(pli_program, owner) == 4);
static_assert(offsetof(pli_program, first_text) == 8);
static_assert(offsetof(pli_program, second_text) == 16);
static_assert(offsetof(pli_program, compile_state) == 24);
static_assert(offsetof(pli_program, has_strings) == 32);
static_assert(offsetof(pli_program, first_strings) == 40);
static_assert(offsetof(pli_program, second_strings) == 48);
static_assert(offsetof(pli_program, data_size) == 56);
static_assert(offsetof(pli_program, data) == 64);
static_assert(offsetof(pli_program, code_size) == 72);
static_assert(offsetof(pli_program, code) == 80);
static_assert(offsetof(pli_program, instructions) == 88);
static_assert(offsetof(pli_program, classes) == 96);
static_assert(sizeof(pli_program) == 104);

// Nothing for another owner; at a count of 2 or more lowers it; otherwise
// releases the string tables, data, code, instruction words, class repository
// and texts, then the record.
void free_pli_program(pli_program* program, uint32_t owner);
// Releases every table the repository's counts say is present; nothing for null.
void free_pli_classes(pli_classes* classes);

// A program from the stored form (at its tag); null after "Incorrect file
// type" or "Unknown version" (code 0), or the class repository's report.
pli_program* read_pli_program(FILE* stream);
// Writes 2344357, 1, the string tables, data, code and instruction words and
// the class repository.
void write_pli_program(FILE* stream, pli_program* program);
// Opens path, requires 2344357 as the header's second word and reads the
// program; null otherwise (the object reader's messages only).
pli_program* load_pli_program(const char* path);
