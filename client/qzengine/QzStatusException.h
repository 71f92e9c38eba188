#pragma once

#include "QzStatus.h"

// What class-library operations throw while the throw-all-errors switch is on.
// Deliberately not derived from the platform's CException or std::exception:
// callers catch client statuses and class-library exceptions in separate
// handlers. Thrown by value, caught by reference.
class QzStatusException {
public:
    explicit QzStatusException(QzStatus status)
        : m_status(status) {}

    QzStatus status() const { return m_status; }
    QzStatus GetStatus() const { return m_status; }

private:
    QzStatus m_status;
};
