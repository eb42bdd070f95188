// Character-map sets: the stored body, its byte maps and two-byte tables, and
// the rebuild over a memory image; each result then converts a sample. Also
// the case semantics through encodings, which then lower-cases samples. What
// reads or is rebuilt is written, read back and written again: both forms must
// be equal.
//
// A whole body holds twelve Japanese and three 512 KiB two-byte tables before
// its byte maps, more than a fuzz input: the BODY_TAIL reader puts the input
// after a fixed head (tag, version 2, twelve refused Japanese tables, three
// zero tables), so the input is the ISO-8859 count and the entries. IMAGE
// inputs are the 8-byte address the image was written at, then the image.
#include <string.h>

#include <vector>

#include "harness.h"
#include "record_check.h"
#include "encoding/case_semantic_ext/case_semantic_ext.h"
#include "encoding/chmap/chmap.h"
#include "encoding/chmap/chmap_convert.h"
#include "memory/mem/mem.h"
#include "base/regions/plmr.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_ustring.h"
#include "base/encoding/encoding.h"
#include "base/stream/stream.h"
#include "tokenizers/case/case_semantic.h"

namespace {

enum reader : uint32_t { BODY, BODY_TAIL, BYTE_MAP, GB_TAB, IMAGE, CASE_SEMANTIC_EXT, READERS };

void put32(std::string& s, uint32_t v) {
  for (int i = 0; i < 4; i++) s.push_back((char)(v >> (8 * i)));
}

const std::string& body_head() {
  static const std::string head = [] {
    std::string s;
    put32(s, CHMAP_TAG);
    put32(s, 2);
    for (int k = 0; k < 12; k++) put32(s, 1), put32(s, 1);  // refused: wrong tag, version read
    s.append(3 * 524288, '\0');
    return s;
  }();
  return head;
}

// Converts a sample through every kind of table cm may hold.
void use(const chmap* cm) {
  fuzz::check_record(
      (chmap*)cm, read_chmap, [](FILE* g, chmap* x) { write_chmap(g, x); },
      [](chmap* x) { release_chmap(x, x->owner); });
  static const uint32_t ids[] = {3, 4, 5, 10, 11, 12, 27, 28, 54, 58, 59, 79, 67, 75, 76};
  d_string* out = new_d_string(16);
  d_ustring* u = new_d_ustring(16);
  const uint16_t units[] = {'a', 0xE9, 0x416, 0x4E00, 0x20AC, 0xFFFD, 0};
  for (uint32_t id : ids) {
    map_map_chmap(out, "ab\xe9\xa4\x40\xff\x81", ENCODING_UTF8, id, cm);
    touni16_map_chmap(u, "\xb0\xa1z", 0, id, cm);
    fromuni16_map_chmap(out, units, id, cm);
  }
  free_d_ustring(u);
  free_d_string(out);
}

void read_one(uint32_t k, const uint8_t* data, size_t size, bool regular) {
  if (k == IMAGE) {
    fuzz::image_input in;
    if (!fuzz::read_image_input(data, size, &in)) return;
    plmr* region = new_plmr(4096);
    bool in_region = size & 1;
    chmap* cm = clone_chmap_in_range((const chmap*)in.base, in.move, in_region ? region : nullptr, in.range);
    if (cm) {
      use(cm);
      release_chmap(cm, cm->owner);
    }
    free_plmr(region);
    return;
  }
  FILE* f;
  if (k == BODY_TAIL) {
    // The head stays in one buffer; the input goes after it (a memory stream).
    static std::string bytes = body_head();
    bytes.resize(body_head().size());
    bytes.append((const char*)data, size);
    f = fmemopen(&bytes[0], bytes.size(), "rb");
    if (!f) return;
  } else {
    f = fuzz::open_bytes(data, size, regular);
  }
  switch (k) {
    case BODY:
    case BODY_TAIL:
      if (chmap* cm = read_chmap(f)) {
        use(cm);
        release_chmap(cm, 0);
      }
      break;
    case BYTE_MAP:
      if (byte_map* m = read_byte_map(f)) {
        // Held by a set of its own, which gives it back.
        chmap holder{};
        holder.named[CHMAP_CP1251] = m;
        use(&holder);
        chmap* cm = (chmap*)alloc_zeroed_mem(sizeof(chmap));
        if (cm) cm->named[CHMAP_CP1251] = m;
        release_chmap(cm, 0);
        if (!cm) free_mem(m->code_points), free_mem(m->reverse), free_mem(m);
      }
      break;
    case GB_TAB:
      if (gb_tab* t = read_gb_tab(f)) {
        fuzz::check_record(t, read_gb_tab, [](FILE* g, gb_tab* x) { write_gb_tab(g, x); }, free_gb_tab);
        free_gb_tab(t);
      }
      break;
    case CASE_SEMANTIC_EXT:
      if (case_semantic_ext* cse = read_case_semantic_ext(f)) {
        d_string* out = new_d_string(16);
        d_string* work = new_d_string(16);
        for (const char* text : {"\xc3\x89" "COLE", "ab\xff", ""})
          tolower_all_brute_case_semantic_ext(out, text, cse, work);
        free_d_string(out);
        free_d_string(work);
        fuzz::check_record(cse, read_case_semantic_ext, write_case_semantic_ext,
                           [](case_semantic_ext* x) { release_case_semantic_ext(x, 0); });
        release_case_semantic_ext(cse, 0);
      }
      break;
  }
  fuzz::close_bytes(f);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  read_one(fuzz::pick(data[0], READERS), data + 1, size - 1, fuzz::regular_file(data[0]));
  return 0;
}

void fuzz_seeds(std::vector<std::string>& out) {
  using fuzz::add_seed;
  using fuzz::written;
  // A byte map of the upper half moved by one, as the writer makes it.
  std::string map_bytes;
  put32(map_bytes, BYTE_MAP_TAG);
  put32(map_bytes, 1);
  for (uint32_t b = 0; b < 256; b++) {
    uint32_t cp = b < 0x80 ? b : 0x400 + b - 0x80;
    map_bytes.push_back((char)(cp & 0xFF));
    map_bytes.push_back((char)(cp >> 8));
  }
  put32(map_bytes, 0x400);
  put32(map_bytes, 0);
  put32(map_bytes, 128);
  for (uint32_t i = 0; i < 128; i++) map_bytes.push_back((char)(0x80 + i));
  FILE* f = tmpfile();
  fwrite(map_bytes.data(), 1, map_bytes.size(), f);
  rewind(f);
  byte_map* m = read_byte_map(f);
  fclose(f);
  if (!m) return;
  std::string map_form = written([&](FILE* g) { write_byte_map(g, m); });
  add_seed(out, BYTE_MAP, map_form);
  // The tail of a body: two ISO-8859 entries, both empty, and the named slots
  // (every tail reads the whole head: one seed, and a short one). The byte
  // maps themselves are BYTE_MAP's.
  chmap* cm = (chmap*)alloc_zeroed_mem(sizeof(chmap));
  cm->iso_count = 2;
  cm->iso = (byte_map**)alloc_zeroed_mem(2 * sizeof(byte_map*));
  std::string body = written([&](FILE* g) { write_chmap(g, cm); });
  out.push_back(std::string(1, (char)BODY_TAIL) + body.substr(body.size() - (4 + 2 * 4 + 41 * 4)));
  add_seed(out, BODY, body.substr(0, 64));
  std::string pairs;
  for (uint32_t i = 0; i < 8; i++) put32(pairs, 0x4E00 + i), put32(pairs, 0xA440 + i);
  add_seed(out, GB_TAB, pairs);
  // Case semantics through encodings, its chmap cut after its header (every
  // chmap reads three whole two-byte tables: one seed).
  FILE* t = tmpfile();
  fputs("CASE_STANDARD\nEe \xC9\xE9\nCc\n\n", t);
  rewind(t);
  case_semantic* cs = load_from_txt_stream_case_semantic(t);
  fclose(t);
  if (cs) {
    std::string cse_form;
    put32(cse_form, CASE_SEMANTIC_EXT_TAG);
    put32(cse_form, 1);
    cse_form += written([&](FILE* g) { write_case_semantic(g, cs); });
    put32(cse_form, 3);
    put32(cse_form, 85);
    cse_form += body.substr(0, 8);
    out.push_back(std::string(1, (char)(0x80 | CASE_SEMANTIC_EXT)) + cse_form);
    free_case_semantic(cs, 0);
  }
  // An image of a set holding byte maps only.
  cm->iso[1] = nullptr;
  cm->named[CHMAP_KOI8R] = m;
  cm->named[CHMAP_EXTRA] = m;
  uint64_t size = get_serialized_size_chmap(cm);
  std::vector<uint64_t> image(size / 8 + 1);
  serialize_chmap(image.data(), cm);
  add_seed(out, IMAGE, fuzz::image_bytes(image.data(), image.data(), size));
  cm->named[CHMAP_EXTRA] = nullptr;
  cm->named[CHMAP_KOI8R] = nullptr;
  free_mem(cm->iso);
  free_mem(cm);
  free_mem(m->code_points);
  free_mem(m->reverse);
  free_mem(m);
}
