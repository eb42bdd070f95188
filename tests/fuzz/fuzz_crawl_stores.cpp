// The crawler's URL store and URL queue opened over directories made of the
// input, as a damaged or partly restored work directory would hold them.
// An input is the selector (bit 0: the URL store, else the queue), a u16
// length for every file but the last, then the files' bytes.
//
// A store that opens must hold together: every text it holds is found again
// under an id holding that text, the count lies past every such id, a URL
// added takes an id no URL had and is found under it after a close and an
// open, and an open that mended nothing writes nothing (an open and a close
// twice over leave the same bytes). A queue that opens counts the ids it
// gives out until it is empty, and keeps that count across a close.
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <string>

#include "harness.h"
#include "crawler/stores/url_queue.h"
#include "crawler/stores/urldb.h"
#include "memory/mem/mem.h"
#include "base/dstring/d_string.h"
#include "scratch_dir.h"

namespace {

const char* const URLDB_FILES[] = {"urldb.url_to_id", "urldb.url_strs.data", "urldb.url_strs.offsets", "urldb.data"};
const char* const QUEUE_FILES[] = {"url_queue.keys", "url_queue.values.data", "url_queue.values.offsets"};

std::string dir() { return std::string(fuzz::scratch_dir()) + "/stores"; }

void too_large(int) {
  const char text[] = "fuzz: a crawl store grew its file past the limit\n";
  (void)!write(2, text, sizeof text - 1);
  abort();
}

void limit_file_size() {
  static bool done = false;
  if (done) return;
  rlimit r = {64u << 20, 64u << 20};
  setrlimit(RLIMIT_FSIZE, &r);
  signal(SIGXFSZ, too_large);
  done = true;
}

std::string files_of(bool urldb) {
  std::string all;
  const char* const* names = urldb ? URLDB_FILES : QUEUE_FILES;
  const int n = urldb ? 4 : 3;
  for (int i = 0; i < n; i++) all += file_text(dir() + "/" + names[i]) + "|";
  return all;
}

// The text of every id below the count that has one.
std::map<uint64_t, std::string> texts(urldb* db) {
  std::map<uint64_t, std::string> out;
  d_string* s = new_d_string(64);
  for (uint64_t id = 0; id < count_urldb(db) && id < 100000; id++)
    if (*get_text_urldb(db, s, id)) out[id] = s->buf;
  free_d_string(s);
  return out;
}

void use_urldb() {
  urldb* db = new_urldb();
  if (!db || open_urldb(db, dir().c_str(), 0) != 0) {
    free_urldb(db);
    return;
  }
  close_urldb(db);
  // Mended once, the files open and close as they are.
  const std::string first = files_of(true);
  if (open_urldb(db, dir().c_str(), 0) != 0) abort();
  close_urldb(db);
  if (files_of(true) != first) abort();
  if (open_urldb(db, dir().c_str(), 0) != 0) abort();
  std::map<uint64_t, std::string> held = texts(db);
  for (const auto& [id, text] : held) {
    const int64_t found = find_urldb(db, text.c_str());
    if (found < 0 || held.count((uint64_t)found) == 0 || held[(uint64_t)found] != text) abort();
  }
  // URLs added now keep their ids and texts across a close, whatever the
  // files held before.
  const uint64_t before = count_urldb(db);
  const char* const fresh[] = {"http://fuzz.example/a-url-no-input-holds", "http://fuzz.example/b", "", "ftp://f/\xff\xfe"};
  int64_t ids[4];
  for (int i = 0; i < 4; i++) {
    const int64_t known = find_urldb(db, fresh[i]);
    ids[i] = add_urldb(db, fresh[i], -1, 0, 0, 1);
    if (ids[i] >= 0 && known < 0 && ((uint64_t)ids[i] < before || held.count((uint64_t)ids[i]))) abort();
  }
  close_urldb(db);
  if (open_urldb(db, dir().c_str(), 0) != 0) abort();
  d_string* text = new_d_string(64);
  for (int i = 0; i < 4 && text; i++)
    if (ids[i] >= 0 && (find_urldb(db, fresh[i]) != ids[i] || count_urldb(db) <= (uint64_t)ids[i] ||
                        strcmp(get_text_urldb(db, text, (uint64_t)ids[i]), fresh[i]) != 0))
      abort();
  free_d_string(text);
  close_urldb(db);
  free_urldb(db);
}

void use_queue() {
  url_queue* q = new_url_queue();
  if (!q || open_url_queue(q, dir().c_str(), 0) != 0) {
    free_url_queue(q);
    return;
  }
  const uint64_t count = count_url_queue(q);
  close_url_queue(q);
  const std::string first = files_of(false);
  if (open_url_queue(q, dir().c_str(), 0) != 0) abort();
  if (count_url_queue(q) != count) abort();
  close_url_queue(q);
  if (files_of(false) != first) abort();
  if (open_url_queue(q, dir().c_str(), 0) != 0) abort();
  uint64_t popped = 0, key;
  while (popped <= count && pop_url_queue(q, &key) != URL_QUEUE_EMPTY) popped++;
  if (popped != count || count_url_queue(q) != 0) abort();
  close_url_queue(q);
  free_url_queue(q);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 + 2 * 3 || size > 200000) return 0;
  fuzz::quiet_errors();
  limit_file_size();
  const bool urldb = (data[0] & 1) != 0;
  const int n = urldb ? 4 : 3;
  const char* const* names = urldb ? URLDB_FILES : QUEUE_FILES;
  size_t lengths[3];
  for (int i = 0; i < n - 1; i++) lengths[i] = (size_t)data[1 + 2 * i] | (size_t)data[2 + 2 * i] << 8;
  const uint8_t* at = data + 1 + 2 * (n - 1);
  size_t left = size - (size_t)(1 + 2 * (n - 1));
  mkdir(dir().c_str(), 0700);  // a process per input would cost more than the input
  for (int i = 0; i < n; i++) {
    const size_t take = i < n - 1 && lengths[i] < left ? lengths[i] : i < n - 1 ? left : left;
    if (!fuzz::write_file(dir() + "/" + names[i], at, take)) return 0;
    at += take;
    left -= take;
  }
  if (urldb)
    use_urldb();
  else
    use_queue();
  for (int i = 0; i < n; i++) unlink((dir() + "/" + names[i]).c_str());
  return 0;
}

void fuzz_seeds(std::vector<std::string>& out) {
  const std::string d = dir();
  mkdir(d.c_str(), 0700);
  for (const char* name : URLDB_FILES) unlink((d + "/" + name).c_str());
  for (const char* name : QUEUE_FILES) unlink((d + "/" + name).c_str());
  auto collect = [&](bool urldb) {
    const int n = urldb ? 4 : 3;
    const char* const* names = urldb ? URLDB_FILES : QUEUE_FILES;
    std::string files[4];
    for (int i = 0; i < n; i++) files[i] = file_text(d + "/" + names[i]);
    std::string s(1, urldb ? 1 : 0);
    for (int i = 0; i < n - 1; i++) s += (char)(files[i].size() & 0xFF), s += (char)(files[i].size() >> 8);
    for (int i = 0; i < n; i++) s += files[i];
    if (s.size() <= 200000) out.push_back(s);
  };
  urldb* db = new_urldb();
  // A small hash keeps the seed small: an existing file keeps its own count.
  if (db) db->buckets = 64;
  if (db && open_urldb(db, d.c_str(), 1) == 0) {
    add_urldb(db, "http://a.example/", -1, 0, 3600, 1);
    add_urldb(db, "http://a.example/x?q=1", 0, 0, 0, 2);
    add_urldb(db, "http://b.example:8080/", 0, 1, 0, 2);
    remove_text_urldb(db, 1);
    close_urldb(db);
    collect(true);
    // The rows of an earlier time under the texts and the hash of a later one.
    const std::string rows = file_text(d + "/urldb.data");
    if (open_urldb(db, d.c_str(), 0) == 0) {
      add_urldb(db, "http://c.example/late", 0, 2, 0, 1);
      close_urldb(db);
      fuzz::write_file(d + "/urldb.data", (const uint8_t*)rows.data(), rows.size());
      collect(true);
    }
  }
  free_urldb(db);
  url_queue* q = new_url_queue();
  if (q && open_url_queue(q, d.c_str(), 1) == 0) {
    for (uint64_t key = 1; key < 6; key++) {
      push_url_queue(q, key, key * 10);
      push_url_queue(q, key, key);
    }
    close_url_queue(q);
    collect(false);
  }
  free_url_queue(q);
}
