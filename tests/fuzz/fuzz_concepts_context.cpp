// Concepts contexts read from streams, then asked what an extraction asks of
// them, changed through the setters and written again. As read, each is written,
// read back and written again to the same bytes.
#include <string.h>

#include <string>

#include "harness.h"
#include "record_check.h"
#include "containers/hash/hash_string.h"
#include "base/array/int_array.h"
#include "base/dstring/d_string.h"
#include "base/stream/stream.h"
#include "extract/concepts/concepts_context.h"

namespace {

// A context passes through two stages: its stored form is compared while it is still as read, then
// ask queries it, changes it in place and writes it out. The seeds come from one hand-built
// context written under several compatibility dates. Its hierarchy names and "A" also appear in
// this list, so queries on those seeds meet known names as well as absent ones such as "Top/A".
const char* const NAMES[] = {"x", "y", "z", "w", "", "A", "Top/A"};

void ask(concepts_context* c) {
  d_string* tag = new_d_string(16);
  for (const char* n : NAMES) {
    (void)is_active_concepts_context(c, n);
    (void)get_threshold_concepts_context(c, n);
    // The string may be null if its allocation failed; the other queries do not need it.
    if (tag) (void)get_svalue_hash_string(tag, n, c->tag_name_map);
  }
  free_d_string(tag);
  // Changes start only after every query has run, so the answers reflect the context as read.
  for (const char* n : NAMES) set_active_subtree_concepts_context(c, n, 0);
  add_element_group_concepts_context(c, "A", "p");
  add_element_concepts_context(c, "title");
  set_threshold_concepts_context(c, "A", 0.5f);
  set_match_type_concepts_context(c, 5);
  reset_concepts_context(c);
  // Nothing is compared here; the write only exercises the writer on a changed and reset context.
  // It is skipped if no temporary file can be made.
  FILE* f = tmpfile();
  if (f) {
    write_concepts_context(f, c);
    fclose(f);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  fuzz::quiet_errors();
  FILE* f = fuzz::open_bytes(data + 1, size - 1, fuzz::regular_file(data[0]));
  if (!f) return 0;
  if (concepts_context* c = read_concepts_context(f)) {
    // Must run before ask, which alters the context.
    fuzz::check_record(c, read_concepts_context, write_concepts_context,
                       [](concepts_context* x) { free_concepts_context(x, 0); });
    ask(c);
    free_concepts_context(c, 0);
  }
  fuzz::close_bytes(f);
  return 0;
}

void fuzz_seeds(std::vector<std::string>& out) {
  concepts_context* c = new_concepts_context();
  set_format_concepts_context(c, "html");
  c->legacy_text = new_copy_d_string("legacy");
  set_active_concepts_context(c, "A", 0);
  add_header_concept_concepts_context(c, "H", 1);
  c->map_tag_names = 1;
  set_svalue_hash_string(c->tag_name_map, "H", "Head");
  set_priority_concepts_context(c, "P", 2);
  // A small hierarchy: x has y and z, y has w.
  set_hash_string(c->hierarchy_nodes, "x", 0);
  set_hash_string(c->hierarchy_nodes, "y", 1);
  set_hash_string(c->hierarchy_nodes, "z", 3);
  set_hash_string(c->hierarchy_nodes, "w", 4);
  // Names are packed with a NUL after each: y starts at byte 0, z at 2 and w at 4. sizeof counts
  // the closing NUL too, giving 6.
  static const char children[] = "y\0z\0w";
  set_bytes_d_string(c->hierarchy_children, children, sizeof children);
  c->hierarchy_children->len = sizeof children;
  for (int32_t i : {0, 1}) {
    // The index is the number given to the parent above: x (0) has 2 children from byte 0, y (1)
    // has 1 from byte 4.
    set_int_array(c->hierarchy_child_counts, (uint32_t)i, i == 0 ? 2 : 1);
    set_int_array(c->hierarchy_child_offsets, (uint32_t)i, i == 0 ? 0 : 4);
  }
  add_element_concepts_context(c, "title");
  set_threshold_concepts_context(c, "T", 0.25f);
  set_default_threshold_concepts_context(c, 1.0f);
  for (int32_t date : {0, 20080130, 20060612}) {
    set_compatibility_date(date);
    std::string bytes = fuzz::written([&](FILE* f) { write_concepts_context(f, c); });
    fuzz::add_seed(out, 0, bytes);
  }
  // The date is global state, so it is put back to 0 to keep the last seed's setting from reaching
  // later calls.
  set_compatibility_date(0);
  free_concepts_context(c, 0);
}
