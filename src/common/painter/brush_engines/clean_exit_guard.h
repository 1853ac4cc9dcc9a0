#pragma once

#include <QString>

#include <functional>

// Notices that the previous run did not end normally and then moves a GPU engine preference back to
// the plain engines, telling the user. Lives for the whole run: the constructor checks and arms, the
// destructor records the normal end.
class CleanExitGuard {
public:
    static const char* const kRevertMessage;

    // showInfo shows the information message; the start-up passes the message-box helper.
    explicit CleanExitGuard(const std::function<void(const QString&)>& showInfo);
    ~CleanExitGuard();
    CleanExitGuard(const CleanExitGuard&) = delete;
    CleanExitGuard& operator=(const CleanExitGuard&) = delete;
};
