// The extraction run: token-string, raw-text and level patterns into one list
// of match records, filtered once for overlaps, written to the results table.
#include "extract/extraction_data/qx_run.h"

#include <stdlib.h>
#include <string.h>

#include "cjk/universal_tagger/uhtagger.h"
#include "cjk/universal_tagger/uhtagger_items.h"
#include "termlookup/classifier/classifier.h"
#include "containers/alphabet/alph_o.h"
#include "containers/hash/hash_string.h"
#include "containers/pool/scratch_pool.h"
#include "automata/fsobject/fso_dict_match.h"
#include "automata/fsobject/fso_scratch_pool.h"
#include "automata/fsobject/fsobject.h"
#include "patterns/fpat/fpat.h"
#include "tokenizers/sentence/light_scratch_pool.h"
#include "tokenizers/sentence/token_list.h"
#include "memory/mem/mem.h"
#include "morphology/mdic/mdic.h"
#include "base/array/int_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "base/error/error.h"
#include "base/static_tables/static_int_lists.h"
#include "tagging/hntagger/hntagger.h"
#include "tagging/htagger/htagger.h"
#include "tagging/wtagger/wtagger.h"
#include "morphology/wdic/wdic.h"
#include "morphology/mrph_dic/mrph_dic.h"
#include "categorize/categorizer/mcatobj.h"
#include "categorize/categorizer/mcatobj_record.h"
#include "categorize/categorizer/mcatobj_result.h"
#include "extract/normalizer/normalizer.h"
#include "extract/extraction_data/qx_context.h"
#include "extract/extraction_data/qx_data.h"
#include "extract/extraction_data/qx_lattice.h"
#include "extract/extraction_data/qx_results.h"
#include "extract/extraction_data/qx_run_internal.h"
#include "tokenizers/tokenizer_o/tkzo_state.h"
#include "tokenizers/tokenizer_o/tokenizer_ops.h"
#include "automata/alp_int/alp_num.h"
#include "base/encoding/encoding.h"
#include "unicode/unicode_db/case_mapping.h"
#include "parsekit/xml/nxml.h"
#include "grammar/rtn/rtn.h"
#include "grammar/rtn/rtn_parse.h"
#include "containers/hash/hash_lset.h"
#include "automata/at_l44/at_l44.h"
#include "automata/at_l44/at_l44_internal.h"
#include "encoding/chmap/chmap_convert.h"
#include "tokenizers/case/accentuated_char.h"
#include "tokenizers/case/case_semantic.h"
#include "tagging/hntagger/hntagger_results.h"
#include "tagging/hntagger/hntagger_tag.h"
#include "base/dstrings/d_ustring.h"
#include "unicode/u_tokenizer_o/tokenizer_o.h"
#include "unicode/u_tokenizer_o/u_tkzo_state.h"

namespace {

constexpr uint32_t ABSENT = 100000000;
constexpr uint32_t REMOVED_BY_RELATION = 100000001;
constexpr uint32_t TEXT_LIMIT = 100000000;
constexpr uint32_t SMALL_BANDS = 9;

// One match record: five words, and the filter's removal marks beside them so
// that they follow their record through the sorts (the serial keeps indexing the
// side texts).
enum : uint32_t { R_START = 0, R_END = 1, R_PATTERN = 2, R_WEIGHT = 3, R_SERIAL = 4, R_FLAGS = 5, R_WORDS = 6 };

struct run {
  qx_results* r;
  qx_data* d;
  qx_context* c;
  qx_work* w;
  hash_string* categories;
  fso_scratch_pool* fp;
  const char* input;
  uint32_t input_len;
  d_string* work_text;    // what is tokenized
  d_string* second_text;  // the folded text of the case-insensitive raw patterns
  d_string* tstr;         // the token string
  d_string* scratch;      // info and item texts
  d_string* matched;      // classifier infos
  int_array* tok_spans;   // 2 per token: start, end in the working text
  int_array* tstr_map;    // token-string position -> token
  int_array* raw_map;     // working-text byte -> token (-1 before the first)
  int_array* backquotes;  // tokens that begin with a backquote
  uint32_t nb_backquotes;
  uint32_t nb_tokens;
  uint32_t indexed;  // the token string, its maps and the raw map are whole
  int_array* recs;        // R_WORDS words per record
  uint32_t nb_recs;
  d_strings* infos;       // by serial (token-string and raw-text groups)
  int_array* raw_spans;   // 2 per serial (raw-text group)
  d_strings* analyses;    // by serial - level_base
  uint32_t serial;
  uint32_t level_base;
  uint32_t raw_base;
  // Lattice (levels only).
  fsobject* lattice;
  alph_o* lattice_alph;
  uint32_t alph_taken;    // lattice_alph is a copy taken from the pool
  fsobject* words;        // the word dictionary's lattice (a word tagger's data)
  fsobject* pool_lattice; // the lattice taken from the automaton pool
  int_array* state_map;
  int_array* starts;
  int_array* token_state;  // token k -> the state where it begins; count -> the final state
  uint32_t bands;
  // The working text converted into the tagger's encoding: per converted byte the
  // input offset of its character's first and last byte.
  int_array* pos_map;
  int_array* end_map;
  uint32_t mapped;
};

uint32_t rec(run* x, uint32_t i, uint32_t word) { return (uint32_t)get_int_array(x->recs, i * R_WORDS + word); }
void set_rec(run* x, uint32_t i, uint32_t word, uint32_t v) { set_int_array(x->recs, i * R_WORDS + word, (int32_t)v); }

void add_record(run* x, uint32_t first, uint32_t last, uint32_t pattern, const char* info, uint32_t info_len,
                uint32_t start_byte, uint32_t end_byte) {
  uint32_t i = x->nb_recs;
  if (!set_int_array(x->recs, i * R_WORDS + R_SERIAL, (int32_t)x->serial)) return;
  set_rec(x, i, R_START, first);
  set_rec(x, i, R_END, last);
  set_rec(x, i, R_PATTERN, pattern);
  set_rec(x, i, R_WEIGHT, 1);
  set_rec(x, i, R_FLAGS, 0);
  if (info) {
    set_n_d_string(x->scratch, info, info_len);
    set_d_strings(x->infos, x->serial, x->scratch->buf);
  }
  if (start_byte != ABSENT) {
    set_int_array(x->raw_spans, 2 * x->serial, (int32_t)start_byte);
    set_int_array(x->raw_spans, 2 * x->serial + 1, (int32_t)end_byte);
  }
  x->nb_recs++;
  x->serial++;
}

// ---- lattice arcs

void lattice_arc(run* x, uint32_t from, uint32_t label, uint32_t to) {
  if (!x->lattice || label == ABSENT || from >= x->lattice->nb_states || to >= x->lattice->nb_states) return;
  uint32_t small[SMALL_BANDS] = {};
  uint32_t* labels = x->bands <= SMALL_BANDS ? small : (uint32_t*)alloc_mem((uint64_t)x->bands * sizeof(uint32_t));
  if (!labels) return;
  for (uint32_t b = 0; b < x->bands; b++) labels[b] = label;
  x->lattice->addTrans(x->lattice, from, labels, to);
  if (labels != small) free_mem(labels);
}

uint32_t state_of_token(run* x, uint32_t k) { return (uint32_t)get_int_array(x->token_state, k); }

// An arc over tokens first .. last: from where first begins to where last + 1 begins.
void token_arc(run* x, uint32_t first, uint32_t last, uint32_t label) {
  if (!x->lattice || first > last || last >= x->nb_tokens) return;
  lattice_arc(x, state_of_token(x, first), label, state_of_token(x, last + 1));
}

uint32_t pattern_symbol(run* x, uint32_t id) {
  return id < x->d->nb_patterns && x->d->pattern_symbols ? x->d->pattern_symbols[id] : ABSENT;
}

// ---- item lists

enum class ids { by_number, by_leaf_name };

struct item_rules {
  ids id_kind;
  uint32_t conditions_flag;  // ":__COND:" sets the work object's condition flag
};

// Parses one item [p, end): its id and, when taken, its info text. 1 when taken.
uint32_t parse_item(run* x, const char* p, const char* end, item_rules rules, uint32_t* id, const char** info,
                    uint32_t* info_len) {
  const char* colon = (const char*)memchr(p, ':', (size_t)(end - p));
  const char* id_end = colon ? colon : end;
  if (id_end == p) return 0;
  if (rules.id_kind == ids::by_number) {
    uint64_t v = 0;
    for (const char* q = p; q < id_end; q++) {
      if (*q < '0' || *q > '9') return 0;
      v = v * 10 + (uint64_t)(*q - '0');
      if (v >= ABSENT) return 0;
    }
    *id = (uint32_t)v;
  } else {
    set_n_d_string(x->scratch, p, (uint64_t)(id_end - p));
    *id = x->d->name_hash ? find_hash_string(x->scratch->buf, x->d->name_hash) : ABSENT;
    if (*id == ABSENT) return 0;
  }
  *info = end;
  *info_len = 0;
  if (!colon) return 1;
  const char* rest = colon + 1;
  uint32_t n = (uint32_t)(end - rest);
  auto starts_with = [&](const char* marker) {
    size_t m = strlen(marker);
    return n >= m && memcmp(rest, marker, m) == 0;
  };
  if (starts_with("__QBOP1:") || starts_with("__QBOP2:")) {
    uint32_t wanted = rest[6] == '1';
    const char* name = rest + 8;
    const char* name_end = (const char*)memchr(name, ':', (size_t)(end - name));
    const char* text = name_end ? name_end + 1 : end;
    if (!name_end) name_end = end;
    set_n_d_string(x->scratch, name, (uint64_t)(name_end - name));
    uint32_t present = x->categories && x->scratch->buf[0] && find_hash_string(x->scratch->buf, x->categories) != ABSENT;
    if (present != wanted) return 0;
    *info = text;
    *info_len = (uint32_t)(end - text);
    return 1;
  }
  if (rules.conditions_flag && starts_with("__COND:")) x->w->condition = 1;
  *info = rest;
  *info_len = n;
  return 1;
}

// Every item of info (up to its NUL): a record over tokens first .. last for each
// one taken, its lattice arc when arc is set. span_start is ABSENT outside the raw group.
void take_items(run* x, const char* info, uint32_t first, uint32_t last, item_rules rules, uint32_t arc,
                uint32_t span_start, uint32_t span_end) {
  const char* p = info;
  while (*p) {
    const char* end = strchr(p, ',');
    if (!end) end = p + strlen(p);
    uint32_t id = 0, info_len = 0;
    const char* text = nullptr;
    if (parse_item(x, p, end, rules, &id, &text, &info_len)) {
      add_record(x, first, last, id, text, info_len, span_start, span_end);
      if (arc) token_arc(x, first, last, pattern_symbol(x, id));
    }
    if (!*end) break;
    p = end + 1;
  }
}

// ---- token-string group

void match_classifier(run* x, classifier* c, const char* text, ids kind) {
  if (!c || !text) return;
  fso_scratch_pool* fp = x->fp;
  int_array* pairs = take_int_array_fso_scratch_pool(fp);
  int_array* offsets = take_int_array_fso_scratch_pool(fp);
  if (pairs && offsets) {
    reset_d_string(x->matched);
    uint32_t n = match_info_strings_classifier(pairs, offsets, x->matched, text, '/', c, 0, 1, x->w->match_holder);
    uint64_t pos = 0;
    for (uint32_t i = 0; i < n && pos < x->matched->capacity; i++) {
      const char* info = x->matched->buf + pos;
      uint64_t len = strnlen(info, (size_t)(x->matched->capacity - pos));
      uint32_t first = (uint32_t)get_int_array(pairs, 2 * i), last = (uint32_t)get_int_array(pairs, 2 * i + 1);
      if (first <= last && last < x->nb_tokens) take_items(x, info, first, last, {kind, 1}, 1, ABSENT, ABSENT);
      pos += len + 1;
    }
  }
  if (pairs) recycle_int_array_fso_scratch_pool(fp, pairs);
  if (offsets) recycle_int_array_fso_scratch_pool(fp, offsets);
}

uint32_t is_space(char ch) { return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r' || ch == '\f' || ch == '\v'; }

// The entries a dictionary value stands for (its row of the entry table, or itself).
template <typename F>
void for_each_entry(fpat* d, uint32_t value, F f) {
  static_int_lists* l = d->value_lists;
  if (l && l->lengths && l->offsets && l->values && value < l->list_count) {
    uint32_t off = l->offsets[value], len = l->lengths[value];
    for (uint32_t j = 0; j < len && off + j < l->value_count; j++)
      if (l->values[off + j] != 100000001) f(l->values[off + j]);
    return;
  }
  f(value);
}

// raw = 0: over the token string framed by "/" (spans in token-string positions);
// raw = 1: over a raw text (spans in bytes).
void match_dictionary(run* x, fpat* d, const char* text, uint32_t text_len, uint32_t raw) {
  if (!d || !text) return;
  fso_scratch_pool* fp = x->fp;
  int_array* positions = take_int_array_fso_scratch_pool(fp);
  int_array* values = take_int_array_fso_scratch_pool(fp);
  d_string* info = take_d_string_fso_scratch_pool(fp);
  if (positions && values && info) {
    uint32_t n = match_fpat(positions, nullptr, values, text, d, FPAT_MATCH_ALL);
    for (uint32_t i = 0; i < n; i++) {
      int64_t s = get_int_array(positions, 2 * i), e = get_int_array(positions, 2 * i + 1);
      uint32_t first, last, aligned = 1;
      int64_t span_s = s, span_e = e;
      if (!raw) {
        // The framed text's enclosing "/" go; positions move back by the leading one.
        s = s + 1 - 1;
        e = e - 1 - 1;
        if (e < s || s < 0 || e >= (int64_t)x->tstr->len) continue;
        first = (uint32_t)get_int_array(x->tstr_map, (uint32_t)s);
        last = (uint32_t)get_int_array(x->tstr_map, (uint32_t)e);
      } else {
        if (s < 0 || e >= (int64_t)text_len) continue;
        while (s <= e && is_space(text[s])) s++;
        while (e >= s && is_space(text[e])) e--;
        if (e < s) continue;
        span_s = s;
        span_e = e;
        int32_t ft = (int64_t)x->raw_map->size > s ? get_int_array(x->raw_map, (uint32_t)s) : (int32_t)x->nb_tokens - 1;
        int32_t lt = (int64_t)x->raw_map->size > e ? get_int_array(x->raw_map, (uint32_t)e) : (int32_t)x->nb_tokens - 1;
        if (lt < 0 || x->nb_tokens == 0) continue;  // before the first token: no token to hold it
        if (ft < 0) ft = 0;
        first = (uint32_t)ft;
        last = (uint32_t)lt;
        uint32_t ts = (uint32_t)get_int_array(x->tok_spans, 2 * first);
        uint32_t te = (uint32_t)get_int_array(x->tok_spans, 2 * last + 1);
        aligned = (s == 0 || (uint32_t)s == ts) && ((uint32_t)e + 1 == text_len || (uint32_t)e == te);
      }
      if (first > last) continue;
      for_each_entry(d, (uint32_t)get_int_array(values, i), [&](uint32_t entry) {
        if (!get_info_fpat(info, entry, d)) return;
        take_items(x, info->buf, first, last, {ids::by_number, 0}, aligned, raw ? (uint32_t)span_s : ABSENT,
                   raw ? (uint32_t)span_e : ABSENT);
      });
    }
  }
  if (positions) recycle_int_array_fso_scratch_pool(fp, positions);
  if (values) recycle_int_array_fso_scratch_pool(fp, values);
  if (info) recycle_d_string_fso_scratch_pool(fp, info);
}

// ---- text preparation

void fold_text(run* x, d_string* out, const char* text) {
  // The language's own letter tables first: they know its accented capitals.
  if (x->d->case_semantic && x->d->case_semantic->letters) {
    map_d_string_accentuated_char(out, text, x->d->case_semantic->letters);
    return;
  }
  if (x->d->case_mapping && tolower_utf8_case_mapping(out, text, x->d->case_mapping)) return;
  set_d_string(out, text);
  lower_d_string(out);
}

// The universal tokenizer kind that tags UTF-8 text straight from its dictionary.
constexpr uint32_t DIRECT_U_TOKENIZER_KIND = 329084798;

// Copies in both texts stay plain in these cases: the tokenizer needs the case.
// A bundle over the dictionary-lattice wrapper reads folded text like the others.
uint32_t keeps_case(qx_data* d) {
  if (d->u_tokenizer) return 1;
  if (!d->uhtagger) return 0;
  u_tokenizer_o* t = get_tokenizer_uhtagger(d->uhtagger);
  return !t || t->kind != DIRECT_U_TOKENIZER_KIND;
}

tokenizer_o* pick_tokenizer(qx_data* d) {
  // Data with a universal tokenizer carries the H tagger that cuts its words.
  if (d->u_tokenizer && d->htagger && d->htagger->tokenizer) return d->htagger->tokenizer;
  if (d->tokenizer) return d->tokenizer;
  if (d->wtagger && d->wtagger->dic && d->wtagger->dic->tokenizer) return d->wtagger->dic->tokenizer;
  if (d->htagger) {
    if (d->htagger->hn && d->htagger->hn->tokenizer) return d->htagger->hn->tokenizer;
    if (d->htagger->tokenizer) return d->htagger->tokenizer;
  }
  if (d->hntagger && d->hntagger->tokenizer) return d->hntagger->tokenizer;
  if (d->uhtagger) return get_word_tokenizer_uhtagger(d->uhtagger);
  return nullptr;
}

uint32_t has_levels(qx_data* d) {
  if (!d->level_automata) return 0;
  for (uint32_t l = 0; l < d->nb_levels; l++)
    if (d->level_automata[l]) return 1;
  return 0;
}

// A span of the converted working text as input offsets (inclusive ends).
void map_back(run* x, uint32_t* start, uint32_t* end) {
  uint32_t n = x->pos_map->size < x->end_map->size ? x->pos_map->size : x->end_map->size;
  if (!x->mapped || n == 0) return;
  uint32_t s = (uint32_t)x->pos_map->items[*start < n ? *start : n - 1];
  uint32_t e = (uint32_t)x->end_map->items[*end < n ? *end : n - 1];
  if (e < s) e = s;
  *start = s;
  *end = e;
}

// The token string, the token spans and both maps from the table's token list.
uint32_t index_tokens(run* x) {
  qx_results* r = x->r;
  uint32_t n = r->tokens->count;
  x->nb_tokens = n;
  x->indexed = 0;
  if (!join_tokens_with_positions_token_list(x->tstr, nullptr, x->tstr_map, x->tok_spans, r->tokens, nullptr,
                                             nullptr))
    return n;
  // Raw byte -> token: inside a token that token, after it (up to the next) it too, -1 before the first.
  // Spans of a converted text are input offsets already, so the map then covers the input.
  uint32_t len = x->mapped ? x->input_len : (uint32_t)x->work_text->len;
  x->raw_map->size = 0;
  if (x->input_len && !reserve_exact_int_array(x->raw_map, len + 1)) return n;
  int32_t k = -1;
  for (uint32_t o = 0; o < len; o++) {
    while (k + 1 < (int32_t)n && (uint32_t)get_int_array(x->tok_spans, 2 * (uint32_t)(k + 1)) <= o) k++;
    x->raw_map->items[o] = k;
  }
  x->raw_map->size = len;
  x->nb_backquotes = 0;
  for (uint32_t i = 0; i < n; i++) {
    const char* text = get_text_token_list(r->tokens, i);
    if (text && text[0] == '`' && !set_int_array(x->backquotes, x->nb_backquotes++, (int32_t)i)) return n;
  }
  x->indexed = 1;
  return n;
}

// Tokens of the working text into the table's list, then the token string and maps.
uint32_t tokenize(run* x, tokenizer_o* t) {
  qx_results* r = x->r;
  if (!set_tokenizer_qx_results(r, t)) return 0;
  uint32_t n = fill_token_list(r->tokens, x->work_text->buf, t);
  if (x->mapped)
    for (uint32_t i = 0; i < n; i++) {
      tkzo_state* s = get_token_token_list(r->tokens, i);
      if (s) map_back(x, &s->start, &s->end);
    }
  return index_tokens(x);
}

// ---- tagging

// What one tagging gave: the words of an H tagger's, an HN tagger's or a
// universal tagger bundle's results.
struct tagging {
  htagger* h;               // with h: h's results, else hn's
  hntagger* hn;
  htagger_results* hres;
  hntagger_results* hnres;  // the HN results (an H tagger's own when it embeds one)
  uhtagger* u;              // with u: its items, read through ures
  uhtagger_result* ures;
  d_string* tag;            // the tag an item of u answers with
  uint32_t text_len;        // the tagged text's bytes (item spans stay inside)
};

uint32_t word_count(tagging* g) {
  if (g->ures) return get_count_uhtagger_result(g->ures);
  return g->hnres ? g->hnres->word_count : get_count_htagger_results(g->hres);
}

const char* tagged_word(tagging* g, uint32_t i) {
  const char* s = g->ures    ? get_word_uhtagger_result(g->ures, i)
                  : g->hnres ? get_word_hntagger_results(g->hnres, i)
                             : get_word_htagger_results(g->hres, i);
  return s ? s : "";
}

// An item of a bundle with alternative tags stands for the first of them.
const char* bundle_tag(tagging* g, uint32_t i) {
  if (!g->tag || !has_tag_list_uhtagger_result(g->ures, i)) return get_tag_uhtagger_result(g->ures, i);
  get_tag_list_uhtagger_result(g->tag, g->ures, i, " ");
  char* blank = strchr(g->tag->buf, ' ');
  if (blank) {
    *blank = 0;
    set_len_d_string(g->tag, (uint64_t)(blank - g->tag->buf));
  }
  return g->tag->buf;
}

const char* tagged_tag(tagging* g, uint32_t i) {
  const char* s = g->ures    ? bundle_tag(g, i)
                  : g->hnres ? get_tag_hntagger_results(g->hnres, i)
                             : get_tag_htagger_results(g->hres, i);
  return s ? s : "";
}

// Word i's canonical form into out.
void tagged_canonical(tagging* g, uint32_t i, d_string* out) {
  if (g->ures) {
    if (!get_root_into_uhtagger_result(out, g->ures, i)) reset_d_string(out);
  } else if (g->hnres) {
    const char* s = get_canonical_hntagger_results(g->hnres, i);
    set_d_string(out, s ? s : "");
  } else if (!get_canonical_htagger_results(out, g->hres, i)) {
    reset_d_string(out);
  }
}

void tagged_span(tagging* g, uint32_t i, uint32_t* start, uint32_t* end) {
  if (g->ures) {
    // Items of a text in another encoding than UTF-8 carry offsets into their
    // word text, which may run past the input: they stay inside it.
    uint32_t last = g->text_len ? g->text_len - 1 : 0;
    *start = get_start_uhtagger_result(g->ures, i);
    *end = get_end_uhtagger_result(g->ures, i);
    if (*start > last) *start = last;
    if (*end > last) *end = last;
    if (*end < *start) *end = *start;
    return;
  }
  *start = g->hnres ? get_start_hntagger_results(g->hnres, i) : get_start_htagger_results(g->hres, i);
  *end = g->hnres ? get_end_hntagger_results(g->hnres, i) : get_end_htagger_results(g->hres, i);
}

// The alphabet that names the ids of the tagger's tag classes.
alph_o* class_symbols(tagging* g) {
  if (g->u) {
    if (g->u->h && g->u->h->rules) return g->u->h->rules->getAlph(g->u->h->rules, 0);
    return g->u->tags;
  }
  if (g->hn) return g->hn->dic ? g->hn->dic->alph : nullptr;
  return g->h && g->h->rules ? g->h->rules->getAlph(g->h->rules, 0) : nullptr;
}

// Tags the working text with the data's H or HN tagger into results kept in the
// work object; the words become the table's tokens. 0 when nothing could be tagged.
uint32_t tag_tokens(run* x, tokenizer_o* t, tagging* g) {
  qx_data* d = x->d;
  qx_work* w = x->w;
  qx_results* r = x->r;
  memset(g, 0, sizeof *g);
  if (d->uhtagger) {
    uhtagger* u = d->uhtagger;
    // The context and its buffers stay in the work object for the next texts.
    if (!w->uhtagger_context) w->uhtagger_context = new_uhtagger_context();
    if (!w->uhtagger_res) w->uhtagger_res = new_uhtagger_result(u);
    if (!w->uhtagger_context || !w->uhtagger_res) return 0;
    g->u = u;
    g->ures = (uhtagger_result*)w->uhtagger_res;
    g->tag = x->scratch;
    g->text_len = (uint32_t)x->work_text->len;
    bind_tokenizer_uhtagger_result(g->ures, t);
    tag_text_uhtagger(g->ures, x->work_text->buf, x->c->encoding, u, (uhtagger_context*)w->uhtagger_context);
  } else if (d->htagger) {
    if (!w->htagger_res) w->htagger_res = new_htagger_results(d->htagger);
    if (!w->htagger_res) return 0;
    set_tokenizer_htagger_results(w->htagger_res, t);
    // The words' token states go back through the tokenizer that made them.
    if (w->htagger_res->hn) set_tokenizer_hntagger_results(w->htagger_res->hn, t);
    g->h = d->htagger;
    g->hn = d->htagger->hn;
    g->hres = w->htagger_res;
    g->hnres = w->htagger_res->hn;
    tag_text_htagger(g->hres, x->work_text->buf, nullptr, d->htagger, w->htagger_work, t, d->sentence_tokenizer);
  } else {
    if (!w->hntagger_res) w->hntagger_res = new_hntagger_results(d->hntagger);
    if (!w->hntagger_res) return 0;
    set_tokenizer_hntagger_results(w->hntagger_res, t);
    g->hn = d->hntagger;
    g->hnres = w->hntagger_res;
    tag_text_hntagger(g->hnres, x->work_text->buf, d->hntagger, w->hntagger_work, t, d->sentence_tokenizer);
  }
  if (!set_tokenizer_qx_results(r, t)) return 0;
  r->tokens->count = 0;
  uint32_t n = word_count(g);
  for (uint32_t i = 0; i < n; i++) {
    uint32_t start, end;
    tagged_span(g, i, &start, &end);
    map_back(x, &start, &end);
    if (!add_token_with_text_token_list(r->tokens, t, nullptr, tagged_word(g, i), start, end, i, i)) break;
  }
  index_tokens(x);
  return 1;
}

// The tagger's results go back once their words are in the lattice.
void release_tagging(run* x) {
  qx_work* w = x->w;
  free_htagger_results(w->htagger_res, 0);
  w->htagger_res = nullptr;
  free_hntagger_results(w->hntagger_res, 0);
  w->hntagger_res = nullptr;
  free_uhtagger_result((uhtagger_result*)w->uhtagger_res, 0);
  w->uhtagger_res = nullptr;
}

// ---- lattice

// The word tagger's lattice: the dictionary's analyses of the tokens, through the
// tagger's own product when tags are asked for. Returns the boundary symbol.
uint32_t word_tagger_lattice(run* x, alph_o* source) {
  qx_data* d = x->d;
  wdic* dic = d->wtagger->dic;
  mrph_scratch_pool* mp = x->w->wtagger_work->mrph;
  x->words = new_lattice_fso_wdic(dic, mp, nullptr);
  if (!x->words || !build_lattice_wdic(x->words, x->r->tokens, dic, mp)) return ABSENT;
  if (x->c->use_tags && source) {
    x->lattice_alph = take_hash_alph_mrph_scratch_pool(mp, source);
    x->alph_taken = x->lattice_alph != nullptr;
    x->lattice = x->pool_lattice = x->lattice_alph ? take_fso_fso_scratch_pool(x->fp, 1, &x->lattice_alph) : nullptr;
    if (!x->lattice) return ABSENT;
    x->lattice->clearFSO(x->lattice);
    if (!fill_lattice_wtagger(x->lattice, x->words, d->wtagger, x->w->wtagger_work)) return ABSENT;
  } else {
    x->lattice = x->words;
    x->lattice_alph = x->words->getAlph(x->words, 0);
  }
  return dic->paradigms->boundary_label;
}

// The lattice of the tokens without a word tagger: per token "##", then the word.
uint32_t token_lattice(run* x, alph_o* source) {
  mrph_scratch_pool* mp = x->w->wtagger_work->mrph;
  if (!source) return ABSENT;
  x->lattice_alph = take_hash_alph_mrph_scratch_pool(mp, source);
  x->alph_taken = x->lattice_alph != nullptr;
  if (!x->lattice_alph) return ABSENT;
  x->lattice = x->pool_lattice = take_fso_fso_scratch_pool(x->fp, 1, &x->lattice_alph);
  if (!x->lattice) return ABSENT;
  fsobject* l = x->lattice;
  x->bands = l->spaceDim(l);
  l->clearFSO(l);
  l->addState(l);
  alph_o* a = x->lattice_alph;
  uint32_t boundary = a->add(a, "##");
  uint32_t s = 0;
  for (uint32_t k = 0; k < x->nb_tokens; k++) {
    const char* word = get_text_token_list(x->r->tokens, k);
    uint32_t m = l->addState(l) - 1;
    lattice_arc(x, s, boundary, m);
    uint32_t e = l->addState(l) - 1;
    lattice_arc(x, m, a->add(a, word ? word : ""), e);
    s = e;
    if (x->c->keep_token_analyses) add_token_analysis_qx_results(x->r, word, "");
  }
  l->setStateType(l, s, 5);
  return boundary;
}

// The lattice of tagged words: per word the arcs of its symbol sequence, which
// its tag's class gives ("WORD" and "CAN" standing for the word and its canonical
// form); a tagger without classes gives "##", the word, the canonical form and the tag.
uint32_t tagged_lattice(run* x, alph_o* source, tagging* g) {
  mrph_scratch_pool* mp = x->w->wtagger_work->mrph;
  if (!source) return ABSENT;
  x->lattice_alph = take_hash_alph_mrph_scratch_pool(mp, source);
  x->alph_taken = x->lattice_alph != nullptr;
  if (!x->lattice_alph) return ABSENT;
  x->lattice = x->pool_lattice = take_fso_fso_scratch_pool(x->fp, 1, &x->lattice_alph);
  if (!x->lattice) return ABSENT;
  int_array* ids = take_int_array_fso_scratch_pool(x->fp);
  d_string* can = take_d_string_fso_scratch_pool(x->fp);
  d_string* name = take_d_string_fso_scratch_pool(x->fp);
  uint32_t boundary = ABSENT;
  if (ids && can && name) {
    fsobject* l = x->lattice;
    x->bands = l->spaceDim(l);
    l->clearFSO(l);
    l->addState(l);
    alph_o* a = x->lattice_alph;
    alph_o* names = class_symbols(g);
    boundary = a->add(a, "##");
    uint32_t s = 0;
    uint32_t n = x->nb_tokens < word_count(g) ? x->nb_tokens : word_count(g);
    for (uint32_t k = 0; k < n; k++) {
      const char* word = tagged_word(g, k);
      const char* tag = tagged_tag(g, k);
      tagged_canonical(g, k, can);
      ids->size = 0;
      if (g->u) get_tag_ids_uhtagger(ids, tag, g->u);
      else if (g->h) get_tag_ids_htagger(ids, tag, g->h);
      else get_tag_ids_hntagger(ids, tag, g->hn);
      const char* fallback[] = {"##", "WORD", "CAN", tag};
      uint32_t count = 0;
      while (count < ids->size && (uint32_t)ids->items[count] != 100000001) count++;
      uint32_t plain = count == 0 || !names || !names->str;
      if (plain) count = 4;
      for (uint32_t j = 0; j < count; j++) {
        const char* symbol = fallback[j < 4 ? j : 0];
        if (!plain) {
          if (names->str(names, name, (uint32_t)ids->items[j]) == ABSENT) continue;
          symbol = name->buf;
        }
        const char* text = strcmp(symbol, "WORD") == 0 ? word : strcmp(symbol, "CAN") == 0 ? can->buf : symbol;
        uint32_t label = text && *text ? a->add(a, text) : ABSENT;
        if (label == ABSENT) continue;
        uint32_t next = l->addState(l) - 1;
        lattice_arc(x, s, label, next);
        s = next;
      }
      if (x->c->keep_token_analyses) add_token_analysis_qx_results(x->r, can->buf, tag);
    }
    l->setStateType(l, s, 5);
  }
  if (ids) recycle_int_array_fso_scratch_pool(x->fp, ids);
  if (can) recycle_d_string_fso_scratch_pool(x->fp, can);
  if (name) recycle_d_string_fso_scratch_pool(x->fp, name);
  return boundary;
}

void build_lattice(run* x, tagging* g) {
  qx_data* d = x->d;
  alph_o* source = d->lex_syntax ? d->lex_syntax->getAlph(d->lex_syntax, 0) : nullptr;
  if (!x->w->wtagger_work->mrph) return;
  uint32_t boundary = d->wtagger && d->wtagger->dic && d->wtagger->dic->paradigms ? word_tagger_lattice(x, source)
                      : g                                                         ? tagged_lattice(x, source, g)
                                                                                  : token_lattice(x, source);
  if (boundary == ABSENT || !x->lattice || !x->lattice_alph) {
    x->lattice = nullptr;  // given back at the end of the run; nothing is matched over it
    return;
  }
  fsobject* l = x->lattice;
  x->bands = l->spaceDim(l);
  x->r->tagged = 1;
  map_tokens_lattice_cached(x->state_map, x->starts, l, boundary, x->w->cache);
  add_feature_arcs_lattice(l, x->starts, x->state_map, x->r->tokens);
  // The state where each token begins, and the end as token count.
  for (uint32_t k = 0; k <= x->nb_tokens; k++) set_int_array(x->token_state, k, (int32_t)ABSENT);
  uint32_t final_state = ABSENT;
  for (uint32_t i = 0; i < x->starts->size; i++) {
    uint32_t st = (uint32_t)x->starts->items[i];
    if (st == ABSENT) break;
    uint32_t k = (uint32_t)get_int_array(x->state_map, st);
    if (k <= x->nb_tokens && state_of_token(x, k) == ABSENT) set_int_array(x->token_state, k, (int32_t)st);
    if (l->stateType(l, st)) final_state = st;
  }
  if (x->nb_tokens && final_state != ABSENT) set_int_array(x->token_state, x->nb_tokens, (int32_t)final_state);
}

// Semantic classifiers add their items to the lattice under the item's id text.
void semantic_arcs(run* x, classifier* c) {
  if (!c || !x->lattice) return;
  int_array* pairs = take_int_array_fso_scratch_pool(x->fp);
  int_array* offsets = take_int_array_fso_scratch_pool(x->fp);
  if (pairs && offsets) {
    reset_d_string(x->matched);
    uint32_t n = match_info_strings_classifier(pairs, offsets, x->matched, x->tstr->buf, '/', c,
                                               x->c->longest_match, 1, x->w->match_holder);
    uint64_t pos = 0;
    for (uint32_t i = 0; i < n && pos < x->matched->capacity; i++) {
      const char* info = x->matched->buf + pos;
      pos += strnlen(info, (size_t)(x->matched->capacity - pos)) + 1;
      uint32_t first = (uint32_t)get_int_array(pairs, 2 * i), last = (uint32_t)get_int_array(pairs, 2 * i + 1);
      for (const char* p = info; *p;) {
        const char* end = strchr(p, ',');
        if (!end) end = p + strlen(p);
        const char* colon = (const char*)memchr(p, ':', (size_t)(end - p));
        set_n_d_string(x->scratch, p, (uint64_t)((colon ? colon : end) - p));
        if (x->scratch->buf[0]) token_arc(x, first, last, x->lattice_alph->add(x->lattice_alph, x->scratch->buf));
        if (!*end) break;
        p = end + 1;
      }
    }
  }
  if (pairs) recycle_int_array_fso_scratch_pool(x->fp, pairs);
  if (offsets) recycle_int_array_fso_scratch_pool(x->fp, offsets);
}

// ---- grammar analyses

// What the walk over one parse needs.
struct parse_walk {
  run* x;
  at_l44* parse;
  int_array* parse_map;   // parse state -> span state
  int_array* new_to_old;  // span state -> lattice state
  uint32_t end_token;     // token of the span's end state
  const uint8_t* flags;
  uint32_t nb_flags;
  const uint32_t* pairs;
  uint32_t nb_pairs;
  hash_lset* sets;
  int_array* members;     // one set being built
  int_array* set_state;   // set id -> analysis state
  at_l44* out;
  int_array* finals;      // analysis state -> final type
};

uint32_t token_of_parse(parse_walk* w, uint32_t p) {
  uint32_t span = (uint32_t)get_int_array(w->parse_map, p);
  if (span >= w->new_to_old->size) return w->end_token;  // the final state the parse appends
  uint32_t old = (uint32_t)w->new_to_old->items[span];
  return (uint32_t)get_int_array(w->x->state_map, old);
}

uint32_t flagged(parse_walk* w, uint32_t label) { return w->flags && label < w->nb_flags && w->flags[label]; }

uint32_t paired(parse_walk* w, uint32_t label, uint32_t* open, uint32_t* close) {
  if (!w->pairs || (uint64_t)2 * label + 1 >= w->nb_pairs) return 0;
  *open = w->pairs[2 * label];
  *close = w->pairs[2 * label + 1];
  return *open || *close;
}

// The analysis state of the set of q and what it reaches on the same token by
// plain labels; made (with its final type) when new. ABSENT when no memory.
uint32_t closure_state(parse_walk* w, uint32_t q) {
  int_array* m = w->members;
  m->size = 0;
  set_int_array(m, 0, (int32_t)q);
  for (uint32_t i = 0; i < m->size; i++) {
    uint32_t p = (uint32_t)m->items[i];
    uint32_t t = token_of_parse(w, p);
    uint32_t open, close;
    for (at_l44_trans* a = first_trans_at_l44(w->parse, p); a; a = a->next) {
      if (a->arrival >= w->parse->nb_states || token_of_parse(w, a->arrival) != t || flagged(w, a->label) ||
          paired(w, a->label, &open, &close))
        continue;
      uint32_t seen = 0;
      for (uint32_t j = 0; j < m->size && !seen; j++) seen = (uint32_t)m->items[j] == a->arrival;
      if (!seen) set_int_array(m, m->size, (int32_t)a->arrival);
    }
  }
  // Sets are interned sorted, so that equal sets give one state.
  uint32_t n = m->size;
  for (uint32_t i = 1; i < n; i++)
    for (uint32_t j = i; j > 0 && m->items[j - 1] > m->items[j]; j--) {
      int32_t tmp = m->items[j];
      m->items[j] = m->items[j - 1];
      m->items[j - 1] = tmp;
    }
  if (!set_int_array(m, n, 100000001)) return ABSENT;
  uint32_t known = w->sets->set_count;
  uint32_t id = add_set_hash_lset(w->sets, (const uint32_t*)m->items);
  if (id == ABSENT) return ABSENT;
  if (id < known) return (uint32_t)get_int_array(w->set_state, id);
  uint32_t state = add_state_at_l44(w->out) - 1;
  set_int_array(w->set_state, id, (int32_t)state);
  uint32_t type = 0;
  for (uint32_t i = 0; i < n; i++) {
    uint32_t v = w->parse->states[(uint32_t)m->items[i]].value;
    if (!v) continue;
    if (type && v != type) report_error_text(ERR_ERROR, "Inconsisten state type\n");
    type = v;
  }
  set_int_array(w->finals, state, (int32_t)type);
  return state;
}

// An arc unless the state already has one with that label; the arrival either way.
uint32_t walk_arc(parse_walk* w, uint32_t from, uint32_t label, uint32_t to) {
  for (at_l44_trans* a = first_trans_at_l44(w->out, from); a; a = a->next)
    if (a->label == label) return a->arrival;
  add_trans_at_l44(w->out, from, label, to);
  return to;
}

// From state from, one arc per token first .. last - 1 labelled with its word;
// the last arc goes to final. Returns nothing: the chain's states are new.
void word_chain(parse_walk* w, uint32_t from, uint32_t first, uint32_t last, uint32_t final) {
  alph_o* a = w->x->lattice_alph;
  for (uint32_t k = first; k < last; k++) {
    const char* word = k < w->x->nb_tokens ? get_text_token_list(w->x->r->tokens, k) : "";
    uint32_t to = k + 1 == last ? final : add_state_at_l44(w->out) - 1;
    from = walk_arc(w, from, a->add(a, word ? word : ""), to);
  }
}

// Builds the analysis automaton of the parse and writes its first path's labels.
void walk_parse(parse_walk* w, d_string* out) {
  uint32_t start = closure_state(w, 0);
  if (start == ABSENT) return;
  // Sets are handled in the order they were interned: the table is the queue.
  for (uint32_t id = 0; id < w->sets->set_count; id++) {
    uint32_t from = (uint32_t)get_int_array(w->set_state, id);
    // The set's members are copied out: interning may move the store.
    int_array* mine = take_int_array_fso_scratch_pool(w->x->fp);
    if (!mine) return;
    get_set_hash_lset(mine, w->sets, id);
    for (uint32_t i = 0; (uint32_t)get_int_array(mine, i) != 100000001 && i < mine->size; i++) {
      uint32_t p = (uint32_t)mine->items[i];
      uint32_t t = token_of_parse(w, p);
      for (at_l44_trans* a = first_trans_at_l44(w->parse, p); a; a = a->next) {
        if (a->arrival >= w->parse->nb_states) continue;
        uint32_t u = token_of_parse(w, a->arrival);
        uint32_t open = 0, close = 0;
        if (flagged(w, a->label)) {
          uint32_t to = closure_state(w, a->arrival);
          if (to != ABSENT) walk_arc(w, from, a->label, to);
        } else if (paired(w, a->label, &open, &close)) {
          uint32_t to = closure_state(w, a->arrival);
          if (to == ABSENT) continue;
          uint32_t inside = walk_arc(w, from, open, add_state_at_l44(w->out) - 1);
          uint32_t before_close = u > t ? add_state_at_l44(w->out) - 1 : inside;
          if (u > t) word_chain(w, inside, t, u, before_close);
          walk_arc(w, before_close, close, to);
        } else if (u > t) {
          uint32_t to = closure_state(w, a->arrival);
          if (to != ABSENT) word_chain(w, from, t, u, to);
        }
      }
    }
    recycle_int_array_fso_scratch_pool(w->x->fp, mine);
  }
  // The first path: first arcs depth first to a final state.
  uint32_t n = w->out->nb_states;
  uint8_t* seen = (uint8_t*)alloc_zeroed_mem(n + 1);
  if (!seen) return;
  // A dead end backs up to the next arc of the state before.
  uint32_t depth = 0, state = start, found = 0;
  struct frame {
    uint32_t state;
    at_l44_trans* arc;
  };
  frame* stack = (frame*)alloc_mem((uint64_t)(n + 1) * sizeof(frame));
  if (stack) {
    stack[0] = {state, first_trans_at_l44(w->out, state)};
    seen[state] = 1;
    depth = 1;
    while (depth) {
      frame& f = stack[depth - 1];
      if (get_int_array(w->finals, f.state)) {
        found = 1;
        break;
      }
      while (f.arc && (f.arc->arrival >= n || seen[f.arc->arrival])) f.arc = f.arc->next;
      if (!f.arc) {
        depth--;
        continue;
      }
      uint32_t to = f.arc->arrival;
      seen[to] = 1;
      stack[depth++] = {to, first_trans_at_l44(w->out, to)};
    }
    if (found) {
      d_string* text = take_d_string_fso_scratch_pool(w->x->fp);
      for (uint32_t i = 0; text && i + 1 < depth; i++) {
        w->x->lattice_alph->str(w->x->lattice_alph, text, stack[i].arc->label);
        if (i) append_char_d_string(out, ' ');
        append_fast_d_string(out, text->buf);
      }
      if (text) recycle_d_string_fso_scratch_pool(w->x->fp, text);
    }
    free_mem(stack);
  }
  free_mem(seen);
}

// The analysis text of grammar pattern D over the lattice between s and e.
void grammar_analysis(run* x, uint32_t D, uint32_t s, uint32_t e, d_string* out) {
  qx_data* d = x->d;
  rtn* grammar = d->grammars ? d->grammars[D] : nullptr;
  if (!grammar) return;
  at_l44* span = init_at_l44(64);
  fsobject* span_fso = span ? fso_from_at_l44(span) : nullptr;
  int_array* new_to_old = take_int_array_fso_scratch_pool(x->fp);
  int_array* parse_map = take_int_array_fso_scratch_pool(x->fp);
  int_array* members = take_int_array_fso_scratch_pool(x->fp);
  int_array* set_state = take_int_array_fso_scratch_pool(x->fp);
  int_array* finals = take_int_array_fso_scratch_pool(x->fp);
  hash_lset* sets = take_hash_lset_fso_scratch_pool(x->fp);
  at_l44* analysis = init_at_l44(64);
  if (span_fso && new_to_old && parse_map && members && set_state && finals && sets && analysis) {
    set_alph_at_l44(span, x->lattice_alph);
    copy_span_lattice(span_fso, x->lattice, s, e, x->w->wtagger_work, new_to_old);
    at_l44* parse = parse_at_l44_rtn(span, grammar, parse_map);
    if (parse && parse->nb_states) {
      finals->size = 0;
      parse_walk w{x, parse, parse_map, new_to_old, (uint32_t)get_int_array(x->state_map, e),
                   d->symbol_flags ? d->symbol_flags[D] : nullptr, d->symbol_flag_sizes ? d->symbol_flag_sizes[D] : 0,
                   d->symbol_pairs ? d->symbol_pairs[D] : nullptr, d->symbol_pair_sizes ? d->symbol_pair_sizes[D] : 0,
                   sets, members, set_state, analysis, finals};
      walk_parse(&w, out);
    }
    if (parse) release_at_l44(parse, 0);
  }
  if (analysis) release_at_l44(analysis, 0);
  if (span_fso) span_fso->releaseFSO(span_fso, 0);
  else if (span) release_at_l44(span, 0);
  int_array* arrays[] = {new_to_old, parse_map, members, set_state, finals};
  for (int_array* a : arrays)
    if (a) recycle_int_array_fso_scratch_pool(x->fp, a);
  if (sets) recycle_hash_lset_fso_scratch_pool(x->fp, sets);
}

void level_matches(run* x) {
  qx_data* d = x->d;
  if (!x->lattice) return;
  int_array* pairs = take_int_array_fso_scratch_pool(x->fp);
  int_array* values = take_int_array_fso_scratch_pool(x->fp);
  hash_lset* table = take_hash_lset_fso_scratch_pool(x->fp);
  d_string* words = take_d_string_fso_scratch_pool(x->fp);
  d_string* out = take_d_string_fso_scratch_pool(x->fp);
  for (uint32_t l = 0; pairs && values && table && words && out && l < d->nb_levels; l++) {
    fsobject* a = d->level_automata[l];
    if (!a || !d->level_value_index || !d->level_patterns) continue;
    uint32_t n = find_all_matches_fso(pairs, values, x->lattice, a, table, x->fp);
    for (uint32_t i = 0; i < n; i++) {
      uint32_t s = (uint32_t)get_int_array(pairs, 2 * i), e = (uint32_t)get_int_array(pairs, 2 * i + 1);
      uint32_t v = (uint32_t)get_int_array(values, i);
      if (!d->level_value_sizes || v >= d->level_value_sizes[l] || !d->level_value_index[l]) continue;
      uint32_t ts = (uint32_t)get_int_array(x->state_map, s), te = (uint32_t)get_int_array(x->state_map, e);
      uint32_t last = ts == te ? te : te - 1;
      for (uint32_t p = d->level_value_index[l][v];
           d->level_pattern_sizes && p < d->level_pattern_sizes[l] && d->level_patterns[l][p] != 100000001; p++) {
        uint32_t pattern = d->level_patterns[l][p];
        if (l + 1 < d->nb_levels) lattice_arc(x, s, pattern_symbol(x, pattern), e);
        reset_d_string(out);
        if (x->c->compute_analyses && pattern < d->nb_patterns && d->is_grammar && d->is_grammar[pattern])
          grammar_analysis(x, pattern, s, e, out);
        else if (x->c->compute_analyses && pattern < d->nb_patterns && d->pattern_kinds &&
            d->pattern_kinds[pattern] == QX_KIND_NORMALIZER && d->normalizers && d->normalizers[pattern]) {
          reset_d_string(words);
          for (uint32_t k = ts; k <= last && k < x->nb_tokens; k++) {
            if (k > ts) append_char_d_string(words, ' ');
            append_fast_d_string(words, get_text_token_list(x->r->tokens, k));
          }
          if (!apply_normalizer(out, words->buf, d->normalizers[pattern], x->w->light->token_lists, x->fp))
            reset_d_string(out);
        }
        set_d_strings(x->analyses, x->serial - x->level_base, out->buf);
        add_record(x, ts, last, pattern, nullptr, 0, ABSENT, ABSENT);
      }
    }
  }
  if (pairs) recycle_int_array_fso_scratch_pool(x->fp, pairs);
  if (values) recycle_int_array_fso_scratch_pool(x->fp, values);
  if (table) recycle_hash_lset_fso_scratch_pool(x->fp, table);
  if (words) recycle_d_string_fso_scratch_pool(x->fp, words);
  if (out) recycle_d_string_fso_scratch_pool(x->fp, out);
}

// ---- filter

int by_pattern(const void* a, const void* b) {
  const int32_t* p = (const int32_t*)a;
  const int32_t* q = (const int32_t*)b;
  uint32_t pa[R_WORDS], qa[R_WORDS];
  memcpy(pa, p, sizeof pa);
  memcpy(qa, q, sizeof qa);
  if (pa[R_PATTERN] != qa[R_PATTERN]) return pa[R_PATTERN] < qa[R_PATTERN] ? -1 : 1;
  if (pa[R_START] != qa[R_START]) return pa[R_START] < qa[R_START] ? -1 : 1;
  if (pa[R_END] != qa[R_END]) return pa[R_END] > qa[R_END] ? -1 : 1;
  if (pa[R_WEIGHT] != qa[R_WEIGHT]) return pa[R_WEIGHT] < qa[R_WEIGHT] ? -1 : 1;
  return pa[R_SERIAL] < qa[R_SERIAL] ? -1 : pa[R_SERIAL] > qa[R_SERIAL];
}

int by_start(const void* a, const void* b) {
  uint32_t pa[R_WORDS], qa[R_WORDS];
  memcpy(pa, a, sizeof pa);
  memcpy(qa, b, sizeof qa);
  if (pa[R_START] != qa[R_START]) return pa[R_START] < qa[R_START] ? -1 : 1;
  if (pa[R_END] != qa[R_END]) return pa[R_END] < qa[R_END] ? -1 : 1;
  if (pa[R_WEIGHT] != qa[R_WEIGHT]) return pa[R_WEIGHT] > qa[R_WEIGHT] ? -1 : 1;
  if (pa[R_PATTERN] != qa[R_PATTERN]) return pa[R_PATTERN] < qa[R_PATTERN] ? -1 : 1;
  return pa[R_SERIAL] < qa[R_SERIAL] ? -1 : pa[R_SERIAL] > qa[R_SERIAL];
}

// Removal marks: 1 by the same-pattern step, 2 by the overlap and backquote steps.
uint32_t flag(run* x, uint32_t i) { return rec(x, i, R_FLAGS); }
void set_flag(run* x, uint32_t i, uint32_t f) { set_rec(x, i, R_FLAGS, f); }
uint32_t removed_b(run* x, uint32_t i) { return flag(x, i) & 1; }
void remove_d(run* x, uint32_t i) { set_flag(x, i, flag(x, i) | 2); }

void sort_records(run* x, int (*cmp)(const void*, const void*)) {
  qsort(x->recs->items, x->nb_recs, R_WORDS * sizeof(int32_t), cmp);
}

void filter(run* x) {
  uint32_t n = x->nb_recs;
  qx_context* c = x->c;
  sort_records(x, by_pattern);
  // Same-pattern overlaps.
  uint32_t kept = ABSENT;
  for (uint32_t i = 0; i < n; i++) {
    uint32_t same = kept != ABSENT && rec(x, kept, R_PATTERN) == rec(x, i, R_PATTERN);
    if (c->merge_mode == 1) {
      if (same && rec(x, i, R_START) <= rec(x, kept, R_END)) {
        if (rec(x, i, R_END) > rec(x, kept, R_END)) set_rec(x, kept, R_END, rec(x, i, R_END));
        set_flag(x, i, 1);
      } else {
        kept = i;
      }
    } else if (c->merge_mode == 2) {
      if (same && rec(x, i, R_START) >= rec(x, kept, R_START) && rec(x, i, R_END) <= rec(x, kept, R_END))
        set_flag(x, i, 1);
      else
        kept = i;
    } else {
      if (i > 0 && rec(x, i - 1, R_PATTERN) == rec(x, i, R_PATTERN) && rec(x, i - 1, R_START) == rec(x, i, R_START) &&
          rec(x, i - 1, R_END) == rec(x, i, R_END))
        set_flag(x, i, 1);
      kept = i;
    }
  }
  sort_records(x, by_start);

  if (c->use_relations) {
    uint32_t np = x->d->nb_patterns;
    for (uint32_t k = 0; k < n; k++) {
      if (removed_b(x, k)) continue;
      for (uint32_t m = k + 1; m < n && rec(x, m, R_START) <= rec(x, k, R_END); m++) {
        if (removed_b(x, m)) continue;
        uint64_t at = (uint64_t)rec(x, m, R_PATTERN) * np + rec(x, k, R_PATTERN);
        uint32_t code = c->relations && rec(x, m, R_PATTERN) < np && rec(x, k, R_PATTERN) < np &&
                                at < c->relation_count
                            ? c->relations[at]
                            : 0;
        if (rec(x, m, R_START) == rec(x, k, R_START) && rec(x, m, R_END) > rec(x, k, R_END)) {
          if (code == 1) continue;
          if (code == 4) remove_d(x, k);
          else remove_d(x, m);
        } else if (rec(x, m, R_START) == rec(x, k, R_START) && rec(x, m, R_END) == rec(x, k, R_END)) {
          if (code == 1) continue;
          if (code == 2 || code == 3) remove_d(x, m);
          else if (code == 4 || code == 5) remove_d(x, k);
          else {
            remove_d(x, m);
            remove_d(x, k);
          }
        } else {
          remove_d(x, m);
          remove_d(x, k);
        }
      }
    }
  } else if ((c->longest_match || c->shortest_match) && n) {
    uint32_t longest = c->longest_match != 0;
    uint32_t best = 0;
    for (uint32_t i = 1; i < n; i++) {
      if (rec(x, i, R_START) > rec(x, best, R_END)) {
        best = i;
        continue;
      }
      uint32_t wi = rec(x, i, R_WEIGHT), wb = rec(x, best, R_WEIGHT);
      uint32_t li = rec(x, i, R_END) - rec(x, i, R_START), lb = rec(x, best, R_END) - rec(x, best, R_START);
      uint32_t better = wi > wb || (wi == wb && (longest ? li > lb : li < lb));
      if (better) {
        for (uint32_t j = best; j < i; j++) remove_d(x, j);
        best = i;
      } else {
        remove_d(x, i);
      }
    }
  }

  // No match may hold a token that begins with a backquote.
  if (x->nb_backquotes && memchr(x->work_text->buf, '`', x->work_text->len))
    for (uint32_t i = 0; i < n; i++) {
      if (flag(x, i)) continue;
      for (uint32_t b = 0; b < x->nb_backquotes; b++) {
        uint32_t t = (uint32_t)get_int_array(x->backquotes, b);
        if (t >= rec(x, i, R_START) && t <= rec(x, i, R_END)) {
          remove_d(x, i);
          break;
        }
      }
    }
}

// ---- output

void output(run* x) {
  qx_results* r = x->r;
  qx_data* d = x->d;
  qx_context* c = x->c;
  d_string* text = take_d_string_fso_scratch_pool(x->fp);
  if (!text) return;
  for (uint32_t i = 0; i < x->nb_recs; i++) {
    if (flag(x, i)) continue;
    uint32_t pattern = rec(x, i, R_PATTERN);
    if (c->restrict_patterns && c->active_patterns && (pattern >= d->nb_patterns || !c->active_patterns[pattern]))
      continue;
    uint32_t first = rec(x, i, R_START), last = rec(x, i, R_END), serial = rec(x, i, R_SERIAL);
    uint32_t start, end;
    if (serial >= x->raw_base && serial < x->level_base) {
      start = (uint32_t)get_int_array(x->raw_spans, 2 * serial);
      end = (uint32_t)get_int_array(x->raw_spans, 2 * serial + 1);
    } else {
      start = first < x->nb_tokens ? (uint32_t)get_int_array(x->tok_spans, 2 * first) : 0;
      end = last < x->nb_tokens ? (uint32_t)get_int_array(x->tok_spans, 2 * last + 1) : start;
    }
    // Spans come from the working text: they are kept inside the input.
    if (x->input_len == 0) {
      start = end = 0;
      reset_d_string(text);
    } else {
      if (start >= x->input_len) start = x->input_len - 1;
      if (end >= x->input_len) end = x->input_len - 1;
      if (end < start) end = start;
      set_bytes_d_string(text, x->input + start, end - start + 1);
    }
    const char* info = nullptr;
    const char* analysis = nullptr;
    if (serial < x->level_base) {
      info = get_d_strings(nullptr, x->infos, serial);
    } else if (c->compute_analyses && pattern < d->nb_patterns &&
               ((d->is_grammar && d->is_grammar[pattern]) ||
                (d->pattern_kinds && d->pattern_kinds[pattern] == QX_KIND_NORMALIZER))) {
      analysis = get_d_strings(nullptr, x->analyses, serial - x->level_base);
    }
    add_match_qx_results(r, first, last, start, end, pattern, text->buf, analysis, info);
  }
  recycle_d_string_fso_scratch_pool(x->fp, text);
}

// ---- the run

// The working text into the tagger's encoding, with the input offsets of every
// converted byte. A text the map cannot convert stays as it was.
void convert_working_text(run* x, uint32_t internal, d_string* converted) {
  int_array* work_a = take_int_array_fso_scratch_pool(x->fp);
  int_array* work_b = take_int_array_fso_scratch_pool(x->fp);
  x->pos_map->size = x->end_map->size = 0;
  // Offsets come with the conversion only from a UTF-8 source; asking for them
  // from another would only warn.
  uint32_t with_pos = x->c->encoding == ENCODING_UTF8;
  uint32_t done = with_pos ? work_a && work_b &&
                                 map_map_chmap_with_pos(converted, x->pos_map, x->end_map, x->work_text->buf,
                                                        internal, x->c->encoding, x->d->char_map, work_a, work_b)
                           : map_map_chmap(converted, x->work_text->buf, internal, x->c->encoding, x->d->char_map);
  if (done) {
    uint32_t n = (uint32_t)strnlen(converted->buf ? converted->buf : "", converted->len);
    // Into UTF-8, a source of one byte per character maps character k to byte k;
    // otherwise bytes keep their place.
    if (x->pos_map->size < n || x->end_map->size < n) {
      uint32_t chars = 0;
      if (internal == ENCODING_UTF8)
        for (uint32_t i = 0; i < n; i++) chars += ((uint8_t)converted->buf[i] & 0xC0) != 0x80;
      uint32_t by_char = internal == ENCODING_UTF8 && chars == x->input_len;
      int32_t k = -1;
      for (uint32_t i = 0; i < n; i++) {
        if (((uint8_t)converted->buf[i] & 0xC0) != 0x80) k++;
        uint32_t o = by_char ? (uint32_t)(k < 0 ? 0 : k) : i;
        set_int_array(x->pos_map, i, (int32_t)o);
        set_int_array(x->end_map, i, (int32_t)o);
      }
    }
    for (uint32_t i = 0; i < n; i++) {
      // Offsets stay inside the input whatever the map gave.
      uint32_t last = x->input_len ? x->input_len - 1 : 0;
      if ((uint32_t)x->pos_map->items[i] > last) x->pos_map->items[i] = (int32_t)last;
      if ((uint32_t)x->end_map->items[i] > last) x->end_map->items[i] = (int32_t)last;
    }
    set_d_string(x->work_text, converted->buf ? converted->buf : "");
    x->mapped = n > 0;
  }
  if (work_a) recycle_int_array_fso_scratch_pool(x->fp, work_a);
  if (work_b) recycle_int_array_fso_scratch_pool(x->fp, work_b);
}

// The universal tokenizer's segmentation: the working text becomes its tokens,
// each followed by one space, in the context's encoding; the position maps take
// every byte of it back to the input bytes of its characters (a space to the
// token's last byte), so spans are the input's. Nothing changes when the text
// cannot be decoded or the tokenizer gives no state.
void segment_working_text(run* x, d_string* rebuilt) {
  qx_data* d = x->d;
  qx_work* w = x->w;
  u_tokenizer_o* tok = d->u_tokenizer;
  if (!tok->first_token || !tok->next_token) return;
  // The units and the tokenizing state live in the work object's tagging
  // context, kept for the next texts.
  if (!w->uhtagger_context) w->uhtagger_context = new_uhtagger_context();
  uhtagger_context* ctx = (uhtagger_context*)w->uhtagger_context;
  int_array* unit_bytes = take_int_array_fso_scratch_pool(x->fp);
  int_array* piece_units = take_int_array_fso_scratch_pool(x->fp);
  d_string* piece = take_d_string_fso_scratch_pool(x->fp);
  u_tkzo_state* st = nullptr;
  if (ctx && unit_bytes && piece_units && piece) {
    unit_bytes->size = 0;
    uint32_t decoded = touni_map_chmap(ctx->text, unit_bytes, x->work_text->buf, (uint32_t)x->work_text->len,
                                       x->c->encoding, d->char_map);
    const uint32_t nb_units = decoded ? ctx->text->length : 0;
    // Without a byte offset per unit the spans could not be taken back.
    if (nb_units && unit_bytes->size > nb_units) st = tokenizing_state_uhtagger_context(ctx, tok);
  }
  if (st) {
    const uint16_t* units = ctx->text->units;
    const uint32_t nb_units = ctx->text->length;
    const uint32_t last = x->input_len ? x->input_len - 1 : 0;
    auto first_byte = [&](uint32_t u) { return (uint32_t)unit_bytes->items[u < nb_units ? u : nb_units]; };
    reset_d_string(rebuilt);
    x->pos_map->size = x->end_map->size = 0;
    uint32_t ok = 1, mapped = 0;  // the entries of both maps
    auto map_byte = [&](uint32_t s, uint32_t e) {
      ok = ok && set_int_array(x->pos_map, mapped, (int32_t)s) && set_int_array(x->end_map, mapped, (int32_t)e);
      mapped++;
    };
    for (u_tkzo_state* k = tok->first_token(tok, st, units); ok && k; k = tok->next_token(tok, st, units)) {
      const uint16_t* token = k->token_text && k->token_text->units ? k->token_text->units : (const uint16_t*)u"";
      piece_units->size = 0;
      if (!fromuni16_with_pos_map_chmap(piece, piece_units, token, x->c->encoding, d->char_map)) continue;
      uint32_t token_end = 0;
      for (uint32_t b = 0; b < (uint32_t)piece->len; b++) {
        uint32_t u = k->start + (uint32_t)get_int_array(piece_units, b);
        uint32_t s = first_byte(u), e = first_byte(u + 1);
        e = e > s ? e - 1 : s;
        if (s > last) s = last;
        if (e > last) e = last;
        token_end = e;
        map_byte(s, e);
      }
      append_n_d_string(rebuilt, piece->buf, piece->len);
      append_char_d_string(rebuilt, ' ');
      map_byte(token_end, token_end);
    }
    if (ok && rebuilt->len == mapped) {
      set_d_string(x->work_text, rebuilt->buf ? rebuilt->buf : "");
      x->mapped = rebuilt->len > 0;
    } else {
      x->pos_map->size = x->end_map->size = 0;
    }
  }
  if (unit_bytes) recycle_int_array_fso_scratch_pool(x->fp, unit_bytes);
  if (piece_units) recycle_int_array_fso_scratch_pool(x->fp, piece_units);
  if (piece) recycle_d_string_fso_scratch_pool(x->fp, piece);
}

const char* encoding_name(uint32_t id) {
  const char* name = get_name_kind_encoding(id);
  return name ? name : "";
}

// The table cleared after a refusal that the caller already reported.
uint32_t refused(qx_results* r) {
  clear_qx_results(r);
  return 0;
}

}  // namespace

uint32_t run_with_categories_qx(qx_results* r, const char* text, hash_string* categories, qx_data* d,
                                qx_context* c, qx_work* w) {
  if (!r) return 0;
  clear_qx_results(r);
  if (!text || !d || !c || !w || !w->wtagger_work || !w->wtagger_work->fsos) return 0;
  size_t input_len = strnlen(text, TEXT_LIMIT);
  if (input_len >= TEXT_LIMIT) {
    REPORT_ERROR(ERR_ERROR, "Text too long for extraction (%u bytes or more)\n", TEXT_LIMIT);
    return refused(r);
  }
  tokenizer_o* t = pick_tokenizer(d);
  if (!t) t = r->tokenizer;
  if (!t) {
    REPORT_ERROR(ERR_ERROR, "No tokenizer in extraction data\n");
    return refused(r);
  }
  set_d_string(r->text, text);

  run x;
  memset(&x, 0, sizeof x);
  x.r = r;
  x.d = d;
  x.c = c;
  x.w = w;
  x.categories = categories;
  x.fp = w->wtagger_work->fsos;
  x.input = text;
  x.input_len = (uint32_t)input_len;
  scratch_pool* sp = w->cache;
  fso_scratch_pool* fp = x.fp;
  x.work_text = take_d_string_fso_scratch_pool(fp);
  x.second_text = take_d_string_fso_scratch_pool(fp);
  x.tstr = take_d_string_fso_scratch_pool(fp);
  x.scratch = take_d_string_fso_scratch_pool(fp);
  x.matched = take_d_string_fso_scratch_pool(fp);
  x.tok_spans = take_int_array_fso_scratch_pool(fp);
  x.tstr_map = take_int_array_fso_scratch_pool(fp);
  x.raw_map = take_int_array_fso_scratch_pool(fp);
  x.backquotes = take_int_array_fso_scratch_pool(fp);
  x.recs = take_int_array_fso_scratch_pool(fp);
  x.raw_spans = take_int_array_fso_scratch_pool(fp);
  x.state_map = take_int_array_fso_scratch_pool(fp);
  x.starts = take_int_array_fso_scratch_pool(fp);
  x.token_state = take_int_array_fso_scratch_pool(fp);
  x.pos_map = take_int_array_fso_scratch_pool(fp);
  x.end_map = take_int_array_fso_scratch_pool(fp);
  x.infos = take_string_table_scratch_pool(sp);
  x.analyses = take_string_table_scratch_pool(sp);
  d_string* folded = take_d_string_fso_scratch_pool(fp);

  tagging g;
  uint32_t tagged = 0;
  uint32_t ready = x.work_text && x.second_text && x.tstr && x.scratch && x.matched && x.tok_spans && x.tstr_map &&
                   x.raw_map && x.backquotes && x.recs && x.raw_spans && x.state_map && x.starts &&
                   x.token_state && x.pos_map && x.end_map && x.infos && x.analyses && folded;
  if (ready) {
    if (c->use_tags && !w->int_alph) w->int_alph = new_alph_o_int();
    // Working text and folded copy.
    uint32_t plain = (!d->iregex_fpat && !c->fold_case) || keeps_case(d);
    if (d->iregex_fpat) {
      set_d_string(x.work_text, text);
      if (plain) set_d_string(x.second_text, text);
      else fold_text(&x, x.second_text, text);
    } else if (plain) {
      set_d_string(x.work_text, text);
    } else {
      fold_text(&x, x.work_text, text);
    }
    // Encoding of a tagger that reads another encoding than the input's.
    uint32_t internal = 0;
    if (d->htagger) internal = d->htagger->hn ? d->htagger->hn->encoding : d->htagger->encoding;
    else if (d->hntagger) internal = d->hntagger->encoding;
    if (d->u_tokenizer) {
      segment_working_text(&x, folded);
    } else if (internal && internal != c->encoding) {
      if (!d->char_map)
        REPORT_ERROR(ERR_ERROR,
                     "Internal encoding (%s) not same as encoding set (%s). Include chmap.bin while building "
                     "concepts.\n",
                     encoding_name(internal), encoding_name(c->encoding));
      else
        convert_working_text(&x, internal, folded);
    }

    // With levels and tags, the words of an H or HN tagger or of a universal
    // tagger bundle are the tokens.
    uint32_t tags_words = has_levels(d) && c->use_tags && !(d->wtagger && d->wtagger->dic && d->wtagger->dic->paradigms);
    if (tags_words && !d->htagger && !d->hntagger && d->uhtagger && !d->uhtagger->h && !d->uhtagger->cjk) {
      REPORT_ERROR(ERR_ERROR, "uhtagger included not suitable to handle to GRAMMAR concepts");
      tags_words = 0;
    }
    tagged = tags_words && (d->htagger || d->hntagger || d->uhtagger) && tag_tokens(&x, t, &g);
    if (!tagged) tokenize(&x, t);
    if (!x.indexed) {
      // Matching a partial token string would report spans of tokens it never saw.
      release_tagging(&x);
      REPORT_ERROR(ERR_MEMORY, "Not enough memory to index the %u tokens of the text for extraction\n",
                   x.nb_tokens);
      clear_qx_results(r);
      ready = 0;
    }
  }
  if (ready) {
    r->nb_tokens = x.nb_tokens;
    uint32_t levels = has_levels(d) && x.nb_tokens;
    if (levels) build_lattice(&x, tagged ? &g : nullptr);
    release_tagging(&x);
    if (levels) {
      semantic_arcs(&x, d->semantic_classifier);
      semantic_arcs(&x, d->semantic_classifier2);
    }

    // Token-string group.
    w->condition = 0;
    if (d->classifier) {
      match_classifier(&x, d->classifier, x.tstr->buf, ids::by_number);
    } else if (d->classifier_fpat) {
      set_d_string(folded, "/");
      append_fast_d_string(folded, x.tstr->buf);
      append_char_d_string(folded, '/');
      match_dictionary(&x, d->classifier_fpat, folded->buf, (uint32_t)folded->len, 0);
    }
    if (d->iclassifier || d->iclassifier_fpat) {
      d_string* low = x.second_text;  // free again once the raw group has its own use
      if (c->fold_case || keeps_case(d)) set_d_string(folded, x.tstr->buf);
      else fold_text(&x, folded, x.tstr->buf);
      if (d->iclassifier) {
        match_classifier(&x, d->iclassifier, folded->buf, ids::by_number);
      } else {
        set_d_string(x.scratch, folded->buf);
        set_d_string(folded, "/");
        append_fast_d_string(folded, x.scratch->buf);
        append_char_d_string(folded, '/');
        match_dictionary(&x, d->iclassifier_fpat, folded->buf, (uint32_t)folded->len, 0);
      }
      (void)low;
    }
    if (d->precompiled_classifier) {
      hash_string* saved = x.categories;
      x.categories = nullptr;
      match_classifier(&x, d->precompiled_classifier, x.tstr->buf, ids::by_leaf_name);
      x.categories = saved;
    }
    // Raw-text group.
    x.raw_base = x.serial;
    if (d->regex_fpat) match_dictionary(&x, d->regex_fpat, text, x.input_len, 1);
    if (d->iregex_fpat)
      match_dictionary(&x, d->iregex_fpat, x.second_text->buf, (uint32_t)strnlen(x.second_text->buf, x.input_len), 1);
    r->condition_seen = w->condition;
    // Level group.
    x.level_base = x.serial;
    if (levels) level_matches(&x);

    if (x.nb_recs) filter(&x);
    output(&x);
  }

  // Both pools take back what they gave, whether or not the lattice was finished.
  if (x.words) release_fso_mrph_scratch_pool(w->wtagger_work->mrph, x.words);
  if (x.pool_lattice) recycle_fso_fso_scratch_pool(fp, x.pool_lattice);
  if (x.lattice_alph && x.alph_taken) release_hash_alph_mrph_scratch_pool(w->wtagger_work->mrph, x.lattice_alph);
  d_string* strings[] = {x.work_text, x.second_text, x.tstr, x.scratch, x.matched, folded};
  for (d_string* s : strings)
    if (s) recycle_d_string_fso_scratch_pool(fp, s);
  int_array* arrays[] = {x.tok_spans, x.tstr_map, x.raw_map, x.backquotes, x.recs,
                         x.raw_spans, x.state_map, x.starts, x.token_state, x.pos_map, x.end_map};
  for (int_array* a : arrays)
    if (a) recycle_int_array_fso_scratch_pool(fp, a);
  if (x.infos) recycle_string_table_scratch_pool(sp, x.infos);
  if (x.analyses) recycle_string_table_scratch_pool(sp, x.analyses);
  return r->nb_matches;
}

uint32_t extract_qx(qx_results* results, const char* text, qx_data* data, qx_context* context, qx_work* work) {
  return run_with_categories_qx(results, text, nullptr, data, context, work);
}

uint32_t extract_with_categorizer_qx(qx_results* results, const char* text, qx_categorizer_bundle* b, qx_data* d,
                                     qx_context* c, qx_work* w) {
  if (!b || !d || !d->categorizer || !w || !text)
    return run_with_categories_qx(results, text, nullptr, d, c, w);
  hash_string* categories = take_hash_string_scratch_pool(w->cache);
  if (!categories) return run_with_categories_qx(results, text, nullptr, d, c, w);
  clear_hash_string(categories);
  if (b->xml && !b->prepared) {
    nxml_doc* doc = get_xml_doc_mcatobj_input(b->document);
    nxml_parser* parser = get_xml_parser_mcatobj_engine(b->engine);
    uint32_t parsed = doc && parse_str_nxml_doc(doc, b->text->buf, parser);
    set_format_mcatobj_input(b->document, parsed ? "xml" : "txt");
    set_text_mcatobj_input(b->document, b->text->buf);
    b->prepared = 1;
  } else {
    set_format_mcatobj_input(b->document, "txt");
    set_text_mcatobj_input(b->document, b->text->buf);
  }
  uint32_t n = categorize_document_mcatobj(b->result, b->document, d->categorizer, b->context, b->engine);
  for (uint32_t i = 0; i < n; i++) {
    const char* name = get_name_mcatobj_result(i, b->result);
    if (name) set_hash_string(categories, name, i);
  }
  uint32_t count = run_with_categories_qx(results, text, categories, d, c, w);
  recycle_hash_string_scratch_pool(w->cache, categories);
  return count;
}

uint32_t extract_stdin_qx(FILE* out, uint32_t, qx_results* r, qx_data* d, qx_context* c, qx_work* w) {
  d_string* line = new_d_string(1000);
  if (!line) return 0;
  uint32_t lines = 0;
  int ch = 0;
  while (ch != EOF) {
    reset_d_string(line);
    while ((ch = fgetc(stdin)) != EOF && ch != '\n') append_char_d_string(line, (char)ch);
    if (ch == EOF && line->len == 0) break;
    if (line->len && line->buf[line->len - 1] == '\r') line->buf[--line->len] = 0;
    extract_qx(r, line->buf, d, c, w);
    print_qx_results(out, r, c, d);
    lines++;
  }
  free_d_string(line);
  return lines;
}

void add_info_arcs_qx(fsobject* lattice, uint32_t nb_matches, int_array* pairs, const char* infos,
                      int_array* token_starts, token_list* tokens, wtagger_workspace*) {
  if (!lattice || !pairs || !infos || !token_starts || !tokens) return;
  alph_o* a = lattice->getAlph(lattice, 0);
  if (!a || !a->add) return;
  uint32_t bands = lattice->spaceDim(lattice);
  uint32_t small[SMALL_BANDS];
  uint32_t* labels = bands <= SMALL_BANDS ? small : (uint32_t*)alloc_mem((uint64_t)bands * sizeof(uint32_t));
  if (!labels) return;
  d_string* id = new_d_string(50);
  const char* info = infos;
  for (uint32_t i = 0; id && i < nb_matches; i++, info += strlen(info) + 1) {
    uint32_t first = (uint32_t)get_int_array(pairs, 2 * i), last = (uint32_t)get_int_array(pairs, 2 * i + 1);
    if (first > last || last >= tokens->count || last + 1 >= token_starts->size) continue;
    uint32_t from = (uint32_t)get_int_array(token_starts, first), to = (uint32_t)get_int_array(token_starts, last + 1);
    if (from >= lattice->nb_states || to >= lattice->nb_states) continue;
    for (const char* p = info; *p;) {
      const char* end = strchr(p, ',');
      if (!end) end = p + strlen(p);
      const char* colon = (const char*)memchr(p, ':', (size_t)(end - p));
      set_n_d_string(id, p, (uint64_t)((colon ? colon : end) - p));
      if (id->buf[0]) {
        uint32_t label = a->add(a, id->buf);
        for (uint32_t b = 0; b < bands; b++) labels[b] = label;
        if (label != ABSENT) lattice->addTrans(lattice, from, labels, to);
      }
      if (!*end) break;
      p = end + 1;
    }
  }
  free_d_string(id);
  if (labels != small) free_mem(labels);
}
