/*
 * Checks the exact text made for commands and the layout of the settings file. Command cases build
 * a record from a table row, serialize it over a string that already has content, and compare the
 * whole result. The settings case saves a configured builder, reads the parts back in writing
 * order, and then tries paths that cannot be opened or cannot take data. Some functions are called
 * through numbered slots and others by name.
 */
#include "search/serve/live/builder_command.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "search/index/fields/coll_context.h"
#include "search/index/builder/qix_builder.h"
#include "search/index/builder/qix_builder_fixture.h"
#include "search/serve/live/live_fixture.h"
#include "entry_fixture.h"
#include "tokenizers/sentence/sentence_tkzo.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "base/stream/stream.h"
#include "tokenizers/tokenizer_o/tokenizer_ops.h"
#include "tokenizers/loader/tokenizer_o_2.h"
#include "scratch_dir.h"
#include "test_support.h"

namespace {

struct doc {
  const char* url;
  const char* type;
  const char* text;
};

// A command of type with prefix and documents, its text written through slot 2771.
std::string command_text(uint32_t type, const char* prefix, const std::vector<doc>& docs, const char* query = "",
                         const char* before = nullptr) {
  // The signature given with each slot number has to match the function behind it.
  auto make = slot_fn<builder_command_qix* (*)()>(2622);
  auto set_prefix = slot_fn<void (*)(builder_command_qix*, const char*)>(2715);
  auto write = slot_fn<void (*)(d_string*, builder_command_qix*, void*, void*)>(2771);
  auto release = slot_fn<void (*)(builder_command_qix*)>(2713);
  builder_command_qix* k = make();
  k->type = type;
  set_prefix(k, prefix);
  set_d_string(k->query, query);
  for (const doc& d : docs) {
    // The count is still the old one here, so it is the new document's index in all three lists;
    // it goes up once they are filled.
    set_d_strings(k->urls, k->document_count, d.url);
    set_d_strings(k->types, k->document_count, d.type);
    set_d_strings(k->texts, k->document_count, d.text);
    k->document_count++;
  }
  d_string_holder out;
  // Earlier content lets a test tell an emptied output from one left alone.
  if (before) set_d_string(out.s, before);
  write(out.s, k, nullptr, nullptr);
  std::string text(out.s->buf, out.s->len);
  release(k);
  return text;
}

TEST(BuilderCommand, CommandTexts) {
  capture_errors errors;
  // Each row holds a command and its whole expected text. "ab\ncd" counts as 5 bytes with its
  // inner new line, and an empty text still gets a blank line after DOC_LEN=0. An empty want
  // stands for a refused command or type NONE.
  struct row {
    uint32_t type;
    const char* prefix;
    std::vector<doc> docs;
    const char* query;
    std::string want;
  } rows[] = {
      {BUILDER_ADD_DOCS, "ix/p", {}, "", "COMMAND=ADD_DOCS\nINDEX_PREFIX=ix/p\nNB_DOCS=0\nEND_COMMAND\n"},
      {BUILDER_ADD_DOCS, "p", {{"u1", "a.xml", "ab\ncd"}}, "",
       "COMMAND=ADD_DOCS\nINDEX_PREFIX=p\nNB_DOCS=1\nDOC_URL=u1\nDOC_TYPE=a.xml\nDOC_LEN=5\nab\ncd\nEND_COMMAND\n"},
      {BUILDER_UPDATE_DOCS, "p", {{"u1", "t", ""}}, "",
       "COMMAND=UPDATE_DOCS\nINDEX_PREFIX=p\nNB_DOCS=1\nDOC_URL=u1\nDOC_TYPE=t\nDOC_LEN=0\n\nEND_COMMAND\n"},
      {BUILDER_DEL_DOCS, "p", {{"u1", "t", "text"}, {"u2", "t", "text"}}, "",
       "COMMAND=DEL_DOCS\nINDEX_PREFIX=p\nNB_DOCS=2\nDOC_URL=u1\nDOC_URL=u2\nEND_COMMAND\n"},
      {BUILDER_DEL_DOCS_BY_QUERY, "p", {}, "FSEARCH QUERY=\"a\" ENDRQ",
       "COMMAND=DEL_DOCS_BY_QUERY\nINDEX_PREFIX=p\nFSEARCH QUERY=\"a\" ENDRQ\nEND_COMMAND\n"},
      {BUILDER_UNION, "p", {}, "", "COMMAND=UNION\nINDEX_PREFIX=p\nEND_COMMAND\n"},
      {BUILDER_DEL_INDEX, "p", {}, "", "COMMAND=DEL_INDEX\nINDEX_PREFIX=p\nEND_COMMAND\n"},
      {BUILDER_STOP, "p", {}, "", "COMMAND=STOP\nEND_COMMAND\n"},
      {BUILDER_COMMAND_NONE, "p", {}, "", ""},
      // Fields written as whole lines must not hold a line end: such a
      // command is not written at all.
      {BUILDER_DEL_DOCS, "p", {{"u\nEND_COMMAND\nCOMMAND=DEL_INDEX", "t", ""}}, "", ""},
      {BUILDER_ADD_DOCS, "p", {{"u", "t\r", "x"}}, "", ""},
      {BUILDER_UNION, "p\nq", {}, "", ""},
      {BUILDER_DEL_DOCS_BY_QUERY, "p", {}, "a\nb", ""},
  };
  // Starting from "old" gives the empty rows their meaning: they pass only if the writer cleared
  // the string.
  for (const row& r : rows)
    EXPECT_EQ(command_text(r.type, r.prefix, r.docs, r.query, "old"), r.want) << r.type << " " << r.prefix;
  // An unknown type leaves the output as it was.
  EXPECT_EQ(command_text(9, "p", {}, "", "old"), "old");
  EXPECT_TRUE(errors.empty());
}

TEST(BuilderCommand, ClearEmptiesEverything) {
  builder_command_qix* k = new_builder_command_qix();
  ASSERT_NE(k, nullptr);
  // Type, count, both strings and the URL list get a value, so that a clear which skips one of
  // them fails below.
  k->type = BUILDER_ADD_DOCS;
  set_prefix_builder_command_qix(k, "p");
  set_d_strings(k->urls, 0, "u");
  k->document_count = 1;
  set_d_string(k->query, "q");
  slot_fn<void (*)(builder_command_qix*)>(2712)(k);
  EXPECT_EQ(k->type, 0u);
  EXPECT_EQ(k->document_count, 0u);
  EXPECT_EQ(k->prefix->len, 0u);
  EXPECT_EQ(k->query->len, 0u);
  EXPECT_EQ(k->urls->count, 0u);
  d_string_holder out;
  set_d_string(out.s, "x");
  write_builder_command_qix(out.s, k, nullptr, nullptr);
  EXPECT_EQ(out.s->len, 0u);
  free_builder_command_qix(k);
}

// The odd start value keeps a failed read from passing as one of the small numbers expected below.
uint32_t word(FILE* f) {
  uint32_t v = 0xdeadbeef;
  EXPECT_TRUE(read_uint32_checked_stream(f, &v));
  return v;
}

TEST(BuilderSettings, FileReadsBackInItsOrder) {
  capture_errors errors;
  scratch_dir dir;
  // Two integer fields are added to the fixture's configuration, which is why int_count and the
  // later integer-field word are both 2.
  std::string fields = dir.write("fields", std::string(builder_fixture::CONFIG) + "int:n\nint:m\n");
  qix_builder* b = live_fixture::settings(dir, {{"-fields", fields}, {"-ctx", "2"}, {"-ccd", "1"}, {"-x_coord_field", "x"}});
  ASSERT_NE(b, nullptr);
  ASSERT_NE(b->tokenizer, nullptr);
  // Noted before saving because the file has no mark for a sentence tokenizer; the reading below
  // needs it to keep its place.
  const bool sentences = b->sentence_tokenizer != nullptr;
  auto save_for_prefix = slot_fn<void (*)(qix_builder*, const char*, void*)>(2647);
  save_for_prefix(b, dir.file("ix").c_str(), nullptr);

  FILE* f = fopen(dir.file("ix.binconf").c_str(), "rb");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(word(f), 1u);
  coll_context* c = read_coll_context(f);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->std_count, 2u);
  EXPECT_STREQ(get_d_strings(nullptr, c->std_names, 1), "body");
  EXPECT_EQ(c->int_count, 2u);
  EXPECT_STREQ(get_d_strings(nullptr, c->int_names, 0), "n");
  free_coll_context(c, 0);
  tokenizer_o* t = read_tokenizer_o(f);
  ASSERT_NE(t, nullptr);
  free_tokenizer_o(t, 0);
  if (sentences) {
    sentence_tkzo* st = read_sentence_tkzo(f);
    ASSERT_NE(st, nullptr);
    free_sentence_tkzo(st, 0);
  }
  EXPECT_EQ(word(f), 2u);  // context level
  EXPECT_EQ(word(f), 1u);  // concordance
  EXPECT_EQ(word(f), 1u);  // coordinates
  EXPECT_EQ(word(f), 2u);  // integer fields
  EXPECT_EQ(word(f), 0u);  // payloads
  // The payload word must be the last thing in the file.
  EXPECT_EQ(fgetc(f), EOF);
  fclose(f);

  // The same bytes through the path writer; an unwritable path writes nothing.
  EXPECT_EQ(slot_fn<int32_t (*)(qix_builder*, const char*)>(2646)(b, dir.file("copy").c_str()), 1);
  // Saving by path and by prefix has to give the same bytes for one builder.
  EXPECT_EQ(file_text(dir.file("copy")), file_text(dir.file("ix.binconf")));
  EXPECT_TRUE(errors.empty());
  // Files that cannot be created or cannot take the bytes: failures, each reported once.
  const std::string nowhere = dir.file("missing/dir/x.binconf");
  // The first path fails at the open, since its directory does not exist. /dev/full opens but
  // refuses the data, so that case reaches the check made after writing and closing.
  const struct {
    std::string path, text;
  } refused[] = {
      {nowhere, nowhere + ": cannot open file for writing"},
      {"/dev/full", "/dev/full: cannot write file"},
  };
  for (const auto& c : refused) {
    errors.clear();
    EXPECT_EQ(save_builder_settings_qix(b, c.path.c_str()), 0) << c.path;
    ASSERT_EQ(errors.size(), 1u) << c.path;
    EXPECT_EQ(errors[0], std::make_pair(0u, c.text));
  }
  // The failed save must not have created the missing directory.
  EXPECT_EQ(access(dir.file("missing").c_str(), F_OK), -1);
  errors.clear();
  // The prefix form hands on the failure of the path form and adds no second report.
  EXPECT_EQ(save_builder_settings_for_prefix_qix(b, dir.file("missing/ix").c_str(), nullptr), 0);
  EXPECT_EQ(errors.size(), 1u);
  free_qix_builder(b, 0);
}

}  // namespace
