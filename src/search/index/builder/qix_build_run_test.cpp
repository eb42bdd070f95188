// Build runs: whole indexes from document lists and directories, checked
// against an independent indexer; progress output; expansion terms.
#include "search/index/builder/qix_build_run.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "search/index/load/qix_load.h"
#include "search/index/records/posting_record.h"
#include "search/index/core/qix.h"
#include "search/index/core/qix_docs.h"
#include "search/index/core/qix_loader.h"
#include "search/index/alphabet/qix_alph.h"
#include "search/index/builder/qix_builder.h"
#include "search/index/builder/qix_builder_fixture.h"
#include "search/index/wildcard_expander/wildcard_expander.h"
#include "entry_fixture.h"
#include "automata/at_l13/at_l13_list.h"
#include "tokenizers/loader/tokenizer_o_2.h"
#include "tokenizers/tokenizer_o/tokenizer_ops.h"
#include "extract/concepts/concepts.h"
#include "extract/concepts/concepts_term_test_util.h"
#include "unicode/u_tokenizer_o/tokenizer_o.h"
#include "scratch_dir.h"
#include "test_support.h"

namespace {

using builder_fixture::make_builder;

// Writes a tokenizer that cuts at blanks, tabs and line ends; its path.
std::string whitespace_tokenizer(const scratch_dir& dir) {
  // The pattern names the characters a token may consist of, which is everything outside the three
  // separators, so punctuation and markup stay inside tokens.
  tokenizer_o* t = new_charset_from_str_tokenizer_o("[^ \t\n]");
  std::string path = dir.file("ws.tkzo");
  EXPECT_EQ(save_tokenizer_o(path.c_str(), t), 1);
  free_tokenizer_o(t, 0);
  return path;
}

// Body n of the generated corpus: words of a small vocabulary.
std::string body(uint32_t n) {
  std::string s;
  // The seed depends on n alone, so body(n) gives the same text at each call. The tests need that,
  // as they call it once for the document and again for the reference file.
  uint32_t x = n * 2654435761u + 11;
  // Between 10 and 16 words: body 8 has 10 + 1 = 11.
  for (uint32_t i = 0; i < 10 + n % 7; i++) {
    x = x * 1103515245u + 12345u;
    // The upper bits are used because the low bits of such a generator repeat after short periods.
    // For n of 0, x goes from 11 to 3548745448, whose upper half is 54149, and 54149 % 40 gives
    // "w29". With only 40 words, the postings of different documents overlap.
    s += (i ? " " : "") + std::string("w") + std::to_string((x >> 16) % 40);
  }
  return s;
}

// The loaded index of prefix through the entry table's loader slot.
qix* load_index(const std::string& prefix) {
  loader_qix* l = new_loader_qix();
  set_prefix_loader_qix(l, prefix.c_str());
  // Called through the numbered entry table and not by name, so the test also covers the slot. The
  // caller removes the returned index with rm_qix.
  auto load = slot_fn<qix* (*)(loader_qix*, plmr*, plmr*)>(2845);
  qix* x = load(l, nullptr, nullptr);
  free_loader_qix(l, 0);
  return x;
}

// Term text -> document numbers of its postings.
std::map<std::string, std::set<uint32_t>> term_documents(qix* x) {
  std::map<std::string, std::set<uint32_t>> out;
  const uint8_t* toc = (const uint8_t*)x->toc_map;
  for (uint32_t t = 0; t < x->term_count; t++) {
    const char* text = get_term_qix_alph(x->alph, t);
    // A term without documents has no records of its own at its offset; reading there would pick
    // up those of another term.
    if (!text || !x->term_doc_freq[t]) continue;
    uint64_t at = x->term_postings[t];
    uint32_t unit = 0;
    // The document frequency says how many records belong to the term; nothing in this loop looks
    // for an end mark.
    for (uint32_t i = 0; i < x->term_doc_freq[t]; i++) {
      uint32_t gap = 0, rest = 0;
      // The bytes left in the mapping are passed along so that the reader has a bound; n is the
      // length of the record it read.
      uint32_t n = read_posting_head_qix(toc + at, x->toc_size - at, &gap, &rest);
      EXPECT_NE(n, 0u) << text;
      // A length of 0 would leave the position where it is, so the loop gives up on this term
      // after the failed expectation.
      if (!n) break;
      // Records hold the distance from the previous unit, summed from 0: gaps of 3 and 2 mean
      // units 3 and 5.
      unit += gap;
      // Units are mapped back to their documents, and the set keeps one entry when a term occurs
      // in several units of the same document.
      out[text].insert(x->docs->unit_doc[unit]);
      at += n;
    }
  }
  return out;
}

// The same from Xapian over the bodies file (one document a line, docid - 1
// = document number).
std::map<std::string, std::set<uint32_t>> xapian_documents(const scratch_dir& dir, const std::string& bodies) {
  // The script takes the bodies file, the output file and the database path. It splits lines at
  // whitespace just as the test's tokenizer does, so both sides see the same terms, and writes
  // each term followed by its document numbers.
  std::string script = dir.write("xap.py",
                                 "import sys, xapian\n"
                                 "db = xapian.WritableDatabase(sys.argv[3], xapian.DB_CREATE_OR_OVERWRITE)\n"
                                 "for line in open(sys.argv[1]):\n"
                                 "    d = xapian.Document()\n"
                                 "    for i, w in enumerate(line.split()):\n"
                                 "        d.add_posting(w, i + 1)\n"
                                 "    db.add_document(d)\n"
                                 "out = open(sys.argv[2], 'w')\n"
                                 "for t in db.allterms():\n"
                                 "    out.write(t.term.decode() + ' ' + ' '.join(str(p.docid - 1) for p in "
                                 "db.postlist(t.term)) + '\\n')\n");
  std::string out = dir.file("xap.out");
  std::string command = "/usr/bin/python3 " + script + " " + bodies + " " + out + " " + dir.file("xapian.db");
  // The exit status is checked first, as a script that failed would leave no usable output to
  // compare with.
  EXPECT_EQ(system(command.c_str()), 0);
  std::map<std::string, std::set<uint32_t>> m;
  std::istringstream in(file_text(out));
  std::string line;
  // The first word of a line is the term; the numbers after it are read until the line runs out.
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string term;
    words >> term;
    uint32_t d;
    while (words >> d) m[term].insert(d);
  }
  return m;
}

// Tries the import in a child process with its output dropped, so a machine without the module
// skips the comparison instead of failing it.
bool python_xapian() { return system("/usr/bin/python3 -c 'import xapian' > /dev/null 2>&1") == 0; }

TEST(QixBuildList, FiftyDocumentsIndexLikeXapianAndTheWorkingDirectoryIsLeftAlone) {
  if (!python_xapian()) GTEST_SKIP() << "python3-xapian is not installed";
  capture_errors errors;
  scratch_dir dir;
  std::string list, bodies;
  for (uint32_t n = 0; n < 50; n++) {
    // The phrases cycle through p0 to p3, and the body is the same text as line n of the bodies
    // file, which makes the document numbers of both indexes comparable.
    std::string doc = "<xml><body>" + body(n) + "</body><phrase>p" + std::to_string(n % 4) + "</phrase></xml>";
    list += dir.write("d" + std::to_string(n) + ".xml", doc) + "\n";
    bodies += body(n) + "\n";
  }
  std::string tokenizer = whitespace_tokenizer(dir);
  // The build runs from a directory that already has a file named tmp_fields.conf; its text must
  // be the same afterwards.
  std::string cwd = dir.file("cwd");
  mkdir(cwd.c_str(), 0755);
  write_file_text(cwd + "/tmp_fields.conf", "mine\n");
  // The working directory belongs to the whole process, so it is saved here and put back right
  // after the build, before the result is asserted. An early exit there would otherwise leave
  // later tests in the scratch directory.
  char saved[4096];
  ASSERT_NE(getcwd(saved, sizeof saved), nullptr);
  ASSERT_EQ(chdir(cwd.c_str()), 0);
  // Reached through its entry table slot, with the same argument order as
  // build_index_from_list_qix.
  auto build = slot_fn<int32_t (*)(const char*, const char*, const char*, const char*)>(2821);
  testing::internal::CaptureStdout();
  int32_t built = build(dir.file("idx/x").c_str(), dir.write("list", list).c_str(), tokenizer.c_str(), nullptr);
  testing::internal::GetCapturedStdout();
  ASSERT_EQ(chdir(saved), 0);
  ASSERT_EQ(built, 1);
  EXPECT_EQ(file_text(cwd + "/tmp_fields.conf"), "mine\n");
  EXPECT_TRUE(errors.empty()) << errors[0].second;

  qix* x = load_index(dir.file("idx/x"));
  ASSERT_NE(x, nullptr);
  ASSERT_EQ(x->docs->doc_count, 50u);
  std::map<std::string, std::set<uint32_t>> ours = term_documents(x);
  // The maps must be equal as a whole. The reference holds only the words of the bodies, so a
  // phrase value turning up among the postings would fail here too.
  EXPECT_EQ(ours, xapian_documents(dir, dir.write("bodies", bodies)));
  // The phrase field's values are boolean terms of their documents.
  const uint32_t* ids = nullptr;
  // Document 6 has the phrase p2, since 6 % 4 is 2. The term spells the value as character codes:
  // 112 is "p" and 50 is "2".
  ASSERT_EQ(get_doc_bool_terms_qix_docs(&ids, x->docs, 6), 1u);
  EXPECT_STREQ(get_term_qix_alph(x->alph, ids[0]), "xybt-phrase-x112x50");
  rm_qix(x, 0);
}

// A builder of the fixture's configuration (plus options) over count documents.
qix_builder* corpus_builder(const scratch_dir& dir, uint32_t count, const std::string& config,
                            std::vector<std::pair<std::string, std::string>> extra = {}) {
  std::vector<std::pair<std::string, std::string>> options = {
      {"-fields", dir.write("fields", config)},
      {"-ext", "xml xml"},
      {"-list", builder_fixture::write_corpus(dir, "list", 0, count)},
      {"-prefix", dir.file("out/idx")}};
  // The extra options go after the common ones, and all of them reach make_builder as one list.
  options.insert(options.end(), extra.begin(), extra.end());
  return make_builder(options);
}

TEST(QixBuildRun, ProgressAsMessagesAndInTheLog) {
  capture_errors errors;
  {
    // No documents: the two lines of each phase and a loadable empty index.
    scratch_dir dir;
    qix_builder* b = corpus_builder(dir, 0, builder_fixture::CONFIG);
    ASSERT_NE(b, nullptr);
    // The quiet setting outlasts this builder, so it is switched back on right after the build.
    set_quiet_builders(0);
    testing::internal::CaptureStdout();
    qix* x = build_index_from_builder_qix(b, nullptr);
    std::string out = testing::internal::GetCapturedStdout();
    set_quiet_builders(1);
    ASSERT_NE(x, nullptr);
    // Progress goes to the report handler, so nothing may appear on standard output even with
    // messages turned on.
    EXPECT_EQ(out, "");
    std::vector<std::string> said;
    for (size_t i = 0; i < errors.size(); i++)
      if (errors[i].first == ERR_MESSAGE) said.push_back(errors[i].second);
    // With no units and no terms, neither phase gets to a "%d..." message; only the opening and
    // closing message of each is left.
    EXPECT_EQ(said, (std::vector<std::string>{"Document ID: ", "0.", "Processing 0 terms: ", "0."}));
    // Cleared so that the check at the end of the test sees only what the logged build reports.
    errors.clear();
    ASSERT_EQ(write_index_file_qix(dir.file("out/idx").c_str(), x), 1);
    rm_qix(x, 0);
    free_qix_builder(b, 0);
    qix* loaded = load_index(dir.file("out/idx"));
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->docs->doc_count, 0u);
    // An empty postings file has nothing to map, so the loaded size must be 0 and the load must
    // still succeed.
    EXPECT_EQ(loaded->toc_size, 0u);
    rm_qix(loaded, 0);
  }
  {
    // 1100 documents of two units: reading lines at units 0, 1000, 2000 and
    // the end; the postings log starts at term 0 and ends with the count.
    scratch_dir dir;
    qix_builder* b = corpus_builder(dir, 1100, builder_fixture::CONFIG,
                                    {{"-log_level", "1"}, {"-log_prefix", dir.file("build")}});
    testing::internal::CaptureStdout();
    qix* x = build_index_from_builder_qix(b, nullptr);
    std::string out = testing::internal::GetCapturedStdout();
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(out, "");
    std::string log = file_text(dir.file("build.log"));
    std::vector<std::string> reading;
    std::vector<std::string> terms;
    std::istringstream in(log);
    std::string line;
    while (std::getline(in, line)) {
      size_t fields = line.find("FIELDS="), term = line.find("TERM: ");
      // Cuts out just the FIELDS value up to the next blank, as the time in front of it differs
      // from run to run.
      if (fields != std::string::npos) reading.push_back(line.substr(fields, line.find(' ', fields) - fields));
      if (term != std::string::npos) terms.push_back(line.substr(term));
    }
    // 1100 documents of two units make 2200 units: a line at every thousandth from 0, then the
    // closing line with the total.
    EXPECT_EQ(reading, (std::vector<std::string>{"FIELDS=0", "FIELDS=1000", "FIELDS=2000", "FIELDS=2200"}));
    // Only the first and last term lines are certain. Those between them appear every 10 seconds,
    // so their number depends on how fast the merge runs.
    ASSERT_GE(terms.size(), 2u);
    EXPECT_EQ(terms.front(), "TERM: 0");
    EXPECT_EQ(terms.back(), "TERM: " + std::to_string(x->term_count));
    // The time is the clock's, not the run's.
    EXPECT_GT(atol(log.c_str() + log.find("TIME=") + 5), 1700000000L);
    rm_qix(x, 0);
    free_qix_builder(b, 0);
  }
  // With a log open the builder sends no progress messages, so the second build must leave the
  // list empty.
  EXPECT_TRUE(errors.empty());
}

TEST(QixBuildRun, ExpansionTermsAreLongerThanTwoBytesAndLowerCased) {
  capture_errors errors;
  scratch_dir dir;
  std::string docs = dir.write("a.xml", "<d><title>Ab ABC xyZ</title><body>zz Hello</body></d>") + "\n" +
                     dir.write("b.xml", "<d><title>ok Fine</title><body>abcd</body></d>") + "\n";
  qix_builder* b = make_builder({{"-fields", dir.write("fields", "std:title:title\nstd:body:body\nwildcard:title\n")},
                                 {"-ext", "xml xml"},
                                 {"-list", dir.write("list", docs)},
                                 {"-prefix", dir.file("idx")}});
  ASSERT_NE(b, nullptr);
  testing::internal::CaptureStdout();
  qix* x = build_index_from_builder_qix(b, nullptr);
  testing::internal::GetCapturedStdout();
  ASSERT_NE(x, nullptr);
  // Only the wildcard field's terms, in the order met, duplicates kept.
  EXPECT_EQ(file_text(dir.file("idx.expt")), "abc\nxyz\nfine\n");
  // The expander of those terms: header words, then its own form.
  std::string expo = file_text(dir.file("idx.expo"));
  // Asserted before the copy below, which reads 16 bytes whatever the file holds.
  ASSERT_GE(expo.size(), 16u);
  uint32_t words[4];
  memcpy(words, expo.data(), 16);
  EXPECT_EQ(std::vector<uint32_t>(words, words + 4), (std::vector<uint32_t>{1, 875987, 875987, 1}));
  qix_wildcard_expander* e = load_qix_wildcard_expander(dir.file("idx.expo").c_str());
  ASSERT_NE(e, nullptr);
  EXPECT_NE(e->automaton, nullptr);
  free_qix_wildcard_expander(e, 0);
  rm_qix(x, 0);
  free_qix_builder(b, 0);

  // Zero documents write an empty list.
  b = make_builder({{"-fields", dir.file("fields")},
                    {"-ext", "xml xml"},
                    {"-list", dir.write("empty", "")},
                    {"-prefix", dir.file("none")}});
  testing::internal::CaptureStdout();
  x = build_index_from_builder_qix(b, nullptr);
  testing::internal::GetCapturedStdout();
  ASSERT_NE(x, nullptr);
  EXPECT_EQ(file_text(dir.file("none.expt")), "");
  // Comparing with an empty text does not prove that there is a file. access gives -1 for a
  // missing one, so this shows P.expt was created even without documents.
  EXPECT_NE(access(dir.file("none.expt").c_str(), F_OK), -1);
  rm_qix(x, 0);
  free_qix_builder(b, 0);
  EXPECT_TRUE(errors.empty());
}

TEST(QixBuildRun, ChunkOnlyRunGivesNoIndexAndAFailedPostingsFileIsReported) {
  capture_errors errors;
  scratch_dir dir;
  qix_builder* b = corpus_builder(dir, 5, builder_fixture::CONFIG, {{"-chunk_only", "-"}});
  testing::internal::CaptureStdout();
  EXPECT_EQ(build_index_from_builder_qix(b, nullptr), nullptr);
  testing::internal::GetCapturedStdout();
  // The chunk must be on disk while the postings file must not exist, because a chunk-only run
  // stops before the merge.
  EXPECT_EQ(access(dir.file("out/idx.0.cnk").c_str(), F_OK), 0);
  EXPECT_NE(access(dir.file("out/idx.toc").c_str(), F_OK), 0);
  // The documents were still read and counted; only the index is left out.
  EXPECT_EQ(b->document_count, 5u);
  free_qix_builder(b, 0);
  EXPECT_TRUE(errors.empty());

  // A postings file that cannot be created: its message, no index.
  b = corpus_builder(dir, 5, builder_fixture::CONFIG);
  // A directory in the place of P.toc makes opening it for writing fail. Its parent exists already
  // from the chunk-only run above.
  mkdir(dir.file("out/idx.toc").c_str(), 0755);
  testing::internal::CaptureStdout();
  EXPECT_EQ(build_index_from_builder_qix(b, nullptr), nullptr);
  testing::internal::GetCapturedStdout();
  ASSERT_FALSE(errors.empty());
  // The last report is the one that counts, and it arrives without the newline that write_postings
  // puts in its text.
  EXPECT_EQ(errors[errors.size() - 1].second, "can't open toc file");
  free_qix_builder(b, 0);
}

// Boolean term texts of every document of the index.
std::set<std::string> bool_terms(qix* x) {
  // Gathered over all documents as a set, so a term shared by several documents appears once.
  std::set<std::string> out;
  for (uint32_t d = 0; d < x->docs->doc_count; d++) {
    const uint32_t* ids = nullptr;
    uint32_t n = get_doc_bool_terms_qix_docs(&ids, x->docs, d);
    for (uint32_t i = 0; i < n; i++) out.insert(get_term_qix_alph(x->alph, ids[i]));
  }
  return out;
}

TEST(QixBuildPhrases, DirectoryTreeBecomesEscapedDocumentsWithTheirConcepts) {
  capture_errors errors;
  scratch_dir dir;
  std::string in = dir.file("in");
  mkdir(in.c_str(), 0755);
  mkdir((in + "/sub").c_str(), 0755);
  write_file_text(in + "/a.html", "<html><body><p>My cat sleeps</p></body></html>");
  // The text contains closing tags and a phrase element of its own. Copied without escaping, it
  // would end the body early and add a phrase "x" to the index.
  write_file_text(in + "/note.txt", "NYC is big </body><phrase>x</phrase><body> and a bare < sign");
  write_file_text(in + "/d.xml", "<doc><t>cat lights</t></doc>");
  write_file_text(in + "/sub/b.txt", "another cat");
  // The link leads back to the input root, so a walk that entered it would meet the same files
  // again.
  ASSERT_EQ(symlink(in.c_str(), (in + "/loop").c_str()), 0);
  concepts* set = concepts_test::term_set(dir, {"animal", "city"}, {"cat,0", "NYC,1"});
  std::string concepts_path = dir.file("set.cpt");
  ASSERT_EQ(write_to_file_concepts(concepts_path.c_str(), set), 1);
  free_concepts(set, 0);

  auto build = slot_fn<int32_t (*)(const char*, const char*, const char*, const char*, const char*, const char*,
                                   const char*)>(2748);
  std::string out = dir.file("out"), list = dir.file("docs.list"), prefix = dir.file("idx/p");
  testing::internal::CaptureStdout();
  int32_t built = build(in.c_str(), out.c_str(), concepts_path.c_str(), list.c_str(), nullptr, nullptr, prefix.c_str());
  testing::internal::GetCapturedStdout();
  ASSERT_EQ(built, 1);
  // Each document once: the symlinked root is not walked again.
  std::vector<std::string> listed;
  std::istringstream lines(file_text(list));
  for (std::string line; std::getline(lines, line);) listed.push_back(line);
  // The order in which a directory is walked is not fixed, so the list is sorted before it is
  // compared.
  std::sort(listed.begin(), listed.end());
  // The suffix is added to the full name, so "d.xml" becomes "d.xml.xml" and files that differ
  // only in extension do not collide.
  EXPECT_EQ(listed, (std::vector<std::string>{out + "/a.html.xml", out + "/d.xml.xml", out + "/note.txt.xml",
                                               out + "/sub/b.txt.xml"}));
  std::string note = file_text(out + "/note.txt.xml");
  EXPECT_NE(note.find("&lt;/body&gt;&lt;phrase&gt;x&lt;/phrase&gt;&lt;body&gt; and a bare &lt; sign"),
            std::string::npos)
      << note;
  EXPECT_NE(note.find("  <phrase>NYC</phrase>\n"), std::string::npos) << note;
  // Python's own XML parser serves as an independent check that the written files are well formed;
  // a single bad one raises an error and makes the exit status nonzero.
  std::string parse = "/usr/bin/python3 -c 'import sys, xml.dom.minidom\nfor f in sys.argv[1:]: "
                      "xml.dom.minidom.parse(f)'";
  for (const std::string& f : listed) parse += " " + f;
  EXPECT_EQ(system(parse.c_str()), 0);

  qix* x = load_index(prefix);
  ASSERT_NE(x, nullptr);
  EXPECT_EQ(x->docs->doc_count, 4u);
  // "cat" and "NYC" are phrases; nothing came from the planted text.
  EXPECT_EQ(bool_terms(x), (std::set<std::string>{"xybt-phrase-x99x97x116", "xybt-phrase-x78x89x67"}));
  rm_qix(x, 0);

  // A concepts file that does not load: 0 and nothing written.
  std::string none = dir.file("none");
  // The directory "none" is never created, so the concepts path inside it cannot be opened. The
  // other outputs are named under or beside it, which lets the two checks below show that nothing
  // was written.
  EXPECT_EQ(build(in.c_str(), (none + "/out").c_str(), (none + "/set.cpt").c_str(), (none + ".list").c_str(),
                  nullptr, nullptr, (none + "/idx").c_str()),
            0);
  EXPECT_NE(access(none.c_str(), F_OK), 0);
  EXPECT_NE(access((none + ".list").c_str(), F_OK), 0);
}

TEST(QixBuildList, AwkwardDocumentsAreIndexedOrSkipped) {
  capture_errors errors;
  scratch_dir dir;
  std::string nul = "<xml><body>before";
  // The zero byte is added as a single character, since appending a string literal would stop in
  // front of it.
  nul += '\0';
  nul += " after</body></xml>";
  std::string huge = "<xml><body>";
  // 100000 words from 977 different ones, word0 to word976, make a single field of nearly 790000
  // bytes.
  for (uint32_t i = 0; i < 100000; i++) huge += "word" + std::to_string(i % 977) + " ";
  huge += "</body></xml>";
  // Five paths are listed, but missing.xml is never written and empty.xml has no bytes.
  std::string list = dir.write("nul.xml", nul) + "\n" + dir.write("huge.xml", huge) + "\n" + dir.file("missing.xml") +
                     "\n" + dir.write("markup.xml", "<xml><body>a <b>bold</b> &amp; <i>x</i></body></xml>") + "\n" +
                     dir.write("empty.xml", "") + "\n";
  std::string tokenizer = whitespace_tokenizer(dir);
  testing::internal::CaptureStdout();
  int32_t built = build_index_from_list_qix(dir.file("x").c_str(), dir.write("list", list).c_str(), tokenizer.c_str(),
                                            nullptr);
  testing::internal::GetCapturedStdout();
  // Documents that cannot be used must not fail the build; the others are still indexed.
  ASSERT_EQ(built, 1);
  qix* x = load_index(dir.file("x"));
  ASSERT_NE(x, nullptr);
  std::map<std::string, std::set<uint32_t>> terms = term_documents(x);
  // The huge field whole; the markup document's text, however its reader cuts it.
  EXPECT_EQ(terms["word976"].size(), 1u);
  bool bold = false;
  // Looks for a part of a term, because the tokenizer cuts only at whitespace and a tag could stay
  // attached to the word.
  for (auto& t : terms) bold = bold || t.first.find("bold") != std::string::npos;
  EXPECT_TRUE(bold);
  // "word976" occurs only in the huge document and "bold" only in the markup one, so these are the
  // two that count; the other three paths add no document.
  EXPECT_EQ(x->docs->doc_count, 2u);
  rm_qix(x, 0);
}

}  // namespace
