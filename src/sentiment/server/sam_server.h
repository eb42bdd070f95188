// sam_server: a sentiment server's shared state (session log, project set,
// statistics ring, settings), its per-connection sessions, the command table
// and the dispatcher that serves connections on a listener.
//
// Locks are always taken in the order project set, statistics, log.
//
// A project is reference counted: the set holds one reference to each of its
// projects and a session one to its current project, so a session keeps a
// live project across a rebuild of the set. Its model is used and replaced
// only under the project lock.
#pragma once
#include <pthread.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>


struct d_string;
struct d_strings;
struct hash_string;
struct ptr_array;
struct mutex_cond;
struct rw_lock;
struct sam_o;
struct sam_options;
struct sam_settings;
struct sam_workspace;

// Bytes a command line, a name, user, password or size line may hold.
constexpr uint32_t SAM_SERVER_MAX_LINE = 65536;
// Entries of the statistics ring.
constexpr uint32_t SAM_SERVER_STATS = 100;
// Largest model an upload may carry (its size travels as a 32-bit signed number).
constexpr uint64_t SAM_SERVER_MAX_MODEL = 2147483647u;

// The session log: numbered files "<path>.<n>", file 0 the current one.
struct sam_log {
  pthread_mutex_t* lock;  // serializes every entry
  FILE* file;             // the open current file, or null
  uint32_t max_entries;   // entries file 0 may hold before it is rotated
  uint32_t kept_files;    // rotated files kept: the log is files 0 to kept_files
  uint32_t entries;       // entries in the open current file
  uint32_t pad0;
  d_string* path;         // base path; null: logging off
};
static_assert(offsetof(sam_log, file) == 8);
static_assert(offsetof(sam_log, max_entries) == 16);
static_assert(offsetof(sam_log, path) == 32);
static_assert(sizeof(sam_log) == 40);

// One served project.
struct sam_project {
  uint32_t ref_count;   // holders; freed when the last one releases it
  uint32_t owner;
  d_string* name;       // what clients select it by
  d_string* path;       // its model file
  d_string* file_name;  // path after its last '/', else after its last '\', else the path
  sam_o* model;         // null when none could be loaded
};
static_assert(offsetof(sam_project, name) == 8);
static_assert(offsetof(sam_project, model) == 32);
static_assert(sizeof(sam_project) == 40);

// One analysis in the statistics ring.
struct sam_stat_entry {
  uint32_t in_use;
  uint32_t pad0;
  uint64_t document_length;
  d_string* project_name;
  double analysis_time;    // seconds
  uint64_t session_value;
  double overhead_time;    // seconds
  d_string* document_name;
};
static_assert(offsetof(sam_stat_entry, document_length) == 8);
static_assert(offsetof(sam_stat_entry, document_name) == 48);
static_assert(sizeof(sam_stat_entry) == 56);

struct sam_server {
  sam_log log;
  // project set
  uint32_t project_count;
  uint32_t verbose;             // progress and diagnostics on standard output
  ptr_array* projects;          // sam_project, in load order
  hash_string* project_names;   // names taken (value 1); made on first use
  rw_lock* project_lock;
  d_string* backup_dir;         // null or empty: no backups
  d_string* descriptor_dir;     // null: not configured
  d_string* base_dir;           // relative model paths are resolved against it
  d_strings* project_list;      // entries of "name,path" pieces joined by ';'
  // sessions
  uint32_t timeout;             // microseconds every send and read may wait
  uint32_t max_document_size;   // bytes kept of a document
  pthread_mutex_t* stats_lock;
  sam_stat_entry stats[SAM_SERVER_STATS];
  uint32_t next_stat;
  uint32_t analyses_served;
  hash_string* users;           // user -> password (string values); null: nobody logs in
  hash_string* creators;        // user -> value, 0 forbids creating; null: nobody creates
  d_string* create_dir;         // where created models go; null: not configured
  // listening
  d_string* listen_address;     // null: loopback only (127.0.0.1 and ::1)
  int32_t port;                 // 0: the kernel chooses
  uint32_t live_sessions;       // sessions running on their own threads
  mutex_cond* sessions;         // guards live_sessions; signalled when one ends
  volatile uint32_t stop;       // set to end serve_sam_server
  uint32_t pad1;
};
static_assert(offsetof(sam_server, project_count) == 40);
static_assert(offsetof(sam_server, projects) == 48);

struct sam_server_session {
  sam_server* server;
  int32_t socket;
  uint32_t end_now;        // BYE
  uint32_t last_command;   // BYE_AFTER_NEXT
  uint32_t broken;         // a send or read failed: nothing more is sent
  d_string* error_text;    // what GET_ERROR sends
  int32_t current_number;  // position of the current project
  uint32_t pad0;
  sam_project* current;    // one reference held, or null
  d_string* document_name;
  d_string* document;
  int64_t document_length;
  sam_options* options;
  sam_settings* settings;    // analysis work state, made at the first ANALYZE and reused
  sam_workspace* workspace;
  d_string* reply;         // information lines
  d_string* message;       // messages and lines read
  d_string* scratch[3];
  uint64_t session_value;
  double request_start;
  double last_reply;
  int32_t document_format;  // 0 text, 1 XML, 2 HTML
  uint32_t pad1;
};

typedef int32_t (*sam_server_handler)(sam_server_session* session, const char* argument);

struct sam_server_command {
  const char* word;
  uint32_t takes_argument;
  sam_server_handler handler;
};

// The 19 commands, ended by a row with a null word.
extern const sam_server_command sam_server_commands[];

// ---- server

// A server with no project, logging off, loopback listening, time-out 60 s
// and a maximum document size of 1 MiB; null when no memory.
sam_server* new_sam_server(void);
// Closes the log, releases the set and every setting; nothing for null.
void free_sam_server(sam_server* server);
// Appends one entry to the log; nothing when logging is off. A file 0 that
// already holds max entries (found so when opened, or grown so while open) is
// rotated first, whatever rotate says.
void print_sam_log(sam_server* server, int32_t rotate, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// ---- project set

// An empty project holding one reference; null when no memory.
sam_project* new_sam_project(void);
// Adds a holder.
void retain_sam_project(sam_project* project);
// Drops a holder; the last one frees the strings, the model and the record.
void release_sam_project(sam_project* project);
// The project at index (no reference added), or null beyond the set.
sam_project* get_project_sam_server(sam_server* server, uint32_t index);
// A new project with its model loaded from path (or its backup), or null.
sam_project* load_project_sam_server(sam_server* server, const char* name, const char* path, d_string* messages);
// Loads the project's model again (or its backup); on failure it keeps its
// model. Caller holds the project lock for writing.
void reload_project_sam_server(sam_server* server, uint32_t index, d_string* messages, d_string* error_text,
                               d_string* scratch);
// Appends the projects of every descriptor file. Caller holds the project lock for writing.
void read_descriptor_dir_sam_server(sam_server* server, d_string* messages);
// Discards the set and builds it again; 1.
int32_t reload_projects_sam_server(sam_server* server, d_string* messages);
// Reads the "path=" and "name=" lines of a descriptor into path and name
// (emptied first); 1 when both were given, else 0.
int32_t parse_descriptor_sam_server(FILE* stream, d_string* path, d_string* name);
// Appends the projects of one project list entry ("name,path;..."); caller
// holds the project lock for writing.
void load_project_list_entry_sam_server(sam_server* server, const char* entry, d_string* messages);
// Sets out to path, joined to the base directory when it is relative.
void resolve_path_sam_server(sam_server* server, const char* path, d_string* out);
// 1 when name may name a created project: [A-Za-z0-9_.-]{1,64}, no leading '.'.
int32_t valid_project_name_sam_server(const char* name);

// ---- sessions and the dispatcher

// A session of server on socket (not owned); null when no memory.
sam_server_session* new_sam_server_session(sam_server* server, int32_t socket);
// Releases the current project and everything the session holds.
void free_sam_server_session(sam_server_session* session);
// Serves one connection on the calling thread: greeting, commands until the
// session ends, breaks or times out. Does not close the socket.
void run_session_sam_server(sam_server* server, int32_t socket);
// The listener the server's settings ask for: loopback (127.0.0.1, else ::1)
// by default, the configured address otherwise (a note that the protocol is
// clear text goes to standard output). -1 when none could be made.
int32_t open_listener_sam_server(sam_server* server);
// Accepts connections on listener, one thread each, until server->stop is
// set; then waits for the running sessions to end. 0, or -1 for bad arguments.
int32_t serve_sam_server(sam_server* server, int32_t listener);
// 1 when user logs in with password against the users table, else 0. A
// stored password beginning with '$' is a crypt(3) hash.
int32_t authenticate_sam_server(sam_server* server, const char* user, const char* password);
