// Loading indexes from their file sets, and writing the index file.
//
// Files of a prefix: <prefix>.idx (the index file, below), .toc (postings,
// mapped whole), .ctx (context data, mapped whole at context level 2 or
// more), .pch (patch), .alph / .salph (alphabet, plain or serialized), .sidx
// (mapped image, mmap level 2), .tkzo (tokenizer file, mmap level 2), .expo
// (wildcard expander), .bdr (builder state), .cn (the process byte table).
//
// Index file (little-endian, no tag): u32 T; T u32 last units; T u32
// document frequencies; T u64 postings offsets; T u32 skip starts; u32 M and
// M u64 skips; u32 skip interval; the document table; u32 context level L;
// when L >= 2, U u64 unit contexts (U the table's unit count), u64 K and K
// u64 contexts; the tokenizer (kind word and body); the field names; u32
// index flag.
//
// Load diagnostics go to standard error; a cut or inconsistent index file is
// reported "Incorrect file type" (code 0). Every failing load releases what
// it made and leaves no mapping. A loader is rewritten while a set is loaded:
// one load at a time per loader.
#pragma once
#include <stdint.h>
#include <stdio.h>

struct qix;
struct loader_qix;
struct plmr;

// What the loader describes: one index, a builder index, or a set; null when
// it cannot be loaded. region serves mmap level 2 records, alph_region the
// serialized alphabets mapped on the way.
qix* load_from_loader_qix(loader_qix* loader, plmr* region, plmr* alph_region);
// One local index from the loader's prefix at its mmap level (0, 1 or 2).
qix* load_single_from_loader_qix(loader_qix* loader, plmr* region, plmr* alph_region);
// One builder index from the loader's prefix (<prefix>.bdr and <prefix>.alph).
qix* load_builder_from_loader_qix(loader_qix* loader, plmr* region);
// The two-member set of the main and auxiliary prefixes; null when either
// fails (after releasing the other).
qix* load_main_aux_from_loader_qix(loader_qix* loader, plmr* region, plmr* alph_region);
// The set of the loader's prefix list; null when a member fails (after
// releasing those loaded).
qix* load_multi_from_loader_qix(loader_qix* loader, plmr* region, plmr* alph_region);
// The set of remote members of the loader's servers (empty and dynamic under
// the process's dynamic flag), or a single remote index.
qix* load_vsvr_from_loader_qix(loader_qix* loader, plmr* region);
// Gives every member of a set of local indexes one global document-frequency
// table over all members; 1 done, 0 (reported, nothing changed) for anything
// that is not a set of local indexes.
int32_t apply_global_update_qix(qix* set, plmr* region);

// Reads items 1 to 13 of an index file from stream into index; 1, or 0 after
// "Incorrect file type" (or no memory) with what was read left in index for
// its release.
int32_t read_index_file_qix(FILE* stream, qix* index);
// Writes items 1 to 13 of the index file on stream.
void write_index_file_stream_qix(FILE* stream, qix* index);
// Writes <prefix>.idx and, when the process has a byte table, <prefix>.cn
// (even when the index file could not be created); 1 when the index file was
// written, else 0.
int32_t write_index_file_qix(const char* prefix, qix* index);

// The size of the serialized alphabet image made from <prefix>.alph and
// written to <prefix>.salph; 0 when the alphabet cannot be read or the image
// not written.
uint64_t make_serialized_alph_qix(const char* prefix);

// Holds a loaded index's term tables against its postings file (.toc), each
// local member of a set in turn: every term's postings lie in order inside
// the file, a term with documents has some, every skip entry points inside
// it, and the last term's records end the file exactly. 1 when they agree;
// else 0 after "<prefix>: the postings file (.toc) ...: the index is not
// loaded" (code 0). A file cut short or left by another build fails here,
// before a request reads what is not there. Mapped images and builders pass.
int32_t check_postings_file_qix(const qix* index, const char* prefix);
