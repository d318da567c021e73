#pragma once

namespace Kelo
{

/// Sends standard error to /dev/null while it lives. The system libraries SDL probes in turn (sound
/// servers, display servers) print their own noise when they find nothing; our log says it in one
/// line instead.
class QuietStandardError
{
public:
    QuietStandardError();
    ~QuietStandardError();
    QuietStandardError(const QuietStandardError&) = delete;
    QuietStandardError& operator=(const QuietStandardError&) = delete;

private:
    int saved_{-1};
};

} // namespace Kelo
