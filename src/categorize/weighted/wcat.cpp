// The weighted categorizer: build from a weight file, stored form, memory
// image and the run over a text.
#include "categorize/weighted/wcat.h"

#include <locale.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/native_path.h"
#include "termlookup/huf_hash_string/image_parts.h"
#include "containers/hash/hash_fastmod.h"
#include "containers/hash/hash_string.h"
#include "containers/static_hash/static_hash_string.h"
#include "patterns/fpat/fpat.h"
#include "patterns/fpat/fpat_build.h"
#include "tokenizers/loader/tokenizer_o_2.h"
#include "memory/mem/mem.h"
#include "base/array/array_2d.h"
#include "base/array/array_put.h"
#include "base/array/float_array.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "base/error/error.h"
#include "base/load/load.h"
#include "categorize/rule_match/mcat_context.h"
#include "categorize/rule_match/mcat_result.h"
#include "categorize/rule_match/mcat_wildcard.h"
#include "tokenizers/case/accentuated_char.h"
#include "tokenizers/case/case_semantic.h"
#include "tokenizers/tokenizer_o/tkzo_state.h"
#include "tokenizers/tokenizer_o/tokenizer_ops.h"
#include "unicode/u_tokenizer_o/tokenizer_o.h"
#include "unicode/unicode_db/case_mapping.h"
#include "unicode/utf8/utf8.h"

namespace {

constexpr uint32_t ABSENT = 100000000;
constexpr const char* CORRUPT = "Incorrect file type";

// ---- the epoch of term ids kept across runs

// Moves on whenever a categorizer is freed or given another tokenizer: a run's
// buffers keep term ids only for the categorizer and epoch they were found
// under, so that a categorizer built where a freed one was never sees its ids.
uint64_t wcat_epoch = 1;

void bump_epoch() { __atomic_fetch_add(&wcat_epoch, 1, __ATOMIC_ACQ_REL); }
uint64_t current_epoch() { return __atomic_load_n(&wcat_epoch, __ATOMIC_ACQUIRE); }

// Dictionary values past this many are resolved afresh every time: the slots
// grow with the largest value seen.
constexpr uint32_t MEMO_VALUES = 1u << 21;
// Span text kept, at most.
constexpr uint64_t MEMO_TEXT = 16u << 20;

// ---- shared pointers published once

// Attaches t to *slot when the slot is still empty; the reference is taken
// only by the thread whose compare-and-swap wins.
void attach_once(tokenizer_o** slot, tokenizer_o* t) {
  if (!t) return;
  tokenizer_o* expected = nullptr;
  if (__atomic_compare_exchange_n(slot, &expected, t, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE))
    __atomic_fetch_add(&t->ref_count, 1u, __ATOMIC_RELAXED);
}

tokenizer_o* load_tokenizer(tokenizer_o* const* slot) { return __atomic_load_n(slot, __ATOMIC_ACQUIRE); }

// A dictionary and each of its sub-dictionaries get t where they have none.
void attach_dictionary(fpat* d, tokenizer_o* t) {
  if (!d || !t) return;
  attach_once(&d->tokenizer, t);
  for (uint32_t i = 0; d->subdics && i < d->nb_subdics; i++) attach_dictionary(d->subdics[i], t);
}

// ---- folding

// Whether the lower-case table maps the bytes below 0x80 as ASCII does (A-Z
// down, every other byte to itself), so that ASCII runs fold sixteen at a time.
bool ascii_lower_table(const uint8_t* lower) {
  for (uint32_t b = 0; b < 0x80; b++)
    if (lower[b] != (b >= 'A' && b <= 'Z' ? b + 32 : b)) return false;
  return true;
}

// Folds text[0 .. n) byte by byte through lower into o.
void fold_bytes(char* o, const char* text, uint64_t n, const uint8_t* lower) {
  uint64_t i = 0;
#if defined(__SSE2__)
  static const bool ascii = ascii_lower_table(get_lower_table_case());
  if (ascii && lower == get_lower_table_case()) {
    const __m128i before_a = _mm_set1_epi8('A' - 1), after_z = _mm_set1_epi8('Z' + 1), gap = _mm_set1_epi8(32);
    for (; i + 16 <= n; i += 16) {
      __m128i v = _mm_loadu_si128((const __m128i*)(text + i));
      // A byte of 0x80 or more reads negative: the table folds its block.
      if (_mm_movemask_epi8(v)) {
        for (uint64_t j = i; j < i + 16; j++) o[j] = (char)lower[(uint8_t)text[j]];
        continue;
      }
      __m128i upper = _mm_and_si128(_mm_cmpgt_epi8(v, before_a), _mm_cmplt_epi8(v, after_z));
      _mm_storeu_si128((__m128i*)(o + i), _mm_add_epi8(v, _mm_and_si128(upper, gap)));
    }
  }
#endif
  for (; i < n; i++) o[i] = (char)lower[(uint8_t)text[i]];
}

// Folds the n bytes of text (NUL-terminated at or after n) into out. When
// first and last are given, folded byte i comes from the character of the text
// starting at first[i] and ending at last[i]. False when no memory.
bool fold(d_string* out, int_array* first, int_array* last, const char* text, uint64_t n, case_mapping* mapping) {
  uint64_t room = mapping ? 3 * n + 1 : n + 1;
  if (out->capacity < room && !reserve_d_string(out, room)) return false;
  if (first && (!reserve_int_array(first, (uint32_t)room) || !reserve_int_array(last, (uint32_t)room))) return false;
  char* o = out->buf;
  uint64_t k = 0;
  const uint8_t* lower = mapping ? nullptr : get_lower_table_case();
  if (!mapping && !first) {
    // Byte for byte through the table: every byte stays in place.
    fold_bytes(o, text, n, lower);
    o[n] = 0;
    out->len = n;
    return true;
  }
  for (uint64_t i = 0; i < n;) {
    char buf[4];
    uint32_t taken = 1, made = 1;
    const char* put = buf;
    if (mapping) {
      uint16_t cp = decode_char_utf8(&taken, text + i);
      if (taken < 1) taken = 1;
      if (i + taken > n) taken = (uint32_t)(n - i);
      int32_t to = cp != 0xFFFF && mapping->lower ? get_int_array(mapping->lower, cp) : 0;
      if (to > 0 && to <= 0xFFFF) {
        made = encode_char_utf8(buf, (uint16_t)to);
      } else {
        put = text + i;
        made = taken;
      }
    } else {
      buf[0] = (char)lower[(uint8_t)text[i]];
    }
    for (uint32_t j = 0; j < made; j++) {
      o[k] = put[j];
      if (first) {
        first->items[k] = (int32_t)i;
        last->items[k] = (int32_t)(i + taken - 1);
      }
      k++;
    }
    i += taken;
  }
  o[k] = 0;
  out->len = k;
  return true;
}

// ---- term keys

// "/" then each token's text followed by "/".
void make_key(d_string* key, const char* text, tokenizer_o* t, tkzo_state* state) {
  set_d_string(key, "/");
  if (!t || !state) return;
  for (tkzo_state* s = t->first_token(t, state, text); s; s = t->next_token(t, state, text)) {
    if (s->text) append_bytes_d_string(key, s->text->buf, s->text->len);
    append_char_d_string(key, '/');
  }
}

tkzo_state* new_state(tokenizer_o* t) { return t && t->new_state ? t->new_state(t) : nullptr; }
void free_state(tokenizer_o* t, tkzo_state* s) {
  if (t && s && t->free_state) t->free_state(t, s, 0);
}

// ---- build

double parse_double_c(const char* text) {
  static locale_t c = newlocale(LC_NUMERIC_MASK, "C", (locale_t)0);
  return c ? strtod_l(text, nullptr, c) : strtod(text, nullptr);
}

// The work tables of a build.
struct build_tables {
  hash_string* names;
  float_array* thresholds;
  hash_string* keys;
  float_array_2d* weights;
  d_strings* folded_terms;
  d_strings* cased_terms;
  d_string* line;
  d_string* term;
  d_string* folded;
  d_string* key;
  uint32_t categories;
};

void free_tables(build_tables& b) {
  if (b.names) free_hash_string(b.names);
  if (b.thresholds) free_array(b.thresholds);
  if (b.keys) free_hash_string(b.keys);
  if (b.weights) free_float_array_2d(b.weights);
  if (b.folded_terms) free_d_strings(b.folded_terms, 0);
  if (b.cased_terms) free_d_strings(b.cased_terms, 0);
  if (b.line) free_d_string(b.line);
  if (b.term) free_d_string(b.term);
  if (b.folded) free_d_string(b.folded);
  if (b.key) free_d_string(b.key);
}

// Reads the weight file's lines into the tables; false when no memory.
bool read_weights(FILE* f, build_tables& b, tokenizer_o* t, case_mapping* mapping) {
  tkzo_state* state = new_state(t);
  if (!state) return false;
  while (read_line_d_string(b.line, f)) {
    const char* text = b.line->buf;
    if (!*text) continue;
    const char* comma = strchr(text, ',');
    const char* colon = comma ? strchr(comma + 1, ':') : nullptr;
    if (!comma || !colon) {
      REPORT_ERROR(ERR_WARNING, "Weight line without \",\" and \":\" skipped: %s", text);
      continue;
    }
    uint64_t n = (uint64_t)(comma - text);
    bool cased = strstr(text, "_C,") != nullptr;
    if (cased && n >= 2 && text[n - 2] == '_' && text[n - 1] == 'C') n -= 2;
    set_n_d_string(b.term, text, n);
    if (!fold(b.folded, nullptr, nullptr, b.term->buf, b.term->len, mapping)) break;
    double value = parse_double_c(colon + 1);
    if (!strcmp(b.folded->buf, "__threshold")) {
      set_n_d_string(b.key, comma + 1, (uint64_t)(colon - comma - 1));
      set_float_array(b.thresholds, b.categories, (float)value);
      set_hash_string(b.names, b.key->buf, b.categories);
      b.categories++;
      continue;
    }
    if (!b.categories) {
      REPORT_ERROR(ERR_WARNING, "Weight line before the first threshold line skipped: %s", text);
      continue;
    }
    const char* term = cased ? b.term->buf : b.folded->buf;
    append_d_strings(cased ? b.cased_terms : b.folded_terms, term);
    make_key(b.key, term, t, state);
    uint32_t id = find_or_add_hash_string(b.key->buf, b.keys);
    if (id == ABSENT) continue;
    set_float_array_2d(b.weights, id, b.categories - 1, (float)value);
  }
  free_state(t, state);
  return true;
}

// Writes "term,position" lines; false when the file cannot be created.
bool write_entries(const char* path, const d_strings* terms) {
  FILE* f = fopen_native(path, "w");
  if (!f) {
    REPORT_ERROR(ERR_ERROR, "Could not create file %s", path);
    return false;
  }
  for (uint32_t i = 0; i < terms->count; i++) fprintf(f, "%s,%d\n", get_d_strings(nullptr, terms, i), (int)i);
  return fclose(f) == 0;
}

void remove_entries_files(const char* path) {
  remove_native(path);
  static const char* const suffixes[3] = {".m1.tmp", ".m2.tmp", ".m3.tmp"};
  for (const char* suffix : suffixes) {
    d_string* p = new_printf_d_string("%s%s", path, suffix);
    if (p) remove_native(p->buf);
    if (p) free_d_string(p);
  }
}

void convert_all(fpat* d) {
  if (!d) return;
  convert_fsos_fpat(d);
  for (uint32_t i = 0; d->subdics && i < d->nb_subdics; i++) convert_all(d->subdics[i]);
}

fpat* build_dictionary(const char* path, tokenizer_o* t, case_semantic* cases) {
  uint32_t set_count = 0, item_count = 0;
  int_array* starts = new_int_array(100);
  int_array* items = new_int_array(100);
  fpat* d = starts && items
                ? build_class_fpat_mcat_matcher(path, t, cases, &set_count, starts, &item_count, items, 0, 0, nullptr)
                : nullptr;
  if (starts) free_array(starts);
  if (items) free_array(items);
  // Matching walks the automata once per text: the direct-index formats serve it best.
  if (d) convert_all(d);
  return d;
}

// ---- stored form

void write_body(FILE* f, wcat* w, bool compact) {
  bool old = wants_layout_before(WCAT_CASE_SENSITIVE_DATE);
  write_uint32_stream(f, WCAT_TAG);
  write_uint32_stream(f, old ? 1 : WCAT_VERSION);
  write_uint32_stream(f, w->category_count);
  write_static_hash_string(f, w->category_names);
  for (uint32_t i = 0; i < w->category_count; i++) write_float_stream(f, w->thresholds[i]);
  write_uint32_stream(f, w->term_count);
  write_static_hash_string(f, w->term_keys);
  write_float_array_2d(f, w->weights);
  void (*write_dic)(FILE*, fpat*) = compact && !old ? write_fpat_compact : write_fpat;
  write_dic(f, w->folded);
  if (w->category_map && w->map_count) {
    write_uint32_stream(f, w->map_count);
    for (uint32_t i = 0; i < w->map_count; i++) write_uint32_stream(f, w->category_map[i]);
  } else {
    write_uint32_stream(f, 0);
  }
  if (old) return;
  if (w->cased) {
    write_uint32_stream(f, 1);
    write_dic(f, w->cased);
  } else {
    write_uint32_stream(f, 0);
  }
}

wcat* corrupt(wcat* w) {
  REPORT_ERROR(ERR_ERROR, "%s", CORRUPT);
  free_wcat(w, 0);
  return nullptr;
}

void release_tokenizer(tokenizer_o* t, uint32_t owner) {
  if (!t) return;
  if (t->owner == (uint32_t)-1) {
    if (t->free_image) t->free_image(t);
    return;
  }
  free_tokenizer_o(t, owner);
}

// ---- image rebuild

wcat* rebuild(const wcat* image, term_image::mover& m, bool checked) {
  if (checked && (!image_range_holds(m.range, image, sizeof *image) || !image_aligned(image, 8))) {
    REPORT_ERROR(ERR_ERROR, "%s", CORRUPT);
    return nullptr;
  }
  wcat* w = (wcat*)term_image::copy_record(m.region, image, sizeof *image);
  if (!w) return nullptr;
  w->owner = (uint32_t)-1;
  w->refcount = 0;
  w->in_region = m.region != nullptr;
  const uint64_t d = m.move.magnitude;
  const int32_t dir = m.move.direction;
  static_hash_string* names = (static_hash_string*)term_image::moved(m, w->category_names, sizeof(static_hash_string), 8);
  w->thresholds = (float*)term_image::moved(m, w->thresholds, (uint64_t)w->category_count * 4, 4);
  static_hash_string* keys = (static_hash_string*)term_image::moved(m, w->term_keys, sizeof(static_hash_string), 8);
  void* weights = term_image::moved(m, w->weights, sizeof(float_array_2d), 8);
  fpat* folded = (fpat*)term_image::moved(m, w->folded, sizeof(fpat), 8);
  fpat* cased = (fpat*)term_image::moved(m, w->cased, sizeof(fpat), 8);
  w->category_map = w->category_map ? (uint32_t*)term_image::moved(m, w->category_map, (uint64_t)w->map_count * 4, 4)
                                    : nullptr;
  if (!w->category_map) w->map_count = 0;
  tokenizer_o* tokenizer = (tokenizer_o*)term_image::moved(m, w->tokenizer, sizeof(tokenizer_o), 8);
  w->category_names = w->term_keys = nullptr;
  w->weights = nullptr;
  w->folded = w->cased = nullptr;
  w->tokenizer = nullptr;
  bool ok = m.ok && (w->thresholds || !w->category_count);
  if (ok && names) {
    w->category_names = checked ? offset_pointers_in_range_static_hash_string(names, m.move, m.region, m.range)
                                : offset_pointers_static_hash_string_with_plmr(names, d, dir, m.region);
    ok = w->category_names != nullptr;
  }
  if (ok && keys) {
    w->term_keys = checked ? offset_pointers_in_range_static_hash_string(keys, m.move, m.region, m.range)
                           : offset_pointers_static_hash_string_with_plmr(keys, d, dir, m.region);
    ok = w->term_keys != nullptr;
  }
  if (ok && weights) {
    w->weights = checked ? copy_float_array_2d_in_range(weights, m.move, m.region, m.range)
                         : copy_float_array_2d_with_plmr(weights, d, dir, m.region);
    ok = w->weights != nullptr;
  }
  if (ok && folded) {
    w->folded = checked ? offset_pointers_in_range_fpat(folded, m.move, m.region, m.range)
                        : offset_pointers_fpat_with_plmr(folded, d, dir, m.region);
    ok = w->folded != nullptr;
  }
  if (ok && cased) {
    w->cased = checked ? offset_pointers_in_range_fpat(cased, m.move, m.region, m.range)
                       : offset_pointers_fpat_with_plmr(cased, d, dir, m.region);
    ok = w->cased != nullptr;
  }
  if (ok && tokenizer) {
    w->tokenizer = checked ? offset_pointers_in_range_tokenizer_o(tokenizer, m.move, m.region, m.range)
                           : offset_pointers_tokenizer_o_with_plmr(tokenizer, d, dir, m.region);
    ok = w->tokenizer != nullptr;
  }
  if (!ok) {
    if (checked && !m.ok) REPORT_ERROR(ERR_ERROR, "%s", CORRUPT);
    free_wcat(w, -1);
    return nullptr;
  }
  return w;
}

// ---- run

// The engine's map from offsets of an extracted field text to offsets in the document.
int_array* position_map(mcat_engine* engine) { return engine ? engine->work_ints : nullptr; }

int32_t mapped(const int_array* map, int32_t v) {
  return map && v >= 0 && (uint32_t)v < map->size ? map->items[v] : v;
}

// One run's view of the object and its buffers.
struct run_state {
  wcat* w;
  wcat_work* k;
  tokenizer_o* tokenizer;  // builds the term keys
  tkzo_state* state;       // made on the first key built
  uint32_t reported;
  uint32_t records;
  bool memo;               // the buffers' kept term ids serve this run
  bool failed;             // no memory for the tokenizer's state: nothing is reported
};

// Per category: first record, last record, record count. Records hold first
// and last byte, first and last token, next record.
bool reset_run(run_state& r) {
  uint32_t c = r.w->category_count;
  if (!reserve_int_array(r.k->heads, 3 * c + 3) || !reserve_float_array(r.k->scores, c + 1)) return false;
  for (uint32_t i = 0; i < c; i++) {
    r.k->heads->items[3 * i] = -1;
    r.k->heads->items[3 * i + 1] = -1;
    r.k->heads->items[3 * i + 2] = 0;
    r.k->scores->items[i] = 0.0f;
  }
  return true;
}

// Record at (the match's four positions) appended to category c's chain.
// Stored member by member: a block copy would make the compiler read the
// arrays' pointers again after it.
inline void link_record(int32_t* records, int32_t* heads, uint32_t at, uint32_t c, const int32_t pos[4]) {
  int32_t* rec = records + 5 * at;
  rec[0] = pos[0];
  rec[1] = pos[1];
  rec[2] = pos[2];
  rec[3] = pos[3];
  rec[4] = -1;
  int32_t* head = heads + 3 * c;
  if (head[1] >= 0) {
    records[5 * head[1] + 4] = (int32_t)at;
  } else {
    head[0] = (int32_t)at;
  }
  head[1] = (int32_t)at;
  head[2]++;
}

bool record_match(run_state& r, uint32_t c, const int32_t pos[4]) {
  uint32_t at = r.records;
  if (5 * at + 5 > r.k->records->size && !reserve_doubling_int_array(r.k->records, 5 * at + 5)) return false;
  link_record(r.k->records->items, r.k->heads->items, at, c, pos);
  r.records++;
  return true;
}

// The term id of a span's text (its key built with the run's tokenizer), or 100000000.
uint32_t term_of(run_state& r, const char* span) {
  if (!r.state && !(r.state = new_state(r.tokenizer))) {
    r.failed = true;
    return ABSENT;
  }
  make_key(r.k->key, span, r.tokenizer, r.state);
  return find_static_hash_string(r.k->key->buf, r.w->term_keys);
}

// Whether the buffers' kept term ids serve a run of w with tokenizer t; they
// are dropped when they were kept for another categorizer, tokenizer or epoch.
// A categorizer living in a region is released with it, unseen: its runs keep
// nothing.
bool prepare_memo(wcat_work* k, const wcat* w, const tokenizer_o* t) {
  if (w->in_region) return false;
  if (!k->memo_slots && !(k->memo_slots = new_int_array(256))) return false;
  if (!k->memo_text && !(k->memo_text = new_d_string(1024))) return false;
  uint64_t epoch = current_epoch();
  if (k->memo_of != w || k->memo_epoch != epoch || k->memo_tokenizer != t) {
    memset(k->memo_slots->items, 0, (uint64_t)k->memo_slots->size * sizeof(int32_t));
    k->memo_text->len = 0;
    k->memo_of = w;
    k->memo_epoch = epoch;
    k->memo_tokenizer = t;
  }
  return true;
}

// The term's row of weights, or null; cells past its end read 0.
const float_array* row_of(const wcat* w, uint32_t id) {
  const float_array_2d* t = w->weights;
  return t && t->rows && id < t->rows->size ? (const float_array*)t->rows->items[id] : nullptr;
}

// Adds weight to category c's score, reporting the category when the sum
// reaches its threshold, and records the match under it.
inline void add_weight(run_state& r, uint32_t c, float weight, const int32_t pos[4]) {
  float before = r.k->scores->items[c];
  float after = before + weight;
  float threshold = r.w->thresholds[c];
  if (after >= threshold && threshold > before && set_int_array(r.k->reported, r.reported, (int32_t)c))
    r.reported++;
  r.k->scores->items[c] = after;
  record_match(r, c, pos);
}

// The positive weights of term id in increasing category order.
void add_weights(run_state& r, uint32_t id, const int32_t pos[4]) {
  wcat* w = r.w;
  const float_array* row = row_of(w, id);
  if (!row || !row->items) return;
  uint32_t columns = row->size < w->category_count ? row->size : w->category_count;
  for (uint32_t c = 0; c < columns; c++)
    if (row->items[c] > 0.0f) add_weight(r, c, row->items[c], pos);
}

// Kept cells: a count, then (category, weight) pairs, each 4 bytes.
void add_kept_weights(run_state& r, const char* cells, const int32_t pos[4]) {
  uint32_t count;
  memcpy(&count, cells, 4);
  wcat_work* k = r.k;
  uint32_t at = r.records;
  if (5 * ((uint64_t)at + count) > k->records->size) {
    // The records must grow: cell by cell, each growing them as it needs.
    for (uint32_t i = 0; i < count; i++) {
      uint32_t c;
      float weight;
      memcpy(&c, cells + 4 + 8 * i, 4);
      memcpy(&weight, cells + 8 + 8 * i, 4);
      add_weight(r, c, weight, pos);
    }
    return;
  }
  // The common case, a few cells per match, with the arrays held in locals:
  // the same sums, crossings and records as add_weight gives cell by cell.
  float* scores = k->scores->items;
  const float* thresholds = r.w->thresholds;
  int32_t* heads = k->heads->items;
  int32_t* records = k->records->items;
  for (uint32_t i = 0; i < count; i++) {
    uint32_t c;
    float weight;
    memcpy(&c, cells + 4 + 8 * i, 4);
    memcpy(&weight, cells + 8 + 8 * i, 4);
    float before = scores[c];
    float after = before + weight;
    float threshold = thresholds[c];
    if (after >= threshold && threshold > before && set_int_array(k->reported, r.reported, (int32_t)c))
      r.reported++;
    scores[c] = after;
    link_record(records, heads, at, c, pos);
    at++;
  }
  r.records = at;
}

uint64_t aligned4(uint64_t n) { return (n + 3) & ~(uint64_t)3; }

// A kept term: span length, term id, the span's bytes (padded to 4), then the
// weights as add_kept_weights reads them. A slot holds its offset + 1.
constexpr uint64_t KEPT_HEAD = 8;

// Keeps in the buffers, for the slot, the span text and term id followed by the
// term's positive weights (what add_weights adds), so that a later match of
// the same value and text reads them in one place. False when there is no room.
bool keep_term(run_state& r, uint32_t slot, const char* span, uint64_t n, uint32_t id) {
  wcat_work* k = r.k;
  const float_array* row = id != ABSENT ? row_of(r.w, id) : nullptr;
  uint32_t columns = row && row->items ? (row->size < r.w->category_count ? row->size : r.w->category_count) : 0;
  uint32_t count = 0;
  for (uint32_t c = 0; c < columns; c++) count += row->items[c] > 0.0f;
  uint64_t at = k->memo_text->len, cells = at + KEPT_HEAD + aligned4(n), end = cells + 4 + 8 * (uint64_t)count;
  if (end > MEMO_TEXT || !reserve_doubling_int_array(k->memo_slots, slot + 1) ||
      (end + 1 > k->memo_text->capacity && !reserve_factor_d_string(k->memo_text, end + 1, 2.0f)))
    return false;
  char* buf = k->memo_text->buf;
  uint32_t head[2] = {(uint32_t)n, id};
  memcpy(buf + at, head, KEPT_HEAD);
  memcpy(buf + at + KEPT_HEAD, span, n);
  memset(buf + at + KEPT_HEAD + n, 0, cells - at - KEPT_HEAD - n);
  memcpy(buf + cells, &count, 4);
  char* cell = buf + cells + 4;
  for (uint32_t c = 0; c < columns; c++) {
    if (!(row->items[c] > 0.0f)) continue;
    memcpy(cell, &c, 4);
    memcpy(cell + 4, &row->items[c], 4);
    cell += 8;
  }
  k->memo_text->len = end;
  k->memo_slots->items[slot] = (int32_t)(at + 1);
  return true;
}

// term_of through the kept ids: the id kept for the dictionary value is taken
// when it was found for the same span text (a value may match other texts
// than its own entry's), else the id is found and kept. *cells gets the kept
// weights, or null when they were not kept.
uint32_t resolve_term(run_state& r, int32_t value, uint32_t space, const char* span, uint64_t n,
                      const char** cells) {
  *cells = nullptr;
  wcat_work* k = r.k;
  // A key is built from the span alone, ended by its NUL.
  auto alone = [&]() -> const char* {
    return span == k->span->buf || set_n_d_string(k->span, span, n) ? k->span->buf : nullptr;
  };
  if (!r.memo || value < 0 || (uint32_t)value >= MEMO_VALUES || n >= MEMO_TEXT) {
    const char* key_text = alone();
    return key_text ? term_of(r, key_text) : ABSENT;
  }
  uint32_t slot = 2 * (uint32_t)value + space;
  const int_array* slots = k->memo_slots;
  if (slot < slots->size && slots->items[slot]) {
    uint64_t at = (uint64_t)(uint32_t)slots->items[slot] - 1;
    const char* kept = k->memo_text->buf + at;
    uint32_t head[2];
    memcpy(head, kept, KEPT_HEAD);
    if (head[0] == n && at + KEPT_HEAD + n <= k->memo_text->len) {
      const char* text = kept + KEPT_HEAD;
      if (same_key_bytes(text, span, n)) {  // spans are a word or a few
        *cells = text + aligned4(n);
        return head[1];
      }
    }
  }
  const char* key_text = alone();
  if (!key_text) return ABSENT;
  uint32_t id = term_of(r, key_text);
  if (r.state && keep_term(r, slot, key_text, n, id)) {
    uint64_t at = (uint64_t)(uint32_t)k->memo_slots->items[slot] - 1;
    *cells = k->memo_text->buf + at + KEPT_HEAD + aligned4(n);
  }
  return id;
}

// Visits the found matches in order, adding each one's weights.
void visit_matches(run_state& r, const char* text, uint64_t n, uint32_t found, bool folded, case_mapping* mapping) {
  wcat_work* k = r.k;
  int_array* bytes = k->byte_offsets;
  int_array* tokens = k->token_positions;
  uint64_t limit = folded ? k->text->len : n;
  // The matcher gives every match its byte pair, token pair and value: when the
  // arrays hold them all, they are read without a bound check per read (the
  // loop resizes none of them).
  const bool held = 2 * (uint64_t)found <= bytes->size && 2 * (uint64_t)found <= tokens->size &&
                    found <= k->values->size;
  for (uint32_t i = 0; i < found; i++) {
    int32_t s = held ? bytes->items[2 * i] : get_int_array(bytes, 2 * i);
    int32_t e = held ? bytes->items[2 * i + 1] : get_int_array(bytes, 2 * i + 1);
    int32_t value = held || i < k->values->size ? k->values->items[i] : -1;
    if (s < 0 || e < s || (uint64_t)e >= limit) {
      if (!set_int_array(k->values, i, (int32_t)ABSENT)) return;
      continue;
    }
    // Folding byte by byte keeps every byte in place: the span is read in the
    // folded text. Through a case mapping it is taken from the text as given
    // and folded alone.
    bool moved = folded && mapping;
    int32_t first = moved ? k->first_bytes->items[s] : s;
    int32_t last = moved ? k->last_bytes->items[e] : e;
    const char* span = k->text->buf + s;
    uint64_t span_bytes = (uint64_t)(e - s + 1);
    bool ok = true;
    if (!folded || moved) {
      ok = moved ? fold(k->span, nullptr, nullptr, text + first, (uint64_t)(last - first + 1), mapping)
                 : set_n_d_string(k->span, text + first, (uint64_t)(last - first + 1)) != nullptr;
      span = k->span->buf;
      span_bytes = k->span->len;
    }
    const char* cells = nullptr;
    uint32_t id = ok ? resolve_term(r, value, folded ? 0 : 1, span, span_bytes, &cells) : ABSENT;
    // The byte offsets and values now hold the span in the text as given and its term id.
    bytes->items[2 * i] = first;
    bytes->items[2 * i + 1] = last;
    if (held || i < k->values->size)
      k->values->items[i] = (int32_t)id;
    else if (!set_int_array(k->values, i, (int32_t)id))
      return;
    if (id == ABSENT) continue;
    int32_t pos[4] = {first, last, held ? tokens->items[2 * i] : get_int_array(tokens, 2 * i),
                      held ? tokens->items[2 * i + 1] : get_int_array(tokens, 2 * i + 1)};
    if (cells)
      add_kept_weights(r, cells, pos);
    else
      add_weights(r, id, pos);
  }
}

tokenizer_o* first_tokenizer(fpat* d) {
  if (!d) return nullptr;
  if (tokenizer_o* t = load_tokenizer(&d->tokenizer)) return t;
  for (uint32_t i = 0; d->subdics && i < d->nb_subdics; i++)
    if (tokenizer_o* t = first_tokenizer(d->subdics[i])) return t;
  return nullptr;
}

// set_int_array_2d with its common case, a row that exists and holds the column
// with a highest row index already past it, written here: a few cells per match.
inline bool put_int_2d(array_2d* t, uint32_t row, uint32_t column, int32_t value) {
  int_array* r = row < t->rows->size ? (int_array*)t->rows->items[row] : nullptr;
  if (r && column < r->size && (int64_t)row <= t->top) {
    r->items[column] = value;
    return true;
  }
  return set_int_array_2d(t, row, column, value) != nullptr;
}

// Appends the reported categories to the result and the score list.
void report(run_state& r, mcat_result* result, uint32_t map_positions, mcat_engine* engine) {
  wcat* w = r.w;
  int_array* map = map_positions ? position_map(engine) : nullptr;
  float_array* triples = engine ? engine->triples : nullptr;
  for (uint32_t k = 0; k < r.reported; k++) {
    uint32_t c = (uint32_t)r.k->reported->items[k];
    uint32_t id = w->category_map && c < w->map_count ? w->category_map[c] : c;
    float score = r.k->scores->items[c];
    uint32_t entry = result->nb_rules;
    if (result->rules) set_int_array(result->rules, entry, (int32_t)id);
    if (result->scores) set_float_array(result->scores, entry, score);
    result->nb_rules++;
    if (triples) {
      set_float_array(triples, 3 * k, (float)id);
      set_float_array(triples, 3 * k + 1, score);
      set_float_array(triples, 3 * k + 2, (float)k);
    }
    const int32_t* head = r.k->heads->items + 3 * c;
    if (result->position_counts) set_int_array(result->position_counts, entry, head[2]);
    uint32_t m = 0;
    for (int32_t at = head[0]; at >= 0; at = r.k->records->items[5 * at + 4], m++) {
      const int32_t* rec = r.k->records->items + 5 * at;
      int32_t v[4];
      for (int i = 0; i < 4; i++) v[i] = map ? mapped(map, rec[i]) : rec[i];
      uint32_t span = result->nb_spans;
      if (result->byte_spans) {
        put_int_array(result->byte_spans, 2 * span, v[0]);
        put_int_array(result->byte_spans, 2 * span + 1, v[1]);
      }
      if (result->token_spans) {
        put_int_array(result->token_spans, 2 * span, v[2]);
        put_int_array(result->token_spans, 2 * span + 1, v[3]);
      }
      if (result->position_bytes) {
        put_int_2d(result->position_bytes, entry, 2 * m, v[0]);
        put_int_2d(result->position_bytes, entry, 2 * m + 1, v[1]);
      }
      if (result->position_tokens) {
        put_int_2d(result->position_tokens, entry, 2 * m, v[2]);
        put_int_2d(result->position_tokens, entry, 2 * m + 1, v[3]);
      }
      result->nb_spans++;
    }
  }
}

}  // namespace

// ---- build

wcat* build_wcat(const char* weight_path, const char* tokenizer_path, const char* case_semantic_path,
                 const char* case_mapping_path) {
  if (!weight_path) {
    REPORT_ERROR(ERR_ERROR, "No weight file specified.");
    return nullptr;
  }
  if (!tokenizer_path) {
    REPORT_ERROR(ERR_ERROR, "No tokenizer file specified.");
    return nullptr;
  }
  FILE* tf = fopen_native(tokenizer_path, "rb");
  if (!tf) {
    REPORT_ERROR(ERR_ERROR, "Unable to open %s.", tokenizer_path);
    return nullptr;
  }
  uint32_t first_word = 0, type = 0;
  if (!read_uint32_checked_stream(tf, &first_word) || !read_uint32_checked_stream(tf, &type) ||
      type != TOKENIZER_FILE_TYPE) {
    REPORT_ERROR(ERR_ERROR, "Unknown file type in %s.", tokenizer_path);
    close_file_cookies(tf);
    return nullptr;
  }
  tokenizer_o* t = read_tokenizer_o(tf);
  close_file_cookies(tf);
  if (!t) return nullptr;
  t->ref_count++;
  if (!case_semantic_path) {
    REPORT_ERROR(ERR_ERROR, "No case semantic file specified.");
    free_tokenizer_o(t, 0);
    return nullptr;
  }
  case_semantic* cases = load_from_txt_file_case_semantic(case_semantic_path);
  if (!cases) {
    free_tokenizer_o(t, 0);
    return nullptr;
  }
  cases->ref_count++;
  case_mapping* mapping = nullptr;
  if (case_mapping_path && !(mapping = load_case_mapping(case_mapping_path))) {
    free_case_semantic(cases, 0);
    free_tokenizer_o(t, 0);
    return nullptr;
  }

  wcat* w = nullptr;
  fpat* folded = nullptr;
  fpat* cased = nullptr;
  d_string* fpat_path = nullptr;
  d_string* cased_path = nullptr;
  FILE* f = nullptr;
  build_tables b = {};
  b.names = new_hash_string(367, 0);
  b.thresholds = new_float_array(100);
  b.keys = new_hash_string(367, 0);
  b.weights = new_array_2d(100);
  b.folded_terms = new_d_strings(100);
  b.cased_terms = new_d_strings(100);
  b.line = new_d_string(256);
  b.term = new_d_string(100);
  b.folded = new_d_string(100);
  b.key = new_d_string(100);
  if (!b.names || !b.thresholds || !b.keys || !b.weights || !b.folded_terms || !b.cased_terms || !b.line || !b.term ||
      !b.folded || !b.key)
    goto done;
  f = fopen_native(weight_path, "r");
  if (!f) {
    REPORT_ERROR(ERR_ERROR, "Could not open file %s", weight_path);
    goto done;
  }
  {
    struct stat st;
    if (fstat(fileno(f), &st) != 0 || st.st_size == 0) goto done;
  }
  if (!read_weights(f, b, t, mapping)) goto done;
  fpat_path = new_printf_d_string("%s.fpat", weight_path);
  cased_path = new_printf_d_string("%s.fpat.cs", weight_path);
  if (!fpat_path || !cased_path) goto done;
  if (!write_entries(fpat_path->buf, b.folded_terms)) goto done;
  if (b.cased_terms->count && !write_entries(cased_path->buf, b.cased_terms)) goto done;
  folded = build_dictionary(fpat_path->buf, t, cases);
  if (!folded) {
    REPORT_ERROR(ERR_ERROR, "Error building FPAT.");
    goto done;
  }
  remove_entries_files(fpat_path->buf);
  if (b.cased_terms->count) {
    cased = build_dictionary(cased_path->buf, t, cases);
    if (!cased) {
      REPORT_ERROR(ERR_ERROR, "Error building case-sensitive FPAT.");
      goto done;
    }
    remove_entries_files(cased_path->buf);
  }
  w = (wcat*)alloc_zeroed_mem(sizeof(wcat));
  if (!w) goto done;
  w->category_count = b.categories;
  w->thresholds = (float*)alloc_zeroed_mem((uint64_t)(b.categories ? b.categories : 1) * sizeof(float));
  w->category_names = new_static_hash_string(b.names);
  w->term_keys = new_static_hash_string(b.keys);
  if (!w->thresholds || !w->category_names || !w->term_keys) {
    free_wcat(w, 0);
    w = nullptr;
    goto done;
  }
  for (uint32_t i = 0; i < b.categories; i++) get_float_array(b.thresholds, i, &w->thresholds[i]);
  w->term_count = b.keys->count;
  w->weights = b.weights;
  b.weights = nullptr;
  w->folded = folded;
  w->cased = cased;
  folded = cased = nullptr;
done:
  if (f) fclose(f);
  if (folded) free_fpat(folded, 0);
  if (cased) free_fpat(cased, 0);
  if (fpat_path) free_d_string(fpat_path);
  if (cased_path) free_d_string(cased_path);
  free_tables(b);
  if (mapping) release_case_mapping(mapping, 0);
  free_case_semantic(cases, 0);
  free_tokenizer_o(t, 0);
  return w;
}

// ---- stored form

void write_wcat(FILE* stream, wcat* w) {
  if (stream && w) write_body(stream, w, false);
}

void write_wcat_compact(FILE* stream, wcat* w) {
  if (stream && w) write_body(stream, w, true);
}

wcat* read_wcat(FILE* f) {
  uint32_t tag = 0, version = 0;
  if (!read_uint32_checked_stream(f, &tag) || tag != WCAT_TAG) return nullptr;
  if (!read_uint32_checked_stream(f, &version) || (version != 1 && version != 2)) return nullptr;
  wcat* w = (wcat*)alloc_zeroed_mem(sizeof(wcat));
  if (!w) return nullptr;
  if (!read_uint32_checked_stream(f, &w->category_count)) return corrupt(w);
  if (!(w->category_names = read_static_hash_string(f))) return corrupt(w);
  uint64_t bytes = (uint64_t)w->category_count * 4;
  if (!(w->thresholds = (float*)read_alloc_stream(f, bytes, bytes ? bytes : 4))) return corrupt(w);
  for (uint32_t i = 0; i < w->category_count; i++) {
    // The stored bytes are little-endian whatever the host.
    const uint8_t* p = (const uint8_t*)&w->thresholds[i];
    uint32_t bits = (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
    memcpy(&w->thresholds[i], &bits, 4);
  }
  if (!read_uint32_checked_stream(f, &w->term_count)) return corrupt(w);
  if (!(w->term_keys = read_static_hash_string(f))) return corrupt(w);
  if (!(w->weights = read_float_array_2d(f))) return corrupt(w);
  if (!(w->folded = read_fpat(f))) return corrupt(w);
  if (!read_uint32_checked_stream(f, &w->map_count)) return corrupt(w);
  if (w->map_count) {
    bytes = (uint64_t)w->map_count * 4;
    if (!(w->category_map = (uint32_t*)read_alloc_stream(f, bytes, bytes))) return corrupt(w);
    for (uint32_t i = 0; i < w->map_count; i++) {
      uint8_t* p = (uint8_t*)&w->category_map[i];
      w->category_map[i] = (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
    }
  }
  if (version == 2) {
    uint32_t present = 0;
    if (!read_uint32_checked_stream(f, &present) || present > 1) return corrupt(w);
    if (present && !(w->cased = read_fpat(f))) return corrupt(w);
  }
  return w;
}

void free_wcat(wcat* w, int32_t owner) {
  if (!w || w->owner != (uint32_t)owner) return;
  if (w->refcount >= 2) {
    w->refcount--;
    return;
  }
  bump_epoch();
  if (w->owner == (uint32_t)-1) {
    // Rebuilt over an image: the thresholds and the map stay in the image; a
    // region keeps what the rebuild made there.
    free_fpat(w->folded, -1);
    free_fpat(w->cased, -1);
    if (!w->in_region) {
      release_static_hash_string(w->category_names, -1);
      release_static_hash_string(w->term_keys, -1);
      // The copied table's rows are records over the image's values.
      if (float_array_2d* t = w->weights) {
        for (uint32_t i = 0; t->rows && i < t->rows->size; i++) free_mem(get_ptr_array(t->rows, i));
        if (t->rows) free_array(t->rows);
        free_mem(t);
      }
      release_tokenizer(w->tokenizer, 0);
      free_mem(w);
    }
    return;
  }
  release_static_hash_string(w->category_names, 0);
  release_static_hash_string(w->term_keys, 0);
  if (w->thresholds) free_mem(w->thresholds);
  if (w->weights) free_float_array_2d(w->weights);
  free_fpat(w->folded, 0);
  free_fpat(w->cased, 0);
  if (w->category_map) free_mem(w->category_map);
  release_tokenizer(w->tokenizer, 0);
  free_mem(w);
}

// ---- memory image

wcat* offset_pointers_wcat_with_plmr(wcat* image, uint64_t delta, int32_t direction, plmr* region) {
  if (!image) return nullptr;
  term_image::mover m{{delta, direction}, {nullptr, nullptr}, region, true};
  return rebuild(image, m, false);
}

wcat* offset_pointers_in_range_wcat(const wcat* image, image_move move, plmr* region, image_range range) {
  if (!image) return nullptr;
  term_image::mover m{move, range, region, true};
  return rebuild(image, m, true);
}

// ---- run

void set_tokenizer_wcat(wcat* w, tokenizer_o* tokenizer) {
  if (!w || !tokenizer) return;
  tokenizer_o* seen = load_tokenizer(&w->tokenizer);
  if (__atomic_compare_exchange_n(&w->tokenizer, &seen, tokenizer, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE)) {
    __atomic_fetch_add(&tokenizer->ref_count, 1u, __ATOMIC_RELAXED);
    if (seen != tokenizer) bump_epoch();
  }
}

void attach_tokenizer_wcat(wcat* w, tokenizer_o* tokenizer) {
  if (w) attach_once(&w->tokenizer, tokenizer);
}

wcat_work* new_wcat_work(void) {
  wcat_work* k = (wcat_work*)alloc_zeroed_mem(sizeof(wcat_work));
  if (!k) return nullptr;
  k->token_positions = new_int_array(100);
  k->byte_offsets = new_int_array(100);
  k->text = new_d_string(100);
  k->values = new_int_array(100);
  k->buffers = new_match_buffers_fpat();
  k->first_bytes = new_int_array(100);
  k->last_bytes = new_int_array(100);
  k->span = new_d_string(100);
  k->key = new_d_string(100);
  k->scores = new_float_array(100);
  k->reported = new_int_array(100);
  k->records = new_int_array(500);
  k->heads = new_int_array(300);
  if (!k->token_positions || !k->byte_offsets || !k->text || !k->values || !k->buffers || !k->first_bytes ||
      !k->last_bytes || !k->span || !k->key || !k->scores || !k->reported || !k->records || !k->heads) {
    free_wcat_work(k, 0);
    return nullptr;
  }
  k->buffers->ref_count++;
  return k;
}

void free_wcat_work(wcat_work* k, int32_t owner) {
  if (!k || k->owner != (uint32_t)owner) return;
  if (k->refcount >= 2) {
    k->refcount--;
    return;
  }
  int_array* arrays[9] = {k->token_positions, k->byte_offsets, k->values, k->first_bytes, k->last_bytes,
                          k->reported,        k->records,      k->heads,  k->memo_slots};
  for (int_array* a : arrays)
    if (a) free_array(a);
  if (k->scores) free_array(k->scores);
  d_string* strings[4] = {k->text, k->span, k->key, k->memo_text};
  for (d_string* s : strings)
    if (s) free_d_string(s);
  free_match_buffers_fpat(k->buffers, 0);
  free_mem(k);
}

uint32_t categorize_wcat(mcat_result* result, const char* text, uint32_t map_positions, case_mapping* mapping,
                         wcat* w, wcat_work* work, mcat_engine* engine) {
  if (!result || !w || !work || !w->folded) return 0;
  if (!text) text = "";
  tokenizer_o* own = load_tokenizer(&w->tokenizer);
  attach_dictionary(w->folded, own);
  run_state r = {w, work, first_tokenizer(w->folded), nullptr, 0, 0, false, false};
  if (!r.tokenizer) r.tokenizer = own;
  if (!r.tokenizer) {
    REPORT_ERROR(ERR_WARNING, "The weighted categorizer has no tokenizer.\n");
    return 0;
  }
  if (!reset_run(r)) return 0;
  r.memo = prepare_memo(work, w, r.tokenizer);
  uint64_t n = strlen(text);
  // Case-insensitive terms over the folded text; each span is taken from the
  // text as given through the byte map, so that folding that changes byte
  // lengths still gives the right bytes.
  if (fold(work->text, mapping ? work->first_bytes : nullptr, mapping ? work->last_bytes : nullptr, text, n,
           mapping)) {
    uint32_t found = match_tokens_fpat(work->token_positions, work->byte_offsets, nullptr, work->values,
                                       work->text->buf, FPAT_MATCH_LONGEST, w->folded, work->buffers);
    visit_matches(r, text, n, found, true, mapping);
  }
  if (w->cased) {
    attach_dictionary(w->cased, own);
    uint32_t found = match_tokens_fpat(work->token_positions, work->byte_offsets, nullptr, work->values, text,
                                       FPAT_MATCH_LONGEST, w->cased, work->buffers);
    visit_matches(r, text, n, found, false, mapping);
  }
  free_state(r.tokenizer, r.state);
  if (r.failed) return 0;
  report(r, result, map_positions, engine);
  return r.reported;
}
