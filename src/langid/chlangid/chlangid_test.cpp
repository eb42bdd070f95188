/*
 * Checks the loading and release of identification models, the process-wide character tables, and
 * the option and result objects. Model files are composed in memory by chl_model, written to a
 * scratch directory and loaded; the failing ones are made by changing a single word or cutting the
 * bytes short. Some tests call the functions directly, others reach them by number through
 * slot_fn, which covers the entry table as well. The live-model count and the tables outlast a
 * single load, so the loading tests check that the count is back at 0, and several free the tables
 * themselves.
 */
#include "langid/chlangid/chlangid.h"

#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "chlangid_model.h"
#include "entry_fixture.h"
#include "containers/hash/hash_long.h"
#include "base/dstring/d_string.h"
#include "scratch_dir.h"
#include "test_support.h"

namespace {

// The caller picks the type for a slot number, so the type has to match the function in that slot
// exactly.
typedef chlangid* (*load_fn)(const char*);
typedef void (*free_model_fn)(chlangid*, int32_t);

chlangid* load_through_slot(const std::string& path) { return slot_fn<load_fn>(49)(path.c_str()); }
void free_through_slot(chlangid* m, int32_t owner) { slot_fn<free_model_fn>(41)(m, owner); }

// dir must stay declared before path: members are built in declaration order, and path is formed
// from dir.path. The object has to live until the load is done.
struct model_file {
  scratch_dir dir;
  std::string path;
  explicit model_file(const std::string& bytes, const char* name = "model.bin") : path(dir.path + "/" + name) {
    // EXPECT rather than ASSERT, because the fatal form returns from the function and cannot be
    // used in a constructor.
    EXPECT_TRUE(write_file_text(path, bytes));
  }
};

TEST(ChlangidLoad, ReadsEveryVersionAndItsOptionalParts) {
  struct row {
    const char* name;
    chl_model::spec spec;
  };
  // The default spec is version 4 with its optional parts present; the other specs are described
  // by what they change.
  chl_model::spec v4_full;
  chl_model::spec v4_bare;
  v4_bare.tokenizer8 = v4_bare.tokenizer_utf8 = v4_bare.charmaps = v4_bare.cjk = false;
  chl_model::spec v3;
  v3.version = 3;
  v3.charmaps = false;
  // Starts from v3 and swaps the two optional parts, so that between them the version 3 rows cover
  // each part both present and absent.
  chl_model::spec v3_no_utf8 = v3;
  v3_no_utf8.tokenizer_utf8 = false;
  v3_no_utf8.charmaps = true;
  // The flags for the UTF-8 tokenizer and the character maps keep their defaults here; the checks
  // below still expect both to be null, since they need version 3 or later.
  chl_model::spec v2;
  v2.version = 2;
  const row rows[] = {{"v4 full", v4_full}, {"v4 bare", v4_bare}, {"v3", v3}, {"v3 chmap", v3_no_utf8}, {"v2", v2}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    capture_errors errors;
    model_file file(chl_model::compose(r.spec));
    chlangid* m = load_through_slot(file.path);
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(errors.empty()) << (errors.empty() ? "" : errors[0].second);
    const chl_model::spec& s = r.spec;
    // The 8-bit tokenizer and the CJK tables can be left out in version 4 only. The UTF-8
    // tokenizer and the character maps exist from version 3 on and are optional there. The row "v3
    // chmap" thus expects the 8-bit tokenizer, the maps and the CJK tables, but no UTF-8
    // tokenizer.
    bool v4 = s.version == 4;
    // A count of 0 with owner 0 means that the single release below, made with owner 0, already
    // frees the model.
    EXPECT_EQ(m->ref_count, 0u);
    EXPECT_EQ(m->owner, 0);
    EXPECT_EQ(m->info, s.info);
    EXPECT_NE(m->words, nullptr);
    EXPECT_EQ(m->tokenizer8 != nullptr, !v4 || s.tokenizer8);
    EXPECT_EQ(m->tokenizer_utf8 != nullptr, s.version >= 3 && s.tokenizer_utf8);
    EXPECT_EQ(m->charmaps != nullptr, s.version >= 3 && s.charmaps);
    EXPECT_EQ(m->cjk != nullptr, !v4 || s.cjk);
    EXPECT_EQ(memcmp(m->letters, chl_model::letter_table().data(), 256), 0);
    EXPECT_EQ(memcmp(m->blanks, chl_model::blank_table().data(), 256), 0);
    EXPECT_EQ(memcmp(m->byte_map, chl_model::byte_map_table().data(), 256), 0);
    EXPECT_EQ(m->map_address, nullptr);
    // The process-wide tables come with the model and go with it.
    EXPECT_EQ(live_models_chlangid(), 1u);
    // 0x03B1 lies in the row 0x0370 to 0x03FF of class 4.
    EXPECT_EQ(script_class_chlangid(0x03B1), 4u);
    free_through_slot(m, 0);
    EXPECT_EQ(live_models_chlangid(), 0u);
    // The lookup answers 0 when there is no table, so the same unit changing from 4 to 0 shows
    // that the tables went with the last model.
    EXPECT_EQ(script_class_chlangid(0x03B1), 0u);
  }
}

TEST(ChlangidLoad, SkipsAValidIntegrityHeaderAndRefusesABadOne) {
  std::string body = chl_model::compose(chl_model::spec());
  {
    // The inner scope ends this capture and this file before the second half sets up its own.
    capture_errors errors;
    model_file file(chl_model::with_checksum(body));
    chlangid* m = load_chlangid(file.path.c_str());
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(errors.empty());
    free_chlangid(m, 0);
  }
  capture_errors errors;
  // The second argument asks for a checksum that does not fit the body.
  model_file file(chl_model::with_checksum(body, true));
  EXPECT_EQ(load_chlangid(file.path.c_str()), nullptr);
  // Exactly one message is expected: the load must stop at the checksum and not go on to complain
  // about the contents.
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], std::make_pair(0u, "Corrupted file: " + file.path + "."));
  EXPECT_EQ(live_models_chlangid(), 0u);
}

// bytes with the word at byte offset at replaced by value.
std::string with_word_at(std::string bytes, size_t at, uint32_t value) {
  // Writes the lowest byte first, as the stored form has it: 5 becomes the bytes 5, 0, 0, 0. The
  // string is taken by value, so the good file stays intact for the next row.
  for (int i = 0; i < 4; i++) bytes[at + i] = (char)(value >> (8 * i));
  return bytes;
}
std::string with_word(const std::string& bytes, size_t word, uint32_t value) {
  return with_word_at(bytes, 4 * word, value);
}

TEST(ChlangidLoad, MalformedFilesGiveNullWithTheirMessage) {
  chl_model::layout at;
  // compose also reports the byte offset of each part, so the cuts below follow the layout and
  // need no fixed positions.
  std::string good = chl_model::compose(chl_model::spec(), &at);
  struct row {
    const char* name;
    std::string bytes;
    std::string last_message;  // "@" stands for the path
  };
  // Words 1, 2 and 3 hold the file type, the object type and the version. A cut to 8 bytes keeps
  // words 0 and 1, so the file type passes and the object type is what fails; a cut to 16 bytes
  // keeps the whole header and loses the info word.
  const row rows[] = {
      {"file type", with_word(good, 1, 5), "Incorrect file type in @"},
      {"object type", with_word(good, 2, 5), "Incorrect file type"},
      {"version 5", with_word(good, 3, 5), "Unknown version"},
      {"version 0", with_word(good, 3, 0), "Unknown version"},
      {"version 1", with_word(good, 3, 1), "Using an old version of the data file."},
      {"empty", "", "Incorrect file type in @"},
      {"cut after the header", good.substr(0, 8), "Incorrect file type"},
      {"cut before the info word", good.substr(0, 16), "Incorrect file type"},
      {"cut in the letter table", good.substr(0, at.letters + 100), "Incorrect file type"},
      {"cut in the blank table", good.substr(0, at.blanks + 255), "Incorrect file type"},
      {"cut at the CJK presence word", good.substr(0, at.cjk - 2), "Incorrect file type"},
      {"cut in the byte map", good.substr(0, at.byte_map + 1), "Incorrect file type"},
      {"CJK tables of version 2", with_word_at(good, at.cjk + 4, 2), "Unknown version"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    capture_errors errors;
    model_file file(r.bytes);
    EXPECT_EQ(load_chlangid(file.path.c_str()), nullptr);
    ASSERT_FALSE(errors.empty());
    std::string expected = r.last_message;
    size_t at_sign = expected.find('@');
    // The path differs for each row, so it is filled in only now.
    if (at_sign != std::string::npos) expected.replace(at_sign, 1, file.path);
    EXPECT_EQ(errors.log().back().first, 0u);
    // Only the last message is compared, and as a part of the text, because a failing load may
    // report more than one.
    EXPECT_NE(errors.log().back().second.find(expected), std::string::npos) << errors.log().back().second;
    EXPECT_EQ(live_models_chlangid(), 0u);
  }
  capture_errors errors;
  EXPECT_EQ(load_chlangid("/nonexistent/chlangid.bin"), nullptr);
  ASSERT_FALSE(errors.empty());
  EXPECT_EQ(errors.log().back().second, "Unable to open /nonexistent/chlangid.bin");
  // A load that fails can leave the tables built, as the test of the rejected version 9 shows. No
  // model release follows to remove them, so they are freed here.
  free_tables_chlangid();
}

TEST(ChlangidLoad, EveryCutOfAFileFailsCleanly) {
  chl_model::spec s;
  s.charmaps = false;  // keeps the file small enough to cut often
  std::string good = chl_model::compose(s);
  capture_errors errors;
  scratch_dir dir;
  std::string path = dir.path + "/cut.bin";
  // The step grows with the length: 0 to 8 one by one, then 10, 12, 14, 16, 19 and so on. The
  // header is cut at every byte while the number of loads stays small. The full length is left
  // out, since that file would load.
  for (size_t n = 0; n < good.size(); n += 1 + n / 8) {
    ASSERT_TRUE(write_file_text(path, good.substr(0, n)));
    chlangid* m = load_chlangid(path.c_str());
    EXPECT_EQ(m, nullptr) << n;
    // A load that wrongly succeeds is released, so that it does not also upset the live count
    // checked after the loop.
    if (m) free_chlangid(m, 0);
  }
  EXPECT_EQ(live_models_chlangid(), 0u);
  free_tables_chlangid();
}

TEST(ChlangidLoad, TablesBuiltOnceTheHeaderIsAcceptedAndKeptForLiveModels) {
  capture_errors errors;
  std::string good = chl_model::compose(chl_model::spec());
  // Both types in the header are right and only the version is unknown, which places the failure
  // after the point where the tables are built.
  model_file bad(with_word(good, 3, 9));
  EXPECT_EQ(load_chlangid(bad.path.c_str()), nullptr);
  EXPECT_EQ(script_class_chlangid(0x05D0), 5u);
  // Possible because no model is live. It makes the loads below build the tables anew.
  free_tables_chlangid();
  model_file file(good);
  chlangid* a = load_chlangid(file.path.c_str());
  chlangid* b = load_chlangid(file.path.c_str());
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(live_models_chlangid(), 2u);
  // One of two models goes, so the tables must stay for b, and b keeps its own letter table.
  free_chlangid(a, 0);
  EXPECT_EQ(script_class_chlangid(0x0410), 40u);
  EXPECT_EQ(b->letters['a'], 1);
  // Holders share a model by its count; another owner's release does nothing.
  b->ref_count = 2;
  free_chlangid(b, 5);
  EXPECT_EQ(b->ref_count, 2u);
  // Lowers the count from 2 to 1 and keeps the model; the next release frees it, and the tables
  // with it.
  free_chlangid(b, 0);
  EXPECT_EQ(b->ref_count, 1u);
  free_chlangid(b, 0);
  EXPECT_EQ(live_models_chlangid(), 0u);
  EXPECT_EQ(script_class_chlangid(0x0410), 0u);
}

TEST(ChlangidTables, ScriptClassesFollowTheFirstMatchingRow) {
  // The tables are built without a model here, so no release removes them and the test has to free
  // them at its end.
  init_tables_chlangid();
  struct row {
    uint32_t unit;
    uint32_t script;
  };
  // Covers overlaps and edges of rows. 0x4E0A lies in the row of class 3 and in the wider Han row
  // of class 2, and the earlier one wins. 0x9FA5 ends the Han row, so 0x9FA6 is 0. 0x0402 is in
  // none of the special Cyrillic rows and falls to the row of class 0.
  const row rows[] = {
      {0x0020, 100}, {0x0041, 1000}, {0x007A, 1000}, {0x00E9, 0},  {0x0627, 1},   {0x4E00, 2},   {0x4E0A, 3},
      {0x7684, 3},   {0x9FA5, 2},    {0x9FA6, 0},    {0x03B1, 4},  {0x3042, 6},   {0xAC00, 7},   {0x0416, 40},
      {0x0456, 41},  {0x0404, 41},   {0x04AE, 35},   {0x0402, 0},  {0x052F, 0},   {0x0E01, 8},   {0x0905, 15},
      {0x0D85, 24},  {0x16F0, 38},   {0x16F1, 0},    {0x0800, 39}, {0x3000, 100}, {0xFFFF, 0},   {0x3021, 100},
  };
  for (const row& r : rows) EXPECT_EQ(script_class_chlangid(r.unit), r.script) << std::hex << r.unit;
  // Simplified-only characters are 1, traditional-only 2, shared ones 0.
  const row variants[] = {{0x4E0E, 1}, {0x4E13, 1}, {0x4E1C, 1}, {0x4E24, 1}, {0x4E26, 2},
                          {0x4E82, 2}, {0x4E9E, 2}, {0x4E00, 0}, {0x4EBA, 0}, {0x3042, 0}};
  // The row type is used again, with script holding the variant.
  for (const row& r : variants) EXPECT_EQ(chinese_variant_chlangid(r.unit), r.script) << std::hex << r.unit;
  free_tables_chlangid();
}

TEST(ChlangidOptions, DefaultsAndLanguagesThroughTheEntryTable) {
  typedef chlangid_context* (*new_fn)();
  typedef void (*name_fn)(chlangid_context*, const char*);
  typedef void (*plain_fn)(chlangid_context*);
  typedef void (*free_fn)(chlangid_context*, int32_t);
  chlangid_context* o = slot_fn<new_fn>(34)();
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(o->factor, 1.0f);
  EXPECT_EQ(o->second, 0);
  EXPECT_EQ(o->encoding, 0);
  EXPECT_EQ(o->restricted, 0);
  slot_fn<name_fn>(45)(o, "chinese");
  EXPECT_EQ(o->restricted, 1);
  // The find gives the stored value, which is 1 for an allowed code, and 100000000 for a code that
  // is not in the set.
  for (uint32_t code : {16u, 166u, 293u, 294u}) EXPECT_EQ(find_hash_long(code, o->allowed), 1u) << code;
  slot_fn<plain_fn>(42)(o);
  EXPECT_EQ(o->restricted, 0);
  EXPECT_EQ(find_hash_long(16, o->allowed), 100000000u);
  slot_fn<name_fn>(45)(o, "FRENCH");
  EXPECT_EQ(find_hash_long(3, o->allowed), 1u);
  EXPECT_EQ(find_hash_long(153, o->allowed), 1u);
  // The Chinese codes were cleared above and must not come back with another language.
  EXPECT_EQ(find_hash_long(293, o->allowed), 100000000u);
  slot_fn<name_fn>(45)(o, "KLINGON");
  EXPECT_EQ(find_hash_long(0, o->allowed), 1u);
  slot_fn<name_fn>(44)(o, "UTF-8");
  EXPECT_EQ(o->encoding, 85);
  slot_fn<void (*)(chlangid_context*, float)>(43)(o, 0.5f);
  EXPECT_EQ(o->factor, 0.5f);
  slot_fn<void (*)(chlangid_context*, int32_t)>(47)(o, 1);
  EXPECT_EQ(o->second, 1);
  slot_fn<free_fn>(46)(o, 3);  // another owner: kept
  // The count is 0, so this release by the right owner frees the options; the one before must have
  // left them usable.
  slot_fn<free_fn>(46)(o, 0);
}

TEST(ChlangidResult, AccessorsThroughTheEntryTable) {
  chlangid_result* r = slot_fn<chlangid_result* (*)()>(35)();
  ASSERT_NE(r, nullptr);
  d_string_holder text, encoding, language;
  auto status = slot_fn<uint32_t (*)(d_string*, chlangid_result*)>(60);
  EXPECT_EQ(status(text.s, r), 0u);
  EXPECT_EQ(text.text(), "valid language and character encoding");
  const char* texts[] = {"valid language and character encoding", "nothing recognized", "text too short",
                         "not enough text recognized", "mixed language text"};
  for (uint32_t s = 0; s < 5; s++) {
    r->status = s;
    EXPECT_EQ(status(text.s, r), s);
    EXPECT_EQ(text.text(), texts[s]);
  }
  // The first value past the five texts would be 5; 9 stands for any such status.
  r->status = 9;
  EXPECT_EQ(status(text.s, r), 0u);
  EXPECT_EQ(text.text(), texts[0]);

  auto get = slot_fn<int32_t (*)(d_string*, d_string*, uint32_t, chlangid_result*)>(37);
  auto get_candidate = slot_fn<int32_t (*)(d_string*, d_string*, float*, uint32_t, chlangid_result*)>(36);
  float score = -1;
  // A new result has room for entries but counts none, so index 0 is already out of range.
  EXPECT_EQ(get(encoding.s, language.s, 0, r), 0);
  EXPECT_EQ(get_candidate(encoding.s, language.s, &score, 0, r), 0);
  slot_fn<void (*)(chlangid_result*, const char*, const char*)>(53)(r, "UTF-8", "GREEK");
  EXPECT_EQ(slot_fn<uint32_t (*)(chlangid_result*)>(52)(r), 1u);
  // Setting a result gives it one entry and leaves the candidates at 0.
  EXPECT_EQ(slot_fn<uint32_t (*)(chlangid_result*)>(51)(r), 0u);
  EXPECT_EQ(get(encoding.s, language.s, 0, r), 1);
  EXPECT_EQ(encoding.text(), "UTF-8");
  EXPECT_EQ(language.text(), "GREEK");
  EXPECT_EQ(get(encoding.s, language.s, 1, r), 0);
  slot_fn<void (*)(chlangid_result*, int32_t)>(56)(r, 0);
}

TEST(ChlangidLanguages, PrintsTheFixedList) {
  slot_fn<void (*)(FILE*)>(50)(nullptr);  // nothing for no stream
  FILE* f = tmpfile();
  slot_fn<void (*)(FILE*)>(50)(f);
  // The stream stands at its end after the writing, and C requires a reposition between writing
  // and reading the same stream.
  rewind(f);
  std::string all = read_rest(f);
  fclose(f);
  size_t lines = 0;
  for (char c : all) lines += c == '\n';
  EXPECT_EQ(lines, 58u);
  // 34 is the length of the first line with its newline; the last line below takes 19 in the same
  // way.
  EXPECT_EQ(all.substr(0, 34), "ARABIC (CP1256, ISO8859-6, UTF-8)\n");
  EXPECT_NE(all.find("\nPHILLIPINE (UTF-8)\n"), std::string::npos);
  EXPECT_EQ(all.substr(all.size() - 19), "VIETNAMESE (UTF-8)\n");
}

}  // namespace
