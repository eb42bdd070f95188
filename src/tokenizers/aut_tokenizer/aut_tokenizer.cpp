// The automaton tokenizer: records, states, the scans and the two pipelines,
// and the tokenizer object's slots.
#include "tokenizers/aut_tokenizer/aut_tokenizer.h"

#include <string.h>

#include "containers/alphabet/alph_o.h"
#include "automata/at_dir_13/at_dir_13.h"
#include "automata/fsobject/fso_apply_trans.h"
#include "automata/fsobject/fsobject.h"
#include "tokenizers/aut_tokenizer/aut_tokenizer_internal.h"
#include "memory/mem/mem.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "base/static_tables/static_d_strings.h"
#include "base/stream/stream.h"
#include "tokenizers/tokenizer_o/tkzo_state.h"
#include "tokenizers/tokenizer_o/tokenizer_ops.h"
#include "unicode/unicode_db/case_mapping.h"
#include "unicode/utf8/utf8.h"

namespace {

// Doubles as "no state", "no position" and "no bound", so a walk can test one value for every kind
// of absence.
constexpr uint32_t NONE = QB_ABSENT;
// Labels of the direct-index form that open and close a capture.
constexpr uint32_t CAPTURE_OPEN = 17;
constexpr uint32_t CAPTURE_CLOSE = 18;
// Items a trail scan pushes from one start at most: label loops would never end.
constexpr uint32_t TRAIL_PUSH_LIMIT = 1000000;
constexpr uint8_t KEY_JOINER = '/';

// ---- walking one automaton: direct table reads for the direct-index form,
// the object's slots (one transition cursor) for any other.

struct walker {
  // Borrowed: closing a walker frees the cursor and leaves the automaton alone.
  fsobject* fso;
  // Set only for the direct-index form; it selects the table path in step and value_of, and the
  // cursor then stays null.
  const at_dir_13* direct;
  fso_iter* it;
};

// Each opened walker needs a close_walker on every way out, since the cursor belongs to the
// walker. A walker left without tables or cursor answers NONE to every step.
walker open_walker(fsobject* fso) {
  walker w{fso, nullptr, nullptr};
  if (fso->fso_type_code == FSO_AT_DIR_13 && fso->inner)
    w.direct = (const at_dir_13*)fso->inner;
  else
    w.it = fso->getTransX(fso);
  return w;
}

void close_walker(walker* w) {
  if (w->it) w->fso->freeTransX(w->fso, w->it);
  w->it = nullptr;
}

// The arrival from q on label, or NONE.
inline uint32_t step(walker* w, uint32_t q, uint32_t label) {
  // The span test keeps a label outside the table from being used as an index; trail_label comes
  // from stored data, so it need not be a byte value.
  if (w->direct) return label < AT_DIR_13_SPAN ? step_at_dir_13(w->direct, q, label) : NONE;
  if (!w->it || !w->fso->firstTransLetX(w->fso, w->it, q, label, 0)) return NONE;
  return w->fso->arrStateX(w->fso, w->it);
}

// The value of q, 0 when not terminal.
inline uint32_t value_of(walker* w, uint32_t q) {
  if (w->direct) {
    uint32_t v = terminal_value_at_dir_13(w->direct, q);
    // Absent and 0 merge into 0 here, which is why the known-token and split maps hold the entry
    // index plus 1: entry 0 has to be told apart from no entry.
    return v == NONE ? 0 : v;
  }
  return w->fso->stateType ? w->fso->stateType(w->fso, q) : 0;
}

// The value the whole of text reaches from the initial state, 0 when none.
uint32_t value_of_text(fsobject* fso, const char* text) {
  walker w = open_walker(fso);
  uint32_t q = 0;
  // The walk stops at the first missing arrival. An empty text takes no step and yields the value
  // of the initial state.
  for (const uint8_t* p = (const uint8_t*)text; *p && q != NONE; p++) q = step(&w, q, *p);
  uint32_t v = q == NONE ? 0 : value_of(&w, q);
  close_walker(&w);
  return v;
}

inline aut_search_work* work_of(tkzo_state* s) { return (aut_search_work*)s->kind_work; }

// Resets the fields a base scan from p sets.
void reset_scan(tkzo_state* s, uint32_t p) {
  // A scan from position 0 starts a new text at word 0; a scan from anywhere else numbers its
  // token one past the previous word.
  s->first_word = s->last_word = p == 0 ? 0 : s->first_word + 1;
  s->ignored = 0;
  s->token_type = TOKEN_TYPE_DEFAULT;
  // This value stays on a token when there is no usable case mapping, since case_class_of then
  // hands it back for types up to 3 other than NUM.
  s->case_class = 7;
  s->sentence_end = 0;
}

// Both ends are inclusive, hence the + 1 in the copied length: start 4 and end 6 copy 3 bytes.
tkzo_state* set_token(tkzo_state* s, const char* text, uint32_t start, uint32_t end, uint32_t type) {
  s->start = start;
  s->end = end;
  s->token_type = type;
  set_bytes_d_string(s->text, text + start, end - start + 1);
  return s;
}

// The first position from p whose byte leaves the initial state, or NONE at
// the NUL or the bound.
uint32_t skip_to_start(walker* w, const char* text, uint32_t p, uint32_t bound) {
  for (; p < bound && text[p]; p++)
    if (step(w, 0, (uint8_t)text[p]) != NONE) return p;
  return NONE;
}

// Longest match; a PUNCT match never grows into a longer PUNCT match.
tkzo_state* plain_scan(tkzo_state* s, aut_tokenizer* a, const char* text, uint32_t p0, uint32_t bound) {
  reset_scan(s, p0);
  walker w = open_walker(a->token_fso);
  tkzo_state* found = nullptr;
  for (uint32_t from = p0;;) {
    uint32_t start = skip_to_start(&w, text, from, bound);
    if (start == NONE) break;
    uint32_t q = step(&w, 0, (uint8_t)text[start]);
    uint32_t best_end = NONE, best_type = 0;
    if (uint32_t v = value_of(&w, q)) best_end = start, best_type = v;
    for (uint32_t j = start + 1; text[j] && j != bound; j++) {
      q = step(&w, q, (uint8_t)text[j]);
      if (q == NONE) break;
      uint32_t v = value_of(&w, q);
      if (!v) continue;
      // With "." and ".." both PUNCT, the text ".." gives two tokens of one byte. If ".5" is NUM
      // instead, the match still grows from "." to ".5", because only PUNCT after PUNCT stops
      // here.
      if (v == TOKEN_TYPE_PUNCT && best_end != NONE && best_type == TOKEN_TYPE_PUNCT) break;
      best_end = j;
      best_type = v;
    }
    if (best_end != NONE) {
      found = set_token(s, text, start, best_end, best_type);
      break;
    }
    // The automaton moved from this start but reached no value, so the search resumes one byte
    // later and the byte at start is skipped.
    from = start + 1;
  }
  close_walker(&w);
  return found;
}

// ---- the trail scan: a depth-first search over (position, state, trail end)

struct trail_best {
  // end is the last byte matched including any trailing context; trail is the last byte of the
  // token proper, or NONE when the path opened no context.
  uint32_t end, trail, type;
};

// An item is three ints (position, state, trail end), and item_count counts ints, not items. False
// means the push limit was reached or memory ran out.
inline bool push_item(aut_search_work* sw, uint32_t p, uint32_t q, uint32_t t, uint32_t* pushes) {
  if (++*pushes > TRAIL_PUSH_LIMIT) return false;
  uint32_t n = sw->item_count;
  if (sw->items->size < n + 3 && !reserve_doubling_int_array(sw->items, n + 3)) return false;
  sw->items->items[n] = (int32_t)p;
  sw->items->items[n + 1] = (int32_t)q;
  sw->items->items[n + 2] = (int32_t)t;
  sw->item_count = n + 3;
  return true;
}

// Stores text bytes b .. p - 1 as the next extra field.
void store_capture(tkzo_state* s, const char* text, uint32_t b, uint32_t p) {
  // normalized_text only serves as a temporary copy here. The count grows only when the field is
  // stored, so a failed store leaves its index for the next capture.
  set_bytes_d_string(s->normalized_text, text + b, p - b);
  if (set_d_strings(s->extras, s->extra_count, s->normalized_text->buf)) s->extra_count++;
}

// For each start it explores every path with an explicit stack, remembers the best end and sets
// the token once the stack is empty. Unlike plain_scan it can follow several labels from one
// state: a text byte, the trail label and the capture labels.
tkzo_state* trail_scan(tkzo_state* s, aut_tokenizer* a, const char* text, uint32_t p0, uint32_t bound) {
  reset_scan(s, p0);
  aut_search_work* sw = work_of(s);
  walker w = open_walker(a->token_fso);
  tkzo_state* found = nullptr;
  uint32_t start = skip_to_start(&w, text, p0, bound);
  for (; start != NONE && start < bound && text[start]; start++) {
    // Items, captures and extra fields from a failed start must not reach the next one.
    sw->item_count = 0;
    sw->capture_count = 0;
    s->extra_count = 0;
    uint32_t pushes = 0;
    trail_best best{NONE, NONE, 0};
    bool going = push_item(sw, start, 0, NONE, &pushes);
    // When a push fails, the search of this start ends, but a match already in best is still used.
    while (going && sw->item_count) {
      sw->item_count -= 3;
      const int32_t* item = sw->items->items + sw->item_count;
      // The three values are copied out before any push, because the next push writes over the
      // slot just popped.
      uint32_t p = (uint32_t)item[0], q = (uint32_t)item[1], t = (uint32_t)item[2];
      if (p > start) {
        // p is the next unread position, so the match ends at p - 1. The test p > start above
        // rules out a match that has consumed no byte.
        if (uint32_t v = value_of(&w, q)) {
          if (best.end == NONE || best.end <= p - 1 || (best.end == p && best.trail != NONE && t == NONE))
            best = trail_best{p - 1, t, v};
        }
      }
      uint32_t target;
      if (w.direct && (target = step(&w, q, CAPTURE_OPEN)) != NONE) {
        going = push_item(sw, p, target, t, &pushes);
        if (sw->captures->size <= sw->capture_count &&
            !reserve_doubling_int_array(sw->captures, sw->capture_count + 1))
          going = false;
        if (going) sw->captures->items[sw->capture_count++] = (int32_t)p;
      }
      if (going && p > start) {
        // Opens the context at most once per path, since t is NONE only before it. As p > start
        // holds here, p - 1 is a byte of the token and the token cannot be empty.
        if (t == NONE && (target = step(&w, q, a->trail_label)) != NONE) going = push_item(sw, p, target, p - 1, &pushes);
        if (going && w.direct && (target = step(&w, q, CAPTURE_CLOSE)) != NONE) {
          going = push_item(sw, p, target, t, &pushes);
          if (sw->capture_count) {
            uint32_t b = (uint32_t)sw->captures->items[--sw->capture_count];
            if (b < p) store_capture(s, text, b, p);
          }
        }
      }
      // Pushed last and therefore popped first: the search follows the text bytes before it tries
      // the capture and trail branches of the same item.
      if (going && text[p] && p < bound && (target = step(&w, q, (uint8_t)text[p])) != NONE)
        going = push_item(sw, p + 1, target, t, &pushes);
    }
    if (best.end != NONE) {
      // The token stops where its context began. If "10" matches only before " km", then start is
      // 0, trail is 1 and end is 4; the token is "10" and the next scan reads from position 2.
      found = set_token(s, text, start, best.trail != NONE ? best.trail : best.end, best.type);
      break;
    }
  }
  close_walker(&w);
  return found;
}

tkzo_state* single_token(tkzo_state* s, aut_tokenizer* a, const char* text, uint32_t p, uint32_t bound) {
  return a->trail_mode ? trail_scan(s, a, text, p, bound) : plain_scan(s, a, text, p, bound);
}

// ---- the known-token walk

void set_tags(tkzo_state* s, aut_tokenizer* a, uint32_t entry) {
  // Two tags "a" and "bc" become the bytes a, NUL, b, c, NUL, NUL, so a reader can step from tag
  // to tag and stop at the empty one.
  d_string* out = s->second_text;
  reset_d_string(out);
  s->tag_list_count = 0;
  for (uint32_t i = a->known_tag_starts[entry]; i < a->known_tag_item_count; i++) {
    uint32_t id = a->known_tag_items[i];
    const char* tag = id < a->tag_count ? get_static_d_strings(id, a->tag_strings) : nullptr;
    // Any id without a text ends the list, which is how the closing 100000000 stops it when
    // tag_count is smaller.
    if (!tag) break;
    append_bytes_d_string(out, tag, strlen(tag) + 1);
    s->tag_list_count++;
  }
  append_char_d_string(out, 0);
}

// Scans tokens ahead while their joined texts remain a path in the map, and keeps the longest
// entry. For the key "New/York" and the text "New York", the map walks "New", the joiner, then
// "York", while buffer collects "New York" with its real gap.
tkzo_state* known_walk(tkzo_state* s, aut_tokenizer* a, const char* text, uint32_t p0, uint32_t bound) {
  aut_search_work* sw = work_of(s);
  d_string* buffer = sw->known_buffer;
  reset_d_string(buffer);
  reset_d_string(sw->scratch);
  walker map = open_walker(a->known_fso);
  uint32_t m = 0, g = 0, previous_end = 0;
  uint32_t best_entry = NONE, best_end = 0, best_length = 0;
  bool first = true;
  for (uint32_t p = p0;;) {
    if (!single_token(s, a, text, p, bound)) {
      // No first token means the text is used up; no later token merely ends the run, and the best
      // entry so far decides.
      if (first) {
        close_walker(&map);
        return nullptr;
      }
      break;
    }
    // Blank-like (type 1) tokens never enter keys: the compiler builds keys
    // from returned tokens. A run passes over them as over skipped bytes.
    if (s->token_type == TOKEN_TYPE_DEFAULT) {
      // A leading type-1 token goes back unmerged; the pipelines see its type and move on.
      if (first) {
        close_walker(&map);
        return s;
      }
      // previous_end is left as it is, so the bytes of this passed-over token are copied with the
      // next gap.
      p = s->end + 1;
      continue;
    }
    if (first) {
      g = s->start;
      // The scans ahead overwrite s, so the first token is kept for the case where no entry
      // matches.
      copy_tkzo_state(sw->saved, s);
    } else {
      if ((m = step(&map, m, KEY_JOINER)) == NONE) break;
      // The gap comes from the source, not from the key: with previous_end 2 and the next start 4,
      // one byte at position 3 is copied.
      append_bytes_d_string(buffer, text + previous_end + 1, s->start - previous_end - 1);
    }
    first = false;
    const char* t = s->text->buf;
    uint64_t n = s->text->len;
    uint64_t i = 0;
    // A byte joins buffer only after the map has accepted it. If the loop stops short of n, m is
    // NONE and the run must end there.
    for (; i < n && (m = step(&map, m, (uint8_t)t[i])) != NONE; i++) append_char_d_string(buffer, t[i]);
    if (i < n) break;
    uint32_t v = value_of(&map, m);
    if (v && v - 1 < a->known_count) {
      // The walk continues after a match to look for a longer key, so the end and the buffer
      // length are recorded at this point.
      best_entry = v - 1;
      best_end = s->end;
      best_length = (uint32_t)buffer->len;
    }
    previous_end = s->end;
    p = s->end + 1;
  }
  close_walker(&map);
  if (best_entry == NONE) {
    // Only the first token is returned. Since s->end is restored too, the tokens scanned ahead are
    // scanned again later.
    copy_tkzo_state(s, sw->saved);
    return s;
  }
  // buffer may hold bytes of a longer run that failed, so the text is cut back to the length
  // recorded at the match.
  uint32_t length = best_end - g + 1 < best_length ? best_end - g + 1 : best_length;
  s->start = g;
  s->end = best_end;
  set_bytes_d_string(s->text, buffer->buf, length);
  s->token_type = a->known_types[best_entry];
  set_tags(s, a, best_entry);
  return s;
}

tkzo_state* base_token(tkzo_state* s, aut_tokenizer* a, const char* text, uint32_t p, uint32_t bound) {
  return a->known_fso ? known_walk(s, a, text, p, bound) : single_token(s, a, text, p, bound);
}

// ---- split, cut, normalization, case class

// Makes part k the token: its text, its start moved by its offset. Parts stay
// inside the split token's text (a stored offset cannot send the next scan
// past the end of the text).
void take_part(tkzo_state* s, aut_tokenizer* a, uint32_t k) {
  if (str_alph_o(a->part_alphabet, s->text, a->part_ids[k]) == NONE) set_bytes_d_string(s->text, "", 0);
  // The offset is signed and counts from the current start, which the part before has already
  // moved. The sum is taken in 64 bits so that it can be limited to 0 and the saved end below.
  int64_t start = (int64_t)s->start + a->part_offsets[k];
  if (start < 0) start = 0;
  s->start = start > (int64_t)s->split_saved_end ? s->split_saved_end : (uint32_t)start;
}

inline uint32_t part_end(const tkzo_state* s) {
  // The end is inclusive: start 10 with a 3-byte text gives 12. An empty part ends at its own
  // start.
  uint64_t end = s->text->len ? (uint64_t)s->start + s->text->len - 1 : s->start;
  return end > s->split_saved_end ? s->split_saved_end : (uint32_t)end;
}

// Called once per pass to begin a split and again to deliver each further part. A two-part token
// at 10 to 15 with offsets 0 and 3 and a 3-byte first part gives 10 to 12, then 13 to 15.
void split_step(tkzo_state* s, aut_tokenizer* a) {
  if (!a->split_fso) return;
  if (s->split_pending == NONE) {
    uint32_t v = value_of_text(a->split_fso, s->text->buf);
    if (!v || v - 1 >= a->split_count) return;
    uint32_t e = v - 1;
    s->split_pending = e;
    s->split_part_number = 0;
    s->split_saved_end = s->end;
    take_part(s, a, a->split_first_part[e]);
    // A one-part entry only replaces the text and start, and the token keeps its full end.
    if (a->split_part_counts[e] >= 2) s->end = part_end(s);
    return;
  }
  uint32_t e = s->split_pending, n = ++s->split_part_number;
  if (n >= a->split_part_counts[e]) {
    // All parts are delivered; clearing the entry tells next_token_len_aut_tokenizer to scan for a
    // new token.
    s->split_pending = NONE;
    return;
  }
  take_part(s, a, a->split_first_part[e] + n);
  s->first_word = s->last_word = s->first_word + 1;
  // The last part takes the saved end whatever its text length, so the next scan starts after the
  // whole split token.
  s->end = n + 1 == a->split_part_counts[e] ? s->split_saved_end : part_end(s);
}

// Shortens a token so that the next scan can start inside it. A match at the front becomes the
// token with the cut's type; a match further in ends the token just before it and keeps the old
// type.
void cut_step(tkzo_state* s, aut_tokenizer* a) {
  if (!a->cut_fso) return;
  walker w = open_walker(a->cut_fso);
  const uint8_t* t = (const uint8_t*)s->text->buf;
  uint32_t j = 0;
  while (t[j] && step(&w, 0, t[j]) == NONE) j++;
  uint32_t attempt = j, q = 0, type = 0;
  for (; t[j]; j++) {
    uint32_t next = step(&w, q, t[j]);
    if (next == NONE) {
      attempt = j + 1;
      q = 0;
      continue;
    }
    q = next;
    // The first state with a value ends the loop, so the shortest match counts here, unlike in the
    // token scans.
    if ((type = value_of(&w, q))) break;
  }
  close_walker(&w);
  if (!type) return;
  if (attempt == 0) {
    // For "l'eau" with a cut match on "l'", j is 1: the token becomes "l'" and "eau" is left for
    // the next scan.
    s->end = s->start + j;
    s->token_type = type;
    set_bytes_d_string(s->text, s->text->buf, j + 1);
  } else {
    // For "abc." with a cut match on ".", attempt is 3: the token becomes "abc" and ends at start
    // + 2.
    s->end = s->start + attempt - 1;
    set_bytes_d_string(s->text, s->text->buf, attempt);
  }
}

void normalize(tkzo_state* s, aut_tokenizer* a) {
  if (!a->normalizer_fso) return;
  aut_search_work* sw = work_of(s);
  // On NONE the text stays as it was. start and end are not changed either way, so the length of a
  // normalized text may differ from the span it came from.
  if (apply_trans_fso(s->normalized_text, s->text->buf, a->normalizer_fso, 0, 1, sw ? sw->scratch : nullptr) != NONE)
    set_bytes_d_string(s->text, s->normalized_text->buf, s->normalized_text->len);
}

// The case class of step 8 (types 4 and above whatever the mapping).
uint32_t case_class_of(const tkzo_state* s, const aut_tokenizer* a) {
  // For types 1 to 3 with a UTF-8 mapping, "ABC" gives 0, "Abc" gives 1, and "abc" or "aBC" gives
  // 7.
  uint32_t type = s->token_type;
  if (type == TOKEN_TYPE_NUM) return 3;
  if (type == TOKEN_TYPE_PUNCT || type == TOKEN_TYPE_NEWLINE) return 5;
  if (type > 3) return 7;
  if (!a->case_map || a->encoding != AUT_TOKENIZER_UTF8) return s->case_class;
  const char* p = s->text->buf;
  if (!*p) return 0;
  bool first_upper = false, some_lower = false;
  for (bool first = true; *p; first = false) {
    uint32_t n;
    uint32_t x = decode_char_utf8(&n, p);
    p += n;
    uint32_t l = (uint32_t)get_int_array(a->case_map->lower, x) & 0xFFFF;
    // A character counts as upper only if its lower form exists and differs from it. Digits and
    // signs without one count as not upper, so "A1" gives 1, not 0.
    bool upper = l != 0 && l != x;
    if (first) first_upper = upper;
    if (!upper) some_lower = true;
  }
  if (!some_lower) return 0;
  return first_upper ? 1 : 7;
}

// The order matters: the case class is taken from the normalized text.
void finish(tkzo_state* s, aut_tokenizer* a) {
  normalize(s, a);
  if (a->case_map) s->case_class = case_class_of(s, a);
}

// Without this, a token that matches no known entry would still carry the tags of an earlier one.
void clear_tags(tkzo_state* s) {
  if (!s->second_text) return;
  reset_d_string(s->second_text);
  s->tag_list_count = 0;
}

}  // namespace

namespace {

// Gives s the working members a's scans need (a map added after the state was
// made needs them too); false when no memory.
bool equip_state(tkzo_state* s, aut_tokenizer* a) {
  if (!s->normalized_text && !(s->normalized_text = new_d_string(10))) return false;
  if (!s->text_copy && !(s->text_copy = new_d_string(10))) return false;
  if (!a) return true;
  if (a->known_fso && !s->second_text && !(s->second_text = new_d_string(10))) return false;
  // The work area is made once per state and kept. A plain scan with no map and no normalizer
  // needs none.
  if (s->kind_work || !(a->trail_mode || a->known_fso || a->normalizer_fso)) return true;
  aut_search_work* sw = (aut_search_work*)alloc_zeroed_mem(sizeof(aut_search_work));
  s->kind_work = sw;
  return sw && (sw->items = new_int_array(3000)) && (sw->captures = new_int_array(10)) &&
         (sw->scratch = new_d_string(100)) && (sw->known_buffer = new_d_string(100)) &&
         (sw->saved = new_tkzo_state());
}

}  // namespace

// ---- pipelines

tkzo_state* next_token_len_aut_tokenizer(tkzo_state* s, aut_tokenizer* a, const char* text, uint32_t bound) {
  if (!s || !a || !a->token_fso || !equip_state(s, a)) return nullptr;
  // Skipped type-1 tokens loop here (a recursion would overflow on long
  // runs); the result is normalized and classified once.
  uint32_t levels = 0;
  do {
    split_step(s, a);
    // While a split is pending, the step above has already set the next part, so no scan runs and
    // the tags of the split token stay on its parts.
    if (s->split_pending == NONE) {
      if (a->known_fso) clear_tags(s);
      if (!base_token(s, a, text, s->end + 1, bound)) return nullptr;
      split_step(s, a);
    }
    cut_step(s, a);
    levels++;
  } while (s->token_type == TOKEN_TYPE_DEFAULT);
  finish(s, a);
  // Each pass counts, skipped type-1 tokens included: a blank token followed by a word moves
  // position by 2.
  s->position += levels;
  return s;
}

tkzo_state* first_token_len_aut_tokenizer(tkzo_state* s, aut_tokenizer* a, const char* text, uint32_t bound) {
  if (!s || !a || !a->token_fso || !text || !equip_state(s, a)) return nullptr;
  // Drops any split left over from an earlier text, whose remaining parts would otherwise come out
  // in this one.
  s->split_pending = NONE;
  if (a->known_fso) clear_tags(s);
  if (!base_token(s, a, text, 0, bound)) return nullptr;
  split_step(s, a);
  cut_step(s, a);
  // The first token was blank-like; the next call goes on from the end and pending split that s
  // now holds.
  if (s->token_type == TOKEN_TYPE_DEFAULT) return next_token_len_aut_tokenizer(s, a, text, bound);
  finish(s, a);
  return s;
}

// ---- records and states

aut_tokenizer* new_aut_tokenizer(void) {
  aut_tokenizer* a = (aut_tokenizer*)alloc_zeroed_mem(sizeof(aut_tokenizer));
  if (a) a->encoding = AUT_TOKENIZER_UTF8;
  return a;
}

namespace {

// Passes the automaton its own owner key, so the release does not depend on the key of the
// tokenizer record that held it.
void release_fso(fsobject* fso) {
  if (!fso) return;
  if (fso->releaseFSO)
    fso->releaseFSO(fso, fso->owner);
  else if (fso->destroy)
    fso->destroy(fso);
}

}  // namespace

void free_aut_tokenizer(aut_tokenizer* a, uint32_t owner) {
  if (!a) return;
  if (a->ref_count >= 2) {
    // With two or more references a foreign key changes nothing; the members stay until the count
    // is below 2.
    if (owner == a->owner) a->ref_count--;
    return;
  }
  fsobject* automata[] = {a->token_fso, a->known_fso, a->split_fso, a->cut_fso, a->normalizer_fso};
  for (fsobject* fso : automata) release_fso(fso);
  if (a->part_alphabet) release_alph_o(a->part_alphabet, a->part_alphabet->owner);
  if (a->case_map) release_case_mapping(a->case_map, a->case_map->owner);
  if (a->owner == (uint32_t)-1) {
    // A rebuild: the arrays lie in the image; the tag table's record is its own.
    if (!a->in_region) {
      free_mem(a->tag_strings);
      free_mem(a);
    }
    return;
  }
  if (a->tag_strings) free_static_d_strings(a->tag_strings, (int32_t)a->tag_strings->owner);
  void* arrays[] = {a->known_types, a->known_tag_starts, a->known_tag_items, a->split_part_counts,
                    a->split_first_part, a->part_ids, a->part_offsets};
  for (void* p : arrays) free_mem(p);
  free_mem(a);
}

tkzo_state* new_state_aut_tokenizer(aut_tokenizer* a) {
  tkzo_state* s = new_tkzo_state();
  if (!s) return nullptr;
  // Entry 0 is a valid split entry, so having none pending must be stored as NONE.
  s->split_pending = NONE;
  if (!equip_state(s, a)) {
    free_state_aut_tokenizer(s, s->owner);
    return nullptr;
  }
  return s;
}

void free_state_aut_tokenizer(tkzo_state* s, uint32_t owner) {
  if (!s || (s->ref_count >= 2 && owner != s->owner)) return;
  if (s->ref_count >= 2) {
    s->ref_count--;
    return;
  }
  // The work area belongs to this kind of state, so it is taken apart here before the general
  // state release at the end.
  if (aut_search_work* sw = work_of(s)) {
    free_array(sw->items);
    free_array(sw->captures);
    free_d_string(sw->scratch);
    free_d_string(sw->known_buffer);
    free_tkzo_state(sw->saved, 0);
    free_mem(sw);
    s->kind_work = nullptr;
  }
  free_d_string(s->second_text);
  free_d_string(s->normalized_text);
  free_d_string(s->text_copy);
  free_tkzo_state(s, owner);
}

// ---- the tokenizer object

namespace {

inline aut_tokenizer* data_of(tokenizer_o* t) { return (aut_tokenizer*)t->data; }

// Tokenizes a private copy that next_token_slot reads again, so the caller's text need not outlive
// this call. The added blank gives a trailing context that needs one a byte to match at the end of
// the text.
tkzo_state* first_token_slot(tokenizer_o* t, tkzo_state* s, const char* text) {
  if (!s || !text || !equip_state(s, data_of(t))) return nullptr;
  set_d_string(s->text_copy, text);
  append_char_d_string(s->text_copy, ' ');
  return first_token_len_aut_tokenizer(s, data_of(t), s->text_copy->buf, NONE);
}

tkzo_state* next_token_slot(tokenizer_o* t, tkzo_state* s, const char*) {
  if (!s || !s->text_copy) return nullptr;
  return next_token_len_aut_tokenizer(s, data_of(t), s->text_copy->buf, NONE);
}

void write_slot(tokenizer_o* t, FILE* stream) {
  write_uint32_stream(stream, AUT_TOKENIZER_KIND);
  write_aut_tokenizer(stream, data_of(t));
}

// write_slot puts the kind word before the body, but this slot reads only the body, so the caller
// must have consumed that word. The old record is released before the new one is read.
void read_slot(tokenizer_o* t, FILE* stream) {
  free_aut_tokenizer(data_of(t), t->owner);
  t->data = read_aut_tokenizer(stream);
  t->kind = AUT_TOKENIZER_KIND;
}

uint32_t ready(tokenizer_o*) { return 1; }

// Stricter than the record's rule: a foreign key does nothing here, even on the last reference.
void free_slot(tokenizer_o* t, uint32_t owner) {
  if (owner != t->owner) return;
  if (t->ref_count >= 2) {
    t->ref_count--;
    return;
  }
  // A rebuild in a region goes with its region.
  bool in_region = t->owner == (uint32_t)-1 && data_of(t) && data_of(t)->in_region;
  // This may free the record, which is why in_region was read beforehand.
  free_aut_tokenizer(data_of(t), owner);
  if (!in_region) free_mem(t);
}

tkzo_state* new_state_slot(tokenizer_o* t) { return new_state_aut_tokenizer(data_of(t)); }

void free_state_slot(tokenizer_o*, tkzo_state* s, uint32_t owner) { free_state_aut_tokenizer(s, owner); }

case_semantic* no_case_semantic(tokenizer_o*) { return nullptr; }

void ignore_case_semantic(tokenizer_o*, case_semantic*) {}

case_mapping* case_map_slot(tokenizer_o* t) { return data_of(t) ? data_of(t)->case_map : nullptr; }

tkzo_state* set_case_class_slot(tokenizer_o* t, tkzo_state* s) {
  if (!s) return nullptr;
  if (data_of(t)) s->case_class = case_class_of(s, data_of(t));
  return s;
}

// Without force only a key of 0 is replaced, and the tokenizer and its record are tested
// separately, so one may change while the other keeps its key.
void set_owner_slot(tokenizer_o* t, uint32_t owner, uint32_t force) {
  if (force || t->owner == 0) t->owner = owner;
  aut_tokenizer* a = data_of(t);
  if (a && (force || a->owner == 0)) a->owner = owner;
}

void copy_state_slot(tokenizer_o*, tkzo_state* to, tkzo_state* from) {
  copy_tkzo_state(to, from);
  if (!from->second_text) return;
  if (!to->second_text && !(to->second_text = new_d_string(10))) return;
  // The tag texts: each with its NUL, then the final NUL.
  set_bytes_d_string(to->second_text, from->second_text->buf, from->second_text->len + 1);
  // The copy above took one byte more to include the final NUL, so the length is set back to the
  // source's.
  to->second_text->len = from->second_text->len;
  to->tag_list_count = from->tag_list_count;
}

}  // namespace

// Declared outside the unnamed namespace because the slot table below needs their addresses and
// they have external linkage.
uint64_t image_size_aut_tokenizer_o(tokenizer_o* t);
uint32_t write_image_aut_tokenizer_o(tokenizer_o* t, void* block);

namespace {

const tokenizer_o AUT_SLOTS = {
    .ref_count = 0,
    .owner = 0,
    .data = nullptr,
    .kind = AUT_TOKENIZER_KIND,
    .pad = 0,
    .first_token = first_token_slot,
    .next_token = next_token_slot,
    .write = write_slot,
    .read = read_slot,
    .ready = ready,
    .free = free_slot,
    .new_state = new_state_slot,
    .free_state = free_state_slot,
    .get_case_semantic = no_case_semantic,
    .set_case_semantic = ignore_case_semantic,
    .get_case_map = case_map_slot,
    .set_case_class = set_case_class_slot,
    .reserved = nullptr,
    .set_owner = set_owner_slot,
    .copy_state = copy_state_slot,
    .image_size = image_size_aut_tokenizer_o,
    .write_image = write_image_aut_tokenizer_o,
    .write_image_file = nullptr,
    .free_image = nullptr,
};

// The data pointer is null until new_aut_tokenizer_o or the read slot sets it, so the slots that
// may run before then test it.
tokenizer_o* new_empty_aut_tokenizer_o(void) { return new_from_slots_tokenizer_o(&AUT_SLOTS, nullptr); }

}  // namespace

const tokenizer_o* aut_tokenizer_slots(void) { return &AUT_SLOTS; }

tokenizer_o* new_aut_tokenizer_o(aut_tokenizer* data) {
  tokenizer_o* t = new_empty_aut_tokenizer_o();
  if (!t) return nullptr;
  t->data = data;
  // A fresh record has count 0 and becomes 1, still below 2, so freeing its only tokenizer frees
  // it. A second tokenizer over the same record raises the count to 2, and the first release then
  // only lowers it.
  if (data) data->ref_count++;
  return t;
}

extern const tokenizer_kind aut_tokenizer_kind = {AUT_TOKENIZER_KIND, new_empty_aut_tokenizer_o,
                                                  offset_pointers_aut_tokenizer_o_with_plmr,
                                                  offset_pointers_in_range_aut_tokenizer_o};
