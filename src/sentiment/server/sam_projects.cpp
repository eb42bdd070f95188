// The sentiment server's project set: projects from descriptor files and
// from the configured list, each with a backup copy of the last model that
// loaded, and the server record's lifetime.
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include "containers/hash/hash_string.h"
#include "memory/mem/mem.h"
#include "sentiment/sam_o/sam_o.h"
#include "sentiment/server/sam_server.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "base/file/dirs.h"
#include "base/load/load.h"
#include "base/path/path.h"
#include "threads/sync/mutex_cond.h"
#include "threads/sync/rw_lock.h"

namespace {

bool nonempty(const d_string* s) { return s && s->len > 0; }

// 1 when dir names a directory that exists.
int32_t is_dir(const char* dir) {
  struct stat st;
  return stat(dir, &st) == 0 && S_ISDIR(st.st_mode);
}

// The file name of a model path: after the last '/', else the last '\', else all.
const char* file_name_of(const char* path) {
  // A '/' anywhere wins over '\': "C:\m/x.sam" and "m\x.sam" both give "x.sam", and a path ending
  // in a separator gives an empty name.
  const char* slash = strrchr(path, '/');
  if (slash) return slash + 1;
  const char* back = strrchr(path, '\\');
  return back ? back + 1 : path;
}

// An object ready to load a model into: the hybrid kind without its empty model.
sam_o* empty_model() { return new_hybrid_sam_o(); }

// Saves the model as the backup copy of project when a backup directory
// exists (made first when make_dir is set).
void save_backup(sam_server* server, sam_project* p, sam_o* model, int32_t make_dir) {
  if (!nonempty(server->backup_dir)) return;
  const char* dir = server->backup_dir->buf;
  if (!is_dir(dir)) {
    if (!make_dir || create_dirs(dir, 0) != 0 || !is_dir(dir)) return;
  }
  // The copy is named by the model's file name, not by the project's name. Both loaders look for
  // it under that file name, so the places must change together.
  d_string* path = new_printf_d_string("%s%c%s", dir, '/', p->file_name->buf);
  if (path) save_sam(model, path->buf);
  free_d_string(path);
}

// Takes over the caller's reference: the set keeps it, or it is released when the array cannot
// take the pointer. The count grows only after a successful store, so no index below it is left
// unset.
void append_project(sam_server* server, sam_project* p) {
  if (set_ptr_array(server->projects, server->project_count, p)) {
    server->project_count++;
  } else {
    release_sam_project(p);
  }
}

void take_name(sam_server* server, const char* name) {
  if (!server->project_names) server->project_names = new_hash_string(32, 0);
  if (server->project_names) set_hash_string(server->project_names, name, 1);
}

bool name_taken(sam_server* server, const char* name) {
  return server->project_names && find_hash_string(name, server->project_names) == 1;
}

int compare_names(const void* a, const void* b) { return strcmp(*(char* const*)a, *(char* const*)b); }

}  // namespace

// ---- projects

sam_project* new_sam_project(void) {
  sam_project* p = (sam_project*)alloc_zeroed_mem(sizeof(sam_project));
  if (!p) return nullptr;
  // The count has to be set before the first way out: the release below takes it from 1 to 0 and
  // frees whichever strings were made. Zeroed memory leaves the rest null.
  p->ref_count = 1;
  p->name = new_d_string(32);
  p->path = new_d_string(256);
  p->file_name = new_d_string(64);
  if (!p->name || !p->path || !p->file_name) {
    release_sam_project(p);
    return nullptr;
  }
  return p;
}

// The caller must already know that the project is alive, through a reference or the project lock;
// raising a count that has reached 0 would not bring it back.
void retain_sam_project(sam_project* p) {
  if (p) __atomic_add_fetch(&p->ref_count, 1, __ATOMIC_ACQ_REL);
}

void release_sam_project(sam_project* p) {
  // Only the caller that brings the count to 0 goes on to free. The acquire-release order makes
  // the other holders' last writes visible to it first.
  if (!p || __atomic_sub_fetch(&p->ref_count, 1, __ATOMIC_ACQ_REL) != 0) return;
  free_d_string(p->name);
  free_d_string(p->path);
  free_d_string(p->file_name);
  if (p->model) release_sam_o(p->model, 0);
  free_mem(p);
}

sam_project* get_project_sam_server(sam_server* server, uint32_t index) {
  if (!server || index >= server->project_count) return nullptr;
  return (sam_project*)get_ptr_array(server->projects, index);
}

void resolve_path_sam_server(sam_server* server, const char* path, d_string* out) {
  // With the base "/base", "m\x.sam" becomes "/base/m\x.sam" while "C:\m\x.sam" stays as it is.
  // Without a base directory a relative path is kept and so depends on the working directory.
  bool absolute = path[0] == '/' || is_absolute_windows_path(path);
  if (absolute || !nonempty(server->base_dir)) {
    set_d_string(out, path);
  } else {
    set_printf_d_string(out, "%s%c%s", server->base_dir->buf, '/', path);
  }
}

sam_project* load_project_sam_server(sam_server* server, const char* name, const char* path, d_string* messages) {
  if (!server || !name || !path) return nullptr;
  sam_project* p = new_sam_project();
  sam_o* model = p ? empty_model() : nullptr;
  if (!model) {
    release_sam_project(p);
    return nullptr;
  }
  set_d_string(p->name, name);
  set_d_string(p->path, path);
  set_d_string(p->file_name, file_name_of(path));
  if (server->verbose) {
    printf("Loading SAM project \"%s\": %s ... ", name, path);
    fflush(stdout);
  }
  // The copy is saved only after a load that worked, so a damaged model file leaves the last good
  // copy in place. The 0 means that a missing backup directory is not created here; a single
  // project's reload passes 1.
  if (load_sam(model, path) == 0) {
    save_backup(server, p, model, 0);
  } else {
    fprintf(stderr, "Cannot load the SAM project file \"%s\".\n", name);
    fflush(stderr);
    if (messages) append_printf_d_string(messages, "[LOAD_PROJECTS]Cannot load the SAM project file \"%s\".\n", name);
    // The backup is sought under the project's name, then under the file
    // name that backups are saved with.
    bool loaded = false;
    d_string* backup = new_d_string(256);
    if (backup && nonempty(server->backup_dir)) {
      set_printf_d_string(backup, "%s/%s.sam", server->backup_dir->buf, name);
      loaded = load_sam(model, backup->buf) == 0;
      if (!loaded) {
        set_printf_d_string(backup, "%s/%s", server->backup_dir->buf, p->file_name->buf);
        loaded = load_sam(model, backup->buf) == 0;
      }
    }
    free_d_string(backup);
    if (!loaded) {
      fprintf(stderr, "Could not load backup SAM project file.\n");
      fflush(stderr);
      if (messages) append_d_string(messages, "[LOAD_PROJECTS]Could not load backup SAM project file.\n");
      // The model is not yet attached to the project, so each has to be released by itself.
      release_sam_o(model, 0);
      release_sam_project(p);
      return nullptr;
    }
    printf("Using backup SAM project file.\n");
    fflush(stdout);
  }
  p->model = model;
  if (server->verbose) {
    printf("done\n");
    fflush(stdout);
  }
  return p;
}

void reload_project_sam_server(sam_server* server, uint32_t index, d_string* messages, d_string* error_text,
                               d_string* scratch) {
  sam_project* p = get_project_sam_server(server, index);
  if (!p || !error_text || !scratch) return;
  // The file is loaded into a fresh object, so p->model stays usable until the new one is
  // complete.
  sam_o* model = empty_model();
  if (!model) return;
  if (server->verbose) {
    printf("Loading SAM project \"%s\": %s ... ", p->name->buf, p->path->buf);
    fflush(stdout);
  }
  if (load_sam(model, p->path->buf) == 0) {
    save_backup(server, p, model, 1);
  } else {
    // Set before the backup is tried, so error_text holds this message even when the backup then
    // loads and the project is served from it.
    set_printf_d_string(error_text, "Cannot load the SAM project file \"%s\".", p->path->buf);
    if (messages) append_printf_d_string(messages, "[LOAD_PROJECTS]Cannot load the SAM project file \"%s\".\n", p->path->buf);
    fprintf(stderr, "%s\n", error_text->buf);
    fflush(stderr);
    bool loaded = false;
    if (nonempty(server->backup_dir)) {
      // Only the copy under the file name is tried here, not one under the project's name.
      set_printf_d_string(scratch, "%s/%s", server->backup_dir->buf, p->file_name->buf);
      loaded = load_sam(model, scratch->buf) == 0;
    }
    if (!loaded) {
      fprintf(stderr, "Could not load backup SAM project file.\n");
      fflush(stderr);
      if (messages) append_d_string(messages, "[LOAD_PROJECTS]Could not load backup SAM project file.\n");
      release_sam_o(model, 0);
      return;
    }
    printf("Using backup SAM project file.\n");
    fflush(stdout);
  }
  // Replaces the model in place, so sessions holding this project get the new one; the write lock
  // keeps them from using the old one while it is released.
  if (p->model) release_sam_o(p->model, 0);
  p->model = model;
  if (server->verbose) {
    printf("done\n");
    fflush(stdout);
  }
}

int32_t parse_descriptor_sam_server(FILE* f, d_string* path, d_string* name) {
  reset_d_string(path);
  reset_d_string(name);
  bool have_path = false, have_name = false;
  d_string* line = new_d_string(256);
  if (!line) return 0;
  while (read_line_d_string(line, f)) {
    const char* s = line->buf;
    size_t n = line->len;
    while (n > 0 && (s[n - 1] == '\r' || s[n - 1] == '\n')) n--;
    // The key must stand at the very start of the line, so " path=x" is ignored. A repeated key
    // replaces the earlier value.
    if (strncmp(s, "path=", 5) == 0 && n >= 5) {
      set_n_d_string(path, s + 5, n - 5);
      have_path = true;
    } else if (strncmp(s, "name=", 5) == 0 && n >= 5) {
      set_n_d_string(name, s + 5, n - 5);
      have_name = true;
    }
  }
  free_d_string(line);
  return have_path && have_name && path->len > 0 && name->len > 0;
}

void read_descriptor_dir_sam_server(sam_server* server, d_string* messages) {
  if (!server->descriptor_dir) {
    if (server->verbose) printf("An invalid descriptor directory was specified.\n");
    return;
  }
  const char* dir = server->descriptor_dir->buf;
  d_strings* files = new_d_strings(16);
  if (!files) return;
  if (list_dir(dir, nullptr, files) != 0) {
    if (server->verbose) printf("Could not read from descriptor directory %s\n", dir);
    free_d_strings(files, 0);
    return;
  }
  // Entries in byte order of their names, whatever order the file system keeps.
  uint32_t count = files->count;
  // At least one slot is asked for, so an empty directory cannot yield a null that reads as out of
  // memory.
  char** names = (char**)alloc_zeroed_mem((uint64_t)(count ? count : 1) * sizeof(char*));
  d_string* desc = new_d_string(256);
  d_string* path = new_d_string(256);
  d_string* name = new_d_string(64);
  d_string* resolved = new_d_string(256);
  if (names && desc && path && name && resolved) {
    uint32_t n = 0;
    for (uint32_t i = 0; i < count; i++) {
      const char* entry = get_d_strings(nullptr, files, i);
      const char* dot = strrchr(entry, '.');
      // The pointers are borrowed from files, so files must outlive names. Only the last extension
      // counts: "a.desc" is taken, "a.desc.bak" is not.
      if (dot && strcmp(dot, ".desc") == 0) names[n++] = (char*)entry;
    }
    // The order decides the project numbers clients see and which of two descriptors with the same
    // name wins.
    qsort(names, n, sizeof(char*), compare_names);
    for (uint32_t i = 0; i < n; i++) {
      set_printf_d_string(desc, "%s%c%s", dir, '/', names[i]);
      FILE* f = fopen(desc->buf, "r");
      if (!f) continue;
      int32_t complete = parse_descriptor_sam_server(f, path, name);
      fclose(f);
      if (!complete) {
        if (server->verbose) printf("Descriptor file %s is missing information, skipping\n", desc->buf);
        continue;
      }
      if (name_taken(server, name->buf)) {
        printf("More than one projects with the same name are specified in the configuration file\n");
        continue;
      }
      resolve_path_sam_server(server, path->buf, resolved);
      sam_project* p = load_project_sam_server(server, name->buf, resolved->buf, messages);
      if (p) {
        append_project(server, p);
        // Recorded only when a model loaded, so a later descriptor may still supply a name whose
        // first model failed. The name comes from the local string because append_project may
        // already have released p.
        take_name(server, name->buf);
      }
    }
  }
  free_mem(names);
  free_d_string(desc);
  free_d_string(path);
  free_d_string(name);
  free_d_string(resolved);
  free_d_strings(files, 0);
}

void load_project_list_entry_sam_server(sam_server* server, const char* entry, d_string* messages) {
  d_string* piece = new_d_string(256);
  d_string* name = new_d_string(64);
  d_string* resolved = new_d_string(256);
  if (piece && name && resolved) {
    const char* s = entry;
    while (*s) {
      const char* end = strchr(s, ';');
      size_t n = end ? (size_t)(end - s) : strlen(s);
      set_n_d_string(piece, s, n);
      // Moving on before the tests below lets an empty or skipped piece be passed over instead of
      // being read again for ever.
      s += n;
      if (*s == ';') s++;
      if (n == 0) continue;
      // The last comma divides the piece, so a name may hold commas but a path may not:
      // "a,b,c.sam" is project "a,b" with path "c.sam".
      char* comma = strrchr(piece->buf, ',');
      // A piece without a name (or a path) names no project: a descriptor
      // needs both as well.
      if (!comma || comma == piece->buf || comma[1] == '\0') continue;
      set_n_d_string(name, piece->buf, (uint64_t)(comma - piece->buf));
      resolve_path_sam_server(server, comma + 1, resolved);
      if (name_taken(server, name->buf)) continue;
      sam_project* p = load_project_sam_server(server, name->buf, resolved->buf, messages);
      if (p) append_project(server, p);
      // Taken even when the load failed, unlike in the descriptor directory: if "none.sam" does
      // not load, the second piece of "missing,none.sam;missing,c.sam" is not tried.
      take_name(server, name->buf);
    }
  }
  free_d_string(piece);
  free_d_string(name);
  free_d_string(resolved);
}

// Holds the write lock across all the loading, so whoever needs the project lock waits until the
// set is complete. The result is 1 even when projects failed to load; those failures show only in
// messages and on standard error.
int32_t reload_projects_sam_server(sam_server* server, d_string* messages) {
  write_lock_rw_lock(server->project_lock);
  // The names have to go along with the projects, else name_taken would refuse the same projects
  // on their way back in.
  if (server->project_names) free_hash_string(server->project_names);
  server->project_names = nullptr;
  for (uint32_t i = 0; i < server->project_count; i++) {
    // Drops only the set's reference; a session on this project keeps it alive.
    release_sam_project((sam_project*)get_ptr_array(server->projects, i));
    set_ptr_array(server->projects, i, nullptr);
  }
  server->project_count = 0;
  // Descriptors come first, so a list entry with the same name is the one skipped.
  if (server->descriptor_dir) read_descriptor_dir_sam_server(server, messages);
  if (server->project_list) {
    for (uint32_t i = 0; i < server->project_list->count; i++)
      load_project_list_entry_sam_server(server, get_d_strings(nullptr, server->project_list, i), messages);
  }
  write_unlock_rw_lock(server->project_lock);
  return 1;
}

int32_t valid_project_name_sam_server(const char* name) {
  if (!name || !*name || name[0] == '.') return 0;
  size_t n = 0;
  for (const char* s = name; *s; s++, n++) {
    char c = *s;
    bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
              c == '.' || c == '-';
    // n is the number of characters already accepted: the 64th arrives with n at 63 and passes,
    // the 65th with n at 64 and fails.
    if (!ok || n >= 64) return 0;
  }
  return 1;
}

// ---- server

sam_server* new_sam_server(void) {
  sam_server* s = (sam_server*)alloc_zeroed_mem(sizeof(sam_server));
  if (!s) return nullptr;
  s->log.lock = new_mutex();
  s->stats_lock = new_mutex();
  s->sessions = new_mutex_cond();
  s->project_lock = new_rw_lock();
  s->projects = new_ptr_array(16);
  s->timeout = 60000000;
  s->max_document_size = 1048576;
  // Zeroed memory lets free_sam_server release a half-built server, since whatever was not made is
  // null.
  if (!s->log.lock || !s->stats_lock || !s->sessions || !s->project_lock || !s->projects) {
    free_sam_server(s);
    return nullptr;
  }
  return s;
}

// No session may still be running: the locks and tables that sessions use are destroyed here.
void free_sam_server(sam_server* s) {
  if (!s) return;
  if (s->log.file) fclose(s->log.file);
  free_d_string(s->log.path);
  for (uint32_t i = 0; i < s->project_count; i++) release_sam_project((sam_project*)get_ptr_array(s->projects, i));
  if (s->projects) free_array(s->projects);
  if (s->project_names) free_hash_string(s->project_names);
  for (uint32_t i = 0; i < SAM_SERVER_STATS; i++) {
    free_d_string(s->stats[i].project_name);
    free_d_string(s->stats[i].document_name);
  }
  free_d_string(s->backup_dir);
  free_d_string(s->descriptor_dir);
  free_d_string(s->base_dir);
  free_d_string(s->create_dir);
  free_d_string(s->listen_address);
  if (s->project_list) free_d_strings(s->project_list, 0);
  if (s->users) free_hash_string(s->users);
  if (s->creators) free_hash_string(s->creators);
  if (s->project_lock) free_rw_lock(s->project_lock);
  if (s->log.lock) free_mutex(s->log.lock);
  if (s->stats_lock) free_mutex(s->stats_lock);
  if (s->sessions) free_mutex_cond(s->sessions);
  free_mem(s);
}
