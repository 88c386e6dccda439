// zelsync: the sync engine and the e-mail store from the command line.
#include <cstdio>
#include <cstring>

#include "tools/zelsync/email_command.h"
#include "tools/zelsync/serve_command.h"

namespace {

void printUsage(std::FILE* out) {
    std::fputs(
        "usage: zelsync <command> [arguments]\n"
        "commands:\n"
        "  serve   serve a folder of vCards as a SyncML database over HTTP\n"
        "  email   the e-mail store\n"
        "\"zelsync <command> --help\" describes a command.\n",
        out);
}

}  // namespace

// Dispatches on the first argument. Each command gets argc - 1 and argv + 1, so its own name sits
// in argv[0], as RunServeCommand expects.
int main(int argc, char** argv) {
    // No command at all is a usage error: the usage goes to stderr with status 2, as for an
    // unknown command. Asking for help prints to stdout and returns 0.
    if (argc < 2) {
        printUsage(stderr);
        return 2;
    }
    const char* command = argv[1];
    if (std::strcmp(command, "--help") == 0 || std::strcmp(command, "-h") == 0 || std::strcmp(command, "help") == 0) {
        printUsage(stdout);
        return 0;
    }
    if (std::strcmp(command, "serve") == 0)
        return RunServeCommand(argc - 1, argv + 1);
    if (std::strcmp(command, "email") == 0)
        return RunEmailCommand(argc - 1, argv + 1);
    std::fprintf(stderr, "zelsync: unknown command %s\n", command);
    printUsage(stderr);
    return 2;
}
