// The index set a server state searches: the segments of a dynamic
// virtual-server set, read once from "<prefix>.vid", or the main index opened
// together with its auxiliary builder index under the read lock of the
// index lock file, so that a builder command never replaces files under it.
//
// Segment file: free text in which every "segment," starts an entry
// "segment, <host>, <number>, <port>, <remote prefix>" (blanks around the
// numbers and after the commas allowed; the number is read and not used).
// Entries are read whole, whatever their length. A server is its "host:port";
// each distinct one gets the next server number from 0.
#pragma once
#include <stdint.h>

struct qix;
struct qix_query_context;

// Dynamic case (the process's dynamic virtual-server flag set and a set
// given): the set with its servers and segments, read from the file the first
// time for this state and returned unchanged afterwards; "Can't load the
// index file '%s.vid' : %s.\n" on standard error when it names no server.
// Otherwise: the main-plus-auxiliary set of prefix, loaded through the
// state's loader under the lock file's read lock, which the set keeps
// (released by its holder after the set); it also becomes the state's
// current index. None, and no lock kept, when neither "<prefix>.sidx" nor
// "<prefix>.bdr" is there or nothing loads.
qix* prepare_index_set_qix(qix_query_context* state, qix* dynamic_set, const char* prefix);
// 1 when every request is to reload the index it names, else 0.
uint32_t get_reload_switch_qix(void);
