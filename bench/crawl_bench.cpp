// A whole crawl of a generated site beside wget and httrack: nginx serves
// 2,000 pages over 50 loopback hosts (127.0.0.10-127.0.0.59, 40 pages each,
// every host with a robots.txt). (a) the crawler with 16 fetch threads,
// interval 0 and robots rules on, to the end of the crawl; (b) wget --mirror
// -e robots=on over each host's root in turn; (c) httrack over the same roots.
// Reported: process CPU seconds per page (the crawler's own from getrusage
// around the run, the peers' as children) and the wall time. The crawl's wall
// time is bounded by design (one page per host per second) and only reported.
// A progress line (pages, bytes, queued URLs) goes to standard error every 10 s.
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <time.h>

#include <string>
#include <vector>

#include "http_servers.h"
#include "crawler/run/crawler.h"
#include "crawler/stores/url_queue.h"

namespace {

using namespace http_servers;

constexpr int HOSTS = 50;
constexpr int PAGES = 40;  // per host

std::string host(int h, int port) { return "127.0.0." + std::to_string(10 + h) + ":" + std::to_string(port); }

struct site {
  scratch_dir dir;
  pid_t pid = -1;
  int port = -1;
  bool ok = false;
  site() {
    run("mkdir -p " + dir.path + "/nginx-temp");
    for (int attempt = 0; attempt < 5 && !ok; attempt++) {
      port = free_port("127.0.0.10");
      std::string conf = "daemon off;\nmaster_process off;\npid " + dir.path + "/nginx.pid;\nerror_log " + dir.path +
                         "/nginx-error.log;\nevents { worker_connections 1024; }\nhttp {\n  access_log off;\n"
                         "  client_body_temp_path " + dir.path + "/nginx-temp/body;\n"
                         "  types { text/html html; text/plain txt; }\n";
      for (int h = 0; h < HOSTS; h++) {
        const std::string root = dir.path + "/www" + std::to_string(h);
        run("mkdir -p " + root);
        write_file_text(root + "/robots.txt", "User-agent: *\nDisallow: /nope/\n");
        for (int p = 0; p < PAGES; p++) {
          std::string body = "<html><head><title>host " + std::to_string(h) + " page " + std::to_string(p) +
                             "</title></head><body><h1>Page " + std::to_string(p) + "</h1>\n";
          for (int k = 0; k < 30; k++)
            body += "<p>Paragraph " + std::to_string(k) + " of page " + std::to_string(p) + " on host " +
                    std::to_string(h) + ": some words to fill the text of a page.</p>\n";
          for (int k = 1; k <= 3; k++) body += "<a href=\"p" + std::to_string((p + k) % PAGES) + ".html\">next</a>\n";
          body += "<a href=\"http://" + host((h + 1) % HOSTS, port) + "/index.html\">other</a>\n</body></html>\n";
          write_file_text(root + (p == 0 ? "/index.html" : "/p" + std::to_string(p) + ".html"), body);
        }
        conf += "  server {\n    listen 127.0.0." + std::to_string(10 + h) + ":" + std::to_string(port) +
                ";\n    root " + root + ";\n  }\n";
      }
      conf += "}\n";
      write_file_text(dir.path + "/nginx.conf", conf);
      pid = spawn({"nginx", "-p", dir.path, "-e", dir.path + "/nginx-error.log", "-c", dir.path + "/nginx.conf"},
                  dir.path + "/nginx.log");
      ok = pid > 0 && wait_ready(pid, "127.0.0.10", port) && wait_ready(pid, "127.0.0.59", port);
      if (!ok) stop(pid), pid = -1;
    }
  }
  ~site() { stop(pid); }
};

// Made on first use; nginx is stopped and the directory removed at exit.
site& the_site() {
  static site s;
  return s;
}

double cpu_seconds(int who) {
  struct rusage u;
  getrusage(who, &u);
  return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double now() {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec + t.tv_nsec / 1e9;
}

// The pages a peer saved: its .html files inside the per-host directories.
uint64_t count_pages(const std::string& dir) {
  FILE* p = popen(("find " + dir + " -mindepth 2 -name '*.html' | wc -l").c_str(), "r");
  unsigned long n = 0;
  if (p) {
    if (fscanf(p, "%lu", &n) != 1) n = 0;
    pclose(p);
  }
  return n;
}

void report(benchmark::State& state, double cpu, double wall, uint64_t pages) {
  state.SetIterationTime(wall);
  state.counters["pages"] = (double)pages;
  state.counters["cpu_s"] = cpu;
  state.counters["cpu_ms_per_page"] = pages ? cpu * 1000 / pages : 0;
  state.counters["wall_s"] = wall;
}

void BM_crawler(benchmark::State& state) {
  site& s = the_site();
  if (!s.ok) {
    state.SkipWithError("nginx did not start");
    return;
  }
  for (auto _ : state) {
    const std::string work = s.dir.path + "/crawl-work";
    run("rm -rf " + work);
    nvcrawler* c = new_nvcrawler();
    set_work_dir_nvcrawler(c, work.c_str());
    set_user_agent_nvcrawler(c, "rvqbbot");
    set_threads_nvcrawler(c, 16);
    set_interval_nvcrawler(c, 0);
    set_revisit_cycle_nvcrawler(c, 0);
    set_comply_robots_nvcrawler(c, 1);
    for (int h = 0; h < HOSTS; h++) add_seed_url_nvcrawler(c, ("http://" + host(h, s.port) + "/index.html").c_str());
    const double cpu0 = cpu_seconds(RUSAGE_SELF), t0 = now();
    double progress = t0;
    if (!start_nvcrawler(c, 0)) {
      state.SkipWithError("the crawl did not start");
      free_nvcrawler(c);
      return;
    }
    while (!is_stopped_nvcrawler(c) && now() - t0 < 600) {
      struct timespec ts = {0, 50 * 1000 * 1000};
      nanosleep(&ts, nullptr);
      if (now() - progress >= 10) {
        progress = now();
        fprintf(stderr, "crawl: %lu pages, %lu bytes, %lu queued\n", (unsigned long)get_crawled_pages_nvcrawler(c),
                (unsigned long)get_crawled_bytes_nvcrawler(c), (unsigned long)count_url_queue(c->queue));
      }
    }
    const double wall = now() - t0, cpu = cpu_seconds(RUSAGE_SELF) - cpu0;
    report(state, cpu, wall, get_crawled_pages_nvcrawler(c));
    free_nvcrawler(c);
  }
}

void BM_wget(benchmark::State& state) {
  site& s = the_site();
  if (!s.ok) {
    state.SkipWithError("nginx did not start");
    return;
  }
  for (auto _ : state) {
    const std::string out = s.dir.path + "/wget";
    run("rm -rf " + out);
    const double cpu0 = cpu_seconds(RUSAGE_CHILDREN), t0 = now();
    for (int h = 0; h < HOSTS; h++)
      run("wget --mirror -e robots=on -q -P " + out + " http://" + host(h, s.port) + "/");
    const double wall = now() - t0, cpu = cpu_seconds(RUSAGE_CHILDREN) - cpu0;
    report(state, cpu, wall, count_pages(out));
  }
}

void BM_httrack(benchmark::State& state) {
  site& s = the_site();
  if (!s.ok || !run("command -v httrack")) {
    state.SkipWithError(s.ok ? "httrack is not installed" : "nginx did not start");
    return;
  }
  for (auto _ : state) {
    const std::string out = s.dir.path + "/httrack";
    run("rm -rf " + out);
    std::string roots;
    for (int h = 0; h < HOSTS; h++) roots += " http://" + host(h, s.port) + "/";
    const double cpu0 = cpu_seconds(RUSAGE_CHILDREN), t0 = now();
    // httrack paces itself per host (some 115 pages in 300 s): it is cut at 60 s
    // and its pages counted as they stand, enough for its processor time per page.
    run("timeout 60 httrack" + roots + " -O " + out + " -q -s2 -c16 -%c1000 -A100000000");
    const double wall = now() - t0, cpu = cpu_seconds(RUSAGE_CHILDREN) - cpu0;
    report(state, cpu, wall, count_pages(out));
  }
}

}  // namespace

BENCHMARK(BM_crawler)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_wget)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_httrack)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK_MAIN();
