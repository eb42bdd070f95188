// The allocation-failure sweep (oom_sweep.h) over a new text item graph: it
// comes back whole or leaves nothing allocated.
#include <string>

#include "oom_sweep.h"
#include "automata/fsobject/fsobject.h"
#include "facts/engine/text_item_graph.h"

using namespace oom;

TEST(OomTextItemGraph, NewGraph) {
  sweep("text item graph",
        {[]() -> void* { return new_text_item_graph(); },
         [](void* p) {
           text_item_graph* g = (text_item_graph*)p;
           // A whole graph has its view and both band alphabets.
           fsobject* fso = get_fso_text_item_graph(g);
           return std::to_string(fso && fso->getAlph(fso, 0) && fso->getAlph(fso, 1));
         },
         [](void* p) { free_text_item_graph((text_item_graph*)p, nullptr, 0); }});
}
