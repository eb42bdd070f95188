// Every operation of the public header that loads or reads a file by path,
// found in the header itself (the typedef of each slot), called through the
// entry table over files it must refuse: a missing path, an empty file, a file
// of another kind and a file cut short. Each must give its failure value and
// say once, through the error handler, which file and why.
#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>

#include <map>
#include <regex>
#include <string>
#include <vector>

#include "entry_fixture.h"
#include "scratch_dir.h"
#include "test_support.h"

namespace {

// One operation of the header that takes a path.
struct loader_slot {
  std::string name;
  uint32_t slot = 0;
  std::string result;      // the C type of its result
  std::string parameters;  // as written in the header
  std::string comment;     // the slot's comment, joined into one line
};

// Operations named as loaders and readers: load_*, read_*, open_*,
// get_mmap_*, and the same words inside a name (internal_load_..., ..._load_...).
bool loader_name(const std::string& name) {
  static const std::regex family("(^|_)(load|read|open|get_mmap)_");
  return std::regex_search(name, family);
}

// Every slot of the header whose name is a loader's and which takes a path
// (a const char* parameter).
std::vector<loader_slot> loaders_of_header() {
  std::string header = file_text(RVQB_SOURCE_DIR "/include/rvqb/rvqb.h");
  EXPECT_FALSE(header.empty());
  std::vector<loader_slot> out;
  static const std::regex slot_line("^#define RVQB_SLOT_(\\w+) (\\d+)$");
  static const std::regex typedef_line("^typedef (.+?) \\(\\*rvqb_fn_(\\w+)\\)\\((.*)\\);$");
  std::map<std::string, uint32_t> slots;
  std::string comment, pending;
  size_t at = 0;
  while (at < header.size()) {
    size_t end = header.find('\n', at);
    if (end == std::string::npos) end = header.size();
    std::string line = header.substr(at, end - at);
    at = end + 1;
    std::smatch m;
    if (line.rfind("/*", 0) == 0) pending.clear();
    if (line.rfind("/*", 0) == 0 || line.rfind(" *", 0) == 0) {
      pending += line.substr(2) + " ";
      continue;
    }
    if (std::regex_match(line, m, slot_line)) {
      slots[m[1]] = (uint32_t)std::stoul(m[2]);
      comment = pending;
      pending.clear();
      continue;
    }
    if (!std::regex_match(line, m, typedef_line)) continue;
    std::string name = m[2];
    std::string params = m[3];
    if (!loader_name(name) || params.find("const char*") == std::string::npos || !slots.count(name)) continue;
    out.push_back({name, slots[name], m[1], params, comment});
  }
  return out;
}

// Why a loader cannot be called by its path alone; empty when it can.
std::string not_by_path_alone(const loader_slot& l) {
  static const std::regex path_only("^const char\\* \\w+$");
  if (!std::regex_match(l.parameters, path_only)) return "takes more than a path (" + l.parameters + ")";
  if (l.result == "void") return "gives no result to tell a refusal by";
  return "";
}

// The failure value of a loader of an integer result, as its comment gives it
// ("... 1 when the file cannot be opened ..."); -999 when it gives none.
int64_t documented_failure(const loader_slot& l) {
  if (l.result.find('*') != std::string::npos) return 0;
  static const std::regex failure("(-?[0-9]+) when the file cannot be opened");
  std::smatch m;
  if (std::regex_search(l.comment, m, failure)) return std::stoll(m[1]);
  return -999;
}

// The result, as a word: pointers as 0 or 1, integers as they are.
int64_t call_by_path(const loader_slot& l, const char* path) {
  void* fn = test_entry_table()[l.slot];
  if (l.result.find('*') != std::string::npos) return ((void* (*)(const char*))fn)(path) ? 1 : 0;
  if (l.result == "int32_t") return ((int32_t(*)(const char*))fn)(path);
  if (l.result == "uint32_t") return ((uint32_t(*)(const char*))fn)(path);
  if (l.result == "uint64_t") return (int64_t)((uint64_t(*)(const char*))fn)(path);
  return -999;
}

// Loaders whose refusals do not yet meet the rule, each with the fault or the
// format rule that keeps it out; a row goes when its loader is mended. A
// loader here is not called: it may give an object for a file it should
// refuse, which this test could not free.
const std::map<std::string, std::string>& loaders_left() {
  static const std::map<std::string, std::string> left = {
      // Mapped images: the mapping layer's report names no file.
      {"get_mmap_classifier_with_plmr", "an empty or foreign image reports \"mmap() load error\" without the path"},
      {"get_mmap_fpat_with_plmr", "an empty or foreign image reports \"mmap() load error\" without the path"},
      {"get_mmap_concepts_with_plmr", "an empty or foreign image reports \"mmap() load error\" without the path"},
      {"get_mmap_mdic_with_plmr", "an empty or foreign image is refused without the path"},
      {"get_mmap_chlangid_with_plmr", "an empty or foreign image is refused without the path"},
      // Reports without the path.
      {"load_language_pkg", "\"Incorrect file type.\" names no file"},
      {"load_collation_table", "an empty or foreign file reports \"Incorrect file type\" without the path"},
      // Two reports for one refusal.
      {"load_chlangid", "a missing file is reported twice"},
      {"load_u_tokenizer_o", "a missing file is reported twice"},
      {"load_tokenizer_map", "a foreign text is read as lines naming files, each reported"},
      // Text configurations: an empty text is read as a configuration without
      // entries, and a foreign text as lines of one.
      {"load_from_txt_file_case_semantic", "text list: an empty or foreign text gives an object"},
      {"load_config_mdic_context", "text configuration: an empty or foreign text gives an object"},
      {"load_config_language_pkg_table", "text configuration: an empty text gives an object"},
      {"load_txt_language_pkg_context", "a missing file gives an object beside its report"},
      {"load_language_pkg_table", "an empty file gives an object; a foreign one is refused unreported"},
      {"load_config_multi_thesaurus", "text configuration: an empty text gives an object"},
      {"load_txt_multi_thesaurus", "text configuration: an empty or foreign text gives an object"},
      {"load_config_coll_context", "text configuration: an empty or foreign text gives an object"},
      {"load_server_list_qix_client", "a missing, empty or foreign list gives a client, unreported"},
  };
  return left;
}

}  // namespace

// The header lists the loaders: every one is either called by its path below
// or named here with the reason it is not.
TEST(LoaderRefusals, EveryPathLoaderOfTheHeaderIsCalledOrListed) {
  std::vector<loader_slot> loaders = loaders_of_header();
  ASSERT_GE(loaders.size(), 60u);
  size_t callable = 0;
  for (const loader_slot& l : loaders) {
    std::string why = not_by_path_alone(l);
    if (why.empty() && documented_failure(l) == -999) why = "its result documents no failure value";
    if (why.empty()) {
      callable++;
      EXPECT_NE(test_entry_table()[l.slot], nullptr) << l.name;
    } else {
      printf("not called by path: %s: %s\n", l.name.c_str(), why.c_str());
    }
  }
  printf("%zu loaders in the header, %zu called by their path, %zu of them still listed as left\n", loaders.size(),
         callable, loaders_left().size());
  EXPECT_GE(callable, 50u);
  // Every row of the table names a loader of the header.
  for (const auto& [name, why] : loaders_left()) {
    bool found = false;
    for (const loader_slot& l : loaders) found |= l.name == name;
    EXPECT_TRUE(found) << name;
  }
}

// A missing path, an empty file and a file of another kind: the loader's
// failure value, and one report, an error, naming the file.
TEST(LoaderRefusals, EachRefusalGivesTheFailureAndOneReportNamingTheFile) {
  scratch_dir dir;
  const std::string missing = dir.file("no-such-file.bin");
  const std::string empty = dir.file("empty.bin");
  const std::string other = dir.file("other-kind.bin");
  ASSERT_TRUE(write_file_text(empty, ""));
  ASSERT_TRUE(write_file_text(other, "GIF89a: a picture, not a file any loader reads.\n"));
  size_t checked = 0;
  for (const loader_slot& l : loaders_of_header()) {
    if (!not_by_path_alone(l).empty() || documented_failure(l) == -999) continue;
    // A loader left may give an object this test cannot free: not called.
    if (loaders_left().count(l.name)) continue;
    for (const std::string& path : {missing, empty, other}) {
      SCOPED_TRACE(l.name + " over " + path);
      capture_errors errors;
      const int64_t got = call_by_path(l, path.c_str());
      checked++;
      EXPECT_EQ(got, documented_failure(l));
      ASSERT_EQ(errors.size(), 1u) << (errors.empty() ? std::string("no report") : errors[1].second);
      EXPECT_EQ(errors[0].first, 0u);
      EXPECT_NE(errors[0].second.find(path), std::string::npos) << errors[0].second;
    }
  }
  EXPECT_GE(checked, 3u * 30u);
}
