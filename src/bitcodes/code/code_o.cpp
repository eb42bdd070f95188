// The code object protocol: creation, reading by type id, images, and the
// Huffman code's slots.
#include "bitcodes/code/code_o.h"

#include <string.h>

#include "memory/mem/mem.h"
#include "base/error/error.h"
#include "bitcodes/code/code_internal.h"
#include "bitcodes/code/hf_ascii.h"
#include "bitcodes/code/int_codes.h"

// Code objects come into being empty, from a stream or from an image, and each way ends with a
// type's slot filler putting its functions into the record. Reading picks the filler by type id
// first, then lets the new read slot attach the parameters. An image keeps no function addresses,
// so relocation builds a fresh record around the relocated parameters. The Huffman slots are thin
// adapters that hand the parameters to the hf_ascii functions, and the refcount decides when those
// parameters are freed.
code_o* new_code_o(void) {
  code_o* c = (code_o*)alloc_zeroed_mem(sizeof(code_o));
  if (c) c->type = QB_ABSENT;
  return c;
}

void free_code_record(code_o* c) { free_mem(c); }

void release_code_o(void* record, int32_t owner) {
  if (!record) return;
  uint32_t count;
  int32_t key;
  // The record can be of any type that starts with these two words, so they are copied out by
  // offset. With count 2, a matching key leaves 1 and another key changes nothing; at 1 the next
  // call frees it.
  memcpy(&count, record, 4);
  memcpy(&key, (char*)record + 4, 4);
  if (count <= 1) {
    free_mem(record);
  } else if (key == owner) {
    count--;
    memcpy(record, &count, 4);
  }
}

code_o* read_code_o(FILE* stream) {
  uint32_t type = read_uint32_stream(stream);
  code_o* c = new_code_o();
  if (!c) return nullptr;
  switch (type) {
    case CODE_HF_ASCII: fill_slots_hf_ascii(c); break;
    case CODE_ALPHA: fill_slots_alpha(c); break;
    case CODE_ALPHA_N: fill_slots_alpha_n(c); break;
    case CODE_DELTA: fill_slots_delta(c); break;
    case CODE_GAMMA: fill_slots_gamma(c); break;
    default:
      free_mem(c);
      REPORT_ERROR(ERR_ERROR, "ADD MESSAGE.");
      return nullptr;
  }
  // A failed read has attached no parameters, so freeing the bare record is enough and the release
  // slot is not called.
  if (!c->read(c, stream)) {
    free_mem(c);
    return nullptr;
  }
  return c;
}

uint64_t serialize_code_o(void* dest, code_o* c) {
  if (!c->serialize) {
    REPORT_ERROR(ERR_ERROR, "ADD MESSAGE.");
    return 0;
  }
  return c->serialize(c, dest);
}

code_o* offset_pointers_in_range_code_o(const code_o* image, image_move move, image_range range) {
  // This check must come before parameters and type are read from the image.
  if (!holds_in_image(range, image, sizeof(code_o))) {
    REPORT_ERROR(ERR_ERROR, "Incorrect file type");
    return nullptr;
  }
  // Only the address is computed here; the branches below check it against the range before
  // reading through it.
  const void* stored = image->parameters ? offset_pointer(image->parameters, move.magnitude, move.direction) : nullptr;
  if (image->type == CODE_HF_ASCII) {
    if (!stored) {
      REPORT_ERROR(ERR_ERROR, "Incorrect file type");
      return nullptr;
    }
    hf_ascii* h = offset_pointers_in_range_hf_ascii((const hf_ascii*)stored, move, nullptr, range);
    if (!h) return nullptr;
    code_o* c = new_code_o_hf_ascii(h);
    if (!c) {
      // The new record never took h over, so it is freed here.
      free_hf_ascii(h);
      return nullptr;
    }
    c->owner = -1;
    return c;
  }
  if (image->type == CODE_ALPHA) {
    const alpha_params* p = (const alpha_params*)stored;
    // The range and alignment test stands before the width test because width is read through p.
    if (!p || !holds_in_image(range, p, sizeof(alpha_params)) || p->width > 33) {
      REPORT_ERROR(ERR_ERROR, "Incorrect file type");
      return nullptr;
    }
    code_o* c = new_code_o_alpha((alpha_params*)p);
    if (c) c->owner = -1;  // the parameters stay in the image
    return c;
  }
  REPORT_ERROR(ERR_ERROR, "ADD MESSAGE.");
  return nullptr;
}

code_o* offset_pointers_code_o(code_o* image, uint64_t delta, int32_t direction) {
  return offset_pointers_in_range_code_o(image, image_move{delta, direction}, image_range{nullptr, nullptr});
}

// ---- the Huffman code object

namespace {

hf_ascii* params_of(code_o* c) { return (hf_ascii*)c->parameters; }

void hf_write(code_o* c, FILE* stream) {
  // The id goes out twice, here and again at the start of the hf_ascii form: read_code_o consumes
  // the first and read_hf_ascii checks the second.
  write_uint32_stream(stream, CODE_HF_ASCII);
  write_hf_ascii(stream, params_of(c));
}

int32_t hf_read(code_o* c, FILE* stream) {
  c->parameters = read_hf_ascii(stream);
  return c->parameters ? 1 : 0;
}

uint64_t hf_serialized_size(code_o* c) { return sizeof(code_o) + get_serialized_size_hf_ascii(params_of(c)); }

uint64_t hf_size_in_bits(code_o* c) { return size_in_bits_hf_ascii(params_of(c)); }

uint32_t hf_encode(code_o* c, bit_vector* v, uint32_t pos, int32_t value) {
  // A negative value becomes a large unsigned one, such as -1 to 4294967295, and is refused there
  // as not being a byte.
  return encode_bv_hf_ascii(v, pos, (uint32_t)value, params_of(c));
}

int32_t hf_decode(code_o* c, const bit_vector* v, uint32_t pos, uint32_t* length) {
  return (int32_t)decode_bv_hf_ascii(params_of(c), v, pos, length);
}

void hf_release(code_o* c, int32_t owner) {
  // new_code_o leaves the count at 0, so 0 and 1 both mean a single holder and the first release
  // frees everything.
  if (c->refcount >= 2) {
    c->refcount--;
    return;
  }
  free_hf_ascii(params_of(c));
  free_mem(c);
}

// A code that owns full tables is kept as it is; a decode-only code, or one whose
// tables live in a mapped image, gives a new code over a copy in fresh memory.
code_o* hf_compact(code_o* c) {
  hf_ascii* h = params_of(c);
  if (h->storage == HF_OWN_TABLES && is_full_hf_ascii(h)) return c;
  // The copy of a mapped code keeps its encoding tables if it has them. c is not released here, so
  // when another object is returned c still needs its own release.
  hf_ascii* copy = h->storage == HF_OWN_TABLES ? copy_decode_hf_ascii(h) : copy_hf_ascii_tables(h);
  if (!copy) return nullptr;
  code_o* fresh = new_code_o_hf_ascii(copy);
  if (!fresh) free_hf_ascii(copy);
  return fresh;
}

uint64_t hf_serialize(code_o* c, void* dest) {
  uint8_t* out = (uint8_t*)dest;
  // The record with its counts, type and parameters address; operation slots are
  // rebuilt on relocation, so the image holds none.
  memset(out, 0, sizeof(code_o));
  // The parameters follow the record directly, which is the layout hf_serialized_size counts.
  void* parameters = out + sizeof(code_o);
  memcpy(out + offsetof(code_o, refcount), &c->refcount, 4);
  memcpy(out + offsetof(code_o, owner), &c->owner, 4);
  memcpy(out + offsetof(code_o, parameters), &parameters, sizeof parameters);
  memcpy(out + offsetof(code_o, type), &c->type, 4);
  return sizeof(code_o) + serialize_hf_ascii(parameters, params_of(c));
}

}  // namespace

void fill_slots_hf_ascii(code_o* c) {
  c->write = hf_write;
  c->read = hf_read;
  c->serialized_size = hf_serialized_size;
  c->size_in_bits = hf_size_in_bits;
  c->encode = hf_encode;
  c->decode = hf_decode;
  c->encode2 = nullptr;
  c->decode2 = nullptr;
  c->release = hf_release;
  c->compact = hf_compact;
  c->answer_one = nullptr;
  c->type = CODE_HF_ASCII;
  c->serialize = hf_serialize;
}

// On success the object takes h over and its release frees it; on null h still belongs to the
// caller.
code_o* new_code_o_hf_ascii(hf_ascii* h) {
  code_o* c = new_code_o();
  if (!c) return nullptr;
  fill_slots_hf_ascii(c);
  c->parameters = h;
  return c;
}
