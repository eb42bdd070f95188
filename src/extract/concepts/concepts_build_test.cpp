// The concept set build: a whole configuration built through the entry table,
// saved, loaded and run; progress and the cancel flag; the hierarchy.
#include "extract/concepts/concepts_build.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "entry_fixture.h"
#include "termlookup/classifier/term_test_util.h"
#include "termlookup/clmatcher/clmatcher.h"
#include "tokenizers/case/case_semantic.h"
#include "containers/hash/hash_string.h"
#include "containers/static_hash/static_hash_string.h"
#include "base/array/int_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "base/array/ptr_array.h"
#include "base/static_tables/static_int_lists.h"
#include "extract/concepts/concepts.h"
#include "extract/concepts/concepts_build_test_util.h"
#include "extract/concepts/concepts_context.h"
#include "extract/concepts/concepts_extract.h"
#include "extract/concepts/concepts_result.h"
#include "extract/extraction_data/qx_data.h"
#include "categorize/categorizer/mcatobj.h"
#include "categorize/categorizer/mcatobj_result.h"
#include "extract/extraction_data/qx_run_test_util.h"
#include "termlookup/classifier/classifier.h"
#include "scoped_env.h"
#include "scratch_dir.h"
#include "test_support.h"

namespace {

using build_fn = concepts* (*)(const char*, const char*);
using save_fn = int32_t (*)(const char*, concepts*);
using load_fn = concepts* (*)(const char*);
using extract_fn = uint32_t (*)(concepts_result*, const char*, concepts*, concepts_context*, concepts_workspace*);
using messages = std::vector<std::pair<uint32_t, std::string>>;

// Copies the captured (code, text) pairs into a plain vector, so that one comparison checks the
// number, the order and the wording of the messages together. An extra or repeated message fails a
// test just as a missing one does.
messages all(const capture_errors& e) {
  messages m;
  for (size_t i = 0; i < e.size(); i++) m.push_back(e[i]);
  return m;
}

// A synonym matcher file: "cur" is read as "dog" (one length, so positions
// read the same in the input and in the replaced text).
std::string synonym_file(const concepts_build_test::resources& r) {
  // The matcher is written under the resource directory and only its path goes back, because the
  // configuration names it in a SYNONYM_LIST line and the build has to read it from disk.
  std::string path = r.file("synonyms.clm");
  classifier* terms = term_test::build(r.dir, {"cur,dog"}, 1);
  tokenizer_o* words = new_charset_from_str_tokenizer_o("[A-Za-z]");
  FILE* cf = stream_with_text("CASE_STANDARD\nAa\n\n");
  case_semantic* cs = load_from_txt_stream_case_semantic(cf);
  // The stream serves only to hand the case table to the loader, so it is closed as soon as the
  // table object exists.
  fclose(cf);
  clmatcher* m = new_clmatcher(words, terms, cs);
  FILE* out = fopen(path.c_str(), "wb");
  // The tagged header has to come before the matcher's own data, since a reader of the file meets
  // the bytes in this order.
  write_header_stream(out, 1, CLMATCHER_TAG);
  write_clmatcher(out, m);
  close_file_cookies(out);
  free_clmatcher(m, 0);
  return path;
}

// An offset in full_offsets points at the start of a NUL-terminated name inside the shared
// concept_names buffer. The index must be below full_offsets->size, which can be smaller than
// nb_concepts: concepts brought by a categorizer have a leaf offset only.
std::string full_name(concepts* s, uint32_t i) { return s->concept_names->buf + get_int_array(s->full_offsets, i); }

// "full type:text:start-end" per result, in result order.
std::vector<std::string> found(concepts* set, const char* text) {
  // The result is created for one particular set, and the same set has to be passed to the
  // extraction and to the type lookup below, because results refer to concepts by their numbers in
  // it.
  concepts_result* result = new_concepts_result(set);
  concepts_context* context = new_concepts_context();
  // Keep every match: several concepts share one span here.
  set_match_type_concepts_context(context, 0);
  concepts_workspace* workspace = new_concepts_workspace();
  std::vector<std::string> out;
  // The extraction goes through the entry table, while the results are read back with direct
  // calls. The return value is the number of results and bounds the index i below.
  uint32_t n = slot_fn<extract_fn>(215)(result, text, set, context, workspace);
  d_string_holder type, match;
  for (uint32_t i = 0; i < n; i++) {
    uint32_t s = 0, e = 0;
    get_full_type_concepts_result(type.s, i, set, result);
    get_string_concepts_result(match.s, i, result);
    get_position_concepts_result(&s, &e, i, result);
    // The row is copied out at once because type and match are refilled on the next turn. Both
    // positions are byte offsets and the end is inclusive: "dog" starting at byte 2 reads "2-4".
    out.push_back(std::string(type.s->buf) + ":" + match.s->buf + ":" + std::to_string(s) + "-" + std::to_string(e));
  }
  free_concepts_result(result, 0);
  free_concepts_context(context, 0);
  free_concepts_workspace(workspace, 0);
  return out;
}

}  // namespace


// One table of configurations, each checked on its intermediate file and its
// outcome.
TEST(ConceptsBuild, IntermediateFileAndOutcome) {
  concepts_build_test::resources r;
  scratch_dir tmp;
  // Declared after tmp, so it is destroyed before the directory object whose path it uses.
  scoped_env env("TMPDIR", tmp.path.c_str());
  const std::string m = r.matcher;
  // The first line __REGEX__ decides how a list is compiled: a CLASSIFIER concept given this file
  // is expected to come out as a REGEX pattern, and a CLASSIFIER/I concept as an IREGEX one.
  const std::string re = r.write("re.txt", "__REGEX__\nw[a-z]+k,\n");
  // Same content as re.txt under another path, so that the TEXT lines of the intermediate file
  // show which list went to which pattern.
  const std::string re2 = r.write("re2.txt", "__REGEX__\nw[a-z]+k,\n");
  const std::string words = r.write("words.txt", "dog,\n");
  const std::string words2 = r.write("words2.txt", "cat,x\n");
  // Only a path: nothing is written there, so opening it fails. The build is still expected to
  // succeed, with one message and the pattern kept as a CLASSIFIER.
  const std::string missing = r.file("missing.txt");
  // The reference !verb must name a concept already defined when the grammar is read. The same
  // file therefore works after the "verb" line and fails the build before it.
  const std::string g = r.write("g.txt", "#ROOT *S\n*S = !verb\n");
  // "two" is the leaf name of "y/two", the last entry of the precompiled concepts list, and no
  // CONCEPT line defines it. The grammar can be built only if that list makes the name known.
  const std::string g2 = r.write("g2.txt", "#ROOT *S\n*S = !two\n");
  const std::string doc = r.write("taxonomy.xml", "<Topic r:id=\"A\">\n<Rules>\"a\"</Rules>\n</Topic>\n");
  const std::string pre = r.file("pre.cl");
  {
    // This classifier exists only to be saved as the precompiled data file. The cases use its
    // path, so the object is released as soon as it is on disk.
    classifier* c = qx_run_test::term_classifier(r.dir, {"cat,0"});
    ASSERT_NE(c, nullptr);
    save_classifier(pre.c_str(), c);
    release_classifier(c, 0);
  }
  // Gives the expected opening of the intermediate file. The pattern count includes a concept line
  // that fails later: "CONCEPT=broken" expects 1 although no section follows. The level count is
  // the highest LEVEL plus one, and 1 when there are no patterns, so a grammar over "verb" (levels
  // 0 and 1) expects 2.
  auto header = [&](int patterns, int levels) {
    return "TAGGER=" + r.tagger + "\nLEXSYNTAX=" + r.lex + "\nNB_PATTERNS=" + std::to_string(patterns) +
           "\nNB_LEVELS=" + std::to_string(levels) + "\nTOKENIZER=" + r.tokenizer +
           "\n\nNB_SEMANTIC_DICTIONARIES=0\n\n";
  };
  // Shared by the cases that define "verb" first. A matcher depends on no other concept and so
  // sits at level 0, which puts a grammar using it at level 1.
  const std::string verb_section = "\nPATTERN_0=MATCHER\nNAME=verb\nLEVEL=0\nMATCHER=" + m + "\n";
  // Each case is a configuration body with its expected file, outcome, messages in order and
  // relation texts. The file is compared for failed builds too, since one that stops at a bad
  // concept leaves what it had written: header and "verb" section in the case of the unknown type
  // WORDS.
  const struct {
    const char* what;
    std::string body;        // after the resource lines
    std::string config;      // the intermediate file; "-" when there is none
    bool built;
    messages expected;
    std::string relation;    // the stored relation texts
  } cases[] = {
      {"no concept and no relation", "", header(0, 1), true, {}, ""},
      {"header lines in their order",
       "SEMANTIC_DICTIONARY=" + words + "\nFULL_FPAT=2\nCASE_SEMANTIC=" + r.cases + "\nPARAGRAPH_FPAT=para.fpat\n" +
           "SEMANTIC_DICTIONARY=" + words2 + "\n",
       "PARAGRAPH_FPAT=para.fpat\nTAGGER=" + r.tagger + "\nLEXSYNTAX=" + r.lex + "\nCASE_SEMANTIC=" + r.cases +
           "\nNB_PATTERNS=0\nNB_LEVELS=1\nTOKENIZER=" + r.tokenizer + "\n\nFULL_FPAT=2\nNB_SEMANTIC_DICTIONARIES=2\n" +
           "SEMANTIC_DICTIONARY=" + words + "\nSEMANTIC_DICTIONARY=" + words2 + "\n\n",
       true, {}, ""},
      {"the anchors line over its first 17 characters", "INDIVIDUAL_ANCHOR\n", "INDIVIDUAL_ANCHORS\n" + header(0, 1),
       true, {}, ""},
      {"a case-insensitive regular expression", "CONCEPT=walking:REGEX/I:" + re + "\n",
       header(1, 1) + "\nPATTERN_0=IREGEX\nNAME=walking\nLEVEL=0\nTEXT=" + re + "\n", true, {}, ""},
      {"a case-insensitive grammar keeps its kind",
       "CONCEPT=verb:MATCHER:" + m + "\nCONCEPT=go:GRAMMAR/I:" + g + "\n",
       header(2, 2) + verb_section + "\nPATTERN_1=GRAMMAR\nNAME=go\nLEVEL=1\nROOT=*S\nTEXT=" + g + "\n", true,
       {{0, "Syntax error in relation definition: CONCEPT=go:GRAMMAR/I:" + g +
                "...\nOnly classifier concepts can be case insensitive."}},
       ""},
      {"classifier lists that are regular expressions, and one that does not open",
       "CONCEPT=a:CLASSIFIER:" + re + "\nCONCEPT=b:CLASSIFIER/I:" + re2 + "\nCONCEPT=c:CLASSIFIER:" + missing + "\n",
       header(3, 1) + "\nPATTERN_0=REGEX\nNAME=a\nLEVEL=0\nTEXT=" + re + "\n\nPATTERN_1=IREGEX\nNAME=b\nLEVEL=0\nTEXT=" +
           re2 + "\n\nPATTERN_2=CLASSIFIER\nNAME=c\nLEVEL=0\nTEXT=" + missing + "\n",
       true, {{0, missing + ": cannot open file"}}, ""},
      {"a grammar naming a concept defined later",
       "CONCEPT=go:GRAMMAR:" + g + "\nCONCEPT=verb:MATCHER:" + m + "\n", "-", false,
       {{0, g + ": undefined concept \"verb\""}}, ""},
      {"a relation's argument text loses its blanks",
       "CONCEPT=verb:MATCHER:" + m + "\nRELATION=acts:GRAMMAR:" + g + ": who , what now\n",
       header(2, 2) + verb_section + "\nPATTERN_1=GRAMMAR\nNAME=acts\nLEVEL=1\nROOT=*S\nTEXT=" + g + "\n", true, {},
       std::string("who,whatnow\0", 12)},
      {"the last precompiled concept is known to grammars",
       "PRECOMPILED_DATA=" + pre + "\nPRECOMPILED_CONCEPTS=x/one, y/two\nCONCEPT=go:GRAMMAR:" + g2 + "\n",
       header(1, 2) + "PRECOMPILED_DATA=" + pre + "\nPRECOMPILED_PATTERNS=x/one, y/two\n" +
           "\nPATTERN_0=GRAMMAR\nNAME=go\nLEVEL=1\nROOT=*S\nTEXT=" + g2 + "\n",
       true, {}, ""},
      {"a taxonomy document without case tables", "RESTRICTED_CONCEPTS=" + doc + "\n", header(0, 1), true,
       {{1, doc + ": taxonomy document not imported: it needs a TOKENIZER and a CASE_SEMANTIC or CASE_MAPPING."}},
       ""},
      {"a concept of no known type", "CONCEPT=verb:MATCHER:" + m + "\nCONCEPT=x:WORDS:" + words + "\n",
       header(2, 1) + verb_section, false, {{0, "Unknown concept type."}}, ""},
      {"a concept line without a type", "CONCEPT=broken\n", header(1, 1), false,
       {{0, "Syntax error in concept definition: CONCEPT=broken..."}, {0, "Unknown concept type."}}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A new capture for each case, so the messages of an earlier configuration cannot count
    // towards this one.
    capture_errors errors;
    const std::string prefix = r.file("out");
    // The cases share one prefix and the build leaves its file on disk. Without this removal, the
    // case that expects no file would find the one written by the case before it.
    unlink((prefix + ".config").c_str());
    const std::string config = r.write("c.cfg", r.head() + c.body);
    // Keeps what the build prints on stderr out of the test output. The text is dropped; the
    // messages to be checked come through capture_errors. Each capture must be ended before the
    // next one starts.
    testing::internal::CaptureStderr();
    concepts* set = build_from_config_concepts(config.c_str(), prefix.c_str());
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(set != nullptr, c.built);
    EXPECT_EQ(all(errors), c.expected);
    // "-" asks that the file does not exist, which is different from an empty file. It is used for
    // the grammar that names a concept defined later, where the build stops before writing.
    if (c.config == "-")
      EXPECT_NE(access((prefix + ".config").c_str(), F_OK), 0);
    else
      EXPECT_EQ(file_text(prefix + ".config"), c.config);
    if (!set) continue;
    // The string is built from buffer and length, because the stored text includes its closing
    // NUL: " who , what now" becomes "who,whatnow", 11 characters and the NUL, so 12 bytes. A set
    // without relations may have a null buffer, which counts as "".
    EXPECT_EQ(set->relation_texts ? std::string(set->relation_texts->buf, set->relation_texts->len) : "", c.relation);
    if (!c.relation.empty()) {
      ASSERT_NE(set->relation_index, nullptr);
      // The index holds the position among the relation texts, not the concept number: "acts" is
      // concept 1 after "verb", yet its text is entry 0.
      EXPECT_EQ(find_hash_string("acts", set->relation_index), 0u);
    }
    free_concepts(set, 0);
  }
}

TEST(ConceptsBuild, WholeConfigurationBuiltSavedLoadedAndRun) {
  concepts_build_test::resources r;
  scratch_dir tmp;
  scoped_env env("TMPDIR", tmp.path.c_str());
  // One capture covers build, save, load and extraction, so the check at the end also catches
  // messages that come after the build.
  capture_errors errors;
  r.write("animals.txt", "dog,\n");
  r.write("motion.txt", "__REGEX__\nwalk,\n");
  r.write("pet.txt", "#ROOT *S\n*S = !animal\n");
  r.write("rel.txt", "# ROOT *R\n*R = !animal\n");
  // The definitions get their numbers in file order: animal 0, motion 1, animal/kind/pet 2, owns
  // 3. The word list matches "dog", and both grammars are built on !animal, so one "dog" is
  // expected to give three results over the same span.
  std::string config = r.write("whole.cfg", r.head() + "SYNONYM_LIST=" + synonym_file(r) +
                                                "\nCONCEPT=animal:CLASSIFIER:" + r.file("animals.txt") +
                                                "\nCONCEPT=motion:REGEX/I:" + r.file("motion.txt") +
                                                "\nEMPTY_CONCEPT=animal/kind\n"
                                                "CONCEPT=animal/kind/pet:GRAMMAR:" + r.file("pet.txt") +
                                                "\nRELATION=owns:GRAMMAR:" + r.file("rel.txt") + ":who, what\n");
  testing::internal::CaptureStderr();
  concepts* built = slot_fn<build_fn>(132)(config.c_str(), r.file("whole").c_str());
  testing::internal::GetCapturedStderr();
  ASSERT_NE(built, nullptr) << (errors.empty() ? "" : errors[0].second);
  // The empty concept hands its child to "animal" without a word.
  EXPECT_EQ(all(errors), messages{});
  // The EMPTY_CONCEPT line takes no number while the RELATION line does, so three concepts and one
  // relation make 4. The pattern count agrees because each of the four has its own pattern.
  EXPECT_EQ(built->nb_concepts, 4u);
  EXPECT_EQ(built->extraction->nb_patterns, 4u);
  std::string saved = r.file("whole.concepts");
  ASSERT_EQ(slot_fn<save_fn>(182)(saved.c_str(), built), 1);
  // The built set is gone before the file is loaded, so the checks below can only be met by what
  // was saved.
  slot_fn<void (*)(concepts*, uint32_t)>(131)(built, 0);

  concepts* set = slot_fn<load_fn>(185)(saved.c_str());
  ASSERT_NE(set, nullptr);
  ASSERT_EQ(set->nb_concepts, 4u);
  const char* names[] = {"animal", "motion", "animal/kind/pet", "owns"};
  for (uint32_t i = 0; i < 4; i++) {
    EXPECT_EQ(full_name(set, i), names[i]);
    // A concept is found by its full name here and by its leaf name just below. Both keys must
    // lead to the same number, as "animal/kind/pet" and "pet" both give 2.
    EXPECT_EQ(find_static_hash_string(names[i], set->name_index), i);
  }
  EXPECT_EQ(find_static_hash_string("pet", set->name_index), 2u);
  // "animal/kind" is empty and has no number, so its child 2 is listed directly under "animal",
  // which is concept 0.
  EXPECT_EQ(get_static_int_lists(set->children, 0, 0), 2u);
  // 100000000 is the "no entry" value, not a concept number. Code that walks the children must
  // test for it before using the value as an index.
  EXPECT_EQ(get_static_int_lists(set->children, 2, 0), 100000000u);
  EXPECT_EQ(std::string(set->relation_texts->buf, set->relation_texts->len), std::string("who,what\0", 9));
  // "animal" is at level 0 and the grammars that refer to it are one above. The level table is
  // asked by leaf name, "pet", and not by full name.
  EXPECT_EQ(set->max_level, 1u);
  EXPECT_EQ(find_hash_string("pet", set->concept_levels), 1u);
  // Checked before the extraction, whose expected rows depend on the replacement: in "a cur may
  // WALK" the word "cur" fills bytes 2 to 4 and is reported as "dog", and "WALK" fills bytes 10 to
  // 13.
  ASSERT_NE(set->synonym_matcher, nullptr);
  // "cur" is read as "dog"; the regular expression ignores case.
  EXPECT_EQ(found(set, "a cur may WALK"),
            (std::vector<std::string>{"animal:dog:2-4", "animal/kind/pet:dog:2-4", "owns:dog:2-4",
                                      "motion:WALK:10-13"}));
  free_concepts(set, 0);
  EXPECT_EQ(all(errors), messages{});
}

namespace {

// Carries both directions of the exchange with the build: the messages it sent, and the flag it
// reads through the pointer to cancel.
struct progress_log {
  std::vector<std::string> seen;
  int32_t cancel = 0;
  size_t cancel_after = 0;  // messages after which the flag is raised; 0 never
};
// The progress callback gets only the message and no pointer of the caller's, so the log it writes
// to has to be reachable from here. It must be set before a build that uses record_progress.
progress_log* current_log = nullptr;

void record_progress(const char* message) {
  current_log->seen.push_back(message);
  // The flag is raised from inside the callback, and the build reads it right after the callback
  // returns. With cancel_after 2, the second message is therefore the last one seen.
  if (current_log->cancel_after && current_log->seen.size() >= current_log->cancel_after) current_log->cancel = 1;
}

}  // namespace

TEST(ConceptsBuild, ProgressAndCancel) {
  concepts_build_test::resources r;
  scratch_dir tmp;
  scoped_env env("TMPDIR", tmp.path.c_str());
  capture_errors errors;
  std::string config = r.write("c.cfg", r.head() + "CONCEPT=verb:MATCHER:" + r.matcher + "\n");
  const std::string s4 = "Parsed intermediate configuration file (step 4 of 9).\n";
  const std::string s5 = "Built second intermediate configuration file (step 5 of 9).\n";
  const std::string s6 = "Built internal concept matcher (step 6 of 9).\n";
  using full_fn = concepts* (*)(const char*, const char*, concepts_build_progress_fn, const int32_t*, classifier*,
                                classifier*, fpat*, fpat*, mcatobj*, uint32_t, d_strings*, int_array*, int_array*,
                                d_strings*, d_strings*, uint32_t);
  // A flag set beforehand still lets the step 4 message through, because the flag is read only
  // after a message, and it stops the build before the file is written. A stop after step 5 or 6
  // leaves the file but gives no set, even though the matcher is finished by step 6.
  const struct {
    int32_t preset;
    size_t cancel_after;
    std::vector<std::string> seen;
    bool built, file;
  } cases[] = {
      {0, 0, {s4, s5, s6}, true, true},
      {1, 0, {s4}, false, false},
      {0, 2, {s4, s5}, false, true},
      {0, 3, {s4, s5, s6}, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.preset) + "/" + std::to_string(c.cancel_after));
    progress_log log;
    log.cancel = c.preset;
    log.cancel_after = c.cancel_after;
    current_log = &log;
    // Each case has its own prefix ("p00", "p10", "p02", "p03"), so a file left by one case cannot
    // answer the existence check of another.
    std::string prefix = r.file("p" + std::to_string(c.preset) + std::to_string(c.cancel_after));
    concepts* set = slot_fn<full_fn>(133)(config.c_str(), prefix.c_str(), record_progress, &log.cancel, nullptr,
                                          nullptr, nullptr, nullptr, nullptr, 0, nullptr, nullptr, nullptr, nullptr,
                                          nullptr, 0);
    // The log is a local of this loop turn, so the global pointer is cleared before the log goes
    // out of scope.
    current_log = nullptr;
    EXPECT_EQ(set != nullptr, c.built);
    EXPECT_EQ(log.seen, c.seen);
    EXPECT_EQ(access((prefix + ".config").c_str(), F_OK) == 0, c.file);
    if (set) free_concepts(set, 0);
  }
  // Neither a callback nor a flag is needed.
  concepts* set = slot_fn<full_fn>(133)(config.c_str(), r.file("bare").c_str(), nullptr, nullptr, nullptr, nullptr,
                                        nullptr, nullptr, nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr, 0);
  ASSERT_NE(set, nullptr);
  free_concepts(set, 0);
  EXPECT_EQ(all(errors), messages{});
}

TEST(ConceptsBuild, Hierarchy) {
  concepts_build_test::resources r;
  scratch_dir tmp;
  scoped_env env("TMPDIR", tmp.path.c_str());
  // One word list serves every concept of the table, since only the names and their order matter
  // for the hierarchy.
  const std::string words = r.write("words.txt", "dog,\n");
  // The expected children are listed by concept number, and "=" lines get none. {"=Top/X",
  // "Top/X/Y", "Top"} gives two rows, Top/X/Y as 0 and Top as 1. Messages are compared with their
  // repeats: the "Lost" case expects the same sentence twice.
  const struct {
    const char* what;
    std::vector<std::string> lines;     // "=name" an empty concept, else a concept
    std::vector<std::string> children;  // per id: "name:child,child"
    messages expected;
  } cases[] = {
      {"a parent that is no concept", {"Top/A", "Top/A/B"}, {"Top/A:Top/A/B", "Top/A/B:"},
       {{0, "Concept Top has descendants but is undefined."}}},
      {"an empty concept hands its children to its defined parent", {"=Top/X", "Top/X/Y", "Top"},
       {"Top/X/Y:", "Top:Top/X/Y"}, {}},
      {"an undefined level between the empty concept and its ancestor", {"=Top/X/Z", "Top/X/Z/W", "Top"},
       {"Top/X/Z/W:", "Top:Top/X/Z/W"}, {{0, "Concept Top/X has descendants but is undefined."}}},
      {"an empty concept without ancestors", {"=Lost/X", "Lost/X/Y"}, {"Lost/X/Y:"},
       {{0, "Concept Lost has descendants but is undefined."},
        {0, "Concept Lost has no ancestors."},
        {0, "Concept Lost has descendants but is undefined."}}},
      {"a concept that is also empty", {"=A", "A", "A/B"}, {"A:A/B", "A/B:"},
       {{0, "Concept A has multiple definitions."}, {0, "Concept A has no ancestors."}}},
      {"children in definition order", {"P/b", "P", "P/a"}, {"P/b:", "P:P/b,P/a", "P/a:"}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    capture_errors errors;
    std::string body;
    for (const std::string& l : c.lines)
      body += l[0] == '=' ? "EMPTY_CONCEPT=" + l.substr(1) + "\n" : "CONCEPT=" + l + ":CLASSIFIER:" + words + "\n";
    std::string config = r.write("h.cfg", r.head() + body);
    testing::internal::CaptureStderr();
    concepts* set = build_from_config_concepts(config.c_str(), r.file("h").c_str());
    testing::internal::GetCapturedStderr();
    ASSERT_NE(set, nullptr);
    std::vector<std::string> children;
    // Turns the stored lists back into names. For "P/b", "P", "P/a" the numbers are 0, 1 and 2;
    // the list of concept 1 holds 0 and 2, which reads "P:P/b,P/a".
    for (uint32_t i = 0; i < set->nb_concepts; i++) {
      std::string line = full_name(set, i) + ":";
      for (uint32_t j = 0; j < get_length_static_int_lists(set->children, i); j++) {
        uint32_t child = get_static_int_lists(set->children, i, j);
        // A concept without children can still have a list entry that holds the "no entry" value.
        // It must be skipped, because full_name would use it as an index.
        if (child == 100000000u) continue;
        line += (j ? "," : "") + full_name(set, child);
      }
      children.push_back(line);
    }
    EXPECT_EQ(children, c.children);
    EXPECT_EQ(all(errors), c.expected);
    free_concepts(set, 0);
  }
}

namespace {

// The first category each categorizer files text under ("" for none).
std::vector<std::string> categories(const std::vector<mcatobj*>& categorizers, const char* text) {
  using categorize_fn = uint32_t (*)(mcatobj_result*, const char*, mcatobj*, mcatobj_context*, mcatobj_engine*);
  // This call has to come before any categorizing, and the call of slot 698 at the end closes what
  // it started.
  slot_fn<uint32_t (*)(void)>(702)();
  // One context, one engine and one result serve all the categorizers in turn, so whatever is
  // needed from the result must be taken before the next run.
  mcatobj_context* context = slot_fn<mcatobj_context* (*)(void)>(708)();
  mcatobj_engine* engine = slot_fn<mcatobj_engine* (*)(void)>(709)();
  mcatobj_result* result = slot_fn<mcatobj_result* (*)(void)>(711)();
  std::vector<std::string> out;
  for (mcatobj* m : categorizers) {
    // A null categorizer counts as one that found nothing and adds "". The list returned thus
    // keeps one entry per argument, in the same order.
    uint32_t n = m ? slot_fn<categorize_fn>(816)(result, text, m, context, engine) : 0;
    out.push_back(n ? slot_fn<const char* (*)(uint32_t, mcatobj_result*)>(772)(0, result) : "");
  }
  slot_fn<void (*)(mcatobj_result*, uint32_t)>(817)(result, 0);
  slot_fn<void (*)(mcatobj_engine*, uint32_t)>(750)(engine, 0);
  slot_fn<void (*)(mcatobj_context*, uint32_t)>(746)(context, 0);
  // Comes last, after the result, the engine and the context have been released.
  slot_fn<uint32_t (*)(void)>(698)();
  return out;
}

}  // namespace

TEST(ConceptsBuild, CategorizersFromTaxonomyDocuments) {
  concepts_build_test::resources r;
  scratch_dir tmp;
  scoped_env env("TMPDIR", tmp.path.c_str());
  capture_errors errors;
  r.write("animals.txt", "dog,\n");
  r.write("motion.txt", "__REGEX__\nwalk,\n");
  // The concept categorizer's rule labels a term with a concept of its own;
  // the relation categorizer's rule refers to a concept of the set.
  std::string pets = r.write("pets.xml", "<Topic r:id=\"Pets\">\n<Rules>(OR,\"cat\":feline:)</Rules>\n</Topic>\n");
  // "[animal]" refers to a concept of the set and not to the word itself, so this rule can only be
  // met if the categorizer runs the set's own extraction.
  std::string rel = r.write("rel.xml", "<Topic r:id=\"Walks\">\n<Rules>(AND,\"[animal]\",\"walk\")</Rules>\n</Topic>\n");
  // The CASE_SEMANTIC line is needed here: without case tables the build reports the taxonomy
  // documents as not imported and makes no categorizers.
  std::string config = r.write("cat.cfg", r.head() + "CASE_SEMANTIC=" + r.cases +
                                              "\nCONCEPT=animal:CLASSIFIER:" + r.file("animals.txt") +
                                              "\nCONCEPT=motion:REGEX:" + r.file("motion.txt") +
                                              "\nRESTRICTED_CONCEPTS=" + pets + "\nMCAT_RELATIONS=" + rel + "\n");
  testing::internal::CaptureStderr();
  concepts* built = build_from_config_concepts(config.c_str(), r.file("cat").c_str());
  testing::internal::GetCapturedStderr();
  ASSERT_NE(built, nullptr);
  EXPECT_EQ(all(errors), messages{});
  // "feline" follows the defined concepts: a leaf offset and a name only.
  ASSERT_EQ(built->nb_concepts, 3u);
  // The two configuration concepts are 0 and 1, so the concept brought by the categorizer is 2. It
  // has no full offset, which is why its name is read through leaf_offsets and full_name must not
  // be called with 2.
  EXPECT_STREQ(built->concept_names->buf + get_int_array(built->leaf_offsets, 2), "feline");
  EXPECT_EQ(built->leaf_offsets->size, 3u);
  EXPECT_EQ(built->full_offsets->size, 2u);
  // Here 100000000 is the answer of a lookup that finds nothing: the appended concept has a number
  // and a name but cannot be found by that name.
  EXPECT_EQ(find_static_hash_string("feline", built->name_index), 100000000u);
  EXPECT_EQ(get_length_static_int_lists(built->children, 2), 0u);
  // The relation categorizer's links hold the set, but only the caller's
  // reference keeps it.
  EXPECT_GT(built->link_refs, 0u);
  // ref_count includes the references held by the links, so the difference is what outside holders
  // own. It is 1 here, the reference returned by the build.
  EXPECT_EQ(built->ref_count - built->link_refs, 1u);
  const char* text = "a cat and a dog walk";
  EXPECT_EQ(categories({built->concept_categorizer, built->relation_categorizer}, text),
            (std::vector<std::string>{"Pets", "Walks"}));
  // "walk" is present but no animal is: "cat" is a term of the other categorizer's rule and is not
  // in animals.txt. The AND rule fails and the answer is "".
  EXPECT_EQ(categories({built->relation_categorizer}, "a cat will walk"), (std::vector<std::string>{""}));

  std::string saved = r.file("cat.concepts");
  ASSERT_EQ(write_to_file_concepts(saved.c_str(), built), 1);
  // Gives up the one outside reference while the links still count theirs. The set loaded next
  // must have working links of its own, which the "Walks" answer below shows.
  free_concepts(built, 0);
  concepts* set = load_concepts(saved.c_str());
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set->nb_concepts, 3u);
  EXPECT_EQ(categories({set->concept_categorizer, set->relation_categorizer}, text),
            (std::vector<std::string>{"Pets", "Walks"}));
  free_concepts(set, 0);
  EXPECT_EQ(all(errors), messages{});
}

TEST(ConceptsBuild, AttributeTablesByConcept) {
  concepts_build_test::resources r;
  scratch_dir tmp;
  scoped_env env("TMPDIR", tmp.path.c_str());
  capture_errors errors;
  r.write("animals.txt", "dog,\n");
  r.write("motion.txt", "__REGEX__\nwalk,\n");
  // "Top/animal" becomes concept 0 and "motion" concept 1. "Top" itself is not defined, which
  // accounts for the single message expected later.
  std::string config = r.write("a.cfg", r.head() + "CONCEPT=Top/animal:CLASSIFIER:" + r.file("animals.txt") +
                                            "\nCONCEPT=motion:REGEX:" + r.file("motion.txt") + "\n");
  // Keys are full or leaf names; the value runs from the first ":" on.
  const std::vector<std::pair<std::string, std::string>> files = {
      {"Author", r.write("author1.txt", "animal:ann\nmotion:bob\n")},
      {"Query", r.write("query.txt", "Top/animal:pets: and more\n\nnobody:x\n")},
      // A later file of the same attribute replaces the earlier table.
      {"Author", r.write("author2.txt", "motion:carl\n")},
      // A file naming no concept of the set gives no table.
      {"Description", r.write("nothing.txt", "nobody:x\n")},
  };
  // Two parallel lists: entry j of one belongs to entry j of the other, so both are filled in the
  // same loop turn.
  d_strings* paths = new_d_strings(8);
  d_strings* names = new_d_strings(8);
  for (const auto& f : files) {
    append_d_strings(names, f.first.c_str());
    append_d_strings(paths, f.second.c_str());
  }
  using attributes_fn = concepts* (*)(const char*, const char*, d_strings*, d_strings*, uint32_t);
  testing::internal::CaptureStderr();
  concepts* set = slot_fn<attributes_fn>(134)(config.c_str(), r.file("a").c_str(), paths, names,
                                              (uint32_t)files.size());
  testing::internal::GetCapturedStderr();
  // The lists are released before any attribute is read, so the lookups below also show that the
  // tables do not depend on them.
  free_d_strings(paths, 0);
  free_d_strings(names, 0);
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(all(errors), (messages{{0, "Concept Top has descendants but is undefined."}}));
  for (uint32_t a = 0; a < 10; a++)
    EXPECT_EQ(set->attributes[a] != nullptr, a == CONCEPTS_ATTR_AUTHOR || a == CONCEPTS_ATTR_QUERY) << a;

  concepts_result* result = new_concepts_result(set);
  concepts_context* context = new_concepts_context();
  concepts_workspace* workspace = new_concepts_workspace();
  // Results come in text order, so "walk" is result 0 and "dog" is result 1. The lookups below
  // take these result indexes, not concept numbers.
  ASSERT_EQ(extract_concepts(result, "walk the dog", set, context, workspace), 2u);
  using attribute_fn = const char* (*)(uint32_t, concepts*, concepts_result*);
  // Keeps two kinds of absence apart: a null pointer, shown as "(none)", means the set has no such
  // table, while "" means the table exists but has no line for this concept.
  auto text = [&](uint32_t slot, uint32_t i) {
    const char* t = slot_fn<attribute_fn>(slot)(i, set, result);
    return std::string(t ? t : "(none)");
  };
  d_string_holder type;
  get_full_type_concepts_result(type.s, 0, set, result);
  ASSERT_STREQ(type.s->buf, "motion");
  // "carl" comes from the second Author file. That file has no line for the animal, and since it
  // replaced the first table instead of adding to it, "ann" is gone and result 1 gives "".
  EXPECT_EQ(text(191, 0), "carl");
  EXPECT_EQ(text(191, 1), "");
  EXPECT_EQ(text(197, 0), "");
  // The line "Top/animal:pets: and more" is split at its first colon only, so the second one stays
  // in the value.
  EXPECT_EQ(text(197, 1), "pets: and more");
  EXPECT_EQ(text(192, 1), "(none)");
  EXPECT_EQ(text(195, 1), "(none)");
  free_concepts_result(result, 0);
  free_concepts_context(context, 0);
  free_concepts_workspace(workspace, 0);
  free_concepts(set, 0);
}

// A table asked for that cannot be made fails the build, naming the attribute
// or the file, instead of giving a set without it.
TEST(ConceptsBuild, AttributeTablesThatCannotBeMadeFailTheBuild) {
  concepts_build_test::resources r;
  scratch_dir tmp;
  scoped_env env("TMPDIR", tmp.path.c_str());
  r.write("motion.txt", "__REGEX__\nwalk,\n");
  std::string config = r.write("a.cfg", r.head() + "CONCEPT=motion:REGEX:" + r.file("motion.txt") + "\n");
  const std::string author = r.write("author.txt", "motion:ann\n"), missing = r.file("missing.txt");
  // Each case pairs one usable entry with one that fails. The missing file is tried in second and
  // in first place, to show that a good table on either side does not rescue the build. "author"
  // fails because names are compared with their case.
  struct attribute_case {
    std::vector<std::pair<std::string, std::string>> files;  // (name, path)
    std::string report;
  };
  const attribute_case cases[] = {
      {{{"Author", author}, {"author", author}}, "Unknown attribute name author."},
      {{{"Author", author}, {"Nickname", author}}, "Unknown attribute name Nickname."},
      {{{"Author", author}, {"Comments", missing}}, missing + ": cannot open attribute file"},
      {{{"Comments", missing}, {"Author", author}}, missing + ": cannot open attribute file"},
  };
  for (const attribute_case& c : cases) {
    capture_errors errors;
    d_strings* paths = new_d_strings(4);
    d_strings* names = new_d_strings(4);
    for (const auto& f : c.files) {
      append_d_strings(names, f.first.c_str());
      append_d_strings(paths, f.second.c_str());
    }
    testing::internal::CaptureStderr();
    concepts* set = build_with_attributes_concepts(config.c_str(), r.file("a").c_str(), paths, names,
                                                   (uint32_t)c.files.size());
    testing::internal::GetCapturedStderr();
    free_d_strings(paths, 0);
    free_d_strings(names, 0);
    EXPECT_EQ(set, nullptr) << c.report;
    // Reached only when the check above has already failed; the unexpected set is still released
    // before the next case.
    if (set) free_concepts(set, 0);
    // Exactly one message is expected, so the failure must be reported once and nothing else along
    // with it.
    EXPECT_EQ(all(errors), (messages{{0, c.report}}));
  }
}

// With ready classifiers the configuration's classifier concepts give way to
// the caller's, which go where the pattern count reaches their positions.
TEST(ConceptsBuild, CallerConceptsTakeTheClassifiersPlaces) {
  concepts_build_test::resources r;
  scratch_dir tmp;
  scoped_env env("TMPDIR", tmp.path.c_str());
  capture_errors errors;
  std::string words = r.write("words.txt", "dog,\n");
  // Two matchers stay in place and the two classifier concepts, one plain and one
  // case-insensitive, are those that give way. Without caller concepts only "verb" and "act" would
  // remain.
  std::string config = r.write("x.cfg", r.head() + "CONCEPT=verb:MATCHER:" + r.matcher +
                                            "\nCONCEPT=animal:CLASSIFIER:" + words +
                                            "\nCONCEPT=act:MATCHER:" + r.matcher +
                                            "\nCONCEPT=thing:CLASSIFIER/I:" + words + "\n");
  using full_fn = concepts* (*)(const char*, const char*, concepts_build_progress_fn, const int32_t*, classifier*,
                                classifier*, fpat*, fpat*, mcatobj*, uint32_t, d_strings*, int_array*, int_array*,
                                d_strings*, d_strings*, uint32_t);
  // names, positions and kinds are parallel. For positions 0, 2 and 3, "a" goes in while the count
  // is 0, "verb" makes it 2, "b" and "c" follow at 2 and 3, and "act" comes last. Kind 6 gives
  // ICLASSIFIER; 0 and 3 both give CLASSIFIER.
  const struct {
    const char* what;
    std::vector<std::string> names;
    std::vector<int32_t> positions, kinds;
    std::string sections;  // kind and name of each pattern section
  } cases[] = {
      {"as many as the configuration's", {"animal", "thing"}, {1, 3}, {3, 6},
       "MATCHER:verb CLASSIFIER:animal MATCHER:act ICLASSIFIER:thing "},
      // The last ones follow the last configuration concept.
      {"more, the last at the end", {"a", "b", "c"}, {0, 2, 3}, {0, 0, 6},
       "CLASSIFIER:a MATCHER:verb CLASSIFIER:b ICLASSIFIER:c MATCHER:act "},
      {"fewer", {"x"}, {0}, {0}, "CLASSIFIER:x MATCHER:verb MATCHER:act "},
      {"a position never reached is left out", {"x"}, {9}, {0}, "MATCHER:verb MATCHER:act "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    d_strings* names = new_d_strings(4);
    int_array* positions = new_int_array(4);
    int_array* kinds = new_int_array(4);
    for (size_t j = 0; j < c.names.size(); j++) {
      append_d_strings(names, c.names[j].c_str());
      set_int_array(positions, (uint32_t)j, c.positions[j]);
      set_int_array(kinds, (uint32_t)j, c.kinds[j]);
    }
    // Made anew for each case because the build takes over this reference, so it is not released
    // here. Its presence alone makes the build drop the configuration's classifier concepts.
    classifier* ready = qx_run_test::term_classifier(r.dir, {"dog,0"});
    std::string prefix = r.file("x");
    testing::internal::CaptureStderr();
    concepts* set = slot_fn<full_fn>(133)(config.c_str(), prefix.c_str(), nullptr, nullptr, ready, nullptr, nullptr,
                                          nullptr, nullptr, (uint32_t)c.names.size(), names, positions, kinds,
                                          nullptr, nullptr, 0);
    testing::internal::GetCapturedStderr();
    // The caller's lists can go as soon as the build returns; the names are read from the set
    // afterwards.
    free_d_strings(names, 0);
    free_array(positions);
    free_array(kinds);
    ASSERT_NE(set, nullptr);
    // Concept i is pattern i, and every offset array covers every id.
    std::string sections;
    for (uint32_t i = 0; i < set->extraction->nb_patterns; i++) {
      // The mask keeps the low three bits of the kind, so the index stays within 0 to 7 and the
      // table needs its eight entries in this order.
      static const char* const kinds_text[] = {"?", "MATCHER", "GRAMMAR", "CLASSIFIER", "NORMALIZER",
                                               "REGEX", "ICLASSIFIER", "IREGEX"};
      sections += std::string(kinds_text[set->extraction->pattern_kinds[i] & 7]) + ":" + full_name(set, i) + " ";
    }
    EXPECT_EQ(sections, c.sections);
    // Holds as well when a caller concept is left out: with position 9 the set has two concepts
    // and two patterns, and both offset arrays have size 2.
    EXPECT_EQ(set->nb_concepts, set->extraction->nb_patterns);
    EXPECT_EQ(set->full_offsets->size, set->nb_concepts);
    EXPECT_EQ(set->leaf_offsets->size, set->nb_concepts);
    // Compares pointers: the set must hold the very object handed in, not a copy or one built from
    // the word list.
    EXPECT_EQ(set->extraction->classifier, ready);
    free_concepts(set, 0);
  }
  // The capture spans all the cases, so this also shows that a caller concept whose position is
  // never reached is dropped without a message.
  EXPECT_EQ(all(errors), messages{});
}
