/*
 * Keeps the settings of one writer in a zeroed block together with the filter rule it owns, so the
 * two are made and freed as a pair. The accessors hand out the stored pointers themselves, not
 * copies.
 */
#include "crawler/writers/writer_spec.h"

#include "crawler/rules/filter_rule.h"
#include "memory/mem/mem.h"

writer_spec* new_writer_spec(void) {
  writer_spec* spec = (writer_spec*)alloc_zeroed_mem(sizeof(writer_spec));
  if (!spec) return nullptr;
  spec->rule = new_nvcrawler_filter_rule();
  // Without a rule the block is given back, so a spec that reaches the caller has one, which
  // reset_writer_spec relies on.
  if (!spec->rule) {
    free_mem(spec);
    return nullptr;
  }
  return spec;
}

void reset_writer_spec(writer_spec* spec) {
  reset_nvcrawler_filter_rule(spec->rule);
  spec->deliver_type = DELIVER_NONE;
}

void free_writer_spec(writer_spec* spec) {
  if (!spec) return;
  free_nvcrawler_filter_rule(spec->rule);
  free_mem(spec);
}

nvcrawler_filter_rule* get_rule_writer_spec(writer_spec* spec) { return spec->rule; }

uint32_t get_deliver_type_writer_spec(writer_spec* spec) { return spec->deliver_type; }

void set_deliver_type_writer_spec(writer_spec* spec, uint32_t type) { spec->deliver_type = type; }

void set_callback_writer_spec(writer_spec* spec, writer_callback_fn callback, void* user) {
  spec->callback = callback;
  spec->user_data = user;
}

writer_callback_fn get_callback_writer_spec(writer_spec* spec, void** user) {
  if (user) *user = spec->user_data;
  return spec->callback;
}
