// Matching one tokenized document with a classifier.
//
// Dictionaries run over "/" + tokens + "/", so a key "/big/dog/" can only
// match whole tokens; regex automata run over the text itself and keep, per
// entry set, only matches not contained in another one of the same set.
#include <string.h>

#include "containers/pool/scratch_pool.h"
#include "automata/fsobject/fso_match.h"
#include "automata/fsobject/fsobject.h"
#include "patterns/fpat/fpat.h"
#include "rules/rule_classifier/li_classifier.h"
#include "base/array/int_array.h"
#include "base/dstring/d_string.h"
#include "base/shared/shared_bodies.h"
#include "base/stream/stream.h"

namespace {

// The caller's maps, bundled for both matchers; nothing here is owned. Token ends are inclusive
// byte offsets. token_starts is non-null only together with token_ends, which
// match_text_li_classifier sees to, so the matchers test token_starts alone.
struct doc {
  const int_array* text_token_map;
  const int_array* token_starts;
  const int_array* token_ends;
  const int_array* token_values;
};

// Entry of a caller's map, or 100000000 past its end or below 0.
uint32_t at(const int_array* a, int64_t i) {
  // The signed 64-bit index lets a negative offset reach this test instead of wrapping. An absent
  // token number fed back in as an index falls past the end of any ordinary map and so stays
  // absent.
  if (!a || i < 0 || (uint64_t)i >= a->size) return QB_ABSENT;
  return (uint32_t)a->items[i];
}

// The k-th info string of a value table, or "" (s holds it).
const char* info_of(d_string* s, uint32_t w, fpat* d) {
  // The result points into s, so the next call with the same string overwrites it.
  reset_d_string(s);
  if (d->values && get_info_fpat_values(s, w, d->values)) return s->buf;
  return "";
}

// Dictionary matches over the token string; concept (plain) or entry (annotated) matches.
void match_dictionary(li_classifier_matches* m, const char* token_string, fpat* d, const uint32_t* key_sets,
                      uint32_t key_count, uint32_t set_count, bool annotated, const int_array* token_map,
                      const doc& dc, scratch_pool* scratch, d_string* info) {
  int_array* pos = take_int_array_scratch_pool(scratch);
  int_array* val = take_int_array_scratch_pool(scratch);
  if (pos && val) {
    uint32_t n = match_fpat(pos, nullptr, val, token_string, d, FPAT_MATCH_ALL);
    for (uint32_t i = 0; i < n; i++) {
      // pos holds a start and an inclusive end per match. In "/The/big/dog/" the key "/dog/" lies
      // at 8 to 12; after the step back the end is 11, and both 8 and 11 map to token 2.
      int64_t start = get_int_array(pos, 2 * i), end = get_int_array(pos, 2 * i + 1);
      uint32_t value = (uint32_t)get_int_array(val, i);
      // A key ends on the '/' after its last token: step back onto that
      // token's last byte, which token_map names unambiguously (a '/' maps to
      // the token after it).
      if (end <= 0 || value == 0) continue;
      end -= 1;
      if (end < start) continue;
      uint32_t first = at(token_map, start), last = at(token_map, end);
      if (first == QB_ABSENT || last == QB_ABSENT) continue;
      uint32_t s = (uint32_t)start, e = (uint32_t)end;
      // Without token_starts the offsets stay those of the token string. With them, token 2 of
      // "The big dog" gives the text bytes 8 to 10.
      if (dc.token_starts) {
        s = at(dc.token_starts, first);
        e = at(dc.token_ends, last);
      }
      // Values are 1-based. With a key table, value - 1 is a key number that leads to the set and
      // its info; without one it is the set id itself and the info stays empty.
      uint32_t w = value - 1, set = w;
      const char* text = "";
      if (d->values && key_sets) {
        if (w >= key_count) continue;
        set = key_sets[w];
        text = info_of(info, w, d);
      }
      if (set >= set_count) continue;
      uint32_t tv = dc.token_values ? at(dc.token_values, first) : QB_ABSENT;
      if (annotated)
        add_entry_match_li_classifier_matches(m, set, first, last, s, e, tv, 0, text);
      else
        add_concept_match_li_classifier_matches(m, set, first, last, s, e, tv, text);
    }
  }
  if (pos) recycle_int_array_scratch_pool(scratch, pos);
  if (val) recycle_int_array_scratch_pool(scratch, val);
}

// Regex matches of one automaton over text, filtered per entry set, reported as entry matches.
void match_regex(li_classifier_matches* m, const char* text, fsobject* fso, const li_classifier* c, const doc& dc,
                 scratch_pool* scratch) {
  int_array* pos = take_int_array_scratch_pool(scratch);
  int_array* val = take_int_array_scratch_pool(scratch);
  int_array* keep = take_int_array_scratch_pool(scratch);
  int_array* current = take_int_array_scratch_pool(scratch);
  uint32_t sets = c->entry_set_count;
  // The loop below writes items directly, so room for one slot per set has to be reserved first.
  if (pos && val && keep && current && reserve_int_array(current, sets + 1)) {
    uint32_t n = find_matches_with_values_fso(pos, val, text, fso, 0);
    for (uint32_t s = 0; s < sets; s++) current->items[s] = -1;
    // keep[i]: 1 reported, 0 dropped; current[set]: the set's current match.
    for (uint32_t i = 0; i < n; i++) {
      // Starting at 0 means a value that names no entry set is already marked as dropped when the
      // loop moves on.
      set_int_array(keep, i, 0);
      uint32_t v = (uint32_t)get_int_array(val, i);
      if (v == 0 || v - 1 >= sets) continue;
      uint32_t set = v - 1;
      int32_t cur = current->items[set];
      set_int_array(keep, i, 1);
      if (cur < 0) {
        current->items[set] = (int32_t)i;
        continue;
      }
      int64_t s = get_int_array(pos, 2 * i), e = get_int_array(pos, 2 * i + 1);
      int64_t cs = get_int_array(pos, 2 * cur), ce = get_int_array(pos, 2 * cur + 1);
      // A match is weighed against its set's current one. After "ab" at 0-1, "bc" at 1-2 ends
      // later but also starts later, so both stay; a match at 0-2 would drop "ab" instead.
      if (e > ce) {
        if (s <= cs) set_int_array(keep, (uint32_t)cur, 0);
        current->items[set] = (int32_t)i;
      } else if (e == ce) {
        // With equal ends the longer match wins: "dog" at 8-10 is dropped while "big dog" at 4-10
        // is current.
        if (s > cs) {
          set_int_array(keep, i, 0);
        } else if (s < cs) {
          set_int_array(keep, (uint32_t)cur, 0);
          current->items[set] = (int32_t)i;
        }
      } else if (s >= cs) {
        set_int_array(keep, i, 0);
      } else {
        current->items[set] = (int32_t)i;
      }
    }
    // Reporting waits for a second pass because a later match can still clear keep for an earlier
    // one.
    for (uint32_t i = 0; i < n; i++) {
      if (!get_int_array(keep, i)) continue;
      uint32_t set = (uint32_t)get_int_array(val, i) - 1;
      int64_t s = get_int_array(pos, 2 * i), e = get_int_array(pos, 2 * i + 1);
      uint32_t first = at(dc.text_token_map, s), last = at(dc.text_token_map, e);
      // A match must begin where a token begins and end where one ends: "ab" at 0-1 in the token
      // "abc" fails, since that token ends at 2. Without token_starts, parts of tokens are
      // reported too.
      if (dc.token_starts &&
          (first == QB_ABSENT || last == QB_ABSENT || at(dc.token_starts, first) != (uint32_t)s ||
           at(dc.token_ends, last) != (uint32_t)e))
        continue;
      uint32_t tv = dc.token_values ? at(dc.token_values, first) : QB_ABSENT;
      const char* info = "";
      // The infos of a set's members lie one after another, each ended by a zero byte, so this
      // string is the first member's info.
      if (c->regex_infos && set < c->regex_info_count) info = c->regex_infos + c->regex_info_starts[set];
      add_entry_match_li_classifier_matches(m, set, first, last, (uint32_t)s, (uint32_t)e, tv, 1, info);
    }
  }
  int_array* taken[] = {pos, val, keep, current};
  for (int_array* a : taken)
    if (a) recycle_int_array_scratch_pool(scratch, a);
}

// "/" + tokens + "/" into s.
const char* bounded(d_string* s, const char* tokens) {
  reset_d_string(s);
  append_d_string(s, "/");
  // Null tokens give "//".
  append_d_string(s, tokens ? tokens : "");
  append_d_string(s, "/");
  return s->buf;
}

}  // namespace

// Runs up to six automata into one match record. The result is 1 on every path, also for a null
// classifier or when a temporary string cannot be had; the record is then left empty.
int32_t match_text_li_classifier(li_classifier_matches* matches, const char* text, const char* folded_text,
                                 const char* tokens, const int_array* text_token_map, const int_array* token_map,
                                 const char* folded_tokens, const int_array* folded_token_map,
                                 const int_array* token_starts, const int_array* token_ends,
                                 const int_array* token_values, li_classifier* c, scratch_pool* scratch) {
  clear_li_classifier_matches(matches);
  if (!c) return 1;
  doc dc{text_token_map, token_starts, token_ends, token_values};
  if (!token_ends) dc.token_starts = nullptr;
  d_string* line = get_tmp_d_string(scratch);
  d_string* info = get_tmp_d_string(scratch);
  if (!line || !info) {
    if (line) release_tmp_d_string(scratch, line);
    if (info) release_tmp_d_string(scratch, info);
    return 1;
  }
  if (c->plain_dictionary || c->annotated_dictionary) {
    const char* s = bounded(line, tokens);
    if (c->plain_dictionary)
      match_dictionary(matches, s, c->plain_dictionary, c->plain_key_sets, c->plain_key_count,
                       c->concept_set_count, false, token_map, dc, scratch, info);
    if (c->annotated_dictionary)
      match_dictionary(matches, s, c->annotated_dictionary, c->annotated_key_sets, c->annotated_key_count,
                       c->entry_set_count, true, token_map, dc, scratch, info);
  }
  if (c->regex_automaton && text) match_regex(matches, text, c->regex_automaton, c, dc, scratch);
  // Matches in the folded text are checked against the maps of text, so folding must leave each
  // byte at its place.
  if (c->folded_regex_automaton && folded_text) match_regex(matches, folded_text, c->folded_regex_automaton, c, dc, scratch);
  if (c->folded_plain_dictionary || c->folded_annotated_dictionary) {
    // Rebuilding line overwrites the unfolded token string, so this has to come after the unfolded
    // dictionaries have run. The folded string has its own map, but its token numbers index the
    // same token_starts.
    const char* s = bounded(line, folded_tokens);
    if (c->folded_plain_dictionary)
      match_dictionary(matches, s, c->folded_plain_dictionary, c->folded_plain_key_sets,
                       c->folded_plain_key_count, c->concept_set_count, false, folded_token_map, dc, scratch, info);
    if (c->folded_annotated_dictionary)
      match_dictionary(matches, s, c->folded_annotated_dictionary, c->folded_annotated_key_sets,
                       c->folded_annotated_key_count, c->entry_set_count, true, folded_token_map, dc, scratch,
                       info);
  }
  release_tmp_d_string(scratch, info);
  release_tmp_d_string(scratch, line);
  return 1;
}
