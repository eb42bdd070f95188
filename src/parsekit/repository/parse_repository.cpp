// The parse repository: building, counting, saving and loading the toolkit's
// three own languages.
#include "parsekit/repository/parse_repository.h"

#include <stdint.h>
#include <stdio.h>
#include <sys/types.h>

#include "parsekit/repository/qlex_text.h"
#include "parsekit/repository/qy_text.h"
#include "parsekit/lexer/qlex.h"
#include "parsekit/regex/qreg.h"
#include "parsekit/lr_parser/qy.h"
#include "memory/mem/mem.h"
#include "base/dstring/d_string.h"
#include "base/error/error.h"
#include "base/runtime/wrappers.h"
#include "base/stream/stream.h"

namespace {

constexpr uint32_t MESSAGE_CAPACITY = 100;

// The current repository and its use count; process-wide, not locked.
parse_repository* current = nullptr;
uint32_t use_count = 0;

constexpr uint32_t FILE_WORD = 1;

template <typename T>
T* held(T* object) {
  if (object) object->refcount++;
  return object;
}

// Builds the three languages into r, which is current meanwhile.
// True when every language was built (an allocation can fail in any).
bool build_languages(parse_repository* r) {
  qy_context* c = new_qy_context();
  r->regex_lexer = held(build_lexer_qreg());
  r->regex_parser = held(build_parser_qreg());
  if (c && r->regex_parser) c->regex_parser = held(r->regex_parser);
  r->lexfile_lexer = held(build_lexfile_lexer_qlex(c));
  r->lexfile_parser = held(build_lexfile_parser_qlex(c));
  r->grammar_lexer = held(build_grammar_lexer_qy(c));
  r->grammar_parser = held(build_grammar_parser_qy(c));
  free_qy_context(c, 0);
  return r->regex_lexer && r->regex_parser && r->lexfile_lexer && r->lexfile_parser && r->grammar_lexer &&
         r->grammar_parser;
}

// A read-only memory stream over the rest of the regular file f, whose bytes are
// left in *bytes: the readers' many small reads and size checks then make no
// system calls. Null with *bytes null when f's size is unknown, the bytes
// cannot be held or the memory stream cannot be made (the caller reads f
// itself); null with *unreadable set when the file gives fewer bytes than its size.
FILE* memory_stream_of(FILE* f, void** bytes, bool* unreadable) {
  *bytes = nullptr;
  *unreadable = false;
  uint64_t size = stream_bytes_left(f);
  if (size == 0 || size == UINT64_MAX || size > SIZE_MAX) return nullptr;
  void* buf = alloc_mem(size);
  if (!buf) return nullptr;
  if (read_block_stream(buf, 1, size, f) != size) {
    free_mem(buf);
    *unreadable = true;
    return nullptr;
  }
  FILE* m = fmemopen(buf, (size_t)size, "rb");
  if (!m) {
    free_mem(buf);
    // Back to where the bytes were taken from, for the caller's own read.
    if (fseeko(f, -(off_t)size, SEEK_CUR) != 0) *unreadable = true;
    return nullptr;
  }
  *bytes = buf;
  return m;
}

// Releases the current repository as the last release does.
void drop_current(void) {
  parse_repository* r = current;
  current = nullptr;
  free_parse_repository(r, 0);
}

}  // namespace

parse_repository* read_parse_repository(FILE* f) {
  uint32_t type = read_uint32_stream(f);
  if (type != PARSE_REPOSITORY_TYPE) {
    REPORT_ERROR(ERR_ERROR, "Incorrect file type (%u)\n", type);
    return nullptr;
  }
  uint32_t version = read_uint32_stream(f);
  if (version != PARSE_REPOSITORY_VERSION) {
    REPORT_ERROR(ERR_ERROR, "Unknown version (%u)\n", version);
    return nullptr;
  }
  parse_repository* r = new_parse_repository();
  if (!r) return nullptr;
  bool ok = (r->regex_lexer = held(read_qlex(f))) && (r->regex_parser = held(read_qy(f))) &&
            (r->lexfile_lexer = held(read_qlex(f))) && (r->lexfile_parser = held(read_qy(f))) &&
            (r->grammar_lexer = held(read_qlex(f))) && (r->grammar_parser = held(read_qy(f)));
  // A parser without tables, or with other rules, is none of the three.
  if (ok && !(bind_qreg(r->regex_parser) && bind_lexfile_parser_qlex(r->lexfile_parser) &&
              bind_grammar_parser_qy(r->grammar_parser))) {
    REPORT_ERROR(ERR_ERROR, "Incorrect file type (%u)\n", type);
    ok = false;
  }
  if (!ok) {
    free_parse_repository(r, 0);
    return nullptr;
  }
  return r;
}

uint32_t init_parse_repository(void) {
  if (use_count == 0) {
    parse_repository* r = new_parse_repository();
    if (r) {
      current = r;
      // A repository missing a language would be written and used as if
      // whole: without memory for all of them there is none.
      if (!build_languages(r)) drop_current();
    }
  }
  use_count++;
  return 1;
}

uint32_t release_parse_repository(void) {
  if (use_count == 0) return 0;
  if (--use_count == 0) drop_current();
  return 1;
}

void write_parse_repository(FILE* f, parse_repository* r) {
  write_uint32_stream(f, PARSE_REPOSITORY_TYPE);
  write_uint32_stream(f, PARSE_REPOSITORY_VERSION);
  write_qlex(f, r->regex_lexer);
  write_qy(f, r->regex_parser);
  write_qlex(f, r->lexfile_lexer);
  write_qy(f, r->lexfile_parser);
  write_qlex(f, r->grammar_lexer);
  write_qy(f, r->grammar_parser);
}

void write_rep_qy_parse_repository(FILE* f) {
  if (!current) {
    REPORT_ERROR(ERR_ERROR, "Nonexistent qlog repository\n");
    return;
  }
  write_uint32_stream(f, FILE_WORD);
  write_uint32_stream(f, PARSE_REPOSITORY_TYPE);
  write_parse_repository(f, current);
}

int32_t load_parse_repository(const char* path) {
  if (current) drop_current();
  use_count = 0;
  FILE* file = open_stream(path, "rb");
  if (!file) {
    use_count++;
    return REPORT_ERROR(ERR_ERROR, "%s: cannot open file\n", path);
  }
  void* bytes;
  bool unreadable;
  FILE* memory = memory_stream_of(file, &bytes, &unreadable);
  if (unreadable) {
    close_file_cookies(file);
    use_count++;
    return REPORT_ERROR(ERR_ERROR, "%s: cannot read file\n", path);
  }
  FILE* f = memory ? memory : file;
  // The stream is this call's own: held once, each of the readers' byte reads
  // skips taking its lock.
  flockfile(f);
  read_uint32_stream(f);
  uint32_t type = read_uint32_stream(f);
  parse_repository* r = nullptr;
  if (type != PARSE_REPOSITORY_TYPE) REPORT_ERROR(ERR_ERROR, "%s: incorrect file type (%u)\n", path, type);
  else r = read_parse_repository(f);
  funlockfile(f);
  if (memory) close_file_cookies(memory);
  free_mem(bytes);
  int32_t closed = close_file_cookies(file);
  current = r;
  use_count++;
  return r ? closed : 1;
}

parse_repository* get_parse_repository(void) { return current; }

parse_repository* new_parse_repository(void) {
  parse_repository* r = (parse_repository*)alloc_zeroed_mem(sizeof(parse_repository));
  if (!r) return nullptr;
  r->message = new_d_string(MESSAGE_CAPACITY);
  if (!r->message) {
    free_mem(r);
    return nullptr;
  }
  return r;
}

void free_parse_repository(parse_repository* r, int32_t owner) {
  if (!r || owner != r->owner) return;
  if (r->refcount >= 2) {
    r->refcount--;
    return;
  }
  free_qlex(r->regex_lexer, 0);
  free_qy(r->regex_parser, 0);
  free_qlex(r->lexfile_lexer, 0);
  free_qy(r->lexfile_parser, 0);
  free_qlex(r->grammar_lexer, 0);
  free_qy(r->grammar_parser, 0);
  free_d_string(r->message);
  free_mem(r);
}
