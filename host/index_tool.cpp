// rvqb_index: the index tool. It builds, checks, merges, rewrites and lists
// text indexes, and queries or serves them over the index request protocol.
//
// The command line goes to the engine twice, as for any index tool: the
// run-mode check (slot 2642) vets it and ends the tool at its first fault,
// the option parser (slot 2643) turns it into the option set the index
// operations read their settings from. The tool is linked with the engine
// itself: most index operations a run mode needs (the union, the rewrites,
// the image writers) have no slot of their own.
//
// "rvqb_index --write-defaults DIR" writes the default tokenizer, sentence
// tokenizer and field configurations the build installs; "-h" lists the modes.
#include <dirent.h>
#include <errno.h>
#include <locale.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "search/index/doc_values/qix_doc_access.h"
#include "search/query/json/json_search.h"
#include "search/query/json/json_search_records.h"
#include "search/index/builder/work_files.h"
#include "search/index/load/qix_load.h"
#include "search/postings/test_layout/posting_reader.h"
#include "search/serve/protocol/protocol_handler.h"
#include "search/query/request/protocol_parser_set.h"
#include "search/serve/protocol/reply_writer.h"
#include "search/index/core/qix.h"
#include "search/index/core/qix_docs.h"
#include "search/index/core/qix_loader.h"
#include "search/index/core/qix_mmap.h"
#include "search/index/core/qix_patch.h"
#include "search/index/alphabet/qix_alph.h"
#include "search/index/builder/qix_build_run.h"
#include "search/index/builder/qix_builder.h"
#include "search/index/builder/qix_union.h"
#include "search/rank/ranked_search/accumulator_limit.h"
#include "search/exec/engine/qix_request.h"
#include "search/index/context/query_context.h"
#include "search/exec/engine/request_execution.h"
#include "search/exec/engine/search_result.h"
#include "search/index/rewrite/qix_rewrite.h"
#include "search/index/fields/coll_context.h"
#include "search/index/collections/doc_collection.h"
#include "index_serve.h"
#include "minimal_host.h"
#include "containers/hash/hash_string.h"
#include "containers/string_map/string_map.h"
#include "tokenizers/sentence/sentence_tkzo.h"
#include "search/qa/router/qis_router.h"
#include "memory/mem/mem.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "api/rvqb.h"
#include "base/load/load.h"
#include "tokenizers/charset/charset_tkize.h"
#include "tokenizers/tokenizer_o/tokenizer_ops.h"

namespace {

enum : uint32_t { k_set_error_handler = 294, k_check_run_mode = 2642, k_parse_options = 2643 };

int g_errors = 0;

// Every report goes to standard error; errors and memory failures are counted
// and make the tool's status 1, but never end it half-way through a write.
void on_report(uint32_t code, const char* text) {
  fprintf(stderr, "%s%s\n", code == 1 ? "warning: " : "", text ? text : "");
  if (code == 0 || code == 2) g_errors++;
}

// ---- the option set

struct tool {
  void** table;
  string_map* options;
  const char* opt(const char* name) const { return find_value_string_map(name, options); }
  bool has(const char* name) const { return opt(name) != nullptr; }
};

bool file_exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool is_directory(const char* path) {
  struct stat st;
  return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

int fail(const char* format, const char* value = "") {
  fprintf(stderr, format, value);
  fputc('\n', stderr);
  return 1;
}

// A private scratch directory, removed with everything in it when the run ends.
struct scratch {
  std::string dir;
  bool make() {
    const char* tmp = getenv("TMPDIR");
    std::string t = std::string(tmp && *tmp ? tmp : "/tmp") + "/rvqb_index_XXXXXX";
    std::vector<char> b(t.begin(), t.end());
    b.push_back(0);
    if (!mkdtemp(b.data())) return false;
    dir = b.data();
    return true;
  }
  void remove_all() {
    if (dir.empty()) return;
    if (DIR* d = opendir(dir.c_str())) {
      while (dirent* e = readdir(d))
        if (strcmp(e->d_name, ".") && strcmp(e->d_name, "..")) unlink((dir + "/" + e->d_name).c_str());
      closedir(d);
    }
    rmdir(dir.c_str());
    dir.clear();
  }
};

// ---- loading

// The index the option set names (-prefix, -multi_prefix, -vsvr and the
// others, with -mmap, -alph, -salph, -load_ccd), or null after a message.
qix* load_index(string_map* options) {
  loader_qix* l = set_loader_options_qix(nullptr, options, nullptr);
  qix* x = l ? load_from_loader_qix(l, nullptr, nullptr) : nullptr;
  if (l) free_loader_qix(l, 0);
  // An index whose postings file does not fit its tables is not served.
  const char* prefix = find_value_string_map("-prefix", options);
  if (x && !check_postings_file_qix(x, prefix ? prefix : "")) {
    rm_qix(x, 0);
    return nullptr;
  }
  return x;
}

// One local index at prefix, read whole (mmap level 0) through its own loader.
qix* load_prefix(const char* prefix, const char* mmap = nullptr, const char* salph = nullptr) {
  string_map* m = new_string_map();
  if (!m) return nullptr;
  set_value_string_map(m, "-prefix", prefix);
  if (mmap) set_value_string_map(m, "-mmap", mmap);
  if (salph) set_value_string_map(m, "-salph", salph);
  qix* x = load_index(m);
  release_string_map(m, 0);
  return x;
}

// Writes prefix.tkzo (the index's tokenizer, what a mapped load reads) and,
// with images, prefix.sidx and prefix.salph; true when all were written.
bool write_index_extras(qix* x, const char* prefix, bool images) {
  std::string p = prefix;
  bool ok = x->tokenizer && save_tokenizer_o((p + ".tkzo").c_str(), x->tokenizer) == 1;
  if (ok && images) {
    uint64_t size = 0;
    unlink((p + ".sidx").c_str());
    create_mmapfile_qix(x, (p + ".sidx").c_str(), &size);
    ok = size > 0 && make_serialized_alph_qix(prefix) > 0;
  }
  return ok;
}

// Writes the index file of an index made under prefix, then its extras.
bool finish_index(qix* x, const char* prefix, bool images) {
  if (!write_index_file_qix(prefix, x)) {
    fprintf(stderr, "cannot write %s.idx\n", prefix);
    return false;
  }
  if (!write_index_extras(x, prefix, images)) {
    fprintf(stderr, "cannot write the tokenizer or the images of %s\n", prefix);
    return false;
  }
  return true;
}

// ---- -build

// The blank-separated words of an option's value (none for a null value).
std::vector<std::string> option_words(const char* value) {
  std::vector<std::string> words;
  std::string w;
  for (const char* c = value ? value : "";; c++) {
    if (*c == ' ' || *c == 0) {
      if (!w.empty()) words.push_back(w);
      w.clear();
      if (!*c) break;
    } else {
      w += *c;
    }
  }
  return words;
}

// The extensions -ext names ("txt txt html html ..."): every first word of a pair.
std::vector<std::string> listed_extensions(const char* ext) {
  std::vector<std::string> out;
  std::vector<std::string> words = option_words(ext);
  for (size_t i = 0; i < words.size(); i += 2) out.push_back(words[i]);
  return out;
}

// Every regular file under dir whose extension -ext lists, in name order;
// directories reached through symbolic links are not entered.
void collect_files(const std::string& dir, const std::vector<std::string>& exts, std::vector<std::string>* out,
                   int depth) {
  DIR* d = opendir(dir.c_str());
  if (!d) return;
  std::vector<std::string> names;
  while (dirent* e = readdir(d))
    if (e->d_name[0] != '.') names.push_back(e->d_name);
  closedir(d);
  std::sort(names.begin(), names.end());
  for (const std::string& n : names) {
    std::string path = dir + "/" + n;
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      if (depth < 256) collect_files(path, exts, out, depth + 1);
      continue;
    }
    if (S_ISLNK(st.st_mode) && (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))) continue;
    if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) continue;
    size_t dot = n.rfind('.');
    if (dot == std::string::npos) continue;
    if (std::find(exts.begin(), exts.end(), n.substr(dot + 1)) != exts.end()) out->push_back(path);
  }
}

// Removes the chunk files a finished build leaves: serving reads none of them.
void remove_chunks(const char* prefix) {
  for (int n = 0;; n++) {
    std::string c = std::string(prefix) + "." + std::to_string(n) + ".cnk";
    if (unlink(c.c_str()) != 0) break;
  }
}

// The files a build makes under its prefix besides the main index files.
const char* const k_build_extras[] = {".expo", ".expt", ".cn"};

// Moves the index built under stage to prefix, file by file, each rename
// replacing the old file whole: a server that has the old files open or
// mapped keeps reading them intact, and one that loads after the move reads
// only new ones. Old files the new build has no counterpart of go (a stale
// patch or expander would not fit the new index). False after a message.
bool publish_build(const std::string& stage, const std::string& prefix) {
  bool ok = live_files::move_index_suffixes(stage.c_str(), prefix.c_str(), true);
  for (const char* ext : k_build_extras) {
    if (!ok) break;
    std::string from = stage + ext, to = prefix + ext;
    if (file_exists(from)) ok = rename(from.c_str(), to.c_str()) == 0;
    else unlink(to.c_str());
  }
  if (!ok) fprintf(stderr, "%s: the new index files could not be moved into place (%s)\n", prefix.c_str(), strerror(errno));
  return ok;
}

// Removes whatever a stopped build left under stage.
void remove_stage(const std::string& stage) {
  live_files::remove_index_files(stage.c_str());
  for (const char* ext : k_build_extras) unlink((stage + ext).c_str());
  remove_chunks(stage.c_str());
}

int run_build(tool& t) {
  // A copy: setting a value of the option set moves the texts it holds.
  std::string prefix_text = t.opt("-prefix");
  // A build from documents writes its files under a private prefix beside the
  // index and moves them into place once all are written: an index rebuilt in
  // place while a server serves it never changes under the server's maps.
  // Builds that continue from chunks or a builder state keep their prefix.
  std::string final_prefix = prefix_text;
  bool staged = t.has("-list") && !t.has("-chunk_only") && !t.has("-builder");
  if (staged) {
    size_t cut = prefix_text.rfind('/');
    std::string dir = cut == std::string::npos ? "" : prefix_text.substr(0, cut + 1);
    std::string base = cut == std::string::npos ? prefix_text : prefix_text.substr(cut + 1);
    prefix_text = dir + ".building." + std::to_string(getpid()) + "." + base;
    set_value_string_map(t.options, "-prefix", prefix_text.c_str());
  }
  const char* prefix = prefix_text.c_str();
  scratch tmp;
  // A directory given as the list: its files with a listed extension.
  if (const char* list = t.opt("-list"); list && is_directory(list)) {
    std::vector<std::string> files;
    collect_files(list, listed_extensions(t.opt("-ext")), &files, 0);
    if (files.empty()) return fail("%s: no file with an extension -ext lists", list);
    if (!tmp.make()) return fail("cannot make a scratch directory");
    std::string path = tmp.dir + "/documents.list";
    FILE* f = fopen(path.c_str(), "w");
    bool ok = f != nullptr;
    for (const std::string& p : files)
      if (ok) ok = fprintf(f, "%s\n", p.c_str()) > 0;
    if (f && fclose(f) != 0) ok = false;
    if (!ok) {
      tmp.remove_all();
      return fail("cannot write the document list");
    }
    set_value_string_map(t.options, "-list", path.c_str());
  } else if (list && access(list, R_OK) != 0) {
    return fail("%s: cannot open the document list", list);
  }
  for (const char* o : {"-tkzo", "-sent_tkzo", "-fields"})
    if (const char* v = t.opt(o); v && !file_exists(v)) return fail("cannot open %s", v);

  int errors_before = g_errors;
  qix_builder* b = new_qix_builder(nullptr, t.options);
  int status = 0;
  if (!b || !b->fields || !b->tokenizer || !b->sentence_tokenizer || g_errors != errors_before) {
    fprintf(stderr, "%s: cannot set up the build (field configuration, tokenizers or alphabet)\n", prefix);
    status = 1;
  }
  qix* x = status == 0 ? build_index_from_builder_qix(b, nullptr) : nullptr;
  if (status == 0 && t.has("-chunk_only")) {
    // Chunks only: the index is made by a later build that reads them.
  } else if (status == 0 && !x) {
    fprintf(stderr, "%s: the index could not be built\n", prefix);
    status = 1;
  } else if (status == 0 && t.has("-list") && get_doc_count_qix(x) == 0) {
    // Every listed file was skipped (each said why): an empty index is no result.
    fprintf(stderr, "%s: no document of the list was indexed; the index is not written\n", prefix);
    status = 1;
  } else if (status == 0) {
    const char* mmap = t.opt("-mmap");
    status = finish_index(x, prefix, mmap && atoi(mmap) == 2) ? 0 : 1;
    if (status == 0) {
      remove_chunks(prefix);
      if (staged && !publish_build(prefix_text, final_prefix)) status = 1;
    }
    if (status == 0)
      fprintf(stderr, "%s: %u documents, %u terms\n", final_prefix.c_str(), get_doc_count_qix(x), x->term_count);
  }
  if (staged && status != 0) remove_stage(prefix_text);
  if (x) rm_qix(x, 0);
  if (b) free_qix_builder(b, 0);
  tmp.remove_all();
  return status;
}

// ---- -query

// The reply of one request line against index, into out; false when the line
// was not served (out then holds the error reply).
// The holder carries the handler whose parsers the question search reads its
// query with.
bool answer_line(qix_protocol_holder* holder, qix_query_context* context, qix_request* request,
                 qix_search_result* result, qix* index, void* router, const char* line, d_string* out) {
  qix_protocol_parser* set = ((qix_protocol_handler*)holder->handler)->parsers;
  reset_d_string(out);
  if (!run_request_text_qix(request, set, nullptr, context, line, index)) {
    write_error_reply_qix(out, "request does not parse or could not be prepared");
    return false;
  }
  execute_request_qix(result, request, index, router, holder, context);
  gather_results_qix(result, request, index, holder, context);
  run_request_qix(out, result, index, request, set, context);
  return true;
}

// A JSON search request line: its hits from "start", at most "size" of them,
// one JSON hit a line.
bool answer_json(json_search_context* c, const char* line, d_string* out, d_string* piece) {
  reset_d_string(out);
  json_search_request* r = read_json_search_request(line, piece);
  bool ok = r && run_json_search(r, c) == 0;
  if (ok) {
    int64_t skip = r->start, left = r->size ? r->size : 10;
    for (int32_t d = next_hit_json_search(c, 0); d >= 0 && left > 0; d = next_hit_json_search(c, d + 1)) {
      if (skip > 0) {
        skip--;
        continue;
      }
      json_hit* h = get_hit_json_search(c, d);
      if (!h) break;
      reset_d_string(piece);
      write_json_hit(h, piece);
      append_d_string(out, piece->buf);
      append_d_string(out, "\n");
      left--;
    }
    close_index_json_search(nullptr, c);
  } else {
    set_d_string(out, "{\"error\":\"the request does not read, its index does not load or its query gives no term\"}\n");
  }
  if (r) free_json_search_request(r);
  return ok;
}

int run_query_with(tool& t, qis_router* router);

// The words a wildcard expands to at most (-max_wildcard_expansions); 0 for
// the engine's default.
uint32_t expansion_limit(tool& t) {
  const char* v = t.opt("-max_wildcard_expansions");
  long n = v ? strtol(v, nullptr, 10) : 0;
  return n > 0 && n < 100000000 ? (uint32_t)n : 0;
}

// The index the server serves, loaded again after it changed on disk.
void* reload_index(void* user) { return load_index(((tool*)user)->options); }

// The files whose change means the served index was rebuilt: those of the
// -prefix index, or of each -multi_prefix member.
std::vector<std::string> watched_files(tool& t) {
  std::vector<std::string> prefixes, out;
  if (const char* p = t.opt("-prefix")) prefixes.push_back(p);
  if (const char* m = t.opt("-multi_prefix")) {
    // "N P1 ... PN": the words after the count.
    std::vector<std::string> words = option_words(m);
    for (size_t i = 1; i < words.size(); i++) prefixes.push_back(words[i]);
  }
  for (const std::string& p : prefixes)
    for (const std::string& f : index_files_of_prefix(p)) out.push_back(f);
  return out;
}

// The question router of QASEARCH and CSEARCH, from the question
// decomposition data -qqd names; none without it. False after a message
// when it cannot be loaded.
bool load_router(tool& t, qis_router** out) {
  *out = nullptr;
  if (t.has("-qis_router") && !t.has("-qqd")) {
    fprintf(stderr, "-qis_router: a router file of its own is not read here; give the router's data with -qqd\n");
    return false;
  }
  const char* qqd = t.opt("-qqd");
  if (!qqd) return true;
  qis_router* r = new_qis_router();
  if (!r || !load_qqd_qis_router(r, qqd)) {
    if (r) free_qis_router(r, 0);
    fprintf(stderr, "%s: cannot load the question decomposition data\n", qqd);
    return false;
  }
  *out = r;
  return true;
}

int run_query(tool& t) {
  if (const char* acc = t.opt("-acc_size")) set_accumulator_limit_qix(atoi(acc));
  qis_router* router = nullptr;
  if (!load_router(t, &router)) return 1;
  int status = run_query_with(t, router);
  if (router) free_qis_router(router, 0);
  return status;
}

int run_query_with(tool& t, qis_router* router) {
  bool has_index = false;
  for (const char* o : {"-prefix", "-multi_prefix", "-vsvr", "-dynamic_vsvr", "-main_aux_prefix",
                        "-main_builder_prefix", "-builder_prefix"})
    has_index = has_index || t.has(o);
  if (const char* port = t.opt("-port")) {
    if (!has_index) return fail("-query -port: give the index to serve (-prefix, -multi_prefix or -vsvr)");
    install_serve_report_handler(t.table);
    qix* x = load_index(t.options);
    if (!x) return fail("cannot load the index");
    index_serve_settings s;
    s.port = atoi(port);
    if (const char* v = t.opt("-thread")) s.threads = std::max(1, atoi(v));
    if (const char* v = t.opt("-close_socket")) s.close_socket = atoi(v) ? 1 : 0;
    if (const char* v = t.opt("-timeout")) s.line_timeout_ms = (uint32_t)atoi(v);
    s.question_options = router;
    s.expansion_limit = expansion_limit(t);
    s.watched_files = watched_files(t);
    s.reload = reload_index;
    s.reload_user = &t;
    int status = serve_loaded_index(t.table, x, s);
    rm_qix(x, 0);
    return status;
  }
  qix* x = has_index ? load_index(t.options) : nullptr;
  if (has_index && !x) return fail("cannot load the index");
  qix_protocol_handler* handler = new_protocol_handler_qix();
  qix_protocol_holder* holder = handler ? new_protocol_holder_qix() : nullptr;
  if (holder) {
    holder->handler = handler;
    holder->index = x;
  }
  qix_query_context* context = new_query_context_qix();
  qix_request* request = new_qix_request();
  qix_search_result* result = new_qix_search_result();
  json_search_context* json = new_json_search_context();
  d_string* line = new_d_string(4096);
  d_string* out = new_d_string(4096);
  d_string* piece = new_d_string(4096);
  int status = holder && context && request && result && json && line && out && piece ? 0 : 1;
  if (context && expansion_limit(t)) context->expansion_limit = expansion_limit(t);
  // One request a line on standard input, its reply on standard output.
  while (status == 0 && read_line_d_string(line, stdin)) {
    while (line->len && (line->buf[line->len - 1] == '\r' || line->buf[line->len - 1] == '\n'))
      line->buf[--line->len] = 0;
    if (!line->len) continue;
    bool ok = line->buf[0] == '{' ? answer_json(json, line->buf, out, piece)
                                  : x ? answer_line(holder, context, request, result, x, router, line->buf, out)
                                      : (write_error_reply_qix(out, "no index: give -prefix, -multi_prefix or -vsvr"), false);
    if (!ok) {
      fprintf(stderr, "not served: %.200s\n", line->buf);
      g_errors++;
    }
    fwrite(out->buf, 1, out->len, stdout);
    fflush(stdout);
  }
  if (piece) free_d_string(piece);
  if (out) free_d_string(out);
  if (line) free_d_string(line);
  if (json) free_json_search_context(json);
  if (result) free_qix_search_result(result, 0);
  if (request) free_qix_request(request, 0);
  if (context) free_query_context_qix(context, 0);
  if (holder) {
    holder->index = nullptr;
    holder->handler = nullptr;
    free_protocol_holder_qix(holder);
  }
  if (handler) free_protocol_handler_qix(handler, 0);
  if (x) rm_qix(x, 0);
  return status;
}

// ---- -check

// Walks every term's postings: entries in document order below the document
// count, as many as the term's document frequency, the last one the term's
// last document. The number of faults found (each reported).
uint32_t check_postings(qix* x, uint64_t* postings) {
  uint32_t faults = 0;
  if (!x->toc_map && x->toc_size) return 1;
  posting_source src = {};
  src.bytes = (const uint8_t*)x->toc_map;
  src.skips = x->skips;
  src.doc_limit = get_vdoc_count_qix(x);
  src.context_level = x->context_level;
  for (uint32_t t = 0; t < x->term_count && faults < 20; t++) {
    posting_state s = {};
    s.start = s.tocpos = x->term_postings[t];
    s.end = t + 1 < x->term_count ? x->term_postings[t + 1] : x->toc_size;
    s.prev_doc = 100000000;
    s.pos = s.sent = 100000000;
    s.pos_at = s.sent_at = 100000000;
    if (s.start > s.end || s.end > x->toc_size) {
      fprintf(stderr, "term %u: postings outside the postings file\n", t);
      faults++;
      continue;
    }
    uint32_t n = 0, last = 100000000;
    bool ok = true;
    while (ok && s.tocpos < s.end) {
      uint32_t before = s.prev_doc;
      if (!read_entry_posting(&s, &src) || (before != 100000000 && s.prev_doc <= before)) ok = false;
      last = s.prev_doc;
      n++;
    }
    if (ok && n != x->term_doc_freq[t]) ok = false;
    // The alphabet against the postings: a term with documents has a text.
    if (ok && n && (!x->alph || !get_term_qix_alph(x->alph, t))) {
      fprintf(stderr, "term %u: postings but no text in the alphabet\n", t);
      faults++;
      continue;
    }
    if (ok && n && x->term_last_vdoc && x->term_last_vdoc[t] != last) ok = false;
    if (!ok) {
      const char* text = x->alph ? get_term_qix_alph(x->alph, t) : nullptr;
      fprintf(stderr, "term %u (%s): postings do not agree with the term tables\n", t, text ? text : "?");
      faults++;
    }
    *postings += n;
  }
  return faults;
}

int run_check(tool& t) {
  if (t.has("-list"))
    return fail("-check -list (checking an index against a rebuild of its list) is not built; "
                "-check -prefix P checks the index itself");
  if (t.has("-builder_prefix")) {
    std::string path = std::string(t.opt("-builder_prefix")) + ".bdr";
    qix_builder* b = load_qix_builder(path.c_str());
    if (!b) return fail("%s: not a builder state", path.c_str());
    printf("%s: builder of %u documents, %u terms: ok\n", t.opt("-builder_prefix"), b->document_count,
           get_term_count_qix_builder(b));
    free_qix_builder(b, 0);
    return 0;
  }
  if (!t.has("-prefix")) return fail("-check: give -prefix (or -builder_prefix)");
  qix* x = load_index(t.options);
  if (!x) return fail("%s: the index does not load", t.opt("-prefix"));
  uint64_t postings = 0;
  uint32_t faults = x->kind == QIX_LOCAL ? check_postings(x, &postings) : 0;
  uint32_t alph_terms = x->alph ? x->alph->term_count : 0;
  if (x->alph && alph_terms < x->term_count) {
    fprintf(stderr, "the alphabet holds %u terms, the index %u\n", alph_terms, x->term_count);
    faults++;
  }
  printf("%s: %u documents, %u terms, %llu postings: %s\n", t.opt("-prefix"), get_doc_count_qix(x), x->term_count,
         (unsigned long long)postings, faults ? "FAULTY" : "ok");
  rm_qix(x, 0);
  return faults ? 1 : 0;
}

// ---- -union, -delete_doc, -update_bool

// Copies the file at from to to; false when it cannot be read or written.
bool copy_file(const std::string& from, const std::string& to) {
  FILE* in = fopen(from.c_str(), "rb");
  if (!in) return false;
  FILE* out = fopen(to.c_str(), "wb");
  bool ok = out != nullptr;
  char b[65536];
  size_t n;
  while (ok && (n = fread(b, 1, sizeof b, in)) > 0) ok = fwrite(b, 1, n, out) == n;
  ok = ok && !ferror(in);
  fclose(in);
  if (out && fclose(out) != 0) ok = false;
  return ok;
}

// The first index of a union without the documents the second one also has
// (by URL): the second's copy is the newer and is the one kept. a itself when
// the two share no URL; null after a message when the rewrite fails. The
// rewritten index lives under the scratch directory tmp.
qix* without_shared_urls(qix* a, qix* b, const char* prefix, scratch* tmp) {
  hash_string* urls = new_hash_string(1024, 0);
  if (!urls) return nullptr;
  for (uint32_t d = 0, n = get_doc_count_qix(b); d < n; d++)
    if (const char* url = get_doc_url_qix(b, d)) find_or_add_hash_string(url, urls);
  std::vector<std::string> shared;
  for (uint32_t d = 0, n = get_doc_count_qix(a); d < n; d++) {
    const char* url = get_doc_url_qix(a, d);
    if (url && find_hash_string(url, urls) != 100000000) shared.push_back(url);
  }
  free_hash_string(urls);
  if (shared.empty()) return a;
  if (!tmp->make()) {
    fprintf(stderr, "cannot make a scratch directory\n");
    return nullptr;
  }
  std::string list = tmp->dir + "/shared.urls", first = tmp->dir + "/first";
  FILE* f = fopen(list.c_str(), "w");
  bool ok = f != nullptr;
  for (const std::string& u : shared)
    if (ok) ok = fprintf(f, "%s\n", u.c_str()) > 0;
  if (f && fclose(f) != 0) ok = false;
  ok = ok && delete_docs_qix(a, list.c_str(), first.c_str()) && finish_index(a, first.c_str(), false);
  // The first index's wildcard expander goes with it into the union.
  if (ok && file_exists(std::string(prefix) + ".expo")) ok = copy_file(std::string(prefix) + ".expo", first + ".expo");
  qix* rewritten = ok ? load_prefix(first.c_str()) : nullptr;
  if (!rewritten) {
    fprintf(stderr, "%s: cannot set aside the %zu documents %s also has\n", prefix, shared.size(), "the second index");
    return nullptr;
  }
  fprintf(stderr, "%s: %zu documents the second index also has are taken from the second index\n", prefix,
          shared.size());
  return rewritten;
}

int run_union(tool& t) {
  // Each index through a loader of its own: the second must keep its own alphabet.
  qix* a = load_prefix(t.opt("-prefix"), t.opt("-mmap"), t.opt("-salph"));
  qix* b = a ? load_prefix(t.opt("-prefix2"), t.opt("-mmap2"), t.opt("-salph2")) : nullptr;
  const char* out = t.opt("-new_prefix");
  int status = 1;
  // A URL in both indexes is one document: the union keeps the second's copy.
  scratch tmp;
  if (a && b) {
    qix* kept = without_shared_urls(a, b, t.opt("-prefix"), &tmp);
    if (kept != a) {
      rm_qix(a, 0);
      a = kept;
    }
  }
  if (!a || !b) {
    fprintf(stderr, "cannot load %s\n", a ? t.opt("-prefix2") : t.opt("-prefix"));
  } else if (qix* u = union_qix(a, b, out, t.has("-alph_merge") ? 1 : 0, nullptr)) {
    status = finish_index(u, out, false) ? 0 : 1;
    if (status == 0) fprintf(stderr, "%s: %u documents, %u terms\n", out, get_doc_count_qix(u), u->term_count);
    rm_qix(u, 0);
  } else {
    fprintf(stderr, "the union of %s and %s failed\n", t.opt("-prefix"), t.opt("-prefix2"));
  }
  if (b) rm_qix(b, 0);
  if (a) rm_qix(a, 0);
  tmp.remove_all();
  return status;
}

// The lines of a URL list (CR and LF removed, empty lines kept as the empty URL).
d_strings* read_url_list(const char* path) {
  FILE* f = fopen(path, "r");
  if (!f) return nullptr;
  d_strings* urls = new_d_strings(64);
  d_string* line = new_d_string(256);
  while (urls && line && read_line_d_string(line, f)) {
    while (line->len && (line->buf[line->len - 1] == '\n' || line->buf[line->len - 1] == '\r'))
      line->buf[--line->len] = 0;
    append_d_strings(urls, line->buf);
  }
  if (line) free_d_string(line);
  fclose(f);
  return urls;
}

int run_delete_doc(tool& t) {
  const char* list = t.opt("-list");
  if (access(list, R_OK) != 0) return fail("%s: cannot open the URL list", list);
  if (const char* bp = t.opt("-builder_prefix")) {
    std::string path = std::string(bp) + ".bdr";
    qix_builder* b = load_qix_builder(path.c_str());
    d_strings* urls = b ? read_url_list(list) : nullptr;
    int status = 1;
    if (!b) {
      fprintf(stderr, "%s: not a builder state\n", path.c_str());
    } else if (urls) {
      std::vector<const char*> v;
      for (uint32_t i = 0; i < urls->count; i++) v.push_back(get_d_strings(nullptr, urls, i));
      delete_docs_qix_builder(b, v.data(), (uint32_t)v.size(), nullptr);
      save_qix_builder(b, path.c_str());
      status = 0;
    }
    if (urls) free_d_strings(urls, 0);
    if (b) free_qix_builder(b, 0);
    return status;
  }
  if (!t.has("-prefix")) return fail("-delete_doc: give -prefix (or -builder_prefix)");
  const char* prefix = t.opt("-prefix");
  const char* out = t.has("-new_prefix") ? t.opt("-new_prefix") : prefix;
  qix* x = load_prefix(prefix);
  if (!x) return fail("%s: the index does not load", prefix);
  int status = delete_docs_qix(x, list, out) && finish_index(x, out, file_exists(std::string(prefix) + ".sidx")) ? 0 : 1;
  rm_qix(x, 0);
  return status;
}

int run_update_bool(tool& t) {
  const char* prefix = t.opt("-prefix");
  const char* out = t.opt("-new_prefix");
  qix* x = load_prefix(prefix);
  if (!x) return fail("%s: the index does not load", prefix);
  int status = update_bool_terms_qix(x, t.opt("-bool"), out, nullptr) && finish_index(x, out, false) ? 0 : 1;
  rm_qix(x, 0);
  return status;
}

// ---- images, listings, removal

int run_create_mmap(tool& t) {
  if (t.has("-sort")) return fail("-create_mmap -sort (an image in another document order) is not built");
  const char* prefix = t.opt("-prefix");
  qix* x = load_prefix(prefix);
  if (!x) return fail("%s: the index does not load", prefix);
  std::string p = prefix;
  uint64_t size = 0;
  unlink((p + ".sidx").c_str());
  create_mmapfile_qix(x, (p + ".sidx").c_str(), &size);
  bool ok = size > 0 && x->tokenizer && save_tokenizer_o((p + ".tkzo").c_str(), x->tokenizer) == 1;
  rm_qix(x, 0);
  if (!ok) return fail("%s: cannot write the index image", prefix);
  return 0;
}

int run_create_alph_mmap(tool& t) {
  if (make_serialized_alph_qix(t.opt("-prefix")) == 0) return fail("%s: cannot write the alphabet image", t.opt("-prefix"));
  return 0;
}

int run_list_urls(tool& t) {
  if (t.has("-main_builder_prefix"))
    return fail("-list_urls -main_builder_prefix is not built; give -prefix");
  if (!t.has("-prefix")) return fail("-list_urls: give -prefix");
  qix* x = load_prefix(t.opt("-prefix"));
  if (!x) return fail("%s: the index does not load", t.opt("-prefix"));
  uint32_t n = get_doc_count_qix(x);
  // Documents the index's patch deletes are not listed.
  hash_string* gone = x->patch ? x->patch->deleted_set : nullptr;
  for (uint32_t d = 0; d < n; d++) {
    const char* url = get_doc_url_qix(x, d);
    if (!url || (gone && find_hash_string(url, gone) != 100000000)) continue;
    printf("%s\n", url);
  }
  rm_qix(x, 0);
  return 0;
}

// Every file of the index at prefix: its main files, its patch, wildcard
// expander and its terms, byte table, builder state and chunks.
int run_unindex(tool& t) {
  const char* prefix = t.opt("-prefix");
  std::string p = prefix;
  if (!file_exists(p + ".idx") && !file_exists(p + ".sidx") && !file_exists(p + ".bdr"))
    return fail("%s: no index there", prefix);
  live_files::remove_index_files(prefix);
  for (const char* s : {".pch", ".expo", ".expt", ".cn", ".bdr", ".log"}) unlink((p + s).c_str());
  remove_chunks(prefix);
  return 0;
}

// ---- defaults and help

// The index's default word tokenizer for UTF-8 text (letters, marks and
// digits of any script, "'" and "_", so that annotations of qqx-output
// documents stay words; Unicode spaces, dashes, quotes, punctuation and
// symbols separate words), a sentence tokenizer over it and a field
// configuration for plain text, HTML and XML documents with a body.
int write_defaults(const char* dir) {
  std::string d = dir;
  tokenizer_o* words = new_default_utf8_word_tokenizer_o();
  if (!words || save_tokenizer_o((d + "/default.tkzo").c_str(), words) != 1)
    return fail("cannot write %s/default.tkzo", dir);
  sentence_tkzo* sentences = new_word_sentence_tkzo(words);
  FILE* f = sentences ? fopen((d + "/default.sent_tkzo").c_str(), "wb") : nullptr;
  bool ok = f != nullptr;
  if (ok) {
    // The file form: a first word, the tag, then the stored form.
    uint8_t head[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    uint32_t tag = SENTENCE_TKZO_TAG;
    for (int i = 0; i < 4; i++) head[4 + i] = (uint8_t)(tag >> (8 * i));
    ok = fwrite(head, 1, 8, f) == 8;
    if (ok) write_sentence_tkzo(f, sentences);
    ok = fclose(f) == 0 && ok;
  }
  // The sentence tokenizer holds the word tokenizer and releases it.
  if (sentences) free_sentence_tkzo(sentences, 0);
  else free_tokenizer_o(words, 0);
  if (!ok) return fail("cannot write %s/default.sent_tkzo", dir);
  f = fopen((d + "/body.fields").c_str(), "w");
  ok = f && fputs("std:body:body\n", f) >= 0;
  if (f && fclose(f) != 0) ok = false;
  if (!ok) return fail("cannot write %s/body.fields", dir);
  return 0;
}

struct mode {
  const char* name;
  int (*run)(tool&);
  const char* what;
};

const mode k_modes[] = {
    {"-build", run_build, "builds the index at -prefix from the documents of -list (a list file, one path a line, "
                          "or a directory: its files with an extension -ext names)"},
    {"-query", run_query, "answers request lines from standard input against the index (or JSON search lines), "
                          "or serves it on -port"},
    {"-check", run_check, "loads the index and walks every posting list"},
    {"-union", run_union, "writes the union of -prefix and -prefix2 under -new_prefix"},
    {"-delete_doc", run_delete_doc, "removes the documents whose URLs -list names (into -new_prefix, else in place)"},
    {"-create_mmap", run_create_mmap, "writes the index image P.sidx and the tokenizer P.tkzo"},
    {"-create_alph_mmap", run_create_alph_mmap, "writes the alphabet image P.salph"},
    {"-list_urls", run_list_urls, "prints the URL of every document"},
    {"-update_bool", run_update_bool, "applies the boolean-field update file -bool, writing -new_prefix"},
    {"-unindex", run_unindex, "removes every file of the index at -prefix"},
};

// Modes the command line knows whose operations this tool does not carry out.
const char* const k_refused[] = {
    "-create_parse_repository", "-create_router",       "-global_update",          "-build_patch",
    "-apply_patch",             "-sort",                "-check_sorted",           "-check_inclusive",
    "-virtual_builder_server",  "-builder_server",      "-build_wildcard_expander", "-match_wildcard_expander",
    "-union_wildcard_expander", "-build_concept_types", "-xu",                     "-list_words_in_alph",
    "-callback_coll",
};

// The order the run-mode check chooses the mode in.
const char* const k_mode_order[] = {
    "-create_parse_repository", "-build", "-query", "-check", "-union", "-delete_doc", "-create_router",
    "-create_mmap", "-create_alph_mmap", "-list_urls", "-update_bool", "-global_update", "-build_patch",
    "-apply_patch", "-sort", "-check_sorted", "-check_inclusive", "-virtual_builder_server", "-builder_server",
    "-build_wildcard_expander", "-match_wildcard_expander", "-union_wildcard_expander", "-build_concept_types",
    "-xu", "-list_words_in_alph", "-callback_coll", "-unindex",
};

void print_help() {
  printf("usage: rvqb_index MODE OPTIONS...\n"
         "       rvqb_index --write-defaults DIR\n"
         "\n"
         "Modes carried out:\n");
  for (const mode& m : k_modes) printf("  %-18s %s\n", m.name, m.what);
  printf("\nModes refused (their operations are not built):\n ");
  for (const char* r : k_refused) printf(" %s", r);
  printf("\n\n"
         "  rvqb_index -build -prefix P -list LIST|DIR -ext txt txt html html xml xml \\\n"
         "             -tkzo T -sent_tkzo S -fields F [-mmap 2] [-ctx N] [-ccd 1] [-alph A]\n"
         "  rvqb_index -query -prefix P [-mmap 2 -salph P.salph] < requests\n"
         "  rvqb_index -query -prefix P -port N [-thread N] [-close_socket 0|1] [-timeout MS]\n"
         "  rvqb_index -query -multi_prefix N P1 ... PN [-alph A] | -vsvr N HOST PORT ... [-port N]\n"
         "  rvqb_index -check -prefix P\n"
         "  rvqb_index -union -prefix P -prefix2 Q -new_prefix R\n"
         "  rvqb_index -delete_doc -list URLS -prefix P [-new_prefix R]\n"
         "  rvqb_index -update_bool -prefix P -bool UPDATES -new_prefix R\n"
         "  rvqb_index -create_mmap -prefix P; rvqb_index -create_alph_mmap -prefix P\n"
         "  rvqb_index -list_urls -prefix P; rvqb_index -unindex -prefix P\n"
         "\n"
         "The default tokenizer, sentence tokenizer and body field configuration are\n"
         "installed under share/rvqb/index (default.tkzo, default.sent_tkzo,\n"
         "body.fields); --write-defaults DIR writes them again.\n");
}

}  // namespace

int main(int argc, char** argv) {
  setlocale(LC_NUMERIC, "C");
  mh_services* services = mh_new_services();
  int64_t major = 0, minor = 0;
  rvextver(&services->base, &major, &minor);
  void** table = rvqb(nullptr, nullptr);
  if (!table) return fail("the engine gave no entry table");
  mh_slot<void (*)(void (*)(uint32_t, const char*))>(table, k_set_error_handler)(on_report);

  if (argc == 3 && strcmp(argv[1], "--write-defaults") == 0) return write_defaults(argv[2]);
  // The check prints its one "Error:" line through the report handler.
  if (!mh_slot<int32_t (*)(int32_t, const char* const*)>(table, k_check_run_mode)(argc, (const char* const*)argv)) return 1;
  string_map* options = new_string_map();
  if (!options || !mh_slot<int32_t (*)(string_map*, int32_t, const char* const*)>(table, k_parse_options)(
                      options, argc, (const char* const*)argv))
    return fail("the command line could not be read");
  tool t = {table, options};
  int status = 1;
  if (t.has("-h")) {
    print_help();
    status = 0;
  } else {
    const char* chosen = nullptr;
    for (const char* m : k_mode_order)
      if (!chosen && t.has(m)) chosen = m;
    const mode* run = nullptr;
    for (const mode& m : k_modes)
      if (chosen && strcmp(m.name, chosen) == 0) run = &m;
    if (!run) {
      fprintf(stderr, "The run mode \"%s\" is not built in this index tool; \"rvqb_index -h\" lists the modes.\n",
              chosen ? chosen : "");
      status = 2;
    } else {
      status = run->run(t);
    }
  }
  release_string_map(options, 0);
  mh_slot<int64_t (*)(void**)>(table, 6)(table);
  mh_free_services(services);
  if (status == 0 && g_errors) status = 1;
  return status;
}
