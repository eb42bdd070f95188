// Crawler backup file: the bytes as copy/nvcrawler.backup of a work directory,
// restored into a crawler. A refused file leaves the crawler exactly as it
// was; an accepted one, written back with the engine's writers, read and
// written again, gives the same bytes.
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <string>

#include "harness.h"
#include "crawler/backup/backup.h"
#include "crawler/config/nvcrawler_config.h"
#include "crawler/run/crawler.h"
#include "crawler/stores/credential_manager.h"
#include "crawler/stores/sitedb.h"
#include "crawler/stores/url_queue.h"
#include "crawler/stores/urldb.h"
#include "crawler/writers/writer_registry.h"
#include "crawler/writers/writer_spec.h"
#include "crawler/rules/filter_rule.h"
#include "http/manager/http_manager.h"
#include "base/dstring/d_string.h"
#include "base/dstring/d_string_io.h"
#include "base/stream/stream.h"

namespace {

// The directory given to restore_nvcrawler; the backup itself lies in its copy subdirectory.
std::string work_dir() { return std::string(fuzz::scratch_dir()) + "/work"; }

// The ten records as a backup writes them.
std::string records(nvcrawler* c) {
  // The order is part of the format. paths_inside_scratch reads the first three records in this
  // order and then expects the writer registry to begin with its count, so a change here must be
  // made there too.
  return fuzz::written([&](FILE* f) {
    write_nvcrawler_config(c->config, f);
    write_http_manager(c->http, f);
    write_credential_manager(c->credentials, f);
    save_writer_registry(c->writers, f);
    save_count_urldb(c->urls, f);
    save_count_url_queue(c->queue, f);
    save_count_sitedb(c->sites, f);
    write_uint64_stream(f, c->crawled_pages);
    write_uint64_stream(f, c->crawled_bytes);
    write_uint64_stream(f, c->epoch);
  });
}

// What a refused restore must not change.
std::string state(nvcrawler* c) {
  // The file writers are compared by number only, while the configuration, HTTP manager and
  // credentials are compared by their stored bytes.
  std::string s = fuzz::written([&](FILE* f) {
    write_nvcrawler_config(c->config, f);
    write_http_manager(c->http, f);
    write_credential_manager(c->credentials, f);
  });
  // Four 64-bit numbers take at most 20 digits each, so with three blanks and the final NUL 84
  // bytes are enough.
  char words[96];
  snprintf(words, sizeof words, "%lu %lu %lu %lu", (unsigned long)c->crawled_pages, (unsigned long)c->crawled_bytes,
           (unsigned long)c->epoch, (unsigned long)c->writers->file_writer_count);
  return s + words;
}

// Restoring makes the file writers' files at the paths the file names: inputs
// naming a path outside the scratch directory are not run.
bool paths_inside_scratch(const uint8_t* data, size_t size) {
  // Walks the head of the backup with the same readers but restores nothing. It turns an input
  // down for a path outside the scratch directory or for too many writers; data that breaks off
  // earlier is left for the restore to judge.
  FILE* f = fuzz::open_bytes(data, size, true);
  nvcrawler_config* cfg = read_nvcrawler_config(f);
  // All the readers take from one stream, so each runs only if the one before it succeeded;
  // otherwise it would start at the wrong place.
  http_manager* http = cfg ? read_http_manager(f) : nullptr;
  credential_manager* creds = http ? read_credential_manager(f) : nullptr;
  bool ok = true;
  uint64_t n = 0;
  if (creds && read_uint64_checked_stream(f, &n) && n < 64) {
    const std::string root = std::string(fuzz::scratch_dir()) + "/";
    for (uint64_t i = 0; ok && i < n; i++) {
      d_string* p = read_d_string(f);
      uint64_t len = 0;
      if (!p) break;
      // The root ends in a slash, so a sibling directory whose name merely starts the same does
      // not match. With root "/s/", "/s/out.txt" passes, while "/s/../x" has the prefix but fails
      // on the two dots.
      ok = strncmp(p->buf, root.c_str(), root.size()) == 0 && !strstr(p->buf, "..") && !strchr(p->buf, '\\');
      free_d_string(p);
      // Each path is followed by a length and that many bytes, which are skipped to reach the next
      // path. The length comes from the input and fseek can succeed past the end of a file, so it
      // is checked against the stream first.
      if (!read_uint64_checked_stream(f, &len) || !stream_may_hold(f, len) || fseek(f, (long)len, SEEK_CUR) != 0) break;
    }
  } else if (creds) {
    // Reached when the count was not read or is 64 or more. The latter skips the input; a count
    // left at 0 lets it run.
    ok = n < 64;
  }
  free_credential_manager(creds);
  free_http_manager(http);
  free_nvcrawler_config(cfg);
  fuzz::close_bytes(f);
  return ok;
}

// One crawler serves the whole run and is never freed. An accepted input therefore leaves its
// state to the next one, which is why the state is taken anew before each restore.
nvcrawler* crawler() {
  static nvcrawler* c = nullptr;
  if (!c) {
    c = new_nvcrawler();
    set_name_nvcrawler(c, "fuzz");
    add_seed_url_depth_nvcrawler(c, "http://127.0.0.1:9/", 2, 0);
  }
  return c;
}

bool restore_bytes(nvcrawler* c, const std::string& bytes) {
  const std::string copy = work_dir() + "/copy";
  // The results are ignored because both directories usually exist already from an earlier input.
  // The parent must be made before its subdirectory.
  mkdir(work_dir().c_str(), 0700);
  mkdir(copy.c_str(), 0700);
  // A failed write returns false just like a refusal: harmless on the first restore, but an abort
  // on the second.
  if (!fuzz::write_file(copy + "/nvcrawler.backup", (const uint8_t*)bytes.data(), bytes.size())) return false;
  return restore_nvcrawler(c, work_dir().c_str()) == 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // The first byte chooses nothing here, but it is still dropped because the seeds carry a
  // selector byte.
  data++;
  size--;
  // This has to come before the restore, which creates the files named in the input.
  if (!paths_inside_scratch(data, size)) return 0;
  nvcrawler* c = crawler();
  const std::string before = state(c);
  if (!restore_bytes(c, std::string((const char*)data, size))) {
    if (state(c) != before) abort();
    return 0;
  }
  const std::string once = records(c);
  // The second restore goes over a crawler that already holds these records, so it must replace
  // them and not add to them, or the writing would differ.
  if (!restore_bytes(c, once) || records(c) != once) abort();
  return 0;
}

void fuzz_seeds(std::vector<std::string>& out) {
  nvcrawler* c = new_nvcrawler();
  set_name_nvcrawler(c, "seed");
  set_work_dir_nvcrawler(c, work_dir().c_str());
  add_seed_url_depth_nvcrawler(c, "http://127.0.0.1:9/a.html", 3, 0);
  add_credential_nvcrawler(c, "127.0.0.1", "ann", "pw");
  add_cookie_nvcrawler(c, "127.0.0.1", "/", 4000000000u, "k", "v");
  writer_spec* spec = new_writer_spec();
  set_deliver_type_writer_spec(spec, DELIVER_FILE);
  nvcrawler_filter_rule* r = get_rule_writer_spec(spec);
  set_type_nvcrawler_filter_rule(r, FILTER_RULE_REGEX);
  set_string_nvcrawler_filter_rule(r, ".*");
  // The path lies under the scratch directory, so paths_inside_scratch lets this seed through.
  const std::string out_path = std::string(fuzz::scratch_dir()) + "/out.txt";
  add_attribute_nvcrawler_filter_rule(r, "address", out_path.c_str());
  writer_handle* h = get_handle_writer_registry(c->writers, spec);
  // These 7 bytes give the file writer some content, so the seed is not limited to a writer with
  // an empty file.
  if (h) write_file_writer((file_writer*)h->target, "record\n", 7);
  free_writer_spec(spec);
  // The crawler never runs, so the counters are set by hand. Their values all differ, so two
  // swapped counters would change the bytes.
  c->crawled_pages = 3;
  c->crawled_bytes = 4096;
  c->epoch = 1700000000;
  fuzz::add_seed(out, 0x80, records(c));
  free_nvcrawler(c);
  // A crawler with nothing set gives the smallest set of the ten records.
  nvcrawler* empty = new_nvcrawler();
  fuzz::add_seed(out, 0x80, records(empty));
  free_nvcrawler(empty);
}
