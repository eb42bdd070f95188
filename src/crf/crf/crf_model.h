// crf_model: a trained linear-chain conditional random field.
//
// A label set (labels 0 to L-1; the value L stands for the position before
// the first and after the last token), a dictionary of attributes (the texts
// feature templates produce, crf_template.h) and weighted features. Feature
// kinds:
//   0 state        attribute a seen at a position votes for label d there
//   1 transition   label s followed by label d
//   2 start        (source L) the first label of a sequence is d
//   3 end          (destination L) the last label of a sequence is s
//   4 label prior  (source L) of the classification mode
// The transition weights repeat the weights of kinds 1 to 3 in an
// (L+1) x (L+1) row-major table: entry r x (L+1) + c is label r followed by
// label c, row L the start and column L the end transitions.
//
// The record has no reference count: free_crf_model frees it at once. Once
// built, a model is only read: many threads may tag with it at once, each
// with its own crf_workspace.
//
// Model file (little-endian; doubles as their eight bytes, low byte first),
// tag 84535234 and no version word:
//   u32 tag, u32 F, F kinds, F sources, F destinations (u32 each), F
//   frequencies, F weights (f64 each), u32 A, the attribute dictionary
//   (static_hash_string form), A counts, A offsets, the N = sum of counts
//   feature ids of the state feature index, u32 start count and ids, u32 end
//   count and ids, u32 L, the label names (static_d_strings form), (L+1)^2
//   transition weights, per label u32 count and its outgoing list, per label
//   u32 count and its incoming list, u32 template count T, the template lines
//   (static_d_strings form). A list or table never filled is written empty.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

struct d_string;
struct d_strings;
struct hash_string;
struct int_array;
struct static_d_strings;
struct static_hash_string;
struct crf_workspace;
struct crf_list;

// Type tag that starts a model file (and the trainer's file).
constexpr uint32_t CRF_MODEL_TYPE = 84535234;

// Feature kinds.
enum : uint32_t {
  CRF_STATE = 0,
  CRF_TRANSITION = 1,
  CRF_START = 2,
  CRF_END = 3,
  CRF_LABEL_PRIOR = 4,
};

// A counted list of feature ids.
struct crf_id_list {
  uint32_t count;
  uint32_t pad;
  uint32_t* ids;  // count entries, or null when count is 0
};
static_assert(sizeof(crf_id_list) == 16);
static_assert(offsetof(crf_id_list, ids) == 8);

struct crf_model {
  uint32_t label_count;                // L
  uint32_t pad0;
  static_d_strings* labels;            // label i is entry i; null until set
  double* transitions;                 // (L+1)^2, or null until allocated
  uint32_t attribute_count;            // A
  uint32_t initial_capacity;           // positions of a new workspace's lattice; 100 after loading
  static_hash_string* attributes;      // attribute text -> id 0 .. A-1; null until set
  crf_id_list* outgoing;               // per label: kind-1 features leaving it; or null
  crf_id_list* incoming;               // per label: kind-1 features entering it; or null
  uint32_t* attribute_counts;          // A: state features per attribute; or null
  uint32_t* attribute_offsets;         // A: where they start in attribute_features
  uint32_t* attribute_features;        // N feature ids, grouped by attribute
  uint32_t attribute_feature_count;    // N
  uint32_t pad1;
  crf_id_list start;                   // kind-2 features
  crf_id_list end;                     // kind-3 features
  uint32_t feature_count;              // F
  uint32_t pad2;
  uint32_t* kinds;                     // F each, or null until allocated
  uint32_t* sources;
  uint32_t* destinations;
  double* frequencies;
  double* weights;
  uint32_t classification;             // classification mode flag
  uint32_t label_prior;                // label-prior flag of that mode
  uint32_t template_count;             // T
  uint32_t pad3;
  static_d_strings* templates;         // template lines; null until set
};
static_assert(sizeof(crf_model) == 192);
static_assert(offsetof(crf_model, label_count) == 0);
static_assert(offsetof(crf_model, labels) == 8);
static_assert(offsetof(crf_model, transitions) == 16);
static_assert(offsetof(crf_model, attribute_count) == 24);
static_assert(offsetof(crf_model, initial_capacity) == 28);
static_assert(offsetof(crf_model, attributes) == 32);
static_assert(offsetof(crf_model, outgoing) == 40);
static_assert(offsetof(crf_model, incoming) == 48);
static_assert(offsetof(crf_model, attribute_counts) == 56);
static_assert(offsetof(crf_model, attribute_offsets) == 64);
static_assert(offsetof(crf_model, attribute_features) == 72);
static_assert(offsetof(crf_model, attribute_feature_count) == 80);
static_assert(offsetof(crf_model, start) == 88);
static_assert(offsetof(crf_model, end) == 104);
static_assert(offsetof(crf_model, feature_count) == 120);
static_assert(offsetof(crf_model, kinds) == 128);
static_assert(offsetof(crf_model, sources) == 136);
static_assert(offsetof(crf_model, destinations) == 144);
static_assert(offsetof(crf_model, frequencies) == 152);
static_assert(offsetof(crf_model, weights) == 160);
static_assert(offsetof(crf_model, classification) == 168);
static_assert(offsetof(crf_model, label_prior) == 172);
static_assert(offsetof(crf_model, template_count) == 176);
static_assert(offsetof(crf_model, templates) == 184);

// ---- building a model, in this order

// A new empty CRF model: no labels, attributes, features or weights (every field zero);
// free it with free_crf_model. Null when no memory.
crf_model* new_crf_model(void);
// Sets L and packs the first L texts of names into the label names. A new L
// drops the transition weights and the per-label lists made for the old one.
void set_labels_crf_model(crf_model* m, d_strings* names, uint32_t label_count);
// Sets A and builds the attribute dictionary from a table of text -> id; the
// id-to-text table follows the values. A new A drops the state feature index.
void set_attributes_crf_model(crf_model* m, hash_string* attributes, uint32_t attribute_count);
// Gives model m a new table of (L+1) x (L+1) transition weights, all 0, for
// its L labels (the extra row and column hold the start and end transitions),
// freeing the earlier table. When no memory is left the earlier table stays,
// silently. m must not be null.
void alloc_transitions_crf_model(crf_model* m);
// Gives model m room for feature_count features: frees its earlier feature arrays and
// makes new kind, source, destination, frequency and weight arrays, all 0, then sets the
// feature count. When no memory is left the model ends with no features (count 0),
// silently. m must not be null.
void alloc_features_crf_model(crf_model* m, uint32_t feature_count);
// Stores feature id of the model m: its kind (0 state, 1 transition, 2 start, 3 end,
// 4 label prior), source, destination, frequency and weight. The weight of a kind-1, 2
// or 3 feature also goes to its entry of the transition table. Nothing when id is not
// less than the feature count; no transition entry for a label at or past the label
// count, or before the transition table is allocated.
void set_feature_crf_model(crf_model* m, uint32_t id, uint32_t kind, uint32_t source, uint32_t destination,
                           uint32_t frequency, double weight);
// Gives model m an empty state feature index: per attribute a count and an offset, all 0,
// and room for n feature ids in total, freeing the earlier index. When no memory is left
// the model ends with no index (count 0), silently. m must not be null.
void alloc_attribute_index_crf_model(crf_model* m, uint32_t n);
// Sets the state features of attribute a of the model m to the count feature ids of
// ids (copied), placed where attribute a-1's end: attributes are set in increasing
// order from 0. Nothing when a is not less than the attribute count, the index is not
// allocated, or the ids would not fit in the room allocated for it.
void set_attribute_features_crf_model(crf_model* m, uint32_t a, const uint32_t* ids, uint32_t count);
// Parses the template records into the workspace's extractor (when given) and
// keeps their texts as the model's template lines.
void set_templates_crf_model(crf_model* m, crf_workspace* ws, crf_list* templates);

// ---- accessors: an index outside L, A, F or a list answers 100000000, null or 0.0

// The number of labels of the model m (label ids run from 0 to this count - 1).
uint32_t get_label_count_crf_model(const crf_model* m);
// The number of attributes of the model m: the distinct texts its feature templates
// produced in training, ids 0 to this count - 1.
uint32_t get_attribute_count_crf_model(const crf_model* m);
// The number of weighted features of the model m (state, transition, start, end and
// label-prior features together), ids 0 to this count - 1.
uint32_t get_feature_count_crf_model(const crf_model* m);
// The name of label id label of the model m, owned by m; null when label is at or
// past the label count or the names are not set.
const char* get_label_crf_model(const crf_model* m, uint32_t label);
// The id (from 0) that model m gives the attribute text (such as "w[0]=house");
// 100000000 when the model does not know it, has no attribute table, or text
// is null. m must not be null.
uint32_t find_attribute_crf_model(const crf_model* m, const char* text);
// Copies the text of attribute id of the model m into out and returns 0; 100000000
// (out unchanged) when id is at or past the attribute count or the dictionary keeps no
// id-to-text table.
uint32_t get_attribute_text_crf_model(d_string* out, const crf_model* m, uint32_t id);
// How many state features (attribute a paired with a label) model m holds for
// attribute id a; 100000000 when a is not less than the attribute count or the
// model has no attribute index. m must not be null.
uint32_t get_attribute_feature_count_crf_model(const crf_model* m, uint32_t a);
// The feature id of the k-th state feature of attribute a of the model m; 100000000
// when a or k is out of range or the index is not built.
uint32_t get_attribute_feature_crf_model(const crf_model* m, uint32_t a, uint32_t k);
// The kind of feature f of the model m: 0 state, 1 transition, 2 start, 3 end, 4
// label prior; 100000000 when f is at or past the feature count.
uint32_t get_feature_kind_crf_model(const crf_model* m, uint32_t f);
// The source of feature f of the model m: the attribute id of a state feature, the
// preceding label of a transition or end feature, the label count for a start or
// label-prior feature; 100000000 when f is at or past the feature count.
uint32_t get_feature_source_crf_model(const crf_model* m, uint32_t f);
// The destination label of feature f of the model m (the label count for an end
// feature); 100000000 when f is at or past the feature count.
uint32_t get_feature_destination_crf_model(const crf_model* m, uint32_t f);
// The trained weight of feature f of the model m; 0.0 when f is at or past the
// feature count.
double get_feature_weight_crf_model(const crf_model* m, uint32_t f);
// How often feature f of the model m was seen in training, truncated to an integer
// (0 for a negative value, 4294967295 at most); 100000000 when f is at or past the
// feature count.
uint32_t get_feature_frequency_crf_model(const crf_model* m, uint32_t f);

// Frees model m at once with its labels, attributes, templates and feature
// tables (no reference count is kept); nothing for a null m. Workspaces made
// for it must not be used afterwards.
void free_crf_model(crf_model* m);

// ---- the model file

// The model read from path, its initial capacity 100. Null after
// "%s: cannot open file\n" (the path) or "%d: incorrect file type\n" (the tag
// read), code 0; the second also for a body that is cut off or whose counts,
// ids or offsets do not hold together.
crf_model* load_crf_model(const char* path);
// Writes the model file's bytes to f.
void write_crf_model(FILE* f, const crf_model* m);
// Writes the model file; 1 when it was all written and closed, else 0 (after
// "Error open %s for writing\n" on standard error when it cannot be opened).
int32_t save_crf_model(crf_model* m, const char* path);

// ---- attribute view: every attribute text, by id

struct crf_attribute_view {
  d_strings* texts;      // the attribute texts, in dictionary order
  int_array* positions;  // attribute id -> index in texts, 100000000 when none
};
static_assert(sizeof(crf_attribute_view) == 16);

// New view of the model's attribute dictionary; null when no memory.
crf_attribute_view* new_crf_attribute_view(const crf_model* m);
// The text of attribute id, or null.
const char* get_crf_attribute_view(const crf_attribute_view* v, uint32_t id);
// Frees the view; nothing for null.
void free_crf_attribute_view(crf_attribute_view* v);
