/*
 * Reads concept names out of the set's one name buffer through arrays of offsets, prints the
 * concept list, switches a subtree on or off in a context, and hands out or replaces parts of the
 * extraction data and tagger. Names are fetched through name_at, which turns a bad number or
 * offset into null. Subtree activation goes from full name to number through name_index, walks the
 * children table, then writes to the context by leaf name. The setters tell by their return value
 * whether the set had a part to receive the new piece.
 */
#include "extract/concepts/concepts_names.h"

#include <string.h>

#include "containers/hash/hash_string.h"
#include "containers/static_hash/static_hash_string.h"
#include "tokenizers/aut_tokenizer/aut_tokenizer.h"
#include "tokenizers/sentence/token_list.h"
#include "memory/mem/mem.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/dstring/d_string_pool.h"
#include "base/error/error.h"
#include "base/pool/pool.h"
#include "base/static_tables/static_int_lists.h"
#include "tagging/hntagger/hntagger.h"
#include "extract/concepts/concepts.h"
#include "extract/concepts/concepts_context.h"
#include "extract/concepts/concepts_result.h"
#include "extract/extraction_data/qx_data.h"
#include "extract/extraction_data/qx_results.h"
#include "tokenizers/tokenizer_o/tkzo_state.h"
#include "unicode/u_tokenizer_o/tokenizer_o.h"

namespace {

// Both hash lookups are compared with this value to detect a missing key, and a children entry
// equal to it is skipped.
constexpr uint32_t ABSENT = 100000000;

// The name at offsets[number] in the set's names; null when there is none.
const char* name_at(concepts* k, int_array* offsets, uint32_t number) {
  // The bound is the size of offsets, not nb_concepts, so a concept that is counted but has no
  // stored offset gets null.
  if (!offsets || !k->concept_names || number >= offsets->size) return nullptr;
  int32_t at = get_int_array(offsets, number);
  if (at < 0 || (uint64_t)at >= k->concept_names->len) return nullptr;
  return k->concept_names->buf + at;
}

int32_t copy_name(d_string* out, uint32_t number, concepts* k, int_array* offsets, const char* function) {
  // Only a number past nb_concepts is reported; a missing name returns 0 silently. With
  // nb_concepts 5 and four offsets, number 4 passes here and fails in name_at.
  if (number >= k->nb_concepts) {
    REPORT_ERROR(ERR_ERROR, "Concept ID is out of bounds\n");
    (void)function;
    return 0;
  }
  const char* name = name_at(k, offsets, number);
  if (!name) return 0;
  set_d_string(out, name);
  return 1;
}

void set_leaf_active(concepts* k, concepts_context* x, uint32_t number, int32_t value) {
  // The context is keyed by leaf name, so concepts that share a leaf name share one state and the
  // last write stands.
  const char* name = name_at(k, k->leaf_offsets, number);
  if (name) set_active_concepts_context(x, name, value);
}

}  // namespace

int32_t get_str_concepts(d_string* out, uint32_t number, concepts* k) {
  return copy_name(out, number, k, k->leaf_offsets, "get_str_concepts");
}

int32_t get_full_str_concepts(d_string* out, uint32_t number, concepts* k) {
  return copy_name(out, number, k, k->full_offsets, "get_full_str_concepts");
}

void get_concept_list_concepts(d_string* out, concepts* k, concepts_workspace* w) {
  // Emptied before the early returns, so a failure to get scratch space does not leave the
  // caller's old text.
  reset_d_string(out);
  if (!k) return;
  d_string* line = take_d_string_pool(w->string_scratch);
  if (!line) return;
  append_printf_d_string(out, "NB_CONCEPTS=%d\n", (int32_t)k->nb_concepts);
  for (uint32_t i = 0; i < k->nb_concepts; i++) {
    const char* leaf = name_at(k, k->leaf_offsets, i);
    // A nameless concept still gets a line, which keeps the number of lines equal to NB_CONCEPTS.
    if (!leaf) leaf = "";
    int32_t relation = k->relation_index && find_hash_string(leaf, k->relation_index) != ABSENT ? 1 : 0;
    set_printf_d_string(line, "CONCEPT=%s:%d\n", leaf, relation);
    append_d_string(out, line->buf);
  }
  recycle_item_pool(w->string_scratch, line);
}

void activate_subtree_concepts(concepts* k, concepts_context* x, const char* name, int32_t value) {
  if (!k->name_index) {
    REPORT_ERROR(ERR_ERROR, "activate_subtree_concepts not supported for concepts binaries earlier than version 6.");
    return;
  }
  uint32_t root = find_static_hash_string(name, k->name_index);
  // A number at or past nb_concepts is refused like an unknown name, because root indexes visited,
  // which has nb_concepts bytes.
  if (root == ABSENT || root >= k->nb_concepts) {
    REPORT_ERROR(ERR_ERROR, "No concept is called %s.", name);
    return;
  }
  // Post-order with an explicit stack of (node, next child index); a
  // visited mark stops a damaged children table that leads back up.
  uint32_t n = k->nb_concepts;
  // Two slots for each of n nodes suffice: a node is marked when pushed and is not pushed again,
  // so depth cannot exceed n.
  uint32_t* stack = (uint32_t*)alloc_mem(2ull * n * sizeof(uint32_t));
  uint8_t* visited = (uint8_t*)alloc_zeroed_mem(n);
  if (stack && visited) {
    uint32_t depth = 0;
    stack[0] = root;
    stack[1] = 0;
    depth = 1;
    visited[root] = 1;
    while (depth) {
      uint32_t node = stack[2 * (depth - 1)];
      // A reference into the stack frame, so the increment below is remembered and the node
      // resumes at its following child once it is on top again.
      uint32_t& next = stack[2 * (depth - 1) + 1];
      uint32_t length = k->children ? get_length_static_int_lists(k->children, node) : 0;
      bool pushed = false;
      while (next < length) {
        uint32_t child = get_static_int_lists(k->children, node, next++);
        if (child == ABSENT || child >= n || visited[child]) continue;
        visited[child] = 1;
        stack[2 * depth] = child;
        stack[2 * depth + 1] = 0;
        depth++;
        pushed = true;
        break;
      }
      if (pushed) continue;
      // Reached when no unvisited child is left. With A having children B and G3, and B having G4,
      // the writes run G4, B, G3, A.
      set_leaf_active(k, x, node, value);
      depth--;
    }
  }
  if (stack) free_mem(stack);
  if (visited) free_mem(visited);
}

uint32_t get_nb_words_concepts_result(concepts_result* r) {
  if (!r) {
    REPORT_ERROR(ERR_ERROR, "%s: no concepts result given", __func__);
    return 0;
  }
  qx_results* q = r->qx;
  // The report does not end the call: the count still comes from the token list when there is one.
  if (!q->tagged)
    REPORT_ERROR(ERR_ERROR, "SENT_INFO not created in CONCEPTS_RESULT object.  Call extract_concepts_with_sent_info.");
  return q->tokens ? q->tokens->count : 0;
}

const char* get_word_concepts_result(concepts_result* r, uint32_t i) {
  // For a null r the count is 0, so the bound test returns before r is dereferenced.
  uint32_t count = get_nb_words_concepts_result(r);
  if (i >= count) return nullptr;
  tkzo_state* s = (tkzo_state*)get_ptr_array(r->qx->tokens->tokens, i);
  return s && s->text ? s->text->buf : nullptr;
}

tokenizer_o* get_tokenizer_concepts(concepts* k) {
  if (!k || !k->extraction) return nullptr;
  if (k->extraction->tokenizer) return k->extraction->tokenizer;
  if (k->extraction->hntagger) return k->extraction->hntagger->tokenizer;
  return nullptr;
}

qx_data* get_qx_data_concepts(concepts* k) { return k->extraction; }
classifier* get_qx_classifier_concepts(concepts* k) { return k->extraction ? k->extraction->classifier : nullptr; }
classifier* get_qx_iclassifier_concepts(concepts* k) { return k->extraction ? k->extraction->iclassifier : nullptr; }
fpat* get_qx_classifier_fpat_concepts(concepts* k) { return k->extraction ? k->extraction->classifier_fpat : nullptr; }
fpat* get_qx_iclassifier_fpat_concepts(concepts* k) {
  return k->extraction ? k->extraction->iclassifier_fpat : nullptr;
}
mcatobj* get_qx_categorizer_concepts(concepts* k) { return k->extraction ? k->extraction->categorizer : nullptr; }

int32_t set_tokenizer_concepts(concepts* k, tokenizer_o* t) {
  // Extraction data comes first: when the set has both, the tagger is left as it was.
  if (k->extraction) {
    set_tokenizer_qx_data(k->extraction, t);
    return 1;
  }
  if (k->tagger) {
    set_tokenizer_hntagger(k->tagger, t);
    return 1;
  }
  return 0;
}

int32_t set_htagger_concepts(concepts* k, htagger* t) {
  if (!k->extraction) return 0;
  set_htagger_qx_data(k->extraction, t);
  return 1;
}

int32_t add_tokens_file_concepts(concepts* k, const char* path) {
  // The kind must be tested before the cast below, since data is an aut_tokenizer for that kind
  // alone.
  if (!k->tagger || !k->tagger->tokenizer || k->tagger->tokenizer->kind != AUT_TOKENIZER_KIND) return 0;
  return add_known_tokens_file_aut_tokenizer((aut_tokenizer*)k->tagger->tokenizer->data, path);
}
