#include "sentiment/sam_rule/sam_rule_words.h"

#include <string.h>

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "containers/alphabet/alph_o.h"
#include "containers/hash/hash_long.h"
#include "containers/hash/hash_string.h"
#include "containers/static_hash/static_hash_long.h"
#include "memory/mem/mem.h"
#include "rules/rule_sets/li.h"
#include "rules/rule_sets/li_context.h"
#include "rules/rule_sets/li_match_state.h"
#include "rules/rule_sets/li_trigset.h"
#include "rules/rule_sets/li_trigset_node.h"
#include "rules/rule_build/li_top.h"
#include "rules/rule_classifier/li_classifier.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "base/stream/stream.h"
#include "tokenizers/charset/charset_tkize.h"
#include "tokenizers/tokenizer_o/tkzo_state.h"
#include "tokenizers/tokenizer_o/tokenizer_ops.h"
#include "base/array/array_put.h"

constexpr uint32_t FILTER_BITS = 1u << 16;

struct sam_rule_words {
  li* rules;
  tokenizer_o* tokenizer;
  uint64_t lengths[256];    // per first byte: bit min(n, 63) for every term of n bytes
  uint64_t filter[FILTER_BITS / 64];  // bit hash(word) % FILTER_BITS of every term
  hash_string* terms;       // word bytes -> term
  int_array* term_first;    // term -> its first entry
  int_array* term_end;      // term -> one past its last entry
  // entries: one per concept a term gives, in the trigger set's order
  int_array* terms_of;      // entry -> its term
  int_array* labels;        // concept id as the result names it
  int_array* priorities;
  int_array* allowed;       // 0 when the rule set's ENABLE list leaves the concept out
  d_strings* names;
  // work of one text
  int_array* found_words;   // candidate -> word of the chunk
  int_array* found_entries; // candidate -> entry
  int_array* found_starts;  // candidate -> its word's first byte in the chunk
  int_array* found_ends;    // candidate -> its word's last byte, inclusive
  int_array* order;
  int_array* covered;
  d_string* chunk;
  d_string* text;
  // Of a character-set tokenizer: its table as the classes were made from it.
  uint8_t classes_from[256];
  bool classes_made;
  charset_classes classes;
  // The word bytes, or else the separators, as at most WORD_RANGES runs of
  // byte values, when either is that few (0 otherwise): 64 bytes are then
  // classed at once.
  uint32_t range_count;
  bool ranges_of_separators;
  uint8_t range_low[4];
  uint8_t range_span[4];  // the run's last value minus its first
  // The word bytes that some term starts with, as runs likewise (0: not
  // that few, every word is looked at).
  uint32_t first_count;
  uint8_t first_low[4];
  uint8_t first_span[4];
};

namespace {

constexpr uint32_t WORD_RANGES = 4;

constexpr const char* WORD_ITEM = "_w";
constexpr const char* CAPITAL_ITEM = "_cap";

// ---- what the rule set holds

bool can_match(const li_classifier* c) {
  return c && (c->plain_dictionary || c->annotated_dictionary || c->folded_plain_dictionary ||
               c->folded_annotated_dictionary || c->regex_automaton || c->folded_regex_automaton);
}

// True when matching the rule set makes no item before its first level but
// the words and the "_w" and "_cap" items, and runs no pass after it: the
// trigger set of level 0 alone then decides every match.
bool words_alone(li* rules) {
  if (!rules || !rules->alphabet || rules->legacy_concepts || rules->nb_levels < 1 || !rules->levels ||
      !rules->levels[0])
    return false;
  for (uint32_t level = 1; level < rules->nb_levels; level++)
    if (rules->levels[level]) return false;
  if (rules->removal || rules->extra || rules->class_matcher) return false;
  for (uint32_t x = 0; rules->exceptions && x < rules->nb_exceptions; x++)
    if (rules->exceptions[x]) return false;
  if (can_match(rules->main_classifier) || can_match(rules->second_classifier)) return false;
  for (uint32_t k = 0; rules->classifiers && k < rules->nb_classifiers; k++)
    if (can_match(rules->classifiers[k])) return false;
  if (rules->extractor || (rules->extractors && rules->nb_extractors)) return false;
  if (rules->export_types && rules->nb_exports) return false;
  if (rules->tokenization_mode != 0 || count_case_insensitive_concepts_li(rules)) return false;
  if (find_htagger_li(rules) || find_uhtagger_li(rules) || !find_tokenizer_li(rules)) return false;
  // Debugging rule sets print their trigger sets while they match.
  if (rules->nb_debug_names && rules->nb_debug_names != QB_ABSENT) return false;
  return true;
}

// The target of state's one transition, which must be on label; -1 otherwise.
int64_t only(const li_trigset* set, uint32_t state, uint32_t label) {
  li_trigset_cursor c;
  if (!first_transition_li_trigset(set, &c, state) || c.label != label) return -1;
  uint32_t target = c.target;
  if (next_transition_li_trigset(set, &c) || target >= set->nb_states) return -1;
  return target;
}

bool has_transitions(const li_trigset* set, uint32_t state) {
  li_trigset_cursor c;
  return first_transition_li_trigset(set, &c, state) != 0;
}

bool plain_state(const li_trigset* set, uint32_t state) {
  return state < set->nb_states && (!set->state_types || set->state_types[state] == 0);
}

// A hash of the n bytes, for the filter in front of the term table: most
// words of a text are no term, and this costs a fraction of a table lookup.
inline uint32_t filter_hash(const char* bytes, uint64_t n) {
  constexpr uint64_t M = 0xff51afd7ed558ccdull;
  uint64_t h = (n + 1) * 0x9e3779b97f4a7c15ull;
  uint64_t v;
  if (n >= 8) {
    // Whole words, then the last eight bytes (overlapping the words read).
    uint64_t i = 0;
    for (; i + 8 < n; i += 8) {
      memcpy(&v, bytes + i, 8);
      h = (h ^ v) * M;
    }
    memcpy(&v, bytes + n - 8, 8);
  } else if (n >= 4) {
    uint32_t a, b;
    memcpy(&a, bytes, 4);
    memcpy(&b, bytes + n - 4, 4);
    v = (uint64_t)a | (uint64_t)b << 32;
  } else {
    v = n ? (uint64_t)(uint8_t)bytes[0] | (uint64_t)(uint8_t)bytes[n / 2] << 8 | (uint64_t)(uint8_t)bytes[n - 1] << 16
          : 0;
  }
  h = (h ^ v) * M;
  return (uint32_t)(h >> 48) % FILTER_BITS;
}

// False for most words that are no term: first a term with the word's first
// byte and length, then the hash filter.
inline bool may_be_term(const sam_rule_words* w, const char* bytes, uint64_t n) {
  if (!n || !((w->lengths[(uint8_t)bytes[0]] >> (n < 63 ? n : 63)) & 1)) return false;
  uint32_t bit = filter_hash(bytes, n);
  return (w->filter[bit / 64] >> (bit % 64)) & 1;
}

// ---- building the table

struct builder {
  sam_rule_words* w;
  d_string* name;
  uint32_t entries;
  bool ok;
};

// The entry of concept for term, unless the concept is a stemming one (never
// a result). False when the term has the concept already under another id:
// which of the two the engine keeps depends on its search order.
bool add_entry(builder& b, uint32_t term, uint32_t first, uint32_t concept_id, uint32_t priority) {
  sam_rule_words* w = b.w;
  li* rules = w->rules;
  uint32_t label = map_concept_id_li(concept_id, rules);
  if (rules->stemming && find_static_hash_long(label, rules->stemming) != QB_ABSENT) return true;
  for (uint32_t e = first; e < b.entries; e++)
    if ((uint32_t)w->labels->items[e] == label) return false;
  reset_d_string(b.name);
  str_alph_o(rules->alphabet, b.name, label);
  bool allowed = !rules->nb_enabled || !rules->enabled || find_hash_long(label, rules->enabled) != QB_ABSENT;
  uint32_t e = b.entries++;
  b.ok = b.ok && set_int_array(w->terms_of, e, (int32_t)term) && set_int_array(w->labels, e, (int32_t)label) &&
         set_int_array(w->priorities, e, (int32_t)priority) && set_int_array(w->allowed, e, allowed ? 1 : 0) &&
         set_d_strings(w->names, e, b.name->buf ? b.name->buf : "");
  return true;
}

// The concepts of the term whose path goes on from state (after the term):
// 5 concept 3 7 29 priority, and nothing after the priority.
bool add_term(builder& b, const li_trigset* set, uint32_t state, uint32_t term) {
  int64_t concepts = only(set, state, LI_TOP_END_PUSH);
  if (concepts < 0 || !plain_state(set, (uint32_t)concepts)) return false;
  sam_rule_words* w = b.w;
  uint32_t first = b.entries;
  li_trigset_cursor c;
  for (int32_t more = first_transition_li_trigset(set, &c, (uint32_t)concepts); more;
       more = next_transition_li_trigset(set, &c)) {
    if (c.label < LI_TOP_COUNT || c.target >= set->nb_states) return false;
    int64_t s = only(set, c.target, LI_TOP_END_MATCH);
    if (s >= 0) s = only(set, (uint32_t)s, LI_TOP_SET_PROG_POINTER);
    if (s >= 0) s = only(set, (uint32_t)s, LIT_PROGT_CONCEPT_SEQUENCE);
    if (s < 0 || !plain_state(set, c.target) || !plain_state(set, (uint32_t)s)) return false;
    li_trigset_cursor p;
    if (!first_transition_li_trigset(set, &p, (uint32_t)s)) return false;
    uint32_t priority = p.label, end = p.target;
    if (next_transition_li_trigset(set, &p) || end >= set->nb_states || has_transitions(set, end)) return false;
    if (!add_entry(b, term, first, c.label, priority)) return false;
  }
  b.ok = b.ok && set_int_array(w->term_first, term, (int32_t)first) &&
         set_int_array(w->term_end, term, (int32_t)b.entries);
  return b.ok;
}

// Every path of the trigger set is 2 4 word 5 concept 3 7 29 priority: one
// word giving one concept.
bool read_paths(builder& b, const li_trigset* set) {
  if (set->automaton || !set->nb_states || !plain_state(set, 0)) return false;
  int64_t s = only(set, 0, LI_TOP_START_MATCH);
  if (s >= 0 && plain_state(set, (uint32_t)s)) s = only(set, (uint32_t)s, LI_TOP_START_PUSH);
  if (s < 0 || !plain_state(set, (uint32_t)s)) return false;
  sam_rule_words* w = b.w;
  uint32_t terms = 0;
  li_trigset_cursor c;
  for (int32_t more = first_transition_li_trigset(set, &c, (uint32_t)s); more;
       more = next_transition_li_trigset(set, &c)) {
    if (c.label < LI_TOP_COUNT || !plain_state(set, c.target)) return false;
    reset_d_string(b.name);
    if (str_alph_o(w->rules->alphabet, b.name, c.label) == QB_ABSENT || !b.name->buf || !*b.name->buf) return false;
    // Every word carries a "_w" item and a capitalised one a "_cap" item.
    if (strcmp(b.name->buf, WORD_ITEM) == 0 || strcmp(b.name->buf, CAPITAL_ITEM) == 0) return false;
    size_t n = strlen(b.name->buf);
    if (n >= UINT32_MAX || set_bytes_hash_string(w->terms, b.name->buf, (uint32_t)n, terms) != terms + 1) return false;
    uint32_t bit = filter_hash(b.name->buf, n);
    w->filter[bit / 64] |= 1ull << (bit % 64);
    w->lengths[(uint8_t)b.name->buf[0]] |= 1ull << (n < 63 ? n : 63);
    if (!add_term(b, set, c.target, terms)) return false;
    terms++;
  }
  return terms > 0;
}

// ---- matching

struct run {
  sam_rule_words* w;
  li_context* context;
  int32_t mode;
  bool same_span;
  sam_rule_word_fn found;
  void* data;
  bool spans;  // the tokenizer is a character-set one whose tokens spans give
  uint32_t candidates;
  uint32_t words;
};

void output(run& r, uint32_t k, const char* chunk, uint32_t chunk_length, uint32_t chunk_start) {
  sam_rule_words* w = r.w;
  uint32_t e = (uint32_t)w->found_entries->items[k];
  if (!is_active_concept_li_context(r.context, (uint32_t)w->labels->items[e])) return;
  uint32_t first = (uint32_t)w->found_starts->items[k], end = (uint32_t)w->found_ends->items[k], last = end;
  // The engine's span text: the chunk's bytes, the last one cut to the chunk.
  if (last < first || first >= chunk_length) {
    reset_d_string(w->text);
  } else {
    if (last >= chunk_length) last = chunk_length - 1;
    set_n_d_string(w->text, chunk + first, last - first + 1);
  }
  r.found(r.data, get_d_strings(nullptr, w->names, e), (int32_t)(chunk_start + first), (int32_t)(chunk_start + end),
          w->text->buf ? w->text->buf : "");
}

// The engine makes the items of a chunk term by term, in the trigger set's
// order, each term's words in text order and each word's concepts in the
// trigger set's order, all through a last-in first-out search: the item made
// first is the last of that order. True when candidate x was made before y.
inline bool made_before(const int32_t* terms, const int32_t* words, const int32_t* entries, uint32_t x, uint32_t y) {
  int32_t tx = terms[entries[x]], ty = terms[entries[y]];
  if (tx != ty) return tx > ty;
  if (words[x] != words[y]) return words[x] > words[y];
  return entries[x] > entries[y];
}

// The candidates of one chunk into results, as the engine selects among
// overlapping items. Every candidate spans one word, so the span lengths that
// the modes weigh are all equal: modes 1 to 3 order by priority (higher
// first), then word, then the order the items were made in; mode 0 keeps
// that order.
void select(run& r, const char* chunk, uint32_t chunk_length, uint32_t chunk_start) {
  sam_rule_words* w = r.w;
  const int32_t* entries = w->found_entries->items;
  const int32_t* words = w->found_words->items;
  const int32_t* terms = w->terms_of->items;
  const int32_t* priorities = w->priorities->items;
  const int32_t* allowed = w->allowed->items;
  int32_t* order = w->order->items;
  for (uint32_t k = 0; k < r.candidates; k++) order[k] = (int32_t)k;
  if (r.mode < 1 || r.mode > 3) {
    std::sort(order, order + r.candidates,
              [&](int32_t x, int32_t y) { return made_before(terms, words, entries, (uint32_t)x, (uint32_t)y); });
    for (uint32_t i = 0; i < r.candidates; i++) {
      uint32_t k = (uint32_t)order[i], e = (uint32_t)entries[k];
      if (!allowed[e] || !*get_d_strings(nullptr, w->names, e)) continue;
      output(r, k, chunk, chunk_length, chunk_start);
    }
    return;
  }
  std::sort(order, order + r.candidates, [&](int32_t x, int32_t y) {
    int32_t px = priorities[entries[x]], py = priorities[entries[y]];
    if (px != py) return px > py;
    if (words[x] != words[y]) return words[x] < words[y];
    return made_before(terms, words, entries, (uint32_t)x, (uint32_t)y);
  });
  int32_t* covered = w->covered->items;
  memset(covered, 0, (size_t)r.words * sizeof(int32_t));
  int32_t prev_word = -1, prev_priority = -1;
  for (uint32_t i = 0; i < r.candidates; i++) {
    uint32_t k = (uint32_t)order[i];
    int32_t word = words[k], priority = priorities[entries[k]];
    if (covered[word]) {
      // An equal span right after its twin goes through when the context allows it.
      bool twin = r.same_span && word == prev_word && (r.mode == 1 || priority == prev_priority);
      if (!twin) continue;
    }
    prev_word = word, prev_priority = priority;
    bool ok = allowed[entries[k]] != 0;
    if (!ok && r.mode != 3) continue;
    covered[word] = 1;
    if (ok) output(r, k, chunk, chunk_length, chunk_start);
  }
}

// The runs of the byte values above the NUL that in() takes, in low and
// span, the unused entries repeating the first run; the number of runs, or
// WORD_RANGES + 1 when there are more.
template <typename In>
uint32_t runs_of(In in, uint8_t* low, uint8_t* span) {
  uint32_t n = 0;
  for (uint32_t b = 1; b < 256;) {
    if (!in(b)) {
      b++;
      continue;
    }
    uint32_t first = b;
    while (b < 256 && in(b)) b++;
    if (n == WORD_RANGES) return WORD_RANGES + 1;
    low[n] = (uint8_t)first;
    span[n] = (uint8_t)(b - 1 - first);
    n++;
  }
  for (uint32_t k = n; n && k < WORD_RANGES; k++) low[k] = low[0], span[k] = span[0];
  return n;
}

// The fewer runs of the word bytes and of the separators into w, none when
// both take more than WORD_RANGES runs or no byte is a separator; and the
// runs of the word bytes a term starts with.
void make_ranges(sam_rule_words* w) {
  uint8_t low[WORD_RANGES], span[WORD_RANGES];
  const charset_classes& c = w->classes;
  uint32_t words = runs_of([&](uint32_t b) { return c.of[b] == 2; }, w->range_low, w->range_span);
  uint32_t separators = runs_of([&](uint32_t b) { return c.of[b] == 1; }, low, span);
  w->range_count = 0;
  w->ranges_of_separators = false;
  if (separators >= 1 && separators < words && separators <= WORD_RANGES) {
    memcpy(w->range_low, low, sizeof low);
    memcpy(w->range_span, span, sizeof span);
    w->range_count = separators;
    w->ranges_of_separators = true;
  } else if (words >= 1 && words <= WORD_RANGES) {
    w->range_count = words;
  }
  uint32_t firsts =
      runs_of([&](uint32_t b) { return c.of[b] == 2 && w->lengths[b] != 0; }, w->first_low, w->first_span);
  w->first_count = firsts <= WORD_RANGES ? firsts : 0;
}

#if defined(__SSE2__)
// Bit i set when byte i of v is in one of the K runs.
template <uint32_t K>
inline uint32_t in_runs(__m128i v, const __m128i* low, const __m128i* span) {
  __m128i hit = _mm_setzero_si128();
  for (uint32_t k = 0; k < K; k++) {
    // In the run when the byte less its first value is at most the span (unsigned).
    __m128i d = _mm_sub_epi8(v, low[k]);
    hit = _mm_or_si128(hit, _mm_cmpeq_epi8(_mm_min_epu8(d, span[k]), d));
  }
  return (uint32_t)_mm_movemask_epi8(hit);
}

// K runs of word bytes or separators and F runs of first bytes (none when 0)
// as vectors made once for a chunk's blocks.
template <uint32_t K, uint32_t F>
struct block_classes {
  __m128i low[K], span[K], first_low[F ? F : 1], first_span[F ? F : 1];
  bool separators;
  explicit block_classes(const sam_rule_words* w) : separators(w->ranges_of_separators) {
    for (uint32_t k = 0; k < K; k++) {
      low[k] = _mm_set1_epi8((char)w->range_low[k]);
      span[k] = _mm_set1_epi8((char)w->range_span[k]);
    }
    for (uint32_t k = 0; k < F; k++) {
      first_low[k] = _mm_set1_epi8((char)w->first_low[k]);
      first_span[k] = _mm_set1_epi8((char)w->first_span[k]);
    }
  }
  // Of the 64 bytes at p, bit i set when byte i is a word byte in *in, the
  // NUL in *nul and a byte some term starts with in *firsts.
  void block(const uint8_t* p, uint64_t* in, uint64_t* nul, uint64_t* firsts) const {
    __m128i v[4];
    uint64_t runs = 0, starting = F ? 0 : ~0ull;
    for (uint32_t q = 0; q < 4; q++) {
      v[q] = _mm_loadu_si128((const __m128i*)(p + 16 * q));
      runs |= (uint64_t)in_runs<K>(v[q], low, span) << (16 * q);
      if (F) starting |= (uint64_t)in_runs<F>(v[q], first_low, first_span) << (16 * q);
    }
    const __m128i zero = _mm_setzero_si128();
    __m128i least = _mm_min_epu8(_mm_min_epu8(v[0], v[1]), _mm_min_epu8(v[2], v[3]));
    *nul = 0;
    // A NUL before the length is rare: the exact mask only then.
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(least, zero)))
      for (uint32_t q = 0; q < 4; q++)
        *nul |= (uint64_t)(uint32_t)_mm_movemask_epi8(_mm_cmpeq_epi8(v[q], zero)) << (16 * q);
    // Every byte is the NUL, a separator or a word byte.
    *in = separators ? ~(runs | *nul) : runs;
    *firsts = starting;
  }
};
#endif

// The candidates of the chunk's word number word, n bytes from its first
// byte start to its last end.
inline bool add_word_at(run& r, uint32_t word, const char* bytes, uint32_t n, uint32_t start, uint32_t end) {
  sam_rule_words* w = r.w;
  if (!may_be_term(w, bytes, n)) return true;
  uint32_t term = find_bytes_hash_string(bytes, n, w->terms);
  if (term == QB_ABSENT) return true;
  bool ok = true;
  for (int32_t e = w->term_first->items[term], last = w->term_end->items[term]; e < last && ok; e++) {
    uint32_t k = r.candidates++;
    ok = put_int_array(w->found_words, k, (int32_t)word) && put_int_array(w->found_entries, k, e) && put_int_array(w->found_starts, k, (int32_t)start) &&
         put_int_array(w->found_ends, k, (int32_t)end);
  }
  return ok;
}

inline bool add_word(run& r, const char* bytes, uint32_t n, uint32_t start, uint32_t end) {
  uint32_t word = r.words++;
  return add_word_at(r, word, bytes, n, start, end);
}

// One word of the block scan, [start, stop): its candidates when a term of
// its first byte has its length; false when no memory.
inline bool block_word(run& r, const char* chunk, uint32_t word, uint32_t start, uint32_t stop) {
  uint32_t n = stop - start;
  if (!((r.w->lengths[(uint8_t)chunk[start]] >> (n < 63 ? n : 63)) & 1)) return true;
  return add_word_at(r, word, chunk + start, n, start, stop - 1);
}

// The character-set tokens of a chunk of chunk_length bytes before its NUL,
// found from 64-byte masks of its word bytes (K runs of byte values): the
// same tokens as the byte-by-byte scan, which a text longer than the scan
// limit keeps. Words whose first byte starts no term (F runs of those that
// do) are passed over unnumbered: the numbers order and tell apart the words
// that have candidates, which keep their order. The bytes after the last
// whole block are classed one by one.
template <uint32_t K, uint32_t F>
bool scan_blocks(run& r, const char* chunk, uint32_t chunk_length) {
  sam_rule_words* w = r.w;
  const uint8_t* t = (const uint8_t*)chunk;
#if defined(__SSE2__)
  const block_classes<K, F> classes(w);
#endif
  uint32_t words = 0, start = 0;
  // in_word: a word is open at the block's start; kept: it may be a term.
  bool in_word = false, kept = false, ok = true;
  for (uint32_t base = 0; ok; base += 64) {
    uint64_t in = 0, nul = 0, firsts = 0;
    uint32_t left = chunk_length - base;
#if defined(__SSE2__)
    if (left >= 64) {
      classes.block(t + base, &in, &nul, &firsts);
    } else
#endif
    {
      // The NUL at the length ends the text.
      uint32_t m = left < 64 ? left + 1 : 64;
      for (uint32_t i = 0; i < m; i++) {
        uint8_t b = t[base + i], c = w->classes.of[b];
        in |= (uint64_t)(c == 2) << i;
        nul |= (uint64_t)(c == 0) << i;
        firsts |= (uint64_t)(c == 2 && (!F || w->lengths[b] != 0)) << i;
      }
    }
    // Past the first NUL nothing is read.
    bool last = nul != 0;
    if (last) in &= (nul & -nul) - 1;
    // A word starts at a word byte after another byte and stops at the first
    // other byte after it.
    uint64_t before = in << 1 | (in_word ? 1 : 0);
    uint64_t starts = in & ~before, stops = ~in & before;
    if (in_word && stops && kept) ok = block_word(r, chunk, words++, start, base + (uint32_t)__builtin_ctzll(stops));
    for (uint64_t c = starts & firsts; c && ok; c &= c - 1) {
      uint32_t at = (uint32_t)__builtin_ctzll(c);
      uint64_t after = stops & (~0ull << at);
      if (!after) break;  // the word open at the block's end
      ok = block_word(r, chunk, words++, base + at, base + (uint32_t)__builtin_ctzll(after));
    }
    in_word = (in >> 63) != 0;
    // A word open at the end that started in this block is its last start.
    if (in_word && starts) {
      uint32_t at = 63 - (uint32_t)__builtin_clzll(starts);
      start = base + at, kept = (firsts >> at) & 1;
    }
    if (last) break;
  }
  r.words = words;
  return ok;
}

// Tokenizes one chunk (NUL-terminated) and outputs its matches; false when no memory.
bool match_chunk(run& r, const char* chunk, uint32_t chunk_length, uint32_t chunk_start) {
  sam_rule_words* w = r.w;
  r.candidates = r.words = 0;
  tokenizer_o* tok = w->tokenizer;
  bool ok = true;
  if (r.spans && w->range_count && chunk_length < CHARSET_SCAN_LIMIT && !chunk[chunk_length]) {
    // Two runs or four: the runs past the last repeat the first.
    bool two = w->range_count <= 2;
    if (!w->first_count)
      ok = two ? scan_blocks<2, 0>(r, chunk, chunk_length) : scan_blocks<4, 0>(r, chunk, chunk_length);
    else if (w->first_count <= 2)
      ok = two ? scan_blocks<2, 2>(r, chunk, chunk_length) : scan_blocks<4, 2>(r, chunk, chunk_length);
    else
      ok = two ? scan_blocks<2, 4>(r, chunk, chunk_length) : scan_blocks<4, 4>(r, chunk, chunk_length);
  } else if (r.spans) {
    // The character-set tokenizer's tokens, found where they lie in the chunk.
    // The word count stays in a local: the candidates' stores could otherwise
    // write it, and it went to memory and back for every word.
    uint32_t start = 0, words = 0;
    const uint64_t* lengths = w->lengths;
    for (uint32_t stop = next_span_charset_tkize(&w->classes, chunk, 0, CHARSET_SCAN_LIMIT, &start); stop && ok;
         stop = next_span_charset_tkize(&w->classes, chunk, stop, CHARSET_SCAN_LIMIT, &start)) {
      uint32_t word = words++, n = stop - start;
      // Most words start with a byte that no term of their length starts with.
      if (!((lengths[(uint8_t)chunk[start]] >> (n < 63 ? n : 63)) & 1)) continue;
      ok = add_word_at(r, word, chunk + start, n, start, stop - 1);
    }
    r.words = words;
  } else {
    // A state of the text's own, as the engine makes: the table may outlive
    // the rule set (its model freed), and a state is released through its tokenizer.
    tkzo_state* state = new_state_tokenizer_o(tok);
    if (!state) return true;  // the engine finds no word either
    for (tkzo_state* s = first_token_tokenizer_o(tok, state, chunk); s && ok;
         s = next_token_tokenizer_o(tok, state, chunk)) {
      if (!s->text || !s->text->buf || s->text->len >= UINT32_MAX) {
        r.words++;
        continue;
      }
      ok = add_word(r, s->text->buf, (uint32_t)s->text->len, s->start, s->end);
    }
    free_state_tokenizer_o(tok, state, state->owner);
  }
  ok = ok && reserve_int_array(w->order, r.candidates) && reserve_int_array(w->covered, r.words);
  if (ok) select(r, chunk, chunk_length, chunk_start);
  return ok;
}

}  // namespace

sam_rule_words* new_sam_rule_words(li* rules) {
  if (!words_alone(rules)) return nullptr;
  sam_rule_words* w = (sam_rule_words*)alloc_zeroed_mem(sizeof(sam_rule_words));
  if (!w) return nullptr;
  w->rules = rules;
  w->tokenizer = find_tokenizer_li(rules);
  w->terms = new_hash_string(1000, 0);
  int_array** arrays[] = {&w->term_first,  &w->term_end,      &w->terms_of,     &w->labels,
                          &w->priorities,  &w->allowed,       &w->found_words,  &w->found_entries,
                          &w->found_starts, &w->found_ends,   &w->order,        &w->covered};
  bool ok = w->terms != nullptr;
  for (int_array** a : arrays) ok = ok && (*a = new_int_array(64)) != nullptr;
  w->names = ok ? new_d_strings(64) : nullptr;
  w->chunk = w->names ? new_d_string(256) : nullptr;
  w->text = w->chunk ? new_d_string(64) : nullptr;
  builder b{w, w->text ? new_d_string(64) : nullptr, 0, true};
  ok = b.name && read_paths(b, rules->levels[0]) && b.ok;
  free_d_string(b.name);
  if (ok) return w;
  free_sam_rule_words(w);
  return nullptr;
}

void free_sam_rule_words(sam_rule_words* w) {
  if (!w) return;
  if (w->terms) free_hash_string(w->terms);
  int_array* arrays[] = {w->term_first,  w->term_end,    w->terms_of,    w->labels,
                         w->priorities,  w->allowed,     w->found_words, w->found_entries,
                         w->found_starts, w->found_ends, w->order,       w->covered};
  for (int_array* a : arrays) free_array(a);
  free_d_strings(w->names, 0);
  free_d_string(w->chunk);
  free_d_string(w->text);
  free_mem(w);
}

int32_t match_sam_rule_words(sam_rule_words* w, const char* text, size_t length, li_context* context,
                             li_match_state* state, sam_rule_word_fn found, void* data) {
  if (!w || !found) return 0;
  if (!text) text = "", length = 0;
  if (state && is_stopped_li_match_state(state)) return 0;
  if (context && (context->sort_flag == 1 || context->sentence_tokenizer || context->canonical_concepts)) return 0;
  // Unless the context says the text is plain, the engine first tries to
  // read it as XML; a text without '<' is never an XML document.
  if (get_document_type_li_context(context) != 1 && memchr(text, '<', length)) return 0;
  if (length >= UINT32_MAX) return 0;
  run r{w, context, context ? context->selection_mode : 0, context && context->same_span, found, data, false, 0, 0};
  // The table is compared for every text: a host may change a tokenizer's bytes.
  if (const charset_tkize* c = table_record_charset_tokenizer_o(w->tokenizer)) {
    if (!w->classes_made || memcmp(w->classes_from, c->table, sizeof w->classes_from) != 0) {
      memcpy(w->classes_from, c->table, sizeof w->classes_from);
      classes_charset_tkize(c, &w->classes);
      make_ranges(w);
      w->classes_made = true;
    }
    r.spans = true;
  }
  uint32_t n = (uint32_t)length;
  uint32_t size = get_chunk_size_li_context(context);
  uint32_t s = 0;
  // The engine's chunks: whole pieces of size bytes while more than one piece
  // remains, then the rest; each tokenized by itself.
  if (size && size < n) {
    do {
      if (!set_n_d_string(w->chunk, text + s, size) || !match_chunk(r, w->chunk->buf, size, s)) return 1;
      s += size;
    } while (s + size < n);
  }
  if (s == 0) {
    match_chunk(r, text, n, 0);
  } else if (set_n_d_string(w->chunk, text + s, n - s)) {
    match_chunk(r, w->chunk->buf ? w->chunk->buf : "", n - s, s);
  }
  return 1;
}
