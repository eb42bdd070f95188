/*
 * Turns a question into a list of concept and word entries, and creates and releases the records
 * this needs. The resources supply the tokenizer, phrase matcher, noise table and language
 * package; the workspace holds buffers overwritten by each question; the parser carries the
 * result. Text flows from the lower-cased question to tokens, to one "/"-joined string for the
 * matcher, and back to tokens through the indices it returns. A tokenizer is required, and without
 * a phrase matcher a question that has tokens gives 0, while the noise table and the package may
 * be absent.
 */
#include "search/qa/normalizer/normalizer.h"

#include <string.h>

#include "termlookup/classifier/classifier.h"
#include "termlookup/clmatcher/clmatcher.h"
#include "containers/hash/hash_string.h"
#include "tokenizers/sentence/token_list.h"
#include "memory/mem/mem.h"
#include "morphology/mdic/mdic.h"
#include "search/qa/records/last_holder.h"
#include "search/qa/records/qa_records.h"
#include "search/qa/syndic/syndic.h"
#include "search/qa/transform/transformation.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/stream/stream.h"
#include "extract/language_pkg/language_pkg.h"
#include "thesaurus/thesaurus/thesaurus.h"
#include "tokenizers/case/accentuated_char.h"
#include "tokenizers/tokenizer_o/tokenizer_ops.h"

// Every member starts null; the caller fills in the resources it has.
normalizer_resources* new_normalizer_resources(void) {
  return (normalizer_resources*)alloc_zeroed_mem(sizeof(normalizer_resources));
}

void free_normalizer_resources(normalizer_resources* r, int32_t owner) {
  if (!last_holder(r, owner)) return;
  release_hash_string(r->noise, 0);
  if (r->tokenizer) free_tokenizer_o(r->tokenizer, 0);
  if (r->morphology) free_mdic(r->morphology, 0);
  if (r->phrases) free_clmatcher(r->phrases, 0);
  if (r->package) free_language_pkg(r->package, 0);
  if (r->package_context) free_language_pkg_context(r->package_context, 0);
  if (r->syndic) free_syndic_dictionary(r->syndic, 0);
  free_mem(r->block);
  if (r->words_thesaurus) free_thesaurus(r->words_thesaurus);
  free_mem(r);
}

normalizer_workspace* new_normalizer_workspace(void) {
  normalizer_workspace* w = (normalizer_workspace*)alloc_zeroed_mem(sizeof(normalizer_workspace));
  if (!w) return nullptr;
  w->package_context = new_language_pkg_context();
  w->package_workspace = new_language_pkg_workspace(nullptr);
  w->syndic = new_syndic_workspace();
  w->tokens = new_token_list();
  w->pairs = new_int_array(20);
  w->offsets = new_int_array(20);
  w->holder = new_match_offsets_classifier();
  // Checked only after every allocation was tried: the block is zeroed, so a failed member is null
  // and the release below can tell what exists.
  bool ok = w->package_context && w->package_workspace && w->syndic && w->tokens && w->pairs && w->offsets &&
            w->holder;
  // Iterates by reference so that the new string lands in the workspace slot. The loop goes on
  // after a failure, leaving each slot either a string or null.
  for (d_string*& s : w->texts) {
    s = new_d_string(100);
    ok = ok && s;
  }
  if (!ok) {
    free_normalizer_workspace(w, 0);
    return nullptr;
  }
  return w;
}

void free_normalizer_workspace(normalizer_workspace* w, int32_t owner) {
  if (!last_holder(w, owner)) return;
  if (w->node) free_qa_node(w->node, 0);
  if (w->search) release_qa_search_object(w->search, 0);
  if (w->counted) release_qa_counted_record(w->counted, 0);
  if (w->package_context) free_language_pkg_context(w->package_context, 0);
  if (w->package_workspace) free_language_pkg_workspace(w->package_workspace, nullptr);
  free_syndic_workspace(w->syndic, 0);
  free_token_list(w->tokens, nullptr, 0);
  for (d_string* s : w->texts) free_d_string(s);
  free_array(w->pairs);
  free_array(w->offsets);
  free_match_offsets_classifier(w->holder, 0);
  free_mem(w);
}

syndic_parser* new_syndic_parser(void) {
  syndic_parser* p = (syndic_parser*)alloc_zeroed_mem(sizeof(syndic_parser));
  if (!p) return nullptr;
  p->terms = new_term_list();
  p->state = new_syndic_parser_state();
  if (!p->terms || !p->state) {
    free_syndic_parser(p);
    return nullptr;
  }
  return p;
}

// There is no reference count here: the first call releases the parser and both its members.
void free_syndic_parser(syndic_parser* p) {
  if (!p) return;
  free_term_list(p->terms);
  free_syndic_parser_state(p->state, 0);
  free_mem(p);
}

int32_t normalize_question(syndic_parser* p, const char* question, normalizer_resources* r, normalizer_workspace* w) {
  if (!p || !question || !r || !w || !r->tokenizer) return 0;
  term_list* terms = p->terms;
  // Cleared before any later return, so a question without a recognised phrase leaves an empty
  // list, not the previous question's terms. The argument check above returns with the list
  // untouched.
  clear_term_list(terms);
  d_string* lower = w->texts[0];
  d_string* joined = w->texts[1];
  d_string* infos = w->texts[2];
  tolower_d_string_case(lower, question);
  uint32_t count = fill_token_list(w->tokens, lower->buf ? lower->buf : "", r->tokenizer);
  // No tokens counts as success with an empty list, unlike a question whose tokens match no
  // phrase.
  if (count == 0) return 1;
  // The token texts joined by "/", slashes inside a token left out.
  reset_d_string(joined);
  for (uint32_t i = 0; i < count; i++) {
    if (i) append_char_d_string(joined, '/');
    // The matcher splits on "/" and its segment numbers are used below as token indices, so a
    // slash inside a token would shift them: tokens "a/b" and "c" must become "ab/c", two
    // segments.
    for (const char* c = get_text_token_list(w->tokens, i); c && *c; c++)
      if (*c != '/') append_char_d_string(joined, *c);
  }
  reset_d_string(infos);
  classifier* c = r->phrases ? r->phrases->terms : nullptr;
  uint32_t matches =
      c ? match_info_strings_classifier(w->pairs, w->offsets, infos, joined->buf, '/', c, 1, 1, w->holder) : 0;
  if (matches == 0) return 0;
  // Only the first match is used; its pair is the first and last token index, both inclusive.
  uint32_t first = (uint32_t)get_int_array(w->pairs, 0);
  uint32_t last = (uint32_t)get_int_array(w->pairs, 1);
  for (uint32_t i = 0; i < count; i++) {
    const char* token = get_text_token_list(w->tokens, i);
    if (!token) continue;
    // The concept takes the place of its first token, so entries keep the question's order. With
    // first 1 and last 2 of four tokens, token 0 is a word, 1 the concept, 2 is dropped and 3 is a
    // word.
    if (i == first) {
      add_concept_term_list(terms, infos->buf ? infos->buf : "");
    } else if (i > first && i <= last) {
      continue;
    } else if (!r->noise || find_hash_string(token, r->noise) == QB_ABSENT) {
      add_word_term_list(terms, token);
    }
  }
  // Every word entry widened to its forms; variant 0 stays the token.
  d_string* forms = w->texts[1];
  // The scratch string that held the joined tokens is reused here, since matching is finished.
  // Concept entries are not widened.
  for (uint32_t i = 0; i < terms->count; i++) {
    if (!is_word_term_list(terms, i) || !r->package) continue;
    reset_d_string(forms);
    uint32_t n = expand_term_language_pkg(forms, get_first_term_list(terms, i), r->package_context, r->package,
                                          w->package_workspace);
    const char* form = forms->buf;
    // The forms lie back to back, each ended by a zero byte: after "run" at offset 0 the next
    // starts at 4. The walk stops after n forms or once the next start reaches the buffer's
    // capacity.
    for (uint32_t k = 0; k < n && form && form < forms->buf + forms->capacity; k++) {
      add_variant_term_list(terms, i, form);
      form += strlen(form) + 1;
    }
  }
  return 1;
}
