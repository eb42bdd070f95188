/*
 * Keeps compiled URL expressions and their render scopes in two parallel lists, where slot i of
 * both belongs to one entry and count covers the complete pairs. Adding compiles and clones before
 * it takes the write lock, then publishes the pair by raising count. Dumping holds the same lock
 * for reading, while freeing takes no lock and so needs the filter to be out of use.
 */
#include "crawler/config/url_render_filter.h"

#include "crawler/config/render_scope.h"
#include "automata/fsobject/fsobject.h"
#include "parsekit/regex/qreg.h"
#include "memory/mem/mem.h"
#include "base/array/ptr_array.h"
#include "threads/sync/rw_lock.h"

url_render_filter* new_url_render_filter(void) {
  url_render_filter* f = (url_render_filter*)alloc_zeroed_mem(sizeof(url_render_filter));
  if (!f) return nullptr;
  f->automata = new_ptr_array(4);
  f->scopes = f->automata ? new_ptr_array(4) : nullptr;
  f->lock = f->scopes ? new_rw_lock() : nullptr;
  // Each step above runs only if the one before succeeded, so a null lock stands for a failure of
  // any of them. Count is still 0 here, so the free skips its loop.
  if (!f->lock) {
    free_url_render_filter(f);
    return nullptr;
  }
  return f;
}

void free_url_render_filter(url_render_filter* filter) {
  if (!filter) return;
  for (uint64_t i = 0; i < filter->count; i++) {
    fsobject* a = (fsobject*)get_ptr_array(filter->automata, (uint32_t)i);
    if (a) release_or_destroy_fso(a);
    free_render_scope((render_scope*)get_ptr_array(filter->scopes, (uint32_t)i));
  }
  if (filter->excluded) release_or_destroy_fso(filter->excluded);
  if (filter->automata) free_array(filter->automata);
  if (filter->scopes) free_array(filter->scopes);
  if (filter->lock) free_rw_lock(filter->lock);
  free_mem(filter);
}

int32_t add_url_render_filter(url_render_filter* filter, const char* regex, render_scope* scope) {
  if (!regex || !scope) return 0;
  fsobject* a = compile_str_qreg(regex, 0, nullptr, nullptr);
  if (!a) return 0;
  render_scope* s = clone_render_scope(scope);
  write_lock_rw_lock(filter->lock);
  uint32_t i = (uint32_t)filter->count;
  // If the second set fails, slot i of automata keeps a pointer that is released below; it lies
  // outside count, so neither the free nor the dump reaches it.
  int32_t ok = s && set_ptr_array(filter->automata, i, a) && set_ptr_array(filter->scopes, i, s);
  if (ok) filter->count++;
  write_unlock_rw_lock(filter->lock);
  if (!ok) {
    release_or_destroy_fso(a);
    free_render_scope(s);
  }
  return ok;
}

void dump_url_render_filter(url_render_filter* filter, FILE* out) {
  static const char banner[] = "************ URL_RENDER_FILTER ************\n";
  read_lock_rw_lock(filter->lock);
  fputs(banner, out);
  fprintf(out, "number of included filters = %lu\n", (unsigned long)filter->count);
  fputs(filter->excluded ? "excluded_filter = 1\n" : "excluded_filter = 0\n", out);
  fputs(banner, out);
  read_unlock_rw_lock(filter->lock);
}
