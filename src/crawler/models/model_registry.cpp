/*
 * Keeps the analysis models that page filters use and runs them over text to check the names they
 * report. An entry holds either a model loaded from a file, which it owns, or a client for a
 * server, which the registry owns and entries share. Entries are found or made under the write
 * lock, while matching reads them without it. For that reason an entry stays in place when its
 * model is replaced, and the old model is kept until the registry is freed. match_model_matches
 * takes each record's entry, runs it locally or through its server, and compares the reported
 * names with the record's lists.
 */
#include "crawler/models/model_registry.h"

#include <string.h>

#include "crawler/models/model_matches.h"
#include "crawler/categorization_client/vindal_client.h"
#include "parsekit/xml/nxml.h"
#include "memory/mem/mem.h"
#include "rules/rule_sets/li.h"
#include "rules/rule_sets/li_context.h"
#include "rules/rule_sets/li_match.h"
#include "rules/rule_sets/li_match_state.h"
#include "rules/rule_sets/li_result.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "base/path/path.h"
#include "base/runtime/text_helpers.h"
#include "extract/concepts/concepts.h"
#include "extract/concepts/concepts_context.h"
#include "extract/concepts/concepts_extract.h"
#include "extract/concepts/concepts_result.h"
#include "categorize/categorizer/mcatobj.h"
#include "categorize/categorizer/mcatobj_record.h"
#include "categorize/categorizer/mcatobj_result.h"
#include "categorize/rule_match/mcat_context.h"
#include "threads/sync/rw_lock.h"

namespace {

constexpr uint32_t ABSENT = 100000000;

void* load_model(uint32_t kind, const char* path) {
  switch (kind) {
    case MODEL_CATEGORIZER:
      return load_mcatobj(path);
    case MODEL_CONCEPTS:
      return load_concepts(path);
    case MODEL_RULE_SET:
      return load_li(path);
    default:
      return nullptr;
  }
}

// The owner argument is taken from the model itself. A null model is accepted, which
// load_model_registry relies on after a failed load.
void release_model(uint32_t kind, void* model) {
  if (!model) return;
  switch (kind) {
    case MODEL_CATEGORIZER: {
      mcatobj* m = (mcatobj*)model;
      free_mcatobj(m, m->owner);
      break;
    }
    case MODEL_CONCEPTS: {
      concepts* set = (concepts*)model;
      free_concepts(set, (uint32_t)set->owner);
      break;
    }
    case MODEL_RULE_SET: {
      li* rules = (li*)model;
      free_li(rules, rules->owner);
      break;
    }
  }
}

// Matching threads read an entry's model without the registry's lock.
void* model_of(model_entry* e) { return __atomic_load_n(&e->model, __ATOMIC_ACQUIRE); }

void free_entry(model_entry* e) {
  if (!e) return;
  // Only a local entry owns its model; a served one points to a client that belongs to r->clients
  // and may be shared.
  if (e->local) release_model(e->kind, e->model);
  if (e->project) free_d_string(e->project);
  if (e->path) free_d_string(e->path);
  free_mem(e);
}

// count is left unset when the kind is unknown, so callers test the returned list before they
// touch it.
ptr_array* entries_of(model_registry* r, uint32_t kind, uint64_t** count) {
  switch (kind) {
    case MODEL_CATEGORIZER:
      *count = &r->categorizer_count;
      return r->categorizer_entries;
    case MODEL_CONCEPTS:
      *count = &r->concept_count;
      return r->concept_entries;
    case MODEL_RULE_SET:
      *count = &r->rule_set_count;
      return r->rule_set_entries;
    default:
      return nullptr;
  }
}

model_entry* new_entry(const char* project, const char* path, void* model, uint32_t kind, uint8_t local) {
  model_entry* e = (model_entry*)alloc_zeroed_mem(sizeof(model_entry));
  if (!e) return nullptr;
  e->project = new_copy_d_string(project);
  e->path = e->project ? new_copy_d_string(path) : nullptr;
  if (!e->path) {
    free_entry(e);
    return nullptr;
  }
  // The model is handed over last: if a text copy fails, free_entry above finds no model and the
  // caller still owns it.
  e->model = model;
  e->kind = kind;
  e->local = local;
  return e;
}

bool append_entry(ptr_array* list, uint64_t* count, model_entry* e) {
  if (!set_ptr_array(list, (uint32_t)*count, e)) return false;
  (*count)++;
  return true;
}

// Keeps a replaced model until the registry goes: a match may still run it.
bool retire(model_registry* r, uint32_t kind, void* model) {
  uint32_t i = (uint32_t)r->retired_count;
  // The kind is stored along with the model because free_model_registry needs it to choose the
  // right release function. If the second store fails, retired_count stays as it is and the next
  // call reuses both slots.
  if (!set_ptr_array(r->retired_kinds, i, (void*)(uintptr_t)kind) || !set_ptr_array(r->retired, i, model))
    return false;
  r->retired_count++;
  return true;
}

// The path made absolute against the current directory.
bool absolute_path(d_string* out, const char* path) {
  if (path[0] == '/' || is_absolute_windows_path(path)) {
    set_d_string(out, path);
    return out->len == strlen(path);
  }
  d_string* cwd = new_d_string(256);
  if (!cwd) return false;
  bool ok = get_cwd_utf8(cwd) && cwd->len && join_path(out, cwd->buf, path);
  free_d_string(cwd);
  return ok && out->len;
}

bool add_found(d_strings* names, uint32_t* count, const char* name) {
  if (append_d_strings(names, name) == ABSENT) return false;
  (*count)++;
  return true;
}

// Kind 0 is read as XML, kind 1 as plain text, and any other kind yields no names. The working
// objects are made per call, so concurrent calls share only the model. When a name cannot be
// appended, the count covers those added before it.
uint32_t run_categorizer(d_strings* names, mcatobj* m, const char* text, int32_t kind) {
  if (kind != 0 && kind != 1) return 0;
  mcatobj_input* in = new_mcatobj_input();
  mcatobj_context* ctx = new_mcatobj_context();
  mcatobj_engine* eng = new_mcatobj_engine();
  mcatobj_result* res = new_mcatobj_result();
  uint32_t found = 0;
  if (in && ctx && eng && res) {
    set_format_mcatobj_input(in, kind == 0 ? "xml" : "txt");
    bool ready = set_text_mcatobj_input(in, text) != 0;
    if (ready && kind == 0) {
      // Long CDATA sections are cut rather than refused.
      nxml_parser* parser = get_xml_parser_mcatobj_engine(eng);
      if (parser) set_cdata_limit_nxml_parser(parser, 999999);
      // The text is parsed here with the engine's own parser so that the limit set on it applies;
      // XML that does not parse yields no categories.
      ready = parser && parse_str_nxml_doc(get_xml_doc_mcatobj_input(in), text, parser) != 0;
    }
    if (ready) {
      uint32_t n = categorize_document_mcatobj(res, in, m, ctx, eng);
      for (uint32_t i = 0; i < n; i++) {
        const char* name = get_name_mcatobj_result(i, res);
        if (name && !add_found(names, &found, name)) break;
      }
    }
  }
  if (res) free_mcatobj_result(res, 0);
  if (eng) free_mcatobj_engine(eng, 0);
  if (ctx) free_mcatobj_context(ctx, 0);
  if (in) free_mcatobj_input(in, 0);
  return found;
}

// Unlike run_categorizer, this takes every kind: 0 as XML, the others as text. The returned count
// is of names, which can exceed the number of results because one result may hold several.
uint32_t run_concepts(d_strings* names, concepts* set, const char* text, int32_t kind) {
  concepts_context* ctx = new_concepts_context();
  concepts_workspace* ws = new_concepts_workspace();
  concepts_result* res = new_concepts_result(set);
  d_string* type = new_d_string(64);
  uint32_t found = 0;
  if (ctx && ws && res && type) {
    set_format_concepts_context(ctx, kind == 0 ? "xml" : "text");
    set_match_type_concepts_context(ctx, 0);
    extract_concepts(res, text, set, ctx, ws);
    uint32_t n = get_nb_results_concepts_result(res);
    bool room = true;
    for (uint32_t i = 0; i < n && room; i++) {
      // A result may carry several concepts: their names come NUL-separated.
      uint32_t k = get_type_concepts_result(type, i, set, res);
      const char* p = type->buf;
      // After the name ab, p moves 3 bytes on to the next one. k limits how many names are read,
      // and the test against len stops the walk if the buffer ends before k names were seen.
      for (uint32_t j = 0; j < k && room && p <= type->buf + type->len; j++) {
        room = add_found(names, &found, p);
        p += strlen(p) + 1;
      }
    }
  }
  if (type) free_d_string(type);
  if (res) free_concepts_result(res, 0);
  if (ws) free_concepts_workspace(ws, 0);
  if (ctx) free_concepts_context(ctx, 0);
  return found;
}

uint32_t run_rule_set(d_strings* names, li* rules, const char* text, int32_t kind) {
  li_match_state* state = new_li_match_state();
  li_result* res = new_li_result();
  li_context* ctx = new_li_context();
  d_string* name = new_d_string(64);
  uint32_t found = 0;
  if (state && res && ctx && name) {
    // Kind 0 becomes document type 2, kind 1 stays 1 and any other kind becomes 0.
    set_document_type_li_context(ctx, kind == 0 ? 2 : kind == 1 ? 1 : 0);
    match_text_li(res, text, rules, ctx, state);
    uint32_t n = get_nb_facts_li_result(res);
    for (uint32_t i = 0; i < n; i++) {
      reset_d_string(name);
      get_fact_name_li_result(name, i, res);
      if (!add_found(names, &found, name->buf)) break;
    }
  }
  if (name) free_d_string(name);
  if (ctx) free_li_context(ctx, 0);
  if (res) free_li_result(res, 0);
  if (state) free_li_match_state(state, rules, 0);
  return found;
}

// One exchange with the server of a served entry; its names appended to names.
uint32_t run_served_model(d_strings* names, model_entry* e, const char* text, uint64_t length, int32_t kind) {
  vindal_client* client = (vindal_client*)e->model;
  vindal_request* q = new_vindal_request();
  vindal_result* res = new_vindal_result();
  uint32_t found = 0;
  if (q && res && set_document_vindal_request(q, text, (int64_t)length) == 0 &&
      set_document_format_vindal_request(q, kind) == 0) {
    // ok stays -1 when the kind is unknown or its project cannot be added, so the results are then
    // not read.
    int32_t ok = -1;
    const char* project = e->project->buf;
    if (e->kind == MODEL_CATEGORIZER && add_mcat_project_vindal_request(q, project) == 0)
      ok = run_categorization_vindal_client(client, q, res);
    else if (e->kind == MODEL_CONCEPTS && add_concepts_project_vindal_request(q, project) == 0)
      ok = run_concept_extraction_vindal_client(client, q, res);
    else if (e->kind == MODEL_RULE_SET && add_ruxo_project_vindal_request(q, project) == 0)
      ok = ruxo_query_vindal_client(client, q, res);
    if (ok == 0) {
      uint32_t n = e->kind == MODEL_CATEGORIZER ? get_nb_categories_vindal_result(res)
                   : e->kind == MODEL_CONCEPTS  ? get_nb_concepts_vindal_result(res)
                                                : get_nb_facts_vindal_result(res);
      // n may be ABSENT instead of a count, and would otherwise start a loop of 100000000 rounds.
      for (uint32_t i = 0; n != ABSENT && i < n; i++) {
        const char* name = e->kind == MODEL_CATEGORIZER ? get_category_vindal_result(res, i)
                           : e->kind == MODEL_CONCEPTS  ? get_concept_vindal_result(res, i)
                                                        : get_fact_vindal_result(res, i);
        if (!name || !add_found(names, &found, name)) break;
      }
    }
  }
  free_vindal_request(q);
  free_vindal_result(res);
  return found;
}

bool listed_nocase(const d_strings* list, uint64_t count, const char* name) {
  for (uint64_t i = 0; i < count; i++)
    if (compare_nocase_string(get_d_strings(nullptr, list, (uint32_t)i), name) == 0) return true;
  return false;
}

}  // namespace

model_registry* new_model_registry(void) {
  // init_mcat is paired with one release_mcat on each failing way out: directly if the record
  // cannot be made, else through free_model_registry.
  init_mcat();
  model_registry* r = (model_registry*)alloc_zeroed_mem(sizeof(model_registry));
  if (!r) {
    release_mcat();
    return nullptr;
  }
  r->concept_entries = new_ptr_array(4);
  r->rule_set_entries = new_ptr_array(4);
  r->categorizer_entries = new_ptr_array(4);
  r->clients = new_ptr_array(4);
  r->keys = new_d_strings(4);
  r->lock = new_rw_lock();
  r->retired = new_ptr_array(1);
  r->retired_kinds = new_ptr_array(1);
  if (!r->concept_entries || !r->rule_set_entries || !r->categorizer_entries || !r->clients || !r->keys ||
      !r->lock || !r->retired || !r->retired_kinds) {
    free_model_registry(r);
    return nullptr;
  }
  return r;
}

// Also takes down a registry that new_model_registry could only partly build, hence the null
// tests. No match may still be running, since current and retired models are both released.
void free_model_registry(model_registry* r) {
  if (!r) return;
  if (r->lock) write_lock_rw_lock(r->lock);
  // Relies on the kind constants following one another from MODEL_CATEGORIZER to MODEL_RULE_SET.
  for (uint32_t kind = MODEL_CATEGORIZER; kind <= MODEL_RULE_SET; kind++) {
    uint64_t* count;
    ptr_array* list = entries_of(r, kind, &count);
    if (!list) continue;
    for (uint64_t i = 0; i < *count; i++) free_entry((model_entry*)get_ptr_array(list, (uint32_t)i));
    *count = 0;
    free_array(list);
  }
  for (uint64_t i = 0; i < r->retired_count; i++)
    release_model((uint32_t)(uintptr_t)get_ptr_array(r->retired_kinds, (uint32_t)i),
                  get_ptr_array(r->retired, (uint32_t)i));
  if (r->retired) free_array(r->retired);
  if (r->retired_kinds) free_array(r->retired_kinds);
  for (uint64_t i = 0; i < r->server_count; i++)
    free_vindal_client((vindal_client*)get_ptr_array(r->clients, (uint32_t)i));
  if (r->clients) free_array(r->clients);
  if (r->keys) {
    clear_d_strings(r->keys);
    free_d_strings(r->keys, r->keys->owner);
  }
  if (r->lock) {
    write_unlock_rw_lock(r->lock);
    free_rw_lock(r->lock);
  }
  free_mem(r);
  release_mcat();
}

// Returns the local entry for a project and kind, loading the model when the project is new or its
// path has changed. The lock is held while loading, so two callers cannot load the same project
// twice, but other users of the lock wait. On a failed load the result is null, and a known entry
// keeps its old model and path.
model_entry* load_model_registry(model_registry* r, const char* project, uint32_t kind, const char* path) {
  if (!r || !project || !path) return nullptr;
  uint64_t* count;
  ptr_array* list = entries_of(r, kind, &count);
  if (!list) return nullptr;
  d_string* full = new_d_string(256);
  if (!full) return nullptr;
  if (!absolute_path(full, path)) {
    free_d_string(full);
    return nullptr;
  }
  model_entry* found = nullptr;
  write_lock_rw_lock(r->lock);
  model_entry* known = nullptr;
  for (uint64_t i = 0; i < *count && !known; i++) {
    model_entry* e = (model_entry*)get_ptr_array(list, (uint32_t)i);
    if (e->local && strcmp(e->project->buf, project) == 0) known = e;
  }
  // Paths are compared as text and the file is not looked at: the same path returns the entry
  // without loading, even if the file has changed since.
  if (known && strcmp(known->path->buf, full->buf) == 0) {
    found = known;
  } else if (known) {
    void* fresh = load_model(kind, full->buf);
    d_string* path_copy = fresh ? new_copy_d_string(full->buf) : nullptr;
    // The old model must be in the retired list before it is replaced, or nothing would own it any
    // more. The entry itself stays in place, so match records that point to it use the new model
    // from their next run.
    if (path_copy && retire(r, kind, known->model)) {
      // Pairs with the acquire load in model_of: a thread that sees the new pointer also sees the
      // finished model behind it.
      __atomic_store_n(&known->model, fresh, __ATOMIC_RELEASE);
      free_d_string(known->path);
      known->path = path_copy;
      found = known;
    } else {
      if (path_copy) free_d_string(path_copy);
      release_model(kind, fresh);
    }
  } else {
    void* fresh = load_model(kind, full->buf);
    model_entry* e = fresh ? new_entry(project, full->buf, fresh, kind, 1) : nullptr;
    if (e && append_entry(list, count, e)) {
      found = e;
    } else if (e) {
      free_entry(e);
    } else {
      release_model(kind, fresh);
    }
  }
  write_unlock_rw_lock(r->lock);
  free_d_string(full);
  return found;
}

// Finds or makes the served entry of a project. Clients are shared by host and port: entries of
// different projects and kinds on host a, port 80 all use the client whose key is a:80.
model_entry* server_model_registry(model_registry* r, const char* project, uint32_t kind, const char* host,
                                   int32_t port) {
  if (!r || !project || !host) return nullptr;
  uint64_t* count;
  ptr_array* list = entries_of(r, kind, &count);
  if (!list) return nullptr;
  d_string* key = new_printf_d_string("%s:%d", host, port);
  if (!key) return nullptr;
  model_entry* found = nullptr;
  write_lock_rw_lock(r->lock);
  vindal_client* client = nullptr;
  for (uint64_t i = 0; i < r->server_count && !client; i++)
    if (strcmp(get_d_strings(nullptr, r->keys, (uint32_t)i), key->buf) == 0)
      client = (vindal_client*)get_ptr_array(r->clients, (uint32_t)i);
  if (!client) {
    client = new_vindal_client();
    if (client && (add_server_vindal_client(client, host, port) != 0 ||
                   !set_ptr_array(r->clients, (uint32_t)r->server_count, client) ||
                   !set_d_strings(r->keys, (uint32_t)r->server_count, key->buf))) {
      // server_count is not raised, so a slot that was already filled is not read and the next new
      // client overwrites it.
      free_vindal_client(client);
      client = nullptr;
    }
    if (client) r->server_count++;
  }
  for (uint64_t i = 0; client && i < *count && !found; i++) {
    model_entry* e = (model_entry*)get_ptr_array(list, (uint32_t)i);
    if (!e->local && e->model == client && strcmp(e->project->buf, project) == 0) found = e;
  }
  if (client && !found) {
    model_entry* e = new_entry(project, "", client, kind, 0);
    if (e && append_entry(list, count, e))
      found = e;
    else if (e) {
      // The client stays in r->clients for other entries, so the failed entry lets go of it first.
      e->model = nullptr;
      free_entry(e);
    }
  }
  write_unlock_rw_lock(r->lock);
  free_d_string(key);
  return found;
}

uint32_t run_local_model(d_strings* names, model_entry* e, const char* text, uint64_t length, int32_t kind) {
  if (!names || !e || !text) return 0;
  // The pointer is read once and used for the whole run. A replacement made meanwhile does not
  // disturb it, because the old model stays alive in the retired list.
  void* model = model_of(e);
  if (!model) return 0;
  // The engines read NUL-terminated text.
  d_string* copy = new_d_string(length + 1);
  if (!copy) return 0;
  if (length && !set_n_d_string(copy, text, length)) {
    free_d_string(copy);
    return 0;
  }
  uint32_t found = 0;
  switch (e->kind) {
    case MODEL_CATEGORIZER:
      found = run_categorizer(names, (mcatobj*)model, copy->buf, kind);
      break;
    case MODEL_CONCEPTS:
      found = run_concepts(names, (concepts*)model, copy->buf, kind);
      break;
    case MODEL_RULE_SET:
      found = run_rule_set(names, (li*)model, copy->buf, kind);
      break;
  }
  free_d_string(copy);
  return found;
}

// Returns -1 as soon as a model reports a refused name, 1 when at least one required name was
// reported, and 0 otherwise; one required name from one model is enough. With required Sport and
// refused ads, a model that reports sport and then Ads first sets the verdict to 1 and then makes
// the call return -1.
int32_t match_model_matches(model_matches* matches, const char* text, uint64_t length, int32_t kind) {
  if (!matches || !matches->count) return 0;
  if (!text) text = "";
  d_strings* names = new_d_strings(4);
  if (!names) return 0;
  int32_t verdict = 0;
  for (uint64_t i = 0; i < matches->count; i++) {
    model_match_record* rec = (model_match_record*)get_ptr_array(matches->records, (uint32_t)i);
    model_entry* e = rec->entry;
    // The loop below reads names from index 0 to n - 1, so those of the previous record must be
    // gone before the next model runs.
    clear_d_strings(names);
    uint32_t n = e->local ? run_local_model(names, e, text, length, kind) : run_served_model(names, e, text, length, kind);
    for (uint32_t j = 0; j < n; j++) {
      const char* name = get_d_strings(nullptr, names, j);
      if (listed_nocase(rec->refused, rec->refused_count, name)) {
        free_d_strings(names, names->owner);
        return -1;
      }
      if (listed_nocase(rec->required, rec->required_count, name)) verdict = 1;
    }
  }
  free_d_strings(names, names->owner);
  return verdict;
}
