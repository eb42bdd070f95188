// The callback and memory-list collections against the list file collection.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "counting_hooks.h"
#include "search/index/collections/doc_collection.h"
#include "search/index/collections/doc_reader.h"
#include "search/index/builder/qix_builder.h"
#include "search/index/builder/qix_builder_fixture.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "scratch_dir.h"
#include "test_support.h"

using namespace builder_fixture;

namespace {

// "field:text|url|info" per emitted field.
std::vector<std::string> emitted(doc_collection* k) {
  std::vector<std::string> out;
  // A collection that could not be opened gives an empty list, which then fails the comparison
  // instead of crashing the test.
  if (!k) return out;
  doc_object* d = k->new_document(k);
  // The guard ends the loop after 100 fields, so a collection that never reports its end fails the
  // test and does not hang it.
  for (int guard = 0; guard < 100 && k->next_document(k, d); guard++)
    out.push_back(std::to_string(d->field_index(d)) + ":" + d->state->field_text->buf + "|" + d->url(d) + "|" +
                  d->info_text(d));
  k->release_document(k, d);
  return out;
}

// Three lists in step, one entry per document, and next as the position of the callback's reading.
// Nothing here sets next back, so a second pass needs that done by the caller.
struct host_docs {
  std::vector<std::string> urls, names, texts;
  size_t next = 0;
};

// Hands over one document per call and returns 1, or returns 0 without touching the strings once
// the list is used up.
int32_t hand_over(d_string* url, d_string* name, d_string* text, void* data) {
  host_docs* h = (host_docs*)data;
  if (h->next >= h->urls.size()) return 0;
  set_d_string(url, h->urls[h->next].c_str());
  set_d_string(name, h->names[h->next].c_str());
  set_d_string(text, h->texts[h->next].c_str());
  h->next++;
  return 1;
}

TEST(HostCollections, CallbackAndMemoryListEmitWhatTheListFileDoes) {
  capture_errors errors;
  scratch_dir dir;
  host_docs docs;
  const char* files[][2] = {{"a.xml", "<?xml version=\"1.0\"?><d><title>T</title><body>b1 b2</body><tag>x</tag><who>w</who></d>"},
                            {"b.txt", "plain words here"},
                            {"c.doc", "no type, skipped"},
                            {"d.xml", "<?xml version=\"1.0\"?><d><body>only body</body></d>"}};
  std::string lines;
  for (auto& f : files) {
    std::string path = dir.write(f[0], f[1]);
    lines += path + "\n";
    docs.urls.push_back(path);
    // The path serves as url and as name, and the memory list gets the name as its type, so all
    // three collections work from the same strings.
    docs.names.push_back(path);
    docs.texts.push_back(f[1]);
  }
  std::string fields = dir.write("fields", CONFIG);
  qix_builder* b = make_builder({{"-fields", fields}, {"-ext", "xml xml txt txt"}, {"-list", dir.write("list", lines)}});
  ASSERT_NE(b, nullptr);
  doc_collection* k = open_collection_qix_builder(b);
  ASSERT_NE(k, nullptr);
  EXPECT_EQ(k->kind, LIST_FILE_COLLECTION);
  std::vector<std::string> expected = emitted(k);
  k->release(k, 0);
  // Entries are counted per field, not per document: the three documents of a known type give
  // four.
  ASSERT_EQ(expected.size(), 4u);

  // No list file, no port: the memory list of the builder's command.
  set_list_qix_builder(b, "");
  for (size_t i = 0; i < docs.urls.size(); i++) {
    append_d_strings(b->command->urls, docs.urls[i].c_str());
    append_d_strings(b->command->types, docs.names[i].c_str());
    append_d_strings(b->command->contents, docs.texts[i].c_str());
  }
  // The count is set by hand and must equal the number of entries appended to each of the three
  // lists.
  b->command->document_count = (uint32_t)docs.urls.size();
  k = open_collection_qix_builder(b);
  ASSERT_NE(k, nullptr);
  EXPECT_EQ(k->kind, MEMORY_LIST_COLLECTION);
  EXPECT_EQ(emitted(k), expected);
  k->release(k, 0);

  // A callback attached by the host comes first.
  attach_collection_qix_builder(b, (void*)hand_over, &docs);
  k = open_collection_qix_builder(b);
  ASSERT_NE(k, nullptr);
  EXPECT_EQ(k->kind, CALLBACK_COLLECTION);
  EXPECT_EQ(emitted(k), expected);
  k->release(k, 0);

  // Made, read to the end and released, each kind leaves nothing allocated.
  for (int kind = 0; kind < 2; kind++) {
    // The pass above left next at 4, the end of the list, so without this the callback would hand
    // over nothing.
    docs.next = 0;
    // Kind 0 attaches no callback, so the memory list set up above is opened again; kind 1
    // attaches hand_over.
    attach_collection_qix_builder(b, kind ? (void*)hand_over : nullptr, &docs);
    // Begins before the collection is opened, so that whatever the collection allocates is
    // counted.
    counting_hooks_scope hooks;
    doc_collection* c = open_collection_qix_builder(b);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(emitted(c).size(), expected.size());
    c->release(c, 0);
    EXPECT_EQ(counting_hooks::live, 0) << kind;
  }
  free_qix_builder(b, 0);
  // Only the list file names its files: the one of no known type is said to be skipped.
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], std::make_pair(1u, dir.file("c.doc") + ": no document type is set for its extension (-ext), skipped"));
}

}  // namespace
