// List lines into tree paths, chunks, and the binary counter of partial
// automata that merges them.
#include "automata/at_l13/at_l13_list.h"

#include <string.h>

#include "containers/hash/hash_lset.h"
#include "automata/at_l13/at_l13.h"
#include "automata/at_l13/at_l13_list_internal.h"
#include "automata/at_l13/at_l13_minimize.h"
#include "automata/at_l13/at_l13_union.h"
#include "automata/fso_props/fso_props.h"
#include "automata/fsobject/fsobject.h"
#include "memory/mem/mem.h"
#include "base/regions/plmr.h"
#include "base/dstring/d_string.h"
#include "base/error/error.h"
#include "base/load/load.h"
#include "base/runtime/wrappers.h"

namespace {

// Quiet unless the host asks for progress: a build is otherwise silent.
int32_t quiet_flag = 1;
// A builder that wants its own list compiles silent, whatever other threads do.
thread_local int32_t thread_quiet_flag = 0;

constexpr uint32_t WORK_BLOCK_BYTES = 10000;
constexpr uint32_t LIST_PAIR_TABLE = 200000;
// Slots of the binary counter: its depth grows with the logarithm of the
// number of chunks, so it never comes near this.
constexpr uint32_t COUNTER_SLOTS = 1000;

inline int32_t hex_value(uint8_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The byte that the escape at p[0] = '\\' stands for (-1 when the backslash
// stays), with *used the bytes after the backslash it takes.
int32_t escaped(const uint8_t* p, uint64_t left, bool extended, uint32_t* used) {
  *used = 1;
  if (left < 2) return -1;
  switch (p[1]) {
    case 'n': return '\n';
    case 'r': return '\r';
    case 'c': return extended ? -1 : ',';
    case 't': return extended ? '\t' : -1;
    case '\\': return extended ? '\\' : -1;
    case '/': return extended ? '/' : -1;
    case 'x': {
      if (!extended || left < 4) return -1;
      int32_t hi = hex_value(p[2]), lo = hex_value(p[3]);
      if (hi < 0 || lo < 0) return -1;
      *used = 3;
      return hi * 16 + lo;
    }
    default: return -1;
  }
}

void decode(d_string* out, const char* text, uint64_t n, bool extended) {
  reset_d_string(out);
  const uint8_t* p = (const uint8_t*)text;
  for (uint64_t i = 0; i < n; i++) {
    if (p[i] == '\\') {
      uint32_t used;
      int32_t b = escaped(p + i, n - i, extended, &used);
      if (b >= 0) {
        append_char_d_string(out, (char)b);
        i += used;
        continue;
      }
    }
    append_char_d_string(out, (char)p[i]);
  }
}

inline bool extended_escapes(int32_t mode) { return mode == 3 || mode == 4; }

// An at_l13 with room for the states of two inputs, within the format's limit.
at_l13* merge_target(at_l13* a, at_l13* b) {
  uint64_t n = (uint64_t)a->nb_states + b->nb_states;
  return init_at_l13(n < AT_L13_MAX_STATES ? (uint32_t)n : AT_L13_MAX_STATES - 1);
}

// Unites first and second into *out (made when missing), minimizes the result
// and leaves it in first's slot, the two inputs cleared and first's old
// automaton in *out.
// False when memory ran out (nothing moved then).
bool merge_slots(at_l13** first, at_l13** second, at_l13** out, int32_t rebuild, hash_lpair* pairs, plmr* work,
                 plmr* keys) {
  if (!*out && !(*out = merge_target(*first, *second))) return false;
  if (union_l13_buff(*out, *first, *second, pairs) != 1 || !minimize_at_l13(*out, rebuild, work, keys)) return false;
  clear_at_l13(*first);
  clear_at_l13(*second);
  at_l13* result = *out;
  *out = *first;
  *first = result;
  return true;
}

}  // namespace

void set_quiet_builders(int32_t flag) { quiet_flag = flag; }

bool progress_on_builders(void) { return !quiet_flag && !thread_quiet_flag; }

int32_t set_thread_quiet_builders(int32_t flag) {
  int32_t was = thread_quiet_flag;
  thread_quiet_flag = flag;
  return was;
}

void set_chunk_flags(fso_props* p) {
  p->deterministic = p->accessible = p->coaccessible = p->ordered = p->acyclic = FSO_YES;
  p->subsequential[0] = FSO_YES;
  p->ambiguous = FSO_NO;
}

void progress_builders(uint32_t n) {
  if (progress_on_builders()) REPORT_ERROR(ERR_MESSAGE, "%d...", (int32_t)n);
}

void progress_done_builders(void) {
  if (progress_on_builders()) REPORT_ERROR(ERR_MESSAGE, "done.");
}

void decode_list_word(d_string* word, const d_string* line, int32_t mode) {
  decode(word, line->buf, line->len, extended_escapes(mode));
}

list_line parse_list_line(d_string* word, uint32_t* value, const d_string* line, int32_t mode, uint8_t separator,
                          bool with_separator) {
  const char* p = line->buf;
  uint64_t n = line->len;
  if (n == 0) return list_line::empty;
  if (!with_separator || mode == 2 || mode == 3) {
    decode_list_word(word, line, mode);
    *value = LIST_WORD_VALUE;
    return list_line::word;
  }
  if (mode == 4) {
    const char* last = nullptr;
    for (uint64_t i = n; i-- > 0;)
      if ((uint8_t)p[i] == separator) {
        last = p + i;
        break;
      }
    if (!last || last == p) {
      reset_d_string(word);
      *value = LIST_WORD_VALUE;
      return list_line::word;
    }
    decode(word, p, (uint64_t)(last - p), true);
    *value = (uint32_t)parse_int_string(last + 1) + 1;
    return list_line::word;
  }
  // Modes 0 and 1 (any other mode reads as mode 1).
  const char* first = (const char*)memchr(p, separator, n);
  if (!first) return list_line::no_separator;
  decode(word, p, (uint64_t)(first - p), false);
  *value = mode == 0 ? (uint32_t)parse_int_string(first + 1) + 1 : LIST_WORD_VALUE;
  return list_line::word;
}

int32_t add_path_tree_atl13(at_l13* a, uint32_t start, const char* word, uint32_t value) {
  if (!*word || start >= a->nb_states) return 1;
  uint32_t s = start;
  const uint8_t* p = (const uint8_t*)word;
  for (; *p; p++) {
    at_l13_trans* t = a->states[s].first;
    while (t && label_of_trans_at_l13(t->word) != *p) t = t->next;
    if (!t) break;
    s = arr_state_of_trans_at_l13(t->word);
  }
  a->props->minimal = FSO_NO;
  if (!*p) {
    uint32_t old = a->states[s].value;
    if (old == 0) {
      a->states[s].value = value;
    } else if (old != value) {
      REPORT_ERROR(ERR_ERROR,
                   "The automaton contains a path labeled \"%s\", associated with a terminal state of type %d, which "
                   "is incompatible with the new one (%d).\n",
                   word, (int32_t)old, (int32_t)value);
    }
    return 1;
  }
  for (; *p; p++) {
    uint32_t n = add_state_atl13(a);
    if (!n) return 0;
    if (!add_trans_at_l13(a, s, *p, n - 1)) return 0;
    s = n - 1;
  }
  a->states[s].value = value;
  return 1;
}

namespace {

// One chunk of lst_atl13_buff; *failed is set when a word could not be added
// or the line buffers could not be made (no memory, or the state bound).
uint32_t read_chunk(at_l13* a, FILE* stream, int32_t with_separator, uint8_t separator, uint32_t line_count,
                    int32_t mode, bool* failed) {
  *failed = false;
  clear_at_l13(a);
  if (!add_state_atl13(a)) {
    *failed = true;
    return 0;
  }
  if (line_count == 0) line_count = 1;
  d_string* line = new_d_string(1024);
  d_string* word = new_d_string(256);
  if (!line || !word) {
    free_d_string(line);
    free_d_string(word);
    *failed = true;
    return 0;
  }
  uint32_t read = 0;
  bool complete = true;
  while (read < line_count && read_line_d_string(line, stream)) {
    read++;
    uint32_t value;
    list_line kind = parse_list_line(word, &value, line, mode, separator, with_separator != 0);
    if (kind == list_line::no_separator) {
      REPORT_ERROR(ERR_ERROR, "The line\n%s\n is incorrectly formatted. One separator '%c' is expected.\n", line->buf,
                   (int)separator);
      complete = false;
      break;
    }
    if (kind == list_line::word && !add_path_tree_atl13(a, 0, word->buf, value)) {
      *failed = true;
      complete = false;
      break;
    }
  }
  free_d_string(line);
  free_d_string(word);
  if (complete) set_chunk_flags(a->props);
  return read;
}

}  // namespace

uint32_t lst_atl13_buff(at_l13* a, FILE* stream, int32_t with_separator, uint8_t separator, uint32_t line_count,
                        int32_t mode) {
  bool failed;
  return read_chunk(a, stream, with_separator, separator, line_count, mode, &failed);
}

at_l13* build_from_list_file_at_l13(FILE* stream, uint8_t separator, uint32_t chunk, int32_t mode) {
  if (chunk == 0) chunk = 1;
  plmr* work = new_plmr(WORK_BLOCK_BYTES);
  plmr* keys = new_plmr(WORK_BLOCK_BYTES);
  hash_lpair* pairs = new_hash_lpair(LIST_PAIR_TABLE);
  at_l13** slots = (at_l13**)alloc_zeroed_mem(COUNTER_SLOTS * sizeof(at_l13*));
  uint32_t* levels = (uint32_t*)alloc_zeroed_mem(COUNTER_SLOTS * sizeof(uint32_t));
  at_l13* result = nullptr;
  if (work && keys && pairs && slots && levels && (slots[0] = init_at_l13(LIST_CHUNK_CAPACITY))) {
    int32_t with_separator = mode == 2 || mode == 3 ? 0 : 1;
    progress_builders(0);
    uint32_t filled = 0, total = 0;
    // A word left out would make a smaller automaton than the list: no automaton then.
    bool failed = false;
    while (!failed && !feof(stream) && !ferror(stream)) {
      uint32_t i = filled;
      if (!slots[i] && !(slots[i] = init_at_l13(LIST_CHUNK_CAPACITY))) {
        failed = true;
        break;
      }
      read_chunk(slots[i], stream, with_separator, separator, chunk, mode, &failed);
      if (failed) break;
      total += chunk;
      progress_builders(total);
      if (!minimize_at_l13(slots[i], 0, work, keys)) {
        failed = true;
        break;
      }
      levels[i] = 1;
      for (; !failed && i > 0 && levels[i] == levels[i - 1]; i--) {
        failed = !merge_slots(&slots[i - 1], &slots[i], &slots[i + 1], 0, pairs, work, keys);
        levels[i - 1]++;
      }
      filled = i + 1;
    }
    progress_done_builders();
    for (uint32_t d = filled; !failed && d > 1; d--)
      failed = !merge_slots(&slots[d - 2], &slots[d - 1], &slots[d], d == 2, pairs, work, keys);
    if (!failed && minimize_at_l13(slots[0], 0, work, keys)) {
      result = slots[0];
      slots[0] = nullptr;
    }
  }
  if (slots)
    for (uint32_t i = 0; i < COUNTER_SLOTS; i++) free_at_l13(slots[i]);
  free_mem(slots);
  free_mem(levels);
  free_hash_lpair(pairs);
  free_plmr(work);
  free_plmr(keys);
  return result;
}
