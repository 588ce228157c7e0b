// The subcommands of mptconv, each a whole program of its own: it takes the
// arguments after its name, prints its lines on standard output and returns
// the exit status.
#ifndef TOOLS_MPTCONV_COMMANDS_H
#define TOOLS_MPTCONV_COMMANDS_H

// mptconv internal IN.bin [OUT.bin | -]
int mptconv_internal(int argc, char **argv);

// mptconv external ...
int mptconv_external(int argc, char **argv);

#endif
