// The class repository of a stored program: read, written and released as
// stored; nothing here interprets it.
#include <string.h>

#include "containers/static_hash/static_hash_string.h"
#include "memory/mem/mem.h"
#include "rules/script_program/pli_program.h"
#include "base/error/error.h"
#include "base/static_tables/static_d_strings.h"
#include "base/static_tables/static_int_lists.h"
#include "base/stream/stream.h"

namespace {

// A reader whose failure sticks: after the first bad read its methods return 0 or null without
// touching the stream. That lets read_pli_classes run straight through its long list of reads and
// test bad once at the end.
struct in {
  FILE* f;
  bool bad;
  // Giving 0 after a failure matters because many of the words are counts; a 0 makes the parts
  // that depend on them empty.
  uint32_t word() {
    uint32_t w = 0;
    if (!bad && !read_uint32_checked_stream(f, &w)) bad = true;
    return bad ? 0 : w;
  }
  // Null has two meanings: for n = 0 it is a normal empty array, while for a larger n it comes
  // with bad set.
  uint32_t* words(uint32_t n) {
    if (bad || n == 0) return nullptr;
    uint32_t* a = (uint32_t*)read_alloc_stream(f, (uint64_t)n * 4, (uint64_t)n * 4);
    if (!a) {
      bad = true;
      return nullptr;
    }
    // Turns the stored little-endian words into host order in place. The bytes 2C 01 00 00 become
    // 0x2C + (0x01 << 8) = 44 + 256 = 300. The four bytes are read before the word that holds them
    // is overwritten.
    for (uint32_t k = 0; k < n; k++) {
      const uint8_t* b = (const uint8_t*)&a[k];
      a[k] = (uint32_t)b[0] | (uint32_t)b[1] << 8 | (uint32_t)b[2] << 16 | (uint32_t)b[3] << 24;
    }
    return a;
  }
  // The buffer has exactly n bytes with no terminator, so its length has to be kept beside it.
  uint8_t* bytes(uint32_t n) {
    if (bad || n == 0) return nullptr;
    uint8_t* b = (uint8_t*)read_alloc_stream(f, n, n);
    if (!b) bad = true;
    return b;
  }
  // This and the next two wrap the readers of whole tables. A null from one of them counts as a
  // failed read, so an expected table is never silently missing.
  static_d_strings* strings() {
    if (bad) return nullptr;
    static_d_strings* t = read_static_d_strings(f);
    if (!t) bad = true;
    return t;
  }
  static_int_lists* lists() {
    if (bad) return nullptr;
    static_int_lists* t = read_static_int_lists(f);
    if (!t) bad = true;
    return t;
  }
  static_hash_string* index() {
    if (bad) return nullptr;
    static_hash_string* t = read_static_hash_string(f);
    if (!t) bad = true;
    return t;
  }
  // n null slots, when the stream can still hold n words.
  template <class T>
  T** slots(uint32_t n) {
    if (bad || n == 0) return nullptr;
    // Tested before allocating, so that a corrupt count does not size the array by itself: 1000000
    // slots need room for 4000000 more bytes in the stream.
    if (!stream_may_hold(f, (uint64_t)n * 4)) {
      bad = true;
      return nullptr;
    }
    // The slots start as null, so free_pli_classes can walk the array even if the reading stops
    // halfway.
    T** p = (T**)alloc_zeroed_mem((uint64_t)n * sizeof(T*));
    if (!p) bad = true;
    return p;
  }
};

void put(FILE* f, uint32_t w) { write_uint32_stream(f, w); }
// Writes nothing for n = 0, just as in::words reads nothing for it.
void put_words(FILE* f, const uint32_t* w, uint32_t n) {
  if (n) write_uint32_block_stream(f, w, n);
}
void put_bytes(FILE* f, const uint8_t* b, uint32_t n) {
  if (n) write_block_stream(b, 1, n, f);
}

// The null test is needed because optional tables stay null when their count is 0 or the read
// broke off.
void drop_strings(static_d_strings* t) {
  if (t) free_static_d_strings(t, 0);
}
void drop_lists(static_int_lists* t) {
  if (t) free_static_int_lists(t, 0);
}

}  // namespace

// Reads the parts in exactly the order in which write_pli_classes puts them; a change to one must
// be made in the other. The result belongs to the caller, who releases it with free_pli_classes.
// On failure nothing is left allocated and null is returned.
pli_classes* read_pli_classes(FILE* f) {
  uint32_t tag = 0, version = 0;
  if (!f || !read_uint32_checked_stream(f, &tag) || tag != PLI_CLASSES_TAG) {
    report_error_text(ERR_ERROR, "Incorrect file type");
    return nullptr;
  }
  // Tag and version are checked before anything is allocated, so these early returns have nothing
  // to release.
  if (!read_uint32_checked_stream(f, &version) || version != 1) {
    report_error_text(ERR_ERROR, "Unknown version");
    return nullptr;
  }
  // Zeroed memory is what makes the shared failure path work: a part not yet read is a null
  // pointer or a 0 count.
  pli_classes* c = (pli_classes*)alloc_zeroed_mem(sizeof(pli_classes));
  if (!c) return nullptr;
  in r{f, false};
  // This count is also the length of the note, member, method, field and function "first" arrays,
  // each with one word per class.
  const uint32_t n = c->classes = r.word();
  c->class_words = r.words(n);
  c->class_index = r.index();
  c->notes = r.word();
  c->note_first = r.words(n);
  // The texts are in the stream only when the count is not 0. The per-class array before them is
  // stored in either case, and the members, methods and fields follow the same pattern.
  if (c->notes) c->note_texts = r.strings();
  c->members = r.word();
  c->member_first = r.words(n);
  if (c->members)
    for (uint32_t*& a : c->member_words) a = r.words(c->members);
  c->methods = r.word();
  c->method_first = r.words(n);
  if (c->methods) {
    c->method_bytes = r.bytes(c->methods);
    for (uint32_t*& a : c->method_words) a = r.words(c->methods);
    c->method_lists = r.lists();
  }
  c->fields = r.word();
  c->field_first = r.words(n);
  if (c->fields) {
    c->field_bytes = r.bytes(c->fields);
    c->field_names = r.strings();
    for (uint32_t*& a : c->field_words) a = r.words(c->fields);
    for (static_int_lists*& l : c->field_lists) l = r.lists();
    for (uint32_t*& a : c->field_more) a = r.words(c->fields);
  }
  const uint32_t nf = c->functions = r.word();
  // Stands before function_first, while the values it counts come after. Both are stored even when
  // there are no functions.
  c->second_count = r.word();
  c->function_first = r.words(n);
  c->second_values = r.words(c->second_count);
  if (nf) {
    // Present only when there are functions; otherwise it keeps the 0 from the allocation.
    c->list_count = r.word();
    // One entry per function plus the predefined entries (none in this system).
    c->function_entries = r.words(nf + PLI_PREDEF_ENTRIES);
    c->function_kinds = r.bytes(nf);
    c->function_names = r.strings();
    for (uint32_t*& a : c->function_words) a = r.words(nf);
    // One slot per function, though only some get a table; the others stay null.
    c->function_texts = r.slots<static_d_strings>(nf);
    // A table follows only for a kind other than 1 whose second function word is not 0. Kind 2
    // with word 3 has one, kind 2 with word 0 has none, and kind 1 has none whatever the word.
    // r.bad is tested first because after a failure the arrays used in the condition may be null.
    for (uint32_t i = 0; i < nf && !r.bad; i++)
      if (c->function_kinds[i] != 1 && c->function_words[1][i] != 0) c->function_texts[i] = r.strings();
    for (static_int_lists*& l : c->function_lists) l = r.lists();
    c->function_flags = r.words(nf);
    c->flagged_texts = r.slots<static_d_strings>(nf);
    // Here the function's flag decides whether a table is present, so the flags must have been
    // read before.
    for (uint32_t i = 0; i < nf && !r.bad; i++)
      if (c->function_flags[i]) c->flagged_texts[i] = r.strings();
    for (static_int_lists*& l : c->function_more_lists) l = r.lists();
    // Sized by list_count, not by the number of functions.
    c->extra_lists = r.slots<static_int_lists>(c->list_count);
    for (uint32_t i = 0; i < c->list_count && !r.bad; i++) c->extra_lists[i] = r.lists();
    c->function_last = r.words(nf);
    c->function_last_lists = r.lists();
  }
  const uint32_t ni = c->imports = r.word();
  if (ni) {
    c->import_names = r.strings();
    c->import_flags = r.words(ni);
    c->import_texts = r.slots<static_d_strings>(ni);
    // The import flags work like the function flags: a zero flag means no table in the stream and
    // a null slot.
    for (uint32_t i = 0; i < ni && !r.bad; i++)
      if (c->import_flags[i]) c->import_texts[i] = r.strings();
    c->import_words = r.words(ni);
  }
  c->has_globals = r.word();
  if (c->has_globals)
    for (static_d_strings*& t : c->globals) t = r.strings();
  const uint32_t nb = c->blocks = r.word();
  if (nb) {
    c->block_names = r.strings();
    c->block_bytes = r.slots<uint8_t>(nb);
    // The sizes array is made only when the slots exist; if either allocation fails, bad is set
    // and the loop below does not run.
    if (c->block_bytes) {
      c->block_sizes = (uint32_t*)alloc_zeroed_mem((uint64_t)nb * 4);
      if (!c->block_sizes) r.bad = true;
    }
    // Sizes and bytes alternate, one pair per block. A block of size 0 keeps a null pointer, which
    // is not an error.
    for (uint32_t i = 0; i < nb && !r.bad; i++) {
      c->block_sizes[i] = r.word();
      c->block_bytes[i] = r.bytes(c->block_sizes[i]);
    }
    c->block_words = r.words(nb);
    c->block_lists = r.lists();
  }
  // The single check for the reads above. What was read up to the failure is released together
  // with the object.
  if (r.bad) {
    report_error_text(ERR_ERROR, "Incorrect file type");
    free_pli_classes(c);
    return nullptr;
  }
  return c;
}

// The mirror of read_pli_classes: the same order and the same conditions, since the stream has no
// marks from which a reader could find its place again. Does nothing when f or c is null.
void write_pli_classes(FILE* f, pli_classes* c) {
  if (!f || !c) return;
  put(f, PLI_CLASSES_TAG);
  put(f, 1);
  const uint32_t n = c->classes;
  put(f, n);
  put_words(f, c->class_words, n);
  write_static_hash_string(f, c->class_index);
  put(f, c->notes);
  put_words(f, c->note_first, n);
  // Written under the same condition as it is read; a table more or less here would shift
  // everything after it.
  if (c->notes) write_static_d_strings(f, c->note_texts);
  put(f, c->members);
  put_words(f, c->member_first, n);
  if (c->members)
    for (uint32_t* a : c->member_words) put_words(f, a, c->members);
  put(f, c->methods);
  put_words(f, c->method_first, n);
  if (c->methods) {
    put_bytes(f, c->method_bytes, c->methods);
    for (uint32_t* a : c->method_words) put_words(f, a, c->methods);
    write_static_int_lists(f, c->method_lists);
  }
  put(f, c->fields);
  put_words(f, c->field_first, n);
  if (c->fields) {
    put_bytes(f, c->field_bytes, c->fields);
    write_static_d_strings(f, c->field_names);
    for (uint32_t* a : c->field_words) put_words(f, a, c->fields);
    for (static_int_lists* l : c->field_lists) write_static_int_lists(f, l);
    for (uint32_t* a : c->field_more) put_words(f, a, c->fields);
  }
  const uint32_t nf = c->functions;
  put(f, nf);
  put(f, c->second_count);
  put_words(f, c->function_first, n);
  put_words(f, c->second_values, c->second_count);
  if (nf) {
    put(f, c->list_count);
    // Longer than the other function arrays by the number of predefined entries, as in the reader.
    put_words(f, c->function_entries, nf + PLI_PREDEF_ENTRIES);
    put_bytes(f, c->function_kinds, nf);
    write_static_d_strings(f, c->function_names);
    for (uint32_t* a : c->function_words) put_words(f, a, nf);
    // Repeats the reader's condition word for word, using kinds and words that are already in the
    // stream at this point.
    for (uint32_t i = 0; i < nf; i++)
      if (c->function_kinds[i] != 1 && c->function_words[1][i] != 0) write_static_d_strings(f, c->function_texts[i]);
    for (static_int_lists* l : c->function_lists) write_static_int_lists(f, l);
    put_words(f, c->function_flags, nf);
    for (uint32_t i = 0; i < nf; i++)
      if (c->function_flags[i]) write_static_d_strings(f, c->flagged_texts[i]);
    for (static_int_lists* l : c->function_more_lists) write_static_int_lists(f, l);
    for (uint32_t i = 0; i < c->list_count; i++) write_static_int_lists(f, c->extra_lists[i]);
    put_words(f, c->function_last, nf);
    write_static_int_lists(f, c->function_last_lists);
  }
  put(f, c->imports);
  if (c->imports) {
    write_static_d_strings(f, c->import_names);
    put_words(f, c->import_flags, c->imports);
    for (uint32_t i = 0; i < c->imports; i++)
      if (c->import_flags[i]) write_static_d_strings(f, c->import_texts[i]);
    put_words(f, c->import_words, c->imports);
  }
  put(f, c->has_globals);
  if (c->has_globals)
    for (static_d_strings* t : c->globals) write_static_d_strings(f, t);
  put(f, c->blocks);
  if (c->blocks) {
    write_static_d_strings(f, c->block_names);
    // The size goes directly before its bytes, so the reader knows how much to take; an empty
    // block is just the word 0.
    for (uint32_t i = 0; i < c->blocks; i++) {
      put(f, c->block_sizes[i]);
      put_bytes(f, c->block_bytes[i], c->block_sizes[i]);
    }
    put_words(f, c->block_words, c->blocks);
    write_static_int_lists(f, c->block_lists);
  }
}

// Also takes an object whose reading broke off, so it relies on nothing but the zeroed start
// state: arrays of pointers are tested before they are walked.
void free_pli_classes(pli_classes* c) {
  if (!c) return;
  free_mem(c->class_words);
  // The index is given back through a release call, unlike the string and list tables, which go
  // through the drop helpers.
  if (c->class_index) release_static_hash_string(c->class_index, 0);
  free_mem(c->note_first);
  drop_strings(c->note_texts);
  free_mem(c->member_first);
  for (uint32_t* a : c->member_words) free_mem(a);
  free_mem(c->method_first);
  free_mem(c->method_bytes);
  for (uint32_t* a : c->method_words) free_mem(a);
  drop_lists(c->method_lists);
  free_mem(c->field_first);
  free_mem(c->field_bytes);
  drop_strings(c->field_names);
  for (uint32_t* a : c->field_words) free_mem(a);
  for (static_int_lists* l : c->field_lists) drop_lists(l);
  for (uint32_t* a : c->field_more) free_mem(a);
  free_mem(c->function_first);
  free_mem(c->second_values);
  free_mem(c->function_entries);
  drop_strings(c->function_names);
  for (uint32_t* a : c->function_words) free_mem(a);
  // The array is tested because the count may be set without it: if the stream ends right after a
  // count of 5, functions is 5 while function_texts is null. The tables have to go before the
  // array that points to them.
  for (uint32_t i = 0; c->function_texts && i < c->functions; i++) drop_strings(c->function_texts[i]);
  free_mem(c->function_texts);
  for (static_int_lists* l : c->function_lists) drop_lists(l);
  for (uint32_t i = 0; c->flagged_texts && i < c->functions; i++) drop_strings(c->flagged_texts[i]);
  free_mem(c->flagged_texts);
  free_mem(c->function_flags);
  free_mem(c->function_kinds);
  for (static_int_lists* l : c->function_more_lists) drop_lists(l);
  // Walks list_count entries, the same count with which the array was made.
  for (uint32_t i = 0; c->extra_lists && i < c->list_count; i++) drop_lists(c->extra_lists[i]);
  free_mem(c->extra_lists);
  free_mem(c->function_last);
  drop_lists(c->function_last_lists);
  drop_strings(c->import_names);
  for (uint32_t i = 0; c->import_texts && i < c->imports; i++) drop_strings(c->import_texts[i]);
  free_mem(c->import_texts);
  free_mem(c->import_flags);
  free_mem(c->import_words);
  for (static_d_strings* t : c->globals) drop_strings(t);
  drop_strings(c->block_names);
  // Frees each block's bytes first, since the pointers to them are lost with the array.
  for (uint32_t i = 0; c->block_bytes && i < c->blocks; i++) free_mem(c->block_bytes[i]);
  free_mem(c->block_bytes);
  free_mem(c->block_sizes);
  free_mem(c->block_words);
  drop_lists(c->block_lists);
  // Last, because the counts and pointers used above live in this record.
  free_mem(c);
}
