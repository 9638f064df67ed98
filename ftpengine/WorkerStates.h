#pragma once
// The states a worker keeps of its session, of a listing and of its transfer's
// data side. Each one changes only through its setter in CWorker, which logs
// the change as "w<worker> <state>: <from> -> <to>" on the debug channel
// kWorkerStatesChannel (off unless a logging rule enables its debug level);
// the user's log never shows them.

#include <QLoggingCategory>

inline constexpr char kWorkerStatesChannel[] = "skelvo.worker.state";
Q_DECLARE_LOGGING_CATEGORY(lcWorkerStates)

// The session on the control connection. From Connecting to Ready only the
// login's own commands go out. A QUIT once sent stays sent: from then on only
// whether the login came can still change, and the end.
enum class SessionState {
    Closed, // no session: not yet connected, or the control connection has gone
    Connecting, // a connection attempt, or the wait before the next one
    AwaitingGreeting, // connected or connecting, no complete reply yet
    LoggingIn, // greeted, the login under way
    Ready, // logged in
    QuittingBeforeLogin, // QUIT sent before the login was done: the rest stays queued
    Quitting, // QUIT sent after the login
    ShutDown, // ended; the pool frees the worker
};

// The lines of a listing, handled in steps of their own.
enum class ListSteps {
    Idle, // no step waits and no close
    StepQueued, // a step is posted for the lines still waiting
    StepQueuedCloseHeld, // and the data connection has closed: its close follows the last line
    CloseHeld, // the close waits while its last lines are taken now
};

// The closing reply of a listing, and its cache file till that reply comes.
enum class ListReply {
    Awaited,
    HeldForReply, // the data has ended and the cache file is written; the reply is awaited
    Whole, // the reply says the listing is complete
    Failed, // the reply says it is not
};

// What the transfer's data side waits for beyond its sockets' own states.
enum class DataSide {
    Plain, // a file transfer, or none
    FolderListing, // the current record is a folder: its listing becomes child records
    CloseHeld, // the peer closed ws20 during a pause: the close is handled once it is over
    LastData, // the control connection has closed during a download: the worker ends
              // once the download's data has (bounded by the command time-out)
    LastDataCloseHeld, // both of the last two
};

const char* StateName(SessionState state);
const char* StateName(ListSteps state);
const char* StateName(ListReply state);
const char* StateName(DataSide state);
