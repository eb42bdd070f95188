// The crawler's administration service: a small HTTP/1.0 service under
// "/webadmin/" that operators and other crawlers use to stop, pause, resume
// and back up a running crawl, add seeds and URLs, read its status and change
// settings. One thread serves it, one request at a time; the handlers reach
// the crawler only through its locked operations.
//
// Access: the service binds the configured admin address, or the loopback
// addresses (127.0.0.1 and ::1) when none is set; port 0 takes a port the
// kernel chooses. Every request must carry the service's token as
// "token=<value>": the one the configuration file gives, else the one the
// installation keeps in the work directory's file "admin-token" (readable by
// its owner alone), made there at random when it is missing. Without a token
// the service does not run. A request is read with a 5-second time-out and the
// HTTP reader's caps, and the thread sees a stop within 100 ms of an idle wait.
//
// Replies: control rows (Shutdown, Pause, Resume, AddCookiesFile, Backup)
// answer with an HTML page; the others with one JSON object on one line, its
// strings escaped so that "<", ">" and "&" never appear raw. Passwords,
// cookies paths and the token never appear in a reply or a log line.
#pragma once
#include <stdint.h>

struct d_string;
struct nvcrawler;
struct request_http;
struct response_http;

// Rows of the request table.
constexpr int32_t ADMIN_ROW_COUNT = 20;
// Seconds a connection has to deliver its request.
constexpr uint32_t ADMIN_READ_SECONDS = 5;

// The path of row i ("" beyond the table).
const char* get_path_nvcrawler_admin(int32_t row);
// Empties out and writes the page preamble with title; false when memory is short.
bool write_preamble_nvcrawler_admin(d_string* out, const char* title);
// Appends text to out as a JSON string in double quotes ('"', '\\', control
// bytes, '<', '>' and '&' as escapes); false when memory is short.
bool append_json_text_nvcrawler_admin(d_string* out, const char* text);
// The request's path and parameters for a log line, the values of pass,
// password, cookies and token written "****"; into out, its buffer.
const char* loggable_request_nvcrawler_admin(d_string* out, const char* target);

// Serves one request already read into req: the row whose path equals the
// path of the request target, the token check, the handler. resp is cleared
// and filled (status, header, body with its length). The row served, -1 for
// the 404 page, -2 when memory ran short (resp then holds no whole reply).
int32_t handle_request_nvcrawler_admin(nvcrawler* c, request_http* req, response_http* resp);
// Reads one request from sock (ADMIN_READ_SECONDS, the reader's caps), serves
// it and sends the reply, written into out; the socket stays open. 1 when a
// reply was sent, 0 when none could be read or sent.
int32_t serve_connection_nvcrawler_admin(nvcrawler* c, int32_t sock, request_http* req, response_http* resp,
                                         d_string* out);

// The name of the token file in the work directory.
constexpr const char* ADMIN_TOKEN_FILE = "admin-token";
// Gives the crawler's service a token when the configuration has none: the
// one kept in work_dir's token file when that is a regular file of this user
// that no one else may read or write, else a new one of 32 random hexadecimal
// digits written there (mode 0600). 1 when the configuration holds a token
// afterwards; 0 (ERROR logged) when none could be read or made.
int32_t provide_admin_token_nvcrawler(nvcrawler* c, const char* work_dir);

// The thread body the crawl's supervisor starts before its fetch threads:
// returns at once for admin port -1, when the crawler has no token or no port
// can be opened (WARN), or once the crawler's stop flag is set. Reloads the cookies file at its interval.
void* admin_thread_nvcrawler(void* crawler);
