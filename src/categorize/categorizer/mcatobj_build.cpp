// A categorizer from a rules file.
#include "categorize/categorizer/mcatobj_build.h"

#include <locale.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include "containers/hash/hash_string.h"
#include "containers/static_hash/static_hash_string.h"
#include "tokenizers/sentence/sentence_tkzo.h"
#include "memory/mem/mem.h"
#include "base/array/float_array.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "base/error/error.h"
#include "base/file/dirs.h"
#include "base/file/temp_file.h"
#include "base/load/load.h"
#include "base/runtime/wrappers.h"
#include "base/static_tables/static_d_strings.h"
#include "base/stream/stream.h"
#include "extract/language_pkg/language_pkg.h"
#include "categorize/categorizer/mcatobj_build_lines.h"
#include "categorize/categorizer/mcatobj_record.h"
#include "categorize/categorizer/mcatobj_thesaurus_build.h"
#include "tokenizers/loader/tokenizer_o_2.h"
#include "tokenizers/case/case_semantic.h"
#include "tokenizers/tokenizer_o/tokenizer_ops.h"
#include "categorize/rule_match/mcatrules.h"
#include "categorize/rule_match/mcatrules_build.h"
#include "categorize/weighted/wcat.h"
#include "automata/fsobject/fsobject.h"
#include "patterns/fpat/fpat.h"
#include "patterns/fpat/fpat_build.h"
#include "unicode/unicode_db/case_mapping.h"
#include "unicode/unicode_db/uni_punc_mapping.h"

namespace {

constexpr uint32_t ABSENT = 100000000;
const char MODULE[] = "qbtcat.mcatobj.mcatobj_build";
const char FUNCTION[] = "UNKNOWN_FUNCTION_NAME";
const char MACRO_REF[] = "_qmac:\"@";

void report(uint32_t code, const char* format, const char* a) {
  d_string* m = new_printf_d_string(format, a);
  if (m) report_located_error(code, MODULE, 0, FUNCTION, m);
}

// Weights and thresholds are written with '.' decimals whatever the host's locale.
locale_t c_numeric() {
  static locale_t c = newlocale(LC_NUMERIC_MASK, "C", (locale_t)0);
  return c;
}

// Category names in side files write a colon as "__QB_COLON__".
void unescape_name(d_string* out, const char* s, size_t n) {
  clear_d_string(out);
  for (size_t i = 0; i < n;) {
    if (n - i >= 12 && memcmp(s + i, "__QB_COLON__", 12) == 0) {
      append_char_d_string(out, ':');
      i += 12;
    } else {
      append_char_d_string(out, s[i++]);
    }
  }
}

float_array* category_floats(uint32_t n, float value) {
  float_array* a = new_float_array(n + 10);
  if (a)
    for (uint32_t i = 0; i < n; ++i) set_float_array(a, i, value);
  return a;
}

// Reads P".wt" into the categorizer; nothing when it cannot be opened.
void read_weights(mcatobj* m, const char* rules_path, hash_string* names) {
  d_string* path = new_printf_d_string("%s.wt", rules_path);
  if (!path) return;
  FILE* f = open_stream(path->buf, "r");
  free_d_string(path);
  if (!f) return;
  uint32_t n = m->category_count;
  d_string* line = new_d_string(1000);
  d_string* name = new_d_string(100);
  m->weights_flag = 1;
  m->prior_weights = category_floats(n, 0.0f);
  m->score_multipliers = category_floats(n, 1.0f);
  m->hidden_flags = (uint32_t*)alloc_zeroed_mem(((size_t)n + 1) * 4);
  locale_t old = uselocale(c_numeric());
  if (line && name && read_line_d_string(line, f)) {
    float base = 0, threshold = 0;
    if (sscanf(line->buf, "%f:%f", &base, &threshold) == 2) {
      m->base_factor = base;
      m->default_threshold = threshold;
      m->thresholds_flag = 1;
      m->category_thresholds = category_floats(n, 0.0f);
    } else {
      m->base_factor = (float)strtod(line->buf, nullptr);
    }
    while (read_line_d_string(line, f)) {
      const char* colon = strchr(line->buf, ':');
      if (!colon) continue;
      unescape_name(name, line->buf, (size_t)(colon - line->buf));
      uint32_t k = find_hash_string(name->buf, names);
      if (k == ABSENT || k >= n) continue;
      float w1 = 0, w2 = 1, t = 0;
      uint32_t h = 0;
      int got = sscanf(colon + 1, "%f:%f:%f:%u", &w1, &w2, &t, &h);
      if (got < 2) {
        w1 = 0;
        w2 = 1;
      }
      if (got < 3) t = 0;
      if (got < 4) h = 0;
      if (got >= 3 && !m->thresholds_flag) {
        m->thresholds_flag = 1;
        m->category_thresholds = category_floats(n, 0.0f);
      }
      set_float_array(m->prior_weights, k, w1);
      set_float_array(m->score_multipliers, k, w2);
      if (m->thresholds_flag && m->category_thresholds) set_float_array(m->category_thresholds, k, t);
      if (m->hidden_flags) m->hidden_flags[k] = h;
    }
  }
  uselocale(old);
  if (line) free_d_string(line);
  if (name) free_d_string(name);
  close_stream(f);
}

// The slot of a metadata field, or null for a field the categorizer does not keep.
static_d_strings** metadata_slot(mcatobj* m, const char* field) {
  static const char* const NAMES[6] = {"UniqueCategoryID", "Comments",         "RelatedLinks",
                                       "Author",           "CreationDate",     "ModificationDate"};
  if (strcmp(field, "Description") == 0) return &m->description;
  if (strcmp(field, "RuleStatus") == 0) return &m->rule_status;
  for (uint32_t i = 0; i < 6; ++i)
    if (strcmp(field, NAMES[i]) == 0) return &m->metadata[i];
  return nullptr;
}

void read_metadata(mcatobj* m, d_strings* paths, d_strings* fields, int32_t count, hash_string* names) {
  if (!paths || !fields) return;
  d_string* line = new_d_string(1000);
  d_strings* values = new_d_strings(m->category_count + 1);
  if (!line || !values) {
    if (line) free_d_string(line);
    free_d_strings(values, 0);
    return;
  }
  for (int32_t i = 0; i < count; ++i) {
    const char* field = get_d_strings(nullptr, fields, (uint32_t)i);
    // These two come with their own arguments: their files are not metadata.
    if (strcmp(field, "Thesaurus") == 0 || strcmp(field, "Query") == 0) continue;
    FILE* f = open_stream(get_d_strings(nullptr, paths, (uint32_t)i), "r");
    if (!f) continue;
    clear_d_strings(values);
    uint32_t stored = 0;
    while (read_line_d_string(line, f)) {
      if (line->len == 0) continue;
      char* colon = strchr(line->buf, ':');
      const char* value = "";
      if (colon) {
        *colon = 0;
        value = colon + 1;
      }
      uint32_t k = find_hash_string(line->buf, names);
      if (k == ABSENT) continue;
      if (set_d_strings(values, k, value)) ++stored;
    }
    close_stream(f);
    static_d_strings** slot = metadata_slot(m, field);
    if (stored && slot) {
      free_static_d_strings(*slot, 0);
      *slot = new_static_d_strings(m->category_count, values);
    }
  }
  free_d_string(line);
  free_d_strings(values, 0);
}

// P".4.tmp": every macro reference by name replaced by a rule number.
int32_t resolve_macro_names(const char* config, const char* resolved, const char* macro_names_path,
                            hash_string* names) {
  hash_string* numbers = new_hash_string(106721, 0);
  d_string* line = new_d_string(1000);
  d_string* name = new_d_string(100);
  FILE* in = open_stream(config, "r");
  FILE* out = open_stream(resolved, "w");
  int32_t ok = numbers && line && name && in && out;
  if (!out) report(0, "%s: cannot open file for writing\n", resolved);
  FILE* f = ok && macro_names_path ? open_stream(macro_names_path, "r") : nullptr;
  if (f) {
    while (read_line_d_string(line, f)) {
      char* tab = strchr(line->buf, '\t');
      if (!tab) continue;  // no number to give the name
      *tab = 0;
      set_hash_string(numbers, line->buf, (uint32_t)strtoul(tab + 1, nullptr, 10));
    }
    close_stream(f);
  }
  while (ok && read_line_d_string(line, in)) {
    const char* p = line->buf;
    for (;;) {
      const char* ref = strstr(p, MACRO_REF);
      if (!ref) {
        fputs(p, out);
        break;
      }
      const char* start = ref + sizeof MACRO_REF - 1;
      fwrite(p, 1, (size_t)(start - p), out);
      const char* quote = strchr(start, '"');
      if (!quote) break;
      set_n_d_string(name, start, (uint64_t)(quote - start));
      uint32_t number = find_hash_string(name->buf, names);
      if (number == ABSENT) number = find_hash_string(name->buf, numbers);
      if (number == ABSENT) {
        report(0, "Unknown macro name: %s.", name->buf);
        break;
      }
      fprintf(out, "%u\"", number);
      p = quote + 1;
    }
    fputc('\n', out);
  }
  if (in) close_stream(in);
  if (out && close_stream(out) != 0) ok = 0;
  if (numbers) free_hash_string(numbers);
  if (line) free_d_string(line);
  if (name) free_d_string(name);
  return ok;
}

// Paragraph markers: split at each ",", with "\a" "\b" "\f" "\n" "\r" "\t" as
// control characters; a backslash before anything else keeps both characters,
// and that character never separates.
d_strings* split_markers(const char* markers) {
  d_strings* list = new_d_strings(16);
  d_string* one = new_d_string(16);
  if (!list || !one) {
    free_d_strings(list, 0);
    if (one) free_d_string(one);
    return nullptr;
  }
  for (const char* p = markers;; ++p) {
    if (*p == '\\' && p[1]) {
      const char* controls = "a\ab\bf\fn\nr\rt\t";
      const char* c = strchr("abfnrt", p[1]);
      if (c) {
        append_char_d_string(one, controls[(c - "abfnrt") * 2 + 1]);
      } else {
        append_char_d_string(one, '\\');
        append_char_d_string(one, p[1]);
      }
      ++p;
    } else if (*p == ',' || *p == 0) {
      append_d_strings(list, one->buf);
      clear_d_string(one);
      if (!*p) break;
    } else {
      append_char_d_string(one, *p);
    }
  }
  free_d_string(one);
  return list;
}

// The rule set's paragraph splitter from an entries file or a marker list.
void attach_paragraph_splitter(mcatrules* rules, const char* entries_path, const char* markers) {
  fpat* patterns = nullptr;
  if (entries_path) {
    patterns = build_dicnum_select_fpat(entries_path, 0, 0, 0);
  } else if (markers) {
    d_strings* list = split_markers(markers);
    if (list) patterns = build_from_strings_fpat(list->count, list);
    free_d_strings(list, 0);
  }
  if (!patterns) return;
  if (!patterns->fso || patterns->fso->fso_type_code != FSO_AT_L13)
    report(0, "%sFSO in paragraph FPAT must be of type AT_L13\n", "");
  sentence_tkzo* splitter = new_sentence_tkzo(patterns);
  if (!splitter) {
    free_fpat(patterns, 0);
    return;
  }
  if (rules->paragraph_splitter) free_sentence_tkzo(rules->paragraph_splitter, 0);
  rules->paragraph_splitter = splitter;
}

uint32_t* copy_ints(const int_array* a, uint32_t n) {
  uint32_t* out = (uint32_t*)alloc_zeroed_mem(((size_t)n + 1) * 4);
  if (out)
    for (uint32_t i = 0; i < n; ++i) out[i] = (uint32_t)get_int_array(a, i);
  return out;
}

// Ids, names, the name index and the rule map of the gathered categories.
int32_t set_categories(mcatobj* m, const mcat_rules_gather* g, hash_string* names) {
  uint32_t n = g->count;
  m->category_count = n;
  m->rule_count = n;
  m->ids = (int32_t*)copy_ints(g->ids, n);
  m->name_offsets = (uint32_t*)alloc_zeroed_mem(((size_t)n + 1) * 4);
  m->rule_map = (uint32_t*)alloc_zeroed_mem(((size_t)n + 1) * 4);
  m->category_flags = copy_ints(g->flags, n);
  if (!m->ids || !m->name_offsets || !m->rule_map || !m->category_flags) return 0;
  uint64_t size = 0;
  for (uint32_t k = 0; k < n; ++k) size += strlen(get_d_strings(nullptr, g->names, k)) + 1;
  m->names = (char*)alloc_zeroed_mem(size + 1);
  if (!m->names) return 0;
  uint32_t at = 0;
  for (uint32_t k = 0; k < n; ++k) {
    const char* s = get_d_strings(nullptr, g->names, k);
    size_t len = strlen(s);
    m->name_offsets[k] = at;
    memcpy(m->names + at, s, len + 1);
    at += (uint32_t)len + 1;
    m->rule_map[k] = k;
    set_hash_string(names, s, k);
  }
  m->name_block_size = at;
  m->name_index = new_static_hash_string(names);
  if (!m->name_index) return 0;
  m->name_index->refcount = 1;
  return 1;
}

// A new directory "<rules>.XXXXXX" (mode 0700) beside the rules file, so that
// the compiler's log can leave it by a rename on the same file system; null
// after a report when none can be made.
d_string* make_work_dir(const char* rules_path) {
  d_string* dir = new_printf_d_string("%s.XXXXXX", rules_path);
  if (!dir) return nullptr;
  if (!mkdtemp(dir->buf)) {
    report(0, "%s: cannot open file for writing\n", dir->buf);
    free_d_string(dir);
    return nullptr;
  }
  return dir;
}

// The compiler's log of rules that did not compile becomes P".parse_error_log"
// beside the rules file; a build with nothing to log removes an older one, so
// the log always speaks of the last build.
void keep_compiler_log(const char* compiled, const char* log_path) {
  d_string* written = new_printf_d_string("%s.parse_error_log", compiled);
  if (!written) return;
  struct stat st;
  if (stat(written->buf, &st) == 0 && st.st_size > 0) rename(written->buf, log_path);
  else remove(log_path);
  free_d_string(written);
}

}  // namespace

mcatobj* build_from_rules_mcatobj(const char* rules_path, const char* tokenizer_path, const char* sentence_path,
                                  const char* cases_path, const char* concepts_path, const char* li_path,
                                  const char* paragraph_path, const char* paragraph_markers,
                                  const char* group_names, const char* marker_tags, int32_t qualified_default,
                                  int32_t default_mode, int32_t pattern_flag, const char* language_path,
                                  const char* language_context_path, const char* thesaurus_path,
                                  const char* query_path, int32_t keep_rule_texts, const char* case_mapping_path,
                                  mcat_name_list* name_list, concepts* concepts_object, li* li_object,
                                  const char* wildcard_marker, int32_t link_flag, const char* punctuation_path,
                                  d_strings* metadata_paths, d_strings* metadata_fields, int32_t metadata_count,
                                  const char* wcat_path, clmatcher* replacement, const char* macro_names_path) {
  if (!rules_path) return nullptr;
  uint32_t date = (uint32_t)get_compatibility_date();
  // Terms are expanded only with both the package and its context; a package
  // that does not load (its reader reports why) leaves the lines as written.
  language_pkg* language = language_path && language_context_path ? load_language_pkg(language_path) : nullptr;
  language_pkg_workspace* language_workspace = language ? new_language_pkg_workspace(language) : nullptr;
  language_pkg_context* language_context =
      language_workspace ? load_txt_language_pkg_context(language_context_path) : nullptr;
  // Work files go in a directory of this build's own, so that builds from one
  // rules file never read each other's; it is removed before returning.
  d_string* work = make_work_dir(rules_path);
  d_string* copy = work ? new_printf_d_string("%s/rules.2.tmp", work->buf) : nullptr;
  d_string* config = work ? new_printf_d_string("%s/rules.3.tmp", work->buf) : nullptr;
  d_string* resolved = work ? new_printf_d_string("%s/rules.4.tmp", work->buf) : nullptr;
  d_string* log = new_printf_d_string("%s.parse_error_log", rules_path);
  hash_string* names = new_hash_string(106721, 0);
  mcat_rules_gather g;
  int32_t ok = copy && config && resolved && log && names && init_mcat_rules_gather(&g);
  mcatobj* m = nullptr;
  mcatrules* rules = nullptr;
  if (ok) g.keep_texts = keep_rule_texts != 0;
  // The mappings normalize the rule terms and then stay with the categorizer.
  case_mapping* case_map = ok && case_mapping_path ? load_case_mapping(case_mapping_path) : nullptr;
  uni_punc_mapping* punctuation = ok && punctuation_path ? load_unicode_db(punctuation_path) : nullptr;
  if (ok) {
    g.cases = case_map;
    g.punctuation = punctuation;
    if (language_context) {
      g.language = language;
      g.language_context = language_context;
      g.language_workspace = language_workspace;
    }
  }
  if (ok && !copy_file_whole(rules_path, copy->buf)) {
    report(0, "%s: cannot open file\n", rules_path);
    ok = 0;
  }
  if (ok) ok = write_rules_config_mcatobj(copy->buf, config->buf, date, name_list, &g, rules_path);
  if (ok) {
    for (uint32_t k = 0; k < g.count; ++k) set_hash_string(names, get_d_strings(nullptr, g.names, k), k);
    const char* compiled = config->buf;
    if (g.macros_used) {
      if (!resolve_macro_names(config->buf, resolved->buf, macro_names_path, names)) ok = 0;
      compiled = resolved->buf;
    }
    if (ok) {
      rules = build_shown_log_from_config_mcatrules(compiled, tokenizer_path, cases_path, 0, group_names,
                                                    marker_tags, qualified_default, default_mode, concepts_path,
                                                    li_path, pattern_flag, concepts_object, li_object,
                                                    wildcard_marker, link_flag, g.names, replacement, log->buf);
      keep_compiler_log(compiled, log->buf);
    }
  }
  if (rules) m = new_mcatobj();
  if (m) {
    m->rules = rules;
    rules->refcount++;
    clear_hash_string(names);
    if (!set_categories(m, &g, names)) {
      free_mcatobj(m, 0);
      m = nullptr;
    }
  } else if (rules) {
    free_mcatrules(rules, 0);
  }
  if (m) {
    if (thesaurus_path) {
      // Without the tokenizer and the case semantics the terms cannot be
      // normalized as documents are: the categorizer goes without a thesaurus.
      tokenizer_o* tok = tokenizer_path ? load_tokenizer_o(tokenizer_path) : nullptr;
      case_semantic* cs = cases_path ? load_from_txt_file_case_semantic(cases_path) : nullptr;
      // Our own hold, so that the dictionary's references outlive the release below.
      if (tok) tok->ref_count++;
      if (cs) cs->ref_count++;
      if (tok && cs) {
        d_string* th = new_printf_d_string("%s/thesaurus", work->buf);
        if (th) m->thesaurus = build_mcatobj_thesaurus(thesaurus_path, names, tok, cs, th->buf);
        if (th) free_d_string(th);
        if (m->thesaurus) m->thesaurus->refcount = 1;
      }
      if (tok) free_tokenizer_o(tok, 0);
      if (cs) free_case_semantic(cs, 0);
    }
    load_queries_mcatobj(m, query_path, names);
    if (keep_rule_texts) {
      m->rule_text_flag = 1;
      m->rule_texts = g.rule_texts;
      m->rule_quotes = g.rule_quotes;
      g.rule_texts = g.rule_quotes = nullptr;
    }
    m->cases = case_map;
    m->punctuation = punctuation;
    case_map = nullptr;
    punctuation = nullptr;
    read_weights(m, rules_path, names);
    if (sentence_path) {
      sentence_tkzo* s = load_sentence_tkzo(sentence_path);
      if (s) {
        if (rules->sentence_splitter) free_sentence_tkzo(rules->sentence_splitter, 0);
        rules->sentence_splitter = s;
      }
    }
    if (wcat_path) {
      wcat* w = build_wcat(wcat_path, tokenizer_path, cases_path, case_mapping_path);
      if (w) {
        if (rules->weighted) free_wcat(rules->weighted, 0);
        rules->weighted = w;
        rules->wcat_present = 1;
        if (g.threshold_count > 0) {
          w->category_map = copy_ints(g.thresholds, g.threshold_count);
          w->map_count = w->category_map ? g.threshold_count : 0;
        }
      }
    }
    attach_paragraph_splitter(rules, paragraph_path, paragraph_markers);
    read_metadata(m, metadata_paths, metadata_fields, metadata_count, names);
    if (date == 0 || date >= 20150330) {
      m->opening = strdup_mem("qzancqz");
      m->closing = strdup_mem("zqanczq");
      m->opening_length = m->opening ? 7 : 0;
      m->closing_length = m->closing ? 7 : 0;
    }
  }
  if (case_map) release_case_mapping(case_map, 0);
  if (punctuation) release_uni_punc_mapping(punctuation, 0);
  if (copy) free_d_string(copy);
  if (config) free_d_string(config);
  if (resolved) free_d_string(resolved);
  if (log) free_d_string(log);
  if (work) {
    remove_dir_tree(work->buf, 1);
    free_d_string(work);
  }
  if (names) free_hash_string(names);
  free_mcat_rules_gather(&g);
  free_language_pkg_context(language_context, 0);
  if (language_workspace) free_language_pkg_workspace(language_workspace, language);
  free_language_pkg(language, 0);
  return m;
}

mcatobj* build_simple_from_rules_mcatobj(const char* rules_path, const char* tokenizer_path,
                                         const char* sentence_path, const char* cases_path,
                                         const char* concepts_path, const char* paragraph_path,
                                         const char* paragraph_markers, const char* group_names,
                                         const char* marker_tags, int32_t qualified_default, int32_t default_mode,
                                         int32_t pattern_flag, const char* language_path,
                                         const char* language_context_path, const char* thesaurus_path,
                                         const char* query_path, int32_t keep_rule_texts,
                                         const char* case_mapping_path, mcat_name_list* names,
                                         concepts* concepts_object, const char* wildcard_marker, int32_t link_flag,
                                         const char* punctuation_path, d_strings* metadata_paths,
                                         d_strings* metadata_fields, int32_t metadata_count, const char* wcat_path,
                                         clmatcher* replacement, const char* macro_names_path) {
  return build_from_rules_mcatobj(rules_path, tokenizer_path, sentence_path, cases_path, concepts_path, nullptr,
                                  paragraph_path, paragraph_markers, group_names, marker_tags, qualified_default,
                                  default_mode, pattern_flag, language_path, language_context_path, thesaurus_path,
                                  query_path, keep_rule_texts, case_mapping_path, names, concepts_object, nullptr,
                                  wildcard_marker, link_flag, punctuation_path, metadata_paths, metadata_fields,
                                  metadata_count, wcat_path, replacement, macro_names_path);
}
