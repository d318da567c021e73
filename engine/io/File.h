#pragma once

#include "core/Object.h"
#include "io/AbstractFile.h"

#include <cstdio>
#include <string>

namespace Kelo
{

enum FileMode
{
    FILE_READ = 0,
    /// Create or truncate.
    FILE_WRITE,
    /// Read and write an existing file, created if missing.
    FILE_READWRITE,
    /// Write at the end of an existing file, created if missing.
    FILE_APPEND
};

/// A file on disk. A failed open logs one error naming the file and leaves IsOpen() false; reads then
/// return nothing and writes write nothing.
class File : public Object, public AbstractFile
{
    KELO_OBJECT(File, Object);

public:
    explicit File(Context* context);
    File(Context* context, const std::string& fileName, FileMode mode = FILE_READ);
    ~File() override;

    bool Open(const std::string& fileName, FileMode mode = FILE_READ);
    void Close();
    void Flush();

    unsigned Read(void* dest, unsigned size) override;
    unsigned Seek(unsigned position) override;
    unsigned Write(const void* data, unsigned size) override;
    const std::string& GetName() const override { return fileName_; }

    bool IsOpen() const { return handle_ != nullptr; }
    FileMode GetMode() const { return mode_; }
    /// Whole remaining content as text (for text formats).
    std::string ReadText();

private:
    std::string fileName_;
    FileMode mode_{FILE_READ};
    FILE* handle_{};
    /// The C stream needs a seek between a read and a following write (and the reverse).
    bool lastWasWrite_{};
};

} // namespace Kelo
