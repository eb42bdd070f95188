#include "base/load/load.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "entry_fixture.h"
#include "base/dstring/d_string.h"
#include "scratch_dir.h"
#include "stream_bytes.h"
#include "test_support.h"
#include "texts.h"

namespace {

typedef int32_t (*loader_fn)(d_string*, const char*);

TEST(Loaders, WholeFilesByEveryLoader) {
  scratch_dir d;
  std::string full = d.write("full", std::string("a\r\nb\0c", 6));
  std::string empty = d.write("empty", "");
  std::string missing = d.path + "/missing";
  struct {
    uint32_t slot;
    int32_t on_full, on_empty, on_missing;
    bool reports;
  } loaders[] = {{239, 1, 0, 0, true}, {240, 1, 0, 0, false}, {241, 1, 1, 0, false},
                 {237, 1, 1, 0, false}, {238, 1, 1, 0, false}};
  d_string* s = new_d_string(2);
  for (auto& l : loaders) {
    loader_fn load = slot_fn<loader_fn>(l.slot);
    capture_errors errors;
    set_d_string(s, "old");
    EXPECT_EQ(load(s, full.c_str()), l.on_full) << l.slot;
    EXPECT_EQ(text_of(s), std::string("a\r\nb\0c", 6)) << l.slot;
    EXPECT_EQ(s->capacity, 7u) << l.slot;
    set_d_string(s, "old");
    EXPECT_EQ(load(s, empty.c_str()), l.on_empty) << l.slot;
    EXPECT_EQ(s->len, 0u);
    EXPECT_EQ(s->buf[0], 0);
    EXPECT_TRUE(errors.empty()) << l.slot;
    set_d_string(s, "old");
    EXPECT_EQ(load(s, missing.c_str()), l.on_missing) << l.slot;
    EXPECT_EQ(s->len, 0u);
    EXPECT_EQ(load(s, d.path.c_str()), 0) << l.slot;  // a directory is not a loadable file
    if (l.reports) {
      ASSERT_EQ(errors.size(), 2u);
      EXPECT_EQ(errors[0], std::make_pair(0u, "Unable to open " + missing + "."));
    } else {
      EXPECT_TRUE(errors.empty()) << l.slot;
    }
  }
  // Backslashes name the same file; UTF-8 names must be valid.
  EXPECT_EQ(load_file_d_string(s, (d.path + "\\full").c_str()), 1);
  std::string utf8 = d.write("\xc3\xa9", "x");
  EXPECT_EQ(load_utf8_path_d_string(s, utf8.c_str()), 1);
  EXPECT_EQ(text_of(s), "x");
  EXPECT_EQ(load_utf8_path_d_string(s, (d.path + "/\xc3").c_str()), 0);

  // The sized loader keeps the string when nothing is loaded.
  set_d_string(s, "kept");
  EXPECT_EQ(load_file_sized_d_string(s, empty.c_str()), 0u);
  EXPECT_EQ(load_file_sized_d_string(s, missing.c_str()), 0u);
  EXPECT_EQ(text_of(s), "kept");
  EXPECT_EQ(load_file_sized_d_string(s, full.c_str()), 6u);
  EXPECT_EQ(s->len, 6u);
  free_d_string(s);
}

TEST(Loaders, StreamsGrowInFixedSteps) {
  struct {
    uint64_t size, capacity;
  } cases[] = {{0, 1024}, {5000, 10240}, {20000, 102400}, {102400, 204800}, {1023, 10240}, {1024, 10240}};
  d_string* s = new_d_string(1);
  auto read_all = slot_fn<uint64_t (*)(d_string*, FILE*)>(235);
  for (auto& c : cases) {
    std::string bytes(c.size, 0);
    for (uint64_t i = 0; i < c.size; i++) bytes[i] = (char)('a' + i % 26);
    FILE* f = stream_with_text(bytes);
    EXPECT_EQ(read_all(s, f), c.size);
    EXPECT_EQ(text_of(s), bytes);
    EXPECT_EQ(s->buf[s->len], 0);
    EXPECT_EQ(s->capacity, c.capacity) << c.size;
    fclose(f);
    free_d_string(s);
    s = new_d_string(1);
  }
  FILE* f = stream_with_text("0123456789");
  auto read_n = slot_fn<uint64_t (*)(d_string*, uint64_t, FILE*)>(251);
  EXPECT_EQ(read_n(s, 4, f), 4u);
  EXPECT_EQ(text_of(s), "0123");
  EXPECT_EQ(s->capacity, 5u);
  EXPECT_EQ(read_n(s, 100, f), 6u);
  EXPECT_EQ(text_of(s), "456789");
  EXPECT_EQ(s->capacity, 101u);
  fclose(f);
  free_d_string(s);
}

TEST(Lines, ReadLinesAndStripTheirEnds) {
  d_string* s = new_d_string(1);
  auto read_line = slot_fn<int32_t (*)(d_string*, FILE*)>(247);
  struct {
    std::string bytes;
    std::vector<std::string> lines;
  } cases[] = {{"ab\r\n\nc", {"ab", "", "c"}},
               {"x\n", {"x"}},
               {"", {}},
               {"\n\r\n", {"", ""}},
               {"a\r\r\n\rb", {"a", "\rb"}},
               {"\r", {}}};  // a last line that strips to nothing at the end is no line
  for (auto& c : cases) {
    FILE* f = stream_with_text(c.bytes);
    std::vector<std::string> got;
    while (read_line(s, f)) got.push_back(text_of(s));
    EXPECT_EQ(got, c.lines) << c.bytes;
    EXPECT_EQ(read_line(s, f), 0);
    fclose(f);
  }
  // Without stripping the line end stays.
  FILE* f = stream_with_text("ab\r\nc");
  EXPECT_EQ(read_line_opt_d_string(s, f, 0), 1);
  EXPECT_EQ(text_of(s), "ab\r\n");
  fclose(f);
  free_d_string(s);
}

TEST(Lines, LongLinesDoubleTheBuffer) {
  struct {
    uint64_t len;
    std::vector<uint64_t> capacities;
  } cases[] = {{3000, {1024, 2048, 4096}}, {1022, {1024}}, {1023, {1024, 2048}}, {2046, {1024, 2048}}, {2047, {1024, 2048, 4096}}};
  for (auto& c : cases) {
    d_string* s = new_d_string(1);
    std::string line(c.len, 'x');
    line[c.len / 2] = 'y';
    FILE* f = stream_with_text(line + "\nnext\n");
    ASSERT_EQ(read_line_d_string(s, f), 1);
    EXPECT_EQ(text_of(s), line) << c.len;
    EXPECT_EQ(s->capacity, c.capacities.back()) << c.len;
    ASSERT_EQ(read_line_d_string(s, f), 1);
    EXPECT_EQ(text_of(s), "next");
    EXPECT_EQ(s->capacity, c.capacities.back());  // the buffer is reused
    fclose(f);
    free_d_string(s);
  }
  // A long last line without its LF.
  d_string* s = new_d_string(1);
  FILE* f = stream_with_text(std::string(5000, 'z'));
  EXPECT_EQ(read_line_d_string(s, f), 1);
  EXPECT_EQ(s->len, 5000u);
  EXPECT_EQ(read_line_d_string(s, f), 0);
  fclose(f);
  free_d_string(s);
}

struct line_read {
  int32_t got;
  std::string text;
  uint64_t capacity;
  bool operator==(const line_read& o) const { return got == o.got && text == o.text && capacity == o.capacity; }
};

std::ostream& operator<<(std::ostream& os, const line_read& r) {
  return os << r.got << " len " << r.text.size() << " cap " << r.capacity;
}

// The line reader written the plain way: pieces read with fgets, a sentinel
// in the buffer's last byte telling a cut piece from a whole one, the buffer
// doubled for each cut piece, the text kept up to its first NUL byte.
line_read plain_read_line(d_string* s, FILE* f, int32_t strip) {
  if (feof(f) || ferror(f)) return {0, text_of(s), s->capacity};
  reset_d_string(s);
  if (s->capacity <= 1023) reserve_d_string(s, 1024);
  uint64_t offset = 0;
  for (;;) {
    uint64_t cap = s->capacity;
    s->buf[cap - 1] = 7;
    if (!fgets(s->buf + offset, (int)(cap - offset), f)) break;
    if (s->buf[cap - 1] == 7 || (s->buf[cap - 1] == 0 && s->buf[cap - 2] == '\n')) break;
    offset = cap - 1;
    reserve_d_string(s, 2 * cap);
  }
  uint64_t n = strlen(s->buf);
  while (strip && n > 0 && (s->buf[n - 1] == '\n' || s->buf[n - 1] == '\r')) s->buf[--n] = 0;
  s->len = n;
  return {n > 0 || !feof(f) ? 1 : 0, text_of(s), s->capacity};
}

// A temporary file holding text, read through a stdio buffer of the given
// size (0 for the default, 1 for none).
FILE* buffered_stream(const std::string& text, size_t buffer_size, std::vector<char>& buffer) {
  FILE* f = tmpfile();
  if (buffer_size == 1) {
    setvbuf(f, nullptr, _IONBF, 0);
  } else if (buffer_size) {
    buffer.assign(buffer_size, 0);
    setvbuf(f, buffer.data(), _IOFBF, buffer_size);
  }
  fwrite(text.data(), 1, text.size(), f);
  rewind(f);
  return f;
}

// Lines that cross the stream's buffer refills, outgrow the string's buffer,
// hold NUL bytes or end in a CR at a refill: every line, its length, the
// result and the capacity are those of the plain reader.
TEST(Lines, ReaderMatchesThePlainFgetsReader) {
  std::vector<std::string> texts = {
      std::string("a\0b\nc\n", 6),
      std::string("\0\n\0", 3),
      std::string(3000, 'a') + "\n" + std::string(1094, 'b') + "\r\nnext\r\n",  // CR as byte 4096
      std::string(5000, 'c') + std::string(1, '\0') + std::string(5000, 'd') + "\r\n" + "e",
      std::string(1022, 'f') + std::string("\0\n", 2) + std::string(1023, 'g') + std::string(1, '\0'),
      std::string(4096, 'h') + std::string("\0x\r", 3),
      "x\ny",
      "\r",
  };
  std::mt19937 rng(84);
  for (int t = 0; t < 4; t++) {
    std::string text;
    for (int line = 0; line < 60; line++) {
      uint32_t len = rng() % (line % 7 == 0 ? 5000 : 200);
      for (uint32_t i = 0; i < len; i++) {
        uint32_t r = rng() % 64;
        text += r == 0 ? '\0' : r == 1 ? '\r' : (char)('a' + r % 26);
      }
      if (line < 59 || t % 2) text += rng() % 4 ? "\n" : "\r\n";
    }
    texts.push_back(text);
  }
  auto check_all = [&](const char* threads) {
    for (size_t buffer_size : {0, 1, 16, 37, 4096})
      for (int32_t strip : {1, 0})
        for (size_t t = 0; t < texts.size(); t++) {
          std::vector<char> buffer;
          FILE* f = buffered_stream(texts[t], buffer_size, buffer);
          FILE* g = stream_with_text(texts[t]);
          d_string* s = new_d_string(1);
          d_string* r = new_d_string(1);
          for (int line = 0;; line++) {
            line_read want = plain_read_line(r, g, strip);
            int32_t got = read_line_opt_d_string(s, f, strip);
            ASSERT_EQ((line_read{got, text_of(s), s->capacity}), want)
                << "text " << t << " line " << line << " buffer " << buffer_size << " strip " << strip
                << " " << threads;
            if (!got) break;
          }
          free_d_string(s);
          free_d_string(r);
          fclose(f);
          fclose(g);
        }
  };
  // Alone in the process the reader skips the stream's lock; with another
  // thread running it takes it. Both read the same lines.
  check_all("one thread or more");
  std::mutex gate;
  gate.lock();
  std::thread other([&] { std::lock_guard<std::mutex> wait(gate); });
  check_all("two threads");
  gate.unlock();
  other.join();
}

TEST(Lines, FirstLineOfAText) {
  d_string* s = new_d_string(1);
  struct {
    const char* text;
    const char* line;
    uint64_t consumed;
  } cases[] = {{"a\rb\nc", "ab", 4}, {"abc", "abc", 3}, {"", "", 0}, {"\n", "", 1}, {"\r\r\n", "", 3}};
  for (auto& c : cases) {
    EXPECT_EQ(set_line_d_string(s, c.text), c.consumed) << c.text;
    EXPECT_EQ(text_of(s), c.line) << c.text;
  }
  free_d_string(s);
}

}  // namespace
