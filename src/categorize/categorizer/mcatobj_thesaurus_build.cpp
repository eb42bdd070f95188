// Thesaurus matcher and queries of the categorizer build.
#include "categorize/categorizer/mcatobj_thesaurus_build.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "containers/hash/hash_lset.h"
#include "containers/hash/hash_string.h"
#include "containers/external_sort/t_sort.h"
#include "patterns/fpat/fpat.h"
#include "patterns/fpat/fpat_build.h"
#include "memory/mem/mem.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "base/error/error.h"
#include "base/load/load.h"
#include "base/runtime/wrappers.h"
#include "base/static_tables/static_int_lists.h"
#include "categorize/categorizer/mcatobj_record.h"

namespace {

// Builds the thesaurus matcher from "category:term,term" lines and loads one query text per rule.
// For the thesaurus, terms pass through three work files: .th2 holds a term and category index per
// line, .th3 the same lines sorted, and .th4 each term once with the id of its category list. The
// matcher is built from .th4, and the ids lead into the list table kept beside it. Both loaders
// split a line at its first colon and look the unescaped name up in the caller's name table.
constexpr uint32_t ABSENT = 100000000;
// Closes a list handed to the set table. It lies above ABSENT, so category indexes have to stay
// below both values.
constexpr uint32_t LIST_END = 100000001;

void unescape_name(d_string* out, const char* s, size_t n) {
  clear_d_string(out);
  for (size_t i = 0; i < n;) {
    // Names are cut at the first colon, so a colon inside a name must be written escaped:
    // a__QB_COLON__b becomes a:b. The length is tested first to keep the compare inside the n
    // bytes.
    if (n - i >= 12 && memcmp(s + i, "__QB_COLON__", 12) == 0) {
      append_char_d_string(out, ':');
      i += 12;
    } else {
      append_char_d_string(out, s[i++]);
    }
  }
}

// T".th2": one "term,index" line per term of a known category; the term count.
uint32_t write_terms(FILE* in, FILE* out, hash_string* names, d_string* line, d_string* name) {
  uint32_t count = 0;
  while (read_line_d_string(line, in)) {
    const char* colon = strchr(line->buf, ':');
    if (!colon) continue;
    unescape_name(name, line->buf, (size_t)(colon - line->buf));
    uint32_t k = find_hash_string(name->buf, names);
    if (k == ABSENT) continue;
    const char* p = colon + 1;
    // With Cars at index 2, "Cars: auto, van" gives the lines "auto,2" and "van,2" and adds 2 to
    // the count. Blanks before a term are dropped, those after it are kept.
    for (;;) {
      while (*p == ' ' || *p == '\t') ++p;
      const char* e = strchr(p, ',');
      size_t n = e ? (size_t)(e - p) : strlen(p);
      fwrite(p, 1, n, out);
      fprintf(out, ",%u\n", k);
      ++count;
      if (!e) break;
      p = e + 1;
    }
  }
  return count;
}

// State of the grouping pass: size counts the members of the open group, and stored counts the
// lists already in the table, which is also the id the next new list must get.
struct grouping {
  FILE* out;
  hash_lset* sets;
  static_int_lists* lists;
  int_array* members;
  uint32_t size;
  uint32_t stored;
};

// Interns the group's list and writes "term,list id".
int32_t close_group(grouping* g, const char* term) {
  // The end marker is written behind the members without raising size, so it is not part of the
  // list stored below.
  if (!set_int_array(g->members, g->size, (int32_t)LIST_END)) return 0;
  const uint32_t* list = (const uint32_t*)g->members->items;
  uint32_t id = add_set_hash_lset(g->sets, list);
  if (id == ABSENT) return 0;
  // An id equal to stored means the list is new; a smaller one means an equal list is already
  // there. Groups {2}, {2}, {2,5} get ids 0, 0, 1 and store two lists.
  if (id == g->stored) {
    if (!add_list_static_int_lists(g->lists, list, g->size)) return 0;
    ++g->stored;
  }
  fprintf(g->out, "%s,%u\n", term, id);
  g->size = 0;
  return 1;
}

}  // namespace

// Gives null when the file cannot be opened, when no term belongs to a known category, or when a
// later step fails; only the first case is reported here. The work files are left in place.
mcatobj_thesaurus* build_mcatobj_thesaurus(const char* path, hash_string* names, tokenizer_o* tokenizer,
                                           case_semantic* cases, const char* work) {
  FILE* in = path ? open_stream(path, "r") : nullptr;
  if (!in) {
    d_string* m = new_printf_d_string("Unable to open %s.", path ? path : "");
    if (m) report_located_error(0, "qbtcat.mcatobj.mcatobj_build", 0, "UNKNOWN_FUNCTION_NAME", m);
    return nullptr;
  }
  if (!work) work = path;
  d_string* th2 = new_printf_d_string("%s.th2", work);
  d_string* th3 = new_printf_d_string("%s.th3", work);
  d_string* th4 = new_printf_d_string("%s.th4", work);
  d_string* line = new_d_string(1000);
  d_string* term = new_d_string(100);
  grouping g = {};
  mcatobj_thesaurus* t = nullptr;
  fpat* patterns = nullptr;
  uint32_t terms = 0;
  FILE* out = nullptr;
  bool ok = th2 && th3 && th4 && line && term;
  if (ok) out = open_stream(th2->buf, "w");
  if (out) {
    terms = write_terms(in, out, names, line, term);
    ok = close_stream(out) == 0 && terms > 0;
  } else {
    ok = false;
  }
  close_stream(in);
  // Byte order, equal lines once: a term's categories end up next to each other.
  if (ok) ok = t_sort(th2->buf, th3->buf, 0, 0, 1, 0) == 0;
  FILE* sorted = ok ? open_stream(th3->buf, "r") : nullptr;
  g.out = sorted ? open_stream(th4->buf, "w") : nullptr;
  g.sets = new_hash_lset(terms + 1, terms * 2 + 2);
  g.lists = new_builder_static_int_lists(terms + 1);
  g.members = new_int_array(16);
  // This overwrites ok, but an earlier failure is not lost: sorted is null in that case.
  ok = sorted && g.out && g.sets && g.lists && g.members;
  bool open = false;
  while (ok && read_line_d_string(line, sorted)) {
    char* comma = strchr(line->buf, ',');
    if (!comma) continue;
    *comma = 0;
    // A change of term closes the group before it. For "auto,2", "auto,5", "van,2" the first two
    // lines collect {2,5}, and the third writes auto and starts van with {2}.
    if (open && strcmp(line->buf, term->buf) != 0) ok = close_group(&g, term->buf);
    if (!open || g.size == 0) set_d_string(term, line->buf);
    open = true;
    if (!set_int_array(g.members, g.size++, (int32_t)strtoul(comma + 1, nullptr, 10))) ok = false;
  }
  // No further line follows the last group to close it.
  if (ok && open) ok = close_group(&g, term->buf);
  if (sorted) close_stream(sorted);
  if (g.out && close_stream(g.out) != 0) ok = false;
  if (ok) ok = finish_static_int_lists(g.lists);
  if (ok) patterns = build_normalized_dicnum_fpat(th4->buf, tokenizer, cases, 0);
  if (patterns) t = (mcatobj_thesaurus*)alloc_zeroed_mem(sizeof(mcatobj_thesaurus));
  if (t) {
    t->patterns = patterns;
    t->lists = g.lists;
    patterns->ref_count++;
    g.lists->refcount++;
    // The result holds the lists now; clearing the pointer keeps the cleanup below from freeing
    // them.
    g.lists = nullptr;
  } else if (patterns) {
    free_fpat(patterns, 0);
  }
  if (g.lists) free_static_int_lists(g.lists, 0);
  if (g.sets) free_hash_lset(g.sets);
  if (g.members) free_array(g.members);
  d_string* scratch[] = {th2, th3, th4, line, term};
  for (d_string* s : scratch)
    if (s) free_d_string(s);
  return t;
}

void load_queries_mcatobj(mcatobj* m, const char* path, hash_string* names) {
  if (!m || !path) return;
  FILE* f = open_stream(path, "r");
  if (!f) return;
  uint32_t n = m->rule_count;
  uint8_t* flags = (uint8_t*)alloc_zeroed_mem((size_t)n + 1);
  d_strings* texts = new_d_strings(n + 1);
  d_string* line = new_d_string(1000);
  d_string* name = new_d_string(100);
  uint32_t lines = 0;
  if (flags && texts && line && name) {
    for (uint32_t k = 0; k < n; ++k) set_d_strings(texts, k, "");
    while (read_line_d_string(line, f)) {
      if (line->len == 0) continue;
      // Counted before the name is looked up, so a file with only unknown names still replaces the
      // old tables, while a blank one leaves them alone.
      ++lines;
      const char* colon = strchr(line->buf, ':');
      if (!colon) continue;
      unescape_name(name, line->buf, (size_t)(colon - line->buf));
      uint32_t k = find_hash_string(name->buf, names);
      // The name table may hold indexes beyond the rule count, which would write past flags.
      if (k == ABSENT || k >= n) continue;
      flags[k] = 1;
      set_d_strings(texts, k, colon + 1);
    }
  }
  close_stream(f);
  if (line) free_d_string(line);
  if (name) free_d_string(name);
  if (lines == 0 || !flags || !texts) {
    if (flags) free_mem(flags);
    free_d_strings(texts, 0);
    return;
  }
  if (m->rule_flags) free_mem(m->rule_flags);
  free_d_strings(m->rule_flag_strings, 0);
  m->rule_flags = flags;
  m->rule_flag_strings = texts;
}
