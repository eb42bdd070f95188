// The fillers: tokens, universal tokens, tags, morphology, concepts and light concepts.
#include <string.h>

#include "cjk/universal_tagger/uhtagger.h"
#include "cjk/universal_tagger/uhtagger_items.h"
#include "encoding/chmap/chmap_convert.h"
#include "tokenizers/sentence/token_list.h"
#include "morphology/mdic/mdic.h"
#include "base/array/int_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "base/dstrings/d_ustring.h"
#include "base/encoding/encoding.h"
#include "base/error/error.h"
#include "base/stream/stream.h"
#include "tagging/hntagger/hntagger_results.h"
#include "tagging/hntagger/hntagger_tag.h"
#include "extract/concepts/concepts.h"
#include "extract/concepts/concepts_context.h"
#include "extract/concepts/concepts_extract.h"
#include "extract/concepts/concepts_result.h"
#include "facts/engine/text_item_graph_internal.h"
#include "extract/extraction_data/qx_data.h"
#include "unicode/u_tokenizer_o/tokenizer_o.h"
#include "unicode/u_tokenizer_o/u_tkzo_state.h"

namespace {

constexpr uint32_t NONE = QB_ABSENT;

// "prefix" + text up to its first ':' (the whole text without one) as a label.
uint32_t prefixed_label(text_item_graph* g, const char* prefix, const char* text, uint64_t n) {
  // work2 is used because morphology still reads its analyses from work while labels are being
  // built.
  set_d_string(g->work2, prefix);
  append_n_d_string(g->work2, text, n);
  return label_text_item_graph(g, g->work2->buf);
}

// "run:V" gives 3.
uint64_t up_to_colon(const char* text) {
  const char* colon = strchr(text, ':');
  return colon ? (uint64_t)(colon - text) : strlen(text);
}

// A failed allocation reaches add_item_text_item_graph as null and comes back as NONE, so callers
// need only one test.
uint32_t add_word_item(text_item_graph* g, uint32_t token, uint32_t label) {
  return add_item_text_item_graph(g, new_item_text_item_graph(g, TEXT_ITEM_WORD, token, token + 1, label, 1));
}

// A plain scan is enough because the list holds the labels of a single token.
bool listed(const int_array* a, uint32_t value) {
  for (uint32_t k = 0; k < a->size; k++)
    if ((uint32_t)a->items[k] == value) return true;
  return false;
}

// Writing at index size relies on the array growing by one, which listed and the next append then
// count on.
void append(int_array* a, uint32_t value) { set_int_array(a, a->size, (int32_t)value); }

// Root and tag of token i with the "#wp" path token start -> s -> s + 1 -> token end.
uint32_t add_root_and_tag(text_item_graph* g, uint32_t i, const char* root, const char* tag) {
  // The token must already be in the graph, since the relations and the path below refer to its
  // item.
  uint32_t token = token_item_text_item_graph(g, i);
  if (token == NONE) return 0;
  // The root is cut at its first colon while the tag is kept whole. Root "run" and tag "V" become
  // the labels "r_run" and ":V".
  uint32_t root_item = add_word_item(g, i, prefixed_label(g, "r_", root, up_to_colon(root)));
  uint32_t tag_item = add_word_item(g, i, prefixed_label(g, ":", tag, strlen(tag)));
  if (root_item == NONE || tag_item == NONE) return 0;
  // The next free state number. It lies beyond the last token boundary only because the callers
  // add all tokens first.
  uint32_t s = g->graph->state_count;
  // Example: five tokens use states 0 to 5, so token 0 gets s = 6 and the path 0 -> 6 on "#wp", 6
  // -> 7 on the token, 7 -> 1 on the tag. The states are created as the transitions name them.
  add_transition_text_item_graph(g, i, NONE, s, label_text_item_graph(g, "#wp"));
  // The label 0 is ignored here and on the next line, because an item is given and its own label
  // is used.
  add_transition_text_item_graph(g, s, token, s + 1, 0);
  add_transition_text_item_graph(g, s + 1, tag_item, i + 1, 0);
  add_relation_text_item_graph(g, TEXT_RELATION_ROOT, token, root_item);
  add_relation_text_item_graph(g, TEXT_RELATION_TAG, token, tag_item);
  add_relation_text_item_graph(g, TEXT_RELATION_ROOT_TAG, root_item, tag_item);
  // Counts the two items; the path and the relations are not part of the total.
  return 2;
}

}  // namespace

uint32_t add_tokens_text_item_graph(text_item_graph* g, tokenizer_o* tokenizer) {
  if (!g || !tokenizer) return 0;
  if (!g->tokenizer)
    g->tokenizer = tokenizer;
  else if (g->tokenizer != tokenizer)
    REPORT_ERROR(ERR_ERROR, "Incompatible tokenizer");
  // The list's reusable states belong to the tokenizer that made them: another
  // tokenizer starts from a list of its own rather than reuse them.
  if (g->list_tokenizer != tokenizer) {
    // The new list is made before the old one goes, so running out of memory leaves the graph with
    // a usable list.
    token_list* fresh = new_token_list();
    if (!fresh) return 0;
    // The old list goes back through the tokenizer that filled it, so list_tokenizer may only
    // change afterwards.
    free_token_list(g->tokens, g->list_tokenizer, 0);
    g->tokens = fresh;
    g->list_tokenizer = tokenizer;
  }
  uint32_t n = fill_token_list(g->tokens, current_text_text_item_graph(g), tokenizer);
  uint32_t added = 0;
  // Byte positions now come from the token list, even if universal tokens were added before.
  g->positions_mode = 0;
  for (uint32_t i = 0; i < n; i++) {
    // Stopping at the first refused token keeps the token indexes without gaps.
    if (add_token_item_text_item_graph(g, i, get_text_token_list(g->tokens, i)) == NONE) break;
    added++;
  }
  return added;
}

uint32_t add_unicode_tokens_text_item_graph(text_item_graph* g, u_tokenizer_o* tokenizer, chmap* map,
                                            uint32_t encoding) {
  if (!g || !tokenizer || !tokenizer->first_token) return 0;
  const char* text = current_text_text_item_graph(g);
  d_ustring* units = (d_ustring*)g->u_text;
  // Byte positions come from the UTF-8 decoding whatever encoding is named.
  (void)encoding;
  g->u_positions->size = 0;
  if (!touni_map_chmap(units, g->u_positions, text, (uint32_t)strlen(text), ENCODING_UTF8, map)) return 0;
  // The tokenizer receives the units without a length, so a zero unit has to mark their end.
  if (!set_char_d_ustring(units, units->length, 0)) return 0;
  // A state can only go back through its own tokenizer, so it is released before u_tokenizer is
  // replaced. With the same tokenizer the state is reused.
  if (g->u_state && g->u_tokenizer != tokenizer) {
    if (g->u_tokenizer->free_state) g->u_tokenizer->free_state(g->u_tokenizer, (u_tkzo_state*)g->u_state, 0);
    g->u_state = nullptr;
  }
  if (!g->u_state) {
    g->u_state = tokenizer->new_state ? tokenizer->new_state(tokenizer) : nullptr;
    g->u_tokenizer = tokenizer;
    if (!g->u_state) return 0;
  }
  g->positions_mode = 1;
  g->start_bytes->size = 0;
  g->end_bytes->size = 0;
  u_tkzo_state* state = (u_tkzo_state*)g->u_state;
  // added is also the index of the next token, so skipped tokens leave no hole in the positions or
  // the items.
  uint32_t added = 0, count = units->length;
  for (u_tkzo_state* t = tokenizer->first_token(tokenizer, state, units->units); t;
       t = tokenizer->next_token(tokenizer, state, units->units)) {
    // Both ends are inclusive unit indexes. Keeping end below count makes end + 1 a valid index,
    // as the positions array closes with the text length.
    if (t->start > t->end || t->end >= count) continue;
    uint32_t start = (uint32_t)get_int_array(g->u_positions, t->start);
    // The last byte is the one before the next unit starts. For "éa" the positions are 0, 2, 3, so
    // a token on unit 0 covers bytes 0 to 1.
    uint32_t end = (uint32_t)get_int_array(g->u_positions, t->end + 1) - 1;
    set_int_array(g->start_bytes, added, (int32_t)start);
    set_int_array(g->end_bytes, added, (int32_t)end);
    g->work->len = 0;
    // The tokenizer's own form of the token is preferred; without one, the bytes of the text are
    // copied as they stand.
    if (t->token_text && t->token_text->length)
      fromuni16_with_len_map_chmap(g->work, nullptr, t->token_text->units, t->token_text->length, ENCODING_UTF8,
                                   map);
    else
      set_n_d_string(g->work, text + start, (uint64_t)end - start + 1);
    if (add_token_item_text_item_graph(g, added, g->work->buf) == NONE) break;
    added++;
  }
  return added;
}

uint32_t add_tags_text_item_graph(text_item_graph* g, const text_item_graph_tagging* taggers) {
  if (!g || !taggers) return 0;
  uint32_t added = 0;
  if (taggers->hn_tagger) {
    // All tokens go in before any root or tag, so that the extra path states are numbered after
    // the token boundaries.
    uint32_t n = add_tokens_text_item_graph(g, taggers->tokenizer);
    added = n;
    // Without result storage or a lattice the graph keeps plain tokens.
    if (!taggers->hn_results || !taggers->hn_lattice) return added;
    // The tagger gets the same text and tokenizer as the token filler, because word i of its
    // results is matched to token i below.
    uint32_t words = tag_text_hntagger(taggers->hn_results, current_text_text_item_graph(g), taggers->hn_tagger,
                                       taggers->hn_lattice, taggers->tokenizer, nullptr);
    // Both bounds are needed, since the tagger's word count and the token count may differ.
    for (uint32_t i = 0; i < n && i < words; i++) {
      const char* root = get_canonical_hntagger_results(taggers->hn_results, i);
      const char* tag = get_tag_hntagger_results(taggers->hn_results, i);
      // A missing root or tag is entered as an empty one, giving the bare labels "r_" and ":".
      added += add_root_and_tag(g, i, root ? root : "", tag ? tag : "");
    }
    return added;
  }
  if (!taggers->u_tagger) return 0;
  uint32_t n = add_unicode_tokens_text_item_graph(g, taggers->u_tokenizer, taggers->u_chmap, ENCODING_UTF8);
  added = n;
  uint32_t items = tag_text_uhtagger(taggers->u_results, current_text_text_item_graph(g), ENCODING_UTF8,
                                     taggers->u_tagger, taggers->u_context);
  // Tokens beyond the tagged words are dropped from token lookups, though their items stay in the
  // graph and in the returned number.
  g->token_count = items < n ? items : n;
  for (uint32_t i = 0; i < items && i < n; i++) {
    const char* root = get_word_uhtagger_result(taggers->u_results, i);
    const char* tag = get_tag_uhtagger_result(taggers->u_results, i);
    added += add_root_and_tag(g, i, root ? root : "", tag ? tag : "");
  }
  return added;
}

uint32_t add_morphology_text_item_graph(text_item_graph* g, tokenizer_o* tokenizer, mdic* dictionary) {
  if (!g || !dictionary) return 0;
  uint32_t n = add_tokens_text_item_graph(g, tokenizer);
  uint32_t added = n;
  for (uint32_t i = 0; i < n; i++) {
    uint32_t token = token_item_text_item_graph(g, i);
    const char* word = get_text_token_list(g->tokens, i);
    // A word the dictionary does not know keeps its token item alone. For a known one, work now
    // holds the analyses.
    if (token == NONE || !word || !lookup_mdic(g->work, word, dictionary)) continue;
    // Duplicates are judged per token, so the same root on another token gets its own item.
    g->seen_labels->size = 0;
    g->feature_items->size = 0;
    // s stays NONE until the token's path is made, so all its analyses share one pair of extra
    // states.
    uint32_t s = NONE, last_root = NONE;
    const char* p = g->work->buf;
    // Example: "run:V,run:N" adds one root "r_run" and the features ":V" and ":N". Both features
    // are tied to the token and the root, and ":N" also to ":V".
    while (*p) {
      const char* end = strchr(p, ',');
      uint64_t length = end ? (uint64_t)(end - p) : strlen(p);
      // The search stops at the end of this analysis, so in "a,b:N" the colon of the second is not
      // taken for the first.
      const char* colon = (const char*)memchr(p, ':', length);
      uint64_t root_length = colon ? (uint64_t)(colon - p) : length;
      uint32_t root_label = prefixed_label(g, "r_", p, root_length);
      // One list serves roots and features, whose prefixes "r_" and ":" keep their labels apart.
      if (!listed(g->seen_labels, root_label)) {
        uint32_t root = add_word_item(g, i, root_label);
        if (root == NONE) return added;
        added++;
        append(g->seen_labels, root_label);
        add_relation_text_item_graph(g, TEXT_RELATION_ROOT, token, root);
        last_root = root;
      }
      if (s == NONE) {
        s = g->graph->state_count;
        add_transition_text_item_graph(g, i, NONE, s, label_text_item_graph(g, "#wp"));
        add_transition_text_item_graph(g, s, token, s + 1, 0);
      }
      if (colon) {
        // The feature is what remains after the root and the colon: for "run:V" that is 5 - 3 - 1
        // = 1 byte.
        uint32_t feature_label = prefixed_label(g, ":", colon + 1, length - root_length - 1);
        if (!listed(g->seen_labels, feature_label)) {
          uint32_t feature = add_word_item(g, i, feature_label);
          if (feature == NONE) return added;
          added++;
          append(g->seen_labels, feature_label);
          // Features are parallel transitions out of s + 1, so a rule can pass the token with any
          // one of them.
          add_transition_text_item_graph(g, s + 1, feature, i + 1, 0);
          add_relation_text_item_graph(g, TEXT_RELATION_TAG, token, feature);
          if (last_root != NONE) add_relation_text_item_graph(g, TEXT_RELATION_ROOT_TAG, last_root, feature);
          // Runs before the feature joins the list, so it is not related to itself. A third
          // feature gets two of these relations.
          for (uint32_t k = 0; k < g->feature_items->size; k++)
            add_relation_text_item_graph(g, TEXT_RELATION_FEATURE, feature, (uint32_t)g->feature_items->items[k]);
          append(g->feature_items, feature);
        }
      }
      if (!end) break;
      // After a trailing comma p stands on the final zero and the loop ends.
      p = end + 1;
    }
  }
  return added;
}

uint32_t add_concepts_text_item_graph(text_item_graph* g, concepts* set, concepts_context* context,
                                      concepts_workspace* workspace, concepts_result* result) {
  if (!g || !set || !result) return 0;
  // Must come before the extraction, which reads the text through this context.
  if (set->extraction && set->extraction->uhtagger) set_encoding_concepts_context(context, "utf8");
  extract_concepts(result, current_text_text_item_graph(g), set, context, workspace);
  uint32_t added = 0, n = get_nb_results_concepts_result(result);
  for (uint32_t i = 0; i < n; i++) {
    uint32_t first = 0, last = 0;
    // A match without word positions cannot be placed on token boundaries and is passed over.
    if (!get_word_position_concepts_result(&first, &last, i, result)) continue;
    // work is shared by the fillers, so what the previous match or filler left is dropped first.
    g->work->len = 0;
    if (!get_type_concepts_result(g->work, i, set, result)) continue;
    // The last word is inclusive: words 2 to 4 give a transition from state 2 to state 5, running
    // beside the tokens it covers. Matches of one type share a label but have separate item ids.
    text_item* item = new_item_text_item_graph(g, TEXT_ITEM_CONCEPT, first, last + 1,
                                               label_text_item_graph(g, g->work->buf), 1);
    // Once the graph refuses an item, the remaining matches are not tried.
    if (add_item_text_item_graph(g, item) == NONE) break;
    added++;
  }
  return added;
}
