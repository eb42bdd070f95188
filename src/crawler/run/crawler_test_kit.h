// What the crawler's tests share: the entry slots they call, a capturing log
// sink, and a bounded wait on the crawler's state.
#pragma once
#include <gtest/gtest.h>
#include <time.h>

#include <mutex>
#include <string>
#include <vector>

#include "entry_fixture.h"
#include "crawler/run/crawler.h"

namespace crawl_kit {

// Every line the crawler logs at any level: "LEVEL MODULE message".
struct log_lines {
  std::mutex m;
  std::vector<std::string> lines;
  static void sink(int32_t level, const char*, const char* module, const char* message, void* data) {
    static const char* const names[] = {"TRACE", "DEBUG", "INFO", "WARN", "ERROR", "FATAL"};
    log_lines* self = (log_lines*)data;
    std::lock_guard<std::mutex> g(self->m);
    self->lines.push_back(std::string(names[level % 6]) + " " + module + " " + message);
  }
  void attach(nvcrawler* c) {
    for (int32_t l = 0; l <= 5; l++)
      slot_fn<void (*)(nvcrawler*, int32_t, logger_sink_fn, void*)>(3130)(c, l, sink, this);
  }
  size_t count(const std::string& line) {
    std::lock_guard<std::mutex> g(m);
    size_t n = 0;
    for (auto& s : lines) n += s == line;
    return n;
  }
  size_t count_containing(const std::string& part) {
    std::lock_guard<std::mutex> g(m);
    size_t n = 0;
    for (auto& s : lines) n += s.find(part) != std::string::npos;
    return n;
  }
  std::string all() {
    std::lock_guard<std::mutex> g(m);
    std::string r;
    for (auto& s : lines) r += s + "\n";
    return r;
  }
};

inline nvcrawler* make() { return slot_fn<nvcrawler* (*)(void)>(3060)(); }
inline void destroy(nvcrawler* c) { slot_fn<void (*)(nvcrawler*)>(3082)(c); }
inline int32_t start(nvcrawler* c, int32_t mode) { return slot_fn<int32_t (*)(nvcrawler*, int32_t)>(3146)(c, mode); }
inline void stop(nvcrawler* c) { slot_fn<void (*)(nvcrawler*)>(3111)(c); }
inline int32_t stopped(nvcrawler* c) { return slot_fn<int32_t (*)(nvcrawler*)>(3108)(c); }

// Frees the crawler at scope end (declare it after what its sinks and
// callbacks write to, so that no crawl thread outlives them).
struct holder {
  nvcrawler* c;
  explicit holder(nvcrawler* crawler) : c(crawler) {}
  ~holder() {
    if (c) destroy(c);
  }
  holder(const holder&) = delete;
  holder& operator=(const holder&) = delete;
};

// Waits (bounded by seconds) until the crawler is not running; true when it stopped.
inline bool wait_stopped(nvcrawler* c, int seconds) {
  const time_t end = time(nullptr) + seconds;
  while (time(nullptr) <= end) {
    if (stopped(c)) return true;
    struct timespec ts = {0, 50 * 1000 * 1000};
    nanosleep(&ts, nullptr);
  }
  return stopped(c);
}

}  // namespace crawl_kit
