/*
 * Tests the plugin protocol with the test program itself as the child. An environment variable
 * turns a newly started copy into a plugin that upper-cases text, and the tests talk to it
 * directly, through a field configuration or through a list file collection. The variable is set
 * only around each start, so that the child inherits it and the test process does not keep it.
 */
#include "search/index/collections/preprocessor_plugin.h"

#include <ctype.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>
#include <sys/stat.h>

#include <string>

#include "search/index/fields/coll_context.h"
#include "search/index/collections/doc_collection.h"
#include "search/index/collections/doc_reader.h"
#include "entry_fixture.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "scratch_dir.h"
#include "test_support.h"

namespace {

// The test program doubles as the plugin: started with this variable set, it
// runs the plugin loop (reached through the entry table) and ends.
constexpr const char* PLUGIN_MODE = "RVQB_TEST_PLUGIN_MODE";

// Upper-cases texts of the key "up"; "skip" (and any other key) gives 0.
int32_t upper_case(const char* key, const char* text, d_string* out, void*) {
  if (strcmp(key, "up") != 0 || strcmp(text, "skip") == 0) return 0;
  set_d_string(out, text);
  for (uint64_t i = 0; i < out->len; i++) out->buf[i] = (char)toupper((unsigned char)out->buf[i]);
  return 2;
}

// Its initializer runs before main, so a copy started as a plugin serves requests and exits
// without running any test. In the normal test process it is simply false.
const bool plugin_mode = [] {
  if (!getenv(PLUGIN_MODE)) return false;
  auto run = slot_fn<int32_t (*)(preprocessor_convert_fn, void*)>(2716);
  run(upper_case, nullptr);
  // Ends the child at once, so that it never goes on to the test runner.
  _exit(0);
}();

std::string self_path() {
  char buf[PATH_MAX];
  // readlink adds no terminator, hence the explicit length below.
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  return n > 0 ? std::string(buf, (size_t)n) : "";
}

// Starts the test program as a plugin through the command line.
preprocessor_plugin* start_plugin(const std::string& command) {
  setenv(PLUGIN_MODE, "1", 1);
  preprocessor_plugin* p = start_preprocessor_plugin(command.c_str());
  unsetenv(PLUGIN_MODE);
  return p;
}

// Runs one plugin through a whole life: ready word, conversions, skips, an unknown command and the
// stop request.
TEST(PreprocessorPlugin, ConvertsSkipsIgnoresUnknownCommandsAndStops) {
  ASSERT_FALSE(plugin_mode);
  capture_errors errors;
  preprocessor_plugin* p = start_plugin(self_path());
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->handshake, 1u);
  d_string_holder out;
  EXPECT_EQ(convert_with_preprocessor_plugin(p, "up", "Hello plugin", out.s), 2u);
  EXPECT_EQ(out.text(), "HELLO PLUGIN");
  EXPECT_EQ(convert_with_preprocessor_plugin(p, "up", "skip", out.s), 0u);
  EXPECT_EQ(out.text(), "");
  EXPECT_EQ(convert_with_preprocessor_plugin(p, "other", "x", out.s), 0u);
  // Command 7 is ignored: the next request is answered as usual.
  const uint8_t seven[4] = {7, 0, 0, 0};
  ASSERT_EQ(fwrite(seven, 1, 4, p->to), 4u);
  // Larger than the 65536-byte piece in which strings are read, so both directions need several
  // pieces.
  std::string big(300000, 'a');
  EXPECT_EQ(convert_with_preprocessor_plugin(p, "up", big.c_str(), out.s), 2u);
  EXPECT_EQ(out.text(), std::string(300000, 'A'));
  // An empty text is still a conversion: the result is 2 and a string of length 0 follows it,
  // unlike a skip, where no string follows.
  EXPECT_EQ(convert_with_preprocessor_plugin(p, "up", "", out.s), 2u) << "an empty text";
  EXPECT_EQ(out.text(), "");
  EXPECT_TRUE(errors.empty());
  // Kept aside because closing frees the record.
  int32_t pid = p->pid;
  close_preprocessor_plugin(p);
  // Signal 0 only asks whether the process exists. A child that had ended but was not reaped would
  // still be found.
  EXPECT_EQ(kill(pid, 0), -1) << "the plugin ended on the stop request and was reaped";
}

TEST(PreprocessorPlugin, QuotedPathWithBlanksStarts) {
  scratch_dir dir;
  std::string spaced = dir.file("plugin dir");
  ASSERT_EQ(mkdir(spaced.c_str(), 0700), 0);
  // Both the directory and the link have a blank in their names, so the start succeeds only if the
  // quotes keep the path together as one argument.
  std::string link = spaced + "/the plugin";
  ASSERT_EQ(symlink(self_path().c_str(), link.c_str()), 0);
  preprocessor_plugin* p = start_plugin("\"" + link + "\" --unused");
  ASSERT_NE(p, nullptr);
  d_string_holder out;
  EXPECT_EQ(convert_with_preprocessor_plugin(p, "up", "ok", out.s), 2u);
  EXPECT_EQ(out.text(), "OK");
  close_preprocessor_plugin(p);
  unlink(link.c_str());
  rmdir(spaced.c_str());
}

TEST(PreprocessorPlugin, KilledPluginSkipsDocumentsWithOneWarning) {
  capture_errors errors;
  preprocessor_plugin* p = start_plugin(self_path());
  ASSERT_NE(p, nullptr);
  d_string_holder out;
  EXPECT_EQ(convert_with_preprocessor_plugin(p, "up", "a", out.s), 2u);
  kill(p->pid, SIGKILL);
  // 1 MiB is more than a Linux pipe holds by default, so the request cannot vanish into the pipe's
  // buffer and appear to have been sent.
  std::string big(1 << 20, 'b');
  // Only the first of these calls meets the broken pipe; the other two return at the ended flag,
  // which is why a single warning is expected.
  for (int i = 0; i < 3; i++) EXPECT_EQ(convert_with_preprocessor_plugin(p, "up", big.c_str(), out.s), 0u);
  EXPECT_EQ(out.text(), "");
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].first, 1u);
  EXPECT_EQ(errors[0].second, "Document preprocessor plugin \"" + self_path() + "\" ended.");
  close_preprocessor_plugin(p);
}

TEST(PreprocessorPlugin, BoundToKeysOfAFieldConfiguration) {
  coll_context* c = new_coll_context();
  add_doc_type_coll_context(c, "doc", "xml");
  d_strings* keys = new_d_strings(2);
  append_d_strings(keys, "doc");
  append_d_strings(keys, "odt");
  // The plugin is started while it is being added, so the variable has to be set around this call.
  setenv(PLUGIN_MODE, "1", 1);
  add_preprocessor_plugin_coll_context(c, keys, self_path().c_str());
  unsetenv(PLUGIN_MODE);
  ASSERT_EQ(c->plugin_count, 1u);
  // The key "doc" already had a type, so only "odt" adds one. Both entries then refer to the same
  // plugin, and "x.odt" is found at index 1.
  EXPECT_EQ(c->type_count, 2u);
  EXPECT_EQ(c->plugin_key_count, 1);
  EXPECT_EQ(get_ptr_array(c->key_plugins, 0), get_ptr_array(c->plugins, 0));
  EXPECT_EQ(get_ptr_array(c->key_plugins, 1), get_ptr_array(c->plugins, 0));
  uint32_t index;
  d_string_holder format;
  EXPECT_EQ(find_doc_type_coll_context(&index, format.s, "x.odt", c), 1);
  EXPECT_EQ(index, 1u);
  EXPECT_EQ(format.text(), "");
  free_d_strings(keys, 0);
  free_coll_context(c, 0);  // stops the plugin
}

TEST(PreprocessorPlugin, ListFileDocumentsConvertedOrSkipped) {
  scratch_dir dir;
  coll_context* c = parse_config_coll_context("std:body:body\n");
  add_doc_type_coll_context(c, "up", "txt");
  // The key "up" maps to the type txt, so the converted text goes on to this reader.
  set_reader_coll_context(c, "txt", read_txt_doc, nullptr);
  d_strings* keys = new_d_strings(1);
  append_d_strings(keys, "up");
  setenv(PLUGIN_MODE, "1", 1);
  add_preprocessor_plugin_coll_context(c, keys, self_path().c_str());
  unsetenv(PLUGIN_MODE);
  // The context is used below without the key list, so the list can go as soon as the plugin is
  // added.
  free_d_strings(keys, 0);
  std::string a = dir.write("a.up", "hello");
  std::string b = dir.write("b.up", "skip");
  std::string d2 = dir.write("c.up", "again");
  set_d_string(c->list_path, dir.write("list", a + "\n" + b + "\n" + d2 + "\n").c_str());
  doc_collection* k = new_list_file_collection(c, nullptr, nullptr, nullptr, 0);
  doc_object* d = k->new_document(k);
  std::string got;
  for (int i = 0; i < 10 && k->next_document(k, d); i++) got += d->state->field_text->buf;
  // The document "skip" gets result 0 and leaves no trace, and the ones before and after it are
  // still emitted.
  EXPECT_EQ(got, "HELLO AGAIN ");
  k->release_document(k, d);
  // The collection was made over the context, so it is released first.
  k->release(k, 0);
  free_coll_context(c, 0);
}

TEST(PreprocessorPlugin, ProgramThatCannotStartGivesNone) {
  capture_errors errors;
  EXPECT_EQ(start_preprocessor_plugin("/nonexistent/plugin"), nullptr);
  // This program starts but exits without writing, so the wait for the ready word meets the end of
  // the pipe.
  EXPECT_EQ(start_preprocessor_plugin("/bin/true"), nullptr) << "ends before its ready word";
  EXPECT_EQ(start_preprocessor_plugin(""), nullptr);
}

}  // namespace
