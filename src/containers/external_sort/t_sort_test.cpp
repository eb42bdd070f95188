#include "containers/external_sort/t_sort.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "entry_fixture.h"
#include "scratch_dir.h"
#include "test_support.h"

namespace {

using t_sort_fn = int32_t (*)(const char*, const char*, int32_t, int32_t, int32_t, uint32_t);

// A fresh directory for one test that also lists the sort's chunk files.
struct sort_dir : scratch_dir {
  // Names in the directory that look like chunk files.
  std::vector<std::string> chunk_files() const {
    std::vector<std::string> found;
    DIR* d = opendir(path.c_str());
    while (dirent* e = readdir(d)) {
      if (strstr(e->d_name, ".tmp.tsort")) found.push_back(e->d_name);
    }
    closedir(d);
    return found;
  }
};

bool exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

TEST(TSort, SmallInputThroughTheEntryTable) {
  auto sort = slot_fn<t_sort_fn>(2025);
  sort_dir dir;
  std::string in = dir.file("in.txt"), out = dir.file("out.txt");
  write_file_text(in, "b\na\nd\na\n");
  for (uint32_t chunk : {10u, 3u, 2u, 0u}) {
    EXPECT_EQ(sort(in.c_str(), out.c_str(), 0, 0, 0, chunk), 0) << chunk;
    EXPECT_EQ(file_text(out), "a\na\nb\nd\n") << chunk;
    EXPECT_EQ(sort(in.c_str(), out.c_str(), 0, 0, 1, chunk), 0) << chunk;
    EXPECT_EQ(file_text(out), "a\nb\nd\n") << chunk;
    EXPECT_EQ(sort(in.c_str(), out.c_str(), 0, 1, 1, chunk), 0) << chunk;
    EXPECT_EQ(file_text(out), "d\nb\na\n") << chunk;
    EXPECT_TRUE(dir.chunk_files().empty()) << chunk;
  }
}

TEST(TSort, OneChunkMakesNoChunkFile) {
  // Beside an input whose name leaves no room for a chunk-file suffix, no chunk file
  // can be created: the sort succeeds only when it needs none.
  sort_dir dir;
  std::string in = dir.file(std::string(240, 'n')), out = dir.file("out.txt");
  write_file_text(in, "b\na\nd\na\n");
  EXPECT_EQ(t_sort(in.c_str(), out.c_str(), 0, 0, 0, 10), 0);
  EXPECT_EQ(file_text(out), "a\na\nb\nd\n");
  unlink(out.c_str());
  capture_errors errors;
  EXPECT_EQ(t_sort(in.c_str(), out.c_str(), 0, 0, 0, 3), -1);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].first, 0u);
  EXPECT_EQ(errors[0].second.rfind("file " + in + ".tmp.tsort0.", 0), 0u) << errors[0].second;
  EXPECT_NE(errors[0].second.find("can not be opened file for writing. errno=36"), std::string::npos);
  EXPECT_FALSE(exists(out));  // a failed chunk stops the sort before the output
  EXPECT_TRUE(dir.chunk_files().empty());
}

TEST(TSort, EmptyAndBlankInputsGiveEmptyOutput) {
  sort_dir dir;
  std::string in = dir.file("in"), out = dir.file("out");
  for (const char* text : {"", "\n\n\r\n", "\r\n\n"}) {
    write_file_text(in, text);
    EXPECT_EQ(t_sort(in.c_str(), out.c_str(), 0, 0, 0, 1), 0);
    EXPECT_TRUE(exists(out));
    EXPECT_EQ(file_text(out), "");
  }
}

TEST(TSort, NumberAndFirstFieldOrders) {
  sort_dir dir;
  std::string in = dir.file("in"), out = dir.file("out");
  struct {
    const char* input;
    int32_t mode, descending;
    const char* want;
  } cases[] = {
      {"100\n9\n10\n", 1, 0, "9\n10\n100\n"},
      {"100\n9\n10\n", 7, 1, "100\n10\n9\n"},
      {"1\nx\n", 2, 0, "x\n1\n"},
      {"1\n-1\n", 2, 0, "-1\n1\n"},
      {"k,9\nk,10\n", 3, 0, "k,10\nk,9\n"},
      {"k,9\nk,10\n", 3, 1, "k,10\nk,9\n"},  // descending does not apply
      {"ab,x\na,x\n", 3, 0, "a,x\nab,x\n"},
      {"b\r\nc\na\r\n", 0, 0, "a\nb\nc\n"},
  };
  for (auto& c : cases) {
    write_file_text(in, c.input);
    for (uint32_t chunk : {100u, 1u}) {
      ASSERT_EQ(t_sort(in.c_str(), out.c_str(), c.mode, c.descending, 0, chunk), 0);
      EXPECT_EQ(file_text(out), c.want) << c.input << " mode " << c.mode << " chunk " << chunk;
    }
  }
}

// ~5 MB of lines: CRLF and LF ends, empty lines, one 200 KB line, no final LF.
std::string generated_input() {
  std::mt19937 rng(2024);
  std::string text;
  while (text.size() < 5000000) {
    uint32_t kind = rng() % 20;
    if (kind == 0) {
      text += rng() % 2 ? "\r\n" : "\n";
      continue;
    }
    std::string line;
    if (kind < 6) {
      line = std::to_string(rng() % 100000);
    } else {
      uint32_t len = 1 + rng() % 60;
      for (uint32_t i = 0; i < len; i++) line += (char)('!' + rng() % 94);
      if (kind == 7) line = "dup";
    }
    text += line;
    text += rng() % 3 == 0 ? "\r\n" : "\n";
    if (text.size() > 2500000 && text.size() < 2500100) text += std::string(200000, 'q') + "\n";
  }
  text += "final-without-lf";
  return text;
}

TEST(TSort, MatchesGnuSortOnALargeInput) {
  sort_dir dir;
  std::string in = dir.file("big.txt"), out = dir.file("out.txt"), clean = dir.file("clean.txt");
  std::string text = generated_input();
  write_file_text(in, text);
  // The reference: CRs and empty lines removed, then sorted bytewise.
  std::string cleaned;
  for (char c : text)
    if (c != '\r') cleaned += c;
  cleaned += "\n";
  write_file_text(clean, cleaned);
  ASSERT_EQ(system(("grep -av '^$' '" + clean + "' > '" + clean + ".1'").c_str()), 0);
  for (const char* flags : {"", "-u", "-r"}) {
    std::string want_path = dir.file(std::string("want") + flags);
    ASSERT_EQ(system(("LC_ALL=C sort " + std::string(flags) + " '" + clean + ".1' > '" + want_path + "'").c_str()), 0);
    int32_t unique = std::string(flags) == "-u", descending = std::string(flags) == "-r";
    ASSERT_EQ(t_sort(in.c_str(), out.c_str(), 0, descending, unique, 65536), 0) << flags;
    std::string got = file_text(out), want = file_text(want_path);
    EXPECT_EQ(got.size(), want.size()) << flags;
    EXPECT_TRUE(got == want) << flags;
    EXPECT_EQ(dir.chunk_files().size(), 0u);
  }
}

TEST(TSort, LinesLongerThanTheReadBlocks) {
  // Input is read and chunk files merged a block at a time: lines of several
  // megabytes, one of them last without its LF, must come out whole, and a
  // NUL far from its line's LF must still end the text.
  sort_dir dir;
  std::string in = dir.file("in"), out = dir.file("out");
  std::vector<std::string> lines = {"m", std::string(3 << 20, 'b') + "x", "a", std::string(2 << 20, 'b'), "z"};
  std::string text;
  for (auto& l : lines) text += l + "\r\n";
  // A NUL ends a line's text; the rest, megabytes of it, is skipped.
  text += std::string("k\r") + '\0' + std::string(2 << 20, 'y') + "\n";
  lines.push_back("k");
  text += std::string(1500000, 'c');
  lines.push_back(std::string(1500000, 'c'));
  write_file_text(in, text);
  std::sort(lines.begin(), lines.end());
  std::string want;
  for (auto& l : lines) want += l + "\n";
  for (uint32_t chunk : {1u << 24, 10u}) {
    for (int32_t descending : {0, 1}) {
      ASSERT_EQ(t_sort(in.c_str(), out.c_str(), 0, descending, 0, chunk), 0) << chunk;
      std::string got = file_text(out);
      if (descending) {
        std::string reversed;
        for (auto it = lines.rbegin(); it != lines.rend(); ++it) reversed += *it + "\n";
        EXPECT_TRUE(got == reversed) << chunk;
      } else {
        EXPECT_TRUE(got == want) << chunk;
      }
    }
    EXPECT_TRUE(dir.chunk_files().empty());
  }
}

TEST(TSort, FailuresReturnMinusOneAndLeaveNoChunkFiles) {
  sort_dir dir;
  std::string in = dir.file("in"), out = dir.file("out");
  write_file_text(in, "c\nb\na\nd\n");
  EXPECT_EQ(t_sort(dir.file("missing").c_str(), out.c_str(), 0, 0, 0, 10), -1);
  EXPECT_FALSE(exists(out));

  capture_errors errors;
  std::string bad_out = dir.file("no/such/dir/out");
  for (uint32_t chunk : {1u, 100u}) {
    errors.clear();
    EXPECT_EQ(t_sort(in.c_str(), bad_out.c_str(), 0, 0, 0, chunk), -1);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].second, bad_out + ": cannot open file for writing");
    EXPECT_TRUE(dir.chunk_files().empty());
  }

  // A write that cannot complete is a failure, in the merge and in the single chunk.
  for (uint32_t chunk : {1u, 100u}) {
    errors.clear();
    EXPECT_EQ(t_sort(in.c_str(), "/dev/full", 0, 0, 0, chunk), -1) << chunk;
    EXPECT_TRUE(dir.chunk_files().empty());
  }
}

TEST(TSort, PlantedSymlinkIsNeverFollowed) {
  sort_dir dir;
  std::string in = dir.file("in"), out = dir.file("out"), target = dir.file("precious");
  write_file_text(in, "z\ny\nx\nw\n");
  write_file_text(target, "keep me\n");
  for (const char* planted : {".tmp.tsort0", ".tmp.tsort1"}) {
    ASSERT_EQ(symlink(target.c_str(), (in + planted).c_str()), 0);
  }
  EXPECT_EQ(t_sort(in.c_str(), out.c_str(), 0, 0, 0, 2), 0);
  EXPECT_EQ(file_text(out), "w\nx\ny\nz\n");
  EXPECT_EQ(file_text(target), "keep me\n");
  EXPECT_EQ(dir.chunk_files().size(), 2u);  // only the planted links remain
}

}  // namespace
