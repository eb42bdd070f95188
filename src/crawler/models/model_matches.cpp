/*
 * Collects, per model entry, the names that the model must or must not report, for
 * match_model_matches to check later. Both add functions first find or make the entry's record and
 * then put the name into one of its two lists. Nothing here takes a lock.
 */
#include "crawler/models/model_matches.h"

#include <string.h>

#include "memory/mem/mem.h"
#include "base/array/ptr_array.h"
#include "base/dstrings/d_strings.h"

namespace {

// Also takes a record that record_for could not finish, hence the test of each list.
void free_record(model_match_record* r) {
  if (!r) return;
  if (r->required) free_d_strings(r->required, r->required->owner);
  if (r->refused) free_d_strings(r->refused, r->refused->owner);
  free_mem(r);
}

model_match_record* record_for(model_matches* m, model_entry* entry) {
  for (uint64_t i = 0; i < m->count; i++) {
    model_match_record* r = (model_match_record*)get_ptr_array(m->records, (uint32_t)i);
    if (r->entry == entry) return r;
  }
  model_match_record* r = (model_match_record*)alloc_zeroed_mem(sizeof(model_match_record));
  if (!r) return nullptr;
  r->required = new_d_strings(1);
  r->refused = r->required ? new_d_strings(1) : nullptr;
  r->entry = entry;
  // Until its slot is set the record belongs to nobody else, so it is freed here, and count rises
  // only afterwards.
  if (!r->refused || !set_ptr_array(m->records, (uint32_t)m->count, r)) {
    free_record(r);
    return nullptr;
  }
  m->count++;
  return r;
}

int32_t add_name(d_strings* list, uint64_t* count, const char* name) {
  // This comparison is case-sensitive although matching ignores case: News and news are kept as
  // two names, and either one matches both spellings.
  for (uint64_t i = 0; i < *count; i++)
    if (strcmp(get_d_strings(nullptr, list, (uint32_t)i), name) == 0) return 1;
  if (!set_d_strings(list, (uint32_t)*count, name)) return 0;
  (*count)++;
  return 1;
}

}  // namespace

model_matches* new_model_matches(void) {
  model_matches* m = (model_matches*)alloc_zeroed_mem(sizeof(model_matches));
  if (!m) return nullptr;
  m->records = new_ptr_array(4);
  if (!m->records) {
    free_mem(m);
    return nullptr;
  }
  return m;
}

void clear_model_matches(model_matches* matches) {
  if (!matches) return;
  for (uint64_t i = 0; i < matches->count; i++) {
    free_record((model_match_record*)get_ptr_array(matches->records, (uint32_t)i));
    set_ptr_array(matches->records, (uint32_t)i, nullptr);
  }
  matches->count = 0;
}

void free_model_matches(model_matches* matches) {
  if (!matches) return;
  clear_model_matches(matches);
  free_array(matches->records);
  free_mem(matches);
}

int32_t add_required_name_model_matches(model_matches* matches, const char* name, model_entry* entry) {
  model_match_record* r = record_for(matches, entry);
  return r ? add_name(r->required, &r->required_count, name ? name : "") : 0;
}

int32_t add_refused_name_model_matches(model_matches* matches, const char* name, model_entry* entry) {
  model_match_record* r = record_for(matches, entry);
  return r ? add_name(r->refused, &r->refused_count, name ? name : "") : 0;
}

int32_t has_required_names_model_matches(model_matches* matches) {
  // With refused names only, match_model_matches can return 0 or -1 but not 1, so its 0 does not
  // then mean that a required name is absent.
  for (uint64_t i = 0; i < matches->count; i++)
    if (((model_match_record*)get_ptr_array(matches->records, (uint32_t)i))->required_count) return 1;
  return 0;
}
