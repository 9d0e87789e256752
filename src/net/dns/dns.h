// The name resolver.
#pragma once

#include "kernel/kernel.h"

extern EventNumber dns_ev_found;

void dns_init();
