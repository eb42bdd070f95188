// Light-concept items: one concept item per match record.
#include "base/array/int_array.h"
#include "base/dstrings/d_strings.h"
#include "base/stream/stream.h"
#include "facts/engine/text_item_graph_internal.h"
#include "extract/light_concepts/light_concepts.h"

// Turns match records into items that span tokens of the graph. Tokens must already be in the
// graph, because the matcher works on its current text. A null argument adds nothing and gives 0.
uint32_t add_light_concepts_text_item_graph(text_item_graph* g, light_concepts* set,
                                            light_concepts_result* result) {
  if (!g || !set || !result) return 0;
  match_light_concepts(result, current_text_text_item_graph(g), set, nullptr, 0);
  uint32_t added = 0;
  for (uint32_t i = 0; i < result->count; i++) {
    const char* name = get_d_strings(g->work, result->names, i);
    uint32_t start = (uint32_t)get_int_array(result->start_tokens, i);
    uint32_t end = (uint32_t)get_int_array(result->end_tokens, i);
    // The record's end token is inclusive while an item ends at a boundary state, so tokens 2 to 4
    // become an item 2-5.
    text_item* item = new_item_text_item_graph(g, TEXT_ITEM_CONCEPT, start, end + 1,
                                               label_text_item_graph(g, name ? name : ""), 1);
    // A refused item ends the loop, so the result counts just the items that got an id.
    if (add_item_text_item_graph(g, item) == QB_ABSENT) break;
    added++;
  }
  return added;
}
