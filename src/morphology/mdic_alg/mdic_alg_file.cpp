// Rule morphology: the stored form, the file loader and saver.
#include <string.h>

#include "platform/native_path.h"
#include "automata/at_dir_13/at_dir_13.h"
#include "memory/mem/mem.h"
#include "morphology/mdic_alg/mdic_alg.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/dstring/d_string_io.h"
#include "base/dstrings/d_strings.h"
#include "base/error/error.h"
#include "base/stream/stream.h"

namespace {

// Writes a rule set to a stream or file and reads it back. Writer and reader must go through the
// parts in the same order, since nothing but the opening words and the automaton flags marks where
// one is. Reading fills a zeroed object part by part, checks that the parts agree with the rule
// count and the rule kinds, and gives the whole object back through free_mdic_alg if something
// does not fit. Loading and saving add two words in front of the stored form.
constexpr uint32_t ABSENT = 100000000;

void write_automaton(FILE* f, const at_dir_13* d) {
  if (!d) {
    write_uint32_stream(f, ABSENT);
    return;
  }
  write_uint32_stream(f, 1);
  write_at_dir_13(f, d);
}

// The automaton slot: *ok false on a malformed one (reported).
at_dir_13* read_automaton(FILE* f, bool* ok) {
  uint32_t flag;
  // The read comes first, so flag is not examined unless it was filled. Values other than 1 and
  // ABSENT are refused before any automaton is read.
  if (!read_uint32_checked_stream(f, &flag) || (flag != 1 && flag != ABSENT)) {
    REPORT_ERROR(ERR_ERROR, "Incorrect file type");
    *ok = false;
    return nullptr;
  }
  // Null with *ok unchanged means an empty slot; the callers tell it from a failure by *ok alone.
  if (flag == ABSENT) return nullptr;
  at_dir_13* d = read_at_dir_13(f);
  // No report is made here: read_mdic_alg takes each failure of this function as already reported.
  if (!d) {
    *ok = false;
    return nullptr;
  }
  d->refcount = 1;
  return d;
}

// Every terminal value of d names a rule of kind (the appliers rely on it only
// loosely, but a file that says otherwise was not written by this engine).
bool values_fit(const mdic_alg* a, const at_dir_13* d, uint8_t kind) {
  if (!d) return true;
  for (uint64_t i = 0; i < d->nb_cells; i++) {
    // Only cells whose check is the terminal label carry a value, so the others are skipped.
    if (d->check[i] != d->terminal_label) continue;
    uint32_t v = cell_value_at_dir_13(d, (uint32_t)i);
    // A value is the rule number plus 1. With 3 rules, 0 and 4 are refused, and 2 must find its
    // kind in kinds->buf[1]. The index stays in range because read_mdic_alg has already matched
    // the length of kinds with count.
    if (v == 0 || v > a->count || (uint8_t)a->kinds->buf[v - 1] != kind) return false;
  }
  return true;
}

}  // namespace

void write_mdic_alg(FILE* f, const mdic_alg* a) {
  write_uint32_stream(f, MDIC_ALG_TAG);
  write_uint32_stream(f, MDIC_ALG_VERSION);
  write_uint32_stream(f, a->min_suffix_root);
  write_uint32_stream(f, a->min_prefix_root);
  // Written ahead of the lists, so that the reader can hold each of them against it.
  write_uint32_stream(f, a->count);
  write_d_strings(f, a->lines);
  write_d_strings(f, a->patterns);
  write_d_strings(f, a->replacements);
  write_int_array(f, a->removals);
  write_compact_d_string(f, a->kinds, 0);  // the kinds and their NUL: a stable form
  write_uint32_stream(f, a->compiled);
  write_automaton(f, a->prefixes);
  write_automaton(f, a->suffixes);
}

mdic_alg* read_mdic_alg(FILE* f) {
  uint32_t tag = 0, version = 0;
  // tag starts at 0, so a stream that ends here is reported as type 0.
  if (!read_uint32_checked_stream(f, &tag) || tag != MDIC_ALG_TAG) {
    REPORT_ERROR(ERR_ERROR, "Incorrect object type (%u)\n", tag);
    return nullptr;
  }
  if (!read_uint32_checked_stream(f, &version) || version != MDIC_ALG_VERSION) {
    REPORT_ERROR(ERR_ERROR, "Unknown version (%u)\n", version);
    return nullptr;
  }
  // Zeroed memory makes the object releasable at any point: parts not yet read are null, and owner
  // 0 with count 0 lets free_mdic_alg(a, 0) free the rest.
  mdic_alg* a = (mdic_alg*)alloc_zeroed_mem(sizeof(mdic_alg));
  if (!a) return nullptr;
  bool ok = read_uint32_checked_stream(f, &a->min_suffix_root) && read_uint32_checked_stream(f, &a->min_prefix_root) &&
            read_uint32_checked_stream(f, &a->count);
  bool reported = false;
  // Each part is stored in a before it is tested, so whatever was read is freed with a if a later
  // part fails.
  if (ok) ok = (a->lines = read_into_d_strings(nullptr, f)) != nullptr;
  if (ok) ok = (a->patterns = read_into_d_strings(nullptr, f)) != nullptr;
  if (ok) ok = (a->replacements = read_into_d_strings(nullptr, f)) != nullptr;
  if (ok) ok = (a->removals = read_int_array(f)) != nullptr;
  if (ok) ok = (a->kinds = read_d_string(f)) != nullptr;
  reported = !ok;  // the list and array readers report their own failures
  if (ok) {
    // Every per-rule list holds one entry per rule; the removal counts array
    // may be longer (arrays grow by doubling and are written whole).
    ok = a->lines->count == a->count && a->patterns->count == a->count && a->replacements->count == a->count &&
         a->removals->size >= a->count && a->kinds->len == a->count;
    // Indexing kinds by rule number relies on the length test just above; ok stops the loop before
    // the first index if that failed.
    for (uint32_t r = 0; ok && r < a->count; r++) {
      uint8_t k = (uint8_t)a->kinds->buf[r];
      ok = k == MDIC_ALG_PREFIX || k == MDIC_ALG_SUFFIX;
    }
    // The flag does not decide what follows: both automaton slots are read for uncompiled rules
    // too.
    if (ok) ok = read_uint32_checked_stream(f, &a->compiled) && a->compiled <= 1;
    // A failure of the checks in this block has not been reported yet, so the common exit below
    // must do it.
    reported = false;
  }
  if (ok) {
    a->prefixes = read_automaton(f, &ok);
    if (ok) a->suffixes = read_automaton(f, &ok);
    reported = !ok;
    // This needs both automata and the checked kinds, so it comes last. A misfit is found here and
    // not in a reader, hence reported is false and the exit sends the message.
    if (ok && (!values_fit(a, a->prefixes, MDIC_ALG_PREFIX) || !values_fit(a, a->suffixes, MDIC_ALG_SUFFIX))) {
      ok = false;
      reported = false;
    }
  }
  if (!ok) {
    if (!reported) REPORT_ERROR(ERR_ERROR, "Incorrect file type");
    free_mdic_alg(a, 0);
    return nullptr;
  }
  return a;
}

mdic_alg* load_mdic_alg(const char* path) {
  FILE* f = path ? fopen_native(path, "rb") : nullptr;
  if (!f) {
    REPORT_ERROR(ERR_ERROR, "%s: cannot open file\n", path ? path : "");
    return nullptr;
  }
  // A file opens with two words of its own, and read_mdic_alg then expects the object type again,
  // so the type stands in the file twice. type starts at 0, which is the number reported for a
  // file that is too short.
  uint32_t header = 0, type = 0;
  (void)read_uint32_checked_stream(f, &header);  // not checked
  mdic_alg* a = nullptr;
  if (!read_uint32_checked_stream(f, &type) || type != MDIC_ALG_TAG)
    REPORT_ERROR(ERR_ERROR, "%s: incorrect file type (%u)\n", path, type);
  else
    a = read_mdic_alg(f);
  close_file_cookies(f);
  return a;
}

int32_t save_mdic_alg(const char* path, const mdic_alg* a) {
  // Tested before the open, because "wb" would already have emptied an existing file.
  if (!a) return 0;
  FILE* f = path ? fopen_native(path, "wb") : nullptr;
  if (!f) return 0;
  write_uint32_stream(f, 1);
  write_uint32_stream(f, MDIC_ALG_TAG);
  write_mdic_alg(f, a);
  // Returns the result of closing, where the last buffered bytes are written out.
  return close_file_cookies(f);
}
