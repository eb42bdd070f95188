// The affix analyzer.
#include "morphology/analyzers/affix_analyzer.h"

#include <string.h>

#include "automata/fsobject/fsobject.h"
#include "memory/mem/mem.h"
#include "morphology/analyzers/mdic_analyzer.h"
#include "morphology/analyzers/mdic_lists.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "base/stream/stream.h"

namespace {

// Least bytes one stored entry takes: an FSO type code, two flags and a list's three counts.
constexpr uint64_t MIN_ENTRY_BYTES = 24;

// Stores the automaton read for entry i; false (the automaton released) when it cannot be stored.
bool store_fso(ptr_array* entries, uint32_t i, fsobject* fso) {
  // An entry without a prefix or suffix automaton is no failure: nothing is stored and the caller
  // goes on.
  if (!fso || set_ptr_array(entries, i, fso)) return true;
  // Nothing owns the automaton once storing has failed, so it is released here and the caller must
  // not touch it again.
  release_or_destroy_fso(fso);
  return false;
}

// Reads one entry in stream order: stem, prefix, suffix, analysis list. Whatever was stored before
// a failure stays in the arrays for free_affix_analyzer to release.
bool read_entry(FILE* f, affix_analyzer* a, uint32_t i) {
  fsobject* stem = read_fso_mdic(f);
  if (!stem || !store_fso(a->stems, i, stem)) return false;
  // Counted as soon as the stem is stored, because free_affix_analyzer only visits counted entries
  // and must reach this one if a later part fails.
  a->nb_entries = i + 1;
  fsobject* prefix = nullptr;
  fsobject* suffix = nullptr;
  bool ok = read_flagged_fso_mdic(f, &prefix);
  // The store comes before the test of ok, so an automaton handed out by a failed read still gets
  // an owner or is released.
  ok = store_fso(a->prefixes, i, prefix) && ok;
  // After a failed prefix the stream position means nothing, so the suffix is not read; suffix
  // then stays null and the next store does nothing.
  ok = ok && read_flagged_fso_mdic(f, &suffix);
  ok = store_fso(a->suffixes, i, suffix) && ok;
  if (!ok) return false;
  d_strings* list = read_le_d_strings(f);
  // A list that was not stored is unknown to the analyzer and has to be freed here.
  if (list && !set_ptr_array(a->analyses, i, list)) {
    free_d_strings(list, 0);
    return false;
  }
  return list != nullptr;
}

fsobject* fso_at(ptr_array* a, uint32_t i) { return (fsobject*)get_ptr_array(a, i); }

// The items of an analysis string as (first, second) pairs, for one call.
struct affix_items {
  // Pair i is firsts[i] with seconds[i]. Only indexes below count are valid: parse_items resets
  // count, not the lists, so texts of a longer earlier string may remain behind it.
  d_strings* firsts;
  d_strings* seconds;
  uint32_t count;
};

// Reading byte by byte: ':' closes the first text, ',' the second and the
// item; at the end a non-empty second text closes a last item. A text never
// closed is empty.
void parse_items(affix_items* items, const char* text, d_string* first, d_string* current) {
  items->count = 0;
  reset_d_string(first);
  reset_d_string(current);
  for (const char* c = text;; c++) {
    // A second ':' within an item replaces the first text: 'A:B:C' gives ('B', 'C').
    if (*c == ':') {
      set_d_string(first, current->buf);
      reset_d_string(current);
    } else if (*c == ',' || (!*c && current->len)) {
      set_d_strings(items->firsts, items->count, first->buf);
      set_d_strings(items->seconds, items->count, current->buf);
      items->count++;
      reset_d_string(first);
      reset_d_string(current);
    } else if (*c) {
      append_char_d_string(current, *c);
    }
    // Tested after the branches above, so that the terminating NUL can still close a last item
    // before the loop ends.
    if (!*c) break;
  }
}

// The output position and the work buffers of one call, reused for every entry so that nothing is
// allocated per match.
struct affix_call {
  d_strings* first;
  d_strings* second;
  uint32_t index;
  affix_items items;
  d_string* first_text;
  d_string* text;
  // Prefix, stem and suffix matches need end arrays of their own, since the outer loops still read
  // theirs while the inner searches fill the next. Prefix values are not used, so they may share
  // the stem's value array.
  int_array* prefix_ends;
  int_array* ends;
  int_array* values;
  int_array* suffix_ends;
  int_array* suffix_values;
};

void append_items(affix_call* call) {
  for (uint32_t i = 0; i < call->items.count; i++) {
    set_d_strings(call->first, call->index, get_d_strings(nullptr, call->items.firsts, i));
    set_d_strings(call->second, call->index, get_d_strings(nullptr, call->items.seconds, i));
    call->index++;
  }
}

// Tries every prefix end, from each of these every stem, and after each stem every suffix. For
// "prestems" with prefix "pre", stem "stem" and suffix "s" the ends are 3, 7 and 8, and 8 is the
// word length, so the items are appended.
void analyze_entry(affix_call* call, const char* word, uint32_t length, affix_analyzer* a, uint32_t e) {
  fsobject* stem = fso_at(a->stems, e);
  fsobject* prefix = fso_at(a->prefixes, e);
  fsobject* suffix = fso_at(a->suffixes, e);
  d_strings* list = (d_strings*)get_ptr_array(a->analyses, e);
  if (!stem) return;
  uint32_t nb_prefixes = prefix ? find_prefix_matches_fso(prefix, word, 0, call->prefix_ends, call->values) : 0;
  // The empty prefix comes after the others.
  set_int_array(call->prefix_ends, nb_prefixes++, 0);
  for (uint32_t p = 0; p < nb_prefixes; p++) {
    uint32_t q = (uint32_t)get_int_array(call->prefix_ends, p);
    // An end past the length means that the prefix read the terminating NUL; a stem search from
    // there would start outside the word.
    if (q > length) continue;
    uint32_t nb_stems = find_prefix_matches_fso(stem, word, q, call->ends, call->values);
    for (uint32_t s = 0; s < nb_stems; s++) {
      uint32_t t = (uint32_t)get_int_array(call->ends, s);
      uint32_t v = (uint32_t)get_int_array(call->values, s);
      // A stem that read the terminating NUL leaves nothing to follow.
      if (t > length) continue;
      // A value outside the list reads as the empty string, which parses to no items and so adds
      // nothing.
      const char* analysis = list && v < list->count ? get_d_strings(nullptr, list, v) : "";
      parse_items(&call->items, analysis, call->first_text, call->text);
      // The stem alone completes the word, so the suffix automaton is not asked.
      if (t == length) {
        append_items(call);
        continue;
      }
      if (!suffix) continue;
      // The items parsed above are appended once per suffix match that ends the word, which is how
      // repeated analyses arise.
      uint32_t nb_suffixes = find_prefix_matches_fso(suffix, word, t, call->suffix_ends, call->suffix_values);
      for (uint32_t x = 0; x < nb_suffixes; x++)
        if ((uint32_t)get_int_array(call->suffix_ends, x) == length) append_items(call);
    }
  }
}

// Copies word without the two-byte vowel marks U+064B to U+0652 into out.
void strip_vowel_marks(d_string* out, const char* word) {
  reset_d_string(out);
  for (const uint8_t* c = (const uint8_t*)word; *c; c++) {
    // Looking at c[1] stays within the string: c[0] is not NUL here, so c[1] is at worst the
    // terminator. The bytes D9 83 D9 8E D8 AA become D9 83 D8 AA.
    if (c[0] == 0xD9 && c[1] >= 0x8B && c[1] <= 0x92) {
      c++;
      continue;
    }
    append_char_d_string(out, (char)*c);
  }
}

}  // namespace

affix_analyzer* read_affix_analyzer(FILE* stream) {
  // Zeroed memory gives holder count 0, no entries and null arrays, the state free_affix_analyzer
  // needs if reading fails early.
  affix_analyzer* a = (affix_analyzer*)alloc_zeroed_mem(sizeof(affix_analyzer));
  if (!a) return nullptr;
  a->type = MDIC_AFFIX;
  a->stems = new_ptr_array(0);
  a->prefixes = new_ptr_array(0);
  a->suffixes = new_ptr_array(0);
  a->analyses = new_ptr_array(0);
  uint32_t n = 0;
  // The count from the stream is checked against the least entry size, 4 + 2 * 4 + 3 * 4 = 24
  // bytes, before any entry is read.
  bool ok = a->stems && a->prefixes && a->suffixes && a->analyses && read_word_mdic(stream, &n) &&
            may_hold_mdic(stream, n, MIN_ENTRY_BYTES);
  for (uint32_t i = 0; ok && i < n; i++) ok = read_entry(stream, a, i);
  if (!ok) {
    free_affix_analyzer(a);
    return (affix_analyzer*)corrupt_body_mdic();
  }
  return a;
}

// Must keep the field order of read_entry. The stem is used without a null test because reading
// refuses an entry that has none.
void write_affix_analyzer(affix_analyzer* a, FILE* stream) {
  write_uint32_stream(stream, a->nb_entries);
  for (uint32_t i = 0; i < a->nb_entries; i++) {
    fsobject* stem = fso_at(a->stems, i);
    stem->write(stem, stream);
    write_flagged_fso_mdic(stream, fso_at(a->prefixes, i));
    write_flagged_fso_mdic(stream, fso_at(a->suffixes, i));
    write_le_d_strings((d_strings*)get_ptr_array(a->analyses, i), stream);
  }
}

void free_affix_analyzer(affix_analyzer* a) {
  if (!a) return;
  // With holders at 1 the first call only lowers the count and the second one frees.
  if (a->holders) {
    a->holders--;
    return;
  }
  // After a failed read the last counted entry may lack its later parts, hence the null test on
  // the list. The arrays go after this loop, which still fetches from them.
  for (uint32_t i = 0; i < a->nb_entries; i++) {
    release_or_destroy_fso(fso_at(a->stems, i));
    release_or_destroy_fso(fso_at(a->prefixes, i));
    release_or_destroy_fso(fso_at(a->suffixes, i));
    if (d_strings* list = (d_strings*)get_ptr_array(a->analyses, i)) free_d_strings(list, 0);
  }
  free_array(a->stems);
  free_array(a->prefixes);
  free_array(a->suffixes);
  free_array(a->analyses);
  free_mem(a);
}

uint32_t analyze_affix_analyzer(d_strings* first, d_strings* second, uint32_t first_index, const char* word,
                                affix_analyzer* a) {
  affix_call call;
  call.first = first;
  call.second = second;
  call.index = first_index;
  call.items.firsts = new_d_strings(8);
  call.items.seconds = new_d_strings(8);
  call.items.count = 0;
  call.first_text = new_d_string(32);
  call.text = new_d_string(32);
  call.prefix_ends = new_int_array(8);
  call.ends = new_int_array(8);
  call.values = new_int_array(8);
  call.suffix_ends = new_int_array(8);
  call.suffix_values = new_int_array(8);
  // If any buffer is missing no entry is analyzed and first_index comes back unchanged; the
  // releases below run either way.
  if (call.items.firsts && call.items.seconds && call.first_text && call.text && call.prefix_ends && call.ends && call.values &&
      call.suffix_ends && call.suffix_values) {
    uint32_t length = (uint32_t)strlen(word);
    for (uint32_t e = 0; e < a->nb_entries; e++) analyze_entry(&call, word, length, a, e);
  }
  if (call.items.firsts) free_d_strings(call.items.firsts, 0);
  if (call.items.seconds) free_d_strings(call.items.seconds, 0);
  free_d_string(call.first_text);
  free_d_string(call.text);
  free_array(call.prefix_ends);
  free_array(call.ends);
  free_array(call.values);
  free_array(call.suffix_ends);
  free_array(call.suffix_values);
  return call.index;
}

uint32_t apply_affix_analyzer(d_strings* first, d_strings* second, const char* word, affix_analyzer* a) {
  uint32_t n = analyze_affix_analyzer(first, second, 0, word, a);
  if (n > 0) return n;
  d_string* bare = new_d_string(strlen(word));
  if (!bare) return 0;
  strip_vowel_marks(bare, word);
  // Writing from index 0 again overwrites nothing, because the second try is only reached when the
  // first found no analysis.
  n = analyze_affix_analyzer(first, second, 0, bare->buf, a);
  free_d_string(bare);
  return n;
}
