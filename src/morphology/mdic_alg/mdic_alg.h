// mdic_alg: an ordered list of prefix and suffix rewrite rules that reduces a
// word to a normalized form without a dictionary.
//
// Rule text: one rule per line (CR and LF removed). "PREF:" (tested first)
// or "SUF:" at the start of the line, then the pattern up to the first ","
// or the line end, then optionally the replacement: everything after that
// comma, further commas included. Nothing is trimmed; other lines are
// ignored. Rules are numbered from 0 in file order.
//
// Two ways of applying the rules:
// - sequential (not compiled): every rule in order, each on the output of the
//   one before; a rule applies only when the word keeps at least the minimum
//   root length besides the pattern;
// - compiled: on the input word, the longest suffix pattern (the whole word
//   counts) and the longest proper-prefix pattern, found through two
//   at_dir_13 automata whose terminal value is the rule number + 1; the
//   minimum root lengths play no part.
//
// Stored form (u32 each): 23438909 (object type), version 1; minimum suffix
// root, minimum prefix root, rule count; the rule lines, the patterns and the
// replacements (three d_strings); the removal counts (int_array); the rule
// kinds (d_string, one byte per rule: 1 prefix, 2 suffix); compiled; the
// prefix and the suffix automaton, each as 1 and an at_dir_13, or 100000000.
// A file starts with the word 1 and the file type 23438909.
//
// Release rule: nothing for another owner; at a count of 1 or less
// everything goes, otherwise the count drops.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

struct at_dir_13;
struct d_string;
struct d_strings;
struct int_array;

constexpr uint32_t MDIC_ALG_TAG = 23438909;
constexpr uint32_t MDIC_ALG_VERSION = 1;
constexpr uint8_t MDIC_ALG_PREFIX = 1;
constexpr uint8_t MDIC_ALG_SUFFIX = 2;

struct mdic_alg {
  uint32_t refcount;
  int32_t owner;
  uint32_t min_suffix_root;  // letters a suffix rule must leave besides its pattern
  uint32_t min_prefix_root;  // the same for prefix rules
  uint32_t count;            // rules
  uint32_t pad;
  d_strings* lines;          // each rule's whole line, keyword included
  d_strings* patterns;
  d_strings* replacements;   // "" when none
  int_array* removals;       // letters a rule removes: its pattern's byte length
  d_string* kinds;           // one byte per rule
  uint32_t compiled;         // 1 once the automata are built
  uint32_t pad2;
  at_dir_13* prefixes;       // prefix patterns, or null
  at_dir_13* suffixes;       // reversed suffix patterns, or null
};
static_assert(sizeof(mdic_alg) == 88);
static_assert(offsetof(mdic_alg, owner) == 4);
static_assert(offsetof(mdic_alg, min_suffix_root) == 8);
static_assert(offsetof(mdic_alg, min_prefix_root) == 12);
static_assert(offsetof(mdic_alg, count) == 16);
static_assert(offsetof(mdic_alg, lines) == 24);
static_assert(offsetof(mdic_alg, patterns) == 32);
static_assert(offsetof(mdic_alg, replacements) == 40);
static_assert(offsetof(mdic_alg, removals) == 48);
static_assert(offsetof(mdic_alg, kinds) == 56);
static_assert(offsetof(mdic_alg, compiled) == 64);
static_assert(offsetof(mdic_alg, prefixes) == 72);
static_assert(offsetof(mdic_alg, suffixes) == 80);

// Work buffers of apply_mdic_alg: the second is its alternate buffer.
struct mdic_alg_work {
  uint32_t refcount;
  int32_t owner;
  d_string* first;
  d_string* second;
};
static_assert(sizeof(mdic_alg_work) == 24);
static_assert(offsetof(mdic_alg_work, first) == 8);
static_assert(offsetof(mdic_alg_work, second) == 16);

// An empty rule list (minimum roots 3, not compiled); null when no memory.
mdic_alg* new_mdic_alg(void);
// The rules of a rule text file; null, without a message, when it cannot be opened.
mdic_alg* build_mdic_alg(const char* path);
// The same from an open stream of rule text.
mdic_alg* build_from_stream_mdic_alg(FILE* f);
// Builds the two automata and sets compiled; returns 1 (0 only for null or no memory).
uint32_t compile_mdic_alg(mdic_alg* a);
// Writes into out the word normalized by the rewrite rules a (word null counts as ""; word
// may be out's own text). Compiled rules take the longest matching suffix and prefix rule;
// otherwise every rule applies in turn, which needs work. Returns 1 when a rule changed
// the word, else 0; 0 with out untouched for a null out or a, or uncompiled rules without
// work.
uint32_t apply_mdic_alg(d_string* out, const char* word, mdic_alg* a, mdic_alg_work* work);
// One step of the sequential application: rule r alone on word into out; 1 when it
// applied, else 0 (out then holds the word).
uint32_t apply_rule_mdic_alg(d_string* out, const char* word, const mdic_alg* a, uint32_t r);
// Gives back the normalization rules a under owner: nothing when owner is not a's owner
// key (0 for rules built or loaded by the caller); with a count over 1 the count drops;
// otherwise the rules, their automata and a are freed. Nothing for null.
void free_mdic_alg(mdic_alg* a, int32_t owner);

// Writes the stored form from the object type on.
void write_mdic_alg(FILE* f, const mdic_alg* a);
// Reads the stored form from the object type on; null after "Incorrect object
// type (%u)\n", "Unknown version (%u)\n" or "Incorrect file type" (a count, list,
// kind or flag that does not match, or a form cut short).
mdic_alg* read_mdic_alg(FILE* f);
// Loads the normalization rules stored in the file at path (the form save_mdic_alg
// writes); returns new rules with owner key 0 (free_mdic_alg), or null after the report
// "%s: cannot open file\n", "%s: incorrect file type (%u)\n", "Unknown version (%u)\n" or
// "Incorrect file type" for a damaged form (code 0). The file is closed either way.
mdic_alg* load_mdic_alg(const char* path);
// 0, writing nothing, when path cannot be opened for writing; else the result
// of closing the file (0 when all went well).
int32_t save_mdic_alg(const char* path, const mdic_alg* a);

// New work buffers for applying rewrite rules (two empty strings of capacity 100), owner
// key 0; one set serves one thread at a time. Give them back with free_mdic_alg_work
// (owner 0). Null when no memory.
mdic_alg_work* new_mdic_alg_work(void);
// Gives back the rule-application work buffers w under owner: nothing when owner is not
// w's owner key (0 for buffers from new_mdic_alg_work); with a count over 1 the count
// drops; otherwise both buffers and w are freed. Nothing for null.
void free_mdic_alg_work(mdic_alg_work* w, int32_t owner);

// Measures, rule by rule, how well the rules conflate the words of a corpus.
// The configuration names the rule text ("MDIC_ALG:"), a morphology dictionary
// ("MDIC:"), a tokenizer ("TKZO:") and a list of part-of-speech tags ("POS:");
// the list file names the documents, one per line. Writes the work files
// "<list>.tok", ".sorted", ".histo", ".tmp2", ".tmp5" and ".tmp6" beside the
// list (they are the tool's outputs and stay) and prints per rule
// "RESULTS FOR OPERATOR %d <%s>\n", "%d correct conflations\n" and "%d
// incorrect conflations\n" to standard output. Returns 0, also after "%s:
// cannot open configuration file\n" or "Incomplete configuration %s.\n"
// (nothing written then).
uint32_t compute_stats_conf_mdic_alg(const char* config, const char* list);
