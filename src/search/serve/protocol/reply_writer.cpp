#include "search/serve/protocol/reply_writer.h"

#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>

#include "search/index/doc_values/qix_doc_access.h"
#include "search/index/records/qix_context.h"
#include "net/line_reader/line_reader.h"
#include "search/serve/protocol/protocol_handler.h"
#include "search/query/request/protocol_parser_set.h"
#include "search/index/core/field_terms.h"
#include "search/index/core/qix.h"
#include "search/index/core/qix_counts.h"
#include "search/index/core/qix_docs.h"
#include "search/index/core/qix_fatal.h"
#include "search/index/alphabet/qix_alph.h"
#include "search/rank/ranked_search/global_stats.h"
#include "search/rank/result_set/qix_alerts.h"
#include "search/exec/engine/qix_request.h"
#include "search/index/context/query_context.h"
#include "search/exec/question_search/question_query.h"
#include "search/query/search_query/search_query.h"
#include "search/rank/result_set/concept_return.h"
#include "search/rank/result_set/result_set.h"
#include "containers/hash/hash_string.h"
#include "containers/tree/path_table.h"
#include "memory/mem/mem.h"
#include "search/qa/records/annotations.h"
#include "base/array/array_2d.h"
#include "base/array/float_array.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "base/error/error.h"
#include "base/static_tables/id_table.h"

namespace {

constexpr uint32_t NONE = 100000000;
constexpr uint64_t MAX_DOCUMENT = 256ull << 20;

// The resolved document root; empty while none is set. Set by the host, or
// from a server's policy by the socket operation while other threads may be
// serving files: it is read and written under its lock.
char served_root[PATH_MAX + 1];
pthread_mutex_t document_root_lock = PTHREAD_MUTEX_INITIALIZER;

const char* text_of(const d_string* s) { return s && s->buf ? s->buf : ""; }

// Appends the file at url when it lies inside the document root; 1 when it did.
bool append_document(d_string* out, const char* url) {
  char document_root[PATH_MAX + 1];
  pthread_mutex_lock(&document_root_lock);
  memcpy(document_root, served_root, sizeof document_root);
  pthread_mutex_unlock(&document_root_lock);
  if (!document_root[0] || !*url || strlen(url) >= PATH_MAX) return false;
  d_string* path = new_d_string(strlen(url) + strlen(document_root) + 2);
  if (!path) return false;
  if (url[0] == '/') {
    set_d_string(path, url);
  } else {
    set_d_string(path, document_root);
    append_d_string(path, "/");
    append_d_string(path, url);
  }
  char resolved[PATH_MAX + 1];
  bool ok = path->len == strlen(path->buf) && realpath(path->buf, resolved);
  free_d_string(path);
  size_t n = strlen(document_root);
  bool inside = ok && strncmp(resolved, document_root, n) == 0 &&
                (resolved[n] == '/' || (n == 1 && document_root[0] == '/'));
  if (!inside) return false;
  int fd = open(resolved, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  bool read_all = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && (uint64_t)st.st_size <= MAX_DOCUMENT;
  uint64_t start = out->len;
  if (read_all) read_all = reserve_d_string(out, start + (uint64_t)st.st_size + 16) != 0;
  uint64_t done = 0;
  while (read_all && done < (uint64_t)st.st_size) {
    ssize_t got = read(fd, out->buf + start + done, (size_t)((uint64_t)st.st_size - done));
    if (got <= 0) break;
    done += (uint64_t)got;
  }
  close(fd);
  if (!read_all) return false;
  set_len_d_string(out, start + done);
  out->buf[start + done] = 0;
  return true;
}

void write_isearch(d_string* out, qix_search_result* r, qix* index, qix_query_context* context) {
  qix_alph* alph = index ? index->alph : nullptr;
  d_string* term = new_d_string(64);
  if (!term) return;
  const char* at = text_of(r->reply_text);
  for (;;) {
    const char* comma = strchr(at, ',');
    size_t n = comma ? (size_t)(comma - at) : strlen(at);
    set_n_d_string(term, at, n);
    append_n_d_string(out, at, n);
    uint32_t count = 0;
    if (alph) {
      // Lookup may fold case in place: it works on the copy.
      uint32_t id = lookup_term_qix_alph(alph, term->buf, 0, 1, 0, context ? context->scratch : nullptr);
      if (id != NONE) count = get_row_count_qix(index, get_term_row_qix(alph, id, index));
    }
    append_printf_d_string(out, ",%u\n", count);
    if (!comma) break;
    at = comma + 1;
  }
  free_d_string(term);
  append_d_string(out, "END_INFO\n");
}

// The alphabet for alert terms: the index's, its last member's, the context's.
qix_alph* alert_alphabet(qix* index, qix_query_context* context) {
  if (index && index->alph) return index->alph;
  if (index && index->kind == QIX_SET && index->member_count && index->members[index->member_count - 1] &&
      index->members[index->member_count - 1]->alph)
    return index->members[index->member_count - 1]->alph;
  if (context && context->current && context->current->alph) return context->current->alph;
  return nullptr;
}

// Appends term decoded to "name:value" when alph is given and it is a field term.
void append_term(d_string* out, const char* term, qix_alph* alph, d_string* work) {
  if (alph && decode_field_term(work, term)) {
    append_d_string(out, work->buf);
  } else {
    append_d_string(out, term);
  }
}

// 0 when a boolean alert has no term: the index is damaged and nothing is written.
bool write_boolean_alerts(d_string* out, qix_search_result* r, qix_alph* alph, d_string* work) {
  if (!r->term_count) return true;
  for (uint32_t i = 0; i < r->term_count; i++) {
    const char* term = get_d_strings(nullptr, r->term_texts, i);
    if (!term || !*term) {
      fatal_error_qix("error, index corrupt\n");
      return false;
    }
  }
  append_d_string(out, "ALERT=BOOLEAN\n");
  for (uint32_t i = 0; i < r->term_count; i++) {
    append_printf_d_string(out, "%u,", (uint32_t)get_int_array(r->term_counts, i));
    append_term(out, get_d_strings(nullptr, r->term_texts, i), alph, work);
    append_d_string(out, "\n");
  }
  append_d_string(out, "END_ALERT\n");
  return true;
}

struct term_entry {
  int32_t count;
  uint32_t term;
};

void write_concept_alert(d_string* out, qix_search_result* r, qix* index, qix_search_query* q, qix_alph* alph,
                         d_string* work) {
  if (q->concept_return == NONE || !r->concept_bound) return;
  qix_concept_return* t = index ? get_concept_return_qix(index) : nullptr;
  if (!t || !t->concept_names) return;
  append_d_string(out, "ALERT=CONCEPT\n");
  for (uint32_t c = 0; c < r->concept_bound && c < t->concept_count; c++) {
    int32_t n = get_int_array(r->concept_counts, c);
    if (n > 1) append_printf_d_string(out, "%u,%s\n", (uint32_t)(n - 1), get_d_strings(nullptr, t->concept_names, c));
  }
  uint32_t bound = r->term_bound;
  term_entry* entries = bound ? (term_entry*)alloc_mem(sizeof(term_entry) * bound) : nullptr;
  uint32_t held = 0;
  for (uint32_t i = 0; entries && i < bound; i++) {
    int32_t n = get_int_array(r->concept_term_counts, i);
    if (n > 0) entries[held++] = {n, i};
  }
  // Greatest counts first; equal counts by the lower term id.
  std::sort(entries, entries + held, [](const term_entry& a, const term_entry& b) {
    return a.count != b.count ? a.count > b.count : a.term < b.term;
  });
  uint32_t shown = std::min(held, q->nb_concept_return);
  for (uint32_t i = 0; i < shown; i++) {
    const char* text = alph ? get_term_qix_alph(alph, entries[i].term) : nullptr;
    if (!text) {
      report_error_text(ERR_ERROR, "wrong");
      continue;
    }
    append_printf_d_string(out, "%u,", (uint32_t)entries[i].count);
    append_term(out, text, alph, work);
    append_d_string(out, "\n");
  }
  if (entries) free_mem(entries);
  append_d_string(out, "END_ALERT\n");
}

void write_time_sampling(d_string* out, qix_search_result* r) {
  append_d_string(out, "ALERT=TIMESAMPLING\n");
  for (uint32_t b = 0; b < r->time_bucket_count; b++) {
    int32_t n = get_int_array(r->time_buckets, b);
    if (n) append_printf_d_string(out, "%d: %d\n", decode_time_bucket_qix((int32_t)b, r->time_mode), n);
  }
  append_d_string(out, "END_ALERT\n");
}

// Room for a hit's numbers: the longest float in fixed notation has 39 digits
// before the point, and the room left for the conversions is a wide bound
// with the fixed pieces' room beyond it.
constexpr size_t NUMBERS_BOUND = 448, NUMBERS_ROOM = NUMBERS_BOUND + 64;

// Writes "\nrel=%f\ncnt=%d\ndate=%d\nbln=" of a hit at line (NUMBERS_ROOM
// bytes); its length. Formatted without printf: a full match list has one per
// hit, and the C library's formatting (locale switch, estimate, conversion)
// cost more than the rest of the hit. to_chars gives printf's bytes (fixed,
// six decimals, C locale).
size_t hit_numbers(char* line, float score, int32_t count, int32_t date) {
  char* at = line;
  char* end = line + NUMBERS_BOUND;
  auto put = [&at](const char* text, size_t n) {
    memcpy(at, text, n);
    at += n;
  };
  put("\nrel=", 5);
  uint32_t bits;
  memcpy(&bits, &score, sizeof bits);
  // Boolean searches score every hit 0: its text is fixed (a negative zero
  // keeps its sign, so only the positive one takes this way).
  if (bits == 0) put("0.000000", 8);
  else at = std::to_chars(at, end, (double)score, std::chars_format::fixed, 6).ptr;
  put("\ncnt=", 5);
  at = std::to_chars(at, end, count).ptr;
  put("\ndate=", 6);
  at = std::to_chars(at, end, date).ptr;
  put("\nbln=", 5);
  return (size_t)(at - line);
}

// Appends hit i of r: "url=", the URL, the numbers, the boolean text, the
// concordance ("ccd=" before it unless it is made of lines), the info lines,
// each piece's end. Every piece is measured once and the whole hit copied
// into room made once, at the reply's length: appending at the text's end
// would measure the whole reply again for every piece of every hit (a full
// match list then costs time in the square of its size). False, with out
// left as it was, when out cannot grow.
bool append_hit(d_string* out, qix_search_result* r, uint32_t i) {
  const char* url = get_d_strings(nullptr, r->urls, i);
  const char* bln = get_d_strings(nullptr, r->bool_texts, i);
  const char* ccd = get_d_strings(nullptr, r->concordances, i);
  const char* info = get_d_strings(nullptr, r->infos, i);
  // Most hits of a full list have no boolean text, concordance or info lines.
  auto length = [](const char* text) -> size_t { return *text ? strlen(text) : 0; };
  size_t n_url = length(url), n_bln = length(bln), n_ccd = length(ccd), n_info = length(info);
  float score = 0;
  get_float_array(r->scores, i, &score);
  char numbers[NUMBERS_ROOM];
  size_t n_numbers = hit_numbers(numbers, score, get_int_array(r->counts, i), get_int_array(r->dates, i));
  const char* ccd_head = memchr(ccd, '\n', n_ccd) ? "\n" : "\nccd=";
  size_t n_head = ccd_head[1] ? 5 : 1;
  uint64_t end = out->len + 4 + n_url + n_numbers + n_bln + n_head + n_ccd + 1 + n_info + 1;
  // Room grows by half again at least, so that a long list is copied a bounded number of times.
  if (out->capacity <= end && !reserve_factor_d_string(out, end + 1, 1.5f)) return false;
  char* at = out->buf + out->len;
  auto put = [&at](const char* text, size_t n) {
    memcpy(at, text, n);
    at += n;
  };
  auto put_text = [&at](const char* text, size_t n) {
    if (!n) return;
    memcpy(at, text, n);
    at += n;
  };
  put("url=", 4);
  put_text(url, n_url);
  put_text(numbers, n_numbers);
  put_text(bln, n_bln);
  put_text(ccd_head, n_head);
  put_text(ccd, n_ccd);
  put("\n", 1);
  put_text(info, n_info);
  put("\n", 1);
  *at = 0;
  set_len_d_string(out, end);
  return true;
}

void write_search(d_string* out, qix_search_result* r, qix* index, qix_search_query* q, qix_query_context* context) {
  append_printf_d_string(out, "NB_DOC=%u\n", r->total);
  uint32_t first = q->internal ? 0 : q->from;
  for (uint32_t i = first; i <= q->to && i < r->entry_count; i++) {
    if (!append_hit(out, r, i)) {
      // A reply without all its hits would be taken for the whole list: none is sent.
      reset_d_string(out);
      return;
    }
  }
  d_string* work = new_d_string(64);
  if (!work) return;
  qix_alph* alph = alert_alphabet(index, context);
  bool whole = write_boolean_alerts(out, r, alph, work);
  if (whole) write_concept_alert(out, r, index ? index : context ? context->current : nullptr, q, alph, work);
  free_d_string(work);
  if (!whole) {
    reset_d_string(out);
    return;
  }
  if (q->time_sampling) write_time_sampling(out, r);
  if (r->alerts && r->alerts->count) {
    d_string* alerts = new_d_string(256);
    if (alerts) {
      write_alerts_qix(alerts, r->alerts);
      append_d_string(out, alerts->buf);
      free_d_string(alerts);
    }
  }
  append_d_string(out, "OK\n");
}

// ---- question answering

constexpr uint32_t LIST_END = 100000001;
constexpr uint64_t QA_REPLY_CAPACITY = 10000;
constexpr uint32_t QA_CONTEXT_BLOCKS = 10;

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? (char)(c - 'A' + 'a') : c; }

// The answer as its context writes it: the first stretch of context equal to
// answer ignoring ASCII case; otherwise the answer's own text.
void append_answer_text(d_string* out, const char* answer, const char* context) {
  size_t n = strlen(answer), m = context ? strlen(context) : 0;
  for (size_t i = 0; n && i + n <= m; i++) {
    size_t k = 0;
    while (k < n && ascii_lower(context[i + k]) == ascii_lower(answer[k])) k++;
    if (k == n) {
      append_n_d_string(out, context + i, n);
      return;
    }
  }
  append_d_string(out, answer);
}

// The document behind an annotation's unit.
uint32_t doc_of_unit(qix* index, uint32_t unit) {
  const qix_docs* docs = index ? index->docs : nullptr;
  return docs && docs->unit_doc && unit < docs->unit_count ? docs->unit_doc[unit] : unit;
}

// "URL=<url>\n<stored text>CONTEXT=<context text>\n" of one annotated context.
void write_context_block(d_string* out, qix* index, qix_query_context* context, uint32_t unit, uint32_t offset,
                         d_string* work) {
  append_d_string(out, "URL=");
  if (index) {
    uint32_t doc = doc_of_unit(index, unit);
    const char* url = get_doc_url_qix(index, doc);
    append_d_string(out, url ? url : "");
    append_d_string(out, "\n");
    const char* stored = get_doc_text_qix(index, doc);
    append_d_string(out, stored ? stored : "");
  } else {
    append_d_string(out, "\n");
  }
  append_d_string(out, "CONTEXT=");
  qix_context* c = context ? context->decoded : nullptr;
  // Annotations exist only in indexes with context records of level 3.
  if (index && c && index->context_level >= 3 && read_qix_context(c, unit, offset, index, context->scratch)) {
    reset_d_string(work);
    write_text_qix_context(work, c, index, context->scratch);
    append_d_string(out, work->buf);
  }
  append_d_string(out, "\n");
}

// Calls fn(unit, offset) for each context the annotation log holds for a
// selected sequence, a context repeated at once counted once; their number.
template <class F>
uint32_t for_each_logged_context(const annotation_state* s, F fn) {
  uint32_t seen = 0;
  int32_t last_unit = -1, last_offset = -1;
  for (int32_t i = 0; i < s->log_count; i++) {
    uint32_t sequence = (uint32_t)get_int_array(s->log_sequences, (uint32_t)i);
    if (!get_int_array(s->selected_sequences, sequence)) continue;
    int32_t unit = get_int_array(s->log_documents, (uint32_t)i);
    int32_t offset = get_int_array(s->log_offsets, (uint32_t)i);
    if (seen && unit == last_unit && offset == last_offset) continue;
    last_unit = unit, last_offset = offset;
    fn(seen++, (uint32_t)unit, (uint32_t)offset);
  }
  return seen;
}

// The annotation part: both trees, the number of logged contexts and the first of them.
void write_annotations(d_string* out, const annotation_state* s, qix* index, qix_query_context* context,
                       d_string* work) {
  write_debug_tree_qix(out, s->result_tree, 0, s, index);
  append_d_string(out, "\n");
  write_debug_tree_qix(out, s->concept_tree, 0, s, index);
  append_d_string(out, "\n");
  append_printf_d_string(out, "NB_CONTEXT=%u\n", for_each_logged_context(s, [](uint32_t, uint32_t, uint32_t) {}));
  for_each_logged_context(s, [&](uint32_t k, uint32_t unit, uint32_t offset) {
    if (k < QA_CONTEXT_BLOCKS) write_context_block(out, index, context, unit, offset, work);
  });
}

void write_answers(d_string* out, const qa_result* r, qix* index, qix_query_context* context, d_string* work) {
  uint32_t count = r->answer_count > 0 ? (uint32_t)r->answer_count : 0;
  append_printf_d_string(out, "NB_ANSWERS %d %d\n", r->answer_count, r->concept_number);
  for (uint32_t i = 0; i < count; i++) {
    int32_t shown = get_int_array(r->documents_shown, i);
    const char* first = shown > 0 ? get_d_strings_2d(r->matcher_texts, i, 0) : nullptr;
    append_printf_d_string(out, "ANSWER %u\nANS=", i);
    append_answer_text(out, get_d_strings(nullptr, r->answer_texts, i), first);
    int32_t klass = answer_class_qix(get_int_array(r->answer_counts, i), r->highest);
    append_printf_d_string(out, "\nREL=%d\nNB_DOCS %d %d", klass, shown, get_int_array(r->documents_found, i));
    for (int32_t j = 0; j < shown; j++) {
      append_printf_d_string(out, "\nDOC %d\nID=%d\nDOC_REL=%d\nURL=", j, j,
                             get_int_array_2d(r->document_scores, i, (uint32_t)j));
      const char* url = get_d_strings_2d(r->urls, i, (uint32_t)j);
      if (url) append_n_d_string(out, url, strcspn(url, "\n"));
      append_d_string(out, "\n");
      const char* text = get_d_strings_2d(r->stored_texts, i, (uint32_t)j);
      append_d_string(out, text ? text : "");
      append_d_string(out, "CONTEXT=");
      const char* ctx = get_d_strings_2d(r->matcher_texts, i, (uint32_t)j);
      append_d_string(out, ctx ? ctx : "");
      append_d_string(out, "\nEND_DOC");
    }
    append_d_string(out, "\nEND_ANSWER\n");
  }
  const annotation_state* s = r->annotations;
  if (s && s->concept_count > 0) write_annotations(out, s, index, context, work);
}

}  // namespace

int32_t answer_class_qix(int32_t score, int32_t highest) {
  if (score >= 1000000) return 5;
  float unit = (float)((double)highest / 36.0);
  float q = (float)score / unit;
  // A highest score of 0 gives no finite ratio: nothing, or everything, above it.
  if (q != q || q < 1) return 0;
  if (q >= 16) return 4;
  uint32_t t = (uint32_t)q;
  return t >= 9 ? 3 : t >= 4 ? 2 : 1;
}

void write_debug_tree_qix(d_string* out, const path_table* tree, uint32_t node, const annotation_state* s,
                          qix* index) {
  if (!out || !tree || node >= tree->count) return;
  int_array* stack = new_int_array(64);
  d_string* entry = new_d_string(16);
  int_array* words = new_int_array(16);
  if (!stack || !entry || !words) {
    free_array(stack);
    free_d_string(entry);
    free_array(words);
    return;
  }
  // Pairs (node, next child) on the stack; a path tree has no cycles, and
  // every node is entered once.
  uint32_t depth = 0, entered = 0;
  auto enter = [&](uint32_t n) {
    const char* path = get_path_path_table(tree, n);
    const char* slash = path ? strrchr(path, '/') : nullptr;
    append_d_string(out, "(");
    append_d_string(out, slash ? slash + 1 : path ? path : "");
    set_int_array(stack, 2 * depth, (int32_t)n);
    set_int_array(stack, 2 * depth + 1, 0);
    entered++;
  };
  auto leave = [&](uint32_t n) {
    const char* path = get_path_path_table(tree, n);
    const char* slash = path ? strrchr(path, '/') : nullptr;
    const char* name = slash ? slash + 1 : path ? path : "";
    uint32_t c = s && s->name_table ? find_hash_string(name, s->name_table) : NONE;
    const id_table* t = s ? s->by_concept : nullptr;
    if (c != NONE && t && c < t->id_count) {
      int32_t offset = get_int_array(t->heads, c);
      uint32_t count = (uint32_t)get_int_array(t->counts, c);
      for (uint32_t k = 0; k < count && offset > 0; k++) {
        uint32_t size = 0;
        int32_t next = read_entry_id_table(entry, &size, offset, t);
        if (size != ANNOTATION_ENTRY_SIZE) break;
        int32_t v[3];
        memcpy(v, entry->buf, sizeof v);
        uint32_t sequence = (uint32_t)v[2];
        append_d_string(out, ",\"");
        if (sequence < s->sequence_count) {
          // The sequence's words, ended by 100000001, copied out of the flat list.
          uint32_t at = (uint32_t)get_int_array(s->sequence_offsets, sequence), w = 0;
          for (; at + w < s->words_used && (uint32_t)get_int_array(s->sequence_words, at + w) != LIST_END; w++)
            set_int_array(words, w, get_int_array(s->sequence_words, at + w));
          if (set_int_array(words, w, (int32_t)LIST_END))
            write_term_ids_text_qix(out, (const uint32_t*)words->items, index);
        }
        append_printf_d_string(out, "\"/%d", get_int_array(s->sequence_occurrences, sequence));
        offset = next;
      }
    }
    append_d_string(out, ")");
  };
  enter(node);
  for (;;) {
    uint32_t n = (uint32_t)get_int_array(stack, 2 * depth);
    uint32_t j = (uint32_t)get_int_array(stack, 2 * depth + 1);
    uint32_t child = get_child_path_table(tree, n, j);
    if (child == NONE || child >= tree->count || entered > tree->count) {
      leave(n);
      if (!depth) break;
      depth--;
      continue;
    }
    set_int_array(stack, 2 * depth + 1, (int32_t)j + 1);
    append_d_string(out, ",");
    depth++;
    enter(child);
  }
  free_array(stack);
  free_d_string(entry);
  free_array(words);
}

uint32_t write_qa_reply_qix(d_string* out, const qa_result* r, qix* index, qix_query_context* context) {
  if (!out) return 0;
  reset_d_string(out);
  if (!r) return 0;
  if (!index && context) index = context->current;
  d_string* reply = new_d_string(QA_REPLY_CAPACITY);
  d_string* work = new_d_string(256);
  bool ok = reply && work;
  if (ok) {
    if (r->text && r->text->len) {
      append_d_string(reply, "__START_DEBUG_INFO\n\n");
      append_n_d_string(reply, r->text->buf, r->text->len);
      append_d_string(reply, "\n\n__END_DEBUG_INFO\n");
    }
    write_answers(reply, r, index, context, work);
    ok = append_n_d_string(out, reply->buf, reply->len) != 0;
  }
  free_d_string(reply);
  free_d_string(work);
  if (!ok) reset_d_string(out);
  return ok ? 1 : 0;
}

int32_t decode_time_bucket_qix(int32_t b, int32_t mode) {
  if (mode == 3 || b <= 0) return b;
  // Buckets count months 1 to 12 and days 1 to 31: step back one before dividing.
  if (mode == 2) return ((b - 1) / 12) * 100 + (b - 1) % 12 + 1;
  int32_t r = b - 32;
  if (r < 0) return b;
  return (r / 372) * 10000 + (r % 372 / 31 + 1) * 100 + r % 31 + 1;
}

int32_t set_document_root_qix(const char* root) {
  char resolved[PATH_MAX + 1];
  resolved[0] = 0;
  int32_t ok = !root || !*root || (strlen(root) < PATH_MAX && realpath(root, resolved));
  if (!ok) resolved[0] = 0;
  pthread_mutex_lock(&document_root_lock);
  memcpy(served_root, resolved, strlen(resolved) + 1);
  pthread_mutex_unlock(&document_root_lock);
  return ok;
}

void write_error_reply_qix(d_string* out, const char* reason) {
  if (!out) return;
  set_d_string(out, "NB_DOC=0\nALERT=ERROR\n");
  uint64_t start = out->len;
  append_d_string(out, reason && *reason ? reason : "request not served");
  for (uint64_t i = start; i < out->len; i++)
    if (out->buf[i] == '\n' || out->buf[i] == '\r') out->buf[i] = ' ';
  append_d_string(out, "\nEND_ALERT\nOK\n");
}

void write_reply_qix(d_string* out, qix_search_result* r, qix* index, qix_search_query* q,
                     qix_query_context* context) {
  reset_d_string(out);
  if (!r || !q) return;
  // A merged index-set result still answers when members failed: the other
  // members' hits, with the failed members named in a MEMBER_ERROR alert. A
  // client must not wait out its time-out for a reply that never comes.
  if (r->failed && r->state != 2) return;
  if (!index && context) index = context->current;
  if (r->ping_version >= 0) {
    append_printf_d_string(out, "ping_version=%d\nOK\n", r->ping_version);
  } else if (r->doc_requested) {
    if (append_document(out, text_of(r->doc_path))) {
      append_d_string(out, "\n_END_DOC");
    } else {
      append_d_string(out, "_END_DOC");
    }
  } else if (r->reply_ready) {
    write_isearch(out, r, index, context);
  } else if (r->global_doc_count > 0) {
    write_result_statistics_qix(out, r);
  } else if (q->stats_reply) {
    write_query_statistics_qix(out, q);
  } else if (q->reldoc) {
    return;
  } else {
    write_search(out, r, index, q, context);
  }
}

uint32_t run_request_qix(d_string* out, qix_search_result* result, qix* index, qix_request* request,
                         qix_protocol_parser*, qix_query_context* context) {
  if (!out || !request) return 0;
  if (request->mode == QIX_REQUEST_SEARCH) {
    write_reply_qix(out, result, index, request->search, context);
    return 1;
  }
  if (request->mode == QIX_REQUEST_QUESTION) {
    write_qa_reply_qix(out, request->question ? request->question->answers : nullptr, index, context);
    return 1;
  }
  return 0;
}

uint32_t write_reply_protocol_handler_qix(d_string* out, qix_search_result* result, qix* index, qix_request* request,
                                          qix_protocol_handler* handler, qix_query_context* context) {
  return run_request_qix(out, result, index, request, handler ? handler->parsers : nullptr, context);
}
