#include "sim/sim_radio.h"
