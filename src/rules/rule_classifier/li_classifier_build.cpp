// Building a classifier from a builder's lists.
//
// Each dictionary is built from its entries sorted twice: forward by key for
// the goto automaton, and by reversed key for the automaton of reversed keys
// whose final values name the key. Entries sharing a key become one key: a
// plain key names the interned set of its distinct concepts, an annotated key
// a new entry set of its entries; its value string joins their info strings
// with ','. Every sort breaks ties by entry number, so which entry's info a
// concept keeps never depends on the sort.
//
// The older form (compatibility date before 20090303) stores no key infos:
// the case-sensitive dictionaries' values are the set ids themselves.
#include <algorithm>
#include <string.h>

#include "cjk/universal_tagger/uhtagger.h"
#include "containers/hash/hash_long.h"
#include "containers/hash/hash_lset.h"
#include "containers/hash/hash_string.h"
#include "automata/at_dir_13/at_dir_13.h"
#include "automata/at_l13/at_l13.h"
#include "automata/fsobject/fsobject.h"
#include "patterns/fpat/fpat.h"
#include "patterns/fpat/fpat_build.h"
#include "parsekit/repository/parse_repository.h"
#include "tokenizers/sentence/sentence_tkzo.h"
#include "memory/mem/mem.h"
#include "rules/rule_classifier/li_classifier.h"
#include "base/array/array_2d.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "base/static_tables/static_d_strings.h"
#include "base/static_tables/static_int_lists.h"
#include "base/shared/shared_bodies.h"
#include "base/stream/stream.h"
#include "containers/alphabet/alph_o.h"
#include "tokenizers/case/case_semantic.h"
#include "unicode/unicode_db/case_mapping.h"
#include "unicode/u_tokenizer_o/tokenizer_o.h"

namespace {

// Turns the lists gathered in a li_classifier_builder into a li_classifier, copying the tables and
// sharing tokenizers, taggers and case tables by reference count. build_dictionary is called four
// times: it sorts entry indexes, lets group_keys number the keys and collect their sets, then
// feeds two sorted walks to the fpat builder. The case-sensitive and folded runs write the same
// work tables, so a run's results are copied out before the next one starts. The set tables keep
// growing through the folded runs and are copied only after them. Failed copies are left as null
// members, which complete() looks for at the end.
constexpr int32_t OLDER_FORM_BEFORE = 20090303;
constexpr uint32_t FORWARD_VALUE = 5;
// Closes a member list handed to concept_set_table, whose add call gets no length. A local concept
// id must therefore never equal it.
constexpr uint32_t LIST_END = 100000001;

// Adds the classifier's own reference and returns the object, so it can be stored in the same
// statement. Null passes through, and objects under a nonzero owner key are not counted.
template <class T>
T* take(T* o) {
  if (o && o->owner == 0) o->ref_count++;
  return o;
}

// One of the four entry lists with the tables its build writes.
struct key_lists {
  // The lists below belong to the builder; this record only borrows them. That is why the build
  // can write through a const key_lists.
  uint32_t count;
  d_strings* keys;
  d_strings* infos;
  int_array* ids;  // local concept (plain) or entry index (annotated)
  bool annotated;
  // Tables of the build.
  int_array* order;
  // Indexed by position in order, not by entry: 1 where a key differs from the one before it.
  d_string* first_flags;
  int_array* reverse;
  // Indexed by entry, but written only for the first entry of a key in reverse order; other slots
  // may hold values of an earlier build.
  int_array* key_of_entry;
  d_string* info_bytes;
  int_array* info_starts;
  int_array* key_sets;
};

// Counts of one build. All three stay 0 in the older form, which value_table and build_dictionary
// take as no infos and no key sets to store.
struct built_keys {
  uint32_t key_count;
  uint32_t value_count;
  uint32_t info_size;
};

const char* key_at(const key_lists& l, uint32_t i) { return get_d_strings(nullptr, l.keys, i); }

// Byte order of the keys read backwards; a reversed prefix first.
int compare_reversed(const char* a, const char* b) {
  // Reading from the ends avoids making reversed copies for the sort. With "/a/" and "/b/a/" three
  // bytes match, leaving i = 0 and j = 2, so the shorter key comes first.
  size_t i = strlen(a), j = strlen(b);
  while (i && j) {
    unsigned char x = (unsigned char)a[--i], y = (unsigned char)b[--j];
    if (x != y) return x < y ? -1 : 1;
  }
  if (i == j) return 0;
  return i < j ? -1 : 1;
}

// The sorted walks handed to the dictionary builder.
struct walk {
  const key_lists* l;
  li_classifier_builder* b;
  uint32_t forward_at;
  uint32_t reverse_at;
};

// Yields each distinct key once, in strcmp order, then null. Every key gets the same value, so a
// forward match alone doesn't tell which key it was.
const char* next_forward(uint32_t*, uint32_t* value, void* state) {
  walk* w = (walk*)state;
  const key_lists& l = *w->l;
  while (w->forward_at < l.count) {
    uint32_t i = w->forward_at++;
    if (!l.first_flags->buf[i]) continue;
    *value = FORWARD_VALUE;
    return key_at(l, (uint32_t)l.order->items[i]);
  }
  return nullptr;
}

// Yields the distinct keys in reversed byte order, each spelled backwards, with its key number
// (the set id in the older form) as value. The string lives in the builder's reverse_buffer and is
// overwritten by the next call.
const char* next_reverse(uint32_t*, uint32_t* value, void* state) {
  walk* w = (walk*)state;
  const key_lists& l = *w->l;
  while (w->reverse_at < l.count) {
    uint32_t i = w->reverse_at++;
    int32_t e = l.reverse->items[i];
    // Equal keys are neighbours in reverse, and only the first of them has the key_of_entry slot
    // that group_keys wrote. Skipping the rest keeps stale slots from being read.
    if (i && strcmp(key_at(l, (uint32_t)l.reverse->items[i - 1]), key_at(l, (uint32_t)e)) == 0) continue;
    *value = (uint32_t)get_int_array(l.key_of_entry, (uint32_t)e);
    set_reversed_d_string(w->b->reverse_buffer, key_at(l, (uint32_t)e));
    return w->b->reverse_buffer->buf;
  }
  return nullptr;
}

// The key groups of the lists: sets, key numbers, infos. Returns the counts.
built_keys group_keys(li_classifier_builder* b, const key_lists& l, bool older, int_array* members,
                      d_string* joined) {
  // Walks runs of equal keys in reverse order, so key numbers follow the reversed sort. Example:
  // one key with entries 0 (concept 3, "3:x"), 1 (concept 1, "1:") and 2 (concept 3, "3:y") is
  // visited as 1, 0, 2; members become {1, 3}, the joined string is "1:,3:x" and info_size grows
  // by 7, closing zero byte included.
  built_keys k = {0, 0, 0};
  clear_int_array(l.key_sets);
  clear_int_array(l.info_starts);
  reset_d_string(l.info_bytes);
  uint32_t i = 0;
  while (i < l.count) {
    uint32_t first = (uint32_t)l.reverse->items[i];
    const char* key = key_at(l, first);
    uint32_t end = i + 1;
    while (end < l.count && strcmp(key_at(l, (uint32_t)l.reverse->items[end]), key) == 0) end++;
    uint32_t n = 0;
    reset_d_string(joined);
    for (uint32_t g = i; g < end; g++) {
      uint32_t e = (uint32_t)l.reverse->items[g];
      uint32_t id = (uint32_t)get_int_array(l.ids, e);
      // Plain keys hold each concept once, with the info of its first entry.
      if (!l.annotated && n && (uint32_t)members->items[n - 1] == id) continue;
      set_int_array(members, n++, (int32_t)id);
      if (joined->len) append_char_d_string(joined, ',');
      append_d_string(joined, get_d_strings(nullptr, l.infos, e));
    }
    uint32_t set;
    if (l.annotated) {
      // Each annotated entry has its own index and one key, so no two keys could share a set and
      // looking one up would gain nothing.
      set = b->entry_set_count++;
      set_int_array(b->entry_set_sizes, set, (int32_t)n);
      for (uint32_t m = 0; m < n; m++) set_int_array_2d(b->entry_set_members, set, m, members->items[m]);
    } else {
      // members is reused from key to key without clearing, so the end mark also cuts off what a
      // longer list left behind.
      set_int_array(members, n, (int32_t)LIST_END);
      set = add_set_hash_lset(b->concept_set_table, (const uint32_t*)members->items);
      // A new set gets the next free number, equal to the count so far; a smaller number means the
      // set is already stored. This needs concept_set_table and concept_set_count to be cleared
      // together, as clear_li_classifier_builder does.
      if (set == b->concept_set_count) {
        b->concept_set_count++;
        set_int_array(b->concept_set_sizes, set, (int32_t)n);
        for (uint32_t m = 0; m < n; m++) set_int_array_2d(b->concept_set_members, set, m, members->items[m]);
      }
    }
    if (older) {
      // No key number is given out here, so key_count and info_size stay 0 and the dictionary's
      // value leads straight to the set.
      set_int_array(l.key_of_entry, first, (int32_t)set);
    } else {
      set_int_array(l.key_sets, k.key_count, (int32_t)set);
      set_int_array(l.key_of_entry, first, (int32_t)k.key_count);
      set_int_array(l.info_starts, k.key_count, (int32_t)k.info_size);
      append_bytes_d_string(l.info_bytes, joined->buf, joined->len + 1);
      k.info_size += (uint32_t)joined->len + 1;
      k.key_count++;
    }
    i = end;
  }
  k.value_count = k.key_count;
  return k;
}

uint32_t* copy_words(const int_array* a, uint32_t n) {
  if (!n || !a) return nullptr;
  uint32_t* w = (uint32_t*)alloc_mem((uint64_t)n * 4);
  if (w) memcpy(w, a->items, (uint64_t)n * 4);
  return w;
}

// The value table: count strings at starts in bytes.
fpat_values* value_table(const key_lists& l, const built_keys& k) {
  fpat_values* v = new_fpat_values();
  // In the older form, with value_count 0, the table is returned empty rather than null, because
  // complete() takes a missing value table as a failure.
  if (!v || !k.value_count) return v;
  v->compressed = 0;
  v->info_offsets = copy_words(l.info_starts, k.value_count);
  v->info_text = (char*)alloc_mem(k.info_size);
  if (!v->info_offsets || !v->info_text) {
    free_fpat_values(v, 0);
    return nullptr;
  }
  memcpy(v->info_text, l.info_bytes->buf, k.info_size);
  v->info_size = k.info_size;
  v->nb_infos = k.value_count;
  return v;
}

// Sorts, groups and builds one dictionary; its key sets and key count go to
// the outputs (null and 0 in the older form). Null without entries.
fpat* build_dictionary(li_classifier_builder* b, const key_lists& l, bool older, uint32_t** key_sets,
                       uint32_t* key_count) {
  *key_sets = nullptr;
  *key_count = 0;
  if (!l.count) return nullptr;
  clear_int_array(l.order);
  clear_int_array(l.reverse);
  reserve_int_array(l.order, l.count);
  reserve_int_array(l.reverse, l.count);
  for (uint32_t i = 0; i < l.count; i++) set_int_array(l.order, i, (int32_t)i), set_int_array(l.reverse, i, (int32_t)i);
  // Raw pointers are taken only after the fill, as growing an array could move its items.
  int32_t* order = l.order->items;
  int32_t* reverse = l.reverse->items;
  std::sort(order, order + l.count, [&](int32_t x, int32_t y) {
    int c = strcmp(key_at(l, (uint32_t)x), key_at(l, (uint32_t)y));
    return c ? c < 0 : x < y;
  });
  std::sort(reverse, reverse + l.count, [&](int32_t x, int32_t y) {
    int c = compare_reversed(key_at(l, (uint32_t)x), key_at(l, (uint32_t)y));
    if (c) return c < 0;
    // Within one key the ids come next: group_keys drops a repeated concept by looking only at the
    // member before it. The lower entry number then goes first, so the earliest entry's info is
    // the one kept.
    uint32_t ix = (uint32_t)get_int_array(l.ids, (uint32_t)x), iy = (uint32_t)get_int_array(l.ids, (uint32_t)y);
    return ix != iy ? ix < iy : x < y;
  });
  // Built from the finished forward order. The flags are raw 0 and 1 bytes, so the string must be
  // read by index, not as text.
  reset_d_string(l.first_flags);
  for (uint32_t i = 0; i < l.count; i++)
    append_char_d_string(l.first_flags,
                         (char)(i == 0 || strcmp(key_at(l, (uint32_t)order[i - 1]), key_at(l, (uint32_t)order[i])) != 0));
  int_array* members = new_int_array(16);
  d_string* joined = new_d_string(64);
  if (!members || !joined) {
    free_array(members);
    free_d_string(joined);
    return nullptr;
  }
  // Must come before the iterators run: next_reverse takes its values from key_of_entry, which
  // this call fills.
  built_keys k = group_keys(b, l, older, members, joined);
  free_array(members);
  free_d_string(joined);
  if (l.annotated) {
    b->annotated_key_count = k.key_count, b->annotated_value_count = k.value_count;
    b->annotated_info_size = k.info_size;
  } else {
    b->plain_key_count = k.key_count, b->plain_value_count = k.value_count, b->plain_info_size = k.info_size;
  }
  walk w = {&l, b, 0, 0};
  fpat* d = build_from_iterators_fpat(next_forward, next_reverse, &w, 1);
  if (!d) return nullptr;
  convert_fsos_fpat(d);
  if (d->values) free_fpat_values(d->values, 0);
  d->values = value_table(l, k);
  // Copied now because the next run of the same kind clears key_sets. If the copy fails, the count
  // stays set beside a null pointer, which complete() detects.
  if (k.key_count) {
    *key_sets = copy_words(l.key_sets, k.key_count);
    *key_count = k.key_count;
  }
  return d;
}

// Chooses the input lists by case; the work tables are the same for both, so one plain build has
// to finish before the other starts.
key_lists plain_lists(li_classifier_builder* b, bool folded) {
  key_lists l;
  l.count = folded ? b->folded_plain_count : b->plain_entry_count;
  l.keys = folded ? b->folded_plain_keys : b->plain_entry_keys;
  l.infos = folded ? b->folded_plain_infos : b->plain_entry_infos;
  l.ids = folded ? b->folded_plain_concepts : b->plain_entry_concepts;
  l.annotated = false;
  l.order = b->key_order, l.first_flags = b->first_key_flags, l.reverse = b->reverse_order;
  l.key_of_entry = b->plain_key_of_entry;
  l.info_bytes = b->plain_info_bytes, l.info_starts = b->plain_info_starts, l.key_sets = b->plain_key_sets;
  return l;
}

// ids hold entry indexes here, unique in the list, so no entry is dropped as a repeat. The work
// tables are apart from the plain ones but again shared by the two cases.
key_lists annotated_lists(li_classifier_builder* b, bool folded) {
  key_lists l;
  l.count = folded ? b->folded_annotated_count : b->annotated_entry_count;
  l.keys = folded ? b->folded_annotated_keys : b->annotated_entry_keys;
  l.infos = folded ? b->folded_annotated_infos : b->annotated_entry_infos;
  l.ids = folded ? b->folded_annotated_indexes : b->annotated_entry_indexes;
  l.annotated = true;
  l.order = b->annotated_key_order, l.first_flags = b->annotated_first_key_flags;
  l.reverse = b->annotated_reverse_order;
  l.key_of_entry = b->annotated_key_of_entry;
  l.info_bytes = b->annotated_info_bytes, l.info_starts = b->annotated_info_starts;
  l.key_sets = b->annotated_key_sets;
  return l;
}

// An at_l13 automaton in the direct-index form; the automaton itself when it
// is of another format or cannot be converted.
fsobject* direct(fsobject* f) {
  // Callers must go on with the returned pointer, since f is released once the new wrapper exists.
  if (!f || f->fso_type_code != FSO_AT_L13) return f;
  at_dir_13* d = at_l13_to_at_dir_13((at_l13*)f->inner, nullptr, 0);
  fsobject* g = d ? fso_from_at_dir_13(d) : nullptr;
  if (!g) {
    if (d) release_at_dir_13(d, 0);
    return f;
  }
  release_or_destroy_fso(f);
  return g;
}

// The rows of a builder table as a static_int_lists.
static_int_lists* lists_of(array_2d* rows, int_array* sizes, uint32_t n) {
  static_int_lists* t = new_builder_static_int_lists(n);
  if (!t) return nullptr;
  for (uint32_t s = 0; s < n; s++) {
    uint32_t size = (uint32_t)get_int_array(sizes, s);
    // A row is fetched only when its size is above 0; an empty one is still added, so list number
    // s stays equal to set number s.
    const int32_t* items = size ? get_row_items_int_array_2d(rows, s) : nullptr;
    if (!add_list_static_int_lists(t, (const uint32_t*)items, items ? size : 0)) {
      free_static_int_lists(t, 0);
      return nullptr;
    }
  }
  finish_static_int_lists(t);
  return t;
}

char* copy_bytes(const d_string* s, uint32_t n) {
  if (!n) return nullptr;
  char* c = (char*)alloc_mem(n);
  if (c) memcpy(c, s->buf, n);
  return c;
}

// Whether every part the builder's lists call for was made (not so only when
// memory ran out).
bool complete(const li_classifier* c, const li_classifier_builder* b) {
  auto dictionary_ok = [](uint32_t entries, const fpat* d, uint32_t key_count, const uint32_t* sets) {
    // Key sets are demanded only if key_count isn't QB_ABSENT, the mark the build leaves when
    // there are no key numbers, as in the older form.
    if (!entries) return true;
    return d && d->values && (key_count == QB_ABSENT || sets);
  };
  if (!dictionary_ok(b->plain_entry_count, c->plain_dictionary, c->plain_key_count, c->plain_key_sets)) return false;
  if (!dictionary_ok(b->annotated_entry_count, c->annotated_dictionary, c->annotated_key_count,
                     c->annotated_key_sets))
    return false;
  if (!dictionary_ok(b->folded_plain_count, c->folded_plain_dictionary, c->folded_plain_key_count,
                     c->folded_plain_key_sets))
    return false;
  if (!dictionary_ok(b->folded_annotated_count, c->folded_annotated_dictionary, c->folded_annotated_key_count,
                     c->folded_annotated_key_sets))
    return false;
  if (c->concept_count && !c->concept_names) return false;
  if (c->concept_count && get_size_hash_long(b->priorities) && !c->priorities) return false;
  if (c->folded_concept_count && (!c->folded_concepts || !c->folded_suffix)) return false;
  if (c->concept_set_count && (!c->concept_set_sizes || !c->concept_set_members)) return false;
  if (c->entry_set_count && (!c->entry_set_sizes || !c->entry_set_members)) return false;
  if (c->entry_count &&
      (!c->entry_concepts || !c->entry_group_counts || !c->entry_group_starts || !c->entry_kind_starts))
    return false;
  if ((c->group_word_count && !c->group_words) || (c->token_text_size && !c->token_texts) ||
      (c->group_kind_size && !c->group_kinds))
    return false;
  return !c->regex_info_count || (c->regex_info_starts && c->regex_infos);
}

}  // namespace

li_classifier* build_from_builder_li_classifier(li_classifier_builder* b, li_classifier_work* w) {
  if (!b) return nullptr;
  if (!w) w = b->work;
  int32_t date = get_compatibility_date();
  // Date 0 counts as the newer form. 20090302 is older, 20090303 is not.
  bool older = date != 0 && date < OLDER_FORM_BEFORE;
  li_classifier* c = new_li_classifier();
  if (!c) return nullptr;
  b->build_phase = 0;
  // 1-2: the case-sensitive dictionaries.
  uint32_t* plain_sets;
  uint32_t plain_count;
  fpat* plain = build_dictionary(b, plain_lists(b, false), older, &plain_sets, &plain_count);
  uint32_t* annotated_sets;
  uint32_t annotated_count;
  fpat* annotated = build_dictionary(b, annotated_lists(b, false), older, &annotated_sets, &annotated_count);
  // 3: the regex automata.
  fsobject* regex = nullptr;
  fsobject* folded_regex = nullptr;
  if (b->regex_count || b->folded_regex_count) {
    init_parse_repository();
    regex = build_fso_from_builder_li_classifier(b, w, 0);
    folded_regex = build_fso_from_builder_li_classifier(b, w, 1);
    release_parse_repository();
  }
  // 4: priorities by rule-set id.
  if (b->concept_alphabet) {
    // Priorities were given by name and are stored here under the rule-set id. 0 means no priority
    // and isn't stored, nor is one whose name the alphabet lacks.
    for (uint32_t i = 0; i < b->concept_count; i++) {
      const char* name = get_d_strings(nullptr, b->concept_names, i);
      uint32_t p = get_priority_li_classifier_builder(b, name);
      uint32_t id = p ? find_alph_o(b->concept_alphabet, name) : QB_ABSENT;
      if (id != QB_ABSENT) set_hash_long(b->priorities, id, p);
    }
  }
  // 5: components.
  if (b->keep_tokenizer) c->tokenizer = take(b->tokenizer);
  if (b->uses_taggers) {
    // The H tagger begins with its reference count and owner key; the bundle
    // keeps them behind its kind word.
    if (b->htagger && get_second_int_member(b->htagger) == 0) add_ref_object(b->htagger);
    if (b->uhtagger && b->uhtagger->owner == 0) b->uhtagger->ref_count++;
    c->htagger = b->htagger, c->uhtagger = b->uhtagger;
  }
  if (b->keep_sentence_tokenizer) c->sentence_tokenizer = take(b->sentence_tokenizer);
  if (b->uses_paragraphs) c->paragraph_tokenizer = take(b->paragraph_tokenizer);
  // 6: dictionaries.
  c->plain_dictionary = plain;
  c->plain_key_sets = plain_sets;
  // QB_ABSENT stands for no key numbers: no entries, or the older form, where the values are set
  // ids.
  c->plain_key_count = plain_count ? plain_count : QB_ABSENT;
  c->annotated_dictionary = annotated;
  c->annotated_key_sets = annotated_sets;
  c->annotated_key_count = annotated_count ? annotated_count : QB_ABSENT;
  // 7: regex automata in the direct-index form, and their infos.
  c->regex_automaton = direct(regex);
  c->folded_regex_automaton = direct(folded_regex);
  // direct() may have released regex and folded_regex, so from here on they serve only as null
  // tests.
  if ((regex || folded_regex) && b->regex_info_count) {
    c->regex_info_count = b->regex_info_count;
    c->regex_info_starts = copy_words(b->regex_info_starts, b->regex_info_count);
    // Sets no automaton reaches point at the first text.
    for (uint32_t s = 0; c->regex_info_starts && s < c->regex_info_count; s++)
      if (c->regex_info_starts[s] == QB_ABSENT) c->regex_info_starts[s] = 0;
    c->regex_info_size = b->regex_info_size;
    c->regex_infos = copy_bytes(b->regex_info_bytes, b->regex_info_size);
  }
  // 8: local concepts.
  if (b->concept_count) {
    c->concept_count = b->concept_count;
    c->concept_names = new_static_d_strings(b->concept_count, b->concept_names);
    if (get_size_hash_long(b->priorities)) c->priorities = copy_hash_long(b->priorities, 11);
  }
  // 9: case tables.
  if (b->keep_case_semantic) c->case_semantic = take(b->case_semantic);
  if (b->keep_case_mapping) c->case_mapping = take(b->case_mapping);
  // 10-11: the folded dictionaries, always in the newer form.
  b->build_phase = 1;
  // From here the plain and annotated work tables are overwritten; the case-sensitive results were
  // copied before. These runs still add to the concept and entry sets, so steps 13 and 14 must
  // stay after them.
  uint32_t* sets;
  uint32_t count;
  c->folded_plain_dictionary = build_dictionary(b, plain_lists(b, true), false, &sets, &count);
  c->folded_plain_key_sets = sets;
  c->folded_plain_key_count = count ? count : QB_ABSENT;
  b->build_phase = 2;
  c->folded_annotated_dictionary = build_dictionary(b, annotated_lists(b, true), false, &sets, &count);
  c->folded_annotated_key_sets = sets;
  c->folded_annotated_key_count = count ? count : QB_ABSENT;
  b->build_phase = 0;
  // 12: case-insensitive concepts.
  if (b->folded_concept_count && b->folded_concepts) {
    c->folded_concepts = copy_hash_long(b->folded_concepts, 11);
    c->folded_concept_count = b->folded_concept_count;
    c->folded_suffix = new_copy_d_string(b->folded_suffix->buf);
  }
  // 13: concept sets.
  if ((c->plain_dictionary || c->folded_plain_dictionary) && b->concept_set_count) {
    c->concept_set_count = b->concept_set_count;
    c->concept_set_sizes = copy_words(b->concept_set_sizes, b->concept_set_count);
    c->concept_set_members = lists_of(b->concept_set_members, b->concept_set_sizes, b->concept_set_count);
  }
  // 14: entry sets, entries, groups and kinds.
  if (c->annotated_dictionary || c->regex_automaton || c->folded_regex_automaton || c->folded_annotated_dictionary) {
    c->entry_set_count = b->entry_set_count;
    if (b->entry_set_count) {
      c->entry_set_sizes = copy_words(b->entry_set_sizes, b->entry_set_count);
      c->entry_set_members = lists_of(b->entry_set_members, b->entry_set_sizes, b->entry_set_count);
    }
    c->entry_count = b->entry_count;
    if (b->entry_count) {
      c->entry_concepts = copy_words(b->entry_concepts, b->entry_count);
      c->entry_group_counts = copy_words(b->entry_group_counts, b->entry_count);
      c->entry_group_starts = copy_words(b->entry_group_starts, b->entry_count);
      c->entry_kind_starts = copy_words(b->entry_kind_starts, b->entry_count);
    }
    c->group_word_count = b->group_word_count;
    c->group_words = copy_words(b->group_words, b->group_word_count);
    c->token_text_size = b->token_text_size;
    c->token_texts = copy_bytes(b->token_texts, b->token_text_size);
    c->group_kind_size = b->group_kind_size;
    c->group_kinds = (uint8_t*)copy_bytes(b->group_kinds, b->group_kind_size);
  }
  // The steps above don't stop at a failed copy; the null it leaves beside a nonzero count is
  // found here.
  if (!complete(c, b)) {
    free_li_classifier(c, 0);
    return nullptr;
  }
  return c;
}
