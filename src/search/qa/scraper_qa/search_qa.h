// search_qa: answers a natural-language question through a search scraper.
// Built once from a configuration text into a file, it holds a question fact
// engine, an optional answer fact engine, a concepts object and three tables
// keyed by predicate name (question to query alternatives, question to answer
// label and value type, question to answer template). A question's facts fill
// the query alternatives; each query goes to the scraper; candidate answers
// are recognised in the result abstracts (by answer facts, by an answer
// template instantiated with the question's arguments, or by the answer's
// concept type) and ranked by the number of results that give them.
//
// Configuration text, one key per line, the value being the rest of the line:
// "CONCEPTS:", "LEI_QUESTION:", "LEI_ANSWER:", "QUESTION_TO_ANSWER:",
// "QUESTION_TO_QUERY_STRING:", "QUESTION_TO_FSO_TEMPLATE:" (paths). The two
// predicate tables are "PREDICATE,value" lines (query alternatives separated
// by "|", placeholders "$TYPE"; answer values "label:value type"); the
// template list is "PREDICATE,automaton path;template text" lines.
//
// File: header (1, 2304938), tag 2304938, version (2; 1 for a target date
// before 20050616, without templates), then each optional part as its tag
// and body or 100000000, then (version 2) the template count, automata,
// texts and index.
//
// Release rule (free_search_qa and the other free operations with an owner):
// nothing for null or another owner; below a count of 2 everything goes,
// else the count drops. A search_qa is read-only once built or loaded except
// for its scraper cache, kind and file: callers that share one serialise
// their searches and kind changes. Everything else belongs to one caller.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

struct concepts;
struct concepts_context;
struct concepts_result;
struct concepts_workspace;
struct d_string;
struct lei_context;
struct lei_d;
struct lei_result;
struct lei_work;
struct ptr_array;
struct qa_query_record;
struct scratch_pool;
struct search_scraper;
struct search_scraper_results;
struct static_d_strings;
struct static_hash_string;

constexpr uint32_t SEARCH_QA_TAG = 2304938;
constexpr uint32_t SEARCH_QA_VERSION = 2;

struct search_qa {
  uint32_t owner;
  uint32_t refcount;
  concepts* concept_set;
  lei_d* question;                           // extracts the facts of a question
  lei_d* answer;                             // label mode: facts of abstracts
  static_hash_string* question_to_answer;    // predicate -> "label:value type"
  static_hash_string* question_to_query;     // predicate -> "q1|q2|..."
  uint32_t template_count;
  ptr_array* templates;                      // fsobject by template index
  static_d_strings* template_texts;          // when template_count > 0
  static_hash_string* template_index;        // predicate -> index, when template_count > 0
  search_scraper* scraper;                   // made on first use for the kind
  int32_t scraper_kind;                      // 1 canned file, 2 to 6 network
  d_string* scraper_file;                    // read by kind 1
};
static_assert(sizeof(search_qa) == 104);
static_assert(offsetof(search_qa, concept_set) == 8);
static_assert(offsetof(search_qa, question) == 16);
static_assert(offsetof(search_qa, answer) == 24);
static_assert(offsetof(search_qa, question_to_answer) == 32);
static_assert(offsetof(search_qa, question_to_query) == 40);
static_assert(offsetof(search_qa, template_count) == 48);
static_assert(offsetof(search_qa, templates) == 56);
static_assert(offsetof(search_qa, template_texts) == 64);
static_assert(offsetof(search_qa, template_index) == 72);
static_assert(offsetof(search_qa, scraper) == 80);
static_assert(offsetof(search_qa, scraper_kind) == 88);
static_assert(offsetof(search_qa, scraper_file) == 96);

struct search_qa_answer {
  uint32_t owner;
  uint32_t refcount;
  d_string* query;
  int32_t document_limit;   // 20
  d_string* answer_type;    // "FULLNAME" for the "who " fallback, else empty
  d_string* third;          // never written here
  int32_t label_flag;
  d_string* label;
  d_string* value_type;
  int32_t template_flag;
};
static_assert(sizeof(search_qa_answer) == 72);
static_assert(offsetof(search_qa_answer, query) == 8);
static_assert(offsetof(search_qa_answer, document_limit) == 16);
static_assert(offsetof(search_qa_answer, answer_type) == 24);
static_assert(offsetof(search_qa_answer, third) == 32);
static_assert(offsetof(search_qa_answer, label_flag) == 40);
static_assert(offsetof(search_qa_answer, label) == 48);
static_assert(offsetof(search_qa_answer, value_type) == 56);
static_assert(offsetof(search_qa_answer, template_flag) == 64);

struct search_qa_answers {
  uint32_t owner;
  uint32_t refcount;
  uint32_t count;            // answers in use
  uint32_t allocated;        // answer records made
  ptr_array* answers;        // search_qa_answer
  lei_d* template_engine;    // borrowed from the workspace; set by a template applied
};
static_assert(sizeof(search_qa_answers) == 32);
static_assert(offsetof(search_qa_answers, answers) == 16);
static_assert(offsetof(search_qa_answers, template_engine) == 24);

struct search_qa_settings {
  uint32_t owner;
  uint32_t refcount;
  concepts_context* context;
  int32_t trace;             // non-zero: the analysis records queries and the template listing
};
static_assert(sizeof(search_qa_settings) == 24);
static_assert(offsetof(search_qa_settings, context) == 8);
static_assert(offsetof(search_qa_settings, trace) == 16);

struct search_qa_workspace {
  uint32_t owner;
  uint32_t refcount;
  scratch_pool* scratch;
  concepts_workspace* concepts_work;
  lei_work* question_work;
  lei_work* answer_work;
  lei_result* facts;
  lei_context* fact_settings;
  lei_d* template_engine;    // filled by each template applied
  lei_work* template_work;
  d_string* trace_queries;   // the queries made
  d_string* trace_listing;   // the instantiated template automaton
};
static_assert(sizeof(search_qa_workspace) == 88);
static_assert(offsetof(search_qa_workspace, scratch) == 8);
static_assert(offsetof(search_qa_workspace, facts) == 40);
static_assert(offsetof(search_qa_workspace, template_engine) == 56);
static_assert(offsetof(search_qa_workspace, trace_queries) == 72);
static_assert(offsetof(search_qa_workspace, trace_listing) == 80);

struct search_qa_result {
  search_scraper_results* results;   // the distinct results collected
  concepts_result* concept_matches;
  qa_query_record* answers;          // answers with relevancy and their documents
};
static_assert(sizeof(search_qa_result) == 24);

// ---- the object

// Reads the configuration at config_path, loads its parts and writes the
// object to output_path: 1, or 0 when either file cannot be opened.
int32_t build_search_qa(const char* output_path, const char* config_path);
// Loads the question answerer stored in the file at path (the file build_search_qa
// writes). Returns a new object with owner key 0 (free_search_qa), or null after the
// report "%s: cannot open file\n", "%s: incorrect file type (%u)\n" or that of a damaged
// part (code 0). The file is closed either way.
search_qa* load_search_qa(const char* path);
// Writes the object (tag, version, parts) at the stream's position.
void write_search_qa(FILE* stream, search_qa* qa);
// The object from the stream, at its tag; none after a report.
search_qa* read_search_qa(FILE* stream);
// Nothing for another owner; lowers a count of 2 or more; else frees the question answerer.
void free_search_qa(search_qa* qa, int32_t owner);
// Sets the kind of search scraper the question answerer qa uses for web searches: 1 the
// canned-results file, 2 to 6 the network scrapers. A scraper already made for another
// kind is freed first; the new one is made on first use. Nothing for a null qa.
void set_scraper_kind_search_qa(search_qa* qa, int32_t kind);
// Sets the canned-results file (lines "URL=...", "TTL=...", "ABS=...") that the fake
// scraper, kind 1, reads for every search of qa; a fake scraper already cached reads the
// new file from its next search. Nothing for a null qa or name.
void set_scraper_file_search_qa(search_qa* qa, const char* name);

// ---- per-caller records (null when no memory)

// New per-caller settings of the question answerer (with their own concepts context),
// owner key 0, one reference; free them with free_search_qa_settings. Null when no memory
// (reported by the memory layer).
search_qa_settings* new_search_qa_settings(void);
// Releases the settings and their concepts context: nothing for null or another
// owner; at a count less than 2 they are freed, else the count drops.
void free_search_qa_settings(search_qa_settings* settings, int32_t owner);
// A new per-caller workspace of the question answerer (scratch pool, fact engine work
// and trace texts), owner key 0, reused for every question; free it with
// free_search_qa_workspace. Null when no memory (reported by the memory layer).
search_qa_workspace* new_search_qa_workspace(void);
// Releases the question answerer's workspace under owner: nothing for null or another
// owner; with more holders the count drops; else its scratch pool, concept and fact
// workspaces (released against the question and answer engines of qa, which may be null)
// and trace texts are freed with it. Pass the qa the workspace served.
void free_search_qa_workspace(search_qa_workspace* workspace, search_qa* qa, int32_t owner);
// A new, empty list of answer queries for one question, owner key 0, filled by
// analyze_question_search_qa; free it with free_search_qa_answers. Null when no memory
// (reported by the memory layer).
search_qa_answers* new_search_qa_answers(void);
// Releases the answer list: nothing for null or another owner; at a count less
// than 2 every answer and the list are freed, else the count drops.
void free_search_qa_answers(search_qa_answers* answers, int32_t owner);
// A new, empty question-answering result whose concept matches are made over the concept
// set set (the result holds no reference on it: keep set alive while the result is used),
// filled by search_answers_search_qa; free it with free_search_qa_result. Null when no
// memory.
search_qa_result* new_search_qa_result(concepts* set);
// Frees the question-answering result with its search results, concept matches and
// answers, without an owner check; nothing for null.
void free_search_qa_result(search_qa_result* result);
// Writes the answers of the question-answering result into text (emptied first) in the
// reply form: "NB_ANSWERS <count> <max>", then per answer "ANSWER <i>", "ANS=<text>",
// "REL=<rel>", "NB_DOCS <shown> <held>", the documents ("DOC <j>", "ID=", "DOC_REL=", the
// text, "END_DOC") and "END_ANSWER", one per line. Nothing for a null text or result;
// text is left empty when no memory.
void write_search_qa_result(d_string* text, search_qa_result* result);

// ---- asking

// Fills answers with the queries of question: 1 when an answer is recognised
// (label or template) or the "who " fallback applied, else 0.
int32_t analyze_question_search_qa(search_qa_answers* answers, const char* question, search_qa* qa,
                                   search_qa_settings* settings, search_qa_workspace* workspace);
// Runs the answers' searches and ranks the candidates into result: 0 when
// the answer list is empty or the scraper kind is not 1 to 6 (nothing is
// searched), else 1.
int32_t search_answers_search_qa(search_qa_result* result, search_qa_answers* answers, search_qa* qa,
                                 search_qa_settings* settings, search_qa_workspace* workspace);
