/*
 * Sends a query to a search endpoint, or reads canned results from a file, and fills a result
 * list. A network search has two halves: start builds the URL, sends the request and parks its
 * state in the list; the finish function stored there reads the response, parses it and gives the
 * state back. Idle states are kept per scraper for reuse, each with its own request, response and
 * parse work. Each scraper kind plugs its functions into the same struct, so callers go through
 * the general start and free functions. Endpoints, article base and agent are process-wide
 * settings without a lock.
 */
#include "search/qa/scraper/search_scraper.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include "search/index/core/qix_lock.h"
#include "search/qa/scraper/search_scraper_parse.h"
#include "search/qa/scraper/search_scraper_state.h"
#include "containers/pool/scratch_pool.h"
#include "http/download/download_http.h"
#include "http/header/header_http.h"
#include "http/request/request_http.h"
#include "http/request/response_http.h"
#include "http/url/target_http.h"
#include "memory/mem/mem.h"
#include "net/sockets/skt.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/error/error.h"
#include "base/load/load.h"
#include "base/runtime/wrappers.h"
#include "base/shared/shared_bodies.h"

namespace {

// Five redirects are followed; a sixth ends the search with a warning.
constexpr uint32_t MAX_REDIRECTS = 5;
constexpr const char* DEFAULT_AGENT = "rvqb-search-scraper";

// ---- settings (process-wide, set before use)

char* endpoints[SCRAPER_WEB_P + 1];
char* article_base;
char* agent;

// The copy is made before the old text is freed, so a failed allocation keeps the old setting and
// text may even be the current value. A null text removes the setting.
void replace_setting(char** slot, const char* text) {
  char* copy = text ? strdup_mem(text) : nullptr;
  if (text && !copy) return;
  free_mem(*slot);
  *slot = copy;
}

// The endpoint of a network kind: the setting, else its environment variable;
// null when neither names one.
const char* endpoint_of(int32_t kind) {
  // The kind indexes the endpoints array directly, so the range check has to come first.
  if (kind < SCRAPER_WEB_DIV || kind > SCRAPER_WEB_P) return nullptr;
  if (endpoints[kind]) return endpoints[kind];
  char name[64];
  snprintf(name, sizeof name, "QB_SEARCH_SCRAPER_ENDPOINT_%d", kind);
  const char* env = getenv(name);
  // An empty variable counts as unset. The text belongs to the environment, so callers must not
  // free it.
  return env && *env ? env : nullptr;
}

const char* article_base_of(void) {
  if (article_base) return article_base;
  const char* env = getenv("QB_SEARCH_SCRAPER_ARTICLE_BASE");
  if (env && *env) return env;
  // Without a setting or variable, articles are resolved against the news endpoint; the result is
  // never null, at worst an empty text.
  const char* news = endpoint_of(SCRAPER_NEWS_XML);
  return news ? news : "";
}

const char* agent_of(void) { return agent ? agent : DEFAULT_AGENT; }

// ---- network scrapers

struct net_scraper {
  scratch_pool* scratch;
  // The first free_count entries of free_states are idle states, used as a stack; slots above that
  // are null.
  uint32_t free_count;
  ptr_array* free_states;
  int32_t kind;
};

struct request_state {
  // Leads back to the scraper's idle list, so a state can be returned without the scraper at hand.
  net_scraper* owner;
  request_http* request;
  response_http* response;
  scraper_parse_work* work;
  d_string* host;  // the endpoint's host, the only one redirects may name
};

inline bool is_feed(int32_t kind) { return kind == SCRAPER_WEB_XML || kind == SCRAPER_NEWS_XML; }

// Also takes a state that new_state could not complete, which is why the request is tested before
// its socket is read.
void free_state(request_state* s) {
  if (!s) return;
  free_parse_work_search_scraper(s->work);
  free_response_http(s->response);
  if (s->request && s->request->socket >= 0) skt_close(s->request->socket);
  free_request_http(s->request);
  free_d_string(s->host);
  free_mem(s);
}

request_state* new_state(net_scraper* owner) {
  request_state* s = (request_state*)alloc_zeroed_mem(sizeof(request_state));
  if (!s) return nullptr;
  s->owner = owner;
  // The chain stops at the first failure and the memory was zeroed, so later members are still
  // null when the state is freed.
  if (!(s->request = new_request_http()) || !(s->response = new_response_http()) ||
      !(s->work = new_parse_work_search_scraper(owner->kind)) || !(s->host = new_d_string(64))) {
    free_state(s);
    return nullptr;
  }
  return s;
}

// Closes the connection, so idle states hold no socket. The old request and response contents stay
// until net_start clears them. If the list cannot take the state, it is freed instead.
void give_back(request_state* s) {
  if (s->request->socket >= 0) {
    skt_close(s->request->socket);
    s->request->socket = -1;
  }
  net_scraper* n = s->owner;
  if (set_ptr_array(n->free_states, n->free_count, s))
    n->free_count++;
  else
    free_state(s);
}

request_state* take_state(net_scraper* n) {
  if (n->free_count > 0) {
    n->free_count--;
    request_state* s = (request_state*)get_ptr_array(n->free_states, n->free_count);
    // The slot is cleared so that a state in use is no longer reachable from the idle list.
    set_ptr_array(n->free_states, n->free_count, nullptr);
    return s;
  }
  return new_state(n);
}

// Each text ends where the next value is appended: the encoded query, or for SCRAPER_WEB_XML the
// agent, after which net_start adds the query key itself.
const char* query_keys(int32_t kind) {
  switch (kind) {
    case SCRAPER_NEWS_XML:
      return "/sxml/sxml?source=ns_ff_news_xml&category=ns_top_collection&first=0&count=10&timeout=10000"
             "&encode=UTF-8&fields=&att=&format=sxml&query=";
    case SCRAPER_WEB_XML: return "/sxml/sxml?source=websearch&first=0&count=10&invocationType=";
    case SCRAPER_WEB_P: return "/search?&q=";
    case SCRAPER_NEWS_TABLE: return "/news?ned=tus&q=";
    default: return "/search?q=";
  }
}

int32_t net_start(search_scraper* scraper, const char* query, search_scraper_results* list) {
  net_scraper* n = (net_scraper*)scraper->data;
  const char* endpoint = endpoint_of(n->kind);
  if (!endpoint || !query) return -1;
  request_state* s = take_state(n);
  if (!s) return -1;
  clear_request_http(s->request);
  clear_response_http(s->response);
  d_string* url = get_tmp_d_string(n->scratch);
  int32_t result = -1;
  if (url) {
    set_d_string(url, endpoint);
    append_d_string(url, query_keys(n->kind));
    if (n->kind == SCRAPER_WEB_XML) {
      append_d_string(url, agent_of());
      append_d_string(url, "&query=");
    }
    append_encoded_query_search_scraper(url, query);
    if (set_url_request_http(s->request, url->buf) && s->request->target->scheme == TARGET_HTTP) {
      // The host is copied because following a redirect overwrites the request's target, and later
      // redirects are still compared with the original host.
      set_d_string(s->host, get_host_target_http(s->request->target));
      if (n->kind == SCRAPER_WEB_P) set_user_agent_header_http(s->request->header, agent_of());
      // A failed send shows when the response is read.
      send_request_socket_http(s->request, 0);
      // From here the list holds the state; its finish function or the drop function has to give
      // it back.
      list->pending_state = s;
      result = 0;
    }
    release_tmp_d_string(n->scratch, url);
  }
  if (result != 0) give_back(s);
  return result;
}

// The list's pending state, forgotten by the list.
request_state* pending(search_scraper_results* list) {
  // Taking the state out of the list means it is given back once; a second finish finds null and
  // returns -1.
  request_state* s = (request_state*)list->pending_state;
  list->pending_state = nullptr;
  return s;
}

// Points the request at a redirect's Location: 1, or 0 (reported) when the
// location is not an http URL on the endpoint's host.
int32_t follow(request_state* s, d_string* location) {
  request_http* req = s->request;
  // The caller has checked that the location is not empty, so reading its first character is
  // valid.
  if (location->buf[0] == '/') {
    // A location without scheme and host stays on the current target.
    d_string* full = s->work->b;
    set_printf_d_string(full, "http://%s:%d%s", get_host_target_http(req->target),
                        get_port_target_http(req->target), location->buf);
    set_d_string(location, full->buf);
  }
  // The request must take the new URL before its host can be compared. A refused location
  // therefore stays in the request, but the caller stops without sending it.
  if (set_url_request_http(req, location->buf) && req->target->scheme == TARGET_HTTP &&
      strcasecmp(get_host_target_http(req->target), s->host->buf) == 0)
    return 1;
  REPORT_ERROR(ERR_WARNING, "search scraper: redirect to %s refused\n", location->buf);
  return 0;
}

int32_t feed_finish(search_scraper_results* list) {
  request_state* s = pending(list);
  if (!s) return -1;
  request_http* req = s->request;
  response_http* resp = s->response;
  d_string* location = s->work->a;
  int32_t result = -1;
  int32_t status = read_response_socket_http(req, resp, 0);
  uint32_t redirects = 0;
  bool stopped = false;
  // Status 308 and above are not followed; they leave the loop and fail the 2xx check below.
  while (status >= 300 && status <= 307) {
    if (!get_field_header_http(resp->header, "Location", location) || !location->len) {
      stopped = true;
      break;
    }
    if (++redirects > MAX_REDIRECTS) {
      REPORT_ERROR(ERR_WARNING, "search scraper: more than %u redirects\n", MAX_REDIRECTS);
      stopped = true;
      break;
    }
    if (!follow(s, location)) {
      stopped = true;
      break;
    }
    send_request_socket_http(req, 0);
    status = read_response_socket_http(req, resp, 0);
  }
  if (!stopped && status >= 200 && status <= 299) {
    d_string* body = get_body_string_response_http(resp);
    // The article base is handed to the parser together with the feed text. A response that
    // arrived but does not parse counts as a failed search.
    result = parse_feed_search_scraper(s->work, body->buf, article_base_of(), list) ? 0 : -1;
  }
  give_back(s);
  return result;
}

int32_t page_finish(search_scraper_results* list) {
  request_state* s = pending(list);
  if (!s) return -1;
  int32_t status = read_response_socket_http(s->request, s->response, 0);
  // Pages do not follow redirects, and only status 200 counts. The parser's outcome is not looked
  // at, so a page without results still returns 0.
  if (status == 200) {
    uint64_t length = 0;
    const char* body = get_body_response_http(s->response, &length);
    parse_page_search_scraper(s->work, body, length, list);
  }
  give_back(s);
  return status == 200 ? 0 : -1;
}

int32_t net_release(search_scraper* scraper) {
  net_scraper* n = (net_scraper*)scraper->data;
  if (!n) return 0;
  // Only idle states are freed. A state still pending in a list points back to this scraper, so it
  // has to be finished or dropped before the scraper is released.
  for (uint32_t i = 0; i < n->free_count; i++) free_state((request_state*)get_ptr_array(n->free_states, i));
  free_array(n->free_states);
  release_scratch_pool(n->scratch, 0);
  free_mem(n);
  // Clearing the pointer makes a repeated release return at the null check.
  scraper->data = nullptr;
  return 0;
}

search_scraper* new_net(int32_t kind) {
  search_scraper* s = (search_scraper*)alloc_zeroed_mem(sizeof(search_scraper));
  net_scraper* n = (net_scraper*)alloc_zeroed_mem(sizeof(net_scraper));
  if (!s || !n || !(n->scratch = new_scratch_pool()) || !(n->free_states = new_ptr_array(32))) {
    if (n) {
      if (n->scratch) release_scratch_pool(n->scratch, 0);
      free_array(n->free_states);
      free_mem(n);
    }
    free_mem(s);
    return nullptr;
  }
  n->kind = kind;
  s->data = n;
  s->release = net_release;
  s->start = net_start;
  // Feeds and pages differ only in how the response is read; sending is shared.
  s->finish = is_feed(kind) ? feed_finish : page_finish;
  return s;
}

// ---- the fake scraper

struct fake_scraper {
  scratch_pool* scratch;
  d_string* file;
};

// Ignores the query and reads the file line by line. URL= and TTL= lines are remembered, and an
// ABS= line adds a result from them. Both values persist, so a second ABS= line without new ones
// repeats the same URL and title. Other lines are skipped.
int32_t fake_start(search_scraper* scraper, const char*, search_scraper_results* list) {
  fake_scraper* f = (fake_scraper*)scraper->data;
  FILE* in = open_stream(f->file->buf, "r");
  if (!in) {
    REPORT_ERROR(ERR_WARNING, "%s: cannot open file\n", f->file->buf);
    return -1;
  }
  d_string* line = get_tmp_d_string(f->scratch);
  d_string* url = get_tmp_d_string(f->scratch);
  d_string* title = get_tmp_d_string(f->scratch);
  // If a scratch string is missing the loop does not run, but the cleanup below still returns the
  // others and closes the file.
  int32_t result = line && url && title ? 0 : -1;
  while (result == 0 && read_line_d_string(line, in)) {
    const char* t = line->buf;
    if (strncmp(t, "URL=", 4) == 0) {
      set_d_string(url, t + 4);
    } else if (strncmp(t, "TTL=", 4) == 0) {
      set_d_string(title, t + 4);
    } else if (strncmp(t, "ABS=", 4) == 0) {
      if (!add_search_scraper_results(list) || !set_url_search_scraper_results(list, url->buf) ||
          !set_title_search_scraper_results(list, title->buf) || !set_abstract_search_scraper_results(list, t + 4))
        result = -1;
    }
  }
  if (line) release_tmp_d_string(f->scratch, line);
  if (url) release_tmp_d_string(f->scratch, url);
  if (title) release_tmp_d_string(f->scratch, title);
  close_file_locked_qix(in);
  return result;
}

int32_t fake_release(search_scraper* scraper) {
  fake_scraper* f = (fake_scraper*)scraper->data;
  if (!f) return 0;
  release_scratch_pool(f->scratch, 0);
  free_d_string(f->file);
  free_mem(f);
  scraper->data = nullptr;
  return 0;
}

}  // namespace

// For a list that gives up a search without finishing it: the socket is closed unread and the
// state becomes idle again. The state must not be null.
void drop_request_state_search_scraper(void* state) { give_back((request_state*)state); }

void set_endpoint_search_scraper(int32_t kind, const char* endpoint) {
  if (kind < SCRAPER_WEB_DIV || kind > SCRAPER_WEB_P) return;
  // A null endpoint removes the setting, and the environment variable applies again.
  replace_setting(&endpoints[kind], endpoint);
}

void set_article_base_search_scraper(const char* base) { replace_setting(&article_base, base); }

void set_agent_search_scraper(const char* text) { replace_setting(&agent, text); }

search_scraper* new_news_xml_search_scraper(void) { return new_net(SCRAPER_NEWS_XML); }
search_scraper* new_web_xml_search_scraper(void) { return new_net(SCRAPER_WEB_XML); }
search_scraper* new_web_p_search_scraper(void) { return new_net(SCRAPER_WEB_P); }
search_scraper* new_news_table_search_scraper(void) { return new_net(SCRAPER_NEWS_TABLE); }
search_scraper* new_web_div_search_scraper(void) { return new_net(SCRAPER_WEB_DIV); }

search_scraper* new_fake_search_scraper(void) {
  search_scraper* s = (search_scraper*)alloc_zeroed_mem(sizeof(search_scraper));
  fake_scraper* f = (fake_scraper*)alloc_zeroed_mem(sizeof(fake_scraper));
  if (!s || !f || !(f->scratch = new_scratch_pool()) || !(f->file = new_d_string(100))) {
    if (f) {
      if (f->scratch) release_scratch_pool(f->scratch, 0);
      free_d_string(f->file);
      free_mem(f);
    }
    free_mem(s);
    return nullptr;
  }
  s->data = f;
  s->release = fake_release;
  // No finish function is set, because the results are complete as soon as start returns.
  s->start = fake_start;
  return s;
}

// The caller owns the scraper and frees it with free_search_scraper; an unknown kind gives null.
search_scraper* new_kind_search_scraper(int32_t kind) {
  switch (kind) {
    case SCRAPER_FAKE: return new_fake_search_scraper();
    case SCRAPER_WEB_DIV: return new_web_div_search_scraper();
    case SCRAPER_NEWS_TABLE: return new_news_table_search_scraper();
    case SCRAPER_WEB_XML: return new_web_xml_search_scraper();
    case SCRAPER_NEWS_XML: return new_news_xml_search_scraper();
    case SCRAPER_WEB_P: return new_web_p_search_scraper();
    default: return nullptr;
  }
}

void set_file_fake_search_scraper(search_scraper* scraper, const char* name) {
  if (!name) {
    REPORT_ERROR(ERR_ERROR, "fake search scraper file name is not specified");
    return;
  }
  // The start function identifies the scraper's type; without this check the cast below could read
  // another kind's data.
  if (!scraper || scraper->start != fake_start) return;
  set_d_string(((fake_scraper*)scraper->data)->file, name);
}

int32_t free_search_scraper(search_scraper* scraper) {
  if (!scraper) return 0;
  // The release function frees only the data behind the scraper, so it runs before the struct
  // itself is freed.
  int32_t result = scraper->release ? scraper->release(scraper) : 0;
  free_mem(scraper);
  return result;
}

int32_t start_search_search_scraper(search_scraper* scraper, const char* query, search_scraper_results* list) {
  if (!scraper || !list) return -1;
  clear_search_scraper_results(list);
  // Stored before the start call, then withdrawn below if no state became pending, as after a
  // failed start or with the fake scraper.
  list->pending_finish = scraper->finish;
  int32_t result = scraper->start ? scraper->start(scraper, query, list) : 0;
  // A start that sent nothing leaves nothing to finish.
  if (!list->pending_state) list->pending_finish = nullptr;
  return result;
}

uint32_t count_free_states_search_scraper(search_scraper* scraper) {
  // The same type test by start function. States pending in a list are not counted, so the number
  // rises again when a search is finished or dropped.
  if (!scraper || scraper->start != net_start) return 0;
  return ((net_scraper*)scraper->data)->free_count;
}
