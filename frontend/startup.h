// Program start-up and shutdown.
#pragma once

void PrintBanner();
void InitEngine();
void PrintAllocationCounts();
void InstallInterruptHandler();
