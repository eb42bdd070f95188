#include "unicode/xml/xml_libxml2.h"

#include <limits.h>
#include <pthread.h>
#include <string.h>

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlmemory.h>

#include "memory/mem/mem.h"
#include "base/dstring/d_string.h"
#include "base/load/load.h"
#include "unicode/xml/xml_reader.h"

namespace {

// libxml2's set-up state. Reads hold the lock shared, so releasing libxml2
// waits for the engine's reads in progress.
pthread_rwlock_t library_lock = PTHREAD_RWLOCK_INITIALIZER;
bool library_ready = false;

// libxml2's allocation functions over the memory layer. libxml2 may ask for 0
// bytes and relies on the C library's realloc of null and free of null.
void* xml_malloc(size_t n) { return alloc_mem(n ? n : 1); }
void* xml_realloc(void* p, size_t n) { return realloc_mem(p, n ? n : 1); }
void xml_free(void* p) { free_mem(p); }
char* xml_strdup(const char* s) { return strdup_mem(s); }

// Sets libxml2 up when it is not; the caller holds the lock exclusively.
void set_up_locked() {
  if (library_ready) return;
  xmlMemSetup(xml_free, xml_malloc, xml_realloc, xml_strdup);
  xmlInitParser();
  library_ready = true;
}

// Takes the lock shared with libxml2 set up.
void enter_read() {
  for (;;) {
    pthread_rwlock_rdlock(&library_lock);
    if (library_ready) return;
    pthread_rwlock_unlock(&library_lock);
    init_xml_library();
  }
}

inline bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

inline int32_t node_inline(xml_tag_filter* f, const xmlNode* node) {
  return node->name ? is_inline_xml_tag_filter(f, (const char*)node->name) : 0;
}

// Attaches item: the root when there is none, else the last child of parent, or
// of the root without parent. Every item enters the element list at creation.
void attach(xml_tree* t, xml_element* item, xml_element* parent) {
  if (add_element_xml_tree(t, item) < 0) {
    free_xml_element(item);
    return;
  }
  if (!t->root) t->root = item;
  else add_child_xml_element(parent ? parent : t->root, item);
}

// A new element named as node, attached, with node's attributes when asked.
xml_element* new_element_of(xml_tree* t, const xmlNode* node, xml_element* parent, bool with_attributes) {
  xml_element* e = take_element_xml_tree(t);
  if (!e) return nullptr;
  set_d_string(e->name, node->name ? (const char*)node->name : "");
  if (with_attributes) {
    for (const xmlAttr* a = node->properties; a; a = a->next) {
      xml_attribute* x = new_xml_attribute();
      if (!x) break;
      set_name_xml_attribute(x, a->name ? (const char*)a->name : "");
      const xmlNode* v = a->children;
      set_value_xml_attribute(x, v && v->content ? (const char*)v->content : "");
      if (add_attribute_xml_element(e, x) < 0) free_xml_attribute(x);
    }
  }
  attach(t, e, parent);
  return e;
}

inline int32_t child_covered(const xml_tag_filter* f, int32_t inl, int32_t covered) {
  if (f && f->element_list_mode) return inl && covered;
  return inl || covered;
}

void convert_root(xml_tree* t, const xmlNode* r, xml_tag_filter* f) {
  int32_t inl = node_inline(f, r);
  int32_t covered = f ? (int32_t)f->element_list_mode : 0;
  xml_element* parent = nullptr;
  // An inline root becomes a plain container of its name; its children go to it.
  if (inl) new_element_of(t, r, nullptr, false);
  if (!(inl && covered)) {
    xml_element* e = new_element_of(t, r, nullptr, true);
    if (!inl) parent = e;
  }
  int32_t cc = child_covered(f, inl, covered);
  for (xmlNode* c = r->children; c; c = c->next) convert_node_xml_tree(t, c, parent, f, cc, 1);
}

}  // namespace

void init_xml_library(void) {
  pthread_rwlock_wrlock(&library_lock);
  set_up_locked();
  pthread_rwlock_unlock(&library_lock);
}

void take_read_lock_xml_library(void) { enter_read(); }

void give_read_lock_xml_library(void) { pthread_rwlock_unlock(&library_lock); }

void cleanup_xml_library(void) {
  pthread_rwlock_wrlock(&library_lock);
  if (library_ready) {
    xmlCleanupParser();
    library_ready = false;
  }
  pthread_rwlock_unlock(&library_lock);
}

void convert_node_xml_tree(xml_tree* t, _xmlNode* node, xml_element* parent, xml_tag_filter* f,
                           int32_t covered, uint32_t depth) {
  if (node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE) {
    if (covered || !node->content) return;
    const char* s = (const char*)node->content;
    uint64_t n = strlen(s);
    while (n && is_blank(s[n - 1])) n--;
    while (n && is_blank(*s)) s++, n--;
    if (!n) return;
    xml_element* e = take_element_xml_tree(t);
    if (!e) return;
    e->kind = XML_TEXT;
    if (node->name) set_d_string(e->name, (const char*)node->name);
    set_bytes_d_string(e->text, s, n);
    attach(t, e, parent);
    return;
  }
  if (node->type != XML_ELEMENT_NODE) return;
  int32_t inl = node_inline(f, node);
  xml_element* e = nullptr;
  if (!(inl && covered)) e = new_element_of(t, node, parent, true);
  int32_t cc = child_covered(f, inl, covered);
  for (xmlNode* c = node->children; c; c = c->next) convert_node_xml_tree(t, c, e, f, cc, depth + 1);
}

namespace {

// The bytes still to hand to libxml2's reader.
struct memory_input {
  const char* at;
  uint64_t left;
};

int read_memory_input(void* context, char* buffer, int len) {
  memory_input* in = (memory_input*)context;
  uint64_t n = len > 0 ? (uint64_t)len : 0;
  if (n > in->left) n = in->left;
  memcpy(buffer, in->at, n);
  in->at += n;
  in->left -= n;
  return (int)n;
}

}  // namespace

xmlDoc* read_memory_xml2(const char* bytes, int32_t n, const char* url, int32_t options) {
  if (!bytes || n < 0) return nullptr;
  // libxml2's readers of memory (xmlReadMemory, xmlCtxtReadMemory) copy the
  // bytes into an input buffer that this libxml2 loses when growing it fails;
  // the same parse over a reader callback keeps its buffer in the context,
  // which frees it whatever fails.
  xmlParserCtxt* ctxt = xmlNewParserCtxt();
  if (!ctxt) return nullptr;
  memory_input in = {bytes, (uint64_t)n};
  xmlDoc* doc = xmlCtxtReadIO(ctxt, read_memory_input, nullptr, &in, url, nullptr, options);
  xmlFreeParserCtxt(ctxt);
  return doc;
}

int32_t parse_str_xml2_xml_tree(xml_tree* t, const char* text, xml_tag_filter* f) {
  clear_xml_tree(t);
  t->filter = f;
  t->loaded = 1;
  uint64_t n = text ? strlen(text) : 0;
  if (n == 0 || n > INT_MAX) return 0;
  enter_read();
  // libxml2 allocates through the engine too: a read that loses an allocation,
  // in the parser or in the copy, would give a partial tree and fails instead.
  uint64_t failed = failed_allocations_mem();
  xmlDoc* doc = read_memory_xml2(text, (int32_t)n, nullptr, XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  if (!doc) {
    pthread_rwlock_unlock(&library_lock);
    return 0;
  }
  const xmlNode* root = xmlDocGetRootElement(doc);
  if (root) convert_root(t, root, f);
  xmlFreeDoc(doc);
  pthread_rwlock_unlock(&library_lock);
  if (failed_allocations_mem() != failed) {
    clear_xml_tree(t);
    t->loaded = 1;
    return 0;
  }
  return 1;
}

namespace {

struct sax_reader {
  xml2_end_element_fn end;
  void* user;
  d_string* text;  // character data since the last tag
};

void sax_start(void* ctx, const xmlChar*, const xmlChar**) { reset_d_string(((sax_reader*)ctx)->text); }

void sax_end(void* ctx, const xmlChar* name) {
  sax_reader* r = (sax_reader*)ctx;
  r->end(r->user, name ? (const char*)name : "", r->text->buf, r->text->len);
  reset_d_string(r->text);
}

// libxml2 may cut one run of text into several calls: they are joined.
void sax_characters(void* ctx, const xmlChar* bytes, int n) {
  if (n > 0) append_bytes_d_string(((sax_reader*)ctx)->text, bytes, (uint64_t)n);
}

}  // namespace

int32_t sax_read_file_xml2(const char* path, xml2_end_element_fn end, void* user) {
  if (!path || !end) return 0;
  // The engine reads the file, so libxml2 opens nothing itself.
  d_string* data = new_d_string(1024);
  d_string* text = new_d_string(256);
  if (!data || !text || !load_file_allow_empty_d_string(data, path) || data->len > INT_MAX) {
    free_d_string(data);
    free_d_string(text);
    return 0;
  }
  sax_reader reader = {end, user, text};
  xmlSAXHandler sax;
  memset(&sax, 0, sizeof sax);
  sax.startElement = sax_start;
  sax.endElement = sax_end;
  sax.characters = sax_characters;
  sax.ignorableWhitespace = sax_characters;
  sax.cdataBlock = sax_characters;
  enter_read();
  int32_t ok = 0;
  xmlParserCtxtPtr ctxt = xmlCreatePushParserCtxt(&sax, &reader, nullptr, 0, nullptr);
  if (ctxt) {
    // No network, no entity substitution, no DTD loading.
    xmlCtxtUseOptions(ctxt, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    int rc = xmlParseChunk(ctxt, data->buf, (int)data->len, 1);
    ok = rc == 0 && ctxt->wellFormed ? 1 : 0;
    // Entity declarations of an internal subset make libxml2 keep a document of
    // its own, which the context does not free.
    if (ctxt->myDoc) xmlFreeDoc(ctxt->myDoc);
    xmlFreeParserCtxt(ctxt);
  }
  pthread_rwlock_unlock(&library_lock);
  free_d_string(data);
  free_d_string(text);
  return ok;
}
