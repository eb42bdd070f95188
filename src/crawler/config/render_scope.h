// render_scope: how the pages of one URL expression are rendered: the longest
// render time, the HTML-tag expressions to click with a click number each, and
// whether child frames are ignored. The ignore flag is the file reader's only:
// copy, clone and the stored form leave it out.
//
// Stored form, little-endian: u64 maximum render seconds, u64 tag count n, the
// tag expressions as a d_strings record, then n times u64 click number.
#pragma once
#include <stdint.h>
#include <stdio.h>

struct d_strings;
struct int_array;

struct render_scope {
  uint64_t max_render_secs;
  d_strings* tags;     // HTML-tag regular expressions
  int_array* clicks;   // click number of tag i
  uint64_t count;      // tag expressions
  int32_t ignore_children_frame;
};

// Zeroed scope with empty lists; null when memory is short.
render_scope* new_render_scope(void);
// Frees the lists and the record; nothing for null.
void free_render_scope(render_scope* scope);
// Copies seconds, count, tags and clicks into to (its ignore flag stays); 1, or 0 when memory is short.
int32_t copy_render_scope(render_scope* to, render_scope* from);
// New scope equal to from, ignore flag 0; null when memory is short.
render_scope* clone_render_scope(render_scope* from);
// Appends a tag expression with its click number; 1, or 0 when memory is short.
int32_t add_tag_render_scope(render_scope* scope, const char* tag, int32_t clicks);
// Writes the stored form.
void write_render_scope(FILE* f, render_scope* scope);
// New scope from the stored form; null after "Incorrect file type" when it is
// cut off or counts more tags than the stream holds.
render_scope* read_render_scope(FILE* f);
