// mul_hf: conversion from at_l13, the stream form, release and the memory image.
#include "automata/mul_hf/mul_hf.h"

#include <string.h>

#include "containers/alphabet/alph_o.h"
#include "automata/alph_o_fs/alph_o_fs.h"
#include "automata/at_dir_13/read_only_format.h"
#include "automata/at_l13/at_l13.h"
#include "automata/fso_props/fso_props.h"
#include "automata/fsobject/fsobject.h"
#include "memory/mem/mem.h"
#include "base/array/ptr_array.h"
#include "base/error/error.h"
#include "base/shared/at_offset.h"
#include "base/stream/stream.h"
#include "bitcodes/bit_vector/bit_vector.h"
#include "bitcodes/code/code_o.h"
#include "bitcodes/predicted/predicted_int_array.h"

namespace {

constexpr uint32_t ALPH_PRESENT = 1;

// Lets a caller report, free and return in one statement. A half-built record may be passed, since
// free_mul_hf skips the per-band arrays and codes that are still null.
mul_hf* corrupt(mul_hf* m) {
  REPORT_ERROR(ERR_ERROR, "Incorrect file type.");
  if (m) free_mul_hf(m);
  return nullptr;
}

// The code kept in the record: its compacted copy, referenced; the original is
// released when the copy is another object.
code_o* kept(code_o* c) {
  if (!c) return nullptr;
  // A code without a compact step is kept as it is. If compacting gives nothing, the original is
  // released here, so the caller's reference is used up on every path and it must not release c
  // again.
  code_o* k = c->compact ? c->compact(c) : c;
  if (!k) {
    c->release(c, c->owner);
    return nullptr;
  }
  k->refcount++;
  if (k != c) c->release(c, c->owner);
  return k;
}

// Null slots are passed over, which lets free_mul_hf run on a record whose codes were filled in
// only up to a failure.
inline void release_code(code_o* c, int32_t owner) {
  if (c && c->release) c->release(c, owner);
}

// True when every code can decode, the positions rise to the bits' end and the
// counts fit what the codes and the vector hold.
bool tables_hold(const mul_hf* m) {
  if (m->dimension == 0 || !m->bits || !m->positions || !m->type_code || !m->arrival_code) return false;
  // Arrivals need decode2, the counterpart of the encode2 that wrote their signed differences;
  // types and labels use the plain decode.
  if (!m->type_code->decode || !m->arrival_code->decode2) return false;
  for (uint32_t b = 0; b < m->dimension; b++)
    if (!m->label_codes[b] || !m->label_codes[b]->decode) return false;
  // Widened before the multiplication: 2^29 bytes are 2^32 bits, which would wrap to 0 in 32 bits.
  // The state count is compared with this total before the loop, so a huge count is refused
  // without walking it.
  uint64_t total = (uint64_t)m->bits->byte_size * 8;
  // Every block takes a bit at least (its type).
  if (m->nb_states > total) return false;
  uint32_t last = 0;
  // Visits N + 1 entries, the last being the end of the final block. The 64-bit index keeps the <=
  // test from looping forever if nb_states were the largest 32-bit value.
  for (uint64_t i = 0; i <= m->nb_states; i++) {
    uint32_t p = get_predicted_int_array((uint32_t)i, m->positions);
    if (p < last || p > total) return false;
    last = p;
  }
  return true;
}

}  // namespace

// The record is zeroed, so it starts with count 0, owner key 0 and null bits, codes and positions.
// A failed allocation can therefore go through free_mul_hf.
mul_hf* new_mul_hf(uint32_t dimension) {
  mul_hf* m = (mul_hf*)alloc_zeroed_mem(sizeof(mul_hf));
  if (!m) return nullptr;
  m->dimension = dimension;
  // For zero bands one entry is still allocated, so a null array means a failed allocation and not
  // an empty one.
  uint64_t n = dimension ? dimension : 1;
  m->props = new_props_fso(dimension);
  m->label_codes = (code_o**)alloc_zeroed_mem(8 * n);
  m->alphs = (alph_o**)alloc_zeroed_mem(8 * n);
  if (!m->props || !m->label_codes || !m->alphs) {
    free_mul_hf(m);
    return nullptr;
  }
  return m;
}

// Makes one pass over the states in number order, appending each block to the vector and noting
// its start. The transition count is not written; a block's end is known from the next start. With
// 3 type bits and one transition of 5 + 4 bits in state 0, and 3 type bits alone in state 1, the
// offsets are 0, 12 and 15.
mul_hf* at_l13_to_mul_hf(at_l13* a) {
  mul_hf* m = new_mul_hf(1);
  if (!m) return nullptr;
  code_o* label = label_code_at_l13(a);
  code_o* arrival = arrival_code_at_l13(a);
  code_o* type = stype_code_at_l13(a);
  uint32_t n = a->nb_states;
  uint32_t* offsets = (uint32_t*)alloc_mem(4 * ((uint64_t)n + 1));
  bit_vector* v = new_bit_vector(1024);
  bool ok = label && arrival && type && offsets && v;
  uint32_t pos = 0;
  for (uint32_t s = 0; ok && s < n; s++) {
    offsets[s] = pos;
    // An encoder returns the number of bits it wrote, and 0 means the value could not be coded.
    // The ok flag then stops both loops and leads to the shared cleanup below.
    uint32_t bits = type->encode(type, v, pos, (int32_t)a->states[s].value);
    ok = bits != 0;
    pos += bits;
    for (at_l13_trans* t = a->states[s].first; ok && t; t = t->next) {
      uint32_t l = label->encode(label, v, pos, (int32_t)label_of_trans_at_l13(t->word));
      // The difference is taken unsigned and then read as signed: from state 7 to state 5 it wraps
      // to 2^32 - 2, which becomes -2. The label must be written first, because its length fixes
      // where the arrival starts.
      uint32_t d = l ? arrival->encode2(arrival, v, pos + l, (int32_t)(arr_state_of_trans_at_l13(t->word) - s)) : 0;
      ok = l && d;
      pos += l + d;
    }
  }
  if (ok) {
    // The closing offset gives the last state an end, as the next start does for the others.
    offsets[n] = pos;
    // Rounds up to whole bytes, with one to spare when pos is a multiple of 8: 15 bits keep 2
    // bytes and 16 bits keep 3.
    shrink_bit_vector(v, pos / 8 + 1);
    m->positions = build_predicted_int_array(offsets, n + 1);
    ok = m->positions != nullptr;
  }
  free_mem(offsets);
  // The vector and the codes are not yet attached to m, so they are let go one by one before
  // free_mul_hf, which would not reach them.
  if (!ok) {
    if (v) free_array(v);
    release_code(label, 0);
    release_code(arrival, 0);
    release_code(type, 0);
    free_mul_hf(m);
    return nullptr;
  }
  m->bits = v;
  copy_props_fso(m->props, a->props);
  m->nb_states = n;
  m->nb_transitions = a->nb_transitions;
  m->source_type = FSO_AT_L13;
  // Each kept call uses up its local code, whether it succeeds or not. All three run before the
  // test, so on failure every code is either held by m or already released, and free_mul_hf is
  // enough.
  m->label_codes[0] = kept(label);
  m->arrival_code = kept(arrival);
  m->type_code = kept(type);
  if (!m->label_codes[0] || !m->arrival_code || !m->type_code) {
    free_mul_hf(m);
    return nullptr;
  }
  return m;
}

// ---- stream form

void write_mul_hf(FILE* f, mul_hf* m) {
  write_header_stream(f, MUL_HF_TAG, MUL_HF_VERSION);
  write_uint32_stream(f, m->dimension);
  write_props_fso(f, m->props);
  write_uint32_stream(f, 0);
  write_uint32_stream(f, m->nb_states);
  write_uint32_stream(f, m->nb_transitions);
  write_bit_vector(f, m->bits);
  m->type_code->write(m->type_code, f);
  for (uint32_t b = 0; b < m->dimension; b++) m->label_codes[b]->write(m->label_codes[b], f);
  m->arrival_code->write(m->arrival_code, f);
  write_predicted_int_array(f, m->positions);
  write_uint32_stream(f, m->source_type);
  for (uint32_t b = 0; b < m->dimension; b++) {
    if (m->alphs[b]) {
      write_uint32_stream(f, ALPH_PRESENT);
      write_alph_o(f, m->alphs[b]);
    } else {
      write_uint32_stream(f, QB_ABSENT);
    }
  }
}

namespace {

// Once ok is false nothing more is read and null is returned, so a run of calls can go without
// tests between them. The slots after the first failure stay null.
code_o* read_code(FILE* f, bool* ok) {
  code_o* c = *ok ? read_code_o(f) : nullptr;
  if (c) c->refcount++;
  else *ok = false;
  return c;
}

}  // namespace

mul_hf* read_mul_hf(FILE* f) {
  uint32_t tag, dim;
  uint32_t version = read_header_stream(f, &tag);
  // A wrong first word is only reported; the version decides.
  if (tag != MUL_HF_TAG) REPORT_ERROR(ERR_ERROR, "Incorrect file type.");
  if (version != MUL_HF_VERSION) {
    REPORT_ERROR(ERR_ERROR, "Unknown version.");
    return nullptr;
  }
  // Each band costs a label code and an alphabet word at least.
  if (!read_uint32_checked_stream(f, &dim) || dim == 0 || dim > MUL_HF_MAX_BANDS || !stream_may_hold(f, 8 * (uint64_t)dim))
    return corrupt(nullptr);
  // The record is built by hand and not by new_mul_hf because its props come from the stream.
  mul_hf* m = (mul_hf*)alloc_zeroed_mem(sizeof(mul_hf));
  if (!m) return nullptr;
  m->dimension = dim;
  m->label_codes = (code_o**)alloc_zeroed_mem(8 * (uint64_t)dim);
  m->alphs = (alph_o**)alloc_zeroed_mem(8 * (uint64_t)dim);
  if (!m->label_codes || !m->alphs) {
    free_mul_hf(m);
    return nullptr;
  }
  // The && chain reads in stream order and stops at the first failure, leaving later fields zero.
  // The state count must stay below UINT32_MAX so that N + 1, the number of positions, fits in 32
  // bits.
  bool ok = (m->props = read_props_fso(f)) != nullptr && m->props->dimension == dim &&
            read_uint32_checked_stream(f, &m->reserved) && read_uint32_checked_stream(f, &m->nb_states) &&
            read_uint32_checked_stream(f, &m->nb_transitions) && m->nb_states < UINT32_MAX &&
            (m->bits = read_bit_vector(f)) != nullptr;
  m->type_code = read_code(f, &ok);
  for (uint32_t b = 0; b < dim; b++) m->label_codes[b] = read_code(f, &ok);
  m->arrival_code = read_code(f, &ok);
  if (ok) ok = (m->positions = read_predicted_int_array(f)) != nullptr;
  if (ok) ok = read_uint32_checked_stream(f, &m->source_type);
  for (uint32_t b = 0; ok && b < dim; b++) {
    uint32_t word;
    // On a failed read, continue leads back to the loop condition, where ok is now false and ends
    // the loop. For an absent alphabet the slot simply stays null.
    if (!(ok = read_uint32_checked_stream(f, &word)) || word == QB_ABSENT) continue;
    if (!(m->alphs[b] = read_alph_o_fs(f))) {
      free_mul_hf(m);
      return nullptr;
    }
    add_ref_alph_o(m->alphs[b]);
  }
  // The parts may each read well and still disagree, so the whole is tested before the record is
  // handed out.
  if (!ok || !tables_hold(m)) return corrupt(m);
  return m;
}

// Accepts a partly built record. Codes and alphabets are released before the arrays that list them
// are freed, and the owner key decides which parts belong to the heap and which to an image.
void free_mul_hf(mul_hf* m) {
  if (!m) return;
  release_code(m->type_code, m->owner);
  release_code(m->arrival_code, m->owner);
  for (uint32_t b = 0; m->label_codes && b < m->dimension; b++) release_code(m->label_codes[b], m->owner);
  for (uint32_t b = 0; m->alphs && b < m->dimension; b++) release_alph_o(m->alphs[b], m->owner);
  if (m->owner == -1) {
    // A rebuild: the vector's bytes are the image's, its record the rebuild's.
    free_mem(m->bits);
  } else if (m->bits) {
    free_array(m->bits);
  }
  free_predicted_int_array(m->positions);
  // A rebuild's props record is its own, the arrays the image's.
  if (m->owner == -1) free_mem(m->props);
  else free_props_fso(m->props);
  free_mem(m->label_codes);
  free_mem(m->alphs);
  free_mem(m);
}

void release_mul_hf(mul_hf* m, int32_t owner) {
  if (!m) return;
  // With more than one reference, a matching key lowers the count and any other key changes
  // nothing. With a count of 0 or 1 the record is freed without comparing keys.
  if (m->refcount > 1) {
    if (owner == m->owner) m->refcount--;
    return;
  }
  free_mul_hf(m);
}

// ---- memory image

namespace {

uint64_t code_size(code_o* c) { return c->serialized_size ? c->serialized_size(c) : 0; }

}  // namespace

// Must add up the same blocks that serialize_mul_hf writes. Rounding each block alone gives the
// same total as rounding the running position, since every block starts at a multiple of 8: after
// the 88-byte record, a 21-byte block ends at 109, rounded to 112, which is 88 + 24.
uint64_t serialized_size_mul_hf(mul_hf* m) {
  uint64_t size = sizeof(mul_hf) + align8_size(serialized_size_props_fso(m->props));
  size += align8_size(get_serialized_size_bit_vector(m->bits));
  size += align8_size(code_size(m->type_code));
  size += align8_size(8 * (uint64_t)m->dimension);
  for (uint32_t b = 0; b < m->dimension; b++) size += align8_size(code_size(m->label_codes[b]));
  size += align8_size(code_size(m->arrival_code));
  size += align8_size(get_serialized_size_predicted_int_array(m->positions));
  size += align8_size(8 * (uint64_t)m->dimension);
  for (uint32_t b = 0; b < m->dimension; b++)
    if (m->alphs[b]) size += align8_size(size_serialized_alph_o(m->alphs[b]));
  return size;
}

uint64_t serialize_mul_hf(void* block, mul_hf* m) {
  char* base = (char*)block;
  uint64_t pos = 0;
  uint32_t dim = m->dimension;
  // The record is copied whole, so the counts and source type need no further work; the pointers
  // are then replaced one by one with addresses inside the block.
  mul_hf* image = (mul_hf*)place_block(base, &pos, m, sizeof(mul_hf));
  image->pad = 0;
  image->props = (fso_props*)(base + pos);
  pos = align8_size(pos + serialize_props_fso(base + pos, m->props));
  image->bits = (bit_vector*)(base + pos);
  pos = align8_size(pos + serialize_bit_vector(base + pos, m->bits));
  bool ok = true;
  // Writes one code at the current position and returns its address there. A size of 0 marks the
  // image as failed, but writing goes on and the failure shows in the final return value.
  auto code = [&](code_o* c) {
    code_o* at = (code_o*)(base + pos);
    uint64_t n = serialize_code_o(at, c);
    ok = ok && n != 0;
    pos = align8_size(pos + n);
    return at;
  };
  image->type_code = code(m->type_code);
  // The reference array is placed before the codes it lists, so its entries are filled in as each
  // code lands.
  code_o** refs = (code_o**)place_block(base, &pos, m->label_codes, 8 * (uint64_t)dim);
  image->label_codes = refs;
  for (uint32_t b = 0; b < dim; b++) refs[b] = code(m->label_codes[b]);
  image->arrival_code = code(m->arrival_code);
  image->positions = (predicted_int_array*)(base + pos);
  pos = align8_size(pos + serialize_predicted_int_array(base + pos, m->positions));
  alph_o** alphs = (alph_o**)place_block(base, &pos, m->alphs, 8 * (uint64_t)dim);
  image->alphs = alphs;
  for (uint32_t b = 0; b < dim; b++) {
    // The copied array already holds null for this band, and that null is how the rebuild knows
    // there is no alphabet image to expect.
    if (!m->alphs[b]) continue;
    alphs[b] = (alph_o*)(base + pos);
    pos = align8_size(pos + serialize_alph_o(base + pos, m->alphs[b]));
  }
  return ok ? pos : 0;
}

// Walks the image in the order serialize_mul_hf wrote it, keeping in pos the place where the next
// block must start. Each recorded pointer, once moved, has to equal at + pos, so blocks cannot
// overlap or be out of order. A change to the layout has to be made in both functions and in
// serialized_size_mul_hf.
mul_hf* offset_pointers_in_range_mul_hf(void* image, image_move move, image_range range) {
  using read_only_format::props_image_inside;
  if (!image_aligned(image, 8) || !image_range_holds(range, image, sizeof(mul_hf))) return corrupt(nullptr);
  mul_hf rec;
  memcpy(&rec, image, sizeof rec);
  uint32_t dim = rec.dimension;
  char* at = (char*)image;
  bool checked = range.begin || range.end;
  // Turns an address recorded at writing time into the present one. For an image written at 1000
  // and now at 5000, the props recorded at 1088 become 5088, which is at + 88.
  auto moved = [&](const void* p) { return (char*)offset_pointer(p, move.magnitude, move.direction); };
  if (dim == 0 || dim > MUL_HF_MAX_BANDS) return corrupt(nullptr);
  mul_hf* r = (mul_hf*)alloc_zeroed_mem(sizeof(mul_hf));
  if (!r) return nullptr;
  // Set before anything can fail, so that free_mul_hf treats the record as a rebuild and leaves
  // the image's bytes alone.
  r->owner = -1;
  r->dimension = dim;
  r->reserved = rec.reserved;
  r->nb_states = rec.nb_states;
  r->nb_transitions = rec.nb_transitions;
  r->source_type = rec.source_type;
  r->label_codes = (code_o**)alloc_zeroed_mem(8 * (uint64_t)dim);
  r->alphs = (alph_o**)alloc_zeroed_mem(8 * (uint64_t)dim);
  if (!r->label_codes || !r->alphs) {
    free_mul_hf(r);
    return nullptr;
  }
  uint64_t pos = sizeof(mul_hf);
  // Each block where the previous ones end.
  const fso_props* props = (const fso_props*)moved(rec.props);
  if ((char*)props != at + pos || (checked && !props_image_inside(props, move, range)) ||
      !(r->props = clone_props_fso(props, move.magnitude, move.direction, nullptr)) || r->props->dimension != dim)
    return corrupt(r);
  pos += align8_size(serialized_size_props_fso(r->props));
  bit_vector* bits = (bit_vector*)moved(rec.bits);
  // The vector's record must be in range before byte_size is read from it; that size then bounds
  // the data, which has to follow the record directly.
  if ((char*)bits != at + pos || !image_range_holds(range, bits, sizeof(bit_vector))) return corrupt(r);
  if (!(r->bits = (bit_vector*)alloc_mem(sizeof(bit_vector)))) return corrupt(r);
  memcpy(r->bits, bits, sizeof(bit_vector));
  r->bits->data = r->bits->byte_size ? (uint8_t*)moved(r->bits->data) : nullptr;
  if (r->bits->byte_size && ((char*)r->bits->data != at + pos + sizeof(bit_vector) ||
                             !image_range_holds(range, r->bits->data, r->bits->byte_size)))
    return corrupt(r);
  pos += align8_size(get_serialized_size_bit_vector(r->bits));
  // Rebuilds the code expected at pos and steps past it by the size the rebuilt code reports. Null
  // means a misplaced or unusable code, and pos is then left as it was.
  auto code = [&](const void* recorded) -> code_o* {
    const code_o* c = (const code_o*)moved(recorded);
    if ((char*)c != at + pos) return nullptr;
    code_o* built = offset_pointers_in_range_code_o(c, move, range);
    if (built) pos += align8_size(built->serialized_size ? built->serialized_size(built) : 0);
    return built;
  };
  if (!(r->type_code = code(rec.type_code))) return corrupt(r);
  code_o* const* refs = (code_o* const*)moved(rec.label_codes);
  if ((char*)refs != at + pos || !image_range_holds(range, refs, 8 * (uint64_t)dim)) return corrupt(r);
  pos += align8_size(8 * (uint64_t)dim);
  for (uint32_t b = 0; b < dim; b++)
    if (!(r->label_codes[b] = code(load_at<code_o*>(refs, 8 * (uint64_t)b)))) return corrupt(r);
  if (!(r->arrival_code = code(rec.arrival_code))) return corrupt(r);
  const predicted_int_array* positions = (const predicted_int_array*)moved(rec.positions);
  if ((char*)positions != at + pos ||
      !(r->positions = offset_pointers_in_range_predicted_int_array(positions, move, nullptr, range)))
    return corrupt(r);
  pos += align8_size(get_serialized_size_predicted_int_array(r->positions));
  alph_o* const* alphs = (alph_o* const*)moved(rec.alphs);
  if ((char*)alphs != at + pos || !image_range_holds(range, alphs, 8 * (uint64_t)dim)) return corrupt(r);
  pos += align8_size(8 * (uint64_t)dim);
  for (uint32_t b = 0; b < dim; b++) {
    alph_o* a = load_at<alph_o*>(alphs, 8 * (uint64_t)b);
    // Tested on the recorded value, before moving it, because a null shifted by the move would no
    // longer be null.
    if (!a) continue;
    if (moved(a) != at + pos || !image_range_holds(range, at + pos, 8)) return corrupt(r);
    if (!(r->alphs[b] = offset_pointers_alph_o_with_plmr(at + pos, move.magnitude, move.direction, nullptr)))
      return corrupt(r);
    // The automaton holds its alphabets, as one read from a stream does, so an
    // automaton that shares one and is given back leaves it in place.
    add_ref_alph_o(r->alphs[b]);
    pos += align8_size(size_serialized_alph_o(r->alphs[b]));
    if (!image_range_holds(range, at, pos)) return corrupt(r);
  }
  // The placement tests say nothing about the contents, so the codes and positions get the same
  // test as after a stream read.
  if (!tables_hold(r)) return corrupt(r);
  return r;
}

mul_hf* offset_pointers_mul_hf_with_plmr(void* image, uint64_t delta, int32_t direction, plmr*) {
  // The empty range leaves out the props range check, but the placement tests and tables_hold
  // still run.
  return offset_pointers_in_range_mul_hf(image, image_move{delta, direction}, image_range{nullptr, nullptr});
}
