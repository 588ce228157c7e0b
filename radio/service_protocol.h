// Makes the radio service protocol known to the command interpreter, so that a
// type-01 command with protocol field 03 creates a Protocol_QDLP. Every program
// that talks to a radio's loader calls this once at start-up.
#ifndef RADIO_SERVICE_PROTOCOL_H
#define RADIO_SERVICE_PROTOCOL_H

void register_service_protocol();

#endif
