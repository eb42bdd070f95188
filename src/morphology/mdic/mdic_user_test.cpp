// User dictionaries: the base data reader (every version, malformed files),
// the build configuration and the build files.
#include "morphology/mdic/mdic_user.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "at_l13_words.h"
#include "termlookup/classifier/classifier.h"
#include "containers/string_map/string_map.h"
#include "automata/at_l13/at_l13.h"
#include "automata/fsobject/fso_registry.h"
#include "automata/fsobject/fsobject.h"
#include "base/dstring/d_string.h"
#include "base/stream/stream.h"
#include "tokenizers/case/case_semantic.h"
#include "scratch_dir.h"
#include "stream_bytes.h"
#include "test_support.h"

namespace {

// Checks the reader of the base data and the build side of user dictionaries with files made in a
// scratch folder. base_data assembles a complete image in memory; the first test reads it back for
// versions 1 to 3, and the second damages it in different ways. The last test leads one mdic_user
// through its settings, the private build folder, the writing and reading of build files, and the
// closing of that folder. Reports are caught by capture_errors, so a test can demand silence as
// well as a given message.
const std::string CODES = "4:V\n:V\n";

// Base data in the stored form of version (1 to 3), written member by member.
std::string base_data(uint32_t version, bool with_transducer, const scratch_dir& dir) {
  at_l13* words = init_at_l13(16);
  // "run" is a prefix of "running" and has its own value, so the lookup of "run" in EveryVersion
  // must yield 2 and not 1.
  add_word_at_l13(words, "running", 1);
  add_word_at_l13(words, "run", 2);
  FILE* cf = stream_with_text("Aa\nBb\n");
  case_semantic* cs = load_from_txt_stream_case_semantic(cf);
  fclose(cf);
  write_file_text(dir.path + "/c.txt", "haus,house\n");
  classifier* c = scan_info_in_filename_for_string((dir.path + "/c.txt").c_str(), '/', ',', 0);
  fsobject* t = nullptr;
  if (with_transducer) {
    at_l13* n = init_at_l13(4);
    add_word_at_l13(n, "x", 1);
    t = fso_from_at_l13(n);
  }
  std::vector<uint8_t> b = bytes_written([&](FILE* f) {
    write_uint32_stream(f, 1);
    write_uint32_stream(f, MDIC_BINDATA_TAG);
    write_uint32_stream(f, MDIC_BINDATA_TAG);
    write_uint32_stream(f, version);
    write_at_l13(f, words);
    // Version 3 puts a 1 before each of the three parts that follow the automaton. Versions 1 and
    // 2 store the case data and one classifier without that word and have no slot for a second
    // classifier.
    if (version == 3) write_uint32_stream(f, 1);
    write_case_semantic(f, cs);
    if (version == 3) write_uint32_stream(f, 1);
    write_classifier(f, c);
    if (version == 3) {
      write_uint32_stream(f, 1);
      write_classifier(f, c);
    }
    write_uint32_stream(f, (uint32_t)CODES.size());
    fwrite(CODES.data(), 1, CODES.size(), f);
    if (version >= 2) {
      // Versions 2 and 3 end with this slot: 543 and the transducer, or 100000000 alone. Version 1
      // stops after the code text, so with_transducer has no effect on its bytes.
      write_uint32_stream(f, t ? 543 : 100000000);
      if (t) FSO_write(t, f);
    }
    release_file_cookies(f);
  });
  if (t) t->releaseFSO(t, 0);
  free_at_l13(words);
  free_case_semantic(cs, 0);
  release_classifier(c, 0);
  // Built from a range, because the image holds NUL bytes at which a C string would end.
  return std::string(b.begin(), b.end());
}

TEST(MdicBindata, EveryVersion) {
  scratch_dir dir;
  capture_errors errors;
  std::string path = dir.path + "/base.bin";
  // The transducer is asked for from version 2 on, which the check on get_fso_mdic_bindata
  // mirrors.
  for (uint32_t version : {1u, 2u, 3u}) {
    SCOPED_TRACE(version);
    ASSERT_TRUE(write_file_text(path, base_data(version, version >= 2, dir)));
    mdic_bindata* b = read_mdic_bindata(path.c_str());
    ASSERT_NE(nullptr, b);
    EXPECT_EQ(2u, follow_string_at_l13("run", b->base));
    EXPECT_NE(nullptr, b->case_sem);
    EXPECT_NE(nullptr, b->first);
    EXPECT_EQ(version == 3, b->second != nullptr);
    EXPECT_EQ(version >= 2, get_fso_mdic_bindata(b) != nullptr);
    uint32_t size = 0;
    // The text is compared as a C string, so it must end in a NUL that is not counted in size:
    // CODES has 7 bytes, and size must be 7.
    EXPECT_EQ(CODES, std::string(get_codes_mdic_bindata(b, &size)));
    EXPECT_EQ(CODES.size(), size);
    // Shared: another owner's release does nothing, the last one frees.
    b->refcount = 2;
    free_mdic_bindata(b, 5);
    free_mdic_bindata(b, 0);
    EXPECT_EQ(1u, b->refcount);
    free_mdic_bindata(b, 0);
  }
  EXPECT_TRUE(errors.empty());
}

TEST(MdicBindata, MalformedFiles) {
  scratch_dir dir;
  const std::string good = base_data(3, true, dir);
  // Gives a copy of the good image with the 32-bit word at byte offset at replaced, lowest byte
  // first. The image opens with four such words, so offsets 4 and 8 hit the two tags and offset 12
  // the version.
  auto with = [&](size_t at, uint32_t v) {
    std::string s = good;
    for (int i = 0; i < 4; i++) s[at + i] = (char)(v >> (8 * i));
    return s;
  };
  struct bad {
    const char* name;
    std::string bytes;
    const char* message;  // null: no report; "*": any report
  };
  // A wrong second word must be refused silently, a wrong third word with a message. The cut at 30
  // bytes keeps the 16 bytes of opening words and 14 bytes of the automaton.
  const bad cases[] = {
      {"empty", "", nullptr},
      {"second word", with(4, 7), nullptr},
      {"third word", with(8, 7), "Unknown file type"},
      {"version 0", with(12, 0), "Unknown verison"},
      {"version 4", with(12, 4), "Unknown verison"},
      {"cut in the automaton", good.substr(0, 30), "*"},
      {"cut in the code text", good.substr(0, good.size() - 40), "*"},
      {"cut before the transducer word", good.substr(0, good.size() - 2), "*"},
  };
  std::string path = dir.path + "/bad.bin";
  for (const bad& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(write_file_text(path, c.bytes));
    // Created anew for each case, so errors[0] belongs to the file just read.
    capture_errors errors;
    EXPECT_EQ(nullptr, read_mdic_bindata(path.c_str()));
    if (!c.message) {
      EXPECT_TRUE(errors.empty());
    } else {
      ASSERT_FALSE(errors.empty());
      EXPECT_EQ(0u, errors[0].first);
      if (std::string(c.message) != "*") {
        EXPECT_EQ(c.message, errors[0].second);
      }
    }
  }
  capture_errors errors;
  // A file that cannot be opened gives null without a report, like the empty one.
  EXPECT_EQ(nullptr, read_mdic_bindata((dir.path + "/missing").c_str()));
  EXPECT_TRUE(errors.empty());
}

TEST(MdicUser, OptionsAndBuildFiles) {
  scratch_dir dir;
  capture_errors errors;
  mdic_user* u = new_mdic_user();
  ASSERT_NE(nullptr, u);
  // The option "user" has no setter call of its own here: it must turn on once
  // set_user_path_mdic_user has stored a path.
  EXPECT_EQ(0u, has_option_mdic_user(u, "user"));
  EXPECT_EQ(1u, set_user_path_mdic_user(u, (dir.path + "/lexicon").c_str()));
  EXPECT_EQ(1u, has_option_mdic_user(u, "user"));
  EXPECT_EQ(1u, set_tmpdir_mdic_user(u, dir.path.c_str()));
  EXPECT_EQ(1u, set_option_mdic_user(u, "germanic"));
  EXPECT_EQ(1u, has_option_mdic_user(u, "germanic"));
  EXPECT_EQ(0u, has_option_mdic_user(u, "minus"));
  d_string_holder p;
  EXPECT_EQ(dir.path + "/tmp.mdic.a1", std::string(path_of_file_mdic_builder(p.s, "a1", u)));
  // The name "user" stands for the user path itself and gets neither the folder nor the
  // "tmp.mdic." prefix.
  EXPECT_EQ(dir.path + "/lexicon", std::string(path_of_file_mdic_builder(p.s, "user", u)));

  // A build works in a private folder, and a planted link is never written through.
  std::string target = dir.path + "/target";
  ASSERT_TRUE(write_file_text(target, "keep\n"));
  // The link sits at the name that path_of_file_mdic_builder gave for "a1". Opening it for writing
  // must fail while no build folder is open.
  ASSERT_EQ(0, symlink(target.c_str(), (dir.path + "/tmp.mdic.a1").c_str()));
  EXPECT_EQ(nullptr, get_file_mdic_builder("a1", "w", u));
  ASSERT_EQ(1u, errors.size());
  EXPECT_EQ("Unable to open " + dir.path + "/tmp.mdic.a1.", errors[0].second);
  errors.clear();
  ASSERT_EQ(1u, open_build_dir_mdic_user(u));
  // Copied, because the path is looked up again after the build folder has been closed.
  std::string build = u->build_dir->buf;
  // rfind with start position 0 can match only at the beginning, so 0 means that the build folder
  // lies inside the scratch folder.
  EXPECT_EQ(0u, build.rfind(dir.path + "/", 0));
  struct stat st;
  ASSERT_EQ(0, stat(build.c_str(), &st));
  EXPECT_EQ(0700u, st.st_mode & 0777);
  for (const char* name : {"a1", "p1"}) {
    FILE* f = get_file_mdic_builder(name, "w", u);
    ASSERT_NE(nullptr, f);
    fprintf(f, "%s line 1\n%s line 2\n", name, name);
    // Closing writes out the buffered lines before the reader opens the same files.
    fclose(f);
  }
  // The reader goes through the files in turn; a missing one counts as empty.
  set_files_mdic_builder(u, "a1,m1,p1");
  EXPECT_EQ(3u, u->file_count);
  std::vector<std::string> lines;
  d_string_holder line;
  while (read_line_mdic_builder(line.s, u)) lines.push_back(line.text());
  EXPECT_EQ((std::vector<std::string>{"a1 line 1", "a1 line 2", "p1 line 1", "p1 line 2"}), lines);
  close_build_dir_mdic_user(u);
  // stat must fail now, since closing removes the folder together with the two files in it.
  EXPECT_NE(0, stat(build.c_str(), &st));
  EXPECT_EQ("keep\n", file_text(target));
  free_mdic_user(u, 0);
  EXPECT_TRUE(errors.empty());
}

}  // namespace
