// Allocation failures while query terms are made and opened over an index
// being built (each word copies its postings from the first term chunk, a
// phrase all its words' into one buffer) and over a loaded index: a clean
// failure or the full enumeration at every point.
#include <gtest/gtest.h>

#include <string>

#include "search/postings/test_layout/posting_fixture.h"
#include "search/index/context/query_context.h"
#include "search/postings/cursors/vterm.h"
#include "search/postings/cursors/vterm_phrase.h"
#include "search/postings/cursors/vterm_word.h"
#include "base/array/int_array.h"
#include "oom_sweep.h"
#include "base/array/ptr_array.h"
#include "scratch_dir.h"

namespace {

using posting_fixture::entry;

// Three terms over 600 docs whose lists only partly overlap: term t starts at doc t and steps by 3
// + t, so term 0 has docs 0, 3, 6, term 1 has 1, 5, 9 and term 2 has 2, 7, 12. The docs fall into
// 60 groups of ten, each with its own date.
posting_fixture::corpus sample() {
  posting_fixture::corpus c;
  c.nb_docs = 600;
  for (uint32_t g = 0; g < 60; g++) c.first_doc.push_back(g * 10), c.dates.push_back(20000101 + g);
  for (uint32_t t = 0; t < 3; t++) {
    std::vector<entry> list;
    // Positions depend on the doc alone, so terms that share a doc share both positions in it: doc
    // 9 gives 2 and 6 for term 0 and for term 1.
    for (uint32_t d = t; d < c.nb_docs; d += 3 + t) list.push_back({d, {d % 7, d % 7 + 4}, {0, 0}});
    c.terms.push_back(list);
  }
  return c;
}

// What one load hands to the sweep. The enumeration runs inside the load callback and its text is
// kept here, so describing the object only returns docs, and dropping it frees the set and then
// this struct.
struct made {
  vterm_set* set;
  std::string docs;
};

TEST(OutOfMemory, QueryTermsOpenedOverBuiltAndLoadedIndexes) {
  scratch_dir dir;
  qix* building = posting_fixture::make_building(sample(), dir.file("b"));
  qix* loaded = posting_fixture::make_loaded(sample());
  qix_query_context* ctx = new_query_context_qix();
  for (qix* x : {building, loaded}) {
    oom::sweep("open_vterm",
          {[&]() -> void* {
             vterm_set* set = new_vterm_set();
             if (!set) return nullptr;
             vterm* any = add_bool_vterm(set, VTERM_OR, 0, nullptr);
             // The chain stops at the first node that cannot be made. When it succeeds the set
             // holds the OR at index 0, its words 0 and 2 at 1 and 2, and word 1 at 3. That last
             // word has no parent, so opening the OR does not reach it and it gets its own open
             // below.
             bool ok = any && add_word_vterm(set, 0, any) && add_word_vterm(set, 2, any) && add_word_vterm(set, 1, nullptr);
             if (ok) {
               open_vterm(any, x, ctx);
               open_vterm((vterm*)get_ptr_array(set->vterms, 3), x, ctx);
               // A word that could not take its postings reads nothing: the open failed.
               for (uint32_t i = 1; i < 4; i++) ok = ok && !((vterm*)get_ptr_array(set->vterms, i))->term->done;
             }
             if (!ok) {
               free_vterm_set(set, 0);
               return nullptr;
             }
             made* m = new made{set, ""};
             uint32_t info = 0;
             vterm* w = (vterm*)get_ptr_array(set->vterms, 3);
             // d is the lowest doc still wanted, so it moves to got + 1 after each hit. Word 1 has
             // 150 docs, 1 to 597, so the walk ends on the end value 100000000 well before n
             // reaches its bound, which only stops a walk that never ends.
             for (uint32_t d = 0, n = 0; n < 1000; n++) {
               uint32_t got = next_doc_vterm(&info, w, x, d, 1, ctx);
               if (got == 100000000) break;
               m->docs += std::to_string(got) + " ";
               d = got + 1;
             }
             // The estimate brings the OR into the compared text, since the walk above covers only
             // the standalone word.
             m->docs += std::to_string(estimate_vterm(any, x));
             return m;
           },
           [](void* p) { return ((made*)p)->docs; },
           [](void* p) {
             free_vterm_set(((made*)p)->set, 0);
             delete (made*)p;
           }});
  }
  // An operator sizes its per-child state once per start: 120 children
  // outgrow the room made with the node.
  for (qix* x : {building, loaded}) {
    oom::sweep("open_vterm operators",
          {[&]() -> void* {
             vterm_set* set = new_vterm_set();
             if (!set) return nullptr;
             vterm* any = add_bool_vterm(set, VTERM_OR, 0, nullptr);
             vterm* dist = any ? add_bool_vterm(set, VTERM_DIST, 4, any) : nullptr;
             bool ok = dist && add_word_vterm(set, 0, dist) && add_word_vterm(set, 1, dist);
             // The 120 extra words cycle through the three terms, 40 of each, all directly under
             // the OR, next to the distance node that has two words of its own.
             for (uint32_t i = 0; ok && i < 120; i++) ok = add_word_vterm(set, i % 3, any) != nullptr;
             if (ok) {
               open_vterm(any, x, ctx);
               // Operators keep their done flag in bool_part and words keep theirs in term, so
               // both kinds are checked. The loop tests the kind first and reads term only for
               // words.
               ok = !any->bool_part->done && !dist->bool_part->done;
               for (uint32_t i = 0; ok && i < set->count; i++) {
                 vterm* v = (vterm*)get_ptr_array(set->vterms, i);
                 ok = v->kind != VTERM_WORD || !v->term->done;
               }
             }
             if (!ok) {
               free_vterm_set(set, 0);
               return nullptr;
             }
             made* m = new made{set, ""};
             vterm_pos r = {0, 0, 0, 0, 0}, out;
             vterm_pos_mask mask = {1, 1, 0, 0, 1};
             // The three lists hold 200 + 150 + 120 postings of two positions each, so there are
             // at most 940 distinct hits and the bound of 3000 does not cut a full enumeration
             // short.
             for (uint32_t n = 0; n < 3000; n++) {
               if (next_pos_vterm(&out, any, x, &r, &mask, 1, ctx) == 100000000) break;
               m->docs += std::to_string(out.doc) + ":" + std::to_string(out.pos) + " ";
               // The next request starts one position after the hit in the same doc, so further
               // hits in that doc are still found: after doc 0 position 0 it asks from doc 0
               // position 1.
               r = {out.info, out.doc, 0, 0, out.pos + 1};
             }
             return m;
           },
           [](void* p) { return ((made*)p)->docs; },
           [](void* p) {
             free_vterm_set(((made*)p)->set, 0);
             delete (made*)p;
           }});
  }
  // One context serves every load of both sweeps and both indexes, so it is released only after
  // the last of them.
  free_query_context_qix(ctx, 0);
  posting_fixture::release_index(building);
  posting_fixture::release_index(loaded);
}

// Words 0, 1 and 2 at p, p + 1 and p + 2 in every sixth doc: a phrase of
// three words matches there.
posting_fixture::corpus phrase_sample() {
  // Term t occurs in the docs divisible by 2 + t, so all three meet in docs 0, 12, 24 and so on up
  // to 588. In doc 12 they stand at positions 2, 3 and 4, which makes the phrase; their second
  // position is 11 for all three and adds no match.
  posting_fixture::corpus c;
  c.nb_docs = 600;
  for (uint32_t g = 0; g < 60; g++) c.first_doc.push_back(g * 10), c.dates.push_back(20000101 + g);
  c.terms.resize(3);
  // Docs are the outer loop, so each term's list comes out in ascending doc order.
  for (uint32_t d = 0; d < c.nb_docs; d++)
    for (uint32_t t = 0; t < 3; t++)
      if (d % (2 + t) == 0) c.terms[t].push_back({d, {d % 5 + t, d % 5 + 9}, {0, 0}});
  return c;
}

TEST(OutOfMemory, PhrasesOpenedOverBuiltAndLoadedIndexes) {
  scratch_dir dir;
  qix* building = posting_fixture::make_building(phrase_sample(), dir.file("p"));
  qix* loaded = posting_fixture::make_loaded(phrase_sample());
  qix_query_context* ctx = new_query_context_qix();
  for (qix* x : {building, loaded}) {
    // Each index is swept in both directions: open_vterm followed by a walk over positions, and
    // reset_vterm followed by a walk back over docs.
    for (bool backward : {false, true}) {
      oom::sweep(backward ? "reset_vterm phrase" : "open_vterm phrase",
            {[&]() -> void* {
               vterm_set* set = new_vterm_set();
               vterm* v = set ? add_vterm(set) : nullptr;
               bool ok = v != nullptr;
               if (ok) {
                 // The phrase node is filled in by hand: its kind, the term ids 0, 1 and 2 in
                 // phrase order, then the count. The count is set even if storing an id failed,
                 // but ok is then false and the node is freed without being opened.
                 v->kind = VTERM_PHRASE;
                 for (uint32_t t = 0; ok && t < 3; t++) ok = set_int_array(v->phrase->term_ids, t, (int32_t)t);
                 v->phrase->count = 3;
               }
               if (ok) {
                 if (backward)
                   reset_vterm(v, x, ctx);
                 else
                   open_vterm(v, x, ctx);
                 // The phrase matches in this index: done after the start means the start failed.
                 ok = !v->phrase->done;
               }
               if (!ok) {
                 free_vterm_set(set, 0);
                 return nullptr;
               }
               made* m = new made{set, ""};
               vterm_pos r = {0, 0, 0, 0, 0}, out;
               vterm_pos_mask mask = {1, 1, 0, 0, 1};
               if (backward) {
                 uint32_t info = 0;
                 // The walk back starts at 599, the last doc, and asks next for the doc before
                 // each hit: 588, then 576, down to 0.
                 for (uint32_t d = 599, n = 0; n < 1000; n++) {
                   uint32_t got = prev_doc_vterm(&info, v, x, d, 1, ctx);
                   if (got == 100000000) break;
                   m->docs += std::to_string(got) + " ";
                   // Doc 0 does match, and d is unsigned, so got - 1 would wrap round to a huge
                   // doc number; the walk has to stop here.
                   if (got == 0) break;
                   d = got - 1;
                 }
               } else {
                 for (uint32_t n = 0; n < 1000; n++) {
                   if (next_pos_vterm(&out, v, x, &r, &mask, 1, ctx) == 100000000) break;
                   m->docs += std::to_string(out.doc) + ":" + std::to_string(out.pos) + " ";
                   r = {out.info, out.doc, 0, 0, out.pos + 1};
                 }
               }
               return m;
             },
             [](void* p) { return ((made*)p)->docs; },
             [](void* p) {
               free_vterm_set(((made*)p)->set, 0);
               delete (made*)p;
             }});
    }
  }
  free_query_context_qix(ctx, 0);
  posting_fixture::release_index(building);
  posting_fixture::release_index(loaded);
}

}  // namespace
