/*
 * Checks the memory handle through the public functions and, where these do not reach, through its
 * operation pointers and its mem_vio record. The tests cover capacity growth, then one handle
 * whose position carries over from step to step, and finally the warnings for null handles and
 * foreign types. Some steps set record fields by hand to reach states that would otherwise need
 * gigabytes of data or a borrowed buffer.
 */
#include "base/byte_io/vio_handle.h"

#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "memory/mem/mem.h"
#include "test_support.h"

namespace {

mem_vio* impl(vio_handle* h) { return (mem_vio*)h->object; }

TEST(VioHandle, MemoryCapacityGrowsByDoublingThenBySteps) {
  vio_handle* h = create_mem_vio_handle();
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->object_type, T_MEM_VIO_HANDLE);
  EXPECT_EQ(impl(h)->capacity, 0u);
  std::vector<char> bytes(140000, 'x');
  struct step {
    int32_t write;
    uint64_t capacity;
  };
  // The writes end at 10, 2010, 70000 and 140000 bytes. The capacities are the first one, one
  // doubling, doublings up to 131072, and one step of 65536 more.
  const step steps[] = {{10, 1024}, {2000, 2048}, {70000 - 2010, 131072}, {70000, 196608}};
  int32_t total = 0;
  for (const step& s : steps) {
    EXPECT_EQ(write_vio_handle(h, bytes.data(), s.write), s.write);
    total += s.write;
    EXPECT_EQ(impl(h)->capacity, s.capacity) << total;
  }
  uint64_t size = 0;
  const char* data = get_bytes_mem_vio_handle(h, &size);
  EXPECT_EQ(size, 140000u);
  EXPECT_EQ(data, impl(h)->buffer);
  close_vio_handle(h);
}

TEST(VioHandle, WriteCountsSeekReadAndEof) {
  vio_handle* h = create_mem_vio_handle();
  EXPECT_EQ(write_vio_handle(h, "hello\0world", -1), 5);  // up to the NUL, NUL excluded
  EXPECT_EQ(write_vio_handle(h, "abc", 0), 0);
  EXPECT_EQ(write_vio_handle(h, "abc", -2), 0);
  EXPECT_EQ(write_vio_handle(h, nullptr, 3), 0);
  EXPECT_EQ(write_vio_handle(h, "", -1), 0);
  uint64_t size = 0;
  const char* data = get_bytes_mem_vio_handle(h, &size);
  EXPECT_EQ(std::string(data, size), "hello");

  void* o = h->object;
  EXPECT_EQ(h->eof(o), 1);
  EXPECT_EQ(h->tell(o), 5u);
  struct seek_row {
    int32_t offset, whence, result;
    uint32_t position;
  };
  // The rows run in order on 5 bytes of data, starting at position 5, and depend on each other.
  // From 3, an offset of 1 with whence 2 gives 4; another 2 would give 6, past the size, so the
  // position stays 4. Whence 3 is not a known mode.
  const seek_row seeks[] = {
      {5, 0, 0, 5},  {6, 0, -1, 5}, {-1, 0, -1, 5}, {0, 0, 0, 0},  {-2, 1, 0, 3},
      {1, 1, -1, 3}, {1, 2, 0, 4},  {2, 2, -1, 4},  {-4, 2, 0, 0}, {0, 3, -1, 0},
  };
  for (const seek_row& s : seeks) {
    EXPECT_EQ(h->seek(o, s.offset, s.whence), s.result) << s.offset << "," << s.whence;
    EXPECT_EQ(h->tell(o), s.position) << s.offset << "," << s.whence;
  }
  char buf[16] = {0};
  EXPECT_EQ(h->read(o, buf, 3), 3u);
  EXPECT_EQ(std::string(buf, 3), "hel");
  EXPECT_EQ(h->eof(o), 0);
  EXPECT_EQ(h->read(o, buf, 16), 2u);  // cut at the size
  EXPECT_EQ(std::string(buf, 2), "lo");
  EXPECT_EQ(h->read(o, buf, 16), 0u);
  EXPECT_EQ(h->eof(o), 1);

  // Writing inside the data overwrites; the size is the highest position written.
  h->seek(o, 1, 0);
  // Starts at position 1 and ends at 3, below the size of 5, so "lo" survives and the size stays
  // 5.
  EXPECT_EQ(write_vio_handle(h, "EL", 2), 2);
  data = get_bytes_mem_vio_handle(h, &size);
  EXPECT_EQ(std::string(data, size), "hELlo");

  // A handle that does not own its buffer writes nothing.
  impl(h)->owns_buffer = 0;
  EXPECT_EQ(write_vio_handle(h, "z", 1), 0);
  impl(h)->owns_buffer = 1;
  // Positions are 32-bit: a write past 2^31 - 1 is refused whole.
  impl(h)->position = INT32_MAX - 1;
  // INT32_MAX - 1 plus 3 passes the limit, and the refusal comes before the buffer is touched, so
  // the forced position does no harm.
  EXPECT_EQ(h->write(o, "abc", 3), 0u);
  impl(h)->position = 0;
  close_vio_handle(h);
}

TEST(VioHandle, NullHandlesAndOtherTypesAreWarned) {
  capture_errors errors;
  EXPECT_EQ(write_vio_handle(nullptr, "x", 1), 0);
  close_vio_handle(nullptr);
  // With all its operations null, this handle can only be told apart by its type.
  vio_handle other{};
  other.object_type = 42;
  uint64_t size = 7;
  EXPECT_EQ(get_bytes_mem_vio_handle(&other, &size), nullptr);
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(write_vio_handle(&other, "x", 1), 0);  // no write operation
  // Two warnings for the null handles and one for the wrong type; the write through a handle
  // without a write operation returns 0 silently.
  ASSERT_EQ(errors.size(), 3u);
  EXPECT_EQ(errors[0], (std::pair<uint32_t, std::string>{1, "Condition failed: handle != NULL"}));
  EXPECT_EQ(errors[1], (std::pair<uint32_t, std::string>{1, "Condition failed: handle != NULL"}));
  EXPECT_EQ(errors[2],
            (std::pair<uint32_t, std::string>{1, "Condition failed: wrapper_handle->object_type == T_MEM_VIO_HANDLE"}));
  // A handle without a close operation: only the record goes.
  close_vio_handle((vio_handle*)alloc_zeroed_mem(sizeof(vio_handle)));
}

}  // namespace
