// The host program: loads librvqb.so as a host platform would, reports what
// the library offers, routes one allocation through a host pool and tears down.
// "rvqb_tool categorize RULES DOC..." builds a categorizer from a rules file
// and prints the ranked categories of each document; with no argument the
// report is followed by that command on the sample under tests/data/categorize.
// "rvqb_tool identify MODEL FILE..." names the language and the character
// encoding of each file with a language identification model.
// "rvqb_tool serve OPTIONS" loads an index and answers index requests on a
// socket (127.0.0.1 unless told otherwise) until SIGTERM.
#include <arpa/inet.h>
#include <dirent.h>
#include <errno.h>
#include <linux/sockios.h>
#include <limits.h>
#include <locale.h>
#include <netinet/in.h>
#include <linux/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <time.h>
#include <setjmp.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <thread>
#include <string>
#include <vector>

#include "index_serve.h"
#include "minimal_host.h"
#include "rvqb/rvqb.h"

namespace {

// Both ends are inclusive, so {3, 9, "api"} covers seven slots. The report adds up runs by owner
// name, so one owner may have many runs, but runs must not overlap or the shared slots would be
// counted twice.
struct slot_run {
  uint32_t first, last;
  const char* owner;
};

// The engine's modules, as its source tree names them, that own each run of
// slots: the folder under src/ that defines each slot's operation (a slot
// with no operation yet, or one whose operation a macro defines, goes with
// the run before it).
const slot_run k_runs[] = {
    {3, 9, "api"}, {10, 11, "containers"}, {12, 12, "base"}, {13, 19, "containers"}, {20, 20, "base"},
    {21, 27, "containers"}, {28, 32, "tokenizers"}, {33, 60, "langid"}, {61, 77, "tokenizers"},
    {78, 93, "encoding"}, {94, 112, "termlookup"}, {113, 206, "extract"}, {207, 207, "base"},
    {208, 214, "extract"}, {215, 215, "crawler"}, {216, 217, "extract"}, {218, 294, "base"},
    {295, 295, "memory"}, {296, 338, "base"}, {339, 345, "containers"}, {346, 361, "base"},
    {362, 365, "containers"}, {366, 366, "base"}, {367, 370, "containers"}, {371, 371, "base"},
    {372, 385, "containers"}, {386, 386, "base"}, {387, 406, "containers"}, {407, 407, "base"},
    {408, 438, "containers"}, {439, 439, "base"}, {440, 445, "containers"}, {446, 473, "base"},
    {474, 530, "patterns"}, {531, 534, "parsekit"}, {535, 552, "patterns"}, {553, 577, "containers"},
    {578, 578, "base"}, {579, 580, "containers"}, {581, 581, "base"}, {582, 584, "containers"},
    {585, 585, "base"}, {586, 588, "containers"}, {589, 589, "base"}, {590, 616, "containers"},
    {617, 649, "tagging"}, {650, 651, "filters"}, {652, 680, "facts"}, {681, 693, "base"},
    {694, 697, "containers"}, {698, 714, "categorize"}, {715, 715, "base"}, {716, 746, "categorize"},
    {747, 747, "base"}, {748, 796, "categorize"}, {797, 797, "base"}, {798, 818, "categorize"},
    {819, 819, "base"}, {820, 829, "categorize"}, {830, 836, "memory"}, {837, 859, "base"},
    {860, 895, "morphology"}, {896, 905, "extract"}, {906, 963, "parsekit"}, {964, 974, "containers"},
    {975, 975, "base"}, {976, 984, "containers"}, {985, 991, "search"}, {992, 1007, "tokenizers"},
    {1008, 1008, "base"}, {1009, 1010, "tokenizers"}, {1011, 1013, "base"}, {1014, 1025, "tokenizers"},
    {1026, 1032, "containers"}, {1033, 1091, "net"}, {1092, 1093, "containers"}, {1094, 1243, "base"},
    {1244, 1252, "containers"}, {1253, 1267, "summarize"}, {1268, 1268, "base"}, {1269, 1289, "summarize"},
    {1290, 1292, "base"}, {1293, 1342, "summarize"}, {1343, 1343, "base"}, {1344, 1351, "summarize"},
    {1352, 1352, "base"}, {1353, 1362, "summarize"}, {1363, 1363, "filters"}, {1364, 1369, "threads"},
    {1370, 1370, "base"}, {1371, 1410, "threads"}, {1411, 1418, "thesaurus"}, {1419, 1477, "base"},
    {1478, 1478, "extract"}, {1479, 1479, "unicode"}, {1480, 1503, "extract"}, {1504, 1507, "filters"},
    {1508, 1513, "extract"}, {1514, 1514, "categorize"}, {1515, 1516, "extract"}, {1517, 1521, "tokenizers"},
    {1522, 1523, "base"}, {1524, 1524, "automata"}, {1525, 1531, "tokenizers"}, {1532, 1532, "unicode"},
    {1533, 1537, "tokenizers"}, {1538, 1547, "extract"}, {1548, 1548, "search"}, {1549, 1561, "extract"},
    {1562, 1612, "unicode"}, {1613, 1613, "containers"}, {1614, 1617, "unicode"}, {1618, 1633, "filters"},
    {1634, 1671, "automata"}, {1672, 1672, "search"}, {1673, 1770, "crf"}, {1771, 1771, "base"},
    {1772, 1818, "crf"}, {1819, 1835, "net"}, {1836, 1852, "cjk"}, {1853, 1853, "encoding"},
    {1854, 1859, "cjk"}, {1860, 1860, "unicode"}, {1861, 1864, "cjk"}, {1865, 1865, "unicode"},
    {1866, 1873, "cjk"}, {1874, 1874, "encoding"}, {1875, 1875, "cjk"}, {1876, 1876, "tokenizers"},
    {1877, 1885, "cjk"}, {1886, 1886, "encoding"}, {1887, 1887, "tokenizers"}, {1888, 1891, "cjk"},
    {1892, 1892, "unicode"}, {1893, 1893, "encoding"}, {1894, 1894, "base"}, {1895, 1921, "cjk"},
    {1922, 1922, "base"}, {1923, 1930, "cjk"}, {1931, 1931, "base"}, {1932, 1932, "encoding"},
    {1933, 1940, "cjk"}, {1941, 1942, "unicode"}, {1943, 1954, "cjk"}, {1955, 1955, "tokenizers"},
    {1956, 1957, "cjk"}, {1958, 1958, "tokenizers"}, {1959, 1959, "cjk"}, {1960, 1960, "unicode"},
    {1961, 1962, "tokenizers"}, {1963, 1966, "cjk"}, {1967, 1967, "unicode"}, {1968, 1968, "base"},
    {1969, 1969, "cjk"}, {1970, 1970, "base"}, {1971, 1973, "unicode"}, {1974, 1993, "containers"},
    {1994, 1994, "base"}, {1995, 2007, "containers"}, {2008, 2008, "base"}, {2009, 2010, "containers"},
    {2011, 2011, "base"}, {2012, 2037, "containers"}, {2038, 2038, "base"}, {2039, 2062, "containers"},
    {2063, 2066, "base"}, {2067, 2253, "rules"}, {2254, 2410, "http"}, {2411, 2411, "base"},
    {2412, 2421, "http"}, {2422, 2422, "base"}, {2423, 2430, "http"}, {2431, 2431, "base"},
    {2432, 2480, "http"}, {2481, 2495, "sentiment"}, {2496, 2496, "crawler"}, {2497, 2517, "sentiment"},
    {2518, 2518, "containers"}, {2519, 2586, "sentiment"}, {2587, 2588, "base"}, {2589, 2656, "search"},
    {2657, 2657, "base"}, {2658, 2796, "search"}, {2797, 2797, "base"}, {2798, 2850, "search"},
    {2851, 2851, "base"}, {2852, 2876, "search"}, {2877, 2877, "base"}, {2878, 2878, "search"},
    {2879, 2879, "base"}, {2880, 2960, "search"}, {2961, 2961, "base"}, {2962, 2988, "search"},
    {2989, 2990, "base"}, {2991, 3057, "search"}, {3058, 3210, "crawler"}, {3211, 3211, "base"},
    {3212, 3217, "crawler"}, {3218, 3218, "base"}, {3219, 3269, "crawler"}, {3270, 3273, "tokenizers"},
    {3274, 3274, "base"}, {3275, 3291, "tokenizers"}, {3292, 3293, "unicode"}, {3294, 3294, "cjk"},
    {3295, 3302, "unicode"}, {3303, 3303, "cjk"}, {3304, 3304, "unicode"}, {3305, 3305, "cjk"},
    {3306, 3313, "unicode"}, {3314, 3317, "cjk"},
};

// The null slots and the pool's slot hold no operation.
bool is_empty_slot(uint32_t s) {
  static const uint32_t null_slots[] = {RVQB_NULL_SLOTS};
  for (uint32_t n : null_slots)
    if (s == n) return true;
  return s == RVQB_SLOT_pool;
}

// ---- where the library and the sample are

// A path relative to the prefix of an installed rvqb_tool (PREFIX/bin/rvqb_tool)
// when it exists there; "" for a tool run from its build tree.
std::string installed(const char* relative) {
  char exe[4096];
  // readlink does not write a terminating NUL, so the size passed leaves one byte free for it. A
  // failure leads callers to the build tree paths, as a missing file does.
  ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n <= 0) return "";
  exe[n] = 0;
  std::string dir(exe);
  // /opt/x/bin/rvqb_tool becomes /opt/x/bin, so the path tried is /opt/x/bin/../ plus relative.
  // realpath then resolves the ".." and fails when nothing exists there, which gives "".
  dir.erase(dir.rfind('/'));
  std::string path = dir + "/../" + relative;
  char resolved[PATH_MAX];
  return realpath(path.c_str(), resolved) ? std::string(resolved) : "";
}

// The library beside an installed tool, else the one built with it.
std::string library_path() {
  std::string p = installed(RVQB_INSTALL_LIBRARY);
  return p.empty() ? RVQB_SO_PATH : p;
}

// The categorization sample: installed with the tool, else in the source tree.
std::string sample_dir() {
  std::string p = installed(RVQB_INSTALL_SAMPLE);
  return p.empty() ? RVQB_SAMPLE_DIR : p;
}

// ---- categorize

std::string g_work_dir;  // removed on every way out of the command

// Only direct entries are unlinked, and rmdir succeeds only on an empty directory, so the commands
// must keep the work directory flat. Clearing the name makes a second call do nothing, and a call
// before a directory was made returns at once.
void remove_work_dir() {
  if (g_work_dir.empty()) return;
  if (DIR* d = opendir(g_work_dir.c_str())) {
    while (dirent* e = readdir(d)) {
      if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0) continue;
      unlink((g_work_dir + "/" + e->d_name).c_str());
    }
    closedir(d);
  }
  rmdir(g_work_dir.c_str());
  g_work_dir.clear();
}

// Prints each report; an error or a memory failure ends the command.
void print_report(uint32_t code, const char* text) {
  fprintf(stderr, "%s%s\n", code == 1 ? "warning: " : "", text ? text : "");
  // Codes 0 and 2 end the process from inside the engine's call, so no cleanup in the callers runs
  // and the work directory has to go first. Other codes return to the engine. identify uses the
  // same handler without a work directory, where the removal does nothing.
  if (code == 0 || code == 2) {
    remove_work_dir();
    exit(1);
  }
}

bool read_file(const char* path, std::string* out) {
  FILE* f = fopen(path, "rb");
  if (!f) return false;
  char buf[16384];
  size_t n;
  out->clear();
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) out->append(buf, n);
  fclose(f);
  return true;
}

bool write_file(const std::string& path, const std::string& bytes) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return false;
  // The result is kept in ok so that fclose runs even after a short write. The result of fclose
  // counts too, because buffered bytes may be written only then and a full disk can first show up
  // at closing.
  bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return fclose(f) == 0 && ok;
}

const char* base_name(const char* path) {
  const char* slash = strrchr(path, '/');
  return slash ? slash + 1 : path;
}

using build_fn = void* (*)(const char*, const char*, const char*, const char*, const char*, const char*,
                           const char*, const char*, const char*, int32_t, int32_t, int32_t, const char*,
                           const char*, const char*, const char*, int32_t, const char*, void*, void*, const char*,
                           int32_t, const char*, void*, void*, int32_t, const char*, void*, const char*);

// Builds from rules (in a private directory), then categorizes each document.
int categorize(void** table, const char* rules, const char* const* docs, int n_docs) {
  char dir_template[] = "/tmp/rvqb_categorize_XXXXXX";
  if (!mkdtemp(dir_template)) {
    perror("mkdtemp");
    return 1;
  }
  // The name is recorded before the handler is installed, so a fatal report from a later engine
  // call removes the directory before the process exits.
  g_work_dir = dir_template;
  mh_slot<void (*)(void (*)(uint32_t, const char*))>(table, 294)(print_report);
  std::string bytes, copy = g_work_dir + "/rules";
  if (!read_file(rules, &bytes) || !write_file(copy, bytes)) {
    fprintf(stderr, "%s: cannot open file\n", rules);
    remove_work_dir();
    return 1;
  }
  // A companion file with the suffix ".wt" is optional: for rules "a/r" the file "a/r.wt" is
  // copied to "rules.wt", beside the copied rules. Reusing bytes loses nothing, since the rules
  // are already written.
  if (read_file((std::string(rules) + ".wt").c_str(), &bytes)) write_file(copy + ".wt", bytes);

  // The build call takes the tokenizer as a file path, so the default tokenizer object is made,
  // written to words.tok and released. The || stops at a null object, so the writer is not called
  // without a tokenizer.
  std::string tokenizer = g_work_dir + "/words.tok";
  void* tok = mh_slot<void* (*)(void*)>(table, 1534)(nullptr);
  if (!tok || mh_slot<int32_t (*)(const char*, void*)>(table, 1520)(tokenizer.c_str(), tok) != 1) {
    fprintf(stderr, "cannot make the default tokenizer\n");
    remove_work_dir();
    return 1;
  }
  mh_slot<void (*)(void*, int32_t)>(table, 1529)(tok, 0);

  // mh_slot only casts the table entry, so nothing checks this argument list against the engine:
  // build_fn and the positions here have to match slot 761. The copied rules come first, the
  // tokenizer file second.
  void* built = mh_slot<build_fn>(table, 761)(copy.c_str(), tokenizer.c_str(), nullptr, nullptr, nullptr, nullptr,
                                              nullptr, nullptr, nullptr, 0, 2, 0, nullptr, nullptr, nullptr,
                                              nullptr, 0, nullptr, nullptr, nullptr, nullptr, 0, nullptr, nullptr,
                                              nullptr, 0, nullptr, nullptr, nullptr);
  if (!built) {
    fprintf(stderr, "%s: no categorizer was built\n", rules);
    remove_work_dir();
    return 1;
  }
  // The built object is written out and released, and the one used below is loaded back from this
  // file, so documents are scored by the saved form and not by the object in memory. If the file
  // cannot be opened for writing, the load below decides the outcome.
  std::string saved = g_work_dir + "/categorizer.bin";
  FILE* f = fopen(saved.c_str(), "wb");
  if (f) {
    mh_slot<void (*)(FILE*, void*)>(table, 800)(f, built);
    fclose(f);
  }
  mh_slot<void (*)(void*, int32_t)>(table, 795)(built, 0);
  void* m = mh_slot<void* (*)(const char*)>(table, 757)(saved.c_str());
  if (!m) {
    fprintf(stderr, "%s: cannot load the categorizer\n", saved.c_str());
    remove_work_dir();
    return 1;
  }
  // Runs before the context, engine and result are made. Slot 698 is called at the end, after
  // those three and the loaded categorizer have been released.
  mh_slot<uint32_t (*)()>(table, 702)();
  void* context = mh_slot<void* (*)()>(table, 708)();
  void* engine = mh_slot<void* (*)()>(table, 709)();
  void* result = mh_slot<void* (*)()>(table, 711)();
  mh_slot<void (*)(void*, uint32_t)>(table, 722)(context, 2);
  int status = 0;
  // The context, engine and result are made once and passed for each document, so a document's
  // ranks have to be printed before the next one is categorized.
  for (int i = 0; i < n_docs; i++) {
    std::string text;
    // An unreadable document does not stop the run: it is reported, the rest are processed, and
    // the command returns 1 at the end.
    if (!read_file(docs[i], &text)) {
      fprintf(stderr, "%s: cannot open file\n", docs[i]);
      status = 1;
      continue;
    }
    void* input = mh_slot<void* (*)(void*)>(table, 747)(engine);
    const char* format = mh_slot<const char* (*)(const char*)>(table, 756)(docs[i]);
    // The document form of categorize takes the input as prepared: XML text has to be
    // parsed into the input's light document here, or the matcher sees no elements (or
    // the previous XML document's). Text that does not parse is categorized as plain text.
    if (format && strncasecmp(format, "xml", 3) == 0) {
      // The test above ignores case and compares three characters. If doc or parser is null,
      // parsed is 0 without a call to slot 929, and the document falls back to "txt" just as after
      // a failed parse.
      void* doc = mh_slot<void* (*)(void*)>(table, 748)(input);
      void* parser = mh_slot<void* (*)(void*)>(table, 749)(engine);
      uint32_t parsed = doc && parser ? mh_slot<uint32_t (*)(void*, const char*, void*)>(table, 929)(doc, text.c_str(), parser) : 0;
      if (!parsed) format = "txt";
    }
    mh_slot<void (*)(void*, const char*)>(table, 783)(input, format);
    mh_slot<int32_t (*)(void*, const char*)>(table, 781)(input, text.c_str());
    uint32_t n = mh_slot<uint32_t (*)(void*, void*, void*, void*, void*)>(table, 814)(result, input, m, context,
                                                                                      engine);
    printf("%s:\n", base_name(docs[i]));
    if (n == 0) printf("  (no category)\n");
    // The slots count ranks from 0 and the output from 1, so rank 0 appears as "1.". With n equal
    // to 0 the loop is skipped and only "(no category)" is printed.
    for (uint32_t r = 0; r < n; r++) {
      const char* name = mh_slot<const char* (*)(uint32_t, void*)>(table, 772)(r, result);
      int32_t id = mh_slot<int32_t (*)(uint32_t, void*)>(table, 764)(r, result);
      float score = mh_slot<float (*)(uint32_t, void*)>(table, 770)(r, result);
      int32_t accepted = mh_slot<int32_t (*)(uint32_t, void*)>(table, 774)(r, result);
      printf("  %u. %s (id %d) score %.3f%s\n", r + 1, name ? name : "", id, score,
             accepted ? "" : " (not accepted)");
    }
  }
  mh_slot<void (*)(void*, uint32_t)>(table, 817)(result, 0);
  mh_slot<void (*)(void*, uint32_t)>(table, 750)(engine, 0);
  mh_slot<void (*)(void*, uint32_t)>(table, 746)(context, 0);
  mh_slot<void (*)(void*, int32_t)>(table, 795)(m, 0);
  mh_slot<uint32_t (*)()>(table, 698)();
  remove_work_dir();
  fflush(stdout);
  return status;
}

// The sample: its rules file and its documents in name order.
int categorize_sample(void** table) {
  std::string dir = sample_dir();
  std::vector<std::string> docs;
  if (DIR* d = opendir((dir + "/docs").c_str())) {
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.') docs.push_back(dir + "/docs/" + e->d_name);
    closedir(d);
  }
  // readdir gives no fixed order, so sorting makes the output repeatable. It has to come before
  // the c_str pointers are gathered, since sorting moves the strings and would leave those
  // pointers wrong.
  std::sort(docs.begin(), docs.end());
  std::vector<const char*> paths;
  for (const std::string& p : docs) paths.push_back(p.c_str());
  printf("categorize %s/rules over %zu sample documents:\n", dir.c_str(), docs.size());
  return categorize(table, (dir + "/rules").c_str(), paths.data(), (int)paths.size());
}

// Loads the built library, hands it the host's services, runs `body` over its
// entry table and ends the engine: what every command but the report needs.
template <class Body>
int with_entry_table(Body body) {
  mh_library lib;
  std::string error;
  std::string library = library_path();
  if (!mh_open_library(library.c_str(), &lib, &error)) {
    fprintf(stderr, "cannot load %s: %s\n", library.c_str(), error.c_str());
    return 1;
  }
  mh_services* services = mh_new_services();
  int64_t major = 0, minor = 0;
  // This call is what hands the services to the library, so it comes before rvqb, which receives
  // only nulls here. The version numbers are not used.
  lib.rvextver(&services->base, &major, &minor);
  void** table = lib.rvqb(nullptr, nullptr);
  int status = table ? body(table) : 1;
  // The engine is ended while the services and the library's code are both still there, because
  // teardown may call back into the services, for example to release pools. Freeing or closing
  // either one first would leave it calling into memory that is gone.
  if (table) mh_slot<int64_t (*)(void**)>(table, 6)(table);
  mh_free_services(services);
  mh_close_library(&lib);
  return status;
}

int run_categorize_command(int argc, char** argv) {
  // argc counts the program and the command name, so 3 means rules without documents: the
  // categorizer is built and nothing is ranked. Status 2 marks a usage error, apart from 1 for a
  // failure during the run.
  if (argc < 3) {
    fprintf(stderr, "usage: rvqb_tool categorize RULES DOC...\n");
    return 2;
  }
  return with_entry_table([&](void** table) { return categorize(table, argv[2], argv + 3, argc - 3); });
}

// ---- identify

// Names the language and encoding of each file with the model; a model that
// does not load is reported through the handler and ends the command.
int identify(void** t, const char* model_path, const char* const* files, int n_files) {
  // Installed before the load, because that is where a bad model gets reported. print_report exits
  // on codes 0 and 2, so the null check below serves a load that returns null without such a
  // report.
  mh_slot<void (*)(void (*)(uint32_t, const char*))>(t, RVQB_SLOT_set_error_handler)(print_report);
  auto load = mh_slot<rvqb_fn_load_chlangid>(t, RVQB_SLOT_load_chlangid);
  auto new_string = mh_slot<rvqb_fn_new_d_string>(t, RVQB_SLOT_new_d_string);
  auto buf = mh_slot<rvqb_fn_get_buf_d_string>(t, RVQB_SLOT_get_buf_d_string);
  auto identify_n = mh_slot<rvqb_fn_identify_n_chlangid>(t, RVQB_SLOT_identify_n_chlangid);
  auto get_result = mh_slot<rvqb_fn_get_chlangid_result>(t, RVQB_SLOT_get_chlangid_result);
  auto status_text = mh_slot<rvqb_fn_get_status_text_chlangid_result>(t, RVQB_SLOT_get_status_text_chlangid_result);
  auto free_string = mh_slot<rvqb_fn_free_d_string>(t, RVQB_SLOT_free_d_string);

  chlangid* model = load(model_path);
  if (!model) {
    fprintf(stderr, "%s: cannot load the language model\n", model_path);
    return 1;
  }
  chlangid_context* options = mh_slot<rvqb_fn_new_chlangid_context>(t, RVQB_SLOT_new_chlangid_context)();
  chlangid_result* result = mh_slot<rvqb_fn_new_chlangid_result>(t, RVQB_SLOT_new_chlangid_result)();
  // Both strings are reused for each file, and language also takes the status text when a file is
  // not identified, so their contents have to be printed before the next file.
  d_string* encoding = new_string(16);
  d_string* language = new_string(16);
  int status = 0;
  for (int i = 0; i < n_files; i++) {
    std::string text;
    if (!read_file(files[i], &text)) {
      fprintf(stderr, "%s: cannot open file\n", files[i]);
      status = 1;
      continue;
    }
    // NUL bytes after the text, so that UTF-16 text ends with a NUL pair.
    size_t length = text.size();
    // length was taken before the padding, so a 10-byte file is passed as 10 bytes while the
    // buffer holds 14.
    text.append(4, '\0');
    if (identify_n(result, text.data(), (uint32_t)length, options, model) > 0 &&
        get_result(encoding, language, 0, result)) {
      printf("%s: %s %s\n", files[i], (const char*)buf(language), (const char*)buf(encoding));
    } else {
      status_text(language, result);
      printf("%s: not identified (%s)\n", files[i], (const char*)buf(language));
    }
  }
  free_string(encoding);
  free_string(language);
  mh_slot<rvqb_fn_free_chlangid_result>(t, RVQB_SLOT_free_chlangid_result)(result, 0);
  mh_slot<rvqb_fn_free_chlangid_context>(t, RVQB_SLOT_free_chlangid_context)(options, 0);
  mh_slot<rvqb_fn_free_chlangid>(t, RVQB_SLOT_free_chlangid)(model, 0);
  fflush(stdout);
  return status;
}

int run_identify_command(int argc, char** argv) {
  if (argc < 4) {
    fprintf(stderr, "usage: rvqb_tool identify MODEL FILE...\n");
    return 2;
  }
  return with_entry_table([&](void** table) { return identify(table, argv[2], argv + 3, argc - 3); });
}

// ---- serve (the server loop is index_serve.cpp's)

// Slots the command loads the index through.
enum : uint32_t {
  k_new_string_map = 18, k_set_value_string_map = 22, k_release_string_map = 24, k_set_loader_options = 2730,
  k_free_loader = 2831, k_load_from_loader = 2845, k_rm_qix = 2994,
};

// loader keeps name and value text for the engine's loader, in command line order, while settings
// holds what the server loop itself uses. An accepted option goes to exactly one of the two.
struct serve_options {
  std::vector<std::pair<std::string, std::string>> loader;
  index_serve_settings settings;
};

// Accepts only text that is a number up to its last character: "80x" stops at the x and is
// refused. Empty text needs its own test, because strtol leaves end on the terminating NUL there.
// A number too large for long is clamped to its limit, which lies outside the ranges used here, so
// it is refused too. out is written only on success.
bool parse_int(const char* text, int low, int high, int* out) {
  char* end;
  long v = strtol(text, &end, 10);
  if (!*text || *end || v < low || v > high) return false;
  *out = (int)v;
  return true;
}

// Options as "-name value"; -vsvr takes its count, then that many host and port pairs.
bool parse_serve_options(int argc, char** argv, serve_options* o) {
  int n_limit = 0;
  for (int i = 2; i < argc; i++) {
    std::string name = argv[i];
    if (i + 1 >= argc) {
      fprintf(stderr, "rvqb_tool serve: %s needs a value\n", name.c_str());
      return false;
    }
    const char* v = argv[++i];
    if (name == "-prefix" || name == "-multi_prefix" || name == "-dynamic_vsvr" || name == "-vsvr_conf") {
      o->loader.emplace_back(name, v);
    } else if (name == "-vsvr") {
      int n;
      // i stands on the count here. For "rvqb_tool serve -vsvr 1 hostA 9000" argc is 6 and i is 3,
      // so 3 + 2 = 5 is the index of the last port and passes; without the port argc is 5 and the
      // option is refused.
      if (!parse_int(v, 1, 10000, &n) || i + 2 * n >= argc) {
        fprintf(stderr, "rvqb_tool serve: -vsvr needs a count and that many host and port pairs\n");
        return false;
      }
      // The count and the pairs are joined into one value, such as "1 hostA 9000", and i ends on
      // the last port so that the loop goes on with the next option.
      std::string all = v;
      for (int k = 0; k < 2 * n; k++) all += std::string(" ") + argv[++i];
      o->loader.emplace_back(name, all);
    } else if (name == "-port" && parse_int(v, 0, 65535, &o->settings.port)) {
    } else if (name == "-thread" && parse_int(v, 1, 4096, &o->settings.threads)) {
    } else if (name == "-close_socket" && parse_int(v, 0, 1, &o->settings.close_socket)) {
    } else if (name == "-max_wildcard_expansions" && parse_int(v, 1, 99999999, &n_limit)) {
      o->settings.expansion_limit = (uint32_t)n_limit;
    } else if (name == "-listen_address") {
      o->settings.listen_address = v;
    } else if (name == "-document_root") {
      o->settings.document_root = v;
    } else if (name == "-index_root") {
      o->settings.index_roots.push_back(v);
    } else if (name == "-trusted") {
      o->settings.trusted.push_back(v);
    } else {
      // Numeric options are parsed inside their else-if condition, so a value out of range, such
      // as -port 70000, falls through to here and is reported like an unknown name.
      fprintf(stderr, "rvqb_tool serve: bad option %s %s\n", name.c_str(), v);
      return false;
    }
  }
  // Server settings such as -port do not fill loader, so a command line with only those is refused
  // before the library is loaded.
  if (o->loader.empty()) {
    fprintf(stderr, "rvqb_tool serve: no index: give -prefix, -multi_prefix, -vsvr or -dynamic_vsvr\n");
    return false;
  }
  return true;
}

// The index the loader options name, through the entry table; null after a report.
void* load_served_index(void** t, const serve_options& o) {
  // The options pass from string map to loader to index. The map is released once the loader call
  // has returned and the loader once the index call has, so the caller is left with only the index
  // to release. A null loader skips the load and yields null.
  void* options = mh_slot<void* (*)()>(t, k_new_string_map)();
  for (auto& [k, v] : o.loader) mh_slot<int32_t (*)(void*, const char*, const char*)>(t, k_set_value_string_map)(options, k.c_str(), v.c_str());
  void* loader = mh_slot<void* (*)(void*, void*, void*)>(t, k_set_loader_options)(nullptr, options, nullptr);
  mh_slot<void (*)(void*, int32_t)>(t, k_release_string_map)(options, 0);
  void* index = loader ? mh_slot<void* (*)(void*, void*, void*)>(t, k_load_from_loader)(loader, nullptr, nullptr) : nullptr;
  if (loader) mh_slot<void (*)(void*, int32_t)>(t, k_free_loader)(loader, 0);
  return index;
}

// Carries what a reload needs through the single user pointer. It owns neither the table nor the
// options, so both have to outlive the server loop; they belong to the callers of serve.
struct reload_source {
  void** table;
  const serve_options* options;
};

void* reload_served_index(void* user) {
  reload_source* r = (reload_source*)user;
  return load_served_index(r->table, *r->options);
}

int serve(void** t, const serve_options& o) {
  install_serve_report_handler(t);
  void* index = load_served_index(t, o);
  if (!index) {
    fprintf(stderr, "rvqb_tool serve: cannot load the index\n");
    return 1;
  }
  // A rebuild of a -prefix index under the server is picked up.
  reload_source source = {t, &o};
  // A copy, because o is const and is read again by reloads, while the watched files and the
  // reload hook are added here.
  index_serve_settings settings = o.settings;
  for (auto& [k, v] : o.loader)
    if (k == "-prefix")
      for (const std::string& f : index_files_of_prefix(v)) settings.watched_files.push_back(f);
  settings.reload = reload_served_index;
  settings.reload_user = &source;
  int status = serve_loaded_index(t, index, settings);
  mh_slot<void (*)(void*, int32_t)>(t, k_rm_qix)(index, 0);
  return status;
}

int run_serve_command(int argc, char** argv) {
  serve_options o;
  if (!parse_serve_options(argc, argv, &o)) return 2;
  return with_entry_table([&](void** table) { return serve(table, o); });
}

// Takes the stream because requested help goes to stdout and help after a mistake to stderr. The
// option list is written by hand and has to be kept in step with parse_serve_options.
void print_usage(FILE* to) {
  fprintf(to,
          "usage: rvqb_tool [LIBRARY]\n"
          "       rvqb_tool categorize RULES DOC...\n"
          "       rvqb_tool identify MODEL FILE...\n"
          "       rvqb_tool serve -prefix P | -multi_prefix L | -vsvr N HOST PORT... | -dynamic_vsvr F\n"
          "                 [-vsvr_conf F] [-port N] [-listen_address A] [-thread N] [-close_socket 0|1]\n"
          "                 [-max_wildcard_expansions N]\n"
          "                 [-document_root D] [-index_root D]... [-trusted ADDR]...\n"
          "       rvqb_tool index MODE OPTIONS...   (the index tool, rvqb_index; index -h lists its modes)\n"
          "       rvqb_tool --help | -h\n"
          "\n"
          "With no argument, loads the built librvqb.so, reports its versions, build\n"
          "record and slots, then categorizes the shipped sample. LIBRARY names another\n"
          "librvqb.so to report on. \"categorize\" builds a categorizer from the RULES\n"
          "file and prints the ranked categories of each DOC. \"identify\" prints the\n"
          "language and character encoding of each FILE with the language model MODEL\n"
          "(rvqb_langmodel makes one). \"serve\" loads the index\n"
          "the loader options name and answers index requests on -port (default 0: the\n"
          "kernel chooses; the port is the first line printed) of -listen_address\n"
          "(default 127.0.0.1), any number of connections, at most -thread requests\n"
          "(default 8) at once; SIGTERM stops it once the requests in progress are\n"
          "answered. \"index\" runs the index tool installed beside this program.\n");
}

// "rvqb_tool index ..." is the index tool, a program of its own beside this one.
int run_index_command(int argc, char** argv) {
  char self[4096];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  std::string tool = n > 0 ? std::string(self, (size_t)n) : std::string(argv[0]);
  // "/opt/bin/rvqb_tool" gives "/opt/bin/rvqb_index". Without a slash rfind returns npos, npos + 1
  // wraps to 0 and the name stays bare; execv does not search PATH, so that means the current
  // directory.
  tool = tool.substr(0, tool.rfind('/') + 1) + "rvqb_index";
  std::vector<char*> args = {tool.data()};
  for (int i = 2; i < argc; i++) args.push_back(argv[i]);
  args.push_back(nullptr);
  // On success the process is replaced and nothing below runs, so reaching the message means a
  // failure, with its reason in errno.
  execv(tool.c_str(), args.data());
  fprintf(stderr, "rvqb_tool: cannot run %s: %s\n", tool.c_str(), strerror(errno));
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  setlocale(LC_NUMERIC, "C");
  if (argc > 1 && (strcmp(argv[1], "--help") == 0 || strcmp(argv[1], "-h") == 0)) {
    print_usage(stdout);
    return 0;
  }
  // A library path never starts with '-': anything that does is a mistyped option.
  if (argc > 1 && argv[1][0] == '-') {
    fprintf(stderr, "rvqb_tool: unknown option %s\n", argv[1]);
    print_usage(stderr);
    return 2;
  }
  // Command names are matched before library paths, so a library file named just "serve" has to be
  // given as "./serve".
  if (argc > 1 && strcmp(argv[1], "categorize") == 0) return run_categorize_command(argc, argv);
  if (argc > 1 && strcmp(argv[1], "identify") == 0) return run_identify_command(argc, argv);
  if (argc > 1 && strcmp(argv[1], "serve") == 0) return run_serve_command(argc, argv);
  if (argc > 1 && strcmp(argv[1], "index") == 0) return run_index_command(argc, argv);
  std::string built = library_path();
  const char* path = argc > 1 ? argv[1] : built.c_str();
  // Read after the setjmp below: kept out of a register that a longjmp may clobber.
  const volatile bool sample_args = argc > 1;
  mh_library lib;
  std::string error;
  if (!mh_open_library(path, &lib, &error)) {
    fprintf(stderr, "cannot load %s: %s\n", path, error.c_str());
    return 1;
  }
  // The startup is done here and not through with_entry_table, because the services object is
  // needed later for the task pool and the event list.
  mh_services* services = mh_new_services();
  int64_t major = 0, minor = 0;
  lib.rvextver(&services->base, &major, &minor);
  printf("library: %s\n", path);
  printf("interface version: %lld.%lld\n", (long long)major, (long long)minor);

  void** table = lib.rvqb(nullptr, nullptr);
  if (!table) {
    fprintf(stderr, "rvqb returned no entry table\n");
    return 1;
  }
  int64_t a, b, c;
  mh_slot<int64_t (*)(void*, int64_t*, int64_t*, int64_t*)>(table, 3)(nullptr, &a, &b, &c);
  printf("engine version: %lld.%lld.%lld\n", (long long)a, (long long)b, (long long)c);
  mh_slot<int64_t (*)(void*, int64_t*, int64_t*, int64_t*)>(table, 4)(nullptr, &a, &b, &c);
  printf("build: %lld.%lld.%lld\n", (long long)a, (long long)b, (long long)c);

  uint64_t record[26];
  lib.rvvercn1(record);
  printf("build record:\n");
  // Word 3 is printed as a number and the other words as addresses of strings. Those strings are
  // read while the library is loaded, before mh_close_library can unmap them.
  for (int w = 0; w < 17; w++) {
    if (w == 3)
      printf("  %2d  %llu\n", w, (unsigned long long)record[w]);
    else
      printf("  %2d  \"%s\"\n", w, (const char*)record[w]);
  }

  // A slot holds an operation unless it holds the placeholder of operations
  // not built: what the header's known unbuilt slot holds (the same address
  // in every such slot). Shared bodies that serve many slots are operations.
#if RVQB_UNBUILT_SLOT_COUNT > 0
  void* placeholder = table[RVQB_SLOT_PLACEHOLDER];
#else
  // With null here, the test in the loop comes down to table[s] being non-null.
  void* placeholder = nullptr;
#endif
  std::map<std::string, std::pair<int, int>> per_owner;  // filled, all
  int filled = 0, total = 0;
  for (const slot_run& r : k_runs) {
    for (uint32_t s = r.first; s <= r.last; s++) {
      if (is_empty_slot(s)) continue;
      bool built = table[s] && table[s] != placeholder;
      per_owner[r.owner].first += built;
      per_owner[r.owner].second++;
      filled += built;
      total++;
    }
  }
  printf("slots with an operation built: %d of %d\n", filled, total);
  for (auto& [owner, counts] : per_owner) printf("  %-34s %4d of %4d\n", owner.c_str(), counts.first, counts.second);

  // A few operations through their slots, as a host calls them: a formatted
  // string (262, freed at 220) and an interning table (611, 613, 612, 609).
  {
    // The layout has to match the record that slot 262 returns, since the result is read through a
    // cast. On a 64-bit build four bytes of padding follow may_grow, so buf lies at offset 8 and
    // len at 16.
    struct text_record {
      int32_t may_grow;
      char* buf;
      uint64_t len;
    };
    void* s = mh_slot<void* (*)(const char*, ...)>(table, 262)("%s=%d", "words", 3);
    printf("formatted through slot 262: \"%s\" (length %llu)\n", ((text_record*)s)->buf,
           (unsigned long long)((text_record*)s)->len);
    mh_slot<void (*)(void*)>(table, 220)(s);
    void* words = mh_slot<void* (*)(uint32_t, int32_t)>(table, 611)(100, 0);
    // Six words, three of them distinct: the repeats of "the" and "cat" show whether a word met
    // again gets its earlier id.
    const char* sample[] = {"the", "cat", "the", "hat", "cat", "the"};
    printf("interned ids:");
    for (const char* w : sample) printf(" %s=%u", w, mh_slot<uint32_t (*)(const char*, void*)>(table, 613)(w, words));
    printf("; \"dog\" -> %u (absent)\n", mh_slot<uint32_t (*)(const char*, void*)>(table, 612)("dog", words));
    mh_slot<void (*)(void*, int32_t)>(table, 609)(words, 0);
  }

  // Pooled allocation: one task, its state under the first key, its recovery
  // point under the second.
  uint64_t key1 = mh_slot<uint64_t (*)()>(table, 3315)();
  uint64_t key2 = mh_slot<uint64_t (*)()>(table, 3316)();
  mh_pool* task_pool = mh_create_pool(services, "task pool");
  pool_alloc_state* state = mh_new_alloc_state(task_pool);
  // Static, so the buffer does not depend on a stack frame. Its address is registered before
  // setjmp fills it, so setjmp has to run before the first pooled allocation that may jump there.
  static jmp_buf recovery;
  mh_set_task_value(key1, state);
  mh_set_task_value(key2, &recovery);
  // setjmp returns 0 when called directly and nonzero when a longjmp comes back to it, so this
  // branch runs only after a jump. The jump needs main's frame to be still active, which holds
  // because the allocation is made from here.
  if (setjmp(recovery) != 0) {
    fprintf(stderr, "task pool exhausted\n");
    return 1;
  }
  mh_slot<int64_t (*)()>(table, 3317)();
  // The state registered under key1 points at task_pool. The counters printed next are that pool's
  // own, so they show what the host was asked for, which can differ from the 100 bytes requested
  // here.
  void* block = mh_slot<void* (*)(uint64_t)>(table, 835)(100);
  printf("pooled allocation of 100 bytes: %s, task pool calls %llu, bytes %llu\n",
         block ? "ok" : "failed", (unsigned long long)task_pool->alloc_calls,
         (unsigned long long)task_pool->alloc_bytes);
  mh_slot<void (*)(void*)>(table, 834)(block);
  mh_slot<int32_t (*)()>(table, 830)();
  int status = 0;
  if (!sample_args) {
    printf("\n");
    status = categorize_sample(table);
  }

  // The engine is ended before the events are printed, so those logged during teardown are in the
  // list, after the ones logged since the services were created.
  mh_slot<int64_t (*)(void**)>(table, 6)(table);
  printf("torn down:");
  for (const std::string& e : services->events) printf(" [%s]", e.c_str());
  printf("\n");
  // The state is freed only after slot 6 has run, because it stays registered as this thread's
  // value under key1. The pool it points to goes with the services, and the library is closed
  // last.
  mh_free_alloc_state(state);
  mh_free_services(services);
  mh_close_library(&lib);
  return status;
}
