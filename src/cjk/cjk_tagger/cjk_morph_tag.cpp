// Sentence-by-sentence tagging (variants 3 to 7) and the noun-phrase chunks
// over a tag string (variants 3 to 6).
#include <string.h>

#include <initializer_list>

#include "cjk/cjk_tagger/cjk_lattice.h"
#include "cjk/cjk_tagger/cjk_tagger_ops.h"
#include "cjk/cjk_tagger/token_analyses.h"
#include "automata/fsobject/fso_match.h"
#include "automata/fsobject/fsobject.h"
#include "tokenizers/sentence/sentence_tkzo.h"
#include "memory/mem/mem.h"
#include "morphology/mdic/mdic.h"
#include "morphology/analyzers/mdic_analyzer.h"
#include "morphology/analyzers/seg_analyzer.h"
#include "morphology/analyzers/seg_lattice.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "base/error/error.h"
#include "base/stream/stream.h"
#include "tokenizers/tokenizer_o/tkzo_state.h"
#include "tokenizers/tokenizer_o/tokenizer_ops.h"

namespace {

enum class method { A, B, C };

// The work lists of the tagging calls of one result, kept from call to call
// and cleared per sentence and per token. They hold no part of a tagger.
struct morph_work {
  method m;               // what the work was made for
  bool with_lattice;
  d_strings* texts;       // tokens of the sentence
  d_strings* classes;
  int_array* starts;
  int_array* ends;
  uint32_t n;
  int_array* info_tokens;
  d_strings* info;
  // The pieces of an analysis's roots and tags: each NUL-ended in the bytes,
  // at the offsets listed.
  d_string* root_bytes;
  d_string* tag_bytes;
  int_array* root_at;
  int_array* tag_at;
  d_string* scratch;
  d_string* surface;
  d_string* lemma;
  d_string* category;
  lattice_work* lattice;
  seg_lattice* seg;       // methods B and C
  // Method A: the tokens' analyses by text, the lattice's own when there is one.
  token_analyses* analyses;
  // States kept from call to call when they belong to no tokenizer in
  // particular (see new_states); null until first made.
  tkzo_state* token_state;
  sentence_state* sentence;
};

void free_work(morph_work* w) {
  if (!w) return;
  for (d_strings* l : {w->texts, w->classes, w->info})
    if (l) free_d_strings(l, 0);
  for (int_array* a : {w->starts, w->ends, w->info_tokens, w->root_at, w->tag_at})
    if (a) free_array(a);
  for (d_string* s : {w->root_bytes, w->tag_bytes, w->scratch, w->surface, w->lemma, w->category})
    if (s) free_d_string(s);
  if (!w->lattice) free_token_analyses(w->analyses);
  free_lattice_work(w->lattice);
  free_seg_lattice(w->seg);
  if (w->token_state) free_tkzo_state(w->token_state, 0);
  // A pattern-mode state: freed without a sentence tokenizer.
  if (w->sentence) free_state_sentence_tkzo(w->sentence, nullptr, 0);
  free_mem(w);
}

// New work for method m; null when no memory.
morph_work* new_work(method m, bool with_lattice) {
  morph_work* w = (morph_work*)alloc_zeroed_mem(sizeof(morph_work));
  if (!w) return nullptr;
  w->m = m;
  w->with_lattice = with_lattice;
  w->texts = new_d_strings(10);
  w->classes = new_d_strings(10);
  w->starts = new_int_array(10);
  w->ends = new_int_array(10);
  w->info_tokens = new_int_array(10);
  w->info = new_d_strings(10);
  w->root_bytes = new_d_string(64);
  w->tag_bytes = new_d_string(64);
  w->root_at = new_int_array(8);
  w->tag_at = new_int_array(8);
  w->scratch = new_d_string(100);
  w->surface = new_d_string(32);
  w->lemma = new_d_string(32);
  w->category = new_d_string(32);
  if (with_lattice) {
    w->lattice = new_lattice_work();
    if (w->lattice) w->analyses = w->lattice->analyses;
  } else if (m == method::A) {
    w->analyses = new_token_analyses();
  }
  if (m == method::B) w->seg = new_seg_lattice();
  if (m == method::C) w->seg = new_merged_seg_lattice();
  bool ok = w->texts && w->classes && w->starts && w->ends && w->info_tokens && w->info && w->root_bytes &&
            w->tag_bytes && w->root_at && w->tag_at && w->scratch && w->surface && w->lemma && w->category && (!with_lattice || w->lattice) &&
            (m != method::A || w->analyses) && (m == method::A || w->seg);
  if (!ok) {
    free_work(w);
    return nullptr;
  }
  return w;
}

// The result's work for method m, made (or made anew for another method) when
// needed; null when no memory.
morph_work* work_of(cjk_tagger_result* r, method m, bool with_lattice) {
  morph_work* w = (morph_work*)r->work;
  if (w && w->m == m && w->with_lattice == with_lattice) return w;
  free_work(w);
  r->work = new_work(m, with_lattice);
  return (morph_work*)r->work;
}

// The tokenizing states of one call; kept ones belong to the work.
struct call_states {
  tkzo_state* token;
  sentence_state* sentence;
  bool kept_token;
  bool kept_sentence;
};

// The token state of the call: the work's kept plain state, renewed, when the
// tokenizer makes plain states; else one of its own.
tkzo_state* token_state_of(morph_work* w, tokenizer_o* tok, bool* kept) {
  *kept = false;
  if (!makes_plain_states_tokenizer_o(tok)) return new_state_tokenizer_o(tok);
  if (w->token_state && !renew_plain_state_tokenizer_o(w->token_state)) {
    free_tkzo_state(w->token_state, 0);
    w->token_state = nullptr;
  }
  if (!w->token_state) w->token_state = new_state_tokenizer_o(tok);
  *kept = w->token_state != nullptr;
  return w->token_state;
}

// The sentence state of the call: a pattern-mode state (a sentence tokenizer
// without a word tokenizer) depends on no tokenizer and each first sentence
// sets it afresh, so the work keeps one; a word-mode state is made per call.
sentence_state* sentence_state_of(morph_work* w, sentence_tkzo* st, bool* kept) {
  *kept = false;
  if (!st) return nullptr;
  if (st->word_tokenizer) return new_state_sentence_tkzo(st);
  if (!w->sentence) w->sentence = new_state_sentence_tkzo(st);
  *kept = w->sentence != nullptr;
  return w->sentence;
}

void free_states(call_states* c, tokenizer_o* tok, sentence_tkzo* st) {
  if (c->token && !c->kept_token) free_state_tokenizer_o(tok, c->token, 0);
  if (c->sentence && !c->kept_sentence) free_state_sentence_tkzo(c->sentence, st, 0);
}

// false (nothing left made) when no memory.
bool new_states(call_states* c, morph_work* w, tokenizer_o* tok, sentence_tkzo* st) {
  c->token = token_state_of(w, tok, &c->kept_token);
  c->sentence = sentence_state_of(w, st, &c->kept_sentence);
  if (c->token && (!st || c->sentence)) return true;
  free_states(c, tok, st);
  return false;
}

// The analyses of token i: found as the sentence's lattice was built, or now.
struct analyses {
  const d_strings* roots;
  const d_strings* tags;
  uint32_t first;
  uint32_t count;
  uint32_t preferred;
};

analyses analyses_of(morph_work* w, mdic_analyzer* analyzer, uint32_t i, const char* token, bool from_lattice) {
  if (from_lattice) {
    const lattice_work* l = w->lattice;
    return {l->analyses->roots, l->analyses->tags, (uint32_t)get_int_array(l->first, i),
            (uint32_t)get_int_array(l->count, i), (uint32_t)get_int_array(l->preferred, i)};
  }
  bool stored = false;
  const token_run run = find_token_analyses(w->analyses, analyzer, token, &stored);
  return {run.roots, run.tags, run.first, run.count, run.preferred};
}

mdic_analyzer* analyzer_of(mdic* d) { return d ? d->analyzer : nullptr; }

// The segmentation analyzer behind a, or null for the other kinds.
seg_analyzer* seg_analyzer_of(mdic_analyzer* a) {
  if (!a || a->type == MDIC_AFFIX || a->type == MDIC_COMPOUND || a->type == MDIC_LEXICON) return nullptr;
  return (seg_analyzer*)a;
}

// The tokens of one sentence into the work lists; their number.
uint32_t collect_tokens(morph_work* w, tokenizer_o* tok, tkzo_state* state, const char* sentence) {
  clear_d_strings(w->texts);
  clear_d_strings(w->classes);
  uint32_t n = 0;
  for (tkzo_state* s = first_token_tokenizer_o(tok, state, sentence); s;
       s = next_token_tokenizer_o(tok, state, sentence)) {
    const char* text = s->text ? s->text->buf : "";
    set_d_strings(w->texts, n, text);
    set_d_strings(w->classes, n, token_class_cjk(s->token_type, text));
    set_int_array(w->starts, n, (int32_t)s->start);
    set_int_array(w->ends, n, (int32_t)s->end);
    n++;
  }
  w->n = n;
  return n;
}

// Splits text at '/', dropping empty pieces; with escapes a '\' keeps the next
// byte as it is. Each piece goes into bytes with a NUL after it, its offset
// into at. The number of pieces, or none when no memory.
uint32_t split_pieces(d_string* bytes, int_array* at, const char* text, bool escapes) {
  // A piece's NUL takes the place of the '/' or the NUL that ends it, and
  // escapes only shorten it: the text's length and its NUL are room enough.
  if (!reset_reserve_d_string(bytes, strlen(text) + 1)) return QB_ABSENT;
  char* out = bytes->buf;
  uint32_t n = 0;
  uint32_t o = 0, piece = 0;
  for (const char* p = text;;) {
    const char c = *p;
    if (c == '/' || c == 0) {
      if (o > piece) {
        out[o++] = 0;
        if (!set_int_array(at, n, (int32_t)piece)) return QB_ABSENT;
        n++;
        piece = o;
      }
      if (c == 0) break;
      p++;
      continue;
    }
    if (escapes && c == '\\' && p[1]) p++;
    out[o++] = *p++;
  }
  out[o] = 0;
  set_len_d_string(bytes, o);
  return n;
}

// Stores a (roots, tags) pair as items; false after "mismatch" reports (nothing stored).
bool store_pair(cjk_tagger_result* r, morph_work* w, const char* roots, const char* tags, uint32_t start,
                uint32_t end, const char* token, bool root_as_word, const char* mismatch) {
  const uint32_t nr = split_pieces(w->root_bytes, w->root_at, roots, true);
  const uint32_t nt = split_pieces(w->tag_bytes, w->tag_at, tags, false);
  // Without memory for the pieces the token keeps its class.
  if (nr == QB_ABSENT || nt == QB_ABSENT) return false;
  if (nr != nt) {
    REPORT_ERROR(ERR_ERROR, "%s", mismatch);
    return false;
  }
  const int32_t* root_at = w->root_at->items;
  const int32_t* tag_at = w->tag_at->items;
  for (uint32_t k = 0; k < nr; k++) {
    const char* root = w->root_bytes->buf + root_at[k];
    add_morpheme_cjk_tagger_result(r, start, end, w->tag_bytes->buf + tag_at[k], root, root_as_word ? root : token);
  }
  return true;
}

void store_class(cjk_tagger_result* r, uint32_t start, uint32_t end, const char* token, const char* cls) {
  add_morpheme_cjk_tagger_result(r, start, end, cls, token, token);
}

// Method A: the analyzer's strings (found as the lattice was built when from_lattice).
void items_method_a(cjk_tagger_result* r, morph_work* w, mdic_analyzer* analyzer, uint32_t i, const char* info,
                    uint32_t offset, bool root_as_word, bool from_lattice) {
  const char* token = get_d_strings(nullptr, w->texts, i);
  const char* cls = get_d_strings(nullptr, w->classes, i);
  uint32_t start = offset + (uint32_t)get_int_array(w->starts, i);
  uint32_t end = offset + (uint32_t)get_int_array(w->ends, i);
  if (info) {
    const char* colon = strchr(info, ':');
    if (!colon) {
      REPORT_ERROR(ERR_ERROR, "wrong format string");
    } else {
      set_n_d_string(w->scratch, info, (uint64_t)(colon - info));
      if (store_pair(r, w, w->scratch->buf, colon + 1, start, end, token, root_as_word,
                     "root and tag info mismatch"))
        return;
    }
    // An inconsistent information string counts as none.
  }
  const analyses a = analyses_of(w, analyzer, i, token, from_lattice);
  if (a.count == 0) {
    store_class(r, start, end, token, cls);
    return;
  }
  // Fewest tags, then the shortest root: worked out when the analyses were stored.
  const uint32_t best = a.preferred;
  // The analyses' lists stay as they are while the pair is stored.
  if (!store_pair(r, w, get_d_strings(nullptr, a.roots, best), get_d_strings(nullptr, a.tags, best), start, end,
                  token, root_as_word, "nb of tags and roots are different"))
    store_class(r, start, end, token, cls);
}

// The analysis of the lattice whose string form is info: the key text, or the
// text of a path that produced it (the form the token lattice spells); none.
uint32_t analysis_of_info(morph_work* w, const char* info) {
  seg_lattice* l = w->seg;
  for (uint32_t a = 0; a < l->nb_analyses; a++) {
    const char* key = get_analysis_key_seg_lattice(w->scratch, l, a);
    if (key && strcmp(key, info) == 0) return a;
  }
  for (uint32_t p = 0; p < l->nb_paths; p++) {
    const char* text = get_path_string_seg_lattice(w->scratch, l, p);
    if (text && strcmp(text, info) == 0) return get_path_analysis_seg_lattice(l, p);
  }
  return QB_ABSENT;
}

bool weighed_tag(const char* tag) { return !strcmp(tag, "VB") || !strcmp(tag, "AJ") || !strcmp(tag, "GAH.N"); }

// Methods B (plain lattice) and C (merged lattice, weighed roots, located morphemes).
void items_method_bc(cjk_tagger_result* r, morph_work* w, seg_analyzer* analyzer, uint32_t i, const char* info,
                     uint32_t offset, method m) {
  const char* token = get_d_strings(nullptr, w->texts, i);
  const char* cls = get_d_strings(nullptr, w->classes, i);
  uint32_t start = offset + (uint32_t)get_int_array(w->starts, i);
  uint32_t end = offset + (uint32_t)get_int_array(w->ends, i);
  seg_lattice* l = w->seg;
  uint32_t count = 0;
  if (analyzer)
    count = m == method::C ? fill_merged_seg_lattice(l, token, analyzer) : fill_seg_lattice(l, token, analyzer);
  else
    clear_seg_lattice(l);
  uint32_t chosen = QB_ABSENT;
  if (info) {
    chosen = analysis_of_info(w, info);
  } else if (count > 0) {
    uint32_t best_segments = 0, best_total = 0;
    for (uint32_t a = 0; a < count; a++) {
      uint32_t segments = get_nb_segments_seg_lattice(l, a);
      uint32_t total = 0;
      for (uint32_t k = 0; k < segments; k++) {
        const char* lemma = get_lemma_seg_lattice(w->lemma, l, a, k);
        uint32_t length = lemma ? (uint32_t)strlen(lemma) : 0;
        if (m == method::C) {
          const char* tag = get_category_seg_lattice(w->category, l, a, k);
          if (tag && weighed_tag(tag)) {
            if (length <= 3) REPORT_ERROR(ERR_ERROR, "wrong root length");
            length -= 3;  // wraps for a short root, as the total does
          }
        }
        total += length;
      }
      if (chosen == QB_ABSENT || segments < best_segments || (segments == best_segments && total < best_total)) {
        chosen = a;
        best_segments = segments;
        best_total = total;
      }
    }
  }
  if (chosen == QB_ABSENT) {
    store_class(r, start, end, token, cls);
    return;
  }
  uint32_t segments = get_nb_segments_seg_lattice(l, chosen);
  for (uint32_t k = 0; k < segments; k++) {
    const char* lemma = get_lemma_seg_lattice(w->lemma, l, chosen, k);
    const char* tag = get_category_seg_lattice(w->category, l, chosen, k);
    const char* surface = get_surface_seg_lattice(w->surface, l, chosen, k);
    if (!lemma) lemma = "";
    if (!tag) tag = "";
    if (!surface) surface = "";
    if (m == method::C)
      add_located_morpheme_cjk_tagger_result(r, start, end, token, tag, lemma, surface);
    else
      add_morpheme_cjk_tagger_result(r, start, end, tag, lemma, surface);
  }
}

// The frame of variants 4, 5 and 6.
uint32_t tag_morphemes(cjk_tagger_result* r, const char* text, mdic* dic, tokenizer_o* tok, sentence_tkzo* st,
                       fsobject* grammar, method m, bool root_as_word) {
  set_d_string(r->text, text);
  if (!tok || !st) return r->item_count;
  morph_work* w = work_of(r, m, grammar != nullptr);
  call_states states;
  if (!w || !new_states(&states, w, tok, st)) return r->item_count;
  mdic_analyzer* analyzer = analyzer_of(dic);
  seg_analyzer* seg = seg_analyzer_of(analyzer);
  // The grammar's arrivals the first search of this text looked up serve the
  // searches of its later sentences.
  bool searched = false;
  for (sentence_state* s = first_token_sentence_tkzo(states.sentence, text, st, nullptr); s;
       s = next_token_sentence_tkzo(states.sentence, text, st, nullptr)) {
    uint32_t n = collect_tokens(w, tok, states.token, s->text ? s->text->buf : "");
    if (w->analyses) begin_sentence_token_analyses(w->analyses, analyzer);
    uint32_t k = 0;
    bool from_lattice = false;
    if (grammar && n > 0) {
      if (build_token_lattice(w->texts, w->classes, n, analyzer, w->lattice)) {
        from_lattice = true;
        clear_d_strings(w->info);
        w->lattice->same_text = searched ? 1 : 0;
        k = match_gram_lattice(w->info_tokens, w->info, grammar, w->lattice);
        searched = true;
      }
    }
    uint32_t next_info = 0;
    for (uint32_t i = 0; i < n; i++) {
      const char* info = nullptr;
      if (next_info < k && (uint32_t)get_int_array(w->info_tokens, next_info) == i)
        info = get_d_strings(nullptr, w->info, next_info++);
      if (m == method::A)
        items_method_a(r, w, analyzer, i, info, s->start, root_as_word, from_lattice);
      else
        items_method_bc(r, w, seg, i, info, s->start, m);
    }
  }
  free_states(&states, tok, st);
  return r->item_count;
}

// Appends the roots of items first .. last joined by '#'.
void join_roots(d_string* out, const d_strings* roots, uint32_t first, uint32_t last) {
  reset_d_string(out);
  for (uint32_t o = first; o <= last; o++) {
    if (o > first) append_char_d_string(out, '#');
    append_d_string(out, get_d_strings(nullptr, roots, o));
  }
}

}  // namespace

const char* state_class_cjk(const tkzo_state* s) {
  return token_class_cjk(s->token_type, s->text ? s->text->buf : "");
}

uint32_t find_tag_string_chunks_cjk(cjk_tagger_result* r, fsobject* grammar, bool strict) {
  d_string* tags = new_d_string(64);
  d_string* text = new_d_string(64);
  d_string* roots = new_d_string(64);
  int_array* map = new_int_array(64);
  int_array* matches = new_int_array(16);
  bool ok = tags && text && roots && map && matches;
  uint32_t previous_start = QB_ABSENT, previous_end = QB_ABSENT;
  for (uint32_t o = 0; ok && o < r->item_count; o++) {
    uint32_t a = (uint32_t)get_int_array(r->starts, o), b = (uint32_t)get_int_array(r->ends, o);
    bool same_start = o > 0 && a == previous_start;
    bool same_end = o > 0 && b == previous_end;
    if (strict && same_start != same_end) {
      // The search stops for this text; the items stay.
      REPORT_ERROR(ERR_ERROR, "mismatch start end position");
      ok = false;
      break;
    }
    // Items that overlap without coinciding start a new token.
    bool same_token = same_start && same_end;
    if (same_token) {
      append_char_d_string(tags, '/');
    } else {
      set_int_array(map, (uint32_t)tags->len, (int32_t)o);
      append_char_d_string(tags, ' ');
      previous_start = a;
      previous_end = b;
    }
    append_d_string(tags, get_d_strings(nullptr, r->tags, o));
  }
  if (ok) {
    set_int_array(map, (uint32_t)tags->len, (int32_t)r->item_count);
    append_char_d_string(tags, ' ');
  }
  uint32_t n = ok && grammar ? find_matches_fso(matches, tags->buf, grammar, FSO_MATCH_LONGEST) : 0;
  bool any = false;
  int32_t previous_last = -1;
  uint64_t text_len = r->text->len;
  for (uint32_t m = 0; m < n; m++) {
    uint32_t first = (uint32_t)get_int_array(matches, 2 * m), last = (uint32_t)get_int_array(matches, 2 * m + 1);
    if (first > tags->len || last > tags->len) continue;
    int32_t first_item = get_int_array(map, first);
    int32_t last_item = get_int_array(map, last) - 1;
    if (last_item < first_item) {
      if (strict) REPORT_ERROR(ERR_ERROR, "np match postion mismatch");
      continue;
    }
    if (any && first_item <= previous_last) continue;
    uint32_t start = (uint32_t)get_int_array(r->starts, (uint32_t)first_item);
    uint32_t end = (uint32_t)get_int_array(r->ends, (uint32_t)last_item);
    if (start > end || end >= text_len) continue;
    set_n_d_string(text, r->text->buf + start, (uint64_t)(end - start + 1));
    join_roots(roots, r->roots, (uint32_t)first_item, (uint32_t)last_item);
    add_chunk_cjk_tagger_result(r, text->buf, roots->buf, start, end, (uint32_t)first_item, (uint32_t)last_item);
    previous_last = last_item;
    any = true;
  }
  if (tags) free_d_string(tags);
  if (text) free_d_string(text);
  if (roots) free_d_string(roots);
  if (map) free_array(map);
  if (matches) free_array(matches);
  return r->chunk_count;
}

// ---- variants 4, 5 and 6

uint32_t tag_v4_cjk_tagger(void* result, const char* text, cjk_tagger* base) {
  cjk_tagger_v4* t = (cjk_tagger_v4*)base;
  return tag_morphemes((cjk_tagger_result*)result, text, t->dic, t->tokenizer, t->sentences, t->grammar,
                       t->method == 0 ? method::A : method::C, true);
}

uint32_t tag_v5_cjk_tagger(void* result, const char* text, cjk_tagger* base) {
  cjk_tagger_v5* t = (cjk_tagger_v5*)base;
  return tag_morphemes((cjk_tagger_result*)result, text, t->dic, t->tokenizer, t->sentences, t->grammar, method::B,
                       false);
}

uint32_t tag_v6_cjk_tagger(void* result, const char* text, cjk_tagger* base) {
  cjk_tagger_v5* t = (cjk_tagger_v5*)base;
  return tag_morphemes((cjk_tagger_result*)result, text, t->dic, t->tokenizer, t->sentences, t->grammar, method::A,
                       false);
}

uint32_t chunks_v4_cjk_tagger(void* result, const char* text, cjk_tagger* base) {
  cjk_tagger_v4* t = (cjk_tagger_v4*)base;
  cjk_tagger_result* r = (cjk_tagger_result*)result;
  tag_morphemes(r, text, t->dic, t->tokenizer, t->sentences, t->grammar, method::C, true);
  return find_tag_string_chunks_cjk(r, t->chunks, true);
}

uint32_t chunks_v5_cjk_tagger(void* result, const char* text, cjk_tagger* base) {
  cjk_tagger_v5* t = (cjk_tagger_v5*)base;
  cjk_tagger_result* r = (cjk_tagger_result*)result;
  tag_morphemes(r, text, t->dic, t->tokenizer, t->sentences, t->grammar, method::A, false);
  return find_tag_string_chunks_cjk(r, t->chunks, true);
}

uint32_t chunks_v6_cjk_tagger(void* result, const char* text, cjk_tagger* base) { return chunks_v5_cjk_tagger(result, text, base); }

void free_tagging_work_cjk(void* work) { free_work((morph_work*)work); }

// ---- variant 3

uint32_t tag_v3_cjk_tagger(void* result, const char* text, cjk_tagger* base) {
  cjk_tagger_v3* t = (cjk_tagger_v3*)base;
  cjk_tagger_result* r = (cjk_tagger_result*)result;
  set_d_string(r->text, text);
  if (!t->tokenizer || !t->sentences) return 0;
  morph_work* w = work_of(r, method::A, false);
  call_states states;
  if (!w || !new_states(&states, w, t->tokenizer, t->sentences)) return 0;
  mdic_analyzer* analyzer = analyzer_of(t->dic);
  uint32_t tokens = 0;
  for (sentence_state* s = first_token_sentence_tkzo(states.sentence, text, t->sentences, nullptr); s;
       s = next_token_sentence_tkzo(states.sentence, text, t->sentences, nullptr)) {
    uint32_t n = collect_tokens(w, t->tokenizer, states.token, s->text ? s->text->buf : "");
    begin_sentence_token_analyses(w->analyses, analyzer);
    for (uint32_t i = 0; i < n; i++) {
      const char* token = get_d_strings(nullptr, w->texts, i);
      uint32_t start = s->start + (uint32_t)get_int_array(w->starts, i);
      uint32_t end = s->start + (uint32_t)get_int_array(w->ends, i);
      const analyses a = analyses_of(w, analyzer, i, token, false);
      if (a.count > 0) {
        const char* form = get_d_strings(nullptr, a.roots, a.first);
        add_item_cjk_tagger_result(r, start, end, get_d_strings(nullptr, a.tags, a.first), form, form);
      } else {
        add_item_cjk_tagger_result(r, start, end, "DEFAULT", token, token);
      }
      tokens++;
    }
  }
  free_states(&states, t->tokenizer, t->sentences);
  return tokens;
}

uint32_t chunks_v3_cjk_tagger(void* result, const char* text, cjk_tagger* base) {
  cjk_tagger_v3* t = (cjk_tagger_v3*)base;
  cjk_tagger_result* r = (cjk_tagger_result*)result;
  tag_v3_cjk_tagger(r, text, base);
  return find_tag_string_chunks_cjk(r, t->chunks, false);
}

// ---- variant 7

uint32_t tag_v7_cjk_tagger(void* result, const char* text, cjk_tagger* base) {
  cjk_tagger_v7* t = (cjk_tagger_v7*)base;
  cjk_tagger_result_c* r = (cjk_tagger_result_c*)result;
  set_d_string(r->text, text);
  tkzo_state* state = new_state_tokenizer_o(t->tokenizer);
  if (!state) return 0;
  uint32_t tokens = 0;
  for (tkzo_state* s = first_token_tokenizer_o(t->tokenizer, state, text); s;
       s = next_token_tokenizer_o(t->tokenizer, state, text)) {
    const char* token = s->text ? s->text->buf : "";
    add_item_c_cjk_tagger_result(r, s->start, s->end, "inc", token, token);
    tokens++;
  }
  free_state_tokenizer_o(t->tokenizer, state, 0);
  return tokens;
}
