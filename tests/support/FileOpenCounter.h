// Counts how often one file is opened, by this process or any other (inotify, Linux): the
// proof that an operation opens its volume once, whatever reader sits in between.
//
// The kernel joins identical events that follow each other unread, so two opens in a row
// would count as one; reads are watched too, so that an open followed by a read (as every
// open of a disk reads its signature) stands apart from the next open.
#pragma once

#include <fcntl.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <string>

namespace brevinor::test {

class FileOpenCounter {
public:
    explicit FileOpenCounter(const std::string& path) : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        if (fd_ >= 0) watch_ = ::inotify_add_watch(fd_, path.c_str(), IN_OPEN | IN_ACCESS);
    }
    ~FileOpenCounter() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileOpenCounter(const FileOpenCounter&) = delete;
    FileOpenCounter& operator=(const FileOpenCounter&) = delete;

    bool Watching() const { return fd_ >= 0 && watch_ >= 0; }

    // The opens since the counter was made or last asked.
    int Take() {
        int opens = 0;
        alignas(inotify_event) char buffer[4096];
        for (;;) {
            const ssize_t got = ::read(fd_, buffer, sizeof buffer);
            if (got <= 0) break;
            for (ssize_t at = 0; at < got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if ((event->mask & IN_OPEN) != 0) ++opens;
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        return opens;
    }

private:
    int fd_;
    int watch_ = -1;
};

}  // namespace brevinor::test
