// Ctrl-C at the console, taken as a request to stop the work under way.
//
// While an InterruptStop lives, the first Ctrl-C (on Windows also Ctrl-Break) requests a
// stop through Token(): a scan ends at its next stop point and what it found until then
// is still listed. A second Ctrl-C ends the program as it would without one. A program
// started with Ctrl-C ignored (a background job) keeps ignoring it. One at a time.
#pragma once

#include <memory>
#include <stop_token>

namespace brevinor {

class InterruptStop {
public:
    InterruptStop();
    ~InterruptStop();
    InterruptStop(const InterruptStop&) = delete;
    InterruptStop& operator=(const InterruptStop&) = delete;

    std::stop_token Token() const { return source_.get_token(); }
    // Whether Ctrl-C was pressed (or RequestStop called).
    bool Interrupted() const { return source_.stop_requested(); }
    // What a Ctrl-C does, for callers that stop for another reason the same way.
    void RequestStop() { source_.request_stop(); }

private:
    struct Handler;
    std::stop_source source_;
    std::unique_ptr<Handler> handler_;
};

}  // namespace brevinor
