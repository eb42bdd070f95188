// The QA context: the question-answering state every query execution context
// carries: the answer part, the normalizer's syndic parser and workspace, the
// info pairs of the matched dictionary entry, a text pair and the template
// workspace.
//
// Release rule: another owner's release does nothing; above one reference the
// count drops; the last releases every member.
#pragma once
#include <stddef.h>
#include <stdint.h>

struct answer_part;
struct syndic_parser;
struct normalizer_workspace;
struct qa_text_pair;
struct template_workspace;
struct ptr_array;

// (name, value) pairs of an info text; the pair records are kept for reuse.
struct info_pair_list {
  uint32_t count;
  uint32_t highest;                 // pair records allocated
  ptr_array* pairs;                 // qa_text_pair: first the name, second the value
};

struct qa_context {
  uint32_t refcount;
  int32_t owner;
  answer_part* answers;
  syndic_parser* parser;
  normalizer_workspace* normalizer;
  info_pair_list* info_pairs;
  qa_text_pair* texts;
  template_workspace* templates;
};
static_assert(sizeof(qa_context) == 56);
static_assert(offsetof(qa_context, parser) == 16);
static_assert(offsetof(qa_context, templates) == 48);

info_pair_list* new_info_pair_list(void);
void free_info_pair_list(info_pair_list* l);
// Name and value of pair i; "" beyond the count.
const char* get_name_info_pair(const info_pair_list* l, uint32_t i);
const char* get_value_info_pair(const info_pair_list* l, uint32_t i);

// New context with every member; null when no memory.
qa_context* new_qa_context(void);
void free_qa_context(qa_context* c, int32_t owner);
