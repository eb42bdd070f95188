// Stop-word lists: the stored form and the file reader.
#include "platform/native_path.h"
#include "containers/hash/hash_string.h"
#include "automata/fsobject/fso_registry.h"
#include "automata/fsobject/fsobject.h"
#include "memory/mem/mem.h"
#include "morphology/stopwords/stopwords.h"
#include "base/error/error.h"
#include "base/shared/shared_bodies.h"
#include "base/stream/stream.h"

namespace {

constexpr uint32_t ABSENT = 100000000;

void write_fso_slot(FILE* f, fsobject* fso) {
  if (!fso) {
    write_uint32_stream(f, ABSENT);
    return;
  }
  write_uint32_stream(f, FSO_CONTAINER_WORD);
  FSO_write(fso, f);
}

enum class slot { absent, present, failed };

// A member behind its marker word: absent (100000000), present, or failed
// (reported) for another marker or a reader's failure.
slot read_marker(FILE* f, uint32_t marker) {
  // A failed read ends the test before w is compared, so the unset value is never looked at.
  uint32_t w;
  if (!read_uint32_checked_stream(f, &w) || (w != marker && w != ABSENT)) {
    REPORT_ERROR(ERR_ERROR, "Incorrect file type");
    return slot::failed;
  }
  return w == ABSENT ? slot::absent : slot::present;
}

}  // namespace

// The layout has no lengths or offsets, so the order of writes here must stay the order of reads
// in read_stopwords. Only the added words and the normalizer have a marker and may be null; words
// is written bare and must be there.
void write_stopwords(FILE* f, stopwords* s) {
  write_uint32_stream(f, STOPWORDS_TAG);
  write_uint32_stream(f, STOPWORDS_VERSION);
  write_uint32_stream(f, s->number);
  FSO_write(s->words, f);
  if (s->added) {
    write_uint32_stream(f, HASH_STRING_TYPE);
    write_hash_string(f, s->added);
  } else {
    write_uint32_stream(f, ABSENT);
  }
  write_fso_slot(f, s->normalizer);
}

stopwords* read_stopwords(FILE* f) {
  uint32_t tag, version = 0;
  // version starts at 0, so a stream cut before it is reported as version 0.
  if (!read_uint32_checked_stream(f, &tag) || !read_uint32_checked_stream(f, &version) ||
      version != STOPWORDS_VERSION) {
    REPORT_ERROR(ERR_ERROR, "Unknown version (%u)\n", version);
    return nullptr;
  }
  // The record is zeroed so that free_stopwords, called after a failure halfway, finds null in the
  // members not yet read.
  stopwords* s = (stopwords*)alloc_zeroed_mem(sizeof(stopwords));
  if (!s) return nullptr;
  bool ok = read_uint32_checked_stream(f, &s->number);
  if (!ok) REPORT_ERROR(ERR_ERROR, "Incorrect file type");
  if (ok) {
    s->words = read_internal_fsobject(f);
    ok = s->words != nullptr;
    if (ok) add_ref_object(s->words);
  }
  if (ok) {
    slot k = read_marker(f, HASH_STRING_TYPE);
    ok = k != slot::failed;
    // An absent slot keeps ok true and leaves added null; add_stopword then creates the table on
    // first use.
    if (k == slot::present) ok = (s->added = read_hash_string(f)) != nullptr;
  }
  if (ok) {
    slot k = read_marker(f, FSO_CONTAINER_WORD);
    ok = k != slot::failed;
    if (k == slot::present) {
      s->normalizer = read_internal_fsobject(f);
      ok = s->normalizer != nullptr;
      if (ok) add_ref_object(s->normalizer);
    }
  }
  if (!ok) {
    free_stopwords(s, 0);
    return nullptr;
  }
  return s;
}

stopwords* load_stopwords(const char* path) {
  FILE* f = path ? fopen_native(path, "rb") : nullptr;
  if (!f) {
    REPORT_ERROR(ERR_ERROR, "%s: cannot open file\n", path ? path : "");
    return nullptr;
  }
  // The first word is read past without a check: if it is missing, the next read fails too and
  // type 0 is reported.
  uint32_t first = 0, type = 0;
  (void)read_uint32_checked_stream(f, &first);
  stopwords* s = nullptr;
  if (!read_uint32_checked_stream(f, &type) || type != STOPWORDS_TAG)
    REPORT_ERROR(ERR_ERROR, "%s: incorrect file type (%u)\n", path, type);
  else
    s = read_stopwords(f);
  // Both outcomes reach this one close, so a rejected file does not leave the stream open.
  close_file_cookies(f);
  return s;
}
