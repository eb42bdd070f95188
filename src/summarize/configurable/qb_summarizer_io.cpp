// qb_summarizer: the file form.
#include <string.h>

#include "termlookup/clmatcher/clmatcher.h"
#include "containers/static_hash/static_hash_string.h"
#include "tokenizers/sentence/sentence_tkzo.h"
#include "base/load/refused_file.h"
#include "base/array/ptr_array.h"
#include "base/dstrings/d_strings.h"
#include "base/runtime/wrappers.h"
#include "base/stream/stream.h"
#include "extract/concepts/concepts.h"
#include "summarize/configurable/qb_summarizer.h"
#include "summarize/configurable/qb_summarizer_internal.h"
#include "summarize/configurable/qb_summarizer_profile.h"

namespace {

constexpr const char* kRead = "read_qb_summarizer";
constexpr uint32_t kTokenizerMark = SENTENCE_TKZO_TAG;
constexpr uint32_t kConceptsMark = 3254093;
constexpr uint32_t kMatcherMark = 3402938;
constexpr uint32_t kConditionsMark = 2987832;
// The fewest bytes a stored profile takes: its tag and version.
constexpr uint64_t kProfileBytes = 8;

// Puts a word in front of the member, or writes QB_ABSENT alone, so that read_member can tell the
// two cases apart before it calls a reader.
template <class T>
void write_member(FILE* stream, uint32_t mark, T* member, void (*write)(FILE*, T*)) {
  if (member) {
    write_uint32_stream(stream, mark);
    write(stream, member);
  } else {
    write_uint32_stream(stream, QB_ABSENT);
  }
}

// Reads a member behind its marker word (any word but 100000000 announces
// one); false when the stream ends first or the member's reader fails.
template <class T>
bool read_member(FILE* stream, T** out, T* (*read)(FILE*), bool* cut) {
  // cut is set only when the marker word itself is missing. A failing member reader leaves it
  // false, so the caller does not add a second report to the reader's own.
  uint32_t w = 0;
  if (!read_uint32_checked_stream(stream, &w)) {
    *cut = true;
    return false;
  }
  if (w == QB_ABSENT) return true;
  // A failed read stores null in *out, so releasing the record afterwards finds no stale pointer
  // there.
  return (*out = read(stream)) != nullptr;
}

// Passing the record's own owner key makes the owner test succeed, and the count of 1 set by the
// reader makes this the last reference, so everything read so far is released with it.
qb_summarizer* failed(qb_summarizer* s, bool report) {
  if (report) QBS_REPORT(kRead, "Incorrect file type\n");
  free_qb_summarizer(s, s->owner);
  return nullptr;
}

void write_sentence(FILE* f, sentence_tkzo* t) { write_sentence_tkzo(f, t); }

}  // namespace

// The order of the members here is the order read_qb_summarizer expects; a change to one needs the
// same change in the other. Layout 1 has no conditions word at all, not even QB_ABSENT, so
// conditions held in memory are not stored in that layout.
void write_qb_summarizer(FILE* stream, qb_summarizer* s) {
  uint32_t version = wants_layout_before(QB_SUMMARIZER_V2_DATE) ? 1 : QB_SUMMARIZER_VERSION;
  write_header_stream(stream, QB_SUMMARIZER_TAG, version);
  write_member(stream, kTokenizerMark, s->paragraph_tokenizer, write_sentence);
  write_member(stream, kTokenizerMark, s->sentence_tokenizer, write_sentence);
  write_member(stream, kConceptsMark, s->important_concepts, write_concepts);
  write_member(stream, kMatcherMark, s->special_matcher, write_clmatcher);
  if (version >= 2) write_member(stream, kConditionsMark, s->special_conditions, write_static_hash_string);
  write_uint32_stream(stream, s->profile_count);
  for (uint32_t i = 0; i < s->profile_count; i++)
    write_qb_summarizer_profile(stream, (qb_summarizer_profile*)get_ptr_array(s->profiles, i));
  if (s->profile_count) write_d_strings(stream, s->profile_names);
}

int32_t save_qb_summarizer(const char* path, qb_summarizer* s) {
  FILE* f = open_stream(path, "wb");
  if (!f) return 0;
  // In the file header the constant 1 comes first and the tag second, the reverse of the object's
  // own header, which starts with the tag.
  write_header_stream(f, 1, QB_SUMMARIZER_TAG);
  write_qb_summarizer(f, s);
  return close_file_cookies(f) == 0 ? 1 : 0;
}

qb_summarizer* read_qb_summarizer(FILE* stream) {
  uint32_t tag = 0;
  uint32_t version = read_header_stream(stream, &tag);
  if (tag != QB_SUMMARIZER_TAG) {
    QBS_REPORT(kRead, "Incorrect file type (%u)\n", tag);
    return nullptr;
  }
  if (version != 1 && version != 2) {
    QBS_REPORT(kRead, "Unknown version (%u)\n", version);
    return nullptr;
  }
  qb_summarizer* s = new_qb_summarizer();
  if (!s) return nullptr;
  // The count is set before any member is read, so the failure paths and the caller both hold one
  // ordinary reference.
  s->ref_count = 1;
  bool cut = false;
  if (!read_member(stream, &s->paragraph_tokenizer, read_sentence_tkzo, &cut) ||
      !read_member(stream, &s->sentence_tokenizer, read_sentence_tkzo, &cut) ||
      !read_member(stream, &s->important_concepts, read_concepts, &cut) ||
      !read_member(stream, &s->special_matcher, read_clmatcher, &cut) ||
      (version >= 2 && !read_member(stream, &s->special_conditions, read_static_hash_string, &cut)))
    return failed(s, cut);
  uint32_t n = 0;
  // The count is checked against the stream before the loop starts. The product is taken in 64
  // bits: 536870912 profiles need 4294967296 bytes, which 32 bits would wrap to 0.
  if (!read_uint32_checked_stream(stream, &n) || !stream_may_hold(stream, (uint64_t)n * kProfileBytes))
    return failed(s, true);
  for (uint32_t i = 0; i < n; i++) {
    qb_summarizer_profile* p = read_qb_summarizer_profile(stream);
    if (!p) return failed(s, false);
    if (!set_ptr_array(s->profiles, i, p)) {
      // The array did not take the profile, so it is released here; failed() can only reach
      // profiles already stored.
      free_qb_summarizer_profile(p, p->owner);
      return failed(s, false);
    }
    // Raised after each stored profile, so a failure at the third one leaves a count of 2 that
    // matches what the array holds.
    s->profile_count = i + 1;
  }
  if (n && !read_into_d_strings(s->profile_names, stream)) return failed(s, false);
  // Names and profiles are paired by index, so a name list of another length is refused.
  if (n && s->profile_names->count != n) return failed(s, true);
  return s;
}

static qb_summarizer* load_qb_summarizer_unreported(const char* path) {
  FILE* f = open_stream(path, "rb");
  if (!f) {
    QBS_REPORT("load_qb_summarizer", "%s: cannot open file\n", path);
    return nullptr;
  }
  uint32_t first = 0;
  // The file's kind is the second header word, which read_header_stream returns; the first word
  // lands in first and is not checked.
  uint32_t type = read_header_stream(f, &first);
  if (type != QB_SUMMARIZER_TAG) {
    QBS_REPORT("load_qb_summarizer", "%s: unknown file type (%u)\n", path, type);
    close_file_cookies(f);
    return nullptr;
  }
  qb_summarizer* s = read_qb_summarizer(f);
  close_file_cookies(f);
  return s;
}

// Every refusal is reported once, naming the file (whatever part of the
// reader found the fault).
qb_summarizer* load_qb_summarizer(const char* path) { return load_naming_file(path, load_qb_summarizer_unreported); }
