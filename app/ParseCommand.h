#pragma once
// The table commands for scripts, run before any window exists:
//   zchange parse route|arp|mac|cdp|stp FILE        the keyed records as JSON
//   zchange diff  route|arp|mac|cdp|stp BEFORE AFTER added, removed and changed records as JSON
// (docs/compare.md). FILE "-" reads standard input.

// True when argv names one of these commands; RunTableCommand then runs it and gives the exit
// status (0 done / no difference, 1 differences found, 2 error).
bool IsTableCommand(int argc, char** argv);
int RunTableCommand(int argc, char** argv);
