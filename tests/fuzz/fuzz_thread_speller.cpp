// Thread speller bundles read from their stored form and rebuilt over memory
// images, and thesaurus spellers read from theirs.
//
// Stream inputs: the selector (reader 0), then a bundle's stored form; a
// bundle read is used, written back and read again, and the second writing
// gives the same bytes. Image inputs: the selector (reader 1), the 8-byte
// address the image was written at, then the image; the checked rebuild runs
// with and without a region. Thesaurus speller inputs: the selector (reader
// 2), then its stored form.
#include <string.h>

#include "harness.h"
#include "qbmemd/plmr/plmr.h"
#include "qbspell/cspeller/cspeller.h"
#include "qbspell/speller/speller.h"
#include "qbspell/speller/thread_speller.h"
#include "qbspell/thsrs_speller/thsrs_speller.h"
#include "spell_kit/spell_kit.h"

namespace {

enum reader : uint32_t { STREAM, IMAGE, THSRS, READERS };

void use(thread_speller* ts) {
  thread_speller_work* work = new_thread_speller_work();
  for (const char* w : {"hello", "HELLO", "Hello", "XIV", "hellp", "", "cat"}) is_correct_word_thread_speller(w, ts, work);
  free_thread_speller_work(work, 0);
}

void write_bundle(FILE* f, const thread_speller* ts) {
  write_uint32_stream(f, THREAD_SPELLER_TAG);
  write_uint32_stream(f, THREAD_SPELLER_VERSION);
  write_uint32_stream(f, ts->sp ? SPELLER_TAG : 0);
  if (ts->sp) spell_kit::write_speller(f, ts->sp);
  write_uint32_stream(f, ts->cs ? CSPELLER_TAG : 0);
  if (ts->cs) spell_kit::write_cspeller(f, ts->cs);
}

std::string written(const thread_speller* ts) {
  return fuzz::written([&](FILE* f) { write_bundle(f, ts); });
}

void round_trip(thread_speller* ts, bool regular) {
  std::string first = written(ts);
  FILE* f = fuzz::open_bytes((const uint8_t*)first.data(), first.size(), regular);
  thread_speller* again = read_thread_speller(f);
  fuzz::close_bytes(f);
  // A member whose own parts do not round-trip is that part's fault: only a bundle read back is compared.
  if (again && written(again) != first) abort();
  free_thread_speller(again, 0);
}

std::string kit_bundle() {
  spell_kit::speller_spec s;
  s.words = {"hello", "world", "cat"};
  s.phases = 1;
  s.tokenizers = false;
  s.matcher = false;
  speller* live = spell_kit::kit_speller(s);
  std::string speller_bytes = fuzz::written([&](FILE* f) { spell_kit::write_speller(f, live); });
  spell_kit::free_kit_speller(live);
  std::vector<uint8_t> cs = spell_kit::cspeller_bytes({{"cat", "Paris"}});
  std::string out = fuzz::written([&](FILE* f) {
    write_uint32_stream(f, THREAD_SPELLER_TAG);
    write_uint32_stream(f, THREAD_SPELLER_VERSION);
    write_uint32_stream(f, SPELLER_TAG);
  });
  out += speller_bytes;
  out += fuzz::written([&](FILE* f) { write_uint32_stream(f, CSPELLER_TAG); });
  out += std::string(cs.begin(), cs.end());
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  uint32_t which = fuzz::pick(data[0], READERS);
  if (which == STREAM) {
    bool regular = fuzz::regular_file(data[0]);
    FILE* f = fuzz::open_bytes(data + 1, size - 1, regular);
    if (thread_speller* ts = read_thread_speller(f)) {
      use(ts);
      round_trip(ts, regular);
      free_thread_speller(ts, 0);
    }
    fuzz::close_bytes(f);
    return 0;
  }
  if (which == THSRS) {
    FILE* f = fuzz::open_bytes(data + 1, size - 1, fuzz::regular_file(data[0]));
    if (thsrs_speller* ts = read_thsrs_speller(f)) free_thsrs_speller(ts, 0);
    fuzz::close_bytes(f);
    return 0;
  }
  fuzz::image_input in;
  if (!fuzz::read_image_input(data + 1, size - 1, &in)) return 0;
  plmr* region = new_plmr(65536);
  for (plmr* r : {(plmr*)nullptr, region})
    if (thread_speller* ts = offset_pointers_in_range_thread_speller((const thread_speller*)in.base, in.move, r, in.range)) {
      use(ts);
      free_thread_speller(ts, 0);
    }
  free_plmr(region);
  return 0;
}

void fuzz_seeds(std::vector<std::string>& out) {
  fuzz::quiet_errors();
  fuzz::add_seed(out, STREAM, kit_bundle());
  std::string b = kit_bundle();
  FILE* f = fuzz::open_bytes((const uint8_t*)b.data(), b.size(), true);
  thread_speller* ts = read_thread_speller(f);
  fuzz::close_bytes(f);
  if (!ts) return;
  // The image of the bundle with its context speller (the speller's tokenizers have no image here).
  spell_kit::image_out image(1 << 20);
  thread_speller rec = *ts;
  thread_speller* p = image.put(rec);
  memset((uint8_t*)p, 0, 40);
  p->image_base = (uint64_t)(uintptr_t)image.base();
  p->sp = nullptr;
  p->cs = spell_kit::cspeller_image(image, ts->cs);
  out.push_back(std::string(1, (char)IMAGE) + fuzz::image_bytes(image.base(), image.base(), image.used));
  free_thread_speller(ts, 0);
  fuzz::add_seed(out, THSRS, fuzz::written([&](FILE* g) {
    write_uint32_stream(g, THSRS_SPELLER_TAG);
    write_uint32_stream(g, THSRS_SPELLER_VERSION);
  }));
}
