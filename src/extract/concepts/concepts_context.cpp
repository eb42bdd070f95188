// Concepts context: defaults, release, setters, hierarchy, text rewrite and the
// stream form; the concepts workspace.
#include "extract/concepts/concepts_context.h"

#include <string.h>
#include <strings.h>

#include "termlookup/clmatcher/clmatcher.h"
#include "containers/hash/hash_string.h"
#include "containers/sort/sorted_list.h"
#include "memory/mem/mem.h"
#include "base/array/array_pool.h"
#include "base/array/float_array.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/dstring/d_string_io.h"
#include "base/dstring/d_string_pool.h"
#include "base/dstrings/d_strings.h"
#include "base/error/error.h"
#include "base/load/load.h"
#include "base/pool/pool.h"
#include "base/runtime/wrappers.h"
#include "base/stream/stream.h"
#include "tagging/hntagger/hntagger_tag.h"
#include "extract/extraction_data/qx_context.h"
#include "extract/extraction_data/qx_results.h"
#include "unicode/html/html_text_options.h"
#include "unicode/xml/xml_tree.h"

namespace {

// The result of a table lookup for a name that is not there. It is tested before a value is used
// as a node, group, element or callback number.
constexpr uint32_t ABSENT = 100000000;
// The node value of a name met so far only in another node's child list. It differs from ABSENT,
// so the name counts as known, and from real node numbers, so nobody indexes the child arrays with
// it. The name's own NODE line replaces it with a number.
constexpr uint32_t CHILD_ONLY = 100000001;

// Frees the element lists but keeps the array that holds them. The slots are set to null because
// group numbers start again at 0 after a reset, and add_element_group_concepts_context makes a new
// list just where it finds a null slot. The array itself may be missing in a context whose
// construction failed.
void free_groups(concepts_context* c) {
  if (!c->group_elements) return;
  for (uint32_t g = 0; g < c->group_elements->size; g++) {
    free_d_strings((d_strings*)get_ptr_array(c->group_elements, g), 0);
    set_ptr_array(c->group_elements, g, nullptr);
  }
}

// The members every context has, stored or not; false when no memory.
bool make_unstored_members(concepts_context* c, uint32_t keep_capacity) {
  // The results are tested together at the end. On failure the members already made stay in the
  // context, and the caller's release_context frees them.
  c->concept_groups = new_hash_string(251, 0);
  c->group_elements = new_ptr_array(100);
  c->callback_concepts = new_hash_string(251, 0);
  c->tag_callbacks = new_ptr_array(100);
  c->header_callbacks = new_ptr_array(100);
  c->keep_overlapped_concept = new_d_string(keep_capacity);
  return c->concept_groups && c->group_elements && c->callback_concepts && c->tag_callbacks &&
         c->header_callbacks && c->keep_overlapped_concept;
}

// Also runs on contexts that were only partly built or read, where the memory was zeroed first and
// members not reached are still null. A new owned member has to be added here and must start as
// null.
void free_members(concepts_context* c) {
  free_d_string(c->legacy_text);
  free_hash_string(c->active_concepts);
  free_hash_string(c->restricted_concepts);
  free_hash_string(c->header_concepts);
  free_hash_string(c->tag_name_map);
  free_hash_string(c->concept_priorities);
  free_hash_string(c->hierarchy_nodes);
  free_d_string(c->hierarchy_children);
  free_array(c->hierarchy_child_counts);
  free_array(c->hierarchy_child_offsets);
  free_hash_string(c->element_names);
  // The lists are reachable only through group_elements, so they go before that array is freed.
  free_groups(c);
  free_hash_string(c->concept_groups);
  free_array(c->group_elements);
  free_hash_string(c->matched_text_concepts);
  free_hash_string(c->callback_concepts);
  free_array(c->tag_callbacks);
  free_array(c->header_callbacks);
  free_qx_context(c->qx, 0);
  free_d_string(c->keep_overlapped_concept);
  free_hash_string(c->threshold_concepts);
  free_array(c->threshold_values);
}

// Does not look at the reference count; the callers decide that the context is finished. The
// rewrite matcher is released under the context's owner value, while the extraction context is
// released under 0.
void release_context(concepts_context* c, uint32_t owner) {
  free_members(c);
  free_clmatcher(c->rewrite_matcher, (int32_t)owner);
  free_mem(c);
}

// Value of a table lookup, with a fallback for absent names.
uint32_t value_or(hash_string* t, const char* name, uint32_t fallback) {
  // A table that does not exist is treated like one without the name, so the fallback applies in
  // both cases.
  uint32_t v = t ? find_hash_string(name, t) : ABSENT;
  return v == ABSENT ? fallback : v;
}

// The threshold members are made at the first setter call, so a context that never had a threshold
// keeps has_thresholds at 0 and its stream form ends with that word. The flag is raised only once
// both members exist; a later call completes what an earlier one could not allocate.
bool ensure_thresholds(concepts_context* c) {
  if (!c->threshold_concepts) c->threshold_concepts = new_hash_string(251, 0);
  if (!c->threshold_values) c->threshold_values = new_float_array(10);
  if (!c->threshold_concepts || !c->threshold_values) return false;
  c->has_thresholds = 1;
  return true;
}

// Appends a callback for name to one of the two callback arrays.
void set_callback(concepts_context* c, const char* name, ptr_array* callbacks, void* fn) {
  // A name has one number, used in both callback arrays. If a new name gets 3 for its tag
  // callback, its header callback later goes to slot 3 of the other array.
  uint32_t index = find_hash_string(name, c->callback_concepts);
  if (index == ABSENT) {
    index = c->nb_callback_concepts;
    set_hash_string(c->callback_concepts, name, index);
    // Reads the entry back to learn whether it went in. If it did not, the number is not used up
    // and no callback is stored under an index that has no name.
    if (find_hash_string(name, c->callback_concepts) != index) return;
    c->nb_callback_concepts++;
  }
  set_ptr_array(callbacks, index, fn);
}

// Marks name as seen only as a child. The marker lies above the table's value
// range, whose setters report such values as errors, so it is written into the
// entry itself after the key is in.
void set_child_only(hash_string* t, const char* name) {
  set_hash_string(t, name, 0);
  // Entry lengths count the closing NUL, so "pet" is compared as 4 bytes and cannot match the
  // start of a longer key.
  uint32_t length = (uint32_t)strlen(name) + 1;
  for (hash_string_entry* e = t->buckets[bucket_of_hash_string(name, t->bucket_count)]; e; e = e->next) {
    if (e->length == length && memcmp(e->key, name, length) == 0) {
      e->value = CHILD_ONLY;
      return;
    }
  }
}

// Compares just as many characters as the keyword has, ignoring case: "HTML5" matches "html", and
// "ht" does not.
bool matches_prefix(const char* name, const char* keyword) {
  return strncasecmp(name, keyword, strlen(keyword)) == 0;
}

// ---- stream form helpers

void write_optional_d_string(FILE* f, d_string* s) {
  // A presence word comes first, because a null string has no form of its own in the stream.
  // read_concepts_context tests the same word before it reads the string.
  write_uint32_stream(f, s ? 1 : 0);
  if (s) write_d_string(f, s);
}

void write_int_list(FILE* f, int_array* a) { write_int_array(f, a); }

bool read_word(FILE* f, uint32_t* v) { return read_uint32_checked_stream(f, v); }

bool read_table(FILE* f, hash_string** t) {
  *t = read_hash_string(f);
  return *t != nullptr;
}

// The tag-name map keeps a string per concept name, but the stream form of a
// table stores only keys and values (here offsets into the strings). The one
// text block that form carries is the id table's, which a tag-name map never
// has of its own: the strings travel there, each entry's offset as its id
// offset, so a reader that knows nothing of this sees an unused id table and
// a context stored without them (every older file) reads as before.
void write_tag_name_map(FILE* f, hash_string* t) {
  // The plain form is used when there are no strings to carry, or when the table has ids of its
  // own and the block is therefore taken.
  if (!t->svalues || !t->svalues_used || t->id_offsets) {
    write_hash_string(f, t);
    return;
  }
  write_entries_hash_string(f, t);
  write_uint32_stream(f, 1);
  // Counts the offsets written, so that their number equals the table's count whatever the buckets
  // hold: the loops stop at the count, and the line after them fills up with zeros if they end
  // early.
  uint32_t written = 0;
  for (uint32_t b = 0; b < t->bucket_count && written < t->count; b++)
    for (hash_string_entry* e = t->buckets[b]; e && written < t->count; e = e->next, written++)
      write_uint32_stream(f, e->value);
  for (; written < t->count; written++) write_uint32_stream(f, 0);
  write_uint32_stream(f, t->svalues_used);
  write_block_stream(t->svalues->buf, 1, t->svalues_used, f);
}

// Reads the tag-name map; strings that came in its id-table block become its
// string values again (an entry whose offset lies outside them has none).
bool read_tag_name_map(FILE* f, hash_string** out) {
  hash_string* t = read_hash_string(f);
  *out = t;
  // The table is already stored in the context at this point, also when a later step fails, so
  // release_context frees it and this function must not.
  if (!t) return false;
  // No id text means that no strings travelled with the table, and it is kept as read.
  if (!t->id_text) return true;
  uint32_t n = t->id_text_used;
  d_string* strings = n ? new_d_string(n) : nullptr;
  if (n && !strings) return false;
  // The copy ends with a NUL, so the last string ends inside the buffer whatever the stream held.
  if (strings && !set_bytes_d_string(strings, t->id_text->buf, n)) {
    free_d_string(strings);
    return false;
  }
  // The id members are emptied once the strings have been copied out. If id_offsets stayed set,
  // the next write_tag_name_map would take the plain branch and the strings would be lost from the
  // stream.
  if (t->id_offsets) free_array(t->id_offsets);
  free_d_string(t->id_text);
  t->id_offsets = nullptr;
  t->id_text = nullptr;
  t->id_text_used = 0;
  free_d_string(t->svalues);
  t->svalues = strings;
  t->svalues_used = n;
  return true;
}

// False, after reporting which operation lacked it, when no context is
// given: a context is a record the host holds, and a null one would crash.
__attribute__((cold, noinline)) bool no_context(const char* fn) {
  REPORT_ERROR(ERR_ERROR, "%s: no concepts context given", fn);
  return false;
}

inline bool given(const concepts_context* c, const char* fn) {
  // The usual case costs one inline test, and the reporting stays out of line. Callers pass
  // __func__, so the message names the operation that was called.
  return __builtin_expect(c != nullptr, 1) ? true : no_context(fn);
}

}  // namespace

// ---- lifetime

concepts_context* new_concepts_context(void) {
  // Zeroed memory makes format 0 (text), sets the counts and unset flags to 0, and leaves pointers
  // null, which release_context relies on if a later allocation fails.
  concepts_context* c = (concepts_context*)alloc_zeroed_mem(sizeof(concepts_context));
  if (!c) return nullptr;
  c->ref_count = 1;
  c->match_type = 1;
  c->sort_by_relevancy = 1;
  c->active_default = 1;
  c->tag_everywhere = 1;
  c->header_default = 1;
  c->all_elements = 1;
  c->active_concepts = new_hash_string(251, 0);
  c->restricted_concepts = new_hash_string(251, 0);
  c->header_concepts = new_hash_string(251, 0);
  c->tag_name_map = new_hash_string(251, 1);
  c->concept_priorities = new_hash_string(251, 0);
  c->hierarchy_nodes = new_hash_string(251, 0);
  c->hierarchy_children = new_d_string(1000);
  c->hierarchy_child_counts = new_int_array(100);
  c->hierarchy_child_offsets = new_int_array(100);
  c->element_names = new_hash_string(251, 0);
  // Ids are switched on while the table is still empty. read_concepts_context does the same for a
  // table that came without them.
  if (c->element_names) enable_ids_hash_string(c->element_names);
  c->matched_text_concepts = new_hash_string(251, 0);
  c->qx = new_qx_context();
  bool ok = make_unstored_members(c, 10) && c->active_concepts && c->restricted_concepts && c->header_concepts &&
            c->tag_name_map && c->concept_priorities && c->hierarchy_nodes && c->hierarchy_children &&
            c->hierarchy_child_counts && c->hierarchy_child_offsets && c->element_names &&
            c->matched_text_concepts && c->qx;
  if (!ok) {
    release_context(c, 0);
    return nullptr;
  }
  // These settings follow the check above because qx may be null until then.
  c->qx->longest_match = 0;
  c->qx->shortest_match = 0;
  c->qx->merge_mode = 1;
  c->qx->use_tags = 1;
  c->qx->option3 = 0;
  c->qx->compute_analyses = 0;
  c->qx->use_categorizer = 1;
  return c;
}

// A call with the wrong owner does nothing. Otherwise a count of 2 or more is lowered by one and
// the context lives on; a count of 1 or 0 releases it.
void free_concepts_context(concepts_context* context, uint32_t owner) {
  if (!context || context->owner != owner) return;
  if (context->ref_count >= 2) {
    context->ref_count--;
    return;
  }
  release_context(context, owner);
}

// Not a return to the state of a new context: use_tags becomes 0 here but starts as 1. Merge mode,
// format, hierarchy, tag names, thresholds, callbacks and user data keep their values. Returns the
// same context, or null when none was given.
concepts_context* reset_concepts_context(concepts_context* c) {
  if (!given(c, __func__)) return nullptr;
  c->qx->longest_match = 0;
  c->qx->shortest_match = 0;
  c->qx->use_tags = 0;
  c->qx->use_categorizer = 1;
  c->tag_everywhere = 1;
  c->header_default = 1;
  clear_hash_string(c->active_concepts);
  c->active_default = 1;
  clear_hash_string(c->restricted_concepts);
  clear_hash_string(c->header_concepts);
  c->default_priority = 0;
  clear_hash_string(c->concept_priorities);
  c->match_type = 1;
  c->all_elements = 1;
  c->nb_elements = 0;
  clear_hash_string(c->element_names);
  c->nb_groups = 0;
  clear_hash_string(c->concept_groups);
  // The names are cleared and the lists freed together, since group numbers restart at 0 and would
  // otherwise find the list of an earlier group in their slot.
  free_groups(c);
  reset_d_string(c->keep_overlapped_concept);
  c->keep_overlapped = 0;
  return c;
}

// ---- setters

void set_match_type_concepts_context(concepts_context* c, uint32_t match_type) {
  if (!given(c, __func__)) return;
  // One parameter sets two values. 0 and 2 are stored as they are with merge mode 0; 4 means match
  // type 0 with merge mode 1; 5 means match type 1 with merge mode 2. 1 leaves the merge mode
  // alone, so 5 followed by 1 still has merge mode 2. Other values are reported and change
  // nothing.
  switch (match_type) {
    case 0:
    case 2:
      c->match_type = match_type;
      c->qx->merge_mode = 0;
      return;
    case 1:
      c->match_type = 1;
      return;
    case 4:
      c->match_type = 0;
      c->qx->merge_mode = 1;
      return;
    case 5:
      c->match_type = 1;
      c->qx->merge_mode = 2;
      return;
    default:
      REPORT_ERROR(ERR_ERROR, "Improper match_type parameter (%u)\n", match_type);
  }
}

// The names are tested as prefixes without regard to case, so "text/plain" selects 0. An unknown
// name is reported and the earlier format stays.
void set_format_concepts_context(concepts_context* c, const char* name) {
  if (!given(c, __func__)) return;
  if (matches_prefix(name, "text") || matches_prefix(name, "txt"))
    c->format = 0;
  else if (matches_prefix(name, "html"))
    c->format = 1;
  else if (matches_prefix(name, "xml"))
    c->format = 2;
  else
    REPORT_ERROR(ERR_ERROR, "Illegal format \"%s\"\n", name);
}

// Reads lines such as "NODE=pets:dog,cat". Each node gets a number, its child names are appended
// to one buffer as NUL-ended strings, and two arrays indexed by node hold where its children start
// and how many there are. As a first line this example gives node 0, offset 0, count 2 and the
// buffer "dog", NUL, "cat", NUL.
void set_hierarchy_concepts_context(concepts_context* c, const char* path) {
  if (!given(c, __func__)) return;
  FILE* f = open_stream(path, "rb");
  // The old hierarchy is cleared before the result of the open is tested, so a path that cannot be
  // opened leaves the context with an empty hierarchy, not the previous one.
  clear_hash_string(c->hierarchy_nodes);
  reset_d_string(c->hierarchy_children);
  clear_int_array(c->hierarchy_child_counts);
  clear_int_array(c->hierarchy_child_offsets);
  if (!f) {
    REPORT_ERROR(ERR_ERROR, "%s: cannot open file\n", path);
    return;
  }
  d_string* line = new_d_string(256);
  if (!line) {
    close_stream(f);
    return;
  }
  uint32_t next_node = 0;
  while (read_line_d_string(line, f)) {
    const char* text = line->buf;
    if (strncmp(text, "NODE=", 5) != 0) continue;
    const char* name = text + 5;
    const char* colon = strchr(name, ':');
    // A node line without a colon is a node without children.
    uint32_t name_len = colon ? (uint32_t)(colon - name) : (uint32_t)strlen(name);
    // The name is followed by a colon in the line, while the table functions need a string that
    // ends there, hence the copy.
    char* node_name = (char*)alloc_mem(name_len + 1);
    if (!node_name) break;
    memcpy(node_name, name, name_len);
    node_name[name_len] = 0;
    uint32_t node = find_hash_string(node_name, c->hierarchy_nodes);
    // A name known only as a child gets its number now. A node that already has one keeps it, and
    // its offset and count are overwritten below, so the last NODE line for a name decides its
    // children.
    if (node == ABSENT || node == CHILD_ONLY) {
      node = next_node++;
      set_hash_string(c->hierarchy_nodes, node_name, node);
    }
    free_mem(node_name);
    // The offset is taken before any child is appended, so it points to the first one.
    set_int_array(c->hierarchy_child_offsets, node, (int32_t)c->hierarchy_children->len);
    uint32_t count = 0;
    if (colon) {
      const char* piece = colon + 1;
      // Runs at least once after a colon, so an empty piece counts as a child with an empty name:
      // "a:x,,y" has three children.
      for (;;) {
        const char* comma = strchr(piece, ',');
        uint32_t n = comma ? (uint32_t)(comma - piece) : (uint32_t)strlen(piece);
        uint64_t at = c->hierarchy_children->len;
        append_bytes_d_string(c->hierarchy_children, piece, n);
        append_char_d_string(c->hierarchy_children, 0);
        // The pointer is formed after both appends, because appending may move the buffer. It must
        // not be kept across the next append.
        const char* child = c->hierarchy_children->buf + at;
        // A child that already has a node number, or is already marked, keeps its value.
        if (find_hash_string(child, c->hierarchy_nodes) == ABSENT)
          set_child_only(c->hierarchy_nodes, child);
        count++;
        if (!comma) break;
        piece = comma + 1;
      }
    }
    set_int_array(c->hierarchy_child_counts, node, (int32_t)count);
  }
  free_d_string(line);
  close_stream(f);
}

void activate_all_concepts_context(concepts_context* c) {
  if (!given(c, __func__)) return;
  reset_active_concepts_context(c, 1);
}

// Drops the per-name values as well as setting the default. With 0 here, the names later set to 1
// are the only active ones.
void reset_active_concepts_context(concepts_context* c, int32_t value) {
  if (!given(c, __func__)) return;
  clear_hash_string(c->active_concepts);
  c->active_default = (uint32_t)value;
}

void set_active_concepts_context(concepts_context* c, const char* name, int32_t value) {
  if (!given(c, __func__)) return;
  set_hash_string(c->active_concepts, name, (uint32_t)value);
}

// Sets the value for name and for the names below it in the hierarchy. A name the hierarchy does
// not know is left untouched, without a message, so the hierarchy has to be loaded first.
void set_active_subtree_concepts_context(concepts_context* c, const char* name, int32_t value) {
  if (!given(c, __func__)) return;
  uint32_t top = find_hash_string(name, c->hierarchy_nodes);
  if (top == ABSENT) return;
  // Depth first in file order with an explicit stack of (offset of the next
  // child name, children left), and a visited set so that a hierarchy with a
  // cycle ends.
  hash_string* visited = new_hash_string(251, 0);
  int_array* stack = new_int_array(64);
  if (!visited || !stack) {
    free_hash_string(visited);
    free_array(stack);
    return;
  }
  uint32_t depth = 0;
  auto visit = [&](const char* n, uint32_t node) {
    set_hash_string(c->active_concepts, n, (uint32_t)value);
    // The value is set before this test, so leaves and repeated names receive it too. Names
    // without a NODE line have no slot in the child arrays and must stop here; names seen before
    // are not expanded again.
    if (node == CHILD_ONLY || find_hash_string(n, visited) != ABSENT) return;
    set_hash_string(visited, n, 1);
    uint32_t count = (uint32_t)get_int_array(c->hierarchy_child_counts, node);
    if (count == 0) return;
    // Each level of the stack takes two slots: the offset of the next child name and the number of
    // children left.
    set_int_array(stack, 2 * depth, get_int_array(c->hierarchy_child_offsets, node));
    set_int_array(stack, 2 * depth + 1, (int32_t)count);
    depth++;
  };
  visit(name, top);
  // With pets having the children dog and cat at offset 0, the top pair goes from (0, 2) to (4, 1)
  // after dog and to (8, 0) after cat, and is then dropped.
  while (depth > 0) {
    uint32_t offset = (uint32_t)get_int_array(stack, 2 * (depth - 1));
    uint32_t left = (uint32_t)get_int_array(stack, 2 * (depth - 1) + 1);
    // The offset test also ends a node whose count promises more names than the buffer holds,
    // which a hierarchy read from a stream could have.
    if (left == 0 || offset >= c->hierarchy_children->len) {
      depth--;
      continue;
    }
    const char* child = c->hierarchy_children->buf + offset;
    // The pair is moved on before the child is visited. The visit may push a pair of its own and
    // raise depth, after which these indexes would mean the child's pair.
    set_int_array(stack, 2 * (depth - 1), (int32_t)(offset + strlen(child) + 1));
    set_int_array(stack, 2 * (depth - 1) + 1, (int32_t)(left - 1));
    visit(child, find_hash_string(child, c->hierarchy_nodes));
  }
  free_hash_string(visited);
  free_array(stack);
}

// Naming one header concept sets the default to 0 for the rest, whatever value is given. To get
// another default, call reset_header_concepts_context first and note that each later addition sets
// it to 0 again.
void add_header_concept_concepts_context(concepts_context* c, const char* name, int32_t value) {
  if (!given(c, __func__)) return;
  set_hash_string(c->header_concepts, name, (uint32_t)value);
  c->header_default = 0;
}

void reset_header_concepts_context(concepts_context* c, int32_t value) {
  if (!given(c, __func__)) return;
  c->header_default = (uint32_t)value;
  clear_hash_string(c->header_concepts);
}

void set_priority_concepts_context(concepts_context* c, const char* name, int32_t value) {
  if (!given(c, __func__)) return;
  set_hash_string(c->concept_priorities, name, (uint32_t)value);
}

void set_default_priority_concepts_context(concepts_context* c, int32_t value) {
  if (!given(c, __func__)) return;
  c->default_priority = (uint32_t)value;
}

void clear_elements_concepts_context(concepts_context* c) {
  if (!given(c, __func__)) return;
  clear_hash_string(c->element_names);
  c->nb_elements = 0;
  c->all_elements = 1;
}

void add_element_concepts_context(concepts_context* c, const char* element) {
  if (!given(c, __func__)) return;
  // Elements are numbered in the order they are first added. A repeated name keeps its number and
  // does not raise the count.
  if (find_hash_string(element, c->element_names) == ABSENT) {
    set_hash_string(c->element_names, element, c->nb_elements);
    c->nb_elements++;
  }
  c->all_elements = 0;
}

// Puts an element into the list of the concept's group, making both when needed. It also turns
// tag_everywhere off, but leaves all_elements as it was, unlike add_element_concepts_context.
void add_element_group_concepts_context(concepts_context* c, const char* name, const char* element) {
  if (!given(c, __func__)) return;
  uint32_t group = find_hash_string(name, c->concept_groups);
  if (group == ABSENT) {
    group = c->nb_groups;
    set_hash_string(c->concept_groups, name, group);
    c->nb_groups++;
  }
  d_strings* list = (d_strings*)get_ptr_array(c->group_elements, group);
  // The slot is null for a new group, and also for one whose list could not be allocated in an
  // earlier call, so a later call tries again.
  if (!list) {
    list = new_d_strings(10);
    if (!list) return;
    set_ptr_array(c->group_elements, group, list);
  }
  append_d_strings(list, element);
  c->tag_everywhere = 0;
  // Group elements share the numbering of the elements added one by one, so a name used both ways
  // has a single number.
  if (find_hash_string(element, c->element_names) == ABSENT) {
    set_hash_string(c->element_names, element, c->nb_elements);
    c->nb_elements++;
  }
}

// The element names the groups brought in stay in element_names; clear_elements_concepts_context
// removes those.
void reset_element_groups_concepts_context(concepts_context* c, int32_t value) {
  if (!given(c, __func__)) return;
  c->tag_everywhere = (uint32_t)value;
  free_groups(c);
  clear_hash_string(c->concept_groups);
  c->nb_groups = 0;
}

void set_tag_callback_concepts_context(concepts_context* c, const char* name, concepts_tag_fn callback) {
  if (!given(c, __func__)) return;
  set_callback(c, name, c->tag_callbacks, (void*)callback);
}

void set_header_callback_concepts_context(concepts_context* c, const char* name, concepts_header_fn callback) {
  if (!given(c, __func__)) return;
  set_callback(c, name, c->header_callbacks, (void*)callback);
}

void set_default_tag_callback_concepts_context(concepts_context* c, concepts_tag_fn callback) {
  if (!given(c, __func__)) return;
  c->default_tag_callback = callback;
}

void set_default_header_callback_concepts_context(concepts_context* c, concepts_header_fn callback) {
  if (!given(c, __func__)) return;
  c->default_header_callback = callback;
}

void set_condition_callback_concepts_context(concepts_context* c, concepts_condition_fn callback) {
  if (!given(c, __func__)) return;
  c->condition_callback = callback;
}

// The pointer is kept as given and is not freed with the context. call_condition_callback passes
// it as the last argument.
void set_user_data_concepts_context(concepts_context* c, void* user_data) {
  if (!given(c, __func__)) return;
  c->user_data = user_data;
}

void set_keep_overlapped_concepts_context(concepts_context* c, const char* name) {
  if (!given(c, __func__)) return;
  set_d_string(c->keep_overlapped_concept, name);
  c->keep_overlapped = 1;
}

void clear_keep_overlapped_concepts_context(concepts_context* c) {
  if (!given(c, __func__)) return;
  reset_d_string(c->keep_overlapped_concept);
  c->keep_overlapped = 0;
}

// Turning relevancy on with 1 also selects method 1. Turning it off leaves the method as it was.
void set_relevancy_concepts_context(concepts_context* c, int32_t value) {
  if (!given(c, __func__)) return;
  c->compute_relevancy = (uint32_t)value;
  if (value == 1) c->relevancy_method = 1;
}

// The method decides whether relevancy is computed: 1 turns it on, and any other method turns it
// off, even if set_relevancy_concepts_context had turned it on before.
void set_relevancy_method_concepts_context(concepts_context* c, int32_t method) {
  if (!given(c, __func__)) return;
  c->relevancy_method = (uint32_t)method;
  c->compute_relevancy = method == 1 ? 1 : 0;
}

void set_sort_by_relevancy_concepts_context(concepts_context* c, int32_t value) {
  if (!given(c, __func__)) return;
  c->sort_by_relevancy = (uint32_t)value;
}

void set_keep_relevant_concepts_context(concepts_context* c, int32_t value) {
  if (!given(c, __func__)) return;
  c->keep_relevant_only = (uint32_t)value;
}

void set_threshold_concepts_context(concepts_context* c, const char* name, float threshold) {
  if (!given(c, __func__)) return;
  if (!ensure_thresholds(c)) return;
  uint32_t index = find_or_add_hash_string(name, c->threshold_concepts);
  // The name could not be added, so there is no slot to write to.
  if (index == ABSENT) return;
  set_float_array(c->threshold_values, index, threshold);
}

void set_default_threshold_concepts_context(concepts_context* c, float threshold) {
  if (!given(c, __func__)) return;
  // Also raises has_thresholds, so a default given without any named threshold is still written to
  // the stream.
  if (!ensure_thresholds(c)) return;
  c->default_threshold = threshold;
}

void set_keep_replaced_texts_concepts_context(concepts_context* c, uint32_t value) {
  if (!given(c, __func__)) return;
  // Values other than 0 and 1 are ignored without a message, and the earlier setting stays.
  if (value <= 1) c->keep_replaced_texts = value;
}

uint32_t get_keep_replaced_texts_concepts_context(concepts_context* c) {
  if (!given(c, __func__)) return 0;
  return c->keep_replaced_texts;
}

uint32_t set_encoding_concepts_context(concepts_context* c, const char* name) {
  if (!given(c, __func__)) return 0;
  return set_encoding_qx_context(c->qx, name);
}

void set_option18_concepts_context(concepts_context* c, int32_t value) {
  if (!given(c, __func__)) return;
  c->qx->fold_case = (uint32_t)value;
}

void set_option21_concepts_context(concepts_context* c, int32_t value) {
  if (!given(c, __func__)) return;
  c->qx->keep_token_analyses = (uint32_t)value;
}

void set_option2_concepts_context(concepts_context* c, int32_t value) {
  if (!given(c, __func__)) return;
  c->qx->use_tags = (uint32_t)value;
}

// ---- for the run

int32_t is_active_concepts_context(concepts_context* c, const char* name) {
  // A value set for the name wins, even 0; other names get the default. Like the other functions
  // for the run, this one does not check the context, which must not be null.
  return (int32_t)value_or(c->active_concepts, name, c->active_default);
}

float get_threshold_concepts_context(concepts_context* c, const char* name) {
  uint32_t index = c->threshold_concepts ? find_hash_string(name, c->threshold_concepts) : ABSENT;
  if (index == ABSENT || !c->threshold_values) return c->default_threshold;
  float v = 0;
  get_float_array(c->threshold_values, index, &v);
  // A stored 0 counts as no threshold. With a default of 0.5, a name set to 0.2 gives 0.2, and a
  // name set to 0 gives 0.5.
  return v == 0 ? c->default_threshold : v;
}

// Copies text to out with the matches of the rewrite matcher replaced, and fills map with the
// position in text for each byte of out. Spans are inclusive at both ends. Replacing 2 to 4 in "a
// cat" with "lion" gives "a lion" and the map 0, 1, 2, 5, 5, 5, 5.
uint32_t rewrite_text_concepts_context(d_string* out, int_array* map, const char* text, concepts_context* c,
                                       concepts_workspace* w) {
  int_array* pairs = take_int_array_pool(w->int_array_scratch);
  int_array* spans = take_int_array_pool(w->int_array_scratch);
  d_string* replacements = take_d_string_pool(w->string_scratch);
  uint32_t n = 0;
  // If a scratch object cannot be had, no match is looked for and the text is copied unchanged,
  // with a map of equal positions.
  if (pairs && spans && replacements) {
    clear_int_array(pairs);
    clear_int_array(spans);
    reset_d_string(replacements);
    n = match_clmatcher(pairs, spans, replacements, text, 1, c->rewrite_matcher);
  }
  uint32_t length = (uint32_t)strlen(text);
  // out is emptied before text is copied, so text must not point into out.
  reset_d_string(out);
  clear_int_array(map);
  uint32_t pos = 0;
  uint32_t i = 0;
  const char* replacement = replacements ? replacements->buf : "";
  for (uint32_t k = 0; k < n; k++) {
    uint32_t start = (uint32_t)get_int_array(spans, 2 * k);
    uint32_t end = (uint32_t)get_int_array(spans, 2 * k + 1);
    // Matches come in text order; one that starts inside an earlier one or
    // past the text is skipped rather than copied twice.
    if (start < pos || end < start || end >= length) {
      // The replacements lie one after the other, each ended by a NUL, in the order of the
      // matches. A skipped match must still step over its own, or the later matches would get the
      // wrong strings.
      replacement += strlen(replacement) + 1;
      continue;
    }
    for (; pos < start; pos++, i++) {
      append_char_d_string(out, text[pos]);
      set_int_array(map, i, (int32_t)pos);
    }
    uint32_t r = (uint32_t)strlen(replacement);
    // An empty replacement writes nothing: the map stays one entry per output byte.
    for (uint32_t j = 0; j < r; j++, i++) {
      append_char_d_string(out, replacement[j]);
      // The first byte maps to the start of the match and the others to the position just after
      // it, so the map never goes backwards within a replacement.
      set_int_array(map, i, (int32_t)(j == 0 ? start : end + 1));
    }
    replacement += r + 1;
    pos = end + 1;
  }
  for (; pos < length; pos++, i++) {
    append_char_d_string(out, text[pos]);
    set_int_array(map, i, (int32_t)pos);
  }
  // One entry beyond the output maps its end to the end of the text, so a position one past the
  // last byte can be translated too.
  set_int_array(map, i, (int32_t)length);
  if (pairs) recycle_item_pool(w->int_array_scratch, pairs);
  if (spans) recycle_item_pool(w->int_array_scratch, spans);
  if (replacements) recycle_item_pool(w->string_scratch, replacements);
  // The number of matches found, including those skipped above, so it may be higher than the
  // number of replacements made.
  return n;
}

// out is emptied in any case, so without a callback the caller gets 0 and an empty string, not the
// text of an earlier call. The callback takes input_text after the positions, in a different order
// from this function.
int32_t call_condition_callback(d_string* out, const char* concept_name, const char* matched_text, const char* info,
                                const char* input_text, int32_t score, uint32_t start, uint32_t end,
                                concepts_context* c) {
  reset_d_string(out);
  if (!c->condition_callback) return 0;
  return c->condition_callback(out, concept_name, matched_text, info, score, start, end, input_text, c->user_data);
}

// ---- stream form

void write_concepts_context(FILE* f, concepts_context* c) {
  // The older limit is tested first: a layout from before it is also from before the later one and
  // would otherwise be written as version 2.
  uint32_t version = wants_layout_before(20060613) ? 1 : wants_layout_before(20080131) ? 2 : 3;
  write_uint32_stream(f, CONCEPTS_CONTEXT_TAG);
  write_uint32_stream(f, version);
  write_uint32_stream(f, c->match_type);
  write_uint32_stream(f, c->format);
  write_optional_d_string(f, c->legacy_text);
  write_uint32_stream(f, c->compute_relevancy);
  if (version == 3) {
    write_uint32_stream(f, c->sort_by_relevancy);
    write_hash_string(f, c->active_concepts);
    write_uint32_stream(f, c->active_default);
  } else {
    // The older layouts hold two tables, each followed by a word, where version 3 has one. The
    // same table fills both places, and the second word is the default turned round: 1 is stored
    // as 0. The reader drops the first pair and turns the second word back, so any default other
    // than 0 returns as 1.
    write_hash_string(f, c->active_concepts);
    write_uint32_stream(f, 0);
    write_hash_string(f, c->active_concepts);
    write_uint32_stream(f, c->active_default == 0 ? 1 : 0);
  }
  write_hash_string(f, c->restricted_concepts);
  write_uint32_stream(f, c->tag_everywhere);
  write_hash_string(f, c->header_concepts);
  write_uint32_stream(f, c->header_default);
  write_uint32_stream(f, c->map_tag_names);
  write_tag_name_map(f, c->tag_name_map);
  write_uint32_stream(f, c->default_priority);
  write_hash_string(f, c->concept_priorities);
  write_hash_string(f, c->hierarchy_nodes);
  write_d_string(f, c->hierarchy_children);
  write_int_list(f, c->hierarchy_child_counts);
  write_int_list(f, c->hierarchy_child_offsets);
  // Version 2 has no such word, and the reader derives it from the number of elements instead.
  if (version == 3) write_uint32_stream(f, (uint32_t)c->all_elements);
  write_uint32_stream(f, c->nb_elements);
  write_hash_string(f, c->element_names);
  write_hash_string(f, c->matched_text_concepts);
  write_qx_context(f, c->qx);
  write_uint32_stream(f, c->rewrite_matcher ? 1 : 0);
  if (c->rewrite_matcher) write_clmatcher(f, c->rewrite_matcher);
  write_uint32_stream(f, c->strip_element_markup);
  // Version 1 ends here, so the relevancy method and the thresholds are not kept in that form.
  if (version == 1) return;
  write_uint32_stream(f, c->relevancy_method);
  write_uint32_stream(f, c->has_thresholds);
  if (!c->has_thresholds) return;
  write_float_stream(f, c->default_threshold);
  write_hash_string(f, c->threshold_concepts);
  uint32_t n = c->threshold_values ? c->threshold_values->size : 0;
  write_uint32_stream(f, n);
  for (uint32_t i = 0; i < n; i++) write_float_stream(f, c->threshold_values->items[i]);
}

// Reads the members in exactly the order write_concepts_context writes them; a change to one needs
// the same change in the other, under a version test. Returns a context with a count of 1, or null
// after a message, except when the context itself cannot be allocated, which is not reported here.
concepts_context* read_concepts_context(FILE* f) {
  uint32_t tag = 0, version = 0;
  if (!read_word(f, &tag) || tag != CONCEPTS_CONTEXT_TAG) {
    REPORT_ERROR(ERR_ERROR, "Incorrect file type (%u)\n", tag);
    return nullptr;
  }
  if (!read_word(f, &version) || version < 1 || version > 3) {
    REPORT_ERROR(ERR_ERROR, "Unknown version (%u)\n", version);
    return nullptr;
  }
  concepts_context* c = (concepts_context*)alloc_zeroed_mem(sizeof(concepts_context));
  if (!c) return nullptr;
  c->ref_count = 1;
  // Groups, callbacks and the name of the overlapped concept to keep are not part of the stream,
  // so they start empty and the host has to set them again.
  bool ok = make_unstored_members(c, 100);
  uint32_t flag = 0, word = 0;
  // From here ok carries the first failure forward: the later reads are skipped, members not
  // reached stay null, and the single test near the end cleans up.
  ok = ok && read_word(f, &c->match_type) && read_word(f, &c->format) && read_word(f, &flag);
  if (ok && flag) ok = (c->legacy_text = read_d_string(f)) != nullptr;
  ok = ok && read_word(f, &c->compute_relevancy);
  if (version == 3) {
    ok = ok && read_word(f, &c->sort_by_relevancy) && read_table(f, &c->active_concepts) &&
         read_word(f, &c->active_default);
  } else {
    // The first pair of the older layouts is read only to move past it.
    hash_string* discarded = nullptr;
    ok = ok && read_table(f, &discarded) && read_word(f, &word);
    free_hash_string(discarded);
    ok = ok && read_table(f, &c->active_concepts) && read_word(f, &word);
    c->active_default = word == 0 ? 1 : 0;
  }
  ok = ok && read_table(f, &c->restricted_concepts) && read_word(f, &c->tag_everywhere) &&
       read_table(f, &c->header_concepts) && read_word(f, &c->header_default) && read_word(f, &c->map_tag_names) &&
       read_tag_name_map(f, &c->tag_name_map) && read_word(f, &c->default_priority) &&
       read_table(f, &c->concept_priorities) && read_table(f, &c->hierarchy_nodes) &&
       (c->hierarchy_children = read_d_string(f)) != nullptr &&
       (c->hierarchy_child_counts = read_int_array(f)) != nullptr &&
       (c->hierarchy_child_offsets = read_int_array(f)) != nullptr;
  if (ok && version == 3) {
    ok = read_word(f, &word);
    c->all_elements = (int32_t)word;
  }
  ok = ok && read_word(f, &c->nb_elements) && read_table(f, &c->element_names) &&
       read_table(f, &c->matched_text_concepts);
  // Without a stored word, an empty element list means that all elements are taken.
  if (ok && version == 2) c->all_elements = c->nb_elements == 0 ? 1 : 0;
  ok = ok && (c->qx = read_qx_context(f)) != nullptr && read_word(f, &flag);
  if (ok && flag) ok = (c->rewrite_matcher = read_clmatcher(f)) != nullptr;
  ok = ok && read_word(f, &c->strip_element_markup);
  if (ok && version >= 2) {
    ok = read_word(f, &c->relevancy_method) && read_word(f, &c->has_thresholds);
    if (ok && c->has_thresholds) {
      uint32_t n = 0;
      // The count comes from the stream, so it is first checked against what the stream may still
      // hold. The product is formed in 64 bits because four times a large 32-bit count would wrap.
      ok = read_word(f, &word) && read_table(f, &c->threshold_concepts) && read_word(f, &n) &&
           stream_may_hold(f, (uint64_t)n * 4) && (c->threshold_values = new_float_array(10)) != nullptr;
      // The float was read as a 32-bit word, and copying the bytes keeps its exact bits.
      memcpy(&c->default_threshold, &word, 4);
      for (uint32_t i = 0; ok && i < n; i++) {
        ok = read_word(f, &word);
        float v;
        memcpy(&v, &word, 4);
        // Grown as values arrive: a stream of unknown length cannot vouch for n.
        ok = ok && set_float_array(c->threshold_values, i, v) != nullptr;
      }
    }
  }
  if (!ok) {
    REPORT_ERROR(ERR_ERROR, "Incorrect file type");
    release_context(c, 0);
    return nullptr;
  }
  if (c->element_names && !c->element_names->id_offsets) enable_ids_hash_string(c->element_names);
  return c;
}

// ---- workspace

concepts_workspace* new_concepts_workspace(void) {
  // Zeroed, so a member that could not be made is null in the common test below, and owner is 0,
  // which the release in the failure branch needs in order to get past the owner check.
  concepts_workspace* w = (concepts_workspace*)alloc_zeroed_mem(sizeof(concepts_workspace));
  if (!w) return nullptr;
  w->ref_count = 1;
  w->tag_lattice = new_tag_lattice_hntagger();
  w->work = new_qx_work();
  w->int_array_scratch = new_pool();
  w->ptr_array_scratch = new_pool();
  w->string_scratch = new_pool();
  w->hash_scratch = new_pool();
  w->tag_names = new_d_string_array(100);
  w->html_options = new_html_text_options();
  w->xml = new_xml_tree();
  w->element_ranges = new_int_array(20);
  w->sort_scratch = new_sorted_list(1000, nullptr);
  if (!w->tag_lattice || !w->work || !w->int_array_scratch || !w->ptr_array_scratch || !w->string_scratch ||
      !w->hash_scratch || !w->tag_names || !w->html_options || !w->xml || !w->element_ranges || !w->sort_scratch) {
    w->ref_count = 0;
    free_concepts_workspace(w, 0);
    return nullptr;
  }
  return w;
}

// Follows the same rule as free_concepts_context: a foreign owner is ignored, and a count of 2 or
// more is only lowered. The lattice and the extraction work are released under the workspace's
// owner, and the pools under 0.
void free_concepts_workspace(concepts_workspace* w, uint32_t owner) {
  if (!w || w->owner != owner) return;
  if (w->ref_count >= 2) {
    w->ref_count--;
    return;
  }
  free_tag_lattice_hntagger(w->tag_lattice, (int32_t)owner);
  free_qx_work(w->work, owner);
  free_int_array_pool(w->int_array_scratch, 0);
  free_int_array_pool(w->ptr_array_scratch, 0);
  free_d_string_pool(w->string_scratch, 0);
  free_hash_string_pool(w->hash_scratch, 0);
  free_d_string_array(w->tag_names, 0);
  free_mem(w->html_options);
  free_xml_tree(w->xml);
  free_array(w->element_ranges);
  release_sorted_list(w->sort_scratch, 0);
  // new_concepts_workspace does not make the bundle, so it is null unless it was set during use.
  if (w->categorizer_bundle) free_qx_categorizer_bundle(w->categorizer_bundle, 0);
  free_mem(w);
}
