// The corpus of a rule project: reference listings kept as ".lrt" copies in
// the corpus folder, described by its Corpus.xml, with the folder and type of
// the documents they annotate.
//
// The corpus folder K is CORPUS_DIR + CORPUS_NAME (texts joined unchanged).
// Reference names become file names: a name must be one path component
// (is_component_name_li_corpus), else it is refused ("invalid name: %s").
#pragma once
#include <stddef.h>
#include <stdint.h>

struct d_string;
struct d_strings;
struct hash_string;
struct ptr_array;
struct li_workspace;
struct li_workspace_request;
struct li_workspace_reply;
struct li_workspace_errors;

struct li_corpus_reference {
  d_string* name;
  d_string* content;  // the text of its listing file
  uint32_t deleted;   // 1 when deleted
  uint32_t reserved;
};
static_assert(sizeof(li_corpus_reference) == 24);
static_assert(offsetof(li_corpus_reference, deleted) == 16);

struct li_corpus {
  d_string* name;          // CORPUS_NAME
  d_string* dir;           // CORPUS_DIR
  d_string* document_dir;  // DOC_DIR
  d_string* document_type; // DOC_TYPE: extension without the dot
  hash_string* reference_ids;  // name -> index
  ptr_array* references;       // index -> li_corpus_reference
  uint32_t count;
  uint32_t reserved;
};
static_assert(sizeof(li_corpus) == 56);
static_assert(offsetof(li_corpus, reference_ids) == 32);
static_assert(offsetof(li_corpus, count) == 48);

// An empty corpus; null when no memory.
li_corpus* new_li_corpus(void);
// Releases every reference and the corpus; nothing for null.
void free_li_corpus(li_corpus* c);
// Names, document folder and type emptied, every reference released.
void clear_li_corpus(li_corpus* c);

// 1 when name can be used as one path component: not empty, not "." or "..",
// at most 255 bytes, no '/', '\' or control byte (NUL ends the text).
int32_t is_component_name_li_corpus(const char* name);
// Appends text to out as the inside of a CDATA section ("<![CDATA[" written
// before, "]]>" after): every "]]>" is split across two sections so that any
// text reads back unchanged.
void append_cdata_li_corpus(d_string* out, const char* text);

// ---- corpus operations; messages are appended to messages

// Empties the corpus, stores the names and creates K (mode 0700); 1, or 0.
int32_t create_li_corpus(li_corpus* c, const char* name, const char* dir);
// Adds a reference copied from the listing at file; 1, or 0 with messages.
int32_t add_reference_li_corpus(li_corpus* c, const char* name, const char* file, li_workspace_errors* messages);
// The live reference of that name, or null with a message.
li_corpus_reference* get_reference_li_corpus(li_corpus* c, const char* name, li_workspace_errors* messages);
// Marks the reference deleted and removes its file; 0 only for an empty name.
int32_t delete_reference_li_corpus(li_corpus* c, const char* name, li_workspace_errors* messages);
// Writes K/Corpus.xml; 1, or 0 after reporting "can't open Corpus.xml" (code 0
// and to messages).
int32_t save_li_corpus(li_corpus* c, li_workspace_errors* messages);
// Empties the corpus, stores the names and reads K/Corpus.xml (missing: empty corpus); 1.
int32_t open_li_corpus(li_corpus* c, const char* name, const char* dir);
// out := the path of the reference's file K/name.lrt.
const char* reference_path_li_corpus(d_string* out, li_corpus* c, const char* name);
// out := the names of the live references, each followed by "\n".
void list_references_li_corpus(d_string* out, li_corpus* c);

// ---- commands 11 to 19 of the workspace; each returns the command's result
// and fills the reply (which already echoes the request)

int32_t create_corpus_li_workspace(li_workspace* w, li_workspace_request* q, li_workspace_reply* r);      // 11
int32_t add_reference_li_workspace(li_workspace* w, li_workspace_request* q, li_workspace_reply* r);      // 12
int32_t get_reference_li_workspace(li_workspace* w, li_workspace_request* q, li_workspace_reply* r);      // 13
int32_t set_documents_li_workspace(li_workspace* w, li_workspace_request* q, li_workspace_reply* r);      // 14
int32_t save_corpus_li_workspace(li_workspace* w, li_workspace_request* q, li_workspace_reply* r);        // 15
int32_t open_corpus_li_workspace(li_workspace* w, li_workspace_request* q, li_workspace_reply* r);        // 16
int32_t delete_reference_li_workspace(li_workspace* w, li_workspace_request* q, li_workspace_reply* r);   // 17
int32_t get_documents_li_workspace(li_workspace* w, li_workspace_request* q, li_workspace_reply* r);      // 18
int32_t compare_li_workspace(li_workspace* w, li_workspace_request* q, li_workspace_reply* r);            // 19

// ---- what the corpus commands use of the workspace (defined with it)

// The workspace's corpus.
li_corpus* get_corpus_li_workspace(li_workspace* w);
// Matches text with the project's compiled rule set under document name
// (empty: the default test file) and fills r's TEST_DOCUMENT_* properties.
int32_t test_document_li_workspace(li_workspace* w, li_workspace_reply* r, const char* name, const char* text);
// out := the project's result listing path (build folder, project name + ".lrt").
const char* get_lrt_path_li_workspace(d_string* out, li_workspace* w);
