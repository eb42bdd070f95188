/*
 * Finds repeated runs of ideographs that a tokenizer splits and its dictionary does not hold, as
 * candidates for new words. One search decodes the text to 16-bit units, marks which token covers
 * each unit, then counts n-grams length by length in a hash table. Results go back to the caller
 * as byte offsets into the original text. One file function reports the finds of a single text
 * with their positions; the other runs the search over a list of files and keeps words found in
 * enough of them.
 */
#include "cjk/chinese/new_words.h"

#include <string.h>

#include "cjk/c_seg_dic/c_seg_dic.h"
#include "cjk/chinese/c_mdic.h"
#include "encoding/chmap/chmap_convert.h"
#include "containers/hash/hash_string.h"
#include "automata/fsobject/fsobject.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "base/dstrings/d_ustring.h"
#include "base/error/error.h"
#include "base/load/load.h"
#include "base/runtime/wrappers.h"
#include "base/stream/stream.h"
#include "unicode/u_tokenizer_o/tokenizer_o.h"
#include "unicode/u_tokenizer_o/u_tkzo_state.h"
#include "unicode/utf8/utf16.h"
#include "unicode/utf8/utf8.h"

namespace {

// Input under this value is copied as 16-bit units without conversion, and its length is still
// given in bytes.
constexpr uint32_t ENCODING_UNITS = 84;
constexpr uint32_t ENCODING_UTF8 = 85;
constexpr uint32_t TEXT_TABLE = 10000;
constexpr uint32_t CORPUS_TABLE = 100000;

// Tests one 16-bit unit, so a surrogate half is not an ideograph here and a run holding one is not
// considered.
inline bool ideograph(uint16_t u) {
  return (u >= 0x3400 && u <= 0x4DB5) || (u >= 0x4E00 && u <= 0x9FBB) || (u >= 0xF900 && u <= 0xFA2D) ||
         (u >= 0xFA30 && u <= 0xFA6A) || (u >= 0xFA70 && u <= 0xFAD9);
}

// The dictionary automaton of a served kind, and whether its labels are UTF-8 bytes.
fsobject* dictionary_of(u_tokenizer_o* t, bool* bytes) {
  // bytes is set only for a served kind; for other tokenizers the result is null and the search
  // finds nothing.
  if (!t || !t->data) return nullptr;
  if (t->kind == C_MDIC_KIND) {
    *bytes = false;
    return ((c_mdic*)t->data)->words;
  }
  if (t->kind == C_SEG_DIC_KIND) {
    *bytes = true;
    return ((c_seg_dic*)t->data)->automaton;
  }
  return nullptr;
}

// 1 when the labels lead from state 0 to a final state.
bool known(fsobject* a, fso_iter* it, const uint32_t* labels, uint32_t n) {
  uint32_t s = 0;
  for (uint32_t i = 0; i < n; i++) {
    fso_iter* t = nullptr;
    // An automaton with a lookup by letter is asked directly; otherwise the transitions of s are
    // scanned for the label.
    if (a->firstTransLetX) {
      t = a->firstTransLetX(a, it, s, labels[i], 0);
    } else {
      for (t = a->firstTransX(a, it, s); t && a->labelX(a, t, 0) != labels[i]; t = a->nextTransX(a, t)) {
      }
    }
    if (!t) return false;
    s = a->arrStateX(a, t);
  }
  // Following all labels is not enough: a mere prefix of a dictionary word ends in a state of type
  // 0 and counts as unknown.
  return a->stateType(a, s) != 0;
}

// The work of one search, made per call.
struct search {
  d_ustring* units = nullptr;
  int_array* map = nullptr;      // byte offset of each unit, then the length
  int_array* token = nullptr;    // token index covering each unit
  hash_string* table = nullptr;  // n-gram (UTF-8) -> record
  int_array* count = nullptr;
  int_array* first = nullptr;
  int_array* first_end = nullptr;
  d_string* gram = nullptr;
  int_array* labels = nullptr;
  bool ready() const { return units && map && token && table && count && first && first_end && gram && labels; }
};

void end(search* s) {
  free_d_ustring(s->units);
  free_array(s->map);
  free_array(s->token);
  if (s->table) free_hash_string(s->table);
  free_array(s->count);
  free_array(s->first);
  free_array(s->first_end);
  free_d_string(s->gram);
  free_array(s->labels);
}

// Units and positions of the input; false when the positions cannot be had.
bool decode(search* s, const char* text, uint32_t length, uint32_t encoding, chmap* map) {
  if (encoding == ENCODING_UNITS) {
    const uint32_t n = length / 2;
    if (!reserve_d_ustring(s->units, n + 1)) return false;
    memcpy(s->units->units, text, (size_t)n * 2);
    s->units->units[n] = 0;
    s->units->length = n;
    for (uint32_t i = 0; i < n; i++)
      if (!set_int_array(s->map, i, (int32_t)(2 * i))) return false;
  } else {
    // The -1 is a marker: if it is still there after the conversion, no positions were written and
    // the offsets could not be reported.
    set_int_array(s->map, 0, -1);
    if (!touni_map_chmap(s->units, s->map, text, length, encoding, map)) return false;
    if (get_int_array(s->map, 0) == -1) return false;
  }
  // Units past a 0 unit are not searched: the tokenizers stop there.
  const uint32_t decoded = s->units->length;
  s->units->length = strlen_utf16(s->units->units);
  // When a 0 unit cut the text short, the map already holds that unit's offset, which serves as
  // the end of the last searched unit. Otherwise the end is added: three units of three bytes each
  // have offsets 0, 3, 6 and then 9.
  if (s->units->length < decoded) return true;
  return set_int_array(s->map, decoded, (int32_t)length) != nullptr;
}

uint32_t find(search* s, int_array* starts, int_array* ends, const char* text, uint32_t length,
              uint32_t encoding, uint32_t m, u_tokenizer_o* t, chmap* map) {
  bool bytes = false;
  fsobject* dic = dictionary_of(t, &bytes);
  // m is an exclusive limit on the n-gram length, so m = 4 tries lengths 2 and 3, and m = 2 leaves
  // nothing to try.
  if (!dic || m <= 2 || !text || !t->new_state || !t->first_token) return 0;
  if (!s->ready() || !decode(s, text, length, encoding, map)) return 0;
  const uint16_t* u = s->units->units;
  const uint32_t n = s->units->length;
  if (!reserve_int_array(s->token, n + 1)) return 0;
  // Units that no token covers keep index 0.
  memset(s->token->items, 0, (size_t)(n + 1) * sizeof(int32_t));
  if (u_tkzo_state* state = t->new_state(t)) {
    uint32_t index = 0;
    for (u_tkzo_state* r = t->first_token(t, state, u); r; r = t->next_token(t, state, u), index++)
      for (uint32_t p = r->start; p <= r->end && p < n; p++) s->token->items[p] = (int32_t)index;
    t->free_state(t, state, 0);
  }
  fso_iter* it = dic->getTransX(dic);
  if (!it) return 0;
  uint32_t found = 0;
  for (uint32_t len = 2; len < m && len <= n; len++) {
    // Record numbers restart at 0 for each length, so the table must be emptied with them; the
    // count and position entries are overwritten as new records appear.
    clear_hash_string(s->table);
    uint32_t records = 0;
    for (uint32_t l = 0; l + len <= n; l++) {
      // Only runs that cross a token boundary are of interest. With tokens over units 0-1 and 2,
      // the pair 0-1 has index 0 at both ends and is skipped, while the pair 1-2 has indexes 0 and
      // 1 and is tried.
      if (s->token->items[l] == s->token->items[l + len - 1]) continue;
      bool all = true;
      for (uint32_t p = l; p < l + len && all; p++) all = ideograph(u[p]);
      if (!all) continue;
      utf16_to_utf8_d_string_with_len(s->gram, u + l, len);
      uint32_t k = 0;
      // The labels must be of the kind the automaton was built on: UTF-8 bytes or 16-bit units.
      // The cast to uint8_t keeps bytes above 127 from turning into huge labels where char is
      // signed.
      if (bytes) {
        for (; k < s->gram->len; k++) set_int_array(s->labels, k, (uint8_t)s->gram->buf[k]);
      } else {
        for (; k < len; k++) set_int_array(s->labels, k, u[l + k]);
      }
      if (known(dic, it, (const uint32_t*)s->labels->items, k)) continue;
      const uint32_t r = find_hash_string(s->gram->buf, s->table);
      if (r == QB_ABSENT) {
        const uint32_t before = s->table->count;
        // An unchanged table count means nothing was added, so the run is dropped and records
        // stays in step with the table.
        if (set_hash_string(s->table, s->gram->buf, records) == before) continue;
        set_int_array(s->count, records, 1);
        set_int_array(s->first, records, (int32_t)l);
        set_int_array(s->first_end, records, (int32_t)(l + len));
        records++;
      } else if (l >= (uint32_t)get_int_array(s->first_end, r)) {
        s->count->items[r]++;
      }
    }
    for (uint32_t r = 0; r < records; r++) {
      if (get_int_array(s->count, r) < 2) continue;
      // Each run is reported once, at its first occurrence, with unit positions turned into byte
      // offsets. Results are ordered by length, then by first appearance.
      set_int_array(starts, found, get_int_array(s->map, (uint32_t)get_int_array(s->first, r)));
      set_int_array(ends, found, get_int_array(s->map, (uint32_t)get_int_array(s->first_end, r)));
      found++;
    }
  }
  dic->freeTransX(dic, it);
  return found;
}

bool start(search* s) {
  s->units = new_d_ustring(256);
  s->map = new_int_array(256);
  s->token = new_int_array(256);
  s->table = new_hash_string(TEXT_TABLE, 0);
  s->count = new_int_array(256);
  s->first = new_int_array(256);
  s->first_end = new_int_array(256);
  s->gram = new_d_string(64);
  s->labels = new_int_array(64);
  return s->ready();
}

}  // namespace

uint32_t find_new_words_u_tokenizer_o(int_array* starts, int_array* ends, const char* text, uint32_t length,
                                      uint32_t encoding, uint32_t m, u_tokenizer_o* t, chmap* map) {
  if (!starts || !ends) return 0;
  // Cleared before any work, so a search that cannot start leaves no results of an earlier call
  // behind.
  clear_int_array(starts);
  clear_int_array(ends);
  search s;
  // start may stop short with some members null; end runs either way and frees what was made.
  const uint32_t found = start(&s) ? find(&s, starts, ends, text, length, encoding, m, t, map) : 0;
  end(&s);
  return found;
}

void find_new_words_file_u_tokenizer_o(const char* report, const char* path, uint32_t encoding, chmap* map,
                                       u_tokenizer_o* t, uint32_t m) {
  d_string* text = new_d_string(1024);
  int_array* starts = new_int_array(100);
  int_array* ends = new_int_array(100);
  if (text && starts && ends) {
    // A file that cannot be loaded is treated as empty text, so the report is still opened.
    if (!path || !load_binary_file_d_string(text, path)) reset_d_string(text);
    const uint32_t found =
        find_new_words_u_tokenizer_o(starts, ends, text->buf, (uint32_t)text->len, encoding, m, t, map);
    FILE* f = report ? open_stream(report, "wb") : nullptr;
    if (!f) {
      REPORT_ERROR(ERR_ERROR, "Unable to open %s.", report ? report : "");
    } else {
      for (uint32_t i = 0; i < found; i++) {
        const uint32_t a = (uint32_t)get_int_array(starts, i), b = (uint32_t)get_int_array(ends, i);
        // Keeps b - a from wrapping and the write inside the loaded text. The end offset is
        // exclusive: a word in bytes 6 to 11 is followed by " [6-12]".
        if (a > b || b > text->len) continue;
        fwrite(text->buf + a, 1, b - a, f);
        fprintf(f, " [%u-%u]\n", a, b);
      }
      close_file_cookies(f);
    }
  }
  free_array(ends);
  free_array(starts);
  free_d_string(text);
}

void count_new_words_files_u_tokenizer_o(const char* output, const char* list, uint32_t encoding, chmap* map,
                                         u_tokenizer_o* t, uint32_t m, uint32_t threshold) {
  d_string* line = new_d_string(256);
  d_string* doc = new_d_string(1024);
  d_ustring* units = new_d_ustring(1024);
  d_string* utf8 = new_d_string(1024);
  d_string* word = new_d_string(64);
  int_array* starts = new_int_array(100);
  int_array* ends = new_int_array(100);
  hash_string* corpus = new_hash_string(CORPUS_TABLE, 0);
  int_array* counts = new_int_array(1024);
  d_strings* strings = new_d_strings(1024);
  bool ok = line && doc && units && utf8 && word && starts && ends && corpus && counts && strings;
  uint32_t distinct = 0;
  FILE* in = ok && list ? open_stream(list, "rb") : nullptr;
  while (in && ok && read_line_d_string(line, in)) {
    // Each line of the list is the path of one document; one that does not load counts as empty
    // and the loop goes on.
    if (!load_binary_file_d_string(doc, line->buf)) reset_d_string(doc);
    clear_d_ustring(units);
    if (encoding == ENCODING_UNITS) {
      const uint32_t n = (uint32_t)(doc->len / 2);
      if (!reserve_d_ustring(units, n + 1)) break;
      memcpy(units->units, doc->buf, (size_t)n * 2);
      units->units[n] = 0;
      units->length = n;
    } else if (doc->len && !touni16_map_chmap(units, doc->buf, (uint32_t)doc->len, encoding, map)) {
      clear_d_ustring(units);
    }
    // Every document is searched as UTF-8 whatever its own encoding, so the same word from
    // differently encoded files meets under one key.
    utf16_to_utf8_d_string(utf8, units->units);
    const uint32_t found =
        find_new_words_u_tokenizer_o(starts, ends, utf8->buf, (uint32_t)utf8->len, ENCODING_UTF8, m, t, map);
    for (uint32_t i = 0; i < found && ok; i++) {
      const uint32_t a = (uint32_t)get_int_array(starts, i), b = (uint32_t)get_int_array(ends, i);
      if (a > b || b > utf8->len) continue;
      set_n_d_string(word, utf8->buf + a, b - a);
      const uint32_t r = find_hash_string(word->buf, corpus);
      if (r != QB_ABSENT) {
        // One search reports a word at most once, so this counts documents, not occurrences. With
        // threshold 2, a word repeated in two files is kept, and one repeated five times in a
        // single file is not.
        counts->items[r]++;
        continue;
      }
      const uint32_t before = corpus->count;
      // The table value, the count and the string share the index distinct, so it moves on only
      // when all three are stored. A failure ends the run, and then no output is opened.
      ok = set_hash_string(corpus, word->buf, distinct) != before && set_int_array(counts, distinct, 1) &&
           append_d_strings(strings, word->buf) != QB_ABSENT;
      if (ok) distinct++;
    }
  }
  if (in) close_file_cookies(in);
  FILE* out = ok && output ? open_stream(output, "wb") : nullptr;
  if (ok && !out) REPORT_ERROR(ERR_ERROR, "Unable to open %s.", output ? output : "");
  // Words come out in the order they were first found across the list, not sorted by count.
  for (uint32_t i = 0; out && i < distinct; i++)
    if ((uint32_t)get_int_array(counts, i) >= threshold) fprintf(out, "%s\n", get_d_strings(nullptr, strings, i));
  if (out) close_file_cookies(out);
  free_d_strings(strings, 0);
  free_array(counts);
  if (corpus) free_hash_string(corpus);
  free_array(ends);
  free_array(starts);
  free_d_string(word);
  free_d_string(utf8);
  free_d_ustring(units);
  free_d_string(doc);
  free_d_string(line);
}
