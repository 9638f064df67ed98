#pragma once
// A shutdown service that records the requests and does nothing else.

#include "shell/ShutdownService.h"

#include <QList>

class RecordingShutdownService : public ShutdownService {
public:
    QList<Action> requests;
    bool answer = true;

    bool request(Action action) override
    {
        requests.append(action);
        return answer;
    }
};
