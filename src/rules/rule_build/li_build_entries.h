// The build entries: a rule set (li) or a stored rule collection (eli) from a
// rule-definition file, configured by the file's header or by twelve
// parameters, optionally importing stored collections first; and the external
// classifier of a rule set.
//
// The twelve parameters, in order, each null when not given: tokenizer,
// sentence tokenizer, tagger, universal tagger, case mapping, concepts,
// language package and language package context ("tags to expand") files,
// paragraph tokenizer configuration, default fields, ignored fields, build mode.
//
// Each entry builds with a builder and engine of its own and releases them
// before it returns; the caller owns the result (free_li / free_eli). Messages
// go to the callback when one is given, else to the error handler with code 0.
#pragma once
#include <stdint.h>

#include "rules/rule_build/li_builder.h"

struct eli;
struct li;

// Builds a rule set from the rule-definition file at path, configured by the file's
// own header, then its rules; build messages go to the error handler (code 0). The
// caller frees the result with free_li. Null after "Unable to open %s" (code 0) for a
// file that does not open, or when the assembly fails.
li* build_simple_from_lirdl_li(const char* path);
// Builds a rule set from the rule-definition file at path, configured by the file's
// own header, then its rules; build messages go to callback when it is not null, else
// to the error handler (code 0). The caller frees the result with free_li. Null after
// "Unable to open %s" (code 0, always to the error handler) for a file that does not
// open, or when the assembly fails.
li* build_from_lirdl_li(const char* path, li_builder_callback callback);

// From the parameters and every line of the file as a rule line. Null after
// "Unable to open file <path>" (at most 199 characters, to the callback or
// the handler), when a sentence tokenizer or concepts file does not load, or
// when the assembly fails.
li* build_from_config_li_params(const char* path, const char* tokenizer, const char* sentence_tokenizer,
                                const char* tagger, const char* uhtagger, const char* case_mapping,
                                const char* concepts, const char* language_pkg, const char* language_context,
                                const char* paragraph, const char* default_fields, const char* ignore_fields,
                                const char* build_mode, li_builder_callback callback);

// The collections at paths[0..count) imported first (the first restored, the
// others merged), then the parameters and the file's rules. Null after
// "Unable to open %s" for the rule file, for a count without paths, or when a
// collection cannot be read.
li* build_from_config_li_params_and_elis(const char* path, const char* tokenizer, const char* sentence_tokenizer,
                                         const char* tagger, const char* uhtagger, const char* case_mapping,
                                         const char* concepts, const char* language_pkg,
                                         const char* language_context, const char* paragraph,
                                         const char* default_fields, const char* ignore_fields,
                                         const char* build_mode, uint32_t count, const char* const* paths,
                                         li_builder_callback callback);

// The collections imported, then the header and rules of the rule file when a
// path is given and the file opens (a file that does not open is skipped).
// With no collection and no rule file: a rule set built from nothing. Null
// for a count without paths or a collection that cannot be read.
li* build_from_lirdl_li_and_elis(uint32_t count, const char* const* paths, const char* path,
                                 li_builder_callback callback);

// A collection from the collections and the rule file (header and rules);
// null with no collection and no rule file, after "Unable to open %s" for a
// rule file that does not open, for a count without paths or a collection
// that cannot be read.
eli* build_from_lirdl_eli_and_elis(uint32_t count, const char* const* paths, const char* path,
                                   li_builder_callback callback);
// Builds a stored rule collection: the collections at paths[0..count) imported first
// (the first restored, the others merged), then, when path is given, the twelve
// parameters (tokenizer to build_mode, each null when not given) and every line of
// the rule file at path read as a rule line. Messages go to callback when it is not
// null, else to the error handler (code 0). The caller frees the result with
// free_eli. Null with no collection and no rule file, after "Unable to open %s" for a
// rule file that does not open, for a count without paths, or when a collection
// cannot be read.
eli* build_from_config_eli_params_and_elis(uint32_t count, const char* const* paths, const char* path,
                                           const char* tokenizer, const char* sentence_tokenizer,
                                           const char* tagger, const char* uhtagger, const char* case_mapping,
                                           const char* concepts, const char* language_pkg,
                                           const char* language_context, const char* paragraph,
                                           const char* default_fields, const char* ignore_fields,
                                           const char* build_mode, li_builder_callback callback);

// Builds the CLASSIFIER:, REGEX: and CASE_INSENSITIVE_MATCH: lines of the file
// ('#' lines skipped, other lines ignored) into the rule set's external
// classifier, replacing the one it had; 1, or 0 after "Unable to open %s"
// (code 0) with the rule set unchanged.
int32_t add_external_li_classifier_li(li* rules, const char* path);
