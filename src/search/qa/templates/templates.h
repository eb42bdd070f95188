// Template answers: a question's first fact selects a query string, a query
// constraint and an answer template automaton; the filled query string
// becomes the question's term list and the instantiated automaton its "FSO["
// transformation text. The direct mode reads the question text itself as a
// query string.
//
// Query string: "&" moves to the next position; "(" a "|" b ... ")" stores
// alternatives at the current position as written (the position does not
// move); any other text up to the next "&" is tokenized by the question
// engine's tokenizer, one position per token (concept names "A".."Z" get a
// final "_", other tokens are lower-cased, an empty one is "_").
#pragma once
#include <stddef.h>
#include <stdint.h>

struct d_string;
struct scratch_pool;
struct match_offsets;
struct lei_d;
struct lei_result;
struct lei_work;
struct lei_context;
struct fsobject;
struct token_list;
struct qqd;
struct question_record;
struct term_list_record;

// Two texts.
struct qa_text_pair {
  d_string* first;
  d_string* second;
};
static_assert(sizeof(qa_text_pair) == 16);

struct template_workspace {
  int32_t owner;
  uint32_t refcount;
  scratch_pool* scratch;
  match_offsets* offsets;
  lei_d* engine;              // the engine the fact work last ran with (a reference held), or null
  lei_result* facts;
  lei_work* work;
  lei_context* settings;      // whole-text mode
  fsobject* automaton;        // the instantiated template, reused
  int32_t trace_flag;         // non-zero: fill the trace
  uint32_t pad68;
  qa_text_pair* trace;        // query string, blank line and term list dump; the FSO text
  // Work texts and tokens reused from question to question.
  d_string* texts[5];
  token_list* tokens;
};
static_assert(sizeof(template_workspace) == 128);
static_assert(offsetof(template_workspace, scratch) == 8);
static_assert(offsetof(template_workspace, automaton) == 56);
static_assert(offsetof(template_workspace, trace_flag) == 64);
static_assert(offsetof(template_workspace, trace) == 72);

qa_text_pair* new_qa_text_pair(void);
void free_qa_text_pair(qa_text_pair* p);

// New workspace; null when no memory.
template_workspace* new_template_workspace(void);
// Another owner's release does nothing; above one reference the count drops;
// the last releases every member.
void free_template_workspace(template_workspace* w, int32_t owner);
// Empties both trace texts of the template workspace w (the query string with its term
// list dump, and the automaton text), which it fills while its trace flag is set. Nothing
// for a null w or a workspace without a trace.
void reset_template_trace(template_workspace* w);

// Fills the question's term list, constraint text and "FSO[" primary text
// from its first fact and sets its kind to 2. A question without facts or
// whose predicate has no query template changes nothing; one without answer
// template warns "No template associated to that predicate %s" (code 1) and
// keeps its kind with its term list filled. Returns 0.
int32_t answer_with_template(question_record* q, qqd* d, template_workspace* w);
// Empties the question's term list and reads text into it as a query string.
// 1; 0 (nothing filled) without a qqd, whose engine's tokenizer it needs.
int32_t read_query_string(question_record* q, const char* text, qqd* d, template_workspace* w);
// Appends the "FSO[" text of f: "NB_STATES=%d;", per state
// "(STATE=%d,TYPE=%d):" and its transitions "-\"label\":%d:%d->%d;", then "]".
void write_fso_text_template(d_string* out, fsobject* f);
