// Page downloads from nginx on loopback, one connection per request, HTTP/1.0:
// download_url_http beside libcurl (HTTP/1.0, no connection reuse, no TLS
// session cache). (a) 10,000 GETs of a 1 KiB file over plain TCP, (b) 3,000
// over TLS 1.3 with certificate and name verification, (c) 5 GETs of 100 MiB,
// (d) 10,000 GETs of 12 bytes, 3,000 of 334 KB and 10 of 50 MiB; and the same
// three through the HTTP manager (prepare_headers_http_manager, then
// get_url_http_manager, which also closes its connection at the end of its
// request loop). The counts keep the whole program near a minute or two: each
// TLS request and each large transfer costs milliseconds to a second, and a
// few thousand requests or a few transfers already give a steady time per
// request. nginx, its certificates and files are made in a temporary
// directory at start (tests/http_servers.h) and stopped at the end.
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <stdlib.h>

#include <string>

#include "http_servers.h"
#include "containers/pool/scratch_pool.h"
#include "http/download/download_http.h"
#include "http/manager/http_manager.h"
#include "http/settings/http_settings.h"
#include "http/request/request_http.h"
#include "http/request/response_http.h"
#include "http/tls/tls_http.h"

namespace {

using namespace http_servers;

struct setup {
  scratch_dir dir;
  certificates certs;
  nginx_server nginx;
  bool ok = false;
  setup() {
    if (!certs.make(dir)) return;
    setenv("SSL_CERT_FILE", certs.ca.c_str(), 1);
    if (!nginx.start(dir, certs)) return;
    write_file_text(dir.path + "/www/1k.bin", std::string(1024, 'k'));
    write_file_text(dir.path + "/www/12b.bin", std::string(12, 't'));
    ok = run("dd if=/dev/urandom of=" + dir.path + "/www/100m.bin bs=1048576 count=100") &&
         run("dd if=/dev/urandom of=" + dir.path + "/www/50m.bin bs=1048576 count=50") &&
         run("dd if=/dev/urandom of=" + dir.path + "/www/334k.bin bs=1000 count=334");
    ok = ok && load_openssl_dlls_http("/usr/lib/x86_64-linux-gnu/libssl.so.3", "/usr/lib/x86_64-linux-gnu/libcrypto.so.3");
  }
  std::string url(bool tls, const char* file) const {
    return std::string(tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(tls ? nginx.tls_port : nginx.port) +
           "/" + file;
  }
};

setup& peers() {
  static setup* s = new setup();
  return *s;
}

void rvqb_get(benchmark::State& state, bool tls, const char* file, uint64_t expected) {
  setup& p = peers();
  if (!p.ok) {
    state.SkipWithError("nginx did not start");
    return;
  }
  request_http* req = new_request_http();
  response_http* resp = new_response_http();
  tls_connection_http* conn = new_tls_connection_http();
  std::string url = p.url(tls, file);
  for (auto _ : state) {
    set_url_request_http(req, url.c_str());
    set_timeout_request_http(req, 30);
    if (download_url_http(req, resp, conn, nullptr) != 200 || resp->body_length != expected) {
      state.SkipWithError("download failed");
      break;
    }
  }
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)expected);
  free_tls_connection_http(conn);
  free_response_http(resp);
  free_request_http(req);
}

void manager_get(benchmark::State& state, const char* file, uint64_t expected) {
  setup& p = peers();
  if (!p.ok) {
    state.SkipWithError("nginx did not start");
    return;
  }
  http_manager* m = new_http_manager();
  set_max_data_size_http_settings(get_settings_http_manager(m), 0);
  set_timeout_http_settings(get_settings_http_manager(m), 30);
  request_http* req = new_request_http();
  response_http* resp = new_response_http();
  scratch_pool* pool = new_scratch_pool();
  std::string url = p.url(false, file);
  for (auto _ : state) {
    prepare_headers_http_manager(req, m, url.c_str(), pool);
    if (get_url_http_manager(m, req, resp, pool) != 1 || resp->body_length != expected) {
      state.SkipWithError("fetch failed");
      break;
    }
  }
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)expected);
  release_scratch_pool(pool, 0);
  free_response_http(resp);
  free_request_http(req);
  free_http_manager(m);
}

size_t keep(char* data, size_t size, size_t n, void* user) {
  ((std::string*)user)->append(data, size * n);
  return size * n;
}

void curl_get(benchmark::State& state, bool tls, const char* file, uint64_t expected) {
  setup& p = peers();
  if (!p.ok) {
    state.SkipWithError("nginx did not start");
    return;
  }
  CURL* h = curl_easy_init();
  std::string body;
  body.reserve(1000);  // as a new response's body
  std::string url = p.url(tls, file);
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_0);
  curl_easy_setopt(h, CURLOPT_FORBID_REUSE, 1L);
  curl_easy_setopt(h, CURLOPT_FRESH_CONNECT, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_SESSIONID_CACHE, 0L);
  curl_easy_setopt(h, CURLOPT_SSLVERSION, (long)CURL_SSLVERSION_TLSv1_2);
  curl_easy_setopt(h, CURLOPT_CAINFO, p.certs.ca.c_str());
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, keep);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &body);
  for (auto _ : state) {
    // The body buffer between fetches as the engine's response keeps it: a
    // buffer past a million bytes gives way to a fresh one of a million, a
    // smaller one is emptied and kept. (A fresh empty string every time made
    // each 334 KB fetch grow and fault in its memory anew, which the engine's
    // side never does.)
    if (body.capacity() > 1000001) {
      std::string fresh;
      fresh.reserve(1000000);
      body.swap(fresh);
    } else {
      body.clear();
    }
    long code = 0;
    if (curl_easy_perform(h) != CURLE_OK || curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &code) != CURLE_OK ||
        code != 200 || body.size() != expected) {
      state.SkipWithError("curl failed");
      break;
    }
  }
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)expected);
  curl_easy_cleanup(h);
}

void BM_download_1k(benchmark::State& s) { rvqb_get(s, false, "1k.bin", 1024); }
void BM_curl_1k(benchmark::State& s) { curl_get(s, false, "1k.bin", 1024); }
void BM_download_1k_tls(benchmark::State& s) { rvqb_get(s, true, "1k.bin", 1024); }
void BM_curl_1k_tls(benchmark::State& s) { curl_get(s, true, "1k.bin", 1024); }
void BM_download_100m(benchmark::State& s) { rvqb_get(s, false, "100m.bin", 104857600); }
void BM_curl_100m(benchmark::State& s) { curl_get(s, false, "100m.bin", 104857600); }

void BM_download_12b(benchmark::State& s) { rvqb_get(s, false, "12b.bin", 12); }
void BM_curl_12b(benchmark::State& s) { curl_get(s, false, "12b.bin", 12); }
void BM_download_334k(benchmark::State& s) { rvqb_get(s, false, "334k.bin", 334000); }
void BM_curl_334k(benchmark::State& s) { curl_get(s, false, "334k.bin", 334000); }
void BM_download_50m(benchmark::State& s) { rvqb_get(s, false, "50m.bin", 52428800); }
void BM_curl_50m(benchmark::State& s) { curl_get(s, false, "50m.bin", 52428800); }
void BM_manager_12b(benchmark::State& s) { manager_get(s, "12b.bin", 12); }
void BM_manager_334k(benchmark::State& s) { manager_get(s, "334k.bin", 334000); }
void BM_manager_50m(benchmark::State& s) { manager_get(s, "50m.bin", 52428800); }

BENCHMARK(BM_download_1k)->Iterations(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_curl_1k)->Iterations(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_download_1k_tls)->Iterations(3000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_curl_1k_tls)->Iterations(3000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_download_100m)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_curl_100m)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_download_12b)->Iterations(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_curl_12b)->Iterations(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_download_334k)->Iterations(3000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_curl_334k)->Iterations(3000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_download_50m)->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_curl_50m)->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_manager_12b)->Iterations(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_manager_334k)->Iterations(3000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_manager_50m)->Iterations(10)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  curl_global_init(CURL_GLOBAL_DEFAULT);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  delete &peers();
  curl_global_cleanup();
  return 0;
}
