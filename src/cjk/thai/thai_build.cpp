/*
 * Builds Thai tokenizer files in two ways. build_thai_tokenizer sends word lists through a chain
 * of text files in the working directory, where each step reads what an earlier one wrote:
 * template, sorted template, numbered 16-bit words, filtered words, then the word automaton. The
 * steps share one build struct whose buffers are overwritten as they go, so their order is fixed,
 * and the first step that returns false stops the rest. build_thai_tokenizer_from_lists compiles
 * two 16-bit lists straight into automata. Both end in write_output, which opens the output file
 * only once the data is complete.
 */
#include "cjk/thai/thai_build.h"

#include <string.h>

#include "cjk/thai/thai_utkzo.h"
#include "containers/hash/hash_string.h"
#include "containers/external_sort/t_sort.h"
#include "encoding/chmap/chmap_convert.h"
#include "automata/at_l44/at_l44_list.h"
#include "automata/fsobject/fsobject.h"
#include "memory/mem/mem.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "base/dstrings/d_ustring.h"
#include "base/encoding/encoding.h"
#include "base/error/error.h"
#include "base/load/load.h"
#include "base/runtime/wrappers.h"
#include "base/stream/stream.h"
#include "unicode/utf8/utf16.h"

namespace {

constexpr uint32_t LIST_CHUNK = 65536;
constexpr uint32_t SORT_CHUNK = 10000000;
constexpr uint32_t WORD_TABLE_BUCKETS = 1000000;

// Everything one dictionary build holds; released by finish().
struct build {
  d_string* line;
  d_string* word;
  // Holds the joined unit lengths in step 1 and the marked hash key in step 3, so its contents
  // must not be relied on across steps.
  d_string* lengths;
  // Overwritten by each in_dir call; a path needed beyond the next call has to be copied, as
  // keep_words does.
  d_string* path;
  // Left filled by unit_length: callers read the converted word from here, not only its length.
  d_ustring* units;
  d_ustring* line16;
  hash_string* infos;       // information string -> id
  hash_string* written;     // words already in dicnum.txt
  d_strings* info_texts;    // by id
  d_strings* kept_words;    // UTF-8 words, sorted, each once
  int_array* kept_infos;    // id of each kept word
  thai_data* data;
};

// Runs after success and failure alike, so fields may still be null when a step stopped early;
// written, for one, is made only in step 5.
void finish(build& b) {
  free_d_string(b.line);
  free_d_string(b.word);
  free_d_string(b.lengths);
  free_d_string(b.path);
  free_d_ustring(b.units);
  free_d_ustring(b.line16);
  if (b.infos) free_hash_string(b.infos);
  if (b.written) free_hash_string(b.written);
  free_d_strings(b.info_texts, 0);
  free_d_strings(b.kept_words, 0);
  free_array(b.kept_infos);
  free_thai_data(b.data, 0);
}

bool start(build& b) {
  return (b.line = new_d_string(1024)) && (b.word = new_d_string(1024)) && (b.lengths = new_d_string(64)) &&
         (b.path = new_d_string(256)) && (b.units = new_d_ustring(256)) && (b.line16 = new_d_ustring(256)) &&
         (b.infos = new_hash_string(1000, 0)) && (b.info_texts = new_d_strings(100)) &&
         (b.kept_words = new_d_strings(1000)) && (b.kept_infos = new_int_array(1000)) &&
         (b.data = new_thai_data());
}

// Nothing is put between dir and name, so each name brings its own slash: "work" and "/dicnum.txt"
// give "work/dicnum.txt".
const char* in_dir(build& b, const char* dir, const char* name) {
  set_printf_d_string(b.path, "%s%s", dir, name);
  return b.path->buf;
}

// Units of UTF-8 text after conversion through map.
uint32_t unit_length(build& b, const char* text, uint32_t n, const chmap* map) {
  // Empty text returns before the conversion and leaves the previous word in b.units, so callers
  // must test for 0 before they use that buffer.
  if (n == 0) return 0;
  touni16_map_chmap(b.units, text, n, ENCODING_UTF8, map);
  return b.units->length;
}

// Lines a list build takes: not empty, no comma.
bool usable_line(const d_string* line) { return line->len > 0 && !strchr(line->buf, ','); }

// Step 1: the segmented list into the template.
bool write_segmented(build& b, const char* list, const char* dir, const chmap* map) {
  FILE* in = open_stream(list, "rb");
  FILE* out = open_stream(in_dir(b, dir, "/dic-templ.txt"), "wb");
  if (!in || !out) {
    if (in) fclose(in);
    if (out) fclose(out);
    // The file that failed: the list, or the template in the working directory.
    REPORT_ERROR(ERR_ERROR, "Cannot open template file: %s\n", in ? b.path->buf : list);
    return false;
  }
  while (read_line_d_string(b.line, in)) {
    if (!usable_line(b.line)) continue;
    clear_d_string(b.word);
    clear_d_string(b.lengths);
    const char* p = b.line->buf;
    // Takes one sub-word per turn. For "ab/cde", with a map that gives one unit per letter, word
    // grows to "ab" and "abcde" while lengths grows to "2" and "2/3"; the line written is
    // "abcde,2/3".
    while (true) {
      const char* slash = strchr(p, '/');
      const uint32_t n = slash ? (uint32_t)(slash - p) : (uint32_t)strlen(p);
      append_n_d_string(b.word, p, n);
      if (b.lengths->len) append_char_d_string(b.lengths, '/');
      // Lengths count converted units, not UTF-8 bytes, because the tokenizer cuts 16-bit text: a
      // Thai letter takes three bytes but only one UTF-16 unit.
      append_int_d_string(b.lengths, (int32_t)unit_length(b, p, n, map));
      if (!slash) break;
      p = slash + 1;
    }
    fprintf(out, "%s,%s\n", b.word->buf, b.lengths->buf);
  }
  fclose(in);
  fclose(out);
  return true;
}

// Step 2: the plain list appended to the template.
bool write_plain(build& b, const char* list, const char* dir, const chmap* map) {
  FILE* in = open_stream(list, "rb");
  // Appending keeps the lines of the segmented step, or of a template already there. Repeating a
  // build without a segmented list adds the plain words again; keep_words drops such repeats.
  FILE* out = open_stream(in_dir(b, dir, "/dic-templ.txt"), "ab");
  if (!in || !out) {
    if (in) fclose(in);
    if (out) fclose(out);
    // The file that failed: the list, or the template in the working directory.
    REPORT_ERROR(ERR_ERROR, "Cannot open template file: %s\n", in ? b.path->buf : list);
    return false;
  }
  while (read_line_d_string(b.line, in)) {
    if (!usable_line(b.line)) continue;
    // A single length covering the whole word makes it one token: "abc" becomes "abc,3" when each
    // letter gives one unit.
    fprintf(out, "%s,%d\n", b.line->buf, (int32_t)unit_length(b, b.line->buf, (uint32_t)b.line->len, map));
  }
  fclose(in);
  fclose(out);
  return true;
}

bool cannot_open_directory() {
  report_error_text(ERR_ERROR, "can't open working directory");
  return false;
}

// Step 3: the sorted template; the first line of each word wins.
bool keep_words(build& b, const char* dir) {
  // Copied because the next in_dir call overwrites b.path, and t_sort needs both paths at once.
  d_string* sorted = new_copy_d_string(in_dir(b, dir, "/dic-templ-sort.txt"));
  if (!sorted) return false;
  const int32_t r = t_sort(in_dir(b, dir, "/dic-templ.txt"), sorted->buf, 0, 0, 0, SORT_CHUNK);
  FILE* in = r == 0 ? open_stream(sorted->buf, "rb") : nullptr;
  free_d_string(sorted);
  if (!in) return cannot_open_directory();
  d_string* previous_line = new_d_string(1024);
  d_string* previous_word = new_d_string(1024);
  bool ok = previous_line && previous_word;
  bool first = true;
  while (ok && read_line_d_string(b.line, in)) {
    if (b.line->len == 0) continue;
    // previous_line holds the uncut line, since b.line is cut at its comma further down; comparing
    // after the cut would never match.
    if (!first && strcmp(b.line->buf, previous_line->buf) == 0) continue;
    set_d_string(previous_line, b.line->buf);
    const char* comma = strchr(b.line->buf, ',');
    const char* info = "";
    if (comma) {
      // Ends the word at the comma, while info keeps pointing at the text behind it in the same
      // buffer.
      b.line->buf[comma - b.line->buf] = 0;
      info = comma + 1;
    } else {
      // The word goes on with empty information. Its lengths then add up to 0, so write_dicnum
      // leaves it out as a length mismatch.
      report_error_text(ERR_ERROR, "the entry does not contains a ,");
    }
    // When "ab,1/1" is directly followed by "ab,2", the second line is dropped and "ab" keeps the
    // split 1/1.
    if (!first && strcmp(b.line->buf, previous_word->buf) == 0) continue;
    first = false;
    set_d_string(previous_word, b.line->buf);
    const uint32_t before = b.infos->count;
    // Keys get a mark in front, so that the empty information has one too.
    set_printf_d_string(b.lengths, "=%s", info);
    const uint32_t info_id = find_or_add_hash_string(b.lengths->buf, b.infos);
    if (info_id == QB_ABSENT) {
      ok = false;
      break;
    }
    // A text is appended only when the lookup added a key, which keeps its position in info_texts
    // equal to its id. The informations "2", "1/1", "2" get the ids 0, 1, 0 and leave two texts.
    if (b.infos->count > before) append_d_strings(b.info_texts, info);
    append_d_strings(b.kept_words, b.line->buf);
    set_int_array(b.kept_infos, b.kept_words->count - 1, (int32_t)info_id);
  }
  fclose(in);
  free_d_string(previous_line);
  free_d_string(previous_word);
  return ok;
}

// Records where in a word each Thai unit occurs; the tokenizer later uses this to refuse token
// borders. Bits add up over the words: a unit that starts one word and ends another gets both, and
// a one-unit word sets START and END together. The range test also keeps the index u[i] - 0x0E00
// between 1 and 0x5B.
void mark_classes(uint32_t* classes, const uint16_t* u, uint32_t n) {
  for (uint32_t i = 0; i < n; i++) {
    if (u[i] < 0x0E01 || u[i] > 0x0E5B) continue;
    uint32_t bits = 0;
    if (i == 0) bits |= THAI_CLASS_START;
    if (i == n - 1) bits |= THAI_CLASS_END;
    if (i > 0 && i < n - 1) bits |= THAI_CLASS_INSIDE;
    classes[u[i] - 0x0E00] |= bits;
  }
}

void write_ascii_utf16(FILE* f, const char* text) {
  for (const char* p = text; *p; p++) write_char_utf16((uint8_t)*p, f, 0);
}

// Step 4: pre-dicnum.txt and the class table.
bool write_pre_dicnum(build& b, const char* dir, const chmap* map) {
  FILE* out = open_stream(in_dir(b, dir, "/pre-dicnum.txt"), "wb");
  if (!out) return cannot_open_directory();
  char number[16];
  for (uint32_t i = 0; i < b.kept_words->count; i++) {
    const char* word = get_d_strings(nullptr, b.kept_words, i);
    const uint32_t n = unit_length(b, word, (uint32_t)strlen(word), map);
    if (n) write_str_utf16(b.units->units, out, 0);
    // Only the id goes into the file; write_dicnum and build_words look up the lengths behind it
    // in info_texts.
    snprintf(number, sizeof number, ",%d", get_int_array(b.kept_infos, i));
    write_ascii_utf16(out, number);
    write_char_utf16(0x000A, out, 0);
    // Must come before the next unit_length call, which overwrites the units of this word.
    mark_classes(b.data->classes, b.units->units, n);
  }
  // Buffered output may fail only when it is flushed, so the result of closing counts as part of
  // the writing.
  return fclose(out) == 0 || cannot_open_directory();
}

// The sum of the lengths of an information string; false after "Wrong tag\n".
bool sum_lengths(const char* info, uint32_t* sum) {
  // For "2/3" the slash adds 2 and the final zero adds 3, giving 5. An empty string gives 0.
  uint64_t total = 0, n = 0;
  for (const char* p = info;; p++) {
    if (*p >= '0' && *p <= '9') {
      n = n * 10 + (uint32_t)(*p - '0');
      // Clamping each number keeps the next n * 10 within 64 bits, so a very long digit string
      // cannot wrap round to a small, matching length.
      if (n > 0xFFFFFFFFu) n = 0xFFFFFFFFu;
    } else if (*p == '/' || *p == 0) {
      total += n;
      n = 0;
      if (*p == 0) break;
    } else {
      REPORT_ERROR(ERR_ERROR, "Wrong tag\n");
      return false;
    }
  }
  *sum = total > 0xFFFFFFFFu ? 0xFFFFFFFFu : (uint32_t)total;
  return true;
}

// Step 5: dicnum.txt, the words whose lengths fit.
bool write_dicnum(build& b, const char* dir) {
  FILE* in = open_stream(in_dir(b, dir, "/pre-dicnum.txt"), "rb");
  FILE* out = in ? open_stream(in_dir(b, dir, "/dicnum.txt"), "wb") : nullptr;
  if (!in || !out) {
    if (in) fclose(in);
    return cannot_open_directory();
  }
  // The list build reads little-endian unless a mark says otherwise.
  write_char_utf16(0xFEFF, out, 0);
  b.written = new_hash_string(WORD_TABLE_BUCKETS, 0);
  bool ok = b.written != nullptr;
  // pre-dicnum.txt has no byte-order mark, so reading must start in the big-endian order
  // write_pre_dicnum used.
  int32_t little_endian = 0;
  while (ok && read_line_d_ustring(b.line16, in, &little_endian)) {
    const uint16_t* u = b.line16->units;
    uint32_t comma = 0, n = 0;
    while (u[n]) n++;
    if (n == 0) continue;
    while (comma < n && u[comma] != ',') comma++;
    if (comma == n) {
      REPORT_ERROR(ERR_ERROR, "Missing comma\n");
      ok = false;
      break;
    }
    const uint32_t id = parse_number_d_ustring(u + comma + 1);
    uint32_t sum = 0;
    if (!sum_lengths(id < b.info_texts->count ? get_d_strings(nullptr, b.info_texts, id) : "", &sum)) {
      ok = false;
      break;
    }
    // The index of the comma is the word's length in units. For "abcde" it is 5, so lengths "2/3"
    // pass, while "2/2" drops the word with a warning and the build goes on. cut_match later needs
    // lengths that cover the matched word exactly.
    if (sum != comma) {
      REPORT_ERROR(ERR_WARNING, "length mismatch");
      continue;
    }
    // Words that differ in UTF-8 may become the same units through map; the first one stays. The
    // key length is in bytes, two per unit.
    if (find_bytes_hash_string(u, comma * 2, b.written) != QB_ABSENT) continue;
    set_bytes_hash_string(b.written, u, comma * 2, 1);
    for (uint32_t i = 0; i < n; i++) write_char_utf16(u[i], out, 0);
    write_char_utf16(0x000A, out, 0);
  }
  fclose(in);
  // fclose comes first in the expression so that the file is closed even when ok is already false.
  return (fclose(out) == 0 || cannot_open_directory()) && ok;
}

fsobject* list_automaton(FILE* f, int32_t mode) { return build_from_list_file_at_l44_fso(f, ',', LIST_CHUNK, mode); }

// Step 6: the word automaton and the entry strings.
bool build_words(build& b, const char* dir) {
  FILE* in = open_stream(in_dir(b, dir, "/dicnum.txt"), "rb");
  if (!in) return cannot_open_directory();
  b.data->words = list_automaton(in, 1);
  fclose(in);
  if (!b.data->words) return false;
  // The tokenizer takes the type of a final state minus 1 as the entry index, so the texts must be
  // appended in id order.
  b.data->entry_count = b.info_texts->count;
  for (uint32_t i = 0; i < b.info_texts->count; i++)
    append_d_strings(b.data->entries, get_d_strings(nullptr, b.info_texts, i));
  return true;
}

bool cannot_open(const char* path) {
  REPORT_ERROR(ERR_ERROR, "I can't open the file %s.", path);
  return false;
}

// Step 7: the separator automaton from the punctuation list.
bool build_separators(build& b, const char* list, const char* dir, const chmap* map) {
  FILE* in = open_stream(list, "rb");
  if (!in) return cannot_open(list);
  FILE* out = open_stream(in_dir(b, dir, "/punc-uni.txt"), "wb");
  if (!out) {
    fclose(in);
    return cannot_open(b.path->buf);
  }
  write_char_utf16(0xFEFF, out, 0);
  while (read_line_d_string(b.line, in)) {
    if (b.line->len == 0) continue;
    // A line that converts to no units writes only its line end, since b.units may still hold the
    // line before.
    if (unit_length(b, b.line->buf, (uint32_t)b.line->len, map)) write_str_utf16(b.units->units, out, 0);
    write_char_utf16(0x000A, out, 0);
  }
  fclose(in);
  // Closed before reopening, so that buffered units are in the file when the list build reads it.
  // b.path still names punc-uni.txt because in_dir was not called in between.
  fclose(out);
  in = open_stream(b.path->buf, "rb");
  if (!in) return cannot_open(b.path->buf);
  b.data->separators->automaton = list_automaton(in, 0);
  fclose(in);
  return b.data->separators->automaton != nullptr;
}

// Step 8: the tokenizer file.
bool write_output(const char* output, const thai_data* d) {
  FILE* out = output ? open_stream(output, "wb") : nullptr;
  if (!out) {
    REPORT_ERROR(ERR_ERROR, "Can't open file: %s", output ? output : "");
    return false;
  }
  write_uint32_stream(out, THAI_KIND);
  write_thai_data(out, d);
  return close_file_cookies(out) == 0;
}

}  // namespace

int32_t build_thai_tokenizer(const char* output, const char* plain_list, const char* punctuation_list,
                             const char* segmented_list, const char* dir, const chmap* map) {
  // Zeroed so that finish can tell which parts were made when start or a later step gives up.
  build b{};
  bool ok = dir && start(b);
  ok = ok && (!segmented_list || write_segmented(b, segmented_list, dir, map));
  ok = ok && (!plain_list || write_plain(b, plain_list, dir, map));
  ok = ok && keep_words(b, dir);
  if (ok && b.kept_words->count == 0) {
    // A tokenizer without words would hand out whole lines as tokens.
    REPORT_ERROR(ERR_ERROR, "No word to build the Thai tokenizer from: the word lists (%s, %s) hold none",
                 segmented_list ? segmented_list : "none", plain_list ? plain_list : "none");
    ok = false;
  }
  ok = ok && write_pre_dicnum(b, dir, map) && write_dicnum(b, dir) && build_words(b, dir);
  // cannot_open returns false, so a missing punctuation list is reported with an empty name and
  // ends the build before the output is opened.
  ok = ok && (punctuation_list ? build_separators(b, punctuation_list, dir, map) : cannot_open(""));
  ok = ok && write_output(output, b.data);
  finish(b);
  return ok ? 0 : -1;
}

int32_t build_thai_tokenizer_from_lists(const char* output, const char* dictionary_list,
                                        const char* punctuation_list) {
  if (!output) {
    REPORT_ERROR(ERR_ERROR, "Can't open file: %s", "");
    return -1;
  }
  // Checked before the output is made, so that no empty file is left behind.
  if (!dictionary_list || !punctuation_list) {
    report_error_text(ERR_ERROR, "punc and dictinoary are requiered to build thai dicitonary");
    return -1;
  }
  thai_data* d = new_thai_data();
  if (!d) return -1;
  bool ok = true;
  FILE* in = open_stream(dictionary_list, "rb");
  if (!in) ok = cannot_open(dictionary_list);
  if (ok) {
    d->words = list_automaton(in, 0);
    fclose(in);
    ok = d->words != nullptr;
    // An automaton of its start state alone holds no word: every line would
    // come out as one token.
    if (ok && d->words->nb_states < 2) {
      REPORT_ERROR(ERR_ERROR, "No word to build the Thai tokenizer from: %s holds none", dictionary_list);
      ok = false;
    }
  }
  // in is reused for the second list, and opened only if the dictionary gave a usable automaton;
  // its first stream is closed by then.
  if (ok && !(in = open_stream(punctuation_list, "rb"))) ok = cannot_open(punctuation_list);
  if (ok) {
    d->separators->automaton = list_automaton(in, 0);
    fclose(in);
    ok = d->separators->automaton != nullptr;
  }
  // The entry list stays empty: every word of this build is one whole token.
  ok = ok && write_output(output, d);
  free_thai_data(d, 0);
  return ok ? 0 : -1;
}
