/*
 * Keeps one document at a time as token buffers, one per field, and lets an index builder read it
 * as a collection. Host calls append words, field terms and info lines to a qix_vdoc_set; the
 * document object from new_vdoc_object then reads that same set through function slots. The set's
 * current field chooses the buffer, and that buffer's cursor marks how far reading has come.
 * Nothing is copied for the reader, so clearing or refilling the set changes what an open document
 * object returns. The set's maker and its collections share it through a reference count.
 */
#include "search/index/records/qix_vdoc.h"

#include <string.h>

#include "search/index/fields/coll_context.h"
#include "search/index/collections/doc_collection.h"
#include "search/index/records/qix_context.h"
#include "search/index/core/field_terms.h"
#include "search/index/alphabet/qix_alph.h"
#include "containers/hash/hash_string.h"
#include "memory/mem/mem.h"
#include "base/array/int_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "base/error/error.h"

namespace {

// Stands for "not found" from the hash and alphabet lookups, and is also the to-date of a document
// without one, so the value is visible to readers of the set.
constexpr uint32_t ABSENT = 100000000;

// Views the record bytes as an array. Fetch the pointer again after an append, since the buffer
// may have moved.
qix_vdoc_token* tokens(qix_vdoc_field* f) { return (qix_vdoc_token*)f->records->buf; }

// The buffer of a field name; null after "invalid field name\n".
qix_vdoc_field* field_named(qix_vdoc_set* s, const char* name) {
  // A null name skips the lookup and ends in the same error as an unknown one.
  uint32_t i = name ? find_hash_string(name, s->field_index) : ABSENT;
  if (i == ABSENT || i >= s->field_count) {
    report_error_text(ERR_ERROR, "invalid field name\n");
    return nullptr;
  }
  return s->fields[i];
}

// The last token is the one appended last, not the one with the highest position, unless the
// buffer has been sorted.
qix_vdoc_token* last_token(qix_vdoc_field* f) { return f->token_count ? tokens(f) + f->token_count - 1 : nullptr; }

// Derives the new token's place from the last one by how: 0 is the next position, 1 the same
// position, anything else position 0 of the next sentence. After a token at position 7, sentence
// 3, these give (8, 3), (7, 3) and (0, 4).
int32_t add_word(qix_vdoc_set* s, const char* field, const char* text, int how) {
  qix_vdoc_field* f = field_named(s, field);
  if (!f || !text) return 0;
  qix_vdoc_token* last = last_token(f);
  uint32_t position = 0, sentence = 0;
  if (last) {
    if (how == 0) position = last->position + 1, sentence = last->sentence;
    else if (how == 1) position = last->position, sentence = last->sentence;
    else sentence = last->sentence + 1;
  }
  return add_text_qix_vdoc_field(f, position, 1, sentence, text) ? 1 : 0;
}

// Records the boolean field term of a whole value.
void record_bool_term(qix_vdoc_set* s, const char* field, const char* value, d_string* work) {
  // Overwrites work, so a caller that still needs its former content must have stored it first.
  encode_bool_field_term(work, field, value, (uint32_t)strlen(value));
  append_d_strings(s->bool_terms, work->buf);
  s->bool_count++;
}

// ---- the collection's document

struct vdoc_impl {
  // Borrowed from the collection without raising the reference count, so the document object must
  // not be read after the set is freed.
  qix_vdoc_set* set;
  d_string* work;
};

qix_vdoc_set* set_of(doc_object* d) { return ((vdoc_impl*)d->state)->set; }

void release_vdoc_object(doc_object* d) {
  vdoc_impl* v = (vdoc_impl*)d->state;
  free_d_string(v->work);
  free_mem(v);
  free_mem(d);
}

const char* url_of(doc_object* d) {
  // Only the first field that holds tokens reports the URL; the others return an empty one, which
  // the builder tests show to mean that the unit continues the previous document.
  qix_vdoc_set* s = set_of(d);
  return s->current == first_nonempty_field_qix(s) ? s->url->buf : "";
}
const char* info_of(doc_object* d) { return set_of(d)->info->buf; }
uint32_t field_of(doc_object* d) { return set_of(d)->current; }
uint32_t date_of(doc_object* d) { return set_of(d)->date; }
uint32_t to_date_of(doc_object* d) { return set_of(d)->to_date; }
// The set stores the value unsigned, so one above 2147483647 reaches the reader as negative.
int32_t sort_of(doc_object* d) { return (int32_t)set_of(d)->sort; }
float x_of(doc_object* d) { return set_of(d)->x; }
float y_of(doc_object* d) { return set_of(d)->y; }
float z_of(doc_object* d) { return set_of(d)->z; }
// This and the next two fill slots for which the set keeps no data, with a fixed 0 or empty text.
int32_t no_int(doc_object*, uint32_t) { return 0; }
int32_t no_auth(doc_object*) { return 0; }
const char* no_auth_text(doc_object*) { return ""; }

const char* raw_of(doc_object* d) {
  qix_vdoc_set* s = set_of(d);
  if (s->current >= s->field_count) return "";
  qix_vdoc_field* f = s->fields[s->current];
  // Rebuilt from scratch on each call, so repeated calls don't pile up text; the returned pointer
  // holds only until the field's next call.
  reset_d_string(f->raw);
  for (uint32_t k = 0; k < f->token_count; k++) {
    // Field terms are left out. Each word is followed by a blank, the last one too: p, q, r give
    // "p q r ".
    if (tokens(f)[k].kind != 1) continue;
    append_d_string(f->raw, token_text_qix_vdoc_field(f, k));
    append_char_d_string(f->raw, ' ');
  }
  return f->raw->buf;
}

// Fills the context from the field's read cursor on: one sentence per
// context above level 0, the whole field at level 0. Null when no term.
void* next_context(doc_object* d, void* out, bool first) {
  qix_vdoc_set* s = set_of(d);
  qix_context* c = (qix_context*)out;
  if (s->current >= s->field_count || !c) return nullptr;
  qix_vdoc_field* f = s->fields[s->current];
  if (first) {
    // Only a first call rewinds, so every reading of a field has to start with first_tokens;
    // next_tokens goes on from wherever the cursor stands.
    f->cursor = 0;
    c->hoc = 0;
  } else if (c->level == 0) {
    return nullptr;
  }
  clear_qix_context(c);
  d_string* work = ((vdoc_impl*)d->state)->work;
  // The token at the cursor decides which sentence this context covers. With sentences 0, 0, 1 at
  // level 1 the first call takes two tokens, the second one, and the third finds the cursor at the
  // end and returns null.
  uint32_t sentence = f->cursor < f->token_count ? tokens(f)[f->cursor].sentence : 0;
  while (f->cursor < f->token_count) {
    qix_vdoc_token* t = tokens(f) + f->cursor;
    if (c->level > 0 && t->sentence != sentence) break;
    set_d_string(work, token_text_qix_vdoc_field(f, f->cursor));
    // Moved on before the lookup, so a token without an id is passed over and not read again. That
    // is why the flag below looks at cursor - 1.
    f->cursor++;
    uint32_t id = s->alph ? lookup_term_qix_alph(s->alph, work->buf, 1, 1, 1, nullptr) : ABSENT;
    if (id == ABSENT) continue;
    // The index is taken before the term is added, so that position and flag land in the same slot
    // as the term.
    uint32_t k = c->term_count;
    if (!add_term_qix_context(c, id, 0, nullptr)) return nullptr;
    set_int_array(c->positions, k, (int32_t)t->position);
    put_char_d_string(c->term_flags, k, is_bool_field_term(token_text_qix_vdoc_field(f, f->cursor - 1)) ? 1 : 0);
  }
  return c->term_count ? c : nullptr;
}
void* first_tokens_of(doc_object* d, void* out, void*) { return next_context(d, out, true); }
void* next_tokens_of(doc_object* d, void* out, void*) { return next_context(d, out, false); }

// ---- the collection

qix_vdoc_set* collection_set(doc_collection* c) { return (qix_vdoc_set*)c->impl; }

void release_collection(doc_collection* c, int32_t owner) {
  // Drops the one reference the collection holds. A set put into impl by hand must have been
  // counted too, or this frees it under its owner.
  if (c->impl) free_qix_vdoc_set(collection_set(c), owner);
  free_mem(c);
}

doc_object* new_vdoc_object(doc_collection* c) {
  doc_object* d = (doc_object*)alloc_zeroed_mem(sizeof(doc_object));
  // Each allocation is tried only if the one before succeeded, so the single test of work covers
  // all three.
  vdoc_impl* v = d ? (vdoc_impl*)alloc_zeroed_mem(sizeof(vdoc_impl)) : nullptr;
  d_string* work = v ? new_d_string(100) : nullptr;
  if (!work) {
    free_mem(v);
    free_mem(d);
    return nullptr;
  }
  // The set is read from the collection once, here, so it must be attached before a document is
  // made.
  v->set = collection_set(c);
  v->work = work;
  d->kind = DOC_OBJECT_KIND;
  d->state = (doc_state*)v;
  d->release = release_vdoc_object;
  d->first_tokens = first_tokens_of;
  d->next_tokens = next_tokens_of;
  d->url = url_of;
  d->info_text = info_of;
  d->field_index = field_of;
  d->date = date_of;
  d->to_date = to_date_of;
  d->plain_text = raw_of;
  d->wildcard_text = raw_of;
  d->int_sorter = sort_of;
  d->x = x_of;
  d->y = y_of;
  d->z = z_of;
  d->int_value = no_int;
  d->auth_type = no_auth;
  d->auth_text = no_auth_text;
  return d;
}

void release_vdoc_document(doc_collection*, doc_object* d) {
  if (d) d->release(d);
}

}  // namespace

// ---- token buffers

qix_vdoc_field* new_qix_vdoc_field(void) {
  // Zeroed memory leaves buffers that could not be made as null, so a half-built field can go
  // through the ordinary free function.
  qix_vdoc_field* f = (qix_vdoc_field*)alloc_zeroed_mem(sizeof(qix_vdoc_field));
  if (!f) return nullptr;
  f->texts = new_d_string(100);
  f->records = new_d_string(100);
  f->raw = new_d_string(100);
  if (!f->texts || !f->records || !f->raw) {
    free_qix_vdoc_field(f);
    return nullptr;
  }
  return f;
}

void free_qix_vdoc_field(qix_vdoc_field* f) {
  if (!f) return;
  free_d_string(f->texts);
  free_d_string(f->records);
  free_d_string(f->raw);
  free_mem(f);
}

void clear_qix_vdoc_field(qix_vdoc_field* f) {
  reset_d_string(f->texts);
  reset_d_string(f->records);
  reset_d_string(f->raw);
  // text_bytes has to return to 0 together with the texts buffer: the next text is written at
  // text_bytes while the buffer's own length grows beside it.
  f->text_bytes = 0;
  f->token_count = 0;
  f->cursor = 0;
}

const char* add_text_qix_vdoc_field(qix_vdoc_field* f, uint32_t position, uint32_t kind, uint32_t sentence,
                                    const char* text) {
  // Counts the ending NUL, so "ab" takes 3 bytes. Being 64-bit, it also keeps the limit test below
  // from wrapping.
  uint64_t n = strlen(text) + 1;
  if (f->text_bytes + n > UINT32_MAX) return nullptr;
  if (f->texts->len + n + 1 > f->texts->capacity && !reserve_d_string(f->texts, (f->texts->len + n + 1) * 2))
    return nullptr;
  // The record keeps an offset rather than a pointer, so it stays valid when the texts buffer
  // grows and moves.
  qix_vdoc_token t = {position, kind, sentence, f->text_bytes};
  uint64_t before = f->records->len;
  append_bytes_d_string(f->records, &t, sizeof t);
  // The record goes in before the text is copied, so if it doesn't fit, the texts and both
  // counters are still unchanged.
  if (f->records->len != before + sizeof t) return nullptr;
  char* at = f->texts->buf + f->text_bytes;
  memcpy(at, text, n);
  f->texts->len += n;
  // One more NUL after the text's own keeps the whole buffer terminated at its length; the room
  // test above reserves that extra byte.
  f->texts->buf[f->texts->len] = 0;
  f->text_bytes += (uint32_t)n;
  f->token_count++;
  return at;
}

qix_vdoc_token* token_qix_vdoc_field(qix_vdoc_field* f, uint32_t k) { return k < f->token_count ? tokens(f) + k : nullptr; }

const char* token_text_qix_vdoc_field(qix_vdoc_field* f, uint32_t k) {
  qix_vdoc_token* t = token_qix_vdoc_field(f, k);
  // A number past the last token gives an empty string, so callers need not test for null.
  return t && t->text < f->text_bytes ? f->texts->buf + t->text : "";
}

int32_t compare_qix_vdoc_tokens(const void* a, const void* b) {
  const qix_vdoc_token* x = (const qix_vdoc_token*)a;
  const qix_vdoc_token* y = (const qix_vdoc_token*)b;
  // Compared instead of subtracted, because the difference of two unsigned positions would wrap.
  if (x->position != y->position) return x->position < y->position ? -1 : 1;
  if (x->kind == 1) return -1;
  if (y->kind == 1) return 1;
  return 0;
}

void sort_qix_vdoc_field(qix_vdoc_field* f) {
  // Insertion sort: stable, and buffers are one field of one document.
  qix_vdoc_token* t = tokens(f);
  // Only the records move; the texts stay where they are, found through their offsets. A word
  // passes non-words at its own position but never another word, so n1, w1, n2, w2 at one position
  // become w1, w2, n1, n2.
  for (uint32_t i = 1; i < f->token_count; i++) {
    qix_vdoc_token v = t[i];
    uint32_t j = i;
    while (j > 0 && (t[j - 1].position > v.position ||
                     (t[j - 1].position == v.position && t[j - 1].kind != 1 && v.kind == 1))) {
      t[j] = t[j - 1];
      j--;
    }
    t[j] = v;
  }
}

// ---- the set

qix_vdoc_set* new_qix_vdoc_set(coll_context* fields) {
  qix_vdoc_set* s = (qix_vdoc_set*)alloc_zeroed_mem(sizeof(qix_vdoc_set));
  if (!s) return nullptr;
  uint32_t n = fields ? fields->std_count : 0;
  s->url = new_d_string(100);
  s->info = new_d_string(100);
  s->field_index = new_hash_string(100, 0);
  s->bool_terms = new_d_strings(100);
  // An empty configuration still allocates one slot, so that a null result can only mean a lack of
  // memory.
  s->fields = (qix_vdoc_field**)alloc_zeroed_mem(sizeof(qix_vdoc_field*) * (n ? n : 1));
  bool ok = s->url && s->info && s->field_index && s->bool_terms && s->fields;
  // Stays 0 after a failed allocation, so freeing the set doesn't walk the fields. If a field
  // fails later, the slots after it are still null from the zeroed array.
  s->field_count = ok ? n : 0;
  for (uint32_t i = 0; ok && i < n; i++) {
    s->fields[i] = new_qix_vdoc_field();
    ok = s->fields[i] != nullptr;
    if (ok) set_hash_string(s->field_index, get_std_field_name_coll_context(fields, i), i);
  }
  if (!ok) {
    free_qix_vdoc_set(s, 0);
    return nullptr;
  }
  s->to_date = ABSENT;
  return s;
}

void free_qix_vdoc_set(qix_vdoc_set* s, int32_t) {
  if (!s) return;
  // The count covers holders beyond the first. A new set has 0; one collection makes it 1, and
  // then two calls are needed, in either order, before the memory goes. The alphabet is not freed,
  // as the set only borrows it.
  if (s->refcount > 0) {
    s->refcount--;
    return;
  }
  for (uint32_t i = 0; s->fields && i < s->field_count; i++) free_qix_vdoc_field(s->fields[i]);
  free_mem(s->fields);
  free_d_string(s->url);
  free_d_string(s->info);
  free_hash_string(s->field_index);
  free_d_strings(s->bool_terms, 0);
  free_mem(s);
}

void clear_qix_vdoc_set(qix_vdoc_set* s) {
  for (uint32_t i = 0; i < s->field_count; i++) clear_qix_vdoc_field(s->fields[i]);
  reset_d_string(s->url);
  reset_d_string(s->info);
  s->date = 0;
  s->to_date = ABSENT;
  s->current = 0;
  clear_d_strings(s->bool_terms);
  s->bool_count = 0;
}

int32_t copy_field_qix_vdoc_set(qix_vdoc_set* s, uint32_t i, qix_vdoc_field* source) {
  if (i >= s->field_count || !source) return 0;
  qix_vdoc_field* f = s->fields[i];
  // Copying the bytes as they are is enough, since records refer to their texts by offset. The
  // field's former tokens are replaced, not added to.
  if (!set_bytes_d_string(f->texts, source->texts->buf, source->texts->len) ||
      !set_bytes_d_string(f->records, source->records->buf, source->records->len) ||
      !set_bytes_d_string(f->raw, source->raw->buf, source->raw->len))
    return 0;
  f->text_bytes = source->text_bytes;
  f->token_count = source->token_count;
  f->cursor = 0;
  return 1;
}

int32_t add_token_next_qix_vdoc_set(qix_vdoc_set* s, const char* field, const char* text) {
  return add_word(s, field, text, 0);
}
int32_t add_token_same_qix_vdoc_set(qix_vdoc_set* s, const char* field, const char* text) {
  return add_word(s, field, text, 1);
}
int32_t add_token_next_sentence_qix_vdoc_set(qix_vdoc_set* s, const char* field, const char* text) {
  return add_word(s, field, text, 2);
}

int32_t add_field_text_qix_vdoc_set(qix_vdoc_set* s, const char* field, const char* text, uint32_t position,
                                    uint32_t sentence, uint32_t kind, uint32_t whole) {
  qix_vdoc_field* f = field_named(s, field);
  if (!f || !text) return 0;
  if (!whole) return add_text_qix_vdoc_field(f, position, kind, sentence, text) ? 1 : 0;
  d_string* work = new_d_string(100);
  if (!work) return 0;
  encode_text_field_term(work, field, text, (uint32_t)strlen(text));
  // The token has to be stored before record_bool_term reuses work for the boolean term.
  int32_t r = add_text_qix_vdoc_field(f, position, kind, sentence, work->buf) ? 1 : 0;
  record_bool_term(s, field, text, work);
  free_d_string(work);
  return r;
}

int32_t add_info_line_qix_vdoc_set(qix_vdoc_set* s, const char* field, const char* value) {
  if (!field || !value) return 0;
  d_string* work = new_d_string(100);
  if (!work) return 0;
  int32_t r = 0;
  // Looked up directly and not through field_named, because a name that is no field is normal
  // here: it reports no error and its boolean term is still recorded.
  uint32_t i = find_hash_string(field, s->field_index);
  if (i != ABSENT && i < s->field_count) {
    encode_text_field_term(work, field, value, (uint32_t)strlen(value));
    r = add_text_qix_vdoc_field(s->fields[i], 0, 0, 0, work->buf) ? 1 : 0;
  }
  record_bool_term(s, field, value, work);
  free_d_string(work);
  return r;
}

uint32_t first_nonempty_field_qix(qix_vdoc_set* s) {
  for (uint32_t i = 0; i < s->field_count; i++)
    if (s->fields[i]->token_count) return i;
  // 0 can mean either that field 0 holds tokens or that no field does; a caller that cares must
  // check the token count.
  return 0;
}

void add_info_qix_vdoc_set(qix_vdoc_set* s) {
  if (!s->field_count) return;
  qix_vdoc_field* f = s->fields[first_nonempty_field_qix(s)];
  d_string* work = new_d_string(100);
  if (!work) return;
  // Positions are token counts, read anew on each pass: with 3 tokens already present, the terms
  // get 3, 4, 5. The recorded terms aren't used up, so a second call before a clear would append
  // them again.
  for (uint32_t k = 0; k < s->bool_count; k++)
    add_text_qix_vdoc_field(f, f->token_count, 0, 0, get_d_strings(work, s->bool_terms, k));
  free_d_string(work);
}

void set_url_qix_vdoc_set(qix_vdoc_set* s, const char* url) { set_d_string(s->url, url ? url : ""); }
void set_info_qix_vdoc_set(qix_vdoc_set* s, const char* info) { set_d_string(s->info, info ? info : ""); }
void set_to_date_qix_vdoc_set(qix_vdoc_set* s, uint32_t date) { s->to_date = date; }
void set_sort_qix_vdoc_set(qix_vdoc_set* s, uint32_t value) { s->sort = value; }
void set_x_qix_vdoc_set(qix_vdoc_set* s, float v) { s->x = v; }
void set_y_qix_vdoc_set(qix_vdoc_set* s, float v) { s->y = v; }
void set_z_qix_vdoc_set(qix_vdoc_set* s, float v) { s->z = v; }

doc_collection* new_qix_vdoc_collection(void) {
  // No set is attached yet. Until impl points to one, the documents of this collection have
  // nothing to read.
  doc_collection* c = new_doc_collection();
  if (!c) return nullptr;
  c->release = release_collection;
  c->new_document = new_vdoc_object;
  c->release_document = release_vdoc_document;
  return c;
}

doc_collection* new_qix_vdoc_collection_with_data(qix_vdoc_set* s) {
  doc_collection* c = new_qix_vdoc_collection();
  if (!c) return nullptr;
  c->impl = s;
  c->kind = QIX_VDOC_COLLECTION;
  // Balanced by release_collection, so the caller still has to free its own reference.
  if (s) s->refcount++;
  return c;
}
