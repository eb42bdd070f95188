// The allocation-failure sweep (oom_sweep.h) over the rule speller's stored-form
// reader, its configuration-line loader and the run's work records.
#include <string>

#include "oom_sweep.h"
#include "spelling/rspeller/rspeller.h"
#include "spelling/rspeller/rspeller_kit.h"
#include "scratch_dir.h"

using namespace oom;

namespace {

// A small speller of two words with a one-entry blacklist, used for the stored form in both the
// reader and the configuration-line test.
rspeller_kit::stream_spec kit_spec() {
  rspeller_kit::stream_spec s;
  s.speller.words = {"hello", "world"};
  s.speller.accents = false;
  s.blacklist = "wrld,1\n";
  return s;
}

std::string written_rspeller(rspeller* rs) {
  return written_text([&](FILE* f) { rspeller_kit::write_stored(f, rs); });
}

}  // namespace

TEST(OutOfMemory, RspellerReader) {
  scratch_dir dir;
  // The stored form is made before the sweep, so the runs cover only reading it back from memory.
  std::vector<uint8_t> form = rspeller_kit::stored(dir, kit_spec());
  sweep("read_rspeller",
        stream_loader<rspeller>(std::string(form.begin(), form.end()), read_rspeller,
                                [](FILE* f, rspeller* rs) { rspeller_kit::write_stored(f, rs); },
                                [](rspeller* rs) { free_rspeller(rs, 0); }));
}

TEST(OutOfMemory, RspellerConfigurationLine) {
  scratch_dir dir;
  // The files named in the line are written once and read again by each run.
  dir.write("main.rs", rspeller_kit::file_bytes(rspeller_kit::stored(dir, kit_spec())));
  rspeller_kit::classifier_file(dir, "var.cl", "colr,color:colour\n");
  dir.write("words.txt", "qqword\nzzword\n");
  dir.write("predef.txt", "helo,hello\n");
  std::string line = "en: main.rs, VARIATIONS=var.cl, USER_DIC=words.txt, PREDEFINED=predef.txt, "
                     "RESTRICT_WHITESPACE_TO_COMPOUND=1";
  // The names in the line are relative, so the directory is handed over separately, with its
  // closing slash.
  std::string d = dir.path + "/";
  loader l{[line, d]() -> void* { return load_from_line_rspeller(line.c_str(), d.c_str()); },
           [](void* p) {
             // What a complete record holds: its stored members, the line's classifiers and lists.
             rspeller* rs = (rspeller*)p;
             // The stored form is followed by marks for what the line adds. A variations,
             // corrections or accepted member that is missing shows as "-", so a record that lost
             // one to a refused allocation differs from the complete text. The accepted list also
             // gives its count, which shows a list cut short.
             std::string s = written_rspeller(rs);
             s += rs->variations ? "v" : "-";
             s += rs->speller->corrections ? "p" : "-";
             s += rs->speller->accepted ? std::to_string(rs->speller->accepted->count) : "-";
             s += std::to_string(rs->restrict_whitespace);
             return s;
           },
           [](void* p) { free_rspeller((rspeller*)p, 0); }};
  sweep("load_from_line_rspeller", l);
}

TEST(OutOfMemory, RspellerRunRecords) {
  // The text is fixed, so two records compare equal; what counts here is that creation ends either
  // in null or in a record whose release leaves nothing allocated.
  loader state{[]() -> void* { return new_rspeller_state(); }, [](void*) { return std::string("state"); },
               [](void* p) { free_rspeller_state((rspeller_state*)p, 0); }};
  sweep("new_rspeller_state", state);
  loader scratch{[]() -> void* { return new_rspeller_scratch(); }, [](void*) { return std::string("scratch"); },
                 [](void* p) { free_rspeller_scratch((rspeller_scratch*)p, 0); }};
  sweep("new_rspeller_scratch", scratch);
}
