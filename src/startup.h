// The system's start-up sequence, run once at power-on before the main loop.
#pragma once

void startup();
