// speller: the single-word spelling corrector.
//
// A speller owns its dictionary automaton with lookup tables (speller_core),
// the settings of its suggestion search (speller_context, an ordered list of
// speller_phase passes), user dictionaries, an optional accent and case table,
// three word tokenizers, an optional class-list matcher and the work objects
// with which it handles one word at a time. It is read-only once loaded, apart
// from its user dictionaries, its work objects and the two busy flags.
//
// Stored form of a speller (u32 little-endian unless said; an object is the
// sub-object's own stored form):
//   32098; version 1-7; header word; [7: search variant]; core;
//   [7: count, user dictionaries]; context; [2-7: accent flag, nonzero: an
//   accent table]; [2-6: count, user dictionaries]; [7: three times a flag,
//   nonzero: a tokenizer replacing the first, second, third]; [3-7: 3402938
//   and a class-list matcher, or another word]; [3-7: context required];
//   [4-6: search variant]; [5-7: setting word].
// Versions 2-5 stored the accent table in an older form; such a stream with a
// nonzero accent flag is refused as of an unknown version.
// Core: 24343 (another tag is reported and reading goes on); version 2 or 3;
//   the main FSO stream; a gene map; 543 and a checking FSO stream, or another
//   word; 486949 and an at_dir_13, or another word; [3: checking complete].
// Context: version 1 (another is reported); maxstates; phase count; phase
//   capacity; the phases; max_suggestions; f32 global threshold; two bytes.
// Phase: version 1 (another is reported); mandatory; ten f32 costs; seven u32
//   switches; f32 threshold; maxstates.
//
// Image: each record below lies in a mapped image with 64-bit addresses as
// written (0 for none). A speller rebuilt over an image carries owner key -1
// and gets fresh heap work objects (scratch, word state, word engine): the
// image's addresses for them are stale.
//
// Release rule (speller, core, context, scratch): below a count of 2 the
// members and the record go; otherwise the count drops when owner is the key.
// A record with owner key -1 is never freed member by member: a rebuilt
// speller releases at its last reference only its three work objects (and the
// region its heap rebuild made); the rest belongs to the mapping's region.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include "spelling/speller/speller_suggestions.h"
#include "base/stream/stream.h"

struct fsobject;
struct fso_iter;
struct gene_map;
struct at_dir_13;
struct at_l13;
struct at_tab_l13;
struct accentuated_char;
struct tokenizer_o;
struct clmatcher;
struct classifier;
struct edit_table;
struct plmr;
struct user_dic_set;

constexpr uint32_t SPELLER_TAG = 32098;
constexpr uint32_t SPELLER_CORE_TAG = 24343;
constexpr uint32_t SPELLER_CHECK_MARK = 543;
constexpr uint32_t SPELLER_FCHECK_MARK = 486949;
constexpr uint32_t SPELLER_MATCHER_MARK = 3402938;
constexpr uint32_t SPELLER_MAX_VERSION = 7;
// Default encoding id of a speller's words.
constexpr uint32_t SPELLER_SETTING_WORD = 3;
// Weight of an accent variant of a letter in every phase.
constexpr float SPELLER_VARIANT_COST = 0.03f;

struct speller_phase;

// New cost of a suggestion in a phonetic phase; cost itself with a null matrix.
typedef float (*speller_rescore_fn)(speller_phase* phase, const char* word, const char* suggestion,
                                    const char* word_gene, const char* suggestion_gene, float cost,
                                    edit_table* matrix);
// 1 when a suggestion made with a space split is acceptable.
typedef uint32_t (*speller_accept_fn)(speller_phase* phase, const char* word, const char* suggestion);

// One pass of the suggestion search; owned by its context.
struct speller_phase {
  uint32_t owner;  // -1 in a phase rebuilt over an image
  uint32_t mandatory;
  float insert_cost;
  float delete_cost;
  float identity_cost;
  float identity_spell_cost;
  float identity_phon_cost;
  float whitespace_cost;
  float transpose_cost;
  float replace_cost;
  float first_letter_to_upper_weight;
  float upper_to_lower_cost;
  float variant_cost;  // not stored: always 0.03
  uint32_t do_insertion;
  uint32_t do_deletion;
  uint32_t do_identity;
  uint32_t do_whitespaceinsertion;
  uint32_t do_transposition;
  uint32_t do_replacement;
  uint32_t do_phonetics;
  float threshold;
  uint32_t maxstates;
  int32_t phonetic;  // 1 when do_phonetics is on
  uint32_t pad;
  speller_rescore_fn rescore;  // set when do_phonetics is on
  speller_accept_fn accept;    // set when do_whitespaceinsertion is on
};
static_assert(sizeof(speller_phase) == 112);
static_assert(offsetof(speller_phase, mandatory) == 4);
static_assert(offsetof(speller_phase, insert_cost) == 8);
static_assert(offsetof(speller_phase, upper_to_lower_cost) == 44);
static_assert(offsetof(speller_phase, variant_cost) == 48);
static_assert(offsetof(speller_phase, do_insertion) == 52);
static_assert(offsetof(speller_phase, do_phonetics) == 76);
static_assert(offsetof(speller_phase, threshold) == 80);
static_assert(offsetof(speller_phase, maxstates) == 84);
static_assert(offsetof(speller_phase, phonetic) == 88);
static_assert(offsetof(speller_phase, rescore) == 96);
static_assert(offsetof(speller_phase, accept) == 104);

struct speller_context {
  int32_t ref_count;
  uint32_t owner;
  uint32_t maxstates;  // bound of the recognition searches; 50000
  uint32_t nphases;
  speller_phase** phases;  // nphases phase addresses
  uint32_t capacity;       // room of phases
  uint32_t max_suggestions;  // 100000000
  float global_threshold;    // 1000.0
  uint8_t uses_user_dic;
  uint8_t uses_ignore;
  uint8_t pad[2];
};
static_assert(sizeof(speller_context) == 40);
static_assert(offsetof(speller_context, maxstates) == 8);
static_assert(offsetof(speller_context, nphases) == 12);
static_assert(offsetof(speller_context, phases) == 16);
static_assert(offsetof(speller_context, capacity) == 24);
static_assert(offsetof(speller_context, max_suggestions) == 28);
static_assert(offsetof(speller_context, global_threshold) == 32);
static_assert(offsetof(speller_context, uses_user_dic) == 36);
static_assert(offsetof(speller_context, uses_ignore) == 37);

struct speller_core {
  int32_t ref_count;
  uint32_t owner;
  fsobject* main;          // two bands: letters, gene-map letters
  int32_t* first_letter;   // 256 entries: start of the byte's group in arrivals, 0 for none
  int32_t* arrivals;       // groups of arrival states from position 1, each ended by 100000000
  gene_map* gene;
  fsobject* check;         // deterministic one-band automaton of the correct words, or null
  int32_t* check_first;    // 256 entries: the state each byte reaches from the initial state, or 100000000
  at_dir_13* fcheck;       // fast list of correct words, or null
  uint32_t check_complete;
  uint32_t pad;
};
static_assert(sizeof(speller_core) == 72);
static_assert(offsetof(speller_core, main) == 8);
static_assert(offsetof(speller_core, first_letter) == 16);
static_assert(offsetof(speller_core, arrivals) == 24);
static_assert(offsetof(speller_core, gene) == 32);
static_assert(offsetof(speller_core, check) == 40);
static_assert(offsetof(speller_core, check_first) == 48);
static_assert(offsetof(speller_core, fcheck) == 56);
static_assert(offsetof(speller_core, check_complete) == 64);

struct speller_scratch {
  int32_t ref_count;
  uint32_t owner;
  uint32_t absent;       // 100000000
  uint32_t pad;
  d_string* text;        // capacity 100: case-changed copies of a word
  fso_iter* iterator;    // made on first use while user-dictionary words are added
  fsobject* iterator_fso;  // the FSO the iterator belongs to
  uint32_t labels[4];    // label buffer of path insertion
};

struct speller {
  int32_t ref_count;
  uint32_t owner;  // -1 when rebuilt over an image
  uint8_t reserved[24];
  plmr* own_region;  // a heap rebuild's region, freed with the speller; 0 in images
  uint32_t header_word;     // 100000000 by default; kept as read
  uint32_t search_variant;  // 0: standard search; else the marked-letter search
  speller_core* core;
  speller_scratch* scratch;
  user_dic_set* user_dics;
  at_l13* ignore;
  at_tab_l13* ignore_tab;
  speller_context* context;
  fsobject* dictionary;       // the main FSO or its union with the active user dictionaries
  uint32_t dictionary_start;  // 0 once a core is read, 100000000 in a new speller
  uint32_t pad1;
  accentuated_char* accents;
  speller_word_state* word_state;
  int32_t word_state_free;
  uint32_t pad2;
  speller_word_engine* word_engine;
  int32_t word_engine_free;
  uint32_t pad3;
  tokenizer_o* tokenizers[3];
  uint8_t* inbound;   // 256 bytes: user-dictionary words in (0 keeps the byte)
  uint8_t* outbound;  // 256 bytes: back out
  clmatcher* matcher;
  classifier* context_classifier;
  uint32_t context_required;
  uint32_t setting_word;
};
static_assert(sizeof(speller) == 216);
static_assert(offsetof(speller, owner) == 4);
static_assert(offsetof(speller, header_word) == 40);
static_assert(offsetof(speller, search_variant) == 44);
static_assert(offsetof(speller, core) == 48);
static_assert(offsetof(speller, scratch) == 56);
static_assert(offsetof(speller, user_dics) == 64);
static_assert(offsetof(speller, ignore) == 72);
static_assert(offsetof(speller, ignore_tab) == 80);
static_assert(offsetof(speller, context) == 88);
static_assert(offsetof(speller, dictionary) == 96);
static_assert(offsetof(speller, dictionary_start) == 104);
static_assert(offsetof(speller, accents) == 112);
static_assert(offsetof(speller, word_state) == 120);
static_assert(offsetof(speller, word_state_free) == 128);
static_assert(offsetof(speller, word_engine) == 136);
static_assert(offsetof(speller, word_engine_free) == 144);
static_assert(offsetof(speller, tokenizers) == 152);
static_assert(offsetof(speller, inbound) == 176);
static_assert(offsetof(speller, outbound) == 184);
static_assert(offsetof(speller, matcher) == 192);
static_assert(offsetof(speller, context_classifier) == 200);
static_assert(offsetof(speller, context_required) == 208);
static_assert(offsetof(speller, setting_word) == 212);

// ---- records

// An empty speller (count 0, owner key 0): header word 100000000, setting word
// 3, dictionary start 100000000, a new scratch, user dictionary set, context,
// word state and word engine (both free), the three tokenizers. Null when no memory.
speller* new_speller(void);
// A context with the defaults and no phases; null when no memory.
speller_context* new_speller_context(void);
// A scratch record; null when no memory.
speller_scratch* new_speller_scratch(void);
void free_speller(speller* sp, uint32_t owner);
void free_speller_core(speller_core* core, uint32_t owner);
void free_speller_context(speller_context* ctx, uint32_t owner);
void free_speller_scratch(speller_scratch* scratch, uint32_t owner);

// ---- stored forms

// A new speller (count 0) or null after "File of incorrect type." or "Unknown
// speller version: %d.", or when the stream cannot hold what it announces; null
// too when its core is of an unknown version (reported "unknown version.").
speller* read_speller(FILE* stream);
// The sub-readers report and go on; null only when no memory or when a count
// or an object the stream cannot hold ends the read.
speller_core* read_speller_core(FILE* stream);
speller_context* read_speller_context(FILE* stream);
speller_phase* read_speller_phase(FILE* stream);
// Fills the phase's variant cost, phonetic flag and callbacks from its switches.
void set_callbacks_speller_phase(speller_phase* phase);

// ---- work objects

// The speller's word engine, marked busy; null after "The speller cannot
// recognize several words simultaneously." when it is busy already.
speller_word_engine* get_speller_word_engine(speller* sp);
// Marks the word engine free again.
void release_speller_word_engine(speller* sp);
// The largest phase maxstates; 0 without phases.
uint32_t get_max_maxstates_speller_context(speller_context* ctx);

// ---- phase callbacks

// Phonetic re-scoring of a suggestion's cost (cost itself for a null matrix).
float rescore_phonetic_speller_phase(speller_phase* phase, const char* word, const char* suggestion,
                                     const char* word_gene, const char* suggestion_gene, float cost,
                                     edit_table* matrix);
// 1 when every space of suggestion splits it into parts of two bytes or more,
// there is one space at most, and no space sits between a lower- and an
// upper-case ASCII letter.
uint32_t check_whitespace_suggestion(speller_phase* phase, const char* word, const char* suggestion);

// ---- images

// A speller over the speller record lying in a mapped image, every address moved
// by delta in direction; records from region (a region of its own when null).
// Trusts the image; null on failure.
speller* offset_pointers_speller_with_plmr(speller* image, uint64_t delta, int32_t direction, plmr* region);
// The same, checking every pointer and every record it reaches against range;
// null after "Incorrect file type" when one falls outside.
speller* offset_pointers_in_range_speller(const speller* image, image_move move, plmr* region, image_range range);
// Gives back what the rebuilds of a rebuilt speller's members made outside its
// region (each by its own release rule for rebuilt objects); the records stay.
void release_rebuilt_members_speller(speller* sp);
