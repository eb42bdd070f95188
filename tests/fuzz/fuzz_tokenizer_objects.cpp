// Tokenizers: tokenizer files, tokenizer streams of every kind (the grammar
// and lexer-table kinds' among the seeds), the bodies of the character-set,
// byte and segmenter kinds, the image rebuild, the tokenizer description and
// character-set expressions.
//
// Stream readers take the input after the selector; the file loader reads it
// from a file; the image rebuild reads the 8-byte address the image was
// written at, then the image (copied to an 8-aligned buffer, rebuilt with that
// range); the description is text up to a NUL, and what follows the NUL is
// the file a file-naming description gets instead of its own argument.
// Every tokenizer read tokenizes sample texts (tokens must lie inside them) and
// is written back, read again and written again: both forms must be equal.
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "harness.h"
#include "record_check.h"
#include "containers/frozen_hash/ml_hash_string.h"
#include "tokenizers/gram_tokenizer/gram_tokenizer.h"
#include "tokenizers/lang_tokenizer/lang_tokenizer.h"
#include "tokenizers/loader/tokenizer_o_2.h"
#include "memory/mem/mem.h"
#include "base/regions/plmr.h"
#include "base/dstring/d_string.h"
#include "base/options/dided_info.h"
#include "base/stream/stream.h"
#include "tokenizers/byte/bytetkzo.h"
#include "tokenizers/charset/charset_tkize.h"
#include "tokenizers/dic_segmenter/dic_segmenter.h"
#include "tokenizers/tokenizer_o/tkzo_state.h"
#include "tokenizers/tokenizer_o/tokenizer_ops.h"

namespace {

using fuzz::check_record;
using fuzz::fault;
using fuzz::written_form;

// The selector byte, reduced below READERS, decides the path. LOAD, IMAGE, DESCRIPTION and
// EXPRESSION get the raw bytes, and the rest go through a stream to read_one. Most paths end in
// use, which tokenizes the sample texts, checks the stored form and frees the tokenizer; the byte
// and segmenter bodies are driven directly, and a rebuilt image is checked but not freed by use.
// The seeds are written from one array of live tokenizers, whose order matters.
enum reader : uint32_t { LOAD, READ, CHARSET, BYTE, DIC_SEGMENTER, IMAGE, DESCRIPTION, EXPRESSION, READERS };

// Sample texts: words with two and three byte characters, the empty text, runs of dashes, broken
// and cut-off UTF-8, and control bytes with brackets.
const char* const TEXTS[] = {
    "Hello, world 42 - x\xc3\xa9y \xe4\xb8\x80\xe4\xb8\x81 tab\there",
    "",
    "-a-b--c",
    "\xff\xfe\xc3 \xe4\xb8",
    "\x01\x02\x10\x14 ]\\[^",
};

// Every token of text, at most 4096, each checked to lie inside the text.
template <class First, class Next>
void tokens_of(const char* text, tkzo_state* s, First first, Next next) {
  // A token's end is the index of its last byte, so it must stay below n: in "-a-b--c", of 7
  // bytes, the largest end is 6, and the empty text may give no token at all. The cap of 4096 ends
  // the loop for a tokenizer that never runs out of tokens.
  uint64_t n = strlen(text);
  uint32_t count = 0;
  for (tkzo_state* t = first(s); t && count < 4096; t = next(s), count++)
    if (t->start > t->end || t->end >= n) fault("a token outside its text");
}

// One state serves all the texts, so each first_token call has to start afresh whatever the text
// before left in it. When extra is given, it is run last.
void tokenize(tokenizer_o* t, const char* extra) {
  tkzo_state* s = new_state_tokenizer_o(t);
  if (!s) return;
  auto run = [&](const char* text) {
    tokens_of(
        text, s, [&](tkzo_state* st) { return first_token_tokenizer_o(t, st, text); },
        [&](tkzo_state* st) { return next_token_tokenizer_o(t, st, text); });
  };
  for (const char* text : TEXTS) run(text);
  if (extra) run(extra);
  if (t->free_state) t->free_state(t, s, 0);
}

// Tokenizes the sample texts (and extra) with t, then checks its stored form.
void tokenize_and_check(tokenizer_o* t, const char* extra) {
  tokenize(t, extra);
  // A tokenizer without a write function has no stored form to compare and is only tokenized. The
  // lambda swaps the arguments, since the body writer takes the tokenizer before the stream.
  if (t->write) check_record(t, read_tokenizer_o, [](FILE* f, tokenizer_o* x) { write_body_tokenizer_o(x, f); },
                             [](tokenizer_o* x) { free_tokenizer_o(x, 0); });
}

// Takes over t and frees it, so callers must not touch it afterwards. Null is accepted, which lets
// a reader's result be passed straight in.
void use(tokenizer_o* t, const char* extra = nullptr) {
  if (!t) return;
  tokenize_and_check(t, extra);
  free_tokenizer_o(t, 0);
}

void read_one(uint32_t k, FILE* f) {
  switch (k) {
    case READ: use(read_tokenizer_o(f)); break;
    case CHARSET:
      if (charset_tkize* c = read_charset_tkize(f)) {
        // The body is checked while it is still held on its own. Once wrapped it belongs to the
        // tokenizer, and use frees both; only when the wrapping fails is it freed here, and use
        // then gets null.
        check_record(c, read_charset_tkize, write_charset_tkize, [](charset_tkize* x) { free_charset_tkize(x, 0); });
        tokenizer_o* t = new_charset_tkize_tokenizer_o(c);
        if (!t) free_charset_tkize(c, 0);
        use(t);
      }
      break;
    case BYTE:
      if (byte_tkzo* b = read_byte_tkzo(f)) {
        check_record(b, read_byte_tkzo, write_byte_tkzo, [](byte_tkzo* x) { free_byte_tkzo(x, 0); });
        tkzo_state* s = new_tkzo_state();
        for (const char* text : TEXTS)
          tokens_of(
              text, s, [&](tkzo_state* st) { return first_token_byte_tkzo(st, b, text); },
              [&](tkzo_state* st) { return next_token_byte_tkzo(st, b, text); });
        free_tkzo_state(s, 0);
        free_byte_tkzo(b, 0);
      }
      break;
    case DIC_SEGMENTER:
      if (dic_segmenter* h = read_dic_segmenter(f)) {
        check_record(
            h, read_dic_segmenter, write_dic_segmenter, free_dic_segmenter);
        for (const char* text : TEXTS) {
          uint32_t end = 0, n = (uint32_t)strlen(text);
          // Each search starts where the last segment ended. Here end is one past the last byte,
          // unlike a token's end, so it may equal n. The counter bounds the loop as in tokens_of.
          for (uint32_t p = 0, i = 0; i < 4096; i++, p = end) {
            uint32_t start = segment_dic_segmenter(h, text, p, &end);
            // Tested before end is looked at, because end describes a segment only when one was
            // found.
            if (start == QB_ABSENT) break;
            if (start >= end || end > n) fault("a segment outside its text");
          }
        }
        free_dic_segmenter(h);
      }
      break;
  }
}

// The names are fixed, so each input overwrites the file of the one before.
std::string scratch_file(const char* name) { return std::string(fuzz::scratch_dir()) + "/" + name; }

void load_file(const uint8_t* data, size_t size) {
  std::string path = scratch_file("tokenizer");
  if (!fuzz::write_file(path, data, size)) abort();
  use(load_tokenizer_o(path.c_str()));
}

void rebuild(const uint8_t* data, size_t size) {
  fuzz::image_input in;
  if (!fuzz::read_image_input(data, size, &in)) return;
  plmr* region = new_plmr(4096);
  tokenizer_o* t = offset_pointers_in_range_tokenizer_o((const tokenizer_o*)in.base, in.move, region, in.range);
  // The rebuilt tokenizer lies over the image buffer and the region, so it does not go through
  // use, which would free it as a separate object. Both must stay alive until the check is done.
  if (t) tokenize_and_check(t, nullptr);
  free_plmr(region);
}

// Description prefixes that name a file.
const char* const FILE_PREFIXES[] = {"CHARSETFILE", "CHARSET_UTF8_FILE", "FCHARSET", "BINARY"};

// Builds a tokenizer from a -set_tkize_type option. The text before the first NUL is the
// description, and the rest becomes the contents of a scratch file when the description names a
// file.
void description(const uint8_t* data, size_t size) {
  std::string text = fuzz::text_of(data, size);
  size_t nul = text.find('\0');
  std::string spec = text.substr(0, nul);
  for (const char* prefix : FILE_PREFIXES) {
    size_t n = strlen(prefix);
    if (spec.compare(0, n, prefix) != 0) continue;
    // The file is the input's own: the description never reaches another path.
    std::string path = scratch_file("specified");
    std::string body = nul == std::string::npos ? "" : text.substr(nul + 1);
    if (!fuzz::write_file(path, (const uint8_t*)body.data(), body.size())) abort();
    // Keeps the prefix and the one character after it, and puts the scratch path in place of the
    // rest: "CHARSETFILE x" becomes "CHARSETFILE ", then the path. A bare prefix gets a space, so
    // the path never runs into it.
    spec = spec.substr(0, n) + (spec.size() > n ? spec.substr(n, 1) : std::string(" ")) + path;
    break;
  }
  const char* argv[] = {"fuzz", "-set_tkize_type", spec.c_str(), nullptr};
  dided_info* d = lingparg(3, (char**)argv);
  use(get_specified_tokenizer_o(d), spec.c_str());
  free_dided_info(d, 0);
}

void expression(const uint8_t* data, size_t size) {
  std::string text = fuzz::text_of(data, size);
  // One entry for each byte value. The expression is parsed into this table alone first, and then
  // again through the tokenizer built from it.
  uint8_t table[256];
  (void)parse_charset_charset_tkize(table, text.c_str());
  use(new_charset_from_str_tokenizer_o(text.c_str()), text.c_str());
}

// ---- seeds

std::string with_selector(uint32_t k, const std::string& bytes) { return std::string(1, (char)k) + bytes; }

// The address in front lets the rebuild work out how far the image has moved since it was written.
std::string image_seed(const void* base, const std::string& bytes) {
  return with_selector(IMAGE, fuzz::image_bytes(base, bytes.data(), bytes.size()));
}

// Builds a segmenter by hand with a few classed keys. The record starts zeroed, so the fields not
// set here are zero, and set_data_tokenizer_o attaches it to the tokenizer.
tokenizer_o* segmenter() {
  dic_segmenter* h = (dic_segmenter*)alloc_zeroed_mem(sizeof(dic_segmenter));
  h->classes = new_ml_hash_string();
  for (const char* key : {"-", " ", "\xe4\xb8\x80"}) add_ml_hash_string(h->classes, key, key[0] == ' ' ? 3 : 1, 1);
  add_ml_hash_string(h->classes, "a", 2, 1);
  tokenizer_o* t = new_dic_segmenter_tokenizer_o();
  set_data_tokenizer_o(t, h);
  return t;
}

// A grammar tokenizer with gluing and a language.
tokenizer_o* grammar() {
  const std::string config = "SEPERATOR=[.,\\-'?!]\nALPHABETIC=[A-Za-z]\nDIGIT=[0-9]\nLANGUAGE=ENGLISH\n";
  FILE* f = fuzz::open_bytes((const uint8_t*)config.data(), config.size(), true);
  gram_tokenizer* g = build_from_config_gram_tokenizer(f);
  fuzz::close_bytes(f);
  set_glue_dashes_gram_tokenizer(g);
  return new_gram_tokenizer_o(g);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  uint32_t k = fuzz::pick(data[0], READERS);
  switch (k) {
    case LOAD: load_file(data + 1, size - 1); break;
    case IMAGE: rebuild(data + 1, size - 1); break;
    case DESCRIPTION: description(data + 1, size - 1); break;
    case EXPRESSION: expression(data + 1, size - 1); break;
    default: {
      FILE* f = fuzz::open_bytes(data + 1, size - 1, fuzz::regular_file(data[0]));
      read_one(k, f);
      fuzz::close_bytes(f);
    }
  }
  return 0;
}

void fuzz_seeds(std::vector<std::string>& out) {
  using fuzz::add_seed;
  std::string sequences_path = scratch_file("sequences");
  const std::string sequences = "# separators and single words\n20,0\nE4 B8 80,1\n2D,1\n";
  fuzz::write_file(sequences_path, (const uint8_t*)sequences.data(), sequences.size());
  // The order is relied on below: entries 0 and 1 have their data cast to charset_tkize, entry 2
  // to byte_tkzo and entry 3 to dic_segmenter. Put new kinds at the end.
  tokenizer_o* kinds[] = {new_charset_from_str_tokenizer_o("[A-Za-z0-9\\x80-\\xff]"),
                          new_charset_tkize_tokenizer_o(init_from_file_charset_utf8_tkize(sequences_path.c_str())),
                          new_byte_tokenizer_o(), segmenter(), grammar(),
                          new_russian_lang_tokenizer_o()};
  for (tokenizer_o* t : kinds) {
    // LOAD takes the whole tokenizer file and READ only the body, so each kind gives two seeds
    // from different writers.
    add_seed(out, LOAD, written_form([&](FILE* f) { write_tokenizer_o(f, t); }));
    add_seed(out, READ, written_form([&](FILE* f) { write_body_tokenizer_o(t, f); }));
  }
  for (tokenizer_o* t : {kinds[0], kinds[1]})
    add_seed(out, CHARSET, written_form([&](FILE* f) { write_charset_tkize(f, (charset_tkize*)t->data); }));
  // The date stays in force after the write, so it is set back to 0 before the later seeds are
  // written.
  set_compatibility_date(20080101);
  add_seed(out, CHARSET, written_form([&](FILE* f) { write_charset_tkize(f, (charset_tkize*)kinds[0]->data); }));
  set_compatibility_date(0);
  add_seed(out, BYTE, written_form([&](FILE* f) { write_byte_tkzo(f, (byte_tkzo*)kinds[2]->data); }));
  add_seed(out, DIC_SEGMENTER,
           written_form([&](FILE* f) { write_dic_segmenter(f, (dic_segmenter*)kinds[3]->data); }));
  std::vector<uint64_t> block(kinds[0]->image_size(kinds[0]) / 8 + 1);
  // The block has a spare word or part of one, so only the bytes the writer reports as used go
  // into the seed.
  uint32_t used = write_image_tokenizer_o(block.data(), kinds[0]);
  out.push_back(image_seed(block.data(), std::string((const char*)block.data(), used)));
  // A file image's pointers hold stream positions: its base is position 0.
  out.push_back(image_seed(nullptr, written_form([&](FILE* f) { kinds[0]->write_image_file(kinds[0], f); })));
  const std::string tokenizer_file = written_form([&](FILE* f) { write_tokenizer_o(f, kinds[0]); });
  // In the descriptions that name a file, the "x" is a placeholder that description replaces with
  // the scratch path; the text after the NUL becomes the file.
  for (const std::string& spec :
       {std::string("DEFAULT"), std::string("CHARSET [a-z\\d]"), std::string("SEPSET [ ,.\\]]"),
        std::string("CHARSETFILE x") + '\0' + "NOTALPHA\n&32\n,\n", std::string("FCHARSET x") + '\0' + "a\nb\n\n",
        std::string("CHARSET_UTF8_FILE x") + '\0' + sequences, std::string("BINARY x") + '\0' + tokenizer_file,
        std::string("GRAM x"), std::string("LANGUAGE"), std::string("LANGUAGE RUSSIAN")})
    out.push_back(with_selector(DESCRIPTION, spec));
  // Among these are a negated set, hexadecimal and octal escapes, text without brackets, and a
  // reversed range with a dash at the end.
  for (const char* e : {"[^\\d\\s]", "[a-z0-9_\\x41-\\x5A\\101]", "x", "[\\0123-\\t\\e\\W]", "[z-a-]"})
    out.push_back(with_selector(EXPRESSION, e));
  // Freed last, because the seeds above still read the tokenizers and their data.
  for (tokenizer_o* t : kinds) free_tokenizer_o(t, 0);
}
