// The morphology dictionary record: creation, release, the code-table
// compiler and the stored forms of the table and the dictionary.
#include "morphology/mdic/mdic.h"

#include <string.h>

#include "platform/native_path.h"
#include "termlookup/classifier/classifier.h"
#include "automata/at_dir_13/at_dir_13.h"
#include "automata/fsobject/fso_registry.h"
#include "automata/fsobject/fsobject.h"
#include "memory/mem/mem.h"
#include "morphology/analyzers/mdic_analyzer.h"
#include "base/dstring/d_string.h"
#include "base/error/error.h"
#include "base/load/load.h"
#include "base/stream/stream.h"
#include "tokenizers/case/accentuated_char.h"
#include "tokenizers/case/case_semantic.h"

namespace {

// read_mdic accepts versions 2 to 11, while written_version yields only 7 to 11, so an old file
// that is read and written again moves to a newer layout.
constexpr uint32_t MDIC_FIRST_VERSION = 2;
constexpr uint32_t MDIC_LAST_VERSION = 11;
// Initial room of the compiler's arrays: the announced sizes are only hints
// (a corrupt header must not reserve gigabytes), the arrays grow as needed.
constexpr uint64_t COMPILE_INITIAL_CODES = 1024;
// Bounds the first room of the ending text and also of the removal counts, which start at the same
// capacity.
constexpr uint64_t COMPILE_INITIAL_BYTES = 65536;

// Only the 26 ASCII capitals move: 'A' (65) becomes 97, and 'Z' (90) becomes 122. Bytes from 128
// up map to themselves, so multi-byte characters pass through unchanged.
void fill_default_char_map(uint8_t* map) {
  for (uint32_t i = 0; i < 256; i++) map[i] = (uint8_t)(i >= 'A' && i <= 'Z' ? i + 32 : i);
}

uint8_t* new_default_char_map() {
  uint8_t* map = (uint8_t*)alloc_mem(256);
  if (map) fill_default_char_map(map);
  return map;
}

// Byte i maps to the first byte of the letter tables' lower-case entry i, or to itself.
void fill_char_map_from_case(uint8_t* map, case_semantic* cs) {
  // Without a lower-case table every byte maps to itself, so even the A-Z folding that new_mdic
  // put into the map is overwritten.
  accentuated_char* letters = cs->letters;
  for (uint32_t i = 0; i < 256; i++) {
    const char* entry = letters && letters->to_lower ? letters->to_lower[i] : nullptr;
    map[i] = (uint8_t)(entry && entry[0] ? (uint8_t)entry[0] : i);
  }
}

// An automaton with its own release function decides what the owner key means. One without it is
// released only for key 0; any other key leaves it untouched.
void release_fso_with_key(fsobject* fso, int32_t owner) {
  if (!fso) return;
  if (fso->releaseFSO) {
    fso->releaseFSO(fso, owner);
  } else if (owner == 0) {
    release_or_destroy_fso(fso);
  }
}

// Works on a half-built table too: the record comes zeroed from alloc_zeroed_mem, so arrays that
// were not reached yet are null pointers.
void free_code_arrays(morpho_dic* t) {
  free_mem(t->ending_offsets);
  free_mem(t->ending_text);
  free_mem(t->removal_index);
  free_mem(t->removal_counts);
  free_mem(t->prefix_offsets);
  free_mem(t->prefix_text);
  free_mem(t->front_index);
  free_mem(t->front_counts);
  free_mem(t->change_offsets);
  free_mem(t->change_text);
}

// Does not look at the reference count. Callers either have checked that the count is below 2 or
// hold a table nobody else has seen yet.
void destroy_morpho_dic(morpho_dic* t) {
  free_code_arrays(t);
  free_mem(t);
}

// ---- compile_cod

// Grows *buf (of *cap bytes) to hold need bytes; false when no memory.
bool grow_bytes(void** buf, uint64_t* cap, uint64_t need, uint64_t item) {
  // need and *cap count items, and item is the size of one in bytes. With item 4, a capacity of
  // 1024 and a need of 1025, the capacity becomes 2048 and the block 8192 bytes.
  if (need <= *cap) return true;
  uint64_t n = *cap * 2;
  // Doubling may still fall short, for instance when one long line needs more than twice the
  // present text room; the exact need is taken then.
  if (n < need) n = need;
  void* p = realloc_mem(*buf, n * item);
  // *buf and *cap keep their old values on failure, so the record still holds the pointer it had
  // and can be destroyed in the usual way.
  if (!p) return false;
  *buf = p;
  *cap = n;
  return true;
}

// Reads leading blanks and then digits up to the first other byte, so "  1200 x" gives 1200. Text
// without digits gives 0, which the compiler takes as a header announcing no codes.
uint64_t parse_decimal(const char* text) {
  uint64_t v = 0;
  const char* p = text;
  while (*p == ' ' || *p == '\t') p++;
  for (; *p >= '0' && *p <= '9'; p++) v = v * 10 + (uint64_t)(*p - '0');
  return v;
}

// ---- stored forms: helpers

bool read_word(FILE* f, uint32_t* v) { return read_uint32_checked_stream(f, v); }

// n little-endian words into a new array (room for at least one); null on a short read.
uint32_t* read_words(FILE* f, uint32_t n) {
  // Widened before the multiplication: a count of 2^30 or more would wrap to a small size in 32
  // bits.
  uint64_t bytes = (uint64_t)n * 4;
  // For n = 0 the buffer still gets 4 bytes, so callers can treat every null result as a failure
  // and need no special case for an empty array.
  uint8_t* raw = (uint8_t*)read_alloc_stream(f, bytes, bytes ? bytes : 4);
  if (!raw) return nullptr;
  uint32_t* out = (uint32_t*)raw;
  // Converts in place: the four bytes of a word are all read before the word is stored over them.
  // Bytes 1, 2, 0, 0 become 1 + 2 * 256 = 513 whatever the machine's byte order.
  for (uint32_t i = 0; i < n; i++) {
    const uint8_t* b = raw + (uint64_t)i * 4;
    out[i] = (uint32_t)b[0] | ((uint32_t)b[1] << 8) | ((uint32_t)b[2] << 16) | ((uint32_t)b[3] << 24);
  }
  return out;
}

// size bytes into a new buffer of size + 1 (zero after them); null on a short read.
uint8_t* read_bytes(FILE* f, uint64_t size) { return (uint8_t*)read_alloc_stream(f, size, size + 1); }

// A null array is written as n zeros, so the stored form keeps the length that its count
// announces.
void write_words(FILE* f, const uint32_t* items, uint32_t n) {
  for (uint32_t i = 0; i < n; i++) write_uint32_stream(f, items ? items[i] : 0);
}

void write_bytes(FILE* f, const void* bytes, uint64_t n) {
  if (n) write_block_stream(bytes, 1, n, f);
}

// Items of the NUL-terminated text at text + offset, separated by sep.
uint64_t count_items(const char* text, uint64_t offset, uint8_t sep) {
  // Starts at one because separators stand between items: ":NN,:VB" has two, and an empty text
  // still has one. compile_cod agrees, storing one removal count for an empty line. The text must
  // be terminated, or the scan would run past it.
  uint64_t n = 1;
  for (const char* p = text + offset; *p; p++)
    if ((uint8_t)*p == sep) n++;
  return n;
}

// One NUL at the very end is enough: a scan from any offset inside the text stops there at the
// latest.
bool text_terminated(const char* text, uint64_t size) { return size > 0 && text && text[size - 1] == 0; }

bool offsets_inside(const uint32_t* offsets, uint32_t n, uint64_t size) {
  if (!offsets) return false;
  for (uint32_t i = 0; i < n; i++)
    if (offsets[i] >= size) return false;
  return true;
}

// The common exit of the reader after the record exists; it frees whatever has been read so far,
// so the caller must drop its pointer.
morpho_dic* fail_morpho_dic(morpho_dic* t) {
  REPORT_ERROR(ERR_ERROR, "Incorrect file type");
  destroy_morpho_dic(t);
  return nullptr;
}

// A count array: its size word, then its bytes.
bool read_sized_bytes(FILE* f, uint64_t* size, uint8_t** bytes) {
  uint32_t s;
  if (!read_word(f, &s)) return false;
  *size = s;
  *bytes = read_bytes(f, s);
  return *bytes != nullptr;
}

bool read_text(FILE* f, uint64_t* size, char** text) { return read_sized_bytes(f, size, (uint8_t**)text); }

// Code count against the bytes left: each code takes at least two words.
bool count_fits(FILE* f, uint32_t n) { return stream_may_hold(f, (uint64_t)n * 8); }

// ---- stored forms of the dictionary: member slots

enum class slot_read { absent, present, failed };

// The marker word is consumed in every case. A word other than the marker means absent, and the
// next member follows directly. *out is set only on success, after a reference is taken, so
// otherwise the zeroed member of the record stays null for free_mdic.
slot_read read_classifier_slot(FILE* f, classifier** out) {
  uint32_t w;
  if (!read_word(f, &w)) return slot_read::failed;
  if (w != MDIC_CLASSIFIER_SLOT) return slot_read::absent;
  classifier* c = read_classifier(f);
  if (!c) return slot_read::failed;
  add_ref_object(c);
  *out = c;
  return slot_read::present;
}

slot_read read_split_slot(FILE* f, at_dir_13** out) {
  uint32_t w;
  if (!read_word(f, &w)) return slot_read::failed;
  if (w != MDIC_SPLIT_TABLE_SLOT) return slot_read::absent;
  at_dir_13* d = read_at_dir_13(f);
  if (!d) return slot_read::failed;
  add_ref_object(d);
  *out = d;
  return slot_read::present;
}

slot_read read_base_letters_slot(FILE* f, uint8_t** out) {
  uint32_t w;
  if (!read_word(f, &w)) return slot_read::failed;
  if (w != MDIC_BASE_LETTERS_SLOT) return slot_read::absent;
  // A plain byte table without a reference count: the dictionary owns it alone and free_mdic frees
  // it directly.
  uint8_t* table = read_bytes(f, 256);
  if (!table) return slot_read::failed;
  *out = table;
  return slot_read::present;
}

slot_read read_transducer_slot(FILE* f, fsobject** out) {
  uint32_t w;
  if (!read_word(f, &w)) return slot_read::failed;
  if (w != MDIC_TRANSDUCER_SLOT) return slot_read::absent;
  fsobject* fso = read_internal_fsobject(f);
  if (!fso) return slot_read::failed;
  add_ref_object(fso);
  *out = fso;
  return slot_read::present;
}

void write_classifier_slot(FILE* f, classifier* c) {
  if (!c) {
    write_uint32_stream(f, QB_ABSENT);
    return;
  }
  write_uint32_stream(f, MDIC_CLASSIFIER_SLOT);
  write_classifier(f, c);
}

void write_split_slot(FILE* f, at_dir_13* d) {
  if (!d) {
    write_uint32_stream(f, QB_ABSENT);
    return;
  }
  write_uint32_stream(f, MDIC_SPLIT_TABLE_SLOT);
  write_at_dir_13(f, d);
}

void write_base_letters_slot(FILE* f, const uint8_t* table) {
  if (!table) {
    // Absence is written as 0 here and as QB_ABSENT in the other slots; the reader takes any word
    // other than the slot's marker as absent.
    write_uint32_stream(f, 0);
    return;
  }
  write_uint32_stream(f, MDIC_BASE_LETTERS_SLOT);
  write_bytes(f, table, 256);
}

void write_transducer_slot(FILE* f, fsobject* fso) {
  if (!fso) {
    write_uint32_stream(f, QB_ABSENT);
    return;
  }
  write_uint32_stream(f, MDIC_TRANSDUCER_SLOT);
  FSO_write(fso, f);
}


// A failed dictionary read; report is set for a body cut short and for a
// member whose own reader failed (not every one reports a cut stream).
mdic* fail_mdic(mdic* d, bool report) {
  // The record is still private with a count of 0, so free_mdic goes all the way and releases the
  // members read before the failure.
  if (report) REPORT_ERROR(ERR_ERROR, "Incorrect file type");
  free_mdic(d, 0);
  return nullptr;
}

// The version that write_mdic produces for d under the compatibility date.
uint32_t written_version(const mdic* d) {
  // Only version 11 has the flag word that announces an analyzer, so this comes before the date.
  if (d->analyzer_flag) return 11;
  int32_t date = get_compatibility_date();
  // Without a date the lowest sufficient layout from 8 up is chosen: expansion1 and prefix1 have
  // slots only from version 10, the normalizer only from 9.
  if (date == 0) {
    if (d->expansion1 || d->prefix1) return 10;
    if (d->normalizer) return 9;
    return 8;
  }
  // With a date set, the date alone decides, and members the layout has no slot for are not
  // written. For example 20050126 gives 9, and 20040101 gives 8, which leaves out a normalizer.
  if (date < 20030313) return 7;
  if (date < 20050126) return 8;
  if (date <= 20051011) return 9;
  if (date < 20090514) return 10;
  return 11;
}

}  // namespace

// The member part behind "!" from the initial state.
void derive_member_state(mdic* d) {
  // Cleared first, so every early return leaves "no member part" rather than values from an
  // earlier call.
  d->member_flag = 0;
  d->member_state = 0;
  fsobject* fso = d->words;
  if (!fso || !fso->getTransX || !fso->firstTransLetX || !fso->arrStateX) return;
  fso_iter* it = fso->getTransX(fso);
  if (!it) return;
  if (fso->firstTransLetX(fso, it, 0, (uint32_t)'!', 0)) {
    d->member_flag = 1;
    d->member_state = fso->arrStateX(fso, it);
  }
  // Reached with or without a "!" transition; the state has been copied out by now, so the
  // iterator is no longer needed.
  if (fso->freeTransX) fso->freeTransX(fso, it);
}

// Every offset inside its text, every text terminated, every count index plus
// its items inside its count array.
bool morpho_dic_consistent(const morpho_dic* t) {
  uint32_t n = t->count;
  // A table without codes has nothing to index, so its arrays and texts are not examined.
  if (n == 0) return true;
  if (!text_terminated(t->ending_text, t->ending_size)) return false;
  if (!offsets_inside(t->ending_offsets, n, t->ending_size) || !t->removal_index) return false;
  if (t->prefix_flag) {
    if (!text_terminated(t->prefix_text, t->prefix_size)) return false;
    if (!offsets_inside(t->prefix_offsets, n, t->prefix_size) || !t->front_index) return false;
  }
  if (t->change_flag) {
    if (!text_terminated(t->change_text, t->change_size)) return false;
    if (!offsets_inside(t->change_offsets, n, t->change_size)) return false;
  }
  // Runs last on purpose: count_items scans the text from a stored offset, which is bounded only
  // because the offsets and the final NUL were checked above.
  for (uint32_t i = 0; i < n; i++) {
    uint64_t items = count_items(t->ending_text, t->ending_offsets[i], t->separator);
    // The sum is taken in 64 bits, so an index near 2^32 cannot wrap to a small value. Index 10
    // with 3 items uses counts 10, 11 and 12 and needs a removal_size of at least 13.
    if ((uint64_t)t->removal_index[i] + items > t->removal_size) return false;
    if (t->prefix_flag && (uint64_t)t->front_index[i] + items > t->front_size) return false;
  }
  return true;
}

// ---- records

mdic* new_mdic(void) {
  // The count starts at 0, and free_mdic treats 0 and 1 alike as the last reference. A holder that
  // shares the record must therefore bring the count to 2 or more.
  mdic* d = (mdic*)alloc_zeroed_mem(sizeof(mdic));
  if (!d) return nullptr;
  d->char_map = new_default_char_map();
  if (!d->char_map) {
    free_mem(d);
    return nullptr;
  }
  return d;
}

void release_morpho_dic(morpho_dic* t, int32_t owner) {
  if (!t) return;
  // Counts 0 and 1 both mean the last reference. Above that the count drops only when the table
  // and the caller both have key 0; other keys leave the table as it is.
  if (t->refcount >= 2) {
    if (t->owner == 0 && owner == 0) t->refcount--;
    return;
  }
  destroy_morpho_dic(t);
}

void free_mdic(mdic* d, int32_t owner) {
  if (!d) return;
  // read_mdic returns an analyzer dictionary before it fills the automaton, the code table or the
  // classifiers, so only these three pieces are released.
  if (d->analyzer_flag) {
    free_analyzer_mdic(d->analyzer);
    free_mem(d->char_map);
    free_mem(d);
    return;
  }
  if (d->refcount >= 2) {
    if (d->owner == 0) d->refcount--;
    return;
  }
  // Released with key 0 whatever key the caller gave, to match the reference taken when the
  // dictionary was built; the caller's key goes on to the classifiers, the split table and the
  // normalizer.
  release_fso_with_key(d->words, 0);
  morpho_dic* t = d->codes;
  if (t) {
    // The rule of release_morpho_dic with key 0: a shared table loses one reference and lives on
    // for its other holders.
    if (t->refcount >= 2) {
      if (t->owner == 0) t->refcount--;
    } else {
      destroy_morpho_dic(t);
    }
  }
  free_mem(d->char_map);
  release_classifier(d->expansion1, owner);
  release_classifier(d->expansion2, owner);
  release_at_dir_13(d->split_table, owner);
  release_classifier(d->prefix1, owner);
  release_classifier(d->prefix2, owner);
  release_classifier(d->part_normalizer, owner);
  free_mem(d->base_letters);
  release_fso_with_key(d->normalizer, owner);
  free_mem(d);
}

mdic* new_from_cod_mdic(fsobject* words, FILE* stream, case_semantic* cs) {
  // Compiled before anything else, so a failure returns before the automaton's count is touched
  // and the caller's reference stays as it was.
  morpho_dic* t = compile_cod(stream);
  if (!t) return nullptr;
  mdic* d = new_mdic();
  if (!d) {
    destroy_morpho_dic(t);
    return nullptr;
  }
  if (cs) fill_char_map_from_case(d->char_map, cs);
  d->codes = t;
  d->words = words;
  if (words && words->owner == 0) words->refcount++;
  return d;
}

// ---- code tables

morpho_dic* compile_cod(FILE* stream) {
  if (!stream) return nullptr;
  d_string* line = new_d_string(1024);
  if (!line) return nullptr;
  // The two header lines: code count and buffer size.
  if (!read_line_d_string(line, stream)) {
    free_d_string(line);
    return nullptr;
  }
  // Only an upper limit: the loop below ends at this many codes or at the end of the stream,
  // whichever comes first.
  uint64_t n = parse_decimal(line->buf);
  reset_d_string(line);
  if (!read_line_d_string(line, stream)) {
    free_d_string(line);
    return nullptr;
  }
  uint64_t s = parse_decimal(line->buf);
  // The code counter has 32 bits; a larger limit could never be reached by it, and the loop test
  // would not end the loop.
  if (n > UINT32_MAX) n = UINT32_MAX;

  morpho_dic* t = (morpho_dic*)alloc_zeroed_mem(sizeof(morpho_dic));
  uint64_t code_cap = n < COMPILE_INITIAL_CODES ? (n ? n : 1) : COMPILE_INITIAL_CODES;
  uint64_t text_cap = s < COMPILE_INITIAL_BYTES ? (s ? s : 1) : COMPILE_INITIAL_BYTES;
  // Each array has its own capacity variable, because grow_bytes raises the capacity it is given.
  // With a shared one, the second array would look large enough after the first had grown.
  uint64_t count_cap = text_cap;
  uint64_t index_cap = code_cap;
  if (t) {
    t->ending_offsets = (uint32_t*)alloc_mem(code_cap * 4);
    t->removal_index = (uint32_t*)alloc_mem(index_cap * 4);
    t->ending_text = (char*)alloc_mem(text_cap);
    t->removal_counts = (uint8_t*)alloc_mem(count_cap);
  }
  if (!t || !t->ending_offsets || !t->removal_index || !t->ending_text || !t->removal_counts) {
    if (t) destroy_morpho_dic(t);
    free_d_string(line);
    return nullptr;
  }
  t->separator = ',';
  uint64_t text_size = 0, items = 0;
  uint32_t codes = 0;
  bool ok = true;
  for (; codes < n && ok; codes++) {
    reset_d_string(line);
    if (!read_line_d_string(line, stream)) break;
    if (!grow_bytes((void**)&t->ending_offsets, &code_cap, (uint64_t)codes + 1, 4) ||
        !grow_bytes((void**)&t->removal_index, &index_cap, (uint64_t)codes + 1, 4)) {
      ok = false;
      break;
    }
    // Offsets and indexes are running totals. If the first line is "0:NN,1:VBZ", the counts are 0
    // and 1 and the text is ":NN,:VBZ" plus NUL, 9 bytes; the second code then starts at offset 9
    // and index 2.
    t->ending_offsets[codes] = (uint32_t)text_size;
    t->removal_index[codes] = (uint32_t)items;
    // Every byte of the line lands in the text at most once, plus the NUL.
    if (!grow_bytes((void**)&t->ending_text, &text_cap, text_size + line->len + 1, 1)) {
      ok = false;
      break;
    }
    const char* p = line->buf;
    const char* end = line->buf + line->len;
    while (true) {
      // With p at the end nothing is found and the item is empty. So an empty line gives one item
      // with count 0, and a trailing comma adds one more such item.
      const char* item_end = (const char*)memchr(p, ',', (size_t)(end - p));
      if (!item_end) item_end = end;
      uint64_t k = 0;
      const char* q = p;
      while (q < item_end && *q >= '0' && *q <= '9') k = k * 10 + (uint64_t)(*q++ - '0');
      if (!grow_bytes((void**)&t->removal_counts, &count_cap, items + 1, 1)) {
        ok = false;
        // Leaves only the inner loop; the cleared ok then ends the outer one, and the table is
        // destroyed below.
        break;
      }
      t->removal_counts[items++] = (uint8_t)k;
      memcpy(t->ending_text + text_size, q, (size_t)(item_end - q));
      text_size += (uint64_t)(item_end - q);
      if (item_end == end) {
        t->ending_text[text_size++] = 0;
        break;
      }
      // The comma goes back into the text, so count_items later finds as many items here as counts
      // were stored for this code.
      t->ending_text[text_size++] = ',';
      p = item_end + 1;
    }
  }
  free_d_string(line);
  // Offsets and indexes were narrowed to 32 bits as they were stored. None exceeds these totals,
  // so totals that fit prove that no stored value was cut.
  if (!ok || text_size > UINT32_MAX || items > UINT32_MAX) {
    destroy_morpho_dic(t);
    return nullptr;
  }
  if (codes < n) REPORT_ERROR(ERR_WARNING, "The input file has fewer lines than is specified in its header\n");
  // The number of lines really read, not the announced one: a short file gives a smaller but
  // usable table after the warning.
  t->count = codes;
  t->ending_size = text_size;
  t->removal_size = items;
  return t;
}

morpho_dic* read_morpho_dic(FILE* stream) {
  uint32_t tag;
  uint32_t version = read_header_stream(stream, &tag);
  if (version != 2 && version != 3) {
    REPORT_ERROR(ERR_ERROR, "Unknown version (%u)\n", version);
    return nullptr;
  }
  morpho_dic* t = (morpho_dic*)alloc_zeroed_mem(sizeof(morpho_dic));
  if (!t) return nullptr;
  uint32_t n, w;
  // Checked before any array is allocated: 1000 codes need at least 8000 more bytes, an ending
  // offset and a removal index for each, so an absurd count is refused early.
  if (!read_word(stream, &n) || !count_fits(stream, n)) return fail_morpho_dic(t);
  t->count = n;
  // Version 2 puts both sizes ahead of the arrays and has no prefix or change table, so those
  // flags stay 0. Version 3 puts each size directly before its bytes. The order of reads must
  // mirror write_morpho_dic.
  if (version == 2) {
    uint32_t text_size, count_size;
    if (!read_word(stream, &text_size) || !read_word(stream, &count_size)) return fail_morpho_dic(t);
    t->ending_size = text_size;
    t->removal_size = count_size;
    if (!(t->ending_offsets = read_words(stream, n))) return fail_morpho_dic(t);
    if (!(t->removal_index = read_words(stream, n))) return fail_morpho_dic(t);
    if (!(t->ending_text = (char*)read_bytes(stream, text_size))) return fail_morpho_dic(t);
    if (!(t->removal_counts = read_bytes(stream, count_size))) return fail_morpho_dic(t);
  } else {
    if (!(t->ending_offsets = read_words(stream, n))) return fail_morpho_dic(t);
    if (!read_text(stream, &t->ending_size, &t->ending_text)) return fail_morpho_dic(t);
    if (!(t->removal_index = read_words(stream, n))) return fail_morpho_dic(t);
    if (!read_sized_bytes(stream, &t->removal_size, &t->removal_counts)) return fail_morpho_dic(t);
    if (!read_word(stream, &w)) return fail_morpho_dic(t);
    t->prefix_flag = w ? 1 : 0;
    if (t->prefix_flag) {
      if (!(t->prefix_offsets = read_words(stream, n))) return fail_morpho_dic(t);
      if (!read_text(stream, &t->prefix_size, &t->prefix_text)) return fail_morpho_dic(t);
      if (!(t->front_index = read_words(stream, n))) return fail_morpho_dic(t);
      if (!read_sized_bytes(stream, &t->front_size, &t->front_counts)) return fail_morpho_dic(t);
    }
    if (!read_word(stream, &w)) return fail_morpho_dic(t);
    t->change_flag = w ? 1 : 0;
    if (t->change_flag) {
      if (!(t->change_offsets = read_words(stream, n))) return fail_morpho_dic(t);
      if (!read_text(stream, &t->change_size, &t->change_text)) return fail_morpho_dic(t);
    }
  }
  if (!read_word(stream, &w)) return fail_morpho_dic(t);
  t->separator = (uint8_t)w;
  // Has to come after the separator is set, since the item counts depend on it.
  if (!morpho_dic_consistent(t)) return fail_morpho_dic(t);
  return t;
}

void write_morpho_dic(FILE* stream, morpho_dic* t) {
  if (!t) return;
  uint32_t n = t->count;
  // The older layout has no place for the prefix and change tables; a table that has them is
  // written without them.
  if (wants_layout_before(20030313)) {
    write_header_stream(stream, MORPHO_DIC_TAG, 2);
    write_uint32_stream(stream, n);
    write_uint32_stream(stream, (uint32_t)t->ending_size);
    write_uint32_stream(stream, (uint32_t)t->removal_size);
    write_words(stream, t->ending_offsets, n);
    write_words(stream, t->removal_index, n);
    write_bytes(stream, t->ending_text, t->ending_size);
    write_bytes(stream, t->removal_counts, t->removal_size);
  } else {
    write_header_stream(stream, MORPHO_DIC_TAG, 3);
    write_uint32_stream(stream, n);
    write_words(stream, t->ending_offsets, n);
    write_uint32_stream(stream, (uint32_t)t->ending_size);
    write_bytes(stream, t->ending_text, t->ending_size);
    write_words(stream, t->removal_index, n);
    write_uint32_stream(stream, (uint32_t)t->removal_size);
    write_bytes(stream, t->removal_counts, t->removal_size);
    // The reader takes any non-zero flag as set: an image may hold another one.
    write_uint32_stream(stream, t->prefix_flag ? 1 : 0);
    if (t->prefix_flag) {
      write_words(stream, t->prefix_offsets, n);
      write_uint32_stream(stream, (uint32_t)t->prefix_size);
      write_bytes(stream, t->prefix_text, t->prefix_size);
      write_words(stream, t->front_index, n);
      write_uint32_stream(stream, (uint32_t)t->front_size);
      write_bytes(stream, t->front_counts, t->front_size);
    }
    write_uint32_stream(stream, t->change_flag ? 1 : 0);
    if (t->change_flag) {
      write_words(stream, t->change_offsets, n);
      write_uint32_stream(stream, (uint32_t)t->change_size);
      write_bytes(stream, t->change_text, t->change_size);
    }
  }
  write_uint32_stream(stream, t->separator);
}

// ---- dictionaries

mdic* read_mdic(FILE* stream) {
  uint32_t tag;
  uint32_t version = read_header_stream(stream, &tag);
  if (version < MDIC_FIRST_VERSION || version > MDIC_LAST_VERSION) {
    REPORT_ERROR(ERR_ERROR, "Unknown version (%u)\n", version);
    return nullptr;
  }
  // Zeroed without a character map, unlike new_mdic: a version 2 dictionary keeps a null map, and
  // write_mdic writes the default one in its place.
  mdic* d = (mdic*)alloc_zeroed_mem(sizeof(mdic));
  if (!d) return nullptr;
  // A zero flag is followed by the ordinary members in the same order as version 10.
  if (version == 11) {
    uint32_t flag;
    if (!read_word(stream, &flag)) return fail_mdic(d, true);
    if (flag) {
      d->analyzer_flag = 1;
      d->analyzer = read_analyzer_mdic(stream);
      if (!d->analyzer) {
        // Cleared so that free_mdic takes its ordinary path instead of handing a null analyzer to
        // free_analyzer_mdic.
        d->analyzer_flag = 0;
        return fail_mdic(d, true);
      }
      return d;
    }
  }
  if (version >= 3) {
    d->char_map = new_default_char_map();
    if (!d->char_map) return fail_mdic(d, false);
    if (!read_word(stream, &d->header_word) || !read_word(stream, &d->compound_switch)) return fail_mdic(d, true);
  }
  d->words = read_internal_fsobject(stream);
  if (!d->words) return fail_mdic(d, true);
  add_ref_object(d->words);
  d->codes = read_morpho_dic(stream);
  // No second message: read_morpho_dic has already reported a wrong version or a broken body.
  if (!d->codes) return fail_mdic(d, false);
  d->codes->refcount++;
  if (version >= 4) {
    // Overwrites the default map made above; version 3 stores no map and keeps that default.
    if (read_block_stream(d->char_map, 1, 256, stream) != 256) return fail_mdic(d, true);
  }
  slot_read r = slot_read::absent;
// Returns from read_mdic itself on failure, so it works only where d and r are in scope. An absent
// slot is no failure and leaves the member null.
#define MDIC_SLOT(call)                                              \
  do {                                                               \
    r = (call);                                                      \
    if (r == slot_read::failed) return fail_mdic(d, true);    \
  } while (0)
  // The slots stand in file order, not in the order of the versions that added them: expansion1
  // (from 10) precedes expansion2 (from 5). Version 7, for example, holds only expansion2, prefix2
  // and part_normalizer. write_mdic must keep the same order.
  if (version >= 10) MDIC_SLOT(read_classifier_slot(stream, &d->expansion1));
  if (version >= 5) MDIC_SLOT(read_classifier_slot(stream, &d->expansion2));
  if (version >= 8) MDIC_SLOT(read_split_slot(stream, &d->split_table));
  if (version >= 10) MDIC_SLOT(read_classifier_slot(stream, &d->prefix1));
  if (version >= 6) MDIC_SLOT(read_classifier_slot(stream, &d->prefix2));
  if (version >= 7) MDIC_SLOT(read_classifier_slot(stream, &d->part_normalizer));
  if (version >= 8) {
    if (!read_word(stream, &d->prefix_flag) || !read_word(stream, &d->change_flag)) return fail_mdic(d, true);
    MDIC_SLOT(read_base_letters_slot(stream, &d->base_letters));
    if (!read_word(stream, &d->latin1_flag)) return fail_mdic(d, true);
    if (version >= 9) MDIC_SLOT(read_transducer_slot(stream, &d->normalizer));
    // Needs the word automaton loaded above. Versions before 8 skip it and keep a member flag of
    // 0.
    derive_member_state(d);
  }
#undef MDIC_SLOT
  return d;
}

void write_mdic(FILE* stream, mdic* d) {
  uint32_t version = written_version(d);
  write_header_stream(stream, MDIC_TAG, version);
  if (version == 11) {
    write_uint32_stream(stream, d->analyzer_flag ? 1 : 0);
    if (d->analyzer_flag) {
      write_analyzer_mdic(d->analyzer, stream);
      // The analyzer is the whole body; the reader stops at the same point.
      return;
    }
  }
  write_uint32_stream(stream, d->header_word);
  write_uint32_stream(stream, d->compound_switch);
  FSO_write(d->words, stream);
  write_morpho_dic(stream, d->codes);
  if (d->char_map) {
    write_bytes(stream, d->char_map, 256);
  } else {
    uint8_t map[256];
    fill_default_char_map(map);
    write_bytes(stream, map, 256);
  }
  if (version >= 10) write_classifier_slot(stream, d->expansion1);
  // Needs no version test, nor do prefix2 and part_normalizer: written_version never goes below 7,
  // and all three have slots by then.
  write_classifier_slot(stream, d->expansion2);
  if (version >= 8) write_split_slot(stream, d->split_table);
  if (version >= 10) write_classifier_slot(stream, d->prefix1);
  write_classifier_slot(stream, d->prefix2);
  write_classifier_slot(stream, d->part_normalizer);
  if (version >= 8) {
    write_uint32_stream(stream, d->prefix_flag);
    write_uint32_stream(stream, d->change_flag);
    write_base_letters_slot(stream, d->base_letters);
    write_uint32_stream(stream, d->latin1_flag);
    if (version >= 9) write_transducer_slot(stream, d->normalizer);
  }
}

mdic* load_mdic(const char* path) {
  // A null path is treated like a file that cannot be opened, and the message then carries an
  // empty name.
  FILE* f = path ? fopen_native(path, "rb") : nullptr;
  if (!f) {
    REPORT_ERROR(ERR_ERROR, "%s: cannot open file\n", path ? path : "");
    return nullptr;
  }
  uint32_t first, second;
  read_word(f, &first);
  read_word(f, &second);
  mdic* d = nullptr;
  // Only the second word decides. On a match the stream stands at the stored form, whose own
  // header read_mdic reads next.
  if (second != MDIC_TAG) {
    REPORT_ERROR(ERR_ERROR, "%s: incorrect file type (%u)\n", path, second);
  } else {
    d = read_mdic(f);
  }
  close_file_cookies(f);
  return d;
}

uint32_t load_string_info_mdic(mdic* d, const char* path) {
  if (!d) return 0;
  classifier* c = scan_info_in_filename_for_string(path, '/', ',', 0);
  // The builder has reported why; the old classifier stays and the caller learns it.
  if (!c) return 0;
  // The old classifier goes only now that its replacement exists. The dictionary then takes its
  // own reference to the new one, as read_classifier_slot does.
  release_classifier(d->expansion2, 0);
  d->expansion2 = c;
  add_ref_object(c);
  return 1;
}

uint32_t load_rewrite_fso_mdic(mdic* d, const char* path) {
  if (!d) return 0;
  fsobject* fso = load_fsobject(path);
  if (!fso) return 0;
  // Loading comes first, so a file that gives nothing leaves the present normalizer in use.
  release_fso_with_key(d->normalizer, 0);
  d->normalizer = fso;
  add_ref_object(fso);
  return 1;
}
