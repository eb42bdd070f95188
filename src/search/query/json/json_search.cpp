/*
 * Runs a JSON search request on one index and delivers its hits. run_json_search loads the index,
 * prepares the output fields and highlighters, then has the query translated and opened;
 * next_hit_json_search steps through the matching documents and get_hit_json_search copies one
 * document's fields into a hit. Highlighters must exist before the query is translated, because
 * translation feeds its term ids to them. Everything lives in the context, including the single
 * hit, which the next call overwrites.
 */
#include "search/query/json/json_search.h"

#include <string.h>

#include "search/index/doc_values/qix_doc_access.h"
#include "search/index/load/qix_load.h"
#include "search/index/core/qix.h"
#include "search/index/core/qix_loader.h"
#include "search/index/context/query_context.h"
#include "search/postings/cursors/vterm.h"
#include "containers/frozen_hash/ml_hash_string.h"
#include "containers/string_map/string_map.h"
#include "containers/trie/byte_count_table.h"
#include "memory/mem/mem.h"
#include "base/regions/plmr.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "base/shared/shared_bodies.h"

namespace {

// Marks "no unit" and "no document" in the results of a cursor step.
constexpr uint32_t NONE = 100000000;

// Frees the tables but keeps the array for the next request. Each slot is nulled so that a later
// clear or free does not release the same table again.
void free_highlighters(json_search_context* c) {
  ptr_array* h = c->highlighters;
  for (uint32_t i = 0; i < h->size; i++) {
    free_array_pair((byte_count_table*)h->items[i]);
    h->items[i] = nullptr;
  }
}

// Replaces a field set by a new empty one; false when no memory.
bool renew_set(ml_hash_string** set) {
  // The new set is made before the old one is freed, so *set still points to a live set when this
  // fails.
  ml_hash_string* fresh = new_ml_hash_string();
  if (!fresh) return false;
  free_ml_hash_string(*set);
  *set = fresh;
  return true;
}

// Field names of the output block into the context's sets, a new highlighter
// per highlighted name; false when no memory.
bool apply_output_json_search(json_search_request* r, json_search_context* c) {
  json_output* o = r->output;
  // A request without an output block is valid; its hits then carry an id and a relevance but no
  // fields.
  if (!o) return true;
  if (o->fields) {
    d_strings* l = o->fields->list;
    for (uint32_t i = 0; i < l->count; i++)
      if (!add_ml_hash_string(c->output_fields, get_d_strings(nullptr, l, i), 1, 1)) return false;
  }
  if (json_highlight* h = o->highlight) {
    for (uint32_t i = 0; i < h->fields->count; i++) {
      uint32_t number = c->next_highlighter;
      byte_count_table* t = new_byte_count_table(10);
      if (!t) return false;
      if (!set_ptr_array(c->highlighters, number, t)) {
        // The context does not own the table until its slot holds it, so it is freed here. After
        // that, free_highlighters takes care of it, even if adding the name fails.
        free_array_pair(t);
        return false;
      }
      // A name listed twice keeps the later number.
      if (!add_ml_hash_string(c->highlight_fields, get_d_strings(nullptr, h->fields, i), number, 1)) return false;
      c->next_highlighter++;
    }
    set_d_string(c->tag, h->tag->buf);
  }
  return true;
}

}  // namespace

json_search_context* new_json_search_context(void) {
  auto* c = (json_search_context*)alloc_zeroed_mem(sizeof(json_search_context));
  if (!c) return nullptr;
  c->pool = new_vterm_set();
  c->exec = new_query_context_qix();
  c->hit = new_json_hit();
  c->output_fields = new_ml_hash_string();
  c->highlight_fields = new_ml_hash_string();
  c->highlighters = new_ptr_array(4);
  c->tag = new_d_string(8);
  // Numbering starts at 1 because a lookup giving 0 means that the field is not highlighted.
  c->next_highlighter = 1;
  if (!c->pool || !c->exec || !c->hit || !c->output_fields || !c->highlight_fields || !c->highlighters || !c->tag) {
    // The allocation is zeroed, so a member that could not be made is null when the half-built
    // context is freed.
    free_json_search_context(c);
    return nullptr;
  }
  return c;
}

// Empties the context for another request. It only forgets the index pointer, so an index still
// held must be closed first.
void clear_json_search_context(json_search_context* c) {
  c->exec->current = nullptr;
  clear_vterm_set(c->pool);
  c->query = nullptr;
  c->relevance = 0;
  clear_json_hit(c->hit);
  // On no memory the old sets stay, emptied of nothing: the run that follows fails.
  renew_set(&c->output_fields);
  renew_set(&c->highlight_fields);
  reset_d_string(c->tag);
  free_highlighters(c);
  // The recorded ids and keys belong to the tables just freed; left in place, they would answer
  // for tokens of the next request with ids of the last one.
  reset_highlight_work_json_search(c);
  c->next_highlighter = 1;
}

void free_json_search_context(json_search_context* c) {
  if (!c) return;
  if (c->exec) close_index_json_search(nullptr, c);
  free_vterm_set(c->pool, 0);
  // This work hangs in the execution context's pointer list, so it has to go before that context
  // does.
  free_highlight_work_json_search(c);
  free_query_context_qix(c->exec, 0);
  free_json_hit(c->hit);
  free_ml_hash_string(c->output_fields);
  free_ml_hash_string(c->highlight_fields);
  if (c->highlighters) {
    free_highlighters(c);
    free_array(c->highlighters);
  }
  free_d_string(c->tag);
  free_mem(c);
}

// Does nothing when no index is held, so it may be called repeatedly; the answer is 0 either way.
int32_t close_index_json_search(void*, json_search_context* c) {
  qix_query_context* e = c->exec;
  if (e->current) {
    // The tokenizer state belongs to the index's tokenizer.
    reset_highlight_work_json_search(c);
    rm_qix(e->current, 0);
    e->current = nullptr;
    // The query's cursors pointed into the released index.
    clear_vterm_set(c->pool);
    c->query = nullptr;
    // The index was loaded with these regions, so they are reset only after rm_qix has finished
    // with it.
    reset_plmr(e->regions[0]);
    reset_plmr(e->regions[1]);
    clear_loader_qix(e->loader);
  }
  return 0;
}

// Gives 0 when the query is open and -1 on failure. If a step after loading fails, the index stays
// held until the next run or close, but c->query is null, so next_hit_json_search gives -1.
int32_t run_json_search(json_search_request* r, json_search_context* c) {
  // An index still held is released here rather than dropped with its mapping.
  close_index_json_search(nullptr, c);
  clear_json_search_context(c);
  qix_query_context* e = c->exec;
  loader_qix* l = e->loader;
  const char* prefix = r->index_prefix->buf;
  // Eight extra bytes cover the six of ".salph" and a terminator.
  d_string* path = new_d_string(strlen(prefix) + 8);
  if (!path) return -1;
  set_d_string(path, prefix);
  append_d_string(path, ".salph");
  l->mmap_level = 2;
  set_salph_loader_qix(l, path->buf, e->regions[1]);
  free_d_string(path);
  set_prefix_loader_qix(l, prefix);
  l->mmap_level = 2;
  qix* x = load_single_from_loader_qix(l, e->regions[0], e->regions[1]);
  if (!x) return -1;
  // Must be set before the query is translated, since exec_json_query takes the index from the
  // execution context.
  e->current = x;
  if (!apply_output_json_search(r, c) || !r->query) return -1;
  vterm* root = exec_json_query(r->query, c);
  if (!root) return -1;
  c->query = root;
  open_vterm(root, x, e);
  return 0;
}

// Gives the next matching document, searching from document n, or -1 at the end or on failure.
// Start with 0 and go on with the last answer plus one: with 5 documents, going on after document
// 4 passes 5, which gives -1.
int32_t next_hit_json_search(json_search_context* c, int32_t n) {
  qix* x = c->exec->current;
  if (!x || !c->query || x->kind != QIX_LOCAL || n < 0) return -1;
  uint32_t docs = get_doc_count_qix(x);
  if ((uint32_t)n >= docs) return -1;
  // Seek from the document's first unit: each document is answered once.
  uint32_t unit = get_doc_first_vdocs_qix(x)[n];
  // The step yields two things: found is the matching unit, used for scoring, and info is the
  // document it belongs to, which is returned.
  uint32_t info = NONE;
  uint32_t found = next_doc_vterm(&info, c->query, x, unit, 0, c->exec);
  if (found == NONE || info == NONE || info >= docs) return -1;
  double score = 0;
  score_vterm(&score, c->query, found, docs, nullptr, x);
  c->relevance = score;
  return (int32_t)info;
}

json_hit* get_hit_json_search(json_search_context* c, int64_t d) {
  qix* x = c->exec->current;
  if (d < 0 || !x || (uint64_t)d >= get_doc_count_qix(x)) return nullptr;
  json_hit* h = c->hit;
  clear_json_hit(h);
  const char* url = get_doc_url_qix(x, (uint32_t)d);
  set_id_json_hit(h, url ? url : "");
  // This is the score left by the last next_hit_json_search, so it fits d only if d was that
  // call's answer.
  h->relevance = c->relevance;
  const char* text = get_doc_text_qix(x, (uint32_t)d);
  if (text) fill_fields_json_search(c, text);
  return h;
}

// Reads lines of the form "name=value", with one optional leading dot. The first "=" splits the
// line: ".title=A=B" gives the name "title" and the value "A=B".
void fill_fields_json_search(json_search_context* c, const char* text) {
  json_hit* h = c->hit;
  // Work strings from the execution context's scratch pool, given back below.
  scratch_pool* pool = c->exec->scratch;
  d_string* name = get_tmp_d_string(pool);
  d_string* value = get_tmp_d_string(pool);
  d_string* marked = get_tmp_d_string(pool);
  // All three strings are needed; if one is missing, those obtained go back to the pool and the
  // hit keeps no fields.
  if (!name || !value || !marked) {
    if (name) release_tmp_d_string(pool, name);
    if (value) release_tmp_d_string(pool, value);
    if (marked) release_tmp_d_string(pool, marked);
    return;
  }
  for (const char* p = text; *p;) {
    if (*p == '.') p++;
    const char* eq = p;
    while (*eq && *eq != '=' && *eq != '\n') eq++;
    const char* eol = strchr(p, '\n');
    // Without a final newline, next points at the terminator, which ends the loop and also bounds
    // the last value below.
    const char* next = eol ? eol + 1 : p + strlen(p);
    if (*eq != '=') {  // a line without '=' names no field
      p = next;
      continue;
    }
    set_n_d_string(name, p, (uint64_t)(eq - p));
    bool output = find_ml_hash_string(c->output_fields, name->buf) != 0;
    uint32_t number = (uint32_t)find_ml_hash_string(c->highlight_fields, name->buf);
    // A field can be in both sets, and then the hit gets its plain value as well as the marked
    // copy. Values of other fields are never copied.
    if (output || number) {
      const char* v = eq + 1;
      set_n_d_string(value, v, (uint64_t)((eol ? eol : next) - v));
      if (output) set_field_json_hit(h, name->buf, value->buf);
      if (number) set_highlight_json_hit(h, name->buf, highlight_value_json_search(marked, c, value->buf, number));
    }
    p = next;
  }
  release_tmp_d_string(pool, name);
  release_tmp_d_string(pool, value);
  release_tmp_d_string(pool, marked);
}
