/*
 * Compiles entry files of keys and class strings into dictionaries, passing through temporary
 * files beside the input. The class-string path writes a bare key list, compiles it, then swaps in
 * a value table holding the class strings. The class path turns keys into a transducer, by way of
 * a sorted list or of slash paths, and hands it to dictionary_over with the file the values come
 * from. A class_work owns the temporary names of one class build, so end_class_work has to run
 * last, after the automaton has been loaded back.
 */
#include "patterns/fpat/fpat_class.h"

#include <string.h>
#include <unistd.h>

#include "containers/external_sort/t_sort.h"
#include "automata/at_l13/at_l13.h"
#include "automata/at_l13/dicnum_builder.h"
#include "automata/fsobject/fso_registry.h"
#include "automata/fsobject/fsobject.h"
#include "automata/tr_d143/tr_d143.h"
#include "automata/tr_l143/tr_l143.h"
#include "patterns/fpat/fpat.h"
#include "patterns/fpat/fpat_build.h"
#include "base/dstring/d_string.h"
#include "base/error/error.h"
#include "base/load/load.h"
#include "base/runtime/wrappers.h"
#include "base/stream/stream.h"

namespace {

constexpr const char* ENTRIES_NAME = "normalizes_entries_clmatcher_mcat_matcher";
constexpr const char* CL_STRINGS_NAME = "build_cl_strings_fpat_actual";
constexpr uint32_t LIST_CHUNK = 65536;
constexpr uint32_t SORT_CHUNK = 10000000;
constexpr uint32_t FSO_FILE_WORD = 106;

inline void release(fsobject* f) {
  if (f) release_or_destroy_fso(f);
}

void report_unable(const char* name, const char* path) {
  report_located_error(ERR_ERROR, __FILE__, __LINE__, name, new_printf_d_string("Unable to open %s.", path));
}

// Line without its line end; its length.
size_t line_length(const d_string* line) {
  // Strips a whole run of line-end bytes, so "ab,c\r\n" gives 4. The buffer itself is left
  // unchanged.
  size_t n = line->len;
  while (n && (line->buf[n - 1] == '\n' || line->buf[n - 1] == '\r')) n--;
  return n;
}

// ---- class-string builds

fpat* cl_strings(const char* path, int32_t coded, int32_t option, int32_t lower) {
  // Runs in two passes over the same entry file: the first extracts keys for the automaton, the
  // second, inside the value-table builder, reads the class strings against the finished
  // transducer.
  if (!path) return nullptr;
  FILE* in = open_stream(path, "r");
  if (!in) {
    report_unable(ENTRIES_NAME, path);
    return nullptr;
  }
  d_string* name = new_d_string(256);
  d_string* line = new_d_string(256);
  FILE* out = name && line ? create_work_file_fpat(name, path, ".cls1", ENTRIES_NAME) : nullptr;
  bool ok = out != nullptr;
  while (ok && read_line_d_string(line, in)) {
    size_t n = line_length(line);
    // The search stops at the first comma and knows no backslash escape: "Lyon,CITY,FR" is written
    // as "Lyon,5", and "CITY,FR" is left for the value table.
    const char* comma = (const char*)memchr(line->buf, ',', n);
    // Only the key matters here: the class strings come in through the value table.
    if (comma) fprintf(out, "%.*s,5\n", (int)(comma - line->buf), line->buf);
  }
  fclose(in);
  // Buffered output may fail only when it is flushed, so a failed close also cancels the build.
  if (out && fclose(out) != 0) ok = false;
  fpat* d = ok ? build_dicnum_fpat(name->buf, option, lower) : nullptr;
  remove_work_file_fpat(name);
  free_d_string(name);
  free_d_string(line);
  if (!d) return nullptr;
  convert_fsos_tr_fpat(d, 1);
  // The new value table is built against rev_fso in tr_d143 form, so any other kind ends the build
  // before the table is attempted.
  if (!d->rev_fso || d->rev_fso->fso_type_code != FSO_TR_D143) {
    report_located_error(ERR_ERROR, __FILE__, __LINE__, CL_STRINGS_NAME,
                         new_printf_d_string("Incorrect transducer type after optimization"));
    free_fpat(d, 0);
    return nullptr;
  }
  fpat_values* v = lower ? build_info_lower_values_fpat(path, d->rev_fso, 1, coded)
                         : build_info_values_fpat(path, d->rev_fso, 1, coded);
  if (!v) {
    free_fpat(d, 0);
    return nullptr;
  }
  // The table made from the "key,5" list is dropped only once its replacement exists. On the
  // failure path above, d still owns the old one and free_fpat takes both.
  free_fpat_values(d->values, 0);
  d->values = v;
  if (lower) d->lowercase = 1;
  return d;
}

// Settings carried through the untyped context of split_build_fpat to each piece. The object lives
// on the stack of build_split_cl_strings_fpat, so it is valid only during that call.
struct cl_piece {
  int32_t coded;
  int32_t option;
  int32_t lower;
};

fpat* build_cl_piece(const char* piece, void* context) {
  cl_piece* p = (cl_piece*)context;
  return build_cl_strings_case_fpat(piece, p->coded, p->option, p->lower);
}

}  // namespace

fpat* build_cl_strings_fpat_actual(const char* path, int32_t coded, int32_t option) {
  return cl_strings(path, coded, option, 0);
}

fpat* build_lower_cl_strings_fpat(const char* path, int32_t coded, int32_t option) {
  return cl_strings(path, coded, option, 1);
}

fpat* build_cl_strings_case_fpat(const char* path, int32_t coded, int32_t option, int32_t lower) {
  return cl_strings(path, coded, option, lower ? 1 : 0);
}

fpat* build_split_cl_strings_fpat(const char* path, int32_t coded, int32_t option, uint32_t pieces,
                                  int32_t keep_case) {
  // The public flag asks to keep case while the builders ask to lower it, hence the inversion:
  // keep_case 0 becomes lower 1.
  cl_piece p = {coded, option, keep_case ? 0 : 1};
  return split_build_fpat(path, pieces, build_cl_piece, &p);
}

// ---- class builds

namespace {

// The work files of one class build, all removed at the end.
struct class_work {
  const char* path;
  const char* operation;
  // Six is exactly what the sorted build needs: the key list, the sorted list and four files in
  // sorted_transducer. The path build takes three. A further stage needs a larger array and a new
  // limit in work_file.
  d_string* names[6];
  uint32_t count;
  d_string* line;
  d_string* key;
};

// Clearing the struct first sets count to 0, so end_class_work can follow even when this returns
// false.
bool new_class_work(class_work* w, const char* path, const char* operation) {
  *w = {};
  w->path = path;
  w->operation = operation;
  w->line = new_d_string(256);
  w->key = new_d_string(256);
  return w->line && w->key;
}

// A new work file of the build; null after a report.
FILE* work_file(class_work* w, const char* suffix, d_string** name) {
  if (w->count >= 6) return nullptr;
  d_string* n = new_d_string(256);
  if (!n) return nullptr;
  // The name is recorded before the file is created, so end_class_work also frees it when creation
  // fails.
  w->names[w->count++] = n;
  *name = n;
  return create_work_file_fpat(n, w->path, suffix, w->operation);
}

void end_class_work(class_work* w) {
  // Names handed out by work_file are owned here. Pointers such as list, sorted or keys in the
  // callers dangle after this loop.
  for (uint32_t i = 0; i < w->count; i++) {
    remove_work_file_fpat(w->names[i]);
    free_d_string(w->names[i]);
  }
  free_d_string(w->line);
  free_d_string(w->key);
}

// The key of a class line into key (a backslash makes the next byte literal,
// lower-cased when asked); the class string's start, or null without a comma.
const char* class_key(d_string* key, const char* line, size_t n, int32_t lower) {
  reset_d_string(key);
  for (size_t i = 0; i < n; i++) {
    char c = line[i];
    if (c == ',') return line + i + 1;
    // The byte after a backslash is taken before the comma test can see it, so "a\,b,X" gives the
    // key "a,b" and returns the start of "X". A backslash at the very end of the line stands for
    // itself.
    if (c == '\\' && i + 1 < n) c = line[++i];
    if (lower && c >= 'A' && c <= 'Z') c = (char)(c - 'A' + 'a');
    append_char_d_string(key, c);
  }
  // Without a comma the key still holds the whole line, which the sorted build relies on to accept
  // such lines.
  return nullptr;
}

// The key automaton of a 'key,5' list by the numbered builder.
at_l13* key_automaton(const char* list, int32_t option) {
  dicnum_builder* b = new_dicnum_builder();
  if (!b) return nullptr;
  set_separator_dicnum_builder(b, ',');
  set_chunk_dicnum_builder(b, LIST_CHUNK);
  set_mode_dicnum_builder(b, 0);
  set_option_dicnum_builder(b, option);
  // A list that cannot be set gives a null automaton; the builder is released on both outcomes.
  at_l13* a = set_file_dicnum_builder(b, list) ? lst_tvf_atl13_buff(b) : nullptr;
  release_dicnum_builder(b, b->owner);
  return a;
}

// Opens a work file for reading and checks the kind its header names; the
// stream back at the start, or null.
FILE* open_kind(const d_string* name, uint32_t kind) {
  FILE* f = open_stream(name->buf, "rb");
  if (!f) return nullptr;
  uint32_t first = 0;
  uint32_t second = read_header_stream(f, &first);
  // The stream is rewound because the header has just been consumed, and the reading code that
  // follows expects to start at the first byte.
  if (first != FSO_FILE_WORD || second != kind || fseek(f, 0, SEEK_SET) != 0) {
    fclose(f);
    return nullptr;
  }
  return f;
}

bool close_written(FILE* f) {
  // The error flag must be read before fclose ends the stream, and the close must happen whatever
  // the flag says.
  bool ok = !ferror(f);
  return fclose(f) == 0 && ok;
}

// The sorted build's chain of work files from the sorted key list to the
// loaded transducer: key automaton, its tr_l143, its tr_d143, the FSO file.
fsobject* sorted_transducer(class_work* w, const d_string* sorted, int32_t option) {
  d_string *aut, *trans, *trans2, *fs;
  // Each stage writes its result, frees the in-memory form and reads the file back before
  // converting further, so only the file carries data from one stage to the next.
  at_l13* a = key_automaton(sorted->buf, option);
  if (!a) return nullptr;
  FILE* f = work_file(w, ".tmp2.sort.aut", &aut);
  bool ok = f != nullptr;
  if (f) {
    write_at_l13(f, a);
    ok = close_written(f);
  }
  // Freed before ok is tested, so the failure return has nothing left to clean up but the files,
  // which belong to w.
  free_at_l13(a);
  if (!ok) return nullptr;

  f = open_kind(aut, FSO_AT_L13);
  if (!f) {
    report_error_text(ERR_ERROR, "Unknwon file type in _compord.\n");
    return nullptr;
  }
  a = read_at_l13(f);
  fclose(f);
  tr_l143* t = a && settle_acyclic_fpat(a) ? init_tr_l143(a->nb_states + 1) : nullptr;
  ok = t && at_l13_to_tr_l143(t, a);
  free_at_l13(a);
  f = ok ? work_file(w, ".tmp2.txt.sort.trans", &trans) : nullptr;
  if (f) {
    write_tr_l143(f, t);
    ok = close_written(f);
  } else {
    // A null f covers both a failed conversion and a file that could not be created.
    ok = false;
  }
  free_tr_l143(t);
  if (!ok) return nullptr;

  f = open_kind(trans, FSO_TR_L143);
  if (!f) {
    report_error_text(ERR_ERROR, "I don't known this structure.\n");
    return nullptr;
  }
  t = read_tr_l143(f);
  fclose(f);
  tr_d143* td = t ? tr_l143_to_tr_d143(t, nullptr, 0) : nullptr;
  free_tr_l143(t);
  f = td ? work_file(w, ".tmp2.txt.sort.trans.2", &trans2) : nullptr;
  ok = f != nullptr;
  if (f) {
    // The header is written separately from the tr_d143 body. The reading side mirrors this by
    // consuming the header before read_tr_d143.
    write_header_stream(f, FSO_FILE_WORD, FSO_TR_D143);
    write_tr_d143(f, td);
    ok = close_written(f);
  }
  if (td) release_tr_d143(td, 0);
  if (!ok) return nullptr;

  f = open_kind(trans2, FSO_TR_D143);
  if (f) {
    uint32_t first;
    read_header_stream(f, &first);
    td = read_tr_d143(f);
    fclose(f);
  } else {
    report_error_text(ERR_ERROR, "I don't known this structure.\n");
    td = nullptr;
  }
  fsobject* fso = td ? fso_from_tr_d143(td) : nullptr;
  // Once wrapped, td is released through fso; if wrapping failed it has no owner and is released
  // directly.
  if (!fso) {
    if (td) release_tr_d143(td, 0);
    return nullptr;
  }
  f = work_file(w, ".tmp2.txt.sort.fs", &fs);
  ok = f && write_fso(f, fso);
  if (f && !close_written(f)) ok = false;
  release(fso);
  // The file has to be closed and still present here, so the load comes before the caller's
  // end_class_work.
  return ok ? load_fsobject(fs->buf) : nullptr;
}

fpat* dictionary_over(fsobject* t, const char* values_path, tokenizer_o* tokenizer, case_semantic* cs,
                      int32_t coded, int32_t lower_values, int32_t lower) {
  // Takes over t and releases it whether or not a dictionary results. lower_values picks how the
  // value file's keys are read, while lower only marks the dictionary; they differ when that file
  // is already lower-cased.
  if (!t) return nullptr;
  fpat* d = transducer_dictionary_fpat(t, values_path, tokenizer, cs, coded, lower_values);
  release(t);
  if (d && lower) d->lowercase = 1;
  // A dictionary without values is useless to these builds, so a missing table counts as failure.
  if (d && !d->values) {
    free_fpat(d, 0);
    return nullptr;
  }
  return d;
}

}  // namespace

fpat* build_sorted_class_fpat(const char* path, tokenizer_o* tokenizer, case_semantic* cs, int32_t coded,
                              int32_t option, int32_t lower) {
  if (!path) return nullptr;
  FILE* in = open_stream(path, "r");
  if (!in) {
    report_unable("build_sorted_class_fpat", path);
    return nullptr;
  }
  class_work w;
  d_string *list = nullptr, *sorted = nullptr;
  bool ok = new_class_work(&w, path, "build_sorted_class_fpat");
  FILE* out = ok ? work_file(&w, ".tmp2.txt", &list) : nullptr;
  ok = out != nullptr;
  while (ok && read_line_d_string(w.line, in)) {
    size_t n = line_length(w.line);
    if (n == 0) continue;
    // The result is ignored on purpose: a line without a comma is still a key here.
    class_key(w.key, w.line->buf, n, lower);
    fprintf(out, "%s,5\n", w.key->buf);
  }
  fclose(in);
  if (out && !close_written(out)) ok = false;
  // Creating and closing the empty file reserves its unique name, which t_sort then receives as
  // its output.
  FILE* s = ok ? work_file(&w, ".tmp2.txt.sort", &sorted) : nullptr;
  if (s && !close_written(s)) ok = false;
  ok = ok && s && t_sort(list->buf, sorted->buf, 0, 0, 1, SORT_CHUNK) == 0;
  // Values come from the original entry file, whose keys are not yet lower-cased, so lower is
  // passed for the table as well as for the mark.
  fpat* d = ok ? dictionary_over(sorted_transducer(&w, sorted, option), path, tokenizer, cs, coded, lower, lower)
               : nullptr;
  end_class_work(&w);
  return d;
}

fpat* build_path_class_fpat(const char* path, tokenizer_o* tokenizer, case_semantic* cs, int32_t coded,
                            int32_t option, int32_t lower) {
  if (!path) return nullptr;
  FILE* in = open_stream(path, "r");
  if (!in) {
    report_unable("build_path_class_fpat", path);
    return nullptr;
  }
  class_work w;
  d_string *keys = nullptr, *classes = nullptr, *fs = nullptr;
  bool ok = new_class_work(&w, path, "build_path_class_fpat");
  d_string* previous = ok ? new_d_string(256) : nullptr;
  d_string* slash = ok ? new_d_string(256) : nullptr;
  FILE* f2 = previous && slash ? work_file(&w, ".tmp2.txt", &keys) : nullptr;
  FILE* f3 = f2 ? work_file(&w, ".tmp3.txt", &classes) : nullptr;
  ok = f2 && f3;
  bool written = false;
  while (ok && read_line_d_string(w.line, in)) {
    size_t n = line_length(w.line);
    if (n == 0) continue;
    // Ending the line here keeps the line end out of both the class string, which points into this
    // buffer, and the error message.
    w.line->buf[n] = 0;
    const char* value = class_key(w.key, w.line->buf, n, lower);
    if (!value) {
      report_located_error(ERR_ERROR, __FILE__, __LINE__, "build_path_class_fpat",
                           new_printf_d_string("data format wrong [%s]\n", w.line->buf));
      ok = false;
      break;
    }
    // Blanks become "/"; no "/" at either end, one between two words.
    reset_d_string(slash);
    for (uint64_t i = 0; i < w.key->len; i++) {
      char c = w.key->buf[i];
      if (c == ' ' || c == '\t') c = '/';
      // For "new  york" the first blank gives "new/" and the second is skipped, giving "new/york".
      // Slashes already in the key collapse the same way, and an escaped blank counts as a blank
      // because class_key has removed its backslash.
      if (c == '/' && (slash->len == 0 || slash->buf[slash->len - 1] == '/')) continue;
      append_char_d_string(slash, c);
    }
    while (slash->len && slash->buf[slash->len - 1] == '/') set_len_d_string(slash, slash->len - 1);
    if (slash->buf) slash->buf[slash->len] = 0;
    if (slash->len == 0) fprintf(stderr, "data wrong [%s]\n", w.line->buf);
    // Only a repeat of the line before is caught; its first class string stays.
    if (written && previous->len == slash->len && memcmp(previous->buf, slash->buf, slash->len) == 0) continue;
    // Both files get the same path on matching lines: this one feeds the automaton, the next
    // supplies the values. Writing to only one would leave a key without its class string.
    fprintf(f2, "%s,5\n", slash->buf);
    fprintf(f3, "%s,%s\n", slash->buf, value);
    set_bytes_d_string(previous, slash->buf, slash->len);
    written = true;
  }
  fclose(in);
  if (f2 && !close_written(f2)) ok = false;
  if (f3 && !close_written(f3)) ok = false;
  fsobject* t = nullptr;
  if (ok) {
    at_l13* a = key_automaton(keys->buf, option);
    fsobject* k = a ? fso_from_at_l13(a) : nullptr;
    // On success k owns the automaton; otherwise it is still ours to free.
    if (!k && a) free_at_l13(a);
    FILE* f = k ? work_file(&w, ".tmp2.fs", &fs) : nullptr;
    bool saved = f && write_fso(f, k);
    if (f && !close_written(f)) saved = false;
    release(k);
    t = saved ? load_fsobject(fs->buf) : nullptr;
  }
  // The classes file already holds keys in final case and slash form, so its values are read with
  // lowering off and only the dictionary is marked.
  fpat* d = t ? dictionary_over(t, classes->buf, tokenizer, cs, coded, 0, lower) : nullptr;
  free_d_string(previous);
  free_d_string(slash);
  end_class_work(&w);
  return d;
}

fpat* build_class_fpat(const char* path, tokenizer_o* tokenizer, case_semantic* cs, int32_t coded, int32_t sorting,
                       int32_t option) {
  return sorting ? build_sorted_class_fpat(path, tokenizer, cs, coded, option, 0)
                 : build_path_class_fpat(path, tokenizer, cs, coded, option, 0);
}

fpat* build_lower_class_fpat(const char* path, tokenizer_o* tokenizer, case_semantic* cs, int32_t coded,
                             int32_t sorting, int32_t option) {
  return sorting ? build_sorted_class_fpat(path, tokenizer, cs, coded, option, 1)
                 : build_path_class_fpat(path, tokenizer, cs, coded, option, 1);
}
