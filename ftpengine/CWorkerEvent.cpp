/*
 * Builds the relay as a QObject; a non-null parent owns and deletes it.
 */
#include "ftpengine/CWorkerEvent.h"

CWorkerEvent::CWorkerEvent(QObject* parent)
    : QObject(parent)
{
}
