#include "cjk/c_seg_dic/c_seg_dic_build.h"

#include <string.h>

#include "cjk/c_seg_dic/c_seg_dic.h"
#include "cjk/tokenizer_files/u_tokenizer_loader.h"
#include "containers/hash/hash_string.h"
#include "containers/external_sort/t_sort.h"
#include "automata/at_l13/at_l13.h"
#include "automata/at_l13/at_l13_list.h"
#include "automata/fsobject/fso_minimize.h"
#include "automata/fsobject/fso_prune.h"
#include "automata/fsobject/fso_union.h"
#include "automata/fsobject/fsobject.h"
#include "parsekit/regex/qreg.h"
#include "tokenizers/loader/tokenizer_o_2.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "base/error/error.h"
#include "base/load/load.h"
#include "base/runtime/wrappers.h"
#include "base/stream/stream.h"
#include "unicode/u_tokenizer_o/tokenizer_o.h"

namespace {

constexpr uint32_t SORT_CHUNK = 10000000;
constexpr uint32_t LIST_CHUNK = 65536;
constexpr uint32_t TAG_HINT = 1000;
constexpr uint32_t WORD_HINT = 100000;

// The state of one compilation; released by end().
struct build {
  c_seg_dic* dic = nullptr;
  hash_string* numbers = nullptr;  // tag text -> tag number
  d_string* line = nullptr;
  d_string* word = nullptr;
  d_string* tags = nullptr;
  d_string* combined = nullptr;  // path of tmp.combined.txt
  d_string* sorted = nullptr;    // path of tmp.combined.sort.txt
  FILE* out = nullptr;
  uint32_t entries = 0;          // lines written to tmp.combined.txt
};

void end(build* b) {
  if (b->out) close_file_cookies(b->out);
  if (b->numbers) free_hash_string(b->numbers);
  free_d_string(b->line);
  free_d_string(b->word);
  free_d_string(b->tags);
  free_d_string(b->combined);
  free_d_string(b->sorted);
  if (b->dic) free_c_seg_dic(b->dic, 0);
}

// The number of a tag text, given the next number when new; QB_ABSENT when no memory.
uint32_t number_of(build* b, const char* tag) {
  uint32_t n = find_hash_string(tag, b->numbers);
  if (n != QB_ABSENT) return n;
  n = b->dic->tag_count;
  const uint32_t before = b->numbers->count;
  if (set_hash_string(b->numbers, tag, n) == before) return QB_ABSENT;
  if (!set_d_strings(b->dic->tags, n, tag)) return QB_ABSENT;
  b->dic->tag_count = n + 1;
  return n;
}

bool write_entry(build* b, const char* word, const char* tag) {
  const uint32_t n = number_of(b, tag);
  if (n == QB_ABSENT) return false;
  fprintf(b->out, "%s,%u\n", word, n);
  b->entries++;
  return true;
}

// The line split at its first ",": the word in line, the tag behind it; null without ",".
const char* split(d_string* line) {
  char* comma = strchr(line->buf, ',');
  if (!comma) return nullptr;
  *comma = 0;
  return comma + 1;
}

// The sorted word list: consecutive lines of one word give one entry.
bool add_words(build* b, const char* path) {
  FILE* f = open_stream(path, "rb");
  if (!f) return true;
  bool ok = true, open = false;
  while (ok && read_line_d_string(b->line, f)) {
    if (b->line->len == 0) continue;
    const char* tag = split(b->line);
    if (!tag) {
      REPORT_ERROR(ERR_ERROR, "can't parse the line in dictionary: %s\n", b->line->buf);
      continue;
    }
    if (open && strcmp(b->word->buf, b->line->buf) == 0) {
      append_char_d_string(b->tags, ',');
      append_d_string(b->tags, tag);
      continue;
    }
    if (open) ok = write_entry(b, b->word->buf, b->tags->buf);
    set_d_string(b->word, b->line->buf);
    set_d_string(b->tags, tag);
    open = true;
  }
  if (ok && open) ok = write_entry(b, b->word->buf, b->tags->buf);
  close_file_cookies(f);
  return ok;
}

bool add_templates(build* b, const char* path) {
  FILE* f = open_stream(path, "rb");
  if (!f) return true;
  bool ok = true;
  while (ok && read_line_d_string(b->line, f)) {
    if (b->line->len == 0) continue;
    const char* tag = split(b->line);
    if (!tag) {
      REPORT_ERROR(ERR_ERROR, "can't parse the line in template: %s\n", b->line->buf);
      continue;
    }
    ok = write_entry(b, b->line->buf, tag);
  }
  close_file_cookies(f);
  return ok;
}

// Copies tmp.combined.txt keeping the first line of each word.
bool first_of_each_word(build* b) {
  FILE* in = open_stream(b->combined->buf, "rb");
  FILE* out = in ? open_stream(b->sorted->buf, "wb") : nullptr;
  hash_string* seen = out ? new_hash_string(WORD_HINT, 0) : nullptr;
  bool ok = seen != nullptr;
  while (ok && read_line_d_string(b->line, in)) {
    if (b->line->len == 0) continue;
    char* comma = strchr(b->line->buf, ',');
    const uint32_t n = comma ? (uint32_t)(comma - b->line->buf) : (uint32_t)b->line->len;
    if (find_bytes_hash_string(b->line->buf, n, seen) != QB_ABSENT) continue;
    const uint32_t before = seen->count;
    ok = set_bytes_hash_string(seen, b->line->buf, n, 1) != before;
    fprintf(out, "%s\n", b->line->buf);
  }
  if (seen) free_hash_string(seen);
  if (out && close_file_cookies(out) != 0) ok = false;
  if (in) close_file_cookies(in);
  return ok;
}

// The word automaton of a "word,number" list file.
fsobject* list_automaton(const char* path) {
  FILE* f = open_stream(path, "rb");
  if (!f) return nullptr;
  at_l13* a = build_from_list_file_at_l13(f, ',', LIST_CHUNK, 0);
  close_file_cookies(f);
  fsobject* fso = a ? fso_from_at_l13(a) : nullptr;
  if (!fso && a) free_at_l13(a);
  return fso;
}

// The union of a and b, minimized and pruned; a and b released. Null when
// either is null (the other released too) or the union cannot be made.
fsobject* unite(fsobject* a, fsobject* b) {
  fsobject* u = a && b ? union_fso(a, b) : nullptr;
  release_or_destroy_fso(a);
  release_or_destroy_fso(b);
  if (!u) return nullptr;
  gmnm_fso_buff(u, 1, nullptr, nullptr, nullptr);
  fsobject* pruned = prune_fso(u, 0);
  release_or_destroy_fso(u);
  return pruned;
}

// Every expression's strings with the value of its tag, all united. *ok
// turns false when memory or a union fails.
fsobject* regex_automaton(build* b, const char* path, bool* ok) {
  FILE* f = open_stream(path, "rb");
  if (!f) return nullptr;
  fsobject* all = nullptr;
  while (*ok && read_line_d_string(b->line, f)) {
    if (b->line->len == 0) continue;
    const char* tag = split(b->line);
    if (!tag) {
      REPORT_ERROR(ERR_ERROR, "can't parse the line in regex: %s\n", b->line->buf);
      continue;
    }
    const uint32_t n = number_of(b, tag);
    if (n == QB_ABSENT) {
      *ok = false;
      break;
    }
    fsobject* r = compile_str_qreg(b->line->buf, 0, nullptr, nullptr);
    if (!r) continue;
    for (uint32_t s = 0; s < r->nb_states; s++)
      if (r->stateType(r, s) == 5) r->setStateType(r, s, n + 1);
    if (!all) {
      all = r;
      continue;
    }
    all = unite(all, r);
    if (!all) *ok = false;
  }
  close_file_cookies(f);
  return all;
}

c_seg_dic* compile(const char* words, const char* templates, const char* regexes, const char* base_path,
                   const char* tokenizer, const char* work_dir, const char* sorted_words) {
  build b;
  u_tokenizer_o* base = nullptr;
  c_seg_dic* from = nullptr;
  if (base_path) {
    base = load_u_tokenizer_o(base_path);
    from = base && base->kind == C_SEG_DIC_KIND ? (c_seg_dic*)base->data : nullptr;
    if (!from) {
      REPORT_ERROR(ERR_ERROR, "Incorrect file type in %s.", base_path);
      if (base && base->free) base->free(base, 0);
      return nullptr;
    }
  }
  const char* dir = work_dir && *work_dir ? work_dir : ".";
  b.dic = new_c_seg_dic();
  b.numbers = new_hash_string(TAG_HINT, 0);
  b.line = new_d_string(256);
  b.word = new_d_string(64);
  b.tags = new_d_string(64);
  b.combined = new_printf_d_string("%s/tmp.combined.txt", dir);
  b.sorted = new_printf_d_string("%s/tmp.combined.sort.txt", dir);
  bool ok = b.dic && b.numbers && b.line && b.word && b.tags && b.combined && b.sorted;
  for (uint32_t i = 0; ok && from && i < from->tag_count; i++) {
    const char* tag = get_d_strings(nullptr, from->tags, i);
    const uint32_t before = b.numbers->count;
    ok = set_d_strings(b.dic->tags, i, tag) && set_hash_string(b.numbers, tag, i) != before;
    b.dic->tag_count = i + 1;
  }
  const bool sorted = ok && words && sorted_words && t_sort(words, sorted_words, 0, 0, 1, SORT_CHUNK) == 0;
  if (ok) {
    b.out = open_stream(b.combined->buf, "wb");
    if (!b.out) {
      report_error_text(ERR_ERROR, "can't open tmp.combined.txt");
      ok = false;
    }
  }
  if (ok && sorted) ok = add_words(&b, sorted_words);
  if (ok && templates) ok = add_templates(&b, templates);
  if (b.out) {
    if (close_file_cookies(b.out) != 0) ok = false;
    b.out = nullptr;
  }
  fsobject* automaton = nullptr;
  if (ok && b.entries > 0) {
    // A fresh build keeps the first entry of each word: the word list's
    // entry wins over a template of the same word.
    if (!from) ok = first_of_each_word(&b);
    automaton = ok ? list_automaton(from ? b.combined->buf : b.sorted->buf) : nullptr;
    ok = automaton != nullptr;
  }
  fsobject* expressions = ok && regexes ? regex_automaton(&b, regexes, &ok) : nullptr;
  if (ok && expressions) {
    automaton = automaton ? unite(automaton, expressions) : expressions;
    ok = automaton != nullptr;
  } else {
    release_or_destroy_fso(expressions);
  }
  if (ok && from) {
    if (automaton) {
      // unite() releases its operands; the base's automaton goes with the base.
      from->automaton->refcount++;
      automaton = unite(automaton, from->automaton);
    } else {
      // Shared with the base until the base is released below.
      automaton = from->automaton;
      automaton->refcount++;
    }
    ok = automaton != nullptr;
  }
  if (ok && !automaton) {
    // No source gave a word: an automaton that accepts nothing.
    at_l13* empty = init_at_l13(1);
    automaton = empty ? fso_from_at_l13(empty) : nullptr;
    if (automaton) automaton->addState(automaton);
    else if (empty) free_at_l13(empty);
    ok = automaton != nullptr;
  }
  if (ok) {
    // The record holds one reference: a new automaton has none yet, a
    // compiled expression already carries the caller's.
    if (automaton->refcount == 0) automaton->refcount = 1;
    b.dic->automaton = automaton;
    automaton = nullptr;
    b.dic->sub_tokenizer = tokenizer ? load_tokenizer_o(tokenizer) : nullptr;
    if (b.dic->sub_tokenizer) b.dic->sub_tokenizer->ref_count++;
    ok = b.dic->sub_tokenizer != nullptr;
  }
  release_or_destroy_fso(automaton);
  if (base && base->free) base->free(base, 0);
  c_seg_dic* result = ok ? b.dic : nullptr;
  if (ok) {
    index_c_seg_dic(result);
    b.dic = nullptr;
  }
  end(&b);
  return result;
}

}  // namespace

c_seg_dic* build_c_seg_dic(const char* words, const char* templates, const char* regexes, const char* tokenizer,
                           const char* work_dir, const char* sorted_words) {
  return compile(words, templates, regexes, nullptr, tokenizer, work_dir, sorted_words);
}

c_seg_dic* update_c_seg_dic(const char* words, const char* templates, const char* regexes, const char* base,
                            const char* tokenizer, const char* work_dir, const char* sorted_words) {
  return compile(words, templates, regexes, base, tokenizer, work_dir, sorted_words);
}
