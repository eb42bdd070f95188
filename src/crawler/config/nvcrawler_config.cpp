/*
 * Keeps the settings of a crawler in one heap object and gives locked access to them: seeds,
 * string lists, rules, credentials, cookies, quotas, texts and plain numbers. A public call takes
 * the object's read-write lock, moves data in or out through small helpers and releases the lock;
 * the list helpers in nvconfig do no locking and rely on the caller for it. One logical list is
 * often several parallel arrays under a single count. An add writes index count in all of them and
 * raises the count last, which keeps a half-stored row out of sight. Getters hand out copies, so
 * results stay valid after the lock is gone.
 */
#include "crawler/config/nvcrawler_config.h"

#include <string.h>

#include "crawler/config/config_internal.h"
#include "crawler/config/render_scope.h"
#include "crawler/links/link_rewrite_rule.h"
#include "crawler/rules/filter_rule.h"
#include "crawler/writers/writer_spec.h"
#include "http/url/url_http.h"
#include "memory/mem/mem.h"
#include "net/sockets/skt.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/array/u64_array.h"
#include "base/bitset/d_strings_2d.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "base/runtime/text_helpers.h"
#include "threads/sync/rw_lock.h"

using C = nvcrawler_config;

namespace nvconfig {

// These member-pointer tables let alloc_config and free_nvcrawler_config loop over fields of one
// type; lock and proxy are handled by hand. A pointer member put in no table would stay null after
// allocation and would not be released. Being listed here is not enough for copying: apart from
// STRINGS, a new list also needs its place in copy_locked.
d_strings* C::* const STRING_LISTS[] = {
    &C::seeds, &C::restricted_extensions, &C::excluded_extensions, &C::restricted_mimetypes,
    &C::excluded_mimetypes, &C::excluded_regexes, &C::restricted_regexes, &C::link_filter_strings,
    &C::link_deliver_strings, &C::doc_filter_strings, &C::writer_strings, &C::credential_sites,
    &C::credential_users, &C::credential_passwords, &C::cookie_domains, &C::cookie_paths, &C::cookie_names,
    &C::cookie_values, &C::quota_sites, &C::substitution_sources, &C::substitution_destinations,
    &C::scope_regexes};
const size_t N_STRING_LISTS = sizeof STRING_LISTS / sizeof STRING_LISTS[0];
int_array* C::* const INT_LISTS[] = {
    &C::extractor_kinds,       &C::link_filter_types,          &C::link_filter_roles,
    &C::link_filter_attribute_counts, &C::link_deliver_types,  &C::link_deliver_roles,
    &C::link_deliver_deliver_types,   &C::link_deliver_attribute_counts, &C::doc_filter_types,
    &C::doc_filter_roles,      &C::doc_filter_attribute_counts, &C::processor_kinds,
    &C::writer_types,          &C::writer_roles,               &C::writer_deliver_types,
    &C::writer_attribute_counts, &C::revisit_fixed};
const size_t N_INT_LISTS = sizeof INT_LISTS / sizeof INT_LISTS[0];
u64_array* C::* const U64_LISTS[] = {&C::seed_depths,        &C::revisit_cycles, &C::revisit_min_cycles,
                                     &C::cookie_expirations, &C::site_pages,     &C::site_mbytes};
const size_t N_U64_LISTS = sizeof U64_LISTS / sizeof U64_LISTS[0];
// In these tables the row is the index of a rule and the column the index of one of its
// attributes. A names table and its values table use the same coordinates, so names[i][j] belongs
// to values[i][j].
array_2d* C::* const TABLES[] = {&C::link_filter_names,  &C::link_filter_values, &C::link_deliver_names,
                                 &C::link_deliver_values, &C::doc_filter_names,  &C::doc_filter_values,
                                 &C::writer_names,        &C::writer_values};
const size_t N_TABLES = sizeof TABLES / sizeof TABLES[0];
d_string* C::* const STRINGS[] = {&C::user_agent,  &C::work_dir,       &C::log_file,       &C::cookies_file,
                                  &C::name,        &C::ssl_library,    &C::crypto_library, &C::charset_map,
                                  &C::renderer_url, &C::admin_address, &C::admin_token};
const size_t N_STRINGS = sizeof STRINGS / sizeof STRINGS[0];
ptr_array* C::* const OBJECT_LISTS[] = {&C::extractor_rules, &C::generator_rewrites, &C::generator_rules,
                                        &C::processor_rules, &C::revisit_rules,      &C::scopes};
const size_t N_OBJECT_LISTS = sizeof OBJECT_LISTS / sizeof OBJECT_LISTS[0];
// The part of OBJECT_LISTS whose entries are nvcrawler_filter_rule. The remaining two,
// generator_rewrites and scopes, hold other types and have their own release functions, so a list
// added to OBJECT_LISTS must also be matched with the right one in free_nvcrawler_config.
ptr_array* C::* const RULE_LISTS[] = {&C::extractor_rules, &C::generator_rules, &C::processor_rules,
                                      &C::revisit_rules};
// copy_locked loops over this array, so a kind left out of it would not reach the copied
// configuration.
const flat_kind FLAT_KINDS[] = {flat_kind::link_filter, flat_kind::doc_filter, flat_kind::link_deliver,
                                flat_kind::writer};

// Frees at most the first n entries; UINT64_MAX means the whole array. The array object itself
// stays, with its size unchanged.
void free_rule_entries(ptr_array* a, uint64_t n) {
  if (!a) return;
  for (uint64_t i = 0; i < a->size && i < n; i++) {
    free_nvcrawler_filter_rule((nvcrawler_filter_rule*)get_ptr_array(a, (uint32_t)i));
    // The slot is nulled because it outlives the rule. A later put_owned or a second pass over the
    // array would otherwise free the same pointer again.
    set_ptr_array(a, (uint32_t)i, nullptr);
  }
}

void free_rewrite_entries(ptr_array* a) {
  if (!a) return;
  for (uint64_t i = 0; i < a->size; i++) {
    free_link_rewrite_rule_list((link_rewrite_rule_list*)get_ptr_array(a, (uint32_t)i));
    set_ptr_array(a, (uint32_t)i, nullptr);
  }
}

void free_scope_entries(ptr_array* a) {
  if (!a) return;
  for (uint64_t i = 0; i < a->size; i++) {
    free_render_scope((render_scope*)get_ptr_array(a, (uint32_t)i));
    set_ptr_array(a, (uint32_t)i, nullptr);
  }
}

// Builds a configuration with empty containers, or returns null with nothing left allocated. When
// lists is false, the string lists and attribute tables stay null, while texts, numeric arrays and
// object arrays are still created.
nvcrawler_config* alloc_config(bool lists) {
  // Zeroed memory matters twice: counts and scalars start at 0, and pointers not yet reached are
  // null, which lets free_nvcrawler_config clean up an object that was only partly built.
  C* c = (C*)alloc_zeroed_mem(sizeof(C));
  if (!c) return nullptr;
  bool ok = (c->lock = new_rw_lock()) != nullptr;
  // ok is tested in each loop condition, so the first failed allocation ends its loop and skips
  // the later ones, leaving a single exit below for the failure.
  for (size_t i = 0; ok && i < N_STRINGS; i++) ok = (c->*STRINGS[i] = new_d_string(16)) != nullptr;
  if (ok) ok = (c->proxy = new_url_http()) != nullptr;
  if (lists) {
    for (size_t i = 0; ok && i < N_STRING_LISTS; i++) ok = (c->*STRING_LISTS[i] = new_d_strings(8)) != nullptr;
    for (size_t i = 0; ok && i < N_TABLES; i++) ok = (c->*TABLES[i] = new_array_2d(8)) != nullptr;
  }
  for (size_t i = 0; ok && i < N_INT_LISTS; i++) ok = (c->*INT_LISTS[i] = new_int_array(8)) != nullptr;
  for (size_t i = 0; ok && i < N_U64_LISTS; i++) ok = (c->*U64_LISTS[i] = new_u64_array(8)) != nullptr;
  for (size_t i = 0; ok && i < N_OBJECT_LISTS; i++) ok = (c->*OBJECT_LISTS[i] = new_ptr_array(8)) != nullptr;
  if (!ok) {
    free_nvcrawler_config(c);
    return nullptr;
  }
  return c;
}

// ---- flattened rule lists

flat_list flat_of(C* c, flat_kind k) {
  // The result holds addresses of the members, not their values, so writing through count or a
  // list pointer changes the configuration itself. The deliver pointer is null for link_filter and
  // doc_filter, which have no deliver type; users of a flat_list must test it before use.
  switch (k) {
    case flat_kind::link_filter:
      return {&c->link_filter_count, &c->link_filter_strings, &c->link_filter_types, &c->link_filter_roles, nullptr,
              &c->link_filter_attribute_counts, &c->link_filter_names, &c->link_filter_values};
    case flat_kind::doc_filter:
      return {&c->doc_filter_count, &c->doc_filter_strings, &c->doc_filter_types, &c->doc_filter_roles, nullptr,
              &c->doc_filter_attribute_counts, &c->doc_filter_names, &c->doc_filter_values};
    case flat_kind::link_deliver:
      return {&c->link_deliver_count, &c->link_deliver_strings, &c->link_deliver_types, &c->link_deliver_roles,
              &c->link_deliver_deliver_types, &c->link_deliver_attribute_counts, &c->link_deliver_names,
              &c->link_deliver_values};
    case flat_kind::writer:
    default:
      return {&c->writer_count, &c->writer_strings, &c->writer_types, &c->writer_roles, &c->writer_deliver_types,
              &c->writer_attribute_counts, &c->writer_names, &c->writer_values};
  }
}

// A missing cell reads as an empty string, so callers can pass the result on without a null test.
const char* table_text(array_2d* t, uint64_t row, uint64_t j) {
  const char* s = get_d_strings_2d(t, (uint32_t)row, (uint32_t)j);
  return s ? s : "";
}

// Stores rule (and deliver type) at index i of the flat list; 1, or 0 when memory is short.
int32_t store_flat(flat_list& f, uint64_t i, nvcrawler_filter_rule* rule, uint32_t deliver) {
  // The rule is spread over the parallel arrays at index i. A rule stored at i = 2 with attributes
  // A=x and B=y gives attributes[2] = 2, names[2][0] = "A", values[2][0] = "x", names[2][1] = "B"
  // and values[2][1] = "y". The count is left to the caller: on failure it must not be raised, and
  // the unfinished row is then overwritten by the next add.
  uint64_t n = rule->attribute_count;
  if (!set_d_strings(*f.strings, (uint32_t)i, get_string_nvcrawler_filter_rule(rule)) ||
      !set_int_array(*f.types, (uint32_t)i, (int32_t)rule->type) ||
      !set_int_array(*f.roles, (uint32_t)i, (int32_t)rule->role) ||
      (f.deliver && !set_int_array(*f.deliver, (uint32_t)i, (int32_t)deliver)) ||
      !set_int_array(*f.attributes, (uint32_t)i, (int32_t)n))
    return 0;
  // Cells beyond n that remain from an earlier, longer row are not cleared. They do no harm
  // because readers stop at the stored attribute count.
  for (uint64_t j = 0; j < n; j++)
    if (!set_d_strings_2d(*f.names, (uint32_t)i, (uint32_t)j, get_attribute_name_nvcrawler_filter_rule(rule, j)) ||
        !set_d_strings_2d(*f.values, (uint32_t)i, (uint32_t)j, get_attribute_value_nvcrawler_filter_rule(rule, j)))
      return 0;
  return 1;
}

// Reverse of store_flat: puts text, type, role and attributes of row i into rule. It adds
// attributes but removes none that rule already has. Returns 0 when an attribute cannot be added,
// in which case rule is only partly filled.
int32_t rebuild_flat(flat_list& f, uint64_t i, nvcrawler_filter_rule* rule) {
  set_string_nvcrawler_filter_rule(rule, get_d_strings(nullptr, *f.strings, (uint32_t)i));
  set_type_nvcrawler_filter_rule(rule, (uint32_t)get_int_array(*f.types, (uint32_t)i));
  set_role_nvcrawler_filter_rule(rule, (uint32_t)get_int_array(*f.roles, (uint32_t)i));
  // The cast to uint32_t comes before widening to 64 bits. Without it, a stored count with the top
  // bit set would be sign-extended into a huge loop limit.
  uint64_t n = (uint32_t)get_int_array(*f.attributes, (uint32_t)i);
  for (uint64_t j = 0; j < n; j++)
    if (!add_attribute_nvcrawler_filter_rule(rule, table_text(*f.names, i, j), table_text(*f.values, i, j)))
      return 0;
  return 1;
}

// Empties all parallel arrays together with the count, so the next add starts again at index 0
// with no leftovers. The containers themselves are kept for reuse.
void clear_flat(flat_list& f) {
  *f.count = 0;
  clear_d_strings(*f.strings);
  clear_int_array(*f.types);
  clear_int_array(*f.roles);
  if (f.deliver) clear_int_array(*f.deliver);
  clear_int_array(*f.attributes);
  clear_d_strings_2d(*f.names);
  clear_d_strings_2d(*f.values);
}

// This and the two numeric versions below overwrite indexes 0 to n - 1 and leave longer targets as
// they are. Surplus entries in the target are hidden by the count that the caller sets afterwards,
// not removed. On 0, the entries copied before the failure stay changed.
int32_t copy_strings(d_strings* to, d_strings* from, uint64_t n) {
  for (uint64_t i = 0; i < n; i++)
    if (!set_d_strings(to, (uint32_t)i, get_d_strings(nullptr, from, (uint32_t)i))) return 0;
  return 1;
}

int32_t copy_ints(int_array* to, int_array* from, uint64_t n) {
  for (uint64_t i = 0; i < n; i++)
    if (!set_int_array(to, (uint32_t)i, get_int_array(from, (uint32_t)i))) return 0;
  return 1;
}

int32_t copy_u64s(u64_array* to, u64_array* from, uint64_t n) {
  for (uint64_t i = 0; i < n; i++)
    if (!set_u64_array(to, i, get_u64_array(from, i))) return 0;
  return 1;
}

int32_t copy_flat(flat_list& to, flat_list& from) {
  uint64_t n = *from.count;
  if (!copy_strings(*to.strings, *from.strings, n) || !copy_ints(*to.types, *from.types, n) ||
      !copy_ints(*to.roles, *from.roles, n) || (to.deliver && !copy_ints(*to.deliver, *from.deliver, n)) ||
      !copy_ints(*to.attributes, *from.attributes, n))
    return 0;
  for (uint64_t i = 0; i < n; i++) {
    uint64_t m = (uint32_t)get_int_array(*from.attributes, (uint32_t)i);
    for (uint64_t j = 0; j < m; j++)
      if (!set_d_strings_2d(*to.names, (uint32_t)i, (uint32_t)j, table_text(*from.names, i, j)) ||
          !set_d_strings_2d(*to.values, (uint32_t)i, (uint32_t)j, table_text(*from.values, i, j)))
        return 0;
  }
  *to.count = n;
  return 1;
}

// Replaces entry i of an owned-object array, freeing the old one.
// Replaces entry i of an owned-object array, freeing the old one once the new
// one is in; 0 (nothing changed) when the array cannot grow.
template <class T>
int32_t put_owned(ptr_array* a, uint64_t i, T* p, void (*drop)(T*)) {
  // The array takes ownership of p only when 1 is returned; on 0 the caller still owns p and has
  // to free it.
  T* old = (T*)get_ptr_array(a, (uint32_t)i);
  // p may be null, and then a null result from the store does not prove a failure. The size
  // decides instead: storing null at index 3 of an array of size 3 has worked if the size is now
  // greater than 3, and has failed if it is still 3.
  if (!set_ptr_array(a, (uint32_t)i, p) && (uint32_t)i >= a->size) return 0;
  // When the slot already held p, dropping it would leave a dangling pointer in the array. An
  // empty slot gives a null old, so drop has to accept null.
  if (old != p) drop(old);
  return 1;
}

const char* item(d_string* out, d_strings* l, uint64_t i) {
  // The reset makes sure that text from an earlier call does not survive in out when nothing is
  // read into it.
  reset_d_string(out);
  // Without this test the cast would wrap: index 4294967296 would become 0 and return the first
  // entry instead of an empty string.
  if (i <= UINT32_MAX) get_d_strings(out, l, (uint32_t)i);
  return out->buf;
}

// Maps an unset, empty text to null, which lets the caller tell "not configured" from a value. The
// returned pointer belongs to out, not to the configuration.
const char* text_or_none(d_string* out, d_string* s) {
  set_n_d_string(out, s->buf, s->len);
  return out->len ? out->buf : nullptr;
}

}  // namespace nvconfig

using namespace nvconfig;

namespace {

// Shorthands for the lock of one configuration. Code between a lock and its unlock must use the
// unlocked helpers: calling a public accessor there would ask for the same lock again while it is
// held.
inline void rl(C* c) { read_lock_rw_lock(c->lock); }
inline void ru(C* c) { read_unlock_rw_lock(c->lock); }
inline void wl(C* c) { write_lock_rw_lock(c->lock); }
inline void wu(C* c) { write_unlock_rw_lock(c->lock); }

// Appends by writing at index count, where a null text is stored as an empty string. The count
// moves only after the store has worked, so on 0 the list looks the same as before.
int32_t append_string(C* c, d_strings* C::*list, uint64_t C::*count, const char* text) {
  wl(c);
  int32_t ok = set_d_strings(c->*list, (uint32_t)(c->*count), text ? text : "");
  if (ok) c->*count += 1;
  wu(c);
  return ok;
}

// The text is copied into out while the read lock is held, and the returned pointer refers to out.
// It therefore stays valid after a writer changes the list, until the caller changes or frees out.
const char* string_item(d_string* out, C* c, d_strings* C::*list, uint64_t i) {
  rl(c);
  const char* t = item(out, c->*list, i);
  ru(c);
  return t;
}

void set_string(C* c, d_string* C::*s, const char* text) {
  wl(c);
  set_d_string(c->*s, text ? text : "");
  wu(c);
}

// Unlike get_text_or_none, an empty setting comes back as an empty string and not as null.
const char* get_string(d_string* out, C* c, d_string* C::*s) {
  rl(c);
  set_n_d_string(out, (c->*s)->buf, (c->*s)->len);
  ru(c);
  return out->buf;
}

const char* get_text_or_none(d_string* out, C* c, d_string* C::*s) {
  rl(c);
  const char* t = text_or_none(out, c->*s);
  ru(c);
  return t;
}

// Reads through a member pointer, so one function serves fields of different types. The value is
// taken under the lock and returned from a local copy.
template <class T>
T get_scalar(C* c, T C::*m) {
  rl(c);
  T v = c->*m;
  ru(c);
  return v;
}

// T is deduced from both the member and the value. A value whose type differs from the field, such
// as an int32_t for a uint64_t member, does not compile rather than being converted silently.
template <class T>
void set_scalar(C* c, T C::*m, T v) {
  wl(c);
  c->*m = v;
  wu(c);
}

uint64_t count_of(C* c, uint64_t C::*m) { return get_scalar(c, m); }

}  // namespace

// ---- life cycle

nvcrawler_config* new_nvcrawler_config(void) {
  C* c = alloc_config(true);
  if (!c) return nullptr;
  // Only fields with a non-zero default are set here. The others keep the 0 from alloc_config, so
  // max_pages, max_depth and transfer_timeout, for example, all start at 0.
  c->backup_cycle = 43200;
  c->net_timeout = 15;
  c->interval = 1;
  c->retry_wait = 1;
  c->retries = 3;
  c->threads = 1;
  c->link_deliver_default_action = 1;
  c->max_file_length = 10485760;
  return c;
}

// Also serves as the clean-up of alloc_config, so it must cope with an object in which any member,
// the lock included, may still be null. Null itself is accepted.
void free_nvcrawler_config(nvcrawler_config* c) {
  if (!c) return;
  // Waits until threads that still hold the lock have left. It does not keep out those that come
  // later, so the caller must make sure nobody uses the configuration from here on.
  if (c->lock) write_lock_rw_lock(c->lock);
  for (size_t i = 0; i < N_STRING_LISTS; i++)
    if (c->*STRING_LISTS[i]) free_d_strings(c->*STRING_LISTS[i], 0);
  for (size_t i = 0; i < N_INT_LISTS; i++)
    if (c->*INT_LISTS[i]) free_array(c->*INT_LISTS[i]);
  for (size_t i = 0; i < N_U64_LISTS; i++) free_u64_array(c->*U64_LISTS[i]);
  for (size_t i = 0; i < N_TABLES; i++) free_d_strings_2d(c->*TABLES[i]);
  for (size_t i = 0; i < N_STRINGS; i++) free_d_string(c->*STRINGS[i]);
  for (ptr_array* C::*p : RULE_LISTS)
    if (c->*p) {
      // Entries go before their array, as the array stores bare pointers and the rules behind them
      // are released separately.
      free_rule_entries(c->*p, UINT64_MAX);
      free_array(c->*p);
    }
  if (c->generator_rewrites) {
    free_rewrite_entries(c->generator_rewrites);
    free_array(c->generator_rewrites);
  }
  if (c->scopes) {
    free_scope_entries(c->scopes);
    free_array(c->scopes);
  }
  free_url_http(c->proxy);
  if (c->lock) {
    // The lock is released before it is destroyed, and the object that points to it is freed last.
    write_unlock_rw_lock(c->lock);
    free_rw_lock(c->lock);
  }
  free_mem(c);
}

namespace {

// Clones rule i of from into to at the same index; 0 when memory is short.
int32_t copy_rule_at(ptr_array* to, ptr_array* from, uint64_t i) {
  // A null entry in the source is kept as a null entry at the same index, so positions still match
  // the parallel arrays. r stays null in that case, and put_owned clears the target slot.
  nvcrawler_filter_rule* r = nullptr;
  nvcrawler_filter_rule* src = (nvcrawler_filter_rule*)get_ptr_array(from, (uint32_t)i);
  if (src && !(r = clone_nvcrawler_filter_rule(src))) return 0;
  if (put_owned(to, i, r, free_nvcrawler_filter_rule)) return 1;
  // put_owned refused the clone, so it still belongs to this function.
  free_nvcrawler_filter_rule(r);
  return 0;
}

// Deep copy with both locks already held by copy_nvcrawler_config. Rules, rewrite lists and scopes
// are cloned, so the two configurations share no objects afterwards. Scalars are assigned one by
// one at the end, so a new field must be added here or the copy keeps its old value. A 0 return
// leaves the target partly overwritten.
int32_t copy_locked(C* to, C* from) {
  uint64_t n;
  struct pair {
    d_strings* C::*list;
    uint64_t C::*count;
  };
  // Pairs each list with the count that governs it. Parallel lists name the same count, for
  // instance the three credential lists, so that count is simply assigned more than once. The
  // texts of the flat rule lists are absent because copy_flat handles them.
  static const pair plain[] = {
      {&C::seeds, &C::seed_count},
      {&C::restricted_extensions, &C::restricted_extension_count},
      {&C::excluded_extensions, &C::excluded_extension_count},
      {&C::restricted_mimetypes, &C::restricted_mimetype_count},
      {&C::excluded_mimetypes, &C::excluded_mimetype_count},
      {&C::excluded_regexes, &C::excluded_regex_count},
      {&C::restricted_regexes, &C::restricted_regex_count},
      {&C::credential_sites, &C::credential_count},
      {&C::credential_users, &C::credential_count},
      {&C::credential_passwords, &C::credential_count},
      {&C::cookie_domains, &C::cookie_count},
      {&C::cookie_paths, &C::cookie_count},
      {&C::cookie_names, &C::cookie_count},
      {&C::cookie_values, &C::cookie_count},
      {&C::quota_sites, &C::quota_count},
      {&C::substitution_sources, &C::substitution_count},
      {&C::substitution_destinations, &C::substitution_count},
      {&C::scope_regexes, &C::scope_count},
  };
  // Two passes, so that no count changes until all these texts are in. If a text cannot be copied,
  // the old counts of the target still stand.
  for (const pair& p : plain)
    if (!copy_strings(to->*p.list, from->*p.list, from->*p.count)) return 0;
  for (const pair& p : plain) to->*p.count = from->*p.count;
  if (!copy_u64s(to->seed_depths, from->seed_depths, from->seed_count) ||
      !copy_u64s(to->cookie_expirations, from->cookie_expirations, from->cookie_count) ||
      !copy_u64s(to->site_pages, from->site_pages, from->quota_count) ||
      !copy_u64s(to->site_mbytes, from->site_mbytes, from->quota_count))
    return 0;
  n = from->extractor_count;
  for (uint64_t i = 0; i < n; i++)
    if (!copy_rule_at(to->extractor_rules, from->extractor_rules, i)) return 0;
  if (!copy_ints(to->extractor_kinds, from->extractor_kinds, n)) return 0;
  // Set after both the rules and their kinds have been copied, so the count covers complete pairs.
  // The processor, revisit and generator sections below keep to the same order.
  to->extractor_count = n;
  n = from->processor_count;
  for (uint64_t i = 0; i < n; i++)
    if (!copy_rule_at(to->processor_rules, from->processor_rules, i)) return 0;
  if (!copy_ints(to->processor_kinds, from->processor_kinds, n)) return 0;
  to->processor_count = n;
  n = from->revisit_count;
  for (uint64_t i = 0; i < n; i++)
    if (!copy_rule_at(to->revisit_rules, from->revisit_rules, i)) return 0;
  if (!copy_u64s(to->revisit_cycles, from->revisit_cycles, n) ||
      !copy_u64s(to->revisit_min_cycles, from->revisit_min_cycles, n) ||
      !copy_ints(to->revisit_fixed, from->revisit_fixed, n))
    return 0;
  to->revisit_count = n;
  n = from->generator_count;
  for (uint64_t i = 0; i < n; i++) {
    if (!copy_rule_at(to->generator_rules, from->generator_rules, i)) return 0;
    // Rule and rewrite list belong together by index. A missing rewrite list is carried over as
    // null, which is why a null clone counts as a failure only when there was a source.
    link_rewrite_rule_list* src = (link_rewrite_rule_list*)get_ptr_array(from->generator_rewrites, (uint32_t)i);
    link_rewrite_rule_list* l = src ? clone_link_rewrite_rule_list(src) : nullptr;
    if (src && !l) return 0;
    if (!put_owned(to->generator_rewrites, i, l, free_link_rewrite_rule_list)) {
      free_link_rewrite_rule_list(l);
      return 0;
    }
  }
  to->generator_count = n;
  // scope_count itself was already stored through the plain table, together with the regexes, so
  // no assignment follows this loop.
  n = from->scope_count;
  for (uint64_t i = 0; i < n; i++) {
    render_scope* src = (render_scope*)get_ptr_array(from->scopes, (uint32_t)i);
    render_scope* s = src ? clone_render_scope(src) : nullptr;
    if (src && !s) return 0;
    if (!put_owned(to->scopes, i, s, free_render_scope)) {
      free_render_scope(s);
      return 0;
    }
  }
  for (flat_kind k : FLAT_KINDS) {
    flat_list a = flat_of(to, k), b = flat_of(from, k);
    if (!copy_flat(a, b)) return 0;
  }
  for (size_t i = 0; i < N_STRINGS; i++) set_d_string(to->*STRINGS[i], (from->*STRINGS[i])->buf);
  // The source is the first argument here, the reverse of copy_nvcrawler_filter_rule, which takes
  // the target first.
  copy_url_http(from->proxy, to->proxy);
  to->link_filter_default_action = from->link_filter_default_action;
  to->link_deliver_default_action = from->link_deliver_default_action;
  to->doc_filter_default_action = from->doc_filter_default_action;
  to->keep_duplicates = from->keep_duplicates;
  to->backup_cycle = from->backup_cycle;
  to->net_timeout = from->net_timeout;
  to->transfer_timeout = from->transfer_timeout;
  to->interval = from->interval;
  to->retry_wait = from->retry_wait;
  to->retries = from->retries;
  to->default_revisit_cycle = from->default_revisit_cycle;
  to->auto_redirect = from->auto_redirect;
  to->comply_robots = from->comply_robots;
  to->parse_javascript = from->parse_javascript;
  to->incremental = from->incremental;
  to->threads = from->threads;
  to->log_append = from->log_append;
  to->log_level = from->log_level;
  to->cookies_reload = from->cookies_reload;
  to->max_pages = from->max_pages;
  to->max_mbytes = from->max_mbytes;
  to->admin_port = from->admin_port;
  to->scale = from->scale;
  to->max_depth = from->max_depth;
  to->forever = from->forever;
  to->max_file_length = from->max_file_length;
  return 1;
}

}  // namespace

int32_t copy_nvcrawler_config(nvcrawler_config* to, nvcrawler_config* from) {
  // Copying onto itself has nothing to do, and going on would ask for the read lock while holding
  // the write lock of the same object.
  if (to == from) return 1;
  wl(to);
  rl(from);
  int32_t ok = copy_locked(to, from);
  ru(from);
  wu(to);
  return ok;
}

// ---- seeds

uint64_t count_seed_urls_nvcrawler_config(C* c) { return count_of(c, &C::seed_count); }
const char* get_seed_url_nvcrawler_config(d_string* out, C* c, uint64_t i) { return string_item(out, c, &C::seeds, i); }
uint64_t get_seed_depth_nvcrawler_config(C* c, uint64_t i) {
  rl(c);
  uint64_t d = get_u64_array(c->seed_depths, i);
  ru(c);
  return d;
}

namespace {
int64_t find_nocase(d_strings* l, uint64_t n, const char* text) {
  for (uint64_t i = 0; i < n; i++)
    if (compare_nocase_string(get_d_strings(nullptr, l, (uint32_t)i), text) == 0) return (int64_t)i;
  return -1;
}
}  // namespace

int64_t find_seed_url_nvcrawler_config(C* c, const char* url) {
  rl(c);
  int64_t i = find_nocase(c->seeds, c->seed_count, url ? url : "");
  ru(c);
  return i;
}

// Returns the index of a seed that was added or whose depth was changed, -1 when the URL is
// already present with this very depth, and -2 when memory is short. With "a" stored at index 0
// and depth 2, adding "A" with depth 2 gives -1, while depth 5 updates the entry and gives 0.
int64_t add_seed_url_nvcrawler_config(C* c, const char* url, uint64_t depth) {
  if (!url) url = "";
  wl(c);
  // Search and insertion happen under one write lock; otherwise two threads adding the same URL
  // could both miss it and store it twice.
  int64_t i = find_nocase(c->seeds, c->seed_count, url);
  if (i >= 0) {
    if (get_u64_array(c->seed_depths, (uint64_t)i) == depth) {
      i = -1;
    } else {
      set_u64_array(c->seed_depths, (uint64_t)i, depth);  // an existing entry: no growth
    }
  } else if (set_d_strings(c->seeds, (uint32_t)c->seed_count, url) && set_u64_array(c->seed_depths, c->seed_count, depth)) {
    // Postfix increment: the new seed's index is returned and the count then covers it.
    i = (int64_t)c->seed_count++;
  } else {
    i = -2;
  }
  wu(c);
  return i;
}

// ---- plain string lists

#define LIST_OPS(plural, singular, member, count)                                                               \
  uint64_t count_##plural##_nvcrawler_config(C* c) { return count_of(c, &C::count); }                            \
  const char* get_##singular##_nvcrawler_config(d_string* out, C* c, uint64_t i) {                              \
    return string_item(out, c, &C::member, i);                                                                  \
  }                                                                                                              \
  int32_t add_##singular##_nvcrawler_config(C* c, const char* text) { return append_string(c, &C::member, &C::count, text); }
// Each line generates three functions for one list: a count, a getter that copies entry i into
// out, and an add that appends. The generated names use the first two arguments, the fields the
// last two, so a wrong pairing of member and count would compile but index the list by another
// list's length.
LIST_OPS(restricted_extensions, restricted_extension, restricted_extensions, restricted_extension_count)
LIST_OPS(excluded_extensions, excluded_extension, excluded_extensions, excluded_extension_count)
LIST_OPS(restricted_mimetypes, restricted_mimetype, restricted_mimetypes, restricted_mimetype_count)
LIST_OPS(excluded_mimetypes, excluded_mimetype, excluded_mimetypes, excluded_mimetype_count)
LIST_OPS(excluded_regexes, excluded_regex, excluded_regexes, excluded_regex_count)
LIST_OPS(restricted_regexes, restricted_regex, restricted_regexes, restricted_regex_count)
#undef LIST_OPS

void clear_restricted_mimetypes_nvcrawler_config(C* c) {
  // Text list and count are reset under the same lock. If only the count went to 0 the old texts
  // would stay stored, and if only the list were cleared readers would be told of entries that no
  // longer exist.
  wl(c);
  clear_d_strings(c->restricted_mimetypes);
  c->restricted_mimetype_count = 0;
  wu(c);
}

void clear_excluded_mimetypes_nvcrawler_config(C* c) {
  wl(c);
  clear_d_strings(c->excluded_mimetypes);
  c->excluded_mimetype_count = 0;
  wu(c);
}

// ---- rule lists with kinds

namespace {
// Copies rule i into the caller's object. An index without a rule gives a reset, empty rule and
// still returns 1, so callers should stay below the count instead of relying on the result; 0
// means the copy failed.
int32_t get_kind_rule(nvcrawler_filter_rule* rule, int32_t* kind, C* c, ptr_array* C::*rules, int_array* C::*kinds,
                      uint64_t i) {
  rl(c);
  nvcrawler_filter_rule* r = (nvcrawler_filter_rule*)get_ptr_array(c->*rules, (uint32_t)i);
  int32_t ok = r ? copy_nvcrawler_filter_rule(rule, r) : (reset_nvcrawler_filter_rule(rule), 1);
  if (kind) *kind = get_int_array(c->*kinds, (uint32_t)i);
  ru(c);
  return ok;
}

int32_t add_kind_rule(C* c, ptr_array* C::*rules, int_array* C::*kinds, uint64_t C::*count,
                      nvcrawler_filter_rule* rule, int32_t kind) {
  // The clone is made before locking, which keeps its allocation out of the time readers are shut
  // out. The caller keeps its own rule.
  nvcrawler_filter_rule* r = clone_nvcrawler_filter_rule(rule);
  if (!r) return 0;
  wl(c);
  uint64_t i = c->*count;
  // The kind is stored first because put_owned, which hands the clone to the array, should be the
  // last step that can fail. A kind left over from a failed add lies beyond the count and is
  // overwritten by the next one.
  int32_t ok = set_int_array(c->*kinds, (uint32_t)i, kind) != nullptr;
  if (ok) ok = put_owned(c->*rules, i, r, free_nvcrawler_filter_rule);
  if (ok) c->*count += 1;
  wu(c);
  if (!ok) free_nvcrawler_filter_rule(r);
  return ok;
}
}  // namespace

uint64_t count_link_extractors_nvcrawler_config(C* c) { return count_of(c, &C::extractor_count); }
int32_t get_link_extractor_nvcrawler_config(nvcrawler_filter_rule* rule, int32_t* kind, C* c, uint64_t i) {
  return get_kind_rule(rule, kind, c, &C::extractor_rules, &C::extractor_kinds, i);
}
int32_t add_link_extractor_nvcrawler_config(C* c, nvcrawler_filter_rule* rule, int32_t kind) {
  return add_kind_rule(c, &C::extractor_rules, &C::extractor_kinds, &C::extractor_count, rule, kind);
}
uint64_t count_content_processors_nvcrawler_config(C* c) { return count_of(c, &C::processor_count); }
int32_t get_content_processor_nvcrawler_config(nvcrawler_filter_rule* rule, int32_t* kind, C* c, uint64_t i) {
  return get_kind_rule(rule, kind, c, &C::processor_rules, &C::processor_kinds, i);
}
int32_t add_content_processor_nvcrawler_config(C* c, nvcrawler_filter_rule* rule, int32_t kind) {
  return add_kind_rule(c, &C::processor_rules, &C::processor_kinds, &C::processor_count, rule, kind);
}
void clear_content_processors_nvcrawler_config(C* c) {
  wl(c);
  // The rule array keeps its length and just holds nulls afterwards, while the kinds array is
  // emptied. Setting the count to 0 makes the next add reuse slot 0.
  free_rule_entries(c->processor_rules, UINT64_MAX);
  clear_int_array(c->processor_kinds);
  c->processor_count = 0;
  wu(c);
}

// ---- flattened rule lists

namespace {
// f.count points into the configuration, so the increment below is the step that publishes the
// row. deliver is ignored for kinds without a deliver list.
int32_t add_flat(C* c, flat_kind k, nvcrawler_filter_rule* rule, uint32_t deliver) {
  wl(c);
  flat_list f = flat_of(c, k);
  int32_t ok = store_flat(f, *f.count, rule, deliver);
  if (ok) *f.count += 1;
  wu(c);
  return ok;
}

// The deliver type is written only if the caller asks for it and the kind has such a list;
// otherwise *deliver keeps its value, so callers set it beforehand.
int32_t get_flat(nvcrawler_filter_rule* rule, C* c, flat_kind k, uint64_t i, uint32_t* deliver) {
  rl(c);
  flat_list f = flat_of(c, k);
  int32_t ok = rebuild_flat(f, i, rule);
  if (deliver && f.deliver) *deliver = (uint32_t)get_int_array(*f.deliver, (uint32_t)i);
  ru(c);
  return ok;
}
}  // namespace

uint64_t count_link_filter_rules_nvcrawler_config(C* c) { return count_of(c, &C::link_filter_count); }
int32_t get_link_filter_rule_nvcrawler_config(nvcrawler_filter_rule* rule, C* c, uint64_t i) {
  // Needed because rebuild_flat adds the stored attributes to whatever the rule already contains.
  reset_nvcrawler_filter_rule(rule);
  return get_flat(rule, c, flat_kind::link_filter, i, nullptr);
}
int32_t add_link_filter_rule_nvcrawler_config(C* c, nvcrawler_filter_rule* rule) {
  return add_flat(c, flat_kind::link_filter, rule, 0);
}
int32_t get_link_filter_default_action_nvcrawler_config(C* c) { return get_scalar(c, &C::link_filter_default_action); }
void set_link_filter_default_action_nvcrawler_config(C* c, int32_t action) {
  set_scalar(c, &C::link_filter_default_action, action);
}
uint64_t count_document_filter_rules_nvcrawler_config(C* c) { return count_of(c, &C::doc_filter_count); }
int32_t get_document_filter_rule_nvcrawler_config(nvcrawler_filter_rule* rule, C* c, uint64_t i) {
  reset_nvcrawler_filter_rule(rule);
  return get_flat(rule, c, flat_kind::doc_filter, i, nullptr);
}
int32_t add_document_filter_rule_nvcrawler_config(C* c, nvcrawler_filter_rule* rule) {
  return add_flat(c, flat_kind::doc_filter, rule, 0);
}
// The clear goes through the flat view, so texts, types, roles and attribute tables are emptied
// along with the count and cannot get out of step.
void clear_document_filter_rules_nvcrawler_config(C* c) {
  wl(c);
  flat_list f = flat_of(c, flat_kind::doc_filter);
  clear_flat(f);
  wu(c);
}
int32_t get_document_filter_default_action_nvcrawler_config(C* c) { return get_scalar(c, &C::doc_filter_default_action); }
void set_document_filter_default_action_nvcrawler_config(C* c, int32_t action) {
  set_scalar(c, &C::doc_filter_default_action, action);
}

uint64_t count_link_deliver_rules_nvcrawler_config(C* c) { return count_of(c, &C::link_deliver_count); }
// A writer_spec is a rule plus a deliver type. The rule inside spec is filled directly, and the
// deliver type travels separately through d, as it lives in its own array.
int32_t get_link_deliver_rule_nvcrawler_config(writer_spec* spec, C* c, uint64_t i) {
  reset_writer_spec(spec);
  uint32_t d = 0;
  int32_t ok = get_flat(get_rule_writer_spec(spec), c, flat_kind::link_deliver, i, &d);
  set_deliver_type_writer_spec(spec, d);
  return ok;
}
int32_t add_link_deliver_rule_nvcrawler_config(C* c, writer_spec* spec) {
  return add_flat(c, flat_kind::link_deliver, get_rule_writer_spec(spec), get_deliver_type_writer_spec(spec));
}
int32_t get_link_deliver_default_action_nvcrawler_config(C* c) {
  return get_scalar(c, &C::link_deliver_default_action);
}
void set_link_deliver_default_action_nvcrawler_config(C* c, int32_t action) {
  set_scalar(c, &C::link_deliver_default_action, action);
}
uint64_t count_document_writers_nvcrawler_config(C* c) { return count_of(c, &C::writer_count); }
int32_t get_document_writer_nvcrawler_config(writer_spec* spec, C* c, uint64_t i) {
  uint32_t d = 0;
  int32_t ok = get_flat(get_rule_writer_spec(spec), c, flat_kind::writer, i, &d);
  set_deliver_type_writer_spec(spec, d);
  return ok;
}
int32_t add_document_writer_nvcrawler_config(C* c, writer_spec* spec) {
  return add_flat(c, flat_kind::writer, get_rule_writer_spec(spec), get_deliver_type_writer_spec(spec));
}

// ---- link generator and revisit rules

uint64_t count_link_generator_rules_nvcrawler_config(C* c) { return count_of(c, &C::generator_count); }
// Fills rule and list from the same index under one lock, so the two belong together. Both are
// emptied first, which means an index with nothing stored yields an empty pair and a result of 1.
int32_t get_link_generator_rule_nvcrawler_config(nvcrawler_filter_rule* rule, link_rewrite_rule_list* list, C* c,
                                                 uint64_t i) {
  reset_nvcrawler_filter_rule(rule);
  clear_link_rewrite_rule_list(list);
  rl(c);
  nvcrawler_filter_rule* r = (nvcrawler_filter_rule*)get_ptr_array(c->generator_rules, (uint32_t)i);
  link_rewrite_rule_list* l = (link_rewrite_rule_list*)get_ptr_array(c->generator_rewrites, (uint32_t)i);
  // The two copy functions take their arguments in opposite order: the rule copy has the target
  // first, the rewrite list copy has the source first.
  int32_t ok = (!r || copy_nvcrawler_filter_rule(rule, r)) && (!l || copy_link_rewrite_rule_list(l, list));
  ru(c);
  return ok;
}
int32_t add_link_generator_rule_nvcrawler_config(C* c, nvcrawler_filter_rule* rule, link_rewrite_rule_list* list) {
  nvcrawler_filter_rule* r = clone_nvcrawler_filter_rule(rule);
  // The list is cloned only if the rule was, so one test of l covers both failures; r may then be
  // null or a finished clone that has to go.
  link_rewrite_rule_list* l = r ? clone_link_rewrite_rule_list(list) : nullptr;
  if (!l) {
    free_nvcrawler_filter_rule(r);
    return 0;
  }
  wl(c);
  uint64_t i = c->generator_count;
  // Both arrays grown first, so that a refusal leaves no half-stored pair.
  int32_t ok = put_owned(c->generator_rules, i, (nvcrawler_filter_rule*)nullptr, free_nvcrawler_filter_rule) &&
               put_owned(c->generator_rewrites, i, (link_rewrite_rule_list*)nullptr, free_link_rewrite_rule_list);
  if (ok) {
    // Both slots exist by now, so these stores need no growth. From here on the arrays own the
    // clones.
    set_ptr_array(c->generator_rules, (uint32_t)i, r);
    set_ptr_array(c->generator_rewrites, (uint32_t)i, l);
  }
  if (ok) c->generator_count++;
  wu(c);
  if (!ok) {
    // The arrays hold nulls at this index, so the clones still belong to this function. The count
    // was not raised, and the next add uses the same index.
    free_nvcrawler_filter_rule(r);
    free_link_rewrite_rule_list(l);
  }
  return ok;
}
void clear_link_generator_rules_nvcrawler_config(C* c) {
  wl(c);
  // Rules and rewrite lists sit in parallel arrays and have to be emptied together. Both keep
  // their length with null slots.
  free_rule_entries(c->generator_rules, UINT64_MAX);
  free_rewrite_entries(c->generator_rewrites);
  c->generator_count = 0;
  wu(c);
}

uint64_t count_revisit_rules_nvcrawler_config(C* c) { return count_of(c, &C::revisit_count); }
// cycle, min_cycle and fixed may each be null when the caller does not want them. They are read
// under the same lock as the rule, so the four values come from one state of the configuration.
int32_t get_revisit_rule_nvcrawler_config(nvcrawler_filter_rule* rule, uint64_t* cycle, uint64_t* min_cycle,
                                          int32_t* fixed, C* c, uint64_t i) {
  rl(c);
  nvcrawler_filter_rule* r = (nvcrawler_filter_rule*)get_ptr_array(c->revisit_rules, (uint32_t)i);
  int32_t ok = r ? copy_nvcrawler_filter_rule(rule, r) : (reset_nvcrawler_filter_rule(rule), 1);
  if (cycle) *cycle = get_u64_array(c->revisit_cycles, i);
  if (min_cycle) *min_cycle = get_u64_array(c->revisit_min_cycles, i);
  if (fixed) *fixed = get_int_array(c->revisit_fixed, (uint32_t)i);
  ru(c);
  return ok;
}
int32_t add_revisit_rule_nvcrawler_config(C* c, nvcrawler_filter_rule* rule, uint64_t cycle, uint64_t min_cycle,
                                          int32_t fixed) {
  nvcrawler_filter_rule* r = clone_nvcrawler_filter_rule(rule);
  if (!r) return 0;
  wl(c);
  uint64_t i = c->revisit_count;
  // The numbers go in first and the clone last. Once put_owned has taken the clone nothing else
  // can fail, so no path exists on which the rule is both stored and freed below.
  int32_t ok = set_u64_array(c->revisit_cycles, i, cycle) && set_u64_array(c->revisit_min_cycles, i, min_cycle) &&
               set_int_array(c->revisit_fixed, (uint32_t)i, fixed);
  if (ok) ok = put_owned(c->revisit_rules, i, r, free_nvcrawler_filter_rule);
  if (ok) c->revisit_count++;
  wu(c);
  if (!ok) free_nvcrawler_filter_rule(r);
  return ok;
}

// ---- scalars

#define SCALAR_OPS(T, words, member)                                               \
  T get_##words##_nvcrawler_config(C* c) { return get_scalar(c, &C::member); } \
  void set_##words##_nvcrawler_config(C* c, T value) { set_scalar(c, &C::member, value); }
// Each line generates a locked getter and setter. The second argument forms the function name and
// the third names the field; they differ in places, as in interval_between_connections for
// interval.
SCALAR_OPS(int32_t, keep_duplicates, keep_duplicates)
SCALAR_OPS(uint64_t, backup_cycle, backup_cycle)
SCALAR_OPS(uint64_t, net_timeout, net_timeout)
SCALAR_OPS(uint64_t, transfer_timeout, transfer_timeout)
SCALAR_OPS(uint64_t, interval_between_connections, interval)
SCALAR_OPS(uint64_t, net_retry_wait, retry_wait)
SCALAR_OPS(uint64_t, net_retries, retries)
SCALAR_OPS(uint64_t, default_revisit_cycle, default_revisit_cycle)
SCALAR_OPS(int32_t, auto_url_redirect, auto_redirect)
SCALAR_OPS(int32_t, comply_robots, comply_robots)
SCALAR_OPS(int32_t, parse_javascript_flash, parse_javascript)
SCALAR_OPS(int32_t, incremental_crawl, incremental)
SCALAR_OPS(uint64_t, threads, threads)
SCALAR_OPS(uint64_t, cookies_reload_interval, cookies_reload)
SCALAR_OPS(uint64_t, max_depth, max_depth)
SCALAR_OPS(uint64_t, forever_mode, forever)
SCALAR_OPS(uint64_t, max_file_length, max_file_length)
#undef SCALAR_OPS
int32_t get_log_append_nvcrawler_config(C* c) { return get_scalar(c, &C::log_append); }
int32_t get_log_level_nvcrawler_config(C* c) { return get_scalar(c, &C::log_level); }
int32_t get_admin_port_nvcrawler_config(C* c) { return get_scalar(c, &C::admin_port); }
int32_t get_crawler_scale_nvcrawler_config(C* c) { return get_scalar(c, &C::scale); }

// ---- credentials and cookies

uint64_t count_credentials_nvcrawler_config(C* c) { return count_of(c, &C::credential_count); }
const char* get_credential_site_nvcrawler_config(d_string* out, C* c, uint64_t i) {
  return string_item(out, c, &C::credential_sites, i);
}
const char* get_credential_user_nvcrawler_config(d_string* out, C* c, uint64_t i) {
  return string_item(out, c, &C::credential_users, i);
}
const char* get_credential_password_nvcrawler_config(d_string* out, C* c, uint64_t i) {
  return string_item(out, c, &C::credential_passwords, i);
}
// The three texts share one index and one count. The && chain stops at the first failed store, and
// since the count then stays put, a row with a site but no password is not visible and is
// overwritten by the next add. Null arguments become empty strings.
int32_t add_credential_nvcrawler_config(C* c, const char* site, const char* user, const char* pass) {
  wl(c);
  uint32_t i = (uint32_t)c->credential_count;
  int32_t ok = set_d_strings(c->credential_sites, i, site ? site : "") &&
               set_d_strings(c->credential_users, i, user ? user : "") &&
               set_d_strings(c->credential_passwords, i, pass ? pass : "");
  if (ok) c->credential_count++;
  wu(c);
  return ok;
}
uint64_t count_cookies_nvcrawler_config(C* c) { return count_of(c, &C::cookie_count); }
const char* get_cookie_domain_nvcrawler_config(d_string* out, C* c, uint64_t i) {
  return string_item(out, c, &C::cookie_domains, i);
}
const char* get_cookie_path_nvcrawler_config(d_string* out, C* c, uint64_t i) {
  return string_item(out, c, &C::cookie_paths, i);
}
const char* get_cookie_name_nvcrawler_config(d_string* out, C* c, uint64_t i) {
  return string_item(out, c, &C::cookie_names, i);
}
const char* get_cookie_value_nvcrawler_config(d_string* out, C* c, uint64_t i) {
  return string_item(out, c, &C::cookie_values, i);
}
// Five parallel arrays under cookie_count, filled on the same terms as in
// add_credential_nvcrawler_config: all five stores must work before the cookie counts.
int32_t add_cookie_nvcrawler_config(C* c, const char* domain, const char* path, uint64_t expiration, const char* name,
                                    const char* value) {
  wl(c);
  uint32_t i = (uint32_t)c->cookie_count;
  int32_t ok = set_d_strings(c->cookie_domains, i, domain ? domain : "") &&
               set_d_strings(c->cookie_paths, i, path ? path : "") &&
               set_u64_array(c->cookie_expirations, i, expiration) &&
               set_d_strings(c->cookie_names, i, name ? name : "") &&
               set_d_strings(c->cookie_values, i, value ? value : "");
  if (ok) c->cookie_count++;
  wu(c);
  return ok;
}

// ---- strings

const char* get_user_agent_nvcrawler_config(d_string* out, C* c) { return get_text_or_none(out, c, &C::user_agent); }
void set_user_agent_nvcrawler_config(C* c, const char* text) { set_string(c, &C::user_agent, text); }
const char* get_work_dir_nvcrawler_config(d_string* out, C* c) { return get_text_or_none(out, c, &C::work_dir); }
void set_work_dir_nvcrawler_config(C* c, const char* text) { set_string(c, &C::work_dir, text); }
const char* get_cookies_file_nvcrawler_config(d_string* out, C* c) {
  return get_text_or_none(out, c, &C::cookies_file);
}
void set_cookies_file_nvcrawler_config(C* c, const char* text) { set_string(c, &C::cookies_file, text); }
const char* get_crawler_name_nvcrawler_config(d_string* out, C* c) { return get_text_or_none(out, c, &C::name); }
void set_crawler_name_nvcrawler_config(C* c, const char* text) { set_string(c, &C::name, text); }
const char* get_log_file_nvcrawler_config(d_string* out, C* c) { return get_string(out, c, &C::log_file); }
// The file name and the append flag are stored in two separately locked steps, name first.
void set_log_file_nvcrawler_config(C* c, const char* file, int32_t append) {
  set_string(c, &C::log_file, file);
  set_scalar(c, &C::log_append, append);
}
const char* get_charset_map_bin_nvcrawler_config(d_string* out, C* c) { return get_string(out, c, &C::charset_map); }
void get_openssl_dlls_nvcrawler_config(d_string* ssl, d_string* crypto, C* c) {
  get_string(ssl, c, &C::ssl_library);
  get_string(crypto, c, &C::crypto_library);
}
const char* get_admin_address_nvcrawler_config(d_string* out, C* c) { return get_string(out, c, &C::admin_address); }
const char* get_admin_token_nvcrawler_config(d_string* out, C* c) { return get_string(out, c, &C::admin_token); }
void set_admin_token_nvcrawler_config(C* c, const char* text) { set_string(c, &C::admin_token, text); }

const char* get_http_proxy_nvcrawler_config(d_string* out, C* c) {
  rl(c);
  // The text is copied into out before the lock is released, since set_http_proxy_nvcrawler_config
  // parses a new address into this same url object.
  set_d_string(out, get_text_url_http(nullptr, c->proxy));
  ru(c);
  return out->buf;
}

// Stores the proxy only after a connection to it has been opened. It returns 0 and leaves the
// previous proxy in place when the argument is null, the address does not parse, memory is short
// or all attempts fail.
int32_t set_http_proxy_nvcrawler_config(C* c, const char* proxy) {
  if (!proxy) return 0;
  d_string* text = new_d_string(strlen(proxy) + 8);
  if (!text) return 0;
  if (strncmp(proxy, "http://", 7) != 0) set_d_string(text, "http://");
  append_d_string(text, proxy);
  url_http* url = new_url_from_text_http(text->buf);
  int32_t ok = 0;
  // The probe runs unlocked: three tries of up to 300 seconds each must not
  // hold up the crawler's readers.
  for (int attempt = 0; url && !ok && attempt < 3; attempt++) {
    // The timeout is in microseconds: 300000000 is the 300 seconds named above.
    int32_t s = skt_open_with_timeout(get_host_url_http(url), get_port_url_http(url), 300000000u);
    // Only a positive descriptor counts as a connection. The socket is closed at once, as it
    // served just to show that the proxy answers; a 0 is closed too but leads to another attempt,
    // and a negative result leaves nothing to close.
    if (s > 0) {
      skt_close(s);
      ok = 1;
    } else if (s == 0) {
      skt_close(s);
    }
  }
  if (ok) {
    wl(c);
    // The existing url object is refilled from the text, so c->proxy keeps its address. The url
    // used for the probe stays separate and is freed below.
    parse_url_http(c->proxy, text->buf);
    wu(c);
  }
  free_url_http(url);
  free_d_string(text);
  return ok;
}

// ---- quotas

uint64_t get_max_pages_nvcrawler_config(C* c) { return get_scalar(c, &C::max_pages); }
uint64_t get_max_mbytes_nvcrawler_config(C* c) { return get_scalar(c, &C::max_mbytes); }
// Both limits change under one lock, so a copy of the configuration cannot pick up the new page
// limit with the old size limit.
void set_quota_nvcrawler_config(C* c, uint64_t pages, uint64_t mbytes) {
  wl(c);
  c->max_pages = pages;
  c->max_mbytes = mbytes;
  wu(c);
}
uint64_t count_quota_sites_nvcrawler_config(C* c) { return count_of(c, &C::quota_count); }
const char* get_quota_site_nvcrawler_config(d_string* out, uint64_t* pages, uint64_t* mbytes, C* c, uint64_t i) {
  // One lock around all three reads keeps the site and its two limits from the same row, even
  // while another thread is changing quotas.
  rl(c);
  const char* t = item(out, c->quota_sites, i);
  if (pages) *pages = get_u64_array(c->site_pages, i);
  if (mbytes) *mbytes = get_u64_array(c->site_mbytes, i);
  ru(c);
  return t;
}

namespace {
// A site that is not listed gives 0, the same as a listed site whose limit is 0; callers cannot
// tell the two apart. which selects the page or the megabyte array.
uint64_t site_quota(C* c, const char* site, u64_array* C::*which) {
  rl(c);
  int64_t i = find_nocase(c->quota_sites, c->quota_count, site ? site : "");
  uint64_t v = i < 0 ? 0 : get_u64_array(c->*which, (uint64_t)i);
  ru(c);
  return v;
}

// Sets one of a site's two limits and creates the row if needed. Setting 100 pages for a new site
// stores 100 and 0; setting 50 megabytes for the same site then finds that row and makes it 100
// and 50.
int32_t set_site_quota(C* c, const char* site, u64_array* C::*which, u64_array* C::*other, uint64_t v) {
  if (!site) site = "";
  wl(c);
  int64_t i = find_nocase(c->quota_sites, c->quota_count, site);
  int32_t ok;
  if (i >= 0) {
    ok = set_u64_array(c->*which, (uint64_t)i, v) != nullptr;
  } else {
    uint64_t n = c->quota_count;
    // The other limit is written as 0 explicitly, so that both arrays have an entry at n and no
    // value left from an earlier failed add shows up there.
    ok = set_d_strings(c->quota_sites, (uint32_t)n, site) && set_u64_array(c->*which, n, v) &&
         set_u64_array(c->*other, n, 0);
    if (ok) c->quota_count++;
  }
  wu(c);
  return ok;
}
}  // namespace

uint64_t get_site_files_quota_nvcrawler_config(C* c, const char* site) { return site_quota(c, site, &C::site_pages); }
uint64_t get_site_mbytes_quota_nvcrawler_config(C* c, const char* site) {
  return site_quota(c, site, &C::site_mbytes);
}
int32_t set_site_files_quota_nvcrawler_config(C* c, const char* site, uint64_t pages) {
  // which and other are swapped between this call and the megabyte version below; the first is the
  // limit being set, the second the one zeroed for a new site.
  return set_site_quota(c, site, &C::site_pages, &C::site_mbytes, pages);
}
int32_t set_site_mbytes_quota_nvcrawler_config(C* c, const char* site, uint64_t mbytes) {
  return set_site_quota(c, site, &C::site_mbytes, &C::site_pages, mbytes);
}

// ---- substitutions and render scopes

uint64_t count_url_substitutions_nvcrawler_config(C* c) { return count_of(c, &C::substitution_count); }
const char* get_url_substitution_source_nvcrawler_config(d_string* out, C* c, uint64_t i) {
  return string_item(out, c, &C::substitution_sources, i);
}
const char* get_url_substitution_destination_nvcrawler_config(d_string* out, C* c, uint64_t i) {
  return string_item(out, c, &C::substitution_destinations, i);
}
uint64_t count_render_scopes_nvcrawler_config(C* c) { return count_of(c, &C::scope_count); }
// Returns the regex of scope i in out, or null when it is empty.
const char* get_render_scope_nvcrawler_config(d_string* out, render_scope* scope, C* c, uint64_t i) {
  rl(c);
  item(out, c->scope_regexes, i);
  render_scope* s = (render_scope*)get_ptr_array(c->scopes, (uint32_t)i);
  // Copied while the lock is held, because the object belongs to the configuration. Without a
  // stored object the caller's scope is left as it was, not reset, and it is filled even if the
  // regex turns out empty.
  if (s) copy_render_scope(scope, s);
  ru(c);
  return out->len ? out->buf : nullptr;
}
