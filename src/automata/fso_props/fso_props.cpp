// fso_props: defaults, copies, the stored form, the display and the image form.
#include "automata/fso_props/fso_props.h"

#include <string.h>

#include <initializer_list>

#include "memory/mem/mem.h"
#include "base/regions/plmr.h"
#include "base/error/error.h"
#include "base/shared/at_offset.h"
#include "base/stream/stream.h"

namespace {

// Keeps the property record of an automaton: a set of tri-state flags, a few object-wide values
// and four arrays with one entry per band. Records are created with defaults, copied whole or band
// by band, and stored in two forms. The stream form is a fixed sequence of fields that the writer
// and the reader must walk in the same order. The image form is one block holding the record and
// its arrays, whose pointers are moved when it is cloned at another address. The dimension tells
// how many entries each array has, so it may be nonzero only when all four exist.
void set_defaults(fso_props* p) {
  p->deterministic = p->epsilon_trans = p->trimmed = p->accessible = FSO_UNKNOWN;
  p->coaccessible = p->tree = p->acyclic = FSO_UNKNOWN;
  p->global_p = 0;
  p->ambiguous = p->minimal = FSO_UNKNOWN;
  // The one tri-state flag that starts as known; the others start as FSO_UNKNOWN.
  p->ordered = FSO_YES;
  p->functional = p->ambiguous_transducer = FSO_UNKNOWN;
  p->output_space = 0;
  // Absence needs its own marker because 0 is a valid state number, and likewise a valid band
  // number for default_band below.
  p->trash_state = QB_ABSENT;
  // With dimension 0 the arrays are null and this loop does not run, which is what lets the reader
  // start from an empty record.
  for (uint32_t b = 0; b < p->dimension; b++) {
    p->subsequential[b] = FSO_UNKNOWN;
    p->p[b] = 0;
    p->epsilon[b] = QB_ABSENT;
    p->defaults[b] = QB_ABSENT;
  }
  p->default_band = QB_ABSENT;
  p->start_anchor = p->end_anchor = p->anchors_set = 0;
}

// Reports the error and returns null in the type of the clone functions, so a refusal there is a
// single return statement.
fso_props* incorrect_image() {
  REPORT_ERROR(ERR_ERROR, "Incorrect file type");
  return nullptr;
}

// Writes a flag byte widened to a u32.
void write_flag(FILE* f, uint8_t v) { write_uint32_stream(f, v); }

bool read_word(FILE* f, uint32_t* v) { return read_uint32_checked_stream(f, v); }

// Counterpart of write_flag: takes a whole word and keeps its low byte, so 0x103 reads as 3. When
// the stream ends early, v keeps its old value.
bool read_flag(FILE* f, uint8_t* v) {
  uint32_t w;
  if (!read_word(f, &w)) return false;
  *v = (uint8_t)w;
  return true;
}

// One tri-state line: the text for 1, for 0, and for 3 or (when other is set) any other value.
void print_tri(FILE* f, uint8_t v, const char* yes, const char* no, const char* unknown, bool any_other) {
  if (v == FSO_YES) fputs(yes, f);
  else if (v == FSO_NO) fputs(no, f);
  else if (v == FSO_UNKNOWN || any_other) fputs(unknown, f);
}

}  // namespace

fso_props* new_props_fso(uint32_t dimension) {
  // Zeroed memory makes the array pointers null from the start, so free_props_fso can be called on
  // a half-built record.
  fso_props* p = (fso_props*)alloc_zeroed_mem(sizeof(fso_props));
  if (!p) return nullptr;
  p->dimension = dimension;
  if (dimension) {
    p->subsequential = (uint8_t*)alloc_zeroed_mem(dimension);
    // The product is widened first: in 32 bits, 0x40000000 bands times 4 would wrap to 0.
    p->p = (uint32_t*)alloc_zeroed_mem((uint64_t)dimension * 4);
    p->epsilon = (uint32_t*)alloc_zeroed_mem((uint64_t)dimension * 4);
    p->defaults = (uint32_t*)alloc_zeroed_mem((uint64_t)dimension * 4);
    if (!p->subsequential || !p->p || !p->epsilon || !p->defaults) {
      free_props_fso(p);
      return nullptr;
    }
  }
  // Runs last because it fills the arrays up to p->dimension.
  set_defaults(p);
  return p;
}

// Goes by the pointers and not by the dimension, so it also releases arrays that were attached
// before the dimension was set. The arrays must be separate allocations, which those of a cloned
// image are not.
void free_props_fso(fso_props* p) {
  if (!p) return;
  free_mem(p->subsequential);
  free_mem(p->p);
  free_mem(p->epsilon);
  free_mem(p->defaults);
  free_mem(p);
}

// The dimension and the arrays are kept; only their contents go back to the defaults.
void reset_props_fso(fso_props* p) { set_defaults(p); }

// Copies what describes the automaton as a whole and leaves the band arrays, default_band,
// functional, ambiguous_transducer and output_space alone, so records of different dimensions can
// be used. The trash state is a state number, so it only makes sense if dest numbers its states as
// src does.
void copy_flags_props_fso(fso_props* dest, const fso_props* src) {
  dest->deterministic = src->deterministic;
  dest->epsilon_trans = src->epsilon_trans;
  dest->trimmed = src->trimmed;
  dest->accessible = src->accessible;
  dest->coaccessible = src->coaccessible;
  dest->tree = src->tree;
  dest->acyclic = src->acyclic;
  dest->global_p = src->global_p;
  dest->ambiguous = src->ambiguous;
  dest->minimal = src->minimal;
  dest->ordered = src->ordered;
  dest->trash_state = src->trash_state;
  dest->start_anchor = src->start_anchor;
  dest->end_anchor = src->end_anchor;
  dest->anchors_set = src->anchors_set;
}

void copy_props_fso(fso_props* dest, const fso_props* src) {
  copy_flags_props_fso(dest, src);
  dest->functional = src->functional;
  dest->ambiguous_transducer = src->ambiguous_transducer;
  dest->output_space = src->output_space;
  dest->default_band = src->default_band;
  // Only bands present on both sides are copied: from three bands into two, bands 0 and 1 are
  // taken. The dimension of dest does not change, and any further bands of dest keep their values.
  uint32_t n = dest->dimension < src->dimension ? dest->dimension : src->dimension;
  for (uint32_t b = 0; b < n; b++) {
    dest->subsequential[b] = src->subsequential[b];
    dest->p[b] = src->p[b];
    dest->epsilon[b] = src->epsilon[b];
    dest->defaults[b] = src->defaults[b];
  }
}

void copy_band_props_fso(fso_props* dest, uint32_t dest_band, const fso_props* src, uint32_t src_band) {
  dest->functional = src->functional;
  dest->ambiguous_transducer = src->ambiguous_transducer;
  dest->output_space = src->output_space;
  // The three object-wide fields above are copied even when a band is out of range; only the band
  // entries are skipped.
  if (dest_band >= dest->dimension || src_band >= src->dimension) return;
  dest->subsequential[dest_band] = src->subsequential[src_band];
  dest->p[dest_band] = src->p[src_band];
  dest->epsilon[dest_band] = src->epsilon[src_band];
  dest->defaults[dest_band] = src->defaults[src_band];
  // The default band is renumbered along with its band: if src names band 2 and band 2 is copied
  // to band 0, dest names band 0. When another band is copied, dest keeps its own default_band.
  if (src->default_band == src_band) dest->default_band = dest_band;
}

void write_props_fso(FILE* f, const fso_props* p) {
  write_header_stream(f, FSO_PROPS_TAG, FSO_PROPS_VERSION);
  // The anchors are left out when an earlier layout is asked for. Otherwise the marker word stands
  // where the dimension would be, which is how read_props_fso tells the two layouts apart.
  if (!wants_layout_before(FSO_PROPS_ANCHOR_DATE + 1)) {
    write_uint32_stream(f, FSO_PROPS_ANCHOR_WORD);
    write_uint32_stream(f, (uint32_t)p->start_anchor);
    write_uint32_stream(f, (uint32_t)p->end_anchor);
    write_uint32_stream(f, (uint32_t)p->anchors_set);
  }
  write_uint32_stream(f, p->dimension);
  for (uint8_t v : {p->deterministic, p->epsilon_trans, p->trimmed, p->accessible, p->coaccessible, p->tree})
    write_flag(f, v);
  write_flag(f, p->ambiguous);
  write_flag(f, p->minimal);
  write_flag(f, p->ordered);
  // The acyclic flag is stored after ordered and not beside tree; the reader relies on this
  // position.
  write_flag(f, p->acyclic);
  write_uint32_stream(f, p->global_p);
  write_flag(f, p->functional);
  write_flag(f, p->ambiguous_transducer);
  write_uint32_stream(f, p->trash_state);
  write_flag(f, p->output_space);
  if (p->dimension) {
    // One raw byte per band, while the three arrays after it take four each: 13 bytes for a band
    // in total.
    write_block_stream(p->subsequential, 1, p->dimension, f);
    write_uint32_block_stream(f, p->p, p->dimension);
    write_uint32_block_stream(f, p->epsilon, p->dimension);
    write_uint32_block_stream(f, p->defaults, p->dimension);
  }
  write_uint32_stream(f, p->default_band);
}

fso_props* read_props_fso(FILE* f) {
  uint32_t tag, word;
  read_header_stream(f, &tag);  // the version is not acted on
  if (!read_word(f, &word)) return nullptr;
  int32_t anchors[3] = {0, 0, 0};
  // Without the marker this word is already the dimension, and the anchors stay 0.
  if (word == FSO_PROPS_ANCHOR_WORD) {
    for (int32_t& a : anchors)
      if (!read_word(f, (uint32_t*)&a)) return nullptr;
    if (!read_word(f, &word)) return nullptr;
  }
  // After the dimension come 16 words, 15 before the band arrays and default_band after them,
  // which makes the 64 fixed bytes. Two bands therefore need 64 + 26 = 90 bytes.
  uint32_t dimension = word;
  // Fixed fields take 64 bytes; each band 13 more.
  if (!stream_may_hold(f, 64 + (uint64_t)dimension * 13)) return nullptr;
  // The per-band arrays are made as their bytes arrive: a stream of unknown length
  // cannot vouch for the dimension.
  fso_props* p = new_props_fso(0);
  if (!p) return nullptr;
  p->start_anchor = anchors[0];
  p->end_anchor = anchors[1];
  p->anchors_set = anchors[2];
  // The fields are read in the order write_props_fso stores them, and the chain stops at the first
  // one that is cut off.
  bool ok = read_flag(f, &p->deterministic) && read_flag(f, &p->epsilon_trans) && read_flag(f, &p->trimmed) &&
            read_flag(f, &p->accessible) && read_flag(f, &p->coaccessible) && read_flag(f, &p->tree) &&
            read_flag(f, &p->ambiguous) && read_flag(f, &p->minimal) && read_flag(f, &p->ordered) &&
            read_flag(f, &p->acyclic) && read_word(f, &p->global_p) && read_flag(f, &p->functional) &&
            read_flag(f, &p->ambiguous_transducer) && read_word(f, &p->trash_state) &&
            read_flag(f, &p->output_space);
  if (ok && dimension) {
    uint64_t words = (uint64_t)dimension * 4;
    // Each array is attached to p as soon as it is read, so if a later one fails, free_props_fso
    // below still releases the earlier ones. The dimension stays 0 until all four are there.
    ok = (p->subsequential = (uint8_t*)read_alloc_stream(f, dimension, dimension)) &&
         (p->p = (uint32_t*)read_alloc_stream(f, words, words)) &&
         (p->epsilon = (uint32_t*)read_alloc_stream(f, words, words)) &&
         (p->defaults = (uint32_t*)read_alloc_stream(f, words, words));
    // Stored low byte first, as this platform holds the words.
    if (ok) p->dimension = dimension;
  }
  ok = ok && read_word(f, &p->default_band);
  if (!ok) {
    free_props_fso(p);
    return nullptr;
  }
  return p;
}

void print_props_fso(FILE* f, const fso_props* p) {
  fprintf(f, "PROP_DIM:%d\n", (int32_t)p->dimension);
  print_tri(f, p->deterministic, "DETERMINISTIC AUTOMATON.\n", "UNDETERMINISTIC AUTOMATON.\n",
            "!!!!!!!!!!!  DETERMINICITY UNKNOWN.\n", false);
  print_tri(f, p->epsilon_trans, "OBJECT WITH AUTOMATON-EPSILON TRANSITIONS\n", "NO AUTOMATON-EPSILON TRANSITIONS\n",
            "!!!! AUTOMATON-EPSILON TRANSITIONS UNKNOWN\n", true);
  print_tri(f, p->accessible, "ACCESIBLE AUTOMATON.\n", "UNACCESIBLE AUTOMATON.\n",
            "!!!!!!!!!!!  ACCESIBITY UNKNOWN.\n", false);
  print_tri(f, p->coaccessible, "COACCESIBLE AUTOMATON.\n", "NOT A COACCESIBLE AUTOMATON.\n",
            "!!!!!!!!!!!  COACCESIBITY UNKNOWN.\n", false);
  print_tri(f, p->tree, "TREE OBJECT\n", "Not a tree\n", "!!!!!!!!!!! TREE or NOT TREE: UNKNOWN.\n", true);
  fprintf(f, "GLOBAL P SUBSEQUENTIALITY: %d", (int32_t)p->global_p);
  print_tri(f, p->ambiguous, "AMBIGUOUS AUTOMATON.\n", "UNAMBIGUOUS AUTOMATON.\n",
            "!!!!!!!!!!!  AMBIGUITY OF THE AUTOMATON UNKNOWN.\n", false);
  print_tri(f, p->minimal, "MINIMAL AUTOMATON.\n", "!!!!!!!!!!!  AUTOMATON NOT MINIMAL.\n",
            "!!!!!!!!!!!  MINIMALITY OF THE AUTOMATON UNKNOWN.\n", false);
  print_tri(f, p->ordered, "TRANSITION ORDERED.\n", "!!!!!!!!!!!  TRANSITION UNORDERED.\n",
            "!!!!!!!!!!!  ORDERING OF THE TRANSITIONS UNKNOWN.\n", false);
  print_tri(f, p->acyclic, "ACYCLIC AUTOMATON.\n", "CYCLIC AUTOMATON.\n", "!!!!!!!!!!!  CYCLICITY UNKNOWN.\n", false);
  // These two lines have no text for unknown: any value other than FSO_YES prints the second text.
  fputs(p->functional == FSO_YES ? "FUNCTION.\n" : "NOT FUNCTIONAL.\n", f);
  fputs(p->ambiguous_transducer == FSO_YES ? "AMBIGUOUS TRANSDUCER.\n" : "UNAMBIGUOUS TRANSDUCER.\n", f);
  if (p->trash_state == QB_ABSENT) fputs("NO trash state\n", f);
  else fprintf(f, "Trash state : %d \n", (int32_t)p->trash_state);
  // An output_space other than 0 or 1 prints no line.
  if (p->output_space == 0) fputs("OUTPUT SPACE : FREE_MONOID.\n", f);
  else if (p->output_space == 1) fputs("OUTPUT SPACE : INTEGERS WITH ADDITION.\n", f);
  if (p->default_band == QB_ABSENT) fputs("default_band: No Default Character\n", f);
  else fprintf(f, "Default character whose semantic is defined on band %d\n", (int32_t)p->default_band);
  fputs(p->start_anchor ? "HAS START ANCHOR.\n" : "DOES NOT HAVE START ANCHOR.\n", f);
  fputs(p->end_anchor ? "HAS END ANCHOR.\n" : "DOES NOT HAVE END ANCHOR.\n", f);
  for (uint32_t b = 0; b < p->dimension; b++) {
    fprintf(f, "----- BAND %d --------\n", (int32_t)b);
    print_tri(f, p->subsequential[b], "SUBSEQUENTIAL\n", "NOT SUBSEQUENTIAL\n", "SUBSEQUENTIALITY UNKNOWN.\n", true);
    fprintf(f, "P-SUBSEQUENTIALITY: P = %d\n", (int32_t)p->p[b]);
    if (p->epsilon[b] == QB_ABSENT) fputs("Epsilon: EMPTY\n", f);
    else fprintf(f, "Epsilon: %d\n", (int32_t)p->epsilon[b]);
    if (b == p->default_band) fputs("This band defines the semantic of the default character ?\n", f);
    if (p->defaults[b] == QB_ABSENT) fputs("Defaults: EMPTY\n", f);
    else fprintf(f, "Defaults: %d\n", (int32_t)p->defaults[b]);
  }
}

// Gives the room serialize_props_fso needs at dest, so both must count the same blocks. For three
// bands the flag bytes round up from 3 to 8 and each word array from 12 to 16, which adds 8 + 3 *
// 16 = 56 bytes to the record.
uint64_t serialized_size_props_fso(const fso_props* p) {
  uint64_t size = sizeof(fso_props);
  if (p->subsequential) size += align8_size(p->dimension);
  for (const uint32_t* a : {p->p, p->epsilon, p->defaults})
    if (a) size += align8_size((uint64_t)p->dimension * 4);
  return size;
}

uint64_t serialize_props_fso(void* dest, const fso_props* p) {
  char* base = (char*)dest;
  uint64_t pos = 0;
  // The record is placed first, so the image starts with it and a clone can be made from the
  // image's address alone.
  fso_props* image = (fso_props*)place_block(base, &pos, p, sizeof(fso_props));
  uint64_t words = (uint64_t)p->dimension * 4;
  // The pointers stored in the image are addresses inside dest, not offsets. If the block is later
  // used at another address, cloning has to move them by the difference.
  image->subsequential = p->subsequential ? (uint8_t*)place_block(base, &pos, p->subsequential, p->dimension) : nullptr;
  image->p = p->p ? (uint32_t*)place_block(base, &pos, p->p, words) : nullptr;
  image->epsilon = p->epsilon ? (uint32_t*)place_block(base, &pos, p->epsilon, words) : nullptr;
  image->defaults = p->defaults ? (uint32_t*)place_block(base, &pos, p->defaults, words) : nullptr;
  // The padding was copied along with the record; clearing it keeps stray bytes out of the image.
  image->pad1 = 0;
  memset(image->pad2, 0, sizeof image->pad2);
  image->pad3 = 0;
  return pos;
}

fso_props* clone_props_fso(const fso_props* image, uint64_t delta, int32_t direction, plmr* region) {
  return clone_props_fso_in_range(image, image_move{delta, direction}, region, image_range{nullptr, nullptr});
}

fso_props* clone_props_fso_in_range(const fso_props* image, image_move move, plmr* region, image_range range) {
  // The record itself must lie within the range before the copy below reads it.
  if (!image_range_holds_items(range, image, 1)) return incorrect_image();
  // The pointers are moved in a local copy, so the image stays unchanged and can be cloned again.
  fso_props moved_image;
  memcpy(&moved_image, image, sizeof(fso_props));
  fso_props* m = &moved_image;
  // A null pointer means the array is absent and must stay null; moving it would make it look
  // present.
  if (m->subsequential) m->subsequential = (uint8_t*)offset_pointer(m->subsequential, move.magnitude, move.direction);
  if (m->p) m->p = (uint32_t*)offset_pointer(m->p, move.magnitude, move.direction);
  if (m->epsilon) m->epsilon = (uint32_t*)offset_pointer(m->epsilon, move.magnitude, move.direction);
  if (m->defaults) m->defaults = (uint32_t*)offset_pointer(m->defaults, move.magnitude, move.direction);
  // Every band reads its four entries: with a nonzero dimension each array is there.
  if (m->dimension && (!image_range_holds_items(range, m->subsequential, m->dimension) ||
                       !image_range_holds_items(range, m->p, m->dimension) ||
                       !image_range_holds_items(range, m->epsilon, m->dimension) ||
                       !image_range_holds_items(range, m->defaults, m->dimension)))
    return incorrect_image();
  // Only the record is allocated, after the checks, so a refused image leaves nothing to free. The
  // arrays stay in the image, which must outlive the clone.
  fso_props* p = region ? (fso_props*)plmr_alloc(region, sizeof(fso_props))
                        : (fso_props*)alloc_mem(sizeof(fso_props));
  if (!p) return nullptr;
  // Copies from m and not from image, because only m has the moved pointers.
  memcpy(p, m, sizeof(fso_props));
  return p;
}
