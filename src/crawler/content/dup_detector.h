// dup_nvdoc_detector: decides, before a document is written, whether one with
// the same text was seen before. Detection functions are chosen by filter
// rules matched against the document's item form (body form); the default
// one, body_digest_duplicate, keeps the 16-byte MD5 digest of each
// document's normalised text in a persistent table, the file "content" of a
// directory, whose keys are never removed.
//
// Normalised text: the "body" field, else "raw", else nothing; HTML (type 2)
// without tags, img and style elements and without NUL, space, CR and LF;
// XML types (3, 4, 5, 8) as the content of their nodes without those four
// characters (bytes unchanged when they do not parse); other types with each
// NUL byte as "0".
//
// The mutex guards the digest table and the entry lists while they change:
// two threads cannot both find one new digest absent. Entries are added
// before detection starts; detection reads them without the mutex.
#pragma once
#include <stdint.h>
#include <stdio.h>

struct d_string;
struct mmap_hash;
struct model_registry;
struct nvcrawler;
struct nvcrawler_filter_rule;
struct nvdoc;
struct ptr_array;
struct u64_array;

// A detection function: nonzero when the document is a duplicate, 0 when new.
typedef int32_t (*dup_detect_fn)(nvdoc* doc, void* user);

struct dup_nvdoc_detector {
  nvcrawler* crawler;      // borrowed
  model_registry* models;  // borrowed: what model rules ask
  mmap_hash* digests;      // 16-byte keys, value 0; closed until opened
  uint64_t count;
  ptr_array* rule_sets;    // filter_rule_set, owned
  u64_array* functions;    // dup_detect_fn per entry
  ptr_array* user_data;
  void* lock;              // plain mutex
};

// Bucket counts of the digest table by crawler scale.
constexpr uint64_t DUP_DIGEST_BUCKETS_SMALL = 1048576;
constexpr uint64_t DUP_DIGEST_BUCKETS_MIDDLE = 10485760;
constexpr uint64_t DUP_DIGEST_BUCKETS_LARGE = 104857600;

// New detector with a closed 1,048,576-bucket table; null when memory is short.
dup_nvdoc_detector* new_dup_nvdoc_detector(nvcrawler* crawler, model_registry* models);
// Closes the table file and frees everything; nothing for null.
void free_dup_nvdoc_detector(dup_nvdoc_detector* detector);
// Scale 0 keeps the table; 1 gives it 10,485,760 buckets, any other value
// 104,857,600. Only before the table is opened.
void set_mode_dup_nvdoc_detector(dup_nvdoc_detector* detector, uint32_t scale);
// Binds the table to dir's file "content", emptied when fresh is nonzero; 0,
// or -1 when it cannot be opened or mapped.
int32_t open_dup_nvdoc_detector(dup_nvdoc_detector* detector, const char* dir, int32_t fresh);
// Unmaps and closes the table file (it may be opened again).
void sync_dup_nvdoc_detector(dup_nvdoc_detector* detector);
// Adds the item-form adaptation of rule to the entry of (fn, user), making
// it when new; 1, or 0 when the rule is refused.
int32_t add_rule_dup_nvdoc_detector(dup_nvdoc_detector* detector, nvcrawler_filter_rule* rule, dup_detect_fn fn,
                                    void* user);
// The result of the last function whose rules pass the document; 0 when none ran.
int32_t detect_dup_nvdoc_detector(dup_nvdoc_detector* detector, nvdoc* doc);
void dump_dup_nvdoc_detector(dup_nvdoc_detector* detector, FILE* out);

// Sets out to the document's normalised text; its length.
uint64_t digest_text_nvdoc(d_string* out, nvdoc* doc);
// The 16-byte digest of the document's normalised text; 1, 0 when memory is short.
int32_t body_digest_nvdoc(nvdoc* doc, uint8_t digest[16]);
// 1 when the table already holds the document's digest; else stores it and gives 0.
int32_t body_digest_dup_nvdoc_detector(dup_nvdoc_detector* detector, nvdoc* doc);
// The default duplicate test of crawler's duplicate detector: returns 1 when the detector has
// already seen a document whose normalised text has a 16-byte digest equal to doc's, else
// stores doc's digest and returns 0 (new). Returns 0 without looking when crawler is null or
// has no detector. doc must not be null when crawler is given.
int32_t body_digest_duplicate(nvdoc* doc, nvcrawler* crawler);

// The encoding id of a charset name cut at NUL, white space, ',', ';', quotes:
// the known id, else 59 for names beginning "gb" (any case), else 3.
uint32_t charset_encoding_id(const char* name);
