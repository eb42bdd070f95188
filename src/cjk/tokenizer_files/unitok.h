// unitok: a reference-counted holder of one tokenizer object (a tokenizer_o or
// a u_tokenizer_o, told apart by the record word of u_tokenizer_o and
// released each through its own free slot). It is what a u_htagger file loads back as, and the data of the
// mixed-script byte tokenizer (kind 58886189), which hands every run of ASCII
// bytes of a UTF-8 text to the inner tokenizer and makes every other
// character a token of its own.
//
// Stream form (read_unitok): u32 58886189, u32 version 1, u32 flag word, the
// inner tokenizer_o (kind word and body). The write slot writes 58886189, the
// object's kind word, then that form, so a tokenizer file holds the kind word
// three times before the version.
//
// u_htagger file: u32 (any), u32 3245044, then what write_u_htagger writes:
// u32 3245044, u32 version 2, the inner universal tokenizer's kind word and
// its write slot output. Version 1 holds the body of a Japanese
// multi-dictionary (no kind word).
//
// Release rule of the holder: nothing for another owner; above one reference
// the count drops; the last releases the inner tokenizer with the owner key.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

struct d_string;
struct tkzo_state;
struct tokenizer_o;

constexpr uint32_t UNITOK_KIND = 58886189;
constexpr uint32_t UNITOK_VERSION = 1;
constexpr uint32_t U_HTAGGER_TAG = 3245044;
constexpr uint32_t U_HTAGGER_VERSION = 2;

struct unitok {
  uint32_t ref_count;
  uint32_t owner;
  void* inner;     // tokenizer_o or u_tokenizer_o; one reference held
  uint32_t flags;  // read and written unchanged
  uint32_t pad;
};
static_assert(sizeof(unitok) == 24);
static_assert(offsetof(unitok, inner) == 8);
static_assert(offsetof(unitok, flags) == 16);

// The mixed-script kind's work hung on each tkzo_state.
struct unitok_work {
  uint32_t position;   // next byte to look at
  uint32_t run_start;  // 100000000 when no ASCII run is open
  uint32_t run_end;    // last byte of the open run, 100000000 when none
  uint32_t length;     // bytes of the text
  d_string* run;       // the open run's bytes
  tkzo_state* inner_state;  // made at the first run, kept until the state goes
};
static_assert(sizeof(unitok_work) == 32);
static_assert(offsetof(unitok_work, run) == 16);
static_assert(offsetof(unitok_work, inner_state) == 24);

// A holder of tokenizer (one reference taken; null gives an empty holder),
// counts 0; null when no memory.
unitok* new_unitok(void* tokenizer);
// Releases a tokenizer holder: nothing for null or another owner key; at a
// count less than 2 drops its tokenizer reference and frees it, else lowers the count.
void free_unitok(unitok* h, uint32_t owner);
// Reads the stream form (count 1); null after "Incorrect file type (%u)\n",
// "Unknown version (%u)\n", "Incorrect file type" (a form cut short) or the
// tokenizer reader's report.
unitok* read_unitok(FILE* stream);
// Writes the stream form.
void write_unitok(FILE* stream, const unitok* h);

// Writes u32 3245044, u32 2, the inner universal tokenizer's kind word and its write slot output.
void write_u_htagger(FILE* stream, unitok* h);
// The holder (counts 0) of the universal tokenizer in a u_htagger file; null
// after "Unable to open %s.\n", "Incorrect file type in %s.\n", "Incorrect
// file type\n", "utkzo type not supported.\n", "Unknown version\n" or the
// tokenizer's own report.
unitok* load_u_htagger(const char* path);

// The mixed-script kind without data; null when no memory.
tokenizer_o* new_unitok_tokenizer_o(void);
