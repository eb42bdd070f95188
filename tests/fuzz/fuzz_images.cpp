// Rebuilds over memory images (the *_in_range forms). An input is the selector,
// the 8-byte address the image was written at, then the image; the target
// copies the image to an 8-aligned buffer, rebuilds over it with that range
// and uses the result. Rebuilds that take a region get one, freed after. What a
// rebuild gives must write, read back and write again to the same bytes (the
// pair table and the language map have no writer of their own).
#include <string.h>

#include "harness.h"
#include "record_check.h"
#include "hash_string_layout.h"
#include "encoding/cjk_maps/cjk_langmap_tab.h"
#include "encoding/cjk_maps/jp_map.h"
#include "containers/frozen_hash/g_hash.h"
#include "containers/hash/hash_long.h"
#include "containers/hash/hash_lset.h"
#include "containers/hash/hash_string.h"
#include "containers/static_hash/static_hash_long.h"
#include "containers/static_hash/static_hash_string.h"
#include "memory/mem/mem.h"
#include "base/regions/plmr.h"
#include "base/array/array_2d.h"
#include "base/array/float_array.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/dstring/d_string_io.h"
#include "base/dstrings/d_strings.h"
#include "base/dstrings/d_ustring.h"
#include "base/static_tables/static_int_lists.h"
#include "unicode/unicode_db/case_mapping.h"
#include "unicode/unicode_db/uni_punc_mapping.h"
#include "bitcodes/bit_vector/bit_vector.h"
#include "bitcodes/code/code_o.h"
#include "bitcodes/code/hf_ascii.h"
#include "bitcodes/code/int_codes.h"
#include "bitcodes/predicted/predicted_int_array.h"

namespace {

// The first input byte is turned into one of these values, and each seed starts with one.
// Reordering them changes what saved inputs test. REBUILDS has to stay last because it is the
// count, 20 here, that the selector is picked against. A new kind needs a case in rebuild_one, and
// in use and round_trip where it can be read or written.
enum rebuild : uint32_t {
  INT_ARRAY, FLOAT_ARRAY, FLOAT_ARRAY_2D, D_STRING, D_STRINGS, STATIC_INT_LISTS, CODE_O, HF_ASCII, PREDICTED,
  HASH_LSET, HASH_LPAIR, HASH_STRING, JP_MAP, CJK_LANGMAP, STATIC_HASH_LONG, STATIC_HASH_STRING, G_HASH_LONG,
  G_HASH_STRING, CASE_MAPPING, UNI_PUNC, REBUILDS
};

// The seeds store these same keys in their string tables and use looks them up again, so lookups
// over an unchanged seed search for keys that were really added.
const char* const KEYS[] = {"a", "l", "w", "zeta", "", "key of some length"};

// Reads through the rebuilt object so that a pointer or size the rebuild should have refused is
// actually followed. The values are dropped, as only the access matters. Sizes come from the
// image, so loops that follow them are capped: an array claiming 1000000 entries gets 4096 reads.
void use(uint32_t k, void* r) {
  switch (k) {
    case INT_ARRAY: {
      int_array* a = (int_array*)r;
      for (uint32_t i = 0; i < a->size && i < 4096; i++) (void)get_int_array(a, i);
      break;
    }
    case FLOAT_ARRAY: {
      float_array* a = (float_array*)r;
      float out;
      for (uint32_t i = 0; i < a->size && i < 4096; i++) get_float_array(a, i, &out);
      break;
    }
    // Rows 0 to 63 are asked for whatever the dimensions in the image, so the getter also meets
    // rows past the end.
    case FLOAT_ARRAY_2D:
      for (uint32_t row = 0; row < 64; row++) (void)get_float_array_2d((float_array_2d*)r, row, 1);
      break;
    case D_STRING: {
      d_string* s = (d_string*)r;
      // The search may touch up to len bytes and stops at the first zero. An object with no buffer
      // or no length is left out, because memchr needs a valid pointer.
      if (s->buf && s->len) (void)memchr(s->buf, 0, s->len);
      break;
    }
    case D_STRINGS: {
      d_string* out = new_d_string(8);
      for (uint32_t i = 0; i < 64; i++) get_d_strings(out, (d_strings*)r, i);
      free_d_string(out);
      break;
    }
    case STATIC_INT_LISTS: {
      static_int_lists* t = (static_int_lists*)r;
      // Both loops follow counts from the image. The length is fetched once for each list, and at
      // most 64 of its entries are read.
      for (uint32_t i = 0; i < t->list_count && i < 4096; i++)
        for (uint32_t j = 0, n = get_length_static_int_lists(t, i); j < n && j < 64; j++)
          (void)get_static_int_lists(t, i, j);
      break;
    }
    case CODE_O: {
      code_o* c = (code_o*)r;
      bit_vector* v = new_bit_vector(128);
      for (uint32_t i = 0; i < 128; i += 3) set_bit_vector(v, i, 1);
      uint32_t length = 0;
      // Each decode starts where the last one ended. A reported length of 0 moves on by one bit,
      // since otherwise pos would stay put and the loop would never end. The last possible start,
      // 95, still has 33 of the 128 bits ahead of it.
      for (uint32_t pos = 0; pos < 96; pos += length ? length : 1) c->decode(c, v, pos, &length);
      free_array(v);
      break;
    }
    case HF_ASCII: {
      bit_vector* v = new_bit_vector(128);
      for (uint32_t i = 0; i < 128; i += 3) set_bit_vector(v, i, 1);
      uint32_t length = 0;
      // The same walk as for CODE_O, with the same one-bit step when the length is 0.
      for (uint32_t pos = 0; pos < 96; pos += length ? length : 1) decode_bv_hf_ascii((hf_ascii*)r, v, pos, &length);
      free_array(v);
      break;
    }
    case PREDICTED: {
      predicted_int_array* a = (predicted_int_array*)r;
      for (uint32_t i = 0; i < a->n && i < 4096; i++) (void)get_predicted_int_array(i, a);
      break;
    }
    case HASH_LSET: {
      // No length is passed, and each list ends with 100000001 just as the sets stored by the
      // seeds do. The first two lists equal the sets of the first seed table, and the third holds
      // the ending value alone.
      const uint32_t lists[][3] = {{1, 2, 100000001}, {7, 100000001}, {100000001}};
      for (const uint32_t* l : lists) (void)find_set_hash_lset((hash_lset*)r, l);
      break;
    }
    case HASH_LPAIR:
      for (uint32_t a = 0; a < 8; a++) (void)find_pair_hash_lpair((hash_lpair*)r, a, a + 1);
      break;
    case HASH_STRING: {
      hash_string* t = (hash_string*)r;
      d_string* out = new_d_string(8);
      for (const char* key : KEYS) {
        (void)find_hash_string(key, t);
        (void)find_id_by_scan_hash_string(key, t);
      }
      // Sixteen ids are asked of a table that the seeds fill with six keys, so ids without a key
      // are covered as well.
      for (uint32_t id = 0; id < 16; id++) get_key_hash_string(out, id, t);
      free_d_string(out);
      break;
    }
    case JP_MAP: {
      d_ustring* u = new_d_ustring(8);
      // The length 7 is two double-byte characters, a space and two letters. The first pair, 82
      // A0, is the entry the seed map sets; the second, 88 9F, is not set there.
      sjis_to_unicode_jp_map(u, "\x82\xa0\x88\x9f ab", 7, (jp_map*)r);
      free_d_ustring(u);
      break;
    }
    case CJK_LANGMAP: {
      d_ustring* u = new_d_ustring(8);
      set_chars_d_ustring(u, "\xb0\xa1\xb0\xa2 \xa4\xa2");
      int32_t code;
      identify_cjk_langmap_tab(&code, u, (cjk_langmap_tab*)r, nullptr, 0);
      free_d_ustring(u);
      break;
    }
    case STATIC_HASH_LONG:
      // The seed table holds the multiples of 5 from 0 to 40, so over an unchanged seed this range
      // gives 9 keys that are present and 55 that are not.
      for (uint32_t key = 0; key < 64; key++) (void)find_static_hash_long(key, (static_hash_long*)r);
      break;
    case STATIC_HASH_STRING: {
      d_string* out = new_d_string(8);
      for (const char* key : KEYS) (void)find_static_hash_string(key, (static_hash_string*)r);
      for (uint32_t id = 0; id < 16; id++) get_key_static_hash_string(out, id, (static_hash_string*)r);
      free_d_string(out);
      break;
    }
    case G_HASH_LONG:
      for (uint32_t key = 0; key < 64; key++) (void)find_g_hash_long(key, (g_hash_long*)r);
      break;
    case G_HASH_STRING:
      for (const char* key : KEYS) (void)find_g_hash_string(key, (g_hash_string*)r);
      break;
    case CASE_MAPPING: {
      d_string* out = new_d_string(8);
      // The text mixes ASCII capitals with two-byte UTF-8 capitals, U+00C0 and U+03A9, so both
      // single-byte and multi-byte paths are taken.
      tolower_utf8_case_mapping(out, "\xc3\x80 AbC \xce\xa9", (case_mapping*)r);
      free_d_string(out);
      break;
    }
    // Nothing is looked up for this kind; round_trip is what reads through it.
    case UNI_PUNC:
      break;
  }
}

// Picks the rebuild for kind k. A null result means the image was refused, and the caller then
// skips every later step. CODE_O and G_HASH_LONG are the two kinds that are not handed the region,
// which is why release_one has to know them.
void* rebuild_one(uint32_t k, const void* image, image_move move, plmr* region, image_range range) {
  switch (k) {
    case INT_ARRAY: return copy_int_array_in_range(image, move, region, range);
    case FLOAT_ARRAY: return copy_float_array_in_range(image, move, region, range);
    case FLOAT_ARRAY_2D: return copy_float_array_2d_in_range(image, move, region, range);
    case D_STRING: return copy_d_string_in_range(image, move, region, range);
    case D_STRINGS: return copy_d_strings_in_range(image, move, region, range);
    case STATIC_INT_LISTS: return copy_static_int_lists_in_range(image, move, region, range);
    case CODE_O: return offset_pointers_in_range_code_o((const code_o*)image, move, range);
    case HF_ASCII: return offset_pointers_in_range_hf_ascii((const hf_ascii*)image, move, region, range);
    case PREDICTED:
      return offset_pointers_in_range_predicted_int_array((const predicted_int_array*)image, move, region, range);
    case HASH_LSET: return offset_pointers_in_range_hash_lset((const hash_lset*)image, move, region, range);
    case HASH_LPAIR: return offset_pointers_in_range_hash_lpair((const hash_lpair*)image, move, region, range);
    case HASH_STRING: return offset_pointers_in_range_hash_string((const hash_string*)image, move, region, range);
    case JP_MAP: return offset_pointers_in_range_jp_map((const jp_map*)image, move, region, range);
    case CJK_LANGMAP:
      return offset_pointers_in_range_cjk_langmap_tab((const cjk_langmap_tab*)image, move, region, range);
    case STATIC_HASH_LONG:
      return offset_pointers_in_range_static_hash_long((const static_hash_long*)image, move, region, range);
    case STATIC_HASH_STRING:
      return offset_pointers_in_range_static_hash_string((const static_hash_string*)image, move, region, range);
    case G_HASH_LONG: return offset_pointers_in_range_g_hash_long((const g_hash_long*)image, move, range);
    case G_HASH_STRING:
      return offset_pointers_in_range_g_hash_string((const g_hash_string*)image, move, region, range);
    case CASE_MAPPING: return clone_case_mapping_in_range((case_mapping*)image, move, region, range);
    case UNI_PUNC: return clone_uni_punc_mapping_in_range((uni_punc_mapping*)image, move, region, range);
  }
  return nullptr;
}

// Writes what the rebuild gave, reads that back and writes it again: the same bytes.
void round_trip(uint32_t k, void* r) {
  using fuzz::check_record;
  // The releasers given here are for copies read back from a file. The object r itself must
  // survive the check, because it belongs to the region or is still to be passed to release_one.
  switch (k) {
    case INT_ARRAY:
      check_record(
          (int_array*)r, read_int_array, [](FILE* g, int_array* x) { write_int_array(g, x); },
          [](int_array* x) { free_array(x); });
      break;
    case FLOAT_ARRAY:
      check_record(
          (float_array*)r, read_float_array, [](FILE* g, float_array* x) { write_float_array(g, x); },
          [](float_array* x) { free_array(x); });
      break;
    case FLOAT_ARRAY_2D:
      check_record((float_array_2d*)r, read_float_array_2d, write_float_array_2d, free_float_array_2d);
      break;
    case D_STRING:
      check_record(
          (d_string*)r, read_d_string, [](FILE* g, d_string* x) { write_d_string(g, x); }, free_d_string);
      break;
    case D_STRINGS:
      check_record(
          (d_strings*)r, [](FILE* g) { return read_into_d_strings(nullptr, g); }, write_d_strings,
          [](d_strings* x) { free_d_strings(x, 0); });
      break;
    case STATIC_INT_LISTS:
      check_record(
          (static_int_lists*)r, read_static_int_lists, [](FILE* g, static_int_lists* x) { write_static_int_lists(g, x); },
          [](static_int_lists* x) { free_static_int_lists(x, 0); });
      break;
    case CODE_O:
      // Writing and releasing go through the object's own function pointers, because different
      // codes share the code_o type; the seeds alone make two sorts.
      check_record(
          (code_o*)r, read_code_o, [](FILE* g, code_o* x) { x->write(x, g); }, [](code_o* x) { x->release(x, 0); });
      break;
    case HF_ASCII: check_record((hf_ascii*)r, read_hf_ascii, write_hf_ascii, free_hf_ascii); break;
    case PREDICTED:
      check_record((predicted_int_array*)r, read_predicted_int_array, write_predicted_int_array,
                   free_predicted_int_array);
      break;
    case HASH_LSET: check_record((hash_lset*)r, read_hash_lset, write_hash_lset, free_hash_lset); break;
    case HASH_STRING: check_record((hash_string*)r, read_hash_string, write_hash_string, free_hash_string); break;
    case JP_MAP:
      check_record(
          (jp_map*)r, read_bin_jp_map, [](FILE* g, jp_map* x) { write_bin_jp_map(g, x); }, free_jp_map);
      break;
    case STATIC_HASH_LONG:
      check_record((static_hash_long*)r, read_static_hash_long, write_static_hash_long,
                   [](static_hash_long* x) { release_static_hash_long(x, 0); });
      break;
    case STATIC_HASH_STRING:
      check_record((static_hash_string*)r, read_static_hash_string, write_static_hash_string,
                   [](static_hash_string* x) { release_static_hash_string(x, 0); });
      break;
    case G_HASH_LONG: check_record((g_hash_long*)r, read_g_hash_long, write_g_hash_long, free_g_hash_long); break;
    case G_HASH_STRING:
      check_record((g_hash_string*)r, read_g_hash_string, write_g_hash_string,
                   [](g_hash_string* x) { release_g_hash_string(x, 0); });
      break;
    case CASE_MAPPING:
      check_record((case_mapping*)r, read_case_mapping, write_case_mapping,
                   [](case_mapping* x) { release_case_mapping(x, x->owner); });
      break;
    case UNI_PUNC:
      check_record((uni_punc_mapping*)r, read_uni_punc_mapping, write_uni_punc_mapping,
                   [](uni_punc_mapping* x) { release_uni_punc_mapping(x, x->owner); });
      break;
  }
}

// The rebuilds that take no region are released the way their owners release them.
void release_one(uint32_t k, void* r) {
  // These two were rebuilt without the region, so freeing it would not cover them. They are
  // released with -1 here, while a code_o that was built or read from a file is released with 0.
  if (k == CODE_O) ((code_o*)r)->release((code_o*)r, -1);
  if (k == G_HASH_LONG) release_g_hash_long((g_hash_long*)r, -1);
}

using fuzz::add_image;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Declared before everything that uses the image, so it lives until the function returns. The
  // rebuilt object may point into the image, which therefore has to outlast use, round_trip and
  // release_one.
  fuzz::image_input in;
  if (size < 1 || !fuzz::read_image_input(data + 1, size - 1, &in)) return 0;
  uint32_t k = fuzz::pick(data[0], REBUILDS);
  // Made only after the input has been accepted, so the early return has nothing to free.
  plmr* region = new_plmr(4096);
  // The order matters: the object is used and written while it is whole, then released, and the
  // region is freed last because most kinds live in it.
  if (void* r = rebuild_one(k, in.base, in.move, region, in.range)) {
    use(k, r);
    round_trip(k, r);
    release_one(k, r);
  }
  free_plmr(region);
  return 0;
}

// Builds one small object of a kind, takes its image and keeps the object until the end, or frees
// it at once in the loops. The callbacks given to add_image capture locals by reference, so the
// image has to be taken before the object is freed.
void fuzz_seeds(std::vector<std::string>& out) {
  int_array* ia = new_int_array(4);
  // Six values go into an array created with 4, so the image comes from an array filled past the
  // number it was made with.
  for (int32_t i = 0; i < 6; i++) set_int_array(ia, (uint32_t)i, i * 11);
  add_image(out, INT_ARRAY, [&] { return get_serialized_size_int_array(ia); },
            [&](void* d) { return serialize_int_array(d, ia); });
  float_array* fa = new_float_array(3);
  for (uint32_t i = 0; i < 3; i++) set_float_array(fa, i, 1.25f * (float)i);
  add_image(out, FLOAT_ARRAY, [&] { return get_serialized_size_float_array(fa); },
            [&](void* d) { return serialize_float_array(d, fa); });
  d_string* s = new_copy_d_string("image text");
  add_image(out, D_STRING, [&] { return size_serialized_d_string(s); }, [&](void* d) { return serialize_d_string(d, s); });
  static_int_lists* sl = new_builder_static_int_lists(2);
  const uint32_t l1[] = {4, 5, 6}, l2[] = {9};
  add_list_static_int_lists(sl, l1, 3);
  add_list_static_int_lists(sl, l2, 1);
  // The builder has to be finished once both lists are in and before its size is asked for.
  finish_static_int_lists(sl);
  add_image(out, STATIC_INT_LISTS, [&] { return get_serialized_size_static_int_lists(sl); },
            [&](void* d) { return serialize_static_int_lists(d, sl); });
  // The value 3 fills 7 of the 14 places, and the rest include a negative number, a zero and a
  // large value, which gives the code builders a skewed mix. The count 14 is passed by hand below
  // and must follow any change to the array.
  const int32_t values[] = {3, 3, 3, -1, 0, 7, 3, 250, 3, 9, 9, 3, 3, 12};
  code_o* codes[] = {new_code_o_alpha(build_alpha_params(values, 14)), new_code_o_alpha_n(build_alpha_n(values, 14, 3))};
  for (code_o* c : codes) {
    add_image(out, CODE_O, [&] { return c->serialized_size(c); }, [&](void* d) { return serialize_code_o(d, c); });
    c->release(c, 0);
  }
  int32_t freq[256] = {};
  // The cast keeps the index within 0 to 255 where char is signed. For this text the count of e
  // comes to 5, while characters that do not occur stay at 0.
  for (const char* p = "huffman letters, eee"; *p; p++) freq[(uint8_t)*p]++;
  hf_ascii* h = build_hf_ascii(freq);
  add_image(out, HF_ASCII, [&] { return get_serialized_size_hf_ascii(h); },
            [&](void* d) { return serialize_hf_ascii(d, h); });
  const uint32_t rising[] = {10, 20, 31, 39, 52, 60};
  predicted_int_array* pa = build_predicted_int_array(rising, 6);
  add_image(out, PREDICTED, [&] { return get_serialized_size_predicted_int_array(pa); },
            [&](void* d) { return serialize_predicted_int_array(d, pa); });
  hash_lset* ls = new_hash_lset(4, 16);
  const uint32_t s1[] = {1, 2, 100000001}, s2[] = {7, 100000001};
  add_set_hash_lset(ls, s1);
  add_set_hash_lset(ls, s2);
  add_image(out, HASH_LSET, [&] { return size_serialized_hash_lset(ls); },
            [&](void* d) { return serialize_hash_lset(ls, d); });
  {
    // Sets of one length side by side (one changed value from a set stored
    // twice), and a table holding exactly M sets, as one whose doubling failed
    // is saved and read back.
    hash_lset* same = new_hash_lset(8, 16);
    const uint32_t a[] = {1, 2, 100000001}, b[] = {1, 3, 100000001}, c[] = {5, 100000001};
    for (const uint32_t* set : {a, b, c}) add_set_hash_lset(same, set);
    const uint32_t words[] = {106, 9002, 4, 8, 4, 1, 1, 1, 2, 1, 3, 1, 4};
    std::string form;
    // Each word is stored low byte first: 9002, which is 0x232A, becomes 2A 23 00 00. The 13 words
    // make a form of 52 bytes.
    for (uint32_t w : words)
      for (int k = 0; k < 4; k++) form.push_back((char)(w >> (8 * k)));
    FILE* f = fuzz::open_bytes((const uint8_t*)form.data(), form.size(), true);
    hash_lset* full = read_hash_lset(f);
    fuzz::close_bytes(f);
    for (hash_lset* t : {same, full}) {
      // The second table comes from the hand-written words above, so a change to the stored form
      // that makes them unreadable stops here instead of silently losing the seed.
      if (!t) abort();
      add_image(out, HASH_LSET, [&] { return size_serialized_hash_lset(t); },
                [&](void* d) { return serialize_hash_lset(t, d); });
      free_hash_lset(t);
    }
  }
  hash_string* hs = new_hash_string(5, 0);
  // Ids are switched on while the table is still empty, ahead of the first key; use later asks for
  // keys by id.
  enable_ids_hash_string(hs);
  for (const char* key : KEYS) find_or_add_hash_string(key, hs);
  {
    // Elements of 64 bits give the layout buffer 8-byte alignment and 32768 bytes of room. The
    // buffer's address goes to image_bytes along with the image, as the address it was laid out
    // at, and the selector byte is put in front by hand.
    std::vector<uint64_t> buf(4096);
    std::vector<uint8_t> image = lay_out(hs, (uint8_t*)buf.data(), buf.size() * 8);
    out.push_back(std::string(1, (char)HASH_STRING) + fuzz::image_bytes(buf.data(), image.data(), image.size()));
  }
  jp_map* jm = new_jp_map();
  jm->table = new_maptable();
  // The one entry set here is the pair that use converts first.
  jm->table[0x82][0xa0] = 0x3042;
  add_image(out, JP_MAP, [&] { return size_serialized_jp_map(jm); }, [&](void* d) { return serialize_jp_map(d, jm); });
  hash_long* hl = new_hash_long(7);
  for (uint32_t key = 0; key < 9; key++) set_hash_long(hl, key * 5, key);
  // The static table is made from hl, so hl must be filled before this line.
  static_hash_long* shl = new_static_hash_long(hl);
  add_image(out, STATIC_HASH_LONG, [&] { return size_serialized_static_hash_long(shl); },
            [&](void* d) { return serialize_static_hash_long(d, shl); });
  static_hash_string* shs = new_static_hash_string(hs);
  add_image(out, STATIC_HASH_STRING, [&] { return size_serialized_static_hash_string(shs); },
            [&](void* d) { return serialize_static_hash_string(d, shs); });
  g_hash_long* gl = new_g_hash_long(7);
  for (uint32_t key = 0; key < 5; key++) set_g_hash_long(gl, key, key + 1);
  // Freezing comes after the last key and before the image is measured and written; the string
  // table below keeps the same order.
  freeze_g_hash_long(gl);
  add_image(out, G_HASH_LONG, [&] { return size_serialized_g_hash_long(gl); },
            [&](void* d) { return serialize_g_hash_long(d, gl); });
  g_hash_string* gs = new_g_hash_string(7, 0);
  for (const char* key : KEYS) set_g_hash_string(gs, key, 2);
  freeze_g_hash_string(gs);
  add_image(out, G_HASH_STRING, [&] { return size_serialized_g_hash_string(gs); },
            [&](void* d) { return serialize_g_hash_string(d, gs); });

  // Objects are released in the reverse of the order they were made, so each static table goes
  // before the table it was built from.
  release_g_hash_string(gs, 0);
  free_g_hash_long(gl);
  release_static_hash_string(shs, 0);
  release_static_hash_long(shl, 0);
  free_hash_long(hl);
  free_jp_map(jm);
  free_hash_string(hs);
  free_hash_lset(ls);
  free_predicted_int_array(pa);
  free_hf_ascii(h);
  free_static_int_lists(sl, 0);
  free_d_string(s);
  free_array(fa);
  free_array(ia);
}
