/*
 * Feeds documents to the index builder from a list file, a flat file, a socket, a host callback or
 * lists in memory. Each kind keeps its own record in impl and has a read function that loads one
 * source document into a doc_state. next_field calls that function and hands the document out
 * field by field, skipping empty fields. For each field handed out, first_tokens and next_tokens
 * fill a qix_context with terms. All these steps work on the same doc_state, so a field's terms
 * must be taken before the next field is asked for.
 */
#include "search/index/collections/doc_collection.h"

#include <ctype.h>
#include <string.h>

#include "search/index/fields/coll_context.h"
#include "search/index/collections/doc_reader.h"
#include "search/index/collections/preprocessor_plugin.h"
#include "search/index/doc_reader/doc_reader_settings.h"
#include "search/index/records/qix_context.h"
#include "search/index/core/field_terms.h"
#include "search/index/alphabet/qix_alph.h"
#include "search/index/builder/qix_builder.h"
#include "search/index/tagged_reader/qqx_reader.h"
#include "platform/native_path.h"
#include "memory/mem/mem.h"
#include "net/sockets/skt.h"
#include "net/sockets/skt_wire.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "base/error/error.h"
#include "base/load/load.h"
#include "base/stream/stream.h"
#include "tokenizers/charset/charset_tkize.h"
#include "tokenizers/charset/unicode_word_separators.h"
#include "unicode/utf8/utf8.h"
#include "unicode/u_tokenizer_o/tokenizer_o.h"
#include "unicode/xml/xml_tree.h"
#include "tokenizers/tokenizer_o/tkzo_state.h"

namespace {

// What every kind's own record begins with.
struct collection_base {
  // base_of casts impl to this type for every kind, so file_collection, socket_collection and
  // host_collection must begin with these same six members in this order. A change here has to be
  // made in all of them.
  uint32_t refcount;
  uint32_t owner;
  tokenizer_o* words;     // one reference held
  tokenizer_o* sentences;
  void* alphabet;
  coll_context* context;
};

// The list file and flat file kinds' own record.
struct file_collection {
  // The record is allocated zeroed, so a count of 0 stands for one holder, just as 1 does; the
  // release function only counts down from 2 upwards.
  uint32_t refcount;
  uint32_t owner;
  tokenizer_o* words;     // one reference held
  tokenizer_o* sentences;
  void* alphabet;
  coll_context* context;
  FILE* file;             // none when it could not be opened
  int32_t qqx;
  uint32_t pad;
  d_string* line;         // work texts of one source document
  d_string* text;
  d_string* url;
  d_string* type;
  d_string* converted;
};

// One more holder of t: a count of 0 or 1 stands for one holder.
void take_tokenizer(tokenizer_o* t) { t->ref_count = t->ref_count ? t->ref_count + 1 : 2; }

// ---- document object operations

doc_state* st(doc_object* d) { return d->state; }
// The document owns its state, and both go together.
void release_doc(doc_object* d) {
  free_doc_state(d->state);
  free_mem(d);
}
// ---- term records of the current field (a qix_context per sentence)

bool starts_field_term(const char* p) { return strncmp(p, "xybt-", 5) == 0 || strncmp(p, "stbt-", 5) == 0; }

// Appends the term text at the next position; boolean field terms flagged.
void add_record(doc_state* s, qix_context* c, char* text) {
  bool flag = is_bool_field_term(text) != 0;
  // 100000000 means that the term has no id, which is also the result when the collection has no
  // alphabet.
  uint32_t id = s->alphabet ? lookup_term_qix_alph((qix_alph*)s->alphabet, text, 1, 1, 1, nullptr) : 100000000;
  // The position advances even when the term is not recorded, so the distances between the other
  // terms stay right: if the second of three terms has no id, the other two get positions 0 and 2.
  uint32_t position = s->token_position++;
  if (id == 100000000) return;
  // The count before the term is added is the index of its record, and the position and flag are
  // stored under that same index.
  uint32_t k = c->term_count;
  if (!add_term_qix_context(c, id, 0, nullptr)) return;
  set_int_array(c->positions, k, (int32_t)position);
  put_char_d_string(c->term_flags, k, flag ? 1 : 0);
}

// Fills c with the field's next context: the rest of the field at level 0,
// else up to the token that ends a sentence. Field terms are taken whole,
// whatever the tokenizer makes of their dashes. Null when no term is left.
void* fill_context(doc_object* d, qix_context* c, bool first) {
  // token_step says where the tokenizer stands: 0 means that the next token must be fetched, 1
  // that token_state holds a token not yet recorded, and 2 that the field is used up. It lives in
  // the state, so a later call goes on where the last one stopped.
  doc_state* s = st(d);
  tokenizer_o* t = s->tokenizer;
  if (!c || !t || !s->token_state) return nullptr;
  const char* text = s->field_text->buf;
  uint32_t length = (uint32_t)s->field_text->len;
  tkzo_state* k = s->token_state;
  if (first) {
    c->hoc = 0;
    // Only the first context of a field resets the position; later sentences go on counting from
    // the one before.
    s->token_position = 0;
    s->token_step = t->first_token(t, k, text) ? 1 : 2;
  } else if (c->level == 0) {
    // At level 0 the first call has already taken the whole field.
    return nullptr;
  }
  clear_qix_context(c);
  while (s->token_step != 2) {
    if (s->token_step == 0) {
      s->token_step = t->next_token(t, k, text) ? 1 : 2;
      continue;
    }
    // Start and sentence end are copied now because next_token below changes the same token state.
    uint32_t at = k->start;
    bool sentence_end = k->sentence_end != 0;
    if (at < length && starts_field_term(text + at)) {
      uint32_t end = at;
      while (end < length && !isspace((unsigned char)text[end])) end++;
      // The tokens the field term was cut into are passed over first, so
      // that the term can be ended in place while the tokenizer is past it.
      tkzo_state* got = k;
      while (got && k->start < end) got = t->next_token(t, k, text);
      // The tokenizer already stands on the token after the field term, so it must not be advanced
      // again. With "xybt-a-b rest", at is 0 and end is 8; tokens starting before 8 are passed
      // over, "xybt-a-b" is recorded whole and "rest" is the waiting token.
      s->token_step = got ? 1 : 2;
      // The term is ended with a zero byte inside the field text itself, and the byte is put back
      // straight after, because the tokenizer still reads that text.
      char kept = s->field_text->buf[end];
      s->field_text->buf[end] = 0;
      add_record(s, c, s->field_text->buf + at);
      s->field_text->buf[end] = kept;
    } else {
      add_record(s, c, k->text->buf);
      // The token is used up, so the next round has to fetch another.
      s->token_step = 0;
    }
    // A sentence that recorded no term does not end the context; it runs on into the next one. An
    // empty context would look like the end of the field to the caller.
    if (c->level > 0 && sentence_end && c->term_count) break;
  }
  return c->term_count ? c : nullptr;
}
void* first_tokens_of(doc_object* d, void* terms, void*) { return fill_context(d, (qix_context*)terms, true); }
void* next_tokens_of(doc_object* d, void* terms, void*) { return fill_context(d, (qix_context*)terms, false); }
const char* url_of(doc_object* d) { return st(d)->url->buf; }
const char* info_of(doc_object* d) { return st(d)->info_text->buf; }
uint32_t field_of(doc_object* d) { return st(d)->current; }
uint32_t date_of(doc_object* d) { return st(d)->date; }
uint32_t to_date_of(doc_object* d) { return st(d)->to_date; }
const char* plain_of(doc_object* d) { return st(d)->plain_text->buf; }
const char* wildcard_of(doc_object* d) { return st(d)->wildcard_text->buf; }
int32_t sorter_of(doc_object* d) { return st(d)->int_sorter; }
// The coordinates have no member of their own in the state: each call looks up the value of the
// field that the context names for that axis.
float x_of(doc_object* d) { return float_by_name_doc_state(st(d), st(d)->context->x_field->buf); }
float y_of(doc_object* d) { return float_by_name_doc_state(st(d), st(d)->context->y_field->buf); }
float z_of(doc_object* d) { return float_by_name_doc_state(st(d), st(d)->context->z_field->buf); }
int32_t int_value_of(doc_object* d, uint32_t i) { return get_int_array(st(d)->int_values, i); }
int32_t auth_type_of(doc_object* d) { return st(d)->auth_type; }
const char* auth_text_of(doc_object* d) { return st(d)->auth_text->buf; }

// ---- shared by the file kinds

file_collection* impl_of(doc_collection* c) { return (file_collection*)c->impl; }

// While other holders remain, only the count drops. The last holder frees both the record and the
// collection, so c must not be used after that.
void release_file_collection(doc_collection* c, int32_t) {
  file_collection* f = impl_of(c);
  if (f->refcount >= 2) {
    f->refcount--;
    return;
  }
  // Only the word tokenizer is given back here; the sentence tokenizer, alphabet and context are
  // left to whoever passed them in.
  if (f->words) f->words->free(f->words, 0);
  if (f->file) close_file_cookies(f->file);
  d_string* texts[] = {f->line, f->text, f->url, f->type, f->converted};
  for (d_string* s : texts) free_d_string(s);
  free_mem(f);
  free_mem(c);
}

collection_base* base_of(doc_collection* c) { return (collection_base*)c->impl; }

// Serves all the kinds, because it reads only the common members through base_of until the kind
// has been tested.
doc_object* new_file_document(doc_collection* c) {
  collection_base* f = base_of(c);
  doc_state* s = new_doc_state(f->words, f->context);
  if (!s) return nullptr;
  s->std_count = f->context->std_count;
  if (f->sentences) {
    // The state is one more holder of the sentence tokenizer, and each document gets its own
    // tokenizer state so that several documents can be walked separately.
    take_tokenizer(f->sentences);
    s->sentences = f->sentences;
    s->sentence_state = f->sentences->new_state(f->sentences);
  }
  s->alphabet = f->alphabet;
  // The builder's "-qqx" run reads qqx output: each line of a field is one unit.
  if ((c->kind == LIST_FILE_COLLECTION || c->kind == FLAT_FILE_COLLECTION) && impl_of(c)->qqx) {
    // The kind is tested before qqx is read, since the records of the other kinds hold something
    // else at that place.
    qqx_doc_reader* r = new_qqx_doc_reader(s);
    if (!r) return nullptr;
    r->qqx_lines = 1;
    return new_qqx_doc_reader_ops(r);
  }
  doc_object* d = new_doc_object(s);
  // new_doc_object takes over the state only when it succeeds.
  if (!d) free_doc_state(s);
  return d;
}

void release_document(doc_collection*, doc_object* d) {
  // Goes through the object's own release function, because a qqx document is not built by
  // new_doc_object.
  if (d) d->release(d);
}

tokenizer_o* tokenizer_of(doc_collection* c) { return base_of(c)->words; }
coll_context* context_of(doc_collection* c) { return base_of(c)->context; }

// The URL of the document read: the url field's texts when the context names one.
void take_url(doc_state* s, const char* fallback) {
  coll_context* c = s->context;
  // When the context names a url field, its texts are the URL even if they turn out empty; the
  // fallback is used only when no such field is named.
  if (c->url_field->len) {
    reset_d_string(s->url);
    get_text_xml_tree(s->url, s->elements, c->url_field->buf);
  } else {
    set_url_doc_state(s, fallback);
  }
}

// Reads the document with the type's converter and reader; 1 when read.
int32_t read_with_type(file_collection* f, doc_state* s, uint32_t type, const char* path, const char* text) {
  // With a converter, the reader sees only the converted text and no path. Without one it gets
  // path and text as they were passed: the list file kind gives a path and no text, the flat file
  // kind a text and no path.
  coll_context* c = f->context;
  auto reader = (doc_type_reader)get_ptr_array(c->readers, type);
  if (!reader) return 0;
  void* data = get_ptr_array(c->reader_data, type);
  auto converter = (doc_type_converter)get_ptr_array(c->converters, type);
  if (converter) {
    reset_d_string(f->converted);
    converter(f->converted, path, text, get_ptr_array(c->converter_data, type));
    return reader(s, nullptr, f->converted->buf, data);
  }
  return reader(s, path, text, data);
}

// Must run before a reader fills s, since it clears what the previous document left. new_document
// stays 1 until next_field hands out the first non-empty field.
void start_document(doc_state* s) {
  reset_doc_state(s);
  s->new_document = 1;
  s->date = s->to_date = 0;
}

// The next document of the list file into s; false at its end.
bool read_list_document(doc_collection* k, doc_state* s) {
  file_collection* f = impl_of(k);
  coll_context* c = f->context;
  while (f->file && read_line_d_string(f->line, f->file)) {
    // path points into f->line, so nothing in this loop may write to that string before the
    // document is finished.
    const char* path = f->line->buf;
    if (!*path) continue;
    // Every listed file that gives no document says why: a list whose files
    // the build cannot read must not end as an empty index in silence.
    uint32_t type;
    if (!find_doc_type_coll_context(&type, nullptr, path, c)) {
      REPORT_ERROR(ERR_WARNING, "%s: no document type is set for its extension (-ext), skipped", path);
      continue;
    }
    // Only regular files are read: opening a FIFO or a device would wait for
    // a writer or never end.
    struct stat st;
    bool found = stat_native(path, &st) == 0;
    if (found && !S_ISREG(st.st_mode)) {
      REPORT_ERROR(ERR_WARNING, "%s: not a regular file, skipped", path);
      continue;
    }
    if (found && st.st_size == 0) {
      REPORT_ERROR(ERR_WARNING, "%s: empty file, skipped", path);
      continue;
    }
    start_document(s);
    // A preprocessor plugin takes the place of the type's converter: the file is loaded into
    // f->text, the plugin writes f->converted and the reader gets that. A qqx run ignores plugins
    // and reads the file by its type.
    auto* plugin = (preprocessor_plugin*)(f->qqx ? nullptr : get_ptr_array(c->key_plugins, type));
    int32_t ok;
    if (plugin) {
      auto reader = (doc_type_reader)get_ptr_array(c->readers, type);
      ok = reader && load_file_allow_empty_d_string(f->text, path) &&
           convert_with_preprocessor_plugin(plugin, get_d_strings(nullptr, c->type_keys, type), f->text->buf,
                                            f->converted) != 0 &&
           reader(s, nullptr, f->converted->buf, get_ptr_array(c->reader_data, type));
    } else {
      // No text is passed, so the converter or reader has to get the content from the path.
      ok = read_with_type(f, s, type, path, nullptr);
    }
    if (!ok) {
      // A file that does not open has been reported by its loader.
      if (found) REPORT_ERROR(ERR_WARNING, "%s: the document could not be read, skipped", path);
      // s may be partly filled at this point; the next start_document clears it.
      continue;
    }
    build_info_text_doc_state(s);
    take_url(s, path);
    return true;
  }
  return false;
}

// The rest of line after prefix, cut before a final suffix; false when line does not begin with prefix.
bool marked(d_string* out, const char* line, const d_string* prefix, const d_string* suffix) {
  // With prefix "<u>" and suffix "</u>", the line "<u>a/b</u>" gives "a/b", and "<u>a/b" without
  // the suffix gives the same. out is left alone when the prefix does not match.
  if (strncmp(line, prefix->buf, prefix->len) != 0) return false;
  const char* rest = line + prefix->len;
  size_t n = strlen(rest);
  if (suffix->len && n >= suffix->len && strcmp(rest + n - suffix->len, suffix->buf) == 0) n -= suffix->len;
  if (reserve_d_string(out, n + 1)) set_bytes_d_string(out, rest, n);
  return true;
}

// One document of the flat file into (text, url, type); false at the end of the file.
bool read_flat_document(file_collection* f) {
  // Lines are skipped until one equals the start mark, then collected until one equals the end
  // mark. A document cut off by the end of the file is not delivered, because only the end mark
  // returns true.
  coll_context* c = f->context;
  bool keep_tags = get_preserve_flatsite_tags() != 0;
  bool inside = false;
  while (f->file && read_line_d_string(f->line, f->file)) {
    const char* line = f->line->buf;
    if (!inside) {
      if (strcmp(line, c->doc_start->buf) == 0) {
        inside = true;
        reset_d_string(f->text);
        reset_d_string(f->url);
        // Holds unless a type line inside the document replaces it.
        set_d_string(f->type, c->default_type->buf);
      }
      continue;
    }
    if (strcmp(line, c->doc_end->buf) == 0) return true;
    // The calls to marked also store the URL and the type, so they have to run even when the tag
    // lines are kept in the text.
    bool tag = marked(f->url, line, c->url_start, c->url_end) || marked(f->type, line, c->type_start, c->type_end) ||
               strncmp(line, "DB_DOC_DATE=", 12) == 0 || strncmp(line, "QB_CRAWLER_DATE=", 16) == 0 ||
               strncmp(line, "DB_DOC_LEN", 10) == 0;
    if (tag && !keep_tags) continue;
    append_fast_d_string(f->text, line);
    // Lines are compared without their line end, so it is put back here to keep them apart in the
    // text.
    append_char_d_string(f->text, '\n');
  }
  return false;
}

bool read_flat_file_document(doc_collection* k, doc_state* s) {
  file_collection* f = impl_of(k);
  coll_context* c = f->context;
  while (read_flat_document(f)) {
    if (!f->text->len) continue;
    // The type is looked up as a file extension, so type "html" is turned into ".html". f->line is
    // free for this because the document has been read completely.
    reset_d_string(f->line);
    append_char_d_string(f->line, '.');
    append_fast_d_string(f->line, f->type->buf);
    uint32_t type;
    if (!find_doc_type_coll_context(&type, nullptr, f->line->buf, c)) {
      REPORT_ERROR(ERR_WARNING, "%s: no document type is set for its type %s, skipped", f->url->buf, f->type->buf);
      continue;
    }
    start_document(s);
    if (!read_with_type(f, s, type, nullptr, f->text->buf)) {
      REPORT_ERROR(ERR_WARNING, "%s: the document could not be read, skipped", f->url->buf);
      continue;
    }
    build_info_text_doc_state(s);
    take_url(s, f->url->buf);
    s->date = (uint32_t)int_by_name_doc_state(s, c->date_field->buf);
    if (c->to_date_flag) {
      uint32_t to = (uint32_t)int_by_name_doc_state(s, c->to_date_field->buf);
      // The end date is not allowed to lie before the start: with date 20 and an end date of 10,
      // to_date becomes 20.
      s->to_date = to > s->date ? to : s->date;
    }
    return true;
  }
  return false;
}

// The emission loop: the next non-empty std field of the current or a later document.
doc_object* next_field(doc_collection* c, doc_object* d, bool (*read_next)(doc_collection*, doc_state*),
                       bool values_from_functions, bool qqx) {
  // values_from_functions tells whether date and sorter come from the context's functions after
  // each read. The flat file kind passes false because its read function has already set the
  // dates, which would be overwritten here.
  collection_base* f = base_of(c);
  doc_state* s = d->state;
  uint32_t count = f->context->std_count;
  s->std_count = count;
  // Without std fields no document yields anything.
  if (count == 0) return nullptr;
  for (;;) {
    // next is the field to try after the current one, and 0 means that the document is used up.
    // With three fields a read sets current to 0 and next to 1; the following rounds take 1 and 2,
    // and after 2 next wraps to 0. With a single field, 1 % 1 is 0 at once, so each document gives
    // field 0 only.
    while (s->next != 0) {
      s->current = s->next;
      s->next = (s->next + 1) % count;
      build_field_text_doc_state(s);
      if (!s->field_text->len) continue;
      // The flag is still set here when the earlier fields of the document were empty. This field
      // is then the first one handed out and keeps the URL and info text; later fields have both
      // cleared.
      if (s->new_document) {
        s->new_document = 0;
      } else {
        reset_d_string(s->info_text);
        reset_d_string(s->url);
      }
      // The caller gets back its own object with the state refilled, so strings taken from it
      // earlier no longer hold the previous field.
      return d;
    }
    if (!read_next(c, s)) return nullptr;
    // Field 0 is built right after the read. If it is empty, the outer loop goes round and the
    // inner loop tries the remaining fields.
    s->current = 0;
    s->next = 1 % count;
    build_field_text_doc_state(s);
    if (values_from_functions) {
      coll_context* k = f->context;
      s->date = k->date_fn ? ((uint32_t(*)(doc_state*))k->date_fn)(s) : 0;
      // A qqx run leaves the sorter value as the reader set it.
      if (k->int_sorter_fn && !qqx) s->int_sorter = ((int32_t(*)(doc_state*))k->int_sorter_fn)(s);
    }
    if (s->field_text->len) {
      // Only the first emitted field of a document carries its boolean terms, URL and info text.
      s->new_document = 0;
      return d;
    }
  }
}

doc_object* next_list_document(doc_collection* c, doc_object* d) {
  return next_field(c, d, read_list_document, true, impl_of(c)->qqx != 0);
}
doc_object* next_flat_document(doc_collection* c, doc_object* d) {
  return next_field(c, d, read_flat_file_document, false, impl_of(c)->qqx != 0);
}

// ---- socket collection server

struct socket_collection {
  uint32_t refcount;
  uint32_t owner;
  tokenizer_o* words;
  tokenizer_o* sentences;
  void* alphabet;
  coll_context* context;
  int32_t listener;        // -1 until opened
  int32_t connection;      // -1 until accepted
  int32_t port;
  uint8_t stop;            // non-zero once a stop byte came
  uint8_t ended;           // 1 after message 1 or a stop byte
  uint16_t pad;
  uint32_t connect_timeout;    // ms
  uint32_t reconnect_timeout;  // ms
  int32_t accepted_once;
  d_string* url;
  d_string* text;
};

socket_collection* socket_of(doc_collection* c) { return (socket_collection*)c->impl; }

// The descriptor is set to -1 afterwards, so closing it a second time does nothing.
void close_socket(int32_t* sock) {
  if (*sock >= 0) skt_close(*sock);
  *sock = -1;
}

// A listener on the context's address; -1 when none could be made.
int32_t open_listener(coll_context* c, int32_t port) {
  const char* address = c->listen_address->buf;
  if (!*address || strcmp(address, "127.0.0.1") == 0) return skt_open_loopback(4, port);
  if (strcmp(address, "::1") == 0) return skt_open_loopback(6, port);
  if (strcmp(address, "0.0.0.0") == 0 || strcmp(address, "::") == 0) return skt_open(nullptr, port);
  return -1;
}

// 4294967 ms is the largest value whose product, 4294967000, still fits in 32 bits; anything above
// is capped instead of wrapping round to a short wait.
uint32_t micros(uint32_t ms) { return ms > 4294967u ? 4294967294u : ms * 1000u; }

// Exactly n bytes into out (appended), growing only as they arrive; false on a
// close, an error or a wait past the time-out.
bool receive(int32_t sock, d_string* out, uint32_t n, uint32_t timeout_us) {
  char buf[65536];
  while (n) {
    // A message of 100000 bytes comes in as pieces of 65536 and 34464. The time-out applies to
    // each piece, not to the whole message.
    int64_t piece = n > sizeof buf ? (int64_t)sizeof buf : (int64_t)n;
    if (skt_read_block_with_timeout(sock, buf, piece, timeout_us) != piece) return false;
    // The extra byte leaves room for the terminating zero.
    if (!reserve_slack_d_string(out, out->len + (uint64_t)piece + 1)) return false;
    append_bytes_d_string(out, buf, (uint64_t)piece);
    n -= (uint32_t)piece;
  }
  return true;
}

// The length is sent with its highest byte first: the bytes 0, 0, 1, 2 give 258.
bool receive_length(int32_t sock, uint32_t* n, uint32_t timeout_us) {
  uint8_t b[4];
  if (skt_read_block_with_timeout(sock, b, 4, timeout_us) != 4) return false;
  *n = (uint32_t)b[0] << 24 | (uint32_t)b[1] << 16 | (uint32_t)b[2] << 8 | b[3];
  return true;
}

// A message that does not fit its form: the document is dropped, the connection closed.
void drop_connection(socket_collection* k, bool report) {
  if (report) report_error_text(ERR_WARNING, "Incomplete document message; the connection was closed.");
  close_socket(&k->connection);
}

// A new connection first sends one stop byte. After that each message begins with one byte: 1 ends
// the collection, and any other value is followed by the URL length, the URL, the text length and
// the text. The connection stays open between calls, so the next call goes on with the next
// message.
bool read_socket_document(doc_collection* c, doc_state* s) {
  socket_collection* k = socket_of(c);
  coll_context* ctx = k->context;
  uint32_t timeout_us = micros(k->reconnect_timeout);
  for (;;) {
    // ended is set by message 1 and stop by a non-zero stop byte. Both are kept in the record, so
    // later calls end here without touching the sockets.
    if (k->ended || k->stop) return false;
    // A connection the peer has closed is dropped here, so that the steps below accept a new one.
    if (k->connection >= 0 && !skt_is_connected(k->connection)) close_socket(&k->connection);
    if (k->listener < 0) {
      // Gives a listener that could not be opened at creation another try.
      k->listener = open_listener(ctx, k->port);
      if (k->listener < 0) {
        REPORT_ERROR(ERR_ERROR, "can't open the port");
        return false;
      }
    }
    // Only a connection accepted in this round still has its stop byte to send; reading one from
    // an older connection would swallow the first byte of a message.
    bool fresh = false;
    if (k->connection < 0) {
      // The first client is given connect_timeout to arrive, and every later one
      // reconnect_timeout.
      uint32_t wait = micros(k->accepted_once ? k->reconnect_timeout : k->connect_timeout);
      k->connection = skt_accept_with_timeout(k->listener, wait);
      if (k->connection < 0) {
        REPORT_ERROR(ERR_ERROR, "can't accept");
        // A handler that returns: no connection came in time, the collection ends.
        return false;
      }
      k->accepted_once = 1;
      fresh = true;
    }
    if (fresh) {
      uint8_t stop;
      if (skt_read_block_with_timeout(k->connection, &stop, 1, timeout_us) != 1) {
        close_socket(&k->connection);
        // The client sent no stop byte in time; the loop goes back to wait for another connection.
        continue;
      }
      k->stop = stop;
      if (stop) return false;
    }
    for (;;) {
      uint8_t message;
      if (skt_read_block_with_timeout(k->connection, &message, 1, timeout_us) != 1) {
        close_socket(&k->connection);
        break;
      }
      if (message == 1) {
        close_socket(&k->connection);
        // The listener is closed as well, so no further client can connect once the collection has
        // ended.
        close_socket(&k->listener);
        k->ended = 1;
        return false;
      }
      uint32_t n;
      reset_d_string(k->url);
      reset_d_string(k->text);
      // An empty URL ends the connection; the next one is accepted.
      if (!receive_length(k->connection, &n, timeout_us) || n == 0) {
        drop_connection(k, false);
        break;
      }
      // n is used twice: it holds the URL length until the URL has arrived and then the text
      // length. The order of the conditions matters, and a text length of 0 counts as an
      // incomplete message.
      if (!receive(k->connection, k->url, n, timeout_us) || !receive_length(k->connection, &n, timeout_us) ||
          n == 0 || !receive(k->connection, k->text, n, timeout_us)) {
        drop_connection(k, true);
        break;
      }
      start_document(s);
      // A socket message carries no file name to find a type by, so the reader of type 0 is used
      // for every document.
      auto reader = (doc_type_reader)get_ptr_array(ctx->readers, 0);
      // A refused document leaves the connection open, and the loop goes on with the next message.
      if (!reader || !reader(s, nullptr, k->text->buf, get_ptr_array(ctx->reader_data, 0))) continue;
      build_info_text_doc_state(s);
      take_url(s, k->url->buf);
      return true;
    }
  }
}

void release_socket_collection(doc_collection* c, int32_t) {
  socket_collection* k = socket_of(c);
  if (k->refcount >= 2) {
    k->refcount--;
    return;
  }
  // Both sockets go with the server: nothing may stay listening after it.
  close_socket(&k->connection);
  close_socket(&k->listener);
  if (k->words) k->words->free(k->words, 0);
  free_d_string(k->url);
  free_d_string(k->text);
  free_mem(k);
  free_mem(c);
}

doc_object* next_socket_document(doc_collection* c, doc_object* d) {
  return next_field(c, d, read_socket_document, true, false);
}

// ---- callback and memory list collections: documents the host hands over

tokenizer_o* word_tokenizer(tokenizer_o* words);

// Serves both host kinds. The record is allocated zeroed, so the members of the kind not in use
// stay null or 0.
struct host_collection {
  uint32_t refcount;
  uint32_t owner;
  tokenizer_o* words;      // one reference held
  tokenizer_o* sentences;
  void* alphabet;
  coll_context* context;
  d_string* url;           // capacity 100 each
  d_string* name;
  d_string* text;
  host_document_callback callback;  // callback kind
  void* data;
  int32_t count;           // memory list kind: items, and the next one
  int32_t next;
  d_strings* urls;         // memory list kind: copies of the command's lists
  d_strings* names;
  d_strings* texts;
};

host_collection* host_of(doc_collection* c) { return (host_collection*)c->impl; }

void release_host_collection(doc_collection* c, int32_t owner) {
  host_collection* h = host_of(c);
  if (h->refcount >= 2) {
    h->refcount--;
    return;
  }
  if (h->words) h->words->free(h->words, 0);
  free_d_string(h->url);
  free_d_string(h->name);
  free_d_string(h->text);
  free_d_strings(h->urls, owner);
  free_d_strings(h->names, owner);
  free_d_strings(h->texts, owner);
  free_mem(h);
  free_mem(c);
}

// Reads text as a document of the type of name; false when it has no type or
// its reader refuses it.
bool read_host_text(coll_context* c, doc_state* s, const char* name, const char* text) {
  // s is cleared only once a type and a reader are found, so a name without a type leaves it as it
  // was.
  uint32_t type;
  if (!find_doc_type_coll_context(&type, nullptr, name, c)) return false;
  auto reader = (doc_type_reader)get_ptr_array(c->readers, type);
  if (!reader) return false;
  start_document(s);
  return reader(s, nullptr, text, get_ptr_array(c->reader_data, type)) != 0;
}

bool read_callback_document(doc_collection* k, doc_state* s) {
  host_collection* h = host_of(k);
  for (;;) {
    // The three strings are emptied before each call, so a callback that leaves one unset does not
    // pass on the previous document's value.
    reset_d_string(h->url);
    reset_d_string(h->name);
    reset_d_string(h->text);
    // A zero result from the callback ends the collection. A document that cannot be read does
    // not; the callback is simply asked for the next one.
    if (!h->callback || !h->callback(h->url, h->name, h->text, h->data)) return false;
    if (!read_host_text(h->context, s, h->name->buf, h->text->buf)) continue;
    build_info_text_doc_state(s);
    take_url(s, h->url->buf);
    return true;
  }
}

bool read_memory_list_document(doc_collection* k, doc_state* s) {
  host_collection* h = host_of(k);
  while (h->next < h->count) {
    // next moves on before the item is tried, so an item that is refused is not tried again.
    uint32_t i = (uint32_t)h->next++;
    get_d_strings(h->name, h->names, i);
    get_d_strings(h->text, h->texts, i);
    if (!read_host_text(h->context, s, h->name->buf, h->text->buf)) continue;
    // The fields have to be discovered before next_field builds the field texts from them.
    if (h->context->schemaless) discover_fields_doc_state(s);
    build_info_text_doc_state(s);
    take_url(s, get_d_strings(h->url, h->urls, i));
    return true;
  }
  return false;
}

doc_object* next_callback_document(doc_collection* c, doc_object* d) {
  return next_field(c, d, read_callback_document, true, false);
}
doc_object* next_memory_list_document(doc_collection* c, doc_object* d) {
  return next_field(c, d, read_memory_list_document, true, false);
}

// A host collection record of kind over the builder's configuration and tokenizers.
doc_collection* new_host_collection(uint32_t kind, qix_builder* b) {
  // Sets up everything the two host kinds share; the caller still has to set next_document before
  // the collection can be used.
  if (!b || !b->fields) return nullptr;
  doc_collection* c = new_doc_collection();
  host_collection* h = (host_collection*)alloc_zeroed_mem(sizeof(host_collection));
  bool ok = c && h;
  if (h) {
    d_string** texts[] = {&h->url, &h->name, &h->text};
    // The allocation stands before "&& ok", so it is made even after an earlier one failed.
    for (d_string** s : texts) ok = (*s = new_d_string(100)) && ok;
  }
  // The tokenizer comes last, so the failure path below has no tokenizer reference to give back.
  if (ok) ok = (h->words = word_tokenizer(b->tokenizer)) != nullptr;
  if (!ok) {
    if (h) {
      d_string* texts[] = {h->url, h->name, h->text};
      for (d_string* s : texts) free_d_string(s);
    }
    free_mem(h);
    free_mem(c);
    return nullptr;
  }
  // The alphabet and the context stay the builder's, without a reference being counted, so the
  // builder must outlive the collection.
  h->alphabet = b->alph;
  h->context = b->fields;
  c->kind = kind;
  c->impl = h;
  c->release = release_host_collection;
  c->new_document = new_file_document;
  c->release_document = release_document;
  c->tokenizer = tokenizer_of;
  c->context = context_of;
  return c;
}

// The default word tokenizer, or one more reference to words; null when no memory.
tokenizer_o* word_tokenizer(tokenizer_o* words) {
  if (words) {
    take_tokenizer(words);
    return words;
  }
  charset_tkize* set = new_charset_from_str_charset_tkize(default_charset_expression());
  return set ? new_charset_tkize_tokenizer_o(set) : nullptr;
}

doc_collection* new_file_collection(uint32_t kind, const char* path, coll_context* context, tokenizer_o* words,
                                    tokenizer_o* sentences, void* alphabet, int32_t qqx) {
  doc_collection* c = new_doc_collection();
  file_collection* f = (file_collection*)alloc_zeroed_mem(sizeof(file_collection));
  bool ok = c && f;
  if (f) {
    d_string** texts[] = {&f->line, &f->text, &f->url, &f->type, &f->converted};
    for (d_string** s : texts) ok = (*s = new_d_string(256)) && ok;
  }
  if (ok && !words) {
    charset_tkize* set = new_charset_from_str_charset_tkize(default_charset_expression());
    words = set ? new_charset_tkize_tokenizer_o(set) : nullptr;
    ok = words != nullptr;
  } else if (ok) {
    // The caller keeps its own reference and the record gets another. A default tokenizer made
    // above needs none, since the record is its only holder.
    take_tokenizer(words);
  }
  if (!ok) {
    if (f) {
      d_string* texts[] = {f->line, f->text, f->url, f->type, f->converted};
      for (d_string* s : texts) free_d_string(s);
    }
    free_mem(f);
    free_mem(c);
    return nullptr;
  }
  f->words = words;
  f->sentences = sentences;
  f->alphabet = alphabet;
  f->context = context;
  f->qqx = qqx;
  // An empty path is not tried. The collection is returned even without an open file, and the read
  // loops test for that.
  f->file = *path ? fopen_native(path, "r") : nullptr;
  // A source that does not open ends the collection at its first read.
  if (!f->file) REPORT_ERROR(ERR_ERROR, "Unable to open %s.", path);
  c->kind = kind;
  c->impl = f;
  c->release = release_file_collection;
  c->new_document = new_file_document;
  c->release_document = release_document;
  c->next_document = kind == LIST_FILE_COLLECTION ? next_list_document : next_flat_document;
  c->next_document_again = c->next_document;
  c->tokenizer = tokenizer_of;
  c->context = context_of;
  return c;
}

}  // namespace

// On success the object owns state and frees it on release; when null is returned, state still
// belongs to the caller.
doc_object* new_doc_object(doc_state* state) {
  doc_object* d = (doc_object*)alloc_zeroed_mem(sizeof(doc_object));
  if (!d) return nullptr;
  d->kind = DOC_OBJECT_KIND;
  d->state = state;
  d->release = release_doc;
  d->first_tokens = first_tokens_of;
  d->next_tokens = next_tokens_of;
  d->url = url_of;
  d->info_text = info_of;
  d->field_index = field_of;
  d->date = date_of;
  d->to_date = to_date_of;
  d->plain_text = plain_of;
  d->wildcard_text = wildcard_of;
  d->int_sorter = sorter_of;
  d->x = x_of;
  d->y = y_of;
  d->z = z_of;
  d->int_value = int_value_of;
  d->auth_type = auth_type_of;
  d->auth_text = auth_text_of;
  return d;
}

doc_collection* new_doc_collection(void) { return (doc_collection*)alloc_zeroed_mem(sizeof(doc_collection)); }

doc_collection* new_callback_collection(qix_builder* b) {
  doc_collection* c = new_host_collection(CALLBACK_COLLECTION, b);
  if (!c) return nullptr;
  host_collection* h = host_of(c);
  // The callback and its data are copied from the builder now, so changing them there later has no
  // effect on this collection.
  h->callback = (host_document_callback)b->host_callback;
  h->data = b->host_data;
  c->next_document = c->next_document_again = next_callback_document;
  return c;
}

doc_collection* new_memory_list_collection(qix_builder* b) {
  doc_collection* c = new_host_collection(MEMORY_LIST_COLLECTION, b);
  if (!c) return nullptr;
  host_collection* h = host_of(c);
  qix_builder_command* command = b->command;
  h->urls = new_d_strings(100);
  h->names = new_d_strings(100);
  h->texts = new_d_strings(100);
  bool ok = h->urls && h->names && h->texts;
  // Without a command the lists stay empty and count stays 0, so the first read ends the
  // collection.
  if (ok && command) {
    ok = concat_d_strings(h->urls, command->urls) && concat_d_strings(h->names, command->types) &&
         concat_d_strings(h->texts, command->contents);
    h->count = (int32_t)command->document_count;
  }
  if (!ok) {
    // The count is still 0 at this point, so the release takes its full path and frees everything
    // made so far.
    release_host_collection(c, 0);
    return nullptr;
  }
  c->next_document = c->next_document_again = next_memory_list_document;
  return c;
}

const char* default_charset_expression(void) {
  return "['_A-Za-z0-9"
         "\xE7\xF1\xD1\xC1\xC0\xC2\xC4\xE1\xE0\xE2\xE4\xE3\xC9\xC8\xCA\xCB\xE9\xE8\xEA\xEB\xCD\xCC\xCE\xCF\xEE\xED"
         "\xEC\xEF\xD3\xD2\xD4\xD6\xF3\xF2\xF4\xF6\xF5\xF8\xDA\xD9\xDB\xDC\xFA\xF9\xFB\xFC\xFD\xFF\xDF\xE5\xE6]";
}

tokenizer_o* new_default_utf8_word_tokenizer_o(void) {
  // The sequence list: every separator as its UTF-8 bytes and the flag 0.
  d_string* list = new_d_string(1 << 17);
  if (!list) return nullptr;
  bool ok = true;
  // Starts at 1 because a zero byte would end the text. Letters, digits, the apostrophe and the
  // underscore belong to words; any other ASCII character becomes a separator, such as the space
  // as "20,0".
  for (uint32_t b = 1; b < 128 && ok; b++)
    if (!isalnum((int)b) && b != '\'' && b != '_') ok = append_printf_d_string(list, "%02X,0\n", b) != 0;
  for (uint32_t r = 0; r < UNICODE_WORD_SEPARATOR_RANGE_COUNT && ok; r++)
    for (uint32_t cp = UNICODE_WORD_SEPARATOR_RANGES[r].first; cp <= UNICODE_WORD_SEPARATOR_RANGES[r].last && ok;
         cp++) {
      char bytes[4];
      uint32_t n = encode_code_point_utf8(bytes, cp);
      // All bytes but the last are followed by a space, and the last one by the flag and a line
      // end: the bytes E2 80 94 become the line "E2 80 94,0".
      for (uint32_t i = 0; i < n && ok; i++)
        ok = append_printf_d_string(list, i + 1 < n ? "%02X " : "%02X,0\n", (uint8_t)bytes[i]) != 0;
    }
  charset_tkize* set = ok ? init_from_text_charset_utf8_tkize(list->buf) : nullptr;
  free_d_string(list);
  tokenizer_o* t = set ? new_charset_tkize_tokenizer_o(set) : nullptr;
  // The set is freed here only when no tokenizer was made to hold it.
  if (set && !t) free_charset_tkize(set, 0);
  return t;
}

doc_collection* new_list_file_collection(coll_context* context, tokenizer_o* words, tokenizer_o* sentences,
                                         void* alphabet, int32_t qqx) {
  return new_file_collection(LIST_FILE_COLLECTION, context->list_path->buf, context, words, sentences, alphabet, qqx);
}

doc_collection* new_socket_collection_server(coll_context* context, tokenizer_o* words, tokenizer_o* sentences,
                                             void* alphabet) {
  doc_collection* c = new_doc_collection();
  socket_collection* k = (socket_collection*)alloc_zeroed_mem(sizeof(socket_collection));
  tokenizer_o* t = c && k ? word_tokenizer(words) : nullptr;
  d_string* url = t ? new_d_string(256) : nullptr;
  d_string* text = url ? new_d_string(4096) : nullptr;
  // Each allocation is made only if the one before it worked, so a null text stands for a failure
  // anywhere in the chain.
  if (!text) {
    free_d_string(url);
    if (t) t->free(t, 0);
    free_mem(k);
    free_mem(c);
    return nullptr;
  }
  k->words = t;
  k->sentences = sentences;
  k->alphabet = alphabet;
  k->context = context;
  // Zeroed memory would leave 0 here, which is a valid descriptor, so "none" has to be set
  // explicitly.
  k->connection = -1;
  k->connect_timeout = context->connect_timeout;
  k->reconnect_timeout = context->reconnect_timeout;
  k->url = url;
  k->text = text;
  k->port = context->port > 0 ? context->port : 0;
  k->listener = open_listener(context, k->port);
  // With port 0 the system picks a free port, so the real number is read back for
  // get_port_socket_collection_server. A listener that failed to open is not an error yet.
  if (k->listener >= 0) k->port = skt_local_port(k->listener);
  c->kind = SOCKET_COLLECTION_SERVER;
  c->impl = k;
  c->release = release_socket_collection;
  c->new_document = new_file_document;
  c->release_document = release_document;
  c->next_document = next_socket_document;
  c->next_document_again = next_socket_document;
  c->tokenizer = tokenizer_of;
  c->context = context_of;
  return c;
}

int32_t get_port_socket_collection_server(doc_collection* c) {
  socket_collection* k = socket_of(c);
  // Gives -1 both when the listener could not be opened and after message 1 has closed it.
  return k->listener >= 0 ? k->port : -1;
}

doc_collection* new_flat_file_collection(coll_context* context, tokenizer_o* words, tokenizer_o* sentences,
                                         void* alphabet, int32_t qqx) {
  return new_file_collection(FLAT_FILE_COLLECTION, context->flat_path->buf, context, words, sentences, alphabet, qqx);
}
