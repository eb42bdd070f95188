#include "base/stream/stream.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "counting_hooks.h"
#include "entry_fixture.h"
#include "memory/mem/mem.h"
#include "stream_bytes.h"
#include "scratch_dir.h"
#include "scoped_env.h"
#include "base/runtime/wrappers.h"
#include "platform/stream_opened.h"
#include <pthread.h>
#include <sys/wait.h>
#include "test_support.h"

namespace {

TEST(Stream, IntegersAreLittleEndianThroughTheEntryTable) {
  auto w32 = slot_fn<int32_t (*)(FILE*, uint32_t)>(1140);
  auto r32 = slot_fn<uint32_t (*)(FILE*)>(1135);
  auto w64 = slot_fn<int32_t (*)(FILE*, uint64_t)>(1138);
  auto r64 = slot_fn<uint64_t (*)(FILE*)>(1143);
  auto w16 = slot_fn<int32_t (*)(FILE*, uint32_t)>(1139);
  auto r16 = slot_fn<uint32_t (*)(FILE*)>(1134);
  auto w8 = slot_fn<int32_t (*)(FILE*, uint32_t)>(1142);
  auto ri64 = slot_fn<int64_t (*)(FILE*)>(1137);
  FILE* f = tmpfile();
  w32(f, 16909060);
  w16(f, 0x10203);
  w8(f, 0x1FF);
  w64(f, 0x0102030405060708ull);
  w64(f, (uint64_t)-5);
  EXPECT_EQ(stream_contents(f), (std::vector<uint8_t>{4, 3, 2, 1, 3, 2, 0xFF, 8, 7, 6, 5, 4, 3, 2, 1, 0xFB, 0xFF, 0xFF,
                                                0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
  rewind(f);
  EXPECT_EQ(r32(f), 16909060u);
  EXPECT_EQ(r16(f), 0x203u);
  EXPECT_EQ(getc(f), 0xFF);
  EXPECT_EQ(r64(f), 0x0102030405060708ull);
  EXPECT_EQ(ri64(f), -5);
  fclose(f);
}

TEST(Stream, ReadersGiveZeroWhenTheStreamEndsInsideAValue) {
  FILE* f = stream_with({1, 2, 3});
  EXPECT_EQ(read_uint32_stream(f), 0u);
  EXPECT_EQ(getc(f), EOF);  // the three bytes are consumed
  fclose(f);
  f = stream_with({1, 2, 3, 4, 5, 6, 7});
  EXPECT_EQ(read_double_stream(f), 0.0);
  fclose(f);
  f = stream_with({1, 2, 3});
  EXPECT_EQ(read_float_stream(f), 0.0f);
  fclose(f);
  f = stream_with({});
  uint32_t tag = 7;
  EXPECT_EQ(read_header_stream(f, &tag), 0u);
  EXPECT_EQ(tag, 0u);
  rewind(f);
  EXPECT_EQ(check_version_stream(f, 0, 0), 1);
  fclose(f);
}

TEST(Stream, SkipToWordStopsAfterTheWordOrAtTheLimit) {
  struct row {
    const char* what;
    std::vector<uint8_t> bytes;
    uint64_t max;
    bool whole;
    uint64_t skipped;
    bool found;
    int next;  // the byte read after the call (EOF when none)
  };
  std::vector<uint8_t> cut = le_words({5, 6});
  cut.insert(cut.end(), {9, 0});
  const row rows[] = {
      {"found after two", le_words({5, 6, 9, 7}), 10, true, 2, true, 7},
      {"found first", le_words({9, 7}), 10, true, 0, true, 7},
      {"other tag words go by", le_words({QB_ABSENT, 8, 9}), 10, true, 2, true, EOF},
      {"limit before the word", le_words({5, 6, 9}), 2, true, 2, false, 9},
      {"no limit", le_words({9}), 0, true, 0, false, 9},
      {"ends between words", le_words({5, 6}), 10, false, 2, false, EOF},
      {"ends inside a word", cut, 10, false, 2, false, EOF},
      {"empty", {}, 1, false, 0, false, EOF},
  };
  for (const row& r : rows) {
    FILE* f = stream_with(r.bytes);
    uint64_t skipped = 99;
    bool found = true;
    EXPECT_EQ(skip_to_word_stream(f, 9, r.max, &skipped, &found), r.whole) << r.what;
    EXPECT_EQ(skipped, r.skipped) << r.what;
    EXPECT_EQ(found, r.found) << r.what;
    EXPECT_EQ(getc(f), r.next) << r.what;
    fclose(f);
  }
}

// Runs longer than the stream's buffer, starting at each offset from a word
// boundary of the file: words cut by the buffer's end, a word found in a
// later buffer, a limit inside one, a word that differs only in its high byte.
TEST(Stream, SkipToWordAcrossBufferRefills) {
  for (int lead = 0; lead < 4; lead++) {
    std::vector<uint32_t> words(3000, 9u | 1u << 24);
    words.push_back(9);
    words.push_back(7);
    std::vector<uint8_t> bytes(lead, 0xEE);
    std::vector<uint8_t> body = le_words(words);
    bytes.insert(bytes.end(), body.begin(), body.end());
    struct row {
      uint64_t max;
      uint64_t skipped;
      bool found;
      int next;
    };
    for (const row& r : {row{10000, 3000, true, 7}, row{2500, 2500, false, 9}, row{3000, 3000, false, 9}}) {
      FILE* f = stream_with(bytes);
      for (int i = 0; i < lead; i++) getc(f);
      uint64_t skipped = 0;
      bool found = !r.found;
      EXPECT_TRUE(skip_to_word_stream(f, 9, r.max, &skipped, &found)) << lead << " " << r.max;
      EXPECT_EQ(skipped, r.skipped) << lead << " " << r.max;
      EXPECT_EQ(found, r.found) << lead << " " << r.max;
      EXPECT_EQ(getc(f), r.next) << lead << " " << r.max;
      fclose(f);
    }
  }
}

// Blocks handed out by the memory layer arrive full of a pattern, so that a
// byte nobody wrote shows.
void* patterned_alloc(uint64_t n) {
  void* p = malloc(n);
  if (p) memset(p, 0xA5, n);
  return p;
}

TEST(Stream, ReadAllocFillsTheReadBytesAndZeroesTheRest) {
  set_hooks_mem(patterned_alloc, realloc, free);
  FILE* f = stream_with({1, 2, 3, 4, 5});
  uint8_t* a = (uint8_t*)read_alloc_stream(f, 3, 8);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(std::vector<uint8_t>(a, a + 8), (std::vector<uint8_t>{1, 2, 3, 0, 0, 0, 0, 0}));
  free_mem(a);
  uint8_t* none = (uint8_t*)read_alloc_stream(f, 0, 0);  // still a block, of one zero byte
  ASSERT_NE(none, nullptr);
  EXPECT_EQ(none[0], 0);
  free_mem(none);
  EXPECT_EQ(read_alloc_stream(f, 3, 3), nullptr);  // two bytes left
  fclose(f);
  reset_hooks_mem();
}

// Large block reads ask the kernel to map their destination's pages first:
// only the pages wholly inside the buffer, so bytes around it stay as they
// were, whatever the buffer's alignment, and the bytes read are the stream's.
TEST(Stream, LargeBlockReadsLeaveTheBytesAroundTheBufferAlone) {
  std::vector<uint8_t> data(300 * 1024 + 13);
  for (size_t i = 0; i < data.size(); i++) data[i] = (uint8_t)(i * 131 + 7);
  for (size_t offset : {(size_t)0, (size_t)1, (size_t)4095, (size_t)4096 + 3}) {
    std::vector<uint8_t> memory(data.size() + 4 * 4096 + 8192, 0x5A);
    uint8_t* page = (uint8_t*)(((uintptr_t)memory.data() + 4096 + 4095) & ~(uintptr_t)4095);
    uint8_t* buffer = page + offset;
    FILE* f = stream_with(data);
    EXPECT_EQ(read_block_stream(buffer, 1, data.size(), f), data.size()) << offset;
    fclose(f);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), buffer)) << offset;
    for (uint8_t* p = memory.data(); p < buffer; p++) ASSERT_EQ(*p, 0x5A) << offset;
    for (uint8_t* p = buffer + data.size(); p < memory.data() + memory.size(); p++) ASSERT_EQ(*p, 0x5A) << offset;
  }
}

TEST(Stream, FloatsDoublesHeadersBlocksAndPadding) {
  FILE* f = tmpfile();
  write_float_stream(f, 1.5f);
  write_double_stream(f, -2.25);
  write_header_stream(f, 8533, 3);
  uint32_t block[3] = {1, 100000001, 7};
  EXPECT_EQ(write_uint32_block_stream(f, block, 3), 3u);
  EXPECT_EQ(pad_align8_stream(f), 0);
  EXPECT_EQ(ftell(f) % 8, 0);
  rewind(f);
  EXPECT_EQ(read_float_stream(f), 1.5f);
  EXPECT_EQ(read_double_stream(f), -2.25);
  uint32_t tag;
  EXPECT_EQ(read_header_stream(f, &tag), 3u);
  EXPECT_EQ(tag, 8533u);
  uint32_t back[3];
  EXPECT_EQ(read_uint32_block_stream(f, back, 3), 3u);
  EXPECT_EQ(back[1], 100000001u);
  fseek(f, 12, SEEK_SET);
  EXPECT_EQ(check_version_stream(f, 99, 3), 1);  // the tag is skipped unchecked
  fseek(f, 12, SEEK_SET);
  EXPECT_EQ(check_version_stream(f, 8533, 2), 0);
  fclose(f);
}

// A stream that refuses bytes: padding reports and fails instead of claiming success.
TEST(Stream, PaddingIntoAFullStreamFails) {
  char room[4];
  FILE* f = fmemopen(room, sizeof room, "w");
  ASSERT_NE(f, nullptr);
  setvbuf(f, nullptr, _IONBF, 0);  // every byte goes (or fails) at once
  ASSERT_EQ(putc('x', f), 'x');
  capture_errors errors;
  EXPECT_EQ(pad_align8_stream(f), -1);  // 7 bytes needed, 3 fit
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], std::make_pair(0u, std::string("Unable to write to the stream.")));
  fclose(f);
}

// A stream whose buffered bytes cannot reach the file is not mapped: the view would
// miss them.
TEST(Stream, StreamThatCannotBeFlushedIsNotMapped) {
  FILE* f = tmpfile();
  ASSERT_NE(f, nullptr);
  rlimit saved;
  getrlimit(RLIMIT_FSIZE, &saved);
  void (*old)(int) = signal(SIGXFSZ, SIG_IGN);
  rlimit small = {8192, saved.rlim_max};
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  fseek(f, 10000, SEEK_SET);
  fputs("beyond the limit", f);  // held in the stream's buffer
  void* base = nullptr;
  uint64_t mapped = 0;
  void* view = mmap_stream_segment(f, 0, 4096, &base, &mapped);
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, old);
  EXPECT_EQ(view, nullptr);
  if (view) munmap_mem(base, mapped);
  clearerr(f);
  fclose(f);
}

// A stand-in for the runtime transfer that records each call.
std::vector<uint64_t> calls;
uint64_t short_at = UINT64_MAX;  // the call index that returns 100 items
uint64_t counting_io(void*, uint64_t, uint64_t n, FILE*) {
  calls.push_back(n);
  return calls.size() - 1 == short_at ? 100 : n;
}

TEST(Stream, BlockTransfersMoveAtMost32MiBPerCall) {
  struct row {
    uint64_t size, count, short_call;
    uint64_t result;
    std::vector<uint64_t> calls;
  } rows[] = {
      {4, 10, UINT64_MAX, 10, {10}},
      {4, 20000000, UINT64_MAX, 20000000, {8388608, 8388608, 3222784}},
      {4, 20000000, 1, 8388708, {8388608, 8388608}},
      {1, 33554432, UINT64_MAX, 33554432, {33554432}},
      {1, 33554433, UINT64_MAX, 33554433, {33554432, 1}},
      {40000000, 3, UINT64_MAX, 3, {1, 1, 1}},  // items above 32 MiB: one per call
      {40000000, 1, UINT64_MAX, 1, {1}},
  };
  for (const row& r : rows) {
    calls.clear();
    short_at = r.short_call;
    static char dummy[8];
    EXPECT_EQ(transfer_block_stream(r.size > 8 ? nullptr : dummy, r.size, r.count, nullptr, counting_io), r.result)
        << r.size << " x " << r.count;
    EXPECT_EQ(calls, r.calls) << r.size << " x " << r.count;
  }
  short_at = UINT64_MAX;
}

TEST(Stream, CursorsAndPackedWords) {
  uint8_t buf[24];
  uint8_t* c = buf;
  slot_fn<void (*)(uint8_t**, uint32_t)>(1182)(&c, 16909060);
  slot_fn<void (*)(uint8_t**, uint64_t)>(1181)(&c, 0x1122334455667788ull);
  EXPECT_EQ(c, buf + 12);
  EXPECT_EQ(buf[0], 4);
  EXPECT_EQ(buf[4], 0x88);
  c = buf;
  EXPECT_EQ(slot_fn<uint32_t (*)(uint8_t**)>(1184)(&c), 16909060u);
  EXPECT_EQ(slot_fn<uint64_t (*)(uint8_t**)>(1185)(&c), 0x1122334455667788ull);
  uint32_t w = 0xAB000001;
  EXPECT_EQ(get_tag_byte_uint32(w), 0xABu);
  EXPECT_EQ(get_value24_uint32(w), 1u);
  set_value24_uint32(&w, 0x1234567);
  EXPECT_EQ(w, 0xAB234567u);
}

TEST(Stream, AlignmentAndPointerOffsets) {
  EXPECT_EQ(align8_size(0), 0u);
  EXPECT_EQ(align8_size(1), 8u);
  EXPECT_EQ(align8_size(16), 16u);
  uint64_t off = 5;
  advance_align8_offset(&off, 12);
  EXPECT_EQ(off, 24u);
  char arr[64];
  char* p = arr + 32;
  EXPECT_EQ(offset_pointer(p, 16, -1), p - 16);
  EXPECT_EQ(offset_pointer(p, 16, 0), p - 16);
  EXPECT_EQ(offset_pointer(p, 16, 1), p + 16);
}

TEST(Stream, CompatibilityDateSelectsTheOlderLayout) {
  slot_fn<void (*)(int32_t)>(1192)(20120206);
  EXPECT_TRUE(wants_layout_before(20120207));
  set_compatibility_date(20120207);
  EXPECT_FALSE(wants_layout_before(20120207));
  set_compatibility_date(0);
  EXPECT_FALSE(wants_layout_before(20120207));
  EXPECT_EQ(get_compatibility_date(), 0);
}

int arr_marker_for_growth[25];

TEST(Cookies, SharedObjectIsWrittenOncePerStream) {
  int object;
  FILE* a = tmpfile();
  FILE* b = tmpfile();
  uint32_t cookie = 99;
  EXPECT_EQ(find_cookie_file_cookies(a, &object, &cookie), 0);
  EXPECT_EQ(add_object_file_cookies(a, &object), 0u);
  int other;
  EXPECT_EQ(add_object_file_cookies(a, &other), 1u);
  EXPECT_EQ(add_object_file_cookies(a, &object), 0u);
  EXPECT_EQ(find_cookie_file_cookies(a, &other, &cookie), 1);
  EXPECT_EQ(cookie, 1u);
  EXPECT_EQ(add_object_file_cookies(b, &other), 0u);  // a second stream numbers from 0
  for (int i = 0; i < 25; i++) add_object_file_cookies(b, &arr_marker_for_growth[i]);
  slot_fn<void (*)(FILE*)>(1133)(b);
  fclose(b);
  slot_fn<int32_t (*)(FILE*)>(1201)(a);
  // With every stream closed the registry is gone: numbering restarts.
  FILE* c = tmpfile();
  EXPECT_EQ(add_object_file_cookies(c, &other), 0u);
  close_file_cookies(c);
}

}  // namespace

namespace {

TEST(Cookies, ReaderSideAcceptsAnyOrderAndManyStreams) {
  std::vector<uint8_t> body(64, 0);
  FILE* f = stream_with(body);  // 64 bytes: cookies up to 8 can be genuine
  int a, b;
  EXPECT_EQ(set_object_file_cookies(3, &a, f), 1);
  EXPECT_EQ(set_object_file_cookies(0, &b, f), 1);
  EXPECT_EQ(set_object_file_cookies(9, &b, f), 0);
  EXPECT_EQ(get_object_from_file_cookies(3, f), &a);
  EXPECT_EQ(get_object_from_file_cookies(0, f), &b);
  {
    capture_errors errors;
    EXPECT_EQ(get_object_from_file_cookies(1, f), nullptr);  // a gap
    EXPECT_EQ(get_object_from_file_cookies(40, f), nullptr);  // beyond the recorded list
    EXPECT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[1], (std::pair<uint32_t, std::string>{0, "Object not recovered from cookie."}));
  }
  // More streams than the registry's first ten entries, each numbering its own objects.
  std::vector<FILE*> many;
  for (int i = 0; i < 12; i++) {
    many.push_back(tmpfile());
    for (int k = 0; k < 11; k++) EXPECT_EQ(add_object_file_cookies(many.back(), &arr_marker_for_growth[k]), (uint32_t)k);
  }
  uint32_t cookie = 0;
  EXPECT_EQ(find_cookie_file_cookies(many[11], &arr_marker_for_growth[10], &cookie), 1);
  EXPECT_EQ(cookie, 10u);
  for (FILE* m : many) close_file_cookies(m);
  EXPECT_EQ(get_object_from_file_cookies(3, f), &a);  // f's entry is still open
  close_file_cookies(f);
}

// A stream left open (a writer closed with plain fclose, say) must not keep
// the lists of every stream closed after it.
TEST(Cookies, AClosedStreamsListsGoWhileAnotherStaysOpen) {
  FILE* held = tmpfile();
  EXPECT_EQ(add_object_file_cookies(held, &arr_marker_for_growth[0]), 0u);
  {
    counting_hooks_scope hooks;
    FILE* g = tmpfile();
    for (int k = 0; k < 11; k++) EXPECT_EQ(add_object_file_cookies(g, &arr_marker_for_growth[k]), (uint32_t)k);
    close_file_cookies(g);
    EXPECT_EQ(counting_hooks::live, 0);
  }
  uint32_t cookie = 9;
  EXPECT_EQ(find_cookie_file_cookies(held, &arr_marker_for_growth[0], &cookie), 1);
  EXPECT_EQ(cookie, 0u);
  close_file_cookies(held);
}

// While one stream stays open the registry lives on; streams opened and
// closed after it take the places of the closed ones, so it does not grow
// with every stream a long-lived process reads.
TEST(Cookies, ClosedPlacesAreTakenAgainWhileAnotherStreamStaysOpen) {
  FILE* held = tmpfile();
  EXPECT_EQ(add_object_file_cookies(held, &arr_marker_for_growth[0]), 0u);
  {
    counting_hooks_scope hooks;
    for (int k = 0; k < 300; k++) {
      FILE* g = tmpfile();
      ASSERT_NE(g, nullptr);
      EXPECT_EQ(add_object_file_cookies(g, &arr_marker_for_growth[1]), 0u);
      close_file_cookies(g);
    }
    EXPECT_EQ(counting_hooks::live, 0);
    EXPECT_LT(counting_hooks::largest, 1024u);  // 300 places would take kilobytes a list
  }
  uint32_t cookie = 9;
  EXPECT_EQ(find_cookie_file_cookies(held, &arr_marker_for_growth[0], &cookie), 1);
  EXPECT_EQ(cookie, 0u);
  close_file_cookies(held);
}

// A stream closed without the registry (plain fclose) leaves its entry, and
// the runtime may give its address to the next stream; freopen gives the same
// address to another file at once. That stream's references find nothing of
// the earlier one's objects (refused with a report), and an object freed by
// its last holder leaves every entry.
TEST(Cookies, AReusedStreamAddressOrAFreedObjectGivesNothing) {
  scratch_dir dir;
  const std::string one = dir.file("one"), two = dir.file("two");
  ASSERT_TRUE(write_file_text(one, std::string(64, '\0')));
  ASSERT_TRUE(write_file_text(two, std::string(64, '\0')));
  int early, late;
  FILE* f = fopen(one.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(set_object_file_cookies(0, &early, f), 1);
  FILE* second = freopen(two.c_str(), "rb", f);
  ASSERT_EQ(second, f);
  {
    capture_errors errors;
    EXPECT_EQ(get_object_from_file_cookies(0, second), nullptr);
    uint32_t cookie = 7;
    EXPECT_EQ(find_cookie_file_cookies(second, &early, &cookie), 0);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], (std::pair<uint32_t, std::string>{0, "Object not recovered from cookie."}));
  }
  EXPECT_EQ(set_object_file_cookies(0, &late, second), 1);
  EXPECT_EQ(set_object_file_cookies(1, &early, second), 1);
  EXPECT_EQ(get_object_from_file_cookies(0, second), &late);
  forget_object_file_cookies(&early);
  {
    capture_errors errors;
    EXPECT_EQ(get_object_from_file_cookies(1, second), nullptr);
    EXPECT_EQ(errors.size(), 1u);
  }
  EXPECT_EQ(get_object_from_file_cookies(0, second), &late);
  close_file_cookies(second);
}

// A stream closed by a plain fclose leaves its entry; when the C library
// gives its address to the next stream the engine opens over the same file
// (same descriptor, same file: nothing tells them apart), that stream must
// not find the earlier stream's objects. The address comes back at once only
// without the sanitizer's quarantine, so this runs in a fresh process without
// it; each round the earlier object is freed, as a reader's would be.
TEST(CookiesFreshProcess, DISABLED_AStreamTheEngineOpensSeesNoEarlierStreamsObjects) {
  scratch_dir dir;
  const std::string path = dir.write("model", std::string(64, '\0'));
  uint32_t reused = 0;
  for (int round = 0; round < 200; round++) {
    FILE* earlier = fopen(path.c_str(), "rb");
    ASSERT_NE(earlier, nullptr);
    int* object = (int*)alloc_mem(sizeof(int));
    ASSERT_EQ(set_object_file_cookies(0, object, earlier), 1);
    fclose(earlier);  // not through the registry: a host's close
    free_mem(object);
    for (FILE* later : {open_stream(path.c_str(), "rb"), fmemopen_native((void*)path.data(), 4, "rb"),
                        tmpfile_native()}) {
      ASSERT_NE(later, nullptr);
      if (later == earlier) {
        reused++;
        capture_errors errors;
        EXPECT_EQ(get_object_from_file_cookies(0, later), nullptr);
        uint32_t cookie = 9;
        EXPECT_EQ(find_cookie_file_cookies(later, object, &cookie), 0);
        EXPECT_EQ(errors.size(), 1u);
      }
      close_file_cookies(later);
    }
  }
  EXPECT_GT(reused, 0u);
}

TEST(Cookies, AStreamTheEngineOpensSeesNoEarlierStreamsObjects) {
  const char* was = getenv("ASAN_OPTIONS");
  std::string options = std::string(was ? was : "") + ":quarantine_size_mb=0:thread_local_quarantine_size_kb=0";
  scoped_env env("ASAN_OPTIONS", options.c_str());
  EXPECT_EQ(run_in_fresh_process("CookiesFreshProcess.*"), 0);
}

// Threads that read their own streams at once share the one registry; and a
// process forked while another thread holds it starts with the registry
// usable (it does not inherit a lock no thread of its own will release).
TEST(Cookies, ThreadsShareTheRegistryAndAForkedChildCanUseIt) {
  struct work {
    static void* run(void* arg) {
      int* marks = (int*)arg;
      for (int round = 0; round < 300; round++) {
        FILE* f = tmpfile_native();
        if (!f) return (void*)1;
        fputs("0123456789abcdef0123456789abcdef", f);
        fflush(f);  // the registry bounds cookies by the file's size
        for (uint32_t c = 0; c < 4; c++)
          if (set_object_file_cookies(c, &marks[c], f) != 1) return (void*)1;
        for (uint32_t c = 0; c < 4; c++)
          if (get_object_from_file_cookies(c, f) != &marks[c]) return (void*)1;
        close_file_cookies(f);
      }
      return nullptr;
    }
  };
  capture_errors errors;
  int marks[4][4];
  pthread_t threads[4];
  for (int i = 0; i < 4; i++) ASSERT_EQ(pthread_create(&threads[i], nullptr, work::run, marks[i]), 0);
  // Forks while the threads take and release the registry's lock.
  for (int i = 0; i < 20; i++) {
    fflush(nullptr);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      alarm(20);  // a child stuck on an inherited lock ends by itself
      int mark = 0;
      FILE* f = tmpfile();
      fputs("0123456789abcdef", f);
      fflush(f);
      const bool ok = set_object_file_cookies(0, &mark, f) == 1 && get_object_from_file_cookies(0, f) == &mark;
      close_file_cookies(f);
      _exit(ok ? 0 : 3);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child " << i << " status " << status;
  }
  for (int i = 0; i < 4; i++) {
    void* result = (void*)1;
    pthread_join(threads[i], &result);
    EXPECT_EQ(result, nullptr) << i;
  }
  EXPECT_TRUE(errors.empty());
}

// A reference names a cookie; a corrupt stream may name one under which an object
// of another kind was read. Readers ask for their kind and get nothing else.
TEST(Cookies, ReferencesGetOnlyTheKindAskedFor) {
  std::vector<uint8_t> body(64, 0);
  FILE* f = stream_with(body);
  int alphabet, lexer, plain;
  EXPECT_EQ(set_kind_object_file_cookies(0, &alphabet, 8533, f), 1);
  EXPECT_EQ(set_kind_object_file_cookies(1, &lexer, 23897438, f), 1);
  EXPECT_EQ(set_object_file_cookies(2, &plain, f), 1);
  EXPECT_EQ(set_kind_object_file_cookies(20, &lexer, 23897438, f), 0);  // beyond what 64 bytes can hold
  const char* other_kind = "Object not recovered from cookie: it names another kind of object.";
  struct {
    uint32_t cookie, kind;
    void* object;
    const char* report;
  } rows[] = {
      {0, 8533, &alphabet, nullptr},
      {1, 23897438, &lexer, nullptr},
      {1, 8533, nullptr, other_kind},
      {0, 23897438, nullptr, other_kind},
      {2, 8533, nullptr, other_kind},  // recorded without a kind: no kind matches it
      {3, 8533, nullptr, "Object not recovered from cookie."},
  };
  for (const auto& row : rows) {
    capture_errors errors;
    EXPECT_EQ(get_kind_object_from_file_cookies(row.cookie, row.kind, f), row.object) << row.cookie << " " << row.kind;
    if (row.report) {
      ASSERT_EQ(errors.size(), 1u);
      EXPECT_EQ(errors[0], (std::pair<uint32_t, std::string>{0, row.report}));
    } else {
      EXPECT_TRUE(errors.empty());
    }
  }
  // The kind-blind reader still gets whatever was recorded.
  EXPECT_EQ(get_object_from_file_cookies(1, f), &lexer);
  close_file_cookies(f);
}

}  // namespace
