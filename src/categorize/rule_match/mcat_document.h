// The document matcher: one document run against a compiled rule set. The
// document is taken apart into field texts (plain text and HTML are one
// field; XML gives one text per field the rules name), each field is cut into
// paragraphs and sentences, every sentence goes through its field's term
// matcher, each term match becomes occurrence records of the rule terms it
// stands for, and the rule evaluation driver fills the match result.
//
// Everything the matcher works with belongs to the caller's engine; one
// engine serves one thread. Rule sets are only read.
#pragma once
#include <stdint.h>

struct mcat_result;
struct mcat_input;
struct mcatrules;
struct mcatrules_context;
struct mcat_engine;
struct mcat_matcher;
struct mcat_occurrences;
struct case_mapping;
struct uni_punc_mapping;
struct static_hash_string;

// The document entries: clear the result; in XML format parse text into the
// engine's light document (a text that does not parse switches the input to
// plain text, for this and later documents); store the text; record
// positions; empty the result's rule hash; close the requested rules; match;
// sort the result's byte spans keeping one of each. Returns the spans left.
// The plain entry extracts linked concepts with relations, the other without.
uint32_t match_document_mcatrules(mcat_result* result, const char* text, mcatrules* r, mcatrules_context* context,
                                  mcat_engine* engine, static_hash_string* term_weights, case_mapping* cases);
uint32_t match_document_no_relations_mcatrules(mcat_result* result, const char* text, mcatrules* r,
                                               mcatrules_context* context, mcat_engine* engine,
                                               static_hash_string* term_weights, case_mapping* cases);

// Matches the document held in input; returns the matching order the
// evaluation reached. Punctuation and case mappings and term weights may be null.
uint32_t document_matcher(mcat_result* result, mcat_input* input, mcatrules* r, mcatrules_context* context,
                          mcat_engine* engine, case_mapping* cases, int32_t concepts_variant,
                          uni_punc_mapping* punctuation, static_hash_string* term_weights);

// The term matcher of a field index; null beyond the regular fields (plus the
// shared slot of the groups when there are groups).
mcat_matcher* get_field_matcher(const mcatrules* r, uint32_t index);
// Records the field's present (or absent) existence terms: for each rule term
// t of its action set one record (t, 0, 0, 0, 0, field, 1, t, 100000000, 0).
// Returns 1.
uint32_t record_existence(mcat_occurrences* store, uint32_t field, uint32_t present, const mcatrules* r,
                          const mcatrules_context* context, mcat_engine* engine);
// 1 when text is empty or only white space, else 0.
uint32_t is_blank(const char* text);
// Blanks HTML markup in place, every byte offset kept: tags, scripts and the
// "&nbsp;" and "&amp;" entities become spaces; a meta keywords or description
// tag keeps its content text.
void blank_markup(char* text);
// The same; with keep_meta 0 meta tags are blanked like any other tag.
void blank_markup_with_meta(char* text, int32_t keep_meta);
