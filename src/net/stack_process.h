// The TCP/IP stack's process: the first process started, so its id is 0.
#pragma once

#include "kernel/kernel.h"

extern Process net_stack_process;

void net_stack_start();
void net_idle();
