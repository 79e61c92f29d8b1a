// The search log: one block of text per search of the main thread, when
// "Log File" names a file.
#pragma once

void open_search_log();
void write_search_log_line();
void close_search_log();
