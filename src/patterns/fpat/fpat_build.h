// Building pattern dictionaries: failure-link automata, dictionaries from
// pattern automata, string lists, regular expressions, sorted iterators and
// transducers, the conversion to direct formats, and the numbered-entry
// builds.
//
// Failure-link automaton. Every state s of the goto automaton B stands for a
// pair (a, f): a state a of the pattern automaton A and the failure state f
// of s in B; state 0 is (0, 0). States are made breadth-first, so the failure
// state of every state is finished before it is needed. A state's value is
// its goto state's value, else the value of the first goto state along its
// failure chain that has one. An acyclic A (props say so) unfolds into a tree
// of pairs; any other A reuses a state whose failure chain already covers the
// pair, and gives up after "Failure automaton too large\n" past
// 4 x (states of A + 1)^2 states.
//
// Dictionary from a pattern automaton: B, its failure array, and as rev_fso
// the minimal deterministic automaton of the reversed patterns.
//
// Numbered-entry files: one 'key,value' per line (the key up to the first
// comma; "\c", "\n", "\r" escapes in keys; lines without a comma or with an
// empty key skipped). Work files are made beside the entry file, named after
// it with a fixed suffix and a unique tail, created exclusively (mode 0600,
// close-on-exec), and all removed before a build returns: a user's file of
// the plain suffixed name is never touched.
#pragma once
#include <stdint.h>
#include <stdio.h>

struct at_l13;
struct case_semantic;
struct d_string;
struct d_strings;
struct fpat;
struct fsobject;
struct int_array;
struct tokenizer_o;

// ---- failure-link automata

// The goto automaton of a; fail receives the failure target of every state
// (from index 0) and *count the number of states. a is not released. An a
// without states gives an empty automaton and count 0. Null when no memory,
// or after "Failure automaton too large\n" (code 0).
fsobject* build_failure_fso_fpat(int_array* fail, uint32_t* count, fsobject* a);
// Fills table (256 bytes) with the bytes a "?" stands for (lower: the
// lower-case class) and returns their number (103, or 77 when lower).
uint32_t wildcard_class_fpat(uint8_t* table, int32_t lower);
// A new automaton like a where every transition on "?" becomes one per byte
// of the wildcard class; a unchanged. Null when no memory.
fsobject* expand_wildcards_fpat(fsobject* a, int32_t lower);

// ---- work automata of the builds (each takes its argument and releases it)

// An FSO over a, or null (a freed) when no memory.
fsobject* wrap_at_l13_fpat(at_l13* a);
// f determinized (keep-first when asked), minimized and pruned; f released.
fsobject* normalize_fso_fpat(fsobject* f, uint32_t keep_first);
// f with its wildcards expanded (expand_wildcards_fpat); f released.
fsobject* expand_release_fso_fpat(fsobject* f, int32_t lower);

// ---- dictionaries from automata, strings, expressions, iterators

// A new failure-link dictionary of the patterns of a (a kept); null on failure.
fpat* new_from_fso_fpat(fsobject* a);
// Builds a pattern dictionary whose patterns are the first count strings of list (all with
// match value 5); list is not kept. Returns a new dictionary (free_fpat, owner 0); null
// when no memory. A null list or count 0 gives a dictionary matching nothing.
fpat* build_from_strings_fpat(uint32_t count, d_strings* list);
// Builds a pattern dictionary of the language of the regular expression expression.
// Returns a new dictionary (free_fpat, owner 0); null for a null expression, one that does
// not compile, or no memory.
fpat* build_from_regex_fpat(const char* expression);
// Builds a pattern dictionary of the language of a regular expression after lower-casing
// its ASCII letters (the bytes from each "(?$" up to the next ")" are kept as written),
// marked lower-case so that it is matched against lower-cased text. Returns a new
// dictionary (free_fpat, owner 0), or null for a null expression, one that does not
// compile, or no memory.
fpat* build_from_regex_lower_fpat(const char* expression);
// Lower-cases expression in ASCII into out (strlen + 1 bytes), keeping the
// bytes from each "(?$" up to the next ")".
void lower_regex_fpat(char* out, const char* expression);
// Iterator of sorted byte keys: the next key (NUL-terminated) and its value, null at the end.
typedef const char* (*fpat_key_iterator)(uint32_t* spare, uint32_t* value, void* state);
// Goto part from the keys of forward, rev_fso directly from the reversed keys
// of reverse; option nonzero builds at_l13 automata. Null on failure.
fpat* build_from_iterators_fpat(fpat_key_iterator forward, fpat_key_iterator reverse, void* state, int32_t option);

// True when the at_l13 has no cycle; an unknown acyclic flag is settled by a
// depth-first walk and recorded. False also when no memory.
bool settle_acyclic_fpat(at_l13* a);

// ---- conversions and tokenizer

// Converts the forward and reverse automata of the pattern dictionary d, when they are in
// the list form, into the faster direct-index form, renumbering the failure links to the
// new states. An automaton in another form, or one whose conversion finds no memory, is
// kept as it was (nothing reported). Nothing for a null d.
void convert_fsos_fpat(fpat* d);
// As convert_fsos_fpat; rev_fso becomes a numbering tr_d143 when transducer is set.
void convert_fsos_tr_fpat(fpat* d, int32_t transducer);
// Releases the current tokenizer and case semantics (owner key 0) and stores
// the given ones, taking no reference.
void set_tokenizer_fpat(fpat* d, tokenizer_o* t, case_semantic* cs);

// ---- transducer dictionaries

// A transducer dictionary over t (tr_l143, at_l13 or tr_d143), values from the
// entry file (texts Huffman-coded when coded is set); references taken on the
// tokenizer and the case semantics. Null on failure.
fpat* new_from_transducer_fpat(fsobject* t, const char* path, tokenizer_o* tokenizer, case_semantic* cs,
                               int32_t coded);
// The transducer dictionary over t (kept) with values from the entry file,
// read by the lower-casing value builder when lower is set (lowercase then
// set); t itself is not lower-cased.
fpat* transducer_dictionary_fpat(fsobject* t, const char* path, tokenizer_o* tokenizer, case_semantic* cs,
                                 int32_t coded, int32_t lower);
// Builds a transducer dictionary over a lower-cased copy of the transducer t, with values
// read from the entry file at path ('key,value' lines, keys lower-cased), tokenizer and cs
// (case semantics) attached and coded non-zero for coded values; the dictionary is marked
// lower-case. Always gives back the caller's reference to t (owner key 0). Returns a new
// dictionary (free_fpat, owner 0), or null when t is null or a step fails (reported).
fpat* new_from_transducer_lower_fpat(fsobject* t, const char* path, tokenizer_o* tokenizer, case_semantic* cs,
                                     int32_t coded);

// ---- numbered-entry builds

// A work file beside path, created exclusively (0600, close-on-exec) as path
// + suffix + "." + six unique characters, its name in name. Null after
// "Unable to open %s%s." (code 0) under the operation's name.
FILE* create_work_file_fpat(d_string* name, const char* path, const char* suffix, const char* operation);
// Removes a work file made by create_work_file_fpat and empties name; nothing for an empty name.
void remove_work_file_fpat(d_string* name);

// Keys numbered by the rank of their reversed form in a tr_d143 rev_fso, the
// values in the value table's numbers. Null after "Unable to open %s." (code 0).
fpat* build_dicnum_fpat(const char* path, int32_t option, int32_t lower);
// Values as rev_fso state types (value + 1); "?" expanded when wildcard is set.
fpat* build_wildcard_dicnum_fpat(const char* path, int32_t wildcard, int32_t lower);
// Each line tokenized into a token path ('/new/york/,12'), then build_dicnum_fpat;
// references taken on the tokenizer and the case semantics. Null on failure.
fpat* build_normalized_dicnum_fpat(const char* path, tokenizer_o* t, case_semantic* cs, int32_t option);
// The entry file cut at line ends into pieces of about size / pieces bytes,
// each built alone; a container of the pieces, null when none could be built
// or pieces is 0.
fpat* build_split_fpat(const char* path, int32_t wildcard, int32_t numbered, int32_t option, uint32_t pieces,
                       int32_t keep_case);
// Builds one piece of a split build from the piece's entry file; null when it cannot.
typedef fpat* (*fpat_piece_builder)(const char* piece, void* context);
// The split procedure of build_split_fpat with each piece built by build_piece.
fpat* split_build_fpat(const char* path, uint32_t pieces, fpat_piece_builder build_piece, void* context);
// Builds a numbered-entry dictionary from the entry file at path ('key,number' lines),
// keys kept in case. When b is 0 or a is non-zero the numbers become state types of the
// reversed automaton and a non-zero a expands "?" in keys as a wildcard; otherwise (b
// non-zero, a 0) keys are numbered and the numbers go into the value table, c being the
// builder option. Returns a new dictionary (free_fpat, owner 0), or null after "Unable to
// open %s." (code 0) or another failed step.
fpat* build_dicnum_select_fpat(const char* path, int32_t a, int32_t b, int32_t c);
// Builds a numbered-entry dictionary from the entry file at path ('key,number' lines) with
// the keys lower-cased in ASCII and the dictionary marked lower-case. When b is 0 or a is
// non-zero the numbers become state types of the reversed automaton and a non-zero a
// expands "?" in keys as a wildcard; otherwise the keys are numbered and the numbers go
// into the value table, c being the builder option. Returns a new dictionary (free_fpat,
// owner 0), or null after "Unable to open %s." (code 0) or another failed step.
fpat* build_dicnum_select_last_fpat(const char* path, int32_t a, int32_t b, int32_t c);
