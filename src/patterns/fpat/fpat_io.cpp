// fpat: stored form (ten layouts), files.
#include <string.h>

#include "containers/alphabet/alph_o.h"
#include "automata/alph_o_fs/alph_o_fs.h"
#include "automata/fsobject/fso_registry.h"
#include "automata/fsobject/fsobject.h"
#include "patterns/fpat/fpat.h"
#include "tokenizers/loader/tokenizer_o_2.h"
#include "memory/mem/mem.h"
#include "base/array/int_array.h"
#include "base/error/error.h"
#include "base/runtime/wrappers.h"
#include "base/static_tables/static_int_lists.h"
#include "tokenizers/case/case_semantic.h"
#include "tokenizers/tokenizer_o/tokenizer_ops.h"

namespace {

// Sub-dictionaries nest; a corrupt file must not recurse without end.
constexpr uint32_t MAX_NESTING = 64;
// Compared for equality when reading, so any word other than this one counts as no automaton.
constexpr uint32_t OPT_FSO_PRESENT = 1;
constexpr uint32_t GRAM_PRESENT = 1;

// ---- writing

void write_opt_fso(FILE* stream, fsobject* fso) {
  // An automaton without a write method is stored as absent, the same as a null one. The presence
  // word therefore always tells the reader correctly whether an automaton stream follows.
  if (fso && fso->write) {
    write_uint32_stream(stream, OPT_FSO_PRESENT);
    fso->write(fso, stream);
  } else {
    write_uint32_stream(stream, 0);
  }
}

// No presence word goes out here, and read_plain_fso on the other side expects an automaton stream
// at this point unconditionally.
void write_plain_fso(FILE* stream, fsobject* fso) {
  if (fso && fso->write) fso->write(fso, stream);
}

// Writes exactly n words even when the dictionary has no failure table, in which case each target
// is 0. This keeps the stream in step with the count the reader uses.
void write_targets(FILE* stream, const fpat* d, uint32_t n) {
  for (uint32_t i = 0; i < n; i++)
    write_uint32_stream(stream, d->fail ? (uint32_t)get_int_array(d->fail, i) : 0);
}

// An empty array takes no space in the stream; read_u32s mirrors this by leaving its pointer
// untouched for a count of 0.
void write_u32s(FILE* stream, const uint32_t* a, uint32_t n) {
  if (n) write_uint32_block_stream(stream, a, n);
}

void write_gram(FILE* stream, const fpat* d) {
  // The automaton is of use only with its alphabet, so if either is missing the whole section
  // shrinks to one zero word. Otherwise the order below must match read_gram field for field.
  if (!d->gram_fso || !d->gram_alph) {
    write_uint32_stream(stream, 0);
    return;
  }
  write_uint32_stream(stream, GRAM_PRESENT);
  write_uint32_stream(stream, d->event_separator);
  write_alph_o(stream, d->gram_alph);
  write_plain_fso(stream, d->gram_fso);
  // One count covers three parallel tables: closes and opens at one byte per id, event_values at
  // one 32-bit word per id.
  write_uint32_stream(stream, d->nb_event_ids);
  if (d->nb_event_ids) {
    write_block_stream(d->closes, 1, d->nb_event_ids, stream);
    write_block_stream(d->opens, 1, d->nb_event_ids, stream);
  }
  write_u32s(stream, d->event_values, d->nb_event_ids);
  write_uint32_stream(stream, d->nb_event_starts);
  write_u32s(stream, d->event_starts, d->nb_event_starts);
  write_uint32_stream(stream, d->nb_events);
  write_u32s(stream, d->events, d->nb_events);
  // Again a single count for three arrays, which must all hold nb_gram_extra words.
  write_uint32_stream(stream, d->nb_gram_extra);
  write_u32s(stream, d->gram_extra1, d->nb_gram_extra);
  write_u32s(stream, d->gram_extra2, d->nb_gram_extra);
  write_u32s(stream, d->gram_extra3, d->nb_gram_extra);
  // Only the text itself is stored; the spare bytes behind it in memory are added again by
  // read_gram.
  write_uint32_stream(stream, d->gram_text_size);
  if (d->gram_text_size) write_block_stream(d->gram_text, 1, d->gram_text_size, stream);
}

// Each version test here has a twin in read_body, and a field moved or added on one side alone
// shifts everything after it. Sub-dictionaries go through the same function with the same version,
// each with a header of its own.
void write_body(FILE* stream, fpat* d, uint32_t version, bool compact) {
  write_header_stream(stream, FPAT_TAG, version);
  if (version >= 7)
    write_opt_fso(stream, d->fso);
  else
    write_plain_fso(stream, d->fso);
  if (version >= 4) {
    // The reader takes any non-zero word for transducer mode and keeps 1; a
    // dictionary rebuilt over an image holds the word as it was laid out.
    write_uint32_stream(stream, d->transducer_mode ? 1 : 0);
    // A dictionary in transducer mode stores neither failure targets nor reverse automaton, and
    // read_body skips both on the same condition.
    if (d->transducer_mode == 0) {
      write_uint32_stream(stream, d->nb_fail);
      write_targets(stream, d, d->nb_fail);
      if (version >= 7)
        write_opt_fso(stream, d->rev_fso);
      else
        write_plain_fso(stream, d->rev_fso);
    }
  } else if (version >= 2) {
    // These versions store the count but no mode word, and the reverse automaton has no presence
    // word.
    write_uint32_stream(stream, d->nb_fail);
    write_targets(stream, d, d->nb_fail);
    write_plain_fso(stream, d->rev_fso);
  } else {
    // One target per state of fso, no count.
    write_targets(stream, d, d->fso ? d->fso->nb_states : 0);
    write_plain_fso(stream, d->rev_fso);
  }
  if (version >= 5) write_gram(stream, d);
  if (d->case_semantic) {
    write_uint32_stream(stream, FPAT_CASE_MARK);
    write_case_semantic(stream, d->case_semantic);
  } else {
    // The reader looks only for the expected mark, so this word just has to differ from it. The
    // tokenizer and value sections below work the same way.
    write_uint32_stream(stream, QB_ABSENT);
  }
  // Compact form drops the tokenizer only from version 9 on; older layouts carry it either way.
  // The flag is not passed down, so sub-dictionaries keep their tokenizers even in a compact file.
  if (d->tokenizer && !(compact && version >= 9)) {
    write_uint32_stream(stream, FPAT_TOKENIZER_MARK);
    write_body_tokenizer_o(d->tokenizer, stream);
  } else {
    write_uint32_stream(stream, QB_ABSENT);
  }
  if (version >= 3) {
    if (d->values) {
      write_uint32_stream(stream, FPAT_VALUES_TAG);
      write_fpat_values(stream, d->values);
    } else {
      write_uint32_stream(stream, QB_ABSENT);
    }
  }
  if (version >= 6) write_uint32_stream(stream, d->lowercase);
  if (version >= 7) {
    write_uint32_stream(stream, d->nb_subdics);
    for (uint32_t i = 0; i < d->nb_subdics; i++) {
      // Slot positions matter, so an empty slot is written as a zero word rather than skipped. A
      // missing slot array gives nb_subdics such zeros.
      fpat* sub = d->subdics ? d->subdics[i] : nullptr;
      if (sub) {
        write_uint32_stream(stream, FPAT_TAG);
        write_body(stream, sub, version, false);
      } else {
        write_uint32_stream(stream, 0);
      }
    }
  }
  if (version >= 8) {
    // Both the flag and the table are needed; a flag without its table is stored as 0, since the
    // reader takes 256 bytes after any non-zero word.
    if (d->has_separators && d->separators) {
      write_uint32_stream(stream, 1);
      write_block_stream(d->separators, 1, 256, stream);
    } else {
      write_uint32_stream(stream, 0);
    }
  }
  if (version >= 9) write_uint32_stream(stream, d->token_delimiter);
  if (version >= 10) {
    // Lists without a count, or a count without lists, are stored as absent.
    if (d->value_lists && d->nb_value_lists) {
      write_uint32_stream(stream, d->nb_value_lists);
      write_static_int_lists(stream, d->value_lists);
    } else {
      write_uint32_stream(stream, QB_ABSENT);
    }
  }
}

// ---- reading

// Reading failed: a report of our own when report, then nothing kept.
fpat* failed(fpat* d, bool report) {
  if (report) REPORT_ERROR(ERR_ERROR, "Incorrect file type\n");
  // free_fpat does nothing when given another owner's key, so the dictionary's own owner is
  // passed. Whatever was already attached to it is released along with it.
  free_fpat(d, d->owner);
  return nullptr;
}

bool read_word(FILE* stream, uint32_t* w) { return read_uint32_checked_stream(stream, w); }

// An FSO stream; false after its reader's report.
bool read_plain_fso(FILE* stream, fsobject** out) { return (*out = read_internal_fsobject(stream)) != nullptr; }

// 0 ok, 1 cut (ours to report), 2 the FSO reader failed (it reported).
int read_opt_fso(FILE* stream, fsobject** out) {
  uint32_t w = 0;
  if (!read_word(stream, &w)) return 1;
  if (w != OPT_FSO_PRESENT) return 0;
  return read_plain_fso(stream, out) ? 0 : 2;
}

// Serves version 1, which stores no count: the number of targets to read follows from the
// automaton just loaded.
uint32_t states_of(fsobject* fso) {
  if (!fso) return 0;
  return fso->syncCounts ? fso->syncCounts(fso) : fso->nb_states;
}

// nb_fail targets, each below nb_fail; false when cut or out of range.
bool read_targets(FILE* stream, fpat* d) {
  // With no targets the table stays null, and an automaton is not required.
  if (d->nb_fail == 0) return true;
  // The count comes from the file, so it is held against the automaton and then the stream before
  // any memory is taken. The product is computed in 64 bits: a count of 0x40000000 times 4 would
  // wrap to 0 in 32.
  if (!d->fso || d->nb_fail > state_bound_fpat(d->fso)) return false;
  if (!stream_may_hold(stream, (uint64_t)d->nb_fail * 4)) return false;
  uint32_t* t = read_u32_array_fpat(stream, d->nb_fail);
  if (!t) return false;
  bool ok = true;
  // A target serves as an index into this same table, so it must lie below nb_fail as well as be a
  // state of the automaton. The loop ends at the first bad one.
  for (uint32_t i = 0; i < d->nb_fail && ok; i++) ok = t[i] < d->nb_fail && valid_state_fpat(d->fso, t[i]);
  if (ok && (d->fail = new_int_array(d->nb_fail)) != nullptr)
    ok = set_range_int_array(d->fail, 0, d->nb_fail, (const int32_t*)t) != 0;
  else
    ok = false;
  // The words were copied into the int_array, so the temporary buffer goes on success and failure
  // alike.
  free_mem(t);
  return ok;
}

// Reads n u32 into *out (nothing for 0); false when cut.
bool read_u32s(FILE* stream, uint32_t n, uint32_t** out) {
  if (n == 0) return true;
  return (*out = read_u32_array_fpat(stream, n)) != nullptr;
}

// Reads n bytes into a buffer of n + extra, summed in 64 bits so that a huge n cannot wrap. With
// extra above 0 a buffer is allocated even for n = 0.
bool read_bytes(FILE* stream, uint32_t n, uint64_t extra, uint8_t** out) {
  if (n == 0 && extra == 0) return true;
  return (*out = (uint8_t*)read_alloc_stream(stream, n, (uint64_t)n + extra)) != nullptr;
}

// 0 ok, 1 cut, 2 a sub-object reader failed.
int read_gram(FILE* stream, fpat* d) {
  uint32_t w = 0;
  if (!read_word(stream, &w)) return 1;
  if (w != GRAM_PRESENT) return 0;
  if (!read_word(stream, &d->event_separator)) return 1;
  if (!(d->gram_alph = read_alph_o_compress(stream))) return 2;
  // The dictionary's reference: the stream may share the alphabet with other holders.
  if (d->gram_alph->owner == 0) add_ref_alph_o(d->gram_alph);
  // Results go straight into the fields of d, so a failure at any step leaves the earlier parts
  // for failed() to release.
  if (!read_plain_fso(stream, &d->gram_fso)) return 2;
  if (!read_word(stream, &d->nb_event_ids)) return 1;
  if (!read_bytes(stream, d->nb_event_ids, 0, &d->closes)) return 1;
  if (!read_bytes(stream, d->nb_event_ids, 0, &d->opens)) return 1;
  if (!read_u32s(stream, d->nb_event_ids, &d->event_values)) return 1;
  if (!read_word(stream, &d->nb_event_starts) || !read_u32s(stream, d->nb_event_starts, &d->event_starts)) return 1;
  if (!read_word(stream, &d->nb_events) || !read_u32s(stream, d->nb_events, &d->events)) return 1;
  if (!read_word(stream, &d->nb_gram_extra)) return 1;
  if (!read_u32s(stream, d->nb_gram_extra, &d->gram_extra1)) return 1;
  if (!read_u32s(stream, d->nb_gram_extra, &d->gram_extra2)) return 1;
  if (!read_u32s(stream, d->nb_gram_extra, &d->gram_extra3)) return 1;
  if (!read_word(stream, &d->gram_text_size)) return 1;
  // The 10 extra bytes are room behind the text, not part of gram_text_size; an empty text still
  // gets a buffer.
  if (!read_bytes(stream, d->gram_text_size, 10, &d->gram_text)) return 1;
  return 0;
}

// Declared ahead because read_subdics and read_body call each other.
fpat* read_body(FILE* stream, uint32_t depth);

// 0 ok, 1 cut, 2 a sub-object reader failed.
int read_subdics(FILE* stream, fpat* d, uint32_t depth) {
  uint32_t n = 0;
  if (!read_word(stream, &n)) return 1;
  if (n == 0) return 0;
  // Each slot takes at least its first word.
  if (!stream_may_hold(stream, (uint64_t)n * 4)) return 1;
  // The array grows as slots are really read instead of trusting n at once. For n = 200 the
  // capacity goes 64, 128, 200.
  uint32_t capacity = n < 64 ? n : 64;
  d->subdics = (fpat**)alloc_zeroed_mem((uint64_t)capacity * sizeof(fpat*));
  // Returns 2 so that the caller does not blame the file for a lack of memory.
  if (!d->subdics) return 2;
  for (uint32_t i = 0; i < n; i++) {
    if (i == capacity) {
      // Comparing with n / 2 before doubling keeps the product from overflowing and caps the last
      // step at n.
      uint32_t more = capacity <= n / 2 ? capacity * 2 : n;
      fpat** grown = (fpat**)realloc_mem(d->subdics, (uint64_t)more * sizeof(fpat*));
      if (!grown) return 2;
      // Slots not yet read must be null, because an empty slot is never assigned and a failed read
      // releases the array as it stands.
      memset(grown + capacity, 0, (uint64_t)(more - capacity) * sizeof(fpat*));
      d->subdics = grown;
      capacity = more;
    }
    uint32_t w = 0;
    if (!read_word(stream, &w)) return 1;
    // Raised slot by slot, so that on failure the count never exceeds the slots the array really
    // has.
    d->nb_subdics = i + 1;
    if (w != FPAT_TAG) continue;
    if (!(d->subdics[i] = read_body(stream, depth + 1))) return 2;
  }
  return 0;
}

fpat* read_body(FILE* stream, uint32_t depth) {
  uint32_t tag = 0;
  uint32_t version = read_header_stream(stream, &tag);
  // The outermost dictionary has depth 0, so up to 64 levels may lie below it. Nothing is
  // allocated yet, hence the plain null return here and for a bad version.
  if (tag != FPAT_TAG || depth > MAX_NESTING) {
    REPORT_ERROR(ERR_ERROR, "Incorrect file type\n");
    return nullptr;
  }
  if (version < 1 || version > FPAT_NEWEST_VERSION) {
    REPORT_ERROR(ERR_ERROR, "Unknown version\n");
    return nullptr;
  }
  fpat* d = new_fpat();
  if (!d) return nullptr;
  int r = 0;
  if (version >= 7) {
    // In the result codes 1 means the stream ended early and nobody has reported it; 2 means a
    // report was already made, so failed() stays silent.
    if ((r = read_opt_fso(stream, &d->fso)) != 0) return failed(d, r == 1);
  } else if (!read_plain_fso(stream, &d->fso)) {
    return failed(d, false);
  }
  uint32_t w = 0;
  if (version >= 4) {
    if (!read_word(stream, &w)) return failed(d, true);
    d->transducer_mode = w ? 1 : 0;
  }
  if (d->transducer_mode == 0) {
    if (version >= 2) {
      if (!read_word(stream, &d->nb_fail)) return failed(d, true);
    } else {
      d->nb_fail = states_of(d->fso);
    }
    // Has to come after fso is loaded, since the targets are checked against its states.
    if (!read_targets(stream, d)) return failed(d, true);
    if (version >= 7) {
      if ((r = read_opt_fso(stream, &d->rev_fso)) != 0) return failed(d, r == 1);
    } else if (!read_plain_fso(stream, &d->rev_fso)) {
      return failed(d, false);
    }
  }
  if (version >= 5 && (r = read_gram(stream, d)) != 0) return failed(d, r == 1);
  if (!read_word(stream, &w)) return failed(d, true);
  if (w == FPAT_CASE_MARK && !(d->case_semantic = read_case_semantic(stream))) return failed(d, false);
  if (!read_word(stream, &w)) return failed(d, true);
  if (w == FPAT_TOKENIZER_MARK && !(d->tokenizer = read_tokenizer_o(stream))) return failed(d, false);
  if (version >= 3) {
    if (!read_word(stream, &w)) return failed(d, true);
    if (w == FPAT_VALUES_TAG && !(d->values = read_fpat_values(stream))) return failed(d, false);
  }
  if (version >= 6 && !read_word(stream, &d->lowercase)) return failed(d, true);
  if (version >= 7 && (r = read_subdics(stream, d, depth)) != 0) return failed(d, r == 1);
  if (version >= 8) {
    // Kept as read, so any non-zero word announces a table.
    if (!read_word(stream, &d->has_separators)) return failed(d, true);
    if (d->has_separators && !read_bytes(stream, 256, 0, &d->separators)) return failed(d, true);
  }
  if (version >= 9) {
    // The delimiter is a single byte in memory; a larger word is refused rather than cut down.
    if (!read_word(stream, &w) || w > 255) return failed(d, true);
    d->token_delimiter = (uint8_t)w;
  }
  if (version >= 10) {
    if (!read_word(stream, &w)) return failed(d, true);
    // Both QB_ABSENT and 0 mean no lists. The count is set only after the lists are loaded, so it
    // is never non-zero without them.
    if (w != QB_ABSENT && w != 0) {
      if (!(d->value_lists = read_static_int_lists(stream))) return failed(d, true);
      d->nb_value_lists = w;
    }
  }
  return d;
}

}  // namespace

// Picks the layout from the compatibility date, so older readers can be served. The tests run from
// newest to oldest and the first match wins, so their order matters.
uint32_t write_version_fpat(void) {
  int32_t date = get_compatibility_date();
  // A date of 0 selects the newest layout.
  if (date == 0 || date >= 20101410) return 10;
  if (date > 20070319) return 9;
  if (date > 20050302) return 8;
  if (date > 20040321) return 7;
  if (date > 20031021) return 6;
  if (date > 20021126) return 5;
  if (date > 20021119) return 4;
  if (date > 20021117) return 3;
  if (date >= 20021114) return 2;
  return 1;
}

fpat* read_fpat(FILE* stream) { return read_body(stream, 0); }

void write_fpat(FILE* stream, fpat* d) { write_body(stream, d, write_version_fpat(), false); }

// Differs from write_fpat only in leaving out the outer dictionary's tokenizer, and only where the
// chosen layout is 9 or later.
void write_fpat_compact(FILE* stream, fpat* d) { write_body(stream, d, write_version_fpat(), true); }

// A file puts two words before the body, and the body then repeats the tag in its own header.
// read_fpat starts at that header, so it must not be given a stream still standing at the first
// word.
void write_file_fpat(FILE* stream, fpat* d) {
  write_uint32_stream(stream, 1);
  write_uint32_stream(stream, FPAT_TAG);
  write_fpat(stream, d);
}

// Returns 1 on success and 0 on failure.
int32_t save_fpat(const char* path, fpat* d) {
  FILE* f = open_stream(path, "wb");
  if (!f) return 0;
  write_file_fpat(f, d);
  // The error flag has to be read before closing, as the stream is gone afterwards. Closing can
  // fail too, when buffered data is flushed, so its result also counts.
  bool ok = !ferror(f);
  if (close_file_cookies(f) != 0) ok = false;
  return ok ? 1 : 0;
}

fpat* load_fpat(const char* path) {
  return load_typed_file_stream(path, FPAT_TAG, read_fpat, "Unable to open %s.\n", "Incorrect file type in %s.\n");
}
