// Rules-file lines to a rule configuration: each line ("id:name:body") is
// normalized and split, the lines of one category gathered, and one rule text
// per category written as "R%d:%s\n" in category order.
//
// Skipped lines warn "Line %d of %s skipped.\n" (code 1) and categories with no
// positive term warn "Category %s has no rule: skipped.\n" (code 1).
#pragma once
#include <stdint.h>

struct d_string;
struct d_strings;
struct int_array;
struct mcat_name_list;
struct case_mapping;
struct uni_punc_mapping;
struct language_pkg;
struct language_pkg_context;
struct language_pkg_workspace;

// What the gathering pass records per category index.
struct mcat_rules_gather {
  d_strings* names;       // category name per index
  int_array* ids;         // category id per index
  int_array* flags;       // 1 for a threshold category
  int_array* thresholds;  // indexes of the threshold categories, in order
  uint32_t threshold_count;
  uint32_t count;         // categories written
  uint32_t macros_used;   // 1 when a rule text holds a macro reference
  const case_mapping* cases;            // set by the caller, optional: term case folding
  const uni_punc_mapping* punctuation;  // set by the caller, optional: term punctuation mapping
  uint32_t keep_texts;    // set by the caller: fill the two lists below
  d_strings* rule_texts;  // per index: the normalized text of the category's last line
  d_strings* rule_quotes; // per index: the quoted texts of its last accepted line, joined by ","

  // Set by the caller, optional: every line's terms are expanded through this
  // package (its context and workspace alongside) before the line is parsed.
  language_pkg* language;
  language_pkg_context* language_context;
  language_pkg_workspace* language_workspace;
};

// Empty record with its lists; 0 when memory runs out.
int32_t init_mcat_rules_gather(mcat_rules_gather* g);
// Frees the lists of g.
void free_mcat_rules_gather(mcat_rules_gather* g);

// Normalizes one line and writes its rule text (or term list) parts. Returns 1
// when the line is accepted; internal use and tests.
struct mcat_parsed_line {
  uint32_t is_rule, is_not, is_min, is_near, threshold;
  int32_t id;
  d_string* name;
  d_string* text;       // rule text, or the MIN/NEAR count text
  d_strings* terms;     // terms as written, quotes included
  d_string* normalized; // the whole line after normalization
  const case_mapping* cases;            // optional, used in normalization
  const uni_punc_mapping* punctuation;  // optional, used in normalization
};
int32_t init_mcat_parsed_line(mcat_parsed_line* l);
void free_mcat_parsed_line(mcat_parsed_line* l);
// Parses line (NUL-terminated) for the target date; 1 accepted, 0 rejected.
// Labels of rule texts take their ids from list (which grows by new labels);
// without a list they get 100000000.
int32_t parse_rule_line_mcatobj(mcat_parsed_line* out, const char* line, uint32_t date, mcat_name_list* list);

// Reads rules_path line by line and writes the configuration to config_path;
// a skipped line is reported with its number in shown_path (null: rules_path),
// the file the user gave when rules_path is a work copy. 1 on success; 0 after
// "%s: cannot open file\n" or "%s: cannot open file for writing\n" (code 0).
int32_t write_rules_config_mcatobj(const char* rules_path, const char* config_path, uint32_t date,
                                   mcat_name_list* list, mcat_rules_gather* g, const char* shown_path);
