// classifier: records, stored form, files, building and release.
#include "termlookup/classifier/classifier.h"

#include <string.h>

#include "termlookup/classifier/info_codecs.h"
#include "termlookup/hash_compounds/hash_compounds.h"
#include "termlookup/hash_match/hash_match.h"
#include "termlookup/huf_hash_string/huf_hash_string.h"
#include "automata/fsobject/fso_registry.h"
#include "automata/fsobject/fsobject.h"
#include "memory/mem/mem.h"
#include "base/regions/plmr.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/error/error.h"
#include "base/load/load.h"
#include "base/runtime/wrappers.h"
#include "bitcodes/code/hf_ascii.h"

// The memory is zeroed, so a new classifier has no parts, owner 0 and a reference count of 0. A
// caller that keeps it adds its own reference; releasing it at 0 frees it at once.
classifier* new_classifier(void) { return (classifier*)alloc_zeroed_mem(sizeof(classifier)); }

match_offsets* new_match_offsets_classifier(void) {
  match_offsets* m = (match_offsets*)alloc_zeroed_mem(sizeof(match_offsets));
  if (!m) return nullptr;
  // If the array cannot be had, the record is freed again, so the caller gets either a complete
  // object or null.
  if (!(m->positions = new_int_array(100))) {
    free_mem(m);
    return nullptr;
  }
  return m;
}

void free_match_offsets_classifier(match_offsets* m, int32_t owner) {
  // The key must match even for the last reference; a call with another key changes nothing.
  // Counts of 0 and 1 both lead to freeing.
  if (!m || (uint32_t)owner != m->owner) return;
  if (m->refcount > 1) {
    m->refcount--;
    return;
  }
  free_array(m->positions);
  free_mem(m);
}

// ---- release

namespace {

// Releases what a heap rebuild copied (the parts stay in the image).
void release_heap_rebuild(classifier* c) {
  release_hash_match(c->match, -1);
  release_huf_hash_string(c->strings, -1);
  release_hash_compounds(c->compounds, -1);
  release_fso_for_owner(c->automaton, -1);
  release_info_data_for_percent_cl(c->percent_info, -1);
  release_info_data_for_string(c->string_info, -1);
  free_mem(c->codec);
  free_mem(c);
}

}  // namespace

// Three kinds of ownership meet here. Owner -1 with a mapping gives up the mapping and its region,
// owner -1 with neither is a heap rebuild, and other owners follow the reference count. The epoch
// is advanced before the key is checked, so it moves on even when the call frees nothing.
void release_classifier(classifier* c, int32_t owner) {
  if (!c) return;
  // What memos keep about this classifier is stale from here on.
  advance_epoch_hash_match();
  if (c->owner == -1) {
    if (owner != -1) return;
    if (c->mapping) {
      // Mapped: the records live in the region, the parts in the mapping.
      void* mapping = c->mapping;
      // Everything needed is copied to locals first, because c goes away with the region and must
      // not be read after that.
      uint64_t size = c->mapping_size;
      plmr* region = c->region;
      munmap_mem(mapping, size);
      free_plmr(region);
      return;
    }
    // A classifier that has a region but no mapping is left untouched by this call.
    if (!c->region) release_heap_rebuild(c);
    return;
  }
  if (owner != c->owner) return;
  if (c->refcount > 1) {
    c->refcount--;
    return;
  }
  // From here the count was 0 or 1. The same owner key is passed on to the parts, and the codec is
  // released after the strings that point to it.
  if (c->match) release_hash_match(c->match, owner);
  if (c->strings) release_huf_hash_string(c->strings, owner);
  release_fso_for_owner(c->automaton, owner);
  if (c->compounds) release_hash_compounds(c->compounds, owner);
  release_info_data_for_percent_cl(c->percent_info, owner);
  release_info_data_for_string(c->string_info, owner);
  release_info_codec(c->codec, owner);
  free_mem(c);
}

// ---- stored form

namespace {

classifier* failed_read(classifier* c) {
  // Clearing the count makes the release complete however many references were set so far, and
  // passing the object's own owner makes the key match. Readers can thus return this call's result
  // directly after any failure.
  c->refcount = 0;
  release_classifier(c, c->owner);
  return nullptr;
}

// Attaches the codec of the information records, as a reader does.
bool attach_codec(classifier* c) {
  if (c->string_info) {
    info_codec* codec = new_string_info_codec();
    if (!codec) return false;
    codec->data = c->string_info;
    // The information now has two holders, the classifier and the codec, and each gives up its own
    // reference on release. The pointer stored in the strings below is not counted, so the codec
    // must outlive their use of it.
    c->string_info->refcount++;
    codec->refcount = 1;
    c->codec = codec;
    // The strings inside the match hash come first; the classifier's own strings get the codec
    // only when there is no match hash.
    huf_hash_string* target = c->match ? c->match->strings : c->strings;
    if (target) target->codec = codec;
  } else if (c->percent_info) {
    info_codec* codec = new_percent_info_codec();
    if (!codec) return false;
    codec->data = c->percent_info;
    c->percent_info->refcount++;
    codec->refcount = 1;
    c->codec = codec;
    if (c->strings) c->strings->codec = codec;
  }
  return true;
}

}  // namespace

// Reads versions 1 to 6. Version 1 is a bare automaton, version 2 has markers for automaton and
// compounds, 3 adds the strings, 4 the percent information, 5 the string information and 6 the
// match hash, which comes first in the stream. The caller gets null after any failure, with the
// parts read so far released.
classifier* read_classifier(FILE* stream) {
  uint32_t tag;
  uint32_t version = read_header_stream(stream, &tag);
  if (tag != CLASSIFIER_TAG) {
    REPORT_ERROR(ERR_ERROR, "incorrect file type (%u)\n", tag);
    return nullptr;
  }
  if (version < 1 || version > 6) {
    REPORT_ERROR(ERR_ERROR, "Unknown file version.\n");
    return nullptr;
  }
  classifier* c = new_classifier();
  if (!c) return nullptr;
  if (version == 1) {
    if (!(c->automaton = read_internal_fsobject(stream))) return failed_read(c);
    c->automaton->refcount++;
    return c;
  }
  // Reads the marker; true when the part announced by tag follows.
  // A stream that ends inside the markers is cut short, not a classifier without parts.
  bool cut = false;
  auto present = [&](uint32_t part_tag) {
    uint32_t word = 0;
    if (!cut && !read_uint32_checked_stream(stream, &word)) cut = true;
    return !cut && word == part_tag;
  };
  // The version is tested before present() is called, because present() consumes a word. In a
  // version 5 stream the && stops early and the first word is left for the strings' marker. A word
  // other than the expected tag means that the part is absent.
  if (version == 6 && present(HASH_MATCH_TAG)) {
    if (!(c->match = read_hash_match(stream))) return failed_read(c);
    c->match->refcount = 1;
  }
  if (version >= 3 && present(HUF_HASH_STRING_TAG)) {
    if (!(c->strings = read_huf_hash_string(stream))) return failed_read(c);
    c->strings->refcount = 1;
  }
  if (present(CLASSIFIER_AUTOMATON_MARK)) {
    if (!(c->automaton = read_internal_fsobject(stream))) return failed_read(c);
    c->automaton->refcount++;
  }
  if (present(HASH_COMPOUNDS_TAG)) {
    if (!(c->compounds = read_hash_compounds(stream))) return failed_read(c);
    c->compounds->refcount = 1;
  }
  if (version >= 4 && present(PERCENT_INFO_TAG)) {
    if (!(c->percent_info = read_info_data_for_percent_cl(stream))) return failed_read(c);
    c->percent_info->refcount = 1;
  }
  if (version >= 5 && present(STRING_INFO_TAG)) {
    if (!(c->string_info = read_info_data_for_string(stream))) return failed_read(c);
    c->string_info->refcount = 1;
  }
  // One check at the end is enough: once cut is set, present() reads nothing more and returns
  // false for the remaining parts.
  if (cut) {
    REPORT_ERROR(ERR_ERROR, "incorrect file type (%u)\n", tag);
    return failed_read(c);
  }
  // Comes last because it links the information to the strings, so both must have been read.
  if (!attach_codec(c)) return failed_read(c);
  return c;
}

// Each of the six slots gets a word, the part's tag or QB_ABSENT, in the order in which
// read_classifier takes them for version 6; the two must change together. The codec is not stored,
// since attach_codec rebuilds it from the information.
void write_classifier(FILE* stream, classifier* c) {
  write_header_stream(stream, CLASSIFIER_TAG, CLASSIFIER_VERSION);
  auto marker = [&](bool present, uint32_t tag) {
    write_uint32_stream(stream, present ? tag : QB_ABSENT);
    return present;
  };
  if (marker(c->match != nullptr, HASH_MATCH_TAG)) write_hash_match(stream, c->match);
  if (marker(c->strings != nullptr, HUF_HASH_STRING_TAG)) write_huf_hash_string(stream, c->strings);
  // An automaton without a write method is recorded as absent, so that no marker announces a part
  // that does not follow.
  if (marker(c->automaton && c->automaton->write, CLASSIFIER_AUTOMATON_MARK)) c->automaton->write(c->automaton, stream);
  if (marker(c->compounds != nullptr, HASH_COMPOUNDS_TAG)) write_hash_compounds(stream, c->compounds);
  if (marker(c->percent_info != nullptr, PERCENT_INFO_TAG)) write_info_data_for_percent_cl(stream, c->percent_info);
  if (marker(c->string_info != nullptr, STRING_INFO_TAG)) write_info_data_for_string(stream, c->string_info);
}

classifier* load_classifier(const char* path) {
  FILE* f = open_stream(path, "rb");
  if (!f) {
    REPORT_ERROR(ERR_ERROR, "Cannot open %s.\n", path);
    return nullptr;
  }
  uint32_t first;
  classifier* c = nullptr;
  read_uint32_checked_stream(f, &first);
  // The second word of the file header has to be the classifier's tag. read_classifier then reads
  // a header of its own that carries the same tag, followed by the version.
  if (read_uint32_stream(f) != CLASSIFIER_TAG)
    REPORT_ERROR(ERR_ERROR, "Unknown file type in %s.\n", path);
  else
    c = read_classifier(f);
  close_file_cookies(f);
  return c;
}

int32_t save_classifier(const char* path, classifier* c) {
  FILE* f = open_stream(path, "wb");
  if (!f) return 0;
  write_header_stream(f, CLASSIFIER_FILE_WORD, CLASSIFIER_TAG);
  write_classifier(f, c);
  return close_file_cookies(f);
}

// ---- building

classifier* scan_info_in_filename_for_string(const char* path, char ignored, char separator,
                                             uint32_t use_match_hash) {
  // Goes through the file twice. This pass counts the bytes of the information fields to build a
  // Huffman code; the hash builder below then reads the same path again and is given the codec
  // made from that code.
  FILE* f = open_stream(path, "r");
  if (!f) {
    REPORT_ERROR(ERR_ERROR, "Unable to open %s.", path);
    return nullptr;
  }
  int32_t freq[256] = {0};
  d_string* line = new_d_string(256);
  if (!line) {
    close_file_cookies(f);
    return nullptr;
  }
  while (read_line_d_string(line, f)) {
    if (line->len == 0) continue;
    // Byte 0 is counted once for each line that is not empty, with or without a separator.
    freq[0]++;
    const char* sep = (const char*)memchr(line->buf, separator, line->len);
    if (!sep) continue;
    // Only the first separator splits the line. With ',' the line "a,b,c" counts 'b', ',' and 'c'
    // once each, besides the one for byte 0. The cast keeps bytes above 127 from becoming negative
    // indexes.
    for (const char* p = sep + 1; p < line->buf + line->len; p++) freq[(uint8_t)*p]++;
  }
  free_d_string(line);
  close_file_cookies(f);
  uint32_t symbols = 0;
  for (int32_t n : freq) symbols += n != 0;
  // Makes sure that the code is built from at least two symbols. For an empty file freq[0] becomes
  // 1 and symbols 1, then the next line sets freq[1] to 1 as well.
  if (freq[0] == 0) freq[0] = 1, symbols++;
  if (symbols < 2) freq[freq[1] ? 2 : 1] = 1;
  // Each step runs only if the one before gave an object, so the single test of c below covers all
  // four.
  hf_ascii* code = build_hf_ascii(freq);
  info_data_for_string* info = code ? new_info_data_for_string(code) : nullptr;
  info_codec* codec = info ? new_string_info_codec() : nullptr;
  classifier* c = codec ? new_classifier() : nullptr;
  if (!c) {
    // The codec has no data yet and can be freed as plain memory. Once info exists it holds the
    // code, so the code is freed directly only when info was never made.
    free_mem(codec);
    if (info)
      release_info_data_for_string(info, 0);
    else
      free_hf_ascii(code);
    return nullptr;
  }
  codec->data = info;
  info->refcount = 1;  // the codec's
  if (use_match_hash) {
    if ((c->match = build_from_file_hash_match(path, ',', '/', 0, 1, 1, codec))) {
      c->match->refcount++;
      c->match->strings->codec = codec;
    }
  } else if ((c->strings = build_from_file_huf_hash_string(path, ',', 0, 1, 1, codec))) {
    c->strings->refcount++;
    c->strings->codec = codec;
  }
  c->string_info = info;
  // The classifier's own reference, which makes two together with the codec's.
  info->refcount++;
  c->codec = codec;
  codec->refcount = 1;
  // Checked only now, when info and codec hang on the classifier, so that one release frees them
  // all. Owner and count are still 0 from new_classifier, which is why key 0 frees it at once.
  if (!c->match && !c->strings) {
    release_classifier(c, 0);
    return nullptr;
  }
  return c;
}
