// The index tool's command line: the input split at NUL bytes into the
// arguments, handed to the option parser (slot 2643) and the run-mode check
// (slot 2642) as a host calls them. A refused line is exactly one report with
// code 0, an accepted line none; a line the check accepts the parser takes
// whole, except after -match_wildcard_expander, which the check takes as a
// flag and the parser as an option with a value.
#include <stdlib.h>
#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include "search/serve/tool_options/tool_options.h"
#include "harness.h"
#include "containers/string_map/string_map.h"
#include "api/entry_table.h"
#include "base/error/error.h"

namespace {

uint64_t reports, errors;

void count_report(uint32_t code, const char*) {
  reports++;
  if (code == ERR_ERROR) errors++;
}

void** entry_table() {
  static void** table = [] {
    static void* slots[ENTRY_SLOT_COUNT] = {};
    fill_entry_slots(slots);
    return slots;
  }();
  return table;
}

const char SEPARATOR = '\0';

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> words = {"index_tool"};
  std::string word;
  for (size_t i = 0; i < size; i++) {
    if ((char)data[i] == SEPARATOR) {
      words.push_back(word);
      word.clear();
    } else {
      word.push_back((char)data[i]);
    }
  }
  if (size) words.push_back(word);
  // Exactly argc pointers: a read past the last argument is caught.
  const int32_t argc = (int32_t)words.size();
  std::unique_ptr<const char*[]> argv(new const char*[words.size()]);
  bool match_expander = false;
  for (size_t i = 0; i < words.size(); i++) {
    argv[i] = words[i].c_str();
    if (words[i] == "-match_wildcard_expander") match_expander = true;
  }

  void** table = entry_table();
  auto parse = (decltype(&parse_options_qix))table[2643];
  auto check = (decltype(&check_run_mode_qix))table[2642];
  set_error_handler(count_report);
  reports = errors = 0;
  string_map* options = new_string_map();
  const int32_t parsed = parse(options, argc, argv.get());
  if (reports) abort();  // the parser refuses nothing
  const int32_t checked = check(argc, argv.get());
  if (checked ? reports != 0 : (errors != 1 || reports != 1)) abort();
  if (checked && !parsed && !match_expander) abort();
  release_string_map(options, 0);
  fuzz::quiet_errors();
  return 0;
}

void fuzz_seeds(std::vector<std::string>& out) {
  const std::vector<std::vector<std::string>> lines = {
      {"-query", "-prefix", "p", "-port", "7000", "-log_level", "1", "-log_prefix", "q", "-thread", "4"},
      {"-query", "-multi_prefix", "2", "a", "b", "-acc_size", "10", "-mmap", "2x"},
      {"-query", "-vsvr", "2", "h1", "1", "h2", "2", "-port", "80", "-vsvr_conf", "c"},
      {"-query", "-main_aux_prefix", "m", "a", "-phrase_recognizer", "en", "f", "-qis_allow_inexact_matches"},
      {"-build", "-prefix", "p", "-tkzo", "t", "-fields", "f", "-sent_tkzo", "s", "-flatsite", "f", "-doc_start",
       "a", "-doc_end", "b", "-url_start", "c", "-url_end", "d", "-type_start", "e", "-type_end", "g",
       "-default_type", "txt", "-date_field", "h", "-ext", "txt", "txt", "-boolean_term_separator", "|",
       "-preserve_flatsite_tags", "1"},
      {"-build", "-prefix", "p", "-tkzo", "t", "-fields", "f", "-sent_tkzo", "s", "-list", "l", "-ext", "txt",
       "linetxt", "-preprocessor_plugin", "htm", "html", ";", "conv", "-builder", "b", "-listen_address",
       "127.0.0.1"},
      {"-virtual_builder_server", "-qbs_port", "9", "-bes", "-bes_host", "h", "-bes_qs_port", "1", "-bes",
       "-bes_bs_port", "2"},
      {"-check", "-prefix", "p", "-list", "l", "-ext", "txt", "txt", "-tkzo", "t", "-fields", "f", "-sent_tkzo", "s"},
      {"-create_mmap", "-prefix", "p", "-sort", "-new_prefix", "n", "-op"},
      {"-union_wildcard_expander", "a", "b", "-match_wildcard_expander", "-x_coord_field", "-list", "--help"},
      {"-build_patch", "-prefix", "p", "-bool", "b", "-date_start", "-protocol"},
  };
  for (const std::vector<std::string>& line : lines) {
    std::string bytes;
    for (size_t i = 0; i < line.size(); i++) {
      if (i) bytes.push_back(SEPARATOR);
      bytes += line[i];
    }
    out.push_back(bytes);
  }
}
