/*
 * Turns the matches and relations found in a text into an ordered list of results and then scores
 * them. select_concepts_result gathers candidates of active concepts, sorts them and writes the
 * winners' entry numbers to r->order. The two compute functions must run after it, because they
 * walk that order. They group results by a text key, one scoring by count and the other by word
 * positions, and store score and relevance by entry number. Scratch arrays and tables come from
 * the workspace pools and are handed back before returning.
 */
#include "extract/concepts/concepts_select.h"

#include <string.h>

#include "containers/hash/hash_string.h"
#include "containers/sort/sorted_list.h"
#include "base/array/array_pool.h"
#include "base/array/float_array.h"
#include "base/array/int_array.h"
#include "base/dstring/d_string.h"
#include "base/pool/pool.h"
#include "extract/concepts/concepts.h"
#include "extract/concepts/concepts_result.h"
#include "categorize/rule_match/mcat_eval.h"
#include "extract/extraction_data/qx_results.h"

namespace {

// The value a hash lookup gives for a missing key. It also serves as the base for the
// shortest-first sort key.
constexpr uint32_t ABSENT = 100000000;

// The leaf name of an entry's concept (a match's first concept) into out; false when none.
bool entry_name(d_string* out, uint32_t entry, concepts* set, concepts_result* r) {
  reset_d_string(out);
  // Matches take the numbers below nb_matches and relations follow: with 2 matches, entry 3 is
  // relation 1. So r->nb_matches must be current before this is called.
  if (entry < r->nb_matches) {
    return get_match_types_concepts_result(out, entry, set, r, 0) > 0;
  }
  uint32_t k = entry - r->nb_matches;
  uint32_t id = (uint32_t)get_int_array(r->relation_concepts, k);
  if (!set || !set->leaf_offsets || !set->concept_names || id >= set->leaf_offsets->size) return false;
  uint32_t off = (uint32_t)set->leaf_offsets->items[id];
  if (off >= set->concept_names->len) return false;
  set_d_string(out, set->concept_names->buf + off);
  return true;
}

uint32_t priority_of(const char* name, concepts_context* c) {
  uint32_t p = c->concept_priorities ? find_hash_string(name, c->concept_priorities) : ABSENT;
  return p == ABSENT ? c->default_priority : p;
}

bool keeps_overlapped(const char* name, concepts_context* c) {
  if (!c->keep_overlapped) return false;
  const char* wanted = c->keep_overlapped_concept ? c->keep_overlapped_concept->buf : "";
  return strcmp(wanted, "all") == 0 || strcmp(wanted, name) == 0;
}

int32_t compare_u32(const void* a, const void* b) {
  uint32_t x = *(const uint32_t*)a, y = *(const uint32_t*)b;
  return x < y ? -1 : x > y ? 1 : 0;
}

// Whether the result's concept name passes the thresholds for score.
bool relevant(float score, const char* name, concepts_context* c, bool at_least) {
  if (!c->has_thresholds) return true;
  float t = get_threshold_concepts_context(c, name);
  // The two scorings treat a tie differently. With threshold 2 and score 2, a result is relevant
  // by frequency (at_least) but not by position.
  return at_least ? score >= t : t < score;
}

}  // namespace

// Larger keys sort first. For lengths 4 and 10, type 1 gives 4 and 10, so the longer wins; type 2
// gives 99999996 and 99999990, so the shorter wins. Other types give 0 and leave the choice to the
// later tie-breaks.
uint32_t key_concepts_candidate(uint32_t match_type, uint32_t length) {
  if (match_type == 1) return length;
  if (match_type == 2) return ABSENT - length;
  return 0;
}

// Candidates with no byte in common sort by position, whatever their keys. Ends are inclusive, so
// 0-3 and 4-6 are apart, while 0-4 and 4-6 share byte 4 and go on to the key. Ties then fall to
// the earlier start, the later end, the larger kind and the larger priority; the entry number
// settles the rest.
int32_t compare_concepts_candidates(const void* pa, const void* pb) {
  const concepts_candidate* a = (const concepts_candidate*)pa;
  const concepts_candidate* b = (const concepts_candidate*)pb;
  if (a->start < b->start && a->end < b->start) return -1;
  if (b->start < a->start && b->end < a->start) return 1;
  if (a->key != b->key) return a->key > b->key ? -1 : 1;
  if (a->start != b->start) return a->start < b->start ? -1 : 1;
  if (a->end != b->end) return a->end > b->end ? -1 : 1;
  if (a->kind != b->kind) return a->kind > b->kind ? -1 : 1;
  if (a->priority != b->priority) return a->priority > b->priority ? -1 : 1;
  return a->entry < b->entry ? -1 : 1;
}

void select_concepts_result(concepts_result* r, concepts* set, concepts_context* c, concepts_workspace* ws) {
  if (!r || !c || !ws) return;
  // The counts are cleared first, so a later early return leaves an empty list and not the
  // previous text's results.
  r->nb_results = 0;
  r->nb_overlapped = 0;
  uint32_t nb_matches = r->qx ? get_count_qx_results(r->qx) : 0;
  if (nb_matches == 0 && r->nb_relations == 0) {
    r->nb_matches = 0;
    return;
  }
  int_array* cands = take_int_array_pool(ws->int_array_scratch);
  d_string* name = new_d_string(64);
  if (!cands || !name) {
    if (cands) recycle_item_pool(ws->int_array_scratch, cands);
    if (name) free_d_string(name);
    return;
  }
  uint32_t n = 0;
  // Reads the priority through name, so entry_name must have filled it for this same entry just
  // before.
  auto add = [&](uint32_t start, uint32_t end, uint32_t entry, uint32_t kind, uint32_t length) {
    concepts_candidate k{start, end, priority_of(name->buf, c), entry, kind,
                         key_concepts_candidate(c->match_type, length)};
    // A candidate is stored as six 32-bit values in the pooled int array. A field added to the
    // struct must change both sixes.
    set_range_int_array(cands, n * 6, 6, (const int32_t*)&k);
    n++;
  };
  // Set before the loops, because entry_name uses it to tell matches from relations.
  r->nb_matches = nb_matches;
  for (uint32_t e = 0; e < nb_matches; e++) {
    if (!entry_name(name, e, set, r) || !is_active_concepts_context(c, name->buf)) continue;
    uint32_t s = get_start_qx_results(e, r->qx), t = get_end_qx_results(e, r->qx);
    add(s, t, e, 1, t - s + 1);
  }
  for (uint32_t k = 0; k < r->nb_relations; k++) {
    uint32_t entry = nb_matches + k;
    if (!entry_name(name, entry, set, r) || !is_active_concepts_context(c, name->buf)) continue;
    uint32_t s = (uint32_t)get_int_array(r->relation_byte_spans, 2 * k);
    uint32_t t = (uint32_t)get_int_array(r->relation_byte_spans, 2 * k + 1);
    // The argument count serves as kind, while a match has kind 1. On an equal span and key, a
    // relation with two arguments therefore sorts ahead of a match.
    add(s, t, entry, (uint32_t)get_int_array(r->relation_nb_args, k), (uint32_t)get_int_array(r->relation_lengths, k));
  }
  concepts_candidate* items = (concepts_candidate*)cands->items;
  if (n > 1) add_items_sorted_list(items, n, sizeof(concepts_candidate), compare_concepts_candidates, ws->sort_scratch);
  uint32_t kept = 0, overlapped = 0;
  if (c->match_type == 0) {
    // Type 0 keeps overlapping candidates too. A type other than 0, 1 or 2 keeps none.
    for (uint32_t i = 0; i < n; i++) set_int_array(r->order, kept++, (int32_t)items[i].entry);
  } else if ((c->match_type == 1 || c->match_type == 2) && n > 0) {
    // Candidates are compared with the last kept span only. After 0-3 is kept, 5-14 has both ends
    // outside it, so it is kept and becomes the new reference; 2-14 starts inside 0-3 and is
    // passed over.
    uint32_t ref_start = items[0].start, ref_end = items[0].end;
    set_int_array(r->order, kept++, (int32_t)items[0].entry);
    for (uint32_t i = 1; i < n; i++) {
      const concepts_candidate& k = items[i];
      bool start_out = k.start < ref_start || k.start > ref_end;
      bool end_out = k.end < ref_start || k.end > ref_end;
      if (start_out && end_out) {
        set_int_array(r->order, kept++, (int32_t)k.entry);
        ref_start = k.start;
        ref_end = k.end;
      } else if (c->keep_overlapped && entry_name(name, k.entry, set, r) && keeps_overlapped(name->buf, c)) {
        set_int_array(r->overlapped_entries, overlapped, (int32_t)k.entry);
        // The winner is stored as a result number, kept - 1, whereas the line above stores an
        // entry number.
        set_int_array(r->overlapped_winners, overlapped, (int32_t)(kept - 1));
        overlapped++;
      }
    }
  }
  r->by_relevancy = 0;
  r->nb_results = kept;
  r->nb_overlapped = overlapped;
  recycle_item_pool(ws->int_array_scratch, cands);
  free_d_string(name);
}

void compute_frequency_relevancy_concepts_result(concepts_result* r, concepts* set, concepts_context* c,
                                                 concepts_workspace* ws) {
  if (!r || !c || !r->frequencies) return;
  clear_hash_string(r->frequencies);
  d_string* key = new_d_string(64);
  d_string* name = new_d_string(64);
  if (!key || !name) {
    if (key) free_d_string(key);
    if (name) free_d_string(name);
    return;
  }
  // The key is the info, or the string when there is no info, followed by the concept name: "John"
  // of concept "A" gives "JohnA". For tagger results it is the string alone.
  auto form_key = [&](uint32_t i) {
    reset_d_string(key);
    if (r->tagger_results) {
      get_string_concepts_result(key, i, r);
      return;
    }
    get_info_concepts_result(key, i, r);
    if (key->len == 0) get_string_concepts_result(key, i, r);
    get_type_concepts_result(name, i, set, r);
    append_fast_d_string(key, name->buf);
  };
  // Counting needs its own pass, as a score is the final count: a key seen three times scores 3 at
  // each place.
  for (uint32_t i = 0; i < r->nb_results; i++) {
    form_key(i);
    uint32_t seen = find_hash_string(key->buf, r->frequencies);
    set_hash_string(r->frequencies, key->buf, seen == ABSENT ? 1 : seen + 1);
  }
  if (c->relevancy_method == 1) {
    for (uint32_t i = 0; i < r->nb_results; i++) {
      form_key(i);
      float score = (float)find_hash_string(key->buf, r->frequencies);
      uint32_t entry = (uint32_t)get_int_array(r->order, i);
      set_float_array(r->scores, entry, score);
      // Needed again here, because form_key returns before filling name for tagger results.
      get_type_concepts_result(name, i, set, r);
      set_int_array(r->relevant, entry, relevant(score, name->buf, c, true) ? 1 : 0);
    }
  }
  free_d_string(key);
  free_d_string(name);
}

// Scores one group from the word positions of its occurrences. It sorts pos in place, so pass an
// array whose order no longer matters.
float position_score_concepts(uint32_t* pos, uint32_t n, uint32_t words, concepts_workspace* ws) {
  if (n == 0) return 0;
  uint32_t zone = words / 3;
  uint32_t z[3] = {0, 0, 0};
  for (uint32_t j = 0; j < n; j++) {
    if (pos[j] <= 10) continue;
    for (uint32_t b = 0; b < 3; b++)
      if (pos[j] < zone * (b + 1)) {
        z[b]++;
        break;
      }
  }
  if (n > 1) add_items_sorted_list(pos, n, sizeof(uint32_t), compare_u32, ws ? ws->sort_scratch : nullptr);
  uint32_t first = pos[0];
  // Looks for the narrowest window holding four fifths of the positions. For 1, 150, 152, 155,
  // 158, h is 4 and the window 150 to 158 has spread 8. In 300 words this starts past the first
  // third (100) and covers under a tenth, so the score is halved. A single position gives h = 0,
  // hence the reset to n.
  uint32_t h = (4 * n) / 5;
  if (h == 0) h = n;
  uint32_t spread = pos[h - 1] - pos[0], window_start = pos[0];
  for (uint32_t j = 1; j + h <= n; j++)
    if (pos[j + h - 1] - pos[j] < spread) {
      spread = pos[j + h - 1] - pos[j];
      window_start = pos[j];
    }
  // An empty text (no words) cannot be concentrated anywhere: factor 1.
  float factor = words > 0 && window_start > zone && (float)spread / (float)words < 0.1f ? 0.5f : 1.0f;
  float k1 = 1, k2 = 0, k3 = 0, k4 = 0, m = 1;
  // Shorter texts are judged by overall spread alone, since m = 1 cancels the last term. From 200
  // words on, earlier thirds weigh more and the fullest third adds 40 percent.
  if (words >= 200) k1 = 0.5f, k2 = 0.25f, k3 = 0.15f, k4 = 0.1f, m = 0.6f;
  uint32_t zmax = max_of_three(z[0], z[1], z[2]);
  float score = factor *
                ((k1 * relevancy_spread_factor(z[0] + z[1] + z[2], words) + k2 * relevancy_part_factor(z[0], zone) +
                  k3 * relevancy_part_factor(z[1], zone) + k4 * relevancy_part_factor(z[2], zone)) *
                     m +
                 (1 - m) * relevancy_part_factor(zmax, zone)) *
                10;
  // An early first occurrence earns a bonus that shrinks as the score grows: 6 becomes 7, 9
  // becomes 9.2, and 10 stays.
  if (first < 12) {
    if (score >= 10) {
    } else if (score >= 9.5f) {
      score += 0.1f;
    } else if (score >= 9) {
      score += 0.2f;
    } else if (score >= 7) {
      score += 0.5f;
    } else {
      score += 1;
    }
  }
  return score;
}

void compute_position_relevancy_concepts_result(concepts_result* r, concepts* set, concepts_context* c,
                                                concepts_workspace* ws) {
  if (!r || !c || !ws || r->nb_results == 0) return;
  hash_string* groups = take_hash_string_pool(ws->hash_scratch);
  int_array* group_of = take_int_array_pool(ws->int_array_scratch);
  int_array* position = take_int_array_pool(ws->int_array_scratch);
  int_array* picked = take_int_array_pool(ws->int_array_scratch);
  d_string* key = new_d_string(64);
  bool ok = groups && group_of && position && picked && key;
  uint32_t nb_groups = 0;
  if (ok) {
    clear_hash_string(groups);
    for (uint32_t i = 0; i < r->nb_results; i++) {
      reset_d_string(key);
      get_info_concepts_result(key, i, r);
      if (key->len == 0) get_string_concepts_result(key, i, r);
      uint32_t g = find_hash_string(key->buf, groups);
      // The first result with a key opens a group under the next free number. The concept name is
      // not part of this key, unlike in the frequency count.
      if (g == ABSENT) set_hash_string(groups, key->buf, g = nb_groups++);
      uint32_t first = 0, last = 0;
      get_word_position_concepts_result(&first, &last, i, r);
      set_int_array(group_of, i, (int32_t)g);
      set_int_array(position, i, (int32_t)first);
    }
    uint32_t words = r->tagger_results ? 0 : (r->qx ? r->qx->nb_tokens : 0);
    for (uint32_t g = 0; g < nb_groups; g++) {
      uint32_t n = 0;
      for (uint32_t i = 0; i < r->nb_results; i++)
        if ((uint32_t)get_int_array(group_of, i) == g) set_int_array(picked, n++, get_int_array(position, i));
      // Sorting affects picked alone, so position and group_of stay lined up with the result
      // numbers for the next group.
      float s = position_score_concepts((uint32_t*)picked->items, n, words, ws);
      for (uint32_t i = 0; i < r->nb_results; i++)
        if ((uint32_t)get_int_array(group_of, i) == g) {
          uint32_t entry = (uint32_t)get_int_array(r->order, i);
          set_float_array(r->scores, entry, s);
          reset_d_string(key);
          get_type_concepts_result(key, i, set, r);
          set_int_array(r->relevant, entry, relevant(s, key->buf, c, false) ? 1 : 0);
        }
    }
  }
  // Each item is checked by itself, since some may have been obtained even when another was not.
  if (groups) recycle_item_pool(ws->hash_scratch, groups);
  if (group_of) recycle_item_pool(ws->int_array_scratch, group_of);
  if (position) recycle_item_pool(ws->int_array_scratch, position);
  if (picked) recycle_item_pool(ws->int_array_scratch, picked);
  if (key) free_d_string(key);
}
