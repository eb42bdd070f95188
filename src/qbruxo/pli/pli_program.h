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

// A program from the stored form. The stored form is not read yet: null after
// "operation not available".
pli_program* read_pli_program(FILE* stream);
// Reports "operation not available" and writes nothing.
void write_pli_program(FILE* stream, pli_program* program);
