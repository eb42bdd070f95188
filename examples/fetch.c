/* Fetches one http URL through the engine's HTTP client: an HTTP manager
 * readies the request (standard fields, cookies, a user agent) and fetches it,
 * following redirects, within a time-out per wait and a transfer time-out for
 * the whole exchange. Prints the status and the body; exit status 0 for a
 * 2xx answer, 1 for any other. */
#include <stdio.h>
#include <stdlib.h>

#include "host_table.h"

static unsigned g_errors;

static void on_report(uint32_t code, const char* text) {
  fprintf(stderr, "%s%s\n", code == RVQB_REPORT_WARNING ? "warning: " : "", text ? text : "");
  if (code == RVQB_REPORT_ERROR || code == RVQB_REPORT_MEMORY_LIMIT) g_errors++;
}

int main(int argc, char** argv) {
  void** t;
  int ok;
  if (argc != 2) {
    fprintf(stderr, "usage: %s URL\n", argv[0]);
    return 2;
  }
  t = ex_start();
  if (!t) return fprintf(stderr, "the library did not start\n"), 1;
  EX_SLOT(t, set_error_handler, set_handler);
  set_handler(on_report);

  /* The client state and one request and response, reused for every fetch. */
  EX_SLOT(t, new_http_manager, new_manager);
  EX_SLOT(t, get_settings_http_manager, settings_of);
  EX_SLOT(t, set_user_agent_http_settings, set_agent);
  EX_SLOT(t, set_timeout_http_settings, set_timeout);
  EX_SLOT(t, new_request_http, new_request);
  EX_SLOT(t, new_response_http, new_response);
  EX_SLOT(t, new_scratch_pool, new_pool);
  struct http_manager* manager = new_manager();
  set_agent(settings_of(manager), "rvqb-fetch/1.0");
  set_timeout(settings_of(manager), 10); /* a wait; the whole exchange gets 40 s */
  struct request_http* req = new_request();
  struct response_http* resp = new_response();
  struct scratch_pool* pool = new_pool();

  EX_SLOT(t, prepare_headers_http_manager, prepare);
  EX_SLOT(t, get_url_http_manager, get);
  EX_SLOT(t, get_status_response_http, status_of);
  EX_SLOT(t, get_body_string_response_http, body_of);
  EX_SLOT(t, get_buf_d_string, buf);
  EX_SLOT(t, get_len_d_string, len);
  prepare(req, manager, argv[1], pool);
  ok = get(manager, req, resp, pool);
  printf("status %d\n", (int)status_of(resp));
  fwrite(buf(body_of(resp)), 1, (size_t)len(body_of(resp)), stdout);

  EX_SLOT(t, release_scratch_pool, release_pool);
  EX_SLOT(t, free_response_http, free_response);
  EX_SLOT(t, free_request_http, free_request);
  EX_SLOT(t, free_http_manager, free_manager);
  EX_SLOT(t, shutdown, shutdown);
  release_pool(pool, 0);
  free_response(resp), free_request(req), free_manager(manager);
  shutdown(t);
  return ok && !g_errors ? 0 : 1;
}
