// Topic documents written out as per-topic directories through the entry
// table, as a host calls the three exports; hostile topic identifiers never
// reach outside the base directory.
#include "categorize/taxonomy_dir/qdir_export.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "entry_fixture.h"
#include "scratch_dir.h"
#include "test_support.h"

namespace {

using subcats_fn = void (*)(const char*, const char*);
using export_fn = void (*)(const char*, const char*);

// Runs the three topic exports through their numbered entry slots, 804 for subcategories, 828 for
// rules and 829 for test benches, and compares the files they leave with exact text. Each test
// builds its documents and output in its own scratch directory and collects reported errors, whose
// number and order are part of what is checked. The first three tests take one export each; the
// last sends the same rejected identifiers through all of them and then looks for files in the
// places those identifiers would have reached.
bool is_dir(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}
// lstat does not follow links, so even a dangling link counts as present, which suits the checks
// that nothing was made.
bool exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

// Runs the body with the working directory set to dir, restored after.
template <class F>
void in_directory(const std::string& dir, F body) {
  char old[4096];
  ASSERT_NE(getcwd(old, sizeof old), nullptr);
  ASSERT_EQ(chdir(dir.c_str()), 0);
  // A fatal assertion inside the body returns only from the body, so the old directory is still
  // restored below.
  body();
  ASSERT_EQ(chdir(old), 0);
}

TEST(QdirExport, TopicTreeWritesSubcategoryFiles) {
  capture_errors errors;
  scratch_dir dir;
  std::string base = dir.file("base");
  ASSERT_EQ(mkdir(base.c_str(), 0700), 0);
  // Mixes CR LF with LF endings, indented children, numbered tag names, a resource without a slash
  // and a child with no resource at all.
  std::string rdf = dir.write("tree.rdf",
                              "<RDF>\r\n"
                              "<Topic r:id=\"Top/Arts\">\r\n"
                              "  <narrow r:resource=\"Top/Arts/Movies\"/>\r\n"
                              "  <symbolic r:resource=\"Top/Arts/Animation\"/>\n"
                              "</Topic>\n"
                              "<Topic r:id=\"Top/Arts/Movies\">\n"
                              "  <narrow1 r:resource=\"Top/Arts/Movies/Genres\"/>\n"
                              "  <symbolic2 r:resource=\"Top/Arts/Movies/Film\"/>\n"
                              "  <narrow r:resource=\"Loose\"/>\n"
                              "  <narrow/>\n"
                              "</Topic>\n"
                              "<Topic r:id=\"Top/Empty\">\n</Topic>\n");
  slot_fn<subcats_fn>(804)(base.c_str(), rdf.c_str());
  EXPECT_TRUE(errors.empty());
  // No topic in the document is called Top; the directory exists only as a step on the way to
  // Top/Arts.
  EXPECT_TRUE(is_dir(base + "/Top"));
  EXPECT_EQ(file_text(base + "/Top/Arts/subcats.txt"),
            "TOPIC:Top/Arts\nMovies:Top/Arts/Movies\nAnimation@:Top/Arts/Animation\n");
  // Four children give three lines, since the narrow tag without a resource is passed over.
  EXPECT_EQ(file_text(base + "/Top/Arts/Movies/subcats.txt"),
            "TOPIC:Top/Arts/Movies\nGenres:Top/Arts/Movies/Genres\nFilm@:Top/Arts/Movies/Film\nLoose:Loose\n");
  // A topic without children still gets its file, holding the TOPIC line alone.
  EXPECT_EQ(file_text(base + "/Top/Empty/subcats.txt"), "TOPIC:Top/Empty\n");

  // A directory that cannot be made ends the import with the topic's directory named.
  errors.clear();
  // With a plain file as base, not even the first component x can be made.
  std::string blocked = dir.write("blocked", "a file, not a directory");
  std::string rdf2 = dir.write("tree2.rdf", "<Topic r:id=\"x/y\">\n</Topic>\n<Topic r:id=\"z\">\n</Topic>\n");
  slot_fn<subcats_fn>(804)(blocked.c_str(), rdf2.c_str());
  // One error for two topics shows that the run stopped at x/y and never came to z. The message
  // names the whole topic directory, not the component that failed.
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], std::make_pair(0u, blocked + "/x/y: can't create directory"));

  errors.clear();
  std::string missing = dir.file("missing.rdf");
  slot_fn<subcats_fn>(804)(base.c_str(), missing.c_str());
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], std::make_pair(0u, "Unable to open " + missing + "."));
}

TEST(QdirExport, RulesAndKeywords) {
  capture_errors errors;
  scratch_dir dir;
  std::string out = dir.file("out");
  // Parents come before children because mkdir makes one level at a time. The rules export makes
  // no directories, and Top/Missing is left out on purpose for the error check below.
  for (const char* d : {"out", "out/Top", "out/Top/A", "out/Top/B", "out/Top/C"})
    ASSERT_EQ(mkdir(dir.file(d).c_str(), 0700), 0);
  // A has a blank line inside its rule, B has a type other than BOOLEAN, and C sets its ratio
  // after a BOOLEAN rule.
  std::string doc = dir.write("topics.xml",
                              "<Topic r:id=\"Top/A\">\r\n"
                              "<Keywords>ball, goal</Keywords>\n"
                              "<Rules type=\"BOOLEAN\">\n"
                              "(OR,\"ball\",\n"
                              "\n"
                              "\"goal\")\n"
                              "</Rules>\n"
                              "</Topic>\n"
                              "<Topic r:id=\"Top/B\">\n"
                              "<Rules type=\"WEIGHTED\">\n"
                              "\"b\"\n"
                              "</Rules>\n"
                              "</Topic>\n"
                              "<Topic r:id=\"Top/C\">\n"
                              "<Rules type=\"BOOLEAN\">\n"
                              "\"c\"\n"
                              "</Rules>\n"
                              "<ratio p=42/>\n"
                              "<Keywords>cee</Keywords>\n"
                              "</Topic>\n"
                              "<Topic r:id=\"Top/Missing\">\n"
                              "</Topic>\n");
  // categ_keywords is written to the working directory, so the call runs inside the scratch
  // directory.
  in_directory(dir.path, [&] { slot_fn<export_fn>(828)(doc.c_str(), out.c_str()); });
  // The blank line between the two rule lines is gone, because the reader skips empty lines even
  // inside a section.
  EXPECT_EQ(file_text(out + "/Top/A/rule.txt"),
            "CATEGORY:Top/A\nRatio:100\n(OR,\"ball\",\n\"goal\")\nENDCATEGORY\n");
  EXPECT_EQ(file_text(out + "/Top/B/rule.txt"), "CATEGORY:Top/B\nRatio:10\n\"b\"\nENDCATEGORY\n");
  // The ratio goes from 10 at the topic tag to 100 at the BOOLEAN rule and ends at 42 from the
  // ratio tag.
  EXPECT_EQ(file_text(out + "/Top/C/rule.txt"), "CATEGORY:Top/C\nRatio:42\n\"c\"\nENDCATEGORY\n");
  // One file serves all topics in document order; B has no keywords and so no line.
  EXPECT_EQ(file_text(dir.file("categ_keywords")), "Top/A -- ball, goal\nTop/C -- cee\n");
  // A topic whose directory is missing is reported and skipped.
  ASSERT_EQ(errors.size(), 1u);
  // Top/Missing has no rules, yet it is reported, since rule.txt is opened as soon as the topic
  // tag is read.
  EXPECT_EQ(errors[0], std::make_pair(0u, "Unable to open " + out + "/Top/Missing/rule.txt."));

  errors.clear();
  in_directory(dir.path, [&] { slot_fn<export_fn>(828)(dir.file("none.xml").c_str(), out.c_str()); });
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], std::make_pair(0u, "Unable to open " + dir.file("none.xml") + "."));
}

TEST(QdirExport, TestbenchSections) {
  capture_errors errors;
  scratch_dir dir;
  std::string out = dir.file("out");
  for (const char* d : {"out", "out/Top", "out/Top/A", "out/Top/B"}) ASSERT_EQ(mkdir(dir.file(d).c_str(), 0700), 0);
  // Holds text on the start tag's own line, a blank line within the section and a line after it;
  // none of the three may reach the output.
  std::string doc = dir.write("topics.xml",
                              "<Topic r:id=\"Top/A\">\r\n"
                              "<Testbench>ignored rest\r\n"
                              "first text\r\n"
                              "\r\n"
                              "second text\r\n"
                              "</Testbench>\r\n"
                              "outside\r\n"
                              "</Topic>\r\n"
                              "<Topic r:id=\"Top/B\">\n"
                              "</Topic>\n");
  slot_fn<export_fn>(829)(doc.c_str(), out.c_str());
  EXPECT_EQ(file_text(out + "/Top/A/testbench.txt"), "first text\nsecond text\n");
  // Unlike rule.txt, this file is opened only at a section's start tag, so a topic without one
  // leaves no file.
  EXPECT_FALSE(exists(out + "/Top/B/testbench.txt"));
  EXPECT_TRUE(errors.empty());
}

TEST(QdirExport, HostileIdentifiersStayInsideTheBase) {
  capture_errors errors;
  scratch_dir dir;
  std::string base = dir.file("base");
  ASSERT_EQ(mkdir(base.c_str(), 0700), 0);
  // Each entry breaks a rule for identifiers: parent steps, a leading slash, a backslash, an empty
  // or "." component, an empty identifier, a control byte, a trailing slash. The literal with \x01
  // is split because the A would otherwise be read as a further hex digit.
  const char* ids[] = {"Top/../../x", "/etc", "a\\b", "..", "Top//A", "Top/./A", "", "Top/\x01" "A", "Top/"};
  std::string tree, topics, bench;
  for (const char* id : ids) {
    // Every rejected topic carries content, so a file would show up if its identifier were
    // accepted.
    tree += std::string("<Topic r:id=\"") + id + "\">\n<narrow r:resource=\"x/y\"/>\n</Topic>\n";
    topics += std::string("<Topic r:id=\"") + id + "\">\n<Rules type=\"BOOLEAN\">\nr\n</Rules>\n</Topic>\n";
    bench += std::string("<Topic r:id=\"") + id + "\">\n<Testbench>\nt\n</Testbench>\n";
  }
  // A safe topic after the hostile ones is still written.
  tree += "<Topic r:id=\"Top/ok\">\n</Topic>\n";
  std::string tree_path = dir.write("tree.rdf", tree);
  std::string topics_path = dir.write("topics.xml", topics);
  std::string bench_path = dir.write("bench.xml", bench);

  slot_fn<subcats_fn>(804)(base.c_str(), tree_path.c_str());
  in_directory(dir.path, [&] { slot_fn<export_fn>(828)(topics_path.c_str(), base.c_str()); });
  slot_fn<export_fn>(829)(bench_path.c_str(), base.c_str());

  const size_t n = sizeof ids / sizeof ids[0];
  // Nine identifiers through three exports give 27 reports, one for each topic in each run.
  ASSERT_EQ(errors.size(), 3 * n);
  // The runs follow one another, so k % n gives back the identifier: error 20 is 20 % 9 = 2, the
  // backslash entry in the test-bench run.
  for (size_t k = 0; k < 3 * n; ++k)
    EXPECT_EQ(errors[k], std::make_pair(0u, base + "/" + ids[k % n] + ": can't create directory")) << k;
  // From base, Top/../../x would resolve to x beside base, inside the scratch directory.
  EXPECT_FALSE(exists(dir.file("x")));
  EXPECT_FALSE(exists(base + "/etc"));
  EXPECT_FALSE(exists(base + "/a\\b"));
  // The empty identifier would have put its file straight into base.
  EXPECT_FALSE(exists(base + "/subcats.txt"));
  // The identifier ".." would have put its file one level above base.
  EXPECT_FALSE(exists(dir.file("subcats.txt")));
  EXPECT_FALSE(exists(dir.file("testbench.txt")));
  // Being written after nine rejected topics shows that a rejection skips one topic and does not
  // end the run.
  EXPECT_EQ(file_text(base + "/Top/ok/subcats.txt"), "TOPIC:Top/ok\n");
  // Only the safe topic's directories were made.
  EXPECT_FALSE(exists(base + "/Top/A"));
  // Top itself exists by now because of Top/ok, so the checks have to look for the entries below
  // it.
  EXPECT_FALSE(exists(base + "/Top/\x01" "A"));
}

}  // namespace
