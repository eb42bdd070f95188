// Backup and restore of a crawler. A backup writes, inside the work directory
// W, the map file "<name>.workspace" (W's path and the crawler's statistics and
// part dumps) and the copy directory W/copy: the backup file nvcrawler.backup
// and copies of the four store directories (url_queue, urldb, sitedb,
// dup_detector). A restore brings that set back into a crawler that is not
// running, before it is started in resume mode.
//
// Backup file (little-endian), ten records in order: the configuration's
// stored form, the HTTP client state, the credential manager, the writer
// registry (file writers with their contents), u64 URL store count, u64 URL
// queue count, u64 site count, u64 crawled pages, u64 crawled bytes, u64 epoch.
//
// The map file and the backup file hold credentials and cookies: they are
// created 0600 and the copy directory 0700. Directory copies never follow a
// symbolic link.
#pragma once
#include <stdint.h>

struct nvcrawler;

// Takes a backup when force is nonzero or the backup time has come, under the
// crawler's write lock. While fetches run it only pauses the crawler (a later
// call takes the backup and puts back the state held before that pause). 1
// when a backup was written, else 0. Failures are logged at FATAL under
// "NVCRAWLER_BACKUP"; the crawl goes on.
int32_t backup_nvcrawler(nvcrawler* c, int32_t force);
// Restores the crawler from dir's backup (dir made absolute against the
// current directory), or from its configured work directory when dir is null.
// Every record is read into new objects and the stores are copied back
// before anything is replaced: 1 when restored, 0 (crawler unchanged) when
// there is no backup, it is cut short or corrupt, or a store's copy cannot be
// brought back whole, and 0 for a running (or paused) crawler.
int32_t restore_nvcrawler(nvcrawler* c, const char* dir);
// Copies the directory tree source into destination (made with its parents,
// mode 0700, when missing): plain files are copied (mode 0600) with their
// holes and zero-filled blocks left as holes, so a store file takes in the
// copy the disk its content uses, not the size its tables reserve;
// directories recursively; symbolic links and other entries are skipped, and
// files of the destination that the source lacks stay. 1 when every entry was
// copied, else 0.
int32_t copy_directory(const char* destination, const char* source);
