// The names of the codeplug phase's two files, in one place: what a radio's
// session is given once its serial number is known.
//
// One radio at a time (mptupg on one port): "orig_ext.img" and "new_ext.img"
// in the current directory, as they always were.
//
// A station (several ports served from one directory): the backup is named by
// the radio's serial number, so that each radio has its own and an upgrade cut
// short on one port is finished on any other port of the station, and the
// transfer file by the port, so that two ports never write the same one:
//   "orig_ext-<serial>.img"   the serial as the archive writes it in a file
//                             name (upgrade/codeplug_archive.h)
//   "new_ext-<device>-<digest>.img"   the device's own name (up to 24
//                             characters) and 16 hexadecimal digits of a digest
//                             of its whole resolved path: two ports whose long
//                             by-id names differ only at the end get two files
//   "orig_ext-<serial>.lck"   held locked by the port whose radio has that
//                             serial number while its attempt runs: a second
//                             radio with the same serial number on another
//                             port is refused until the first is done
// Each mode also looks for the other's backup name of the same radio, so
// that a radio begun by one radio's mptupg and finished by a station in the
// same directory (or the reverse) finds its backup and retires it.
#ifndef UPGRADE_CODEPLUG_FILE_NAMES_H
#define UPGRADE_CODEPLUG_FILE_NAMES_H

#include <string>

#include "platform/file_lock.h"
#include "upgrade/codeplug_files.h"

// Station naming from now on in this process, for the port at device.
void name_codeplug_files_for_station(const std::string &device);
// The transfer file's name for the port at device.
std::string station_transfer_file(const std::string &device);

// The files of the radio with these ten serial-number bytes (nullptr: not yet
// known; the backup then keeps its one-radio name, which a station never uses).
CodeplugFiles codeplug_files_for(const unsigned char *serial);
// The transfer file; the text stays put, so a signal handler may use it.
const char *transfer_file();

// The backup's name in a station for ten serial-number bytes.
std::string station_backup_file(const unsigned char *serial);
// The claim a station's port holds on ten serial-number bytes while it upgrades that radio.
std::string station_radio_claim_file(const unsigned char *serial);

// A station port's claim on its radio's serial number for one attempt: the
// file files.radio_claim held locked, and removed when the claim goes.
class RadioSerialClaim {
public:
    RadioSerialClaim() = default;
    ~RadioSerialClaim() { lock_.release(true); }
    RadioSerialClaim(const RadioSerialClaim &) = delete;
    RadioSerialClaim &operator=(const RadioSerialClaim &) = delete;
    // 0 (also when the files name no claim); RESULT_SERIAL_NUMBER_IN_USE when
    // another port holds it; RESULT_FILE_OPEN_FAILED when it cannot be made.
    int take(const CodeplugFiles &files);

private:
    HeldFileLock lock_;
};

#endif
