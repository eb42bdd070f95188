// Tagging with a bundle: the context, the result, the three paths (direct
// UTF-8 over the dictionary-lattice tokenizer, the CJK tagger, and tokens
// plus H tagger for kind 0), and the result's accessors.
#include <string.h>

#include "cjk/cjk_tagger/cjk_tagger.h"
#include "cjk/universal_tagger/uhtagger.h"
#include "cjk/universal_tagger/uhtagger_internal.h"
#include "cjk/universal_tagger/uhtagger_items.h"
#include "cjk/tokenizer_files/dict_lattice.h"
#include "encoding/chmap/chmap_convert.h"
#include "containers/hash/hash_string.h"
#include "memory/mem/mem.h"
#include "morphology/mdic/mdic.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "base/dstrings/d_ustring.h"
#include "tagging/htagger/htagger.h"
#include "tokenizers/tokenizer_o/tkzo_state.h"
#include "unicode/u_tokenizer_o/tokenizer_o.h"
#include "unicode/u_tokenizer_o/u_tkzo_state.h"
#include "unicode/utf8/utf8.h"

namespace {

// Turns a text into tagged items held by a reusable result, while a context keeps the buffers and
// tokenizer states between calls. tag_text_uhtagger chooses the path from the tokenizer, the
// encoding and the bundle's kind. The kind-0 path joins the tokens into one UTF-8 string with
// blanks, gives the H tagger a table of analyses for them, and for UTF-8 input maps the answered
// offsets back to the input. The result's kind and direct fields tell the accessors where the
// items lie, so a result must come from a bundle of the same kind and be tagged before it is read.
constexpr uint32_t UTF8 = 85;
// tag_kind0 compares the tokenizer's kind with these: J_MDIC_KIND_WORD and CHINESE_TOKENIZER_KIND
// hand the H tagger's tokenizer to the tagging call, C_MDIC_KIND_WORD and CHINESE_TOKENIZER_KIND
// make analyse put the token before each tag, and KOREAN_KIND cuts the tag text at its first bar.
constexpr uint32_t J_MDIC_KIND_WORD = 252342356;
constexpr uint32_t C_MDIC_KIND_WORD = 32120324;
constexpr uint32_t CHINESE_TOKENIZER_KIND = 12354039;
constexpr uint32_t KOREAN_KIND = 923874;
constexpr uint32_t IDEOGRAPHIC_SPACE = 0x3000;

// CJK result variant of bundle kinds 1-5.
uint32_t cjk_variant(uint32_t kind) {
  static const uint32_t variants[] = {0, 5, 4, 3, 6, 7};
  return kind >= 1 && kind <= 5 ? variants[kind] : 0;
}

inline bool is_cjk(const uhtagger_result* r) { return r->kind >= 1 && r->kind <= 5; }

d_strings* strings(uint32_t n) { return new_d_strings(n); }

}  // namespace

// ---- scratch

namespace {

// Releases the kept state and the reference on its tokenizer.
void drop_states(uhtagger_scratch* s) {
  // The states go back before the tokenizer, since their free functions are reached through it.
  // Clearing the three fields afterwards makes a second call do nothing.
  u_tokenizer_o* t = s->state_tokenizer;
  if (!t) return;
  if (s->state) t->free_state(t, s->state, 0);
  tokenizer_o* inner = inner_tokenizer_dict_lattice(t);
  if (s->inner_state && inner) inner->free_state(inner, s->inner_state, 0);
  t->free(t, t->owner);
  s->state_tokenizer = nullptr;
  s->state = nullptr;
  s->inner_state = nullptr;
}

// The kept state for the bundle tokenizer t (direct: of its inner tokenizer),
// made when t changed, taking a reference on t; null when none can be made.
bool keep_state_of(uhtagger_scratch* s, u_tokenizer_o* t, bool direct) {
  // One tokenizer can have both states side by side, so a match on t is enough only when the state
  // asked for exists. The reference held on t keeps its memory in use, so an equal pointer still
  // means the same tokenizer.
  if (s->state_tokenizer == t && (direct ? s->inner_state != nullptr : s->state != nullptr)) return true;
  if (s->state_tokenizer != t) {
    // A tokenizer without a free function is refused before the old one is dropped, because
    // drop_states must later give back the reference taken below.
    if (!t->free) return false;
    drop_states(s);
    // A count of 0 stands for one holder too: the context becomes the second.
    t->ref_count = t->ref_count ? t->ref_count + 1 : 2;
    s->state_tokenizer = t;
  }
  if (direct) {
    tokenizer_o* inner = inner_tokenizer_dict_lattice(t);
    if (inner && inner->new_state && inner->free_state) s->inner_state = inner->new_state(inner);
    return s->inner_state != nullptr;
  }
  if (t->new_state && t->free_state) s->state = t->new_state(t);
  return s->state != nullptr;
}

}  // namespace

void free_uhtagger_scratch(uhtagger_scratch* s) {
  if (!s) return;
  drop_states(s);
  d_string* texts[] = {s->words, s->token, s->analysis, s->prefixed, s->rebuilt, s->tag, s->tag_string};
  for (d_string* x : texts) free_d_string(x);
  int_array* arrays[] = {s->unit_bytes, s->token_units, s->word_units, s->pos_item, s->pos_quoted,
                         s->pos_start,  s->pos_end,     s->quoted,     s->matches,  s->values, s->quote_spans};
  for (int_array* a : arrays)
    if (a) free_array(a);
  if (s->quote_texts) free_d_strings(s->quote_texts, 0);
  if (s->chunk_result) free_uhtagger_result(s->chunk_result, s->chunk_result->owner);
  free_mem(s);
}

namespace {

uhtagger_scratch* new_scratch() {
  uhtagger_scratch* s = (uhtagger_scratch*)alloc_zeroed_mem(sizeof(uhtagger_scratch));
  if (!s) return nullptr;
  d_string** texts[] = {&s->words, &s->token, &s->analysis, &s->prefixed, &s->rebuilt, &s->tag, &s->tag_string};
  bool ok = true;
  // After the first failure the ok test skips the remaining allocations, and their fields stay
  // null from the zeroed block.
  for (d_string** x : texts) ok = ok && (*x = new_d_string(100)) != nullptr;
  int_array** arrays[] = {&s->unit_bytes, &s->token_units, &s->word_units, &s->pos_item, &s->pos_quoted,
                          &s->pos_start,  &s->pos_end,     &s->quoted,     &s->matches,  &s->values,
                          &s->quote_spans};
  for (int_array** a : arrays) ok = ok && (*a = new_int_array(100)) != nullptr;
  ok = ok && (s->quote_texts = new_d_strings(10)) != nullptr;
  if (ok) return s;
  free_uhtagger_scratch(s);
  return nullptr;
}

}  // namespace

// ---- context

uhtagger_context* new_uhtagger_context(void) {
  uhtagger_context* c = (uhtagger_context*)alloc_zeroed_mem(sizeof(uhtagger_context));
  if (!c) return nullptr;
  if ((c->text = new_d_ustring(100)) && (c->second = new_d_ustring(100)) && (c->scratch = new_scratch()) &&
      (c->workspace = new_htagger_workspace()) && (c->analyses = new_hash_string(14057, 1))) {
    c->analyses->refcount = 1;
    return c;
  }
  // The block was zeroed, so its owner is 0 and the call below passes the owner test.
  c->ref_count = 0;
  free_uhtagger_context(c, 0);
  return nullptr;
}

// Nothing happens for null or another owner. A count above 1 is lowered; 0 and 1 both stand for
// the last holder and free everything, including the reference the scratch holds on a tokenizer.
void free_uhtagger_context(uhtagger_context* c, uint32_t owner) {
  if (!c || owner != c->owner) return;
  if (c->ref_count > 1) {
    c->ref_count--;
    return;
  }
  free_d_ustring(c->text);
  free_d_ustring(c->second);
  if (c->analyses) release_hash_string(c->analyses, c->analyses->owner);
  free_uhtagger_scratch(c->scratch);
  if (c->workspace) free_htagger_workspace(c->workspace, c->workspace->owner);
  free_mem(c);
}

// The state stays the context's: it is freed when the context turns to another tokenizer or is
// itself freed, so the caller must not free it.
u_tkzo_state* tokenizing_state_uhtagger_context(uhtagger_context* c, u_tokenizer_o* t) {
  if (!c || !c->scratch || !t) return nullptr;
  return keep_state_of(c->scratch, t, false) ? c->scratch->state : nullptr;
}

// ---- result

uhtagger_result* new_uhtagger_result(uhtagger* t) {
  if (!t) return nullptr;
  uhtagger_result* r = (uhtagger_result*)alloc_zeroed_mem(sizeof(uhtagger_result));
  if (!r) return nullptr;
  r->kind = t->kind;
  bool ok = (r->root = new_d_string(100)) != nullptr;
  // Kind 0 gets the H tagger results and also the arrays and lists the direct path fills, as
  // either path may serve it. Kinds 1 to 5 get only a CJK result beside the root buffer. The chain
  // stops at the first failure, and what was made by then is freed below.
  if (ok && t->kind == 0) {
    ok = t->h && (r->h = new_htagger_results(t->h)) && (r->chunk_texts = strings(100)) &&
         (r->starts = new_int_array(100)) && (r->ends = new_int_array(100)) &&
         (r->chunk_first = new_int_array(100)) && (r->chunk_last = new_int_array(100)) &&
         (r->item_tags = strings(1000)) && (r->item_words = strings(1000)) && (r->direct_tags = strings(1000)) &&
         (r->direct_words = strings(1000));
  } else if (ok && is_cjk(r)) {
    ok = (r->cjk = new_cjk_tagger_result(cjk_variant(t->kind))) != nullptr;
  }
  if (ok) return r;
  free_uhtagger_result(r, 0);
  return nullptr;
}

void free_uhtagger_result(uhtagger_result* r, uint32_t owner) {
  if (!r || owner != r->owner) return;
  if (r->ref_count > 1) {
    r->ref_count--;
    return;
  }
  if (r->h) free_htagger_results(r->h, r->h->owner);
  if (r->chunk_texts) free_d_strings(r->chunk_texts, r->chunk_texts->owner);
  int_array* arrays[] = {r->starts, r->ends, r->chunk_first, r->chunk_last};
  for (int_array* a : arrays)
    if (a) free_array(a);
  d_strings* lists[] = {r->item_tags, r->item_words, r->direct_tags, r->direct_words};
  for (d_strings* l : lists)
    if (l) free_d_strings(l, 0);
  if (r->cjk) free_cjk_tagger_result(r->cjk);
  free_d_string(r->root);
  free_mem(r);
}

// ---- tagging

namespace {

uint32_t tag_direct(uhtagger_result* r, const char* text, u_tokenizer_o* wrapper, tokenizer_o* inner,
                    uhtagger_scratch* s) {
  // Set before the first exit, so a failure leaves an empty direct result and not the items of an
  // earlier text. Results of kinds 1 to 5 have no starts array and end here with 0.
  r->direct = 1;
  r->count = 0;
  if (!r->starts || !keep_state_of(s, wrapper, true)) return 0;
  tkzo_state* st = s->inner_state;
  uint32_t n = 0;
  for (tkzo_state* x = inner->first_token(inner, st, text); x; x = inner->next_token(inner, st, text)) {
    set_int_array(r->starts, n, (int32_t)x->start);
    set_int_array(r->ends, n, (int32_t)x->end);
    const char* tag =
        x->token_type == DICT_LATTICE_NO_TYPE ? "DEFAULT" : tag_of_type_dict_lattice(s->tag, inner, x->token_type);
    set_d_strings(r->direct_tags, n, tag);
    set_d_strings(r->direct_words, n, x->text->buf);
    n++;
  }
  r->count = n;
  return n;
}

void replace_semicolons(d_string* a, bool* replaced) {
  for (uint64_t k = 0; k < a->len; k++)
    if (a->buf[k] == ';') a->buf[k] = ':', *replaced = true;
}

// The analysis of one token (its UTF-8 text in s->token) from its tag text.
void analyse(uhtagger_scratch* s, hash_string* analyses, const uint16_t* tag_text, uint32_t kind) {
  d_string* a = s->analysis;
  utf16_to_utf8_d_string(a, tag_text ? tag_text : (const uint16_t*)u"");
  // For these kinds the token goes before each tag: with the token ab, "n,v" or "n v" becomes
  // "ab;n,ab;v", whose semicolons turn into colons below.
  if (kind == CHINESE_TOKENIZER_KIND || kind == C_MDIC_KIND_WORD) {
    d_string* b = s->rebuilt;
    set_d_string(b, s->token->buf);
    append_char_d_string(b, ';');
    for (uint64_t k = 0; k < a->len; k++) {
      const char ch = a->buf[k];
      if (ch == ',' || ch == ' ') {
        append_char_d_string(b, ',');
        append_d_string(b, s->token->buf);
        append_char_d_string(b, ';');
      } else {
        append_char_d_string(b, ch);
      }
    }
    set_n_d_string(a, b->buf, b->len);
  }
  bool replaced = false;
  // A comma means several alternatives, which are stored without a further prefix: "a;N,b;V"
  // becomes "a:N,b:V".
  if (memchr(a->buf, ',', a->len)) {
    replace_semicolons(a, &replaced);
    set_svalue_hash_string(analyses, s->token->buf, a->buf);
    return;
  }
  replace_semicolons(a, &replaced);
  if (kind == KOREAN_KIND) {
    if (char* bar = (char*)memchr(a->buf, '|', a->len)) set_len_d_string(a, (uint64_t)(bar - a->buf));
  }
  // A semicolon replaced above means the text already names its word: "b;V" is stored as "b:V".
  // Without one the token is put in front, so "N" for the token ab gives "ab:N".
  if (replaced) {
    set_svalue_hash_string(analyses, s->token->buf, a->buf);
    return;
  }
  d_string* p = s->prefixed;
  set_d_string(p, s->token->buf);
  append_char_d_string(p, ':');
  append_n_d_string(p, a->buf, a->len);
  set_svalue_hash_string(analyses, s->token->buf, p->buf);
}

uint32_t tag_kind0(uhtagger_result* r, const char* text, uint32_t encoding, uhtagger* t, uhtagger_context* c) {
  u_tokenizer_o* tok = t->tokenizer;
  tokenizer_o* noted = tok && (tok->kind == J_MDIC_KIND_WORD || tok->kind == CHINESE_TOKENIZER_KIND) ? t->h->tokenizer
                                                                                                     : nullptr;
  if (!text[0] || !tok || !r->h) return 0;
  uhtagger_scratch* s = c->scratch;
  const bool utf8 = encoding == UTF8;
  clear_d_ustring(c->text);
  clear_d_ustring(c->second);
  // The table must hold this text's analyses only: the lookup in the loop would take an old entry
  // for a token already seen and keep its tags.
  clear_hash_string(c->analyses);
  reset_d_string(s->words);
  const uint32_t length = (uint32_t)strlen(text);
  touni_map_chmap(c->text, utf8 ? s->unit_bytes : nullptr, text, length, encoding, t->map);
  if (!keep_state_of(s, tok, false)) return 0;
  u_tkzo_state* st = s->state;
  uint32_t word_bytes = 0;
  for (u_tkzo_state* x = tok->first_token(tok, st, c->text->units); x; x = tok->next_token(tok, st, c->text->units)) {
    const d_ustring* unit_text = x->token_text;
    // A lone ideographic space gives no word. Skipping it before word_bytes moves keeps the byte
    // map in step with s->words.
    if (unit_text->length == 1 && unit_text->units[0] == IDEOGRAPHIC_SPACE) continue;
    utf16_to_utf8_d_string_with_pos(s->token_units, s->token, unit_text->units);
    append_n_d_string(s->words, s->token->buf, s->token->len);
    // word_units maps a byte of s->words to a unit of the text, and the blank after a token to the
    // unit behind it. With three three-byte characters cut into tokens of units 0-1 and 2, bytes
    // 0-2 map to 0, bytes 3-5 to 1, the blank at 6 to 2, and the second token's bytes 7-9 to 2.
    if (utf8) {
      for (uint32_t k = 0; k < s->token->len; k++)
        set_int_array(s->word_units, word_bytes + k, (int32_t)(x->start + get_int_array(s->token_units, k)));
      set_int_array(s->word_units, word_bytes + (uint32_t)s->token->len, (int32_t)(x->end + 1));
    }
    word_bytes += (uint32_t)s->token->len + 1;
    append_char_d_string(s->words, ' ');
    // A repeated token is already in s->words here and keeps its first analysis; 100000000 is the
    // answer for a key not in the table.
    if (find_hash_string(s->token->buf, c->analyses) != 100000000) continue;
    analyse(s, c->analyses, x->tag_text ? x->tag_text->units : nullptr, tok->kind);
  }
  const uint32_t n =
      tag_text_htagger(r->h, s->words->buf, c->analyses, t->h, c->workspace, noted, nullptr);
  r->count = n;
  for (uint32_t i = 0; i < n; i++) {
    uint32_t start = get_start_htagger_results(r->h, i), end = get_end_htagger_results(r->h, i);
    // Goes from bytes of s->words to units and on to bytes of the input. In the example above, the
    // item at bytes 0-5 covers units 0 and 1; unit 2 begins at byte 6, so the end is 5. Using the
    // unit behind makes the end the last byte of a multi-byte character, not its first.
    if (utf8) {
      const uint32_t first_unit = (uint32_t)get_int_array(s->word_units, start);
      const uint32_t last_unit = (uint32_t)get_int_array(s->word_units, end);
      start = (uint32_t)get_int_array(s->unit_bytes, first_unit);
      const uint32_t behind = (uint32_t)get_int_array(s->unit_bytes, last_unit + 1);
      end = behind > 0 ? behind - 1 : 0;
      // Offsets stay inside the input whatever the tagger answered.
      if (start >= length) start = length ? length - 1 : 0;
      if (end >= length) end = length ? length - 1 : 0;
      if (end < start) end = start;
    }
    set_int_array(r->starts, i, (int32_t)start);
    set_int_array(r->ends, i, (int32_t)end);
  }
  return n;
}

}  // namespace

uint32_t tag_text_uhtagger(uhtagger_result* r, const char* text, uint32_t encoding, uhtagger* t,
                           uhtagger_context* c) {
  if (!r || !text || !t || !c) return 0;
  // A dictionary-lattice tokenizer with UTF-8 text takes the direct path whatever the bundle's
  // kind; with another encoding it falls through to the path of the kind.
  tokenizer_o* inner = inner_tokenizer_dict_lattice(t->tokenizer);
  if (inner && encoding == UTF8) return tag_direct(r, text, t->tokenizer, inner, c->scratch);
  if (t->kind != 0) {
    r->direct = 0;
    return r->cjk && t->cjk ? tag_text_cjk_tagger(r->cjk, text, t->cjk) : 0;
  }
  if (!text[0]) return 0;
  // Items of the direct path are no longer the result's.
  r->direct = 0;
  return tag_kind0(r, text, encoding, t, c);
}

// ---- accessors

uint32_t get_count_uhtagger_result(uhtagger_result* r) {
  if (!r) return 0;
  // Kinds 1 to 5 keep their items in r->cjk. For kind 0, direct tells whether the items lie in the
  // result's own lists or in the H tagger results.
  if (is_cjk(r)) return r->cjk ? get_count_cjk_tagger_result(r->cjk) : 0;
  if (r->direct) return r->count;
  return get_count_htagger_results(r->h);
}

uint32_t get_start_uhtagger_result(uhtagger_result* r, uint32_t i) {
  if (!r) return 0;
  if (is_cjk(r)) return r->cjk ? get_start_cjk_tagger_result(r->cjk, i) : 0;
  // No test of direct is needed: the direct path and tag_kind0 both fill these arrays and the
  // count.
  return i < r->count && r->starts ? (uint32_t)get_int_array(r->starts, i) : 0;
}

uint32_t get_end_uhtagger_result(uhtagger_result* r, uint32_t i) {
  if (!r) return 0;
  if (is_cjk(r)) return r->cjk ? get_end_cjk_tagger_result(r->cjk, i) : 0;
  return i < r->count && r->ends ? (uint32_t)get_int_array(r->ends, i) : 0;
}

const char* get_word_uhtagger_result(uhtagger_result* r, uint32_t i) {
  if (!r) return nullptr;
  if (is_cjk(r)) return r->cjk ? get_word_cjk_tagger_result(r->cjk, i) : nullptr;
  if (r->direct) return i < r->count ? get_d_strings(nullptr, r->direct_words, i) : nullptr;
  return get_word_htagger_results(r->h, i);
}

const char* get_tag_uhtagger_result(uhtagger_result* r, uint32_t i) {
  if (!r) return nullptr;
  if (is_cjk(r)) return r->cjk ? get_tag_cjk_tagger_result(r->cjk, i) : nullptr;
  if (r->direct) return i < r->count ? get_d_strings(nullptr, r->direct_tags, i) : nullptr;
  return get_tag_htagger_results(r->h, i);
}

uint32_t has_tag_list_uhtagger_result(uhtagger_result* r, uint32_t i) {
  if (!r || is_cjk(r) || r->direct) return 0;
  return get_flag_htagger_results(r->h, i);
}

uint32_t get_tag_list_char_uhtagger_result(d_string* out, uhtagger_result* r, uint32_t i, char separator) {
  if (!out) return 0;
  reset_d_string(out);
  if (!r || is_cjk(r) || r->direct || !r->h) return 0;
  const char* a = get_analysis_htagger_results(r->h, i);
  if (!a) return 0;
  // One tag per alternative: the text after its ':' (none without one).
  for (const char* alt = a;;) {
    const char* comma = strchr(alt, ',');
    const char* stop = comma ? comma : alt + strlen(alt);
    const char* colon = (const char*)memchr(alt, ':', (size_t)(stop - alt));
    if (alt != a) append_char_d_string(out, separator);
    if (colon) append_n_d_string(out, colon + 1, (uint64_t)(stop - colon - 1));
    if (!comma) break;
    alt = comma + 1;
  }
  return 1;
}

uint32_t get_tag_list_uhtagger_result(d_string* out, uhtagger_result* r, uint32_t i, const char* separator) {
  return get_tag_list_char_uhtagger_result(out, r, i, separator && separator[0] ? separator[0] : ' ');
}

uint32_t get_root_into_uhtagger_result(d_string* out, uhtagger_result* r, uint32_t i) {
  if (!out) return 0;
  reset_d_string(out);
  if (!r) return 0;
  // Answers 1 here even when no root is found, with out left empty. Items of the direct path have
  // their word as root.
  if (is_cjk(r) || r->direct) {
    const char* root = is_cjk(r) ? (r->cjk ? get_root_cjk_tagger_result(r->cjk, i) : nullptr)
                                 : get_word_uhtagger_result(r, i);
    if (root) set_d_string(out, root);
    return 1;
  }
  return get_canonical_htagger_results(out, r->h, i);
}

const char* get_root_uhtagger_result(uhtagger_result* r, uint32_t i) {
  // Without the index test, an i beyond the items of a direct result would give an empty text
  // instead of null, as the call behind it answers 1 there.
  if (!r || i >= get_count_uhtagger_result(r) || !get_root_into_uhtagger_result(r->root, r, i)) return nullptr;
  return r->root->buf;
}

uint32_t set_extra_uhtagger_result(uhtagger_result* r, void* extra) {
  // A null extra leaves the H tagger results as they are, and the answer is 1 even when nothing
  // was set.
  if (r && r->h && extra) set_extra_htagger_results(r->h, extra);
  return 1;
}

uint32_t bind_tokenizer_uhtagger_result(uhtagger_result* r, tokenizer_o* tokenizer) {
  if (r && r->kind == 0 && r->h) set_tokenizer_htagger_results(r->h, tokenizer);
  return 1;
}

mdic_analyzer* get_analyzer_uhtagger(uhtagger* t) {
  mdic* d = get_mdic_uhtagger(t);
  return d ? d->analyzer : nullptr;
}
