// External sort of text lines: sorted chunks in temporary files, merged
// through a heap of one record per chunk file.
//
// In text order two lines that compare equal are the same bytes, so any
// correct sort writes what the heap sort writes: a chunk is sorted there on
// its lines' first eight bytes (one integer comparison settles most pairs),
// in parts on several threads that are then merged, and the chunk files are
// merged through a tree of losers on the same keys. The number and field
// orders keep the heap sort, whose order of equal keys is part of the output.
// Input and chunk files are read, and lines written, a block at a time.
#include "containers/external_sort/t_sort.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>

#include "containers/sort/sorted_list.h"
#include "memory/mem/mem.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "base/error/error.h"
#include "base/load/load.h"
#include "threads/thread/thread.h"

namespace {

enum class order { text, text_reversed, number, number_reversed, field };

order order_of(int32_t mode, int32_t descending) {
  if (mode == 3) return order::field;
  if (mode == 0) return descending ? order::text_reversed : order::text;
  return descending ? order::number_reversed : order::number;
}

// Leading ASCII digits as an unsigned 32-bit number; 0 without a leading digit.
uint32_t number_key(const uint8_t* s) {
  uint32_t key = 0;
  for (; *s >= '0' && *s <= '9'; s++) key = key * 10 + (uint32_t)(*s - '0');
  return key;
}

int32_t compare_text(const uint8_t* a, const uint8_t* b) {
  int c = strcmp((const char*)a, (const char*)b);
  return (c > 0) - (c < 0);
}

int32_t compare_number(const uint8_t* a, const uint8_t* b) {
  uint32_t x = number_key(a), y = number_key(b);
  return (x > y) - (x < y);
}

// First fields compared in full, then only the common length of the second fields.
int32_t compare_field(const uint8_t* a, const uint8_t* b) {
  for (; *a != ',' && *a && *b != ',' && *b; a++, b++) {
    if (*a != *b) return *a > *b ? 1 : -1;
  }
  if (*a != ',') return 1;
  if (!*b) return 0;
  if (*b != ',') return -1;
  for (a++, b++; *a != ',' && *a && *b != ',' && *b; a++, b++) {
    if (*a != *b) return *a > *b ? 1 : -1;
  }
  return 0;
}

template <order O>
int32_t compare_lines_as(const uint8_t* a, const uint8_t* b) {
  switch (O) {
    case order::text: return compare_text(a, b);
    case order::text_reversed: return compare_text(b, a);
    case order::number: return compare_number(a, b);
    case order::number_reversed: return compare_number(b, a);
    case order::field: return compare_field(a, b);
  }
  return 0;
}

// Line form: the items are pointers to line starts.
template <order O>
int32_t compare_line(const void* a, const void* b) {
  return compare_lines_as<O>(*(const uint8_t* const*)a, *(const uint8_t* const*)b);
}

// Merge-record form: a 32-bit chunk number, then the line.
template <order O>
int32_t compare_record(const void* a, const void* b) {
  return compare_lines_as<O>((const uint8_t*)a + 4, (const uint8_t*)b + 4);
}

template <order O>
void comparators_of(sorted_list_compare_fn* line, sorted_list_compare_fn* record) {
  *line = compare_line<O>;
  *record = compare_record<O>;
}

void pick_comparators(order o, sorted_list_compare_fn* line, sorted_list_compare_fn* record) {
  switch (o) {
    case order::text: return comparators_of<order::text>(line, record);
    case order::text_reversed: return comparators_of<order::text_reversed>(line, record);
    case order::number: return comparators_of<order::number>(line, record);
    case order::number_reversed: return comparators_of<order::number_reversed>(line, record);
    case order::field: return comparators_of<order::field>(line, record);
  }
}

// ---- text order: keyed lines sorted in parts on several threads

// A line and its first eight bytes as a big-endian number, zero after its NUL.
struct keyed_line {
  uint64_t prefix;
  const char* text;
};

constexpr uint64_t ONES = 0x0101010101010101ull;
constexpr uint64_t HIGHS = 0x8080808080808080ull;

// The high bit of each zero byte of w (and perhaps of bytes above the first
// one, which is all the callers look at).
inline uint64_t zero_bytes(uint64_t w) { return (w - ONES) & ~w & HIGHS; }

// The eight bytes at p as a big-endian number, only the first len of them.
inline uint64_t prefix_of(const char* p, uint64_t len) {
  uint64_t w;
  memcpy(&w, p, 8);
  if (len < 8) w &= (1ull << (8 * len)) - 1;
  return __builtin_bswap64(w);
}

// The text must have eight readable bytes (its NUL may come sooner).
keyed_line key_line(const char* text) {
  uint64_t w;
  memcpy(&w, text, 8);
  uint64_t z = zero_bytes(w);
  return {prefix_of(text, z ? (uint64_t)__builtin_ctzll(z) / 8 : 8), text};
}

// strcmp order. Equal prefixes with a zero last byte belong to equal lines
// shorter than eight bytes; otherwise both lines go on past the prefix.
inline bool text_before(const keyed_line& a, const keyed_line& b) {
  if (a.prefix != b.prefix) return a.prefix < b.prefix;
  if ((uint8_t)a.prefix == 0) return false;
  return strcmp(a.text + 8, b.text + 8) < 0;
}

template <bool Descending>
struct keyed_order {
  bool operator()(const keyed_line& a, const keyed_line& b) const {
    return Descending ? text_before(b, a) : text_before(a, b);
  }
};

// Below this many lines a chunk is sorted on the calling thread alone.
constexpr uint32_t PARALLEL_LINES = 4096;
constexpr uint32_t MAX_PARTS = 8;

// One thread's share: sort [from, to) of lines, or merge its two sorted
// halves [from, middle) and [middle, to) into out.
struct sort_part {
  keyed_line* lines;
  keyed_line* out;
  uint32_t from, middle, to;
  int32_t descending;
};

template <bool Descending>
void run_part(sort_part* p) {
  keyed_line* l = p->lines;
  if (!p->out) {
    std::sort(l + p->from, l + p->to, keyed_order<Descending>());
  } else {
    std::merge(l + p->from, l + p->middle, l + p->middle, l + p->to, p->out + p->from, keyed_order<Descending>());
  }
}

void* part_thread(void* arg) {
  sort_part* p = (sort_part*)arg;
  if (p->descending) {
    run_part<true>(p);
  } else {
    run_part<false>(p);
  }
  return nullptr;
}

// Runs the n parts, all but the first on threads of their own (a part whose
// thread cannot start runs here). The threads allocate nothing: a host's
// pooled allocator serves only its own tasks.
void run_parts(sort_part* parts, uint32_t n) {
  pthread_t* threads[MAX_PARTS] = {};
  for (uint32_t i = 1; i < n; i++) threads[i] = start_thread(part_thread, &parts[i]);
  part_thread(&parts[0]);
  for (uint32_t i = 1; i < n; i++) {
    if (threads[i]) {
      join_thread(threads[i]);
      free_mem(threads[i]);
    } else {
      part_thread(&parts[i]);
    }
  }
}

uint32_t processors() {
  long n = sysconf(_SC_NPROCESSORS_ONLN);
  return n < 1 ? 1 : n > MAX_PARTS ? MAX_PARTS : (uint32_t)n;
}

// Sorts the n keyed lines at a (b is scratch of the same size); returns
// whichever of the two holds the result.
keyed_line* sort_keyed(keyed_line* a, keyed_line* b, uint32_t n, int32_t descending) {
  uint32_t parts = 1;
  if (n >= PARALLEL_LINES) {
    uint32_t cpus = processors();
    while (parts * 2 <= cpus) parts *= 2;
  }
  sort_part p[MAX_PARTS];
  uint32_t bound[MAX_PARTS + 1];
  for (uint32_t i = 0; i <= parts; i++) bound[i] = (uint32_t)((uint64_t)n * i / parts);
  for (uint32_t i = 0; i < parts; i++) p[i] = {a, nullptr, bound[i], bound[i], bound[i + 1], descending};
  run_parts(p, parts);
  // Pairs of sorted runs merged into the other buffer, until one run is left.
  for (uint32_t width = 1; width < parts; width *= 2) {
    uint32_t merges = 0;
    for (uint32_t i = 0; i < parts; i += 2 * width)
      p[merges++] = {a, b, bound[i], bound[i + width], bound[i + 2 * width], descending};
    run_parts(p, merges);
    keyed_line* t = a;
    a = b;
    b = t;
  }
  return a;
}

// ---- block input and output

// Lines taken from a stream a block at a time, with the same ends as
// read_line_d_string: a line stops at its LF, its text at its first NUL, and
// trailing CR and LF bytes are dropped. A line stays valid until the next call,
// and the byte after it may be overwritten (the buffer keeps one spare byte).
struct line_reader {
  FILE* stream;
  char* buf;
  uint64_t capacity, start, end;
  int32_t at_end;
};

constexpr uint64_t READ_BLOCK = 1 << 20;

// Bytes past the capacity that stay readable for a scan or a line's key.
constexpr uint64_t READ_SLACK = 16;

bool open_reader(line_reader* r, FILE* stream, uint64_t capacity) {
  r->stream = stream;
  r->buf = (char*)alloc_mem(capacity + READ_SLACK);
  r->capacity = capacity;
  r->start = r->end = 0;
  r->at_end = 0;
  return r->buf != nullptr;
}

// The first LF or NUL byte in [p, end), or null; the 16 bytes from any p
// before end must be readable. Lines are short: a block at a time beats a
// library call.
inline const char* find_lf_or_nul(const char* p, const char* end) {
#if defined(__SSE2__)
  const __m128i lfs = _mm_set1_epi8('\n'), zeros = _mm_setzero_si128();
  for (; p < end; p += 16) {
    __m128i v = _mm_loadu_si128((const __m128i*)p);
    uint32_t hits = (uint32_t)_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, lfs), _mm_cmpeq_epi8(v, zeros)));
    if (end - p < 16) hits &= (1u << (end - p)) - 1;
    if (hits) return p + __builtin_ctz(hits);
  }
  return nullptr;
#else
  for (; p + 8 <= end; p += 8) {
    uint64_t w;
    memcpy(&w, p, 8);
    uint64_t z = zero_bytes(w) | zero_bytes(w ^ (ONES * '\n'));
    if (z) return p + __builtin_ctzll(z) / 8;
  }
  for (; p < end; p++) {
    if (*p == '\n' || *p == 0) return p;
  }
  return nullptr;
#endif
}

// The next line and its length; false at the end of the stream (or when a
// line cannot grow the buffer: ok is then cleared).
bool next_line(line_reader* r, const char** line, uint64_t* len, int32_t* ok) {
  const char* lf;
  uint64_t scanned = 0;        // bytes of the line already searched
  uint64_t nul = UINT64_MAX;   // where the text ends, once a NUL byte is seen
  for (;;) {
    const char* p = r->buf + r->start + scanned;
    const char* end = r->buf + r->end;
    if (nul == UINT64_MAX) {
      lf = find_lf_or_nul(p, end);
      if (lf && *lf == 0) {
        nul = (uint64_t)(lf - (r->buf + r->start));
        lf = (const char*)memchr(lf, '\n', (uint64_t)(end - lf));
      }
    } else {
      lf = (const char*)memchr(p, '\n', (uint64_t)(end - p));
    }
    if (lf || r->at_end) break;
    scanned = r->end - r->start;
    if (r->start > 0) {
      memmove(r->buf, r->buf + r->start, r->end - r->start);
      r->end -= r->start;
      r->start = 0;
    }
    if (r->end == r->capacity - 1) {
      char* grown = (char*)realloc_mem(r->buf, 2 * r->capacity + READ_SLACK);
      if (!grown) {
        *ok = 0;
        return false;
      }
      r->buf = grown;
      r->capacity *= 2;
    }
    size_t got = fread(r->buf + r->end, 1, r->capacity - 1 - r->end, r->stream);
    if (got == 0) r->at_end = 1;
    r->end += got;
  }
  char* from = r->buf + r->start;
  uint64_t raw;
  if (lf) {
    raw = (uint64_t)(lf - from);
    r->start += raw + 1;
  } else {
    raw = r->end - r->start;
    if (raw == 0) return false;
    r->start = r->end;
  }
  uint64_t n = nul < raw ? nul : raw;
  while (n > 0 && (from[n - 1] == '\r' || from[n - 1] == '\n')) n--;
  *line = from;
  *len = n;
  return true;
}

// Lines gathered into blocks written whole to a stream.
struct line_writer {
  FILE* stream;
  char* buf;
  uint64_t used;
  int32_t failed;
};

constexpr uint64_t WRITE_BLOCK = 1 << 20;

bool open_writer(line_writer* w, FILE* stream) {
  w->stream = stream;
  w->buf = (char*)alloc_mem(WRITE_BLOCK);
  w->used = 0;
  w->failed = 0;
  return w->buf != nullptr;
}

void flush_writer(line_writer* w) {
  if (w->used && fwrite(w->buf, 1, w->used, w->stream) != w->used) w->failed = 1;
  w->used = 0;
}

// Writes the line and an LF.
inline void write_line(line_writer* w, const char* line, uint64_t len) {
  if (w->used + len + 1 > WRITE_BLOCK) {
    flush_writer(w);
    if (len + 1 > WRITE_BLOCK) {
      if (fwrite(line, 1, len, w->stream) != len || putc('\n', w->stream) == EOF) w->failed = 1;
      return;
    }
  }
  memcpy(w->buf + w->used, line, len);
  w->buf[w->used + len] = '\n';
  w->used += len + 1;
}

// Flushes and frees; false when any write failed.
bool close_writer(line_writer* w) {
  flush_writer(w);
  free_mem(w->buf);
  w->buf = nullptr;
  return !w->failed && !ferror(w->stream);
}

// One run of the sort: the settings and everything it allocates.
struct run {
  const char* input;
  int32_t unique;
  int32_t text_order;     // mode 0: the chunk is sorted as keyed lines
  int32_t descending;
  uint32_t chunk_size;
  sorted_list_compare_fn compare_line;
  sorted_list_compare_fn compare_record;
  keyed_line* keyed;      // text order: 2 x keyed_capacity entries, the second half scratch
  uint32_t keyed_capacity;
  d_string* chunk;       // lines one after another, each followed by a NUL
  ptr_array* starts;     // offset of each line in chunk, then its address while sorting
  uint32_t line_count;
  uint64_t bytes_used;   // sum of line length + 1
  sorted_list* sorter;   // reused for every chunk and for the merge
  d_strings* names;      // chunk file j at entry j
  uint32_t chunk_files;
  d_string* name;        // scratch for building a chunk name
};

// Sorts the chunk's lines and writes them to out as "%s\n", skipping a line equal to
// the one before it when unique. 1, or 0 when a write failed.
// Text order: sorts the chunk's lines as keyed lines into starts. False (the
// lines untouched) when the keyed buffer cannot grow.
bool sort_text_chunk(run* r, void** starts) {
  uint32_t n = r->line_count;
  if (n > r->keyed_capacity) {
    uint32_t capacity = n < 1024 ? 1024 : n;
    keyed_line* grown = (keyed_line*)alloc_mem(2 * (uint64_t)capacity * sizeof(keyed_line));
    if (!grown) return false;
    free_mem(r->keyed);
    r->keyed = grown;
    r->keyed_capacity = capacity;
  }
  keyed_line* a = r->keyed;
  for (uint32_t i = 0; i < n; i++) a[i] = key_line(r->chunk->buf + (uintptr_t)starts[i]);
  keyed_line* sorted = sort_keyed(a, a + r->keyed_capacity, n, r->descending);
  for (uint32_t i = 0; i < n; i++) starts[i] = (void*)sorted[i].text;
  return true;
}

int32_t write_sorted_chunk(run* r, FILE* out) {
  void** starts = r->starts->items;
  if (!r->text_order || !sort_text_chunk(r, starts)) {
    for (uint32_t i = 0; i < r->line_count; i++) starts[i] = r->chunk->buf + (uintptr_t)starts[i];
    add_items_sorted_list(starts, r->line_count, sizeof(void*), r->compare_line, r->sorter);
  }
  line_writer w;
  if (!open_writer(&w, out)) return 0;
  const char* previous = nullptr;
  for (uint32_t i = 0; i < r->line_count; i++) {
    // Sorted lines lie all over the chunk: fetch a few ahead.
    if (i + 16 < r->line_count) __builtin_prefetch(starts[i + 16]);
    const char* line = (const char*)starts[i];
    if (r->unique && previous && strcmp(previous, line) == 0) continue;
    write_line(&w, line, strlen(line));
    previous = line;
  }
  return close_writer(&w);
}

void reset_chunk(run* r) {
  r->line_count = 0;
  r->bytes_used = 0;
  r->chunk->len = 0;
}

// Writes the current chunk to a new chunk file. The file is created exclusively under
// "<input>.tmp.tsort<j>." (or "tmp.tsort<j>." for standard input) and six unique
// characters, so that a name planted beforehand is never opened and concurrent sorts
// never meet. 1, or 0 (reported) when the file cannot be created, written or closed.
int32_t tsort_dump(run* r) {
  uint32_t j = r->chunk_files;
  if (strcmp(r->input, "-") == 0) {
    set_printf_d_string(r->name, "tmp.tsort%d.XXXXXX", (int)j);
  } else {
    set_printf_d_string(r->name, "%s.tmp.tsort%d.XXXXXX", r->input, (int)j);
  }
  int fd = mkostemp(r->name->buf, O_CLOEXEC);
  if (fd < 0) {
    REPORT_ERROR(ERR_ERROR, "file %s can not be opened file for writing. errno=%d\n", r->name->buf, errno);
    return 0;
  }
  if (!set_d_strings(r->names, j, r->name->buf)) {
    close(fd);
    unlink(r->name->buf);
    return 0;
  }
  r->chunk_files = j + 1;
  FILE* f = fdopen(fd, "w");
  if (!f) {
    close(fd);
    REPORT_ERROR(ERR_ERROR, "file %s can not be opened file for writing. errno=%d\n", r->name->buf, errno);
    return 0;
  }
  int32_t written = write_sorted_chunk(r, f);
  int32_t closed = fclose(f) == 0;
  if (!written || !closed) {
    REPORT_ERROR(ERR_ERROR, "file %s could not be written. errno=%d\n", r->name->buf, errno);
    return 0;
  }
  reset_chunk(r);
  return 1;
}

// Deletes every chunk file made so far.
void delete_chunk_files(run* r) {
  for (uint32_t j = 0; j < r->chunk_files; j++) unlink(get_d_strings(nullptr, r->names, j));
}

// Appends a line of len bytes to the chunk, dumping the chunk first when the line
// would pass the budget. 1, or 0 when a dump or the buffer failed.
int32_t add_line(run* r, const char* line, uint64_t len) {
  if (r->line_count && r->bytes_used + len > r->chunk_size && !tsort_dump(r)) return 0;
  // Eight bytes past the line's NUL stay readable for its key.
  if (!reserve_d_string(r->chunk, r->bytes_used + len + 9)) return 0;
  uint64_t at = r->bytes_used;
  if (r->line_count >= r->starts->size && !set_ptr_array(r->starts, r->line_count, r->chunk)) return 0;
  r->starts->items[r->line_count] = (void*)(uintptr_t)at;
  memcpy(r->chunk->buf + at, line, len);
  r->chunk->buf[at + len] = 0;
  r->line_count++;
  r->bytes_used = at + len + 1;
  return 1;
}

FILE* open_output(const char* output) {
  FILE* out = strcmp(output, "-") == 0 ? stdout : fopen(output, "we");
  if (!out) REPORT_ERROR(ERR_ERROR, "%s: cannot open file for writing\n", output);
  return out;
}

// Stores chunk number j and line in the record and queues it. 1, or 0 when no memory.
int32_t queue_record(run* r, d_string* record, uint32_t j, const d_string* line) {
  if (!reserve_d_string(record, line->len + 10)) return 0;
  memcpy(record->buf, &j, 4);
  memcpy(record->buf + 4, line->buf, line->len + 1);
  return push_sorted_list(r->sorter, record->buf) > 0;
}

// Merges the chunk files into output. 1, or 0 when a chunk file cannot be reopened
// (then no output is made), or the output cannot be opened, written or closed.
int32_t merge_chunks(run* r, const char* output) {
  uint32_t n = r->chunk_files;
  FILE** files = (FILE**)alloc_zeroed_mem((uint64_t)n * sizeof(FILE*));
  d_string** records = (d_string**)alloc_zeroed_mem((uint64_t)n * sizeof(d_string*));
  d_string* line = new_d_string(1024);
  d_string* last = new_d_string(1024);
  sorted_list* queue = new_min_sorted_list(n, r->compare_record);
  int32_t ok = files && records && line && last && queue;
  for (uint32_t j = 0; ok && j < n; j++) {
    const char* name = get_d_strings(nullptr, r->names, j);
    int fd = open(name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    files[j] = fd < 0 ? nullptr : fdopen(fd, "r");
    if (!files[j]) {
      if (fd >= 0) close(fd);
      ok = 0;
    } else if (!(records[j] = new_d_string(1024))) {
      ok = 0;
    }
  }
  FILE* out = ok ? open_output(output) : nullptr;
  if (!out) ok = 0;
  if (ok) {
    sorted_list* chunk_sorter = r->sorter;
    r->sorter = queue;
    for (uint32_t j = 0; ok && j < n; j++) {
      if (read_line_d_string(line, files[j])) {
        ok = queue_record(r, records[j], j, line);
      }
    }
    uint32_t last_chunk = 0;
    int32_t has_last = 0;
    while (ok && !is_empty_sorted_list(queue)) {
      const char* record = (const char*)pop_sorted_list(queue);
      uint32_t j;
      memcpy(&j, record, 4);
      const char* text = record + 4;
      if (!(r->unique && has_last && last_chunk != j && strcmp(last->buf, text) == 0)) {
        fputs(text, out);
        putc('\n', out);
      }
      set_d_string(last, text);
      last_chunk = j;
      has_last = 1;
      if (read_line_d_string(line, files[j])) {
        ok = queue_record(r, records[j], j, line);
      } else {
        if (ferror(files[j])) ok = 0;
        fclose(files[j]);
        files[j] = nullptr;
      }
    }
    r->sorter = chunk_sorter;
    if (ferror(out)) ok = 0;
  }
  if (out && fclose(out) != 0) ok = 0;
  for (uint32_t j = 0; j < n; j++) {
    if (files && files[j]) fclose(files[j]);
    if (records) free_d_string(records[j]);
  }
  free_mem(files);
  free_mem(records);
  free_d_string(line);
  free_d_string(last);
  release_sorted_list(queue, 0);
  return ok;
}

// Text order: the chunk files merged through a tree of losers over each
// file's current line and its eight-byte key. Equal lines are the same bytes,
// so which file gives one first does not show in the output.
struct text_merge {
  line_reader* readers;
  keyed_line* heads;     // each file's current line, keyed
  uint64_t* lengths;
  uint8_t* done;         // 1 once a file has no line left
  uint32_t* losers;      // losers[t] for the inner nodes 1 .. n - 1
  uint32_t n;
  int32_t descending;
};

inline bool head_before(const text_merge* m, uint32_t a, uint32_t b) {
  if (m->done[a]) return false;
  if (m->done[b]) return true;
  return m->descending ? text_before(m->heads[b], m->heads[a]) : text_before(m->heads[a], m->heads[b]);
}

// Reads file j's next line into its head.
void advance_head(text_merge* m, uint32_t j, int32_t* ok) {
  const char* line;
  uint64_t len;
  if (next_line(&m->readers[j], &line, &len, ok)) {
    // The line ends at len: its key takes no byte past it.
    ((char*)line)[len] = 0;  // the LF (or the byte past the buffer's last line) becomes the NUL
    m->heads[j] = {prefix_of(line, len), line};
    m->lengths[j] = len;
  } else {
    m->done[j] = 1;
  }
}

// The winner of the subtree under node t, its losers stored on the way.
uint32_t play(text_merge* m, uint32_t t) {
  if (t >= m->n) return t - m->n;
  uint32_t a = play(m, 2 * t), b = play(m, 2 * t + 1);
  if (head_before(m, b, a)) {
    m->losers[t] = a;
    return b;
  }
  m->losers[t] = b;
  return a;
}

int32_t merge_text_chunks(run* r, const char* output) {
  uint32_t n = r->chunk_files;
  text_merge m = {};
  m.n = n;
  m.descending = r->descending;
  m.readers = (line_reader*)alloc_zeroed_mem((uint64_t)n * sizeof(line_reader));
  m.heads = (keyed_line*)alloc_mem((uint64_t)n * sizeof(keyed_line));
  m.lengths = (uint64_t*)alloc_mem((uint64_t)n * sizeof(uint64_t));
  m.done = (uint8_t*)alloc_zeroed_mem(n);
  m.losers = (uint32_t*)alloc_zeroed_mem((uint64_t)n * sizeof(uint32_t));
  d_string* last = new_d_string(1024);
  int32_t ok = m.readers && m.heads && m.lengths && m.done && m.losers && last;
  // Small chunks make many small files: their blocks stay small too.
  uint64_t block = r->chunk_size < 4096 ? 4096 : r->chunk_size > 65536 ? 65536 : r->chunk_size;
  for (uint32_t j = 0; ok && j < n; j++) {
    const char* name = get_d_strings(nullptr, r->names, j);
    int fd = open(name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    FILE* f = fd < 0 ? nullptr : fdopen(fd, "r");
    if (!f) {
      if (fd >= 0) close(fd);
      ok = 0;
    } else if (!open_reader(&m.readers[j], f, block)) {
      fclose(f);
      ok = 0;
    }
  }
  FILE* out = ok ? open_output(output) : nullptr;
  if (!out) ok = 0;
  line_writer w = {};
  if (ok && !open_writer(&w, out)) ok = 0;
  if (ok) {
    for (uint32_t j = 0; j < n; j++) advance_head(&m, j, &ok);
    uint32_t winner = n == 1 ? 0 : play(&m, 1);
    uint32_t last_chunk = 0;
    int32_t has_last = 0;
    while (ok && !m.done[winner]) {
      const char* text = m.heads[winner].text;
      uint64_t len = m.lengths[winner];
      if (r->unique) {
        if (!(has_last && last_chunk != winner && strcmp(last->buf, text) == 0)) write_line(&w, text, len);
        set_d_string(last, text);
        last_chunk = winner;
        has_last = 1;
      } else {
        write_line(&w, text, len);
      }
      advance_head(&m, winner, &ok);
      for (uint32_t t = (winner + n) / 2; t >= 1; t /= 2) {
        if (head_before(&m, m.losers[t], winner)) {
          uint32_t beaten = winner;
          winner = m.losers[t];
          m.losers[t] = beaten;
        }
      }
    }
    for (uint32_t j = 0; j < n; j++) {
      if (ferror(m.readers[j].stream)) ok = 0;
    }
    if (!close_writer(&w)) ok = 0;
  }
  free_mem(w.buf);
  if (out && fclose(out) != 0) ok = 0;
  for (uint32_t j = 0; m.readers && j < n; j++) {
    if (m.readers[j].stream) fclose(m.readers[j].stream);
    free_mem(m.readers[j].buf);
  }
  free_mem(m.readers);
  free_mem(m.heads);
  free_mem(m.lengths);
  free_mem(m.done);
  free_mem(m.losers);
  free_d_string(last);
  return ok;
}

// Sorts the single chunk straight into output. 1, or 0 when the output cannot be
// opened, written or closed.
int32_t write_single_chunk(run* r, const char* output) {
  FILE* out = open_output(output);
  if (!out) return 0;
  int32_t ok = write_sorted_chunk(r, out);
  if (fclose(out) != 0) ok = 0;
  return ok;
}

}  // namespace

int32_t t_sort(const char* input, const char* output, int32_t mode, int32_t descending, int32_t unique,
               uint32_t chunk_size) {
  FILE* in = strcmp(input, "-") == 0 ? stdin : fopen(input, "re");
  if (!in) return -1;
  run r = {};
  r.input = input;
  r.unique = unique;
  r.chunk_size = chunk_size;
  r.text_order = mode == 0;
  r.descending = descending;
  pick_comparators(order_of(mode, descending), &r.compare_line, &r.compare_record);
  r.chunk = new_d_string((uint64_t)chunk_size + 9);  // capacity chunk size + 10
  r.starts = new_ptr_array(1024);
  r.sorter = new_sorted_list(1024, r.compare_line);
  r.names = new_d_strings(16);
  r.name = new_d_string(strlen(input) + 100);
  line_reader reader = {};
  int32_t ok = r.chunk && r.starts && r.sorter && r.names && r.name && open_reader(&reader, in, READ_BLOCK);
  const char* line;
  uint64_t len;
  while (ok && next_line(&reader, &line, &len, &ok)) {
    if (len) ok = add_line(&r, line, len);
  }
  free_mem(reader.buf);
  if (ok && ferror(in)) ok = 0;
  if (ok) {
    if (!r.chunk_files) {
      ok = write_single_chunk(&r, output);
    } else {
      ok = (!r.line_count || tsort_dump(&r)) && (r.text_order ? merge_text_chunks(&r, output) : merge_chunks(&r, output));
    }
  }
  if (r.names) delete_chunk_files(&r);
  free_d_string(r.name);
  if (r.names) free_d_strings(r.names, r.names->owner);
  release_sorted_list(r.sorter, 0);
  free_array(r.starts);
  free_mem(r.keyed);
  free_d_string(r.chunk);
  if (fclose(in) != 0) ok = 0;
  return ok ? 0 : -1;
}
