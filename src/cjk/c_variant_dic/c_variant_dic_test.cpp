// The character-variant dictionary through its entry slots, as a host drives it.
#include "cjk/c_variant_dic/c_variant_dic.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "entry_fixture.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "scratch_dir.h"
#include "stream_bytes.h"
#include "test_support.h"

namespace {

// Each type matches a signature in the header, since a slot is reached by number and cast to it.
// Two types serve two slots apiece: code_fn for the wanted codes (1846) and the input code (1847),
// get_fn for the variant code (1857) and the variant number (1858).
typedef void (*build_fn)(const char*, const char*, const char*, const char*, const char*);
typedef c_variant_dic* (*load_fn)(const char*);
typedef void (*free_dic_fn)(c_variant_dic*, int32_t);
typedef c_variant_options* (*new_options_fn)(void);
typedef void (*free_options_fn)(c_variant_options*, int32_t);
typedef void (*clear_options_fn)(c_variant_options*);
typedef void (*code_fn)(c_variant_options*, uint32_t);
typedef c_variant_result* (*new_result_fn)(void);
typedef void (*free_result_fn)(c_variant_result*, int32_t);
typedef uint32_t (*lookup_fn)(c_variant_result*, const char*, c_variant_dic*, c_variant_options*);
typedef uint32_t (*get_fn)(d_string*, c_variant_result*, uint32_t);
typedef uint32_t (*forms_fn)(d_strings*, c_variant_result*, uint32_t);

// NONE is the code of variant 0; as an input code it means that the word's variant is unknown.
constexpr uint32_t NONE = 100, V1 = 223, V2 = 196, V3 = 201;

// The last two lines carry deliberate faults: a form with variant number 7, outside 0-3, beside a
// good form, and an entry with no colon at all.
const char* LISTS = "bus,coach:1;omnibus:2\n\xE5\x9D\x8F,bad:7;\xE5\xA3\x9E:2\nbroken,nocolon\n";
const char* TO_23 = "\xE8\xBD\xA6,\xE8\xBB\x8A\n\xE7\x94\xB5,\xE9\x9B\xBB\n";  // 车 車, 电 電
const char* TO_1 = "\xE8\xBB\x8A,\xE8\xBD\xA6\n";                                // 車 车
// TO_23 has an entry for the first character but none for the second, so a character-by-character
// conversion changes the first and passes the second through, which gives DIAN_NAO_2.
const std::string DIAN_NAO = "\xE7\x94\xB5\xE8\x84\x91";                        // 电脑
const std::string DIAN_NAO_2 = "\xE9\x9B\xBB\xE8\x84\x91";                      // 電脑

// One options object and one result serve all the lookups of a test, so anything left over from an
// earlier lookup would show up in a later one. Both are freed with owner 0.
struct host {
  c_variant_options* options = slot_fn<new_options_fn>(1838)();
  c_variant_result* result = slot_fn<new_result_fn>(1839)();
  ~host() {
    slot_fn<free_options_fn>(1925)(options, 0);
    slot_fn<free_result_fn>(1926)(result, 0);
  }
  // (form, code) pairs of a lookup.
  std::vector<std::pair<std::string, uint32_t>> look(c_variant_dic* d, const std::string& word, uint32_t input,
                                                     std::vector<uint32_t> wanted) {
    // Wanted codes add up from call to call, so the options are cleared before this lookup's input
    // and wanted codes are set.
    slot_fn<clear_options_fn>(1845)(options);
    slot_fn<code_fn>(1847)(options, input);
    for (uint32_t code : wanted) slot_fn<code_fn>(1846)(options, code);
    uint32_t n = slot_fn<lookup_fn>(1910)(result, word.c_str(), d, options);
    std::vector<std::pair<std::string, uint32_t>> out;
    d_string_holder form;
    // The forms are copied out here because the next lookup empties the shared result.
    for (uint32_t i = 0; i < n; i++) {
      uint32_t code = slot_fn<get_fn>(1857)(form.s, result, i);
      out.emplace_back(form.text(), code);
    }
    return out;
  }
};

typedef std::vector<std::pair<std::string, uint32_t>> forms;

TEST(CVariantDic, ListsAndConversions) {
  capture_errors errors;
  scratch_dir dir;
  std::string base = dir.file("base.cvd");
  // Without a base path the three files become the base members: the lists, the converter to
  // variants 2/3 and the converter to variant 1.
  slot_fn<build_fn>(1904)(base.c_str(), nullptr, dir.write("1.txt", LISTS).c_str(), dir.write("2.txt", TO_23).c_str(),
                          dir.write("3.txt", TO_1).c_str());
  c_variant_dic* d = slot_fn<load_fn>(1878)(base.c_str());
  ASSERT_NE(d, nullptr);
  host h;
  const std::string huai = "\xE5\x9D\x8F", huai2 = "\xE5\xA3\x9E", che = "\xE8\xBD\xA6", che2 = "\xE8\xBB\x8A";
  // Expected forms are in the order found: listed forms first, then the word itself, then its
  // conversions. With variants 2 and 3 both wanted, the converted DIAN_NAO is expected once, as
  // variant 2; with 3 alone wanted the same text comes back as variant 3. The number 7 case wants
  // all four variants, so the missing form cannot be put down to an unwanted variant.
  const struct {
    const char* what;
    std::string word;
    uint32_t input;
    std::vector<uint32_t> wanted;
    forms expected;
  } cases[] = {
      {"listed ASCII word", "bus", NONE, {V1, V2}, {{"coach", V1}, {"omnibus", V2}}},
      {"unlisted ASCII word", "train", V1, {V1, V2, V3}, {}},
      {"first character converted", DIAN_NAO, V1, {V1, V2, V3}, {{DIAN_NAO, V1}, {DIAN_NAO_2, V2}}},
      {"only variant 3 wanted", DIAN_NAO, V1, {V3}, {{DIAN_NAO_2, V3}}},
      {"variant number 7 never added", huai, V1, {V1, V2, V3, NONE}, {{huai2, V2}, {huai, V1}}},
      {"back to variant 1", che2, V2, {V1, V2}, {{che2, V2}, {che, V1}}},
      {"a list without ':' is no list", "broken", V1, {V1, V2}, {}},
      {"empty word", "", V1, {V1}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(h.look(d, c.word, c.input, c.wanted), c.expected) << c.what;

  // The last case left the result empty, so it is refilled: form 0 is huai2 in variant 2, form 1
  // is huai in variant 1. Index 5 is then past the end and must give number 0 and code 100.
  h.look(d, huai, V1, {V1, V2});
  d_string_holder form;
  EXPECT_EQ(slot_fn<get_fn>(1858)(form.s, h.result, 0), 2u);
  EXPECT_EQ(slot_fn<get_fn>(1857)(form.s, h.result, 0), V2);
  EXPECT_EQ(slot_fn<get_fn>(1858)(form.s, h.result, 5), 0u);
  EXPECT_EQ(slot_fn<get_fn>(1857)(form.s, h.result, 5), NONE);
  d_strings* list = new_d_strings(10);
  // Variant 1 holds one form, which must land in entry 0; variant 3 was not wanted and holds none.
  EXPECT_EQ(slot_fn<forms_fn>(1859)(list, h.result, 1), 1u);
  EXPECT_EQ(std::string(get_d_strings(form.s, list, 0)), huai);
  EXPECT_EQ(slot_fn<forms_fn>(1859)(list, h.result, 3), 0u);
  free_d_strings(list, 0);

  // Override members, built over the base, are consulted first.
  std::string over = dir.file("over.cvd");
  // The override list knows "bus" with one form, and the override converter holds DIAN_NAO as a
  // whole word. There is no third file, so nothing overrides the conversion back to variant 1.
  build_c_variant_dic(over.c_str(), base.c_str(), dir.write("o1.txt", "bus,autobus:2\n").c_str(),
                      dir.write("o2.txt", DIAN_NAO + ",\xE9\x9B\xBB\xE8\x85\xA6\n").c_str(), nullptr);
  c_variant_dic* o = load_c_variant_dic(over.c_str());
  ASSERT_NE(o, nullptr);
  // An override answer replaces the base one instead of adding to it: coach and omnibus are gone.
  // In the next check the whole-word entry wins over the base's character-by-character result.
  EXPECT_EQ(h.look(o, "bus", NONE, {V1, V2}), (forms{{"autobus", V2}}));
  EXPECT_EQ(h.look(o, DIAN_NAO, V1, {V2}), (forms{{"\xE9\x9B\xBB\xE8\x85\xA6", V2}}));
  EXPECT_EQ(h.look(o, huai, V1, {V2}), (forms{{huai2, V2}}));  // the base list still answers
  slot_fn<free_dic_fn>(1924)(o, 0);

  // Written, read and written again: the same bytes.
  std::vector<uint8_t> once = bytes_written([&](FILE* f) { write_c_variant_dic(f, d); });
  c_variant_dic* again = read_from_bytes(once, [](FILE* f) { return read_c_variant_dic(f); });
  ASSERT_NE(again, nullptr);
  // Comparing bytes covers all six members at once, the absent ones included.
  EXPECT_EQ(bytes_written([&](FILE* f) { write_c_variant_dic(f, again); }), once);
  free_c_variant_dic(again, 0);
  free_c_variant_dic(d, 0);
  EXPECT_TRUE(errors.empty());
}

TEST(CVariantDic, StoredFormFailures) {
  capture_errors errors;
  scratch_dir dir;
  // First word 2: none, no report.
  EXPECT_EQ(read_from_bytes(le_words({2, 0, 0, 0, 0, 0, 0}), [](FILE* f) { return read_c_variant_dic(f); }), nullptr);
  EXPECT_TRUE(errors.empty());
  // A full body is the word 1 and six member flags. The first entry stops after two flags, the
  // second has a flag that is neither 0 nor 1, and the third announces a member whose data never
  // comes.
  const struct {
    const char* what;
    std::vector<uint8_t> bytes;
  } bad[] = {
      {"cut", le_words({1, 0, 0})},
      {"member flag 2", le_words({1, 0, 2, 0, 0, 0, 0})},
      {"member cut", le_words({1, 1})},
  };
  for (const auto& c : bad) {
    errors.clear();
    EXPECT_EQ(read_from_bytes(c.bytes, [](FILE* f) { return read_c_variant_dic(f); }), nullptr) << c.what;
    EXPECT_FALSE(errors.empty()) << c.what;
  }
  // A base that cannot be read: reported, nothing written.
  errors.clear();
  std::string out = dir.file("out.cvd"), missing = dir.file("missing.cvd");
  build_c_variant_dic(out.c_str(), missing.c_str(), dir.write("1.txt", LISTS).c_str(), nullptr, nullptr);
  std::string seen;
  for (size_t i = 0; i < errors.size(); i++) seen += errors[i].second + "\n";
  ASSERT_EQ(errors.size(), 1u) << seen;
  EXPECT_EQ(errors[0], std::make_pair(0u, "Unable to open " + missing + "."));
  // The output must not exist, not even empty; the same path is used below for a save that
  // succeeds.
  EXPECT_EQ(access(out.c_str(), F_OK), -1);
  // A file that cannot be created.
  errors.clear();
  c_variant_dic* d = new_c_variant_dic();
  std::string nowhere = dir.file("no/such/dir.cvd");
  EXPECT_EQ(save_c_variant_dic(nowhere.c_str(), d), -1);
  // Even a dictionary with no members can be saved. The single report expected below belongs to
  // the failed save before this one.
  EXPECT_EQ(save_c_variant_dic(out.c_str(), d), 0);
  free_c_variant_dic(d, 0);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], std::make_pair(0u, "Unable to open " + nowhere + "."));
  EXPECT_EQ(load_c_variant_dic(missing.c_str()), nullptr);
  // A file that opens but cannot take the bytes: a failure, not a success.
  errors.clear();
  d = new_c_variant_dic();
  // On Linux /dev/full can be opened for writing, but writes to it fail for lack of space. An
  // empty dictionary is just 28 bytes, which a buffered stream can hold back, so the error may not
  // show before the flush or close.
  EXPECT_EQ(save_c_variant_dic("/dev/full", d), -1);
  free_c_variant_dic(d, 0);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], std::make_pair(0u, std::string("Unable to write /dev/full.")));
}

}  // namespace
