// Character maps and case tables read from streams, then used to convert, then
// written, read back and written again: both forms must be equal.
// Whole Japanese tables (128 KiB each) and CJK tables (1.3 MiB) are larger than
// fuzz inputs: for them the fuzzer reaches the headers, the flags and the
// cut-off forms; the image target reaches their sparse images.
#include "harness.h"
#include "record_check.h"
#include "encoding/cjk_maps/cjk_langmap_tab.h"
#include "encoding/cjk_maps/jp_map.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_ustring.h"
#include "unicode/unicode_db/case_mapping.h"
#include "unicode/unicode_db/uni_punc_mapping.h"
#include "unicode/unicode_db/unicode_tables.h"

namespace {

// Picks one of six table readers by the first input byte and runs it on the rest. A table that
// reads is put to use on fixed samples or lookups where its kind has any, then checked by a write
// and read round trip, except the CJK language map, and freed in its own case. The seeds come from
// tables built in memory, the larger ones cut short.
enum reader : uint32_t { JP_MAP, MAPTABLE, CJK_LANGMAP, CASE_MAPPING, UNI_PUNC, UNICODE_TABLE, READERS };

// The same bytes go to the converters of all three Japanese encodings, so each also meets
// sequences meant for another.
const char SAMPLE[] = "\x82\xa0\x88\x9f ab \xa4\xa2\x1b$B$\"\x1b(B\xff\xfe";

// A reader that returns null ends its case at once. The stream stays open here, since the caller
// closes it.
void read_one(uint32_t k, FILE* f) {
  switch (k) {
    case JP_MAP:
      if (jp_map* m = read_bin_jp_map(f)) {
        d_ustring* u = new_d_ustring(16);
        d_string* s = new_d_string(16);
        // The length leaves out the literal's closing NUL.
        sjis_to_unicode_jp_map(u, SAMPLE, sizeof SAMPLE - 1, m);
        eucjp_to_unicode_jp_map(u, SAMPLE, sizeof SAMPLE - 1, m);
        jis_to_unicode_jp_map(u, SAMPLE, sizeof SAMPLE - 1, m);
        for (int32_t kind : {0, 1, 3, 4, 6, 7}) convert_jp_map(s, SAMPLE, sizeof SAMPLE - 1, kind, m);
        // Kana, kanji, ASCII and a half-width form, closed by a 0 unit.
        const uint16_t units[] = {0x3042, 0x4e9c, 0x41, 0xff61, 0};
        for (int32_t kind : {10, 11, 12}) unicode_to_bytes_jp_map(nullptr, s, units, 0, kind, m);
        free_d_string(s);
        free_d_ustring(u);
        // The check works on m without taking it over, so m is still freed below.
        fuzz::check_record(
            m, read_bin_jp_map, [](FILE* g, jp_map* x) { write_bin_jp_map(g, x); }, free_jp_map);
        free_jp_map(m);
      }
      break;
    case MAPTABLE:
      if (uint16_t** t = read_bin_maptable(f)) {
        // Nine lookups across the table, with both indexes kept within 0 to 255: (0, 255), (31,
        // 224) and so on to (248, 7).
        for (uint32_t h = 0; h < 256; h += 31) (void)get_maptable(t, h, 255 - h);
        fuzz::check_record(
            t, read_bin_maptable, [](FILE* g, uint16_t** x) { write_bin_maptable(g, x); }, free_maptable);
        free_maptable(t);
      }
      break;
    case CJK_LANGMAP:
      // Read and used only: this kind has no write-back check.
      if (cjk_langmap_tab* t = read_cjk_langmap_tab(f)) {
        d_ustring* u = new_d_ustring(8);
        set_chars_d_ustring(u, SAMPLE);
        int32_t code;
        identify_cjk_langmap_tab(&code, u, t, nullptr, 0);
        free_d_ustring(u);
        free_cjk_langmap_tab(t);
      }
      break;
    case CASE_MAPPING:
      if (case_mapping* m = read_case_mapping(f)) {
        d_string* s = new_d_string(16);
        // The four-byte sequence is a character above U+FFFF, which does not fit one 16-bit unit.
        tolower_utf8_case_mapping(s, "ÄBC déf \xf0\x9f\x98\x80 Ω", m);
        toupper_utf8_case_mapping(s, "äbc DÉF Ω", m);
        (void)isupper_utf8_case_mapping("Ä", m);
        free_d_string(s);
        // The release function also wants the owner, so a lambda fetches it from the object being
        // freed.
        fuzz::check_record(m, read_case_mapping, write_case_mapping, [](case_mapping* x) { release_case_mapping(x, x->owner); });
        release_case_mapping(m, m->owner);
      }
      break;
    case UNI_PUNC:
      if (uni_punc_mapping* m = read_uni_punc_mapping(f)) {
        fuzz::check_record(m, read_uni_punc_mapping, write_uni_punc_mapping,
                           [](uni_punc_mapping* x) { release_uni_punc_mapping(x, x->owner); });
        release_uni_punc_mapping(m, m->owner);
      }
      break;
    case UNICODE_TABLE:
      if (int_array* a = read_unicode_table(f, 70000)) {
        // The read-back must pass the same 70000 as the first read, so a lambda binds it.
        fuzz::check_record(
            a, [](FILE* g) { return read_unicode_table(g, 70000); }, write_unicode_table, [](int_array* x) { free_array(x); });
        free_array(a);
      }
      break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  FILE* f = fuzz::open_bytes(data + 1, size - 1, fuzz::regular_file(data[0]));
  read_one(fuzz::pick(data[0], READERS), f);
  fuzz::close_bytes(f);
  return 0;
}

void fuzz_seeds(std::vector<std::string>& out) {
  using fuzz::add_seed;
  using fuzz::written;
  // Large forms are cut to their first bytes: the readers' cut-off paths.
  auto head = [](std::string s) { return s.substr(0, 2048); };
  jp_map* m = new_jp_map();
  if (m) {
    m->table = new_maptable();
    // Indexed by lead byte, then trail byte.
    if (m->table) m->table[0x82][0xa0] = 0x3042;
    add_seed(out, JP_MAP, head(written([&](FILE* f) { write_bin_jp_map(f, m); })));
    add_seed(out, MAPTABLE, head(written([&](FILE* f) { write_bin_maptable(f, m->table); })));
    // Frees the table along with the map, so it has no release of its own.
    free_jp_map(m);
  }
  // Written by hand, word by word: a header, then 300 words running 0 to 7 over and over, the last
  // being 299 % 8 = 3.
  add_seed(out, CJK_LANGMAP, written([&](FILE* f) {
             write_header_stream(f, CJK_LANGMAP_TYPE, 1);
             for (uint32_t i = 0; i < 300; i++) write_uint32_stream(f, i % 8);
           }));
  case_mapping* cm = new_case_mapping();
  if (cm) {
    // The index is the character and the value its mapped form, one pair in each direction.
    set_int_array(cm->lower, 'A', 'a');
    set_int_array(cm->upper, 'a', 'A');
    add_seed(out, CASE_MAPPING, head(written([&](FILE* f) { write_case_mapping(f, cm); })));
    release_case_mapping(cm, cm->owner);
  }
  uni_punc_mapping* pm = new_uni_punc_mapping();
  if (pm) {
    add_seed(out, UNI_PUNC, head(written([&](FILE* f) { write_uni_punc_mapping(f, pm); })));
    release_uni_punc_mapping(pm, pm->owner);
  }
  // Eight values, 0, 3, 6 up to 21, short enough to be stored whole, without head().
  int_array* t = new_int_array(8);
  for (uint32_t i = 0; i < 8; i++) set_int_array(t, i, (int32_t)(i * 3));
  add_seed(out, UNICODE_TABLE, written([&](FILE* f) { write_unicode_table(f, t); }));
  free_array(t);
}
