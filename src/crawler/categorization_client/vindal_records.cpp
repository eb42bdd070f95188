// Requests, results and their records; the spare stacks that keep emptied
// records for the next reply.
#include <string.h>

#include "crawler/categorization_client/vindal_client.h"
#include "crawler/categorization_client/vindal_internal.h"
#include "memory/mem/mem.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"

namespace {

// One value with two uses: add_name takes it from append_d_strings as the sign of a failed append,
// and the get_nb functions return it when there is no current project, which keeps that case apart
// from a project with 0 records.
constexpr uint32_t ABSENT = 100000000;

void drop(d_string* s) {
  if (s) free_d_string(s);
}
// The list is released with the owner recorded in the list itself, so callers need not know which
// owner it has.
void drop(d_strings* l) {
  if (l) free_d_strings(l, l->owner);
}
void drop(int_array* a) {
  if (a) free_array(a);
}
void drop(ptr_array* a) {
  if (a) free_array(a);
}

// Pushes p on a spare stack; false when no memory (p is then the caller's).
bool push(ptr_array* stack, uint32_t* count, void* p) {
  // The count moves only after the store has succeeded, so a failed push leaves the stack as it
  // was.
  if (!set_ptr_array(stack, *count, p)) return false;
  (*count)++;
  return true;
}

// Takes the newest entry, or null from an empty stack. With a count of 3 it lowers the count to 2,
// reads slot 2 and clears that slot, so the stack keeps no second pointer to a record that now
// belongs to the caller.
void* pop(ptr_array* stack, uint32_t* count) {
  if (!*count) return nullptr;
  (*count)--;
  void* p = get_ptr_array(stack, *count);
  set_ptr_array(stack, *count, nullptr);
  return p;
}

// Also frees a half-built record: take_category_vindal starts from zeroed memory, so members not
// yet allocated are null and drop skips them.
void free_category(vindal_category_result* r) {
  if (!r) return;
  drop(r->name);
  for (d_string* m : r->metadata) drop(m);
  drop(r->positions);
  free_mem(r);
}

void free_concept(vindal_concept_result* r) {
  if (!r) return;
  drop(r->type);
  drop(r->matched_text);
  drop(r->info);
  for (d_string* m : r->metadata) drop(m);
  free_mem(r);
}

void free_fact(vindal_fact_result* r) {
  if (!r) return;
  drop(r->name);
  drop(r->matched_text);
  drop(r->context);
  drop(r->full_path);
  drop(r->info);
  drop(r->canonical);
  drop(r->arg_types);
  drop(r->arg_strings);
  free_mem(r);
}

// Frees the project's own containers but not the records inside them. Run empty_project first on a
// project that holds records, or they are lost.
void free_project(vindal_project* p) {
  if (!p) return;
  drop(p->name);
  drop(p->records);
  drop(p->matches);
  drop(p->category_names);
  for (d_strings* m : p->metadata) drop(m);
  free_mem(p);
}

// Keeps the strings and the position array allocated for reuse. take_category_vindal hands out a
// spare record without clearing it, so a value left here would show up in a later reply; a new
// field of the record needs its reset here too.
void empty_category(vindal_category_result* r) {
  reset_d_string(r->name);
  for (d_string* m : r->metadata) reset_d_string(m);
  r->relevancy = 0;
  r->number = 0;
  clear_int_array(r->positions);
  r->position_count = 0;
}

void empty_concept(vindal_concept_result* r) {
  reset_d_string(r->type);
  reset_d_string(r->matched_text);
  reset_d_string(r->info);
  for (d_string* m : r->metadata) reset_d_string(m);
  r->relevancy = 0;
  r->start = r->end = 0;
}

// The argument lists are cleared together with arg_count, so a reused fact starts with no
// arguments in either place.
void empty_fact(vindal_fact_result* r) {
  d_string* texts[] = {r->name, r->matched_text, r->context, r->full_path, r->info, r->canonical};
  for (d_string* t : texts) reset_d_string(t);
  r->char_start = r->char_end = r->word_start = r->word_end = 0;
  r->label_char_start = r->label_char_end = r->label_word_start = r->label_word_end = 0;
  r->arg_count = 0;
  clear_d_strings(r->arg_types);
  clear_d_strings(r->arg_strings);
}

// Every record of the project back to its spare stack; the project emptied.
void empty_project(vindal_result* res, vindal_project* p) {
  for (uint32_t i = 0; i < p->record_count; i++) {
    void* r = get_ptr_array(p->records, i);
    // The slot is cleared before the record moves to a spare stack, so the record is not reachable
    // from two places.
    set_ptr_array(p->records, i, nullptr);
    if (!r) continue;
    // The records are untyped pointers and the project's kind alone decides the cast. It must
    // therefore still be the kind under which the records were stored.
    if (p->kind == VINDAL_KIND_MCAT) {
      recycle_category_vindal(res, (vindal_category_result*)r);
    } else if (p->kind == VINDAL_KIND_CONCEPTS) {
      recycle_concept_vindal(res, (vindal_concept_result*)r);
    } else {
      recycle_fact_vindal(res, (vindal_fact_result*)r);
    }
  }
  // Matches are fact records whatever the kind of the project, so they go to the same spare stack
  // as the records of a RUXO project.
  for (uint32_t i = 0; i < p->match_count; i++) {
    void* r = get_ptr_array(p->matches, i);
    set_ptr_array(p->matches, i, nullptr);
    if (r) recycle_fact_vindal(res, (vindal_fact_result*)r);
  }
  p->record_count = p->match_count = 0;
  reset_d_string(p->name);
  clear_d_strings(p->category_names);
  for (d_strings* m : p->metadata) clear_d_strings(m);
}

void reset_list(vindal_result* res, vindal_project_list* list) {
  for (uint32_t i = 0; i < list->count; i++) {
    vindal_project* p = (vindal_project*)get_ptr_array(list->projects, i);
    set_ptr_array(list->projects, i, nullptr);
    if (!p) continue;
    // Emptying comes before the push: the records are back on their own stacks by then, so
    // free_project loses none of them if the push fails.
    empty_project(res, p);
    if (!push(res->spare_projects, &res->spare_project_count, p)) free_project(p);
  }
  list->count = 0;
  // With the index back at 0, the first project appended for the next reply becomes the current
  // one.
  list->current = 0;
}

// Releases the first count slots, the count being kept beside the stack by push and pop. The
// release function receives an untyped pointer and must cast it to the type which that stack
// holds.
void free_stack(ptr_array* stack, uint32_t count, void (*release)(void*)) {
  if (!stack) return;
  for (uint32_t i = 0; i < count; i++) release(get_ptr_array(stack, i));
  free_array(stack);
}

// The bound check also covers an empty list: with current 0 and count 0 the test 0 < 0 fails and
// the result is null.
vindal_project* current(vindal_project_list* list) {
  return list->current < list->count ? (vindal_project*)get_ptr_array(list->projects, list->current) : nullptr;
}

int32_t add_name(d_strings* list, const char* name) {
  if (!list || !name) return -1;
  return append_d_strings(list, name) == ABSENT ? -1 : 0;
}

}  // namespace

// ---- request

vindal_request* new_vindal_request(void) {
  // Zeroed memory matters here: if one of the allocations below fails, free_vindal_request can run
  // on the partly filled request and skip the null members.
  vindal_request* r = (vindal_request*)alloc_zeroed_mem(sizeof(vindal_request));
  if (!r) return nullptr;
  r->document_format = 1;
  r->mcat_longest_match = 1;
  r->mcat_relevancy_type = 2;
  r->concepts_all_activated = 1;
  r->mcat_project_names = new_d_strings(1);
  r->concepts_project_names = new_d_strings(1);
  r->ruxo_project_names = new_d_strings(1);
  r->document = new_d_string(1024);
  r->activation_names = new_d_strings(1);
  r->activation_flags = new_int_array(1);
  r->subtree_names = new_d_strings(1);
  r->subtree_flags = new_int_array(1);
  r->concepts_fields = new_d_strings(1);
  r->inline_field_names = new_d_strings(1);
  r->inline_field_values = new_ptr_array(1);
  r->document_name = new_d_string(100);
  if (!r->mcat_project_names || !r->concepts_project_names || !r->ruxo_project_names || !r->document ||
      !r->activation_names || !r->activation_flags || !r->subtree_names || !r->subtree_flags ||
      !r->concepts_fields || !r->inline_field_names || !r->inline_field_values || !r->document_name) {
    free_vindal_request(r);
    return nullptr;
  }
  return r;
}

int32_t free_vindal_request(vindal_request* r) {
  if (!r) return -1;
  drop(r->mcat_project_names);
  drop(r->concepts_project_names);
  drop(r->ruxo_project_names);
  drop(r->document);
  drop(r->activation_names);
  drop(r->activation_flags);
  drop(r->subtree_names);
  drop(r->subtree_flags);
  drop(r->concepts_fields);
  if (r->inline_field_values) {
    // Names and values are parallel arrays, with the value list of name i in slot i. The number of
    // names tells how many value lists to free, so the names must be dropped after this loop.
    uint32_t n = r->inline_field_names ? r->inline_field_names->count : 0;
    for (uint32_t i = 0; i < n; i++) drop((d_strings*)get_ptr_array(r->inline_field_values, i));
  }
  drop(r->inline_field_names);
  drop(r->inline_field_values);
  drop(r->document_name);
  free_mem(r);
  return 0;
}

int32_t add_mcat_project_vindal_request(vindal_request* r, const char* name) {
  return r ? add_name(r->mcat_project_names, name) : -1;
}

int32_t add_concepts_project_vindal_request(vindal_request* r, const char* name) {
  return r ? add_name(r->concepts_project_names, name) : -1;
}

int32_t add_ruxo_project_vindal_request(vindal_request* r, const char* name) {
  return r ? add_name(r->ruxo_project_names, name) : -1;
}

// A negative length means that text ends at its NUL. Otherwise length is an upper bound and a NUL
// inside it ends the document earlier: for the bytes a, b, NUL, c, d a length of 5 stores 2 bytes,
// and a length of 1 stores 1. The new text replaces the earlier document.
int32_t set_document_vindal_request(vindal_request* r, const char* text, int64_t length) {
  if (!r || !text) return -1;
  uint64_t n = 0;
  if (length < 0) {
    n = strlen(text);
  } else {
    const void* nul = memchr(text, 0, (size_t)length);
    n = nul ? (uint64_t)((const char*)nul - text) : (uint64_t)length;
  }
  reset_d_string(r->document);
  return set_n_d_string(r->document, text, n) ? 0 : -1;
}

int32_t set_document_format_vindal_request(vindal_request* r, int32_t format) {
  // A refused format leaves the one set before in place.
  if (!r || format == -1) return -1;
  r->document_format = (uint32_t)format;
  return 0;
}

// ---- result

vindal_result* new_vindal_result(void) {
  vindal_result* r = (vindal_result*)alloc_zeroed_mem(sizeof(vindal_result));
  if (!r) return nullptr;
  r->document = new_d_string(1024);
  r->mcat.projects = new_ptr_array(4);
  r->concepts.projects = new_ptr_array(4);
  r->ruxo.projects = new_ptr_array(4);
  r->spare_projects = new_ptr_array(4);
  r->spare_categories = new_ptr_array(4);
  r->spare_concepts = new_ptr_array(4);
  r->spare_facts = new_ptr_array(4);
  if (!r->document || !r->mcat.projects || !r->concepts.projects || !r->ruxo.projects || !r->spare_projects ||
      !r->spare_categories || !r->spare_concepts || !r->spare_facts) {
    free_vindal_result(r);
    return nullptr;
  }
  return r;
}

// Projects and records are kept for the next reply instead of being freed. Text pointers obtained
// from the get functions must not be used after this call, since their records have been emptied
// and may be refilled or freed. The three lists share the spare stacks, so a fact used as a match
// in one can return as a record in another.
int32_t reset_vindal_result(vindal_result* r) {
  if (!r) return -1;
  reset_list(r, &r->mcat);
  reset_list(r, &r->concepts);
  reset_list(r, &r->ruxo);
  reset_d_string(r->document);
  return 0;
}

int32_t free_vindal_result(vindal_result* r) {
  if (!r) return -1;
  if (r->mcat.projects && r->concepts.projects && r->ruxo.projects && r->spare_projects && r->spare_categories &&
      r->spare_concepts && r->spare_facts)
    reset_vindal_result(r);
  drop(r->document);
  drop(r->mcat.projects);
  drop(r->concepts.projects);
  drop(r->ruxo.projects);
  free_stack(r->spare_projects, r->spare_project_count, [](void* p) { free_project((vindal_project*)p); });
  free_stack(r->spare_categories, r->spare_category_count,
             [](void* p) { free_category((vindal_category_result*)p); });
  free_stack(r->spare_concepts, r->spare_concept_count, [](void* p) { free_concept((vindal_concept_result*)p); });
  free_stack(r->spare_facts, r->spare_fact_count, [](void* p) { free_fact((vindal_fact_result*)p); });
  free_mem(r);
  return 0;
}

// On 0 the result owns the record. If the push fails, the record has already been emptied but
// still belongs to the caller, which recycle_concept_vindal relies on when it frees it.
int32_t recycle_concept_result_vindal_results(vindal_result* res, vindal_concept_result* r) {
  if (!res || !r) return -1;
  empty_concept(r);
  return push(res->spare_concepts, &res->spare_concept_count, r) ? 0 : -1;
}

void recycle_category_vindal(vindal_result* res, vindal_category_result* r) {
  empty_category(r);
  if (!push(res->spare_categories, &res->spare_category_count, r)) free_category(r);
}

void recycle_concept_vindal(vindal_result* res, vindal_concept_result* r) {
  if (recycle_concept_result_vindal_results(res, r) != 0) free_concept(r);
}

void recycle_fact_vindal(vindal_result* res, vindal_fact_result* r) {
  empty_fact(r);
  if (!push(res->spare_facts, &res->spare_fact_count, r)) free_fact(r);
}

// The caller owns the record until it stores it in a project or recycles it. A spare comes back
// with the buffers it grew earlier, which saves allocations from one reply to the next.
vindal_category_result* take_category_vindal(vindal_result* res) {
  vindal_category_result* r = (vindal_category_result*)pop(res->spare_categories, &res->spare_category_count);
  if (r) return r;
  r = (vindal_category_result*)alloc_zeroed_mem(sizeof(vindal_category_result));
  if (!r) return nullptr;
  bool ok = (r->name = new_d_string(32)) && (r->positions = new_int_array(4));
  // The reference makes the assignment fill the array slot itself. Once ok is false the && skips
  // the remaining allocations, and those slots stay null for free_category.
  for (d_string*& m : r->metadata) ok = ok && (m = new_d_string(16));
  if (!ok) {
    free_category(r);
    return nullptr;
  }
  return r;
}

vindal_concept_result* take_concept_vindal(vindal_result* res) {
  vindal_concept_result* r = (vindal_concept_result*)pop(res->spare_concepts, &res->spare_concept_count);
  if (r) return r;
  r = (vindal_concept_result*)alloc_zeroed_mem(sizeof(vindal_concept_result));
  if (!r) return nullptr;
  bool ok = (r->type = new_d_string(32)) && (r->matched_text = new_d_string(32)) && (r->info = new_d_string(16));
  for (d_string*& m : r->metadata) ok = ok && (m = new_d_string(16));
  if (!ok) {
    free_concept(r);
    return nullptr;
  }
  return r;
}

vindal_fact_result* take_fact_vindal(vindal_result* res) {
  vindal_fact_result* r = (vindal_fact_result*)pop(res->spare_facts, &res->spare_fact_count);
  if (r) return r;
  r = (vindal_fact_result*)alloc_zeroed_mem(sizeof(vindal_fact_result));
  if (!r) return nullptr;
  bool ok = (r->name = new_d_string(32)) && (r->matched_text = new_d_string(32)) &&
            (r->context = new_d_string(32)) && (r->full_path = new_d_string(16)) && (r->info = new_d_string(16)) &&
            (r->canonical = new_d_string(16)) && (r->arg_types = new_d_strings(1)) &&
            (r->arg_strings = new_d_strings(1));
  if (!ok) {
    free_fact(r);
    return nullptr;
  }
  return r;
}

// Gives the result one project per name of the client's list of the kind.
int32_t set_projects_vindal(vindal_result* res, uint32_t kind, const d_strings* names) {
  vindal_project_list* list = list_vindal(res, kind);
  for (uint32_t i = 0; i < names->count; i++) {
    vindal_project* p = (vindal_project*)pop(res->spare_projects, &res->spare_project_count);
    if (!p) {
      p = (vindal_project*)alloc_zeroed_mem(sizeof(vindal_project));
      if (!p) return -1;
      bool ok = (p->name = new_d_string(32)) && (p->records = new_ptr_array(4)) && (p->matches = new_ptr_array(1)) &&
                (p->category_names = new_d_strings(1));
      for (d_strings*& m : p->metadata) ok = ok && (m = new_d_strings(1));
      if (!ok) {
        free_project(p);
        return -1;
      }
    }
    // A spare project still carries the kind of its last use, so it is set anew each time.
    p->kind = kind;
    if (!set_d_string_checked_vindal(p->name, get_d_strings(nullptr, names, i)) ||
        !set_ptr_array(list->projects, list->count, p)) {
      // The project is not in the list yet, because count moves only after both steps succeed. It
      // can be freed here without leaving a pointer within the list's count.
      empty_project(res, p);
      free_project(p);
      return -1;
    }
    list->count++;
  }
  return 0;
}

// Any kind other than MCAT and CONCEPTS gives the RUXO list. The pointer leads into the result
// itself and must not be freed.
vindal_project_list* list_vindal(vindal_result* res, uint32_t kind) {
  return kind == VINDAL_KIND_MCAT ? &res->mcat : kind == VINDAL_KIND_CONCEPTS ? &res->concepts : &res->ruxo;
}

vindal_project* current_project_vindal(vindal_result* res, uint32_t kind) { return current(list_vindal(res, kind)); }

bool set_d_string_checked_vindal(d_string* s, const char* text) {
  reset_d_string(s);
  size_t n = strlen(text);
  // Empty text is complete after the reset, so set_n_d_string is called only for a length above 0
  // and its null can be read as lack of memory.
  return n == 0 || set_n_d_string(s, text, n) != nullptr;
}

// ---- accessors

uint32_t get_nb_categories_vindal_result(vindal_result* res) {
  vindal_project* p = res ? current(&res->mcat) : nullptr;
  return p ? p->record_count : ABSENT;
}

uint32_t get_nb_concepts_vindal_result(vindal_result* res) {
  vindal_project* p = res ? current(&res->concepts) : nullptr;
  return p ? p->record_count : ABSENT;
}

uint32_t get_nb_facts_vindal_result(vindal_result* res) {
  vindal_project* p = res ? current(&res->ruxo) : nullptr;
  return p ? p->record_count : ABSENT;
}

// Index counts from 0 within the current project. The text stays owned by the record, so copy it
// if it must outlive the next reset of the result.
const char* get_category_vindal_result(vindal_result* res, uint32_t index) {
  vindal_project* p = res ? current(&res->mcat) : nullptr;
  if (!p || index >= p->record_count) return nullptr;
  return ((vindal_category_result*)get_ptr_array(p->records, index))->name->buf;
}

// Gives the concept's type, not the text that matched it.
const char* get_concept_vindal_result(vindal_result* res, uint32_t index) {
  vindal_project* p = res ? current(&res->concepts) : nullptr;
  if (!p || index >= p->record_count) return nullptr;
  return ((vindal_concept_result*)get_ptr_array(p->records, index))->type->buf;
}

// Reads the records of the current RUXO project; facts kept as matches of a project are not
// reached from here.
const char* get_fact_vindal_result(vindal_result* res, uint32_t index) {
  vindal_project* p = res ? current(&res->ruxo) : nullptr;
  if (!p || index >= p->record_count) return nullptr;
  return ((vindal_fact_result*)get_ptr_array(p->records, index))->name->buf;
}
