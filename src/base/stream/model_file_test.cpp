// Model-like files and images: the binary forms of strings, arrays and string
// lists together, with shared objects, the checksum wrapper, mapped images,
// and what every reader does with malformed input.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "entry_fixture.h"
#include "memory/mem/mem.h"
#include "base/array/array_2d.h"
#include "base/array/float_array.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/dstring/d_string_io.h"
#include "base/dstrings/d_strings.h"
#include "base/dstrings/d_ustring.h"
#include "base/stream/stream.h"
#include "stream_bytes.h"
#include "test_support.h"

namespace {

// mkstemp creates the file as well as choosing the name, so an empty file already exists when this
// returns, and the caller must unlink it. The descriptor is closed at once because the tests
// reopen the file by name in several modes.
std::string temp_path() {
  char name[] = "/tmp/rvqb_model_XXXXXX";
  int fd = mkstemp(name);
  close(fd);
  return name;
}

// The body of a shared object of this test: a tag, then one u32.
struct shared_thing {
  uint32_t value;
};

// The tag header goes out in both forms, so a reader can check it before it knows which form
// follows. The registry decides the form: the first call for t on f writes a definition and the
// value, a later one a bare reference.
void write_shared(FILE* f, shared_thing* t) {
  write_header_stream(f, 4242, 1);
  uint32_t cookie;
  if (find_cookie_file_cookies(f, t, &cookie)) {
    write_reference_file_cookies(f, cookie);
    return;
  }
  // The cookie is the number of objects f's entry held before this one, so the first shared object
  // of a stream gets 0.
  write_definition_file_cookies(f, add_object_file_cookies(f, t));
  write_uint32_stream(f, t->value);
}

// Mirrors write_shared field by field. A reference returns the very pointer recorded earlier, so
// two reads can yield one object and the caller must free it only once. A wrong version or tag
// gives null with nothing read past the header.
shared_thing* read_shared(FILE* f) {
  uint32_t tag;
  if (read_header_stream(f, &tag) != 1 || tag != 4242) return nullptr;
  int32_t flag;
  uint32_t cookie = read_cookie_file_cookies(f, &flag);
  // Flag 0 is a reference: no value follows it in the stream, so reading one here would eat the
  // next object's bytes.
  if (!flag) return (shared_thing*)get_object_from_file_cookies(cookie, f);
  shared_thing* t = (shared_thing*)alloc_mem(sizeof(shared_thing));
  t->value = read_uint32_stream(f);
  // Recorded under the cookie the stream names, not the next free number; the registry fills
  // skipped numbers with null objects.
  set_object_file_cookies(cookie, t, f);
  return t;
}

TEST(ModelFile, WrittenReadBackAndChecksummedThroughTheEntryTable) {
  std::string path = temp_path();
  int_array* ints = new_int_array(3);
  set_int_array(ints, 0, 7);
  set_int_array(ints, 2, -9);
  d_strings* list = new_d_strings(4);
  append_d_strings(list, "alpha");
  append_d_strings(list, "");
  append_d_strings(list, "gamma");
  d_string* text = new_d_string(20);
  set_d_string(text, "model text");
  shared_thing thing{31337};

  FILE* f = fopen(path.c_str(), "w+b");
  write_uint32_stream(f, CHECKSUM_FILE_MAGIC);
  write_uint32_stream(f, 0);  // patched below
  write_header_stream(f, 777, 2);
  slot_fn<uint32_t (*)(FILE*, const int_array*)>(337)(f, ints);
  slot_fn<void (*)(FILE*, const d_strings*)>(1178)(f, list);
  slot_fn<uint64_t (*)(FILE*, const d_string*)>(267)(f, text);
  // Marks where the shared objects start, so that their bytes can be compared without counting the
  // length of the three forms before them.
  long at_shared = ftell(f);
  write_shared(f, &thing);
  write_shared(f, &thing);
  std::vector<uint8_t> all = stream_contents(f);
  // (1, 0) and the body the first time, (0, 0) alone the second.
  std::vector<uint8_t> shared(all.begin() + at_shared, all.end());
  // Low byte first: 0x1092 is the tag 4242 and 0x7A69 the value 31337. The definition takes 20
  // bytes (tag, version, flag 1, cookie 0, value), the reference 16, with flag 0 and no value.
  EXPECT_EQ(shared, (std::vector<uint8_t>{0x92, 0x10, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0x69, 0x7A, 0, 0,
                                          0x92, 0x10, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  // The sum starts at byte 8, past the magic and the sum's own field, since a sum cannot cover the
  // place it is stored in.
  uint32_t sum = checksum_bytes(all.data() + 8, all.size() - 8, 0);
  // Byte 4 is the placeholder written after the magic. The C library also requires a reposition
  // here, between reading an update stream and writing to it.
  fseek(f, 4, SEEK_SET);
  write_uint32_stream(f, sum);
  EXPECT_EQ(slot_fn<int32_t (*)(FILE*)>(1201)(f), 0);
  // Over this test the result is 2 for a matching sum, 0 for a sum that does not match, and 1 when
  // the file cannot be opened or does not start with the magic. The file is opened by name, so the
  // patched sum must have left the stdio buffer first.
  EXPECT_EQ(qb_checksum_filename(path.c_str()), 2);

  f = fopen(path.c_str(), "rb");
  // Skips the magic and the sum; the model's own header starts at byte 8.
  fseek(f, 8, SEEK_SET);
  uint32_t tag;
  EXPECT_EQ(read_header_stream(f, &tag), 2u);
  EXPECT_EQ(tag, 777u);
  int_array* ints2 = slot_fn<int_array* (*)(FILE*)>(335)(f);
  d_strings* list2 = slot_fn<d_strings* (*)(d_strings*, FILE*)>(1108)(nullptr, f);
  d_string* text2 = slot_fn<d_string* (*)(FILE*)>(264)(f);
  shared_thing* t1 = read_shared(f);
  shared_thing* t2 = read_shared(f);
  ASSERT_TRUE(ints2 && list2 && text2 && t1);
  EXPECT_EQ(ints2->size, 3u);
  EXPECT_EQ(get_int_array(ints2, 0), 7);
  EXPECT_EQ(get_int_array(ints2, 2), -9);
  EXPECT_EQ(list2->count, 3u);
  EXPECT_EQ(list2->refcount, 0);
  EXPECT_STREQ(get_d_strings(nullptr, list2, 0), "alpha");
  EXPECT_STREQ(get_d_strings(nullptr, list2, 1), "");
  EXPECT_STREQ(get_d_strings(nullptr, list2, 2), "gamma");
  EXPECT_STREQ(text2->buf, "model text");
  EXPECT_EQ(text2->len, 10u);
  EXPECT_EQ(t1->value, 31337u);
  EXPECT_EQ(t2, t1);  // the second read is the object the first one recorded
  EXPECT_EQ(slot_fn<int32_t (*)(FILE*)>(1201)(f), 0);

  // One flipped payload byte.
  f = fopen(path.c_str(), "r+b");
  // The header fills bytes 8 to 15 and the array's size bytes 16 to 19, so byte 20 is the low byte
  // of item 0: 7 becomes 0x47. The lengths stay intact and only the sum can reveal the change.
  fseek(f, 20, SEEK_SET);
  int c = getc(f);
  // getc moved on to byte 21, so the position must go back; a switch from reading to writing needs
  // a seek in any case.
  fseek(f, 20, SEEK_SET);
  putc(c ^ 0x40, f);
  close_file_cookies(f);
  EXPECT_EQ(qb_checksum_filename(path.c_str()), 0);
  {
    capture_errors errors;
    EXPECT_EQ(qb_checksum_filename("/nonexistent/dir/model.bin"), 1);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].second, "Unable to open /nonexistent/dir/model.bin.");
  }
  // A file without the magic.
  f = fopen(path.c_str(), "wb");
  write_uint32_stream(f, 1);
  fclose(f);
  EXPECT_EQ(qb_checksum_filename(path.c_str()), 1);
  unlink(path.c_str());

  uint8_t zero = 0, one = 1;
  EXPECT_EQ(checksum_bytes(nullptr, 0, 0), 0u);
  // A zero byte still moves the sum, from 0 to 347, and a one byte gives twice that, so added
  // zeros do not pass unnoticed here.
  EXPECT_EQ(checksum_bytes(&zero, 1, 0), 347u);
  EXPECT_EQ(checksum_bytes(&one, 1, 0), 694u);

  // t2 is the same object as t1, so there is one free for both; thing lives on the stack and has
  // none.
  free_mem(t1);
  free_array(ints);
  free_array(ints2);
  free_d_strings(list, 0);
  free_d_strings(list2, 0);
  free_d_string(text);
  free_d_string(text2);
}

TEST(StringForms, BytesOfTheStreamForms) {
  capture_errors errors;  // an unexpected report fails this test, not the whole program
  d_string* s = new_d_string(100);  // capacity 101
  set_d_string(s, "hello");
  FILE* f = tmpfile();
  // The return value is the capacity, not the bytes written: two 4-byte fields come first, so 101
  // characters make 109 bytes in the file.
  EXPECT_EQ(write_d_string(f, s), 101u);
  std::vector<uint8_t> b = stream_contents(f);
  ASSERT_EQ(b.size(), 109u);
  EXPECT_EQ(std::vector<uint8_t>(b.begin(), b.begin() + 8), (std::vector<uint8_t>{0x65, 0, 0, 0, 5, 0, 0, 0}));
  EXPECT_EQ(b[8], 'h');
  EXPECT_EQ(b[108], 0);
  rewind(f);
  d_string* back = read_d_string(f);
  EXPECT_EQ(back->capacity, 101u);  // as stored: written again, the same bytes
  EXPECT_EQ(back->len, 5u);
  EXPECT_STREQ(back->buf, "hello");
  // One past the stored capacity: the reader keeps room for an extra NUL, so the text ends even if
  // the stored characters fill the whole capacity.
  EXPECT_EQ(back->buf[101], 0);
  fclose(f);
  free_d_string(back);

  f = tmpfile();
  // With a last argument of 0 the capacity is cut to the length plus its NUL, 5 + 1 = 6, and the
  // file holds 8 + 6 = 14 bytes.
  EXPECT_EQ(slot_fn<uint64_t (*)(FILE*, const d_string*, int32_t)>(268)(f, s, 0), 6u);
  b = stream_contents(f);
  EXPECT_EQ(b, (std::vector<uint8_t>{6, 0, 0, 0, 5, 0, 0, 0, 'h', 'e', 'l', 'l', 'o', 0}));
  rewind(f);
  back = read_d_string(f);
  EXPECT_EQ(back->capacity, 6u);
  EXPECT_STREQ(back->buf, "hello");
  free_d_string(back);
  fclose(f);
  f = tmpfile();
  // With 1 the full capacity is kept, as write_d_string does. The call after it adds the 5
  // characters alone, without sizes or NUL, hence 8 + 101 + 5.
  EXPECT_EQ(write_compact_d_string(f, s, 1), 101u);
  EXPECT_EQ(slot_fn<uint64_t (*)(FILE*, const d_string*)>(266)(f, s), 5u);
  EXPECT_EQ(stream_contents(f).size(), 8u + 101u + 5u);
  fclose(f);
  free_d_string(s);

  // 100000000 is also the marker that announces the wide form, so a capacity of that value cannot
  // be stored in the narrow one.
  s = new_d_string(99999999);  // capacity 100000000: the wide form
  set_d_string(s, "x");
  f = tmpfile();
  write_d_string(f, s);
  b = stream_contents(f);
  // The marker takes 4 bytes, then capacity and length take 8 each, then come all the characters
  // of the capacity.
  ASSERT_EQ(b.size(), 4u + 16u + 100000000u);
  EXPECT_EQ(std::vector<uint8_t>(b.begin(), b.begin() + 20),
            (std::vector<uint8_t>{0x00, 0xE1, 0xF5, 0x05, 0x00, 0xE1, 0xF5, 0x05, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0}));
  rewind(f);
  back = read_d_string(f);
  EXPECT_EQ(back->capacity, 100000000u);
  EXPECT_STREQ(back->buf, "x");
  free_d_string(back);
  fclose(f);
  free_d_string(s);
  // The message is evaluated only when the check fails, so errors[0] is not touched on an empty
  // list.
  EXPECT_TRUE(errors.empty()) << errors[0].second;
}

TEST(ArrayForms, RoundTrips) {
  capture_errors errors;  // an unexpected report fails this test, not the whole program
  // A stored size of 0 comes back as an array of one zero item. The two 9s are there to show where
  // the reader stopped.
  FILE* f = stream_with({0, 0, 0, 0, 9, 9});
  int_array* a = read_int_array(f);
  EXPECT_EQ(a->size, 1u);
  EXPECT_EQ(a->items[0], 0);
  EXPECT_EQ(getc(f), 9);  // nothing read after the size
  fclose(f);
  free_array(a);

  // Starts with no rows; setting row 2 makes the table reach it and leaves rows 0 and 1 missing,
  // which gives the stream both kinds of row.
  int_array_2d* t = new_array_2d(0);
  set_int_array_2d(t, 2, 3, 5);
  float_array_2d* g = new_array_2d(0);
  set_float_array_2d(g, 1, 2, 0.5f);
  float_array* fl = new_float_array(2);
  fl->items[1] = -3.5f;
  f = tmpfile();
  // Nothing in the stream separates the three arrays, so they must be read back in exactly this
  // order.
  write_int_array_2d(f, t);
  write_float_array_2d(f, g);
  write_float_array(f, fl);
  std::vector<uint8_t> b = stream_contents(f);
  // h = 2; rows 0 and 1 missing; row 2 present with 10 entries.
  EXPECT_EQ(std::vector<uint8_t>(b.begin(), b.begin() + 16),
            (std::vector<uint8_t>{2, 0, 0, 0, 0x00, 0xE1, 0xF5, 0x05, 0x00, 0xE1, 0xF5, 0x05, 1, 0, 0, 0}));
  rewind(f);
  int_array_2d* t2 = read_int_array_2d(f);
  float_array_2d* g2 = read_float_array_2d(f);
  float_array* fl2 = read_float_array(f);
  ASSERT_TRUE(t2 && g2 && fl2);
  EXPECT_EQ(t2->top, 2);
  EXPECT_EQ(get_int_array_2d(t2, 2, 3), 5);
  EXPECT_EQ(get_or_absent_int_array_2d(t2, 1, 0), (int32_t)QB_ABSENT);
  EXPECT_EQ(g2->top, 2);
  EXPECT_EQ(get_float_array_2d(g2, 1, 2), 0.5f);
  EXPECT_EQ(fl2->size, 2u);
  EXPECT_EQ(fl2->items[1], -3.5f);
  fclose(f);
  free_int_array_2d(t);
  free_int_array_2d(t2);
  free_float_array_2d(g);
  free_float_array_2d(g2);
  free_array(fl);
  free_array(fl2);
  EXPECT_TRUE(errors.empty()) << errors[0].second;
}

// Readers given malformed input: each fails the documented way, allocates nothing
// it keeps, and reads nothing out of bounds.
TEST(MalformedInput, EveryReaderRefusesIt) {
  // Low byte first, as the streams store their numbers.
  auto u32 = [](uint32_t v) { return std::vector<uint8_t>{(uint8_t)v, (uint8_t)(v >> 8), (uint8_t)(v >> 16), (uint8_t)(v >> 24)}; };
  auto cat = [](std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> out;
    for (auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
  };
  // The readers return different types, so each is wrapped in a lambda returning void*. The
  // lambdas capture nothing, which lets them convert to this plain function pointer.
  struct row {
    const char* what;
    std::vector<uint8_t> bytes;
    void* (*read)(FILE*);
  };
  auto rd_string = [](FILE* f) -> void* { return read_d_string(f); };
  auto rd_ints = [](FILE* f) -> void* { return read_int_array(f); };
  auto rd_floats = [](FILE* f) -> void* { return read_float_array(f); };
  auto rd_2d = [](FILE* f) -> void* { return read_int_array_2d(f); };
  auto rd_f2d = [](FILE* f) -> void* { return read_float_array_2d(f); };
  auto rd_list = [](FILE* f) -> void* { return read_into_d_strings(nullptr, f); };
  auto rd_le_list = [](FILE* f) -> void* { return read_le_d_strings(f); };
  auto rd_ustring = [](FILE* f) -> void* { return read_bin_d_ustring(f); };
  std::vector<uint8_t> abc = {'a', 'b', 'c', 0};
  // Each input breaks one rule or runs out early. In the first, capacity 4 is below length 5. The
  // wide string claims 4294967296 bytes and has none. In the cut-off 2-D row, h is 1, row 0 is
  // missing and row 1 announces 5 items that never come. The first list uses 4 bytes, so offsets
  // may be 0 to 3, and it has 4.
  row rows[] = {
      {"d_string L > N", cat({u32(4), u32(5), abc}), rd_string},
      {"d_string N beyond the file", cat({u32(100), u32(1), abc}), rd_string},
      {"d_string wide N beyond the file", cat({u32(QB_ABSENT), {0, 0, 0, 0, 1, 0, 0, 0}, {1, 0, 0, 0, 0, 0, 0, 0}}),
       rd_string},
      {"d_string empty", {}, rd_string},
      {"int_array size beyond the file", cat({u32(10), u32(1)}), rd_ints},
      {"int_array huge size", u32(0xFFFFFFFF), rd_ints},
      {"int_array empty", {}, rd_ints},
      {"float_array size beyond the file", cat({u32(3), u32(1)}), rd_floats},
      {"2-D row cut off", cat({u32(1), u32(QB_ABSENT), u32(1), u32(5)}), rd_2d},
      {"2-D unknown marker", cat({u32(0), u32(7)}), rd_2d},
      {"2-D huge row count", cat({u32(2000000000), u32(QB_ABSENT)}), rd_2d},
      {"float 2-D unknown marker", cat({u32(1), u32(5)}), rd_f2d},
      {"float 2-D missing rows", u32(3), rd_f2d},
      {"list offset equal to bytes used", cat({u32(1), u32(0), u32(4), u32(4), u32(0), abc}), rd_list},
      {"list byte 0 not NUL", cat({u32(1), u32(0), u32(4), u32(1), u32(0), {'x', 'b', 'c', 0}}), rd_list},
      {"list last used byte not NUL", cat({u32(1), u32(0), u32(4), u32(1), u32(0), {0, 'b', 'c', 'd'}}), rd_list},
      {"list max index beyond the count", cat({u32(1), u32(5), u32(4), u32(1), u32(0), abc}), rd_list},
      {"list counts beyond the file", cat({u32(1000000), u32(0), u32(4), u32(1)}), rd_list},
      {"list bytes used 0", cat({u32(0), u32(0), u32(0), u32(0)}), rd_list},
      {"little-endian list offset beyond", cat({u32(1), u32(0), u32(2), u32(9), u32(0), {0, 0}}), rd_le_list},
      {"ustring length above capacity", cat({u32(2), u32(3), {'a', 0, 'b', 0}}), rd_ustring},
      {"ustring capacity beyond the file", cat({u32(200), u32(1), {'a', 0}}), rd_ustring},
  };
  for (const row& r : rows) {
    // A fresh capture for each row, so errors[0] belongs to the reader just run. Only the first
    // report is fixed; further ones are accepted.
    capture_errors errors;
    FILE* f = stream_with(r.bytes);
    EXPECT_EQ(r.read(f), nullptr) << r.what;
    ASSERT_GE(errors.size(), 1u) << r.what;
    EXPECT_EQ(errors[0], (std::pair<uint32_t, std::string>{0, "Incorrect file type"})) << r.what;
    fclose(f);
  }
}

TEST(MalformedInput, StreamsOfUnknownLengthAreReadInBoundedPieces) {
  // A memory stream has no descriptor: a huge stored size must not be allocated up front.
  uint8_t bytes[] = {0xFF, 0xFF, 0xFF, 0x3F, 1, 2, 3, 4};
  // The stored size is 0x3FFFFFFF, about a thousand million items or 4 GB, while the stream holds
  // a single item after it.
  FILE* f = fmemopen(bytes, sizeof bytes, "rb");
  capture_errors errors;
  EXPECT_EQ(read_int_array(f), nullptr);
  EXPECT_EQ(errors.size(), 1u);
  fclose(f);
  // A genuine large array arrives in growing pieces.
  std::vector<uint8_t> large(4 + 4 * 700000);
  large[0] = 0x60, large[1] = 0xAE, large[2] = 0x0A;  // 700,000
  // Only the last item is nonzero: finding 42 there shows that each piece landed at its place as
  // the array grew.
  large[4 + 4 * 699999] = 42;
  f = fmemopen(large.data(), large.size(), "rb");
  int_array* big = read_int_array(f);
  ASSERT_NE(big, nullptr);
  EXPECT_EQ(big->size, 700000u);
  EXPECT_EQ(get_int_array(big, 699999), 42);
  free_array(big);
  fclose(f);
  uint8_t ok[] = {2, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0};
  f = fmemopen(ok, sizeof ok, "rb");
  int_array* a = read_int_array(f);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(get_int_array(a, 1), 2);
  free_array(a);
  fclose(f);
}

// A failed read must not leave the old strings, or half of the new ones, in a list the caller
// still owns and will free.
TEST(MalformedInput, AListGivenToTheReaderIsLeftCleared) {
  d_strings* l = new_d_strings(4);
  append_d_strings(l, "kept?");
  // One string, 4 bytes used, offset 4: one past the last valid offset.
  uint8_t bad[] = {1, 0, 0, 0, 0, 0, 0, 0, 4, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0, 'a', 'b', 'c', 0};
  FILE* f = fmemopen(bad, sizeof bad, "rb");
  capture_errors errors;
  EXPECT_EQ(read_into_d_strings(l, f), nullptr);
  EXPECT_EQ(l->count, 0u);
  // A cleared list still uses one byte, the NUL at offset 0.
  EXPECT_EQ(l->bytes_used, 1u);
  fclose(f);
  free_d_strings(l, 0);
}

TEST(MalformedInput, ReferenceBeforeItsDefinition) {
  // A reference to cookie 5 in 16 bytes, then a definition of cookie 5 with value 9 in 20.
  FILE* f = stream_with({0x92, 0x10, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 5, 0, 0, 0, 0x92, 0x10, 0, 0, 1, 0, 0, 0, 1, 0,
                         0, 0, 5, 0, 0, 0, 9, 0, 0, 0});
  capture_errors errors;
  // The failed reference consumes exactly its own 16 bytes, so the next read starts on the
  // definition's header.
  EXPECT_EQ(read_shared(f), nullptr);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], (std::pair<uint32_t, std::string>{0, "Object not recovered from cookie."}));
  shared_thing* t = read_shared(f);  // the definition that follows is read and recorded
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->value, 9u);
  // A definition cookie no genuine file of this size could carry is not recorded.
  EXPECT_EQ(set_object_file_cookies(1000, t, f), 0);
  free_mem(t);
  close_file_cookies(f);
}

// Lays images at the start of buf (8-aligned), as a writer would before putting them in a file.
struct laid_images {
  // Byte offsets from the start of the buffer, so the same numbers serve the original and the
  // mapped copy; end is the total size.
  uint64_t int_at, string_at, list_at, end;
};

// Each serialize call returns the bytes it laid, which places the next image. Pointers inside the
// images are absolute addresses in buf, so a copy elsewhere is usable only after relocation by the
// distance from buf.
laid_images lay_images(uint8_t* buf, const int_array* ints, const d_string* s, const d_strings* l) {
  laid_images at;
  uint64_t off = 0;
  at.int_at = off;
  off += serialize_int_array(buf + off, ints);
  at.string_at = off;
  off += serialize_d_string(buf + off, s);
  // A list: its record, then its offsets, characters and scratch images.
  at.list_at = off;
  uint8_t* rec = buf + off;
  off += sizeof(d_strings);
  // This copies l's heap pointers too. The words at 24, 32 and 40 are replaced below, so that the
  // record points at the images of its parts and not at the live list.
  memcpy(rec, l, sizeof(d_strings));
  void* p = buf + off;
  memcpy(rec + 24, &p, 8);
  off += serialize_int_array(buf + off, l->offsets);
  p = buf + off;
  memcpy(rec + 32, &p, 8);
  off += serialize_d_string(buf + off, l->chars);
  p = buf + off;
  memcpy(rec + 40, &p, 8);
  off += serialize_d_string(buf + off, l->scratch);
  at.end = off;
  return at;
}

TEST(Images, MappedElsewhereAndRelocated) {
  int_array* ints = new_int_array(5);
  for (int i = 0; i < 5; i++) ints->items[i] = i * 11;
  d_string* s = new_d_string(12);
  set_d_string(s, "image text");
  d_strings* l = new_d_strings(8);
  append_d_strings(l, "one");
  append_d_strings(l, "two");
  // Data is padded to 8 bytes: 5 items take 20 and become 24, after a 32-byte record. The string's
  // capacity of 13 becomes 16, after a 40-byte one.
  EXPECT_EQ(get_serialized_size_int_array(ints), 32u + 24u);
  EXPECT_EQ(size_serialized_d_string(s), 40u + 16u);

  std::vector<uint64_t> store(1024);
  uint8_t* buf = (uint8_t*)store.data();
  laid_images at = lay_images(buf, ints, s, l);

  FILE* f = tmpfile();
  // 70000 is not on a page boundary, so the mapping must start earlier. With 4096-byte units that
  // is 368 bytes before the image, which base and mapped then include.
  std::vector<uint8_t> lead_in(70000, 0xAA);
  fwrite(lead_in.data(), 1, lead_in.size(), f);
  fwrite(buf, 1, at.end, f);
  void* base = nullptr;
  uint64_t mapped = 0;
  uint8_t* p = (uint8_t*)mmap_stream_segment(f, 70000, at.end, &base, &mapped);
  ASSERT_NE(p, nullptr);
  uint64_t unit = mmap_stream_unit();
  EXPECT_EQ(p, (uint8_t*)base + 70000 % unit);
  EXPECT_EQ(mapped, at.end + 70000 % unit);
  // The mapped pointers still name addresses in buf, so the move runs from buf to p; the range is
  // what every moved pointer must fall in.
  image_move move = image_move_between(buf, p);
  image_range range{p, p + at.end};

  int_array* ints2 = copy_int_array_in_range(p + at.int_at, move, nullptr, range);
  ASSERT_NE(ints2, nullptr);
  EXPECT_EQ(ints2->size, 5u);
  EXPECT_EQ(get_int_array(ints2, 4), 44);
  EXPECT_EQ(ints2->may_grow, 0);
  // Index 5 is one past the end, so storing there would need growth, which may_grow 0 forbids.
  EXPECT_EQ(set_int_array(ints2, 5, 1), nullptr);  // never regrown over the image
  d_string* s2 = copy_d_string_in_range(p + at.string_at, move, nullptr, range);
  ASSERT_NE(s2, nullptr);
  EXPECT_STREQ(s2->buf, "image text");
  EXPECT_EQ(s2->len, 10u);
  d_strings* l2 = copy_d_strings_in_range(p + at.list_at, move, nullptr, range);
  ASSERT_NE(l2, nullptr);
  EXPECT_EQ(l2->owner, -1);
  EXPECT_EQ(l2->count, 2u);
  EXPECT_STREQ(get_d_strings(nullptr, l2, 1), "two");
  EXPECT_GE((uint8_t*)l2->scratch->buf, p);  // the scratch word is relocated too
  EXPECT_LT((uint8_t*)l2->scratch->buf, p + at.end);
  // A list over an image never grows into, frees or writes the mapped bytes.
  EXPECT_EQ(append_d_strings(l2, "a text that would need more room"), QB_ABSENT);
  clear_d_strings(l2);
  EXPECT_STREQ(get_d_strings(nullptr, l2, 1), "two");
  // The forms without a range relocate as written.
  int_array* ints3 = copy_int_array_with_plmr(p + at.int_at, move.magnitude, move.direction, nullptr);
  EXPECT_EQ(get_int_array(ints3, 3), 33);

  {
    // A pointer moved out of the mapped range gives no object.
    capture_errors errors;
    uint8_t* items_word = p + at.int_at + 8;
    uint8_t* stored;
    memcpy(&stored, items_word, 8);
    // Any address within the image plus at.end lies past the end of the range once moved.
    uint8_t* outside = stored + at.end;
    memcpy(items_word, &outside, 8);
    EXPECT_EQ(copy_int_array_in_range(p + at.int_at, move, nullptr, range), nullptr);
    uint8_t* chars_word = p + at.list_at + 32;
    memcpy(&stored, chars_word, 8);
    // This time the pointer goes below the range, so both bounds are tried.
    outside = stored - 4096;
    memcpy(chars_word, &outside, 8);
    EXPECT_EQ(copy_d_strings_in_range(p + at.list_at, move, nullptr, range), nullptr);
    EXPECT_EQ(copy_d_string_in_range(p + at.end - 8, move, nullptr, range), nullptr);  // record runs past the end
    ASSERT_EQ(errors.size(), 3u);
    EXPECT_EQ(errors[0].second, "Incorrect file type");
  }
  // The list goes with -1, the owner value it carries. The other copies are freed as bare records,
  // since their data lies in the mapping.
  free_d_strings(l2, -1);
  free_mem(ints2);
  free_mem(ints3);
  free_mem(s2);
  // Takes base and mapped, not p and at.end: munmap needs the page-aligned start. It comes after
  // the frees because the objects point into the mapping.
  EXPECT_EQ(munmap_mem(base, mapped), 0);
  fclose(f);

  // A stream that cannot be mapped read-write.
  std::string path = temp_path();
  f = fopen(path.c_str(), "rb");
  {
    capture_errors errors;
    EXPECT_EQ(mmap_stream_segment(f, 0, 8, &base, &mapped), nullptr);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].second, "read/write mmap() failed, probably due to write-only file pointer");
  }
  fclose(f);
  unlink(path.c_str());
  free_array(ints);
  free_d_string(s);
  free_d_strings(l, 0);
}

TEST(Images, FloatArrayTablesRelocate) {
  float_array_2d* g = new_array_2d(3);
  set_float_array_2d(g, 0, 1, 2.5f);
  set_float_array_2d(g, 2, 0, -1.0f);
  // Hand-laid: record, row array header, row pointers, then each row's image.
  std::vector<uint64_t> store(512);
  uint8_t* buf = (uint8_t*)store.data();
  // The record takes 16 bytes, the row array's header 32 and three row pointers 24, so the first
  // row's image starts at 72.
  uint64_t off = 16 + 32 + 3 * 8;
  void* row_ptrs[3] = {nullptr, nullptr, nullptr};
  for (int i = 0; i < 3; i++) {
    float_array* r = (float_array*)get_ptr_array(g->rows, (uint32_t)i);
    // Row 1 was never set, so its pointer stays null in the image; relocation must keep it null,
    // and reading it gives 0.
    if (!r) continue;
    row_ptrs[i] = buf + off;
    off += serialize_float_array(buf + off, r);
  }
  memcpy(buf, &g->top, 4);
  // The record's pointer at 8 leads to the header at 16. The header's own pointer, at 24, leads to
  // the row pointers at 48, and its size is at 32.
  void* rows_at = buf + 16;
  memcpy(buf + 8, &rows_at, 8);
  int32_t one = 1;
  memcpy(buf + 16, &one, 4);
  void* ptrs_at = buf + 48;
  memcpy(buf + 24, &ptrs_at, 8);
  uint32_t three = 3;
  memcpy(buf + 32, &three, 4);
  memcpy(buf + 48, row_ptrs, sizeof row_ptrs);
  std::vector<uint64_t> moved(store);  // the same image at another address
  uint8_t* p = (uint8_t*)moved.data();
  image_move move = image_move_between(buf, p);
  float_array_2d* g2 = copy_float_array_2d_in_range(p, move, nullptr, image_range{p, p + off});
  ASSERT_NE(g2, nullptr);
  EXPECT_EQ(g2->top, 3);
  EXPECT_EQ(get_float_array_2d(g2, 0, 1), 2.5f);
  EXPECT_EQ(get_float_array_2d(g2, 2, 0), -1.0f);
  EXPECT_EQ(get_float_array_2d(g2, 1, 0), 0.0f);
  // The rows are reached through g2->rows, so they go before it, and it goes before g2. Their
  // items belong to the image and are not freed.
  for (uint32_t i = 0; i < 3; i++) free_mem(get_ptr_array(g2->rows, i));
  free_array(g2->rows);
  free_mem(g2);
  {
    capture_errors errors;
    // 60 bytes end inside the row pointers, which fill bytes 48 to 71.
    EXPECT_EQ(copy_float_array_2d_in_range(p, move, nullptr, image_range{p, p + 60}), nullptr);
    EXPECT_EQ(errors.size(), 1u);
  }
  // A row count below 0 or past the row array could not be written back readably.
  for (int32_t top : {-1, 4, 100000000}) {
    memcpy(p, &top, 4);
    capture_errors errors;
    EXPECT_EQ(copy_float_array_2d_in_range(p, move, nullptr, image_range{p, p + off}), nullptr) << top;
    EXPECT_EQ(errors.size(), 1u);
  }
  free_float_array_2d(g);
}

}  // namespace
