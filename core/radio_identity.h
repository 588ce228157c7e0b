// The radio's identity as the root block (IRB) of its internal EEPROM holds
// it: the serial number and, right after it, the model number, characters
// without a terminator. Every copy of it (the codeplug's header, the backup
// and archive files, the upgrade record's serial number, the service log)
// is these bytes.
#ifndef CORE_RADIO_IDENTITY_H
#define CORE_RADIO_IDENTITY_H

constexpr unsigned IRB_ADDRESS = 0x000;
constexpr unsigned SERIAL_NUMBER_ADDRESS = 0x004;
constexpr unsigned SERIAL_NUMBER_LENGTH = 10;
constexpr unsigned MODEL_NUMBER_ADDRESS = SERIAL_NUMBER_ADDRESS + SERIAL_NUMBER_LENGTH;
constexpr int MODEL_NUMBER_LENGTH = 12;  // also the width of the model table's numbers
constexpr unsigned RADIO_IDENTITY_ADDRESS = SERIAL_NUMBER_ADDRESS;
constexpr unsigned RADIO_IDENTITY_LENGTH = SERIAL_NUMBER_LENGTH + MODEL_NUMBER_LENGTH;

#endif
