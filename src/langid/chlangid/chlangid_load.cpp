// Loading and releasing identifier models from their files.
#include <string.h>

#include "langid/chlangid/chlangid.h"
#include "langid/chlangid/chlangid_internal.h"
#include "encoding/chmap/chmap.h"
#include "encoding/cjk_maps/cjk_dtcinfo.h"
#include "langid/language_id/language_id.h"
#include "tokenizers/loader/tokenizer_o_2.h"
#include "memory/mem/mem.h"
#include "base/load/refused_file.h"
#include "base/error/error.h"
#include "base/runtime/wrappers.h"
#include "base/stream/stream.h"
#include "tokenizers/tokenizer_o/tokenizer_ops.h"

namespace {

constexpr uint32_t TABLE_BYTES = 256;
constexpr uint32_t OLDEST_VERSION = 1;
constexpr uint32_t FIRST_VERSION = 2;
constexpr uint32_t LAST_VERSION = 4;

// Frees what a loaded model holds, then the record.
void free_loaded(chlangid* m) {
  free_mem(m->letters);
  free_mem(m->blanks);
  free_mem(m->byte_map);
  if (m->words) free_language_id(m->words, (uint32_t)m->owner);
  if (m->tokenizer8) free_tokenizer_o(m->tokenizer8, 0);
  if (m->tokenizer_utf8) free_tokenizer_o(m->tokenizer_utf8, 0);
  release_chmap(m->charmaps, 0);
  free_cjk_dtcinfo(m->cjk);
  free_mem(m);
}

bool fail_short(void) {
  REPORT_ERROR(ERR_ERROR, "Incorrect file type\n");
  return false;
}

// A 256-byte table; false after "Incorrect file type\n" when the stream is short.
bool read_table(FILE* f, uint8_t** table) {
  if (!stream_may_hold(f, TABLE_BYTES)) return fail_short();
  *table = (uint8_t*)alloc_mem(TABLE_BYTES);
  if (!*table) return false;
  if (read_block_stream(*table, 1, TABLE_BYTES, f) != TABLE_BYTES) return fail_short();
  return true;
}

// A presence word: true for a part that follows.
bool read_presence(FILE* f, bool* present) {
  uint32_t word = 0;
  if (!read_uint32_checked_stream(f, &word)) return fail_short();
  *present = word != CHLANGID_ABSENT;
  return true;
}

// A tokenizer, announced by a presence word when announced is set.
bool read_tokenizer(FILE* f, bool announced, tokenizer_o** out) {
  bool present = true;
  if (announced && !read_presence(f, &present)) return false;
  if (!present) return true;
  *out = read_tokenizer_o(f);
  return *out != nullptr;
}

bool read_body(FILE* f, uint32_t version, chlangid* m) {
  if (!read_uint32_checked_stream(f, &m->info)) return fail_short();
  m->words = read_language_id(f);
  if (!m->words) return false;
  if (!read_tokenizer(f, version == 4, &m->tokenizer8)) return false;
  if (version >= 3) {
    if (!read_tokenizer(f, true, &m->tokenizer_utf8)) return false;
    uint32_t marker = 0;
    if (!read_uint32_checked_stream(f, &marker)) return fail_short();
    if (marker == CHMAP_TAG) {
      m->charmaps = read_chmap(f);
      if (!m->charmaps) return false;
    }
  }
  free_mem(m->byte_map);  // the identity map stays only when reading fails before the file's own
  m->byte_map = nullptr;
  if (!read_table(f, &m->letters) || !read_table(f, &m->blanks)) return false;
  bool cjk = true;
  if (version == 4 && !read_presence(f, &cjk)) return false;
  if (cjk) {
    m->cjk = read_cjk_dtcinfo(f);
    if (!m->cjk) return false;
  }
  return read_table(f, &m->byte_map);
}

}  // namespace

chlangid* read_chlangid(FILE* stream) {
  uint32_t type = 0;
  if (!read_uint32_checked_stream(stream, &type) || type != CHLANGID_TYPE) {
    REPORT_ERROR(ERR_ERROR, "Incorrect file type\n");
    return nullptr;
  }
  uint32_t version = 0;
  if (!read_uint32_checked_stream(stream, &version)) {
    REPORT_ERROR(ERR_ERROR, "Incorrect file type\n");
    return nullptr;
  }
  if (version == OLDEST_VERSION) {
    // Its layout is not known well enough to read; refuse it at once.
    REPORT_ERROR(ERR_ERROR, "Using an old version of the data file.\n");
    return nullptr;
  }
  if (version < FIRST_VERSION || version > LAST_VERSION) {
    REPORT_ERROR(ERR_ERROR, "Unknown version\n");
    return nullptr;
  }
  chlangid* m = (chlangid*)alloc_zeroed_mem(sizeof(chlangid));
  if (!m) return nullptr;
  m->byte_map = (uint8_t*)alloc_mem(TABLE_BYTES);
  if (!m->byte_map) {
    free_mem(m);
    return nullptr;
  }
  for (uint32_t i = 0; i < TABLE_BYTES; i++) m->byte_map[i] = (uint8_t)i;
  if (!read_body(stream, version, m)) {
    free_loaded(m);
    return nullptr;
  }
  return m;
}

static chlangid* load_chlangid_unreported(const char* path) {
  // Opened once and checked on the same stream, so that a missing file is
  // reported once and the checked bytes are the ones read.
  FILE* f = path ? open_stream(path, "rb") : nullptr;
  if (!f) {
    REPORT_ERROR(ERR_ERROR, "Unable to open %s\n", path ? path : "(null)");
    return nullptr;
  }
  const int32_t checked = qb_checksum_stream(f);
  if (checked == 0) {
    close_file_cookies(f);
    REPORT_ERROR(ERR_ERROR, "Corrupted file: %s.\n", path);
    return nullptr;
  }
  uint32_t first = 0, file_type = 0;
  if (fseek(f, checked == 2 ? 8 : 0, SEEK_SET) != 0 || !read_uint32_checked_stream(f, &first) ||
      !read_uint32_checked_stream(f, &file_type) || file_type != CHLANGID_TYPE) {
    close_file_cookies(f);
    REPORT_ERROR(ERR_ERROR, "Incorrect file type in %s\n", path);
    return nullptr;
  }
  chlangid* m = read_chlangid(f);
  close_file_cookies(f);
  init_tables_chlangid();
  if (m) note_model_live_chlangid(1);
  return m;
}

// Every refusal is reported once, naming the file.
chlangid* load_chlangid(const char* path) { return load_naming_file(path, load_chlangid_unreported); }

void free_chlangid(chlangid* model, int32_t owner) {
  if (!model || model->owner != owner) return;
  // A mapped model goes only with its mapping.
  if (model->region || model->map_address) return;
  if (model->ref_count >= 2) {
    model->ref_count--;
    return;
  }
  free_loaded(model);
  note_model_live_chlangid(-1);
  free_tables_chlangid();
}
