// The two universal tokenizer kinds over a j_mdic, both of kind word
// 252342356. The greedy kind takes at each position the longest dictionary
// word unless a katakana, numeral or full-width Latin run is longer. The
// lattice kind cuts the text into chunks of at most 1000 units, segments each
// chunk when it becomes current, hands runs of units below 256 to the
// dictionary's sub-tokenizer (tag "ASCII") and classifies each token: 2 a
// word, 5 punctuation (first unit in U+3000..U+303F), 3 a compound the
// compound classifier knows (its information in the extra text).
//
// load_u_tokenizer_o opens a file of the j_mdic type tag as the greedy kind
// and a compiled file (28394847, then the stream form) as the lattice kind.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

struct cjk_seg_workspace;
struct d_string;
struct int_array;
struct j_katakana_work;
struct j_mdic;
struct ptr_array;
struct tkzo_state;
struct tokenizer_o;
struct u_tokenizer_o;
struct u_tkzo_state;

// A text cut into chunks; chunk texts and arrays are reused from text to text.
struct text_chunks {
  uint32_t ref_count;
  uint32_t owner;
  uint32_t count;
  uint32_t pad;
  ptr_array* texts;   // d_ustring per chunk, NUL-terminated
  int_array* starts;  // offset of each chunk in the text
  int_array* ends;    // offset just behind each chunk
};
static_assert(sizeof(text_chunks) == 40);
static_assert(offsetof(text_chunks, count) == 8);
static_assert(offsetof(text_chunks, texts) == 16);
static_assert(offsetof(text_chunks, starts) == 24);
static_assert(offsetof(text_chunks, ends) == 32);

// The lattice kind's per-state record.
struct j_mdic_seg_state {
  uint32_t ref_count;
  uint32_t owner;
  uint32_t token_count;  // tokens of the current chunk
  uint32_t pad;
  int_array* ends;       // exclusive ends within the chunk
  int_array* tags;
  uint32_t current;      // index of the current token
  uint32_t words;        // word counter
  uint32_t in_run;       // 1 while the sub-tokens of a run are handed out
  uint32_t pad2;
  d_string* run;         // the run's units as bytes, NUL-terminated
  uint32_t run_start;
  uint32_t run_end;      // inclusive
  uint32_t run_length;
  uint32_t pad3;
  tkzo_state* sub_state;       // made by the sub-tokenizer on first use
  tokenizer_o* sub_tokenizer;  // borrowed from the dictionary
  cjk_seg_workspace* workspace;
  text_chunks* chunks;
  uint32_t chunk;              // index of the current chunk
  uint32_t pad4;
  j_katakana_work* katakana;   // the katakana step's arrays
};
static_assert(sizeof(j_mdic_seg_state) == 120);
static_assert(offsetof(j_mdic_seg_state, ends) == 16);
static_assert(offsetof(j_mdic_seg_state, current) == 32);
static_assert(offsetof(j_mdic_seg_state, words) == 36);
static_assert(offsetof(j_mdic_seg_state, in_run) == 40);
static_assert(offsetof(j_mdic_seg_state, run) == 48);
static_assert(offsetof(j_mdic_seg_state, run_start) == 56);
static_assert(offsetof(j_mdic_seg_state, sub_state) == 72);
static_assert(offsetof(j_mdic_seg_state, workspace) == 88);
static_assert(offsetof(j_mdic_seg_state, chunks) == 96);
static_assert(offsetof(j_mdic_seg_state, chunk) == 104);
static_assert(offsetof(j_mdic_seg_state, katakana) == 112);

// ---- chunks

// Room for n chunks; null when no memory.
text_chunks* new_text_chunks(uint32_t n);
// Nothing for another owner (or null); decrements above one reference; else frees everything.
void release_text_chunks(text_chunks* c, uint32_t owner);
// Cuts text into chunks of at least 900 units (unless it ends) and at most
// 1000, each ended before a line feed, a space or a CJK symbol after the 900th
// unit; returns the chunk count (0 after a memory failure or for an empty text).
uint32_t split_text_chunks(text_chunks* c, const uint16_t* text);
// Chunk i's text, its start in both *start and *start2; null when i is not below the count.
const uint16_t* get_text_chunks(uint32_t* start, uint32_t* start2, text_chunks* c, uint32_t i);

// ---- the kinds

// Empty greedy / lattice objects of kind word 252342356; null when no memory.
u_tokenizer_o* new_j_mdic_greedy_u_tokenizer_o(void);
u_tokenizer_o* new_j_mdic_u_tokenizer_o(void);
// A lattice object over d (a reference taken); null when no memory.
u_tokenizer_o* new_from_j_mdic_u_tokenizer_o(j_mdic* d);
// Nothing for another owner; below two references releases the dictionary and
// frees the record; else decrements.
void free_j_mdic_u_tokenizer_o(u_tokenizer_o* t, uint32_t owner);
// The body read into a greedy object (what the loader does for a file that
// starts with the type tag); 1, or 0 after read_j_mdic's report.
int32_t read_greedy_body_j_mdic(u_tokenizer_o* t, FILE* stream);

// The greedy step from the state's cursor; null at the end of text.
u_tkzo_state* next_token_greedy_j_mdic(u_tkzo_state* state, j_mdic* d, const uint16_t* text);

// The lattice kind's slots; text must stay the one given to first_token.
u_tkzo_state* first_token_j_mdic(u_tokenizer_o* t, u_tkzo_state* state, const uint16_t* text);
u_tkzo_state* next_token_j_mdic(u_tokenizer_o* t, u_tkzo_state* state, const uint16_t* text);
u_tkzo_state* new_state_j_mdic(u_tokenizer_o* t);
void free_state_j_mdic(u_tokenizer_o* t, u_tkzo_state* state, uint32_t owner);
// Nothing for another owner; decrements above one reference; else frees the
// chunks, arrays and workspace and gives the sub-state back.
void release_j_mdic_seg_state(j_mdic_seg_state* s, uint32_t owner);
