// The front end of a rule build: the configuration of a li_builder (the
// header at the top of a rule-definition file, or twelve parameters), the
// tokenizer self-test, the comment rule and the keyword dispatch of rule
// lines.
//
// Configuration header: the leading lines up to and including the first line
// that is empty, begins with '#' or begins with white space (that line is
// consumed and ignored). A header line that begins with one of the keys below
// (first match in this order, case-sensitive) is applied with the rest of the
// line as its value, untrimmed; any other header line is skipped:
//   tokenizer: concept: sentence_tokenizer: tagger: uhtagger: PARA:
//   CASE_SEMANTIC: CASE_MAPPING: tags_to_expand: qlp: default_fields:
//   ignore_fields: build-mode: synonym_list:
// A resource file that does not load is not installed and the build goes on
// without it; its loader has reported.
//
// Messages (configuration and self-test) go to the builder's callback, else to
// the callback given, else to the error handler with code 0.
#pragma once
#include <stdint.h>
#include <stdio.h>

#include "rules/rule_build/li_builder.h"

struct d_string;
struct d_strings;
struct tokenizer_o;

// Sends text to the builder's callback, else to callback, else to the error
// handler with code 0.
void send_message_li_builder(li_builder* b, li_builder_callback callback, const char* text);

// Reads and applies the configuration header from the file's current position;
// the file is left at the first rule line. Always 1.
int32_t read_config_li_builder(FILE* file, li_builder* b, li_builder_engine* e);
// Applies a parameter configuration (installing callback first); 1, or 0 for a
// missing builder or a sentence tokenizer or concepts file that does not load
// (the later parameters are then not applied).
// The parameters, each null when not given: tokenizer, sentence tokenizer,
// tagger, universal tagger, case mapping and concepts files, language package
// and its context ("tags to expand") files, paragraph tokenizer configuration,
// default fields, ignored fields, build mode.
int32_t set_config_params_li_builder(li_builder* b, const char* tokenizer, const char* sentence_tokenizer,
                                     const char* tagger, const char* uhtagger, const char* case_mapping,
                                     const char* concepts, const char* language_pkg, const char* language_context,
                                     const char* paragraph, const char* default_fields, const char* ignore_fields,
                                     const char* build_mode, li_builder_callback callback);

// Tokenizes "_per{ab}" (3 tokens expected) and, when the builder has a
// language package or test_everything is set, "book@N" and "book@" (1 each),
// and when its classifier builder has a tagger or test_everything is set,
// ":N :Npl :V3sg :PUNC" (4). Every applicable test runs; each failure sends its
// message. 1 when all passed, 0 otherwise (also for a null tokenizer).
int32_t check_tokenizer_li_builder(tokenizer_o* t, li_builder* b, li_builder_callback callback,
                                   int32_t test_everything);

// Reads the remaining lines of the file as rule lines and registers them in
// the builder; path names the rule file (field definition files go beside
// it). 1.
int32_t read_rules_li_builder(FILE* file, const char* path, li_builder* b, li_builder_engine* e);
// Registers one rule line (comment rule applied first); 1.
int32_t dispatch_rule_line_li_builder(const char* line, const char* path, li_builder* b, li_builder_engine* e);
// The line with its comment removed into out: empty for an empty line or one
// that begins with '#'. Lines of operator rules keep a '#' inside double
// quotes; "\#" gives '#' in every line. 1.
int32_t strip_comment_li_line(d_string* out, const char* line);

// Concept rule header: from *position (the start of the line) finds the name
// after the first ':' (or after an option group "[...]" and the character that
// follows it); on success *position is the body (past "PRIORITY=n:"), *options
// the option group or the name onwards, and name holds the name. 0 (outputs
// untouched) when the line lacks the form.
int32_t parse_concept_header_li_builder(d_string* name, const char** position, const char** options);
// Predicate and sequence header "name(arg,...):" at *position (after the
// keyword): name, argument count and arguments (blanks kept) into the
// outputs, *position the body. 0 (position untouched) when the line lacks the form.
int32_t parse_sequence_header_li_builder(d_string* name, uint32_t* count, d_strings* args, const char** position);
