/*
 * Maps source element names to named output fields and applies that map to a document tree, giving
 * a flat record. A field gets an index in order of creation, and the index selects its name,
 * sources, source count and default in parallel arrays. Both functions that extend the map find or
 * create the field through field_index; apply_xml_field_map then walks the indexes and emits
 * elements through add_field_xml_tree.
 */
#include "unicode/xml/xml_field_map.h"

#include "containers/hash/hash_string.h"
#include "memory/mem/mem.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"

namespace {

// Stands for a missing key in find_hash_string's result and for failure in field_index's, so no
// field may have this index.
constexpr uint32_t ABSENT = 100000000;

// The index of field name, created when new; ABSENT when no memory.
uint32_t field_index(xml_field_map* m, const char* name) {
  uint32_t i = find_hash_string(name, m->name_table);
  if (i != ABSENT) return i;
  i = m->field_count;
  d_strings* sources = new_d_strings(8);
  hash_string* table = new_hash_string(19, 0);
  if (!sources || !table || !set_ptr_array(m->sources, i, sources) ||
      !set_ptr_array(m->source_tables, i, table)) {
    free_d_strings(sources, 0);
    if (table) free_hash_string(table);
    // One slot may already hold a pointer just freed, so both are cleared; the size test covers an
    // array that never grew to i.
    if (i < m->sources->size) m->sources->items[i] = nullptr;
    if (i < m->source_tables->size) m->source_tables->items[i] = nullptr;
    return ABSENT;
  }
  set_d_strings(m->names, i, name);
  set_int_array(m->source_counts, i, 0);
  // Raised after the list and table are in place, because freeing and applying the map reach
  // whatever lies below field_count.
  m->field_count = i + 1;
  set_hash_string(m->name_table, name, i);
  return i;
}

}  // namespace

xml_field_map* new_xml_field_map(void) {
  // Zeroed memory leaves field_count at 0 and unset members null, so a half-built map can go to
  // free_xml_field_map.
  xml_field_map* m = (xml_field_map*)alloc_zeroed_mem(sizeof(xml_field_map));
  if (!m) return nullptr;
  m->names = new_d_strings(64);
  m->name_table = new_hash_string(73, 0);
  m->source_counts = new_int_array(64);
  m->sources = new_ptr_array(64);
  m->source_tables = new_ptr_array(64);
  m->defaults = new_d_strings(64);
  if (!m->names || !m->name_table || !m->source_counts || !m->sources || !m->source_tables || !m->defaults) {
    free_xml_field_map(m);
    return nullptr;
  }
  return m;
}

void free_xml_field_map(xml_field_map* m) {
  if (!m) return;
  for (uint32_t i = 0; i < m->field_count; i++) {
    // The map owns these per-field objects; they go before the arrays that hold the pointers to
    // them.
    hash_string* table = (hash_string*)get_ptr_array(m->source_tables, i);
    if (table) free_hash_string(table);
    free_d_strings((d_strings*)get_ptr_array(m->sources, i), 0);
  }
  free_d_strings(m->defaults, 0);
  free_array(m->source_counts);
  free_array(m->sources);
  free_array(m->source_tables);
  if (m->name_table) free_hash_string(m->name_table);
  free_d_strings(m->names, 0);
  free_mem(m);
}

void add_source_xml_field_map(xml_field_map* m, const char* source, const char* field) {
  if (!m || !source || !field) return;
  uint32_t i = field_index(m, field);
  if (i == ABSENT) return;
  hash_string* table = (hash_string*)get_ptr_array(m->source_tables, i);
  // A repeated source keeps its first position: adding h1, title, h1 gives h1 at 0, title at 1 and
  // a count of 2.
  if (find_hash_string(source, table) != ABSENT) return;
  uint32_t position = (uint32_t)get_int_array(m->source_counts, i);
  set_d_strings((d_strings*)get_ptr_array(m->sources, i), position, source);
  set_hash_string(table, source, position);
  set_int_array(m->source_counts, i, (int32_t)(position + 1));
}

void set_default_xml_field_map(xml_field_map* m, const char* field, const char* value) {
  if (!m || !field || !value) return;
  uint32_t i = field_index(m, field);
  if (i != ABSENT) set_d_strings(m->defaults, i, value);
}

void add_field_xml_tree(xml_tree* t, const char* name, const char* text) {
  xml_element* item = new_xml_element();
  xml_element* e = new_xml_element();
  if (!item || !e) {
    free_xml_element(item);
    free_xml_element(e);
    return;
  }
  item->kind = XML_TEXT;
  set_d_string(item->text, text);
  set_d_string(e->name, name);
  add_child_xml_element(e, item);
  // e already points to item but neither is listed yet, so a failure here must release both.
  if (add_element_xml_tree(t, e) < 0) {
    free_xml_element(e);
    free_xml_element(item);
    return;
  }
  if (add_element_xml_tree(t, item) < 0) {
    // The field element stays listed; its dangling child must not.
    e->child_count = 0;
    free_xml_element(item);
  }
}

void apply_xml_field_map(xml_field_map* m, xml_tree* source, xml_tree* out, xml_field_buffer* b) {
  clear_xml_tree(out);
  for (uint32_t i = 0; i < m->field_count; i++) {
    const char* field = get_d_strings(nullptr, m->names, i);
    d_strings* sources = (d_strings*)get_ptr_array(m->sources, i);
    uint32_t n = (uint32_t)get_int_array(m->source_counts, i);
    bool found = false;
    for (uint32_t j = 0; j < n; j++) {
      get_text_xml_tree(b->text, source, get_d_strings(nullptr, sources, j));
      // A source element without text counts as not found, so the default can still apply. A
      // source with text does not end the loop: two of them give two field elements.
      if (b->text->len == 0) continue;
      add_field_xml_tree(out, field, b->text->buf);
      found = true;
    }
    if (!found) add_field_xml_tree(out, field, get_d_strings(nullptr, m->defaults, i));
  }
  out->loaded = 1;
}

xml_field_buffer* new_xml_field_buffer(void) {
  xml_field_buffer* b = (xml_field_buffer*)alloc_mem(sizeof(xml_field_buffer));
  if (!b) return nullptr;
  b->text = new_d_string(1024);
  if (!b->text) {
    free_mem(b);
    return nullptr;
  }
  return b;
}

void free_xml_field_buffer(xml_field_buffer* b) {
  if (!b) return;
  free_d_string(b->text);
  free_mem(b);
}
