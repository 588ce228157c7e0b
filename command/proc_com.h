// The command interpreter: the system's own command strings, parsed and
// carried out on a radio link. A type-01 command opens a protocol on the link;
// every other type is one command of the link's current protocol object.
#ifndef COMMAND_PROC_COM_H
#define COMMAND_PROC_COM_H

class RadioLink;

// Returns 0 or a result code. The string is not kept after the call; a command
// other than type 01 may lie in the current object's response buffer.
int process_command(RadioLink &link, const char *command);

// Type 01: replaces the link's protocol object by a new one at a line speed.
int initialize_protocol(RadioLink &link, const char *command);

// Any other type: runs the packet loop of the current object; 16 without one.
int protocol_manager(RadioLink &link, const char *command);

#endif
