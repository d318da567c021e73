/*
 * Turns raw bytes from a descriptor into queued lines, which fed lines join in arrival order. Poll
 * collects bytes in partial_ until a newline completes a line, and GetLine takes lines from the
 * front. Reading needs readStdin_ set, wanted_ set by a first GetLine, and no end of input yet.
 */
#include "runtime/StdinReader.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace Kelo
{

StdinReader& StdinReader::Get()
{
    static StdinReader reader;
    return reader;
}

void StdinReader::Feed(const std::string& line)
{
    lines_.push_back(line);
}

void StdinReader::Poll()
{
    if (!readStdin_ || !wanted_ || eof_)
        return;
    // Bounded so that a fast producer cannot hold the frame.
    for (int chunk = 0; chunk < 16; ++chunk)
    {
        pollfd pfd{fd_, POLLIN, 0};
        // The zero timeout returns at once, and reading only after a ready result keeps the read
        // below from waiting.
        const int ready = ::poll(&pfd, 1, 0);
        if (ready < 0)
        {
            if (errno == EINTR)
                continue;
            eof_ = true;
            return;
        }
        if (ready == 0)
            return;
        if (pfd.revents & POLLNVAL)
        {
            eof_ = true;
            return;
        }
        // Sixteen rounds of 4096 bytes cap one call at 65536; the rest waits for the next call.
        char buffer[4096];
        const ssize_t n = ::read(fd_, buffer, sizeof buffer);
        if (n < 0)
        {
            if (errno == EINTR || errno == EAGAIN)
                return;
            eof_ = true;
            return;
        }
        if (n == 0)
        {
            // A last line without a newline still counts.
            if (!partial_.empty())
            {
                lines_.push_back(partial_);
                partial_.clear();
            }
            eof_ = true;
            return;
        }
        for (ssize_t i = 0; i < n; ++i)
        {
            const char c = buffer[i];
            if (c == '\n')
            {
                // Drops the carriage return of a "\r\n" ending, even when the two bytes came in
                // separate reads.
                if (!partial_.empty() && partial_.back() == '\r')
                    partial_.pop_back();
                lines_.push_back(partial_);
                partial_.clear();
            }
            else
                partial_.push_back(c);
        }
    }
}

std::string StdinReader::GetLine()
{
    if (!wanted_)
    {
        wanted_ = true;
        // Polls now so that input already waiting can answer this first call.
        Poll();
    }
    if (lines_.empty())
        return std::string();
    std::string line = std::move(lines_.front());
    lines_.pop_front();
    return line;
}

// Tells a queued blank line from no line, which GetLine both returns as "". It does not start
// reading by itself.
bool StdinReader::HasLine()
{
    return !lines_.empty();
}

void StdinReader::SetReadStdin(bool enable)
{
    readStdin_ = enable;
}

void StdinReader::Clear()
{
    lines_.clear();
    partial_.clear();
    // The next run leaves standard input alone until it asks for a line; eof_ keeps its value.
    wanted_ = false;
}

void StdinReader::SetDescriptor(int fd)
{
    fd_ = fd;
    eof_ = false;
    partial_.clear();
}

} // namespace Kelo
