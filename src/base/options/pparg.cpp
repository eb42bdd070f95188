// The engine-wide option parser and the version reports.
#include "base/options/pparg.h"

#include <stdio.h>
#include <string.h>

#include "base/error/error.h"
#include "base/stream/stream.h"

namespace {

// Raised by -log and not lowered again in this code, so it stays 1 for the rest of the process.
int32_t log_flag = 0;

// Printed by -pph, -hpup and -puph, one item per output call.
const char* const help_lines[] = {
    "-pph:\n",
    " Prints the list of available global options\n",
    "-version:\n",
    "  Prints the version of the current system on stdout\n",
    "-CL:\n",
    "  Prints the command line that launched the command\n",
    "-op:\n",
    "  the function don't check whether the function arguments are correct\n",
    "-secure_level N\n",
    "  N=0 : no argument checking\n",
    "  N=1 : simple argument checking\n",
    "  N=2 : more complexe argument checking\n",
    "  N=3 ...\n",
    "-secure_internal N\n",
    "-fd (full debug: secure_level=2 and secure_internal=2).\n",
    "-fd2 (full debug2: secure_level=10 and secure_internal=10).\n",
    "-log:\n",
    "  Prints a log of the function called\n",
    "-traceop OPERATION\n",
    "  traces operations in which operations can be one of\n",
    "   INTER\n",
    "   DET\n",
    "  SUPP_EPSI\n",
    "   MIN\n",
    "   PRUNE\n",
    "traceop_list : displays the list of traceable operations.\n",
    "-tracefunc functionname\n",
    "  traces within a function (if possible) in which functionname is the\n",
    "  name of a function.\n",
    "-tracefunc_list: displays the list of traceable functions.\n",
};
// Catches a lost comma: two neighbouring literals would join into one entry and the count would
// drop to 29.
static_assert(sizeof help_lines / sizeof help_lines[0] == 30);

// What an option does; none marks options that are accepted without effect. An action that reads a
// value must also be listed in takes_value in scan_options, or its value would be scanned as an
// option.
enum class action { help, version, echo, none, log, date, tracefunc, tracefunc_list, traceop, traceop_list };

struct option_row {
  const char* name;
  action act;
  // False for the help options: they stay in the vector, so a command's own parser still sees
  // them.
  bool removed;
};

constexpr option_row option_rows[] = {
    {"-pph", action::help, false},
    {"-hpup", action::help, false},
    {"-puph", action::help, false},
    {"-version", action::version, true},
    {"-CL", action::echo, true},
    {"-op", action::none, true},
    {"-insecure", action::none, true},
    {"-fd", action::none, true},
    {"-fd2", action::none, true},
    {"-no_valgrind", action::none, true},
    {"-log", action::log, true},
    {"-compatibility_date", action::date, true},
    {"-tracefunc", action::tracefunc, true},
    {"-tracefunc_list", action::tracefunc_list, true},
    {"-traceop", action::traceop, true},
    {"-traceop_list", action::traceop_list, true},
};
static_assert(sizeof option_rows / sizeof option_rows[0] == 16);

// Compares whole texts, so "-fd" does not match "-fd2" and the row order does not matter. Null
// means the argument is not an engine option.
const option_row* find_option(const char* arg) {
  for (const option_row& row : option_rows)
    if (strcmp(arg, row.name) == 0) return &row;
  return nullptr;
}

// Decimal value of text as the C library's atoi reads it, clamped to 32 bits.
int32_t parse_date(const char* text) {
  const char* p = text;
  while (*p == ' ' || (*p >= '\t' && *p <= '\r')) p++;
  bool negative = *p == '-';
  if (*p == '-' || *p == '+') p++;
  int64_t value = 0;
  while (*p >= '0' && *p <= '9') {
    // Stops growing once past INT32_MAX, so value stays at or below 21474836479 and cannot
    // overflow. "99999999999" stops at 9999999999 after ten digits, the last digit is skipped, and
    // the result is clamped to 2147483647.
    if (value <= INT32_MAX) value = value * 10 + (*p - '0');
    p++;
  }
  if (negative) value = -value;
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return (int32_t)value;
}

// The help text on standard output.
void print_help(void) {
  for (const char* line : help_lines) fputs(line, stdout);
  fflush(stdout);
}

// Scans argv from element 1 and acts on each engine option. With remove set, consumed
// options and their values are replaced by null. Returns the number replaced.
int32_t scan_options(int32_t argc, char** argv, bool remove) {
  int32_t removed = 0;
  // Leaves a hole instead of shifting entries, so the indexes of the running scan stay valid;
  // pparg_internal closes the holes. Without remove it does nothing and the count stays 0.
  auto drop = [&](int32_t i) {
    if (remove && argv[i]) {
      argv[i] = nullptr;
      removed++;
    }
  };
  for (int32_t i = 1; i < argc; i++) {
    if (!argv[i]) continue;
    const option_row* row = find_option(argv[i]);
    if (!row) continue;
    // The bound is tested before the entry is read, so argv[argc] is not touched. A null next
    // entry counts as a missing value.
    bool has_value = i + 1 < argc && argv[i + 1];
    switch (row->act) {
      case action::help:
        print_help();
        break;
      case action::version:
        printf("pp version: %s\n", PPARG_VERSION);
        printf("PPVERSION ID: %d\n", PPARG_VERSION_ID);
        printf("ROZod version: %s\n", LIB_VERSION);
        fflush(stdout);
        break;
      case action::echo:
        // Runs before this option is dropped, so -CL prints itself, while options already removed
        // are null by now and are skipped.
        for (int32_t j = 0; j < argc; j++)
          if (argv[j]) printf("%s ", argv[j]);
        printf("\n");
        fflush(stdout);
        break;
      case action::none:
        break;
      case action::log:
        log_flag = 1;
        break;
      case action::date:
        if (has_value)
          set_compatibility_date(parse_date(argv[i + 1]));
        else
          REPORT_ERROR(ERR_ERROR, "Missing argument after the option -compatibility_date");
        break;
      case action::tracefunc:
        if (has_value)
          REPORT_ERROR(ERR_WARNING, "-tracefunc is deprecated");
        else
          REPORT_ERROR(ERR_ERROR, "The option -tracefunc should be followed by a function name");
        break;
      case action::tracefunc_list:
        REPORT_ERROR(ERR_WARNING, "-tracefunc_list is deprecated");
        break;
      case action::traceop:
        if (has_value)
          REPORT_ERROR(ERR_WARNING, "-traceop is deprecated");
        else
          REPORT_ERROR(ERR_ERROR, "The option -traceop should be followed by an operation name");
        break;
      case action::traceop_list:
        REPORT_ERROR(ERR_WARNING, "-traceop_list is deprecated");
        break;
    }
    bool takes_value = row->act == action::date || row->act == action::tracefunc || row->act == action::traceop;
    // An option with a missing value is dropped too, so the command does not meet it after the
    // error was reported.
    if (row->removed) drop(i);
    // The skip applies with and without remove: in "-traceop -log z", -log is the value and does
    // not set the flag.
    if (takes_value && has_value) {
      drop(i + 1);
      i++;  // the value is consumed whatever it holds
    }
  }
  return removed;
}

}  // namespace

void pparg_internal(int32_t* argc, char*** argv) {
  if (!argc || !argv || !*argv) return;
  char** v = *argv;
  int32_t n = *argc;
  if (scan_options(n, v, true) == 0) return;
  // Close up the removed entries from element 1, keeping the order.
  int32_t kept = 1;
  // kept does not pass i, so the move in place overwrites nothing still to be read. {cmd, null,
  // null, -x} becomes {cmd, -x} with kept 2.
  for (int32_t i = 1; i < n; i++)
    if (v[i]) v[kept++] = v[i];
  // Clears the leftover slots, so moved entries do not show twice and the new argv[argc] is null.
  for (int32_t i = kept; i < n; i++) v[i] = nullptr;
  *argc = kept < n ? kept : n;
}

void pparg(int32_t argc, char** argv) {
  if (!argv) return;
  scan_options(argc, argv, false);
}

const char* get_lib_version(void) { return LIB_VERSION; }

int32_t test_control(int64_t a, int64_t b, int64_t c) {
  report_error_text(ERR_ERROR, "not a debug build\n");
  return 0;
}

int32_t get_log_flag_pparg(void) { return log_flag; }
