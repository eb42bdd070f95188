// Query correction: the route (rule speller, special spellers, multi speller),
// the conversion between the query's and the speller's encodings, and the
// spans with their suggestions, capitals restored and unchanged ones dropped.
#include <string.h>

#include <initializer_list>

#include "encoding/chmap/chmap_convert.h"
#include "containers/hash/hash_string.h"
#include "base/dstrings/d_ustring.h"
#include "base/encoding/encoding.h"
#include "automata/fsobject/fso_isin.h"
#include "base/language_codes/language_codes.h"
#include "tokenizers/sentence/token_list.h"
#include "spelling/query_speller/query_speller.h"
#include "spelling/query_speller/query_speller_context.h"
#include "spelling/rspeller/rspeller.h"
#include "spelling/speller/multi_speller.h"
#include "spelling/speller/speller.h"
#include "spelling/speller/thread_speller.h"
#include "base/array/array_2d.h"
#include "base/array/int_array.h"
#include "base/bitset/d_strings_2d.h"
#include "base/dstring/d_string.h"

namespace {

// Corrects a query and exposes the outcome as spans with suggestions. correct_query_speller clears
// the buffers, converts the query if the selected speller uses another encoding, then tries a rule
// speller and, if none ran, the special and multi spellers. Both routes fill the same arrays, but
// cost rows are numbered by span after a rule speller and by first token otherwise. Spans are then
// mapped back to query bytes, and those whose first suggestion changes nothing are removed. The
// getters read these buffers, so the results hold until the next correction.
bool ascii_upper(char c) { return c >= 'A' && c <= 'Z'; }
bool ascii_lower(char c) { return c >= 'a' && c <= 'z'; }
char ascii_fold(char c) { return ascii_upper(c) ? (char)(c + 32) : c; }
bool lower_or_digit(char c) { return ascii_lower(c) || (c >= '0' && c <= '9'); }
bool word_end(char c) { return c == ' ' || c == '-'; }

int32_t at(const int_array* a, uint32_t i) { return get_int_array(a, i); }

// Whether the query is left uncorrected: a blocking byte, or (domain check)
// a "x.y" position not following a dot or a space; the last such position wins.
bool blocked(const char* text, const query_speller_context* c) {
  bool block = false;
  if (c->blocking)
    for (const char* p = text; *p && !block; p++) block = c->blocking[(uint8_t)*p] != 0;
  if (c->domain_check && text[0]) {
    // Starts at 1 because the byte before is inspected; text[i + 2] is read only after a dot at i
    // + 1, so the terminator is never passed. In "go.com" the 'o' follows 'g', which blocks the
    // query.
    for (size_t i = 1; text[i]; i++) {
      if (lower_or_digit(text[i]) && text[i + 1] == '.' && lower_or_digit(text[i + 2]))
        block = !(text[i - 1] == '.' || text[i - 1] == ' ');
    }
  }
  return block;
}

// The speller routes' spans: frequency and marker 1, score the confidence of
// the speller's cost (stored at the span's first token).
void fill_speller_scores(query_speller_buffers* b) {
  for (uint32_t k = 0; k < b->span_count; k++) {
    // A span 1 that starts at token 4 takes its cost from row 4 and puts its score in row 1.
    uint32_t row = (uint32_t)at(b->token_spans, 2 * k);
    int32_t n = at(b->counts, k);
    for (int32_t l = 0; l < n; l++) {
      set_int_array_2d(b->freq, k, (uint32_t)l, 1);
      set_int_array_2d(b->marker, k, (uint32_t)l, 1);
      set_int_array_2d(b->score, k, (uint32_t)l, get_confidence_from_cost(get_float_array_2d(b->cost, row, (uint32_t)l)));
    }
  }
}

// The rule speller the language route finds, or null.
rspeller* rule_speller_by_language(query_speller* q, query_speller_context* c, query_speller_search_context* s,
                                   const char* text) {
  int32_t language = 0;
  if (c->single_language) {
    language = c->language_list ? c->language_list[0] : 0;
  } else {
    tokenizer_o* tk = c->second_tokenizer && q->tokenizer2 ? q->tokenizer2 : q->tokenizer;
    token_list* tokens = tk ? take_token_list_pool(s->tokens, tk) : nullptr;
    if (tokens) {
      uint32_t n = fill_token_list(tokens, text, tk);
      if (n && c->language_list && q->multi) language = pick_language_multi_speller(tokens, c->language_list, q->multi);
      recycle_item_pool(&s->tokens->lists, tokens);
    }
  }
  if (q->rspeller_names_in_use && q->rspeller_names) {
    uint32_t k = find_hash_string(get_language_short_code(language), q->rspeller_names);
    // A name that is found settles the matter: an index outside the array gives null instead of a
    // search by language code.
    if (k != QB_ABSENT) return k < q->rspeller_count ? q->rspellers[k] : nullptr;
  }
  for (uint32_t i = 0; q->rspeller_languages && i < q->rspeller_count; i++)
    if (q->rspeller_languages[i] == language) return q->rspellers[i];
  return nullptr;
}

// The special speller the query's tokens trigger, or -1.
int32_t triggered_special(query_speller* q, token_list* tokens, uint32_t u) {
  auto eligible = [&](uint32_t i) { return q->special[i] && u <= q->max_query_words[i]; };
  bool any = false;
  for (uint32_t i = 0; i < q->special_count; i++) any = any || eligible(i);
  if (!any) return -1;
  const char* first = get_text_token_list(tokens, 0);
  // First-word triggers go before those of later words, and within one word the lowest index wins.
  for (uint32_t i = 0; first && i < q->special_count; i++)
    if (eligible(i) && q->first_triggers[i] && isin_num_fso(q->first_triggers[i], first) != QB_ABSENT) return (int32_t)i;
  // With max_words_trigger 2 and five tokens, positions 1 and 2 are tried; an earlier word beats a
  // lower speller index.
  for (uint32_t l = 1; l < u && l <= q->max_words_trigger; l++) {
    const char* word = get_text_token_list(tokens, l);
    for (uint32_t i = 0; word && i < q->special_count; i++)
      if (eligible(i) && q->next_triggers[i] && isin_num_fso(q->next_triggers[i], word) != QB_ABSENT) return (int32_t)i;
  }
  return -1;
}

// The speller routes over text; the span count.
uint32_t speller_routes(query_speller_buffers* b, const char* query, const char* text, query_speller* q,
                        query_speller_context* c, query_speller_search_context* s, thread_speller* looked) {
  set_d_string(b->work, text);
  tokenizer_o* tk = nullptr;
  // A selected speller's own tokenizer is preferred, slot 2 for the second tokenizer and slot 0
  // otherwise; the query speller's tokenizers are the fallback.
  if (looked && looked->sp) tk = looked->sp->tokenizers[c->second_tokenizer ? 2 : 0];
  if (!tk) tk = c->second_tokenizer && q->tokenizer2 ? q->tokenizer2 : q->tokenizer;
  token_list* tokens = tk ? take_token_list_pool(s->tokens, tk) : nullptr;
  if (!tokens) return 0;
  uint32_t u = fill_token_list(tokens, b->work->buf, tk);
  uint32_t n = 0;
  if (u && c->apply_special && q->special_count && q->special) {
    int32_t i = triggered_special(q, tokens, u);
    if (i >= 0)
      n = correct_tokens_thread_speller(b->token_spans, b->byte_spans, b->counts, b->firsts, b->offsets, b->texts,
                                        b->cost, tokens, b->work->buf, q->special[i], 2, 0, c->route_switch, s->pool,
                                        s->work, nullptr);
  }
  // Also reached when a special speller was triggered but found nothing, so what it may have left
  // is cleared first.
  if (u && !n && q->multi) {
    b->span_count = 0;
    clear_d_string(b->text);
    clear_rspeller_state(b->state);
    uint32_t mode = c->single_language;
    if (c->bundle_selected) {
      // In mode 2 the list's single entry is a position in the multi speller, not a language code.
      // The call rewrites the caller's context, which keeps this list and single_language
      // afterwards, and it must come before the list is read below because it may allocate it.
      set_language_query_speller_context(c, (int32_t)c->selected_index);
      mode = 2;
    }
    // A list holding only the end mark takes the place of an absent one, so the callee gets a
    // terminated list either way.
    static const int32_t no_languages[1] = {MULTI_SPELLER_LIST_END};
    const int32_t* languages = c->language_list ? c->language_list : no_languages;
    s->work->check_digit_words = (int32_t)c->digits;
    n = correct_tokens_multi_speller(b->token_spans, b->byte_spans, b->counts, b->firsts, b->offsets, b->texts,
                                     b->cost, tokens, b->work->buf, q->multi, c->primary_only, languages, mode,
                                     c->min_word_length, c->route_switch, 0, s->pool, s->work, b->state);
  }
  recycle_item_pool(&s->tokens->lists, tokens);
  if (n) {
    // fill_speller_scores loops over span_count, so the count is set first. The text stored is the
    // unconverted query, and correct_query_speller later maps the spans to it.
    b->span_count = n;
    fill_speller_scores(b);
    set_d_string(b->text, query);
  }
  return n;
}

// Moves span from + 1 and everything after it down by one.
void remove_span(query_speller_buffers* b, uint32_t k, bool cost_by_span) {
  // offsets and texts are left alone: firsts moves with its span and still points at the right
  // suggestions. Removing span 0 of 3 moves 1 to 0 and 2 to 1.
  for (uint32_t j = k; j + 1 < b->span_count; j++) {
    for (uint32_t h = 0; h < 2; h++) {
      set_int_array(b->token_spans, 2 * j + h, at(b->token_spans, 2 * (j + 1) + h));
      set_int_array(b->byte_spans, 2 * j + h, at(b->byte_spans, 2 * (j + 1) + h));
    }
    int32_t n = at(b->counts, j + 1);
    set_int_array(b->counts, j, n);
    set_int_array(b->firsts, j, at(b->firsts, j + 1));
    for (int32_t l = 0; l < n; l++) {
      for (array_2d* t : {b->score, b->freq, b->marker})
        set_int_array_2d(t, j, (uint32_t)l, get_int_array_2d(t, j + 1, (uint32_t)l));
      // Cost rows numbered by token do not depend on the span order, so they move only for rule
      // speller results.
      if (cost_by_span) set_float_array_2d(b->cost, j, (uint32_t)l, get_float_array_2d(b->cost, j + 1, (uint32_t)l));
    }
  }
  b->span_count--;
}

// Drops the spans whose first suggestion reads as the span's own bytes.
void drop_unchanged(query_speller_buffers* b, bool cost_by_span) {
  // Runs backwards, since a removal shifts only the spans already examined.
  for (uint32_t k = b->span_count; k-- > 0;) {
    if (at(b->counts, k) <= 0) continue;
    int32_t start = at(b->byte_spans, 2 * k), end = at(b->byte_spans, 2 * k + 1);
    if (start < 0 || end < start || (uint64_t)end >= b->text->len) continue;
    // The suggestion is fetched as a caller would see it, converted back and with capitals
    // restored: "paris" offered for "Paris" becomes equal and the span goes.
    if (!get_suggestion_query_speller(b->work, k, 0, b)) continue;
    size_t n = (size_t)(end - start + 1);
    if (b->work->len == n && memcmp(b->work->buf, b->text->buf + start, n) == 0) remove_span(b, k, cost_by_span);
  }
}

// Suggestions take over the capitals of the text from its byte start on.
void restore_case(d_string* sug, const d_string* text, uint64_t start) {
  uint64_t q = start, p = 0, tl = text->len, sl = sug->len;
  const char* t = text->buf;
  char* s = sug->buf;
  while (q < tl && p < sl) {
    if (ascii_fold(t[q]) == ascii_fold(s[p])) {
      if (ascii_upper(t[q]) && ascii_lower(s[p])) s[p] = t[q];
    } else {
      while (q < tl && !word_end(t[q])) q++;
      // Once letters differ, both sides skip to their next space or hyphen and align again there.
      // "Helo World" with "hello world" gives "Hello World"; "HELO" with "hello" gives "HELLO",
      // because the two letters before the mismatch were already capitals.
      bool capitals = p >= 2 && ascii_upper(s[p - 1]) && ascii_upper(s[p - 2]);
      for (; p < sl && !word_end(s[p]); p++)
        if (capitals && ascii_lower(s[p])) s[p] = (char)(s[p] - 32);
    }
    if (q >= tl || p >= sl) break;
    q++;
    p++;
  }
}

// Converts query into target with, for each converted byte, the first and
// last query byte it came from. A UTF-8 source gives both in one pass, a
// Latin-1 one is one byte a character (the end is the start); any other
// source the character map decodes with offsets (the code pages and the
// two-byte families) goes through 16-bit units: each output byte comes from
// one unit, whose character starts at its offset and ends before the next
// character's.
bool converted_with_positions(query_speller_buffers* b, const char* query, uint32_t target, uint32_t source,
                              const chmap* map) {
  if (source == ENCODING_UTF8)
    return map_map_chmap_with_pos(b->converted_text, b->start_map, b->end_map, query, target, source, map, b->work_a,
                                  b->work_b) != 0;
  clear_int_array(b->start_map);
  if (source == ENCODING_ISO8859_1) {
    if (!map_map_chmap_with_pos(b->converted_text, b->start_map, nullptr, query, target, source, map, b->work_a,
                                b->work_b))
      return false;
    for (uint32_t i = 0; i < b->converted_text->len; i++) set_int_array(b->end_map, i, at(b->start_map, i));
    return true;
  }
  const uint32_t length = (uint32_t)strlen(query);
  clear_int_array(b->work_a);
  clear_int_array(b->work_b);
  // A source whose offsets the map cannot give leaves the offsets unwritten:
  // such a query is not corrected.
  set_int_array(b->work_a, 0, -1);
  if (!touni_map_chmap(b->units, b->work_a, query, length, source, map) || at(b->work_a, 0) < 0) return false;
  const uint32_t units = b->units->length;
  if (!fromuni16_with_len_map_chmap(b->converted_text, b->work_b, b->units->units, units, target, map)) return false;
  for (uint32_t i = 0; i < b->converted_text->len; i++) {
    // Two steps lead from an output byte back to the query: work_b names its unit, and work_a
    // gives that unit's offset. An index past the units is clamped to the last one.
    uint32_t u = (uint32_t)at(b->work_b, i);
    if (u >= units) u = units ? units - 1 : 0;
    int32_t first = at(b->work_a, u);
    // The character's last byte: before the next unit that starts elsewhere
    // (the second unit of a surrogate pair starts where the first does).
    int32_t next = (int32_t)length;
    for (uint32_t v = u + 1; v <= units; v++)
      if (at(b->work_a, v) > first) {
        next = at(b->work_a, v);
        break;
      }
    set_int_array(b->start_map, i, first);
    // A two-byte character at offset 3 followed by one at 5 gives start 3 and end 4 for each byte
    // it converts to; with no later offset, the query's length takes the place of the 5.
    set_int_array(b->end_map, i, next > first ? next - 1 : first);
  }
  return true;
}

}  // namespace

int32_t get_confidence_from_cost(float cost) {
  float v = 100.0f * cost;
  // The cast below truncates toward zero, so a small shift away from zero absorbs rounding:
  // 28.999998 becomes about 29.000008, counts as 29 and gives 71. A cost of 0.25 gives 75.
  double shifted = v < 0 ? (double)v - 0.00001 : (double)v + 0.00001;
  float b = (float)shifted;
  if (b >= 100.0f) return 0;
  return 100 - (int32_t)b;
}

void copy_results_rspeller_state(query_speller_buffers* b, rspeller_state* st) {
  if (!b || !st) return;
  b->span_count = st->group_count;
  set_d_string(b->text, st->text ? st->text->buf : "");
  reset_d_string(b->texts);
  uint32_t running = 0;
  for (uint32_t i = 0; i < st->group_count; i++) {
    uint32_t g = (uint32_t)at(st->group_order, i);
    for (uint32_t h = 0; h < 2; h++) {
      set_int_array(b->token_spans, 2 * i + h, at(st->group_token_span, 2 * g + h));
      set_int_array(b->byte_spans, 2 * i + h, at(st->group_byte_span, 2 * g + h));
    }
    int32_t n = at(st->alt_count, g);
    set_int_array(b->counts, i, n);
    // running counts suggestions across spans: counts of 2 and 3 give firsts 0 and 2, and offsets
    // 0 to 4 are filled.
    set_int_array(b->firsts, i, (int32_t)running);
    for (int32_t a = 0; a < n; a++, running++) {
      const char* text = get_d_strings_2d(st->alt_text, g, (uint32_t)a);
      if (!text) text = "";
      set_int_array(b->offsets, running, (int32_t)b->texts->len);
      // The terminator is copied too, so a reader can start at any stored offset: "cat" then
      // "house" lie at 0 and 4.
      append_bytes_d_string(b->texts, text, strlen(text) + 1);
      set_int_array_2d(b->score, i, (uint32_t)a, get_int_array_2d(st->alt_score, g, (uint32_t)a));
      set_int_array_2d(b->freq, i, (uint32_t)a, get_int_array_2d(st->alt_freq, g, (uint32_t)a));
      set_float_array_2d(b->cost, i, (uint32_t)a, get_float_array_2d(st->alt_cost, g, (uint32_t)a));
    }
  }
}

uint32_t correct_query_speller(query_speller_buffers* b, const char* query, query_speller* q,
                               query_speller_context* c, query_speller_search_context* s) {
  if (!b) return 0;
  // Clearing comes before the argument check so that a rejected call leaves no spans of the
  // previous query.
  clear_query_speller_buffers(b);
  if (!query || !q || !c || !s) return 0;
  const char* text = query;
  thread_speller* looked = nullptr;
  rspeller* selected_rs = nullptr;
  // Conversion depends on an explicitly selected speller; when the language is found from the
  // query's tokens, the text is used as it came.
  if (c->query_encoding && q->map) {
    uint32_t target = 0;
    bool convert = false;
    if (c->rspeller_selected && q->rspellers_in_use) {
      if (c->selected_index < q->rspeller_count && (selected_rs = q->rspellers[c->selected_index])) {
        looked = selected_rs->speller;
        if (selected_rs->encoding != c->query_encoding && looked && looked->sp) {
          convert = true;
          target = looked->sp->setting_word;
        }
      }
    } else if (c->bundle_selected && q->speller_lines_in_use && q->multi && q->multi->secondary &&
               c->selected_index < q->multi->n) {
      looked = q->multi->secondary[c->selected_index];
      if (looked && looked->sp && looked->sp->setting_word != c->query_encoding) {
        convert = true;
        target = looked->sp->setting_word;
      }
    }
    // A query that cannot be converted yields no spans; it is not tried in its own encoding.
    if (convert && !converted_with_positions(b, query, target, c->query_encoding, q->map)) return 0;
    if (convert) {
      // Kept for get_suggestion_query_speller, which converts back later; the map is borrowed, so
      // the query speller must outlive the use of these results.
      b->query_encoding = c->query_encoding;
      b->speller_encoding = target;
      b->map = q->map;
      b->converted = 1;
      text = b->converted_text->buf;
    }
  }
  bool cost_by_span = false;
  if (!blocked(text, c)) {
    rspeller* rs = nullptr;
    bool tried_rule = false;
    if (q->rspellers_in_use && q->rspellers) {
      if (c->rspeller_selected) {
        rs = c->selected_index < q->rspeller_count ? q->rspellers[c->selected_index] : nullptr;
      } else if (!c->bundle_selected) {
        rs = rule_speller_by_language(q, c, s, text);
      }
      if (rs) {
        static const rspeller_options no_options = {};
        s->rs_scratch->work->check_digit_words = (int32_t)c->digits;
        apply_rspeller(b->state, text, rs, c->options ? c->options : &no_options, s->rs_scratch);
        copy_results_rspeller_state(b, b->state);
        // Set even if the rule speller found no span, so the other routes do not run after it.
        tried_rule = cost_by_span = true;
      }
    }
    if (!tried_rule && q->speller_lines_in_use) speller_routes(b, query, text, q, c, s, looked);
  }
  if (b->converted) {
    for (uint32_t k = 0; k < b->span_count; k++) {
      int32_t first = at(b->byte_spans, 2 * k), last = at(b->byte_spans, 2 * k + 1);
      // Start and end use separate maps because one character may become several bytes. Latin-1
      // "café" has 4 bytes and its UTF-8 form 5, so a span from 0 to 4 becomes 0 to 3.
      set_int_array(b->byte_spans, 2 * k, first >= 0 ? at(b->start_map, (uint32_t)first) : 0);
      set_int_array(b->byte_spans, 2 * k + 1, last >= 0 ? at(b->end_map, (uint32_t)last) : 0);
    }
    // The spans now refer to the query's own bytes, and so does the text.
    set_d_string(b->text, query);
  }
  // Must precede drop_unchanged, whose comparison goes through get_suggestion_query_speller and
  // its case restoring.
  b->restore_case = c->restore_case;
  drop_unchanged(b, cost_by_span);
  return b->span_count;
}

// There is no range check here: the caller keeps span below the count that correct_query_speller
// returned.
uint32_t get_span_start_query_speller(uint32_t span, query_speller_buffers* b) {
  return (uint32_t)at(b->byte_spans, 2 * span);
}

uint32_t get_span_end_query_speller(uint32_t span, query_speller_buffers* b) {
  return (uint32_t)at(b->byte_spans, 2 * span + 1);
}

int32_t get_span_text_query_speller(d_string* out, uint32_t span, query_speller_buffers* b) {
  if (!out || !b || span >= b->span_count) return 0;
  int32_t start = at(b->byte_spans, 2 * span), end = at(b->byte_spans, 2 * span + 1);
  // Start 4 and end 7 give four bytes; an end at or beyond the text's length is refused, and out
  // is left untouched.
  if (start < 0 || end < start || (uint64_t)end >= b->text->len) return 0;
  set_n_d_string(out, b->text->buf + start, (uint64_t)(end - start + 1));
  return 1;
}

uint32_t get_suggestion_count_query_speller(query_speller_buffers* b, uint32_t span) {
  if (!b || span >= b->span_count) return 0;
  int32_t n = at(b->counts, span);
  return n > 0 ? (uint32_t)n : 0;
}

int32_t get_suggestion_query_speller(d_string* out, uint32_t span, uint32_t index, query_speller_buffers* b) {
  if (!out || !b || index >= get_suggestion_count_query_speller(b, span)) return 0;
  int32_t offset = at(b->offsets, (uint32_t)at(b->firsts, span) + index);
  if (offset < 0 || (uint64_t)offset >= b->texts->len) return 0;
  const char* s = b->texts->buf + offset;
  // If the conversion back fails, the suggestion is given in the speller's encoding.
  if (!b->converted || !map_map_chmap(out, s, b->query_encoding, b->speller_encoding, b->map)) set_d_string(out, s);
  if (b->restore_case) restore_case(out, b->text, (uint64_t)at(b->byte_spans, 2 * span));
  return 1;
}
