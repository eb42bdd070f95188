// Stop-word lists: building from a word list, adding words, testing, release.
#include "morphology/stopwords/stopwords.h"

#include <string.h>
#include <unistd.h>

#include "platform/native_path.h"
#include "containers/hash/hash_string.h"
#include "automata/at_dir_13/at_dir_13.h"
#include "automata/at_l13/at_l13.h"
#include "automata/at_l13/at_l13_list.h"
#include "automata/fsobject/fso_apply_trans.h"
#include "automata/fsobject/fsobject.h"
#include "memory/mem/mem.h"
#include "base/dstring/d_string.h"
#include "base/file/temp_file.h"
#include "base/load/load.h"
#include "base/shared/shared_bodies.h"
#include "base/stream/stream.h"

namespace {

// Builds stop-word records and answers lookups against them. Each builder compiles a line-based
// word list into an automaton, directly from the source or through a temporary file, and
// new_record pairs it with an empty hash table for later additions. A lookup optionally rewrites
// the word, tries the automaton, then the table. The record holds references to its automaton and
// normalizer, which free_stopwords gives back.
constexpr uint32_t LIST_CHUNK_LINES = 65536;
constexpr int32_t LIST_KIND_WORDS = 2;
constexpr uint32_t AT_DIR_13_CODE = 486949;

// The word list of stream as an at_dir_13 behind an FSO holding one reference; null on failure.
fsobject* compile_list(FILE* stream) {
  at_l13* l = build_from_list_file_at_l13(stream, ',', LIST_CHUNK_LINES, LIST_KIND_WORDS);
  if (!l) return nullptr;
  at_dir_13* d = at_l13_to_at_dir_13(l, nullptr, 0);
  // The intermediate automaton is released under its own owner key before d is tested, so a failed
  // conversion does not leak it.
  release_at_l13(l, l->owner);
  if (!d) return nullptr;
  fsobject* fso = fso_from_at_dir_13(d);
  if (!fso) {
    release_at_dir_13(d, 0);
    return nullptr;
  }
  add_ref_object(fso);
  return fso;
}

// A record over a compiled list, with a new added-words table.
stopwords* new_record(fsobject* words, fsobject* normalizer) {
  // Takes over words even on failure, so callers must not release it afterwards. Zeroed memory
  // leaves owner and refcount at 0, so a single free_stopwords(s, 0) frees a new record.
  stopwords* s = (stopwords*)alloc_zeroed_mem(sizeof(stopwords));
  hash_string* added = s ? new_hash_string(STOPWORDS_ADDED_BUCKETS, 1) : nullptr;
  if (!s || !added) {
    free_mem(s);
    release_fso_for_owner(words, 0);
    return nullptr;
  }
  s->words = words;
  s->added = added;
  s->normalizer = normalizer;
  add_ref_object(normalizer);
  return s;
}

// Compiles the list written to a fresh temporary file by write, then removes the file.
template <class Write>
fsobject* compile_through_temp_file(Write write) {
  d_string* path = new_d_string(64);
  FILE* f = nullptr;
  if (!path || create_temp_file(path, &f, nullptr) != 0) {
    free_d_string(path);
    return nullptr;
  }
  bool ok = write(f);
  // Closing flushes buffered output before the file is reopened by path. The close stands left of
  // && so that it also runs when write failed, and a failed close prevents compiling a truncated
  // list.
  ok = close_file_cookies(f) == 0 && ok;
  fsobject* words = nullptr;
  if (ok) {
    FILE* in = fopen_native(path->buf, "rb");
    if (in) {
      words = compile_list(in);
      close_file_cookies(in);
    }
  }
  unlink(path->buf);
  free_d_string(path);
  return words;
}

}  // namespace

stopwords* build_stopwords(const char* path, fsobject* normalizer) {
  FILE* list = path ? fopen_native(path, "rb") : nullptr;
  if (!list) return nullptr;
  fsobject* words;
  if (!normalizer) {
    words = compile_list(list);
  } else {
    // The rewritten list goes to a private temporary file that is removed after.
    words = compile_through_temp_file([&](FILE* out) {
      d_string* line = new_d_string(128);
      d_string* rewritten = new_d_string(128);
      d_string* scratch = new_d_string(128);
      bool ok = line && rewritten && scratch;
      while (ok && read_line_d_string(line, list)) {
        const char* text = line->buf;
        // A line the normalizer does not accept goes into the list unchanged instead of being
        // dropped.
        if (apply_trans_fso(rewritten, line->buf, normalizer, 0, 1, scratch) != 100000000) text = rewritten->buf;
        ok = fputs(text, out) >= 0 && fputc('\n', out) != EOF;
      }
      free_d_string(line);
      free_d_string(rewritten);
      free_d_string(scratch);
      return ok;
    });
  }
  // Closed only here because the lambda above reads from list while the temporary file is written.
  close_file_cookies(list);
  if (!words) return nullptr;
  return new_record(words, normalizer);
}

stopwords* build_default_stopwords(void) {
  fsobject* words = compile_through_temp_file([](FILE* out) { return fputs("a\nan\nthe\n", out) >= 0; });
  if (!words) return nullptr;
  return new_record(words, nullptr);
}

stopwords* new_empty_stopwords(void) {
  // An automaton of no words, so that words added at run time are still tested.
  fsobject* words = compile_through_temp_file([](FILE*) { return true; });
  if (!words) return nullptr;
  return new_record(words, nullptr);
}

// The word is stored as given, but is_stopword searches for the rewritten text; with a normalizer,
// a word matches only if added in its rewritten form.
uint32_t add_stopword(stopwords* s, const char* word) {
  if (!s || !word) return 0;
  if (!s->added) s->added = new_hash_string(STOPWORDS_ADDED_BUCKETS, 1);
  if (s->added) set_hash_string(s->added, word, 1);
  return 0;
}

uint32_t is_stopword(const char* word, stopwords* s, mrph_scratch_pool* pool) {
  if (!word || !s || !s->words) return 0;
  // The type code must be checked before inner is cast to at_dir_13 below.
  if (s->words->fso_type_code != AT_DIR_13_CODE || !s->words->inner) return 0;
  const char* text = word;
  d_string* rewritten = nullptr;
  d_string* scratch = nullptr;
  // Without a pool the normalizer is skipped and the word is looked up as it stands.
  if (s->normalizer && pool) {
    rewritten = get_tmp_d_string(pool);
    scratch = get_tmp_d_string(pool);
    if (rewritten && scratch && apply_trans_fso(rewritten, word, s->normalizer, 0, 1, scratch) != 100000000)
      text = rewritten->buf;
  }
  uint32_t answer = isin_num_at_dir_13(text, (const at_dir_13*)s->words->inner) != 100000000 ? 1 : 0;
  if (!answer && s->added && find_hash_string(text, s->added) != 100000000) answer = 1;
  // Returned only after both lookups, since text may point into the buffer of rewritten.
  if (scratch) release_tmp_d_string(pool, scratch);
  if (rewritten) release_tmp_d_string(pool, rewritten);
  return answer;
}

void free_stopwords(stopwords* s, int32_t owner) {
  if (!s || s->owner != owner) return;
  // A count of 2 drops to 1 and the record survives; the next call with the matching owner frees
  // it.
  if (s->refcount > 1) {
    s->refcount--;
    return;
  }
  release_fso_for_owner(s->words, owner);
  if (s->added) release_hash_string(s->added, owner);
  release_fso_for_owner(s->normalizer, owner);
  free_mem(s);
}
