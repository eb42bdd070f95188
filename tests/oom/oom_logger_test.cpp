// Allocation failures while a logger is made and writes a line: either no
// logger, or the line as written with nothing leaked. A line whose time or
// text cannot be made is dropped, never written from a null time.
#include <gtest/gtest.h>

#include <string>

#include "oom_sweep.h"
#include "base/logger/logger.h"

namespace {

using oom::sweep;

struct captured {
  logger* lg;
  std::string line;
};

void capture(int32_t, const char* time_text, const char* module, const char* message, void* data) {
  // The time changes from run to run: only its presence is kept.
  ((captured*)data)->line = std::string(time_text && *time_text ? "T " : "- ") + module + " " + message;
}

TEST(OutOfMemory, LoggerWritesALine) {
  sweep("log_message_logger",
        {[]() -> void* {
           captured* c = new captured{new_logger(), ""};
           if (!c->lg) {
             delete c;
             return nullptr;
           }
           set_sink_logger(c->lg, 1, capture, c);
           log_message_logger(c->lg, 1, "MOD", "line %d", 7);
           if (c->line.empty()) {  // dropped short of memory
             free_logger(c->lg);
             delete c;
             return nullptr;
           }
           return c;
         },
         [](void* p) { return ((captured*)p)->line; },
         [](void* p) {
           free_logger(((captured*)p)->lg);
           delete (captured*)p;
         }});
}

}  // namespace
