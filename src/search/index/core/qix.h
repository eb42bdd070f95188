// qix: the record every text index lives in.
//
// Kinds: 0 one local index (being built, loaded into memory or mapped from an
// image), 1 a set of sub-indexes searched together, 2 a remote index served
// by another process. The 400 bytes are also the head of the mapped index
// image, so every offset, width and reserved word is fixed.
//
// Sharing: the reference count counts additional holders (0 = one holder);
// rm_qix frees at the last one. A set owns its members. The alphabet, the
// tokenizer and the field names are counted: every record or bundle storing
// one holds a reference. A record taken from a region (member region) is
// released like any other, but its tables and itself go with the region.
// Counts are plain integers: one thread at a time acquires and releases.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

struct plmr;
struct int_array;
struct ptr_array;
struct d_string;
struct d_strings;
struct hash_string;
struct tokenizer_o;
struct qix_alph;
struct qix_builder;
struct qix_docs;
struct qix_patch;
struct qix_ccd;
struct qix_field_names;
struct qix_wildcard_expander;
struct query_speller;
struct file_rwlock;
struct g_hash_string;

enum : uint32_t { QIX_LOCAL = 0, QIX_SET = 1, QIX_REMOTE = 2 };

struct qix {
  uint32_t refcount;            // additional holders; 0 = one
  uint32_t bool_display;         // local: count boolean-display groups for hits (0 off)
  plmr* region;                 // region the record and its tables came from, or null
  uint32_t kind;                // QIX_LOCAL, QIX_SET, QIX_REMOTE
  uint32_t member_count;        // members of a set; servers of a dynamic set
  qix** members;                // a set's sub-indexes
  qix_builder* builder;         // while the index is being built
  int_array* vsvr_numbers;      // set: server configuration numbers, or segment servers
  d_strings* vsvr_texts;        // set: server configuration texts, or segment prefixes
  uint32_t vsvr_count;          // entries of the two lists; non-zero: the record owns them
  uint32_t pad60;
  d_string* host;               // remote: the server's host name
  uint32_t port;                // remote: the server's port
  uint32_t pad76;
  d_string* prefix;             // path prefix of the index files
  void* connections;            // remote: idle connections to its server, or null; 0 otherwise
  void* image_base;             // stored image: the address it was built at
  void* mapping;                // the mapped image; set at mmap level 2
  uint64_t mapping_size;
  plmr* image_region;           // none when an image is mapped
  uint32_t context_level;       // 2 or more: context tables and <prefix>.ctx
  uint32_t mmap_level;          // 0, 1 or 2, fixed at load
  qix_alph* alph;
  uint32_t term_count;
  uint32_t pad148;
  uint32_t* term_last_vdoc;     // per term: last virtual document of its postings
  uint32_t* term_doc_freq;      // per term: entries of its postings
  uint64_t* term_postings;      // per term: where its postings start in <prefix>.toc
  uint32_t* term_skip_start;    // per term: its first skip pair, in 64-bit words
  uint64_t* skips;              // skip pairs of all terms
  uint32_t skip_length;         // 64-bit words at skips
  uint32_t skip_interval;       // entries between skip pairs
  void* toc_map;                // read-only mapping of <prefix>.toc, or null
  uint64_t toc_size;
  uint64_t* vdoc_contexts;      // context table 1, per virtual document
  uint64_t* contexts;           // context table 2
  uint64_t context_length;      // entries of context table 2
  void* ctx_map;                // read-only mapping of <prefix>.ctx, or null
  uint64_t ctx_size;
  uint32_t* global_freq;        // per term: document frequency over a set
  uint32_t global_freq_length;
  uint32_t pad268;
  qix_docs* docs;               // per-document tables
  qix_field_names* field_names;
  tokenizer_o* tokenizer;
  uint64_t reserved296[2];
  query_speller* speller;       // or null
  void* query_mapping;          // the server state's query mapping, or null
  void* engine_object;          // query engine object, not owned
  qix_patch* patch;             // from <prefix>.pch, or null
  uint32_t index_flag;          // last word of the index file
  uint32_t pad348;
  qix_ccd* coded_store;         // concordance data
  qix_wildcard_expander* expander;
  uint32_t matcher_count;
  uint32_t pad372;
  hash_string* matcher_strings;
  ptr_array* matchers;          // clmatcher objects
  file_rwlock* read_lock;       // released by its holder after the index
};
static_assert(sizeof(qix) == 400);
static_assert(offsetof(qix, bool_display) == 4);
static_assert(offsetof(qix, region) == 8);
static_assert(offsetof(qix, kind) == 16);
static_assert(offsetof(qix, member_count) == 20);
static_assert(offsetof(qix, members) == 24);
static_assert(offsetof(qix, builder) == 32);
static_assert(offsetof(qix, vsvr_numbers) == 40);
static_assert(offsetof(qix, vsvr_texts) == 48);
static_assert(offsetof(qix, vsvr_count) == 56);
static_assert(offsetof(qix, host) == 64);
static_assert(offsetof(qix, port) == 72);
static_assert(offsetof(qix, prefix) == 80);
static_assert(offsetof(qix, connections) == 88);
static_assert(offsetof(qix, image_base) == 96);
static_assert(offsetof(qix, mapping) == 104);
static_assert(offsetof(qix, mapping_size) == 112);
static_assert(offsetof(qix, image_region) == 120);
static_assert(offsetof(qix, context_level) == 128);
static_assert(offsetof(qix, mmap_level) == 132);
static_assert(offsetof(qix, alph) == 136);
static_assert(offsetof(qix, term_count) == 144);
static_assert(offsetof(qix, term_last_vdoc) == 152);
static_assert(offsetof(qix, term_doc_freq) == 160);
static_assert(offsetof(qix, term_postings) == 168);
static_assert(offsetof(qix, term_skip_start) == 176);
static_assert(offsetof(qix, skips) == 184);
static_assert(offsetof(qix, skip_length) == 192);
static_assert(offsetof(qix, skip_interval) == 196);
static_assert(offsetof(qix, toc_map) == 200);
static_assert(offsetof(qix, toc_size) == 208);
static_assert(offsetof(qix, vdoc_contexts) == 216);
static_assert(offsetof(qix, contexts) == 224);
static_assert(offsetof(qix, context_length) == 232);
static_assert(offsetof(qix, ctx_map) == 240);
static_assert(offsetof(qix, ctx_size) == 248);
static_assert(offsetof(qix, global_freq) == 256);
static_assert(offsetof(qix, global_freq_length) == 264);
static_assert(offsetof(qix, docs) == 272);
static_assert(offsetof(qix, field_names) == 280);
static_assert(offsetof(qix, tokenizer) == 288);
static_assert(offsetof(qix, reserved296) == 296);
static_assert(offsetof(qix, speller) == 312);
static_assert(offsetof(qix, query_mapping) == 320);
static_assert(offsetof(qix, engine_object) == 328);
static_assert(offsetof(qix, patch) == 336);
static_assert(offsetof(qix, index_flag) == 344);
static_assert(offsetof(qix, coded_store) == 352);
static_assert(offsetof(qix, expander) == 360);
static_assert(offsetof(qix, matcher_count) == 368);
static_assert(offsetof(qix, matcher_strings) == 376);
static_assert(offsetof(qix, matchers) == 384);
static_assert(offsetof(qix, read_lock) == 392);

// The vocabulary bundle query front ends use: each member holds one reference.
struct qix_vocabulary {
  qix_alph* alph;
  qix_field_names* field_names;
  tokenizer_o* tokenizer;
};
static_assert(sizeof(qix_vocabulary) == 24);

// New heap record of kind 0, every member zero, an empty prefix (capacity
// 100); null when no memory.
qix* new_qix(void);
// Drops one holder; at the last one releases everything the record owns and
// frees it (a region record's tables and itself stay with the region).
void rm_qix(qix* index, int32_t owner);
// A bundle of the index's alphabet, field names and tokenizer, each with one
// more reference; null for a remote index, one lacking any of the three, or a
// set none of whose local members has terms. The caller releases the bundle
// with free_qix_parts (owner 0), which drops the three references and frees it.
qix_vocabulary* get_vocabulary_qix(qix* index);

// The process-wide dynamic virtual-server flag (0 at start; set while options
// are read, before indexes are loaded).
void set_dynamic_vsvr_qix(uint32_t flag);
uint32_t get_dynamic_vsvr_qix(void);

// Sorts count items of size bytes at array in place, ascending under compare.
void sort_items_qix(void* array, uint32_t count, uint32_t size, int32_t (*compare)(const void*, const void*));
// Releases an index lock-file read lock; nothing for null.
void release_file_read_lock_qix(file_rwlock* lock);
