// Reading lines from a loopback TCP connection: the buffered connection reader,
// the socket layer's one-byte-per-call LF reader, and glibc getline on the
// socket opened as a stream. A writer thread sends 1,000,000 lines of 100
// bytes (99 and the LF) for each run; 50,000 to the one-byte reader, which
// reads well under a megabyte a second (all of them took three minutes).
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "net/conn/sc_server_conn.h"
#include "net/sockets/skt_wire.h"
#include "base/dstring/d_string.h"

namespace {

constexpr int LINES = 1000000;
constexpr int SLOW_LINES = 50000;  // for the one-byte-per-call reader
constexpr int LINE_BYTES = 100;

int bound_port(int sock) {
  sockaddr_storage a;
  socklen_t len = sizeof a;
  getsockname(sock, (sockaddr*)&a, &len);
  return a.ss_family == AF_INET6 ? ntohs(((sockaddr_in6*)&a)->sin6_port) : ntohs(((sockaddr_in*)&a)->sin_port);
}

void write_lines(int sock, int lines) {
  std::string batch;
  std::string line(LINE_BYTES - 1, 'x');
  for (int i = 0; i < 1000; i++) batch += line + "\n";
  for (int sent = 0; sent < lines; sent += 1000) {
    size_t done = 0;
    while (done < batch.size()) {
      ssize_t r = send(sock, batch.data() + done, batch.size() - done, MSG_NOSIGNAL);
      if (r <= 0) return;
      done += (size_t)r;
    }
  }
}

// Runs one transfer: the writer on its own thread, read_all on the receiving
// socket; read_all returns the number of lines it read.
template <typename Reader>
void run(benchmark::State& state, Reader read_all, int count = LINES) {
  int listener = skt_open(nullptr, 0);
  int port = bound_port(listener);
  int64_t lines = 0;
  for (auto _ : state) {
    int client = skt_open("127.0.0.1", port);
    int server = skt_accept_plain(listener);
    std::thread writer([client, count] {
      write_lines(client, count);
      close(client);
    });
    int64_t got = read_all(server);
    writer.join();
    close(server);
    if (got != count) state.SkipWithError("lines lost");
    lines += got;
  }
  close(listener);
  state.SetItemsProcessed(lines);
  state.SetBytesProcessed(lines * LINE_BYTES);
}

void BM_ConnReader(benchmark::State& state) {
  run(state, [](int sock) {
    sc_server_conn_pool* pool = new_conn_pool_sc_server(4096);
    sc_server_conn* conn = get_conn_sc_server(pool, sock);
    d_string* line = new_d_string(127);
    int64_t n = 0;
    while (read_line_conn_sc_server(conn, line, 10000000) == 0) n++;
    release_conn_sc_server(conn);
    free_conn_pool_sc_server(pool);
    free_d_string(line);
    return n;
  });
}

void BM_SktReadLfLine(benchmark::State& state) {
  run(state, [](int sock) {
    d_string* line = new_d_string(127);
    int64_t n = 0;
    while (skt_read_lf_line(line, sock) == 1) n++;
    free_d_string(line);
    return n;
  }, SLOW_LINES);
}

void BM_GlibcGetline(benchmark::State& state) {
  run(state, [](int sock) {
    FILE* f = fdopen(dup(sock), "r");
    char* line = nullptr;
    size_t cap = 0;
    int64_t n = 0;
    while (getline(&line, &cap, f) > 0) n++;
    free(line);
    fclose(f);
    return n;
  });
}

}  // namespace

BENCHMARK(BM_ConnReader)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_SktReadLfLine)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_GlibcGetline)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

BENCHMARK_MAIN();
