// Generalization maps read from streams and rebuilt over memory images, then
// applied to a few texts.
//
// Stream inputs: the selector (reader 0), then the stream form. Image inputs:
// the selector (reader 1), the 8-byte address the image was written at, then
// the image. An image's embedded automaton is rebuilt by the FSO registry,
// which trusts the image below the FSO record; the target therefore clears
// the automaton pointer and fuzzes the map's own record and table checks.
#include <string.h>

#include "harness.h"
#include "containers/alphabet/alph_o.h"
#include "automata/alph_o_fs/alp_ascii.h"
#include "automata/at_dir_13/at_dir_13.h"
#include "automata/at_l13/at_l13.h"
#include "automata/fsobject/fso_build.h"
#include "automata/fsobject/fsobject.h"
#include "automata/gene_map/gene_map.h"
#include "base/regions/plmr.h"
#include "base/dstring/d_string.h"
#include "base/stream/stream.h"

namespace {

enum reader : uint32_t { STREAM, IMAGE, READERS };

void use(gene_map* m) {
  d_string* out = new_d_string(16);
  d_string* scratch = new_d_string(16);
  for (const char* text : {"", "a", "abc", "bad", "eab$c", "zzzzzzzzzzzzzzzz"})
    for (uint32_t keep = 0; keep < 2; keep++) apply_gene_map_fso(out, text, m, keep, scratch);
  free_d_string(out);
  free_d_string(scratch);
}

std::string word(uint32_t v) { return std::string{(char)v, (char)(v >> 8), (char)(v >> 16), (char)(v >> 24)}; }

// The stream form of a map over automaton (null: none) with the cells.
std::string stored(fsobject* automaton, const std::vector<uint32_t>& cells) {
  std::string s = word(GENE_MAP_TAG) + word(101) + word('-') + word(1);
  if (automaton) s += word(543) + fuzz::written([&](FILE* f) { automaton->write(automaton, f); });
  else s += word(0);
  s += word((uint32_t)cells.size());
  for (uint32_t c : cells) s += word(c);
  return s;
}

// A small decision automaton: 'a' then '$' or 'b', 'b', 'c'; every state terminal.
fsobject* decisions() {
  // One band of letters: a byte automaton (at_l13).
  alph_o* letters = new_alph_o_ascii(0);
  fsobject* f = new_fso_from_alphs(1, &letters, 1);
  if (!f) {
    release_alph_o(letters, 0);
    return nullptr;
  }
  for (uint32_t s = 0; s < 6; s++) f->addState(f);
  const uint32_t arcs[][3] = {{0, 'a', 1}, {1, '$', 2}, {1, 'b', 3}, {0, 'b', 4}, {0, 'c', 5}};
  for (const auto& a : arcs) f->addTrans(f, a[0], &a[1], a[2]);
  for (uint32_t s = 0; s < 6; s++) f->setStateType(f, s, s + 1);
  return f;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  if (fuzz::pick(data[0], READERS) == STREAM) {
    FILE* f = fuzz::open_bytes(data + 1, size - 1, fuzz::regular_file(data[0]));
    if (gene_map* m = read_gene_map_fso(f)) {
      use(m);
      release_gene_map_fso(m, 0);
    }
    fuzz::close_bytes(f);
    return 0;
  }
  fuzz::image_input in;
  if (!fuzz::read_image_input(data + 1, size - 1, &in)) return 0;
  if ((const uint8_t*)in.range.end - in.base >= (ptrdiff_t)sizeof(gene_map))
    ((gene_map*)in.buf.data())->automaton = nullptr;
  plmr* region = new_plmr(4096);
  for (plmr* r : {(plmr*)nullptr, region}) {
    if (gene_map* m = offset_pointers_in_range_gene_map_fso((const gene_map*)in.base, in.move, r, in.range)) {
      use(m);
      release_gene_map_fso(m, 0);
    }
  }
  free_plmr(region);
  return 0;
}

void fuzz_seeds(std::vector<std::string>& out) {
  std::vector<uint32_t> cells = {'a', 0x200 | 'S', 'B', 0x200 | '-', 'c', 300, 'q'};
  fsobject* editable = decisions();
  if (!editable) return;
  fuzz::add_seed(out, STREAM, stored(editable, cells));
  fuzz::add_seed(out, STREAM, stored(nullptr, cells));
  if (at_dir_13* d = at_l13_to_at_dir_13((at_l13*)editable->inner, nullptr, 0)) {
    if (fsobject* direct = fso_from_at_dir_13(d)) {
      fuzz::add_seed(out, STREAM, stored(direct, cells));
      direct->releaseFSO(direct, 0);
    } else {
      release_at_dir_13(d, 0);
    }
  }
  editable->releaseFSO(editable, 0);
  // An image: the record, then its table, written at the address of buf.
  std::vector<uint64_t> buf((48 + 1024) / 8);
  gene_map record{};
  record.state = 1;
  record.omission = '-';
  record.table = (uint32_t*)((uint8_t*)buf.data() + 48);
  record.cells_read = (uint32_t)cells.size();
  memcpy(buf.data(), &record, sizeof record);
  memcpy((uint8_t*)buf.data() + 48, cells.data(), cells.size() * 4);
  fuzz::add_seed(out, IMAGE, fuzz::image_bytes(buf.data(), buf.data(), 48 + 1024));
}
