/*
 * Parses a feed's raw bytes, walks the tree once and builds a separate document for each item or
 * entry element it meets. The root element decides which of the two names is searched for, and
 * input that gives no usable root leaves as a single copy. The XML library's read lock covers the
 * parse, the walk and the freeing of the tree; link extraction is settled afterwards, when the
 * finished documents are known.
 */
#include "crawler/content/feed_items.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <limits.h>
#include <string.h>
#include <strings.h>

#include "crawler/document/nvdoc.h"
#include "base/array/ptr_array.h"
#include "unicode/xml/xml_libxml2.h"

namespace {

// Recover, no blanks, no network, no dictionary; errors stay quiet: feeds come from anywhere.
constexpr int FEED_OPTIONS = XML_PARSE_RECOVER | XML_PARSE_NOBLANKS | XML_PARSE_NONET | XML_PARSE_NODICT;
static_assert(FEED_OPTIONS == 6401);
const xmlChar ATOM_NS[] = "http://www.w3.org/2005/Atom";

// Compares names without regard to case and does not look at the namespace, so RSS and rss are the
// same.
bool named(const xmlNode* n, const char* name) {
  return n->type == XML_ELEMENT_NODE && n->name && strcasecmp((const char*)n->name, name) == 0;
}

// The caller gets a copy and doc stays its own. If the copy cannot be made or stored, nothing is
// left in out and the count is 0.
uint64_t pass_through(ptr_array* out, nvdoc* doc) {
  nvdoc* copy = copy_nvdoc(doc);
  if (!copy) return 0;
  if (!set_ptr_array(out, 0, copy)) {
    free_nvdoc(copy);
    return 0;
  }
  return 1;
}

// The item's link: the text of its first "link" child, else that child's href.
// The result is the caller's (xmlFree); null when the item has no link.
xmlChar* item_link(xmlNode* item) {
  for (xmlNode* c = item->children; c; c = c->next) {
    if (!named(c, "link")) continue;
    xmlNode* first = c->children;
    // RSS writes the address as text inside the element, Atom puts it in href on an empty one. The
    // first link element decides, even when it has neither.
    if (first && (first->type == XML_TEXT_NODE || first->type == XML_CDATA_SECTION_NODE))
      return xmlStrdup(first->content ? first->content : (const xmlChar*)"");
    return xmlGetProp(c, (const xmlChar*)"href");
  }
  return nullptr;
}

// The item's children under a new "item" root, serialized; null when nothing came out.
xmlChar* item_form(xmlDoc* feed, xmlNode* item, int* size) {
  *size = 0;
  xmlDoc* d = xmlNewDoc(feed->version ? feed->version : (const xmlChar*)"1.0");
  xmlNode* root = d ? xmlNewDocNode(d, nullptr, (const xmlChar*)"item", nullptr) : nullptr;
  if (!root) {
    if (d) xmlFreeDoc(d);
    return nullptr;
  }
  // From here the root belongs to d and is freed with it.
  xmlDocSetRootElement(d, root);
  for (xmlNode* c = item->children; c; c = c->next) {
    xmlNode* copy = xmlDocCopyNode(c, d, 1);
    // Adding a text node next to another merges the two and frees the copy, so the copy is still
    // ours to free only when null comes back.
    if (copy && !xmlAddChild(root, copy)) xmlFreeNode(copy);
  }
  xmlChar* bytes = nullptr;
  xmlDocDumpFormatMemory(d, &bytes, size, 0);
  xmlFreeDoc(d);
  if (bytes && *size <= 0) {
    xmlFree(bytes);
    bytes = nullptr;
  }
  return bytes;
}

// One item document; null when memory is short.
nvdoc* item_document(nvdoc* feed, xmlDoc* xml, xmlNode* item) {
  int size = 0;
  xmlChar* form = item_form(xml, item, &size);
  if (!form) return nullptr;
  xmlChar* link = item_link(item);
  nvdoc* d = new_nvdoc();
  const char* feed_url = get_url_nvdoc(feed);
  // The chain stops at the first setter that fails, and the partly filled document is then dropped
  // whole.
  bool ok = d && set_url_nvdoc(d, link ? (const char*)link : "") &&
            set_field_nvdoc(d, "raw", get_field_nvdoc(feed, "raw"), get_field_len_nvdoc(feed, "raw")) &&
            set_field_nvdoc(d, "body", form, (uint64_t)size) &&
            set_field_nvdoc(d, "feed_url", feed_url ? feed_url : "", feed_url ? strlen(feed_url) : 0);
  if (d) set_type_nvdoc(d, NVDOC_TYPE_XML);
  if (link) xmlFree(link);
  xmlFree(form);
  if (!ok) {
    free_nvdoc(d);
    return nullptr;
  }
  return d;
}

}  // namespace

uint64_t feed_items_processor(ptr_array* out, nvdoc* doc, void*) {
  const char* raw = get_field_nvdoc(doc, "raw");
  const uint64_t n = get_field_len_nvdoc(doc, "raw");
  const uint32_t type = get_type_nvdoc(doc);
  const bool xml_type = type == NVDOC_TYPE_TEXT_XML || type == NVDOC_TYPE_XML || type == NVDOC_TYPE_RSS ||
                        type == NVDOC_TYPE_ATOM;
  if (!raw || !xml_type || n == 0 || n > INT_MAX) return pass_through(out, doc);

  take_read_lock_xml_library();
  xmlDoc* xml = read_memory_xml2(raw, (int)n, nullptr, FEED_OPTIONS | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  xmlNode* root = xml ? xmlDocGetRootElement(xml) : nullptr;
  const char* item_name = nullptr;
  // An rss root is taken by name alone, while a feed root must also have the Atom namespace in
  // scope.
  if (root && named(root, "rss")) item_name = "item";
  else if (root && named(root, "feed") && xmlSearchNsByHref(xml, root, ATOM_NS)) item_name = "entry";
  if (!item_name) {
    if (xml) xmlFreeDoc(xml);
    give_read_lock_xml_library();
    return pass_through(out, doc);
  }

  uint64_t made = 0;
  // Document order without recursion: a node, its children, then its following siblings.
  xmlNode* node = root;
  while (node) {
    if (named(node, item_name)) {
      nvdoc* d = item_document(doc, xml, node);
      // The index moves only on success, so results stay without gaps: if the second of three
      // items fails, slots 0 and 1 hold the first and third.
      if (d && set_ptr_array(out, (uint32_t)made, d)) made++;
      else free_nvdoc(d);
    }
    // Matched items are entered as well, so an item nested in another gets its own document.
    if (node->children && node->type == XML_ELEMENT_NODE) {
      node = node->children;
      continue;
    }
    while (node && node != root && !node->next) node = node->parent;
    node = node && node != root ? node->next : nullptr;
  }
  xmlFreeDoc(xml);
  give_read_lock_xml_library();

  for (uint64_t i = 0; i < made; i++) {
    nvdoc* d = (nvdoc*)get_ptr_array(out, (uint32_t)i);
    // Chosen by position in out, not in the feed: when the first item could not be built, the next
    // one carries the link source.
    if (i == 0) set_link_source_field_nvdoc(d, "raw");
    else set_skip_link_extraction_nvdoc(d, 1);
  }
  return made;
}
