// The character-set records read from text files: word-byte lists, lists with
// exclusion, and UTF-8 sequence lists.
#include <stdlib.h>
#include <string.h>

#include "automata/at_dir_13/at_dir_13.h"
#include "automata/at_l13/at_l13.h"
#include "automata/at_l13/at_l13_minimize.h"
#include "automata/fsobject/fsobject.h"
#include "base/dstring/d_string.h"
#include "base/error/error.h"
#include "base/load/load.h"
#include "base/runtime/wrappers.h"
#include "base/stream/stream.h"
#include "tokenizers/charset/charset_tkize.h"

namespace {

// Opens a list file as text; null after "Unable to open %s." in the caller's name.
FILE* open_list(const char* path, const char* caller) {
  FILE* f = open_stream(path, "r");
  if (!f) report_located_error(ERR_ERROR, __FILE__, __LINE__, caller, new_printf_d_string("Unable to open %s.", path));
  return f;
}

// Calls each(line) for every line of the stream; lines lose their CR and LF.
template <class Each>
void for_each_line(FILE* f, Each each) {
  d_string* line = new_d_string(100);
  if (!line) return;
  while (read_line_d_string(line, f)) each(line);
  free_d_string(line);
}

// The arrival of state's transition on label, adding a new state for it when
// there is none; 100000000 when the automaton cannot grow.
uint32_t step_or_add(at_l13* a, uint32_t state, uint8_t label) {
  for (at_l13_trans* t = first_trans_at_l13(a, state); t; t = t->next)
    if (label_of_trans_at_l13(t->word) == label) return arr_state_of_trans_at_l13(t->word);
  uint32_t n = add_state_atl13(a);
  if (!n || !add_trans_at_l13(a, state, label, n - 1)) return QB_ABSENT;
  return n - 1;
}

// Adds one line's sequence ("E4 B8 80,1") to the tree; lines without "," or
// without a byte are skipped. False when the automaton cannot grow.
bool add_sequence_line(at_l13* a, char* line) {
  if (!line[0] || line[0] == '#') return true;
  char* comma = strrchr(line, ',');
  if (!comma) return true;
  *comma = 0;
  uint32_t value = strtol(comma + 1, nullptr, 10) ? 2 : 1;
  uint32_t state = 0;
  bool any = false;
  for (char* p = line; *p;) {
    if (*p == ' ') {
      p++;
      continue;
    }
    char* after;
    uint8_t byte = (uint8_t)strtoul(p, &after, 16);
    if (after == p) after = p + 1;  // not a hexadecimal number: skip the byte
    else {
      state = step_or_add(a, state, byte);
      if (state == QB_ABSENT) return false;
      any = true;
    }
    p = after;
  }
  if (any) a->states[state].value = value;
  return true;
}

// The sequence tree minimized, in the direct-index form when two byte values
// are left unused for its markers (else the minimal at_l13 itself). The tree is
// consumed when the conversion succeeds; null when no memory.
fsobject* lookup_form(at_l13* a) {
  minimize_at_l13(a, 1, nullptr, nullptr);
  bool used[256] = {};
  for (uint32_t s = 0; s < a->nb_states; s++)
    for (at_l13_trans* t = first_trans_at_l13(a, s); t; t = t->next) used[label_of_trans_at_l13(t->word)] = true;
  uint32_t unused = 0;
  for (bool u : used) unused += u ? 0 : 1;
  if (unused < 2) return fso_from_at_l13(a);
  at_dir_13* d = at_l13_to_at_dir_13(a, nullptr, 0);
  fsobject* fso = d ? fso_from_at_dir_13(d) : nullptr;
  if (!fso) {
    release_at_dir_13(d, 0);
    return nullptr;
  }
  free_at_l13(a);
  return fso;
}

}  // namespace

charset_tkize* init_from_fcharset_tkize(const char* path) {
  FILE* f = open_list(path, "init_from_fcharset_tkize");
  if (!f) return nullptr;
  charset_tkize* c = new_empty_charset_tkize();
  if (c)
    for_each_line(f, [&](d_string* line) {
      if (line->len) c->table[(uint8_t)line->buf[0]] = 1;
    });
  close_stream(f);
  return c;
}

charset_tkize* init_from_file_fcharset_tkize(const char* path) {
  FILE* f = open_list(path, "init_from_file_fcharset_tkize");
  if (!f) return nullptr;
  charset_tkize* c = new_empty_charset_tkize();
  if (c) {
    bool header = true;
    uint8_t mark = 1;
    for_each_line(f, [&](d_string* line) {
      if (header) {
        header = false;
        if (strstr(line->buf, "NOTALPHA")) {
          memset(c->table, 1, 256);
          mark = 0;
        }
        return;
      }
      if (!line->len) return;
      const char* s = line->buf;
      uint32_t byte = (uint8_t)s[0];
      if (s[0] == '&' && s[1] >= '0' && s[1] <= '9') byte = (uint32_t)(strtoul(s + 1, nullptr, 10) % 256);
      c->table[byte] = mark;
    });
  }
  close_stream(f);
  return c;
}

namespace {

// A UTF-8 variant record whose automaton holds the sequence lines that
// lines(add) hands to add; null when no memory (or when lines says so).
template <class Lines>
charset_tkize* sequences_record(Lines lines) {
  charset_tkize* c = new_empty_charset_tkize();
  at_l13* a = c ? init_at_l13(1000) : nullptr;
  bool ok = a && add_state_atl13(a);
  if (ok) ok = lines([&](char* line) { return add_sequence_line(a, line); });
  fsobject* fso = ok ? lookup_form(a) : nullptr;
  if (!fso) {
    free_at_l13(a);
    free_charset_tkize(c, 0);
    return nullptr;
  }
  // The record holds the one reference.
  fso->refcount = 1;
  c->sequences = fso;
  c->has_table = 0;
  mark_sequence_starts_charset_tkize(c);
  return c;
}

}  // namespace

charset_tkize* init_from_file_charset_utf8_tkize(const char* path) {
  FILE* f = open_list(path, "init_from_file_charset_utf8_tkize");
  if (!f) return nullptr;
  charset_tkize* c = sequences_record([&](auto add) {
    bool ok = true;
    for_each_line(f, [&](d_string* line) {
      if (ok) ok = add(line->buf);
    });
    return ok;
  });
  close_stream(f);
  return c;
}

charset_tkize* init_from_text_charset_utf8_tkize(const char* text) {
  d_string* line = new_d_string(100);
  if (!line) return nullptr;
  charset_tkize* c = sequences_record([&](auto add) {
    for (const char* p = text; *p;) {
      const char* e = strchr(p, '\n');
      size_t n = e ? (size_t)(e - p) : strlen(p);
      if (!set_bytes_d_string(line, p, n) || !add(line->buf)) return false;
      p += n + (e ? 1 : 0);
    }
    return true;
  });
  free_d_string(line);
  return c;
}
