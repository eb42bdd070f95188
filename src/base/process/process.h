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
// Starts a program with the arguments given after the three places (the first
// is the program), ended by a null; fills in, out and err as qbpopen does. 0
// (reported) when no program is given.
int32_t qbpopen_list(FILE** in, FILE** out, FILE** err, ...);
// Starts a program with the texts of list as its argument vector (the first
// is the program); fills in, out and err as qbpopen does. A null list gives 0
// without a report.
int32_t qbpopen_d_strings(FILE** in, FILE** out, FILE** err, d_strings* list);
// Starts the program of a command line (split at blanks, a quoted part kept
// whole); fills in, out and err as qbpopen does. A null
// line gives 0 without a report.
int32_t qbpopen_string(FILE** in, FILE** out, FILE** err, const char* line);

// Splits a command line into a null-terminated vector held in one block (free it
// with free_mem). Space, TAB, LF and CR separate; "..." quotes with backslash
// escapes; outside quotes a backslash after the first character escapes the next.
char** split_command_line(const char* line);
