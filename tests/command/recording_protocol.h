// A protocol that records which of its operations the packet loop called, and
// fails one of them on request, so that tests can see the loop's rules.
#ifndef TESTS_COMMAND_RECORDING_PROTOCOL_H
#define TESTS_COMMAND_RECORDING_PROTOCOL_H

#include <string>
#include <vector>

#include "command/protocol.h"
#include "images/fileinfo.h"
#include "platform/files.h"
#include "platform/interrupt_controller.h"
#include "platform/operator_stop.h"

class RecordingProtocol : public PROTOCOL_BASE {
public:
    int blocks = 0;                  // remaining_blocks set by Set_Specific_Variables
    int pairs = 1;                   // sub_packets of every block
    std::string fail_call;           // e.g. "send 1": that call returns fail_code
    int fail_code = 99;
    std::string stop_call;           // e.g. "wait 0": the operator's stop comes during that call
    bool open_image = false;         // type 0C: open the entry's file as a protocol does
    int opened_fd = -1;              // the descriptor it opened
    std::vector<std::string> calls;
    std::vector<uint8_t> masks_seen; // the interrupt mask at each call

    // The parsed description and the loop's count, as the tests look at them.
    using PROTOCOL_BASE::block_size;
    using PROTOCOL_BASE::command_address;
    using PROTOCOL_BASE::command_length;
    using PROTOCOL_BASE::command_type;
    using PROTOCOL_BASE::data_bytes;
    using PROTOCOL_BASE::force_flag;
    using PROTOCOL_BASE::image_entry;
    using PROTOCOL_BASE::memory_field_index;
    using PROTOCOL_BASE::raw_text;
    using PROTOCOL_BASE::remaining_blocks;
    using PROTOCOL_BASE::requested_image;
    using PROTOCOL_BASE::reserved_d;
    using PROTOCOL_BASE::reserved_v;
    using PROTOCOL_BASE::saved_pic_mask;

    int Set_Specific_Variables() override
    {
        remaining_blocks = blocks;
        total_blocks = blocks;
        sub_packets = static_cast<int16_t>(pairs);
        if (open_image && image_entry != nullptr)
            opened_fd = image_entry->handle = open_file_for_reading(image_entry->file_name.c_str());
        return record("set");
    }
    int Translate_Packet() override { return record("translate"); }
    int Send_Packet(int i) override { return record("send " + std::to_string(i)); }
    int Wait_for_Data(int i) override { return record("wait " + std::to_string(i)); }
    int Return_Response() override { return record("response"); }

private:
    int record(const std::string &call)
    {
        calls.push_back(call);
        masks_seen.push_back(interrupt_controller().read_mask());
        if (call == stop_call) note_operator_stop(SIGINT);
        return call == fail_call ? fail_code : 0;
    }
};

#endif
