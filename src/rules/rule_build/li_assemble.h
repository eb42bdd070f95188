// Assembly of a filled li_builder into its result: a matchable rule set (li)
// with its classifiers and trigger sets, or a stored rule collection (eli)
// that keeps the translated tables uncompiled for a later build to import;
// and the import of such collections into a fresh builder.
//
// Both assemblies first translate the registered definitions into trigger
// sequences in registration order. Only the rule set instantiates templates,
// computes concept levels and builds automata. Everything the result holds is
// copied or shared with one more reference; the builder and its engine stay
// the caller's to release.
#pragma once
#include <stdint.h>

struct eli;
struct li;
struct li_builder;
struct li_builder_engine;

// A new rule set; null when the concept levels cannot be computed (a cycle,
// reported through the builder's callback) or memory runs out.
li* build_li_from_li_builder(li_builder* b, li_builder_engine* e);
// A new stored collection; null only when memory runs out.
eli* build_eli_from_li_builder(li_builder* b, li_builder_engine* e);

// Loads the first collection into an empty builder: the builder adopts its
// alphabet, so its concept ids, rule items and field ids stay unchanged. 1, or
// 0 for a missing argument.
int32_t restore_eli_li_builder(li_builder* b, eli* collection, li_builder_engine* e);
// Merges a further collection, translating concept ids, field ids and names
// into the builder's; its field ids are mapped in the engine under the key
// "%p_%d" (collection, field). 1, or 0 for a missing argument.
int32_t merge_eli_li_builder(li_builder* b, eli* collection, li_builder_engine* e);

// One classifier per document field that has a definition file, built from the
// file's CLASSIFIER: and REGEX: lines (the file is reopened for reading and
// stays open in the builder); 1.
int32_t build_field_classifiers_li_builder(li_builder* b);

// Sequence order callbacks: label by label as unsigned numbers, a sequence
// that ends first comes first; -1, 0 or 1.
int32_t compare_sequences_li_builder(uint32_t i, uint32_t j, void* builder);
void swap_sequences_li_builder(uint32_t i, uint32_t j, void* builder);
// The labels of the next sequence of the builder's current selection (removal
// mode, unless mode at the iteration level, else normal mode at that level)
// in sorted order, ended by 100000001; null at the end. *position is the
// place in the sorted order and is advanced past the sequence returned.
const uint32_t* next_sequence_li_builder(uint32_t* position, uint32_t* value, void* builder);
