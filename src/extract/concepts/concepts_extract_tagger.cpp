#include <string.h>

#include "tokenizers/sentence/sentence_tkzo.h"
#include "base/dstring/d_string.h"
#include "base/dstring/d_string_pool.h"
#include "base/pool/pool.h"
#include "tagging/hntagger/hntagger.h"
#include "tagging/hntagger/hntagger_results.h"
#include "tagging/hntagger/hntagger_tag.h"
#include "extract/concepts/concepts.h"
#include "extract/concepts/concepts_context.h"
#include "extract/concepts/concepts_extract_internal.h"
#include "extract/concepts/concepts_prepare.h"
#include "extract/concepts/concepts_result.h"
#include "extract/extraction_data/qx_context.h"
#include "extract/extraction_data/qx_data.h"

namespace {

constexpr uint32_t UTF8 = 85;
// Mode word of a tagger whose dictionary holds 8-bit words (every model stored
// before the word was written has it).
constexpr uint32_t EIGHT_BIT_MODE = 3;

// UTF-8 text meets an 8-bit tagger through the converting form, which tags one
// byte per character; a tagger of UTF-8 words takes the text as it is.
uint32_t tag_text(hntagger_results* r, const char* text, hntagger* h, concepts_context* x, concepts_workspace* w,
                  tokenizer_o* t) {
  if (x->qx->encoding == UTF8 && h->encoding == EIGHT_BIT_MODE) return find_concepts_utf8_hntagger(r, text, h, w->tag_lattice, t);
  return find_concepts_hntagger(r, text, h, w->tag_lattice, t);
}

}  // namespace

uint32_t run_tagger_concepts(concepts_result* r, const char* text, concepts* k, concepts_context* x,
                             concepts_workspace* w) {
  hntagger* h = k->tagger;
  tokenizer_o* t = k->extraction ? k->extraction->tokenizer : nullptr;
  d_string* p = take_d_string_pool(w->string_scratch);
  if (!p) return 0;
  prepare_text_concepts_context(p, text, x, w);
  uint32_t count = 0;
  if (h->sentences) {
    reset_hntagger_results(r->tagger_results);
    set_d_string(r->tagger_results->text, p->buf);
    sentence_state* state = new_state_sentence_tkzo(h->sentences);
    hntagger_results* part = new_hntagger_results(h);
    void* scratch = w->tag_lattice ? (void*)w->tag_lattice->scratch : nullptr;
    if (state && scratch && part) {
      uint32_t number = 0;
      for (sentence_state* s = first_token_sentence_tkzo(state, p->buf, h->sentences, scratch); s;
           s = next_token_sentence_tkzo(state, p->buf, h->sentences, scratch)) {
        count += tag_text(part, s->text->buf, h, x, w, t);
        append_hntagger_results(r->tagger_results, part, s->start, number++);
      }
    }
    if (part) free_hntagger_results(part, 0);
    if (state) free_state_sentence_tkzo(state, h->sentences, 0);
  } else {
    count = tag_text(r->tagger_results, p->buf, h, x, w, t);
  }
  recycle_item_pool(w->string_scratch, p);
  return count;
}
