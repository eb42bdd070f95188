// li: the compiled ruxo rule set, its matching context, match state and result.
//
// The ruxo run time is not built yet. What is here is what the categorization
// links call. Readers and loaders report "operation not available" (code 0)
// and give null; matching finds nothing. The run time replaces these bodies
// when it lands.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

struct d_string;
struct li_context;
struct li_match_state;
struct li_result;

constexpr uint32_t LI_FILE_TYPE = 2093840;

// The head of the rule set record: its owner key, then its reference count.
struct li {
  uint32_t owner;
  uint32_t ref_count;
};
static_assert(offsetof(li, ref_count) == 4);

// Nothing for another owner; below count 2 frees the record, else lowers the count.
void free_li(li* rules, uint32_t owner);
// Null after "operation not available".
li* read_li(FILE* stream);
// Null after "operation not available".
li* load_li(const char* path);
// Reports "operation not available" for a rule set and writes nothing.
void write_li(FILE* stream, li* rules);

// A new context with the defaults; null when no memory.
li_context* new_li_context(void);
void free_li_context(li_context* context, uint32_t owner);
void set_selection_mode_li_context(li_context* context, int32_t value);
void set_sort_flag_li_context(li_context* context, int32_t value);

li_match_state* new_li_match_state(void);
// Sets the state's owner key; returns 1.
int32_t set_owner_li_match_state(li_match_state* state, uint32_t owner);
void free_li_match_state(li_match_state* state, li* rules, uint32_t owner);

li_result* new_li_result(void);
void free_li_result(li_result* result, uint32_t owner);
uint32_t get_nb_facts_li_result(li_result* result);
// The name of fact i into name; 0 when there is no such fact.
int32_t get_fact_name_li_result(d_string* name, uint32_t i, li_result* result);
// Start and end byte, start and end token of fact i; 0 when there is no such fact.
int32_t get_fact_positions_li_result(int32_t* start, int32_t* end, int32_t* start_token, int32_t* end_token,
                                     uint32_t i, li_result* result);
uint32_t get_nb_concepts_li_result(li_result* result);
int32_t get_concept_name_li_result(d_string* name, uint32_t i, li_result* result);
int32_t get_concept_positions_li_result(int32_t* start, int32_t* end, int32_t* start_token, int32_t* end_token,
                                        uint32_t i, li_result* result);

// Matches one text into result (emptied; nothing is found yet); returns 1.
int32_t match_text_li(li_result* result, const char* text, li* rules, li_context* context, li_match_state* state);
