/*
 * Checks both handle kinds through their whole life: filling, freezing, writing, reading back,
 * laying out as a memory image and rebuilding at another address. Most calls go through tables of
 * function pointers fetched by slot number, the rest directly to the functions. File forms are
 * compared with words spelled out as literals, so a changed tag or layout fails here even if
 * writer and reader still agree. A reported error ends the process by default, so tests that
 * expect one hold a capture_errors object while they provoke it.
 */
#include "containers/frozen_hash/g_hash.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "entry_fixture.h"
#include "containers/hash/hash_long.h"
#include "containers/hash/hash_string.h"
#include "containers/static_hash/static_hash_long.h"
#include "containers/static_hash/static_hash_string.h"
#include "base/regions/plmr.h"
#include "scratch_dir.h"
#include "stream_bytes.h"
#include "test_support.h"

namespace {

constexpr uint32_t ABSENT = 100000000;

// Host-side views of the slots.
struct g_long_slots {
  // Each pointer takes its type from the function declared in the header, so a changed signature
  // carries over here. The number must be the slot of that same function; the compiler cannot
  // notice a mix-up.
  decltype(&new_g_hash_long) make = slot_fn<decltype(&new_g_hash_long)>(561);
  decltype(&set_g_hash_long) set = slot_fn<decltype(&set_g_hash_long)>(559);
  decltype(&find_g_hash_long) find = slot_fn<decltype(&find_g_hash_long)>(562);
  decltype(&get_size_g_hash_long) size = slot_fn<decltype(&get_size_g_hash_long)>(557);
  decltype(&freeze_g_hash_long) freeze = slot_fn<decltype(&freeze_g_hash_long)>(558);
  decltype(&write_g_hash_long) write = slot_fn<decltype(&write_g_hash_long)>(563);
  decltype(&read_g_hash_long) read = slot_fn<decltype(&read_g_hash_long)>(560);
  decltype(&load_g_hash_long) load = slot_fn<decltype(&load_g_hash_long)>(556);
  decltype(&release_g_hash_long) release = slot_fn<decltype(&release_g_hash_long)>(565);
  decltype(&free_g_hash_long) free = slot_fn<decltype(&free_g_hash_long)>(564);
  decltype(&size_serialized_g_hash_long) image_size = slot_fn<decltype(&size_serialized_g_hash_long)>(554);
  decltype(&serialize_g_hash_long) serialize = slot_fn<decltype(&serialize_g_hash_long)>(553);
  decltype(&offset_pointers_g_hash_long) rebuild = slot_fn<decltype(&offset_pointers_g_hash_long)>(555);
};

struct g_string_slots {
  decltype(&new_g_hash_string) make = slot_fn<decltype(&new_g_hash_string)>(575);
  decltype(&set_g_hash_string) set = slot_fn<decltype(&set_g_hash_string)>(571);
  decltype(&set_svalue_g_hash_string) set_svalue = slot_fn<decltype(&set_svalue_g_hash_string)>(572);
  decltype(&find_g_hash_string) find = slot_fn<decltype(&find_g_hash_string)>(576);
  decltype(&freeze_g_hash_string) freeze = slot_fn<decltype(&freeze_g_hash_string)>(570);
  decltype(&write_g_hash_string) write = slot_fn<decltype(&write_g_hash_string)>(577);
  decltype(&read_g_hash_string) read = slot_fn<decltype(&read_g_hash_string)>(574);
  decltype(&release_g_hash_string) release = slot_fn<decltype(&release_g_hash_string)>(573);
  decltype(&merge_g_hash_string) merge = slot_fn<decltype(&merge_g_hash_string)>(569);
  decltype(&size_serialized_g_hash_string) image_size = slot_fn<decltype(&size_serialized_g_hash_string)>(567);
  decltype(&serialize_g_hash_string) serialize = slot_fn<decltype(&serialize_g_hash_string)>(566);
  decltype(&offset_pointers_g_hash_string) rebuild = slot_fn<decltype(&offset_pointers_g_hash_string)>(568);
};

// Calling this freezes h as a side effect, because the write functions freeze before they write.
// Tests use that to check the handle's state afterwards.
template <typename H, typename W>
std::vector<uint8_t> written(H* h, W write) {
  return bytes_written([&](FILE* f) { write(f, h); });
}

TEST(GHashLong, WriteFreezesAndReadBackIsFrozen) {
  g_long_slots s;
  g_hash_long* h = s.make(0);
  ASSERT_NE(h, nullptr);
  EXPECT_NE(h->growable, nullptr);
  // A hint of 0 still gives a table with 11 buckets, and that number comes back in the expected
  // bytes below.
  EXPECT_EQ(s.size(h), 11u);
  std::vector<uint8_t> bytes = written(h, s.write);
  // Eight words here, one ABSENT for each of the 11 empty buckets and a closing 0 make 20 words,
  // or 80 bytes. The first 37937 is the handle's marker, the second the start of the table's own
  // form.
  std::vector<uint8_t> expected = le_words({37998, 1, ABSENT, 37937, 37937, 1, 0, 11});
  for (int i = 0; i < 11; i++) append_le_words(expected, {ABSENT});
  append_le_words(expected, {0});
  EXPECT_EQ(bytes.size(), 80u);
  EXPECT_EQ(bytes, expected);
  EXPECT_EQ(h->growable, nullptr);
  EXPECT_NE(h->frozen, nullptr);

  FILE* f = stream_with(bytes);
  g_hash_long* r = s.read(f);
  // The stream is closed before the handle is used, so the handle must not depend on it any more.
  fclose(f);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->growable, nullptr);
  ASSERT_NE(r->frozen, nullptr);
  EXPECT_EQ(r->frozen->refcount, 1u);  // the handle's reference
  EXPECT_EQ(s.size(r), 11u);
  {
    // Without the capture, this refused set would end the test program.
    capture_errors errors;
    EXPECT_EQ(s.set(r, 1, 2), ABSENT);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], std::make_pair(0u, std::string("try to use hash int32_t after freeze!!!")));
  }
  EXPECT_EQ(s.find(1, r), ABSENT);
  s.release(r, 0);
  s.release(h, 0);
}

TEST(GHashLong, SetAfterFreezeEndsTheProcessByDefault) {
  g_hash_long* h = new_g_hash_long(0);
  set_g_hash_long(h, 4, 40);
  freeze_g_hash_long(h);
  EXPECT_EQ(find_g_hash_long(4, h), 40u);
  // The exit happens in a child process, so h is still alive in this one and has to be freed
  // afterwards.
  EXPECT_EXIT(set_g_hash_long(h, 5, 50), testing::ExitedWithCode(1), "try to use hash int32_t after freeze!!!");
  free_g_hash_long(h);
}

TEST(GHashLong, GrowableAndFrozenAnswerTheSame) {
  g_long_slots s;
  g_hash_long* h = s.make(50);
  // A set returns the entry count: key 0 gives 1, key 2 gives 2 and key 198 gives 100.
  for (uint32_t k = 0; k < 200; k += 2) EXPECT_EQ(s.set(h, k, k * 10), k / 2 + 1);
  uint32_t size = s.size(h);
  std::vector<uint32_t> before;
  // Covers the 100 stored even keys and 101 absent ones, so misses are compared as well as hits.
  for (uint32_t k = 0; k < 201; k++) before.push_back(s.find(k, h));
  s.freeze(h);
  s.freeze(h);  // nothing the second time
  EXPECT_EQ(h->growable, nullptr);
  // Freezing keeps the bucket count, not just the entries.
  EXPECT_EQ(s.size(h), size);
  for (uint32_t k = 0; k < 201; k++) ASSERT_EQ(s.find(k, h), before[k]) << k;

  // Image: built in one buffer, used from another; growable pointer never carried.
  uint64_t n = s.image_size(h);
  EXPECT_EQ(n, 24 + size_serialized_static_hash_long(h->frozen));
  // Elements of 64 bits give the 8-byte alignment an image needs. Dividing by 8 relies on n being
  // a multiple of 8; otherwise the buffers would be too short.
  std::vector<uint64_t> built(n / 8), moved(n / 8);
  EXPECT_EQ(s.serialize(built.data(), h), n);
  ((g_hash_long*)built.data())->growable = (hash_long*)0x1234;  // a foreign address
  // Counts of the writer's sharers: a rebuild starts its own, so one release frees it.
  ((g_hash_long*)built.data())->refcount = 2;
  ((g_hash_long*)built.data())->frozen->refcount = 3;
  // Copied only after the values above were planted, so the rebuilds have to cope with them.
  memcpy(moved.data(), built.data(), n);
  // Which buffer lies higher is up to the allocator, so the direction can differ between runs.
  image_move move = image_move_between(built.data(), moved.data());
  g_hash_long* m = s.rebuild((g_hash_long*)moved.data(), move.magnitude, move.direction);
  ASSERT_NE(m, nullptr);
  // Wipes the first buffer, so a pointer that was not shifted would find zeros and the lookups
  // below would fail.
  memset(built.data(), 0, n);
  EXPECT_EQ(m->owner, -1);
  EXPECT_EQ(m->growable, nullptr);
  for (uint32_t k = 0; k < 201; k++) ASSERT_EQ(s.find(k, m), before[k]) << k;
  image_range range = {moved.data(), (uint8_t*)moved.data() + n};
  g_hash_long* c = offset_pointers_in_range_g_hash_long((g_hash_long*)moved.data(), move, range);
  ASSERT_NE(c, nullptr);
  // The planted counts of 2 and 3 must not show up here. Had they been kept, the single release
  // below would only lower them and leave the memory allocated.
  EXPECT_EQ(c->refcount, 0u);
  EXPECT_EQ(c->frozen->refcount, 0u);
  EXPECT_EQ(s.find(100, c), 1000u);
  s.release(m, 0);  // owner -1: nothing
  EXPECT_EQ(s.find(100, m), 1000u);
  // free ignores the owner key, so it works on a handle whose key is -1, which the release with
  // key 0 above left untouched.
  s.free(m);
  s.release(c, -1);
  s.free(h);
}

TEST(GHashLong, ReadAcceptsAGrowablePartAndRefusesBadMarkers) {
  // The stream is put together by hand because write_g_hash_long freezes first and would not
  // normally produce a growable part.
  hash_long* t = new_hash_long(0);
  set_hash_long(t, 9, 90);
  FILE* f = tmpfile();
  write_header_stream(f, 37998, 1);
  write_uint32_stream(f, 982738);
  write_hash_long(f, t);
  write_uint32_stream(f, ABSENT);
  std::vector<uint8_t> growable = stream_contents(f);
  fclose(f);
  free_hash_long(t);
  f = stream_with(growable);
  g_hash_long* h = read_g_hash_long(f);
  fclose(f);
  ASSERT_NE(h, nullptr);
  EXPECT_NE(h->growable, nullptr);
  EXPECT_EQ(h->frozen, nullptr);
  EXPECT_EQ(find_g_hash_long(9, h), 90u);
  // The result 2 counts key 9 from the stream and the new key 10, which shows that a handle read
  // this way can still be filled.
  EXPECT_EQ(set_g_hash_long(h, 10, 100), 2u);
  release_g_hash_long(h, 0);

  // A frozen table with a single empty bucket, the valid counterpart of the cut case below.
  // Dropping 6 of its 40 bytes removes the last word and half of the one before it.
  std::vector<uint8_t> frozen = le_words({37998, 1, ABSENT, 37937, 37937, 1, 0, 1, ABSENT, 0});
  struct bad {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* message;
  };
  std::vector<bad> cases = {
      {"wrong tag", le_words({37999, 1}), "Unknown file type."},
      {"wrong version", le_words({37998, 2}), "Unknown version."},
      {"first marker neither tag nor absent", le_words({37998, 1, 5}), "Unknown file type."},
      {"second marker neither tag nor absent", le_words({37998, 1, ABSENT, 37936}), "Unknown file type."},
      {"cut before the second marker", le_words({37998, 1, ABSENT}), "Unknown file type."},
      {"frozen table cut", std::vector<uint8_t>(frozen.begin(), frozen.end() - 6), "Unknown file type."},
      {"growable table of the wrong kind", le_words({37998, 1, 982738, 982739, 1}), "Incorrect file type (982739)"},
  };
  for (const bad& c : cases) {
    capture_errors errors;
    f = stream_with(c.bytes);
    EXPECT_EQ(read_g_hash_long(f), nullptr) << c.name;
    fclose(f);
    // Exactly one report is expected per case: when a table has already told why it failed, the
    // handle's reader must not add its own message.
    ASSERT_EQ(errors.size(), 1u) << c.name;
    EXPECT_EQ(errors[0], std::make_pair(0u, std::string(c.message))) << c.name;
  }
  // Reading the uncut bytes shows that the shortened case failed because of the cut and not
  // because of its other words.
  f = stream_with(frozen);
  h = read_g_hash_long(f);
  fclose(f);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(get_size_g_hash_long(h), 1u);
  release_g_hash_long(h, 0);
}

TEST(GHashLong, LoadReadsTheObjectHeaderThenTheHandle) {
  g_long_slots s;
  scratch_dir dir;
  std::string good = dir.file("good"), wrong = dir.file("wrong");
  g_hash_long* h = s.make(5);
  s.set(h, 3, 33);
  FILE* f = fopen(good.c_str(), "wb");
  write_header_stream(f, 0xDEAD, 37998);  // the first word is not examined
  s.write(f, h);
  fclose(f);
  f = fopen(wrong.c_str(), "wb");
  // The handle that follows is valid; only the second header word, 1 in place of 37998, makes the
  // load fail.
  write_header_stream(f, 37998, 1);
  s.write(f, h);
  fclose(f);

  g_hash_long* l = s.load(good.c_str());
  ASSERT_NE(l, nullptr);
  EXPECT_EQ(s.find(3, l), 33u);
  EXPECT_EQ(s.size(l), s.size(h));
  s.release(l, 0);
  {
    capture_errors errors;
    EXPECT_EQ(s.load(wrong.c_str()), nullptr);
    std::string missing = dir.file("missing");
    EXPECT_EQ(s.load(missing.c_str()), nullptr);
    // One error for each failed load, in call order, each naming its own path.
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0], std::make_pair(0u, "Unknown version in " + wrong + "."));
    EXPECT_EQ(errors[1], std::make_pair(0u, "Unable to open " + missing + "."));
  }
  s.release(h, 0);
}

TEST(GHashLong, ReleaseChecksOwnerAndReferences) {
  g_hash_long* h = new_g_hash_long(0);
  // The count is set by hand to stand for two holders. The wrong owner leaves it at 2, the first
  // matching release lowers it to 1 and the next one frees the handle.
  h->refcount = 2;
  release_g_hash_long(h, 1);
  EXPECT_EQ(h->refcount, 2u);
  release_g_hash_long(h, 0);
  EXPECT_EQ(h->refcount, 1u);
  release_g_hash_long(h, 0);  // freed: the sanitizer reports a leak otherwise
}

TEST(GHashString, GrowsFreezesWritesAndReads) {
  g_string_slots s;
  g_hash_string* h = s.make(10, 1);
  EXPECT_EQ(s.set(h, "one", 1), 1u);
  EXPECT_EQ(s.set(h, "two", 2), 2u);
  EXPECT_EQ(s.set_svalue(h, "three", "3"), 3u);
  EXPECT_EQ(s.find("two", h), 2u);
  std::vector<uint8_t> bytes = written(h, s.write);
  EXPECT_EQ(h->growable, nullptr);
  ASSERT_NE(h->frozen, nullptr);
  EXPECT_EQ(le_word_at(bytes, 0), 823432141u);
  EXPECT_EQ(le_word_at(bytes, 1), ABSENT);
  EXPECT_EQ(le_word_at(bytes, 2), 2987832u);
  EXPECT_EQ(le_word_at(bytes, 3), 2987832u);
  // This word is the version of the table's form, not its entry count, although three entries were
  // stored. ReadRefusesOtherStreams puts a 9 in the same position and gets "Unknown version.".
  EXPECT_EQ(le_word_at(bytes, 4), 3u);
  {
    capture_errors errors;
    EXPECT_EQ(s.set(h, "four", 4), ABSENT);
    EXPECT_EQ(s.set_svalue(h, "four", "4"), ABSENT);
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0], std::make_pair(0u, std::string("try to use hash string after freeze!!!")));
    EXPECT_EQ(errors[1], errors[0]);
  }
  FILE* f = stream_with(bytes);
  g_hash_string* r = s.read(f);
  fclose(f);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->growable, nullptr);
  // "four" was refused by the frozen handle, so it must be absent on both sides.
  for (const char* k : {"one", "two", "three", "four"}) EXPECT_EQ(s.find(k, r), s.find(k, h)) << k;
  d_string* out = new_d_string(4);
  // Looks into the frozen table directly, as the handle offers no call for reading a string value.
  EXPECT_NE(get_svalue_static_hash_string(out, "three", r->frozen), ABSENT);
  EXPECT_STREQ(out->buf, "3");
  free_d_string(out);

  // Image through the slots and through a region.
  uint64_t n = s.image_size(r);
  std::vector<uint64_t> built(n / 8), moved(n / 8);
  EXPECT_EQ(s.serialize(built.data(), r), n);
  memcpy(moved.data(), built.data(), n);
  image_move move = image_move_between(built.data(), moved.data());
  g_hash_string* m = s.rebuild((g_hash_string*)moved.data(), move.magnitude, move.direction);
  // Holds the records of both p and c, which is why neither is released and free_plmr ends them
  // together. m has its own memory and needs a release with its owner key, -1.
  plmr* region = new_plmr(256);
  g_hash_string* p = offset_pointers_g_hash_string_with_plmr((g_hash_string*)moved.data(), move.magnitude,
                                                              move.direction, region);
  image_range range = {moved.data(), (uint8_t*)moved.data() + n};
  g_hash_string* c = offset_pointers_in_range_g_hash_string((g_hash_string*)moved.data(), move, region, range);
  memset(built.data(), 0, n);
  for (g_hash_string* copy : {m, p, c}) {
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->owner, -1);
    for (const char* k : {"one", "two", "three", "four"}) EXPECT_EQ(s.find(k, copy), s.find(k, h)) << k;
  }
  s.release(m, 0);  // another owner key: nothing
  EXPECT_EQ(s.find("one", m), 1u);
  s.release(m, -1);
  free_plmr(region);
  s.release(r, 0);
  s.release(h, 0);
}

TEST(GHashString, ReadRefusesOtherStreams) {
  struct bad {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* message;
  };
  // The wrong tags differ from the right ones by 1, and the empty stream fails on the very first
  // word. The last case gets past both markers, so its message comes from the table's reader.
  const bad cases[] = {
      {"wrong first word", le_words({823432140, ABSENT, ABSENT}), "it is not the generic hash string"},
      {"empty", {}, "it is not the generic hash string"},
      {"bad first marker", le_words({823432141, 7}), "Unknown file type."},
      {"bad second marker", le_words({823432141, ABSENT, 2987833}), "Unknown file type."},
      {"frozen table of another version", le_words({823432141, ABSENT, 2987832, 2987832, 9}), "Unknown version."},
  };
  for (const bad& c : cases) {
    capture_errors errors;
    FILE* f = stream_with(c.bytes);
    EXPECT_EQ(read_g_hash_string(f), nullptr) << c.name;
    fclose(f);
    ASSERT_EQ(errors.size(), 1u) << c.name;
    EXPECT_EQ(errors[0], std::make_pair(0u, std::string(c.message))) << c.name;
  }
  // Two ABSENT markers are a valid stream: the result is a handle without a table, not a failure.
  FILE* f = stream_with(le_words({823432141, ABSENT, ABSENT}));
  g_hash_string* h = read_g_hash_string(f);
  fclose(f);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(find_g_hash_string("x", h), ABSENT);
  release_g_hash_string(h, 0);
}

TEST(GHashString, MergeDependsOnBothStates) {
  g_string_slots s;
  g_hash_string* a = s.make(10, 0);
  g_hash_string* b = s.make(10, 0);
  s.set(a, "x", 0);
  s.set(a, "y", 1);
  s.set(b, "z", 0);
  s.set(b, "y", 1);

  g_hash_string* grown = s.merge(a, b);  // union: b's values shifted by a's count
  ASSERT_NE(grown->growable, nullptr);
  EXPECT_EQ(s.find("z", grown), 2u);
  EXPECT_EQ(s.find("x", grown), 0u);

  // Freezing only one of the two sets up the mixed case, where merge takes neither branch.
  s.freeze(b);
  g_hash_string* mixed = s.merge(a, b);
  EXPECT_EQ(mixed->growable, nullptr);
  EXPECT_EQ(mixed->frozen, nullptr);
  for (const char* k : {"x", "y", "z"}) EXPECT_EQ(s.find(k, mixed), ABSENT) << k;
  {
    capture_errors errors;
    EXPECT_EQ(s.set(mixed, "x", 1), ABSENT);
    // The set is refused without a report, since this handle holds no table at all and so does not
    // count as frozen.
    EXPECT_TRUE(errors.empty());
  }
  EXPECT_EQ(size_serialized_g_hash_string(mixed), 24u);

  s.freeze(a);
  g_hash_string* both = s.merge(a, b);  // frozen pair: values unchanged, b's win
  ASSERT_NE(both->growable, nullptr);
  EXPECT_EQ(s.find("z", both), 0u);
  EXPECT_EQ(s.find("y", both), 1u);
  // The merged table holds x, y and z, with the shared y counted once, so w becomes the fourth
  // entry. That the set works at all shows the result of merging two frozen handles is growable.
  EXPECT_EQ(s.set(both, "w", 9), 4u);

  // Merging leaves its inputs alone, so all five handles are released separately, including the
  // one without a table.
  for (g_hash_string* h : {a, b, grown, mixed, both}) s.release(h, 0);
}

}  // namespace
