// A categorizer built from a rules file: the rule configuration written from
// the file's lines, compiled, and the categorizer assembled around the rule
// set with its names, weights, thresholds, metadata and marker words.
//
// Work files (the copy of the rules file the build reads, the configuration,
// the configuration with macro names resolved, the compiler's and the
// thesaurus matcher's own) live in a private directory made beside the rules
// file P for the one build and removed before it returns, so concurrent builds
// from one file do not meet. Rules that did not compile are logged in
// P".parse_error_log"; a build without any removes that file.
#pragma once
#include <stdint.h>

struct clmatcher;
struct concepts;
struct d_strings;
struct li;
struct mcat_name_list;
struct mcatobj;

// A new categorizer (count 0) or null: after "%s: cannot open file\n" (the
// rules file) or "%s: cannot open file for writing\n" (code 0), or when the rule set does not
// compile (the compiler reports).
mcatobj* build_from_rules_mcatobj(const char* rules_path, const char* tokenizer_path, const char* sentence_path,
                                  const char* cases_path, const char* concepts_path, const char* li_path,
                                  const char* paragraph_path, const char* paragraph_markers,
                                  const char* group_names, const char* marker_tags, int32_t qualified_default,
                                  int32_t default_mode, int32_t pattern_flag, const char* language_path,
                                  const char* language_context_path, const char* thesaurus_path,
                                  const char* query_path, int32_t keep_rule_texts, const char* case_mapping_path,
                                  mcat_name_list* names, concepts* concepts_object, li* li_object,
                                  const char* wildcard_marker, int32_t link_flag, const char* punctuation_path,
                                  d_strings* metadata_paths, d_strings* metadata_fields, int32_t metadata_count,
                                  const char* wcat_path, clmatcher* replacement, const char* macro_names_path);
// A new categorizer (count 0) built from a rules file, with 29 arguments by
// position (build-inputs.md lists them: rules file, tokenizer, ..., macro-name
// file); release it with free_mcatobj. Null after "%s: cannot open file\n"
// (the rules file) or "%s: cannot open file for writing\n" (code 0), or when
// the rule set does not compile (the compiler reports).
mcatobj* build_simple_from_rules_mcatobj(const char* rules_path, const char* tokenizer_path,
                                         const char* sentence_path, const char* cases_path,
                                         const char* concepts_path, const char* paragraph_path,
                                         const char* paragraph_markers, const char* group_names,
                                         const char* marker_tags, int32_t qualified_default, int32_t default_mode,
                                         int32_t pattern_flag, const char* language_path,
                                         const char* language_context_path, const char* thesaurus_path,
                                         const char* query_path, int32_t keep_rule_texts,
                                         const char* case_mapping_path, mcat_name_list* names,
                                         concepts* concepts_object, const char* wildcard_marker, int32_t link_flag,
                                         const char* punctuation_path, d_strings* metadata_paths,
                                         d_strings* metadata_fields, int32_t metadata_count, const char* wcat_path,
                                         clmatcher* replacement, const char* macro_names_path);
