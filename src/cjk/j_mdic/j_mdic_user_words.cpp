// User words: a list of EUC-JP words added to a compiled Japanese tokenizer
// as proper nouns.
#include <string.h>

#include "cjk/j_mdic/j_mdic.h"
#include "cjk/j_mdic/j_mdic_build.h"
#include "cjk/j_mdic/j_mdic_build_lines.h"
#include "cjk/tokenizer_files/u_tokenizer_loader.h"
#include "encoding/chmap/chmap.h"
#include "encoding/chmap/chmap_convert.h"
#include "automata/fsobject/fso_minimize.h"
#include "automata/fsobject/fso_prune.h"
#include "automata/fsobject/fso_union.h"
#include "automata/fsobject/fsobject.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_ustring.h"
#include "base/load/load.h"
#include "base/stream/stream.h"
#include "unicode/u_tokenizer_o/tokenizer_o.h"

using namespace j_mdic_lines;

namespace {

constexpr uint32_t ENCODING_EUCJP = 75;
const char16_t PROPER_NOUN[] = u"0;NP|ROOT";

// The position (from 1) of the entry "0;NP|ROOT" in d, or 0.
uint32_t proper_noun_code(const j_mdic* d) {
  // The array size counts bytes and includes the closing zero, so 20 / 2 - 1 leaves the 9 units to
  // compare.
  const uint32_t n = (uint32_t)(sizeof(PROPER_NOUN) / 2 - 1);
  for (uint32_t i = 0; i < d->entry_count; i++) {
    const d_ustring* e = d->entries[i];
    if (!e || !e->units) continue;
    uint32_t k = 0;
    while (k < n && e->units[k] == PROPER_NOUN[k]) k++;
    // The closing zero must follow the match, so a longer entry that merely begins with these
    // units is passed over. Returning i + 1 keeps 0 free to mean "not found".
    if (k == n && e->units[n] == 0) return i + 1;
  }
  return 0;
}

// Writes each nonempty line of words as "word,code" in 16-bit big-endian units
// to the list file; false after a report.
bool write_user_list(FILE* words, FILE* list, uint32_t code, const chmap* cm) {
  d_string* line = new_d_string(LINE_CAPACITY);
  d_ustring* units = new_d_ustring(256);
  bool ok = line && units;
  while (ok && read_line_opt_d_string(line, words, 0)) {
    const size_t n = strcspn(line->buf, "\r\n");
    // A blank line would otherwise become an entry with nothing in front of its comma.
    if (n == 0) continue;
    set_len_d_string(line, n);
    // The code is appended while the line is still EUC-JP, so word, comma and digits are converted
    // in one go. A failed append or conversion ends the loop and makes the result false.
    ok = append_printf_d_string(line, ",%u\n", code) >= 0 &&
         touni16_map_chmap(units, line->buf, (uint32_t)line->len, ENCODING_EUCJP, cm) != 0;
    if (ok) write_d_ustring(units, list, 0);
  }
  free_d_ustring(units);
  free_d_string(line);
  return ok;
}

// The user words of the list at words united with d's automaton; null after a report.
fsobject* united_words(j_mdic* d, const char* words, const chmap* cm, const char* work_dir) {
  FILE* in = words ? open_stream(words, "r") : nullptr;
  if (!in) {
    REPORT_ERROR(ERR_ERROR, "Unable to open %s.\n", words ? words : "");
    return nullptr;
  }
  d_string* tmp = work_path(work_dir, "/adduser_tmp1.txt");
  FILE* list = tmp ? open_stream(tmp->buf, "wb") : nullptr;
  if (!list) report_error_text(ERR_ERROR, "Unable to create a temporary file in the current directory.\n");
  // The code stays 0 when the list file could not be opened, so the single test of it below covers
  // both failures.
  const uint32_t code = list ? proper_noun_code(d) : 0;
  if (list && !code) report_error_text(ERR_ERROR, "Couldn't find the code number.\n");
  bool ok = code != 0;
  if (ok) {
    printf_stream(stderr, "Code %u\n", code);
    ok = write_user_list(in, list, code, cm);
  }
  // The list has to be closed before it is read back, because buffered units may reach the file
  // only then. A failed close can mean a truncated list, so it counts as failure.
  if (list && close_file_cookies(list) != 0) ok = false;
  close_file_cookies(in);
  fsobject* user = nullptr;
  if (ok) {
    FILE* check = open_stream(tmp->buf, "rb");
    if (!check) REPORT_ERROR(ERR_ERROR, "Unable to open temporary file %s.\n", "adduser_tmp1.txt");
    else close_file_cookies(check);
    user = check ? build_list_fso_j_mdic(tmp->buf) : nullptr;
  }
  free_d_string(tmp);
  // d->words is not reassigned here. The caller swaps it only after success, so a failure at this
  // or a later step leaves the dictionary with the automaton it had.
  fsobject* u = user && d->words ? union_fso(user, d->words) : nullptr;
  if (user) release_or_destroy_fso(user);
  fsobject* pruned = nullptr;
  if (u) {
    // The steps run as union, minimise, prune, compact. Each intermediate automaton is released
    // once the next step has used it, whether or not that step succeeded.
    gmnm_fso_buff(u, 1, nullptr, nullptr, nullptr);
    pruned = prune_fso(u, 0);
    release_or_destroy_fso(u);
  }
  fsobject* compact = pruned ? compact_fso_j_mdic(pruned) : nullptr;
  if (pruned) release_or_destroy_fso(pruned);
  return compact;
}

}  // namespace

void add_user_words_j_mdic(const char* output, const char* words, const char* chmap_path, const char* tokenizer,
                           const char* work_dir) {
  u_tokenizer_o* t = tokenizer ? load_u_tokenizer_o(tokenizer) : nullptr;
  // The data is cast to j_mdic below, so the kind must be checked before anything touches it.
  if (!t || t->kind != J_MDIC_TAG || !t->data) {
    REPORT_ERROR(ERR_ERROR, "Incorrect file type in %s.", tokenizer ? tokenizer : "");
    if (t) t->free(t, 0);
    return;
  }
  chmap* cm = load_chmap(chmap_path);
  bool ok = cm != nullptr;
  j_mdic* d = (j_mdic*)t->data;
  // With no word list the tokenizer is written out again with no words added.
  if (ok && words) {
    fsobject* united = united_words(d, words, cm, work_dir);
    ok = united != nullptr;
    if (ok) {
      // The new automaton replaces the old one; the dictionary holds it.
      if (d->words) release_fso_for_owner(d->words, 0);
      d->words = united;
      united->refcount++;
      // The label index describes one particular automaton, so it is rebuilt after the swap, not
      // before.
      index_words_j_mdic(d);
    }
  }
  // The output is opened only once everything above has succeeded, so a failed run leaves an
  // existing file of that name untouched.
  FILE* f = ok ? open_reported(output, "wb") : nullptr;
  if (f) {
    write_uint32_stream(f, J_MDIC_FILE_WORD);
    t->write(t, f);
    close_file_cookies(f);
  }
  if (cm) release_chmap(cm, 0);
  t->free(t, 0);
}
