// Connections to a remote index's server kept between requests: a server
// answers request after request on one connection, so a connection whose
// reply was read to its end is put back and the next request to that server
// takes it instead of connecting again. Threads may take and put back at the
// same time; the record hangs on the remote index and goes with it.
#pragma once
#include <stdint.h>

struct qix;

// An idle connection to remote's server that is still open and holds no
// unread bytes, or -1 when none is kept (the caller connects).
int32_t take_remote_connection_qix(qix* remote);
// Keeps sock for remote's next request, or closes it when the record is full,
// cannot be made, or remote now names another server than its kept ones.
void put_remote_connection_qix(qix* remote, int32_t sock);
// Closes every kept connection and frees the record; remote keeps none.
void close_remote_connections_qix(qix* remote);
