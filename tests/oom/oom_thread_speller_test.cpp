// The allocation-failure sweep (oom_sweep.h) over the stored-form readers of
// the thread speller bundle and the multi-language speller.
#include <string>

#include "oom_sweep.h"
#include "spelling/cspeller/cspeller.h"
#include "spelling/speller/speller.h"
#include "language_id_model.h"
#include "langid/language_id/language_id.h"
#include "spelling/speller/multi_speller.h"
#include "spelling/speller/thread_speller.h"
#include "spell_kit/spell_kit.h"

using namespace oom;

// Stored bundles are put together byte by byte from tags, version words and the written forms of
// small parts, in the order their readers consume them. The live speller and tokenizer serve only
// to produce bytes and are freed before the sweep starts. A loaded thread speller is written back
// in the same layout and compared as bytes. A loaded multi-speller is compared through selected
// fields and a word lookup.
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
  // The layout is tag, version, speller tag, speller bytes, then the cspeller tag and its bytes.
  spell_kit::append_words(bytes, {THREAD_SPELLER_TAG, THREAD_SPELLER_VERSION, SPELLER_TAG});
  bytes.insert(bytes.end(), sp.begin(), sp.end());
  spell_kit::append_words(bytes, {CSPELLER_TAG});
  bytes.insert(bytes.end(), cs.begin(), cs.end());
  sweep("read_thread_speller",
        stream_loader<thread_speller>(std::string(bytes.begin(), bytes.end()), read_thread_speller,
                                      [](FILE* f, thread_speller* ts) {
                                        // Repeats by hand the layout composed above, so a change
                                        // to one belongs in the other too.
                                        write_uint32_stream(f, THREAD_SPELLER_TAG);
                                        write_uint32_stream(f, THREAD_SPELLER_VERSION);
                                        write_uint32_stream(f, SPELLER_TAG);
                                        spell_kit::write_speller(f, ts->sp);
                                        write_uint32_stream(f, CSPELLER_TAG);
                                        spell_kit::write_cspeller(f, ts->cs);
                                      },
                                      [](thread_speller* ts) { free_thread_speller(ts, 0); }));
}

TEST(OutOfMemory, MultiSpellerReader) {
  spell_kit::speller_spec s;
  s.words = {"hello"};
  s.phases = 1;
  s.tokenizers = false;
  s.matcher = false;
  s.user_dics = {};
  speller* live = spell_kit::kit_speller(s);
  std::vector<uint8_t> sp = spell_kit::speller_bytes(live);
  spell_kit::free_kit_speller(live);
  std::vector<uint8_t> bytes;
  spell_kit::append_words(bytes, {5, 2, 1});
  std::string model = lid_model::stored(lid_model::compose({{"xa", {2}}}));
  bytes.insert(bytes.end(), model.begin(), model.end());
  // Both bundles hold the same speller bytes. The second begins with the tag twice, once as the
  // marker and once as its own first word.
  for (int k = 0; k < 2; k++) {
    // A primary bundle, then a secondary one after its marker.
    if (k == 1) spell_kit::append_words(bytes, {THREAD_SPELLER_TAG});
    spell_kit::append_words(bytes, {THREAD_SPELLER_TAG, THREAD_SPELLER_VERSION, SPELLER_TAG});
    bytes.insert(bytes.end(), sp.begin(), sp.end());
    // This word stands where the previous test has CSPELLER_TAG, and no cspeller bytes follow it.
    spell_kit::append_words(bytes, {0});
  }
  spell_kit::append_words(bytes, {2, 1, 9});
  tokenizer_o* t = spell_kit::kit_tokenizer("[a-z]");
  std::vector<uint8_t> tk = spell_kit::written_bytes([&](FILE* f) { t->write(t, f); });
  // The tokenizer closes the record, and its bytes are already in tk, so the live one can go.
  free_tokenizer_o(t, 0);
  bytes.insert(bytes.end(), tk.begin(), tk.end());
  std::string text(bytes.begin(), bytes.end());
  // Written out in full because the result is described by its contents, not by writing it back.
  // The stream is closed whether or not the read gave an object.
  loader multi{[text]() -> void* {
                 FILE* f = stream_with_text(text);
                 multi_speller* ms = read_multi_speller(f);
                 close_file_cookies(f);
                 return ms;
               },
               [](void* p) {
                 // What a complete record holds: its positions, codes, extra list and bundles.
                 multi_speller* ms = (multi_speller*)p;
                 std::string d = std::to_string(ms->n) + "/" + std::to_string(ms->codes[0]) + "/" +
                                 std::to_string(ms->extra_count) + "/" + std::to_string(ms->extra[0]);
                 // A bundle earns a plus only if it exists, has its speller and accepts hello, the
                 // one word in the list. Two whole bundles give ++, a lost secondary one gives +-.
                 for (thread_speller* b : {ms->primary[0], ms->secondary[0]})
                   d += b && b->sp && is_correct_word_thread_speller("hello", b, nullptr) ? "+" : "-";
                 // The closing m needs both the model and the tokenizer, so losing either one
                 // changes the text.
                 return d + (ms->model && ms->tokenizer ? "m" : "");
               },
               [](void* p) { free_multi_speller((multi_speller*)p, 0); }};
  sweep("read_multi_speller", multi);
}
