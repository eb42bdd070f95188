// Concept sets: stream and file forms by target date, the reader's refusals,
// release, the mapped image and the default context.
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "entry_fixture.h"
#include "base/regions/plmr.h"
#include "base/file/temp_file.h"
#include "base/runtime/wrappers.h"
#include "base/stream/stream.h"
#include "termlookup/classifier/classifier.h"
#include "termlookup/clmatcher/clmatcher.h"
#include "termlookup/huf_hash_string/huf_hash_string.h"
#include "scratch_dir.h"
#include "tokenizers/tokenizer_o/tokenizer_ops.h"
#include "tagging/hntagger/hntagger_test_util.h"
#include "extract/concepts/concepts.h"
#include "extract/concepts/concepts_test_util.h"
#include "stream_bytes.h"
#include "test_support.h"

using namespace concepts_test;

namespace {

// Exercises concept sets from end to end: a sample set is written, read back and compared field by
// field, then damaged streams and images go to the readers, which must return null and report the
// right message. Many calls go through slot_fn, which looks an entry up by number and casts it to
// one of these function types, so each type has to match its entry's real signature. The
// compatibility date is shared state that decides which version the writers produce. Sets are
// released by hand, which lets the tests check the reference counts along the way.
typedef int32_t (*write_file_fn)(const char*, concepts*);
typedef concepts* (*load_fn)(const char*);
typedef concepts* (*mmap_fn)(const char*);
// The second argument names the owner on whose behalf the release is made: 0 for sets built or
// read on the heap, (uint32_t)-1 for sets rebuilt from an image. A release for a different owner
// leaves the count alone.
typedef void (*free_fn)(concepts*, uint32_t);
typedef void (*write_fn)(FILE*, concepts*);
typedef concepts_context* (*get_context_fn)(concepts*);
typedef void (*set_context_fn)(concepts*, concepts_context*);

// A temporary file name, removed at scope end.
struct temp_path {
  std::string path;
  temp_path() {
    // The d_string only receives the generated name; the name is copied into path before the
    // string is freed, so path stays valid as long as the object does.
    d_string* p = new_d_string(64);
    create_temp_file(p, nullptr, nullptr);
    path = p->buf;
    free_d_string(p);
  }
  // As a destructor this also runs when a failed ASSERT returns early from the test, so no file is
  // left behind.
  ~temp_path() { remove_file(path.c_str()); }
  const char* c_str() const { return path.c_str(); }
};

// Sets the compatibility date for one block. Leaving the block puts back 0 and not the date that
// held before, so an inner scope would also end the effect of an outer one.
struct date_scope {
  explicit date_scope(int32_t d) { set_compatibility_date(d); }
  ~date_scope() { set_compatibility_date(0); }
};

// A file that does not open gives an empty vector, so callers must check the size before they
// index words in it.
std::vector<uint8_t> file_bytes(const char* path) {
  FILE* f = fopen(path, "rb");
  std::vector<uint8_t> out;
  // An int and not a char, so that the byte 0xff stays distinct from EOF.
  int c;
  while (f && (c = fgetc(f)) != EOF) out.push_back((uint8_t)c);
  if (f) fclose(f);
  return out;
}

// Opening with "wb" cuts off earlier content, so one path can serve case after case, even when the
// new bytes are fewer.
void put_file(const char* path, const std::vector<uint8_t>& bytes) {
  FILE* f = fopen(path, "wb");
  fwrite(bytes.data(), 1, bytes.size(), f);
  fclose(f);
}

// Each date selects one stream version, and the version decides what survives: the default context
// from 4, full names, name index and children from 6, attribute tables from 7. Leaf names, the
// relation index, the levels and the extraction data are expected in all eight.
TEST(Concepts, EachTargetDateWritesItsVersionAndReadsBack) {
  capture_errors errors;
  concepts* s = sample_set();
  struct row {
    int32_t date;
    uint32_t version;
  } rows[] = {{0, 8},        {20120328, 7}, {20090615, 6}, {20080812, 5},
              {20080128, 4}, {20050307, 3}, {20031130, 2}, {20030608, 1}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.date);
    temp_path p;
    {
      // The date covers the write alone. It is back at 0 when the file is loaded, so the reader
      // has to take the layout from the version word in the file.
      date_scope d(r.date);
      ASSERT_EQ(slot_fn<write_file_fn>(182)(p.c_str(), s), 1);
    }
    std::vector<uint8_t> bytes = file_bytes(p.c_str());
    // Sixteen bytes are the four words read next.
    ASSERT_GE(bytes.size(), 16u);
    // The file form puts two words, 1 and the tag, ahead of the stream, and the stream itself
    // begins with the tag and its version. That is why the tag shows up in words 1 and 2.
    EXPECT_EQ(le_word_at(bytes, 0), 1u);
    EXPECT_EQ(le_word_at(bytes, 1), CONCEPTS_TAG);
    EXPECT_EQ(le_word_at(bytes, 2), CONCEPTS_TAG);
    EXPECT_EQ(le_word_at(bytes, 3), r.version);
    concepts* back = slot_fn<load_fn>(185)(p.c_str());
    ASSERT_NE(back, nullptr);
    // Loading hands over a single reference, which the release at the end of the loop gives back.
    EXPECT_EQ(back->ref_count, 1u);
    EXPECT_EQ(back->nb_concepts, 4u);
    for (uint32_t i = 0; i < 4; i++) EXPECT_EQ(leaf_name(back, i), leaf_name(s, i));
    bool tree = r.version >= 6;
    EXPECT_EQ(back->full_offsets != nullptr, tree);
    EXPECT_EQ(back->name_index != nullptr, tree);
    EXPECT_EQ(back->children != nullptr, tree);
    if (tree) {
      EXPECT_EQ(full_name(back, 1), "Top/A/B");
      // The index answers to the full name and to the leaf name alike: both lead to concept 1,
      // which is also the first child of concept 0.
      EXPECT_EQ(find_static_hash_string("Top/A/B", back->name_index), 1u);
      EXPECT_EQ(find_static_hash_string("B", back->name_index), 1u);
      EXPECT_EQ(get_static_int_lists(back->children, 0, 0), 1u);
    }
    ASSERT_NE(back->relation_index, nullptr);
    EXPECT_EQ(find_hash_string("R", back->relation_index), 0u);
    EXPECT_STREQ(back->relation_texts->buf, "A,B");
    EXPECT_EQ(back->max_level, 2u);
    EXPECT_EQ(find_hash_string("B", back->concept_levels), 2u);
    ASSERT_NE(back->extraction, nullptr);
    EXPECT_EQ(qx_test::leaf_names(back->extraction), qx_test::leaf_names(s->extraction));
    EXPECT_EQ(back->default_context != nullptr, r.version >= 4);
    if (back->default_context) {
      EXPECT_EQ(back->default_context->match_type, 2u);
    }
    bool tables = r.version >= 7;
    EXPECT_EQ(back->attributes[CONCEPTS_ATTR_AUTHOR] != nullptr, tables);
    if (tables) {
      EXPECT_STREQ(get_static_d_strings(0, back->attributes[CONCEPTS_ATTR_AUTHOR]), "ann");
      EXPECT_STREQ(get_static_d_strings(0, back->attributes[CONCEPTS_ATTR_QUERY]), "q1");
      // A table that was not stored comes back as null, not as an empty table.
      EXPECT_EQ(back->attributes[CONCEPTS_ATTR_DESCRIPTION], nullptr);
    }
    slot_fn<free_fn>(131)(back, 0);
  }
  EXPECT_TRUE(errors.empty());
  free_concepts(s, 0);
}

// Checks the raw words of the attribute tables in the two newest versions. They agree on the
// tables and differ only in one trailing word, which date 0 adds for the synonym matcher.
TEST(Concepts, AttributeTablesWriteTheirTableWords) {
  capture_errors errors;
  concepts* s = new_concepts();
  s->ref_count = 1;
  s->attributes[CONCEPTS_ATTR_AUTHOR] = one_text_table("abc");
  s->attributes[CONCEPTS_ATTR_QUERY] = one_text_table("xyz");
  for (int32_t date : {0, 20120328}) {
    date_scope d(date);
    FILE* f = tmpfile();
    slot_fn<write_fn>(201)(f, s);
    // The bytes have to be taken before the close, because a tmpfile is deleted when it is closed.
    std::vector<uint8_t> b = stream_contents(f);
    fclose(f);
    // tag, version, cookie pair, kind, count, four presence words, max level,
    // three presence words, two categorizers, the default context: 16 words.
    const size_t first = 16;
    // Counted in 4-byte words. "abc" with its terminator is exactly 4 bytes, one word, so a table
    // takes 3 + 1 + 1 + 1 = 6 words. Texts of another length would need another count here.
    const size_t table = 3 + 1 + 1 + 1;  // tag, version, count, one offset, byte count, 4 bytes
    std::vector<uint32_t> words;
    size_t at = first;
    // Reads the ten presence words and steps over the 6 table words after each 1. The author table
    // is announced by the fifth word (word 20 of the stream), so the sixth is found at word 27;
    // the query table is announced by the ninth.
    for (int k = 0; k < 10; k++) {
      uint32_t w = le_word_at(b, at++);
      words.push_back(w);
      if (w == 1) at += table;
    }
    EXPECT_EQ(words, (std::vector<uint32_t>{0, 0, 0, 0, 1, 0, 0, 0, 1, 0}));
    if (date == 0) {
      EXPECT_EQ(le_word_at(b, at), 0u);
    }  // no synonym matcher
    // The walk ends at 16 + 10 + 2 * 6 = 38 words. Date 20120328 therefore gives 152 bytes, and
    // date 0 gives 156 with the synonym matcher's word.
    EXPECT_EQ(b.size(), 4 * (at + (date == 0 ? 1 : 0)));
  }
  EXPECT_TRUE(errors.empty());
  free_concepts(s, 0);
}

// Version 1 has no way to mark a set as a tagger set, so the tagger is dropped without an error
// and the set reads back with no concepts and no extraction data.
TEST(Concepts, TaggerSetBeforeTheKindWordReadsBackEmpty) {
  capture_errors errors;
  concepts* s = new_concepts();
  s->ref_count = 1;
  uint64_t stand_in[8] = {};
  s->tagger = (hntagger*)stand_in;  // version 1 never reaches the tagger
  temp_path p;
  {
    date_scope d(20030608);
    ASSERT_EQ(write_to_file_concepts(p.c_str(), s), 1);
  }
  // The pointer leads to an array on the stack, so it must be cleared before free_concepts could
  // try to release it as a tagger.
  s->tagger = nullptr;
  free_concepts(s, 0);
  concepts* back = load_concepts(p.c_str());
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->tagger, nullptr);
  EXPECT_EQ(back->nb_concepts, 0u);
  EXPECT_EQ(back->extraction, nullptr);
  free_concepts(back, 0);
  EXPECT_TRUE(errors.empty());
}

TEST(Concepts, TaggerSetKeepsItsTaggerFromTheKindWordOn) {
  capture_errors errors;
  concepts* s = new_concepts();
  s->ref_count = 1;
  s->tagger = hntagger_test::model();
  // The set's release gives back one reference on the tagger, so a model that still has count 0
  // gets one here.
  if (s->tagger->refcount == 0) s->tagger->refcount = 1;
  s->default_context = new_concepts_context();
  s->attributes[CONCEPTS_ATTR_AUTHOR] = one_text_table("ann");
  // The expectations follow the versions behind the dates: 8 keeps both, 6 (20090615) keeps the
  // context alone, and 3 and 2 keep neither, though the tagger itself survives in all four.
  struct row {
    int32_t date;
    bool context, tables;
  } rows[] = {{0, true, true}, {20090615, true, false}, {20050307, false, false}, {20031130, false, false}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.date);
    temp_path p;
    {
      date_scope d(r.date);
      ASSERT_EQ(write_to_file_concepts(p.c_str(), s), 1);
    }
    concepts* back = load_concepts(p.c_str());
    ASSERT_NE(back, nullptr);
    ASSERT_NE(back->tagger, nullptr);
    EXPECT_EQ(back->tagger->refcount, 1u);  // one release frees it
    EXPECT_EQ(back->nb_concepts, 0u);
    EXPECT_EQ(back->default_context != nullptr, r.context);
    EXPECT_EQ(back->attributes[CONCEPTS_ATTR_AUTHOR] != nullptr, r.tables);
    free_concepts(back, 0);
  }
  free_concepts(s, 0);
  EXPECT_TRUE(errors.empty());
}

TEST(Concepts, SetWrittenTwiceInOneStreamIsReadOnce) {
  capture_errors errors;
  concepts* s = sample_set();
  FILE* f = tmpfile();
  // The first write stores the whole set behind the word pair 1 and cookie; the second finds the
  // set already known to this stream and stores only the pair 0 and the same cookie.
  write_concepts(f, s);
  long first_end = ftell(f);
  write_concepts(f, s);
  std::vector<uint8_t> b = stream_contents(f);
  // The repeat costs four words: tag, version, 0 and cookie.
  ASSERT_EQ(b.size(), (size_t)first_end + 16);
  uint32_t cookie = le_word_at(b, 3);
  EXPECT_EQ(le_word_at(b, 2), 1u);
  // first_end is a byte position, so first_end / 4 is the index of the second record's first word,
  // and its cookie pair lies 2 and 3 words further on.
  EXPECT_EQ(le_word_at(b, first_end / 4 + 2), 0u);
  EXPECT_EQ(le_word_at(b, first_end / 4 + 3), cookie);
  close_file_cookies(f);

  // Both reads must use the same open stream, since the second one finds only a cookie and
  // resolves it to the set that the first one made.
  FILE* in = stream_with(b);
  concepts* one = read_concepts(in);
  concepts* two = read_concepts(in);
  close_file_cookies(in);
  ASSERT_NE(one, nullptr);
  EXPECT_EQ(two, one);
  // One object now carries two references, so it takes two releases, and reading the count after
  // the first is still valid.
  EXPECT_EQ(one->ref_count, 2u);
  free_concepts(one, 0);
  EXPECT_EQ(one->ref_count, 1u);
  free_concepts(one, 0);
  free_concepts(s, 0);
  EXPECT_TRUE(errors.empty());
}

// The bytes of a sample set in the stream form at date 0. They start at the set's own tag, without
// the two header words of a file, so tests of the loader must put those in front.
std::vector<uint8_t> good_stream() {
  concepts* s = sample_set();
  FILE* f = tmpfile();
  write_concepts(f, s);
  std::vector<uint8_t> b = stream_contents(f);
  close_file_cookies(f);
  free_concepts(s, 0);
  return b;
}

// Every case must give null. The named ones also fix the last message; the cuts after them only
// require that no prefix of a good stream passes for a set.
TEST(Concepts, MalformedStreamsGiveNoSet) {
  capture_errors errors;
  std::vector<uint8_t> good = good_stream();
  struct bad {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* message;
  };
  // Forty bytes keep words 0 to 9, so the stream ends shortly after the offsets' size in word 7.
  std::vector<uint8_t> names_cut(good.begin(), good.begin() + 40);
  std::vector<uint8_t> huge = good;
  // Word 5 is the concept count, word 7 the offsets' size: claim far more
  // offsets than the stream holds.
  for (int i = 0; i < 4; i++) huge[7 * 4 + i] = 0xff;
  // In the last case word 16, the first of the attribute presence words, announces a table, and
  // 12345 stands where that table's tag belongs.
  bad cases[] = {
      {"wrong tag", le_words({3254094, 8}), "Incorrect file type (3254094)"},
      {"version 9", le_words({CONCEPTS_TAG, 9, 1, 1}), "Unknown version (9)"},
      {"version 0", le_words({CONCEPTS_TAG, 0}), "Unknown version (0)"},
      {"empty", {}, "Incorrect file type (0)"},
      {"unknown cookie", le_words({CONCEPTS_TAG, 8, 0, 77}), "Object not recovered from cookie."},
      {"cut in the names", names_cut, "Incorrect file type"},
      {"huge offsets", huge, "Incorrect file type"},
      {"bad attribute table", le_words({CONCEPTS_TAG, 8, 1, 5, QB_ABSENT, 0, QB_ABSENT, QB_ABSENT, QB_ABSENT,
                                        QB_ABSENT, 0, QB_ABSENT, QB_ABSENT, QB_ABSENT, QB_ABSENT, QB_ABSENT, 1,
                                        12345}),
       "Incorrect file type"},
  };
  for (const bad& c : cases) {
    SCOPED_TRACE(c.name);
    errors.clear();
    FILE* f = stream_with(c.bytes);
    EXPECT_EQ(read_concepts(f), nullptr);
    close_file_cookies(f);
    // An ASSERT, because the next line indexes the last error. Only that one is compared, so a
    // nested reader may report its own error first.
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors[errors.size() - 1], std::make_pair(0u, std::string(c.message)));
  }
  // Cuts of a good stream: every one through the set's own fields, then a
  // spread over the (large) extraction data.
  for (size_t n = 0; n < good.size(); n += n < 1024 ? 1 : good.size() / 97 + 1) {
    // The cuts run from the empty stream up to less than the full length. Beyond 1024 bytes the
    // step is size / 97 + 1, which adds at most 97 more cuts however large the stream is.
    FILE* f = stream_with(std::vector<uint8_t>(good.begin(), good.begin() + n));
    EXPECT_EQ(read_concepts(f), nullptr) << n;
    close_file_cookies(f);
  }
}

TEST(Concepts, LoaderChecksTheSecondHeaderWordOnly) {
  capture_errors errors;
  std::vector<uint8_t> body = good_stream();
  temp_path p;
  EXPECT_EQ(load_concepts("/nonexistent/set"), nullptr);
  EXPECT_EQ(errors[0], std::make_pair(0u, std::string("/nonexistent/set: cannot open file")));

  errors.clear();
  std::vector<uint8_t> seven = le_words({1, 7});
  // A complete, good body follows the header, so a refusal can only come from the header word.
  seven.insert(seven.end(), body.begin(), body.end());
  put_file(p.c_str(), seven);
  EXPECT_EQ(slot_fn<load_fn>(185)(p.c_str()), nullptr);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], std::make_pair(0u, p.path + ": unknown file type (7)"));

  errors.clear();
  // A first word of 5 in place of 1 is accepted without an error as long as the second word is the
  // tag.
  std::vector<uint8_t> odd_first = le_words({5, CONCEPTS_TAG});
  odd_first.insert(odd_first.end(), body.begin(), body.end());
  put_file(p.c_str(), odd_first);
  concepts* s = load_concepts(p.c_str());
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->nb_concepts, 4u);
  free_concepts(s, 0);
  EXPECT_TRUE(errors.empty());
}

TEST(Concepts, LinksBackToTheSetDoNotKeepItAlive) {
  // A relation categorizer whose three links point back at the set: count 4,
  // three of them the links' own. One release frees it.
  concepts* s = sample_set();
  s->ref_count = 4;
  // Of the count of 4, three references belong to the links, so 4 - 3 = 1 holder is outside. Its
  // release leaves only the links, and the set must go.
  s->link_refs = 3;
  slot_fn<free_fn>(131)(s, 0);  // ASan reports a leak if this did not free

  // A holder outside still keeps it.
  concepts* t = sample_set();
  // Here 5 - 3 = 2 holders are outside. The first release leaves one of them, so the set stays
  // with count 4, and the last release below frees it.
  t->ref_count = 5;
  t->link_refs = 3;
  free_concepts(t, 0);
  EXPECT_EQ(t->ref_count, 4u);
  free_concepts(t, 7);  // another owner: nothing
  EXPECT_EQ(t->ref_count, 4u);
  free_concepts(t, 0);
}

TEST(Concepts, MappedImageAnswersLikeTheLoadedSet) {
  capture_errors errors;
  concepts* s = sample_set();
  // The image reader refuses a set with a relation index, a level table or a default context, so
  // the set must be without them before the image is built.
  strip_for_image(s);
  set_image img(s);
  temp_path p;
  put_file(p.c_str(), img.bytes());

  concepts* m = slot_fn<mmap_fn>(183)(p.c_str());
  // The message guards errors[0], because a null result without a reported error would otherwise
  // index an empty list.
  ASSERT_NE(m, nullptr) << (errors.empty() ? "" : errors[0].second);
  EXPECT_EQ(m->owner, -1);
  EXPECT_NE(m->image, nullptr);
  EXPECT_EQ(m->image_size, img.size);
  EXPECT_EQ(m->nb_concepts, 4u);
  for (uint32_t i = 0; i < 4; i++) {
    EXPECT_EQ(leaf_name(m, i), leaf_name(s, i));
    EXPECT_EQ(full_name(m, i), full_name(s, i));
  }
  EXPECT_EQ(find_static_hash_string("Top/A/B", m->name_index), 1u);
  EXPECT_EQ(find_static_hash_string("C", m->name_index), 2u);
  EXPECT_EQ(get_static_int_lists(m->children, 0, 0), 1u);
  // Concept 2 has no children, and asking for its first one gives QB_ABSENT.
  EXPECT_EQ(get_static_int_lists(m->children, 2, 0), QB_ABSENT);
  ASSERT_NE(m->extraction, nullptr);
  EXPECT_EQ(qx_test::leaf_names(m->extraction), qx_test::leaf_names(s->extraction));
  EXPECT_STREQ(get_static_d_strings(0, m->attributes[CONCEPTS_ATTR_AUTHOR]), "ann");
  EXPECT_EQ(m->relation_index, nullptr);
  slot_fn<free_fn>(131)(m, (uint32_t)-1);  // frees the region and unmaps
  EXPECT_TRUE(errors.empty());

  // Based at its own address: nothing moves.
  plmr* region = new_plmr(65536);
  concepts* same = offset_pointers_concepts_with_plmr(img.record(), 0, 1, region);
  ASSERT_NE(same, nullptr);
  // The rebuilt set points at the text inside the image and does not copy it, so img has to
  // outlive the set.
  EXPECT_EQ(same->concept_names->buf, ((d_string*)img.record()->concept_names)->buf);
  EXPECT_EQ(leaf_name(same, 1), "B");
  EXPECT_EQ(find_static_hash_string("A", same->name_index), 0u);
  free_concepts(same, (uint32_t)-1);  // lives in the region
  // The set's records lie in the region, so the region may go only after the set is released.
  free_plmr(region);
  free_concepts(s, 0);

  // Without a region the rebuilt records come from the heap and the last
  // release gives them back.
  concepts* plain = sample_set(4, false);
  set_image small(plain);
  same = offset_pointers_concepts_with_plmr(small.record(), 0, 1, nullptr);
  ASSERT_NE(same, nullptr);
  EXPECT_EQ(full_name(same, 2), "C");
  EXPECT_STREQ(get_static_d_strings(0, same->attributes[CONCEPTS_ATTR_QUERY]), "q1");
  free_concepts(same, (uint32_t)-1);
  free_concepts(plain, 0);
}

TEST(Concepts, MalformedImagesAreRefused) {
  capture_errors errors;
  concepts* s = sample_set();
  strip_for_image(s);
  set_image img(s);
  // The image keeps its own bytes, so the set can go before the damaged copies are made.
  free_concepts(s, 0);
  struct bad {
    const char* name;
    // Index of the 8-byte word in the image's record that is overwritten with value.
    size_t word;
    uint64_t value;
  } cases[] = {
      {"names outside the file", 7, 1u << 30},
      {"offsets before the file", 8, 8},
      {"misaligned index", 10, 3},
      {"relation index", 12, 64},
      {"level table", 15, 64},
      {"default context", 19, 64},
      {"attribute table outside", 24, 1u << 30},
  };
  temp_path p;
  for (const bad& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh copy for each case, so that the damage of one does not carry over to the next.
    std::vector<uint8_t> b = img.bytes();
    // Pointers in the image are addresses counted from image_base, so base + 3 is a misaligned one
    // and base + 2^30 lies past the end of the file. The three fields an image may not carry just
    // get the nonzero value 64.
    uint64_t v = c.word == 12 || c.word == 15 || c.word == 19 ? c.value : img.record()->image_base + c.value;
    // A plain 8 without the base is an address below the start of the image.
    if (c.word == 8) v = c.value;
    memcpy(b.data() + 8 * c.word, &v, 8);
    put_file(p.c_str(), b);
    errors.clear();
    EXPECT_EQ(get_mmap_concepts_with_plmr(p.c_str()), nullptr);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], std::make_pair(0u, std::string(p.c_str()) + ": mmap() load error"));
  }
  // Too short to hold the record, and a missing file.
  put_file(p.c_str(), le_words({1, 2, 3}));
  errors.clear();
  EXPECT_EQ(get_mmap_concepts_with_plmr(p.c_str()), nullptr);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], std::make_pair(0u, std::string(p.c_str()) + ": incorrect file type"));
  errors.clear();
  EXPECT_EQ(get_mmap_concepts_with_plmr("/nonexistent/img"), nullptr);
  EXPECT_EQ(errors[0], std::make_pair(0u, std::string("/nonexistent/img: cannot open file")));
}

TEST(Concepts, SynonymMatcherSharesTheExtractionTokenizer) {
  capture_errors errors;
  typedef void (*sync_fn)(concepts*);
  concepts* s = sample_set();
  scratch_dir dir;
  set_verbose_huf_hash_string(0);
  classifier* terms = scan_info_in_filename_for_string(dir.write("syn.txt", "big apple,nyc\n").c_str(), '/', ',', 1);
  ASSERT_NE(terms, nullptr);
  // A tokenizer other than the extraction data's, so that the exchange by the entry can be seen.
  tokenizer_o* own = new_charset_from_str_tokenizer_o("[a-z]");
  s->synonym_matcher = new_clmatcher(own, terms, nullptr);
  ASSERT_NE(s->synonym_matcher, nullptr);
  tokenizer_o* shared = s->extraction->tokenizer;
  // Taken as a baseline: the matcher must add exactly one reference, and a second call none, or
  // the shared tokenizer would never reach count 0.
  uint32_t before = shared->ref_count;
  slot_fn<sync_fn>(127)(s);
  EXPECT_EQ(s->synonym_matcher->tokenizer, shared);
  EXPECT_EQ(shared->ref_count, before + 1);
  slot_fn<sync_fn>(127)(s);  // already shared: nothing more
  EXPECT_EQ(shared->ref_count, before + 1);
  // Round trip: the matcher is stored without its tokenizer and reads back
  // with the extraction data's.
  temp_path p;
  ASSERT_EQ(write_to_file_concepts(p.c_str(), s), 1);
  concepts* back = load_concepts(p.c_str());
  ASSERT_NE(back, nullptr);
  ASSERT_NE(back->synonym_matcher, nullptr);
  EXPECT_EQ(back->synonym_matcher->tokenizer, back->extraction->tokenizer);
  free_concepts(back, 0);
  slot_fn<sync_fn>(127)(nullptr);
  free_concepts(s, 0);
  // The message is evaluated only when the check fails, and then there is at least one error to
  // index.
  EXPECT_TRUE(errors.empty()) << errors[0].second;
}

TEST(Concepts, DefaultContextIsCopiedOrMadeAndReplaced) {
  capture_errors errors;
  // No set, or a set without a default context: a new default context.
  concepts_context* c = slot_fn<get_context_fn>(124)(nullptr);
  ASSERT_NE(c, nullptr);
  free_concepts_context(c, 0);
  concepts* s = sample_set();
  c = slot_fn<get_context_fn>(124)(s);
  ASSERT_NE(c, nullptr);
  // The caller gets an object separate from the set's own context, so it has to release it itself.
  EXPECT_NE(c, s->default_context);

  // Replacing: the set takes a reference on the new one and drops the old.
  uint32_t c_count = c->ref_count;
  slot_fn<set_context_fn>(128)(s, c);
  EXPECT_EQ(s->default_context, c);
  EXPECT_EQ(c->ref_count, c_count + 1);
  concepts_context* d = new_concepts_context();
  uint32_t d_count = d->ref_count;
  slot_fn<set_context_fn>(128)(s, d);
  EXPECT_EQ(s->default_context, d);
  EXPECT_EQ(c->ref_count, c_count);
  EXPECT_EQ(d->ref_count, d_count + 1);

  // The stored context comes back as a private copy, count 1.
  set_match_type_concepts_context(d, 2);
  concepts_context* copy = slot_fn<get_context_fn>(124)(s);
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy, d);
  EXPECT_EQ(copy->ref_count, 1u);
  EXPECT_EQ(copy->match_type, 2u);
  free_concepts_context(copy, 0);

  // Null is a valid argument: it drops the set's reference and leaves no default context.
  slot_fn<set_context_fn>(128)(s, nullptr);
  EXPECT_EQ(s->default_context, nullptr);
  EXPECT_EQ(d->ref_count, d_count);
  // The set has let go of both contexts, so these releases give back the references the test
  // itself holds.
  free_concepts_context(c, 0);
  free_concepts_context(d, 0);
  free_concepts(s, 0);
  EXPECT_TRUE(errors.empty());
}

}  // namespace

