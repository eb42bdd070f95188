// Allocation failures while stored wildcard expanders and qqx output are read:
// a clean failure or a complete object at every failure point.
#include <gtest/gtest.h>
#include <stdio.h>

#include <string>

#include "search/index/collections/doc_reader.h"
#include "search/index/records/qix_context.h"
#include "search/index/alphabet/qix_alph.h"
#include "search/index/tagged_reader/qqx_reader.h"
#include "search/index/wildcard_expander/wildcard_expander.h"
#include "oom_sweep.h"
#include "base/array/int_array.h"
#include "base/dstring/d_string.h"
#include "scratch_dir.h"

namespace {

using oom::stream_loader;
using oom::sweep;
using oom::written_text;

TEST(OutOfMemory, WildcardExpanderReader) {
  scratch_dir dir;
  std::string list = dir.write("w.expt", "alpha\nalphabet\nbeta\ngamma\ngamut\n");
  // The expander is built from the text list once, outside the sweep. The sweep then reads back
  // the written form, so the list file plays no part in it.
  qix_wildcard_expander* e = build_qix_wildcard_expander(list.c_str());
  ASSERT_NE(e, nullptr);
  std::string bytes = written_text([&](FILE* f) { write_qix_wildcard_expander(f, e); });
  free_qix_wildcard_expander(e, 0);
  sweep("read_qix_wildcard_expander",
        stream_loader<qix_wildcard_expander>(bytes, read_qix_wildcard_expander, write_qix_wildcard_expander,
                                             [](qix_wildcard_expander* x) { free_qix_wildcard_expander(x, 0); }));
}

// A qqx reader made over a state and an alphabet, walked over three lines; the
// object described is the units' term texts and skips.
struct qqx_walk {
  qix_alph* alph;
  doc_object* ops;
  qix_context* terms;
  std::string units;
};

// Serves both as the loader's drop function and as cleanup for a half-built walk, hence the null
// checks. The alphabet goes last, as the reader's state may still point to it.
void drop_walk(void* p) {
  qqx_walk* w = (qqx_walk*)p;
  if (w->terms) free_qix_context(w->terms);
  if (w->ops) w->ops->release(w->ops);
  if (w->alph) release_qix_alph(w->alph, 0);
  delete w;
}

TEST(OutOfMemory, QqxReaderUnits) {
  oom::loader l{[]() -> void* {
                  qqx_walk* w = new qqx_walk{new_qix_alph(), nullptr, new_qix_context(), ""};
                  doc_state* s = new_doc_state(nullptr, nullptr);
                  qqx_doc_reader* r = s ? new_qqx_doc_reader(s) : nullptr;
                  w->ops = r ? new_qqx_doc_reader_ops(r) : nullptr;
                  // The three parts are checked together after all were tried, so one cleanup path
                  // covers whichever of them is missing.
                  if (!w->alph || !w->terms || !w->ops) {
                    drop_walk(w);
                    return nullptr;
                  }
                  r->qqx_lines = 1;
                  // The state borrows the walk's alphabet. Term ids found by the reader can then
                  // be turned back into text through the same alphabet in the loop below.
                  w->ops->state->alphabet = w->alph;
                  const char* text = "/the/SKIP2/PERSON_/said/\nParis/NASA\n/x/SKIP1/A_/";
                  // The text is set by length, without its terminating zero.
                  if (!set_bytes_d_string(w->ops->state->field_text, text, strlen(text))) {
                    drop_walk(w);
                    return nullptr;
                  }
                  w->terms->level = 4;
                  // first_tokens starts the walk and next_tokens goes on until it returns null.
                  // Both fill the same context, so a unit's terms must be copied out before the
                  // next call.
                  for (void* got = w->ops->first_tokens(w->ops, w->terms, nullptr); got;
                       got = w->ops->next_tokens(w->ops, w->terms, nullptr)) {
                    for (uint32_t k = 0; k < w->terms->term_count; k++) {
                      // The context holds ids, not strings; an id the alphabet cannot resolve is
                      // shown as "?" so that it spoils the comparison instead of crashing it.
                      const char* t = get_term_qix_alph(w->alph, (uint32_t)w->terms->term_ids->items[k]);
                      w->units += std::string(t ? t : "?") + " ";
                    }
                    w->units += "| " + std::to_string(w->terms->annotation_count) + "\n";
                  }
                  return w;
                },
                [](void* p) { return ((qqx_walk*)p)->units; }, drop_walk};
  // A walk that lost terms to a failed allocation is no complete object: only
  // the construction is swept cleanly; the walk is checked whole below.
  uint64_t total = sweep("qqx reader construction",
                         oom::loader{[]() -> void* {
                                       // Repeats the construction steps of the loader above
                                       // without the text and the walk, so its description needs
                                       // no more than the object's kind.
                                       doc_state* s = new_doc_state(nullptr, nullptr);
                                       qqx_doc_reader* r = s ? new_qqx_doc_reader(s) : nullptr;
                                       return r ? new_qqx_doc_reader_ops(r) : nullptr;
                                     },
                                     [](void* p) { return std::to_string(((doc_object*)p)->kind); },
                                     [](void* p) { ((doc_object*)p)->release((doc_object*)p); }});
  EXPECT_GT(total, 0u);
  // The full loader runs once here with no refused allocations, calling its three functions by
  // hand in the order load, describe, drop.
  void* whole = l.load();
  ASSERT_NE(whole, nullptr);
  // There is one unit to a line. In the first, "the" and "said" remain as terms while SKIP2 and
  // PERSON_ do not, and one annotation is counted. The second comes out in lower case with no
  // annotation, and the third keeps "x" and counts one.
  EXPECT_EQ(l.describe(whole), "the said | 1\nparis nasa | 0\nx | 1\n");
  l.drop(whole);
}

}  // namespace
