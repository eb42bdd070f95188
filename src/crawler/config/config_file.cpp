// The crawler's XML configuration file: one configuration per "crawler"
// element. Content is only recorded: unknown elements, rule children missing a
// required attribute or using an unknown word, and children without text are
// skipped silently; only a file that cannot be parsed, or has no root, is
// reported.
#include <limits.h>
#include <stdio.h>
#include <string.h>

#include <libxml/parser.h>
#include <libxml/tree.h>

#include "crawler/config/config_internal.h"
#include "crawler/config/render_scope.h"
#include "crawler/links/link_rewrite_rule.h"
#include "crawler/rules/filter_rule.h"
#include "crawler/writers/writer_spec.h"
#include "http/url/url_http.h"
#include "memory/mem/mem.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/array/u64_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "base/error/error.h"
#include "base/path/path.h"
#include "base/runtime/text_helpers.h"
#include "unicode/xml/xml_libxml2.h"

using namespace nvconfig;
using C = nvcrawler_config;

namespace {

// Drop blank text nodes, no string dictionary. No entity expansion and no
// DTD loading: a host's own file needs neither. The parser prints nothing of
// its own (0x60): a file that does not parse is reported to the handler.
constexpr int XML_OPTIONS = 0x1160;

const char* name_of(xmlNode* n) { return (const char*)n->name; }
// The type is tested first because blank text, comments and other nodes stand among an element's
// children too. Element names are compared with case.
bool is(xmlNode* n, const char* name) { return n->type == XML_ELEMENT_NODE && strcmp(name_of(n), name) == 0; }
// Attribute words are compared without case. Null, which attr() returns for a missing attribute,
// matches nothing, so callers can pass its result straight in.
bool word(const char* a, const char* b) { return a && compare_nocase_string(a, b) == 0; }

// The element's text: its first child, when that is text or CDATA.
const char* text_of(xmlNode* n) {
  xmlNode* t = n->children;
  // Just the first child counts: text that follows a comment or a child element is not seen, and
  // the result is null, as for an empty element. The pointer returned for real text belongs to the
  // document and is valid until that is freed.
  if (!t || (t->type != XML_TEXT_NODE && t->type != XML_CDATA_SECTION_NODE)) return nullptr;
  return t->content ? (const char*)t->content : "";
}

// Attribute values are copied into one of the work strings and the library's
// copy freed at once, so no early return can leak one.
struct work {
  // A value stays valid until its slot is used again. Values needed at the same time must
  // therefore go to different slots, as read_cookies() does with 0 to 4.
  d_string* s[8];
};

// Null means that the attribute is absent; one that is present but empty gives an empty string.
// Callers use this difference to keep a default or replace it.
const char* attr(work& w, int slot, xmlNode* n, const char* name) {
  xmlChar* v = xmlGetProp(n, (const xmlChar*)name);
  if (!v) return nullptr;
  set_d_string(w.s[slot], (const char*)v);
  xmlFree(v);
  return w.s[slot]->buf;
}

// Leading blanks, a sign, digits to the first other byte; clamped to 32 bits.
int32_t number(const char* t) {
  if (!t) return 0;
  while (*t == ' ' || *t == '\t' || *t == '\n' || *t == '\r' || *t == '\v' || *t == '\f') t++;
  // One sign at most is accepted; a second one is not a digit, so the result is 0.
  bool neg = *t == '-';
  if (*t == '-' || *t == '+') t++;
  int64_t v = 0;
  for (; *t >= '0' && *t <= '9'; t++) {
    v = v * 10 + (*t - '0');
    // The cap is one above INT32_MAX so that a negative number can still reach INT32_MIN, and it
    // keeps the next multiplication far inside 64 bits. "-3000000000" is capped at 2147483648 and
    // becomes -2147483648, while "3000000000" is brought down to 2147483647 below.
    if (v > (int64_t)INT32_MAX + 1) v = (int64_t)INT32_MAX + 1;
  }
  if (neg) v = -v;
  if (v > INT32_MAX) v = INT32_MAX;
  return (int32_t)v;
}

// The range is still that of number(): "5000000000" gives 2147483647. A negative value is
// sign-extended first, so "-1" becomes UINT64_MAX.
uint64_t number64(const char* t) { return (uint64_t)(int64_t)number(t); }
// Every other word, such as "yes", and a missing attribute count as false.
bool truth(const char* t) { return word(t, "true") || word(t, "1"); }

// 0 stands for a missing or unknown word; fill_rule() then uses its caller's default type.
uint32_t rule_type(const char* t) {
  if (word(t, "STRING")) return 1;
  if (word(t, "REGEX")) return 2;
  if (word(t, "VINDAL_CATEGORY")) return 3;
  if (word(t, "VINDAL_CONCEPTS")) return 4;
  if (word(t, "VINDAL_FACTS") || word(t, "VINDAL_RUXO")) return 5;
  return 0;
}

// As with the type, 0 lets the caller's default role take effect.
uint32_t rule_role(const char* t) { return word(t, "RESTRICTED") ? 1 : word(t, "EXCLUDED") ? 2 : 0; }

// -1 for a missing or unknown word.
int32_t deliver_type(const char* t) {
  static const char* const words[] = {"NOOP", "FILE", "SOCKET", "MYSELF"};
  // The result is the position plus one, so SOCKET, at position 2, gives 3. The bound must follow
  // the length of the table.
  for (int32_t i = 0; i < 4; i++)
    if (word(t, words[i])) return i + 1;
  return -1;
}

int32_t extractor_kind(const char* t) {
  // The position is the stored kind, and extractor_word() in the dump uses the same order. A word
  // added in the middle would renumber the ones after it in both places.
  static const char* const words[] = {"DEFAULT", "NOOP", "HTML", "RSS", "XML", "TXT"};
  for (int32_t i = 0; i < 6; i++)
    if (word(t, words[i])) return i;
  return -1;
}

// The numbers agree with those of the extractors for the words both know, which leaves 2 unused.
// HTML and TXT are not processors: they give -1, and the caller skips the rule.
int32_t processor_kind(const char* t) {
  if (word(t, "DEFAULT")) return 0;
  if (word(t, "NOOP")) return 1;
  if (word(t, "RSS")) return 3;
  if (word(t, "XML")) return 4;
  return -1;
}

uint32_t component(const char* t) {
  static const char* const words[] = {"SCHEME", "USERNAME", "PASSWORD", "HOST", "PORT", "PATH",
                                      "FILENAME", "QUERY", "QUERY-PARAM", "QUERY-PARAM-NAME", "QUERY-PARAM-VALUE",
                                      "FRAGMENT", "URL-REGEX", "DOC-REGEX", "STRING", "URL-FORMAT"};
  // Counting starts at 1 so that 0 can mean an unknown or missing word, which read_rewrite_group()
  // tests for: HOST, at position 3, gives 4.
  for (uint32_t i = 0; i < 16; i++)
    if (word(t, words[i])) return i + 1;
  return 0;
}

// Any other word, or none, returns the old value, so an element without the attribute leaves the
// action as it was.
int32_t default_action(const char* t, int32_t old) { return word(t, "KEEP") ? 1 : word(t, "DROP") ? 2 : old; }

bool reserved(const char* name, const char* const* names) {
  // The list must end with a null pointer, or the loop runs past it. Names are compared with case.
  for (; *names; names++)
    if (strcmp(name, *names) == 0) return true;
  return false;
}

// Fills rule from a rule child: its text, type and role (the defaults for 0),
// every unreserved attribute in document order. 0 when memory is short.
int32_t fill_rule(work& w, nvcrawler_filter_rule* rule, xmlNode* n, const char* text, const char* const* reserved_names,
                  uint32_t type0, uint32_t role0) {
  // One rule object serves many elements in turn, so what the previous element left in it has to
  // go first.
  reset_nvcrawler_filter_rule(rule);
  set_string_nvcrawler_filter_rule(rule, text);
  // Each word is turned into a number at once, so type and role can share slot 0.
  uint32_t type = rule_type(attr(w, 0, n, "type"));
  uint32_t role = rule_role(attr(w, 0, n, "role"));
  // An unknown word is treated like a missing one: type "foo" with a default of 2 gives 2.
  set_type_nvcrawler_filter_rule(rule, type ? type : type0);
  set_role_nvcrawler_filter_rule(rule, role ? role : role0);
  for (xmlAttr* a = n->properties; a; a = a->next) {
    const char* name = (const char*)a->name;
    // Reserved attributes are settings the caller reads for itself, so they are not recorded as
    // attributes of the rule.
    if (reserved(name, reserved_names)) continue;
    const char* v = attr(w, 1, n, name);
    // On 0 the rule is only partly filled; the callers test the result and do not add it.
    if (!add_attribute_nvcrawler_filter_rule(rule, name, v ? v : "")) return 0;
  }
  return 1;
}

// One set of scratch objects for a whole load, shared by the functions below and refilled for each
// child element. What a function needs later must be handed on before the next fill. open_reader()
// creates the members and close_reader() frees them.
struct reader {
  work w;
  nvcrawler_filter_rule* rule;
  writer_spec* spec;
  link_rewrite_rule_list* rewrites;
  link_rewrite_rule* step;
};

// List and count are separate, so both must be emptied; the count is what the rest of the code
// goes by.
void clear_strings(d_strings* l, uint64_t* count) {
  clear_d_strings(l);
  *count = 0;
}

// Children with an attribute "name" (or with a text when name is null) replace the list.
void read_word_list(reader& r, xmlNode* e, d_strings* l, uint64_t* count, const char* name) {
  clear_strings(l, count);
  for (xmlNode* k = e->children; k; k = k->next) {
    if (k->type != XML_ELEMENT_NODE) continue;
    const char* v = name ? attr(r.w, 0, k, name) : text_of(k);
    // The count grows just for a stored string, so it is also the next index to write, and skipped
    // children leave no gaps.
    if (v && set_d_strings(l, (uint32_t)*count, v)) *count += 1;
  }
}

void read_seed_urls(reader& r, C* c, xmlNode* e) {
  // "file" is preferred and "filename" is the fallback. The seeds from the file are added before
  // the ones written as child elements.
  const char* file = attr(r.w, 2, e, "file");
  if (!file) file = attr(r.w, 2, e, "filename");
  if (file) {
    d_strings* urls = new_d_strings(16);
    // The second list is created when the first exists, and the file is read when both do;
    // otherwise n is 0 and nothing is added.
    u64_array* depths = urls ? new_u64_array(16) : nullptr;
    uint64_t n = depths ? read_seed_file(urls, depths, file) : 0;
    for (uint64_t i = 0; i < n; i++)
      add_seed_url_nvcrawler_config(c, get_d_strings(nullptr, urls, (uint32_t)i), get_u64_array(depths, i));
    if (urls) free_d_strings(urls, 0);
    free_u64_array(depths);
  }
  for (xmlNode* k = e->children; k; k = k->next) {
    if (k->type != XML_ELEMENT_NODE) continue;
    const char* text = text_of(k);
    if (!text) continue;
    uint64_t files = number64(attr(r.w, 0, k, "files-quota"));
    uint64_t mbytes = number64(attr(r.w, 0, k, "mbytes-quota"));
    uint64_t depth = number64(attr(r.w, 0, k, "max-depth"));
    // If one quota is given, both are set for the host: a files-quota of 100 alone also sets the
    // megabyte quota to 0. With neither, or both 0, the site's quotas are not touched.
    if (files || mbytes) {
      // The text is parsed just to get its host. If that fails the quota is dropped, but the seed
      // below is still added.
      url_http* url = new_url_from_text_http(text);
      if (url) {
        set_site_files_quota_nvcrawler_config(c, get_host_url_http(url), files);
        set_site_mbytes_quota_nvcrawler_config(c, get_host_url_http(url), mbytes);
        free_url_http(url);
      }
    }
    add_seed_url_nvcrawler_config(c, text, depth);
  }
}

// role0 is 1 for the included and 2 for the excluded list. It is a default: a valid role attribute
// on the child wins over it.
void read_revisit_rules(reader& r, C* c, xmlNode* e, uint32_t role0) {
  static const char* const res[] = {"role", "type", "cycle", "is-fixed", "min-cycle", nullptr};
  for (xmlNode* k = e->children; k; k = k->next) {
    if (k->type != XML_ELEMENT_NODE) continue;
    const char* text = text_of(k);
    if (!text) continue;
    uint64_t cycle = number64(attr(r.w, 0, k, "cycle"));
    // A cycle is required. A missing attribute, a 0 and a text without a leading number all end up
    // here as 0, and the child is skipped.
    if (!cycle) continue;
    uint64_t min_cycle = number64(attr(r.w, 0, k, "min-cycle"));
    int32_t fixed = truth(attr(r.w, 0, k, "is-fixed")) ? 1 : 0;
    // The default type is 2, so a child without a type is taken as a regular expression.
    if (fill_rule(r.w, r.rule, k, text, res, 2, role0))
      add_revisit_rule_nvcrawler_config(c, r.rule, cycle, min_cycle, fixed);
  }
}

// Link extractors (kinds) and content processors: a required word attribute.
void read_kind_rules(reader& r, C* c, xmlNode* e, const char* key, int32_t (*kind_of)(const char*),
                     int32_t (*add)(C*, nvcrawler_filter_rule*, int32_t)) {
  // The array cannot be static like the others, because the name of the kind attribute changes
  // with the call. Listing that name keeps it from being recorded as a rule attribute as well.
  const char* const res[] = {"role", "deliver-type", "type", key, nullptr};
  for (xmlNode* k = e->children; k; k = k->next) {
    if (k->type != XML_ELEMENT_NODE) continue;
    const char* text = text_of(k);
    if (!text) continue;
    int32_t kind = kind_of(attr(r.w, 0, k, key));
    if (kind < 0) continue;
    // Defaults are type 2, a regular expression, and role 1, restricted.
    if (fill_rule(r.w, r.rule, k, text, res, 2, 1)) add(c, r.rule, kind);
  }
}

void read_writers(reader& r, C* c, xmlNode* e) {
  static const char* const res[] = {"role", "deliver-type", "type", nullptr};
  for (xmlNode* k = e->children; k; k = k->next) {
    if (k->type != XML_ELEMENT_NODE) continue;
    const char* text = text_of(k);
    if (!text) continue;
    int32_t d = deliver_type(attr(r.w, 0, k, "deliver-type"));
    // A delivery type is required here, unlike in read_link_deliver(), which stores 0 for a
    // missing one.
    if (d < 0) continue;
    // fill_rule() resets the rule inside the specification and nothing around it, so the
    // specification is reset here, before its rule is filled and its delivery type set.
    reset_writer_spec(r.spec);
    if (!fill_rule(r.w, get_rule_writer_spec(r.spec), k, text, res, 2, 1)) continue;
    set_deliver_type_writer_spec(r.spec, (uint32_t)d);
    add_document_writer_nvcrawler_config(c, r.spec);
  }
}

void read_link_deliver(reader& r, C* c, xmlNode* e) {
  // The role is read as the role and also kept as a rule attribute.
  static const char* const res[] = {"type", "deliver-type", nullptr};
  // The current action is passed as the fallback, so it survives a missing or unknown word.
  c->link_deliver_default_action = default_action(attr(r.w, 0, e, "default-action"), c->link_deliver_default_action);
  for (xmlNode* k = e->children; k; k = k->next) {
    if (k->type != XML_ELEMENT_NODE) continue;
    const char* text = text_of(k);
    if (!text) continue;
    int32_t d = deliver_type(attr(r.w, 0, k, "deliver-type"));
    reset_writer_spec(r.spec);
    // No defaults are given: type and role stay 0 when their words are missing or unknown.
    if (!fill_rule(r.w, get_rule_writer_spec(r.spec), k, text, res, 0, 0)) continue;
    // The -1 for a missing or unknown word is stored as 0, and the rule is kept.
    set_deliver_type_writer_spec(r.spec, d < 0 ? 0 : (uint32_t)d);
    add_link_deliver_rule_nvcrawler_config(c, r.spec);
  }
}

// Shared by the link filter and the document filter; action and add choose which of the two is
// changed. Type and role have no defaults here and stay 0 if not given.
void read_filter(reader& r, C* c, xmlNode* e, int32_t* action, int32_t (*add)(C*, nvcrawler_filter_rule*)) {
  static const char* const res[] = {"type", "role", nullptr};
  *action = default_action(attr(r.w, 0, e, "default-action"), *action);
  for (xmlNode* k = e->children; k; k = k->next) {
    if (k->type != XML_ELEMENT_NODE) continue;
    const char* text = text_of(k);
    if (text && fill_rule(r.w, r.rule, k, text, res, 0, 0)) add(c, r.rule);
  }
}

void read_credentials(reader& r, C* c, xmlNode* e) {
  // The element replaces what an earlier one gave: with the count at 0, entries already in the
  // lists no longer count.
  c->credential_count = 0;
  for (xmlNode* k = e->children; k; k = k->next) {
    if (k->type != XML_ELEMENT_NODE) continue;
    // All three values are needed at once, so each has its own slot. With a shared slot the three
    // pointers would show the same text.
    const char* site = attr(r.w, 0, k, "site");
    const char* user = attr(r.w, 1, k, "user");
    const char* pass = attr(r.w, 2, k, "pass");
    // Just a missing attribute is refused; an empty password passes.
    if (site && user && pass) add_credential_nvcrawler_config(c, site, user, pass);
  }
}

void read_cookies(reader& r, C* c, xmlNode* e) {
  c->cookie_count = 0;
  for (xmlNode* k = e->children; k; k = k->next) {
    if (k->type != XML_ELEMENT_NODE) continue;
    const char* domain = attr(r.w, 0, k, "domain");
    const char* data = attr(r.w, 1, k, "data");
    const char* name = attr(r.w, 2, k, "name");
    if (!domain || !data || !name) continue;
    const char* path = attr(r.w, 3, k, "path");
    const char* expiration = attr(r.w, 4, k, "expiration");
    // A missing path means the whole site. A missing expiration becomes the largest value, while
    // one that is present without a number becomes 0.
    add_cookie_nvcrawler_config(c, domain, path ? path : "/", expiration ? number64(expiration) : UINT64_MAX, name,
                                data);
  }
}

void read_substitutions(C* c, xmlNode* e) {
  c->substitution_count = 0;
  for (xmlNode* k = e->children; k; k = k->next) {
    if (!is(k, "rule")) continue;
    // Both pointers lead into the document, so no work slots are needed. If a pattern occurs twice
    // the last one counts, even when it has no text.
    const char* src = nullptr;
    const char* dst = nullptr;
    for (xmlNode* p = k->children; p; p = p->next) {
      if (is(p, "src-pattern")) src = text_of(p);
      if (is(p, "dst-pattern")) dst = text_of(p);
    }
    if (!src) continue;
    uint32_t i = (uint32_t)c->substitution_count;
    // Sources and destinations must stay in step, so the count rises after both are stored; a
    // half-stored pair is overwritten by the next rule. A missing destination is stored as an
    // empty string.
    if (set_d_strings(c->substitution_sources, i, src) && set_d_strings(c->substitution_destinations, i, dst ? dst : ""))
      c->substitution_count++;
  }
}

void read_scope_item(reader& r, C* c, xmlNode* item) {
  const char* regex = nullptr;
  // Unlike the shared scratch objects, a scope is created for each item, because on success the
  // configuration's array keeps it.
  render_scope* s = new_render_scope();
  if (!s) return;
  for (xmlNode* p = item->children; p; p = p->next) {
    if (is(p, "url-regex")) {
      regex = text_of(p);
    } else if (is(p, "html-tag-regex")) {
      const char* tag = text_of(p);
      const char* clicks = attr(r.w, 0, p, "click-number");
      // Without a click-number the tag gets 1 click. A tag element without text is ignored.
      if (tag) add_tag_render_scope(s, tag, clicks ? number(clicks) : 1);
    } else if (is(p, "max-render-secs")) {
      s->max_render_secs = number64(attr(r.w, 0, p, "value"));
    } else if (is(p, "ignore-children-frame")) {
      // The value is read as a number here and not by truth(): "1" turns the flag on, while "true"
      // has no digits, counts as 0 and leaves it off.
      s->ignore_children_frame = number(attr(r.w, 0, p, "enable")) >= 1 ? 1 : 0;
    }
  }
  uint64_t i = c->scope_count;
  // read_html_renderer() sets the count to 0 without emptying the array, so this position may
  // still hold a scope of an earlier element. It is fetched before it is overwritten; otherwise it
  // could no longer be freed.
  render_scope* old = (render_scope*)get_ptr_array(c->scopes, (uint32_t)i);
  // On any failure the array has not taken the new scope, so it is freed here. The count stays as
  // it was, and the next item uses the same position.
  if (!regex || !set_d_strings(c->scope_regexes, (uint32_t)i, regex) || !set_ptr_array(c->scopes, (uint32_t)i, s)) {
    free_render_scope(s);
    return;
  }
  // The old scope is freed after the new one has taken its place, so the array does not point to
  // freed memory in between.
  free_render_scope(old);
  c->scope_count++;
}

void read_html_renderer(reader& r, C* c, xmlNode* e) {
  // Set when a render element with text is seen, and tested after the loop, so the order of render
  // and render-scopes in the file does not matter.
  bool renderer = false;
  c->scope_count = 0;
  for (xmlNode* k = e->children; k; k = k->next) {
    if (is(k, "render")) {
      const char* t = text_of(k);
      if (t) {
        set_d_string(c->renderer_url, t);
        renderer = true;
      }
    } else if (is(k, "render-scopes")) {
      for (xmlNode* item = k->children; item; item = item->next)
        if (is(item, "scope-item")) read_scope_item(r, c, item);
    }
  }
  // Scopes without a renderer to use them are dropped.
  if (!renderer) c->scope_count = 0;
}

void read_rewrite_group(reader& r, xmlNode* g) {
  uint32_t src = 0, dst = 0;
  const char* src_text = "";
  const char* dst_text = "";
  uint64_t min_match = 0, max_match = 0;
  for (xmlNode* p = g->children; p; p = p->next) {
    // Two names are accepted for each side. If a side occurs twice, the last one replaces the
    // earlier completely, limits included.
    if (is(p, "src-component") || is(p, "src")) {
      src = component(attr(r.w, 0, p, "type"));
      const char* t = text_of(p);
      src_text = t ? t : "";
      min_match = number64(attr(r.w, 0, p, "min-match"));
      max_match = number64(attr(r.w, 0, p, "max-match"));
    } else if (is(p, "dst-component") || is(p, "dst")) {
      dst = component(attr(r.w, 0, p, "type"));
      const char* t = text_of(p);
      dst_text = t ? t : "";
    }
  }
  // A side that is missing or has an unknown type is 0. The group is then dropped, and the rule's
  // other groups stay.
  if (!src || !dst) return;
  // The step is shared scratch, so both sides must be set anew before it is appended; if either
  // call fails it is not added.
  if (set_source_link_rewrite_rule(r.step, src, src_text, min_match, max_match) &&
      set_destination_link_rewrite_rule(r.step, dst, dst_text))
    append_link_rewrite_rule_list(r.rewrites, r.step);
}

void read_link_generator(reader& r, C* c, xmlNode* e) {
  static const char* const res[] = {"role", "type", nullptr};
  for (xmlNode* k = e->children; k; k = k->next) {
    if (!is(k, "rule") || !k->children) continue;
    const char* text = nullptr;
    // The list is shared by all rules, so without this the groups of the previous rule would be
    // added to this one too.
    clear_link_rewrite_rule_list(r.rewrites);
    for (xmlNode* p = k->children; p; p = p->next) {
      if (p->type != XML_ELEMENT_NODE) continue;
      // Just rule-string is recognised by name, here without regard to case. Every other element
      // is read as a rewrite group, whatever it is called.
      if (compare_nocase_string(name_of(p), "rule-string") == 0) {
        const char* t = text_of(p);
        if (t) text = t;
      } else {
        read_rewrite_group(r, p);
      }
    }
    // A rule without a rule-string text is dropped together with the groups collected for it.
    if (text && fill_rule(r.w, r.rule, k, text, res, 2, 1))
      add_link_generator_rule_nvcrawler_config(c, r.rule, r.rewrites);
  }
}

// Null means a missing attribute and keeps the current text; an empty value replaces it.
void set_text(d_string* s, const char* v) {
  if (v) set_d_string(s, v);
}

// Children are applied in document order and a missing attribute changes nothing in most branches,
// so for a plain value that occurs twice the last one given stands. v usually points into slot 0
// and must be used before the next attr() call on that slot.
void read_element(reader& r, C* c, xmlNode* e) {
  work& w = r.w;
  const char* n = name_of(e);
  const char* v;
  if (!strcmp(n, "seed-urls")) {
    read_seed_urls(r, c, e);
  } else if (!strcmp(n, "restricted-extensions")) {
    read_word_list(r, e, c->restricted_extensions, &c->restricted_extension_count, "name");
  } else if (!strcmp(n, "excluded-extensions")) {
    read_word_list(r, e, c->excluded_extensions, &c->excluded_extension_count, "name");
  } else if (!strcmp(n, "restricted-mimetypes")) {
    read_word_list(r, e, c->restricted_mimetypes, &c->restricted_mimetype_count, "name");
  } else if (!strcmp(n, "excluded-mimetypes")) {
    read_word_list(r, e, c->excluded_mimetypes, &c->excluded_mimetype_count, "name");
  } else if (!strcmp(n, "restricted-regexes")) {
    read_word_list(r, e, c->restricted_regexes, &c->restricted_regex_count, nullptr);
  } else if (!strcmp(n, "excluded-regexes")) {
    read_word_list(r, e, c->excluded_regexes, &c->excluded_regex_count, nullptr);
  } else if (!strcmp(n, "included-revisit-url-regexes")) {
    read_revisit_rules(r, c, e, 1);
  } else if (!strcmp(n, "excluded-revisit-url-regexes")) {
    read_revisit_rules(r, c, e, 2);
  } else if (!strcmp(n, "backup-cycle")) {
    if ((v = attr(w, 0, e, "value"))) c->backup_cycle = number64(v);
  } else if (!strcmp(n, "net-timeout")) {
    // number64() extends the sign of a negative value to 64 bits; the mask limits the timeout to
    // 32, so "-1" is stored as 4294967295.
    if ((v = attr(w, 0, e, "value"))) c->net_timeout = number64(v) & UINT32_MAX;
    if ((v = attr(w, 0, e, "transfer"))) c->transfer_timeout = number64(v) & UINT32_MAX;
  } else if (!strcmp(n, "interval-between-connections")) {
    if ((v = attr(w, 0, e, "value"))) c->interval = number64(v);
  } else if (!strcmp(n, "net-retry")) {
    if ((v = attr(w, 0, e, "wait-time"))) c->retry_wait = number64(v);
    if ((v = attr(w, 0, e, "num-retries"))) c->retries = number64(v);
  } else if (!strcmp(n, "auto-url-redirect")) {
    // This can turn the setting on but not off: "false" leaves the value the configuration already
    // has. The other flags tested this way behave the same.
    if (truth(attr(w, 0, e, "enable"))) c->auto_redirect = 1;
  } else if (!strcmp(n, "url-revisit-cycle")) {
    if ((v = attr(w, 0, e, "value"))) c->default_revisit_cycle = number64(v);
  } else if (!strcmp(n, "comply-robot")) {
    if (truth(attr(w, 0, e, "enable"))) c->comply_robots = 1;
  } else if (!strcmp(n, "parse-javascript-flash")) {
    if (truth(attr(w, 0, e, "enable"))) c->parse_javascript = 1;
    // The same field is written by the render child of html-renderer, so the later of the two
    // elements in the file decides.
    set_text(c->renderer_url, attr(w, 0, e, "wdoc_renderer"));
  } else if (!strcmp(n, "incremental-crawl")) {
    if (truth(attr(w, 0, e, "enable"))) c->incremental = 1;
  } else if (!strcmp(n, "credentials")) {
    read_credentials(r, c, e);
  } else if (!strcmp(n, "cookies")) {
    read_cookies(r, c, e);
  } else if (!strcmp(n, "user-agent")) {
    // Emptied first, so an element without a name attribute gives an empty user agent and does not
    // keep the former one.
    reset_d_string(c->user_agent);
    set_text(c->user_agent, attr(w, 0, e, "name"));
  } else if (!strcmp(n, "http-proxy")) {
    if ((v = attr(w, 0, e, "server"))) set_http_proxy_nvcrawler_config(c, v);
  } else if (!strcmp(n, "work-dir")) {
    set_text(c->work_dir, attr(w, 0, e, "path"));
  } else if (!strcmp(n, "log-file") || !strcmp(n, "log")) {
    if (!(v = attr(w, 0, e, "file"))) v = attr(w, 0, e, "filename");
    set_text(c->log_file, v);
    // Unlike the flags that can just be turned on, a present attribute decides both ways here.
    if ((v = attr(w, 0, e, "append"))) c->log_append = truth(v) ? 1 : 0;
    static const char* const levels[] = {"TRACE", "DEBUG", "INFO", "WARN", "ERROR", "FATAL"};
    v = attr(w, 0, e, "level");
    // The position in the table is the stored level, from 0 for TRACE to 5 for FATAL. An unknown
    // or missing word matches none and leaves the level alone.
    for (int32_t i = 0; i < 6; i++)
      if (word(v, levels[i])) c->log_level = i;
  } else if (!strcmp(n, "cookies-file")) {
    if (!(v = attr(w, 0, e, "file"))) v = attr(w, 0, e, "filename");
    set_text(c->cookies_file, v);
    if ((v = attr(w, 0, e, "reload-interval"))) c->cookies_reload = number64(v);
  } else if (!strcmp(n, "link-extractor")) {
    read_kind_rules(r, c, e, "extractor", extractor_kind, add_link_extractor_nvcrawler_config);
  } else if (!strcmp(n, "document-writer") || !strcmp(n, "doc-writer") || !strcmp(n, "doc_writer") ||
             !strcmp(n, "document_writer")) {
    read_writers(r, c, e);
  } else if (!strcmp(n, "doc-pipeline")) {
    read_kind_rules(r, c, e, "processor", processor_kind, add_content_processor_nvcrawler_config);
  } else if (!strcmp(n, "remove-duplicate-document")) {
    // Stored inverted: enabling the removal of duplicates sets keep_duplicates to 0.
    if ((v = attr(w, 0, e, "enable"))) c->keep_duplicates = truth(v) ? 0 : 1;
  } else if (!strcmp(n, "charset-map-bin")) {
    if (!(v = attr(w, 0, e, "file"))) v = attr(w, 0, e, "filename");
    set_text(c->charset_map, v);
  } else if (!strcmp(n, "openssl-dlls")) {
    set_text(c->ssl_library, attr(w, 0, e, "libssl"));
    set_text(c->crypto_library, attr(w, 0, e, "libcrypto"));
  } else if (!strcmp(n, "quota")) {
    if ((v = attr(w, 0, e, "files"))) c->max_pages = number64(v);
    if ((v = attr(w, 0, e, "mbytes"))) c->max_mbytes = number64(v);
  } else if (!strcmp(n, "admin") || !strcmp(n, "admin-port")) {
    if ((v = attr(w, 0, e, "port"))) c->admin_port = number(v);
    set_text(c->admin_address, attr(w, 0, e, "address"));
    set_text(c->admin_token, attr(w, 0, e, "token"));
  } else if (!strcmp(n, "crawler-scale")) {
    // Every word other than "middle" and "large" gives 0, the small scale.
    if ((v = attr(w, 0, e, "type"))) c->scale = word(v, "middle") ? 1 : word(v, "large") ? 2 : 0;
  } else if (!strcmp(n, "url-substitutions")) {
    read_substitutions(c, e);
  } else if (!strcmp(n, "html-renderer")) {
    read_html_renderer(r, c, e);
  } else if (!strcmp(n, "link-filter")) {
    read_filter(r, c, e, &c->link_filter_default_action, add_link_filter_rule_nvcrawler_config);
  } else if (!strcmp(n, "link-deliver")) {
    read_link_deliver(r, c, e);
  } else if (!strcmp(n, "document-filter")) {
    read_filter(r, c, e, &c->doc_filter_default_action, add_document_filter_rule_nvcrawler_config);
  } else if (!strcmp(n, "link-generator")) {
    read_link_generator(r, c, e);
  } else if (!strcmp(n, "max-depth")) {
    if ((v = attr(w, 0, e, "value"))) c->max_depth = number64(v);
  } else if (!strcmp(n, "forever-mode")) {
    if (truth(attr(w, 0, e, "enable"))) c->forever = 1;
  } else if (!strcmp(n, "max-file-length")) {
    // Three names are accepted, tried in the order value, length, len. v ends up with the first
    // one present, or null.
    if (!(v = attr(w, 0, e, "value")) && !(v = attr(w, 0, e, "length"))) v = attr(w, 0, e, "len");
    if (v) c->max_file_length = number64(v);
  }
}

// Returns null just when the configuration cannot be created; elements that were skipped do not
// make it fail. The caller owns the result. Non-element children are filtered out here, so
// read_element() can rely on getting an element.
C* read_crawler(reader& r, xmlNode* e) {
  C* c = new_nvcrawler_config();
  if (!c) return nullptr;
  set_text(c->name, attr(r.w, 0, e, "name"));
  const char* v = attr(r.w, 0, e, "nb-threads");
  if (v) c->threads = number64(v);
  for (xmlNode* k = e->children; k; k = k->next)
    if (k->type == XML_ELEMENT_NODE) read_element(r, c, k);
  return c;
}

bool open_reader(reader& r) {
  // Everything is null before the first allocation, so after a failure part way close_reader()
  // finds null, and not garbage, in what was not created.
  memset(&r, 0, sizeof r);
  for (d_string*& s : r.w.s)
    if (!(s = new_d_string(64))) return false;
  r.rule = new_nvcrawler_filter_rule();
  r.spec = new_writer_spec();
  r.rewrites = new_link_rewrite_rule_list();
  r.step = new_link_rewrite_rule();
  return r.rule && r.spec && r.rewrites && r.step;
}

// Also runs after a failed open_reader(), so each of these free functions is handed null for a
// member that was not created.
void close_reader(reader& r) {
  for (d_string* s : r.w.s) free_d_string(s);
  free_nvcrawler_filter_rule(r.rule);
  free_writer_spec(r.spec);
  free_link_rewrite_rule_list(r.rewrites);
  free_link_rewrite_rule(r.step);
}

}  // namespace

// Resolves the path, parses the file and stores one configuration per crawler element in the list,
// from index 0. Returns their number, and the configurations then belong to the caller through the
// list. A bad argument, an unresolved path, a parse error and a failed allocation all return 0.
uint64_t load_config_nvcrawler(ptr_array* list, const char* path) {
  if (!list || !path) return 0;
  d_string* cwd = new_d_string(256);
  d_string* full = cwd ? new_d_string(256) : nullptr;
  const char* resolved = nullptr;
  // A leading '/' (or a drive or share form) is absolute; anything else is
  // taken against the current directory, '/' and '\' both separating.
  if (full && (path[0] == '/' || is_absolute_windows_path(path))) {
    set_d_string(full, path);
    // The length is compared to make sure the whole path was copied; a shortened one could name a
    // different file.
    resolved = full->len == strlen(path) ? full->buf : nullptr;
  } else if (full && get_cwd_utf8(cwd) && cwd->len) {
    // The form of the current directory, not that of the path, decides which rules are used for
    // joining.
    resolved = cwd->buf[0] == '/' ? join_path(full, cwd->buf, path) : resolve_windows_path(full, cwd->buf, path);
    if (resolved && !*resolved) resolved = nullptr;
  }
  if (!resolved) {
    free_d_string(cwd);
    free_d_string(full);
    return 0;
  }
  uint64_t n = 0;
  reader r;
  // The lock covers the parsing, each read of the document and its release. There is no return
  // before it is given back, and none may be added without releasing it.
  take_read_lock_xml_library();
  // The reader skips what it cannot store; a lost allocation must not pass
  // for such a skip, so it fails the whole load.
  uint64_t failed = failed_allocations_mem();
  xmlDoc* doc = xmlReadFile(resolved, nullptr, XML_OPTIONS);
  if (!doc) {
    REPORT_ERROR(ERR_ERROR, "Fail to parse configure file: %s", resolved);
  } else if (!xmlDocGetRootElement(doc)) {
    REPORT_ERROR(ERR_ERROR, "Empty configure file: %s", resolved);
  } else if (open_reader(r)) {
    xmlNode* root = xmlDocGetRootElement(doc);
    // The root may be a single crawler or a crawlers element around several. These names are
    // compared without case, unlike the settings below them. Any other root gives 0 without a
    // report.
    if (compare_nocase_string(name_of(root), "crawler") == 0) {
      C* c = read_crawler(r, root);
      if (c && set_ptr_array(list, 0, c)) {
        n = 1;
      } else {
        // Reached when the list did not take the configuration, and also with null when none was
        // created.
        free_nvcrawler_config(c);
      }
    } else if (compare_nocase_string(name_of(root), "crawlers") == 0) {
      for (xmlNode* k = root->children; k; k = k->next) {
        if (k->type != XML_ELEMENT_NODE || compare_nocase_string(name_of(k), "crawler") != 0) continue;
        C* c = read_crawler(r, k);
        // n rises after a successful store, so the stored configurations have no gaps between
        // them.
        if (c && set_ptr_array(list, (uint32_t)n, c)) {
          n++;
        } else {
          free_nvcrawler_config(c);
        }
      }
    }
    close_reader(r);
  } else {
    // open_reader() may have failed half way, so what it did create is freed here.
    close_reader(r);
  }
  // Texts from text_of() point into the document, so it can be freed only now that every
  // configuration has been read, and still under the lock.
  if (doc) xmlFreeDoc(doc);
  give_read_lock_xml_library();
  if (failed_allocations_mem() != failed) {
    // All configurations are given up, even those read before the failure. Each position is set to
    // null so that the list keeps no pointer to freed memory.
    for (uint64_t i = 0; i < n; i++) {
      free_nvcrawler_config((C*)get_ptr_array(list, (uint32_t)i));
      set_ptr_array(list, (uint32_t)i, nullptr);
    }
    n = 0;
  }
  free_d_string(cwd);
  free_d_string(full);
  return n;
}
