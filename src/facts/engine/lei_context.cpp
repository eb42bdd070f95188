// The settings of a fact extraction.
#include "facts/engine/lei_context.h"

#include "containers/string_map/string_map.h"
#include "memory/mem/mem.h"
#include "extract/concepts/concepts_context.h"

lei_context* new_lei_context(int32_t nested) {
  lei_context* c = (lei_context*)alloc_zeroed_mem(sizeof(lei_context));
  if (!c) return nullptr;
  c->concepts = new_concepts_context();
  bool ok = c->concepts != nullptr;
  if (ok) {
    set_default_priority_concepts_context(c->concepts, 10);
    set_priority_concepts_context(c->concepts, "POSSIBLY_MISSING", 0);
    set_priority_concepts_context(c->concepts, "NOUNPHRASE", 0);
    set_option18_concepts_context(c->concepts, 0);
    set_format_concepts_context(c->concepts, "text");
    set_match_type_concepts_context(c->concepts, 0);
  }
  // The call passes 1, so the inner context skips this block and the nesting stops one level down.
  if (ok && nested == 0) {
    c->history = new_lei_context(1);
    c->default_values = new_string_map();
    ok = c->history && c->default_values;
  }
  // The record was zeroed, so a context that is only partly built can go through the normal
  // release: members not yet made are null and are passed over.
  if (!ok) {
    free_lei_context(c, 0);
    return nullptr;
  }
  return c;
}

void free_lei_context(lei_context* c, int32_t owner) {
  if (!c || c->owner != owner) return;
  if (c->refcount > 1) {
    c->refcount--;
    return;
  }
  if (c->concepts) free_concepts_context(c->concepts, 0);
  // This needs no check for null because the function returns at once for it. The recursion ends
  // at the history context, whose own history is null.
  free_lei_context(c->history, 0);
  if (c->default_values) release_string_map(c->default_values, 0);
  free_mem(c);
}

void set_whole_text_lei_context(lei_context* c, int32_t flag) {
  if (c) c->whole_text = flag;
}
void set_mention_chains_lei_context(lei_context* c, int32_t flag) {
  if (c) c->mention_chains = flag;
}
void set_default_arguments_lei_context(lei_context* c, int32_t flag) {
  if (c) c->default_arguments = flag;
}
void set_keep_overlaps_lei_context(lei_context* c, int32_t flag) {
  if (c) c->keep_overlaps = flag;
}
void set_default_value_lei_context(lei_context* c, const char* name, const char* value) {
  // A history context has no map, so a default value set on one is dropped without notice. Setting
  // a name again replaces its earlier value.
  if (c && c->default_values && name && value) set_value_string_map(c->default_values, name, value);
}
