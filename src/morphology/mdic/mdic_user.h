// User morphology dictionaries: the base data of a language (mdic_bindata,
// read from its own file format; the engine writes none) and the build
// configuration (mdic_user) with the build files a user build works through.
//
// Base data file (u32 each unless said): any word, 4987283, 4987283, the
// version, then: v1 the base automaton (at_l13), case semantics, the first
// classifier, the code text size and bytes; v2 as v1, then a word and, when it
// is 543, the transducer (FSO); v3 the base automaton, then a flag and case
// semantics when nonzero, a flag and the first classifier, a flag and the
// second classifier, the code text size and bytes, a word and the transducer
// when it is 543.
//
// Build files: the name "user" is the user lexicon; any other name n is
// "<dir>/tmp.mdic.<n>", where dir is the private folder of the build in
// progress (made with mode 0700 inside the temporary directory and removed
// with its files when the build ends), else the temporary directory itself.
//
// Release rule of both records: nothing for another owner; at a count of 1 or
// less everything goes, otherwise the count drops.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

struct at_l13;
struct case_semantic;
struct classifier;
struct d_string;
struct d_strings;
struct fsobject;
struct mdic;
struct string_map;

constexpr uint32_t MDIC_BINDATA_TAG = 4987283;

struct mdic_bindata {
  uint32_t refcount;
  int32_t owner;
  at_l13* base;              // base forms, terminal value 1 + base code number
  case_semantic* case_sem;   // or null
  classifier* first;         // or null
  classifier* second;        // or null
  uint32_t code_size;        // bytes of codes
  uint32_t pad;
  char* codes;               // the base code lines in code-number order (NUL after them)
  fsobject* transducer;      // or null
};
static_assert(sizeof(mdic_bindata) == 64);
static_assert(offsetof(mdic_bindata, base) == 8);
static_assert(offsetof(mdic_bindata, case_sem) == 16);
static_assert(offsetof(mdic_bindata, first) == 24);
static_assert(offsetof(mdic_bindata, second) == 32);
static_assert(offsetof(mdic_bindata, code_size) == 40);
static_assert(offsetof(mdic_bindata, codes) == 48);
static_assert(offsetof(mdic_bindata, transducer) == 56);

struct mdic_user {
  uint32_t refcount;
  int32_t owner;
  mdic_bindata* bindata;     // one reference
  d_string* user_path;
  d_string* tmpdir;
  string_map* options;       // "user", "germanic", "compress", "minus" with value "1"
  uint32_t file_count;
  uint32_t file_index;
  FILE* current;             // build-file reader's open file, or null
  d_strings* files;          // build-file paths read one after the other
  d_string* build_dir;       // private folder of the build in progress, "" otherwise
};
static_assert(offsetof(mdic_user, bindata) == 8);
static_assert(offsetof(mdic_user, options) == 32);
static_assert(offsetof(mdic_user, current) == 48);

// The base data of a file; null without a message when it cannot be opened or
// its second word is not 4987283; null after "Unknown file type" (third word),
// "Unknown verison" (version not 1 to 3), "Incorrect file type" (a flag, word
// or size the stream does not hold) or a member reader's report. File closed.
mdic_bindata* read_mdic_bindata(const char* path);
// Release rule above; members released with the owner key.
void free_mdic_bindata(mdic_bindata* b, int32_t owner);
fsobject* get_fso_mdic_bindata(mdic_bindata* b);
// The code text; its size into *size when given.
const char* get_codes_mdic_bindata(mdic_bindata* b, uint32_t* size);

// Empty paths, no options, an empty file list; null when no memory.
mdic_user* new_mdic_user(void);
void free_mdic_user(mdic_user* u, int32_t owner);
// Copy the path (the first also sets the option "user"); return 1.
uint32_t set_user_path_mdic_user(mdic_user* u, const char* path);
uint32_t set_tmpdir_mdic_user(mdic_user* u, const char* path);
// Stores the base data with one reference.
void set_bindata_mdic_user(mdic_user* u, mdic_bindata* b);
// Sets option key to "1"; returns 1.
uint32_t set_option_mdic_user(mdic_user* u, const char* key);
// 1 when option key is set.
uint32_t has_option_mdic_user(mdic_user* u, const char* key);

// The path of build file name into out.
const char* path_of_file_mdic_builder(d_string* out, const char* name, mdic_user* u);
// The build file opened with mode; a new temporary file ("w") is created
// exclusively (mode 0600), never through an existing name or link. Null after
// "Unable to open %s." (code 0).
FILE* get_file_mdic_builder(const char* name, const char* mode, mdic_user* u);
// Fills the build-file list from comma-separated names, file index 0, no current file.
void set_files_mdic_builder(mdic_user* u, const char* names);
// The next line of the build files in turn (a file that cannot be opened counts
// as empty); 1, or 0 when every file is exhausted.
uint32_t read_line_mdic_builder(d_string* line, mdic_user* u);
// Makes the private folder of a build inside the temporary directory; 1, or 0
// after "Unable to open %s." when it cannot be made.
uint32_t open_build_dir_mdic_user(mdic_user* u);
// Removes the private folder and every file in it; the folder is forgotten.
void close_build_dir_mdic_user(mdic_user* u);

// ---- the build

// A copy of a one-band at_l13 FSO in which every transition labelled "#" leads
// to the state that "!" reaches from state 0 (dropped when there is none);
// null after "operation not available" for another format.
fsobject* link_compounds_fso(fsobject* fso);
// Builds the user dictionary (steps below) with the automaton list builders
// made quiet; null unless the options "user" and "germanic" are set.
mdic* build_user_mdic(mdic_user* u);
// The build: lexicon lines to code lines, sorted and grouped by word, codes
// numbered after the base codes, a word automaton joined with the base one
// (the base keeps its analyses for a form in both unless "minus"), compound
// transitions linked, compressed with "compress". The build files live in a
// private folder removed at the end; null when one cannot be opened.
mdic* build_from_lexicon_mdic(mdic_user* u);
// Builds a compound-aware (germanic) morphology dictionary from the language's base data
// file bindata and the user lexicon file user (lines "word,lemma:TAG" with an optional
// ";FLAGS" of A whole word (the default), P prefix, M middle, S suffix part), working in
// a private folder made inside tmpdir and removed afterwards. compress non-zero compresses
// the result; minus non-zero lets the user's analyses replace the base's for a word both
// know. Returns a new dictionary (owner 0), or null when a build step fails (reported);
// a base data file that cannot be opened or is not one gives null after one report
// naming it ("%s: cannot open file", "%s: empty file", "%s: incorrect file type", or
// the base data reader's own report).
mdic* create_user_mdic(const char* bindata, const char* user, const char* tmpdir, uint32_t compress, uint32_t minus);
// Builds a compound-aware (germanic) morphology dictionary from the language's base data
// file bindata and the user lexicon file user (lines "word,lemma:TAG" with an optional
// ";FLAGS" of A whole word (the default), P prefix, M middle, S suffix part), working in
// a private folder inside tmpdir; a word both know keeps the base's analyses too.
// compress non-zero compresses the result. Returns a new dictionary (owner 0), or null
// when a build step fails (reported); a base data file that cannot be opened or is not
// one gives null after one report naming it ("%s: cannot open file", "%s: empty file",
// "%s: incorrect file type", or the base data reader's own report).
mdic* create_simple_user_mdic(const char* bindata, const char* user, const char* tmpdir, uint32_t compress);
// The dictionary a configuration file describes; null after "Unable to open configuration file
// %s." or the builds' reports.
mdic* load_from_conf_mdic(const char* path);
