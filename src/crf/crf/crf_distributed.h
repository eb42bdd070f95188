// Distributed CRF training, master side, and the control port.
//
// In master mode (the trainer's distributed and master flags) an L-BFGS run
// spreads each evaluation over slave processes. Messages, each on a new
// connection that the sender closes; command words and u32 values in network
// byte order, doubles as their eight bytes, low byte first:
//   master -> slave  0 load:     u32 S, then S bytes of the trainer image
//                    1 evaluate: u32 first sequence, u32 count, u32 F, F weights
//                    3 stop
//   slave -> master (on the result port)
//                    2 answer:   f64 log-likelihood of its sequences (no
//                                regularizer), u32 seconds spent, F gradient
//                                entries starting from -frequency
// The master sums the answers, adds the regularizer itself and rebalances
// the shares by each slave's speed (share / seconds) before every evaluation.
// A slave is retried at most 50 times (pauses growing to 1 s) and answers are
// awaited until a deadline (ten times the slowest slave's last time, at least
// ten minutes); a slave that fails is reported, the stop flag is set and the
// run ends with the last accepted weights. The protocol has no
// authentication: run master and slaves inside a private network.
//
// The control port listens on the loopback addresses only. One command per
// connection, closed after it: a command word, then for 4, 5 and 6 a text
// (every byte up to the client's close, at most 4 KiB), for 7 a signed u32.
//   4  stop after the current iteration; write the trainer file to the
//      (relative) path in the text and the model to "tagger_dump.model"
//   5  save the model to the (relative) path in the text
//   6  add the host in the text as a slave like slave 0 and send it the trainer
//   7  add the number to the thread count ("Illegal thread decrement %d\n"
//      when the sum would not stay above 0)
// Paths must be relative without a ".." part; files are written through a
// temporary file renamed into place.
#pragma once
#include <stdint.h>

struct crf_trainer;
struct int_array;

// ---- master mode

// Master set-up: starts the control thread, then sends each slave the
// trainer image. 1, or 0 when a slave could not be reached (reported; the
// stop flag is then set).
int32_t begin_master_crf(crf_trainer* t);
// The distributed evaluation (instance: the trainer): f and g at x.
double evaluate_crf_cloud(void* instance, const double* x, double* g, int n, double step);
// Master shut-down: sends each slave command 3 and closes the result port.
void end_master_crf(crf_trainer* t);

// Shares of n sequences by the slaves' speeds (share / time, a time of 0
// counting as 1): each slave but the last gets its part of n (at least 1),
// the last the rest; every speed 0 splits evenly. Times of 0 become 1.
void rebalance_crf_shares(int_array* shares, int_array* times, uint32_t slaves, uint32_t n);

// ---- the control port

// Opens the loopback listeners of the control port and starts the control
// thread (the stop flag cleared). 1 when it runs; 0 after "Cannot use port %u
// as control port\n" on standard error.
int32_t start_control_crf(crf_trainer* t);
// Sets the stop flag and waits for a running control thread to end.
void stop_control_crf(crf_trainer* t);
// The port the control thread listens on; 0 when none.
uint32_t get_control_port_crf(const crf_trainer* t);
// 1 when path is relative and has no ".." part; else 0.
int32_t is_safe_relative_path_crf(const char* path);

// ---- set-up outside the entry table (tests and embedding programs)

// Turns master mode on with the given result port (0: the kernel chooses).
void set_master_crf_trainer(crf_trainer* t, uint32_t result_port);
// Appends a slave with its port and initial share; 1, or 0 when no memory.
int32_t add_slave_crf_trainer(crf_trainer* t, const char* host, uint32_t port, uint32_t share);
// The port of the open result listener; 0 when none is open.
uint32_t get_result_port_crf(const crf_trainer* t);
// Caps the pause between connection attempts (default 1 s).
void set_retry_pause_limit_crf(uint32_t microseconds);
