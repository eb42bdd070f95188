/*
 * Drives the corpus commands of the workspace by number and checks each outcome on several sides:
 * the result, the reply's properties, its messages, the files on disk and the captured errors. The
 * Corpus fixture owns one workspace, one request and one reply. Its run() refills the request and
 * executes it, so reply() and messages() speak about the latest run. The workspace keeps its
 * corpus from one command to the next, so the order of runs within a test matters: most cases
 * start with create(), and later adds, saves and reopens build on it.
 */
#include "rules/workspace/li_corpus.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "entry_fixture.h"
#include "parsekit/repository/parse_repository.h"
#include "rules/workspace/li_workspace.h"
#include "rules/workspace/lrt_evaluator.h"
#include "tokenizers/charset/charset_tkize.h"
#include "tokenizers/tokenizer_o/tokenizer_ops.h"
#include "scratch_dir.h"
#include "test_support.h"

namespace {

typedef std::map<std::string, std::string> props;

// Every reply the callback saw: command and a copy of the properties asked for.
std::vector<uint32_t>& seen_commands() {
  // Static because the callback is handed just the reply and has nowhere else to store what it
  // saw. The list therefore outlives a test, and SetUp empties it.
  static std::vector<uint32_t> v;
  return v;
}
int32_t record_reply(li_workspace_reply* r) {
  seen_commands().push_back(r->command);
  return 1;
}

// True for a file or a folder; whatever makes stat fail counts as absent.
bool exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

struct Corpus : ::testing::Test {
  capture_errors errors;
  scratch_dir dir;
  li_workspace* w = nullptr;
  li_workspace_request* q = nullptr;
  li_workspace_reply* r = nullptr;
  // Must equal CORPUS_DIR + CORPUS_NAME as create() passes them. The two texts are joined
  // unchanged, so the folder there needs its trailing slash.
  std::string k;  // the corpus folder

  void SetUp() override {
    w = new_li_workspace();
    q = new_li_workspace_request();
    r = new_li_workspace_reply();
    seen_commands().clear();
    set_callback_li_workspace(w, record_reply);
    k = dir.path + "/corpora/main";
  }
  // Frees whatever w points to at the end; a test that puts another workspace in w has to free the
  // first one itself.
  void TearDown() override {
    free_li_workspace_reply(r);
    free_li_workspace_request(q);
    free_li_workspace(w);
  }
  // Executes command c with the properties; the command's result.
  int32_t run(uint32_t c, const props& p) {
    // Without this, properties of the previous run would still be in the request, and the tests
    // that leave one out would prove nothing.
    clear_li_workspace_request(q);
    set_command_li_workspace_request(q, c);
    for (const auto& [name, value] : p) set_property_li_workspace_request(q, name.c_str(), value.c_str());
    return execute_li_workspace(r, w, q);
  }
  std::string reply(const char* name) {
    // The request's getter is used on the reply through a cast, which relies on both structs
    // keeping their properties in the same layout.
    const char* v = get_property_li_workspace_request((li_workspace_request*)r, name);
    // A property that was not set becomes "(unset)", so tests can tell it from one set to the
    // empty text.
    return v ? v : "(unset)";
  }
  // Copies the texts in order, so the result stays valid when the next run reuses the reply.
  std::vector<std::string> messages() {
    std::vector<std::string> m;
    li_workspace_errors* e = get_errors_li_workspace_reply(r);
    for (uint32_t i = 0; i < count_li_workspace_errors(e); i++) m.push_back(get_li_workspace_errors(e, i));
    return m;
  }
  int32_t create() { return run(11, {{"CORPUS_NAME", "main"}, {"CORPUS_DIR", dir.path + "/corpora/"}}); }
  int32_t add(const std::string& name, const std::string& file) {
    return run(12, {{"REFERENCE_NAME", name}, {"REFERENCE_FILENAME", file}});
  }
};

typedef std::vector<std::string> msgs;

TEST_F(Corpus, ReferencesLifecycleAndCorpusXml) {
  ASSERT_EQ(create(), 1);
  struct stat st;
  ASSERT_EQ(stat(k.c_str(), &st), 0);
  // The mask drops the file type bits, leaving the permissions: access for the owner alone.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  std::string l1 = dir.write("one.lrt", "doc.txt:C:ab:1-2\n");
  std::string l2 = dir.write("two.lrt", "");

  EXPECT_EQ(add("r1", l1), 1);
  EXPECT_EQ(messages(), msgs{});
  EXPECT_EQ(file_text(k + "/r1.lrt"), "doc.txt:C:ab:1-2\n");
  EXPECT_EQ(add("r2", l2), 1);  // an empty listing is a reference too

  struct failing_add {
    const char* name;
    std::string file;
    msgs expected;
  } failing[] = {
      {"r1", l1, {"The ref name is already used.", "can't create new reference"}},
      {"", l1, {"The ref name should not be empty.", "can't create new reference"}},
      {"r3", "", {"The ref_file name should not be empty.", "can't create new reference"}},
      {"r4", dir.file("missing.lrt"), {"can't create new reference"}},
  };
  // The lists are compared whole and in order: the specific reason comes first, then the general
  // one. An unreadable listing gives just the general message.
  for (const failing_add& f : failing) {
    EXPECT_EQ(add(f.name, f.file), 0) << f.name;
    EXPECT_EQ(messages(), f.expected) << f.name;
  }
  // A failed add must leave no half-made copy in the corpus folder.
  EXPECT_FALSE(exists(k + "/r4.lrt"));

  ASSERT_EQ(run(13, {{"REFERENCE_NAME", "r1"}}), 1);
  EXPECT_EQ(reply("REFERENCE_LRT_DEF"), "doc.txt:C:ab:1-2\n");
  d_string_holder expected;
  // The expected text comes from the formatter run on the stored copy. One holder serves both
  // formats, which works because each call replaces what it held.
  format_xml_diff_lrt(expected.s, (k + "/r1.lrt").c_str());
  EXPECT_EQ(reply("REFERENCE_XML_DEF"), expected.text());
  format_context_lrt(expected.s, (k + "/r1.lrt").c_str());
  EXPECT_EQ(reply("REFERENCE_LRTC_DEF"), expected.text());

  // Delete: the file goes; unknown and repeated deletes still succeed.
  EXPECT_EQ(run(17, {{"REFERENCE_NAME", "r1"}}), 1);
  EXPECT_EQ(messages(), msgs{});
  EXPECT_FALSE(exists(k + "/r1.lrt"));
  // The deleted name is still remembered, so a second delete gets a different message from a name
  // that was never added. Command 13 below makes no such difference and reports it as not
  // existing.
  EXPECT_EQ(run(17, {{"REFERENCE_NAME", "r1"}}), 1);
  EXPECT_EQ(messages(), msgs{"The ref has been deleted already."});
  EXPECT_EQ(run(17, {{"REFERENCE_NAME", "nobody"}}), 1);
  EXPECT_EQ(messages(), msgs{"The ref name does not exist."});
  EXPECT_EQ(run(17, {{"REFERENCE_NAME", ""}}), 0);
  EXPECT_EQ(messages(), msgs{"The ref name should not be empty."});
  EXPECT_EQ(run(13, {{"REFERENCE_NAME", "r1"}}), 0);
  // The outer parentheses keep the comma inside the braces from splitting the macro's arguments.
  EXPECT_EQ(messages(), (msgs{"The ref name does not exist.", "can't get reference def"}));
  EXPECT_EQ(run(13, {{"REFERENCE_NAME", ""}}), 0);
  EXPECT_EQ(messages(), (msgs{"The ref name should not be empty.", "can't get reference def"}));

  ASSERT_EQ(run(14, {{"CORPUS_DOCUMENT_FOLDER", "/data/docs"}, {"CORPUS_DOCUMENT_TYPE", "txt"}}), 1);
  ASSERT_EQ(run(15, {}), 1);
  // Compared byte for byte; r1 is deleted at this point, so r2 is the one Ref written.
  EXPECT_EQ(file_text(k + "/Corpus.xml"),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Corpus version=\"1.0\">\n"
            "<DOC_DIR><![CDATA[/data/docs]]></DOC_DIR>\n<DOC_TYPE><![CDATA[txt]]></DOC_TYPE>\n"
            "<Ref>\n<ID><![CDATA[r2]]></ID>\n</Ref>\n</Corpus>\n");

  // A deleted name is reused in its old place.
  EXPECT_EQ(add("r1", l1), 1);
  ASSERT_EQ(run(15, {}), 1);

  // Reopened in another workspace: references in index order, documents restored.
  li_workspace* first = w;
  // Stored in w so that run() and TearDown use it. It has no callback, so its replies are not
  // recorded.
  w = new_li_workspace();
  ASSERT_EQ(run(16, {{"CORPUS_NAME", "main"}, {"CORPUS_DIR", dir.path + "/corpora/"}}), 1);
  // r1 took back index 0 while r2 kept index 1; appending the re-added name would have given r2
  // before r1.
  EXPECT_EQ(reply("REFERENCE_LIST"), "r1\nr2\n");
  ASSERT_EQ(run(18, {}), 1);
  EXPECT_EQ(reply("CORPUS_DOCUMENT_FOLDER"), "/data/docs");
  EXPECT_EQ(reply("CORPUS_DOCUMENT_TYPE"), "txt");
  ASSERT_EQ(run(13, {{"REFERENCE_NAME", "r1"}}), 1);
  EXPECT_EQ(reply("REFERENCE_LRT_DEF"), "doc.txt:C:ab:1-2\n");
  free_li_workspace(first);
  // The refusals above were reported in the replies alone; none of them reached the error capture.
  EXPECT_TRUE(errors.empty());
}

TEST_F(Corpus, OpenReadsWhatTheXmlNames) {
  ASSERT_EQ(create(), 1);
  write_file_text(k + "/here.lrt", "d:C:x:0-0\n");
  write_file_text(k + "/a&b.lrt", "");
  write_file_text(dir.path + "/outside.lrt", "secret\n");
  // A missing file, IDs leaving the folder, an entity splitting the text.
  write_file_text(k + "/Corpus.xml",
                  "<?xml version=\"1.0\"?>\n<Corpus>\n<DOC_DIR>d&lt;ir</DOC_DIR>\n<DOC_TYPE>txt</DOC_TYPE>\n"
                  "<Ref><ID>gone</ID></Ref>\n<Ref><ID><![CDATA[../outside]]></ID></Ref>\n"
                  "<Ref><ID>../../x</ID></Ref>\n<Ref><ID>a&amp;b</ID></Ref>\n<Ref><ID>here</ID></Ref>\n</Corpus>\n");
  ASSERT_EQ(run(16, {{"CORPUS_NAME", "main"}, {"CORPUS_DIR", dir.path + "/corpora/"}}), 1);
  // Five IDs go in and two come out, in document order. The bad ones are dropped without failing
  // the open, and a&amp;amp;b has to be decoded before its file a&b.lrt can be found.
  EXPECT_EQ(reply("REFERENCE_LIST"), "a&b\nhere\n");
  ASSERT_EQ(run(18, {}), 1);
  // Keeping just the last piece of the split text would give "ir" here.
  EXPECT_EQ(reply("CORPUS_DOCUMENT_FOLDER"), "d<ir");
  EXPECT_EQ(reply("CORPUS_DOCUMENT_TYPE"), "txt");
  // An external entity is never loaded.
  write_file_text(k + "/Corpus.xml", "<?xml version=\"1.0\"?>\n<!DOCTYPE Corpus [<!ENTITY ext SYSTEM \"" +
                                         dir.path + "/outside.lrt\">]>\n<Corpus>\n<DOC_TYPE>&ext;</DOC_TYPE>\n"
                                         "<DOC_DIR>x&ext;</DOC_DIR>\n</Corpus>\n");
  ASSERT_EQ(run(16, {{"CORPUS_NAME", "main"}, {"CORPUS_DIR", dir.path + "/corpora/"}}), 1);
  ASSERT_EQ(run(18, {}), 1);
  // Checks that the outside file's text is absent and leaves open what the value is instead.
  EXPECT_EQ(reply("CORPUS_DOCUMENT_FOLDER").find("secret"), std::string::npos);
  EXPECT_EQ(reply("CORPUS_DOCUMENT_TYPE").find("secret"), std::string::npos);
  // No Corpus.xml: an empty corpus, and still success.
  ASSERT_EQ(run(16, {{"CORPUS_NAME", "none"}, {"CORPUS_DIR", dir.path + "/corpora/"}}), 1);
  // Set to the empty text, not "(unset)"; the references of the corpus opened before are gone too.
  EXPECT_EQ(reply("REFERENCE_LIST"), "");
  EXPECT_TRUE(errors.empty());
}

TEST_F(Corpus, AnyTextRoundTripsThroughCdata) {
  ASSERT_EQ(create(), 1);
  std::string l = dir.write("l.lrt", "d:C:x:0-0\n");
  // Holds "]]>" once plainly and once after two more brackets, where a split at the wrong place
  // would lose or add a bracket. It also serves as a file name, since none of its bytes is refused
  // in a component.
  const std::string odd = "x]]>y]]]]>z";
  ASSERT_EQ(add(odd, l), 1);
  ASSERT_EQ(run(14, {{"CORPUS_DOCUMENT_FOLDER", "<a>&]]>" + std::string(5000, 'q')}, {"CORPUS_DOCUMENT_TYPE", "]]>"}}), 1);
  ASSERT_EQ(run(15, {}), 1);
  ASSERT_EQ(run(16, {{"CORPUS_NAME", "main"}, {"CORPUS_DIR", dir.path + "/corpora/"}}), 1);
  EXPECT_EQ(reply("REFERENCE_LIST"), odd + "\n");
  ASSERT_EQ(run(18, {}), 1);
  EXPECT_EQ(reply("CORPUS_DOCUMENT_FOLDER"), "<a>&]]>" + std::string(5000, 'q'));
  EXPECT_EQ(reply("CORPUS_DOCUMENT_TYPE"), "]]>");
  EXPECT_TRUE(errors.empty());
}

TEST_F(Corpus, NamesThatAreNotOneComponentAreRefused) {
  ASSERT_EQ(create(), 1);
  std::string l = dir.write("l.lrt", "d:C:x:0-0\n");
  // Lies exactly where "../keep" would lead from the corpus folder, so an add that followed the
  // name would overwrite it and a delete would remove it.
  write_file_text(dir.path + "/corpora/keep.lrt", "keep\n");
  for (const char* bad : {"..", ".", "../keep", "a/b", "a\\b", "tab\there"}) {
    EXPECT_EQ(add(bad, l), 0) << bad;
    EXPECT_EQ(messages(), (msgs{std::string("invalid name: ") + bad, "can't create new reference"})) << bad;
    // A refused name makes delete return 0, whereas a well-formed but unknown name returns 1.
    EXPECT_EQ(run(17, {{"REFERENCE_NAME", bad}}), 0) << bad;
    EXPECT_EQ(messages(), msgs{std::string("invalid name: ") + bad}) << bad;
  }
  // One byte over the 255 allowed for a component; the next name is 251 + 4 = 255 bytes with its
  // extension.
  EXPECT_EQ(add(std::string(256, 'n'), l), 0);
  EXPECT_EQ(add(std::string(251, 'n'), l), 1);  // with ".lrt", the longest file name
  EXPECT_EQ(file_text(dir.path + "/corpora/keep.lrt"), "keep\n");
  EXPECT_FALSE(exists(dir.path + "/corpora/b.lrt"));
  EXPECT_TRUE(errors.empty());
}

TEST_F(Corpus, MissingPropertiesAndUnwritableFolders) {
  // Each command without one of its properties returns 0 and changes nothing.
  EXPECT_EQ(run(11, {{"CORPUS_NAME", "main"}}), 0);
  EXPECT_FALSE(exists(k));
  EXPECT_EQ(run(12, {{"REFERENCE_NAME", "r"}}), 0);
  EXPECT_EQ(run(13, {}), 0);
  EXPECT_EQ(run(14, {{"CORPUS_DOCUMENT_FOLDER", "x"}}), 0);
  EXPECT_EQ(run(16, {{"CORPUS_DIR", "x"}}), 0);
  EXPECT_EQ(run(17, {}), 0);
  EXPECT_EQ(run(19, {{"SOURCE_REFERENCE", "x"}, {"TARGET_TERM", "C"}}), 0);
  // A command that is refused still sends its reply to the callback, once per run and in order.
  EXPECT_EQ(seen_commands(), (std::vector<uint32_t>{11, 12, 13, 14, 16, 17, 19}));
  EXPECT_TRUE(errors.empty());

  // A plain file in the place of the parent folder makes creation fail even for root, which
  // permission bits would not.
  write_file_text(dir.path + "/file", "");
  EXPECT_EQ(run(11, {{"CORPUS_NAME", "sub"}, {"CORPUS_DIR", dir.path + "/file/"}}), 0);
  EXPECT_EQ(messages(), msgs{"can't create corpus folders"});
  EXPECT_EQ(run(15, {}), 0);
  EXPECT_EQ(messages(), msgs{"can't open Corpus.xml"});
  // The failed save is reported twice, in the reply and to the error capture with code 0; the
  // failed create appears in its reply alone.
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], (std::pair<uint32_t, std::string>{0, "can't open Corpus.xml"}));
}

TEST_F(Corpus, CompareGivenFiles) {
  std::string s = dir.write("s.lrt", "d:C:ab:1-2\nd:C:ef:5-6\n");
  std::string t = dir.write("t.lrt", "d:C:ef:5-6\n");
  ASSERT_EQ(run(19, {{"SOURCE_REFERENCE", s}, {"SOURCE_TERM", "C"}, {"TARGET_REFERENCE", t}, {"TARGET_TERM", "C"}}),
            1);
  // One line is common to both files. Precision divides it by the source's 2 lines, 1/2 = 0.5000,
  // and recall by the target's 1 line, 1/1 = 1.0000.
  EXPECT_EQ(reply("COMPARE_STATS"), "PRECISION:0.5000(1/2)\nRECALL:1.0000(1/1)\n");
  EXPECT_EQ(reply("COMPARE_SOURCE_AND_TARGET"), "d:C:ef:5-6\n");
  EXPECT_EQ(reply("COMPARE_SOURCE_NOT_TARGET"), "d:C:ab:1-2\n");
  EXPECT_EQ(reply("COMPARE_TARGET_NOT_SOURCE"), "");
  // A given target compiles nothing: no progress replies, only the reply itself.
  EXPECT_EQ(seen_commands(), std::vector<uint32_t>{19});
  EXPECT_TRUE(errors.empty());

  std::string missing = dir.file("missing.lrt");
  EXPECT_EQ(run(19, {{"SOURCE_REFERENCE", s}, {"SOURCE_TERM", "C"}, {"TARGET_REFERENCE", missing},
                     {"TARGET_TERM", "C"}}),
            0);
  EXPECT_EQ(messages(), msgs{"can not open file: " + missing + "\n"});
  // The reply object still served the successful compare just before, so this shows that old
  // results do not survive into a failed one.
  EXPECT_EQ(reply("COMPARE_STATS"), "(unset)");
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], (std::pair<uint32_t, std::string>{0, "can not open file: " + missing + ""}));
}

TEST_F(Corpus, CompareRunsTheRuleSetOverTheDocuments) {
  // The repository is shared by the whole process, and another test may have set it up already.
  if (!get_parse_repository()) init_parse_repository();
  // A tokenizer that passes the build's self-test: blanks separate, braces are tokens.
  std::string seq = dir.write("braces.txt", "20,0\n7B,0\n7D,1\n");
  charset_tkize* cs = init_from_file_charset_utf8_tkize(seq.c_str());
  ASSERT_NE(cs, nullptr);
  tokenizer_o* tz = new_charset_tkize_tokenizer_o(cs);
  std::string tok = dir.path + "/braces.tok";
  ASSERT_EQ(save_tokenizer_o(tok.c_str(), tz), 1);
  free_tokenizer_o(tz, tz->owner);

  ASSERT_EQ(run(1, {{"PROJ_NAME", "proj"}, {"PROJ_DIR", dir.path + "/"}, {"LANG", "en"}}), 1);
  ASSERT_EQ(run(3, {{"TERM_NAME", "Greet"}, {"TERM_TREE_PATH", "/proj"}}), 1);
  ASSERT_EQ(run(5, {{"TERM_NAME", "Greet"}, {"TERM_DEF", "CONCEPT:Greet:hello"}}), 1);

  std::string docs = dir.path + "/docs";
  ASSERT_EQ(mkdir(docs.c_str(), 0700), 0);
  // Just a.txt and c.txt should be matched: the type is compared with case, against the last
  // extension, and a name without one does not count. The folder dir.txt made below must be passed
  // over as well.
  for (const char* name : {"a.txt", "a.TXT", "b.txt.bak", "README", "c.txt"})
    write_file_text(docs + "/" + name, "say hello");
  ASSERT_EQ(mkdir((docs + "/dir.txt").c_str(), 0700), 0);
  ASSERT_EQ(create(), 1);
  ASSERT_EQ(run(14, {{"CORPUS_DOCUMENT_FOLDER", docs}, {"CORPUS_DOCUMENT_TYPE", "txt"}}), 1);
  // Offsets count from 0 and include the last byte: in "say hello" the h is at 4 and the o at 8.
  std::string ref = dir.write("ref.lrt", docs + "/a.txt:Greet:hello:4-8\n");
  ASSERT_EQ(add("gold", ref), 1);

  seen_commands().clear();
  // With no TARGET_REFERENCE the target is produced by compiling the project and matching its
  // rules against the corpus documents.
  ASSERT_EQ(run(19, {{"SOURCE_REFERENCE", k + "/gold.lrt"},
                     {"SOURCE_TERM", "Greet"},
                     {"TARGET_TERM", "Greet"},
                     {"TOKENIZER_NAME", tok}}),
            1);
  EXPECT_EQ(messages(), msgs{});
  // The three progress replies of the compile, then the reply.
  EXPECT_EQ(seen_commands(), (std::vector<uint32_t>{9, 9, 9, 19}));
  std::string listing = file_text(dir.path + "/proj/en/Build/proj.lrt");
  std::vector<std::string> lines;
  for (size_t at = 0, nl; (nl = listing.find('\n', at)) != std::string::npos; at = nl + 1)
    lines.push_back(listing.substr(at, nl - at));
  // Folder entries come in no fixed order, so the lines are sorted before comparing.
  std::sort(lines.begin(), lines.end());
  EXPECT_EQ(lines, (std::vector<std::string>{docs + "/a.txt:Greet:hello:4-8", docs + "/c.txt:Greet:hello:4-8"}));
  // The reference's single line is found, 1/1, but the run also matched c.txt, so recall is 1 of 2
  // target lines.
  EXPECT_EQ(reply("COMPARE_STATS"), "PRECISION:1.0000(1/1)\nRECALL:0.5000(1/2)\n");
  EXPECT_EQ(reply("COMPARE_TARGET_NOT_SOURCE"), docs + "/c.txt:Greet:hello:4-8\n");
  EXPECT_EQ(reply("TEST_DOCUMENT_LRT_RESULT"), "");
  EXPECT_EQ(reply("TEST_DOCUMENT_XML_RESULT"), "");
  // Prints each captured error, which says more than a failed check for an empty list.
  for (size_t i = 0; i < errors.size(); i++) ADD_FAILURE() << errors[i].first << " " << errors[i].second;
}

TEST_F(Corpus, CommandsThroughTheEntryTable) {
  // Has to match execute_li_workspace in argument order: reply, workspace, request.
  typedef int32_t (*execute_fn)(li_workspace_reply*, li_workspace*, li_workspace_request*);
  clear_li_workspace_request(q);
  set_command_li_workspace_request(q, 11);
  set_property_li_workspace_request(q, "CORPUS_NAME", "main");
  set_property_li_workspace_request(q, "CORPUS_DIR", (dir.path + "/corpora/").c_str());
  EXPECT_EQ(slot_fn<execute_fn>(2240)(r, w, q), 1);
  // The request is not cleared, so the two names stay in it; saving works from the corpus that the
  // first call left in the workspace.
  set_command_li_workspace_request(q, 15);
  EXPECT_EQ(slot_fn<execute_fn>(2240)(r, w, q), 1);
  EXPECT_TRUE(exists(k + "/Corpus.xml"));
  EXPECT_TRUE(errors.empty());
}

}  // namespace
