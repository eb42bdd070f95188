/*
 * Turns a file of "key,value" lines into a dictionary with two automata: a goto automaton with
 * failure links over the keys, and a second automaton over the reversed keys that leads to the
 * values. An entry file is first split into work lists beside it, the automata are built from
 * those lists, and the work files are removed on success and failure alike. The numbered build
 * keeps values in a table behind the reverse automaton, while the wildcard build puts them into
 * the reversed list itself. A token-path variant rewrites the lines and then runs the numbered
 * build. The split variant builds and saves one piece at a time, then loads the saved pieces under
 * one container.
 */
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "automata/at_l13/at_l13.h"
#include "automata/at_l13/at_l13_list.h"
#include "automata/at_l13/dicnum_builder.h"
#include "automata/fso_props/fso_props.h"
#include "automata/fsobject/fso_determinize.h"
#include "automata/fsobject/fso_minimize.h"
#include "automata/fsobject/fso_prune.h"
#include "automata/fsobject/fso_registry.h"
#include "automata/fsobject/fsobject.h"
#include "automata/tr_d143/tr_d143.h"
#include "automata/tr_l143/tr_l143.h"
#include "patterns/fpat/fpat.h"
#include "patterns/fpat/fpat_build.h"
#include "memory/mem/mem.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "base/error/error.h"
#include "base/file/file_info.h"
#include "base/load/load.h"
#include "base/runtime/wrappers.h"
#include "base/stream/stream.h"
#include "tokenizers/case/case_semantic.h"
#include "tokenizers/tokenizer_o/tkzo_state.h"
#include "unicode/u_tokenizer_o/tokenizer_o.h"

namespace {

constexpr uint32_t LIST_CHUNK = 65536;
constexpr const char* DICNUM_NAME = "build_dicnum_fpat";
constexpr const char* NORMALIZED_NAME = "normalizes_entries_clmatcher_mcat_matcher";

inline void release(fsobject* f) {
  if (f) release_or_destroy_fso(f);
}

void report_unable(const char* name, const char* path, const char* suffix) {
  report_located_error(ERR_ERROR, __FILE__, __LINE__, name, new_printf_d_string("Unable to open %s%s.", path, suffix));
}

// Writes the reversed key: bytes from last to first, but the escapes "\c",
// "\n" and "\r" keep their two bytes in order.
void write_reversed(FILE* f, const char* key, size_t n) {
  size_t i = n;
  while (i > 0) {
    if (i >= 2 && key[i - 2] == '\\' && (key[i - 1] == 'c' || key[i - 1] == 'n' || key[i - 1] == 'r')) {
      // Only an escape when its backslash is not itself the second byte of one.
      size_t run = 0;
      while (run < i - 1 && key[i - 2 - run] == '\\') run++;
      if (run % 2 == 1) {
        fputc(key[i - 2], f);
        fputc(key[i - 1], f);
        i -= 2;
        continue;
      }
    }
    fputc(key[--i], f);
  }
}

// The key of an entry line (text before the first comma, lower-cased when
// asked) and its value; false for a line without a comma or with an empty key.
bool split_entry(char* line, size_t len, int32_t lower, size_t* key_len, const char** value) {
  char* comma = (char*)memchr(line, ',', len);
  // The first comma counts, so "a,b,c" has the key "a" and the value "b,c", while ",7" is refused
  // for its empty key.
  if (!comma || comma == line) return false;
  *key_len = (size_t)(comma - line);
  *value = comma + 1;
  // Lower-casing happens in the caller's buffer, so both lists written from it afterwards get the
  // same key. It touches ASCII letters only and never changes the key's length.
  if (lower)
    for (size_t i = 0; i < *key_len; i++)
      if (line[i] >= 'A' && line[i] <= 'Z') line[i] = (char)(line[i] - 'A' + 'a');
  return true;
}

// The work files of one build.
struct work_files {
  // Keys in reading order, one per line, the input of the goto automaton.
  d_string* fp1;
  // Reversed keys, with ",value" in the wildcard build only.
  d_string* fp2;
  // The goto automaton on disk, used by the numbered build alone.
  d_string* ffs;
  d_string* line;
};

// All four fields are assigned before they are tested, so end_work never meets an unset pointer,
// even when one allocation fails.
bool new_work(work_files* w) {
  w->fp1 = new_d_string(256);
  w->fp2 = new_d_string(256);
  w->ffs = new_d_string(256);
  w->line = new_d_string(256);
  return w->fp1 && w->fp2 && w->ffs && w->line;
}

// The files go before the strings, because the strings hold the names needed to unlink them.
void end_work(work_files* w) {
  remove_work_file_fpat(w->fp1);
  remove_work_file_fpat(w->fp2);
  remove_work_file_fpat(w->ffs);
  free_d_string(w->fp1);
  free_d_string(w->fp2);
  free_d_string(w->ffs);
  free_d_string(w->line);
}

// Splits the entry file into the key list and the reversed-key list (with
// ",value" when with_values is set). False after a report.
bool write_key_lists(work_files* w, const char* path, int32_t lower, bool with_values) {
  FILE* in = open_stream(path, "r");
  if (!in) {
    report_unable(DICNUM_NAME, path, "");
    return false;
  }
  FILE* f1 = create_work_file_fpat(w->fp1, path, ".fp1", DICNUM_NAME);
  // The second file is not tried after the first has failed, so one failure gives one report.
  FILE* f2 = f1 ? create_work_file_fpat(w->fp2, path, ".fp2", DICNUM_NAME) : nullptr;
  bool ok = f1 && f2;
  while (ok && read_line_d_string(w->line, in)) {
    size_t key_len;
    const char* value;
    if (!split_entry(w->line->buf, w->line->len, lower, &key_len, &value)) continue;
    fwrite(w->line->buf, 1, key_len, f1);
    fputc('\n', f1);
    write_reversed(f2, w->line->buf, key_len);
    if (with_values) fprintf(f2, ",%s", value);
    fputc('\n', f2);
  }
  fclose(in);
  // Buffered bytes may reach the disk only at the close, so a failed close counts as a failed
  // write. The file itself stays until end_work removes it.
  if (f1 && fclose(f1) != 0) ok = false;
  if (f2 && fclose(f2) != 0) ok = false;
  return ok;
}

// The minimal automaton of a list file by the numbered builder.
at_l13* dicnum_list(const char* list, int32_t option) {
  dicnum_builder* b = new_dicnum_builder();
  if (!b) return nullptr;
  set_separator_dicnum_builder(b, ',');
  set_chunk_dicnum_builder(b, LIST_CHUNK);
  set_mode_dicnum_builder(b, 2);
  set_option_dicnum_builder(b, option);
  at_l13* a = set_file_dicnum_builder(b, list) ? lst_tvf_atl13_buff(b) : nullptr;
  // The builder is released whether or not it produced an automaton, and the result is used after
  // it is gone.
  release_dicnum_builder(b, b->owner);
  return a;
}

// The minimal automaton of a list file by the list builder in mode.
at_l13* list_automaton(const char* list, int32_t mode) {
  FILE* f = open_stream(list, "r");
  if (!f) return nullptr;
  at_l13* a = build_from_list_file_at_l13(f, ',', LIST_CHUNK, mode);
  fclose(f);
  return a;
}

// The goto automaton and failure links of the key automaton k (released) into d.
bool add_goto(fpat* d, fsobject* k) {
  // A null k is a plain failure, so callers can pass the result of a failed list build straight
  // in. From here on k is consumed on every path.
  if (!k) return false;
  fsobject* pruned = prune_fso(k, 0);
  release(k);
  if (!pruned) return false;
  if (pruned->fso_type_code == FSO_AT_L13) settle_acyclic_fpat((at_l13*)pruned->inner);
  // Two integers for each state of the pruned automaton plus two spare; build_failure_fso_fpat
  // fills the array and reports its count separately.
  d->fail = new_int_array(2 * pruned->nb_states + 2);
  uint32_t count = 0;
  d->fso = d->fail ? build_failure_fso_fpat(d->fail, &count, pruned) : nullptr;
  d->nb_fail = count;
  // The pruned automaton is released whatever the outcome. On failure the array stays in d, and
  // the caller's free_fpat deals with it.
  release(pruned);
  return d->fso != nullptr;
}

}  // namespace

// A work file beside path: created exclusively (0600, close-on-exec) as
// path + suffix + "." + six unique characters, its name in name. Null after
// "Unable to open %s%s." under the operation's name.
FILE* create_work_file_fpat(d_string* name, const char* path, const char* suffix, const char* operation) {
  // mkostemp replaces the six X characters in place, so afterwards name holds the real path, such
  // as "entries.fp1." and six characters.
  set_printf_d_string(name, "%s%s.XXXXXX", path, suffix);
  int fd = mkostemp(name->buf, O_CLOEXEC);
  FILE* f = fd >= 0 ? fdopen(fd, "w") : nullptr;
  if (!f) {
    // Two failures meet here. When only fdopen failed, the file already exists and must be closed
    // and unlinked before the name is cleared.
    if (fd >= 0) {
      close(fd);
      unlink(name->buf);
    }
    // An empty name is the sign that there is nothing to remove, which remove_work_file_fpat
    // relies on.
    reset_d_string(name);
    report_unable(operation, path, suffix);
  }
  return f;
}

// Removes a work file made by create_work_file; nothing for an empty name.
void remove_work_file_fpat(d_string* name) {
  if (name && name->len) unlink(name->buf);
  // Clearing the name makes a second call do nothing; split_build_fpat does call it twice for its
  // last piece.
  if (name) reset_d_string(name);
}

// Works in stages that are each skipped once ok is false: key lists, goto automaton, saving it,
// numbered reverse, then values and reload. Cleanup at the end runs in every case.
fpat* build_dicnum_fpat(const char* path, int32_t option, int32_t lower) {
  if (!path) return nullptr;
  work_files w;
  fpat* d = nullptr;
  bool ok = new_work(&w) && write_key_lists(&w, path, lower, false);
  if (ok) {
    d = new_fpat();
    // When d is null the right side is not evaluated, so no automaton is built that would need
    // releasing.
    ok = d && add_goto(d, wrap_at_l13_fpat(dicnum_list(w.fp1->buf, option)));
  }
  if (ok) {
    // The goto automaton waits on disk while the numbered reverse is built.
    FILE* f = create_work_file_fpat(w.ffs, path, ".ffs", DICNUM_NAME);
    ok = f && write_fso(f, d->fso);
    // The file must be closed before load_fsobject reads it by name, and the close can still
    // reveal a failed write.
    if (f && fclose(f) != 0) ok = false;
    release(d->fso);
    d->fso = nullptr;
  }
  if (ok) {
    at_l13* r = dicnum_list(w.fp2->buf, option);
    // The conversion needs an acyclic automaton, so a failed settle_acyclic_fpat leaves t null and
    // ends the build.
    tr_l143* t = r && settle_acyclic_fpat(r) ? init_tr_l143(r->nb_states + 1) : nullptr;
    tr_d143* td = t && at_l13_to_tr_l143(t, r) ? tr_l143_to_tr_d143(t, nullptr, 0) : nullptr;
    free_tr_l143(t);
    free_at_l13(r);
    d->rev_fso = td ? fso_from_tr_d143(td) : nullptr;
    // Once wrapped, td belongs to the automaton object; it is released here only when the wrapping
    // failed.
    if (!d->rev_fso && td) release_tr_d143(td, 0);
    ok = d->rev_fso != nullptr;
  }
  if (ok) {
    // The reversed list was written without values, so they are taken from the entry file, and
    // rev_fso has to exist first.
    d->values = build_num_values_fpat(path, d->rev_fso, 1);
    d->fso = load_fsobject(w.ffs->buf);
    ok = d->values && d->fso;
  }
  // Comes after the reload, since it deletes the file that load_fsobject has just read.
  end_work(&w);
  if (!ok) {
    free_fpat(d, 0);
    return nullptr;
  }
  if (lower) d->lowercase = 1;
  return d;
}

fpat* build_wildcard_dicnum_fpat(const char* path, int32_t wildcard, int32_t lower) {
  if (!path) return nullptr;
  work_files w;
  fpat* d = nullptr;
  // The reversed list carries the values here, so they travel in rev_fso and no value table is
  // built.
  bool ok = new_work(&w) && write_key_lists(&w, path, lower, true);
  if (ok) {
    fsobject* k = wrap_at_l13_fpat(list_automaton(w.fp1->buf, 2));
    if (wildcard) {
      // The automaton is pruned before the wildcards are expanded. Pruning gives a new object, so
      // k itself is released and then replaced by the expanded, normalized one.
      fsobject* pruned = k ? prune_fso(k, 0) : nullptr;
      release(k);
      k = normalize_fso_fpat(expand_release_fso_fpat(pruned, lower), 0);
    }
    d = new_fpat();
    ok = d && add_goto(d, k);
    // add_goto consumes k, but it does not run when new_fpat failed, which leaves k to be released
    // here.
    if (!d) release(k);
  }
  if (ok) {
    fsobject* r = wrap_at_l13_fpat(list_automaton(w.fp2->buf, 0));
    if (wildcard) r = expand_release_fso_fpat(r, lower);
    d->rev_fso = normalize_fso_fpat(r, wildcard ? 1 : 0);
    ok = d->rev_fso != nullptr;
  }
  end_work(&w);
  if (!ok) {
    free_fpat(d, 0);
    return nullptr;
  }
  if (lower) d->lowercase = 1;
  return d;
}

// ---- token paths

namespace {

// Appends a token's text with every "/" written as " s".
void append_token(d_string* out, const d_string* text) {
  // "/" separates the tokens of a path, so one inside a token must not stay as it is: "a/b"
  // becomes "a sb".
  for (uint64_t i = 0; i < text->len; i++) {
    if (text->buf[i] == '/')
      append_d_string(out, " s");
    else
      append_n_d_string(out, text->buf + i, 1);
  }
}

// The token has to be exactly one comma; a token such as "1,5" does not end the key.
inline bool is_comma(const tkzo_state* s) { return s->text && s->text->len == 1 && s->text->buf[0] == ','; }

// The token path and value of one line; false when the line has no token
// before a "," token or no "," token at all.
bool normalized_line(d_string* key, d_string* value, const char* line, tokenizer_o* t, tkzo_state* s) {
  reset_d_string(key);
  reset_d_string(value);
  uint32_t before = 0;
  bool comma = false;
  // One state object serves the whole line: each call overwrites s->text, so a token has to be
  // copied before the next one is fetched.
  for (tkzo_state* r = t->first_token(t, s, line); r; r = t->next_token(t, s, line)) {
    if (comma) {
      // Only the first token after the comma becomes the value. With tokens "new", "york", ",",
      // "7" the key is "/new/york/" and the value "7".
      set_bytes_d_string(value, s->text->buf, s->text->len);
      break;
    }
    if (is_comma(s)) {
      comma = true;
      if (before) append_d_string(key, "/");
      continue;
    }
    append_d_string(key, "/");
    append_token(key, s->text);
    before++;
  }
  // A line that starts with the comma token has no key and is refused; one with nothing after the
  // comma passes with an empty value.
  return comma && before > 0;
}

// Counts a reference only on objects whose owner is 0; others are stored uncounted. Null passes
// through, so a missing case_semantic is simply stored as null.
template <typename T>
T* hold(T* o) {
  if (o && o->owner == 0) o->ref_count++;
  return o;
}

}  // namespace

// Writes the token paths to a work file and gives that file to build_dicnum_fpat as an ordinary
// entry file. The inner build makes its own work files beside it.
fpat* build_normalized_dicnum_fpat(const char* path, tokenizer_o* t, case_semantic* cs, int32_t option) {
  if (!path || !t) return nullptr;
  FILE* in = open_stream(path, "r");
  if (!in) {
    report_unable(NORMALIZED_NAME, path, "");
    return nullptr;
  }
  d_string* name = new_d_string(256);
  d_string* line = new_d_string(256);
  d_string* key = new_d_string(256);
  d_string* value = new_d_string(64);
  tkzo_state* s = t->new_state(t);
  FILE* out = name && line && key && value && s ? create_work_file_fpat(name, path, ".fp1", NORMALIZED_NAME) : nullptr;
  bool ok = out != nullptr;
  while (ok && read_line_d_string(line, in)) {
    if (line->len == 0 || !normalized_line(key, value, line->buf, t, s)) continue;
    fprintf(out, "%s,%s\n", key->buf, value->buf);
  }
  fclose(in);
  // The work file has to be closed before the inner build opens it by name.
  if (out && fclose(out) != 0) ok = false;
  if (s) t->free_state(t, s, s->owner);
  fpat* d = ok ? build_dicnum_fpat(name->buf, option, 0) : nullptr;
  remove_work_file_fpat(name);
  free_d_string(name);
  free_d_string(line);
  free_d_string(key);
  free_d_string(value);
  // References are taken only on success, so a failed build has none to give back.
  if (d) {
    d->tokenizer = hold(t);
    d->case_semantic = hold(cs);
  }
  return d;
}

// ---- split builds

namespace {

struct split_run {
  const char* path;
  FILE* in;
  // Bytes to read for each piece before it is extended to the end of its line.
  uint64_t piece_size;
  d_string* text;
  // The rest of the line in which the cut fell.
  d_string* rest;
  d_string* piece;  // name of the current piece file
  // Set by a short read and ends the loop in split_build_fpat.
  bool last;
};

// Writes the next piece of the entry file into a new piece file; false when
// it cannot be created.
bool next_piece(split_run* r, uint32_t number) {
  char suffix[32];
  snprintf(suffix, sizeof suffix, ".tmp%u", number);
  FILE* f = create_work_file_fpat(r->piece, r->path, suffix, "build_split_fpat");
  if (!f) return false;
  uint64_t n = read_n_d_string(r->text, r->piece_size, r->in);
  // A read that ends exactly at the end of the file is not short, so one further piece without
  // entries follows.
  r->last = n < r->piece_size;
  // A piece ends at a line end: the line the piece size falls in stays whole.
  if (!r->last && r->text->len && r->text->buf[r->text->len - 1] != '\n' && read_line_d_string(r->rest, r->in))
    append_n_d_string(r->text, r->rest->buf, (uint32_t)r->rest->len);
  fwrite(r->text->buf, 1, r->text->len, f);
  // Ends the last line in case it has no newline. Where there is one already, this adds an empty
  // line, which split_entry skips for want of a comma.
  fputc('\n', f);
  return fclose(f) == 0;
}

}  // namespace

namespace {

// Settings handed through split_build_fpat as an untyped context to build_dicnum_piece.
struct dicnum_piece {
  int32_t wildcard;
  int32_t numbered;
  int32_t option;
  int32_t lower;
};

fpat* build_dicnum_piece(const char* piece, void* context) {
  dicnum_piece* p = (dicnum_piece*)context;
  // A wildcard request wins over numbered, since only the wildcard build can expand "?".
  return p->numbered == 0 || p->wildcard ? build_wildcard_dicnum_fpat(piece, p->wildcard, p->lower)
                                         : build_dicnum_fpat(piece, p->option, p->lower);
}

}  // namespace

fpat* build_split_fpat(const char* path, int32_t wildcard, int32_t numbered, int32_t option, uint32_t pieces,
                       int32_t keep_case) {
  // The flag is inverted here: keep_case 1 gives lower 0. The struct may live on the stack because
  // it is used only during the call.
  dicnum_piece p = {wildcard, numbered, option, keep_case ? 0 : 1};
  return split_build_fpat(path, pieces, build_dicnum_piece, &p);
}

// Holds one piece dictionary in memory at a time: each is written to a file and freed before the
// next is built. All of them are loaded once the entry file is done. The callback decides which
// kind of dictionary a piece becomes.
fpat* split_build_fpat(const char* path, uint32_t pieces, fpat_piece_builder build_piece, void* context) {
  if (!path || pieces == 0) return nullptr;
  FILE* in = open_stream(path, "rb");
  if (!in) return nullptr;
  file_status st;
  if (stat_file_fd(fileno(in), &st) != 0 || st.size == 0) {
    fclose(in);
    return nullptr;
  }
  split_run r = {};
  r.path = path;
  r.in = in;
  // The division rounds down, so more pieces than asked for can result: 10 bytes in 3 pieces gives
  // a size of 3 and may leave a tail.
  r.piece_size = st.size / pieces;
  // With fewer bytes than pieces the size would be 0. Reads of 0 bytes are never short, so the
  // loop would not end.
  if (r.piece_size == 0) r.piece_size = 1;
  r.text = new_d_string(1024);
  r.rest = new_d_string(256);
  r.piece = new_d_string(256);
  d_string* saved_name = new_d_string(256);
  d_strings* saved = new_d_strings(pieces);
  uint32_t count = 0;
  bool ok = r.text && r.rest && r.piece && saved_name && saved && next_piece(&r, 0);
  while (ok) {
    fpat* d = build_piece(r.piece->buf, context);
    if (d) {
      d_string* fp = new_printf_d_string("%s.fpat", r.piece->buf);
      FILE* f = fp ? create_work_file_fpat(saved_name, fp->buf, "", "build_split_fpat") : nullptr;
      free_d_string(fp);
      bool written = false;
      if (f) {
        write_file_fpat(f, d);
        written = fclose(f) == 0;
      }
      // The count grows only for files that were written and recorded, which keeps the recorded
      // names at 0 to count - 1 without gaps.
      if (written && set_d_strings(saved, count, saved_name->buf))
        count++;
      else
        remove_work_file_fpat(saved_name);
      // The recorded file must survive until it is loaded, so its name is cleared here and no
      // later removal can reach it.
      reset_d_string(saved_name);
      free_fpat(d, 0);
    }
    remove_work_file_fpat(r.piece);
    if (r.last) break;
    ok = next_piece(&r, count);
  }
  remove_work_file_fpat(r.piece);
  fclose(in);
  bool loaded = true;
  fpat* c = count ? new_fpat() : nullptr;
  if (c) {
    c->subdics = (fpat**)alloc_zeroed_mem(sizeof(fpat*) * count);
    // The number is set only when the array exists, so the container never claims entries it has
    // no room for.
    if (c->subdics) c->nb_subdics = count;
  }
  // Runs even without a container, because every saved file still has to be unlinked.
  for (uint32_t i = 0; i < count; i++) {
    const char* name = get_d_strings(nullptr, saved, i);
    if (c && c->subdics) {
      fpat* sub = load_fpat(name);
      if (sub) {
        // Held once by the container.
        sub->ref_count = 2;
        free_fpat(sub, 0);
      }
      c->subdics[i] = sub;
      // One piece that cannot be loaded discards the whole container rather than returning it with
      // a gap.
      if (!sub) loaded = false;
    }
    unlink(name);
  }
  if (c && (!c->subdics || !loaded)) {
    free_fpat(c, 0);
    c = nullptr;
  }
  free_d_string(r.text);
  free_d_string(r.rest);
  free_d_string(r.piece);
  free_d_string(saved_name);
  free_d_strings(saved, 0);
  return c;
}

// Here a is the wildcard flag, b the numbered flag and c the list option; a nonzero a overrides b.
// Keys keep their case.
fpat* build_dicnum_select_fpat(const char* path, int32_t a, int32_t b, int32_t c) {
  if (b == 0 || a != 0) return build_wildcard_dicnum_fpat(path, a, 0);
  return build_dicnum_fpat(path, c, 0);
}

// Makes the same choice, with the keys lower-cased.
fpat* build_dicnum_select_last_fpat(const char* path, int32_t a, int32_t b, int32_t c) {
  if (b == 0 || a != 0) return build_wildcard_dicnum_fpat(path, a, 1);
  return build_dicnum_fpat(path, c, 1);
}
