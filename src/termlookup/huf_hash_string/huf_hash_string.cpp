// huf_hash_string: building, lookups, stored form and release.
#include "termlookup/huf_hash_string/huf_hash_string.h"

#include <stdlib.h>
#include <string.h>

#include "termlookup/huf_hash_string/huf_hash_internal.h"
#include "automata/at_l13/at_l13.h"
#include "automata/at_l13/at_l13_list.h"
#include "automata/at_tab_l13/at_tab_l13.h"
#include "memory/mem/mem.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/error/error.h"
#include "base/load/load.h"
#include "base/runtime/wrappers.h"
#include "bitcodes/bit_vector/bit_vector.h"
#include "bitcodes/code/hf_ascii.h"

namespace {

// Off unless the host asks: a build is otherwise silent.
int32_t verbose_builders = 0;

// Progress line every 65536 lines, starting with the first.
void progress(uint32_t line) {
  if (verbose_builders && (line & 0xFFFF) == 0) REPORT_ERROR(ERR_MESSAGE, "%u...", line);
}

void progress_end(uint32_t lines) {
  if (verbose_builders) REPORT_ERROR(ERR_MESSAGE, "%u.", lines);
}

// Number of bits needed to write v: 0 gives 0, 5 gives 3 and 8 gives 4.
inline uint32_t bit_length(uint64_t v) {
  uint32_t n = 0;
  while (v) {
    n++;
    v >>= 1;
  }
  return n;
}

}  // namespace

namespace huf_hash_internal {

// Wraps modulo 2^32; "a" gives 27 * 3 + 97 = 178 and an empty term 27. Stored filters hold bits
// placed by this function, so a change to it would make lookups in existing files miss.
uint32_t filter_hash_a(const char* t, uint32_t n) {
  uint32_t h = 27;
  for (uint32_t i = 0; i < n; i++) h = h * 3 + (uint8_t)t[i];
  return h;
}

// A second, independent bit for the same filter: "a" gives 53 * 5 + 97 = 362. It is tied to stored
// filters as filter_hash_a is.
uint32_t filter_hash_b(const char* t, uint32_t n) {
  uint32_t h = 53;
  for (uint32_t i = 0; i < n; i++) h = h * 5 + (uint8_t)t[i];
  return h;
}

// The last multiplication spreads the final byte: without it, terms that differ by one in their
// last byte would land in neighbouring buckets and lengthen each other's probes.
uint32_t bucket_hash(const char* t, uint32_t n) {
  uint32_t h = 5;
  for (uint32_t i = 0; i < n; i++) h = h * 62342347u + (uint8_t)t[i];
  return h * 62342347u;
}

// The first separator ends the term, so a comma inside a term has to be written as '\c': with ','
// the line 'a\cb,X' gives the term 'a,b' and the information 'X'. *info points into the line's
// buffer and holds only until the next line is read.
void split_line(d_string* term, const char** info, bool* has_separator, const d_string* line, char separator) {
  const char* text = line->buf;
  const char* sep = (const char*)memchr(text, separator, line->len);
  uint64_t end = sep ? (uint64_t)(sep - text) : line->len;
  clear_d_string(term);
  *has_separator = sep != nullptr;
  *info = sep ? sep + 1 : text + line->len;
  // Reading '\c' as ',' only shortens the text, so room for the raw length and a NUL is enough and
  // the copy needs no further checks.
  if (reserve_d_string(term, end + 1)) {
    // Runs between backslashes are copied whole.
    char* out = term->buf;
    uint64_t n = 0, i = 0;
    while (i < end) {
      const char* slash = (const char*)memchr(text + i, '\\', end - i);
      const uint64_t run_end = slash ? (uint64_t)(slash - text) : end;
      memcpy(out + n, text + i, run_end - i);
      n += run_end - i;
      i = run_end;
      if (i == end) break;
      // A backslash before any other character is kept, and that character is looked at again:
      // 'a\\cb' gives 'a\,b', since the second backslash is the one followed by c.
      if (i + 1 < end && text[i + 1] == 'c') {
        out[n++] = ',';
        i += 2;
      } else {
        out[n++] = '\\';
        i++;
      }
    }
    out[n] = 0;
    term->len = n;
    return;
  }
  // Reached when the room could not be reserved at once: the same reading, one character at a
  // time.
  for (uint64_t i = 0; i < end; i++) {
    if (text[i] == '\\' && i + 1 < end && text[i + 1] == 'c') {
      append_char_d_string(term, ',');
      i++;
    } else {
      append_char_d_string(term, text[i]);
    }
  }
  *has_separator = sep != nullptr;
  *info = sep ? sep + 1 : text + line->len;
}

// Decodes the entry character by character beside the term. The position returned is where the
// entry's information begins, which is what lookups hand on.
uint32_t match_entry(const huf_hash_string* h, uint32_t pos, const char* term, uint32_t n) {
  const hf_ascii* code = h->term_code;
  const bit_vector* v = h->data;
  uint64_t limit = (uint64_t)v->byte_size * 8;
  for (uint32_t i = 0;; i++) {
    bool stored = !h->sampled || is_sampled_index_huf_hash_string(i);
    // In a sampled table the characters left out are skipped without a comparison, so two terms
    // equal at the sampled places match the same entry; the exceptions tell them apart. The end of
    // the term is decoded at any index.
    if (i < n && !stored) continue;
    // A position from a bucket or from earlier decoding may run off the data; the entry then
    // counts as no match.
    if (pos >= limit) return QB_ABSENT;
    uint32_t length = 0;
    uint32_t byte = decode_bv_hf_ascii(code, v, pos, &length);
    if (length == 0) return QB_ABSENT;
    pos += length;
    // The entry has to end where the term ends: a stored term that goes on has another byte here,
    // and one that ended earlier failed the comparison below with its zero byte.
    if (i >= n) {
      if (byte != 0) return QB_ABSENT;
      break;
    }
    if (byte != (uint8_t)term[i]) return QB_ABSENT;
  }
  // The sum covers the characters that sampling skipped too: "ab" gives 97 + 98 = 195 and the
  // check value 3. The builder here leaves the width 0, so this applies to hashes read with
  // another width.
  if (h->check_width) {
    uint32_t sum = 0;
    for (uint32_t i = 0; i < n; i++) sum += (uint8_t)term[i];
    if (read_bits_bit_vector(v, pos, h->check_width) != sum % 8) return QB_ABSENT;
    pos += h->check_width;
  }
  return pos;
}

// Buckets are packed without gaps: bucket 10 of width 20 starts at bit 200. The product is made in
// 64 bits before it is narrowed.
uint32_t bucket_at(const huf_hash_string* h, uint32_t j) {
  return (uint32_t)read_bits_bit_vector(h->buckets, (uint32_t)((uint64_t)j * h->bucket_width), h->bucket_width);
}

uint32_t table_lookup(const huf_hash_string* h, const char* term, uint32_t n) {
  // The builder sets both bits for each term it inserts, so one clear bit proves the term absent
  // without decoding anything. Both set may still be chance, and the probe decides.
  if (!filter_has(h->filter, h->filter_size, filter_hash_a(term, n)) ||
      !filter_has(h->filter, h->filter_size, filter_hash_b(term, n)))
    return QB_ABSENT;
  uint32_t j = bucket_hash(term, n) % h->bucket_count;
  // The count of probes is bounded because a table that was read need not have an empty bucket to
  // stop at.
  for (uint32_t probes = 0; probes < h->bucket_count; probes++) {
    uint32_t pos = bucket_at(h, j);
    // Position 0 is never given to an entry, since the builder's cursor starts at 1; it marks an
    // empty bucket and ends the probe.
    if (pos == 0) return QB_ABSENT;
    uint32_t after = match_entry(h, pos, term, n);
    if (after != QB_ABSENT) return after;
    j = j + 1 == h->bucket_count ? 0 : j + 1;
  }
  return QB_ABSENT;
}

// Walks from state 0, one transition for each byte, over the editable dictionary when there is one
// and over the table form otherwise. A value of 0 means that no term ends in the state, which is
// why stored values have to be nonzero.
uint32_t follow_exceptions(const huf_hash_string* h, const char* term, uint32_t n) {
  if (h->exceptions) {
    const at_l13* a = h->exceptions;
    if (a->nb_states == 0) return QB_ABSENT;
    uint32_t s = 0;
    for (uint32_t i = 0; i < n; i++) {
      const at_l13_trans* t = a->states[s].first;
      while (t && (t->word >> 24) != (uint8_t)term[i]) t = t->next;
      if (!t) return QB_ABSENT;
      // A transition word has the byte in its high 8 bits and the target state in the low 24: 'a'
      // to state 5 is 0x61000005.
      s = t->word & 0xFFFFFF;
      if (s >= a->nb_states) return QB_ABSENT;
    }
    return a->states[s].value ? a->states[s].value : QB_ABSENT;
  }
  const at_tab_l13* t = h->exceptions_tab;
  if (!t || t->nb_states == 0) return QB_ABSENT;
  uint32_t s = 0;
  for (uint32_t i = 0; i < n; i++) {
    uint32_t first = t->starts[s], count = t->counts[s];
    uint32_t next = QB_ABSENT;
    for (uint32_t k = 0; k < count && (uint64_t)first + k < t->nb_words; k++) {
      uint32_t w = t->words[first + k];
      if ((w >> 24) == (uint8_t)term[i]) {
        next = w & 0xFFFFFF;
        break;
      }
    }
    // One test covers a missing transition, where next is still 100000000, and a target outside
    // the table.
    if (next >= t->nb_states) return QB_ABSENT;
    s = next;
  }
  return t->values[s] ? (uint32_t)t->values[s] : QB_ABSENT;
}

// Adds state 0 at once, since both the lookup and the insertion of paths start from it.
at_l13* new_exception_dictionary() {
  at_l13* a = init_at_l13(1000);
  if (!a) return nullptr;
  add_state_atl13(a);
  a->refcount = 1;
  return a;
}

}  // namespace huf_hash_internal

using namespace huf_hash_internal;

// The flag is shared by all builds of the process, not kept in a hash.
void set_verbose_huf_hash_string(int32_t flag) { verbose_builders = flag; }
int32_t get_verbose_huf_hash_string(void) { return verbose_builders; }

namespace {

// Inserts the line's term and information at the cursor; false when no memory.
void insert_entry(huf_hash_string* h, uint32_t* buckets, uint32_t bucket, const char* term, uint32_t n,
                  const char* info, uint32_t* cursor, info_codec* codec) {
  // The probe ends because the table has at least 1.5 times as many buckets as lines; the term
  // must not be stored already, as this does not look for it.
  uint32_t j = bucket;
  while (buckets[j] != 0) j = j + 1 == h->bucket_count ? 0 : j + 1;
  buckets[j] = *cursor;
  uint32_t pos = *cursor;
  // An entry is the coded characters, a coded zero byte and then the information. In a sampled
  // table only the characters at sampled indexes are written, by the same test that match_entry
  // reads with.
  for (uint32_t i = 0; i < n; i++)
    if (!h->sampled || is_sampled_index_huf_hash_string(i)) pos += encode_bv_hf_ascii(h->data, pos, (uint8_t)term[i], h->term_code);
  pos += encode_bv_hf_ascii(h->data, pos, 0, h->term_code);
  if (codec) {
    pos += codec->encode(h->data, pos, info, codec->data);
  } else if (h->has_info) {
    // Numbers take a fixed width, so lookup_value_huf_hash_string can read one from the position
    // alone.
    write_bits_bit_vector(h->data, pos, h->info_width, strtoul(info, nullptr, 10));
    pos += h->info_width;
  }
  *cursor = pos;
}

// Probes for the term over the build's plain bucket array: true when an equal
// entry is stored; otherwise *empty gets the first empty bucket.
bool probe_build(const huf_hash_string* h, const uint32_t* buckets, const char* term, uint32_t n) {
  // Equality is that of match_entry: in a sampled build another term with the same sampled
  // characters counts as stored too. Its line is then passed over, and the check pass gives it an
  // exception if its information differs.
  uint32_t j = bucket_hash(term, n) % h->bucket_count;
  while (buckets[j] != 0) {
    if (match_entry(h, buckets[j], term, n) != QB_ABSENT) return true;
    j = j + 1 == h->bucket_count ? 0 : j + 1;
  }
  return false;
}

// A stored table's lookup during the build, before the buckets are packed.
uint32_t build_lookup(const huf_hash_string* h, const uint32_t* buckets, const char* term, uint32_t n) {
  if (!filter_has(h->filter, h->filter_size, filter_hash_a(term, n)) ||
      !filter_has(h->filter, h->filter_size, filter_hash_b(term, n)))
    return QB_ABSENT;
  // Follows the path of table_lookup over the unpacked buckets. No bound on the probes is needed,
  // as the builder's table always has empty buckets.
  uint32_t j = bucket_hash(term, n) % h->bucket_count;
  while (buckets[j] != 0) {
    uint32_t after = match_entry(h, buckets[j], term, n);
    if (after != QB_ABSENT) return after;
    j = j + 1 == h->bucket_count ? 0 : j + 1;
  }
  return QB_ABSENT;
}

FILE* open_lines(const char* path) {
  FILE* f = open_stream(path, "r");
  if (!f) REPORT_ERROR(ERR_ERROR, "Unable to open %s.\n", path);
  return f;
}

// For a hash that owns its parts, also a half-built one. A rebuild from an image must not come
// here, since its filter lies in the image.
void free_parts(huf_hash_string* h) {
  free_mem(h->filter);
  if (h->buckets) free_array(h->buckets);
  if (h->data) free_array(h->data);
  free_hf_ascii(h->term_code);
  if (h->exceptions) free_at_l13(h->exceptions);
  if (h->exceptions_tab) release_at_tab_l13(h->exceptions_tab, h->exceptions_tab->owner);
  free_mem(h);
}

}  // namespace

// Reads the file two or three times. The first pass counts lines and characters to size the tables
// and the code, the second inserts the terms, and in a sampled build a third looks each term up
// again and records those that got another term's information. The codec is used for the build
// only and is not kept in the hash.
huf_hash_string* build_from_file_huf_hash_string(const char* path, char separator, uint32_t mode, uint32_t has_info,
                                                 uint32_t sampled, info_codec* codec) {
  FILE* f = open_lines(path);
  if (!f) return nullptr;
  d_string* line = new_d_string(256);
  d_string* term = new_d_string(256);
  huf_hash_string* h = (huf_hash_string*)alloc_zeroed_mem(sizeof(huf_hash_string));
  if (!line || !term || !h) {
    free_d_string(line);
    free_d_string(term);
    free_mem(h);
    close_file_cookies(f);
    return nullptr;
  }
  int32_t freq[256] = {0};
  uint64_t largest = 0;
  uint32_t n = 0;
  const char* info;
  bool has_sep;
  // Pass 1: counts.
  while (read_line_d_string(line, f)) {
    if (line->len == 0) continue;
    progress(n);
    n++;
    split_line(term, &info, &has_sep, line, separator);
    for (uint64_t i = 0; i < term->len; i++) freq[(uint8_t)term->buf[i]]++;
    // Each entry ends with a coded zero byte, so the code needs a symbol for it, weighted by the
    // number of terms.
    freq[0]++;
    if (!codec && has_info) {
      uint64_t v = strtoull(info, nullptr, 10);
      if (v > largest) largest = v;
    }
  }
  progress_end(n);
  // A code needs two symbols: an input of empty terms (or none) gets a spare one.
  uint32_t symbols = 0;
  for (int32_t c : freq) symbols += c != 0;
  if (freq[0] == 0) freq[0] = 1, symbols++;
  if (symbols < 2) freq[freq[1] ? 2 : 1] = 1;

  h->mode = mode;
  h->has_info = has_info;
  h->sampled = sampled;
  // Counts the lines that are not empty, repeated terms included, so it can be larger than the
  // number of entries stored.
  h->entry_count = n;
  h->bucket_count = (uint32_t)(((double)n + 10) * 1.5);
  // Four bits for each line, of which a term sets at most two. With no lines the size is 0 and the
  // filter must not be asked, as the remainder would divide by zero; lookups stop at the entry
  // count first.
  h->filter_size = 4 * n;
  // The width follows from the largest number seen: 5 needs 3 bits. When all are 0 the width is
  // still 1.
  h->info_width = codec ? 0 : (largest ? bit_length(largest) : 1);
  if (h->info_width > 32) h->info_width = 32;
  uint32_t words = (h->filter_size + 15) / 16 + 1;
  h->filter = (uint32_t*)alloc_zeroed_mem(4 * (uint64_t)words);
  h->term_code = build_hf_ascii(freq);
  h->data = new_bit_vector(100 * (n ? n : 1));
  // Positions stay in plain words during the build, as the width for packing them is known only
  // after the last entry.
  uint32_t* buckets = (uint32_t*)alloc_zeroed_mem(4 * (uint64_t)h->bucket_count);
  if (!h->filter || !h->term_code || !h->data || !buckets) {
    free_mem(buckets);
    free_parts(h);
    free_d_string(line);
    free_d_string(term);
    close_file_cookies(f);
    return nullptr;
  }
  // Pass 2: inserting.
  rewind(f);
  // Bit 0 stays unused so that a position of 0 can mean an empty bucket.
  uint32_t cursor = 1;
  while (read_line_d_string(line, f)) {
    if (line->len == 0) continue;
    split_line(term, &info, &has_sep, line, separator);
    if (!has_sep && verbose_builders) REPORT_ERROR(ERR_MESSAGE, "entry with no information: %s.", term->buf);
    uint32_t tn = (uint32_t)term->len;
    uint32_t a = filter_hash_a(term->buf, tn), b = filter_hash_b(term->buf, tn);
    uint32_t bucket = bucket_hash(term->buf, tn) % h->bucket_count;
    // A clear bit proves that the term is new, which saves the probe; only when both are already
    // set can it be a repeat. The bits are set before the next line is read, so later lines see
    // this term.
    if (!filter_has(h->filter, h->filter_size, a)) {
      filter_set(h->filter, h->filter_size, a);
      filter_set(h->filter, h->filter_size, b);
    } else if (!filter_has(h->filter, h->filter_size, b)) {
      filter_set(h->filter, h->filter_size, b);
    } else if (probe_build(h, buckets, term->buf, tn)) {
      continue;  // the first line of a term wins
    }
    insert_entry(h, buckets, bucket, term->buf, tn, info, &cursor, codec);
  }
  // The cursor lies past each stored position, so this width holds them all: a cursor of 1000
  // gives 1010, which takes 10 bits.
  h->bucket_width = bit_length((uint64_t)cursor + 10);
  h->buckets = new_bit_vector((uint32_t)((uint64_t)h->bucket_count * h->bucket_width));
  if (h->buckets)
    for (uint32_t j = 0; j < h->bucket_count; j++)
      if (buckets[j]) write_bits_bit_vector(h->buckets, (uint32_t)((uint64_t)j * h->bucket_width), h->bucket_width, buckets[j]);
  // Check pass: sampled terms that share an entry get exceptions.
  if (sampled && h->buckets) {
    if (verbose_builders) REPORT_ERROR(ERR_MESSAGE, "pe: ");
    rewind(f);
    uint32_t lines = 0;
    int_array* scratch = nullptr;
    while (read_line_d_string(line, f)) {
      if (line->len == 0) continue;
      progress(lines);
      lines++;
      split_line(term, &info, &has_sep, line, separator);
      if (!has_sep) {
        REPORT_ERROR(ERR_WARNING, "Line has missing info field\n==> %s\n", line->buf);
        continue;
      }
      uint32_t tn = (uint32_t)term->len;
      // The lookup may end at the entry of another term with the same sampled characters, so what
      // is compared is the information it leads to. A term that shares an entry and has equal
      // information needs no exception.
      uint32_t pos = build_lookup(h, buckets, term->buf, tn);
      uint32_t value = 0;
      if (codec) {
        if (pos == QB_ABSENT || codec->compare(h->data, pos, info, codec->data, scratch)) continue;
        // The exception will hold the bit position at which the information is encoded below, at
        // the end of the data so far.
        value = cursor;
      } else {
        uint64_t wanted = strtoull(info, nullptr, 10);
        if (pos != QB_ABSENT && read_bits_bit_vector(h->data, pos, h->info_width) == wanted) continue;
        // One is added so that a number 0 is not taken for a state without a value: 7 is stored as
        // 8, and the lookup subtracts the one again.
        value = (uint32_t)wanted + 1;
      }
      if (!h->exceptions && !(h->exceptions = new_exception_dictionary())) break;
      uint32_t before = follow_exceptions(h, term->buf, tn);
      add_path_tree_atl13(h->exceptions, 0, term->buf, value);
      // The information is written only when the term had no exception before and the dictionary
      // now answers with this position; otherwise the cursor stays and no bits are spent.
      if (codec && before == QB_ABSENT && follow_exceptions(h, term->buf, tn) == value) {
        cursor += codec->encode(h->data, cursor, info, codec->data);
        h->exception_count++;
      } else if (!codec && before == QB_ABSENT) {
        h->exception_count++;
      }
    }
    progress_end(lines);
  }
  free_mem(buckets);
  // Keeps the bytes in use and a few spare ones: a cursor of 1000 leaves 135 bytes. This has to
  // wait for the check pass, which may still append information.
  if (h->data->byte_size > cursor / 8 + 10) shrink_bit_vector(h->data, cursor / 8 + 10);
  if (verbose_builders) REPORT_ERROR(ERR_MESSAGE, "Done.");
  free_d_string(line);
  free_d_string(term);
  close_file_cookies(f);
  // Tested only here so that the lines, the plain buckets and the stream are released on one path
  // whether or not the packed buckets could be made.
  if (!h->buckets) {
    free_parts(h);
    return nullptr;
  }
  return h;
}

// Gives the bit position of the term's information in *data. Neither the builder nor the reader
// here sets the hash's codec, so a caller whose exceptions hold positions has to set it before
// looking up.
uint32_t lookup_pos_huf_hash_string(bit_vector** data, const char* term, uint32_t length, const huf_hash_string* h) {
  if (data) *data = h ? h->data : nullptr;
  if (!h || h->entry_count == 0 || !term) return QB_ABSENT;
  // Exceptions come first: a term that has one also matches an entry in the table, but that
  // entry's information belongs to another term.
  if (h->exception_count) {
    uint32_t v = follow_exceptions(h, term, length);
    if (v != QB_ABSENT) return h->codec ? v : v - 1;
  }
  return table_lookup(h, term, length);
}

// For hashes whose information is a plain number. *source tells where the answer came from: 0 for
// the exceptions, 100000000 for the table or no answer.
uint32_t lookup_value_huf_hash_string(const char* term, uint32_t length, uint32_t* source, const huf_hash_string* h) {
  if (source) *source = QB_ABSENT;
  if (!h || h->entry_count == 0 || !term) return QB_ABSENT;
  if (h->exception_count) {
    uint32_t v = follow_exceptions(h, term, length);
    if (v != QB_ABSENT) {
      if (source) *source = 0;
      return v - 1;
    }
  }
  uint32_t pos = table_lookup(h, term, length);
  if (pos == QB_ABSENT) return QB_ABSENT;
  return (uint32_t)read_bits_bit_vector(h->data, pos, h->info_width);
}

// ---- stored form

namespace {

// Adds every path of the table form to a fresh editable dictionary.
at_l13* exceptions_from_table(const at_tab_l13* t) {
  at_l13* a = new_exception_dictionary();
  if (!a || !t || t->nb_states == 0) return a;
  d_string* word = new_d_string(64);
  // Depth-first over (state, next transition index) pairs; the dictionary is a tree.
  uint32_t* stack = (uint32_t*)alloc_mem(8 * ((uint64_t)t->nb_states + 1));
  if (!word || !stack) {
    free_d_string(word);
    free_mem(stack);
    return a;
  }
  uint32_t depth = 0;
  stack[0] = 0;
  stack[1] = 0;
  while (true) {
    uint32_t s = stack[2 * depth], k = stack[2 * depth + 1];
    // The value is taken on the first visit to a state only, before any transition is followed;
    // coming back from a child finds k above 0.
    if (k == 0 && depth > 0 && t->values[s]) add_path_tree_atl13(a, 0, word->buf, (uint32_t)t->values[s]);
    if (k < t->counts[s] && (uint64_t)t->starts[s] + k < t->nb_words && depth < t->nb_states) {
      uint32_t w = t->words[t->starts[s] + k];
      // The parent's index moves on before the descent, so the walk resumes at the next
      // transition. It also lets the skip of a bad target below make progress.
      stack[2 * depth + 1] = k + 1;
      uint32_t next = w & 0xFFFFFF;
      if (next >= t->nb_states) continue;
      append_char_d_string(word, (char)(w >> 24));
      depth++;
      stack[2 * depth] = next;
      stack[2 * depth + 1] = 0;
    } else {
      if (depth == 0) break;
      depth--;
      // Going up drops the byte that led down, so the word always spells the path to the current
      // state.
      set_len_d_string(word, word->len - 1);
    }
  }
  free_mem(stack);
  free_d_string(word);
  return a;
}

// Reports and frees whatever had been read. This works at any stage because the record starts
// zeroed and parts not yet read are null.
huf_hash_string* incorrect(huf_hash_string* h) {
  REPORT_ERROR(ERR_ERROR, "Incorrect file type.");
  if (h) free_parts(h);
  return nullptr;
}

}  // namespace

namespace huf_hash_internal {

bool consistent(const huf_hash_string* h) {
  // Values and positions are handed out as 32-bit words, so no field may be wider.
  if (h->bucket_width > 32 || h->info_width > 32 || h->check_width > 32) return false;
  // Lookups return before touching the table when there are no entries, so its parts need not
  // agree.
  if (h->entry_count == 0) return true;
  // A width of 0 would leave the bucket count unbounded by the buckets' bits
  // (the walk below could then run 2^32 steps); the builder never makes one.
  if (h->bucket_count == 0 || h->bucket_width == 0 || h->filter_size == 0 || !h->filter || !h->buckets || !h->data || !h->term_code)
    return false;
  // The buckets must hold all their bits: 165 buckets of 10 bits are 1650 bits, at least 207
  // bytes.
  if ((uint64_t)h->buckets->byte_size * 8 < (uint64_t)h->bucket_count * h->bucket_width) return false;
  uint64_t data_bits = (uint64_t)h->data->byte_size * 8;
  // No bucket of the width can point past the data: nothing to walk.
  const uint32_t w = h->bucket_width;
  // For example, 10 bits reach position 1023 at most, which 135 bytes of data, 1080 bits, cover.
  if (((uint64_t)1 << w) <= data_bits) return true;
  // Buckets lie one after another, the first bit the highest: each is cut
  // from an 8-byte load (w <= 32 bits after a shift below 8) and only the
  // largest is compared; the last few are read apart where 8 bytes would run
  // past the vector.
  const bit_vector* v = h->buckets;
  uint64_t loaded = v->byte_size >= 8 ? ((uint64_t)(v->byte_size - 8) * 8 + 7) / w + 1 : 0;
  // Counts the buckets whose 8-byte load stays in the vector. With 10 bytes and a width of 10,
  // buckets 0 to 2 load from bytes 0, 1 and 2, while bucket 3 would load from byte 3 and run one
  // byte past the end.
  const uint32_t whole = loaded < h->bucket_count ? (uint32_t)loaded : h->bucket_count;
  uint64_t most = 0;
  uint64_t pos = 0;
  for (uint32_t j = 0; j < whole; j++, pos += w) {
    uint64_t word;
    memcpy(&word, v->data + (pos >> 3), 8);
    // The swap puts the first byte highest, the left shift drops the bits of earlier buckets and
    // the right shift leaves w bits. Bucket 1 of width 10 starts at bit 10: a load from byte 1, a
    // shift by 2, then one by 54. The width is not 0 here, so the last shift stays below 64.
    uint64_t bucket = (__builtin_bswap64(word) << (pos & 7)) >> (64 - w);
    most = bucket > most ? bucket : most;
  }
  if (most >= data_bits) return false;
  for (uint32_t j = whole; j < h->bucket_count; j++)
    if (bucket_at(h, j) >= data_bits) return false;
  return true;
}

}  // namespace huf_hash_internal

void write_huf_hash_string(FILE* stream, huf_hash_string* h) {
  // Only the editable form is written, so a hash that has just the table, as one rebuilt from an
  // image, gets it made here. It stays in the hash and is freed with it, so writing changes the
  // hash.
  if (h->exception_count && !h->exceptions && h->exceptions_tab) h->exceptions = exceptions_from_table(h->exceptions_tab);
  write_header_stream(stream, HUF_HASH_STRING_TAG, HUF_HASH_STRING_VERSION);
  write_uint32_stream(stream, h->entry_count);
  write_uint32_stream(stream, h->bucket_count);
  write_uint32_stream(stream, h->filter_size);
  // Just the low half of a word holds filter bits, so two bytes are stored for each.
  for (uint32_t i = 0; i < (h->filter_size + 15) / 16; i++) write_uint16_stream(stream, h->filter[i] & 0xFFFF);
  write_bit_vector(stream, h->buckets);
  write_uint32_stream(stream, h->bucket_width);
  write_uint32_stream(stream, h->mode);
  write_uint32_stream(stream, h->has_info);
  write_hf_ascii(stream, h->term_code);
  write_bit_vector(stream, h->data);
  write_uint32_stream(stream, h->info_width);
  write_uint32_stream(stream, h->check_width);
  write_uint32_stream(stream, h->sampled);
  write_uint32_stream(stream, h->exception_count);
  if (h->exceptions) {
    write_uint32_stream(stream, HUF_HASH_EXCEPTIONS_MARK);
    write_at_l13(stream, h->exceptions);
  } else {
    // Stands where the mark would, so the reader knows that no dictionary follows.
    write_uint32_stream(stream, QB_ABSENT);
  }
}

huf_hash_string* read_huf_hash_string(FILE* stream) {
  uint32_t tag;
  uint32_t version = read_header_stream(stream, &tag);
  if (tag != HUF_HASH_STRING_TAG || (version != 1 && version != 2 && version != 100)) return incorrect(nullptr);
  huf_hash_string* h = (huf_hash_string*)alloc_zeroed_mem(sizeof(huf_hash_string));
  if (!h) return nullptr;
  bool ok = read_uint32_checked_stream(stream, &h->entry_count) && read_uint32_checked_stream(stream, &h->bucket_count) &&
            read_uint32_checked_stream(stream, &h->filter_size);
  if (!ok) return incorrect(h);
  uint32_t words = (uint32_t)(((uint64_t)h->filter_size + 15) / 16);  // no wrap for sizes near 2^32
  // Version 2 stores two bytes for each 16 bits, the others four: a filter of 400 bits takes 50 or
  // 100 bytes.
  uint64_t stored = version == 2 ? 2 * (uint64_t)words : h->filter_size / 4;
  if (!stream_may_hold(stream, stored)) return incorrect(h);
  // Read as the bytes arrive (a stream of unknown length may promise any size),
  // into room for the words and a zero one after them.
  if (!(h->filter = (uint32_t*)read_alloc_stream(stream, stored, 4 * ((uint64_t)words + 1)))) return incorrect(h);
  if (version == 2) {
    // Two bytes a word, widened in place from the last word down.
    const uint8_t* b = (const uint8_t*)h->filter;
    // Going upwards would destroy halves not yet read: word 1 is written to bytes 4 to 7, which
    // hold the halves of words 2 and 3.
    for (uint32_t i = words; i-- > 0;) h->filter[i] = b[2 * (uint64_t)i] | (uint32_t)b[2 * (uint64_t)i + 1] << 8;
  }
  if (!ok || !(h->buckets = read_bit_vector(stream))) return incorrect(h);
  ok = read_uint32_checked_stream(stream, &h->bucket_width) && read_uint32_checked_stream(stream, &h->mode) &&
       read_uint32_checked_stream(stream, &h->has_info);
  if (!ok || !(h->term_code = read_hf_ascii(stream)) || !(h->data = read_bit_vector(stream))) return incorrect(h);
  ok = read_uint32_checked_stream(stream, &h->info_width) && read_uint32_checked_stream(stream, &h->check_width) &&
       read_uint32_checked_stream(stream, &h->sampled) && read_uint32_checked_stream(stream, &h->exception_count);
  uint32_t mark = 0;
  if (!ok || !read_uint32_checked_stream(stream, &mark)) return incorrect(h);
  // Any other mark leaves the hash without exceptions.
  if (mark == HUF_HASH_EXCEPTIONS_MARK && !(h->exceptions = read_at_l13(stream))) return incorrect(h);
  if (h->exceptions) h->exceptions->refcount = 1;
  // Comes last, when all parts are there, as lookups afterwards rely on the widths and bucket
  // positions without testing them.
  if (!consistent(h)) return incorrect(h);
  return h;
}

void release_huf_hash_string(huf_hash_string* h, int32_t owner) {
  if (!h) return;
  // The key -1 goes with records rebuilt from an image, and both sides must have it: a mismatch
  // releases nothing, and neither does a rebuild in a region, which owns the memory.
  if (h->owner == -1 || owner == -1) {
    if (h->owner != -1 || h->rebuild_region) return;
    // A heap rebuild: the parts stay in the image.
    free_mem(h->buckets);
    free_mem(h->data);
    free_hf_ascii(h->term_code);
    if (h->exceptions_tab) release_at_tab_l13(h->exceptions_tab, -1);
    // Present when the rebuild was written, since writing makes this form from the table.
    if (h->exceptions) free_at_l13(h->exceptions);
    free_mem(h);
    return;
  }
  // While other references remain, only a call with the hash's own key takes one off. The last
  // reference frees the hash whatever other key is given.
  if (h->refcount > 1) {
    if (owner == h->owner) h->refcount--;
    return;
  }
  free_parts(h);
}
