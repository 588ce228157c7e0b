// Result codes: 0 is success everywhere; every other value names one failure and
// travels up unchanged to the failure screen, which is the one place where a code
// becomes words (screens/failure_messages.cpp).
#ifndef CORE_RESULT_CODES_H
#define CORE_RESULT_CODES_H

enum ResultCode : int {
    RESULT_OK = 0,

    // Command layer and packet loop
    RESULT_NOT_SUPPORTED = 5,          // operation the protocol object does not carry out
    RESULT_BAD_PROTOCOL = 13,          // type 01: protocol field neither 00 nor 03
    RESULT_BAD_COMMAND_TYPE = 14,
    RESULT_NO_PROTOCOL = 16,           // no current protocol object, or it could not be made
    RESULT_BAD_OPTION_PREFIX = 17,     // type 0C option form: option without '-' or '/'
    RESULT_BAD_OPTION_LETTER = 18,
    RESULT_NO_IMAGE_NAME = 19,
    RESULT_TEXT_IMAGE_UNREADABLE = 20, // S-record file cannot be opened
    RESULT_BAD_MEMORY_FIELD = 21,
    RESULT_BAD_LENGTH = 22,
    RESULT_NO_DATA_TEXT = 23,
    RESULT_BAD_RECORD_TYPE = 25,
    RESULT_BAD_RECORD = 26,            // S-record checksum wrong, or record too short
    RESULT_PORT_OPEN_FAILED = 27,
    RESULT_PORT_WRITE_FAILED = 28,
    RESULT_NO_ACKNOWLEDGE = 29,
    RESULT_RADIO_REFUSED = 30,         // reply frame of the 0xF1 form
    RESULT_RADIO_WRITE_FAILED = 31,    // reply byte 1 = 0x85
    RESULT_REPLY_CHECKSUM = 32,
    RESULT_REPLY_MISSING = 33,
    RESULT_REPLY_INCOMPLETE = 34,
    RESULT_ECHO_WRONG = 35,            // '#'
    RESULT_ECHO_MISSING = 36,          // '$'
    RESULT_BAD_SPEED_INDEX = 37,
    RESULT_REPLY_MISMATCH = 38,        // a well-formed reply that does not answer the request
    RESULT_IMAGE_NOT_PRESENT = 40,
    RESULT_ERASE_FAILED = 41,          // a temporary image could not be removed
    RESULT_LINE_SETTING_FAILED = 43,   // '+'
    RESULT_WRONG_LENGTH = 53,
    RESULT_DATA_LENGTH_MISMATCH = 57,
    RESULT_NO_LOADER_ANSWER = 59,      // ';'
    RESULT_BAD_MEMORY_CODE = 63,
    RESULT_BAD_RAW_TEXT = 72,
    RESULT_DISK_FULL = 78,

    // Packed image file check
    RESULT_IMAGE_FILE_SIZE = 100,
    RESULT_IMAGE_FILE_STAMP = 101,
    RESULT_IMAGE_FILE_DAMAGED = 102,

    // Memory operations and upgrade layer
    RESULT_BAD_EEPROM_ADDRESS = 200,
    RESULT_OPERATOR_DECLINED = 201,
    RESULT_INCONSISTENT_STATE = 202,
    RESULT_UNKNOWN_MODEL = 203,
    RESULT_INVALID_APPLICATION = 204,
    RESULT_INTERNAL_EE_CHECKSUM = 205,
    RESULT_FILE_OPEN_FAILED = 206,
    RESULT_CODEPLUG_NOT_CONVERTIBLE = 207,
    RESULT_DISK_SPACE = 208,
    RESULT_DISK_WRITE_FAILED = 209,
    RESULT_ALREADY_UPGRADED = 210,
    RESULT_UPGRADE_NOT_AVAILABLE = 211, // this build cannot carry the upgrade past reading the radio
    RESULT_CODEPLUG_BACKUP_MISSING = 212, // state 4 resumed without backup or archive; the radio's codeplug does not convert
    RESULT_READ_BACK_DIFFERS = 213,     // what a write put in the radio read back otherwise (--verify)
    RESULT_STOPPED_BY_OPERATOR = 214,   // SIGINT, SIGTERM or SIGHUP: the exchange ended between frames
    RESULT_SERIAL_NUMBER_IN_USE = 215,  // a station's other port is upgrading a radio of the same serial number
};

#endif
