// Preference suites: typed values under text keys, one suite per file at
// ${XDG_CONFIG_HOME:-~/.config}/KavroApp/<suite>.json (folder 0700, file 0600).
//
// Every read goes to the file. Every change is a read-modify-write under an
// exclusive flock on "<suite>.json.lock", written to a temporary file that is
// synced and renamed over the suite file, so several processes may change
// one suite at once without losing each other's keys, and a reader always
// sees a whole file. The temporary file is "<suite>.json.tmp.<pid>.<...>";
// a writer killed before its rename leaves it behind, and the next change of
// the suite removes those of processes that no longer run.
//
// A suite file that cannot be read (no JSON object, or nested deeper than
// 1000) reads as empty; the next change moves it aside to
// "<suite>.json.damaged-<UTC time, 20261230T213914Z>" before it writes.
//
// File form: a JSON object; booleans, integers, reals and texts are JSON
// values of those kinds; byte data is an object {"data": "<hex>"}. Numbers
// read as Python's json reads them: an integer of 64 bits exactly, any other
// number correctly rounded to a double; one beyond the doubles (2e308) reads
// as no value and is written back as it reads. Of repeated keys the last
// counts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kavro::compat {

struct DefaultsValue {
    enum class Kind { Bool, Int, Real, Text, Data };
    Kind kind = Kind::Bool;
    bool boolean = false;
    int64_t integer = 0;
    double real = 0.0;
    std::string text;
    std::vector<uint8_t> data;

    static DefaultsValue Bool(bool v);
    static DefaultsValue Int(int64_t v);
    static DefaultsValue Real(double v);
    static DefaultsValue Text(std::string v);
    static DefaultsValue Data(std::vector<uint8_t> v);
};

class UserDefaultsSuite {
public:
    explicit UserDefaultsSuite(std::string suite);

    const std::string& Name() const { return suite_; }
    // The suite file; "" when the suite name cannot name a file (empty, ".",
    // "..", or holding "/" or a NUL byte). Such a suite stores nothing.
    std::string FilePath() const;

    std::optional<DefaultsValue> Get(const std::string& key) const;
    // The following return false when the change could not be stored.
    bool Set(const std::string& key, const DefaultsValue& value);
    // Stores the value only when the key has none (tested under the lock).
    bool SetIfAbsent(const std::string& key, const DefaultsValue& value);
    bool Remove(const std::string& key);

private:
    template <typename Change>
    bool modify(Change change);

    std::string suite_;
};

}  // namespace kavro::compat
