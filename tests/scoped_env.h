// Environment variables set for one scope and put back as they were after.
#pragma once
#include <stdlib.h>
#include <time.h>

#include <string>

// Sets name to value (removes it when value is null) until restore or scope end.
struct scoped_env {
  std::string name, old;
  bool had, restored = false;
  scoped_env(const char* n, const char* value) : name(n) {
    const char* o = getenv(n);
    had = o != nullptr;
    if (had) old = o;
    if (value)
      setenv(n, value, 1);
    else
      unsetenv(n);
  }
  ~scoped_env() { restore(); }
  scoped_env(const scoped_env&) = delete;
  scoped_env& operator=(const scoped_env&) = delete;
  // Puts the old value back (once).
  void restore() {
    if (restored) return;
    restored = true;
    if (had)
      setenv(name.c_str(), old.c_str(), 1);
    else
      unsetenv(name.c_str());
  }
};

// Runs a scope under the time zone tz; the old zone is back in force after.
struct scoped_tz : scoped_env {
  explicit scoped_tz(const char* tz) : scoped_env("TZ", tz) { tzset(); }
  ~scoped_tz() {
    restore();
    tzset();
  }
};
