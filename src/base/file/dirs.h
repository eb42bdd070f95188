// Directory creation, listing and recursive removal. Paths take '\' and '/'
// as separators; a leading '/' is the root.
#pragma once
#include <stdint.h>

struct d_strings;

// Creates path (with parents: every prefix ending before a separator run
// first, failures ignored) with mode given to mkdir (the umask applies).
// Returns 0 whatever happened.
int32_t create_dirs_path(const char* path, uint32_t mode, int32_t parents);
// Creates path (with parents: every prefix ending before a separator run
// first, failures ignored) with mode given to mkdir (the umask applies);
// returns the status of the last creation (0, or -1).
int32_t create_dirs_path_status(const char* path, uint32_t mode, int32_t parents);
// Creates path with mode 0777 (the umask applies), with parents first when
// parents is not 0; returns the status of the last creation (0, or -1).
int32_t create_dirs(const char* path, int32_t parents);
// Creates the UTF-8 path with mode 0777 (the umask applies), with parents first
// when parents is not 0; the status of the last creation, or -1 when the path
// is not valid UTF-8 within 260 units.
int32_t create_dirs_utf8(const char* path, int32_t parents);
// Creates, with their own parents, the directories of the plain-byte file path's part
// before its last separator ('\' or '/'); nothing without a separator. No result and
// no report: a directory that cannot be created is left missing.
void create_parent_dirs(const char* path);
// Creates, with their own parents, the directories of the UTF-8 file path's part
// before its last separator ('\' or '/'); nothing without a separator. No result and
// no report: a directory that cannot be created is left missing.
void create_parent_dirs_utf8(const char* path);
// Without recursive, removes the empty directory; with it, removes every entry
// first (symbolic links are unlinked, never followed). 0, or the first failure (-1).
int32_t remove_dir_tree(const char* path, int32_t recursive);
// Appends the names of dir's subdirectories to dirs and of its other entries
// to files (each list only when given; "." and ".." skipped); 0, or -1 when
// the directory cannot be read.
int32_t list_dir(const char* dir, d_strings* dirs, d_strings* files);
// Appends the names of the subdirectories of the UTF-8 directory path dir to dirs
// and of its other entries to files (each list only when not null; "." and ".."
// skipped). Returns 0, or -1 when dir is not valid UTF-8 within 260 16-bit units or
// cannot be read.
int32_t list_dir_utf8(const char* dir, d_strings* dirs, d_strings* files);
