// Pieces of master mode that the control port shares. Internal.
#pragma once
#include <stdint.h>

struct crf_trainer;

namespace crf_distributed_parts {

// A connection to the slave, tried at most 50 times with pauses growing to
// the limit; -1 after "Cannot connect to slave %s:%u\n" (code 0).
int32_t connect_slave(const char* host, uint32_t port);
// Sends command 0 and the trainer image on sock; true when all of it went.
bool send_image(int32_t sock, const crf_trainer* t);
// Connects to the slave, sends it the image and closes; true when it went.
bool load_slave(const crf_trainer* t, const char* host, uint32_t port);

}  // namespace crf_distributed_parts
