/*
 * Keeps documents as an id, a raw text and two parallel arrays of field names and values, and
 * turns them into the text to be indexed. Fields enter through one setter that keeps names unique
 * ignoring case, and the document's count decides which of them the readers see. Lists own the
 * documents added to them and map each id that is not empty to a position, so adding a known id
 * replaces the older document in place.
 */
#include "search/serve/handle/qix_doc.h"

#include "search/serve/handle/handle_records.h"

#include <string.h>

#include "containers/hash/hash_string.h"
#include "memory/mem/mem.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "base/runtime/text_helpers.h"

namespace {

// Index of the first field named name ignoring case, or the count.
uint32_t find_field(qix_doc* doc, const char* name) {
  // The count doubles as "not found": callers test the result against it, and set_field_qix_doc
  // uses it as the position of the new field.
  for (uint32_t i = 0; i < doc->count; i++)
    if (compare_nocase_string(get_d_strings(nullptr, doc->names, i), name) == 0) return i;
  return doc->count;
}

// Appends value, writing each "]]>" as "]]]]><![CDATA[>": the section ends
// after "]]" and a new one starts with ">", so the bytes survive and a value
// can never end its section and add elements of its own.
void append_cdata(d_string* out, const char* value) {
  const char* p = value;
  // For the value a]]>b this writes a, then the split mark, and resumes at b, three bytes after
  // the match.
  for (const char* end; (end = strstr(p, "]]>")) != nullptr; p = end + 3) {
    append_n_d_string(out, p, (uint64_t)(end - p));
    append_d_string(out, "]]]]><![CDATA[>");
  }
  // The rest after the last mark, or the whole value when it holds none.
  append_d_string(out, p);
}

}  // namespace

// ---- document

qix_doc* new_qix_doc(void) {
  qix_doc* d = (qix_doc*)alloc_zeroed_mem(sizeof(qix_doc));
  if (!d) return nullptr;
  d->id = new_d_string(100);
  d->content = new_d_string(512);
  d->names = new_d_strings(100);
  d->values = new_d_strings(100);
  // One failed allocation gives up the whole document, so the other functions can use all four
  // members without testing them.
  if (!d->id || !d->content || !d->names || !d->values) {
    free_qix_doc(d);
    return nullptr;
  }
  return d;
}

void free_qix_doc(qix_doc* d) {
  if (!d) return;
  free_d_string(d->id);
  free_d_string(d->content);
  // The owner is read from the array itself, so a document that was only partly made needs this
  // test.
  if (d->names) free_d_strings(d->names, d->names->owner);
  if (d->values) free_d_strings(d->values, d->values->owner);
  free_mem(d);
}

void clear_qix_doc(qix_doc* d) {
  if (MISSING_RECORD(d, "document")) return;
  clear_d_string(d->id);
  clear_d_string(d->content);
  clear_d_strings(d->names);
  clear_d_strings(d->values);
  // Arrays and count must be emptied together: new fields are appended to the arrays, but their
  // number is taken from count.
  d->count = 0;
}

qix_doc* copy_qix_doc(qix_doc* d) {
  if (MISSING_RECORD(d, "document")) return nullptr;
  qix_doc* copy = new_qix_doc();
  if (!copy) return nullptr;
  set_d_string(copy->id, d->id->buf);
  for (uint32_t i = 0; i < d->count; i++)
    set_field_qix_doc(copy, get_d_strings(nullptr, d->names, i), get_d_strings(nullptr, d->values, i));
  // The setter returns nothing, so a field that could not be added shows only as a lower count.
  // Names are already unique in d, so no two fields merge and the counts otherwise agree.
  if (copy->count != d->count) {
    free_qix_doc(copy);
    return nullptr;
  }
  return copy;
}

void set_field_qix_doc(qix_doc* d, const char* name, const char* value) {
  if (MISSING_RECORD(d, "document")) return;
  if (!name || !value) return;
  uint32_t i = find_field(d, name);
  if (i < d->count) {
    // Only the value changes: setting "TITLE" where "title" exists keeps the name "title".
    set_d_strings(d->values, i, value);
    return;
  }
  if (append_d_strings(d->names, name) == 100000000) return;
  if (append_d_strings(d->values, value) == 100000000) {
    // Without taking the name back, the next field's name would sit one place after its value and
    // the pairs would no longer match.
    remove_d_strings(d->names, i);
    return;
  }
  // Raised last, so readers do not see a field before both halves are stored.
  d->count = i + 1;
}

const char* get_field_name_qix_doc(qix_doc* d, uint32_t i) {
  if (MISSING_RECORD(d, "document")) return nullptr;
  return i < d->count ? get_d_strings(nullptr, d->names, i) : nullptr;
}

const char* get_field_value_qix_doc(qix_doc* d, uint32_t i) {
  if (MISSING_RECORD(d, "document")) return nullptr;
  return i < d->count ? get_d_strings(nullptr, d->values, i) : nullptr;
}

const char* find_field_qix_doc(qix_doc* d, const char* name) {
  if (MISSING_RECORD(d, "document")) return nullptr;
  if (!name) return nullptr;
  uint32_t i = find_field(d, name);
  return i < d->count ? get_d_strings(nullptr, d->values, i) : nullptr;
}

void set_content_qix_doc(qix_doc* d, const char* id, const char* content) {
  if (MISSING_RECORD(d, "document")) return;
  set_d_string(d->id, id ? id : "");
  set_d_string(d->content, content ? content : "");
}

const char* get_id_qix_doc(qix_doc* d) {
  if (MISSING_RECORD(d, "document")) return nullptr;
  // This is the document's own buffer, not a copy, so it should not be used past the next change
  // of the id.
  return d->id->buf;
}

void set_id_qix_doc(qix_doc* d, const char* id) {
  if (MISSING_RECORD(d, "document")) return;
  set_d_string(d->id, id ? id : "");
}

uint32_t get_field_count_qix_doc(qix_doc* d) {
  if (MISSING_RECORD(d, "document")) return 0;
  return d->count;
}

void write_xml_qix_doc(d_string* out, qix_doc* d) {
  if (MISSING_RECORD(out, "output text")) return;
  if (MISSING_RECORD(d, "document")) return;
  clear_d_string(out);
  // Raw content wins over the fields, which are then left out entirely. With neither content nor
  // fields, the result is just the empty outer element.
  if (d->content->buf[0] != 0) {
    set_d_string(out, d->content->buf);
    return;
  }
  append_d_string(out, "<QIXXML>");
  for (uint32_t i = 0; i < d->count; i++) {
    const char* name = get_d_strings(nullptr, d->names, i);
    append_d_string(out, "<");
    append_d_string(out, name);
    append_d_string(out, "><![CDATA[");
    append_cdata(out, get_d_strings(nullptr, d->values, i));
    append_d_string(out, "]]></");
    append_d_string(out, name);
    append_d_string(out, ">");
  }
  append_d_string(out, "</QIXXML>");
}

// ---- list

qix_doc_list* new_qix_doc_list(void) {
  qix_doc_list* l = (qix_doc_list*)alloc_zeroed_mem(sizeof(qix_doc_list));
  if (!l) return nullptr;
  l->ids = new_hash_string(3, 0);
  l->documents = new_ptr_array(3);
  if (!l->ids || !l->documents) {
    free_qix_doc_list(l);
    return nullptr;
  }
  return l;
}

static void free_documents(qix_doc_list* l) {
  for (uint64_t i = 0; i < l->count; i++) {
    free_qix_doc((qix_doc*)get_ptr_array(l->documents, (uint32_t)i));
    // Cleared so the array keeps no pointer to a freed document. The list's count is left alone:
    // the callers reset it or free the list.
    set_ptr_array(l->documents, (uint32_t)i, nullptr);
  }
}

void free_qix_doc_list(qix_doc_list* l) {
  if (!l) return;
  if (l->documents) {
    // The documents go first, since they are reached through the array freed next.
    free_documents(l);
    free_array(l->documents);
  }
  free_hash_string(l->ids);
  free_mem(l);
}

void clear_qix_doc_list(qix_doc_list* l) {
  if (MISSING_RECORD(l, "document list")) return;
  free_documents(l);
  // Old ids must go with their documents, or a later add could take a stale position for a match.
  clear_hash_string(l->ids);
  l->count = 0;
}

void add_qix_doc_list(qix_doc_list* l, qix_doc* doc) {
  if (!doc) return;
  if (MISSING_RECORD(l, "document list")) {
    // The caller handed doc over: with no list to take it, it is freed.
    free_qix_doc(doc);
    return;
  }
  // The id is read only now, so set it before adding: a later change to the document does not
  // reach the index.
  uint32_t at = find_hash_string(doc->id->buf, l->ids);
  if (at != 100000000 && at < l->count) {
    free_qix_doc((qix_doc*)get_ptr_array(l->documents, at));
    // The index needs no update, because the new document has the same id and position.
    set_ptr_array(l->documents, at, doc);
    return;
  }
  uint32_t i = (uint32_t)l->count;
  if (!set_ptr_array(l->documents, i, doc)) {
    // The list could not take it; it is the list's all the same.
    free_qix_doc(doc);
    return;
  }
  // An empty id is never found again, so such documents are all kept.
  if (doc->id->buf[0]) set_hash_string(l->ids, doc->id->buf, i);
  // The position is the old count: with two documents listed, a new one goes to position 2 and the
  // count becomes 3.
  l->count = i + 1;
}

qix_doc* get_qix_doc_list(qix_doc_list* l, uint64_t i) {
  if (MISSING_RECORD(l, "document list")) return nullptr;
  // The test is made on all 64 bits before the cast. Otherwise 4294967296 would be cut to 0 and
  // return the first document.
  return i < l->count ? (qix_doc*)get_ptr_array(l->documents, (uint32_t)i) : nullptr;
}

uint64_t get_count_qix_doc_list(qix_doc_list* l) {
  if (MISSING_RECORD(l, "document list")) return 0;
  return l->count;
}
