#include "command/protkt26.h"

Protocol_KT26::~Protocol_KT26() = default;
int Protocol_KT26::Set_Specific_Variables() { return 5; }
int Protocol_KT26::Translate_Packet() { return 5; }
int Protocol_KT26::Send_Packet(int) { return 5; }
int Protocol_KT26::Wait_for_Data(int) { return 5; }
int Protocol_KT26::Return_Response() { return 0; }
bool Protocol_KT26::first_block() const { return false; }
bool Protocol_KT26::slow_start() const { return false; }
