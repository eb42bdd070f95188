// The index tool's option parser: the command line as the option set.
#include <string.h>

#include "search/index/doc_reader/doc_reader_settings.h"
#include "search/serve/tool_options/tool_options.h"
#include "containers/string_map/string_map.h"
#include "memory/mem/mem.h"
#include "search/qa/router/qis_router_inexact.h"
#include "base/dstring/d_string.h"
#include "base/runtime/wrappers.h"

namespace {

// Options stored with the one argument that follows them, unchanged.
const char* const VALUE_OPTIONS[] = {
    "-prefix", "-vid_prefix", "-skt_queue_size", "-builder_prefix", "-builder", "-log_prefix", "-log_resume",
    "-log_flags", "-log_max_files", "-log_max_entries", "-log_file", "-speller_config", "-flatsite",
    "-doc_start", "-doc_end", "-x_coord_field", "-y_coord_field", "-z_coord_field", "-concept_types",
    "-url_start", "-url_end", "-type_start", "-type_end", "-default_type", "-date_field", "-to_date_field",
    "-query_mapping", "-max_wildcard_expansions", "-wildcard_expansion_dist", "-prefix2", "-new_prefix",
    "-bool", "-list", "-max_vdocs_in_builder", "-mmap", "-mmap2", "-log_level", "-max_info", "-chunk_size",
    "-max_qa_answer", "-port", "-qbs_port", "-max_index_size_byte_count", "-max_index_size_doc_count",
    "-cache_interval", "-server_policy", "-segment_policy", "-connect_timeout", "-reconnect_timeout",
    "-thread", "-close_socket", "-timeout", "-ctx", "-ccd", "-acc_size", "-load_ccd", "-use_ccd", "-tkzo",
    "-alph", "-salph", "-salph2", "-sent_tkzo", "-fields", "-protocol", "-router", "-qis_router", "-qqd",
    "-int_sorter", "-build_concept_types", "-admin-port", "-in", "-out", "-match_wildcard_expander",
    "-character_normalizer", "-vsvr_conf", "-parse_repository", "-authenticator", "-authenticator_mode",
    "-auth_proxy", "-vyx_params", "-listen_address",
};

// Options stored with the value "-".
const char* const FLAGS[] = {
    "-callback_coll", "-dynamic_vsvr", "-check", "-debug", "-return_all_result_in_fsearch",
    "-save_nb_doc_terms", "-check_sorted", "-check_inclusive", "-create_router", "-create_mmap",
    "-create_alph_mmap", "-list_urls", "-build", "-list_words_in_alph", "-builder_server",
    "-virtual_builder_server", "-alph_merge", "-append_alph", "-sort", "-h", "-create_parse_repository",
    "-query", "-qqx", "-chunk_only", "-xu", "-build_patch", "-apply_patch", "-global_update", "-union",
    "-delete_doc", "-update_bool", "-build_wildcard_expander", "-cleanup_index_dirs", "-unindex",
    "-schemaless",
};

enum class kind : uint8_t {
  HELP,            // --help: the flag -h
  PAIR,            // two words, stored as " A B"
  MULTI_PREFIX,    // N and N words
  VSVR,            // N and N host and port pairs
  EXT,             // words up to the next option
  PLUGIN,          // extensions, ";", a command line: numbered keys
  PHRASE,          // language and file: numbered keys
  UNION_EXPANDER,  // two expander files
  BES,             // opens the next back-end server
  BES_VALUE,       // a value of the current back-end server
  PRESERVE_TAGS,   // process-wide: flat-site tags
  TERM_SEPARATOR,  // process-wide: boolean-term separator
  INEXACT,         // process-wide: the question router's inexact route
};

struct special_option {
  const char* name;
  kind k;
  const char* key_format;  // BES_VALUE: the key, formed with the server counter
};

const special_option SPECIAL_OPTIONS[] = {
    {"--help", kind::HELP, nullptr},
    {"-main_aux_prefix", kind::PAIR, nullptr},
    {"-main_builder_prefix", kind::PAIR, nullptr},
    {"-multi_prefix", kind::MULTI_PREFIX, nullptr},
    {"-vsvr", kind::VSVR, nullptr},
    {"-ext", kind::EXT, nullptr},
    {"-preprocessor_plugin", kind::PLUGIN, nullptr},
    {"-phrase_recognizer", kind::PHRASE, nullptr},
    {"-union_wildcard_expander", kind::UNION_EXPANDER, nullptr},
    {"-bes", kind::BES, nullptr},
    {"-bes_host", kind::BES_VALUE, "-bes_%d_host"},
    {"-bes_qs_port", kind::BES_VALUE, "-bes_%d_qs_port"},
    {"-bes_bs_port", kind::BES_VALUE, "-bes_%d_bs_port"},
    {"-bes_prefix", kind::BES_VALUE, "-bes_%d_prefix"},
    {"-bes_max_segments", kind::BES_VALUE, "-bes_%d_max_segments"},
    {"-preserve_flatsite_tags", kind::PRESERVE_TAGS, nullptr},
    {"-boolean_term_separator", kind::TERM_SEPARATOR, nullptr},
    {"-qis_allow_inexact_matches", kind::INEXACT, nullptr},
};

template <size_t N>
bool listed(const char* const (&names)[N], const char* arg) {
  for (const char* name : names)
    if (strcmp(name, arg) == 0) return true;
  return false;
}

const special_option* special_named(const char* arg) {
  for (const special_option& s : SPECIAL_OPTIONS)
    if (strcmp(s.name, arg) == 0) return &s;
  return nullptr;
}

// Positions are 64-bit so that no count read from the line can overflow them.
struct parser {
  string_map* options;
  int64_t argc;
  const char* const* argv;
  d_string* key;    // numbered keys
  d_string* value;  // multi-word values
  int32_t server;   // back-end server counter: -1 until the first -bes
};

// Arguments after the one at i.
int64_t after(const parser& p, int64_t i) { return p.argc - 1 - i; }

// The value of a counter key read as a decimal number; 0 when absent.
int32_t counter(const parser& p, const char* key) {
  const char* text = find_value_string_map(key, p.options);
  return text ? parse_int_string(text) : 0;
}

// n + 1 as the 32-bit counter wraps, without signed overflow.
int32_t next_count(int32_t n) { return (int32_t)((uint32_t)n + 1u); }

void store_number(parser& p, const char* key, int32_t n) {
  set_printf_d_string(p.value, "%d", n);
  set_value_string_map(p.options, key, p.value->buf);
}

// -multi_prefix N P1 .. PN and -vsvr N H1 P1 .. HN PN: N as typed, then a
// blank and each word. A count below 1, or one that names more words than
// remain, stores nothing.
int64_t counted(parser& p, int64_t i, int64_t words_per_item) {
  if (after(p, i) < 1) return -1;
  const char* count_text = p.argv[i + 1];
  int64_t n = parse_int_string(count_text);
  if (n < 1 || n * words_per_item > after(p, i + 1)) return -1;
  int64_t words = n * words_per_item;
  set_d_string(p.value, count_text);
  for (int64_t j = 0; j < words; j++) {
    append_char_d_string(p.value, ' ');
    append_fast_d_string(p.value, p.argv[i + 2 + j]);
  }
  set_value_string_map(p.options, p.argv[i], p.value->buf);
  return i + 2 + words;
}

// -ext: every following argument up to the next that begins with "-", each
// followed by a blank (empty when an option follows at once).
int64_t extensions(parser& p, int64_t i) {
  if (after(p, i) < 1) return -1;
  reset_d_string(p.value);
  int64_t j = i + 1;
  for (; j < p.argc && p.argv[j][0] != '-'; j++) {
    append_fast_d_string(p.value, p.argv[j]);
    append_char_d_string(p.value, ' ');
  }
  set_value_string_map(p.options, "-ext", p.value->buf);
  return j;
}

// -preprocessor_plugin E1 .. Ek ; CMD, as plug-in n = number_of_preprocessor_plugins.
// Without the ";" or the command line the extensions and their count stay stored.
int64_t plugin(parser& p, int64_t i) {
  const int32_t n = counter(p, "number_of_preprocessor_plugins");
  int64_t j = i + 1;
  int32_t k = 0;
  for (; j < p.argc && strcmp(p.argv[j], ";") != 0; j++, k++) {
    set_printf_d_string(p.key, "preprocessor_plugin_%d_ext_%d", n, k);
    set_value_string_map(p.options, p.key->buf, p.argv[j]);
  }
  set_printf_d_string(p.key, "preprocessor_plugin_%d_number_of_exts", n);
  store_number(p, p.key->buf, k);
  if (after(p, j) < 1) return -1;  // no ";", or nothing after it
  set_printf_d_string(p.key, "preprocessor_plugin_%d_command_line", n);
  set_value_string_map(p.options, p.key->buf, p.argv[j + 1]);
  store_number(p, "number_of_preprocessor_plugins", next_count(n));
  return j + 2;
}

// -phrase_recognizer L F, as recogniser n = number_of_phrase_recognizers.
int64_t phrase_recognizer(parser& p, int64_t i) {
  if (after(p, i) < 2) return -1;
  const int32_t n = counter(p, "number_of_phrase_recognizers");
  set_printf_d_string(p.key, "phrase_recognizer_language_%u", (uint32_t)n);
  set_value_string_map(p.options, p.key->buf, p.argv[i + 1]);
  set_printf_d_string(p.key, "phrase_recognizer_filename_%u", (uint32_t)n);
  set_value_string_map(p.options, p.key->buf, p.argv[i + 2]);
  store_number(p, "number_of_phrase_recognizers", next_count(n));
  return i + 3;
}

// The option at i; the position after what it consumed, or -1 when its
// arguments are missing.
int64_t special(parser& p, int64_t i, const special_option& s) {
  const char* const* argv = p.argv;
  switch (s.k) {
    case kind::HELP:
      set_value_string_map(p.options, "-h", "-");
      return i + 1;
    case kind::PAIR:
      if (after(p, i) < 2) return -1;
      set_d_string(p.value, " ");
      append_fast_d_string(p.value, argv[i + 1]);
      append_char_d_string(p.value, ' ');
      append_fast_d_string(p.value, argv[i + 2]);
      set_value_string_map(p.options, s.name, p.value->buf);
      return i + 3;
    case kind::MULTI_PREFIX:
      return counted(p, i, 1);
    case kind::VSVR:
      return counted(p, i, 2);
    case kind::EXT:
      return extensions(p, i);
    case kind::PLUGIN:
      return plugin(p, i);
    case kind::PHRASE:
      return phrase_recognizer(p, i);
    case kind::UNION_EXPANDER:
      if (after(p, i) < 2) return -1;
      set_value_string_map(p.options, "-expo1", argv[i + 1]);
      set_value_string_map(p.options, "-expo2", argv[i + 2]);
      set_value_string_map(p.options, s.name, "-");
      return i + 3;
    case kind::BES:
      p.server = next_count(p.server);
      store_number(p, "-bes_max_servers", p.server);
      return i + 1;
    case kind::BES_VALUE:
      if (after(p, i) < 1) return -1;
      set_printf_d_string(p.key, s.key_format, p.server);
      set_value_string_map(p.options, p.key->buf, argv[i + 1]);
      return i + 2;
    case kind::PRESERVE_TAGS:
      if (after(p, i) < 1) return -1;
      set_preserve_flatsite_tags(parse_int_string(argv[i + 1]));
      return i + 2;
    case kind::TERM_SEPARATOR:
      if (after(p, i) < 1) return -1;
      set_boolean_term_separator(argv[i + 1][0]);
      return i + 2;
    case kind::INEXACT:
      set_inexact_qis_router(1);
      return i + 1;
  }
  return -1;
}

int32_t parse(parser& p) {
  for (int64_t i = 1; i < p.argc;) {
    const char* arg = p.argv[i];
    if (listed(VALUE_OPTIONS, arg)) {
      if (after(p, i) < 1) return 0;
      set_value_string_map(p.options, arg, p.argv[i + 1]);
      i += 2;
    } else if (listed(FLAGS, arg)) {
      set_value_string_map(p.options, arg, "-");
      i += 1;
    } else if (const special_option* s = special_named(arg)) {
      i = special(p, i, *s);
      if (i < 0) return 0;
    } else {
      i += 1;  // not an option: the check refuses it, the parser passes over it
    }
  }
  return 1;
}

}  // namespace

int32_t parse_options_qix(string_map* options, int32_t argc, const char* const* argv) {
  if (argc < 2) return 1;
  const uint64_t failed = failed_allocations_mem();
  parser p{options, argc, argv, new_d_string(64), new_d_string(256), -1};
  int32_t result = p.key && p.value ? parse(p) : 0;
  free_d_string(p.key);
  free_d_string(p.value);
  // A store that lost its text leaves the set short of what the line says.
  return failed_allocations_mem() == failed ? result : 0;
}
