// Tagging with a CRF model: a per-caller workspace, the result record and
// tag_crf, which labels the tokens of one token table by Viterbi search.
//
// A workspace belongs to one caller (thread) at a time; the model is only
// read, so several callers may tag with one model at once, each with its own
// workspace and result. A workspace has no templates until
// set_templates_crf_model gives it some; without them it tags without
// attributes. Tagging allocates nothing once the workspace has seen a
// sequence as long as the current one.
#pragma once
#include <stddef.h>
#include <stdint.h>

struct crf_model;
struct crf_token_table;
struct crf_lattice;
struct crf_feature_extractor;
struct scratch_pool;
struct object_pool;

struct crf_workspace {
  scratch_pool* pool;                 // working strings of extraction
  object_pool* objects;               // reusable crf_sequence records
  crf_lattice* lattice;
  crf_feature_extractor* extractor;   // tagging mode
};
static_assert(sizeof(crf_workspace) == 32);
static_assert(offsetof(crf_workspace, objects) == 8);
static_assert(offsetof(crf_workspace, lattice) == 16);
static_assert(offsetof(crf_workspace, extractor) == 24);

// New workspace for the model: a lattice of its L labels sized to its initial
// sequence capacity, an extractor without templates. Null when no memory.
crf_workspace* new_crf_workspace(const crf_model* m);
// Frees tagging workspace ws with its scratch pool, sequence pool, lattice and
// feature extractor (never the model it was made for); nothing for a null ws.
void free_crf_workspace(crf_workspace* ws);

// The labels of one tagged sequence. The labels belong to the record; the
// record is freed by free_array (the labels at 8, then the record).
struct crf_tag_result {
  uint32_t count;
  uint32_t pad0;
  uint32_t* labels;   // capacity entries
  double score;
  uint32_t capacity;
  uint32_t pad1;
};
static_assert(sizeof(crf_tag_result) == 32);
static_assert(offsetof(crf_tag_result, labels) == 8);
static_assert(offsetof(crf_tag_result, score) == 16);
static_assert(offsetof(crf_tag_result, capacity) == 24);

// A new empty tagging result with room for capacity labels (it grows when tagging needs
// more), count 0 and score 0; free it with free_crf_tag_result. Null when no memory.
crf_tag_result* new_crf_tag_result(uint32_t capacity);
// How many labels the last tagging wrote into result r, one per token of the
// tagged sequence (0 for a new result). r must not be null.
uint32_t get_count_crf_tag_result(const crf_tag_result* r);
// The label id the tagger gave token i of the tagged sequence in r; 100000000 when i
// is not less than r's tag count.
uint32_t get_label_crf_tag_result(const crf_tag_result* r, uint32_t i);
// The score of the labels held in r: the best label sequence's total log-space score
// (0 for an empty sequence); for a model in classification mode, the chosen label's
// log-probability.
double get_score_crf_tag_result(const crf_tag_result* r);

// Labels the tokens of table (one per row) with the model: extracts their
// attributes, scores every label at every position from the state features
// and decodes (Viterbi, or classification decoding in the model's
// classification mode). The result's labels grow to the row count; count,
// labels and score are written. 1, or 0 (result count 0) for a model without
// labels or transition weights, or when no memory.
int32_t tag_crf(const crf_model* m, crf_workspace* ws, const crf_token_table* table, void* ignored,
                crf_tag_result* result);
