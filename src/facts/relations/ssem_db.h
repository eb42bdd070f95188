// ssem_db: the relation database of the fact engine: concepts (argument
// types) and predicates, each predicate with the concepts of its argument
// positions, a priority that decides between overlapping facts, and a flag
// (always 1).
//
// Two forms. The text form (stored 0) is what build_ssem_db makes: names map
// to indexes through hash tables, per-predicate values are int arrays and the
// argument lists rows of an int_array_2d ended by 100000001. The stored form
// (stored 1) is what the reader makes and what a text-form database becomes,
// in place, the first time it is written: static hash tables, u32 arrays and
// a static_int_lists. That conversion mutates the database, so a text-form
// database must not be written while another thread reads it.
//
// Binary form, type 49382783 (u32 little-endian): tag, version (1-3), concept
// count, concept name table (static_hash_string), concept names (d_strings),
// predicate count n, predicate name table, predicate names, n argument
// counts, argument lists (static_int_lists), versions 2-3: n priorities,
// version 3: n flags. Version 1 reads with priorities 0. The writer picks 3 for
// a compatibility date of 0 or from 20070225, 2 from 20050614, else 1.
// A database file: u32 1, u32 49382783, then the binary form.
//
// Release rule (free_ssem_db): nothing for null or another owner key; above
// a count of 1 the count drops; otherwise everything goes.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

struct d_string;
struct d_strings;
struct hash_string;
struct int_array;
struct array_2d;
struct static_hash_string;
struct static_int_lists;

constexpr uint32_t SSEM_DB_TYPE = 49382783;
constexpr uint32_t SSEM_DB_VERSION = 3;

struct ssem_db {
  uint32_t refcount;
  int32_t owner;
  uint32_t stored;                       // 1 in the stored form
  uint32_t concept_count;
  d_strings* concept_names;              // index -> name
  hash_string* concept_index;            // text form: name -> index
  static_hash_string* concept_table;     // stored form: name -> index
  uint32_t predicate_count;
  uint32_t pad0;
  d_strings* predicate_names;            // index -> name
  hash_string* predicate_index;          // text form
  static_hash_string* predicate_table;   // stored form
  int_array* argument_counts;            // text form, per predicate
  array_2d* argument_lists;              // text form: int_array_2d, rows end with 100000001
  int_array* priorities;                 // text form
  int_array* flags;                      // text form
  uint32_t* stored_argument_counts;      // stored form, predicate_count entries
  static_int_lists* stored_argument_lists;
  uint32_t* stored_priorities;
  uint32_t* stored_flags;
};
static_assert(sizeof(ssem_db) == 136);
static_assert(offsetof(ssem_db, refcount) == 0);
static_assert(offsetof(ssem_db, owner) == 4);
static_assert(offsetof(ssem_db, stored) == 8);
static_assert(offsetof(ssem_db, concept_count) == 12);
static_assert(offsetof(ssem_db, concept_names) == 16);
static_assert(offsetof(ssem_db, concept_index) == 24);
static_assert(offsetof(ssem_db, concept_table) == 32);
static_assert(offsetof(ssem_db, predicate_count) == 40);
static_assert(offsetof(ssem_db, predicate_names) == 48);
static_assert(offsetof(ssem_db, predicate_index) == 56);
static_assert(offsetof(ssem_db, predicate_table) == 64);
static_assert(offsetof(ssem_db, argument_counts) == 72);
static_assert(offsetof(ssem_db, argument_lists) == 80);
static_assert(offsetof(ssem_db, priorities) == 88);
static_assert(offsetof(ssem_db, flags) == 96);
static_assert(offsetof(ssem_db, stored_argument_counts) == 104);
static_assert(offsetof(ssem_db, stored_argument_lists) == 112);
static_assert(offsetof(ssem_db, stored_priorities) == 120);
static_assert(offsetof(ssem_db, stored_flags) == 128);

// ---- building

// A text-form database from the text file at path (CONCEPT:, RELPRIORITY:,
// RELTYPE: lines). Null after "Unable to open %s." or "Unexisting concept: %s."
// (code 0), or silently for a RELTYPE line without a colon after its name.
ssem_db* build_ssem_db(const char* path);
// A one-predicate database from NAME(C1,C2,...); the predicate's name is left
// in name (when given). Null when the text has no "(".
ssem_db* build_predicate_ssem_db(d_string* name, const char* text);
// Turns a text-form database into the stored form; 1, or 0 when no memory
// (the database is then left as it was). Nothing to do for the stored form.
int32_t convert_ssem_db(ssem_db* db);

// ---- files and streams

// The database of the file at path; null when it cannot be opened, its header
// names another type (both silently) or the body is bad (reader's report).
ssem_db* load_ssem_db(const char* path);
// Writes the file header and the binary form; 1, or 0 when the file cannot be
// opened or written.
int32_t save_ssem_db(const char* path, ssem_db* db);
// Writes the binary form (converting a text-form database first); 0 when the
// conversion finds no memory, else 1.
int32_t write_ssem_db(FILE* stream, ssem_db* db);
// A stored-form database; null after "Incorrect type" or "Unknown version"
// (code 0), also for a cut or inconsistent body.
ssem_db* read_ssem_db(FILE* stream);
// Releases one reference to the relation database held by owner: nothing for null
// or another owner key; with two or more references the count drops; otherwise the database
// with its concepts, predicates and tables is freed.
void free_ssem_db(ssem_db* db, int32_t owner);

// ---- lookups (either form; none reads past its tables)

// Predicate index, or 100000000.
uint32_t find_predicate_ssem_db(const char* name, ssem_db* db);
// Concept index, or 100000000.
uint32_t find_concept_ssem_db(const char* name, ssem_db* db);
// 1 with the name copied into out, or 0 when i is not below the count.
int32_t get_predicate_name_ssem_db(d_string* out, uint32_t i, ssem_db* db);
int32_t get_concept_name_ssem_db(d_string* out, uint32_t i, ssem_db* db);
// Number of argument positions of predicate i; 0 out of range.
uint32_t get_nb_arguments_ssem_db(uint32_t i, ssem_db* db);
// Concept index of position j of predicate i; 100000000 out of range.
uint32_t get_argument_concept_ssem_db(uint32_t i, uint32_t j, ssem_db* db);
// Priority of predicate i; 0 for 100000000 or out of range.
uint32_t get_priority_ssem_db(ssem_db* db, uint32_t i);
