// The command interpreter: every exchange with the radio, and the choice of link
// protocol itself, is one hexadecimal command string handed to process_command.
#ifndef COMMAND_PROC_COM_H
#define COMMAND_PROC_COM_H

// Returns 0 or a result code. The string is not kept after the call; a command
// other than type 01 may lie in the current object's response buffer.
int process_command(const char *command);

// Type 01: replaces the current protocol object by a new one at a line speed.
int initialize_protocol(const char *command);

// Any other type: runs the packet loop of the current object; 16 without one.
int protocol_manager(const char *command);

#endif
