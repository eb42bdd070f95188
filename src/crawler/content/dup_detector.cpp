/*
 * Reduces a document to its text, digests it with MD5 and looks the digest up in a file-backed
 * table to tell repeats from new documents. Separately, it matches a document's item form against
 * rule sets and runs the function tied to each set that passes. One entry is the same index across
 * three parallel arrays, and the entry count is raised only when all three slots are filled. The
 * table must be sized before it is opened, and rules must be added before detection, which walks
 * the entries without taking the mutex.
 */
#include "crawler/content/dup_detector.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <limits.h>
#include <openssl/evp.h>
#include <string.h>

#include "crawler/crawler/dup_detector_of.h"
#include "crawler/extract/html_links.h"
#include "crawler/document/nvdoc.h"
#include "crawler/rules/filter_rule.h"
#include "crawler/rules/filter_rule_set.h"
#include "crawler/stores/store_paths.h"
#include "containers/mmap_store/mmap_hash.h"
#include "memory/mem/mem.h"
#include "base/array/ptr_array.h"
#include "base/array/u64_array.h"
#include "base/dstring/d_string.h"
#include "base/encoding/encoding.h"
#include "threads/sync/mutex_cond.h"
#include "unicode/xml/xml_libxml2.h"

namespace {

constexpr int XML_OPTIONS = XML_PARSE_RECOVER | XML_PARSE_NOBLANKS | XML_PARSE_NONET | XML_PARSE_NODICT;
// The value is the sum of the option bits, 1 + 256 + 2048 + 4096. Other options could extract
// other text from the same XML, and digests already stored in the table would then stop matching.
static_assert(XML_OPTIONS == 6401);
const char BANNER[] = "************ DUP_NVDOC_DETECTOR ************\n";

// Tabs are not in the set, so they stay in the text and count towards the digest.
bool dropped(char c) { return c == 0 || c == ' ' || c == '\r' || c == '\n'; }

// Appends the bytes other than NUL, space, CR and LF.
void append_kept(d_string* out, const char* p, const char* end) {
  while (p < end) {
    const char* q = p;
    while (q < end && !dropped(*q)) q++;
    if (q > p) append_bytes_d_string(out, p, (uint64_t)(q - p));
    // Steps over the one dropped byte that ended the run, but not past end when the run reached
    // it.
    p = q < end ? q + 1 : end;
  }
}

// Copies the bytes other than NUL, space, CR and LF to to; the position after them.
char* copy_kept(char* to, const char* p, const char* end) {
  for (; p < end; p++)
    if (!dropped(*p)) *to++ = *p;
  return to;
}

// The text of an HTML page without tags, img and style elements: never longer
// than the page, so it is written straight into out's buffer.
void html_text(d_string* out, const char* p, const char* end) {
  // The worst case is a page without tags or dropped bytes, which needs its full length plus one
  // byte for the closing NUL. With that reserved up front, copy_kept can write without checking
  // bounds.
  if (!reserve_d_string(out, (uint64_t)(end - p) + 1)) return;
  char* to = out->buf;
  while (p < end) {
    const char* lt = (const char*)memchr(p, '<', (size_t)(end - p));
    if (!lt) lt = end;
    to = copy_kept(to, p, lt);
    if (lt >= end) break;
    // Only img and style are skipped whole; any other name holds no byte that
    // ends a tag, so the tag is skipped from just after its "<" without naming it.
    const char c = lt + 1 < end ? (char)(lt[1] | 0x20) : 0;
    uint32_t code = 0;
    // OR with 0x20 folds ASCII capitals to small letters, so IMG and img take the same path. An
    // end tag has a slash here and is skipped like other tags.
    const char* after = c == 'i' || c == 's' ? recognize_tag_html(lt, end, &code) : lt + 1;
    if (code == HTML_TAG_IMG || code == HTML_TAG_STYLE) p = skip_element_html(lt + 1, code, end);
    else p = skip_tag_html(nullptr, after, end);
    // Forces progress of at least one byte when the skip gives back a position at or before the
    // tag's start; otherwise the loop would never end.
    if (p <= lt) p = lt + 1;
  }
  out->len = (uint64_t)(to - out->buf);
  *to = 0;
}

// The content of every node in document order; false when the text does not parse.
bool xml_text(d_string* out, const char* text, uint64_t n) {
  // The parser takes the length as an int, so a longer text is refused here instead of being cut
  // by the cast.
  if (n == 0 || n > INT_MAX) return false;
  // The lock is held until the tree is freed, and the function has no return between here and the
  // release.
  take_read_lock_xml_library();
  xmlDoc* xml = read_memory_xml2(text, (int)n, nullptr, XML_OPTIONS | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  xmlNode* root = xml ? xmlDocGetRootElement(xml) : nullptr;
  for (xmlNode* node = root; node;) {
    // Text, CDATA and comment nodes carry content, while elements have none. Attributes hang off a
    // separate list, so their values do not enter the text.
    if (node->content) {
      const char* c = (const char*)node->content;
      append_kept(out, c, c + strlen(c));
    }
    // Only elements are entered. The child pointer of an entity reference leads to its declaration
    // in the DTD, and climbing from there would not come back to root.
    if (node->children && node->type == XML_ELEMENT_NODE) {
      node = node->children;
      continue;
    }
    while (node && node != root && !node->next) node = node->parent;
    // After a last child the loop above has climbed to the nearest ancestor with a next sibling.
    // Reaching root means the whole tree was visited, and null ends the walk.
    node = node && node != root ? node->next : nullptr;
  }
  if (xml) xmlFreeDoc(xml);
  give_read_lock_xml_library();
  return root != nullptr;
}

dup_detect_fn function_at(dup_nvdoc_detector* d, uint64_t i) {
  return (dup_detect_fn)(uintptr_t)get_u64_array(d->functions, i);
}

}  // namespace

dup_nvdoc_detector* new_dup_nvdoc_detector(nvcrawler* crawler, model_registry* models) {
  dup_nvdoc_detector* d = (dup_nvdoc_detector*)alloc_zeroed_mem(sizeof(dup_nvdoc_detector));
  if (!d) return nullptr;
  d->crawler = crawler;
  d->models = models;
  d->digests = new_mmap_hash(DUP_DIGEST_BUCKETS_SMALL);
  // Each allocation runs only if the one before it succeeded, so a null lock at the end stands for
  // a failure at any step. Zeroed memory leaves the later fields null and the count 0 for the
  // cleanup.
  d->rule_sets = d->digests ? new_ptr_array(3) : nullptr;
  d->functions = d->rule_sets ? new_u64_array(3) : nullptr;
  d->user_data = d->functions ? new_ptr_array(3) : nullptr;
  d->lock = d->user_data ? (void*)new_mutex() : nullptr;
  if (!d->lock) {
    free_dup_nvdoc_detector(d);
    return nullptr;
  }
  return d;
}

void free_dup_nvdoc_detector(dup_nvdoc_detector* detector) {
  if (!detector) return;
  if (detector->digests) {
    close_mmap_hash(detector->digests);
    free_mem(detector->digests);
  }
  // The sets are owned and go before the array that holds them; the user_data values belong to the
  // callers and are left alone.
  for (uint64_t i = 0; i < detector->count; i++)
    free_filter_rule_set((filter_rule_set*)get_ptr_array(detector->rule_sets, (uint32_t)i));
  free_array(detector->rule_sets);
  if (detector->functions) free_u64_array(detector->functions);
  free_array(detector->user_data);
  if (detector->lock) free_mutex((pthread_mutex_t*)detector->lock);
  free_mem(detector);
}

// A table that has an open descriptor keeps its size. The new table is allocated before the old
// one is freed, so a failed allocation leaves the detector with the table it had.
void set_mode_dup_nvdoc_detector(dup_nvdoc_detector* detector, uint32_t scale) {
  if (scale == 0 || detector->digests->fd >= 0) return;
  const uint64_t buckets = scale == 1 ? DUP_DIGEST_BUCKETS_MIDDLE : DUP_DIGEST_BUCKETS_LARGE;
  mmap_hash* bigger = new_mmap_hash(buckets);
  if (!bigger) return;
  lock_mutex_cond(detector->lock);
  free_mem(detector->digests);
  detector->digests = bigger;
  unlock_mutex_cond(detector->lock);
}

int32_t open_dup_nvdoc_detector(dup_nvdoc_detector* detector, const char* dir, int32_t fresh) {
  d_string* path = new_d_string(256);
  if (!path) return -1;
  int32_t r = -1;
  if (crawl_store::store_path(path, dir, "content")) {
    lock_mutex_cond(detector->lock);
    // Lets go of a file bound by an earlier call first, so the detector can be moved to another
    // directory.
    close_mmap_hash(detector->digests);
    r = open_mmap_hash(detector->digests, path->buf, fresh ? 1 : 0) == 0 ? 0 : -1;
    unlock_mutex_cond(detector->lock);
  }
  free_d_string(path);
  return r;
}

void sync_dup_nvdoc_detector(dup_nvdoc_detector* detector) {
  lock_mutex_cond(detector->lock);
  close_mmap_hash(detector->digests);
  unlock_mutex_cond(detector->lock);
}

int32_t add_rule_dup_nvdoc_detector(dup_nvdoc_detector* detector, nvcrawler_filter_rule* rule, dup_detect_fn fn,
                                    void* user) {
  // Only the adapted form goes into a set, and it is freed at the end; the caller keeps its own
  // rule.
  nvcrawler_filter_rule* adapted = document_form_nvcrawler_filter_rule(rule);
  if (!adapted) return 0;
  lock_mutex_cond(detector->lock);
  int32_t ok = 0;
  uint64_t i = 0;
  // Rules with the same function and user share one set, so that function runs at most once per
  // document. The same function with another user gets its own entry.
  while (i < detector->count &&
         (function_at(detector, i) != fn || get_ptr_array(detector->user_data, (uint32_t)i) != user))
    i++;
  if (i < detector->count) {
    ok = add_rule_filter_rule_set((filter_rule_set*)get_ptr_array(detector->rule_sets, (uint32_t)i), adapted);
  } else {
    filter_rule_set* set = new_filter_rule_set(detector->models);
    const uint32_t at = (uint32_t)detector->count;
    // A null user is first written as the set pointer, so the check is made on a non-null store;
    // the real value follows once the slot exists.
    ok = set && add_rule_filter_rule_set(set, adapted) && set_ptr_array(detector->rule_sets, at, set) &&
         set_u64_array(detector->functions, at, (uint64_t)(uintptr_t)fn) &&
         set_ptr_array(detector->user_data, at, user ? user : set);
    if (ok) {
      set_ptr_array(detector->user_data, at, user);
      detector->count++;
    } else {
      // The count has not moved, so the next new entry takes this same index; clearing the slot
      // keeps it from pointing at the freed set.
      set_ptr_array(detector->rule_sets, at, nullptr);
      free_filter_rule_set(set);
    }
  }
  unlock_mutex_cond(detector->lock);
  free_nvcrawler_filter_rule(adapted);
  return ok;
}

int32_t detect_dup_nvdoc_detector(dup_nvdoc_detector* detector, nvdoc* doc) {
  d_string* form = new_d_string(1024);
  if (!form) return 0;
  const uint64_t n = write_item_form_nvdoc(form, doc, 0);
  int32_t result = 0;
  for (uint64_t i = 0; i < detector->count; i++) {
    filter_rule_set* set = (filter_rule_set*)get_ptr_array(detector->rule_sets, (uint32_t)i);
    if (!match_filter_rule_set(set, form->buf, n, FILTER_INPUT_XML)) continue;
    dup_detect_fn fn = function_at(detector, i);
    // There is no early exit: every matching function runs, and a later result replaces an earlier
    // one. If entry 0 gives 1 and entry 1 gives 0, the document counts as new.
    if (fn) result = fn(doc, get_ptr_array(detector->user_data, (uint32_t)i));
  }
  free_d_string(form);
  return result;
}

void dump_dup_nvdoc_detector(dup_nvdoc_detector*, FILE* out) {
  fputs(BANNER, out);
  fputs(BANNER, out);
}

uint64_t digest_text_nvdoc(d_string* out, nvdoc* doc) {
  reset_d_string(out);
  const char* text = get_field_nvdoc(doc, "body");
  uint64_t n = get_field_len_nvdoc(doc, "body");
  // The fallback depends on the field being absent, not on its length.
  if (!text) {
    text = get_field_nvdoc(doc, "raw");
    n = get_field_len_nvdoc(doc, "raw");
  }
  if (!text) return 0;
  const uint32_t type = get_type_nvdoc(doc);
  if (type == NVDOC_TYPE_HTML) {
    html_text(out, text, text + n);
  } else if (type == NVDOC_TYPE_TEXT_XML || type == NVDOC_TYPE_XML || type == NVDOC_TYPE_RSS ||
             type == NVDOC_TYPE_ATOM) {
    if (!xml_text(out, text, n)) {
      reset_d_string(out);
      append_bytes_d_string(out, text, n);
    }
  } else {
    append_bytes_d_string(out, text, n);
    // Changes only the copy in out, byte for byte, so the length stays: a, NUL, b becomes a0b.
    for (uint64_t i = 0; i < out->len; i++)
      if (out->buf[i] == 0) out->buf[i] = '0';
  }
  return out->len;
}

int32_t body_digest_nvdoc(nvdoc* doc, uint8_t digest[16]) {
  d_string* text = new_d_string(1024);
  if (!text) return 0;
  digest_text_nvdoc(text, doc);
  unsigned int size = 0;
  // Documents without text all digest the same zero-length input, so the second of them is
  // reported as a duplicate.
  const int ok = EVP_Digest(text->buf ? text->buf : "", text->len, digest, &size, EVP_md5(), nullptr);
  free_d_string(text);
  return ok == 1 && size == 16 ? 1 : 0;
}

int32_t body_digest_dup_nvdoc_detector(dup_nvdoc_detector* detector, nvdoc* doc) {
  uint8_t digest[16];
  // The digest is worked out before the mutex is taken, so threads parse and hash side by side. A
  // failed digest reports the document as new and stores nothing.
  if (!body_digest_nvdoc(doc, digest)) return 0;
  lock_mutex_cond(detector->lock);
  uint64_t value;
  // Lookup and insert share one hold of the mutex. Of two threads bringing the same new digest,
  // the first stores it and gets 0, and the second finds it and gets 1.
  const bool seen = get_mmap_hash(detector->digests, digest, 16, 0, &value) > 0;
  if (!seen) set_mmap_hash(detector->digests, digest, 16, 0);
  unlock_mutex_cond(detector->lock);
  return seen ? 1 : 0;
}

int32_t body_digest_duplicate(nvdoc* doc, nvcrawler* crawler) {
  if (!crawler) return 0;
  dup_nvdoc_detector* detector = get_dup_detector_nvcrawler(crawler);
  return detector ? body_digest_dup_nvdoc_detector(detector, doc) : 0;
}

uint32_t charset_encoding_id(const char* name) {
  if (!name) name = "";
  const size_t n = strcspn(name, " \r\n\t,;'\"");
  char cut[64];
  uint32_t id = 0;
  // The cut name needs room for its NUL, so up to 63 bytes are looked up; a longer name goes
  // straight to the prefix test below.
  if (n > 0 && n < sizeof cut) {
    memcpy(cut, name, n);
    cut[n] = 0;
    id = lookup_kind_encoding(cut);
  }
  if (id) return id;
  // Requiring two bytes keeps the test inside the cut name. A null or empty name fails it and ends
  // as ISO 8859-1.
  const bool gb = n >= 2 && (name[0] == 'g' || name[0] == 'G') && (name[1] == 'b' || name[1] == 'B');
  return gb ? ENCODING_GB : ENCODING_ISO8859_1;
}
