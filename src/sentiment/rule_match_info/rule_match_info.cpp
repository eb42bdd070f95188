#include "sentiment/rule_match_info/rule_match_info.h"
#include "base/array/array_store.h"

#include <string.h>

#include <charconv>

#include "containers/hash/hash_string.h"
#include "memory/mem/mem.h"
#include "sentiment/results/sam_result.h"
#include "sentiment/xml/sam_xml.h"
#include "base/array/array_put.h"
#include "base/array/float_array.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "base/stream/stream.h"
#include "unicode/xml/xml_writer.h"

namespace {

constexpr uint32_t ARRAY_SIZE = 32;
// The per-match lists start with room for ARRAY_SIZE entries of LIST_SIZE
// bytes in all: clearing a list zeroes every entry it has room for, and a
// record cleared for each document of a stream must not zero a thousand.
constexpr uint32_t LIST_SIZE = 1024;
constexpr uint32_t TABLE_HINT = 10;


// set_d_strings(l, index, text) for text of n bytes. The entry after the
// last of a list cleared for the document (every one but the first) is
// appended, without measuring the text again or looking for an old entry to
// write over.
inline void set_text(d_strings* l, uint32_t index, const char* text, uint32_t n) {
  if (index == l->count && index > l->max_index)
    append_n_d_strings(l, text, n);
  else
    set_d_strings(l, index, text);
}

inline void set_text(d_strings* l, uint32_t index, const char* text) {
  size_t n = strlen(text);
  if (n < UINT32_MAX)
    set_text(l, index, text, (uint32_t)n);
  else
    set_d_strings(l, index, text);
}

// The row of match numbers of kind k; null before its first match.
inline int_array* kind_row(const rule_match_info* info, int32_t k) {
  const ptr_array* rows = info->by_kind->rows;
  return (uint32_t)k < rows->size ? (int_array*)rows->items[k] : nullptr;
}

// Match number i of kind k read from the kind's row (0 past its entries).
inline uint32_t nth_in_row(const int_array* row, uint32_t i) {
  return row ? (uint32_t)get_int_array(row, i) : 0;
}

// One match: its number, with every per-match list given an entry.
void add_match(rule_match_info* info, int32_t kind, int32_t start, int32_t end, const char* text,
               int32_t polarity, float rank, const char* feature, const char* product, const char* entity) {
  uint32_t c = info->match_count++;
  store_int_array(info->kinds, c, kind);
  store_int_array(info->starts, c, start);
  store_int_array(info->ends, c, end);
  store_int_array(info->polarities, c, polarity);
  store_float_array(info->ranks, c, rank);
  if (feature && *feature) set_text(info->feature_paths, c, feature); else set_text(info->feature_paths, c, "", 0);
  if (product && *product) set_text(info->product_names, c, product); else set_text(info->product_names, c, "", 0);
  if (entity && *entity) set_text(info->entity_names, c, entity); else set_text(info->entity_names, c, "", 0);
  set_text(info->matched_texts, c, text ? text : "");
  int32_t n = get_int_array(info->count_by_kind, (uint32_t)kind);
  // The kind's row once it exists: its entries are written inline.
  int_array* row = kind_row(info, kind);
  if (!row || !put_int_array(row, (uint32_t)n, (int32_t)c))
    set_int_array_2d(info->by_kind, (uint32_t)kind, (uint32_t)n, (int32_t)c);
  put_int_array(info->count_by_kind, (uint32_t)kind, n + 1);
}

const char* text_at(const d_strings* l, uint32_t j) { return get_d_strings(nullptr, l, j); }

float rank_at(const rule_match_info* info, uint32_t j) {
  float v;
  return get_float_array(info->ranks, j, &v);
}

uint32_t count_of_kind(const rule_match_info* info, int32_t k) {
  return (uint32_t)get_int_array(info->count_by_kind, (uint32_t)k);
}

// n bytes at the length: append_bytes_d_string's result, without the call
// while the buffer has room (a report is made of many short pieces).
inline void put_bytes(d_string* out, const char* bytes, uint64_t n) {
  if (out->capacity < out->len + n + 2) {
    append_bytes_d_string(out, bytes, n);
    return;
  }
  memcpy(out->buf + out->len, bytes, n);
  out->len += n;
  out->buf[out->len] = 0;
}

template <size_t N>
inline void put(d_string* out, const char (&text)[N]) {
  put_bytes(out, text, N - 1);
}

inline void put_char(d_string* out, char c) {
  if (out->capacity < out->len + 3) {
    append_char_d_string(out, c);
    return;
  }
  out->buf[out->len++] = c;
  out->buf[out->len] = 0;
}

// A constant piece with its length, measured once.
struct piece {
  const char* text;
  uint32_t length;
};

inline piece piece_of(const char* text) { return {text, (uint32_t)strlen(text)}; }
inline void put_piece(d_string* out, piece p) { put_bytes(out, p.text, p.length); }

// polarity_word_rule_match_info's word with its length.
inline piece polarity_piece(int32_t polarity) {
  switch (polarity) {
    case 1: return {"Positive", 8};
    case -1: return {"Negative", 8};
    case 0: return {"Neutral", 7};
    default: return {"Unknown", 7};
  }
}

void append_attribute(d_string* out, const char* name, const char* value) {
  append_char_d_string(out, ' ');
  append_fast_d_string(out, name);
  put(out, "=\"");
  append_escaped_xml_d_string(value, -1, 0, out);
  append_char_d_string(out, '"');
}

// The products of a table in its iteration order, each line from line().
struct product_lines {
  d_string* out;
  const rule_match_info* info;
  bool xml;
  bool dominance;
};

int32_t product_line(const uint8_t* key, uint32_t length, uint32_t value, void* user) {
  product_lines* p = (product_lines*)user;
  const char* name = (const char*)key;
  const char* word = p->dominance ? dominance_word_rule_match_info(value, p->info->mention_total)
                                  : value == 1 ? "Top 20%" : "Bottom 80%";
  if (!p->xml) {
    append_printf_d_string(p->out, "\t%s: %s\n", name, word);
    return 1;
  }
  const char* tag = p->dominance ? "productdom" : "productprom";
  append_printf_d_string(p->out, "\t\t<%s", tag);
  append_attribute(p->out, "product", name);
  append_printf_d_string(p->out, ">%s</%s>\n", word, tag);
  return 1;
}

void append_products(d_string* out, const rule_match_info* info, bool xml, bool dominance) {
  product_lines p{out, info, xml, dominance};
  foreach_hash_string(dominance ? info->mentions : info->prominence, product_line, &p);
}

// ---- the XML element

struct xml_section {
  int32_t kind;
  const char* element;   // the section's element; the item's drops "matchinfo"
  const char* item;
  const char* subject;   // attribute naming the product, path or entity; null for keywords
  bool polar;
};

constexpr xml_section XML_SECTIONS[] = {
    {0, "productdefmatchinfo", "productdef", "name", false},
    {5, "productrulematchinfo", "productrule", "name", true},
    {1, "featuredefmatchinfo", "featuredef", "path", false},
    {2, "featurerulematchinfo", "featurerule", "path", true},
    {3, "polaritykeywordmatchinfo", "polaritykeyword", nullptr, true},
    {4, "entitydefmatchinfo", "entitydef", "name", false},
};

const char* subject_of(const rule_match_info* info, int32_t kind, uint32_t j) {
  switch (kind) {
    case 0:
    case 5: return text_at(info->product_names, j);
    case 1:
    case 2: return text_at(info->feature_paths, j);
    case 4: return text_at(info->entity_names, j);
    default: return "";
  }
}

// Numbers of the match lines written without printf: a report has lines for
// every match, and the C library's formatting cost more than the rest of
// them. to_chars gives printf's bytes ("%d", and "%.4f" in the C locale).
void append_int(d_string* out, int32_t value) {
  // The widest value, "-2147483648", and the NUL after it.
  if (out->capacity >= out->len + 16) {
    char* end = std::to_chars(out->buf + out->len, out->buf + out->len + 12, value).ptr;
    out->len = (uint64_t)(end - out->buf);
    *end = 0;
    return;
  }
  char text[16];
  char* end = std::to_chars(text, text + sizeof text, value).ptr;
  put_bytes(out, text, (uint64_t)(end - text));
}

// The text of the rank written last: a report's ranks are mostly the same few
// rule weights, and formatting a double costs more than the rest of a line.
struct rank_text {
  uint32_t bits;
  bool set;
  uint32_t length;
  char text[64];  // the widest float has 39 digits before the point
};

void append_rank(d_string* out, float rank, rank_text& last) {
  uint32_t bits;
  memcpy(&bits, &rank, sizeof bits);
  if (!last.set || last.bits != bits) {
    char* end = std::to_chars(last.text, last.text + sizeof last.text, (double)rank, std::chars_format::fixed, 4).ptr;
    last.length = (uint32_t)(end - last.text);
    last.bits = bits;
    last.set = true;
  }
  put_bytes(out, last.text, last.length);
}

// A match line goes in through a cursor into room made once for the whole
// line: a report is mostly match lines, and checking the room, moving the
// length and ending the text for each of a line's dozen pieces cost more than
// copying them. room() is false when the report cannot grow; the line then
// goes piece by piece as far as memory allows.
inline bool room(d_string* out, uint64_t n) {
  return out->capacity >= out->len + n + 2 || reserve_d_string(out, 2 * (out->len + n) + 1004);
}

template <size_t N>
inline char* put_at(char* p, const char (&text)[N]) {
  memcpy(p, text, N - 1);
  return p + N - 1;
}

inline char* put_at(char* p, const char* bytes, uint64_t n) {
  memcpy(p, bytes, n);
  return p + n;
}

// "00" to "99".
constexpr char DIGIT_PAIRS[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// value as "%d" writes it, at most 11 bytes. Positions and match numbers are
// mostly below 10000: those go by digit pairs inline, the rest to to_chars.
inline char* put_int_at(char* p, int32_t value) {
  if (value < 0 || value >= 10000) return std::to_chars(p, p + 11, value).ptr;
  uint32_t u = (uint32_t)value;
  if (u < 10) {
    *p = (char)('0' + u);
    return p + 1;
  }
  if (u < 100) {
    memcpy(p, DIGIT_PAIRS + 2 * u, 2);
    return p + 2;
  }
  uint32_t high = u / 100, low = u % 100;
  if (high < 10) {
    *p = (char)('0' + high);
    memcpy(p + 1, DIGIT_PAIRS + 2 * low, 2);
    return p + 3;
  }
  memcpy(p, DIGIT_PAIRS + 2 * high, 2);
  memcpy(p + 2, DIGIT_PAIRS + 2 * low, 2);
  return p + 4;
}

inline char* put_rank_at(char* p, float rank, rank_text& last) {
  uint32_t bits;
  memcpy(&bits, &rank, sizeof bits);
  // A whole rank (rule weights mostly are) is its integer and ".0000", as
  // "%.4f" writes it; negative zero keeps its sign there and goes the long way.
  if (rank >= -1e9f && rank <= 1e9f && rank == (float)(int32_t)rank && !(bits == 0x80000000u)) {
    p = put_int_at(p, (int32_t)rank);
    return put_at(p, ".0000");
  }
  if (!last.set || last.bits != bits) {
    char* end = std::to_chars(last.text, last.text + sizeof last.text, (double)rank, std::chars_format::fixed, 4).ptr;
    last.length = (uint32_t)(end - last.text);
    last.bits = bits;
    last.set = true;
  }
  return put_at(p, last.text, last.length);
}

// Ends the text at the cursor.
inline void close_at(d_string* out, char* p) {
  *p = 0;
  out->len = (uint64_t)(p - out->buf);
}

// The report's pieces go at its length: once a writer's first piece is in, its
// length is its end, and measuring the growing report again for every piece
// made a report's writing grow with the square of its matches.
// A matched text as CDATA: in one piece unless it holds a "]".
inline void put_cdata(d_string* out, const char* text) {
  size_t n = strlen(text);
  if (memchr(text, ']', n)) {
    append_cdata_sam_xml(out, text, n);
    return;
  }
  put(out, "<![CDATA[");
  put_bytes(out, text, n);
  put(out, "]]>");
}

// Match j's polarity and rank when the section has them, its text and its end
// tag, after the attributes before them.
void put_item_tail(d_string* out, const rule_match_info* info, const xml_section& s, piece item, uint32_t j,
                   const char* text, rank_text& ranks) {
  if (s.polar) {
    put(out, " polarity=\"");
    put_piece(out, polarity_piece(get_int_array(info->polarities, j)));
    put(out, "\" rank=\"");
    append_rank(out, rank_at(info, j), ranks);
    put_char(out, '"');
  }
  put_char(out, '>');
  put_cdata(out, text);
  put(out, "</");
  put_piece(out, item);
  put(out, ">\n");
}

// Match j's element through the cursor; false, having written nothing, when
// the report cannot grow.
bool append_xml_item(d_string* out, const rule_match_info* info, const xml_section& s, piece item, uint32_t j,
                     rank_text& ranks) {
  const char* text = text_at(info->matched_texts, j);
  uint64_t n = strlen(text);
  // The constant pieces, two numbers, the polarity word and the rank.
  if (!room(out, 2 * (uint64_t)item.length + n + 200)) return false;
  char* p = put_at(out->buf + out->len, "\t\t<");
  p = put_at(p, item.text, item.length);
  p = put_at(p, " char_start=\"");
  p = put_int_at(p, get_int_array(info->starts, j));
  p = put_at(p, "\" char_end=\"");
  p = put_int_at(p, get_int_array(info->ends, j));
  *p++ = '"';
  if (s.subject) {
    // A name or path is escaped by the XML writer, at its own length.
    close_at(out, p);
    append_attribute(out, s.subject, subject_of(info, s.kind, j));
    if (!room(out, (uint64_t)item.length + n + 200)) {
      put_item_tail(out, info, s, item, j, text, ranks);
      return true;
    }
    p = out->buf + out->len;
  }
  if (s.polar) {
    p = put_at(p, " polarity=\"");
    piece word = polarity_piece(get_int_array(info->polarities, j));
    p = put_at(p, word.text, word.length);
    p = put_at(p, "\" rank=\"");
    p = put_rank_at(p, rank_at(info, j), ranks);
    *p++ = '"';
  }
  *p++ = '>';
  if (memchr(text, ']', n)) {
    close_at(out, p);
    append_cdata_sam_xml(out, text, n);
    put(out, "</");
    put_piece(out, item);
    put(out, ">\n");
    return true;
  }
  p = put_at(p, "<![CDATA[");
  p = put_at(p, text, n);
  p = put_at(p, "]]></");
  p = put_at(p, item.text, item.length);
  p = put_at(p, ">\n");
  close_at(out, p);
  return true;
}

void append_xml_section(d_string* out, const rule_match_info* info, const xml_section& s, rank_text& ranks) {
  uint32_t n = count_of_kind(info, s.kind);
  const int_array* row = kind_row(info, s.kind);
  const piece element = piece_of(s.element), item = piece_of(s.item);
  put(out, "\t<");
  put_piece(out, element);
  put(out, " nb_matches=\"");
  append_int(out, (int32_t)n);
  put(out, "\">\n");
  for (uint32_t i = 0; i < n; i++) {
    uint32_t j = nth_in_row(row, i);
    if (append_xml_item(out, info, s, item, j, ranks)) continue;
    put(out, "\t\t<");
    put_piece(out, item);
    put(out, " char_start=\"");
    append_int(out, get_int_array(info->starts, j));
    put(out, "\" char_end=\"");
    append_int(out, get_int_array(info->ends, j));
    put_char(out, '"');
    if (s.subject) append_attribute(out, s.subject, subject_of(info, s.kind, j));
    put_item_tail(out, info, s, item, j, text_at(info->matched_texts, j), ranks);
  }
  put(out, "\t</");
  put_piece(out, element);
  put(out, ">\n");
}

// ---- the text report

struct text_section {
  int32_t kind;
  const char* header;
};

// Each header follows its section's match count.
constexpr text_section TEXT_SECTIONS[] = {
    {0, " matches for product definitions:\n"},
    {1, " matches for feature definitions:\n"},
    {5, " matches for product rules:\n"},
    {2, " matches for feature rules:\n"},
    {3, " matches for keyword rules:\n"},
    {4, " matches for intermediate entity definitions:\n"},
};

// "(start-end): " then the kind's fields and the text, " : " between them.
void append_text_item(d_string* out, const rule_match_info* info, int32_t kind, uint32_t j, rank_text& ranks) {
  const char* subject = kind != 3 ? subject_of(info, kind, j) : "";
  const char* text = text_at(info->matched_texts, j);
  uint64_t ns = strlen(subject), n = strlen(text);
  if (room(out, ns + n + 200)) {
    char* p = out->buf + out->len;
    *p++ = '(';
    p = put_int_at(p, get_int_array(info->starts, j));
    *p++ = '-';
    p = put_int_at(p, get_int_array(info->ends, j));
    p = put_at(p, "): ");
    if (kind != 3) {
      p = put_at(p, subject, ns);
      p = put_at(p, " : ");
    }
    if (kind == 2 || kind == 3 || kind == 5) {
      piece word = polarity_piece(get_int_array(info->polarities, j));
      p = put_at(p, word.text, word.length);
      p = put_at(p, " : ");
      p = put_rank_at(p, rank_at(info, j), ranks);
      p = put_at(p, " : ");
    }
    p = put_at(p, text, n);
    *p++ = '\n';
    close_at(out, p);
    return;
  }
  put_char(out, '(');
  append_int(out, get_int_array(info->starts, j));
  put_char(out, '-');
  append_int(out, get_int_array(info->ends, j));
  put(out, "): ");
  if (kind != 3) {
    append_fast_d_string(out, subject_of(info, kind, j));
    put(out, " : ");
  }
  if (kind == 2 || kind == 3 || kind == 5) {
    put_piece(out, polarity_piece(get_int_array(info->polarities, j)));
    put(out, " : ");
    append_rank(out, rank_at(info, j), ranks);
    put(out, " : ");
  }
  put_bytes(out, text, n);
  put_char(out, '\n');
}

const char* state_word(uint32_t polarity) {
  switch (polarity) {
    case SAM_POSITIVE: return "Positive";
    case SAM_NEGATIVE: return "Negative";
    default: return "Neutral";
  }
}

// One product or feature line by its polarity state: the short form for 4,
// nothing for 5 (or a record never decided), the long form otherwise.
void append_state_line(d_string* out, const char* name, uint32_t polarity, float probability, float confidence,
                       const char* model_word) {
  if (polarity == SAM_UNCLASSIFIED) {
    append_printf_d_string(out, "%s: Test in rule-based model result is %s\n", name, "Unclassified");
    return;
  }
  if (polarity < SAM_POSITIVE || polarity > SAM_NEUTRAL) return;
  float p = probability * 100.0f, c = confidence * 100.0f;
  append_printf_d_string(out,
                         "%s: Test in %s model result is %s\nProbability to be positive is %.2f%% with confidence "
                         "%.2f%%\n",
                         name, model_word, state_word(polarity), (double)p, (double)c);
}

}  // namespace

rule_match_info* new_rule_match_info(void) {
  rule_match_info* info = (rule_match_info*)alloc_zeroed_mem(sizeof(rule_match_info));
  if (!info) return nullptr;
  info->kinds = new_int_array(ARRAY_SIZE);
  info->starts = new_int_array(ARRAY_SIZE);
  info->ends = new_int_array(ARRAY_SIZE);
  info->polarities = new_int_array(ARRAY_SIZE);
  info->ranks = new_float_array(ARRAY_SIZE);
  info->feature_paths = new_sized_d_strings(ARRAY_SIZE, LIST_SIZE);
  info->product_names = new_sized_d_strings(ARRAY_SIZE, LIST_SIZE);
  info->entity_names = new_sized_d_strings(ARRAY_SIZE, LIST_SIZE);
  info->matched_texts = new_sized_d_strings(ARRAY_SIZE, LIST_SIZE);
  info->by_kind = new_array_2d(RULE_MATCH_KINDS);
  info->count_by_kind = new_int_array(RULE_MATCH_KINDS);
  info->prominence = new_hash_string(TABLE_HINT, 0);
  info->mentions = new_hash_string(TABLE_HINT, 0);
  if (!info->kinds || !info->starts || !info->ends || !info->polarities || !info->ranks || !info->feature_paths ||
      !info->product_names || !info->entity_names || !info->matched_texts || !info->by_kind ||
      !info->count_by_kind || !info->prominence || !info->mentions) {
    free_rule_match_info(info);
    return nullptr;
  }
  return info;
}

void free_rule_match_info(rule_match_info* info) {
  if (!info) return;
  free_array(info->kinds);
  free_array(info->starts);
  free_array(info->ends);
  free_array(info->polarities);
  free_array(info->ranks);
  free_d_strings(info->feature_paths, 0);
  free_d_strings(info->product_names, 0);
  free_d_strings(info->entity_names, 0);
  free_d_strings(info->matched_texts, 0);
  free_int_array_2d(info->by_kind);
  free_array(info->count_by_kind);
  free_hash_string(info->prominence);
  free_hash_string(info->mentions);
  free_mem(info);
}

void clear_rule_match_info(rule_match_info* info) {
  if (!info) return;
  // The per-match arrays are read only below the match count; the kind rows
  // only below their counts.
  info->match_count = 0;
  clear_d_strings(info->feature_paths);
  clear_d_strings(info->product_names);
  clear_d_strings(info->entity_names);
  clear_d_strings(info->matched_texts);
  for (uint32_t k = 0; k < RULE_MATCH_KINDS; k++) set_int_array(info->count_by_kind, k, 0);
  info->document_length = 0;
  // A cleared table keeps its bucket count, so its products come out in the
  // order a new one gives them.
  clear_hash_string(info->prominence);
  info->mention_total = 0;
  clear_hash_string(info->mentions);
}

void add_product_def_rule_match_info(rule_match_info* info, int32_t start, int32_t end, const char* text,
                                     const char* product) {
  add_match(info, 0, start, end, text, (int32_t)QB_ABSENT, 0, nullptr, product, nullptr);
}

void add_feature_def_rule_match_info(rule_match_info* info, int32_t start, int32_t end, const char* text,
                                     const char* feature_path, const char* product) {
  add_match(info, 1, start, end, text, (int32_t)QB_ABSENT, 0, feature_path, product, nullptr);
}

void add_feature_rule_rule_match_info(rule_match_info* info, int32_t start, int32_t end, const char* text,
                                      int32_t polarity, float rank, const char* feature_path, const char* product) {
  add_match(info, 2, start, end, text, polarity, rank, feature_path, product, nullptr);
}

void add_keyword_rule_match_info(rule_match_info* info, int32_t start, int32_t end, const char* text,
                                 int32_t polarity, float rank) {
  add_match(info, 3, start, end, text, polarity, rank, nullptr, nullptr, nullptr);
}

void add_entity_def_rule_match_info(rule_match_info* info, int32_t start, int32_t end, const char* text,
                                    const char* entity) {
  add_match(info, 4, start, end, text, (int32_t)QB_ABSENT, 0, nullptr, nullptr, entity);
}

void add_product_rule_rule_match_info(rule_match_info* info, int32_t start, int32_t end, const char* text,
                                      int32_t polarity, float rank, const char* product) {
  add_match(info, 5, start, end, text, polarity, rank, nullptr, product, nullptr);
}

void add_product_mention_rule_match_info(rule_match_info* info, int32_t position, const char* product) {
  // The tables cannot hold an empty name: a product without a name has no mentions.
  if (!product || !*product) return;
  uint32_t value = (double)position < (double)info->document_length * 0.2 ? 1 : 2;
  uint32_t old = find_hash_string(product, info->prominence);
  if (old == QB_ABSENT || old > value) set_hash_string(info->prominence, product, value);
  uint32_t count = find_hash_string(product, info->mentions);
  set_hash_string(info->mentions, product, count == QB_ABSENT ? 1 : count + 1);
  info->mention_total++;
}

int32_t get_kind_rule_match_info(const rule_match_info* info, uint32_t j) { return get_int_array(info->kinds, j); }

const char* polarity_word_rule_match_info(int32_t polarity) {
  switch (polarity) {
    case 1: return "Positive";
    case -1: return "Negative";
    case 0: return "Neutral";
    default: return "Unknown";
  }
}

const char* dominance_word_rule_match_info(uint32_t count, uint32_t total) {
  float share = (float)count / (float)total;
  if (share == 1.0f) return "Exclusive";
  if ((double)share > 0.6) return "Dominant";
  if ((double)share < 0.4) return "In Passing";
  return "Average";
}

void write_xml_rule_match_info(d_string* out, rule_match_info* info) {
  put(out, "<rulematchinfo nb_matches=\"");
  append_int(out, (int32_t)info->match_count);
  put(out, "\">\n");
  rank_text ranks{};
  for (const xml_section& s : XML_SECTIONS) append_xml_section(out, info, s, ranks);
  put(out, "\t<productprominenceinfo nb_matches=\"");
  append_int(out, (int32_t)info->prominence->count);
  put(out, "\">\n");
  append_products(out, info, true, false);
  put(out, "\t</productprominenceinfo>\n");
  put(out, "\t<productdominanceinfo nb_matches=\"");
  append_int(out, (int32_t)info->mentions->count);
  put(out, "\">\n");
  append_products(out, info, true, true);
  put(out, "\t</productdominanceinfo>\n");
  put(out, "</rulematchinfo>\n");
}

void write_text_rule_result(sam_result* result, d_string* out, rule_match_info* info) {
  append_d_string(out, "\n\n");
  for (uint32_t i = 0; i < result->product_count; i++) {
    const sam_product_result* p = (const sam_product_result*)get_ptr_array(result->products, i);
    if (!p) continue;
    append_state_line(out, p->name->buf, p->polarity, p->probability, p->confidence, "rule-based");
    for (uint32_t j = 0; j < p->feature_count; j++) {
      float probability, confidence;
      get_float_array(p->feature_probabilities, j, &probability);
      get_float_array(p->feature_confidences, j, &confidence);
      append_state_line(out, text_at(p->feature_paths, j), (uint32_t)get_int_array(p->feature_polarities, j),
                        probability, confidence, "rule_based");
    }
    append_char_d_string(out, '\n');
  }
  rank_text ranks{};
  append_char_d_string(out, '\n');
  append_int(out, (int32_t)info->match_count);
  put(out, " matches:\n");
  for (const text_section& s : TEXT_SECTIONS) {
    uint32_t n = count_of_kind(info, s.kind);
    const int_array* row = kind_row(info, s.kind);
    append_int(out, (int32_t)n);
    append_fast_d_string(out, s.header);
    for (uint32_t i = 0; i < n; i++) {
      if (room(out, 16)) {
        char* p = put_at(out->buf + out->len, "\tNo ");
        p = put_int_at(p, (int32_t)i);
        *p++ = ' ';
        close_at(out, p);
      } else {
        put(out, "\tNo ");
        append_int(out, (int32_t)i);
        put_char(out, ' ');
      }
      append_text_item(out, info, s.kind, nth_in_row(row, i), ranks);
    }
  }
  put(out, "\nProduct prominence information:\n");
  append_products(out, info, false, false);
  put(out, "Product dominance information:\n");
  append_products(out, info, false, true);
}
