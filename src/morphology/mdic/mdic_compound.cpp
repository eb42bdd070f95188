// The compound-aware lookups of a morphology dictionary: one front end that
// cuts a word into parts, then per part (or per expanded entry) its analyses,
// its lemma or its root.
#include <string.h>

#include "termlookup/classifier/classifier.h"
#include "automata/at_dir_13/at_dir_13.h"
#include "automata/fsobject/fso_apply_trans.h"
#include "automata/fsobject/fso_isin.h"
#include "automata/fsobject/fso_match.h"
#include "automata/fsobject/fsobject.h"
#include "morphology/mdic/mdic.h"
#include "morphology/mdic/mdic_compound.h"
#include "base/array/int_array.h"
#include "base/dstring/d_string.h"
#include "base/error/error.h"
#include "base/shared/shared_bodies.h"
#include "base/stream/stream.h"

namespace {

constexpr char HYPHEN = '-';
constexpr char PART_BREAK = '#';
constexpr char PIECE_SEPARATOR = ':';
constexpr char ANALYSIS_SEPARATOR = ',';
// A hyphen before this position stays in the word for the search.
constexpr uint32_t FIRST_DROPPED_HYPHEN = 3;
// Cuts a split-table value gives at most, two decimal digits each.
constexpr uint32_t MAX_SPLIT_CUTS = 4;
constexpr uint32_t SPLIT_BASE = 100;

// The temporaries of one lookup, given back together at its end.
struct temps {
  mrph_scratch_pool* pool;
  d_string* strings[10];
  int_array* arrays[4];
  uint32_t string_count;
  uint32_t array_count;
};

d_string* take_string(temps* t) {
  if (t->string_count == sizeof t->strings / sizeof t->strings[0]) return nullptr;
  d_string* s = get_tmp_d_string(t->pool);
  if (s) t->strings[t->string_count++] = s;
  return s;
}

int_array* take_array(temps* t) {
  if (t->array_count == sizeof t->arrays / sizeof t->arrays[0]) return nullptr;
  int_array* a = take_int_array_mrph_scratch_pool(t->pool);
  if (a) t->arrays[t->array_count++] = a;
  return a;
}

void give_back(temps* t) {
  while (t->array_count) release_int_array_mrph_scratch_pool(t->pool, t->arrays[--t->array_count]);
  while (t->string_count) release_tmp_d_string(t->pool, t->strings[--t->string_count]);
}

// Appends n bytes of text and a NUL as one more entry of a list; the list's
// length counts every entry's NUL.
void append_entry(d_string* list, const char* text, uint64_t n) {
  append_bytes_d_string(list, text, n);
  append_char_d_string(list, 0);
}

// Appends the pieces of text cut at every ':' as entries; their number.
uint32_t append_pieces(d_string* list, const char* text) {
  uint32_t n = 0;
  for (const char* p = text;; n++) {
    const char* end = strchr(p, PIECE_SEPARATOR);
    if (!end) {
      append_entry(list, p, strlen(p));
      return n + 1;
    }
    append_entry(list, p, (uint64_t)(end - p));
    p = end + 1;
  }
}

// The entry after entry in a list.
inline const char* next_entry(const char* entry) { return entry + strlen(entry) + 1; }

// Rewrites word into out: through the normalizing transducer when asked and
// present (word itself when the transducer rejects it), else byte by byte
// through the character map.
bool normalize(d_string* out, const char* word, mdic* d, temps* t, bool transducer) {
  if (transducer && d->normalizer) {
    d_string* scratch = take_string(t);
    if (!scratch) return false;
    if (apply_trans_fso(out, word, d->normalizer, 0, 1, scratch) == QB_ABSENT) set_d_string(out, word);
    return true;
  }
  set_d_string(out, word);
  if (d->char_map)
    for (uint64_t i = 0; i < out->len; i++) out->buf[i] = (char)d->char_map[(uint8_t)out->buf[i]];
  return true;
}

// Splits word along the automaton's compound transitions: entries cut at each
// "#" (a "@" stays inside its part). Their number, 0 when no path is found.
uint32_t segment(d_string* parts, const char* word, mdic* d, temps* t) {
  d_string* path = take_string(t);
  int_array* states = take_array(t);
  uint32_t count = 0;
  if (!path || !states || !segment_compound_mdic(path, &count, states, word, 0, d->words, t->pool)) return 0;
  uint32_t n = 0;
  for (const char* p = path->buf;; n++) {
    const char* end = strchr(p, PART_BREAK);
    if (!end) {
      append_entry(parts, p, strlen(p));
      return n + 1;
    }
    append_entry(parts, p, (uint64_t)(end - p));
    p = end + 1;
  }
}

// The front end: the parts of word into parts (entries), the word as
// normalized into normalized. With hyphens, two known words joined by "-"
// are two parts and the first "-" from position 3 on is dropped before the
// search. Returns the number of parts, 0 when the word is not decomposed.
uint32_t split_word(d_string* parts, d_string* normalized, const char* word, mdic* d, temps* t, bool hyphens,
                    bool transducer) {
  if (!d->words || !normalize(normalized, word, d, t, transducer)) return 0;
  int_array* lengths = take_array(t);
  if (!lengths) return 0;
  const char* w = normalized->buf;
  uint32_t length = (uint32_t)strlen(w);
  uint32_t n = find_prefixes_fso(lengths, nullptr, d->words, w, length);
  if (n && (uint32_t)get_int_array(lengths, n - 1) == length) {
    append_entry(parts, w, length);
    return 1;
  }
  if (hyphens) {
    for (uint32_t i = 0; i < n; i++) {
      uint32_t p = (uint32_t)get_int_array(lengths, i);
      if (p >= length || w[p] != HYPHEN) continue;
      const char* rest = w + p + 1;
      if (isin_num_fso(d->words, rest) != QB_ABSENT) {
        append_entry(parts, w, p);
        const char* end = strchr(rest, HYPHEN);
        append_entry(parts, rest, end ? (uint64_t)(end - rest) : strlen(rest));
        return 2;
      }
      break;
    }
    if (length > FIRST_DROPPED_HYPHEN) {
      if (char* h = strchr(normalized->buf + FIRST_DROPPED_HYPHEN, HYPHEN)) {
        memmove(h, h + 1, strlen(h));
        normalized->len = strlen(normalized->buf);
      }
    }
  }
  return segment(parts, normalized->buf, d, t);
}

// Appends part to entries as it is, or widened by the expansion classifiers,
// or cut by the split table; the number of entries added.
uint32_t expand_part(d_string* entries, const char* part, mdic* d, d_string* info) {
  if (d->expansion2) {
    if ((d->expansion1 && get_info_string_classifier(info, part, nullptr, d->expansion1)) ||
        get_info_string_classifier(info, part, nullptr, d->expansion2))
      return append_pieces(entries, info->buf);
  } else if (d->split_table) {
    uint32_t v = isin_num_at_dir_13(part, d->split_table);
    if (v != QB_ABSENT && v != 0) {
      // Base-100 digits, least significant first, give the positions of the
      // cuts from the part's start; a digit that does not move forward ends them.
      uint32_t length = (uint32_t)strlen(part), from = 0, n = 0;
      for (uint32_t k = 0; k < MAX_SPLIT_CUTS && v; k++, v /= SPLIT_BASE) {
        uint32_t cut = v % SPLIT_BASE;
        if (cut <= from || cut >= length) break;
        append_entry(entries, part + from, cut - from);
        from = cut;
        n++;
      }
      append_entry(entries, part + from, length - from);
      return n + 1;
    }
  }
  append_entry(entries, part, strlen(part));
  return 1;
}

// The entries of the parts list: the parts themselves, or each widened when
// expand is set.
uint32_t expand_parts(d_string* entries, const char* parts, uint32_t count, mdic* d, temps* t, bool expand) {
  d_string* info = expand ? take_string(t) : nullptr;
  uint32_t n = 0;
  const char* p = parts;
  for (uint32_t i = 0; i < count; i++, p = next_entry(p)) {
    if (info)
      n += expand_part(entries, p, d, info);
    else {
      append_entry(entries, p, strlen(p));
      n++;
    }
  }
  return n;
}

// The information of form in the first prefix classifier, else the second.
bool prefix_info(d_string* info, const char* form, mdic* d) {
  return (d->prefix1 && get_info_string_classifier(info, form, nullptr, d->prefix1)) ||
         get_info_string_classifier(info, form, nullptr, d->prefix2);
}

void set_tagged(d_string* out, const char* text, const char* tag) {
  set_d_string(out, text);
  append_fast_d_string(out, tag);
}

// The analysis of one entry into out. Later entries are looked up among the
// compound members; a known prefix, else an unknown entry, is tagged by its
// place in the word. With a part normalizer the entry's normalized form is
// what is looked up and tagged.
void analyse_entry(d_string* out, const char* entry, uint32_t index, bool last, mdic* d, d_string* form_buf,
                   d_string* info, bool words_only) {
  const uint32_t member = index > 0;
  const char* place = last ? ":SUFFIX" : ":PREFIX";
  auto lookup = words_only ? lookup_word_nogermanic_mdic_words_only : lookup_word_nogermanic_mdic;
  const bool may_be_prefix = !last && d->prefix2;
  reset_d_string(out);
  if (d->part_normalizer) {
    const char* form = entry;
    if (get_info_string_classifier(form_buf, entry, nullptr, d->part_normalizer)) form = form_buf->buf;
    if (lookup(out, form, d, member)) return;
    if (may_be_prefix && prefix_info(info, form, d))
      set_tagged(out, info->buf, ":PREFIX");
    else
      set_tagged(out, form, place);
    return;
  }
  if (may_be_prefix && prefix_info(info, entry, d)) {
    set_tagged(out, info->buf, ":PREFIX");
    return;
  }
  if (lookup(out, entry, d, member)) return;
  set_tagged(out, entry, place);
}

// The shared body of the two Germanic lookups.
uint32_t germanic(d_string* parts, d_string* results, const char* word, mdic* d, mrph_scratch_pool* pool,
                  uint32_t expand, bool words_only) {
  if (!parts || !results) return 0;
  reset_d_string(parts);
  reset_d_string(results);
  if (!word || !d || !pool) return 0;
  temps t = {pool, {}, {}, 0, 0};
  d_string* split = take_string(&t);
  d_string* normalized = take_string(&t);
  d_string* analysis = take_string(&t);
  d_string* info = take_string(&t);
  d_string* form = take_string(&t);
  uint32_t n = 0;
  if (split && normalized && analysis && info && form) {
    uint32_t count = split_word(split, normalized, word, d, &t, true, true);
    if (count) n = expand_parts(parts, split->buf, count, d, &t, expand != 0);
    const char* entry = parts->buf;
    for (uint32_t i = 0; i < n; i++, entry = next_entry(entry)) {
      analyse_entry(analysis, entry, i, i + 1 == n, d, form, info, words_only);
      if (words_only) {
        const char* colon = strchr(analysis->buf, ':');
        append_bytes_d_string(results, analysis->buf, colon ? (uint64_t)(colon - analysis->buf) : analysis->len);
        append_char_d_string(results, PART_BREAK);
      } else {
        append_entry(results, analysis->buf, analysis->len);
      }
    }
    if (words_only && results->len) results->buf[--results->len] = 0;
  }
  give_back(&t);
  return n;
}

// The first form of word's analyses into out (bytes up to the first ":");
// the number of analyses.
uint32_t first_root(d_string* out, const char* word, mdic* d, d_string* scratch) {
  reset_d_string(scratch);
  uint32_t n = lookup_mdic(scratch, word, d);
  if (n) {
    const char* colon = strchr(scratch->buf, ':');
    set_bytes_d_string(out, scratch->buf, colon ? (uint64_t)(colon - scratch->buf) : strlen(scratch->buf));
  }
  return n;
}

// The root of a word the automaton accepts whole with value (1 + its code):
// the word less the code's final letters, then the code's first ending up to
// ":". False after reporting a code that removes more letters than the word has.
bool code_root(d_string* roots, const char* word, const char* w, uint32_t length, uint32_t value, mdic* d) {
  morpho_dic* codes = d->codes;
  uint32_t code = value - 1;
  if (!codes || code >= codes->count) return false;
  uint32_t offset = codes->ending_offsets[code], index = codes->removal_index[code];
  if (offset >= codes->ending_size || index >= codes->removal_size) return false;
  uint32_t k = codes->removal_counts[index];
  if (k > length) {
    REPORT_ERROR(ERR_ERROR, "The word \"%s\" is shorter than the number of letters (%u) to remove\n", word, k);
    return false;
  }
  const char* ending = codes->ending_text + offset;
  uint64_t room = codes->ending_size - offset, e = 0;
  while (e < room && ending[e] && ending[e] != ':' && (uint8_t)ending[e] != codes->separator) e++;
  append_bytes_d_string(roots, w, length - k);
  append_entry(roots, ending, e);
  return true;
}

}  // namespace

uint32_t lookup_germanic_mdic(d_string* parts, d_string* analyses, const char* word, mdic* d,
                              mrph_scratch_pool* pool, uint32_t expand) {
  return germanic(parts, analyses, word, d, pool, expand, false);
}

uint32_t lookup_germanic_mdic_words_only(d_string* parts, d_string* lemmas, const char* word, mdic* d,
                                         mrph_scratch_pool* pool, uint32_t expand) {
  return germanic(parts, lemmas, word, d, pool, expand, true);
}

uint32_t lookup_word_or_compound_mdic(d_string* out, const char* word, mdic* d, mrph_scratch_pool* pool) {
  if (!out || !word || !d) return 0;
  uint32_t found = lookup_mdic(out, word, d);
  if (found || !d->compound_switch || !pool) return found;
  reset_d_string(out);
  temps t = {pool, {}, {}, 0, 0};
  d_string* split = take_string(&t);
  d_string* normalized = take_string(&t);
  d_string* analysis = take_string(&t);
  d_string* info = take_string(&t);
  d_string* form = take_string(&t);
  uint32_t items = 0;
  uint32_t n = split && normalized && analysis && info && form
                   ? split_word(split, normalized, word, d, &t, true, true)
                   : 0;
  if (n) {
    // The leading parts, joined without separator, head every analysis of the last.
    const char* last = split->buf;
    for (uint32_t i = 0; i + 1 < n; i++) last = next_entry(last);
    uint64_t head = 0;
    for (const char* p = split->buf; p != last;) {
      uint64_t len = strlen(p);
      const char* next = p + len + 1;
      memmove(split->buf + head, p, len);
      head += len;
      p = next;
    }
    analyse_entry(analysis, last, n - 1, true, d, form, info, false);
    for (const char* item = analysis->buf;;) {
      const char* end = strchr(item, ANALYSIS_SEPARATOR);
      if (items) append_char_d_string(out, ANALYSIS_SEPARATOR);
      append_bytes_d_string(out, split->buf, head);
      append_bytes_d_string(out, item, end ? (uint64_t)(end - item) : strlen(item));
      items++;
      if (!end) break;
      item = end + 1;
    }
  }
  give_back(&t);
  return items;
}

uint32_t get_root_from_num_mdic(d_string* roots, const char* word, mdic* d, void*, mrph_scratch_pool* pool) {
  if (!roots) return 0;
  reset_d_string(roots);
  if (!word || !d || !d->words || !pool) return 0;
  temps t = {pool, {}, {}, 0, 0};
  d_string* normalized = take_string(&t);
  d_string* found = take_string(&t);
  d_string* scratch = take_string(&t);
  d_string* root = take_string(&t);
  int_array* lengths = take_array(&t);
  int_array* values = take_array(&t);
  uint32_t n = 0;
  if (normalized && found && scratch && root && lengths && values && normalize(normalized, word, d, &t, false)) {
    const char* w = normalized->buf;
    uint32_t length = (uint32_t)strlen(w);
    uint32_t prefixes = find_prefixes_fso(lengths, values, d->words, w, length);
    uint32_t value = prefixes ? (uint32_t)get_int_array(values, prefixes - 1) : QB_ABSENT;
    if (prefixes && (uint32_t)get_int_array(lengths, prefixes - 1) == length && value != QB_ABSENT) {
      n = code_root(found, word, w, length, value, d) ? 1 : 0;
    } else if (uint32_t parts = segment(scratch, w, d, &t)) {
      // Every part but the last stays; the last is replaced by its root when it has one.
      const char* p = scratch->buf;
      for (uint32_t i = 0; i + 1 < parts; i++, p = next_entry(p)) append_entry(found, p, strlen(p));
      if (first_root(root, p, d, normalized))
        append_entry(found, root->buf, root->len);
      else
        append_entry(found, p, strlen(p));
      n = parts;
    }
    if (n && d->expansion2) {
      // Entries of the second expansion classifier give way to their pieces.
      uint32_t count = n;
      n = 0;
      const char* p = found->buf;
      for (uint32_t i = 0; i < count; i++, p = next_entry(p)) {
        if (get_info_string_classifier(root, p, nullptr, d->expansion2))
          n += append_pieces(roots, root->buf);
        else {
          append_entry(roots, p, strlen(p));
          n++;
        }
      }
    } else if (n) {
      append_bytes_d_string(roots, found->buf, found->len);
    }
  }
  give_back(&t);
  return n;
}
