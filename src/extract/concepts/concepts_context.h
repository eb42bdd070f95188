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
// Releases one hold on the concept extraction context under the owner key
// owner. Nothing happens for a null context or a key that is not its owner;
// with a count of 2 or more the count drops by one; otherwise its tables,
// callbacks list, embedded extraction context and the record are freed.
void free_concepts_context(concepts_context* context, uint32_t owner);
// Restores these settings of context to their defaults: every concept active
// and given headers, priorities 0, every XML element searched, no element
// groups (tagging everywhere), no kept overlaps, longest matches, tags not used
// in matching. Callbacks, format, relevancy and thresholds stay. Returns
// context (null, refused with "reset_concepts_context: no concepts context
// given", code 0, for null).
concepts_context* reset_concepts_context(concepts_context* context);
void write_concepts_context(FILE* stream, concepts_context* context);
// Null after "Incorrect file type (%u)\n", "Unknown version (%u)\n" or
// "Incorrect file type" for a stream cut short or a member that does not read.
concepts_context* read_concepts_context(FILE* stream);

// ---- setters

// 0 and 2: that type, merge_mode 0; 1: type 1; 4: type 0, merge 1; 5: type 1,
// merge 2; else "Improper match_type parameter (%u)\n" and nothing changes. A
// null context is refused with "set_match_type_concepts_context: no concepts
// context given" (code 0).
void set_match_type_concepts_context(concepts_context* context, uint32_t match_type);
// "text"/"txt" 0, "html" 1, "xml" 2 by prefix, any case; else "Illegal format
// \"%s\"\n". A null context is refused with "set_format_concepts_context: no
// concepts context given" (code 0).
void set_format_concepts_context(concepts_context* context, const char* name);
// Replaces the context's concept hierarchy with the one in the file at path:
// each line "NODE=name:child,child,..." gives a concept its children (a line
// without a colon a concept without children); other lines are ignored. The
// hierarchy serves set_active_subtree_concepts_context. A file that cannot be
// opened reports "%s: cannot open file\n" (code 0) and leaves the hierarchy
// empty. path must not be null. A null context is refused with
// "set_hierarchy_concepts_context: no concepts context given" (code 0).
void set_hierarchy_concepts_context(concepts_context* context, const char* path);
// Makes every concept active again: forgets each concept's own activation and
// makes active the default for all. A null context is refused with
// "activate_all_concepts_context: no concepts context given" (code 0).
void activate_all_concepts_context(concepts_context* context);
// Empties the active-concept table; concepts not in it are active when value is
// non-zero. A null context is refused with "reset_active_concepts_context: no
// concepts context given" (code 0).
void reset_active_concepts_context(concepts_context* context, int32_t value);
// Marks the concept active (non-zero value) or not. A null context is refused
// with "set_active_concepts_context: no concepts context given" (code 0).
void set_active_concepts_context(concepts_context* context, const char* name, int32_t value);
// The name and its descendants in the hierarchy, depth first in file order. A
// null context is refused with "set_active_subtree_concepts_context: no
// concepts context given" (code 0).
void set_active_subtree_concepts_context(concepts_context* context, const char* name, int32_t value);
// Gives the concept a header value; concepts not in the table then get none. A
// null context is refused with "add_header_concept_concepts_context: no
// concepts context given" (code 0).
void add_header_concept_concepts_context(concepts_context* context, const char* name, int32_t value);
// Empties the header table; concepts not in it get value as their header value.
// A null context is refused with "reset_header_concepts_context: no concepts
// context given" (code 0).
void reset_header_concepts_context(concepts_context* context, int32_t value);
// Gives the concept called name the priority value: among overlapping matches a
// higher priority wins before length decides. Concepts given none take the
// default priority. name must not be null. A null context is refused with
// "set_priority_concepts_context: no concepts context given" (code 0).
void set_priority_concepts_context(concepts_context* context, const char* name, int32_t value);
// Sets the priority of every concept not given its own (0 in a new context);
// among overlapping matches a higher priority wins. A null context is refused
// with "set_default_priority_concepts_context: no concepts context given" (code
// 0).
void set_default_priority_concepts_context(concepts_context* context, int32_t value);
// Forgets the XML elements added with add_element_concepts_context, so that an
// XML input is searched in every element again. A null context is refused with
// "clear_elements_concepts_context: no concepts context given" (code 0).
void clear_elements_concepts_context(concepts_context* context);
// Adds an XML element to those matched; from then on only listed elements are.
// A null context is refused with "add_element_concepts_context: no concepts
// context given" (code 0).
void add_element_concepts_context(concepts_context* context, const char* element);
// Adds the element to the named group (a group made on its first element). A
// null context is refused with "add_element_group_concepts_context: no concepts
// context given" (code 0).
void add_element_group_concepts_context(concepts_context* context, const char* name, const char* element);
// Removes every element group; value sets whether inline tags are then written
// everywhere in the text (non-zero) or nowhere outside groups (0). A null
// context is refused with "reset_element_groups_concepts_context: no concepts
// context given" (code 0).
void reset_element_groups_concepts_context(concepts_context* context, int32_t value);
// Sets the callback that writes the inline tag of each match of the concept
// called name when a text is written with inline tags: it fills out with the
// replacement of the matched span and returns non-zero. Concepts without their
// own take the default one ("<name>span</name>"). name must not be null. A null
// context is refused with "set_tag_callback_concepts_context: no concepts
// context given" (code 0).
void set_tag_callback_concepts_context(concepts_context* context, const char* name, concepts_tag_fn callback);
// Sets the callback that writes the header entry of each match of the concept
// called name when a text is written with inline tags: it fills out with the
// entry and returns non-zero. Concepts without their own take the default one
// (the info, then "(arg=value ...)" for a relation). name must not be null. A
// null context is refused with "set_header_callback_concepts_context: no
// concepts context given" (code 0).
void set_header_callback_concepts_context(concepts_context* context, const char* name,
                                          concepts_header_fn callback);
// Sets the inline-tagging callback used for concepts given none of their own;
// null restores the built-in one, which writes "<name>span</name>". A null
// context is refused with "set_default_tag_callback_concepts_context: no
// concepts context given" (code 0).
void set_default_tag_callback_concepts_context(concepts_context* context, concepts_tag_fn callback);
// Sets the header callback used for concepts given none of their own; null
// restores the built-in one, which writes the info followed by "(arg=value
// ...)" for a relation. A null context is refused with
// "set_default_header_callback_concepts_context: no concepts context given"
// (code 0).
void set_default_header_callback_concepts_context(concepts_context* context, concepts_header_fn callback);
// Sets the callback asked about each match whose info begins with "__COND:": it
// returns non-zero to keep the match, its out text then becoming the match's
// info, or 0 to drop it. Null (the default) keeps such matches unasked. A null
// context is refused with "set_condition_callback_concepts_context: no concepts
// context given" (code 0).
void set_condition_callback_concepts_context(concepts_context* context, concepts_condition_fn callback);
// Stores user_data, handed unchanged as the last argument to every callback of
// the context (tag, header, condition); never read or freed here. A null
// context is refused with "set_user_data_concepts_context: no concepts context
// given" (code 0).
void set_user_data_concepts_context(concepts_context* context, void* user_data);
// Keeps the matches of the concept called name (or of every concept, for "all")
// that lose to an overlapping match, apart as overlapped matches rather than
// dropping them; one concept at a time. name must not be null. A null context
// is refused with "set_keep_overlapped_concepts_context: no concepts context
// given" (code 0).
void set_keep_overlapped_concepts_context(concepts_context* context, const char* name);
// Stops keeping overlapped matches: matches that lose to an overlapping one are
// dropped again. A null context is refused with
// "clear_keep_overlapped_concepts_context: no concepts context given" (code 0).
void clear_keep_overlapped_concepts_context(concepts_context* context);
// Turns the relevancy computation on (non-zero) or off (0, the default); the
// value 1 also selects the frequency method. Results then carry scores and
// frequencies. A null context is refused with "set_relevancy_concepts_context:
// no concepts context given" (code 0).
void set_relevancy_concepts_context(concepts_context* context, int32_t value);
// Relevancy method: 0 none, 1 frequency, 2 position; computing is on for 1
// only. A null context is refused with "set_relevancy_method_concepts_context:
// no concepts context given" (code 0).
void set_relevancy_method_concepts_context(concepts_context* context, int32_t method);
// Sets whether results are sorted by relevancy score (non-zero, the default) or
// left in text order (0); takes effect when relevancies are computed. A null
// context is refused with "set_sort_by_relevancy_concepts_context: no concepts
// context given" (code 0).
void set_sort_by_relevancy_concepts_context(concepts_context* context, int32_t value);
// Sets whether only results that reach their concept's relevancy threshold are
// kept (non-zero) or all results (0, the default); takes effect when
// relevancies are computed. A null context is refused with
// "set_keep_relevant_concepts_context: no concepts context given" (code 0).
void set_keep_relevant_concepts_context(concepts_context* context, int32_t value);
// Sets the relevancy threshold of the concept called name; a threshold of 0
// means the default threshold. Setting any threshold turns threshold checks on.
// Nothing when memory runs out. name must not be null. A null context is
// refused with "set_threshold_concepts_context: no concepts context given"
// (code 0).
void set_threshold_concepts_context(concepts_context* context, const char* name, float threshold);
// Sets the relevancy threshold of every concept given none of its own (or given
// 0) and turns threshold checks on. Nothing when memory runs out. A null
// context is refused with "set_default_threshold_concepts_context: no concepts
// context given" (code 0).
void set_default_threshold_concepts_context(concepts_context* context, float threshold);
// Stores 0 or 1; anything else is ignored. A null context is refused with
// "set_keep_replaced_texts_concepts_context: no concepts context given" (code
// 0).
void set_keep_replaced_texts_concepts_context(concepts_context* context, uint32_t value);
// Returns the keep-replaced-texts flag of context (0 or 1, as last set; 0 in a
// new context); 0 for a null context, refused with
// "get_keep_replaced_texts_concepts_context: no concepts context given" (code
// 0).
uint32_t get_keep_replaced_texts_concepts_context(concepts_context* context);
// Sets the encoding of the texts to extract from, by name compared ignoring
// case (such as "utf-8" or "latin1"), in the embedded extraction context, and
// returns the encoding id stored (85, 3, ...); an unknown or null name stores
// and returns 0. A null context is refused with "set_encoding_concepts_context:
// no concepts context given" (code 0).
uint32_t set_encoding_concepts_context(concepts_context* context, const char* name);
// Sets whether the working text is case-folded before matching (non-zero) or
// matched as written (0), in the embedded extraction context. A null context is
// refused with "set_option18_concepts_context: no concepts context given" (code
// 0).
void set_option18_concepts_context(concepts_context* context, int32_t value);
// Sets whether each token's tag and canonical form are kept for
// get_token_analysis_concepts_result (non-zero) or not (0), in the embedded
// extraction context. A null context is refused with
// "set_option21_concepts_context: no concepts context given" (code 0).
void set_option21_concepts_context(concepts_context* context, int32_t value);
// Sets whether the matching lattice carries the tagger's tags, so that patterns
// can match tags (non-zero, the default of a new context), or the words alone
// (0), in the embedded extraction context. A null context is refused with
// "set_option2_concepts_context: no concepts context given" (code 0).
void set_option2_concepts_context(concepts_context* context, int32_t value);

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

// Creates the scratch space extract_concepts needs (tagging lattice,
// extraction work, pools, XML tree; count 1, owner 0), made once and reused for
// every text by one thread at a time. The caller frees it with
// free_concepts_workspace under key 0. Returns null when memory runs out.
concepts_workspace* new_concepts_workspace(void);
// Releases one hold on the concept workspace under the owner key owner.
// Nothing happens for a null workspace or a key that is not its owner; with a
// count of 2 or more the count drops by one; otherwise every member and the
// record are freed.
void free_concepts_workspace(concepts_workspace* workspace, uint32_t owner);
