// The allocation-failure sweep (oom_sweep.h) over the thread speller bundle's
// stored-form reader.
#include <string>

#include "oom_sweep.h"
#include "qbspell/cspeller/cspeller.h"
#include "qbspell/speller/speller.h"
#include "qbspell/speller/thread_speller.h"
#include "spell_kit/spell_kit.h"

using namespace oom;

TEST(OutOfMemory, ThreadSpellerReader) {
  spell_kit::speller_spec s;
  s.words = {"hello", "world"};
  s.phases = 1;
  s.tokenizers = false;
  s.matcher = false;
  s.user_dics = {};
  speller* live = spell_kit::kit_speller(s);
  std::vector<uint8_t> sp = spell_kit::speller_bytes(live);
  spell_kit::free_kit_speller(live);
  std::vector<uint8_t> cs = spell_kit::cspeller_bytes({{"cat"}});
  std::vector<uint8_t> bytes;
  spell_kit::append_words(bytes, {THREAD_SPELLER_TAG, THREAD_SPELLER_VERSION, SPELLER_TAG});
  bytes.insert(bytes.end(), sp.begin(), sp.end());
  spell_kit::append_words(bytes, {CSPELLER_TAG});
  bytes.insert(bytes.end(), cs.begin(), cs.end());
  sweep("read_thread_speller",
        stream_loader<thread_speller>(std::string(bytes.begin(), bytes.end()), read_thread_speller,
                                      [](FILE* f, thread_speller* ts) {
                                        write_uint32_stream(f, THREAD_SPELLER_TAG);
                                        write_uint32_stream(f, THREAD_SPELLER_VERSION);
                                        write_uint32_stream(f, SPELLER_TAG);
                                        spell_kit::write_speller(f, ts->sp);
                                        write_uint32_stream(f, CSPELLER_TAG);
                                        spell_kit::write_cspeller(f, ts->cs);
                                      },
                                      [](thread_speller* ts) { free_thread_speller(ts, 0); }));
}
