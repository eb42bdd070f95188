/* Crawls what a crawler configuration file describes (docs/crawler-settings.md):
 * loads the file, makes the crawler, starts a new crawl (or, given "resume",
 * goes on with the one a stop left in the work directory) and waits until it
 * has fetched everything it may. Prints the crawler's lines about each URL
 * (its status, or why it was refused) as they come, then where the documents
 * went. SIGTERM or SIGINT stops the crawl cleanly: the crawler writes its
 * backup, and a later "resume" takes up from there. */
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <time.h>

#include "host_table.h"

static unsigned g_errors;
static volatile sig_atomic_t g_stop;

static void on_signal(int sig) {
  (void)sig;
  g_stop = 1;
}

static void on_report(uint32_t code, const char* text) {
  fprintf(stderr, "%s%s\n", code == RVQB_REPORT_WARNING ? "warning: " : "", text ? text : "");
  if (code == RVQB_REPORT_ERROR || code == RVQB_REPORT_MEMORY_LIMIT) g_errors++;
}

/* The crawl's log (called from its threads): the lines about URLs go to
 * standard output, warnings and errors to standard error. */
static void on_log(int32_t level, const char* when, const char* module, const char* message, void* user) {
  (void)when, (void)user;
  if (level >= 3) fprintf(stderr, "%s %s\n", module, message);
  else if (strcmp(module, "NVCRAWLER") == 0 && strncmp(message, "http", 4) == 0) printf("%s\n", message);
}

int main(int argc, char** argv) {
  void** t;
  int32_t level, resume;
  struct sigaction action;
  if (argc < 2 || argc > 3 || (argc == 3 && strcmp(argv[2], "resume") != 0)) {
    fprintf(stderr, "usage: %s CONFIG.xml [resume]\n", argv[0]);
    return 2;
  }
  resume = argc == 3;
  /* One line at a time, also into a pipe or a file: a stopped crawl loses no line. */
  setvbuf(stdout, NULL, _IOLBF, 0);
  memset(&action, 0, sizeof action);
  action.sa_handler = on_signal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGTERM, &action, NULL);
  sigaction(SIGINT, &action, NULL);
  t = ex_start();
  if (!t) return fprintf(stderr, "the library did not start\n"), 1;
  EX_SLOT(t, set_error_handler, set_handler);
  set_handler(on_report);
  EX_SLOT(t, startup_nvcrawler, startup);
  startup();

  /* The file's first crawler: the new crawler takes a copy of its settings. */
  EX_SLOT(t, new_ptr_array, new_list);
  EX_SLOT(t, load_config_nvcrawler, load_config);
  EX_SLOT(t, get_ptr_array, item);
  EX_SLOT(t, free_array, free_list);
  EX_SLOT(t, new_from_config_nvcrawler, new_crawler);
  EX_SLOT(t, free_nvcrawler_config, free_config);
  struct ptr_array* list = new_list(1);
  if (load_config(list, argv[1]) < 1) return fprintf(stderr, "%s: no crawler configuration\n", argv[1]), 1;
  struct nvcrawler_config* config = (struct nvcrawler_config*)item(list, 0);
  struct nvcrawler* crawler = new_crawler(config);
  free_config(config);
  free_list(list);

  EX_SLOT(t, set_logging_callback_nvcrawler, set_logging);
  EX_SLOT(t, restore_nvcrawler, restore);
  EX_SLOT(t, start_nvcrawler, start);
  EX_SLOT(t, stop_nvcrawler, stop);
  EX_SLOT(t, is_stopped_nvcrawler, is_stopped);
  for (level = 2; level <= 5; level++) set_logging(crawler, level, on_log, NULL);
  /* A resumed crawl takes back the backup its stop wrote in the work directory. */
  if (resume && !restore(crawler, NULL)) return fprintf(stderr, "no crawl to resume in the work directory\n"), 1;
  if (!start(crawler, resume ? 1 : 0)) return fprintf(stderr, "the crawl did not start (see its log)\n"), 1;
  /* It ends by itself once nothing is left to fetch, or after a stop, once
   * the fetches under way are done and the backup is written. */
  while (!is_stopped(crawler)) {
    struct timespec pause = {0, 200 * 1000 * 1000};
    if (g_stop == 1) {
      g_stop = 2;
      fprintf(stderr, "stopping; \"%s %s resume\" goes on\n", argv[0], argv[1]);
      stop(crawler);
    }
    nanosleep(&pause, NULL);
  }

  EX_SLOT(t, new_d_string, new_string);
  EX_SLOT(t, get_work_dir_nvcrawler, work_dir);
  EX_SLOT(t, get_buf_d_string, buf);
  EX_SLOT(t, free_d_string, free_string);
  struct d_string* dir = new_string(256);
  work_dir(crawler, dir);
  printf("documents: %s/flatsite\n", (const char*)buf(dir));
  free_string(dir);

  EX_SLOT(t, free_nvcrawler, free_crawler);
  EX_SLOT(t, cleanup_nvcrawler, cleanup);
  EX_SLOT(t, shutdown, shutdown);
  free_crawler(crawler);
  cleanup();
  shutdown(t);
  return g_errors ? 1 : 0;
}
