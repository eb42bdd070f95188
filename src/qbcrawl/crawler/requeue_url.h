// Queues a link handed back to this crawler (its URL id, or the URL store's id
// for its text, at its site's next schedule slot). Until the crawl run is part
// of the engine it reports "operation not available" and gives 0.
#pragma once
#include <stdint.h>

struct nvcrawler;
struct nvlink;

// 1 when the link was queued, 0 when not.
int32_t requeue_url_nvcrawler(nvcrawler* crawler, nvlink* link);
