// The benchmark: a list of positions searched, or counted with perft,
// under one limit, with the time, nodes and speed reported on standard
// error. The "perft" command runs through it as well.
#pragma once

#include <istream>
#include <string>
#include <vector>

#include "board/position.h"

extern const std::vector<std::string> bench_positions;

// words: hash MB, threads, limit, limit type ("depth", "time", "movetime",
// "nodes", "mate", "perft"), positions ("default", "current" or a file
// name), each with its default when missing.
void run_benchmark(std::istream& words, const Position& current);
