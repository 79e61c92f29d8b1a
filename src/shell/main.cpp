#include <string>

#include "shell/engine.h"

// The arguments, joined with blanks, form one command; with none, run_engine reads standard input.
int main(int argc, char* argv[]) {
    std::string command;
    for (int i = 1; i < argc; ++i)
        command += std::string(argv[i]) + " ";
    run_engine(command);
    shutdown_and_exit(0);
}
