// concepts_context: the settings of one concept extraction call (overlap
// resolution, input format, active concepts, priorities, hierarchy, XML
// elements and groups, relevancy and thresholds, inline-tagging callbacks, the
// embedded extraction context and an optional rewrite matcher).
// concepts_workspace: one caller's scratch for concept extraction.
//
// Both are shared objects: nothing for another owner key; below a count of 2
// every member and the record are freed; else the count drops.
//
// Stream form of the context: tag 2005030724, versions 1 to 3 by the writers'
// compatibility date (0 or from 20080131: 3; from 20060613: 2; else 1). The
// callbacks, user data, element groups, overlap keeping, keep_relevant_only and
// keep_replaced_texts are never stored.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

struct clmatcher;
struct d_string;
struct d_string_array;
struct float_array;
struct hash_string;
struct hntagger_lattice;
struct int_array;
struct object_pool;
struct ptr_array;
struct qx_categorizer_bundle;
struct qx_context;
struct qx_work;
struct sorted_list;
struct xml_tree;

constexpr uint32_t CONCEPTS_CONTEXT_TAG = 2005030724;

// Host callbacks; user_data is the context's, always last.
typedef int32_t (*concepts_condition_fn)(d_string* out, const char* concept_name, const char* matched_text,
                                         const char* info, int32_t score, uint32_t start, uint32_t end,
                                         const char* input_text, void* user_data);
typedef int32_t (*concepts_header_fn)(d_string* out, const char* concept_name, const char* matched_text,
                                      const char* info, int32_t score, int32_t is_relation, uint32_t nb_args,
                                      const char* arg_names, const char* arg_values, const char* input_text,
                                      void* user_data);
typedef int32_t (*concepts_tag_fn)(d_string* out, const char* concept_name, const char* span_text, const char* info,
                                   int32_t score, uint32_t start, uint32_t end, int32_t is_relation, uint32_t nb_args,
                                   const char* arg_names, const char* arg_values, const char* input_text,
                                   void* user_data);

struct concepts_context {
  uint32_t ref_count;
  uint32_t owner;
  uint32_t match_type;                  // 0 keep all, 1 longest, 2 shortest
  uint32_t format;                      // 0 text, 1 HTML, 2 XML
  d_string* legacy_text;                // stored only; may be null
  uint32_t compute_relevancy;
  uint32_t sort_by_relevancy;
  hash_string* active_concepts;         // name -> value
  uint32_t active_default;
  uint32_t pad0;
  hash_string* restricted_concepts;     // from a stored context only
  uint32_t tag_everywhere;
  uint32_t pad1;
  hash_string* header_concepts;
  uint32_t header_default;
  uint32_t map_tag_names;
  hash_string* tag_name_map;            // string values
  uint32_t default_priority;
  uint32_t pad2;
  hash_string* concept_priorities;
  hash_string* hierarchy_nodes;         // name -> node number, 100000001 for a child only
  d_string* hierarchy_children;         // NUL-terminated child names
  int_array* hierarchy_child_counts;    // by node number
  int_array* hierarchy_child_offsets;   // by node number, into hierarchy_children
  int32_t all_elements;
  uint32_t nb_elements;
  hash_string* element_names;           // id table enabled
  uint32_t nb_groups;
  uint32_t pad3;
  hash_string* concept_groups;          // name -> group number
  ptr_array* group_elements;            // group number -> d_strings of element names
  hash_string* matched_text_concepts;   // from a stored context only
  uint32_t nb_callback_concepts;
  uint32_t pad4;
  hash_string* callback_concepts;       // name -> callback index
  ptr_array* tag_callbacks;             // concepts_tag_fn by callback index
  ptr_array* header_callbacks;          // concepts_header_fn by callback index
  concepts_tag_fn default_tag_callback;
  concepts_header_fn default_header_callback;
  concepts_condition_fn condition_callback;
  void* user_data;
  qx_context* qx;                       // always present
  clmatcher* rewrite_matcher;           // may be null
  uint32_t strip_element_markup;
  uint32_t keep_overlapped;
  d_string* keep_overlapped_concept;    // a concept name or "all"
  uint32_t relevancy_method;            // 0 none, 1 frequency, 2 position
  uint32_t keep_relevant_only;
  uint32_t has_thresholds;
  float default_threshold;
  hash_string* threshold_concepts;      // name -> index into threshold_values
  float_array* threshold_values;
  uint32_t keep_replaced_texts;
  uint32_t pad5;
};
static_assert(sizeof(concepts_context) == 320);
static_assert(offsetof(concepts_context, match_type) == 8);
static_assert(offsetof(concepts_context, legacy_text) == 16);
static_assert(offsetof(concepts_context, active_concepts) == 32);
static_assert(offsetof(concepts_context, hierarchy_nodes) == 104);
static_assert(offsetof(concepts_context, all_elements) == 136);
static_assert(offsetof(concepts_context, callback_concepts) == 192);
static_assert(offsetof(concepts_context, user_data) == 240);
static_assert(offsetof(concepts_context, qx) == 248);
static_assert(offsetof(concepts_context, keep_overlapped_concept) == 272);
static_assert(offsetof(concepts_context, threshold_values) == 304);
static_assert(offsetof(concepts_context, keep_replaced_texts) == 312);

struct concepts_workspace {
  uint32_t ref_count;
  uint32_t owner;
  hntagger_lattice* tag_lattice;
  qx_work* work;
  object_pool* int_array_scratch;
  object_pool* ptr_array_scratch;
  object_pool* string_scratch;
  object_pool* hash_scratch;            // new tables: 2777 buckets, string values
  d_string_array* tag_names;            // header tag names by tag number
  uint8_t* html_options;                // 256 bytes
  xml_tree* xml;
  int_array* element_ranges;            // per element id: content start, last end tag
  sorted_list* sort_scratch;            // no compare; scratch of sorts
  qx_categorizer_bundle* categorizer_bundle;  // made by the run
  uint32_t bundle_in_use;
  uint32_t pad;
};
static_assert(sizeof(concepts_workspace) == 112);
static_assert(offsetof(concepts_workspace, tag_lattice) == 8);
static_assert(offsetof(concepts_workspace, html_options) == 64);
static_assert(offsetof(concepts_workspace, categorizer_bundle) == 96);

// ---- context lifetime and stream form

// A context with the defaults (count 1); null when no memory.
concepts_context* new_concepts_context(void);
// Nothing for another owner; lowers a count of 2 or more; else frees every member and the record.
void free_concepts_context(concepts_context* context, uint32_t owner);
// Restores activation, header, priority, element, group and overlap settings; returns context.
concepts_context* reset_concepts_context(concepts_context* context);
void write_concepts_context(FILE* stream, concepts_context* context);
// Null after "Incorrect file type (%u)\n", "Unknown version (%u)\n" or
// "Incorrect file type" for a stream cut short or a member that does not read.
concepts_context* read_concepts_context(FILE* stream);

// ---- setters

// 0 and 2: that type, merge_mode 0; 1: type 1; 4: type 0, merge 1; 5: type 1,
// merge 2; else "Improper match_type parameter (%u)\n" and nothing changes.
void set_match_type_concepts_context(concepts_context* context, uint32_t match_type);
// "text"/"txt" 0, "html" 1, "xml" 2 by prefix, any case; else "Illegal format \"%s\"\n".
void set_format_concepts_context(concepts_context* context, const char* name);
// Loads "NODE=name:child,child" lines; "%s: cannot open file\n" leaves it empty.
void set_hierarchy_concepts_context(concepts_context* context, const char* path);
// Every concept active: reset_active_concepts_context with 1.
void activate_all_concepts_context(concepts_context* context);
// Empties the active-concept table; concepts not in it are active when value is non-zero.
void reset_active_concepts_context(concepts_context* context, int32_t value);
// Marks the concept active (non-zero value) or not.
void set_active_concepts_context(concepts_context* context, const char* name, int32_t value);
// The name and its descendants in the hierarchy, depth first in file order.
void set_active_subtree_concepts_context(concepts_context* context, const char* name, int32_t value);
// Gives the concept a header value; concepts not in the table then get none.
void add_header_concept_concepts_context(concepts_context* context, const char* name, int32_t value);
// Empties the header table; concepts not in it get value as their header value.
void reset_header_concepts_context(concepts_context* context, int32_t value);
// The concept's priority among overlapping matches.
void set_priority_concepts_context(concepts_context* context, const char* name, int32_t value);
// The priority of concepts given none.
void set_default_priority_concepts_context(concepts_context* context, int32_t value);
// Matching looks in every XML element again.
void clear_elements_concepts_context(concepts_context* context);
// Adds an XML element to those matched; from then on only listed elements are.
void add_element_concepts_context(concepts_context* context, const char* element);
// Adds the element to the named group (a group made on its first element).
void add_element_group_concepts_context(concepts_context* context, const char* name, const char* element);
// Removes every element group; value is the tag-everywhere switch.
void reset_element_groups_concepts_context(concepts_context* context, int32_t value);
// The inline-tagging callback of one concept.
void set_tag_callback_concepts_context(concepts_context* context, const char* name, concepts_tag_fn callback);
// The header callback of one concept.
void set_header_callback_concepts_context(concepts_context* context, const char* name,
                                          concepts_header_fn callback);
// The inline-tagging callback of concepts given none.
void set_default_tag_callback_concepts_context(concepts_context* context, concepts_tag_fn callback);
// The header callback of concepts given none.
void set_default_header_callback_concepts_context(concepts_context* context, concepts_header_fn callback);
// The callback asked whether a match stands.
void set_condition_callback_concepts_context(concepts_context* context, concepts_condition_fn callback);
// The user data every callback receives last.
void set_user_data_concepts_context(concepts_context* context, void* user_data);
// Keeps the overlapped matches of a concept (or of "all").
void set_keep_overlapped_concepts_context(concepts_context* context, const char* name);
// Overlapped matches are resolved again.
void clear_keep_overlapped_concepts_context(concepts_context* context);
// Non-zero: relevancies are computed (1 by frequency).
void set_relevancy_concepts_context(concepts_context* context, int32_t value);
// Relevancy method: 0 none, 1 frequency, 2 position; computing is on for 1 only.
void set_relevancy_method_concepts_context(concepts_context* context, int32_t method);
// Non-zero: results are sorted by relevancy.
void set_sort_by_relevancy_concepts_context(concepts_context* context, int32_t value);
// Non-zero: only the relevant results are kept.
void set_keep_relevant_concepts_context(concepts_context* context, int32_t value);
// The concept's relevancy threshold.
void set_threshold_concepts_context(concepts_context* context, const char* name, float threshold);
// The threshold of concepts given none.
void set_default_threshold_concepts_context(concepts_context* context, float threshold);
// Stores 0 or 1 for a present context; anything else is ignored.
void set_keep_replaced_texts_concepts_context(concepts_context* context, uint32_t value);
// 0 without a context.
uint32_t get_keep_replaced_texts_concepts_context(concepts_context* context);
// The encoding id the embedded extraction context takes for name.
uint32_t set_encoding_concepts_context(concepts_context* context, const char* name);
void set_option18_concepts_context(concepts_context* context, int32_t value);  // fold_case
void set_option21_concepts_context(concepts_context* context, int32_t value);  // keep_token_analyses
void set_option2_concepts_context(concepts_context* context, int32_t value);   // use_tags

// ---- for the run

// The concept's value in active_concepts, else active_default.
int32_t is_active_concepts_context(concepts_context* context, const char* name);
// The concept's threshold: its entry, or default_threshold when it has none or it is 0.
float get_threshold_concepts_context(concepts_context* context, const char* name);
// The text rewritten through rewrite_matcher into out, with map[i] the input
// position of output byte i (and of the end); returns the replacements.
uint32_t rewrite_text_concepts_context(d_string* out, int_array* map, const char* text, concepts_context* context,
                                       concepts_workspace* workspace);
// Empties out; 0 without a condition callback, else the callback's result.
int32_t call_condition_callback(d_string* out, const char* concept_name, const char* matched_text, const char* info,
                                const char* input_text, int32_t score, uint32_t start, uint32_t end,
                                concepts_context* context);

// ---- workspace

// A workspace with every member (count 1); null when no memory.
concepts_workspace* new_concepts_workspace(void);
// Nothing for another owner; lowers a count of 2 or more; else frees every member and the record.
void free_concepts_workspace(concepts_workspace* workspace, uint32_t owner);
