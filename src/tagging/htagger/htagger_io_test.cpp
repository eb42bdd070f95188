// H tagger stored forms: versions by target date, the shared-object record,
// the older versions, malformed streams and files, and the small slots.
#include <gtest/gtest.h>
#include <stdio.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "entry_fixture.h"
#include "termlookup/classifier/classifier.h"
#include "containers/alphabet/alph_o.h"
#include "automata/fsobject/fsobject.h"
#include "morphology/mdic/mdic.h"
#include "base/array/int_array.h"
#include "base/dstrings/d_strings.h"
#include "base/stream/stream.h"
#include "tagging/hntagger/hntagger.h"
#include "tagging/hntagger/hntagger_test_util.h"
#include "tagging/htagger/htagger.h"
#include "tagging/htagger/htagger_test_util.h"
#include "tokenizers/tokenizer_o/tokenizer_ops.h"
#include "scratch_dir.h"
#include "stream_bytes.h"
#include "test_support.h"

namespace {

using bytes = std::vector<uint8_t>;

// What write makes of a fresh stream; the stream leaves the cookie registry.
bytes written(const std::function<void(FILE*)>& write) {
  // Each call has its own stream, so cookies start afresh and a tagger written here is a full
  // definition and not a reference.
  FILE* f = tmpfile();
  write(f);
  fseek(f, 0, SEEK_END);
  bytes b = stream_contents(f);
  // Comes after the bytes have been copied out; f is not used again.
  close_file_cookies(f);
  return b;
}

bytes model_bytes(htagger* t) {
  return written([&](FILE* f) { write_htagger(f, t); });
}

// The tagger outlives the stream it came from; the caller frees it, and null means the bytes were
// refused.
htagger* read_back(const bytes& b) {
  FILE* f = stream_with(b);
  htagger* t = read_htagger(f);
  close_file_cookies(f);
  return t;
}

uint32_t word_at(const bytes& b, size_t i) {
  // i counts bytes, lowest byte first: 1, 2, 0, 0 gives 513. A word that would pass the end reads
  // as 0. The top byte is widened before its shift because a value of 128 or more would not fit a
  // signed int.
  return b.size() < i + 4 ? 0 : b[i] | b[i + 1] << 8 | b[i + 2] << 16 | (uint32_t)b[i + 3] << 24;
}

void append(bytes& out, const bytes& more) { out.insert(out.end(), more.begin(), more.end()); }

// Tags and lemmas of a text, one string.
std::string tagged(htagger* t, const char* text) {
  htagger_workspace* w = new_htagger_workspace();
  htagger_results* r = new_htagger_results(t);
  tag_text_htagger(r, text, nullptr, t, w, nullptr, nullptr);
  std::string out;
  for (uint32_t i = 0; i < get_count_htagger_results(r); i++) {
    const char* lemma = get_lemma_htagger_results(r, i);
    // A null lemma prints as nothing, and each word ends in a space, so expected strings end in
    // one too.
    out += std::string(get_word_htagger_results(r, i)) + "/" + get_tag_htagger_results(r, i) + "/" +
           (lemma ? lemma : "") + " ";
  }
  free_htagger_results(r, 0);
  free_htagger_workspace(w, 0);
  return out;
}

const char* const SAMPLES[] = {"The dog barks", "the new york dog", "big cat 2,5 ?"};

struct date_scope {
  explicit date_scope(int32_t d) { set_compatibility_date(d); }
  // Goes back to 0 and not to the date before, so scopes must not be nested.
  ~date_scope() { set_compatibility_date(0); }
};

// The older parts as versions 1 and 2 store them (neither writer exists any more).
bytes older_version(htagger* t, uint32_t version) {
  // Just tag and version, with no cookie record and no HN marker, as read_htagger expects below
  // version 4.
  bytes b = le_words({HTAGGER_TAG, version});
  append(b, written([&](FILE* f) {
           write_mdic(f, t->dic);
           t->rules->write(t->rules, f);
           write_body_tokenizer_o(t->tokenizer, f);
           write_classifier(f, t->multiwords);
           write_d_strings(f, t->rule_table->stored);
           write_d_strings(f, t->rule_table->outputs);
           write_int_array(f, t->rule_table->weights);
           // Version 1 ends after the weights; the three class parts came with version 2.
           if (version >= 2) {
             write_alph_o(f, t->classes);
             write_int_array(f, t->class_starts);
             write_int_array(f, t->class_values);
           }
         }));
  return b;
}

// Writes one model under dates on both sides of each limit, checks the opening words of each form,
// then reads it back and compares the tagging.
TEST(HtaggerStream, VersionByDateAndRoundTrip) {
  capture_errors errors;
  scratch_dir dir;
  htagger* t = htagger_test::older_model(dir);
  struct {
    int32_t date;
    uint32_t version;
  } cases[] = {{0, 5}, {20090729, 5}, {20090728, 4}, {20030604, 4}, {20030603, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.date);
    bytes b;
    {
      // The date holds for this write alone; the other writes in the loop use the newest form.
      date_scope d(c.date);
      b = model_bytes(t);
    }
    EXPECT_EQ(word_at(b, 0), HTAGGER_TAG);
    EXPECT_EQ(word_at(b, 4), c.version);
    // Version 5 carries the shared-object record, 4 and 5 the HN marker row, 3 neither.
    if (c.version == 5) {
      // Flag 1 marks a definition, so a body follows it.
      EXPECT_EQ(word_at(b, 8), 1u);
    }
    if (c.version >= 4) {
      // In version 5 the flag and cookie take bytes 8 to 15 and push the marker to 16; in version
      // 4 it follows the header at 8.
      EXPECT_EQ(word_at(b, c.version == 5 ? 16 : 8), QB_ABSENT);
    }
    if (c.version == 3) {
      // The comparison bytes are written with no date set and so are version 5: tag at 0, version
      // at 4, flag at 8, cookie at 12, marker at 16 and the dictionary at 20.
      EXPECT_EQ(word_at(b, 8), word_at(model_bytes(t), 20));
    }  // the dictionary follows at once
    htagger* back = read_back(b);
    // Listed before the assertion, so the reports are seen even when the read gave null.
    for (size_t i = 0; i < errors.size(); i++) ADD_FAILURE() << errors[i].second;
    ASSERT_NE(back, nullptr);
    // read_body sets 3 from version 4 on; version 3 keeps the 0 of a new record.
    EXPECT_EQ(back->encoding, c.version >= 4 ? 3u : 0u);
    for (const char* s : SAMPLES) EXPECT_EQ(tagged(back, s), tagged(t, s)) << s;
    free_htagger(back, 0);
  }
  // The rule's own tag is VB, so finding VERB shows that the renaming table is at work.
  EXPECT_NE(tagged(t, "dog barks").find("VERB"), std::string::npos);
  free_htagger(t, 0);
  EXPECT_TRUE(errors.empty());
}

// Writes an HN tagger under three dates and looks for the marker in each form, then reads it back.
TEST(HtaggerStream, EmbeddedHnTaggerIsNeverWrittenOlderThanFour) {
  capture_errors errors;
  htagger* t = new_htagger();
  hntagger_test::parts p;
  p.lexical_concepts = false;  // the oldest HN forms have no place for them
  // Freed with t at the end of the test.
  t->hn = hntagger_test::model(p);
  for (int32_t date : {20030603, 20030604, 0}) {
    SCOPED_TRACE(date);
    bytes b;
    {
      date_scope d(date);
      b = model_bytes(t);
    }
    // 20030603 would pick version 3, which is raised to 4 because the tagger holds an HN model.
    uint32_t version = date == 0 ? 5 : 4;
    EXPECT_EQ(word_at(b, 4), version);
    EXPECT_EQ(word_at(b, version == 5 ? 16 : 8), HTAGGER_HN_MARK);
    htagger* back = read_back(b);
    ASSERT_NE(back, nullptr) << (errors.empty() ? "" : errors[0].second);
    ASSERT_NE(back->hn, nullptr);
    // The reader stops after the HN tagger, so the older members are still null.
    EXPECT_EQ(back->dic, nullptr);
    EXPECT_EQ(get_encoding_htagger(back), t->hn->encoding);
    EXPECT_EQ(back->hn->nb_rules, t->hn->nb_rules);
    free_htagger(back, 0);
  }
  free_htagger(t, 0);
  for (size_t i = 0; i < errors.size(); i++) ADD_FAILURE() << errors[i].second;
}

TEST(HtaggerStream, OneTaggerWrittenTwiceIsStoredOnceAndReadBackAsOne) {
  capture_errors errors;
  scratch_dir dir;
  htagger* t = htagger_test::older_model(dir);
  bytes once = model_bytes(t);
  // Both writes go to one stream, because the second becomes a reference only if the first is in
  // that stream's cookie table.
  bytes twice = written([&](FILE* f) {
    write_htagger(f, t);
    write_htagger(f, t);
  });
  // The second record is four words of four bytes: tag, version, flag and cookie.
  ASSERT_EQ(twice.size(), once.size() + 16);
  // Byte 12 holds the cookie of the definition, and the reference has to repeat it after flag 0.
  EXPECT_EQ(le_words({HTAGGER_TAG, 5, 0, word_at(once, 12)}), bytes(twice.begin() + once.size(), twice.end()));
  FILE* f = stream_with(twice);
  // The first read registers the tagger under its cookie, and the second finds it there, so both
  // must use the same open stream.
  htagger* a = read_htagger(f);
  htagger* b = read_htagger(f);
  close_file_cookies(f);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a, b);
  // One reference from the first read and one added for the second, so each of the two holders
  // frees once.
  EXPECT_EQ(a->refcount, 2u);
  free_htagger(b, 0);
  EXPECT_EQ(a->refcount, 1u);
  free_htagger(a, 0);
  free_htagger(t, 0);
  EXPECT_TRUE(errors.empty());
}

TEST(HtaggerStream, VersionsOneAndTwoRead) {
  capture_errors errors;
  scratch_dir dir;
  htagger* t = htagger_test::older_model(dir);
  for (uint32_t version : {1u, 2u}) {
    SCOPED_TRACE(version);
    // The bytes are put together by hand in older_version, since write_version_htagger picks
    // nothing below 3.
    htagger* back = read_back(older_version(t, version));
    ASSERT_NE(back, nullptr) << (errors.empty() ? "" : errors[0].second);
    // The encoding is set from version 4 on, so these models keep 0.
    EXPECT_EQ(back->encoding, 0u);
    EXPECT_EQ(back->renames, nullptr);
    // Version 1 stores no class alphabet and must read without one.
    EXPECT_EQ(back->classes != nullptr, version == 2);
    // No renaming table: the rule's own tag.
    EXPECT_EQ(tagged(back, "dog barks"), "dog/NN/dog barks/VB/bark,barks ");
    EXPECT_EQ(tagged(back, "the new york dog"), tagged(t, "the new york dog"));
    free_htagger(back, 0);
  }
  free_htagger(t, 0);
  EXPECT_TRUE(errors.empty());
}

// Builds spoiled streams by changing parts of one good model, then checks that each is refused
// with the expected last report.
TEST(HtaggerStream, MalformedStreamsAreRefused) {
  scratch_dir dir;
  htagger* t = htagger_test::older_model(dir);
  bytes good = model_bytes(t);
  // Version 3 with a word other than the renaming table's marker or 100000000.
  bytes bad_marker = older_version(t, 2);
  // Byte 4 is the low byte of the version word, so 2 becomes 3. The body stays as it was, and the
  // reader takes the word added next as the renaming marker.
  bad_marker[4] = 3;
  append(bad_marker, le_words({12345}));
  // A rule table with one weight too few, and class starts that go down.
  htagger_rules* rules = t->rule_table;
  // The true weights are kept aside and put back after the write, so the model is whole again for
  // the streams that follow and for its release.
  int_array* weights = rules->weights;
  rules->weights = htagger_test::ints({1, 2});
  bytes few_weights = older_version(t, 2);
  free_array(rules->weights);
  rules->weights = weights;
  int_array* starts = t->class_starts;
  // The second start lies below the first, which the ascending check refuses.
  t->class_starts = htagger_test::ints({2, 0});
  bytes descending = older_version(t, 2);
  free_array(t->class_starts);
  // These starts ascend, but 7 lies beyond the model's class values, so the upper limit is what
  // refuses them.
  t->class_starts = htagger_test::ints({0, 7});
  bytes past_values = older_version(t, 2);
  free_array(t->class_starts);
  // Until this line t points to an array that has been freed, so nothing may use the class starts
  // in between.
  t->class_starts = starts;
  struct {
    const char* what;
    bytes b;
    // The text of the last report; others may come before it.
    std::string last;
  } cases[] = {
      {"another tag", le_words({HTAGGER_TAG + 1, 5}), "Incorrect file type"},
      {"empty stream", {}, "Incorrect file type"},
      {"version 0", le_words({HTAGGER_TAG, 0}), "Unknown version"},
      {"version 6", le_words({HTAGGER_TAG, 6}), "Unknown version"},
      {"dangling cookie", le_words({HTAGGER_TAG, 5, 0, 3}), "Incorrect file type"},
      {"cut cookie record", le_words({HTAGGER_TAG, 5, 1}), "Incorrect file type"},
      {"unknown marker", le_words({HTAGGER_TAG, 4, 12345}), "Incorrect file type"},
      {"cut marker", le_words({HTAGGER_TAG, 4}), "Incorrect file type"},
      {"renaming marker", bad_marker, "Incorrect file type"},
      {"one weight per rule", few_weights, "Incorrect file type"},
      {"class starts descending", descending, "Incorrect file type"},
      {"class starts past the values", past_values, "Incorrect file type"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A new capture for each case, so an earlier report cannot satisfy the checks.
    capture_errors errors;
    EXPECT_EQ(read_back(c.b), nullptr);
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors[errors.size() - 1], std::make_pair(0u, c.last));
  }
  // Every cut of a whole stream: refused with a report, nothing leaked (ASan).
  for (size_t n = 0; n < good.size(); n += 1 + n / 16) {
    // The step is 1 + n / 16: lengths 0 to 16 are all tried, and from 160 the next cut is 171. The
    // whole stream is left out, because it would be read without error.
    capture_errors errors;
    EXPECT_EQ(read_back(bytes(good.begin(), good.begin() + n)), nullptr) << n;
    EXPECT_FALSE(errors.empty()) << n;
  }
  free_htagger(t, 0);
}

TEST(HtaggerFile, LoadThroughTheSlot) {
  using load_fn = htagger* (*)(const char*);
  using free_fn = void (*)(htagger*, int32_t);
  scratch_dir dir;
  htagger* t = htagger_test::older_model(dir);
  // A file carries two words ahead of the stored form, the second being the kind that load_htagger
  // asks for.
  bytes b = le_words({1, HTAGGER_TAG});
  append(b, model_bytes(t));
  std::string good = dir.write("model.htg", std::string(b.begin(), b.end()));
  // The stored form behind the wrong kind is a good one, so the refusal comes from the kind word
  // alone.
  bytes wrong_kind = le_words({1, HTAGGER_TAG + 1});
  append(wrong_kind, model_bytes(t));
  std::string wrong = dir.write("wrong.htg", std::string(wrong_kind.begin(), wrong_kind.end()));
  std::string missing = dir.file("missing.htg");
  {
    capture_errors errors;
    // Slot 649 loads and slot 636 releases.
    htagger* loaded = slot_fn<load_fn>(649)(good.c_str());
    ASSERT_NE(loaded, nullptr);
    for (const char* s : SAMPLES) EXPECT_EQ(tagged(loaded, s), tagged(t, s)) << s;
    slot_fn<free_fn>(636)(loaded, 0);
    EXPECT_TRUE(errors.empty());
  }
  struct {
    std::string path, message;
  } cases[] = {{missing, "Unable to open " + missing + "."}, {wrong, "Unknown file type in " + wrong + "."}};
  for (const auto& c : cases) {
    capture_errors errors;
    EXPECT_EQ(slot_fn<load_fn>(649)(c.path.c_str()), nullptr);
    // One report and no more: a file that is missing or of another kind must not go on to the
    // reader and add its errors.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], std::make_pair(0u, c.message));
  }
  free_htagger(t, 0);
}

TEST(HtaggerSlots, CellsCountsClassesAndTokenizer) {
  // Encoding cell: new, set, read, free (618, 622, 621, 620).
  uint32_t* cell = slot_fn<uint32_t* (*)()>(618)();
  ASSERT_NE(cell, nullptr);
  EXPECT_EQ(slot_fn<uint32_t (*)(const uint32_t*)>(621)(cell), 0u);
  slot_fn<void (*)(uint32_t*, uint32_t)>(622)(cell, 85);
  EXPECT_EQ(slot_fn<uint32_t (*)(const uint32_t*)>(621)(cell), 85u);
  slot_fn<void (*)(uint32_t*)>(620)(cell);
  // 629 lowers a count by one and leaves 0 at 0.
  uint32_t counts[2] = {2, 77};
  auto unhold = slot_fn<void (*)(void*)>(629);
  unhold(counts);
  EXPECT_EQ(counts[0], 1u);
  unhold(counts);
  // The count is already 0 here; lowering it again would wrap to a huge value.
  unhold(counts);
  EXPECT_EQ(counts[0], 0u);
  EXPECT_EQ(counts[1], 77u);

  scratch_dir dir;
  htagger* t = htagger_test::older_model(dir);
  EXPECT_EQ(slot_fn<void* (*)(htagger*)>(630)(t), nullptr);  // no HN tagger, no character map
  EXPECT_EQ(slot_fn<uint32_t (*)(htagger*)>(631)(t), 3u);
  // Tag classes: the class's ids; "" stands for "inc"; an unknown name gives none.
  struct {
    const char* name;
    std::vector<int32_t> ids;
  } cases[] = {{"NOUNS", {3, 4, 100000001}}, {"", {9, 100000001}}, {"inc", {9, 100000001}}, {"XX", {100000001}}};
  // One array serves all cases, so each call has to replace the list left by the one before.
  int_array* out = new_int_array(4);
  for (const auto& c : cases) {
    get_tag_ids_htagger(out, c.name, t);
    // Compares as many items as are expected, the closing 100000001 included, so an extra id ahead
    // of it fails the test.
    EXPECT_EQ(std::vector<int32_t>(out->items, out->items + c.ids.size()), c.ids) << c.name;
  }
  free_array(out);
  // 635: a new tokenizer replaces the model's; none changes nothing.
  auto set_tokenizer = slot_fn<uint32_t (*)(htagger*, tokenizer_o*)>(635);
  EXPECT_EQ(set_tokenizer(t, nullptr), 0u);
  tokenizer_o* other = new_charset_from_str_tokenizer_o("[a-z0-9.]");
  EXPECT_EQ(set_tokenizer(t, other), 1u);
  EXPECT_EQ(t->tokenizer, other);
  // The one reference is the model's: the test does not free this tokenizer, as it goes with t.
  EXPECT_EQ(other->ref_count, 1u);
  // The new character set has no comma, so 2,5 falls into the two words 2 and 5.
  EXPECT_EQ(tagged(t, "dog 2,5"), "dog/NN/dog 2/digit/2 5/digit/5 ");
  // 633 and 634: this kind of tokenizer takes no word list.
  EXPECT_EQ(slot_fn<uint32_t (*)(htagger*, const char*)>(633)(t, "dog\n"), 0u);
  // 636: another owner's release of a shared tagger does nothing; the last frees whatever the key.
  t->refcount = 2;
  // With two references and owner 4, key 9 leaves the count at 2 and key 4 brings it to 1.
  t->owner = 4;
  slot_fn<void (*)(htagger*, int32_t)>(636)(t, 9);
  EXPECT_EQ(t->refcount, 2u);
  slot_fn<void (*)(htagger*, int32_t)>(636)(t, 4);
  EXPECT_EQ(t->refcount, 1u);
  // Back to 0, the key of the last release, which then frees the model and its parts.
  t->owner = 0;
  slot_fn<void (*)(htagger*, int32_t)>(636)(t, 0);
}

}  // namespace
