/*
 * Builds a Korean tokenizer file from tag word lists, a tag pattern, stem and ending lists, and
 * optional scores and sub-tokenizer. Steps hand their results on as files in the work directory,
 * so the order of the steps and the file names are part of the design. Verb and adjective stems go
 * through the same pass in chunks: conjugate, build automata, derive stem rules, merge with
 * earlier chunks. The automata are then joined into a dictionary, which gets scores and rules and
 * is written out. One failure flag in the shared build state stops the later steps.
 */
#include "cjk/korean_build/k_build.h"

#include <stdio.h>
#include <string.h>

#include "platform/native_path.h"
#include "cjk/korean_build/k_conjugate.h"
#include "cjk/korean/jamo_tables.h"
#include "cjk/korean/k_mdic.h"
#include "cjk/korean/k_mdic_kind.h"
#include "containers/alphabet/alph_o.h"
#include "containers/hash/hash_lset.h"
#include "containers/hash/hash_string.h"
#include "containers/external_sort/t_sort.h"
#include "automata/alp_dic_d143/alp_dic_d143.h"
#include "automata/at_l13/at_l13.h"
#include "automata/at_l13/at_l13_list.h"
#include "automata/at_l13/at_l13_union.h"
#include "automata/at_l44/at_l44.h"
#include "automata/at_l44/at_l44_list.h"
#include "automata/fsobject/fso_copy.h"
#include "automata/fsobject/fso_determinize.h"
#include "automata/fsobject/fso_minimize.h"
#include "automata/fsobject/fso_prune.h"
#include "automata/fsobject/fso_registry.h"
#include "automata/fsobject/fso_union.h"
#include "automata/fsobject/fsobject.h"
#include "automata/mul_dir_4/mul_dir_4.h"
#include "automata/mul_hf/mul_hf.h"
#include "tokenizers/loader/tokenizer_o_2.h"
#include "memory/mem/mem.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "base/dstrings/d_ustring.h"
#include "base/error/error.h"
#include "base/stream/stream.h"
#include "tokenizers/tokenizer_o/tokenizer_ops.h"
#include "unicode/u_tokenizer_o/tokenizer_o.h"
#include "unicode/utf8/utf16.h"
#include "unicode/utf8/utf8.h"

namespace {

// Lines read per chunk, empty ones included. It bounds how many stems are conjugated and turned
// into automata at one time.
constexpr uint32_t CHUNK_LINES = 1000;
constexpr uint32_t LIST_CHUNK = 65536;
constexpr uint32_t AT_L13_FILE_WORD = 106;

// The build's state: the work directory, a path buffer and whether a step failed.
struct builder {
  const char* dir;
  d_string* path;
  d_string* path2;
  bool failed = false;

  // The result points into the one path buffer, so the next call to at overwrites it. Where two
  // paths are needed at once, as for the input and output of the sort, the second comes from at2.
  const char* at(const char* name) {
    set_printf_d_string(path, "%s/%s", dir, name);
    return path->buf;
  }
  // Same rule as for at, with a buffer of its own. Some steps also print straight into path2, so
  // an at2 result does not outlive those either.
  const char* at2(const char* name) {
    set_printf_d_string(path2, "%s/%s", dir, name);
    return path2->buf;
  }
  // Opens p; null (the build failed) after "Unable to open %s." when it cannot.
  FILE* open(const char* p, const char* mode) {
    FILE* f = p ? fopen_native(p, mode) : nullptr;
    if (!f) {
      REPORT_ERROR(ERR_ERROR, "Unable to open %s.", p ? p : "");
      failed = true;
    }
    return f;
  }
};

// The files of one pass (verb or adjective).
struct pass_names {
  // The current chunk of stems, written anew for each chunk.
  const char* uni;        // "vp.uni"
  // The conjugated forms of the chunk, from which its automaton is built.
  const char* forms;      // "vp_tmp"
  // Lines of form, comma, stem and a blank with whatever follows. Both the weights listing and the
  // stem rules are read from it.
  const char* pairs;      // "vp_stem_tmp"
  // The automaton of all chunks so far; after the last chunk it is replaced by its direct form.
  const char* fso;        // "vp.fso"
  const char* fso_tmp;    // "vp_tmp.fso"
  const char* weights;    // "vp"
  const char* tag;        // "VP"
  // dcp has the lines of jamo bytes and rule id, sorted and uniq are its sorted and thinned forms,
  // and code has the rule strings. at collects the rule automaton over the chunks, at_tmp is that
  // of one chunk, and stem is the final compact form.
  const char* dcp, *code, *sorted, *uniq, *at, *at_tmp, *stem;
};

// The values are matched to the fields by position. build_korean_tokenizer names the .fso and
// .code files of both passes again as literals, so a name changed here has to be changed there.
const pass_names VERB = {"vp.uni",      "vp_tmp",      "vp_stem_tmp", "vp.fso",     "vp_tmp.fso",
                         "vp",       "VP",          "vp_pt.dcp",  "vp_pt.code",
                         "vp_pt.sort",  "vp_pt.uniq",  "vp_pt.at",    "vp_pt_tmp.at", "vp_stem.fso"};
const pass_names ADJECTIVE = {"ap.uni",      "adj_tmp",      "adj_stem_tmp", "ap.fso",      "ap_tmp.fso",
                              "adj",       "AD",           "adj_pt.dcp",  "adj_pt.code",
                              "adj_pt.sort", "adj_pt.uniq",  "adj_pt.at",    "adj_pt_tmp.at", "adj_stem.fso"};

// Refuses a null or empty name, path separators, control characters and ".." in any place, so
// "a..b" fails too. The cast matters where char is signed: without it the bytes of UTF-8 names
// would be negative and count as control characters.
bool valid_tag_name(const char* name) {
  if (!name || !*name || strstr(name, "..")) return false;
  for (const char* p = name; *p; p++)
    if (*p == '/' || *p == '\\' || (uint8_t)*p < 0x20 || *p == 0x7F) return false;
  return true;
}

void release(fsobject* a) {
  if (a) release_or_destroy_fso(a);
}

// Writes a as an FSO file at path (the build failed when it cannot).
void save(builder& b, const char* path, fsobject* a) {
  FILE* f = b.open(path, "wb");
  if (!f) return;
  write_fso(f, a);
  close_file_cookies(f);
}

// The direct (mul_dir_4) form of a, as an FSO; null when it cannot be made.
fsobject* direct_form(fsobject* a) {
  // Once wrapped, the mul_dir_4 belongs to the FSO and goes with it, so it is released here only
  // when the wrapping failed. The input a stays with the caller in both cases.
  mul_dir_4* m = a ? fso_to_mul_dir_4(a, 0) : nullptr;
  fsobject* r = m ? fso_from_mul_dir_4(m) : nullptr;
  if (!r && m) release_mul_dir_4(m, 0);
  return r;
}

// A 16-bit list read through a byte-order mark: the list's own when it has
// one, else the mark of the order the build knows the list in. The list
// builder would otherwise take a list without a mark as little-endian.
struct marked_list {
  FILE* file;
  uint8_t mark[2];
  uint32_t given;  // mark bytes handed out
};

// Hands out the two mark bytes first and then the bytes of the file. A one-byte read gets the
// first mark byte alone; given remembers that, and the next call goes on with the second.
// Returning 0 tells the stream that the list has ended.
ssize_t read_marked(void* cookie, char* buf, size_t size) {
  marked_list* m = (marked_list*)cookie;
  size_t n = 0;
  while (m->given < 2 && n < size) buf[n++] = (char)m->mark[m->given++];
  if (n < size) n += fread(buf + n, 1, size - n, m->file);
  return (ssize_t)n;
}

// The marked stream owns both the file and the cookie, so closing it is all that a caller has to
// do.
int close_marked(void* cookie) {
  marked_list* m = (marked_list*)cookie;
  close_file_cookies(m->file);
  free_mem(m);
  return 0;
}

FILE* open_marked(builder& b, const char* path, int32_t little_endian) {
  FILE* f = b.open(path, "rb");
  if (!f) return nullptr;
  marked_list* m = (marked_list*)alloc_zeroed_mem(sizeof(marked_list));
  if (!m) {
    close_file_cookies(f);
    b.failed = true;
    return nullptr;
  }
  m->file = f;
  // A second byte is asked for only if there was a first, so an empty or one-byte list simply
  // counts as having no mark.
  int c0 = getc(f), c1 = c0 == EOF ? EOF : getc(f);
  const bool has_mark = (c0 == 0xFE && c1 == 0xFF) || (c0 == 0xFF && c1 == 0xFE);
  if (has_mark) {
    m->mark[0] = (uint8_t)c0;
    m->mark[1] = (uint8_t)c1;
  } else {
    m->mark[0] = little_endian ? 0xFF : 0xFE;
    m->mark[1] = little_endian ? 0xFE : 0xFF;
    // The two bytes looked at were list data and must be read again. Rewinding also clears the
    // end-of-file state that a very short list leaves. When there was a mark, the file stays just
    // past it, so it is not given out twice.
    rewind(f);
  }
  // Without a seek function the stream can only be read forward, once.
  cookie_io_functions_t io = {read_marked, nullptr, nullptr, close_marked};
  FILE* marked = fopencookie(m, "rb", io);
  if (!marked) {
    close_marked(m);
    b.failed = true;
  }
  return marked;
}

// The automaton of the UTF-16 list at path, every line an entry of value 5.
fsobject* list_automaton(builder& b, const char* path, int32_t little_endian) {
  // little_endian matters only for a list without a mark. Closing f also closes the list file
  // beneath it.
  FILE* f = open_marked(b, path, little_endian);
  if (!f) return nullptr;
  fsobject* a = build_from_list_file_at_l44_fso(f, 0, LIST_CHUNK, 0);
  close_file_cookies(f);
  if (!a) b.failed = true;
  return a;
}

void write_utf8(FILE* f, const uint16_t* units, uint32_t n, d_ustring* scratch, d_string* utf8) {
  // The conversion reads up to a zero, but the n units may be the start of a longer line, so they
  // are first copied into scratch and ended there.
  set_n_d_ustring(scratch, units, n);
  utf16_to_utf8_d_string(utf8, scratch->units);
  fwrite(utf8->buf, 1, utf8->len, f);
}

// A byte line of f into line (its LF and CR dropped); false at the end.
bool read_byte_line(FILE* f, d_string* line) {
  clear_d_string(line);
  // The end of the file counts as the end of the list only before a first byte: a last line
  // without LF is still returned, and an empty line gives true with length 0.
  int c = getc(f);
  if (c == EOF) return false;
  for (; c != EOF && c != '\n'; c = getc(f)) append_char_d_string(line, (char)c);
  while (line->len && line->buf[line->len - 1] == '\r') line->buf[--line->len] = 0;
  return true;
}

// Step 1: the tag-sequence automaton.
void build_pattern(builder& b, const char* pattern) {
  // Opened directly and not through b.open, because this step has a report of its own. A null path
  // takes the same way out.
  FILE* f = pattern ? fopen_native(pattern, "rb") : nullptr;
  if (!f) {
    REPORT_ERROR(ERR_ERROR, "I can't open pattern file.\n");
    b.failed = true;
    return;
  }
  alph_o* alphabet = init_alp_dic_d143(new_alp_dic_d143(1000));
  at_l44* a = alphabet ? build_from_symbol_list_file_at_l44(f, LIST_CHUNK, '/', ',', 0, alphabet) : nullptr;
  close_file_cookies(f);
  fsobject* fa = a ? fso_from_at_l44(a) : nullptr;
  fsobject* pruned = nullptr;
  if (fa) {
    // Minimizes fa in place; the pruned automaton is then made from the smaller one and turned
    // into the direct form that gets saved.
    gmnm_fso_buff(fa, 1, nullptr, nullptr, nullptr);
    pruned = prune_fso(fa, 0);
  }
  fsobject* direct = direct_form(pruned);
  if (direct)
    save(b, b.at("pattern.fso"), direct);
  else
    b.failed = true;
  release(direct);
  release(pruned);
  release(fa);
  // The alphabet is released here only when no automaton was built on it. Once there is one, the
  // alphabet is no longer this function's to release.
  if (!fa && alphabet && !a) release_alph_o(alphabet, 0);
}

// Step 2: one automaton per tag list, and the weights listing.
void build_tags(builder& b, d_strings* lists, d_strings* names, uint32_t n, d_string* list_path) {
  FILE* weights = b.open(b.at("korean.weights"), "wb");
  if (!weights) return;
  d_ustring* line = new_d_ustring(200);
  d_string* utf8 = new_d_string(200);
  d_string* name = new_d_string(50);
  int32_t order = 0;
  for (uint32_t i = 0; i < n && !b.failed && line && utf8 && name; i++) {
    get_d_strings(list_path, lists, i);
    get_d_strings(name, names, i);
    // The 0 means that a list without a byte-order mark is taken as big-endian.
    fsobject* a = list_automaton(b, list_path->buf, 0);
    fsobject* direct = direct_form(a);
    release(a);
    if (!direct) {
      b.failed = true;
      break;
    }
    // build_korean_tokenizer forms the same name again to load this automaton, so the two must
    // agree.
    set_printf_d_string(b.path2, "%s/%s.fso", b.dir, name->buf);
    save(b, b.path2->buf, direct);
    release(direct);
    FILE* f = b.open(list_path->buf, "rb");
    if (!f) break;
    while (read_line_d_ustring(line, f, &order)) {
      if (!line->units[0]) continue;
      utf16_to_utf8_d_string(utf8, line->units);
      // A listed word is its own stem, so it stands on both sides of the comma: the word ab with
      // tag N gives "ab,ab:N".
      fprintf(weights, "%s,%s:%s\n", utf8->buf, utf8->buf, name->buf);
    }
    close_file_cookies(f);
    fflush(weights);
  }
  if (!line || !utf8 || !name) b.failed = true;
  close_file_cookies(weights);
  free_d_ustring(line);
  free_d_string(utf8);
  free_d_string(name);
}

// Copies the next lines (at most 1000 read, empty ones not copied) of stems
// into the chunk file. The number copied; *exhausted at the end of the list.
uint32_t copy_chunk(builder& b, FILE* stems, const char* uni, int32_t* order, d_ustring* line, bool* exhausted) {
  FILE* out = b.open(uni, "wb");
  if (!out) return 0;
  uint32_t copied = 0, read = 0;
  bool after_cr = false;
  *exhausted = false;
  while (read < CHUNK_LINES) {
    // An empty line at the end of the file is no entry but the list running out.
    if (!read_line_opt_d_ustring(line, stems, order, 0) || (line->units[0] == 0 && feof(stems))) {
      *exhausted = true;
      break;
    }
    uint32_t n = 0;
    while (line->units[n]) n++;
    // Lines arrive with their line end, and CR and LF each end one. From "ab" CR LF the first read
    // gives "ab" with CR and the second a lone LF, which is skipped without being counted as read.
    const bool lf_only = n == 1 && line->units[0] == 0x000A;
    // The LF of a CR LF pair is the same line end.
    if (lf_only && after_cr) {
      after_cr = false;
      continue;
    }
    // Has to be noted before the next step strips the line end, or the CR would be gone.
    after_cr = n > 0 && line->units[n - 1] == 0x000D;
    while (n > 0 && (line->units[n - 1] == 0x000A || line->units[n - 1] == 0x000D)) n--;
    // Empty lines count towards the chunk but are not copied. A result of 0 can therefore mean
    // 1000 empty lines as well as the end of the list; the caller tells them apart by exhausted.
    read++;
    if (n == 0) continue;
    line->units[n] = 0;
    line->length = n;
    write_d_ustring(line, out, 0);
    write_char_utf16(0x000A, out, 0);
    copied++;
  }
  close_file_cookies(out);
  return copied;
}

// The chunk's listing: each pair line up to its first ',' and on to the first blank, then ":tag".
void write_chunk_weights(builder& b, const pass_names& p, uint32_t chunk, int32_t order) {
  // Each chunk gets a listing of its own, such as korean.weights.vp.0, so later chunks do not
  // overwrite earlier ones.
  set_printf_d_string(b.path2, "%s/korean.weights.%s.%d", b.dir, p.weights, (int32_t)chunk);
  FILE* out = b.open(b.path2->buf, "wb");
  FILE* in = out ? b.open(b.at(p.pairs), "rb") : nullptr;
  d_ustring* line = new_d_ustring(200);
  d_ustring* scratch = new_d_ustring(200);
  d_string* utf8 = new_d_string(200);
  while (in && line && scratch && utf8 && read_line_d_ustring(line, in, &order)) {
    if (!line->units[0]) continue;
    uint32_t k = 0;
    while (line->units[k] && line->units[k] != ',') k++;
    if (line->units[k] == ',') k++;
    while (line->units[k] && line->units[k] != ' ') k++;
    // Everything from the first blank after the comma is dropped: "ab,ac d" in the verb pass
    // becomes "ab,ac:VP".
    write_utf8(out, line->units, k, scratch, utf8);
    fprintf(out, ":%s\n", p.tag);
  }
  if (in) close_file_cookies(in);
  if (out) close_file_cookies(out);
  free_d_ustring(line);
  free_d_ustring(scratch);
  free_d_string(utf8);
}

// The chunk's stem rules: per pair line its jamo bytes and rule id into the
// dcp file, each new rule string into the code file.
void write_chunk_rules(builder& b, const pass_names& p, uint32_t* counter, int32_t order, const uint8_t* jamo_to_byte) {
  FILE* in = b.open(b.at(p.pairs), "rb");
  FILE* dcp = in ? b.open(b.at(p.dcp), "wb") : nullptr;
  // The first chunk starts the code file anew and later ones append. The ids run on over all
  // chunks, so a rule's id stays equal to its line number in this file, counted from 1.
  FILE* code = dcp ? b.open(b.at(p.code), *counter == 0 ? "wb" : "ab") : nullptr;
  // The table lives for one chunk. A rule that comes up again in a later chunk gets a new id and a
  // second line, which keeps ids and lines in step.
  hash_string* rules = new_hash_string(1000, 0);
  d_ustring* line = new_d_ustring(200);
  d_ustring* part = new_d_ustring(200);
  d_ustring* jamo = new_d_ustring(200);
  d_string* form = new_d_string(200);
  d_string* stem = new_d_string(200);
  d_string* rule = new_d_string(200);
  if (!rules || !line || !part || !jamo || !form || !stem || !rule) b.failed = true;
  while (code && !b.failed && read_line_d_ustring(line, in, &order)) {
    if (!line->units[0]) continue;
    uint32_t comma = 0;
    while (line->units[comma] && line->units[comma] != ',') comma++;
    set_n_d_ustring(part, line->units, comma);
    decompose_hangul(jamo, part->units);
    encode_jamo_bytes(form, jamo->units, jamo_to_byte);
    // In a line without a comma s stays on the terminating zero. The stem is then empty, and the
    // rule takes away the whole form.
    uint32_t s = line->units[comma] ? comma + 1 : comma, e = s;
    while (line->units[e] && line->units[e] != ' ') e++;
    set_n_d_ustring(part, line->units + s, e - s);
    decompose_hangul(jamo, part->units);
    encode_jamo_bytes(stem, jamo->units, jamo_to_byte);
    uint64_t common = 0;
    while (common < form->len && common < stem->len && form->buf[common] == stem->buf[common]) common++;
    // A rule is the number of bytes to take off the end of the form, followed by the bytes to put
    // there. Form "abcd" and stem "abx" share two bytes, so the rule is "2x"; equal strings give
    // "0".
    set_printf_d_string(rule, "%ld", (long)(form->len - common));
    append_bytes_d_string(rule, stem->buf + common, stem->len - common);
    uint32_t id = find_hash_string(rule->buf, rules);
    if (id == QB_ABSENT) {
      id = ++*counter;
      set_hash_string(rules, rule->buf, id);
      fprintf(code, "%s\n", rule->buf);
    }
    fprintf(dcp, "%s,%d\n", form->buf, (int32_t)id);
  }
  if (in) close_file_cookies(in);
  if (dcp) close_file_cookies(dcp);
  if (code) close_file_cookies(code);
  if (rules) free_hash_string(rules);
  free_d_ustring(line);
  free_d_ustring(part);
  free_d_ustring(jamo);
  free_d_string(form);
  free_d_string(stem);
  free_d_string(rule);
}

// Sorted dcp lines with repeated jamo strings dropped.
void unique_rules(builder& b, const pass_names& p) {
  // Sorting brings lines with the same jamo bytes together, which the loop below relies on, as it
  // compares each line only with the last one kept.
  if (t_sort(b.at(p.dcp), b.at2(p.sorted), 0, 0, 0, 10000000) == -1) {
    b.failed = true;
    return;
  }
  FILE* in = b.open(b.at(p.sorted), "rb");
  FILE* out = in ? b.open(b.at(p.uniq), "wb") : nullptr;
  d_string* line = new_d_string(200);
  d_string* kept = new_d_string(200);
  bool any = false;
  while (out && line && kept && read_byte_line(in, line)) {
    if (!line->len) continue;
    const char* comma = (const char*)memchr(line->buf, ',', line->len);
    const uint64_t key = comma ? (uint64_t)(comma - line->buf) : line->len;
    // Of the lines with one key the first in sort order stays: "ab,1" and "ab,3" leave "ab,1", so
    // each form has a single rule. any keeps a first line with an empty key from matching the
    // still empty kept.
    if (any && key == kept->len && memcmp(kept->buf, line->buf, key) == 0) continue;
    set_bytes_d_string(kept, line->buf, key);
    any = true;
    fwrite(line->buf, 1, line->len, out);
    fputc('\n', out);
  }
  if (in) close_file_cookies(in);
  if (out) close_file_cookies(out);
  free_d_string(line);
  free_d_string(kept);
}

void write_at_file(builder& b, const char* path, at_l13* a) {
  FILE* f = b.open(path, "wb");
  if (!f) return;
  // Two words, the file word and the automaton type, stand before the body. merge_chunk and step 4
  // read these files back with load_at_l13.
  write_uint32_stream(f, AT_L13_FILE_WORD);
  write_uint32_stream(f, FSO_AT_L13);
  write_at_l13(f, a);
  close_file_cookies(f);
}

// Unites the chunk's automata into the pass's (steps 3.8).
void merge_chunk(builder& b, const pass_names& p) {
  fsobject* a = load_fsobject(b.at(p.fso));
  fsobject* c = load_fsobject(b.at(p.fso_tmp));
  // The union holds its own alphabets: the inputs can go at once.
  fsobject* u = a && c ? union_fso(a, c) : nullptr;
  release(a);
  release(c);
  // A union can have several paths for one input, so it is made deterministic before it is
  // minimized and pruned. Each stage releases the one before it as soon as its own result exists.
  fsobject* det = u ? det_simple_fsobject_buff(nullptr, u, 0) : nullptr;
  release(u);
  fsobject* pruned = nullptr;
  if (det) {
    gmnm_fso_buff(det, 1, nullptr, nullptr, nullptr);
    pruned = prune_fso(det, 0);
  }
  release(det);
  if (pruned)
    save(b, b.at(p.fso), pruned);
  else
    b.failed = true;
  release(pruned);
  // The rule automata are not touched when the form automata could not be merged.
  if (b.failed) return;
  at_l13* r1 = load_at_l13(b.at(p.at));
  at_l13* r2 = load_at_l13(b.at2(p.at_tmp));
  // Rule ids need no change in the merge: the counter ran on over the chunks, so ids from
  // different chunks do not collide.
  at_l13* ru = r1 && r2 ? union_l13(r1, r2) : nullptr;
  if (ru)
    write_at_file(b, b.at(p.at), ru);
  else
    b.failed = true;
  // An at_l13 is released by way of an FSO around it, so each one that was loaded or made gets a
  // wrapper just for that.
  fsobject* holders[3] = {r1 ? fso_from_at_l13(r1) : nullptr, r2 ? fso_from_at_l13(r2) : nullptr,
                          ru ? fso_from_at_l13(ru) : nullptr};
  for (fsobject* h : holders) release(h);
}

// Steps 3 and 4 (or 5) for one pass; false when the list had no stem.
bool build_pass(builder& b, const pass_names& p, const char* stems_path, const char* endings_path,
                const uint8_t* jamo_to_byte) {
  // A null or unreadable stem path fails the whole build. Only a list that opens but holds no stem
  // makes the pass return false without a failure.
  FILE* stems = b.open(stems_path, "rb");
  if (!stems) return false;
  d_ustring* line = new_d_ustring(200);
  // stem_order stays with the stem list over all chunks. order is handed to the conjugation and
  // afterwards tells the readers of the forms and pairs files which byte order to assume.
  int32_t stem_order = 0, order = 0;
  uint32_t chunk = 0, counter = 0;
  bool exhausted = false;
  while (line && !b.failed && !exhausted) {
    // Nothing copied does not end the pass. The loop condition decides whether the list is
    // exhausted or the step failed; otherwise the next lines are tried, and the chunk number stays
    // as it was.
    if (copy_chunk(b, stems, b.at(p.uni), &stem_order, line, &exhausted) == 0) continue;
    FILE* uni = b.open(b.at(p.uni), "rb");
    // Opened again for each chunk, so that its stems meet the endings from the first line on.
    FILE* endings = uni ? b.open(endings_path, "rb") : nullptr;
    FILE* forms = endings ? b.open(b.at(p.forms), "wb") : nullptr;
    FILE* pairs = forms ? b.open(b.at(p.pairs), "wb") : nullptr;
    if (pairs && conjugate_stem_lists(forms, uni, endings, pairs, &order) == QB_ABSENT) b.failed = true;
    // Closing flushes the forms and pairs to disk. The steps below open these files again by name
    // and would otherwise see them cut short.
    FILE* opened[4] = {uni, endings, forms, pairs};
    for (FILE* f : opened)
      if (f) close_file_cookies(f);
    if (b.failed) break;
    fsobject* a = list_automaton(b, b.at(p.forms), order);
    // The first chunk becomes the pass's automaton itself. Later ones go to the temporary file,
    // from which merge_chunk joins them to it.
    if (a) save(b, b.at(chunk == 0 ? p.fso : p.fso_tmp), a);
    release(a);
    if (b.failed) break;
    write_chunk_weights(b, p, chunk, order);
    write_chunk_rules(b, p, &counter, order, jamo_to_byte);
    if (!b.failed) unique_rules(b, p);
    if (b.failed) break;
    FILE* uniq = b.open(b.at(p.uniq), "rb");
    at_l13* rules = uniq ? build_from_list_file_at_l13(uniq, ',', LIST_CHUNK, 0) : nullptr;
    if (uniq) close_file_cookies(uniq);
    if (rules) {
      write_at_file(b, b.at(chunk == 0 ? p.at : p.at_tmp), rules);
      // The wrapper is made only so that the rule automaton can be released; what counts from here
      // on is the file.
      release(fso_from_at_l13(rules));
    } else {
      b.failed = true;
    }
    if (chunk > 0 && !b.failed) merge_chunk(b, p);
    chunk++;
  }
  close_file_cookies(stems);
  free_d_ustring(line);
  if (!line) b.failed = true;
  if (b.failed || chunk == 0) return false;
  // Step 4: the compact forms of the pass's automata.
  fsobject* a = load_fsobject(b.at(p.fso));
  fsobject* direct = direct_form(a);
  release(a);
  if (direct)
    save(b, b.at(p.fso), direct);
  else
    b.failed = true;
  release(direct);
  at_l13* r = load_at_l13(b.at(p.at));
  // The compact form is made from a copy, and both the copy and the loaded automaton are released
  // at the end through wrappers.
  at_l13* copy = r ? copy_at_l13(nullptr, r) : nullptr;
  mul_hf* hf = copy ? at_l13_to_mul_hf(copy) : nullptr;
  fsobject* fhf = hf ? fso_from_mul_hf(hf) : nullptr;
  if (fhf)
    save(b, b.at(p.stem), fhf);
  else
    b.failed = true;
  release(fhf);
  if (!fhf && hf) release_mul_hf(hf, 0);
  if (r) release(fso_from_at_l13(r));
  if (copy) release(fso_from_at_l13(copy));
  return !b.failed;
}

// Step 9: the morpheme scores.
void add_scores(builder& b, k_mdic* d, const char* path) {
  FILE* f = b.open(path, "rb");
  if (!f) return;
  // The dictionary's own morpheme set and scores are replaced, not extended, so what remains are
  // the entries of this file.
  if (d->morphemes) release_hash_lset(d->morphemes, 0);
  free_array(d->scores);
  d->morphemes = new_hash_lset(100000, 100000);
  d->scores = new_int_array(100000);
  d->score_count = 0;
  d_ustring* line = new_d_ustring(200);
  int_array* list = new_int_array(100);
  if (!d->morphemes || !d->scores || !line || !list) b.failed = true;
  int32_t order = 0;
  while (!b.failed && read_line_d_ustring(line, f, &order)) {
    if (!line->units[0]) continue;
    uint32_t k = 0;
    int32_t value = 0;
    // A line is a score, a comma and the morpheme; a second comma ends the morpheme. For "12,ab"
    // the value goes from 1 to 1 * 10 + 2 = 12, and the list becomes 'a', 'b' and the end mark.
    for (; line->units[k] && line->units[k] != ','; k++) value = value * 10 + (int32_t)line->units[k] - '0';
    if (line->units[k] == ',') k++;
    uint32_t n = 0;
    for (; line->units[k] && line->units[k] != ','; k++) set_int_array(list, n++, line->units[k]);
    // The list is reused for each line, so units of a longer earlier morpheme may still stand
    // behind this one. The end mark cuts them off.
    set_int_array(list, n, (int32_t)QB_LIST_END);
    const uint32_t id = add_set_hash_lset(d->morphemes, (const uint32_t*)list->items);
    if (id == QB_ABSENT || !set_int_array(d->scores, id, value)) {
      b.failed = true;
      break;
    }
    // The scores are indexed by morpheme id, so the count is the highest id plus one. An id below
    // that leaves it unchanged.
    if (id + 1 > d->score_count) d->score_count = id + 1;
  }
  close_file_cookies(f);
  free_d_ustring(line);
  free_array(list);
}

// Step 10: one stem-rule table from its compact automaton and code file.
void add_rules(builder& b, k_stem_rules* r, const char* stem_path, const char* code_path) {
  // Opened without b.open, so that a missing file is neither reported nor a failure.
  FILE* f = fopen_native(stem_path, "rb");
  if (!f) return;  // the pass made no rules
  uint32_t w1, w2;
  fsobject* a = nullptr;
  if (read_uint32_checked_stream(f, &w1) && read_uint32_checked_stream(f, &w2) && w2 == FSO_CONTAINER_WORD)
    a = read_internal_fsobject(f);
  close_file_cookies(f);
  if (!a) return;
  FILE* code = b.open(code_path, "rb");
  d_string* text = new_d_string(1000);
  int_array* offsets = new_int_array(100);
  d_string* line = new_d_string(200);
  // Rule ids start at 1, so entry 0 is a filler with offset 0 and line k of the code file lands at
  // index k. The lines "2x" and "1" give offsets 0, 0, 3, a count of 3 and a text of 5 bytes with
  // the zeros.
  uint32_t count = 1;
  if (code && text && offsets && line) {
    set_int_array(offsets, 0, 0);
    while (read_byte_line(code, line)) {
      set_int_array(offsets, count++, (int32_t)text->len);
      append_bytes_d_string(text, line->buf, line->len);
      append_char_d_string(text, 0);
    }
    if (!set_stem_rules_k_mdic(r, a, count, (const uint32_t*)offsets->items, (uint32_t)text->len, text->buf))
      b.failed = true;
  }
  if (code) close_file_cookies(code);
  // The table holds its own reference when it took the automaton.
  if (r->automaton != a) release(a);
  free_d_string(text);
  free_array(offsets);
  free_d_string(line);
}

}  // namespace

void build_korean_tokenizer(const char* output, d_strings* list_paths, d_strings* tag_names, uint32_t n,
                            const char* verb_stems, const char* verb_endings, const char* adjective_stems,
                            const char* adjective_endings, const char* pattern, const char* scores,
                            const char* sub_tokenizer, const char* work_dir) {
  // Missing required arguments end the call without a report and before a file is touched.
  if (!output || !work_dir || (n && (!list_paths || !tag_names))) return;
  d_string* name = new_d_string(50);
  if (!name) return;
  // A tag name becomes a file name in the work directory: it must stay there.
  for (uint32_t i = 0; i < n; i++) {
    // All names are checked before the first file is written, so one bad name leaves the work
    // directory as it was.
    get_d_strings(name, tag_names, i);
    if (!valid_tag_name(name->buf)) {
      REPORT_ERROR(ERR_ERROR, "Invalid tag name (%s)\n", name->buf);
      free_d_string(name);
      return;
    }
  }
  builder b{work_dir, new_d_string(200), new_d_string(200)};
  d_string* list_path = new_d_string(200);
  uint16_t* byte_to_jamo = nullptr;
  uint8_t* jamo_to_byte = nullptr;
  if (!b.path || !b.path2 || !list_path || !new_jamo_code_tables(&byte_to_jamo, &jamo_to_byte)) b.failed = true;
  if (!b.failed) build_pattern(b, pattern);
  if (!b.failed) build_tags(b, list_paths, tag_names, n, list_path);
  // False stands for a failure as well as for a list without stems. Only the failure stops the
  // build; without stems the dictionary is made without the tag VP.
  const bool verbs = !b.failed && build_pass(b, VERB, verb_stems, verb_endings, jamo_to_byte);
  const bool adjectives = !b.failed && build_pass(b, ADJECTIVE, adjective_stems, adjective_endings, jamo_to_byte);

  // Step 6: the dictionary.
  uint32_t count = 0;
  // Two places more than there are tag lists, for the verb and adjective automata. The zeroed
  // memory lets the release loop below pass over places never filled.
  fsobject** automata = (fsobject**)alloc_zeroed_mem(((uint64_t)n + 2) * sizeof(fsobject*));
  const char** names = (const char**)alloc_zeroed_mem(((uint64_t)n + 2) * sizeof(char*));
  d_strings* held = new_d_strings(n + 2);
  k_mdic* d = nullptr;
  fsobject* sequences = nullptr;
  if (!automata || !names || !held) b.failed = true;
  for (uint32_t i = 0; i < n && !b.failed; i++) {
    get_d_strings(name, tag_names, i);
    set_printf_d_string(b.path2, "%s/%s.fso", work_dir, name->buf);
    automata[count] = load_fsobject(b.path2->buf);
    if (!automata[count]) b.failed = true;
    // Names and automata are appended side by side, so index i means the same entry in both.
    append_d_strings(held, name->buf);
    count++;
  }
  if (!b.failed && verbs) {
    automata[count] = load_fsobject(b.at("vp.fso"));
    append_d_strings(held, "VP");
    // count moves on even when the load failed; the null entry is skipped when the automata are
    // released.
    b.failed = !automata[count++];
  }
  if (!b.failed && adjectives) {
    automata[count] = load_fsobject(b.at("ap.fso"));
    append_d_strings(held, "AD");
    b.failed = !automata[count++];
  }
  if (!b.failed) {
    sequences = load_fsobject(b.at("pattern.fso"));
    b.failed = !sequences;
  }
  if (!b.failed) {
    // The pointers are taken only now that held is complete, so that no later append can disturb
    // them.
    for (uint32_t i = 0; i < count; i++) names[i] = get_d_strings(nullptr, held, i);
    d = build_k_mdic(count, automata, names, sequences);
    b.failed = !d;
  }
  // The dictionary holds what it placed; what it left out goes here.
  for (uint32_t i = 0; i < count; i++)
    if (automata[i] && (!d || automata[i]->refcount == 0)) release(automata[i]);
  if (sequences && !d) release(sequences);
  // The sub-tokenizer is optional, but one that is named and cannot be loaded fails the build.
  if (d && sub_tokenizer && !b.failed) {
    tokenizer_o* t = load_tokenizer_o(sub_tokenizer);
    if (t)
      set_sub_tokenizer_k_mdic(d, t);
    else
      b.failed = true;
  }
  // Step 7: the dictionary before scores and rules.
  if (d && !b.failed) {
    FILE* f = b.open(b.at("korean.kmd"), "wb");
    if (f) {
      write_uint32_stream(f, 106);
      write_uint32_stream(f, K_MDIC_TYPE);
      write_k_mdic(f, d);
      close_file_cookies(f);
    }
  }
  // From here the tokenizer owns the dictionary, and d is only a way to reach into it. If no
  // tokenizer was made, d still belongs to this function and is freed on the next line.
  u_tokenizer_o* t = d && !b.failed ? new_from_k_mdic_u_tokenizer_o(d) : nullptr;
  if (d && !t) free_k_mdic(d);
  if (t && scores) add_scores(b, d, scores);
  if (t && !b.failed) {
    // list_path is free again after build_tags and holds the second path here, since b.at has room
    // for only one.
    set_printf_d_string(list_path, "%s/vp_pt.code", work_dir);
    add_rules(b, &d->verb, b.at("vp_stem.fso"), list_path->buf);
    set_printf_d_string(list_path, "%s/adj_pt.code", work_dir);
    add_rules(b, &d->adjective, b.at("adj_stem.fso"), list_path->buf);
  }
  // The output is opened only when every step before succeeded, so a failed build leaves an
  // existing output file untouched.
  if (t && !b.failed) {
    FILE* f = b.open(output, "wb");
    if (f) {
      write_uint32_stream(f, K_MDIC_FILE_WORD);
      t->write(t, f);
      close_file_cookies(f);
    }
  }
  // Takes the dictionary with it, including the scores and rules added above.
  if (t) t->free(t, 0);
  free_mem(automata);
  free_mem(names);
  if (held) free_d_strings(held, 0);
  free_jamo_code_tables(byte_to_jamo, jamo_to_byte);
  free_d_string(list_path);
  free_d_string(b.path);
  free_d_string(b.path2);
  free_d_string(name);
}
