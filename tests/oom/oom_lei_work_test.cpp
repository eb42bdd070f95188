// The allocation-failure sweep (oom_sweep.h) over the fact extraction
// context and work object: each comes back whole or leaves nothing allocated.
#include <string>

#include "oom_sweep.h"
#include "facts/engine/lei_context.h"
#include "facts/engine/lei_work.h"

using namespace oom;

TEST(OomLeiWork, NewContextAndWork) {
  sweep("fact extraction context",
        {[]() -> void* { return new_lei_context(0); },
         [](void* p) {
           lei_context* c = (lei_context*)p;
           return std::to_string(c->concepts && c->history && c->history->concepts && c->default_values);
         },
         [](void* p) { free_lei_context((lei_context*)p, 0); }});
  sweep("fact extraction work",
        {[]() -> void* { return new_lei_work(); },
         [](void* p) {
           lei_work* w = (lei_work*)p;
           return std::to_string(w->graph && w->history_graph && w->walk && w->pool && w->chains && w->names);
         },
         [](void* p) { free_lei_work((lei_work*)p, nullptr, 0); }});
}
