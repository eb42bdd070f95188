/*
 * Checks two kinds of line-based configuration file and compiles them into run-time objects. The
 * checks share code_of and add_problem, which write one problem per index into three optional
 * lists. The special-concepts build does not run its check: it skips lines it cannot use, collects
 * concept conditions in a hash, and sends word patterns through three work files (raw, sorted,
 * merged) into a classifier and then a matcher. The tokenizer maker does run its check first and
 * compiles a file only when that finds no problem. Pointers into a line last only until the next
 * read.
 */
#include "summarize/configurable/qb_summarizer_special.h"

#include <ctype.h>
#include <string.h>

#include "termlookup/classifier/classifier.h"
#include "termlookup/clmatcher/clmatcher.h"
#include "containers/hash/hash_string.h"
#include "containers/static_hash/static_hash_string.h"
#include "containers/external_sort/t_sort.h"
#include "patterns/fpat/fpat.h"
#include "patterns/fpat/fpat_build.h"
#include "tokenizers/sentence/sentence_tkzo.h"
#include "tokenizers/loader/tokenizer_o_2.h"
#include "base/array/int_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "base/file/temp_file.h"
#include "base/load/load.h"
#include "base/runtime/wrappers.h"
#include "extract/concepts/concepts.h"
#include "extract/concepts/concepts_names.h"
#include "summarize/configurable/qb_summarizer_internal.h"
#include "tokenizers/case/accentuated_char.h"
#include "tokenizers/tokenizer_o/tkzo_state.h"
#include "tokenizers/tokenizer_o/tokenizer_ops.h"

namespace {

constexpr const char* kConceptPrefix = "_concept:";
constexpr uint32_t kSortChunk = 10000000;

// The problem outputs of a check.
struct problems {
  int_array* numbers;
  d_strings* lines;
  d_strings* messages;
  uint32_t count;
};

// The count rises even when all three lists are null, so a caller can ask just for the number of
// problems. One index serves all lists, which keeps number, text and message of a problem aligned.
void add_problem(problems* p, uint32_t line_number, const char* line, const char* message) {
  uint32_t i = p->count++;
  if (p->numbers) set_int_array(p->numbers, i, (int32_t)line_number);
  if (p->lines) set_d_strings(p->lines, i, line);
  if (p->messages) set_d_strings(p->messages, i, message);
}

bool begins(const char* text, const char* prefix) { return strncmp(text, prefix, strlen(prefix)) == 0; }

// The common part of both checks: a line of one or two bytes is invalid; a
// longer one needs a comma. The code text after the first comma, or null
// after a report.
const char* code_of(problems* p, uint32_t number, const d_string* line) {
  if (line->len <= 2) {
    add_problem(p, number, line->buf, "Invalid line");
    return nullptr;
  }
  // The first comma ends the left part here, so "a,b,1" yields the code text "b,1" and is later
  // called invalid.
  const char* comma = strchr(line->buf, ',');
  if (!comma) add_problem(p, number, line->buf, "No code specified");
  return comma ? comma + 1 : nullptr;
}

// True when the concept set holds a concept named exactly name.
bool known_concept(concepts* set, const char* name, d_string* scratch) {
  for (uint32_t i = 0; i < set->nb_concepts; i++)
    if (get_str_concepts(scratch, i, set) && strcmp(scratch->buf, name) == 0) return true;
  return false;
}

void check_concept_line(problems* p, uint32_t number, const char* line, uint64_t left_length, bool named,
                        concepts* set, d_string* scratch) {
  if (!named || !set) {
    add_problem(p, number, line, "No Important Concepts found");
    return;
  }
  const char* left_end = line + left_length;
  const char* open = (const char*)memchr(line, '[', left_length);
  if (!open) {
    add_problem(p, number, line, "Opening bracket expected");
    return;
  }
  const char* after = line + strlen(kConceptPrefix);
  // A bracket further along, as in "_concept:x[A]", passes without a problem and without a name
  // check.
  if (after >= left_end || *after != '[') return;
  const char* name = after + 1;
  const char* close = (const char*)memchr(name, ']', (uint64_t)(left_end - name));
  if (!close) {
    add_problem(p, number, line, "Closing bracket expected");
    // The name then runs to the end of the left part and is still looked up: "_concept:[B,3"
    // checks "B", so an unknown name adds a second problem to the line.
    close = left_end;
  }
  d_string* n = new_d_string((uint64_t)(close - name));
  if (!n) return;
  set_n_d_string(n, name, (uint64_t)(close - name));
  if (!known_concept(set, n->buf, scratch)) add_problem(p, number, line, "Invalid Important Concept Name");
  free_d_string(n);
}

// ---- the build's work files

struct work_files {
  d_string* raw;
  d_string* sorted;
  d_string* merged;
};

void remove_work_files(work_files* w) {
  d_string* names[] = {w->raw, w->sorted, w->merged};
  for (d_string* n : names) {
    if (n && n->len) remove_file(n->buf);
    free_d_string(n);
  }
}

// Reserves the three names in the private temporary directory; false when one cannot be made.
bool make_work_files(work_files* w) {
  d_string* dir = new_d_string(100);
  w->raw = new_d_string(100);
  w->sorted = new_d_string(100);
  w->merged = new_d_string(100);
  bool ok = dir && w->raw && w->sorted && w->merged && make_temp_dir(dir)[0];
  if (ok) append_d_string(dir, "/qbsc");
  d_string* names[] = {w->raw, w->sorted, w->merged};
  for (d_string* n : names)
    if (ok && !make_temp_name(dir->buf, n)[0]) ok = false;
  free_d_string(dir);
  return ok;
}

// Appends the token texts of text joined by "/" to out; a token beginning
// with a comma is written "\c". The number of tokens.
uint32_t join_tokens(d_string* out, const char* text, tokenizer_o* t, tkzo_state* state) {
  // A separator goes before every token but the first, so "big cat" becomes "big/cat" and returns
  // 2. Zero tokens leave out as it was, which lets the caller drop the line.
  uint32_t n = 0;
  for (tkzo_state* s = first_token_tokenizer_o(t, state, text); s; s = next_token_tokenizer_o(t, state, text)) {
    if (n++) append_char_d_string(out, '/');
    const char* token = s->text ? s->text->buf : "";
    // The comma ends the pattern in the work files, so it cannot start a token there. The
    // replacement stands for the whole token: ",b" is written as "\c" and the b is not kept.
    if (token[0] == ',')
      append_d_string(out, "\\c");
    else
      append_d_string(out, token);
  }
  return n;
}

// Lines of the sorted file with the same pattern (the text before the first
// comma) become one line of the pattern and their code lists joined by "|".
// The merged file begins with an empty line. False when a file cannot be opened.
bool merge_sorted(const char* sorted, const char* merged) {
  FILE* in = open_stream(sorted, "rb");
  if (!in) return false;
  FILE* out = open_stream(merged, "wb");
  if (!out) {
    close_stream(in);
    return false;
  }
  d_string* line = new_d_string(200);
  d_string* previous = new_d_string(200);
  bool have = false;
  while (line && previous && read_line_d_string(line, in)) {
    if (line->len == 0) continue;
    char* comma = strchr(line->buf, ',');
    if (!comma) continue;
    *comma = 0;
    // Only neighbours are compared, so equal patterns must already be adjacent, which the sort
    // provides. The lines "big/cat,3" and "big/cat,5" come out as "big/cat,3|5"; repeated lines
    // are not dropped here.
    if (!have || strcmp(previous->buf, line->buf) != 0) {
      fputc('\n', out);
      fputs(line->buf, out);
      fputc(',', out);
      set_d_string(previous, line->buf);
      have = true;
    } else {
      fputc('|', out);
    }
    fputs(comma + 1, out);
  }
  fputc('\n', out);
  free_d_string(line);
  free_d_string(previous);
  close_stream(in);
  close_stream(out);
  return true;
}

}  // namespace

int32_t check_syntax_special_concepts_qb_summarizer(int_array* numbers, d_strings* lines, d_strings* messages,
                                                    const char* concepts_path, const char* special_path) {
  bool named = concepts_path && concepts_path[0];
  concepts* set = named ? load_concepts(concepts_path) : nullptr;
  FILE* f = open_stream(special_path, "rb");
  if (!f) {
    QBS_REPORT("check_syntax_special_concepts_qb_summarizer", "Couldn't open file %s for reading\n", special_path);
    free_concepts(set, 0);
    return -1;
  }
  problems p = {numbers, lines, messages, 0};
  d_string* line = new_d_string(200);
  d_string* scratch = new_d_string(100);
  uint32_t number = 0;
  while (line && scratch && read_line_d_string(line, f)) {
    if (line->len == 0) continue;
    uint32_t k = number++;
    const char* code = code_of(&p, k, line);
    // A null code has two causes. Short lines stop here, while a line without a comma goes on, so
    // "_concept:[Nope]" gets both the missing code and the invalid name reported.
    if (line->len <= 2) continue;
    if (code) {
      if (begins(code, "2:")) {
        const char* c = code + 2;
        while (*c && isspace((unsigned char)*c)) c++;
        if (!*c) add_problem(&p, k, line->buf, "No condition specified");
      } else {
        // A plain 2 is rejected because only "2:" carries a condition. Text after the number is
        // accepted: "1 more" counts as 1.
        int32_t v = qbs::read_int(code);
        if (v != 1 && (v < 3 || v > 10)) add_problem(&p, k, line->buf, "Invalid code");
      }
    }
    if (begins(line->buf, kConceptPrefix)) {
      // code points one past the comma, so code - 1 - buf is the length before it: 14 for
      // "_concept:[Zed],11".
      uint64_t left = code ? (uint64_t)(code - 1 - line->buf) : strlen(line->buf);
      check_concept_line(&p, k, line->buf, left, named, set, scratch);
    }
  }
  free_d_string(line);
  free_d_string(scratch);
  close_stream(f);
  free_concepts(set, 0);
  return number == 0 ? -1 : (int32_t)p.count;
}

int32_t build_special_concepts_qb_summarizer(clmatcher** matcher, static_hash_string** conditions,
                                             const char* special_path, const char* tokenizer_path) {
  constexpr const char* kName = "build_special_concepts_qb_summarizer";
  // All three must start as null, because remove_work_files also runs after make_work_files gave
  // up part-way.
  work_files w = {nullptr, nullptr, nullptr};
  FILE* in = open_stream(special_path, "rb");
  if (!in) {
    QBS_REPORT(kName, "Couldn't open file %s for reading.\n", special_path);
    return 0;
  }
  FILE* raw = make_work_files(&w) ? open_stream(w.raw->buf, "wb") : nullptr;
  if (!raw) {
    QBS_REPORT(kName, "Couldn't open temporary file for writing.\n");
    close_stream(in);
    remove_work_files(&w);
    return 0;
  }
  tokenizer_o* t = load_from_file_tokenizer_o(tokenizer_path);
  if (!t) {
    QBS_REPORT(kName, "Couldn't load tokenizer file (%s).\n", tokenizer_path);
    close_stream(in);
    close_stream(raw);
    remove_work_files(&w);
    return 0;
  }
  tkzo_state* state = new_state_tokenizer_o(t);
  hash_string* names = new_hash_string(253, 1);
  d_string* line = new_d_string(200);
  d_string* lower = new_d_string(200);
  d_string* entry = new_d_string(200);
  uint32_t concept_lines = 0, pattern_lines = 0;
  bool ok = state && names && line && lower && entry;
  while (ok && read_line_d_string(line, in)) {
    if (begins(line->buf, "_concept:[")) {
      char* name = line->buf + strlen("_concept:[");
      char* close = strchr(name, ']');
      // The bracket must be followed at once by the comma. "_concept:[B]" has the terminator there
      // and is skipped without being counted.
      if (!close || close[1] != ',') continue;
      *close = 0;
      // The value starts after "],", and a later line for the same name replaces it: A with 4 and
      // then 6 ends as 6.
      set_svalue_hash_string(names, name, close + 2);
      concept_lines++;
      continue;
    }
    // Concept lines have left the loop body by now, so lower-casing touches patterns only and
    // names keep their case.
    tolower_d_string_case(lower, line->buf);
    // The last comma splits here, unlike in the check, so a pattern may hold commas itself: "a
    // ,b,1" gives "a ,b" and the code 1.
    char* comma = strrchr(lower->buf, ',');
    if (!comma) continue;
    *comma = 0;
    reset_d_string(entry);
    if (join_tokens(entry, lower->buf, t, state) == 0) continue;
    fputs(entry->buf, raw);
    fputc(',', raw);
    fputs(comma + 1, raw);
    fputc('\n', raw);
    pattern_lines++;
  }
  close_stream(in);
  // Closing writes out buffered lines, which the sort needs because it opens the file by name.
  close_stream(raw);
  int32_t result = 0;
  if (ok && concept_lines) {
    static_hash_string* table = new_static_hash_string(names);
    if (table) {
      *conditions = table;
      result = 1;
    }
  }
  bool matcher_made = false;
  // Each step needs the one before it. A failure here leaves *matcher untouched, and the result
  // stays 1 if the condition table was built.
  if (ok && pattern_lines && t_sort(w.raw->buf, w.sorted->buf, 0, 0, 1, kSortChunk) != -1 &&
      merge_sorted(w.sorted->buf, w.merged->buf)) {
    classifier* terms = scan_info_in_filename_for_string(w.merged->buf, '/', ',', 1);
    clmatcher* m = terms ? new_clmatcher(t, terms, nullptr) : nullptr;
    if (m) {
      *matcher = m;
      matcher_made = true;
      result = 1;
    } else if (terms) {
      release_classifier(terms, 0);
    }
  }
  free_d_string(line);
  free_d_string(lower);
  free_d_string(entry);
  if (names) free_hash_string(names);
  // The state is freed through the tokenizer's own function, so this must come before the
  // tokenizer may be released below.
  if (state && t->free_state) t->free_state(t, state, 0);
  // The matcher holds the tokenizer; without one nothing does.
  if (!matcher_made) free_tokenizer_o(t, 0);
  remove_work_files(&w);
  return result;
}

int32_t check_syntax_tokenizer_qb_summarizer(int_array* numbers, d_strings* lines, d_strings* messages,
                                             const char* path) {
  FILE* f = open_stream(path, "rb");
  if (!f) {
    QBS_REPORT("check_syntax_tokenizer_qb_summarizer", "Couldn't open file %s\n", path);
    return -1;
  }
  problems p = {numbers, lines, messages, 0};
  d_string* line = new_d_string(200);
  uint32_t number = 0;
  while (line && read_line_d_string(line, f)) {
    if (line->len == 0) continue;
    uint32_t k = number++;
    const char* code = code_of(&p, k, line);
    if (!code) continue;
    int32_t v = qbs::read_int(code);
    if (v != 1 && v != 2) add_problem(&p, k, line->buf, "Invalid code");
  }
  free_d_string(line);
  close_stream(f);
  return number == 0 ? -1 : (int32_t)p.count;
}

sentence_tkzo* make_tokenizer_qb_summarizer(const char* path, int32_t paragraphs, int32_t* status) {
  // Null lists are enough because only the count matters. A positive count is a failure, while -1
  // (no lines, or an unreadable file) gives no tokenizer with *status 0.
  int32_t problems_found = check_syntax_tokenizer_qb_summarizer(nullptr, nullptr, nullptr, path);
  *status = problems_found > 0 ? -1 : 0;
  if (problems_found != 0) return nullptr;
  fpat* d = build_dicnum_select_fpat(path, 0, 0, 0);
  if (!d) return nullptr;
  sentence_tkzo* st = new_sentence_tkzo(d);
  if (!st) {
    free_fpat(d, 0);
    return nullptr;
  }
  // With 1 the unit keeps its boundary text ("One. "), with 0 it is cut off ("One").
  st->include_boundary = paragraphs ? 0 : 1;
  *status = 1;
  return st;
}
