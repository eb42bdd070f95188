// li_workspace: a host develops a rule set step by step through requests and
// replies. A request is a command number and named string properties; the
// reply echoes them and adds its own properties and a list of error messages.
//
// The workspace keeps one rule project (a taxonomy of terms, each with its rule
// text) and one corpus of reference listings. The project lives on disk in
// P = PROJ_DIR + PROJ_NAME + "/" + LANG: P/Taxonomy.xml, P/Data/<term>.txt and
// P/Build/<PROJ_NAME>.{config,li,lrt}.
//
// Commands: 1 create project, 2 open project, 3 add term, 4 remove term,
// 5 set definition, 6 get definition, 7 save taxonomy, 8 compile, 10 test a
// document, 11-19 the corpus (li_corpus.h); 9 numbers the compile progress
// replies. Any other number does nothing and returns 0.
//
// A workspace, its requests and replies belong to one thread.
#pragma once
#include <stddef.h>
#include <stdint.h>

struct d_string;
struct d_strings;
struct hash_string;
struct label_tree;
struct li_corpus;
struct ptr_array;
struct string_map;

struct li_workspace_errors {
  d_strings* messages;
  uint32_t count;
};
static_assert(sizeof(li_workspace_errors) == 16);
static_assert(offsetof(li_workspace_errors, count) == 8);

// A reply begins as a request does, so the request accessors serve both.
struct li_workspace_request {
  uint32_t command;
  string_map* properties;
};
static_assert(sizeof(li_workspace_request) == 16);
static_assert(offsetof(li_workspace_request, properties) == 8);

struct li_workspace_reply {
  uint32_t command;
  string_map* properties;
  li_workspace_errors* errors;
};
static_assert(sizeof(li_workspace_reply) == 24);
static_assert(offsetof(li_workspace_reply, properties) == 8);
static_assert(offsetof(li_workspace_reply, errors) == 16);

typedef int32_t (*li_workspace_callback)(li_workspace_reply* reply);

struct li_project_term {
  d_string* name;
  d_string* definition;
};
static_assert(sizeof(li_project_term) == 16);

struct li_project {
  d_string* name;          // PROJ_NAME
  d_string* dir;           // PROJ_DIR, used as given
  d_string* lang;          // LANG
  hash_string* term_index; // term name -> index into terms
  ptr_array* terms;        // li_project_term*, never removed until the next create or open
  uint32_t nb_terms;
  uint32_t compiled;       // 1 after a compile, 0 after any change
  label_tree* taxonomy;    // null until a root exists
};
static_assert(sizeof(li_project) == 56);
static_assert(offsetof(li_project, nb_terms) == 40);
static_assert(offsetof(li_project, compiled) == 44);
static_assert(offsetof(li_project, taxonomy) == 48);

struct li_workspace {
  li_project* project;
  li_corpus* corpus;
  li_workspace_callback callback;
};
static_assert(sizeof(li_workspace) == 24);
static_assert(offsetof(li_workspace, callback) == 16);

// ---- the workspace

// A workspace with an empty project, an empty corpus and no callback; null when no memory.
li_workspace* new_li_workspace(void);
// Frees workspace w with its rule project (terms, definitions, taxonomy) and
// its corpus; the project and corpus files on disk stay, and the callback is
// not called. Nothing for null.
void free_li_workspace(li_workspace* w);
// Sets the function workspace w hands each reply to after executing a command
// (compile progress replies included); null removes it. Replaces an earlier
// one. Nothing for a null workspace.
void set_callback_li_workspace(li_workspace* w, li_workspace_callback callback);
// Hands reply to workspace w's reply callback and returns the callback's
// result; 0 when w is null or has no callback (reply is then left alone).
int32_t call_callback_li_workspace(li_workspace* w, li_workspace_reply* reply);
// Empties reply, echoes request's command and properties into it, executes the
// command, then passes the reply to the callback. The command's result (1 or 0).
int32_t execute_li_workspace(li_workspace_reply* reply, li_workspace* w, li_workspace_request* request);
// The taxonomy node kind named by text: 1 for "NODE", 2 for "CONCEPT", 3 for
// "PREDICATE" (exact, case counts); 0 for any other text or null.
int32_t get_node_kind_li_workspace(const char* text);

// ---- requests and replies

// A new workspace request: command 0 and no properties, to fill with the
// command and property setters and pass to execute_li_workspace; freed with
// free_li_workspace_request. Null when no memory.
li_workspace_request* new_li_workspace_request(void);
// Empties the workspace request for reuse: command 0 and every property removed (the
// record and its map stay allocated). Nothing for null.
void clear_li_workspace_request(li_workspace_request* request);
// Frees the workspace request with its property map; property texts read from
// it become invalid. Nothing for null.
void free_li_workspace_request(li_workspace_request* request);
// A new workspace reply for execute_li_workspace to fill: command 0, no
// properties and an empty error list; freed with free_li_workspace_reply. Null
// when no memory.
li_workspace_reply* new_li_workspace_reply(void);
// Empties reply for reuse: command 0, every property removed and its error
// list emptied. Nothing for null.
void clear_li_workspace_reply(li_workspace_reply* reply);
// Frees the workspace reply with its property map and its error list (texts a host read
// from them are gone with it). Nothing for null.
void free_li_workspace_reply(li_workspace_reply* reply);
// Makes reply target a copy of reply source: its command, a copy of its
// properties and of its error messages (target's own properties and messages
// replaced). Nothing when either is null or both are one record.
void copy_li_workspace_reply(li_workspace_reply* source, li_workspace_reply* target);
// Makes reply target echo request source: target gets source's command and a
// copy of its properties (its own properties replaced), while target's error
// messages stay. Nothing when either is null or both are one record.
void copy_request_li_workspace_reply(li_workspace_reply* target, li_workspace_request* source);
// The command number of a workspace request (a reply may be passed too: its first
// member is its command as well); 0 for null.
uint32_t get_command_li_workspace_request(li_workspace_request* request);
// Sets the command number of a workspace request (or of a reply, whose first member
// is its command as well) to command; nothing for null.
void set_command_li_workspace_request(li_workspace_request* request, uint32_t command);
// The value of property name of a workspace request (or reply), owned by it
// and valid until the property changes; null when the property is not set or
// request or name is null.
const char* get_property_li_workspace_request(li_workspace_request* request, const char* name);
// Sets property name of a workspace request (or reply) to a copy of value
// (null counts as ""), adding the property or replacing its value. Returns 1,
// or 0 for a null request or name.
int32_t set_property_li_workspace_request(li_workspace_request* request, const char* name, const char* value);
// The name-to-value property map of a workspace request (or of a reply), owned by it;
// null for null.
string_map* get_properties_li_workspace_request(li_workspace_request* request);
// The error list of a workspace reply, owned by the reply; null for null.
li_workspace_errors* get_errors_li_workspace_reply(li_workspace_reply* reply);

// ---- error lists

// A new empty list of workspace error messages; the caller frees it with
// free_li_workspace_errors. Null when no memory.
li_workspace_errors* new_li_workspace_errors(void);
// Frees a workspace error list made by new_li_workspace_errors, with its
// messages (never the list a reply owns: the reply frees it). Messages read
// from it become invalid. Nothing for null.
void free_li_workspace_errors(li_workspace_errors* errors);
// How many messages the workspace error list holds (the bound for
// get_li_workspace_errors's index); 100000000 for a null list.
uint32_t count_li_workspace_errors(li_workspace_errors* errors);
// Removes every message of the workspace error list (count 0), keeping the
// list for reuse; messages read from it become invalid. Nothing for null.
void clear_li_workspace_errors(li_workspace_errors* errors);
// Appends one message to the workspace error list, formatted from format
// and the arguments as printf does; the count grows by one. Nothing for a null
// list or format, or when no memory.
void add_li_workspace_errors(li_workspace_errors* errors, const char* format, ...)
    __attribute__((format(printf, 2, 3)));
// Message number index of the workspace error list (owned by the list); null for a
// null list or an index at or past its count.
const char* get_li_workspace_errors(li_workspace_errors* errors, uint32_t index);

// ---- the project, for the corpus commands (li_corpus.h declares the rest
// of what they use of the workspace)

// out := P + "/Build/" + PROJ_NAME + suffix (e.g. ".lrt"); returns out's text.
const char* get_build_path_li_project(d_string* out, li_project* project, const char* suffix);
// The compile of command 8 with its three progress replies to w's callback;
// "invalid name: %s" goes to reply's errors (to the error handler, code 0,
// without reply). 1 when the rule set file is up to date.
int32_t compile_project_li_workspace(li_workspace* w, li_workspace_reply* reply, const char* tokenizer_name,
                                     const char* concept_name);
