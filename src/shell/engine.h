// The frame of the process: identification, start-up in a fixed order, and
// the orderly end.
#pragma once

#include <string>

// Prints the identification, initialises every subsystem and runs the UCI
// loop with the command (blank: read standard input).
void run_engine(const std::string& command);

// Ends the process with the status. On the protocol thread it stops and
// collects the search threads first; on a search thread (a fatal failure
// there) it flushes the output and ends at once.
[[noreturn]] void shutdown_and_exit(int status);

// "id name ...\nid author ..." for the "uci" reply, else the start-up line.
std::string build_engine_id(bool for_uci);

// DDMMYY from a date in the compiler's form "Mmm dd yyyy" (day padded with
// a blank); 00 for a month it does not know.
std::string version_from_date(const std::string& date);

// Processors available to the process, else in the machine, else 0.
unsigned processor_count();
