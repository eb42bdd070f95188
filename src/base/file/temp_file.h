// Temporary files, names and the engine's private temporary directory.
//
// The base directory is TMPDIR, else TMP, else TEMP, else "/tmp". Files and
// names are made with mkstemp (mode 0600, never an existing name), the
// private directory is <base>/<pid> with mode 0700.
#pragma once
#include <stdint.h>
#include <stdio.h>

struct d_string;

// Creates a new empty file "<base>/rozodXXXXXX" and opens it "wb". Stores the
// path in path, the stream in stream and its descriptor in fd, each when given;
// with neither stream nor fd the stream is closed again. 0, or -1 when no file
// could be made (nothing set). The caller removes the file.
int32_t create_temp_file(d_string* path, FILE** stream, int32_t* fd);
// Sets out to prefix and six characters making a name that did not exist; the
// name is reserved as an empty 0600 file. Returns out's text, "" on failure.
const char* make_temp_name(const char* prefix, d_string* out);
// Sets out to "<base>/<pid>" and makes that directory 0700. An existing one is
// used only when it is a real directory of this user writable by nobody else;
// otherwise reports "Unsafe temporary directory %s." (code 0) and returns "".
// Returns out's text.
const char* make_temp_dir(d_string* out);
// Creates a new empty 0600 file "<destination>.XXXXXX" beside destination (so a
// rename can move it there) and opens it "wb"; its path goes to temp_path.
// Null when none could be made.
FILE* create_temp_file_beside(const char* destination, d_string* temp_path);
// Closes stream through the cookie registry; when ok is not 0, nothing failed
// on the stream and the close succeeded, renames temp_path over destination
// and returns 1. Otherwise removes temp_path and returns 0, leaving
// destination as it was.
int32_t finish_temp_file_beside(FILE* stream, const char* temp_path, const char* destination, int32_t ok);
// Copies the whole source file into destination through one buffer; 1, or 0
// when a file cannot be opened or a read, write or close falls short.
int32_t copy_file_whole(const char* source, const char* destination);
