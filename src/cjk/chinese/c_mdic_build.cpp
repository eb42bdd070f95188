/*
 * Turns a word list into an automaton plus a table of joined info strings, and writes it, merged
 * with a predefined dictionary, as a tokenizer file. The shared step, compile_words, sorts and
 * groups the lines, numbers the joined infos and passes words and numbers through "dicnum.txt" to
 * the automaton builder. One entry point wraps that result as a predefined dictionary; the other
 * unites it with the automaton of such a dictionary, makes the result compact and attaches a
 * sub-tokenizer before writing. New numbers start at the info count of what came before, which
 * keeps numbers and table indexes in step.
 */
#include "cjk/chinese/c_mdic_build.h"

#include <string.h>

#include "cjk/chinese/c_mdic.h"
#include "encoding/chmap/chmap_convert.h"
#include "containers/hash/hash_string.h"
#include "containers/sort/callback_sort.h"
#include "automata/at_l44/at_l44_list.h"
#include "automata/fsobject/fso_union.h"
#include "automata/fsobject/fsobject.h"
#include "automata/mul_dir_4/mul_dir_4.h"
#include "tokenizers/loader/tokenizer_o_2.h"
#include "memory/mem/mem.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "base/dstrings/d_ustring.h"
#include "base/error/error.h"
#include "base/load/load.h"
#include "base/runtime/wrappers.h"
#include "base/stream/stream.h"
#include "tokenizers/tokenizer_o/tokenizer_ops.h"
#include "unicode/u_tokenizer_o/tokenizer_o.h"
#include "unicode/utf8/utf16.h"

namespace {

constexpr uint32_t ENCODING_UTF8 = 85;
constexpr uint32_t LIST_CHUNK = 65536;
constexpr uint32_t INFO_HINT = 10000;

// The sorter passes positions only, so user has to be the same ptr_array here and in compare_at.
// The pointers move; the text they point to stays put.
void swap_lines(uint32_t i, uint32_t j, void* user) {
  void** items = ((ptr_array*)user)->items;
  void* t = items[i];
  items[i] = items[j];
  items[j] = t;
}

int32_t compare_at(uint32_t i, uint32_t j, void* user) {
  void** items = ((ptr_array*)user)->items;
  return compare_lines_c_mdic((const char*)items[i], (const char*)items[j]);
}

// One compiled word list: the automaton and the joined info of each new number.
struct compiled {
  fsobject* words = nullptr;
  d_strings* infos = nullptr;  // joined info of number first + i at index i
  uint32_t first = 0;          // first free number
  uint32_t count = 0;          // new numbers
};

void drop(compiled* c) {
  release_or_destroy_fso(c->words);
  free_d_strings(c->infos, 0);
}

// Writes text (UTF-8) as big-endian 16-bit units through map.
bool write_units(FILE* f, d_ustring* u, const char* text, chmap* map) {
  if (!touni16_map_chmap(u, text, (uint32_t)strlen(text), ENCODING_UTF8, map)) return false;
  write_d_ustring(u, f, 0);
  return true;
}

// Compiles the word list at path with numbers from first; false (c emptied)
// when "dicnum.txt" cannot be written or read back, or when no memory.
bool compile_words(compiled* c, const char* path, const char* work_dir, uint32_t first, chmap* map) {
  c->first = first;
  d_string* text = new_d_string(1024);
  ptr_array* lines = new_ptr_array(1024);
  hash_string* numbers = new_hash_string(INFO_HINT, 0);
  d_string* joined = new_d_string(64);
  d_string* word = new_d_string(64);
  d_string* name = new_printf_d_string("%s/dicnum.txt", work_dir && *work_dir ? work_dir : ".");
  d_ustring* units = new_d_ustring(64);
  int_array* word_numbers = new_int_array(1024);
  ptr_array* word_list = new_ptr_array(1024);
  c->infos = new_d_strings(100);
  bool ok = text && lines && numbers && joined && word && name && units && word_numbers && word_list && c->infos;
  // An unreadable list leaves ok true: the text is emptied, the loops below find nothing and the
  // compile goes on with zero words.
  if (ok && !load_file_allow_empty_d_string(text, path)) {
    report_error_text(ERR_ERROR, "there is an error in the dictionary");
    reset_d_string(text);
  }
  // Lines end at LF; a last line without one counts.
  uint32_t n = 0;
  // The entries of lines point into text, which therefore has to outlive them. For "a,1\nb,2" the
  // lines start at 0 and 4, and p ends at 8, past the length of 7.
  for (uint64_t p = 0; ok && p < text->len;) {
    char* line = text->buf + p;
    char* lf = (char*)memchr(line, '\n', text->len - p);
    uint64_t length = lf ? (uint64_t)(lf - line) : text->len - p;
    line[length] = 0;
    ok = set_ptr_array(lines, n, line) != nullptr;
    n++;
    p += length + 1;
  }
  // Byte order brings repeated lines together, and also the lines that share a word and its comma,
  // so one pass that looks only at its neighbour can drop repeats and join infos.
  if (ok) sort_with_callbacks(n, compare_at, swap_lines, lines);
  uint32_t words = 0;
  bool open = false;
  // Ends the word being collected: its joined info is looked up, and gets a new number only when
  // no earlier word had the same one. With first 5 and count 2 a new info becomes number 7 and is
  // stored at index 2.
  auto close_word = [&]() {
    uint32_t number = find_hash_string(joined->buf, numbers);
    if (number == QB_ABSENT) {
      number = first + c->count;
      const uint32_t before = numbers->count;
      if (set_hash_string(numbers, joined->buf, number) == before || !set_d_strings(c->infos, c->count, joined->buf))
        return false;
      c->count++;
    }
    if (!set_int_array(word_numbers, words, (int32_t)number)) return false;
    // The word buffer is reused for the next word, so the list needs its own copy. The list owns
    // it once stored; until then a failure has to free it here.
    char* kept = strdup_mem(word->buf);
    if (!kept || !set_ptr_array(word_list, words, kept)) {
      free_mem(kept);
      return false;
    }
    words++;
    return true;
  };
  for (uint32_t i = 0; ok && i < n; i++) {
    const char* line = (const char*)lines->items[i];
    if (i > 0 && strcmp(line, (const char*)lines->items[i - 1]) == 0) continue;
    const char* comma = strchr(line, ',');
    const char* info = comma ? comma + 1 : "";
    const uint64_t word_length = comma ? (uint64_t)(comma - line) : strcspn(line, "\r");
    if (!comma) report_error_text(ERR_ERROR, "the entry does not contains a ,");
    const uint64_t info_length = strcspn(info, "\r\n");
    // The same word again: "国,12n" followed by "国,3v" gives the joined info "12n,3v".
    if (open && word->len == word_length && memcmp(word->buf, line, word_length) == 0) {
      append_char_d_string(joined, ',');
      append_n_d_string(joined, info, info_length);
      continue;
    }
    if (open) ok = close_word();
    set_n_d_string(word, line, word_length);
    set_n_d_string(joined, info, info_length);
    open = true;
  }
  // A word is closed when the next one begins, so the last word has to be closed after the loop.
  if (ok && open) ok = close_word();
  // The list builder reads the words back from the working directory.
  FILE* f = ok ? open_stream(name->buf, "wb") : nullptr;
  if (ok && !f) {
    report_error_text(ERR_ERROR, "can't open working directory");
    ok = false;
  }
  // The list builder reads 16-bit lines as little-endian unless a byte-order
  // mark says otherwise: the big-endian list starts with one.
  if (ok) ok = write_char_utf16(0xFEFF, f, 0) != 0xFFFF;
  for (uint32_t i = 0; ok && i < words; i++) {
    d_string* tail = new_printf_d_string(",%d\n", get_int_array(word_numbers, i) + 1);
    ok = tail && write_units(f, units, (const char*)word_list->items[i], map) && write_units(f, units, tail->buf, map);
    free_d_string(tail);
  }
  // A failed close can mean that buffered bytes never reached the file, so it fails the compile
  // before the list is read back.
  if (f && close_file_cookies(f) != 0) ok = false;
  if (ok) {
    f = open_stream(name->buf, "rb");
    if (!f) {
      report_error_text(ERR_ERROR, "can't open working directory");
      ok = false;
    } else {
      c->words = build_from_list_file_at_l44_fso(f, ',', LIST_CHUNK, 1);
      close_file_cookies(f);
      ok = c->words != nullptr;
    }
  }
  // The word copies are freed one by one, up to the count that was really stored. The entries of
  // lines need no such loop, since they belong to text.
  for (uint32_t i = 0; word_list && i < words; i++) free_mem(word_list->items[i]);
  free_array(word_list);
  free_array(word_numbers);
  free_d_ustring(units);
  free_d_string(name);
  free_d_string(word);
  free_d_string(joined);
  if (numbers) free_hash_string(numbers);
  free_array(lines);
  free_d_string(text);
  // build_c_mdic drops c a second time after a failed compile, so no pointer to a released object
  // may stay in it. The reset also puts count back to 0.
  if (!ok) {
    drop(c);
    *c = compiled{};
  }
  return ok;
}

// The joined info of number i of c as 16-bit text (empty below its first number).
d_ustring* info_of(compiled* c, uint32_t i, chmap* map) {
  d_ustring* u = new_d_ustring(16);
  if (!u || i < c->first) return u;
  const char* text = get_d_strings(nullptr, c->infos, i - c->first);
  // A text that cannot be converted becomes an empty info; null is kept for lack of memory, which
  // the callers treat as a failure.
  if (*text && !touni16_map_chmap(u, text, (uint32_t)strlen(text), ENCODING_UTF8, map)) clear_d_ustring(u);
  return u;
}

}  // namespace

int32_t compare_lines_c_mdic(const char* a, const char* b) {
  const int r = strcmp(a, b);  // strcmp compares as unsigned char
  return r < 0 ? -1 : r > 0 ? 1 : 0;
}

// Only the info count of start is read. With a count of 5 the result has empty infos at 0 to 4 and
// the new ones from 5 on, so that indexes still equal numbers.
c_mdic_predef* build_c_mdic_predef(const char* words, const char* work_dir, c_mdic_predef* start, chmap* map) {
  compiled c;
  if (!compile_words(&c, words, work_dir, start ? start->info_count : 0, map)) return nullptr;
  c_mdic_predef* p = new_c_mdic_predef();
  bool ok = p != nullptr;
  for (uint32_t i = 0; ok && i < c.first + c.count; i++) {
    d_ustring* u = info_of(&c, i, map);
    // A stored string belongs to the dictionary, one that could not be stored is freed here, and
    // info_count covers stored entries only.
    ok = u && set_ptr_array(p->infos, i, u);
    if (!ok) free_d_ustring(u);
    else p->info_count = i + 1;
  }
  if (ok) {
    p->words = c.words;
    // The automaton has moved to the dictionary; without this line drop would release it there
    // too.
    c.words = nullptr;
  }
  drop(&c);
  if (ok) return p;
  free_c_mdic_predef(p, 0);
  return nullptr;
}

void build_c_mdic(const char* output, const char* predef_path, const char* words, const char* work_dir,
                  const char* tokenizer, chmap* map) {
  c_mdic_predef* predef = predef_path ? load_c_mdic_predef(predef_path) : nullptr;
  if (!predef || !predef->words) {
    report_error_text(ERR_ERROR, "can't build without predef dictionary\n");
    free_c_mdic_predef(predef, 0);
    return;
  }
  // The sub-tokenizer first: a build that cannot finish says so before the
  // word list's long compile rather than after it.
  tokenizer_o* sub = tokenizer && *tokenizer ? load_tokenizer_o(tokenizer) : nullptr;
  if (!sub) {
    if (!tokenizer || !*tokenizer) report_error_text(ERR_ERROR, "can't build without tokenizer file\n");
    free_c_mdic_predef(predef, 0);
    return;
  }
  compiled c;
  bool ok = true;
  fsobject* all = nullptr;
  if (words) {
    ok = compile_words(&c, words, work_dir, predef->info_count, map);
    // Numbering the new words from the predefined info count keeps a number from meaning two
    // different infos in the united automaton.
    all = ok ? union_fso(predef->words, c.words) : nullptr;
    ok = all != nullptr;
  } else {
    // The predefined automaton itself, which the predefined dictionary keeps.
    all = predef->words;
  }
  const uint32_t count = predef->info_count + c.count;
  // Zeroed, so that entries a stopped loop never reached are null at the cleanup below.
  d_ustring** infos = ok && count ? (d_ustring**)alloc_zeroed_mem((uint64_t)count * sizeof(d_ustring*)) : nullptr;
  ok = ok && (count == 0 || infos);
  for (uint32_t i = 0; ok && i < count; i++) {
    if (i < predef->info_count) {
      // Borrowed from predef, while the entries after them are made here. That is why the cleanup
      // loop starts at the predefined info count.
      infos[i] = (d_ustring*)get_ptr_array(predef->infos, i);
    } else {
      infos[i] = info_of(&c, i, map);
      if (!infos[i]) ok = false;
    }
    if (ok && !infos[i]) {
      report_error_text(ERR_ERROR, "predef dictionary info wrong\n");
      ok = false;
    }
  }
  mul_dir_4* direct = ok ? fso_to_mul_dir_4(all, 0) : nullptr;
  fsobject* compact = direct ? fso_from_mul_dir_4(direct) : nullptr;
  // Once compact exists it has taken over direct, so direct is released here only when that step
  // failed.
  if (!compact && direct) release_mul_dir_4(direct, 0);
  c_mdic* d = compact ? new_c_mdic(compact, infos, count) : nullptr;
  u_tokenizer_o* t = nullptr;
  if (d) {
    // The sub-tokenizer passes to the dictionary here; if no dictionary was made, it is freed in
    // the other branch.
    set_tokenizer_o_c_mdic(d, sub);
    t = new_from_c_mdic_u_tokenizer_o(d);
  } else {
    free_tokenizer_o(sub, 0);
  }
  if (t) {
    // The output is opened only when everything has been built, so an earlier stop leaves an
    // existing file untouched.
    FILE* f = output ? open_stream(output, "wb") : nullptr;
    if (!f) {
      REPORT_ERROR(ERR_ERROR, "Unable to open %s.", output ? output : "");
    } else {
      write_uint32_stream(f, C_MDIC_FILE_WORD);
      t->write(t, f);
      close_file_cookies(f);
    }
    t->free(t, 0);
  } else if (d) {
    release_c_mdic(d, 0);
  }
  // The dictionary holds the compact automaton from its creation on.
  if (!d) release_or_destroy_fso(compact);
  for (uint32_t i = predef->info_count; infos && i < count; i++) free_d_ustring(infos[i]);
  free_mem(infos);
  // Without a word list this is the automaton of predef itself, which free_c_mdic_predef takes
  // care of below.
  if (all != predef->words) release_or_destroy_fso(all);
  drop(&c);
  free_c_mdic_predef(predef, 0);
}
