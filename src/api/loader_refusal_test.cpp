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

// Every operation of the header with its slot, its typedef (lines joined)
// and its comment, by name.
const std::map<std::string, loader_slot>& slots_of_header() {
  static const std::map<std::string, loader_slot> all = [] {
    std::map<std::string, loader_slot> out;
    std::string header = file_text(RVQB_SOURCE_DIR "/include/rvqb/rvqb.h");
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
      // A typedef too long for one line goes on with indented lines.
      while (line.rfind("typedef ", 0) == 0 && line.back() != ';' && at < header.size()) {
        end = header.find('\n', at);
        if (end == std::string::npos) end = header.size();
        std::string more = header.substr(at, end - at);
        at = end + 1;
        size_t first = more.find_first_not_of(' ');
        line += " " + (first == std::string::npos ? std::string() : more.substr(first));
      }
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
      if (!slots.count(name)) continue;
      std::string params = m[3];
      out[name] = {name, slots[name], m[1], params, comment};
    }
    return out;
  }();
  return all;
}

// Every slot of the header whose name is a loader's and which takes a path
// (a const char* parameter).
std::vector<loader_slot> loaders_of_header() {
  const std::map<std::string, loader_slot>& all = slots_of_header();
  EXPECT_FALSE(all.empty());
  std::vector<loader_slot> out;
  for (const auto& [name, l] : all)
    if (loader_name(name) && l.parameters.find("const char*") != std::string::npos) out.push_back(l);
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

// Loaders whose refusals do not meet the rule, each with the format rule that
// keeps it out. A loader here is not called: it gives an object for a file
// the others refuse, which this test could not free.
const std::map<std::string, std::string>& loaders_left() {
  static const std::map<std::string, std::string> left = {
      // Text configurations whose every line is optional: an empty text is
      // the configuration of the defaults, and a line they do not know is
      // skipped, so an empty or foreign text rightly gives an object.
      {"load_config_mdic_context", "an empty text is the defaults (compounds not expanded)"},
      {"load_config_coll_context", "an empty text is the defaults (the standard fields)"},
      {"load_txt_language_pkg_context",
       "an empty text is the defaults; a missing file gives the empty context after its report, as documented"},
  };
  return left;
}


// ---- files cut in half: a valid file of the loader's own kind, made through
// the table, then cut.

// The kind a loader reads: its name without the loader's words (load_li: li,
// get_mmap_fpat_with_plmr: fpat); "" for a name of another form.
std::string kind_of(const std::string& loader) {
  static const std::regex word("^(load_from_file_|load_|get_mmap_)(\\w+?)(_with_plmr)?$");
  std::smatch m;
  return std::regex_match(loader, m, word) ? std::string(m[2]) : std::string();
}

const loader_slot* slot_named(const std::string& name) {
  auto it = slots_of_header().find(name);
  return it == slots_of_header().end() ? nullptr : &it->second;
}

bool params_are(const loader_slot* s, const std::string& pattern) {
  return s && std::regex_match(s->parameters, std::regex(pattern));
}

// Frees an object of kind through its free_<kind> slot (owner 0); false when there is none.
bool free_of_kind(const std::string& kind, void* object) {
  const loader_slot* f = slot_named("free_" + kind);
  const std::string self = "struct " + kind + "\\* \\w+";
  if (params_are(f, self + ", u?int32_t \\w+")) {
    ((void (*)(void*, uint32_t))test_entry_table()[f->slot])(object, 0);
    return true;
  }
  if (params_are(f, self)) {
    ((void (*)(void*))test_entry_table()[f->slot])(object);
    return true;
  }
  return false;
}

// Writes object of kind to path through a writer of the table by path
// (save_<kind> or write_to_file_<kind>). False when there is none or it
// leaves no file. (Stream writers are left out: some expect
// an object filled by a build before they write it.)
bool write_of_kind(const std::string& kind, void* object, const std::string& path) {
  const std::string self = "struct " + kind + "\\* \\w+";
  for (const char* by_path : {"save_", "write_to_file_"}) {
    const loader_slot* w = slot_named(by_path + kind);
    if (!params_are(w, "const char\\* \\w+, " + self)) continue;
    // Writers give their success in several forms (1, 0, nothing): the file
    // they leave, loaded back below, is what tells.
    if (w->result == "void")
      ((void (*)(const char*, void*))test_entry_table()[w->slot])(path.c_str(), object);
    else
      ((int32_t(*)(const char*, void*))test_entry_table()[w->slot])(path.c_str(), object);
    return !file_text(path).empty();
  }
  return false;
}

// Makes a valid file of the loader's kind at path through the table (an empty
// object from new_<kind> or new_..._<kind>, or one from build_from_regex_<kind>,
// written by the kind's writer; for a mapped image, that file loaded and its
// image made by create_mmapfile_<kind>). "" when made, else why it cannot be.
std::string make_valid_file(const loader_slot& l, const std::string& path) {
  const std::string kind = kind_of(l.name);
  if (kind.empty()) return "its name gives no kind";
  // new_<kind>(void), else the first new_<words>_<kind>(void).
  const loader_slot* make = slot_named("new_" + kind);
  if (!params_are(make, "void")) {
    make = nullptr;
    const std::regex maker("^new_\\w+_" + kind + "$");
    for (const auto& [name, s] : slots_of_header())
      if (!make && std::regex_match(name, maker) && s.parameters == "void" && s.result == "struct " + kind + "*")
        make = &s;
  }
  // Else a builder from a regular expression, given a small one.
  const loader_slot* from_expression = slot_named("build_from_regex_" + kind);
  if (!make && !params_are(from_expression, "const char\\* \\w+")) from_expression = nullptr;
  if (!make && !from_expression)
    return "no new_" + kind + "(void), new_..._" + kind + "(void) or build_from_regex_" + kind +
           " makes an object of its kind";
  if (!slot_named("free_" + kind)) return "no free_" + kind + " releases one";
  if (!make) make = from_expression;
  void* object = make == from_expression ? ((void* (*)(const char*))test_entry_table()[make->slot])("ab+c")
                                         : ((void* (*)(void))test_entry_table()[make->slot])();
  if (!object) return make->name + " gave nothing";
  const bool image = l.name.rfind("get_mmap_", 0) == 0;
  const std::string plain = image ? path + ".plain" : path;
  const bool written = write_of_kind(kind, object, plain);
  free_of_kind(kind, object);
  if (!written) return "no writer of its kind by path, or none that writes an empty object";
  if (!image) return "";
  const loader_slot* load = slot_named("load_" + kind);
  const loader_slot* create = slot_named("create_mmapfile_" + kind);
  if (!params_are(load, "const char\\* \\w+") ||
      !params_are(create, "struct " + kind + "\\* \\w+, const char\\* \\w+, uint64_t\\* \\w+"))
    return "no load_" + kind + " and create_mmapfile_" + kind + " to make its image";
  void* loaded = ((void* (*)(const char*))test_entry_table()[load->slot])(plain.c_str());
  if (!loaded) return "its plain file does not load";
  uint64_t size = 0;
  const int32_t made =
      ((int32_t(*)(void*, const char*, uint64_t*))test_entry_table()[create->slot])(loaded, path.c_str(), &size);
  free_of_kind(kind, loaded);
  return made ? "" : "create_mmapfile_" + kind + " failed";
}

// Releases what a loader gave: a mapped image through free_mmap_<kind>, an
// object through free_<kind>; nothing for an integer result.
void release_loaded(const loader_slot& l, int64_t got, void* object) {
  if (l.result.find('*') == std::string::npos || !got || !object) return;
  const std::string kind = kind_of(l.name);
  if (l.name.rfind("get_mmap_", 0) == 0) {
    if (const loader_slot* f = slot_named("free_mmap_" + kind)) ((void (*)(void*))test_entry_table()[f->slot])(object);
    return;
  }
  free_of_kind(kind, object);
}

// call_by_path keeping the object given.
int64_t call_keeping(const loader_slot& l, const char* path, void** object) {
  *object = nullptr;
  if (l.result.find('*') == std::string::npos) return call_by_path(l, path);
  *object = ((void* (*)(const char*))test_entry_table()[l.slot])(path);
  return *object ? 1 : 0;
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
// A refused load_parse_repository leaves no repository current and one use
// counted, so a later init_parse_repository only counts and the categorizer
// and other layers of later tests in this process find none. The uses are
// given back so that the next start builds a repository again.
static void give_back_parse_repository_uses() {
  using release_fn = uint32_t (*)();
  while (slot_fn<release_fn>(909)()) {
  }
}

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
  give_back_parse_repository_uses();
  EXPECT_GE(checked, 3u * 30u);
}

// A valid file of the loader's own kind, made through the table, loads; cut
// in half it gives the loader's failure and one report, an error, naming the
// file. Loaders of which no valid file can be made by path alone are listed
// with the reason.
TEST(LoaderRefusals, AFileCutInHalfGivesTheFailureAndOneReportNamingTheFile) {
  scratch_dir dir;
  size_t cut = 0, listed = 0;
  for (const loader_slot& l : loaders_of_header()) {
    if (!not_by_path_alone(l).empty() || documented_failure(l) == -999 || loaders_left().count(l.name)) continue;
    SCOPED_TRACE(l.name);
    const std::string whole = dir.file(l.name + ".whole");
    std::string why;
    {
      capture_errors errors;
      why = make_valid_file(l, whole);
      void* object = nullptr;
      if (why.empty()) {
        const int64_t got = call_keeping(l, whole.c_str(), &object);
        if (got == documented_failure(l))
          why = "the file its writer makes does not load back (" + (errors.empty() ? "" : errors[0].second) + ")";
        release_loaded(l, got, object);
      }
      if (why.empty()) {
        EXPECT_TRUE(errors.empty()) << errors[0].second;
      } else {
        errors.clear();
      }
    }
    const std::string bytes = file_text(whole);
    if (why.empty() && bytes.size() < 2) why = "its valid file has fewer than two bytes";
    if (!why.empty()) {
      listed++;
      printf("not cut: %s: %s\n", l.name.c_str(), why.c_str());
      continue;
    }
    const std::string half = dir.write(l.name + ".half", bytes.substr(0, bytes.size() / 2));
    capture_errors errors;
    void* object = nullptr;
    const int64_t got = call_keeping(l, half.c_str(), &object);
    cut++;
    EXPECT_EQ(got, documented_failure(l));
    release_loaded(l, got, object);
    ASSERT_EQ(errors.size(), 1u) << (errors.empty() ? std::string("no report") : errors[1].second);
    EXPECT_EQ(errors[0].first, 0u);
    EXPECT_NE(errors[0].second.find(half), std::string::npos) << errors[0].second;
  }
  give_back_parse_repository_uses();
  printf("%zu loaders given a file cut in half, %zu listed\n", cut, listed);
  EXPECT_GE(cut, 4u);
}
