#include "platform/interrupt_controller.h"

InterruptController interrupt_controller;
