// url_render_filter: the render scopes of a crawler, each with the compiled
// automaton of its URL expression. Filled at installation and dumped; an
// excluded-URL automaton has a place but nothing sets it.
#pragma once
#include <stdint.h>
#include <stdio.h>

struct fsobject;
struct ptr_array;
struct render_scope;
struct rw_lock;

struct url_render_filter {
  ptr_array* automata;  // owned fsobject references
  ptr_array* scopes;    // owned render_scope clones
  uint64_t count;
  fsobject* excluded;
  rw_lock* lock;
};

// Empty filter; null when memory is short.
url_render_filter* new_url_render_filter(void);
// Releases the automata, frees the scopes, the lock and the record; nothing for null.
void free_url_render_filter(url_render_filter* filter);
// Appends the automaton of regex and a clone of scope: 1, or 0 when the
// expression does not compile or memory is short.
int32_t add_url_render_filter(url_render_filter* filter, const char* regex, render_scope* scope);
// The banner, the number of included filters, the excluded state, the banner.
void dump_url_render_filter(url_render_filter* filter, FILE* out);
