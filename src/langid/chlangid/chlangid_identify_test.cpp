/*
 * Exercises the language and encoding identifier through its numbered entry-table slots, and
 * through direct calls where a test brings its own model. The fixture composes a small model file
 * in a scratch directory, loads it, and holds the context and result that its helpers pass on. The
 * helpers return "encoding/language" strings, so many checks are just a text and its expected
 * answer. Later tests write the model as an image, map or rebuild it and expect the same answers,
 * then corrupt the image and expect refusals. Every test starts with capture_errors, so reports
 * can be counted or expected absent.
 */
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "chlangid_model.h"
#include "entry_fixture.h"
#include "langid/chlangid/chlangid.h"
#include "base/regions/plmr.h"
#include "base/dstring/d_string.h"
#include "scratch_dir.h"
#include "test_support.h"

namespace {

typedef uint32_t (*identify_fn)(chlangid_result*, const char*, chlangid_context*, chlangid*);
typedef int32_t (*pair_fn)(d_string*, d_string*, const char*, chlangid*, float);

// A v4 model with French (3), English (2) and Russian KOI8-R (142) words.
struct identifier {
  scratch_dir dir;
  chlangid* model = nullptr;
  chlangid_context* options = nullptr;
  chlangid_result* result = nullptr;
  explicit identifier(bool optional_parts = true) {
    chl_model::spec s;
    s.words = {{"le", {3}},   {"la", {3}},   {"les", {3}},  {"est", {3}},   {"et", {3}},  {"une", {3}},
               {"de", {3}},   {"the", {2}},  {"and", {2}},  {"is", {2}},    {"of", {2}},  {"a", {2}},
               {"this", {2}}, {"text", {2}}, {"\xD0\xD2\xC9", {142}}, {"\xC4\xCF\xCD", {142}},
               {"\xCB\xC1\xCB", {142}}};
    // Leaves the word lists and the byte tables. Such a file still loads because version 4 marks
    // in the file whether these parts are there.
    if (!optional_parts) s.tokenizer8 = s.tokenizer_utf8 = s.charmaps = s.cjk = false;
    std::string path = dir.path + "/m.bin";
    EXPECT_TRUE(write_file_text(path, chl_model::compose(s)));
    // A constructor cannot use ASSERT macros, so a failed load leaves model null and the check is
    // left to the test bodies.
    model = slot_fn<chlangid* (*)(const char*)>(49)(path.c_str());
    options = slot_fn<chlangid_context* (*)()>(34)();
    result = slot_fn<chlangid_result* (*)()>(35)();
  }
  ~identifier() {
    slot_fn<void (*)(chlangid_result*, int32_t)>(56)(result, 0);
    slot_fn<void (*)(chlangid_context*, int32_t)>(46)(options, 0);
    // Zero matches the owner of a model read from a file, whose record starts zeroed. A null model
    // is ignored, so a test may free the model early and clear the pointer.
    slot_fn<void (*)(chlangid*, int32_t)>(41)(model, 0);
  }
  // (count, "encoding/language" of result 0).
  std::pair<uint32_t, std::string> run(uint32_t slot, const std::string& text) {
    // A text in 16-bit units ends at a zero unit, not at a zero byte. c_str() alone guarantees one
    // zero byte, so two more are added to end such texts properly too.
    std::string padded = text + std::string(2, '\0');
    uint32_t n = slot_fn<identify_fn>(slot)(result, padded.c_str(), options, model);
    d_string_holder e, l;
    slot_fn<int32_t (*)(d_string*, d_string*, uint32_t, chlangid_result*)>(37)(e.s, l.s, 0, result);
    // The count decides: with nothing identified the string is empty, whatever slot 37 left in the
    // holders.
    return {n, n ? e.text() + "/" + l.text() : ""};
  }
  // The one-call form: no context or result is passed, and the two names come straight back from
  // slot 39.
  std::string pair(const std::string& text) {
    std::string padded = text + std::string(2, '\0');
    d_string_holder e, l;
    slot_fn<pair_fn>(39)(e.s, l.s, padded.c_str(), model, 1.0f);
    return e.text() + "/" + l.text();
  }
};

std::string repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; i++) out += s;
  return out;
}

// "παρά το αστυ" in UTF-8.
const std::string GREEK = repeat("\xCF\x80\xCE\xB1\xCF\x81\xCE\xAC \xCF\x84\xCE\xBF \xCE\xB1\xCF\x83\xCF\x84\xCF\x85 ", 8);

TEST(ChlangidIdentify, GreekThroughTheEntryTable) {
  capture_errors errors;
  identifier id;
  ASSERT_NE(id.model, nullptr);
  auto r = id.run(54, GREEK);
  EXPECT_EQ(r.first, 1u);
  EXPECT_EQ(r.second, "UTF-8/GREEK");
  d_string_holder text;
  // Status 0 goes with this message; a text that finds no candidate gives status 1, as the
  // restriction test shows.
  EXPECT_EQ(slot_fn<uint32_t (*)(d_string*, chlangid_result*)>(60)(text.s, id.result), 0u);
  EXPECT_EQ(text.text(), "valid language and character encoding");
}

TEST(ChlangidIdentify, DecidesByCharsetScriptWordsAndBytes) {
  capture_errors errors;
  identifier id;
  ASSERT_NE(id.model, nullptr);
  struct row {
    uint32_t slot;
    std::string text;
    std::string expected;
  };
  // Byte EA is an e with circumflex in Latin-1. The rows below vary this one letter: a plain "e"
  // makes the text ASCII, and byte 92, a control code in ISO 8859-1 but printable in CP1252, makes
  // it CP1252.
  const std::string french = repeat("le chat est une b\xEAte de la maison et les ", 4);
  // The slot matters as much as the text. For the same XML document declared as UTF-8, slot 40
  // stops at the declaration and answers UNKNOWN, while slot 54 goes on to find GREEK. A Latin-1
  // declaration still gets its language through slot 40.
  const row rows[] = {
      {54, "<meta charset=Shift_JIS> anything", "SJS/JAPANESE"},
      {40, "<meta charset=gb18030> anything", "GB/CHINESE"},
      {40, "<?xml version=\"1.0\" encoding=\"UTF-8\"?><a>" + GREEK + "</a>", "UTF-8/UNKNOWN"},
      {54, "<?xml version=\"1.0\" encoding=\"UTF-8\"?><a>" + GREEK + "</a>", "UTF-8/GREEK"},
      {54, repeat("\xD0\xB6\xD0\xB8\xD1\x82\xD1\x96 ", 10), "UTF-8/UKRAINIAN"},
      {54, repeat("\xD0\xB6\xD0\xB8\xD0\xB7\xD0\xBD\xD1\x8C ", 10), "UTF-8/RUSSIAN"},
      {54, french, "Latin1/FRENCH"},
      // More traditional-only (\u570b \u9019 \u500b) than simplified-only (\u8fd9) characters.
      {54, repeat("\xE5\x9C\x8B\xE9\x80\x99\xE5\x80\x8B\xE4\xBA\xBA\xE8\xBF\x99", 6), "UTF-8/CHINESE (TRADITIONAL)"},
      {54, repeat("le chat est une bete de la maison et les ", 4), "ASCII/FRENCH"},
      {54, repeat("le chat est une b\x92te de la maison et les ", 4), "CP1252/FRENCH"},
      {40, "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=iso-8859-1\">" + french,
       "Latin1/FRENCH"},
  };
  for (const row& r : rows) EXPECT_EQ(id.run(r.slot, r.text).second, r.expected) << r.text;
  // KOI8-R words listed under 142.
  EXPECT_EQ(id.run(54, repeat("\xD0\xD2\xC9 \xC4\xCF\xCD \xCB\xC1\xCB ", 6)).second, "KOI8R/RUSSIAN");
  // Arabic letters the letter table does not hold: CP1256 unless every byte is in ISO8859-6.
  EXPECT_EQ(id.run(54, repeat("\xC7\xE1\xDA\xD1\xC8\xFE\xC9 \xE3\xD1\xCD\xC8\xC7 ", 6)).second, "CP1256/ARABIC");
  // Differs from the text above in one byte: FE, which ISO 8859-6 leaves unassigned, becomes EA,
  // which it defines. That alone turns the answer from CP1256 to ISO8859-6.
  EXPECT_EQ(id.run(54, repeat("\xC7\xE1\xDA\xD1\xC8\xEA\xC9 \xE3\xD1\xCD\xC8\xC7 ", 6)).second,
            "ISO8859-6/ARABIC");
  // UTF-16LE hiragana, which only the Unicode CJK detection can place.
  std::string hiragana;
  // The units 3042, 3044 and 3046, low byte first. Forty rounds of six bytes make 240 bytes, or
  // 120 characters, with no byte order mark to give the encoding away.
  for (int i = 0; i < 40; i++) hiragana += std::string("\x42\x30\x44\x30\x46\x30", 6);
  EXPECT_EQ(id.run(54, hiragana).second, "Unicode/JAPANESE");
  // The declared encoding's candidate.
  id.run(40, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>x");
  d_string_holder e, l;
  // Starts at a value other than the expected 1.0, so a call that leaves the score unwritten fails
  // the check below.
  float score = 0;
  EXPECT_EQ(slot_fn<uint32_t (*)(chlangid_result*)>(51)(id.result), 1u);
  EXPECT_EQ(slot_fn<int32_t (*)(d_string*, d_string*, float*, uint32_t, chlangid_result*)>(36)(e.s, l.s, &score, 0,
                                                                                               id.result),
            1);
  EXPECT_EQ(score, 1.0f);
  EXPECT_EQ(l.text(), "UNKNOWN");
}

TEST(ChlangidIdentify, PairsAndBoundedTexts) {
  capture_errors errors;
  identifier id;
  ASSERT_NE(id.model, nullptr);
  EXPECT_EQ(id.pair("charset=Shift_JIS"), "SJS/JAPANESE");
  EXPECT_EQ(id.pair(GREEK), "UTF-8/GREEK");
  std::string english = repeat("this is the text of a test and ", 5);
  std::string utf16;
  // Widens ASCII to UTF-16LE by putting a zero byte after each character: "t" becomes 74 00. Every
  // second byte is then zero, so the text depends on the two-byte ending that pair() adds.
  for (char c : english) utf16 += std::string(1, c) + std::string(1, '\0');
  // Compares just the nine characters of "UTF-16LE/"; the language is deliberately left open.
  EXPECT_EQ(id.pair(utf16).substr(0, 9), "UTF-16LE/");
  // Bounded: NUL bytes inside become blanks, nothing after the limit is read.
  std::string greek_nul = GREEK;
  // Byte 5 is the second half of the third letter, CF 81, so the zero byte also breaks one UTF-8
  // sequence. The other seven repeats stay whole and still decide for Greek.
  greek_nul[5] = 0;
  // Exactly the 184 bytes of the text with no terminator after them, so a read past the given
  // length leaves the vector's contents.
  std::vector<char> exact(greek_nul.begin(), greek_nul.end());
  uint32_t n = slot_fn<uint32_t (*)(chlangid_result*, const char*, uint32_t, chlangid_context*, chlangid*)>(55)(
      id.result, exact.data(), (uint32_t)exact.size(), id.options, id.model);
  EXPECT_EQ(n, 1u);
  d_string_holder e, l;
  EXPECT_EQ(slot_fn<int32_t (*)(d_string*, d_string*, const char*, uint32_t, chlangid*, float)>(38)(
                e.s, l.s, exact.data(), (uint32_t)exact.size(), id.model, 1.0f),
            1);
  EXPECT_EQ(l.text(), "GREEK");
}

TEST(ChlangidIdentify, RestrictionsAndBareModels) {
  capture_errors errors;
  {
    identifier id;
    // With French as the allowed language, the Greek text has no candidate left: the count is 0
    // and the status 1, instead of a forced French answer.
    slot_fn<void (*)(chlangid_context*, const char*)>(45)(id.options, "FRENCH");
    auto r = id.run(54, GREEK);
    EXPECT_EQ(r.first, 0u);
    EXPECT_EQ(id.result->status, 1u);
  }
  // Without tokenizers, charmaps and CJK tables a declared charset is still enough for an answer,
  // but undeclared Greek text gives none.
  identifier bare(false);
  ASSERT_NE(bare.model, nullptr);
  EXPECT_EQ(bare.run(54, "charset=Shift_JIS").second, "SJS/JAPANESE");
  EXPECT_EQ(bare.run(54, GREEK).first, 0u);
}

}  // namespace

namespace {

// Uses a fresh context and result for each call, so no restriction or earlier candidate carries
// over between models. The names are fetched before the result is freed. The caller keeps
// ownership of the model.
std::string identify_with(chlangid* model, const std::string& text) {
  chlangid_context* o = new_chlangid_context();
  chlangid_result* r = new_chlangid_result();
  std::string padded = text + std::string(2, '\0');
  uint32_t n = identify_chlangid(r, padded.c_str(), o, model);
  d_string_holder e, l;
  get_chlangid_result(e.s, l.s, 0, r);
  free_chlangid_result(r, 0);
  free_chlangid_context(o, 0);
  return n ? e.text() + "/" + l.text() : "";
}

// Every identification through the entry table without a model (slots 38-40,
// 54, 55): one error report, nothing identified, no crash, and the result
// left empty. Without a result or text likewise.
TEST(ChlangidIdentify, NoModelIsAnErrorNotACrash) {
  capture_errors errors;
  identifier id;
  // The written zero and the literal's own terminator give the two zero bytes that run() otherwise
  // adds.
  const char* text = "the cat is on the mat and this is a text\0";
  const std::string no_model = "No language identification model: load one with load_chlangid.";
  for (uint32_t slot : {40u, 54u}) {
    // Cleared for each slot, so that the single report checked below belongs to this call.
    errors.clear();
    EXPECT_EQ(slot_fn<identify_fn>(slot)(id.result, text, id.options, nullptr), 0u) << slot;
    ASSERT_EQ(errors.size(), 1u) << slot;
    EXPECT_EQ(errors[0], std::make_pair(0u, no_model)) << slot;
    EXPECT_EQ(slot_fn<uint32_t (*)(chlangid_result*)>(52)(id.result), 0u);
  }
  errors.clear();
  typedef uint32_t (*identify_n_fn)(chlangid_result*, const char*, uint32_t, chlangid_context*, chlangid*);
  EXPECT_EQ(slot_fn<identify_n_fn>(55)(id.result, text, 10, id.options, nullptr), 0u);
  d_string_holder e, l;
  EXPECT_EQ(slot_fn<pair_fn>(39)(e.s, l.s, text, nullptr, 1.0f), 0);
  typedef int32_t (*pair_n_fn)(d_string*, d_string*, const char*, uint32_t, chlangid*, float);
  EXPECT_EQ(slot_fn<pair_n_fn>(38)(e.s, l.s, text, 10, nullptr, 1.0f), 0);
  // One report for each of the three calls above, through slots 55, 39 and 38.
  ASSERT_EQ(errors.size(), 3u);
  for (size_t i = 0; i < errors.size(); i++) EXPECT_EQ(errors[i], std::make_pair(0u, no_model));
  errors.clear();
  // The model is valid from here on, so the reports are about the missing result and the missing
  // text, in the order of the calls.
  EXPECT_EQ(slot_fn<identify_fn>(54)(nullptr, text, id.options, id.model), 0u);
  EXPECT_EQ(slot_fn<identify_fn>(54)(id.result, nullptr, id.options, id.model), 0u);
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[0], std::make_pair(0u, std::string("No result to identify with.")));
  EXPECT_EQ(errors[1], std::make_pair(0u, std::string("No text to identify with.")));
}

TEST(ChlangidImage, WrittenMappedAndRebuiltAnswersAsTheLoadedModel) {
  capture_errors errors;
  identifier id;
  ASSERT_NE(id.model, nullptr);
  std::string image_path = id.dir.path + "/m.img";
  uint64_t size = 0;
  EXPECT_EQ(slot_fn<int32_t (*)(chlangid*, const char*, uint64_t*)>(58)(id.model, image_path.c_str(), &size), 0);
  std::string bytes = file_text(image_path);
  // The reported size must be the file's real length, and a multiple of 8 so that the copy below
  // can be held in whole 64-bit words.
  ASSERT_EQ(bytes.size(), size);
  ASSERT_EQ(size % 8, 0u);

  const std::string french = repeat("le chat est une b\xEAte de la maison et les ", 4);
  chlangid* mapped = slot_fn<chlangid* (*)(const char*)>(48)(image_path.c_str());
  ASSERT_NE(mapped, nullptr) << (errors.empty() ? "" : errors[0].second);
  // Owner -1 keeps free_chlangid from releasing a mapped model when it is called with owner 0;
  // slot 57 unmaps it at the end.
  EXPECT_EQ(mapped->owner, -1);
  EXPECT_EQ(identify_with(mapped, GREEK), "UTF-8/GREEK");
  EXPECT_EQ(identify_with(mapped, french), "Latin1/FRENCH");
  EXPECT_EQ(identify_with(mapped, "charset=gb18030"), "GB/CHINESE");
  // The loaded model goes first; the mapped one keeps the tables it needs.
  slot_fn<void (*)(chlangid*, int32_t)>(41)(id.model, 0);
  id.model = nullptr;
  EXPECT_EQ(identify_with(mapped, GREEK), "UTF-8/GREEK");

  // A heap copy of the image, rebuilt at its own address.
  std::vector<uint64_t> copy(size / 8);
  memcpy(copy.data(), bytes.data(), size);
  plmr* region = new_plmr(65536);
  // The rebuilt model points into copy and lives in region, so both must outlast its use.
  // Rebuilding does not call init_tables_chlangid as mapping does; here the model is used while
  // mapped is still live.
  chlangid* rebuilt = rebuild_image_chlangid(copy.data(), size, region);
  ASSERT_NE(rebuilt, nullptr);
  EXPECT_EQ(identify_with(rebuilt, french), "Latin1/FRENCH");
  free_plmr(region);
  slot_fn<void (*)(chlangid*)>(57)(mapped);
  EXPECT_TRUE(errors.empty()) << errors[0].second;
}

TEST(ChlangidImage, PartsOutsideTheImageAreRefused) {
  capture_errors errors;
  identifier id;
  ASSERT_NE(id.model, nullptr);
  FILE* f = tmpfile();
  uint64_t size = 0;
  ASSERT_EQ(write_mmap_chlangid(id.model, f, &size), 0);
  // C requires repositioning between writing to a stream and reading it back.
  rewind(f);
  std::string bytes = read_rest(f);
  fclose(f);
  ASSERT_EQ(bytes.size(), size);
  uint64_t base = 0;
  // Word 1 of the record holds the address the image was built at; the recorded part pointers are
  // relative to that same buffer.
  memcpy(&base, bytes.data() + 8, 8);
  struct row {
    const char* name;
    size_t word;        // record word to corrupt
    uint64_t value;     // its new value
    uint64_t keep = 0;  // bytes of the image kept (0: all)
  };
  // The letter table starts 100 bytes before the end but needs 256. The byte map is written last,
  // so half an image always loses it. The 64-byte case fails on size alone, since a record
  // reaching word 15 takes at least 128 bytes.
  const row rows[] = {
      {"letter table past the end", 10, base + size - 100},
      {"byte map before the start", 15, base - 4096},
      {"word-list model past the end", 6, base + size + 4096},
      {"CJK tables misaligned", 13, base + 129},
      {"cut short", 0, 0, size / 2},
      {"record only", 0, 0, 64},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    std::vector<uint64_t> image(size / 8);
    memcpy(image.data(), bytes.data(), size);
    if (r.word) image[r.word] = r.value;
    uint64_t kept = r.keep ? r.keep : size;
    // The recorded base follows the copy so that only the corrupt word is off.
    uint64_t delta = (uint64_t)(uintptr_t)image.data() - base;
    image[1] = (uint64_t)(uintptr_t)image.data();
    // Words 6 to 15 cover the part pointers. Null ones mark absent parts and must stay null.
    for (size_t w = 6; w <= 15; w++)
      if (image[w] && w != r.word) image[w] += delta;
    // The corrupt value was computed from the old base, so it shifts too and keeps its wrong
    // offset: base + size - 100 becomes the copy's address + size - 100.
    if (r.word) image[r.word] += delta;
    plmr* region = new_plmr(65536);
    errors.clear();
    EXPECT_EQ(rebuild_image_chlangid(image.data(), kept, region), nullptr);
    EXPECT_FALSE(errors.empty());
    free_plmr(region);
  }
  // A record whose parts all lie inside still works after the same adjustment.
  std::vector<uint64_t> image(size / 8);
  // This copy keeps its recorded base, so rebuild_image_chlangid has to work out and apply the
  // whole shift itself.
  memcpy(image.data(), bytes.data(), size);
  plmr* region = new_plmr(65536);
  EXPECT_NE(rebuild_image_chlangid(image.data(), size, region), nullptr);
  free_plmr(region);
  EXPECT_EQ(get_mmap_chlangid_with_plmr("/nonexistent/m.img"), nullptr);
}

}  // namespace
