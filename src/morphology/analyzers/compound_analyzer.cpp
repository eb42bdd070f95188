// The staged compound analyzer.
#include "morphology/analyzers/compound_analyzer.h"

#include <string.h>

#include "containers/hash/hash_string.h"
#include "automata/fsobject/fsobject.h"
#include "memory/mem/mem.h"
#include "morphology/analyzers/mdic_analyzer.h"
#include "morphology/analyzers/mdic_lists.h"
#include "morphology/analyzers/work_stack.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "base/error/error.h"
#include "base/stream/stream.h"

namespace {

// Least bytes one stored pool stage takes: an FSO type code and a list's counts and offset.
constexpr uint64_t MIN_STAGE_BYTES = 20;
// Size given to the table of "lemma/tag" keys that each apply_compound_analyzer call creates for
// itself.
constexpr uint32_t KEY_TABLE_SIZE = 100;
// A lemma of this many bytes (one character of the three-byte UTF-8 range) is
// never a compound component of its own.
constexpr uint32_t SHORT_LEMMA = 3;

// ---- analysis strings

// The items of one analysis string.
struct compound_items {
  // Item i is spread over lemmas[i], tags[i] and overlaps[i]; only indexes below count belong to
  // the string parsed last.
  d_strings* lemmas;
  d_strings* tags;
  int_array* overlaps;
  uint32_t count;
  d_string* lemma;    // work texts of the item at hand
  d_string* tag;
  // Collects the bytes since the last "/" or ","; the next separator decides whether they are
  // lemma, tag or overlap.
  d_string* pending;
};

// Makes all the allocations before testing them, so after a failure free_items can go over every
// field.
bool init_items(compound_items* it) {
  it->count = 0;
  it->lemmas = new_d_strings(8);
  it->tags = new_d_strings(8);
  it->overlaps = new_int_array(8);
  it->lemma = new_d_string(16);
  it->tag = new_d_string(16);
  it->pending = new_d_string(16);
  return it->lemmas && it->tags && it->overlaps && it->lemma && it->tag && it->pending;
}

// Also runs on items that init_items never reached, so the owner must zero the struct beforehand.
void free_items(compound_items* it) {
  if (it->lemmas) free_d_strings(it->lemmas, 0);
  if (it->tags) free_d_strings(it->tags, 0);
  free_array(it->overlaps);
  free_d_string(it->lemma);
  free_d_string(it->tag);
  free_d_string(it->pending);
}

// The leading decimal digits of text (0 for none), saturated at the largest u32.
uint32_t decimal(const char* text) {
  // 64 bits leave room to test after the step: n is at most 4294967295 before it, and ten times
  // that plus 9 cannot wrap. "12a" gives 12.
  uint64_t n = 0;
  for (const char* c = text; *c >= '0' && *c <= '9'; c++) {
    n = n * 10 + (uint32_t)(*c - '0');
    if (n > UINT32_MAX) return UINT32_MAX;
  }
  return (uint32_t)n;
}

void report_missing_overlap(void) { report_error_text(ERR_ERROR, "err: 03425093853"); }

// Writes the three parts at one index, then empties the work texts so that an item without a lemma
// or tag does not inherit the previous one's.
void close_item(compound_items* it, uint32_t overlap) {
  set_d_strings(it->lemmas, it->count, it->lemma->buf);
  set_d_strings(it->tags, it->count, it->tag->buf);
  set_int_array(it->overlaps, it->count, (int32_t)overlap);
  it->count++;
  reset_d_string(it->lemma);
  reset_d_string(it->tag);
  reset_d_string(it->pending);
}

// Every "/" closes a text field, the odd ones of the string the lemma and the
// even ones the tag; "," closes the overlap and the item; at the end a
// non-empty pending text is the overlap of a last item.
void parse_items(compound_items* it, const char* text) {
  it->count = 0;
  reset_d_string(it->lemma);
  reset_d_string(it->tag);
  reset_d_string(it->pending);
  // Kept across items: a "," with no overlap text before it is reported and closes its item with
  // the overlap read last, 0 if there was none.
  uint32_t overlap = 0;
  // Counts over the whole string and is not reset per item. "run/V/0,s/N/1" has slashes 1 to 4 and
  // gives (run, V, 0) and (s, N, 1); an item with a single slash would swap lemma and tag in those
  // after it.
  uint32_t slashes = 0;
  const char* c = text;
  // A leading comma has no fields before it and yields an item with empty lemma, empty tag and
  // overlap 0.
  if (*c == ',') {
    report_missing_overlap();
    close_item(it, 0);
    c++;
  }
  for (; *c; c++) {
    if (*c == '/') {
      set_d_string(++slashes % 2 ? it->lemma : it->tag, it->pending->buf);
      reset_d_string(it->pending);
    } else if (*c == ',') {
      if (it->pending->len)
        overlap = decimal(it->pending->buf);
      else
        report_missing_overlap();
      close_item(it, overlap);
    } else {
      append_char_d_string(it->pending, *c);
    }
  }
  // "run/V/" yields no item because nothing is pending after the last slash, while "run/V" yields
  // lemma run, an empty tag and overlap 0, as "V" has no digits.
  if (it->pending->len) close_item(it, decimal(it->pending->buf));
}

// ---- emission

bool add_pair(d_strings* first, d_strings* second, uint32_t* count, hash_string* keys, d_string* key,
              const char* stem, const char* lemma, const char* tag) {
  // The key leaves out the stem, so when two paths give the same lemma and tag with different
  // stems, only the first is kept.
  set_printf_d_string(key, "%s/%s", lemma, tag);
  if (find_hash_string(key->buf, keys) != QB_ABSENT) return false;
  set_hash_string(keys, key->buf, 1);
  if (stem && *stem) {
    // The key buffer is reused for the output text, which is why the lookup and the entry in the
    // table come first. Stem "ab" and lemma "cd" give "abcd".
    set_d_string(key, stem);
    append_fast_d_string(key, lemma);
    set_d_strings(first, *count, key->buf);
  } else {
    set_d_strings(first, *count, lemma);
  }
  set_d_strings(second, *count, tag);
  (*count)++;
  return true;
}

// Parses the head's analysis string again and adds each of its items, with stem in front of the
// lemma if there is one. The count is passed by value, so the caller must take over the returned
// one.
uint32_t emit_head(d_strings* first, d_strings* second, uint32_t count, uint32_t head_value,
                   d_strings* head_list, hash_string* keys, const char* stem, compound_items* items, d_string* key) {
  // Without a list, or with a value beyond it, the empty string is parsed and nothing is added.
  parse_items(items, head_list && head_value < head_list->count ? get_d_strings(nullptr, head_list, head_value) : "");
  for (uint32_t i = 0; i < items->count; i++)
    add_pair(first, second, &count, keys, key, stem, get_d_strings(nullptr, items->lemmas, i),
             get_d_strings(nullptr, items->tags, i));
  return count;
}

// ---- the search

// One waiting path: where the next stage starts, the head so far, the stage and the last chain element.
struct compound_tuple {
  // The five fields of equal width leave no padding, which on_stack relies on when it compares
  // tuples as raw bytes.
  uint32_t position;
  // Stage and list index of the item that last supplied a lemma; both are QB_ABSENT until there is
  // one.
  uint32_t head_stage;
  uint32_t head_value;
  uint32_t stage;
  // Index of an element in the call's chain, or QB_ABSENT when the step before this stage added
  // none.
  uint32_t link;
};

struct compound_call {
  d_strings* first;
  d_strings* second;
  uint32_t count;
  const char* word;
  uint32_t length;
  work_stack stack;
  int_array* chain;  // triples: start position, previous element, lemma length
  uint32_t chain_count;
  // Shared by all rows, so a pair found through one row is not added again by another.
  hash_string* keys;
  compound_items items;
  // Separate from items because finish_path parses the head's string while search_row is still
  // going through items.
  compound_items head_items;
  int_array* ends;
  int_array* values;
  d_string* stem;
  d_string* key;
};

// Rows lie end to end in flat arrays. With row lengths 2 and 3, row 1 starts at 2 and its stage 2
// is at index 4.
fsobject* row_fso(compound_analyzer* a, uint32_t row, uint32_t stage) {
  return (fsobject*)get_ptr_array(a->row_automata, (uint32_t)get_int_array(a->row_starts, row) + stage);
}

d_strings* row_list(compound_analyzer* a, uint32_t row, uint32_t stage) {
  return (d_strings*)get_ptr_array(a->row_lists, (uint32_t)get_int_array(a->row_starts, row) + stage);
}

// Sees only paths still waiting, not those already popped. A path with a newly chained element has
// a link of its own, so only paths without a link can be found equal here.
bool on_stack(const work_stack* s, const compound_tuple& t) {
  for (uint32_t i = 0; i < s->top; i++)
    if (!memcmp(at_work_stack<compound_tuple>(s, i), &t, sizeof t)) return true;
  return false;
}

// The word bytes of the chained components ending at element u, the stem
// ending before end (or, for a final item without lemma after a short last
// component, before that component).
void build_stem(compound_call* c, uint32_t u, uint32_t end, uint32_t lemma_length) {
  reset_d_string(c->stem);
  uint32_t start = (uint32_t)get_int_array(c->chain, 3 * u);
  // With components at 0 and 3, position 5 and a last lemma of three bytes, a final item without
  // lemma moves the end from 5 to 3, so only the first component's bytes remain.
  if (lemma_length == 0 && (uint32_t)get_int_array(c->chain, 3 * u + 2) == SHORT_LEMMA) end = start;
  // Follows the previous-element links back; start is left at the earliest component. The steps
  // bound keeps the walk finite whatever the links hold.
  for (uint32_t e = u, steps = 0; e != QB_ABSENT && e < c->chain_count && steps <= c->chain_count; steps++) {
    start = (uint32_t)get_int_array(c->chain, 3 * e);
    e = (uint32_t)get_int_array(c->chain, 3 * e + 1);
  }
  // Takes one continuous slice of the word, not a joining of lemmas. An overlap can put the end at
  // or before the start, and the stem then stays empty.
  if (start < end && end <= c->length) append_bytes_d_string(c->stem, c->word + start, end - start);
}

// The analyses of a path whose last stage item (lemma length f, tag) ends the word.
void finish_path(compound_call* c, compound_analyzer* a, uint32_t row, const compound_tuple& t, uint32_t head_stage,
                 uint32_t head_value, uint32_t f, const char* tag) {
  d_strings* head_list = head_stage == QB_ABSENT ? nullptr : row_list(a, row, head_stage);
  // Nothing usable as a stem: either no component is chained, or the only one is element 0, the
  // first chained in this row, and the last item has no lemma. The head's analyses are then
  // emitted alone.
  if (t.link == QB_ABSENT || (t.link == 0 && f == 0)) {
    // Without a head stage there is no list to take the analyses from.
    if (head_list)
      c->count = emit_head(c->first, c->second, c->count, head_value, head_list, c->keys, nullptr, &c->head_items,
                           c->key);
    return;
  }
  // After a chained component, a last item with a lemma of exactly three bytes gives no analysis.
  if (f == SHORT_LEMMA) return;
  build_stem(c, t.link, t.position, f);
  // A longer noun lemma is the head itself, since search_row has just set the head to this last
  // item's stage and value. Its analyses get the chained text in front.
  if (f > SHORT_LEMMA && !strcmp(tag, "N")) {
    if (head_list)
      c->count = emit_head(c->first, c->second, c->count, head_value, head_list, c->keys, c->stem->buf,
                           &c->head_items, c->key);
    return;
  }
  // In the other cases, such as a last item without lemma, the chained text itself becomes the
  // lemma, with tag "N".
  if (c->stem->len) add_pair(c->first, c->second, &c->count, c->keys, c->key, nullptr, c->stem->buf, "N");
}

// Depth-first search through the stages of one row with an explicit stack. Each push goes one
// stage further, so a path has at most as many steps as the row has stages. False means that the
// stack could not take a path.
bool search_row(compound_call* c, compound_analyzer* a, uint32_t row) {
  uint32_t h = (uint32_t)get_int_array(a->row_lengths, row);
  if (!h) return true;
  // Links are indexes within one row. The chain can start over here because a row that ends
  // normally leaves no path on the stack.
  c->chain_count = 0;
  compound_tuple t = {0, QB_ABSENT, QB_ABSENT, 0, QB_ABSENT};
  if (!push_work_stack(&c->stack, &t)) return false;
  while (pop_work_stack(&c->stack, &t)) {
    fsobject* fso = row_fso(a, row, t.stage);
    d_strings* list = row_list(a, row, t.stage);
    if (!fso) continue;
    // Working copies for all matches of this path: an item without a lemma keeps the head that was
    // set last.
    uint32_t head_stage = t.head_stage, head_value = t.head_value;
    bool last = t.stage + 1 == h;
    uint32_t matches = find_prefix_matches_fso(fso, c->word, t.position, c->ends, c->values);
    for (uint32_t m = 0; m < matches; m++) {
      uint32_t d = (uint32_t)get_int_array(c->ends, m);
      uint32_t e = (uint32_t)get_int_array(c->values, m);
      // A match that read the terminating NUL leaves nothing for a next stage or an end.
      if (d > c->length || !list || e >= list->count) continue;
      parse_items(&c->items, get_d_strings(nullptr, list, e));
      for (uint32_t i = 0; i < c->items.count; i++) {
        const char* lemma = get_d_strings(nullptr, c->items.lemmas, i);
        const char* tag = get_d_strings(nullptr, c->items.tags, i);
        uint32_t overlap = (uint32_t)get_int_array(c->items.overlaps, i);
        uint32_t f = (uint32_t)strlen(lemma);
        // Only an item with a lemma can become the head; e is kept so that emit_head can fetch the
        // same analysis string later.
        if (f) {
          head_stage = t.stage;
          head_value = e;
        }
        if (last) {
          // In the last stage nothing is pushed, and a match counts only if it ends exactly at the
          // end of the word.
          if (d == c->length) finish_path(c, a, row, t, head_stage, head_value, f, tag);
          continue;
        }
        // Starts out absent instead of copying t.link, so an item that is not a noun with a lemma
        // breaks the chain for the stages after it.
        uint32_t link = QB_ABSENT;
        if (f && !strcmp(tag, "N")) {
          // Element k takes slots 3k to 3k + 2, so link 2 uses 6, 7 and 8. Elements are not
          // removed when a path ends, as waiting paths may still refer to them.
          link = c->chain_count++;
          set_int_array(c->chain, 3 * link, (int32_t)t.position);
          set_int_array(c->chain, 3 * link + 1, (int32_t)t.link);
          set_int_array(c->chain, 3 * link + 2, (int32_t)f);
        }
        // An overlap longer than the match would start the next stage before the word.
        if (overlap > d) continue;
        // The next stage reads the last overlap bytes of this match again: an end of 6 with
        // overlap 2 continues at 4.
        compound_tuple next = {d - overlap, head_stage, head_value, t.stage + 1, link};
        if (!on_stack(&c->stack, next) && !push_work_stack(&c->stack, &next)) return false;
      }
    }
  }
  return true;
}

// ---- stored form

bool read_stages(FILE* f, compound_analyzer* a) {
  uint32_t n = 0;
  if (!read_word_mdic(f, &n) || !may_hold_mdic(f, n, MIN_STAGE_BYTES)) return false;
  for (uint32_t i = 0; i < n; i++) {
    fsobject* fso = read_fso_mdic(f);
    if (!fso) return false;
    // What cannot be stored is released here; what is stored, the analyzer frees.
    if (!set_ptr_array(a->stage_automata, i, fso)) {
      release_or_destroy_fso(fso);
      return false;
    }
    // Raised between automaton and list, so that free_compound_analyzer releases this automaton
    // even if reading the list fails.
    a->nb_stages = i + 1;
    d_strings* list = read_le_d_strings(f);
    if (list && !set_ptr_array(a->stage_lists, i, list)) {
      free_d_strings(list, 0);
      return false;
    }
    if (!list) return false;
  }
  return true;
}

bool read_rows(FILE* f, compound_analyzer* a) {
  uint32_t n = 0;
  // A row takes at least the 4 bytes of its length, and each stage index below takes 4 more; both
  // counts are checked before they drive a loop.
  if (!read_word_mdic(f, &n) || !may_hold_mdic(f, n, 4)) return false;
  // Running number of row stages read so far, and so the start of the next row in the flat arrays.
  uint32_t total = 0;
  for (uint32_t r = 0; r < n; r++) {
    uint32_t h = 0;
    if (!read_word_mdic(f, &h) || !may_hold_mdic(f, h, 4)) return false;
    if (!set_int_array(a->row_lengths, r, (int32_t)h) || !set_int_array(a->row_starts, r, (int32_t)total))
      return false;
    a->nb_rows = r + 1;
    for (uint32_t s = 0; s < h; s++, total++) {
      uint32_t index = 0;
      // An index must name a stage already read, so read_stages has to run before read_rows.
      if (!read_word_mdic(f, &index) || index >= a->nb_stages) return false;
      // The automaton and list pointers are borrowed from the stage arrays, and several rows may
      // share one stage. The index is kept as well because write_compound_analyzer needs it.
      if (!set_int_array(a->row_stages, total, (int32_t)index) ||
          !set_ptr_array(a->row_automata, total, get_ptr_array(a->stage_automata, index)) ||
          !set_ptr_array(a->row_lists, total, get_ptr_array(a->stage_lists, index)))
        return false;
    }
  }
  return true;
}

}  // namespace

compound_analyzer* read_compound_analyzer(FILE* stream) {
  compound_analyzer* a = (compound_analyzer*)alloc_zeroed_mem(sizeof(compound_analyzer));
  if (!a) return nullptr;
  a->type = MDIC_COMPOUND;
  a->row_lengths = new_int_array(1);
  a->row_starts = new_int_array(1);
  a->row_automata = new_ptr_array(0);
  a->row_lists = new_ptr_array(0);
  a->row_stages = new_int_array(1);
  a->stage_automata = new_ptr_array(0);
  a->stage_lists = new_ptr_array(0);
  // The && chain fixes the order: all arrays exist before anything is read, and the stages are
  // there before the rows that refer to them.
  bool ok = a->row_lengths && a->row_starts && a->row_automata && a->row_lists && a->row_stages &&
            a->stage_automata && a->stage_lists && read_stages(stream, a) && read_rows(stream, a);
  if (!ok) {
    free_compound_analyzer(a);
    return (compound_analyzer*)corrupt_body_mdic();
  }
  return a;
}

// Writes each stage once and the rows as stage indexes, in the order in which read_stages and
// read_rows take them.
void write_compound_analyzer(compound_analyzer* a, FILE* stream) {
  write_uint32_stream(stream, a->nb_stages);
  for (uint32_t i = 0; i < a->nb_stages; i++) {
    fsobject* fso = (fsobject*)get_ptr_array(a->stage_automata, i);
    fso->write(fso, stream);
    write_le_d_strings((d_strings*)get_ptr_array(a->stage_lists, i), stream);
  }
  write_uint32_stream(stream, a->nb_rows);
  for (uint32_t r = 0; r < a->nb_rows; r++) {
    uint32_t h = (uint32_t)get_int_array(a->row_lengths, r);
    uint32_t first = (uint32_t)get_int_array(a->row_starts, r);
    write_uint32_stream(stream, h);
    for (uint32_t s = 0; s < h; s++) write_uint32_stream(stream, (uint32_t)get_int_array(a->row_stages, first + s));
  }
}

void free_compound_analyzer(compound_analyzer* a) {
  if (!a) return;
  if (a->holders) {
    a->holders--;
    return;
  }
  // The row arrays go without releasing what they point to: automata and lists belong to the stage
  // arrays, and releasing them here too would do it twice for shared stages.
  free_array(a->row_lengths);
  free_array(a->row_starts);
  free_array(a->row_automata);
  free_array(a->row_lists);
  free_array(a->row_stages);
  for (uint32_t i = 0; i < a->nb_stages; i++) {
    release_or_destroy_fso((fsobject*)get_ptr_array(a->stage_automata, i));
    // The list may be null when reading stopped between a stage's automaton and its list.
    if (d_strings* list = (d_strings*)get_ptr_array(a->stage_lists, i)) free_d_strings(list, 0);
  }
  free_array(a->stage_automata);
  free_array(a->stage_lists);
  free_mem(a);
}

uint32_t apply_compound_analyzer(d_strings* first, d_strings* second, const char* word, compound_analyzer* a) {
  compound_call c;
  // The && chain below may stop before every part is set up, and the releases at the end then need
  // null fields instead of stray values.
  memset(&c, 0, sizeof c);
  c.first = first;
  c.second = second;
  c.word = word;
  c.length = (uint32_t)strlen(word);
  c.chain = new_int_array(30);
  c.keys = new_hash_string(KEY_TABLE_SIZE, 0);
  c.ends = new_int_array(8);
  c.values = new_int_array(8);
  c.stem = new_d_string(32);
  c.key = new_d_string(32);
  bool ok = init_work_stack(&c.stack, 10, sizeof(compound_tuple)) && c.chain && c.keys && c.ends && c.values &&
            c.stem && c.key && init_items(&c.items) && init_items(&c.head_items);
  // A row that fails ends the loop, but pairs already added stay in first and second and are
  // counted in the result.
  for (uint32_t r = 0; ok && r < a->nb_rows; r++) ok = search_row(&c, a, r);
  free_work_stack(&c.stack);
  free_array(c.chain);
  if (c.keys) free_hash_string(c.keys);
  free_array(c.ends);
  free_array(c.values);
  free_d_string(c.stem);
  free_d_string(c.key);
  free_items(&c.items);
  free_items(&c.head_items);
  return c.count;
}

// Gives callers emit_head with temporary work buffers. Count and keys are the caller's, so pairs
// stay unique over several calls that share one table; if a buffer cannot be allocated, count is
// returned unchanged.
uint32_t emit_head_compound_analyzer(d_strings* first, d_strings* second, uint32_t count, uint32_t head_value,
                                     d_strings* head_list, hash_string* keys, const char* stem) {
  compound_items items;
  // init_items is skipped when key is null, yet free_items runs in any case.
  memset(&items, 0, sizeof items);
  d_string* key = new_d_string(32);
  if (key && init_items(&items))
    count = emit_head(first, second, count, head_value, head_list, keys, stem, &items, key);
  free_items(&items);
  free_d_string(key);
  return count;
}
