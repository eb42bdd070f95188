// classifier: the flat image, its rebuild, image files and mapping.
#include <string.h>

#include "termlookup/classifier/classifier.h"
#include "termlookup/classifier/info_codecs.h"
#include "termlookup/hash_compounds/hash_compounds.h"
#include "termlookup/hash_match/hash_match.h"
#include "termlookup/huf_hash_string/huf_hash_string.h"
#include "termlookup/huf_hash_string/image_parts.h"
#include "automata/fsobject/fso_registry.h"
#include "automata/fsobject/fsobject.h"
#include "memory/mem/mem.h"
#include "base/regions/plmr.h"
#include "base/load/refused_file.h"
#include "base/error/error.h"
#include "base/error/report_count.h"
#include "base/file/file_info.h"
#include "base/runtime/wrappers.h"

namespace {

// Gives 0 both for a null automaton and for one whose type has no serializedSize. The size count
// and the writer both ask here, so they agree on when the automaton is left out.
uint64_t automaton_image_size(fsobject* fso) { return fso && fso->serializedSize ? fso->serializedSize(fso) : 0; }

}  // namespace

// Has to visit the parts in the order serialize_classifier writes them and with the same rounding,
// since write_mmap_classifier sizes the block by this sum. A 13-byte part at 96 ends at 109, so
// the next one starts at 112.
uint64_t get_serialized_size_classifier(classifier* c) {
  uint64_t size = sizeof(classifier);
  if (c->match) advance_align8_offset(&size, get_serialized_size_hash_match(c->match));
  if (c->strings) advance_align8_offset(&size, get_serialized_size_huf_hash_string(c->strings));
  if (c->compounds) advance_align8_offset(&size, get_serialized_size_hash_compounds(c->compounds));
  advance_align8_offset(&size, automaton_image_size(c->automaton));
  if (c->percent_info) advance_align8_offset(&size, get_serialized_size_info_data_for_percent_cl(c->percent_info));
  if (c->string_info) advance_align8_offset(&size, get_serialized_size_info_data_for_string(c->string_info));
  return size;
}

// Works on a local copy of the record whose part pointers become absolute addresses inside the
// block. image_base keeps the block's address, from which a later rebuild derives how far each
// pointer must shift. A part absent from c keeps the null it was copied with.
uint64_t serialize_classifier(void* image, classifier* c) {
  char* base = (char*)image;
  classifier rec = *c;
  rec.image_base = image;
  // The mapping and region belong to the source classifier; an image that kept them would name
  // memory that is not its own.
  rec.mapping = nullptr;
  rec.mapping_size = 0;
  rec.region = nullptr;
  uint64_t pos = sizeof rec;
  if (c->match) {
    rec.match = (hash_match*)(base + pos);
    advance_align8_offset(&pos, serialize_hash_match(base + pos, c->match));
  }
  if (c->strings) {
    rec.strings = (huf_hash_string*)(base + pos);
    advance_align8_offset(&pos, serialize_huf_hash_string(base + pos, c->strings));
  }
  if (c->compounds) {
    rec.compounds = (hash_compounds*)(base + pos);
    advance_align8_offset(&pos, serialize_hash_compounds(base + pos, c->compounds));
  }
  // Cleared before the test because an automaton can exist and still have no image. The copied
  // pointer would then lead to memory outside the block.
  rec.automaton = nullptr;
  if (automaton_image_size(c->automaton)) {
    rec.automaton = (fsobject*)(base + pos);
    advance_align8_offset(&pos, c->automaton->serialize(c->automaton, base + pos));
  }
  if (c->percent_info) {
    rec.percent_info = (info_data_for_percent_cl*)(base + pos);
    advance_align8_offset(&pos, serialize_info_data_for_percent_cl(base + pos, c->percent_info));
  }
  if (c->string_info) {
    rec.string_info = (info_data_for_string*)(base + pos);
    advance_align8_offset(&pos, serialize_info_data_for_string(base + pos, c->string_info));
  }
  // The record goes in last, once all the part addresses are known.
  memcpy(base, &rec, sizeof rec);
  return pos;
}

// Copies the record, then has each part rebuild itself from its moved pointer, in the region or,
// when region is null, on the heap. One flag, m.ok, carries the first failure past the remaining
// parts to a single exit.
classifier* offset_pointers_in_range_classifier(const classifier* image, image_move move, plmr* region,
                                                image_range range) {
  if (!image || !image_range_holds_items(range, image, 1)) {
    REPORT_ERROR(ERR_ERROR, "Incorrect file type.");
    return nullptr;
  }
  // Remembered so that the exit can tell whether a part has already reported its own refusal.
  const uint64_t reports = reports_made_error();
  term_image::mover m{move, range, region, true};
  classifier* c = (classifier*)term_image::copy_record(region, image, sizeof(classifier));
  if (!c) return nullptr;
  c->refcount = 0;
  c->owner = -1;
  c->mapping = nullptr;
  c->mapping_size = 0;
  c->region = region;
  // The copied pointers are still the image's addresses. With all of them null first, releasing a
  // half-built heap record touches just the parts rebuilt so far.
  c->match = nullptr;
  c->strings = nullptr;
  c->compounds = nullptr;
  c->automaton = nullptr;
  c->percent_info = nullptr;
  c->string_info = nullptr;
  c->codec = nullptr;  // an image's codec pointer is never followed
  // Moves a recorded pointer and checks that n bytes lie there on a multiple of 8. An absent part
  // gives null and is skipped with m.ok still true; after a failure the result is null for the
  // parts that follow.
  auto part = [&](const void* recorded, uint64_t n) { return m.ok ? term_image::moved(m, recorded, n, 8) : nullptr; };
  if (const void* p = part(image->match, sizeof(hash_match)); p && m.ok)
    m.ok = (c->match = offset_pointers_in_range_hash_match((const hash_match*)p, move, region, range)) != nullptr;
  if (const void* p = part(image->strings, sizeof(huf_hash_string)); p && m.ok)
    m.ok = (c->strings = offset_pointers_in_range_huf_hash_string((const huf_hash_string*)p, move, region, range)) != nullptr;
  if (const void* p = part(image->compounds, sizeof(hash_compounds)); p && m.ok)
    m.ok = (c->compounds = offset_pointers_in_range_hash_compounds((const hash_compounds*)p, move, region, range)) != nullptr;
  if (const void* p = part(image->automaton, sizeof(fsobject)); p && m.ok)
    m.ok = (c->automaton = offset_pointers_in_range_fsobject((fsobject*)p, move, region, range)) != nullptr;
  if (const void* p = part(image->percent_info, sizeof(info_data_for_percent_cl)); p && m.ok)
    m.ok = (c->percent_info = offset_pointers_in_range_info_data_for_percent_cl((const info_data_for_percent_cl*)p,
                                                                                move, region, range)) != nullptr;
  if (const void* p = part(image->string_info, sizeof(info_data_for_string)); p && m.ok)
    m.ok = (c->string_info = offset_pointers_in_range_info_data_for_string((const info_data_for_string*)p, move,
                                                                          region, range)) != nullptr;
  // A codec of its own over the rebuilt information, attached as the reader attaches it.
  if (m.ok && (c->string_info || c->percent_info)) {
    // String information takes precedence when both kinds are present, as one codec record serves
    // one kind.
    bool string_codec = c->string_info != nullptr;
    void* data = string_codec ? (void*)c->string_info : (void*)c->percent_info;
    if (!(c->codec = new_codec_in_region(string_codec, data, region))) {
      m.ok = false;
    } else {
      // The codec must sit on the hash whose terms carry the information: the match hash's inner
      // string hash for string information when there is one, else the classifier's own. Neither
      // need exist, hence the null check.
      huf_hash_string* target = string_codec && c->match ? c->match->strings : c->strings;
      if (target) target->codec = c->codec;
    }
  }
  if (!m.ok) {
    // A member that refused itself has said so: one report per refusal.
    if (reports_made_error() == reports) REPORT_ERROR(ERR_ERROR, "Incorrect file type.");
    // With a region the pieces built so far stay in it and go when the caller frees it; a heap
    // rebuild has to be undone here.
    if (!region) release_classifier(c, -1);
    return nullptr;
  }
  return c;
}

// The null range stands for an image whose bounds are not known, so pointers are moved without
// being held against an end address.
classifier* offset_pointers_classifier_with_plmr(classifier* image, uint64_t delta, int32_t direction, plmr* region) {
  return offset_pointers_in_range_classifier(image, image_move{delta, direction}, region, image_range{nullptr, nullptr});
}

// The size is stored before the write, so a nonzero *size does not mean success; the return value
// does.
int32_t write_mmap_classifier(classifier* c, FILE* stream, uint64_t* size) {
  uint64_t n = get_serialized_size_classifier(c);
  if (size) *size = n;
  auto fill = [](void* block, void* object) { serialize_classifier(block, (classifier*)object); };
  return write_filled_block_stream(stream, n, fill, c) ? 1 : 0;
}

int32_t create_mmapfile_classifier(classifier* c, const char* path, uint64_t* size) {
  FILE* f = open_stream(path, "wb");
  if (!f) {
    REPORT_ERROR(ERR_ERROR, "%s: cannot open file for writing\n", path);
    return 0;
  }
  int32_t ok = write_mmap_classifier(c, f, size);
  // Buffered bytes may reach the disk as late as the close, so a failing close turns a good write
  // into 0.
  if (close_file_cookies(f) != 0) ok = 0;
  return ok;
}

static classifier* get_mmap_classifier_with_plmr_unreported(const char* path) {
  plmr* region = new_plmr(65536);
  if (!region) return nullptr;
  FILE* f = open_stream(path, "rb");
  if (!f) {
    REPORT_ERROR(ERR_ERROR, "%s: cannot open file\n", path);
    free_plmr(region);
    return nullptr;
  }
  uint64_t size = qb_get_file_size_fp(f);
  // A file shorter than the 96-byte record is not mapped at all. It gets the same (void*)-1 that a
  // failed mapping returns, so both take one exit.
  void* mapped = size >= sizeof(classifier) ? mmap_mem(nullptr, size, MEM_PROT_READ, 0, fileno(f), 0) : (void*)-1;
  // A mapping outlives the descriptor it was made from, so the file can be closed before the
  // result is looked at.
  close_file_cookies(f);
  if (mapped == (void*)-1) {
    report_unmapped_file(path, size, sizeof(classifier));
    free_plmr(region);
    return nullptr;
  }
  const classifier* image = (const classifier*)mapped;
  // The shift between the address the image was built at and the one it is mapped at now; the file
  // is never modified, as it is mapped read-only.
  image_move move = image_move_between(image->image_base, mapped);
  image_range range{mapped, (const char*)mapped + size};
  classifier* c = offset_pointers_in_range_classifier(image, move, region, range);
  if (!c) {
    munmap_mem(mapped, size);
    free_plmr(region);
    return nullptr;
  }
  // Set after the rebuild has succeeded, since the failure path above unmaps by itself. From here
  // on release_classifier with owner -1 has what it needs to unmap the file and free the region.
  c->mapping = mapped;
  c->mapping_size = size;
  c->region = region;
  return c;
}

// Every refusal is reported once, naming the file.
classifier* get_mmap_classifier_with_plmr(const char* path) { return load_naming_file(path, get_mmap_classifier_with_plmr_unreported); }
