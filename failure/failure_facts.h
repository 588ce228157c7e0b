// What the failure screen and mptcmd tell beside a result code: the serial
// device of the last port failure and why, and the packed image file.
#ifndef FAILURE_FAILURE_FACTS_H
#define FAILURE_FAILURE_FACTS_H

#include "screens/displays.h"

#include <string>

class RadioLink;

// The facts now; the link tells the speed it runs at.
FailureFacts failure_facts(const RadioLink &link);
// The image file facts of file, looked at now: the packed image file for
// failure_facts, an S-record file named in a command for mptcmd.
void look_at_image_file(FailureFacts &facts, const std::string &file);

#endif
