/*
 * Defines the one record that identification and the upgrade states share.
 */
#include "upgrade/radio_data.h"

RADIO_DATA radio_data;
