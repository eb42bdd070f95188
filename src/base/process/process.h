// Child processes on pipes: a program found on the search path is started
// without waiting; each requested place receives the engine's end of a pipe to
// the child's standard input ("wb"), output ("rb") or error ("rb").
//
// The child's descriptors 0-2 are set up in the child itself, so the engine's
// own standard streams are never touched and threads may start children at
// once. Every pipe end is close-on-exec; the child inherits only its three.
// Writing to a child that has exited fails with EPIPE; SIGPIPE never reaches
// the host.
//
// Results are the child's process id, 0 when it could not be started (the
// requested streams are open all the same and belong to the caller). Nothing
// here waits for the child.
#pragma once
#include <stdint.h>
#include <stdio.h>

struct d_strings;

// Starts argv[0] with the arguments of the null-terminated argv (empty ones left
// out). An empty vector or a null argv[0] reports "Didn't pass any filename to
// execute" (code 0) and gives 0.
int32_t qbpopen(FILE** in, FILE** out, FILE** err, char** argv);
// The same with the texts given after the places, ended by a null.
int32_t qbpopen_list(FILE** in, FILE** out, FILE** err, ...);
// The same with the texts of list; a null list gives 0 silently.
int32_t qbpopen_d_strings(FILE** in, FILE** out, FILE** err, d_strings* list);
// The same with a command line split by split_command_line; a null line gives 0 silently.
int32_t qbpopen_string(FILE** in, FILE** out, FILE** err, const char* line);

// Splits a command line into a null-terminated vector held in one block (free it
// with free_mem). Space, TAB, LF and CR separate; "..." quotes with backslash
// escapes; outside quotes a backslash after the first character escapes the next.
char** split_command_line(const char* line);
