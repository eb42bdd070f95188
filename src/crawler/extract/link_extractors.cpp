/*
 * Finds links in fetched pages of several kinds and decides by rules which extraction functions
 * run on a page. Plain text is searched for URL schemes, feeds and other XML are parsed and walked
 * as a tree, movies are inflated if need be and searched tag by tag, and remaining types go to the
 * HTML extractor. The extractor object keeps three parallel arrays, where one index stands for a
 * rule set, a function and its user data. A page is written once as XML and matched against the
 * sets under a read lock, while changes to the arrays take the write lock.
 */
#include "crawler/extract/link_extractors.h"

#include <limits.h>
#include <string.h>

#include <libxml/parser.h>
#include <libxml/tree.h>

#include "crawler/extract/html_links.h"
#include "crawler/extract/link_source.h"
#include "crawler/document/nvdoc.h"
#include "crawler/rules/filter_rule_set.h"
#include "containers/hash/hash_string.h"
#include "filters/pdf/pdf_inflate.h"
#include "http/settings/http_settings.h"
#include "http/url/url_http.h"
#include "memory/mem/mem.h"
#include "base/array/ptr_array.h"
#include "base/array/u64_array.h"
#include "base/dstring/d_string.h"
#include "threads/sync/rw_lock.h"
#include "unicode/xml/xml_libxml2.h"

namespace {

const char BANNER[] = "************ NVLINK EXTRACTOR ************\n";

inline char lower(char c) { return c >= 'A' && c <= 'Z' ? (char)(c + 32) : c; }

// Makes a link to url found on page and offers it; a refused link is freed.
void offer_link(nvdoc* page, const char* url) {
  // Callers pass on what they found without testing it, so a node without text ends here as null.
  if (!url || !*url) return;
  nvlink* link = new_nvlink(page->url);
  if (!link) return;
  set_url_nvlink(link, url);
  if (!add_link_nvdoc(page, link)) free_nvlink(link);
}

// ---- feeds

bool same_name(const xmlChar* a, const char* b) { return a && strcasecmp((const char*)a, b) == 0; }

// The node text: a first-child CDATA section, else a text node's own content,
// else the content of the first child unless that child is an element.
const char* node_text(const xmlNode* n) {
  const xmlNode* c = n->children;
  if (c && c->type == XML_CDATA_SECTION_NODE) return (const char*)c->content;
  if (n->type == XML_TEXT_NODE) return (const char*)n->content;
  if (c && c->type != XML_ELEMENT_NODE) return (const char*)c->content;
  return nullptr;
}

void offer_attribute(nvdoc* page, const xmlNode* n, const char* name) {
  // xmlGetProp hands out a copy that the caller has to release with xmlFree.
  xmlChar* v = xmlGetProp(n, (const xmlChar*)name);
  if (v) {
    offer_link(page, (const char*)v);
    xmlFree(v);
  }
}

// Chosen once per document from its root element: "rss", "feed", or anything else.
enum class feed_rule { RSS, ATOM, XML };

void feed_node(nvdoc* page, const xmlNode* n, feed_rule rule) {
  if (n->type == XML_ELEMENT_NODE) {
    const xmlChar* e = n->name;
    if (rule == feed_rule::RSS) {
      // Names are compared without a declared namespace prefix, so "atom:link" counts as "link".
      // Text and href are both offered because feeds use either form.
      if (same_name(e, "link") || same_name(e, "uri") || same_name(e, "url") || same_name(e, "origLink")) {
        offer_link(page, node_text(n));
        offer_attribute(page, n, "href");
      } else if (same_name(e, "source") || same_name(e, "enclosure")) {
        offer_attribute(page, n, "url");
      } else if (same_name(e, "guid") || same_name(e, "comments") || same_name(e, "docs")) {
        offer_link(page, node_text(n));
      }
    } else if (rule == feed_rule::ATOM) {
      if (same_name(e, "link") || same_name(e, "uri")) {
        offer_link(page, node_text(n));
        offer_attribute(page, n, "href");
      } else if (same_name(e, "content")) {
        offer_attribute(page, n, "src");
      } else if (same_name(e, "generator")) {
        offer_attribute(page, n, "uri");
      }
    } else if (same_name(e, "link") || same_name(e, "uri") || same_name(e, "url")) {
      offer_link(page, node_text(n));
      offer_attribute(page, n, "href");
    }
    // Children are not looked at here; the caller's walk brings them in one by one.
    return;
  }
  // In XML of unknown kind a text node counts when it begins with an http scheme, and its whole
  // content is then offered as the address.
  if (rule == feed_rule::XML && n->type == XML_TEXT_NODE && n->content &&
      (strncasecmp((const char*)n->content, "http://", 7) == 0 ||
       strncasecmp((const char*)n->content, "https://", 8) == 0))
    offer_link(page, (const char*)n->content);
}

// ---- movies

inline uint32_t le16(const uint8_t* p) { return (uint32_t)p[0] | (uint32_t)p[1] << 8; }
// Put together from single bytes, so neither alignment nor the byte order of the machine matters.
inline uint32_t le32(const uint8_t* p) { return le16(p) | le16(p + 2) << 16; }

// "FWS" starts an uncompressed movie and "CWS" a compressed one. Three readable bytes are needed
// at p.
bool is_movie_start(const uint8_t* p) { return (p[0] == 'F' || p[0] == 'C') && p[1] == 'W' && p[2] == 'S'; }

inline bool ends_movie_url(uint8_t b) {
  return b < 31 || b == 127 || b == '>' || b == '"' || b == '\'' || b == ' ' || b == '#' || b == '<' || b == '[' ||
         b == ']' || b == '^' || b == '`' || b == '{' || b == '|' || b == '}' || (b >= 9 && b <= 13);
}

// The http URLs of one tag body, backslashes turned into "/".
void scan_tag_body(nvdoc* page, const uint8_t* body, uint64_t len, d_string* url) {
  // Bodies of 15 bytes or fewer are passed over without a search.
  if (len <= 15) return;
  for (uint64_t i = 0; i + 7 < len;) {
    if (memcmp(body + i, "http://", 7) != 0) {
      i++;
      continue;
    }
    uint64_t j = i;
    while (j < len && !ends_movie_url(body[j])) j++;
    set_bytes_d_string(url, body + i, j - i);
    replace_char_d_string(url, '\\', '/');
    offer_link(page, url->buf);
    i = j > i ? j : i + 1;
  }
}

// Walks the tags of a whole movie (header included) of n bytes.
void scan_movie(nvdoc* page, const uint8_t* m, uint64_t n, d_string* url) {
  // Byte 8, the first after the fixed header, has to exist because the next line reads it.
  if (n < 9) return;
  const uint64_t nbits = m[8] >> 3;
  // Finds the first tag: 8 header bytes, a rectangle of 5 + 4 * nbits bits rounded up to bytes,
  // then 4 bytes of frame rate and count. With nbits 15 the rectangle has 65 bits, or 9 bytes, and
  // the tags start at 21.
  uint64_t pos = 8 + (5 + 4 * nbits + 7) / 8 + 4;
  while (pos + 2 <= n) {
    uint64_t len = le16(m + pos) & 63;
    uint64_t header = 2;
    // The low six bits hold the length; 63 says that the real one follows in 32 bits.
    if (len == 63) {
      if (pos + 6 > n) break;
      len = le32(m + pos + 2);
      header = 6;
    }
    const uint64_t body = pos + header;
    // Written as a subtraction, which cannot wrap because body is at most n. A tag said to reach
    // past the end stops the walk.
    if (len > n - body) break;
    scan_tag_body(page, m + body, len, url);
    pos = body + len;
  }
}

}  // namespace

// ---- extractors

int32_t extract_text_links(nvdoc* page, void*) {
  const char* bytes;
  uint64_t n;
  if (!link_source_bytes(page, &bytes, &n)) return 1;
  // Lives for this call only and makes sure an address repeated in the text is offered once.
  hash_string* seen = new_hash_string(10, 0);
  d_string* url = seen ? new_d_string(128) : nullptr;
  if (url) {
    // The field ends in a NUL, so the scheme test never reads past it.
    for (uint64_t i = 0; i < n;) {
      const char c = lower(bytes[i]);
      // The letter test is a cheap filter that saves the scheme test at most positions.
      if ((c != 'h' && c != 'f' && c != 'm' && c != 'a') || !get_scheme_url_text_http(bytes + i)) {
        i++;
        continue;
      }
      uint64_t j = i;
      while (j < n) {
        const char b = bytes[j];
        if (b == '\t' || b == '\n' || b == '\r' || b == ' ' || b == '"' || b == '\'' || b == 0) break;
        j++;
      }
      set_bytes_d_string(url, bytes + i, j - i);
      if (find_hash_string(url->buf, seen) == 100000000) {
        set_hash_string(seen, url->buf, 1);
        offer_link(page, url->buf);
      }
      // Goes on behind the address. The byte at i was a letter, so j is always greater than i and
      // the loop moves forward.
      i = j;
    }
  }
  free_d_string(url);
  free_hash_string(seen);
  // This is the page's total, which includes links it had before this call.
  return (int32_t)page->link_count;
}

int32_t extract_feed_links(nvdoc* page, void*) {
  const char* bytes;
  uint64_t n;
  if (!link_source_bytes(page, &bytes, &n)) return 1;
  // The parser takes the size as an int, so larger pages are turned away before the cast below.
  if (n == 0 || n > INT_MAX) return 0;
  // Recover, no blanks, no network, no dictionary; entities are not expanded.
  // Errors and warnings stay quiet: pages come from anywhere.
  constexpr int OPTIONS = XML_PARSE_RECOVER | XML_PARSE_NOBLANKS | XML_PARSE_NONET | XML_PARSE_NODICT;
  // The sum of the four flags is 1 + 256 + 2048 + 4096. If the library's values differed, the
  // build would stop here instead of parsing with other options.
  static_assert(OPTIONS == 6401);
  // Held until the tree has been freed, so each return below has to free the document first and
  // then give the lock back.
  take_read_lock_xml_library();
  xmlDoc* doc = read_memory_xml2(bytes, (int)n, nullptr, OPTIONS | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  const xmlNode* root = doc ? xmlDocGetRootElement(doc) : nullptr;
  // A recovering parse can still end without any root element, so both cases are handled together.
  if (!root) {
    if (doc) xmlFreeDoc(doc);
    give_read_lock_xml_library();
    return 0;
  }
  const feed_rule rule = same_name(root->name, "rss") ? feed_rule::RSS
                         : same_name(root->name, "feed") ? feed_rule::ATOM
                                                         : feed_rule::XML;
  // Document order below the root, without recursion.
  const xmlNode* n2 = root->children;
  while (n2) {
    feed_node(page, n2, rule);
    // Only elements are entered. The child of an entity reference is its declaration in the DTD,
    // and climbing from there would not lead back to root.
    if (n2->children && n2->type == XML_ELEMENT_NODE) {
      n2 = n2->children;
      continue;
    }
    // Climbs until a node has a next sibling. Reaching root ends the walk, so nodes beside the
    // root are never visited.
    while (n2 && !n2->next) {
      n2 = n2->parent;
      if (n2 == root) n2 = nullptr;
    }
    if (n2) n2 = n2->next;
  }
  xmlFreeDoc(doc);
  give_read_lock_xml_library();
  return 1;
}

int32_t extract_swf_links(nvdoc* page, void*) {
  const char* bytes;
  uint64_t n;
  if (!link_source_bytes(page, &bytes, &n)) return 1;
  const char* url = get_text_url_http(nullptr, page->url);
  // The last dot of the address decides, with case respected: "a.swf" is a movie, while
  // "a.swf?x=1" ends in ".swf?x=1" and gives -1.
  const char* dot = strrchr(url, '.');
  if (!dot) return -1;
  const uint8_t* data = (const uint8_t*)bytes;
  const uint8_t* movie = nullptr;
  uint64_t length = 0;
  if (strcmp(dot, ".swf") == 0) {
    if (n < 3 || !is_movie_start(data)) return 0;
    movie = data;
    length = n;
  } else if (strcmp(dot, ".exe") == 0) {
    // A projector: the movie follows the player and ends 8 bytes before the end.
    if (n <= 16) return 0;
    // The first signature found is taken as the start of the movie.
    for (uint64_t i = 0; i + 3 <= n; i++) {
      if (is_movie_start(data + i)) {
        movie = data + i;
        break;
      }
    }
    if (!movie || (uint64_t)(movie - data) + 8 >= n) return 0;
    // With n = 1000 and the movie at 600, its length is 392.
    length = n - 8 - (uint64_t)(movie - data);
  } else {
    return -1;
  }
  // The eight header bytes are read directly below, so a shorter movie has to stop here.
  if (length < 8) return 0;
  d_string* found = new_d_string(128);
  if (!found) return (int32_t)page->link_count;
  if (movie[0] == 'F') {
    scan_movie(page, movie, length, found);
  } else {
    // The header's file length is the sender's claim: the inflated movie is
    // bounded by it and by SWF_INFLATE_LIMIT, and the buffer only ever holds
    // what was really inflated.
    const uint64_t file_length = le32(movie + 4);
    const uint64_t limit = file_length < SWF_INFLATE_LIMIT ? file_length : SWF_INFLATE_LIMIT;
    d_string* whole = new_d_string(64);
    if (whole) {
      // The header is never compressed. Copying it in front of the inflated part gives scan_movie
      // the offsets it expects.
      set_bytes_d_string(whole, movie, 8);
      d_string* inflated = new_d_string(64);
      int32_t over = 0;
      const uint64_t got = inflated ? inflate_zlib_limit_d_string(inflated, movie + 8, length - 8, limit, &over) : 0;
      // The test guards the unsigned subtraction: a claimed length of 5 would otherwise wrap to a
      // huge number and lift the bound.
      const uint64_t keep_most = file_length > 7 ? file_length - 7 : 0;
      const uint64_t keep = got < keep_most ? got : keep_most;
      if (keep) append_bytes_d_string(whole, inflated->buf, keep);
      free_d_string(inflated);
      // Scans only if every append succeeded. With nothing inflated the buffer has 8 bytes, and
      // scan_movie returns at once.
      if (whole->len == 8 + keep) scan_movie(page, (const uint8_t*)whole->buf, whole->len, found);
      free_d_string(whole);
    }
  }
  free_d_string(found);
  return (int32_t)page->link_count;
}

int32_t extract_links_by_type(nvdoc* page, nvcrawler* crawler) {
  (void)crawler;  // the crawler's script setting is read once the crawler object carries it
  switch (page->doc_type) {
    case NVDOC_TYPE_TEXT:
    case NVDOC_TYPE_OCTET:
      return extract_text_links(page, nullptr);
    case NVDOC_TYPE_TEXT_XML:
    case NVDOC_TYPE_XML:
    case NVDOC_TYPE_RSS:
    case NVDOC_TYPE_ATOM:
      return extract_feed_links(page, nullptr);
    case NVDOC_TYPE_FLASH:
      return extract_swf_links(page, nullptr);
    default:
      // The 0 leaves out the script scan.
      return extract_html_links(page, 0);
  }
}

// ---- the extractor object

nvlink_extractor* new_nvlink_extractor(nvcrawler* crawler, model_registry* models) {
  nvlink_extractor* ex = (nvlink_extractor*)alloc_zeroed_mem(sizeof(nvlink_extractor));
  if (!ex) return nullptr;
  ex->crawler = crawler;
  ex->models = models;
  // Each step depends on the one before, so a lock that exists proves that the three arrays exist
  // too. The zeroed object lets the free function handle any partly built state.
  ex->rule_sets = new_ptr_array(4);
  ex->functions = ex->rule_sets ? new_u64_array(4) : nullptr;
  ex->user_data = ex->functions ? new_ptr_array(4) : nullptr;
  ex->lock = ex->user_data ? new_rw_lock() : nullptr;
  if (!ex->lock) {
    free_nvlink_extractor(ex);
    return nullptr;
  }
  return ex;
}

void clear_nvlink_extractor(nvlink_extractor* ex) {
  write_lock_rw_lock(ex->lock);
  for (uint64_t i = 0; i < ex->count; i++) {
    // Rule sets belong to the extractor and are freed; user data belongs to the caller and is
    // merely forgotten.
    free_filter_rule_set((filter_rule_set*)get_ptr_array(ex->rule_sets, (uint32_t)i));
    set_ptr_array(ex->rule_sets, (uint32_t)i, nullptr);
    set_ptr_array(ex->user_data, (uint32_t)i, nullptr);
    set_u64_array(ex->functions, i, 0);
  }
  ex->count = 0;
  write_unlock_rw_lock(ex->lock);
}

void free_nvlink_extractor(nvlink_extractor* ex) {
  if (!ex) return;
  // Without a lock no entry can have been added, and clearing needs the lock.
  if (ex->lock) {
    clear_nvlink_extractor(ex);
    free_rw_lock(ex->lock);
  }
  free_array(ex->rule_sets);
  free_u64_array(ex->functions);
  free_array(ex->user_data);
  free_mem(ex);
}

int32_t add_rule_nvlink_extractor(nvlink_extractor* ex, nvcrawler_filter_rule* rule, link_extraction_fn function,
                                  void* user_data) {
  // The caller keeps its rule. The clone is made before the lock is taken and is freed below
  // whatever the outcome.
  nvcrawler_filter_rule* clone = document_form_nvcrawler_filter_rule(rule);
  if (!clone) return 0;
  int32_t ok = 0;
  write_lock_rw_lock(ex->lock);
  uint64_t e = 0;
  // Function and user data together identify an entry. Rules added for the same pair share one
  // set, so the function runs at most once per page even when several of them match.
  for (; e < ex->count; e++)
    if (get_u64_array(ex->functions, e) == (uint64_t)(uintptr_t)function &&
        get_ptr_array(ex->user_data, (uint32_t)e) == user_data)
      break;
  if (e < ex->count) {
    ok = add_rule_filter_rule_set((filter_rule_set*)get_ptr_array(ex->rule_sets, (uint32_t)e), clone);
  } else {
    filter_rule_set* set = new_filter_rule_set(ex->models);
    const uint32_t at = (uint32_t)ex->count;
    // The new entry lies beyond count and stays unseen until count grows. With a null user_data
    // the result of storing it is ignored.
    ok = set && add_rule_filter_rule_set(set, clone) && set_ptr_array(ex->rule_sets, at, set) &&
         set_u64_array(ex->functions, at, (uint64_t)(uintptr_t)function) &&
         (set_ptr_array(ex->user_data, at, user_data) || !user_data);
    if (ok) {
      ex->count++;
    } else {
      // The slot is cleared before the set is freed, so the array keeps no pointer to freed
      // memory.
      if (set) set_ptr_array(ex->rule_sets, at, nullptr);
      free_filter_rule_set(set);
    }
  }
  write_unlock_rw_lock(ex->lock);
  free_nvcrawler_filter_rule(clone);
  return ok;
}

int32_t extract_links_nvlink_extractor(nvlink_extractor* ex, nvdoc* page) {
  if (page->skip_link_extraction) return 1;
  d_string* form = new_d_string(256);
  if (!form) return 1;
  // Written once and before the lock is taken, since the form is the same for all entries.
  const uint64_t n = write_item_form_nvdoc(form, page, 0);
  // Stays held while the functions run. They must not add rules to this extractor or clear it,
  // because that needs the write lock.
  read_lock_rw_lock(ex->lock);
  for (uint64_t e = 0; e < ex->count; e++) {
    filter_rule_set* set = (filter_rule_set*)get_ptr_array(ex->rule_sets, (uint32_t)e);
    if (!match_filter_rule_set(set, form->buf, n, FILTER_INPUT_XML)) continue;
    link_extraction_fn fn = (link_extraction_fn)(uintptr_t)get_u64_array(ex->functions, e);
    // The function's result is ignored, so a failure in one entry does not keep later ones from
    // running.
    if (fn) fn(page, get_ptr_array(ex->user_data, (uint32_t)e));
  }
  read_unlock_rw_lock(ex->lock);
  free_d_string(form);
  return 1;
}

// Reads nothing from the extractor, so it takes no lock.
void dump_nvlink_extractor(nvlink_extractor*, FILE* out) {
  fputs(BANNER, out);
  fputs(BANNER, out);
}
