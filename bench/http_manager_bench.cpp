// Eight threads sharing one client state fetch 10,000 1 KiB pages from nginx
// on loopback, sending a 1,000-cookie jar with each request: one
// http_manager (prepare_headers_http_manager, then get_url_http_manager)
// beside libcurl (one easy handle per thread, a share handle whose lock
// guards the cookie data, HTTP/1.0). Both make one connection per fetch: the
// manager closes its connection when its request loop ends, libcurl is told
// not to reuse them. nginx and its files are made in a temporary directory
// at start (tests/http_servers.h) and stopped at the end.
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <stdlib.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "http_servers.h"
#include "containers/pool/scratch_pool.h"
#include "http/cookie/cookie_http.h"
#include "http/manager/http_manager.h"
#include "http/request/request_http.h"
#include "http/request/response_http.h"

namespace {

using namespace http_servers;

// Times two clients that fetch the same small page from a local nginx with the same number of
// threads, cookies and fetches. Each benchmark fills its shared cookie store before the timed
// loop; each iteration then starts fresh threads, gives each an equal part of the fetches and
// joins them. Failures go into one atomic counter, which marks the run as failed after the loop.
// peers() starts nginx on its first call, and main deletes it after the benchmarks.
constexpr int THREADS = 8;
// Keep this a multiple of THREADS: each thread does 10000 / 8 = 1250 fetches, and a remainder
// would be counted as processed but not fetched.
constexpr int FETCHES = 10000;
// cookie_name() has 36 * 36 = 1296 distinct names, so a count above that would repeat some.
constexpr int COOKIES = 1000;

// ok becomes true only when the certificates, nginx and the page file all succeed. Members are
// destroyed in reverse order, so nginx goes before the directory it was started with.
struct setup {
  scratch_dir dir;
  certificates certs;
  nginx_server nginx;
  bool ok = false;
  setup() {
    if (!certs.make(dir)) return;
    if (!nginx.start(dir, certs)) return;
    ok = write_file_text(dir.path + "/www/1k.bin", std::string(1024, 'k'));
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(nginx.port) + "/1k.bin"; }
};

setup& peers() {
  static setup* s = new setup();
  return *s;
}

// Cookie i: a two-character name (the whole Cookie field stays within nginx's
// 8 KiB header line), distinct ignoring case (libcurl folds cookie names).
std::string cookie_name(int i) {
  // Two base-36 digits, the low one first: i = 40 gives 4 and 1, so "eb".
  static const char* a = "abcdefghijklmnopqrstuvwxyz0123456789";
  return std::string{a[i % 36], a[(i / 36) % 36]};
}

void BM_http_manager_8_threads(benchmark::State& state) {
  setup& p = peers();
  if (!p.ok) {
    state.SkipWithError("nginx did not start");
    return;
  }
  http_manager* m = new_http_manager();
  for (int i = 0; i < COOKIES; i++) {
    cookie_http* c = parse_set_cookie_http("http://127.0.0.1/", (cookie_name(i) + "=1; Path=/").c_str());
    add_cookie_jar_http(m->cookie_jar, c);
    free_cookie_http(c);
  }
  std::string url = p.url();
  std::atomic<int> failed{0};
  for (auto _ : state) {
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; t++) {
      threads.emplace_back([&] {
        // Each thread has its own request, response and pool, reused for all its fetches; only the
        // manager m is shared.
        request_http* req = new_request_http();
        response_http* resp = new_response_http();
        scratch_pool* pool = new_scratch_pool();
        for (int i = 0; i < FETCHES / THREADS; i++) {
          prepare_headers_http_manager(req, m, url.c_str(), pool);
          if (get_url_http_manager(m, req, resp, pool) != 1 || resp->body_length != 1024) failed++;
        }
        free_request_http(req);
        free_response_http(resp);
        release_scratch_pool(pool, 0);
      });
    }
    // The threads use url, m and failed by reference, and destroying a std::thread that is still
    // joinable ends the program.
    for (std::thread& t : threads) t.join();
  }
  if (failed.load()) state.SkipWithError("a fetch failed");
  state.SetItemsProcessed((int64_t)state.iterations() * FETCHES);
  free_http_manager(m);
}

// libcurl takes a return value other than the number of bytes offered as a write error and ends
// the transfer.
size_t drop_body(char*, size_t size, size_t n, void* user) {
  *(size_t*)user += size * n;
  return size * n;
}

// One mutex serves every kind of data and access, as the callbacks ignore those arguments, so
// readers exclude each other too.
std::mutex share_lock;
void lock_share(CURL*, curl_lock_data, curl_lock_access, void*) { share_lock.lock(); }
void unlock_share(CURL*, curl_lock_data, void*) { share_lock.unlock(); }

void BM_curl_8_threads(benchmark::State& state) {
  setup& p = peers();
  if (!p.ok) {
    state.SkipWithError("nginx did not start");
    return;
  }
  CURLSH* share = curl_share_init();
  // The share is set up before a handle joins it, since libcurl refuses to change a share that is
  // in use.
  curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
  curl_share_setopt(share, CURLSHOPT_LOCKFUNC, lock_share);
  curl_share_setopt(share, CURLSHOPT_UNLOCKFUNC, unlock_share);
  std::string url = p.url();
  auto make_handle = [&](size_t* got) {
    CURL* h = curl_easy_init();
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_0);
    curl_easy_setopt(h, CURLOPT_FORBID_REUSE, 1L);
    curl_easy_setopt(h, CURLOPT_SHARE, share);
    curl_easy_setopt(h, CURLOPT_COOKIEFILE, "");
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, drop_body);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, got);
    return h;
  };
  size_t ignored = 0;
  // This handle makes no transfer: it loads the cookies into the share and reads them back.
  CURL* first = make_handle(&ignored);
  for (int i = 0; i < COOKIES; i++)
    curl_easy_setopt(first, CURLOPT_COOKIELIST, ("127.0.0.1\tFALSE\t/\tFALSE\t0\t" + cookie_name(i) + "\t1").c_str());
  // Counts the cookies libcurl really holds, so that a run with fewer than COOKIES stops here
  // instead of sending a shorter header.
  curl_slist* held = nullptr;
  int n = 0;
  if (curl_easy_getinfo(first, CURLINFO_COOKIELIST, &held) == CURLE_OK)
    for (curl_slist* c = held; c; c = c->next) n++;
  curl_slist_free_all(held);
  if (n != COOKIES) {
    state.SkipWithError(("curl took " + std::to_string(n) + " cookies").c_str());
    curl_easy_cleanup(first);
    curl_share_cleanup(share);
    return;
  }
  std::atomic<int> failed{0};
  for (auto _ : state) {
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; t++) {
      threads.emplace_back([&] {
        size_t got = 0;
        CURL* h = make_handle(&got);
        for (int i = 0; i < FETCHES / THREADS; i++) {
          // drop_body adds to got, so without this reset the second fetch would end at 2048 and
          // count as failed.
          got = 0;
          long code = 0;
          if (curl_easy_perform(h) != CURLE_OK || curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &code) != CURLE_OK ||
              code != 200 || got != 1024)
            failed++;
        }
        curl_easy_cleanup(h);
      });
    }
    for (std::thread& t : threads) t.join();
  }
  if (failed.load()) state.SkipWithError("a curl fetch failed");
  state.SetItemsProcessed((int64_t)state.iterations() * FETCHES);
  // Handles go before the share, which libcurl will not free while one is attached.
  curl_easy_cleanup(first);
  curl_share_cleanup(share);
}

// The fetching happens in other threads, so wall time is measured rather than the main thread's
// CPU time.
BENCHMARK(BM_http_manager_8_threads)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_curl_8_threads)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  curl_global_init(CURL_GLOBAL_DEFAULT);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // The setup lives on the heap behind a static pointer, so its destructor runs only through this
  // delete; peers() must not be used afterwards.
  delete &peers();
  curl_global_cleanup();
  return 0;
}
