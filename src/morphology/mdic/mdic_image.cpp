// Morphology dictionary images: size, writing, mapping, relocation, release.
#include "morphology/mdic/mdic_image.h"

#include <stdio.h>
#include <string.h>

#include "termlookup/classifier/classifier.h"
#include "termlookup/huf_hash_string/image_parts.h"
#include "automata/at_dir_13/at_dir_13.h"
#include "automata/fsobject/fso_registry.h"
#include "automata/fsobject/fsobject.h"
#include "memory/mem/mem.h"
#include "base/regions/plmr.h"
#include "morphology/mdic/mdic.h"
#include "base/load/refused_file.h"
#include "base/error/error.h"
#include "base/error/report_count.h"
#include "base/file/file_info.h"
#include "base/runtime/wrappers.h"

namespace {

// Block size for the regions that hold the relocated records of a mapped dictionary.
constexpr uint32_t REGION_BLOCK = 65536;
// Size of the character map and of the base letter table. Neither has a stored length, so both are
// copied and range-checked with this constant.
constexpr uint64_t TABLE_BYTES = 256;

// Returns 0 for a null automaton and for one that lacks either of the two serializing functions.
// The writing code takes 0 as "no image form", both to leave a member out and to refuse the whole
// dictionary.
uint64_t fso_image_size(fsobject* fso) { return fso && fso->serializedSize && fso->serialize ? fso->serializedSize(fso) : 0; }

// ---- the code table

// The table's arrays in image order: pointer member, byte count, and whether
// the table's flags let it into the image.
struct table_array {
  void* morpho_dic::*member;
  uint64_t bytes;
  bool kept;
};

// Sizing, writing and relocating all walk this list, so a new array has to be added here and
// nowhere else. The byte counts come from the record's own fields; during relocation those are
// read from the image, hence the checks there. The count is widened before the multiplication,
// because 2^30 entries of 4 bytes would wrap to 0 in 32 bits.
void arrays_of(const morpho_dic* t, table_array out[10]) {
  uint64_t index_bytes = (uint64_t)t->count * 4;
  bool p = t->prefix_flag != 0, c = t->change_flag != 0;
  out[0] = {(void* morpho_dic::*)&morpho_dic::ending_offsets, index_bytes, true};
  out[1] = {(void* morpho_dic::*)&morpho_dic::ending_text, t->ending_size, true};
  out[2] = {(void* morpho_dic::*)&morpho_dic::removal_index, index_bytes, true};
  out[3] = {(void* morpho_dic::*)&morpho_dic::removal_counts, t->removal_size, true};
  out[4] = {(void* morpho_dic::*)&morpho_dic::prefix_offsets, index_bytes, p};
  out[5] = {(void* morpho_dic::*)&morpho_dic::prefix_text, t->prefix_size, p};
  out[6] = {(void* morpho_dic::*)&morpho_dic::front_index, index_bytes, p};
  out[7] = {(void* morpho_dic::*)&morpho_dic::front_counts, t->front_size, p};
  out[8] = {(void* morpho_dic::*)&morpho_dic::change_offsets, index_bytes, c};
  out[9] = {(void* morpho_dic::*)&morpho_dic::change_text, t->change_size, c};
}

// Has to skip the same arrays as serialize_morpho_dic, those the flags exclude and those that are
// null, or the block would be too small or end in unused bytes.
uint64_t morpho_dic_image_size(const morpho_dic* t) {
  table_array a[10];
  arrays_of(t, a);
  uint64_t size = sizeof(morpho_dic);
  for (const table_array& x : a)
    if (x.kept && t->*x.member) advance_align8_offset(&size, x.bytes);
  return size;
}

// Writes the record followed by its arrays, each starting on 8 bytes: with a count of 3, an index
// array takes 12 bytes and the next one starts 16 further on. dest needs room for
// morpho_dic_image_size(t) bytes. The pointers stored are addresses inside dest, which the loader
// later shifts to where the image is mapped.
uint64_t serialize_morpho_dic(char* dest, const morpho_dic* t) {
  morpho_dic rec = *t;
  table_array a[10];
  arrays_of(t, a);
  uint64_t pos = sizeof rec;
  for (const table_array& x : a) {
    void* src = t->*x.member;
    // Cleared before the test below, so that a skipped array leaves a null in the image and not an
    // address of the writing process.
    rec.*x.member = nullptr;
    if (!x.kept || !src) continue;
    memcpy(dest + pos, src, x.bytes);
    rec.*x.member = dest + pos;
    advance_align8_offset(&pos, x.bytes);
  }
  // The record goes in last, because its pointers are known only after the arrays have been
  // placed.
  memcpy(dest, &rec, sizeof rec);
  return pos;
}

// A range of two nulls stands for "no bounds known": relocation then shifts the pointers without
// checking them against the image.
bool range_checked(image_range r) { return r.begin || r.end; }

fsobject* relocate_fso(fsobject* image, image_move move, plmr* region, image_range range) {
  if (range_checked(range)) return offset_pointers_in_range_fsobject(image, move, region, range);
  return offset_pointers_fsobject_with_plmr(image, move.magnitude, move.direction, region);
}

}  // namespace

// ---- writing

uint64_t get_serialized_size_mdic(mdic* d) {
  // An analyzer dictionary has no image, and 0 says so to the caller.
  if (!d || d->analyzer_flag) return 0;
  // Must count the same members as serialize_mdic writes, since create_mmapfile_mdic fills a block
  // of exactly this size.
  uint64_t size = align8_size(sizeof(mdic));
  advance_align8_offset(&size, fso_image_size(d->words));
  if (d->codes) advance_align8_offset(&size, morpho_dic_image_size(d->codes));
  if (d->char_map) advance_align8_offset(&size, TABLE_BYTES);
  classifier* const classifiers[] = {d->expansion1, d->expansion2, d->prefix1, d->prefix2, d->part_normalizer};
  // The loop is split in two because the split table lies between the second expansion classifier
  // and the first prefix classifier in the image.
  for (uint32_t i = 0; i < 2; i++)
    if (classifiers[i]) advance_align8_offset(&size, get_serialized_size_classifier(classifiers[i]));
  if (d->split_table) advance_align8_offset(&size, image_size_at_dir_13(d->split_table));
  for (uint32_t i = 2; i < 5; i++)
    if (classifiers[i]) advance_align8_offset(&size, get_serialized_size_classifier(classifiers[i]));
  if (d->base_letters) advance_align8_offset(&size, TABLE_BYTES);
  advance_align8_offset(&size, fso_image_size(d->normalizer));
  return size;
}

// Copies the dictionary into one block at dest, which must hold get_serialized_size_mdic(d) bytes.
// d must not be null and is not checked for the analyzer flag; create_mmapfile_mdic does both
// beforehand.
uint64_t serialize_mdic(void* dest, mdic* d) {
  char* base = (char*)dest;
  mdic rec = *d;
  // Every pointer in the block is an address relative to this one. A loader compares it with the
  // address of the mapping to learn how far to shift them.
  rec.image_base = (uint64_t)(uintptr_t)dest;
  // What follows holds only in the writing process (its mapping, region and analyzer) and would be
  // meaningless in the file.
  rec.map_address = nullptr;
  rec.map_size = 0;
  rec.region = nullptr;
  rec.reserved = nullptr;
  rec.analyzer = nullptr;
  // Leaves room for the record at the start; it is copied there at the end, when the members'
  // addresses are known.
  uint64_t pos = align8_size(sizeof rec);
  auto place_fso = [&](fsobject* fso) -> fsobject* {
    // An automaton without an image form cannot be mapped: its member stays
    // null rather than pointing outside the block.
    if (!fso_image_size(fso)) return nullptr;
    fsobject* at = (fsobject*)(base + pos);
    // Moves on by what the automaton says it wrote, so that number has to agree with its
    // serializedSize.
    advance_align8_offset(&pos, fso->serialize(fso, base + pos));
    return at;
  };
  auto place_table = [&](const uint8_t* table) -> uint8_t* {
    if (!table) return nullptr;
    uint8_t* at = (uint8_t*)(base + pos);
    memcpy(at, table, TABLE_BYTES);
    advance_align8_offset(&pos, TABLE_BYTES);
    return at;
  };
  auto place_classifier = [&](classifier* c) -> classifier* {
    if (!c) return nullptr;
    classifier* at = (classifier*)(base + pos);
    advance_align8_offset(&pos, serialize_classifier(base + pos, c));
    return at;
  };
  rec.words = place_fso(d->words);
  if (d->codes) {
    rec.codes = (morpho_dic*)(base + pos);
    advance_align8_offset(&pos, serialize_morpho_dic(base + pos, d->codes));
  }
  rec.char_map = place_table(d->char_map);
  rec.expansion1 = place_classifier(d->expansion1);
  rec.expansion2 = place_classifier(d->expansion2);
  if (d->split_table) {
    rec.split_table = (at_dir_13*)(base + pos);
    advance_align8_offset(&pos, serialize_at_dir_13(base + pos, d->split_table));
  }
  rec.prefix1 = place_classifier(d->prefix1);
  rec.prefix2 = place_classifier(d->prefix2);
  rec.part_normalizer = place_classifier(d->part_normalizer);
  rec.base_letters = place_table(d->base_letters);
  rec.normalizer = place_fso(d->normalizer);
  memcpy(base, &rec, sizeof rec);
  return pos;
}

int32_t create_mmapfile_mdic(mdic* d, const char* path, uint64_t* size) {
  if (!d) return 0;
  if (d->analyzer_flag) {
    // The image has no place for the analyzer: a mapped copy would be empty.
    REPORT_ERROR(ERR_ERROR, "Cannot make an image of an analyzer dictionary.\n");
    return 0;
  }
  if ((d->words && !fso_image_size(d->words)) || (d->normalizer && !fso_image_size(d->normalizer))) {
    // An editable automaton has no image form: left out, the mapped copy would
    // not load (word automaton) or would answer without the rewrite (transducer).
    REPORT_ERROR(ERR_ERROR, "Cannot make an image of a dictionary whose automaton has no image form.\n");
    return 0;
  }
  // A null path takes the same way as a file that cannot be opened and is reported with an empty
  // name.
  FILE* f = path ? open_stream(path, "wb") : nullptr;
  if (!f) {
    REPORT_ERROR(ERR_ERROR, "%s: cannot open file for writing\n", path ? path : "");
    return 0;
  }
  uint64_t n = get_serialized_size_mdic(d);
  // Captures nothing, so the dictionary travels as the object argument.
  auto fill = [](void* block, void* object) { serialize_mdic(block, (mdic*)object); };
  int32_t ok = write_filled_block_stream(f, n, fill, d) ? 1 : 0;
  // Buffered bytes may reach the disk only when the stream is closed, so a failing close also
  // means a failed write.
  if (close_file_cookies(f) != 0) ok = 0;
  // Set to the intended size even when writing failed; the return value tells whether the file is
  // complete.
  if (size) *size = n;
  return ok;
}

// ---- relocation

morpho_dic* offset_pointers_in_range_morpho_dic(const morpho_dic* image, image_move move, plmr* region,
                                                image_range range) {
  // The record must lie inside the range before any of its fields is read.
  if (!image || !image_range_holds_items(range, image, 1)) {
    REPORT_ERROR(ERR_ERROR, "Incorrect file type");
    return nullptr;
  }
  term_image::mover m{move, range, region, true};
  // Only the record is copied, because its pointers must change and the mapping is read-only. The
  // arrays stay where they are in the image.
  morpho_dic* t = (morpho_dic*)term_image::copy_record(region, image, sizeof(morpho_dic));
  if (!t) return nullptr;
  t->refcount = 0;
  t->owner = -1;
  table_array a[10];
  arrays_of(t, a);
  for (const table_array& x : a) {
    // The member is null until its address has been checked, so a refused record never keeps an
    // address from the writing process.
    void* recorded = t->*x.member;
    t->*x.member = nullptr;
    // A table the flags keep, with bytes, is always in the image: without it
    // the sizes would be read (and written) through a null array.
    if (!recorded && x.kept && x.bytes > 0 && range_checked(range)) m.ok = false;
    if (!recorded || !m.ok) continue;
    // Arrays of u32 sit on 4 bytes at least; the image places every one on 8.
    t->*x.member = term_image::moved(m, recorded, x.bytes, 4);
  }
  // The contents are tested only after the arrays have been moved, and only when there is a range:
  // the checks above cover where arrays lie, not what they hold.
  if (!m.ok || (range_checked(range) && !morpho_dic_consistent(t))) {
    REPORT_ERROR(ERR_ERROR, "Incorrect file type");
    term_image::free_copied_record(t, region != nullptr);
    return nullptr;
  }
  return t;
}

morpho_dic* offset_pointers_morpho_dic_with_plmr(morpho_dic* image, uint64_t delta, int32_t direction,
                                                 plmr* region) {
  return offset_pointers_in_range_morpho_dic(image, image_move{delta, direction}, region, image_range{nullptr, nullptr});
}

// Rebuilds a usable dictionary from an image: a copy of the record whose members point into the
// mapping or to relocated copies of their own records. One failed member refuses the whole
// dictionary. With a range, the members are checked against it; without one, image and move are
// taken as given.
mdic* offset_pointers_in_range_mdic(const mdic* image, image_move move, plmr* region, image_range range) {
  // Remembered so that the end can tell whether a member has already reported its refusal.
  const uint64_t reports = reports_made_error();
  bool checked = range_checked(range);
  if (!image || !image_range_holds_items(range, image, 1) || (checked && image->analyzer_flag)) {
    REPORT_ERROR(ERR_ERROR, "Incorrect file type");
    return nullptr;
  }
  // Its ok flag is shared by the helpers below: once it is false, they return null and the
  // remaining members are passed over until the final test.
  term_image::mover m{move, range, region, true};
  mdic* d = (mdic*)term_image::copy_record(region, image, sizeof(mdic));
  if (!d) return nullptr;
  d->refcount = 0;
  d->owner = -1;
  d->map_address = nullptr;
  d->map_size = 0;
  d->region = region;
  d->analyzer = nullptr;
  d->reserved = nullptr;
  // A null member of the image stays null and is no error; whether it may be missing is decided at
  // the end.
  auto part = [&](const void* recorded, uint64_t n) -> void* {
    return m.ok && recorded ? term_image::moved(m, recorded, n, 8) : nullptr;
  };
  auto fso_member = [&](fsobject* recorded) -> fsobject* {
    // This covers only the head of the automaton, enough to read it. The automaton's own
    // relocation then deals with what it points to.
    void* p = part(recorded, sizeof(fsobject));
    if (!p || !m.ok) return nullptr;
    fsobject* f = relocate_fso((fsobject*)p, move, region, range);
    if (!f) m.ok = false;
    return f;
  };
  auto classifier_member = [&](classifier* recorded) -> classifier* {
    void* p = part(recorded, sizeof(classifier));
    if (!p || !m.ok) return nullptr;
    classifier* c = offset_pointers_in_range_classifier((const classifier*)p, move, region, range);
    if (!c) m.ok = false;
    return c;
  };
  d->words = fso_member(image->words);
  if (void* p = part(image->codes, sizeof(morpho_dic)); p && m.ok) {
    d->codes = offset_pointers_in_range_morpho_dic((const morpho_dic*)p, move, region, range);
    if (!d->codes) m.ok = false;
  } else {
    d->codes = nullptr;
  }
  // The byte tables contain no pointers, so the dictionary uses them directly in the mapping. They
  // are valid only as long as the mapping is.
  d->char_map = (uint8_t*)part(image->char_map, TABLE_BYTES);
  d->expansion1 = classifier_member(image->expansion1);
  d->expansion2 = classifier_member(image->expansion2);
  if (void* p = part(image->split_table, sizeof(at_dir_13)); p && m.ok) {
    d->split_table = checked ? clone_at_dir_13_in_range((const at_dir_13*)p, move, region, range)
                             : clone_at_dir_13((const at_dir_13*)p, move.magnitude, move.direction, region);
    if (!d->split_table) m.ok = false;
  } else {
    d->split_table = nullptr;
  }
  d->prefix1 = classifier_member(image->prefix1);
  d->prefix2 = classifier_member(image->prefix2);
  d->part_normalizer = classifier_member(image->part_normalizer);
  d->base_letters = (uint8_t*)part(image->base_letters, TABLE_BYTES);
  d->normalizer = fso_member(image->normalizer);
  // Lookups read the character map and the code table unconditionally.
  if (checked && m.ok && (!d->char_map || !d->codes || !d->words)) m.ok = false;
  if (!m.ok) {
    // A member that refused itself has said so: one report per refusal.
    if (reports_made_error() == reports) REPORT_ERROR(ERR_ERROR, "Incorrect file type");
    // With a region the copy belongs to it, and the second argument tells the release about that.
    term_image::free_copied_record(d, region != nullptr);
    return nullptr;
  }
  // Runs last because it needs the relocated word automaton.
  if (checked) derive_member_state(d);
  return d;
}

mdic* offset_pointers_mdic_with_plmr(mdic* image, uint64_t delta, int32_t direction, plmr* region) {
  return offset_pointers_in_range_mdic(image, image_move{delta, direction}, region, image_range{nullptr, nullptr});
}

// ---- mapping

static mdic* get_mmap_mdic_with_plmr_unreported(const char* path) {
  // The region takes the relocated records, the dictionary's own included, so it must outlive the
  // dictionary.
  plmr* region = new_plmr(REGION_BLOCK);
  if (!region) return nullptr;
  FILE* f = path ? open_stream(path, "rb") : nullptr;
  if (!f) {
    REPORT_ERROR(ERR_ERROR, "%s: cannot open file\n", path ? path : "");
    free_plmr(region);
    return nullptr;
  }
  uint64_t size = qb_get_file_size_fp(f);
  // Mapping zero bytes is an error on POSIX, so an empty file skips the call and joins the failure
  // path.
  void* mapped = size ? mmap_mem(nullptr, size, MEM_PROT_READ, 1, fileno(f), 0) : (void*)-1;
  // The mapping stays valid after the file is closed.
  close_file_cookies(f);
  if (mapped == (void*)-1) {
    report_unmapped_file(path, size, sizeof(mdic));
    free_plmr(region);
    return nullptr;
  }
  // The end is one past the last byte.
  image_range range{mapped, (const char*)mapped + size};
  mdic* d = nullptr;
  // image_base is read below, before the relocation does any range check, so the size has to be
  // tested here first.
  if (size < sizeof(mdic)) {
    REPORT_ERROR(ERR_ERROR, "Incorrect file type");
  } else {
    const mdic* image = (const mdic*)mapped;
    // An image written at 0x1000 and mapped at 0x5000 needs a shift of 0x4000, which takes a
    // recorded 0x1100 to 0x5100.
    image_move move = image_move_between((const void*)(uintptr_t)image->image_base, mapped);
    d = offset_pointers_in_range_mdic(image, move, region, range);
  }
  // The records copied before the refusal lie in the region and go with it.
  if (!d) {
    munmap_mem(mapped, size);
    free_plmr(region);
    return nullptr;
  }
  // Kept for free_mmap_mdic, which needs the address and the size to unmap.
  d->map_address = mapped;
  d->map_size = size;
  d->region = region;
  return d;
}

// Every refusal is reported once, naming the file.
mdic* get_mmap_mdic_with_plmr(const char* path) { return load_naming_file(path, get_mmap_mdic_with_plmr_unreported); }

void free_mmap_mdic(mdic* d) {
  if (!d) return;
  // Read first, because d itself lies in this region. The order below matters too: the automata
  // are released while the mapping is still there, the mapping is removed while d can still be
  // read, and the region goes last, taking d with it.
  plmr* region = d->region;
  // The rebuilt automata keep pieces made on use (a cached alphabet) outside
  // the region: their own release frees those and leaves the region's.
  fsobject* automata[] = {d->words, d->normalizer};
  for (fsobject* fso : automata)
    if (fso && fso->releaseFSO) fso->releaseFSO(fso, -1);
  if (munmap_mem(d->map_address, d->map_size) != 0) REPORT_ERROR(ERR_ERROR, "Not a valid mmap()'ed object\n");
  free_plmr(region);
}
