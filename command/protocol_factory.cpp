/*
 * Two function pointers, one for each protocol field, decide which object a type-01 command gets.
 * Registering overwrites a pointer and making calls through it, so the service field yields
 * nullptr until a maker is registered.
 */
#include "command/protocol_factory.h"

#include <new>

#include "command/protkt26.h"

namespace {

std::unique_ptr<PROTOCOL_BASE> make_bootstrap_download()
{
    // With nothrow a failed allocation gives an empty pointer, which open_protocol reports as
    // RESULT_NO_PROTOCOL.
    return std::unique_ptr<PROTOCOL_BASE>(new (std::nothrow) Protocol_KT26);
}

ProtocolMaker bootstrap_maker = make_bootstrap_download;
ProtocolMaker service_maker = nullptr;

}  // namespace

void register_protocol_maker(long protocol_field, ProtocolMaker maker)
{
    if (protocol_field == PROTOCOL_TYPE_KT26) bootstrap_maker = maker;
    if (protocol_field == PROTOCOL_TYPE_QDLP) service_maker = maker;
}

std::unique_ptr<PROTOCOL_BASE> make_protocol(long protocol_field)
{
    const ProtocolMaker maker = protocol_field == PROTOCOL_TYPE_KT26   ? bootstrap_maker
                                : protocol_field == PROTOCOL_TYPE_QDLP ? service_maker
                                                                       : nullptr;
    return maker != nullptr ? maker() : nullptr;
}
