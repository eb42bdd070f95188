// The example input files of the build operations (tests/data/examples/
// build-inputs/, shown in docs/build-inputs.md), each fed to its build through
// the entry table as a host calls it; what the build makes loads and works.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "entry_fixture.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "base/dstrings/d_ustring.h"
#include "categorize/categorizer/mcatobj.h"
#include "categorize/categorizer/mcatobj_record.h"
#include "categorize/categorizer/mcatobj_result.h"
#include "cjk/chinese/c_mdic.h"
#include "cjk/chinese/c_mdic_kit.h"
#include "extract/concepts/concepts.h"
#include "extract/concepts/concepts_build_test_util.h"
#include "extract/concepts/concepts_context.h"
#include "extract/concepts/concepts_result.h"
#include "tokenizers/tokenizer_o/tokenizer_ops.h"
#include "unicode/u_tokenizer_o/tokenizer_o.h"
#include "unicode/u_tokenizer_o/u_tkzo_state.h"
#include "unicode/utf8/utf8.h"
#include "scoped_env.h"
#include "scratch_dir.h"
#include "test_support.h"

// These three types appear below only as pointer parameters that are passed null, so incomplete
// declarations are enough.
struct chmap;
struct clmatcher;
struct mcat_name_list;

namespace {

// Ends in a slash, so a relative name such as chinese/words.txt is appended as it stands.
const std::string EXAMPLES = std::string(RVQB_TEST_DATA) + "/examples/build-inputs/";

// Copies the example file name (a path under the examples) into dir as leaf.
std::string copy_example(const scratch_dir& dir, const std::string& name, const std::string& leaf) {
  std::string text = file_text(EXAMPLES + name);
  // An empty text is reported but does not stop the test: the fatal ASSERT forms cannot be used in
  // a function that returns a value.
  EXPECT_FALSE(text.empty()) << name;
  return dir.write(leaf, text);
}


// The converter takes a pointer and no length, so the n units are first copied into a vector that
// ends in a zero. With n = 0 it gets just that zero.
std::string utf8_of(const uint16_t* units, uint32_t n) {
  std::vector<uint16_t> z(units, units + n);
  z.push_back(0);
  d_string_holder out;
  utf16_to_utf8_d_string(out.s, z.data());
  return out.text();
}

// The result is one unit longer than the text, since the callees get only a pointer and need the
// closing zero. The caller must keep the vector alive while its data pointer is in use.
std::vector<uint16_t> utf16_of(const std::u16string& s) {
  std::vector<uint16_t> v(s.begin(), s.end());
  v.push_back(0);
  return v;
}

// "text tag" for every token of text.
std::vector<std::string> tokens_of(u_tokenizer_o* t, const std::u16string& text) {
  std::vector<uint16_t> u = utf16_of(text);
  u_tkzo_state* s = t->new_state(t);
  std::vector<std::string> out;
  // A null record ends the text. The limit of 100 tokens turns a tokenizer that never finishes
  // into a failed comparison instead of a hang.
  for (u_tkzo_state* r = t->first_token(t, s, u.data()); r && out.size() < 100; r = t->next_token(t, s, u.data()))
    out.push_back(utf8_of(r->token_text->units, r->token_text->length) + " " +
                  utf8_of(r->tag_text->units, r->tag_text->length));
  // The state is released only here, after each record's text and tag have been copied into out.
  t->free_state(t, s, 0);
  return out;
}

void expect_no_reports(const capture_errors& errors) {
  // Each report becomes a non-fatal failure, so all of them are shown. The list is not cleared, so
  // a later call also covers whatever earlier ones saw.
  for (size_t i = 0; i < errors.size(); i++) ADD_FAILURE() << errors[i].first << " " << errors[i].second;
}

}  // namespace

// The concept configuration: a word list, regular expressions, a grammar over
// another concept and a relation, built by slot 132 and run by slot 215.
TEST(BuildInputs, ConceptConfigurationBuildsAndExtracts) {
  concepts_build_test::resources r;  // tagger.bin, lex.fso, tok.bin
  scratch_dir tmp;
  // Declared after tmp and so destroyed before it: the variable stops pointing at the directory
  // before the directory object goes away.
  scoped_env env("TMPDIR", tmp.path.c_str());
  for (const char* f : {"concepts.cfg", "animals.txt", "motion.txt", "pet.grammar", "moves.grammar"})
    copy_example(r.dir, std::string("concepts/") + f, f);
  capture_errors errors;
  concepts* set = nullptr;
  {
    // The build gets the bare name concepts.cfg, so it must run with the scratch directory as the
    // current one. The block ends the change before the checks below.
    scoped_cwd here(r.dir.path);
    ASSERT_TRUE(here.moved);
    // Started only after the assertion above, because a return between the capture and its
    // matching get would leave stderr captured. The captured text is dropped; problems are judged
    // by the reports instead.
    testing::internal::CaptureStderr();
    set = slot_fn<concepts* (*)(const char*, const char*)>(132)("concepts.cfg", "pets");
    testing::internal::GetCapturedStderr();
  }
  // The message is guarded because the build could return null without having reported anything,
  // and errors[0] would then not exist.
  ASSERT_NE(set, nullptr) << (errors.empty() ? "" : errors[0].second);
  expect_no_reports(errors);
  // The second build argument, pets, is the stem of the configuration file that the build leaves
  // in the directory.
  EXPECT_EQ(file_text(r.dir.file("pets.config")).empty(), false);

  concepts_result* result = slot_fn<concepts_result* (*)(concepts*)>(126)(set);
  concepts_context* context = slot_fn<concepts_context* (*)()>(113)();
  concepts_workspace* workspace = slot_fn<concepts_workspace* (*)()>(114)();
  slot_fn<void (*)(concepts_context*, uint32_t)>(164)(context, 0);  // every match, not the longest only
  const char* text = "the cat may WALK";
  // The return value is the number of matches, and slots 174 and 176 then read match i for i from
  // 0 to n - 1.
  uint32_t n = slot_fn<uint32_t (*)(concepts_result*, const char*, concepts*, concepts_context*,
                                    concepts_workspace*)>(215)(result, text, set, context, workspace);
  std::vector<std::string> found;
  // Both holders are reused for every match, so the expected list also requires that each getter
  // replaces the previous text and does not append to it.
  d_string_holder type, match;
  for (uint32_t i = 0; i < n; i++) {
    slot_fn<uint32_t (*)(d_string*, uint32_t, concepts*, concepts_result*)>(174)(type.s, i, set, result);
    slot_fn<int32_t (*)(d_string*, uint32_t, concepts_result*)>(176)(match.s, i, result);
    found.push_back(type.text() + ":" + match.text());
  }
  // Order counts in this comparison. The single word cat is reported under three names, which
  // needs the setting of slot 164 above, and WALK comes back in the capitals of the input.
  EXPECT_EQ(found, (std::vector<std::string>{"animal:cat", "animal/kind/pet:cat", "moves:cat", "motion:WALK"}));
  // The set is released last, after the result, context and workspace that were used with it.
  slot_fn<void (*)(concepts_result*, uint32_t)>(217)(result, 0);
  slot_fn<void (*)(concepts_context*, uint32_t)>(156)(context, 0);
  slot_fn<void (*)(concepts_workspace*, uint32_t)>(181)(workspace, 0);
  slot_fn<void (*)(concepts*, uint32_t)>(131)(set, 0);
  expect_no_reports(errors);
}

// The Chinese word list: the predefined dictionary (slots 1888, 1881), the
// compiled tokenizer file (1903), loaded (1879) and segmenting with the
// INFOs' tags.
TEST(BuildInputs, ChineseWordListBuildsASegmenter) {
  capture_errors errors;
  scratch_dir dir;
  std::string words = copy_example(dir, "chinese/words.txt", "words.txt");
  c_mdic_predef* p = slot_fn<c_mdic_predef* (*)(const char*, const char*, c_mdic_predef*, chmap*)>(1888)(
      words.c_str(), dir.path.c_str(), nullptr, nullptr);
  ASSERT_NE(p, nullptr);
  std::string predef = dir.file("words.predef");
  slot_fn<void (*)(const char*, c_mdic_predef*)>(1881)(predef.c_str(), p);
  // The dictionary can go once it is saved, because the tokenizer build below reads it from the
  // file by path.
  slot_fn<void (*)(c_mdic_predef*, uint32_t)>(1923)(p, 0);
  std::string ascii = dir.file("ascii.tok");
  // Slot 1903 takes this tokenizer as a file path too, so the object is saved first and then
  // freed.
  tokenizer_o* g = c_mdic_kit::gram_sub_tokenizer();
  ASSERT_NE(g, nullptr);
  save_tokenizer_o(ascii.c_str(), g);
  free_tokenizer_o(g, 0);
  std::string out = dir.file("zh.tok");
  slot_fn<void (*)(const char*, const char*, const char*, const char*, const char*, chmap*)>(1903)(
      out.c_str(), predef.c_str(), nullptr, dir.path.c_str(), ascii.c_str(), nullptr);
  // Slot 1903 returns nothing, so its reports are checked before the load; a failed build then
  // shows its own message and not just a null tokenizer.
  expect_no_reports(errors);
  u_tokenizer_o* t = slot_fn<u_tokenizer_o* (*)(const char*)>(1879)(out.c_str());
  ASSERT_NE(t, nullptr);
  // A tag is each INFO item without its leading digits; a word's INFOs are
  // joined in line order.
  EXPECT_EQ(tokens_of(t, u"北京大学"), (std::vector<std::string>{"北京大学 nt"}));
  // The same four characters in another order: 北京大学 above is one token, while here they split into
  // two. The tag "v n" is two INFO items joined by a space.
  EXPECT_EQ(tokens_of(t, u"大学北京"), (std::vector<std::string>{"大学 v n", "北京 ns"}));
  t->free(t, 0);
  expect_no_reports(errors);
}

// The Korean tokenizer's eight inputs built by slot 1905; the file loads
// (1879) and analyses nouns with particles, conjugated verbs (a regular one
// and a class-marked one) and an adjective (1867).
TEST(BuildInputs, KoreanInputsBuildATokenizer) {
  capture_errors errors;
  scratch_dir dir;
  // The two lists run in parallel: the tag at an index belongs to the word file at the same index.
  d_strings* lists = new_d_strings(4);
  d_strings* tags = new_d_strings(4);
  for (const char* tag : {"N", "J"}) {
    append_d_strings(lists, copy_example(dir, std::string("korean/") + tag + ".lst", std::string(tag) + ".lst").c_str());
    append_d_strings(tags, tag);
  }
  // Returns the path of the copy. The results are kept in named strings so that the c_str pointers
  // stay valid through the build call.
  auto in = [&](const char* name) { return copy_example(dir, std::string("korean/") + name, name); };
  std::string verb_stems = in("verb-stems.lst"), verb_endings = in("verb-endings.lst");
  std::string adjective_stems = in("adjective-stems.lst"), adjective_endings = in("adjective-endings.lst");
  std::string pattern = in("pattern.txt"), scores = in("scores.lst");
  std::string work = dir.file("work");
  // The build is handed this directory as its last argument, so it is made beforehand; mkdir would
  // fail if the name already existed.
  ASSERT_EQ(mkdir(work.c_str(), 0700), 0);
  std::string out = dir.file("ko.tok");
  // The 2 is the number of entries in lists and tags, one for N and one for J, and must change
  // with the loop above.
  slot_fn<void (*)(const char*, d_strings*, d_strings*, uint32_t, const char*, const char*, const char*, const char*,
                   const char*, const char*, const char*, const char*)>(1905)(
      out.c_str(), lists, tags, 2, verb_stems.c_str(), verb_endings.c_str(), adjective_stems.c_str(),
      adjective_endings.c_str(), pattern.c_str(), scores.c_str(), nullptr, work.c_str());
  free_d_strings(lists, 0);
  free_d_strings(tags, 0);
  expect_no_reports(errors);
  u_tokenizer_o* t = slot_fn<u_tokenizer_o* (*)(const char*)>(1879)(out.c_str());
  ASSERT_NE(t, nullptr);
  d_ustring* analysis = new_d_ustring(64);
  // A noun gives each part as form:tag with a slash after it and a bar at the end; a verb or
  // adjective gives its dictionary form and tag. In 걸어 the stem 걷 has become 걸 before the vowel
  // ending, and the analysis must restore 걷다.
  const struct {
    std::u16string word;
    std::string analysis;
  } rows[] = {
      {u"사람은", "사람:N/은:J/|"},
      {u"학교가", "학교:N/가:J/|"},
      {u"갔다", "가다:VP"},
      {u"먹었다", "먹다:VP"},
      {u"걸어", "걷다:VP"},
      {u"작은", "작다:AD"},
  };
  for (const auto& row : rows) {
    std::vector<uint16_t> w = utf16_of(row.word);
    // One analysis buffer serves all rows, so every call must start it afresh for the comparison
    // to hold. The returned number is not checked.
    slot_fn<int32_t (*)(d_ustring*, const uint16_t*, u_tokenizer_o*)>(1867)(analysis, w.data(), t);
    EXPECT_EQ(utf8_of(analysis->units, analysis->length), row.analysis);
  }
  free_d_ustring(analysis);
  t->free(t, 0);
  expect_no_reports(errors);
}

// A rules file with the minimal arguments of slot 761: the categorizer
// categorizes (816) by term groups, a MIN_ group and terms that must not occur.
TEST(BuildInputs, RulesFileBuildsACategorizer) {
  capture_errors errors;
  scratch_dir dir;
  std::string rules = copy_example(dir, "categorizer/rules", "rules");
  std::string tokenizer = dir.file("words.tok");
  tokenizer_o* words = new_charset_from_str_tokenizer_o("[A-Za-z0-9]");
  // Slot 761 takes its word tokenizer as a path, so the object is written to a file and freed
  // before the build.
  save_tokenizer_o(tokenizer.c_str(), words);
  free_tokenizer_o(words, 0);
  using build_fn = mcatobj* (*)(const char*, const char*, const char*, const char*, const char*, const char*,
                                const char*, const char*, const char*, int32_t, int32_t, int32_t, const char*,
                                const char*, const char*, const char*, int32_t, const char*, mcat_name_list*,
                                concepts*, const char*, int32_t, const char*, d_strings*, d_strings*, int32_t,
                                const char*, clmatcher*, const char*);
  // init_mcat before the build, which makes an engine of its own; given back
  // at the end, so the test does not lean on another having started it.
  slot_fn<uint32_t (*)()>(702)();
  testing::internal::CaptureStderr();
  // Only the rules path, the tokenizer path and the 2 in eleventh place are set; every other
  // argument is null or 0.
  mcatobj* m = slot_fn<build_fn>(761)(rules.c_str(), tokenizer.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr,
                                      nullptr, nullptr, 0, 2, 0, nullptr, nullptr, nullptr, nullptr, 0, nullptr,
                                      nullptr, nullptr, nullptr, 0, nullptr, nullptr, nullptr, 0, nullptr, nullptr,
                                      nullptr);
  testing::internal::GetCapturedStderr();
  ASSERT_NE(m, nullptr) << (errors.empty() ? "" : errors[0].second);
  expect_no_reports(errors);
  mcatobj_context* context = slot_fn<mcatobj_context* (*)()>(708)();
  mcatobj_engine* engine = slot_fn<mcatobj_engine* (*)()>(709)();
  mcatobj_result* result = slot_fn<mcatobj_result* (*)()>(711)();
  // All five texts share one context, engine and result, so the checks also show that nothing
  // carries over: "only sunny" must give no category right after a text that gave Weather.
  auto categories = [&](const char* text) {
    uint32_t n = slot_fn<uint32_t (*)(mcatobj_result*, const char*, mcatobj*, mcatobj_context*, mcatobj_engine*)>(
        816)(result, text, m, context, engine);
    std::vector<std::string> names;
    for (uint32_t i = 0; i < n; i++)
      names.push_back(slot_fn<const char* (*)(uint32_t, mcatobj_result*)>(772)(i, result));
    // Sorted so that the expected lists do not depend on the order in which the categories are
    // returned.
    std::sort(names.begin(), names.end());
    return names;
  };
  EXPECT_EQ(categories("The referee stopped the match"), (std::vector<std::string>{"Sports"}));
  EXPECT_EQ(categories("sunny then cloudy says the forecast"), (std::vector<std::string>{"Weather"}));
  // One weather word is too few for the MIN_ group, while the text before it holds several.
  EXPECT_EQ(categories("only sunny"), (std::vector<std::string>{}));
  EXPECT_EQ(categories("flour and butter"), (std::vector<std::string>{"Cooking"}));
  // Flour and butter alone gave Cooking above. Here the added football words rule Cooking out, as
  // terms that must not occur, and bring in Sports.
  EXPECT_EQ(categories("flour, butter and a football goal"), (std::vector<std::string>{"Sports"}));
  // Result, engine and context go before the categorizer they were used with, and the call that
  // pairs with slot 702 comes after all of them.
  slot_fn<void (*)(mcatobj_result*, uint32_t)>(817)(result, 0);
  slot_fn<void (*)(mcatobj_engine*, uint32_t)>(750)(engine, 0);
  slot_fn<void (*)(mcatobj_context*, uint32_t)>(746)(context, 0);
  slot_fn<void (*)(mcatobj*, int32_t)>(795)(m, 0);
  slot_fn<uint32_t (*)()>(698)();  // release_mcat
  expect_no_reports(errors);
}

// The page shows each example whole, in a listing of its own: what a reader
// copies is what the builds above were fed (the UTF-16 files as UTF-8).
TEST(BuildInputs, PageShowsEachExample) {
  const std::string page = file_text(std::string(RVQB_SOURCE_DIR) + "/docs/build-inputs.md");
  // Fatal, since with an empty page every search below would fail and hide the real cause.
  ASSERT_FALSE(page.empty());
  const char* text_files[] = {"concepts/concepts.cfg", "concepts/animals.txt", "concepts/motion.txt",
                              "concepts/pet.grammar",  "concepts/moves.grammar", "chinese/words.txt",
                              "korean/pattern.txt",    "categorizer/rules"};
  // The closing fence is added straight after the file's text, so an example must end in a newline
  // to match. The whole file has to appear unchanged, down to its spaces.
  for (const char* f : text_files)
    EXPECT_NE(page.find("```\n" + file_text(EXAMPLES + f) + "```\n"), std::string::npos) << f;
  const char* utf16_files[] = {"korean/N.lst",           "korean/J.lst",           "korean/verb-stems.lst",
                               "korean/verb-endings.lst", "korean/adjective-stems.lst",
                               "korean/adjective-endings.lst", "korean/scores.lst"};
  for (const char* f : utf16_files) {
    std::string bytes = file_text(EXAMPLES + f);
    // Two bytes make one unit, so an odd size means a damaged file; the assertion ends the whole
    // test, not just this round.
    ASSERT_EQ(bytes.size() % 2, 0u) << f;
    std::vector<uint16_t> units;
    // The high byte comes first: AC 00 gives 0xAC00, the syllable 가. The casts to uint8_t matter
    // where char is signed: a low byte of 0x90 would otherwise widen to a negative number and set
    // all the upper bits.
    for (size_t i = 0; i < bytes.size(); i += 2)
      units.push_back((uint16_t)((uint8_t)bytes[i] << 8 | (uint8_t)bytes[i + 1]));
    EXPECT_NE(page.find("```\n" + utf8_of(units.data(), (uint32_t)units.size()) + "```\n"), std::string::npos) << f;
  }
}
