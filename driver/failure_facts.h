// What the failure screen and mptcmd tell beside a result code: the serial
// device of the last port failure and why, and the packed image file.
#ifndef DRIVER_FAILURE_FACTS_H
#define DRIVER_FAILURE_FACTS_H

#include "screens/displays.h"

FailureFacts failure_facts();

#endif
