// tools/match/process.h: an engine program as the match runner drives it: lines in and out over
// pipes, each read under a deadline.
#pragma once

#include <string>
#include <vector>

class UciProcess {
public:
    // Starts the command (words split at blanks, the first one the program); core >= 0 pins the
    // program to that processor. running() tells whether the start worked.
    UciProcess(const std::string& command, int core);
    ~UciProcess();
    UciProcess(const UciProcess&) = delete;
    UciProcess& operator=(const UciProcess&) = delete;

    bool running() const { return pid_ > 0 && out_fd_ >= 0; }
    bool send(const std::string& line);  // writes line + "\n"; false when the program is gone

    // The next whole line (a CR before the LF dropped); false when none came before the
    // deadline (seconds on the monotonic clock) or the program closed its output.
    bool read_line(double deadline, std::string& line);

    // Sends "quit" and gives the program grace_s to end; then kills it.
    void finish(double grace_s);

private:
    int pid_ = -1;
    int in_fd_ = -1;
    int out_fd_ = -1;
    std::string pending_;
};

double monotonic_seconds();
