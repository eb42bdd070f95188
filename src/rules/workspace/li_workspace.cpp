// The rule project workspace: the project (terms in a taxonomy with their rule
// texts), its folder, compile and test, and the command executor.
#include "rules/workspace/li_workspace.h"

#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

#include <initializer_list>

#include "platform/native_path.h"
#include "containers/hash/hash_string.h"
#include "containers/string_map/string_map.h"
#include "containers/tree/label_tree.h"
#include "parsekit/repository/parse_repository.h"
#include "memory/mem/mem.h"
#include "rules/rule_sets/li.h"
#include "rules/rule_sets/li_context.h"
#include "rules/rule_sets/li_match_state.h"
#include "rules/rule_sets/li_result.h"
#include "rules/rule_build/li_build_entries.h"
#include "rules/rule_build/li_repository.h"
#include "rules/workspace/li_corpus.h"
#include "rules/workspace/lrt_evaluator.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/error/error.h"
#include "base/file/dirs.h"
#include "base/load/load.h"
#include "unicode/xml/xml_libxml2.h"

namespace {

// Value that find_hash_string gives for a name it does not hold; find_term turns it into a null
// term.
constexpr uint32_t ABSENT = 100000000;
// Owner-only permissions for the folders that create_project and save_taxonomy make.
constexpr uint32_t FOLDER_MODE = 0700;

// ---- the project

void clear_term(li_project_term* t) {
  reset_d_string(t->name);
  reset_d_string(t->definition);
}

// Also releases a half-built term from new_term, whose name or definition may still be null.
void free_term(li_project_term* t) {
  if (!t) return;
  free_d_string(t->name);
  free_d_string(t->definition);
  free_mem(t);
}

li_project_term* new_term() {
  // Zeroed memory keeps both fields null until they are assigned, so free_term can run after
  // either allocation fails.
  li_project_term* t = (li_project_term*)alloc_zeroed_mem(sizeof(li_project_term));
  if (!t) return nullptr;
  t->name = new_d_string(32);
  t->definition = new_d_string(64);
  if (!t->name || !t->definition) {
    free_term(t);
    return nullptr;
  }
  return t;
}

// Bounded by nb_terms rather than by the size of the array, so a slot that add_new_term has filled
// but not yet counted is not reachable from here.
li_project_term* term_at(li_project* p, uint32_t index) {
  return index < p->nb_terms ? (li_project_term*)get_ptr_array(p->terms, index) : nullptr;
}

// Goes through the name index to the table. A term found here may have no node left in the
// taxonomy, because remove_term keeps its record; use in_taxonomy to tell the two apart.
li_project_term* find_term(li_project* p, const char* name) {
  uint32_t index = find_hash_string(name, p->term_index);
  return index == ABSENT ? nullptr : term_at(p, index);
}

// A new term named name at the next index; null when no memory.
li_project_term* add_new_term(li_project* p, const char* name) {
  li_project_term* t = new_term();
  if (!t) return nullptr;
  // The term takes the slot just past the counted ones. nb_terms grows after both the array and
  // the name index have accepted it, so a failure in between leaves the count unchanged.
  if (!set_ptr_array(p->terms, p->nb_terms, t)) {
    free_term(t);
    return nullptr;
  }
  // A result equal to the earlier count is taken as a failed insertion, and the slot is emptied
  // again before the term is freed. This relies on name not being in the index yet, which both
  // callers establish with find_term.
  uint32_t before = p->term_index->count;
  if (set_hash_string(p->term_index, name, p->nb_terms) == before) {
    set_ptr_array(p->terms, p->nb_terms, nullptr);
    free_term(t);
    return nullptr;
  }
  p->nb_terms++;
  set_d_string(t->name, name);
  return t;
}

// The first node of the taxonomy (children before their parent) named name.
label_tree* first_node_named(li_project* p, const char* name) {
  if (!p->taxonomy) return nullptr;
  int32_t state = 1;
  return find_next_named_label_tree(p->taxonomy, nullptr, name, &state);
}

// Decides whether a term still counts as part of the project: the writers skip records for which
// this is false, and add_term empties such a record before using it again.
bool in_taxonomy(li_project* p, const char* name) { return first_node_named(p, name) != nullptr; }

void free_taxonomy(li_project* p) {
  free_subtree_label_tree(p->taxonomy);
  // Null stands for a project without a root, and the pointer is tested and built upon afterwards,
  // so it must not keep the freed address.
  p->taxonomy = nullptr;
}

li_project* new_li_project() {
  li_project* p = (li_project*)alloc_zeroed_mem(sizeof(li_project));
  if (!p) return nullptr;
  p->name = new_d_string(32);
  p->dir = new_d_string(128);
  p->lang = new_d_string(16);
  p->term_index = new_hash_string(127, 0);
  p->terms = new_ptr_array(16);
  // The allocations are checked together; those that succeeded are released and the caller gets
  // either a complete project or null.
  if (!p->name || !p->dir || !p->lang || !p->term_index || !p->terms) {
    free_d_string(p->name);
    free_d_string(p->dir);
    free_d_string(p->lang);
    if (p->term_index) free_hash_string(p->term_index);
    free_array(p->terms);
    free_mem(p);
    return nullptr;
  }
  return p;
}

// Names emptied, every term released, no taxonomy, not compiled.
void clear_li_project(li_project* p) {
  reset_d_string(p->name);
  reset_d_string(p->dir);
  reset_d_string(p->lang);
  // Runs while nb_terms still has its old value, because term_at returns null for indexes at or
  // past it and the terms would then not be freed.
  for (uint32_t i = 0; i < p->nb_terms; i++) {
    free_term(term_at(p, i));
    set_ptr_array(p->terms, i, nullptr);
  }
  p->nb_terms = 0;
  clear_hash_string(p->term_index);
  free_taxonomy(p);
  p->compiled = 0;
}

// Clearing first releases the terms and the taxonomy, which the containers freed below only refer
// to.
void free_li_project(li_project* p) {
  if (!p) return;
  clear_li_project(p);
  free_d_string(p->name);
  free_d_string(p->dir);
  free_d_string(p->lang);
  free_hash_string(p->term_index);
  free_array(p->terms);
  free_mem(p);
}

// out := P = PROJ_DIR + PROJ_NAME + "/" + LANG, then suffix.
const char* project_path(d_string* out, li_project* p, const char* suffix) {
  // No separator is put between the folder and the project name, so PROJ_DIR has to end with its
  // own. With dir "/work/", name "demo", lang "en" and suffix "/Data" the result is
  // "/work/demo/en/Data". The returned text belongs to out and lasts until out is changed or
  // freed.
  set_d_string(out, p->dir->buf);
  append_d_string(out, p->name->buf);
  append_char_d_string(out, '/');
  append_d_string(out, p->lang->buf);
  append_d_string(out, suffix);
  return out->buf;
}

// Must follow clear_li_project, which empties these three strings.
void set_names(li_project* p, const char* name, const char* dir, const char* lang) {
  set_d_string(p->name, name);
  set_d_string(p->dir, dir);
  set_d_string(p->lang, lang);
}

// ---- replies

void add_error(li_workspace_reply* reply, const char* text) {
  // The text is passed as an argument and not as the format, so a percent sign in it is not
  // interpreted.
  if (reply) add_li_workspace_errors(reply->errors, "%s", text);
}

void set_reply(li_workspace_reply* reply, const char* name, const char* value) {
  if (reply) set_value_string_map(reply->properties, name, value);
}

// Null means that the host did not set the property; an empty value is returned as "". The text
// belongs to the request and not to the reply.
const char* property(li_workspace_request* q, const char* name) { return find_value_string_map(name, q->properties); }

// A name that becomes a path component: otherwise "invalid name: %s" and false.
bool check_name(li_workspace_reply* reply, const char* name) {
  if (is_component_name_li_corpus(name)) return true;
  if (reply) add_li_workspace_errors(reply->errors, "invalid name: %s", name);
  return false;
}

// The project's stored names still make one folder below PROJ_DIR; an empty
// project (never created nor opened) has none, so nothing is written at "/".
bool check_project_names(li_workspace_reply* reply, li_project* p) {
  return check_name(reply, p->name->buf) && check_name(reply, p->lang->buf);
}

// A message for the error handler (code 0) that the host also sees in the reply.
void report_and_add(li_workspace_reply* reply, const char* text) {
  report_error_text(ERR_ERROR, text);
  add_error(reply, text);
}

// ---- files

// Writes n bytes of text as the whole file at path; false when it cannot be
// created or written.
bool write_whole_file(const char* path, const char* text, uint64_t n) {
  FILE* f = fopen_native(path, "wb");
  if (!f) return false;
  bool ok = fwrite(text, 1, n, f) == n;
  // The file is closed even after a short write, and closing can itself fail when buffered bytes
  // are flushed, so both results count. With n equal to 0 the write compares 0 with 0 and an empty
  // file is a success.
  return fclose(f) == 0 && ok;
}

bool put(FILE* f, const char* text) { return fputs(text, f) >= 0; }

// Writes open + CDATA section of text + close.
void put_cdata(FILE* f, d_string* scratch, const char* open, const char* text, const char* close) {
  // The piece is assembled in scratch, whose former content is lost, and written in one go. The
  // write result is not looked at here: a failure sets the stream's error flag, which
  // save_taxonomy reads before it closes the file.
  set_d_string(scratch, open);
  append_d_string(scratch, "<![CDATA[");
  append_cdata_li_corpus(scratch, text);
  append_d_string(scratch, "]]>");
  append_d_string(scratch, close);
  fwrite(scratch->buf, 1, scratch->len, f);
}

// Removes the folder with what it holds. A symbolic link standing at path is
// removed itself: its target is never entered.
void remove_folder(const char* path) {
  struct stat st;
  // lstat describes the link itself where stat would follow it, which is what lets the test below
  // tell a real folder from a link to one. A path that does not exist needs no work.
  if (lstat_native(path, &st) != 0) return;
  if (S_ISDIR(st.st_mode))
    remove_dir_tree(path, 1);
  else
    unlink_native(path);
}

// ---- the taxonomy file

struct taxonomy_reader {
  li_project* project;
  d_string* term;  // the last ID read
  // Scratch for the full path of one node: the parent's path, a slash and the escaped term name.
  d_string* path;
};

void on_taxonomy_element(void* user, const char* name, const char* text, uint64_t length) {
  taxonomy_reader* r = (taxonomy_reader*)user;
  // An ID is remembered for the BT elements that follow it, so the file must give the ID first, as
  // write_terms does. Each BT adds one node: ID "cat" with BT "all/pet" adds the path
  // "all/pet/cat". Other elements, NT among them, are ignored, since the child's own BT describes
  // the same link.
  if (!strcmp(name, "ID")) {
    set_bytes_d_string(r->term, text, length);
  } else if (!strcmp(name, "BT")) {
    set_bytes_d_string(r->path, text, length);
    append_char_d_string(r->path, '/');
    // The BT text was saved as a path already and is used as it stands, while the ID is the raw
    // name and has to be escaped before it can serve as one step of a path.
    d_string* escaped = new_d_string(r->term->len + 8);
    if (!escaped) return;
    append_d_string(r->path, escape_label_tree(escaped, r->term->buf));
    free_d_string(escaped);
    add_path_label_tree(&r->project->taxonomy, r->path->buf);
  }
}

// Reads P/Taxonomy.xml into the (empty) taxonomy; a missing file leaves it empty.
void read_taxonomy(li_project* p) {
  d_string* file = new_d_string(256);
  taxonomy_reader r = {p, new_d_string(64), new_d_string(256)};
  // Without its three buffers nothing is parsed; open_project notices such a lost allocation
  // through the failure counter.
  if (file && r.term && r.path) sax_read_file_xml2(project_path(file, p, "/Taxonomy.xml"), on_taxonomy_element, &r);
  free_d_string(file);
  free_d_string(r.term);
  free_d_string(r.path);
}

// Every taxonomy node name missing from the term table becomes a term with the
// definition of its Data file (empty when the file is missing). A name that
// is not one path component keeps an empty definition: its file would lie
// outside the Data folder.
void load_terms(li_project* p) {
  d_string* file = new_d_string(256);
  if (!file) return;
  // Terms enter the table in postorder, so after an open a child has a lower index than its parent
  // unless its name was met earlier. write_configuration follows this order.
  int32_t state = 1;
  for (label_tree* n = next_postorder_label_tree(p->taxonomy, nullptr, &state); n;
       n = next_postorder_label_tree(p->taxonomy, n, &state)) {
    const char* name = n->name->buf;
    // A name can stand on several nodes. The first one met creates the term, and the later ones
    // share its definition.
    if (find_term(p, name)) continue;
    li_project_term* t = add_new_term(p, name);
    if (!t || !is_component_name_li_corpus(name)) continue;
    project_path(file, p, "/Data/");
    append_d_string(file, name);
    append_d_string(file, ".txt");
    if (!load_file_allow_empty_d_string(t->definition, file->buf)) reset_d_string(t->definition);
  }
  free_d_string(file);
}

// ---- project operations

// Creates P, P/Data and P/Build; 1 when all three creations succeeded.
int32_t create_project(li_project* p, const char* name, const char* dir, const char* lang) {
  // Comes before set_names because clearing also empties the names. The former project is dropped
  // from memory even if the folders cannot be created afterwards.
  clear_li_project(p);
  set_names(p, name, dir, lang);
  d_string* path = new_d_string(256);
  if (!path) return 0;
  // The project folder comes first since the other two lie inside it; the first failure stops the
  // chain.
  int32_t ok = create_dirs_path_status(project_path(path, p, ""), FOLDER_MODE, 1) == 0 &&
               create_dirs_path_status(project_path(path, p, "/Data"), FOLDER_MODE, 0) == 0 &&
               create_dirs_path_status(project_path(path, p, "/Build"), FOLDER_MODE, 0) == 0;
  free_d_string(path);
  return ok;
}

int32_t open_project(li_project* p, const char* name, const char* dir, const char* lang) {
  clear_li_project(p);
  set_names(p, name, dir, lang);
  // A read that lost an allocation would leave a partial tree or terms
  // without their definitions: it opens nothing.
  uint64_t failed = failed_allocations_mem();
  read_taxonomy(p);
  load_terms(p);
  // The counter is compared with its value before the reading, so a loss anywhere inside the two
  // calls is noticed without each of them reporting it. The names are put back because clearing
  // removed them.
  if (failed_allocations_mem() != failed) {
    clear_li_project(p);
    set_names(p, name, dir, lang);
  }
  // Success means that at least one node was read. A missing or empty Taxonomy.xml gives 0, though
  // the project keeps the new names.
  return p->taxonomy ? 1 : 0;
}

// Adds name below the node at parent_path (none: name becomes a new root).
int32_t add_term(li_project* p, const char* name, const char* parent_path, li_workspace_reply* reply) {
  if (!*name) {
    add_error(reply, "The term name should not be empty.");
    return 0;
  }
  // A term already carried by another node is reused with its definition, so the same name in two
  // branches has one rule text.
  li_project_term* t = find_term(p, name);
  if (t) {
    // A term no node carries any more starts again from nothing.
    if (!in_taxonomy(p, name)) clear_term(t);
  } else {
    // The record is made before the parent is looked up. If the parent is not found it stays in
    // the table without a node, and the writers pass over it.
    t = add_new_term(p, name);
    if (!t) return 0;
  }
  set_d_string(t->name, name);
  if (!parent_path) {
    // A new root replaces the whole taxonomy. The other term records stay in the table, but
    // without nodes they no longer count as part of the project.
    free_taxonomy(p);
    p->taxonomy = get_or_add_child_label_tree(nullptr, name);
    p->compiled = 0;
    return p->taxonomy ? 1 : 0;
  }
  label_tree* parent = find_path_label_tree(p->taxonomy, parent_path);
  if (!parent) {
    add_error(reply, "Can not find out parent term.");
    return 0;
  }
  // Names are unique among the children of one parent, not across the tree: "cat" may stand below
  // both "pet" and "animal", but not twice below "pet".
  if (find_child_label_tree(parent, name)) {
    if (reply) add_li_workspace_errors(reply->errors, "The \"%s\" node has existed in \"%s\" branch.", name, parent_path);
    return 0;
  }
  if (!get_or_add_child_label_tree(parent, name)) return 0;
  p->compiled = 0;
  return 1;
}

void add_term_missing(li_workspace_reply* reply, const char* name) {
  if (reply) add_li_workspace_errors(reply->errors, "The \"%s\" term does not existed.", name);
}

// Takes nodes out of the taxonomy and leaves the term record in the table, so the indexes of the
// other terms do not move. The result is 1 once the name is in the table, whether or not a node
// was found to remove.
int32_t remove_term(li_project* p, const char* name, const char* tree_path, li_workspace_reply* reply) {
  if (!*name) {
    add_error(reply, "The term name should not be empty.");
    return 0;
  }
  if (!find_term(p, name)) {
    add_term_missing(reply, name);
    return 0;
  }
  // With a tree_path the removal is aimed at that place; with an empty one it goes by name alone.
  // Both calls return the tree to keep, which must be stored back since the old pointer may be
  // gone with a removed root.
  if (p->taxonomy) {
    if (*tree_path)
      p->taxonomy = remove_path_label_tree(p->taxonomy, tree_path, name);
    else
      p->taxonomy = remove_named_label_tree(p->taxonomy, name);
  }
  p->compiled = 0;
  return 1;
}

// The term of name that the taxonomy carries; null after the message.
li_project_term* term_in_taxonomy(li_project* p, const char* name, li_workspace_reply* reply) {
  if (!*name) {
    add_error(reply, "The term name should not be empty.");
    return nullptr;
  }
  li_project_term* t = find_term(p, name);
  // Being in the table is not enough: a removed term still has its record, and its definition must
  // be neither read nor set.
  if (!t || !in_taxonomy(p, name)) {
    add_term_missing(reply, name);
    return nullptr;
  }
  return t;
}

// Writes the term entries of Taxonomy.xml and each term's Data file; false
// when a term file cannot be written.
bool write_terms(li_project* p, FILE* f, d_string* data_dir) {
  d_string* file = new_d_string(256);
  d_string* path = new_d_string(256);
  d_string* scratch = new_d_string(256);
  bool ok = file && path && scratch;
  for (uint32_t i = 0; ok && i < p->nb_terms; i++) {
    li_project_term* t = term_at(p, i);
    // Terms without a node get no Data file and no entry, so removed terms disappear from disk at
    // the next save.
    if (!t || !in_taxonomy(p, t->name->buf)) continue;
    set_d_string(file, data_dir->buf);
    append_char_d_string(file, '/');
    append_d_string(file, t->name->buf);
    append_d_string(file, ".txt");
    // The Data file is written before the entry in the XML, and a failure ends the loop there,
    // leaving the remaining terms unwritten and the result false.
    if (!write_whole_file(file->buf, t->definition->buf, t->definition->len)) {
      ok = false;
      break;
    }
    put_cdata(f, scratch, "<Term>\n<ID>", t->name->buf, "</ID>\n");
    // The search state has to start afresh for each term, or the walk would go on from where the
    // previous term's search ended.
    int32_t state = 1;
    // One entry gathers the nodes that carry the name. If "cat" stands at "all/animal/cat" and
    // "all/pet/cat", its entry has the two BT lines "all/animal" and "all/pet", from which
    // on_taxonomy_element rebuilds both nodes.
    for (label_tree* n = find_next_named_label_tree(p->taxonomy, nullptr, t->name->buf, &state); n;
         n = find_next_named_label_tree(p->taxonomy, n, t->name->buf, &state)) {
      // A root has no parent and therefore gets no BT line.
      if (n->parent) put_cdata(f, scratch, "<BT>", get_path_label_tree(path, n->parent), "</BT>\n");
      for (label_tree* c = n->first_child; c; c = c->next_sibling)
        put_cdata(f, scratch, "<NT>", get_path_label_tree(path, c), "</NT>\n");
    }
    put(f, "</Term>\n");
  }
  free_d_string(file);
  free_d_string(path);
  free_d_string(scratch);
  return ok;
}

int32_t save_taxonomy(li_project* p, li_workspace_reply* reply) {
  // Comes before the paths are built, because the folder removed below is derived from these
  // names.
  if (!check_project_names(reply, p)) return 0;
  // Every term written gets a file in Data: refuse before anything is removed
  // when one of their names would leave the folder.
  for (uint32_t i = 0; i < p->nb_terms; i++) {
    li_project_term* t = term_at(p, i);
    if (t && in_taxonomy(p, t->name->buf) && !check_name(reply, t->name->buf)) return 0;
  }
  d_string* data_dir = new_d_string(256);
  d_string* xml = new_d_string(256);
  if (!data_dir || !xml) {
    free_d_string(data_dir);
    free_d_string(xml);
    return 0;
  }
  project_path(data_dir, p, "/Data");
  // The folder is emptied and refilled from memory, so files of terms no longer in the taxonomy do
  // not linger. From here on the definitions in memory are the ones that count.
  remove_folder(data_dir->buf);
  create_dirs_path_status(data_dir->buf, FOLDER_MODE, 0);
  int32_t result = 0;
  FILE* f = fopen_native(project_path(xml, p, "/Taxonomy.xml"), "wb");
  if (!f) {
    report_and_add(reply, "can't open Taxonomy.xml");
  } else {
    put(f, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
    put(f, "<Taxonomy version=\"1.0\">\n");
    bool ok = write_terms(p, f, data_dir);
    put(f, "</Taxonomy>\n");
    // The error flag must be read before fclose, which ends the life of the stream. It covers the
    // earlier writes whose own results were not checked, and fclose adds failures of the last
    // flush.
    bool written = !ferror(f);
    if (fclose(f) != 0) written = false;
    result = ok && written ? 1 : 0;
  }
  free_d_string(data_dir);
  free_d_string(xml);
  return result;
}

// Null counts as having no line break, so a name the host left out passes the check.
bool has_line_break(const char* text) { return text && (strchr(text, '\n') || strchr(text, '\r')); }

// Writes the configuration file: its header line, then each taxonomy term's
// definition between line ends. False when it cannot be written or has no header.
bool write_configuration(li_project* p, const char* path, const char* tokenizer_name, const char* concept_name,
                         li_workspace_reply* reply) {
  // At least one of the two names is needed for the header line. This is tested before the file is
  // opened, so an earlier configuration file is not truncated.
  if (!tokenizer_name && !concept_name) return false;
  // A line break would end the header line and start a key of its own.
  for (const char* name : {tokenizer_name, concept_name}) {
    if (has_line_break(name)) {
      if (reply)
        add_li_workspace_errors(reply->errors, "invalid name: %s", name);
      else
        REPORT_ERROR(ERR_ERROR, "invalid name: %s", name);
      return false;
    }
  }
  FILE* f = fopen_native(path, "wb");
  if (!f) return false;
  // The concept name wins when both are given, and the tokenizer name is then left out of the
  // file.
  if (concept_name)
    fprintf(f, "concept:%s\n", concept_name);
  else
    fprintf(f, "tokenizer:%s\n", tokenizer_name);
  // The definitions follow the table order, not the shape of the tree. A term standing on several
  // nodes is written once.
  for (uint32_t i = 0; i < p->nb_terms; i++) {
    li_project_term* t = term_at(p, i);
    if (!t || !in_taxonomy(p, t->name->buf)) continue;
    // Line ends on both sides keep a definition without its own final line end from running into
    // the next one: "a" followed by "b" gives an empty line, "a", an empty line and "b".
    put(f, "\n");
    fwrite(t->definition->buf, 1, t->definition->len, f);
    put(f, "\n");
  }
  bool ok = !ferror(f);
  return fclose(f) == 0 && ok;
}

// Builds the rule set from the configuration file and writes the .li file.
int32_t build_rule_set(li_project* p, const char* config, const char* target) {
  // Both repositories are set up on first use and shared by later builds, so this function does
  // not release them.
  if (!get_parse_repository()) init_parse_repository();
  if (!get_li_repository()) init_li_repository();
  li* rules = build_simple_from_lirdl_li(config);
  if (!rules) return 0;
  int32_t ok = save_li(target, rules);
  free_li(rules, 0);
  // Set after the file has been written, so a failed build or save leaves the flag at 0 and the
  // next compile tries again.
  if (ok) p->compiled = 1;
  return ok;
}

void send_progress(li_workspace* w, li_workspace_reply* progress, int32_t step) {
  if (!progress) return;
  // One reply serves the three steps, so the previous message has to be removed first. The
  // callback must copy what it wants to keep.
  clear_li_workspace_reply(progress);
  d_string* text = new_printf_d_string("Compile Step %d of %d is done.", step, 3);
  if (!text) return;
  set_value_string_map(progress->properties, "COMPILE_MESSAGE", text->buf);
  free_d_string(text);
  progress->command = 9;
  call_callback_li_workspace(w, progress);
}

bool present(li_workspace_request* q, std::initializer_list<const char*> names) {
  // A property set to "" counts as present, because the test is for null; the commands deal with
  // empty values themselves.
  for (const char* n : names)
    if (!property(q, n)) return false;
  return true;
}

// Commands 1 to 10; 11 to 19 belong to the corpus.
int32_t run_command(li_workspace* w, li_workspace_request* q, li_workspace_reply* r) {
  li_project* p = w->project;
  switch (q->command) {
    case 1: {
      if (!present(q, {"PROJ_NAME", "PROJ_DIR", "LANG"})) return 0;
      // The name belongs to the request, so it is still valid after the reply has been cleared
      // below.
      const char* name = property(q, "PROJ_NAME");
      if (!check_name(r, name) || !check_name(r, property(q, "LANG"))) return 0;
      int32_t created = create_project(p, name, property(q, "PROJ_DIR"), property(q, "LANG"));
      // The message must be added before the callback, since the clearing that follows would
      // remove it. This command gives the host two replies: this one, and a second that
      // execute_li_workspace sends after the return.
      if (!created) add_error(r, "can't create project folders");
      call_callback_li_workspace(w, r);
      // The second reply is that of the root term.
      clear_li_workspace_reply(r);
      if (!created) return 0;
      r->command = 3;
      set_reply(r, "TERM_NAME", name);
      return add_term(p, name, nullptr, r);
    }
    case 2: {
      if (!present(q, {"PROJ_NAME", "PROJ_DIR", "LANG"})) return 0;
      if (!check_name(r, property(q, "PROJ_NAME")) || !check_name(r, property(q, "LANG"))) return 0;
      int32_t opened = open_project(p, property(q, "PROJ_NAME"), property(q, "PROJ_DIR"), property(q, "LANG"));
      d_string* paths = new_d_string(256);
      if (paths) {
        if (p->taxonomy) list_paths_label_tree(paths, p->taxonomy);
        // The reply gets its TREE_PATH even when the open fails; the text is then empty, because
        // there is no taxonomy to list.
        set_reply(r, "TREE_PATH", paths->buf);
        free_d_string(paths);
      }
      if (!opened) add_error(r, "can't open project folders");
      return opened;
    }
    case 3:
      if (!present(q, {"TERM_NAME", "TERM_TREE_PATH"})) return 0;
      // An empty name is let through so that add_term can answer with its own message.
      if (*property(q, "TERM_NAME") && !check_name(r, property(q, "TERM_NAME"))) return 0;
      return add_term(p, property(q, "TERM_NAME"), property(q, "TERM_TREE_PATH"), r);
    case 4:
      if (!present(q, {"TERM_NAME", "TERM_TREE_PATH"})) return 0;
      return remove_term(p, property(q, "TERM_NAME"), property(q, "TERM_TREE_PATH"), r);
    case 5: {
      if (!present(q, {"TERM_NAME", "TERM_DEF"})) return 0;
      li_project_term* t = term_in_taxonomy(p, property(q, "TERM_NAME"), r);
      if (!t) return 0;
      set_d_string(t->definition, property(q, "TERM_DEF"));
      p->compiled = 0;
      return 1;
    }
    case 6: {
      if (!present(q, {"TERM_NAME"})) return 0;
      li_project_term* t = term_in_taxonomy(p, property(q, "TERM_NAME"), r);
      // TERM_DEF is set in both cases, and an unknown term gives "". The result and the error
      // message are what tell this apart from an empty definition.
      set_reply(r, "TERM_DEF", t ? t->definition->buf : "");
      return t ? 1 : 0;
    }
    case 7:
      return save_taxonomy(p, r);
    case 8:
      // Either name may be null here; write_configuration requires at least one of them.
      return compile_project_li_workspace(w, r, property(q, "TOKENIZER_NAME"), property(q, "CONCEPT_NAME"));
    case 10: {
      if (!present(q, {"TEST_DOCUMENT_FILENAME", "TEST_DOCUMENT_CONTENT"})) return 0;
      // The test goes on whatever the compile gave: an older rule set file may serve.
      compile_project_li_workspace(w, r, property(q, "TOKENIZER_NAME"), property(q, "CONCEPT_NAME"));
      return test_document_li_workspace(w, r, property(q, "TEST_DOCUMENT_FILENAME"),
                                        property(q, "TEST_DOCUMENT_CONTENT"));
    }
    case 11:
      return create_corpus_li_workspace(w, q, r);
    case 12:
      return add_reference_li_workspace(w, q, r);
    case 13:
      return get_reference_li_workspace(w, q, r);
    case 14:
      return set_documents_li_workspace(w, q, r);
    case 15:
      return save_corpus_li_workspace(w, q, r);
    case 16:
      return open_corpus_li_workspace(w, q, r);
    case 17:
      return delete_reference_li_workspace(w, q, r);
    case 18:
      return get_documents_li_workspace(w, q, r);
    case 19:
      return compare_li_workspace(w, q, r);
    default:
      return 0;
  }
}

}  // namespace

// ---- the workspace

li_workspace* new_li_workspace(void) {
  li_workspace* w = (li_workspace*)alloc_zeroed_mem(sizeof(li_workspace));
  if (!w) return nullptr;
  w->project = new_li_project();
  w->corpus = new_li_corpus();
  // The zeroed record lets free_li_workspace release whichever part was created.
  if (!w->project || !w->corpus) {
    free_li_workspace(w);
    return nullptr;
  }
  return w;
}

void free_li_workspace(li_workspace* w) {
  if (!w) return;
  free_li_project(w->project);
  free_li_corpus(w->corpus);
  free_mem(w);
}

void set_callback_li_workspace(li_workspace* w, li_workspace_callback callback) {
  if (w) w->callback = callback;
}

int32_t call_callback_li_workspace(li_workspace* w, li_workspace_reply* reply) {
  return w && w->callback ? w->callback(reply) : 0;
}

int32_t execute_li_workspace(li_workspace_reply* reply, li_workspace* w, li_workspace_request* request) {
  if (!reply || !w || !request) return 0;
  // The copy below leaves error messages in place, so without this clearing those of an earlier
  // command would show up in the new reply.
  clear_li_workspace_reply(reply);
  copy_request_li_workspace_reply(reply, request);
  int32_t result = run_command(w, request, reply);
  // Sent for failed and unknown commands as well. The result is not part of the reply, so a
  // callback learns of a failure from the error messages, if there are some, while the caller gets
  // the number.
  call_callback_li_workspace(w, reply);
  return result;
}

int32_t get_node_kind_li_workspace(const char* text) {
  if (!text) return 0;
  if (!strcmp(text, "NODE")) return 1;
  if (!strcmp(text, "CONCEPT")) return 2;
  if (!strcmp(text, "PREDICATE")) return 3;
  return 0;
}

// ---- services shared with the corpus

li_corpus* get_corpus_li_workspace(li_workspace* w) { return w ? w->corpus : nullptr; }

const char* get_build_path_li_project(d_string* out, li_project* project, const char* suffix) {
  // For dir "/work/", name "demo", lang "en" and suffix ".lrt" this gives
  // "/work/demo/en/Build/demo.lrt": the project name serves both as folder and as file name.
  project_path(out, project, "/Build/");
  append_d_string(out, project->name->buf);
  append_d_string(out, suffix);
  return out->buf;
}

const char* get_lrt_path_li_workspace(d_string* out, li_workspace* w) {
  return get_build_path_li_project(out, w->project, ".lrt");
}

int32_t compile_project_li_workspace(li_workspace* w, li_workspace_reply* reply, const char* tokenizer_name,
                                     const char* concept_name) {
  li_project* p = w->project;
  li_workspace_reply* progress = new_li_workspace_reply();
  // The three progress replies go out whatever the outcome, so a host must judge success by the
  // result and not by the last step. Without memory for the progress reply, the compile runs
  // silently.
  send_progress(w, progress, 1);
  d_string* config = new_d_string(256);
  d_string* target = new_d_string(256);
  int32_t result = 0;
  bool written = false;
  // The paths are built after the names have been checked. On a failure written stays false and no
  // rule set is built.
  if (config && target && check_project_names(reply, p)) {
    get_build_path_li_project(config, p, ".config");
    get_build_path_li_project(target, p, ".li");
    written = write_configuration(p, config->buf, tokenizer_name, concept_name, reply);
  }
  send_progress(w, progress, 2);
  // An unchanged project keeps the rule set file of its last compile.
  if (written) result = p->compiled ? 1 : build_rule_set(p, config->buf, target->buf);
  send_progress(w, progress, 3);
  free_li_workspace_reply(progress);
  free_d_string(config);
  free_d_string(target);
  return result;
}

int32_t test_document_li_workspace(li_workspace* w, li_workspace_reply* r, const char* name, const char* text) {
  li_project* p = w->project;
  // The files of a test lie in the Build folder, so the stored names have to be valid before a
  // path is made from them.
  if (!check_project_names(r, p)) return 0;
  d_string* path = new_d_string(256);
  d_string* label = new_copy_d_string(name ? name : "");
  d_string* listing = new_d_string(1024);
  d_string* rendered = new_d_string(1024);
  if (!path || !label || !listing || !rendered) {
    free_d_string(path);
    free_d_string(label);
    free_d_string(listing);
    free_d_string(rendered);
    return 0;
  }
  int32_t result = 0;
  // The rule set comes from disk, not from the project in memory, so a file left by an earlier
  // compile is used when the latest one failed.
  li* rules = load_li(get_build_path_li_project(path, p, ".li"));
  if (!rules) {
    if (r) add_li_workspace_errors(r->errors, "can't load compiled rule set %s", path->buf);
  } else {
    li_match_state* state = new_li_match_state();
    li_result* found = new_li_result();
    li_context* context = new_li_context();
    if (state && found && context) {
      set_owner_li_match_state(state, 1);
      match_text_li(found, text ? text : "", rules, context, state);
      // An unnamed document is saved in the Build folder and its path becomes the label, so the
      // listing refers to a file that holds the tested text.
      if (!*name) {
        project_path(label, p, "/Build/DEFAULT_TEST_FILE");
        write_whole_file(label->buf, text ? text : "", text ? strlen(text) : 0);
      }
      format_li_result(listing, found, label->buf);
      set_reply(r, "TEST_DOCUMENT_LRT_RESULT", listing->buf);
      // The two renderings below take the path of the listing and not its text, so it must be
      // complete on disk first. path changes here from the .li file to the .lrt file.
      if (!write_whole_file(get_build_path_li_project(path, p, ".lrt"), listing->buf, listing->len)) {
        report_and_add(r, "can't open tempory file");
      } else {
        format_xml_diff_lrt(rendered, path->buf);
        // Stored before the next call, which fills rendered again.
        set_reply(r, "TEST_DOCUMENT_XML_RESULT", rendered->buf);
        format_context_lrt(rendered, path->buf);
        set_reply(r, "TEST_DOCUMENT_LRTC_RESULT", rendered->buf);
        result = 1;
      }
    }
    // The rules go last because freeing the match state still takes them as an argument. The three
    // null tests cover a failed allocation above.
    if (found) free_li_result(found, 0);
    if (context) free_li_context(context, 0);
    if (state) free_li_match_state(state, rules, 1);
    free_li(rules, 0);
  }
  free_d_string(path);
  free_d_string(label);
  free_d_string(listing);
  free_d_string(rendered);
  return result;
}
