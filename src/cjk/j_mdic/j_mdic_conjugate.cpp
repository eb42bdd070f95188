// Conjugation of the Japanese compile: the cforms classes, the inflected
// forms of every word, their grouping by root and the normalization table.
#include <string.h>

#include "cjk/j_mdic/j_mdic_build.h"
#include "cjk/j_mdic/j_mdic_build_lines.h"
#include "containers/hash/hash_string.h"
#include "containers/external_sort/t_sort.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "base/load/load.h"
#include "base/stream/stream.h"

using namespace j_mdic_lines;

namespace {

// The verb する, and the endings of the nouns derived from adjectives (EUC-JP).
const char* const SURU = "\xA4\xB9\xA4\xEB";
// Added to the stem of AJA and AJI words: 静か gives 静さ.
const char* const SA = "\xA4\xB5";
// Added to the stem of AJAY words, which is two characters shorter than the word: 美しい gives 美よさ.
const char* const YOSA = "\xA4\xE8\xA4\xB5";

// The location reported is the one in this function, not the caller's, because __LINE__ expands
// here. The text is passed as an argument of "%s" and so is not read as a format.
void report_unknown(const char* text) {
  report_located_error(ERR_ERROR, __FILE__, __LINE__, "UNKNOWN_FUNCTION_NAME", new_printf_d_string("%s", text));
}

// The classes of a cforms file: class k's forms are forms first[k] to first[k] + count[k] - 1.
struct cforms {
  hash_string* numbers;  // class name -> number
  d_strings* names;      // class names by number
  d_strings* form_names;
  d_strings* endings;
  int_array* first;
  int_array* count;
  uint32_t classes;
  uint32_t forms;
};

void free_cforms(cforms* c) {
  if (c->numbers) free_hash_string(c->numbers);
  free_d_strings(c->names, 0);
  free_d_strings(c->form_names, 0);
  free_d_strings(c->endings, 0);
  free_array(c->first);
  free_array(c->count);
}

// Reads the classes of f into c; false when memory runs out.
bool read_cforms(cforms* c, FILE* f) {
  // One line buffer serves the whole file, with two smaller ones for the NUL-terminated copies of
  // a form's fields.
  d_string* line = new_d_string(LINE_CAPACITY);
  d_string* name = new_d_string(32);
  d_string* ending = new_d_string(32);
  bool ok = line && name && ending;
  bool in_class = false;
  while (ok && read_line_d_string(line, f)) {
    // Between classes a nonempty line must be a class name starting with a capital; inside a
    // class, lines are forms until one starts with "$".
    if (!in_class) {
      if (line->len == 0) continue;
      const char b = line->buf[0];
      if (b < 'A' || b > 'Z') {
        report_unknown("Incorrect syntax in the cforms file\n");
        // Reading stops but ok stays true, so the classes read so far remain usable and the caller
        // goes on with them.
        break;
      }
      const uint32_t before = c->numbers->count;
      // A changed count means the name was added. For a repeated name the count stays the same, so
      // the value is read back to tell a successful update from a failure; the name then stands
      // for the later class.
      ok = set_bytes_hash_string(c->numbers, line->buf, (uint32_t)line->len, c->classes) != before ||
           find_bytes_hash_string(line->buf, (uint32_t)line->len, c->numbers) == c->classes;
      // The class starts at the next free form with a count of 0. Forms are appended only while
      // their class is open, so a class's forms lie side by side and first and count describe them
      // fully.
      ok = ok && set_d_strings(c->names, c->classes, line->buf) && set_int_array(c->first, c->classes, (int32_t)c->forms) &&
           set_int_array(c->count, c->classes, 0);
      c->classes++;
      in_class = true;
      continue;
    }
    if (line->buf[0] == '$') {
      in_class = false;
      continue;
    }
    cursor k{line->buf};
    field skipped, form;
    // The text before the first comma is dropped, the form name runs to ";" and the ending is the
    // rest: "f,k;かった" gives form k with ending かった. Lines lacking either separator, blank ones
    // included, are skipped.
    if (!k.upto(',', &skipped) || !k.upto(';', &form)) continue;
    // The form name is copied first because it ends at a separator in the line, while the list
    // takes NUL-terminated text. classes was already raised when the class opened, so the open
    // class is classes - 1.
    ok = set_n_d_string(name, form.p, form.n) && set_n_d_string(ending, k.p, strlen(k.p)) && set_d_strings(c->form_names, c->forms, name->buf) &&
         set_d_strings(c->endings, c->forms, ending->buf) &&
         set_int_array(c->count, c->classes - 1, get_int_array(c->count, c->classes - 1) + 1);
    c->forms++;
  }
  free_d_string(line);
  free_d_string(name);
  free_d_string(ending);
  return ok;
}

// The list must end in a null pointer, which is what stops the loop.
bool one_of(const field& f, const char* const* names) {
  for (; *names; names++)
    if (f.is(*names)) return true;
  return false;
}

// Classes whose stem is four bytes shorter than the word, that is two EUC-JP characters, if the
// word has that many.
const char* const LONG_STEM[] = {"AJAY", "VKI",  "VK",   "SURU1", "SURU2", "ZURU", "AXBE",
                                 "SVM",  "SVU",  "SVE1", "SVE2",  "RU",    nullptr};
// Classes for which a "stem" ending writes no line. Some, such as RU and AXBE, are in the list
// above as well.
const char* const NO_BARE_STEM[] = {"AJI",  "NONC", "AXNU", "AXDA", "AXSO", "AXBE", "SVM",
                                    "SVU",  "SVE1", "SVE2", "SVA",  "RU",   "NODA", nullptr};

// Bytes the class removes from a word of n bytes to leave its stem.
uint32_t stem_cut(const field& cls, uint32_t n) {
  const uint32_t two = n > 1 ? 2 : 0;
  if (cls.is("AXDA")) return n > 5 ? 6 : two;
  if (one_of(cls, LONG_STEM)) return n > 3 ? 4 : two;
  return two;
}

// The word-list line's fields: W, R, P, class C, E (from the space after C).
struct word_line {
  field w, r, p, c, e;
};

// "静か, 静か; AJ:AJA pat2 y" gives W 静か, R 静か, P "AJ", C "AJA" and E " pat2 y". The space after the
// comma and after the semicolon is required; without it the line is refused.
bool split_word_line(const char* text, word_line* l) {
  cursor k{text};
  if (!k.upto(',', &l->w) || !k.then(" ") || !k.upto(';', &l->r) || !k.then(" ") || !k.upto(':', &l->p))
    return false;
  // When a space directly follows the colon, C is empty and E is the whole rest, which is how
  // nouns without a class are recognized. When there is no space at all, C is the rest and E is
  // empty.
  const char* space = strchr(k.p, ' ');
  l->c.p = k.p;
  l->c.n = space ? (uint32_t)(space - k.p) : (uint32_t)strlen(k.p);
  l->e.p = k.p + l->c.n;
  l->e.n = (uint32_t)strlen(l->e.p);
  return true;
}


// The forms of one word into out.
void expand_word(FILE* out, const word_line& l, const cforms& c, uint32_t flag) {
  // Without a SURU1 class the count is 0, so a verbal noun gets no inflected forms; an NV word
  // still gets its ROOT line.
  const uint32_t suru1 = find_bytes_hash_string("SURU1", 5, c.numbers);
  const bool suru_class = suru1 != QB_ABSENT;
  const uint32_t suru_first = suru_class ? (uint32_t)get_int_array(c.first, suru1) : 0;
  const uint32_t suru_count = suru_class ? (uint32_t)get_int_array(c.count, suru1) : 0;
  // An empty class followed by a pattern word marks a noun. Only NV and VSN inflect; other parts
  // of speech get the ROOT line and are done.
  if (l.c.n == 0 && l.e.n >= 4 && memcmp(l.e.p, " pat", 4) == 0) {
    const bool nv = l.p.is("NV");
    if (!nv && !l.p.is("VSN")) {
      write_pieces(out, {l.w, ", ", l.r, "; ", l.r, ": ", l.p, "|ROOT\n"});
      return;
    }
    if (nv) write_pieces(out, {l.w, ", ", l.r, "; ", l.r, ": ", l.p, "|ROOT\n"});
    for (uint32_t i = suru_first; i < suru_first + suru_count; i++) {
      const char* n = get_d_strings(nullptr, c.form_names, i);
      const char* x = get_d_strings(nullptr, c.endings, i);
      if (strcmp(x, "stem") == 0) {
        // A stem ending adds nothing to the noun. NV writes it as a VSN form; a word that is VSN
        // already skips it.
        if (!nv) continue;
        if (flag)
          write_pieces(out, {l.w, ", ", l.r, "; ", l.r, ": VSN|", n, "\n"});
        else
          write_pieces(out, {l.w, ", ", l.r, SURU, "; ", l.r, ": VSN|", n, "\n"});
      } else if (flag) {
        write_pieces(out, {l.w, x, ", ", l.r, "; ", l.r, ": VSN|", n, "\n"});
      } else {
        // For 勉強 with ending し this writes "勉強し, 勉強する; 勉強: VSN|a". The root after the semicolon
        // stays the noun, so the grouping step puts these lines with the noun's own.
        write_pieces(out, {l.w, x, ", ", l.r, SURU, "; ", l.r, ": VSN|", n, "\n"});
      }
    }
    return;
  }
  field stem = l.w;
  // Only the length changes; the stem still points at the start of W, so no copy is made.
  stem.n -= stem_cut(l.c, l.w.n);
  // A class name that is not defined has no forms.
  const uint32_t k = l.c.n ? find_bytes_hash_string(l.c.p, l.c.n, c.numbers) : QB_ABSENT;
  const uint32_t first = k != QB_ABSENT ? (uint32_t)get_int_array(c.first, k) : 0;
  const uint32_t count = k != QB_ABSENT ? (uint32_t)get_int_array(c.count, k) : 0;
  for (uint32_t i = first; i < first + count; i++) {
    const char* n = get_d_strings(nullptr, c.form_names, i);
    const char* x = get_d_strings(nullptr, c.endings, i);
    // An ending that merely contains "stem" counts as the bare-stem form here, whereas the noun
    // branch above compares the whole ending.
    if (!strstr(x, "stem")) {
      write_pieces(out, {stem, x, ", ", l.r, "; ", l.r, ": ", l.p, "|", n, "\n"});
    } else if (l.c.is("AJAY")) {
      write_pieces(out, {l.w, ", ", l.r, "; ", l.r, ": ", l.p, "|", n, "\n"});
    } else if (!one_of(l.c, NO_BARE_STEM)) {
      write_pieces(out, {stem, ", ", l.r, "; ", l.r, ": ", l.p, "|", n, "\n"});
    }
  }
  // These derived nouns do not depend on the forms in the cforms file. They carry part of speech
  // NC but keep the adjective as lemma and root.
  if (l.c.is("AJA") || l.c.is("AJI")) write_pieces(out, {stem, SA, ", ", l.r, "; ", l.r, ": NC|AJG\n"});
  if (l.c.is("AJAY")) write_pieces(out, {stem, YOSA, ", ", l.r, "; ", l.r, ": NC|AJG\n"});
}

// Adds member text to the group ("root,s1,s2...").
bool add_member(d_string* group, const field& s) {
  return append_byte(group, ',') && append_n_d_string(group, s.p, s.n);
}

// True when s is in the table afterwards. The count does not change for a text already there, so
// its value is checked before the call is taken as failed.
bool mark_seen(hash_string* seen, const field& s) {
  const uint32_t before = seen->count;
  return set_bytes_hash_string(seen, s.p, s.n, 1) != before || find_bytes_hash_string(s.p, s.n, seen) == 1;
}

}  // namespace

int32_t make_conjugations_j_mdic(const char* output, const char* words, const char* cforms_path,
                                 const char* work_dir, uint32_t flag) {
  (void)work_dir;
  FILE* cf = cforms_path ? open_stream(cforms_path, "r") : nullptr;
  if (!cf) {
    report_located_error(ERR_ERROR, __FILE__, __LINE__, "UNKNOWN_FUNCTION_NAME",
                         new_printf_d_string("%s: cannot open the cforms file\n", cforms_path ? cforms_path : ""));
    return 0;
  }
  // All members start as null, so the chain below can stop at the first allocation that fails.
  cforms c = {};
  c.numbers = new_hash_string(1000, 0);
  c.names = new_d_strings(100);
  c.form_names = new_d_strings(1000);
  c.endings = new_d_strings(1000);
  c.first = new_int_array(100);
  c.count = new_int_array(100);
  bool ok = c.numbers && c.names && c.form_names && c.endings && c.first && c.count && read_cforms(&c, cf);
  close_file_cookies(cf);
  // The output is opened only once the word list is open, so a missing word list does not truncate
  // an existing output. Either failure leaves out null and gives the one message below.
  FILE* in = ok && words ? open_stream(words, "r") : nullptr;
  FILE* out = in && output ? open_stream(output, "w") : nullptr;
  if (ok && !out) {
    report_unknown("Cannot open input/output files\n");
    ok = false;
  }
  d_string* line = ok ? new_d_string(LINE_CAPACITY) : nullptr;
  ok = ok && line;
  while (ok && read_line_d_string(line, in)) {
    word_line l;
    // The fields of l point into the line buffer, so the word is expanded before the next read
    // reuses it.
    if (line->buf[0] == '#' || !split_word_line(line->buf, &l)) continue;
    expand_word(out, l, c, flag);
  }
  free_d_string(line);
  if (in) close_file_cookies(in);
  // A failure when closing the output counts as a failure of the step, even if all the words were
  // expanded.
  if (out && close_file_cookies(out) != 0) ok = false;
  free_cforms(&c);
  return ok ? 1 : 0;
}

int32_t group_by_root_j_mdic(const char* work_dir) {
  d_string* in_path = work_path(work_dir, "/mkconjnv_out.txt");
  d_string* out_path = work_path(work_dir, "/mkconjnv.srt");
  // The input is opened first, so a missing one leaves an earlier mkconjnv.srt untouched.
  FILE* in = in_path ? open_reported(in_path->buf, "r") : nullptr;
  FILE* out = in && out_path ? open_reported(out_path->buf, "w") : nullptr;
  hash_string* roots = out ? new_hash_string(hash_hint, 0) : nullptr;
  // Every grouped line goes into one buffer; each group is a chain of its
  // lines (first and last line per group, the next line per line), so a root
  // met again costs no allocation of its own.
  int_array* first = roots ? new_int_array(hash_hint / 2) : nullptr;
  int_array* last = first ? new_int_array(hash_hint / 2) : nullptr;
  int_array* starts = last ? new_int_array(hash_hint) : nullptr;
  int_array* next = starts ? new_int_array(hash_hint) : nullptr;
  d_string* text = next ? new_d_string(LINE_CAPACITY) : nullptr;
  d_string* line = text ? new_d_string(LINE_CAPACITY) : nullptr;
  bool ok = line != nullptr;
  uint32_t count = 0, lines = 0;
  while (ok && read_line_d_string(line, in)) {
    cursor k{line->buf};
    field s, lemma, r;
    if (!k.upto(',', &s) || !k.then(" ") || !k.upto(';', &lemma) || !k.then(" ") || !k.upto(':', &r) ||
        !k.then(" "))
      continue;
    const field rest = k.rest();
    // The buffer's offsets are kept as 32-bit entries.
    const uint64_t before = text->len;
    // The sum is made in 64 bits so that it cannot wrap. The separators take 7 bytes: 2 + 1 + 2 +
    // 2. A line that would pass the limit fails the whole step.
    if (before + (uint64_t)r.n + rest.n + s.n + lemma.n + 8 > INT32_MAX) {
      ok = false;
      break;
    }
    // The root and form move to the front: "奇麗, 綺麗; 綺麗: AJ|ROOT" is stored as "綺麗: AJ|ROOT 奇麗,
    // 綺麗;".
    const char* pieces[] = {r.p, ": ", rest.p, " ", s.p, ", ", lemma.p, ";\n"};
    const uint64_t sizes[] = {r.n, 2, rest.n, 1, s.n, 2, lemma.n, 2};
    uint64_t total = 0;
    for (uint32_t i = 0; i < 8; i++) {
      append_bytes_d_string(text, pieces[i], sizes[i]);
      total += sizes[i];
    }
    // Comparing the length once after all eight appends detects any that failed.
    ok = text->len == before + total;
    // The line gets its end mark of -1 before it is linked into a group, so the walk over its
    // chain stops there until a later line follows it.
    ok = ok && set_int_array(starts, lines, (int32_t)before) && set_int_array(next, lines, -1);
    if (!ok) break;
    uint32_t g = find_bytes_hash_string(r.p, r.n, roots);
    if (g == QB_ABSENT) {
      g = count;
      // A new root raises the table's count to g + 1, which keeps group numbers equal to the order
      // in which roots were first met.
      ok = set_int_array(first, g, (int32_t)lines) && set_int_array(last, g, (int32_t)lines) &&
           set_bytes_hash_string(roots, r.p, r.n, g) == g + 1;
      if (!ok) break;
      count++;
    } else {
      // Both slots were set when their line or group was added, so they can be written directly
      // without growing the arrays.
      next->items[get_int_array(last, g)] = (int32_t)lines;
      last->items[g] = (int32_t)lines;
    }
    lines++;
  }
  // An extra start after the last line, so that its length can be computed like the others.
  ok = ok && set_int_array(starts, lines, (int32_t)text->len);
  // Runs only when every line was stored; after a failure the output stays empty.
  for (uint32_t g = 0; ok && g < count; g++)
    for (int32_t i = get_int_array(first, g); i >= 0; i = get_int_array(next, (uint32_t)i)) {
      // A line's bytes run to the start of the line stored after it.
      const uint32_t from = (uint32_t)get_int_array(starts, (uint32_t)i);
      write_stream(text->buf + from, 1, (uint32_t)get_int_array(starts, (uint32_t)i + 1) - from, out);
    }
  free_d_string(line);
  free_d_string(text);
  int_array* const arrays[] = {first, last, starts, next};
  for (int_array* a : arrays)
    if (a) free_array(a);
  if (roots) free_hash_string(roots);
  if (out && close_file_cookies(out) != 0) ok = false;
  if (in) close_file_cookies(in);
  free_d_string(in_path);
  free_d_string(out_path);
  return ok ? 1 : 0;
}

int32_t build_normalization_j_mdic(const char* work_dir) {
  d_string* in_path = work_path(work_dir, "/mkconjnv.srt");
  d_string* presort = work_path(work_dir, "/normalization_presort.txt");
  d_string* sorted = work_path(work_dir, "/normalization.euc");
  FILE* in = in_path && presort && sorted ? open_reported(in_path->buf, "r") : nullptr;
  FILE* out = in ? open_reported(presort->buf, "w") : nullptr;
  hash_string* seen = out ? new_hash_string(hash_hint, 0) : nullptr;
  d_string* line = seen ? new_d_string(LINE_CAPACITY) : nullptr;
  d_string* group = line ? new_d_string(256) : nullptr;
  d_string* root = group ? new_d_string(64) : nullptr;
  bool ok = root != nullptr;
  uint32_t members = 0;
  // Writes the group if it has at least two spellings; a root alone has nothing to normalize. The
  // group text is not emptied here, since the next root overwrites it.
  auto flush = [&]() {
    const bool written = members < 2 || (append_byte(group, '\n') && (write_stream(group->buf, 1, group->len, out), true));
    members = 0;
    return written;
  };
  while (ok && read_line_d_string(line, in)) {
    cursor k{line->buf};
    field r, s;
    if (!k.upto(':', &r) || !k.then(" ")) continue;
    // Only ROOT lines list spellings; inflected forms such as AJ|da are passed over. The 5 skips
    // "ROOT " and leaves the position at the surface.
    const char* at = strstr(k.p, "ROOT ");
    if (!at) continue;
    k.p = at + 5;
    if (!k.upto(',', &s)) continue;
    // Lines of one root must be adjacent, as the grouping step leaves them, because only the
    // current root is compared. With members at 0 no group is open yet.
    if (members == 0 || root->len != r.n || memcmp(root->buf, r.p, r.n) != 0) {
      // The flush has to come first, because the next calls overwrite the group it writes. The
      // root is marked as seen too, so it is not added again as its own spelling.
      ok = flush() && set_n_d_string(root, r.p, r.n) && set_n_d_string(group, r.p, r.n) && mark_seen(seen, r);
      members = 1;
      if (ok && !s.same(r)) {
        ok = add_member(group, s) && mark_seen(seen, s);
        members++;
      }
      continue;
    }
    // A spelling goes to the first group that lists it. With きれい already under 綺麗, the group of 木霊
    // becomes "木霊,こだま".
    if (find_bytes_hash_string(s.p, s.n, seen) != QB_ABSENT) continue;
    ok = add_member(group, s) && mark_seen(seen, s);
    members++;
  }
  // The last root has no following root to trigger its flush.
  if (ok) ok = flush();
  free_d_string(root);
  free_d_string(group);
  free_d_string(line);
  if (seen) free_hash_string(seen);
  if (out && close_file_cookies(out) != 0) ok = false;
  if (in) close_file_cookies(in);
  int32_t result = ok ? 1 : 0;
  // The sort reads the presort file by name, so it runs after that file has been closed. A failed
  // sort returns -1, distinct from the 0 of the failures before it.
  if (ok && t_sort(presort->buf, sorted->buf, 0, 0, 1, sort_chunk) == -1) result = -1;
  free_d_string(in_path);
  free_d_string(presort);
  free_d_string(sorted);
  return result;
}
