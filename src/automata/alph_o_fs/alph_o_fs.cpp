// The table of alphabet kinds and the operations that dispatch through it.
#include "automata/alph_o_fs/alph_o_fs.h"

#include "containers/alphabet/alph_o.h"
#include "containers/hash/hash_string.h"
#include "containers/static_hash/static_hash_string.h"
#include "automata/alp4/alp4.h"
#include "automata/alp4/alph_chain.h"
#include "automata/alp_dic_d143/alp_dic_d143.h"
#include "automata/alp_int/alp_num.h"
#include "automata/alph_o_fs/alp_ascii.h"
#include "memory/mem/mem.h"
#include "base/regions/plmr.h"
#include "base/dstring/d_string.h"
#include "base/error/error.h"
#include "base/shared/at_offset.h"
#include "base/stream/stream.h"

namespace {

constexpr const char* SOURCE = "qbfs.alph_o_fs.alph_o_fs";
constexpr uint32_t DEFAULT_EPSILON_LETTER = 48;
constexpr uint64_t IMAGE_HEADER_BYTES = 8;
// The letter alphabet's body in an image: its record, padded to 8.
constexpr uint64_t ASCII_BODY_BYTES = 16;
constexpr uint32_t EMPTY_DICTIONARY_CAPACITY = 10000;
constexpr uint32_t EMPTY_SEQUENCE_CAPACITY = 100;

alph_o* read_ascii(FILE* f) {
  alp_ascii* r = read_alp_ascii(f);
  if (!r) return nullptr;
  alph_o* a = init_alp_ascii(r);
  if (!a) free_mem(r);
  return a;
}

alph_o* read_int(FILE*) { return new_alph_o_int(); }

alph_o* read_float(FILE*) { return new_alph_o_float(); }

alph_o* read_hash(FILE* f) {
  hash_string* t = read_hash_string(f);
  if (!t) return nullptr;
  alph_o* a = new_alph_o_hash_string(t);
  if (!a) free_hash_string(t);
  return a;
}

alph_o* new_ascii() { return new_alph_o_ascii(DEFAULT_EPSILON_LETTER); }

// A dictionary read by reader, as an alphabet.
alph_o* wrap_dictionary(alp_dic_d143* d) {
  if (!d) return nullptr;
  alph_o* a = init_alp_dic_d143(d);
  if (!a) rm_alp_dic_d143(d, 0);
  return a;
}

alph_o* read_dictionary(FILE* f) { return wrap_dictionary(read_alp_dic_d143(f)); }

alph_o* read_dictionary_compress(FILE* f) { return wrap_dictionary(read_alp_dic_d143_compress(f)); }

alph_o* new_dictionary() { return wrap_dictionary(new_alp_dic_d143(EMPTY_DICTIONARY_CAPACITY)); }

// A sequence alphabet, as an alphabet.
alph_o* wrap_sequence(alp4* r) {
  if (!r) return nullptr;
  alph_o* a = init_alp4(r);
  if (!a) release_alp4(r, r->owner);
  return a;
}

alph_o* read_sequence(FILE* f) { return wrap_sequence(read_alp4(f)); }

alph_o* new_sequence() { return wrap_sequence(new_alp4(EMPTY_SEQUENCE_CAPACITY, nullptr, 0)); }

// A chain stored in an automaton file comes without its base.
alph_o* read_chain(FILE* f) {
  alph_chain* c = read_alph_chain(nullptr, f);
  if (!c) return nullptr;
  alph_o* a = init_alph_chain(c);
  if (!a) release_alph_chain(c, c->owner);
  return a;
}

// The frozen form a dictionary takes in memory images, as an alphabet; null when no memory.
alph_o* frozen_dictionary(alph_o* a) {
  static_hash_string* t = to_static_hash_string_alp_dic_d143((alp_dic_d143*)a->impl);
  if (!t) return nullptr;
  alph_o* frozen = new_alph_o_static_hash_string(t);
  if (!frozen) release_static_hash_string(t, 0);
  return frozen;
}

alph_o* incorrect_image() {
  REPORT_ERROR(ERR_ERROR, "Incorrect file type");
  return nullptr;
}

alph_o* relocate_ascii(const void* body, image_move, plmr* region, image_range range) {
  if (!image_range_holds(range, body, ASCII_BODY_BYTES)) return incorrect_image();
  alp_ascii* r = region ? (alp_ascii*)plmr_alloc(region, sizeof(alp_ascii)) : (alp_ascii*)alloc_mem(sizeof(alp_ascii));
  if (!r) return nullptr;
  r->refcount = 0;  // the rebuild's own count: the one the image recorded belonged to the writer's holders
  r->owner = -1;
  r->epsilon = load_at<uint32_t>(body, 8);
  alph_o* a = region ? init_alp_ascii_in_region(r) : init_alp_ascii(r);
  if (!a && !region) free_mem(r);
  return a;
}

alph_o* relocate_static_hash(const void* body, image_move move, plmr* region, image_range range) {
  static_hash_string* t =
      offset_pointers_in_range_static_hash_string((const static_hash_string*)body, move, region, range);
  return t ? new_alph_o_static_hash_string(t) : nullptr;
}

// The frozen form a dictionary or string table takes in images: an alphabet rebuilt
// over one writes this form, which reads back to the same alphabet.
alph_o* read_static_hash(FILE* f) {
  static_hash_string* t = read_static_hash_string(f);
  if (!t) return nullptr;
  alph_o* a = new_alph_o_static_hash_string(t);
  if (!a) release_static_hash_string(t, 0);
  return a;
}

// The numeric alphabets hold no symbols: an image rebuilds a fresh one of the kind.
alph_o* relocate_int(const void*, image_move, plmr*, image_range) { return new_alph_o_int(); }
alph_o* relocate_float(const void*, image_move, plmr*, image_range) { return new_alph_o_float(); }

// One line per kind; the dictionary, sequence and chained alphabets join here.
const alph_kind kinds[] = {
    {ALPH_BYTES, read_ascii, read_ascii, new_ascii, relocate_ascii},
    {ALPH_DICTIONARY, read_dictionary, read_dictionary_compress, new_dictionary, nullptr},
    {ALPH_INT_WEIGHTS, read_int, read_int, new_alph_o_int, relocate_int},
    {ALPH_FLOAT_WEIGHTS, read_float, read_float, nullptr, relocate_float},
    {ALPH_HASH_STRING, read_hash, read_hash, nullptr, nullptr},
    {ALPH_STATIC_HASH_STRING, read_static_hash, read_static_hash, nullptr, relocate_static_hash},
    {ALP4_TYPE, read_sequence, read_sequence, new_sequence, nullptr},
    {ALPH_CHAIN_TYPE, read_chain, nullptr, nullptr, nullptr},
};

void report_version_fs() { REPORT_PREFIXED_ERROR(ERR_ERROR, SOURCE, "read_alph_o", "Unknown version.\n"); }

void report_version_compress() { report_error_text(ERR_ERROR, "Unknown version."); }

alph_o* read_body_fs(FILE* f, uint32_t type) {
  const alph_kind* kind = find_alph_kind(type);
  if (kind && kind->read_fs) return kind->read_fs(f);
  report_error_text(ERR_ERROR, "error read_alph_o :Unknwon alphabet type.");
  return nullptr;
}

alph_o* read_body_compress(FILE* f, uint32_t type) {
  const alph_kind* kind = find_alph_kind(type);
  if (kind && kind->read_compress) return kind->read_compress(f);
  report_error_text(ERR_ERROR, "Unknown alphabet type.");
  return nullptr;
}

}  // namespace

const alph_kind* find_alph_kind(uint32_t type) {
  for (const alph_kind& k : kinds)
    if (k.type == type) return &k;
  return nullptr;
}

alph_o* read_alph_o_fs(FILE* stream) { return read_alph_o_reference(stream, report_version_fs, read_body_fs); }

alph_o* read_alph_o_compress(FILE* stream) {
  return read_alph_o_reference(stream, report_version_compress, read_body_compress);
}

alph_o* init_alph_o_from_type(uint32_t type) {
  const alph_kind* kind = find_alph_kind(type);
  if (!kind || !kind->new_empty) {
    REPORT_ERROR(ERR_ERROR, "I can't create this type of alphabet in init_alph_o_from_type");
    return nullptr;
  }
  return kind->new_empty();
}

alph_o* init_alph_o_like(alph_o* a) { return init_alph_o_from_type(a->type); }

alph_o* copy_alph_o(alph_o* a) {
  alph_o* copy = init_alph_o_like(a);
  if (!copy) return nullptr;
  uint32_t n = a->size ? a->size(a) : 0;
  // Unbounded kinds (the numbers themselves) hold no symbols to copy.
  if (n == QB_ABSENT || !a->str || !copy->add) return copy;
  d_string* text = new_d_string(100);
  if (!text) return copy;
  for (uint32_t id = 0; id < n; id++) {
    reset_d_string(text);
    a->str(a, text, id);
    copy->add(copy, text->buf);
  }
  free_d_string(text);
  return copy;
}

uint64_t size_serialized_alph_o(alph_o* a) {
  if (a->type == ALPH_DICTIONARY) {
    alph_o* frozen = frozen_dictionary(a);
    uint64_t size = frozen ? size_serialized_alph_o(frozen) : IMAGE_HEADER_BYTES;
    release_alph_o(frozen, 0);
    return size;
  }
  return IMAGE_HEADER_BYTES + (a->size_serialized ? a->size_serialized(a) : 0);
}

uint64_t serialize_alph_o(void* block, alph_o* a) {
  if (a->type == ALPH_DICTIONARY) {
    // A dictionary enters an image as its frozen form, under that form's type.
    alph_o* frozen = frozen_dictionary(a);
    if (!frozen) return 0;
    uint64_t size = serialize_alph_o(block, frozen);
    release_alph_o(frozen, 0);
    return size;
  }
  store_at<uint32_t>(block, 0, a->type);
  store_at<uint32_t>(block, 4, 0);
  return IMAGE_HEADER_BYTES + (a->serialize ? a->serialize(a, (char*)block + IMAGE_HEADER_BYTES) : 0);
}

alph_o* offset_pointers_alph_o_with_plmr(void* block, uint64_t delta, int32_t direction, plmr* region) {
  return offset_pointers_in_range_alph_o(block, image_move{delta, direction}, region, image_range{nullptr, nullptr});
}

alph_o* offset_pointers_in_range_alph_o(const void* block, image_move move, plmr* region, image_range range) {
  if (!image_range_holds(range, block, IMAGE_HEADER_BYTES)) return incorrect_image();
  uint32_t type = load_at<uint32_t>(block, 0);
  if (type == ALPH_DICTIONARY) {
    REPORT_ERROR(ERR_ERROR, "There should be a STATIC_HASH_STRING here.\n");
    return nullptr;
  }
  const alph_kind* kind = find_alph_kind(type);
  if (!kind || !kind->relocate) {
    REPORT_ERROR(ERR_ERROR, "Unknown ALPH_O inner object type (%u)\n", type);
    return nullptr;
  }
  return kind->relocate((const char*)block + IMAGE_HEADER_BYTES, move, region, range);
}
