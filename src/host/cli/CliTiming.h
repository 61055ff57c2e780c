#pragma once
// Every wait of a CLI session has a limit. These are the limits the program uses; tests may
// shorten them (CDeviceAccess::SetTiming), production always runs with the defaults.
struct CCliTiming {
    int connectTimeoutMs = 15000;       // TCP connect, key exchange
    int loginStepTimeoutMs = 20000;     // each step of the login dialogue, each auth exchange
    int commandIdleTimeoutMs = 30000;   // a command whose output pauses this long has failed
    int commandTotalTimeoutMs = 600000; // and no command runs longer than this
    int keepAliveMs = 30000;            // idle sessions send a keep-alive this often
    int secretAnswerTimeoutMs = 300000; // the user answering a password or host key question
    int reconnectDelayMs = 3000;        // terminal view with auto-reconnect
    int reconnectAttempts = 3;
    int disconnectWaitMs = 2000;        // how long closing a view waits for its session thread
};
