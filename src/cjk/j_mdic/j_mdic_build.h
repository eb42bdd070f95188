// Compiling a Japanese tokenizer file from EUC-JP sources, and adding user
// words to a compiled one.
//
// The compile runs as a chain of steps over text files of fixed names in a
// working directory (each name is appended to the directory: "/uniq_addverb_out.txt",
// "/mkconjnv_out.txt", "/jpdic_out.txt", ...); every step reads the file of a
// step before it and the files are left in place, so two compiles sharing a
// directory overwrite each other's. Byte texts are EUC-JP: a Japanese
// character is two bytes, and lengths and cut counts are counted in bytes / 2.
//
// Line forms (one space after "," and ";"):
//   word list   surface ", " lemma "; " pos ":" class " " pat-word " " rest
//   form        surface ", " lemma "; " root ": " pos "|" form
//   entry line  surface ", " cut-and-append "; " pos "|" form ["|"]
//   entry       the items cut-and-append ";" tags of one surface, joined by ","
//
// Steps return 1, or 0 after a report (code 0) when a file they need cannot be
// opened or memory runs out; lines that do not have a step's shape are dropped.
#pragma once
#include <stdint.h>

// ---- conjugation and normalization

// Expands the words of the word list at words into their forms (one form line
// each) in output, with the classes of the cforms file. With flag set a
// noun-verb's lemma is its root alone, without する. 0 after "%s: cannot open
// the cforms file\n" or "Cannot open input/output files\n"; a malformed class
// header reports "Incorrect syntax in the cforms file\n" and the classes
// before it are used.
int32_t make_conjugations_j_mdic(const char* output, const char* words, const char* cforms, const char* work_dir,
                                 uint32_t flag);
// "/mkconjnv_out.txt" regrouped by root into "/mkconjnv.srt" (root ": " pos "|"
// form " " surface ", " lemma ";"), groups in order of first appearance.
// 0 when a file cannot be opened.
int32_t group_by_root_j_mdic(const char* work_dir);
// The roots of "/mkconjnv.srt" with their other spellings ("root,surface,...")
// into "/normalization_presort.txt", sorted into "/normalization.euc". 0 when
// a file cannot be opened, -1 when the sort fails.
int32_t build_normalization_j_mdic(const char* work_dir);

// ---- line steps

// The distinct well-formed word-list lines (keyed by all but the pattern word,
// the first line of a key kept). 0 after "can't open files\n" on standard
// output and "Unable to open %s." when either file cannot be opened.
int32_t select_addverb_lines_j_mdic(const char* output, const char* words);
// One entry line per form line. With flag set the "BS" form of a "VSN" word
// gets the cut count 2.
int32_t make_entries_j_mdic(const char* output, const char* input, const char* work_dir, uint32_t flag);
// Each entry line once: lines whose key (the line without its separators)
// occurs once in input order, then one copy of each repeated key in the order
// of its latest repeat.
int32_t uniq_lines_j_mdic(const char* output, const char* input);
// The entry lines with their surfaces grouped: surfaces met once in input
// order, then the lines of each repeated surface together, in the order of the
// surface's latest repeat.
int32_t cluster_lines_j_mdic(const char* output, const char* input);

// ---- the whole compile and user words

// Compiles the tokenizer file at output (u32 28394847, then the lattice
// Japanese tokenizer) from the word list, the cforms file, a character map
// file, the EUC mapping text, four classifier sources (frequency, compound,
// filter, normalization: "term,information" lines) and an ASCII tokenizer
// file, through the working files of work_dir. A failing step stops the
// compile after its report and no output is written; so do "can't open file
// %s\n", "Unknwon file type in dictionary", "Unable to open euc table file"
// and the reports of the loaders.
void build_j_mdic(const char* output, const char* words, const char* cforms, const char* chmap_path,
                  const char* euc_text, const char* frequency, const char* compound, const char* filter,
                  const char* normalization, const char* ascii_tokenizer, const char* work_dir, uint32_t flag);
// Rewrites the Japanese tokenizer file at tokenizer into output (u32 28394847,
// the lattice kind) with every word of the EUC-JP list at words (one a line,
// empty lines skipped, cut at CR or LF) added as a proper noun under the entry
// "0;NP|ROOT". Without words the tokenizer is written unchanged. Writes
// nothing after "Incorrect file type in %s." (a file that does not load as
// a Japanese tokenizer), the character map's report, "Unable to open %s.\n",
// "Unable to create a temporary file in the current directory.\n", "Couldn't
// find the code number.\n", "Unable to open temporary file %s.\n" or
// "Unable to open %s." for output. The word list goes through
// "/adduser_tmp1.txt" in work_dir, which stays.
void add_user_words_j_mdic(const char* output, const char* words, const char* chmap_path, const char* tokenizer,
                           const char* work_dir);
