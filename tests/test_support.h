// Helpers shared by the tests: a capturing error handler and the minimal host.
#pragma once
#include <stdint.h>

#include <string>
#include <utility>
#include <vector>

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
