/*
 * Carries a message from log_message_logger to the sink of its level, and holds the separate
 * process-wide trace writers. For each message the guard is taken, two strings and a time value
 * are borrowed from the logger's pools, the sink is called, and everything is given back before
 * the guard is released. write_line_logger takes no lock of its own, so whoever calls it directly
 * must keep other threads off the logger's prefix, scratch pool and file meanwhile.
 */
#include "base/logger/logger.h"

#include "base/debug/debug_line_internal.h"

#include <pthread.h>

#include "base/time/qb_time.h"
#include "memory/mem/mem.h"
#include "base/dstring/d_string.h"
#include "base/dstring/d_string_pool.h"
#include "platform/native_path.h"
#include "base/logger/trace_internal.h"

namespace {

// Process-wide trace streams. Nothing in the engine sets them.
FILE* trace_stream = nullptr;
pthread_mutex_t* trace_mutex = nullptr;
FILE* debug_line_stream = nullptr;

// log_message_logger stops levels outside 0-5, but write_line_logger can be called directly with
// any number, so the range is checked here again.
const char* level_name(int32_t level) {
  static const char* const names[LOGGER_LEVELS] = {"TRACE", "DEBUG", "INFO", "WARN", "ERROR", "FATAL"};
  return level >= 0 && level < LOGGER_LEVELS ? names[level] : "UNKNOWN";
}

bool valid_level(int32_t level) { return level >= 0 && level < LOGGER_LEVELS; }

}  // namespace

logger* new_logger(void) {
  logger* lg = (logger*)alloc_zeroed_mem(sizeof(logger));
  if (!lg) return nullptr;
  // Each member is made only when the one before it exists, so a null guard stands for a failure
  // at any step. If the scratch pool fails, for example, prefix and guard stay null too.
  lg->time_pool = new_qb_time_pool();
  lg->scratch = lg->time_pool ? new_pool() : nullptr;
  lg->prefix = lg->scratch ? new_d_string(31) : nullptr;
  lg->guard = lg->prefix ? new_mutex_cond() : nullptr;
  if (!lg->guard) {
    free_d_string(lg->prefix);
    free_d_string_pool(lg->scratch, 0);
    free_qb_time_pool(lg->time_pool);
    free_mem(lg);
    return nullptr;
  }
  set_d_string(lg->prefix, "[%t][%l][%m]%s");
  lg->file = nullptr;
  lg->sinks[LOG_FATAL] = write_line_logger;
  // The default sink gets the logger itself as its data, and finds the prefix, the scratch pool
  // and the file through it.
  lg->sink_data[LOG_FATAL] = lg;
  return lg;
}

void free_logger(logger* lg) {
  if (!lg) return;
  // Waits for a message in progress to end. No thread may start another call on this logger
  // afterwards, since the guard itself is freed below.
  lock_mutex_cond(lg->guard);
  if (lg->file) fclose(lg->file);
  lg->file = nullptr;
  free_d_string(lg->prefix);
  free_qb_time_pool(lg->time_pool);
  free_d_string_pool(lg->scratch, 0);
  unlock_mutex_cond(lg->guard);
  free_mutex_cond(lg->guard);
  free_mem(lg);
}

void set_prefix_logger(logger* lg, const char* format) {
  lock_mutex_cond(lg->guard);
  set_d_string(lg->prefix, format);
  unlock_mutex_cond(lg->guard);
}

void set_sink_logger(logger* lg, int32_t level, logger_sink_fn sink, void* data) {
  if (!valid_level(level)) return;
  // Sink and data change together under the guard, so a message never meets a new sink with the
  // old data.
  lock_mutex_cond(lg->guard);
  lg->sinks[level] = sink;
  lg->sink_data[level] = data;
  unlock_mutex_cond(lg->guard);
}

logger_sink_fn get_sink_logger(void** data, logger* lg, int32_t level) {
  if (!valid_level(level)) {
    if (data) *data = nullptr;
    return nullptr;
  }
  lock_mutex_cond(lg->guard);
  logger_sink_fn sink = lg->sinks[level];
  if (data) *data = lg->sink_data[level];
  unlock_mutex_cond(lg->guard);
  return sink;
}

int32_t open_file_logger(logger* lg, const char* path, int32_t truncate) {
  lock_mutex_cond(lg->guard);
  // Closing first also flushes the old file, so opening the same path again to append carries on
  // after its last line.
  if (lg->file) fclose(lg->file);
  lg->file = fopen_native(path, truncate ? "wb+" : "ab+");  // close-on-exec added there
  int32_t ok = lg->file != nullptr;
  unlock_mutex_cond(lg->guard);
  return ok;
}

void log_message_logger(logger* lg, int32_t level, const char* module, const char* format, ...) {
  if (!lg || !valid_level(level)) return;
  lock_mutex_cond(lg->guard);
  // The sink is looked up before any formatting, so a message for a level without one costs little
  // more than the lock.
  logger_sink_fn sink = lg->sinks[level];
  if (!sink) {
    unlock_mutex_cond(lg->guard);
    return;
  }
  d_string* time_text = take_d_string_pool(lg->scratch);
  d_string* message = take_d_string_pool(lg->scratch);
  QB_TIME* now = take_now_qb_time_pool(lg->time_pool, "GMT");
  // Short of memory the line is dropped rather than written half-formed.
  if (time_text && message && now) {
    format_qb_time(now, "%c", time_text);
    va_list args;
    va_start(args, format);
    set_vprintf_d_string(message, format, args);
    va_end(args);
    // The sink receives pointers into scratch strings that are released right after it returns; a
    // sink that keeps the texts must copy them.
    sink(level, time_text->buf, module, message->buf, lg->sink_data[level]);
  }
  if (time_text) release_d_string_pool(lg->scratch, time_text);
  if (message) release_d_string_pool(lg->scratch, message);
  give_back_qb_time_pool(lg->time_pool, now);
  unlock_mutex_cond(lg->guard);
}

void write_line_logger(int32_t level, const char* time_text, const char* module, const char* message, void* data) {
  logger* lg = (logger*)data;
  if (!lg || !lg->file) return;
  // A third scratch string: when called from log_message_logger, the time and message strings are
  // still out of the same pool.
  d_string* line = take_d_string_pool(lg->scratch);
  if (!line) return;
  if (!time_text) time_text = "";
  if (!module) module = "";
  if (!message) message = "";
  const char* p = lg->prefix->buf;
  const char* end = p + lg->prefix->len;
  while (p < end) {
    if (*p != '%') {
      // Bytes up to the next '%' are copied as one run: "[%t]" gives the run "[", then the time,
      // then the run "]".
      const char* run = p;
      while (p < end && *p != '%') p++;
      append_bytes_d_string(line, run, (uint64_t)(p - run));
      continue;
    }
    if (p + 1 == end) break;  // a '%' that ends the prefix produces nothing
    char c = p[1];
    p += 2;
    switch (c) {
      case 't': append_fast_d_string(line, time_text); break;
      case 'l': append_fast_d_string(line, level_name(level)); break;
      case 'm': append_fast_d_string(line, module); break;
      case 's': append_fast_d_string(line, message); break;
      case '%': append_bytes_d_string(line, "%", 1); break;
      // An unknown letter is kept together with its '%', so "%q" comes out as %q.
      default: {
        char pair[2] = {'%', c};
        append_bytes_d_string(line, pair, 2);
      }
    }
  }
  fwrite(line->buf, 1, line->len, lg->file);
  release_d_string_pool(lg->scratch, line);
}

void trace_message(const char* text) {
  if (trace_mutex) pthread_mutex_lock(trace_mutex);
  if (trace_stream) {
    fputs(text, trace_stream);
    fflush(trace_stream);
  }
  if (trace_mutex) pthread_mutex_unlock(trace_mutex);
}

void trace_printf(const char* format, ...) {
  if (trace_mutex) pthread_mutex_lock(trace_mutex);
  if (trace_stream) {
    va_list args;
    va_start(args, format);
    vfprintf(trace_stream, format, args);
    va_end(args);
    fflush(trace_stream);
  }
  if (trace_mutex) pthread_mutex_unlock(trace_mutex);
}

void trace_line(const char* text) {
  FILE* f = debug_line_stream;
  if (!f) return;
  fprintf(f, "%s\n", text ? text : "");
  fflush(f);
}

// Neither stream is closed here, and the old one is returned so that the caller can put it back or
// close it.
FILE* set_debug_line_stream(FILE* stream) {
  FILE* old = debug_line_stream;
  debug_line_stream = stream;
  return old;
}

FILE* set_trace_stream(FILE* stream) {
  if (trace_mutex) pthread_mutex_lock(trace_mutex);
  FILE* old = trace_stream;
  trace_stream = stream;
  if (trace_mutex) pthread_mutex_unlock(trace_mutex);
  return old;
}
