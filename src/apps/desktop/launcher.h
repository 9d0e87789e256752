// The program launcher: the "Programs" menu and two desktop icons that start
// the network programs, each the first time, and bring its window forward after.
#pragma once

#include "kernel/kernel.h"

void launcher_init();
void launcher_event_handler(EventNumber event, EventData data);
