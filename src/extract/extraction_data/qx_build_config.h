// The extraction-data configuration file, line by line: the settings, the
// pattern table (kind, level, priority, source text, root, names of each
// pattern number) and the text table. Lines that name a resource to load are
// handed back to the caller, which loads them on the spot.
//
// A keyword is matched against the start of the line, case-sensitively; its
// value is the rest of the line untrimmed. "#" lines, empty lines and lines
// that start with no keyword are ignored. Numbers are read in decimal
// whatever the host's locale: leading blanks, one sign, digits up to the
// first other byte; no digits reads 0.
#pragma once
#include <stdint.h>

struct d_string;
struct d_string_array;
struct d_strings;
struct hash_string;
struct int_array;

// Pattern numbers at or above this cannot be stored: their lines are ignored.
constexpr uint32_t QX_MAX_PATTERN = 100000000;

// What a line asks the caller to do.
enum qx_config_line : uint32_t {
  QX_LINE_DONE = 0,        // handled (or ignored)
  QX_LINE_FAILED,          // out of memory (reported)
  QX_LINE_TAGGER,
  QX_LINE_LEXSYNTAX,
  QX_LINE_CASE_SEMANTIC,
  QX_LINE_CASE_MAPPING,
  QX_LINE_CHARACTER_MAP,
  QX_LINE_UTF8_TOKENIZER,
  QX_LINE_TOKENIZER,
  QX_LINE_SENT_TOK,
  QX_LINE_MATCHER,         // the current pattern is a MATCHER
  QX_LINE_NORMALIZER,      // the current pattern is a NORMALIZER
};

struct qx_build_config {
  // settings
  uint32_t nb_patterns;
  uint32_t nb_levels;
  uint32_t full_fpat;
  uint32_t anchors;
  uint32_t has_priorities;     // a "PRIORITY=" line was read
  uint32_t has_precompiled;    // "PRECOMPILED_DATA=" was given
  uint32_t kind_lines[8];      // pattern lines per kind code
  int32_t current;             // current pattern, -1 when none
  uint32_t table_size;         // highest pattern number seen + 1
  d_string* paragraph_fpat;
  d_string* case_semantic_path;
  d_string* case_mapping_path;
  d_string* tokenizer_path;
  d_string* sent_tok_path;
  d_string* precompiled_data;
  d_string* precompiled_patterns;
  d_strings* semantic_dictionaries;
  // pattern table, by pattern number
  int_array* kinds;
  int_array* levels;
  int_array* priorities;
  int_array* full_offsets;
  int_array* leaf_offsets;
  int_array* named;            // 1 when a "NAME=" line named the pattern
  d_string_array* texts;
  d_string_array* roots;
  d_string* names;             // name block: each name ended by NUL
  hash_string* text_table;     // "TEXT=" value -> pattern number
};

// Reads a decimal number as the configuration does.
int64_t read_number_qx_config(const char* text);

// A zeroed configuration with its tables; null when no memory.
qx_build_config* new_qx_build_config(void);
// Frees the configuration and every table; nothing for null.
void free_qx_build_config(qx_build_config* c);

// Handles one line (line ends already removed). For a loading line, *value
// points into line at the path.
qx_config_line parse_line_qx_config(qx_build_config* c, const char* line, const char** value);

// Adds the precompiled patterns (when "PRECOMPILED_DATA=" was given): each
// ","-separated name of "PRECOMPILED_PATTERNS=" (blanks after a "," skipped)
// becomes a CLASSIFIER pattern from nb_patterns on. 1, or 0 when no memory.
uint32_t add_precompiled_qx_config(qx_build_config* c);

// Pattern i's kind, level, priority and name offsets (0 beyond the table).
uint32_t kind_qx_config(const qx_build_config* c, uint32_t i);
uint32_t level_qx_config(const qx_build_config* c, uint32_t i);
// Pattern i's source text or root; null when none.
const char* text_qx_config(const qx_build_config* c, uint32_t i);
const char* root_qx_config(const qx_build_config* c, uint32_t i);
