// Case semantics: the text form, the stored form, case classes and rules.
#include "tokenizers/case/case_semantic.h"

#include <string.h>

#include "memory/mem/mem.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/error/error.h"
#include "base/load/load.h"
#include "base/runtime/wrappers.h"
#include "base/stream/stream.h"
#include "tokenizers/case/accentuated_char.h"

namespace {

// Version written before this date.
constexpr int32_t LETTERS_FLAG_DATE = 20040831;
constexpr uint32_t STARTS_BYTES = CASE_CLASSES * 4;
// Longest tag a stored form may carry ("PN" and "inc" are what the text form makes).
constexpr uint32_t MAX_TAG_BYTES = 1u << 20;

case_semantic* new_case_semantic() {
  case_semantic* cs = (case_semantic*)alloc_zeroed_mem(sizeof(case_semantic));
  if (!cs) return nullptr;
  cs->any_starts = (uint32_t*)alloc_zeroed_mem(STARTS_BYTES);
  cs->first_starts = (uint32_t*)alloc_zeroed_mem(STARTS_BYTES);
  cs->tags = (char**)alloc_zeroed_mem(CASE_CLASSES * sizeof(char*));
  cs->tag_values = (uint32_t*)alloc_mem(STARTS_BYTES);
  if (!cs->any_starts || !cs->first_starts || !cs->tags || !cs->tag_values) {
    free_case_semantic(cs, 0);
    return nullptr;
  }
  for (uint32_t c = 0; c < CASE_CLASSES; c++) cs->tag_values[c] = QB_LIST_END;
  return cs;
}

// ---- text form

inline bool starts_with(const char* s, const char* prefix) { return strncmp(s, prefix, strlen(prefix)) == 0; }

inline const char* skip_blanks(const char* p) {
  while (*p == ' ' || *p == '\t') p++;
  return p;
}

// The class keyword at p (START_UPPER before UPPER); advances past it. 100000000 when none.
uint32_t class_keyword(const char** p) {
  static const struct {
    const char* word;
    uint32_t code;
  } words[] = {{"START_UPPER", CASE_START_UPPER}, {"UPPER", CASE_UPPER}, {"LOWER", CASE_LOWER}, {"DIGIT", CASE_DIGIT}};
  for (const auto& w : words)
    if (starts_with(*p, w.word)) {
      *p += strlen(w.word);
      return w.code;
    }
  return QB_ABSENT;
}

// The code of a list element at p, or 100000000 for anything else.
uint32_t element_code(const char* p) {
  if (starts_with(p, "START_UPPER")) return CASE_START_UPPER;
  if (starts_with(p, "UPPER")) return CASE_UPPER;
  if (starts_with(p, "LOWER")) return CASE_LOWER;
  if (starts_with(p, "PN")) return CASE_PROPER_NOUN;
  return QB_ABSENT;
}

// Rules gathered from the text: per word kind (0 any word, 1 first word) and
// class, the codes of its latest line (null while a class has none) and their number.
struct rule_lines {
  int_array* rules[2][CASE_CLASSES];
  uint32_t counts[2][CASE_CLASSES];
  uint32_t previous_class;
};

// Parses one rule line into r and the tags; false when no memory.
bool parse_rule_line(const char* p, rule_lines* r, case_semantic* cs) {
  uint32_t kind = 0;
  if (starts_with(p, "FIRST_WORD")) {
    kind = 1;
    p += strlen("FIRST_WORD");
  } else if (starts_with(p, "ANY_WORD")) {
    p += strlen("ANY_WORD");
  }
  p = skip_blanks(p);
  uint32_t c = class_keyword(&p);
  if (c == QB_ABSENT) {
    c = r->previous_class;
  } else {
    r->previous_class = c;
    if (*p) p++;  // the separating byte
  }
  int_array*& codes = r->rules[kind][c];
  if (!codes && !(codes = new_int_array(16))) return false;
  uint32_t& n = r->counts[kind][c];
  n = 0;
  const char* after_lists = p;
  while (*p == '[') {
    p++;
    while (*p && *p != ']') {
      uint32_t code = element_code(skip_blanks(p));
      if (code != QB_ABSENT && !set_int_array(codes, n++, (int32_t)code)) return false;
      while (*p && *p != ',' && *p != ']') p++;
      if (*p == ',') p++;
    }
    if (!set_int_array(codes, n++, CASE_LIST_END)) return false;
    if (*p == ']') p++;
    after_lists = p;
    // Another list may follow before ";" or the end of the line.
    while (*p && *p != '[' && *p != ';') p++;
  }
  if (!set_int_array(codes, n++, CASE_RULE_END)) return false;
  if (!cs->tags[c]) {
    cs->tags[c] = strdup_mem(starts_with(skip_blanks(after_lists), "PN") ? "PN" : "inc");
    if (!cs->tags[c]) return false;
  }
  return true;
}

// Packs one word kind's rules: per class its start, then its codes (8 alone
// when it has none). False when no memory.
bool pack_rules(int_array* const* rules, const uint32_t* lengths, uint32_t* starts, uint32_t* count,
                uint32_t** codes) {
  uint32_t total = 0;
  for (uint32_t c = 0; c < CASE_CLASSES; c++) total += rules[c] ? lengths[c] : 1;
  *codes = (uint32_t*)alloc_mem((uint64_t)total * 4);
  if (!*codes) return false;
  uint32_t n = 0;
  for (uint32_t c = 0; c < CASE_CLASSES; c++) {
    starts[c] = n;
    if (!rules[c])
      (*codes)[n++] = CASE_RULE_END;
    else
      for (uint32_t i = 0; i < lengths[c]; i++) (*codes)[n++] = (uint32_t)get_int_array(rules[c], i);
  }
  *count = n;
  return true;
}

// ---- stored form

// Reads one word kind's rules; false when cut short, a start lies past the
// rules or the rules do not end with 8 (so every rule ends inside them).
bool read_rules(FILE* f, uint32_t* starts, uint32_t* count, uint32_t** codes) {
  if (read_uint32_block_stream(f, starts, CASE_CLASSES) != CASE_CLASSES || !read_uint32_checked_stream(f, count) ||
      *count == 0)
    return false;
  *codes = (uint32_t*)read_alloc_stream(f, (uint64_t)*count * 4, 0);
  if (!*codes) return false;
  if ((*codes)[*count - 1] != CASE_RULE_END) return false;
  for (uint32_t c = 0; c < CASE_CLASSES; c++)
    if (starts[c] >= *count) return false;
  return true;
}

void write_rules(FILE* f, const uint32_t* starts, uint32_t count, const uint32_t* codes) {
  write_uint32_block_stream(f, starts, CASE_CLASSES);
  write_uint32_stream(f, count);
  write_uint32_block_stream(f, codes, count);
}

bool read_tags(FILE* f, case_semantic* cs) {
  for (uint32_t c = 0; c < CASE_CLASSES; c++) {
    uint32_t present, length;
    if (!read_uint32_checked_stream(f, &present)) return false;
    if (!present) continue;
    if (!read_uint32_checked_stream(f, &length) || length > MAX_TAG_BYTES) return false;
    cs->tags[c] = (char*)read_alloc_stream(f, length, (uint64_t)length + 1);
    if (!cs->tags[c] || memchr(cs->tags[c], 0, length) || !read_uint32_checked_stream(f, &cs->tag_values[c]))
      return false;
  }
  return true;
}

}  // namespace

case_semantic* load_from_txt_stream_case_semantic(FILE* stream) {
  case_semantic* cs = new_case_semantic();
  d_string* line = new_d_string(100);
  rule_lines r;
  memset(&r, 0, sizeof r);
  bool ok = cs && line;
  if (ok && read_line_d_string(line, stream)) {
    if (strcmp(line->buf, "CASE_STANDARD") == 0) cs->mode = CASE_STANDARD;
    if (strcmp(line->buf, "CASE_LOWER_AMBIGUOUS") == 0) cs->mode = CASE_LOWER_AMBIGUOUS;
  }
  ok = ok && (cs->letters = build_accentuated_char(stream)) != nullptr;
  if (ok && cs->letters->owner == 0) cs->letters->ref_count++;
  while (ok && read_line_d_string(line, stream))
    if (line->len && line->buf[0] != '#') ok = parse_rule_line(line->buf, &r, cs);
  ok = ok && pack_rules(r.rules[0], r.counts[0], cs->any_starts, &cs->any_count, &cs->any_rules) &&
       pack_rules(r.rules[1], r.counts[1], cs->first_starts, &cs->first_count, &cs->first_rules);
  for (auto& kind : r.rules)
    for (int_array* a : kind) free_array(a);
  free_d_string(line);
  if (!ok) {
    free_case_semantic(cs, 0);
    return nullptr;
  }
  return cs;
}

case_semantic* load_from_txt_file_case_semantic(const char* path) {
  FILE* f = open_stream(path, "r");
  if (!f) {
    REPORT_ERROR(ERR_ERROR, "Unable to open %s.", path);
    return nullptr;
  }
  // A file that holds nothing, or one line that is not a mode and nothing
  // after it, is no case semantics: refused rather than read as the defaults.
  d_string* line = new_d_string(100);
  bool mode = false, more = false, any = false;
  if (line && read_line_d_string(line, f)) {
    any = true;
    mode = strcmp(line->buf, "CASE_INVARIANT") == 0 || strcmp(line->buf, "CASE_STANDARD") == 0 ||
           strcmp(line->buf, "CASE_LOWER_AMBIGUOUS") == 0;
    while (!more && read_line_d_string(line, f)) more = line->len && line->buf[0] != '#';
  }
  free_d_string(line);
  if (!line || !any || (!mode && !more) || fseek(f, 0, SEEK_SET) != 0) {
    close_stream(f);
    if (line) REPORT_ERROR(ERR_ERROR, any ? "%s: incorrect file type" : "%s: empty file", path);
    return nullptr;
  }
  case_semantic* cs = load_from_txt_stream_case_semantic(f);
  close_stream(f);
  return cs;
}

case_semantic* read_case_semantic(FILE* stream) {
  uint32_t tag;
  uint32_t version = read_header_stream(stream, &tag);
  if (version != 2 && version != 3) {
    REPORT_ERROR(ERR_ERROR, "Unknown version.");
    return nullptr;
  }
  case_semantic* cs = new_case_semantic();
  if (!cs) return nullptr;
  uint32_t ignored, has_letters = 1;
  bool ok = read_uint32_checked_stream(stream, &ignored) && read_uint32_checked_stream(stream, &cs->mode);
  if (ok && version == 3) ok = read_uint32_checked_stream(stream, &has_letters);
  bool reported = false;  // the letter table's reader reports its own failures
  if (ok && has_letters) {
    cs->letters = read_accentuated_char(stream);
    if (cs->letters && cs->letters->owner == 0) cs->letters->ref_count++;
    ok = cs->letters != nullptr;
    reported = !ok;
  }
  ok = ok && read_rules(stream, cs->any_starts, &cs->any_count, &cs->any_rules) &&
       read_rules(stream, cs->first_starts, &cs->first_count, &cs->first_rules) && read_tags(stream, cs);
  if (!ok) {
    if (!reported) REPORT_ERROR(ERR_ERROR, "Incorrect file type");
    free_case_semantic(cs, 0);
    return nullptr;
  }
  return cs;
}

void write_case_semantic(FILE* stream, case_semantic* cs) {
  bool old = wants_layout_before(LETTERS_FLAG_DATE);
  write_header_stream(stream, CASE_SEMANTIC_TAG, old ? 2 : 3);
  write_uint32_stream(stream, QB_ABSENT);
  write_uint32_stream(stream, cs->mode);
  accentuated_char* letters = cs->letters;
  // The old form always holds a letter table: an empty one stands for none.
  accentuated_char* empty = old && !letters ? new_accentuated_char() : nullptr;
  if (!old) write_uint32_stream(stream, letters ? 1 : 0);
  if (letters || empty) write_accentuated_char(stream, letters ? letters : empty);
  free_accentuated_char(empty, 0);
  write_rules(stream, cs->any_starts, cs->any_count, cs->any_rules);
  write_rules(stream, cs->first_starts, cs->first_count, cs->first_rules);
  for (uint32_t c = 0; c < CASE_CLASSES; c++) {
    const char* tag = cs->tags[c];
    write_uint32_stream(stream, tag ? 1 : 0);
    if (!tag) continue;
    uint32_t n = (uint32_t)strlen(tag);
    write_uint32_stream(stream, n);
    write_block_stream(tag, 1, n, stream);
    write_uint32_stream(stream, cs->tag_values[c]);
  }
}

void free_case_semantic(case_semantic* cs, uint32_t owner) {
  if (!cs) return;
  if (cs->ref_count >= 2) {
    if (owner == cs->owner) cs->ref_count--;
    return;
  }
  free_accentuated_char(cs->letters, cs->letters ? cs->letters->owner : 0);
  if (cs->owner == (uint32_t)-1) {
    // A rebuild: everything but the record and its tag array lies in the image.
    if (!cs->in_region) {
      free_mem(cs->tags);
      free_mem(cs);
    }
    return;
  }
  if (cs->tags)
    for (uint32_t c = 0; c < CASE_CLASSES; c++) free_mem(cs->tags[c]);
  free_mem(cs->tags);
  free_mem(cs->tag_values);
  free_mem(cs->any_starts);
  free_mem(cs->any_rules);
  free_mem(cs->first_starts);
  free_mem(cs->first_rules);
  free_mem(cs);
}

uint32_t case_class_case_semantic(const char* word, case_semantic* cs) {
  accentuated_char* l = cs ? cs->letters : nullptr;
  if (all_upper_accentuated_char(word, l)) return CASE_UPPER;
  return is_upper_accentuated_char((uint8_t)word[0], l) ? CASE_START_UPPER : CASE_LOWER;
}

const uint32_t* rule_case_semantic(case_semantic* cs, uint32_t case_class, uint32_t any_word) {
  if (case_class >= CASE_CLASSES) return nullptr;
  return any_word ? cs->any_rules + cs->any_starts[case_class] : cs->first_rules + cs->first_starts[case_class];
}
