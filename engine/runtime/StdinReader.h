#pragma once

#include <deque>
#include <string>

namespace Kelo
{

/// Non-blocking line reader over the process's standard input, plus lines fed by scripts.
/// One per process, since standard input is. Reading the real stdin starts only once a line has
/// been asked for, so a program that never reads it is never stopped by the terminal (SIGTTIN).
class StdinReader
{
public:
    static StdinReader& Get();

    /// Queue a line as if it had been typed.
    void Feed(const std::string& line);
    /// Read what standard input has ready (never blocks). Called once per frame by the engine.
    void Poll();
    /// Next complete line, "" when none. Enables reading the real stdin.
    std::string GetLine();
    bool HasLine();

    /// Allow or forbid reading the real standard input (forbidden in in-process tests).
    void SetReadStdin(bool enable);
    bool GetReadStdin() const { return readStdin_; }
    /// Whether standard input has reached its end (or cannot be read).
    bool IsEof() const { return eof_; }
    /// Drop queued lines and partial input (between engine runs in one process).
    void Clear();

    /// Reads from this file descriptor instead of 0 (tests).
    void SetDescriptor(int fd);

private:
    StdinReader() = default;

    std::deque<std::string> lines_;
    std::string partial_;
    int fd_{0};
    bool readStdin_{true};
    bool wanted_{false};
    bool eof_{false};
};

} // namespace Kelo
