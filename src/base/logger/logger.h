// logger: the levelled message logger of the crawler and the HTTP client.
//
// A message is formatted printf-style, stamped with the local time ("%c" in
// the process's locale) and handed with its level and module name to the sink
// of its level, under the logger's guard: lines of concurrent threads never
// interleave, and a sink must not call back into the same logger. A new
// logger has a sink for level 5 only: write_line_logger, which expands the
// prefix and writes the line to the log file as it is (no line end added,
// no flush). Logging never reports a failure.
//
// Beside it, the process-wide trace streams: no operation of the engine sets
// them, so while they stay unset the trace writers do nothing.
#pragma once
#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include "base/pool/pool.h"
#include "threads/sync/mutex_cond.h"

struct d_string;
struct qb_time_pool;

enum : int32_t { LOG_TRACE = 0, LOG_DEBUG = 1, LOG_INFO = 2, LOG_WARN = 3, LOG_ERROR = 4, LOG_FATAL = 5 };
constexpr int32_t LOGGER_LEVELS = 6;

// A sink receives each message of its level with the data installed beside it.
typedef void (*logger_sink_fn)(int32_t level, const char* time_text, const char* module, const char* message,
                               void* data);

struct logger {
  qb_time_pool* time_pool;  // each message takes its time value from here
  object_pool* scratch;     // reusable strings (take_d_string_pool) for formatting
  d_string* prefix;         // line format: %t time, %l level, %m module, %s message, %% a percent sign
  FILE* file;               // the log file; NULL when none is open
  mutex_cond* guard;
  logger_sink_fn sinks[LOGGER_LEVELS];
  void* sink_data[LOGGER_LEVELS];
};
static_assert(offsetof(logger, scratch) == 8);
static_assert(offsetof(logger, prefix) == 16);
static_assert(offsetof(logger, file) == 24);
static_assert(offsetof(logger, guard) == 32);
static_assert(offsetof(logger, sinks) == 40);
static_assert(offsetof(logger, sink_data) == 88);
static_assert(sizeof(logger) == 136);

// New logger with the prefix "[%t][%l][%m]%s" and write_line_logger on level 5 only;
// NULL when memory is short (nothing is kept).
logger* new_logger(void);
// Closes the log file and frees everything of the logger.
void free_logger(logger* lg);
// Replaces the line format.
void set_prefix_logger(logger* lg, const char* format);
// Installs sink (NULL for none) and its data for level 0-5; other levels are ignored.
void set_sink_logger(logger* lg, int32_t level, logger_sink_fn sink, void* data);
// The level's sink (NULL for none), its data in *data.
logger_sink_fn get_sink_logger(void** data, logger* lg, int32_t level);
// Closes the current log file, then opens path, emptied when truncate is non-zero,
// else appended to. 1 when open, 0 when it cannot be opened (the logger then has no file).
int32_t open_file_logger(logger* lg, const char* path, int32_t truncate);
// Hands the formatted message to the level's sink; nothing for a NULL logger, a
// level outside 0-5 or one without a sink.
void log_message_logger(logger* lg, int32_t level, const char* module, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
// The default sink: expands the prefix of the logger in data and writes it to its
// log file; nothing when data is NULL or the logger has no file.
void write_line_logger(int32_t level, const char* time_text, const char* module, const char* message, void* data);

// Writes text to the trace stream and flushes it, under the trace mutex; nothing while unset.
void trace_message(const char* text);
// trace_message with printf-style formatting.
void trace_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Writes text and "\n" to the debug-line stream and flushes it; nothing while unset.
void trace_line(const char* text);
