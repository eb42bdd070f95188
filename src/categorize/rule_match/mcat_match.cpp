// Term matching over one text (see mcat_match.h).
#include "categorize/rule_match/mcat_match.h"

#include <string.h>

#include <type_traits>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "termlookup/classifier/classifier.h"
#include "termlookup/clmatcher/clmatcher.h"
#include "termlookup/hash_match/hash_match.h"
#include "containers/pool/scratch_pool.h"
#include "patterns/fpat/fpat.h"
#include "base/array/int_array.h"
#include "base/dstring/d_string.h"
#include "base/error/error.h"
#include "categorize/rule_match/mcat_context.h"
#include "categorize/rule_match/mcat_matcher.h"
#include "categorize/rule_match/mcatrules.h"
#include "tokenizers/case/accentuated_char.h"
#include "tokenizers/charset/charset_tkize.h"
#include "tokenizers/tokenizer_o/tkzo_state.h"
#include "unicode/u_tokenizer_o/tokenizer_o.h"
#include "unicode/unicode_db/case_mapping.h"
#include "unicode/unicode_db/uni_punc_mapping.h"
#include "unicode/utf8/utf8.h"

namespace {

// One joined string being written with its character map.
struct joined {
  d_string* s;
  int_array* map;
  uint64_t pos;
  uint64_t limit;  // the smaller of the string's capacity and the map's size
};

joined make_joined(d_string* s, int_array* map) {
  return joined{s, map, 0, s->capacity < map->size ? s->capacity : (uint64_t)map->size};
}

// Room for need more bytes (and the NUL) in the string and its map.
inline bool room(joined& j, uint64_t need) {
  uint64_t want = j.pos + need + 1;
  if (want <= j.limit) return true;
  if (want > j.s->capacity && !reserve_factor_d_string(j.s, want, 2.0f)) return false;
  if (want > j.map->size && !reserve_doubling_int_array(j.map, (uint32_t)want)) return false;
  j.limit = j.s->capacity < j.map->size ? j.s->capacity : (uint64_t)j.map->size;
  return true;
}

inline void put(joined& j, uint8_t byte, uint32_t token) {
  j.s->buf[j.pos] = (char)byte;
  j.map->items[j.pos] = (int32_t)token;
  j.pos++;
}

// Writes a marker into both strings, the folded one through the lower-case table.
bool put_marker(joined& c, joined& f, const uint8_t* lower, const char* marker, uint32_t token) {
  uint64_t n = strlen(marker);
  if (!room(c, n) || !room(f, n)) return false;
  for (uint64_t i = 0; i < n; i++) {
    put(c, (uint8_t)marker[i], token);
    put(f, lower[(uint8_t)marker[i]], token);
  }
  return true;
}

inline bool is_continuation(uint8_t b) { return b >= 0x80 && b <= 0xBF; }

// Sets a[from, to) to v, and nothing past it: the spans of overlapping
// tokens rely on each fill stopping at its own end.
inline void fill_ints(int32_t* a, uint64_t from, uint64_t to, int32_t v) {
#if defined(__SSE2__)
  if (to >= from + 4) {
    const __m128i x = _mm_set1_epi32(v);
    int32_t* last = a + to - 4;
    for (int32_t* q = a + from; q < last; q += 4) _mm_storeu_si128((__m128i*)q, x);
    _mm_storeu_si128((__m128i*)last, x);
    return;
  }
#endif
  for (uint64_t p = from; p < to; p++) a[p] = v;
}

// Sets a[from, to) to v four entries at a time: the last store may run up to
// three entries past to, which the array must have room for.
inline void fill_ints_over(int32_t* a, uint64_t from, uint64_t to, int32_t v) {
#if defined(__SSE2__)
  const __m128i x = _mm_set1_epi32(v);
  for (uint64_t q = from; q < to; q += 4) _mm_storeu_si128((__m128i*)(a + q), x);
#else
  for (uint64_t q = from; q < to; q += 4) a[q] = a[q + 1] = a[q + 2] = a[q + 3] = v;
#endif
}

// The slash before a token, then the token when it is plain ASCII (no NUL, no
// '/', nothing at 0x80 or above), written to both strings and both maps, the
// token 16 bytes at a time, the folded side lowered as
// the Latin-1 table lowers ASCII. The stores may run up to 15 entries past the
// token: room for them is made with the token's, and the next writes or the
// final NUL cover them. The token is read in whole 16-byte blocks, so the
// readable bytes from p on must hold them. Returns false, having moved
// nothing (the slash is written again by the general path), when a byte
// needs that path.
inline bool put_ascii_token(joined& c, joined& f, const uint8_t* p, uint64_t readable, uint64_t len,
                            uint32_t token) {
#if defined(__SSE2__)
  uint64_t blocks = (len + 15) / 16;
  if (len == 0 || readable < 16 * blocks) return false;
  char* cb = c.s->buf + c.pos;
  char* fb = f.s->buf + f.pos;
  int32_t* cm = c.map->items + c.pos;
  int32_t* fm = f.map->items + f.pos;
  cb[0] = fb[0] = '/';
  cm[0] = fm[0] = (int32_t)token;
  cb++, fb++, cm++, fm++;
  const __m128i zero = _mm_setzero_si128(), slash = _mm_set1_epi8('/');
  const __m128i before_a = _mm_set1_epi8('A' - 1), after_z = _mm_set1_epi8('Z' + 1), case_bit = _mm_set1_epi8(0x20);
  const __m128i number = _mm_set1_epi32((int32_t)token);
  for (uint64_t b = 0; b < blocks; b++) {
    const __m128i v = _mm_loadu_si128((const __m128i*)(p + 16 * b));
    uint32_t bad = (uint32_t)_mm_movemask_epi8(_mm_or_si128(v, _mm_or_si128(_mm_cmpeq_epi8(v, zero),
                                                                              _mm_cmpeq_epi8(v, slash))));
    uint64_t left = len - 16 * b;
    if (left < 16) bad &= (1u << left) - 1;
    if (bad) return false;
    // Every byte of the token is below 0x80, so the signed compares are
    // byte comparisons; the lanes past the token are never kept.
    const __m128i upper = _mm_and_si128(_mm_cmpgt_epi8(v, before_a), _mm_cmplt_epi8(v, after_z));
    _mm_storeu_si128((__m128i*)(cb + 16 * b), v);
    _mm_storeu_si128((__m128i*)(fb + 16 * b), _mm_add_epi8(v, _mm_and_si128(upper, case_bit)));
    for (uint32_t w = 0; w < 4; w++) {
      _mm_storeu_si128((__m128i*)(cm + 16 * b + 4 * w), number);
      _mm_storeu_si128((__m128i*)(fm + 16 * b + 4 * w), number);
    }
  }
  c.pos += len + 1;
  f.pos += len + 1;
  return true;
#else
  (void)c, (void)f, (void)p, (void)readable, (void)len, (void)token;
  return false;
#endif
}

// The folded bytes of one character without a case mapping; returns the bytes consumed.
uint32_t fold_bytes(joined& c, joined& f, const uint8_t* p, const uint8_t* lower, uint32_t token) {
  uint8_t b = p[0], b2 = p[1];
  if (b <= 0x80) {
    put(c, b, token);
    put(f, lower[b], token);
    return 1;
  }
  if (b == 0xD0 && b2 >= 0x90 && b2 <= 0xAF) {  // Cyrillic capitals
    put(c, b, token);
    put(c, b2, token);
    if (b2 <= 0x9F) {
      put(f, 0xD0, token);
      put(f, (uint8_t)(b2 + 0x20), token);
    } else {
      put(f, 0xD1, token);
      put(f, (uint8_t)(b2 - 0x20), token);
    }
    return 2;
  }
  if (b == 0xC3 && b2 >= 0x80 && b2 <= 0x9F) {  // Latin-1 capitals in UTF-8
    put(c, b, token);
    put(c, b2, token);
    put(f, 0xC3, token);
    put(f, (uint8_t)(b2 + 0x20), token);
    return 2;
  }
  if (b >= 0xC0 && b <= 0xDF && is_continuation(b2)) {
    // Any other two-byte UTF-8 character stays as written: lowering its lead
    // byte as a Latin-1 capital would make it invalid.
    put(c, b, token);
    put(c, b2, token);
    put(f, b, token);
    put(f, b2, token);
    return 2;
  }
  put(c, b, token);
  put(f, (b >= 0xC0 && b <= 0xDE && b != 0xD7) ? lower[b] : b, token);
  return 1;
}

// Decimal text of v followed by its NUL, appended to infos (length counts the NUL).
bool append_number(d_string* infos, int32_t v) {
  char buf[16];
  uint32_t n = 0;
  uint32_t u = v < 0 ? (uint32_t)(-(int64_t)v) : (uint32_t)v;
  char digits[12];
  uint32_t k = 0;
  do {
    digits[k++] = (char)('0' + u % 10);
    u /= 10;
  } while (u);
  if (v < 0) buf[n++] = '-';
  while (k) buf[n++] = digits[--k];
  buf[n++] = 0;
  uint64_t before = infos->len;
  append_bytes_d_string(infos, buf, n);
  return infos->len == before + n;
}

// Where the string after the first k NUL-terminated strings of infos begins.
uint64_t skip_strings(const d_string* infos, uint32_t k) {
  uint64_t p = 0;
  for (uint32_t i = 0; i < k && p < infos->len; i++) {
    while (p < infos->len && infos->buf[p]) p++;
    p++;
  }
  return p < infos->len ? p : infos->len;
}

// Appends k occurrences (pairs and NUL-separated strings of more) after the
// first *count of the outputs.
bool append_strings(int_array* token_spans, int_array* byte_spans, d_string* infos, uint32_t* count,
                    const int_array* more_tokens, const int_array* more_bytes, const d_string* more, uint32_t k) {
  if (k == 0) return true;
  if (!reserve_doubling_int_array(token_spans, 2 * (*count + k)) ||
      !reserve_doubling_int_array(byte_spans, 2 * (*count + k)))
    return false;
  memcpy(token_spans->items + 2 * (uint64_t)*count, more_tokens->items, 8 * (uint64_t)k);
  memcpy(byte_spans->items + 2 * (uint64_t)*count, more_bytes->items, 8 * (uint64_t)k);
  uint64_t at = skip_strings(infos, *count);
  uint64_t n = skip_strings(more, k);
  infos->len = at;
  uint64_t before = at;
  append_bytes_d_string(infos, more->buf, n);
  if (infos->len != before + n) return false;
  *count += k;
  return true;
}

// Converts k character-position spans into token spans and byte spans and clamps them.
void to_positions(int_array* token_spans, int_array* byte_spans, uint32_t k, const char* string,
                  const int_array* positions, const int_array* map, const int_array* table, uint32_t last) {
  if (k == 0) return;
  matches_to_positions_fpat(token_spans, byte_spans, k, string, '/', positions, map, table);
  clamp_token_spans_mcat_matcher(token_spans, k, last);
}

// Runs one pattern dictionary over string; its occurrences go after the *count found.
bool run_fpat(fpat* d, const char* string, const int_array* map, uint32_t type, int_array* token_spans,
              int_array* byte_spans, d_string* infos, uint32_t* count, uint32_t last, mcat_engine* e) {
  if (!d) return true;
  uint32_t k = match_fpat(e->match_positions, nullptr, e->match_values, string, d, type);
  if (k == 0) return true;
  to_positions(e->more_token_spans, e->more_byte_spans, k, string, e->match_positions, map, e->token_table, last);
  e->more_infos->len = 0;
  for (uint32_t i = 0; i < k; i++)
    if (!append_number(e->more_infos, get_int_array(e->match_values, i) - 1)) return false;
  return append_strings(token_spans, byte_spans, infos, count, e->more_token_spans, e->more_byte_spans,
                        e->more_infos, k);
}

// Runs one class-list matcher over string with the shared offsets holder.
bool run_clmatcher(clmatcher* cl, const char* string, uint32_t length, const int_array* map, uint32_t type,
                   match_offsets* holder,
                   int_array* token_spans, int_array* byte_spans, d_string* infos, uint32_t* count, uint32_t last,
                   mcat_engine* e) {
  if (!cl || !cl->terms) return true;
  e->more_infos->len = 0;
  uint32_t k = match_info_strings_memo_classifier(e->match_values, e->match_positions, e->more_infos, string,
                                                  length, '/', cl->terms, type, 1, holder, e->term_memo);
  if (k == 0) return true;
  to_positions(e->more_token_spans, e->more_byte_spans, k, string, e->match_positions, map, e->token_table, last);
  return append_strings(token_spans, byte_spans, infos, count, e->more_token_spans, e->more_byte_spans,
                        e->more_infos, k);
}

typedef uint32_t (*link_call)(int_array* spans, int_array* ids, const char* text, mcat_link_matcher* m,
                              mcat_link_work* work, int32_t variant);

uint32_t call_ruxo(int_array* spans, int_array* ids, const char* text, mcat_link_matcher* m, mcat_link_work* work,
                   int32_t) {
  return match_mcat_ruxo_matcher(spans, ids, text, m, work);
}

uint32_t call_concepts(int_array* spans, int_array* ids, const char* text, mcat_link_matcher* m,
                       mcat_link_work* work, int32_t variant) {
  return match_mcat_concepts_matcher(spans, ids, text, m, work, variant);
}

uint32_t match_link(link_call call, int_array* token_spans, int_array* byte_spans, int_array* numbers,
                    uint32_t* found, const char* text, mcat_link_matcher* link, const int_array* raw_map,
                    uint32_t last, int32_t variant, mcat_engine* e) {
  if (!link || !text || !e) return 0;
  uint32_t k = call(e->match_positions, e->match_values, text, link, e->links, variant);
  if (k == 0) return 0;
  uint64_t length = strlen(text);
  uint32_t at = *found;
  if (!reserve_doubling_int_array(token_spans, 2 * (at + k)) || !reserve_doubling_int_array(byte_spans, 2 * (at + k)) ||
      !reserve_doubling_int_array(numbers, at + k))
    return 0;
  for (uint32_t i = 0; i < k; i++) {
    uint32_t s = (uint32_t)get_int_array(e->match_positions, 2 * i);
    uint32_t end = (uint32_t)get_int_array(e->match_positions, 2 * i + 1);
    uint32_t first = (uint32_t)get_int_array(raw_map, s);
    uint32_t final = (end != 0 && end < length && text[end] == '/') ? (uint32_t)get_int_array(raw_map, end - 1)
                                                                     : (uint32_t)get_int_array(raw_map, end);
    token_spans->items[2 * (at + i)] = (int32_t)first;
    token_spans->items[2 * (at + i) + 1] = (int32_t)final;
    byte_spans->items[2 * (at + i)] = get_int_array(e->token_table, 2 * first);
    byte_spans->items[2 * (at + i) + 1] = get_int_array(e->token_table, 2 * final + 1);
    numbers->items[at + i] = get_int_array(e->match_values, i);
  }
  // Clamp the new pairs only.
  for (uint32_t i = 2 * at; i < 2 * (at + k); i++) {
    uint32_t v = (uint32_t)token_spans->items[i];
    if (v) v--;
    if (v > last) v = last;
    token_spans->items[i] = (int32_t)v;
  }
  *found = at + k;
  return k;
}

void empty_outputs(int_array* token_spans, int_array* byte_spans, d_string* infos) {
  (void)token_spans;
  (void)byte_spans;
  if (infos) {
    infos->len = 0;
    if (infos->buf) infos->buf[0] = 0;
  }
}

}  // namespace

void clamp_token_spans_mcat_matcher(int_array* token_spans, uint32_t count, uint32_t last) {
  if (!token_spans) return;
  for (uint32_t i = 0; i < 2 * count && i < token_spans->size; i++) {
    uint32_t v = (uint32_t)token_spans->items[i];
    if (v) v--;
    if (v > last) v = last;
    token_spans->items[i] = (int32_t)v;
  }
}

int32_t append_spans_mcat_matcher(int_array* token_spans, int_array* byte_spans, d_string* infos,
                                  uint32_t* occurrences, const int_array* new_token_spans,
                                  const int_array* new_byte_spans, const int_array* new_numbers, uint32_t count) {
  if (count == 0) return 1;
  uint32_t at = *occurrences;
  if (!reserve_doubling_int_array(token_spans, 2 * (at + count)) ||
      !reserve_doubling_int_array(byte_spans, 2 * (at + count)))
    return 0;
  for (uint32_t i = 0; i < 2 * count; i++) {
    token_spans->items[2 * at + i] = get_int_array(new_token_spans, i);
    byte_spans->items[2 * at + i] = get_int_array(new_byte_spans, i);
  }
  infos->len = skip_strings(infos, at);
  for (uint32_t i = 0; i < count; i++)
    if (!append_number(infos, get_int_array(new_numbers, i))) return 0;
  *occurrences = at + count;
  return 1;
}

uint32_t match_ruxo_link_mcat_matcher(int_array* token_spans, int_array* byte_spans, int_array* numbers,
                                      uint32_t* found, const char* text, mcat_link_matcher* link,
                                      const int_array* raw_map, uint32_t last, mcat_engine* engine) {
  return match_link(call_ruxo, token_spans, byte_spans, numbers, found, text, link, raw_map, last, 0, engine);
}

uint32_t match_concepts_link_mcat_matcher(int_array* token_spans, int_array* byte_spans, int_array* numbers,
                                          uint32_t* found, const char* text, mcat_link_matcher* link,
                                          const int_array* raw_map, uint32_t last, int32_t variant,
                                          mcat_engine* engine) {
  return match_link(call_concepts, token_spans, byte_spans, numbers, found, text, link, raw_map, last, variant,
                    engine);
}

void sort_spans_by_byte_mcat_matcher(int_array* bytes, int_array* tokens, int_array* numbers, int32_t first,
                                     int32_t last) {
  auto swap = [&](int32_t a, int32_t b) {
    for (int32_t w = 0; w < 2; w++) {
      int32_t t = bytes->items[2 * a + w];
      bytes->items[2 * a + w] = bytes->items[2 * b + w];
      bytes->items[2 * b + w] = t;
      t = tokens->items[2 * a + w];
      tokens->items[2 * a + w] = tokens->items[2 * b + w];
      tokens->items[2 * b + w] = t;
    }
    int32_t t = numbers->items[a];
    numbers->items[a] = numbers->items[b];
    numbers->items[b] = t;
  };
  if (first < 0 || last < first) return;
  if ((uint64_t)2 * (uint32_t)last + 1 >= bytes->size || (uint64_t)2 * (uint32_t)last + 1 >= tokens->size ||
      (uint32_t)last >= numbers->size)
    return;
  while (first < last) {
    // The first element is the pivot; Lomuto partition around it.
    uint32_t pivot = (uint32_t)bytes->items[2 * first];
    int32_t store = first;
    for (int32_t i = first + 1; i <= last; i++)
      if ((uint32_t)bytes->items[2 * i] < pivot) swap(++store, i);
    swap(first, store);
    // Recurse into the smaller side, loop over the larger: the stack stays logarithmic.
    if (store - first < last - store) {
      sort_spans_by_byte_mcat_matcher(bytes, tokens, numbers, first, store - 1);
      first = store + 1;
    } else {
      sort_spans_by_byte_mcat_matcher(bytes, tokens, numbers, store + 1, last);
      last = store - 1;
    }
  }
}

uint32_t match_mcat_matcher(int_array* token_spans, int_array* byte_spans, d_string* infos, uint32_t* token_count,
                            const char* text, const char* raw_text, int32_t at_start, int32_t at_end,
                            int32_t match_type, mcat_matcher* m, mcat_engine* e, case_mapping* cases,
                            int32_t concepts_variant, mcatrules_context* context, uni_punc_mapping* punctuation,
                            uint32_t* word_count, mcat_link_matcher* rules_concepts, mcat_link_matcher* rules_ruxo,
                            int32_t skip_links) {
  (void)context;
  if (token_count) *token_count = 0;
  if (word_count) *word_count = 0;
  tokenizer_o* t = m ? m->tokenizer : rules_concepts ? rules_concepts->tokenizer : rules_ruxo ? rules_ruxo->tokenizer
                                                                                                : nullptr;
  if (!t) {
    report_located_error(ERR_ERROR, __FILE__, __LINE__, "UNKNOWN_FUNCTION_NAME",
                         new_printf_d_string("NO Tokenizer found \n"));
    empty_outputs(token_spans, byte_spans, infos);
    return 0;
  }
  if (!text || !e || !token_spans || !byte_spans || !infos) return 0;
  empty_outputs(token_spans, byte_spans, infos);
  const uint8_t* lower = get_lower_table_case();
  uint64_t length = strlen(text);
  if (length >= 0x7FFFFFFF) return 0;
  int_array* raw = take_int_array_scratch_pool(e->scratch);
  if (!raw) return 0;
  uint32_t found = 0;
  bool ok = reserve_doubling_int_array(raw, (uint32_t)length + 1) &&
            reserve_doubling_int_array(e->byte_tokens, (uint32_t)length + 4) &&
            reserve_doubling_int_array(e->token_table, 64);
  joined c = make_joined(e->cased, e->cased_map), f = make_joined(e->folded, e->folded_map);
  uint32_t n = 1, words = 0;
  // The raw byte map serves only the links and the literal dictionary over the
  // raw text; without them its per-byte fill is skipped.
  const bool raw_wanted = !m || m->fpat_11 || (!skip_links && (m->ruxo_matcher || m->concepts_matcher));
  if (ok) {
    raw->items[0] = 0;
    // Start marker.
    const char* start_text = e->start_marker ? e->start_marker : "\xBC\xBD";
    ok = put_marker(c, f, lower, "/", 0) && put_marker(c, f, lower, at_start ? start_text : "!!", 0);
    set_int_array(e->token_table, 0, 0);
    set_int_array(e->token_table, 1, 6);
  }
  tkzo_state* st = ok ? t->new_state(t) : nullptr;
  if (ok && !st) ok = false;
  const bool plain = !punctuation && !cases;  // ASCII bytes are only copied and lowered
  uint64_t raw_next = 0;   // first raw-map position not yet set
  int64_t prev_end = -1;   // last byte of the previous token
  // A table-mode character-set tokenizer gives its tokens as spans of the
  // text: they are read there, with no copy through the state, which then
  // holds only a token that takes the byte-by-byte path below.
  const charset_tkize* table_mode = ok ? table_record_charset_tokenizer_o(t) : nullptr;
  charset_classes classes;
  if (table_mode) classes_charset_tkize(table_mode, &classes);
  uint32_t span_start = 0, span_stop = 0;
  tkzo_state* cur = nullptr;
  // The token loop is built twice, for the spans and for the slots, so that
  // neither pays per token for the choice between them.
  auto tokens = [&](auto table_tag) {
    constexpr bool table_spans = decltype(table_tag)::value;
    auto next = [&](bool first) {
      if constexpr (table_spans) {
        span_stop = next_span_charset_tkize(&classes, text, first ? 0 : span_stop, CHARSET_SCAN_LIMIT, &span_start);
        return span_stop != 0;
      } else {
        cur = first ? t->first_token(t, st, text) : t->next_token(t, st, text);
        return cur != nullptr;
      }
    };
    // The character-set scans never set the type: the state keeps its first.
    const uint32_t span_type = st->token_type;
    const bool span_words = span_type != TOKEN_TYPE_UNKNOWN && span_type != TOKEN_TYPE_DEFAULT &&
                            span_type != TOKEN_TYPE_PUNCT && span_type != TOKEN_TYPE_NEWLINE;
    for (bool more = next(true); more && ok; more = next(false)) {
      uint64_t s, end;
      if constexpr (table_spans) {
        // A span lies inside the text and ends where it starts or later.
        s = span_start;
        end = span_stop - 1;
      } else {
        s = cur->start;
        end = cur->end;
        if (s >= length) s = length ? length - 1 : 0;
        if (end >= length) end = length ? length - 1 : 0;
        if (end < s) end = s;
      }
      int_array* table = e->token_table;
      if (2 * n + 1 < table->size) {
        table->items[2 * n] = (int32_t)s;
        table->items[2 * n + 1] = (int32_t)end;
      } else if (!set_int_array(table, 2 * n, (int32_t)s) || !set_int_array(table, 2 * n + 1, (int32_t)end)) {
        ok = false;
        break;
      }
      int32_t before = n < 2 ? 0 : (int32_t)(n - 2);
      // The maps through local pointers: the stores cannot then touch the
      // arrays' records, and the fills run as block stores.
      int32_t* byte_map = e->byte_tokens->items;
      if constexpr (table_spans) {
        // Spans come in order and never overlap: what a fill writes past its
        // end is written again by the next fill, or by the fill after the
        // last token, and past the text the map has room for it.
        fill_ints_over(byte_map, (uint64_t)(prev_end + 1), s, before);
        fill_ints_over(byte_map, s, end + 1, (int32_t)(n - 1));
      } else {
        if ((int64_t)s > prev_end + 1) fill_ints(byte_map, (uint64_t)(prev_end + 1), s, before);
        if (length) fill_ints(byte_map, s, end + 1, (int32_t)(n - 1));
      }
      if ((int64_t)end > prev_end) prev_end = (int64_t)end;
      if (raw_wanted) {
        int32_t* raw_map = raw->items;
        const uint64_t raw_stop = end < length ? end + 1 : length;
        for (; raw_next < raw_stop; raw_next++) raw_map[raw_next] = (int32_t)n;
      }
      // A span's bytes are word bytes, never the NUL, and the text's NUL ends
      // the readable bytes after it.
      const char* tok = table_spans ? text + span_start : cur->text->buf;
      // The token's text is a d_string: its length bounds the bytes read
      // below (they stop at its NUL) without counting them again.
      uint64_t tok_len = table_spans ? span_stop - span_start : tok ? cur->text->len : 0;
      uint64_t readable = table_spans ? length + 1 - span_start : tok ? cur->text->capacity : 0;
      // The 16 beyond the widest form are the block stores' overrun.
      if (!room(c, 3 * tok_len + 17) || !room(f, 3 * tok_len + 17)) {
        ok = false;
        break;
      }
      const uint8_t* p = (const uint8_t*)(tok ? tok : "");
      const uint8_t* base = p;
      if (plain && tok && put_ascii_token(c, f, p, readable, tok_len, n)) {
        p = (const uint8_t*)"";
      } else {
        put(c, '/', n);
        put(f, '/', n);
        if (table_spans) {
          // The general path reads the token up to its NUL: a copy in the state.
          set_n_d_string(st->text, tok, tok_len);
          if (st->text->len != tok_len) {
            ok = false;
            break;
          }
          p = base = (const uint8_t*)st->text->buf;
        }
      }
      while (*p) {
        if (plain && *p < 0x80 && *p != '/') {
          // A run of plain ASCII bytes: as fold_bytes writes them, with the buffers held
          // in locals (room for the whole token was made above).
          char* cb = c.s->buf + c.pos;
          char* fb = f.s->buf + f.pos;
          int32_t* cm = c.map->items + c.pos;
          int32_t* fm = f.map->items + f.pos;
          uint64_t k = 0;
          for (; p[k] && p[k] < 0x80 && p[k] != '/'; k++) {
            cb[k] = (char)p[k];
            fb[k] = (char)lower[p[k]];
            cm[k] = (int32_t)n;
            fm[k] = (int32_t)n;
          }
          c.pos += k;
          f.pos += k;
          p += k;
          continue;
        }
        if (*p == '/') {
          put(c, ' ', n);
          put(c, 's', n);
          put(f, ' ', n);
          put(f, 's', n);
          p++;
          continue;
        }
        uint32_t len = 1;
        if (punctuation) {
          uint16_t point = decode_char_utf8(&len, (const char*)p);
          uint32_t mapped = lookup_uni_punc_mapping(punctuation, point);
          if (mapped != 0) {
            char enc[4];
            uint32_t k = encode_char_utf8(enc, (uint16_t)mapped);
            if (enc[0] == ',' || enc[0] == '\'') {
              // The rest of the token counts as the next token number: its
              // table entries are written so that its byte offsets hold.
              uint64_t at = s + (uint64_t)(p - base);
              uint64_t next = at + len;
              if (next > end) next = end;
              put(c, '/', n);
              put(f, '/', n);
              set_int_array(e->token_table, 2 * n + 1, (int32_t)(at > s ? at - 1 : s));
              n++;
              if (!set_int_array(e->token_table, 2 * n, (int32_t)next) ||
                  !set_int_array(e->token_table, 2 * n + 1, (int32_t)end)) {
                ok = false;
                break;
              }
            } else {
              for (uint32_t i = 0; i < k; i++) {
                put(c, (uint8_t)enc[i], n);
                put(f, (uint8_t)enc[i], n);
              }
            }
            p += len;
            continue;
          }
        }
        if (cases) {
          uint16_t point = decode_char_utf8(&len, (const char*)p);
          uint32_t mapped = point < 0xFFFF && cases->lower ? (uint32_t)get_int_array(cases->lower, point) : 0;
          if (mapped != 0) {
            char enc[4];
            uint32_t k = encode_char_utf8(enc, (uint16_t)mapped);
            for (uint32_t i = 0; i < len; i++) put(c, p[i], n);
            for (uint32_t i = 0; i < k; i++) put(f, (uint8_t)enc[i], n);
          } else {
            for (uint32_t i = 0; i < len; i++) {
              put(c, p[i], n);
              put(f, p[i], n);
            }
          }
          p += len;
          continue;
        }
        p += fold_bytes(c, f, p, lower, n);
      }
      if constexpr (table_spans) {
        if (span_words) words++;
      } else {
        uint32_t type = cur->token_type;
        if (type != TOKEN_TYPE_UNKNOWN && type != TOKEN_TYPE_DEFAULT && type != TOKEN_TYPE_PUNCT &&
            type != TOKEN_TYPE_NEWLINE)
          words++;
      }
      n++;
    }
  };
  if (ok) {
    if (table_mode)
      tokens(std::true_type{});
    else
      tokens(std::false_type{});
    t->free_state(t, st, 0);
  }
  uint32_t last = n >= 2 ? n - 2 : 0;
  if (ok) {
    // Bytes after the last token belong to it.
    for (int64_t p = prev_end + 1; p < (int64_t)length; p++) e->byte_tokens->items[p] = (int32_t)last;
    // End marker.
    set_int_array(e->token_table, 2 * n, (int32_t)c.pos);
    const char* end_text = e->end_marker ? e->end_marker : "\xBD\xBC";
    ok = put_marker(c, f, lower, "/", n - 1) && put_marker(c, f, lower, at_end ? end_text : "!!", n - 1) &&
         put_marker(c, f, lower, "/", n - 1);
    set_int_array(e->token_table, 2 * n + 1, (int32_t)c.pos - 1);
    if (raw_wanted)
      for (; raw_next <= length; raw_next++) raw->items[raw_next] = (int32_t)n;
  }
  if (ok) {
    c.s->buf[c.pos] = 0;
    c.s->len = c.pos;
    f.s->buf[f.pos] = 0;
    f.s->len = f.pos;
    if (token_count) *token_count = n - 1;
    if (word_count) *word_count = words;
  }
  const char* cased = e->cased->buf;
  const char* folded = e->folded->buf;
  if (ok && !m) {
    // Rule-set link mode: only the links run, sorted together when both did.
    uint32_t k = 0;
    match_ruxo_link_mcat_matcher(e->link_token_spans, e->link_byte_spans, e->link_ids, &k, text, rules_ruxo, raw,
                                 last, e);
    match_concepts_link_mcat_matcher(e->link_token_spans, e->link_byte_spans, e->link_ids, &k, text, rules_concepts,
                                     raw, last, concepts_variant, e);
    if (rules_ruxo && rules_concepts && k > 0)
      sort_spans_by_byte_mcat_matcher(e->link_byte_spans, e->link_token_spans, e->link_ids, 0, (int32_t)k - 1);
    append_spans_mcat_matcher(token_spans, byte_spans, infos, &found, e->link_token_spans, e->link_byte_spans,
                              e->link_ids, k);
  } else if (ok) {
    if (m->clmatcher_1 || m->clmatcher_2) {
      // The engine's kept lookups are known stale once any rule set, hash or
      // classifier was released since: an object made at a freed one's address
      // never reads them.
      keep_epochs_hash_match_memo(e->term_memo, epoch_mcatrules(), epoch_hash_match());
      match_offsets* holder = new_match_offsets_classifier();
      if (!holder) ok = false;
      ok = ok && run_clmatcher(m->clmatcher_1, folded, (uint32_t)e->folded->len, e->folded_map,
                               (uint32_t)match_type, holder, token_spans, byte_spans, infos, &found, last, e);
      ok = ok && run_clmatcher(m->clmatcher_2, cased, (uint32_t)e->cased->len, e->cased_map,
                               (uint32_t)match_type, holder, token_spans, byte_spans, infos, &found, last, e);
      free_match_offsets_classifier(holder, 0);
    }
    ok = ok && run_fpat(m->fpat_3, folded, e->folded_map, (uint32_t)match_type, token_spans, byte_spans, infos,
                        &found, last, e);
    ok = ok && run_fpat(m->fpat_5, cased, e->cased_map, (uint32_t)match_type, token_spans, byte_spans, infos,
                        &found, last, e);
    ok = ok && run_fpat(m->fpat_8, folded, e->folded_map, 0, token_spans, byte_spans, infos, &found, last, e);
    ok = ok && run_fpat(m->fpat_9, cased, e->cased_map, 0, token_spans, byte_spans, infos, &found, last, e);
    if (ok && !skip_links && (m->ruxo_matcher || m->concepts_matcher)) {
      uint32_t k = 0;
      match_ruxo_link_mcat_matcher(e->link_token_spans, e->link_byte_spans, e->link_ids, &k, text, m->ruxo_matcher,
                                   raw, last, e);
      match_concepts_link_mcat_matcher(e->link_token_spans, e->link_byte_spans, e->link_ids, &k, text,
                                       m->concepts_matcher, raw, last, concepts_variant, e);
      ok = append_spans_mcat_matcher(token_spans, byte_spans, infos, &found, e->link_token_spans,
                                     e->link_byte_spans, e->link_ids, k);
    }
    if (ok && m->numeric_matcher) {
      e->more_infos->len = 0;
      uint32_t k = match_mcat_numeric_matcher(e->more_token_spans, e->more_byte_spans, e->more_infos, text,
                                              m->numeric_matcher, e->scratch);
      ok = append_strings(token_spans, byte_spans, infos, &found, e->more_token_spans, e->more_byte_spans,
                          e->more_infos, k);
    }
    if (ok && m->fpat_11) {
      const char* r = raw_text ? raw_text : text;
      uint32_t k = match_fpat(e->match_positions, nullptr, e->match_values, r, m->fpat_11, 0);
      if (k) {
        to_positions(e->more_token_spans, e->more_byte_spans, k, r, e->match_positions, raw, e->token_table, last);
        e->more_infos->len = 0;
        for (uint32_t i = 0; i < k && ok; i++) ok = append_number(e->more_infos, get_int_array(e->match_values, i) - 1);
        ok = ok && append_strings(token_spans, byte_spans, infos, &found, e->more_token_spans, e->more_byte_spans,
                                  e->more_infos, k);
      }
    }
  }
  recycle_int_array_scratch_pool(e->scratch, raw);
  return found;
}
