#pragma once
// Every fixed wait of an execution run. Production always runs with these defaults; tests
// shorten them (CExecTiming::Set) so that a run against the lab takes a fraction of a second.
#include <mutex>

struct CExecTiming {
    int pollMs = 50;             // the worker notices a start, a hold ending, a stop
    int lineByLineWaitMs = 400;  // wait after each line in Line by Line mode
    int quietMs = 4000;          // after a device's last line: the terminal must be this quiet
    int afterLinesSleepMs = 200; // before the quiet period starts
    int connectRounds = 200;     // login: rounds while the attempt runs, and while login commands remain
    int connectRoundMs = 100;
    int promptRounds = 120;      // prompt wait: reads of the terminal's current line
    int promptReadWaitMs = 1000; // each read waits this long for the terminal's answer
    int promptRoundSleepMs = 250;
    int postRetries = 100;       // a read request that cannot be queued is tried again
    int postRetryMs = 20;
    int stopSleepMs = 10;        // Stop gives the worker this long to see it
    int closeSleepMs = 200;      // a closing page before it lets the record sender go

    static CExecTiming Get();
    static void Set(const CExecTiming& timing);
    static void Reset();
};
