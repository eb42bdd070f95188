/*
 * Keeps a corpus: a folder of ".lrt" reference files, the Corpus.xml that lists them, and the
 * documents' folder and type, with the workspace commands that work on it. Opening reads
 * Corpus.xml and loads the listed files. Adding and deleting change the ".lrt" files at once, but
 * Corpus.xml follows only on a save. Deleted entries stay in the in-memory list, so a name's index
 * remains valid. The compare command can first run the project's rules over the documents to make
 * the listing it compares.
 */
#include "rules/workspace/li_corpus.h"

#include <stdio.h>
#include <string.h>

#include "platform/dir_win.h"
#include "containers/hash/hash_string.h"
#include "memory/mem/mem.h"
#include "rules/workspace/li_workspace.h"
#include "rules/workspace/lrt_evaluator.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/error/error.h"
#include "base/file/dirs.h"
#include "base/load/load.h"
#include "base/path/path.h"
#include "base/runtime/wrappers.h"
#include "unicode/xml/xml_libxml2.h"

namespace {

constexpr uint32_t NONE = 100000000;

// Callers pass find_hash_string's result straight in, so an index at or past count, as a failed
// lookup gives, has to come back as null.
li_corpus_reference* reference_at(li_corpus* c, uint32_t i) {
  return i < c->count ? (li_corpus_reference*)get_ptr_array(c->references, i) : nullptr;
}

void free_reference(li_corpus_reference* r) {
  if (!r) return;
  free_d_string(r->name);
  free_d_string(r->content);
  free_mem(r);
}

li_corpus_reference* new_reference() {
  li_corpus_reference* r = (li_corpus_reference*)alloc_zeroed_mem(sizeof(li_corpus_reference));
  if (!r) return nullptr;
  r->name = new_d_string(32);
  r->content = new_d_string(256);
  if (!r->name || !r->content) {
    free_reference(r);
    return nullptr;
  }
  return r;
}

// A new reference at the next index, name mapped to it (a repeated name maps
// to the newest); null when no memory.
li_corpus_reference* append_reference(li_corpus* c, const char* name) {
  li_corpus_reference* r = new_reference();
  if (!r) return nullptr;
  uint32_t i = c->count;
  // The slot is filled before count and the name map change, so a failed store leaves the corpus
  // as it was. Once stored, r belongs to the corpus and clear_li_corpus frees it.
  if (!set_ptr_array(c->references, i, r)) {
    free_reference(r);
    return nullptr;
  }
  c->count = i + 1;
  set_hash_string(c->reference_ids, name, i);
  set_d_string(r->name, name);
  return r;
}

// K: CORPUS_DIR + CORPUS_NAME.
const char* corpus_path(d_string* out, li_corpus* c) {
  // No separator is put between the two: dir "data/" and name "news" give "data/news", while
  // "data" gives "datanews". The result points into out and lasts until out changes.
  set_d_string(out, c->dir->buf);
  append_d_string(out, c->name->buf);
  return out->buf;
}

inline li_workspace_errors* errors_of(li_workspace_reply* r) { return get_errors_li_workspace_reply(r); }

inline const char* property(li_workspace_request* q, const char* name) {
  return get_property_li_workspace_request(q, name);
}

// A reply is written through the request's property functions, hence the cast. A null value is
// stored as an empty string.
inline void set_reply(li_workspace_reply* r, const char* name, const char* value) {
  set_property_li_workspace_request((li_workspace_request*)r, name, value ? value : "");
}

// CDATA lets names and paths hold "&" or "<" as they are; only the section's own end mark needs
// care, which append_cdata_li_corpus takes.
void append_element(d_string* out, const char* tag, const char* text) {
  append_printf_d_string(out, "<%s><![CDATA[", tag);
  append_cdata_li_corpus(out, text);
  append_printf_d_string(out, "]]></%s>\n", tag);
}

// Handed through the XML reader to on_corpus_element. path stays fixed while file and content are
// overwritten for each ID; open_li_corpus frees all three strings.
struct corpus_read {
  li_corpus* corpus;
  d_string* path;     // K + "/"
  d_string* file;     // scratch
  d_string* content;  // scratch
};

void on_corpus_element(void* user, const char* name, const char* text, uint64_t) {
  corpus_read* r = (corpus_read*)user;
  li_corpus* c = r->corpus;
  if (strcmp(name, "DOC_DIR") == 0) {
    set_d_string(c->document_dir, text);
  } else if (strcmp(name, "DOC_TYPE") == 0) {
    set_d_string(c->document_type, text);
  } else if (strcmp(name, "ID") == 0) {
    // The ID names a file in the corpus folder: anything but one component is skipped.
    if (!is_component_name_li_corpus(text)) return;
    set_d_string(r->file, r->path->buf);
    append_d_string(r->file, text);
    append_d_string(r->file, ".lrt");
    // An ID whose file can't be loaded is left out of the list, so the next save drops it from
    // Corpus.xml too.
    if (!load_file_allow_empty_d_string(r->content, r->file->buf)) return;
    li_corpus_reference* ref = append_reference(c, text);
    if (ref) set_bytes_d_string(ref->content, r->content->buf, r->content->len);
  }
}

// 1 when the request carries every named property (possibly empty).
bool has_properties(li_workspace_request* q, const char* const* names) {
  for (; *names; names++)
    if (!property(q, *names)) return false;
  return true;
}

}  // namespace

// ---- the record

li_corpus* new_li_corpus(void) {
  li_corpus* c = (li_corpus*)alloc_zeroed_mem(sizeof(li_corpus));
  if (!c) return nullptr;
  c->name = new_d_string(32);
  c->dir = new_d_string(64);
  c->document_dir = new_d_string(64);
  c->document_type = new_d_string(16);
  c->reference_ids = new_hash_string(19, 0);
  c->references = new_ptr_array(16);
  if (!c->name || !c->dir || !c->document_dir || !c->document_type || !c->reference_ids || !c->references) {
    free_li_corpus(c);
    return nullptr;
  }
  return c;
}

// Empties the corpus but keeps its strings, array and map for the next one. The map must be
// cleared with the list: an old name would otherwise point at an index that another reference
// takes later.
void clear_li_corpus(li_corpus* c) {
  if (!c) return;
  reset_d_string(c->name);
  reset_d_string(c->dir);
  reset_d_string(c->document_dir);
  reset_d_string(c->document_type);
  for (uint32_t i = 0; i < c->count; i++) {
    free_reference(reference_at(c, i));
    set_ptr_array(c->references, i, nullptr);
  }
  c->count = 0;
  clear_hash_string(c->reference_ids);
}

void free_li_corpus(li_corpus* c) {
  if (!c) return;
  if (c->references && c->reference_ids) clear_li_corpus(c);
  free_d_string(c->name);
  free_d_string(c->dir);
  free_d_string(c->document_dir);
  free_d_string(c->document_type);
  free_hash_string(c->reference_ids);
  free_array(c->references);
  free_mem(c);
}

// Accepts a name that can stand as a single path component: not empty, not "." or "..", at most
// 255 bytes, free of slashes, backslashes and control characters. So "a..b" passes and "a/b"
// doesn't. Bytes are read unsigned, which keeps those of UTF-8 letters, from 0x80 up, out of the
// control range.
int32_t is_component_name_li_corpus(const char* name) {
  if (!name || !*name) return 0;
  if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0) return 0;
  size_t n = 0;
  for (const unsigned char* p = (const unsigned char*)name; *p; p++, n++) {
    if (*p == '/' || *p == '\\' || *p < 0x20 || *p == 0x7f) return 0;
  }
  return n <= 255 ? 1 : 0;
}

// For "a]]>b" the first section ends after "a]]" and the next begins with ">b", so the end mark
// never stands whole inside a section and an XML reader joins the parts back together. The search
// resumes two bytes on, at the ">". Null counts as empty text.
void append_cdata_li_corpus(d_string* out, const char* text) {
  const char* p = text ? text : "";
  for (const char* q; (q = strstr(p, "]]>")) != nullptr; p = q + 2) {
    // "]]" closes this section; ">" starts the next one.
    append_n_d_string(out, p, (uint64_t)(q - p) + 2);
    append_d_string(out, "]]><![CDATA[");
  }
  append_d_string(out, p);
}

// Does not check name, which becomes part of a path, so callers must have passed it through
// is_component_name_li_corpus.
const char* reference_path_li_corpus(d_string* out, li_corpus* c, const char* name) {
  corpus_path(out, c);
  append_char_d_string(out, '/');
  append_d_string(out, name);
  append_d_string(out, ".lrt");
  return out->buf;
}

void list_references_li_corpus(d_string* out, li_corpus* c) {
  reset_d_string(out);
  for (uint32_t i = 0; i < c->count; i++) {
    li_corpus_reference* r = reference_at(c, i);
    if (!r || r->deleted) continue;
    append_d_string(out, r->name->buf);
    append_char_d_string(out, '\n');
  }
}

// ---- operations

int32_t create_li_corpus(li_corpus* c, const char* name, const char* dir) {
  // The clearing comes before the copies, so name and dir must not point into c's own strings.
  // Both stay set even when the folder can't be made.
  clear_li_corpus(c);
  set_d_string(c->name, name);
  set_d_string(c->dir, dir);
  d_string* k = new_d_string(128);
  if (!k) return 0;
  // Mode 0700 gives access to the owner only. Just the folder is made; Corpus.xml appears with the
  // first save.
  int32_t status = create_dirs_path_status(corpus_path(k, c), 0700, 1);
  free_d_string(k);
  return status == 0 ? 1 : 0;
}

// Registers name, copies file into the corpus folder and loads the content from that copy, so
// memory and folder hold the same text. The name is checked first because it becomes a file name.
// Corpus.xml is not written here.
int32_t add_reference_li_corpus(li_corpus* c, const char* name, const char* file, li_workspace_errors* messages) {
  if (!name || !*name) {
    add_li_workspace_errors(messages, "The ref name should not be empty.");
    return 0;
  }
  if (!file || !*file) {
    add_li_workspace_errors(messages, "The ref_file name should not be empty.");
    return 0;
  }
  if (!is_component_name_li_corpus(name)) {
    add_li_workspace_errors(messages, "invalid name: %s", name);
    return 0;
  }
  li_corpus_reference* r = reference_at(c, find_hash_string(name, c->reference_ids));
  if (r && !r->deleted) {
    add_li_workspace_errors(messages, "The ref name is already used.");
    return 0;
  }
  // A deleted name is still in the map, so the lookup finds its old record, which is revived in
  // place. Only an unknown name gets a new index.
  if (r) {
    reset_d_string(r->name);
    reset_d_string(r->content);
    r->deleted = 0;
    set_d_string(r->name, name);
  } else if (!(r = append_reference(c, name))) {
    return 0;
  }
  d_string* copy = new_d_string(128);
  if (!copy) return 0;
  reference_path_li_corpus(copy, c, name);
  int32_t ok = copy_file(file, copy->buf);
  if (ok && !load_file_allow_empty_d_string(r->content, copy->buf)) {
    REPORT_ERROR(ERR_ERROR, "Unable to open %s.", copy->buf);
    ok = 0;
  }
  if (!ok) {
    // A reference without its copy is not kept: the name stays free.
    remove_file(copy->buf);
    reset_d_string(r->content);
    r->deleted = 1;
  }
  free_d_string(copy);
  return ok;
}

// The result still belongs to the corpus: the caller must not free it, and it is gone after
// clear_li_corpus. Each refusal leaves its own message.
li_corpus_reference* get_reference_li_corpus(li_corpus* c, const char* name, li_workspace_errors* messages) {
  if (!name || !*name) {
    add_li_workspace_errors(messages, "The ref name should not be empty.");
    return nullptr;
  }
  if (!is_component_name_li_corpus(name)) {
    add_li_workspace_errors(messages, "invalid name: %s", name);
    return nullptr;
  }
  li_corpus_reference* r = reference_at(c, find_hash_string(name, c->reference_ids));
  if (!r || r->deleted) {
    add_li_workspace_errors(messages, "The ref name does not exist.");
    return nullptr;
  }
  return r;
}

// An empty or invalid name gives 0. An unknown or already deleted one gives 1 with a message, so 1
// means that no such reference is left, not that this call removed it.
int32_t delete_reference_li_corpus(li_corpus* c, const char* name, li_workspace_errors* messages) {
  if (!name || !*name) {
    add_li_workspace_errors(messages, "The ref name should not be empty.");
    return 0;
  }
  if (!is_component_name_li_corpus(name)) {
    add_li_workspace_errors(messages, "invalid name: %s", name);
    return 0;
  }
  li_corpus_reference* r = reference_at(c, find_hash_string(name, c->reference_ids));
  if (!r) {
    add_li_workspace_errors(messages, "The ref name does not exist.");
    return 1;
  }
  if (r->deleted) {
    add_li_workspace_errors(messages, "The ref has been deleted already.");
    return 1;
  }
  // The record is only marked, which keeps the indexes in the name map valid, while its file is
  // removed at once. Corpus.xml still lists the name until a save; an open in between skips it for
  // want of its file.
  r->deleted = 1;
  reset_d_string(r->content);
  d_string* path = new_d_string(128);
  if (path) remove_file(reference_path_li_corpus(path, c, name));
  free_d_string(path);
  return 1;
}

int32_t save_li_corpus(li_corpus* c, li_workspace_errors* messages) {
  d_string* path = new_d_string(128);
  d_string* xml = new_d_string(1024);
  if (!path || !xml) {
    free_d_string(path);
    free_d_string(xml);
    return 0;
  }
  corpus_path(path, c);
  append_d_string(path, "/Corpus.xml");
  set_d_string(xml, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Corpus version=\"1.0\">\n");
  append_element(xml, "DOC_DIR", c->document_dir->buf);
  append_element(xml, "DOC_TYPE", c->document_type->buf);
  for (uint32_t i = 0; i < c->count; i++) {
    li_corpus_reference* r = reference_at(c, i);
    if (!r || r->deleted) continue;
    append_d_string(xml, "<Ref>\n");
    append_element(xml, "ID", r->name->buf);
    append_d_string(xml, "</Ref>\n");
  }
  append_d_string(xml, "</Corpus>\n");
  FILE* f = open_stream(path->buf, "wb");
  int32_t ok = 0;
  if (!f) {
    REPORT_ERROR(ERR_ERROR, "can't open Corpus.xml");
    add_li_workspace_errors(messages, "can't open Corpus.xml");
  } else {
    ok = write_stream(xml->buf, 1, xml->len, f) == xml->len ? 1 : 0;
    // Buffered output may fail only when it is flushed, so the close counts toward success as much
    // as the write.
    if (close_stream(f) != 0) ok = 0;
  }
  free_d_string(path);
  free_d_string(xml);
  return ok;
}

// Gives 1 in every case, even when Corpus.xml is missing, so a caller can't tell from the result
// whether anything was read.
int32_t open_li_corpus(li_corpus* c, const char* name, const char* dir) {
  clear_li_corpus(c);
  set_d_string(c->name, name);
  set_d_string(c->dir, dir);
  corpus_read r = {c, new_d_string(128), new_d_string(128), new_d_string(1024)};
  if (r.path && r.file && r.content) {
    corpus_path(r.path, c);
    append_char_d_string(r.path, '/');
    set_d_string(r.file, r.path->buf);
    append_d_string(r.file, "Corpus.xml");
    // A missing or unreadable description leaves the corpus empty.
    sax_read_file_xml2(r.file->buf, on_corpus_element, &r);
  }
  free_d_string(r.path);
  free_d_string(r.file);
  free_d_string(r.content);
  return 1;
}

// ---- commands

int32_t create_corpus_li_workspace(li_workspace* w, li_workspace_request* q, li_workspace_reply* r) {
  // The null closes the list for has_properties. A request that lacks one of the names gets 0 and
  // no message.
  static const char* const need[] = {"CORPUS_NAME", "CORPUS_DIR", nullptr};
  if (!has_properties(q, need)) return 0;
  if (create_li_corpus(get_corpus_li_workspace(w), property(q, "CORPUS_NAME"), property(q, "CORPUS_DIR"))) return 1;
  add_li_workspace_errors(errors_of(r), "can't create corpus folders");
  return 0;
}

int32_t add_reference_li_workspace(li_workspace* w, li_workspace_request* q, li_workspace_reply* r) {
  static const char* const need[] = {"REFERENCE_NAME", "REFERENCE_FILENAME", nullptr};
  if (!has_properties(q, need)) return 0;
  if (add_reference_li_corpus(get_corpus_li_workspace(w), property(q, "REFERENCE_NAME"),
                              property(q, "REFERENCE_FILENAME"), errors_of(r)))
    return 1;
  add_li_workspace_errors(errors_of(r), "can't create new reference");
  return 0;
}

int32_t get_reference_li_workspace(li_workspace* w, li_workspace_request* q, li_workspace_reply* r) {
  static const char* const need[] = {"REFERENCE_NAME", nullptr};
  if (!has_properties(q, need)) return 0;
  li_corpus* c = get_corpus_li_workspace(w);
  const char* name = property(q, "REFERENCE_NAME");
  li_corpus_reference* ref = get_reference_li_corpus(c, name, errors_of(r));
  if (!ref) {
    add_li_workspace_errors(errors_of(r), "can't get reference def");
    return 0;
  }
  d_string* path = new_d_string(128);
  d_string* text = new_d_string(1024);
  if (!path || !text) {
    free_d_string(path);
    free_d_string(text);
    return 0;
  }
  // The listing comes from memory, but the two forms after it are built from the file on disk, so
  // a file edited since it was loaded shows its changes only in those.
  set_reply(r, "REFERENCE_LRT_DEF", ref->content->buf);
  reference_path_li_corpus(path, c, name);
  format_xml_diff_lrt(text, path->buf);
  set_reply(r, "REFERENCE_XML_DEF", text->buf);
  format_context_lrt(text, path->buf);
  set_reply(r, "REFERENCE_LRTC_DEF", text->buf);
  free_d_string(path);
  free_d_string(text);
  return 1;
}

// Changes the corpus in memory only: the folder is not checked here, and both values reach
// Corpus.xml with the next save.
int32_t set_documents_li_workspace(li_workspace* w, li_workspace_request* q, li_workspace_reply*) {
  static const char* const need[] = {"CORPUS_DOCUMENT_FOLDER", "CORPUS_DOCUMENT_TYPE", nullptr};
  if (!has_properties(q, need)) return 0;
  li_corpus* c = get_corpus_li_workspace(w);
  set_d_string(c->document_dir, property(q, "CORPUS_DOCUMENT_FOLDER"));
  set_d_string(c->document_type, property(q, "CORPUS_DOCUMENT_TYPE"));
  return 1;
}

int32_t save_corpus_li_workspace(li_workspace* w, li_workspace_request*, li_workspace_reply* r) {
  return save_li_corpus(get_corpus_li_workspace(w), errors_of(r));
}

int32_t open_corpus_li_workspace(li_workspace* w, li_workspace_request* q, li_workspace_reply* r) {
  static const char* const need[] = {"CORPUS_NAME", "CORPUS_DIR", nullptr};
  if (!has_properties(q, need)) return 0;
  li_corpus* c = get_corpus_li_workspace(w);
  open_li_corpus(c, property(q, "CORPUS_NAME"), property(q, "CORPUS_DIR"));
  d_string* list = new_d_string(256);
  if (!list) return 0;
  list_references_li_corpus(list, c);
  set_reply(r, "REFERENCE_LIST", list->buf);
  free_d_string(list);
  return 1;
}

int32_t delete_reference_li_workspace(li_workspace* w, li_workspace_request* q, li_workspace_reply* r) {
  static const char* const need[] = {"REFERENCE_NAME", nullptr};
  if (!has_properties(q, need)) return 0;
  return delete_reference_li_corpus(get_corpus_li_workspace(w), property(q, "REFERENCE_NAME"), errors_of(r));
}

int32_t get_documents_li_workspace(li_workspace* w, li_workspace_request*, li_workspace_reply* r) {
  li_corpus* c = get_corpus_li_workspace(w);
  set_reply(r, "CORPUS_DOCUMENT_FOLDER", c->document_dir->buf);
  set_reply(r, "CORPUS_DOCUMENT_TYPE", c->document_type->buf);
  return 1;
}

namespace {

// 1 when the entry name's text after its last '.' is exactly type.
bool has_type(const char* name, const char* type) {
  // Case counts, and so does only the last dot: for type "gz", "a.tar.gz" fits and "a.GZ" doesn't.
  // A name without a dot never fits, and type is given without one.
  const char* dot = strrchr(name, '.');
  return dot && strcmp(dot + 1, type) == 0;
}

// Runs the project's rule set over every document of the corpus folder, in
// the order the folder lists them, and writes the joined listings to the
// project's result listing, whose path goes to target.
void run_corpus(li_workspace* w, li_workspace_request* q, li_workspace_reply* r, d_string* target) {
  li_corpus* c = get_corpus_li_workspace(w);
  compile_project_li_workspace(w, r, property(q, "TOKENIZER_NAME"), property(q, "CONCEPT_NAME"));
  d_string* all = new_d_string(4096);
  d_string* path = new_d_string(256);
  d_string* text = new_d_string(4096);
  if (!all || !path || !text) {
    free_d_string(all);
    free_d_string(path);
    free_d_string(text);
    return;
  }
  dir_win* dir = opendir_win(c->document_dir->buf);
  // A folder that can't be opened leaves dir null, so the loop is skipped and the listing is
  // written empty.
  for (dirent_win* e; dir && (e = readdir_win(dir)) != nullptr;) {
    if (strcmp(e->name, ".") == 0 || strcmp(e->name, "..") == 0) continue;
    if (!has_type(e->name, c->document_type->buf)) continue;
    set_d_string(path, c->document_dir->buf);
    append_char_d_string(path, '/');
    append_d_string(path, e->name);
    if (!load_file_allow_empty_d_string(text, path->buf)) continue;
    test_document_li_workspace(w, r, path->buf, text->buf);
    // The reply serves as the way back from test_document_li_workspace. The listing is taken from
    // it and the three results are blanked, so the last document's don't go out with the
    // comparison.
    const char* lrt = get_property_li_workspace_request((li_workspace_request*)r, "TEST_DOCUMENT_LRT_RESULT");
    if (lrt) append_d_string(all, lrt);
    set_reply(r, "TEST_DOCUMENT_LRT_RESULT", "");
    set_reply(r, "TEST_DOCUMENT_LRTC_RESULT", "");
    set_reply(r, "TEST_DOCUMENT_XML_RESULT", "");
  }
  if (dir) closedir_win(dir);
  get_lrt_path_li_workspace(target, w);
  FILE* f = open_stream(target->buf, "wb");
  if (f) {
    write_stream(all->buf, 1, all->len, f);
    close_stream(f);
  }
  free_d_string(all);
  free_d_string(path);
  free_d_string(text);
}

}  // namespace

// Compares SOURCE_REFERENCE with a target listing. A non-empty TARGET_REFERENCE names that listing
// and no rules are run; otherwise run_corpus makes it and puts its path into target.
// TOKENIZER_NAME and CONCEPT_NAME are read only in the second case, so they are not among the
// required names.
int32_t compare_li_workspace(li_workspace* w, li_workspace_request* q, li_workspace_reply* r) {
  static const char* const need[] = {"SOURCE_REFERENCE", "SOURCE_TERM", "TARGET_TERM", nullptr};
  if (!has_properties(q, need)) return 0;
  d_string* target = new_d_string(256);
  if (!target) return 0;
  const char* given = property(q, "TARGET_REFERENCE");
  if (given && *given) set_d_string(target, given);
  else run_corpus(w, q, r, target);
  lrt_evaluator* e = new_lrt_evaluator();
  const char* failed = nullptr;
  int32_t ok = e ? compare_path_lrt_evaluator(e, property(q, "SOURCE_REFERENCE"), property(q, "SOURCE_TERM"),
                                              target->buf, property(q, "TARGET_TERM"), &failed)
                 : 0;
  if (ok) {
    d_string* text = new_d_string(1024);
    if (text) {
      format_scores_lrt_evaluator(text, e);
      set_reply(r, "COMPARE_STATS", text->buf);
      format_lrt_span_list(text, e->matched);
      set_reply(r, "COMPARE_SOURCE_AND_TARGET", text->buf);
      format_lrt_span_list(text, e->source_only);
      set_reply(r, "COMPARE_SOURCE_NOT_TARGET", text->buf);
      format_lrt_span_list(text, e->target_only);
      set_reply(r, "COMPARE_TARGET_NOT_SOURCE", text->buf);
      free_d_string(text);
    }
  } else if (failed) {
    // failed starts as null and is left to the comparison to fill in, so a failure without a file
    // name gives 0 and no message here.
    add_li_workspace_errors(errors_of(r), "can not open file: %s\n", failed);
  }
  free_lrt_evaluator(e);
  free_d_string(target);
  return ok;
}
