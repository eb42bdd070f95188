// The extraction-data configuration reader.
#include "extract/extraction_data/qx_build_config.h"

#include <string.h>

#include "containers/hash/hash_string.h"
#include "memory/mem/mem.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "base/error/error.h"
#include "extract/extraction_data/qx_data.h"

namespace {

// Starts with prefix: the rest of the line, else null.
const char* after(const char* line, const char* prefix) {
  size_t n = strlen(prefix);
  return strncmp(line, prefix, n) == 0 ? line + n : nullptr;
}

// Tries the long spelling of a keyword, then the short one; null when the line starts with
// neither.
const char* after2(const char* line, const char* longer, const char* shorter) {
  const char* v = after(line, longer);
  return v ? v : after(line, shorter);
}

uint32_t kind_of_name(const char* name) {
  static const struct {
    const char* name;
    uint32_t kind;
  } kinds[] = {
      {"MATCHER", QX_KIND_MATCHER},       {"MC", QX_KIND_MATCHER},          {"GRAMMAR", QX_KIND_GRAMMAR},
      {"GR", QX_KIND_GRAMMAR},            {"CLASSIFIER", QX_KIND_CLASSIFIER}, {"CL", QX_KIND_CLASSIFIER},
      {"NORMALIZER", QX_KIND_NORMALIZER}, {"REGEX", QX_KIND_REGEX},         {"REG", QX_KIND_REGEX},
      {"ICLASSIFIER", QX_KIND_ICLASSIFIER}, {"ICL", QX_KIND_ICLASSIFIER},   {"IREGEX", QX_KIND_IREGEX},
  };
  // The whole rest of the line must equal a name, so "GRAMMAR" followed by a blank gives
  // QX_KIND_NONE.
  for (const auto& k : kinds)
    if (strcmp(name, k.name) == 0) return k.kind;
  return QX_KIND_NONE;
}

uint32_t set_text(d_string** holder, const char* value) {
  // The string is made on first use and overwritten afterwards, so the last line with a given
  // keyword wins.
  if (!*holder) *holder = new_d_string(strlen(value) + 1);
  if (!*holder) return 0;
  set_d_string(*holder, value);
  return 1;
}

// Grows the pattern table to hold pattern i.
uint32_t reach(qx_build_config* c, uint32_t i) {
  if (i < c->table_size) return 1;
  int_array* arrays[] = {c->kinds, c->levels, c->priorities, c->full_offsets, c->leaf_offsets, c->named};
  for (int_array* a : arrays)
    if (!ensure_size_int_array(a, i + 1)) return 0;
  // Raised only once every array has grown, so after a failure the old size still describes them
  // all.
  c->table_size = i + 1;
  return 1;
}

uint32_t set_entry(int_array* a, uint32_t i, uint32_t v) { return set_int_array(a, i, (int32_t)v) != nullptr; }

// Appends name to the name block and sets pattern i's offsets.
uint32_t add_name(qx_build_config* c, uint32_t i, const char* name, size_t n) {
  // Offsets are kept instead of pointers, as the block may move when it grows. A second name for a
  // pattern is appended too, and the offsets move on to it.
  uint64_t start = c->names->len;
  // The block holds NULs already: append by length, never at the text's end.
  append_bytes_d_string(c->names, name, n);
  append_bytes_d_string(c->names, "", 1);
  // The appended length is how a failed append is noticed.
  if (c->names->len != start + n + 1) return 0;
  uint64_t leaf = start;
  for (size_t k = 0; k < n; k++)
    if (name[k] == '/') leaf = start + k + 1;
  return set_entry(c->full_offsets, i, (uint32_t)start) && set_entry(c->leaf_offsets, i, (uint32_t)leaf) &&
         set_entry(c->named, i, 1);
}

qx_config_line failed(void) { return QX_LINE_FAILED; }

// "PATTERN_<n>=<kind>": opens pattern n, or closes the current one.
qx_config_line pattern_line(qx_build_config* c, const char* rest) {
  // Closed before anything can go wrong, so the lines after a rejected pattern line are dropped
  // and not credited to the previous pattern.
  c->current = -1;
  const char* eq = strchr(rest, '=');
  if (!eq) return QX_LINE_DONE;
  // Reading stops at the "=", so "12=GR" gives 12; with no digits at all it gives 0.
  int64_t n = read_number_qx_config(rest);
  // Checked in 64 bits, before the narrowing below could turn a negative or huge number into a
  // valid index.
  if (n < 0 || n >= QX_MAX_PATTERN) {
    REPORT_ERROR(ERR_WARNING, "Pattern number %lld cannot be stored: its lines are ignored.", (long long)n);
    return QX_LINE_DONE;
  }
  uint32_t i = (uint32_t)n;
  uint32_t kind = kind_of_name(eq + 1);
  if (!reach(c, i) || !set_entry(c->kinds, i, kind)) return failed();
  // Counts lines, not patterns: a pattern opened twice is counted twice.
  c->kind_lines[kind]++;
  c->current = (int32_t)i;
  return QX_LINE_DONE;
}

}  // namespace

int64_t read_number_qx_config(const char* text) {
  const char* p = text;
  while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\v' || *p == '\f' || *p == '\r') p++;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  int64_t v = 0;
  // Saturates well past every count the build can hold, so no input overflows.
  for (; *p >= '0' && *p <= '9'; p++)
    if (v < ((int64_t)1 << 40)) v = v * 10 + (*p - '0');
  return negative ? -v : v;
}

qx_build_config* new_qx_build_config(void) {
  qx_build_config* c = (qx_build_config*)alloc_zeroed_mem(sizeof(qx_build_config));
  if (!c) return nullptr;
  // Zeroed memory would mean that pattern 0 is open.
  c->current = -1;
  c->kinds = new_int_array(16);
  c->levels = new_int_array(16);
  c->priorities = new_int_array(16);
  c->full_offsets = new_int_array(16);
  c->leaf_offsets = new_int_array(16);
  c->named = new_int_array(16);
  c->texts = new_d_string_array(16);
  c->roots = new_d_string_array(16);
  c->names = new_d_string(64);
  c->semantic_dictionaries = new_d_strings(4);
  c->text_table = new_hash_string(32, 0);
  // All tables are tried first and checked together; those that failed are null, which the zeroed
  // structure and free_qx_build_config allow for.
  if (!c->kinds || !c->levels || !c->priorities || !c->full_offsets || !c->leaf_offsets || !c->named ||
      !c->texts || !c->roots || !c->names || !c->semantic_dictionaries || !c->text_table) {
    free_qx_build_config(c);
    return nullptr;
  }
  return c;
}

void free_qx_build_config(qx_build_config* c) {
  if (!c) return;
  int_array* arrays[] = {c->kinds, c->levels, c->priorities, c->full_offsets, c->leaf_offsets, c->named};
  for (int_array* a : arrays)
    if (a) free_array(a);
  free_d_string_array(c->texts, 0);
  free_d_string_array(c->roots, 0);
  d_string* strings[] = {c->names,          c->paragraph_fpat, c->case_semantic_path, c->case_mapping_path,
                         c->tokenizer_path, c->sent_tok_path,  c->precompiled_data,   c->precompiled_patterns};
  for (d_string* s : strings) free_d_string(s);
  free_d_strings(c->semantic_dictionaries, 0);
  if (c->text_table) free_hash_string(c->text_table);
  free_mem(c);
}

// Tests the keywords in order and returns at the first that fits. Settings and pattern lines are
// stored in c; lines naming a resource return their own code with *value set, and the caller has
// to load it.
qx_config_line parse_line_qx_config(qx_build_config* c, const char* line, const char** value) {
  const char* v;
  *value = nullptr;
  if (line[0] == '#') return QX_LINE_DONE;
  if ((v = after(line, "PARAGRAPH_FPAT="))) return set_text(&c->paragraph_fpat, v) ? QX_LINE_DONE : failed();
  // There is no "=" in this keyword, so whatever follows it on the line is ignored.
  if (after(line, "INDIVIDUAL_ANCHORS")) {
    c->anchors = 1;
    return QX_LINE_DONE;
  }
  const struct {
    const char* keyword;
    qx_config_line kind;
  } loads[] = {
      {"TAGGER=", QX_LINE_TAGGER},           {"LEXSYNTAX=", QX_LINE_LEXSYNTAX},
      {"CASE_SEMANTIC=", QX_LINE_CASE_SEMANTIC}, {"CASE_MAPPING=", QX_LINE_CASE_MAPPING},
      {"CHARACTER_MAP=", QX_LINE_CHARACTER_MAP}, {"UTF8_TOKENIZER=", QX_LINE_UTF8_TOKENIZER},
      {"TOKENIZER=", QX_LINE_TOKENIZER},     {"SENT_TOK=", QX_LINE_SENT_TOK},
  };
  for (const auto& l : loads) {
    // Matching is anchored at the start of the line, so "TOKENIZER=" cannot catch a
    // "UTF8_TOKENIZER=" line.
    if (!(v = after(line, l.keyword))) continue;
    // The categorizer build takes these by path.
    d_string** path = l.kind == QX_LINE_CASE_SEMANTIC ? &c->case_semantic_path
                      : l.kind == QX_LINE_CASE_MAPPING ? &c->case_mapping_path
                      : l.kind == QX_LINE_TOKENIZER    ? &c->tokenizer_path
                      : l.kind == QX_LINE_SENT_TOK     ? &c->sent_tok_path
                                                       : nullptr;
    // These four paths are copied into c as well as handed back, because *value only points into
    // the caller's line.
    if (path && !set_text(path, v)) return failed();
    *value = v;
    return l.kind;
  }
  if ((v = after2(line, "NB_PATTERNS=", "NBP="))) {
    c->nb_patterns = (uint32_t)read_number_qx_config(v);
    return QX_LINE_DONE;
  }
  if ((v = after2(line, "NB_LEVELS=", "NBL="))) {
    c->nb_levels = (uint32_t)read_number_qx_config(v);
    return QX_LINE_DONE;
  }
  // The announced count is not used: each dictionary line simply appends to the list.
  if (after2(line, "NB_SEMANTIC_DICTIONARIES=", "NSD=")) return QX_LINE_DONE;
  // QX_MAX_PATTERN is the result that append_d_strings is taken to fail with.
  if ((v = after2(line, "SEMANTIC_DICTIONARY=", "SD=")))
    return append_d_strings(c->semantic_dictionaries, v) != QX_MAX_PATTERN ? QX_LINE_DONE : failed();
  if ((v = after2(line, "PATTERN_", "P_"))) return pattern_line(c, v);
  if ((v = after(line, "PRECOMPILED_DATA="))) {
    c->has_precompiled = 1;
    return set_text(&c->precompiled_data, v) ? QX_LINE_DONE : failed();
  }
  if ((v = after(line, "PRECOMPILED_PATTERNS=")))
    return set_text(&c->precompiled_patterns, v) ? QX_LINE_DONE : failed();
  if ((v = after(line, "FULL_FPAT="))) {
    c->full_fpat = (uint32_t)read_number_qx_config(v);
    return QX_LINE_DONE;
  }
  // The rest belong to the current pattern.
  const int32_t cur = c->current;
  // With no open pattern the kind is QX_KIND_NONE, so the branches below that test kind also rule
  // out a negative cur before it is cast to an index.
  const uint32_t kind = cur >= 0 ? kind_qx_config(c, (uint32_t)cur) : QX_KIND_NONE;
  if ((v = after(line, "LEVEL="))) {
    if (cur >= 0 && !set_entry(c->levels, (uint32_t)cur, (uint32_t)read_number_qx_config(v))) return failed();
    return QX_LINE_DONE;
  }
  if ((v = after2(line, "PRIORITY=", "PR="))) {
    if (cur < 0) return QX_LINE_DONE;
    // Set only for an open pattern; a stray priority line leaves the flag alone.
    c->has_priorities = 1;
    return set_entry(c->priorities, (uint32_t)cur, (uint32_t)read_number_qx_config(v)) ? QX_LINE_DONE : failed();
  }
  if ((v = after2(line, "MATCHER=", "MC="))) {
    // A value line that does not suit the kind of the open pattern is ignored, not reported as a
    // failure.
    if (kind != QX_KIND_MATCHER) return QX_LINE_DONE;
    *value = v;
    return QX_LINE_MATCHER;
  }
  if ((v = after(line, "NORMALIZER="))) {
    if (kind != QX_KIND_NORMALIZER) return QX_LINE_DONE;
    *value = v;
    return QX_LINE_NORMALIZER;
  }
  if ((v = after2(line, "TEXT=", "TT="))) {
    if (kind != QX_KIND_GRAMMAR && kind != QX_KIND_CLASSIFIER && kind != QX_KIND_REGEX &&
        kind != QX_KIND_ICLASSIFIER && kind != QX_KIND_IREGEX)
      return QX_LINE_DONE;
    if (!set_d_string_array(c->texts, (uint32_t)cur, v)) return failed();
    // Grammar texts stay out of the text table, which leads from a source file back to its
    // pattern.
    if (kind != QX_KIND_GRAMMAR && *v) {
      set_hash_string(c->text_table, v, (uint32_t)cur);
      // Reading the entry back is the check that it was stored. A path given to two patterns ends
      // up with the later number.
      if (find_hash_string(v, c->text_table) != (uint32_t)cur) return failed();
    }
    return QX_LINE_DONE;
  }
  if ((v = after(line, "NAME="))) {
    if (cur < 0) return QX_LINE_DONE;
    return add_name(c, (uint32_t)cur, v, strlen(v)) ? QX_LINE_DONE : failed();
  }
  if ((v = after(line, "ROOT="))) {
    if (cur < 0) return QX_LINE_DONE;
    return set_d_string_array(c->roots, (uint32_t)cur, v) ? QX_LINE_DONE : failed();
  }
  // "NO_ANALYSIS" and every other line: nothing to do.
  return QX_LINE_DONE;
}

uint32_t add_precompiled_qx_config(qx_build_config* c) {
  if (!c->has_precompiled) return 1;
  const char* p = c->precompiled_patterns ? c->precompiled_patterns->buf : "";
  // Numbering starts at nb_patterns, so this must run after the last configuration line. With
  // nb_patterns 3 and the list "a/x, b", pattern 3 is "a/x" with leaf "x", pattern 4 is "b", and
  // nb_patterns becomes 5.
  uint32_t i = c->nb_patterns;
  for (;;) {
    const char* comma = strchr(p, ',');
    size_t n = comma ? (size_t)(comma - p) : strlen(p);
    // At the limit the remaining names are dropped with a warning, and those already added still
    // count.
    if (i >= QX_MAX_PATTERN) {
      REPORT_ERROR(ERR_WARNING, "Pattern number %u cannot be stored: its lines are ignored.", i);
      break;
    }
    // kind_lines is not raised for these classifiers; it covers only pattern lines that were read.
    if (!reach(c, i) || !set_entry(c->kinds, i, QX_KIND_CLASSIFIER) || !add_name(c, i, p, n)) return 0;
    i++;
    // The end is tested after a name is added, so an empty list, or a "," at the end, still adds
    // one pattern with an empty name.
    if (!comma) break;
    p = comma + 1;
    while (*p == ' ') p++;
  }
  // Stored only here, so a call that returns 0 leaves the old count in place.
  c->nb_patterns = i;
  return 1;
}

uint32_t kind_qx_config(const qx_build_config* c, uint32_t i) { return (uint32_t)get_int_array(c->kinds, i); }
uint32_t level_qx_config(const qx_build_config* c, uint32_t i) { return (uint32_t)get_int_array(c->levels, i); }

const char* text_qx_config(const qx_build_config* c, uint32_t i) { return get_d_string_array(c->texts, i); }
const char* root_qx_config(const qx_build_config* c, uint32_t i) { return get_d_string_array(c->roots, i); }
