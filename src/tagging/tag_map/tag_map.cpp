// tag_map: its file, the name walk and the release.
#include "tagging/tag_map/tag_map.h"

#include "automata/at_dir_13/at_dir_13.h"
#include "memory/mem/mem.h"
#include "base/error/error.h"
#include "base/runtime/wrappers.h"
#include "base/stream/stream.h"

// Each test in the chain reads the next word only after the previous one passed, so every outcome
// reaches the single close below with a still null on failure.
tag_map* load_tag_map(const char* path) {
  FILE* f = open_stream(path, "rb");
  if (!f) {
    REPORT_ERROR(ERR_ERROR, "%s: cannot open file\n", path);
    return nullptr;
  }
  uint32_t first = 0, tag = 0, version = 0;
  uint32_t second = read_header_stream(f, &first);
  at_dir_13* a = nullptr;
  if (second != TAG_MAP_TAG) {
    REPORT_ERROR(ERR_ERROR, "%s: incorrect file type (%u)\n", path, second);
  } else if (!read_uint32_checked_stream(f, &tag) || tag != TAG_MAP_TAG) {
    REPORT_ERROR(ERR_ERROR, "Unknown data type in read_tag_map");
  } else if (!read_uint32_checked_stream(f, &version) || version != TAG_MAP_VERSION) {
    REPORT_ERROR(ERR_ERROR, "Unknown version in read_tag_map");
  } else {
    a = read_at_dir_13(f);
  }
  close_file_cookies(f);
  if (!a) return nullptr;
  // Zeroed memory leaves owner at 0, the key free_tag_map must then be given.
  tag_map* m = (tag_map*)alloc_zeroed_mem(sizeof(tag_map));
  if (!m) {
    release_at_dir_13(a, 0);
    return nullptr;
  }
  m->refcount = 1;
  m->automaton = a;
  a->refcount++;
  return m;
}

uint32_t find_tag_map(uint32_t* code, const char* name, tag_map* m) {
  const at_dir_13* a = m ? m->automaton : nullptr;
  uint32_t v = 0;
  bool found = false;
  if (a && a->check && (a->wide || a->narrow) && base_in_at_dir_13(a, 0)) {
    uint32_t state = 0;
    for (const unsigned char* p = (const unsigned char*)(name ? name : ""); *p; p++) {
      uint32_t next = step_at_dir_13(a, state, *p);
      // Breaking before state is updated keeps state on the last node reached, which the lookup
      // after the loop depends on.
      if (next == QB_ABSENT || !base_in_at_dir_13(a, next)) break;
      state = next;
      uint32_t stored = terminal_value_at_dir_13(a, state);
      if (stored != QB_ABSENT && stored != 0) v = stored - 1;  // a later final overrides, v = 0 included
    }
    // The stop state is read again because v alone cannot tell a stored value of 0 from no value.
    // With only V (0) and VBD in the map, "V" is found with v = 0, but "VB" stops on a state
    // without a value and gives 16.
    uint32_t stored = terminal_value_at_dir_13(a, state);
    if (stored != QB_ABSENT && stored != 0) {
      v = stored - 1;
      found = true;
    }
    found = found || v != 0;
  }
  if (!found) {
    *code = 16;
    return 2;
  }
  *code = v;
  // The comparison is strict: 10005 gives 5, while 10000 and 3 both give 2.
  return v > 10000 ? v - 10000 : 2;
}

void free_tag_map(tag_map* m, int32_t owner) {
  if (!m || m->owner != owner) return;
  if (m->refcount > 1) {
    m->refcount--;
    return;
  }
  release_at_dir_13(m->automaton, owner);
  free_mem(m);
}
