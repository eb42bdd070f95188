// language_pkg: the resources of one language that term expansion needs, a
// context choosing which part-of-speech classes each language accepts, the
// per-caller workspace, and tables of packages found by language or by name.
//
// expand_term_language_pkg turns a term into its word forms: the group the
// user list holds for it, else the inflected forms of each of its lemmas whose
// tag is accepted, else, for a compound the dictionary does not know, the
// forms of its head after the other parts.
//
// Package file (u32 little-endian): an unchecked word, 123098, 123098, the
// version (2 to 6); the word tagger (version 2: its form directly; later:
// 430238 and the form, or any other word); 90532 and the generation
// dictionary, or another word; versions 3-6: the same for the analysis
// dictionary; the language code; 543 and an automaton, or another word, twice;
// versions 4-6: 230983 and the case semantics; versions 5-6: 3402938 and the
// class-list matcher; version 6: 2987832 and the user table. A file whose
// second word is not 123098 is taken as a bare word-tagger form (version 1,
// language 2), optionally followed by 90532 and a generation dictionary.
//
// Release rules: packages, contexts and tables free at the last reference for
// their owner key and otherwise lower the count; another key does nothing. The
// workspace release takes the package instead of an owner key.
//
// Threads: a loaded package and a context are only read by the expansion, so
// callers may share them, each with its own workspace and output string.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

struct case_semantic;
struct clmatcher;
struct d_string;
struct fsobject;
struct hash_long;
struct hash_string;
struct int_array;
struct mdic;
struct mrph_dic_builder;
struct ptr_array;
struct static_hash_string;
struct token_list;
struct wtagger;
struct wtagger_workspace;

constexpr uint32_t LANGUAGE_PKG_TAG = 123098;
constexpr uint32_t LANGUAGE_PKG_TAGGER_SLOT = 430238;
constexpr uint32_t LANGUAGE_PKG_MDIC_SLOT = 90532;
constexpr uint32_t LANGUAGE_PKG_FSO_SLOT = 543;
constexpr uint32_t LANGUAGE_PKG_CASES_SLOT = 230983;
constexpr uint32_t LANGUAGE_PKG_CLMATCHER_SLOT = 3402938;
constexpr uint32_t LANGUAGE_PKG_USERS_SLOT = 2987832;

// Tag ids kept for the package's users, in this order.
enum : uint32_t { LANGUAGE_PKG_TAG_A = 0, LANGUAGE_PKG_TAG_N = 1, LANGUAGE_PKG_TAG_NPL = 2, LANGUAGE_PKG_TAG_PN = 3 };

struct language_pkg {
  uint32_t refcount;
  int32_t owner;
  uint32_t version;              // 2-6 from a package file, 1 bare tagger, 0 empty
  uint32_t pad0;
  wtagger* tagger;               // or null; a reference held
  mdic* generation;              // or null; no reference added
  mdic* analysis;                // or null; no reference added
  uint32_t tag_ids[4];           // "A", "N", "Npl", "PN" in the tagger's tags, or 100000000
  uint32_t language;
  uint32_t pad1;
  fsobject* automaton1;          // or null; a reference held
  fsobject* automaton2;          // or null; a reference held
  case_semantic* cases;          // or null; a reference held
  clmatcher* classes_matcher;    // or null; a reference held
  static_hash_string* users;     // word -> its group "w,f1,f2"; or null, a reference held
  uint32_t class_count;
  uint32_t pad2;
  int_array* class_offsets;      // class i's text starts at entry i
  d_string* class_texts;         // NUL-terminated classes one after another
};
static_assert(sizeof(language_pkg) == 128);
static_assert(offsetof(language_pkg, version) == 8);
static_assert(offsetof(language_pkg, tagger) == 16);
static_assert(offsetof(language_pkg, generation) == 24);
static_assert(offsetof(language_pkg, analysis) == 32);
static_assert(offsetof(language_pkg, tag_ids) == 40);
static_assert(offsetof(language_pkg, language) == 56);
static_assert(offsetof(language_pkg, automaton1) == 64);
static_assert(offsetof(language_pkg, automaton2) == 72);
static_assert(offsetof(language_pkg, cases) == 80);
static_assert(offsetof(language_pkg, classes_matcher) == 88);
static_assert(offsetof(language_pkg, users) == 96);
static_assert(offsetof(language_pkg, class_count) == 104);
static_assert(offsetof(language_pkg, class_offsets) == 112);
static_assert(offsetof(language_pkg, class_texts) == 120);

struct language_pkg_context {
  uint32_t refcount;
  int32_t owner;
  uint32_t language_count;       // accepted lines
  uint32_t pad0;
  int_array* languages;          // line i -> language code
  hash_long* index;              // language code -> its last line
  int_array* class_counts;       // line i -> number of classes
  int_array* first_classes;      // line i -> number of its first class
  int_array* class_offsets;      // class n -> offset of its text
  d_string* class_texts;         // NUL-terminated classes one after another
  int32_t letter_mode;           // nonzero: a listed language accepts tags starting with filter_letter
  uint8_t filter_letter;
  uint8_t pad1[3];
};
static_assert(sizeof(language_pkg_context) == 72);
static_assert(offsetof(language_pkg_context, language_count) == 8);
static_assert(offsetof(language_pkg_context, languages) == 16);
static_assert(offsetof(language_pkg_context, index) == 24);
static_assert(offsetof(language_pkg_context, class_counts) == 32);
static_assert(offsetof(language_pkg_context, first_classes) == 40);
static_assert(offsetof(language_pkg_context, class_offsets) == 48);
static_assert(offsetof(language_pkg_context, class_texts) == 56);
static_assert(offsetof(language_pkg_context, letter_mode) == 64);
static_assert(offsetof(language_pkg_context, filter_letter) == 68);

struct language_pkg_workspace {
  uint32_t refcount;
  int32_t owner;                 // its release ignores it
  wtagger_workspace* tagging;    // its pool gives the expansion its scratch strings
  token_list* tokens;
  mrph_dic_builder* builder;
};
static_assert(sizeof(language_pkg_workspace) == 32);
static_assert(offsetof(language_pkg_workspace, tagging) == 8);
static_assert(offsetof(language_pkg_workspace, tokens) == 16);
static_assert(offsetof(language_pkg_workspace, builder) == 24);

struct language_pkg_table {
  uint32_t refcount;
  int32_t owner;
  uint32_t count;
  uint32_t pad0;
  int_array* codes;              // entry i -> language code (list files only)
  ptr_array* packages;           // entry i -> its package, owned
  int32_t named;                 // 1 once an entry was added under a name
  uint32_t pad1;
  hash_string* names;            // name -> its last entry; made with the first named entry
};
static_assert(sizeof(language_pkg_table) == 48);
static_assert(offsetof(language_pkg_table, count) == 8);
static_assert(offsetof(language_pkg_table, codes) == 16);
static_assert(offsetof(language_pkg_table, packages) == 24);
static_assert(offsetof(language_pkg_table, named) == 32);
static_assert(offsetof(language_pkg_table, names) == 40);

// ---- packages

// A package read from the file at path (reference count 0); null after
// "%s: cannot open file\n", "Unknown file version (%u)\n" or a member reader's
// report, and null without a message for a third word other than 123098.
language_pkg* load_language_pkg(const char* path);
// The package from a stream after its first two words, as load_language_pkg
// reads it; null as above.
language_pkg* read_language_pkg(FILE* stream);
// Releases a language package: nothing for null or another owner key; at the
// last reference it is freed, else the count drops.
void free_language_pkg(language_pkg* p, int32_t owner);
// An empty package (every field zero); null when no memory.
language_pkg* new_language_pkg(void);
// Replaces the user table by the groups of the user list at path; 1, or 0
// after "%s: cannot open file\n" (the table kept).
uint32_t add_user_language_pkg(language_pkg* p, const char* path);
// Replaces the package's accepted classes by those of list ("Nouns,Verbs"); 1.
uint32_t set_tag_classes_language_pkg(language_pkg* p, const char* list);
// Writes the word forms of term by package p into out, each form followed by a NUL, from
// position 0 (out's length then ends before the last NUL). The forms are the group p's user
// list holds for term, else the inflected forms of each lemma of term whose tag context accepts
// (context may be null: every tag accepted), else, for a compound the dictionary does not know,
// its head's forms after its other parts; a term no dictionary knows gives itself. Returns the
// number of forms; 0 (out not reset) when out, term or p is null, nothing applies, or memory
// runs out. w may be null (a scratch pool of its own is then made).
uint32_t expand_term_language_pkg(d_string* out, const char* term, language_pkg_context* context,
                                  language_pkg* p, language_pkg_workspace* w);

// ---- contexts

// An empty context with its arrays; null when no memory.
language_pkg_context* new_language_pkg_context(void);
// A context from the text file at path; an empty one after "%s: cannot open
// file\n"; null only when no memory.
language_pkg_context* load_txt_language_pkg_context(const char* path);
// Releases a language package context: nothing for null or another owner key;
// at the last reference it is freed, else the count drops.
void free_language_pkg_context(language_pkg_context* c, int32_t owner);

// ---- workspaces

// Returns a new workspace for expand_term_language_pkg (count 0, with its own tagging
// workspace, token list and dictionary builder); p is accepted but not used and may be null.
// One caller uses a workspace at a time. The caller frees it with free_language_pkg_workspace,
// passing the package it was used with. Null when no memory.
language_pkg_workspace* new_language_pkg_workspace(language_pkg* p);
// At the last reference releases the members (the tokens through p's tagger
// tokenizer when p has one) and the record; otherwise lowers the count.
void free_language_pkg_workspace(language_pkg_workspace* w, language_pkg* p);

// ---- tables

// Returns a new empty table of language packages (no entry; count 0, owner 0) to be found by
// language code or by name; the caller frees it with free_language_pkg_table under key 0. Null
// when no memory.
language_pkg_table* new_language_pkg_table(void);
// A table from a list file ("LANGUAGE:package path" lines); null after
// "Unable to open %s." or when any line failed (every line is tried first).
language_pkg_table* load_language_pkg_table(const char* path);
// A table from a configuration file ("name: package USER=list TAGS=N:V");
// null after "Unable to open %s." or at the first package or user list that
// does not load.
language_pkg_table* load_config_language_pkg_table(const char* path);
// Returns the package of the first entry of table t whose language code is code and that holds
// a package; it belongs to t and stays valid until t is freed. Null when t is null or no entry
// matches.
language_pkg* get_by_code_language_pkg_table(language_pkg_table* t, uint32_t code);
// Returns the package entered under name (exact bytes) in a table loaded from a configuration
// file; it belongs to t and stays valid until t is freed. Null when t or name is null, no entry
// has that name, or t came from a list file or new_language_pkg_table (such tables hold no
// names).
language_pkg* get_by_name_language_pkg_table(language_pkg_table* t, const char* name);
// Releases one hold on the language package table t under the owner key
// owner. Nothing happens for a null t or a key that is not its owner; with a
// count of 2 or more the count drops by one; otherwise each package it holds
// is released under that key, and its code list, name table and record are
// freed.
void free_language_pkg_table(language_pkg_table* t, int32_t owner);
