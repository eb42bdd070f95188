/*
 * Builds a dictionary whose keys are token paths such as "/new/york/". The entry file is read once
 * and written out as temporary lists of paths and reversed paths; the goto automaton comes from
 * the first list, the reverse automaton and the values from the others. One work record holds the
 * buffers, file names and tokenizer state for the whole build, and its cleanup runs on every
 * outcome once setup has begun. The finished dictionary takes over the separators table and a
 * reference on the tokenizer only after everything else has succeeded.
 */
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
#include "patterns/fpat/fpat_entries.h"
#include "memory/mem/mem.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/file/temp_file.h"
#include "base/load/load.h"
#include "base/runtime/wrappers.h"
#include "tokenizers/tokenizer_o/tkzo_state.h"
#include "unicode/u_tokenizer_o/tokenizer_o.h"

namespace {

constexpr uint32_t LIST_CHUNK = 65536;

inline void release(fsobject* f) {
  if (f) release_or_destroy_fso(f);
}

inline bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// The work of one build: temporary files, line buffers, tokenizing state.
struct entry_build {
  tokenizer_o* tokenizer;
  tkzo_state* state;
  int32_t lower;
  // 256 flags indexed by byte value. The dictionary takes the table over when a separator was
  // seen; otherwise end_build frees it.
  uint8_t* separators;
  bool any_separator;
  d_string* line;
  d_string* path;      // token path of the current key
  d_string* reversed;  // its reversal
  d_string* stretch;   // key text between two separator items
  // Paths, reversed paths, reversed paths with values, and the saved goto automaton. The last two
  // are used by the numbered build only.
  d_string* names[4];  // T1 .. T4
  FILE* files[3];      // T1 .. T3 while written
};

// Tokens of the stretch, each as "/" and its text.
void append_tokens(entry_build* b) {
  // Two separators in a row leave nothing between them, and no empty token is written.
  if (b->stretch->len == 0) return;
  tokenizer_o* t = b->tokenizer;
  for (tkzo_state* s = t->first_token(t, b->state, b->stretch->buf); s;
       s = t->next_token(t, b->state, b->stretch->buf)) {
    append_char_d_string(b->path, '/');
    append_n_d_string(b->path, s->text->buf, s->text->len);
  }
  // The next stretch starts empty after the separator that ended this one.
  reset_d_string(b->stretch);
}

// The token path of key[0, n); false for an invalid escape.
bool token_path(entry_build* b, const char* key, size_t n) {
  // Collects plain text in the stretch and has it cut into tokens whenever a separator item comes
  // up. For "a/b" the path grows from "/a" to "/a/ s", then "/a/ s/b", and ends as "/a/ s/b/".
  reset_d_string(b->path);
  reset_d_string(b->stretch);
  for (size_t i = 0; i < n; i++) {
    char c = key[i];
    if (c == '/') {
      append_tokens(b);
      append_d_string(b->path, "/ s");
      b->separators['/'] = 1;
      b->any_separator = true;
      continue;
    }
    if (c != '\\') {
      // Only plain text is lower-cased. Escapes are handled below with their letters unchanged, so
      // "\T" is not taken for "\t".
      if (b->lower && c >= 'A' && c <= 'Z') c = (char)(c - 'A' + 'a');
      append_char_d_string(b->stretch, c);
      continue;
    }
    // A single backslash at the end of the key has nothing to escape and makes the key invalid.
    if (i + 1 >= n) return false;
    char e = key[i + 1];
    uint8_t item;
    size_t width = 2;
    if (e == 't') item = '\t';
    else if (e == 'n') item = '\n';
    else if (e == 'r') item = '\r';
    else if (e == '\\') item = '\\';
    else if (e == 'x') {
      if (i + 3 >= n) return false;
      char hex[3] = {key[i + 2], key[i + 3], 0};
      item = (uint8_t)strtol(hex, nullptr, 16);
      width = 4;
    } else {
      return false;
    }
    // The text before the separator has to be written first, or the tokens would come out of
    // order.
    append_tokens(b);
    append_char_d_string(b->path, '/');
    // A "/" written as a byte value is the "/" inside a token.
    if (item == '/') append_d_string(b->path, " s");
    else append_n_d_string(b->path, key + i, width);
    // The flag is set for the decoded byte, while the path keeps the escape as it was spelled.
    b->separators[item] = 1;
    b->any_separator = true;
    // The loop adds the last step itself, so a two-character escape advances by 1 here and "\xHH"
    // by 3.
    i += width - 1;
  }
  append_tokens(b);
  append_char_d_string(b->path, '/');
  return true;
}

// The path read backwards with its escapes kept in order ('/ab/\t/' gives '/\t/ba/').
void reverse_path(d_string* out, const char* path, size_t n) {
  reset_d_string(out);
  if (!reserve_d_string(out, n + 1)) return;
  // Reads forwards and fills the buffer from its end. Escapes are therefore recognised from their
  // first backslash, and in "\\t" the pair of backslashes is one unit and "t" a plain letter.
  char* o = out->buf + n;
  *o = 0;
  for (size_t i = 0; i < n;) {
    size_t w = 1;
    if (path[i] == '\\' && i + 1 < n) {
      char e = path[i + 1];
      if (e == 't' || e == 'n' || e == 'r' || e == '\\' || e == '/') w = 2;
      else if (e == 'x' && i + 3 < n) w = 4;
    }
    // The bounds checks above keep each unit inside the path, so the widths add up to n and the
    // last copy starts exactly at the beginning of the buffer.
    o -= w;
    memcpy(o, path + i, w);
    i += w;
  }
  set_len_d_string(out, n);
}

// Reads the entry file into T1, T2 (and T3); false on an invalid escape or a failed write.
bool write_lists(entry_build* b, FILE* in, bool numbered) {
  bool ok = true;
  while (ok && read_line_d_string(b->line, in)) {
    size_t len = b->line->len;
    while (len && (b->line->buf[len - 1] == '\n' || b->line->buf[len - 1] == '\r')) len--;
    if (len == 0) continue;
    const char* text = b->line->buf;
    const char* comma = nullptr;
    // Searches from the end, so a key may itself contain commas: "a,b,7" has the key "a,b".
    for (size_t i = len; i-- > 0;)
      if (text[i] == ',') {
        comma = text + i;
        break;
      }
    // A line without a comma holds no entry.
    if (!comma) continue;
    // One invalid escape ends the whole build, not just this line. The open files are left to the
    // caller.
    if (!token_path(b, text, (size_t)(comma - text))) return false;
    reverse_path(b->reversed, b->path->buf, b->path->len);
    // Leaves out the line ending, which is still in the buffer. For "ab,12\r\n" len is 5 and the
    // comma is at 2, so the value has 5 - 2 - 1 = 2 characters.
    int value_len = (int)(len - (size_t)(comma - text) - 1);
    fprintf(b->files[0], "%s\n", b->path->buf);
    // The numbered reverse is built from bare keys and its values come from a third list.
    // Otherwise the second list carries the values itself.
    if (numbered) {
      fprintf(b->files[1], "%s\n", b->reversed->buf);
      fprintf(b->files[2], "%s,%.*s\n", b->reversed->buf, value_len, comma + 1);
    } else {
      fprintf(b->files[1], "%s,%.*s\n", b->reversed->buf, value_len, comma + 1);
    }
  }
  // The error flag of a stream stays set, so one test after the loop covers all earlier writes.
  // Bytes still buffered are checked when the caller closes the files.
  for (FILE*& f : b->files) {
    if (f && ferror(f)) ok = false;
  }
  return ok;
}

at_l13* list_automaton(const char* list, uint8_t separator, int32_t mode) {
  FILE* f = open_stream(list, "r");
  if (!f) return nullptr;
  at_l13* a = build_from_list_file_at_l13(f, separator, LIST_CHUNK, mode);
  fclose(f);
  return a;
}

at_l13* numbered_list(const char* list, uint8_t separator, int32_t option) {
  dicnum_builder* d = new_dicnum_builder();
  if (!d) return nullptr;
  set_separator_dicnum_builder(d, separator);
  set_chunk_dicnum_builder(d, LIST_CHUNK);
  set_mode_dicnum_builder(d, 3);
  set_option_dicnum_builder(d, option);
  at_l13* a = set_file_dicnum_builder(d, list) ? lst_tvf_atl13_buff(d) : nullptr;
  // Released on success and failure alike; the automaton is used after the builder is gone.
  release_dicnum_builder(d, d->owner);
  return a;
}

// The goto automaton and failure links of the pattern automaton k (released) into d.
bool add_goto(fpat* d, fsobject* k, int32_t wildcard, int32_t lower) {
  // Consumes k on every path and accepts null, so the result of a failed list build can be passed
  // in directly.
  if (!k) return false;
  fsobject* pruned = prune_fso(k, 0);
  release(k);
  // Wildcards are expanded before the failure links are computed, because the links must refer to
  // the states of the final automaton.
  if (pruned && wildcard) pruned = normalize_fso_fpat(expand_release_fso_fpat(pruned, lower), 0);
  if (!pruned) return false;
  if (pruned->fso_type_code == FSO_AT_L13) settle_acyclic_fpat((at_l13*)pruned->inner);
  d->fail = new_int_array(2 * pruned->nb_states + 2);
  uint32_t count = 0;
  d->fso = d->fail ? build_failure_fso_fpat(d->fail, &count, pruned) : nullptr;
  d->nb_fail = count;
  release(pruned);
  return d->fso != nullptr;
}

// A numbering tr_d143 FSO of the at_l13 r (freed); null when r is cyclic or no memory.
fsobject* numbering(at_l13* r) {
  // Takes over r: it is freed whether or not the conversion works, and the caller must not use it
  // again.
  if (!r) return nullptr;
  tr_l143* t = settle_acyclic_fpat(r) ? init_tr_l143(r->nb_states + 1) : nullptr;
  tr_d143* td = t && at_l13_to_tr_l143(t, r) ? tr_l143_to_tr_d143(t, nullptr, 0) : nullptr;
  free_tr_l143(t);
  free_at_l13(r);
  fsobject* f = td ? fso_from_tr_d143(td) : nullptr;
  // After a successful wrap td belongs to the returned object, so only a failed wrap leaves it to
  // be released here.
  if (!f && td) release_tr_d143(td, 0);
  return f;
}

// Works on a half-finished build too: the record starts zeroed, and a null pointer or an empty
// name means that step was never reached.
void end_build(entry_build* b) {
  for (FILE*& f : b->files)
    if (f) {
      fclose(f);
      f = nullptr;
    }
  for (d_string* name : b->names) {
    if (name && name->len) unlink(name->buf);
    free_d_string(name);
  }
  if (b->state) b->tokenizer->free_state(b->tokenizer, b->state, b->state->owner);
  free_d_string(b->line);
  free_d_string(b->path);
  free_d_string(b->reversed);
  free_d_string(b->stretch);
  // Null by now when the dictionary has taken the table over.
  free_mem(b->separators);
}

}  // namespace

fpat* build_fpat(const char* path, tokenizer_o* tokenizer, int32_t wildcard, int32_t numbered_flag, int32_t option,
                 int32_t lower) {
  if (!path || !tokenizer) return nullptr;
  // Wildcard wins over numbered, so numbered is true only when no expansion is asked for.
  bool numbered = numbered_flag && !wildcard;
  entry_build b = {};
  b.tokenizer = tokenizer;
  b.lower = lower;
  b.line = new_d_string(256);
  b.path = new_d_string(256);
  b.reversed = new_d_string(256);
  b.stretch = new_d_string(256);
  b.separators = (uint8_t*)alloc_zeroed_mem(256);
  bool ok = b.line && b.path && b.reversed && b.stretch && b.separators;
  uint32_t nb_lists = numbered ? 3 : 2;
  // Stops at the first failure; the names and files created up to then are left to end_build.
  for (uint32_t i = 0; ok && i < nb_lists; i++) {
    b.names[i] = new_d_string(64);
    ok = b.names[i] && create_temp_file(b.names[i], &b.files[i], nullptr) == 0;
  }
  FILE* in = ok ? open_stream(path, "r") : nullptr;
  if (in) b.state = tokenizer->new_state(tokenizer);
  ok = in && b.state && write_lists(&b, in, numbered);
  if (in) fclose(in);
  // The list builders open these files by name, so everything has to be flushed and closed before
  // them. A failed close means an incomplete list and ends the build.
  for (FILE*& f : b.files)
    if (f) {
      if (fclose(f) != 0) ok = false;
      f = nullptr;
    }
  fpat* d = ok ? new_fpat() : nullptr;
  // With d null the list is not built at all, so nothing is left over to release.
  ok = d && add_goto(d, wrap_at_l13_fpat(numbered ? numbered_list(b.names[0]->buf, ',', option)
                                       : list_automaton(b.names[0]->buf, 0, 3)),
                     wildcard, lower);
  if (ok && numbered) {
    // The goto automaton waits on disk while the numbered reverse is built.
    b.names[3] = new_d_string(64);
    FILE* f = nullptr;
    if (b.names[3] && create_temp_file(b.names[3], &f, nullptr) == 0) {
      bool written = write_fso(f, d->fso) != 0;
      if (fclose(f) != 0) written = false;
      // Saving only frees memory during the next step. When it fails, the automaton stays in d and
      // the build goes on with it.
      if (written) {
        release(d->fso);
        d->fso = nullptr;
      }
    }
  }
  if (ok) {
    if (numbered) {
      d->rev_fso = numbering(numbered_list(b.names[1]->buf, ',', option));
      d->values = d->rev_fso ? build_num_escaped_values_fpat(b.names[2]->buf, d->rev_fso, 0, lower, 1) : nullptr;
      ok = d->rev_fso && d->values;
      // Reloads only when the automaton was really put on disk; otherwise d still holds the
      // original.
      if (ok && !d->fso) {
        d->fso = load_fsobject(b.names[3]->buf);
        ok = d->fso != nullptr;
      }
    } else {
      fsobject* r = wrap_at_l13_fpat(list_automaton(b.names[1]->buf, ',', 4));
      if (wildcard) {
        d->rev_fso = normalize_fso_fpat(expand_release_fso_fpat(r, lower), 1);
      } else if (r) {
        // The list builder's automaton is deterministic already.
        gmnm_fso_buff(r, 0, nullptr, nullptr, nullptr);
        d->rev_fso = prune_fso(r, 0);
        release(r);
      }
      ok = d->rev_fso != nullptr;
    }
  }
  if (ok) {
    d->lowercase = lower ? 1 : 0;
    // Ownership moves to the dictionary, and clearing the pointer keeps end_build from freeing the
    // table. Without any separator the dictionary gets no table.
    if (b.any_separator) {
      d->separators = b.separators;
      d->has_separators = 1;
      b.separators = nullptr;
    }
    d->tokenizer = tokenizer;
    // A count of 0 goes to 2 and a count of 2 goes to 3. This happens only on success, so a failed
    // build leaves the tokenizer's count as it was.
    tokenizer->ref_count++;
    if (tokenizer->ref_count == 1) tokenizer->ref_count = 2;
  }
  // Has to come after the reload, since it deletes the temporary file that holds the goto
  // automaton.
  end_build(&b);
  if (!ok) {
    free_fpat(d, 0);
    return nullptr;
  }
  return d;
}
