#include "command/protocol.h"

std::unique_ptr<PROTOCOL_BASE> Protocol;
PROTOCOL_BASE::PROTOCOL_BASE() = default;
PROTOCOL_BASE::~PROTOCOL_BASE() = default;
int PROTOCOL_BASE::Set_Specific_Variables() { return 5; }
int PROTOCOL_BASE::Translate_Packet() { return 5; }
int PROTOCOL_BASE::Send_Packet(int) { return 5; }
int PROTOCOL_BASE::Wait_for_Data(int) { return 5; }
int PROTOCOL_BASE::Return_Response() { return 5; }
int PROTOCOL_BASE::Packet_Loop(const char *) { return 5; }
int PROTOCOL_BASE::Receive_Packet(const char *) { return 5; }
int PROTOCOL_BASE::Save_and_Set_Interrupts() { return 0; }
int PROTOCOL_BASE::Cleanup_Specific_Variables() { return 0; }
void PROTOCOL_BASE::clear_packet_description() {}
