// Allocation failures while two indexes are united under a new alphabet, with
// context records remapped: no index and nothing left allocated, or the whole
// union (its files and tables as a run without failure writes them).
#include <gtest/gtest.h>

#include <string>

#include "search/index/core/qix.h"
#include "search/index/core/qix_docs.h"
#include "search/index/alphabet/qix_alph.h"
#include "search/index/builder/qix_union.h"
#include "search/index/builder/qix_union_fixture.h"
#include "oom_sweep.h"
#include "scratch_dir.h"

namespace {

using namespace union_fixture;

// Unit u gets the list u, u + 2, so at({0, 2}) yields unit 0 with 0 and 2, and unit 2 with 2 and
// 4.
postings at(std::initializer_list<uint32_t> units) {
  postings p;
  for (uint32_t u : units) p.push_back({u, {(int32_t)u, (int32_t)u + 2}});
  return p;
}

// n counts elements, not bytes. A null table gives an empty string, so a table missing from the
// union shows up as a difference in the text.
template <class T>
std::string raw(const T* p, uint64_t n) {
  return p ? std::string((const char*)p, n * sizeof(T)) : std::string();
}

TEST(OutOfMemory, IndexUnion) {
  scratch_dir dir;
  // There is one entry per unit: three for the first index, whose middle unit has no record, and
  // two for the second, whose first unit has two records.
  std::vector<std::vector<context_record>> c1 = {{{{"a", "b", "PER_"}, {{0, 2, "PER_"}}}}, {}, {{{"c"}, {}}}};
  std::vector<std::vector<context_record>> c2 = {{{{"d", "a"}, {{1, 1, "LOC_"}}}, {{"b"}, {}}}, {{{"d"}, {}}}};
  qix_alph* a1 = alph_of({"a", "b", "c", "PER_"});
  made_index first(a1, {{"a", at({0, 1, 2})}, {"b", at({0, 2})}, {"c", at({2})}}, 3, 2, dir.file("main"), 3, c1);
  // The shared terms a and b stand in another order here than in the first alphabet, and d and
  // LOC_ are new, so the union cannot simply keep the second index's term numbers.
  qix_alph* a2 = alph_of({"LOC_", "d", "b", "a"});
  made_index second(a2, {{"a", at({0, 1})}, {"b", at({1})}, {"d", at({0, 1})}}, 2, 2, dir.file("work"), 3, c2);
  release_qix_alph(a1, 0);
  release_qix_alph(a2, 0);
  std::string prefix = dir.file("union");
  // Both inputs are built once and serve all runs, so a run that altered them would change the
  // results of the later ones.
  oom::sweep("union_qix",
             {[&]() -> void* { return union_qix(first.x, second.x, prefix.c_str(), 1, nullptr); },
              [&](void* p) {
                qix* u = (qix*)p;
                // The runs write to the same prefix, so the files are read while u is still the
                // latest union. The tables held in memory follow, each with the length that u
                // itself records.
                return file_text(prefix + ".alph") + file_text(prefix + ".toc") + file_text(prefix + ".ctx") +
                       raw(u->term_doc_freq, u->term_count) + raw(u->term_last_vdoc, u->term_count) +
                       raw(u->term_postings, u->term_count) + raw(u->skips, u->skip_length) +
                       raw(u->vdoc_contexts, u->docs->unit_count) + raw(u->contexts, u->context_length) +
                       raw(u->docs->bool_ids, u->docs->bool_count) + raw(u->docs->url_text, u->docs->url_bytes);
              },
              [](void* p) { rm_qix((qix*)p, 0); }},
             20, 30);
}

}  // namespace
