// Path and file helpers.
//
// The pure helpers work on Windows path forms byte for byte: both '/' and
// '\' are separators, and a path is absolute when it starts with a drive
// letter, ':' and '\', or with two '\'. The helpers that touch files accept
// either separator.
#pragma once
#include <stdint.h>
#include <stdio.h>

struct d_string;

// Sets out to path's directory part: up to and including its last '/', else
// up to (without) its last '\', else empty. Returns out's text.
const char* get_dirname_path(d_string* out, const char* path);
// Puts dir and a '\' in front of the file name in name, unless the name
// holds '/' or '\'. Returns name's text.
const char* prepend_dir_path(d_string* name, const char* dir);
// Empties out and writes into it the path rel taken from the directory base: components are
// split at '/' or '\', a ".." (in base or rel) removes the component before it, a leading
// separator or drive letter of rel is not treated as a root. The separator put after base is
// the first one base uses ('\' when it has none). Returns out's buffer, owned by out; when no
// memory, out is left unchanged. out, base and rel must not be null.
const char* join_path(d_string* out, const char* base, const char* rel);
// Sets out to name resolved against the absolute base (name itself when
// absolute); returns out's text, or null when base is not absolute.
const char* resolve_windows_path(d_string* out, const char* base, const char* name);
// 1 when text is longer than 2 characters and starts with a letter, ':' and
// '\', or with two '\'; else 0 (also for null).
int32_t is_absolute_windows_path(const char* text);
// Sets out to the current directory; returns its text (unchanged on failure), null for a null out.
const char* get_cwd_utf8(d_string* out);
// Splits spec "name:file" into name and file; a bare file name is put in the
// directory of reference. 1, or 0 when spec holds no ':'.
int32_t split_name_file_path(d_string* name, d_string* file, const char* spec, const char* reference);
// One of the constant texts "html", "xml", "txt", "pdf", "rtf", "doc", guessed from the name.
const char* get_doc_type_filename(const char* name);
// 1 when path names something that is not a directory and can be opened for
// reading now (without waiting on a pipe), else 0: also for a missing,
// unreadable or null path. '\' and '/' both separate. Nothing is reported.
int32_t file_exists(const char* path);
// Copies source to destination in pieces of 16384 bytes; prints "Unable to
// open file %s to write.\n" on standard error when the destination cannot be
// opened. 1 when every byte was copied and the destination closed cleanly, else 0.
int32_t copy_file(const char* source, const char* destination);
// Renames source to destination, else copies it and removes the source after a
// complete copy. 1 when moved, else 0.
int32_t move_file_path(const char* source, const char* destination);
// Writes the current local time to stream as one line, month/day/year
// hour:mm:ss (month, day and hour without leading zeros, for example
// "3/7/2024 9:05:00"), then a line feed. Nothing is written when the local
// time cannot be had. stream must not be null.
void print_date_time(FILE* stream);
// Prints the message and "\nAbort at file %s, line %d\n" on standard error, then aborts.
[[noreturn]] void abort_message(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Ends the NUL-terminated text in place at its first carriage return or line
// feed (writing a NUL there), dropping the rest; text without one stays as it
// is. Returns text. text must not be null and must be writable.
char* cut_line_end(char* text);
