// nvlink_normalizer: brings every URL the crawler is about to store into one
// canonical form, so that equal URLs are stored once. In order: the
// substitute rules rewrite the URL text, host labels go to ASCII (IDNA) in
// lower case, the other components are percent-escaped (escaped unreserved
// bytes decoded), the path loses its dot segments and "//", the fragment is
// dropped (it names a place in a page, not a page), the link text goes to
// UTF-8 through the character map, and the query parameters are sorted by name.
//
// A substitute rule is a regular expression and a replacement: while the
// expression matches the text (from its start) with at least one group, the
// text of every group is replaced by the replacement and the rule is tried
// again on the new text, until the text no longer changes. One rule is
// applied at most 100 times per link (a rule whose replacement keeps matching
// and changing the text would never end); the text reached then is kept.
//
// Normalization never fails as a whole: what cannot be converted stays as it
// was. Any number of threads normalize at once under the read lock; adding
// rules and loading the map take the write lock. Expressions are compiled per
// call into regex objects of the normalizer's pool, one thread per object.
#pragma once
#include <stdint.h>
#include <stdio.h>

struct chmap;
struct d_strings;
struct idna_context;
struct nvlink;
struct mutex_cond;
struct regex_pool;
struct rw_lock;
struct scratch_pool;

struct nvlink_normalizer {
  d_strings* patterns;      // expression of each substitute rule
  d_strings* replacements;  // replacement of each rule, same index
  uint64_t count;
  idna_context* idna;       // owned; owns the character map
  chmap* cm;                // the map the context owns, or null
  rw_lock* lock;
  regex_pool* regexes;      // work objects; taken and given back under regex_guard
  mutex_cond* regex_guard;
};

// Most applications of one substitute rule to one link.
constexpr uint32_t NVLINK_NORMALIZER_MAX_APPLICATIONS = 100;

// New normalizer without rules or map; null when memory is short.
nvlink_normalizer* new_nvlink_normalizer(void);
// Frees the rules, the IDNA context (releasing the map), the lock and the record.
void free_nvlink_normalizer(nvlink_normalizer* norm);
// Appends a substitute rule; 1, or 0 when memory is short.
int32_t add_substitute_rule_nvlink_normalizer(nvlink_normalizer* norm, const char* pattern, const char* replacement);
// Loads the character map file at path as the normalizer's map (replacing and
// releasing the old one); 1, or 0 after the loader's report, leaving no map.
int32_t load_chmap_nvlink_normalizer(nvlink_normalizer* norm, const char* path);
// The character map, or null.
chmap* get_chmap_nvlink_normalizer(nvlink_normalizer* norm);
// Normalizes link in place with work objects from sp (one made for the call
// when null); returns 1.
int32_t normalize_link_nvlink_normalizer(nvlink_normalizer* norm, nvlink* link, scratch_pool* sp);
// Prints the banner, "number of substitute rules = %lu\n" and the banner.
void dump_nvlink_normalizer(nvlink_normalizer* norm, FILE* out);
