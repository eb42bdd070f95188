// The configuration's stored form: one section of a crawler backup, with no
// tag or version, written member by member. The reader checks every count
// against the bytes left before it allocates, and a section that is cut or
// inconsistent gives "Incorrect file type" and none rather than a
// half-empty configuration that a restore would run with.
#include <string.h>

#include "crawler/config/config_internal.h"
#include "crawler/config/render_scope.h"
#include "crawler/links/link_rewrite_rule.h"
#include "crawler/rules/filter_rule.h"
#include "http/url/url_http.h"
#include "memory/mem/mem.h"
#include "base/array/array_2d.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/array/u64_array.h"
#include "base/bitset/d_strings_2d.h"
#include "base/dstring/d_string.h"
#include "base/dstring/d_string_io.h"
#include "base/dstrings/d_strings.h"
#include "base/error/error.h"
#include "base/stream/stream.h"
#include "threads/sync/rw_lock.h"

using namespace nvconfig;
using C = nvcrawler_config;

namespace {

// ---- writing

void put_count_list(FILE* f, uint64_t n, d_strings* l) {
  // The count goes out next to the list although the list stores its own, because a list may hold
  // more entries than are in use. get_list accepts such a surplus and refuses a shortage.
  write_uint64_stream(f, n);
  write_d_strings(f, l);
}

// Layout: the count, the rule strings, one group of u32 values per rule, then the name table and
// the value table. get_flat reads the same order, so the two must change together.
void put_flat(FILE* f, flat_list fl) {
  uint64_t n = *fl.count;
  write_uint64_stream(f, n);
  write_d_strings(f, *fl.strings);
  for (uint64_t i = 0; i < n; i++) {
    write_uint32_stream(f, (uint32_t)get_int_array(*fl.types, (uint32_t)i));
    write_uint32_stream(f, (uint32_t)get_int_array(*fl.roles, (uint32_t)i));
    // Present just for the lists that have a deliver type. get_flat decides by the same null
    // pointer, so a group is 16 bytes with it and 12 without.
    if (fl.deliver) write_uint32_stream(f, (uint32_t)get_int_array(*fl.deliver, (uint32_t)i));
    write_uint32_stream(f, (uint32_t)get_int_array(*fl.attributes, (uint32_t)i));
  }
  write_d_strings_2d(f, *fl.names);
  write_d_strings_2d(f, *fl.values);
}

// Writes rule i of a. The count is already in the stream, so an empty slot still has to produce a
// rule: a fresh default one takes its place and keeps the later fields aligned.
void put_rule(FILE* f, ptr_array* a, uint64_t i) {
  nvcrawler_filter_rule* r = (nvcrawler_filter_rule*)get_ptr_array(a, (uint32_t)i);
  if (r) {
    write_nvcrawler_filter_rule(f, r);
    return;
  }
  nvcrawler_filter_rule* empty = new_nvcrawler_filter_rule();
  if (empty) write_nvcrawler_filter_rule(f, empty);
  free_nvcrawler_filter_rule(empty);
}

// ---- reading: every helper gives false after its report, with nothing made

bool bad() {
  // Returns false so that a check can end in "|| bad()", reporting and failing in one expression.
  report_error_text(0, "Incorrect file type");
  return false;
}

// These two report a short read themselves, so callers simply pass the false on without a second
// report.
bool get_u64(FILE* f, uint64_t* v) { return read_uint64_checked_stream(f, v) || bad(); }
bool get_u32(FILE* f, uint32_t* v) { return read_uint32_checked_stream(f, v) || bad(); }

// A count whose entries take at least per bytes each must fit in what is left.
bool get_count(FILE* f, uint64_t* n, uint64_t per) {
  if (!get_u64(f, n)) return false;
  // The range test comes first, so the product is formed only for a count below QB_ABSENT. With
  // per 48, a count of 10 needs 480 bytes left. A per of 0 leaves just the range test here, and
  // the list read next has to bear the count out.
  if (*n >= QB_ABSENT || !stream_may_hold(f, *n * per)) return bad();
  return true;
}

// Replaces *slot with a list read from f; the list must hold n entries.
bool get_list(FILE* f, d_strings** slot, uint64_t n) {
  // The slot takes the new list before the count is compared, so on a mismatch the list already
  // belongs to the record and is freed with it. An n of 0 accepts a list of whatever length.
  d_strings* l = read_into_d_strings(nullptr, f);
  if (!l) return false;
  if (*slot) free_d_strings(*slot, 0);
  *slot = l;
  return n <= l->count || bad();
}

bool get_string(FILE* f, d_string** slot) {
  // The old string is freed only after the new one has been read, so a failed read leaves the slot
  // holding a string the record still owns.
  d_string* s = read_d_string(f);
  if (!s) return false;
  free_d_string(*slot);
  *slot = s;
  return true;
}

bool get_u64s(FILE* f, u64_array* a, uint64_t n) {
  // Checked again although get_count looked at the same product: for the seeds, the URL list lies
  // between the count and the depths and has used up part of those bytes.
  if (!stream_may_hold(f, n * 8)) return bad();
  // The full size is reserved before the loop, once the stream is known to hold it. Zero entries
  // reserve nothing.
  if (n && !reserve_u64_array(a, n)) return false;
  for (uint64_t i = 0; i < n; i++) {
    uint64_t v;
    if (!get_u64(f, &v)) return false;
    set_u64_array(a, i, v);
  }
  return true;
}

// Stores the 32 bits unchanged in a signed array; the writer casts them back, so values with the
// top bit set survive. False means the array could not take the entry.
bool put_int(int_array* a, uint64_t i, uint32_t v) { return set_int_array(a, (uint32_t)i, (int32_t)v) != nullptr; }

// A table row must exist for a rule with attributes and hold them all.
bool row_holds(array_2d* t, uint64_t row, uint64_t n) {
  // A rule without attributes needs no row, so tables with fewer rows than there are rules are
  // valid.
  if (n == 0) return true;
  if (row >= (uint64_t)(int64_t)t->top) return false;
  // A row number below top may still have no list behind it, which counts as missing when
  // attributes are expected.
  d_strings* r = (d_strings*)get_ptr_array(t->rows, (uint32_t)row);
  return r && n <= r->count;
}

// Same order as get_string: the present table goes only when its replacement has been read, so the
// slot stays owned by the record throughout.
bool get_table(FILE* f, array_2d** slot) {
  d_strings_2d* t = read_d_strings_2d(f);
  if (!t) return false;
  free_d_strings_2d(*slot);
  *slot = t;
  return true;
}

// Reads what put_flat wrote. The record's rule count is set as the last step, after the attribute
// tables have been checked, so a list that fails halfway is never counted as usable.
bool get_flat(FILE* f, flat_list fl) {
  uint64_t n;
  uint64_t per = fl.deliver ? 16 : 12;
  if (!get_count(f, &n, per) || !get_list(f, fl.strings, n)) return false;
  // The strings have been consumed since the first check, so the per-rule values are measured
  // against what remains: 10 deliver rules still need 160 bytes.
  if (!stream_may_hold(f, n * per)) return bad();
  for (uint64_t i = 0; i < n; i++) {
    uint32_t type, role, deliver = 0, attributes;
    // The deliver word is read only where the list has one; elsewhere the attribute count follows
    // the role directly.
    if (!get_u32(f, &type) || !get_u32(f, &role) || (fl.deliver && !get_u32(f, &deliver)) || !get_u32(f, &attributes))
      return false;
    if (!put_int(*fl.types, i, type) || !put_int(*fl.roles, i, role) || (fl.deliver && !put_int(*fl.deliver, i, deliver)) ||
        !put_int(*fl.attributes, i, attributes))
      return false;
  }
  if (!get_table(f, fl.names) || !get_table(f, fl.values)) return false;
  // The attribute counts come before the tables in the stream, so they can be verified only now.
  // If rule 2 claims 3 attributes, row 2 must exist in both tables with at least 3 entries, or
  // later lookups would run past the row.
  for (uint64_t i = 0; i < n; i++) {
    // Widened through uint32_t, so a stored 0xFFFFFFFF is compared as 4294967295 and not as -1.
    uint64_t m = (uint32_t)get_int_array(*fl.attributes, (uint32_t)i);
    if (!row_holds(*fl.names, i, m) || !row_holds(*fl.values, i, m)) return bad();
  }
  *fl.count = n;
  return true;
}

// n rules, each with a u32 kind after it; a rule takes at least 44 bytes.
bool get_kind_rules(FILE* f, ptr_array* rules, int_array* kinds, uint64_t* count) {
  uint64_t n;
  // The 44 bytes of a rule and the 4 of its kind make the 48.
  if (!get_count(f, &n, 48)) return false;
  for (uint64_t i = 0; i < n; i++) {
    nvcrawler_filter_rule* r = read_nvcrawler_filter_rule(f);
    if (!r) return false;
    // Until the array has taken the rule nothing else owns it, so it is freed here when storing
    // fails.
    if (!set_ptr_array(rules, (uint32_t)i, r)) {
      free_nvcrawler_filter_rule(r);
      return false;
    }
    *count = i + 1;  // the rules read so far are freed with the configuration
    uint32_t kind;
    // The rule is already counted at this point, so a cut between a rule and its kind still leaves
    // the rule to be freed with the record.
    if (!get_u32(f, &kind) || !put_int(kinds, i, kind)) return false;
  }
  *count = n;
  return true;
}

// Fills c in exactly the order write_nvcrawler_config uses. There are no tags, so one member
// moved, added or dropped on one side shifts everything after it. False can leave c partly filled;
// the caller frees it.
bool read_body(FILE* f, C* c) {
  uint64_t n;
  // The 8 bytes per seed are the u64 depth that follows the URL list for each one.
  if (!get_count(f, &c->seed_count, 8) || !get_list(f, &c->seeds, c->seed_count) ||
      !get_u64s(f, c->seed_depths, c->seed_count))
    return false;
  struct {
    d_strings* C::*list;
    uint64_t C::*count;
  } const plain[] = {{&C::restricted_extensions, &C::restricted_extension_count},
                     {&C::excluded_extensions, &C::excluded_extension_count},
                     {&C::restricted_mimetypes, &C::restricted_mimetype_count},
                     {&C::excluded_mimetypes, &C::excluded_mimetype_count},
                     {&C::excluded_regexes, &C::excluded_regex_count},
                     {&C::restricted_regexes, &C::restricted_regex_count}};
  // The order of the table above is the order in the stream, not a matter of taste; it matches the
  // six put_count_list calls of the writer.
  for (const auto& p : plain)
    if (!get_count(f, &(c->*p.count), 0) || !get_list(f, &(c->*p.list), c->*p.count)) return false;
  if (!get_kind_rules(f, c->extractor_rules, c->extractor_kinds, &c->extractor_count) ||
      !get_kind_rules(f, c->processor_rules, c->processor_kinds, &c->processor_count) ||
      !get_flat(f, flat_of(c, flat_kind::link_filter)) || !get_flat(f, flat_of(c, flat_kind::link_deliver)))
    return false;
  uint32_t v;
  if (!get_u32(f, &v)) return false;
  // The cast through int32_t restores a negative action that was written as its unsigned bits.
  c->link_deliver_default_action = (int32_t)v;
  if (!get_flat(f, flat_of(c, flat_kind::doc_filter)) || !get_u32(f, &v)) return false;
  c->doc_filter_default_action = (int32_t)v;
  // Link generator rules: a rule and a rewrite list (at least 52 bytes).
  if (!get_count(f, &n, 52)) return false;
  // Rule i and rewrite list i share an index in two arrays, and the count moves on once both are
  // stored.
  for (uint64_t i = 0; i < n; i++) {
    nvcrawler_filter_rule* r = read_nvcrawler_filter_rule(f);
    if (!r) return false;
    if (!set_ptr_array(c->generator_rules, (uint32_t)i, r)) {
      free_nvcrawler_filter_rule(r);
      return false;
    }
    link_rewrite_rule_list* l = read_link_rewrite_rule_list(f);
    // A list the array refuses is freed and cleared, so the test below covers both a failed read
    // and a failed store.
    if (l && !set_ptr_array(c->generator_rewrites, (uint32_t)i, l)) {
      free_link_rewrite_rule_list(l);
      l = nullptr;
    }
    if (!l) return false;
    c->generator_count = i + 1;
  }
  if (!get_u32(f, &v)) return false;
  c->keep_duplicates = (int32_t)v;
  if (!get_flat(f, flat_of(c, flat_kind::writer))) return false;
  // Revisit rules: a rule, two u64 and a u32 each.
  if (!get_count(f, &n, 64)) return false;
  // The minimum of 64 is a 44-byte rule plus 8 + 8 + 4 for the two cycles and the fixed flag.
  for (uint64_t i = 0; i < n; i++) {
    nvcrawler_filter_rule* r = read_nvcrawler_filter_rule(f);
    if (!r) return false;
    if (!set_ptr_array(c->revisit_rules, (uint32_t)i, r)) {
      free_nvcrawler_filter_rule(r);
      return false;
    }
    c->revisit_count = i + 1;
    uint64_t cycle, min_cycle;
    uint32_t fixed;
    if (!get_u64(f, &cycle) || !get_u64(f, &min_cycle) || !get_u32(f, &fixed)) return false;
    if (!set_u64_array(c->revisit_cycles, i, cycle) || !set_u64_array(c->revisit_min_cycles, i, min_cycle) ||
        !put_int(c->revisit_fixed, i, fixed))
      return false;
  }
  uint64_t flags[3];
  if (!get_u64(f, &c->backup_cycle) || !get_u64(f, &c->net_timeout) || !get_u64(f, &c->interval) ||
      !get_u64(f, &c->retry_wait) || !get_u64(f, &c->retries) || !get_u32(f, &v))
    return false;
  c->auto_redirect = (int32_t)v;
  // The high half must be taken before the next line masks it off. A stored 0x0000001E0000000F
  // gives a transfer timeout of 30 and a net timeout of 15.
  c->transfer_timeout = c->net_timeout >> 32;
  c->net_timeout &= UINT32_MAX;
  if (!get_u64(f, &c->default_revisit_cycle) || !get_u64(f, &flags[0]) || !get_u64(f, &flags[1]) ||
      !get_u64(f, &flags[2]))
    return false;
  // The three flags are stored as u64 but kept as 32-bit integers; the low half carries the value,
  // sign included.
  c->comply_robots = (int32_t)flags[0];
  c->parse_javascript = (int32_t)flags[1];
  c->incremental = (int32_t)flags[2];
  if (!get_count(f, &c->credential_count, 0) || !get_list(f, &c->credential_sites, c->credential_count) ||
      !get_list(f, &c->credential_users, c->credential_count) ||
      !get_list(f, &c->credential_passwords, c->credential_count))
    return false;
  // The expirations stand directly after the count, ahead of the four text lists, and each list
  // must hold at least that many entries.
  if (!get_count(f, &c->cookie_count, 8) || !get_u64s(f, c->cookie_expirations, c->cookie_count) ||
      !get_list(f, &c->cookie_domains, c->cookie_count) || !get_list(f, &c->cookie_paths, c->cookie_count) ||
      !get_list(f, &c->cookie_names, c->cookie_count) || !get_list(f, &c->cookie_values, c->cookie_count))
    return false;
  // Read into a local string because the record keeps a parsed URL, not text.
  d_string* proxy = nullptr;
  if (!get_string(f, &c->user_agent) || !get_string(f, &proxy)) return false;
  // An empty stored proxy stays the empty URL; parsing "" would invent one.
  bool proxy_ok = true;
  if (proxy->buf[0]) {
    // The new URL is made before the old one is freed. Text that does not parse fails the whole
    // read, but only after the local string has been released.
    url_http* url = new_url_from_text_http(proxy->buf);
    if (url) {
      free_url_http(c->proxy);
      c->proxy = url;
    }
    proxy_ok = url != nullptr;
  }
  free_d_string(proxy);
  if (!proxy_ok) return false;
  uint32_t append, level, port, scale;
  if (!get_u64(f, &c->threads) || !get_string(f, &c->cookies_file) || !get_u64(f, &c->cookies_reload) ||
      !get_string(f, &c->log_file) || !get_u32(f, &append) || !get_u32(f, &level) || !get_string(f, &c->work_dir) ||
      !get_string(f, &c->name) || !get_string(f, &c->ssl_library) || !get_string(f, &c->crypto_library) ||
      !get_string(f, &c->charset_map) || !get_u64(f, &c->max_pages) || !get_u64(f, &c->max_mbytes) ||
      !get_u32(f, &port) || !get_u32(f, &scale))
    return false;
  c->log_append = (int32_t)append;
  c->log_level = (int32_t)level;
  c->admin_port = (int32_t)port;
  c->scale = (int32_t)scale;
  if (!get_count(f, &c->substitution_count, 0) ||
      !get_list(f, &c->substitution_sources, c->substitution_count) ||
      !get_list(f, &c->substitution_destinations, c->substitution_count) || !get_string(f, &c->renderer_url))
    return false;
  // Render scopes: each at least 28 bytes.
  if (!get_count(f, &n, 28) || !get_list(f, &c->scope_regexes, n)) return false;
  // Scope i belongs to regex i. The count grows with each stored scope, so a cut section leaves
  // the earlier ones to be freed with the record.
  for (uint64_t i = 0; i < n; i++) {
    render_scope* s = read_render_scope(f);
    if (!s) return false;
    if (!set_ptr_array(c->scopes, (uint32_t)i, s)) {
      free_render_scope(s);
      return false;
    }
    c->scope_count = i + 1;
  }
  c->scope_count = n;
  if (!get_count(f, &c->quota_count, 16) || !get_list(f, &c->quota_sites, c->quota_count)) return false;
  // The site list was read after the count was checked, so the 16 bytes per site are measured once
  // more against what is left.
  if (!stream_may_hold(f, c->quota_count * 16)) return bad();
  for (uint64_t i = 0; i < c->quota_count; i++) {
    uint64_t pages, mbytes;
    if (!get_u64(f, &pages) || !get_u64(f, &mbytes)) return false;
    if (!set_u64_array(c->site_pages, i, pages) || !set_u64_array(c->site_mbytes, i, mbytes)) return false;
  }
  // The end of the stream is not tested here, since the configuration is one section and other
  // data may follow it.
  return get_u64(f, &c->max_depth) && get_u64(f, &c->forever) && get_u64(f, &c->max_file_length);
}

}  // namespace

// The read lock is held from the first count to the last member, so a count and the list written
// after it belong to the same state.
void write_nvcrawler_config(nvcrawler_config* c, FILE* f) {
  read_lock_rw_lock(c->lock);
  d_string* proxy = new_d_string(64);
  if (proxy) set_d_string(proxy, get_text_url_http(nullptr, c->proxy));
  write_uint64_stream(f, c->seed_count);
  write_d_strings(f, c->seeds);
  for (uint64_t i = 0; i < c->seed_count; i++) write_uint64_stream(f, get_u64_array(c->seed_depths, i));
  put_count_list(f, c->restricted_extension_count, c->restricted_extensions);
  put_count_list(f, c->excluded_extension_count, c->excluded_extensions);
  put_count_list(f, c->restricted_mimetype_count, c->restricted_mimetypes);
  put_count_list(f, c->excluded_mimetype_count, c->excluded_mimetypes);
  put_count_list(f, c->excluded_regex_count, c->excluded_regexes);
  put_count_list(f, c->restricted_regex_count, c->restricted_regexes);
  write_uint64_stream(f, c->extractor_count);
  for (uint64_t i = 0; i < c->extractor_count; i++) {
    put_rule(f, c->extractor_rules, i);
    write_uint32_stream(f, (uint32_t)get_int_array(c->extractor_kinds, (uint32_t)i));
  }
  write_uint64_stream(f, c->processor_count);
  for (uint64_t i = 0; i < c->processor_count; i++) {
    put_rule(f, c->processor_rules, i);
    write_uint32_stream(f, (uint32_t)get_int_array(c->processor_kinds, (uint32_t)i));
  }
  // The link deliver and document filter lists are each followed by their default action. The link
  // filter list has none in this format, so a configuration read back does not carry that setting.
  put_flat(f, flat_of(c, flat_kind::link_filter));
  put_flat(f, flat_of(c, flat_kind::link_deliver));
  write_uint32_stream(f, (uint32_t)c->link_deliver_default_action);
  put_flat(f, flat_of(c, flat_kind::doc_filter));
  write_uint32_stream(f, (uint32_t)c->doc_filter_default_action);
  write_uint64_stream(f, c->generator_count);
  for (uint64_t i = 0; i < c->generator_count; i++) {
    put_rule(f, c->generator_rules, i);
    link_rewrite_rule_list* l = (link_rewrite_rule_list*)get_ptr_array(c->generator_rewrites, (uint32_t)i);
    if (l) {
      write_link_rewrite_rule_list(f, l);
    } else {
      // A missing rewrite list is stored as a zero count, which reads back as an empty list.
      write_uint64_stream(f, 0);
    }
  }
  write_uint32_stream(f, (uint32_t)c->keep_duplicates);
  put_flat(f, flat_of(c, flat_kind::writer));
  write_uint64_stream(f, c->revisit_count);
  for (uint64_t i = 0; i < c->revisit_count; i++) {
    put_rule(f, c->revisit_rules, i);
    write_uint64_stream(f, get_u64_array(c->revisit_cycles, i));
    write_uint64_stream(f, get_u64_array(c->revisit_min_cycles, i));
    write_uint32_stream(f, (uint32_t)get_int_array(c->revisit_fixed, (uint32_t)i));
  }
  write_uint64_stream(f, c->backup_cycle);
  // A transfer timeout rides in the high half of the net timeout's word: a
  // configuration without one writes what it always did.
  uint64_t timeouts = c->net_timeout;
  // With a transfer timeout of 30 and a net timeout of 15 the word is 30 * 2^32 + 15 =
  // 128849018895. The net timeout is masked so that it cannot spill into the upper half.
  if (c->transfer_timeout) timeouts = (c->net_timeout & UINT32_MAX) | (c->transfer_timeout << 32);
  write_uint64_stream(f, timeouts);
  write_uint64_stream(f, c->interval);
  write_uint64_stream(f, c->retry_wait);
  write_uint64_stream(f, c->retries);
  write_uint32_stream(f, (uint32_t)c->auto_redirect);
  write_uint64_stream(f, c->default_revisit_cycle);
  // Going through int64_t extends the sign, so a -1 is written as all ones and narrows back to -1
  // in the reader.
  write_uint64_stream(f, (uint64_t)(int64_t)c->comply_robots);
  write_uint64_stream(f, (uint64_t)(int64_t)c->parse_javascript);
  write_uint64_stream(f, (uint64_t)(int64_t)c->incremental);
  write_uint64_stream(f, c->credential_count);
  write_d_strings(f, c->credential_sites);
  write_d_strings(f, c->credential_users);
  write_d_strings(f, c->credential_passwords);
  write_uint64_stream(f, c->cookie_count);
  for (uint64_t i = 0; i < c->cookie_count; i++) write_uint64_stream(f, get_u64_array(c->cookie_expirations, i));
  write_d_strings(f, c->cookie_domains);
  write_d_strings(f, c->cookie_paths);
  write_d_strings(f, c->cookie_names);
  write_d_strings(f, c->cookie_values);
  write_d_string(f, c->user_agent);
  if (proxy) {
    write_compact_d_string(f, proxy, 0);
  } else {  // the empty text's form
    // Nine bytes in place of the proxy text when memory for it ran out; get_string still finds a
    // string here and the fields after it stay aligned.
    write_uint32_stream(f, 1);
    write_uint32_stream(f, 0);
    write_uint8_stream(f, 0);
  }
  write_uint64_stream(f, c->threads);
  write_d_string(f, c->cookies_file);
  write_uint64_stream(f, c->cookies_reload);
  write_d_string(f, c->log_file);
  write_uint32_stream(f, (uint32_t)c->log_append);
  write_uint32_stream(f, (uint32_t)c->log_level);
  write_d_string(f, c->work_dir);
  write_d_string(f, c->name);
  write_d_string(f, c->ssl_library);
  write_d_string(f, c->crypto_library);
  write_d_string(f, c->charset_map);
  write_uint64_stream(f, c->max_pages);
  write_uint64_stream(f, c->max_mbytes);
  write_uint32_stream(f, (uint32_t)c->admin_port);
  write_uint32_stream(f, (uint32_t)c->scale);
  write_uint64_stream(f, c->substitution_count);
  write_d_strings(f, c->substitution_sources);
  write_d_strings(f, c->substitution_destinations);
  write_d_string(f, c->renderer_url);
  write_uint64_stream(f, c->scope_count);
  write_d_strings(f, c->scope_regexes);
  for (uint64_t i = 0; i < c->scope_count; i++) {
    render_scope* s = (render_scope*)get_ptr_array(c->scopes, (uint32_t)i);
    if (s) {
      write_render_scope(f, s);
    } else {
      // A missing scope still takes its place in the stream, as two zero values and an empty tag
      // list, because the count and the regex list already include it.
      write_uint64_stream(f, 0);
      write_uint64_stream(f, 0);
      d_strings* empty = new_d_strings(1);
      if (empty) write_d_strings(f, empty);
      if (empty) free_d_strings(empty, 0);
    }
  }
  write_uint64_stream(f, c->quota_count);
  write_d_strings(f, c->quota_sites);
  // The two quotas alternate per site, pages before megabytes, rather than forming two runs.
  for (uint64_t i = 0; i < c->quota_count; i++) {
    write_uint64_stream(f, get_u64_array(c->site_pages, i));
    write_uint64_stream(f, get_u64_array(c->site_mbytes, i));
  }
  write_uint64_stream(f, c->max_depth);
  write_uint64_stream(f, c->forever);
  write_uint64_stream(f, c->max_file_length);
  free_d_string(proxy);
  read_unlock_rw_lock(c->lock);
}

// Gives a record the caller must free, or null with everything read so far released. The stream
// must stand at the first byte of the section.
nvcrawler_config* read_nvcrawler_config(FILE* f) {
  // The string lists and attribute tables come from the stream; the record's
  // own strings are replaced as they are read.
  // A helper that lost an allocation may have gone on with less: any lost
  // allocation fails the whole read.
  uint64_t failed = failed_allocations_mem();
  nvcrawler_config* c = alloc_config(false);
  if (!c) return nullptr;
  if (!read_body(f, c) || failed_allocations_mem() != failed) {
    free_nvcrawler_config(c);
    return nullptr;
  }
  return c;
}
