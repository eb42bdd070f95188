// The byte-text wrappers of the universal tokenizers and their neighbours:
// the wrapper body (read_chinese_tkzo), the Thai tokenizer body
// (read_thai_data), the mixed-script holder (read_unitok), u_htagger files
// (load_u_htagger) and tokenizer-map configurations (load_tokenizer_map, whose
// tokenizer paths name files of the scratch directory). What reads back
// tokenizes a few texts and is written, read and written again to the same
// bytes.
#include <stdlib.h>
#include <string.h>

#include <string>

#include "harness.h"
#include "cjk/chinese/c_mdic.h"
#include "cjk/chinese/c_mdic_kit.h"
#include "cjk/chinese_tokenizer/chinese_tkzo.h"
#include "cjk/thai/thai_utkzo.h"
#include "cjk/tokenizer_files/tokenizer_map.h"
#include "cjk/tokenizer_files/unitok.h"
#include "automata/at_l44/at_l44_list.h"
#include "base/dstrings/d_strings.h"
#include "base/stream/stream.h"
#include "tokenizers/tokenizer_o/tkzo_state.h"
#include "tokenizers/tokenizer_o/tokenizer_ops.h"
#include "unicode/u_tokenizer_o/tokenizer_o.h"
#include "unicode/u_tokenizer_o/u_tkzo_state.h"

namespace {

enum reader : uint32_t { WRAPPER, THAI, UNITOK, U_HTAGGER, MAP, READERS };

const char* BYTE_TEXTS[] = {"中国人民 ab, 12", "", "\x80xy\xC3", "ก ข. คงจ\nกข"};
const char16_t* UNIT_TEXTS[] = {u"\u0E01\u0E02 \u0E04\u0E07\u0E08.\u0E01\nab", u"", u"\u0E21\u0E19\u0E21"};

void tokenize(tokenizer_o* t) {
  if (!t || !t->new_state) return;
  tkzo_state* s = t->new_state(t);
  if (!s) return;
  for (const char* text : BYTE_TEXTS) {
    uint32_t n = 0;
    for (tkzo_state* r = t->first_token(t, s, text); r && n < 1000; r = t->next_token(t, s, text)) {
      if (s->end < s->start || s->end >= strlen(text)) abort();
      n++;
    }
  }
  t->free_state(t, s, 0);
}

void tokenize(u_tokenizer_o* t) {
  if (!t || !t->new_state) return;
  u_tkzo_state* s = t->new_state(t);
  if (!s) return;
  for (const char16_t* text : UNIT_TEXTS) {
    const uint16_t* u = (const uint16_t*)text;
    uint32_t n = 0;
    for (u_tkzo_state* r = t->first_token(t, s, u); r && n < 1000; r = t->next_token(t, s, u)) n++;
  }
  t->free_state(t, s, 0);
}

// Everything write(f) put into a fresh temporary stream, closed through the
// file-cookie registry: the writers of shared sub-objects (alphabets, wrapper
// records) register the stream, and a stale entry for a recycled stream would
// turn a later definition into a reference.
template <class Write>
std::string written(Write write) {
  FILE* f = tmpfile();
  write(f);
  fflush(f);
  long end = ftell(f);
  std::string bytes(end > 0 ? (size_t)end : 0, '\0');
  rewind(f);
  if (end > 0 && fread(&bytes[0], 1, bytes.size(), f) != bytes.size()) bytes.clear();
  close_file_cookies(f);
  return bytes;
}

// Written, read and written again: the same bytes.
template <class T, class Write, class Read, class Free>
void round_trip(T* object, Write write, Read read, Free release) {
  std::string once = written([&](FILE* s) { write(s, object); });
  FILE* f = fuzz::open_bytes((const uint8_t*)once.data(), once.size(), true);
  T* again = read(f);
  fuzz::close_bytes(f);
  if (!again) abort();
  if (written([&](FILE* s) { write(s, again); }) != once) abort();
  release(again);
}

void use_wrapper(chinese_tkzo* r) {
  round_trip(r, write_chinese_tkzo, read_chinese_tkzo, [](chinese_tkzo* x) { free_chinese_tkzo(x, 0); });
  tokenizer_o* t = wrap_chinese_tkzo_tokenizer_o(r);
  if (!t) {
    free_chinese_tkzo(r, 0);
    return;
  }
  tokenize(t);
  free_tokenizer_o(t, 0);
}

void use_thai(thai_data* d) {
  round_trip(d, write_thai_data, read_thai_data, [](thai_data* x) { free_thai_data(x, 0); });
  u_tokenizer_o* t = wrap_thai_u_tokenizer_o(d);
  if (!t) {
    free_thai_data(d, 0);
    return;
  }
  tokenize(t);
  t->free(t, 0);
}

void use_unitok(unitok* h) {
  round_trip(h, write_unitok, read_unitok, [](unitok* x) { free_unitok(x, 0); });
  tokenizer_o* t = new_unitok_tokenizer_o();
  if (!t) {
    free_unitok(h, 0);
    return;
  }
  t->data = h;
  tokenize(t);
  free_tokenizer_o(t, 0);
}

// A small Thai dictionary made in code: กข, คงจ and กขคงจ (cut 2/3), '.' as punctuation.
thai_data* sample_thai() {
  thai_data* d = new_thai_data();
  if (!d) return nullptr;
  auto lines = [](const std::u16string& text) {
    std::string b = "\xFE\xFF";
    for (char16_t u : text) {
      b.push_back((char)(u >> 8));
      b.push_back((char)(u & 0xFF));
    }
    return b;
  };
  std::string words = lines(u"\u0E01\u0E02,0\n\u0E01\u0E02\u0E04\u0E07\u0E08,1\n\u0E04\u0E07\u0E08,2\n");
  FILE* f = fuzz::open_bytes((const uint8_t*)words.data(), words.size(), true);
  d->words = build_from_list_file_at_l44_fso(f, ',', 65536, 1);
  fuzz::close_bytes(f);
  std::string punctuation = lines(u".\n");
  f = fuzz::open_bytes((const uint8_t*)punctuation.data(), punctuation.size(), true);
  d->separators->automaton = build_from_list_file_at_l44_fso(f, ',', 65536, 0);
  fuzz::close_bytes(f);
  for (const char* e : {"2", "2/3", "3"}) append_d_strings(d->entries, e);
  d->entry_count = 3;
  d->classes[0x01] = THAI_CLASS_START;
  d->classes[0x02] = THAI_CLASS_INSIDE | THAI_CLASS_END;
  d->classes[0x04] = THAI_CLASS_START | THAI_CLASS_INSIDE;
  d->classes[0x08] = THAI_CLASS_END;
  return d;
}

// The Thai tokenizer file the map configurations name.
const std::string& thai_file() {
  static std::string path;
  if (path.empty()) {
    path = std::string(fuzz::scratch_dir()) + "/thai.utk";
    thai_data* d = sample_thai();
    std::string bytes = written([&](FILE* s) {
      write_uint32_stream(s, THAI_KIND);
      write_thai_data(s, d);
    });
    free_thai_data(d, 0);
    fuzz::write_file(path, (const uint8_t*)bytes.data(), bytes.size());
  }
  return path;
}

std::string word(uint32_t w) {
  std::string s(4, '\0');
  memcpy(&s[0], &w, 4);
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  fuzz::quiet_errors();
  const uint32_t k = fuzz::pick(data[0], READERS);
  if (k == MAP) {
    std::string config = fuzz::text_of(data + 1, size - 1);
    // Only files of the scratch directory: a path elsewhere (a device) is no input of this target.
    if (config.find('/') != std::string::npos || config.find('\\') != std::string::npos ||
        config.find("CHMAP") != std::string::npos)
      return 0;
    thai_file();
    std::string path = std::string(fuzz::scratch_dir()) + "/map.cfg";
    if (!fuzz::write_file(path, (const uint8_t*)config.data(), config.size())) return 0;
    if (tokenizer_map* m = load_tokenizer_map(path.c_str())) {
      for (const char* language : {"THAI", "th", "ko", "x"}) tokenize(find_tokenizer_map(m, language));
      release_tokenizer_map(m, m->owner);
    }
    return 0;
  }
  if (k == U_HTAGGER) {
    std::string path = std::string(fuzz::scratch_dir()) + "/tagger.uht";
    if (!fuzz::write_file(path, data + 1, size - 1)) return 0;
    if (unitok* h = load_u_htagger(path.c_str())) {
      tokenize((u_tokenizer_o*)h->inner);
      free_unitok(h, 0);
    }
    return 0;
  }
  FILE* f = fuzz::open_bytes(data + 1, size - 1, fuzz::regular_file(data[0]));
  if (k == WRAPPER) {
    if (chinese_tkzo* r = read_chinese_tkzo(f)) use_wrapper(r);
  } else if (k == THAI) {
    if (thai_data* d = read_thai_data(f)) use_thai(d);
  } else {
    if (unitok* h = read_unitok(f)) use_unitok(h);
  }
  fuzz::close_bytes(f);
  return 0;
}

void fuzz_seeds(std::vector<std::string>& out) {
  using fuzz::add_seed;
  thai_data* d = sample_thai();
  add_seed(out, THAI, written([&](FILE* s) { write_thai_data(s, d); }));
  u_tokenizer_o* thai = wrap_thai_u_tokenizer_o(d);
  chinese_tkzo* r = new_chinese_tkzo(thai, nullptr, 85);
  // A whole wrapper body carries a character-map set of 1.5 MB (three full
  // two-byte tables): the seed stops a little into it, which keeps the replay
  // of its every cut quick.
  const std::string inner = written([&](FILE* s) { thai->write(thai, s); });
  const std::string body = written([&](FILE* s) { write_chinese_tkzo(s, r); });
  add_seed(out, WRAPPER, body.substr(0, 6 * 4 + inner.size() + 64));
  free_chinese_tkzo(r, 0);

  unitok* h = new_unitok(c_mdic_kit::gram_sub_tokenizer());
  add_seed(out, UNITOK, written([&](FILE* s) { write_unitok(s, h); }));
  free_unitok(h, 0);

  unitok* tagger = new_unitok(new_from_c_mdic_u_tokenizer_o(c_mdic_kit::sample()));
  add_seed(out, U_HTAGGER, word(1) + word(U_HTAGGER_TAG) + written([&](FILE* s) { write_u_htagger(s, tagger); }));
  free_unitok(tagger, 0);

  add_seed(out, MAP, "# map\nTHAI: thai.utk, words\nother : thai.utk\n");
}
