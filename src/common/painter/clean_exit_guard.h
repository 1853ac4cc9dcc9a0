#pragma once

#include "core/instance_lock.h"

#include <QString>

#include <functional>

// Notices that the previous run did not end normally and then moves a GPU engine preference back to
// the plain engines, telling the user. Lives for the whole run: the constructor checks and arms, the
// destructor records the normal end. The record belongs to the run that holds the instance lock: a
// copy started while another runs finds the record armed by a live run, not by a crash, and leaves it.
class CleanExitGuard {
public:
    static const char* const kRevertMessage;

    // showInfo shows the information message; the start-up passes the message-box helper.
    explicit CleanExitGuard(const std::function<void(const QString&)>& showInfo);
    ~CleanExitGuard();
    CleanExitGuard(const CleanExitGuard&) = delete;
    CleanExitGuard& operator=(const CleanExitGuard&) = delete;

private:
    InstanceLock mInstance;
};
