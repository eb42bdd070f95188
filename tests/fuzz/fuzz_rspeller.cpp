// Rule spellers read from their stored form, rebuilt over memory images,
// made from configuration lines, and run over queries of any bytes.
//
// Stream inputs: the selector (reader 0), then the stored form; a rule
// speller read corrects a few queries, is written back and read again, and
// the second writing gives the same bytes. Image inputs: the selector
// (reader 1), the 8-byte address the image was written at, then the image;
// the checked rebuild runs with and without a region. Line inputs: the
// selector (reader 2), then a configuration line, loaded with the kit's files
// in place (lines naming a path outside the kit's directory are skipped).
// Query inputs: the selector (reader 3), then a query corrected by a kit rule
// speller holding every resource.
#include <stdlib.h>
#include <string.h>

#include "harness.h"
#include "termlookup/classifier/classifier.h"
#include "base/regions/plmr.h"
#include "spelling/rspeller/rspeller.h"
#include "spelling/rspeller/rspeller_kit.h"
#include "spelling/speller/speller.h"
#include "spelling/speller/thread_speller.h"
#include "scratch_dir.h"

namespace {

enum reader : uint32_t { STREAM, IMAGE, LINE, QUERY, READERS };

void correct(rspeller* rs, const char* query, uint32_t merge) {
  rspeller_state* st = new_rspeller_state();
  rspeller_scratch* sc = new_rspeller_scratch();
  rspeller_options options{0, 0, 2, 0, merge, 0};
  if (st && sc) {
    correct_text_rspeller(st, query, rs, &options, sc);
    if (st->group_count > st->token_count) abort();  // groups never overlap
  }
  free_rspeller_state(st, 0);
  free_rspeller_scratch(sc, 0);
}

void use(rspeller* rs) {
  for (const char* q : {"helo wrld", "nu yrk", "big apple", "bas eball", ""}) correct(rs, q, 1);
}

std::string written(const rspeller* rs) {
  return fuzz::written([&](FILE* f) { rspeller_kit::write_stored(f, rs); });
}

void round_trip(rspeller* rs, bool regular) {
  std::string first = written(rs);
  FILE* f = fuzz::open_bytes((const uint8_t*)first.data(), first.size(), regular);
  rspeller* again = read_rspeller(f);
  fuzz::close_bytes(f);
  // A member whose own parts do not round-trip is that part's fault: only a record read back is compared.
  if (again && written(again) != first) abort();
  free_rspeller(again, 0);
}

rspeller_kit::stream_spec kit_spec(uint32_t version) {
  rspeller_kit::stream_spec s;
  s.version = version;
  s.speller.words = {"hello", "world", "new", "york", "baseball", "base", "ball", "nu"};
  s.speller.accents = false;
  s.compound = "york,new/_x;120:\n";
  s.blacklist = version == 3 ? "wrld,1\n" : "";
  return s;
}

std::string form(const rspeller_kit::stream_spec& s) {
  scratch_dir dir;
  std::vector<uint8_t> b = rspeller_kit::stored(dir, s);
  return std::string(b.begin(), b.end());
}

// The kit's files in the fuzz scratch directory, written once.
const std::string& kit_dir() {
  static std::string dir;
  if (!dir.empty()) return dir;
  dir = std::string(fuzz::scratch_dir()) + "/";
  scratch_dir tmp;
  auto put = [&](const char* name, const std::string& bytes) {
    fuzz::write_file(dir + name, (const uint8_t*)bytes.data(), bytes.size());
  };
  put("main.rs", rspeller_kit::file_bytes([] {
        scratch_dir d;
        return rspeller_kit::stored(d, kit_spec(3));
      }()));
  for (const char* name : {"var.cl", "freq.cl", "comp.cl"}) {
    std::string path = rspeller_kit::classifier_file(tmp, name, "colr,color:colour\nhelo,10\nnew/york,x\n");
    FILE* f = fopen(path.c_str(), "rb");
    std::string bytes;
    char buf[4096];
    size_t n;
    while (f && (n = fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, n);
    if (f) fclose(f);
    put(name, bytes);
  }
  put("words.txt", "qqword\r\nzzword\n");
  put("freq.txt", "hello,4\nnew/york,9\n");
  return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  uint32_t which = fuzz::pick(data[0], READERS);
  if (which == STREAM) {
    bool regular = fuzz::regular_file(data[0]);
    FILE* f = fuzz::open_bytes(data + 1, size - 1, regular);
    if (rspeller* rs = read_rspeller(f)) {
      use(rs);
      round_trip(rs, regular);
      free_rspeller(rs, 0);
    }
    fuzz::close_bytes(f);
    return 0;
  }
  if (which == LINE) {
    std::string line = fuzz::text_of(data + 1, size - 1);
    line = line.substr(0, strlen(line.c_str()));
    // Every path stays in the kit's directory (no device or pipe is opened).
    if (line.find('/') != std::string::npos || line.find('\\') != std::string::npos) return 0;
    if (rspeller* rs = load_from_line_rspeller(line.c_str(), kit_dir().c_str())) {
      use(rs);
      free_rspeller(rs, rs->owner);
    }
    return 0;
  }
  if (which == QUERY) {
    static rspeller* kit = [] {
      std::string b = form(kit_spec(3));
      FILE* f = fuzz::open_bytes((const uint8_t*)b.data(), b.size(), true);
      rspeller* rs = read_rspeller(f);
      fuzz::close_bytes(f);
      return rs;
    }();
    if (!kit) abort();
    std::string q = fuzz::text_of(data + 1, size - 1);
    correct(kit, q.c_str(), data[0] & 0x80 ? 1 : 0);
    return 0;
  }
  fuzz::image_input in;
  if (!fuzz::read_image_input(data + 1, size - 1, &in)) return 0;
  plmr* region = new_plmr(65536);
  for (plmr* r : {(plmr*)nullptr, region})
    if (rspeller* rs = offset_pointers_in_range_rspeller((const rspeller*)in.base, in.move, r, in.range)) {
      use(rs);
      free_rspeller(rs, 0);
    }
  free_plmr(region);
  return 0;
}

void fuzz_seeds(std::vector<std::string>& out) {
  fuzz::quiet_errors();
  fuzz::add_seed(out, STREAM, form(kit_spec(3)));  // seeds are cut at every length: one stream is plenty
  std::string b = form(kit_spec(3));
  FILE* f = fuzz::open_bytes((const uint8_t*)b.data(), b.size(), true);
  rspeller* rs = read_rspeller(f);
  fuzz::close_bytes(f);
  if (rs) {
    // The image without its speller: a cut speller image reaches the gene map's
    // rebuild, which relocates its automaton unchecked (left to the FSO layer).
    speller* sp = rs->speller->sp;
    rs->speller->sp = nullptr;
    spell_kit::image_out image(1 << 20);
    if (rspeller_kit::image(image, rs))
      out.push_back(std::string(1, (char)IMAGE) + fuzz::image_bytes(image.base(), image.base(), image.used));
    rs->speller->sp = sp;
    free_rspeller(rs, 0);
  }
  // Every cut of a line that names main.rs loads it: two lines cover every key.
  for (const char* line :
       {"en:VARIATIONS=var.cl,SIMPLE_FREQ=freq.cl,RESTRICT_WHITESPACE_TO_COMPOUND=1,USER_DIC=words.txt,"
        "EXCLUDED_WORDS=words.txt,BLACKLISTED_SUGG=var.cl,main.rs",
        "en:PREDEFINED=freq.txt,COMP_PREDEFINED=comp.cl,USER_SIMPLE_FREQ=freq.txt,USER_COMPOUND_FREQ=freq.txt,"
        "COMPOUND_FREQ=comp.cl,main.rs"})
    fuzz::add_seed(out, LINE, line);
  for (const char* q : {"helo wrld", "nu yrk big apple", "bas eball", "a b c d e f"}) fuzz::add_seed(out, QUERY, q);
}
