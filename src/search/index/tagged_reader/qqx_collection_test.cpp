// File collections of the index builder's "-qqx" run hand out qqx-output
// readers: each line of a document's field is one unit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "search/index/fields/coll_context.h"
#include "search/index/collections/doc_collection.h"
#include "search/index/collections/doc_reader.h"
#include "search/index/records/qix_context.h"
#include "search/index/alphabet/qix_alph.h"
#include "search/index/tagged_reader/qqx_reader.h"
#include "base/array/int_array.h"
#include "base/dstring/d_string.h"
#include "scratch_dir.h"
#include "test_support.h"

namespace {

using V = std::vector<std::string>;

// Per emitted field: its units' terms, each unit followed by "|".
std::vector<std::string> units_of(doc_collection* k, qix_alph* alph, uint32_t* kind) {
  std::vector<std::string> out;
  // The next_document loop and both token calls reuse this one context, so its contents hold a
  // single unit at a time.
  qix_context* c = new_qix_context();
  // The same document object is refilled by each next_document call. Its kind is read before the
  // first of them, so it tells which reader the collection made, not anything about a document.
  doc_object* d = k->new_document(k);
  *kind = d ? d->kind : 0;
  // The guard ends the walk after 20 documents even if next_document keeps succeeding; a null
  // document skips the loop and gives an empty result.
  for (int guard = 0; d && guard < 20 && k->next_document(k, d); guard++) {
    std::string u = std::string(d->url(d)).empty() ? "" : "(url) ";
    // A unit must be turned into text before next_tokens refills the context. Tags are written
    // after all terms, whatever their place in the line: "the/SKIP2/PERSON_/said" becomes "the
    // said [PERSON_] |".
    for (void* got = d->first_tokens(d, c, nullptr); got; got = d->next_tokens(d, c, nullptr)) {
      for (uint32_t t = 0; t < c->term_count; t++) u += std::string(get_term_qix_alph(alph, (uint32_t)c->term_ids->items[t])) + " ";
      for (uint32_t a = 0; a < c->annotation_count; a++)
        u += "[" + std::string(get_term_qix_alph(alph, (uint32_t)c->symbols->items[a])) + "] ";
      u += "|";
    }
    out.push_back(u);
  }
  if (d) k->release_document(k, d);
  free_qix_context(c);
  return out;
}

TEST(QqxCollection, ListFileRunsReadQqxLines) {
  capture_errors errors;
  scratch_dir dir;
  std::string a = dir.write("a.txt", "the/SKIP2/PERSON_/said\nHello/World\n");
  // Without a closing newline the only line must still come out as a unit, while the newline that
  // closes a.txt must not add an empty third one.
  std::string b = dir.write("b.txt", "one/two");
  coll_context* c = parse_config_coll_context("std:body:body\n");
  add_doc_type_coll_context(c, "txt", "txt");
  set_reader_coll_context(c, "txt", read_txt_doc, nullptr);
  set_d_string(c->list_path, dir.write("list", a + "\n" + b + "\n").c_str());
  qix_alph* alph = new_qix_alph();
  uint32_t kind = 0;

  doc_collection* k = new_list_file_collection(c, nullptr, nullptr, alph, 1);
  ASSERT_NE(k, nullptr);
  EXPECT_EQ(units_of(k, alph, &kind), (V{"(url) the said [PERSON_] |hello world |", "(url) one two |"}));
  EXPECT_EQ(kind, QQX_DOC_READER_KIND);
  k->release(k, 0);

  // Without the run's option the plain reader tokenizes the same text.
  k = new_list_file_collection(c, nullptr, nullptr, alph, 0);
  std::vector<std::string> plain = units_of(k, alph, &kind);
  EXPECT_EQ(kind, DOC_OBJECT_KIND);
  ASSERT_EQ(plain.size(), 2u);
  // Brackets are put around annotations only, so their absence shows that no skip was recorded,
  // however the plain reader cut the words.
  EXPECT_EQ(plain[0].find("[PERSON_]"), std::string::npos);
  k->release(k, 0);
  release_qix_alph(alph, 0);
  free_coll_context(c, 0);
  EXPECT_TRUE(errors.empty());
}

}  // namespace
