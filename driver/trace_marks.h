// The upgrade's marks written into the wire trace, so that its bytes read as
// the story of each attempt:
//   <t> attempt begins
//   <t> step: starting the radio's loader       the steps before the stored state
//   <t> step state 2: programming FLASH          the work of upgrade state 2
//   <t> attempt ends: result 0 (<words of the screen>)
#ifndef DRIVER_TRACE_MARKS_H
#define DRIVER_TRACE_MARKS_H

void connect_upgrade_marks_to_trace();

#endif
