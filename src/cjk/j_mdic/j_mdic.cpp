// The Japanese multi-dictionary: reading its three versions, writing,
// loading by path, construction, release and the word lookups.
#include "cjk/j_mdic/j_mdic.h"

#include "automata/fsobject/fso_label_index.h"

#include "cjk/chinese/classifier_holder.h"
#include "cjk/euc_jp/euc_table.h"
#include "cjk/korean/k_mdic_kind.h"
#include "automata/fsobject/fso_registry.h"
#include "automata/fsobject/fsobject.h"
#include "tokenizers/loader/tokenizer_o_2.h"
#include "memory/mem/mem.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_ustring.h"
#include "base/error/error.h"
#include "base/runtime/wrappers.h"
#include "base/stream/stream.h"
#include "tokenizers/tokenizer_o/tokenizer_ops.h"
#include "unicode/u_tokenizer_o/tokenizer_o.h"
#include "unicode/utf8/utf16.h"

namespace {

// Reads, writes, builds and releases a Japanese dictionary and looks words up in it. A word is
// walked through an automaton whose final state number selects an entry, and the entry's text is a
// list of endings from which the output forms are made. Optional classifiers answer the filter and
// normalization queries. Loading by path checks the file header and hands the body to the stream
// reader; reading and construction both finish by indexing the automaton. Shared parts are
// counted, and the release function gives back the dictionary's hold on each.
constexpr uint32_t ENTRY_CAPACITY = 100;
// A first word up to this value is itself the version; anything larger has to be the tag, with the
// version after it.
constexpr uint32_t LAST_BARE_VERSION = 99;

void incorrect() { REPORT_ERROR(ERR_ERROR, "Incorrect file type"); }

uint32_t units_length(const uint16_t* u) {
  uint32_t n = 0;
  if (u)
    while (u[n]) n++;
  return n;
}

// A version-1 entry: line feeds before it skipped, then units up to a line
// feed or carriage return; the byte order follows *little_endian across the
// entries. The end of the stream ends only a last entry that has units; else
// the stream was cut.
bool read_entry_line(d_ustring* s, FILE* f, int32_t* little_endian, bool last) {
  uint32_t u = read_char_utf16(f, little_endian);
  while (u == 0x000A) u = read_char_utf16(f, little_endian);
  // After CR LF the carriage return ends the entry and the line feed is skipped at the start of
  // the next one. For the same reason a blank line made of a line feed alone never becomes an
  // empty entry.
  for (; u != 0x000A && u != 0x000D; u = read_char_utf16(f, little_endian)) {
    if (u == 0xFFFF) return last && s->length > 0;
    uint32_t before = s->length;
    // The append returns the new length, so an unchanged length means the unit could not be added.
    if (append_char_d_ustring(s, (uint16_t)u) == before) return false;
  }
  return true;
}

// A version-2 or -3 entry: its length, then that many units.
bool read_entry_units(d_ustring* s, FILE* f) {
  uint32_t n;
  // The length is checked against what the stream can still hold before memory is reserved for it,
  // so a corrupt length does not cause a huge allocation.
  if (!read_uint32_checked_stream(f, &n) || !stream_may_hold(f, 2ull * n)) return false;
  // One unit more than the length is needed for the closing zero.
  if (n >= s->capacity && !reserve_d_ustring(s, n + 1)) return false;
  for (uint32_t i = 0; i < n; i++) {
    uint8_t b[2];
    if (read_block_stream(b, 1, 2, f) != 2) return false;
    // Units are stored low byte first and put together by hand, so the result doesn't depend on
    // the machine's byte order.
    s->units[i] = (uint16_t)(b[0] | b[1] << 8);
  }
  s->units[n] = 0;
  s->length = n;
  return true;
}

bool read_entries(j_mdic* d, FILE* f, uint32_t version) {
  uint32_t n;
  // Every entry takes at least two bytes (a line end, or half a length word).
  if (!read_uint32_checked_stream(f, &n) || !stream_may_hold(f, (version == 1 ? 2ull : 4ull) * n)) return false;
  if (n == 0) return true;
  d->entries = (d_ustring**)alloc_zeroed_mem((uint64_t)n * sizeof(d_ustring*));
  if (!d->entries) return false;
  // Shared by all entries: the byte order found in one version-1 entry stays in force for those
  // after it.
  int32_t little_endian = 0;
  for (uint32_t i = 0; i < n; i++) {
    d_ustring* s = new_d_ustring(ENTRY_CAPACITY);
    if (!s) return false;
    d->entries[i] = s;
    // The entry is stored and counted before it is filled, so that releasing the dictionary after
    // a failed read also frees the one in progress.
    d->entry_count = i + 1;
    if (!(version == 1 ? read_entry_line(s, f, &little_endian, i + 1 == n) : read_entry_units(s, f))) return false;
  }
  return true;
}

// A classifier position: true with *h set (left null for any other word),
// false when cut or unreadable.
bool read_holder(FILE* f, classifier_holder** h, bool* reported) {
  uint32_t w;
  if (!read_uint32_checked_stream(f, &w)) return false;
  if (w != J_MDIC_CLASSIFIER_MARK) return true;
  *h = read_classifier_holder(f);
  // Marks the failure as reported, which keeps read_j_mdic from adding its general message.
  if (!*h) {
    *reported = true;
    return false;
  }
  (*h)->ref_count++;
  return true;
}

bool read_sub_tokenizer(j_mdic* d, FILE* f, bool* reported) {
  uint32_t w;
  if (!read_uint32_checked_stream(f, &w)) return false;
  if (w != J_MDIC_TOKENIZER_MARK) return true;
  d->sub_tokenizer = read_tokenizer_o(f);
  if (!d->sub_tokenizer) {
    *reported = true;
    return false;
  }
  // Takes the dictionary's hold on the tokenizer, which release_j_mdic gives back.
  d->sub_tokenizer->ref_count++;
  return true;
}

// Counterpart of read_holder: the mark is followed by a classifier, and the absent word by
// nothing.
void write_holder(FILE* f, classifier_holder* h) {
  if (!h) {
    write_uint32_stream(f, QB_ABSENT);
    return;
  }
  write_uint32_stream(f, J_MDIC_CLASSIFIER_MARK);
  write_classifier_holder(f, h);
}

// Copies the units up to the first zero, whatever length the source records. A null source gives
// an empty entry, so the numbering of the others doesn't shift.
d_ustring* copy_entry(const d_ustring* from) {
  uint32_t n = from ? units_length(from->units) : 0;
  d_ustring* s = new_d_ustring(n + 1 > ENTRY_CAPACITY ? n + 1 : ENTRY_CAPACITY);
  if (s && n && !set_n_d_ustring(s, from->units, n)) {
    free_d_ustring(s);
    return nullptr;
  }
  return s;
}

bool is_digit(uint16_t u) { return u >= '0' && u <= '9'; }

// Checks the kind before the cast, because data is a j_mdic only under this tag; otherwise null,
// which callers answer with 0.
j_mdic* dictionary_of(u_tokenizer_o* t) {
  return t && t->kind == J_MDIC_TAG ? (j_mdic*)t->data : nullptr;
}

}  // namespace

j_mdic* read_j_mdic(FILE* f) {
  uint32_t w = read_uint32_stream(f);
  uint32_t version = w;
  if (w > LAST_BARE_VERSION) {
    if (w != J_MDIC_TAG) {
      REPORT_ERROR(ERR_ERROR, "Incorrect file type (%d)\n", (int32_t)w);
      return nullptr;
    }
    version = read_uint32_stream(f);
  }
  if (version < 1 || version > J_MDIC_VERSION) {
    REPORT_ERROR(ERR_ERROR, "Unknown version (%d)\n", (int32_t)version);
    return nullptr;
  }
  // Remembered so that a failure below can be told apart: if the number has grown, memory ran out
  // and the file is not called incorrect.
  const uint64_t failed = failed_allocations_mem();
  j_mdic* d = (j_mdic*)alloc_zeroed_mem(sizeof(j_mdic));
  if (!d) return nullptr;
  bool reported = false;
  bool ok = false;
  // The parts have no directory, so they must be read in stored order: EUC table, mark, automaton,
  // entries. Version 1 ends there, version 2 adds the frequency and compound classifiers, and
  // later ones the filter, normalization and sub-tokenizer.
  d->euc = read_euc_table(f);
  if (!d->euc) {
    reported = true;
  } else if (read_uint32_stream(f) != J_MDIC_DICTIONARY_MARK) {
    REPORT_ERROR(ERR_ERROR, "This version %d J_MDIC does not contain a dictionary FSOBJECT\n", (int32_t)version);
    reported = true;
  } else if (!(d->words = read_internal_fsobject(f))) {
    reported = true;
  } else if (d->words->spaceDim(d->words) >= 1 && d->words->nb_states >= 1 && read_entries(d, f, version)) {
    ok = version == 1 ||
         (read_holder(f, &d->frequency, &reported) && read_holder(f, &d->compound, &reported) &&
          (version == 2 || (read_holder(f, &d->filter, &reported) && read_holder(f, &d->normalization, &reported) &&
                            read_sub_tokenizer(d, f, &reported))));
  }
  if (ok) {
    index_words_j_mdic(d);
    return d;
  }
  if (!reported && failed_allocations_mem() == failed) incorrect();
  // The record was zeroed, so its count is 0 and this call frees at once, whichever parts had been
  // read.
  release_j_mdic(d);
  return nullptr;
}

// The index is made from the current automaton, so this must be called again whenever words is
// replaced. The previous index is freed first.
void index_words_j_mdic(j_mdic* d) {
  free_fso_label_index(d->index);
  // Without memory for it the dictionary walks its automaton as it is.
  d->index = new_fso_label_index(d->words);
}

bool storable_j_mdic(const j_mdic* d) {
  if (!d) {
    REPORT_ERROR(ERR_ERROR, "Japanese dictionary tokenizer without a dictionary cannot be written.");
    return false;
  }
  // The reader refuses a body without a word automaton of at least one state.
  fsobject* w = d->words;
  if (!w || !w->write || !w->spaceDim || w->spaceDim(w) < 1 || w->nb_states < 1) {
    REPORT_ERROR(ERR_ERROR, "Japanese dictionary without a word automaton cannot be written.");
    return false;
  }
  return true;
}

bool write_j_mdic(FILE* f, j_mdic* d) {
  // Checked before the first byte goes out, so a refused dictionary leaves the stream untouched.
  if (!storable_j_mdic(d)) return false;
  write_uint32_stream(f, J_MDIC_TAG);
  // Written in the newest version whatever version was read; parts a version 1 dictionary lacks go
  // out as absent words.
  write_uint32_stream(f, J_MDIC_VERSION);
  write_euc_table(f, d->euc);
  write_uint32_stream(f, J_MDIC_DICTIONARY_MARK);
  FSO_write(d->words, f);
  write_uint32_stream(f, d->entry_count);
  for (uint32_t i = 0; i < d->entry_count; i++) {
    const uint16_t* u = d->entries[i] ? d->entries[i]->units : nullptr;
    // The length is counted up to the zero unit and not taken from the record, so it matches the
    // units written after it.
    uint32_t n = units_length(u);
    write_uint32_stream(f, n);
    for (uint32_t k = 0; k < n; k++) write_uint16_stream(f, u[k]);
  }
  write_holder(f, d->frequency);
  write_holder(f, d->compound);
  write_holder(f, d->filter);
  write_holder(f, d->normalization);
  if (!d->sub_tokenizer) {
    write_uint32_stream(f, QB_ABSENT);
    return true;
  }
  write_uint32_stream(f, J_MDIC_TOKENIZER_MARK);
  write_body_tokenizer_o(d->sub_tokenizer, f);
  return true;
}

j_mdic* load_j_mdic(const char* path) {
  FILE* f = path ? open_stream(path, "rb") : nullptr;
  if (!f) {
    d_string* m = new_printf_d_string("Unable to open %s.", path ? path : "(null)");
    report_error_text(ERR_ERROR, m ? m->buf : "Unable to open file.");
    free_d_string(m);
    return nullptr;
  }
  // The header's first word (106) is not checked; its second names the object.
  uint32_t first = 0;
  const uint32_t type = read_header_stream(f, &first);
  j_mdic* d = nullptr;
  if (type == J_MDIC_TAG) {
    // The header has been consumed by now; the body starts with its own tag or version, which the
    // reader checks again.
    d = read_j_mdic(f);
  } else {
    d_string* m = new_printf_d_string("Incorrect file type in %s.", path);
    report_error_text(ERR_ERROR, m ? m->buf : "Incorrect file type.");
    free_d_string(m);
  }
  close_file_cookies(f);
  return d;
}

// The entries are copied, while the automaton and the EUC table are shared: their counts go up and
// the caller keeps its own holds.
j_mdic* new_j_mdic(fsobject* words, ptr_array* entries, uint32_t count, euc_table* table) {
  j_mdic* d = (j_mdic*)alloc_zeroed_mem(sizeof(j_mdic));
  if (!d) return nullptr;
  if (count) {
    d->entries = (d_ustring**)alloc_zeroed_mem((uint64_t)count * sizeof(d_ustring*));
    if (!d->entries) {
      free_mem(d);
      return nullptr;
    }
    for (uint32_t i = 0; i < count; i++) {
      d->entries[i] = copy_entry((const d_ustring*)get_ptr_array(entries, i));
      d->entry_count = i + 1;
      if (!d->entries[i]) {
        release_j_mdic(d);
        return nullptr;
      }
    }
  }
  // Attached only after all entries are copied. Were it set earlier, the release on a failed copy
  // would give up a hold that had not been taken.
  d->words = words;
  if (words) words->refcount++;
  index_words_j_mdic(d);
  d->euc = table;
  if (table) table->count++;
  return d;
}

void release_j_mdic(j_mdic* d) {
  if (!d) return;
  // The count holds the owners beyond the first, so a dictionary with count 0 is freed by its
  // first release.
  if (d->ref_count > 0) {
    d->ref_count--;
    return;
  }
  for (uint32_t i = 0; i < d->entry_count; i++) free_d_ustring(d->entries[i]);
  free_mem(d->entries);
  if (d->words) release_fso_for_owner(d->words, 0);
  release_euc_table(d->euc);
  free_classifier_holder(d->frequency, 0);
  free_classifier_holder(d->compound, 0);
  free_classifier_holder(d->filter, 0);
  free_classifier_holder(d->normalization, 0);
  free_tokenizer_o(d->sub_tokenizer, 0);
  free_fso_label_index(d->index);
  free_mem(d);
}

const d_ustring* find_entry_j_mdic(const uint16_t* word, const j_mdic* d) {
  if (!word || !word[0] || !d || !d->words) return nullptr;
  fsobject* a = d->words;
  fso_iter* it = a->getTransX(a);
  if (!it) return nullptr;
  uint32_t s = 0;
  bool walked = true;
  // Follows one transition per unit from state 0 and stops at the first unit without one.
  for (uint32_t i = 0; word[i] && walked; i++) {
    fso_iter* t = a->firstTransLetX ? a->firstTransLetX(a, it, s, word[i], 0) : nullptr;
    // An automaton without a lookup by label has the state's transitions scanned one after
    // another.
    if (!a->firstTransLetX)
      for (t = a->firstTransX(a, it, s); t && a->labelX(a, t, 0) != word[i]; t = a->nextTransX(a, t)) {
      }
    if (t)
      s = a->arrStateX(a, t);
    else
      walked = false;
  }
  // The iterator is given back before either return, whether or not the walk succeeded.
  a->freeTransX(a, it);
  if (!walked) return nullptr;
  uint32_t v = a->stateType(a, s);
  // Numbers below 2 and past the entry list name no entry.
  if (v < 2 || v - 2 >= d->entry_count) return nullptr;
  return d->entries[v - 2];
}

uint32_t expand_entry_j_mdic(d_ustring* out, const uint16_t* word, j_mdic* d) {
  const d_ustring* entry = find_entry_j_mdic(word, d);
  // When there is no entry, out keeps its old content; it is cleared only once an entry was found.
  if (!entry || !out) return 0;
  return expand_entry_text_j_mdic(out, word, entry);
}

// Each item of the entry is an optional digit, the number of units to cut from the word's end, and
// the text to add. For "walked" and "2,0s" the first item gives "walk" and the second "walkeds",
// so out is "walk,walkeds" and the result 2. An empty entry gives the word itself and 1.
uint32_t expand_entry_text_j_mdic(d_ustring* out, const uint16_t* word, const d_ustring* entry) {
  clear_d_ustring(out);
  const uint16_t* e = entry->units;
  const uint32_t len = entry->length;
  const uint32_t n = units_length(word);
  // cut lives outside the loop, so an item without a digit uses the one before: "xyz" with "1a,b"
  // gives "xya,xyb".
  uint32_t cut = 0, items = 0, at = 0;
  for (;;) {
    // Steps over the comma that ended the previous item; it was copied to the output but not
    // consumed there.
    if (at < len && e[at] == ',') at++;
    uint32_t digits = at;
    while (at < len && is_digit(e[at])) at++;
    // Only a single digit is a cut count; a longer run keeps the previous one.
    if (at - digits == 1) cut = e[digits] - '0';
    // A cut as long as the word or longer leaves no stem. It is tested first because n - cut is
    // unsigned and would wrap.
    for (uint32_t i = 0; cut < n && i < n - cut; i++) append_char_d_ustring(out, word[i]);
    while (at < len && e[at] != ',' && e[at] != 0x000A) append_char_d_ustring(out, e[at++]);
    items++;
    if (at < len && e[at] == ',') {
      append_char_d_ustring(out, ',');
      continue;
    }
    // The end of the text or a line feed closes the list; whatever follows a line feed is ignored.
    break;
  }
  return items;
}

uint32_t expand_word_j_mdic_u_tokenizer_o(d_ustring* out, const uint16_t* word, u_tokenizer_o* t, uint32_t) {
  j_mdic* d = dictionary_of(t);
  return d ? expand_entry_j_mdic(out, word, d) : 0;
}

// Chooses the analysis by the tokenizer's kind. A kind without a dictionary here gives the word
// back unchanged as its single form.
uint32_t expand_word_u_tokenizer_o(d_ustring* out, const uint16_t* word, u_tokenizer_o* t, uint32_t) {
  if (!t || !out || !word) return 0;
  if (t->kind == J_MDIC_TAG) return t->data ? expand_entry_j_mdic(out, word, (j_mdic*)t->data) : 0;
  if (t->kind == K_MDIC_KIND) return (uint32_t)analyze_word_k_mdic(out, word, t);
  set_d_ustring(out, word);
  return 1;
}

uint32_t filter_word_j_mdic_u_tokenizer_o(d_ustring* out, const uint16_t* word, u_tokenizer_o* t) {
  j_mdic* d = dictionary_of(t);
  if (!d || !d->filter || !out || !word) return 0;
  if (!get_info_classifier_holder(out, word, 0, d->filter)) return 0;
  // The sixth unit of the classifier's answer makes the difference: '2' there gives 2, anything
  // else or a shorter answer gives 1. Zero is left for no answer.
  return out->length > 5 && out->units[5] == '2' ? 2 : 1;
}

uint32_t normalization_forms_j_mdic_u_tokenizer_o(d_ustring* out, uint32_t, const uint16_t* word, u_tokenizer_o* t) {
  j_mdic* d = dictionary_of(t);
  if (!d || !d->normalization || !out || !word) return 0;
  if (!get_info_classifier_holder(out, word, 0, d->normalization)) return 0;
  uint32_t commas = 0;
  for (uint32_t i = 0; i < out->length; i++)
    if (out->units[i] == ',') commas++;
  // Forms are separated by commas, so "a,b,c" counts as 3 and an answer without a comma as 1.
  return commas + 1;
}
