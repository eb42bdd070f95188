// Rule matching work objects: the settings of a match (mcatrules_context), the
// document input record (mcat_input), the per-caller work state (mcat_engine),
// the name collector of the categorizer build (mcat_name_list), and the
// process-wide start and end of rule matching (init_mcat, release_mcat).
//
// Every record is created once by its caller and reused document after
// document; nothing is locked: one caller uses one context and one engine at a
// time. Release rule of all four: nothing for null or another owner key; below
// a count of 2 every member goes, else the count drops by one.
#pragma once
#include <stddef.h>
#include <stdint.h>

struct int_array;
struct float_array;
struct ptr_array;
struct array_2d;
struct hash_long;
struct hash_string;
struct d_string;
struct d_strings;
struct scratch_pool;
struct object_pool;
struct int_stack;
struct int_heap;
struct sorted_list;
struct light_scratch_pool;
struct fpat_match_buffers;
struct xml_tree;
struct nxml_doc;
struct nxml_xpath;
struct nxml_xpath_context;
struct nxml_parser;
struct concepts_context;
struct li;
struct mcatrules;
struct mcat_link_work;
struct mcat_result;
struct mcat_occurrences;
struct mcat_node_pool;
struct mcat_rule_hits;
struct hash_match_memo;

// The settings of a match (144 bytes). The fourth 32-bit word (the term
// option) is set through a one-line body.
struct mcatrules_context {
  uint32_t count;
  uint32_t owner;
  uint32_t mode;                        // 0 boolean list; 1, 2, 4 scored; 3 relevancy
  uint32_t term_option;                 // nonzero: every field matched with option 1
  uint32_t requested_count;             // entries of the requested-rule list
  uint32_t pad0;
  int_array* requested_rules;           // rule ids in the order of addition
  hash_long* requested_index;           // rule id -> list position
  d_string* dependency_flags;           // per entry: 0 requested, 1 dependency only
  uint32_t record_positions;
  uint32_t positions_in_rank_order;
  uint32_t collect_texts;
  uint32_t use_marker_tags;
  hash_string* marker_tags;             // element names marked in XML text
  uint32_t spare_setting;               // stored, read by nothing
  uint32_t use_own_threshold;
  float threshold;
  uint32_t keep_punctuation;
  uint32_t qualified_fields;
  uint32_t marker_tags_loaded;
  concepts_context* lent_concepts;      // lent, one reference held, not owned
  hash_string* field_weight_index;      // field name -> weight index
  float_array* field_weights;
  uint32_t field_weight_count;          // next index
  uint32_t mode_set;
  uint32_t all_positions;               // 1 at creation
  uint32_t record_terms;
  uint32_t extra_positions;             // 0 or 1
  uint32_t pad1;
};
static_assert(sizeof(mcatrules_context) == 144);
static_assert(offsetof(mcatrules_context, mode) == 8);
static_assert(offsetof(mcatrules_context, term_option) == 12);
static_assert(offsetof(mcatrules_context, requested_count) == 16);
static_assert(offsetof(mcatrules_context, requested_rules) == 24);
static_assert(offsetof(mcatrules_context, requested_index) == 32);
static_assert(offsetof(mcatrules_context, dependency_flags) == 40);
static_assert(offsetof(mcatrules_context, record_positions) == 48);
static_assert(offsetof(mcatrules_context, use_marker_tags) == 60);
static_assert(offsetof(mcatrules_context, marker_tags) == 64);
static_assert(offsetof(mcatrules_context, spare_setting) == 72);
static_assert(offsetof(mcatrules_context, threshold) == 80);
static_assert(offsetof(mcatrules_context, marker_tags_loaded) == 92);
static_assert(offsetof(mcatrules_context, lent_concepts) == 96);
static_assert(offsetof(mcatrules_context, field_weight_index) == 104);
static_assert(offsetof(mcatrules_context, field_weights) == 112);
static_assert(offsetof(mcatrules_context, field_weight_count) == 120);
static_assert(offsetof(mcatrules_context, mode_set) == 124);
static_assert(offsetof(mcatrules_context, all_positions) == 128);
static_assert(offsetof(mcatrules_context, record_terms) == 132);
static_assert(offsetof(mcatrules_context, extra_positions) == 136);

// The document input of an engine (48 bytes).
struct mcat_input {
  uint32_t count;
  uint32_t owner;
  uint32_t xml;                         // 1 at creation
  uint32_t html;
  xml_tree* tree;                       // filled by a caller when it has one
  nxml_doc* doc;                        // XML text is parsed into it
  nxml_xpath* xpath;                    // created on first use
  d_string* text;
};
static_assert(sizeof(mcat_input) == 48);
static_assert(offsetof(mcat_input, xml) == 8);
static_assert(offsetof(mcat_input, html) == 12);
static_assert(offsetof(mcat_input, tree) == 16);
static_assert(offsetof(mcat_input, doc) == 24);
static_assert(offsetof(mcat_input, xpath) == 32);
static_assert(offsetof(mcat_input, text) == 40);

// The per-caller work state of matching (496 bytes). Everything is created
// with the engine and reused; a document only grows the members.
struct mcat_engine {
  uint32_t count;
  uint32_t owner;
  scratch_pool* scratch;                // temporaries of the evaluator and matcher
  object_pool* int_arrays;              // reusable int arrays
  mcat_input* input;
  // document matcher work
  int_array* token_spans;               // 1000
  int_array* byte_spans;                // 1000
  int_array* match_ids;                 // 1000
  int_array* records;                   // 10000: occurrence records being built
  int_array* sentence_bounds;           // 1000
  int_array* paragraph_bounds;          // 1000
  int_array* work_ints;                 // 1000
  d_string* field_text;                 // 1000
  d_string* token_text;                 // 1000
  d_string* infos;                      // 1000
  d_string* work_text;                  // 80
  hash_string* field_names;             // 100 buckets, string values
  hash_long* seen_rules;                // 1000
  hash_long* seen_terms;                // 1000
  array_2d* field_records;              // int_array_2d
  ptr_array* tokens;                    // 1000
  hash_match_memo* term_memo;           // term lookups kept from text to text (mcat_match)
  // evaluation driver work
  float_array* triples;                 // 1000: (rule, score, matching order)
  int_stack* open_nodes;                // 1000
  int_heap* term_heap;                  // 1000, minimum first
  sorted_list* sorter;                  // 1000: compare context of the sorts
  int_array* candidates;                // 1000: the rule plan of the set last evaluated (mcat_eval_driver)
  int_array* term_lists;                // 1000
  // parsing
  nxml_parser* parser;
  nxml_xpath_context* xpath_context;    // created on first use
  // results and stores
  mcat_result* result;                  // working result
  mcat_occurrences* occurrences;
  mcat_node_pool* nodes;
  mcat_rule_hits* hits;
  light_scratch_pool* light_pool;
  fpat_match_buffers* match_buffers;
  mcat_link_work* links;                // concepts and ruxo link work objects
  li* ruxo_rules;                       // the compiled ruxo set last prepared for, not owned
  char* separator;                      // taken from the first categorizer that has one
  char* prefix;
  uint32_t separator_length;
  uint32_t prefix_length;
  // term matching work, rebuilt from position 0 by every text matched
  d_string* cased;                      // joined token string as written
  d_string* folded;                     // the same, case-folded
  int_array* cased_map;                 // byte of cased -> 1-based token number
  int_array* folded_map;                // byte of folded -> 1-based token number
  int_array* token_table;               // 2t, 2t+1: first and last byte of token t
  int_array* byte_tokens;               // byte of the text -> 0-based token index
  int_array* match_positions;           // raw match spans of one sub-matcher
  int_array* match_values;              // values of one sub-matcher's matches
  int_array* more_token_spans;          // occurrences waiting to be appended
  int_array* more_byte_spans;
  d_string* more_infos;
  int_array* link_token_spans;          // occurrences of the two links
  int_array* link_byte_spans;
  int_array* link_ids;
  hash_string* distinct_texts;          // "%s#%d" texts seen for link terms, per document
  char* start_marker;                   // document start and end marker words, or null
  char* end_marker;
  // document matcher work
  d_string* segment_texts;              // the texts of one field's segments, each NUL-ended
  int_array* link_token_list;           // the link pre-pass's occurrences for the document
  int_array* link_byte_list;
  d_string* link_infos;
  int_array* held;                      // link occurrences held back until enough distinct texts
};
static_assert(sizeof(mcat_engine) == 496);
static_assert(offsetof(mcat_engine, cased) == 320);
static_assert(offsetof(mcat_engine, start_marker) == 440);
static_assert(offsetof(mcat_engine, scratch) == 8);
static_assert(offsetof(mcat_engine, int_arrays) == 16);
static_assert(offsetof(mcat_engine, input) == 24);
static_assert(offsetof(mcat_engine, token_spans) == 32);
static_assert(offsetof(mcat_engine, triples) == 168);
static_assert(offsetof(mcat_engine, sorter) == 192);
static_assert(offsetof(mcat_engine, parser) == 216);
static_assert(offsetof(mcat_engine, result) == 232);
static_assert(offsetof(mcat_engine, occurrences) == 240);
static_assert(offsetof(mcat_engine, nodes) == 248);
static_assert(offsetof(mcat_engine, hits) == 256);
static_assert(offsetof(mcat_engine, links) == 280);
static_assert(offsetof(mcat_engine, ruxo_rules) == 288);
static_assert(offsetof(mcat_engine, separator) == 296);
static_assert(offsetof(mcat_engine, separator_length) == 312);

// Names collected by the categorizer build (48 bytes).
struct mcat_name_list {
  uint32_t count;
  uint32_t owner;
  uint32_t next_id;
  uint32_t names_count;
  int_array* ids;                       // 100
  d_strings* names;                     // 100
  hash_string* table;                   // borrowed: name -> id
  uint64_t pad;
};
static_assert(sizeof(mcat_name_list) == 48);
static_assert(offsetof(mcat_name_list, next_id) == 8);
static_assert(offsetof(mcat_name_list, names_count) == 12);
static_assert(offsetof(mcat_name_list, ids) == 16);
static_assert(offsetof(mcat_name_list, names) == 24);
static_assert(offsetof(mcat_name_list, table) == 32);

// ---- process-wide start and end

// Starts the parse repository, the light XML layer and the path layer (each
// counted); returns what the last start returns (1). Unlocked: call before threads.
uint32_t init_mcat(void);
// Ends the parse repository, the light XML layer and the path layer that
// init_mcat started, in that order; the last call frees them. Returns 1.
uint32_t release_mcat(void);

// ---- engine

// A new engine; before init_mcat reports (0, "Call init_mcat() before
// initializing engine\n") and still returns it. Null only when no memory.
mcat_engine* new_mcat_engine(void);
// Releases the engine: nothing for another owner; a count of 2 or more drops by one; else it is freed.
void free_mcat_engine(mcat_engine* engine, uint32_t owner);
// Copies the document start and end marker words (either may be null: the
// built-in markers are used then). 1, or 0 when no memory (markers unchanged).
int32_t set_markers_mcat_engine(mcat_engine* engine, const char* start, const char* end);
// Records the compiled ruxo set of the rule set's ruxo link (or none) when the
// engine has a ruxo match state and r is given.
void prepare_ruxo_mcat_engine(mcat_engine* engine, mcatrules* r);
// Copies separator and prefix when both are given, each only while the engine
// holds none. Returns 1, or 0 when no memory.
int32_t take_strings_mcat_engine(mcat_engine* engine, const char* separator, uint32_t separator_length,
                                 const char* prefix, uint32_t prefix_length);

// ---- input record

mcat_input* new_mcat_input(void);
void free_mcat_input(mcat_input* input, uint32_t owner);
// Both flags 0, then "txt"/"text" (text), "xml" (XML) or "html" (HTML), by the
// first three or four characters, any case.
void set_format_mcat_input(mcat_input* input, const char* name);
// Copies the text; 1, or 0 when no memory.
int32_t set_text_mcat_input(mcat_input* input, const char* text);
// The document format guessed from the file name or URL path: "html" for a name ending in
// "/" or an extension starting ".htm", "xml" for ".xml", "pdf", "rtf" or "doc" for those
// extensions (any case), else "txt" (also for null or ""). The text is static; never free
// it.
const char* guess_format_mcat_input(const char* path);

// ---- context

mcatrules_context* new_mcatrules_context(void);
// The lent concepts context is not released.
void free_mcatrules_context(mcatrules_context* context, uint32_t owner);
void set_mode_mcatrules_context(mcatrules_context* context, uint32_t mode);
// Sets both position settings of context to value: non-zero records the byte
// and token positions of every match and keeps them in rank order; 0 records
// none. context must not be null.
void set_position_flags_mcatrules_context(mcatrules_context* context, uint32_t value);
// Non-zero: the XML elements named by add_marker_tag_mcatrules_context are
// marked in the field texts taken from XML documents (loading a rule set with
// marker tags turns this on); 0: no element is marked. context must not be null.
void set_use_marker_tags_mcatrules_context(mcatrules_context* context, uint32_t value);
// Enters the XML element name among the context's marker tags. Returns 1 when
// name is entered or was there already, 0 for a null context, a null or empty
// name or no memory. The context keeps its own copy.
int32_t add_marker_tag_mcatrules_context(mcatrules_context* context, const char* name);
// Non-zero (the setting of a new context): the byte positions of every marked
// term a rule matched are listed in the result; 0: only those of terms outside
// any concept. context must not be null.
void set_all_positions_mcatrules_context(mcatrules_context* context, uint32_t value);
// Non-zero: each matched rule's result also records which of its terms matched
// (the in-rule term indexes a result reports), and every rule is evaluated in
// full to find them; 0 (the default): terms are not recorded. context must not
// be null.
void set_record_terms_mcatrules_context(mcatrules_context* context, uint32_t value);
// Stores the extra-positions flag of context when value is 0 or 1; any other
// value, or a null context, changes nothing. Matching does not read the flag;
// get_extra_positions_mcatrules_context gives it back.
void set_extra_positions_mcatrules_context(mcatrules_context* context, uint32_t value);
// The extra-positions flag of context (0 or 1, 0 in a new context) as last
// stored by set_extra_positions_mcatrules_context; 0 for a null context.
uint32_t get_extra_positions_mcatrules_context(mcatrules_context* context);
void set_qualified_fields_mcatrules_context(mcatrules_context* context, uint32_t value);
// Sets record positions.
void set_int_member_mcatrules_context(mcatrules_context* context, uint32_t value);
// Sets the term option of the rules context given as record (its fourth 32-bit
// word): non-zero matches every field's terms with match option 1 whatever the
// rule set's per-field options say; 0 uses the rule set's options. record
// must be an mcatrules_context and not null; its type is not checked.
void set_term_option_mcatrules_context(void* record, uint32_t value);
// Enters name under the next index with weight; 0 (nothing changes) when it
// cannot be entered, else nonzero.
int32_t add_field_weight_mcatrules_context(mcatrules_context* context, const char* name, float weight);
// The weight at a field weight index; 1.0 for 100000000 or an index never set.
float get_field_weight_mcatrules_context(const mcatrules_context* context, uint32_t index);
// Appends the rule when not listed yet (flag reduced to 0 or 1); 1, or 0 when no memory.
int32_t add_rule_mcatrules_context(mcatrules_context* context, uint32_t rule, uint32_t dependency);
// Appends every rule the listed rules depend on, transitively, with flag 1.
void close_rules_mcatrules_context(mcatrules_context* context, const mcatrules* r);
// 1 when rule is listed as a dependency only; 0 when requested or not listed.
uint32_t is_dependency_mcatrules_context(uint32_t rule, const mcatrules_context* context);
// 1 when the requested list is empty or holds rule.
uint32_t is_requested_mcatrules_context(uint32_t rule, const mcatrules_context* context);
void lend_concepts_context_mcatrules_context(mcatrules_context* context, concepts_context* lent);
concepts_context* take_back_concepts_context_mcatrules_context(mcatrules_context* context);
// Enters the tag names of the rule set's paragraph patterns in the marker tags.
void set_paragraph_markers_to_ignore_tag_mcatrules_context(mcatrules_context* context, const mcatrules* r);

// ---- helpers

mcat_name_list* new_mcat_name_list(hash_string* table, uint32_t first_id);
// The names count to 0.
void clear_mcat_name_list(mcat_name_list* list);
void free_mcat_name_list(mcat_name_list* list, uint32_t owner);
// Adds a name not yet in the table under the next id; returns its id, or
// 100000000 when no memory.
uint32_t add_mcat_name_list(mcat_name_list* list, const char* name);
// Appends text (null appends nothing) to out lower-cased byte by byte through the C
// runtime's tolower, then appends one NUL byte as a character of its own (counted in the
// length), so that successive calls build a list of NUL-separated texts. Returns out's
// buffer.
char* lower_append_d_string(const char* text, d_string* out);
