// Features discovered among pooled phrases: phrases sharing a word are
// linked, linked phrases cluster, and each large cluster becomes a feature
// named from the concepts it matches or from its most frequent noun.
#include <stdio.h>
#include <string.h>

#include "cjk/universal_tagger/uhtagger.h"
#include "cjk/universal_tagger/uhtagger_items.h"
#include "containers/hash/hash_string.h"
#include "containers/sort/callback_sort.h"
#include "memory/mem/mem.h"
#include "sentiment/rule_gen/sam_rule_gen_internal.h"
#include "sentiment/rule_gen/sam_rule_generator.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "base/load/load.h"
#include "rules/rule_sets/li.h"
#include "rules/rule_sets/li_context.h"
#include "rules/rule_sets/li_match_state.h"
#include "rules/rule_sets/li_result.h"
#include "tagging/htagger/htagger.h"
#include "extract/concepts/concepts_context.h"
#include "extract/concepts/concepts_extract.h"
#include "extract/concepts/concepts_result.h"
#include "tokenizers/tokenizer_o/tkzo_state.h"
#include "tokenizers/tokenizer_o/tokenizer_ops.h"

using namespace sam_gen;

namespace {

// ASCII letters only: a byte of a UTF-8 sequence is not a letter here, so callers decide
// separately what to do with bytes above 127.
bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// A word made only of ASCII characters that holds something other than a letter.
bool ascii_non_word(const char* w) {
  // Examples: "mp3" and "don't" give true, "good" gives false, and "3é" gives false because one
  // byte above 126 ends the scan. An empty word gives false. common_words scores nothing for a
  // word that gives true, and name_feature_cluster passes over it.
  bool other = false;
  // Read as unsigned bytes: where char is signed, a UTF-8 byte would be negative and slip past the
  // test against 126.
  for (const unsigned char* p = (const unsigned char*)w; *p; p++) {
    if (*p > 126) return false;
    if (!is_letter((char)*p)) other = true;
  }
  return other;
}

// The words of text written as one name: each word's first letter upper, the
// rest lower, ASCII non-letters dropped, no spaces.
void camel_name(d_string* out, const char* text) {
  // The old text goes first, so input without letters or non-ASCII bytes leaves out empty;
  // name_feature_cluster tests for that. Example: "battery life" gives "BatteryLife".
  reset_d_string(out);
  bool first = true;
  for (const char* p = text; *p; p++) {
    char c = *p;
    if (c == ' ') {
      first = true;
      continue;
    }
    // Bytes from 128 up are kept, so UTF-8 characters stay whole. A dropped character does not
    // start a new word: "wi-fi 6" gives "Wifi", since only a space sets first again.
    if ((unsigned char)c < 128 && !is_letter(c)) continue;
    // ASCII upper and lower case differ only in bit 0x20. The is_letter test keeps that change
    // away from bytes of multi-byte characters.
    if (is_letter(c)) c = first ? (char)(c & ~0x20) : (char)(c | 0x20);
    append_char_d_string(out, c);
    first = false;
  }
}

void free_phrase(sam_gen_phrase* p) {
  // A null phrase is allowed because discovery can stop before every slot of its items array is
  // filled. new_phrase also calls this for a phrase only partly made, so single members may be
  // null too.
  if (!p) return;
  free_d_string(p->text);
  free_d_strings(p->words, 0);
  free_d_strings(p->tags, 0);
  free_d_strings(p->surfaces, 0);
  // Only the array of links goes. The linked phrases are entries of the same items array, and each
  // of them is freed from there.
  free_array(p->links);
  free_mem(p);
}

sam_gen_phrase* new_phrase(const char* text) {
  // Zeroed memory matters: word_count, link_count and the clustered mark must start at 0, because
  // linking and clustering read them without setting them first.
  sam_gen_phrase* p = (sam_gen_phrase*)alloc_zeroed_mem(sizeof(sam_gen_phrase));
  if (!p) return nullptr;
  p->text = new_copy_d_string(text);
  p->words = new_d_strings(4);
  p->tags = new_d_strings(4);
  p->surfaces = new_d_strings(4);
  p->links = new_ptr_array(4);
  // All or nothing: a caller gets a phrase with every member present or null, so later code uses
  // the lists without checking them.
  if (!p->text || !p->words || !p->tags || !p->surfaces || !p->links) {
    free_phrase(p);
    return nullptr;
  }
  return p;
}

// Working buffers shared by all phrases of one discovery run. Only the group for the engine that g
// has is filled, the first of tagger, utagger and tokenizer; the other pointers stay null. scratch
// receives canonical forms.
struct analysers {
  sam_rule_generator* g;
  htagger_results* results;
  htagger_workspace* workspace;
  uhtagger_result* uresult;
  uhtagger_context* ucontext;
  tkzo_state* state;
  d_string* scratch;
};

// Fills three parallel lists, words, tags and surfaces, so that entry i of each speaks of the same
// word. If the engine's buffers are missing, word_count becomes 0 and the phrase can link to
// nothing.
void analyse(analysers* a, sam_gen_phrase* p) {
  sam_rule_generator* g = a->g;
  uint32_t n = 0;
  if (g->tagger && a->results && a->workspace) {
    reset_htagger_results(a->results);
    uint32_t k = tag_text_htagger(a->results, p->text->buf, nullptr, g->tagger, a->workspace, g->tokenizer,
                                  g->sentences);
    for (uint32_t i = 0; i < k; i++) {
      // The canonical form becomes the word that is compared and counted, while the form as
      // written is kept in surfaces, from which name_feature_cluster takes the name.
      get_canonical_htagger_results(a->scratch, a->results, i);
      const char* tag = get_tag_htagger_results(a->results, i);
      const char* word = get_word_htagger_results(a->results, i);
      set_d_strings(p->words, n, a->scratch->buf);
      set_d_strings(p->tags, n, tag ? tag : "");
      set_d_strings(p->surfaces, n, word ? word : "");
      n++;
    }
  } else if (g->utagger && a->uresult && a->ucontext) {
    uint32_t k = tag_text_uhtagger(a->uresult, p->text->buf, 85, g->utagger, a->ucontext);
    for (uint32_t i = 0; i < k; i++) {
      const char* word = get_word_uhtagger_result(a->uresult, i);
      const char* tag = get_tag_uhtagger_result(a->uresult, i);
      set_d_strings(p->words, n, word ? word : "");
      set_d_strings(p->tags, n, tag ? tag : "");
      // This branch reads no canonical form, so word and surface are the same text.
      set_d_strings(p->surfaces, n, word ? word : "");
      n++;
    }
  } else if (g->tokenizer && a->state) {
    for (tkzo_state* s = first_token_tokenizer_o(g->tokenizer, a->state, p->text->buf); s;
         s = next_token_tokenizer_o(g->tokenizer, s, p->text->buf)) {
      // n moves on only for stored tokens, so a token without text leaves no gap in the three
      // lists.
      if (!s->text) continue;
      set_d_strings(p->words, n, s->text->buf);
      // The tokenizer branch has no tags to copy. The fixed "N" lets every word pass the noun test
      // in name_feature_cluster; with another tag, that function could find no name for such
      // phrases.
      set_d_strings(p->tags, n, "N");
      set_d_strings(p->surfaces, n, s->text->buf);
      n++;
    }
  }
  p->word_count = n;
}

// Length of the longest common subsequence of the two word lists (ignoring
// case), counting only words that are not ASCII with a non-letter.
uint32_t common_words(const sam_gen_phrase* a, const sam_gen_phrase* b, uint32_t* row) {
  // The table has a line for each word of a and a column for each word of b, but only two lines
  // are kept at a time. The caller must size row for the longest phrase that can appear as b.
  uint32_t m = a->word_count, n = b->word_count;
  // row holds (n + 1) * 2 values: the previous and the current row.
  uint32_t* prev = row;
  // Each half has n + 1 entries, column 0 standing for an empty prefix of b.
  uint32_t* cur = row + n + 1;
  for (uint32_t j = 0; j <= n; j++) prev[j] = 0;
  for (uint32_t i = 1; i <= m; i++) {
    const char* wa = get_d_strings(nullptr, a->words, i - 1);
    bool counts = !ascii_non_word(wa);
    cur[0] = 0;
    for (uint32_t j = 1; j <= n; j++) {
      const char* wb = get_d_strings(nullptr, b->words, j - 1);
      // Equal words that do not count still take the diagonal value, with nothing added. Such a
      // word scores in no cell, so nothing is lost. "battery 5" against "long battery 5" gives 1,
      // for "battery" alone.
      if (strcasecmp(wa, wb) == 0)
        cur[j] = prev[j - 1] + (counts ? 1 : 0);
      else
        cur[j] = prev[j] > cur[j - 1] ? prev[j] : cur[j - 1];
    }
    uint32_t* t = prev;
    prev = cur;
    cur = t;
  }
  // The swap after each word leaves the finished line in prev. With no words in a, this is the
  // zeroed first line, so the result is 0.
  return prev[n];
}

struct phrase_order {
  sam_gen_phrase** items;
};
// Links per word, with 0 for a phrase without words to avoid dividing by zero. A phrase of 2 words
// and 3 links scores 1.5 and goes before one of 5 words and 4 links, which scores 0.8.
double link_ratio(const sam_gen_phrase* p) { return p->word_count ? (double)p->link_count / p->word_count : 0.0; }
int32_t compare_ratio(uint32_t i, uint32_t j, void* user) {
  sam_gen_phrase** v = ((phrase_order*)user)->items;
  double a = link_ratio(v[i]), b = link_ratio(v[j]);
  return a > b ? -1 : a < b ? 1 : 0;  // most links per word first
}
void swap_phrases(uint32_t i, uint32_t j, void* user) {
  sam_gen_phrase** v = ((phrase_order*)user)->items;
  sam_gen_phrase* t = v[i];
  v[i] = v[j];
  v[j] = t;
}

// members holds pointers to phrases owned elsewhere, so freeing a cluster frees the array alone.
// size is the next free position in it, and the two gaps are the largest found among its phrases,
// starting from 0.
struct cluster {
  ptr_array* members;
  uint32_t size;
  int32_t positive_gap;
  int32_t negative_gap;
};
struct cluster_order {
  cluster* items;
};
int32_t compare_size(uint32_t i, uint32_t j, void* user) {
  cluster* v = ((cluster_order*)user)->items;
  return v[i].size > v[j].size ? -1 : v[i].size < v[j].size ? 1 : 0;
}
void swap_clusters(uint32_t i, uint32_t j, void* user) {
  cluster* v = ((cluster_order*)user)->items;
  cluster t = v[i];
  v[i] = v[j];
  v[j] = t;
}

// Counts text once per phrase (seen holds the phrase's texts so far).
void count_text(const char* text, hash_string* seen, hash_string* counts, d_strings* texts) {
  // Empty texts are ignored. A text already in seen was counted for this phrase, so its count is
  // the number of phrases it occurs in, not its number of occurrences.
  if (!*text || find_hash_string(text, seen) != QB_ABSENT) return;
  set_hash_string(seen, text, 1);
  uint32_t c = find_hash_string(text, counts);
  if (c == QB_ABSENT) {
    // texts takes a new text only when it got an entry in counts, so it lists each text once, in
    // the order first met, and each has a count to look up.
    if (set_hash_string(counts, text, 1) != QB_ABSENT) append_d_strings(texts, text);
  } else {
    update_hash_string(counts, text, c + 1);
  }
}

// The most frequent text the concepts and the compiled rules' facts match in
// the cluster's phrases, written as a name; 0 when nothing matched.
int32_t name_from_matches(sam_rule_generator* g, const cluster* k, d_string* out) {
  concepts_result* result = g->concept_set ? new_concepts_result(g->concept_set) : nullptr;
  concepts_context* context = g->concept_set ? new_concepts_context() : nullptr;
  concepts_workspace* workspace = g->concept_set ? new_concepts_workspace() : nullptr;
  li_result* facts = g->rules ? new_li_result() : nullptr;
  li_context* li_work = g->rules ? new_li_context() : nullptr;
  li_match_state* state = g->rules ? new_li_match_state() : nullptr;
  // Concepts and rules are independent sources. If one is absent or its buffers could not be made,
  // the other still supplies texts; if neither works, the result is 0 and the caller names the
  // cluster by its words.
  bool with_concepts = result && context && workspace;
  bool with_rules = facts && li_work && state;
  hash_string* counts = new_hash_string(32, 0);
  d_strings* texts = new_d_strings(8);
  d_string* text = new_d_string(64);
  int32_t found = 0;
  if ((with_concepts || with_rules) && counts && texts && text) {
    if (with_concepts) {
      set_format_concepts_context(context, "txt");
      set_match_type_concepts_context(context, 0);
    }
    hash_string* seen = new_hash_string(16, 0);
    for (uint32_t i = 0; seen && i < k->size; i++) {
      sam_gen_phrase* p = (sam_gen_phrase*)get_ptr_array(k->members, i);
      // Cleared once per phrase and not between concepts and rules: a text that both find in the
      // same phrase counts once.
      clear_hash_string(seen);
      uint32_t n = with_concepts ? extract_concepts(result, p->text->buf, g->concept_set, context, workspace) : 0;
      for (uint32_t r = 0; r < n; r++)
        if (get_string_concepts_result(text, r, result)) count_text(text->buf, seen, counts, texts);
      if (with_rules) {
        reset_li_result(facts);
        match_text_li(facts, p->text->buf, g->rules, li_work, state);
        uint32_t f = get_nb_facts_li_result(facts);
        for (uint32_t r = 0; r < f; r++)
          if (get_fact_text_li_result(text, r, facts)) count_text(text->buf, seen, counts, texts);
      }
    }
    free_hash_string(seen);
    uint32_t best = 0;
    // Going through texts rather than the hash makes the choice repeatable, since the list keeps
    // the order in which texts were first met.
    for (uint32_t i = 0; i < texts->count; i++) {
      const char* t = get_d_strings(nullptr, texts, i);
      uint32_t c = find_hash_string(t, counts);
      if (c > best) {  // the first one seen among equals
        best = c;
        camel_name(out, t);
        found = 1;
      }
    }
  }
  if (result) free_concepts_result(result, 0);
  if (context) free_concepts_context(context, 0);
  if (workspace) free_concepts_workspace(workspace, 0);
  if (facts) free_li_result(facts, 0);
  if (li_work) free_li_context(li_work, 0);
  // The state is freed together with the rule set it was used with, so this must run while
  // g->rules still exists.
  if (state) free_li_match_state(state, g->rules, 0);
  free_hash_string(counts);
  free_d_strings(texts, 0);
  free_d_string(text);
  return found;
}

}  // namespace

void add_phrase_to_cluster(sam_gen_phrase* phrase, ptr_array* members, uint32_t* size, int32_t* positive_gap,
                           int32_t* negative_gap, int32_t no_recursion) {
  // A phrase already in a cluster is left alone. The mark is not cleared here, so a phrase joins
  // one cluster at most, even when several seeds link to it.
  if (!phrase || phrase->clustered) return;
  phrase->clustered = 1;
  // size is the write position, so the caller must pass the same members and size for every phrase
  // of one cluster.
  set_ptr_array(members, *size, phrase);
  (*size)++;
  if (phrase->positive_gap > *positive_gap) *positive_gap = phrase->positive_gap;
  if (phrase->negative_gap > *negative_gap) *negative_gap = phrase->negative_gap;
  // The seed brings in its direct links, and those bring in nobody. With links A-B and B-C and the
  // seed A, the cluster is A and B; C stays free to seed a later cluster.
  if (no_recursion) return;
  for (uint32_t i = 0; i < phrase->link_count; i++)
    add_phrase_to_cluster((sam_gen_phrase*)get_ptr_array(phrase->links, i), members, size, positive_gap,
                          negative_gap, 1);
}

namespace {
// The word at position i and the count at position i belong together, so the sort must move both
// lists at once, as swap_counts does.
struct word_count_order {
  d_strings* words;
  int_array* counts;
};
int32_t compare_counts(uint32_t i, uint32_t j, void* user) {
  word_count_order* o = (word_count_order*)user;
  int32_t a = get_int_array(o->counts, i), b = get_int_array(o->counts, j);
  return a > b ? -1 : a < b ? 1 : 0;
}
void swap_counts(uint32_t i, uint32_t j, void* user) {
  word_count_order* o = (word_count_order*)user;
  swap_d_strings(o->words, i, j);
  int32_t t = o->counts->items[i];
  o->counts->items[i] = o->counts->items[j];
  o->counts->items[j] = t;
}
}  // namespace

void name_feature_cluster(sam_gen_phrase** phrases, uint32_t count, hash_string* stop_words, d_string* out) {
  // The fallback stands from the start, so failed allocations or a cluster without a usable noun
  // still give a name.
  set_d_string(out, "Feature");
  hash_string* index = new_hash_string(64, 0);
  word_count_order o = {new_d_strings(16), new_int_array(16)};
  d_string* lowered = new_d_string(32);
  if (index && o.words && o.counts && lowered) {
    for (uint32_t i = 0; i < count; i++)
      for (uint32_t w = 0; w < phrases[i]->word_count; w++) {
        const char* word = get_d_strings(nullptr, phrases[i]->words, w);
        uint32_t at = find_hash_string(word, index);
        // A new word takes the next position in o.words, and index remembers it, so later
        // occurrences find their counter. Every occurrence counts, including repeats within one
        // phrase.
        if (at == QB_ABSENT) {
          at = o.words->count;
          set_hash_string(index, word, at);
          set_d_strings(o.words, at, word);
          set_int_array(o.counts, at, 0);
        }
        set_int_array(o.counts, at, get_int_array(o.counts, at) + 1);
      }
    uint32_t n = o.words->count;
    // After this sort the positions stored in index no longer match o.words, so index must not be
    // used to find counters below this point.
    heap_sort_with_callbacks(n, compare_counts, swap_counts, &o);
    bool named = false;
    // Candidates are tried from the most frequent down, and the first that passes every test gives
    // the name. A frequent stop word or verb therefore only yields to the next word.
    for (uint32_t k = 0; k < n && !named; k++) {
      const char* word = get_d_strings(nullptr, o.words, k);
      if (ascii_non_word(word)) continue;
      lower_letters(lowered, word);
      if (stop_words && find_hash_string(lowered->buf, stop_words) != QB_ABSENT) continue;
      for (uint32_t i = 0; i < count && !named; i++)
        for (uint32_t w = 0; w < phrases[i]->word_count && !named; w++) {
          if (strcmp(get_d_strings(nullptr, phrases[i]->words, w), word) != 0) continue;
          // One occurrence tagged with a capital N anywhere in the tag is enough. The word may
          // carry other tags elsewhere in the cluster.
          if (!strchr(get_d_strings(nullptr, phrases[i]->tags, w), 'N')) continue;
          // The name comes from the form written in that phrase: for the word "battery" with the
          // surface "batteries" the result is "Batteries".
          camel_name(out, get_d_strings(nullptr, phrases[i]->surfaces, w));
          named = true;
        }
    }
    // camel_name can drop every character of a surface, for example one of digits only, and an
    // empty name must not go out.
    if (out->len == 0) set_d_string(out, "Feature");
  }
  free_hash_string(index);
  free_d_strings(o.words, 0);
  free_array(o.counts);
  free_d_string(lowered);
}

// Runs in fixed steps: analyse every phrase, link pairs, sort by links per word, grow clusters
// from the best seeds, sort clusters by size, then name and store them. Results are appended as
// rows after those already in paths: row r has its gaps at 2r and 2r + 1, its phrase count in
// phrase_counts and its texts in row r of phrases. Returns the number of rows added.
uint32_t discover_features_sam_rule_generator(sam_rule_generator* g, const d_strings* pooled, uint32_t pooled_count,
                                              uint32_t first, d_strings* paths, int_array* gaps,
                                              int_array* phrase_counts, d_strings_2d* phrases) {
  if (!g || !pooled || pooled_count == 0) return 0;
  (void)first;
  uint32_t n = pooled_count;
  sam_gen_phrase** items = (sam_gen_phrase**)alloc_zeroed_mem(sizeof(sam_gen_phrase*) * n);
  // One place more than there are phrases, because the Misc cluster is added after the others.
  cluster* clusters = (cluster*)alloc_zeroed_mem(sizeof(cluster) * (n + 1));
  analysers a = {g, nullptr, nullptr, nullptr, nullptr, nullptr, new_d_string(32)};
  uint32_t cluster_count = 0, made = 0;
  uint32_t* row = nullptr;
  d_string* name = new_d_string(32);
  if (!items || !clusters || !a.scratch || !name) goto done;
  if (g->tagger) {
    a.results = new_htagger_results(g->tagger);
    a.workspace = new_htagger_workspace();
  } else if (g->utagger) {
    a.uresult = new_uhtagger_result(g->utagger);
    a.ucontext = new_uhtagger_context();
  } else if (g->tokenizer) {
    a.state = new_state_tokenizer_o(g->tokenizer);
  }
  {
    // These locals live in an inner block because C++ does not let goto done jump forward over
    // initialised variables that are still in scope at the label.
    uint32_t longest = 0;
    for (uint32_t i = 0; i < n; i++) {
      const char* text = get_d_strings(nullptr, pooled, i);
      items[i] = new_phrase(text);
      if (!items[i]) goto done;
      analyse(&a, items[i]);
      items[i]->positive_gap = get_pos_gap_sam_rule_generator(g, text);
      items[i]->negative_gap = get_neg_gap_sam_rule_generator(g, text);
      // The longest phrase sets the size of the shared work row: with at most 4 words it holds 2 *
      // (4 + 1) = 10 values.
      if (items[i]->word_count > longest) longest = items[i]->word_count;
    }
    row = (uint32_t*)alloc_mem(sizeof(uint32_t) * 2 * (longest + 1));
    if (!row) goto done;
    // Each pair is compared once and the link is recorded on both sides. The work grows with the
    // square of the number of phrases.
    for (uint32_t i = 0; i < n; i++)
      for (uint32_t j = i + 1; j < n; j++)
        if (common_words(items[i], items[j], row) > 0) {
          set_ptr_array(items[i]->links, items[i]->link_count++, items[j]);
          set_ptr_array(items[j]->links, items[j]->link_count++, items[i]);
        }
    phrase_order po = {items};
    // Sorting must wait until all links exist, since the order depends on link_count. The links
    // are pointers to phrases, not positions, so moving the items does not disturb them.
    heap_sort_with_callbacks(n, compare_ratio, swap_phrases, &po);
    cluster misc = {new_ptr_array(8), 0, 0, 0};
    if (!misc.members) goto done;
    for (uint32_t i = 0; i < n; i++) {
      if (items[i]->clustered) continue;
      cluster k = {new_ptr_array(8), 0, 0, 0};
      if (!k.members) continue;
      add_phrase_to_cluster(items[i], k.members, &k.size, &k.positive_gap, &k.negative_gap, 0);
      // Both limits must be passed, and n / 100 is a whole-number division. With 250 phrases it is
      // 2, so 4 members are enough; with 1000 it is 10, so 11 are needed.
      if (k.size > 3 && k.size > n / 100) {
        clusters[cluster_count++] = k;
      } else {
        // The members of a small cluster move to Misc and stay marked as clustered, so they cannot
        // turn up again in a later cluster.
        for (uint32_t m = 0; m < k.size; m++) {
          sam_gen_phrase* p = (sam_gen_phrase*)get_ptr_array(k.members, m);
          set_ptr_array(misc.members, misc.size++, p);
        }
        if (k.positive_gap > misc.positive_gap) misc.positive_gap = k.positive_gap;
        if (k.negative_gap > misc.negative_gap) misc.negative_gap = k.negative_gap;
        free_array(k.members);
      }
    }
    cluster_order co = {clusters};
    // Runs before Misc is added; otherwise Misc would be sorted by size and the test for the last
    // cluster below would name the wrong one.
    heap_sort_with_callbacks(cluster_count, compare_size, swap_clusters, &co);
    clusters[cluster_count++] = misc;  // always last, also when empty
    // One plain array serves every cluster in turn, as name_feature_cluster takes an array of
    // phrases. No cluster holds more than n phrases, so it always fits.
    sam_gen_phrase** list = (sam_gen_phrase**)alloc_mem(sizeof(sam_gen_phrase*) * (n + 1));
    for (uint32_t e = 0; list && e < cluster_count; e++) {
      cluster* k = &clusters[e];
      for (uint32_t m = 0; m < k->size; m++) list[m] = (sam_gen_phrase*)get_ptr_array(k->members, m);
      if (e + 1 == cluster_count) {
        set_d_string(name, "Misc");
      } else if (!((g->concept_set || g->rules) && name_from_matches(g, k, name))) {
        name_feature_cluster(list, k->size, g->stop_words, name);
      }
      // Taken before the row is written, because set_d_strings at this position makes the list
      // longer.
      uint32_t at = paths->count;
      set_d_strings(paths, at, name->buf);
      set_int_array(gaps, 2 * at, k->positive_gap);
      set_int_array(gaps, 2 * at + 1, k->negative_gap);
      set_int_array(phrase_counts, at, (int32_t)k->size);
      for (uint32_t m = 0; m < k->size; m++) set_d_strings_2d(phrases, at, m, list[m]->text->buf);
      made++;
    }
    free_mem(list);
  }
done:
  // Reached on success and on failure alike. Misc is in clusters by now if it was added, so its
  // member array goes with the rest.
  for (uint32_t e = 0; clusters && e < cluster_count; e++) free_array(clusters[e].members);
  for (uint32_t i = 0; items && i < n; i++) free_phrase(items[i]);
  free_mem(items);
  free_mem(clusters);
  free_mem(row);
  free_d_string(name);
  free_d_string(a.scratch);
  if (a.results) free_htagger_results(a.results, 0);
  if (a.workspace) free_htagger_workspace(a.workspace, 0);
  if (a.uresult) free_uhtagger_result(a.uresult, 0);
  if (a.ucontext) free_uhtagger_context(a.ucontext, 0);
  if (a.state && g->tokenizer->free_state) g->tokenizer->free_state(g->tokenizer, a.state, a.state->owner);
  return made;
}
