// Helpers shared by the tests: a capturing error handler and an owned d_string.
#pragma once
#include <stdint.h>

#include <string>
#include <utility>
#include <vector>

#include "qbstd/dstring/d_string.h"
#include "qbstd/error/error.h"

// Every (code, text) the engine reported while a capture_errors is alive.
struct capture_errors {
  static std::vector<std::pair<uint32_t, std::string>>& log() {
    static std::vector<std::pair<uint32_t, std::string>> entries;
    return entries;
  }
  static void handler(uint32_t code, const char* text) { log().emplace_back(code, text ? text : "(null)"); }
  capture_errors() {
    log().clear();
    set_error_handler(handler);
  }
  ~capture_errors() { restore_default_error_handler(); }
  size_t size() const { return log().size(); }
  const std::pair<uint32_t, std::string>& operator[](size_t i) const { return log()[i]; }
  bool empty() const { return log().empty(); }
  void clear() { log().clear(); }
};

// A d_string freed at scope end.
struct d_string_holder {
  d_string* s;
  explicit d_string_holder(uint64_t size = 0) : s(new_d_string(size)) {}
  ~d_string_holder() { free_d_string(s); }
  d_string_holder(const d_string_holder&) = delete;
  d_string_holder& operator=(const d_string_holder&) = delete;
  std::string text() const { return std::string(s->buf, s->len); }
};
