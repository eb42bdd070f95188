/*
 * Tests the virtual document set from three sides. The first test indexes the same two documents
 * through the XML reader and through a set filled by hand, then requires equal builder contents
 * and postings. The second drives the token operations, ordering, field copy and collection
 * reading directly, without a builder. The third checks how the builder treats a set that has no
 * URL. Each test captures reported errors, and those that run a build also capture standard
 * output.
 */
#include "search/index/records/qix_vdoc.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "search/index/fields/coll_context.h"
#include "search/index/collections/doc_collection.h"
#include "search/index/records/qix_context.h"
#include "search/index/core/qix.h"
#include "search/index/alphabet/qix_alph.h"
#include "search/index/builder/qix_builder.h"
#include "search/index/builder/qix_builder_fixture.h"
#include "entry_fixture.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "scratch_dir.h"
#include "test_support.h"

using namespace builder_fixture;

namespace {

// Splits at any run of white space, so no empty words come out.
std::vector<std::string> words(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> out;
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

// The text between <name> and </name> in an XML document.
std::string element(const std::string& doc, const std::string& name) {
  // Skips the name plus its two angle brackets: 3 + 2 = 5 characters for "who". The element must
  // be present, as a failed find isn't handled.
  size_t a = doc.find("<" + name + ">") + name.size() + 2;
  return doc.substr(a, doc.find("</" + name + ">") - a);
}

// What a builder recorded, in texts: per unit its field and document, per
// document its URL, info text and boolean terms, the alphabet in id order.
std::string recorded(qix_builder* b) {
  std::string out;
  for (uint32_t u = 0; u < b->unit_count; u++)
    out += "unit " + std::to_string(get_int_array(b->unit_field, u)) + " of " +
           std::to_string(get_int_array(b->unit_doc, u)) + "\n";
  int_array* bools = new_int_array(8);
  for (uint32_t d = 0; d < b->document_count; d++) {
    out += std::string("doc ") + get_doc_url_qix_builder(b, d) + " | " + get_doc_info_text_qix_builder(b, d) + "|";
    // The array is shared by all documents, so the returned count, not the array, says how many
    // entries belong to this one.
    uint32_t n = get_doc_bool_terms_qix_builder(b, d, bools);
    for (uint32_t i = 0; i < n; i++) out += std::string(" ") + get_term_qix_alph(b->alph, (uint32_t)bools->items[i]);
    out += "\n";
  }
  free_array(bools);
  // Listing the terms by id makes the comparison strict: both builders must have met the terms in
  // the same order, not just hold the same ones.
  for (uint32_t t = 0; t < b->term_bound; t++) out += std::string(get_term_qix_alph(b->alph, t)) + " ";
  return out;
}

TEST(QixVdoc, SetThroughSlotsRecordsWhatTheXmlReaderDoes) {
  capture_errors errors;
  scratch_dir dir;
  std::string fields = dir.write("fields", CONFIG);
  std::string list = write_corpus(dir, "list", 1, 2);
  // Both builders get the same options except for the prefix, which keeps their output files
  // apart.
  auto build = [&](const char* name) {
    return make_builder({{"-fields", fields}, {"-ext", "xml xml"}, {"-list", list}, {"-prefix", dir.file(name)}});
  };
  testing::internal::CaptureStdout();
  qix_builder* xml = build("xml");
  start_build_qix_builder(xml);
  add_collection(xml);
  rm_qix(end_build_qix_builder(xml, 1, nullptr, nullptr), 0);

  // The functions are fetched by slot number with the type written out by hand, so each type must
  // agree with the real signature; a wrong one would not be caught at compile time.
  auto new_set = slot_fn<qix_vdoc_set* (*)(coll_context*)>(2731);
  auto set_url = slot_fn<void (*)(qix_vdoc_set*, const char*)>(2765);
  auto next = slot_fn<int32_t (*)(qix_vdoc_set*, const char*, const char*)>(2758);
  auto info_line = slot_fn<int32_t (*)(qix_vdoc_set*, const char*, const char*)>(2757);
  auto set_info = slot_fn<void (*)(qix_vdoc_set*, const char*)>(2761);
  auto clear = slot_fn<void (*)(qix_vdoc_set*)>(2746);
  auto add_set = slot_fn<void (*)(qix_builder*, qix_vdoc_set*, void*)>(2667);
  auto free_set = slot_fn<void (*)(qix_vdoc_set*, int32_t)>(2763);
  qix_builder* vdoc = build("vdoc");
  start_build_qix_builder(vdoc);
  qix_vdoc_set* set = new_set(get_fields_qix_builder(vdoc));
  ASSERT_NE(set, nullptr);
  for (uint32_t n = 1; n <= 2; n++) {
    std::string doc = document(n);
    // One set serves both documents. Without the clear, the second would still carry the tokens
    // and boolean terms of the first.
    clear(set);
    // Has to be the path under which the XML reader finds the document, because recorded compares
    // the URLs as well.
    set_url(set, dir.file("doc" + std::to_string(n) + ".xml").c_str());
    // The XML reader keeps the std field texts in the info text too.
    set_info(set, ("who=" + element(doc, "who") + "\n.title=" + element(doc, "title") + "\t\n.body=" +
                   element(doc, "body") + "\t\n")
                      .c_str());
    for (const std::string& w : words(element(doc, "title"))) next(set, "title", w.c_str());
    for (const std::string& w : words(element(doc, "body"))) next(set, "body", w.c_str());
    info_line(set, "tag", element(doc, "tag").c_str());
    add_set(vdoc, set, nullptr);
  }
  rm_qix(end_build_qix_builder(vdoc, 1, nullptr, nullptr), 0);
  testing::internal::GetCapturedStdout();
  // Two documents with tokens in title and body each give 2 x 2 = 4 units.
  EXPECT_EQ(vdoc->unit_count, 4u);
  EXPECT_EQ(recorded(vdoc), recorded(xml));
  merged a = merge_all(xml), b = merge_all(vdoc);
  EXPECT_EQ(a.postings, b.postings);
  // Guards against the comparison above passing with two empty results.
  EXPECT_FALSE(a.postings.empty());
  free_set(set, 0);
  free_qix_builder(vdoc, 0);
  free_qix_builder(xml, 0);
  EXPECT_TRUE(errors.empty());
}

// Position and sentence of each token of a buffer.
std::vector<std::vector<uint32_t>> tokens_of(qix_vdoc_field* f) {
  std::vector<std::vector<uint32_t>> out;
  for (uint32_t k = 0; k < f->token_count; k++) {
    qix_vdoc_token* t = token_qix_vdoc_field(f, k);
    // The order is position, sentence, kind, which differs from the record's own order of
    // position, kind, sentence.
    out.push_back({t->position, t->sentence, t->kind});
  }
  return out;
}

TEST(QixVdoc, TokenOperationsAndOrder) {
  capture_errors errors;
  coll_context* c = parse_config_coll_context(CONFIG);
  qix_vdoc_set* s = new_qix_vdoc_set(c);
  // Traced: a is (0, 0), b moves to (1, 0), B shares that place, and c opens sentence 1 at
  // position 0. The whole value takes the given (7, 3), and d continues from there with sentence
  // 4.
  add_token_next_qix_vdoc_set(s, "body", "a");
  add_token_next_qix_vdoc_set(s, "body", "b");
  add_token_same_qix_vdoc_set(s, "body", "B");
  add_token_next_sentence_qix_vdoc_set(s, "body", "c");
  add_field_text_qix_vdoc_set(s, "body", "x y", 7, 3, 0, 1);
  add_token_next_sentence_qix_vdoc_set(s, "body", "d");
  EXPECT_EQ(tokens_of(s->fields[1]), (std::vector<std::vector<uint32_t>>{
                                         {0, 0, 1}, {1, 0, 1}, {1, 0, 1}, {0, 1, 1}, {7, 3, 0}, {0, 4, 1}}));
  // rfind with start 0 can only match at the beginning, so this tests the prefix. What follows it
  // is left open.
  EXPECT_EQ(std::string(token_text_qix_vdoc_field(s->fields[1], 4)).rfind("stbt-body-", 0), 0u);
  EXPECT_EQ(s->bool_count, 1u);
  // Only body, field 1, has been filled; title, field 0, is still empty.
  EXPECT_EQ(first_nonempty_field_qix(s), 1u);

  // An unknown field adds nothing.
  EXPECT_EQ(add_token_next_qix_vdoc_set(s, "nope", "z"), 0);
  // Stops the test here if nothing was captured, since the next line reads the first entry.
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], (std::pair<uint32_t, std::string>{0, "invalid field name"}));

  // Equal positions: a word on the left first; a non-word goes after a word; two non-words stay.
  qix_vdoc_token word = {4, 1, 0, 0}, other = {4, 0, 0, 0}, earlier = {3, 0, 0, 0};
  EXPECT_LT(compare_qix_vdoc_tokens(&word, &other), 0);
  EXPECT_GT(compare_qix_vdoc_tokens(&other, &word), 0);
  EXPECT_EQ(compare_qix_vdoc_tokens(&other, &other), 0);
  EXPECT_GT(compare_qix_vdoc_tokens(&word, &earlier), 0);
  qix_vdoc_field* f = new_qix_vdoc_field();
  // After sorting, w0 leads with position 2. At position 4 both words go ahead of both non-words,
  // and each pair keeps the order in which it was added.
  add_text_qix_vdoc_field(f, 4, 0, 0, "n1");
  add_text_qix_vdoc_field(f, 4, 1, 0, "w1");
  add_text_qix_vdoc_field(f, 4, 0, 0, "n2");
  add_text_qix_vdoc_field(f, 2, 1, 0, "w0");
  add_text_qix_vdoc_field(f, 4, 1, 0, "w2");
  sort_qix_vdoc_field(f);
  std::string order;
  for (uint32_t k = 0; k < f->token_count; k++) order += std::string(token_text_qix_vdoc_field(f, k)) + " ";
  EXPECT_EQ(order, "w0 w1 w2 n1 n2 ");
  EXPECT_EQ(copy_field_qix_vdoc_set(s, 0, f), 1);
  EXPECT_EQ(s->fields[0]->token_count, 5u);
  // The source can go at once, because field 0 of the set has its own copy.
  free_qix_vdoc_field(f);

  // Contexts at level 1 follow the sentences: 0, 0, 1 gives two and one terms.
  qix_vdoc_set* t = new_qix_vdoc_set(c);
  qix_alph* alph = new_qix_alph();
  // The alphabet starts empty and the terms are still expected below, so reading has to enter new
  // words into it. With no alphabet at all, every token would be skipped.
  t->alph = alph;
  add_token_next_qix_vdoc_set(t, "title", "p");
  add_token_next_qix_vdoc_set(t, "title", "q");
  add_token_next_sentence_qix_vdoc_set(t, "title", "r");
  doc_collection* k = new_qix_vdoc_collection_with_data(t);
  EXPECT_EQ(k->kind, QIX_VDOC_COLLECTION);
  doc_object* d = k->new_document(k);
  qix_context* ctx = new_qix_context();
  ctx->level = 1;
  std::vector<uint32_t> sizes;
  for (void* g = d->first_tokens(d, ctx, nullptr); g; g = d->next_tokens(d, ctx, nullptr)) sizes.push_back(ctx->term_count);
  EXPECT_EQ(sizes, (std::vector<uint32_t>{2, 1}));
  // The text covers the whole field even though the cursor is at its end, as raw_of doesn't use
  // the cursor.
  EXPECT_EQ(std::string(d->plain_text(d)), "p q r ");
  free_qix_context(ctx);
  // The document goes before the collection that made it. Releasing the collection only takes the
  // count from 1 to 0, so t is still usable below.
  k->release_document(k, d);
  k->release(k, 0);

  clear_qix_vdoc_set(t);
  EXPECT_EQ(t->date, 0u);
  EXPECT_EQ(t->to_date, 100000000u);
  free_qix_vdoc_set(t, 0);
  // Released separately, because freeing the set leaves its alphabet alone.
  release_qix_alph(alph, 0);
  free_qix_vdoc_set(s, 0);
  free_coll_context(c, 0);
}

}  // namespace

namespace {

TEST(QixVdoc, SetWithoutUrlContinuesThePreviousDocument) {
  capture_errors errors;
  scratch_dir dir;
  qix_builder* b = new_plain_qix_builder(100000);
  set_fields_qix_builder(b, parse_config_coll_context(CONFIG));
  set_prefix_qix_builder(b, dir.file("v").c_str());
  b->alph = new_qix_alph();
  qix_vdoc_set* s = new_qix_vdoc_set(get_fields_qix_builder(b));
  testing::internal::CaptureStdout();
  start_build_qix_builder(b);
  set_url_qix_vdoc_set(s, "first");
  add_token_next_qix_vdoc_set(s, "body", "a");
  add_vdoc_set_qix_builder(b, s, nullptr);
  // Also wipes the URL "first", so the next add hands the builder a document with an empty one.
  clear_qix_vdoc_set(s);
  add_token_next_qix_vdoc_set(s, "title", "b");
  add_token_next_qix_vdoc_set(s, "body", "c");
  add_vdoc_set_qix_builder(b, s, nullptr);
  end_build_qix_builder(b, 0, nullptr, nullptr);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(b->document_count, 1u);
  // One unit for body of the first add, then title and body of the second. All three belong to
  // document 0, since the set without a URL opened no new document.
  EXPECT_EQ(b->unit_count, 3u);
  for (uint32_t u = 0; u < 3; u++) EXPECT_EQ(get_int_array(b->unit_doc, u), 0);
  // Units 1 and 2 come from the second add in field order: title is 0, body is 1.
  EXPECT_EQ(get_int_array(b->unit_field, 1), 0);
  EXPECT_EQ(get_int_array(b->unit_field, 2), 1);
  free_qix_vdoc_set(s, 0);
  free_qix_builder(b, 0);
  EXPECT_TRUE(errors.empty());
}

}  // namespace
