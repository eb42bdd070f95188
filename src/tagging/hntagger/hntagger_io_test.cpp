// Stored forms of the HN tagger model and its members: every version written
// by target date reads back with the members it keeps, and malformed bodies
// fail with the reader's message, nothing kept.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "patterns/fpat/fpat.h"
#include "base/stream/stream.h"
#include "tagging/hntagger/hntagger.h"
#include "tagging/hntagger/hntagger_test_util.h"
#include "scratch_dir.h"
#include "stream_bytes.h"
#include "test_support.h"

namespace {

using namespace hntagger_test;

// Writes small taggers and their member records to temporary streams under a chosen compatibility
// date, reads the bytes back and compares what survived. form_of and read_form carry one record
// through a FILE in either direction, and model_form and read_model fix them to the whole model.
// The date is shared state that the writers consult, so date_guard sets it for one scope and puts
// it back to 0. Bad input comes from patching words of a good form, cutting it short, or writing a
// record broken in memory. The last two tests cover loading from a named file and release by owner
// key and reference count.
struct date_guard {
  explicit date_guard(int32_t date) { set_compatibility_date(date); }
  ~date_guard() { set_compatibility_date(0); }
};

// Calls write(f, x), rewinds and returns everything that was written; x stays with the caller.
template <class T, class Write>
std::string form_of(T* x, Write write) {
  FILE* f = tmpfile();
  write(f, x);
  rewind(f);
  std::string s = read_rest(f);
  // Goes before fclose, since f is no longer a valid handle afterwards.
  release_file_cookies(f);
  fclose(f);
  return s;
}

// The return type follows the reader, so a null result arrives as a typed pointer. A record that
// was read outlives the stream and has to be freed by the caller.
template <class Read>
auto read_form(const std::string& bytes, Read read) {
  FILE* f = stream_with_text(bytes);
  auto x = read(f);
  release_file_cookies(f);
  fclose(f);
  return x;
}

std::string model_form(hntagger* h) { return form_of(h, write_hntagger); }
hntagger* read_model(const std::string& bytes) { return read_form(bytes, read_hntagger); }

// Each row builds a fresh model and writes it under the row's date, but reads it with the date
// back at 0, so the reader has to go by the versions in the bytes. The record read is then written
// under the same date and compared with the first form.
TEST(HntaggerStoredForm, EachDateKeepsWhatItsVersionHolds) {
  struct row {
    int32_t date;
    uint32_t model_version, dic_version, lexical_version, concept_version;
  };
  // Date 0 gives the newest versions. The records change version independently: from 20030714 to
  // 20030730 just the dictionary moves, 2 to 3, and one day later just the model does, 2 to 3.
  const row rows[] = {
      {0, 4, 4, 2, 2},        {20080101, 3, 4, 2, 2}, {20041226, 3, 3, 2, 2},
      {20030714, 2, 2, 2, 1}, {20030701, 2, 2, 2, 1}, {20030601, 1, 1, 1, 1},
      // The model's third version starts the day after 2003-07-30.
      {20030731, 3, 3, 2, 1}, {20030730, 2, 3, 2, 1},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.date);
    capture_errors errors;
    parts p;
    // Differs from 3, the encoding expected back from the oldest forms, so a kept value can be
    // told from a filled-in one.
    p.encoding = 85;
    hntagger* h = model(p);
    std::string bytes;
    {
      date_guard date(r.date);
      EXPECT_EQ(write_version_hntagger(), r.model_version);
      EXPECT_EQ(write_version_hntagger_dic(), r.dic_version);
      EXPECT_EQ(write_version_hntagger_lexical(), r.lexical_version);
      EXPECT_EQ(write_version_hntagger_concept(), r.concept_version);
      bytes = model_form(h);
    }
    // Row 20030601 alone comes here. Lexical version 1 has no place for concepts, yet writing
    // reports this and goes on, so a readable form still results. The list is emptied so that the
    // check after reading sees the reader's reports alone.
    if (r.lexical_version == 1) {
      ASSERT_EQ(errors.size(), 1u);
      EXPECT_EQ(errors[0], std::make_pair(0u, std::string("Cannot write old version if any lexical concept is defined")));
      errors.clear();
    }
    hntagger* back = read_model(bytes);
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(errors.empty()) << (errors.empty() ? "" : errors[0].second);
    // Row 20030730 writes model version 2, so 85 is lost and 3 comes back; row 20030731 writes
    // version 3 and gets 85.
    EXPECT_EQ(back->encoding, r.model_version >= 3 ? 85u : 3u);
    EXPECT_EQ(back->sentences != nullptr, r.model_version == 4);
    EXPECT_EQ(back->class_starts != nullptr, r.model_version >= 2);
    EXPECT_EQ(back->class_runs != nullptr, r.model_version >= 2);
    EXPECT_EQ(back->candidate_weight, 0u);
    ASSERT_EQ(back->nb_rules, 1u);
    EXPECT_EQ(back->weights[0], 500u);
    EXPECT_EQ(back->lengths[0], 2u);
    EXPECT_EQ(get_static_int_lists(back->outputs, 0, 1), (uint32_t)NN);
    ASSERT_NE(back->rules, nullptr);
    hntagger_dic* d = back->dic;
    EXPECT_EQ(d->special[HN_SPECIAL_NUMBER], (uint32_t)NUM);
    // Dictionary forms below version 4 do not hold these two tags, so the reader must supply
    // QB_ABSENT for them, while the number tag above survives in all rows.
    EXPECT_EQ(d->special[HN_SPECIAL_URL], r.dic_version == 4 ? (uint32_t)URL : QB_ABSENT);
    EXPECT_EQ(d->special[HN_SPECIAL_NEW_LINE], r.dic_version == 4 ? (uint32_t)NL : QB_ABSENT);
    EXPECT_EQ(d->case_semantic != nullptr, r.dic_version >= 3);
    EXPECT_EQ(d->second_value, 77u);
    EXPECT_EQ(d->nb_entries, 4u);
    EXPECT_EQ(d->list_length, 10u);
    EXPECT_EQ(d->cut_counts[7], 1u);
    // Byte 1 of the suffix text is 's' and byte 2 its NUL; the malformed cases further down
    // overwrite that NUL.
    EXPECT_STREQ(d->suffix_text + 1, "s");
    ASSERT_NE(back->lexical, nullptr);
    // Concepts and entries are lost together in version 1, but the equivalent tags and patterns
    // must come back from both versions.
    EXPECT_EQ(back->lexical->nb_concepts, r.lexical_version == 2 ? 1u : 0u);
    EXPECT_EQ(back->lexical->nb_entries, r.lexical_version == 2 ? 2u : 0u);
    EXPECT_EQ(back->lexical->equivalent_tags[0], NP);
    ASSERT_NE(back->lexical->patterns, nullptr);
    ASSERT_NE(back->concepts, nullptr);
    EXPECT_NE(back->concepts->main, nullptr);
    EXPECT_EQ(back->concepts->second != nullptr, r.concept_version == 2);
    {
      // What was read writes the same bytes again.
      date_guard date(r.date);
      errors.clear();
      // Holds for the lossy rows too: what an old form cannot carry is already gone from back, so
      // a second write loses nothing more.
      EXPECT_EQ(model_form(back), bytes);
    }
    free_hntagger(back, 0);
    free_hntagger(h, 0);
  }
}

// Strips a model down to its dictionary. The flags leave out the optional members; the rule
// members are then released by hand and the count set to 0, so that writer and release meet a
// consistent empty rule set.
TEST(HntaggerStoredForm, OptionalMembersAbsentAndNoRules) {
  capture_errors errors;
  parts p;
  p.cases = p.sentences = p.lexical = p.concepts = p.classes = false;
  hntagger* h = model(p);
  free_static_int_lists(h->outputs, 0);
  free_static_int_lists(h->inputs, 0);
  // Released through the function the object itself carries, not through free_mem like the plain
  // arrays.
  h->rules->releaseFSO(h->rules, 0);
  free_mem(h->weights);
  free_mem(h->lengths);
  // Without clearing these, the model would still point at freed memory when it is written and
  // released below.
  h->outputs = h->inputs = nullptr;
  h->rules = nullptr;
  h->weights = h->lengths = nullptr;
  h->nb_rules = 0;
  hntagger_dic* d = h->dic;
  free_mem(d->map);
  // An identity map of 13 entries, so map[12] == 12 after reading shows that the last entry came
  // through.
  d->map = u32s({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
  std::string bytes = model_form(h);
  // After the dictionary: rule count 0, no lexical, no concept, no classes.
  std::string tail = le32_text(0) + le32_text(QB_ABSENT) + le32_text(QB_ABSENT) + le32_text(QB_ABSENT);
  // Guards the subtraction below: with fewer bytes than tail it would wrap round and substr would
  // throw.
  ASSERT_GE(bytes.size(), tail.size());
  EXPECT_EQ(bytes.substr(bytes.size() - tail.size()), tail);
  hntagger* back = read_model(bytes);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->nb_rules, 0u);
  EXPECT_EQ(back->rules, nullptr);
  EXPECT_EQ(back->lexical, nullptr);
  EXPECT_EQ(back->concepts, nullptr);
  EXPECT_EQ(back->class_starts, nullptr);
  ASSERT_NE(back->dic->map, nullptr);
  EXPECT_EQ(back->dic->map[12], 12u);
  EXPECT_TRUE(errors.empty());
  free_hntagger(back, 0);
  free_hntagger(h, 0);
}

// ---- malformed input

std::string patched(std::string s, size_t at, uint32_t w) { return s.replace(at, 4, le32_text(w)); }

// Good forms are made once; each case then changes one thing, so a failure points to that change.
// The intact form is read again at the end to show that the fixture itself is readable.
TEST(HntaggerStoredForm, MalformedBodiesFailCleanly) {
  capture_errors errors;
  parts light;
  light.cases = false;  // keeps the cut loop short
  hntagger* h = model(light);
  std::string good = model_form(h);
  hntagger_dic* d = dictionary(false);
  std::string dic_good = form_of(d, write_hntagger_dic);
  hntagger_lexical* x = lexical_rules(true);
  std::string lex_good = form_of(x, write_hntagger_lexical);
  hntagger_concept* c = concept_rules(true);
  std::string con_good = form_of(c, write_hntagger_concept);

  // Dictionaries whose lists do not hold together.
  auto broken_dic = [&](void (*change)(hntagger_dic*)) {
    // A fresh dictionary per case keeps changes from piling up and leaves d intact. The lambdas
    // passed in capture nothing, which lets them convert to the plain function pointer.
    hntagger_dic* b = dictionary(false);
    change(b);
    std::string s = form_of(b, write_hntagger_dic);
    free_hntagger_dic(b, 0);
    return s;
  };
  // The entry count and starts (4; 0, 2, 4, 7), then the list length.
  size_t entries_at = dic_good.find(le32_text(4) + le32_text(0) + le32_text(2) + le32_text(4) + le32_text(7));
  // Without a match, npos would reach replace and throw. The five words found take 20 bytes, so
  // the list length patched below lies at entries_at + 20.
  ASSERT_NE(entries_at, std::string::npos);
  struct bad {
    const char* what;
    int record;  // 0 model, 1 dictionary, 2 lexical, 3 concept
    std::string bytes;
    const char* message;
  };
  // In each record the tag is at byte 0 and the version at byte 4. The messages differ by reader:
  // the dictionary's tag and version reports add the number found, and the lexical and concept tag
  // reports end in a full stop. Entry 3 normally starts at 7; 10 equals the list length the first
  // test reads, one past the last index, 9.
  const bad cases[] = {
      {"model wrong tag", 0, patched(good, 0, 98237484), "Incorrect file type"},
      {"model version 5", 0, patched(good, 4, 5), "Unknown version"},
      {"model version 0", 0, patched(good, 4, 0), "Unknown version"},
      {"dictionary wrong tag", 1, patched(dic_good, 0, 7), "Incorrect object type (7)"},
      {"dictionary version 5", 1, patched(dic_good, 4, 5), "Unknown version (5)"},
      {"lexical wrong tag", 2, patched(lex_good, 0, 7), "Incorrect file type."},
      {"lexical version 5", 2, patched(lex_good, 4, 5), "Unknown version"},
      {"concept wrong tag", 3, patched(con_good, 0, 7), "Incorrect file type."},
      {"concept version 5", 3, patched(con_good, 4, 5), "Unknown version"},
      {"run without end marker", 1, broken_dic([](hntagger_dic* b) { b->tags[9] = DT; }), "Incorrect file type"},
      {"entry start past the lists", 1, broken_dic([](hntagger_dic* b) { b->entry_starts[3] = 10; }),
       "Incorrect file type"},
      {"suffix offset past the text", 1, broken_dic([](hntagger_dic* b) { b->suffix_offsets[7] = 3; }),
       "Incorrect file type"},
      {"suffix text without NUL", 1, broken_dic([](hntagger_dic* b) { b->suffix_text[2] = 'x'; }),
       "Incorrect file type"},
      {"tag outside the alphabet", 1, broken_dic([](hntagger_dic* b) { b->tags[0] = 5000; }), "Incorrect file type"},
      {"special outside the alphabet", 1, broken_dic([](hntagger_dic* b) { b->special[8] = 5000; }),
       "Incorrect file type"},
      {"huge entry count", 1, patched(dic_good, entries_at, 0x3fffffff), "Incorrect file type"},
      {"huge list length", 1, patched(dic_good, entries_at + 20, 0x3fffffff), "Incorrect file type"},
  };
  for (const bad& k : cases) {
    SCOPED_TRACE(k.what);
    errors.clear();
    // The four readers return different pointer types; void* can take them all, as just null is
    // expected.
    void* r = nullptr;
    switch (k.record) {
      case 0: r = read_model(k.bytes); break;
      case 1: r = read_form(k.bytes, read_hntagger_dic); break;
      case 2: r = read_form(k.bytes, read_hntagger_lexical); break;
      default: r = read_form(k.bytes, read_hntagger_concept); break;
    }
    EXPECT_EQ(r, nullptr);
    ASSERT_FALSE(errors.empty());
    // Compares the first report, so further ones from an enclosing reader would not matter.
    EXPECT_EQ(errors[0], std::make_pair(0u, std::string(k.message)));
  }

  // Lexical maps and lists that do not fit the rule and concept counts.
  auto broken_lexical = [&](void (*change)(hntagger_lexical*)) {
    hntagger_lexical* b = lexical_rules(true);
    change(b);
    std::string s = form_of(b, write_hntagger_lexical);
    free_hntagger_lexical(b, 0);
    return s;
  };
  const std::string lexical_cases[] = {
      broken_lexical([](hntagger_lexical* b) { b->entry_to_rule[1] = 1; }),
      broken_lexical([](hntagger_lexical* b) { b->entry_to_concept[1] = 1; }),
      broken_lexical([](hntagger_lexical* b) { b->lengths[0] = 3; }),
  };
  for (const std::string& s : lexical_cases) {
    errors.clear();
    EXPECT_EQ(read_form(s, read_hntagger_lexical), nullptr);
    ASSERT_FALSE(errors.empty());
    // Takes the last report here, so others may come before it.
    EXPECT_EQ(errors[errors.size() - 1], std::make_pair(0u, std::string("Incorrect file type")));
  }

  // Model rule lists that do not match the rule count.
  {
    hntagger* b = model(light);
    // The first test reads this length back as 2. Null and some report are required, not a
    // particular message.
    b->lengths[0] = 3;
    errors.clear();
    EXPECT_EQ(read_model(model_form(b)), nullptr);
    EXPECT_FALSE(errors.empty());
    free_hntagger(b, 0);
  }

  // Cut at every 4-byte boundary (and one byte in): always null and a report.
  for (size_t n = 0; n < good.size(); n += (n % 4 == 0 ? 1 : 3)) {
    errors.clear();
    // n runs 0, 1, 4, 5, 8, 9 and so on, staying below the full size, so each cut lacks at least
    // the last byte.
    hntagger* r = read_model(good.substr(0, n));
    EXPECT_EQ(r, nullptr) << n;
    EXPECT_FALSE(errors.empty()) << n;
    // Reached just when the expectation above has failed; avoids adding a leak to that failure.
    if (r) free_hntagger(r, 0);
  }
  errors.clear();
  hntagger* whole = read_model(good);
  ASSERT_NE(whole, nullptr);
  free_hntagger(whole, 0);
  free_hntagger(h, 0);
  free_hntagger_dic(d, 0);
  free_hntagger_lexical(x, 0);
  free_hntagger_concept(c, 0);
}

// A model file is two words, 1 and the tag, followed by the body, which begins with a tag of its
// own. The wrong file differs from the good one in its second word alone, so its rejection must
// come from the header check.
TEST(HntaggerStoredForm, LoadChecksTheFileHeader) {
  capture_errors errors;
  scratch_dir dir;
  parts p;
  p.cases = false;
  hntagger* h = model(p);
  std::string body = model_form(h);
  free_hntagger(h, 0);
  std::string good = dir.path + "/m.bin", wrong = dir.path + "/w.bin", missing = dir.path + "/none.bin";
  ASSERT_TRUE(write_file_text(good, le32_text(1) + le32_text(HNTAGGER_TAG) + body));
  ASSERT_TRUE(write_file_text(wrong, le32_text(1) + le32_text(HNTAGGER_DIC_TAG) + body));
  hntagger* loaded = load_hntagger(good.c_str());
  ASSERT_NE(loaded, nullptr);
  EXPECT_TRUE(errors.empty());
  EXPECT_EQ(loaded->nb_rules, 1u);
  free_hntagger(loaded, 0);
  EXPECT_EQ(load_hntagger(wrong.c_str()), nullptr);
  EXPECT_EQ(load_hntagger(missing.c_str()), nullptr);
  // One report per failed load, in call order; unlike the stream reader's message, these name the
  // path.
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[0].second, "Incorrect file type in " + wrong + ".");
  EXPECT_EQ(errors[1].second, "Unable to open " + missing + ".");
}

// Starting from owner 7 and two references, key 3 changes nothing and key 7 drops the count to 1,
// leaving h readable.
TEST(HntaggerRelease, OwnerKeyAndReferences) {
  capture_errors errors;
  parts p;
  p.cases = false;
  hntagger* h = model(p);
  h->owner = 7;
  h->refcount = 2;
  free_hntagger(h, 3);  // another key: nothing
  EXPECT_EQ(h->refcount, 2u);
  free_hntagger(h, 7);
  EXPECT_EQ(h->refcount, 1u);
  h->owner = 0;  // members were made under key 0
  free_hntagger(h, 0);  // last reference: everything goes (ASan checks for leaks)
  // Null must be accepted by all four release functions without a report.
  free_hntagger(nullptr, 0);
  free_hntagger_dic(nullptr, 0);
  free_hntagger_lexical(nullptr, 0);
  free_hntagger_concept(nullptr, 0);
  EXPECT_TRUE(errors.empty());
}

}  // namespace
