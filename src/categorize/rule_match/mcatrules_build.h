// mcatrules_build: a rules configuration (one rule per non-empty line) compiled into a rule set.
//
// Files, named after the configuration path P, stay on disk: P".parse_error_log"
// (one entry per rule that did not compile), P".tc.a%d.tmp" (the term file of
// each field id) and P".allcpts.m1.tmp" (the reference lines of the term matcher
// builds), besides the work files of those builds.
#pragma once
#include <stdint.h>

#include "categorize/rule_match/mcatrules.h"

struct d_strings;
struct concepts;
struct li;
struct clmatcher;

// The placeholder expression that takes the place of a rule that does not compile.
constexpr const char* MCAT_PLACEHOLDER_RULE =
    "(AND,_qwertyuiopasd:\"fghjklzxcvbnm\",(NOT,_qwertyuiopasd:\"fghjklzxcvbnm\"))";

// A new rule set (count 0) of the configuration, or null: after "Unable to open
// %s." / "Unknown file type in %s." (code 0) for the tokenizer file, "%s:
// cannot open file" (code 0) for the configuration, "%s: cannot open file for
// writing" (code 0) for a term file, a macro cycle, or when check_only is set
// ("Rule Parsed.", code 4). Rules that fail are logged and replaced by the
// placeholder; the warning "%d rule(s) not parsed. please check %s file."
// counts them. The replacement class-list matcher,
// when given, is held with one more reference.
mcatrules* build_from_config_mcatrules(const char* config, const char* tokenizer_path, const char* cases_path,
                                       int32_t check_only, const char* group_names, const char* marker_tags,
                                       int32_t qualified_default, int32_t default_mode, const char* concepts_path,
                                       const char* li_path, const char* unused_path, int32_t pattern_flag,
                                       concepts* concepts_object, li* li_object, const char* wildcard_marker,
                                       int32_t link_flag, d_strings* rule_names, clmatcher* replacement);
// A new rule set (count 0; release it with free_mcatrules) of the rule
// configuration file config, without any ruxo rule file or object, or null:
// after "Unable to open %s." / "Unknown file type in %s." (code 0) for the
// tokenizer file, "%s: cannot open file" (code 0) for the configuration, "%s:
// cannot open file for writing" (code 0) for a term file, a macro cycle, or
// when check_only is set ("Rule Parsed.", code 4). Rules that fail are logged
// and replaced by the placeholder, with the warning "%d rule(s) not parsed.
// please check %s file.".
mcatrules* build_simple_from_config_mcatrules(const char* config, const char* tokenizer_path, const char* cases_path,
                                              int32_t check_only, const char* group_names, const char* marker_tags,
                                              int32_t qualified_default, int32_t default_mode,
                                              const char* concepts_path, const char* unused_path,
                                              int32_t pattern_flag, concepts* concepts_object,
                                              const char* wildcard_marker, int32_t link_flag, d_strings* rule_names,
                                              clmatcher* replacement);
// As build_from_config_mcatrules; the warning that counts the rules not parsed
// names shown_log (null: the log's own path), where the caller moves the log.
mcatrules* build_shown_log_from_config_mcatrules(const char* config, const char* tokenizer_path,
                                                 const char* cases_path, int32_t check_only, const char* group_names,
                                                 const char* marker_tags, int32_t qualified_default,
                                                 int32_t default_mode, const char* concepts_path, const char* li_path,
                                                 int32_t pattern_flag, concepts* concepts_object, li* li_object,
                                                 const char* wildcard_marker, int32_t link_flag,
                                                 d_strings* rule_names, clmatcher* replacement,
                                                 const char* shown_log);
