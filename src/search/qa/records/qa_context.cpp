/*
 * Builds and releases the question-answering context and its list of (name, value) pairs. A
 * context is either returned with each member allocated or not at all, since a failed allocation
 * sends the partial one through free_qa_context. The pair list separates the pairs in use from the
 * records allocated, and its getters look only at those in use.
 */
#include "search/qa/records/qa_context.h"

#include "memory/mem/mem.h"
#include "search/qa/normalizer/normalizer.h"
#include "search/qa/records/answers.h"
#include "search/qa/templates/templates.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"

info_pair_list* new_info_pair_list(void) {
  info_pair_list* l = (info_pair_list*)alloc_zeroed_mem(sizeof(info_pair_list));
  if (!l) return nullptr;
  l->pairs = new_ptr_array(10);
  if (!l->pairs) {
    free_mem(l);
    return nullptr;
  }
  return l;
}

void free_info_pair_list(info_pair_list* l) {
  if (!l) return;
  // Runs to highest, not count, because records beyond the pairs in use are kept for reuse. With
  // count 2 and highest 5, stopping at count would leak three.
  for (uint32_t i = 0; i < l->highest; i++) free_qa_text_pair((qa_text_pair*)l->pairs->items[i]);
  free_array(l->pairs);
  free_mem(l);
}

const char* get_name_info_pair(const info_pair_list* l, uint32_t i) {
  if (!l || i >= l->count) return "";
  // The result points into the pair's own buffer, so it lasts only as long as that text is
  // unchanged.
  d_string* s = ((qa_text_pair*)l->pairs->items[i])->first;
  return s->buf ? s->buf : "";
}

const char* get_value_info_pair(const info_pair_list* l, uint32_t i) {
  if (!l || i >= l->count) return "";
  d_string* s = ((qa_text_pair*)l->pairs->items[i])->second;
  return s->buf ? s->buf : "";
}

qa_context* new_qa_context(void) {
  qa_context* c = (qa_context*)alloc_zeroed_mem(sizeof(qa_context));
  if (!c) return nullptr;
  c->answers = new_answer_part();
  c->parser = new_syndic_parser();
  c->normalizer = new_normalizer_workspace();
  c->info_pairs = new_info_pair_list();
  c->texts = new_qa_text_pair();
  c->templates = new_template_workspace();
  if (!c->answers || !c->parser || !c->normalizer || !c->info_pairs || !c->texts || !c->templates) {
    free_qa_context(c, 0);
    return nullptr;
  }
  return c;
}

void free_qa_context(qa_context* c, int32_t owner) {
  if (!c || c->owner != owner) return;
  if (c->refcount >= 2) {
    c->refcount--;
    return;
  }
  // Members get key 0 whatever the context's own owner is.
  free_answer_part(c->answers, 0);
  free_syndic_parser(c->parser);
  free_normalizer_workspace(c->normalizer, 0);
  free_info_pair_list(c->info_pairs);
  free_qa_text_pair(c->texts);
  free_template_workspace(c->templates, 0);
  free_mem(c);
}
