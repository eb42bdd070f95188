// What the data tools (rvqb_langmodel, rvqb_speller, rvqb_chinesedic,
// rvqb_thaidic, rvqb_jadic) share: reports written to standard error under
// the tool's name and counted, the help request, a private working
// directory, and the last step of the dictionary tools, which load the file
// they wrote back before they say it is done.
#pragma once

#include <errno.h>
#include <locale.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "base/error/error.h"
#include "unicode/u_tokenizer_o/tokenizer_o.h"
#include "cjk/tokenizer_files/u_tokenizer_loader.h"

namespace tool_run {

// The tool's name, which starts every line it writes.
inline const char* name = "rvqb";
// Errors (and memory-limit reports) seen since the start.
inline int errors = 0;
// A report this returns true for is neither printed nor counted.
inline bool (*skip_report)(uint32_t code, const char* text) = nullptr;

inline void on_report(uint32_t code, const char* text) {
  if (skip_report && skip_report(code, text)) return;
  fprintf(stderr, "%s: %s%s\n", name, code == 1 ? "warning: " : "", text ? text : "");
  if (code == 0 || code == 2) errors++;
}

// Sets the C locale for numbers and the tool's name. True when the command
// line asks for help, which has then been printed on standard output.
inline bool start(const char* tool, int argc, char** argv, void (*usage)(FILE*)) {
  setlocale(LC_NUMERIC, "C");
  name = tool;
  if (argc == 2 && (strcmp(argv[1], "--help") == 0 || strcmp(argv[1], "-h") == 0)) {
    usage(stdout);
    return true;
  }
  return false;
}

// From here on the engine's reports go through on_report.
inline void take_reports() { set_error_handler(on_report); }

// A new private directory under $TMPDIR (or /tmp) into dir; false, said on
// standard error, when it cannot be made.
inline bool make_work_dir(std::string* dir) {
  const char* tmp = getenv("TMPDIR");
  *dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/" + name + "_XXXXXX";
  if (mkdtemp(dir->data())) return true;
  fprintf(stderr, "%s: cannot make a working directory: %s\n", name, strerror(errno));
  return false;
}

// The last step of a tool that writes a tokenizer file: 1 (after removing
// out) when the build failed or reported an error, 1 when out does not load
// back, else 0 with "wrote OUT" (after the detail, when given).
inline int finish_tokenizer_file(const std::string& out, bool built, const char* what, const std::string& detail) {
  if (!built || errors) {
    unlink(out.c_str());
    fprintf(stderr, "%s: no %s made\n", name, what);
    return 1;
  }
  u_tokenizer_o* t = load_u_tokenizer_o(out.c_str());
  if (!t || errors) {
    fprintf(stderr, "%s: %s does not load back\n", name, out.c_str());
    return 1;
  }
  t->free(t, 0);
  fprintf(stderr, "%s: %swrote %s\n", name, detail.c_str(), out.c_str());
  return 0;
}

}  // namespace tool_run
