// Where an importer's bytes come from: the source interface, and the plain
// file source that reads a file as bytes or lines.
//
// A source is made as a shared pointer of its concrete type and used by the
// one thread that runs its import. Failures are KTExceptions.
#pragma once

#include <fstream>
#include <memory>
#include <string>

namespace Kinetra {

class TelemetrySource {
public:
    virtual ~TelemetrySource() = default;

    // Returns: the file name, or "".
    virtual std::string GetName() = 0;
    virtual void Open() = 0;
    virtual void Close() = 0;
    // Fills exactly count bytes or throws.
    virtual void Read(char* buffer, unsigned count) = 0;
    // Returns: one byte (a signed char widened to int).
    virtual int Read() = 0;
    // Returns: the next line without its line feed; null at the end.
    virtual std::shared_ptr<std::string> ReadLine() = 0;
    // Skips count bytes.
    virtual void Ignore(unsigned count) = 0;
    // Returns: whether nothing more can be read.
    virtual bool IsAtEnd() = 0;
    // Sample-based sources only; here each throws "Not implemented for
    // source type.".
    virtual double GetCurrentSampleTime();
    virtual double GetSampleRate();
    virtual int GetSampleCount();
    virtual void MoveToNextSample();
    // Returns: the bytes left in the sample being read (0 before the first
    // and after the last). A source without samples has no such bound and
    // answers UINT_MAX.
    virtual unsigned GetSampleBytesLeft();
    // Returns: the time at which the source's data begins when the source
    // itself says so, after its samples were read; NaN (the default) when
    // the data begin with their first reading.
    virtual double GetTimeOrigin();
};

class SimpleFileSource : public TelemetrySource {
public:
    explicit SimpleFileSource(const std::string& fileName, bool binary = false);

    // Returns: the file name, not copied.
    const std::string& GetFilename() const { return fileName_; }
    std::string GetName() override { return fileName_; }
    // Opens the file (again from its start); a file that cannot be opened
    // throws "Error reading from file '<name>': <reason>".
    void Open() override;
    void Close() override;
    // Each requires an open file ("File '<name>' not open.") and throws
    // "End of file reached." or the read-error text when the read fails.
    void Read(char* buffer, unsigned count) override;
    int Read() override;
    // A last line without a line break is returned too.
    std::shared_ptr<std::string> ReadLine() override;
    void Ignore(unsigned count) override;
    bool IsAtEnd() override;

private:
    std::ifstream& RequireOpen();
    // Throws for a stream at its end or failed (releasing a failed one).
    void CheckState();

    std::string fileName_;
    bool binary_;
    std::unique_ptr<std::ifstream> stream_;  // null while closed
};

}  // namespace Kinetra
