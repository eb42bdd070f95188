#include "search/qa/qqd/qqd.h"

#include <string.h>

#include "termlookup/classifier/classifier.h"
#include "containers/hash/hash_string.h"
#include "containers/static_hash/static_hash_string.h"
#include "containers/string_map/string_map.h"
#include "containers/tree/path_table.h"
#include "automata/fsobject/fso_registry.h"
#include "automata/fsobject/fsobject.h"
#include "memory/mem/mem.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/error/error.h"
#include "base/load/load.h"
#include "base/runtime/wrappers.h"
#include "base/stream/stream.h"
#include "facts/engine/lei_d.h"
#include "facts/engine/lei_d_io.h"

namespace {

constexpr uint32_t QQD_FIRST_WORD = 1;

// Reads "KEY:value" lines (the key before the first ":"; lines without one
// ignored; a later key replaces the value) into m. 0 when the file cannot be opened.
int32_t read_configuration(string_map* m, const char* path, d_string* line) {
  FILE* f = open_stream(path, "rb");
  if (!f) return 0;
  while (read_line_d_string(line, f)) {
    char* colon = strchr(line->buf, ':');
    if (!colon) continue;
    *colon = 0;
    set_value_string_map(m, line->buf, colon + 1);
  }
  fclose(f);
  return 1;
}

// Reads "name,text" lines into t (string values): the line cut at its first
// ","; a line without "," or with nothing after it skipped. A file that cannot
// be opened adds nothing.
void read_table(hash_string* t, const char* path, d_string* line) {
  FILE* f = open_stream(path, "rb");
  if (!f) return;
  while (read_line_d_string(line, f)) {
    char* comma = strchr(line->buf, ',');
    if (!comma || !comma[1]) continue;
    *comma = 0;
    set_svalue_hash_string(t, line->buf, comma + 1);
  }
  fclose(f);
}

// Reads "name,automaton path" lines: each automaton that loads is appended to
// templates and its name mapped to its index (a repeated name to the last).
void read_templates(ptr_array* templates, uint32_t* count, hash_string* index, const char* path,
                    d_string* line) {
  FILE* f = open_stream(path, "rb");
  if (!f) return;
  while (read_line_d_string(line, f)) {
    char* comma = strchr(line->buf, ',');
    if (!comma || !comma[1] || comma == line->buf) continue;
    *comma = 0;
    fsobject* a = load_fsobject(comma + 1);
    if (!a) continue;
    if (!set_ptr_array(templates, *count, a)) {
      release_or_destroy_fso(a);
      continue;
    }
    set_hash_string(index, line->buf, *count);
    (*count)++;
  }
  fclose(f);
}

// Adds every path line with its prefixes. A line whose first segment has no
// leading "/" has nothing to hang from and is skipped.
void read_tree(path_table* t, const char* path, d_string* line) {
  FILE* f = open_stream(path, "rb");
  if (!f) return;
  while (read_line_d_string(line, f)) {
    if (!line->len || line->buf[0] != '/') continue;
    add_path_path_table(t, line->buf);
  }
  fclose(f);
}

// An empty table of the constraint kind, for writing a qqd that has none.
static_hash_string* empty_table(void) {
  hash_string* h = new_hash_string(10, 1);
  if (!h) return nullptr;
  static_hash_string* s = new_static_hash_string(h);
  free_hash_string(h);
  return s;
}

bool fits(FILE* f, uint64_t count, uint64_t bytes_each) {
  uint64_t left = stream_bytes_left(f);
  return count < QB_ABSENT && (left == UINT64_MAX || count * bytes_each <= left);
}

qqd* fail_read(qqd* q) {
  free_qqd(q, q ? q->owner : 0);
  return nullptr;
}

}  // namespace

void build_markers_qqd(qqd* q) {
  if (!q || !q->tree) return;
  if (!q->markers) q->markers = new_hash_string(100, 0);
  if (!q->markers) return;
  d_string* name = new_d_string(100);
  if (!name) return;
  for (uint32_t id = 0; id < q->tree->count; id++) {
    const char* path = get_path_path_table(q->tree, id);
    const char* slash = strrchr(path, '/');
    if (!slash) continue;
    set_d_string(name, slash + 1);
    append_char_d_string(name, '_');
    set_hash_string(q->markers, name->buf, 1);
  }
  free_d_string(name);
}

void free_qqd(qqd* q, int32_t owner) {
  if (!q || q->owner != owner) return;
  if (q->refcount >= 2) {
    q->refcount--;
    return;
  }
  release_static_hash_string(q->queries, 0);
  release_static_hash_string(q->constraints, 0);
  free_lei_d(q->engine, 0);
  if (q->stop) release_classifier(q->stop, 0);
  if (q->templates) {
    for (uint32_t i = 0; i < q->template_count && i < q->templates->size; i++)
      if (q->templates->items[i]) release_or_destroy_fso((fsobject*)q->templates->items[i]);
    free_array(q->templates);
  }
  release_static_hash_string(q->template_index, 0);
  free_path_table(q->tree, 0);
  release_hash_string(q->markers, 0);
  free_mem(q);
}

void write_qqd(FILE* f, qqd* q) {
  write_header_stream(f, QQD_FIRST_WORD, QQD_TAG);
  write_header_stream(f, QQD_TAG, QQD_VERSION);
  write_lei_d(f, q->engine);
  write_static_hash_string(f, q->queries);
  static_hash_string* none = q->constraints ? nullptr : empty_table();
  write_static_hash_string(f, q->constraints ? q->constraints : none);
  release_static_hash_string(none, 0);
  write_uint32_stream(f, q->template_count);
  for (uint32_t i = 0; i < q->template_count; i++) FSO_write((fsobject*)q->templates->items[i], f);
  write_static_hash_string(f, q->template_index);
  if (q->tree) {
    write_uint32_stream(f, 1);
    write_path_table(f, q->tree);
  } else {
    write_uint32_stream(f, 0);
  }
}

qqd* read_qqd(FILE* f) {
  uint64_t failed = failed_allocations_mem();
  read_uint32_stream(f);  // the type tag, checked in the header
  uint32_t version = read_uint32_stream(f);
  if (version < 1 || version > 3) {
    REPORT_ERROR(ERR_ERROR, "Unknown version (%u)\n", version);
    return nullptr;
  }
  qqd* q = (qqd*)alloc_zeroed_mem(sizeof(qqd));
  if (!q) return nullptr;
  q->engine = read_lei_d(f);
  if (!q->engine) return fail_read(q);
  q->queries = read_static_hash_string(f);
  if (!q->queries) return fail_read(q);
  if (version == 3) {
    q->constraints = read_static_hash_string(f);
    if (!q->constraints) return fail_read(q);
  }
  uint32_t count = 0;
  if (!read_uint32_checked_stream(f, &count) || !fits(f, count, 4)) {
    REPORT_ERROR(ERR_ERROR, "Incorrect file type");
    return fail_read(q);
  }
  // The list grows as the automata arrive: a stream of unknown size may claim any count.
  q->templates = new_ptr_array(count < 16 ? (count ? count : 1) : 16);
  if (!q->templates) return fail_read(q);
  for (uint32_t i = 0; i < count; i++) {
    fsobject* a = read_internal_fsobject(f);
    if (!a) return fail_read(q);
    if (!set_ptr_array(q->templates, i, a)) {
      release_or_destroy_fso(a);
      return fail_read(q);
    }
    q->template_count = i + 1;
  }
  q->template_index = read_static_hash_string(f);
  if (!q->template_index) return fail_read(q);
  if (version >= 2) {
    uint32_t has_tree = 0;
    if (!read_uint32_checked_stream(f, &has_tree) || has_tree > 1) {
      REPORT_ERROR(ERR_ERROR, "Incorrect file type");
      return fail_read(q);
    }
    if (has_tree) {
      q->tree = read_path_table(f);
      if (!q->tree) return fail_read(q);
    }
  }
  if (version == 3) build_markers_qqd(q);
  // A member whose helpers lost an allocation may be short of entries.
  if (failed_allocations_mem() != failed) return fail_read(q);
  return q;
}

qqd* load_qqd(const char* path) {
  FILE* f = open_stream(path, "rb");
  if (!f) {
    REPORT_ERROR(ERR_ERROR, "%s: cannot open file\n", path);
    return nullptr;
  }
  read_uint32_stream(f);
  uint32_t type = read_uint32_stream(f);
  if (type != QQD_TAG) {
    close_file_cookies(f);
    REPORT_ERROR(ERR_ERROR, "%s: incorrect file type (%u)\n", path, type);
    return nullptr;
  }
  qqd* q = read_qqd(f);
  close_file_cookies(f);
  return q;
}

int32_t build_qqd(const char* output_path, const char* config_path) {
  uint64_t failed = failed_allocations_mem();
  string_map* config = new_string_map();
  d_string* line = new_d_string(1000);
  if (!config || !line) {
    release_string_map(config, 0);
    free_d_string(line);
    return 0;
  }
  int32_t ok = read_configuration(config, config_path, line);
  const char* engine_path = find_value_string_map("LEI_QUESTION", config);
  const char* queries_path = find_value_string_map("QUESTION_TO_QUERY_STRING", config);
  const char* templates_path = find_value_string_map("QUESTION_TO_FSO_TEMPLATE", config);
  const char* constraints_path = find_value_string_map("QUESTION_TO_QUERY_CONSTRAINT", config);
  const char* tree_path = find_value_string_map("BUILD_CONCEPTS_TREE", config);
  qqd* q = nullptr;
  hash_string* queries = nullptr;
  hash_string* constraints = nullptr;
  hash_string* index = nullptr;
  if (ok && engine_path && queries_path && templates_path && constraints_path) {
    q = (qqd*)alloc_zeroed_mem(sizeof(qqd));
    // Without its fact engine a qqd answers nothing: no file is written.
    if (q) q->engine = load_lei_d(engine_path);
    queries = new_hash_string(1000, 1);
    constraints = new_hash_string(1000, 1);
    index = new_hash_string(100, 0);
    if (q) q->templates = new_ptr_array(10);
    if (q && tree_path) q->tree = new_path_table();
    ok = q && q->engine && queries && constraints && index && q->templates && (!tree_path || q->tree);
  } else {
    ok = 0;
  }
  if (ok) {
    read_table(queries, queries_path, line);
    read_table(constraints, constraints_path, line);
    read_templates(q->templates, &q->template_count, index, templates_path, line);
    if (tree_path) read_tree(q->tree, tree_path, line);
    q->queries = new_static_hash_string(queries);
    q->constraints = new_static_hash_string(constraints);
    q->template_index = new_static_hash_string(index);
    // A table or template lost to a failed allocation would make a qqd that
    // silently answers less: nothing is written then.
    ok = q->queries && q->constraints && q->template_index && failed_allocations_mem() == failed;
  }
  if (ok) {
    FILE* out = open_stream(output_path, "wb");
    if (out) {
      write_qqd(out, q);
      ok = close_file_cookies(out) == 0;
      // A writer that lost an allocation may have written a wrong part.
      if (failed_allocations_mem() != failed) {
        ok = 0;
        remove(output_path);
      }
    } else {
      ok = 0;
    }
  }
  free_hash_string(queries);
  free_hash_string(constraints);
  free_hash_string(index);
  free_qqd(q, 0);
  release_string_map(config, 0);
  free_d_string(line);
  return ok ? 1 : 0;
}
