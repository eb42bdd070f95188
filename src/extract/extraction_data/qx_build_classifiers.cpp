// Combined classifiers and regular-expression dictionaries: source files
// merged through sorted work files in a private directory, then compiled.
#include "extract/extraction_data/qx_build_classifiers.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "platform/native_path.h"
#include "termlookup/classifier/classifier.h"
#include "containers/hash/hash_lset.h"
#include "containers/hash/hash_string.h"
#include "containers/external_sort/t_sort.h"
#include "automata/at_l13/at_l13_list.h"
#include "automata/fsobject/fso_build.h"
#include "automata/fsobject/fso_determinize.h"
#include "automata/fsobject/fso_reverse.h"
#include "automata/fsobject/fso_minimize.h"
#include "automata/fsobject/fso_prune.h"
#include "automata/fsobject/fso_union.h"
#include "automata/fsobject/fsobject.h"
#include "patterns/fpat/fpat.h"
#include "patterns/fpat/fpat_build.h"
#include "patterns/fpat/fpat_class.h"
#include "parsekit/repository/parse_repository.h"
#include "parsekit/regex/qreg.h"
#include "memory/mem/mem.h"
#include "base/array/array_2d.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "base/error/error.h"
#include "base/file/dirs.h"
#include "base/file/file_info.h"
#include "base/file/temp_file.h"
#include "base/load/load.h"
#include "base/static_tables/static_int_lists.h"
#include "tokenizers/case/accentuated_char.h"
#include "unicode/unicode_db/case_mapping.h"

namespace {

// Marks a failed lookup or insertion in the hash tables used here, and a failure in the helpers of
// the union. It must stay distinct from every real state, row and pattern number, and from kEnd,
// because callers compare against it directly.
constexpr uint32_t kAbsent = 100000000;
// Ends each value list, and also stands in for a state on the side of a union that has no path
// left. A real list value or state number must therefore never reach it.
constexpr uint32_t kEnd = 100000001;
constexpr uint32_t kChunk = 1000000;
constexpr uint64_t kLargeFile = 500000000;
// Number of transitions above which a growing union is minimized and pruned before the next
// automaton is added.
constexpr uint32_t kUnionLimit = 100000;
// Largest number of labels per transition that the union handles. Its fixed-size label buffers and
// transition records are built on this bound.
constexpr uint32_t kMaxBands = 4;

// A step of the combining, to the report handler as a message when the host
// asked for the builders' progress.
void progress(const char* line) {
  if (progress_on_builders()) report_error_text(ERR_MESSAGE, line);
}

// Accepts null, so cleanup paths can release an automaton that was never built or has already been
// handed over.
void release(fsobject* f) {
  if (f) release_or_destroy_fso(f);
}

// A fresh build directory for one combine run, announced by banner; null
// when it cannot be made.
d_string* open_build_dir(const char* banner) {
  progress(banner);
  d_string* dir = new_d_string(64);
  // Failure is reported as an empty string rather than a null pointer, so the first character is
  // what gets tested.
  if (!dir || !*make_build_dir_qx(dir)) {
    if (dir) free_d_string(dir);
    return nullptr;
  }
  return dir;
}

// Removes the build directory of a run with everything in it, and its path.
void close_build_dir(d_string* dir) {
  // The path has to be used before its string is freed. Callers must have finished reading their
  // work files by now.
  remove_build_dir_qx(dir->buf);
  free_d_string(dir);
}

// Input file i of the list opened for reading, its name in *name; null to
// skip it: no name there, or it does not open ("cannot open file").
FILE* open_input(d_string_array* files, uint32_t i, const char** name) {
  *name = files ? get_d_string_array(files, i) : nullptr;
  if (!*name) return nullptr;
  FILE* in = fopen_native(*name, "r");
  if (!in) REPORT_ERROR(ERR_ERROR, "%s: cannot open file\n", *name);
  return in;
}

// "<dir>/<name>" into a new string; null without memory.
d_string* work_path(const char* dir, const char* name) { return new_printf_d_string("%s/%s", dir, name); }

// Frees each non-null string of the list.
void free_paths(d_string* a, d_string* b = nullptr, d_string* c = nullptr) {
  if (a) free_d_string(a);
  if (b) free_d_string(b);
  if (c) free_d_string(c);
}

// Length of the key of a line: up to its first (last_comma 0) or last comma.
const char* key_end(const char* line, uint32_t last_comma) {
  // The returned pointer addresses the comma itself, so the length of the key is the difference
  // from the start of the line. Null means that the line has no comma.
  return last_comma ? strrchr(line, ',') : strchr(line, ',');
}

// Merges consecutive lines of equal keys of the sorted file into one line:
// the key (between "/" with slashes), ",", the information parts joined by ",".
// 1, or 0 after the fixed-name message of the file that failed.
uint32_t merge_sorted(const char* sorted, const char* merged, const char* sorted_failed, const char* merged_failed,
                      uint32_t slashes) {
  // One pass is enough because the input is sorted by whole lines: all lines that begin with the
  // same key and comma are neighbours. For example, "a,x" and "a,y" become "a,x,y", or "/a/,x,y"
  // with slashes.
  FILE* in = fopen_native(sorted, "r");
  if (!in) {
    REPORT_ERROR(ERR_ERROR, "%s", sorted_failed);
    return 0;
  }
  FILE* out = fopen_native(merged, "w");
  if (!out) {
    fclose(in);
    REPORT_ERROR(ERR_ERROR, "%s", merged_failed);
    return 0;
  }
  d_string* line = new_d_string(256);
  d_string* key = new_d_string(64);
  d_string* infos = new_d_string(256);
  uint32_t ok = line && key && infos;
  uint32_t group = 0;  // lines in the open group
  // Writes the open group, if there is one. It runs when the key changes and once more after the
  // last line, since no later key would push that group out.
  auto flush = [&]() {
    if (!group) return;
    if (slashes) fprintf(out, "/%s/,%s\n", key->buf, infos->buf);
    else fprintf(out, "%s,%s\n", key->buf, infos->buf);
    group = 0;
  };
  while (ok && read_line_d_string(line, in)) {
    const char* comma = key_end(line->buf, 0);
    if (!comma) continue;
    uint64_t klen = (uint64_t)(comma - line->buf);
    // Lengths are compared first, so a key that is only a prefix of the next one does not count as
    // equal, and memcmp stays within the stored key.
    if (group && (key->len != klen || memcmp(key->buf, line->buf, klen) != 0)) flush();
    if (!group) {
      set_n_d_string(key, line->buf, klen);
      set_d_string(infos, comma + 1);
    } else {
      append_d_string(infos, ",");
      append_d_string(infos, comma + 1);
    }
    group++;
  }
  if (ok) flush();
  free_paths(line, key, infos);
  fclose(in);
  // Buffered output may fail only when it is flushed, so a failed close also makes the merge fail,
  // and the incomplete file is not compiled.
  if (fclose(out) != 0) ok = 0;
  return ok;
}

// Sorts input into output by whole lines, bytes, repeats dropped. The chunk is
// the sort's memory budget: larger inputs get proportionally larger chunks.
void sort_lines(const char* input, const char* output, uint32_t size_aware, const char* size_name) {
  // The default applies up to kLargeFile. Above it the chunk is one five-hundredth of the size,
  // which meets the default at the threshold: 500000000 / 500 is 1000000, and a file of 2000000000
  // bytes gets 4000000. If the size cannot be read, the message is reported and the sort goes
  // ahead with the default.
  uint32_t chunk = kChunk;
  if (size_aware) {
    FILE* f = fopen_native(input, "rb");
    file_status st{};
    if (!f || stat_file_fd(fileno(f), &st) != 0) REPORT_ERROR(ERR_ERROR, "%s: cannot compute file size\n", size_name);
    else if (st.size > kLargeFile) chunk = (uint32_t)(st.size / 500 > 0xFFFFFFF0u ? 0xFFFFFFF0u : st.size / 500);
    if (f) fclose(f);
  }
  t_sort(input, output, 0, 0, 1, chunk);
}

// Lower-cases the key as the folding of the build asks.
void fold_key(d_string* out, const char* key, accentuated_char* accents, case_mapping* mapping) {
  // The accent table takes precedence over the case mapping, and the plain lower-casing is used
  // only when neither is given.
  if (accents) map_d_string_accentuated_char(out, key, accents);
  else if (mapping) tolower_utf8_case_mapping(out, key, mapping);
  else tolower_d_string_case(out, key);
}

// The tagged information of one source line's information part. Writes the
// rule line of a conditional entry to rules and raises *rule.
void tag_info(d_string* out, const char* info, uint32_t pattern, FILE* rules, uint32_t* rule, uint32_t* wrote) {
  static const char kIf[] = "__QBIF:{";
  static const char kUnless[] = "__QBUNLESS:{";
  const char* cond = nullptr;
  uint32_t op = 0;
  if (strncmp(info, kIf, sizeof kIf - 1) == 0) {
    cond = info + sizeof kIf - 1;
    op = 1;
  } else if (strncmp(info, kUnless, sizeof kUnless - 1) == 0) {
    cond = info + sizeof kUnless - 1;
    op = 2;
  }
  reset_d_string(out);
  if (!cond) {
    // An unconditional entry only gets its pattern number in front, so "x" from pattern 2 becomes
    // "2:x".
    set_printf_d_string(out, "%u:%s", pattern, info);
    return;
  }
  const char* close = strchr(cond, '}');
  if (!close) return;  // an unclosed condition keeps nothing
  if (close[1] != ':') {
    set_d_string(out, close);
    return;
  }
  // The entry keeps a reference to its condition by rule number, while the condition text goes to
  // the rules file. With pattern 3 and rule 5, "__QBIF:{c}:x" becomes "3:__QBOP1:5:x" here and
  // "5:5:c" in the rules file; the next conditional entry then gets rule 6. The offset of 2 skips
  // the "}:" that closes the condition.
  set_printf_d_string(out, "%u:__QBOP%u:%u:%s", pattern, op, *rule, close + 2);
  fprintf(rules, "%u:%u:%.*s\n", *rule, *rule, (int)(close - cond), cond);
  (*rule)++;
  *wrote = 1;
}

// ---- regular expressions

// Sets every final state of f to value.
void set_final_values(fsobject* f, uint32_t value) {
  // State type 0 means not final, so those states keep their type, and value must be nonzero for
  // the final states to stay final.
  for (uint32_t s = 0; s < f->nb_states; s++)
    if (f->stateType(f, s) != 0) f->setStateType(f, s, value);
}

// Minimizes and prunes f; returns the pruned object (f released), or f when
// pruning cannot be done.
fsobject* shrink(fsobject* f) {
  // Minimization works on f in place, so f is still a usable result when pruning returns null.
  gmnm_fso_buff(f, 1, nullptr, nullptr, nullptr);
  fsobject* p = prune_fso(f, 0);
  if (!p) return f;
  release(f);
  return p;
}

// The reversal of e, determinized, every final state given value.
fsobject* reversed(fsobject* e, uint32_t value) {
  // Reversing can leave several transitions with the same label on a state, hence the
  // determinization. The final values are set afterwards, when the final states of the new
  // automaton are known. The argument e stays with the caller.
  fsobject* r = reverse_fso(e);
  fsobject* d = r ? det_simple_fsobject_buff(nullptr, r, 0) : nullptr;
  release(r);
  if (d) set_final_values(d, value);
  return d;
}

// Unites next into *acc (both released); large results are shrunk. 1, or 0
// when the union fails (*acc then null).
uint32_t add_to(fsobject** acc, fsobject* next, int_array_2d* rows, uint32_t* row_count) {
  // The first automaton becomes the accumulator as it is, without a union. From then on both
  // inputs are released whether or not the union succeeds, so the caller must not touch next after
  // the call.
  if (!*acc) {
    *acc = next;
    return 1;
  }
  fsobject* u = union_with_lists_fso(*acc, next, rows, row_count);
  release(*acc);
  release(next);
  *acc = u;
  if (!u) return 0;
  if (u->nb_transitions > kUnionLimit) *acc = shrink(u);
  return 1;
}

}  // namespace

// On success the returned text is the buffer of out itself, so it is valid only while out is left
// unchanged. An empty string tells the caller that no directory was made.
const char* make_build_dir_qx(d_string* out) {
  if (!out) return "";
  d_string* base = new_d_string(64);
  if (!base) return "";
  const char* b = make_temp_dir(base);
  if (!*b) {
    free_d_string(base);
    set_d_string(out, "");
    return out->buf;
  }
  // mkdtemp replaces the six trailing X characters in this buffer, so out ends up holding the real
  // name of the directory.
  set_printf_d_string(out, "%s/qxbuild.XXXXXX", b);
  free_d_string(base);
  if (!mkdtemp(out->buf)) {  // mode 0700, a name nobody else holds
    REPORT_ERROR(ERR_ERROR, "Unable to open %s.", out->buf);
    set_d_string(out, "");
  }
  return out->buf;
}

void remove_build_dir_qx(const char* dir) {
  // The check for an empty path keeps a failed directory creation from turning into a recursive
  // removal.
  if (dir && *dir) remove_dir_tree(dir, 1);
}

// Lines of all files that contain a comma are collected, sorted, merged by key and compiled. Files
// that cannot be opened are skipped, and the others still count. The compile step must finish
// before the directory is closed, because its input lies there.
classifier* combine_classifiers_from_files(d_string_array* files, uint32_t nb_files) {
  d_string* dir = open_build_dir("Combine classifiers.\n");
  if (!dir) return nullptr;
  d_string* a = work_path(dir->buf, "tmp.qx1a.txt");
  d_string* b = work_path(dir->buf, "tmp.qx1b.txt");
  d_string* c = work_path(dir->buf, "tmp.qx1c.txt");
  d_string* line = new_d_string(256);
  classifier* result = nullptr;
  FILE* out = a && b && c && line ? fopen_native(a->buf, "w") : nullptr;
  if (!out) {
    if (a) REPORT_ERROR(ERR_ERROR, "%s: cannot open file for writing\n", a->buf);
  } else {
    for (uint32_t i = 0; i < nb_files; i++) {
      const char* name = nullptr;
      FILE* in = open_input(files, i, &name);
      if (!in) continue;
      while (read_line_d_string(line, in))
        if (strchr(line->buf, ',')) fprintf(out, "%s\n", line->buf);
      fclose(in);
    }
    fclose(out);
    sort_lines(a->buf, b->buf, 0, nullptr);
    if (merge_sorted(b->buf, c->buf, "tmp.qx1b.txt: cannot open file\n",
                     "tmp.qx1c.txt: cannot open file for writing\n", 0)) {
      progress("Combining classifier text files done.\n");
      result = scan_info_in_filename_for_string(c->buf, '/', ',', 1);
      progress("Building combined classifier done.\n");
    }
  }
  free_paths(a, b, c);
  free_paths(line);
  close_build_dir(dir);
  return result;
}

// Like the plain combining, but each information part is tagged with the number of the pattern its
// file belongs to, and conditions are split off into the rules file. The result is an fpat when
// fpat_mode is set and a classifier otherwise, so the caller must cast it by the same flag.
void* combine_with_info_classifiers_from_files(uint32_t* wrote_rules, const char* rules_path, d_string_array* files,
                                               hash_string* texts, accentuated_char* accents, case_mapping* mapping,
                                               uint32_t nb_files, uint32_t fpat_mode, uint32_t folding,
                                               uint32_t* rule_counter) {
  d_string* dir = open_build_dir("Combine classifiers.\n");
  if (!dir) return nullptr;
  d_string* a = work_path(dir->buf, "tmp.qx2a.txt");
  d_string* b = work_path(dir->buf, "tmp.qx2b.txt");
  d_string* c = work_path(dir->buf, "tmp.qx2c.txt");
  d_string* line = new_d_string(256);
  d_string* key = new_d_string(64);
  d_string* tagged = new_d_string(256);
  void* result = nullptr;
  FILE* out = nullptr;
  FILE* rules = nullptr;
  uint32_t ready = a && b && c && line && key && tagged;
  if (ready && !(out = fopen_native(a->buf, "w"))) {
    REPORT_ERROR(ERR_ERROR, "%s: cannot open file for writing\n", a->buf);
    ready = 0;
  }
  // The rules file is opened for appending, so several calls can add to one file. The shared rule
  // counter keeps their numbers from overlapping.
  if (ready && !(rules = rules_path ? fopen_native(rules_path, "a") : nullptr)) {
    REPORT_ERROR(ERR_ERROR, "%s: cannot open file for writing\n", rules_path ? rules_path : "");
    ready = 0;
  }
  uint32_t rule = rule_counter ? *rule_counter : 0;
  uint32_t wrote = 0;
  uint32_t counted = 0;
  for (uint32_t i = 0; ready && i < nb_files; i++) {
    const char* name = nullptr;
    FILE* in = open_input(files, i, &name);
    if (!in) continue;
    // The file name is the key to its pattern number. A file whose name is not in texts is opened
    // but contributes no lines.
    uint32_t pattern = texts ? find_hash_string(name, texts) : kAbsent;
    uint32_t lines = 0;
    while (pattern != kAbsent && read_line_d_string(line, in)) {
      char* comma = strchr(line->buf, ',');
      if (!comma) continue;
      *comma = 0;
      // Folding must come before the sort, or spellings that differ only in case would not become
      // neighbours. With pattern 0, "Paris,a" and "PARIS,b" turn into "paris,0:a" and "paris,0:b",
      // which merge into "paris,0:a,0:b". The information part is not folded.
      if (folding) fold_key(key, line->buf, accents, mapping);
      else set_d_string(key, line->buf);
      tag_info(tagged, comma + 1, pattern, rules, &rule, &wrote);
      fprintf(out, "%s,%s\n", key->buf, tagged->buf);
      lines++;
    }
    fclose(in);
    if (lines) counted++;
  }
  if (out) fclose(out);
  if (rules) fclose(rules);
  // The counter is handed back even if a later step fails, because rule lines with these numbers
  // may already be in the rules file.
  if (rule_counter) *rule_counter = rule;
  // Without a single usable line there is nothing to compile, and the result stays null.
  if (ready && counted) {
    sort_lines(a->buf, b->buf, 1, a->buf);
    if (merge_sorted(b->buf, c->buf, "tmp.qx2b.txt: cannot open file\n",
                     "tmp.qx2c.txt: cannot open file for writing\n", fpat_mode)) {
      progress("Combining classifier text files done.\n");
      if (fpat_mode) result = build_cl_strings_fpat_actual(c->buf, 0, 1);
      else result = scan_info_in_filename_for_string(c->buf, '/', ',', 1);
      progress("Building combined classifier done.\n");
    }
  }
  // The flag is only ever raised, so a value set by an earlier call survives a call that writes no
  // rules.
  if (wrote && wrote_rules) *wrote_rules = 1;
  free_paths(a, b, c);
  free_paths(line, key, tagged);
  close_build_dir(dir);
  return result;
}

// Walks both automata in step, with one output state per reachable pair of states. A final value v
// refers to row v - 1 of lists, and where both sides are final the two rows are merged, which may
// append a row. Neither input is released here. The result is deterministic if both inputs are.
fsobject* union_with_lists_fso(fsobject* a, fsobject* b, int_array_2d* lists, uint32_t* row_count) {
  if (!a || !b || !lists || !row_count) return nullptr;
  uint32_t dim = a->spaceDim(a);
  // Labels are compared as plain numbers below, so both automata must share their alphabets before
  // any transition is read.
  if (dim != b->spaceDim(b) || dim == 0 || dim > kMaxBands || !unify_alphs_fso(a, b)) {
    REPORT_ERROR(ERR_ERROR, "The alphabets of the objects to be unified are incompatible");
    return nullptr;
  }
  alph_o* alphs[kMaxBands];
  for (uint32_t i = 0; i < dim; i++) alphs[i] = a->getAlph(a, i);
  fsobject* out = new_fso_from_alphs(dim, alphs, 1);
  hash_lpair* pairs = new_hash_lpair(2 * (a->nb_states + b->nb_states) + 2);
  fso_iter* ia = a->getTransX(a);
  fso_iter* ib = b->getTransX(b);
  // Per side, transitions as (labels..., arrival) records, kMaxBands + 1 words each.
  int_array* ta = new_int_array(64);
  int_array* tb = new_int_array(64);
  int_array* merged = new_int_array(16);
  uint32_t ok = out && pairs && ia && ib && ta && tb && merged;
  // The id of a pair doubles as its output state number, so the pair of start states has to
  // receive id 0.
  if (ok) ok = add_pair_hash_lpair(pairs, 0, 0) == 0;
  constexpr uint32_t W = kMaxBands + 1;
  // Collects the transitions of one state as fixed-size records sorted by label. With one band,
  // label 7 to state 12 is stored as 7, 0, 0, 0, 12. The side that has ended yields no records,
  // and kAbsent reports lack of memory.
  auto gather = [&](fsobject* f, fso_iter* it, uint32_t state, int_array* to) -> uint32_t {
    uint32_t n = 0;
    if (state == kEnd) return 0;
    uint32_t labels[kMaxBands] = {0, 0, 0, 0};
    for (fso_iter* t = f->firstTransX(f, it, state); t; t = f->nextTransX(f, t)) {
      f->labelsX(f, labels, t);
      uint32_t base = n * W;
      if (!reserve_int_array(to, base + W)) return kAbsent;
      for (uint32_t k = 0; k < kMaxBands; k++) to->items[base + k] = (int32_t)(k < dim ? labels[k] : 0);
      to->items[base + kMaxBands] = (int32_t)f->arrStateX(f, t);
      n++;
    }
    qsort(to->items, n, W * sizeof(int32_t), [](const void* x, const void* y) {
      const uint32_t* p = (const uint32_t*)x;
      const uint32_t* q = (const uint32_t*)y;
      for (uint32_t k = 0; k < kMaxBands; k++)
        if (p[k] != q[k]) return p[k] < q[k] ? -1 : 1;
      return 0;
    });
    return n;
  };
  auto final_of = [&](fsobject* f, uint32_t state) -> uint32_t { return state == kEnd ? 0 : f->stateType(f, state); };
  // The row of the merged list of rows x and y (each sorted, ended by kEnd).
  auto merged_row = [&](uint32_t x, uint32_t y) -> uint32_t {
    const int32_t* p = get_row_items_int_array_2d(lists, x);
    const int32_t* q = get_row_items_int_array_2d(lists, y);
    uint32_t n = 0;
    int32_t last = (int32_t)kEnd;
    // Both rows are sorted, so equal values arrive one after the other and comparing with the last
    // one drops repeats: {0, 4} and {4, 7} give {0, 4, 7}.
    auto put = [&](int32_t v) -> bool {
      if (n > 0 && v == last) return true;
      if (!set_int_array(merged, n++, v)) return false;
      last = v;
      return true;
    };
    while ((p && *p != (int32_t)kEnd) || (q && *q != (int32_t)kEnd)) {
      bool take_p = p && *p != (int32_t)kEnd && (!q || *q == (int32_t)kEnd || (uint32_t)*p <= (uint32_t)*q);
      if (!put(take_p ? *p++ : *q++)) return kAbsent;
    }
    // An equal row is reused, so equal lists get equal final values; this keeps the table small
    // and lets minimization join states that carry the same list. A match also requires the end
    // mark right after the last value, otherwise a longer row with the same beginning would be
    // taken.
    for (uint32_t r = 0; r < *row_count; r++) {
      const int32_t* row = get_row_items_int_array_2d(lists, r);
      if (!row) continue;
      uint32_t i = 0;
      while (i < n && row[i] == merged->items[i]) i++;
      if (i == n && row[i] == (int32_t)kEnd) return r;
    }
    uint32_t r = *row_count;
    for (uint32_t i = 0; i < n; i++)
      if (!set_int_array_2d(lists, r, i, merged->items[i])) return kAbsent;
    if (!set_int_array_2d(lists, r, n, (int32_t)kEnd)) return kAbsent;
    (*row_count)++;
    return r;
  };
  auto ensure_state = [&](uint32_t s) -> bool {
    while (out->nb_states <= s) {
      uint32_t before = out->nb_states;
      if (out->addState(out) != before + 1) return false;
    }
    return true;
  };
  // The pair table is also the work queue: transitions found below add new pairs at its end, so
  // the bound must be read again on each round.
  for (uint32_t id = 0; ok && id < pairs->pair_count; id++) {
    uint32_t pa = 0, pb = 0;
    get_pair_hash_lpair(&pa, &pb, id, pairs);
    if (!ensure_state(id)) {
      ok = 0;
      break;
    }
    uint32_t fa = final_of(a, pa), fb = final_of(b, pb);
    uint32_t value = fa ? fa : fb;
    if (fa && fb) {
      // Final values are one higher than their row, because 0 means not final. With fa 1 and fb 2,
      // rows 0 and 1 are merged; if the result is stored as row 2, the state gets value 3.
      uint32_t r = merged_row(fa - 1, fb - 1);
      if (r == kAbsent) {
        ok = 0;
        break;
      }
      value = r + 1;
    }
    out->setStateType(out, id, value);
    uint32_t na = gather(a, ia, pa, ta), nb = gather(b, ib, pb, tb);
    if (na == kAbsent || nb == kAbsent) {
      ok = 0;
      break;
    }
    uint32_t i = 0, j = 0;
    while (ok && (i < na || j < nb)) {
      const uint32_t* x = i < na ? (const uint32_t*)ta->items + i * W : nullptr;
      const uint32_t* y = j < nb ? (const uint32_t*)tb->items + j * W : nullptr;
      // Negative means that the smallest label occurs only in a, positive only in b, and zero in
      // both. A side without the label moves to kEnd. At least one side always advances, so the
      // pair of two ended sides never arises.
      int32_t order = 0;
      if (!x) order = 1;
      else if (!y) order = -1;
      else
        for (uint32_t k = 0; k < kMaxBands && order == 0; k++)
          if (x[k] != y[k]) order = x[k] < y[k] ? -1 : 1;
      uint32_t to_a = order <= 0 ? x[kMaxBands] : kEnd;
      uint32_t to_b = order >= 0 ? y[kMaxBands] : kEnd;
      const uint32_t* labels = order <= 0 ? x : y;
      if (order <= 0) i++;
      if (order >= 0) j++;
      uint32_t target = add_pair_hash_lpair(pairs, to_a, to_b);
      // The arrival state has to exist before a transition to it is added, and it may be a pair
      // that was seen just now.
      if (target == kAbsent || !ensure_state(target)) {
        ok = 0;
        break;
      }
      out->addTrans(out, id, labels, target);
    }
  }
  if (ia) a->freeTransX(a, ia);
  if (ib) b->freeTransX(b, ib);
  if (ta) free_array(ta);
  if (tb) free_array(tb);
  if (merged) free_array(merged);
  if (pairs) free_hash_lpair(pairs);
  if (!ok) {
    release(out);
    return nullptr;
  }
  return out;
}

// Collects the expressions with their pattern numbers, then builds a forward automaton with
// failure links and a reversed one, both of whose final values select lists of entry numbers. An
// entry number in turn selects an information text. Returns null if no expression compiles or a
// building step fails.
fpat* build_simple_regex_fpat_qx_data(d_string_array* files, hash_string* texts, uint32_t nb_files,
                                      uint32_t folding) {
  d_string* dir = open_build_dir("Combine regex.\n");
  if (!dir) return nullptr;
  d_string* a = work_path(dir->buf, "tmp.qx3a.txt");
  d_string* b = work_path(dir->buf, "tmp.qx3b.txt");
  d_string* line = new_d_string(256);
  fpat* result = nullptr;
  FILE* out = a && b && line ? fopen_native(a->buf, "w") : nullptr;
  if (!out) {
    if (a) REPORT_ERROR(ERR_ERROR, "%s: cannot open file for writing\n", a->buf);
    free_paths(a, b, line);
    close_build_dir(dir);
    return nullptr;
  }
  for (uint32_t i = 0; i < nb_files; i++) {
    const char* name = nullptr;
    FILE* in = open_input(files, i, &name);
    if (!in) continue;
    uint32_t pattern = texts ? find_hash_string(name, texts) : kAbsent;
    for (uint32_t n = 0; pattern != kAbsent && read_line_d_string(line, in); n++) {
      // Only the first line of a file can be this header; the same text further down is handled
      // like any other line.
      if (n == 0 && strncmp(line->buf, "__REGEX__", 9) == 0) continue;
      // The last comma separates the information, because an expression may contain commas itself:
      // "a{1,2},x" from pattern 3 becomes "a{1,2},3:x". An information part therefore cannot
      // contain a comma.
      char* comma = strrchr(line->buf, ',');
      if (!comma) continue;
      fprintf(out, "%.*s%u:%s\n", (int)(comma + 1 - line->buf), line->buf, pattern, comma + 1);
    }
    fclose(in);
  }
  fclose(out);
  // Each (expression, information) line stays its own entry: the union below
  // joins the entries of equal expressions in its list-valued finals.
  sort_lines(a->buf, b->buf, 0, nullptr);
  progress("Combining regex text files done.\n");

  init_parse_repository();
  FILE* in = fopen_native(b->buf, "r");
  int_array_2d* rows = in ? new_array_2d(16) : nullptr;
  int_array* offsets = in ? new_int_array(16) : nullptr;
  d_string* block = in ? new_d_string(256) : nullptr;
  uint32_t ok = in && rows && offsets && block;
  if (!in) REPORT_ERROR(ERR_ERROR, "%s: cannot open file\n", b->buf);
  uint32_t row_count = 0;
  uint32_t k = 0;
  fsobject* acc = nullptr;
  fsobject* racc = nullptr;
  while (ok && read_line_d_string(line, in)) {
    char* comma = strrchr(line->buf, ',');
    if (!comma) continue;
    *comma = 0;
    const char* info = comma + 1;
    fsobject* e = folding ? compile_str_nocase_qreg(line->buf, 0, nullptr, nullptr)
                          : compile_str_qreg(line->buf, 0, nullptr, nullptr);
    // An expression that does not parse is reported and left out of the automata. Its text still
    // takes an entry number below, so the numbers of later entries stay in line with their
    // offsets.
    if (!e) {
      REPORT_ERROR(ERR_ERROR, "Failed to parse regular expression \"%s\"\n", line->buf);
    } else {
      uint32_t r = row_count;
      // Each expression starts with a row that holds just its own entry number. The unions append
      // further rows for expressions that match the same text.
      if (!set_int_array_2d(rows, r, 0, (int32_t)k) || !set_int_array_2d(rows, r, 1, (int32_t)kEnd)) ok = 0;
      else {
        row_count++;
        set_final_values(e, r + 1);
        // Matches are found forward and their starts and values backward:
        // both directions carry the same list-valued finals.
        fsobject* back = reversed(e, r + 1);
        if (!back) {
          ok = 0;
        } else {
          // Each union takes its automaton, whatever becomes of the other.
          uint32_t forward = add_to(&acc, e, rows, &row_count);
          ok = add_to(&racc, back, rows, &row_count) && forward;
          // The accumulator now owns the automaton, so the pointer is cleared to keep the release
          // below from freeing it a second time.
          e = nullptr;
        }
      }
      release(e);
    }
    // The offset is taken before the text is appended, and the terminating zero is stored with it.
    // The texts "3:a" and "3:b" therefore start at 0 and 4, and the block is 8 bytes long.
    if (ok && !set_int_array(offsets, k, (int32_t)block->len)) ok = 0;
    if (ok) {
      append_bytes_d_string(block, info, strlen(info) + 1);
    }
    k++;
  }
  if (in) fclose(in);
  release_parse_repository();

  if (ok && acc && racc) {
    // The unions shrink only results above the limit, so both accumulators get a last pass here
    // before the failure links are computed on the final state numbers.
    acc = shrink(acc);
    racc = shrink(racc);
    int_array* fail = new_int_array(2 * acc->nb_states + 2);
    uint32_t states = 0;
    fsobject* failure = fail ? build_failure_fso_fpat(fail, &states, acc) : nullptr;
    result = failure ? new_fpat() : nullptr;
    if (result) {
      result->fso = failure;
      result->fail = fail;
      result->nb_fail = states;
      result->rev_fso = racc;
      // The result owns the reversed automaton from here on, while acc stays with this function
      // and is released at the end.
      racc = nullptr;
    } else {
      release(failure);
      if (fail) free_array(fail);
    }
    fpat_values* v = result ? new_fpat_values() : nullptr;
    // The value lists are read by final value: row 0 stays empty.
    int_array_2d* packed = v ? new_array_2d(row_count + 2) : nullptr;
    uint32_t built = packed != nullptr;
    if (built) built = set_int_array_2d(packed, 0, 0, (int32_t)kEnd) != nullptr;
    // Each row moves up by one, so a final value can be used as the row index directly: value 1
    // reads what was row 0. The end mark is copied separately because the inner loop stops at it.
    for (uint32_t r = 0; built && r < row_count; r++) {
      const int32_t* row = get_row_items_int_array_2d(rows, r);
      uint32_t i = 0;
      for (; built && row && row[i] != (int32_t)kEnd; i++) built = set_int_array_2d(packed, r + 1, i, row[i]) != nullptr;
      if (built) built = set_int_array_2d(packed, r + 1, i, (int32_t)kEnd) != nullptr;
    }
    static_int_lists* lists = built ? new_static_int_lists(packed, row_count + 1) : nullptr;
    // The entry after the last line is an empty text at the block's end.
    if (lists) built = set_int_array(offsets, k, (int32_t)block->len) != nullptr && append_bytes_d_string(block, "", 1);
    if (lists && built) {
      v->compressed = 0;
      // The count includes the empty text added at the end. For the two texts above, the offsets
      // are 0, 4 and 8, and the block size is 9.
      v->nb_infos = k + 1;
      v->info_offsets = (uint32_t*)alloc_mem((uint64_t)(k + 1) * sizeof(uint32_t));
      v->info_size = (uint32_t)block->len;
      v->info_text = (char*)alloc_mem(block->len ? block->len : 1);
      if (v->info_offsets && v->info_text) {
        memcpy(v->info_offsets, offsets->items, (uint64_t)(k + 1) * sizeof(uint32_t));
        memcpy(v->info_text, block->buf, block->len);
        v->ref_count = 1;
        result->values = v;
        result->value_lists = lists;
        result->nb_value_lists = row_count + 1;
        // The result has taken over the lists and the values, so both pointers are cleared and the
        // cleanup below frees them only when this point was not reached.
        lists = nullptr;
        v = nullptr;
        progress("Building combined regex done.\n");
      } else {
        built = 0;
      }
    }
    if (lists) free_static_int_lists(lists, 0);
    if (v) free_fpat_values(v, 0);
    if (packed) free_int_array_2d(packed);
    // An fpat without its values is of no use to a caller, so a partly built one is freed and null
    // is returned instead.
    if (!result || !result->values) {
      if (result) free_fpat(result, 0);
      result = nullptr;
    }
  }
  release(acc);
  release(racc);
  if (rows) free_int_array_2d(rows);
  if (offsets) free_array(offsets);
  if (block) free_d_string(block);
  free_paths(a, b, line);
  close_build_dir(dir);
  return result;
}
