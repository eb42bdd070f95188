// li_match_state: the reusable work state of rule matching, one per caller,
// created once and reset for every text: the text items, the stores of the
// trigger-set machine, the match lists, the coreference links, the work of
// the classifier passes, of XML field matching and of the rule actions, the
// stop flag and the message buffer.
//
// Also the match list a trigger-set pass fills and its match records.
//
// Release: nothing for another owner key; at a count of 2 or more the count
// drops; otherwise every member goes (text items, scratch pool and pool set
// holder with the caller's key, the rest with key 0), then the record.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include <atomic>

struct array_2d;
struct concepts_result;
struct concepts_workspace;
struct d_string;
struct d_strings;
struct hash_long;
struct hash_string;
struct htagger_workspace;
struct int_array;
struct li;
struct li_classifier_matches;
struct li_trigset;
struct pool_set_holder;
struct ptr_array;
struct scratch_pool;
struct ti;
struct uhtagger_context;
typedef array_2d int_array_2d;

// One record of a trigger-set pass: what the rule actions read back.
struct li_match_record {
  uint32_t program_type;   // label of the program's type
  uint32_t program;        // label of the program
  uint32_t memory_count;
  uint32_t param_count;
  int_array* memory;       // top of the stack first
  int_array* params;       // parameter labels
  uint32_t read_position;  // into memory, advanced by the rule actions
  uint32_t pad;
};
static_assert(offsetof(li_match_record, program_type) == 0);
static_assert(offsetof(li_match_record, memory) == 16);
static_assert(offsetof(li_match_record, params) == 24);
static_assert(offsetof(li_match_record, read_position) == 32);
static_assert(sizeof(li_match_record) == 40);

struct li_match_list {
  uint32_t owner;
  uint32_t ref_count;
  uint32_t record_count;     // records of the current pass
  uint32_t created;          // records created so far, reused from pass to pass
  ptr_array* records;        // li_match_record*
  uint32_t second_pass;      // a run left paths to run next
  uint32_t pad;
  li_trigset* second_set;    // its automaton is an editable at_l44
};
static_assert(offsetof(li_match_list, owner) == 0);
static_assert(offsetof(li_match_list, ref_count) == 4);
static_assert(offsetof(li_match_list, record_count) == 8);
static_assert(offsetof(li_match_list, created) == 12);
static_assert(offsetof(li_match_list, records) == 16);
static_assert(offsetof(li_match_list, second_pass) == 24);
static_assert(offsetof(li_match_list, second_set) == 32);
static_assert(sizeof(li_match_list) == 40);

struct li_match_state {
  uint32_t owner;
  uint32_t ref_count;
  scratch_pool* scratch;
  int_array* nodes;                  // trigger-set node store: 1,000,000
  int_array* slot_sizes;             // 100,000
  int_array* constraints;            // 100,000
  htagger_workspace* tagging;
  uhtagger_context* utagging;        // made by the first universal-tagger fill
  ti* items;
  li_classifier_matches* classifier_work;
  pool_set_holder* holder;           // replaced at a reset once used
  concepts_result* concepts_found;   // made by the first concept-extractor pass
  concepts_workspace* concepts_work;
  li_match_list* first_list;
  li_match_list* second_list;
  hash_long* predictors;             // 100 buckets
  int_array* predictor_list;         // 100
  int_array* selection_a;            // 100
  int_array* selection_b;            // 100
  hash_long* coref_links;            // item id -> linked item id; emptied at every reset
  // per-field work of XML field matching
  ptr_array* field_results;          // concepts_result*, 5
  uint32_t field_result_count;
  uint32_t field_classifier_count;
  ptr_array* field_list_b;           // 5
  ptr_array* field_list_c;           // 5
  ptr_array* field_classifiers;      // li_classifier_matches*, 10
  ptr_array* field_ptrs_a;           // 10
  ptr_array* field_ptrs_b;           // 10
  int_array* field_ints_a;           // 10
  ptr_array* field_ptrs_c;           // 10
  d_strings* field_strings_a;        // 10
  d_strings* field_strings_b;        // 10
  int_array* field_ints_b;           // 10
  ptr_array* field_int_lists;        // int_array*, 10
  uint32_t field_int_list_count;
  uint32_t field_pair_count;
  hash_string* field_table;          // 11 buckets, string values
  int_array* field_ints_c;           // 10
  ptr_array* field_pair_ints;        // int_array*, 10, parallel to the next
  ptr_array* field_pair_strings;     // d_string*, 10
  // constraint application
  uint32_t constraint_flag_a;
  uint32_t constraint_flag_b;
  // label-sequence memo: key (labels joined by "#") -> entry
  hash_string* memo;                 // 11 buckets
  int_array* memo_offsets;           // 10: first value of each entry, then one past its last
  int_array* memo_values;            // 100
  uint32_t memo_count;
  uint32_t memo_used;
  uint32_t item_total;               // items of the last chunk matched
  uint32_t pad0;
  hash_string* merge_table;          // 111 buckets, emptied at every match
  // argument work of the rule actions
  int_array_2d* arg_groups;          // 10 rows of expected labels
  int_array* arg_group_lengths;      // 10
  uint32_t arg_group_count;
  uint32_t arg_spec_count;
  int_array_2d* arg_specs;           // 10 rows of positions
  int_array* arg_spec_counts;        // 10, packed
  int_array* arg_spec_indexes;       // 10
  uint32_t params_present;
  uint32_t stop;                     // raised by another thread: read it with is_stopped_li_match_state
  d_string* message;                 // 1000
  uint32_t stop_reported;
  uint32_t matched_items;             // items the trigger-set passes have run over; 0 after a reset
};
static_assert(offsetof(li_match_state, owner) == 0);
static_assert(offsetof(li_match_state, ref_count) == 4);
static_assert(offsetof(li_match_state, scratch) == 8);
static_assert(offsetof(li_match_state, nodes) == 16);
static_assert(offsetof(li_match_state, tagging) == 40);
static_assert(offsetof(li_match_state, items) == 56);
static_assert(offsetof(li_match_state, holder) == 72);
static_assert(offsetof(li_match_state, first_list) == 96);
static_assert(offsetof(li_match_state, coref_links) == 144);
static_assert(offsetof(li_match_state, field_results) == 152);
static_assert(offsetof(li_match_state, field_table) == 264);
static_assert(offsetof(li_match_state, constraint_flag_a) == 296);
static_assert(offsetof(li_match_state, memo) == 304);
static_assert(offsetof(li_match_state, memo_count) == 328);
static_assert(offsetof(li_match_state, item_total) == 336);
static_assert(offsetof(li_match_state, merge_table) == 344);
static_assert(offsetof(li_match_state, arg_groups) == 352);
static_assert(offsetof(li_match_state, arg_group_count) == 368);
static_assert(offsetof(li_match_state, params_present) == 400);
static_assert(offsetof(li_match_state, stop) == 404);
static_assert(offsetof(li_match_state, message) == 408);
static_assert(offsetof(li_match_state, stop_reported) == 416);
static_assert(sizeof(li_match_state) == 424);

// A new state with every member created (owner key 0, count 0); null when no memory.
li_match_state* new_li_match_state(void);
// Sets the owner key of match state s and of the text items it holds to owner,
// so that releases with that key free them; returns 1, also for a null s.
int32_t set_owner_li_match_state(li_match_state* state, uint32_t owner);
// Resets the text items, empties the coreference links and the memo, zeroes the
// item total and the parameters flag, and replaces the pool set holder unless
// it is as a new one would be (nothing taken, shared or keyed); 1.
int32_t reset_li_match_state(li_match_state* state);
// Releases one reference to the match state held by owner: nothing when owner is not
// the state's owner key (or state is null); at a count of 2 or more the count drops;
// else the state is freed with all its work members. rules must be the rule set the
// state's text items were last filled with (their release needs it).
void free_li_match_state(li_match_state* state, li* rules, uint32_t owner);
// Releases what the per-field lists hold up to their counts and empties the per-field table.
void clear_field_work_li_match_state(li_match_state* state);
// Empties the label-sequence memo.
void clear_memo_li_match_state(li_match_state* state);

// The stop flag, read so that another thread may raise it while matching runs.
inline uint32_t is_stopped_li_match_state(li_match_state* state) {
  return std::atomic_ref<uint32_t>(state->stop).load(std::memory_order_relaxed);
}

// A list with room for 100 records (none created) and a second-pass trigger
// set over an editable automaton of 100 states; null when no memory.
li_match_list* new_li_match_list(void);
// Nothing for another owner; below count 2 frees every record created, the
// automaton (with owner), the trigger set and the list; else lowers the count.
void free_li_match_list(li_match_list* list, uint32_t owner);

// A record with its two lists of 100 entries; null when no memory.
li_match_record* new_li_match_record(void);
// Both counts 0; the lists are kept.
void clear_li_match_record(li_match_record* record);
void free_li_match_record(li_match_record* record);
