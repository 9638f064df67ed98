/*
 * Gives the worker's state enums readable names and defines the logging category for them. Each
 * StateName overload indexes its own table by the enum's value through one shared, bounds-checked
 * lookup.
 */
#include "ftpengine/WorkerStates.h"

#include <iterator>

// Debug messages only when a rule asks for them.
Q_LOGGING_CATEGORY(lcWorkerStates, kWorkerStatesChannel, QtInfoMsg)

namespace {

// The names in the order of the enum's values.
template <typename State, size_t N> const char* nameIn(const char* const (&names)[N], State state)
{
    const auto index = size_t(state);
    // A value outside the table, such as one made by a cast, yields "?" instead of a read past the
    // end.
    return index < N ? names[index] : "?";
}

} // namespace

const char* StateName(SessionState state)
{
    static const char* const kNames[] = { "closed", "connecting", "awaiting greeting", "logging in",
        "ready", "quitting before login", "quitting", "shut down" };
    // Stops the build when a state is added at the end without a name. It checks only the count,
    // so reordering the enum means reordering the names by hand.
    static_assert(std::size(kNames) == size_t(SessionState::ShutDown) + 1);
    return nameIn(kNames, state);
}

const char* StateName(ListSteps state)
{
    static const char* const kNames[]
        = { "idle", "step queued", "step queued, close held", "close held" };
    static_assert(std::size(kNames) == size_t(ListSteps::CloseHeld) + 1);
    return nameIn(kNames, state);
}

const char* StateName(ListReply state)
{
    static const char* const kNames[] = { "awaited", "held for its reply", "whole", "failed" };
    static_assert(std::size(kNames) == size_t(ListReply::Failed) + 1);
    return nameIn(kNames, state);
}

const char* StateName(DataSide state)
{
    static const char* const kNames[]
        = { "plain", "folder listing", "close held", "last data", "last data, close held" };
    static_assert(std::size(kNames) == size_t(DataSide::LastDataCloseHeld) + 1);
    return nameIn(kNames, state);
}
