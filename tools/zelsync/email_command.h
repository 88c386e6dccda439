// `zelsync email`: the e-mail subcommand.
#pragma once

// Runs the subcommand with the arguments after "email" (argv[0] is "email"). Returns the
// process exit status.
int RunEmailCommand(int argc, char** argv);
