// The line steps of the Japanese compile: word-list selection, cut-and-append
// entries, removal of repeats and grouping of the lines of one surface.
#include <stdlib.h>
#include <string.h>

#include "cjk/j_mdic/j_mdic_build.h"
#include "cjk/j_mdic/j_mdic_build_lines.h"
#include "containers/hash/hash_string.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/load/load.h"
#include "base/stream/stream.h"

using namespace j_mdic_lines;


namespace {

// Appends a cut count of bytes / 2 units, with one decimal for an odd byte
// count ("1.5"); written by hand so that the host's locale cannot change the point.
void print_cut(FILE* out, uint32_t bytes) {
  char digits[21];
  write_pieces(out, {decimal(digits, bytes / 2), bytes % 2 ? ".5" : ""});
}

// The key of an entry line (surface, cut-and-append and tags without their
// separators), or of its surface alone, appended to key: 1, 0 for a line
// without ", " and "; ", -1 when no memory.
int32_t entry_key(d_string* key, const char* line, bool surface_only) {
  cursor k{line};
  field s, cut;
  if (!k.upto(',', &s) || !k.then(" ") || !k.upto(';', &cut) || !k.then(" ")) return 0;
  if (!append_n_d_string(key, s.p, s.n)) return -1;
  if (surface_only) return 1;
  const field tags = k.rest();
  return append_n_d_string(key, cut.p, cut.n) && append_n_d_string(key, tags.p, tags.n) ? 1 : -1;
}

// An entry, a line with ";" followed later by "|", is its own key (same results).
int32_t entry_line_key(d_string* key, const char* line) {
  const char* semi = strchr(line, ';');
  if (!semi || !strchr(semi + 1, '|')) return 0;
  return append_n_d_string(key, line, (uint32_t)strlen(line)) ? 1 : -1;
}

enum class key_kind { line_fields, surface, entry };

// Every key starts with one fixed byte, so that a line with an empty surface
// (", 0; ...") has a key like any other: the table never finds an empty text,
// and adding it again hands out the id the next new key is given as well.
int32_t key_of(key_kind kind, d_string* key, const char* line) {
  if (!set_n_d_string(key, "k", 1)) return -1;
  switch (kind) {
    case key_kind::line_fields: return entry_key(key, line, false);
    case key_kind::surface: return entry_key(key, line, true);
    case key_kind::entry: return entry_line_key(key, line);
  }
  return 0;
}

// Lines of input by key: keys met once written in input order, the rest after
// them, each at the index its latest repeat gave it; with group every line of a
// repeated key goes into its group, else only the key's first line. The first
// pass notes each line's key number, so the second reads the lines again
// without making and looking up their keys again.
int32_t uniq_by_key(const char* output, const char* input, key_kind kind, bool group) {
  FILE* in = input ? open_reported(input, "r") : nullptr;
  FILE* out = in ? open_reported(output, "w") : nullptr;
  hash_string* keys = out ? new_hash_string(hash_hint, 0) : nullptr;
  int_array* counts = keys ? new_int_array(1024) : nullptr;
  int_array* index = counts ? new_int_array(1024) : nullptr;
  int_array* line_ids = index ? new_int_array(1024) : nullptr;  // per line its key's number, -1 for none
  ptr_array* kept = line_ids ? new_ptr_array(1024) : nullptr;
  d_string* line = kept ? new_d_string(LINE_CAPACITY) : nullptr;
  d_string* key = line ? new_d_string(LINE_CAPACITY) : nullptr;
  bool ok = key != nullptr;
  uint32_t repeats = 0;
  uint32_t lines = 0;
  while (ok && read_line_d_string(line, in)) {
    const int32_t shape = key_of(kind, key, line->buf);
    ok = shape >= 0;
    if (shape < 0) break;
    if (shape == 0) {
      ok = set_int_array(line_ids, lines++, -1) != nullptr;
      continue;
    }
    const uint32_t id = find_or_add_hash_string(key->buf, keys);
    ok = id != QB_ABSENT && set_int_array(counts, id, get_int_array(counts, id) + 1) &&
         set_int_array(line_ids, lines++, (int32_t)id);
    if (ok && get_int_array(counts, id) > 1) ok = set_int_array(index, id, (int32_t)repeats++) != nullptr;
  }
  rewind(in);
  for (uint32_t i = 0; ok && i < lines && read_line_d_string(line, in); i++) {
    const int32_t id = get_int_array(line_ids, i);
    if (id < 0) continue;
    if (get_int_array(counts, (uint32_t)id) == 1) {
      write_pieces(out, {line->buf, "\n"});
      continue;
    }
    const uint32_t at = (uint32_t)get_int_array(index, (uint32_t)id);
    d_string* g = (d_string*)get_ptr_array(kept, at);
    if (g && !group) continue;
    if (!g) {
      g = new_d_string(line->len + 2);
      if (!g || !set_ptr_array(kept, at, g)) {
        free_d_string(g);
        ok = false;
        break;
      }
    }
    ok = append_n_d_string(g, line->buf, strlen(line->buf)) && append_byte(g, '\n');
  }
  for (uint32_t i = 0; i < repeats; i++) {
    d_string* g = (d_string*)get_ptr_array(kept, i);
    if (g && ok) write_stream(g->buf, 1, g->len, out);
    free_d_string(g);
  }
  free_d_string(key);
  free_d_string(line);
  free_array(kept);
  free_array(line_ids);
  free_array(index);
  free_array(counts);
  if (keys) free_hash_string(keys);
  if (out && close_file_cookies(out) != 0) ok = false;
  if (in) close_file_cookies(in);
  return ok ? 1 : 0;
}

}  // namespace

int32_t select_addverb_lines_j_mdic(const char* output, const char* words) {
  FILE* out = output ? open_stream(output, "w") : nullptr;
  FILE* in = out && words ? open_stream(words, "r") : nullptr;
  if (!in) {
    printf_stream(stdout, "can't open files\n");
    REPORT_ERROR(ERR_ERROR, "Unable to open %s.", !out ? (output ? output : "") : (words ? words : ""));
    if (out) close_file_cookies(out);
    return 0;
  }
  hash_string* keys = new_hash_string(hash_hint, 0);
  d_string* line = keys ? new_d_string(LINE_CAPACITY) : nullptr;
  d_string* key = line ? new_d_string(LINE_CAPACITY) : nullptr;
  bool ok = key != nullptr;
  while (ok && read_line_d_string(line, in)) {
    cursor k{line->buf};
    field a, b, c;
    if (!k.upto(',', &a) || !k.then(" ") || !k.upto(';', &b) || !k.then(" ") || !k.upto(' ', &c) || !c.has(":") ||
        strncmp(k.p, "pat", 3) != 0)
      continue;
    const char* space = strchr(k.p, ' ');
    const char* rest = space ? space : k.p + strlen(k.p);
    ok = set_n_d_string(key, a.p, a.n) && append_n_d_string(key, b.p, b.n) && append_n_d_string(key, c.p, c.n);
    if (ok && *rest) ok = append_n_d_string(key, rest, (uint32_t)strlen(rest)) != nullptr;
    if (!ok || find_hash_string(key->buf, keys) != QB_ABSENT) continue;
    const uint32_t before = keys->count;
    ok = set_hash_string(keys, key->buf, 1) != before;
    if (ok) write_pieces(out, {line->buf, "\n"});
  }
  free_d_string(key);
  free_d_string(line);
  if (keys) free_hash_string(keys);
  if (close_file_cookies(out) != 0) ok = false;
  close_file_cookies(in);
  return ok ? 1 : 0;
}

int32_t make_entries_j_mdic(const char* output, const char* input, const char* work_dir, uint32_t flag) {
  (void)work_dir;
  FILE* in = input ? open_reported(input, "r") : nullptr;
  FILE* out = in ? open_reported(output, "w") : nullptr;
  d_string* line = out ? new_d_string(LINE_CAPACITY) : nullptr;
  bool ok = line != nullptr;
  while (ok && read_line_d_string(line, in)) {
    cursor k{line->buf};
    field s, l, r, x;
    if (!k.upto(',', &s) || !k.then(" ") || !k.upto(';', &l) || !k.then(" ") || !k.upto(':', &r) ||
        !k.then(" ") || !k.upto('|', &x))
      continue;
    const field y = k.rest();
    if (y.is("ROOT")) {
      if (s.same(r)) {
        write_pieces(out, {s, ", 0; ", x, "|ROOT\n"});
      } else {
        // The whole surface is cut and the root appended.
        write_pieces(out, {s, ", "});
        print_cut(out, s.n);
        write_pieces(out, {r, "; ", x, "|ROOT\n"});
      }
    } else if (y.is("BS")) {
      if (flag && x.is("VSN"))
        write_pieces(out, {s, ", 2; VSN|BS\n"});
      else
        write_pieces(out, {s, ", 0; ", x, "|BS\n"});
    } else if (s.same(l)) {
      write_pieces(out, {s, ", 0; ", x, "|", y, "|\n"});
    } else {
      // The common prefix of surface and lemma, by characters (two bytes)
      // when the lemma's byte length is even, else by the byte at each even offset.
      uint32_t g = 0;
      if (l.n % 2 == 0) {
        while (g + 2 <= l.n && g + 2 <= s.n && memcmp(s.p + g, l.p + g, 2) == 0) g += 2;
      } else {
        for (uint32_t p = 0; p < l.n && p < s.n && s.p[p] == l.p[p]; p += 2) g = p + 1;
      }
      write_pieces(out, {s, ", "});
      print_cut(out, g == 0 ? s.n : s.n - g);
      write_pieces(out, {field{l.p + g, l.n - g}, "; ", x, "|", y, "\n"});
    }
  }
  free_d_string(line);
  if (out && close_file_cookies(out) != 0) ok = false;
  if (in) close_file_cookies(in);
  return ok ? 1 : 0;
}

int32_t uniq_lines_j_mdic(const char* output, const char* input) {
  return uniq_by_key(output, input, key_kind::line_fields, false);
}

int32_t cluster_lines_j_mdic(const char* output, const char* input) {
  return uniq_by_key(output, input, key_kind::surface, true);
}

int32_t uniq_entries_j_mdic(const char* output, const char* input) {
  return uniq_by_key(output, input, key_kind::entry, false);
}

int32_t join_entries_j_mdic(const char* output, const char* input) {
  FILE* in = input ? open_reported(input, "r") : nullptr;
  FILE* out = in ? open_reported(output, "w") : nullptr;
  d_string* line = out ? new_d_string(LINE_CAPACITY) : nullptr;
  d_string* current = line ? new_d_string(LINE_CAPACITY) : nullptr;
  d_string* surface = current ? new_d_string(64) : nullptr;
  bool ok = surface != nullptr;
  bool open = false;
  while (ok && read_line_d_string(line, in)) {
    cursor k{line->buf};
    field s, cut;
    if (!k.upto(',', &s) || !k.then(" ") || !k.upto(';', &cut) || !k.then(" ")) continue;
    const field tags = k.rest();
    if (open && surface->len == s.n && memcmp(surface->buf, s.p, s.n) == 0) {
      ok = append_pieces(current, {",", cut, ";", tags});
      continue;
    }
    if (open) write_pieces(out, {current->buf, "\n"});
    reset_d_string(current);
    ok = set_n_d_string(surface, s.p, s.n) && append_pieces(current, {s, " ", cut, ";", tags});
    open = true;
  }
  if (ok && open) write_pieces(out, {current->buf, "\n"});
  free_d_string(surface);
  free_d_string(current);
  free_d_string(line);
  if (out && close_file_cookies(out) != 0) ok = false;
  if (in) close_file_cookies(in);
  return ok ? 1 : 0;
}

int32_t entries_alone_j_mdic(const char* output, const char* input) {
  FILE* in = input ? open_reported(input, "r") : nullptr;
  FILE* out = in ? open_reported(output, "w") : nullptr;
  d_string* line = out ? new_d_string(LINE_CAPACITY) : nullptr;
  bool ok = line != nullptr;
  while (ok && read_line_d_string(line, in)) {
    const char* space = strchr(line->buf, ' ');
    if (space) write_pieces(out, {space + 1, "\n"});
  }
  free_d_string(line);
  if (out && close_file_cookies(out) != 0) ok = false;
  if (in) close_file_cookies(in);
  return ok ? 1 : 0;
}

int32_t number_lines_j_mdic(const char* output, const char* input) {
  FILE* in = input ? open_reported(input, "r") : nullptr;
  FILE* out = in ? open_reported(output, "w") : nullptr;
  d_string* line = out ? new_d_string(LINE_CAPACITY) : nullptr;
  bool ok = line != nullptr;
  int32_t n = 0;
  while (ok && read_line_d_string(line, in))
    if (line->len) {
      char digits[21];
      write_pieces(out, {decimal(digits, ++n), " ", line->buf, "\n"});
    }
  free_d_string(line);
  if (out && close_file_cookies(out) != 0) ok = false;
  if (in) close_file_cookies(in);
  return ok ? 1 : 0;
}

int32_t number_surfaces_j_mdic(const char* output, const char* numbered, const char* entries) {
  FILE* nf = numbered ? open_stream(numbered, "r") : nullptr;
  if (!nf) {
    REPORT_ERROR(ERR_ERROR, "can't open file %s\n", numbered ? numbered : "");
    return 0;
  }
  FILE* in = open_reported(entries, "r");
  FILE* out = in ? open_reported(output, "w") : nullptr;
  hash_string* table = out ? new_hash_string(hash_hint, 0) : nullptr;
  d_string* line = table ? new_d_string(LINE_CAPACITY) : nullptr;
  bool ok = line != nullptr;
  while (ok && read_line_d_string(line, nf)) {
    char* space = strchr(line->buf, ' ');
    if (!space) continue;
    *space = 0;
    const uint32_t number = (uint32_t)strtoul(line->buf, nullptr, 10);
    if (find_hash_string(space + 1, table) != QB_ABSENT) continue;
    const uint32_t before = table->count;
    ok = set_hash_string(table, space + 1, number) != before;
  }
  while (ok && read_line_d_string(line, in)) {
    char* space = strchr(line->buf, ' ');
    if (!space) continue;
    *space = 0;
    const uint32_t number = find_hash_string(space + 1, table);
    if (number != QB_ABSENT) {
      char digits[21];
      write_pieces(out, {line->buf, ",", decimal(digits, (int32_t)number), "\n"});
    }
  }
  free_d_string(line);
  if (table) free_hash_string(table);
  if (out && close_file_cookies(out) != 0) ok = false;
  if (in) close_file_cookies(in);
  close_file_cookies(nf);
  return ok ? 1 : 0;
}
