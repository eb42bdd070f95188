#include "crawler/config/render_scope.h"

#include "memory/mem/mem.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstrings/d_strings.h"
#include "base/error/error.h"
#include "base/stream/stream.h"

render_scope* new_render_scope(void) {
  render_scope* s = (render_scope*)alloc_zeroed_mem(sizeof(render_scope));
  if (!s) return nullptr;
  s->tags = new_d_strings(4);
  s->clicks = s->tags ? new_int_array(4) : nullptr;
  if (!s->clicks) {
    free_render_scope(s);
    return nullptr;
  }
  return s;
}

void free_render_scope(render_scope* scope) {
  if (!scope) return;
  if (scope->tags) free_d_strings(scope->tags, 0);
  if (scope->clicks) free_array(scope->clicks);
  free_mem(scope);
}

int32_t copy_render_scope(render_scope* to, render_scope* from) {
  // The tag list is copied whole, as it is stored: a list may hold more
  // entries than the scope counts, and the copy writes what the original does.
  // Nothing of to changes when memory is short.
  d_strings* tags = clone_d_strings(from->tags);
  int_array* clicks = tags ? clone_int_array(from->clicks) : nullptr;
  if (!clicks) {
    if (tags) free_d_strings(tags, 0);
    return 0;
  }
  if (to->tags) free_d_strings(to->tags, 0);
  if (to->clicks) free_array(to->clicks);
  to->tags = tags;
  to->clicks = clicks;
  to->max_render_secs = from->max_render_secs;
  to->count = from->count;
  return 1;
}

render_scope* clone_render_scope(render_scope* from) {
  render_scope* s = new_render_scope();
  if (s && !copy_render_scope(s, from)) {
    free_render_scope(s);
    return nullptr;
  }
  return s;
}

int32_t add_tag_render_scope(render_scope* scope, const char* tag, int32_t clicks) {
  if (!set_d_strings(scope->tags, (uint32_t)scope->count, tag)) return 0;
  if (!set_int_array(scope->clicks, (uint32_t)scope->count, clicks)) return 0;
  scope->count++;
  return 1;
}

void write_render_scope(FILE* f, render_scope* scope) {
  write_uint64_stream(f, scope->max_render_secs);
  write_uint64_stream(f, scope->count);
  write_d_strings(f, scope->tags);
  for (uint64_t i = 0; i < scope->count; i++)
    write_uint64_stream(f, (uint64_t)(int64_t)get_int_array(scope->clicks, (uint32_t)i));
}

render_scope* read_render_scope(FILE* f) {
  uint64_t secs, n;
  // The tag list alone takes 16 bytes and each click number 8: a count the
  // stream cannot hold is refused before anything is made.
  if (!read_uint64_checked_stream(f, &secs) || !read_uint64_checked_stream(f, &n) || n >= QB_ABSENT ||
      !stream_may_hold(f, 16 + n * 8)) {
    report_error_text(0, "Incorrect file type");
    return nullptr;
  }
  render_scope* s = (render_scope*)alloc_zeroed_mem(sizeof(render_scope));
  if (!s) return nullptr;
  s->max_render_secs = secs;
  s->tags = read_into_d_strings(nullptr, f);
  if (!s->tags) {
    free_render_scope(s);
    return nullptr;
  }
  if (n > s->tags->count || !stream_may_hold(f, n * 8)) {
    report_error_text(0, "Incorrect file type");
    free_render_scope(s);
    return nullptr;
  }
  s->clicks = new_int_array((uint32_t)(n ? n : 1));
  if (!s->clicks) {
    free_render_scope(s);
    return nullptr;
  }
  for (uint64_t i = 0; i < n; i++) {
    uint64_t c;
    if (!read_uint64_checked_stream(f, &c)) {
      report_error_text(0, "Incorrect file type");
      free_render_scope(s);
      return nullptr;
    }
    set_int_array(s->clicks, (uint32_t)i, (int32_t)c);  // within the size made above
  }
  s->count = n;
  return s;
}
