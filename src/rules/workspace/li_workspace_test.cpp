/*
 * Drives a workspace the way a host program does, through numbered slots of the entry table, and
 * checks the replies, the callback traffic and the files on disk. The Workspace fixture holds one
 * workspace, one request and one reply; run fills the request, sends it and leaves the answer in
 * the reply, while record_reply copies what the callback is handed into the list behind seen. Its
 * tests work in a scratch directory, where they create projects, change the taxonomy and then
 * save, reopen, compile or try a document. The WorkspaceRecords tests need no project and exercise
 * requests, replies, error lists and node kinds by themselves.
 */
#include "rules/workspace/li_workspace.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "entry_fixture.h"
#include "containers/string_map/string_map.h"
#include "parsekit/repository/parse_repository.h"
#include "tokenizers/loader/tokenizer_o_2.h"
#include "base/dstring/d_string.h"
#include "tokenizers/tokenizer_o/tokenizer_ops.h"
#include "scratch_dir.h"
#include "test_support.h"

namespace {

typedef std::vector<std::pair<std::string, std::string>> props;

// What the host's callback saw of one reply.
struct seen_reply {
  // The fields are copies, so a record stays valid after the reply it came from is cleared,
  // refilled or freed.
  uint32_t command;
  std::map<std::string, std::string> properties;
  std::vector<std::string> errors;
};

std::map<std::string, std::string> properties_of(string_map* m) {
  std::map<std::string, std::string> out;
  d_string_holder k(16), v(16);
  // The map is walked by position until get_pair_string_map returns 0, the sign that index i is
  // past the last pair; k and v are reused for each pair.
  for (uint32_t i = 0; get_pair_string_map(k.s, v.s, m, i); i++) out[k.text()] = v.text();
  return out;
}

std::vector<std::string> errors_of(li_workspace_errors* e) {
  std::vector<std::string> out;
  auto count = slot_fn<uint32_t (*)(li_workspace_errors*)>(2229);
  auto get = slot_fn<const char* (*)(li_workspace_errors*, uint32_t)>(2235);
  for (uint32_t i = 0; i < count(e); i++) out.push_back(get(e, i));
  return out;
}

// The callback receives a reply and nothing else, so it has no way to reach the fixture; the
// record therefore lives in a static that SetUp and run empty.
std::vector<seen_reply>& seen() {
  static std::vector<seen_reply> s;
  return s;
}

int32_t record_reply(li_workspace_reply* r) {
  seen().push_back({r->command, properties_of(r->properties), errors_of(r->errors)});
  // 7 differs from the 0 and 1 that commands return, so CommandsWithoutEffect can tell that slot
  // 2232 passes the callback's own result back.
  return 7;
}

// lstat does not follow links, so a symbolic link to a directory gives false;
// DataLinkIsRemovedNotFollowed depends on that. mode is written only on success and holds just the
// permission bits.
bool is_dir(const std::string& path, mode_t* mode = nullptr) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  if (mode) *mode = st.st_mode & 0777;
  return true;
}

// Because of lstat, a link counts as existing even when its target does not.
bool exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

// A host driving one workspace through the entry table.
struct Workspace : ::testing::Test {
  // Collects what the library's error handler is told, apart from the messages in a reply; the two
  // Unwritable tests compare both.
  capture_errors errors;
  scratch_dir dir;
  std::string tok;
  li_workspace* w = nullptr;
  li_workspace_request* q = nullptr;
  li_workspace_reply* r = nullptr;

  void SetUp() override {
    seen().clear();
    w = slot_fn<li_workspace* (*)()>(2224)();
    q = slot_fn<li_workspace_request* (*)()>(2226)();
    r = slot_fn<li_workspace_reply* (*)()>(2227)();
    slot_fn<void (*)(li_workspace*, li_workspace_callback)>(2231)(w, record_reply);
    // The token set is any character but space, tab and newline. It is saved to a file because the
    // compile command takes its tokenizer by path, in TOKENIZER_NAME.
    tokenizer_o* t = new_charset_from_str_tokenizer_o("[^ \t\n]");
    tok = dir.path + "/blank.tok";
    ASSERT_EQ(save_tokenizer_o(tok.c_str(), t), 1);
    free_tokenizer_o(t, t->owner);
  }
  // Frees whatever w points to now, so a test that swaps the workspace must free the old one
  // itself and store the new one in w.
  void TearDown() override {
    slot_fn<void (*)(li_workspace_reply*)>(2230)(r);
    slot_fn<void (*)(li_workspace_request*)>(2243)(q);
    slot_fn<void (*)(li_workspace*)>(2223)(w);
  }

  // Sends one command and returns its result. The numbers used here are 1 create, 2 open, 3 add a
  // term, 4 remove, 5 define, 6 read a definition, 7 save, 8 compile and 10 test a document; 9
  // appears in compile progress replies. The request is cleared first so that no property of the
  // previous command leaks in, and seen is cleared so that it ends up with this command's replies
  // alone.
  int32_t run(uint32_t command, const props& p = {}) {
    slot_fn<void (*)(li_workspace_request*)>(2242)(q);
    slot_fn<void (*)(li_workspace_request*, uint32_t)>(2246)(q, command);
    for (auto& [k, v] : p) slot_fn<int32_t (*)(li_workspace_request*, const char*, const char*)>(2239)(q, k.c_str(), v.c_str());
    seen().clear();
    return slot_fn<int32_t (*)(li_workspace_reply*, li_workspace*, li_workspace_request*)>(2240)(r, w, q);
  }
  // The reply's property, "<unset>" when it is not set.
  std::string reply(const char* name) {
    const char* v = slot_fn<const char* (*)(li_workspace_reply*, const char*)>(2238)(r, name);
    // The marker keeps a property that was never set apart from one set to an empty string, a
    // difference several tests check.
    return v ? v : "<unset>";
  }
  std::vector<std::string> reply_errors() { return errors_of(slot_fn<li_workspace_errors* (*)(li_workspace_reply*)>(2247)(r)); }

  // Matches the folder that create makes from its defaults: PROJ_DIR, then PROJ_NAME, then LANG.
  // Tests using another name or language must build their own path.
  std::string project() const { return dir.path + "/projects/Animals/en"; }
  int32_t create(const std::string& name = "Animals", const std::string& lang = "en") {
    return run(1, {{"PROJ_NAME", name}, {"PROJ_DIR", dir.path + "/projects/"}, {"LANG", lang}});
  }
  int32_t open(const std::string& name = "Animals") {
    return run(2, {{"PROJ_NAME", name}, {"PROJ_DIR", dir.path + "/projects/"}, {"LANG", "en"}});
  }
  // parent is the full path of the node that will hold the new one, such as "/Animals/Dogs" for
  // Puppy, and not the path of the new node.
  int32_t add(const std::string& name, const std::string& parent) {
    return run(3, {{"TERM_NAME", name}, {"TERM_TREE_PATH", parent}});
  }
  int32_t define(const std::string& name, const std::string& def) {
    return run(5, {{"TERM_NAME", name}, {"TERM_DEF", def}});
  }
  // Animals with Dogs (and Puppy below it) and Cats, each defined.
  void build_animals() {
    // A failed ASSERT leaves only this helper, not the test that called it, so the test would run
    // on with a half-built project.
    ASSERT_EQ(create(), 1);
    populate();
  }
  void populate() {
    // The order matters twice: Dogs must exist before Puppy can go below it, and the expected
    // files list terms in the order they were added.
    ASSERT_EQ(add("Dogs", "/Animals"), 1);
    ASSERT_EQ(add("Cats", "/Animals"), 1);
    ASSERT_EQ(add("Puppy", "/Animals/Dogs"), 1);
    ASSERT_EQ(define("Dogs", "CONCEPT:Dogs:dog"), 1);
    ASSERT_EQ(define("Cats", "CONCEPT:Cats:cat"), 1);
    ASSERT_EQ(define("Puppy", "CONCEPT:Puppy:puppy"), 1);
  }
};

TEST_F(Workspace, CreateAddDefineSaveAndReopen) {
  ASSERT_EQ(create(), 1);
  mode_t mode = 0;
  for (const char* sub : {"", "/Data", "/Build"}) {
    ASSERT_TRUE(is_dir(project() + sub, &mode)) << sub;
    EXPECT_EQ(mode, 0700u) << sub;
  }
  // The create reply, then the root term's reply.
  ASSERT_EQ(seen().size(), 2u);
  EXPECT_EQ(seen()[0].command, 1u);
  EXPECT_EQ(seen()[0].properties.at("PROJ_NAME"), "Animals");
  EXPECT_TRUE(seen()[0].errors.empty());
  EXPECT_EQ(seen()[1].command, 3u);
  EXPECT_EQ(seen()[1].properties, (std::map<std::string, std::string>{{"TERM_NAME", "Animals"}}));

  populate();
  // A name is refused only where the same parent already has it; the same name below Cats is
  // accepted a few lines further on.
  EXPECT_EQ(add("Dogs", "/Animals"), 0);
  EXPECT_EQ(reply_errors(), std::vector<std::string>{"The \"Dogs\" node has existed in \"/Animals\" branch."});
  EXPECT_EQ(add("Fish", "/Animals/Birds"), 0);
  EXPECT_EQ(reply_errors(), std::vector<std::string>{"Can not find out parent term."});
  // A name may label nodes in several branches; it keeps one definition.
  ASSERT_EQ(add("Dogs", "/Animals/Cats"), 1);
  EXPECT_EQ(run(6, {{"TERM_NAME", "Dogs"}}), 1);
  EXPECT_EQ(reply("TERM_DEF"), "CONCEPT:Dogs:dog");
  // With a path given, only the Dogs node below Cats goes. The one below Animals keeps its child
  // and definition, which is why the saved Dogs entry has a single BT.
  ASSERT_EQ(run(4, {{"TERM_NAME", "Dogs"}, {"TERM_TREE_PATH", "/Animals/Cats"}}), 1);

  ASSERT_EQ(run(7), 1);
  // Terms stand in the order they were added, while the NT lines of one term run newest first:
  // Cats was added after Dogs but is listed before it.
  EXPECT_EQ(file_text(project() + "/Taxonomy.xml"),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<Taxonomy version=\"1.0\">\n"
            "<Term>\n<ID><![CDATA[Animals]]></ID>\n"
            "<NT><![CDATA[/Animals/Cats]]></NT>\n<NT><![CDATA[/Animals/Dogs]]></NT>\n</Term>\n"
            "<Term>\n<ID><![CDATA[Dogs]]></ID>\n"
            "<BT><![CDATA[/Animals]]></BT>\n<NT><![CDATA[/Animals/Dogs/Puppy]]></NT>\n</Term>\n"
            "<Term>\n<ID><![CDATA[Cats]]></ID>\n<BT><![CDATA[/Animals]]></BT>\n</Term>\n"
            "<Term>\n<ID><![CDATA[Puppy]]></ID>\n<BT><![CDATA[/Animals/Dogs]]></BT>\n</Term>\n"
            "</Taxonomy>\n");
  EXPECT_EQ(file_text(project() + "/Data/Dogs.txt"), "CONCEPT:Dogs:dog");
  EXPECT_EQ(file_text(project() + "/Data/Animals.txt"), "");
  // The root was never defined, yet it gets a file; this check tells an empty file from an absent
  // one.
  EXPECT_TRUE(exists(project() + "/Data/Animals.txt"));

  // A fresh workspace reads it back: tree, terms and definitions.
  slot_fn<void (*)(li_workspace*)>(2223)(w);
  w = slot_fn<li_workspace* (*)()>(2224)();
  slot_fn<void (*)(li_workspace*, li_workspace_callback)>(2231)(w, record_reply);
  ASSERT_EQ(open(), 1);
  // One path per line, with each node after its whole subtree: Puppy, then Dogs, then the root at
  // the end.
  EXPECT_EQ(reply("TREE_PATH"), "/Animals/Cats\n/Animals/Dogs/Puppy\n/Animals/Dogs\n/Animals\n");
  EXPECT_TRUE(reply_errors().empty());
  EXPECT_EQ(run(6, {{"TERM_NAME", "Puppy"}}), 1);
  EXPECT_EQ(reply("TERM_DEF"), "CONCEPT:Puppy:puppy");
}

// A root without children is saved with neither BT nor NT, and open then reports failure although
// the file is there. TREE_PATH is still set, to an empty string.
TEST_F(Workspace, RootOnlyProjectDoesNotReopen) {
  ASSERT_EQ(create("Solo"), 1);
  ASSERT_EQ(run(7), 1);
  EXPECT_EQ(file_text(dir.path + "/projects/Solo/en/Taxonomy.xml"),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Taxonomy version=\"1.0\">\n"
            "<Term>\n<ID><![CDATA[Solo]]></ID>\n</Term>\n</Taxonomy>\n");
  EXPECT_EQ(open("Solo"), 0);
  EXPECT_EQ(reply("TREE_PATH"), "");
  EXPECT_EQ(reply_errors(), std::vector<std::string>{"can't open project folders"});
  // A project folder that does not exist opens no better.
  EXPECT_EQ(open("Nowhere"), 0);
  // Creating over an existing project folder fails at the first creation;
  // only the create reply carries the message.
  EXPECT_EQ(create("Solo"), 0);
  ASSERT_EQ(seen().size(), 2u);
  EXPECT_EQ(seen()[0].errors, std::vector<std::string>{"can't create project folders"});
  // The second callback still comes after the failure, but with command 0 and no message, so a
  // host has to look at the first reply for the cause.
  EXPECT_EQ(seen()[1].command, 0u);
  EXPECT_TRUE(seen()[1].errors.empty());
}

TEST_F(Workspace, RemoveAndDefinitionMessages) {
  build_animals();
  ASSERT_EQ(add("Dogs", "/Animals/Cats"), 1);
  // One command that must fail, with the exact messages its reply should carry; an empty list
  // means that the command fails silently.
  struct row {
    uint32_t command;
    props p;
    int32_t result;
    std::vector<std::string> errors;
  };
  const row rows[] = {
      {4, {{"TERM_NAME", ""}, {"TERM_TREE_PATH", ""}}, 0, {"The term name should not be empty."}},
      {4, {{"TERM_NAME", "Fish"}, {"TERM_TREE_PATH", ""}}, 0, {"The \"Fish\" term does not existed."}},
      {5, {{"TERM_NAME", ""}, {"TERM_DEF", "x"}}, 0, {"The term name should not be empty."}},
      {5, {{"TERM_NAME", "Fish"}, {"TERM_DEF", "x"}}, 0, {"The \"Fish\" term does not existed."}},
      {6, {{"TERM_NAME", "Fish"}}, 0, {"The \"Fish\" term does not existed."}},
      {3, {{"TERM_NAME", ""}, {"TERM_TREE_PATH", "/Animals"}}, 0, {"The term name should not be empty."}},
      // A property missing: nothing done, nothing said.
      {3, {{"TERM_NAME", "Fish"}}, 0, {}},
      {4, {{"TERM_TREE_PATH", ""}}, 0, {}},
      {5, {{"TERM_NAME", "Dogs"}}, 0, {}},
      {6, {}, 0, {}},
  };
  for (const row& c : rows) {
    EXPECT_EQ(run(c.command, c.p), c.result) << c.command;
    EXPECT_EQ(reply_errors(), c.errors) << c.command;
  }
  EXPECT_EQ(run(6, {{"TERM_NAME", "Fish"}}), 0);
  // Even a failed lookup sets TERM_DEF, to an empty string, so the reply does not show "<unset>".
  EXPECT_EQ(reply("TERM_DEF"), "");

  // An empty path removes every branch the name labels, subtrees included.
  ASSERT_EQ(run(7), 1);
  ASSERT_TRUE(exists(project() + "/Data/Dogs.txt"));
  // Dogs stands below both Animals and Cats here. The empty path takes away both nodes, and Puppy
  // with the first, so that just Animals and Cats are left in the file.
  ASSERT_EQ(run(4, {{"TERM_NAME", "Dogs"}, {"TERM_TREE_PATH", ""}}), 1);
  ASSERT_EQ(run(7), 1);
  EXPECT_EQ(file_text(project() + "/Taxonomy.xml"),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Taxonomy version=\"1.0\">\n"
            "<Term>\n<ID><![CDATA[Animals]]></ID>\n<NT><![CDATA[/Animals/Cats]]></NT>\n</Term>\n"
            "<Term>\n<ID><![CDATA[Cats]]></ID>\n<BT><![CDATA[/Animals]]></BT>\n</Term>\n</Taxonomy>\n");
  // The save renews Data: files of terms left out are gone.
  EXPECT_FALSE(exists(project() + "/Data/Dogs.txt"));
  // A removed term keeps its definition but is not in the taxonomy.
  EXPECT_EQ(run(6, {{"TERM_NAME", "Dogs"}}), 0);
  // Added again where no node carries it, it starts over.
  ASSERT_EQ(add("Dogs", "/Animals"), 1);
  EXPECT_EQ(run(6, {{"TERM_NAME", "Dogs"}}), 1);
  EXPECT_EQ(reply("TERM_DEF"), "");
  // Removing the root leaves no taxonomy.
  ASSERT_EQ(run(4, {{"TERM_NAME", "Animals"}, {"TERM_TREE_PATH", ""}}), 1);
  EXPECT_EQ(run(6, {{"TERM_NAME", "Cats"}}), 0);
  EXPECT_EQ(add("Cats", "/Animals"), 0);
  EXPECT_EQ(reply_errors(), std::vector<std::string>{"Can not find out parent term."});
}

TEST_F(Workspace, CompileWritesConfigurationAndRebuildsOnlyAfterChange) {
  build_animals();
  const std::string config = project() + "/Build/Animals.config";
  const std::string rules = project() + "/Build/Animals.li";
  ASSERT_EQ(run(8, {{"TOKENIZER_NAME", tok}}), 1);
  // The four line breaks after the tokenizer name add up as one ending the header line, two around
  // the root's empty definition and one before Dogs.
  EXPECT_EQ(file_text(config),
            "tokenizer:" + tok + "\n\n\n\nCONCEPT:Dogs:dog\n\nCONCEPT:Cats:cat\n\nCONCEPT:Puppy:puppy\n");
  std::string stored = file_text(rules);
  ASSERT_GE(stored.size(), 8u);
  // The length 8 has to be passed because the literal contains zero bytes; without it the string
  // would end after its first character.
  EXPECT_EQ(stored.substr(0, 8), std::string("\x01\0\0\0\x10\xF3\x1F\0", 8));
  // Three progress replies, then the command's own.
  ASSERT_EQ(seen().size(), 4u);
  for (int i = 0; i < 3; i++) {
    EXPECT_EQ(seen()[i].command, 9u);
    EXPECT_EQ(seen()[i].properties,
              (std::map<std::string, std::string>{
                  {"COMPILE_MESSAGE", "Compile Step " + std::to_string(i + 1) + " of 3 is done."}}));
  }
  EXPECT_EQ(seen()[3].command, 8u);

  // Unchanged: the configuration is written again (a concept file replaces
  // the tokenizer line) but the rule set is not rebuilt.
  ASSERT_EQ(unlink(rules.c_str()), 0);
  ASSERT_EQ(run(8, {{"TOKENIZER_NAME", tok}, {"CONCEPT_NAME", "c.conf"}}), 1);
  // 15 is the length of "concept:" (8), "c.conf" (6) and the line break (1), so the whole first
  // line is compared.
  EXPECT_EQ(file_text(config).substr(0, 15), "concept:c.conf\n");
  EXPECT_FALSE(exists(rules));
  // A definition change rebuilds.
  ASSERT_EQ(define("Cats", "CONCEPT:Cats:kitten"), 1);
  ASSERT_EQ(run(8, {{"TOKENIZER_NAME", tok}}), 1);
  EXPECT_TRUE(exists(rules));
  EXPECT_NE(file_text(config).find("CONCEPT:Cats:kitten"), std::string::npos);

  // Without a name to put in the header no configuration is written.
  ASSERT_EQ(unlink(config.c_str()), 0);
  EXPECT_EQ(run(8), 0);
  EXPECT_FALSE(exists(config));
  // The three progress replies are sent even when the command fails, so their arrival does not
  // mean success.
  EXPECT_EQ(seen().size(), 4u);
  // A line break would inject a key of its own.
  EXPECT_EQ(run(8, {{"TOKENIZER_NAME", tok + "\nconcept:x"}}), 0);
  EXPECT_EQ(reply_errors(), std::vector<std::string>{"invalid name: " + tok + "\nconcept:x"});
  EXPECT_EQ(run(8, {{"CONCEPT_NAME", "c\r"}}), 0);
  EXPECT_FALSE(exists(config));
}

TEST_F(Workspace, TestDocumentWithoutFileName) {
  build_animals();
  // Matches are reported as offsets from 0 with both ends included, counted over the whole text
  // and not per line: dog covers 2-4, the first line break is 5, and cat covers 12-14.
  const std::string text = "a dog\nand a cat here\n";
  ASSERT_EQ(run(10, {{"TOKENIZER_NAME", tok}, {"TEST_DOCUMENT_FILENAME", ""}, {"TEST_DOCUMENT_CONTENT", text}}), 1);
  // With an empty file name the content is stored under this fixed name in Build, and that path
  // becomes the label in the listings.
  const std::string doc = project() + "/Build/DEFAULT_TEST_FILE";
  EXPECT_EQ(file_text(doc), text);
  std::string listing = reply("TEST_DOCUMENT_LRT_RESULT");
  EXPECT_NE(listing.find(doc + ":Dogs:dog:2-4\n"), std::string::npos) << listing;
  EXPECT_NE(listing.find(doc + ":Cats:cat:12-14\n"), std::string::npos) << listing;
  EXPECT_EQ(file_text(project() + "/Build/Animals.lrt"), listing);
  EXPECT_NE(reply("TEST_DOCUMENT_XML_RESULT").find("<doc file=\"" + doc + "\">\na <Dogs>dog</Dogs>\nand a <Cats>cat</Cats>"),
            std::string::npos)
      << reply("TEST_DOCUMENT_XML_RESULT");
  // The doubled spaces are expected: the text has one space on each side of cat, and this listing
  // puts one more around the marked match.
  EXPECT_NE(reply("TEST_DOCUMENT_LRTC_RESULT").find("CONCEPT: " + doc + ":Cats:cat:12-14\nCONTEXT: and a  <Cats>cat</Cats>  here\n"),
            std::string::npos)
      << reply("TEST_DOCUMENT_LRTC_RESULT");
  // Compile progress came first.
  ASSERT_EQ(seen().size(), 4u);
  EXPECT_EQ(seen()[3].command, 10u);

  // A named document keeps its name as the listing label.
  const std::string named = dir.write("pets.txt", "one cat\n");
  ASSERT_EQ(run(10, {{"TOKENIZER_NAME", tok}, {"TEST_DOCUMENT_FILENAME", named}, {"TEST_DOCUMENT_CONTENT", "one cat\n"}}), 1);
  // "one " takes offsets 0 to 3, so cat is 4-6. The comparison is exact, which also shows that
  // nothing from the previous document remains.
  EXPECT_EQ(reply("TEST_DOCUMENT_LRT_RESULT"), named + ":Cats:cat:4-6\n");
  // An empty file name is allowed but TEST_DOCUMENT_CONTENT must be present; without it the
  // command returns 0.
  EXPECT_EQ(run(10, {{"TEST_DOCUMENT_FILENAME", ""}}), 0);
}

TEST_F(Workspace, TestWithoutCompiledRuleSet) {
  ASSERT_EQ(create(), 1);
  // No header name: the compile fails and leaves no rule set to load.
  EXPECT_EQ(run(10, {{"TEST_DOCUMENT_FILENAME", ""}, {"TEST_DOCUMENT_CONTENT", "x"}}), 0);
  EXPECT_EQ(reply_errors(),
            std::vector<std::string>{"can't load compiled rule set " + project() + "/Build/Animals.li"});
  // The result property is not set at all on this path, unlike TERM_DEF after a failed lookup, so
  // a host must be ready for null.
  EXPECT_EQ(reply("TEST_DOCUMENT_LRT_RESULT"), "<unset>");
}

// The Build folder's listing cannot be written: the handler and the reply hear of it.
TEST_F(Workspace, UnwritableListingIsReported) {
  build_animals();
  // Compiling first leaves a rule set on disk, so the later command, which gives no tokenizer,
  // gets past loading and fails at the listing.
  ASSERT_EQ(run(8, {{"TOKENIZER_NAME", tok}}), 1);
  // A directory under the listing's name can't be opened for writing.
  ASSERT_EQ(mkdir((project() + "/Build/Animals.lrt").c_str(), 0700), 0);
  errors.clear();
  EXPECT_EQ(run(10, {{"TEST_DOCUMENT_FILENAME", ""}, {"TEST_DOCUMENT_CONTENT", "dog"}}), 0);
  EXPECT_EQ(reply_errors(), std::vector<std::string>{"can't open tempory file"});
  bool reported = false;
  // The message is searched for among all captured errors, as its position and the total are not
  // part of what this test fixes.
  for (size_t i = 0; i < errors.size(); i++) reported |= errors[i] == std::make_pair(0u, std::string("can't open tempory file"));
  EXPECT_TRUE(reported);
}

TEST_F(Workspace, UnwritableTaxonomyIsReported) {
  build_animals();
  ASSERT_EQ(mkdir((project() + "/Taxonomy.xml").c_str(), 0700), 0);
  errors.clear();
  EXPECT_EQ(run(7), 0);
  EXPECT_EQ(reply_errors(), std::vector<std::string>{"can't open Taxonomy.xml"});
  // Exactly one error may reach the handler here; errors.clear() above drops whatever building the
  // project might have reported.
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], std::make_pair(0u, std::string("can't open Taxonomy.xml")));
}

// Names become path components: what would leave the project folder is refused
// and nothing is written or removed outside it.
TEST_F(Workspace, HostileNames) {
  // bad is the part the error message must quote, which shows whether the project name or the
  // language was refused.
  struct row {
    uint32_t command;
    props p;
    std::string bad;
  };
  const std::string parent = dir.path + "/projects/";
  const row rows[] = {
      {1, {{"PROJ_NAME", "a/b"}, {"PROJ_DIR", parent}, {"LANG", "en"}}, "a/b"},
      {1, {{"PROJ_NAME", "ok"}, {"PROJ_DIR", parent}, {"LANG", ".."}}, ".."},
      {1, {{"PROJ_NAME", "a\\b"}, {"PROJ_DIR", parent}, {"LANG", "en"}}, "a\\b"},
      {2, {{"PROJ_NAME", "."}, {"PROJ_DIR", parent}, {"LANG", "en"}}, "."},
      {1, {{"PROJ_NAME", std::string(256, 'n')}, {"PROJ_DIR", parent}, {"LANG", "en"}}, std::string(256, 'n')},
  };
  for (const row& c : rows) {
    EXPECT_EQ(run(c.command, c.p), 0) << c.bad;
    EXPECT_EQ(reply_errors(), std::vector<std::string>{"invalid name: " + c.bad});
  }
  // The parent folder was not created either, so the names are checked before the first directory
  // is made.
  EXPECT_FALSE(exists(parent));
  // No project yet: nothing is written at the file system root.
  EXPECT_EQ(run(7), 0);
  // Without a project the name is empty, so nothing follows the colon.
  EXPECT_EQ(reply_errors(), std::vector<std::string>{"invalid name: "});
  EXPECT_EQ(run(8, {{"TOKENIZER_NAME", tok}}), 0);

  build_animals();
  for (const char* bad : {"../x", "a/b", "..", "x\ty"}) {
    EXPECT_EQ(add(bad, "/Animals"), 0);
    EXPECT_EQ(reply_errors(), std::vector<std::string>{std::string("invalid name: ") + bad});
  }
  ASSERT_EQ(run(7), 1);
  // This is where "../x" would have landed if it had been joined to the Data folder with ".txt"
  // added.
  EXPECT_FALSE(exists(project() + "/x.txt"));
}

TEST_F(Workspace, ForeignTaxonomyNamesStayInMemoryOnly) {
  build_animals();
  ASSERT_EQ(run(7), 1);
  // Someone else's Taxonomy.xml names a term outside Data.
  write_file_text(project() + "/evil.txt", "SECRET");
  write_file_text(project() + "/Taxonomy.xml",
                  "<?xml version=\"1.0\"?>\n<Taxonomy version=\"1.0\"><Term><ID><![CDATA[Dogs]]></ID>"
                  "<BT>/Animals</BT></Term><Term><ID>../evil</ID><BT>/Animals</BT></Term></Taxonomy>\n");
  ASSERT_EQ(open(), 1);
  // The slash inside the name comes back with a backslash before it, so it can't be taken for a
  // separator between two nodes.
  EXPECT_EQ(reply("TREE_PATH"), "/Animals/..\\/evil\n/Animals/Dogs\n/Animals\n");
  // Its file outside Data is not read; the term is usable in memory.
  EXPECT_EQ(run(6, {{"TERM_NAME", "../evil"}}), 1);
  EXPECT_EQ(reply("TERM_DEF"), "");
  EXPECT_EQ(define("../evil", "CONCEPT:E:e"), 1);
  // Saving it is refused before Data is touched.
  EXPECT_EQ(run(7), 0);
  EXPECT_EQ(reply_errors(), std::vector<std::string>{"invalid name: ../evil"});
  EXPECT_EQ(file_text(project() + "/evil.txt"), "SECRET");
  // Dogs still has its file: a save that began by renewing Data and then met the bad name would
  // have lost it.
  EXPECT_EQ(file_text(project() + "/Data/Dogs.txt"), "CONCEPT:Dogs:dog");
}

// The taxonomy reader substitutes no entity and loads no DTD or external file.
TEST_F(Workspace, TaxonomyEntitiesAreNotExpanded) {
  build_animals();
  const std::string secret = dir.write("secret.txt", "Leaked");
  // The names show what was expanded: "Inner" or "Leaked" would appear after A or B. &amp; is
  // predefined in XML and needs no DTD, so it does become a plain ampersand. The DTD named here
  // does not exist, and open has to succeed without it.
  write_file_text(project() + "/Taxonomy.xml",
                  "<?xml version=\"1.0\"?>\n<!DOCTYPE Taxonomy SYSTEM \"" + dir.path + "/none.dtd\" [\n"
                  "<!ENTITY inner \"Inner\">\n<!ENTITY outer SYSTEM \"file://" + secret + "\">\n]>\n"
                  "<Taxonomy><Term><ID>A&inner;</ID><BT>/Animals</BT></Term>"
                  "<Term><ID>B&outer;</ID><BT>/Animals</BT></Term>"
                  "<Term><ID>C&amp;</ID><BT>/Animals</BT></Term></Taxonomy>\n");
  ASSERT_EQ(open(), 1);
  EXPECT_EQ(reply("TREE_PATH"), "/Animals/C&\n/Animals/B\n/Animals/A\n/Animals\n");
}

TEST_F(Workspace, DataLinkIsRemovedNotFollowed) {
  build_animals();
  std::string outside = dir.path + "/outside";
  ASSERT_EQ(mkdir(outside.c_str(), 0700), 0);
  write_file_text(outside + "/keep.txt", "keep");
  // create has already made a real Data folder, which must go before a link can take its place.
  ASSERT_EQ(system(("rm -rf '" + project() + "/Data'").c_str()), 0);
  ASSERT_EQ(symlink(outside.c_str(), (project() + "/Data").c_str()), 0);
  ASSERT_EQ(run(7), 1);
  EXPECT_EQ(file_text(outside + "/keep.txt"), "keep");
  EXPECT_FALSE(exists(outside + "/Dogs.txt"));
  // is_dir rejects links, so this passes only if the save replaced the link by a real folder; the
  // checks on outside show that the target was neither emptied nor written to.
  EXPECT_TRUE(is_dir(project() + "/Data"));
  EXPECT_EQ(file_text(project() + "/Data/Dogs.txt"), "CONCEPT:Dogs:dog");
}

TEST_F(Workspace, CdataTerminatorInNamesRoundTrips) {
  ASSERT_EQ(create(), 1);
  // "]]>" ends a CDATA section, and Taxonomy.xml stores names in such sections, so a name holding
  // it must be written in a way that survives reading. The second name has an extra bracket before
  // the terminator, which tests the split one character off.
  const std::string odd = "a]]>b";
  ASSERT_EQ(add(odd, "/Animals"), 1);
  ASSERT_EQ(add("c]]]>", "/Animals/" + odd), 1);
  ASSERT_EQ(define(odd, "CONCEPT:X:]]>"), 1);
  ASSERT_EQ(run(7), 1);
  ASSERT_EQ(open(), 1);
  EXPECT_EQ(reply("TREE_PATH"), "/Animals/a]]>b/c]]]>\n/Animals/a]]>b\n/Animals\n");
  EXPECT_EQ(run(6, {{"TERM_NAME", odd}}), 1);
  EXPECT_EQ(reply("TERM_DEF"), "CONCEPT:X:]]>");
}

// Command numbers without a command still reach the callback with the request echoed.
TEST_F(Workspace, CommandsWithoutEffect) {
  // 9 is in the list because it is known from progress replies but does nothing as a request. The
  // result is 0 although the callback returns 7, so a command's result does not come from the
  // callback.
  for (uint32_t command : {0u, 9u, 20u, 1000u}) {
    EXPECT_EQ(run(command, {{"A", "1"}, {"B", ""}}), 0) << command;
    ASSERT_EQ(seen().size(), 1u);
    EXPECT_EQ(seen()[0].command, command);
    EXPECT_EQ(seen()[0].properties, (std::map<std::string, std::string>{{"A", "1"}, {"B", ""}}));
  }
  // Create and open with a property missing do nothing.
  EXPECT_EQ(run(1, {{"PROJ_NAME", "Animals"}, {"PROJ_DIR", dir.path + "/projects/"}}), 0);
  EXPECT_EQ(run(2, {{"PROJ_NAME", "Animals"}, {"LANG", "en"}}), 0);
  EXPECT_TRUE(reply_errors().empty());
  // Neither command may leave a trace on disk, so the missing property has to be noticed before
  // any folder is made.
  EXPECT_FALSE(exists(dir.path + "/projects"));
  EXPECT_EQ(slot_fn<int32_t (*)(li_workspace*, li_workspace_reply*)>(2232)(w, r), 7);
}

TEST(WorkspaceRecords, RequestsRepliesAndErrors) {
  auto new_reply = slot_fn<li_workspace_reply* (*)()>(2227);
  auto free_reply = slot_fn<void (*)(li_workspace_reply*)>(2230);
  auto new_request = slot_fn<li_workspace_request* (*)()>(2226);
  auto set_prop_q = slot_fn<int32_t (*)(li_workspace_request*, const char*, const char*)>(2239);
  auto set_prop_r = slot_fn<int32_t (*)(li_workspace_reply*, const char*, const char*)>(2245);
  auto get_prop_q = slot_fn<const char* (*)(li_workspace_request*, const char*)>(2236);
  auto get_prop_r = slot_fn<const char* (*)(li_workspace_reply*, const char*)>(2238);
  // The type needs its trailing "..." because calling a variadic function through a plain function
  // type is undefined behaviour.
  auto add_error = slot_fn<void (*)(li_workspace_errors*, const char*, ...)>(2234);
  auto errors = slot_fn<li_workspace_errors* (*)(li_workspace_reply*)>(2247);

  li_workspace_request* q = new_request();
  slot_fn<void (*)(li_workspace_request*, uint32_t)>(2246)(q, 12);
  EXPECT_EQ(set_prop_q(q, "K", "v1"), 1);
  EXPECT_EQ(set_prop_q(q, "K", "v2"), 1);
  EXPECT_STREQ(get_prop_q(q, "K"), "v2");
  EXPECT_EQ(get_prop_q(q, "missing"), nullptr);
  EXPECT_EQ(slot_fn<uint32_t (*)(li_workspace_request*)>(2244)(q), 12u);
  // Setting K twice replaced the value instead of adding a second pair, hence a size of 1.
  EXPECT_EQ(properties_of(slot_fn<string_map* (*)(li_workspace_request*)>(2251)(q)).size(), 1u);

  li_workspace_reply* a = new_reply();
  li_workspace_reply* b = new_reply();
  slot_fn<void (*)(li_workspace_reply*, uint32_t)>(2250)(a, 5);
  set_prop_r(a, "X", "1");
  add_error(errors(a), "n=%d %s", 3, "bad");
  // b starts with a property and a message of its own, so the checks below show that the copy
  // replaces both instead of merging them with those of a.
  set_prop_r(b, "Y", "2");
  add_error(errors(b), "old");
  slot_fn<void (*)(li_workspace_reply*, li_workspace_reply*)>(2249)(a, b);
  EXPECT_EQ(slot_fn<uint32_t (*)(li_workspace_reply*)>(2248)(b), 5u);
  EXPECT_EQ(properties_of(slot_fn<string_map* (*)(li_workspace_reply*)>(2252)(b)),
            (std::map<std::string, std::string>{{"X", "1"}}));
  EXPECT_EQ(errors_of(errors(b)), std::vector<std::string>{"n=3 bad"});
  // The request form: command and properties, the messages kept.
  slot_fn<void (*)(li_workspace_reply*, li_workspace_request*)>(2253)(b, q);
  EXPECT_EQ(slot_fn<uint32_t (*)(li_workspace_reply*)>(2248)(b), 12u);
  EXPECT_STREQ(get_prop_r(b, "K"), "v2");
  EXPECT_EQ(get_prop_r(b, "X"), nullptr);
  EXPECT_EQ(errors_of(errors(b)), std::vector<std::string>{"n=3 bad"});
  // The list holds one message, so index 1 is the first position past the end and gives null.
  EXPECT_EQ(slot_fn<const char* (*)(li_workspace_errors*, uint32_t)>(2235)(errors(b), 1), nullptr);

  slot_fn<void (*)(li_workspace_reply*)>(2237)(b);
  EXPECT_EQ(slot_fn<uint32_t (*)(li_workspace_reply*)>(2248)(b), 0u);
  EXPECT_EQ(get_prop_r(b, "K"), nullptr);
  EXPECT_EQ(slot_fn<uint32_t (*)(li_workspace_errors*)>(2229)(errors(b)), 0u);
  slot_fn<void (*)(li_workspace_request*)>(2242)(q);
  EXPECT_EQ(get_prop_q(q, "K"), nullptr);

  // Free-standing lists, and none.
  li_workspace_errors* e = slot_fn<li_workspace_errors* (*)()>(2225)();
  add_error(e, "%s", "one");
  slot_fn<void (*)(li_workspace_errors*)>(2233)(e);
  EXPECT_EQ(slot_fn<uint32_t (*)(li_workspace_errors*)>(2229)(e), 0u);
  slot_fn<void (*)(li_workspace_errors*)>(2228)(e);
  // A null list does not count as empty: its count is 100000000, so code that loops up to the
  // count must rule out null first.
  EXPECT_EQ(slot_fn<uint32_t (*)(li_workspace_errors*)>(2229)(nullptr), 100000000u);
  EXPECT_EQ(slot_fn<const char* (*)(li_workspace_errors*, uint32_t)>(2235)(nullptr, 0), nullptr);
  // These calls must simply return when given null, as a host may clean up after a creation that
  // failed.
  add_error(nullptr, "x");
  slot_fn<void (*)(li_workspace_errors*)>(2228)(nullptr);
  free_reply(nullptr);
  slot_fn<void (*)(li_workspace_request*)>(2243)(nullptr);
  slot_fn<void (*)(li_workspace*)>(2223)(nullptr);
  // 0 and not 7, as there is no workspace here that could hold a callback.
  EXPECT_EQ(slot_fn<int32_t (*)(li_workspace*, li_workspace_reply*)>(2232)(nullptr, a), 0);

  free_reply(a);
  free_reply(b);
  slot_fn<void (*)(li_workspace_request*)>(2243)(q);
}

TEST(WorkspaceRecords, NodeKinds) {
  auto kind = slot_fn<int32_t (*)(const char*)>(2241);
  // The match covers the whole text and respects case: lower case, an extra letter, a trailing
  // space and an empty text each give 0.
  const std::pair<const char*, int32_t> rows[] = {{"NODE", 1},      {"CONCEPT", 2}, {"PREDICATE", 3},
                                                   {"node", 0},      {"NODES", 0},   {"", 0},
                                                   {"CONCEPT ", 0}};
  for (auto& [text, expected] : rows) EXPECT_EQ(kind(text), expected) << text;
}

}  // namespace
