/*
 * Builds eli collections in memory, stores them, loads them back and checks that the copies report
 * what was put in. The builders fill offset arrays, byte buffers and counts by hand, so the
 * numbers in the tests follow directly from those arrays. Refusals are checked too: damaged
 * streams must give no collection, and a collection that cannot be stored must leave no file. The
 * compatibility date is shared process state that selects the stored version, so it is set through
 * a scoped guard. Error capture is scoped as well, which lets a test count only the reports of its
 * own block.
 */
#include "rules/rule_sets/eli.h"

#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "entry_fixture.h"
#include "containers/alphabet/alph_o.h"
#include "containers/hash/hash_long.h"
#include "containers/hash/hash_string.h"
#include "containers/static_hash/static_hash_long.h"
#include "memory/mem/mem.h"
#include "rules/rule_sets/li.h"
#include "containers/static_hash/static_hash_string.h"
#include "rules/script_program/pli_program.h"
#include "base/dstrings/d_strings.h"
#include "base/static_tables/static_d_strings.h"
#include "rules/rule_classifier/li_classifier_test_util.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/stream/stream.h"
#include "scratch_dir.h"
#include "test_support.h"
#include "tokens.h"
#include "tokenizers/tokenizer_o/tkzo_state.h"
#include "tokenizers/tokenizer_o/tokenizer_ops.h"

namespace {

// The array is sized to the list and filled from slot 0 upward, so an offset used in a builder can
// be counted off directly inside the braces.
int_array* ints(std::initializer_list<int32_t> v) {
  int_array* a = new_int_array((uint32_t)v.size());
  uint32_t i = 0;
  for (int32_t x : v) set_int_array(a, i++, x);
  return a;
}

// Concepts a b c; two classifiers, one field classifier, rules, predicates,
// classifier concepts, field names and full paths.
eli* sample_collection() {
  eli* e = new_eli();
  hash_string* names = new_hash_string(16, 0);
  enable_ids_hash_string(names);
  e->alphabet = new_alph_o_hash_string(names);
  // Insertion order fixes the concept ids: a is 0, b is 1, c is 2. The id arrays below depend on
  // this order, so a name added in front would shift what they refer to.
  for (const char* n : {"a", "b", "c"}) add_alph_o(e->alphabet, n);
  e->tokenization_mode = 1;
  e->classifiers = new_ptr_array(1);
  set_ptr_array(e->classifiers, 0, li_classifier_test::sample());
  e->nb_classifiers = 1;
  e->field_classifiers = new_ptr_array(1);
  set_ptr_array(e->field_classifiers, 0, li_classifier_test::sample());
  e->field_ids = ints({0});
  e->nb_field_classifiers = 1;
  e->nb_rules = 2;
  // The starts are offsets into rule_items: rule 0 begins at 0 with items 1, 2 and rule 1 begins
  // at 3 with item 0. Offset 3 is the slot right after the first 100000001, so changing the length
  // of a run means changing the later starts and nb_rule_items.
  e->rule_starts = ints({0, 3});
  e->rule_items = ints({1, 2, 100000001, 0, 100000001});
  e->rule_index = ints({0, 1});
  e->rule_concepts = ints({0, 1});
  e->rule_levels = ints({0, 100000000});
  e->rule_kinds = new_d_string(4);
  // The length must be given because the first byte is zero and would end a C string at once. Rule
  // 0 gets kind 0 and rule 1 gets kind 1.
  set_bytes_d_string(e->rule_kinds, "\0\1", 2);
  e->nb_removal_rules = 1;
  e->nb_rule_items = 5;
  // Position is the index callers use and the value is the concept id, so index 0 names c (id 2)
  // and index 1 names a (id 0).
  e->classifier_concepts = ints({2, 0});
  e->nb_classifier_concepts = 2;
  // Signatures lie end to end, each closed by a NUL. The first takes 5 bytes with its NUL, so the
  // second starts at offset 5, and sizeof gives 13 because it counts the embedded and the final
  // NUL, where strlen would stop at 4.
  static const char preds[] = "p(x)\0q(y, z)";
  e->predicate_bytes = new_d_string(16);
  set_bytes_d_string(e->predicate_bytes, preds, sizeof preds);
  e->predicate_offsets = ints({0, 5});
  e->predicate_byte_count = sizeof preds;
  e->nb_predicates = 2;
  static const char fields[] = "title";
  e->field_name_bytes = new_d_string(8);
  set_bytes_d_string(e->field_name_bytes, fields, sizeof fields);
  e->field_name_offsets = ints({0});
  e->field_name_byte_count = sizeof fields;
  e->nb_field_names = 1;
  hash_long* h = new_hash_long(7);
  // Concept id 2 maps to full-path entry 0, which starts at item 0 and runs over ids 0, 1, 2 until
  // 100000000, that is a, b, c.
  set_hash_long(h, 2, 0);
  e->fullpath_index = new_static_hash_long(h);
  free_hash_long(h);
  e->fullpath_items = ints({0, 1, 2, 100000000});
  e->fullpath_starts = ints({0});
  e->nb_fullpaths = 1;
  e->nb_fullpath_items = 4;
  // Three stored programs (empty ones).
  d_strings* pnames = new_d_strings(3);
  hash_string* pindex = new_hash_string(7, 0);
  e->nb_programs = 3;
  e->programs = (pli_program**)alloc_zeroed_mem(3 * sizeof(pli_program*));
  // Name i, the index value stored for that name and programs[i] must describe the same program,
  // so all three are filled in one pass.
  for (uint32_t i = 0; i < 3; i++) {
    std::string name = "prog" + std::to_string(i);
    append_d_strings(pnames, name.c_str());
    set_hash_string(pindex, name.c_str(), i);
    pli_program* p = (pli_program*)alloc_zeroed_mem(sizeof(pli_program));
    p->classes = (pli_classes*)alloc_zeroed_mem(sizeof(pli_classes));
    // The program has no classes, but it still gets a class index built from an empty hash instead
    // of a null pointer.
    hash_string* none = new_hash_string(3, 0);
    p->classes->class_index = new_static_hash_string(none);
    free_hash_string(none);
    e->programs[i] = p;
  }
  e->program_names = new_static_d_strings(3, pnames);
  e->program_index = new_static_hash_string(pindex);
  // The growable tables serve only as input for the static forms and are released here; the names
  // hash passed to the alphabet is not.
  free_d_strings(pnames, 0);
  free_hash_string(pindex);
  return e;
}

// A collection with nothing but an empty concept alphabet.
eli* bare_collection() {
  eli* e = new_eli();
  hash_string* names = new_hash_string(16, 0);
  enable_ids_hash_string(names);
  e->alphabet = new_alph_o_hash_string(names);
  return e;
}

// Built from a byte range rather than a C string, so zero bytes inside the stored form are kept
// and the result can be compared with a whole file.
std::string bytes_of(eli* e) {
  std::vector<uint8_t> b = bytes_written([e](FILE* f) { write_file_eli(f, e); });
  return std::string(b.begin(), b.end());
}

// Sets the process-wide date for one scope. The destructor also runs when an ASSERT leaves the
// test early, so a failure cannot leak a date into later tests. It restores 0, not the previous
// value, so guards must not be nested.
struct compat_date {
  explicit compat_date(int32_t d) { set_compatibility_date(d); }
  ~compat_date() { set_compatibility_date(0); }
};

// Returns at most the first four 32-bit words in host byte order. A shorter file yields fewer
// words, so the comparison with four expected words fails instead of reading past the end.
std::vector<uint32_t> head_words(const std::string& path) {
  std::string b = file_text(path);
  std::vector<uint32_t> w;
  for (size_t i = 0; i + 4 <= b.size() && w.size() < 4; i += 4) {
    uint32_t x;
    memcpy(&x, b.data() + i, 4);
    w.push_back(x);
  }
  return w;
}

}  // namespace

TEST(Eli, VersionsByDateAndAccessors) {
  capture_errors errors;
  scratch_dir dir;
  auto save = slot_fn<int32_t (*)(const char*, eli*)>(2175);
  auto load = slot_fn<eli* (*)(const char*)>(2178);
  auto nb_concepts = slot_fn<uint32_t (*)(eli*)>(2159);
  auto nb_predicates = slot_fn<uint32_t (*)(eli*)>(2160);
  auto concept_name = slot_fn<const char* (*)(d_string*, uint32_t, eli*)>(2139);
  auto signature = slot_fn<const char* (*)(d_string*, uint32_t, eli*)>(2154);
  eli* e = sample_collection();
  const struct {
    int32_t date;
    uint32_t version;
  } dates[] = {{0, 2}, {20120327, 2}, {20120326, 1}, {20120207, 1}};
  // The dates sit on both sides of the switch: 20120327 is the first day that gives version 2,
  // 20120326 the last that gives version 1, and 0 behaves like the newest.
  for (const auto& d : dates) {
    SCOPED_TRACE(d.date);
    std::string path = dir.file("c.eli");
    {
      // The guard covers only the save, so the load below runs with date 0 and must take the
      // version from the file itself.
      compat_date date(d.date);
      ASSERT_EQ(save(path.c_str(), e), 1);
    }
    // The file header is the words 1 and 6965923; the collection then starts with its own tag,
    // again 6965923, followed by the version.
    EXPECT_EQ(head_words(path), (std::vector<uint32_t>{1, 6965923, 6965923, d.version}));
    eli* back = load(path.c_str());
    ASSERT_NE(back, nullptr) << (errors.empty() ? "" : errors[0].second);
    d_string_holder out;
    EXPECT_EQ(nb_concepts(back), 2u);
    EXPECT_STREQ(concept_name(out.s, 0, back), "c");
    // Index 2 equals the count, the first index out of range, and must give null even with a valid
    // output string.
    EXPECT_EQ(concept_name(out.s, 2, back), nullptr);
    EXPECT_EQ(nb_predicates(back), 2u);
    // With a null output string the signature text is still returned, so the caller needs no
    // buffer.
    EXPECT_STREQ(signature(nullptr, 1, back), "q(y, z)");
    EXPECT_EQ(signature(out.s, 2, back), nullptr);
    EXPECT_EQ(back->nb_rules, 2u);
    EXPECT_EQ(back->nb_classifiers, 1u);
    EXPECT_EQ(back->nb_field_classifiers, 1u);
    EXPECT_EQ(back->tokenization_mode, 1u);
    EXPECT_EQ(back->nb_templates, 0u);
    EXPECT_EQ(back->nb_programs, 3u);
    // Written again, it reads back the same (strings keep their whole buffers, so
    // the bytes may grow).
    std::string again = dir.file("again.eli");
    {
      compat_date date(d.date);
      ASSERT_EQ(save(again.c_str(), back), 1);
    }
    eli* twice = load(again.c_str());
    ASSERT_NE(twice, nullptr);
    EXPECT_STREQ(signature(nullptr, 0, twice), "p(x)");
    EXPECT_EQ(twice->nb_rules, 2u);
    free_eli(twice, 0);
    free_eli(back, 0);
  }
  // The streamed errors[0] is evaluated only when the expectation fails, and then the list is not
  // empty, so the index is valid.
  EXPECT_TRUE(errors.empty()) << errors[0].second;

  // Before the format existed: nothing written, 0, no file.
  std::string early = dir.file("early.eli");
  {
    // One day before the earliest accepted date, 20120207, which pins the lower limit exactly.
    compat_date date(20120206);
    EXPECT_EQ(save(early.c_str(), e), 0);
  }
  EXPECT_NE(access(early.c_str(), F_OK), 0);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].second.find("Unable to write eli: target date 20120206 precedes the eli format"),
            std::string::npos);
  free_eli(e, 0);
}

TEST(Eli, FieldClassifierOutlivesTheCollection) {
  capture_errors errors;
  scratch_dir dir;
  eli* e = sample_collection();
  std::string path = dir.file("f.eli");
  ASSERT_EQ(save_eli(path.c_str(), e), 1);
  free_eli(e, 0);
  eli* back = load_eli(path.c_str());
  ASSERT_NE(back, nullptr);
  // A rule set takes its reference on the field classifier, as the build does.
  li* rules = new_li();
  li_classifier* c = (li_classifier*)get_ptr_array(back->field_classifiers, 0);
  rules->field_classifiers = (li_classifier**)alloc_zeroed_mem(sizeof(li_classifier*));
  rules->field_classifiers[0] = c;
  rules->nb_field_classifiers = 1;
  // The reference is taken while the collection still holds its own. For the count to be 1 after
  // free_eli, that call must lower it from 2 instead of releasing the classifier; free_li then
  // drops the last one.
  c->ref_count++;
  free_eli(back, 0);
  EXPECT_EQ(c->ref_count, 1u);  // still alive (ASan would flag a use after free)
  free_li(rules, 0);
  EXPECT_TRUE(errors.empty());
}

TEST(Eli, MalformedCollections) {
  auto read = slot_fn<eli* (*)(FILE*)>(2183);
  eli* e = sample_collection();
  FILE* f = tmpfile();
  // write_eli stores the collection without the file header, so in these bytes the tag is at
  // offset 0 and the version at offset 4. The patches below use those offsets.
  ASSERT_EQ(write_eli(f, e), 1);
  long n = ftell(f);
  rewind(f);
  std::string good((size_t)n, '\0');
  ASSERT_EQ(fread(&good[0], 1, good.size(), f), good.size());
  fclose(f);
  free_eli(e, 0);
  struct bad {
    std::string what, bytes;
    const char* message;
  };
  // Works on a copy of the good bytes, so each case differs from a valid stream in a single word.
  auto patched = [&](size_t at, uint32_t v) {
    std::string b = good;
    memcpy(&b[at], &v, 4);
    return b;
  };
  std::vector<bad> cases = {{"wrong tag", patched(0, 6965924), "Incorrect file type"},
                            {"version 3", patched(4, 3), "Unknown version"},
                            {"version 0", patched(4, 0), "Unknown version"},
                            {"tag only", good.substr(0, 4), "Unknown version"},
                            {"huge classifier count", patched(12, 0x80000000u), "Incorrect file type"}};
  // Cuts fall on every word from 8 up to 64, then every 41 bytes (105, 146 and so on). As 41 is
  // not a multiple of 4, the later cuts shift by one byte against word boundaries and also land
  // inside words. No message is expected for them, since the report depends on the part that was
  // cut.
  for (size_t cut = 8; cut < good.size(); cut += cut < 64 ? 4 : 41)
    cases.push_back({"cut at " + std::to_string(cut), good.substr(0, cut), nullptr});
  for (const bad& c : cases) {
    capture_errors errors;
    FILE* g = tmpfile();
    fwrite(c.bytes.data(), 1, c.bytes.size(), g);
    rewind(g);
    EXPECT_EQ(read(g), nullptr) << c.what;
    release_file_cookies(g);
    fclose(g);
    // Must be an ASSERT, because errors[0] is read next.
    ASSERT_FALSE(errors.empty()) << c.what;
    if (c.message) {
      EXPECT_NE(errors[0].second.find(c.message), std::string::npos) << c.what << errors[0].second;
    }
  }
}

// A new collection has no concept alphabet, which every stored collection ends
// with: it is refused with nothing written rather than saved as a file that
// cannot be loaded. With an alphabet, the least collection comes back.
TEST(Eli, CollectionWithoutAlphabetIsRefusedBareOneComesBack) {
  scratch_dir dir;
  auto save = slot_fn<int32_t (*)(const char*, eli*)>(2175);
  auto write = slot_fn<int32_t (*)(FILE*, eli*)>(2203);
  auto write_file = slot_fn<int32_t (*)(FILE*, eli*)>(2168);
  eli* fresh = new_eli();
  {
    capture_errors errors;
    const std::string path = dir.file("new.eli");
    EXPECT_EQ(save(path.c_str(), fresh), 0);
    EXPECT_NE(access(path.c_str(), F_OK), 0);
    FILE* f = tmpfile();
    EXPECT_EQ(write(f, fresh), 0);
    EXPECT_EQ(write_file(f, fresh), 0);
    // A position of 0 after both calls shows that the refusal comes before the first byte, header
    // included.
    EXPECT_EQ(ftell(f), 0);
    fclose(f);
    // One report for each of the three calls above: save, write and write_file.
    ASSERT_EQ(errors.size(), 3u);
    for (size_t i = 0; i < errors.size(); i++) {
      EXPECT_EQ(errors[i].first, 0u);
      EXPECT_NE(errors[i].second.find("Unable to write eli: the collection has no concept alphabet"),
                std::string::npos)
          << errors[i].second;
    }
  }
  free_eli(fresh, 0);

  // The earlier capture ended with its block, so this one starts empty and sees only the bare
  // collection.
  capture_errors errors;
  eli* bare = bare_collection();
  const std::string path = dir.file("bare.eli");
  ASSERT_EQ(save(path.c_str(), bare), 1);
  eli* back = load_eli(path.c_str());
  ASSERT_NE(back, nullptr) << (errors.empty() ? "" : errors[0].second);
  EXPECT_NE(back->alphabet, nullptr);
  EXPECT_EQ(back->nb_rules, 0u);
  EXPECT_EQ(back->nb_classifiers, 0u);
  EXPECT_EQ(back->tokenizer, nullptr);
  EXPECT_EQ(back->default_fields, 100000000u);
  // Here the second writing must match byte for byte, a stricter check than for the sample
  // collection, whose string buffers may grow.
  EXPECT_EQ(bytes_of(back), file_text(path));
  EXPECT_TRUE(errors.empty()) << errors[0].second;
  free_eli(back, 0);
  free_eli(bare, 0);
}

// The collection's tokenizer is stored after its marker as the kind word and
// body, which is where the reader takes it from.
TEST(Eli, TokenizerComesBack) {
  capture_errors errors;
  scratch_dir dir;
  auto charset = slot_fn<tokenizer_o* (*)(const char*)>(1535);
  eli* e = sample_collection();
  e->tokenizer = charset("[a-z]");
  // Counts the reference that the collection holds and that free_eli gives up at the end.
  e->tokenizer->ref_count++;
  const std::string path = dir.file("t.eli");
  ASSERT_EQ(save_eli(path.c_str(), e), 1);
  eli* back = load_eli(path.c_str());
  ASSERT_NE(back, nullptr) << (errors.empty() ? "" : errors[0].second);
  ASSERT_NE(back->tokenizer, nullptr);
  // The digit is outside the set a to z, so it splits the text and belongs to neither token.
  EXPECT_EQ(token_texts(back->tokenizer, "ab1cd"), (std::vector<std::string>{"ab", "cd"}));
  EXPECT_EQ(back->nb_rules, 2u);
  EXPECT_TRUE(errors.empty()) << errors[0].second;
  free_eli(back, 0);
  free_eli(e, 0);
}
