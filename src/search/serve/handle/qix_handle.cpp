#include "search/serve/handle/qix_handle.h"

#include "search/serve/handle/handle_records.h"

#include <stdio.h>
#include <initializer_list>
#include <string.h>

#include "search/serve/handle/qix_doc.h"
#include "search/serve/handle/qix_index_config.h"
#include "search/serve/handle/qix_module.h"
#include "search/serve/handle/qix_result_set.h"
#include "search/serve/handle/qix_search_options.h"
#include "search/serve/live/builder_command.h"
#include "search/serve/live/builder_exec.h"
#include "search/query/request/protocol_parser_set.h"
#include "search/index/builder/qix_builder.h"
#include "search/query/request/protocol_parsed.h"
#include "search/index/context/query_context.h"
#include "platform/native_path.h"
#include "parsekit/lr_parser/qy.h"
#include "containers/string_map/string_map.h"
#include "memory/mem/mem.h"
#include "base/dstring/d_string.h"
#include "base/dstring/d_string_pool.h"
#include "base/dstrings/d_strings.h"
#include "base/file/dirs.h"
#include "base/file/file_info.h"
#include "base/pool/pool.h"
#include "base/runtime/wrappers.h"

namespace {

// A scratch string of the handle's pool holding prefix followed by suffix;
// none when no memory. Given back with give().
d_string* path_of(qix_handle* h, const char* prefix, const char* suffix) {
  d_string* s = take_d_string_pool(h->string_pool);
  if (s && set_printf_d_string(s, "%s%s", prefix, suffix) < 0) {
    release_d_string_pool(h->string_pool, s);
    return nullptr;
  }
  return s;
}

void give(qix_handle* h, d_string* s) {
  if (s) release_d_string_pool(h->string_pool, s);
}

// 1 when "<prefix><suffix>" exists as a regular file.
bool has_file(qix_handle* h, const char* prefix, const char* suffix) {
  d_string* p = path_of(h, prefix, suffix);
  bool yes = p && is_regular_file(p->buf);
  give(h, p);
  return yes;
}

// An index exists where its tokenizer or its main index file is.
bool index_present(qix_handle* h, const char* prefix) {
  return has_file(h, prefix, ".tkzo") || has_file(h, prefix, ".idx");
}

void drop_builder(qix_handle* h) {
  if (h->builder) free_qix_builder(h->builder, 0);
  h->builder = nullptr;
  clear_d_string(h->cached_prefix);
}

// The cached builder when it was made for prefix; else one made from
// "<prefix>.sb" (none when that file is missing or unreadable).
qix_builder* builder_for(qix_handle* h, const char* prefix) {
  if (h->builder && strcmp(h->cached_prefix->buf, prefix) == 0) return h->builder;
  drop_builder(h);
  d_string* p = path_of(h, prefix, ".sb");
  string_map* settings = p && is_regular_file(p->buf) ? load_string_map(p->buf) : nullptr;
  give(h, p);
  if (!settings) return nullptr;
  h->builder = new_qix_builder(nullptr, settings);
  release_string_map(settings, 0);
  if (h->builder) set_d_string(h->cached_prefix, prefix);
  return h->builder;
}

// The cached builder for prefix, or none with the message set.
qix_builder* require_builder(qix_handle* h, const char* prefix) {
  qix_builder* b = builder_for(h, prefix);
  if (!b) set_printf_d_string(h->message, "Can't to find a valid index related to %s\n", prefix);
  return b;
}

// Runs the filled command with the cached builder and empties it. Only the
// runner's 1 is a success: its 2 means the documents were left out.
int32_t run_builder_command(qix_handle* h, const char* prefix) {
  set_prefix_builder_command_qix(h->command, prefix);
  clear_d_string(h->message);
  int32_t r = execute_builder_command_qix(h->command, h->builder, h->context);
  clear_builder_command_qix(h->command);
  if (r == 1) return 0;
  if (!h->message->len) set_printf_d_string(h->message, "Command failed on %s.", prefix);
  return -1;
}

// The directory part of prefix, up to its last separator ('/' or '\\', as
// the file layer takes both), made with its parents.
void make_prefix_dir(qix_handle* h, const char* prefix) {
  const char* slash = strrchr(prefix, '/');
  const char* back = strrchr(prefix, '\\');
  const char* cut = !slash ? back : !back ? slash : slash > back ? slash : back;
  if (!cut || cut == prefix) return;
  d_string* dir = take_d_string_pool(h->string_pool);
  if (!dir) return;
  set_d_string(dir, prefix);
  dir->buf[cut - prefix] = 0;
  dir->len = (uint64_t)(cut - prefix);
  create_dirs_path(dir->buf, 0700, 1);
  give(h, dir);
}

// The six creation settings saved as "<prefix>.sb"; false when it cannot be
// written.
bool save_settings(qix_handle* h, const char* prefix, qix_index_config* config, const char* config_path) {
  string_map* m = new_string_map();
  d_string* path = m ? path_of(h, prefix, ".sb") : nullptr;
  bool ok = path && set_value_string_map(m, "-ext", "xml xml txt txt") && set_value_string_map(m, "-ctx", "1") &&
            set_value_string_map(m, "-ccd", "1") &&
            set_value_string_map(m, "-tkzo", get_tokenizer_qix_index_config(config)) &&
            set_value_string_map(m, "-sent_tkzo", get_sentence_tokenizer_qix_index_config(config)) &&
            set_value_string_map(m, "-fields", config_path);
  // The map writer reports nothing: the file is read back, so that a short
  // write is not taken for a created index.
  if (ok) save_string_map(m, path->buf);
  string_map* back = ok ? load_string_map(path->buf) : nullptr;
  ok = back && back->count == m->count;
  d_string* key = ok ? take_d_string_pool(h->string_pool) : nullptr;
  d_string* value = key ? take_d_string_pool(h->string_pool) : nullptr;
  ok = ok && value;
  for (uint32_t i = 0; ok && i < m->count; i++) {
    ok = get_pair_string_map(key, value, m, i) == 1;
    const char* stored = ok ? find_value_string_map(key->buf, back) : nullptr;
    ok = stored && strcmp(stored, value->buf) == 0;
  }
  give(h, key);
  give(h, value);
  if (back) release_string_map(back, 0);
  give(h, path);
  if (m) release_string_map(m, 0);
  return ok;
}

// True when the request language takes text. Only the grammar is run: the
// preparation would load the index and hold its read lock through the command.
bool parses(qix_handle* h, const char* text) {
  qix_protocol_parser* set = get_protocol_parser_qix_module();
  qix_query_context* c = h->context;
  if (!set || !set->request || !c->parsed) return false;
  clear_qix_protocol_parsed_obj(c->parsed);
  bool ok = parse_str_qy(c->parsed, text, set->request, c->lexer_run) != 0;
  clear_qix_protocol_parsed_obj(c->parsed);
  return ok;
}

}  // namespace

qix_handle* new_qix_handle(void) {
  qix_handle* h = (qix_handle*)alloc_zeroed_mem(sizeof(qix_handle));
  if (!h) return nullptr;
  h->context = new_query_context_qix();
  h->cached_prefix = new_d_string(10);
  h->message = new_d_string(100);
  h->command = new_builder_command_qix();
  h->string_pool = new_pool();
  if (!h->context || !h->cached_prefix || !h->message || !h->command || !h->string_pool) {
    free_qix_handle(h);
    return nullptr;
  }
  return h;
}

void free_qix_handle(qix_handle* h) {
  if (!h) return;
  if (h->builder) free_qix_builder(h->builder, 0);
  if (h->context) free_query_context_qix(h->context, 0);
  if (h->cached_prefix) free_d_string(h->cached_prefix);
  if (h->message) free_d_string(h->message);
  if (h->command) free_builder_command_qix(h->command);
  if (h->string_pool) free_d_string_pool(h->string_pool, 0);
  free_mem(h);
}

const char* reset_qix_handle(qix_handle* h) {
  if (MISSING_RECORD(h, "handle")) return "";
  clear_builder_command_qix(h->command);
  clear_d_string(h->message);
  return h->message->buf;
}

const char* get_message_qix_handle(qix_handle* h) {
  if (MISSING_RECORD(h, "handle")) return "";
  return h->message->buf;
}

int32_t create_index_qix_handle(qix_handle* h, const char* prefix, qix_index_config* config) {
  if (MISSING_RECORD(config, "index configuration")) return -1;
  if (MISSING_RECORD(h, "handle")) return -1;
  if (MISSING_RECORD(prefix, "index prefix")) return -1;
  if (index_present(h, prefix)) {
    set_printf_d_string(h->message, "Older index exist in %s, please delete it first.", prefix);
    return -1;
  }
  make_prefix_dir(h, prefix);
  d_string* path = path_of(h, prefix, ".config");
  FILE* f = path ? fopen_native(path->buf, "wb+") : nullptr;
  if (!f) {
    set_printf_d_string(h->message, "Cann't open index configure file %s%s to write.", prefix, ".config");
    give(h, path);
    return -1;
  }
  drop_builder(h);
  write_fields_qix_index_config(config, f);
  bool ok = fclose(f) == 0;
  ok = ok && save_settings(h, prefix, config, path->buf);
  give(h, path);
  if (!ok) {
    set_printf_d_string(h->message, "Cann't open index configure file %s%s to write.", prefix, ".sb");
    return -1;
  }
  return 0;
}

int32_t update_docs_qix_handle(qix_handle* h, const char* prefix, qix_doc_list* docs) {
  if (MISSING_RECORD(docs, "document list")) return -1;
  if (MISSING_RECORD(h, "handle")) return -1;
  if (MISSING_RECORD(prefix, "index prefix")) return -1;
  if (!require_builder(h, prefix)) return -1;
  builder_command_qix* k = h->command;
  clear_builder_command_qix(k);
  d_string* text = take_d_string_pool(h->string_pool);
  uint64_t count = get_count_qix_doc_list(docs);
  bool ok = text != nullptr && count <= UINT32_MAX;
  for (uint64_t i = 0; ok && i < count; i++) {
    qix_doc* d = get_qix_doc_list(docs, i);
    write_xml_qix_doc(text, d);
    ok = set_d_strings(k->urls, (uint32_t)i, get_id_qix_doc(d)) && set_d_strings(k->types, (uint32_t)i, "xml") &&
         set_d_strings(k->texts, (uint32_t)i, text->buf);
  }
  give(h, text);
  if (!ok) {
    clear_builder_command_qix(k);
    set_printf_d_string(h->message, "Command failed on %s.", prefix);
    return -1;
  }
  k->document_count = (uint32_t)count;
  k->type = BUILDER_UPDATE_DOCS;
  return run_builder_command(h, prefix);
}

int32_t delete_docs_qix_handle(qix_handle* h, const char* prefix, d_strings* urls, uint32_t count) {
  if (MISSING_RECORD(h, "handle")) return -1;
  if (count == 0) return 0;
  if (MISSING_RECORD(prefix, "index prefix")) return -1;
  if (MISSING_RECORD(urls, "URL list")) return -1;
  if (!require_builder(h, prefix)) return -1;
  builder_command_qix* k = h->command;
  clear_builder_command_qix(k);
  bool ok = true;
  for (uint32_t i = 0; ok && i < count; i++)
    ok = set_d_strings(k->urls, i, get_d_strings(nullptr, urls, i)) && set_d_strings(k->types, i, "xml");
  if (!ok) {
    clear_builder_command_qix(k);
    set_printf_d_string(h->message, "Command failed on %s.", prefix);
    return -1;
  }
  k->document_count = count;
  k->type = BUILDER_DEL_DOCS;
  return run_builder_command(h, prefix);
}

int32_t delete_docs_by_query_qix_handle(qix_handle* h, const char* prefix, qix_search_options* options) {
  if (MISSING_RECORD(options, "search options")) return -1;
  if (MISSING_RECORD(h, "handle")) return -1;
  if (MISSING_RECORD(prefix, "index prefix")) return -1;
  // A delete whose query is missing, or that the request parser would not
  // take, could match every document: it is refused before the index is touched.
  uint32_t values = 0;
  d_strings* query = options ? find_qix_search_options(options, "query.string", &values) : nullptr;
  bool ok = query && values > 0 && get_d_strings(nullptr, query, 0)[0] != 0;
  builder_command_qix* k = h->command;
  clear_builder_command_qix(k);
  // The query searches the index it deletes from, whatever prefix the options held.
  if (ok) set_qix_search_options(options, "index.prefix", prefix);
  ok = ok && write_query_qix_search_options(k->query, options) == 0;
  ok = ok && parses(h, k->query->buf);
  if (!ok) {
    clear_builder_command_qix(k);
    set_printf_d_string(h->message, "Can't delete by an empty or invalid query on %s.", prefix);
    return -1;
  }
  if (!require_builder(h, prefix)) {
    clear_builder_command_qix(k);
    return -1;
  }
  k->type = BUILDER_DEL_DOCS_BY_QUERY;
  return run_builder_command(h, prefix);
}

int32_t union_index_qix_handle(qix_handle* h, const char* prefix) {
  if (MISSING_RECORD(h, "handle")) return -1;
  if (MISSING_RECORD(prefix, "index prefix")) return -1;
  if (!require_builder(h, prefix)) return -1;
  clear_builder_command_qix(h->command);
  h->command->type = BUILDER_UNION;
  return run_builder_command(h, prefix);
}

int32_t delete_index_qix_handle(qix_handle* h, const char* prefix) {
  if (MISSING_RECORD(h, "handle")) return -1;
  if (MISSING_RECORD(prefix, "index prefix")) return -1;
  if (!builder_for(h, prefix)) {
    if (!index_present(h, prefix)) return 0;
    set_printf_d_string(h->message, "The index related to %s is invalid, please delete it manually.", prefix);
    return -1;
  }
  clear_builder_command_qix(h->command);
  h->command->type = BUILDER_DEL_INDEX;
  int32_t r = run_builder_command(h, prefix);
  if (r != 0) return r;
  // The builder's settings go with the index: a later command on the prefix
  // must not build into it again as if it still existed.
  drop_builder(h);
  for (const char* suffix : {".sb", ".config"}) {
    d_string* p = path_of(h, prefix, suffix);
    if (p) remove_file(p->buf);
    give(h, p);
  }
  return 0;
}

int32_t search_qix_handle(qix_result_set* set, void*, const char* prefix, qix_search_options* options) {
  if (MISSING_RECORD(options, "search options")) return -1;
  if (MISSING_RECORD(set, "result set")) return -1;
  if (MISSING_RECORD(prefix, "index prefix")) return -1;
  set_qix_search_options(options, "index.prefix", prefix);
  return run_search_qix_search_options(set, options);
}
