// Options and result objects of identification calls, and the fixed list of
// supported languages.
#include "base/runtime/text_helpers.h"

#include "langid/chlangid/chlangid.h"
#include "containers/hash/hash_long.h"
#include "base/language_codes/language_codes.h"
#include "memory/mem/mem.h"
#include "base/array/float_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "base/encoding/encoding.h"

namespace {

constexpr uint32_t ALLOWED_HINT = 101;
constexpr uint32_t ENTRIES = 10;
// These are added to the allowed set next to the two codes looked up from the name CHINESE itself,
// so that one name admits four codes.
constexpr int32_t CHINESE_SIMPLIFIED = 293;
constexpr int32_t CHINESE_TRADITIONAL = 294;

// Indexed by the status of a result. The order matches the values LANGUAGE_ID_IDENTIFIED (0) to
// LANGUAGE_ID_MIXED (4) in language_id.h, so a text that moves here would describe the wrong
// status.
const char* const STATUS_TEXTS[] = {
    "valid language and character encoding", "nothing recognized", "text too short",
    "not enough text recognized",            "mixed language text",
};

// Display text for print_languages_chlangid. No lookup here reads it, so adding a line does not
// make a language known to add_language_chlangid_context.
const char* const LANGUAGE_LINES[] = {
    "ARABIC (CP1256, ISO8859-6, UTF-8)",
    "ARMENIAN (UTF-8)",
    "BENGALI (UTF-8)",
    "BURMESE (UTF-8)",
    "CATALAN (ASCII, CP1252, Latin1, UTF-8)",
    "CHINESE (BIG5, GB, Unicode, UTF-8)",
    "CHEROKEE (UTF-8)",
    "CZECH (Latin2, UTF-8)",
    "DANISH (ASCII, CP1252, Latin1, UTF-8)",
    "DUTCH (ASCII, CP1252, Latin1, UTF-8)",
    "ENGLISH (ASCII, CP1252, Latin1)",
    "ESTONIAN (Latin4, UTF-8)",
    "FINNISH (ASCII, CP1252, Latin1, UTF-8)",
    "FRENCH (ASCII, CP1252, Latin1, UTF-8)",
    "GERMAN (ASCII, CP1252, Latin1, UTF-8)",
    "GEORGIAN (UTF-8)",
    "GREEK (Greek, UTF-8)",
    "GUJARATI (UTF-8)",
    "GURUMUKHI (UTF-8)",
    "HEBREW (Hebrew, UTF-8)",
    "HUNGARIAN (Latin2, UTF-8)",
    "ICELANDIC (ASCII, CP1252, Latin1, UTF-8)",
    "INDONESIAN (ASCII, CP1252, UTF-8)",
    "ITALIAN (ASCII, CP1252, Latin1, UTF-8)",
    "JAPANESE (EUC-JP, JIS, SJS, Unicode, UTF-8)",
    "KANNADA (UTF-8)",
    "KHMER (UTF-8)",
    "KOREAN (KSC, Unicode, UTF-8)",
    "LATVIAN (Latin4)",
    "LITHUANIAN (Latin4, UTF-8)",
    "LIMBU (UTF-8)",
    "MALAYALAM (UTF-8)",
    "MONGOLIAN (UTF-8)",
    "OGHAM (UTF-8)",
    "ORIYA (UTF-8)",
    "OROMO (UTF-8)",
    "NORWEGIAN (ASCII, CP1252, Latin1, UTF-8)",
    "PHILLIPINE (UTF-8)",
    "POLISH (Latin2, UTF-8)",
    "PORTUGUESE (ASCII, CP1252, Latin1, UTF-8)",
    "ROMANIAN (Latin2, UTF-8)",
    "RUNIC (UTF-8)",
    "RUSSIAN (CP1251, ISO8859-5, KOI8R, UTF-8)",
    "SAMARITAN (UTF-8)",
    "SANSKRIT (UTF-8)",
    "SINHALESE (UTF-8)",
    "SLOVAK (Latin2, UTF-8)",
    "SPANISH (ASCII, CP1252, Latin1, UTF-8)",
    "SWEDISH (ASCII, CP1252, Latin1, UTF-8)",
    "SYRIAC (UTF-8)",
    "TAMIL (UTF-8)",
    "TELUGU (UTF-8)",
    "THAI (CP874, UTF-8)",
    "THAANA (UTF-8)",
    "TIBETAN (UTF-8)",
    "TURKISH (CP1254, UTF-8)",
    "UKRAINIAN (CP1251, ISO8859-5, KOI8U, UTF-8)",
    "VIETNAMESE (UTF-8)",
};
// A line added or dropped stops the build until this number is changed too; the test of the
// printed list expects the same 58 lines.
static_assert(sizeof(LANGUAGE_LINES) / sizeof(LANGUAGE_LINES[0]) == 58);

// Copies entry index of a (empty when missing) into out.
void copy_entry(d_string* out, const d_string_array* a, uint32_t index) {
  // A null out means that the caller does not want this part of the entry.
  if (!out) return;
  const char* text = get_d_string_array(a, index);
  // A missing entry is written as empty text, so that out does not keep what an earlier call left
  // in it.
  set_d_string(out, text ? text : "");
}

// new_chlangid_result also calls this when one of its allocations failed, so members can still be
// null here.
void free_result_members(chlangid_result* r) {
  free_d_string_array(r->encodings, 0);
  free_d_string_array(r->languages, 0);
  free_d_string_array(r->candidate_languages, 0);
  free_d_string_array(r->candidate_encodings, 0);
  if (r->candidate_scores) free_array(r->candidate_scores);
}

}  // namespace

// ---- options

chlangid_context* new_chlangid_context(void) {
  // The zeroed record already holds most defaults: count and owner 0, no encoding, no restriction,
  // second language off. Only the factor and the set need setting.
  chlangid_context* o = (chlangid_context*)alloc_zeroed_mem(sizeof(chlangid_context));
  if (!o) return nullptr;
  o->factor = 1.0f;
  o->allowed = new_hash_long(ALLOWED_HINT);
  if (!o->allowed) {
    free_mem(o);
    return nullptr;
  }
  return o;
}

// Counts 0 and 1 both mean a single holder, and that release frees. With a count of 3, two calls
// lower it to 2 and 1 and the third frees. A call with another owner key changes nothing.
void free_chlangid_context(chlangid_context* options, int32_t owner) {
  if (!options || options->owner != owner) return;
  if (options->ref_count >= 2) {
    options->ref_count--;
    return;
  }
  free_hash_long(options->allowed);
  free_mem(options);
}

// Empties the set and drops the flag together, which returns the options to the unrestricted state
// of a new context. Factor, encoding and the second-language switch stay as they are.
void clear_languages_chlangid_context(chlangid_context* options) {
  clear_hash_long(options->allowed);
  options->restricted = 0;
}

void set_factor_chlangid_context(chlangid_context* options, float factor) { options->factor = factor; }

void set_encoding_chlangid_context(chlangid_context* options, const char* name) {
  options->encoding = (int32_t)lookup_kind_encoding(name);
}

// Calls add up: each one puts further codes into the set until it is cleared. The first call also
// switches from no restriction to the set. A name without a language code still switches it on
// and, as the options test shows for KLINGON, enters code 0.
void add_language_chlangid_context(chlangid_context* options, const char* name) {
  options->restricted = 1;
  set_hash_long(options->allowed, (uint32_t)get_language_code_from_name(name), 1);
  // A language has a separate code for its UTF-8 form, found under the name with this suffix:
  // FRENCH enters 3 and FRENCH-UTF8 enters 153. If the name cannot be built, the plain code stays
  // entered.
  d_string* utf8 = new_printf_d_string("%s-UTF8", name);
  if (utf8) {
    set_hash_long(options->allowed, (uint32_t)get_language_code_from_name(utf8->buf), 1);
    free_d_string(utf8);
  }
  // The comparison ignores case, so "chinese" also ends up with 16, 166, 293 and 294.
  if (compare_nocase_string(name, "CHINESE") == 0) {
    set_hash_long(options->allowed, CHINESE_SIMPLIFIED, 1);
    set_hash_long(options->allowed, CHINESE_TRADITIONAL, 1);
  }
}

void set_second_language_chlangid_context(chlangid_context* options, int32_t on) { options->second = on; }

// ---- results

chlangid_result* new_chlangid_result(void) {
  // Zeroed memory starts the status and both counts at 0, so the accessors report no entries
  // although the arrays are made with ENTRIES.
  chlangid_result* r = (chlangid_result*)alloc_zeroed_mem(sizeof(chlangid_result));
  if (!r) return nullptr;
  r->encodings = new_d_string_array(ENTRIES);
  r->languages = new_d_string_array(ENTRIES);
  r->candidate_languages = new_d_string_array(ENTRIES);
  r->candidate_encodings = new_d_string_array(ENTRIES);
  r->candidate_scores = new_float_array(ENTRIES);
  // One check covers all five arrays: the caller gets a complete result or null, and whatever was
  // made before a failure is released.
  if (!r->encodings || !r->languages || !r->candidate_languages || !r->candidate_encodings ||
      !r->candidate_scores) {
    free_result_members(r);
    free_mem(r);
    return nullptr;
  }
  return r;
}

// Follows the same count and owner rule as free_chlangid_context.
void free_chlangid_result(chlangid_result* result, int32_t owner) {
  if (!result || result->owner != owner) return;
  if (result->ref_count >= 2) {
    result->ref_count--;
    return;
  }
  free_result_members(result);
  free_mem(result);
}

// Encoding, language and score of a candidate share one index across three parallel arrays. Each
// output may be null.
int32_t get_candidate_chlangid_result(d_string* encoding, d_string* language, float* score, uint32_t index,
                                      chlangid_result* result) {
  // The bound is the number of candidates filled in, not the size of the arrays. Beyond it the
  // outputs are left untouched.
  if (index >= result->candidate_count) return 0;
  copy_entry(encoding, result->candidate_encodings, index);
  copy_entry(language, result->candidate_languages, index);
  if (score) get_float_array(result->candidate_scores, index, score);
  return 1;
}

int32_t get_chlangid_result(d_string* encoding, d_string* language, uint32_t index, chlangid_result* result) {
  if (index >= result->count) return 0;
  copy_entry(encoding, result->encodings, index);
  copy_entry(language, result->languages, index);
  return 1;
}

uint32_t get_candidate_count_chlangid_result(chlangid_result* result) { return result->candidate_count; }

uint32_t get_count_chlangid_result(chlangid_result* result) { return result->count; }

// Overwrites entry 0 and sets the count to 1, so any later entries are out of reach of
// get_chlangid_result. The candidates and the status are not changed.
void set_chlangid_result(chlangid_result* result, const char* encoding, const char* language) {
  set_d_string_array(result->encodings, 0, encoding);
  set_d_string_array(result->languages, 0, language);
  result->count = 1;
}

uint32_t get_status_text_chlangid_result(d_string* text, chlangid_result* result) {
  uint32_t status = result->status;
  // A status outside the table is treated as 0, in the text and in the returned value alike: 9
  // gives the first text and returns 0, while the result keeps its 9.
  if (status >= sizeof(STATUS_TEXTS) / sizeof(STATUS_TEXTS[0])) status = 0;
  set_d_string(text, STATUS_TEXTS[status]);
  return status;
}

void print_languages_chlangid(FILE* stream) {
  if (!stream) return;
  for (const char* line : LANGUAGE_LINES) fprintf(stream, "%s\n", line);
}
