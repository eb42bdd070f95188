/*
 * Builds a term matcher from a text file of "term,id" lines. The lines are first split into one
 * work file per term class. Most classes then go through a chain of files (normalized, sorted,
 * keyed by action set) that ends in a class-list matcher or a pattern dictionary, while
 * references, field tests and numeric lines go to builders of their own. Every class build adds to
 * the same action-set accumulators, so the builds run one after another on shared counters. The
 * parts are gathered on the stack and moved into a counted record once at least one of them
 * exists.
 */
#include "categorize/rule_match/mcat_matcher_build.h"

#include <string.h>

#include "termlookup/classifier/classifier.h"
#include "termlookup/clmatcher/clmatcher.h"
#include "containers/alphabet/alph_o.h"
#include "containers/external_sort/t_sort.h"
#include "automata/fsobject/fsobject.h"
#include "patterns/fpat/fpat.h"
#include "patterns/fpat/fpat_build.h"
#include "patterns/fpat/fpat_entries.h"
#include "memory/mem/mem.h"
#include "rules/rule_sets/li.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/error/error.h"
#include "base/load/load.h"
#include "base/runtime/wrappers.h"
#include "extract/concepts/concepts.h"
#include "categorize/rule_match/mcat_action_sets.h"
#include "categorize/rule_match/mcat_matcher.h"
#include "categorize/rule_match/mcat_wildcard.h"
#include "tokenizers/case/case_semantic.h"
#include "tokenizers/tokenizer_o/tkzo_state.h"
#include "unicode/u_tokenizer_o/tokenizer_o.h"

namespace {

// Stands for "no value" in two places: the field-set outputs start with it, and a str_buf result
// equal to it means the label gave no symbol.
constexpr uint32_t ABSENT = 100000000;

// The file and line recorded are those of this helper, so name is what tells the reader which step
// failed.
void report_file(const char* name, const char* format, const char* path) {
  report_located_error(ERR_ERROR, __FILE__, __LINE__, name, new_printf_d_string(format, path));
}

// The length test comes first so that memcmp never reads past a line shorter than the prefix.
inline bool starts_with(const d_string* s, const char* prefix) {
  size_t n = strlen(prefix);
  return s->len >= n && memcmp(s->buf, prefix, n) == 0;
}

// Position of the last comma of the line, 0 when it has none.
uint64_t last_comma(const d_string* s) {
  // i runs one above the tested position, which lets the unsigned counter stop at 0 without
  // wrapping.
  for (uint64_t i = s->len; i > 0; i--)
    if (s->buf[i - 1] == ',') return i - 1;
  // A comma at position 0 gives the same result, so a caller has to look at the first byte to tell
  // the two cases apart.
  return 0;
}

// Records which of the marker and "?" came first in a term. Once it has left none it does not
// change again, so a later "?" after a marker is plain text, and the other way round.
enum class scan_mode { none, marker, question };

// The class of a general term and its text with the suffix dropped, into out.
uint32_t split_general(d_string* out, const d_string* line, const char* marker, uint32_t plain, uint32_t cased) {
  // With marker "*", "foo*bar_C,12" has its last comma at 9. The "*" at 3 sets class 3 and marker
  // mode, the "_C" at 7 satisfies 7 + 2 == 9 and turns the class into 5, and out receives
  // "foo*bar,12".
  reset_d_string(out);
  const char* l = line->buf;
  uint64_t comma = last_comma(line);
  uint64_t marker_len = strlen(marker);
  uint32_t cls = plain;
  scan_mode mode = scan_mode::none;
  uint64_t i = 0;
  while (i < line->len) {
    // The tail from the last comma on is copied unread, so nothing in the id can change the class.
    // A line without a comma has comma 0 and stops here at once: out stays empty, and the
    // normalizers later skip the empty line that results.
    if (i == comma) {
      if (l[i] == ',') append_n_d_string(out, l + i, line->len - i);
      break;
    }
    // A suffix counts only right before the last comma.
    bool suffix_c = i + 2 == comma && l[i] == '_' && l[i + 1] == 'C';
    bool suffix_l = i + 2 == comma && l[i] == '_' && l[i + 1] == 'L';
    if (mode == scan_mode::none) {
      // An empty marker would match at every position without advancing i, hence the length test.
      // The marker is tried before "?", so it wins when both could start at the same byte.
      if (marker_len && i + marker_len <= line->len && memcmp(l + i, marker, marker_len) == 0) {
        cls = 3;
        mode = scan_mode::marker;
        append_n_d_string(out, l + i, marker_len);
        i += marker_len;
        continue;
      }
      // There is no continue here: the "?" falls through to the append below and stays in the
      // text.
      if (l[i] == '?') {
        cls = 8;
        mode = scan_mode::question;
      } else if (suffix_c) {
        // Skipping the two suffix bytes puts i exactly on the last comma, so the next round copies
        // the tail and ends the loop.
        cls = cased;
        i += 2;
        continue;
      } else if (suffix_l) {
        cls = 11;
        i += 2;
        continue;
      }
    } else if (suffix_c || suffix_l) {
      // "_L" overrides what was seen before: "a*b_L,7" goes to class 11 as "a*b,7", where the "*"
      // is an ordinary byte. "_C" instead keeps the family and picks its cased class, 5 after a
      // marker and 9 after a "?".
      cls = suffix_l ? 11 : (mode == scan_mode::marker ? 5 : 9);
      i += 2;
      continue;
    }
    append_n_d_string(out, l + i, 1);
    i++;
  }
  return cls;
}

// The class of a line that is not a general term, or 0.
uint32_t keyword_class(const d_string* line, int32_t link_source) {
  // These are prefix tests on the whole line and run before any term scan, so a term that merely
  // begins with a keyword is taken as a keyword line. Mixed case such as "FieldExist" matches
  // neither spelling and is treated as a general term.
  if (starts_with(line, "fieldexist") || starts_with(line, "FIELDEXIST")) return 6;
  if (starts_with(line, "fieldnotexist") || starts_with(line, "FIELDNOTEXIST")) return 7;
  if (starts_with(line, "qbnumgt") || starts_with(line, "qbnumlt") || starts_with(line, "QBNUMGT") ||
      starts_with(line, "QBNUMLT"))
    return 10;
  // Without a link source a line starting with "[" falls through and is split like any other term.
  if (link_source && line->len > 0 && line->buf[0] == '[') return 4;
  return 0;
}

// Appends a token's bytes with "/" as " s" and "," as "\c".
void append_escaped_token(d_string* key, const d_string* token) {
  // "/" joins the tokens of a key and "," ends it, so neither may appear raw inside a token. The
  // token "1/2" becomes "1 s2", and "a,b" becomes "a\cb".
  for (uint64_t i = 0; i < token->len; i++) {
    char c = token->buf[i];
    if (c == '/')
      append_d_string(key, " s");
    else if (c == ',')
      append_d_string(key, "\\c");
    else
      append_n_d_string(key, &c, 1);
  }
}

// Opens both files of a normalization; false after the report under name.
bool open_pair(FILE** in, FILE** out, const char* class_file, const char* normalized_file, const char* name) {
  *in = open_stream(class_file, "r");
  if (!*in) {
    report_file(name, "%s: cannot open file\n", class_file);
    return false;
  }
  *out = open_stream(normalized_file, "w");
  if (!*out) {
    // On failure the callers return without closing anything, so the input opened above has to be
    // closed here.
    close_stream(*in);
    report_file(name, "%s: cannot open file for writing\n", normalized_file);
    return false;
  }
  return true;
}

// The cut of an entry line: false for an empty line, one without a comma or
// with its last comma first.
bool cut_entry(const d_string* line, uint64_t* comma) {
  // *comma is set only when the result is true. The last comma is the one that counts, so "a,b,7"
  // gives 3: the term is "a,b" and the id is "7".
  if (line->len == 0) return false;
  const char* c = (const char*)memrchr(line->buf, ',', line->len);
  if (!c || c == line->buf) return false;
  *comma = (uint64_t)(c - line->buf);
  return true;
}

// The names of a class file's three work files.
struct class_files {
  // m1 is written by the normalizer and m2 by the sort; m3 takes the keyed output where a class
  // goes through form_action_sets_mcat_matcher.
  d_string* m1;
  d_string* m2;
  d_string* m3;
};

// All three fields are assigned before the test, so free_class_files never reads an unset pointer,
// even when a name could not be made.
bool name_class_files(class_files* f, const char* class_file) {
  f->m1 = new_printf_d_string("%s.m1.tmp", class_file);
  f->m2 = new_printf_d_string("%s.m2.tmp", class_file);
  f->m3 = new_printf_d_string("%s.m3.tmp", class_file);
  return f->m1 && f->m2 && f->m3;
}

// Releases the names only; the files themselves stay on disk.
void free_class_files(class_files* f) {
  free_d_string(f->m1);
  free_d_string(f->m2);
  free_d_string(f->m3);
}

// t_sort reports success as 0, which is turned into true here so that it fits the && chains of the
// builders. After the sort, lines with equal keys are neighbours.
inline bool sort_class(const class_files& f) {
  return t_sort(f.m1->buf, f.m2->buf, 0, 0, 0, MCAT_CLASS_SORT_CHUNK) == 0;
}

// The accumulators and settings every class build shares.
struct build_state {
  // Points, like nb_items, at the working counts in build_mcat_matcher, so each class continues
  // the numbering where the previous one stopped.
  uint32_t* nb_sets;
  int_array* starts;
  uint32_t* nb_items;
  int_array* items;
  int32_t nb_rule_terms;
  tokenizer_o* tokenizer;
  case_semantic* cases;
  // Never null: the build puts "*" here when the caller gives no marker.
  const char* marker;
};

// Classes 1 and 2: a class-list matcher over the keyed file.
clmatcher* build_class_list(const build_state& b, const char* class_file, case_semantic* cases) {
  // Each step of the chain reads the file the step before it wrote, so the order is fixed and the
  // first failure leaves m null. The cases parameter is separate from b.cases because it alone
  // tells the two classes apart: class 1 passes the case semantic, class 2 passes null.
  class_files f;
  clmatcher* m = nullptr;
  if (name_class_files(&f, class_file) &&
      normalizes_entries_clmatcher_mcat_matcher(f.m1->buf, class_file, b.tokenizer, b.cases) && sort_class(f) &&
      form_action_sets_mcat_matcher(f.m3->buf, b.nb_sets, b.starts, b.nb_items, b.items, b.nb_rule_terms, f.m2->buf,
                                    nullptr, 0)) {
    // The classifier comes with its information codec attached to its match hash.
    classifier* c = scan_info_in_filename_for_string(f.m3->buf, '/', ',', 1);
    // The classifier is released here only if no matcher could be made from it; otherwise it stays
    // with the matcher.
    if (c && !(m = new_clmatcher(b.tokenizer, c, cases))) release_classifier(c, 0);
  }
  free_class_files(&f);
  return m;
}

// Classes 3 and 5: a numbered-entry dictionary of token paths.
fpat* build_pattern_class(const build_state& b, const char* class_file) {
  // Same chain as the class lists, but this normalizer also receives the marker, since the
  // wildcards in the term must be recognized when the token path is written.
  class_files f;
  fpat* d = nullptr;
  if (name_class_files(&f, class_file) &&
      normalize_entries_clmatcher_fpat(f.m1->buf, class_file, b.tokenizer, b.cases, b.marker) && sort_class(f) &&
      form_action_sets_mcat_matcher(f.m3->buf, b.nb_sets, b.starts, b.nb_items, b.items, b.nb_rule_terms, f.m2->buf,
                                    nullptr, 0))
    d = build_dicnum_select_fpat(f.m3->buf, 1, 0, 0);
  attach_tokenizer_mcat_matcher(d, b.tokenizer, b.cases);
  free_class_files(&f);
  return d;
}

// Classes 8 and 9: a "?" dictionary of the sorted file, built only when the
// normalized and sorted files were made.
fpat* build_question_class(const build_state& b, const char* class_file) {
  // No keyed file is formed here: the "?" builder takes the accumulators and the sorted file and
  // deals with the action sets itself.
  class_files f;
  fpat* d = nullptr;
  if (name_class_files(&f, class_file) &&
      normalize_entries_clmatcher_fpat(f.m1->buf, class_file, b.tokenizer, b.cases, b.marker) && sort_class(f))
    d = build_wildcard_fpat_mcat_matcher(b.nb_sets, b.starts, b.nb_items, b.items, b.nb_rule_terms, f.m2->buf);
  attach_tokenizer_mcat_matcher(d, b.tokenizer, b.cases);
  free_class_files(&f);
  return d;
}

// Class 11: a numbered-entry dictionary of literal keys with blank loops.
fpat* build_literal_class(const build_state& b, const char* class_file) {
  // Unlike the other dictionaries this one gets no tokenizer, because its keys are raw bytes and
  // not token paths.
  class_files f;
  fpat* d = nullptr;
  if (name_class_files(&f, class_file) && normalizes_entries_literal_fpat(f.m1->buf, class_file) && sort_class(f) &&
      form_action_sets_mcat_matcher(f.m3->buf, b.nb_sets, b.starts, b.nb_items, b.items, b.nb_rule_terms, f.m2->buf,
                                    nullptr, 0))
    d = build_dicnum_select_fpat(f.m3->buf, 0, 0, 0);
  // The loops are an addition to a finished dictionary, and d is returned whether or not they
  // could be added.
  if (d) add_space_loops_mcat_matcher(d);
  free_class_files(&f);
  return d;
}

// Collects the non-final states entered by a transition whose band-0 symbol
// begins with a blank, then gives each a blank loop.
bool add_loops(fsobject* fso) {
  // An automaton that lacks the operations for walking or adding transitions is refused before
  // anything is allocated.
  if (!fso || !fso->addTrans || !fso->getTransX || !fso->firstTransX) return false;
  alph_o* alph = fso->getAlph ? fso->getAlph(fso, 0) : nullptr;
  fso_iter* it = fso->getTransX(fso);
  int_array* collected = new_int_array(16);
  // One byte per state, so that a state reached by several blank transitions is collected once.
  // With no states nothing is allocated, and the next test accepts the null pointer in that case.
  uint8_t* seen = fso->nb_states ? (uint8_t*)alloc_zeroed_mem(fso->nb_states) : nullptr;
  bool ok = it && collected && (seen || fso->nb_states == 0);
  uint32_t n = 0;
  // The work takes two passes: the states are only collected here and the loops added after the
  // iterator is freed, so no transition is added during a walk.
  for (uint32_t s = 0; ok && s < fso->nb_states; s++) {
    for (fso_iter* t = fso->firstTransX(fso, it, s); t; t = fso->nextTransX(fso, t)) {
      uint32_t label = fso->labelX(fso, t, 0);
      char symbol[8] = {0};
      bool blank;
      if (alph && alph->str_buf) {
        // With an alphabet the label is a symbol number and must be turned into text first; a
        // longer symbol that starts with a blank counts too. Without one the label is compared as
        // a character code.
        uint32_t r = alph->str_buf(alph, symbol, sizeof symbol, label);
        blank = r != ABSENT && symbol[0] == ' ';
      } else {
        blank = label == ' ';
      }
      if (!blank) continue;
      uint32_t a = fso->arrStateX(fso, t);
      // Final states are left out, so an entry that ends in a blank does not go on to swallow
      // further blanks.
      if (a >= fso->nb_states || seen[a] || (fso->stateType && fso->stateType(fso, a) != 0)) continue;
      seen[a] = 1;
      // A failed store ends the collection and also blocks the pass below, so the automaton is
      // left without any new loop.
      if (!set_int_array(collected, n++, (int32_t)a)) ok = false;
    }
  }
  if (it) fso->freeTransX(fso, it);
  const uint32_t space = ' ';
  for (uint32_t i = 0; ok && i < n; i++) {
    uint32_t s = (uint32_t)get_int_array(collected, i);
    // Source and target are the same state. For the key "new york" the state after the blank gets
    // the loop, so a text with three blanks stays there for two of them and then goes on with "y".
    fso->addTrans(fso, s, &space, s);
  }
  free_mem(seen);
  if (collected) free_array(collected);
  return ok;
}

// Takes one reference and passes null through. It fits the matchers whose counter is called count;
// clmatcher and fpat name theirs differently and are counted by hand in the build.
template <typename T>
T* hold(T* o) {
  if (o) o->count++;
  return o;
}

}  // namespace

int32_t split_input_mcat_matcher(d_string** names, const char* term_file, int32_t link_source, int32_t pattern_flag,
                                 const char* marker, int32_t* nb_reference_lines) {
  // Cleared before the first return, so the caller finds no stray pointer even when the term file
  // cannot be opened. Slot 0 stays null, since no line gets class 0.
  for (uint32_t k = 0; k <= MCAT_TERM_CLASSES; k++) names[k] = nullptr;
  FILE* in = open_stream(term_file, "r");
  if (!in) return 0;
  if (!marker) marker = "*";
  // With the pattern flag, terms without a wildcard go to 3 and 5 as well, so classes 1 and 2
  // receive no lines.
  uint32_t plain = pattern_flag ? 3 : 1, cased = pattern_flag ? 5 : 2;
  FILE* files[MCAT_TERM_CLASSES + 1] = {};
  // Remembers a class whose file could not be opened, so the error is reported once and not again
  // for each later line.
  bool failed[MCAT_TERM_CLASSES + 1] = {};
  d_string* line = new_d_string(256);
  d_string* out = new_d_string(256);
  bool ok = line && out;
  while (ok && read_line_d_string(line, in)) {
    if (line->len == 0) continue;
    uint32_t cls = keyword_class(line, link_source);
    // Keyword and reference lines are written unchanged; general terms are replaced below by the
    // text without its suffix.
    const d_string* text = line;
    // Counted before the file is opened, so reference lines that are dropped later are included.
    if (cls == 4 && nb_reference_lines) (*nb_reference_lines)++;
    if (cls == 0) {
      cls = split_general(out, line, marker, plain, cased);
      text = out;
    }
    if (failed[cls]) continue;
    // Files are opened at the first line of their class. A class without lines keeps a null name,
    // which is how the build knows to skip it.
    if (!files[cls]) {
      names[cls] = new_printf_d_string("%s.cl%u.tmp", term_file, cls);
      if (!names[cls]) {
        ok = false;
        break;
      }
      if (!(files[cls] = open_stream(names[cls]->buf, "w"))) {
        // The class builds nothing: its lines are dropped.
        report_file("split_input_mcat_matcher", "%s: cannot open file for writing\n", names[cls]->buf);
        free_d_string(names[cls]);
        names[cls] = nullptr;
        failed[cls] = true;
        continue;
      }
    }
    fwrite(text->buf, 1, text->len, files[cls]);
    fputc('\n', files[cls]);
  }
  close_stream(in);
  // Buffered output may fail only at the close, so the result is checked here. A class that fails
  // loses its name and is not built, while the others go on and the function still returns 1.
  for (uint32_t k = 1; k <= MCAT_TERM_CLASSES; k++)
    if (files[k] && close_stream(files[k]) != 0) {
      report_file("split_input_mcat_matcher", "%s: cannot open file for writing\n", names[k]->buf);
      free_d_string(names[k]);
      names[k] = nullptr;
    }
  free_d_string(line);
  free_d_string(out);
  // After a memory failure no name is handed out, so the caller has nothing to free.
  if (!ok)
    for (uint32_t k = 0; k <= MCAT_TERM_CLASSES; k++) {
      free_d_string(names[k]);
      names[k] = nullptr;
    }
  return ok ? 1 : 0;
}

// Assuming the tokenizer cuts at the blank and keeps the case, "New York,12" is written as
// "New/York,12". The result is 0 also when there is no tokenizer, memory runs out or the output
// cannot be closed cleanly.
int32_t normalizes_entries_clmatcher_mcat_matcher(const char* normalized_file, const char* class_file,
                                                  tokenizer_o* tokenizer, case_semantic*) {
  const char* name = "normalizes_entries_clmatcher_mcat_matcher";
  FILE *in, *out;
  if (!open_pair(&in, &out, class_file, normalized_file, name)) return 0;
  d_string* line = new_d_string(256);
  d_string* key = new_d_string(256);
  tkzo_state* s = tokenizer ? tokenizer->new_state(tokenizer) : nullptr;
  bool ok = line && key && s;
  while (ok && read_line_d_string(line, in)) {
    uint64_t comma;
    if (!cut_entry(line, &comma)) continue;
    // Only the comma is overwritten; the id behind it is still intact and is copied from comma + 1
    // below.
    line->buf[comma] = 0;  // the term, NUL-terminated for the tokenizer
    reset_d_string(key);
    bool first = true;
    // t only tells whether there is another token. The text is read from the state s, which each
    // call updates.
    for (tkzo_state* t = tokenizer->first_token(tokenizer, s, line->buf); t;
         t = tokenizer->next_token(tokenizer, s, line->buf)) {
      if (!first) append_d_string(key, "/");
      append_escaped_token(key, s->text);
      first = false;
    }
    // A term without tokens would give a line with an empty key, so it is left out.
    if (key->len == 0) continue;
    fwrite(key->buf, 1, key->len, out);
    fputc(',', out);
    fwrite(line->buf + comma + 1, 1, line->len - comma - 1, out);
    fputc('\n', out);
  }
  // Freed only if it was created, because a missing tokenizer also leaves s null.
  if (s) tokenizer->free_state(tokenizer, s, s->owner);
  close_stream(in);
  if (close_stream(out) != 0) ok = false;
  free_d_string(line);
  free_d_string(key);
  return ok ? 1 : 0;
}

// "a,b  c,7" has its last comma at 6: the inner comma is escaped and the second blank dropped,
// which gives "a\cb c,7". The single blank left is the place where add_space_loops_mcat_matcher
// later allows a run.
int32_t normalizes_entries_literal_fpat(const char* normalized_file, const char* class_file) {
  const char* name = "normalizes_entries_literal_fpat";
  FILE *in, *out;
  if (!open_pair(&in, &out, class_file, normalized_file, name)) return 0;
  d_string* line = new_d_string(256);
  d_string* key = new_d_string(256);
  bool ok = line && key;
  while (ok && read_line_d_string(line, in)) {
    uint64_t comma;
    if (!cut_entry(line, &comma)) continue;
    reset_d_string(key);
    // Starts as a non-blank, so one leading blank of the term is kept.
    char previous = 0;
    for (uint64_t i = 0; i < comma; i++) {
      char c = line->buf[i];
      if (c == ',')
        append_d_string(key, "\\c");
      else if (c != ' ' || previous != ' ')
        append_n_d_string(key, &c, 1);
      // The raw byte is stored even when it was not written, so a run of any length shrinks to one
      // blank.
      previous = c;
    }
    fwrite(key->buf, 1, key->len, out);
    // Copies from the comma itself, which is why no separator is written separately.
    fwrite(line->buf + comma, 1, line->len - comma, out);
    fputc('\n', out);
  }
  close_stream(in);
  if (close_stream(out) != 0) ok = false;
  free_d_string(line);
  free_d_string(key);
  return ok ? 1 : 0;
}

// The reverse automaton is optional, but when present it is edited too, even if the forward one
// failed, so that both accept the same runs of blanks where possible.
int32_t add_space_loops_mcat_matcher(fpat* d) {
  if (!d) return 0;
  bool ok = add_loops(d->fso);
  if (d->rev_fso && !add_loops(d->rev_fso)) ok = false;
  return ok ? 1 : 0;
}

// Returns null when the split fails, when no part was built or when the record cannot be
// allocated. A caller must therefore read the field sets and counts even on null, as they may have
// been filled.
mcat_matcher* build_mcat_matcher(const char* term_file, uint32_t* nb_sets, int_array* set_starts, uint32_t* nb_items,
                                 int_array* items, void*, int32_t* field_exists_set, int32_t* field_absent_set,
                                 int32_t* nb_reference_lines, FILE* reference_stream, int32_t field_id,
                                 int32_t nb_rule_terms, tokenizer_o* tokenizer, case_semantic* cases,
                                 const char* concepts_path, const char* li_path, int32_t pattern_flag,
                                 concepts* concepts_object, li* li_object, const char* wildcard_marker,
                                 int32_t link_flag) {
  // Working copies of the counts, written back on every exit.
  uint32_t sets = *nb_sets, item_count = *nb_items;
  *field_exists_set = (int32_t)ABSENT;
  *field_absent_set = (int32_t)ABSENT;
  // Either a ready object or a path to load one from is enough to make "[...]" lines count as
  // references.
  bool with_concepts = concepts_path || concepts_object;
  bool with_li = li_path || li_object;
  d_string* names[MCAT_TERM_CLASSES + 1];
  if (!split_input_mcat_matcher(names, term_file, with_concepts || with_li, pattern_flag, wildcard_marker,
                                nb_reference_lines))
    return nullptr;
  build_state b{&sets, set_starts, &item_count, items, nb_rule_terms, tokenizer, cases,
                wildcard_marker ? wildcard_marker : "*"};
  // Collects the parts without counting references; these are taken when the record exists.
  mcat_matcher parts{};
  // The counters pass through these builds in turn, so their order decides which set numbers each
  // class receives. Moving a build renumbers the sets.
  if (names[1]) parts.clmatcher_1 = build_class_list(b, names[1]->buf, cases);
  if (names[2]) parts.clmatcher_2 = build_class_list(b, names[2]->buf, nullptr);
  if (names[3]) parts.fpat_3 = build_pattern_class(b, names[3]->buf);
  if (names[5]) parts.fpat_5 = build_pattern_class(b, names[5]->buf);
  if (names[8]) parts.fpat_8 = build_question_class(b, names[8]->buf);
  if (names[9]) parts.fpat_9 = build_question_class(b, names[9]->buf);
  // When both sources are given, the same reference file is read by both builders, and each makes
  // its own matcher from it.
  if (names[4]) {
    if (with_li)
      parts.ruxo_matcher = build_mcat_ruxo_matcher(names[4]->buf, tokenizer, cases, &sets, set_starts, &item_count,
                                                   items, nb_rule_terms, link_flag, reference_stream, field_id);
    if (with_concepts)
      parts.concepts_matcher =
          build_mcat_concepts_matcher(names[4]->buf, tokenizer, cases, &sets, set_starts, &item_count, items,
                                      nb_rule_terms, link_flag, reference_stream, field_id);
  }
  // Field lines produce no matcher, just a set number in the output; the second argument tells
  // present (1) from absent (0).
  if (names[6])
    *field_exists_set = (int32_t)build_field_set_mcat_matcher(names[6]->buf, 1, &sets, set_starts, &item_count,
                                                              items, nb_rule_terms);
  if (names[7])
    *field_absent_set = (int32_t)build_field_set_mcat_matcher(names[7]->buf, 0, &sets, set_starts, &item_count,
                                                              items, nb_rule_terms);
  if (names[10])
    parts.numeric_matcher = build_mcat_numeric_matcher(names[10]->buf, tokenizer, cases, &sets, set_starts,
                                                       &item_count, items, nb_rule_terms);
  if (names[11]) parts.fpat_11 = build_literal_class(b, names[11]->buf);
  for (uint32_t k = 0; k <= MCAT_TERM_CLASSES; k++) free_d_string(names[k]);

  *nb_sets = sets;
  *nb_items = item_count;
  // The field sets are not counted as parts: a term file with nothing but field lines returns
  // null, and its result is in the two outputs.
  bool any = parts.clmatcher_1 || parts.clmatcher_2 || parts.fpat_3 || parts.fpat_5 || parts.fpat_8 ||
             parts.fpat_9 || parts.concepts_matcher || parts.ruxo_matcher || parts.numeric_matcher || parts.fpat_11;
  if (!any) return nullptr;
  mcat_matcher* m = (mcat_matcher*)alloc_zeroed_mem(sizeof(mcat_matcher));
  if (!m) {
    // Without a record the members are given back one by one.
    free_clmatcher(parts.clmatcher_1, 0);
    free_clmatcher(parts.clmatcher_2, 0);
    free_fpat(parts.fpat_3, 0);
    free_fpat(parts.fpat_5, 0);
    free_fpat(parts.fpat_8, 0);
    free_fpat(parts.fpat_9, 0);
    free_mcat_concepts_matcher(parts.concepts_matcher, 0);
    free_mcat_ruxo_matcher(parts.ruxo_matcher, 0);
    free_mcat_numeric_matcher(parts.numeric_matcher, 0);
    free_fpat(parts.fpat_11, 0);
    return nullptr;
  }
  // The record takes one reference on each part it holds; the fpats and the three matchers below
  // follow the same rule.
  if ((m->clmatcher_1 = parts.clmatcher_1)) m->clmatcher_1->refcount++;
  if ((m->clmatcher_2 = parts.clmatcher_2)) m->clmatcher_2->refcount++;
  fpat* fpats[] = {parts.fpat_3, parts.fpat_5, parts.fpat_8, parts.fpat_9, parts.fpat_11};
  for (fpat* d : fpats)
    if (d) d->ref_count++;
  m->fpat_3 = parts.fpat_3;
  m->fpat_5 = parts.fpat_5;
  m->fpat_8 = parts.fpat_8;
  m->fpat_9 = parts.fpat_9;
  m->fpat_11 = parts.fpat_11;
  m->concepts_matcher = hold(parts.concepts_matcher);
  m->ruxo_matcher = hold(parts.ruxo_matcher);
  m->numeric_matcher = hold(parts.numeric_matcher);

  // A ready object takes precedence over the path. It gains a reference here because the caller
  // keeps its own, whereas a loaded one is stored without a further count.
  if (m->concepts_matcher) {
    concepts* extractor = concepts_object;
    if (extractor)
      extractor->ref_count++;
    else if (concepts_path)
      extractor = load_concepts(concepts_path);
    // This matcher exists only if an object or a path was given, so this point is reached when
    // loading failed. The build goes on and the record is returned with no extractor set.
    if (!extractor) {
      REPORT_ERROR(ERR_ERROR, "No concepts specified, yet some rules are using concepts\n");
    } else {
      m->concepts_matcher->extractor = extractor;
      // The options below are set on the extractor's own default context, so with an object passed
      // in by the caller they also show to its other users.
      concepts_context* context = extractor->default_context;
      if (!context && (context = new_concepts_context())) {
        // The set holds its own reference; ours ends here.
        set_default_context_concepts(extractor, context);
        free_concepts_context(context, 0);
      }
      if (context) {
        // The option is the inverse of the link flag: 0 when links are asked for, 1 otherwise.
        set_option18_concepts_context(context, link_flag ? 0 : 1);
        set_match_type_concepts_context(context, 0);
        reset_active_concepts_context(context, 1);
      }
    }
  }
  // The li source follows the same pattern: a given object is counted, a path is loaded, and a
  // failed load is reported without giving up the matcher.
  if (m->ruxo_matcher) {
    li* rules = li_object;
    if (rules)
      rules->ref_count++;
    else if (li_path)
      rules = load_li(li_path);
    if (!rules)
      REPORT_ERROR(ERR_ERROR, "No li specified, yet some rules are using li\n");
    else
      m->ruxo_matcher->rules = rules;
  }
  // The record keeps the tokenizer for as long as it lives, so it takes a reference; null is
  // stored as it is.
  if ((m->tokenizer = tokenizer)) tokenizer->ref_count++;
  return m;
}
