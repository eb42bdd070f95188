// Query spellers read from their stored form, contexts read from theirs,
// query spellers rebuilt over memory images, text configurations, and the
// correction of queries of any bytes.
//
// Stream inputs: the selector (reader 0), then a stored query speller, which
// corrects a few queries. Context inputs (reader 1): a stored context; one
// read is written back and read again, and the second writing gives the same
// bytes. Image inputs (reader 2): the 8-byte address the image was written
// at, then the image, rebuilt with its addresses checked. Configuration
// inputs (reader 3): configuration text, loaded with the kit's files in place
// (text naming a path outside the kit's directory is skipped). Query inputs
// (reader 4): a byte of settings, then a query corrected by a kit query
// speller with special spellers, a bundle and a rule speller.
#include <stdlib.h>
#include <string.h>

#include "harness.h"
#include "base/regions/plmr.h"
#include "spelling/query_speller/query_speller.h"
#include "spelling/query_speller/query_speller_context.h"
#include "spelling/query_speller/query_speller_kit.h"
#include "spelling/rspeller/rspeller.h"
#include "spelling/rspeller/rspeller_kit.h"
#include "base/dstring/d_string.h"
#include "scratch_dir.h"

namespace {

enum reader : uint32_t { STREAM, CONTEXT, IMAGE, CONFIG, QUERY, READERS };

const std::vector<std::string> WORDS = {"the", "quick", "brown", "fox", "new", "york", "alpha", "beta"};

// Corrects query and reads every span back; aborts on a span outside the query.
void correct(query_speller* qs, const char* query, const char* name, uint32_t settings) {
  query_speller_context* c = new_context_query_speller(qs);
  query_speller_search_context* s = new_query_speller_search_context(qs);
  query_speller_buffers* b = new_query_speller_buffers();
  d_string* out = new_d_string(16);
  if (c && s && b && out) {
    c->domain_check = settings & 1;
    c->restore_case = (settings >> 1) & 1;
    c->apply_special = (settings >> 2) & 1;
    c->second_tokenizer = (settings >> 3) & 1;
    c->blocking['#'] = 1;
    select_language_query_speller_context(c, name, qs);
    uint32_t n = correct_query_speller(b, query, qs, c, s);
    size_t length = strlen(query);
    for (uint32_t k = 0; k < n; k++) {
      uint32_t start = get_span_start_query_speller(k, b), end = get_span_end_query_speller(k, b);
      if (start > end || end >= length) abort();
      for (uint32_t i = 0; i < get_suggestion_count_query_speller(b, k); i++) get_suggestion_query_speller(out, k, i, b);
      get_span_text_query_speller(out, k, b);
    }
  }
  free_d_string(out);
  free_query_speller_buffers(b, 0);
  free_query_speller_search_context(s, 0);
  free_query_speller_context(c, 0);
}

void use(query_speller* qs) {
  correct(qs, "alpha teh qick", "en", 7);
  correct(qs, "helo wrld", "fr", 3);
  correct(qs, "beta brwn", "", 5);
}

std::string context_written(const query_speller_context* c) {
  return fuzz::written([&](FILE* f) { qs_kit::write_context(f, c); });
}

qs_kit::form_spec kit_form() {
  qs_kit::form_spec s;
  s.specials = {{qs_kit::words(WORDS), 3, {"alpha"}, {"beta"}}, {qs_kit::words({"fox"}), 2, {"zeta"}, {}}};
  s.bundles = {qs_kit::words(WORDS)};
  s.codes = {2};
  s.with_context = true;
  s.context.languages = {2, 3};
  return s;
}

std::string bytes_of(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }

// The kit's files in the fuzz scratch directory, written once.
const std::string& kit_dir() {
  static std::string dir;
  if (!dir.empty()) return dir;
  dir = std::string(fuzz::scratch_dir()) + "/";
  scratch_dir tmp;
  auto put = [&](const char* name, const std::string& bytes) {
    fuzz::write_file(dir + name, (const uint8_t*)bytes.data(), bytes.size());
  };
  put("base.qs", qs_kit::file_bytes(qs_kit::stored(kit_form())));
  put("en.tsb", qs_kit::bundle_file(qs_kit::words(WORDS)));
  put("fr.rs", rspeller_kit::file_bytes(rspeller_kit::stored(tmp, rspeller_kit::stream_spec{})));
  put("fixes.txt", "teh,the\nhelo,hello\n");
  put("words.txt", "zzz\n");
  return dir;
}

query_speller* kit_speller() {
  static query_speller* qs = [] {
    std::string path = kit_dir() + "kit.cfg";
    std::string cfg = "BINDATA=base.qs\nen: en.tsb, PREDEFINED=fixes.txt, EXCLUDED_WORDS=words.txt\nfr: fr.rs\n";
    fuzz::write_file(path, (const uint8_t*)cfg.data(), cfg.size());
    return load_txt_query_speller(path.c_str());
  }();
  return qs;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  uint32_t which = fuzz::pick(data[0], READERS);
  bool regular = fuzz::regular_file(data[0]);
  if (which == STREAM) {
    FILE* f = fuzz::open_bytes(data + 1, size - 1, regular);
    if (query_speller* qs = read_query_speller(f)) {
      use(qs);
      free_query_speller(qs, 0);
    }
    fuzz::close_bytes(f);
    return 0;
  }
  if (which == CONTEXT) {
    FILE* f = fuzz::open_bytes(data + 1, size - 1, regular);
    query_speller_context* c = read_query_speller_context(f);
    fuzz::close_bytes(f);
    if (!c) return 0;
    std::string first = context_written(c);
    FILE* g = fuzz::open_bytes((const uint8_t*)first.data(), first.size(), regular);
    query_speller_context* again = read_query_speller_context(g);
    fuzz::close_bytes(g);
    if (!again || context_written(again) != first) abort();
    free_query_speller_context(again, 0);
    free_query_speller_context(c, 0);
    return 0;
  }
  if (which == CONFIG) {
    std::string text = fuzz::text_of(data + 1, size - 1);
    text = text.substr(0, strlen(text.c_str()));
    // Every path stays in the kit's directory (no device or pipe is opened).
    if (text.find('/') != std::string::npos || text.find('\\') != std::string::npos) return 0;
    std::string path = kit_dir() + "fuzz.cfg";
    fuzz::write_file(path, (const uint8_t*)text.data(), text.size());
    if (query_speller* qs = load_txt_query_speller(path.c_str())) {
      use(qs);
      free_query_speller(qs, (int32_t)qs->owner);
    }
    return 0;
  }
  if (which == QUERY) {
    query_speller* kit = kit_speller();
    if (!kit || size < 2) return 0;
    std::string q = fuzz::text_of(data + 2, size - 2);
    const char* names[] = {"en", "fr", "none", ""};
    correct(kit, q.c_str(), names[data[1] >> 6], data[1]);
    return 0;
  }
  fuzz::image_input in;
  if (!fuzz::read_image_input(data + 1, size - 1, &in)) return 0;
  plmr* region = new_plmr(65536);
  if (query_speller* qs = offset_pointers_in_range_query_speller((const query_speller*)in.base, in.move, region,
                                                                 in.range)) {
    use(qs);
    free_query_speller(qs, -1);
  }
  free_plmr(region);
  return 0;
}

void fuzz_seeds(std::vector<std::string>& out) {
  fuzz::quiet_errors();
  fuzz::add_seed(out, STREAM, bytes_of(qs_kit::stored(kit_form())));
  qs_kit::context_spec c;
  c.languages = {2, 5, 7};
  c.blocking['.'] = 1;
  fuzz::add_seed(out, CONTEXT, bytes_of(qs_kit::context_bytes(c)));
  scratch_dir tmp;
  std::vector<uint8_t> rs_bytes = rspeller_kit::stored(tmp, rspeller_kit::stream_spec{});
  rspeller* rs = spell_kit::read_bytes_with(rs_bytes, [](FILE* f) { return read_rspeller(f); });
  if (rs) {
    // Without the speller: a cut speller image reaches the gene map's rebuild,
    // which relocates its automaton unchecked (left to the FSO layer).
    speller* sp = rs->speller->sp;
    rs->speller->sp = nullptr;
    spell_kit::image_out image(1 << 20);
    if (qs_kit::image(image, rs, 2))
      out.push_back(std::string(1, (char)IMAGE) + fuzz::image_bytes(image.base(), image.base(), image.used));
    rs->speller->sp = sp;
    free_rspeller(rs, 0);
  }
  // Every cut past the BINDATA line loads the base: short lines keep the replay quick.
  fuzz::add_seed(out, CONFIG, "#\nBINDATA=base.qs\nen: en.tsb,USER_DIC=words.txt,PREDEFINED=fixes.txt");
  fuzz::add_seed(out, CONFIG, "BINDATA=base.qs\nCHMAP=x\nx\nen : fr.rs,EXCLUDED_WORDS=words.txt");
  for (const char* q : {"\x07teh qick brwn fox", "\x03" "alpha brwn fox", "\x47helo wrld", "\x01" "ab.cd teh",
                        "\x86NEW YROK"})
    fuzz::add_seed(out, QUERY, q);
}
