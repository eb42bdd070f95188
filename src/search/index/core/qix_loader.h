// loader_qix: which index or set of indexes to open and how. The index core
// loads from it; options or the setters fill it.
//
// Kinds: 0 one prefix, 1 builder prefix, 2 main and aux prefixes, 3 main and
// builder prefixes, 4 several prefixes, 5 virtual servers, 6 none given.
#pragma once
#include <stddef.h>
#include <stdint.h>

struct d_string;
struct d_strings;
struct int_array;
struct qix_alph;
struct plmr;
struct string_map;

enum : uint32_t {
  LOADER_PREFIX = 0,
  LOADER_BUILDER_PREFIX = 1,
  LOADER_MAIN_AUX = 2,
  LOADER_MAIN_BUILDER = 3,
  LOADER_MULTI_PREFIX = 4,
  LOADER_VSVR = 5,
  LOADER_NONE = 6,
};

struct loader_qix {
  uint32_t kind;
  uint32_t pad4;
  d_string* prefix;             // kinds 0 and 1
  d_string* main_prefix;        // kinds 2 and 3
  d_string* second_prefix;
  uint32_t mmap_level;          // 0 or 1: index files read; 2: "<prefix>.sidx" mapped
  uint32_t pad36;
  d_strings* prefixes;          // kind 4
  uint32_t prefix_count;
  uint32_t server_count;        // kind 5
  d_strings* server_names;      // host of each virtual server
  int_array* server_ids;        // port of each virtual server
  int_array* conf_ids;          // from "-vsvr_conf"
  d_strings* conf_names;
  uint32_t conf_count;
  uint32_t mapped_alph;         // 1 when alph is a mapped image ("-salph")
  d_string* alph_path;
  qix_alph* alph;               // shared by the indexes loaded from here; held
  uint32_t load_toc;            // map the postings file
  uint32_t load_ccd;            // open the concordance
  uint32_t load_expander;       // load the wildcard expander
  uint32_t pad124;
  d_string* speller_config;
};
static_assert(sizeof(loader_qix) == 136);
static_assert(offsetof(loader_qix, prefix) == 8);
static_assert(offsetof(loader_qix, mmap_level) == 32);
static_assert(offsetof(loader_qix, prefixes) == 40);
static_assert(offsetof(loader_qix, server_count) == 52);
static_assert(offsetof(loader_qix, conf_count) == 88);
static_assert(offsetof(loader_qix, alph) == 104);
static_assert(offsetof(loader_qix, load_toc) == 112);
static_assert(offsetof(loader_qix, speller_config) == 128);

// New description: kind 0, everything empty, the three load flags 1, mmap
// level 0; null when no memory.
loader_qix* new_loader_qix(void);
// Frees the index load description with its prefixes and server lists (released under
// owner, 0 for a description from new_loader_qix) and gives back its reference on the
// shared alphabet; indexes already loaded from it keep their own. Nothing for null.
void free_loader_qix(loader_qix* loader, int32_t owner);
// Resets the index load description to a new one's state: kind 0, every prefix and list
// empty, the three load flags 1, mmap level 0; its reference on the shared alphabet is
// given back. Nothing for null.
void clear_loader_qix(loader_qix* loader);
// Makes the index load description open one index: kind 0 with the file prefix prefix
// (copied; null stores ""). loader must not be null.
void set_prefix_loader_qix(loader_qix* loader, const char* prefix);
// Sets whether loading opens the index's concordance data (needed for concordance lines
// in results): non-zero yes (the default), 0 no. loader must not be null.
void set_load_ccd_loader_qix(loader_qix* loader, uint32_t flag);
// The table-of-contents flag: map <prefix>.toc on load.
void set_load_toc_loader_qix(loader_qix* loader, uint32_t flag);
// The wildcard-expander flag.
void set_expander_loader_qix(loader_qix* loader, uint32_t flag);
// Maps the alphabet image at path into region as the shared alphabet (the
// previous one released); sets the mapped flag and path. The alphabet, or null.
qix_alph* set_salph_loader_qix(loader_qix* loader, const char* path, plmr* region);
// Makes the index load description open a main index together with the index still being
// built over it: kind 3, the main index at the file prefix prefix and the builder index at
// prefix followed by ".aux" (null stores ""). loader must not be null.
void set_main_aux_prefix_loader_qix(loader_qix* loader, const char* prefix);
// New description from the option map (the first argument is not used).
// Kind options, the first present deciding: "-prefix", "-builder_prefix",
// "-main_aux_prefix", "-main_builder_prefix", "-multi_prefix",
// "-dynamic_vsvr", "-vsvr"; then "-vsvr_conf", "-mmap", "-speller_config",
// "-alph" or else "-salph", "-load_ccd". Null when no memory, or when a "-vsvr"
// value is not a count of at least 1 followed by that many host and port
// (1-65535) pairs.
loader_qix* set_loader_options_qix(void* ignored, string_map* options, plmr* region);
