// Linguistic parameters from the environment and the arguments.
#include "base/options/dided_info.h"

#include <stdlib.h>
#include <string.h>

#include "memory/mem/mem.h"
#include "base/dstring/d_string.h"
#include "base/error/error.h"

namespace {

// The texts by which one item is found and shown. The specific pattern has one %s that takes the
// language as it was given: "fr" turns DIDED_%s_STEM into DIDED_fr_STEM.
struct item_names {
  const char* option;
  const char* specific;  // pattern of the language-specific variable, null for the language
  const char* general;
  const char* printed;
};

// In item order.
constexpr item_names names[DIDED_ITEM_COUNT] = {
    {"-set_language", nullptr, "DIDED_LANGUAGE", "LANGUAGE: %s\n"},
    {"-set_mdic", "DIDED_%s_MDIC", "DIDED_MDIC", "MDIC: %s\n"},
    {"-set_wdic", "DIDED_%s_WDIC", "DIDED_WDIC", "WDIC: %s\n"},
    {"-set_stem", "DIDED_%s_STEM", "DIDED_STEM", "STEM: %s\n"},
    {"-set_lex_syntax", "DIDED_%s_LEX_SYNTAX", "DIDED_LEX_SYNTAX", "LEX_SYNTAX: %s\n"},
    {"-set_tkize_type", "DIDED_%s_TKIZE_TYPE", "DIDED_TKIZE_TYPE", "TKIZE_TYPE: %s\n"},
    {"-set_macro_dir", "DIDED_%s_MACRO_DIR", "DIDED_MACRO_DIR", "MACRO DIRECTORY: %s\n"},
    {"-set_otagger", "DIDED_%s_OTAGGER", "DIDED_OTAGGER", "OTAGGER: %s\n"},
    {"-set_case_semantic", "DIDED_%s_CASE_SEMANTIC", "CASE_SEMANTIC", "CASE SEMANTIC: %s\n"},
    {"-set_wtagger", "DIDED_%s_WTAGGER", "WTAGGER", "WTAGGER: %s\n"},
};

// Assigns text to the item; the value string is made at the first assignment.
void assign(dided_info* info, uint32_t item, const char* text) {
  dided_item* it = &info->items[item];
  // The string is reused by later assignments, so the last source to assign an item wins. If it
  // cannot be made, set stays 0 and the item reads as absent.
  if (!it->value) {
    it->value = new_d_string(99);
    if (!it->value) return;
  }
  set_d_string(it->value, text);
  it->set = 1;
}

// Scans the arguments from element 1 for the options of items first to last; each
// occurrence takes the next argument. The value itself is scanned on the next step.
void scan_options(dided_info* info, int32_t argc, char** argv, uint32_t first, uint32_t last) {
  for (int32_t i = 1; i < argc; i++) {
    if (!argv[i]) continue;
    for (uint32_t item = first; item <= last; item++) {
      if (strcmp(argv[i], names[item].option) != 0) continue;
      // Since i moves on by one only, a value that is itself an option counts twice: "-set_stem
      // -set_wdic x" gives STEM the text "-set_wdic" and WDIC the text "x". A null next argument
      // is passed over without a report.
      if (i + 1 >= argc)
        REPORT_ERROR(ERR_ERROR, "%s takes an extra argument.", names[item].option);
      else if (argv[i + 1])
        assign(info, item, argv[i + 1]);
      break;
    }
  }
}

// Serves the getters, the printing and lingparg. The result points into the string owned by info:
// it must not be freed, and it ends with info.
char* text_of(const dided_info* info, uint32_t item) {
  if (!info || info->items[item].set != 1 || !info->items[item].value) return nullptr;
  return info->items[item].value->buf;
}

}  // namespace

// Reads the sources in rising order of strength, as each assignment replaces the one before. The
// language comes first, because its text is needed to build the names of the specific variables.
// The other items then take the specific variable, the general one and the option: with language
// "fr", DIDED_fr_STEM=a and DIDED_STEM=b give "b", and "-set_stem c" on top gives "c".
dided_info* lingparg(int32_t argc, char** argv) {
  dided_info* info = (dided_info*)alloc_zeroed_mem(sizeof(dided_info));
  if (!info) return nullptr;
  // With no argument array both scans end at once and only the environment counts.
  if (!argv) argc = 0;

  const char* language = getenv(names[DIDED_ITEM_LANGUAGE].general);
  if (language) assign(info, DIDED_ITEM_LANGUAGE, language);
  // The language is scanned alone here and left out of the later scan, so a missing argument is
  // reported once for each option given.
  scan_options(info, argc, argv, DIDED_ITEM_LANGUAGE, DIDED_ITEM_LANGUAGE);

  const char* lang = text_of(info, DIDED_ITEM_LANGUAGE);
  if (lang) {
    d_string* name = new_d_string(100);
    if (name) {
      // Starts after the language, so the string that lang points into is not rewritten during the
      // loop.
      for (uint32_t item = DIDED_ITEM_MDIC; item < DIDED_ITEM_COUNT; item++) {
        set_printf_d_string(name, names[item].specific, lang);
        const char* value = getenv(name->buf);
        if (value) assign(info, item, value);
      }
      free_d_string(name);
    }
  }
  for (uint32_t item = DIDED_ITEM_MDIC; item < DIDED_ITEM_COUNT; item++) {
    const char* value = getenv(names[item].general);
    if (value) assign(info, item, value);
  }
  // The last item is included in the scan, hence the count less one.
  scan_options(info, argc, argv, DIDED_ITEM_MDIC, DIDED_ITEM_COUNT - 1);
  return info;
}

void print_dided_info(FILE* f, const dided_info* info) {
  fputs("DIDED_INFO:\n", f);
  // A null info still gets the heading, with no items under it.
  if (!info) return;
  for (uint32_t item = 0; item < DIDED_ITEM_COUNT; item++) {
    const char* text = text_of(info, item);
    if (text) fprintf(f, names[item].printed, text);
  }
}

void free_dided_info(dided_info* info, int32_t owner) {
  if (!info) return;
  // With a count of 0 or 1 any caller frees the object; lingparg leaves it at 0, so one call is
  // enough there. Above that, only a call with the recorded owner lowers the count: from 2, the
  // first such call leaves 1 and the next call frees.
  if (info->refcount <= 1) {
    for (dided_item& it : info->items) free_d_string(it.value);
    free_mem(info);
    return;
  }
  if (info->owner == owner) info->refcount--;
}

// Each getter gives null for a null info or an item that no source has set.
char* get_language_dided_info(const dided_info* info) { return text_of(info, DIDED_ITEM_LANGUAGE); }
char* get_mdic_dided_info(const dided_info* info) { return text_of(info, DIDED_ITEM_MDIC); }
char* get_wdic_dided_info(const dided_info* info) { return text_of(info, DIDED_ITEM_WDIC); }
char* get_stem_dided_info(const dided_info* info) { return text_of(info, DIDED_ITEM_STEM); }
char* get_lex_syntax_dided_info(const dided_info* info) { return text_of(info, DIDED_ITEM_LEX_SYNTAX); }
char* get_tkize_type_dided_info(const dided_info* info) { return text_of(info, DIDED_ITEM_TKIZE_TYPE); }
char* get_macro_dir_dided_info(const dided_info* info) { return text_of(info, DIDED_ITEM_MACRO_DIR); }
char* get_otagger_dided_info(const dided_info* info) { return text_of(info, DIDED_ITEM_OTAGGER); }
char* get_case_semantic_dided_info(const dided_info* info) { return text_of(info, DIDED_ITEM_CASE_SEMANTIC); }
char* get_wtagger_dided_info(const dided_info* info) { return text_of(info, DIDED_ITEM_WTAGGER); }
