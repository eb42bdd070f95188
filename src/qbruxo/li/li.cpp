/*
 * Creates, tags and releases reference-counted records, and gives fixed answers wherever rules
 * would be loaded, matched or queried. Each record starts with an owner key and a count, and every
 * release goes through last_reference, which either lowers the count or tells the caller to free
 * the record. New records are zeroed, so they carry key 0 until a key is set.
 */
#include "qbruxo/li/li.h"

#include "qbmemd/mem/mem.h"
#include "qbstd/dstring/d_string.h"
#include "qbstd/error/error.h"

// The options the categorization links set; the full context lands with the
// ruxo run time.
struct li_context {
  uint32_t owner;
  uint32_t ref_count;
  int32_t selection_mode;
  int32_t sort_flag;
};

struct li_match_state {
  uint32_t owner;
  uint32_t ref_count;
};

struct li_result {
  uint32_t owner;
  uint32_t ref_count;
};

namespace {

void not_available() { report_error_text(ERR_ERROR, "operation not available"); }

// Works for a record type with owner and ref_count. Counts 0 and 1 both mean a single holder: from
// 3, two calls lower it to 1 and the third gives true. The record itself is not freed here; on
// true the caller must do it.
template <class T>
bool last_reference(T* o, uint32_t owner) {
  if (!o || o->owner != owner) return false;
  if (o->ref_count >= 2) {
    o->ref_count--;
    return false;
  }
  return true;
}

}  // namespace

void free_li(li* rules, uint32_t owner) {
  if (last_reference(rules, owner)) free_mem(rules);
}

li* read_li(FILE*) {
  not_available();
  return nullptr;
}

li* load_li(const char*) {
  not_available();
  return nullptr;
}

void write_li(FILE*, li* rules) {
  if (rules) not_available();
}

li_context* new_li_context(void) { return (li_context*)alloc_zeroed_mem(sizeof(li_context)); }

void free_li_context(li_context* context, uint32_t owner) {
  if (last_reference(context, owner)) free_mem(context);
}

void set_selection_mode_li_context(li_context* context, int32_t value) {
  if (context) context->selection_mode = value;
}

void set_sort_flag_li_context(li_context* context, int32_t value) {
  if (context) context->sort_flag = value;
}

li_match_state* new_li_match_state(void) { return (li_match_state*)alloc_zeroed_mem(sizeof(li_match_state)); }

// The release must then pass this same key, or last_reference leaves the state alone. A null state
// still gives 1.
int32_t set_owner_li_match_state(li_match_state* state, uint32_t owner) {
  if (state) state->owner = owner;
  return 1;
}

void free_li_match_state(li_match_state* state, li*, uint32_t owner) {
  if (last_reference(state, owner)) free_mem(state);
}

li_result* new_li_result(void) { return (li_result*)alloc_zeroed_mem(sizeof(li_result)); }

void free_li_result(li_result* result, uint32_t owner) {
  if (last_reference(result, owner)) free_mem(result);
}

// With a count of 0, a loop over the facts never runs. The name and position getters return 0
// without writing their outputs.
uint32_t get_nb_facts_li_result(li_result*) { return 0; }

int32_t get_fact_name_li_result(d_string*, uint32_t, li_result*) { return 0; }

int32_t get_fact_positions_li_result(int32_t*, int32_t*, int32_t*, int32_t*, uint32_t, li_result*) { return 0; }

uint32_t get_nb_concepts_li_result(li_result*) { return 0; }

int32_t get_concept_name_li_result(d_string*, uint32_t, li_result*) { return 0; }

int32_t get_concept_positions_li_result(int32_t*, int32_t*, int32_t*, int32_t*, uint32_t, li_result*) { return 0; }

int32_t match_text_li(li_result*, const char*, li*, li_context*, li_match_state*) { return 1; }
