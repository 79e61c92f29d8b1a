#include "search/search_log.h"

// the log's text arrives with its own module; until then nothing is written
void open_search_log() {}
void write_search_log_line() {}
void close_search_log() {}
