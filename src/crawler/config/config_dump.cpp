// The configuration's dump and the seed-file reader.
#include <stdio.h>
#include <string.h>

#include "crawler/config/config_internal.h"
#include "crawler/rules/filter_rule.h"
#include "http/url/url_http.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/array/u64_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "threads/sync/rw_lock.h"

using namespace nvconfig;

namespace {

// The stored counts and times are uint64_t, and %lu takes an unsigned long. The two need not be
// the same type on every platform, so each value is cast before it is passed to fprintf.
typedef unsigned long ul;

// The configuration counts in 64 bits and the list is indexed in 32, so the index is narrowed here
// once for all the callers.
const char* at(d_strings* l, uint64_t i) { return get_d_strings(nullptr, l, (uint32_t)i); }

// The count is passed in because the configuration keeps it apart from the list. A list can still
// hold strings at or past its count, left from an earlier reading, and these must not be printed.
void dump_list(FILE* out, const char* title, d_strings* l, uint64_t n) {
  fprintf(out, "number of %s = %lu\n", title, (ul)n);
  for (uint64_t i = 0; i < n; i++) fprintf(out, "----%s\n", at(l, i));
}

// The kind is used directly as the index, so the words must stand in the same order as in
// extractor_kind() of the file reader: 3 gives "----RSS". The range test comes before the lookup,
// so -1 or 6 gives the unknown word instead of reading outside the array.
const char* extractor_word(int32_t k) {
  static const char* const words[] = {"----DEFAULT\n", "----NOOP\n", "----HTML\n", "----RSS\n", "----XML\n", "----TXT\n"};
  return k >= 0 && k <= 5 ? words[k] : "----UNKNOWN\n";
}

// The numbers are those processor_kind() returns, and it has no word for 2. A switch is used
// because of that gap; 2 falls to the unknown word.
const char* processor_word(int32_t k) {
  switch (k) {
    case 0: return "----DEFAULT\n";
    case 1: return "----NOOP\n";
    case 3: return "----RSS\n";
    case 4: return "----XML\n";
    default: return "----UNKNOWN\n";
  }
}

// The proxy's text with no user name or password in it: a dump must not
// show the proxy's credentials.
void print_proxy(FILE* out, url_http* proxy) {
  const char* user = get_user_url_http(proxy);
  const char* pass = get_password_url_http(proxy);
  // A null and an empty string both count as absent. The proxy's own text is printed just when
  // neither part is set.
  if ((!user || !*user) && (!pass || !*pass)) {
    fprintf(out, "http proxy= '%s'\n", get_text_url_http(nullptr, proxy));
    return;
  }
  // The credentials are removed from a copy, because the proxy belongs to the configuration, which
  // the caller holds under a read lock alone and must not change.
  url_http* bare = new_url_http();
  // Without a copy there is no text free of credentials to show, so an empty one is printed in
  // place of the full one.
  if (!bare) {
    fputs("http proxy= ''\n", out);
    return;
  }
  copy_url_http(proxy, bare);
  set_user_url_http(bare, nullptr);
  set_password_url_http(bare, nullptr);
  fprintf(out, "http proxy= '%s'\n", get_text_url_http(nullptr, bare));
  free_url_http(bare);
}

}  // namespace

// The read lock is held from the first line to the last, so the output shows one state of the
// configuration and not a mix of two. There is no return in between; an early return added here
// would have to release the lock first. The helpers above take no lock and rely on this one.
void dump_config_nvcrawler(nvcrawler_config* c, FILE* out) {
  static const char banner[] = "************ NVCRAWLER_CONFIG ************\n";
  read_lock_rw_lock(c->lock);
  fputs(banner, out);
  dump_list(out, "seed urls", c->seeds, c->seed_count);
  dump_list(out, "restricted extensions", c->restricted_extensions, c->restricted_extension_count);
  dump_list(out, "excluded extensions", c->excluded_extensions, c->excluded_extension_count);
  dump_list(out, "restricted mimetypes", c->restricted_mimetypes, c->restricted_mimetype_count);
  dump_list(out, "excluded mimetypes", c->excluded_mimetypes, c->excluded_mimetype_count);
  dump_list(out, "excluded regexes", c->excluded_regexes, c->excluded_regex_count);
  dump_list(out, "restricted regexes", c->restricted_regexes, c->restricted_regex_count);
  fprintf(out, "number of link extractors = %lu\n", (ul)c->extractor_count);
  // Kinds and rules are parallel arrays: entry i of both describes one extractor. The kind's word
  // is printed even when the entry has no rule.
  for (uint64_t i = 0; i < c->extractor_count; i++) {
    fputs(extractor_word(get_int_array(c->extractor_kinds, (uint32_t)i)), out);
    nvcrawler_filter_rule* r = (nvcrawler_filter_rule*)get_ptr_array(c->extractor_rules, (uint32_t)i);
    if (r) dump_nvcrawler_filter_rule(r, out);
  }
  fprintf(out, "number of content extractors = %lu\n", (ul)c->processor_count);
  for (uint64_t i = 0; i < c->processor_count; i++) {
    fputs(processor_word(get_int_array(c->processor_kinds, (uint32_t)i)), out);
    nvcrawler_filter_rule* r = (nvcrawler_filter_rule*)get_ptr_array(c->processor_rules, (uint32_t)i);
    if (r) dump_nvcrawler_filter_rule(r, out);
  }
  // The field holds the opposite of what is printed: keep_duplicates 0 prints 1, meaning
  // duplicates are removed. The file reader makes the same turn when it stores the setting.
  fprintf(out, "remove duplicate document = %d\n", 1 - c->keep_duplicates);
  fprintf(out, "number of document writers = %lu\n", (ul)c->writer_count);
  for (uint64_t i = 0; i < c->writer_count; i++) {
    int32_t d = get_int_array(c->writer_deliver_types, (uint32_t)i);
    int32_t role = get_int_array(c->writer_roles, (uint32_t)i);
    // The delivery numbers are one above the position of the word in deliver_type()'s table, so
    // FILE, at position 1, is 2 here.
    fputs(d == 1 ? "----NOOP: " : d == 2 ? "----FILE: " : d == 3 ? "----SOCKET: " : "----UNKNOWN: ", out);
    fputs(role == 1 ? "RESTRICTED: " : role == 2 ? "EXCLUDED: " : "UNKNOWN: ", out);
    fputs(at(c->writer_strings, i), out);
    // The count is stored as a signed 32-bit value. Going through uint32_t keeps the widening to
    // 64 bits from extending a sign.
    uint64_t n = (uint32_t)get_int_array(c->writer_attribute_counts, (uint32_t)i);
    for (uint64_t j = 0; j < n; j++)
      fprintf(out, "%s%s=%s", j ? " " : "", table_text(c->writer_names, i, j), table_text(c->writer_values, i, j));
    fputs("\n", out);
  }
  // For link filter, link deliver and document filter rules just the number is printed, not the
  // rules themselves.
  fprintf(out, "number of link filter rules = %lu\n", (ul)c->link_filter_count);
  fprintf(out, "number of link deliver rules = %lu\n", (ul)c->link_deliver_count);
  fprintf(out, "number of document filter rules = %lu\n", (ul)c->doc_filter_count);
  fprintf(out, "number of revisit rules = %lu\n", (ul)c->revisit_count);
  // Rule, cycle, minimum cycle and fixed flag share the index i. The cycle line is printed even
  // when the rule pointer is null, so the number of these lines matches the count.
  for (uint64_t i = 0; i < c->revisit_count; i++) {
    nvcrawler_filter_rule* r = (nvcrawler_filter_rule*)get_ptr_array(c->revisit_rules, (uint32_t)i);
    if (r) dump_nvcrawler_filter_rule(r, out);
    fprintf(out, "revisit_cycle=%lu, min_revisit_cycle=%lu, fixed_flag=%d\n", (ul)get_u64_array(c->revisit_cycles, i),
            (ul)get_u64_array(c->revisit_min_cycles, i), get_int_array(c->revisit_fixed, (uint32_t)i));
  }
  fprintf(out, "backup cycle = %lu seconds\n", (ul)c->backup_cycle);
  fprintf(out, "net timeout = %lu seconds\n", (ul)c->net_timeout);
  // Zero means no separate transfer timeout was set, and then the line is left out.
  if (c->transfer_timeout) fprintf(out, "transfer timeout = %lu seconds\n", (ul)c->transfer_timeout);
  fprintf(out, "interval between connections = %lu seconds\n", (ul)c->interval);
  fprintf(out, "net retry wait = %lu seconds\n", (ul)c->retry_wait);
  fprintf(out, "number of net retries = %lu\n", (ul)c->retries);
  fprintf(out, "enable auto url redirect = %d\n", c->auto_redirect ? 1 : 0);
  fprintf(out, "default revisit cycle = %lu seconds\n", (ul)c->default_revisit_cycle);
  fprintf(out, "enable comply robots = %d\n", c->comply_robots ? 1 : 0);
  fprintf(out, "enable parse javascript and flash = %d\n", c->parse_javascript ? 1 : 0);
  fprintf(out, "enable incremental crawling = %d\n", c->incremental ? 1 : 0);
  fprintf(out, "number of credentials = %lu\n", (ul)c->credential_count);
  // The password is replaced by a fixed mask, so the dump does not even show its length.
  for (uint64_t i = 0; i < c->credential_count; i++)
    fprintf(out, "----%s %s:%s\n", at(c->credential_sites, i), at(c->credential_users, i), "****");
  fprintf(out, "number of cookies = %lu\n", (ul)c->cookie_count);
  // The cookie's value is masked in the same way. A cookie read from the file without an
  // expiration carries UINT64_MAX, which a 64-bit unsigned long prints as 18446744073709551615.
  for (uint64_t i = 0; i < c->cookie_count; i++)
    fprintf(out, "----%s %s %lu %s %s\n", at(c->cookie_domains, i), at(c->cookie_paths, i),
            (ul)get_u64_array(c->cookie_expirations, i), at(c->cookie_names, i), "****");
  // The text fields are read through buf with no null test, here and below, so a configuration
  // must own all of these strings before it can be dumped.
  fprintf(out, "user agent = '%s'\n", c->user_agent->buf);
  print_proxy(out, c->proxy);
  fprintf(out, "number of threads = %lu\n", (ul)c->threads);
  fprintf(out, "cookies file = '%s'\n", c->cookies_file->buf);
  fprintf(out, "log file = '%s', append=%d, level=%d\n", c->log_file->buf, c->log_append, c->log_level);
  fprintf(out, "work directory = '%s'\n", c->work_dir->buf);
  fprintf(out, "crawler name = '%s'\n", c->name->buf);
  fprintf(out, "openssl = '%s' '%s'\n", c->ssl_library->buf, c->crypto_library->buf);
  fprintf(out, "charset map bin file = '%s'\n", c->charset_map->buf);
  fprintf(out, "max number of pages = %lu\n", (ul)c->max_pages);
  // The size quota as stored, in megabytes.
  fprintf(out, "max size of pages = %lu bytes\n", (ul)c->max_mbytes);
  // Of the admin settings just the port appears; the address and the token stay out of the dump.
  fprintf(out, "admin port = %d\n", c->admin_port);
  fputs(c->scale == 0   ? "crawler scale = SMALL\n"
        : c->scale == 1 ? "crawler scale = MIDDLE\n"
        : c->scale == 2 ? "crawler scale = LARGE\n"
                        : "crawler scale = UNKNOWN\n",
        out);
  fprintf(out, "number of url replacements = %lu\n", (ul)c->substitution_count);
  for (uint64_t i = 0; i < c->substitution_count; i++)
    fprintf(out, "----src='%s' dst='%s'\n", at(c->substitution_sources, i), at(c->substitution_destinations, i));
  fprintf(out, "web document renderer URL = %s\n", c->renderer_url->buf);
  fprintf(out, "number of sites with quota = %lu\n", (ul)c->quota_count);
  // Site, page quota and megabyte quota are parallel: index i in all three belongs to one site.
  for (uint64_t i = 0; i < c->quota_count; i++)
    fprintf(out, "----site='%s', files_quota=%lu, mbytes_quota=%lu\n", at(c->quota_sites, i),
            (ul)get_u64_array(c->site_pages, i), (ul)get_u64_array(c->site_mbytes, i));
  fprintf(out, "max depth = %lu\n", (ul)c->max_depth);
  fprintf(out, "forever mode = %lu\n", (ul)c->forever);
  fprintf(out, "max file length = %lu\n", (ul)c->max_file_length);
  fputs(banner, out);
  read_unlock_rw_lock(c->lock);
}

// Fills both lists from index 0, in step, and returns how many entries are valid. A line is a URL,
// optionally followed by a tab and a depth. A null path, a file that cannot be opened and a file
// without seeds all return 0, so the caller cannot tell them apart.
uint64_t read_seed_file(d_strings* urls, u64_array* depths, const char* path) {
  if (!path) return 0;
  // The "e" is the C library's close-on-exec flag, which keeps a started child process from
  // inheriting the file; "b" keeps the bytes unchanged on platforms with a text mode.
  FILE* f = fopen(path, "rbe");
  if (!f) return 0;
  d_string* line = new_d_string(256);
  uint64_t n = 0;
  // If the buffer could not be created the loop is skipped, and the common exit below still closes
  // the file.
  bool more = line != nullptr;
  while (more) {
    reset_d_string(line);
    int ch;
    // ch must be an int: as a char, the byte 0xFF could not be told from EOF. Carriage returns are
    // dropped, so files with CRLF line ends read the same as those with LF.
    while ((ch = getc(f)) != EOF && ch != '\n')
      if (ch != '\r') append_char_d_string(line, (char)ch);
    // The flag is set before the line is handled, so a last line without a newline still counts. A
    // file that ends in a newline yields one more empty line, which is skipped below.
    more = ch != EOF;
    // Writing a zero over the tab ends the URL there. This changes the buffer and not the string's
    // own length, so the line must be used as a C string from here on.
    char* tab = strchr(line->buf, '\t');
    uint64_t depth = 0;
    if (tab) {
      *tab = 0;
      // Reading stops at the first byte that is not a digit. For "12x" the depth goes 0, 1, 12 and
      // stays 12; with no digit after the tab it stays 0.
      for (const char* p = tab + 1; *p >= '0' && *p <= '9'; p++) depth = depth * 10 + (uint64_t)(*p - '0');
    }
    // The test comes after the cut, so a line that has a depth but no URL is skipped like a blank
    // one.
    if (!line->buf[0]) continue;
    // n rises after both stores succeed, so every index below the returned count has a URL and a
    // depth. The first failed store ends the reading, and the entries before it are kept.
    if (!set_d_strings(urls, (uint32_t)n, line->buf) || !set_u64_array(depths, n, depth)) break;
    n++;
  }
  free_d_string(line);
  fclose(f);
  return n;
}
